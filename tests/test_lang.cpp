// Language files: the format, encodings, lookups, the language list and the
// English file the game ships and carries built in.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "tests/support/textbytes.h"
#include "ui/lang.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the user interface: each ShowMsg call appends its text and flags to two parallel
// vectors, so messages[i] goes with flagsSeen[i], and it always answers ANSWER_OK so no call waits
// for a person.
class RecordingFrontEnd : public TSilentFrontEnd {
  public:
    int ShowMsg(const std::string& text, int flags) override
    {
        messages.push_back(text);
        flagsSeen.push_back(flags);
        return ANSWER_OK;
    }
    std::vector<std::string> messages;
    std::vector<int> flagsSeen;
};

// Binary mode writes byte order marks, CR LF pairs and UTF-16 zero bytes exactly as given. Nothing
// checks the stream, so a failed open just leaves the file absent.
void WriteFile(const fs::path& p, const std::string& data)
{
    std::ofstream out(p, std::ios::binary);
    out << data;
}

// Returns the file's raw bytes unchanged. A file that cannot be opened gives an empty string,
// because the iterator range of a failed stream is empty.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parses text held in memory into a fresh LANG_P, so parser tests need no disk and start from no
// items.
LANG_P Loaded(std::string_view data)
{
    LANG_P lang;
    LoadLanguageMemory(lang, data);
    return lang;
}

// Compares item by item at the same index, on section, key and text. Order counts, so two loads
// match only if they produce the same entries in the same sequence.
bool SameItems(const LANG_P& a, const LANG_P& b)
{
    if (a.LangItems.size() != b.LangItems.size())
        return false;
    for (std::size_t i = 0; i < a.LangItems.size(); ++i) {
        const LANG_ITEM& x = a.LangItems[i];
        const LANG_ITEM& y = b.LangItems[i];
        if (x.Section != y.Section || x.Key != y.Key || x.Text != y.Text)
            return false;
    }
    return true;
}

