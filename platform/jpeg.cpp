#include "platform/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>
// After <cstdio>: jpeglib.h uses FILE and size_t without declaring them.
#include <jerror.h>
#include <jpeglib.h>

#include "base/bytes.h"
#include "base/errorkeys.h"

namespace {

// Progressive files may announce any number of scans, each a pass over the
// whole coefficient buffer; real encoders write about a dozen.
constexpr int JPEG_MAX_SCANS = 500;
// Ceiling for libjpeg's own buffers (the coefficient buffer of a progressive
// picture is 2 bytes per pixel and component).
constexpr long JPEG_MAX_MEMORY = 1L << 30;

// Why decoding stopped when it was our decision rather than libjpeg's.
enum TJpegStop : int {
    JPEG_STOP_LIBRARY = 0, // libjpeg's own message says why
    JPEG_STOP_CUT_SHORT,
    JPEG_STOP_SCANS,
    JPEG_STOP_FORMAT,
};

// libjpeg reports through these C callbacks and leaves by longjmp. The
// functions below that call setjmp hold no object with a destructor, so
// nothing is skipped when it jumps.
struct TJpegError {
    jpeg_error_mgr pub; // first: libjpeg sees only this part
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX]; // libjpeg's text, in English
    TJpegStop stop;
    // Data that runs out before the last row means a truncated file. Once
    // every row is in, a missing end marker is tolerated.
    bool eofIsFatal;
};

TJpegError* ErrorOf(j_common_ptr cinfo)
{
    return reinterpret_cast<TJpegError*>(cinfo->err);
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    TJpegError* e = ErrorOf(cinfo);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    TJpegError* e = ErrorOf(cinfo);
    // A marker inside the picture data means the data ran out before the
    // frame's size: a cut file, or a frame header that claims more than the
    // data holds. libjpeg would fill the rest with grey.
    const int code = cinfo->err->msg_code;
    if (code == JWRN_HIT_MARKER || (code == JWRN_JPEG_EOF && e->eofIsFatal)) {
        e->stop = JPEG_STOP_CUT_SHORT;
        std::longjmp(e->jump, 1);
    }
    // Other corrupt-data warnings are common in real files; libjpeg repairs
    // what it can and the picture is shown as decoded.
    cinfo->err->num_warnings++;
}

void JpegOutputMessage(j_common_ptr) {}

void JpegProgress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > JPEG_MAX_SCANS) {
        TJpegError* e = ErrorOf(cinfo);
        e->stop = JPEG_STOP_SCANS;
        std::longjmp(e->jump, 1);
    }
}

void InitError(TJpegError& e)
{
    jpeg_std_error(&e.pub);
    e.pub.error_exit = JpegErrorExit;
    e.pub.emit_message = JpegEmitMessage;
    e.pub.output_message = JpegOutputMessage;
    e.message[0] = 0;
    e.stop = JPEG_STOP_LIBRARY;
    e.eofIsFatal = true;
}

// The message of a decoder that gave up.
TMessage DecodeFailure(const TJpegError& e)
{
    switch (e.stop) {
    case JPEG_STOP_CUT_SHORT:
        return ErrorMessage(MS_JpegCutShort);
    case JPEG_STOP_SCANS:
        return ErrorMessage(MS_JpegTooManyScans, JPEG_MAX_SCANS);
    case JPEG_STOP_FORMAT:
        return ErrorMessage(MS_JpegOutputFormat);
    default:
        return ErrorMessage(MS_JpegInvalid, e.message);
    }
}

struct TJpegDecoder {
    jpeg_decompress_struct cinfo;
    TJpegError err;
    jpeg_progress_mgr progress;
};

bool DecodeHeader(TJpegDecoder& d, const uint8_t* data, size_t size)
{
    if (setjmp(d.err.jump))
        return false;
    jpeg_create_decompress(&d.cinfo);
    d.cinfo.mem->max_memory_to_use = JPEG_MAX_MEMORY;
    d.progress.progress_monitor = JpegProgress;
    d.cinfo.progress = &d.progress;
    jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d.cinfo, TRUE);
    return true;
}

