// Downloaded archives: unpacking RAR 4 and 5, ZIP and 7z into memory, the
// refusal of hostile entries and broken caps, and the installation of the
// valid jigsaws of an archive into the jigsaw folder, which keeps what it
// held whenever an install fails.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/errorkeys.h"
#include "files/jigfile.h"
#include "library/dninstall.h"
#include "platform/archive.h"
#include "platform/jpeg.h"
#include "tests/support/archives.h"
#include "tests/support/filebytes.h"
#include "tests/support/messages.h"
#include "tests/support/savefaults.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads a committed RAR sample from the test data folder; a missing sample comes back as an empty
// vector, which the callers catch with ASSERT_FALSE(rar.empty()).
Bytes RarFile(const std::string& name)
{
    return ReadBytes(fs::path(VELOR_TEST_DATA_DIR) / "rar" / name);
}

// A small valid jigsaw; shade tells two of them apart.
Bytes Jigsaw(uint8_t shade)
{
    // A 16 x 12 thumbnail whose bytes depend on shade and position, so two shades give different
    // jigsaw bytes. For example, shade 10 at x = 2, y = 1 gives 10 + 10 + 3 = 23; large sums wrap
    // in the uint8_t cast: shade 90 at x = 47, y = 11 gives 358, stored as 102.
    TMyBmp thumb;
    EXPECT_TRUE(BmpCreate24(thumb, 16, 12));
    for (int32_t y = 0; y < thumb.height; y++) {
        uint8_t* p = BmpRowPtr(thumb, y);
        // A 24-bit row holds width * 3 bytes, so x counts bytes, not pixels.
        for (int32_t x = 0; x < thumb.width * 3; x++)
            p[x] = static_cast<uint8_t>(shade + x * 5 + y * 3);
    }
    // Every field but the thumbnail is fixed, so shade alone tells JigA from JigB.
    TJigContent c;
    c.Width = 100;
    c.Height = 80;
    c.Code = "dn";
    // EXPECT rather than ASSERT because googletest's ASSERT macros only work in functions
    // returning void; on failure the test is marked failed and the bytes built so far are still
    // returned.
    EXPECT_TRUE(JpegEncodeMemory(thumb, 90, c.Thumb, nullptr));
    c.Info = BytesOf("Downloaded");
    c.Picture = c.Thumb; // examining never reads the picture
    Bytes out;
    EXPECT_TRUE(BuildJigsaw(c, out, nullptr));
    return out;
}

// Function-local statics are built once, on first use, so every test compares against exactly the
// same bytes.
const Bytes& JigA()
{
    static const Bytes b = Jigsaw(10);
    return b;
}
const Bytes& JigB()
{
    static const Bytes b = Jigsaw(90);
    return b;
}

// Everything under a folder: each path with its type and, for files and
// links, their bytes or target. A leftover scratch folder or a file put
// outside the jigsaw folder shows up as a difference.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    // The map is ordered by relative path, so two snapshots are equal only when they hold the same
    // paths with the same types and contents.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        // The link check comes first because is_directory follows links: a link to a folder would
        // otherwise be recorded as "dir" and a changed target would go unseen.
        if (e.is_symlink())
            out[rel] = "link:" + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            out[rel] = "dir";
        else {
            // Keeping the whole contents means a single changed byte shows up as a difference
            // between snapshots.
            const Bytes b = ReadBytes(e.path());
            out[rel] = "file:" + std::string(b.begin(), b.end());
        }
    }
    return out;
}

// The RAR 5 test data: 32-bit little-endian words k*k - 3k + 1 for k = 1..,
// negative values as 0.
Bytes Rar5TestData(size_t size)
{
    // Worked values: k = 1 and k = 2 give -1, clamped to 0; k = 3 gives 1; k = 4 gives 5. The data
    // therefore starts with 8 zero bytes, then 01 00 00 00, then 05 00 00 00.
    Bytes out;
    for (int64_t k = 1; out.size() < size; ++k) {
        const int64_t v = std::max<int64_t>(0, k * k - 3 * k + 1);
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(uint64_t(v) >> (8 * i)));
    }
    // Trims the last word when size is not a multiple of 4; 1200 is one, so nothing is cut there.
    out.resize(size);
    return out;
}

// Unpacks from memory with default-constructed limits unless a test passes its own caps.
TUnpackResult UnpackMemory(const Bytes& archive, TMemoryArchiveSink& sink,
                           const TArchiveLimits& limits = {})
{
    return UnpackArchiveMemory(archive.data(), archive.size(), sink, limits);
}