// Makes a directory under the gtest temporary directory, with a suffix from std::random_device,
// and deletes it recursively in the destructor. Files a test writes are therefore removed even
// when a failed ASSERT ends the test early.
class TempDir {
  public:
    TempDir()
    {
        std::random_device rd;
        path_ = fs::path(testing::TempDir()) / ("velor-lang-" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

} // namespace

// Runs a table of small files. For each case a fresh language is loaded and every listed lookup is
// checked. Where the expected text equals the key, the entry was not stored: LangText answers with
// the key when neither the loaded texts nor the built-in English have it. For example, "[main
// form]" is not a recognised header, so X_Exit stays in All, and a lookup in Main Form gives back
// "X_Exit".
TEST(LangFile, EdgeCasesOfTheFormat)
{
    struct Lookup {
        int32_t section;
        const char* key;
        const char* expected;
    };
    struct Case {
        const char* name;
        std::string text;
        std::vector<Lookup> lookups;
    };
    const Case cases[] = {
        {"the first of two equal keys; sections are independent",
         "[All]\n<B_Ok> First\n<B_Ok> Second\n[Info]\n<B_Ok> Info text\n",
         {{LS_ALL, "B_Ok", "First"}, {LS_INFO, "B_Ok", "Info text"}}},
        {"keys compare case-insensitively",
         "[All]\n<b_ok> Yes\n",
         {{LS_ALL, "B_Ok", "Yes"}, {LS_ALL, "B_OK", "Yes"}, {LS_ALL, "b_ok", "Yes"}}},
        {"a lower-case header is not recognised; entries stay in the previous section",
         "[All]\n<A> 1\n[main form]\n<X_Exit> Quit\n",
         {{LS_MAIN_FORM, "X_Exit", "X_Exit"}, {LS_ALL, "X_Exit", "Quit"}}},
        {"an unknown header leaves the section",
         "[Finish]\n[Nonsense]\n<B_Save> Keep\n",
         {{LS_FINISH, "B_Save", "Keep"}}},
        {"a header is the whole bracketed name",
         "[Info]\n[Allx]\n<k> v\n",
         {{LS_INFO, "k", "v"}, {LS_ALL, "k", "k"}}},
        {"a remark after the header",
         "[Main Form] ; the menu\n<MI_Exit> Quit\n",
         {{LS_MAIN_FORM, "MI_Exit", "Quit"}}},
        {"spaces around key and text are dropped",
         "[All]\n   <  B_Ok  >   Fine  \t\n",
         {{LS_ALL, "B_Ok", "Fine"}}},
        {"control characters are trimmed too",
         "\x01\t[All]\x7F\n\x02<k>\x03 v \x04\n",
         {{LS_ALL, "k", "v"}}},
        {"an empty text is shown empty",
         "[All]\n<B_Ok>\n<B_Cancel>   \n",
         {{LS_ALL, "B_Ok", ""}, {LS_ALL, "B_Cancel", ""}}},
        {"entries before the first header are ignored",
         "<X_Ok> Early\n[All]\n<B_Cancel> No\n",
         {{LS_ALL, "X_Ok", "X_Ok"}, {LS_ALL, "B_Cancel", "No"}}},
        {"an entry without > is ignored",
         "[All]\n<X_Ok Broken\n<B_Cancel> Fine\n",
         {{LS_ALL, "X_Ok", "X_Ok"}, {LS_ALL, "B_Cancel", "Fine"}}},
        {"the key ends at the first >",
         "[All]\n<k> a > b\n<>empty key\n",
         {{LS_ALL, "k", "a > b"}, {LS_ALL, "", "empty key"}}},
        {"a key neither loaded nor English shows the key",
         "[All]\n<B_Ok> OK\n",
         {{LS_INFO, "B_Ok", "B_Ok"}}},
        {"an invalid section shows the key",
         "[All]\n<B_Ok> OK\n",
         {{-1, "B_Ok", "B_Ok"}, {LS_COUNT, "B_Ok", "B_Ok"}}},
        {"CR LF, LF and CR all end lines",
         "[All]\r\n<a> 1\r<b> 2\n<c> 3",
         {{LS_ALL, "a", "1"}, {LS_ALL, "b", "2"}, {LS_ALL, "c", "3"}}},
        {"$D stays in the text", "[All]\n<m> one$Dtwo\n", {{LS_ALL, "m", "one$Dtwo"}}},
    };
    // SCOPED_TRACE puts the case name into every failure raised inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LANG_P lang = Loaded(c.text);
        for (const Lookup& l : c.lookups)
            EXPECT_EQ(LangText(lang, l.section, l.key), l.expected) << l.key;
    }
}

// Looking up by section name matches the header text exactly, so "load/save form" and "Nowhere"
// both fall back to the key. LangTextBr gives the same text with each $D turned into a newline,
// under either the name or the index form of the section.
TEST(LangFile, LookupBySectionHeaderAndWithLineBreaks)
{
    LANG_P lang =
        Loaded("[Main Form]\n<Q_SaveChanges> Changed.$DSave?$D\n[Load/Save Form]\n<B_Open> Open\n");
    EXPECT_EQ(LangText(lang, "Main Form", "Q_SaveChanges"), "Changed.$DSave?$D");
    EXPECT_EQ(LangTextBr(lang, "Main Form", "Q_SaveChanges"), "Changed.\nSave?\n");
    EXPECT_EQ(LangTextBr(lang, LS_MAIN_FORM, "Q_SaveChanges"), "Changed.\nSave?\n");
    EXPECT_EQ(LangText(lang, "Load/Save Form", "B_Open"), "Open");
    EXPECT_EQ(LangText(lang, "load/save form", "B_Open"), "B_Open");
    EXPECT_EQ(LangText(lang, "Nowhere", "B_Open"), "B_Open");
    // Checks that the name and index of every valid section round-trip. LS_COUNT is just past the
    // valid range and has an empty name.
    for (int32_t s = 0; s < LS_COUNT; ++s)
        EXPECT_EQ(LangSectionIndex(LangSectionName(s)), s);
    EXPECT_STREQ(LangSectionName(LS_COUNT), "");
}

// The same content is given as plain UTF-8, UTF-8 with its byte order mark, and UTF-16 in the two
// byte orders Utf16Bytes produces. Every load must yield the same three items, engname plus the
// two All keys, in the same order, including non-Latin characters and a character outside the
// Basic Multilingual Plane.
TEST(LangFile, EveryEncodingGivesTheSameTexts)
{
    const std::string utf8 =
        "[Language Info]\r\n<engname> Test\r\n[All]\r\n<B_Ok> Grüße — 日本 😀\r\n"
        "<B_Cancel> Ça va\r\n";
    const std::u16string utf16 =
        u"[Language Info]\r\n<engname> Test\r\n[All]\r\n<B_Ok> Grüße — 日本 😀\r\n"
        u"<B_Cancel> Ça va\r\n";
    const LANG_P plain = Loaded(utf8);
    const LANG_P bom8 = Loaded("\xEF\xBB\xBF" + utf8);
    const LANG_P le = Loaded(Utf16Bytes(utf16, false));
    const LANG_P be = Loaded(Utf16Bytes(utf16, true));
    EXPECT_EQ(LangText(bom8, LS_ALL, "B_Ok"), "Grüße — 日本 😀");
    EXPECT_EQ(LangText(bom8, LS_ALL, "B_Cancel"), "Ça va");
    EXPECT_EQ(bom8.LangItems.size(), 3u);
    EXPECT_TRUE(SameItems(bom8, le));
    EXPECT_TRUE(SameItems(bom8, be));
    EXPECT_TRUE(SameItems(bom8, plain));
}

TEST(LangFile, DecodesOldAndBrokenBytes)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // Each case name states the kind of input. Any sequence that cannot be decoded must give
    // U+FFFD rather than be dropped or end the text. The UTF-16 inputs are built with an explicit
    // length because they contain zero bytes, and a plain literal would end at the first one.
    const Case cases[] = {
        {"Windows-1252 without a mark", "Caf\xE9 \x80 \x93q\x94 \x81", "Café € “q” \uFFFD"},
        {"valid UTF-8 without a mark", "Café €", "Café €"},
        {"UTF-8 mark with a bad byte",
         "\xEF\xBB\xBF"
         "a\xFF"
         "b\xC3",
         "a\uFFFDb\uFFFD"},
        {"UTF-8 overlong and surrogate forms", "\xEF\xBB\xBF\xC0\xAF\xED\xA0\x80",
         "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"UTF-16 unpaired surrogates and an odd byte",
         std::string("\xFF\xFE"
                     "A\0\x00\xD8"
                     "B\0\x00\xDC"
                     "C",
                     11),
         "A\uFFFDB\uFFFD\uFFFD"},
        {"UTF-16 high surrogate at the end",
         std::string("\xFE\xFF\x00"
                     "A\xD8\x3D",
                     6),
         "A\uFFFD"},
        {"UTF-16 surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "😀"},
        {"empty", "", ""},
        {"only a mark", "\xFF\xFE", ""},
    };
    // Only DecodeTextFile is tested here, with no parsing into sections.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeTextFile(c.bytes), c.text);
    }
}

