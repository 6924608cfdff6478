// Program entry: the splash, the main window, the settings, and the open
// dialog at every start.
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/game.h"
#include "base/types.h"
#include "gui/about.h"
#include "gui/application.h"
#include "gui/mainwindow.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velor-jigsaw %s (%s)\n", VELOR_VERSION, VELOR_RELEASE_DATE);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("Usage: velor-jigsaw [--help] [--version]\n\n%s, a jigsaw-puzzle game.\n"
                        "Drag pieces with the left button; turn them with Ctrl and a click\n"
                        "or the wheel; press M for the menu.\n",
                        PRODUCT_TITLE);
            return 0;
        }
    }
    // The game outlives the application, which tells the player through it
    // when an action runs out of memory.
    TGame g;
    TApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(PRODUCT_TITLE));
    app.SetGame(&g);
    QElapsedTimer started;
    started.start();

    // The about form without its border is the splash; clicks do not close it.
    auto splash = std::make_unique<TAboutForm>(g, true);
    splash->show();
    splash->repaint();
    app.processEvents();

    TMainWindow window(g);
    window.show();
    window.AfterShow();

    // The splash stays at least two seconds, however fast the start was.
    while (started.elapsed() < 2000) {
        app.processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    splash.reset();
    window.raise();
    window.activateWindow();
    window.OpenAtStart();
    window.QuickHelpAtStart();
    return app.exec();
}
