// The one running game per user. The first start holds the instance lock
// and listens on a local socket beside it; a later start hands its command
// line's files to the first over that socket and ends, so two games never
// share the settings file or save over each other's files.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/instancelock.h"

class QLocalServer;

class TSingleInstance : public QObject {
    Q_OBJECT
  public:
    // folder holds the lock and the socket; empty: UserRuntimeDir().
    explicit TSingleInstance(const QString& folder = {}, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this is the first start: it holds the lock and listens from
    // now on. Also true when the lock cannot be had at all (no runtime
    // folder): a game without the guard beats no game.
    bool BecomeFirst();
    // From a later start: hands files to the running game. False when it
    // could not be reached in a few seconds.
    bool HandOver(const QStringList& files);

  Q_SIGNALS:
    // A later start handed these files over (possibly none: it was started
    // without any, and the running game should simply come to the front).
    void FilesHandedOver(const QStringList& files);

  private:
    void Accept();

    QString folder_;
    TInstanceLock lock_;
    QLocalServer* server_ = nullptr;
};
