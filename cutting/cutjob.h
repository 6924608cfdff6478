// A cut job: everything the cutters, rotations and looks read and fill,
// and nothing else of the game. The game hands one over per cut; tests and
// tools build their own. Its members refer to state the caller owns, so a
// job is cheap to make and may be passed as a temporary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/message.h"
#include "base/mybmp.h"
#include "base/random.h"
#include "base/shell.h"
#include "base/types.h"

struct TFigureTable;

struct TCutJob {
    JIG_P& CurJigP;              // the picture's size and the cutting choices
    std::vector<TILE_P>& Pieces; // filled by the cut: TotalTileNum + 1 records
    TMyBmp (&PicBmp)[4];         // the picture in four rotations
    TMyBmp (&MaskBmp)[4];        // the cut maps
    TMyBmp (&WoodBmp)[4];        // the looks' band layers
    TRandom& Rnd;                // the one generator: the seed decides the cut
    const TMyBmp* KnobProfiles;  // the grid cut's knob profiles; null or empty: curves
    TFigureTable* Figures;       // shape style 3's figures, loaded for the cut; null: none
    OPT_P& Opt;                  // emboss and wood choices; the looks set WoodLen
    std::string sPicDat;         // the figure data file; empty for none
    TShellState* Progress;       // the progress panel the cut steps; may be null
    TMessages* Messages;         // what the cut has to tell the player; may be null
};

// The pieces of the jigsaw that the piece array holds.
inline int32_t PieceCount(const TCutJob& job)
{
    const int64_t n = job.CurJigP.TotalTileNum;
    const int64_t held = static_cast<int64_t>(job.Pieces.size());
    return static_cast<int32_t>(n < 0 ? 0 : n > held ? held : n);
}

// Adds a message for the player when the job collects them.
inline void Tell(const TCutJob& job, TMessage m)
{
    if (job.Messages)
        job.Messages->push_back(std::move(m));
}

// One step of the job's progress panel, when it has one.
inline void CutProgressStep(const TCutJob& job)
{
    if (job.Progress)
        ProgressStep(*job.Progress);
}