// Each test gets a folder of its own under the system temporary folder, holding the jigsaw folder
// and the downloaded archive.
class ArchiveInstall : public testing::Test {
  protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep concurrent runs and different tests apart.
        Root = fs::temp_directory_path() /
               ("velor-archive-" + std::to_string(::getpid()) + "-" + info->name());
        // Clears leftovers of an earlier run that had the same process id and test name.
        fs::remove_all(Root);
        JigDir = Root / "Jigsaws";
        fs::create_directories(JigDir);
        // What the player had before: a jigsaw and a stray file.
        WriteBytes(JigDir / "garden.vlr", JigA());
        // A non-jigsaw file in the folder, so the tests can show that an install leaves other
        // files alone.
        WriteBytes(JigDir / "notes.txt", BytesOf("mine"));
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps teardown from throwing when removal fails.
        fs::remove_all(Root, ec);
    }

    TInstallResult Install(const Bytes& archive, const TArchiveLimits& limits = {},
                           ISaveFaults* faults = nullptr)
    {
        // The archive sits beside the jigsaw folder, not in it, so snapshots of Root include it;
        // tests that compare snapshots across differing archives erase "download.tmp" for that
        // reason.
        const fs::path path = Root / "download.tmp";
        WriteBytes(path, archive);
        TInstallResult r;
        // Every install checks that the returned code matches r.Code and that an error message is
        // present exactly when the code is non-zero.
        const int32_t code = ExtractRar(path.string(), JigDir.string(), ".vlr", r, limits, faults);
        EXPECT_EQ(code, r.Code);
        EXPECT_EQ(r.Code == 0, r.Error.Empty()) << r.Error;
        return r;
    }

    fs::path Root;
    fs::path JigDir;
};

} // namespace

TEST(ArchiveNames, CleanedOrRefused)
{
    struct Case {
        std::string stored;
        bool ok;
        std::string clean;
    };
    // Backslashes become slashes and "." and empty parts are dropped; ".." is refused only as a
    // whole part, so "..x" passes. The 255 passed below is the length limit: 255 bytes pass, 256
    // fail.
    const Case cases[] = {
        {"garden.vlr", true, "garden.vlr"},
        {"set/garden.vlr", true, "set/garden.vlr"},
        {"set\\garden.vlr", true, "set/garden.vlr"},
        {"./a//b/./c.vlr", true, "a/b/c.vlr"},
        {"dir/", true, "dir"},
        {"..x/y..", true, "..x/y.."},
        {"\xC3\xA9t\xC3\xA9.vlr", true, "\xC3\xA9t\xC3\xA9.vlr"},
        {"", false, ""},
        {".", false, ""},
        {"./", false, ""},
        {"..", false, ""},
        {"../x.vlr", false, ""},
        {"a/../../x.vlr", false, ""},
        {"a/..", false, ""},
        {"a\\..\\..\\x.vlr", false, ""},
        {"/etc/x.vlr", false, ""},
        {"\\x.vlr", false, ""},
        {"C:x.vlr", false, ""},
        {"c:/x.vlr", false, ""},
        {"a\tb.vlr", false, ""},
        {"a\nb.vlr", false, ""},
        {"a\x7F.vlr", false, ""},
        {"\xFF.vlr", false, ""},
        {"\xC0\xAF.vlr", false, ""},     // overlong "/"
        {"\xED\xA0\x80.vlr", false, ""}, // surrogate
        {std::string(255, 'a'), true, std::string(255, 'a')},
        {std::string(256, 'a'), false, ""},
    };
    for (const Case& c : cases) {
        // Seeded with "stale" so a reported success that never assigns the cleaned name fails the
        // comparison.
        std::string clean = "stale";
        EXPECT_EQ(CleanArchiveName(c.stored, 255, clean), c.ok) << c.stored;
        if (c.ok) {
            EXPECT_EQ(clean, c.clean) << c.stored;
        }
    }
}

