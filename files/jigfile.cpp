/*
 * Reads and writes jigsaw files and the length-prefixed, scrambled blocks they share with saved
 * games. Each block reader (ReadBlock, ReadBlockMemory, SkipBlock) starts at the file's current
 * position and leaves it just after the block, so callers must visit blocks in layout order.
 * Examining a file checks the header and thumbnail and fills the dialog's DlgJigP. Opening relies
 * on those values to find the chosen side's info text and picture, unpacks the picture into a
 * scratch file, and then checks its real size against the header. Writing goes the other way:
 * BuildJigsaw assembles the header and three blocks in memory, and WriteFileAtomic saves them.
 */
#include "files/jigfile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/bytes.h"
#include "base/errorkeys.h"
#include "base/text.h"
#include "files/gamerecord.h"
#include "platform/bmpfile.h"
#include "platform/jpeg.h"
#include "platform/picture.h"
#include "platform/savefile.h"
#include "ui/lang.h"

namespace fs = std::filesystem;

namespace {

bool ReadExact(std::FILE* f, void* out, size_t n)
{
    // A short read, whether from end of file or an error, counts as failure; reading zero bytes
    // always succeeds.
    return std::fread(out, 1, n, f) == n;
}

bool SeekTo(std::FILE* f, int64_t ofs)
{
    return fseeko(f, static_cast<off_t>(ofs), SEEK_SET) == 0;
}

// Reads a block's length at f's position and checks it against the rest of
// the file and the caller's limit; leaves f at the block's first byte.
bool ReadBlockLength(std::FILE* f, int64_t fileSize, int64_t maxLength, TBlockInfo& b,
                     TMessage* error)
{
    // The position is needed to tell how much of the file lies beyond the length field.
    const int64_t pos = ftello(f);
    if (pos < 0)
        return Fail(error, MS_FileUnreadable);
    uint8_t raw[4];
    // At least four bytes must remain for the length itself; a file ending mid-field is reported
    // as cut rather than unreadable.
    if (pos > fileSize - 4 || !ReadExact(f, raw, sizeof raw))
        return Fail(error, MS_BlockLengthCut);
    const int32_t len = GetLEI32(raw);
    if (len < 0)
        return Fail(error, MS_BlockNegative);
    // The content must fit in what remains after the length field. For example, with fileSize 100
    // and pos 90, lengths up to 6 pass and 7 fails.
    if (len > fileSize - pos - 4)
        return Fail(error, MS_BlockPastEnd);
    if (len > maxLength)
        return Fail(error, MS_BlockTooLarge, len);
    b.Length = len;
    // NextOfs is where the following block's length field starts; SkipBlock seeks straight there.
    b.NextOfs = pos + 4 + len;
    return true;
}

struct THeader {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Code = 0;
};

bool ReadHeader(std::FILE* f, int64_t fileSize, THeader& h, TMessage* error)
{
    uint8_t raw[JIG_HEADER_SIZE];
    // Seeking to 0 first lets this be called on a file whose position is elsewhere; on success f
    // is left at offset 27, the thumbnail block.
    if (fileSize < JIG_HEADER_SIZE || !SeekTo(f, 0) || !ReadExact(f, raw, sizeof raw) ||
        std::memcmp(raw, JIG_MAGIC, sizeof JIG_MAGIC) != 0)
        return Fail(error, MS_NotJigsaw);
    TByteReader r(raw, sizeof raw);
    r.Skip(sizeof JIG_MAGIC);
    h.Width = r.I32();
    h.Height = r.I32();
    const uint8_t n = r.U8();
    // A longer count would point past the ten bytes of the string.
    if (n > JIG_CODE_MAX)
        return Fail(error, MS_JigCodeDamaged);
    // Byte 17 is the count and the characters follow it, so raw[17 + n] is the last character. For
    // n = 3 this is raw[20]; for n = 0 it is the count byte itself, 0. Since n is at most 9, the
    // index stays inside the 27-byte header.
    h.Code = raw[17 + n];
    // The product is taken in 64 bits, because two sides that each pass JIG_MAX_SIDE could
    // overflow an int32 when multiplied.
    if (h.Width <= 0 || h.Height <= 0 || h.Width > JIG_MAX_SIDE || h.Height > JIG_MAX_SIDE ||
        int64_t{h.Width} * h.Height > PICTURE_MAX_PIXELS)
        return Fail(error, MS_JigSizeInvalid, h.Width, h.Height);
    return true;
}

bool DecodeThumb(const std::vector<uint8_t>& data, TJigRead& out)
{
    TMyBmp decoded;
    // The format is taken from the bytes, not from any name, since a thumbnail may be either JPEG
    // or BMP.
    switch (SniffPictureMemory(data.data(), data.size())) {
    case PIC_JPEG:
        if (!JpegDecodeMemory(data.data(), data.size(), decoded, &out.Error,
                              JIG_MAX_THUMB_PIXELS)) {
            // Only a refused JPEG sets this flag, so the dialog can show the decoder's message as
            // well; a BMP failure leaves it false.
            out.ThumbDecodeFailed = true;
            return false;
        }
        break;
    case PIC_BMP:
        if (!BmpReadMemory(data.data(), data.size(), decoded, &out.Error))
            return false;
        break;
    default:
        return Fail(&out.Error, MS_ThumbNotPicture);
    }
    // A 24-bit result is moved straight into out.Thumb; any other depth is converted into a 24-bit
    // copy, as TJigRead promises.
    if (decoded.bytesPerPixel == 3) {
        out.Thumb = std::move(decoded);
        return true;
    }
    if (!BmpCopyFromBitmap(out.Thumb, decoded))
        return Fail(&out.Error, MS_ThumbNoMemory);
    return true;
}

// The size a JPEG's first frame header gives, walking the segments before
// it. Real files have a few dozen; far more is not a picture we made.
bool JpegFileSize(std::FILE* f, int64_t fileSize, int32_t& w, int32_t& h)
{
    constexpr int MAX_SEGMENTS = 10000;
    uint8_t b[2];
    // The file must begin with the two-byte JPEG start marker; anything else is not walked.
    if (!SeekTo(f, 0) || !ReadExact(f, b, 2) || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    for (int seg = 0; seg < MAX_SEGMENTS; seg++) {
        int c = std::fgetc(f);
        if (c != 0xFF)
            return false;
        // Runs of fill bytes before a marker are skipped, so the first byte that is not 0xFF is
        // the marker.
        while (c == 0xFF)
            c = std::fgetc(f);
        if (c == EOF)
            return false;
        const auto marker = static_cast<uint8_t>(c);
        // These markers carry no length field, so the next segment follows at once.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00)
            return false; // the picture data starts without a frame header
        if (!ReadExact(f, b, 2))
            return false;
        // The big-endian length includes its own two bytes, so a value below 2 cannot be valid,
        // and the skip at the end subtracts them.
        const int len = b[0] << 8 | b[1];
        if (len < 2)
            return false;
        // Every marker from C0 to CF starts a frame header except the three excluded here.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            uint8_t sof[5];
            if (len < 7 || !ReadExact(f, sof, sizeof sof))
                return false;
            // After the length come a precision byte, then the height and the width, each
            // big-endian in two bytes.
            h = sof[1] << 8 | sof[2];
            w = sof[3] << 8 | sof[4];
            return true;
        }
        const int64_t next = ftello(f) + (len - 2);
        if (next > fileSize || !SeekTo(f, next))
            return false;
    }
    return false;
}

bool BmpFileSize(std::FILE* f, int32_t& w, int32_t& h)
{
    uint8_t head[26];
    // The first 18 bytes cover the 14-byte file header and the 4-byte size of the info header that
    // follows it.
    if (!SeekTo(f, 0) || !ReadExact(f, head, 18))
        return false;
    const uint32_t infoSize = GetLE32(head + 14);
    // A 12-byte info header holds 16-bit sizes; larger ones hold signed 32-bit sizes.
    if (infoSize == 12) {
        if (!ReadExact(f, head + 18, 4))
            return false;
        w = GetLE16(head + 18);
        h = GetLE16(head + 20);
        return true;
    }
    if (!ReadExact(f, head + 18, 8))
        return false;
    w = GetLEI32(head + 18);
    const int32_t rawH = GetLEI32(head + 22);
    // INT32_MIN has no positive counterpart, so it cannot be turned into a height.
    if (rawH == INT32_MIN)
        return false;
    // A negative height marks rows stored top-down; only its magnitude is the picture's height.
    h = rawH < 0 ? -rawH : rawH;
    return true;
}

// The unpacked picture must be what DecodePicture reads and of the size the
// header promised: the game cuts ImageW x ImageH pixels out of it.
bool CheckPicture(const std::string& path, const THeader& header, TMessage* error)
{
    TFilePtr f;
    int64_t size = 0;
    if (!OpenForRead(path, f, size, error, MS_JigsawFileTooLarge))
        return false;
    uint8_t head[12] = {};
    // A short file still gets sniffed, because only the bytes actually read (got) are passed on;
    // the size readers then seek back to 0 themselves.
    const size_t got = std::fread(head, 1, sizeof head, f.get());
    const TPictureKind kind = SniffPictureMemory(head, got);
    int32_t w = 0;
    int32_t h = 0;
    bool known = false;
    if (kind == PIC_JPEG) {
        // Only JFIF JPEGs are accepted here, matching what MakeJigsaw insists on when encoding.
        if (!IsJfifMemory(head, got))
            return Fail(error, MS_JigPictureNotJfif);
        known = JpegFileSize(f.get(), size, w, h);
    } else if (kind == PIC_BMP) {
        known = BmpFileSize(f.get(), w, h);
    } else {
        return Fail(error, MS_JigPictureKind);
    }
    if (!known)
        return Fail(error, MS_JigPictureDamaged);
    if (w != header.Width || h != header.Height)
        return Fail(error, MS_JigPictureSize, w, h, header.Width, header.Height);
    return true;
}

bool ReadForPlay(TGameRecord& g, std::FILE* f, int64_t size, TJigRead& out)
{
    // These are the values a previous JIG_EXAMINE of this file left in the dialog record.
    const JIG_P& p = g.DlgJigP;
    THeader header;
    if (!ReadHeader(f, size, header, &out.Error))
        return false;
    // The file may have changed since the open dialog examined it.
    if (header.Width != p.ImageW || header.Height != p.ImageH)
        return Fail(&out.Error, MS_JigChanged);
    // SideOfs holds one offset per side; the chosen side must be one of them.
    constexpr int32_t maxSides = sizeof(JIG_P::SideOfs) / sizeof(JIG_P::SideOfs[0]);
    if (p.SideNum < 1 || p.SideNum > maxSides || p.SideInd < 0 || p.SideInd >= p.SideNum)
        return Fail(&out.Error, MS_JigNoSide, p.SideInd);
    // With one side, as examine leaves it, this is SideOfs[0], the first byte after the thumbnail
    // block.
    const int64_t start = p.SideOfs[p.SideNum - 1];
    // No info block can start before the 27-byte header plus the thumbnail's 4-byte length field.
    if (start < JIG_HEADER_SIZE + 4 || start > size || !SeekTo(f, start))
        return Fail(&out.Error, MS_JigChanged);

    TBlockInfo b;
    // All SideNum info blocks are passed in order, each with its own key JIG_INFO_KEY + i, and
    // only the chosen one is unscrambled. Afterwards f stands at the first picture block.
    for (int32_t i = 0; i < p.SideNum; i++) {
        if (i != p.SideInd) {
            if (!SkipBlock(f, size, &b, &out.Error))
                return false;
            continue;
        }
        std::vector<uint8_t> text;
        const auto key = static_cast<uint8_t>(JIG_INFO_KEY + i);
        if (!ReadBlockMemory(f, size, key, true, JIG_MAX_INFO_BYTES, text, &b, &out.Error))
            return false;
        out.Info = DecodeTextFile(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    }
    const std::string& target = g.Files.sTempBmp;
    if (target.empty())
        return Fail(&out.Error, MS_NoScratchFile);
    // Picture blocks follow in side order, so the blocks before the chosen side are skipped.
    for (int32_t j = 0; j < p.SideInd; j++) {
        if (!SkipBlock(f, size, &b, &out.Error))
            return false;
    }
    const auto key = static_cast<uint8_t>(JIG_PICTURE_KEY + p.SideInd);
    // The picture's limit is BMP_MAX_FILE_SIZE; MakeJigsaw refuses to store larger pictures for
    // this reason.
    if (!ReadBlock(f, size, key, true, target, static_cast<int64_t>(BMP_MAX_FILE_SIZE), &b,
                   &out.Error))
        return false;
    // A picture of the wrong kind or size is deleted, so no later step finds a scratch file that
    // disagrees with DlgJigP.
    if (!CheckPicture(target, header, &out.Error)) {
        std::error_code ec;
        fs::remove(target, ec);
        return false;
    }
    return true;
}

} // namespace

bool OpenForRead(const std::string& path, TFilePtr& f, int64_t& size, TMessage* error,
                 TErrorKey<1> tooLarge)
{
    std::error_code ec;
    // Directories and other special files are refused before any open is tried.
    if (!fs::is_regular_file(path, ec))
        return Fail(error, MS_NoSuchFile, path);
    f.reset(std::fopen(path.c_str(), "rb"));
    if (!f)
        return Fail(error, MS_FileNotOpened, path);
    // The size comes from seeking to the end and back, so f is at offset 0 on success.
    if (fseeko(f.get(), 0, SEEK_END) != 0)
        return Fail(error, MS_FileNotRead, path);
    size = ftello(f.get());
    if (size < 0 || fseeko(f.get(), 0, SEEK_SET) != 0)
        return Fail(error, MS_FileNotRead, path);
    // Because of this limit, any size that passes fits in the 32-bit length of a block.
    if (size > JIG_MAX_FILE_SIZE)
        return Fail(error, tooLarge, path);
    return true;
}

uint8_t ScrambleBytes(uint8_t* data, size_t n, uint8_t key, bool rotate)
{
    // Without rotation every byte uses the same key, and the key comes back unchanged.
    if (!rotate) {
        for (size_t i = 0; i < n; i++)
            data[i] ^= key;
        return key;
    }
    for (size_t i = 0; i < n; i++) {
        data[i] ^= key;
        // Each byte's key is the previous one turned right. For example, 0x3C is followed by 0x1E,
        // 0x0F and 0x87.
        key = RotateKey(key);
    }
    return key;
}

bool ReadBlock(std::FILE* f, int64_t fileSize, uint8_t key, bool rotate, const std::string& target,
               int64_t maxLength, TBlockInfo* info, TMessage* error)
{
    TBlockInfo b;
    if (!ReadBlockLength(f, fileSize, maxLength, b, error))
        return false;
    // The target is created only after the length has passed its checks, so a refused block never
    // truncates an existing file.
    TFilePtr out(std::fopen(target.c_str(), "wb"));
    if (!out)
        return Fail(error, MS_ScratchUnwritable, target);
    // The buffer is never larger than the block, so a zero-length block allocates nothing and
    // produces an empty file.
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(b.Length, BLOCK_CHUNK)));
    bool ok = true;
    for (int64_t left = b.Length; left > 0 && ok;) {
        const auto n = static_cast<size_t>(std::min<int64_t>(left, BLOCK_CHUNK));
        if (!ReadExact(f, chunk.data(), n)) {
            ok = Fail(error, MS_BlockCut);
            break;
        }
        // The returned key is carried into the next chunk, so chunked unscrambling matches a
        // single pass over the whole block.
        key = ScrambleBytes(chunk.data(), n, key, rotate);
        if (std::fwrite(chunk.data(), 1, n, out.get()) != n)
            ok = Fail(error, MS_ScratchUnwritable, target);
        left -= static_cast<int64_t>(n);
    }
    // The stream is released from the smart pointer so it is closed exactly once, and a failing
    // close, which can mean lost buffered data, is caught.
    if (std::fclose(out.release()) != 0 && ok)
        ok = Fail(error, MS_ScratchUnwritable, target);
    if (!ok) {
        std::error_code ec;
        // A partial output is removed, so a failed read leaves no truncated target behind.
        fs::remove(target, ec);
        return false;
    }
    if (info)
        *info = b;
    return true;
}

