// Undo and redo of the player's moves: random play undone to the start and
// redone to the end, joins that stay while their Jig moves whole, the bound
// on the history, redo dropped by a new move, and the empty history of a
// game that starts or is loaded.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/game.h"
#include "app/newgame.h"
#include "cutting/level.h"
#include "cutting/rotate.h"
#include "files/jigfile.h"
#include "play/commands.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "play/undo.h"
#include "play/win.h"
#include "tests/support/fieldgame.h"

namespace fs = std::filesystem;

namespace {

// What undo must give back: every piece's place and turn, and each pocket's
// count, caption and extent.
struct TPlaced {
    int32_t x, y, window, rotation, srcX, srcY, curW, curH, group;
};
struct TPocketSeen {
    int32_t jigs, extentW, extentH;
    std::string caption;
    bool visible;
};
struct TState {
    std::vector<TPlaced> pieces;
    std::vector<TPocketSeen> pockets;
    int32_t side = 0;
};

// A reference state takes each pocket's extent as it should be: a turn in a
// pocket leaves the extent to the next move there.
TState Capture(TGame& g, bool reference = false)
{
    if (reference)
        for (int32_t ref = MW_POCKET0; ref <= MW_POCKET3; ++ref)
            WinUpdateExtent(g, ref);
    TState s;
    for (int32_t i = 0; i < PieceCount(g); ++i) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        s.pieces.push_back(
            {t.x, t.y, t.window, t.rotation, t.srcX, t.srcY, t.curW, t.curH, t.group});
    }
    for (int32_t ref = MW_POCKET0; ref <= MW_POCKET3; ++ref) {
        const TMyWin& w = g.Field.win[ref];
        s.pockets.push_back({w.jigCount, w.extentW, w.extentH, w.caption, w.visible});
    }
    s.side = g.Field.sideShown;
    return s;
}

// The first difference, empty when none. Ranks and which windows show are
// compared only when asked: selecting renumbers the ranks without moving
// anything, and pockets shown by the player are no move.
std::string Diff(const TState& a, const TState& b, bool ranks, bool windows)
{
    std::ostringstream out;
    if (a.pieces.size() != b.pieces.size())
        return "piece counts differ";
    for (size_t i = 0; i < a.pieces.size(); ++i) {
        const TPlaced& p = a.pieces[i];
        const TPlaced& q = b.pieces[i];
        if (p.x != q.x || p.y != q.y || p.window != q.window || p.rotation != q.rotation ||
            p.srcX != q.srcX || p.srcY != q.srcY || p.curW != q.curW || p.curH != q.curH ||
            (ranks && p.group != q.group)) {
            out << "piece " << i << ": (" << p.x << "," << p.y << ") w" << p.window << " r"
                << p.rotation << " g" << p.group << " against (" << q.x << "," << q.y << ") w"
                << q.window << " r" << q.rotation << " g" << q.group;
            return out.str();
        }
    }
    for (size_t k = 0; k < a.pockets.size(); ++k) {
        const TPocketSeen& p = a.pockets[k];
        const TPocketSeen& q = b.pockets[k];
        if (p.jigs != q.jigs || p.extentW != q.extentW || p.extentH != q.extentH ||
            p.caption != q.caption || (windows && p.visible != q.visible)) {
            out << "pocket " << k << ": " << p.caption << " " << p.extentW << "x" << p.extentH
                << (p.visible ? " shown" : " hidden") << " against " << q.caption << " "
                << q.extentW << "x" << q.extentH << (q.visible ? " shown" : " hidden");
            return out.str();
        }
    }
    if (windows && a.side != b.side)
        return "sides on show differ";
    return {};
}

bool OrderIsDrawingOrder(TGame& g)
{
    const int32_t n = PieceCount(g);
    std::vector<ORDER_P> plain(static_cast<size_t>(n));
    SortPiecesPlain(plain, g.Pieces, n, false);
    for (int32_t k = 0; k < n; ++k)
        if (plain[static_cast<size_t>(k)].index != g.Order[static_cast<size_t>(k)].index)
            return false;
    return true;
}

