// Figure pieces of shape style 3: some cells of the Voronoi layout are
// replaced by a vector drawing (a leaf, a bird, ...) scaled to the cell,
// turned, maybe flipped and painted into the cut map in the cell's colour;
// the edges of the cells around it are then bent, trimmed and patched so
// that the neighbouring pieces fit around the figure's outline.
//
// The figure data file: the eight characters "BJ61DAT ", a count N (int32),
// N entries of 40 bytes, then the drawings (enhanced metafiles) at the
// offsets the entries give. All integers little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cutting/cutjob.h"
#include "cutting/metafile.h"
struct TVoronoi;
struct TMyBmp;

inline constexpr char FIGURE_MAGIC[9] = "BJ61DAT ";
inline constexpr size_t FIGURE_HEADER_SIZE = 12;
inline constexpr size_t FIGURE_ENTRY_SIZE = 40;
// Limits of what the reader accepts: far beyond the shipped file.
inline constexpr size_t FIGURE_FILE_MAX = size_t{64} << 20;
inline constexpr int32_t FIGURE_MAX_COUNT = 10000;
inline constexpr int32_t FIGURE_MAX_SIDE = 4096; // nominal and drawn size
// The figure angle is drawn from -30..29 degrees; boxes grow by this factor.
inline constexpr double FIGURE_BOX_GROWTH = 1.2;

// Failure codes of AdaptEdges.
inline constexpr int32_t ADAPT_OK = 0;
inline constexpr int32_t ADAPT_NO_FIGURE = 100;  // no common figure or no free edge slot
inline constexpr int32_t ADAPT_NO_OUTLINE = 101; // a walk found no outline

// One entry of the figure table (the file's 40-byte record).
struct FIGURE_ENTRY {
    uint32_t offset = 0; // of the drawing, from the start of the file
    uint32_t size = 0;
    int32_t width = 0; // nominal size in pixels
    int32_t height = 0;
    uint8_t flipV = 0; // 1: may be flipped vertically
    uint8_t flipH = 0; // 1: may be flipped horizontally
};

// The loaded figures: the entries that passed every check and their decoded
// drawings, index for index.
struct TFigureTable {
    std::vector<FIGURE_ENTRY> Entries;
    std::vector<TMetafile> Drawings;
    int32_t Count() const { return static_cast<int32_t>(Entries.size()); }
};

enum TFigLoad : int32_t {
    FIG_LOADED = 0,
    FIG_NO_FILE,    // no figure file configured (sPicDat empty): silent
    FIG_UNREADABLE, // missing or unreadable
    FIG_BAD_MAGIC,  // "Invalid DAT file!"
    FIG_BAD_DATA,   // count, entries or every drawing unusable ("Invalid DAT file!")
};

// Reads a figure data file held in memory. Entries whose drawing lies
// outside the data, does not decode or has an unusable size are left out;
// FIG_BAD_DATA when none is left.
TFigLoad ReadFigureData(const uint8_t* data, size_t size, TFigureTable& out,
                        std::string* error = nullptr);

// Reads job.Files.sPicDat into job.Figures (emptied first). Shows "Invalid DAT
// file!" for a wrong magic or unusable contents and the text MS_NoFigureFile
// for a missing or unreadable file; nothing without a configured file.
TFigLoad LoadFigures(const TCutJob& job);
void FreeFigures(const TCutJob& job);

// --------------------------------------------------- operations on a drawing

// The drawing's size in pixels: its header's bounds.
int32_t FigWidth(const TMetafile& mf);
int32_t FigHeight(const TMetafile& mf);
// Mirrors every point within the drawing's W x H pixels; the bounds become
// 0..W-1 x 0..H-1 and the frame the same size in hundredths of millimetres.
void FigFlip(TMetafile& mf, bool horizontal, bool vertical);
// Turns every point by the angle (degrees, clockwise on the screen) about
// the drawing's centre and moves it into the turned drawing's bounds, which
// it returns in w and h.
void FigRotate(TMetafile& mf, int32_t degrees, int32_t& w, int32_t& h);
// Every colour of the drawing becomes the colour.
void FigRecolour(TMetafile& mf, int32_t colour);

// ----------------------------------------------------------------- cutting

// A figure's box in a cell: its nominal size, fitted into the cell's piece
// rectangle keeping the proportions when the rectangle is narrower or
// lower, then grown by FIGURE_BOX_GROWTH; scale is the box's side over the
// nominal side, taken along the longer side of the box.
void FigureBox(int32_t nominalW, int32_t nominalH, int32_t rectW, int32_t rectH, int32_t& boxW,
               int32_t& boxH, double& scale);

struct TFigureStats {
    int32_t marked = 0;     // figure cells after spreading
    int32_t lost = 0;       // marks that found no free cell to move to
    int32_t placed = 0;     // figures painted and kept
    int32_t overCentre = 0; // erased: over a neighbour's centre
    int32_t overEdge = 0;   // erased: a neighbour's edge runs over it
    int32_t overFigure = 0; // erased: over another figure
    int32_t unplayable = 0; // erased: nothing painted (tiny cell, bad drawing)
};

struct TAdaptStats {
    int32_t bent = 0;      // edges moved onto a figure's outline
    int32_t turned = 0;    // of these, turned before they met it
    int32_t unbent = 0;    // edges that met the figure in no direction
    int32_t trimmed = 0;   // edge ends moved out of a figure
    int32_t covered = 0;   // edges wholly inside a figure, removed
    int32_t crossings = 0; // crossing bent edges patched with a new edge
    int32_t tiny = 0;      // lone tiny edges removed
};

// Per attempt, after PrepareCells: spreads the figure marks (TILE_P.figure)
// away from each other and from the border, then places and paints a
// figure for every marked cell into the map (white but for earlier
// figures), in the cell's colour. A figure that covers the centre of an
// ordinary cell within two rows and columns, is crossed by an edge of a
// neighbour, or would cover another figure is not painted and its cell
// becomes ordinary. Needs job.Figures; draws random values through job.Rnd.
void PlaceFigures(const TCutJob& job, TVoronoi& v, TMyBmp& map, TFigureStats* stats = nullptr);

// Per attempt, after PlaceFigures: bends, trims, patches and tidies the
// edges of the ordinary cells around the figures and recomputes their piece
// rectangles. ADAPT_OK, or ADAPT_NO_FIGURE / ADAPT_NO_OUTLINE, which end the
// attempt.
int32_t AdaptEdges(const TCutJob& job, TVoronoi& v, const TMyBmp& map,
                   TAdaptStats* stats = nullptr);
