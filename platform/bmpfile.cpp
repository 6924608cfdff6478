/*
 * Decodes BMP bytes into a TMyBmp and encodes a TMyBmp back into BMP bytes. ParseHeaders checks
 * the file header, the bitmap header, any masks and palette and the extent of the pixel rows, and
 * records the result in a TBmpLayout. BmpReadMemory then copies the rows through a bounds-checked
 * reader, flipping bottom-up files and expanding palette indexes. ReadWholeFile loads a
 * size-capped regular file for BmpReadFile, and BmpWriteFile saves what BmpWriteMemory builds
 * through SaveFileAtomic.
 */
#include "platform/bmpfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/bytes.h"
#include "base/errorkeys.h"
#include "platform/savefile.h"

namespace {

// 'B', 'M', file size, reserved and pixel offset: 2 + 4 + 4 + 4 bytes; the bitmap header starts
// right after them.
constexpr size_t FILE_HEADER_SIZE = 14;

// Values of the bitmap header's compression field; only BI_RGB, BI_BITFIELDS and BI_ALPHABITFIELDS
// get past ParseHeaders.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_JPEG = 4;
constexpr uint32_t BI_PNG = 5;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

// What the headers say, already checked against the data.
struct TBmpLayout {
    int64_t width = 0;
    int64_t height = 0;
    bool topDown = false;
    int bitCount = 0;
    uint64_t pixelOffset = 0;
    // Bytes per row in the file, rounded up to four: 5 pixels at 24 bits take (120 + 31) / 32 * 4
    // = 16 bytes.
    uint64_t fileStride = 0;
    bool alphaMask = true;        // 32-bit: the fourth byte carries alpha
    uint8_t palette[256][3] = {}; // B, G, R; unused entries stay black
};

// Reads the three (or, with alpha, four) masks at masks' position.
bool CheckMasks(TByteReader& masks, bool withAlpha, TBmpLayout& l, TMessage* error)
{
    // The reader's failure is checked once, after all the reads.
    const uint32_t red = masks.U32();
    const uint32_t green = masks.U32();
    const uint32_t blue = masks.U32();
    const uint32_t alpha = withAlpha ? masks.U32() : 0;
    if (masks.Failed())
        return Fail(error, MS_BmpShortMasks);
    // Only the standard B, G, R byte layout is accepted, so 32-bit rows can later be copied
    // unchanged.
    if (red != 0x00FF0000 || green != 0x0000FF00 || blue != 0x000000FF)
        return Fail(error, MS_BmpMasks);
    // A zero alpha mask means no alpha; alphaMask then turns false and BmpReadMemory makes every
    // pixel opaque.
    if (alpha != 0 && alpha != 0xFF000000)
        return Fail(error, MS_BmpAlphaMask);
    l.alphaMask = alpha != 0;
    return true;
}

bool ParseHeaders(const uint8_t* data, size_t size, TBmpLayout& l, TMessage* error)
{
    TByteReader in(data, size);
    if (in.U8() != 'B' || in.U8() != 'M')
        return Fail(error, MS_NotBmp);
    // Leaves the reader at offset 10, where the pixel offset is stored.
    in.Skip(8); // file size, reserved
    const uint32_t offBits = in.U32();
    const uint32_t infoSize = in.U32();
    if (in.Failed())
        return Fail(error, MS_BmpNoHeader);
    if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 &&
        infoSize != 124)
        return Fail(error, MS_BmpHeaderSize, infoSize);
    // The bitmap header as a record of its own (its size field included),
    // so no field is ever read from beyond it.
    in.Seek(FILE_HEADER_SIZE);
    // If fewer than infoSize bytes follow offset 14, the outer reader fails and so does the parse.
    TByteReader h(in.Span(infoSize));
    if (in.Failed())
        return Fail(error, MS_BmpShortHeader);
    // This is 14 + infoSize, where masks or a palette kept outside the header begin.
    const uint64_t infoEnd = in.Pos();

