// Joining dropped Jigs and solving: whole games assembled with the mouse,
// the snap tolerance, which Jig moves, chains of joins in one drop, the
// seams of the wood band, the star, the finish and the solved figures.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "cutting/looks.h"
#include "cutting/rotate.h"
#include "play/commands.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/join.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "play/win.h"
#include "tests/support/fieldgame.h"

namespace {

class JoinBase {
  protected:
    // Passing the fake front end lets the game report its sounds, sleeps and finish dialogs to fe,
    // where the tests count them; the helpers below index g.Pieces, so this must succeed first.
    bool MakeGame(const TFieldGameSetup& setup) { return MakeFieldGame(g, setup, &fe); }

    int32_t N() const { return PieceCount(g); }
    // Returns a reference so tests change pieces in place; k is not range-checked.
    TILE_P& P(int32_t k) { return g.Pieces[static_cast<size_t>(k)]; }

    // Side 0 keeps only the given pieces; the rest wait on side 1.
    void Isolate(const std::vector<int32_t>& keep)
    {
        for (int32_t i = 0; i < N(); ++i)
            P(i).window =
                std::find(keep.begin(), keep.end(), i) != keep.end() ? MW_SIDE0 : MW_SIDE1;
        // Side 0 is made active after the windows are set, so the drops and hit tests that follow
        // work on it.
        WinActivate(g, MW_SIDE0);
    }

    // Every piece but the anchor in a grid of cells on the left of side 0,
    // far enough apart that none covers another.
    void LayOutLoose(const std::set<int32_t>& placed)
    {
        // The pitch is the largest current width or height of any piece but the frame, plus 4; for
        // a largest side of 60 the pitch is 64 and cell 7 lands at (68, 68).
        int32_t pitch = 0;
        for (int32_t i = 0; i < N(); ++i)
            if (i != FramePiece(g))
                pitch = std::max({pitch, P(i).curW, P(i).curH});
        pitch += 4;
        int32_t cell = 0;
        for (int32_t i = 0; i < N(); ++i) {
            // Pieces in placed keep their spot; they take no cell, so the grid stays packed.
            if (placed.count(i))
                continue;
            P(i).window = MW_SIDE0;
            P(i).x = 4 + (cell % 6) * pitch;
            P(i).y = 4 + (cell / 6) * pitch;
            ++cell;
        }
        // The rows must fit within 600, and the six columns must end by 450, left of the x of 460
        // where JoinSolve assembles the picture.
        ASSERT_LE(4 + ((cell + 5) / 6) * pitch, 600);
        ASSERT_LE(4 + 6 * pitch, 450);
    }

    // A field point on piece k where a press picks it.
    bool PointPicking(int32_t k, int32_t& fx, int32_t& fy)
    {
        // A point on the piece can still lie under another piece, so HitPiece confirms that a
        // press there picks k itself; the piece's window is activated before the test.
        if (!PointOnPiece(g, k, fx, fy))
            return false;
        WinActivate(g, P(k).window);
        return HitPiece(g, fx, fy) == k;
    }

    // Drags piece k with the mouse so that it is dropped at content (tx, ty).
    void DragTo(int32_t k, int32_t tx, int32_t ty)
    {
        int32_t fx, fy;
        ASSERT_TRUE(PointPicking(k, fx, fy)) << "piece " << k;
        // The mouse moves by the same offset as the wanted change in the piece's position, so the
        // piece ends at (tx, ty); the halfway move gives the drag a step in between before the
        // release.
        const int32_t dx = tx - P(k).x, dy = ty - P(k).y;
        FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
        FieldMouseMove(g, SS_LEFT, fx + dx / 2, fy + dy / 2);
        FieldMouseMove(g, SS_LEFT, fx + dx, fy + dy);
        FieldMouseUp(g, MB_LEFT, 0, fx + dx, fy + dy);
    }

    // Turns piece k with wheel steps until it has the given rotation.
    void TurnTo(int32_t k, int32_t rotation)
    {
        int32_t fx, fy;
        ASSERT_TRUE(PointPicking(k, fx, fy)) << "piece " << k;
        // At most four wheel steps, one full circle; if the rotation is still not reached, the
        // assertion below fails.
        for (int32_t step = 0; step < 4 && P(k).rotation != rotation; ++step)
            FieldWheel(g, false, fx, fy);
        ASSERT_EQ(P(k).rotation, rotation);
    }

