// The grid cut and the artistic cut. Both paint into a working map of the
// picture's size plus a black band right of and below it, fill every piece
// from a point inside it, mop up white holes, and hand the map over as
// MaskBmp[0].
#include "cutting/cut.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "cutting/figures.h"
#include "cutting/level.h"
#include "cutting/shapes.h"
#include "cutting/voronoi.h"

namespace {

using TClock = std::chrono::steady_clock;

// Charges the time since the previous lap to a stage.
class TStageClock {
  public:
    explicit TStageClock(TCutStats& stats) : stats_(stats), last_(TClock::now()) {}
    void Lap(TCutStage stage)
    {
        const TClock::time_point now = TClock::now();
        stats_.seconds[stage] += std::chrono::duration<double>(now - last_).count();
        last_ = now;
    }

  private:
    TCutStats& stats_;
    TClock::time_point last_;
};

int32_t Round(double v)
{
    return static_cast<int32_t>(std::nearbyint(v));
}

// Three bytes of a cut-map pixel as a colour value (0x00BBGGRR).
inline int32_t Pixel(const uint8_t* p)
{
    return p[2] | (p[1] << 8) | (p[0] << 16);
}

inline void PutPixel(uint8_t* p, int32_t colour)
{
    p[0] = static_cast<uint8_t>(colour >> 16);
    p[1] = static_cast<uint8_t>(colour >> 8);
    p[2] = static_cast<uint8_t>(colour);
}

inline bool IsWhiteAt(const TMyBmp& map, int32_t x, int32_t y)
{
    return BmpGetPixel(map, x, y) == CUT_WHITE;
}

// Grows a piece rectangle to cover an inclusive box.
void GrowPiece(TILE_P& t, const TMyRect& box)
{
    if (RectIsEmpty(box))
        return;
    const int32_t left = std::min(t.pieceLeft, box.Left);
    const int32_t top = std::min(t.pieceTop, box.Top);
    const int32_t right = std::max(t.pieceLeft + t.pieceWidth - 1, box.Right);
    const int32_t bottom = std::max(t.pieceTop + t.pieceHeight - 1, box.Bottom);
    t.pieceLeft = left;
    t.pieceTop = top;
    t.pieceWidth = right - left + 1;
    t.pieceHeight = bottom - top + 1;
}

void SetPieceRect(TILE_P& t, const TMyRect& r)
{
    t.pieceLeft = r.Left;
    t.pieceTop = r.Top;
    t.pieceWidth = r.Right - r.Left + 1;
    t.pieceHeight = r.Bottom - r.Top + 1;
}

TMyRect PieceRect(const TILE_P& t, int32_t grow)
{
    TMyRect r;
    RectSetLTRB(r, t.pieceLeft - grow, t.pieceTop - grow, t.pieceLeft + t.pieceWidth - 1 + grow,
                t.pieceTop + t.pieceHeight - 1 + grow);
    return r;
}

// The working map: the picture area white, the bands black. Made when it
// does not exist yet; false when it cannot be.
bool ClearWorkingMap(TMyBmp& map, int32_t W, int32_t H)
{
    if (map.width != W + CUT_BAND || map.height != H + CUT_BAND || map.bytesPerPixel != 3) {
        if (!BmpCreate24(map, W + CUT_BAND, H + CUT_BAND))
            return false;
    }
    BmpFillRect(map, 0, 0, W, H, CUT_WHITE);
    BmpFillRect(map, W, 0, CUT_BAND, H, 0);
    BmpFillRect(map, 0, H, W + CUT_BAND, CUT_BAND, 0);
    return true;
}

// Whether the parameters describe a cut at all; the grid itself is checked
// by LayoutCells. The map (picture plus band) must stay a valid bitmap.
bool CanCut(const TCutJob& job)
{
    const JIG_P& p = job.CurJigP;
    if (p.ImageW <= 0 || p.ImageH <= 0 || p.ImageW > BMP_MAX_SIDE - CUT_BAND ||
        p.ImageH > BMP_MAX_SIDE - CUT_BAND)
        return false;
    if (p.TileNum <= 0 || p.TilePX <= 0 || p.TilePY <= 0)
        return false;
    // Room for the frame piece as well.
    return static_cast<int64_t>(job.Pieces.size()) >= int64_t{p.TileNum} + 1;
}

void ShowPaintError(const TCutJob& job, int32_t index, int32_t x, int32_t y)
{
    char text[128];
    std::snprintf(text, sizeof text, "PaintError: Ind = %d, CellX = %d, CellY = %d", index, x, y);
    Tell(job, TMessage::Fixed(text, MSG_OK | MSG_ICONERROR));
}

void ShowCutFailed(const TCutJob& job)
{
    Tell(job, TMessage::Keyed("MS_PaintError", {}, MSG_OK | MSG_ICONERROR));
}

TCutResult Impossible(const TCutJob& job)
{
    BmpFree(job.MaskBmp[0]);
    ShowCutFailed(job);
    return CUT_IMPOSSIBLE;
}

// The frame piece of a bordered jigsaw, appended as the last piece.
void AppendFramePiece(const TCutJob& job)
{
    JIG_P& p = job.CurJigP;
    TILE_P& f = job.Pieces[static_cast<size_t>(p.TotalTileNum)];
    f.pieceLeft = 0;
    f.pieceTop = 0;
    f.pieceWidth = p.ImageW;
    f.pieceHeight = p.ImageH;
    f.regionCode = FRAME_REGION_CODE;
    f.codeBit = FRAME_CODE_BIT;
    std::fill(std::begin(f.neighbours), std::end(f.neighbours), int16_t{-1});
    ++p.TotalTileNum;
}

// Exact bounds of a piece whose pixels lie in or next to its rectangle: the
// scan grows as long as pixels of the colour touch the scanned area's edge.
bool ExactBounds(const TMyBmp& map, int32_t W, int32_t H, const TMyRect& start, int32_t colour,
                 TMyRect& bounds)
{
    int32_t l = start.Left - 1, t = start.Top - 1, r = start.Right + 1, b = start.Bottom + 1;
    for (;;) {
        l = std::max(l, 0);
        t = std::max(t, 0);
        r = std::min(r, W - 1);
        b = std::min(b, H - 1);
        if (l > r || t > b)
            return false;
        int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        for (int32_t y = t; y <= b; ++y) {
            const uint8_t* p = BmpPixelPtr(map, l, y);
            for (int32_t x = l; x <= r; ++x, p += 3) {
                if (Pixel(p) != colour)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (left == INT32_MAX)
            return false;
        const bool grow = (left == l && l > 0) || (top == t && t > 0) ||
                          (right == r && r < W - 1) || (bottom == b && b < H - 1);
        if (!grow) {
            RectSetLTRB(bounds, left, top, right, bottom);
            return true;
        }
        l = left == l ? l - 8 : l;
        t = top == t ? t - 8 : t;
        r = right == r ? r + 8 : r;
        b = bottom == b ? b + 8 : b;
    }
}

// White regions that no PieceExtent reached (a pocket on the left or top edge
// of a search rectangle, or between lines along the jigsaw area's border)
// go to a piece beside them, the frame only when no piece touches them.
// Returns the regions filled.
int32_t FillLeftovers(TMyBmp& map, int32_t W, int32_t H)
{
    constexpr int32_t frame = PieceColour(FRAME_REGION_CODE);
    auto isPiece = [](int32_t c) { return (c & 0xFFFF) == 128 && c != frame; };
    int32_t fills = 0;
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t* p = BmpPixelPtr(map, 0, y);
        for (int32_t x = 0; x < W; ++x, p += 3) {
            if (Pixel(p) != CUT_WHITE)
                continue;
            int32_t pick = -1;
            const TPoint around[4] = {{x - 1, y}, {x, y - 1}, {x + 1, y}, {x, y + 1}};
            for (const TPoint& q : around) {
                if (q.x < 0 || q.y < 0 || q.x >= W || q.y >= H)
                    continue;
                const int32_t c = BmpGetPixel(map, q.x, q.y);
                if (isPiece(c)) {
                    pick = c;
                    break;
                }
                if (c == frame)
                    pick = c;
            }
            if (pick >= 0) {
                BmpFloodFill(map, x, y, pick, nullptr);
                ++fills;
            }
        }
    }
    return fills;
}

// ----------------------------------------------------------------- grid cut

struct TCorners {
    TPoint tl, tr, bl, br;
    uint8_t left = 0, top = 0, right = 0, bottom = 0; // side bits
};

} // namespace

const char* CutStageName(int32_t stage)
{
    static const char* const names[CUT_STAGE_COUNT] = {"setup", "cells",  "figures",   "draw",
                                                       "fill",  "extent", "despeckle", "finish"};
    return stage >= 0 && stage < CUT_STAGE_COUNT ? names[stage] : "";
}

TCutResult CutGrid(const TCutJob& job, TCutStats* stats)
{
    TCutStats local;
    TCutStats& cs = stats ? *stats : local;
    cs = TCutStats{};
    cs.attempts = 1;
    TStageClock clock(cs);
    JIG_P& p = job.CurJigP;
    p.TotalTileNum = p.TileNum;

    auto shapes = std::make_unique<TShapeState>();
    TShapeState& st = *shapes;
    SetShapeLists(st, p.ShapeStyle);
    TMyBmp map;
    if (!CanCut(job) || !ClearWorkingMap(map, p.ImageW, p.ImageH))
        return Impossible(job);
    std::vector<TCorners> corners(static_cast<size_t>(p.TileNum) + 1);
    CutProgressStep(job);
    LoadShapes(st, SHAPES_GRID);
    st.profiles = job.KnobProfiles;
    MeasureProfiles(st);
    CutProgressStep(job);

    if (!LayoutCells(job))
        return Impossible(job);
    const int32_t n = p.TileNum, PX = p.TilePX, PY = p.TilePY;
    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = job.Pieces[static_cast<size_t>(i)];
        const int32_t row = i / PX, col = i % PX;
        t.cellLeft = t.cellX;
        t.cellTop = t.cellY;
        t.cellRight = t.cellX + t.cellW - 1;
        t.cellBottom = t.cellY + t.cellH - 1;
        TCorners& c = corners[static_cast<size_t>(i)];
        c.tl = {t.cellLeft, t.cellTop};
        c.tr = {t.cellRight, t.cellTop};
        c.bl = {t.cellLeft, t.cellBottom};
        c.br = {t.cellRight, t.cellBottom};
        std::fill(std::begin(t.neighbours), std::end(t.neighbours), int16_t{-1});
        if (col > 0)
            t.neighbours[0] = static_cast<int16_t>(i - 1);
        if (row > 0)
            t.neighbours[1] = static_cast<int16_t>(i - PX);
        if (col < PX - 1)
            t.neighbours[2] = static_cast<int16_t>(i + 1);
        if (row < PY - 1)
            t.neighbours[3] = static_cast<int16_t>(i + PX);
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t row = i / PX, col = i % PX;
        TCorners& c = corners[static_cast<size_t>(i)];
        c.left = col > 0 ? corners[static_cast<size_t>(i - 1)].right : 0;
        c.right = col < PX - 1 ? static_cast<uint8_t>(job.Rnd.Random(2)) : 0;
        c.top = row > 0 ? corners[static_cast<size_t>(i - PX)].bottom : 0;
        c.bottom = row < PY - 1 ? static_cast<uint8_t>(job.Rnd.Random(2)) : 0;
    }
    CutProgressStep(job);
    clock.Lap(CUT_STAGE_SETUP);

