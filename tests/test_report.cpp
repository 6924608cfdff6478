// The system report: button and shift names, the machine readers over
// fixture texts (sound, damaged and oversized), the free-space lines, the
// report's sections with and without a game, and the atomic write.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/game.h"
#include "app/report.h"
#include "platform/sysinfo.h"
#include "play/field.h"
#include "play/join.h"
#include "tests/support/fieldgame.h"
#include "tests/support/messages.h"

namespace fs = std::filesystem;

namespace {

// The full-width rule that opens and closes the report; Headings counts it as a heading.
const char* const kRule = "========================================";

// A scratch folder removed on destruction. Its name comes from the process id and a counter, so
// test processes running at once, and several folders in one test, never share a path.
class TTempFolder {
  public:
    TTempFolder()
    {
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("velor-report-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(path_);
    }
    ~TTempFolder()
    {
        std::error_code ec;
        // Owner rights are restored first, because the write test leaves a folder without write
        // permission whose contents remove_all could not delete otherwise. The error_code
        // overloads keep the destructor from throwing.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    // With the default empty name, appending an empty path adds a trailing separator, which still
    // names the folder itself.
    std::string str(const std::string& name = "") const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// Reads the whole file in binary mode, so line endings come back exactly as written.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, const std::string& text)
{
    // A temporary stream writes and closes at once, truncating earlier content; binary mode keeps
    // '\n' as it is.
    std::ofstream(p, std::ios::binary) << text;
}

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line)
{
    // Returns lines.size() when the line is absent, which HasLine and Section test for.
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return IndexOf(lines, line) < lines.size();
}

// The lines after a heading up to the next empty line.
std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& heading)
{
    std::vector<std::string> out;
    size_t i = IndexOf(lines, heading);
    if (i >= lines.size())
        return out;
    // Skips the heading and the empty line after it, so a heading at index 5 gives a body starting
    // at 7 that ends before the next empty line. If the heading is the last line, i passes the end
    // and the result is empty.
    i += 2; // the heading's empty line
    for (; i < lines.size() && !lines[i].empty(); ++i)
        out.push_back(lines[i]);
    return out;
}

// Picks the rule lines and lines of the form '------ name ------'. The size above 14 needs at
// least one character between the 7-character prefix and the 7-character suffix. The ten-dash
// separators inside Options have '-' as their seventh character, so they are never taken.
std::vector<std::string> Headings(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l == kRule || (l.rfind("------ ", 0) == 0 && l.size() > 14 &&
                           l.compare(l.size() - 7, 7, " ------") == 0))
            out.push_back(l);
    return out;
}

// A fixed seed makes each junk input the same on every run; each byte is the low 8 bits of one
// draw.
std::string RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

// A machine with every value set to something recognisable.
TMachineFacts SampleFacts()
{
    TMachineFacts m;
    m.Date = "2026-03-04 05:06:07";
    m.ExePath = "/opt/velor/bin/velor-jigsaw";
    m.ExeDate = "2026-01-02 03:04:05";
    m.ScreenW = 1920;
    m.ScreenH = 1080;
    m.BitsPerPixel = 32;
    m.Planes = 1;
    m.ProductName = "Debian GNU/Linux 12 (bookworm)";
    m.EditionID = "debian";
    m.DisplayVersion = "12 (bookworm)";
    m.CurrentBuild = "12";
    m.CurrentBuildNumber = "6.1.0-18-amd64";
    m.CurrentMajorVersionNumber = 6;
    m.CurrentMinorVersionNumber = 1;
    m.SystemProductName = "Box 9000";
    m.SystemManufacturer = "Acme";
    // The code CpuTypeCode gives for x86_64.
    m.CPU = 8664;
    m.Identifier = "x86_64 Family 6 Model 158 Stepping 10, GenuineIntel";
    m.ProcessorNameString = "Some CPU @ 3.00GHz";
    m.MemoryLoad = 37;
    m.TotalPhys = uint64_t{100} * 1024 * 1024 + 1023; // the odd bytes fall away first
    // 1,573,564 bytes. Dropped to whole KiB this is 1536, exactly 1.500 Mb, while the raw bytes
    // would round to 1.501.
    m.AvailPhys = uint64_t{1536} * 1024 + 700;        // 1.5 MB
    m.TotalVirtual = uint64_t{2049} * 1024 * 1024;
    m.AvailVirtual = uint64_t{3} * 1024 * 1024 + 1023; // 3.000, not 3.001
    m.TotalPageFile = uint64_t{4096} * 1024 * 1024;
    // 524,288 + 600 = 524,888 KiB, or 512.586 Mb, printed as 513 Mb.
    m.AvailPageFile = uint64_t{512} * 1024 * 1024 + 600 * 1024; // 512.59 rounds up
    // One file system, so the Memory section gets a single free-space line.
    m.FreeSpace = {{"/", uint64_t{2048} * 1024 * 1024}};
    return m;
}

// ---------------------------------------------------------------- names

TEST(ReportNames, ButtonNames)
{
    const struct {
        int button;
        const char* name;
    } cases[] = {{0, "mbLeft"}, {1, "mbRight"}, {2, "mbMiddle"}, {3, ""},
                 {-1, ""},      {255, ""},      {1 << 20, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ButtonName(c.button), c.name) << c.button;
}

// Each of the seven low bits adds a space and its name, always in the order Shift, Alt, Ctrl,
// Left, Right, Middle, Double, whatever the bits. So 5 = 1 + 4 gives ' ssShift ssCtrl'. Higher
// bits are ignored, so 0xFF80 | 4 prints ' ssCtrl' alone.
TEST(ReportNames, ShiftNamesInFixedOrder)
{
    const struct {
        int shift;
        const char* names;
    } cases[] = {
        {0, ""},
        {1, " ssShift"},
        {2, " ssAlt"},
        {4, " ssCtrl"},
        {8, " ssLeft"},
        {16, " ssRight"},
        {32, " ssMiddle"},
        {64, " ssDouble"},
        {5, " ssShift ssCtrl"},
        {6, " ssAlt ssCtrl"},
        {64 | 1, " ssShift ssDouble"},
        {127, " ssShift ssAlt ssCtrl ssLeft ssRight ssMiddle ssDouble"},
        {128, ""}, // bits beyond the seven known ones name nothing
        {0xFF80 | 4, " ssCtrl"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShiftNames(c.shift), c.names) << c.shift;
}

// ---------------------------------------------------------------- readers

TEST(SysInfoParse, OsReleaseQuotingAndDamage)
{
    // The text covers comment lines, a CR before LF, single and double quotes, backslash escapes
    // and surrounding whitespace. It also has lines with an empty key, a space in the key or no
    // '=', a repeated key, a quote left open and an empty value.
    const std::string text = "# comment line\n"
                             "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\r\n"
                             "NAME='Debian GNU/Linux'\n"
                             "ID=debian\n"
                             "VERSION=\"12 \\\"book\\\\worm\\\" \\$x \\n\"\n"
                             "  VERSION_ID=\"12\"  \n"
                             "=novalue\n"
                             "BAD KEY=1\n"
                             "NOEQUALS\n"
                             "ID_LIKE=first\n"
                             "ID_LIKE=second\n"
                             "UNTERMINATED=\"abc\n"
                             "EMPTY=\n";
    const auto v = ParseOsRelease(text);
    // A repeated key keeps its last value, an unterminated quote keeps what follows it, and
    // invalid lines are dropped. In VERSION the escaped quote, backslash and dollar lose their
    // backslash, while \n stays as two characters.
    const std::map<std::string, std::string> expected = {
        {"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},
        {"NAME", "Debian GNU/Linux"},
        {"ID", "debian"},
        {"VERSION", "12 \"book\\worm\" $x \\n"},
        {"VERSION_ID", "12"},
        {"ID_LIKE", "second"},
        {"UNTERMINATED", "abc"},
        {"EMPTY", ""},
    };
    EXPECT_EQ(v, expected);

    // Oversized values are cut, key counts are bounded, binary input only
    // yields well-formed keys.
    const std::string huge = "PRETTY_NAME=" + std::string(4 << 20, 'x') + "\n";
    EXPECT_EQ(ParseOsRelease(huge).at("PRETTY_NAME").size(), SYSINFO_MAX_VALUE);
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "K" + std::to_string(i) + "=v\n";
    // Of 5000 distinct keys, at most 256 are kept.
    EXPECT_LE(ParseOsRelease(many).size(), 256u);
    // Twenty seeded random inputs. Every key kept is non-empty and made only of letters, digits
    // and underscore, and no value passes the limit.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const auto junk = ParseOsRelease(RandomBytes(20000, seed));
        for (const auto& [key, value] : junk) {
            EXPECT_FALSE(key.empty());
            for (char c : key)
                EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_');
            EXPECT_LE(value.size(), SYSINFO_MAX_VALUE);
        }
    }
}

// Only the first processor block is read; the second block's family 23 and its other vendor do not
// change the result.
TEST(SysInfoParse, CpuInfoFirstProcessorAndOtherArchitectures)
{
    const std::string x86 = "processor\t: 0\n"
                            "vendor_id\t: GenuineIntel\n"
                            "cpu family\t: 6\n"
                            "model\t\t: 158\n"
                            "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\n"
                            "stepping\t: 10\n"
                            "flags\t\t: fpu vme de pse\n"
                            "\n"
                            "processor\t: 1\n"
                            "vendor_id\t: OtherVendor\n"
                            "cpu family\t: 23\n"
                            "model\t\t: 1\n"
                            "model name\t: Second\n"
                            "stepping\t: 2\n";
    const TCpuInfo a = ParseCpuInfo(x86);
    EXPECT_EQ(a.ModelName, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    EXPECT_EQ(a.Vendor, "GenuineIntel");
    EXPECT_EQ(a.Family, 6);
    EXPECT_EQ(a.Model, 158);
    EXPECT_EQ(a.Stepping, 10);
    // CpuIdentifier joins the machine, family, model and stepping, then the vendor after a comma.
    EXPECT_EQ(CpuIdentifier("x86_64", a), "x86_64 Family 6 Model 158 Stepping 10, GenuineIntel");

    // A board whose only name is in "Hardware" and whose "Model" is text.
    const TCpuInfo b = ParseCpuInfo("processor : 0\nBogoMIPS : 108.00\n\n"
                                    "Hardware : BCM2835\nModel : Raspberry Pi 4\n");
    EXPECT_EQ(b.ModelName, "BCM2835");
    EXPECT_EQ(b.Family, -1);
    EXPECT_EQ(b.Model, -1);
    EXPECT_EQ(CpuIdentifier("aarch64", b), "aarch64");

    // Numbers that overflow or are not numbers stay unknown.
    const TCpuInfo c = ParseCpuInfo("cpu family : 99999999999999999999\nmodel : abc\n"
                                    "stepping : -\nmodel name : " +
                                    std::string(100000, 'n') + "\n");
    EXPECT_EQ(c.Family, -1);
    EXPECT_EQ(c.Model, -1);
    EXPECT_EQ(c.Stepping, -1);
    EXPECT_EQ(c.ModelName.size(), SYSINFO_MAX_VALUE);
    // With no machine and no numbers the identifier is empty.
    EXPECT_EQ(CpuIdentifier("", c), "");

    // Random input never yields a name or vendor over the limit.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const TCpuInfo j = ParseCpuInfo(RandomBytes(30000, seed));
        EXPECT_LE(j.ModelName.size(), SYSINFO_MAX_VALUE);
        EXPECT_LE(j.Vendor.size(), SYSINFO_MAX_VALUE);
    }
}

// In every row the code follows from the machine name alone. x86_64 and amd64 give 8664, i686 and
// i586 give 586 whatever the family, and i486 and i386 give 486 and 386. Any other name gives 0,
// so near names such as i786 or ia86 are not matched by pattern.
TEST(SysInfoParse, CpuTypeCodes)
{
    const struct {
        const char* machine;
        int32_t family;
        int32_t code;
    } cases[] = {
        {"x86_64", 6, 8664}, {"amd64", -1, 8664}, {"i686", 6, 586},  {"i586", 5, 586},
        {"i686", 15, 586},   {"i486", 4, 486},    {"i386", 3, 386},  {"i386", -1, 386},
        {"i486", -1, 486},   {"i686", -1, 586},   {"aarch64", 8, 0}, {"", -1, 0},
        {"i786", 6, 0},      {"ia86", 6, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CpuTypeCode(c.machine, c.family), c.code) << c.machine << " " << c.family;
}

TEST(SysInfoParse, MemInfoFiguresAndDamage)
{
    const std::string text = "MemTotal:       16000000 kB\n"
                             "MemFree:         1000000 kB\n"
                             "MemAvailable:    4000000 kB\n"
                             "Buffers:          100000 kB\n"
                             "Cached:          2000000 kB\n"
                             "SwapCached:            0 kB\n"
                             "SwapTotal:       2000000 kB\n"
                             "SwapFree:        1500000 kB\n"
                             "CommitLimit:    10000000 kB\n"
                             "Committed_AS:    6000000 kB\n"
                             "HugePages_Total:       0\n";
    // Values are read in kB and multiplied by 1024 into bytes; each field is optional.
    const TMemInfo mem = ParseMemInfo(text);
    ASSERT_TRUE(mem.MemTotal && mem.MemAvailable && mem.SwapTotal && mem.CommittedAS);
    EXPECT_EQ(*mem.MemTotal, uint64_t{16000000} * 1024);
    EXPECT_EQ(*mem.MemAvailable, uint64_t{4000000} * 1024);
    EXPECT_EQ(*mem.SwapFree, uint64_t{1500000} * 1024);
    EXPECT_EQ(*mem.CommitLimit, uint64_t{10000000} * 1024);
    EXPECT_EQ(*mem.CommittedAS, uint64_t{6000000} * 1024);

    TMachineFacts m;
    // ApplyMemInfo maps MemTotal and MemAvailable to physical memory and CommitLimit to total
    // virtual. Available virtual is CommitLimit minus Committed_AS. SwapTotal and SwapFree become
    // the page file.
    ApplyMemInfo(mem, m);
    EXPECT_EQ(m.TotalPhys, uint64_t{16000000} * 1024);
    EXPECT_EQ(m.AvailPhys, uint64_t{4000000} * 1024);
    // Load is the used share: (16,000,000 - 4,000,000) / 16,000,000 = 75%.
    EXPECT_EQ(m.MemoryLoad, 75);
    EXPECT_EQ(m.TotalVirtual, uint64_t{10000000} * 1024);
    // A limit of 10,000,000 kB with 6,000,000 kB committed leaves 4,000,000 kB.
    EXPECT_EQ(m.AvailVirtual, uint64_t{4000000} * 1024);
    EXPECT_EQ(m.TotalPageFile, uint64_t{2000000} * 1024);
    EXPECT_EQ(m.AvailPageFile, uint64_t{1500000} * 1024);

    // Damaged: a count that overflows in bytes, an unknown unit, no number,
    // a repeated key (the first wins), over-committed memory, more swap free
    // than there is, no MemAvailable (older kernels).
    const TMemInfo bad = ParseMemInfo("MemTotal: 18446744073709551615 kB\n"
                                      "MemFree: 12 MB\n"
                                      "Cached: lots\n"
                                      "SwapTotal: 10 kB\nSwapTotal: 99 kB\n"
                                      "SwapFree: 20 kB\n"
                                      "CommitLimit: 100 kB\nCommitted_AS: 300 kB\n");
    // The MemTotal count overflows 64 bits when multiplied by 1024, so it stays absent; 'MB' and
    // 'lots' are refused too.
    EXPECT_FALSE(bad.MemTotal);
    EXPECT_FALSE(bad.MemFree);
    EXPECT_FALSE(bad.Cached);
    ASSERT_TRUE(bad.SwapTotal);
    // The first SwapTotal, 10 kB, wins over the later 99.
    EXPECT_EQ(*bad.SwapTotal, 10u * 1024);
    TMachineFacts b;
    ApplyMemInfo(bad, b);
    // Without MemTotal, both total and load are 0.
    EXPECT_EQ(b.TotalPhys, 0u);
    EXPECT_EQ(b.MemoryLoad, 0);
    // 300 kB committed against a 100 kB limit gives 0 available, not a wrapped-around value.
    EXPECT_EQ(b.AvailVirtual, 0u);
    // A SwapFree of 20 kB above the SwapTotal of 10 kB is clamped to the total.
    EXPECT_EQ(b.AvailPageFile, b.TotalPageFile);

    TMachineFacts old;
    ApplyMemInfo(ParseMemInfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\n"
                              "Cached: 100 kB\n"),
                 old);
    // Without MemAvailable, available is MemFree + Buffers + Cached = 100 + 50 + 100 = 250 kB, and
    // load is (1000 - 250) / 1000 = 75%.
    EXPECT_EQ(old.AvailPhys, 250u * 1024);
    EXPECT_EQ(old.MemoryLoad, 75);

    // On random input, available memory never exceeds total and load stays between 0 and 100.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        TMachineFacts j;
        ApplyMemInfo(ParseMemInfo(RandomBytes(30000, seed)), j);
        EXPECT_LE(j.AvailPhys, j.TotalPhys);
        EXPECT_GE(j.MemoryLoad, 0);
        EXPECT_LE(j.MemoryLoad, 100);
    }
}

TEST(SysInfoParse, OsReleaseMapping)
{
    TMachineFacts m;
    // PRETTY_NAME, ID, ID_LIKE, VERSION and VERSION_ID fill the OS fields. The kernel release
    // string becomes the build number and supplies the major and minor versions.
    ApplyOsRelease(
        ParseOsRelease("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=Debian\n"
                       "ID=debian\nID_LIKE=\"ubuntu debian\"\nVERSION=\"12 (bookworm)\"\n"
                       "VERSION_ID=\"12\"\n"),
        "6.1.0-18-amd64", m);
    EXPECT_EQ(m.ProductName, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(m.EditionID, "debian");
    EXPECT_EQ(m.CompositionEditionID, "ubuntu debian");
    EXPECT_EQ(m.DisplayVersion, "12 (bookworm)");
    EXPECT_EQ(m.CurrentBuild, "12");
    EXPECT_EQ(m.CurrentBuildNumber, "6.1.0-18-amd64");
    EXPECT_EQ(m.CurrentMajorVersionNumber, 6);
    EXPECT_EQ(m.CurrentMinorVersionNumber, 1);

    const struct {
        const char* kernel;
        int32_t major, minor;
    } kernels[] = {{"5.15", 5, 15}, {"6", 6, 0},   {"", 0, 0},
                   {"abc", 0, 0},   {"7.x", 7, 0}, {"99999999999.1", 0, 0}};
    for (const auto& k : kernels) {
        TMachineFacts n;
        ApplyOsRelease(ParseOsRelease("NAME=Plain\n"), k.kernel, n);
        EXPECT_EQ(n.ProductName, "Plain") << "NAME stands in for a missing PRETTY_NAME";
        EXPECT_EQ(n.CurrentMajorVersionNumber, k.major) << k.kernel;
        EXPECT_EQ(n.CurrentMinorVersionNumber, k.minor) << k.kernel;
    }
}

// ReadTextBounded returns at most the given number of bytes, or the whole file when it is shorter.
// A missing path, a folder or a FIFO gives an empty string.
TEST(SysInfoFiles, BoundedReading)
{
    TTempFolder dir;
    WriteFile(dir.path() / "big", std::string(1 << 20, 'a'));
    EXPECT_EQ(ReadTextBounded(dir.str("big"), 1000).size(), 1000u);
    EXPECT_EQ(ReadTextBounded(dir.str("big"), 10u << 20).size(), size_t{1} << 20);
    EXPECT_EQ(ReadTextBounded(dir.str("missing"), 1000), "");
    EXPECT_EQ(ReadTextBounded(dir.str(), 1000), "") << "a folder is no text";
    ASSERT_EQ(mkfifo(dir.str("fifo").c_str(), 0600), 0);
    // Opening a FIFO with no writer could block, so the empty result, with the test finishing,
    // shows the FIFO is not waited on.
    EXPECT_EQ(ReadTextBounded(dir.str("fifo"), 1000), "") << "a FIFO is never waited on";
    // /proc files report size 0 and are still read.
    EXPECT_NE(ReadTextBounded("/proc/self/status", 64 * 1024).find("Name:"), std::string::npos);
}

// MountPointOf returns the highest folder on the same device as the path: a prefix of its
// canonical path whose parent lies on another device, or '/'. FreeSpaceOf gives one entry per
// distinct file system, in argument order, and skips paths that do not exist.
TEST(SysInfoFiles, MountPointsAndFreeSpace)
{
    TTempFolder dir;
    fs::create_directories(dir.path() / "a" / "b");
    const std::string mount = MountPointOf(dir.str("a/b"));
    ASSERT_FALSE(mount.empty());
    const std::string canon = fs::canonical(dir.path() / "a" / "b").string();
    // rfind at position 0 checks that the mount point is a prefix of the canonical path.
    EXPECT_EQ(canon.rfind(mount, 0), 0u) << mount << " above " << canon;
    struct stat inner {
    }, top{};
    ASSERT_EQ(stat(canon.c_str(), &inner), 0);
    ASSERT_EQ(stat(mount.c_str(), &top), 0);
    EXPECT_EQ(inner.st_dev, top.st_dev);
    // The root has no parent on another device, so the upward check is skipped there.
    if (mount != "/") {
        struct stat above {};
        ASSERT_EQ(stat(fs::path(mount).parent_path().c_str(), &above), 0);
        EXPECT_NE(above.st_dev, top.st_dev) << "the mount point is the highest folder";
    }
    // /proc/self leads into the /proc file system, whose mount point is /proc.
    EXPECT_EQ(MountPointOf("/proc/self"), "/proc");
    EXPECT_EQ(MountPointOf(dir.str("none")), "");

    // Two folders on one file system give one entry; /proc is another one.
    const auto one = FreeSpaceOf(dir.str("a"), dir.str("a/b"));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Drive, mount);
    EXPECT_GT(one[0].FreeBytes, 0u);
    const auto two = FreeSpaceOf("/proc", dir.str("a"));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].Drive, "/proc");
    EXPECT_EQ(two[1].Drive, mount);
    // The missing path adds nothing, and the existing one still gives its entry.
    EXPECT_EQ(FreeSpaceOf(dir.str("none"), dir.str("a")).size(), 1u);
    EXPECT_TRUE(FreeSpaceOf("", "").empty());
}

