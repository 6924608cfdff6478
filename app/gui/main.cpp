// Program entry: the splash, the main window, the settings, and the open
// dialog at every start.
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QSplashScreen>
#include <QThread>

#include "app/game.h"
#include "app/gui/mainwindow.h"
#include "app/types.h"

namespace {

// The splash: the product title over a calm gradient, with the version.
QPixmap SplashPicture()
{
    // A fixed 520 x 300 picture; the text rectangles below are laid out in these same coordinates.
    QPixmap pm(520, 300);
    QPainter p(&pm);
    QLinearGradient grad(0, 0, 0, 300);
    grad.setColorAt(0, QColor(0x2E, 0x4A, 0x6B));
    grad.setColorAt(1, QColor(0x16, 0x25, 0x38));
    p.fillRect(pm.rect(), grad);
    p.setRenderHint(QPainter::Antialiasing);
    // A few jigsaw pieces' outlines as decoration.
    p.setPen(QPen(QColor(255, 255, 255, 40), 2));
    // Six outlines 80 px apart, from x = 30 to x = 430; each is a straight edge on y = 200 with a
    // half ellipse 20 wide and 12 high between x + 25 and x + 45, and the last one ends at 500,
    // inside the 520 width.
    for (int i = 0; i < 6; ++i) {
        const int x = 30 + i * 80, y = 200;
        QPainterPath path;
        path.moveTo(x, y);
        path.lineTo(x + 25, y);
        path.arcTo(x + 25, y - 12, 20, 24, 180, -180);
        path.lineTo(x + 70, y);
        p.drawPath(path);
    }
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(34);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 70, 520, 60), Qt::AlignCenter, QString::fromUtf8(PRODUCT_TITLE));
    f.setPixelSize(14);
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(0xC8, 0xD6, 0xE6));
    p.drawText(QRect(0, 130, 520, 30), Qt::AlignCenter,
               QStringLiteral("Version %1 (%2)").arg(VELOR_VERSION, VELOR_RELEASE_DATE));
    return pm;
}

} // namespace

int main(int argc, char** argv)
{
    // The flags are checked before QApplication exists, so --version and --help print and exit
    // without opening a window; any other argument is left for Qt.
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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(PRODUCT_TITLE));
    // The timer starts before the splash and the game are built, so the two-second minimum
    // includes the whole start-up.
    QElapsedTimer started;
    started.start();

    QSplashScreen splash(SplashPicture());
    splash.show();
    // Lets the splash paint before the slow construction of the game and the main window.
    app.processEvents();

    TGame g;
    TMainWindow window(g);
    window.show();
    window.AfterShow();

    // The splash stays at least two seconds, however fast the start was.
    while (started.elapsed() < 2000) {
        // Waiting in short event slices with short sleeps keeps both windows responsive while the
        // splash is held.
        app.processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    // The splash goes away only once the main window is there to replace it.
    splash.finish(&window);
    // The open dialog comes after the splash is gone, so it is not hidden underneath it.
    window.OpenAtStart();
    return app.exec();
}
