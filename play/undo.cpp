// Undo and redo of the player's moves. An action is compared with the state
// at its start; a step keeps the placements of the pieces that moved and the
// ranks that changed. Replaying a step moves each Jig of the field as one
// body by the turn and shift its pieces made in the step, so joins made since
// stay joined.
#include "play/undo.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

#include "base/busy.h"
#include "cutting/rotate.h"
#include "play/commands.h"
#include "play/field.h"
#include "play/join.h"
#include "play/mouse.h"
#include "play/playgame.h"
#include "play/win.h"

namespace {

constexpr int32_t POCKETS = MW_POCKET3 - MW_POCKET0 + 1;

uint8_t PocketsShown(const TPlayGame& g)
{
    uint32_t bits = 0;
    for (int32_t p = 0; p < POCKETS; ++p)
        if (g.Field.win[MW_POCKET0 + p].visible)
            bits |= 1u << p;
    return static_cast<uint8_t>(bits);
}

void MarkStart(TPlayGame& g)
{
    TUndoHistory& h = g.Undo;
    const size_t n = static_cast<size_t>(std::max(PieceCount(g), 0));
    h.start.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const TILE_P& t = g.Pieces[i];
        h.start[i] = {t.x, t.y, t.group, t.window, t.rotation};
    }
    h.pocketsStart = PocketsShown(g);
    h.sideStart = static_cast<uint8_t>(g.Field.sideShown);
    h.lead = -1;
    h.open = true;
}

bool Moved(const TUndoMark& m, const TILE_P& t)
{
    return m.x != t.x || m.y != t.y || m.window != t.window || m.rotation != t.rotation;
}

// A game replaced during the action leaves nothing to compare.
bool StartMatches(const TPlayGame& g)
{
    return g.Undo.open && g.Undo.start.size() == static_cast<size_t>(std::max(PieceCount(g), 0));
}

bool OpenActionMoved(const TPlayGame& g)
{
    if (!StartMatches(g))
        return false;
    const std::vector<TUndoMark>& start = g.Undo.start;
    for (size_t i = 0; i < start.size(); ++i)
        if (Moved(start[i], g.Pieces[i]))
            return true;
    return false;
}

// Ends the action under way; it becomes a step when a piece moved.
void CloseAction(TPlayGame& g)
{
    TUndoHistory& h = g.Undo;
    const bool comparable = StartMatches(g);
    h.open = false;
    if (!comparable)
        return;
    const size_t n = h.start.size();
    size_t moves = 0, ranks = 0;
    for (size_t i = 0; i < n; ++i) {
        moves += Moved(h.start[i], g.Pieces[i]) ? 1 : 0;
        ranks += h.start[i].group != g.Pieces[i].group ? 1 : 0;
    }
    if (moves == 0)
        return;
    TUndoStep s;
    s.moves.reserve(moves);
    s.ranks.reserve(ranks);
    for (size_t i = 0; i < n; ++i) {
        const TUndoMark& m = h.start[i];
        const TILE_P& t = g.Pieces[i];
        const int32_t piece = static_cast<int32_t>(i);
        if (Moved(m, t))
            s.moves.push_back(
                {piece, {m.x, m.y, m.window, m.rotation}, {t.x, t.y, t.window, t.rotation}});
        if (m.group != t.group)
            s.ranks.push_back({piece, m.group, t.group});
    }
    s.lead = h.lead;
    s.pocketsBefore = h.pocketsStart;
    s.pocketsAfter = PocketsShown(g);
    s.sideBefore = h.sideStart;
    s.sideAfter = static_cast<uint8_t>(g.Field.sideShown);
    h.steps.resize(h.done);
    h.steps.push_back(std::move(s));
    if (h.steps.size() > static_cast<size_t>(UNDO_STEPS))
        h.steps.pop_front();
    h.done = h.steps.size();
}

// ------------------------------------------------------------ replaying

// A rigid motion of the content plane: k quarter turns clockwise about the
// origin, then a shift, from one window to another. RotateJig's turn about
// a point is such a motion, pixel for pixel.
struct TMotion {
    int32_t turn = 0;
    int64_t dx = 0, dy = 0;
    uint8_t from = 0, to = 0;
    bool operator==(const TMotion&) const = default;
};

