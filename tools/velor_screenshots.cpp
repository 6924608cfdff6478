// Plays a few moves in the real main window and writes screenshots: a fresh
// game, a game in progress with a pocket and the glass, and a finished
// picture. Run it on a display (tools/screenshots.sh uses Xvfb) with HOME
// pointing at a scratch folder.
#include <QApplication>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "app/game.h"
#include "app/newgame.h"
#include "app/paths.h"
#include "cutting/level.h"
#include "files/jigfile.h"
#include "gui/about.h"
#include "gui/colorpicker.h"
#include "gui/dirview.h"
#include "gui/download.h"
#include "gui/fieldwidget.h"
#include "gui/infodialog.h"
#include "gui/mainwindow.h"
#include "gui/options.h"
#include "gui/quickhelp.h"
#include "play/background.h"
#include "play/commands.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "play/win.h"
#include "tests/gui/fakeplayer.h"
#include "ui/lang.h"

namespace {

bool Open(TGame& g, const std::string& name, int level, bool rotate, int fitW, int fitH)
{
    g.FitAreaW = fitW;
    g.FitAreaH = fitH;
    const std::string path = g.Files.sUserJigDir + name;
    TJigRead read;
    if (!ReadJigsaw(g, path, JIG_EXAMINE, read))
        return false;
    // The open dialog hands its thumbnail to the new game the same way.
    g.SelThumbBmp = std::move(read.Thumb);
    g.DlgJigP.Level = level;
    g.DlgJigP.Rotate = rotate ? 1 : 0;
    g.DlgJigP.FitToScreen = 1;
    g.DlgJigP.ShapeStyle = 0;
    LEVEL_P table[LEVEL_COUNT];
    if (!ApplyLevel(g.DlgJigP, table) || !StartGame(g, path, "20261215"))
        return false;
    Redraw(g);
    return true;
}

bool TopPoint(TGame& g, int k, int& fx, int& fy)
{
    const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
    const TMyWin& w = g.Field.win[t.window];
    for (int y = 0; y < t.curH; y += 2)
        for (int x = 0; x < t.curW; x += 2) {
            if (BmpPixelPtr(g.MaskBmp[t.rotation], t.srcX + x, t.srcY + y)[0] != t.regionCode)
                continue;
            const int px = ContentToFieldX(w, t.x + x), py = ContentToFieldY(w, t.y + y);
            if (RectContains(w.client, px, py) && HitPiece(g, px, py) == k) {
                fx = px;
                fy = py;
                return true;
            }
        }
    return false;
}

// Drags piece k by the mouse so that it lands with its top-left at the
// field point (x, y) of its window's content.
bool Drag(TMainWindow& w, TGame& g, int k, int x, int y)
{
    int fx = 0, fy = 0;
    if (!TopPoint(g, k, fx, fy))
        return false;
    const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
    const QPoint to(fx + x - t.x, fy + y - t.y);
    QTest::mousePress(w.Field(), Qt::LeftButton, Qt::NoModifier, QPoint(fx, fy));
    QTest::mouseMove(w.Field(), (QPoint(fx, fy) + to) / 2);
    QTest::mouseMove(w.Field(), to);
    QTest::mouseRelease(w.Field(), Qt::LeftButton, Qt::NoModifier, to);
    return true;
}

bool Shot(QWidget& w, const std::string& path)
{
    QApplication::processEvents();
    const bool ok = w.grab().save(QString::fromStdString(path));
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: velor-screenshots OUTDIR [LANGUAGE]\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string language = argc == 3 ? argv[2] : "";
    QApplication app(argc, argv);
    TGame g;
    TMainWindow w(g);
    // Stands in for the player: the finish dialog is declined, and so is the
    // question to save the game at the end.
    TModalAnswers player(QMessageBox::No);
    w.resize(1400, 900);
    w.show();
    w.AfterShow();
    QApplication::processEvents();
    // Another language, switched to as the options dialog does it.
    if (!language.empty()) {
        if (!IsValidLangName(language) || !LoadLanguage(g, LangFilePath(g.Files, language)))
            return 1;
        g.Lang.sCurLang = language;
        w.TranslateForms();
    }

    // A fresh game: turned pieces spread on the first side.
    if (!Open(g, "garden.vlr", 7, true, 1000, 700))
        return 1;
    Shot(w, out + "/fresh-game.png");

    // The same game on every texture, cut to a corner of the field, and the
    // picker that offers them.
    for (int n = BKG_TEXTURE_FIRST; n < BKG_TEXTURE_FIRST + BKG_TEXTURE_COUNT; ++n) {
        SetWindowBackground(g, -1, n);
        RequestFullRedraw(g);
        Redraw(g);
        QApplication::processEvents();
        const std::string path = out + "/bkg-" + BkgTextureNames[n - BKG_TEXTURE_FIRST] + ".png";
        const bool ok = w.Field()->grab(QRect(0, 0, 480, 300)).save(QString::fromStdString(path));
        std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    }
    {
        TF_ColorPicker picker(&w, g.Lang, g.Field.bkgButtons);
        picker.setWindowTitle(
            QString::fromStdString(MenuTextPlain(g.Menu.items[MI_GameBkgAll].caption)));
        TColorPickerState& s = picker.State();
        s.PickerColor = BKG_TEXTURE_FIRST + 3;
        s.ShowTextures = true;
        s.DefColors[0] = DEFAULT_BKG;
        picker.show();
        Shot(picker, out + "/color-picker.png");
        picker.hide();
    }
    SetWindowBackground(g, -1, DEFAULT_BKG);

    // In progress: a few joins, a pocket with a piece, the glass.
    if (!Open(g, "colorful-cups.vlr", 8, false, 900, 600))
        return 1;
    Drag(w, g, 0, 60, 60);
    const int n = PieceCount(g);
    for (int k = 1; k < std::min(n, 12); ++k) {
        const TILE_P& p0 = g.Pieces[0];
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        Drag(w, g, k, p0.x + t.pieceLeft - p0.pieceLeft, p0.y + t.pieceTop - p0.pieceTop);
    }
    w.Run(MI_PocketsPocket1);
    const TMyWin& pocket = g.Field.win[MW_POCKET0];
    int fx = 0, fy = 0;
    int loose = n - 1;
    while (loose > 0 && (g.Pieces[static_cast<size_t>(loose)].group == g.Pieces[0].group ||
                         !TopPoint(g, loose, fx, fy)))
        --loose;
    if (loose > 0) {
        QTest::mousePress(w.Field(), Qt::LeftButton, Qt::NoModifier, QPoint(fx, fy));
        const QPoint to(pocket.client.Left + 30, pocket.client.Top + 30);
        QTest::mouseMove(w.Field(), to);
        QTest::mouseRelease(w.Field(), Qt::LeftButton, Qt::NoModifier, to);
    }
    w.Run(MI_GameGlass);
    WinMoveTo(g.Field.glass.win, 420, 160);
    GlassLayout(g);
    RequestFullRedraw(g);
    Redraw(g);
    Shot(w, out + "/game-in-progress.png");

    // Finished: every piece in its place.
    w.Run(MI_GameGlass);
    w.Run(MI_PocketsPocket1);
    if (!Open(g, "yellow-flower.vlr", 12, false, 500, 380))
        return 1;
    const int m = PieceCount(g);
    const int right = 10 + g.CurJigP.ImageW + 40;
    int parked = 0;
    for (int k = 0; k < m; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        if (t.x < right && t.y < g.CurJigP.ImageH + 50)
            Drag(w, g, k, right + (parked % 5) * 150, 10 + (parked / 5) * 150), ++parked;
    }
    Drag(w, g, 0, 10 + g.Pieces[0].pieceLeft, 10 + g.Pieces[0].pieceTop);
    for (int k = 1; k < m; ++k) {
        const TILE_P& p0 = g.Pieces[0];
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        if (t.group != p0.group)
            Drag(w, g, k, p0.x + t.pieceLeft - p0.pieceLeft, p0.y + t.pieceTop - p0.pieceTop);
    }
    Shot(w, out + "/finished.png");
    std::printf("solved: %s\n", g.bSolved ? "yes" : "no");

    // The download dialog over the installed list.
    {
        TF_Download* download = w.DownloadDialog();
        download->show();
        download->resize(960, 620);
        // Where the installed samples (ticked) meet the jigsaws to fetch.
        download->LV_Downs->setCurrentRow(16);
        download->LV_Downs->scrollToItem(download->LV_Downs->item(13),
                                         QAbstractItemView::PositionAtTop);
        Shot(*download, out + "/download.png");
        download->hide();
    }

    // The small windows: the info dialog as the Info command fills it, the
    // quick help and the about box.
    TInfoDialog* info = w.InfoDialog();
    info->Fill(w.DirView()->ShapeNames(), w.DirView()->BorderNames());
    info->adjustSize();
    info->show();
    Shot(*info, out + "/info.png");
    info->hide();
    g.bQuickHelp = true;
    w.QuickHelpAtStart();
    Shot(*w.QuickHelp(), out + "/quick-help.png");
    w.QuickHelp()->hide();
    // The options dialog on its play and looks pages, and its languages.
    {
        TF_Options* options = w.OptionsDialog();
        options->Load();
        options->show();
        const std::pair<QWidget*, const char*> pages[] = {{options->TS_Play, "options-play"},
                                                          {options->TS_Visual, "options-visual"},
                                                          {options->TS_Lang, "options-language"}};
        for (const auto& [page, name] : pages) {
            options->PC_Pages->setCurrentWidget(page);
            Shot(*options, out + "/" + name + ".png");
        }
        options->hide();
    }
    TAboutForm about(g, false, &w);
    about.show();
    Shot(about, out + "/about.png");
    about.hide();
    w.close();
    return 0;
}