    auto colourOf = [&job](int32_t i) {
        return PieceColour(job.Pieces[static_cast<size_t>(i)].regionCode);
    };
    for (int32_t col = 0; col < PX - 1; ++col)
        for (int32_t row = 0; row < PY; ++row) {
            const int32_t i = row * PX + col;
            const TCorners& c = corners[static_cast<size_t>(i)];
            DrawGridEdge(job, st, map, c.right, c.tr, colourOf(i), c.br);
        }
    CutProgressStep(job);
    for (int32_t row = 0; row < PY - 1; ++row)
        for (int32_t col = 0; col < PX; ++col) {
            const int32_t i = row * PX + col;
            const TCorners& c = corners[static_cast<size_t>(i)];
            DrawGridEdge(job, st, map, c.bottom, c.bl, colourOf(i), c.br);
        }
    CutProgressStep(job);
    const bool border = p.BorderStyle == 1;
    if (border) {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t row = i / PX, col = i % PX;
            const TCorners& c = corners[static_cast<size_t>(i)];
            const int32_t colour = colourOf(i);
            if (col == 0)
                BmpLine(map, c.tl.x, c.tl.y, c.bl.x, c.bl.y, colour);
            if (col == PX - 1)
                BmpLine(map, c.tr.x, c.tr.y, c.br.x, c.br.y, colour);
            if (row == 0)
                BmpLine(map, c.tl.x, c.tl.y, c.tr.x, c.tr.y, colour);
            if (row == PY - 1)
                BmpLine(map, c.bl.x, c.bl.y, c.br.x, c.br.y, colour);
        }
    }
    CutProgressStep(job);
    clock.Lap(CUT_STAGE_DRAW);

    for (int32_t i = 0; i < n; ++i) {
        const TCorners& c = corners[static_cast<size_t>(i)];
        // Where the diagonals cross: the middle of the cell.
        const int32_t x = Round((c.tl.x + c.br.x) / 2.0);
        const int32_t y = Round((c.tl.y + c.br.y) / 2.0);
        if (IsWhiteAt(map, x, y)) {
            BmpFloodFill(map, x, y, colourOf(i), nullptr);
        } else {
            ++cs.paintErrors;
            cs.errorIndex = i;
            cs.errorX = x;
            cs.errorY = y;
        }
    }
    CutProgressStep(job);
    const int32_t frameColour = PieceColour(FRAME_REGION_CODE);
    if (border)
        BmpFloodFill(map, 0, 0, frameColour, nullptr);
    CutProgressStep(job);
    clock.Lap(CUT_STAGE_FILL);

    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = job.Pieces[static_cast<size_t>(i)];
        TMyRect bounds;
        int32_t holes = 0;
        if (PieceExtent(map, p.ImageW, p.ImageH, PieceRect(t, 2 * p.MarginS), colourOf(i), bounds,
                        &holes))
            SetPieceRect(t, bounds);
        cs.holesFilled += holes;
    }
    if (const int32_t leftovers = FillLeftovers(map, p.ImageW, p.ImageH)) {
        cs.holesFilled += leftovers;
        for (int32_t i = 0; i < n; ++i) {
            TILE_P& t = job.Pieces[static_cast<size_t>(i)];
            TMyRect bounds;
            if (ExactBounds(map, p.ImageW, p.ImageH, PieceRect(t, 0), colourOf(i), bounds))
                SetPieceRect(t, bounds);
        }
    }
    CutProgressStep(job);
    clock.Lap(CUT_STAGE_EXTENT);

    if (border) {
        const int16_t frame = static_cast<int16_t>(p.TotalTileNum);
        for (int32_t i = 0; i < n; ++i) {
            TILE_P& t = job.Pieces[static_cast<size_t>(i)];
            const int32_t row = i / PX, col = i % PX;
            if (row == 0)
                t.neighbours[1] = frame;
            if (row == PY - 1)
                t.neighbours[3] = frame;
            if (col == 0)
                t.neighbours[0] = frame;
            if (col == PX - 1)
                t.neighbours[2] = frame;
        }
        AppendFramePiece(job);
    }
    CutProgressStep(job);
    // The working map becomes the cut map as it stands.
    job.MaskBmp[0] = std::move(map);
    CutProgressStep(job);
    clock.Lap(CUT_STAGE_FINISH);

    if (cs.paintErrors > 0) {
        ShowPaintError(job, cs.errorIndex, cs.errorX, cs.errorY);
        Tell(job, TMessage::Fixed("Jigsaw has not been cut properly! Please reopen the puzzle.",
                                  MSG_OK | MSG_ICONERROR));
        return CUT_PAINT_ERROR;
    }
    return CUT_OK;
}