// The view shows what a full redraw paints now.
bool ViewIsFresh(TGame& g)
{
    const TMyBmp& v = g.Field.view;
    const std::vector<uint8_t> shown(v.bits, v.bits + v.size);
    g.Field.redrawMode = REDRAW_ALL;
    Redraw(g);
    return std::memcmp(shown.data(), v.bits, shown.size()) == 0;
}

class UndoPlay : public ::testing::Test {
  protected:
    // Without a snap distance no drop joins.
    void Make(TFieldGameSetup setup = {}, bool joins = false)
    {
        ASSERT_TRUE(MakeFieldGame(g, setup, &fe));
        g.bShowConj = false;
        if (!joins)
            g.Opt.iStuckKoef = 0;
    }

    int32_t N() const { return PieceCount(g); }
    TILE_P& P(int32_t k) { return g.Pieces[static_cast<size_t>(k)]; }

    // The window a press at (x, y) lands in, as the press finds it.
    int32_t WindowAt(int32_t x, int32_t y) const
    {
        for (int32_t i = WIN_COUNT - 1; i >= 0; --i) {
            const int32_t ref = g.Field.stack[i];
            const TMyWin& w = g.Field.win[ref];
            if (w.visible && RectContains(w.frame, x, y))
                return ref;
        }
        return WIN_NONE;
    }

    // A field point where a press picks piece k, false when there is none.
    bool Grab(int32_t k, int32_t& x, int32_t& y)
    {
        const int32_t w = P(k).window;
        if (!g.Field.win[w].visible)
            return false;
        WinActivate(g, w);
        return PointOnTopOfPiece(g, k, x, y) && WindowAt(x, y) == w;
    }

    void LeftDrag(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        FieldMouseDown(g, MB_LEFT, SS_LEFT, x0, y0, false);
        FieldMouseMove(g, SS_LEFT, (x0 + x1) / 2, (y0 + y1) / 2);
        FieldMouseMove(g, SS_LEFT, x1, y1);
        FieldMouseUp(g, MB_LEFT, 0, x1, y1);
    }

    void Click(int32_t button, int32_t shift, int32_t x, int32_t y)
    {
        const int32_t held = button == MB_LEFT ? SS_LEFT : SS_RIGHT;
        FieldMouseDown(g, button, shift | held, x, y, false);
        FieldMouseUp(g, button, shift, x, y);
    }

    // Drags piece k by (dx, dy) on the field.
    void DragBy(int32_t k, int32_t dx, int32_t dy)
    {
        int32_t x, y;
        ASSERT_TRUE(Grab(k, x, y)) << "piece " << k;
        LeftDrag(x, y, x + dx, y + dy);
    }

    // Side 0 keeps only the given pieces; the rest wait on side 1.
    void Isolate(std::initializer_list<int32_t> keep)
    {
        for (int32_t i = 0; i < N(); ++i)
            P(i).window =
                std::find(keep.begin(), keep.end(), i) != keep.end() ? MW_SIDE0 : MW_SIDE1;
        RequestFullRedraw(g);
        Redraw(g);
    }

    // Piece k in rotation r at content (x, y), a Jig of its own unless told.
    void Put(int32_t k, int32_t x, int32_t y, int32_t r, int32_t group = -1)
    {
        P(k).rotation = static_cast<uint8_t>(r);
        PieceRecalc(CutJobOf(g), k);
        P(k).x = x;
        P(k).y = y;
        if (group >= 0)
            P(k).group = group;
    }

    TGame g;
    TFakeFrontEnd fe;
};

// ------------------------------------------------------------ random play

enum TMoveKind { DRAG, TURN, WHEEL, SEND, SIDE, SELECT_ALL, ARRANGE, GATHER, SHOW_POCKETS };