TEST(ArchiveUnpack, RealRarArchivesOfBothVersions)
{
    // The sample text ends in CRLF, and the unpacked bytes must match it exactly.
    const std::string text = "test text document\r\n";
    struct Case {
        const char* file;
        int32_t code;
        std::vector<std::string> names; // complete files, in order
    };
    const Case cases[] = {
        // RAR 4, stored.
        {"test_read_format_rar_subblock.rar", UNPACK_OK, {"test.txt"}},
        // RAR 5, compressed.
        {"test_read_format_rar5_compressed.rar", UNPACK_OK, {"test.bin"}},
        // RAR 4, compressed; its second entry is a symbolic link, which
        // fails the archive after the first file came out whole.
        {"test_read_format_rar_compress_best.rar", UNPACK_UNKNOWN, {"LibarchiveAddingTest.html"}},
        {"test_read_format_rar5_symlink.rar", UNPACK_UNKNOWN, {"file.txt"}},
        {"test_read_format_rar5_hardlink.rar", UNPACK_UNKNOWN, {"file.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes rar = RarFile(c.file);
        ASSERT_FALSE(rar.empty());
        TMemoryArchiveSink sink;
        const TUnpackResult r = UnpackMemory(rar, sink);
        EXPECT_EQ(r.Code, c.code) << r.Error;
        // r.Files counts the complete files handed on; the sink may hold more entries, hence
        // ASSERT_GE before indexing it.
        EXPECT_EQ(r.Files, c.names.size());
        ASSERT_GE(sink.Files.size(), c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(sink.Files[i].Name, c.names[i]);
        for (size_t i = 0; i < c.names.size(); ++i) {
            const TArchiveFile& f = sink.Files[i];
            if (f.Name == "test.txt") {
                EXPECT_EQ(f.Bytes, BytesOf(text));
            }
            if (f.Name == "test.bin") {
                EXPECT_EQ(f.Bytes, Rar5TestData(1200));
            }
            if (f.Name == "LibarchiveAddingTest.html") {
                const std::string tail = "</BODY>\n</HTML>";
                // The size is asserted first so the reverse comparison of the tail cannot run past
                // a shorter vector.
                ASSERT_EQ(f.Bytes.size(), 20111u);
                EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), f.Bytes.rbegin()));
            }
            if (f.Name == "file.txt") {
                EXPECT_EQ(f.Bytes.size(), 5u);
            }
        }
        // The failing cases are refused, not reported as damage, with the special-entry key.
        if (c.code != UNPACK_OK) {
            EXPECT_EQ(r.Stage, TUnpackStage::Refused);
            EXPECT_EQ(r.Error.key, MS_ArchiveSpecialEntry.key);
        }
    }
}

// Every prefix and every single-byte corruption of real archives: the
// unpack never hands on a file that differs from the original, it either
// fails or gives complete files. (A cut that falls just before the end
// marker may still read as a whole archive.)
TEST(ArchiveUnpack, CutOrCorruptedArchivesNeverGiveWrongFiles)
{
    std::vector<std::pair<std::string, Bytes>> archives = {
        {"rar4", RarFile("test_read_format_rar_subblock.rar")},
        {"rar5", RarFile("test_read_format_rar5_compressed.rar")},
        {"zip", MakeArchive(TTestArchive::Zip, {{"garden.vlr", JigA()}})},
        {"7z", MakeArchive(TTestArchive::SevenZip, {{"garden.vlr", JigA()}})},
    };
    for (const auto& [label, whole] : archives) {
        SCOPED_TRACE(label);
        ASSERT_FALSE(whole.empty());
        TMemoryArchiveSink good;
        // The undamaged archive must unpack into exactly one file, whose bytes every damaged
        // variant is compared against.
        ASSERT_TRUE(UnpackMemory(whole, good).Ok());
        ASSERT_EQ(good.Files.size(), 1u);
        const TArchiveFile& original = good.Files[0];
        // Returns true when the unpack reported success; a reported failure must name a stage and
        // carry an error message.
        auto check = [&](const Bytes& damaged, const std::string& what) {
            TMemoryArchiveSink sink;
            const TUnpackResult r = UnpackMemory(damaged, sink);
            if (!r.Ok()) {
                EXPECT_NE(r.Stage, TUnpackStage::None) << what;
                EXPECT_FALSE(r.Error.Empty()) << what;
                return false;
            }
            EXPECT_LE(r.Files, 1u) << what;
            // Checks every file in the sink, so even a partly delivered entry must not differ from
            // the original.
            for (const TArchiveFile& f : sink.Files)
                EXPECT_EQ(f.Bytes, original.Bytes) << what;
            return true;
        };
        int cutFailed = 0;
        // Every proper prefix, including the empty one, is tried.
        for (size_t n = 0; n < whole.size(); ++n)
            cutFailed += !check(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)),
                                "cut at " + std::to_string(n));
        // More than half the prefixes must fail: for a 400-byte archive, 400 / 2 = 200, so at
        // least 201 cuts must be reported as failures.
        EXPECT_GT(cutFailed, int(whole.size()) / 2);
        // libarchive 3.6 does not check the CRC of a stored RAR 4 file: a
        // changed data byte passes there, and only the jigsaw reader's own
        // checks stand between it and the library.
        if (label == "rar4")
            continue;
        // The step is size / 300 but at least 1, so about 300 positions are tried: a 1500-byte
        // archive steps by 5, a 200-byte one tries every byte.
        for (size_t at = 0; at < whole.size(); at += std::max<size_t>(1, whole.size() / 300)) {
            Bytes flipped = whole;
            // XOR with 0xA5 flips four bits, so the byte always changes; check's result is ignored
            // because success and failure are both allowed, as long as no wrong file comes out.
            flipped[at] ^= 0xA5;
            check(flipped, "byte " + std::to_string(at) + " changed");
        }
    }
}

