// Piece looks on a 1600 x 1000 picture at level 0 with rotation on (four cut
// maps): paper with shadows and fat card with wood, on a synthetic cut map
// (cells with round knobs) and on real cuts. Each iteration is one whole
// BuildLooks: layers made afresh, order sorted, emboss and band of all four
// rotations. The budget is 0.4 s of CPU time per BuildLooks.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "app/game.h"
#include "cutting/cut.h"
#include "cutting/level.h"
#include "cutting/looks.h"
#include "cutting/rotate.h"
#include "cutting/shapes.h"

namespace {

constexpr int32_t PIC_W = 1600;
constexpr int32_t PIC_H = 1000;

bool SetLevel0(TGame& g, int32_t shapeStyle, bool border, int32_t w = PIC_W, int32_t h = PIC_H)
{
    JIG_P p;
    p.ImageW = w;
    p.ImageH = h;
    p.Level = 0;
    p.ShapeStyle = static_cast<uint8_t>(shapeStyle);
    p.BorderStyle = border ? 1 : 0;
    p.Rotate = 1;
    LEVEL_P table[LEVEL_COUNT];
    ApplyLevel(p, table);
    p.GameSeed = 20240601;
    g.CurJigP = p;
    g.Rnd.Seed(20240601);
    AllocPieces(g, p.TotalTileNum + 1);
    return LayoutCells(CutJobOf(g));
}

void Disc(TMyBmp& map, int32_t cx, int32_t cy, int32_t rad, int32_t colour)
{
    for (int32_t y = -rad; y <= rad; ++y)
        for (int32_t x = -rad; x <= rad; ++x)
            if (x * x + y * y <= rad * rad)
                BmpSetPixel(map, cx + x, cy + y, colour);
}

// Cells in their colours with a round knob across every inner edge, the
// piece rectangles kept as the layout made them (they hold the knobs).
bool MakeSynthetic(TGame& g, bool border)
{
    if (!SetLevel0(g, 4, border) || !BmpCreate24(g.PicBmp[0], PIC_W, PIC_H))
        return false;
    JIG_P& p = g.CurJigP;
    TMyBmp& map = g.MaskBmp[0];
    if (!BmpCreate24(map, PIC_W + CUT_BAND, PIC_H + CUT_BAND))
        return false;
    if (border)
        BmpFillRect(map, 0, 0, PIC_W, PIC_H, PieceColour(FRAME_REGION_CODE));
    for (int32_t i = 0; i < p.TileNum; ++i) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        BmpFillRect(map, t.cellX, t.cellY, t.cellW, t.cellH, PieceColour(t.regionCode));
    }
    const int32_t rad = p.MarginS - 1;
    for (int32_t i = 0; i < p.TileNum && rad > 0; ++i) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        const int32_t row = i / p.TilePX, col = i % p.TilePX;
        if (col + 1 < p.TilePX) {
            const bool mine = (row + col) % 2 == 0;
            const int32_t edge = t.cellX + t.cellW;
            Disc(map, mine ? edge + rad - 1 : edge - rad, t.cellY + t.cellH / 2, rad,
                 PieceColour(g.Pieces[static_cast<size_t>(mine ? i : i + 1)].regionCode));
        }
        if (row + 1 < p.TilePY) {
            const bool mine = (row * 3 + col) % 2 == 0;
            const int32_t edge = t.cellY + t.cellH;
            Disc(map, t.cellX + t.cellW / 2, mine ? edge + rad - 1 : edge - rad, rad,
                 PieceColour(g.Pieces[static_cast<size_t>(mine ? i : i + p.TilePX)].regionCode));
        }
    }
    if (border) {
        TILE_P& f = g.Pieces[static_cast<size_t>(p.TotalTileNum++)];
        f.pieceWidth = PIC_W;
        f.pieceHeight = PIC_H;
        f.regionCode = FRAME_REGION_CODE;
    }
    for (int32_t i = 0; i < p.TotalTileNum; ++i)
        g.Pieces[static_cast<size_t>(i)].group = i;
    return MakeRotations(CutJobOf(g));
}

