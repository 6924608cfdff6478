// gen-sample-games: the sample saved games of tools/sample_games.h, played
// by the game's own code: a sample jigsaw opened and cut as the open dialog
// leaves it, pieces dragged, joined, put into pockets and sent to the second
// side with the field's mouse play, and the game saved as Save does. So the
// files follow every change of the saved-game format:
//   build/bin/gen-sample-games data/jigsaws
// (then commit the .sv1 files). It reads the installation data beside the
// program (the build tree's bin/) and checks each game before saving it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/newgame.h"
#include "app/paths.h"
#include "base/frontend.h"
#include "cutting/level.h"
#include "files/jigfile.h"
#include "play/commands.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "play/win.h"
#include "tools/sample_games.h"
#include "ui/lang.h"

namespace fs = std::filesystem;

namespace {

// The play field of a window on a 1024 x 640 screen area: the pieces spread
// over it, and it fits almost any screen the games are opened on later.
constexpr int32_t FIELD_W = 1024;
constexpr int32_t FIELD_H = 640;
// Room kept between pieces that are put down somewhere free.
constexpr int32_t GAP = 6;

// Messages go to the standard error; questions get their first answer.
class TToolFrontEnd : public TSilentFrontEnd {
  public:
    int ShowMsg(const std::string& text, int flags) override
    {
        std::fprintf(stderr, "gen-sample-games: %s\n", text.c_str());
        return TSilentFrontEnd::ShowMsg(text, flags);
    }
};

bool Fail(const std::string& why)
{
    std::fprintf(stderr, "gen-sample-games: %s\n", why.c_str());
    return false;
}

const TILE_P& Piece(const TGame& g, int32_t k)
{
    return g.Pieces[static_cast<size_t>(k)];
}

TMyRect BoxOf(const TILE_P& t)
{
    TMyRect r;
    RectSetLTWH(r, t.x, t.y, t.curW, t.curH);
    return r;
}

bool Overlap(const TMyRect& a, const TMyRect& b, int32_t gap)
{
    return a.Left < b.Left + b.Width + gap && b.Left < a.Left + a.Width + gap &&
           a.Top < b.Top + b.Height + gap && b.Top < a.Top + a.Height + gap;
}

// The player's hand: presses, moves and releases on the field.
class THand {
  public:
    explicit THand(TGame& g) : g_(g) {}

    // A field point on one of piece k's own pixels where a press takes it:
    // in its window's client, on top of every other piece and outside every
    // pocket shown above the side.
    bool PointOn(int32_t k, int32_t& fx, int32_t& fy)
    {
        const TILE_P& t = Piece(g_, k);
        const TMyWin& w = g_.Field.win[t.window];
        WinActivate(g_, t.window);
        const TMyBmp& map = g_.MaskBmp[t.rotation];
        for (int32_t y = t.curH / 4; y < t.curH; y += 2)
            for (int32_t x = t.curW / 4; x < t.curW; x += 2) {
                if (BmpPixelPtr(map, t.srcX + x, t.srcY + y)[0] != t.regionCode)
                    continue;
                const int32_t px = ContentToFieldX(w, t.x + x), py = ContentToFieldY(w, t.y + y);
                if (RectContains(w.client, px, py) && !UnderPocket(t.window, px, py) &&
                    HitPiece(g_, px, py) == k) {
                    fx = px;
                    fy = py;
                    return true;
                }
            }
        return false;
    }

    // Drags piece k so that the pointer ends at field point (tx, ty) plus
    // the piece's offset from the grab point.
    bool DragBy(int32_t k, int32_t dx, int32_t dy)
    {
        int32_t fx = 0, fy = 0;
        if (!PointOn(k, fx, fy))
            return Fail("no free pixel of piece " + std::to_string(k) + " to take");
        FieldMouseDown(g_, MB_LEFT, SS_LEFT, fx, fy, false);
        FieldMouseMove(g_, SS_LEFT, fx + dx / 2, fy + dy / 2);
        FieldMouseMove(g_, SS_LEFT, fx + dx, fy + dy);
        FieldMouseUp(g_, MB_LEFT, 0, fx + dx, fy + dy);
        return true;
    }

