/*
 * Reads and writes saved games and keeps them up to date. A saved game is a header (magic, then
 * seed, state offset and name length at bytes 11, 15 and 19), the NUL-ended name, a JIG_P record,
 * four length-prefixed scrambled blocks (thumbnail, picture, cut map, info text) and the piece
 * state. SaveGame writes the whole file through TSaveFile with the state twice, so that
 * UpdateStateInPlace can later write only the state into the slot the header does not point at and
 * then switch the pointer. ReadSavedGame reads and checks everything into a TScratch first and
 * hands it to the game through TakeOver only once every check has passed. AutoSaveTick calls
 * SaveGame when an autosave is due.
 */
#include "files/savegame.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/busy.h"
#include "base/bytes.h"
#include "base/errorkeys.h"
#include "cutting/cut.h"
#include "cutting/level.h"
#include "cutting/looks.h"
#include "cutting/rotate.h"
#include "files/gamerecord.h"
#include "files/settings.h"
#include "platform/bmpfile.h"
#include "platform/fileid.h"
#include "platform/savefile.h"
#include "play/field.h"
#include "play/mouse.h"
#include "play/win.h"
#include "ui/lang.h"

static_assert(SAVE_THUMB_KEY != SAVE_PICTURE_KEY && SAVE_THUMB_KEY != SAVE_MASK_KEY &&
                  SAVE_THUMB_KEY != SAVE_INFO_KEY && SAVE_PICTURE_KEY != SAVE_MASK_KEY &&
                  SAVE_PICTURE_KEY != SAVE_INFO_KEY && SAVE_MASK_KEY != SAVE_INFO_KEY,
              "each block kind has its own key");
// The records are written field by field at fixed offsets; these sizes are what those offsets and
// the reader's record steps assume.
static_assert(sizeof(TILE_P) == SAVE_TILE_SIZE && sizeof(JIG_P) == SAVE_JIG_SIZE);

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------ records

// JIG_P's 32-bit fields by their offsets; the five bytes and the alignment
// lie between Level and SideNum.
struct TJigField {
    int32_t offset;
    int32_t JIG_P::*field;
};
// Offsets 84 to 91 (five flag bytes and three of align) and 104 onward (reserved, SideOfs) are
// copied by PutJig and GetJig themselves.
const TJigField JIG_FIELDS[] = {
    {0, &JIG_P::GameSeed}, {4, &JIG_P::MaskS},    {8, &JIG_P::TileS},    {12, &JIG_P::MarginS},
    {16, &JIG_P::StuckS},  {20, &JIG_P::TilePX},  {24, &JIG_P::TilePY},  {28, &JIG_P::TileNum},
    {32, &JIG_P::PicPX},   {36, &JIG_P::PicPY},   {40, &JIG_P::FigNum},  {44, &JIG_P::TotalTileNum},
    {48, &JIG_P::ImageW},  {52, &JIG_P::ImageH},  {56, &JIG_P::FitW},    {60, &JIG_P::FitH},
    {64, &JIG_P::JigsL},   {68, &JIG_P::JigsT},   {72, &JIG_P::JigsR},   {76, &JIG_P::JigsB},
    {80, &JIG_P::Level},   {92, &JIG_P::SideNum}, {96, &JIG_P::SideInd}, {100, &JIG_P::JigCode},
};

// Lays JIG_P out little-endian at fixed offsets up to byte 119, whatever the host's byte order or
// padding.
void PutJig(uint8_t* p, const JIG_P& j)
{
    for (const TJigField& f : JIG_FIELDS)
        PutLE32(p + f.offset, static_cast<uint32_t>(j.*f.field));
    p[84] = j.Rotate;
    p[85] = j.BorderStyle;
    p[86] = j.ShapeStyle;
    p[87] = j.SpreadOut;
    p[88] = j.FitToScreen;
    std::memcpy(p + 89, j.align, 3);
    PutLE32(p + 104, static_cast<uint32_t>(j.reserved[0]));
    PutLE32(p + 108, static_cast<uint32_t>(j.reserved[1]));
    PutLE32(p + 112, static_cast<uint32_t>(j.SideOfs[0]));
    PutLE32(p + 116, static_cast<uint32_t>(j.SideOfs[1]));
}

// The reverse of PutJig, field for field; no value is checked here, CheckJig does that.
JIG_P GetJig(const uint8_t* p)
{
    JIG_P j;
    for (const TJigField& f : JIG_FIELDS)
        j.*f.field = GetLEI32(p + f.offset);
    j.Rotate = p[84];
    j.BorderStyle = p[85];
    j.ShapeStyle = p[86];
    j.SpreadOut = p[87];
    j.FitToScreen = p[88];
    std::memcpy(j.align, p + 89, 3);
    j.reserved[0] = GetLEI32(p + 104);
    j.reserved[1] = GetLEI32(p + 108);
    j.SideOfs[0] = GetLEI32(p + 112);
    j.SideOfs[1] = GetLEI32(p + 116);
    return j;
}

// The same game: every field but SideOfs, which only says where the record
// was last read from.
bool SameJig(const JIG_P& a, const JIG_P& b)
{
    uint8_t ra[SAVE_JIG_SIZE], rb[SAVE_JIG_SIZE];
    PutJig(ra, a);
    PutJig(rb, b);
    // 112 bytes: everything before SideOfs, which starts at byte 112; align and reserved still
    // take part in the comparison.
    return std::memcmp(ra, rb, 112) == 0;
}

// The piece's 32-bit fields after the first bytes. cellLeft and cellTop
// share their words with woodSlot and woodBit, so those two are copied as
// bytes rather than read through either name.
struct TTileField {
    int32_t offset;
    int32_t TILE_P::*field;
};
const TTileField TILE_FIELDS[] = {
    {0, &TILE_P::x},
    {4, &TILE_P::y},
    {8, &TILE_P::group},
    {16, &TILE_P::cellX},
    {20, &TILE_P::cellY},
    {24, &TILE_P::cellW},
    {28, &TILE_P::cellH},
    {32, &TILE_P::pieceLeft},
    {36, &TILE_P::pieceTop},
    {40, &TILE_P::pieceWidth},
    {44, &TILE_P::pieceHeight},
    {48, &TILE_P::srcX},
    {52, &TILE_P::srcY},
    {56, &TILE_P::curW},
    {60, &TILE_P::curH},
    {72, &TILE_P::cellRight},
    {76, &TILE_P::cellBottom},
    {80, &TILE_P::centreX},
    {84, &TILE_P::centreY},
};
// Byte offset of cellLeft in TILE_P itself; the stored record also holds the two shared words at
// 64 and 68.
constexpr size_t TILE_SHARED_WORDS = 64; // cellLeft / woodSlot, cellTop / woodBit

