// Edge shapes at the size of the largest jigsaws: 4000 pieces, about 8000
// shared edges. The artistic case draws every edge as a knob with the fit
// test against the lines drawn before it, as the artistic cutter does; the
// grid case draws a full grid of profile and curve edges. A fill of the
// same cut map serves as the machine's baseline.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/game.h"
#include "cutting/shapes.h"

namespace {

// 80 x 50 cells make the 4000 pieces on a 1920 x 1200 map, with 79 x 50 + 80 x 49 = 7870 shared
// edges.
constexpr int32_t COLS = 80, ROWS = 50, TILE = 24;
constexpr int32_t W = COLS * TILE, H = ROWS * TILE;
constexpr int32_t WHITE = 0xFFFFFF;

struct TLayout {
    std::vector<TPoint> corners; // (ROWS + 1) x (COLS + 1), jittered inside
    // Corners are stored row by row, COLS + 1 to a row, so Corner(1, 0) is corners[81].
    TPoint Corner(int32_t r, int32_t c) const { return corners[r * (COLS + 1) + c]; }
};

// A jittered lattice: irregular four-sided cells with edges in all directions.
TLayout MakeLayout()
{
    TLayout l;
    TRandom rnd;
    rnd.Seed(2024);
    for (int32_t r = 0; r <= ROWS; ++r)
        for (int32_t c = 0; c <= COLS; ++c) {
            // The clamp keeps the last column and row on the map: c = 80 gives 1920, which becomes
            // 1919.
            TPoint p{std::min(c * TILE, W - 1), std::min(r * TILE, H - 1)};
            // Only inner corners are shifted, by Random(12) minus 6, so the outer lines stay
            // straight along the map's edges.
            if (r > 0 && r < ROWS && c > 0 && c < COLS) {
                p.x += rnd.Random(TILE / 2) - TILE / 4;
                p.y += rnd.Random(TILE / 2) - TILE / 4;
            }
            l.corners.push_back(p);
        }
    return l;
}

TPoint CellCentre(const TLayout& l, int32_t r, int32_t c)
{
    const TPoint a = l.Corner(r, c), b = l.Corner(r, c + 1), d = l.Corner(r + 1, c),
                 e = l.Corner(r + 1, c + 1);
    // Integer division truncates the mean of the four corners.
    return {(a.x + b.x + d.x + e.x) / 4, (a.y + b.y + d.y + e.y) / 4};
}

void ArtisticEdge(TGame& g, TShapeState& st, TMyBmp& map, TPoint a, TPoint b, TPoint own,
                  TPoint other, int32_t colour, int64_t& knobs)
{
    TArtisticEdge e;
    // The end points are ordered top first, and left first on a tie, so an edge has one direction
    // whichever cell draws it.
    if (a.y > b.y || (a.y == b.y && a.x > b.x))
        std::swap(a, b);
    e.x1 = a.x;
    e.y1 = a.y;
    e.x2 = b.x;
    e.y2 = b.y;
    e.length = std::hypot(e.x2 - e.x1, e.y2 - e.y1);
    e.side = g.Rnd.Random(2);
    e.ownCentre = own;
    e.neighbourCentre = other;
    e.ownDistance = PointLineDistance(e.x1, e.y1, e.x2, e.y2, own.x, own.y);
    e.neighbourDistance = PointLineDistance(e.x1, e.y1, e.x2, e.y2, other.x, other.y);
    // Edges of at most 3 pixels, or shorter than TILE / 3 = 8, are drawn straight, as DrawEdges in
    // the cut does.
    if (e.length <= 3 || e.length < TILE / 3.0) {
        BmpLine(map, a.x, a.y, b.x, b.y, colour);
        return;
    }
    // A knob that does not fit against the lines already drawn falls back to a straight line and
    // is not counted.
    if (DrawArtisticKnob(CutJobOf(g), st, map, e, colour).drawn)
        ++knobs;
    else
        BmpLine(map, a.x, a.y, b.x, b.y, colour);
}

void BM_ArtisticKnobs4000Pieces(benchmark::State& state)
{
    const int32_t style = static_cast<int32_t>(state.range(0));
    const TLayout layout = MakeLayout();
    TGame g;
    JIG_P& jig = g.CurJigP;
    jig.ImageW = W;
    jig.ImageH = H;
    jig.TileS = TILE;
    jig.JigsR = W - 1;
    jig.JigsB = H - 1;
    jig.ShapeStyle = static_cast<uint8_t>(style);
    TShapeState st;
    LoadShapes(st, SHAPES_ARTISTIC);
    SetShapeLists(st, style);
    TMyBmp map;
    BmpCreate24(map, W + 5, H + 5);
    int64_t knobs = 0, edges = 0;
    for (auto _ : state) {
        // The clear and the reseed run outside the timing, so each pass starts from a white map
        // with the same random sequence and draws the same knobs.
        state.PauseTiming();
        BmpFillRect(map, 0, 0, W + 5, H + 5, WHITE);
        g.Rnd.Seed(77);
        state.ResumeTiming();
        for (int32_t r = 0; r < ROWS; ++r)
            for (int32_t c = 0; c < COLS; ++c) {
                const TPoint own = CellCentre(layout, r, c);
                // The blue byte runs from 25 to 225 over each 3 x 3 block of cells, so
                // neighbouring cells get distinct colours.
                const int32_t colour = ColorRGB(128, 0, 25 + (r % 3) * 75 + (c % 3) * 25);
                // Each cell draws only its right and bottom edges, so every shared edge is drawn
                // once.
                if (c + 1 < COLS) {
                    ArtisticEdge(g, st, map, layout.Corner(r, c + 1), layout.Corner(r + 1, c + 1),
                                 own, CellCentre(layout, r, c + 1), colour, knobs);
                    ++edges;
                }
                if (r + 1 < ROWS) {
                    ArtisticEdge(g, st, map, layout.Corner(r + 1, c), layout.Corner(r + 1, c + 1),
                                 own, CellCentre(layout, r + 1, c), colour, knobs);
                    ++edges;
                }
            }
    }
    // kAvgIterations divides the totals by the iterations, giving per-pass counts.
    state.counters["edges"] =
        benchmark::Counter(static_cast<double>(edges), benchmark::Counter::kAvgIterations);
    state.counters["knobs"] =
        benchmark::Counter(static_cast<double>(knobs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ArtisticKnobs4000Pieces)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_GridEdges4000Pieces(benchmark::State& state)
{
    // Tile 24 draws from the profiles (24 and 25 pixels); tile 60 at the same
    // edge count draws every edge as a curve.
    const int32_t tile = static_cast<int32_t>(state.range(0));
    // A 10-pixel margin on each side: tile 24 gives a 1940 x 1220 picture.
    const int32_t w = COLS * tile + 20, h = ROWS * tile + 20;
    TGame g;
    JIG_P& jig = g.CurJigP;
    jig.ImageW = w;
    jig.ImageH = h;
    jig.TileS = tile;
    // Tile 24 gives (6 + 28 - 24) / 2 = 5; tile 60 gives (60 + 28 - 60) / 2 = 14.
    jig.MarginS = ((tile - 20) / 4 * 6 + 28 - tile) / 2;
    TMyBmp profiles;
    LoadKnobProfiles(VELOR_SOURCE_DIR "/resources", profiles);
    TShapeState st;
    LoadShapes(st, SHAPES_GRID);
    SetShapeLists(st, 6);
    // The profiles must be attached before MeasureProfiles; the profiles counter then reports 0
    // when they were not usable.
    st.profiles = &profiles;
    MeasureProfiles(st);
    TMyBmp map;
    BmpCreate24(map, w + 5, h + 5);
    for (auto _ : state) {
        state.PauseTiming();
        BmpFillRect(map, 0, 0, w + 5, h + 5, WHITE);
        g.Rnd.Seed(77);
        state.ResumeTiming();
        // Vertical edges come first, 79 x 50 of them, then 49 x 80 horizontal ones: the same 7870
        // edges as the artistic case.
        for (int32_t c = 0; c + 1 < COLS; ++c)
            for (int32_t r = 0; r < ROWS; ++r) {
                const int32_t x = 10 + (c + 1) * tile - 1;
                // The arguments follow CutGrid's order: the side bit, the edge's first end, the
                // colour, then its second end.
                DrawGridEdge(CutJobOf(g), st, map, g.Rnd.Random(2), {x, 10 + r * tile}, 0x190080,
                             {x, 10 + (r + 1) * tile - 1});
            }
        for (int32_t r = 0; r + 1 < ROWS; ++r)
            for (int32_t c = 0; c < COLS; ++c) {
                const int32_t y = 10 + (r + 1) * tile - 1;
                DrawGridEdge(CutJobOf(g), st, map, g.Rnd.Random(2), {10 + c * tile, y}, 0x190080,
                             {10 + (c + 1) * tile - 1, y});
            }
    }
    state.counters["profiles"] = st.profilesReady ? 1 : 0;
}
BENCHMARK(BM_GridEdges4000Pieces)->Arg(24)->Arg(60)->Unit(benchmark::kMillisecond);

// Baseline: one white fill of the artistic cut map.
void BM_BaselineFillCutMap(benchmark::State& state)
{
    TMyBmp map;
    BmpCreate24(map, W + 5, H + 5);
    for (auto _ : state) {
        BmpFillRect(map, 0, 0, W + 5, H + 5, WHITE);
        // DoNotOptimize keeps the fill from being optimised away.
        benchmark::DoNotOptimize(map.bits);
    }
}
BENCHMARK(BM_BaselineFillCutMap)->Unit(benchmark::kMillisecond);

} // namespace