bool ReadBlockMemory(std::FILE* f, int64_t fileSize, uint8_t key, bool rotate, size_t maxLength,
                     std::vector<uint8_t>& out, TBlockInfo* info, TMessage* error)
{
    TBlockInfo b;
    // Block lengths are signed 32-bit, so no caller limit above INT32_MAX can mean anything.
    const int64_t limit = static_cast<int64_t>(std::min<size_t>(maxLength, INT32_MAX));
    if (!ReadBlockLength(f, fileSize, limit, b, error))
        return false;
    std::vector<uint8_t> data(static_cast<size_t>(b.Length));
    if (!ReadExact(f, data.data(), data.size()))
        return Fail(error, MS_BlockCut);
    // The key returned is not needed, because the whole block is unscrambled in one pass.
    ScrambleBytes(data.data(), data.size(), key, rotate);
    // out is replaced only on success; on failure the caller's vector is left as it was.
    out = std::move(data);
    if (info)
        *info = b;
    return true;
}

bool SkipBlock(std::FILE* f, int64_t fileSize, TBlockInfo* info, TMessage* error)
{
    TBlockInfo b;
    // No size limit applies beyond the block fitting in the file, since nothing is read into
    // memory.
    if (!ReadBlockLength(f, fileSize, INT32_MAX, b, error))
        return false;
    if (!SeekTo(f, b.NextOfs))
        return Fail(error, MS_FileUnreadable);
    if (info)
        *info = b;
    return true;
}