// Width and height of the piece's rectangle in a rotation.
std::pair<int64_t, int64_t> SizeIn(const TILE_P& t, int32_t rotation)
{
    if (rotation & 1)
        return {t.pieceHeight, t.pieceWidth};
    return {t.pieceWidth, t.pieceHeight};
}

// Top-left of the rectangle (x, y, w, h) after k quarter turns clockwise
// about the origin: the pixel (px, py) goes to (-py, px).
std::pair<int64_t, int64_t> Turned(int64_t x, int64_t y, int64_t w, int64_t h, int32_t k)
{
    switch (k & 3) {
    case 0:
        return {x, y};
    case 1:
        return {-(y + h - 1), x};
    case 2:
        return {-(x + w - 1), -(y + h - 1)};
    default:
        return {y, -(x + w - 1)};
    }
}

TMotion MotionOf(const TILE_P& t, const TUndoMove& m)
{
    TMotion mo;
    mo.turn = (m.after.rotation - m.before.rotation) & 3;
    const auto [w, h] = SizeIn(t, m.before.rotation);
    const auto [x, y] = Turned(m.before.x, m.before.y, w, h, mo.turn);
    mo.dx = int64_t{m.after.x} - x;
    mo.dy = int64_t{m.after.y} - y;
    mo.from = m.before.window;
    mo.to = m.after.window;
    return mo;
}