bool MakeReal(TGame& g, int32_t shapeStyle, bool border, int32_t w = PIC_W, int32_t h = PIC_H)
{
    if (!LoadKnobProfiles(std::string(VELOR_SOURCE_DIR) + "/resources", g.KnobProfiles))
        return false;
    if (!SetLevel0(g, shapeStyle, border, w, h) || !BmpCreate24(g.PicBmp[0], w, h))
        return false;
    if (CutJigsaw(CutJobOf(g)) == CUT_IMPOSSIBLE)
        return false;
    for (int32_t i = 0; i < g.CurJigP.TotalTileNum; ++i)
        g.Pieces[static_cast<size_t>(i)].group = i;
    return MakeRotations(CutJobOf(g));
}

// Cuts are made once per kind and shared by the benchmarks.
TGame* GameOf(int kind, bool border)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<TGame>> games;
    auto& slot = games[{kind, border}];
    if (!slot) {
        auto g = std::make_unique<TGame>();
        // Kinds 10 and up: the cut of style kind - 10 on a 3000 x 2000 picture.
        const bool ok = kind < 0    ? MakeSynthetic(*g, border)
                        : kind < 10 ? MakeReal(*g, kind, border)
                                    : MakeReal(*g, kind - 10, border, 3000, 2000);
        if (!ok)
            return nullptr;
        slot = std::move(g);
    }
    return slot.get();
}

// Args: map kind (-1 synthetic, else the cut's shape style, plus 10 for the
// large picture), border, emboss style, wood style.
void BM_BuildLooks(benchmark::State& state)
{
    TGame* g = GameOf(static_cast<int>(state.range(0)), state.range(1) != 0);
    if (!g) {
        state.SkipWithError("no cut map");
        return;
    }
    g->Opt.EmbossStyle = static_cast<uint8_t>(state.range(2));
    g->Opt.WoodStyle = static_cast<uint8_t>(state.range(3));
    for (auto _ : state) {
        BuildLooks(CutJobOf(*g));
        benchmark::DoNotOptimize(g->WoodBmp[3].bits);
    }
    state.counters["pieces"] = g->CurJigP.TotalTileNum;
    FreeWoodLayers(CutJobOf(*g));
}
BENCHMARK(BM_BuildLooks)
    ->ArgNames({"map", "border", "emboss", "wood"})
    ->Args({-1, 0, 1, 2}) // synthetic: paper + shadows
    ->Args({-1, 0, 3, 1}) // synthetic: fat card + wood
    ->Args({-1, 1, 1, 2})
    ->Args({-1, 1, 3, 1})
    ->Args({0, 0, 1, 2}) // artistic cut
    ->Args({0, 0, 3, 1})
    ->Args({0, 1, 1, 2})
    ->Args({0, 1, 3, 1})
    ->Args({4, 0, 1, 2}) // grid cut
    ->Args({4, 0, 3, 1})
    ->Args({10, 0, 1, 2}) // 3000 x 2000, artistic
    ->Args({14, 0, 1, 2}) // 3000 x 2000, grid
    ->Unit(benchmark::kMillisecond);

// The parts alone on the synthetic map: emboss only, band only, and the
// seams of a fully joined jigsaw (the worst case after loading a solved game).
void BM_BuildLooksParts(benchmark::State& state)
{
    TGame* g = GameOf(-1, false);
    if (!g) {
        state.SkipWithError("no cut map");
        return;
    }
    const bool joined = state.range(2) != 0;
    if (joined)
        for (TILE_P& t : g->Pieces)
            t.group = 0;
    g->Opt.EmbossStyle = static_cast<uint8_t>(state.range(0));
    g->Opt.WoodStyle = static_cast<uint8_t>(state.range(1));
    for (auto _ : state) {
        BuildLooks(CutJobOf(*g));
        benchmark::DoNotOptimize(g->WoodBmp[0].bits);
    }
    FreeWoodLayers(CutJobOf(*g));
    if (joined)
        for (int32_t i = 0; i < g->CurJigP.TotalTileNum; ++i)
            g->Pieces[static_cast<size_t>(i)].group = i;
}
BENCHMARK(BM_BuildLooksParts)
    ->ArgNames({"emboss", "wood", "joined"})
    ->Args({3, 0, 0})
    ->Args({0, 2, 0})
    ->Args({1, 2, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
