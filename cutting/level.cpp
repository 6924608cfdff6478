#include "cutting/level.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int32_t Saturate32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Round to nearest, ties to even (the default floating-point rounding mode).
int32_t RoundEven(double v)
{
    double r = std::nearbyint(v);
    if (!(r > std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (!(r < std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// Cells along one side; a bordered picture narrower than its two frames has
// none rather than a negative count.
int32_t CellCount(int32_t size, int32_t tileS, int32_t borderStyle)
{
    int64_t usable = borderStyle == 1 ? int64_t{size} - 2 * BORDER_WIDTH : int64_t{size};
    return usable > 0 ? static_cast<int32_t>(usable / tileS) : 0;
}

} // namespace

uint8_t RegionCodeOf(int32_t row, int32_t column)
{
    return REGION_CODES[(row % 3) * 3 + column % 3];
}

uint8_t CodeBitOf(int32_t row, int32_t column)
{
    return CODE_BITS[(row % 2) * 3 + column % 3];
}

bool IsFigureCell(int32_t row, int32_t column, int32_t tilePX, int32_t tilePY)
{
    if (column <= 0 || column >= tilePX - 1 || row <= 0 || row >= tilePY - 1)
        return false;
    if (row % 2 == 0)
        return false;
    bool oddColumn = column % 2 == 1;
    return (row - 1) % 4 == 0 ? oddColumn : !oddColumn;
}

LEVEL_P CalcLevel(int32_t W, int32_t H, int32_t tileSize, int32_t shapeStyle, int32_t borderStyle)
{
    LEVEL_P e;
    int32_t s = std::max(tileSize, 1);
    int64_t mask = (int64_t{s} - 20) / 4 * 6 + 28;
    e.MaskS = Saturate32(mask);
    e.TileS = s;
    e.MarginS = Saturate32((mask - s) / 2);
    e.TilePX = CellCount(W, s, borderStyle);
    e.TilePY = CellCount(H, s, borderStyle);
    int64_t tiles = int64_t{e.TilePX} * e.TilePY;
    e.TileNum = Saturate32(tiles);
    int64_t figs = 0;
    if (shapeStyle == 3) {
        e.PicPX = e.TilePX / 2;
        e.PicPY = e.TilePY / 2;
        figs = int64_t{e.PicPX} * e.PicPY;
        e.FigNum = Saturate32(figs);
    }
    e.total = Saturate32(tiles + figs);
    return e;
}

void BuildLevelTable(LEVEL_P (&table)[LEVEL_COUNT], int32_t W, int32_t H, int32_t shapeStyle,
                     int32_t borderStyle)
{
    if (W <= 0 || H <= 0)
        return;
    auto calc = [&](int32_t s) { return CalcLevel(W, H, s, shapeStyle, borderStyle); };
    LEVEL_P t[LEVEL_COUNT];

    // Level 0: the first tile size from 20 up with fewer than 4000 pieces. The
    // total never grows with the tile size, so a binary search finds the same
    // size as counting up, also for pictures far larger than any real one.
    // Above the larger side the total is 0, which bounds the search.
    int32_t lo = 20;
    int32_t hi = std::max(std::max(W, H), lo);
    if (hi < std::numeric_limits<int32_t>::max())
        ++hi;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (calc(mid).total < MAX_PIECES_PER_GAME)
            hi = mid;
        else
            lo = mid + 1;
    }
    t[0] = calc(lo);

    // Level 13: a quarter of the shorter side, adjusted toward 16 pieces.
    const int32_t s13 = std::max(std::min(W, H) / 4, 1);
    t[13] = calc(s13);
    if (t[13].total < 16) {
        // Shrink until 16 pieces fit. The size falls geometrically and the loop
        // ends when it rounds below 1 (after at most ~2100 steps from 2^31),
        // keeping the smallest size tried: some tiny pictures never reach 16.
        double m = s13;
        for (;;) {
            m *= 0.99;
            int32_t s = RoundEven(m);
            if (s < 1)
                break;
            t[13] = calc(s);
            if (t[13].total >= 16)
                break;
        }
    } else if (t[13].total > 16) {
        // Grow to the next smaller count; take it only when it stays above 16.
        // Once the size passes the shorter side the total is 0, which differs,
        // so the loop ends within a few hundred steps.
        const int32_t start = t[13].total;
        double m = s13;
        for (;;) {
            m *= 1.01;
            LEVEL_P e = calc(RoundEven(m));
            if (e.total != start) {
                if (e.total > 16)
                    t[13] = e;
                break;
            }
        }
    }

    // Levels 1..12 grow geometrically from level 0's tile size to level 13's.
    // The power is taken in extended precision and kept as a double.
    const double r = static_cast<double>(
        std::pow(static_cast<long double>(t[13].TileS) / t[0].TileS, 1.0L / 13.0L));
    double m = t[0].TileS;
    for (int lvl = 1; lvl <= 12; ++lvl) {
        m *= r;
        t[lvl] = calc(RoundEven(m));
    }
    std::copy(std::begin(t), std::end(t), std::begin(table));
}

bool ApplyLevel(JIG_P& p, LEVEL_P (&table)[LEVEL_COUNT])
{
    const int32_t W = p.FitToScreen ? p.FitW : p.ImageW;
    const int32_t H = p.FitToScreen ? p.FitH : p.ImageH;
    BuildLevelTable(table, W, H, p.ShapeStyle, p.BorderStyle);

    p.Level = std::clamp<int32_t>(p.Level, 0, LEVEL_COUNT - 1);
    const LEVEL_P& e = table[p.Level];
    p.MaskS = e.MaskS;
    p.TileS = e.TileS;
    p.MarginS = e.MarginS;
    p.StuckS = std::max(e.MarginS / 2, 4);
    if (e.TileS > 0 && W > 0 && H > 0) {
        p.TilePX = CellCount(W, e.TileS, p.BorderStyle);
        p.TilePY = CellCount(H, e.TileS, p.BorderStyle);
    } else {
        p.TilePX = 0;
        p.TilePY = 0;
    }
    p.TileNum = Saturate32(int64_t{p.TilePX} * p.TilePY);
    p.PicPX = 0;
    p.PicPY = 0;
    p.FigNum = 0;
    p.TotalTileNum = p.TileNum;
    // A picture too small for a single cell must not start a game of no pieces.
    return p.TotalTileNum > 0 && p.TotalTileNum <= MAX_PIECES_PER_GAME;
}

void SetJigsawArea(JIG_P& p)
{
    p.JigsL = p.BorderStyle == 1 ? BORDER_WIDTH : 0;
    p.JigsT = p.JigsL;
    p.JigsR = Saturate32(int64_t{p.ImageW} - p.JigsL - 1);
    p.JigsB = Saturate32(int64_t{p.ImageH} - p.JigsT - 1);
}

bool LayoutCells(const TCutJob& job)
{
    JIG_P& p = job.CurJigP;
    SetJigsawArea(p);

    // The parameters may come from a file: check that they describe a grid
    // which fits the picture and the piece array before writing any piece.
    if (p.TilePX <= 0 || p.TilePY <= 0 || p.TileS <= 0 || p.MarginS < 0 || p.MarginS > p.TileS)
        return false;
    const int64_t count = int64_t{p.TilePX} * p.TilePY;
    if (count != p.TileNum || count > static_cast<int64_t>(job.Pieces.size()))
        return false;
    const int64_t spareW = int64_t{p.ImageW} - (int64_t{p.TilePX} * p.TileS + 2 * int64_t{p.JigsL});
    const int64_t spareH = int64_t{p.ImageH} - (int64_t{p.TilePY} * p.TileS + 2 * int64_t{p.JigsT});
    if (spareW < 0 || spareH < 0)
        return false;

    const bool figures = p.ShapeStyle == 3;
    // Spare pixels go to the first columns and rows, one each.
    const int32_t extraW = static_cast<int32_t>(spareW / p.TilePX);
    const int32_t wideCols = static_cast<int32_t>(spareW % p.TilePX);
    const int32_t extraH = static_cast<int32_t>(spareH / p.TilePY);
    const int32_t tallRows = static_cast<int32_t>(spareH % p.TilePY);

    int32_t cellY = p.JigsT;
    for (int32_t row = 0; row < p.TilePY; ++row) {
        const int32_t cellH = p.TileS + extraH + (row < tallRows ? 1 : 0);
        int32_t cellX = p.JigsL;
        for (int32_t col = 0; col < p.TilePX; ++col) {
            const int32_t cellW = p.TileS + extraW + (col < wideCols ? 1 : 0);
            TILE_P& t = job.Pieces[static_cast<size_t>(row) * p.TilePX + col];
            t.cellX = cellX;
            t.cellY = cellY;
            t.cellW = cellW;
            t.cellH = cellH;
            t.pieceLeft = cellX;
            t.pieceTop = cellY;
            t.pieceWidth = cellW;
            t.pieceHeight = cellH;
            if (col > 0) {
                t.pieceLeft -= p.MarginS;
                t.pieceWidth += p.MarginS;
            }
            if (col < p.TilePX - 1)
                t.pieceWidth += p.MarginS;
            if (row > 0) {
                t.pieceTop -= p.MarginS;
                t.pieceHeight += p.MarginS;
            }
            if (row < p.TilePY - 1)
                t.pieceHeight += p.MarginS;
            t.regionCode = RegionCodeOf(row, col);
            t.codeBit = CodeBitOf(row, col);
            std::fill(std::begin(t.neighbours), std::end(t.neighbours), int16_t{-1});
            t.figure = figures && IsFigureCell(row, col, p.TilePX, p.TilePY);
            cellX += cellW;
        }
        cellY += cellH;
    }
    return true;
}