bool DecodeRows(TJpegDecoder& d, const TMyBmp& bmp)
{
    if (setjmp(d.err.jump))
        return false;
    jpeg_start_decompress(&d.cinfo);
    if (d.cinfo.output_width != JDIMENSION(bmp.width) ||
        d.cinfo.output_height != JDIMENSION(bmp.height) || d.cinfo.output_components != 3) {
        d.err.stop = JPEG_STOP_FORMAT;
        return false;
    }
    // Straight into the bitmap: libjpeg writes B, G, R and BmpRowPtr turns
    // the top-down scanlines into bottom-up rows.
    JSAMPROW rows[16];
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const auto first = static_cast<int32_t>(d.cinfo.output_scanline);
        const int32_t n = std::min(16, bmp.height - first);
        for (int32_t i = 0; i < n; i++)
            rows[i] = BmpRowPtr(bmp, first + i);
        jpeg_read_scanlines(&d.cinfo, rows, static_cast<JDIMENSION>(n));
    }
    d.err.eofIsFatal = false;
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

// Huffman coding spends at least one bit on every block of every component
// (its DC difference), so a file holding fewer bits than the frame has
// blocks cannot fill it. Checked before the picture is allocated, so a tiny
// file that claims a huge size costs nothing. Arithmetic coding can spend
// less than a bit on a block and is left to the decoder.
bool DataTooShortForFrame(const jpeg_decompress_struct& c, size_t size)
{
    if (c.arith_code)
        return false;
    uint64_t blocks = 0;
    for (int i = 0; i < c.num_components; i++)
        blocks += uint64_t{c.comp_info[i].width_in_blocks} * c.comp_info[i].height_in_blocks;
    return uint64_t{size} * 8 < blocks;
}

struct TDecoderGuard {
    TJpegDecoder& d;
    ~TDecoderGuard() { jpeg_destroy_decompress(&d.cinfo); }
};

bool CalcOutputSize(TJpegDecoder& d)
{
    if (setjmp(d.err.jump))
        return false;
    jpeg_calc_output_dimensions(&d.cinfo);
    return true;
}

// Decodes at 1/2, 1/4 or 1/8 of the size while the longer side keeps at
// least reduceTo pixels (0: full size); full (when given) gets the size
// before that.
bool Decode(const uint8_t* data, size_t size, TMyBmp& out, TMessage* error, int64_t maxPixels,
            int32_t reduceTo, int64_t* fullW, int64_t* fullH)
{
    if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
        return Fail(error, MS_NotJpeg);
    TJpegDecoder d{};
    InitError(d.err);
    d.cinfo.err = &d.err.pub;
    TDecoderGuard guard{d};
    if (!DecodeHeader(d, data, size))
        return Fail(error, DecodeFailure(d.err));

    switch (d.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        d.cinfo.out_color_space = JCS_EXT_BGR;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        return Fail(error, MS_JpegCmyk);
    default:
        return Fail(error, MS_JpegColourSpace);
    }
    const int64_t w = d.cinfo.image_width;
    const int64_t h = d.cinfo.image_height;
    if (w <= 0 || h <= 0 || w > BMP_MAX_SIDE || h > BMP_MAX_SIDE || w * h > maxPixels ||
        ((w * 3 + 3) & ~int64_t{3}) * h > INT32_MAX)
        return Fail(error, MS_JpegTooLarge, w, h);
    if (DataTooShortForFrame(d.cinfo, size))
        return Fail(error, MS_JpegCutShort);

    // Only whole divisors, and only while the longer side keeps reduceTo
    // pixels without rounding: the caller's own shrink then brings the
    // picture to its exact size, never having to enlarge it.
    if (reduceTo > 0) {
        for (const unsigned denom : {8u, 4u, 2u}) {
            if (std::max(w, h) >= int64_t{reduceTo} * denom) {
                d.cinfo.scale_num = 1;
                d.cinfo.scale_denom = denom;
                break;
            }
        }
    }
    if (!CalcOutputSize(d))
        return Fail(error, DecodeFailure(d.err));
    const int64_t ow = d.cinfo.output_width;
    const int64_t oh = d.cinfo.output_height;
    TMyBmp bmp;
    if (!BmpCreate24(bmp, static_cast<int32_t>(ow), static_cast<int32_t>(oh)))
        return Fail(error, MS_PictureNoMemory, ow, oh);
    if (!DecodeRows(d, bmp))
        return Fail(error, DecodeFailure(d.err));
    out = std::move(bmp);
    if (fullW)
        *fullW = w;
    if (fullH)
        *fullH = h;
    return true;
}