TEST(ArchiveUnpack, CapsCountTheBytesProduced)
{
    // A mebibyte of zeros compresses to a few bytes, so a small archive unpacks to far more than
    // its header claims.
    const Bytes zeros(size_t{1} << 20, 0);
    // The header claims 100 bytes; the data inflates to a mebibyte. The sink
    // never sees more than the header claimed.
    Bytes lying = MakeArchive(TTestArchive::Zip, {{"bomb.vlr", zeros}});
    // Rewrites the claimed unpacked size of entry 0 to 100 bytes.
    ASSERT_TRUE(SetZipUnpackedSize(lying, 0, 100));
    TMemoryArchiveSink sink;
    TUnpackResult r = UnpackMemory(lying, sink);
    EXPECT_EQ(r.Code, UNPACK_BAD_DATA);
    EXPECT_EQ(r.Stage, TUnpackStage::Entry);
    ASSERT_EQ(sink.Files.size(), 1u);
    // The one entry is handed on cut off, but never longer than the 100 bytes claimed.
    EXPECT_LE(sink.Files[0].Bytes.size(), 100u);

    // Honest sizes against small caps: per entry, in total, in number.
    struct Case {
        const char* what;
        std::vector<TTestEntry> entries;
        TArchiveLimits limits;
        const char* key;
        uint32_t files; // handed on before the failure
    };
    // Each limits object changes one cap and keeps the defaults for the others.
    TArchiveLimits entryCap;
    entryCap.MaxEntryBytes = 1000;
    TArchiveLimits totalCap;
    totalCap.MaxTotalBytes = 2500;
    TArchiveLimits countCap;
    countCap.MaxEntries = 3;
    const Bytes k1(1000, 'k');
    // Boundary cases: 1000 bytes pass the entry cap and 1001 do not; 1000 + 1000 + 500 = 2500 pass
    // the total cap and 2501 fail after two files; the folder "d/" counts as an entry but not in
    // Files, so a, d/, b hit the count cap of 3 with two files handed on.
    const Case cases[] = {
        {"entry at cap", {{"a", k1}}, entryCap, nullptr, 1},
        {"entry over cap",
         {{"a", k1}, {"b", Bytes(1001, 'k')}},
         entryCap,
         "MS_ArchiveEntryTooLarge",
         1},
        {"total at cap", {{"a", k1}, {"b", k1}, {"c", Bytes(500, 'k')}}, totalCap, nullptr, 3},
        {"total over cap",
         {{"a", k1}, {"b", k1}, {"c", Bytes(501, 'k')}},
         totalCap,
         "MS_ArchiveTooLarge",
         2},
        {"entries at cap", {{"a", k1}, {"d/", {}, AE_IFDIR}, {"b", k1}}, countCap, nullptr, 2},
        {"entries over cap",
         {{"a", k1}, {"b", k1}, {"c", k1}, {"d/", {}, AE_IFDIR}},
         countCap,
         "MS_ArchiveTooManyEntries",
         3},
    };
    for (TTestArchive kind : {TTestArchive::Zip, TTestArchive::SevenZip}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            TMemoryArchiveSink s;
            // r is reused from the lying-header check above.
            r = UnpackMemory(MakeArchive(kind, c.entries), s, c.limits);
            EXPECT_EQ(r.Files, c.files);
            if (!c.key) {
                EXPECT_TRUE(r.Ok()) << r.Error;
                continue;
            }
            EXPECT_EQ(r.Code, UNPACK_UNKNOWN);
            EXPECT_EQ(r.Stage, TUnpackStage::Refused);
            EXPECT_EQ(r.Error.key, c.key);
        }
    }
}