// LangFormat fills placeholders with args in order, whatever the letter is. "%5.2d" becomes just
// "a", so flags, width and precision are dropped. A missing argument becomes empty, and extra
// arguments are ignored. "%%" gives one percent sign. A % not followed by a placeholder letter, as
// in "50% off", stays as text, and so do %n, %p and a trailing %.
TEST(LangFile, FormatsFillPlaceholdersSafely)
{
    struct Case {
        const char* fmt;
        std::vector<std::string> args;
        const char* expected;
    };
    const Case cases[] = {
        {"Pocket %d (%d)", {"1", "5"}, "Pocket 1 (5)"},
        {"Try %s instead of %s?", {"b", "a"}, "Try b instead of a?"},
        {"%s and %s", {"a"}, "a and "},
        {"100%%", {}, "100%"},
        {"%5.2d|%-s|%X", {"a", "b", "c"}, "a|b|c"},
        {"50% off", {"x"}, "50% off"},
        {"%n%p%", {"a"}, "%n%p%"},
        {"no placeholder", {"a"}, "no placeholder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmt);
        EXPECT_EQ(LangFormat(c.fmt, c.args), c.expected);
    }
}

// Removes the first "..." and the first "…" once each. Later copies stay: "a...b...c" becomes
// "ab...c", and "a...…" loses both marks and becomes "a". Two dots are not an ellipsis.
TEST(LangFile, StripEllipsisRemovesTheFirstOfEach)
{
    const std::pair<const char*, const char*> cases[] = {
        {"&Open...", "&Open"},
        {"Save…", "Save"},
        {"a...b...c", "ab...c"},
        {"x…y…", "xy…"},
        {"a...…", "a"},
        {"..", ".."},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StripEllipsis(in), out) << in;
}

// Removes each single & accelerator mark, turns "&&" into one "&", strips an ellipsis and trims
// the surrounding spaces. "&" alone becomes empty.
TEST(LangFile, MenuTextPlainDropsTheAcceleratorMarkAndEllipsis)
{
    const std::pair<const char*, const char*> cases[] = {
        {"&Bkg for All Wins...", "Bkg for All Wins"},
        {"Bkg for &Cur Win…", "Bkg for Cur Win"},
        {"Salt && &Pepper", "Salt & Pepper"},
        {"  &Open  ", "Open"},
        {"&", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(MenuTextPlain(in), out) << in;
}

// Only the first [Language Info] section is read. Its header must match case exactly, while the
// keys inside are case-insensitive, and a later line overrides an earlier one. Reading stops at
// the next header, even a second [Language Info], so "the next header ends it" keeps EngName at
// the base. An empty engname is replaced by FileBase. The expected fields are listed in the order
// compared below: FileBase, EngName, LocalName, Author, OnlyInterface.
TEST(LangFile, ReadLangInfoTakesTheInfoSectionOnly)
{
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        LANG_INFO expected;
    };
    const Case cases[] = {
        {"all four keys",
         "[Language Info]\n<EngName> German\n<localname> Deutsch\n<AUTHOR> Anna\n"
         "<l_onlyinterface> Nur Oberfläche\n[All]\n<engname> Wrong\n",
         true,
         {"base", "German", "Deutsch", "Anna", "Nur Oberfläche"}},
        {"a later line overrides",
         "[Language Info]\n<engname> A\n<engname> B\n",
         true,
         {"base", "B", "", "", ""}},
        {"empty English name becomes the file base",
         "[Language Info]\n<engname>\n<author> X\n",
         true,
         {"base", "base", "", "X", ""}},
        {"the section may come later",
         "[All]\n<engname> X\n[Language Info] info\n<engname> Y\n",
         true,
         {"base", "Y", "", "", ""}},
        {"the next header ends it",
         "[Language Info]\n[Language Info]\n<engname> X\n",
         true,
         {"base", "base", "", "", ""}},
        {"without the section", "[All]\n<engname> X\n", false, {"base", "", "", "", ""}},
        {"lower-case header", "[language info]\n<engname> X\n", false, {"base", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // FileBase and a stale Author are preset. The results show that FileBase is kept, that
        // Author is cleared even when the section is absent and false is returned, and that
        // FileBase fills in for an empty English name.
        LANG_INFO info;
        info.FileBase = "base";
        info.Author = "stale";
        EXPECT_EQ(ReadLangInfoMemory(c.text, info), c.ok);
        EXPECT_EQ(info.FileBase, c.expected.FileBase);
        EXPECT_EQ(info.EngName, c.expected.EngName);
        EXPECT_EQ(info.LocalName, c.expected.LocalName);
        EXPECT_EQ(info.Author, c.expected.Author);
        EXPECT_EQ(info.OnlyInterface, c.expected.OnlyInterface);
    }
}

// ScanLanguages creates the folder when it is missing and replaces the list, so the stale entry
// pushed below disappears. It lists only regular files ending in .lng whose base is not empty and
// that have an info section. It sorts by EngName without regard to case: "alpha" comes before
// "Beta", although 'B' sorts before 'a' in ASCII. "empty" sorts by the English name that falls
// back to its base.
TEST(LangFile, ScanListsLanguagesSortedByEnglishName)
{
    TempDir dir;
    const fs::path langDir = dir.path() / "language";
    TGame g;
    // The directory path ends in a separator because file paths are built by appending the base
    // and extension to it.
    g.Files.sLangDir = langDir.string() + "/";
    ScanLanguages(g.Lang, g.Files.sLangDir);
    EXPECT_TRUE(fs::is_directory(langDir)); // created when missing
    EXPECT_TRUE(g.Lang.LangList.empty());

    WriteFile(langDir / "zulu.lng", "[Language Info]\n<engname> alpha\n");
    WriteFile(langDir / "b.lng", "\xEF\xBB\xBF[Language Info]\n<engname> Beta\n<author> B\n");
    WriteFile(langDir / "a.lng", Utf16Bytes(u"[Language Info]\r\n<engname> gamma\r\n", false));
    WriteFile(langDir / "empty.lng", "[Language Info]\n");
    WriteFile(langDir / "noinfo.lng", "[All]\n<B_Ok> OK\n");
    WriteFile(langDir / "readme.txt", "[Language Info]\n<engname> Text\n");
    // This file's base is empty, so it is not listed.
    WriteFile(langDir / ".lng", "[Language Info]\n<engname> Hidden\n");
    // A directory with a .lng name is not a language file.
    fs::create_directory(langDir / "dir.lng");
    g.Lang.LangList.push_back({"stale", "stale", "", "", ""});
    ScanLanguages(g.Lang, g.Files.sLangDir);

    std::vector<std::string> bases;
    std::vector<std::string> names;
    for (const LANG_INFO& info : g.Lang.LangList) {
        bases.push_back(info.FileBase);
        names.push_back(info.EngName);
    }
    EXPECT_EQ(bases, (std::vector<std::string>{"zulu", "b", "empty", "a"}));
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "empty", "gamma"}));
    EXPECT_EQ(g.Lang.LangList[1].Author, "B");

    LANG_INFO info;
    // ReadLangInfo takes FileBase from the file name without the extension. It returns false for a
    // missing file and for one without an info section.
    EXPECT_TRUE(ReadLangInfo((langDir / "b.lng").string(), info));
    EXPECT_EQ(info.FileBase, "b");
    EXPECT_FALSE(ReadLangInfo((langDir / "missing.lng").string(), info));
    EXPECT_FALSE(ReadLangInfo((langDir / "noinfo.lng").string(), info));

    FreeLangList(g.Lang);
    EXPECT_TRUE(g.Lang.LangList.empty());
}

// When a load fails, the warning text comes from the texts already loaded: "one.lng" supplies
// Options/MS_CantFindLangFile. In it $D becomes a newline and %s becomes the missing path, and the
// flags are MSG_OK | MSG_ICONWARNING. The texts already loaded stay in use.
TEST(LangFile, MissingFileWarnsAndKeepsTheTexts)
{
    TempDir dir;
    RecordingFrontEnd fe;
    TGame g;
    g.FrontEnd = &fe;
    g.Files.sLangDir = dir.path().string() + "/";
    WriteFile(dir.path() / "one.lng",
              "[Options]\n<MS_CantFindLangFile> No file:$D%s\n[All]\n<B_Ok> One\n");
    // A successful load shows nothing.
    ASSERT_TRUE(LoadLanguage(g, LangFilePath(g.Files, "one")));
    EXPECT_TRUE(fe.messages.empty());

    const std::string missing = LangFilePath(g.Files, "two");
    EXPECT_FALSE(LoadLanguage(g, missing));
    ASSERT_EQ(fe.messages.size(), 1u);
    EXPECT_EQ(fe.messages[0], "No file:\n" + missing);
    EXPECT_EQ(fe.flagsSeen[0], MSG_OK | MSG_ICONWARNING);
    EXPECT_EQ(LangText(g.Lang, LS_ALL, "B_Ok"), "One");

    // A folder or an oversized file is no language file either.
    fs::create_directory(dir.path() / "three.lng");
    // A directory and a file one byte over LANG_MAX_FILE_SIZE each fail with their own warning,
    // which brings the count to three. "One" is still the B_Ok text afterwards.
    EXPECT_FALSE(LoadLanguage(g, LangFilePath(g.Files, "three")));
    WriteFile(dir.path() / "big.lng", std::string(LANG_MAX_FILE_SIZE + 1, ' '));
    EXPECT_FALSE(LoadLanguage(g, LangFilePath(g.Files, "big")));
    EXPECT_EQ(fe.messages.size(), 3u);
    EXPECT_EQ(LangText(g.Lang, LS_ALL, "B_Ok"), "One");

    // Without loaded texts the built-in English speaks.
    FreeLangItems(g.Lang);
    EXPECT_EQ(LangText(g.Lang, LS_ALL, "B_Ok"), "OK");
}

// The file has ten entries more than LANG_MAX_ITEMS. Loading stops at the limit, keeping the
// earliest entries, so k0 is still found.
TEST(LangFile, EntriesBeyondTheLimitAreIgnored)
{
    std::string text = "[All]\n";
    for (std::size_t i = 0; i < LANG_MAX_ITEMS + 10; ++i)
        text += "<k" + std::to_string(i) + "> v\n";
    LANG_P lang = Loaded(text);
    EXPECT_EQ(lang.LangItems.size(), LANG_MAX_ITEMS);
    EXPECT_EQ(LangText(lang, LS_ALL, "k0"), "v");
}

// The three paths are the language directory plus the base with ".lng", ".bmp" or
// "-help/index.html". IsValidLangName accepts hyphens and spaces. It rejects an empty name, "."
// and "..", either slash and a newline.
TEST(LangFile, PathsOfALanguage)
{
    FILE_NAMES f;
    f.sLangDir = "/usr/share/velor/language/";
    EXPECT_EQ(LangFilePath(f, "german"), "/usr/share/velor/language/german.lng");
    EXPECT_EQ(FlagFilePath(f, "german"), "/usr/share/velor/language/german.bmp");
    EXPECT_EQ(HelpFilePath(f, "german"), "/usr/share/velor/language/german-help/index.html");
    for (const char* good : {"english", "pt-BR", "Deutsch 2"})
        EXPECT_TRUE(IsValidLangName(good)) << good;
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "a\nb"})
        EXPECT_FALSE(IsValidLangName(bad)) << bad;
}