bool WriteBlock(std::FILE* f, uint8_t key, bool rotate, const std::string& source, TMessage* error)
{
    TFilePtr in;
    int64_t size = 0;
    if (!OpenForRead(source, in, size, error, MS_JigsawFileTooLarge))
        return false;
    uint8_t raw[4];
    // Only the size found when the file was opened is written; the copy below fails if fewer bytes
    // turn up.
    PutLE32(raw, static_cast<uint32_t>(size)); // OpenForRead keeps it within INT32_MAX
    if (std::fwrite(raw, 1, sizeof raw, f) != sizeof raw)
        return Fail(error, MS_FileUnwritable);
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(size, BLOCK_CHUNK)));
    for (int64_t left = size; left > 0;) {
        const auto n = static_cast<size_t>(std::min<int64_t>(left, BLOCK_CHUNK));
        // The length is written already: a file that shrinks meanwhile
        // would leave a block that lies about its size.
        if (!ReadExact(in.get(), chunk.data(), n))
            return Fail(error, MS_FileChangedWriting, source);
        key = ScrambleBytes(chunk.data(), n, key, rotate);
        if (std::fwrite(chunk.data(), 1, n, f) != n)
            return Fail(error, MS_FileUnwritable);
        left -= static_cast<int64_t>(n);
    }
    return true;
}

