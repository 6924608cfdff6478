// Stand-ins for the player and the desktop in front-end tests: modal
// dialogs answered once their loop runs, and web pages or files recorded
// instead of opened. The windows under test keep their real code paths.
#pragma once

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <algorithm>
#include <vector>

// Answers every modal dialog shown while it lives: a message box with the
// button in Answer (or, when the box has no such button, as Escape would),
// any other dialog with Cancel. What was shown is recorded in order.
class TModalAnswers : public QObject {
  public:
    struct TShown {
        QString Name; // the dialog's object name; "QMessageBox" for a box
        QString Text; // a message box's text
        QMessageBox::Icon Icon = QMessageBox::NoIcon; // a message box's icon
        Qt::TextFormat Format = Qt::AutoText;         // how a message box reads its text
    };

    explicit TModalAnswers(QMessageBox::StandardButton answer = QMessageBox::Ok) : Answer(answer)
    {
        QApplication::instance()->installEventFilter(this);
    }

    QMessageBox::StandardButton Answer;
    std::vector<TShown> Shown;

    int Count(const QString& name) const
    {
        return static_cast<int>(std::count_if(Shown.begin(), Shown.end(),
                                              [&](const TShown& s) { return s.Name == name; }));
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() != QEvent::Show || !dialog || !dialog->isModal())
            return false;
        auto* box = qobject_cast<QMessageBox*>(dialog);
        Shown.push_back({box ? QStringLiteral("QMessageBox") : dialog->objectName(),
                         box ? box->text() : QString(), box ? box->icon() : QMessageBox::NoIcon,
                         box ? box->textFormat() : Qt::AutoText});
        // Show comes before exec() enters its loop: the answer is queued so
        // that the loop is running when it arrives.
        QMetaObject::invokeMethod(
            this,
            [this, d = QPointer<QDialog>(dialog)] {
                if (!d || !d->isVisible())
                    return;
                auto* b = qobject_cast<QMessageBox*>(d.data());
                if (QAbstractButton* button = b ? b->button(Answer) : nullptr)
                    button->click();
                else
                    d->reject();
            },
            Qt::QueuedConnection);
        return false;
    }
};

// Takes the URLs QDesktopServices hands to it for the given schemes instead
// of a browser or viewer, while it lives. setSource is a slot of
// QTextBrowser, which lets QDesktopServices call it by name; loading is
// replaced by recording.
class TUrlRecorder : public QTextBrowser {
  public:
    explicit TUrlRecorder(const QStringList& schemes) : schemes_(schemes)
    {
        for (const QString& s : schemes_)
            QDesktopServices::setUrlHandler(s, this, "setSource");
    }
    ~TUrlRecorder() override
    {
        for (const QString& s : schemes_)
            QDesktopServices::unsetUrlHandler(s);
    }

    std::vector<QUrl> Urls;

  protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType) override
    {
        Urls.push_back(name);
    }

  private:
    QStringList schemes_;
};
