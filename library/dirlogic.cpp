/*
 * Holds the logic behind the file dialog. It keeps a thumbnail cache whose index 0 is always a
 * placeholder, and reads list thumbnails from saved games, ready-made JPEGs or the jigsaw files
 * themselves. NextLoadItem steps the thumbnail loading through all jigsaws first, then all games.
 * Other helpers compose and check typed names, pick the first page and the OK caption, and delete
 * a listed file while dropping its thumbnail and, if it was the current game's file, the game's
 * link to it. The level-page helpers scale a shape's mask over a texture to draw shaded piece
 * previews and the strip of shape buttons.
 */
#include "library/dirlogic.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "files/gamerecord.h"
#include "files/jigfile.h"
#include "files/savegame.h"
#include "library/listfiles.h"
#include "platform/fileid.h"
#include "platform/jpeg.h"
#include "platform/picture.h"

namespace fs = std::filesystem;

namespace {

bool IsMaskInside(const TMyBmp& masks, int32_t x, int32_t y)
{
    // The masks are drawn white on black; anything at least half bright
    // counts as inside, so a smoothed outline still gives a clean edge.
    const uint8_t* p = BmpPixelPtr(masks, x, y);
    // Reads three bytes, so the pixel must have at least 3 bytes; DrawPiecePreview checks this
    // before calling.
    return p[0] >= 128 && p[1] >= 128 && p[2] >= 128;
}

} // namespace

// ---------------------------------------------------------------- thumbnail cache

bool MakePlaceholderThumb(TMyBmp& out)
{
    if (!BmpCreate24(out, LIST_THUMB_W, LIST_THUMB_H))
        return false;
    // A background-coloured box with a frame inset by 2 pixels.
    BmpFillRect(out, 0, 0, LIST_THUMB_W, LIST_THUMB_H, LIST_THUMB_BKG);
    BmpFrame(out, 2, 2, LIST_THUMB_W - 3, LIST_THUMB_H - 3, PLACEHOLDER_FRAME);
    return true;
}

bool TThumbCache::Init()
{
    // Index 0 is always the placeholder: Find starts its search at 1 and Forget stops at 0.
    Names.clear();
    Images.clear();
    TMyBmp placeholder;
    if (!MakePlaceholderThumb(placeholder))
        return false;
    Names.emplace_back(PLACEHOLDER_NAME);
    Images.push_back(std::move(placeholder));
    return true;
}