// Facts read from this machine. The program path is kept as given, and the program's date and the
// current date come in the 19-character form of SampleFacts. Memory figures are non-zero and
// consistent, and the kernel build is known.
TEST(SysInfoFiles, GatheredFactsOfThisMachine)
{
    TTempFolder dir;
    fs::create_directories(dir.path() / "home");
    WriteFile(dir.path() / "velor-jigsaw", "program");
    const TMachineFacts m = GatherMachineFacts(dir.str("velor-jigsaw"), dir.str("home"));
    EXPECT_EQ(m.ExePath, dir.str("velor-jigsaw"));
    EXPECT_EQ(m.ExeDate.size(), 19u) << m.ExeDate;
    EXPECT_EQ(m.Date.size(), 19u) << m.Date;
    EXPECT_GT(m.TotalPhys, 0u);
    EXPECT_LE(m.AvailPhys, m.TotalPhys);
    EXPECT_FALSE(m.CurrentBuildNumber.empty());
    ASSERT_EQ(m.FreeSpace.size(), 1u) << "program and home on one file system";

    // The program and the home folder share a file system: one line.
    TGame g;
    const auto lines = ReportLines(g, m);
    // Counts the lines in the free-space form.
    const auto n = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find(" drive free space = ") != std::string::npos;
    });
    EXPECT_EQ(n, 1);

    // A missing program file leaves ExeDate empty; the report then drops the Exe date line but
    // still prints the path.
    const TMachineFacts missing = GatherMachineFacts(dir.str("nothing"), dir.str("home"));
    EXPECT_EQ(missing.ExeDate, "");
    const auto noDate = ReportLines(g, missing);
    EXPECT_TRUE(std::none_of(noDate.begin(), noDate.end(),
                             [](const std::string& l) { return l.rfind("Exe date", 0) == 0; }));
    EXPECT_TRUE(HasLine(noDate, "Exe path = " + dir.str("nothing")));
}