namespace {

// The placeholders of a format, in order: "sd" for "%s ... %d".
std::string Placeholders(const std::string& fmt)
{
    // Builds one letter per placeholder. "%%" is skipped, then any run of '-', '.' and digits, and
    // the next character is taken as the kind. Example: "%5.2d|%%|%s" gives "ds": at the first %,
    // j skips "5.2" and takes 'd'; the "%%" pair is skipped; then 's'. A % at the very end adds
    // nothing.
    std::string kinds;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%')
            continue;
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < fmt.size() &&
               (fmt[j] == '-' || fmt[j] == '.' || std::isdigit(static_cast<unsigned char>(fmt[j]))))
            ++j;
        if (j < fmt.size())
            kinds += fmt[j];
        // Setting i to j, followed by the loop's ++i, moves past the letter just taken.
        i = j;
    }
    return kinds;
}

// One key the game needs. placeholders uses the letters Placeholders returns, and is empty for
// plain text.
struct Needed {
    int32_t section;
    std::string key;
    std::string placeholders;
};

// Every key the game looks up, with the placeholders its callers fill.
std::vector<Needed> KeysTheGameUses()
{
    // add records keys that take no arguments. range appends stem plus each number from from to to
    // inclusive, so ("Shapes", 0, 6) gives Shapes0 through Shapes6, seven keys.
    std::vector<Needed> keys;
    auto add = [&keys](int32_t s, std::initializer_list<const char*> names) {
        for (const char* n : names)
            keys.push_back({s, n, ""});
    };
    auto range = [&keys](int32_t s, const std::string& stem, int from, int to) {
        for (int i = from; i <= to; ++i)
            keys.push_back({s, stem + std::to_string(i), ""});
    };
    add(LS_LANGUAGE_INFO, {"engname", "localname", "author", "l_onlyinterface"});
    add(LS_ALL, {"B_Ok", "B_Cancel", "B_Close"});
    add(LS_MAIN_FORM, {"MI_Menu",
                       "MI_File",
                       "MI_FileOpen",
                       "MI_FileSave",
                       "MI_FileSaveAs",
                       "MI_FileSaveImage",
                       "MI_FileDownload",
                       "MI_Game",
                       "MI_GameWin1",
                       "MI_GameWin2",
                       "MI_GameThumb",
                       "MI_GameBkgAll",
                       "MI_GameBkgCur",
                       "MI_GameInfo",
                       "MI_GameSelectAll",
                       "MI_GameArrange",
                       "MI_GameGather",
                       "MI_GameGlass",
                       "MI_GameWeight",
                       "MI_Pockets",
                       "MI_PocketsTile",
                       "MI_PocketsCascade",
                       "MI_Options",
                       "MI_Help",
                       "MI_HelpCont",
                       "MI_HelpQuick",
                       "MI_HelpHomePage",
                       "MI_HelpProductHomePage",
                       "MI_HelpReport",
                       "MI_HelpCredits",
                       "MI_HelpAbout",
                       "MI_FullScreen",
                       "MI_Min",
                       "MI_Exit",
                       "MI_HelpVelorHomePage",
                       "SD_SaveImage",
                       "MI_GameWeightOn",
                       "MI_GameWeightOff",
                       "Prog_OpenJig",
                       "Prog_ChangeEmboss",
                       "Prog_SaveSolve",
                       "Prog_AutoSaveSolve",
                       "Q_SaveChanges",
                       "Q_Gather",
                       "MS_PaintError"});
    // Keys that take arguments are pushed one by one with the letters their text must contain.
    keys.push_back({LS_MAIN_FORM, "MS_SettingsNotRead", "s"});
    range(LS_MAIN_FORM, "MI_PocketsPocket", 1, 4);
    range(LS_MAIN_FORM, "MI_GameBkgWin", 1, 2);
    range(LS_MAIN_FORM, "MI_GameSelectAllWin", 1, 2);
    range(LS_MAIN_FORM, "MI_GameBkgPocket", 1, 4);
    range(LS_MAIN_FORM, "MI_GameSelectAllPocket", 1, 4);
    add(LS_LOAD_SAVE_FORM, {"TS_Jigs",
                            "TS_Games",
                            "TS_Level",
                            "L_FileNameCap",
                            "PMI_JigsOpen",
                            "PMI_JigsDel",
                            "PMI_JigsDelAll",
                            "PMI_GamesOpen",
                            "PMI_GamesDel",
                            "PMI_GamesDelAll",
                            "B_Extra",
                            "L_Comment",
                            "RotateOn",
                            "RotateOff",
                            "FitOn",
                            "FitOff",
                            "Mix",
                            "Mix_Random",
                            "Mix_Spreadout",
                            "Cap_Load",
                            "Cap_Save",
                            "B_Next",
                            "B_Open",
                            "B_Save",
                            "MS_EnterFileName",
                            "MS_InvalidFileName",
                            "Q_DelAllJigs",
                            "Q_DelAllGames"});
    range(LS_LOAD_SAVE_FORM, "Shapes", 0, 6);
    range(LS_LOAD_SAVE_FORM, "Borders", 0, 1);
    keys.push_back({LS_LOAD_SAVE_FORM, "L_PieceNum", "d"});
    for (const char* k :
         {"MS_CantFindFile", "MS_CantDeleteFile", "Q_DeleteFile", "Q_OverwriteFile"})
        keys.push_back({LS_LOAD_SAVE_FORM, k, "s"});
    // Two integer placeholders, in that order.
    keys.push_back({LS_POCKET, "PocketCaption", "dd"});
    add(LS_OPTIONS, {"FormCaption",
                     "TS_AutoSave",
                     "TS_Sound",
                     "TS_Play",
                     "TS_Visual",
                     "TS_Lang",
                     "TS_Dn",
                     "CB_AutoSave",
                     "CB_SoundPlay",
                     "L_PlayModes",
                     "L_PlayRotCW",
                     "L_PlayRotCCW",
                     "L_PlayMoveOW",
                     "CB_PlaySingleWin",
                     "CB_PlayClickToDrag",
                     "GB_VisualEmboss",
                     "GB_VisualWood",
                     "CB_VisualShowJoin",
                     "L_LangListCap",
                     "L_DnSrcCap",
                     "CB_UseSecure",
                     "L_SecureMethodCap",
                     "GB_VisualWoodColor",
                     "MS_KeysMustBeDiff"});
    range(LS_OPTIONS, "CB_PlayModes", 0, 2);
    range(LS_OPTIONS, "Key", 0, 6);
    range(LS_OPTIONS, "RB_VisualEmboss", 0, 3);
    range(LS_OPTIONS, "RB_VisualWood", 0, 2);
    keys.push_back({LS_OPTIONS, "L_AutoInterval", "d"});
    keys.push_back({LS_OPTIONS, "L_StuckKoef", "d"});
    keys.push_back({LS_OPTIONS, "MS_CantFindLangFile", "s"});
    add(LS_INFO, {"FormCaption", "L_Rotation", "L_JigCap"});
    for (const char* k : {"L_PieceNum", "L_SolvedPercent", "l_UnsolvedNum"})
        keys.push_back({LS_INFO, k, "d"});
    add(LS_CREDITS, {"FormCaption", "L_Thanks"});
    add(LS_ABOUT, {"FormCaption"});
    add(LS_THUMBNAIL, {"FormCaption"});
    add(LS_DOWNLOAD, {"FormCaption", "L_DownMode", "B_Download", "B_Stop", "ProcConnect",
                      "ProcDisconnect", "ProcReceivingData", "MS_ListEmpty", "MS_SelJigsaw",
                      "MS_NoNewJigs", "MS_TcpNotInstalled", "Q_OpenFirstJigsaw"});
    range(LS_DOWNLOAD, "DownMode", 0, 2);
    keys.push_back({LS_DOWNLOAD, "MS_FileNotFound", "s"});
    keys.push_back({LS_DOWNLOAD, "MS_SomeFailed", "d"});
    keys.push_back({LS_DOWNLOAD, "Q_TryAnotherDnSrc", "ss"});
    add(LS_FINISH, {"FormCaption", "L_Congratulations", "L_Solved", "L_AskForSave", "B_Save"});
    add(LS_QUICK_HELP, {"FormCaption", "L_Click", "L_Contents", "L_Open", "L_Download", "L_Menu",
                        "L_RotateCW", "L_RotateCCW", "L_Ctrl", "L_Alt", "L_Shift", "L_Or",
                        "L_MoveOW", "L_Switch", "L_Spacebar", "CB_Show"});
    add(LS_COLOR_PICKER, {"L_PalCap", "L_GammaCap", "L_DefColCap", "L_SelColCap", "L_BkgPicsCap"});
    return keys;
}

} // namespace