// Big- or little-endian as the Exif block says; 0 past its end (the
// reader then stays failed).
uint16_t Exif16(TByteReader& r, bool big)
{
    const uint16_t a = r.U8();
    const uint16_t b = r.U8();
    return static_cast<uint16_t>(big ? (a << 8) | b : (b << 8) | a);
}

uint32_t Exif32(TByteReader& r, bool big)
{
    const uint32_t a = Exif16(r, big);
    const uint32_t b = Exif16(r, big);
    return big ? (a << 16) | b : (b << 16) | a;
}

constexpr uint16_t EXIF_TAG_ORIENTATION = 0x0112;
constexpr uint16_t EXIF_TYPE_SHORT = 3;

// The orientation in the first directory (IFD0) of an Exif TIFF block.
int TiffOrientation(std::span<const uint8_t> tiff)
{
    TByteReader r(tiff);
    const uint8_t b0 = r.U8();
    const uint8_t b1 = r.U8();
    if (b0 != b1 || (b0 != 'I' && b0 != 'M'))
        return 1;
    const bool big = b0 == 'M';
    if (Exif16(r, big) != 42 || !r.Seek(Exif32(r, big)))
        return 1;
    const uint16_t entries = Exif16(r, big);
    for (uint16_t i = 0; i < entries && r.Ok(); ++i) {
        const uint16_t tag = Exif16(r, big);
        const uint16_t type = Exif16(r, big);
        const uint32_t count = Exif32(r, big);
        // A single short sits in the first two bytes of the value field.
        const uint16_t value = Exif16(r, big);
        r.Skip(2);
        if (r.Ok() && tag == EXIF_TAG_ORIENTATION)
            return type == EXIF_TYPE_SHORT && count == 1 && value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

// The pixel of in that lands at (x, y) of the upright picture is at
// start + x * dx + y * dy of in's coordinates (sx, sy).
struct TOrientMap {
    int32_t sx0, sy0; // for (0, 0)
    int32_t sxPerX, syPerX;
    int32_t sxPerY, syPerY;
};

TOrientMap OrientMap(int o, int32_t w, int32_t h)
{
    switch (o) {
    case 2: // mirrored left to right
        return {w - 1, 0, -1, 0, 0, 1};
    case 3: // upside down
        return {w - 1, h - 1, -1, 0, 0, -1};
    case 4: // mirrored top to bottom
        return {0, h - 1, 1, 0, 0, -1};
    case 5: // stored rows are the picture's columns
        return {0, 0, 0, 1, 1, 0};
    case 6: // to be turned a quarter clockwise
        return {0, h - 1, 0, -1, 1, 0};
    case 7:
        return {w - 1, h - 1, 0, -1, -1, 0};
    case 8: // to be turned a quarter anticlockwise
        return {w - 1, 0, 0, 1, -1, 0};
    default:
        return {0, 0, 1, 0, 0, 1};
    }
}

template <int BPP> void OrientRows(TMyBmp& out, const TMyBmp& in, const TOrientMap& m)
{
    // Rows are stored bottom-up: one step down the picture is one stride
    // back in memory.
    const ptrdiff_t step = ptrdiff_t{m.sxPerX} * BPP - ptrdiff_t{m.syPerX} * in.stride;
    for (int32_t y = 0; y < out.height; ++y) {
        const uint8_t* s = BmpPixelPtr(in, m.sx0 + y * m.sxPerY, m.sy0 + y * m.syPerY);
        uint8_t* o = BmpRowPtr(out, y);
        for (int32_t x = 0; x < out.width; ++x, s += step, o += BPP)
            std::memcpy(o, s, BPP);
    }
}

// Growing output buffer for the encoder, in malloc'd memory so that an error
// jump never leaves a C++ object half changed.
struct TJpegSink {
    jpeg_destination_mgr pub; // first: libjpeg sees only this part
    JOCTET* buffer;
    size_t capacity;
    size_t used;
};

TJpegSink* SinkOf(j_compress_ptr cinfo)
{
    return reinterpret_cast<TJpegSink*>(cinfo->dest);
}

void SinkInit(j_compress_ptr cinfo)
{
    TJpegSink* s = SinkOf(cinfo);
    s->pub.next_output_byte = s->buffer;
    s->pub.free_in_buffer = s->capacity;
}

boolean SinkEmpty(j_compress_ptr cinfo)
{
    // Called with the whole buffer full.
    TJpegSink* s = SinkOf(cinfo);
    const size_t grown = s->capacity * 2;
    auto* p = static_cast<JOCTET*>(std::realloc(s->buffer, grown));
    if (!p)
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    s->buffer = p;
    s->pub.next_output_byte = p + s->capacity;
    s->pub.free_in_buffer = grown - s->capacity;
    s->capacity = grown;
    return TRUE;
}

void SinkTerm(j_compress_ptr cinfo)
{
    TJpegSink* s = SinkOf(cinfo);
    s->used = s->capacity - s->pub.free_in_buffer;
}

struct TJpegEncoder {
    jpeg_compress_struct cinfo;
    TJpegError err;
    TJpegSink sink;
};

bool EncodeRows(TJpegEncoder& e, const TMyBmp& b, int quality)
{
    if (setjmp(e.err.jump))
        return false;
    jpeg_create_compress(&e.cinfo);
    e.cinfo.dest = &e.sink.pub;
    e.cinfo.image_width = static_cast<JDIMENSION>(b.width);
    e.cinfo.image_height = static_cast<JDIMENSION>(b.height);
    e.cinfo.input_components = b.bytesPerPixel;
    e.cinfo.in_color_space = b.bytesPerPixel == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&e.cinfo);
    jpeg_set_quality(&e.cinfo, quality, TRUE);
    e.cinfo.optimize_coding = TRUE;
    // The picture readers recognise a JPEG by its JFIF 1.01 APP0 segment.
    e.cinfo.write_JFIF_header = TRUE;
    e.cinfo.JFIF_major_version = 1;
    e.cinfo.JFIF_minor_version = 1;
    e.cinfo.density_unit = 0;
    e.cinfo.X_density = 1;
    e.cinfo.Y_density = 1;
    jpeg_start_compress(&e.cinfo, TRUE);
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        JSAMPROW row = BmpRowPtr(b, static_cast<int32_t>(e.cinfo.next_scanline));
        jpeg_write_scanlines(&e.cinfo, &row, 1);
    }
    jpeg_finish_compress(&e.cinfo);
    return true;
}