// ---------------------------------------------------------------- report

TEST(ReportLines, WithoutGameSectionsAndLineForms)
{
    // A default TGame has no jigsaw loaded, so the report has every section except Jigsaw.
    TGame g;
    TMachineFacts m = SampleFacts();
    const auto lines = ReportLines(g, m);

    const std::vector<std::string> headings = {
        kRule,
        "------ Program ------",
        "------ Options ------",
        "------ Screen ------",
        "------ OS ------",
        "------ System ------",
        "------ Memory ------",
        kRule,
    };
    // The rule lines at both ends count among the headings, with six sections between them.
    EXPECT_EQ(Headings(lines), headings);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], kRule);
    EXPECT_EQ(lines[1], "Velor Jigsaw Holvane System Report");
    EXPECT_EQ(lines[2], "");
    // The title, an empty line, then the date line; the report ends with an empty line and the
    // rule.
    EXPECT_EQ(lines[3], "Date: 2026-03-04 05:06:07");
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back(), kRule);
    EXPECT_FALSE(HasLine(lines, "------ Jigsaw ------"));

    // Version and release date come from build constants.
    const std::vector<std::string> program = {
        std::string("Version: ") + VELOR_VERSION,
        std::string("Release date: ") + VELOR_RELEASE_DATE,
        "Exe path = /opt/velor/bin/velor-jigsaw",
        "Exe date = 2026-01-02 03:04:05",
    };
    EXPECT_EQ(Section(lines, "------ Program ------"), program);
    const std::vector<std::string> screen = {"ScreenW = 1920, ScreenH = 1080", "BitsPerPixel = 32",
                                             "Planes = 1"};
    EXPECT_EQ(Section(lines, "------ Screen ------"), screen);
    // An empty value still prints its line, with nothing after '= '.
    const std::vector<std::string> os = {
        "ProductName = Debian GNU/Linux 12 (bookworm)",
        "EditionID = debian",
        "CompositionEditionID = ",
        "DisplayVersion = 12 (bookworm)",
        "CurrentBuild = 12",
        "CurrentBuildNumber = 6.1.0-18-amd64",
        "CurrentMajorVersionNumber = 6",
        "CurrentMinorVersionNumber = 1",
    };
    EXPECT_EQ(Section(lines, "------ OS ------"), os);
    // CentralProcessor0 is a bare subheading between CPU and the processor fields.
    const std::vector<std::string> system = {
        "SystemProductName = Box 9000",
        "SystemManufacturer = Acme",
        "CPU = 8664",
        "CentralProcessor0",
        "Identifier = x86_64 Family 6 Model 158 Stepping 10, GenuineIntel",
        "ProcessorNameString = Some CPU @ 3.00GHz",
    };
    EXPECT_EQ(Section(lines, "------ System ------"), system);
    // The virtual and page-file labels pad with two spaces before '='. Free-space lines quote the
    // mount point, and values follow the KiB-first rounding traced in SampleFacts.
    const std::vector<std::string> memory = {
        "Memory Load = 37%",        "Total Physical = 100 Mb",          "Avail Physical = 1.500 Mb",
        "Total Virtual  = 2049 Mb", "Avail Virtual  = 3.000 Mb",        "Total PageFile = 4096 Mb",
        "Avail PageFile = 513 Mb",  "\"/\" drive free space = 2048 Mb",
    };
    EXPECT_EQ(Section(lines, "------ Memory ------"), memory);

    // The folders of the original platform appear only when known; a
    // second file system adds its own line.
    m.WinDir = "/win";
    m.SysDir = "/sys32";
    m.FreeSpace.push_back({"/home", uint64_t{3} * 1024 * 1024});
    const auto more = ReportLines(g, m);
    const auto osMore = Section(more, "------ OS ------");
    ASSERT_EQ(osMore.size(), os.size() + 2);
    EXPECT_EQ(osMore[os.size()], "WinDir = /win");
    EXPECT_EQ(osMore[os.size() + 1], "SysDir = /sys32");
    const auto memMore = Section(more, "------ Memory ------");
    ASSERT_EQ(memMore.size(), memory.size() + 1);
    EXPECT_EQ(memMore.back(), "\"/home\" drive free space = 3 Mb");
}