// The shipped English file must begin with the UTF-8 byte order mark and load without a warning.
// Every needed key must appear exactly once in its section, with non-empty text and the expected
// placeholders. The count catches duplicates, which loading would hide since the first equal key
// wins. The key comparison here is exact, so a key in different case counts as missing even though
// lookups ignore case.
TEST(EnglishLanguage, HasEveryKeyTheGameUses)
{
    const std::string path = std::string(VELOR_SOURCE_DIR) + "/data/language/english.lng";
    std::ifstream in(path, std::ios::binary);
    // The buffer starts zeroed, so a file shorter than three bytes fails the comparison instead of
    // comparing leftover bytes.
    char bom[3] = {};
    in.read(bom, 3);
    EXPECT_EQ(std::string(bom, 3), "\xEF\xBB\xBF") << "saved as UTF-8 with its mark";

    RecordingFrontEnd fe;
    TGame g;
    g.FrontEnd = &fe;
    ASSERT_TRUE(LoadLanguage(g, path));
    EXPECT_TRUE(fe.messages.empty());

    for (const Needed& n : KeysTheGameUses()) {
        SCOPED_TRACE(std::string(LangSectionName(n.section)) + " / " + n.key);
        int found = 0;
        for (const LANG_ITEM& item : g.Lang.LangItems) {
            if (item.Section == n.section && item.Key == n.key) {
                ++found;
                EXPECT_FALSE(item.Text.empty());
                EXPECT_EQ(Placeholders(item.Text), n.placeholders) << item.Text;
            }
        }
        EXPECT_EQ(found, 1);
    }
    // Captions that the design quotes.
    EXPECT_EQ(LangText(g.Lang, LS_FINISH, "FormCaption"), "Finish the puzzle");
    EXPECT_EQ(LangText(g.Lang, LS_QUICK_HELP, "CB_Show"), "Show this box at start");
    // StripEllipsis removes only the trailing ellipsis; the accelerator mark stays.
    EXPECT_EQ(StripEllipsis(LangText(g.Lang, LS_MAIN_FORM, "MI_GameBkgAll")), "&Bkg for All Wins");

    LANG_INFO info;
    ASSERT_TRUE(ReadLangInfo(path, info));
    EXPECT_EQ(info.FileBase, "english");
    EXPECT_EQ(info.EngName, "English");
    EXPECT_EQ(info.LocalName, "English");
    EXPECT_EQ(info.Author, "Velor Jigsaw Holvane team");
}

