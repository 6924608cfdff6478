// The settings engine: finding, reading and writing lines, and saving safely.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ini.h"
#include "tests/support/textbytes.h"

namespace fs = std::filesystem;

namespace {

// Builds a settings list from in-memory text. Whether the decoding was clean is ignored here.
TIniFile Ini(std::string_view text)
{
    TIniFile ini;
    IniLoadMemory(ini, text);
    return ini;
}

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const std::string& data)
{
    std::ofstream out(p, std::ios::binary);
    out << data;
}

// Joins the lines, ending each one (the last included) with CRLF.
std::string CrLf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

// A folder with a random name under gtest's temp folder. It is removed, with everything in it,
// when the object is destroyed.
class TempDir {
  public:
    TempDir()
    {
        std::random_device rd;
        path_ = fs::path(testing::TempDir()) / ("velor-ini-" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    // Names come in directory order, which is unspecified. The tests compare it only when there
    // are zero or one entries.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        return names;
    }

  private:
    fs::path path_;
};

} // namespace

TEST(IniLoad, SplitsEveryKindOfLineEnd)
{
    struct Case {
        std::string_view data;
        std::vector<std::string> lines;
    };
    // CR, LF and CRLF each end a line, and a final line end adds no empty line. A byte-order mark
    // is stripped only at the very start, even when repeated; one after the first line is kept. A
    // NUL byte stays inside its line.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\n\n", {"", ""}},
        {"\xEF\xBB\xBF[Main]\r\n", {"[Main]"}},
        {"\xEF\xBB\xBF\xEF\xBB\xBF[Main]", {"[Main]"}},
        {"a\n\xEF\xBB\xBF[Main]", {"a", "\xEF\xBB\xBF[Main]"}},
        {std::string_view("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.data)));
        EXPECT_EQ(Ini(c.data).Lines, c.lines);
    }
}

TEST(IniRead, FindsValuesByTheFormatsRules)
{
    // Indentation and blanks around the value are allowed.
    const std::string level = "[Main]\r\n   <DefJigP>\r\n      Level= 7 \r\n";
    struct Case {
        const char* name;
        std::string text;
        const char* section;
        const char* sub;
        const char* key;
        std::string expected;
    };
    // A key belongs to the nearest subsection above it, and the search stops at the next
    // subsection or section. Names are trimmed but case-sensitive. A key must be followed directly
    // by '='. The first match wins. The value is everything after the first '=', trimmed.
    const Case cases[] = {
        {"blanks around the value", level, "Main", "DefJigP", "Level", "7"},
        {"tabs and blanks around lines", "\t[Main] \n\t<DefJigP>\n\tLevel=8\t", "Main", "DefJigP",
         "Level", "8"},
        {"names are trimmed", level, " Main ", " DefJigP ", " Level ", "7"},
        {"key after another subsection", "[Main]\n   <DefJigP>\n   <Other>\n      Level=7\n",
         "Main", "DefJigP", "Level", "dflt"},
        {"key after the next section", "[Main]\n   <DefJigP>\n[Play]\n      Level=7\n", "Main",
         "DefJigP", "Level", "dflt"},
        {"subsection after the next section", "[Main]\n[Play]\n   <DefJigP>\n      Level=7\n",
         "Main", "DefJigP", "Level", "dflt"},
        {"section names are case-sensitive", "[main]\n   <DefJigP>\n      Level=7\n", "Main",
         "DefJigP", "Level", "dflt"},
        {"key names are case-sensitive", "[Main]\n   <DefJigP>\n      level=7\n", "Main", "DefJigP",
         "Level", "dflt"},
        {"a key that ends another key is not it", "[Main]\n<Embossing>\nWoodStyle=2\n", "Main",
         "Embossing", "Style", "dflt"},
        {"a key must be followed by =", "[Main]\n<DefJigP>\nLevel =7\nLevel=5\n", "Main", "DefJigP",
         "Level", "5"},
        {"the first of two equal keys", "[Main]\n<A>\nk=1\nk=2\n", "Main", "A", "k", "1"},
        {"the first of two equal sections", "[Main]\n<A>\nk=1\n[Main]\n<A>\nk=2\n", "Main", "A",
         "k", "1"},
        {"value with an = inside", "[S]\n<A>\nk=a=b\n", "S", "A", "k", "a=b"},
        {"empty value", "[S]\n<A>\nk=\n", "S", "A", "k", ""},
        {"subsection value", "[Main]\n   <Sound> 1\n", "Main", "Sound", "", "1"},
        {"subsection value without blank", "[Main]\n<Sound>0", "Main", "Sound", "", "0"},
        {"subsection with keys has an empty value", "[Main]\n<AutoSave>\nEnabled=1\n", "Main",
         "AutoSave", "", ""},
        {"missing section", "[Play]\n<A>\nk=1\n", "Main", "A", "k", "dflt"},
        {"missing key", "[S]\n<A>\nj=1\n", "S", "A", "k", "dflt"},
        {"empty file", "", "S", "A", "k", "dflt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "dflt" comes back whenever no match is found.
        EXPECT_EQ(IniReadStr(Ini(c.text), c.section, c.sub, c.key, "dflt"), c.expected);
    }
}

TEST(IniRead, IniFindReturnsTheThreeLines)
{
    // Line indexes start at 0: "x" is 0, [Main] 1, <A> 2, k=1 3, <B> 4, k=2 5.
    TIniFile ini = Ini("x\n[Main]\n<A>\nk=1\n<B>\nk=2\n");
    TIniPos p = IniFind(ini, "Main", "B", "k");
    EXPECT_EQ(p.Section, 1);
    EXPECT_EQ(p.Sub, 4);
    EXPECT_EQ(p.Key, 5);
    // A missing subsection still reports the section that was found.
    p = IniFind(ini, "Main", "C", "k");
    EXPECT_EQ(p.Section, 1);
    EXPECT_EQ(p.Sub, -1);
    EXPECT_EQ(p.Key, -1);
    p = IniFind(ini, "Play", "A", "k");
    EXPECT_EQ(p.Section, -1);
    EXPECT_EQ(p.Sub, -1);
}

TEST(IniRead, IntegersAreStrictWholeNumbers)
{
    struct Case {
        const char* text;
        int32_t expected; // -99 is the default
    };
    // Only an optional sign followed by decimal digits is accepted, leading zeros included, and
    // the value must fit in int32. Anything else gives the default.
    const Case cases[] = {
        {"7", 7},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", -99},
        {"-2147483649", -99},
        {"99999999999999999999999", -99},
        {"7.5", -99},
        {"1e3", -99},
        {"0x10", -99},
        {"7 8", -99},
        {"", -99},
        {"-", -99},
        {"+", -99},
        {"abc", -99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TIniFile ini = Ini(std::string("[S]\n<A>\nk=") + c.text + "\n");
        EXPECT_EQ(IniReadInt(ini, "S", "A", "k", -99), c.expected);
    }
}

TEST(IniRead, BooleansAreOneOrZero)
{
    struct Case {
        const char* text;
        bool def;
        bool expected;
    };
    // Only "1" and "0" change the result, after trimming. Any other text, including an empty
    // value, returns the default.
    const Case cases[] = {
        {"1", false, true}, {"0", true, false},     {"2", true, true},    {"2", false, false},
        {"", true, true},   {"true", false, false}, {"01", false, false}, {" 1 ", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TIniFile ini = Ini(std::string("[Main]\n   <Sound> ") + c.text + "\n");
        EXPECT_EQ(IniReadBool(ini, "Main", "Sound", "", c.def), c.expected);
    }
}

TEST(IniWrite, InsertsWhereTheFormatSays)
{
    struct Case {
        const char* name;
        std::vector<std::string> before;
        const char* section;
        const char* sub;
        const char* key;
        const char* value;
        std::vector<std::string> after;
    };
    // A section starts at column 0, a subsection is indented 3 spaces and a key 6. A new section
    // follows two empty lines. A new subsection or key goes directly under its parent, ahead of
    // existing entries. A replaced line is rewritten with the standard indent. Each CR or LF in a
    // value becomes a blank.
    const Case cases[] = {
        {"into an empty list",
         {},
         "Main",
         "DefJigP",
         "Level",
         "7",
         {"[Main]", "   <DefJigP>", "      Level=7"}},
        {"new section after two empty lines",
         {"[Main]"},
         "Play",
         "StuckKoef",
         "",
         "12",
         {"[Main]", "", "", "[Play]", "   <StuckKoef> 12"}},
        {"new subsection right below its section",
         {"[Main]", "   <Sound> 1"},
         "Main",
         "AutoSave",
         "Enabled",
         "1",
         {"[Main]", "   <AutoSave>", "      Enabled=1", "   <Sound> 1"}},
        {"new key directly under its subsection",
         {"[Main]", "   <AutoSave>", "      Enabled=1"},
         "Main",
         "AutoSave",
         "Interval",
         "10",
         {"[Main]", "   <AutoSave>", "      Interval=10", "      Enabled=1"}},
        {"existing key replaced in place",
         {"[Main]", "<AutoSave>", "  Interval = 3", "Interval=4", "foreign"},
         "Main",
         "AutoSave",
         "Interval",
         "10",
         {"[Main]", "<AutoSave>", "  Interval = 3", "      Interval=10", "foreign"}},
        {"existing subsection value replaced",
         {"x", "[Main]", "<Sound>0 junk", "y"},
         "Main",
         "Sound",
         "",
         "1",
         {"x", "[Main]", "   <Sound> 1", "y"}},
        {"a key of a subsection in a later section is not taken",
         {"[Main]", "<A>", "[Play]", "<A>", "k=1"},
         "Main",
         "A",
         "k",
         "2",
         {"[Main]", "<A>", "      k=2", "[Play]", "<A>", "k=1"}},
        {"line breaks in a value cannot forge lines",
         {},
         "Files",
         "Last0",
         "",
         "a\r\n[Main]\nb",
         {"[Files]", "   <Last0> a  [Main] b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list starts as the given lines, with no parsing.
        TIniFile ini{c.before};
        IniWriteStr(ini, c.section, c.sub, c.key, c.value);
        EXPECT_EQ(ini.Lines, c.after);
    }
}

TEST(IniWrite, WrittenValuesReadBack)
{
    // Trace: writing b goes above i, and the <T> subsection goes right under [S]. Rewriting i
    // replaces it in place, so the list has 5 lines.
    TIniFile ini;
    IniWriteInt(ini, "S", "A", "i", -12345);
    IniWriteBool(ini, "S", "A", "b", true);
    IniWriteStr(ini, "S", "T", "", "some text");
    IniWriteInt(ini, "S", "A", "i", INT32_MIN);
    EXPECT_EQ(IniReadInt(ini, "S", "A", "i", 0), INT32_MIN);
    EXPECT_TRUE(IniReadBool(ini, "S", "A", "b", false));
    EXPECT_EQ(IniReadStr(ini, "S", "T", "", ""), "some text");
    EXPECT_EQ(ini.Lines.size(), 5u);
}

TEST(IniSave, WritesCrLfAtomicallyAndEmptiesTheList)
{
    TempDir dir;
    const fs::path file = dir.path() / "velor.ini";
    WriteFile(file, "old");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // The trailing empty line is saved as its own CRLF. A successful save empties the list.
    TIniFile ini{{"[Main]", "   <Sound> 1", ""}};
    ASSERT_TRUE(IniSave(ini, file.string()));
    EXPECT_TRUE(ini.Lines.empty());
    EXPECT_EQ(ReadFile(file), "[Main]\r\n   <Sound> 1\r\n\r\n");
    // No temporary file is left beside it, and the file keeps its mode.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"velor.ini"});
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    TIniFile back;
    // Reloading gives back the same three lines, because the final CRLF adds no line.
    ASSERT_EQ(IniLoad(back, file.string()), TIniLoad::Loaded);
    EXPECT_EQ(back.Lines, (std::vector<std::string>{"[Main]", "   <Sound> 1", ""}));
}

TEST(IniSave, FailureLeavesNothingBehind)
{
    TempDir dir;
    TIniFile ini{{"[Main]"}};
    // When the target's folder is missing, the save fails and nothing is created.
    EXPECT_FALSE(IniSave(ini, (dir.path() / "missing" / "velor.ini").string()));
    EXPECT_TRUE(dir.Names().empty());

    // A folder in the way of the target: the rename fails, the folder stays.
    const fs::path blocked = dir.path() / "velor.ini";
    // A folder with the target's name blocks the final rename.
    fs::create_directory(blocked);
    TIniFile again{{"[Main]"}};
    EXPECT_FALSE(IniSave(again, blocked.string()));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"velor.ini"});
    EXPECT_TRUE(fs::is_directory(blocked));
}

TEST(IniSave, WritesThroughASymbolicLink)
{
    TempDir dir;
    const fs::path real = dir.path() / "real.ini";
    const fs::path link = dir.path() / "velor.ini";
    WriteFile(real, "old");
    fs::create_symlink(real, link);
    TIniFile ini{{"[Main]"}};
    ASSERT_TRUE(IniSave(ini, link.string()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "[Main]\r\n");
}

TEST(IniLoad, MissingFilesAreMissingOversizedSpecialOrUndecodableOnesRefused)
{
    TempDir dir;
    TIniFile ini{{"stale"}};
    // A missing file or a missing folder both give Missing, and the stale lines are cleared.
    EXPECT_EQ(IniLoad(ini, (dir.path() / "none.ini").string()), TIniLoad::Missing);
    EXPECT_TRUE(ini.Lines.empty());
    EXPECT_EQ(IniLoad(ini, (dir.path() / "none" / "velor.ini").string()), TIniLoad::Missing);

    const fs::path big = dir.path() / "big.ini";
    // One byte over INI_MAX_FILE_SIZE is refused and clears the list. Exactly the limit loads, as
    // one line of x's.
    WriteFile(big, std::string(INI_MAX_FILE_SIZE + 1, '\n'));
    ini.Lines = {"stale"};
    EXPECT_EQ(IniLoad(ini, big.string()), TIniLoad::Refused);
    EXPECT_TRUE(ini.Lines.empty());

    const fs::path fits = dir.path() / "fits.ini";
    WriteFile(fits, std::string(INI_MAX_FILE_SIZE, 'x'));
    EXPECT_EQ(IniLoad(ini, fits.string()), TIniLoad::Loaded);
    EXPECT_EQ(ini.Lines.size(), 1u);

    // A folder is refused rather than reported missing.
    EXPECT_EQ(IniLoad(ini, dir.path().string()), TIniLoad::Refused);

    const fs::path broken = dir.path() / "broken.ini";
    // A file marked as UTF-8 that holds an invalid byte is refused as a whole, and the list is
    // cleared.
    WriteFile(broken, "\xEF\xBB\xBF[Main]\r\n   <Sound> 1\xFF\r\n");
    ini.Lines = {"stale"};
    EXPECT_EQ(IniLoad(ini, broken.string()), TIniLoad::Refused);
    EXPECT_TRUE(ini.Lines.empty());

    const fs::path utf16 = dir.path() / "utf16.ini";
    WriteFile(utf16, Utf16Bytes(u"[Main]\r\n   <Sound> 1\r\n", true));
    EXPECT_EQ(IniLoad(ini, utf16.string()), TIniLoad::Loaded);
    EXPECT_EQ(ini.Lines, (std::vector<std::string>{"[Main]", "   <Sound> 1"}));
}

TEST(IniLoad, DecodesAsLanguageFilesAndRefusesTextItCannotTell)
{
    struct Case {
        const char* name;
        std::string data;
        std::vector<std::string> lines;
        bool clean;
    };
    const std::vector<std::string> main = {"[Main]", "   <Last0> /home/zoë/Grüße 😀.sv1"};
    const std::u16string main16 = u"[Main]\r\n   <Last0> /home/zoë/Grüße 😀.sv1\r\n";
    // The clean flag is false whenever a byte became U+FFFD or the text kept NULs. Text that is
    // not valid UTF-8 and has no mark is read as Windows-1252, where 0x81 has no character. UTF-16
    // without a mark is not recognised, so its NULs stay in the lines.
    const Case cases[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + CrLf(main), main, true},
        {"UTF-8 without a mark", CrLf(main), main, true},
        {"UTF-16 LE", Utf16Bytes(main16, false), main, true},
        {"UTF-16 BE", Utf16Bytes(main16, true), main, true},
        {"UTF-16 LE with its mark twice", Utf16Bytes(u"\uFEFF" + main16, false), main, true},
        {"Windows-1252 without a mark", "<Last0> caf\xE9 \x80", {"<Last0> café €"}, true},
        {"UTF-8 mark with a broken byte",
         "\xEF\xBB\xBF"
         "a\xFF\nb",
         {"a\uFFFD", "b"},
         false},
        {"UTF-16 with an odd last byte", Utf16Bytes(u"a\nb", false) + "c", {"a", "b\uFFFD"}, false},
        {"UTF-16 with an unpaired surrogate",
         Utf16Bytes(u"a\xD800\nb", true),
         {"a\uFFFD", "b"},
         false},
        {"Windows-1252 byte without a character", "a\x81\xE9", {"a\uFFFDé"}, false},
        {"UTF-16 without its mark",
         Utf16Bytes(u"[Main]\r\n", false, false),
         {std::string("[\0M\0a\0i\0n\0]\0", 12), std::string("\0", 1), std::string("\0", 1)},
         false},
        {"a NUL inside", std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIniFile ini{{"stale"}};
        // Loading from memory always replaces the stale lines and returns whether the decoding was
        // clean.
        EXPECT_EQ(IniLoadMemory(ini, c.data), c.clean);
        EXPECT_EQ(ini.Lines, c.lines);
    }
}

TEST(IniSave, WritesUtf8Only)
{
    // Lines read from any encoding are UTF-8 already; a line that is not
    // (a value from outside) has its stray bytes replaced, never written raw
    // beside UTF-8 text.
    const TIniFile ini{{"[Files]", "   <Last0> /zoë/a.sv1", "   <Last1> /caf\xE9/\xC3.sv1"}};
    // Each stray byte becomes one U+FFFD: 0xE9 after "caf", and the lone 0xC3 before ".sv1".
    EXPECT_EQ(IniSaveMemory(ini),
              "[Files]\r\n   <Last0> /zoë/a.sv1\r\n   <Last1> /caf\uFFFD/\uFFFD.sv1\r\n");
}