bool AppendBlock(std::vector<uint8_t>& out, uint8_t key, bool rotate, const uint8_t* data,
                 size_t size)
{
    // The length field is 32 bits, so larger data cannot be described.
    if (size > static_cast<size_t>(INT32_MAX))
        return false;
    TByteWriter w(out);
    w.U32(static_cast<uint32_t>(size));
    const size_t at = w.Size();
    w.Bytes(data, size);
    // Scrambling starts at the first data byte; the length field stays plain.
    ScrambleBytes(out.data() + at, size, key, rotate);
    return true;
}

bool ReadJigsaw(TGameRecord& g, const std::string& path, TJigReadMode mode, TJigRead& out)
{
    // Results of an earlier call are cleared, so a caller never sees a stale error or flag.
    out.Error = TMessage{};
    out.ThumbDecodeFailed = false;
    if (!HasExtension(path, g.Files.sJigExt))
        return Fail(&out.Error, MS_NotJigsawName, path);
    TFilePtr f;
    int64_t size = 0;
    if (!OpenForRead(path, f, size, &out.Error, MS_JigsawFileTooLarge))
        return false;
    // Opening skips the thumbnail entirely and trusts DlgJigP for the block offsets.
    if (mode == JIG_OPEN)
        return ReadForPlay(g, f.get(), size, out);

    THeader header;
    if (!ReadHeader(f.get(), size, header, &out.Error))
        return false;
    std::vector<uint8_t> thumb;
    TBlockInfo b;
    // The thumbnail block follows the header directly, and ReadHeader leaves f at its length
    // field.
    if (!ReadBlockMemory(f.get(), size, JIG_THUMB_KEY, false, JIG_MAX_THUMB_BYTES, thumb, &b,
                         &out.Error))
        return false;
    // The file is closed before decoding, which needs only the bytes already in memory.
    f.reset();
    if (!DecodeThumb(thumb, out))
        return false;
    // DlgJigP is written only after the header and thumbnail have both passed, so a failed examine
    // leaves it unchanged.
    if (mode == JIG_EXAMINE) {
        JIG_P& p = g.DlgJigP;
        p.SideNum = 1;
        p.SideInd = 0;
        p.SideOfs[0] = static_cast<int32_t>(b.NextOfs);
        p.ImageW = header.Width;
        p.ImageH = header.Height;
        p.JigCode = header.Code;
        ComputeFitSize(p, g.FitAreaW, g.FitAreaH);
    }
    return true;
}