    // Pieces in an order where each one touches one before it.
    std::vector<int32_t> TouchOrder(int32_t start)
    {
        // Neighbour lists are made symmetric here, skipping negative entries, out-of-range numbers
        // and self links, so one-sided links still count as touching.
        std::vector<std::set<int32_t>> adj(static_cast<size_t>(N()));
        for (int32_t i = 0; i < N(); ++i)
            for (int16_t q : P(i).neighbours)
                if (q >= 0 && q < N() && q != i) {
                    adj[static_cast<size_t>(i)].insert(q);
                    adj[static_cast<size_t>(q)].insert(i);
                }
        std::vector<int32_t> order;
        std::vector<bool> seen(static_cast<size_t>(N()), false);
        // Breadth-first from start, so each piece after the first has a neighbour earlier in the
        // order; pieces not reachable are left out, which JoinSolve checks by comparing the size
        // with N.
        std::deque<int32_t> queue{start};
        seen[static_cast<size_t>(start)] = true;
        while (!queue.empty()) {
            const int32_t i = queue.front();
            queue.pop_front();
            order.push_back(i);
            for (int32_t q : adj[static_cast<size_t>(i)])
                if (!seen[static_cast<size_t>(q)]) {
                    seen[static_cast<size_t>(q)] = true;
                    queue.push_back(q);
                }
        }
        return order;
    }