struct TRandomRow {
    const char* name;
    uint32_t seed;
    bool rotate;
    bool border;
    bool clickToDrag;
};

class RandomUndo : public UndoPlay, public ::testing::WithParamInterface<TRandomRow> {
  protected:
    void ShowPockets()
    {
        for (int32_t ref = MW_POCKET0; ref <= MW_POCKET3; ++ref)
            if (!g.Field.win[ref].visible)
                PocketShow(g, ref, true);
        PocketsTile(g);
        WinActivate(g, g.Field.sideShown);
    }

    // A piece in a window on show that a press can pick, -1 none.
    int32_t PickablePiece(std::mt19937& rng, bool sideOnly, int32_t& x, int32_t& y)
    {
        for (int32_t tries = 0; tries < 40; ++tries) {
            const int32_t k = static_cast<int32_t>(rng() % static_cast<uint32_t>(N()));
            if (sideOnly && P(k).window != g.Field.sideShown)
                continue;
            if (Grab(k, x, y))
                return k;
        }
        return -1;
    }

    // A point in the client of the side on show or of a pocket on show.
    void DropPoint(std::mt19937& rng, int32_t& x, int32_t& y)
    {
        std::vector<int32_t> refs = {g.Field.sideShown};
        for (int32_t ref = MW_POCKET0; ref <= MW_POCKET3; ++ref)
            if (g.Field.win[ref].visible)
                refs.push_back(ref);
        const TMyRect& c = g.Field.win[refs[rng() % refs.size()]].client;
        x = c.Left + static_cast<int32_t>(rng() % static_cast<uint32_t>(std::max(c.Width, 1)));
        y = c.Top + static_cast<int32_t>(rng() % static_cast<uint32_t>(std::max(c.Height, 1)));
    }

    // One player action; it may find nothing to act on.
    void Act(TMoveKind kind, std::mt19937& rng)
    {
        int32_t x = 0, y = 0;
        switch (kind) {
        case DRAG: {
            if (PickablePiece(rng, false, x, y) < 0)
                return;
            int32_t tx, ty;
            DropPoint(rng, tx, ty);
            LeftDrag(x, y, tx, ty);
            if (g.Play.bClickToDrag && g.Field.mode != TMouseMode::Idle)
                Click(MB_LEFT, 0, tx, ty);
            return;
        }
        case TURN:
            if (PickablePiece(rng, false, x, y) >= 0)
                Click(rng() % 2 ? MB_RIGHT : MB_LEFT, SS_CTRL, x, y);
            return;
        case WHEEL:
            if (PickablePiece(rng, false, x, y) >= 0)
                FieldWheel(g, rng() % 2 != 0, x, y);
            return;
        case SEND:
            if (PickablePiece(rng, true, x, y) >= 0)
                Click(MB_RIGHT, 0, x, y);
            return;
        case SIDE:
            RunFieldCommand(g, g.Field.sideShown == 0 ? MI_GameWin2 : MI_GameWin1);
            return;
        case SELECT_ALL:
            RunFieldCommand(g, MI_GameSelectAll);
            return;
        case ARRANGE:
            RunFieldCommand(g, MI_GameArrange);
            return;
        case GATHER:
            Gather(g);
            return;
        case SHOW_POCKETS:
            ShowPockets();
            return;
        }
    }
};