void PutTile(uint8_t* p, const TILE_P& t)
{
    for (const TTileField& f : TILE_FIELDS)
        PutLE32(p + f.offset, static_cast<uint32_t>(t.*f.field));
    p[12] = t.window;
    p[13] = t.rotation;
    p[14] = t.selected ? 1 : 0;
    p[15] = t.reserved1;
    int32_t shared[2];
    // Taken as raw bytes from the object, so neither member of the shared words is read through
    // the other's name; they then go out little-endian like the rest.
    std::memcpy(shared, reinterpret_cast<const uint8_t*>(&t) + TILE_SHARED_WORDS, sizeof shared);
    PutLE32(p + 64, static_cast<uint32_t>(shared[0]));
    PutLE32(p + 68, static_cast<uint32_t>(shared[1]));
    p[88] = t.figure ? 1 : 0;
    p[89] = t.reserved2;
    // Nine 16-bit neighbour indices at bytes 90 to 107; -1 is stored as 0xFFFF and reads back as
    // -1 through GetLEI16.
    for (int32_t i = 0; i < 9; ++i)
        PutLE16(p + 90 + 2 * i, static_cast<uint16_t>(t.neighbours[i]));
    p[108] = t.regionCode;
    p[109] = t.codeBit;
    p[110] = t.reserved3[0];
    p[111] = t.reserved3[1];
}

TILE_P GetTile(const uint8_t* p)
{
    TILE_P t;
    for (const TTileField& f : TILE_FIELDS)
        t.*f.field = GetLEI32(p + f.offset);
    t.window = p[12];
    t.rotation = p[13];
    t.selected = p[14] != 0;
    t.reserved1 = p[15];
    const int32_t shared[2] = {GetLEI32(p + 64), GetLEI32(p + 68)};
    std::memcpy(reinterpret_cast<uint8_t*>(&t) + TILE_SHARED_WORDS, shared, sizeof shared);
    t.figure = p[88] != 0;
    t.reserved2 = p[89];
    for (int32_t i = 0; i < 9; ++i)
        t.neighbours[i] = GetLEI16(p + 90 + 2 * i);
    t.regionCode = p[108];
    t.codeBit = p[109];
    t.reserved3[0] = p[110];
    t.reserved3[1] = p[111];
    return t;
}

// The name as stored: at most 255 bytes, cut at a character boundary.
std::string StoredName(const std::string& name)
{
    // Example: a 300-byte name is cut to SAVE_NAME_MAX - 1 bytes and then back further while the
    // byte at the cut is a UTF-8 continuation byte (10xxxxxx), so no character is split; a name
    // that fits is kept whole.
    size_t n = std::min<size_t>(name.size(), SAVE_NAME_MAX - 1);
    while (n > 0 && n < name.size() && (static_cast<uint8_t>(name[n]) & 0xC0) == 0x80)
        --n;
    return name.substr(0, n);
}

// UTF-8 to UTF-16LE with its byte-order mark; a broken sequence becomes
// U+FFFD.
std::vector<uint8_t> InfoBytes(const std::string& text)
{
    std::vector<uint8_t> out = {0xFF, 0xFE};
    out.reserve(2 + 2 * text.size());
    auto unit = [&out](uint32_t u) {
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(u >> 8));
    };
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const uint8_t c = s[i];
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            // Lead bytes C0, C1, F5 to FF and stray continuation bytes need 0, so each becomes one
            // U+FFFD and decoding moves on by one byte.
            const size_t need = c >= 0xC2 && c <= 0xDF   ? 2
                                : c >= 0xE0 && c <= 0xEF ? 3
                                : c >= 0xF0 && c <= 0xF4 ? 4
                                                         : 0;
            bool ok = need > 0 && i + need <= n;
            uint32_t v = need == 2 ? c & 0x1F : need == 3 ? c & 0x0F : c & 0x07;
            for (size_t k = 1; ok && k < need; ++k) {
                // A wrong continuation byte stops the loop; only the lead byte is replaced, and
                // the byte that broke the sequence is decoded on its own next time round.
                ok = (s[i + k] & 0xC0) == 0x80;
                v = v << 6 | (s[i + k] & 0x3F);
            }
            // Overlong forms fall below the lowest value for their length: E0 80 80 decodes to 0,
            // below 0x800, and is replaced; surrogate code points are refused as well.
            const uint32_t lowest = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
            if (ok && v >= lowest && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
                len = need;
            }
        }
        // Above U+FFFF a surrogate pair is written: U+1F600 gives cp 0xF600, high unit 0xD800 +
        // 0x3D = 0xD83D and low unit 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
        i += len;
    }
    return out;
}

// The thumbnail the game keeps, or one made from the picture when the game
// has none (a game built without the open dialog).
bool ThumbBytes(const TGameRecord& g, std::vector<uint8_t>& out)
{
    const TMyBmp& stored = g.StoreThumb;
    // A kept thumbnail is used only when it is within JIG_MAX_THUMB_PIXELS, the same limit
    // ReadThumb applies when reading it back.
    if (stored.width > 0 && stored.height > 0 &&
        int64_t{stored.width} * stored.height <= JIG_MAX_THUMB_PIXELS)
        return BmpWriteMemory(stored, out);
    const TMyBmp& pic = g.PicBmp[0];
    if (pic.width <= 0 || pic.height <= 0)
        return false;
    constexpr int32_t BOX_W = 240, BOX_H = 180;
    int32_t w = pic.width, h = pic.height;
    // Fitted into 240 x 180 with its proportions: 1600 x 1200 has 1600 * 180 = 288000, not above
    // 1200 * 240 = 288000, so it takes the else branch and becomes 240 x 180. A picture within the
    // box keeps its size.
    if (w > BOX_W || h > BOX_H) {
        if (int64_t{w} * BOX_H > int64_t{h} * BOX_W) {
            h = std::max<int32_t>(1, static_cast<int32_t>(int64_t{h} * BOX_W / w));
            w = BOX_W;
        } else {
            w = std::max<int32_t>(1, static_cast<int32_t>(int64_t{w} * BOX_H / h));
            h = BOX_H;
        }
    }
    TMyBmp thumb;
    if (!BmpCreate24(thumb, w, h))
        return false;
    BmpStretchTo(thumb, w, h, pic, pic.width, pic.height);
    return BmpWriteMemory(thumb, out);
}

bool IsColourValue(int32_t v)
{
    // A 24-bit colour value; negative numbers and any set bit in the top byte are refused.
    return v >= 0 && v <= 0xFFFFFF;
}

bool InCoordRange(int64_t v)
{
    return v >= -SAVE_MAX_COORD && v <= SAVE_MAX_COORD;
}

// ------------------------------------------------------------ disk steps

struct TFd {
    int fd = -1;
    TFd() = default;
    explicit TFd(int f) : fd(f) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Closing can report a late write error.
    bool Close()
    {
        const int f = fd;
        fd = -1;
        return f < 0 || ::close(f) == 0;
    }
};

// The in-place update writes into the saved game itself, where TSaveFile
// cannot help, so it asks the save's fault policy (tests only) before each
// step. A refused write leaves half of its bytes, as a full disk would; a
// pointer-sized update (partial false) is written whole or not.
bool WriteStep(ISaveFaults* faults, int fd, int64_t ofs, const uint8_t* data, size_t n,
               bool partial = true)
{
    if (faults && faults->Fail(TSaveStep::Write)) {
        // Half of a one-byte write is nothing, so only longer writes leave a part behind.
        if (partial && n > 1)
            WriteAllAt(fd, ofs, data, n / 2);
        errno = ENOSPC;
        return false;
    }
    return WriteAllAt(fd, ofs, data, n);
}