// ------------------------------------------------------------- artistic cut

namespace {

// The cells to cut when not even sites can be placed (cells without a pixel
// strictly inside the jigsaw area): the grid cells themselves.
void FallBackToGridCells(const TCutJob& job, TVoronoi& v)
{
    const int32_t n = job.CurJigP.TileNum;
    v.Sites.assign(static_cast<size_t>(n), SITE_P{});
    for (int32_t i = 0; i < n; ++i) {
        const TILE_P& t = job.Pieces[static_cast<size_t>(i)];
        SITE_P& s = v.Sites[static_cast<size_t>(i)];
        s.x = t.cellX + t.cellW / 2;
        s.y = t.cellY + t.cellH / 2;
        s.cell = i;
    }
    GridCells(job, v);
    CopyCells(v);
}

// A piece record holds nine neighbours, so a cell with more edges loses its
// shortest ones; its neighbour on such an edge would still list it, and
// joining would then work from one side only. An entry that is not returned
// is dropped, keeping the order of the rest.
void MakeNeighboursMutual(const TCutJob& job, int32_t n)
{
    auto lists = [&job](int32_t a, int32_t b) {
        const int16_t* nb = job.Pieces[static_cast<size_t>(a)].neighbours;
        return std::find(nb, nb + MAX_PIECE_NEIGHBOURS, b) != nb + MAX_PIECE_NEIGHBOURS;
    };
    for (int32_t i = 0; i < n; ++i) {
        int16_t* nb = job.Pieces[static_cast<size_t>(i)].neighbours;
        int32_t kept = 0;
        for (int32_t k = 0; k < MAX_PIECE_NEIGHBOURS; ++k) {
            const int32_t j = nb[k];
            if (j == -1 || (j >= 0 && j < n && !lists(j, i)))
                continue;
            nb[kept++] = static_cast<int16_t>(j);
        }
        std::fill(nb + kept, nb + MAX_PIECE_NEIGHBOURS, int16_t{-1});
    }
}

// The piece rectangle of PrepareCells again: the bounds of the cell's edges
// longer than one pixel. PrepareCells starts its bounds at 10000, which a
// cell beyond column 10000 of a wide picture never gets below.
void CellRects(const TCutJob& job, const TVoronoi& v, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const SITE_P& s = v.Sites[static_cast<size_t>(i)];
        int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        for (int32_t k = 0; k < s.edgeCount; ++k) {
            const EDGE_P& e = s.edges[k];
            if (e.length <= 1)
                break; // sorted longest first
            left = std::min({left, Round(e.x1), Round(e.x2)});
            right = std::max({right, Round(e.x1), Round(e.x2)});
            top = std::min({top, Round(e.y1), Round(e.y2)});
            bottom = std::max({bottom, Round(e.y1), Round(e.y2)});
        }
        if (left != INT32_MAX) {
            TMyRect r;
            RectSetLTRB(r, left, top, right, bottom);
            SetPieceRect(job.Pieces[static_cast<size_t>(i)], r);
        }
    }
}

// How far a knob reaches from its edge line, as a share of the edge's length:
// the tallest part of any artistic shape above or below its baseline is
// 42 / 127 of its width.
constexpr double KNOB_REACH = 0.34;

