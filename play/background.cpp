/*
 * Handles picture backgrounds. Texture numbers are mapped to JPEG names in sBkgDir, and the chosen
 * texture is loaded into the field at the size it needs, stretched when the file's size differs.
 * The field's textureNum and texture together act as a one-entry cache, so repeat requests at the
 * same size cost nothing. The button pictures for the picker are loaded and freed separately.
 */
#include "play/background.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/mybmp.h"
#include "platform/jpeg.h"
#include "play/playgame.h"

const char* const BkgTextureNames[BKG_TEXTURE_COUNT] = {
    "parquet", "stucco1", "stucco4", "wood1", "wood2", "wood3", "wood4", "wood5",
};

bool LoadBkgTexture(TPlayGame& g, int32_t number)
{
    if (!IsTextureNo(number))
        return false;
    TField& f = g.Field;
    // Each side is the larger of the view and the side extent, and at least 1, so an empty field
    // still asks for a 1x1 bitmap.
    const int32_t w = std::max({f.view.width, f.SideW, 1});
    const int32_t h = std::max({f.view.height, f.SideH, 1});
    // Same texture at the same size is already loaded, so there is nothing to do.
    if (f.textureNum == number && f.texture.width == w && f.texture.height == h)
        return true;

    // Cleared first so that every failure below leaves textureNum 0 with no texture, as the header
    // promises.
    f.textureNum = 0;
    BmpFree(f.texture);
    const std::string path =
        g.Files.sBkgDir + BkgTextureNames[number - BKG_TEXTURE_FIRST] + "-1600.jpg";
    TMyBmp picture;
    if (!ImageLoadJpeg(picture, path, nullptr) || picture.width <= 0)
        return false;
    // Any size mismatch, smaller or larger, is stretched into a fresh 24-bit bitmap. If that
    // bitmap cannot be made, the decoded picture is dropped.
    if (picture.width != w || picture.height != h) {
        TMyBmp stretched;
        if (!BmpCreate24(stretched, w, h))
            return false;
        BmpStretch(stretched, picture);
        picture = std::move(stretched);
    }
    f.texture = std::move(picture);
    f.textureNum = number;
    return true;
}

void LoadBkgButtons(TPlayGame& g)
{
    for (int32_t i = 0; i < BKG_TEXTURE_COUNT; ++i) {
        TMyBmp& button = g.Field.bkgButtons[i];
        BmpFree(button);
        // The load result is ignored. After a failed load the button stays in its freed state, and
        // callers must allow for that.
        ImageLoadJpeg(button, g.Files.sBkgDir + BkgTextureNames[i] + "-but.jpg", nullptr);
    }
}

void FreeBkgButtons(TPlayGame& g)
{
    for (TMyBmp& button : g.Field.bkgButtons)
        BmpFree(button);
}
