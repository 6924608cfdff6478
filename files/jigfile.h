// Jigsaw files (".vlr"): one prepared picture with its thumbnail and info
// text, and the block scheme they share with saved games.
//
// Layout, integers little-endian:
//
//   offset  size
//        0     9  magic "VELOR1.0" and one NUL byte
//        9     4  i32 picture width
//       13     4  i32 picture height
//       17    10  counted string: length byte n (0..9), n characters, padding;
//                 the byte at position n becomes JigCode (0 when n is 0)
//       27        thumbnail block: a JPEG or BMP file, JIG_THUMB_KEY
//                 SideNum info-text blocks, block i with JIG_INFO_KEY + i
//                 SideNum picture blocks, block j with JIG_PICTURE_KEY + j
//
// A block is an i32 length L followed by L scrambled bytes, the complete
// content of a file. Scrambling is an exclusive or with a key byte; with key
// rotation (info and picture blocks) the key byte turns right by one bit
// after every byte, across the whole block. The files we read and write hold
// one side: one info block and one picture block. The picture is a JFIF 1.01
// JPEG or a BMP of the size in the header; the info text is a text file
// (byte-order marks for UTF-16 and UTF-8, else 8-bit text).
//
// A file that fails to read is shown as "Invalid Jigsaw" by the open dialog
// (language section "Load/Save Form", key "L_Comment").
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/errorkeys.h"
#include "base/mybmp.h"
#include "base/types.h"

struct TGameRecord;
class ISaveFaults;

inline constexpr char JIG_MAGIC[9] = {'V', 'E', 'L', 'O', 'R', '1', '.', '0', '\0'};
inline constexpr int32_t JIG_HEADER_SIZE = 27; // magic, sizes, counted string
inline constexpr int32_t JIG_CODE_MAX = 9;     // characters of the counted string

// Scrambling keys. Fixed for good: every jigsaw file ever made depends on
// them, and saved games use the same thumbnail key. The base keys are chosen
// so that their eight rotations are all different.
inline constexpr uint8_t JIG_THUMB_KEY = 0x5A;
inline constexpr uint8_t JIG_INFO_KEY = 0xA7;
inline constexpr uint8_t JIG_PICTURE_KEY = 0x3C;

// Blocks are copied through a buffer of this size, so a large picture is
// never held twice in memory.
inline constexpr size_t BLOCK_CHUNK = 50000;

// Limits of what the reader accepts. Offsets in game records are 32-bit, so
// a file cannot be larger than INT32_MAX. The cut map is 5 pixels larger
// than the picture and must still be a bitmap.
inline constexpr int64_t JIG_MAX_FILE_SIZE = INT32_MAX;
inline constexpr int32_t JIG_MAX_SIDE = BMP_MAX_SIDE - 5;

// A FILE closed when it goes out of scope.
struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

// Opens path for reading and finds its size; refuses anything but a regular
// file and files too large for the game's 32-bit offsets, the latter with
// tooLarge, which names what the file was to be (MS_JigsawFileTooLarge,
// MS_SavedGameFileTooLarge).
bool OpenForRead(const std::string& path, TFilePtr& f, int64_t& size, TMessage* error,
                 TErrorKey<1> tooLarge);
// A thumbnail is drawn into a box of 240 x 180; these bounds only keep a
// hostile one from taking much memory.
inline constexpr size_t JIG_MAX_THUMB_BYTES = size_t{16} << 20;
inline constexpr int64_t JIG_MAX_THUMB_PIXELS = int64_t{4096} * 4096;
inline constexpr size_t JIG_MAX_INFO_BYTES = size_t{1} << 20;

// The key byte turned right by one bit: the lowest bit becomes the highest.
constexpr uint8_t RotateKey(uint8_t key)
{
    return static_cast<uint8_t>((key >> 1) | (key << 7));
}

