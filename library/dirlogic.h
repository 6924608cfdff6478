// The open dialog's decisions that need no window: the thumbnail cache of
// its lists, file names typed by the player, which page and caption to show,
// the delete rules, and the pictures of the level page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/mybmp.h"
#include "base/text.h"
#include "base/types.h"

struct TGameRecord;

// Dialog modes.
inline constexpr int32_t DIR_MODE_OPEN = 1;
inline constexpr int32_t DIR_MODE_SAVE = 2;

// What the dialog has selected and validated (SelKind).
enum TSelKind : uint8_t {
    SEL_NONE = 0,
    SEL_JIGSAW = 1,
    SEL_GAME = 2,
};

// The three pages, in tab order.
enum TDirPage : int32_t {
    PAGE_JIGS = 0,
    PAGE_GAMES = 1,
    PAGE_LEVEL = 2,
};

// Sizes of the dialog's pictures.
inline constexpr int32_t LIST_THUMB_W = 180;
inline constexpr int32_t LIST_THUMB_H = 135;
inline constexpr int32_t THUMB_BOX_W = 240;
inline constexpr int32_t THUMB_BOX_H = 180;
inline constexpr int32_t SAVE_ICON_SIZE = 16;
inline constexpr int32_t LIST_THUMB_BKG = 0xFFFFFF;
inline constexpr int32_t PLACEHOLDER_FRAME = 0x800000; // navy
inline constexpr const char* PLACEHOLDER_NAME = "---";

// ---------------------------------------------------------------- thumbnail cache

// The list thumbnails of one run: Names[i] (a file name as the folder
// spells it, no folder) belongs to Images[i]. Names match byte for byte, so
// "Evening.sv1" and "EVENING.sv1" keep thumbnails of their own. Entries are
// only appended, so an index held by a list item stays valid for the whole
// run; a deleted file's name is emptied so that a new file of that name gets
// a fresh thumbnail. Entry 0 is the placeholder every item shows until its
// own thumbnail is loaded.
struct TThumbCache {
    std::vector<std::string> Names; // LB_AllThumbs
    std::vector<TMyBmp> Images;     // IL_AllThumbs, 180 x 135 each

    // Empties the cache and adds the placeholder. False when memory runs out.
    bool Init();
    // Index of the entry for exactly this file name; -1 for none. The
    // placeholder and emptied entries never match.
    int32_t Find(const std::string& fileName) const;
    // Appends an entry under the name; returns its index.
    int32_t Add(const std::string& fileName, TMyBmp&& image);
    // Empties the name of the file's entry, when it has one.
    void Forget(const std::string& fileName);
    int32_t Count() const { return static_cast<int32_t>(Names.size()); }
};

// The placeholder: white with a one-pixel navy frame from (2, 2) to (178, 133).
bool MakePlaceholderThumb(TMyBmp& out);

// A list thumbnail: the picture fitted into 180 x 135 on white, centred,
// shrunk when larger and copied 1:1 otherwise; with saveIcon (saved games)
// the mark over its top-left corner, one pixel up and left when the corner
// is not at the edge.
bool MakeListThumb(TMyBmp& out, const TMyBmp& picture, const TMyBmp* saveIcon);

// Reads the thumbnail shown for a file of a list into picture. A jigsaw
// prefers the ready-made JPEG of the same name in g.Files.sThumbDir, else
// reads the jigsaw file's own thumbnail; a saved game reads its own. False
// when nothing usable was read (the item keeps the placeholder).
bool ReadListThumb(TGameRecord& g, const std::string& folder, const std::string& fileName,
                   bool game, TMyBmp& picture);

// The loader's walk over the two lists: phase 0 the jigsaws, phase 1 the
// saved games. Advances pos (starting from -1) to the next item; false when
// both lists are done.
struct TLoadStep {
    int32_t Phase = 0;
    int32_t Index = 0;
};
bool NextLoadItem(int32_t& pos, int32_t& phase, int32_t jigCount, int32_t gameCount,
                  TLoadStep& step);

// ---------------------------------------------------------------- names

// The file-name part of a typed text: what follows the last backslash (and
// a drive prefix such as "C:"). A slash is not a separator here, so that a
// name like "a/b" reaches the check below and is refused.
std::string FileNamePart(const std::string& text);
// The extension with its dot: from the last dot of the name on ("" without
// a dot; ".sv1" for the name ".sv1").
std::string NameExt(const std::string& name);
std::string RemoveNameExt(const std::string& name);

// The path the dialog's file-name field stands for, and the field's new
// text (trimmed, reduced to its name, and in save mode without extension).
// Save mode: saveDir + name + saveExt; open mode: curDir + name.
struct TComposedPath {
    std::string Field;
    std::string Path;
};
TComposedPath ComposePath(const FILE_NAMES& files, int32_t mode, const std::string& curDir,
                          const std::string& fieldText);