// Colours print as uppercase hex without leading zeros, so 0x0000FF is FF, and flags print 0 or 1.
// Buttons and shifts print through ButtonName and ShiftNames, whose leading space gives the double
// space after '='. Subsections are separated by a ten-dash line and a title.
TEST(ReportLines, OptionsReflectSettings)
{
    TGame g;
    g.lBkg = 0x1A2B3C;
    g.AutoSave_bEnabled = false;
    g.AutoSave_iIntervalMin = 7;
    g.bSoundPlay = false;
    g.Opt.EmbossStyle = 2;
    g.Opt.WoodStyle = 1;
    g.Opt.WoodColor = 0x0000FF;
    g.bShowConj = false;
    g.bFullScreen = true;
    g.Play.RotCW_Button = 2;
    g.Play.RotCW_Shift = 5;
    g.Play.RotCCW_Button = 0;
    g.Play.RotCCW_Shift = 64;
    // 9 has no button name, and shift 0 names nothing, so both lines end after '= '.
    g.Play.MoveOW_Button = 9;
    g.Play.MoveOW_Shift = 0;
    g.Play.bSingleWin = true;
    g.Play.bClickToDrag = true;
    g.Opt.iStuckKoef = 21;
    g.Lang.sCurLang = "deutsch";
    g.bQuickHelp = false;
    g.Opt.sDnSrc = "mirror-2";
    g.Opt.bUseSecure = 1;
    g.Opt.iSecureMethodInd = 3;
    const auto lines = ReportLines(g, SampleFacts());
    const std::vector<std::string> expected = {
        "lBkg = 1A2B3C",
        "----------",
        "AutoSave",
        "AutoSave_bEnabled = 0",
        "AutoSave_iIntervalMin = 7",
        "----------",
        "Sound",
        "CB_SoundPlay = 0",
        "----------",
        "Visual",
        "EmbossStyle = 2",
        "WoodStyle = 1",
        "WoodColor = FF",
        "CB_VisualShowJoin = 0",
        "FullScreen = 1",
        "----------",
        "Play",
        "RotCW_Button = mbMiddle",
        "RotCW_Shift =  ssShift ssCtrl",
        "RotCCW_Button = mbLeft",
        "RotCCW_Shift =  ssDouble",
        "MoveOW_Button = ",
        "MoveOW_Shift = ",
        "bSingleWin = 1",
        "bClickToDrag = 1",
        "iStuckKoef = 21",
        "----------",
        "Language",
        "sCurLang = deutsch",
        "ShowQuickHelp = 0",
        "----------",
        "Download",
        "sDnSrc = mirror-2",
        "bUseSecure = 1",
        "iSecureMethodInd = 3",
    };
    EXPECT_EQ(Section(lines, "------ Options ------"), expected);

    // The defaults print as the settings start.
    TGame d;
    // A fresh TGame's values as printed.
    const auto defaults = Section(ReportLines(d, SampleFacts()), "------ Options ------");
    ASSERT_FALSE(defaults.empty());
    EXPECT_EQ(defaults[0], "lBkg = 989898");
    EXPECT_TRUE(HasLine(defaults, "WoodColor = 49687A"));
    EXPECT_TRUE(HasLine(defaults, "RotCW_Shift =  ssCtrl"));
    EXPECT_TRUE(HasLine(defaults, "AutoSave_bEnabled = 1"));
}