// The file's data and what it takes to read it back (its size) reach the
// disk; its times may follow later.
bool SyncStep(ISaveFaults* faults, int fd)
{
    if (faults && faults->Fail(TSaveStep::Sync)) {
        errno = EIO;
        return false;
    }
    return ::fdatasync(fd) == 0;
}

// Copies src over dst through a save file, so dst is never half written.
bool CopyFileAtomic(const std::string& src, const std::string& dst, TMessage* error,
                    ISaveFaults* faults)
{
    // The source is read in chunks of 20 times BLOCK_CHUNK; EINTR retries, a read of 0 ends the
    // loop, and any failure returns before Commit, so dst is never replaced by a partial copy.
    TFd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return Fail(error, MS_CantReadFile, src, std::strerror(errno));
    TSaveFile out(dst, faults);
    if (!out.Open())
        return Fail(error, MS_CantWriteFile, dst, std::strerror(out.Error()));
    std::vector<uint8_t> buf(BLOCK_CHUNK * 20);
    for (;;) {
        const ssize_t r = ::read(in.fd, buf.data(), buf.size());
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return Fail(error, MS_CantReadFile, src, std::strerror(errno));
        }
        if (r == 0)
            break;
        if (!out.Write(buf.data(), static_cast<size_t>(r)))
            return Fail(error, MS_CantWriteFile, dst, std::strerror(out.Error()));
    }
    if (!out.Commit())
        return Fail(error, MS_CantWriteFile, dst, std::strerror(out.Error()));
    return true;
}

// ------------------------------------------------------------ reading

bool ReadExact(std::FILE* f, void* out, size_t n)
{
    // A short read, at end of file or from an error, counts as failure either way.
    return std::fread(out, 1, n, f) == n;
}

struct THead {
    int32_t seed = 0;
    // The state slot's offset as the header gives it; ReadHead and ReadState check it against the
    // file's size and the end of the blocks.
    int32_t stateOfs = 0;
    int32_t nameLen = 0;
    std::string name; // as stored
    JIG_P jig;
    int64_t thumbOfs = 0; // the first block
};

// Everything the game relies on in a stored JIG_P.
bool CheckJig(const JIG_P& p, TMessage* error)
{
    // The product is taken in 64 bits, so two sides at JIG_MAX_SIDE cannot overflow before the
    // PICTURE_MAX_PIXELS check.
    if (p.ImageW <= 0 || p.ImageH <= 0 || p.ImageW > JIG_MAX_SIDE || p.ImageH > JIG_MAX_SIDE ||
        int64_t{p.ImageW} * p.ImageH > PICTURE_MAX_PIXELS)
        return Fail(error, MS_SavePictureSize, p.ImageW, p.ImageH);
    if (p.Rotate > 1 || p.BorderStyle > 1 || p.FitToScreen > 1 || p.SpreadOut > 1 ||
        p.ShapeStyle > 6 || p.Level < 0 || p.Level >= LEVEL_COUNT)
        return Fail(error, MS_SaveChoices);
    // The grid must multiply out exactly to TileNum, which must be within the game's piece limit.
    if (p.TilePX <= 0 || p.TilePY <= 0 || p.TileNum <= 0 || p.TileNum > MAX_PIECES_PER_GAME ||
        int64_t{p.TilePX} * p.TilePY != p.TileNum)
        return Fail(error, MS_SaveGrid);
    // TotalTileNum is TileNum plus one piece exactly when BorderStyle is 1, and TileNum otherwise.
    if (p.TotalTileNum != p.TileNum + (p.BorderStyle == 1 ? 1 : 0))
        return Fail(error, MS_SavePieceCount, p.TotalTileNum);
    if (p.TileS <= 0 || p.MaskS <= 0 || p.MarginS < 0 || p.StuckS < 0 || p.TileS > JIG_MAX_SIDE ||
        p.MaskS > JIG_MAX_SIDE || p.MarginS > p.TileS || p.StuckS > JIG_MAX_SIDE)
        return Fail(error, MS_SavePieceSizes);
    // The picture area is inclusive at both ends, so JigsR and JigsB must lie below ImageW and
    // ImageH.
    if (p.JigsL < 0 || p.JigsT < 0 || p.JigsL > p.JigsR || p.JigsT > p.JigsB ||
        p.JigsR >= p.ImageW || p.JigsB >= p.ImageH)
        return Fail(error, MS_SaveArea);
    return true;
}

bool ReadHead(std::FILE* f, int64_t size, THead& h, TMessage* error)
{
    uint8_t raw[SAVE_HEADER_SIZE];
    if (size < SAVE_HEADER_SIZE || !ReadExact(f, raw, sizeof raw) || !IsSaveMagic(raw))
        return Fail(error, MS_NotSavedGame);
    // The fields after the magic are read in the order the writer puts them at bytes 11, 15 and
    // 19.
    TByteReader fields(raw, sizeof raw);
    fields.Skip(sizeof SAVE_MAGIC);
    h.seed = fields.I32();
    h.stateOfs = fields.I32();
    h.nameLen = fields.I32();
    if (h.nameLen < 1 || h.nameLen > SAVE_NAME_MAX)
        return Fail(error, MS_SaveNameLength, h.nameLen);
    h.thumbOfs = SAVE_HEADER_SIZE + int64_t{h.nameLen} + SAVE_JIG_SIZE;
    // Checked against size before reading, so a short file gives the cut-short message without a
    // read past its end.
    if (h.thumbOfs > size)
        return Fail(error, MS_SaveCutShort);
    uint8_t rest[SAVE_NAME_MAX + SAVE_JIG_SIZE];
    if (!ReadExact(f, rest, static_cast<size_t>(h.nameLen) + SAVE_JIG_SIZE))
        return Fail(error, MS_SaveCutShort);
    // The name field must end in NUL; strlen then stops at the first NUL, which may come before
    // the last byte.
    if (rest[h.nameLen - 1] != 0)
        return Fail(error, MS_SaveNameNoEnd);
    h.name.assign(reinterpret_cast<const char*>(rest), std::strlen(reinterpret_cast<char*>(rest)));
    for (const char c : h.name)
        if (static_cast<uint8_t>(c) < 0x20 || c == '/')
            return Fail(error, MS_SaveName);
    h.jig = GetJig(rest + h.nameLen);
    if (!CheckJig(h.jig, error))
        return false;
    if (h.seed != h.jig.GameSeed)
        return Fail(error, MS_SaveSeeds);
    // state is the smallest slot the reader accepts, the state without its trailer; a slot that
    // would run past the file's end is refused here, and ReadState checks it again against where
    // the blocks end.
    const int64_t state = SaveStateSize(h.jig.TotalTileNum) - SAVE_TRAILER_SIZE;
    if (h.stateOfs < h.thumbOfs || h.stateOfs > size - state)
        return Fail(error, MS_SaveStateOutside);
    return true;
}

// The name as the game shows it: UTF-8, or the 8-bit text of older files.
std::string ShownName(const std::string& stored)
{
    return IsValidUtf8(stored) ? stored : DecodeTextFile(stored);
}