    uint32_t compression = BI_RGB;
    uint32_t colorsUsed = 0;
    unsigned planes = 0;
    size_t paletteEntrySize = 4;
    // Skips the header's own size field.
    h.Seek(4);
    if (infoSize == 12) {
        // Core header: unsigned 16-bit sides, always bottom-up, 3-byte palette entries.
        l.width = h.U16();
        l.height = h.U16();
        planes = h.U16();
        l.bitCount = h.U16();
        paletteEntrySize = 3;
    } else {
        l.width = h.I32();
        l.height = h.I32();
        planes = h.U16();
        l.bitCount = h.U16();
        compression = h.U32();
        // Offset 32 is colorsUsed; the image size and resolution fields in between are not used.
        h.Seek(32);
        colorsUsed = h.U32();
    }
    if (planes != 1)
        return Fail(error, MS_BmpPlanes, planes);
    if (compression == BI_RLE8 || compression == BI_RLE4)
        return Fail(error, MS_BmpRle);
    if (compression == BI_JPEG || compression == BI_PNG)
        return Fail(error, MS_BmpEmbedded);
    if (compression != BI_RGB && compression != BI_BITFIELDS && compression != BI_ALPHABITFIELDS)
        return Fail(error, MS_BmpCompression, compression);
    if (l.bitCount != 8 && l.bitCount != 24 && l.bitCount != 32)
        return Fail(error, MS_BmpBitCount, l.bitCount);

    // The palette (8-bit) or the masks of a 40-byte header follow the header.
    uint64_t tableEnd = infoEnd;
    if (compression != BI_RGB) {
        // Bit fields are accepted only for 32-bit pixels.
        if (l.bitCount != 32)
            return Fail(error, MS_BmpBitFieldsDepth);
        // A V3+ header holds four masks, a V2 header three, a 40-byte header
        // none: its three (or, for alpha bit fields, four) follow it.
        const bool withAlpha = compression == BI_ALPHABITFIELDS || infoSize >= 56;
        // A 52-byte header has room for three masks only, so it cannot supply the alpha mask that
        // alpha bit fields need.
        if (infoSize == 52 && withAlpha)
            return Fail(error, MS_BmpNoAlphaMask);
        if (infoSize >= 52) {
            h.Seek(40);
            if (!CheckMasks(h, withAlpha, l, error))
                return false;
        } else {
            // With a 40-byte header, infoEnd is 54 and the masks end at 66, or at 70 with alpha;
            // they must end before the pixels do. The outer reader is still at infoEnd here, so
            // the masks are read from it.
            tableEnd += withAlpha ? 16 : 12;
            if (tableEnd > offBits)
                return Fail(error, MS_BmpShortMasks);
            if (!CheckMasks(in, withAlpha, l, error))
                return false;
        }
    }

    // A negative width is refused, while a negative height means the rows are stored top-down.
    if (l.width <= 0 || l.height == 0)
        return Fail(error, MS_BmpSize, l.width, l.height);
    if (l.height < 0) {
        l.topDown = true;
        l.height = -l.height; // int64: safe even for INT32_MIN
    }
    if (l.width > BMP_MAX_SIDE || l.height > BMP_MAX_SIDE ||
        l.width * l.height > PICTURE_MAX_PIXELS)
        return Fail(error, MS_BmpTooLarge, l.width, l.height);
    const int64_t outBpp = l.bitCount == 32 ? 4 : 3;
    // The bitmap's own rows are padded to four bytes: width 1001 at 3 bytes gives (3003 + 3) & ~3
    // = 3004 bytes per row, and the whole image must fit in INT32_MAX.
    if (((l.width * outBpp + 3) & ~int64_t{3}) * l.height > INT32_MAX)
        return Fail(error, MS_BmpTooLarge, l.width, l.height);

    // Because offBits is at most size, the size - pixelOffset below cannot underflow.
    if (offBits < tableEnd || offBits > size)
        return Fail(error, MS_BmpPixelOffset, offBits);
    l.pixelOffset = offBits;

