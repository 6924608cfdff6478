// Saved games (".sv1"): everything needed to go on with a game without
// cutting again, and the autosave that writes one every few minutes.
//
// Layout, integers little-endian:
//
//   offset          size
//        0            11  magic "VELORSLV1.0", no terminator
//       11             4  i32 GameSeed (the same as in the JIG_P below)
//       15             4  i32 StateOfs: offset of the state section in use
//       19             4  i32 NameLen: length of the jigsaw name + 1, 1..256
//       23       NameLen  the jigsaw name (UTF-8) and one NUL byte
//   23 + NameLen     120  the game's JIG_P (base/types.h), field by field
//  143 + NameLen          thumbnail block, SAVE_THUMB_KEY:   a BMP file
//                         picture block,   SAVE_PICTURE_KEY: PicBmp[0] as BMP
//                         cut-map block,   SAVE_MASK_KEY:    MaskBmp[0] as BMP
//                         info block,      SAVE_INFO_KEY:    UTF-16LE text, BOM FF FE
//                         state slot A
//                         state slot B (same size; absent in files of one slot)
//
// Blocks are those of jigsaw files (files/jigfile.h) without key rotation.
// The JIG_P's SideOfs[0] refers to the file the game was last read from;
// reading a saved game sets it to the offset after this file's thumbnail.
//
// State section, SaveStateSize(TotalTileNum) bytes:
//     36  backgrounds: two zero i32, lBkg, WinBkg of the sides and pockets
//      8  play scheme: RotCW_Button, RotCW_Shift, RotCCW_Button,
//         RotCCW_Shift, MoveOW_Button, MoveOW_Shift, bSingleWin, bClickToDrag
//  112 n  the piece records in index order (TILE_P's layout)
//  4 x 26 pocket records, MW_POCKET0 first: byte 0 (the scroll position is
//         valid), byte shown, i32 frame left, top, right, bottom (inclusive),
//         i32 scrollX, scrollY
//    264  trailer: i32 SAVE_TRAILER_TAG, i32 the weighted piece (-1 none),
//         256 zero bytes; a section without it has no weighted piece
//
// Why two state slots: saving into the file that already holds the game
// rewrites only the state. It goes into the slot StateOfs does not point
// at, is flushed to disk, and only then does StateOfs turn to it, so a
// crash at any moment leaves a file that opens with the old state or the
// new one. A full save writes the same state into both slots, so the file
// keeps its length from then on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/message.h"
#include "base/mybmp.h"
#include "files/jigfile.h"
#include "platform/bmpfile.h"

struct TGameRecord;
class ISaveFaults;

inline constexpr char SAVE_MAGIC[11] = {'V', 'E', 'L', 'O', 'R', 'S', 'L', 'V', '1', '.', '0'};

// Block keys, fixed for good: every saved game depends on them. The
// thumbnail key is the one jigsaw files use; the four differ.
inline constexpr uint8_t SAVE_THUMB_KEY = JIG_THUMB_KEY;
inline constexpr uint8_t SAVE_PICTURE_KEY = 0xC3;
inline constexpr uint8_t SAVE_MASK_KEY = 0x96;
inline constexpr uint8_t SAVE_INFO_KEY = 0x69;

inline constexpr int32_t SAVE_HEADER_SIZE = 23; // magic, seed, StateOfs, NameLen
inline constexpr int32_t SAVE_NAME_MAX = 256;   // NameLen's upper limit
inline constexpr int32_t SAVE_JIG_SIZE = 120;
inline constexpr int32_t SAVE_TILE_SIZE = 112;
inline constexpr int32_t SAVE_BKG_SIZE = 36;
inline constexpr int32_t SAVE_SCHEME_SIZE = 8;
inline constexpr int32_t SAVE_POCKET_SIZE = 26;
inline constexpr int32_t SAVE_TRAILER_SIZE = 264;
inline constexpr int32_t SAVE_TRAILER_TAG = 56010;

// Limits of what the reader accepts beyond the picture limits of jigsaw
// files: a thumbnail BMP of the largest thumbnail a jigsaw may carry, and
// an info text that a jigsaw's largest one becomes in UTF-16.
inline constexpr size_t SAVE_MAX_THUMB_BYTES = size_t{64} << 20;
inline constexpr size_t SAVE_MAX_INFO_BYTES = size_t{4} << 20;
// Largest picture or cut-map block. The writer refuses a game whose blocks
// would be larger and the reader refuses such a block, so a game that saves
// always opens again.
inline constexpr int64_t SAVE_MAX_PICTURE_BYTES = int64_t{512} << 20;
static_assert(SAVE_MAX_PICTURE_BYTES <= int64_t{BMP_MAX_FILE_SIZE},
              "the BMP reader takes every block the saved-game reader does");