TEST_P(RandomUndo, UndoneToTheStartAndRedoneToTheEnd)
{
    const TRandomRow& row = GetParam();
    TFieldGameSetup setup;
    setup.rotate = row.rotate;
    setup.border = row.border;
    setup.seed = row.seed;
    Make(setup);
    g.Play.bClickToDrag = row.clickToDrag;
    ShowPockets();
    // Weighted towards drags, which make most of a game.
    const TMoveKind kinds[] = {DRAG,  DRAG, DRAG, DRAG, DRAG,       DRAG,   TURN,        TURN,
                               WHEEL, SEND, SEND, SIDE, SELECT_ALL, GATHER, SHOW_POCKETS};
    std::mt19937 rng(row.seed);
    std::vector<TState> before, after;
    int32_t made[SHOW_POCKETS + 1] = {};
    int32_t intoPockets = 0;
    const TState start = Capture(g, true);
    TMoveKind kind = DRAG;
    for (int32_t action = 0; action < 140; ++action) {
        // Arrange follows Select all, as the player would.
        kind = kind == SELECT_ALL ? ARRANGE : kinds[rng() % std::size(kinds)];
        const TState pre = Capture(g, true);
        const size_t done = g.Undo.done;
        Act(kind, rng);
        ASSERT_EQ(g.Field.mode, TMouseMode::Idle);
        const TState post = Capture(g, true);
        // Every move is a step, and nothing else is.
        const bool moved = !Diff(pre, post, false, false).empty();
        ASSERT_EQ(g.Undo.done, done + (moved ? 1 : 0))
            << "action " << action << " of kind " << kind << ": " << Diff(pre, post, false, false);
        if (!moved)
            continue;
        before.push_back(pre);
        after.push_back(post);
        ++made[kind];
        for (size_t i = 0; i < pre.pieces.size(); ++i)
            intoPockets += pre.pieces[i].window < MW_POCKET0 && post.pieces[i].window >= MW_POCKET0;
    }
    // The sequence holds every kind of move.
    for (TMoveKind k : {DRAG, SEND, ARRANGE, GATHER})
        EXPECT_GT(made[k], 0) << "move kind " << k;
    EXPECT_EQ(made[TURN] > 0 && made[WHEEL] > 0, row.rotate);
    EXPECT_GT(intoPockets, 0);
    ASSERT_LE(before.size(), static_cast<size_t>(UNDO_STEPS));

    for (size_t i = before.size(); i-- > 0;) {
        ASSERT_TRUE(CanUndo(g));
        ASSERT_TRUE(UndoMove(g));
        ASSERT_EQ(Diff(before[i], Capture(g), false, false), "") << "undoing step " << i;
        ASSERT_TRUE(OrderIsDrawingOrder(g)) << "undoing step " << i;
    }
    EXPECT_EQ(Diff(start, Capture(g), false, false), "");
    EXPECT_FALSE(CanUndo(g));
    EXPECT_FALSE(UndoMove(g));
    for (size_t i = 0; i < after.size(); ++i) {
        ASSERT_TRUE(CanRedo(g));
        ASSERT_TRUE(RedoMove(g));
        ASSERT_EQ(Diff(after[i], Capture(g), false, false), "") << "redoing step " << i;
    }
    EXPECT_FALSE(CanRedo(g));
    EXPECT_FALSE(RedoMove(g));
}