    // Each test builds its own game in this field through MakeGame or MakeFieldGame.
    TGame g;
    TFakeFrontEnd fe;
};

// ------------------------------------------------------ whole games solved

struct TSolveRow {
    // Used as the parameterised test's name.
    const char* name;
    uint8_t shapeStyle;
    bool rotate;
    bool border;
    bool assembleTurned; // put together at a quarter turn, then turned back
};

// Joins the shared helpers with gtest's value-parameterised test so each TSolveRow runs the same
// game.
class JoinSolve : public JoinBase, public ::testing::TestWithParam<TSolveRow> {};

TEST_P(JoinSolve, DraggingEveryPieceToItsPlaceFinishesOnce)
{
    const TSolveRow& row = GetParam();
    TFieldGameSetup setup;
    setup.shapeStyle = row.shapeStyle;
    setup.rotate = row.rotate;
    setup.border = row.border;
    ASSERT_TRUE(MakeGame(setup));
    // With no border the frame is negative and piece 0 becomes the anchor.
    const int32_t frame = FramePiece(g);
    const int32_t anchor = frame >= 0 ? frame : 0;
    const int32_t turn = row.assembleTurned ? 1 : 0;
    // The default setup's tolerance is 5, so the drop offsets below, which stay within -4..4, must
    // all join.
    ASSERT_EQ(JoinTolerance(g), 5);

    // The anchor lies where the picture is put together; its map origin
    // gives every other piece's place. A turned picture is taller.
    const int32_t originX = 460, originY = row.assembleTurned ? 260 : 300;
    // Keeping the frame in fixed stops LayOutLoose from pulling it off the assembly spot.
    std::set<int32_t> fixed;
    if (frame >= 0) {
        P(frame).x = originX + P(frame).srcX;
        P(frame).y = originY + P(frame).srcY;
        fixed.insert(frame);
    }
    // Every piece turned to the assembly's rotation by the wheel.
    if (row.rotate) {
        for (int32_t k = 0; k < N(); ++k) {
            if (k == frame)
                continue;
            // Pieces are laid out again before each turn, because a turn changes curW and curH and
            // could make pieces overlap where the wheel acts.
            LayOutLoose(fixed);
            TurnTo(k, turn);
        }
    }
    // The anchor is set after the turns, because LayOutLoose moved it into the grid while the
    // others were turned.
    P(anchor).x = originX + P(anchor).srcX;
    P(anchor).y = originY + P(anchor).srcY;
    LayOutLoose({anchor});
    // Pieces were moved by assignment, so a full redraw brings the view up to date before the
    // presses.
    g.Field.redrawMode = REDRAW_ALL;
    Redraw(g);

    const std::vector<int32_t> order = TouchOrder(anchor);
    ASSERT_EQ(static_cast<int32_t>(order.size()), N());
    int32_t joins = 0;
    for (size_t s = 1; s < order.size(); ++s) {
        const int32_t k = order[s];
        // Dropped a few pixels off, within the tolerance.
        const int32_t offX = static_cast<int32_t>(s % 9) - 4;
        const int32_t offY = static_cast<int32_t>((s * 7) % 9) - 4;
        DragTo(k, originX + P(k).srcX + offX, originY + P(k).srcY + offY);
        // The touch order means each dragged piece has a neighbour already in the anchor's Jig, so
        // every drop must join it.
        ASSERT_EQ(P(k).group, P(anchor).group) << "piece " << k << " did not join";
        ++joins;
        if (g.bSolved) // the finish centres the picture
            break;
        EXPECT_EQ(P(k).x, originX + P(k).srcX);
        EXPECT_EQ(P(k).y, originY + P(k).srcY);
        // The anchor's Jig is always the larger one, so it never moves and the dropped piece snaps
        // to its exact place.
        EXPECT_EQ(P(anchor).x, originX + P(anchor).srcX) << "the larger Jig moved";
    }
    ASSERT_EQ(joins, N() - 1);
    // Each join sleeps six times for the star and plays set.wav once.
    EXPECT_EQ(fe.sleeps, 6 * joins);
    EXPECT_EQ(std::count(fe.sounds.begin(), fe.sounds.end(), "set.wav"), joins);

    int32_t unsolved, percent;
    // Figures count joined pieces and ignore rotation, so a whole but turned picture shows 100
    // percent with no finish; the opposite wheel direction turns it from 1 back to 0, and that
    // completes it.
    if (row.assembleTurned) {
        // Whole but turned: full marks in the figures, no finish yet.
        EXPECT_FALSE(g.bSolved);
        ASSERT_TRUE(SolvedFigures(g, unsolved, percent));
        EXPECT_EQ(unsolved, 0);
        EXPECT_EQ(percent, 100);
        EXPECT_EQ(fe.finishDialogs, 0);
        int32_t fx, fy;
        ASSERT_TRUE(PointPicking(anchor, fx, fy));
        FieldWheel(g, true, fx, fy);
    }
    EXPECT_TRUE(g.bSolved);
    EXPECT_EQ(fe.finishDialogs, 1);
    EXPECT_EQ(std::count(fe.sounds.begin(), fe.sounds.end(), "win.wav"), 1);
    // The win sound must be the last one played, after all set sounds.
    EXPECT_EQ(fe.sounds.back(), "win.wav");
    EXPECT_TRUE(g.Menu.items[MI_FileSaveImage].enabled);
    // The picture lies centred on the field.
    for (int32_t k = 0; k < N(); ++k) {
        // Subtracting pieceLeft gives the picture's origin; with an 800 by 600 field and an image
        // 640 wide, every piece's origin x is 80.
        EXPECT_EQ(P(k).x - P(k).pieceLeft, (800 - g.CurJigP.ImageW) / 2) << k;
        EXPECT_EQ(P(k).y - P(k).pieceTop, (600 - g.CurJigP.ImageH) / 2) << k;
    }
    ASSERT_TRUE(SolvedFigures(g, unsolved, percent));
    EXPECT_EQ(unsolved, 0);
    EXPECT_EQ(percent, 100);

    // Moving the finished picture announces nothing more.
    int32_t fx, fy;
    // A drag of the solved picture must neither repeat the dialog nor clear bSolved.
    ASSERT_TRUE(PointPicking(0, fx, fy));
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
    FieldMouseMove(g, SS_LEFT, fx + 20, fy + 10);
    FieldMouseUp(g, MB_LEFT, 0, fx + 20, fy + 10);
    EXPECT_EQ(fe.finishDialogs, 1);
    EXPECT_TRUE(g.bSolved);
}

// Each row sets shapeStyle, rotate, border and assembleTurned; two rows turn pieces by the wheel,
// and one assembles at a quarter turn.
const TSolveRow SOLVE_ROWS[] = {
    {"artistic", 0, false, false, false},
    {"grid_turned_back_first", 4, true, false, false},
    {"artistic_border", 1, false, true, false},
    {"grid_border_turned", 5, true, true, false},
    {"artistic_assembled_turned", 2, true, false, true},
};

// The lambda gives each instance its row's name instead of a number.
INSTANTIATE_TEST_SUITE_P(Games, JoinSolve, ::testing::ValuesIn(SOLVE_ROWS),
                         [](const ::testing::TestParamInfo<TSolveRow>& row) {
                             return std::string(row.param.name);
                         });

// ------------------------------------------------------------- tolerance

TEST(JoinTolerance, RoundsHalvesToEven)
{
    // The tolerance is stuck times koef divided by 10, rounded half to even: 6x12 = 72 gives 7,
    // 5x15 = 75 gives 8, 5x13 = 65 gives 6, 3x15 = 45 gives 4, and 0 gives 0.
    struct TRow {
        int32_t stuck, koef, tol;
    } rows[] = {{6, 12, 7}, {5, 13, 6}, {5, 15, 8}, {5, 12, 6}, {4, 12, 5},
                {5, 11, 6}, {3, 15, 4}, {1, 15, 2}, {0, 12, 0}, {10, 30, 30}};
    TGame g;
    for (const TRow& r : rows) {
        g.CurJigP.StuckS = r.stuck;
        g.Opt.iStuckKoef = r.koef;
        EXPECT_EQ(JoinTolerance(g), r.tol) << r.stuck << " x " << r.koef;
    }
}

// ---------------------------------------------------------- pair joining

class JoinPair : public JoinBase, public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A grid cut with rotation; with stuck 6 and koef 12 the tolerance is 72 / 10 = 7.2,
        // rounded to 7.
        TFieldGameSetup setup;
        setup.rotate = true;
        setup.shapeStyle = 4;
        ASSERT_TRUE(MakeGame(setup));
        g.CurJigP.StuckS = 6;
        g.Opt.iStuckKoef = 12;
        ASSERT_EQ(JoinTolerance(g), 7);
    }

    // Piece k at rotation r with its map box at (baseX, baseY) + its box.
    void Place(int32_t k, int32_t r, int32_t baseX, int32_t baseY)
    {
        // PieceRecalc follows the rotation change so that srcX, srcY and the current size match it
        // before they are read.
        P(k).rotation = static_cast<uint8_t>(r);
        PieceRecalc(CutJobOf(g), k);
        P(k).x = baseX + P(k).srcX;
        P(k).y = baseY + P(k).srcY;
    }

    void Drop(int32_t dragged)
    {
        // Sets up the state a mouse drag would leave, then ends the drag directly; the tests
        // expect mode to be Idle and dragged to be -1 afterwards.
        g.Field.dragged = dragged;
        g.Field.mode = TMouseMode::DraggingPieces;
        WinActivate(g, P(dragged).window);
        JoinDropped(g);
    }
};

