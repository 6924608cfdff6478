// The two cutters: they paint the cut map MaskBmp[0], in which every pixel of
// the picture carries the colour of its piece (red 128, green 0, blue the
// piece's regionCode), and fill the static fields of every piece. Nothing but
// the picture's size, job.CurJigP and the random generator decides a cut.
#pragma once

#include <cstdint>

#include "base/mybmp.h"
#include "cutting/cutjob.h"

// The working map is this much wider and higher than the picture: a black
// band right of and below it keeps fills and knobs off the bitmap's edge.
inline constexpr int32_t CUT_BAND = 5;
inline constexpr int32_t CUT_WHITE = 0xFFFFFF;
inline constexpr int32_t FRAME_CODE_BIT = 128;
// Progress steps each cutter makes.
inline constexpr int32_t GRID_CUT_STEPS = 11;
inline constexpr int32_t ARTISTIC_CUT_STEPS = 9;
// The artistic cut tries again with fresh random values after a fill error.
inline constexpr int32_t ARTISTIC_ATTEMPTS = 3;

// Colour value of a region code in the cut map.
constexpr int32_t PieceColour(uint8_t regionCode)
{
    return (int32_t{regionCode} << 16) | 128;
}

enum TCutStage : int32_t {
    CUT_STAGE_SETUP = 0, // working map, shapes, cell layout
    CUT_STAGE_CELLS,     // artistic: sites, cells, relaxation, per-attempt preparation
    CUT_STAGE_FIGURES,   // style 3: figure placement and edge adaptation
    CUT_STAGE_DRAW,      // edges and border lines
    CUT_STAGE_FILL,      // filling the pieces and the frame
    CUT_STAGE_EXTENT,    // PieceExtent over every piece
    CUT_STAGE_DESPECKLE, // artistic only
    CUT_STAGE_FINISH,    // frame piece, copy into MaskBmp[0]
    CUT_STAGE_COUNT
};
const char* CutStageName(int32_t stage);

enum TCutResult : int32_t {
    CUT_OK = 0,
    CUT_PAINT_ERROR, // cut made, but a piece could not be filled (messages shown)
    CUT_IMPOSSIBLE,  // no cut at all: MaskBmp[0] is empty (message shown)
};

// What a cut did, for tools, tests and benchmarks.
struct TCutStats {
    int32_t attempts = 0;    // artistic: attempts made, 1..3 (4: figures given up); grid: 1
    int32_t paintErrors = 0; // fill points found taken, in the attempt kept
    int32_t errorIndex = -1; // the last of them: piece and fill point
    int32_t errorX = 0;
    int32_t errorY = 0;
    int32_t knobs = 0;       // artistic: edges drawn with a knob (attempt kept)
    int32_t straight = 0;    // artistic: edges drawn straight (attempt kept)
    bool gridCells = false;  // artistic: no Voronoi build succeeded, grid cells cut
    int32_t recoded = 0;     // artistic: region codes changed to keep pieces apart
    int32_t holesFilled = 0; // white regions given to a piece
    int32_t despeckled = 0;  // pixels Despeckle recoloured
    // Style 3.
    bool figureData = false;        // figure data loaded
    int32_t figures = 0;            // figure pieces in the attempt kept
    int32_t adaptFailures = 0;      // attempts ended by the edge adaptation,
    int32_t adaptNoFigure = 0;      // with result 100
    int32_t adaptNoOutline = 0;     // and with result 101
    int32_t figureFillFailures = 0; // attempts with figures ended by a fill error
    bool figuresDropped = false;    // three attempts with figures failed: cut without them
    double seconds[CUT_STAGE_COUNT] = {};
};

// The grid cut (shape styles 4..6). job.Pieces must hold TotalTileNum + 1
// pieces; job.KnobProfiles supplies the profiles of short edges.
TCutResult CutGrid(const TCutJob& job, TCutStats* stats = nullptr);

// The artistic cut (shape styles 0..3): Voronoi cells with knobs, up to
// three attempts. Style 3 replaces some cells by figure pieces drawn from
// job.Files.sPicDat (cutting/figures.h); without usable figure data (no file
// configured, missing, unreadable or invalid: the last three with a
// message) it cuts every cell as an ordinary piece, and when none of the
// three attempts with figures succeeded (edges not fitted around the
// figures, or a piece not filled), a fourth attempt does so too.
TCutResult CutArtistic(const TCutJob& job, TCutStats* stats = nullptr);

// CutArtistic for styles below 4, CutGrid otherwise.
TCutResult CutJigsaw(const TCutJob& job, TCutStats* stats = nullptr);

// The bounds of the pixels of the colour inside the search rectangle (clipped
// to the imageW x imageH picture), filling white holes on the way: a white
// pixel strictly inside the rectangle with a 4-neighbour of the colour has
// its white region (wherever it reaches) recoloured. The bounds cover every
// pixel scanned or recoloured. False ("none") when no pixel of the colour
// was found. holes (when given) counts the regions recoloured.
bool PieceExtent(TMyBmp& map, int32_t imageW, int32_t imageH, const TMyRect& search, int32_t colour,
                 TMyRect& bounds, int32_t* holes = nullptr);

// The artistic cut's clean-up of the jigsaw area (job.CurJigP): lone pixels
// inside it and thin runs along its border take a neighbouring colour.
// Returns the number of pixels recoloured.
int32_t Despeckle(const TCutJob& job, TMyBmp& map);