    // Drags piece k so that its top-left lands at content (x, y) of its window.
    bool DragTo(int32_t k, int32_t x, int32_t y)
    {
        const TILE_P& t = Piece(g_, k);
        return DragBy(k, x - t.x, y - t.y);
    }

    // Drags piece k into a shown pocket, its top-left at content (x, y) there.
    bool DragIntoPocket(int32_t k, int32_t pocket, int32_t x, int32_t y)
    {
        int32_t fx = 0, fy = 0;
        if (!PointOn(k, fx, fy))
            return Fail("no free pixel of piece " + std::to_string(k) + " to take");
        const TILE_P& t = Piece(g_, k);
        const TMyWin& from = g_.Field.win[t.window];
        const TMyWin& to = g_.Field.win[pocket];
        // The grab point keeps its place on the piece.
        const int32_t gx = fx - ContentToFieldX(from, t.x), gy = fy - ContentToFieldY(from, t.y);
        const int32_t tx = ContentToFieldX(to, x) + gx, ty = ContentToFieldY(to, y) + gy;
        FieldMouseDown(g_, MB_LEFT, SS_LEFT, fx, fy, false);
        FieldMouseMove(g_, SS_LEFT, (fx + tx) / 2, (fy + ty) / 2);
        FieldMouseMove(g_, SS_LEFT, tx, ty);
        FieldMouseUp(g_, MB_LEFT, 0, tx, ty);
        return Piece(g_, k).window == pocket ||
               Fail("piece " + std::to_string(k) + " did not go into the pocket");
    }

    // A right click on piece k: the Standard play scheme sends its Jig to
    // the other side.
    bool SendOver(int32_t k)
    {
        int32_t fx = 0, fy = 0;
        if (!PointOn(k, fx, fy))
            return Fail("no free pixel of piece " + std::to_string(k) + " to click");
        const int32_t before = Piece(g_, k).window;
        FieldMouseDown(g_, MB_RIGHT, SS_RIGHT, fx, fy, false);
        FieldMouseUp(g_, MB_RIGHT, 0, fx, fy);
        return Piece(g_, k).window != before ||
               Fail("piece " + std::to_string(k) + " stayed on its side");
    }

  private:
    bool UnderPocket(int32_t window, int32_t x, int32_t y) const
    {
        if (g_.Field.win[window].kind == WK_POCKET)
            return false;
        for (int32_t p = MW_POCKET0; p <= MW_POCKET3; ++p) {
            const TMyWin& w = g_.Field.win[p];
            if (w.visible && RectContains(w.frame, x, y))
                return true;
        }
        return false;
    }