TEST_F(JoinPair, NeighboursJoinOnlyWithinTheToleranceAndAlike)
{
    // Piece 9 and its right neighbour 10 on a grid cut.
    const int32_t a = 9, b = 10;
    // The pair must be neighbours, or no drop could join them.
    ASSERT_NE(std::find(std::begin(P(a).neighbours), std::end(P(a).neighbours), b),
              std::end(P(a).neighbours));
    // Tolerance 7 is checked per axis: (6, 0) and (-6, 6) join even though the diagonal is about
    // 8.5, while (7, 0) and (-7, -7) do not; unequal rotations never join, and neither does a
    // partner lying in a pocket.
    struct TRow {
        int32_t dx, dy;
        int32_t rotA, rotB;
        bool pocket;
        bool joins;
    } rows[] = {
        {6, 0, 0, 0, false, true},  {7, 0, 0, 0, false, false}, {0, -6, 0, 0, false, true},
        {-6, 6, 0, 0, false, true}, {0, 7, 0, 0, false, false}, {-7, -7, 0, 0, false, false},
        {3, -2, 1, 1, false, true}, {-5, 4, 2, 2, false, true}, {6, 6, 3, 3, false, true},
        {7, 1, 3, 3, false, false}, {0, 0, 0, 1, false, false}, {0, 0, 2, 3, false, false},
        {0, 0, 0, 0, true, false},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(testing::Message() << r.dx << "," << r.dy << " rot " << r.rotA << "/" << r.rotB
                                        << (r.pocket ? " pocket" : ""));
        // Groups are reset each row so that an earlier join does not carry over.
        for (int32_t i = 0; i < N(); ++i)
            P(i).group = i;
        Isolate({a, b});
        Place(b, r.rotB, 200, 150);
        // The partner is placed first at its exact spot; the dragged piece is offset by (dx, dy)
        // from its own place.
        Place(a, r.rotA, 200 + r.dx, 150 + r.dy);
        if (r.pocket) {
            P(b).window = MW_POCKET0;
            PocketShow(g, MW_POCKET0, true);
        }
        const int32_t groupA = P(a).group;
        Drop(a);
        EXPECT_EQ(P(b).group == groupA, r.joins);
        // The dragged piece keeps its group number whether or not it joins.
        EXPECT_EQ(P(a).group, groupA);
        if (r.joins) {
            // Equal sizes: the dragged piece moved into place.
            EXPECT_EQ(P(a).x - P(b).x, P(a).srcX - P(b).srcX);
            EXPECT_EQ(P(a).y - P(b).y, P(a).srcY - P(b).srcY);
            // The partner stays put, since the dragged piece is moved into place.
            EXPECT_EQ(P(b).x, 200 + P(b).srcX);
        } else {
            // When there is no join the dragged piece stays exactly where it was dropped.
            EXPECT_EQ(P(a).x, 200 + r.dx + P(a).srcX);
        }
        EXPECT_EQ(g.Field.mode, TMouseMode::Idle);
        EXPECT_EQ(g.Field.dragged, -1);
        if (r.pocket) {
            PocketShow(g, MW_POCKET0, false);
        }
    }
}

