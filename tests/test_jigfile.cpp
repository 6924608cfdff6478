// Jigsaw files: the block scheme, the three reading modes on good, damaged
// and hostile files, the maker, and the jigsaws shipped in data/.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/game.h"
#include "app/paths.h"
#include "files/jigfile.h"
#include "files/jigmaker.h"
#include "platform/bmpfile.h"
#include "platform/jpeg.h"
#include "platform/picture.h"
#include "tests/support/filebytes.h"
#include "tests/support/messages.h"
#include "tests/support/runtool.h"
#include "tests/support/temphome.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The scrambling written out byte by byte, independent of the code under test.
Bytes Scrambled(Bytes data, uint8_t key, bool rotate)
{
    // The reference scrambler, kept apart from ScrambleBytes: each byte is XORed with the current
    // key, and in rotating mode the key moves on by one step after every byte. The block tests
    // compare the code under test against this.
    for (uint8_t& b : data) {
        b ^= key;
        // The step is a right rotation by one bit, with the low bit wrapping to the top. For
        // example, 0x01 becomes 0x80 and 0x5A becomes 0x2D. Eight steps bring any key back to its
        // start.
        if (rotate)
            key = static_cast<uint8_t>((key >> 1) | ((key & 1) << 7));
    }
    return data;
}

// The four-byte length prefix in little-endian order. For example, 11 gives 0B 00 00 00 and -1
// gives FF FF FF FF, which is how the negative-length cases are built.
Bytes LengthBytes(int32_t n)
{
    // The value goes through uint32_t so that the shifts below also act on the two's-complement
    // bits of negative lengths.
    const auto u = static_cast<uint32_t>(n);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

// Joins the byte vectors in order. Expected block images are built as prefix, length and scrambled
// data.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Smooth colours, so JPEG round trips stay close.
TMyBmp Pattern(int32_t w, int32_t h)
{
    // The result feeds both the JPEG and BMP encoders and the pixel comparisons, so the same w and
    // h always give the same pixels.
    TMyBmp b;
    EXPECT_TRUE(BmpCreate24(b, w, h));
    for (int32_t y = 0; y < h; y++) {
        uint8_t* p = BmpRowPtr(b, y);
        for (int32_t x = 0; x < w; x++, p += 3) {
            // max(1, w - 1) avoids a division by zero for one-pixel widths, and x = w - 1 gives
            // exactly 255.
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1, h - 1));
            // The product of the offsets from the centre is at most about w*h/4 in size. Scaled by
            // 100 over (w*h/4 + 1), it stays under 100, so the channel stays within 128 ± 100. The
            // +1 keeps a 1 x 1 picture from dividing by zero.
            p[2] = static_cast<uint8_t>(128 + (x - w / 2) * (y - h / 2) * 100 / (w * h / 4 + 1));
        }
    }
    return b;
}

// Encodes at quality 90 into memory. A failed encode is reported through EXPECT_TRUE, and whatever
// bytes were produced are still returned.
Bytes Jpeg(const TMyBmp& b)
{
    Bytes out;
    EXPECT_TRUE(JpegEncodeMemory(b, 90, out, nullptr));
    return out;
}

Bytes Bmp(const TMyBmp& b)
{
    Bytes out;
    EXPECT_TRUE(BmpWriteMemory(b, out));
    return out;
}

// The mean absolute difference per colour byte, used where lossy JPEG rules out exact equality.
double MeanAbsDiff(const TMyBmp& a, const TMyBmp& b)
{
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // The 1e9 returned on a size mismatch makes every EXPECT_LT threshold in the tests fail, on
    // top of the EXPECT_EQ above.
    if (a.width != b.width || a.height != b.height)
        return 1e9;
    double sum = 0;
    for (int32_t y = 0; y < a.height; y++) {
        const uint8_t* p = BmpRowPtr(a, y);
        const uint8_t* q = BmpRowPtr(b, y);
        // Only width * 3 bytes of each row are compared, so any row padding in the bitmap does not
        // count.
        for (int32_t x = 0; x < a.width * 3; x++)
            sum += std::abs(int(p[x]) - int(q[x]));
    }
    return sum / (double(a.width) * a.height * 3);
}

// Exact equality of the visible pixels, row by row. It is used where no lossy step lies between
// the two pictures.
bool SamePixels(const TMyBmp& a, const TMyBmp& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int32_t y = 0; y < a.height; y++) {
        if (std::memcmp(BmpRowPtr(a, y), BmpRowPtr(b, y), size_t(a.width) * 3) != 0)
            return false;
    }
    return true;
}

// A well-formed file with small pictures: thumbnail 16 x 12, picture 100 x 80.
TJigContent SmallContent()
{
    // The code "ab" matters: the reader's JigCode comes out as its last character, 'b', as the
    // header cases show ("Z" gives 'Z', "ABCDEFGHI" gives 'I', no code gives 0).
    TJigContent c;
    c.Width = 100;
    c.Height = 80;
    c.Code = "ab";
    c.Thumb = Jpeg(Pattern(16, 12));
    // The info begins with the UTF-8 byte-order mark, which the reader is expected to drop.
    c.Info = BytesOf("\xEF\xBB\xBFInfo text");
    c.Picture = Jpeg(Pattern(100, 80));
    return c;
}

// BuildJigsaw failures show up as test failures, and the possibly partial bytes are still
// returned.
Bytes Build(const TJigContent& c)
{
    Bytes out;
    EXPECT_TRUE(BuildJigsaw(c, out, nullptr));
    return out;
}

// Each test gets its own directory, its own temporary picture path and a TGame with a known
// fitting area and dialog parameters.
class JigFiles : public testing::Test {
  protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name in the directory name keep concurrent test runs and
        // separate tests from sharing files.
        Dir = fs::temp_directory_path() /
              ("velor-jigfile-" + std::to_string(::getpid()) + "-" + info->name());
        // Anything left from an earlier run under the same name is cleared first, so leftover
        // files cannot satisfy a check.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        // Open mode writes the picture block here, and the tests read it back or decode it from
        // this path.
        g.Files.sTempBmp = (Dir / "~vjtemp.bmp").string();
        // Examining fits the picture into this area. A 1600 x 1000 picture, for instance, becomes
        // 1000 x 625.
        g.FitAreaW = 1000;
        g.FitAreaH = 700;
        // Choices the open dialog carries over: examining must keep them.
        g.DlgJigP.Level = 7;
        g.DlgJigP.GameSeed = 1234;
        g.DlgJigP.ShapeStyle = 5;
    }
    void TearDown() override
    {
        // The error_code overload keeps clean-up from throwing when the directory is already gone
        // or busy.
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    // Writes through WriteFileAtomic and returns the full path to hand to the reader. Writing the
    // same name again replaces the file, which the replacement test relies on.
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = (Dir / name).string();
        TMessage error;
        EXPECT_TRUE(WriteFileAtomic(path, bytes, &error)) << error;
        return path;
    }

    // Every read goes through here, and the wrapper enforces one rule for all modes: a failing
    // ReadJigsaw must leave a message key in r.Error. The result is moved to the caller only when
    // out is given.
    bool Read(const std::string& path, TJigReadMode mode, TJigRead* out = nullptr)
    {
        TJigRead r;
        const bool ok = ReadJigsaw(g, path, mode, r);
        EXPECT_TRUE(ok || !r.Error.key.empty()) << path;
        if (out)
            *out = std::move(r);
        return ok;
    }

    fs::path Dir;
    TGame g;
};

} // namespace