int32_t ToCoord(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Moves piece i by the motion, or back by its inverse.
void Carry(TPlayGame& g, const TCutJob& job, int32_t i, const TMotion& mo, bool back)
{
    TILE_P& t = g.Pieces[static_cast<size_t>(i)];
    const auto [w, h] = SizeIn(t, t.rotation);
    if (back) {
        const auto [x, y] = Turned(t.x - mo.dx, t.y - mo.dy, w, h, 4 - mo.turn);
        t.x = ToCoord(x);
        t.y = ToCoord(y);
        t.rotation = static_cast<uint8_t>((t.rotation - mo.turn) & 3);
        t.window = mo.from;
    } else {
        const auto [x, y] = Turned(t.x, t.y, w, h, mo.turn);
        t.x = ToCoord(x + mo.dx);
        t.y = ToCoord(y + mo.dy);
        t.rotation = static_cast<uint8_t>((t.rotation + mo.turn) & 3);
        t.window = mo.to;
    }
    if (mo.turn != 0)
        PieceRecalc(job, i);
}

// The Jigs of the field: piece indices by group, and [begin, end) runs of
// one group in it.
struct TJigs {
    std::vector<int32_t> pieces;
    std::vector<std::pair<size_t, size_t>> runs;
};

TJigs JigsOf(const TPlayGame& g)
{
    TJigs j;
    const int32_t n = PieceCount(g);
    j.pieces.resize(static_cast<size_t>(std::max(n, 0)));
    std::iota(j.pieces.begin(), j.pieces.end(), 0);
    auto group = [&g](int32_t i) { return g.Pieces[static_cast<size_t>(i)].group; };
    std::stable_sort(j.pieces.begin(), j.pieces.end(),
                     [&](int32_t a, int32_t b) { return group(a) < group(b); });
    for (size_t s = 0; s < j.pieces.size();) {
        size_t e = s + 1;
        while (e < j.pieces.size() && group(j.pieces[e]) == group(j.pieces[s]))
            ++e;
        j.runs.emplace_back(s, e);
        s = e;
    }
    return j;
}

// The motion a Jig makes: the lead piece's when it is in the Jig (none, -1,
// when the lead stayed put), otherwise the one most of its moved pieces
// made. mixed tells that its pieces moved differently.
int32_t JigMotion(const TJigs& j, size_t run, const std::vector<int32_t>& moveOf,
                  const std::vector<TMotion>& motions, int32_t lead, bool& mixed)
{
    const auto [s, e] = j.runs[run];
    std::vector<std::pair<int32_t, size_t>> counts; // motion (-1 none), pieces
    bool hasLead = false;
    for (size_t k = s; k < e; ++k) {
        const int32_t i = j.pieces[k];
        const int32_t m = moveOf[static_cast<size_t>(i)];
        hasLead = hasLead || i == lead;
        auto same = [&](const std::pair<int32_t, size_t>& c) {
            return c.first == m ||
                   (c.first >= 0 && m >= 0 &&
                    motions[static_cast<size_t>(c.first)] == motions[static_cast<size_t>(m)]);
        };
        const auto it = std::find_if(counts.begin(), counts.end(), same);
        if (it != counts.end())
            ++it->second;
        else
            counts.emplace_back(m, 1);
    }
    mixed = counts.size() > 1;
    if (hasLead)
        return moveOf[static_cast<size_t>(lead)];
    // The first of the largest counts, so the choice is the same every time.
    int32_t best = -1;
    size_t bestCount = 0;
    for (const auto& [m, count] : counts)
        if (m >= 0 && count > bestCount) {
            best = m;
            bestCount = count;
        }
    return best;
}

// Stacking ranks: every Jig takes the highest rank the step gives one of its
// pieces (the current one for pieces it did not rank). When two Jigs would
// share a rank the ranks are dealt out again in that order.
void Rerank(TPlayGame& g, const TUndoStep& s, bool back, const TJigs& j)
{
    if (s.ranks.empty())
        return;
    const size_t n = j.pieces.size();
    std::vector<int32_t> key(n);
    for (size_t i = 0; i < n; ++i)
        key[i] = g.Pieces[i].group;
    for (const TUndoRank& r : s.ranks)
        if (r.piece >= 0 && static_cast<size_t>(r.piece) < n)
            key[static_cast<size_t>(r.piece)] = back ? r.before : r.after;
    std::vector<std::pair<int32_t, size_t>> jigKeys; // rank, run
    jigKeys.reserve(j.runs.size());
    for (size_t run = 0; run < j.runs.size(); ++run) {
        const auto [b, e] = j.runs[run];
        int32_t top = key[static_cast<size_t>(j.pieces[b])];
        for (size_t k = b + 1; k < e; ++k)
            top = std::max(top, key[static_cast<size_t>(j.pieces[k])]);
        jigKeys.emplace_back(top, run);
    }
    // Runs are in group order, so equal ranks keep the current stacking.
    std::stable_sort(jigKeys.begin(), jigKeys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const bool distinct =
        std::adjacent_find(jigKeys.begin(), jigKeys.end(), [](const auto& a, const auto& b) {
            return a.first == b.first;
        }) == jigKeys.end();
    for (size_t k = 0; k < jigKeys.size(); ++k) {
        const int32_t rank = distinct ? jigKeys[k].first : static_cast<int32_t>(k);
        const auto [b, e] = j.runs[jigKeys[k].second];
        for (size_t p = b; p < e; ++p)
            g.Pieces[static_cast<size_t>(j.pieces[p])].group = rank;
    }
}

bool IsPlayWindow(int32_t ref)
{
    return ref >= MW_SIDE0 && ref <= MW_POCKET3;
}

// The windows as the step left them, or found them: pockets it showed or
// hid, a hidden pocket that pieces come back into, the side on show, and
// every pocket's count, caption and extent.
void RestoreWindows(TPlayGame& g, const TUndoStep& s, bool back, const bool (&filled)[WIN_COUNT])
{
    TField& f = g.Field;
    if (s.sideBefore != s.sideAfter)
        ShowSide(g, back ? s.sideBefore : s.sideAfter);
    const uint32_t want = back ? s.pocketsBefore : s.pocketsAfter;
    const uint32_t changed = uint32_t{s.pocketsBefore} ^ s.pocketsAfter;
    for (int32_t p = 0; p < POCKETS; ++p) {
        const int32_t ref = MW_POCKET0 + p;
        bool shown = f.win[ref].visible;
        if ((changed >> p) & 1)
            shown = ((want >> p) & 1) != 0;
        shown = shown || filled[ref];
        if (shown != f.win[ref].visible) {
            WinSetVisible(g, ref, shown);
            if (shown)
                WinBringToFront(g, ref);
        }
        PocketUpdate(g, ref);
        WinUpdateExtent(g, ref);
    }
}

void Replay(TPlayGame& g, const TUndoStep& s, bool back)
{
    const int32_t n = PieceCount(g);
    std::vector<int32_t> moveOf(static_cast<size_t>(std::max(n, 0)), -1);
    std::vector<TMotion> motions(s.moves.size());
    for (size_t k = 0; k < s.moves.size(); ++k) {
        const TUndoMove& m = s.moves[k];
        if (m.piece < 0 || m.piece >= n)
            continue;
        moveOf[static_cast<size_t>(m.piece)] = static_cast<int32_t>(k);
        motions[k] = MotionOf(g.Pieces[static_cast<size_t>(m.piece)], m);
    }
    const TJigs jigs = JigsOf(g);
    const TCutJob job = MakeCutJob(g);
    bool filled[WIN_COUNT] = {};
    bool astray[WIN_COUNT] = {};
    for (size_t run = 0; run < jigs.runs.size(); ++run) {
        const auto [b, e] = jigs.runs[run];
        bool touched = false;
        for (size_t k = b; k < e && !touched; ++k)
            touched = moveOf[static_cast<size_t>(jigs.pieces[k])] >= 0;
        if (!touched)
            continue;
        bool mixed = false;
        const int32_t m = JigMotion(jigs, run, moveOf, motions, s.lead, mixed);
        if (m < 0)
            continue;
        const TMotion& mo = motions[static_cast<size_t>(m)];
        for (size_t k = b; k < e; ++k)
            Carry(g, job, jigs.pieces[k], mo, back);
        const int32_t into = back ? mo.from : mo.to;
        if (IsPlayWindow(into)) {
            filled[into] = true;
            // Parts that moved apart in the step and were joined since can
            // carry the Jig beyond reach.
            astray[into] = astray[into] || mixed;
        }
    }
    Rerank(g, s, back, jigs);
    RestoreWindows(g, s, back, filled);
    for (int32_t ref = MW_SIDE0; ref <= MW_POCKET3; ++ref)
        if (astray[ref])
            KeepJigsOnField(g, ref, false);
    MoveWeightedToBottom(g);
    CheckFinish(g);
    MarkModified(g);
    FinishCommand(g);
}

bool StepThrough(TPlayGame& g, bool back)
{
    if (!(back ? CanUndo(g) : CanRedo(g)))
        return false;
    TBusyGuard busy(g.bBusy);
    TUndoHistory& h = g.Undo;
    // A drag under way ends where it is, and is undone as a step of its own.
    if (g.Field.mode != TMouseMode::Idle)
        FieldMouseCancel(g);
    if (h.open)
        CloseAction(g);
    const bool can = back ? h.done > 0 : h.done < h.steps.size();
    if (can) {
        if (back)
            --h.done;
        Replay(g, h.steps[h.done], back);
        if (!back)
            ++h.done;
    } else {
        FinishCommand(g); // the cancelled drag still wants showing
    }
    // Inside an action the replay is no move of that action.
    if (h.depth > 0)
        MarkStart(g);
    return can;
}

} // namespace

void UndoClear(TPlayGame& g)
{
    TUndoHistory& h = g.Undo;
    std::deque<TUndoStep>().swap(h.steps);
    std::vector<TUndoMark>().swap(h.start);
    h.done = 0;
    h.open = false;
    h.lead = -1;
}

void UndoBegin(TPlayGame& g)
{
    TUndoHistory& h = g.Undo;
    if (h.depth++ == 0 && !h.open)
        MarkStart(g);
}

void UndoCommit(TPlayGame& g)
{
    TUndoHistory& h = g.Undo;
    if (h.depth > 0)
        --h.depth;
    if (h.depth > 0 || !h.open)
        return;
    const TField& f = g.Field;
    if (PiecesDragged(f)) {
        if (f.dragged >= 0 && f.dragged < PieceCount(g))
            h.lead = f.dragged;
        return;
    }
    CloseAction(g);
}

bool CanUndo(const TPlayGame& g)
{
    if (!g.Files.bJigLoaded || g.bSolved)
        return false;
    return g.Undo.done > 0 || OpenActionMoved(g);
}

bool CanRedo(const TPlayGame& g)
{
    if (!g.Files.bJigLoaded || g.bSolved)
        return false;
    return g.Undo.done < g.Undo.steps.size() && !OpenActionMoved(g);
}

bool UndoMove(TPlayGame& g)
{
    return StepThrough(g, true);
}

bool RedoMove(TPlayGame& g)
{
    return StepThrough(g, false);
}
