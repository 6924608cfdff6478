// Joining a dropped Jig to its true neighbours: the snap test, which Jig
// moves, the merged numbering, the seams of the wood band, the star at the
// joint, and the finish with its centring.
#include "play/join.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "cutting/looks.h"
#include "play/commands.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "play/playgame.h"
#include "play/win.h"

namespace {

// The star animation has six steps; STAR_FRAME_OF_STEP picks each step's column in the sprite, and
// the last step's -1 draws nothing, so the final redraw erases the star. STAR_DELAY_MS is the
// pause after each step and STAR_KEY the colour BmpKeyBlt leaves out.
constexpr int32_t STAR_STEPS = 6;
constexpr int32_t STAR_FRAME_OF_STEP[STAR_STEPS] = {0, 1, 2, 3, 4, -1};
constexpr int32_t STAR_DELAY_MS = 18;
constexpr int32_t STAR_KEY = 0xFFFFFF;

// Round(num / den) with halves to the even neighbour; den > 0.
int64_t DivRoundEven(int64_t num, int64_t den)
{
    // C++ division truncates, so a negative remainder is turned into floor division first: -25/10
    // gives q=-2, r=-5, corrected to q=-3, r=5. Then 25/10 stays 2 (even), 35/10 gives 4, and
    // -25/10 ends as -2.
    int64_t q = num / den, r = num % den;
    if (r < 0) {
        --q;
        r += den;
    }
    // Compare 2r with den to stay exact.
    if (2 * r > den || (2 * r == den && (q & 1) != 0))
        ++q;
    return q;
}

// No range check is made here; i must lie in 0..PieceCount-1.
TILE_P& Piece(TPlayGame& g, int32_t i)
{
    return g.Pieces[static_cast<size_t>(i)];
}

// True when any side of t's box lies on the matching side of the picture's box; JigsR and JigsB
// are inclusive, hence the +1, and 64-bit sums keep large coordinates from overflowing.
bool OnPictureEdge(const JIG_P& p, const TILE_P& t)
{
    return t.pieceLeft == p.JigsL || t.pieceTop == p.JigsT ||
           int64_t{t.pieceLeft} + t.pieceWidth == int64_t{p.JigsR} + 1 ||
           int64_t{t.pieceTop} + t.pieceHeight == int64_t{p.JigsB} + 1;
}

// Where r lies relative to p in the solved picture, in the rotation both
// share.
void ExpectedOffset(const TILE_P& r, const TILE_P& p, int32_t rotation, int64_t& ex, int64_t& ey)
{
    // Each case measures from p to r between the sides that end up left and top after the turn.
    // Example: in a half turn, r lying 30 right of p in the picture with equal widths lands 30
    // left of p, so ex = pr - rr = -30.
    const int64_t rl = r.pieceLeft, rt = r.pieceTop, pl = p.pieceLeft, pt = p.pieceTop;
    const int64_t rr = rl + r.pieceWidth, rb = rt + r.pieceHeight;
    const int64_t pr = pl + p.pieceWidth, pb = pt + p.pieceHeight;
    switch (rotation & 3) {
    case 0:
        ex = rl - pl;
        ey = rt - pt;
        break;
    case 1:
        ex = pb - rb;
        ey = rl - pl;
        break;
    case 2:
        ex = pr - rr;
        ey = pb - rb;
        break;
    default:
        ex = rt - pt;
        ey = pr - rr;
        break;
    }
}

// One partner for piece r of Jig a, or -1; the correction that puts r in
// place against it.
int32_t FindPartner(TPlayGame& g, int32_t r, int32_t a, int32_t rotation, int32_t cur, int64_t tol,
                    int64_t& cx, int64_t& cy)
{
    // A partner must be in another Jig, share the rotation and lie in window cur. The frame piece
    // may match any edge piece; other pieces try only their listed neighbours against
    // ExpectedOffset. The first match wins, and both tests are strict, so a tolerance of 0 never
    // matches.
    const int32_t n = PieceCount(g);
    const TILE_P& t = Piece(g, r);
    auto eligible = [&](const TILE_P& p) {
        return p.group != a && p.rotation == rotation && p.window == cur;
    };
    if (r == FramePiece(g)) {
        for (int32_t i = 0; i < n; ++i) {
            const TILE_P& p = Piece(g, i);
            if (i == r || !eligible(p) || !OnPictureEdge(g.CurJigP, p))
                continue;
            // dx compares the picture origin (x minus pieceLeft) that each piece implies; cx = -dx
            // moves r's origin onto p's.
            const int64_t dx = (int64_t{t.x} - t.pieceLeft) - (int64_t{p.x} - p.pieceLeft);
            const int64_t dy = (int64_t{t.y} - t.pieceTop) - (int64_t{p.y} - p.pieceTop);
            if (std::llabs(dx) < tol && std::llabs(dy) < tol) {
                cx = -dx;
                cy = -dy;
                return i;
            }
        }
        return -1;
    }
    // Slots outside 0..n-1, such as -1, and r itself are skipped.
    for (int32_t k = 0; k < 9; ++k) {
        const int32_t i = t.neighbours[k];
        if (i < 0 || i >= n || i == r)
            continue;
        const TILE_P& p = Piece(g, i);
        if (!eligible(p))
            continue;
        int64_t ex, ey;
        ExpectedOffset(t, p, rotation, ex, ey);
        // Example: expected (40, 0), actual (43, -2) with tol 5 matches and gives the correction
        // (-3, 2).
        const int64_t ax = int64_t{t.x} - p.x, ay = int64_t{t.y} - p.y;
        if (std::llabs(ax - ex) < tol && std::llabs(ay - ey) < tol) {
            cx = ex - ax;
            cy = ey - ay;
            return i;
        }
    }
    return -1;
}

// Merges Jig t into Jig a: the Jig with the frame never moves, otherwise
// the smaller one moves (the dragged one on equal counts).
void Merge(TPlayGame& g, int32_t a, int32_t t, int64_t cx, int64_t cy)
{
    // Pieces of t end with a's id, so the dragged Jig keeps its number. Example: A with 5 pieces
    // and T with 3, neither holding the frame, moves T by (-cx, -cy); with 4 and 4, A moves by
    // (+cx, +cy).
    const int32_t n = PieceCount(g);
    const int32_t frame = FramePiece(g);
    int32_t countA = 0, countT = 0;
    bool frameInA = false, frameInT = false;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t group = Piece(g, i).group;
        if (group == a) {
            ++countA;
            frameInA = frameInA || i == frame;
        } else if (group == t) {
            ++countT;
            frameInT = frameInT || i == frame;
        }
    }
    const bool seams = g.Opt.WoodLen > 0;
    // Every seam is cleared before any piece changes Jig: clearing a seam
    // between two pieces already joined would remove the band that stays.
    if (frameInA || (countT < countA && !frameInT)) {
        for (int32_t i = 0; i < n; ++i) {
            TILE_P& p = Piece(g, i);
            if (p.group != t)
                continue;
            if (seams)
                SeamUpdate(g, i, t, a);
            // The correction was found for moving A's piece, so T moves the opposite way.
            p.x = static_cast<int32_t>(p.x - cx);
            p.y = static_cast<int32_t>(p.y - cy);
        }
    } else {
        for (int32_t i = 0; i < n; ++i) {
            TILE_P& p = Piece(g, i);
            if (p.group != a)
                continue;
            if (seams)
                SeamUpdate(g, i, a, t);
            p.x = static_cast<int32_t>(p.x + cx);
            p.y = static_cast<int32_t>(p.y + cy);
        }
    }
    for (int32_t i = 0; i < n; ++i)
        if (Piece(g, i).group == t)
            Piece(g, i).group = a;
}

