// Program entry: the splash, the main window, the settings, and the open
// dialog at every start; or, with a download option, the download command
// without a window.
#include <QElapsedTimer>
#include <QIcon>
#include <QStringList>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/checkinstall.h"
#include "app/dncli.h"
#include "app/game.h"
#include "app/paths.h"
#include "base/types.h"
#include "gui/about.h"
#include "gui/application.h"
#include "gui/mainwindow.h"
#include "gui/singleinstance.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velor-jigsaw %s (%s)\n", VELOR_VERSION, VELOR_RELEASE_DATE);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("Usage: velor-jigsaw [--help] [--version] [--check-install] [FILE]\n"
                        "       velor-jigsaw --download NAME... | --download-all\n"
                        "                    [--source HOST] [--secure | --plain]\n\n"
                        "%s, a jigsaw-puzzle game.\n"
                        "FILE is a jigsaw to open or a saved game to go on with; when the\n"
                        "game is running already, it opens FILE there.\n"
                        "Drag pieces with the left button; turn them with Ctrl and a click\n"
                        "or the wheel; press M for the menu.\n\n"
                        "Downloading without a window:\n"
                        "  --download NAME...  download and install these jigsaws from the\n"
                        "                      download site into your jigsaw library\n"
                        "  --download-all      every jigsaw of the installed download list\n"
                        "  --source HOST       the site's host (and :port) for this run\n"
                        "  --secure, --plain   HTTPS or HTTP for this run\n"
                        "Without them the download settings of the game apply; the command\n"
                        "line never changes them. One line per jigsaw: \"NAME: installed\" or\n"
                        "\"NAME: failed: REASON\". Exit status 0 when every jigsaw was\n"
                        "installed, 1 when any failed, 2 for a bad option, name or host.\n\n"
                        "  --check-install     report where the game finds its data, and\n"
                        "                      exit with status 1 when any of it is missing\n",
                        PRODUCT_TITLE);
            return 0;
        }
    }
    if (argc == 2 && std::strcmp(argv[1], "--check-install") == 0) {
        TGame g;
        SetupPaths(g);
        const TInstallCheck check = CheckInstallation(g.Files);
        for (const std::string& line : check.found)
            std::printf("%s\n", line.c_str());
        for (const std::string& path : check.missing)
            std::printf("missing: %s\n", path.c_str());
        return check.Ok() ? 0 : 1;
    }
    // Downloads from the command line run without a window, and without
    // any Qt application: the client and the unpacker need neither.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (IsDnCliCommand(args)) {
        TDnCliArgs download;
        std::string why;
        if (!ParseDnCliArgs(args, download, why)) {
            std::fprintf(stderr, "velor-jigsaw: %s\nTry 'velor-jigsaw --help'.\n", why.c_str());
            return DN_CLI_BAD_ARGS;
        }
        TGame g;
        LoadGameForCommand(g, std::cerr);
        return RunDownloadCommand(g, download, std::cout, std::cerr);
    }
    // The game outlives the application, which tells the player through it
    // when an action runs out of memory.
    TGame g;
    TApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(PRODUCT_TITLE));
    // The installed desktop entry and icon (packaging/) carry this id, so a
    // dock or a Wayland compositor matches the window to them.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.orbane_games.VelorJigsaw"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("example.orbane_games.VelorJigsaw")));
    app.SetGame(&g);
    // Qt has taken its own options (-platform, -style...) out by now.
    QStringList files;
    for (const QString& a : QCoreApplication::arguments().mid(1))
        if (!a.isEmpty() && !a.startsWith(QLatin1Char('-')))
            files << a;

    // One game per user: a later start hands its file to the running one.
    TSingleInstance instance;
    if (!instance.BecomeFirst() && instance.HandOver(files))
        return 0;
    QElapsedTimer started;
    started.start();

    // The about form without its border is the splash; clicks do not close it.
    auto splash = std::make_unique<TAboutForm>(g, true);
    splash->show();
    splash->repaint();
    app.processEvents();

    // Maximised, as the desktop opens a main window over the whole work
    // area; restored, it is 9/10 of that.
    TMainWindow window(g);
    window.showMaximized();
    window.AfterShow();

    // The splash stays at least two seconds, however fast the start was.
    while (started.elapsed() < 2000) {
        app.processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    splash.reset();
    window.raise();
    window.activateWindow();
    QObject::connect(&instance, &TSingleInstance::FilesHandedOver, &window,
                     &TMainWindow::OpenHandedOver);
    window.OpenAtStart(files.isEmpty() ? std::string() : files.front().toStdString());
    window.QuickHelpAtStart();
    return app.exec();
}