// The region codes of the layout keep pieces up to two cells apart distinct,
// which holds on the grid but not always for relaxed Voronoi cells: a site
// can drift far enough that two cells three rows apart touch, and pieces
// with one code that touch or reach into each other's rectangle would be one
// piece in the cut map. Every piece is given a code that no piece within
// reach has: its cell's box grown by the reach of its knobs (a knob of an
// edge also widens the neighbour's rectangle). The layout's code is kept
// where it is free, which is nearly everywhere. Figure pieces are painted
// before the ordinary pieces' edges are drawn: after their placement
// (keepFigures) they keep their codes and the others make way. Returns the
// codes changed.
int32_t SeparateRegionCodes(const TCutJob& job, const TVoronoi& v, int32_t n,
                            bool keepFigures = false)
{
    const JIG_P& p = job.CurJigP;
    struct TBox {
        int32_t l, t, r, b;
    };
    std::vector<TBox> boxes(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const SITE_P& s = v.Sites[static_cast<size_t>(i)];
        const TILE_P& t = job.Pieces[static_cast<size_t>(i)];
        double longest = 0;
        for (int32_t k = 0; k < s.edgeCount; ++k)
            if (s.edges[k].valid)
                longest = std::max(longest, s.edges[k].length);
        // Two pixels more for rounding and despeckling.
        const int32_t reach = static_cast<int32_t>(std::ceil(longest * KNOB_REACH)) + 2;
        boxes[static_cast<size_t>(i)] = {t.pieceLeft - reach, t.pieceTop - reach,
                                         t.pieceLeft + t.pieceWidth - 1 + reach,
                                         t.pieceTop + t.pieceHeight - 1 + reach};
    }
    // Buckets over the picture, so that each box meets only its few
    // candidates.
    const int32_t size = std::max(2 * p.TileS, 16);
    const int32_t bx = (p.ImageW + size - 1) / size, by = (p.ImageH + size - 1) / size;
    auto span = [size](int32_t lo, int32_t hi, int32_t count, int32_t& a, int32_t& b) {
        a = std::clamp(lo / size, 0, count - 1);
        b = std::clamp(hi / size, 0, count - 1);
    };
    std::vector<int32_t> start(static_cast<size_t>(bx) * by + 1, 0);
    auto forBuckets = [&](const TBox& box, auto&& visit) {
        int32_t x0, x1, y0, y1;
        span(std::max(box.l, 0), std::max(box.r, 0), bx, x0, x1);
        span(std::max(box.t, 0), std::max(box.b, 0), by, y0, y1);
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                visit(static_cast<size_t>(y) * bx + x);
    };
    for (const TBox& box : boxes)
        forBuckets(box, [&start](size_t b) { ++start[b + 1]; });
    for (size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    std::vector<int32_t> items(static_cast<size_t>(start.back()));
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    for (int32_t i = 0; i < n; ++i)
        forBuckets(boxes[static_cast<size_t>(i)],
                   [&](size_t b) { items[static_cast<size_t>(fill[b]++)] = i; });

    int32_t changed = 0;
    for (int32_t i = 0; i < n; ++i) {
        const TBox& a = boxes[static_cast<size_t>(i)];
        bool used[256] = {};
        forBuckets(a, [&](size_t b) {
            for (int32_t k = start[b]; k < start[b + 1]; ++k) {
                const int32_t j = items[static_cast<size_t>(k)];
                const TBox& o = boxes[static_cast<size_t>(j)];
                if (j != i && o.l <= a.r && a.l <= o.r && o.t <= a.b && a.t <= o.b)
                    used[job.Pieces[static_cast<size_t>(j)].regionCode] = true;
            }
        });
        uint8_t& code = job.Pieces[static_cast<size_t>(i)].regionCode;
        if (!used[code] || (keepFigures && job.Pieces[static_cast<size_t>(i)].figure))
            continue;
        int32_t pick = -1;
        for (uint8_t c : REGION_CODES)
            if (!used[c]) {
                pick = c;
                break;
            }
        // More pieces within reach than the layout has codes: any byte that
        // is neither black, white nor the frame's.
        for (int32_t c = 1; c < 255 && pick < 0; ++c)
            if (c != FRAME_REGION_CODE && !used[c])
                pick = c;
        if (pick >= 0) {
            code = static_cast<uint8_t>(pick);
            ++changed;
        }
    }
    return changed;
}

// Despeckling works in place, row by row: a pixel it keeps because two
// neighbours shared its colour can lose both to later replacements, and
// its rules for the area's border lines copy colours along the line. A pixel
// left without any neighbour of its colour joins the piece beside it
// (inward first on the border lines). Returns the pixels recoloured.
int32_t MendStrays(const JIG_P& p, TMyBmp& map)
{
    const int32_t L = p.JigsL, T = p.JigsT, R = p.JigsR, B = p.JigsB;
    if (L < 0 || T < 0 || R >= map.width || B >= map.height || R - L < 2 || B - T < 2)
        return 0;
    auto inArea = [&](int32_t x, int32_t y) { return x >= L && x <= R && y >= T && y <= B; };
    int32_t changed = 0;
    for (int32_t y = T; y <= B; ++y) {
        uint8_t* row = BmpPixelPtr(map, 0, y);
        for (int32_t x = L; x <= R; ++x) {
            uint8_t* px = row + 3 * x;
            const int32_t c = Pixel(px);
            if ((x > L && Pixel(px - 3) == c) || (x < R && Pixel(px + 3) == c))
                continue;
            bool alone = true;
            for (int32_t dy = -1; dy <= 1 && alone; dy += 2)
                for (int32_t dx = -1; dx <= 1 && alone; ++dx)
                    if (inArea(x + dx, y + dy) && Pixel(BmpPixelPtr(map, x + dx, y + dy)) == c)
                        alone = false;
            if (!alone)
                continue;
            const int32_t inX = x == L ? x + 1 : x == R ? x - 1 : x;
            const int32_t inY = y == T ? y + 1 : y == B ? y - 1 : y;
            const TPoint from[5] = {{inX, inY}, {x, y - 1}, {x - 1, y}, {x + 1, y}, {x, y + 1}};
            for (const TPoint& q : from)
                if ((q.x != x || q.y != y) && inArea(q.x, q.y)) {
                    PutPixel(px, Pixel(BmpPixelPtr(map, q.x, q.y)));
                    ++changed;
                    break;
                }
        }
    }
    return changed;
}

// A piece beside a figure fills the figure cell up to the figure's outline,
// which a concave figure draws deep into the cell, beyond the piece's edges:
// its rectangle takes in the figure's, so that the region codes can be kept
// apart over all the ground it may cover.
void ReachIntoFigures(const TCutJob& job, const TVoronoi& v, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = job.Pieces[static_cast<size_t>(i)];
        if (t.figure)
            continue;
        const SITE_P& s = v.Sites[static_cast<size_t>(i)];
        for (int32_t k = 0; k < s.edgeCount; ++k) {
            const EDGE_P& e = s.edges[k];
            if (!e.valid)
                continue;
            for (int32_t f : {int32_t{e.neighbour}, int32_t{e.figureA}, int32_t{e.figureB}})
                if (f >= 0 && f < n && job.Pieces[static_cast<size_t>(f)].figure)
                    GrowPiece(t, PieceRect(job.Pieces[static_cast<size_t>(f)], 1));
        }
    }
}