// The compiled-in English must equal the file byte for byte and must parse to the same items. The
// byte comparison sits inside EXPECT_TRUE so that a mismatch prints only the message, not both
// file bodies.
TEST(BuiltInEnglish, IsTheShippedEnglishFile)
{
    const std::string path = std::string(VELOR_SOURCE_DIR) + "/data/language/english.lng";
    std::ifstream in(path, std::ios::binary);
    const std::string shipped{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(shipped.empty());
    EXPECT_TRUE(BuiltInEnglishFile() == shipped) << "the build did not regenerate it";
    EXPECT_TRUE(SameItems(BuiltInEnglish(), Loaded(shipped)));
}

// A lookup tries the loaded texts, then the built-in English in the same section, then returns the
// key itself. B_Ok is "Aye" when loaded and "OK" from English. B_Ok under Info is the key because
// English has it only under All. X_Pirate exists only in the loaded texts.
TEST(BuiltInEnglish, StandsBehindEveryKeyTheLoadedTextsLack)
{
    struct Lookup {
        int32_t section;
        const char* key;
        const char* partial; // with a language file lacking most keys
        const char* none;    // with no language file at all
    };
    const Lookup lookups[] = {
        {LS_ALL, "B_Ok", "Aye", "OK"},
        {LS_ALL, "B_Cancel", "Cancel", "Cancel"},
        {LS_MAIN_FORM, "MI_Exit", "Abandon ship", "E&xit"},
        {LS_MAIN_FORM, "MI_FileOpen", "&Open...", "&Open..."},
        {LS_QUICK_HELP, "CB_Show", "Show this box at start", "Show this box at start"},
        {LS_OPTIONS, "MS_CantFindLangFile", "Can't find the language file:$D%s",
         "Can't find the language file:$D%s"},
        // A key English lacks in that section is still the key.
        {LS_INFO, "B_Ok", "B_Ok", "B_Ok"},
        {LS_ALL, "X_Pirate", "Arr", "X_Pirate"},
    };
    const LANG_P partial =
        Loaded("[All]\n<B_Ok> Aye\n<X_Pirate> Arr\n[Main Form]\n<MI_Exit> Abandon ship\n");
    // A default LANG_P holds no items, so every lookup goes to English or the key.
    const LANG_P none;
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.key);
        EXPECT_EQ(LangText(partial, l.section, l.key), l.partial);
        EXPECT_EQ(LangText(none, l.section, l.key), l.none);
    }
    // Messages are worded the same way.
    TMessage m = TMessage::Keyed("Options", "MS_CantFindLangFile", {"/x/pirate.lng"}, MSG_OK);
    EXPECT_EQ(MessageText(none, m), "Can't find the language file:$D/x/pirate.lng");
    EXPECT_EQ(MessageText(partial, TMessage::Keyed("MS_OutOfMemory", {}, MSG_OK)),
              "Not enough memory to go on with this action.");
}

