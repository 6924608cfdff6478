// Measures the front end on a real display (run under Xvfb by
// tools/gui-bench.sh): start-up until the open dialog would show, without the
// splash's minimum, and the frame time of a drag through the Qt paint path on
// a 1920 x 1080 field with the level-0 game of the largest sample.
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/newgame.h"
#include "cutting/level.h"
#include "files/jigfile.h"
#include "gui/fieldwidget.h"
#include "gui/mainwindow.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/mouse.h"
#include "play/win.h"
#include "tests/gui/fakeplayer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

} // namespace

int main(int argc, char** argv)
{
    const auto t0 = Clock::now();
    QApplication app(argc, argv);
    TGame g;
    TMainWindow w(g);
    w.resize(1920, 1080 + 35);
    w.show();
    w.AfterShow();
    QApplication::processEvents();
    const auto t1 = Clock::now();
    std::printf("start-up to the open dialog: %.1f ms\n", Ms(t0, t1));

    g.FitAreaW = 1920;
    g.FitAreaH = 1080;
    const std::string path = g.Files.sUserJigDir + "aqua.vlr";
    TJigRead read;
    if (!ReadJigsaw(g, path, JIG_EXAMINE, read))
        return 1;
    g.DlgJigP.Level = 0;
    g.DlgJigP.Rotate = 1;
    LEVEL_P table[LEVEL_COUNT];
    ApplyLevel(g.DlgJigP, table);
    const auto t2 = Clock::now();
    if (!StartGame(g, path, "1"))
        return 1;
    Redraw(g);
    QApplication::processEvents();
    const auto t3 = Clock::now();
    std::printf("open the level-0 game (%d pieces, rotation, looks): %.1f ms\n",
                g.CurJigP.TotalTileNum, Ms(t2, t3));
    std::printf("field %d x %d\n", FieldW(g), FieldH(g));

    // Grab a piece and drag it in small steps, each step painted at once.
    int fx = -1, fy = -1;
    for (int k = PieceCount(g) - 1; k >= 0 && fx < 0; --k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        const TMyWin& win = g.Field.win[t.window];
        const int px = ContentToFieldX(win, t.x + t.curW / 2),
                  py = ContentToFieldY(win, t.y + t.curH / 2);
        if (RectContains(win.client, px, py) && HitPiece(g, px, py) == k) {
            fx = px;
            fy = py;
        }
    }
    if (fx < 0)
        return 1;
    QTest::mousePress(w.Field(), Qt::LeftButton, Qt::NoModifier, QPoint(fx, fy));
    const int dragged = g.Field.dragged;
    if (dragged < 0)
        return 1;
    // Each step goes through the widget's own paint path, as in play: the
    // core marks what changed and the widget repaints it at once.
    std::vector<double> frames, fullFrames;
    int lastX = g.Pieces[static_cast<size_t>(dragged)].x, stuck = 0;
    for (int i = 1; i <= 200; ++i) {
        const auto a = Clock::now();
        QTest::mouseMove(w.Field(), QPoint(fx + i * 3 % 600, fy + i % 200));
        // Anything the step left for later is painted and flushed too.
        QApplication::processEvents();
        const auto b = Clock::now();
        w.Field()->repaint();
        const auto c = Clock::now();
        frames.push_back(Ms(a, b));
        fullFrames.push_back(Ms(a, c));
        const int x = g.Pieces[static_cast<size_t>(dragged)].x;
        stuck += x == lastX;
        lastX = x;
    }
    if (stuck > 2) {
        std::printf("the dragged piece did not follow the pointer (%d steps)\n", stuck);
        return 1;
    }
    QTest::mouseRelease(w.Field(), Qt::LeftButton, Qt::NoModifier, QPoint(fx + 600, fy));

    // The heaviest drag: every piece of the side selected and moving.
    const TILE_P& moved = g.Pieces[static_cast<size_t>(dragged)];
    const TMyWin& mw = g.Field.win[moved.window];
    const int sx = ContentToFieldX(mw, moved.x + moved.curW / 2);
    const int sy = ContentToFieldY(mw, moved.y + moved.curH / 2);
    WinActivate(g, moved.window);
    SelectAll(g);
    Redraw(g);
    QApplication::processEvents();
    int selected = 0;
    for (const TILE_P& t : g.Pieces)
        selected += t.selected;
    QTest::mousePress(w.Field(), Qt::LeftButton, Qt::NoModifier, QPoint(sx, sy));
    std::vector<double> allFrames;
    for (int i = 1; i <= 200; ++i) {
        const auto a = Clock::now();
        QTest::mouseMove(w.Field(), QPoint(sx + i % 40, sy + i % 30));
        QApplication::processEvents();
        allFrames.push_back(Ms(a, Clock::now()));
    }
    QTest::mouseRelease(w.Field(), Qt::LeftButton, Qt::NoModifier, QPoint(sx, sy));
    auto report = [](const char* what, std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double f : v)
            sum += f;
        std::printf("%s, 200 frames: mean %.2f ms, median %.2f ms, 95th %.2f ms\n", what,
                    sum / v.size(), v[v.size() / 2], v[v.size() * 95 / 100]);
    };
    report("drag frame (core step + paint of what changed)", frames);
    report("drag frame plus a repaint of the whole field (for comparison)", fullFrames);
    std::printf("%d pieces selected and dragged together:\n", selected);
    report("drag frame of the whole selection", allFrames);
    // The measured game is not kept.
    TModalAnswers player(QMessageBox::No);
    w.close();
    return 0;
}
