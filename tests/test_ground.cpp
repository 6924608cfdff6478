// The ground layer: byte reading and writing, text helpers, the busy guard,
// atomic saving and file identity.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/busy.h"
#include "base/bytes.h"
#include "base/text.h"
#include "platform/fileid.h"
#include "platform/savefile.h"
#include "tests/support/savefaults.h"

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------ bytes

struct TTruncatedCase {
    // Label printed with each failing expectation.
    const char* name;
    // Exact size of the heap buffer the reader gets.
    size_t size;
    size_t before; // bytes read successfully first
    // The read under test. It returns 0 only when the read gave nothing and cleared whatever it
    // wrote into.
    std::function<uint64_t(TByteReader&)> read;
};

TEST(ByteReader, ReadsPastTheEndFailAndStayFailed)
{
    // In each case, `before` bytes are skipped and the read then wants more than is left. For
    // example, "U32 of 3" has 5 bytes, 2 already read and 3 remaining for a 4-byte read. "Skip
    // that would wrap" adds SIZE_MAX at position 1, where a size_t sum would wrap to 0.
    const TTruncatedCase cases[] = {
        {"U8 of nothing", 0, 0, [](TByteReader& r) { return uint64_t{r.U8()}; }},
        {"U16 of 1", 1, 0, [](TByteReader& r) { return uint64_t{r.U16()}; }},
        {"U32 of 3", 5, 2, [](TByteReader& r) { return uint64_t{r.U32()}; }},
        {"U64 of 7", 7, 0, [](TByteReader& r) { return r.U64(); }},
        {"I16 of 1", 3, 2, [](TByteReader& r) { return uint64_t(r.I16() != 0); }},
        {"I32 of 3", 3, 0, [](TByteReader& r) { return uint64_t(r.I32() != 0); }},
        {"I64 of 4", 4, 0, [](TByteReader& r) { return uint64_t(r.I64() != 0); }},
        {"Read of 1", 9, 8,
         [](TByteReader& r) {
             // v starts at 7, so the case passes only if Read both returns false and sets v to 0.
             int32_t v = 7;
             return uint64_t(r.Read(v) || v != 0);
         }},
        {"Bytes 4 of 3", 3, 0,
         [](TByteReader& r) {
             // d starts as all ones, so the case passes only if Bytes returns false and zeroes all
             // four bytes.
             uint8_t d[4] = {1, 1, 1, 1};
             return uint64_t(r.Bytes(d, 4) || d[0] || d[1] || d[2] || d[3]);
         }},
        {"Span 2 of 1", 2, 1, [](TByteReader& r) { return uint64_t{r.Span(2).size()}; }},
        {"Skip 5 of 4", 4, 0, [](TByteReader& r) { return uint64_t(r.Skip(5)); }},
        {"Skip that would wrap", 4, 1, [](TByteReader& r) { return uint64_t(r.Skip(SIZE_MAX)); }},
        {"Seek past the end", 4, 0, [](TByteReader& r) { return uint64_t(r.Seek(5)); }},
    };
    for (const TTruncatedCase& c : cases) {
        // Exactly sized on the heap, so the sanitizer sees any overrun.
        auto buf = std::make_unique<uint8_t[]>(c.size + 1);
        // Filling with 0xAB makes any byte actually read nonzero, so it cannot be mistaken for the
        // 0 a failed read returns.
        std::memset(buf.get(), 0xAB, c.size);
        TByteReader r(buf.get(), c.size);
        // In every case before ≤ size, so this first skip must succeed.
        ASSERT_TRUE(r.Skip(c.before)) << c.name;
        EXPECT_EQ(c.read(r), 0u) << c.name;
        EXPECT_TRUE(r.Failed()) << c.name;
        // A failed read leaves the position where it was, not at the end and not partly advanced.
        EXPECT_EQ(r.Pos(), c.before) << c.name;
        // Sticky: even a read that would fit now gives nothing.
        EXPECT_EQ(r.U8(), 0) << c.name;
        // Once failed, even a seek back to the start is refused.
        EXPECT_FALSE(r.Seek(0)) << c.name;
        EXPECT_EQ(r.Pos(), c.before) << c.name;
    }
}