// The star sits at the joint: on the picture's edge for a join with the
// frame, else midway between the two pieces' centres.
void StarPoint(TPlayGame& g, int32_t p, int32_t q, int32_t& sx, int32_t& sy)
{
    const int32_t frame = FramePiece(g);
    const JIG_P& jp = g.CurJigP;
    // Example: a piece at x 100, curW 40 on the picture's right side gives sx 139; one on neither
    // the left nor right side gives its centre, 120.
    if (p == frame || q == frame) {
        const TILE_P& o = Piece(g, p == frame ? q : p);
        if (o.pieceLeft == jp.JigsL)
            sx = o.x;
        else if (int64_t{o.pieceLeft} + o.pieceWidth == int64_t{jp.JigsR} + 1)
            sx = o.x + o.curW - 1;
        else
            sx = o.x + o.curW / 2;
        if (o.pieceTop == jp.JigsT)
            sy = o.y;
        else if (int64_t{o.pieceTop} + o.pieceHeight == int64_t{jp.JigsB} + 1)
            sy = o.y + o.curH - 1;
        else
            sy = o.y + o.curH / 2;
        return;
    }
    const TILE_P& a = Piece(g, p);
    const TILE_P& b = Piece(g, q);
    // Example: a.x 100, curW 40 and b.x 140, curW 40 give centres 120 and 160, so sx = 140.
    sx = static_cast<int32_t>((int64_t{a.x} + a.curW / 2 + b.x + b.curW / 2) / 2);
    sy = static_cast<int32_t>((int64_t{a.y} + a.curH / 2 + b.y + b.curH / 2) / 2);
}

