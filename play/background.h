// Window backgrounds that are pictures: the eight textures, their numbers
// and files, and loading them at the size the field needs.
#pragma once

#include <cstdint>

struct TPlayGame;
struct TMyBmp;

inline constexpr int32_t BKG_TEXTURE_FIRST = 10;
inline constexpr int32_t BKG_TEXTURE_COUNT = 8;

// In number order: texture n is BkgTextureNames[n - 10]. Each has
// <name>-1600.jpg (the texture) and <name>-but.jpg (its button) in sBkgDir.
extern const char* const BkgTextureNames[BKG_TEXTURE_COUNT];

// A background value 10..17 stands for a texture; anything else is a colour.
constexpr bool IsTextureNo(int32_t value)
{
    return value >= BKG_TEXTURE_FIRST && value < BKG_TEXTURE_FIRST + BKG_TEXTURE_COUNT;
}

// Makes texture `number` the field's texture, stretched to the larger of
// the screen and the sides' content. True when it is there; false for a
// number that is not a texture or a file that is missing or does not
// decode, and then the field holds no texture.
bool LoadBkgTexture(TPlayGame& g, int32_t number);

// The buttons of the colour picker's texture row, into g.Field.bkgButtons.
// A missing or damaged picture leaves its button empty.
void LoadBkgButtons(TPlayGame& g);
void FreeBkgButtons(TPlayGame& g);