enum TNameCheck : int32_t {
    NAME_OK = 0,
    NAME_EMPTY,   // "MS_EnterFileName"
    NAME_INVALID, // "MS_InvalidFileName": a backslash, slash or question mark
};
// A saved game's name as ComposePath leaves it in the field.
TNameCheck CheckSaveName(const std::string& name);

// Language key of the OK button's caption. A saved game is told by its
// extension in any case.
const char* OkCaptionKey(int32_t mode, int32_t page, const std::string& composedPath,
                         const std::string& solveExt);

// The page the dialog opens on. preselected: the preselected path is set
// and exists; game: it is a saved game; piecesExist: a game is in memory.
int32_t InitialPage(int32_t mode, bool preselected, bool game, bool piecesExist);

// The item selected after deleting item k of a list that now holds count
// items: the same index, or the new last one; -1 for an empty list.
int32_t IndexAfterDelete(int32_t k, int32_t count);

// The jigsaws "Del All" deletes: every listed jigsaw but the distributed ones.
std::vector<std::string> JigsawsToDeleteAll(const TGameRecord& g);

enum TDeleteResult : int32_t {
    DELETE_MISSING = 0, // no such file: nothing happened
    DELETE_FAILED,      // the file stays ("MS_CantDeleteFile")
    DELETE_DONE,
};
// Deletes one file of the dialog's lists. On success its cache entry is
// forgotten, and when it was the saved game in play (the same path as
// g.Files.sSolve, SamePath: case counts), the game no longer has a file:
// sSolve is cleared and the game marked modified.
TDeleteResult DeleteListedFile(TGameRecord& g, TThumbCache& cache, const std::string& path);

// ---------------------------------------------------------------- level page

// The shape masks: seven outlines for a 128-pixel tile, each 164 x 168,
// white inside the piece, shape i at x = 165 * i + 1.
inline constexpr int32_t SHAPE_COUNT = 7;
inline constexpr int32_t PREVIEW_W = 164;
inline constexpr int32_t PREVIEW_H = 168;
inline constexpr int32_t PREVIEW_TILE = 128;
inline constexpr int32_t SHAPE_MASK_STEP = 165;
inline constexpr int32_t SHAPE_MASKS_W = SHAPE_MASK_STEP * SHAPE_COUNT + 1;
// Shape buttons show the preview at tile size 48: 61 x 63.
inline constexpr int32_t SHAPE_BUTTON_TILE = 48;
inline constexpr int32_t SHAPE_BUTTON_W = SHAPE_BUTTON_TILE * PREVIEW_W / PREVIEW_TILE;
inline constexpr int32_t SHAPE_BUTTON_H = SHAPE_BUTTON_TILE * PREVIEW_H / PREVIEW_TILE;
inline constexpr int32_t CHOICE_BUTTON_SIZE = 50; // border and mix pictures
inline constexpr int32_t CHOICE_PICTURE_STEP = 51;
// Transparent colour of the shape strip (magenta) and of the other strips.
inline constexpr int32_t SHAPE_KEY = 0xFF00FF;
inline constexpr int32_t CHOICE_KEY = 0xFFFFFF;

// The drawn size of a piece preview for a tile size: tileS scaled by
// 164/128 and 168/128, capped at 164 x 168 (0 x 0 for a tile size <= 0).
void PiecePreviewSize(int32_t tileS, int32_t& w, int32_t& h);

// One shaded piece of the shape's mask, drawn for tile size tileS, centred
// on target over bkg: texture inside the mask, lit along its top and left
// edges and shaded along its bottom and right edges. target keeps its size;
// missing or undersized masks or texture leave only the background.
void DrawPiecePreview(TMyBmp& target, int32_t tileS, int32_t shape, const TMyBmp& masks,
                      const TMyBmp& texture, int32_t bkg);

// Where the preview picture goes in its panel: the 164 x 168 bitmap
// centred, or, for a piece larger than that, the real size w x h centred on
// the same point and stretched from the bitmap, so the piece always shows at
// its real size.
struct TPreviewPlace {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = PREVIEW_W;
    int32_t Height = PREVIEW_H;
    bool Stretch = false;
};
TPreviewPlace PlacePiecePreview(int32_t tileS, int32_t panelW, int32_t panelH);

// A button strip: the picture in the upper half and its greyed look (every
// pixel but the key colour blended half-way toward face) in the lower half.
// The strip is 24-bit; a picture with alpha is first laid on the key colour.
bool MakeButtonStrip(TMyBmp& strip, const TMyBmp& picture, int32_t face, int32_t key);

// The shape buttons' picture: the seven previews at tile size 48 side by
// side (61 x 63 each) on the magenta key.
bool MakeShapeButtons(TMyBmp& out, const TMyBmp& masks, const TMyBmp& texture);