// Every language the game ships is complete: every English text with the
// same placeholders and line breaks, its own help with every English page,
// and a flag.
TEST(ShippedLanguages, HaveEveryEnglishTextHelpPageAndFlag)
{
    // Every language ScanLanguages finds, English included, is checked against each English item.
    // The item must exist with the same placeholders, the same number of $D breaks and emptiness
    // matching English. Every regular file in english-help must also exist in the language's own
    // help folder, and a .bmp flag must exist. At least six languages are required.
    const std::string dir = std::string(VELOR_SOURCE_DIR) + "/data/language/";
    const LANG_P english = Loaded(ReadAll(dir + "english.lng"));
    auto breaks = [](const std::string& s) {
        size_t n = 0;
        // Counts non-overlapping "$D" marks: the next search starts two characters after a match,
        // so "$D$D" counts 2.
        for (size_t at = s.find("$D"); at != std::string::npos; at = s.find("$D", at + 2))
            ++n;
        return n;
    };
    std::vector<std::string> pages;
    for (const auto& e : fs::directory_iterator(dir + "english-help"))
        if (e.is_regular_file())
            pages.push_back(e.path().filename().string());

    // A separate LANG_P is used only for its language list.
    LANG_P scan;
    ScanLanguages(scan, dir);
    ASSERT_GE(scan.LangList.size(), 6u);
    for (const LANG_INFO& info : scan.LangList) {
        const std::string name = info.FileBase;
        SCOPED_TRACE(name);
        const std::string bytes = ReadAll(dir + name + ".lng");
        // Every shipped file must start with the UTF-8 byte order mark.
        EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
        const LANG_P lang = Loaded(bytes);
        for (const LANG_ITEM& e : english.LangItems) {
            SCOPED_TRACE(std::string(LangSectionName(e.Section)) + " / " + e.Key);
            const LANG_ITEM* found = nullptr;
            for (const LANG_ITEM& item : lang.LangItems)
                if (item.Section == e.Section && item.Key == e.Key) {
                    found = &item;
                    break;
                }
            // ASSERT_NE ends the whole test at the first missing key, so later keys and languages
            // go unchecked in that run.
            ASSERT_NE(found, nullptr) << "missing";
            EXPECT_EQ(Placeholders(found->Text), Placeholders(e.Text)) << found->Text;
            EXPECT_EQ(breaks(found->Text), breaks(e.Text)) << found->Text;
            EXPECT_EQ(found->Text.empty(), e.Text.empty()) << found->Text;
        }
        EXPECT_FALSE(LangText(lang, LS_LANGUAGE_INFO, "locale").empty());
        for (const std::string& page : pages)
            EXPECT_TRUE(fs::is_regular_file(dir + name + "-help/" + page)) << page;
        // The flag is the .bmp file with the language's base name beside its .lng file.
        EXPECT_TRUE(fs::is_regular_file(dir + name + ".bmp"));
    }
}
