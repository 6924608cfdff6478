// A game ready to play on a headless field, for tests and benchmarks: the
// windows, menu and skins set up, a picture cut with a fixed seed, pieces
// turned and spread, looks built, play begun.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/newgame.h"
#include "cutting/level.h"
#include "platform/jpeg.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "play/win.h"
#include "tests/support/fakefrontend.h"
#include "ui/lang.h"

#ifndef VELOR_SOURCE_DIR
#define VELOR_SOURCE_DIR "."
#endif

struct TFieldGameSetup {
    int32_t picW = 320;
    int32_t picH = 240;
    std::string photo;      // a JPEG to cut instead of the synthetic picture
    int32_t level = 8;      // level of the table (0 = most pieces)
    uint8_t shapeStyle = 0; // 0..3 artistic, 4..6 grid
    bool border = false;
    bool rotate = false;
    bool gridSpread = true;
    uint8_t emboss = 1;
    uint8_t wood = 2; // 0 none, 1 wood, 2 shadows
    int32_t fieldW = 800;
    int32_t fieldH = 600;
    int32_t screenW = 0; // 0: the field size
    int32_t screenH = 0;
    uint32_t seed = 12345;
};

// A picture with enough structure that every piece differs.
inline void FillSyntheticPicture(TMyBmp& b, int32_t w, int32_t h)
{
    BmpCreate24(b, w, h);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = BmpRowPtr(b, y);
        for (int32_t x = 0; x < w; ++x) {
            row[3 * x + 0] = static_cast<uint8_t>((x * 3 + y) & 0xFF);
            row[3 * x + 1] = static_cast<uint8_t>((y * 5 + (x ^ y)) & 0xFF);
            row[3 * x + 2] = static_cast<uint8_t>((x * y / 7 + 40) & 0xFF);
        }
    }
}

// Sets up g (the front end too, when given) and starts a game. False when a
// step failed.
inline bool MakeFieldGame(TGame& g, const TFieldGameSetup& s, IFrontEnd* fe = nullptr)
{
    g.FrontEnd = fe;
    g.Files.sExeDir = std::string(VELOR_SOURCE_DIR) + "/";
    LoadLanguage(g, std::string(VELOR_SOURCE_DIR) + "/data/language/english.lng");
    g.Opt.EmbossStyle = s.emboss;
    g.Opt.WoodStyle = s.wood;
    MenuInit(g);
    WinInitAll(g);
    const int32_t screenW = s.screenW > 0 ? s.screenW : s.fieldW;
    const int32_t screenH = s.screenH > 0 ? s.screenH : s.fieldH;
    FieldSetup(g, screenW, screenH, s.fieldW, s.fieldH);
    if (g.Field.view.width == 0)
        return false;
    g.bMainReady = true;

    if (!s.photo.empty()) {
        if (!ImageLoadJpeg(g.LoadBmp, s.photo, nullptr))
            return false;
    } else {
        FillSyntheticPicture(g.LoadBmp, s.picW, s.picH);
    }
    JIG_P& p = g.CurJigP;
    p = JIG_P{};
    p.ImageW = g.LoadBmp.width;
    p.ImageH = g.LoadBmp.height;
    p.FitW = p.ImageW;
    p.FitH = p.ImageH;
    p.Level = s.level;
    p.ShapeStyle = s.shapeStyle;
    p.BorderStyle = s.border ? 1 : 0;
    p.Rotate = s.rotate ? 1 : 0;
    p.SpreadOut = s.gridSpread ? 1 : 0;
    p.SideNum = 1;
    LEVEL_P table[LEVEL_COUNT];
    if (!ApplyLevel(p, table))
        return false;
    SetSideSize(g, p.ImageW, p.ImageH);
    SetThumbSize(g, p.ImageW, p.ImageH);
    g.Rnd.Seed(s.seed);
    p.GameSeed = static_cast<int32_t>(s.seed);
    if (!BuildGameFromPicture(g))
        return false;
    g.Files.bJigLoaded = true;
    g.Files.sJigName = "fixture";
    BeginPlay(g, MW_SIDE0);
    Redraw(g);
    return true;
}

// Field position of a piece's top-left.
inline int32_t PieceFieldX(const TGame& g, int32_t k)
{
    const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
    return ContentToFieldX(g.Field.win[t.window], t.x);
}
inline int32_t PieceFieldY(const TGame& g, int32_t k)
{
    const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
    return ContentToFieldY(g.Field.win[t.window], t.y);
}

// A field point on one of the piece's own pixels (its cut-map colour), or
// false when none is visible in its window's client.
inline bool PointOnPiece(const TGame& g, int32_t k, int32_t& fx, int32_t& fy)
{
    const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
    const TMyBmp& map = g.MaskBmp[t.rotation];
    const TMyWin& w = g.Field.win[t.window];
    // Try the centre first: most pieces have their body there.
    const int32_t cx = t.curW / 2, cy = t.curH / 2;
    for (int32_t r = 0; r < std::max(t.curW, t.curH); ++r)
        for (int32_t dy = -r; dy <= r; ++dy)
            for (int32_t dx = -r; dx <= r; ++dx) {
                if (std::max(std::abs(dx), std::abs(dy)) != r)
                    continue;
                const int32_t x = cx + dx, y = cy + dy;
                if (x < 0 || y < 0 || x >= t.curW || y >= t.curH)
                    continue;
                const uint8_t* px = BmpPixelPtr(map, t.srcX + x, t.srcY + y);
                if (px[0] != t.regionCode)
                    continue;
                fx = ContentToFieldX(w, t.x + x);
                fy = ContentToFieldY(w, t.y + y);
                if (RectContains(w.client, fx, fy))
                    return true;
            }
    return false;
}

// A field point where the piece is the topmost one (HitPiece finds it), or
// false when other pieces cover all of it.
inline bool PointOnTopOfPiece(TGame& g, int32_t k, int32_t& fx, int32_t& fy)
{
    const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
    const TMyBmp& map = g.MaskBmp[t.rotation];
    const TMyWin& w = g.Field.win[t.window];
    for (int32_t y = 0; y < t.curH; y += 2)
        for (int32_t x = 0; x < t.curW; x += 2) {
            if (BmpPixelPtr(map, t.srcX + x, t.srcY + y)[0] != t.regionCode)
                continue;
            const int32_t px = ContentToFieldX(w, t.x + x), py = ContentToFieldY(w, t.y + y);
            if (RectContains(w.client, px, py) && HitPiece(g, px, py) == k) {
                fx = px;
                fy = py;
                return true;
            }
        }
    return false;
}