struct TEncoderGuard {
    TJpegEncoder& e;
    ~TEncoderGuard()
    {
        jpeg_destroy_compress(&e.cinfo);
        std::free(e.sink.buffer);
    }
};

} // namespace

bool JpegDecodeMemory(const uint8_t* data, size_t size, TMyBmp& out, TMessage* error,
                      int64_t maxPixels)
{
    return Decode(data, size, out, error, maxPixels, 0, nullptr, nullptr);
}

int JpegExifOrientation(const uint8_t* data, size_t size)
{
    constexpr uint8_t SOS = 0xDA, EOI = 0xD9, APP1 = 0xE1, TEM = 0x01, RST0 = 0xD0, RST7 = 0xD7;
    TByteReader r(data, size);
    if (r.U8() != 0xFF || r.U8() != 0xD8)
        return 1;
    // The segments before the picture data; Exif sits among them.
    while (r.Ok()) {
        if (r.U8() != 0xFF)
            return 1;
        uint8_t marker = r.U8();
        while (marker == 0xFF && r.Ok()) // fill bytes
            marker = r.U8();
        if (r.Failed() || marker == SOS || marker == EOI)
            return 1;
        if (marker == TEM || (marker >= RST0 && marker <= RST7))
            continue; // no length follows
        const size_t high = r.U8();
        const size_t length = high << 8 | r.U8();
        if (length < 2)
            return 1;
        const std::span<const uint8_t> body = r.Span(length - 2);
        static const uint8_t EXIF[6] = {'E', 'x', 'i', 'f', 0, 0};
        if (marker == APP1 && body.size() >= sizeof EXIF &&
            std::memcmp(body.data(), EXIF, sizeof EXIF) == 0)
            return TiffOrientation(body.subspan(sizeof EXIF));
    }
    return 1;
}