// The messages of a BMP block that cannot be had: damaged (the codec's
// reason follows) or too large for the memory.
struct TBmpPart {
    TErrorKey<1> damaged;
    TErrorKey<0> noMemory;
};
constexpr TBmpPart THUMB_PART{MS_SaveThumbDamaged, MS_SaveThumbNoMemory};
constexpr TBmpPart PICTURE_PART{MS_SavePictureDamaged, MS_SavePictureNoMemory};
constexpr TBmpPart MASK_PART{MS_SaveMaskDamaged, MS_SaveMaskNoMemory};

bool DecodeBmp(const std::vector<uint8_t>& bytes, TMyBmp& out, const TBmpPart& part,
               TMessage* error)
{
    TMyBmp decoded;
    TMessage why;
    if (!BmpReadMemory(bytes.data(), bytes.size(), decoded, &why))
        return Fail(error, ErrorMessageWith(part.damaged, std::move(why)));
    // A 24-bit result is taken as it is; other depths are copied into a 24-bit bitmap, and a
    // failure of that copy is reported as lack of memory.
    if (decoded.bytesPerPixel == 3) {
        out = std::move(decoded);
        return true;
    }
    if (!BmpCopyFromBitmap(out, decoded))
        return Fail(error, part.noMemory);
    return true;
}

bool ReadThumb(std::FILE* f, int64_t size, TMyBmp& thumb, TBlockInfo& b, TMessage* error)
{
    std::vector<uint8_t> bytes;
    if (!ReadBlockMemory(f, size, SAVE_THUMB_KEY, false, SAVE_MAX_THUMB_BYTES, bytes, &b, error))
        return false;
    if (!DecodeBmp(bytes, thumb, THUMB_PART, error))
        return false;
    // The pixel limit is checked on the decoded size, after decoding.
    if (int64_t{thumb.width} * thumb.height > JIG_MAX_THUMB_PIXELS) {
        BmpFree(thumb);
        return Fail(error, MS_SaveThumbTooLarge);
    }
    return true;
}

// Everything a saved game holds, read and checked before the game takes it.
struct TScratch {
    THead head;
    JIG_P jig;
    TMyBmp thumb;
    // One bitmap per rotation; entries 1 to 3 are filled only when the jigsaw rotates.
    TMyBmp pic[4];
    TMyBmp mask[4];
    std::string info;
    int32_t lBkg = DEFAULT_BKG;
    int32_t winBkg[6] = {};
    PLAY_SCHEME play;
    std::vector<TILE_P> pieces;
    struct TPocket {
        // False when the stored scroll position is to be ignored; set from the pocket's first byte
        // in ParseState.
        bool scrollValid = false;
        bool shown = false;
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        int32_t scrollX = 0, scrollY = 0;
    } pockets[4];
    // The weighted piece's index, or -1 for none.
    int32_t weighted = -1;
};

// The piece rectangle in the map of rotation r (the rule of PieceRecalc),
// checked to lie inside that map.
// The cut maps the reader makes are (ImageW + 5) x (ImageH + 5), turned
// ones with the sides exchanged.
bool PieceInsideMaps(const TILE_P& t, const JIG_P& p)
{
    const int64_t L = t.pieceLeft, T = t.pieceTop, W = t.pieceWidth, H = t.pieceHeight;
    if (L < 0 || T < 0 || W <= 0 || H <= 0)
        return false;
    const int64_t w0 = int64_t{p.ImageW} + CUT_BAND, h0 = int64_t{p.ImageH} + CUT_BAND;
    // Without rotation only map 0 is checked.
    const int32_t last = p.Rotate ? 3 : 0;
    for (int32_t r = 0; r <= last; ++r) {
        const int64_t mw = r % 2 == 0 ? w0 : h0, mh = r % 2 == 0 ? h0 : w0;
        const int64_t m = ROTATION_MARGIN;
        int64_t x = 0, y = 0, w = W, h = H;
        switch (r) {
        case 0:
            x = L;
            y = T;
            break;
        case 1:
            // In rotation 1 the piece's top distance, taken from the turned map's right edge less
            // the margin, becomes its left edge, and width and height change places; rotation 2
            // mirrors both offsets and rotation 3 mirrors the left distance.
            x = mw - H - T - m;
            y = L;
            w = H;
            h = W;
            break;
        case 2:
            x = mw - W - L - m;
            y = mh - H - T - m;
            break;
        default:
            x = T;
            y = mh - W - L - m;
            w = H;
            h = W;
            break;
        }
        // Each of the turned rectangles must lie wholly inside its map, so no rotation the piece
        // can take reaches outside the map it is cut from.
        if (x < 0 || y < 0 || x + w > mw || y + h > mh)
            return false;
    }
    return true;
}

