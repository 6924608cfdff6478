// The field's screen-sized bitmaps, its skins, and the sizes of the sides
// and the thumbnail for a picture.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/png.h"
#include "play/background.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/playgame.h"
#include "play/win.h"

namespace {

// Reads the whole file into memory as bytes and decodes it as PNG; a path that cannot be opened
// returns false before b is touched.
bool LoadPngFile(TMyBmp& b, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    return BmpLoadPng(b, data.data(), data.size(), nullptr);
}

// The star sprite's white is its transparent colour, so it is kept 24-bit.
bool LoadStar(TMyBmp& sprite, const std::string& dir)
{
    TMyBmp png;
    if (!LoadPngFile(png, dir + "star.png"))
        return false;
    return BmpCopyFromBitmap(sprite, png);
}

} // namespace

int32_t FieldW(const TPlayGame& g)
{
    return g.Field.fieldRect.Width;
}

int32_t FieldH(const TPlayGame& g)
{
    return g.Field.fieldRect.Height;
}

bool FieldSetup(TPlayGame& g, int32_t screenW, int32_t screenH, int32_t fieldW, int32_t fieldH)
{
    TField& f = g.Field;
    const std::string dir = g.Files.sExeDir + "resources/";
    // ok collects failures while every missing resource is still attempted: each load call stands
    // left of && so an earlier failure never skips it. A resource whose width is nonzero is kept,
    // so repeated calls load each one only once.
    bool ok = true;
    if (f.windowSkin.width == 0)
        ok = BmpLoadPngResource(f.windowSkin, dir, RES_WINDOW_SKIN) && ok;
    if (f.glass.skin.width == 0)
        ok = BmpLoadPngResource(f.glass.skin, dir, RES_GLASS_SKIN) && ok;
    if (f.weight.picture.width == 0) {
        ok = BmpLoadPngResource(f.weight.picture, dir, RES_WEIGHT) && ok;
        // The weight's size is taken from its picture right after loading.
        f.weight.width = f.weight.picture.width;
        f.weight.height = f.weight.picture.height;
    }
    if (f.star.sprite.width == 0)
        ok = LoadStar(f.star.sprite, dir) && ok;
    if (f.glass.zoomBuf.width == 0)
        ok = BmpCreate24(f.glass.zoomBuf, GLASS_BUF_SIDE, GLASS_BUF_SIDE) && ok;
    if (f.glass.lensMask.width == 0)
        ok = BmpCreate24(f.glass.lensMask, GLASS_BUF_SIDE, GLASS_BUF_SIDE) && ok;

    // Sizes below 1 become 1, so no bitmap is requested with a zero or negative side.
    screenW = std::max(screenW, 1);
    screenH = std::max(screenH, 1);
    // Both screen bitmaps are rebuilt only when the screen size changes; a failure here returns
    // false at once and skips FieldResize, unlike the resource failures above, which only clear
    // ok.
    if (f.view.width != screenW || f.view.height != screenH) {
        // The still scene starts as the all-windows background, grey when
        // that background is a texture.
        const int32_t bkg = IsTextureNo(g.lBkg) ? DEFAULT_BKG : g.lBkg;
        if (!BmpCreate24(f.backBuffer, screenW, screenH) || !BmpCreate24(f.view, screenW, screenH))
            return false;
        BmpFillRect(f.backBuffer, 0, 0, screenW, screenH, bkg);
        // view starts as a copy of the freshly filled backBuffer.
        BmpCopyBlt(f.view, 0, 0, screenW, screenH, f.backBuffer, 0, 0);
    }
    FieldResize(g, fieldW, fieldH);
    return ok;
}

// Example: with a 1024-wide view, a requested width of 2000 becomes 1024 and 0 becomes 1; both
// side windows then take the field rect as their frame and the whole field is marked for redraw.
void FieldResize(TPlayGame& g, int32_t fieldW, int32_t fieldH)
{
    TField& f = g.Field;
    // The field never reaches past the screen-sized bitmaps.
    fieldW = std::clamp(fieldW, 1, std::max(f.view.width, 1));
    fieldH = std::clamp(fieldH, 1, std::max(f.view.height, 1));
    RectSetLTWH(f.fieldRect, 0, 0, fieldW, fieldH);
    for (int32_t s = MW_SIDE0; s <= MW_SIDE1; ++s) {
        TMyWin& w = f.win[s];
        w.frame = f.fieldRect;
        WinSetClientSize(w, false);
    }
    f.redrawMode = REDRAW_ALL;
}

// Each side's scrollable extent is never smaller than the field; both side windows get the same
// extent and scroll back to the origin.
void SetSideSize(TPlayGame& g, int32_t w, int32_t h)
{
    TField& f = g.Field;
    f.SideW = std::max(FieldW(g), w);
    f.SideH = std::max(FieldH(g), h);
    for (int32_t s = MW_SIDE0; s <= MW_SIDE1; ++s) {
        TMyWin& win = f.win[s];
        win.extentW = f.SideW;
        win.extentH = f.SideH;
        win.scrollX = 0;
        win.scrollY = 0;
        WinSetClientSize(win, false);
    }
}

// The thumbnail bitmap is half the picture's size and is also the window's largest client; the
// shorter side's minimum is 40 and the other keeps the ratio. Example: 800×600 gives a 400×300
// bitmap, a minimum of 53×40 (400*40/300 rounded down) and a starting client of 200×150.
void SetThumbSize(TPlayGame& g, int32_t w, int32_t h)
{
    TMyWin& t = g.Field.win[MW_THUMB];
    const int32_t tw = std::max(w / 2, 1);
    const int32_t th = std::max(h / 2, 1);
    if (th < tw) {
        t.minClientH = 40;
        t.minClientW = tw * 40 / th;
    } else {
        t.minClientW = 40;
        t.minClientH = th * 40 / tw;
    }
    t.maxClientW = tw;
    t.maxClientH = th;
    t.keepAspect = true;
    WinUpdateFrameLimits(t);
    WinSetClientSize(t, true, w / 4, h / 4);
    BmpCreate24(g.ThumbBmp, tw, th);
}

// Stretches picture 0 into the top-left of ThumbBmp at the thumbnail window's client size, cut to
// the bitmap's size; nothing is drawn while either bitmap is empty or the client has no area.
void RenderThumb(TPlayGame& g)
{
    if (g.PicBmp[0].width == 0 || g.ThumbBmp.width == 0)
        return;
    const TMyWin& t = g.Field.win[MW_THUMB];
    const int32_t cw = std::min(t.client.Width, g.ThumbBmp.width);
    const int32_t ch = std::min(t.client.Height, g.ThumbBmp.height);
    if (cw > 0 && ch > 0)
        BmpStretchTo(g.ThumbBmp, cw, ch, g.PicBmp[0], g.PicBmp[0].width, g.PicBmp[0].height);
}