// Builds a game through the field fixture with a 300 by 220 image, places the pieces in windows
// and joins two of them. It then checks the Jigsaw section: path lines, layout figures from
// CurJigP, one count of distinct groups per window, and the solved figures.
TEST(ReportLines, WithGameJigsawSection)
{
    TGame g;
    TFakeFrontEnd fe;
    TFieldGameSetup setup;
    setup.picW = 300;
    setup.picH = 220;
    ASSERT_TRUE(MakeFieldGame(g, setup, &fe));
    const int32_t n = PieceCount(g);
    ASSERT_GT(n, 8);
    g.Files.sJig = "/home/p/Jigsaws/fixture.vlr";
    g.Files.sSolve = "/home/p/Saved Games/game.sv1";

    // Spread the pieces over every window and join a few, so each count
    // is its own figure.
    for (int32_t k = 0; k < n; ++k) {
        TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        // A cycle of seven: positions 0, 1 and 6 of each cycle go to MW_SIDE0, and MW_POCKET2 is
        // never used, so its count must be 0.
        const uint8_t windows[] = {MW_SIDE0,   MW_SIDE0,   MW_SIDE1, MW_POCKET0,
                                   MW_POCKET1, MW_POCKET3, MW_SIDE0};
        t.window = windows[k % 7];
    }
    // Pieces 0 and 7 share window MW_SIDE0 (k % 7 == 0): one Jig.
    g.Pieces[7].group = g.Pieces[0].group;
    // Expected counts are the distinct groups per window, so a joined pair counts once.
    std::map<int32_t, std::set<int32_t>> groupsByWindow;
    for (int32_t k = 0; k < n; ++k)
        groupsByWindow[g.Pieces[static_cast<size_t>(k)].window].insert(
            g.Pieces[static_cast<size_t>(k)].group);
    std::set<int32_t> allGroups;
    for (const auto& [w, s] : groupsByWindow)
        allGroups.insert(s.begin(), s.end());

    const auto lines = ReportLines(g, SampleFacts());
    const std::vector<std::string> headings = {
        kRule,
        "------ Program ------",
        "------ Jigsaw ------",
        "------ Options ------",
        "------ Screen ------",
        "------ OS ------",
        "------ System ------",
        "------ Memory ------",
        kRule,
    };
    EXPECT_EQ(Headings(lines), headings);

    const auto jig = Section(lines, "------ Jigsaw ------");
    const JIG_P& p = g.CurJigP;
    // Fixed values come from the fixture setup, while layout values are read back from CurJigP, so
    // the test follows whatever geometry it computed.
    const std::vector<std::string> head = {
        "sJig: /home/p/Jigsaws/fixture.vlr",
        "sSolve: /home/p/Saved Games/game.sv1",
        "sJigName: fixture",
        "GameSeed = 12345",
        "ImageW = 300, ImageH = 220",
        "JigsL = " + std::to_string(p.JigsL) + ", JigsT = " + std::to_string(p.JigsT),
        "MaskS = " + std::to_string(p.MaskS) + ", TileS = " + std::to_string(p.TileS),
        "TilePX = " + std::to_string(p.TilePX) + ", TilePY = " + std::to_string(p.TilePY),
        "PicPX = " + std::to_string(p.PicPX) + ", PicPY = " + std::to_string(p.PicPY),
        "TileNum = " + std::to_string(p.TileNum) +
            ", TotalTileNum = " + std::to_string(p.TotalTileNum),
        "Level = 8",
        "Rotate = 0",
        "BorderStyle = 0",
        "ShapeStyle = 0",
        "SpreadOut = 1",
        "FitToScreen = 0",
        "SideNum = 1",
    };
    // After the head come six window lines, then iUnsolvedNum and iSolvedPercent: eight lines in
    // all.
    ASSERT_EQ(jig.size(), head.size() + 8);
    EXPECT_EQ(std::vector<std::string>(jig.begin(), jig.begin() + head.size()), head);

    const char* const names[] = {"MW_SIDE0",   "MW_SIDE1",   "MW_POCKET0",
                                 "MW_POCKET1", "MW_POCKET2", "MW_POCKET3"};
    size_t sum = 0;
    for (int32_t w = 0; w < 6; ++w) {
        // Indices 0 to 5 stand for the window names in the order of names, and a window without
        // pieces prints 0.
        const size_t expected = groupsByWindow.count(w) ? groupsByWindow[w].size() : 0;
        sum += expected;
        EXPECT_EQ(jig[head.size() + static_cast<size_t>(w)],
                  std::string("Jigs in ") + names[w] + " = " + std::to_string(expected));
    }
    EXPECT_EQ(sum, allGroups.size());
    EXPECT_EQ(sum, static_cast<size_t>(n - 1)) << "one join among all single pieces";
    EXPECT_EQ(jig[head.size() + 4], "Jigs in MW_POCKET2 = 0");

    int32_t unsolved = 0, percent = 0;
    // SolvedFigures supplies the expected unsolved count and percentage.
    ASSERT_TRUE(SolvedFigures(g, unsolved, percent));
    EXPECT_EQ(jig[head.size() + 6], "iUnsolvedNum = " + std::to_string(unsolved));
    EXPECT_EQ(jig[head.size() + 7], "iSolvedPercent = " + std::to_string(percent));

    // Without a loaded jigsaw the section is gone, pieces or not.
    g.Files.bJigLoaded = false;
    EXPECT_FALSE(HasLine(ReportLines(g, SampleFacts()), "------ Jigsaw ------"));
}