// Runs of one colour in the rows of a rectangle, joined into 8-connected
// regions.
struct TColourRun {
    int32_t y, x0, x1;
};

int32_t RootOf(std::vector<int32_t>& parent, int32_t a)
{
    while (parent[static_cast<size_t>(a)] != a) {
        parent[static_cast<size_t>(a)] =
            parent[static_cast<size_t>(parent[static_cast<size_t>(a)])];
        a = parent[static_cast<size_t>(a)];
    }
    return a;
}

// The figure style leaves more small white pockets than the others (between
// a figure's outline and the lines that meet it); the pocket a piece is
// given can hang on to it by a pixel that despeckling then takes, leaving a
// bit of the piece apart from the rest. Such a bit (every part but the
// largest) goes to the piece it borders most. Rectangles must be the exact
// bounds; those of the pieces changed are made so again. Returns the pixels
// recoloured.
int32_t MendSplitPieces(const TCutJob& job, TMyBmp& map, int32_t n)
{
    const JIG_P& p = job.CurJigP;
    std::vector<TColourRun> runs;
    std::vector<int32_t> rowStart, parent, size;
    std::vector<TMyRect> changed;
    int32_t recoloured = 0;
    auto isPiece = [](int32_t c) { return (c & 0xFFFF) == 128; };
    for (int32_t i = 0; i < n; ++i) {
        const TILE_P& t = job.Pieces[static_cast<size_t>(i)];
        const int32_t colour = PieceColour(t.regionCode);
        const int32_t l = t.pieceLeft, top = t.pieceTop, h = t.pieceHeight;
        if (t.pieceWidth <= 0 || h <= 0)
            continue;
        runs.clear();
        rowStart.assign(static_cast<size_t>(h) + 1, 0);
        for (int32_t y = 0; y < h; ++y) {
            rowStart[static_cast<size_t>(y)] = static_cast<int32_t>(runs.size());
            const uint8_t* px = BmpPixelPtr(map, l, top + y);
            for (int32_t x = 0; x < t.pieceWidth;) {
                if (Pixel(px + 3 * x) != colour) {
                    ++x;
                    continue;
                }
                const int32_t x0 = x;
                while (x < t.pieceWidth && Pixel(px + 3 * x) == colour)
                    ++x;
                runs.push_back({y, x0, x - 1});
            }
        }
        rowStart[static_cast<size_t>(h)] = static_cast<int32_t>(runs.size());
        parent.resize(runs.size());
        for (size_t k = 0; k < runs.size(); ++k)
            parent[k] = static_cast<int32_t>(k);
        int32_t regions = static_cast<int32_t>(runs.size());
        for (int32_t y = 1; y < h; ++y)
            for (int32_t a = rowStart[static_cast<size_t>(y)];
                 a < rowStart[static_cast<size_t>(y) + 1]; ++a)
                for (int32_t b = rowStart[static_cast<size_t>(y) - 1];
                     b < rowStart[static_cast<size_t>(y)]; ++b) {
                    const TColourRun& ra = runs[static_cast<size_t>(a)];
                    const TColourRun& rb = runs[static_cast<size_t>(b)];
                    if (rb.x0 > ra.x1 + 1 || rb.x1 < ra.x0 - 1)
                        continue;
                    const int32_t u = RootOf(parent, a), v = RootOf(parent, b);
                    if (u != v) {
                        parent[static_cast<size_t>(std::max(u, v))] = std::min(u, v);
                        --regions;
                    }
                }
        if (regions <= 1)
            continue;
        size.assign(runs.size(), 0);
        for (size_t k = 0; k < runs.size(); ++k)
            size[static_cast<size_t>(RootOf(parent, static_cast<int32_t>(k)))] +=
                runs[k].x1 - runs[k].x0 + 1;
        int32_t keep = 0;
        for (size_t k = 0; k < runs.size(); ++k)
            if (size[k] > size[static_cast<size_t>(keep)])
                keep = static_cast<int32_t>(k);
        for (size_t root = 0; root < runs.size(); ++root) {
            if (parent[root] != static_cast<int32_t>(root) || static_cast<int32_t>(root) == keep)
                continue;
            // The colour the part borders most, side by side.
            std::vector<std::pair<int32_t, int32_t>> votes;
            TMyRect box;
            RectClear(box);
            for (size_t k = 0; k < runs.size(); ++k) {
                if (RootOf(parent, static_cast<int32_t>(k)) != static_cast<int32_t>(root))
                    continue;
                const TColourRun& r = runs[k];
                const int32_t y = top + r.y;
                RectUnion(box, l + r.x0, y, l + r.x1, y);
                for (int32_t x = l + r.x0; x <= l + r.x1; ++x) {
                    const TPoint around[4] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                    for (const TPoint& q : around) {
                        if (q.x < 0 || q.y < 0 || q.x >= p.ImageW || q.y >= p.ImageH)
                            continue;
                        const int32_t c = BmpGetPixel(map, q.x, q.y);
                        if (c == colour || !isPiece(c))
                            continue;
                        auto it = std::find_if(votes.begin(), votes.end(),
                                               [c](const auto& v) { return v.first == c; });
                        if (it == votes.end())
                            votes.emplace_back(c, 1);
                        else
                            ++it->second;
                    }
                }
            }
            if (votes.empty())
                continue;
            const auto best =
                std::max_element(votes.begin(), votes.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
            for (size_t k = 0; k < runs.size(); ++k) {
                if (RootOf(parent, static_cast<int32_t>(k)) != static_cast<int32_t>(root))
                    continue;
                const TColourRun& r = runs[k];
                uint8_t* px = BmpPixelPtr(map, l + r.x0, top + r.y);
                for (int32_t x = r.x0; x <= r.x1; ++x, px += 3) {
                    PutPixel(px, best->first);
                    ++recoloured;
                }
            }
            changed.push_back(box);
        }
    }
    if (changed.empty())
        return 0;
    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = job.Pieces[static_cast<size_t>(i)];
        const TMyRect r = PieceRect(t, 1);
        if (std::none_of(changed.begin(), changed.end(),
                         [&r](const TMyRect& c) { return RectIntersect(r, c, nullptr); }))
            continue;
        TMyRect bounds;
        if (ExactBounds(map, p.ImageW, p.ImageH, PieceRect(t, 0), PieceColour(t.regionCode),
                        bounds))
            SetPieceRect(t, bounds);
    }
    return recoloured;
}