TEST_F(JoinPair, TheSmallerJigMovesAndTheMergedJigKeepsTheDraggedNumber)
{
    struct TRow {
        // sizeA is the dragged Jig's piece count and sizeT the target's; equal sizes, as in 4
        // against 4, move the dragged Jig.
        int32_t sizeA, sizeT;
        bool draggedMoves;
    } rows[] = {{3, 10, true}, {10, 1, false}, {4, 4, true}, {1, 2, true}, {2, 1, false}};
    const int32_t a = 20, b = 21;
    // Index 2 of the neighbour list is the right neighbour on this grid cut.
    ASSERT_EQ(P(a).neighbours[2], b);
    for (const TRow& r : rows) {
        SCOPED_TRACE(testing::Message() << r.sizeA << " dragged against " << r.sizeT);
        for (int32_t i = 0; i < N(); ++i) {
            P(i).group = i;
            P(i).rotation = 0;
            PieceRecalc(CutJobOf(g), i);
        }
        // Fillers far from the pair and from each other's neighbours join
        // the two Jigs by number only.
        std::vector<int32_t> fillers;
        // Fillers start at piece 30, away from the pair; for 3 against 10 there are 11 of them,
        // with the first 2 in the dragged Jig and 9 in the target's.
        for (int32_t i = 30;
             i < N() && static_cast<int32_t>(fillers.size()) < r.sizeA + r.sizeT - 2; ++i)
            fillers.push_back(i);
        std::vector<int32_t> keep = {a, b};
        keep.insert(keep.end(), fillers.begin(), fillers.end());
        Isolate(keep);
        Place(b, 0, 200, 150);
        // The dragged piece lies 3 right and 2 up of its place, so the moving Jig shifts by -3 in
        // x if it is the dragged one and by +3 if it is the target's.
        Place(a, 0, 203, 148);
        const int32_t groupA = P(a).group, groupT = P(b).group;
        for (size_t f = 0; f < fillers.size(); ++f) {
            TILE_P& t = P(fillers[f]);
            t.group = static_cast<int32_t>(f) < r.sizeA - 1 ? groupA : groupT;
            t.x = 20 + 90 * static_cast<int32_t>(f % 8);
            t.y = 450 + 3 * static_cast<int32_t>(f);
        }
        // Positions and groups are copied before the drop so each piece's shift can be measured.
        std::vector<TILE_P> before(g.Pieces.begin(), g.Pieces.begin() + N());
        Drop(a);
        for (int32_t i : keep)
            EXPECT_EQ(P(i).group, groupA) << i;
        for (int32_t i : keep) {
            const bool inA = before[static_cast<size_t>(i)].group == groupA;
            // A piece moves only if its Jig is the one that moves, whichever side it started in.
            const int32_t shift = inA == r.draggedMoves ? 1 : 0;
            EXPECT_EQ(P(i).x - before[static_cast<size_t>(i)].x, (inA ? -3 : 3) * shift) << i;
        }
    }
}

// A fixture for tests that build their own bordered game.
class JoinFrame : public JoinBase, public ::testing::Test {};