// Every printed value stays on one line. Bytes below 0x20, and 0x7F, become '?', and so does each
// invalid UTF-8 byte, one for one, while valid UTF-8 passes unchanged. Example: in sJig the '\n',
// the '\r' and the escape byte become three '?' marks, while '[2J' stays.
TEST(ReportLines, TextValuesStayOnOneLine)
{
    TGame g;
    g.Files.bJigLoaded = true; // no pieces: the counts must still be safe
    g.Files.sJig = "/tmp/a\nGameSeed = 1\r\x1b[2J";
    g.Files.sJigName = std::string("bad\xff\xfe utf");
    g.Files.sSolve = "/t/\xc3\xa9t\xc3\xa9.sv1"; // valid UTF-8 stays as it is
    // The explicit length keeps the NUL byte in the string; it prints as '?'.
    g.Opt.sDnSrc = std::string("src\0null", 8);
    TMachineFacts m = SampleFacts();
    m.ProductName = "line1\nline2";
    // The mount name is quoted as given, inner quotes included, with only the newline replaced.
    m.FreeSpace = {{"/mnt/\n\"x\"", 0}};
    const auto lines = ReportLines(g, m);
    for (const std::string& l : lines)
        for (char c : l)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << l;
    EXPECT_TRUE(HasLine(lines, "sJig: /tmp/a?GameSeed = 1??[2J"));
    EXPECT_TRUE(HasLine(lines, "sJigName: bad?? utf"));
    EXPECT_TRUE(HasLine(lines, "sSolve: /t/\xc3\xa9t\xc3\xa9.sv1"));
    EXPECT_TRUE(HasLine(lines, "sDnSrc = src?null"));
    EXPECT_TRUE(HasLine(lines, "ProductName = line1?line2"));
    EXPECT_TRUE(HasLine(lines, "\"/mnt/?\"x\"\" drive free space = 0 Mb"));
    // With no pieces, each window count is 0 and iUnsolvedNum is -1.
    EXPECT_TRUE(HasLine(lines, "Jigs in MW_SIDE0 = 0"));
    EXPECT_TRUE(HasLine(lines, "iUnsolvedNum = -1"));
}