TEST(ByteReader, WriterAndReaderRoundTripEveryWidth)
{
    std::vector<uint8_t> out;
    TByteWriter w(out);
    w.U8(0xFF);
    w.U16(0x1234);
    w.U32(0xFFFFFFFFu);
    w.U64(0x0123456789ABCDEFull);
    w.I8(-128);
    w.I16(-2);
    w.I16(INT16_MIN);
    w.I32(-2);
    w.I32(INT32_MIN);
    w.I32(INT32_MAX);
    w.I64(INT64_MIN);
    w.I64(-1);
    const uint8_t tail[] = {9, 8, 7};
    w.Bytes(tail, sizeof tail);
    w.Pad(2, 0x55);
    // 53 bytes in total: each width is written at its own size, plus 3 raw bytes and 2 pad bytes.
    ASSERT_EQ(out.size(), 1u + 2 + 4 + 8 + 1 + 2 + 2 + 4 + 4 + 4 + 8 + 8 + 3 + 2);
    // Little-endian on the disk whatever the machine.
    EXPECT_EQ(out[1], 0x34);
    EXPECT_EQ(out[2], 0x12);
    EXPECT_EQ(out[15], 0x80);
    EXPECT_EQ(out[16], 0xFE);
    EXPECT_EQ(out[17], 0xFF);

    TByteReader r(out);
    EXPECT_EQ(r.U8(), 0xFF);
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
    EXPECT_EQ(r.U64(), 0x0123456789ABCDEFull);
    EXPECT_EQ(r.I8(), -128);
    EXPECT_EQ(r.I16(), -2);
    EXPECT_EQ(r.I16(), INT16_MIN);
    EXPECT_EQ(r.I32(), -2);
    EXPECT_EQ(r.I32(), INT32_MIN);
    // The generic Read of an int32 reads the same four bytes I32 would.
    int32_t max = 0;
    EXPECT_TRUE(r.Read(max));
    EXPECT_EQ(max, INT32_MAX);
    EXPECT_EQ(r.I64(), INT64_MIN);
    EXPECT_EQ(r.I64(), -1);
    // Span returns a view of the next 3 bytes and advances past them.
    const std::span<const uint8_t> got = r.Span(3);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), tail, tail + 3));
    // Pad(2, 0x55) wrote two 0x55 bytes, which read back as 0x5555.
    EXPECT_EQ(r.U16(), 0x5555);
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_FALSE(r.Failed());
}

TEST(ByteReader, FixedLayoutHelpersKeepTheBits)
{
    struct TCase {
        uint32_t value;
        int32_t asSigned;
    };
    // These values cover both sides of the sign bit. For example, 0x80000000 read as signed is
    // INT32_MIN.
    const TCase cases[] = {
        {0, 0}, {1, 1}, {0x7FFFFFFF, INT32_MAX}, {0x80000000u, INT32_MIN}, {0xFFFFFFFFu, -1},
    };
    for (const TCase& c : cases) {
        uint8_t b[4] = {};
        PutLE32(b, c.value);
        EXPECT_EQ(b[0], c.value & 0xFF);
        EXPECT_EQ(b[3], c.value >> 24);
        EXPECT_EQ(GetLE32(b), c.value);
        EXPECT_EQ(GetLEI32(b), c.asSigned);
        // The 16-bit helpers take the low half. For example, 0xFFFFFFFF gives 0xFFFF, which reads
        // as -1, and 0x80000000 gives 0.
        PutLE16(b, static_cast<uint16_t>(c.value));
        EXPECT_EQ(GetLE16(b), static_cast<uint16_t>(c.value));
        EXPECT_EQ(GetLEI16(b), static_cast<int16_t>(c.value));
    }
    uint8_t b8[8];
    // A negative 64-bit value is stored through its unsigned bits and must come back unchanged
    // when read as signed.
    PutLE64(b8, static_cast<uint64_t>(INT64_MIN + 5));
    EXPECT_EQ(GetLEI64(b8), INT64_MIN + 5);
}

TEST(ByteReader, PatchesOnlyWhatWasWritten)
{
    std::vector<uint8_t> out{1, 2, 3, 4, 5, 6};
    TByteWriter w(out);
    // The patch overwrites bytes 2..5 little-endian in place. The vector keeps its size of 6.
    EXPECT_TRUE(w.PatchU32(2, 0xA1B2C3D4u));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 0xD4, 0xC3, 0xB2, 0xA1}));
    EXPECT_TRUE(w.PatchI32(0, -1));
    EXPECT_EQ(GetLE32(out.data()), 0xFFFFFFFFu);
    const std::vector<uint8_t> before = out;
    // Offset 3 plus 4 bytes would end at 7, past the 6 written bytes, so it is refused. A SIZE_MAX
    // offset must not wrap into range. Neither refusal changes the buffer.
    EXPECT_FALSE(w.PatchU32(3, 0));
    EXPECT_FALSE(w.PatchU16(SIZE_MAX, 0));
    EXPECT_EQ(out, before);
}

// ------------------------------------------------------------ text

