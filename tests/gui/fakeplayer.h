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
#include <QProcess>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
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

// The desktop's file opener (xdg-open) replaced, while it lives, by a script
// that records the file it was given and ends with status, alone on PATH.
// A negative status leaves the folder empty: no opener is found at all.
class TFakeOpener {
  public:
    TFakeOpener(const std::filesystem::path& dir, int status) : dir_(dir)
    {
        namespace fs = std::filesystem;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (status >= 0) {
            const fs::path script = dir_ / "xdg-open";
            std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << Record().string()
                                  << "'\nexit " << status << "\n";
            fs::permissions(script, fs::perms::owner_all);
        }
        if (const char* path = std::getenv("PATH"))
            oldPath_ = path;
        ::setenv("PATH", dir_.c_str(), 1);
    }
    ~TFakeOpener()
    {
        if (oldPath_)
            ::setenv("PATH", oldPath_->c_str(), 1);
        else
            ::unsetenv("PATH");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TFakeOpener(const TFakeOpener&) = delete;
    TFakeOpener& operator=(const TFakeOpener&) = delete;

    // The file the opener was given; empty when it did not run.
    std::string Opened() const
    {
        std::ifstream in(Record());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Runs the event loop until the game has heard the opener's answer.
    static bool WaitForAnswer()
    {
        return QTest::qWaitFor(
            [] {
                return !QCoreApplication::instance()->findChild<QProcess*>(
                    QStringLiteral("ReportOpener"));
            },
            10000);
    }

  private:
    std::filesystem::path Record() const { return dir_ / "opened"; }
    std::filesystem::path dir_;
    std::optional<std::string> oldPath_;
};