bool ParseState(const std::vector<uint8_t>& st, TScratch& s, TMessage* error)
{
    TByteReader in(st.data(), st.size());
    in.Skip(8); // two unused words
    s.lBkg = in.I32();
    for (int32_t& bkg : s.winBkg)
        bkg = in.I32();
    uint8_t scheme[SAVE_SCHEME_SIZE];
    in.Bytes(scheme, sizeof scheme);
    // One Failed check after the fixed part covers every read before it; the values are
    // range-checked only after that.
    if (in.Failed())
        return Fail(error, MS_SaveStateCut);
    if (!IsColourValue(s.lBkg) ||
        !std::all_of(std::begin(s.winBkg), std::end(s.winBkg), IsColourValue))
        return Fail(error, MS_SaveBackground);

    PLAY_SCHEME& c = s.play;
    c.RotCW_Button = scheme[0];
    c.RotCW_Shift = scheme[1];
    c.RotCCW_Button = scheme[2];
    c.RotCCW_Shift = scheme[3];
    c.MoveOW_Button = scheme[4];
    c.MoveOW_Shift = scheme[5];
    // Bytes 6 and 7 are flags and must be 0 or 1; the button and shift codes have their own upper
    // limits.
    if (scheme[6] > 1 || scheme[7] > 1 || c.RotCW_Button > MAX_BUTTON_CODE ||
        c.RotCCW_Button > MAX_BUTTON_CODE || c.MoveOW_Button > MAX_BUTTON_CODE ||
        c.RotCW_Shift > MAX_SHIFT_CODE || c.RotCCW_Shift > MAX_SHIFT_CODE ||
        c.MoveOW_Shift > MAX_SHIFT_CODE)
        return Fail(error, MS_SaveScheme);
    c.bSingleWin = scheme[6] != 0;
    c.bClickToDrag = scheme[7] != 0;

    const int32_t n = s.jig.TotalTileNum;
    // One TILE_P more than the pieces, left default; the loop fills indices 0 to n - 1.
    s.pieces.assign(static_cast<size_t>(n) + 1, TILE_P{});
    for (int32_t k = 0; k < n; ++k) {
        // Span gives an empty span when fewer than SAVE_TILE_SIZE bytes remain, which is read as a
        // cut-short state.
        const std::span<const uint8_t> record = in.Span(SAVE_TILE_SIZE);
        if (record.empty())
            return Fail(error, MS_SaveStateCut);
        TILE_P t = GetTile(record.data());
        if (t.window > MW_POCKET3)
            return Fail(error, MS_SavePieceWindow, k, t.window);
        // A turned piece in a jigsaw without rotation is refused, as is any rotation above 3.
        if (t.rotation > 3 || (t.rotation != 0 && !s.jig.Rotate))
            return Fail(error, MS_SavePieceRotation, k, t.rotation);
        if (!InCoordRange(t.x) || !InCoordRange(t.y))
            return Fail(error, MS_SavePiecePosition, k);
        if (!PieceInsideMaps(t, s.jig))
            return Fail(error, MS_SavePieceRect, k);
        // -1 is allowed; any other neighbour must be a piece index below n.
        for (const int16_t nb : t.neighbours)
            if (nb < -1 || nb >= n)
                return Fail(error, MS_SavePieceNeighbour, k, nb);
        if (t.regionCode == 0 || t.regionCode == 255)
            return Fail(error, MS_SavePieceRegion, k);
        s.pieces[static_cast<size_t>(k)] = t;
    }

    for (TScratch::TPocket& pk : s.pockets) {
        const uint8_t scrollFlag = in.U8();
        const uint8_t shown = in.U8();
        pk.left = in.I32();
        pk.top = in.I32();
        pk.right = in.I32();
        pk.bottom = in.I32();
        pk.scrollX = in.I32();
        pk.scrollY = in.I32();
        if (in.Failed())
            return Fail(error, MS_SaveStateCut);
        if (shown > 1)
            return Fail(error, MS_SavePocket);
        // A scroll flag of 0 marks the stored scroll position as valid; WriteState always writes
        // 0, and any other value drops the stored scroll.
        pk.scrollValid = scrollFlag == 0;
        pk.shown = shown != 0;
        if (!InCoordRange(pk.left) || !InCoordRange(pk.top) || !InCoordRange(pk.right) ||
            !InCoordRange(pk.bottom) || pk.right < pk.left || pk.bottom < pk.top)
            return Fail(error, MS_SavePocketRect);
        if (pk.scrollValid && (pk.scrollX < 0 || pk.scrollY < 0 || pk.scrollX > SAVE_MAX_COORD ||
                               pk.scrollY > SAVE_MAX_COORD))
            return Fail(error, MS_SavePocketScroll);
    }

    // A section without the trailer has no weighted piece.
    s.weighted = -1;
    // The trailer is read only when a whole one remains and its tag matches; anything else is
    // taken as a section without it.
    if (in.Remaining() >= static_cast<size_t>(SAVE_TRAILER_SIZE) && in.I32() == SAVE_TRAILER_TAG) {
        s.weighted = in.I32();
        if (s.weighted < -1 || s.weighted >= n)
            return Fail(error, MS_SaveWeighted);
    }
    return true;
}

// The state lies in a slot after the blocks (which end at blocksEnd),
// whole, with or without its trailer.
bool ReadState(std::FILE* f, int64_t size, int64_t blocksEnd, TScratch& s, TMessage* error)
{
    const int64_t full = SaveStateSize(s.jig.TotalTileNum);
    const int64_t ofs = s.head.stateOfs;
    // The slot must start after the last block and hold at least the state without its trailer.
    if (ofs < blocksEnd || ofs > size - (full - SAVE_TRAILER_SIZE))
        return Fail(error, MS_SaveStateOutside);
    // Reads the full slot, or up to the end of the file when the trailer is missing.
    std::vector<uint8_t> state(static_cast<size_t>(std::min(full, size - ofs)));
    if (fseeko(f, static_cast<off_t>(ofs), SEEK_SET) != 0 ||
        !ReadExact(f, state.data(), state.size()))
        return Fail(error, MS_SaveUnreadable);
    return ParseState(state, s, error);
}

// The cut map at its full size: a map stored 5 pixels short (or otherwise
// off) keeps its top-left picture area inside a black margin.
bool FitMask(TMyBmp& mask, const JIG_P& p, TMessage* error)
{
    const int32_t w = p.ImageW + CUT_BAND, h = p.ImageH + CUT_BAND;
    if (mask.width == w && mask.height == h)
        return true;
    if (mask.width < p.ImageW || mask.height < p.ImageH)
        return Fail(error, MS_SaveMaskSmall);
    TMyBmp fitted;
    if (!BmpCreate24(fitted, w, h))
        return Fail(error, MS_SaveMaskNoMemory);
    BmpCopyBlt(fitted, 0, 0, p.ImageW, p.ImageH, mask, 0, 0);
    mask = std::move(fitted);
    return true;
}

bool ReadForPlay(TGameRecord& g, std::FILE* f, int64_t size, TScratch& s, TMessage* error)
{
    const JIG_P& p = s.jig;
    TBlockInfo b;
    std::vector<uint8_t> bytes;
    if (!ReadBlockMemory(f, size, SAVE_PICTURE_KEY, false, SAVE_MAX_PICTURE_BYTES, bytes, &b,
                         error) ||
        !DecodeBmp(bytes, s.pic[0], PICTURE_PART, error))
        return false;
    if (s.pic[0].width != p.ImageW || s.pic[0].height != p.ImageH)
        return Fail(error, MS_SavePictureWrongSize);
    // Five steps are counted without rotation: picture, map, fitting and emboss reset here, and
    // the take-over in ReadSavedGame.
    ProgressStep(g);

    if (!ReadBlockMemory(f, size, SAVE_MASK_KEY, false, SAVE_MAX_PICTURE_BYTES, bytes, &b, error) ||
        !DecodeBmp(bytes, s.mask[0], MASK_PART, error))
        return false;
    // The encoded bytes are released before the turned copies take their memory.
    std::vector<uint8_t>().swap(bytes);
    ProgressStep(g);
    if (!FitMask(s.mask[0], p, error))
        return false;
    ProgressStep(g);
    ResetEmboss(s.mask[0]);
    ProgressStep(g);
    // Each turn is made from the one before: pictures turned clockwise, maps turned with
    // ROTATION_MARGIN added.
    if (p.Rotate) {
        for (int32_t r = 1; r < 4; ++r) {
            if (!BmpRotateCW(s.pic[r], s.pic[r - 1]))
                return Fail(error, MS_TurnedPicturesNoMemory);
            ProgressStep(g);
        }
        for (int32_t r = 1; r < 4; ++r) {
            if (!BmpRotateCWMargin(s.mask[r], s.mask[r - 1], ROTATION_MARGIN))
                return Fail(error, MS_TurnedMapsNoMemory);
            ProgressStep(g);
        }
    }

    if (!ReadBlockMemory(f, size, SAVE_INFO_KEY, false, SAVE_MAX_INFO_BYTES, bytes, &b, error))
        return false;
    s.info =
        DecodeTextFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    // The info block is the last one, so its NextOfs is where the blocks end and the state slot
    // may begin.
    return ReadState(f, size, b.NextOfs, s, error);
}