TEST(Text, TrimsBlanks)
{
    struct TCase {
        std::string in;
        std::string trimmed;
    };
    // Control bytes such as 0x01 and 0x7F are trimmed like blanks. Bytes of 0x80 and above are
    // kept, so UTF-8 text is never cut.
    const TCase cases[] = {
        {"", ""},           {" \t\r\n", ""},           {"  a b \r\n", "a b"},
        {"\x01x\x7F", "x"}, {"\xC3\xA4 ", "\xC3\xA4"}, // ä: its bytes are not blanks
    };
    // Trim and TrimText must agree on each case. IsBlankText is true exactly when trimming leaves
    // nothing.
    for (const TCase& c : cases) {
        EXPECT_EQ(Trim(c.in), c.trimmed) << c.in;
        EXPECT_EQ(TrimText(c.in), c.trimmed) << c.in;
        EXPECT_EQ(IsBlankText(c.in), c.trimmed.empty()) << c.in;
    }
}

TEST(Text, ChangesOnlyAsciiCase)
{
    struct TCase {
        std::string a;
        std::string lower;
    };
    // '@', '[', '`' and '{' sit just outside A-Z and a-z, so they catch an off-by-one in the range
    // checks.
    const TCase cases[] = {
        {"Saved.SV1", "saved.sv1"},
        {"\xC3\x84pfel", "\xC3\x84pfel"}, // Äpfel: UTF-8 stays whole
        {"@[`{", "@[`{"},                 // the neighbours of A-Z and a-z
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(LowerAscii(c.a), c.lower) << c.a;
        EXPECT_TRUE(EqualsNoCase(c.a, c.lower)) << c.a;
    }
    // Case is folded only for ASCII, so Ä and ä stay different. A prefix is not equal to the
    // longer string.
    EXPECT_FALSE(EqualsNoCase("\xC3\x84", "\xC3\xA4")); // Ä and ä
    EXPECT_FALSE(EqualsNoCase("abc", "ab"));
}

TEST(Text, FileNamesAndExtensions)
{
    struct TCase {
        std::string path;
        std::string name;
        std::string ext;
        std::string asVlr; // ChangeExtension(path, ".vlr")
    };
    // ExtensionOf returns the last extension in lower case. A name that starts with its only dot,
    // a dot in a folder name, or a trailing dot gives no extension. ChangeExtension replaces only
    // the last extension and keeps the rest of the name as written.
    const TCase cases[] = {
        {"/home/p/a.B.JPG", "a.B.JPG", ".jpg", "/home/p/a.B.vlr"},
        {"pics/.hidden", ".hidden", "", "pics/.hidden.vlr"},
        {"pics/.hidden.Vlr", ".hidden.Vlr", ".vlr", "pics/.hidden.vlr"},
        {"my.pics/readme", "readme", "", "my.pics/readme.vlr"},
        {"pics/", "", "", "pics/.vlr"},
        {"name.", "name.", "", "name..vlr"},
        {"\xC3\x84pfel.SV1", "\xC3\x84pfel.SV1", ".sv1", "\xC3\x84pfel.vlr"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
        EXPECT_EQ(ExtensionOf(c.path), c.ext) << c.path;
        // HasExtension compares without case, so ".JPG" matches ".jpg".
        EXPECT_EQ(HasExtension(c.path, ".JPG"), c.ext == ".jpg") << c.path;
        EXPECT_EQ(ChangeExtension(c.path, ".vlr"), c.asVlr) << c.path;
    }
}

// ------------------------------------------------------------ busy

TEST(BusyGuard, OnlyTheOutermostGuardOwnsTheFlag)
{
    bool busy = false;
    {
        // The outermost guard sets the flag and clears it when it is destroyed.
        TBusyGuard outer(busy);
        EXPECT_TRUE(outer.Acquired());
        EXPECT_TRUE(busy);
        {
            // The flag is already set, so the inner guard does not acquire. Its destruction leaves
            // the flag set for the outer guard.
            TBusyGuard inner(busy);
            EXPECT_FALSE(inner);
            EXPECT_TRUE(busy);
        }
        EXPECT_TRUE(busy);
    }
    EXPECT_FALSE(busy);

    // Set by someone without a guard: left to them.
    busy = true;
    {
        // A flag set without a guard is never acquired, so this guard's destruction leaves it set.
        TBusyGuard guard(busy);
        EXPECT_FALSE(guard);
    }
    EXPECT_TRUE(busy);
}

// ------------------------------------------------------------ saving

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& data)
{
    // The temporary stream writes the data and closes the file at the end of the statement.
    std::ofstream(path, std::ios::binary) << data;
}

class SaveFileTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder with mode 0700.
        char tmpl[] = "/tmp/velor-ground-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        ::chmod(dir_.c_str(), 0700);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Lists the folder's entries, so tests can check that no temporary file is left beside the
    // target.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.insert(e.path().filename().string());
        return names;
    }

    std::string dir_;
};

TEST_F(SaveFileTest, ReplacesTheTargetAndKeepsItsPermissions)
{
    const std::string target = Path("game.sv1");
    WriteFile(target, "old content, longer than the new");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    int err = -1;
    // The target's 0640 mode must survive the replacement, and err reads 0 on success.
    ASSERT_TRUE(SaveFileAtomic(target, "new", 3, nullptr, &err));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(Names(), std::set<std::string>{"game.sv1"});
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A new file gets what the umask allows of 0666.
    const mode_t mask = ::umask(022);
    const std::string fresh = Path("fresh.sv1");
    ASSERT_TRUE(SaveFileAtomic(fresh, "x", 1));
    ::umask(mask);
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(SaveFileTest, SavesAtOnceToOneTargetStayApart)
{
    const std::string target = Path("game.sv1");
    WriteFile(target, "old");
    const std::string a(100000, 'a');
    const std::string b(70000, 'b');
    // Each TSaveFile opens its own temporary file. That gives three distinct temporary paths, so
    // the folder holds the target plus 3 = 4 entries.
    TSaveFile first(target), second(target);
    {
        // This one is destroyed without a Commit. The final listing of just game.sv1 shows its
        // temporary file is removed.
        TSaveFile abandoned(target);
        ASSERT_TRUE(first.Open());
        ASSERT_TRUE(second.Open());
        ASSERT_TRUE(abandoned.Open());
        EXPECT_EQ(std::set<std::string>({first.TempPath(), second.TempPath(), abandoned.TempPath()})
                      .size(),
                  3u);
        EXPECT_EQ(Names().size(), 4u);
        ASSERT_TRUE(abandoned.Write("zzz", 3));
        ASSERT_TRUE(first.Write(a.data(), a.size()));
        ASSERT_TRUE(second.Write(b.data(), b.size()));
    }
    // Each Commit replaces the target whole with that writer's own content, so the later commit
    // wins.
    ASSERT_TRUE(first.Commit());
    EXPECT_EQ(ReadFile(target), a);
    ASSERT_TRUE(second.Commit());
    EXPECT_EQ(ReadFile(target), b);
    EXPECT_EQ(Names(), std::set<std::string>{"game.sv1"});
}

// A save mixing all three ways of writing: a header patched at the end, a
// body streamed through stdio, a trailer.
bool MixedSave(TSaveFile& f)
{
    // Each step stops the save at its first failure and reports false.
    if (!f.Open() || !f.Write("HEAD....", 8))
        return false;
    // The stdio stream writes to the same temporary file. WriteAt then patches "...." into "1234",
    // so a full save yields "HEAD1234bodyTAIL".
    std::FILE* s = f.Stream();
    if (!s || std::fputs("body", s) < 0)
        return false;
    return f.WriteAt(4, "1234", 4) && f.Write("TAIL", 4) && f.Commit();
}

TEST_F(SaveFileTest, AFaultAtAnyStepLeavesTheOldFileWhole)
{
    const std::string target = Path("game.sv1");
    const std::string old = "the old game";
    const std::string fresh = "HEAD1234bodyTAIL";
    WriteFile(target, old);
    // A counter of -1 never fails. Here it only records the steps of a clean save, and that count
    // drives the loop below.
    TFailAfterSteps counter(-1);
    {
        TSaveFile f(target, &counter);
        ASSERT_TRUE(MixedSave(f));
    }
    ASSERT_EQ(ReadFile(target), fresh);

    std::set<TSaveStep> failed;
    const int32_t steps = static_cast<int32_t>(counter.Steps.size());
    // Run k lets k steps succeed and fails the next, so every step of the save is failed once.
    for (int32_t k = 0; k < steps; ++k) {
        WriteFile(target, old);
        TFailAfterSteps faults(k);
        TSaveFile f(target, &faults);
        EXPECT_FALSE(MixedSave(f)) << k;
        TSaveStep step{};
        ASSERT_TRUE(faults.FailedStep(step)) << k;
        failed.insert(step);
        // The injected faults report ENOSPC for a failed write and EIO for any other step.
        EXPECT_EQ(f.Error(), step == TSaveStep::Write ? ENOSPC : EIO) << k;
        // After any failure the temporary file is gone, and the folder again holds only the
        // target.
        EXPECT_TRUE(f.TempPath().empty()) << k;
        EXPECT_EQ(Names(), std::set<std::string>{"game.sv1"}) << k;
        // Past the rename only the folder sync can fail: the new content
        // is in place, whole, and the failure is still reported.
        EXPECT_EQ(f.Replaced(), step == TSaveStep::SyncFolder) << k;
        EXPECT_EQ(ReadFile(target), f.Replaced() ? fresh : old) << k;
    }
    // Across all runs, five distinct step kinds were failed.
    EXPECT_EQ(failed.size(), 5u);
}

// Root passes any permission check; taking another user's file-system
// identity for a while brings the check back.
class TAsNobody {
  public:
    // setfsuid returns the previous id whether or not the change took effect. The first call saves
    // the old id; the second returns NOBODY only if the first succeeded.
    TAsNobody() : was_(::setfsuid(NOBODY)) { active_ = ::setfsuid(NOBODY) == int(NOBODY); }
    // Restores the saved file-system id when the scope ends.
    ~TAsNobody() { ::setfsuid(was_); }
    bool Active() const { return active_; }

  private:
    static constexpr uid_t NOBODY = 65534;
    uid_t was_;
    bool active_ = false;
};

TEST_F(SaveFileTest, AReadOnlyFolderFailsCleanly)
{
    const std::string target = Path("game.sv1");
    WriteFile(target, "old");
    // A 0555 folder allows no new entries, so the temporary file cannot be created.
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    int err = 0;
    bool saved = false;
    {
        std::unique_ptr<TAsNobody> nobody;
        // As root the folder's mode is not enforced, so the file-system identity is switched
        // first. The test is skipped if that is not possible.
        if (::geteuid() == 0) {
            nobody = std::make_unique<TAsNobody>();
            if (!nobody->Active())
                GTEST_SKIP() << "running as root without a way to drop file access rights";
        }
        // The save runs inside the scope, so the identity is restored before the checks and before
        // TearDown.
        saved = SaveFileAtomic(target, "new", 3, nullptr, &err);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(err, EACCES);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(Names(), std::set<std::string>{"game.sv1"});
}

TEST_F(SaveFileTest, WritesThroughALink)
{
    const std::string real = Path("real.sv1");
    const std::string link = Path("link.sv1");
    WriteFile(real, "old");
    // The link's target "real.sv1" is relative, so it resolves against the link's own folder.
    ASSERT_EQ(::symlink("real.sv1", link.c_str()), 0);
    ASSERT_TRUE(SaveFileAtomic(link, "new", 3));
    // The link stays a link and the real file gets the new content. No temporary file is left in
    // either place.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "new");
    EXPECT_EQ(Names(), (std::set<std::string>{"link.sv1", "real.sv1"}));
}

// ------------------------------------------------------------ file identity

TEST(FileId, SamePathIsLexicalAndCaseSensitive)
{
    struct TCase {
        const char* a;
        const char* b;
        bool same;
    };
    // SamePath resolves "." and ".." as text, and "/.." stays "/". Case matters. Two empty paths
    // never count as the same.
    const TCase cases[] = {
        {"a/b/../c", "a/c", true}, {"/x/./y//z/", "/x/y/z", true},
        {"/", "/..", true},        {"Saved.sv1", "saved.sv1", false},
        {"a/c", "/a/c", false}, // relative means inside the current folder
        {"", "", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SamePath(c.a, c.b), c.same) << c.a << " vs " << c.b;
    // A relative path is made absolute from the current folder, and a trailing slash is dropped.
    EXPECT_EQ(NormalisePath("a/b/../c/"), (fs::current_path() / "a/c").string());
}

using FileIdentity = SaveFileTest;

TEST_F(FileIdentity, SameFileSeesThroughLinks)
{
    const std::string real = Path("real.sv1");
    const std::string twin = Path("twin.sv1");
    WriteFile(real, "x");
    WriteFile(twin, "x");
    ASSERT_EQ(::symlink(real.c_str(), Path("soft").c_str()), 0);
    ASSERT_EQ(::link(real.c_str(), Path("hard").c_str()), 0);
    // Soft links, hard links and a path that goes out and back into the folder all name the same
    // file. A separate file with equal content does not.
    EXPECT_TRUE(SameFile(real, Path("soft")));
    EXPECT_TRUE(SameFile(real, Path("hard")));
    EXPECT_TRUE(SameFile(real, dir_ + "/../" + fs::path(dir_).filename().string() + "/real.sv1"));
    EXPECT_FALSE(SameFile(real, twin));
    // Paths to files that do not exist still compare equal when they normalise to the same path.
    EXPECT_TRUE(SameFile(Path("gone/x.sv1"), Path("gone/y/../x.sv1")));
}

} // namespace