    if (l.bitCount == 8) {
        // Counted palettes are trusted only as far as the room before the
        // pixels; many writers leave colorsUsed at 0 for a full table.
        if (colorsUsed > 256)
            return Fail(error, MS_BmpPaletteSize, colorsUsed);
        // For example, with colorsUsed 0 and offBits 118 after a 40-byte header, room is (118 -
        // 54) / 4 = 16, so 16 entries are read and the rest stay black.
        const uint64_t wanted = colorsUsed == 0 ? 256 : colorsUsed;
        const uint64_t room = (offBits - tableEnd) / paletteEntrySize;
        const uint64_t count = wanted < room ? wanted : room;
        if (count == 0)
            return Fail(error, MS_BmpNoPalette);
        // A fresh reader is used, so the palette is read from tableEnd whatever the outer reader
        // has consumed.
        TByteReader palette(data, size);
        palette.Seek(tableEnd);
        for (uint64_t i = 0; i < count; i++) {
            palette.Bytes(l.palette[i], 3);
            palette.Skip(paletteEntrySize - 3);
        }
        if (palette.Failed())
            return Fail(error, MS_BmpShortPalette);
    }

    l.fileStride = (static_cast<uint64_t>(l.width) * l.bitCount + 31) / 32 * 4;
    // The last row's padding may be missing: some writers stop at the last pixel.
    const uint64_t lastRow = static_cast<uint64_t>(l.width) * l.bitCount / 8;
    // Height is at least 1 here, so height - 1 does not underflow.
    const uint64_t needed = l.fileStride * static_cast<uint64_t>(l.height - 1) + lastRow;
    if (needed > size - l.pixelOffset)
        return Fail(error, MS_BmpShortPixels, needed, size - l.pixelOffset);
    return true;
}

} // namespace

bool BmpReadMemory(const uint8_t* data, size_t size, TMyBmp& out, TMessage* error)
{
    // Null data is read as zero bytes, so the parse fails instead of dereferencing it.
    if (!data)
        size = 0;
    TBmpLayout l;
    if (!ParseHeaders(data, size, l, error))
        return false;

    // These casts cannot truncate, since ParseHeaders has capped both sides.
    const auto w = static_cast<int32_t>(l.width);
    const auto h = static_cast<int32_t>(l.height);
    // The picture is built in a local bitmap and moved into out only on success, so out stays
    // unchanged on any failure.
    TMyBmp bmp;
    const bool created = l.bitCount == 32 ? BmpCreate32(bmp, w, h) : BmpCreate24(bmp, w, h);
    if (!created)
        return Fail(error, MS_PictureNoMemory, w, h);

    // ParseHeaders has checked that every row lies in the data; reading the
    // rows through the reader keeps that true should the check ever change.
    TByteReader pixels(data, size);
    const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(l.bitCount / 8);
    uint8_t alphaSeen = 0;
    for (int32_t r = 0; r < h; r++) {
        pixels.Seek(l.pixelOffset + l.fileStride * static_cast<uint64_t>(r));
        const uint8_t* src = pixels.Span(rowBytes).data();
        if (!src)
            return Fail(error, MS_BmpShortRow);
        // In a bottom-up file, file row r is picture row h - 1 - r.
        uint8_t* dst = BmpRowPtr(bmp, l.topDown ? r : h - 1 - r);
        switch (l.bitCount) {
        // The file's byte order already matches TMyBmp's B, G, R (, A), so 24- and 32-bit rows are
        // copied as they are.
        case 24:
            std::memcpy(dst, src, size_t(w) * 3);
            break;
        case 32:
            std::memcpy(dst, src, size_t(w) * 4);
            // ORs together every fourth byte, to tell whether any pixel has a nonzero alpha.
            for (int32_t x = 0; x < w; x++)
                alphaSeen |= src[4 * x + 3];
            break;
        // This case handles 8 bits: each index byte selects three palette bytes, and unread
        // palette entries are black.
        default:
            for (int32_t x = 0; x < w; x++, dst += 3)
                std::memcpy(dst, l.palette[src[x]], 3);
            break;
        }
    }
    // A 32-bit file whose fourth bytes are all zero was written by a program
    // that did not use them as alpha: show it opaque rather than invisible.
    if (l.bitCount == 32 && (!l.alphaMask || alphaSeen == 0)) {
        for (int32_t y = 0; y < h; y++) {
            uint8_t* p = BmpRowPtr(bmp, y);
            for (int32_t x = 0; x < w; x++)
                p[4 * x + 3] = 255;
        }
    }
    out = std::move(bmp);
    return true;
}