int32_t TThumbCache::Find(const std::string& fileName) const
{
    if (fileName.empty())
        return -1;
    // Emptied names never match: fileName is not empty.
    for (size_t i = 1; i < Names.size(); ++i) {
        if (Names[i] == fileName)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t TThumbCache::Add(const std::string& fileName, TMyBmp&& image)
{
    // Nothing is deduplicated here, so a caller that skips Find can add the same name twice.
    Names.push_back(fileName);
    Images.push_back(std::move(image));
    return static_cast<int32_t>(Names.size()) - 1;
}

void TThumbCache::Forget(const std::string& fileName)
{
    // Names are emptied rather than erased, so indices already handed out still reach their
    // images. The loop repeats because Add may have stored the name more than once.
    for (int32_t k = Find(fileName); k > 0; k = Find(fileName))
        Names[static_cast<size_t>(k)].clear();
}

bool MakeListThumb(TMyBmp& out, const TMyBmp& picture, const TMyBmp* saveIcon)
{
    // The list thumbnails follow the same fitting rule as the dialog's box.
    return DrawFitted(out, LIST_THUMB_W, LIST_THUMB_H, saveIcon, nullptr, LIST_THUMB_BKG, true,
                      picture);
}

bool ReadListThumb(TGameRecord& g, const std::string& folder, const std::string& fileName,
                   bool game, TMyBmp& picture)
{
    if (game) {
        TSaveRead read;
        // A saved game without a thumbnail, where the width is 0, counts as a failure.
        if (!ReadSavedGame(g, folder + fileName, SAVE_THUMB_ONLY, read) || read.Thumb.width <= 0)
            return false;
        picture = std::move(read.Thumb);
        return true;
    }
    if (!g.Files.sThumbDir.empty()) {
        // The JPEG carries the jigsaw's name with .jpg in place of its extension: "Lake.x" looks
        // for sThumbDir + "Lake.jpg".
        const std::string jpg = g.Files.sThumbDir + RemoveNameExt(fileName) + ".jpg";
        std::error_code ec;
        if (fs::is_regular_file(jpg, ec)) {
            // A broken ready-made thumbnail falls back to the jigsaw's own.
            TMyBmp decoded;
            if (ImageLoadJpeg(decoded, jpg, nullptr) && decoded.width > 0) {
                picture = std::move(decoded);
                return true;
            }
        }
    }
    TJigRead read;
    if (!ReadJigsaw(g, folder + fileName, JIG_THUMB_ONLY, read) || read.Thumb.width <= 0)
        return false;
    picture = std::move(read.Thumb);
    return true;
}

bool NextLoadItem(int32_t& pos, int32_t& phase, int32_t jigCount, int32_t gameCount,
                  TLoadStep& step)
{
    // The caller starts with pos one before the first item. With 2 jigsaws and 1 game the calls
    // give phase 0 index 0, phase 0 index 1, phase 1 index 0, then false. With no jigsaws the
    // first call goes straight to games.
    ++pos;
    if (phase == 0 && pos >= jigCount) {
        phase = 1;
        pos = 0;
    }
    if (phase != 0 && pos >= gameCount) {
        pos = std::max(pos, gameCount); // stays done until the lists are filled again
        phase = 1;
        return false;
    }
    step.Phase = phase;
    step.Index = pos;
    return true;
}

// ---------------------------------------------------------------- names

std::string FileNamePart(const std::string& text)
{
    // Drops a leading drive such as "C:" and everything up to the last backslash:
    // "C:\Pics\Sea.jpg" gives "Sea.jpg". Forward slashes are kept, and CheckSaveName rejects them.
    size_t start = 0;
    if (text.size() >= 2 && text[1] == ':' &&
        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
        start = 2;
    const size_t slash = text.rfind('\\');
    if (slash != std::string::npos && slash + 1 > start)
        start = slash + 1;
    return text.substr(start);
}

std::string NameExt(const std::string& name)
{
    // The extension includes the dot and comes from the last dot only: "a.b.c" gives ".c".
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string RemoveNameExt(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

TComposedPath ComposePath(const FILE_NAMES& files, int32_t mode, const std::string& curDir,
                          const std::string& fieldText)
{
    TComposedPath r;
    r.Field = FileNamePart(TrimText(fieldText));
    // When saving, any typed extension is dropped and the solve folder and solve extension are
    // added: "Sea.jpg" gives sSolveDir + "Sea" + sSolveExt. In other modes the text is taken as
    // typed, inside curDir.
    if (mode == DIR_MODE_SAVE) {
        r.Field = RemoveNameExt(r.Field);
        r.Path = files.sSolveDir + r.Field + files.sSolveExt;
    } else {
        r.Path = curDir + r.Field;
    }
    return r;
}

TNameCheck CheckSaveName(const std::string& name)
{
    if (name.empty())
        return NAME_EMPTY;
    // Only backslash, slash and question mark are refused; every other character passes.
    if (name.find_first_of("\\/?") != std::string::npos)
        return NAME_INVALID;
    return NAME_OK;
}

const char* OkCaptionKey(int32_t mode, int32_t page, const std::string& composedPath,
                         const std::string& solveExt)
{
    if (mode == DIR_MODE_SAVE)
        return "B_Save";
    if (page == PAGE_JIGS) {
        // "X.SV1" is a saved game too: it opens without the level page.
        return HasExtension(composedPath, solveExt) ? "B_Open" : "B_Next";
    }
    return "B_Open";
}

int32_t InitialPage(int32_t mode, bool preselected, bool game, bool piecesExist)
{
    // Saving always opens on the games page. A preselected jigsaw whose pieces exist opens
    // straight on the level page.
    if (mode == DIR_MODE_SAVE)
        return PAGE_GAMES;
    if (preselected && !game && piecesExist)
        return PAGE_LEVEL;
    return game ? PAGE_GAMES : PAGE_JIGS;
}

int32_t IndexAfterDelete(int32_t k, int32_t count)
{
    if (count <= 0)
        return -1;
    // Keeps the selection at the same index, or at the new last item: deleting item 4 of 5 leaves
    // count 4 and gives 3.
    return std::clamp(k, 0, count - 1);
}

std::vector<std::string> JigsawsToDeleteAll(const TGameRecord& g)
{
    std::vector<std::string> out;
    auto names = ListFilesByExt(g.Files.sUserJigDir, g.Files.sJigExt, false);
    // An unreadable folder gives an empty list. Jigsaws that IsDistJig marks are never offered.
    if (!names)
        return out;
    for (const std::string& n : *names) {
        if (!IsDistJig(g.Files, n))
            out.push_back(n);
    }
    return out;
}

TDeleteResult DeleteListedFile(TGameRecord& g, TThumbCache& cache, const std::string& path)
{
    std::error_code ec;
    // A link is deleted itself, never what it points at.
    if (!fs::exists(fs::symlink_status(path, ec)))
        return DELETE_MISSING;
    // remove returns false when nothing was removed, so both cases report a failure.
    if (!fs::remove(path, ec) || ec)
        return DELETE_FAILED;
    // The cache is keyed by bare file names, so the thumbnail is dropped by name alone.
    cache.Forget(fs::path(path).filename().string());
    // Only that very path was the game's file: "EVENING.sv1" beside
    // "Evening.sv1" is another game.
    if (SamePath(path, g.Files.sSolve)) {
        g.Files.sSolve.clear();
        MarkModified(g);
    }
    return DELETE_DONE;
}

// ---------------------------------------------------------------- level page

void PiecePreviewSize(int32_t tileS, int32_t& w, int32_t& h)
{
    if (tileS <= 0) {
        w = h = 0;
        return;
    }
    // The preview area is scaled by tileS / PREVIEW_TILE, so a tile of PREVIEW_TILE / 2 gives half
    // of PREVIEW_W by PREVIEW_H. The 64-bit product cannot overflow, and anything larger is capped
    // at the full area.
    const int64_t fullW = int64_t{tileS} * PREVIEW_W / PREVIEW_TILE;
    const int64_t fullH = int64_t{tileS} * PREVIEW_H / PREVIEW_TILE;
    if (fullW > PREVIEW_W || fullH > PREVIEW_H) {
        w = PREVIEW_W;
        h = PREVIEW_H;
    } else {
        w = static_cast<int32_t>(fullW);
        h = static_cast<int32_t>(fullH);
    }
}

void DrawPiecePreview(TMyBmp& target, int32_t tileS, int32_t shape, const TMyBmp& masks,
                      const TMyBmp& texture, int32_t bkg)
{
    if (target.width <= 0 || target.height <= 0)
        return;
    // The background is filled first, so even an invalid request leaves a clean target.
    BmpFillRect(target, 0, 0, target.width, target.height, bkg);
    int32_t w = 0, h = 0;
    PiecePreviewSize(tileS, w, h);
    if (w <= 0 || h <= 0 || shape < 0 || shape >= SHAPE_COUNT)
        return;
    // Shape i's mask starts at column SHAPE_MASK_STEP * i + 1 and is PREVIEW_W wide. Every read
    // below must stay inside the mask sheet and the texture.
    if (masks.width < SHAPE_MASK_STEP * shape + 1 + PREVIEW_W || masks.height < PREVIEW_H ||
        texture.width < PREVIEW_W || texture.height < PREVIEW_H || masks.bytesPerPixel < 3 ||
        texture.bytesPerPixel < 3)
        return;

    // The mask stretched to w x h by nearest pixels, so inside stays inside.
    const int32_t maskLeft = SHAPE_MASK_STEP * shape + 1;
    std::vector<uint8_t> inside(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) {
        // Nearest-pixel mapping sends rows 0..h-1 onto rows 0..PREVIEW_H-1 of the mask.
        const int32_t sy = y * PREVIEW_H / h;
        for (int32_t x = 0; x < w; ++x)
            inside[static_cast<size_t>(y) * w + x] =
                IsMaskInside(masks, maskLeft + x * PREVIEW_W / w, sy) ? 1 : 0;
    }
    auto in = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < w && y < h && inside[static_cast<size_t>(y) * w + x] != 0;
    };

    // The texture is cropped at its centre and the piece is centred in the target. A target
    // smaller than w by h is clipped by the checks below.
    const int32_t texLeft = (PREVIEW_W - w) / 2;
    const int32_t texTop = (PREVIEW_H - h) / 2;
    const int32_t outLeft = (target.width - w) / 2;
    const int32_t outTop = (target.height - h) / 2;
    for (int32_t y = 0; y < h; ++y) {
        const int32_t ty = outTop + y;
        if (ty < 0 || ty >= target.height)
            continue;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t tx = outLeft + x;
            if (tx < 0 || tx >= target.width || !in(x, y))
                continue;
            // Light from the top left: the first row and column and the
            // edges facing up or left are lit, the others shaded.
            int32_t delta = 0;
            // The outer border is tested first, so a pixel in row 0 is lit even when it is also in
            // the last column. Inner edges come after.
            if (x == 0 || y == 0)
                delta = 30;
            else if (x == w - 1 || y == h - 1)
                delta = -30;
            else if (!in(x, y - 1) || !in(x - 1, y))
                delta = 30;
            else if (!in(x, y + 1) || !in(x + 1, y))
                delta = -30;
            const uint8_t* src = BmpPixelPtr(texture, texLeft + x, texTop + y);
            uint8_t* dst = BmpPixelPtr(target, tx, ty);
            for (int c = 0; c < 3; ++c)
                dst[c] = ClampByte(src[c] + delta);
        }
    }
}

TPreviewPlace PlacePiecePreview(int32_t tileS, int32_t panelW, int32_t panelH)
{
    TPreviewPlace p;
    // Unlike PiecePreviewSize, nothing is capped at the preview area here: a larger tile asks for
    // stretching to its real size.
    const int64_t w = tileS > 0 ? int64_t{tileS} * PREVIEW_W / PREVIEW_TILE : 0;
    const int64_t h = tileS > 0 ? int64_t{tileS} * PREVIEW_H / PREVIEW_TILE : 0;
    p.Left = (panelW - PREVIEW_W) / 2;
    p.Top = (panelH - PREVIEW_H) / 2;
    // A tile that fits keeps the box at the preview size, centred in the panel.
    if (w <= PREVIEW_W && h <= PREVIEW_H)
        return p;
    // The real size of a tile is bounded by the largest picture, far inside 32 bits.
    p.Width = static_cast<int32_t>(std::min<int64_t>(w, BMP_MAX_SIDE));
    p.Height = static_cast<int32_t>(std::min<int64_t>(h, BMP_MAX_SIDE));
    // The stretched box stays centred on the same point as the normal one.
    p.Left -= (p.Width - PREVIEW_W) / 2;
    p.Top -= (p.Height - PREVIEW_H) / 2;
    p.Stretch = true;
    return p;
}

bool MakeButtonStrip(TMyBmp& strip, const TMyBmp& picture, int32_t face, int32_t key)
{
    // Limiting the height to half of BMP_MAX_SIDE lets the doubled strip still be created.
    if (picture.width <= 0 || picture.height <= 0 || picture.height > BMP_MAX_SIDE / 2)
        return false;
    if (!BmpCreate24(strip, picture.width, picture.height * 2))
        return false;
    BmpFillRect(strip, 0, 0, strip.width, strip.height, key);
    TMyRect all;
    RectSetLTWH(all, 0, 0, strip.width, strip.height);
    // A picture with alpha is laid on the key colour, so its clear parts
    // stay transparent on the button.
    BmpBlendBlt(strip, 0, 0, picture.width, picture.height, picture, 0, 0, picture.width,
                picture.height, all);
    // The bottom half starts as a copy of the top half, then BmpTint applies face and key to it,
    // so the strip stacks two looks of the same picture.
    BmpCopyBlt(strip, 0, picture.height, picture.width, picture.height, strip, 0, 0);
    BmpTint(strip, 0, picture.height, picture.width, picture.height, face, key);
    return true;
}

bool MakeShapeButtons(TMyBmp& out, const TMyBmp& masks, const TMyBmp& texture)
{
    // The shapes lie side by side: shape i fills columns SHAPE_BUTTON_W * i onwards.
    if (!BmpCreate24(out, SHAPE_BUTTON_W * SHAPE_COUNT, SHAPE_BUTTON_H))
        return false;
    TMyBmp one;
    if (!BmpCreate24(one, SHAPE_BUTTON_W, SHAPE_BUTTON_H))
        return false;
    for (int32_t i = 0; i < SHAPE_COUNT; ++i) {
        // One scratch bitmap is redrawn for each shape on a SHAPE_KEY background, then copied into
        // place.
        DrawPiecePreview(one, SHAPE_BUTTON_TILE, i, masks, texture, SHAPE_KEY);
        BmpCopyBlt(out, SHAPE_BUTTON_W * i, 0, SHAPE_BUTTON_W, SHAPE_BUTTON_H, one, 0, 0);
    }
    return true;
}
