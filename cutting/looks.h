// Piece looks: the emboss kept in the cut maps and the wood or shadow band
// kept in one wood layer per rotation. Both are computed once per cut map;
// drawing only reads them.
//
// Cut map pixel of a piece: blue = region code (never touched here), red =
// 128 + emboss offset. Wood layer pixel (6 bytes, little-endian, rows
// bottom-up like the cut map, no row padding): a 16-bit set of wood slots
// followed by a 32-bit word of ten 3-bit distance codes, slot s in bits
// 3s..3s+2. Code 0 with the slot present is the piece itself or a band that
// a joined neighbour hides; 1..WoodLen is the band, 1 nearest the piece.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "base/mybmp.h"
#include "cutting/cutjob.h"

inline constexpr int32_t WOOD_BPP = 6;
inline constexpr int32_t WOOD_SLOT_COUNT = 10;
inline constexpr int32_t FRAME_WOOD_SLOT = 9;

// Band width of a wood style: 0 none, 3 wood, 5 shadows (any other style
// counts as shadows, as the options dialog shows it).
int32_t WoodLenOf(int32_t woodStyle);

// The wood slot of a piece: (row mod 3) * 3 + (column mod 3) of its grid
// cell, FRAME_WOOD_SLOT for the frame piece of a bordered jigsaw.
int32_t WoodSlotOf(const TCutJob& job, int32_t index);
// Sets woodSlot and woodBit of every piece: the slot of WoodSlotOf, except
// that in an artistic cut no two neighbours share a slot.
void AssignWoodSlots(const TCutJob& job);

// ---- wood layer pixels; p points at a pixel of a layer, slot is 0..9

// The byte helpers compile to single loads and stores.
inline uint16_t WoodSlots(const uint8_t* p)
{
    return GetLE16(p);
}

inline uint32_t WoodCodes(const uint8_t* p)
{
    return GetLE32(p + 2);
}

inline int32_t WoodCode(const uint8_t* p, int32_t slot)
{
    return static_cast<int32_t>((WoodCodes(p) >> (3 * slot)) & 7);
}

inline void WoodSetCodes(uint8_t* p, uint32_t codes)
{
    PutLE32(p + 2, codes);
}

inline void WoodClearCode(uint8_t* p, int32_t slot)
{
    WoodSetCodes(p, WoodCodes(p) & ~(uint32_t{7} << (3 * slot)));
}

// Zero-filled layer of the given size; false (layer empty) when the size is
// not positive or too large.
bool MakeWoodLayer(TMyBmp& layer, int32_t width, int32_t height);

// Which band gives way at a pixel where two joined pieces meet, from their
// codes there: own is the piece being examined, other its partner.
enum TSeamCut : uint8_t { SEAM_KEEP, SEAM_CLEAR_OWN, SEAM_CLEAR_OTHER };
TSeamCut SeamRule(int32_t own, int32_t other);

// Removes the bands between piece k and its partners (pieces of its own Jig)
// in the layer of rotation r: over k's box in that rotation grown by WoodLen
// to the right and down, at every pixel holding k's slot and another one,
// SeamRule decides between k and each partner whose grown box holds the
// pixel and whose slot is present; k's own code is read once per pixel.
// Partners are k's neighbours (at most nine count, each once). The looks
// pass with the joined neighbours of higher index; the joining, for a piece
// that moves to join another Jig, with its neighbours in that Jig, once per
// rotation present.
void WoodClearSeams(const TCutJob& job, TMyBmp& layer, int32_t r, int32_t k,
                    const int32_t* partners, int32_t partnerCount);

// After a cut and after a change of the styles: frees the layers, sets
// WoodLen, sorts the pieces and builds the looks of every rotation present.
void BuildLooks(const TCutJob& job);

// The wood band, the seams of joined pieces and the emboss of rotation r.
void BuildLooksFor(const TCutJob& job, TMyBmp& map, TMyBmp& layer, int32_t r);

// Every pixel's red byte to 128 and green byte to 0; blue is kept.
void ResetEmboss(TMyBmp& map);

void FreeWoodLayers(const TCutJob& job);

// The options dialog's sample: paints the band around the piece of mask
// (first byte 0 inside the piece) onto dest and the embossed picture inside
// it, all three bitmaps aligned at their top-left corners.
void PreviewLooks(TMyBmp& dest, const TMyBmp& mask, const TMyBmp& picture, int32_t woodColor,
                  int32_t woodStyle, int32_t embossStyle);
