#include "gui/singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace {

// What a later start may send: a few paths, never more.
constexpr qint64 MAX_MESSAGE = 64 * 1024;

QString LockPath(const QString& folder)
{
    return folder + QStringLiteral("/velor-jigsaw.lock");
}

QString SocketPath(const QString& folder)
{
    return folder + QStringLiteral("/velor-jigsaw.socket");
}

} // namespace

TSingleInstance::TSingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder.isEmpty() ? QString::fromStdString(UserRuntimeDir()) : folder)
{
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::BecomeFirst()
{
    if (folder_.isEmpty())
        return true;
    std::string error;
    if (!lock_.Acquire(LockPath(folder_).toStdString(), &error))
        return !error.empty(); // an error: no guard; none: another game runs
    // A socket file left by a game that crashed: the lock proves nobody
    // listens on it any more.
    QLocalServer::removeServer(SocketPath(folder_));
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
    server_->listen(SocketPath(folder_));
    return true;
}

void TSingleInstance::Accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The whole message comes before the sender disconnects; reading
        // on the way would have to deal with partial streams for nothing.
        connect(socket, &QLocalSocket::readChannelFinished, this, [this, socket] {
            const QByteArray data = socket->readAll();
            if (data.size() > MAX_MESSAGE)
                return;
            // Paths as UTF-8, each ended by a NUL, which no path holds: no
            // length or count in the message to trust.
            QStringList files;
            for (const QByteArray& path : data.split('\0'))
                if (!path.isEmpty())
                    files << QString::fromUtf8(path);
            Q_EMIT FilesHandedOver(files);
        });
        connect(socket, &QLocalSocket::readyRead, this, [socket] {
            if (socket->bytesAvailable() > MAX_MESSAGE)
                socket->abort();
        });
    }
}

bool TSingleInstance::HandOver(const QStringList& files)
{
    QByteArray data;
    for (const QString& f : files) {
        data += QDir::current().absoluteFilePath(f).toUtf8();
        data += '\0';
    }
    if (data.size() > MAX_MESSAGE)
        return false;
    // The first game may hold the lock a moment before it listens.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(SocketPath(folder_));
        if (socket.waitForConnected(1000)) {
            socket.write(data);
            const bool sent = socket.waitForBytesWritten(3000) || socket.bytesToWrite() == 0;
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(3000);
            return sent;
        }
        QThread::msleep(100);
    }
    return false;
}