bool ReadWholeFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& out,
                   TMessage* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(error, MS_CantOpenFile, path, std::strerror(errno));
    struct stat st {};
    bool ok = false;
    TMessage why;
    if (::fstat(fd, &st) != 0) {
        why = ErrorMessage(MS_CantReadFile, path, std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        why = ErrorMessage(MS_NotRegularFile, path);
    } else if (static_cast<uint64_t>(st.st_size) > maxSize) {
        why = ErrorMessage(MS_FileTooLarge, path, maxSize);
    } else {
        try {
            // An oversized allocation throws bad_alloc, which is reported as MS_FileNoMemory.
            out.assign(static_cast<size_t>(st.st_size), 0);
            size_t got = 0;
            ok = true;
            while (got < out.size()) {
                // Reads until the buffer is full, retrying on EINTR; a zero return before that
                // means the file got shorter after fstat.
                const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    why = n < 0 ? ErrorMessage(MS_CantReadFile, path, std::strerror(errno))
                                : ErrorMessage(MS_FileShrank, path);
                    ok = false;
                    break;
                }
                got += static_cast<size_t>(n);
            }
        } catch (const std::bad_alloc&) {
            why = ErrorMessage(MS_FileNoMemory, path);
        }
    }
    ::close(fd);
    if (!ok) {
        // On failure, out is emptied and its memory released.
        out.clear();
        out.shrink_to_fit();
        return Fail(error, std::move(why));
    }
    return true;
}

bool BmpReadFile(const std::string& path, TMyBmp& out, TMessage* error)
{
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, BMP_MAX_FILE_SIZE, data, error))
        return false;
    return BmpReadMemory(data.data(), data.size(), out, error);
}

bool BmpWriteMemory(const TMyBmp& b, std::vector<uint8_t>& out)
{
    // Out is cleared first, so every false return leaves it empty.
    out.clear();
    if (b.width <= 0 || b.height <= 0 || !b.bits || (b.bytesPerPixel != 3 && b.bytesPerPixel != 4))
        return false;
    const uint32_t bitCount = 8 * static_cast<uint32_t>(b.bytesPerPixel);
    const uint64_t fileStride = (uint64_t(b.width) * bitCount + 31) / 32 * 4;
    const uint64_t imageSize = fileStride * uint64_t(b.height);
    const uint64_t offBits = FILE_HEADER_SIZE + 40;
    // The header's size fields are 32-bit, so larger images are refused.
    if (offBits + imageSize > UINT32_MAX)
        return false;
    try {
        // Reserving the full size up front turns an allocation failure into a false return.
        out.reserve(static_cast<size_t>(offBits + imageSize));
    } catch (const std::bad_alloc&) {
        return false;
    }
    TByteWriter f(out);
    f.U8('B');
    f.U8('M');
    f.U32(static_cast<uint32_t>(offBits + imageSize));
    f.U32(0); // reserved
    f.U32(static_cast<uint32_t>(offBits));
    f.U32(40);
    f.I32(b.width);
    f.I32(b.height); // positive: bottom-up
    f.U16(1);
    f.U16(static_cast<uint16_t>(bitCount));
    f.U32(BI_RGB);
    f.U32(static_cast<uint32_t>(imageSize));
    f.U32(3780); // 96 dpi, the screen the picture came from
    f.U32(3780);
    f.U32(0); // colours used
    f.U32(0); // colours important
    const size_t rowBytes = size_t(b.width) * size_t(b.bytesPerPixel);
    for (int32_t r = 0; r < b.height; r++) {
        // The header's height is positive (bottom-up), so bitmap rows are written last to first,
        // each padded with Pad to the file stride.
        f.Bytes(BmpRowPtr(b, b.height - 1 - r), rowBytes);
        f.Pad(static_cast<size_t>(fileStride) - rowBytes);
    }
    return true;
}

bool BmpWriteFile(const std::string& path, const TMyBmp& b, TMessage* error, ISaveFaults* faults)
{
    std::vector<uint8_t> data;
    if (!BmpWriteMemory(b, data))
        return Fail(error, MS_BmpCantWrite, path);
    int err = 0;
    // The errno that SaveFileAtomic reports through err goes into the message.
    if (!SaveFileAtomic(path, data.data(), data.size(), faults, &err))
        return Fail(error, MS_CantWriteFile, path, std::strerror(err));
    return true;
}