bool BmpOrientExif(TMyBmp& out, const TMyBmp& in, int o)
{
    if (o < 1 || o > 8)
        o = 1;
    if (in.width <= 0 || in.height <= 0 || (in.bytesPerPixel != 3 && in.bytesPerPixel != 4))
        return false;
    const bool swap = o >= 5;
    TMyBmp turned;
    const int32_t w = swap ? in.height : in.width;
    const int32_t h = swap ? in.width : in.height;
    if (!(in.bytesPerPixel == 4 ? BmpCreate32(turned, w, h) : BmpCreate24(turned, w, h)))
        return false;
    const TOrientMap m = OrientMap(o, in.width, in.height);
    if (in.bytesPerPixel == 4)
        OrientRows<4>(turned, in, m);
    else
        OrientRows<3>(turned, in, m);
    turned.hasAlpha = in.hasAlpha;
    out = std::move(turned);
    return true;
}

bool JpegDecodeUpright(const uint8_t* data, size_t size, TMyBmp& out, TMessage* error,
                       int32_t reduceTo, int32_t* fullW, int32_t* fullH, int64_t maxPixels)
{
    TMyBmp stored;
    int64_t w = 0;
    int64_t h = 0;
    if (!Decode(data, size, stored, error, maxPixels, reduceTo, &w, &h))
        return false;
    const int o = JpegExifOrientation(data, size);
    if (o != 1) {
        TMyBmp upright;
        if (o >= 5)
            std::swap(w, h);
        if (!BmpOrientExif(upright, stored, o))
            return Fail(error, MS_PictureNoMemory, w, h);
        stored = std::move(upright);
    }
    out = std::move(stored);
    // The limits above keep both sides within 32 bits.
    if (fullW)
        *fullW = static_cast<int32_t>(w);
    if (fullH)
        *fullH = static_cast<int32_t>(h);
    return true;
}

bool ImageLoadJpeg(TMyBmp& out, const std::string& path, TMessage* error)
{
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, JPEG_MAX_FILE_SIZE, data, error))
        return false;
    TMessage why;
    if (!JpegDecodeMemory(data.data(), data.size(), out, &why))
        return Fail(error, ErrorMessageWith(MS_InFile, std::move(why), path));
    return true;
}

bool JpegEncodeMemory(const TMyBmp& b, int quality, std::vector<uint8_t>& out, TMessage* error)
{
    out.clear();
    if (b.width <= 0 || b.height <= 0 || !b.bits || (b.bytesPerPixel != 3 && b.bytesPerPixel != 4))
        return Fail(error, MS_JpegEncodeEmpty);
    TJpegEncoder e{};
    InitError(e.err);
    e.cinfo.err = &e.err.pub;
    e.sink.capacity = 64 * 1024;
    e.sink.buffer = static_cast<JOCTET*>(std::malloc(e.sink.capacity));
    TEncoderGuard guard{e};
    if (!e.sink.buffer)
        return Fail(error, MS_JpegEncodeNoMemory);
    e.sink.pub.init_destination = SinkInit;
    e.sink.pub.empty_output_buffer = SinkEmpty;
    e.sink.pub.term_destination = SinkTerm;
    if (!EncodeRows(e, b, std::clamp(quality, 1, 100)))
        return Fail(error, MS_JpegEncodeFailed, e.err.message);
    try {
        out.assign(e.sink.buffer, e.sink.buffer + e.sink.used);
    } catch (const std::bad_alloc&) {
        return Fail(error, MS_JpegEncodeNoMemory);
    }
    return true;
}