// Moves the checked scratch into the game. It returns nothing and reports no failure, so the game
// is changed only after every check in ReadSavedGame has passed.
void TakeOver(TGameRecord& g, TScratch& s)
{
    TField& f = g.Field;
    const std::string name = ShownName(s.head.name);
    g.CurJigP = s.jig;
    g.DlgJigP = s.jig;
    g.Files.sSolveJigName = name;
    g.Files.sJig = name;
    g.Files.sJigName = name;
    g.StoreThumb = std::move(s.thumb);
    BmpFree(g.LoadBmp);
    FreeWoodLayers(MakeCutJob(g));
    for (int32_t r = 0; r < 4; ++r) {
        g.PicBmp[r] = std::move(s.pic[r]);
        g.MaskBmp[r] = std::move(s.mask[r]);
    }
    SetSideSize(g, g.PicBmp[0].width, g.PicBmp[0].height);
    SetThumbSize(g, g.PicBmp[0].width, g.PicBmp[0].height);
    g.InfoText = std::move(s.info);
    g.lBkg = s.lBkg;
    std::copy(std::begin(s.winBkg), std::end(s.winBkg), std::begin(g.WinBkg));
    g.Play = s.play;

    const int32_t n = s.jig.TotalTileNum;
    g.Pieces = std::move(s.pieces);
    g.Order.assign(g.Pieces.size(), ORDER_P{});
    const TCutJob job = MakeCutJob(g);
    for (int32_t k = 0; k < n; ++k)
        PieceRecalc(job, k);
    SortPieces(g, false);

    // Every pocket is first hidden and emptied with its frame limits set from the side size; the
    // stored state then shows and places each one.
    for (int32_t w = MW_POCKET0; w <= MW_POCKET3; ++w) {
        TMyWin& win = f.win[w];
        win.maxClientW = f.SideW;
        win.maxClientH = f.SideH;
        WinUpdateFrameLimits(win);
        win.jigCount = 0;
        WinSetVisible(g, w, false);
        PocketCaption(g, w);
    }
    for (int32_t i = 0; i < 4; ++i) {
        const TScratch::TPocket& pk = s.pockets[i];
        const int32_t w = MW_POCKET0 + i;
        TMyWin& win = f.win[w];
        PocketShow(g, w, pk.shown);
        RectSetLTRB(win.frame, pk.left, pk.top, pk.right, pk.bottom);
        // Without a valid scroll position only the stored frame is used, and the client size
        // follows from it.
        if (!pk.scrollValid) {
            WinSetClientSize(win, false);
            continue;
        }
        // The extent decides the bars first; the scroll position set after
        // it is then only held to the extent.
        WinUpdateExtent(g, w);
        win.scrollX = pk.scrollX;
        win.scrollY = pk.scrollY;
        WinSetClientSize(win, false);
        PocketUpdate(g, w);
    }
    f.weight.weighted = s.weighted;
    FieldMouseCancel(g);
}

} // namespace

bool IsSaveMagic(const uint8_t* bytes)
{
    // Compares sizeof SAVE_MAGIC bytes; callers pass at least a whole header.
    return std::memcmp(bytes, SAVE_MAGIC, sizeof SAVE_MAGIC) == 0;
}

// The state section: two unused words, the background colours, the eight scheme bytes, n tile
// records, four pocket records of two bytes and six 32-bit values, then the trailer tag and the
// weighted piece. Its size is SaveStateSize(n), the size both slots of the file have.
std::vector<uint8_t> WriteState(const TGameRecord& g)
{
    const int32_t n = PieceCount(g);
    // Zero-filled, so the two unused leading words are written as 0.
    std::vector<uint8_t> out(static_cast<size_t>(SaveStateSize(n)), 0);
    uint8_t* p = out.data();
    PutLE32(p + 8, static_cast<uint32_t>(g.lBkg));
    for (int32_t i = 0; i < 6; ++i)
        PutLE32(p + 12 + 4 * i, static_cast<uint32_t>(g.WinBkg[i]));
    p += SAVE_BKG_SIZE;
    const PLAY_SCHEME& c = g.Play;
    const uint8_t scheme[SAVE_SCHEME_SIZE] = {
        c.RotCW_Button,  c.RotCW_Shift,  c.RotCCW_Button,       c.RotCCW_Shift,
        c.MoveOW_Button, c.MoveOW_Shift, uint8_t{c.bSingleWin}, uint8_t{c.bClickToDrag}};
    std::memcpy(p, scheme, sizeof scheme);
    p += SAVE_SCHEME_SIZE;
    for (int32_t k = 0; k < n; ++k, p += SAVE_TILE_SIZE)
        PutTile(p, g.Pieces[static_cast<size_t>(k)]);
    for (int32_t w = MW_POCKET0; w <= MW_POCKET3; ++w, p += SAVE_POCKET_SIZE) {
        const TMyWin& win = g.Field.win[w];
        p[0] = 0;
        p[1] = win.visible ? 1 : 0;
        PutLE32(p + 2, static_cast<uint32_t>(win.frame.Left));
        PutLE32(p + 6, static_cast<uint32_t>(win.frame.Top));
        PutLE32(p + 10, static_cast<uint32_t>(win.frame.Right));
        PutLE32(p + 14, static_cast<uint32_t>(win.frame.Bottom));
        PutLE32(p + 18, static_cast<uint32_t>(win.scrollX));
        PutLE32(p + 22, static_cast<uint32_t>(win.scrollY));
    }
    PutLE32(p, static_cast<uint32_t>(SAVE_TRAILER_TAG));
    const int32_t weighted = g.Field.weight.weighted;
    // A weighted index outside the pieces is written as -1, which ParseState reads as none.
    PutLE32(p + 4, static_cast<uint32_t>(weighted >= 0 && weighted < n ? weighted : -1));
    return out;
}

