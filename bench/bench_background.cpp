// Window backgrounds and the colour picker. A texture is blended onto the
// client where a colour is filled: on a 1920 x 1080 side with nothing on it
// and in the full redraw of the level-0 game (goal: a texture costs under
// 1.5 x a plain fill in the full redraw). The picker's answer to a pointer
// move that picks a colour (goal: under 16 ms) and the colour field's
// rendering on a change of shape.
#include <memory>

#include <benchmark/benchmark.h>

#include "app/colorpicker.h"
#include "app/game.h"
#include "bench/bench_game.h"
#include "play/background.h"
#include "play/commands.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/win.h"
#include "tests/support/fieldgame.h"

namespace {

constexpr int32_t WOOD3 = BKG_TEXTURE_FIRST + 5;

TGame* FullGame()
{
    static std::unique_ptr<TGame> game = MakeBenchGame();
    return game.get();
}

// The same field with every piece on the other side: only the background.
TGame* EmptySide()
{
    static std::unique_ptr<TGame> game = [] {
        auto g = std::make_unique<TGame>();
        TFieldGameSetup setup;
        setup.fieldW = 1920;
        setup.fieldH = 1080;
        if (!MakeFieldGame(*g, setup))
            return std::unique_ptr<TGame>();
        for (TILE_P& t : g->Pieces)
            t.window = MW_SIDE1;
        ShowSide(*g, MW_SIDE0);
        return g;
    }();
    return game.get();
}

// Arg 0: the grey fill; 1: the wood3 texture.
void Background(benchmark::State& state, TGame* g)
{
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    g->Files.sBkgDir = VELOR_SOURCE_DIR "/data/bkg-pics/";
    SetWindowBackground(*g, -1, state.range(0) ? WOOD3 : DEFAULT_BKG);
    if (state.range(0) && g->Field.textureNum != WOOD3) {
        state.SkipWithError("the texture did not load");
        return;
    }
    for (auto _ : state)
        DrawArea(*g, g->Field.view, g->Field.fieldRect, AREA_ALL);
    state.SetLabel(state.range(0) ? "texture" : "colour");
    SetWindowBackground(*g, -1, DEFAULT_BKG);
}

void BM_EmptySideBackground(benchmark::State& state)
{
    Background(state, EmptySide());
}
BENCHMARK(BM_EmptySideBackground)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FullRedrawBackground(benchmark::State& state)
{
    Background(state, FullGame());
}
BENCHMARK(BM_FullRedrawBackground)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A press or drag on the field: the colour taken, the swatches and the
// field's mark drawn again. Alternates between two points so each step is a
// change.
void BM_PickerPointerPick(benchmark::State& state)
{
    TColorPickerState s;
    s.GammaShape = static_cast<int32_t>(state.range(0));
    s.ShowTextures = true;
    s.DefColors[0] = DEFAULT_BKG;
    RenderGammaField(s);
    DrawSwatches(s, nullptr);
    int32_t step = 0;
    for (auto _ : state) {
        const int32_t x = (step & 1) ? 120 : 180, y = (step & 1) ? 100 : 170;
        ++step;
        benchmark::DoNotOptimize(PickFromField(s, x, y, nullptr));
    }
    state.SetLabel(s.GammaShape == GAMMA_WHEEL ? "wheel" : "square");
}
BENCHMARK(BM_PickerPointerPick)->Arg(GAMMA_SQUARE)->Arg(GAMMA_WHEEL)->Unit(benchmark::kMillisecond);

void BM_PickerRenderField(benchmark::State& state)
{
    TColorPickerState s;
    s.GammaShape = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        RenderGammaField(s);
        DrawFieldMark(s);
    }
    state.SetLabel(s.GammaShape == GAMMA_WHEEL ? "wheel" : "square");
}
BENCHMARK(BM_PickerRenderField)->Arg(GAMMA_SQUARE)->Arg(GAMMA_WHEEL)->Unit(benchmark::kMillisecond);

} // namespace