// The star is centred on the joint in field coordinates. Each step marks only its rectangle,
// widened by the glass window's frame while that is visible so the glass is redrawn too, then
// redraws and pauses only when a front end exists; step -1 afterwards makes DrawStar skip.
void ShowStar(TPlayGame& g, int32_t cur, int32_t p, int32_t q)
{
    TField& f = g.Field;
    int32_t sx, sy;
    StarPoint(g, p, q, sx, sy);
    const TMyWin& w = f.win[cur];
    TStarState& star = f.star;
    star.window = cur;
    star.x = ContentToFieldX(w, sx) - STAR_SIZE / 2;
    star.y = ContentToFieldY(w, sy) - STAR_SIZE / 2;
    for (int32_t step = 0; step < STAR_STEPS; ++step) {
        star.step = step;
        TMyRect dirty;
        RectSetLTWH(dirty, star.x, star.y, STAR_SIZE, STAR_SIZE);
        if (f.glass.win.visible) {
            const TMyRect& gf = f.glass.win.frame;
            RectUnion(dirty, gf.Left, gf.Top, gf.Right, gf.Bottom);
        }
        f.dirtyRect = dirty;
        f.redrawMode = REDRAW_DIRTY;
        Redraw(g);
        if (g.FrontEnd)
            g.FrontEnd->Sleep(STAR_DELAY_MS);
    }
    star.step = -1;
}

} // namespace

// Example: StuckS 12 and iStuckKoef 15 give 180, so 18; a product of 125 gives 12, the half going
// to the even neighbour.
int32_t JoinTolerance(const TPlayGame& g)
{
    const int64_t v = int64_t{g.CurJigP.StuckS} * g.Opt.iStuckKoef;
    return static_cast<int32_t>(DivRoundEven(v, 10));
}

void JoinDropped(TPlayGame& g)
{
    TField& f = g.Field;
    const int32_t n = PieceCount(g);
    const int32_t cur = f.current;
    // Only a valid dragged piece dropped in a side or pocket window can join; whatever happens,
    // dragging stops and CheckFinish and MarkModified run afterwards.
    if (f.dragged >= 0 && f.dragged < n && cur >= MW_SIDE0 && cur <= MW_POCKET3) {
        const int32_t a = Piece(g, f.dragged).group;
        const int32_t rotation = Piece(g, f.dragged).rotation;
        const int64_t tol = JoinTolerance(g);
        int32_t lastP = -1, lastQ = -1;
        // One pass over the pieces: a Merge relabels the partner's Jig to a, so its pieces with
        // higher indices are also tested in this same pass while lower ones are not. lastP and
        // lastQ keep only the final join, which is where the star appears.
        for (int32_t r = 0; r < n; ++r) {
            const TILE_P& t = Piece(g, r);
            if (t.group != a || t.rotation != rotation)
                continue;
            int64_t cx = 0, cy = 0;
            const int32_t p = FindPartner(g, r, a, rotation, cur, tol, cx, cy);
            if (p < 0)
                continue;
            Merge(g, a, Piece(g, p).group, cx, cy);
            lastP = r;
            lastQ = p;
        }
        if (lastP >= 0) {
            if (g.bSoundPlay && g.FrontEnd)
                g.FrontEnd->PlaySound("set.wav");
            MoveWeightedToBottom(g);
            // The order is re-sorted before the full redraw, which the star animation then draws
            // over.
            SortPieces(g, false);
            // The pocket's caption counts its Jigs, which a join changes.
            if (f.win[cur].kind == WK_POCKET)
                PocketUpdate(g, cur);
            f.redrawMode = REDRAW_ALL;
            Redraw(g);
            if (g.bShowConj)
                ShowStar(g, cur, lastP, lastQ);
        }
    }
    StopDragging(g);
    CheckFinish(g);
    MarkModified(g);
}

