#include "platform/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
// After <cstdio>: jpeglib.h uses FILE and size_t without declaring them.
#include <jerror.h>
#include <jpeglib.h>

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

    TMyBmp bmp;
    if (!BmpCreate24(bmp, static_cast<int32_t>(w), static_cast<int32_t>(h)))
        return Fail(error, MS_PictureNoMemory, w, h);
    if (!DecodeRows(d, bmp))
        return Fail(error, DecodeFailure(d.err));
    out = std::move(bmp);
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