TEST_F(ArchiveInstall, ValidJigsawsOfEveryFormatAreInstalledAndNothingElse)
{
    // Only Lake.VLR and meadow.vlr are valid jigsaws; the text file, the folder, the broken header
    // and the empty entry must leave no trace.
    const std::vector<TTestEntry> entries = {
        {"readme.txt", BytesOf("not a jigsaw")},
        {"set/", {}, AE_IFDIR},
        {"set/Lake.VLR", JigA()}, // from a folder: installed under its own name
        {"meadow.vlr", JigB()},
        {"broken.vlr", BytesOf("VELOR1.0 but nothing more")},
        {"empty.vlr", {}},
    };
    for (TTestArchive kind : {TTestArchive::Zip, TTestArchive::ZipStored, TTestArchive::SevenZip}) {
        SCOPED_TRACE(int(kind));
        // Removes what the previous archive kind installed, so each kind starts from the folder as
        // SetUp left it.
        fs::remove(JigDir / "Lake.VLR");
        fs::remove(JigDir / "meadow.vlr");
        // Taken before the install so the two installed files are the only expected change.
        auto expected = Snapshot(Root);
        const TInstallResult r = Install(MakeArchive(kind, entries));
        ASSERT_EQ(r.Code, UNPACK_OK) << r.Error;
        // Installed lists full paths in this order; the entry's folder is dropped and the case of
        // its name kept.
        EXPECT_EQ(r.Installed, (std::vector<std::string>{(JigDir / "Lake.VLR").string(),
                                                         (JigDir / "meadow.vlr").string()}));
        expected["Jigsaws/Lake.VLR"] = "file:" + std::string(JigA().begin(), JigA().end());
        expected["Jigsaws/meadow.vlr"] = "file:" + std::string(JigB().begin(), JigB().end());
        auto after = Snapshot(Root);
        // download.tmp is erased from both sides because expected holds the previous kind's
        // archive, or none on the first round.
        after.erase("download.tmp");
        expected.erase("download.tmp");
        EXPECT_EQ(after, expected);
    }
}

TEST_F(ArchiveInstall, AnExistingJigsawIsReplacedOnlyByAValidOne)
{
    // Just the start of a header, which must not count as a jigsaw.
    const Bytes invalid = BytesOf("VELOR1.0");
    const auto before = Snapshot(Root);
    TInstallResult r = Install(MakeArchive(TTestArchive::Zip, {{"garden.vlr", invalid}}));
    EXPECT_EQ(r.Code, UNPACK_UNKNOWN);
    EXPECT_EQ(r.Error.key, MS_ArchiveNoJigsaw.key);
    auto after = Snapshot(Root);
    after.erase("download.tmp");
    auto expected = before;
    // The existing garden.vlr is untouched, and the failure reports that no jigsaw was found.
    EXPECT_EQ(after, expected);

    // Two entries of one name: the later valid one wins.
    r = Install(
        MakeArchive(TTestArchive::Zip, {{"a/garden.vlr", JigB()}, {"b/garden.vlr", invalid}}));
    ASSERT_EQ(r.Code, UNPACK_OK) << r.Error;
    // The invalid entry that comes after the valid one does not displace it.
    EXPECT_EQ(ReadBytes(JigDir / "garden.vlr"), JigB());
    r = Install(
        MakeArchive(TTestArchive::SevenZip, {{"garden.vlr", JigB()}, {"x/garden.vlr", JigA()}}));
    ASSERT_EQ(r.Code, UNPACK_OK) << r.Error;
    EXPECT_EQ(ReadBytes(JigDir / "garden.vlr"), JigA());
    // With both entries valid, the later one is installed and the name is listed once.
    EXPECT_EQ(r.Installed, std::vector<std::string>{(JigDir / "garden.vlr").string()});
}