TEST(JigBlocks, KeyRotationAndChunking)
{
    // 0x01 to 0x80 checks that the low bit wraps to the top, and 0x80 to 0x40 that a plain shift
    // happens otherwise.
    EXPECT_EQ(RotateKey(0x01), 0x80);
    EXPECT_EQ(RotateKey(0x80), 0x40);
    EXPECT_EQ(RotateKey(0x5A), 0x2D);
    EXPECT_EQ(RotateKey(0x2D), 0x96);
    // The three keys differ and a rotating key runs through eight values.
    const std::set<uint8_t> keys = {JIG_THUMB_KEY, JIG_INFO_KEY, JIG_PICTURE_KEY};
    // The set collapses equal keys, so size 3 proves the thumbnail, info and picture keys all
    // differ.
    EXPECT_EQ(keys.size(), 3u);
    // The two keys tested here must have a full cycle. A key with a repeating bit pattern such as
    // 0x55 would revisit values after two steps and give fewer than eight in the set.
    for (uint8_t key : {JIG_INFO_KEY, JIG_PICTURE_KEY}) {
        std::set<uint8_t> seen;
        uint8_t k = key;
        for (int i = 0; i < 8; i++, k = RotateKey(k))
            seen.insert(k);
        EXPECT_EQ(seen.size(), 8u) << int(key);
        // After exactly eight rotations, k is back at the starting key.
        EXPECT_EQ(k, key);
    }

    // The bytes are i * 7 + 3 taken mod 256, so no byte pattern lines up with the eight-step key
    // cycle.
    Bytes data(1000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    for (bool rotate : {false, true}) {
        for (uint8_t key : {uint8_t{0x01}, JIG_INFO_KEY, JIG_PICTURE_KEY}) {
            // In one call and in uneven pieces with the key carried over.
            Bytes whole = data;
            // ScrambleBytes works in place and returns the key to use for the next byte. The loop
            // below relies on that return value.
            ScrambleBytes(whole.data(), whole.size(), key, rotate);
            EXPECT_EQ(whole, Scrambled(data, key, rotate));
            Bytes pieces = data;
            uint8_t k = key;
            // The piece sizes run 1, 4, 13, 40, 121, 364, and then the remaining 457 (the starts
            // being 0, 1, 5, 18, 58, 179 and 543). Most boundaries therefore fall off the
            // eight-byte cycle, which tests the carried key.
            for (size_t at = 0, n = 1; at < pieces.size(); at += n, n = n * 3 + 1)
                k = ScrambleBytes(pieces.data() + at, std::min(n, pieces.size() - at), k, rotate);
            EXPECT_EQ(pieces, whole);
            // XOR with the same key sequence undoes itself, so scrambling again from the starting
            // key must restore the original data.
            ScrambleBytes(whole.data(), whole.size(), key, rotate);
            EXPECT_EQ(whole, data);
        }
    }
}

TEST_F(JigFiles, BlocksOfEveryLengthRoundTrip)
{
    // Lengths around the 50000-byte chunk, where a key that slipped at a
    // chunk boundary would show. (A chunk is a whole number of 8-byte key
    // cycles, so carrying the key over and restarting it agree.)
    const int32_t lengths[] = {0, 1, 7, 49999, 50000, 50001, 100000, 123457};
    for (bool rotate : {false, true}) {
        for (int32_t len : lengths) {
            SCOPED_TRACE(std::to_string(len) + (rotate ? " rotating" : " fixed"));
            Bytes data(static_cast<size_t>(len));
            for (size_t i = 0; i < data.size(); i++)
                data[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
            // Fixed mode uses the thumbnail key and rotating mode the picture key. Both pairings
            // are what a jigsaw file uses as far as these tests go.
            const uint8_t key = rotate ? JIG_PICTURE_KEY : JIG_THUMB_KEY;
            // A block on disk is the four-byte length followed by the scrambled bytes, with
            // nothing else.
            const Bytes expected = Concat({LengthBytes(len), Scrambled(data, key, rotate)});

            // Writers: from a file and from memory, after a prefix.
            const fs::path src = Dir / "src.bin";
            WriteBytes(src, data);
            const fs::path blockFile = Dir / "block.bin";
            std::FILE* f = std::fopen(blockFile.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            // The three-byte prefix checks that WriteBlock writes at the stream's current position
            // and leaves earlier bytes alone.
            std::fputs("xyz", f);
            TMessage error;
            EXPECT_TRUE(WriteBlock(f, key, rotate, src.string(), &error)) << error;
            std::fclose(f);
            EXPECT_EQ(ReadBytes(blockFile), Concat({BytesOf("xyz"), expected}));
            Bytes appended = BytesOf("xyz");
            // AppendBlock must add the same block image to the end of an existing vector.
            EXPECT_TRUE(AppendBlock(appended, key, rotate, data.data(), data.size()));
            EXPECT_EQ(appended, Concat({BytesOf("xyz"), expected}));

            // Readers, with more data after the block.
            WriteBytes(blockFile, Concat({BytesOf("xyz"), expected, BytesOf("tail")}));
            // The whole file size is the block plus the 3-byte prefix and the 4-byte tail. For len
            // 0 that is 11. The readers take it as the bound a length may not pass.
            const int64_t size = int64_t(expected.size()) + 7;
            for (int target = 0; target < 3; target++) {
                f = std::fopen(blockFile.c_str(), "rb");
                ASSERT_NE(f, nullptr);
                // The readers start at the stream's current position, here just past the prefix.
                std::fseek(f, 3, SEEK_SET);
                TBlockInfo info;
                Bytes got;
                bool ok = false;
                if (target == 0) {
                    const std::string out = (Dir / "out.bin").string();
                    // The limit passed here is the file size, which is above len, so the limit
                    // never refuses a good block in this test.
                    ok = ReadBlock(f, size, key, rotate, out, size, &info, &error);
                    got = ReadBytes(out);
                } else if (target == 1) {
                    // The memory limit is exactly len, which checks that a length equal to the
                    // limit is accepted.
                    ok = ReadBlockMemory(f, size, key, rotate, size_t(len), got, &info, &error);
                } else {
                    ok = SkipBlock(f, size, &info, &error);
                    // Skipping yields no data, so got is set to data only to make the comparison
                    // below pass trivially for this target.
                    got = data;
                }
                EXPECT_TRUE(ok) << target << ": " << error;
                EXPECT_EQ(info.Length, len);
                // NextOfs is absolute: prefix plus length bytes plus data. For len 50001 that is 3
                // + 4 + 50001 = 50008.
                EXPECT_EQ(info.NextOfs, 3 + 4 + int64_t{len});
                // Every reader leaves the stream at NextOfs, where the "tail" bytes begin. This
                // lets a caller read the next block straight away.
                EXPECT_EQ(std::ftell(f), 3 + 4 + long{len});
                EXPECT_TRUE(got == data) << target;
                std::fclose(f);
            }
        }
    }
}

TEST_F(JigFiles, BadBlockLengthsAreRefused)
{
    struct Case {
        const char* name;
        Bytes file;
        int64_t maxLength;
        const char* key;
    };
    // Ten data bytes follow each length. That makes 11 one past the end and 10 just fits, which
    // the limit case then refuses with a limit of 9.
    const Bytes ten(10, 0x11);
    const Case cases[] = {
        {"no length", {}, 100, "MS_BlockLengthCut"},
        {"half a length", {5, 0}, 100, "MS_BlockLengthCut"},
        {"negative", Concat({LengthBytes(-1), ten}), 100, "MS_BlockNegative"},
        {"most negative", Concat({LengthBytes(INT32_MIN), ten}), 100, "MS_BlockNegative"},
        {"one byte past the end", Concat({LengthBytes(11), ten}), 100, "MS_BlockPastEnd"},
        {"far past the end", Concat({LengthBytes(INT32_MAX), ten}), INT32_MAX, "MS_BlockPastEnd"},
        {"above the caller's limit", Concat({LengthBytes(10), ten}), 9, "MS_BlockTooLarge"},
    };
    const std::string out = (Dir / "out.bin").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = Dir / "bad.bin";
        WriteBytes(path, c.file);
        // Skipping has no limit to exceed.
        const int targets = c.maxLength >= 10 ? 3 : 2;
        for (int target = 0; target < targets; target++) {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            TMessage error;
            // mem is prefilled so the check below can show that a refused read leaves the caller's
            // vector untouched.
            Bytes mem = {1, 2, 3};
            bool ok = false;
            // The same bad file goes to the file reader, the memory reader and the skipper, which
            // must all refuse with the same message key.
            if (target == 0)
                ok = ReadBlock(f, int64_t(c.file.size()), 0x5A, true, out, c.maxLength, nullptr,
                               &error);
            else if (target == 1)
                ok = ReadBlockMemory(f, int64_t(c.file.size()), 0x5A, true, size_t(c.maxLength),
                                     mem, nullptr, &error);
            else
                ok = SkipBlock(f, int64_t(c.file.size()), nullptr, &error);
            std::fclose(f);
            EXPECT_FALSE(ok) << target;
            EXPECT_EQ(error.key, c.key) << target;
            // A refused ReadBlock must not leave a partial output file behind.
            EXPECT_FALSE(fs::exists(out)) << target;
            EXPECT_EQ(mem, Bytes({1, 2, 3})) << target;
        }
    }
}

TEST_F(JigFiles, ExamineFillsTheDialogParameters)
{
    TJigContent c = SmallContent();
    c.Width = 1600;
    c.Height = 1000;
    c.Picture = Jpeg(Pattern(1600, 1000));
    const std::string path = Write("big.vlr", Build(c));
    // A copy taken before examining, so the untouched fields can be compared one by one
    // afterwards.
    const JIG_P before = g.DlgJigP;

    TJigRead r;
    ASSERT_TRUE(Read(path, JIG_EXAMINE, &r)) << r.Error;
    const JIG_P& p = g.DlgJigP;
    EXPECT_EQ(p.SideNum, 1);
    EXPECT_EQ(p.SideInd, 0);
    // The single side's offset is where the block after the thumbnail starts: the header, then the
    // four length bytes, then the thumbnail data.
    EXPECT_EQ(p.SideOfs[0], JIG_HEADER_SIZE + 4 + int32_t(c.Thumb.size()));
    EXPECT_EQ(p.ImageW, 1600);
    EXPECT_EQ(p.ImageH, 1000);
    EXPECT_EQ(p.JigCode, 'b');
    // 1000 x 700 available: the wide picture is fitted to the width.
    EXPECT_EQ(p.FitW, 1000);
    // 1600 / 1000 is wider than 1000 / 700, so the width is capped at 1000 and the height follows
    // as 1000 * 1000 / 1600 = 625.
    EXPECT_EQ(p.FitH, 625);
    EXPECT_EQ(p.Level, before.Level);
    EXPECT_EQ(p.GameSeed, before.GameSeed);
    EXPECT_EQ(p.ShapeStyle, before.ShapeStyle);
    ASSERT_EQ(r.Thumb.width, 16);
    ASSERT_EQ(r.Thumb.height, 12);
    EXPECT_EQ(r.Thumb.bytesPerPixel, 3);
    // The thumbnail went through JPEG at quality 90, so it is compared within a tolerance rather
    // than exactly.
    EXPECT_LT(MeanAbsDiff(r.Thumb, Pattern(16, 12)), 4.0);

    // Thumbnail only: the same picture, the parameters untouched.
    g.DlgJigP = before;
    TJigRead t;
    ASSERT_TRUE(Read(path, JIG_THUMB_ONLY, &t)) << t.Error;
    EXPECT_TRUE(SamePixels(t.Thumb, r.Thumb));
    // Thumbnail-only mode must leave the dialog parameters exactly as they were, compared as raw
    // bytes.
    EXPECT_EQ(std::memcmp(&g.DlgJigP, &before, sizeof before), 0);
}

TEST_F(JigFiles, HeaderAndThumbnailCases)
{
    const Bytes good = Build(SmallContent());
    // Returns a copy of the good file with the given bytes overwritten at an offset. The offsets
    // used below are the ones the case names describe.
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(at));
        return b;
    };
    auto withCode = [&](const std::string& code) {
        TJigContent c = SmallContent();
        c.Code = code;
        return Build(c);
    };
    auto withThumb = [&](Bytes thumb) {
        TJigContent c = SmallContent();
        c.Thumb = std::move(thumb);
        return Build(c);
    };
    auto withSize = [&](int32_t w, int32_t h) {
        TJigContent c = SmallContent();
        c.Width = w;
        c.Height = h;
        return Build(c);
    };
    Bytes brokenJpeg = Jpeg(Pattern(16, 12));
    // The first 30 bytes keep a JPEG start and the rest is zeroed, so the thumbnail is recognised
    // as JPEG but decoding fails. That is the only case expecting ThumbDecodeFailed.
    std::fill(brokenJpeg.begin() + 30, brokenJpeg.end(), uint8_t{0x00});
    Bytes gif = BytesOf("GIF89a");
    // A GIF signature padded to 64 bytes, long enough that only its kind, and not its length, can
    // cause the refusal.
    gif.resize(64, 0);

    struct Case {
        const char* name;
        Bytes file;
        const char* key;        // why it is refused; empty when it reads
        int32_t jigCode;        // when it reads
        bool thumbDecodeFailed; // when refused
    };
    const Case cases[] = {
        {"good", good, "", 'b', false},
        {"ninth magic byte not NUL", patched(8, {'X'}), "MS_NotJigsaw", 0, false},
        {"ninth magic byte a space", patched(8, {' '}), "MS_NotJigsaw", 0, false},
        {"magic in lower case", patched(0, {'v'}), "MS_NotJigsaw", 0, false},
        {"other version", patched(7, {'1'}), "MS_NotJigsaw", 0, false},
        {"only the magic", Bytes(good.begin(), good.begin() + 9), "MS_NotJigsaw", 0, false},
        {"code of length 0", withCode(""), "", 0, false},
        {"code of length 1", withCode("Z"), "", 'Z', false},
        {"code of length 9", withCode("ABCDEFGHI"), "", 'I', false},
        {"code of high characters", withCode("\xE9\xFF"), "", 0xFF, false},
        {"count 10 points past the string", patched(17, {10}), "MS_JigCodeDamaged", 0, false},
        {"count 255", patched(17, {255}), "MS_JigCodeDamaged", 0, false},
        {"width 0", withSize(0, 80), "MS_JigSizeInvalid", 0, false},
        {"height negative", withSize(100, -80), "MS_JigSizeInvalid", 0, false},
        {"width past the largest side", withSize(JIG_MAX_SIDE + 1, 80), "MS_JigSizeInvalid", 0,
         false},
        {"largest side", withSize(JIG_MAX_SIDE, 80), "", 'b', false},
        {"too many pixels", withSize(20000, 20000), "MS_JigSizeInvalid", 0, false},
        {"GIF thumbnail", withThumb(gif), "MS_ThumbNotPicture", 0, false},
        {"PNG thumbnail", withThumb(BytesOf("\x89PNG\r\n\x1A\n0000000000")), "MS_ThumbNotPicture",
         0, false},
        {"empty thumbnail", withThumb({}), "MS_ThumbNotPicture", 0, false},
        {"JPEG thumbnail that does not decode", withThumb(brokenJpeg), "MS_JpegCutShort", 0, true},
        {"BMP thumbnail", withThumb(Bmp(Pattern(20, 10))), "", 'b', false},
        {"thumbnail block past the end", patched(27, {0xFF, 0xFF, 0, 0}), "MS_BlockPastEnd", 0,
         false},
        {"negative thumbnail length", patched(27, {0xFF, 0xFF, 0xFF, 0xFF}), "MS_BlockNegative", 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("case.vlr", c.file);
        for (TJigReadMode mode : {JIG_EXAMINE, JIG_THUMB_ONLY}) {
            // The parameters are reset with one marked field before every read, so any write by a
            // refused read or by thumbnail-only mode shows up in the memcmp below.
            g.DlgJigP = JIG_P{};
            g.DlgJigP.Level = 3;
            const JIG_P before = g.DlgJigP;
            TJigRead r;
            // An empty key string in the table means the file must read.
            const bool ok = *c.key == 0;
            EXPECT_EQ(Read(path, mode, &r), ok) << mode << " " << r.Error;
            EXPECT_EQ(r.Error.key, c.key) << mode;
            if (ok) {
                EXPECT_GT(r.Thumb.width, 0);
                if (mode == JIG_EXAMINE) {
                    EXPECT_EQ(g.DlgJigP.JigCode, c.jigCode);
                }
            } else {
                // Refused reads must report whether the thumbnail failed in decoding, and must
                // return no thumbnail.
                EXPECT_EQ(r.ThumbDecodeFailed, c.thumbDecodeFailed);
                EXPECT_EQ(r.Thumb.width, 0);
            }
            // Only a successful examine may change the parameters. Any refusal, and thumbnail-only
            // mode in all cases, leave them as set.
            if (!ok || mode == JIG_THUMB_ONLY) {
                EXPECT_EQ(std::memcmp(&g.DlgJigP, &before, sizeof before), 0) << mode;
            }
        }
    }
}

TEST_F(JigFiles, FileNamesAndMissingFiles)
{
    const Bytes good = Build(SmallContent());
    // The same valid bytes are written under several names, so any refusal here comes from the
    // name or the path, not the content.
    Write("upper.VLR", good);
    Write("picture.jpg", good);
    Write("noext", good);
    // A directory with a jigsaw extension must be reported as missing, like a nonexistent file.
    fs::create_directories(Dir / "folder.vlr");
    struct Case {
        const char* name;
        const char* key; // empty when it reads
    };
    const Case cases[] = {
        {"upper.VLR", ""},
        {"picture.jpg", "MS_NotJigsawName"},
        {"noext", "MS_NotJigsawName"},
        {"missing.vlr", "MS_NoSuchFile"},
        {"folder.vlr", "MS_NoSuchFile"},
    };
    for (const Case& c : cases) {
        for (TJigReadMode mode : {JIG_EXAMINE, JIG_THUMB_ONLY, JIG_OPEN}) {
            g.DlgJigP = JIG_P{};
            // Open mode needs parameters from an earlier examine. Examining a good file first
            // means only the name or path of the case file can decide the result.
            if (mode == JIG_OPEN) {
                ASSERT_TRUE(Read(Write("good.vlr", good), JIG_EXAMINE));
            }
            const std::string path = (Dir / c.name).string();
            TJigRead r;
            EXPECT_EQ(Read(path, mode, &r), *c.key == 0) << c.name << " mode " << mode;
            EXPECT_EQ(r.Error.key, c.key) << c.name << " mode " << mode;
            // Each of these messages names the file.
            if (*c.key != 0) {
                // Each refusal message takes exactly one argument, the path as given.
                EXPECT_EQ(r.Error.args, std::vector<std::string>{path}) << c.name;
            }
        }
    }
}

TEST_F(JigFiles, OpenReadsInfoAndPicture)
{
    // 250 pixels times 3 bytes is 750 bytes a row, and 81 rows already pass 50000 bytes. The
    // picture block therefore spans more than one chunk of the reader.
    const TMyBmp bmpPicture = Pattern(250, 81); // a BMP over 50000 bytes
    struct Case {
        const char* name;
        Bytes info;
        std::string wantInfo;
        Bytes picture;
        int32_t w, h;
    };
    const Case cases[] = {
        {"UTF-8 with mark", BytesOf("\xEF\xBB\xBFK\xC3\xA4se\r\nzwei"), "K\xC3\xA4se\r\nzwei",
         Jpeg(Pattern(100, 80)), 100, 80},
        {"UTF-8 without mark", BytesOf("Caf\xC3\xA9"), "Caf\xC3\xA9", Jpeg(Pattern(100, 80)), 100,
         80},
        {"8-bit text", BytesOf("Caf\xE9"), "Caf\xC3\xA9", Jpeg(Pattern(100, 80)), 100, 80},
        {"UTF-16 LE", Bytes{0xFF, 0xFE, 'H', 0, 'i', 0, 0xAC, 0x20}, "Hi\xE2\x82\xAC",
         Jpeg(Pattern(100, 80)), 100, 80},
        {"UTF-16 BE", Bytes{0xFE, 0xFF, 0, 'H', 0, 'i'}, "Hi", Jpeg(Pattern(100, 80)), 100, 80},
        {"empty info", {}, "", Jpeg(Pattern(100, 80)), 100, 80},
        {"BMP picture", BytesOf("x"), "x", Bmp(bmpPicture), 250, 81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJigContent content = SmallContent();
        content.Info = c.info;
        content.Picture = c.picture;
        content.Width = c.w;
        content.Height = c.h;
        const std::string path = Write("open.vlr", Build(content));
        // Opening depends on the parameters this examine leaves in g.DlgJigP.
        ASSERT_TRUE(Read(path, JIG_EXAMINE));
        TJigRead r;
        ASSERT_TRUE(Read(path, JIG_OPEN, &r)) << r.Error;
        EXPECT_EQ(r.Info, c.wantInfo);
        // Open mode does not decode the thumbnail.
        EXPECT_EQ(r.Thumb.width, 0);
        // The picture block is written out unchanged to the temporary path, whichever kind of
        // picture it holds.
        EXPECT_TRUE(ReadBytes(g.Files.sTempBmp) == c.picture);
        TMessage error;
        ASSERT_TRUE(DecodePictureFile(g.Files.sTempBmp, g.LoadBmp, &error)) << error;
        EXPECT_EQ(g.LoadBmp.width, c.w);
        EXPECT_EQ(g.LoadBmp.height, c.h);
    }
    // The BMP went through the chunked reader unchanged.
    EXPECT_TRUE(SamePixels(g.LoadBmp, bmpPicture));
}

TEST_F(JigFiles, OpenRefusesPicturesTheGameCannotCut)
{
    Bytes exif = Jpeg(Pattern(100, 80));
    // Byte 3 of a JPEG is the marker type of the first segment after the start marker.
    exif[3] = 0xE1; // APP1 where the JFIF segment belongs
    Bytes gif = BytesOf("GIF89a");
    gif.resize(500, 0);
    Bytes bmpBadHeader = Bmp(Pattern(100, 80));
    // Byte 14 of a BMP is the start of the info header's size field, so the header no longer has a
    // size the reader accepts.
    bmpBadHeader[14] = 0xFF;
    struct Case {
        const char* name;
        Bytes picture;
    };
    const Case cases[] = {
        {"JPEG one row taller", Jpeg(Pattern(100, 81))},
        {"JPEG one column narrower", Jpeg(Pattern(99, 80))},
        {"JPEG turned", Jpeg(Pattern(80, 100))},
        {"BMP of another size", Bmp(Pattern(101, 80))},
        {"JPEG without JFIF", exif},
        {"GIF", gif},
        {"empty", {}},
        {"JPEG start only", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1}},
        {"BMP header cut", Bytes{'B', 'M', 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJigContent content = SmallContent();
        content.Picture = c.picture;
        const std::string path = Write("bad.vlr", Build(content));
        ASSERT_TRUE(Read(path, JIG_EXAMINE));
        // Removing the temporary file first makes the check below show that the refused open wrote
        // nothing, rather than seeing an older file.
        fs::remove(g.Files.sTempBmp);
        EXPECT_FALSE(Read(path, JIG_OPEN));
        EXPECT_FALSE(fs::exists(g.Files.sTempBmp));
    }
}

// The JPEG with its baseline frame header claiming w x h.
Bytes WithFrameSize(Bytes jpeg, uint16_t w, uint16_t h)
{
    // Walks the segments after the two start bytes. Each one is FF, a marker byte and a big-endian
    // length that counts itself, so the next segment is at i + 2 + length. The walk stops at the
    // first byte that is not FF or near the end of the data.
    for (size_t i = 2; i + 8 < jpeg.size() && jpeg[i] == 0xFF;
         i += 2 + size_t(jpeg[i + 2] << 8 | jpeg[i + 3])) {
        // Only the baseline frame marker C0 is patched: height at i + 5 and i + 6, width at i + 7
        // and i + 8, both big-endian. With any other frame marker the JPEG comes back unchanged.
        if (jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = uint8_t(h >> 8);
            jpeg[i + 6] = uint8_t(h);
            jpeg[i + 7] = uint8_t(w >> 8);
            jpeg[i + 8] = uint8_t(w);
            break;
        }
    }
    return jpeg;
}

TEST_F(JigFiles, APictureWhoseDataEndsEarlyDoesNotOpen)
{
    const Bytes small = Jpeg(Pattern(64, 64));
    struct Case {
        const char* name;
        Bytes picture;
        int32_t w, h;
    };
    const Case cases[] = {
        {"cut at half", Bytes(small.begin(), small.begin() + small.size() / 2), 64, 64},
        {"cut 10 bytes early", Bytes(small.begin(), small.end() - 10), 64, 64},
        {"64 x 64 data claiming 14000 x 14000", WithFrameSize(small, 14000, 14000), 14000, 14000},
        {"64 x 64 data claiming 64 x 128", WithFrameSize(small, 64, 128), 64, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJigContent content = SmallContent();
        content.Width = c.w;
        content.Height = c.h;
        content.Picture = c.picture;
        const std::string path = Write("early.vlr", Build(content));
        // The header's size matches the claimed frame size, so examining and the size checks of
        // open both accept the file.
        ASSERT_TRUE(Read(path, JIG_EXAMINE));
        // The block comes out whole; decoding it for play finds the gap.
        ASSERT_TRUE(Read(path, JIG_OPEN));
        TMessage error;
        EXPECT_FALSE(DecodePictureFile(g.Files.sTempBmp, g.LoadBmp, &error));
        EXPECT_EQ(error.key, "MS_JpegCutShort") << error;
        // A failed decode must leave the bitmap without pixel memory.
        EXPECT_EQ(g.LoadBmp.bits, nullptr);
    }
}

TEST_F(JigFiles, OpenChecksWhatTheDialogHandsOver)
{
    const std::string path = Write("a.vlr", Build(SmallContent()));
    // Never examined.
    EXPECT_FALSE(Read(path, JIG_OPEN));

    ASSERT_TRUE(Read(path, JIG_EXAMINE));
    const JIG_P examined = g.DlgJigP;
    struct Case {
        const char* name;
        void (*change)(JIG_P&);
    };
    const Case cases[] = {
        {"no sides", [](JIG_P& p) { p.SideNum = 0; }},
        {"more sides than offsets", [](JIG_P& p) { p.SideNum = 3; }},
        {"side index past the sides", [](JIG_P& p) { p.SideInd = 1; }},
        {"negative side index", [](JIG_P& p) { p.SideInd = -1; }},
        {"offset inside the header", [](JIG_P& p) { p.SideOfs[0] = 5; }},
        {"offset past the end", [](JIG_P& p) { p.SideOfs[0] = 1 << 30; }},
        {"offset off by one", [](JIG_P& p) { p.SideOfs[0] += 1; }},
        {"other picture size", [](JIG_P& p) { p.ImageW += 1; }},
    };
    for (const Case& c : cases) {
        g.DlgJigP = examined;
        c.change(g.DlgJigP);
        EXPECT_FALSE(Read(path, JIG_OPEN)) << c.name;
    }
    g.DlgJigP = examined;
    // With the examined parameters restored the open succeeds, so each refusal above comes from
    // its one change.
    EXPECT_TRUE(Read(path, JIG_OPEN));

    // Replaced after examining by a jigsaw of another size.
    TJigContent other = SmallContent();
    other.Width = 120;
    other.Picture = Jpeg(Pattern(120, 80));
    Write("a.vlr", Build(other));
    // The file now says 120 x 80 while the parameters still say 100 x 80. Open therefore reads the
    // header again and does not trust the earlier examine.
    EXPECT_FALSE(Read(path, JIG_OPEN));
}

TEST_F(JigFiles, EveryTruncationIsRefused)
{
    const Bytes good = Build(SmallContent());
    // The offset just past the thumbnail block, which is all that examining and thumbnail-only
    // reading need.
    const size_t thumbEnd = JIG_HEADER_SIZE + 4 + SmallContent().Thumb.size();
    const std::string full = Write("full.vlr", good);
    ASSERT_TRUE(Read(full, JIG_EXAMINE));
    const JIG_P examined = g.DlgJigP;
    ASSERT_TRUE(Read(full, JIG_OPEN));

    // Every cut inside the header, the thumbnail block and the next length,
    // then a stride through the rest and every cut near the end.
    std::vector<size_t> cuts;
    for (size_t n = 0; n < good.size(); n++) {
        // The cuts are every length up to eight bytes past the thumbnail end, every seventh length
        // after that, and the last sixteen lengths before the full size.
        if (n <= thumbEnd + 8 || n % 7 == 0 || n + 16 >= good.size())
            cuts.push_back(n);
    }
    const std::string path = (Dir / "cut.vlr").string();
    for (size_t n : cuts) {
        WriteBytes(path, Bytes(good.begin(), good.begin() + long(n)));
        // Examining needs the header and the thumbnail only.
        g.DlgJigP = JIG_P{};
        // Both modes succeed exactly when the cut leaves the whole thumbnail block, and thumbEnd
        // itself is enough.
        EXPECT_EQ(Read(path, JIG_EXAMINE), n >= thumbEnd) << n;
        EXPECT_EQ(Read(path, JIG_THUMB_ONLY), n >= thumbEnd) << n;
        g.DlgJigP = examined;
        // The examined parameters are restored so that only the missing bytes can make open fail
        // at each cut.
        EXPECT_FALSE(Read(path, JIG_OPEN)) << n;
    }
    // Data after the last block is no harm.
    Bytes longer = good;
    // Bytes after the last block are not read, so they cannot make either mode fail.
    longer.insert(longer.end(), 100, 0xEE);
    const std::string longPath = Write("longer.vlr", longer);
    EXPECT_TRUE(Read(longPath, JIG_EXAMINE));
    EXPECT_TRUE(Read(longPath, JIG_OPEN));
}

TEST_F(JigFiles, MakerRoundTrip)
{
    const TMyBmp picture = Pattern(640, 400);
    struct Case {
        const char* name;
        bool storeBmp;
        int32_t maxSide;
        int32_t w, h; // as stored
        int32_t thumbW, thumbH;
    };
    // The expected sizes follow the size table below. 640 x 400 gives a 180 x 112 thumbnail, since
    // 400 * 180 / 640 = 112.5 is cut to 112. Scaling to 100 gives 100 x 63, and that picture is
    // already inside the thumbnail bounds, so it is kept as it is.
    const Case cases[] = {
        {"JPEG", false, 0, 640, 400, 180, 112},
        {"BMP", true, 0, 640, 400, 180, 112},
        {"scaled to 320", false, 320, 320, 200, 180, 112},
        {"scaled to 100", true, 100, 100, 63, 100, 63},
        {"max side above the picture", false, 5000, 640, 400, 180, 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJigMakeOptions o;
        o.Info = "Title\nPhoto: Someone \xC3\x9C";
        // The jigsaw code's last character, '1', is what examining reports as JigCode.
        o.Code = "vj1";
        o.StoreBmp = c.storeBmp;
        o.MaxSide = c.maxSide;
        TJigMade made;
        TMessage error;
        ASSERT_TRUE(MakeJigsaw(picture, o, made, &error)) << error;
        EXPECT_EQ(made.Width, c.w);
        EXPECT_EQ(made.Height, c.h);
        EXPECT_EQ(made.ThumbW, c.thumbW);
        EXPECT_EQ(made.ThumbH, c.thumbH);
        const std::string path = Write("made.vlr", made.File);

        TJigRead r;
        ASSERT_TRUE(Read(path, JIG_EXAMINE, &r)) << r.Error;
        EXPECT_EQ(g.DlgJigP.ImageW, c.w);
        EXPECT_EQ(g.DlgJigP.ImageH, c.h);
        EXPECT_EQ(g.DlgJigP.JigCode, '1');
        ASSERT_EQ(r.Thumb.width, c.thumbW);
        ASSERT_EQ(r.Thumb.height, c.thumbH);
        TMyBmp thumbRef;
        ASSERT_TRUE(BmpCreate24(thumbRef, c.thumbW, c.thumbH));
        // The reference thumbnail is shrunk straight from the source picture. Only the maker's
        // JPEG loss separates it from what the reader returns.
        ShrinkInto(thumbRef, picture);
        EXPECT_LT(MeanAbsDiff(r.Thumb, thumbRef), 3.0);
        TMyBmp thumbDecoded;
        ASSERT_TRUE(JpegDecodeMemory(made.Thumb.data(), made.Thumb.size(), thumbDecoded, nullptr));
        // The reader must give exactly what decoding the maker's thumbnail bytes gives.
        EXPECT_TRUE(SamePixels(thumbDecoded, r.Thumb));

        TJigRead open;
        ASSERT_TRUE(Read(path, JIG_OPEN, &open)) << open.Error;
        EXPECT_EQ(open.Info, o.Info);
        // IsJfif on the temporary file tells the two stored kinds apart: JPEG unless StoreBmp was
        // set.
        EXPECT_EQ(IsJfif(g.Files.sTempBmp), !c.storeBmp);
        ASSERT_TRUE(DecodePictureFile(g.Files.sTempBmp, g.LoadBmp, &error)) << error;
        TMyBmp reference;
        ASSERT_TRUE(BmpCreate24(reference, c.w, c.h));
        ShrinkInto(reference, picture);
        // A stored BMP is lossless and must match the shrunk reference exactly. A stored JPEG must
        // come within a mean difference of 2.
        if (c.storeBmp)
            EXPECT_TRUE(SamePixels(g.LoadBmp, reference));
        else
            EXPECT_LT(MeanAbsDiff(g.LoadBmp, reference), 2.0);
    }
}

TEST_F(JigFiles, MakerRefusesWhatTheGameCannotPlay)
{
    struct Case {
        const char* name;
        int32_t w, h, maxSide;
        const char* key; // empty when it is made
    };
    const Case cases[] = {
        {"smallest", JIG_MIN_SIDE, JIG_MIN_SIDE, 0, ""},
        {"one column short", JIG_MIN_SIDE - 1, 200, 0, "MS_PictureTooSmall"},
        {"one row short", 200, JIG_MIN_SIDE - 1, 0, "MS_PictureTooSmall"},
        {"scaled below the smallest", 1000, 100, 500, "MS_PictureTooSmall"},
        {"scaled to the smallest", 1000, 120, 500, ""},
        {"longer than the game plays", JIG_MAX_SIDE + 1, 60, 0, "MS_PictureTooLarge"},
        {"scaled into range", JIG_MAX_SIDE + 1, 60, JIG_MAX_SIDE, ""},
    };
    for (const Case& c : cases) {
        TMyBmp picture = Pattern(c.w, c.h);
        TJigMakeOptions o;
        o.MaxSide = c.maxSide;
        TJigMade made;
        TMessage error;
        const bool ok = *c.key == 0;
        EXPECT_EQ(MakeJigsaw(picture, o, made, &error), ok) << c.name << ": " << error;
        EXPECT_EQ(error.key, c.key) << c.name;
        // The output file is filled exactly when making succeeds.
        EXPECT_EQ(made.File.empty(), !ok) << c.name;
    }
    TJigMakeOptions longCode;
    longCode.Code = "0123456789";
    TJigMade made;
    TMessage error;
    EXPECT_FALSE(MakeJigsaw(Pattern(100, 100), longCode, made, &error));
    EXPECT_EQ(error.key, "MS_CodeTooLong");
    // The message carries the largest accepted code length as its argument.
    EXPECT_EQ(error.args, std::vector<std::string>{std::to_string(JIG_CODE_MAX)});

    // From files: any of the three kinds, the name as the info text.
    const TMyBmp picture = Pattern(90, 70);
    const std::string jpg = Write("photo one.jpg", Jpeg(picture));
    const std::string bmp = Write("two.bmp", Bmp(picture));
    const std::string junk = Write("three.png", BytesOf("not a picture at all"));
    // The same picture as a JPEG and as a BMP. The info text must be the file name without its
    // folder and extension.
    for (const std::string& path : {jpg, bmp}) {
        ASSERT_TRUE(MakeJigsawFromFile(path, {}, made, &error)) << error;
        const std::string out = Write("from.vlr", made.File);
        TJigRead r;
        ASSERT_TRUE(Read(out, JIG_EXAMINE));
        ASSERT_TRUE(Read(out, JIG_OPEN, &r));
        EXPECT_EQ(r.Info, fs::path(path).stem().string());
        EXPECT_EQ(g.DlgJigP.ImageW, 90);
    }
    // The ".png" file holds text, so it is refused for its content with MS_NotAPicture.
    EXPECT_FALSE(MakeJigsawFromFile(junk, {}, made, &error));
    EXPECT_EQ(error.key, "MS_NotAPicture");
    // A nonexistent path gives a separate key from a file that exists but holds no picture.
    EXPECT_FALSE(MakeJigsawFromFile((Dir / "none.jpg").string(), {}, made, &error));
    EXPECT_EQ(error.key, "MS_CantOpenFile");
}

// The maker as the player runs it: a photo larger than the sample jigsaws
// is scaled down unless --max-side asks for more, and never scaled up.
TEST_F(JigFiles, MakerToolKeepsPicturesToTheSamplesSizeUnlessAsked)
{
#ifndef VELOR_MAKE_JIGSAW
    GTEST_SKIP() << "velor-make-jigsaw is not built in this configuration";
#else
    // One picture larger than the default side and one smaller, in two of the accepted kinds.
    const std::string large = Write("large.jpg", Jpeg(Pattern(2400, 1500)));
    const std::string small = Write("small.bmp", Bmp(Pattern(1000, 700)));
    struct Case {
        const char* name;
        const std::string& picture;
        std::vector<std::string> options;
        int32_t w, h;
        const char* says; // in the tool's report
    };
    const Case cases[] = {
        {"large, by default", large, {}, 1600, 1000, "scaled down from 2400 x 1500"},
        {"large, more asked for", large, {"--max-side", "2400"}, 2400, 1500, "(JPEG)"},
        {"large, less asked for", large, {"--max-side", "800"}, 800, 500, "from 2400 x 1500"},
        {"small, by default", small, {}, 1000, 700, "(JPEG)"},
        {"small, more asked for", small, {"--max-side", "5000"}, 1000, 700, "(JPEG)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = (Dir / "made.vlr").string();
        std::vector<std::string> args = {c.picture, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Runs the built tool with the given log file. Its report goes into run.output for the
        // phrase checks.
        const TToolRun run = RunTool(VELOR_MAKE_JIGSAW, args, (Dir / "tool.log").string());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        ASSERT_TRUE(Read(out, JIG_EXAMINE));
        EXPECT_EQ(g.DlgJigP.ImageW, c.w);
        EXPECT_EQ(g.DlgJigP.ImageH, c.h);
        // The output is removed so the next case cannot examine a stale file if the tool writes
        // nothing.
        fs::remove(out);
    }
    // The help says what happens, with the size it keeps to.
    const TToolRun help = RunTool(VELOR_MAKE_JIGSAW, {"--help"}, (Dir / "tool.log").string());
    EXPECT_EQ(help.exitCode, 0);
    // Both help phrases are searched in the tool's text output.
    EXPECT_NE(help.output.find("is scaled down to that by default"), std::string::npos);
    EXPECT_NE(help.output.find("(default " + std::to_string(JIG_DEFAULT_MAX_SIDE) + ")"),
              std::string::npos)
        << help.output;
#endif
}

// The maker's default size is that of the largest sample jigsaw, so a
// player's own photo makes a game like the ones the game comes with.
TEST_F(JigFiles, MakerDefaultIsTheLargestSamplesSize)
{
    int32_t largest = 0;
    int samples = 0;
    // Scans the source tree's sample folder directly and considers only files with the jigsaw
    // extension.
    for (const auto& e : fs::directory_iterator(fs::path(VELOR_SOURCE_DIR) / "data" / "jigsaws")) {
        if (e.path().extension() != ".vlr")
            continue;
        ASSERT_TRUE(Read(e.path().string(), JIG_EXAMINE)) << e.path();
        // Both sides count, so a tall sample sets the size as much as a wide one.
        largest = std::max({largest, g.DlgJigP.ImageW, g.DlgJigP.ImageH});
        ++samples;
    }
    ASSERT_GT(samples, 0);
    EXPECT_EQ(largest, JIG_DEFAULT_MAX_SIDE);
    // A default-constructed options value must carry the same default.
    EXPECT_EQ(TJigMakeOptions{}.MaxSide, JIG_DEFAULT_MAX_SIDE);
}

TEST(JigMaker, SizesAndShrinking)
{
    struct SizeCase {
        int32_t w, h, tw, th;
    };
    // Thumbnails keep the aspect ratio within 180 x 135 and are never enlarged, as 100 x 50 shows.
    // The derived side is cut down: 1000 * 180 / 1600 = 112.5 gives 112, and 135 * 180 / 181 =
    // 134.25 gives 134. It never drops below 1, as 5000 x 10 gives 180 x 1.
    const SizeCase thumbs[] = {
        {180, 135, 180, 135},  {100, 50, 100, 50},   {1600, 1000, 180, 112},
        {1000, 1600, 84, 135}, {400, 300, 180, 135}, {400, 100, 180, 45},
        {181, 135, 180, 134},  {5000, 10, 180, 1},   {10, 5000, 1, 135},
    };
    for (const SizeCase& c : thumbs) {
        int32_t tw = 0, th = 0;
        JigThumbSize(c.w, c.h, tw, th);
        EXPECT_EQ(tw, c.tw) << c.w << " x " << c.h;
        EXPECT_EQ(th, c.th) << c.w << " x " << c.h;
    }
    // Scaling to a max side rounds to the nearest pixel instead: 1600 * 1600 / 2400 = 1066.67
    // gives 1067. A picture already within 1600 is unchanged, and 100000 x 10 still keeps a height
    // of 1.
    const SizeCase scaled[] = {
        {2400, 1600, 1600, 1067}, {1600, 2400, 1067, 1600}, {1600, 1000, 1600, 1000},
        {3000, 3000, 1600, 1600}, {100000, 10, 1600, 1},
    };
    for (const SizeCase& c : scaled) {
        int32_t sw = 0, sh = 0;
        ScaleToMaxSide(c.w, c.h, 1600, sw, sh);
        EXPECT_EQ(sw, c.tw) << c.w << " x " << c.h;
        EXPECT_EQ(sh, c.th) << c.w << " x " << c.h;
    }

    // A one-pixel checkerboard averages to grey at any factor; plain
    // sampling would give black or white stripes.
    TMyBmp board;
    // Odd dimensions of 301 x 203 keep the shrink factors from being whole numbers for all the
    // target widths tried.
    ASSERT_TRUE(BmpCreate24(board, 301, 203));
    for (int32_t y = 0; y < board.height; y++)
        for (int32_t x = 0; x < board.width; x++)
            BmpSetPixel(board, x, y, (x + y) % 2 ? 0xFFFFFF : 0);
    for (int32_t w : {150, 97, 10, 1}) {
        TMyBmp small;
        // The height is two thirds of the width but at least 1, so w = 1 gives a 1 x 1 target.
        ASSERT_TRUE(BmpCreate24(small, w, std::max(1, w * 2 / 3)));
        ShrinkInto(small, board);
        for (int32_t y = 0; y < small.height; y++)
            for (int32_t x = 0; x < small.width; x++)
                for (int c = 0; c < 3; c++)
                    EXPECT_NEAR(BmpPixelPtr(small, x, y)[c], 128, 30) << w << " " << x << "," << y;
    }
    // Same size: a copy.
    const TMyBmp p = Pattern(33, 17);
    TMyBmp same;
    ASSERT_TRUE(BmpCreate24(same, 33, 17));
    // When the sizes match, ShrinkInto must copy the picture exactly.
    ShrinkInto(same, p);
    EXPECT_TRUE(SamePixels(same, p));
}

// The jigsaws that ship with the game: every one reads in all three modes,
// its picture decodes at the header's size, and the lists name exactly them.
TEST_F(JigFiles, ShippedJigsaws)
{
    const fs::path data = fs::path(VELOR_SOURCE_DIR) / "data";
    const fs::path jigDir = data / "jigsaws";
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(jigDir)) {
        if (e.path().extension() == ".vlr")
            files.insert(e.path().filename().string());
    }
    // The shipped set is expected to hold at least ten jigsaws.
    ASSERT_GE(files.size(), 10u);
    const std::vector<std::string> dist = ReadNameList((jigDir / "distjiglist.txt").string());
    EXPECT_EQ(std::set<std::string>(dist.begin(), dist.end()), files);
    // Comparing the sizes as well catches a name listed twice, which the set comparison alone
    // would miss.
    EXPECT_EQ(dist.size(), files.size());

    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::string path = (jigDir / name).string();
        // The parameters are cleared and thumbnail-only runs before examining, showing that it
        // needs no earlier state.
        g.DlgJigP = JIG_P{};
        TJigRead thumbOnly;
        ASSERT_TRUE(Read(path, JIG_THUMB_ONLY, &thumbOnly)) << thumbOnly.Error;
        TJigRead r;
        ASSERT_TRUE(Read(path, JIG_EXAMINE, &r)) << r.Error;
        EXPECT_TRUE(SamePixels(r.Thumb, thumbOnly.Thumb));
        EXPECT_LE(r.Thumb.width, JIG_THUMB_MAX_W);
        EXPECT_LE(r.Thumb.height, JIG_THUMB_MAX_H);
        // Each shipped thumbnail fills the bound on at least one side, as the maker's thumbnail
        // sizing produces.
        EXPECT_TRUE(r.Thumb.width == JIG_THUMB_MAX_W || r.Thumb.height == JIG_THUMB_MAX_H);
        const JIG_P& p = g.DlgJigP;
        EXPECT_LE(std::max(p.ImageW, p.ImageH), 1600);
        EXPECT_GE(std::min(p.ImageW, p.ImageH), JIG_MIN_SIDE);
        TJigRead open;
        ASSERT_TRUE(Read(path, JIG_OPEN, &open)) << open.Error;
        // Every shipped info text carries a "Photo: " line.
        EXPECT_NE(open.Info.find("Photo: "), std::string::npos) << open.Info;
        // Shipped pictures are stored as JPEG, not BMP.
        EXPECT_TRUE(IsJfif(g.Files.sTempBmp));
        TMessage error;
        ASSERT_TRUE(DecodePictureFile(g.Files.sTempBmp, g.LoadBmp, &error)) << error;
        EXPECT_EQ(g.LoadBmp.width, p.ImageW);
        EXPECT_EQ(g.LoadBmp.height, p.ImageH);
    }

    // The download list: every name has a thumbnail, and a jigsaw to copy
    // or a photo the download site's jigsaw is made from (tools/make-site.sh).
    const std::vector<std::string> list = ReadNameList((data / "thumb" / "jiglist.txt").string());
    ASSERT_FALSE(list.empty());
    for (const std::string& name : list) {
        SCOPED_TRACE(name);
        // Each name must already be all lower case, so it equals its lower-cased copy.
        EXPECT_EQ(name, [&] {
            std::string lower = name;
            for (char& ch : lower)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            return lower;
        }());
        // A listed name needs either a shipped jigsaw or a photo for the site to make one from.
        EXPECT_TRUE(
            files.count(name + ".vlr") ||
            fs::is_regular_file(fs::path(VELOR_SOURCE_DIR) / "site" / "photos" / (name + ".jpg")));
        TMyBmp thumb;
        TMessage error;
        // Every listed name must have a decodable JPEG thumbnail within the thumbnail bounds.
        ASSERT_TRUE(ImageLoadJpeg(thumb, (data / "thumb" / (name + ".jpg")).string(), &error))
            << error;
        EXPECT_LE(thumb.width, JIG_THUMB_MAX_W);
        EXPECT_LE(thumb.height, JIG_THUMB_MAX_H);
    }
}

// In the build tree the installation data lies beside the test program;
// start-up finds the shipped jigsaws there and copies them for the player.
TEST_F(JigFiles, StartUpFindsTheShippedJigsaws)
{
    // A temporary home directory, so start-up copies the jigsaws somewhere other than the real
    // user folder.
    const TTempHome home("jigfile-startup");
    TGame game;
    const std::string dataDir = ExecutableDataDir();
    // Start-up is given the data folder beside the test program. It fills the distributed list and
    // the download list and copies the jigsaws into the user's jigsaw folder.
    SetupPaths(game, dataDir);

    EXPECT_TRUE(fs::is_regular_file(fs::path(dataDir) / "jigsaws" / "distjiglist.txt")) << dataDir;
    ASSERT_GE(game.Files.DistJigNum, 10);
    ASSERT_GE(game.Files.JigListNum, 1);
    // Reads through this fresh game use the fixture's temporary picture path inside the test
    // directory.
    game.Files.sTempBmp = g.Files.sTempBmp;
    for (const std::string& name : game.Files.DistJigList) {
        // The name is appended straight to sUserJigDir, so the test relies on that folder path
        // ending with a separator.
        const std::string copy = game.Files.sUserJigDir + name;
        EXPECT_TRUE(fs::is_regular_file(copy)) << copy;
        TJigRead r;
        // Each copied file must examine cleanly with the game that start-up prepared.
        EXPECT_TRUE(ReadJigsaw(game, copy, JIG_EXAMINE, r)) << copy << ": " << r.Error;
    }
}