TEST_F(JoinFrame, TheFrameJigNeverMoves)
{
    TFieldGameSetup setup;
    setup.border = true;
    setup.shapeStyle = 4;
    ASSERT_TRUE(MakeGame(setup));
    const int32_t frame = FramePiece(g);
    ASSERT_GE(frame, 0);
    // Piece 0 sits in the top-left corner against the frame.
    ASSERT_NE(std::find(std::begin(P(0).neighbours), std::end(P(0).neighbours), frame),
              std::end(P(0).neighbours));
    for (bool frameDragged : {false, true}) {
        SCOPED_TRACE(frameDragged ? "frame dragged" : "piece dragged");
        for (int32_t i = 0; i < N(); ++i)
            P(i).group = i;
        // The piece joins three others first: its Jig is the larger one.
        P(1).group = P(2).group = P(3).group = 0;
        Isolate({0, 1, 2, 3, frame});
        P(frame).x = 300;
        P(frame).y = 200;
        for (int32_t k : {0, 1, 2, 3}) {
            // Each piece sits 2 right and 1 up of its spot relative to the frame, within the
            // tolerance.
            P(k).x = 300 + P(k).pieceLeft - P(frame).pieceLeft + 2;
            P(k).y = 200 + P(k).pieceTop - P(frame).pieceTop - 1;
        }
        // No window is activated here; Isolate already made side 0 active.
        g.Field.dragged = frameDragged ? frame : 0;
        g.Field.mode = TMouseMode::DraggingPieces;
        JoinDropped(g);
        // Whether the frame or the larger Jig was dragged, the frame keeps its position and the
        // pieces snap to it.
        EXPECT_EQ(P(frame).x, 300);
        EXPECT_EQ(P(frame).y, 200);
        EXPECT_EQ(P(0).group, P(frame).group);
        EXPECT_EQ(P(0).x, 300 + P(0).pieceLeft);
        EXPECT_EQ(P(3).y, 200 + P(3).pieceTop);
    }
}

TEST_F(JoinPair, JoinedPiecesOfHigherIndexJoinFurtherInTheSamePass)
{
    // Grid pieces in a row: 9, 10, 11. The dragged piece and its partner;
    // the partner's other neighbour lies in place for it.
    struct TRow {
        int32_t dragged, partner, third;
        bool thirdJoins;
    } rows[] = {{9, 10, 11, true}, {11, 10, 9, false}};
    ASSERT_EQ(P(9).neighbours[2], 10);
    ASSERT_EQ(P(10).neighbours[2], 11);
    for (const TRow& r : rows) {
        SCOPED_TRACE(testing::Message() << "dragged " << r.dragged);
        for (int32_t i = 0; i < N(); ++i)
            P(i).group = i;
        Isolate({r.dragged, r.partner, r.third});
        Place(r.partner, 0, 200, 150);
        // Both are placed at the same base, so each lies at its own map place and the third is
        // already in line with the partner.
        Place(r.third, 0, 200, 150);
        Place(r.dragged, 0, 202, 151);
        // The counters are cleared so that only this drop's sound and star are counted.
        fe.sounds.clear();
        fe.sleeps = 0;
        Drop(r.dragged);
        const int32_t a = P(r.dragged).group;
        EXPECT_EQ(P(r.partner).group, a);
        EXPECT_EQ(P(r.third).group == a, r.thirdJoins);
        // One drop, one sound, one star.
        EXPECT_EQ(fe.sounds.size(), 1u);
        EXPECT_EQ(fe.sleeps, 6);
    }
}

TEST_F(JoinPair, SoundStarAndWeightAfterAJoin)
{
    // Piece w is set as the weighted one and lies far from the pair.
    const int32_t a = 9, b = 10, w = 30;
    struct TRow {
        bool sound, star;
    } rows[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const TRow& r : rows) {
        for (int32_t i = 0; i < N(); ++i)
            P(i).group = i;
        Isolate({a, b, w});
        Place(b, 0, 200, 150);
        Place(a, 0, 201, 150);
        P(w).x = 500;
        P(w).y = 400;
        g.Field.weight.weighted = w;
        g.bSoundPlay = r.sound;
        g.bShowConj = r.star;
        fe.sounds.clear();
        fe.sleeps = 0;
        Drop(a);
        ASSERT_EQ(P(b).group, P(a).group);
        EXPECT_EQ(fe.sounds.size(), r.sound ? 1u : 0u);
        EXPECT_EQ(fe.sleeps, r.star ? 6 : 0);
        // Step -1 means the star animation has ended by the time the drop returns.
        EXPECT_EQ(g.Field.star.step, -1);
        // The weighted Jig went back under all others.
        EXPECT_EQ(P(w).group, 0);
        if (r.star) {
            // The star is centred on the midpoint of the two pieces' centres: centres at (230,
            // 170) and (260, 170) give (245, 170), and the star's corner at (234, 159).
            const int32_t mx = (P(a).x + P(a).curW / 2 + P(b).x + P(b).curW / 2) / 2;
            const int32_t my = (P(a).y + P(a).curH / 2 + P(b).y + P(b).curH / 2) / 2;
            EXPECT_EQ(g.Field.star.x, mx - 11);
            EXPECT_EQ(g.Field.star.y, my - 11);
        }
    }
    // Clears the weighted piece so later tests in this fixture start without one.
    g.Field.weight.weighted = -1;
}

