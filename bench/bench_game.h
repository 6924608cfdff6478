// The game the drawing and play benchmarks measure: a 1600 x 1000 picture at
// level 0 (about 3600 pieces), turned, with wood and emboss, on a
// 1920 x 1080 field. Each benchmark file keeps its own copy, so one file's
// moves never change another's figures.
#pragma once

#include <memory>

#include "app/game.h"
#include "tests/support/fieldgame.h"

inline std::unique_ptr<TGame> MakeBenchGame()
{
    auto g = std::make_unique<TGame>();
    TFieldGameSetup setup;
    setup.picW = 1600;
    setup.picH = 1000;
    setup.level = 0;
    setup.rotate = true;
    setup.wood = 2;
    setup.emboss = 1;
    setup.gridSpread = false;
    setup.fieldW = 1920;
    setup.fieldH = 1080;
    if (!MakeFieldGame(*g, setup))
        g.reset();
    return g;
}