INSTANTIATE_TEST_SUITE_P(Plays, RandomUndo,
                         ::testing::Values(TRandomRow{"turned", 7, true, false, false},
                                           TRandomRow{"frame", 21, true, true, false},
                                           TRandomRow{"unturned", 5, false, false, false},
                                           TRandomRow{"clicks", 33, true, false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// ------------------------------------------------------------------ joins

// Three pieces: b a true neighbour of a, c one of b.
bool Neighbours(TGame& g, int32_t& a, int32_t& b, int32_t& c)
{
    const int32_t n = PieceCount(g);
    for (a = 0; a < n; ++a)
        for (int32_t s : g.Pieces[static_cast<size_t>(a)].neighbours) {
            b = s;
            if (b < 0 || b >= n || b == a)
                continue;
            for (int32_t t : g.Pieces[static_cast<size_t>(b)].neighbours) {
                c = t;
                if (c >= 0 && c < n && c != a && c != b)
                    return true;
            }
        }
    return false;
}

struct TJoinRow {
    const char* name;
    bool pairDragged; // b comes with c already joined: a, alone, snaps to them
};

class JoinUndo : public UndoPlay, public ::testing::WithParamInterface<TJoinRow> {};

TEST_P(JoinUndo, TheJoinStaysAndTheJigGoesBackByTheDraggedPartsOffset)
{
    Make({}, true);
    int32_t a, b, c;
    ASSERT_TRUE(Neighbours(g, a, b, c));
    const bool pair = GetParam().pairDragged;
    Isolate(pair ? std::initializer_list<int32_t>{a, b, c} : std::initializer_list<int32_t>{a, b});
    Put(a, 120, 110, 0);
    Put(b, 420, 330, 0);
    if (pair) // as joined pieces lie
        Put(c, P(b).x + P(c).pieceLeft - P(b).pieceLeft, P(b).y + P(c).pieceTop - P(b).pieceTop, 0,
            P(b).group);
    RequestFullRedraw(g);
    Redraw(g);
    const TState start = Capture(g);
    // b is dropped 3 and 2 pixels off its place against a.
    const int32_t dx = P(a).x + P(b).pieceLeft - P(a).pieceLeft - P(b).x + 3;
    const int32_t dy = P(a).y + P(b).pieceTop - P(a).pieceTop - P(b).y + 2;
    DragBy(b, dx, dy);
    ASSERT_EQ(P(a).group, P(b).group) << "no join";
    // The smaller Jig snapped: the dragged piece alone, or a to the pair.
    EXPECT_EQ(P(a).x == start.pieces[a].x, !pair);
    const TState joined = Capture(g);

    ASSERT_TRUE(UndoMove(g));
    EXPECT_EQ(P(a).group, P(b).group);
    for (int32_t k : pair ? std::vector<int32_t>{b, c} : std::vector<int32_t>{b}) {
        EXPECT_EQ(P(k).x, start.pieces[k].x) << k;
        EXPECT_EQ(P(k).y, start.pieces[k].y) << k;
        EXPECT_EQ(P(k).group, P(a).group) << k;
    }
    // a went along, still at its place against b.
    EXPECT_EQ(P(a).x - P(b).x, joined.pieces[a].x - joined.pieces[b].x);
    EXPECT_EQ(P(a).y - P(b).y, joined.pieces[a].y - joined.pieces[b].y);
    EXPECT_TRUE(ViewIsFresh(g));

    ASSERT_TRUE(RedoMove(g));
    EXPECT_EQ(Diff(joined, Capture(g), true, true), "");
}

INSTANTIATE_TEST_SUITE_P(Drops, JoinUndo,
                         ::testing::Values(TJoinRow{"pieceOntoPiece", false},
                                           TJoinRow{"pairOntoPiece", true}),
                         [](const auto& row) { return std::string(row.param.name); });

bool IsNeighbour(const TILE_P& t, int32_t k)
{
    return std::find(std::begin(t.neighbours), std::end(t.neighbours), k) != std::end(t.neighbours);
}

// b with two neighbours that are not each other's; in piece order, in which
// a drop tries its joins, d comes before c and c before b.
bool JoinedTwice(TGame& g, int32_t& b, int32_t& c, int32_t& d)
{
    for (b = 0; b < PieceCount(g); ++b) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(b)];
        for (int32_t cc : t.neighbours)
            for (int32_t dd : t.neighbours)
                if (dd >= 0 && cc > dd && cc < b &&
                    !IsNeighbour(g.Pieces[static_cast<size_t>(cc)], dd) &&
                    !IsNeighbour(g.Pieces[static_cast<size_t>(dd)], cc)) {
                    c = cc;
                    d = dd;
                    return true;
                }
    }
    return false;
}

// One drop, two joins: c snaps to b, then d, lying off its place against b,
// snaps to the two. c is undone whole, though d, which moved too, comes
// first among the pieces.
TEST_F(UndoPlay, ADropThatJoinsTwiceGoesBackByTheDraggedPiece)
{
    Make({}, true);
    int32_t b, c, d;
    ASSERT_TRUE(JoinedTwice(g, b, c, d));
    Isolate({b, c, d});
    auto placeAgainstB = [&](int32_t k, int32_t& x, int32_t& y) {
        x = P(b).x + P(k).pieceLeft - P(b).pieceLeft;
        y = P(b).y + P(k).pieceTop - P(b).pieceTop;
    };
    Put(b, 300, 260, 0);
    int32_t x, y;
    placeAgainstB(d, x, y);
    Put(d, x + 2, y + 1, 0);
    Put(c, 620, 470, 0);
    RequestFullRedraw(g);
    Redraw(g);
    const TState start = Capture(g);
    placeAgainstB(c, x, y);
    DragBy(c, x - P(c).x + 3, y - P(c).y + 2);
    ASSERT_TRUE(P(b).group == P(c).group && P(c).group == P(d).group) << "not joined";
    ASSERT_NE(P(d).x, start.pieces[d].x); // d snapped

    ASSERT_TRUE(UndoMove(g));
    EXPECT_EQ(P(c).x, start.pieces[c].x);
    EXPECT_EQ(P(c).y, start.pieces[c].y);
    EXPECT_EQ(P(b).x - P(c).x, P(b).pieceLeft - P(c).pieceLeft);
    EXPECT_EQ(P(d).y - P(c).y, P(d).pieceTop - P(c).pieceTop);
}

TEST_F(UndoPlay, ATurnUndoneAfterAJoinTurnsTheWholeJig)
{
    TFieldGameSetup setup;
    setup.rotate = true;
    Make(setup, true);
    int32_t a, b, c;
    ASSERT_TRUE(Neighbours(g, a, b, c));
    Isolate({a, b});
    Put(a, 250, 200, 3);
    Put(b, 600, 450, 0);
    RequestFullRedraw(g);
    Redraw(g);

    // a is turned clockwise to b's rotation.
    int32_t x, y;
    ASSERT_TRUE(Grab(a, x, y));
    Click(MB_RIGHT, SS_CTRL, x, y);
    ASSERT_EQ(P(a).rotation, 0);
    const TState turned = Capture(g);
    // b waits near its place against a (no move of the player) and is
    // joined to a.
    const int32_t bx = P(a).x + P(b).pieceLeft - P(a).pieceLeft;
    const int32_t by = P(a).y + P(b).pieceTop - P(a).pieceTop;
    Put(b, bx + 50, by + 35, 0);
    RequestFullRedraw(g);
    Redraw(g);
    const TState apart = Capture(g);
    DragBy(b, -48, -36);
    ASSERT_EQ(P(a).group, P(b).group) << "no join";

    ASSERT_TRUE(UndoMove(g));
    EXPECT_EQ(P(b).x, apart.pieces[b].x);
    EXPECT_EQ(P(b).y, apart.pieces[b].y);
    const TState dragUndone = Capture(g);
    ASSERT_TRUE(UndoMove(g));
    // The Jig turned back as one: both in a's old rotation, lying as joined
    // pieces lie in that rotation's cut map.
    EXPECT_EQ(P(a).group, P(b).group);
    EXPECT_EQ(P(a).rotation, 3);
    EXPECT_EQ(P(b).rotation, 3);
    EXPECT_EQ(P(b).x - P(a).x, P(b).srcX - P(a).srcX);
    EXPECT_EQ(P(b).y - P(a).y, P(b).srcY - P(a).srcY);
    EXPECT_FALSE(CanUndo(g));

    ASSERT_TRUE(RedoMove(g));
    EXPECT_EQ(Diff(dragUndone, Capture(g), true, true), "");
    EXPECT_EQ(P(a).rotation, turned.pieces[a].rotation);
}

// ----------------------------------------------------------------- bounds

TEST_F(UndoPlay, TheNewest200StepsUndoExactly)
{
    Make();
    std::vector<int32_t> movers;
    int32_t x, y;
    for (int32_t k = 0; k < N() && movers.size() < 5; ++k)
        if (P(k).window == MW_SIDE0 && Grab(k, x, y))
            movers.push_back(k);
    ASSERT_EQ(movers.size(), 5u);
    const int32_t total = UNDO_STEPS + 7;
    std::vector<TState> before;
    for (int32_t s = 0; s < total; ++s) {
        before.push_back(Capture(g));
        const int32_t k = movers[static_cast<size_t>(s) % movers.size()];
        const int32_t sign = (s / 5) % 2 == 0 ? 1 : -1;
        DragBy(k, sign * (3 + s % 7), sign * (2 + s % 5));
        ASSERT_EQ(g.Undo.done, static_cast<size_t>(std::min(s + 1, UNDO_STEPS)));
        // A step holds the piece that moved, not a copy of every piece.
        EXPECT_EQ(g.Undo.steps.back().moves.size(), 1u);
    }
    ASSERT_EQ(g.Undo.steps.size(), static_cast<size_t>(UNDO_STEPS));
    // Stacking comes back too: each drag brought its piece to the top.
    for (int32_t s = total - 1; s >= total - UNDO_STEPS; --s) {
        ASSERT_TRUE(UndoMove(g));
        ASSERT_EQ(Diff(before[static_cast<size_t>(s)], Capture(g), true, true), "") << "step " << s;
    }
    EXPECT_FALSE(CanUndo(g));
    EXPECT_FALSE(UndoMove(g));
}

// ------------------------------------------------------ history's lifetime

TEST_F(UndoPlay, ANewMoveDropsTheRedoStepsAndADragUnderWayIsUndoneWhole)
{
    Make();
    int32_t x, y;
    std::vector<int32_t> movers;
    for (int32_t k = 0; k < N() && movers.size() < 3; ++k)
        if (P(k).window == MW_SIDE0 && Grab(k, x, y))
            movers.push_back(k);
    ASSERT_EQ(movers.size(), 3u);
    const TState start = Capture(g);
    DragBy(movers[0], 30, 20);
    DragBy(movers[1], -25, 15);
    ASSERT_TRUE(UndoMove(g));
    EXPECT_TRUE(CanRedo(g));
    DragBy(movers[2], 12, -18);
    EXPECT_FALSE(CanRedo(g));
    EXPECT_FALSE(RedoMove(g));
    EXPECT_EQ(g.Undo.steps.size(), 2u);

    // Undo in the middle of a drag lets go and takes the whole drag back.
    ASSERT_TRUE(UndoMove(g));
    const TState one = Capture(g);
    EXPECT_TRUE(CanRedo(g));
    ASSERT_TRUE(Grab(movers[1], x, y));
    FieldMouseDown(g, MB_LEFT, SS_LEFT, x, y, false);
    FieldMouseMove(g, SS_LEFT, x + 40, y + 40);
    ASSERT_EQ(g.Field.mode, TMouseMode::DraggingPieces);
    // Letting go will drop the step that could be redone.
    EXPECT_FALSE(CanRedo(g));
    ASSERT_TRUE(UndoMove(g));
    EXPECT_EQ(g.Field.mode, TMouseMode::Idle);
    EXPECT_EQ(Diff(one, Capture(g), false, true), "");
    EXPECT_EQ(g.Undo.steps.size(), 2u);
    ASSERT_TRUE(UndoMove(g));
    EXPECT_EQ(Diff(start, Capture(g), false, true), "");
    EXPECT_FALSE(CanUndo(g));
}

TEST_F(UndoPlay, GatherUndoneBringsBackThePocketsAndTheSide)
{
    Make();
    for (int32_t k = 0; k < 4; ++k)
        Put(k, 10 + 35 * k, 15 + 9 * k, P(k).rotation);
    for (int32_t k = 0; k < 4; ++k)
        P(k).window = static_cast<uint8_t>(k < 3 ? MW_POCKET0 : MW_POCKET2);
    for (int32_t k = 4; k < 8; ++k)
        P(k).window = MW_SIDE1;
    for (int32_t ref : {MW_POCKET0, MW_POCKET2}) {
        PocketShow(g, ref, true);
        WinUpdateExtent(g, ref);
    }
    PocketsTile(g);
    ShowSide(g, 1);
    FinishCommand(g);
    const TState start = Capture(g);
    ASSERT_EQ(start.pockets[0].jigs, 3);

    Gather(g);
    const TState gathered = Capture(g);
    ASSERT_FALSE(gathered.pockets[0].visible);
    ASSERT_EQ(gathered.side, 0);
    g.bModified = false;
    ASSERT_TRUE(UndoMove(g));
    EXPECT_EQ(Diff(start, Capture(g), true, true), "");
    EXPECT_TRUE(g.bModified);
    EXPECT_TRUE(OrderIsDrawingOrder(g));
    EXPECT_TRUE(ViewIsFresh(g));
    EXPECT_EQ(g.Menu.buttons[BI_Pocket1].skinIndex, 10); // the pocket holds Jigs

    ASSERT_TRUE(RedoMove(g));
    EXPECT_EQ(Diff(gathered, Capture(g), true, true), "");
    EXPECT_EQ(g.Menu.buttons[BI_Pocket1].skinIndex, 9);

    // A pocket closed since shows again when pieces come back into it.
    ASSERT_TRUE(UndoMove(g));
    DragBy(0, -250, 300);
    ASSERT_EQ(P(0).window, MW_SIDE1);
    PocketShow(g, MW_POCKET0, false);
    ASSERT_TRUE(UndoMove(g));
    EXPECT_EQ(P(0).window, MW_POCKET0);
    EXPECT_TRUE(g.Field.win[MW_POCKET0].visible);
}

TEST_F(UndoPlay, AStartedOrLoadedGameHasNoHistory)
{
    Make();
    EXPECT_FALSE(CanUndo(g));
    EXPECT_TRUE(g.Undo.steps.empty());
    const fs::path dir = fs::temp_directory_path() / ("velor-undo-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    g.Files.sSolveDir = dir.string() + "/";
    g.Files.sTempSolve = (dir / "velor.svt").string();
    g.Files.sAutoSave = (dir / "autosaved.sv1").string();
    g.Files.sTempBmp = (dir / "~vjtemp.bmp").string();
    int32_t x, y;
    int32_t k = 0;
    while (k < N() && !(P(k).window == MW_SIDE0 && Grab(k, x, y)))
        ++k;
    ASSERT_LT(k, N());
    DragBy(k, 20, 10);
    DragBy(k, 20, 10);
    ASSERT_TRUE(UndoMove(g));
    ASSERT_TRUE(CanUndo(g) && CanRedo(g));
    const std::string path = (dir / "undo.sv1").string();
    ASSERT_TRUE(SaveGame(g, path, false));

    ASSERT_TRUE(StartGame(g, path));
    EXPECT_FALSE(CanUndo(g));
    EXPECT_FALSE(CanRedo(g));
    EXPECT_TRUE(g.Undo.steps.empty());

    // A new jigsaw over a game with moves to undo.
    DragBy(k, -20, -10);
    ASSERT_TRUE(CanUndo(g));
    const std::string jigsaw = std::string(VELOR_SOURCE_DIR) + "/data/jigsaws/aqua.vlr";
    TJigRead read;
    g.FitAreaW = 760;
    g.FitAreaH = 560;
    ASSERT_TRUE(ReadJigsaw(g, jigsaw, JIG_EXAMINE, read));
    g.DlgJigP.Level = LEVEL_COUNT - 1;
    g.DlgJigP.FitToScreen = 1;
    LEVEL_P table[LEVEL_COUNT];
    ASSERT_TRUE(ApplyLevel(g.DlgJigP, table));
    ASSERT_TRUE(StartGame(g, jigsaw, "5")) << (fe.messages.empty() ? "" : fe.messages.back());
    EXPECT_FALSE(CanUndo(g));
    EXPECT_TRUE(g.Undo.steps.empty());
    fs::remove_all(dir);
}

} // namespace