struct TAttempt {
    int32_t errors = 0;
    int32_t errorIndex = -1, errorX = 0, errorY = 0;
    int32_t knobs = 0, straight = 0;
    int32_t adapt = ADAPT_OK; // style 3: the edge adaptation's result
    int32_t figures = 0;
};

bool IsFigurePiece(const TCutJob& job, int32_t j, int32_t n)
{
    return j >= 0 && j < n && job.Pieces[static_cast<size_t>(j)].figure;
}

// Knob sides of one attempt: every edge drawn with a knob gets a side, its
// twin the other one.
void SetSides(const TCutJob& job, TVoronoi& v)
{
    const int32_t style = job.CurJigP.ShapeStyle;
    const int32_t n = static_cast<int32_t>(v.Sites.size());
    for (int32_t i = 0; i < n; ++i) {
        SITE_P& s = v.Sites[static_cast<size_t>(i)];
        for (int32_t k = 0; k < s.edgeCount; ++k) {
            EDGE_P& e = s.edges[k];
            if (!e.valid || e.length <= 3 || e.neighbour <= i)
                continue;
            int32_t side;
            if (style == 1)
                side = std::fabs(e.y1 - e.y2) > std::fabs(e.x1 - e.x2) ? 1 : 0;
            else
                side = job.Rnd.Random(2);
            e.side = static_cast<uint8_t>(side);
            if (EDGE_P* twin = TwinOf(v, e))
                twin->side = static_cast<uint8_t>(1 - side);
        }
    }
}

// Every shared edge once, by the cell with the lower index.
void DrawEdges(const TCutJob& job, TVoronoi& v, TShapeState& st, TMyBmp& map, TAttempt& a)
{
    const JIG_P& p = job.CurJigP;
    const int32_t n = static_cast<int32_t>(v.Sites.size());
    const double shortEdge = p.TileS / 3.0;
    for (int32_t i = 0; i < n; ++i) {
        SITE_P& s = v.Sites[static_cast<size_t>(i)];
        TILE_P& t = job.Pieces[static_cast<size_t>(i)];
        if (t.figure)
            continue; // painted whole; its neighbours reach to its outline
        const int32_t colour = PieceColour(t.regionCode);
        for (int32_t k = 0; k < s.edgeCount; ++k) {
            const EDGE_P& e = s.edges[k];
            if (!e.valid || e.neighbour <= i || IsFigurePiece(job, e.neighbour, n))
                continue;
            const int32_t j = e.neighbour;
            if (j < n && e.length > 3 && !(e.length < shortEdge)) {
                TILE_P& o = job.Pieces[static_cast<size_t>(j)];
                TArtisticEdge ae;
                ae.x1 = e.x1;
                ae.y1 = e.y1;
                ae.x2 = e.x2;
                ae.y2 = e.y2;
                ae.length = e.length;
                ae.side = e.side;
                ae.ownCentre = {t.centreX, t.centreY};
                ae.neighbourCentre = {o.centreX, o.centreY};
                ae.ownDistance = PointLineDistance(e.x1, e.y1, e.x2, e.y2, t.centreX, t.centreY);
                ae.neighbourDistance =
                    PointLineDistance(e.x1, e.y1, e.x2, e.y2, o.centreX, o.centreY);
                const TKnobResult r = DrawArtisticKnob(job, st, map, ae, colour);
                if (r.drawn) {
                    GrowPiece(t, r.box);
                    GrowPiece(o, r.box);
                    ++a.knobs;
                    continue;
                }
            }
            BmpLine(map, Round(e.x1), Round(e.y1), Round(e.x2), Round(e.y2), colour);
            ++a.straight;
        }
    }
}

// Fills every cell from its centre, or from the mean of its edges' end
// points when a line covers the centre.
void FillCells(const TCutJob& job, TVoronoi& v, TMyBmp& map, TAttempt& a)
{
    const int32_t n = static_cast<int32_t>(v.Sites.size());
    for (int32_t i = 0; i < n; ++i) {
        const SITE_P& s = v.Sites[static_cast<size_t>(i)];
        TILE_P& t = job.Pieces[static_cast<size_t>(i)];
        if (t.figure)
            continue;
        if (!IsWhiteAt(map, t.centreX, t.centreY)) {
            double sx = 0, sy = 0;
            int32_t count = 0;
            for (int32_t k = 0; k < s.edgeCount; ++k) {
                const EDGE_P& e = s.edges[k];
                if (!e.valid || IsFigurePiece(job, e.neighbour, n))
                    continue;
                sx += e.x1 + e.x2;
                sy += e.y1 + e.y2;
                count += 2;
            }
            if (count > 0) {
                const int32_t mx = Round(sx / count), my = Round(sy / count);
                if (IsWhiteAt(map, mx, my)) {
                    t.centreX = mx;
                    t.centreY = my;
                }
            }
        }
        if (IsWhiteAt(map, t.centreX, t.centreY)) {
            TMyRect box;
            BmpFloodFill(map, t.centreX, t.centreY, PieceColour(t.regionCode), &box);
            GrowPiece(t, box);
        } else {
            ++a.errors;
            a.errorIndex = i;
            a.errorX = t.centreX;
            a.errorY = t.centreY;
        }
    }
}

} // namespace