bool ReadSavedGame(TGameRecord& g, const std::string& path, TSaveReadMode mode, TSaveRead& out,
                   const std::string& caption)
{
    out.Error = TMessage{};
    TFilePtr f;
    int64_t size = 0;
    if (!OpenForRead(path, f, size, &out.Error, MS_SavedGameFileTooLarge))
        return false;
    TScratch s;
    if (!ReadHead(f.get(), size, s.head, &out.Error))
        return false;
    s.jig = s.head.jig;
    // A saved game holds a single side at index 0; SideOfs[0] is set later to where the picture
    // block starts, the NextOfs after the thumbnail.
    s.jig.SideNum = 1;
    s.jig.SideInd = 0;

    if (mode != SAVE_OPEN) {
        TBlockInfo b;
        if (!ReadThumb(f.get(), size, s.thumb, b, &out.Error))
            return false;
        s.jig.SideOfs[0] = static_cast<int32_t>(b.NextOfs);
        // The open dialog refuses a file whose blocks do not add up, and
        // one whose state is damaged; the thumbnail lists look no further
        // than the thumbnail.
        for (int32_t i = 0; i < 3; ++i)
            if (!SkipBlock(f.get(), size, &b, &out.Error))
                return false;
        // The three SkipBlock calls pass picture, map and info, so b.NextOfs is the end of the
        // blocks and the state must not start before it.
        if (s.head.stateOfs < b.NextOfs)
            return Fail(&out.Error, MS_SaveStateInBlock);
        if (mode == SAVE_EXAMINE && !ReadState(f.get(), size, b.NextOfs, s, &out.Error))
            return false;
        // Only the examine mode fills the dialog's record and name; the game's pictures and pieces
        // stay as they were.
        if (mode == SAVE_EXAMINE) {
            g.DlgJigP = s.jig;
            g.Files.sSolveJigName = ShownName(s.head.name);
        }
        out.Thumb = std::move(s.thumb);
        return true;
    }

    const bool looks = g.Opt.EmbossStyle != 0 || g.Opt.WoodStyle != 0;
    // Five steps as a base; rotation adds three turned pictures and three turned maps; the looks
    // add one step, or four with rotation.
    int32_t steps = 5;
    if (s.jig.Rotate)
        steps += 6;
    if (looks)
        steps += s.jig.Rotate ? 4 : 1;
    ProgressStart(g, caption, steps);
    TBlockInfo b;
    if (!ReadThumb(f.get(), size, s.thumb, b, &out.Error) ||
        !ReadForPlay(g, f.get(), size, s, &out.Error)) {
        // Everything so far went into s, so a failure returns with the previous game untouched.
        ProgressEnd(g);
        return false;
    }
    f.reset();
    s.jig.SideOfs[0] = static_cast<int32_t>(b.NextOfs);
    // bJigLoaded is false while the game is being replaced and becomes true again only after the
    // looks are built.
    g.Files.bJigLoaded = false;
    TakeOver(g, s);
    ProgressStep(g);
    SortPieces(g, false);
    BuildLooks(MakeCutJob(g));
    ProgressEnd(g);
    g.Files.sSolve = path;
    g.Files.bJigLoaded = true;
    return true;
}

// Writes only the state into the saved game at path, when it is this very game laid out as
// SaveGame writes it: same seed, name and JIG_P, with two slots after the blocks. The new state
// goes into the slot the header does not point at and is synced, then the pointer at byte 15 is
// switched and synced, so a crash leaves the header pointing at one whole state. Any mismatch
// returns false and the caller falls back to a full save.
bool UpdateStateInPlace(TGameRecord& g, const std::string& path, ISaveFaults* faults)
{
    const JIG_P& p = g.CurJigP;
    const int32_t n = p.TotalTileNum;
    if (n <= 0 || static_cast<size_t>(n) > g.Pieces.size())
        return false;
    TFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int64_t size = st.st_size;
    // Refuses a range outside the file before pread, so a damaged length cannot read past the end.
    auto readAt = [&fd, size](int64_t ofs, uint8_t* out, size_t len) {
        if (ofs < 0 || ofs > size - static_cast<int64_t>(len))
            return false;
        return ::pread(fd.fd, out, len, static_cast<off_t>(ofs)) == static_cast<ssize_t>(len);
    };

    uint8_t head[SAVE_HEADER_SIZE];
    if (!readAt(0, head, sizeof head) || !IsSaveMagic(head) || GetLEI32(head + 11) != p.GameSeed)
        return false;
    const int32_t stateOfs = GetLEI32(head + 15);
    const int32_t nameLen = GetLEI32(head + 19);
    const std::string name = StoredName(g.Files.sJigName);
    // The stored name must be exactly the one a full save would write now; a changed name makes
    // the caller write the whole file.
    if (nameLen != static_cast<int32_t>(name.size()) + 1)
        return false;
    uint8_t rest[SAVE_NAME_MAX + SAVE_JIG_SIZE];
    if (!readAt(SAVE_HEADER_SIZE, rest, static_cast<size_t>(nameLen) + SAVE_JIG_SIZE) ||
        std::memcmp(rest, name.c_str(), static_cast<size_t>(nameLen)) != 0 ||
        !SameJig(GetJig(rest + nameLen), p))
        return false;

    // Where the blocks end: the first slot.
    int64_t ofs = SAVE_HEADER_SIZE + int64_t{nameLen} + SAVE_JIG_SIZE;
    // Walks the four blocks by their length words; a length reaching past the file's end fails.
    for (int32_t i = 0; i < 4; ++i) {
        uint8_t raw[4];
        if (!readAt(ofs, raw, sizeof raw))
            return false;
        const int32_t len = GetLEI32(raw);
        if (len < 0 || len > size - ofs - 4)
            return false;
        ofs += 4 + int64_t{len};
    }
    const int64_t slotA = ofs;
    const int64_t slotSize = SaveStateSize(n);
    const int64_t slotB = slotA + slotSize;
    // Both slots must fit in JIG_MAX_FILE_SIZE, the bound SaveGame keeps for its two copies.
    if (slotB + slotSize > JIG_MAX_FILE_SIZE)
        return false;
    int64_t target = 0;
    // Example: after a full save stateOfs is slotA and the file ends at slotB + slotSize, so the
    // new state goes to slotB; the next update finds stateOfs at slotB and writes slotA. A file
    // ending at slotB has only one slot, and it grows by the write.
    if (stateOfs == slotA && (size == slotB || size == slotB + slotSize))
        target = slotB;
    else if (stateOfs == slotB && size == slotB + slotSize)
        target = slotA;
    else
        return false; // not laid out as we write: a full save is the safe way

    const std::vector<uint8_t> state = WriteState(g);
    uint8_t pointer[4];
    PutLE32(pointer, static_cast<uint32_t>(target));
    // The order is state, sync, pointer, sync: the header is switched only once the new state is
    // on disk; the pointer write is whole or nothing, and Close reports a late write error.
    return WriteStep(faults, fd.fd, target, state.data(), state.size()) &&
           SyncStep(faults, fd.fd) &&
           WriteStep(faults, fd.fd, 15, pointer, sizeof pointer, false) &&
           SyncStep(faults, fd.fd) && fd.Close();
}

namespace {

// Whether the bitmap's block, as BmpWriteMemory writes it, stays within the
// reader's limit.
bool BmpFitsSave(const TMyBmp& b)
{
    // A BMP block is 54 header bytes plus rows padded to 4 bytes: a 24-bit row of 1001 pixels has
    // 24024 bits, and (24024 + 31) / 32 * 4 = 3004 bytes.
    const int64_t bits = int64_t{b.width} * 8 * b.bytesPerPixel;
    return 54 + (bits + 31) / 32 * 4 * b.height <= SAVE_MAX_PICTURE_BYTES;
}

} // namespace

bool SavedGameFits(int32_t w, int32_t h, TMessage* why)
{
    // Both the picture and its cut map, which is CUT_BAND pixels larger in each direction, must
    // fit the reader's block limit.
    if (SaveBmpBytes(w, h) > SAVE_MAX_PICTURE_BYTES ||
        SaveBmpBytes(int64_t{w} + CUT_BAND, int64_t{h} + CUT_BAND) > SAVE_MAX_PICTURE_BYTES)
        return Fail(why, MS_TooLargeAtOriginalSize);
    return true;
}