// ---------------------------------------------------------------- writing

TEST(ReportWrite, AtomicReplaceAndFailures)
{
    TTempFolder dir;
    const std::string path = dir.str("velor-report.txt");
    TMessage error;
    ASSERT_TRUE(WriteReport(path, {"first", "", "last"}, error)) << error;
    EXPECT_EQ(ReadAll(path), "first\n\nlast\n");
    ASSERT_TRUE(WriteReport(path, {"new"}, error)) << error;
    EXPECT_EQ(ReadAll(path), "new\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    // Only the report remains after two writes.
    EXPECT_EQ(names, std::vector<std::string>{"velor-report.txt"}) << "no temporary file left";

    // Whole reports round-trip.
    TGame g;
    const auto lines = ReportLines(g, SampleFacts());
    ASSERT_TRUE(WriteReport(path, lines, error)) << error;
    std::string joined;
    for (const auto& l : lines)
        joined += l + "\n";
    EXPECT_EQ(ReadAll(path), joined);

    WriteFile(dir.path() / "plain-file", "x");
    fs::create_directories(dir.path() / "locked");
    // Failure cases: a missing folder, a regular file used as a folder, /proc, an empty name, and
    // a folder without write permission.
    const struct {
        std::string path;
        bool needsNonRoot;
        const char* key;
    } failures[] = {
        {dir.str("no-such-folder/velor-report.txt"), false, "MS_CantWriteReport"},
        {dir.str("plain-file/velor-report.txt"), false, "MS_CantWriteReport"},
        {"/proc/velor-report.txt", false, "MS_CantWriteReport"},
        {"", false, "MS_NoReportName"},
        {dir.str("locked/velor-report.txt"), true, "MS_CantWriteReport"},
    };
    // The owner keeps read and execute but loses write; the TTempFolder destructor gives the
    // rights back before removal.
    fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    for (const auto& f : failures) {
        if (f.needsNonRoot && geteuid() == 0)
            continue; // permissions do not stop root
        EXPECT_FALSE(WriteReport(f.path, {"x"}, error)) << f.path;
        EXPECT_EQ(error.key, f.key) << f.path;
        // The file it could not write comes first.
        EXPECT_EQ(error.args.empty() ? "" : error.args[0], f.path) << error;
        EXPECT_FALSE(fs::exists(f.path)) << f.path;
    }
    EXPECT_EQ(ReadAll(path), joined) << "a failed write elsewhere leaves the old report alone";

    // A link planted under a temporary name one could guess is never
    // followed: the save takes a fresh name of its own.
    const std::string target = dir.str("target");
    WriteFile(target, "keep");
    // The name built from the path, '.tmp' and the process id, made a link to target.
    const std::string temp = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
    fs::create_symlink(target, temp);
    // The write succeeds, target still holds 'keep', and the link is still in place, so the
    // report's temporary file is not opened through that name.
    EXPECT_TRUE(WriteReport(path, {"x"}, error)) << error;
    EXPECT_EQ(ReadAll(target), "keep");
    EXPECT_EQ(ReadAll(path), "x\n");
    EXPECT_TRUE(fs::is_symlink(temp));
}

} // namespace