bool BuildJigsaw(const TJigContent& c, std::vector<uint8_t>& out, TMessage* error)
{
    if (c.Code.size() > static_cast<size_t>(JIG_CODE_MAX))
        return Fail(error, MS_CodeTooLong, JIG_CODE_MAX);
    const uint64_t total =
        JIG_HEADER_SIZE + 12 + uint64_t{c.Thumb.size()} + c.Info.size() + c.Picture.size();
    if (total > static_cast<uint64_t>(JIG_MAX_FILE_SIZE))
        return Fail(error, MS_JigsawWouldBeTooLarge);
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(total));
    TByteWriter head(bytes);
    head.Bytes(JIG_MAGIC, sizeof JIG_MAGIC);
    head.I32(c.Width);
    head.I32(c.Height);
    head.U8(static_cast<uint8_t>(c.Code.size()));
    head.Bytes(c.Code.data(), c.Code.size());
    head.Pad(static_cast<size_t>(JIG_HEADER_SIZE) - head.Size());
    // These results can go unchecked: a total within JIG_MAX_FILE_SIZE keeps every part within
    // INT32_MAX.
    AppendBlock(bytes, JIG_THUMB_KEY, false, c.Thumb.data(), c.Thumb.size());
    // The info and picture blocks are side 0, so they use the base keys with rotation; the
    // thumbnail key does not rotate.
    AppendBlock(bytes, JIG_INFO_KEY, true, c.Info.data(), c.Info.size());
    AppendBlock(bytes, JIG_PICTURE_KEY, true, c.Picture.data(), c.Picture.size());
    out = std::move(bytes);
    return true;
}

bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes, TMessage* error,
                     ISaveFaults* faults)
{
    int err = 0;
    // err receives the error number from the save, turned into text for the message.
    if (!SaveFileAtomic(path, bytes.data(), bytes.size(), faults, &err))
        return Fail(error, MS_CantWriteFile, path, std::strerror(err));
    return true;
}