bool SaveGame(TGameRecord& g, const std::string& path, bool autoSave, const std::string& caption,
              TMessage* failure, ISaveFaults* faults)
{
    TBusyGuard busy(g.bBusy);
    FILE_NAMES& files = g.Files;
    const bool toAutoSave = SamePath(path, files.sAutoSave);
    ProgressStart(g, caption, 1);

    // The whole file goes to a temporary file of its own beside path, so
    // two saves never share one and the rename stays on one file system.
    TSaveFile file(path, faults);
    auto failed = [&g, &file, failure](TMessage error) {
        ProgressEnd(g);
        file.Discard();
        return Fail(failure, std::move(error));
    };
    const JIG_P& p = g.CurJigP;
    const int32_t n = p.TotalTileNum;
    // Nothing is saved unless a game is loaded with all its pieces, its picture and its cut map.
    if (!files.bJigLoaded || n <= 0 || static_cast<size_t>(n) > g.Pieces.size() ||
        g.PicBmp[0].width <= 0 || g.MaskBmp[0].width <= 0)
        return failed(ErrorMessage(MS_NoGameToSave));
    if (path.empty())
        return failed(ErrorMessage(MS_SaveNoFileName));
    if (!BmpFitsSave(g.PicBmp[0]) || !BmpFitsSave(g.MaskBmp[0]))
        return failed(ErrorMessage(MS_TooLargeAtOriginalSize));

    // An autosave, or a save to the autosave file, leaves the game marked as modified; only a save
    // to the player's own file clears it.
    auto done = [&g, autoSave, toAutoSave]() {
        g.bAutoSaveDue = false;
        if (!autoSave && !toAutoSave)
            g.bModified = false;
    };
    // A user save brings the autosave file up to date as well; failing
    // that costs nothing, the player's own file holds the game. Returns
    // whether the autosave file got another game's thumbnail.
    auto updateAutoSave = [&]() {
        // Nothing to do when this save is the autosave itself or no autosave file is named;
        // otherwise the autosave is updated in place and copied whole only when that fails.
        if (autoSave || toAutoSave || files.sAutoSave.empty() ||
            UpdateStateInPlace(g, files.sAutoSave, faults))
            return false;
        return CopyFileAtomic(path, files.sAutoSave, nullptr, faults);
    };
    auto finished = [&](bool written) {
        const bool autoSaveChanged = updateAutoSave();
        done();
        if (g.FrontEnd) {
            if (written && !autoSave)
                g.FrontEnd->ThumbChanged(fs::path(path).filename().string());
            if ((written && autoSave) || autoSaveChanged)
                g.FrontEnd->ThumbChanged(fs::path(files.sAutoSave).filename().string());
        }
        ProgressEnd(g);
        return true;
    };
    // The file on disk already holds this game, so only its state is rewritten; the one progress
    // step is closed and no thumbnail changes.
    if (UpdateStateInPlace(g, path, faults)) {
        ProgressStep(g);
        return finished(false);
    }
    // Four steps: one after each of the first three blocks and one after the commit.
    ProgressStart(g, caption, 4);

    auto writeFailed = [&]() {
        return failed(ErrorMessage(MS_CantSaveGame, path, std::strerror(file.Error())));
    };
    if (!file.Open())
        return writeFailed();
    const std::string name = StoredName(files.sJigName);
    const int32_t nameLen = static_cast<int32_t>(name.size()) + 1;

    // The blocks are made first, so the state's offset is known before
    // anything is written.
    std::vector<uint8_t> blocks[4];
    const uint8_t keys[4] = {SAVE_THUMB_KEY, SAVE_PICTURE_KEY, SAVE_MASK_KEY, SAVE_INFO_KEY};
    if (!ThumbBytes(g, blocks[0]) || !BmpWriteMemory(g.PicBmp[0], blocks[1]) ||
        !BmpWriteMemory(g.MaskBmp[0], blocks[2]))
        return failed(ErrorMessage(MS_SaveNoMemory));
    blocks[3] = InfoBytes(g.InfoText);
    // The state follows the header, name and JIG_P record and the four blocks, each block adding
    // its 4 length bytes and its size.
    int64_t stateOfs = SAVE_HEADER_SIZE + int64_t{nameLen} + SAVE_JIG_SIZE;
    for (const std::vector<uint8_t>& b : blocks)
        stateOfs += 4 + static_cast<int64_t>(b.size());
    const std::vector<uint8_t> state = WriteState(g);
    // Room for two copies of the state, the second being the slot UpdateStateInPlace later
    // switches to.
    if (stateOfs + 2 * static_cast<int64_t>(state.size()) > JIG_MAX_FILE_SIZE)
        return failed(ErrorMessage(MS_SaveTooLarge));

    std::vector<uint8_t> head(static_cast<size_t>(SAVE_HEADER_SIZE + nameLen + SAVE_JIG_SIZE), 0);
    std::memcpy(head.data(), SAVE_MAGIC, sizeof SAVE_MAGIC);
    PutLE32(head.data() + 11, static_cast<uint32_t>(p.GameSeed));
    PutLE32(head.data() + 15, static_cast<uint32_t>(stateOfs));
    PutLE32(head.data() + 19, static_cast<uint32_t>(nameLen));
    std::memcpy(head.data() + SAVE_HEADER_SIZE, name.data(), name.size());
    PutJig(head.data() + SAVE_HEADER_SIZE + nameLen, p);

    auto put = [&file](const uint8_t* data, size_t len) { return file.Write(data, len); };
    if (!put(head.data(), head.size()))
        return writeFailed();
    for (int32_t i = 0; i < 4; ++i) {
        std::vector<uint8_t>& b = blocks[i];
        uint8_t len[4];
        PutLE32(len, static_cast<uint32_t>(b.size()));
        // Each block is scrambled in place with its own key after its length is taken, and its
        // memory is freed as soon as it is written.
        ScrambleBytes(b.data(), b.size(), keys[i], false);
        if (!put(len, sizeof len) || !put(b.data(), b.size()))
            return writeFailed();
        std::vector<uint8_t>().swap(b);
        if (i < 3)
            ProgressStep(g);
    }
    // Commit syncs the file and renames it over path. Should only the
    // folder's sync fail, the new game is in place but may not survive a
    // crash: that is still a failure, and the game stays modified.
    if (!put(state.data(), state.size()) || !put(state.data(), state.size()) || !file.Commit())
        return writeFailed();
    ProgressStep(g);

    return finished(true);
}

void AutoSaveTick(TGameRecord& g, double nowDays, const std::string& caption, TMessages* messages)
{
    if (!g.Files.bJigLoaded || !g.AutoSave_bEnabled || !g.bAutoSaveDue || g.bBusy)
        return;
    // Waits until AutoSave_dInterval has passed since the last autosave, in the same unit as
    // nowDays.
    if (nowDays - g.AutoSave_dLast < g.AutoSave_dInterval)
        return;
    std::error_code ec;
    // No autosave while sTempSolve exists, or when its existence cannot be told.
    if (g.Files.sTempSolve.empty() || fs::exists(g.Files.sTempSolve, ec) || ec)
        return;
    // dLast moves even when the save fails, so a failing autosave is tried again only after
    // another interval.
    g.AutoSave_dLast = nowDays;
    TMessage failure;
    if (!SaveGame(g, g.Files.sAutoSave, true, caption, &failure) && messages)
        messages->push_back(std::move(failure));
}