TCutResult CutArtistic(const TCutJob& job, TCutStats* stats)
{
    TCutStats local;
    TCutStats& cs = stats ? *stats : local;
    cs = TCutStats{};
    TStageClock clock(cs);
    JIG_P& p = job.CurJigP;
    p.TotalTileNum = p.TileNum;

    auto shapes = std::make_unique<TShapeState>();
    TShapeState& st = *shapes;
    SetShapeLists(st, p.ShapeStyle);
    TMyBmp map;
    if (!CanCut(job) || !BmpCreate24(map, p.ImageW + CUT_BAND, p.ImageH + CUT_BAND))
        return Impossible(job);
    // The figure data lives for the length of the cut.
    struct TFigureGuard {
        const TCutJob& job;
        ~TFigureGuard() { FreeFigures(job); }
    } figureGuard{job};
    bool useFigures = false;
    if (p.ShapeStyle == 3)
        useFigures = LoadFigures(job) == FIG_LOADED;
    cs.figureData = useFigures;
    LoadShapes(st, SHAPES_ARTISTIC);
    st.profiles = job.KnobProfiles;
    MeasureProfiles(st);
    if (!LayoutCells(job))
        return Impossible(job);
    // Figure pieces need the figure data; without it style 3 cuts every cell.
    auto clearFigures = [&job, &p]() {
        for (int32_t i = 0; i < p.TileNum; ++i)
            job.Pieces[static_cast<size_t>(i)].figure = false;
    };
    if (!useFigures)
        clearFigures();
    clock.Lap(CUT_STAGE_SETUP);

    TVoronoi v;
    bool sites = PlaceSites(job, v);
    CutProgressStep(job);
    if (sites)
        BuildCells(job, v);
    CutProgressStep(job);
    if (sites)
        cs.gridCells = !RelaxCells(job, v);
    else {
        FallBackToGridCells(job, v);
        cs.gridCells = true;
    }
    CutProgressStep(job);
    CutProgressStep(job);
    clock.Lap(CUT_STAGE_CELLS);

    const int32_t progressStart = job.Progress ? job.Progress->iProgressPos : 0;
    const int32_t frameColour = PieceColour(FRAME_REGION_CODE);
    const bool border = p.BorderStyle == 1;
    TAttempt a;
    // Three attempts. When the third one with figures failed too (its edges
    // could not be fitted around the figures, or a piece could not be
    // filled beside them), a fourth one cuts without figures: the game gets
    // a whole cut rather than a map holding nothing but figures or pieces
    // left unfilled.
    for (int32_t attempt = 0; attempt <= ARTISTIC_ATTEMPTS; ++attempt) {
        if (attempt == ARTISTIC_ATTEMPTS) {
            if (!useFigures || (a.adapt == ADAPT_OK && a.errors == 0))
                break;
            useFigures = false;
            cs.figuresDropped = true;
        }
        if (job.Progress)
            ProgressSet(*job.Progress, progressStart);
        cs.attempts = attempt + 1;
        a = TAttempt{};
        if (!ClearWorkingMap(map, p.ImageW, p.ImageH))
            return Impossible(job);
        LayoutCells(job);
        if (!useFigures)
            clearFigures();
        clock.Lap(CUT_STAGE_SETUP);
        if (!PrepareCells(job, v))
            return Impossible(job);
        CellRects(job, v, p.TileNum);
        MakeNeighboursMutual(job, p.TileNum);
        cs.recoded = SeparateRegionCodes(job, v, p.TileNum);
        CutProgressStep(job);
        clock.Lap(CUT_STAGE_CELLS);

        if (useFigures) {
            TFigureStats fs;
            PlaceFigures(job, v, map, &fs);
            a.figures = fs.placed;
            a.adapt = AdaptEdges(job, v, map);
            clock.Lap(CUT_STAGE_FIGURES);
            if (a.adapt != ADAPT_OK) {
                ++cs.adaptFailures;
                ++(a.adapt == ADAPT_NO_OUTLINE ? cs.adaptNoOutline : cs.adaptNoFigure);
                continue;
            }
            // The ordinary pieces now reach into the figure cells. Their
            // rectangles are widened for that only: the fills find their
            // true extent.
            std::vector<TILE_P> kept(job.Pieces.begin(), job.Pieces.begin() + p.TileNum);
            ReachIntoFigures(job, v, p.TileNum);
            cs.recoded += SeparateRegionCodes(job, v, p.TileNum, true);
            for (int32_t i = 0; i < p.TileNum; ++i) {
                TILE_P& t = job.Pieces[static_cast<size_t>(i)];
                const TILE_P& k = kept[static_cast<size_t>(i)];
                t.pieceLeft = k.pieceLeft;
                t.pieceTop = k.pieceTop;
                t.pieceWidth = k.pieceWidth;
                t.pieceHeight = k.pieceHeight;
            }
        }

        CutProgressStep(job);
        SetSides(job, v);
        DrawEdges(job, v, st, map, a);
        if (border) {
            const int32_t l = p.JigsL - 1, t = p.JigsT - 1, r = p.JigsR + 1, b = p.JigsB + 1;
            BmpLine(map, l, t, r, t, frameColour);
            BmpLine(map, l, b, r, b, frameColour);
            BmpLine(map, l, t, l, b, frameColour);
            BmpLine(map, r, t, r, b, frameColour);
        }
        clock.Lap(CUT_STAGE_DRAW);
        FillCells(job, v, map, a);
        if (useFigures && a.errors > 0)
            ++cs.figureFillFailures;
        clock.Lap(CUT_STAGE_FILL);
        if (a.errors == 0)
            break;
    }
    cs.paintErrors = a.errors;
    cs.errorIndex = a.errorIndex;
    cs.errorX = a.errorX;
    cs.errorY = a.errorY;
    cs.knobs = a.knobs;
    cs.straight = a.straight;
    cs.figures = a.figures;

    if (border)
        BmpFloodFill(map, 0, 0, frameColour, nullptr);
    v = TVoronoi{};
    CutProgressStep(job);
    clock.Lap(CUT_STAGE_FILL);

    const int32_t n = p.TileNum;
    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = job.Pieces[static_cast<size_t>(i)];
        TMyRect search;
        RectSetLTRB(search, t.pieceLeft, t.pieceTop, t.pieceLeft + t.pieceWidth + 1,
                    t.pieceTop + t.pieceHeight + 1);
        TMyRect bounds;
        int32_t holes = 0;
        if (PieceExtent(map, p.ImageW, p.ImageH, search, PieceColour(t.regionCode), bounds, &holes))
            SetPieceRect(t, bounds);
        cs.holesFilled += holes;
    }
    cs.holesFilled += FillLeftovers(map, p.ImageW, p.ImageH);
    clock.Lap(CUT_STAGE_EXTENT);
    cs.despeckled = Despeckle(job, map) + MendStrays(p, map);
    clock.Lap(CUT_STAGE_DESPECKLE);
    // Despeckling moves single pixels between pieces, leftovers may widen a
    // piece: the rectangles are made the exact bounds again.
    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = job.Pieces[static_cast<size_t>(i)];
        TMyRect bounds;
        if (ExactBounds(map, p.ImageW, p.ImageH, PieceRect(t, 0), PieceColour(t.regionCode),
                        bounds))
            SetPieceRect(t, bounds);
    }
    if (p.ShapeStyle == 3)
        cs.despeckled += MendSplitPieces(job, map, n);
    clock.Lap(CUT_STAGE_EXTENT);

    if (border)
        AppendFramePiece(job);
    CutProgressStep(job);
    job.MaskBmp[0] = std::move(map);
    CutProgressStep(job);
    clock.Lap(CUT_STAGE_FINISH);

    if (cs.paintErrors > 0) {
        ShowPaintError(job, cs.errorIndex, cs.errorX, cs.errorY);
        ShowCutFailed(job);
        return CUT_PAINT_ERROR;
    }
    return CUT_OK;
}