TEST_F(JoinPair, JoinInAPocketUpdatesItsCount)
{
    const int32_t a = 9, b = 10;
    PocketShow(g, MW_POCKET1, true);
    for (int32_t k : {a, b})
        P(k).window = MW_POCKET1;
    Place(b, 0, 10, 10);
    Place(a, 0, 12, 10);
    // The pocket is counted before the drop so the assertion sees two Jigs; the join must bring
    // the count down to one.
    PocketUpdate(g, MW_POCKET1);
    ASSERT_EQ(g.Field.win[MW_POCKET1].jigCount, 2);
    Drop(a);
    EXPECT_EQ(P(b).group, P(a).group);
    EXPECT_EQ(g.Field.win[MW_POCKET1].jigCount, 1);
}

// --------------------------------------------------------------- seams

// The band after a join is the band the looks would build for the joined
// pieces from scratch.
TEST(JoinSeams, AJoinClearsTheSameBandAsFreshLooks)
{
    // Wood style 1 is the wood band and 2 the shadows, matching the trace text.
    for (uint8_t wood : {uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE(wood == 1 ? "wood" : "shadows");
        TFieldGameSetup setup;
        setup.rotate = true;
        setup.wood = wood;
        TGame played, fresh;
        TFakeFrontEnd fe1, fe2;
        ASSERT_TRUE(MakeFieldGame(played, setup, &fe1));
        // Two identical games: one is joined by a drop, and the other has the same join set
        // directly and its looks rebuilt.
        ASSERT_TRUE(MakeFieldGame(fresh, setup, &fe2));
        const int32_t a = 9;
        // The right neighbour is used if there is one; otherwise neighbours[0] is used.
        const int32_t b = played.Pieces[a].neighbours[2] >= 0 ? played.Pieces[a].neighbours[2]
                                                              : played.Pieces[a].neighbours[0];
        ASSERT_GE(b, 0);
        TILE_P& pa = played.Pieces[static_cast<size_t>(a)];
        TILE_P& pb = played.Pieces[static_cast<size_t>(b)];
        for (TILE_P* t : {&pa, &pb}) {
            t->rotation = 1;
            // The piece's index is taken from its address within the Pieces vector.
            PieceRecalc(CutJobOf(played), static_cast<int32_t>(t - played.Pieces.data()));
        }
        pb.x = 300 + pb.srcX;
        pb.y = 200 + pb.srcY;
        pa.x = 301 + pa.srcX;
        pa.y = 199 + pa.srcY;
        // A copy of the rotation-1 layer, the rotation the pair is turned to, lets the test
        // confirm afterwards that the join changed it.
        std::vector<uint8_t> layerBefore(played.WoodBmp[1].bits,
                                         played.WoodBmp[1].bits + played.WoodBmp[1].size);
        played.Field.dragged = a;
        played.Field.mode = TMouseMode::DraggingPieces;
        WinActivate(played, MW_SIDE0);
        JoinDropped(played);
        ASSERT_EQ(pb.group, pa.group);

        // Giving b a's group before BuildLooks yields the band drawn from scratch for the joined
        // pair.
        fresh.Pieces[static_cast<size_t>(b)].group = fresh.Pieces[static_cast<size_t>(a)].group;
        BuildLooks(CutJobOf(fresh));
        // All four rotation layers must match byte for byte, not just the one the pair lies in.
        for (int32_t r = 0; r < 4; ++r) {
            const TMyBmp& x = played.WoodBmp[r];
            const TMyBmp& y = fresh.WoodBmp[r];
            ASSERT_EQ(x.size, y.size);
            ASSERT_GT(x.size, 0);
            EXPECT_EQ(std::memcmp(x.bits, y.bits, static_cast<size_t>(x.size)), 0)
                << "rotation " << r;
        }
        EXPECT_NE(std::memcmp(layerBefore.data(), played.WoodBmp[1].bits, layerBefore.size()), 0);
    }
}

// ------------------------------------------------------ figures and star

TEST(JoinFigures, UnsolvedCountAndPercent)
{
    TGame g;
    TFakeFrontEnd fe;
    TFieldGameSetup setup;
    ASSERT_TRUE(MakeFieldGame(g, setup, &fe));
    const int32_t n = PieceCount(g);
    // The default setup cuts 48 pieces, which the percent rows below rely on.
    ASSERT_EQ(n, 48);
    struct TRow {
        int32_t jigs; // pieces 0..n-jigs form one Jig, the rest are loose
        int32_t unsolved, percent;
    } rows[] = {
        {48, 48, 0},  // fresh: every piece its own Jig
        {47, 46, 4},  // one join: 200 / 48 = 4.17
        {43, 42, 12}, // 600 / 48 = 12.5 rounds to the even 12
        {31, 30, 38}, // 1800 / 48 = 37.5 rounds to the even 38
        {1, 0, 100},
    };
    for (const TRow& r : rows) {
        for (int32_t i = 0; i < n; ++i)
            g.Pieces[static_cast<size_t>(i)].group = std::max(i - (n - r.jigs), 0);
        int32_t unsolved = 0, percent = 0;
        ASSERT_TRUE(SolvedFigures(g, unsolved, percent));
        EXPECT_EQ(unsolved, r.unsolved) << r.jigs;
        EXPECT_EQ(percent, r.percent) << r.jigs;
    }
    // Once bSolved is set, the figures show 100 percent even though every piece is loose again.
    g.bSolved = true;
    for (int32_t i = 0; i < n; ++i)
        g.Pieces[static_cast<size_t>(i)].group = i;
    int32_t unsolved = 0, percent = 0;
    ASSERT_TRUE(SolvedFigures(g, unsolved, percent));
    EXPECT_EQ(percent, 100);
    // With no Jig loaded the call fails and sets both figures to -1.
    g.Files.bJigLoaded = false;
    EXPECT_FALSE(SolvedFigures(g, unsolved, percent));
    EXPECT_EQ(unsolved, -1);
    EXPECT_EQ(percent, -1);
}

TEST(JoinStar, FramesAreKeyedAndClippedToTheWindow)
{
    TGame g;
    TFakeFrontEnd fe;
    TFieldGameSetup setup;
    ASSERT_TRUE(MakeFieldGame(g, setup, &fe));
    TStarState& star = g.Field.star;
    // Frames lie side by side in one sprite, each STAR_PITCH wide and STAR_SIZE high.
    ASSERT_TRUE(BmpCreate24(star.sprite, STAR_PITCH * STAR_FRAMES, STAR_SIZE));
    // Each frame: white (transparent) except a square of its own colour.
    BmpFillRect(star.sprite, 0, 0, star.sprite.width, STAR_SIZE, 0xFFFFFF);
    for (int32_t k = 0; k < STAR_FRAMES; ++k)
        BmpFillRect(star.sprite, k * STAR_PITCH + 5, 5, 13, 13, 0x102030 * (k + 1));
    TMyBmp& view = g.Field.view;
    // A pocket as the star's window clips it.
    PocketShow(g, MW_POCKET0, true);
    const TMyWin& w = g.Field.win[MW_POCKET0];
    star.window = MW_POCKET0;
    // The star starts 8 pixels left of the pocket's client area, so its left columns must be
    // clipped away.
    star.x = w.client.Left - 8;
    star.y = w.client.Top + 10;
    for (int32_t step = 0; step < 6; ++step) {
        // The view is refilled each step so that an earlier frame cannot pass for this one.
        BmpFillRect(view, 0, 0, view.width, view.height, 0x445566);
        star.step = step;
        DrawStar(g);
        // Steps 0 to 4 draw the frame of that number; step 5 is expected to draw nothing.
        const int32_t frame = step < 5 ? step : -1;
        for (int32_t y = star.y; y < star.y + STAR_SIZE; ++y)
            for (int32_t x = star.x; x < star.x + STAR_SIZE; ++x) {
                const bool coloured =
                    x - star.x >= 5 && x - star.x < 18 && y - star.y >= 5 && y - star.y < 18;
                const bool inClient = RectContains(w.client, x, y);
                const int32_t want =
                    frame >= 0 && coloured && inClient ? 0x102030 * (frame + 1) : 0x445566;
                ASSERT_EQ(BmpGetPixel(view, x, y), want) << step << " " << x << "," << y;
            }
    }
    star.step = -1;
    BmpFillRect(view, 0, 0, view.width, view.height, 0x445566);
    DrawStar(g);
    // This point lies inside the square and the client area, so it would be coloured if anything
    // were drawn at step -1.
    EXPECT_EQ(BmpGetPixel(view, star.x + 10, star.y + 10), 0x445566);
}

} // namespace