// Size of the block holding a w x h 24-bit BMP: headers, and rows padded to
// four bytes.
constexpr int64_t SaveBmpBytes(int64_t w, int64_t h)
{
    return 54 + (w * 3 + 3) / 4 * 4 * h;
}

// True when a game on a w x h picture can be saved: its picture and its cut
// map (CUT_BAND pixels larger each way) fit in SAVE_MAX_PICTURE_BYTES. Else
// false with why (when given) MS_TooLargeAtOriginalSize. Asked when a game
// starts, so a game that could not be saved is never played.
bool SavedGameFits(int32_t w, int32_t h, TMessage* why);

// Coordinates a piece or pocket may have in a file; the play field brings
// pieces back into view, anything farther is damage.
inline constexpr int32_t SAVE_MAX_COORD = 1'000'000;

// Size of a state section for n pieces, with the trailer.
constexpr int64_t SaveStateSize(int64_t n)
{
    return SAVE_BKG_SIZE + SAVE_SCHEME_SIZE + SAVE_TILE_SIZE * n + 4 * SAVE_POCKET_SIZE +
           SAVE_TRAILER_SIZE;
}

// True when the 11 bytes equal the magic.
bool IsSaveMagic(const uint8_t* bytes);

enum TSaveReadMode : int32_t {
    SAVE_EXAMINE = 0, // header and thumbnail; fills DlgJigP and sSolveJigName
    SAVE_OPEN,        // everything, into the running game
    SAVE_THUMB_ONLY,  // the thumbnail alone
};

struct TSaveRead {
    TMyBmp Thumb;   // examine and thumbnail only: 24-bit
    TMessage Error; // why the file was refused
};

// Reads the saved game at path. Every part of the file is checked before it
// is used; a damaged file gives false with out.Error and changes nothing.
//
// Examine: DlgJigP := the stored JIG_P with SideNum 1, SideInd 0 and
// SideOfs[0] after this file's thumbnail; sSolveJigName := the name.
// Open: the whole file is read and checked into scratch storage first; only
// then does the game take it over: CurJigP, DlgJigP, sJig, sJigName,
// sSolveJigName, StoreThumb, the picture and cut map (a map stored 5 pixels
// short gets a black strip at the right and bottom), emboss reset,
// rotations, InfoText, backgrounds, play scheme, pieces, pockets, the
// weighted piece, looks; sSolve := path, bJigLoaded := true. Runs with the
// progress display showing caption (the caller words it), which is closed
// again on failure; StartGame shows the error.
bool ReadSavedGame(TGameRecord& g, const std::string& path, TSaveReadMode mode, TSaveRead& out,
                   const std::string& caption = {});

// Saves the game to path (a user save or, with autoSave, the autosave):
// into the state slot when the file holds this very game, else as a whole
// through TSaveFile: a temporary file beside path, flushed to disk and
// renamed over it. A user save elsewhere than sAutoSave (SamePath: case
// counts, so "Autosaved.sv1" is not the autosave) brings the autosave file
// up to date too and clears bModified; every save clears bAutoSaveDue.
// A game whose picture fails SavedGameFits is refused before anything is
// written. On failure failure (when given) says why, no temporary file is left, the
// game stays modified and the file at path is untouched, unless only the
// folder's sync after the rename failed: then it holds the new game whole.
// bBusy is held while it runs and restored afterwards; the progress display
// shows caption (the caller words it). faults (tests only) fails chosen disk
// steps of the save, the in-place update and the autosave copy alike.
bool SaveGame(TGameRecord& g, const std::string& path, bool autoSave, const std::string& caption,
              TMessage* failure = nullptr, ISaveFaults* faults = nullptr);

// Rewrites the state of the file at path when it holds the current game
// (magic, seed, name and the whole JIG_P but SideOfs equal) and has the
// layout above. False, with the file unchanged or holding either state,
// when it does not or a step fails: only a failed sync after the pointer
// turned leaves the new state in use.
bool UpdateStateInPlace(TGameRecord& g, const std::string& path, ISaveFaults* faults = nullptr);

// The state section of the current game (SaveStateSize(TotalTileNum) bytes).
std::vector<uint8_t> WriteState(const TGameRecord& g);

// The autosave timer's tick; nowDays is the clock in days, caption the
// progress display's while it saves. A failed autosave adds its message to
// messages.
void AutoSaveTick(TGameRecord& g, double nowDays, const std::string& caption,
                  TMessages* messages = nullptr);