TEST_F(ArchiveInstall, HostileOrDamagedArchivesLeaveTheFolderAsItWas)
{
    const Bytes jig = JigB();
    // Builds ZIP archives from entries for the cases below.
    auto zip = [](std::vector<TTestEntry> e) { return MakeArchive(TTestArchive::Zip, e); };
    // Gives entry 1 the given file type and permission bits, after a valid ok.vlr, so a refusal
    // must also drop an entry that already unpacked well.
    auto withMode = [&](uint32_t mode) {
        Bytes z = zip({{"ok.vlr", JigB()}, {"dev.vlr", BytesOf("x")}});
        EXPECT_TRUE(SetZipUnixMode(z, 1, mode));
        return z;
    };
    // Entry 1 holds a mebibyte of zeros but claims size bytes in its header.
    auto withSize = [&](uint32_t size) {
        Bytes z = zip({{"ok.vlr", JigB()}, {"lie.vlr", Bytes(size_t{1} << 20, 0)}});
        EXPECT_TRUE(SetZipUnpackedSize(z, 1, size));
        return z;
    };
    // Two valid jigsaws, used whole for the total cap and cut short for a damaged file.
    const Bytes whole = zip({{"ok.vlr", jig}, {"more.vlr", JigA()}});
    std::vector<TTestEntry> many;
    // 257 small entries, which the case below expects the default limits to refuse.
    for (int i = 0; i <= 256; ++i)
        many.push_back({"f" + std::to_string(i) + ".txt", BytesOf("x")});
    TArchiveLimits smallTotal;
    // Room for one jigsaw plus 10 bytes, so the second entry goes over the total.
    smallTotal.MaxTotalBytes = jig.size() + 10;

    struct Case {
        const char* what;
        Bytes archive;
        TArchiveLimits limits;
        int32_t code;
        TUnpackStage stage;
        const char* key;
    };
    // Short names keep the case table readable.
    const TUnpackStage R = TUnpackStage::Refused, E = TUnpackStage::Entry, O = TUnpackStage::Open;
    // Every case must end with nothing installed and the folder unchanged, whatever code, stage
    // and key it expects.
    const Case cases[] = {
        {"climbing out",
         zip({{"ok.vlr", jig}, {"../x.vlr", jig}}),
         {},
         21,
         R,
         "MS_ArchiveUnsafeName"},
        {"climbing out inside", zip({{"a/../../x.vlr", jig}}), {}, 21, R, "MS_ArchiveUnsafeName"},
        {"absolute",
         zip({{"ok.vlr", jig}, {"/tmp/x.vlr", jig}}),
         {},
         21,
         R,
         "MS_ArchiveUnsafeName"},
        {"drive letter", zip({{"C:\\x.vlr", jig}}), {}, 21, R, "MS_ArchiveUnsafeName"},
        {"not UTF-8", zip({{"\xFF\xFE.vlr", jig}}), {}, 21, R, "MS_ArchiveUnsafeName"},
        {"control character", zip({{"a\x1B[2J.vlr", jig}}), {}, 21, R, "MS_ArchiveUnsafeName"},
        {"symbolic link",
         zip({{"ok.vlr", jig}, {"garden.vlr", {}, AE_IFLNK, "../../victim"}}),
         {},
         21,
         R,
         "MS_ArchiveSpecialEntry"},
        {"symbolic link in 7z",
         MakeArchive(TTestArchive::SevenZip, {{"ok.vlr", jig}, {"l.vlr", {}, AE_IFLNK, "/etc"}}),
         {},
         21,
         R,
         "MS_ArchiveSpecialEntry"},
        {"hard link",
         RarFile("test_read_format_rar5_hardlink.rar"),
         {},
         21,
         R,
         "MS_ArchiveSpecialEntry"},
        {"character device", withMode(S_IFCHR | 0644), {}, 21, R, "MS_ArchiveSpecialEntry"},
        {"block device", withMode(S_IFBLK | 0644), {}, 21, R, "MS_ArchiveSpecialEntry"},
        {"socket", withMode(S_IFSOCK | 0644), {}, 21, R, "MS_ArchiveSpecialEntry"},
        {"header over the cap", withSize(100u << 20), {}, 21, R, "MS_ArchiveEntryTooLarge"},
        {"header smaller than the data", withSize(100), {}, 12, E, "MS_ArchiveEntrySizeWrong"},
        {"header larger than the data",
         withSize((1u << 20) + 1),
         {},
         12,
         E,
         "MS_ArchiveEntryDamaged"},
        {"too many entries", zip(many), {}, 21, R, "MS_ArchiveTooManyEntries"},
        {"too large in total", whole, smallTotal, 21, R, "MS_ArchiveTooLarge"},
        {"encrypted",
         MakeArchive(TTestArchive::ZipCrypt, {{"ok.vlr", jig}}),
         {},
         22,
         E,
         "MS_ArchiveEncrypted"},
        {"cut short", Bytes(whole.begin(), whole.end() - 30), {}, 13, O, "MS_ArchiveNotArchive"},
        {"cut 7z",
         [] {
             Bytes s = MakeArchive(TTestArchive::SevenZip, {{"ok.vlr", JigB()}});
             // Trims 40 bytes from the end of a 7z archive; unlike the cut ZIP, this one is
             // expected to fail at the Header stage rather than at Open.
             s.resize(s.size() - 40);
             return s;
         }(),
         {},
         12,
         TUnpackStage::Header,
         "MS_ArchiveDamaged"},
        {"junk", Bytes(4000, 0x5A), {}, 13, O, "MS_ArchiveNotArchive"},
        {"empty file", {}, {}, 13, O, "MS_ArchiveNotArchive"},
        {"empty 7z", MakeArchive(TTestArchive::SevenZip, {}), {}, 21, R, "MS_ArchiveNoJigsaw"},
        {"zero-byte jigsaw", zip({{"zero.vlr", {}}}), {}, 21, R, "MS_ArchiveNoJigsaw"},
        {"no jigsaw (RAR 4)",
         RarFile("test_read_format_rar_subblock.rar"),
         {},
         21,
         R,
         "MS_ArchiveNoJigsaw"},
        {"no jigsaw (RAR 5)",
         RarFile("test_read_format_rar5_compressed.rar"),
         {},
         21,
         R,
         "MS_ArchiveNoJigsaw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written before the snapshot with the same bytes Install will write, so the whole Root
        // can be compared without erasing download.tmp.
        WriteBytes(Root / "download.tmp", c.archive);
        const auto before = Snapshot(Root);
        const TInstallResult r = Install(c.archive, c.limits);
        EXPECT_EQ(r.Code, c.code) << r.Error;
        EXPECT_EQ(r.Stage, c.stage);
        EXPECT_EQ(r.Error.key, c.key) << r.Error;
        EXPECT_TRUE(r.Installed.empty());
        // Nothing under Root may change: no new file, leftover folder or replaced jigsaw.
        EXPECT_EQ(Snapshot(Root), before);
    }
}

TEST_F(ArchiveInstall, AFailedWriteKeepsTheFolder)
{
    const Bytes archive = MakeArchive(TTestArchive::Zip, {{"garden.vlr", JigB()}});
    // Count the steps of an install that succeeds, then fail each in turn.
    TFailAfterSteps counting(-1);
    // A negative count never fails, so this run records every step of a successful install.
    ASSERT_EQ(Install(archive, {}, &counting).Code, UNPACK_OK);
    ASSERT_GE(counting.Steps.size(), 5u);
    EXPECT_EQ(counting.Steps.back(), TSaveStep::SyncFolder);
    // k = 0 fails the first step and k = Steps.size() - 1 fails only the last, the folder sync.
    for (int32_t k = 0; k < int32_t(counting.Steps.size()); ++k) {
        SCOPED_TRACE(k);
        // Restores the old jigsaw each round, since a round failing at the folder sync leaves JigB
        // in place.
        WriteBytes(JigDir / "garden.vlr", JigA());
        WriteBytes(Root / "download.tmp", archive);
        const auto before = Snapshot(Root);
        TFailAfterSteps faults(k);
        const TInstallResult r = Install(archive, {}, &faults);
        TSaveStep step{};
        // True in every round, because k is less than the number of steps a full install takes.
        ASSERT_TRUE(faults.FailedStep(step));
        auto after = Snapshot(Root);
        if (step == TSaveStep::SyncFolder) {
            // The jigsaw is in place before the folder sync.
            EXPECT_EQ(r.Code, UNPACK_OK) << r.Error;
            EXPECT_EQ(ReadBytes(JigDir / "garden.vlr"), JigB());
            // The old contents are put back into the after-snapshot so the final comparison still
            // checks everything else.
            after["Jigsaws/garden.vlr"] = before.at("Jigsaws/garden.vlr");
        } else {
            // A failed write or file sync gives UNPACK_EWRITE; any other failing step gives
            // UNPACK_ECREATE.
            EXPECT_EQ(r.Code, step == TSaveStep::Write || step == TSaveStep::Sync ? UNPACK_EWRITE
                                                                                  : UNPACK_ECREATE);
            EXPECT_EQ(r.Stage, TUnpackStage::Entry);
            EXPECT_EQ(r.Error.key, MS_CantWriteFile.key);
        }
        EXPECT_EQ(after, before);
    }
}

TEST_F(ArchiveInstall, AReadOnlyFolderGetsNothing)
{
    // The root user ignores folder permissions, so the install would succeed and the test would
    // prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const auto before = Snapshot(Root);
    // Read and enter only: files can be listed but not created.
    fs::permissions(JigDir, fs::perms::owner_read | fs::perms::owner_exec);
    const TInstallResult r = Install(MakeArchive(TTestArchive::Zip, {{"new.vlr", JigB()}}));
    // Restored before any check so TearDown can remove the folder.
    fs::permissions(JigDir, fs::perms::owner_all);
    EXPECT_EQ(r.Code, UNPACK_ECREATE);
    auto after = Snapshot(Root);
    after.erase("download.tmp");
    auto expected = before;
    expected.erase("download.tmp");
    EXPECT_EQ(after, expected);
}

TEST_F(ArchiveInstall, MissingArchiveCannotBeOpened)
{
    // r is reused by both calls; each call sets the fields checked after it.
    TInstallResult r;
    const auto before = Snapshot(Root);
    EXPECT_EQ(ExtractRar((Root / "none.rar").string(), JigDir.string(), ".vlr", r), UNPACK_EOPEN);
    EXPECT_EQ(r.Stage, TUnpackStage::Open);
    EXPECT_EQ(r.Error.key, MS_CantOpenFile.key);
    // A folder given as the archive is refused as not a regular file, with the same open code.
    EXPECT_EQ(ExtractRar(JigDir.string(), JigDir.string(), ".vlr", r), UNPACK_EOPEN);
    EXPECT_EQ(r.Error.key, MS_NotRegularFile.key);
    EXPECT_EQ(Snapshot(Root), before);
}

TEST(ArchiveMessages, HistoricalTexts)
{
    struct Case {
        TUnpackStage stage;
        int32_t code;
        bool show;
        std::string text;
    };
    // With show false, the Header and Entry texts are empty while the Open text stays; Refused and
    // None always give empty text.
    const Case cases[] = {
        {TUnpackStage::Open, 13, false, "RAROpenArchive error - 13"},
        {TUnpackStage::Open, 15, true, "RAROpenArchive error - 15"},
        {TUnpackStage::Header, 12, true, "RARReadHeader error - File header broken"},
        {TUnpackStage::Header, 12, false, ""},
        {TUnpackStage::Entry, 12, true, "RARProcessFile error - 12"},
        {TUnpackStage::Entry, 19, false, ""},
        {TUnpackStage::Refused, 21, true, ""},
        {TUnpackStage::None, 0, true, ""},
    };
    for (const Case& c : cases) {
        TInstallResult r;
        r.Stage = c.stage;
        r.Code = c.code;
        const TMessage m = HistoricalUnpackMessage(r, c.show);
        EXPECT_EQ(m.text, c.text);
        // Every result is plain text with no key.
        EXPECT_TRUE(m.key.empty());
    }
}

TEST_F(ArchiveInstall, LeftoverUnpackFoldersOfEndedProcessesGo)
{
    // The child exits at once; once reaped, its id names an ended process for the stale-folder
    // check.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const fs::path dead = JigDir / (".velor-unpack." + std::to_string(child) + ".AbC123");
    // The parent of the test process is alive while the test runs, so its folder must stay.
    const fs::path alive = JigDir / (".velor-unpack." + std::to_string(::getppid()) + ".XyZ789");
    // A dot folder without the unpack prefix, which must be left alone.
    const fs::path other = JigDir / ".other.1.aaaaaa";
    for (const fs::path& p : {dead, alive, other}) {
        fs::create_directories(p);
        WriteBytes(p / "0.vlr", JigA());
    }
    // Exactly one folder is removed: the one of the ended process.
    EXPECT_EQ(RemoveStaleUnpackFolders(JigDir.string()), 1);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive));
    EXPECT_TRUE(fs::exists(other));
    // The player's own jigsaw next to the scratch folders is kept.
    EXPECT_TRUE(fs::exists(JigDir / "garden.vlr"));
}
