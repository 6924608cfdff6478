// Piece grid geometry: the fourteen piece sizes offered for a picture, the
// sizes derived from the chosen level and the layout of the grid cells.
#pragma once

#include <cstdint>

#include "base/types.h"
#include "cutting/cutjob.h"

// One entry of the level table; ten 32-bit integers in this order.
struct LEVEL_P {
    int32_t MaskS = 0;
    int32_t TileS = 0;
    int32_t MarginS = 0;
    int32_t TilePX = 0;
    int32_t TilePY = 0;
    int32_t TileNum = 0;
    int32_t PicPX = 0;
    int32_t PicPY = 0;
    int32_t FigNum = 0;
    int32_t total = 0; // TileNum + FigNum
};

inline constexpr int LEVEL_COUNT = 14;
inline constexpr int32_t MAX_PIECES_PER_GAME = 4000; // the open dialog's limit
inline constexpr int32_t BORDER_WIDTH = 20;          // the frame piece's width

// Region code of a piece in the cut map's blue byte, by (row mod 3, column mod 3);
// the frame piece of a bordered jigsaw uses FRAME_REGION_CODE.
inline constexpr uint8_t REGION_CODES[9] = {25, 150, 75, 200, 125, 50, 175, 100, 225};
inline constexpr uint8_t FRAME_REGION_CODE = 5;
// The piece's code bit, by (row mod 2, column mod 3).
inline constexpr uint8_t CODE_BITS[6] = {1, 2, 4, 8, 16, 32};

uint8_t RegionCodeOf(int32_t row, int32_t column);
uint8_t CodeBitOf(int32_t row, int32_t column);
// True for the cells that hold a figure piece in shape style 3.
bool IsFigureCell(int32_t row, int32_t column, int32_t tilePX, int32_t tilePY);

// The level entry for one tile size. A tile size below 1 is taken as 1 and
// negative cell counts (a bordered picture narrower than its frame) as 0;
// counts beyond 32 bits saturate.
LEVEL_P CalcLevel(int32_t W, int32_t H, int32_t tileSize, int32_t shapeStyle, int32_t borderStyle);

// Fills all 14 entries for a picture; leaves the table unchanged when W or H
// is 0 (or negative).
void BuildLevelTable(LEVEL_P (&table)[LEVEL_COUNT], int32_t W, int32_t H, int32_t shapeStyle,
                     int32_t borderStyle);

// Rebuilds the table for p's picture (the fitted size when p.FitToScreen) and
// copies the sizes of p.Level into p. A Level outside 0..13 is clamped, in p
// too. Returns whether the level is playable (TotalTileNum <= 4000).
bool ApplyLevel(JIG_P& p, LEVEL_P (&table)[LEVEL_COUNT]);

// The jigsaw area inside the optional 20-pixel frame: JigsL..JigsR x JigsT..JigsB.
void SetJigsawArea(JIG_P& p);

// Sets job.CurJigP's jigsaw area (SetJigsawArea) and lays out the cells of
// pieces 0..TileNum-1: cell, piece rectangle, region code, code bit, cleared
// neighbours and the figure mark. Returns false and changes no piece when the
// parameters do not describe a grid that fits the picture and the piece array.
bool LayoutCells(const TCutJob& job);