    TGame& g_;
};

// Pieces in an order where each one is a neighbour of one before it.
std::vector<int32_t> TouchOrder(const TGame& g, int32_t start, int32_t count)
{
    const int32_t n = PieceCount(g);
    std::vector<int32_t> order;
    std::vector<bool> seen(static_cast<size_t>(n), false);
    std::deque<int32_t> queue{start};
    seen[static_cast<size_t>(start)] = true;
    while (!queue.empty() && static_cast<int32_t>(order.size()) < count) {
        const int32_t k = queue.front();
        queue.pop_front();
        order.push_back(k);
        for (int16_t q : Piece(g, k).neighbours)
            if (q >= 0 && q < n && !seen[static_cast<size_t>(q)]) {
                seen[static_cast<size_t>(q)] = true;
                queue.push_back(q);
            }
    }
    return order;
}

// A place on the first side for a box of w x h clear of area and of every
// piece there, scanning from the bottom right; false when there is none.
bool FreePlace(const TGame& g, const TMyRect& area, int32_t w, int32_t h, int32_t skip, int32_t& x,
               int32_t& y)
{
    const TMyWin& side = g.Field.win[MW_SIDE0];
    for (int32_t top = side.client.Height - h - GAP; top >= GAP; top -= 4)
        for (int32_t left = side.client.Width - w - GAP; left >= GAP; left -= 4) {
            TMyRect box;
            RectSetLTWH(box, left, top, w, h);
            if (Overlap(box, area, GAP))
                continue;
            bool free = true;
            for (int32_t i = 0; i < PieceCount(g) && free; ++i) {
                const TILE_P& t = Piece(g, i);
                free = i == skip || t.window != MW_SIDE0 || !Overlap(box, BoxOf(t), GAP);
            }
            if (free) {
                x = left;
                y = top;
                return true;
            }
        }
    return false;
}

// Joins the pieces of order into one Jig at the top left of the first side,
// the way a player builds a corner: first the place is cleared, then each
// piece is dropped at its place next to those already there.
bool BuildJig(TGame& g, THand& hand, const std::vector<int32_t>& order)
{
    const TILE_P& first = Piece(g, order.front());
    int32_t left = first.pieceLeft, top = first.pieceTop, right = left, bottom = top;
    for (int32_t k : order) {
        const TILE_P& t = Piece(g, k);
        left = std::min(left, t.pieceLeft);
        top = std::min(top, t.pieceTop);
        right = std::max(right, t.pieceLeft + t.curW);
        bottom = std::max(bottom, t.pieceTop + t.curH);
    }
    const int32_t ox = 3 * GAP - left, oy = 3 * GAP - top;
    TMyRect area;
    RectSetLTWH(area, 2 * GAP, 2 * GAP, right - left + 2 * GAP, bottom - top + 2 * GAP);
    for (int32_t k = 0; k < PieceCount(g); ++k) {
        const TILE_P& t = Piece(g, k);
        if (t.window != MW_SIDE0 || !Overlap(BoxOf(t), area, GAP))
            continue;
        int32_t x = 0, y = 0;
        if (!FreePlace(g, area, t.curW, t.curH, k, x, y))
            return Fail("no room left on the side to clear the corner");
        if (!hand.DragTo(k, x, y))
            return false;
    }
    for (int32_t k : order) {
        const TILE_P& t = Piece(g, k);
        if (!hand.DragTo(k, ox + t.pieceLeft, oy + t.pieceTop))
            return false;
        if (Piece(g, k).group != Piece(g, order.front()).group)
            return Fail("piece " + std::to_string(k) + " did not join");
    }
    return true;
}

// The first loose piece of the first side, outside the Jig of piece jig,
// that the hand can take; -1 when there is none. Taken from the end of the
// piece list, so the pieces picked are spread over the picture.
int32_t TakeableLoosePiece(TGame& g, THand& hand, int32_t jig)
{
    for (int32_t k = PieceCount(g) - 1; k >= 0; --k) {
        const TILE_P& t = Piece(g, k);
        int32_t fx = 0, fy = 0;
        if (t.window == MW_SIDE0 && t.group != Piece(g, jig).group && hand.PointOn(k, fx, fy))
            return k;
    }
    return -1;
}

bool Play(TGame& g, const TSampleGame& s, const std::string& dataDir, const std::string& outPath)
{
    const std::string jigsaw = dataDir + "jigsaws/" + s.jigsaw;
    g.FitAreaW = s.fitW;
    g.FitAreaH = s.fitH;
    TJigRead read;
    if (!ReadJigsaw(g, jigsaw, JIG_EXAMINE, read))
        return Fail("cannot read " + jigsaw);
    // The open dialog's choices, and its thumbnail for the saved game.
    g.DlgJigP.Level = s.level;
    g.DlgJigP.ShapeStyle = s.shapeStyle;
    g.DlgJigP.BorderStyle = 0;
    g.DlgJigP.Rotate = 0;
    g.DlgJigP.SpreadOut = 1;
    g.DlgJigP.FitToScreen = 1;
    LEVEL_P table[LEVEL_COUNT];
    if (!ApplyLevel(g.DlgJigP, table))
        return Fail(std::string(s.jigsaw) + " has no such level");
    BmpCopyFromBitmap(g.SelThumbBmp, read.Thumb);
    if (!StartGame(g, jigsaw, std::to_string(s.seed)))
        return Fail("cannot open " + jigsaw);

    THand hand(g);
    const int32_t n = PieceCount(g);
    const int32_t joined = s.joined == SAMPLE_HALF ? n / 2 : s.joined;
    const std::vector<int32_t> order = TouchOrder(g, 0, joined);
    if (static_cast<int32_t>(order.size()) != joined)
        return Fail("the jigsaw has too few pieces");
    if (!BuildJig(g, hand, order))
        return false;

    for (int32_t p = 0; p < 4; ++p) {
        if (s.inPockets[p] == 0)
            continue;
        const int32_t pocket = MW_POCKET0 + p;
        RunCommand(g, MI_PocketsPocket1 + p);
        RunCommand(g, MI_PocketsTile);
        for (int32_t i = 0; i < s.inPockets[p]; ++i) {
            const int32_t k = TakeableLoosePiece(g, hand, order.front());
            if (k < 0)
                return Fail("no loose piece left for the pockets");
            if (!hand.DragIntoPocket(k, pocket, GAP + i * 2 * GAP, GAP + i * 3 * GAP))
                return false;
        }
    }
    for (int32_t i = 0; i < s.onSecondSide; ++i) {
        const int32_t k = TakeableLoosePiece(g, hand, order.front());
        if (k < 0)
            return Fail("no loose piece left for the second side");
        if (!hand.SendOver(k))
            return false;
    }
    ShowSide(g, MW_SIDE0);
    return SaveGame(g, outPath, false);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "Usage: gen-sample-games OUTDIR\n"
                             "Plays the sample saved games and writes them into OUTDIR\n"
                             "(data/jigsaws of the source tree).\n");
        return 2;
    }
    const std::string outDir = (fs::path(argv[1]) / "").string();
    const std::string dataDir = ExecutableDataDir();
    const fs::path scratch = fs::temp_directory_path() / "velor-gen-sample-games";
    fs::create_directories(scratch);

    int failures = 0;
    for (const TSampleGame& s : SAMPLE_GAMES) {
        TGame g;
        TToolFrontEnd fe;
        g.FrontEnd = &fe;
        FILE_NAMES& f = g.Files;
        f.sExeDir = dataDir;
        f.sPicDat = dataDir + "pic_velor.dat";
        f.sTempBmp = (scratch / "~vjtemp.bmp").string();
        f.sTempEmf = (scratch / "~temp.emf").string();
        f.sJigExt = ".vlr";
        f.sSolveExt = ".sv1";
        // No autosave file: a save writes only the sample.
        f.sAutoSave.clear();
        LoadLanguage(g, dataDir + "language/english.lng");
        MenuInit(g);
        WinInitAll(g);
        if (!FieldSetup(g, FIELD_W, FIELD_H, FIELD_W, FIELD_H)) {
            Fail("no memory for the field");
            return 1;
        }
        g.bMainReady = true;

        // A file of the same game would only get its pieces updated in place.
        const std::string out = outDir + s.file;
        std::error_code ec;
        fs::remove(out, ec);
        if (!Play(g, s, dataDir, out)) {
            ++failures;
            continue;
        }
        int32_t onSide2 = 0, inPockets = 0, joined = 0;
        for (int32_t k = 0; k < PieceCount(g); ++k) {
            const int32_t w = Piece(g, k).window;
            onSide2 += w == MW_SIDE1;
            inPockets += w >= MW_POCKET0 && w <= MW_POCKET3;
            joined += Piece(g, k).group == Piece(g, 0).group;
        }
        std::printf("%s: %s, %d pieces, %d x %d picture, %d joined, %d in pockets, %d on the "
                    "second side, %ju bytes\n",
                    out.c_str(), s.jigsaw, PieceCount(g), g.CurJigP.ImageW, g.CurJigP.ImageH,
                    joined, inPockets, onSide2, static_cast<uintmax_t>(fs::file_size(out, ec)));
    }
    fs::remove_all(scratch);
    return failures == 0 ? 0 : 1;
}