// Scrambles n bytes in place; unscrambling is the same operation. Returns
// the key for the byte after the last, so a block can go chunk by chunk.
uint8_t ScrambleBytes(uint8_t* data, size_t n, uint8_t key, bool rotate);

// Where a block lies: its content length and the offset just after it.
struct TBlockInfo {
    int64_t Length = 0;
    int64_t NextOfs = 0;
};

// Unpacks the block at f's current position into the file target (created
// or replaced). fileSize is f's size: a block reaching past it, a negative
// length or one above maxLength is refused before anything is written.
// Leaves f just after the block on success.
bool ReadBlock(std::FILE* f, int64_t fileSize, uint8_t key, bool rotate, const std::string& target,
               int64_t maxLength, TBlockInfo* info, TMessage* error);
// The same into memory, for small blocks (thumbnails, texts).
bool ReadBlockMemory(std::FILE* f, int64_t fileSize, uint8_t key, bool rotate, size_t maxLength,
                     std::vector<uint8_t>& out, TBlockInfo* info, TMessage* error);
// Checks the block's length and moves f past it without reading it.
bool SkipBlock(std::FILE* f, int64_t fileSize, TBlockInfo* info, TMessage* error);

// Writes the whole file source as one block at f's position.
bool WriteBlock(std::FILE* f, uint8_t key, bool rotate, const std::string& source, TMessage* error);
// Appends data as one block; false when it is too long for an i32 length.
bool AppendBlock(std::vector<uint8_t>& out, uint8_t key, bool rotate, const uint8_t* data,
                 size_t size);

enum TJigReadMode : int32_t {
    JIG_EXAMINE = 0, // header and thumbnail; fills DlgJigP
    JIG_OPEN,        // info text and picture, for a new game
    JIG_THUMB_ONLY,  // the thumbnail alone
};

struct TJigRead {
    TMyBmp Thumb;     // examine and thumbnail only: 24-bit
    std::string Info; // open: the info text of the chosen side, UTF-8
    TMessage Error;   // why the file was refused
    // The thumbnail is a JPEG the decoder refused: the open dialog shows the
    // decoder's message (Error) in an error box as well.
    bool ThumbDecodeFailed = false;
};

// Reads the jigsaw file at path. False for a missing file, an extension
// other than g.Files.sJigExt (in any case), a wrong magic, sizes the game
// cannot hold, a block reaching past the end, a thumbnail that is neither
// JPEG nor BMP or does not decode, and, when opening, a picture that is not
// a JFIF JPEG or BMP of the header's size.
//
// Examine: on success DlgJigP gets SideNum 1, SideInd 0, SideOfs[0] (the
// first block after the thumbnail), ImageW, ImageH, JigCode and the fitted
// size for g.FitAreaW x g.FitAreaH; on failure it is unchanged.
// Open: reads with DlgJigP as examine left it (OpenJigsaw copies it into
// CurJigP); the info text goes to out.Info, the picture into
// g.Files.sTempBmp for DecodePicture.
bool ReadJigsaw(TGameRecord& g, const std::string& path, TJigReadMode mode, TJigRead& out);

// The parts of a jigsaw file, for writing one. Nothing here is checked but
// what the layout itself needs, so tests can build damaged files.
struct TJigContent {
    int32_t Width = 0;
    int32_t Height = 0;
    std::string Code; // the counted string, at most JIG_CODE_MAX bytes
    std::vector<uint8_t> Thumb;
    std::vector<uint8_t> Info;
    std::vector<uint8_t> Picture;
};

// The bytes of a one-sided jigsaw file. False when the code is too long or
// the file would be larger than JIG_MAX_FILE_SIZE.
bool BuildJigsaw(const TJigContent& c, std::vector<uint8_t>& out, TMessage* error);
// Saves the bytes through TSaveFile, so a failed write leaves an old file
// intact. faults is for tests.
bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes, TMessage* error,
                     ISaveFaults* faults = nullptr);