// Only neighbours of piece already in otherGroup count; the group argument is unused. Every wood
// bitmap with bits is cleared: rotations 0 to 3 when the jigsaw rotates, else rotation 0 only.
// Nothing happens without a wood band or when no neighbour is in otherGroup.
void SeamUpdate(TPlayGame& g, int32_t piece, int32_t /*group*/, int32_t otherGroup)
{
    const int32_t n = PieceCount(g);
    if (g.Opt.WoodLen <= 0 || piece < 0 || piece >= n)
        return;
    const TILE_P& k = Piece(g, piece);
    int32_t partners[9];
    int32_t count = 0;
    for (int32_t i = 0; i < 9; ++i) {
        const int32_t q = k.neighbours[i];
        if (q >= 0 && q < n && q != piece && Piece(g, q).group == otherGroup)
            partners[count++] = q;
    }
    if (count == 0)
        return;
    const int32_t last = g.CurJigP.Rotate ? 3 : 0;
    for (int32_t r = 0; r <= last; ++r)
        if (g.WoodBmp[r].bits)
            WoodClearSeams(MakeCutJob(g), g.WoodBmp[r], r, piece, partners, count);
}

void CheckFinish(TPlayGame& g)
{
    // Runs once per solve: after bSolved is set every later call returns here.
    if (g.bSolved)
        return;
    const int32_t n = PieceCount(g);
    if (n <= 0)
        return;
    // Every piece in one Jig, none turned (a one-piece jigsaw included).
    const int32_t group = g.Pieces[0].group;
    for (int32_t i = 0; i < n; ++i) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        if (t.group != group || t.rotation != 0)
            return;
    }
    g.bSolved = true;
    MenuSetEnabled(g, MI_FileSaveImage, true);
    // The picture's own top-left is centred: the first piece's box starts
    // inside the picture when a border surrounds it.
    const TILE_P& first = g.Pieces[0];
    // Example: field 800, image 600 gives a left of 100; first.x 250 with pieceLeft 20 puts the
    // picture's origin at 230, so every piece moves by -130.
    const int64_t dx =
        (int64_t{FieldW(g)} - g.CurJigP.ImageW) / 2 - (int64_t{first.x} - first.pieceLeft);
    const int64_t dy =
        (int64_t{FieldH(g)} - g.CurJigP.ImageH) / 2 - (int64_t{first.y} - first.pieceTop);
    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = Piece(g, i);
        t.x = static_cast<int32_t>(t.x + dx);
        t.y = static_cast<int32_t>(t.y + dy);
    }
    MarkModified(g);
    g.Field.redrawMode = REDRAW_ALL;
    Redraw(g);
    if (!g.FrontEnd)
        return;
    if (g.bSoundPlay)
        g.FrontEnd->PlaySound("win.wav");
    // When the finish dialog returns true, the Save Image command is run through the front end.
    if (g.FrontEnd->ShowFinishDialog())
        g.FrontEnd->MenuCommand(MI_FileSaveImage);
}

bool SolvedFigures(TPlayGame& g, int32_t& unsolved, int32_t& percent)
{
    const int32_t n = PieceCount(g);
    if (!g.Files.bJigLoaded || n <= 0) {
        unsolved = -1;
        percent = -1;
        return false;
    }
    SortPieces(g, false);
    int32_t j = 0;
    // Counts the places where consecutive entries of Order change group; all pieces apart counts
    // as n. Example with 4 pieces: groups 1,1,2,3 give 2 unsolved and 50%; 1,2,3,4 give 4 and 0%;
    // one Jig gives 0 and 100%.
    for (int32_t i = 1; i < n; ++i)
        if (g.Order[static_cast<size_t>(i)].group != g.Order[static_cast<size_t>(i - 1)].group)
            ++j;
    if (j == n - 1)
        j = n;
    unsolved = j;
    percent = g.bSolved ? 100 : static_cast<int32_t>(DivRoundEven(int64_t{n - j} * 100, n));
    return true;
}

// Draws the current step's sprite column (frame * STAR_PITCH) onto view, keyed by STAR_KEY and
// clipped to the star window's client within the field; nothing is drawn when no animation runs,
// on the final empty step, or when the clip is empty.
void DrawStar(TPlayGame& g)
{
    TField& f = g.Field;
    const TStarState& star = f.star;
    if (star.step < 0 || star.step >= STAR_STEPS)
        return;
    const int32_t frame = STAR_FRAME_OF_STEP[star.step];
    if (frame < 0 || star.window < MW_SIDE0 || star.window > MW_POCKET3)
        return;
    TMyRect clip;
    if (!RectIntersect(f.win[star.window].client, f.fieldRect, &clip))
        return;
    BmpKeyBlt(f.view, star.x, star.y, STAR_SIZE, STAR_SIZE, star.sprite, frame * STAR_PITCH, 0,
              STAR_SIZE, STAR_SIZE, clip, STAR_KEY);
}