TCutResult CutJigsaw(const TCutJob& job, TCutStats* stats)
{
    return job.CurJigP.ShapeStyle < 4 ? CutArtistic(job, stats) : CutGrid(job, stats);
}

// ------------------------------------------------------------------ extent

bool PieceExtent(TMyBmp& map, int32_t imageW, int32_t imageH, const TMyRect& search, int32_t colour,
                 TMyRect& bounds, int32_t* holes)
{
    RectClear(bounds);
    if (holes)
        *holes = 0;
    if (!map.bits || map.bytesPerPixel != 3)
        return false;
    imageW = std::min(imageW, map.width);
    imageH = std::min(imageH, map.height);
    const int32_t l = std::max(search.Left, 0), t = std::max(search.Top, 0);
    const int32_t r = std::min(search.Right, imageW - 1), b = std::min(search.Bottom, imageH - 1);
    if (l > r || t > b)
        return false;
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    int32_t fills = 0;
    const ptrdiff_t rowStep = map.stride; // the rows above and below lie a stride away
    for (int32_t y = t; y <= b; ++y) {
        uint8_t* p = BmpPixelPtr(map, l, y);
        const bool innerRow = y > t && y < b;
        for (int32_t x = l; x <= r; ++x, p += 3) {
            const int32_t c = Pixel(p);
            if (c == colour) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                continue;
            }
            if (c != CUT_WHITE || !innerRow || x == l || x == r)
                continue;
            const int32_t touching = (Pixel(p - 3) == colour) + (Pixel(p + 3) == colour) +
                                     (Pixel(p + rowStep) == colour) +
                                     (Pixel(p - rowStep) == colour);
            if (touching == 4) {
                PutPixel(p, colour);
            } else if (touching > 0) {
                // The hole may reach beyond the rectangle; its pixels are the
                // piece's now, so the bounds cover them.
                TMyRect box;
                BmpFloodFill(map, x, y, colour, &box);
                left = std::min(left, box.Left);
                right = std::max(right, box.Right);
                top = std::min(top, box.Top);
                bottom = std::max(bottom, box.Bottom);
                ++fills;
            }
        }
    }
    if (holes)
        *holes = fills;
    if (left == INT32_MAX)
        return false;
    RectSetLTRB(bounds, left, top, right, bottom);
    return true;
}

// --------------------------------------------------------------- despeckle

namespace {

// The clean-up of one border line of the jigsaw area. at(i, 0) is the
// pixel at position i along the border line, at(i, 1) the one beside it
// further inside.
template <class At> int32_t DespeckleBorder(int32_t first, int32_t last, At at)
{
    int32_t changed = 0;
    auto set = [&changed](uint8_t* p, int32_t colour) {
        if (Pixel(p) != colour) {
            PutPixel(p, colour);
            ++changed;
        }
    };
    for (int32_t i = first; i <= last; ++i) {
        const int32_t c = Pixel(at(i, 0));
        const int32_t before = Pixel(at(i - 1, 0));
        if (c == Pixel(at(i + 1, 0)) && before == Pixel(at(i, 1)) &&
            Pixel(at(i, 1)) == Pixel(at(i + 1, 1)))
            set(at(i, 0), before);
    }
    for (int32_t i = last; i >= first; --i) {
        const int32_t c = Pixel(at(i, 0));
        const int32_t innerBefore = Pixel(at(i - 1, 1));
        if (c == Pixel(at(i - 1, 0)) && innerBefore == Pixel(at(i, 1)) &&
            Pixel(at(i, 1)) == Pixel(at(i + 1, 0)))
            set(at(i, 0), innerBefore);
    }
    return changed;
}

} // namespace

int32_t Despeckle(const TCutJob& job, TMyBmp& map)
{
    const JIG_P& jig = job.CurJigP;
    const int32_t L = jig.JigsL, T = jig.JigsT, R = jig.JigsR, B = jig.JigsB;
    if (!map.bits || map.bytesPerPixel != 3 || L < 0 || T < 0 || R >= map.width ||
        B >= map.height || R - L < 2 || B - T < 2)
        return 0;
    int32_t changed = 0;
    // Top and bottom rows, then left and right columns.
    changed += DespeckleBorder(
        L + 1, R - 1, [&map, T](int32_t i, int32_t in) { return BmpPixelPtr(map, i, T + in); });
    changed += DespeckleBorder(
        L + 1, R - 1, [&map, B](int32_t i, int32_t in) { return BmpPixelPtr(map, i, B - in); });
    changed += DespeckleBorder(
        T + 1, B - 1, [&map, L](int32_t i, int32_t in) { return BmpPixelPtr(map, L + in, i); });
    changed += DespeckleBorder(
        T + 1, B - 1, [&map, R](int32_t i, int32_t in) { return BmpPixelPtr(map, R - in, i); });

    // Inner pixels with at most one of their eight neighbours alike take the
    // colour of three (else two) consecutive neighbours around them.
    const ptrdiff_t down = -static_cast<ptrdiff_t>(map.stride);
    for (int32_t y = T + 1; y <= B - 1; ++y) {
        uint8_t* p = BmpPixelPtr(map, L + 1, y);
        for (int32_t x = L + 1; x <= R - 1; ++x, p += 3) {
            const int32_t c = Pixel(p);
            // Clockwise from the top-left.
            const uint8_t* ring[8] = {p - down - 3, p - down, p - down + 3, p + 3,
                                      p + down + 3, p + down, p + down - 3, p - 3};
            // Most pixels have both row neighbours alike: decided at once.
            int32_t alike = (Pixel(ring[7]) == c) + (Pixel(ring[3]) == c);
            for (int32_t k : {1, 5, 0, 2, 4, 6}) {
                if (alike >= 2)
                    break;
                alike += Pixel(ring[k]) == c;
            }
            if (alike >= 2)
                continue;
            int32_t n[8];
            for (int32_t k = 0; k < 8; ++k)
                n[k] = Pixel(ring[k]);
            int32_t pick = -1;
            for (int32_t k = 0; k < 8 && pick < 0; ++k)
                if (n[k] == n[(k + 1) & 7] && n[k] == n[(k + 2) & 7])
                    pick = n[k];
            for (int32_t k = 0; k < 8 && pick < 0; ++k)
                if (n[k] == n[(k + 1) & 7])
                    pick = n[k];
            if (pick >= 0) {
                PutPixel(p, pick);
                ++changed;
            }
        }
    }
    return changed;
}
