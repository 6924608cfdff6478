// The game's settings: defaults, the file layout, range checks, recent files,
// encodings and the files that are not read.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/game.h"
#include "files/settings.h"
#include "tests/support/textbytes.h"
#include "ui/lang.h"

namespace fs = std::filesystem;

namespace {

// Front end for the tests: it keeps the text of every message in the order shown, then passes the
// call on to the silent base, so the caller gets the base's return value. Tests count these texts
// to check how often loading or saving spoke to the player.
class RecordingFrontEnd : public TSilentFrontEnd {
  public:
    int ShowMsg(const std::string& text, int flags) override
    {
        messages.push_back(text);
        return TSilentFrontEnd::ShowMsg(text, flags);
    }
    // Only ever grows here. Tests that run several cases on one fixture clear it themselves
    // between cases.
    std::vector<std::string> messages;
};

// Reads in binary mode, so CR LF pairs, byte order marks and NUL bytes come back exactly as stored
// and can be compared byte for byte.
std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary mode writes "\r\n" and raw encoded bytes unchanged. Opening for output truncates any file
// already there.
void WriteFile(const fs::path& p, const std::string& data)
{
    std::ofstream out(p, std::ios::binary);
    out << data;
}

// Ends every line with CR LF, the last one included. For example, {"[Main]", ""} becomes
// "[Main]\r\n\r\n", and an empty list gives an empty string.
std::string CrLf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

// Each test gets its own folder tree under the test temp directory, a copy of the real English
// language file, and a game `g` whose file paths all point inside that tree.
class SettingsTest : public testing::Test {
  protected:
    void SetUp() override
    {
        std::random_device rd;
        // The random number keeps folders of runs that share one temp directory apart. TearDown
        // removes the whole tree.
        root = fs::path(testing::TempDir()) / ("velor-settings-" + std::to_string(rd()));
        for (const char* d : {"appdata", "language", "user/Jigsaws", "user/Saved Games", "thumb"})
            fs::create_directories(root / d);
        // The real English file comes from the source tree, so tests see the shipped English
        // texts. VELOR_SOURCE_DIR must be defined by the build.
        fs::copy_file(fs::path(VELOR_SOURCE_DIR) / "data/language/english.lng",
                      root / "language/english.lng");
        // Runs after the folders exist. It only sets paths; no settings are loaded yet.
        NewGame(g);
    }
    void TearDown() override { fs::remove_all(root); }

    // Points a game at the fixture's front end and folders, and loads nothing. A second game made
    // this way shares `g`'s settings file, so loading it reads what `g` saved.
    void NewGame(TGame& game)
    {
        game.FrontEnd = &fe;
        // Every game made by NewGame uses this one settings path, which is how save and reload
        // round trips meet.
        game.Files.sIniFile = (root / "appdata/velor.ini").string();
        game.Files.sLangDir = (root / "language").string() + "/";
        game.Files.sUserJigDir = (root / "user/Jigsaws").string() + "/";
        game.Files.sSolveDir = (root / "user/Saved Games").string() + "/";
        game.Files.sThumbDir = (root / "thumb").string() + "/";
    }

    // Loads the settings from a file holding these lines.
    void LoadFrom(const std::vector<std::string>& lines)
    {
        // Replaces any earlier file with these lines in CR LF form, then loads it into `g`.
        WriteFile(g.Files.sIniFile, CrLf(lines));
        LoadSettings(g);
    }

    fs::path root;
    // Shared by `g` and every game built with NewGame, so their messages land in one list.
    RecordingFrontEnd fe;
    TGame g;
};

} // namespace

// Loading with no file must reset values that are already set. The non-default values put in first
// show that reset, and no message may appear.
TEST_F(SettingsTest, NoFileGivesTheDefaultsAndTheEnglishTexts)
{
    // Deliberately non-default starting values; the defaults expected afterwards prove
    // LoadSettings overwrote them.
    g.DefJigP.Level = 11;
    g.Opt.iStuckKoef = 25;
    g.lBkg = 12;
    g.WinBkg[5] = 0x123456;
    LoadSettings(g);
    EXPECT_TRUE(fe.messages.empty());
    EXPECT_EQ(g.DefJigP.Level, 6);
    EXPECT_EQ(g.DefJigP.ShapeStyle, 3);
    EXPECT_EQ(g.DefJigP.FitToScreen, 1);
    EXPECT_EQ(g.Opt.iStuckKoef, 12);
    EXPECT_EQ(g.lBkg, 0x989898);
    EXPECT_EQ(g.WinBkg[5], 0x989898);
    EXPECT_EQ(g.Opt.EmbossStyle, 1);
    EXPECT_EQ(g.Opt.WoodStyle, 2);
    EXPECT_EQ(g.Opt.WoodLen, 5);
    EXPECT_EQ(g.Opt.WoodColor, 0x49687A);
    EXPECT_EQ(g.Opt.sDnSrc, DN_SOURCES[DN_SOURCE_DEFAULT]);
    EXPECT_EQ(g.Opt.ThumbPath, g.Files.sThumbDir);
    EXPECT_EQ(g.Opt.SiteJigsawsDir, "velor/jigsaws_holvane/");
    EXPECT_EQ(g.Opt.iSecureMethodInd, 5);
    // Ten minutes held in days: 10 * 60 seconds times the length of one second in days.
    EXPECT_DOUBLE_EQ(g.AutoSave_dInterval, 10 * 60 * ONE_SECOND_DAYS);
    EXPECT_EQ(g.Lang.sCurLang, "english");
    EXPECT_EQ(g.Files.sHelpFile, g.Files.sLangDir + "english-help/index.html");
    // Taken from the copied English file, which this test leaves in place.
    EXPECT_EQ(LangText(g.Lang, LS_ALL, "B_Cancel"), "Cancel");
}

// The English file is the fallback, so its absence is reported once with its full path, and no
// language items are loaded.
TEST_F(SettingsTest, MissingEnglishFileIsReported)
{
    fs::remove(root / "language/english.lng");
    LoadSettings(g);
    ASSERT_EQ(fe.messages.size(), 1u);
    EXPECT_EQ(fe.messages[0], "Can't find the language file:\n" + g.Files.sLangDir + "english.lng");
    EXPECT_TRUE(g.Lang.LangItems.empty());
}

// With the whole language folder gone, the stored name "pirate" is still kept. Texts and keyed
// messages then come from built-in English, and the report names english.lng, not pirate.lng.
TEST_F(SettingsTest, WithoutAnyLanguageFolderTheBuiltInEnglishSpeaks)
{
    fs::remove_all(root / "language");
    // Settings file layout: a "[Section]" line, then "<Key> value" lines, optionally indented.
    WriteFile(g.Files.sIniFile, CrLf({"[Lang]", "   <Lang> pirate"}));
    LoadSettings(g);
    ASSERT_EQ(fe.messages.size(), 1u);
    EXPECT_EQ(fe.messages[0], "Can't find the language file:\n" + g.Files.sLangDir + "english.lng");
    EXPECT_EQ(g.Lang.sCurLang, "pirate");
    EXPECT_EQ(LangText(g.Lang, LS_MAIN_FORM, "MI_FileOpen"), "&Open...");
    EXPECT_EQ(LangText(g.Lang, LS_LOAD_SAVE_FORM, "B_Open"), "Open");
    EXPECT_EQ(LangText(g.Lang, LS_FINISH, "FormCaption"), "Finish the puzzle");
    EXPECT_EQ(MessageText(g.Lang, TMessage::Keyed("Q_Gather", {}, MSG_YESNO)),
              "Gather all pieces onto the first side?");
}

// Byte-exact check of a file written with no file before it. Keys, blank lines between sections,
// CR LF endings and the missing trailing blank lines must all match. WoodColor is the default
// 0x49687A in decimal (4810874), and the default WoodLen does not appear.
TEST_F(SettingsTest, FileWrittenFromScratchHasTheDocumentedOrder)
{
    SetDefaultSettings(g);
    ASSERT_TRUE(SaveSettings(g));
    const std::vector<std::string> expected = {
        "[Main]",
        "   <FullScreen> 0",
        "   <ShowConj> 1",
        "   <Embossing>",
        "      WoodColor=4810874",
        "      WoodStyle=2",
        "      Style=1",
        "   <Sound> 1",
        "   <AutoSave>",
        "      Interval=10",
        "      Enabled=1",
        "   <DefJigP>",
        "      FitToScreen=1",
        "      SpreadOut=0",
        "      Level=6",
        "      ShapeStyle=3",
        "      BorderStyle=0",
        "      Rotate=0",
        "",
        "",
        "[Play]",
        "   <StuckKoef> 12",
        "   <ClickToDrag> 0",
        "   <SingleMainWindow> 0",
        "   <MoveOW>",
        "      Shift=0",
        "      Button=1",
        "   <RotCCW>",
        "      Shift=4",
        "      Button=0",
        "   <RotCW>",
        "      Shift=4",
        "      Button=1",
        "",
        "",
        "[Lang]",
        "   <QuickHelp> 1",
        "   <Lang> english",
        "",
        "",
        "[Files]",
        "   <LastFileNum> 0",
        "",
        "",
        "[Download]",
        "   <SecureMethodInd> 5",
        "   <UseSecure> 0",
        std::string("   <DnSrc> ") + DN_SOURCES[DN_SOURCE_DEFAULT],
    };
    // Compares the whole file, so any change to the write order fails here.
    EXPECT_EQ(ReadFile(g.Files.sIniFile), CrLf(expected));
}

// Only slots below LastFileNum are written. They appear highest index first, then the count,
// inside [Files].
TEST_F(SettingsTest, RecentFilesAreWrittenNewestLast)
{
    SetDefaultSettings(g);
    g.LastFileNum = 2;
    g.LastFiles[0] = {g.Files.sSolveDir + "a.sv1", "a.sv1"};
    g.LastFiles[1] = {g.Files.sUserJigDir + "b.vlr", "b.vlr"};
    // Slot 2 lies beyond the count of 2 and must not appear under any name.
    g.LastFiles[2] = {"/not/written.vlr", "written.vlr"};
    ASSERT_TRUE(SaveSettings(g));
    const std::string text = ReadFile(g.Files.sIniFile);
    // Last1 before Last0, then the count, then the two blank lines that separate [Download].
    const std::string files = "[Files]\r\n   <Last1> " + g.LastFiles[1].sPath + "\r\n   <Last0> " +
                              g.LastFiles[0].sPath + "\r\n   <LastFileNum> 2\r\n\r\n\r\n[Download]";
    EXPECT_NE(text.find(files), std::string::npos) << text;
    EXPECT_EQ(text.find("Last2"), std::string::npos);
}

// Lines and sections the game does not know must survive a load and save unchanged, in place and
// exactly once, while known values are updated.
TEST_F(SettingsTest, ForeignLinesAndSectionsSurviveASave)
{
    const std::vector<std::string> before = {
        "; written by hand", "[Main]", "   <DefJigP>", "      Level=3", "      Colour=blue",
        "   <Mystery> 42",   "",       "[Custom]",     "   <X>",        "      y=1",
        "   <Last7> kept",
    };
    WriteFile(g.Files.sIniFile, CrLf(before));
    LoadSettings(g);
    EXPECT_EQ(g.DefJigP.Level, 3);
    // A changed value forces the Level line to be rewritten, so the test can see where it lands.
    g.DefJigP.Level = 9;
    ASSERT_TRUE(SaveSettings(g));

    // Reparses the saved file so its lines can be inspected one by one.
    TIniFile after;
    ASSERT_EQ(IniLoad(after, g.Files.sIniFile), TIniLoad::Loaded);
    const std::vector<std::string>& lines = after.Lines;
    EXPECT_EQ(lines.front(), "; written by hand");
    // A count of exactly one means nothing was dropped and nothing was written twice.
    for (const char* foreign : {"      Colour=blue", "   <Mystery> 42", "[Custom]", "   <X>",
                                "      y=1", "   <Last7> kept"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), foreign), 1) << foreign;
    // The level line was replaced where it stood.
    auto levelLine = std::find(lines.begin(), lines.end(), "      Level=9");
    ASSERT_NE(levelLine, lines.end());
    // In the original file Colour=blue followed Level, so the new value took the old line's place.
    EXPECT_EQ(*(levelLine + 1), "      Colour=blue");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "      Level=3"), 0);
    // The custom section keeps its lines together, and new sections follow it.
    auto custom = std::find(lines.begin(), lines.end(), "[Custom]");
    // [Custom], <X>, y=1, then <Last7>: the section stays together, and its Last7 is not taken for
    // a recent file.
    EXPECT_EQ(*(custom + 3), "   <Last7> kept");
    // The file had no [Play] section. It is added after the existing sections.
    EXPECT_LT(custom, std::find(lines.begin(), lines.end(), "[Play]"));
    // 0 is the fallback used if the key were missing.
    EXPECT_EQ(IniReadInt(after, "Main", "DefJigP", "Level", 0), 9);
}

namespace {

// Compares the listed settings fields of two games; recent files are compared only up to the
// count.
void ExpectSameSettings(const TGame& a, const TGame& b)
{
    EXPECT_EQ(a.DefJigP.Rotate, b.DefJigP.Rotate);
    EXPECT_EQ(a.DefJigP.BorderStyle, b.DefJigP.BorderStyle);
    EXPECT_EQ(a.DefJigP.ShapeStyle, b.DefJigP.ShapeStyle);
    EXPECT_EQ(a.DefJigP.Level, b.DefJigP.Level);
    EXPECT_EQ(a.DefJigP.SpreadOut, b.DefJigP.SpreadOut);
    EXPECT_EQ(a.DefJigP.FitToScreen, b.DefJigP.FitToScreen);
    EXPECT_EQ(a.AutoSave_bEnabled, b.AutoSave_bEnabled);
    EXPECT_EQ(a.AutoSave_iIntervalMin, b.AutoSave_iIntervalMin);
    EXPECT_DOUBLE_EQ(a.AutoSave_dInterval, b.AutoSave_dInterval);
    EXPECT_EQ(a.bSoundPlay, b.bSoundPlay);
    EXPECT_EQ(a.Opt.EmbossStyle, b.Opt.EmbossStyle);
    EXPECT_EQ(a.Opt.WoodStyle, b.Opt.WoodStyle);
    EXPECT_EQ(a.Opt.WoodLen, b.Opt.WoodLen);
    EXPECT_EQ(a.Opt.WoodColor, b.Opt.WoodColor);
    EXPECT_EQ(a.bShowConj, b.bShowConj);
    EXPECT_EQ(a.bFullScreen, b.bFullScreen);
    EXPECT_EQ(a.Play.RotCW_Button, b.Play.RotCW_Button);
    EXPECT_EQ(a.Play.RotCW_Shift, b.Play.RotCW_Shift);
    EXPECT_EQ(a.Play.RotCCW_Button, b.Play.RotCCW_Button);
    EXPECT_EQ(a.Play.RotCCW_Shift, b.Play.RotCCW_Shift);
    EXPECT_EQ(a.Play.MoveOW_Button, b.Play.MoveOW_Button);
    EXPECT_EQ(a.Play.MoveOW_Shift, b.Play.MoveOW_Shift);
    EXPECT_EQ(a.Play.bSingleWin, b.Play.bSingleWin);
    EXPECT_EQ(a.Play.bClickToDrag, b.Play.bClickToDrag);
    EXPECT_EQ(a.Opt.iStuckKoef, b.Opt.iStuckKoef);
    // A failing ASSERT here leaves only this helper, so the loop never indexes past a differing
    // count, and the test still goes on.
    ASSERT_EQ(a.LastFileNum, b.LastFileNum);
    for (int32_t k = 0; k < a.LastFileNum; ++k) {
        EXPECT_EQ(a.LastFiles[k].sPath, b.LastFiles[k].sPath);
        EXPECT_EQ(a.LastFiles[k].sName, b.LastFiles[k].sName);
    }
    EXPECT_EQ(a.Lang.sCurLang, b.Lang.sCurLang);
    EXPECT_EQ(a.bQuickHelp, b.bQuickHelp);
    EXPECT_EQ(a.Opt.sDnSrc, b.Opt.sDnSrc);
    EXPECT_EQ(a.Opt.bUseSecure, b.Opt.bUseSecure);
    EXPECT_EQ(a.Opt.iSecureMethodInd, b.Opt.iSecureMethodInd);
}

} // namespace

// Every listed setting is moved off its default, saved, and read back by a second game, so a value
// that is not saved or not read shows up as a mismatch.
TEST_F(SettingsTest, NonDefaultSettingsSurviveSaveAndLoad)
{
    SetDefaultSettings(g);
    g.DefJigP.Rotate = 1;
    g.DefJigP.BorderStyle = 1;
    g.DefJigP.ShapeStyle = 6;
    g.DefJigP.Level = 13;
    g.DefJigP.SpreadOut = 1;
    g.DefJigP.FitToScreen = 0;
    g.AutoSave_bEnabled = false;
    g.AutoSave_iIntervalMin = 37;
    // Minutes and the day fraction are kept consistent: 37 * 60 seconds in days.
    g.AutoSave_dInterval = 37 * 60 * ONE_SECOND_DAYS;
    g.bSoundPlay = false;
    g.Opt.EmbossStyle = 3;
    g.Opt.WoodStyle = 1;
    g.Opt.WoodLen = 3;
    g.Opt.WoodColor = 0x123456;
    g.bShowConj = false;
    g.bFullScreen = true;
    g.Play = {0, 2, 2, 65, 1, 127, true, true};
    g.Opt.iStuckKoef = 30;
    g.LastFileNum = 4;
    g.LastFiles[0] = {g.Files.sSolveDir + "game one.sv1", "game one.sv1"};
    g.LastFiles[1] = {g.Files.sUserJigDir + "tulips.vlr", "tulips.vlr"};
    // A path outside both game folders.
    g.LastFiles[2] = {"/elsewhere/picture.png", "picture.png"};
    g.LastFiles[3] = {g.Files.sSolveDir + "autosaved.sv1", "autosaved.sv1"};
    // No klingon.lng exists; the name must still round-trip.
    g.Lang.sCurLang = "klingon";
    g.bQuickHelp = false;
    g.Opt.sDnSrc = DN_SOURCES[0];
    g.Opt.bUseSecure = 1;
    g.Opt.iSecureMethodInd = 0;
    ASSERT_TRUE(SaveSettings(g));

    // A fresh game reads only what `g` wrote to the shared file.
    TGame back;
    NewGame(back);
    LoadSettings(back);
    ExpectSameSettings(g, back);
    // A language without a file keeps its name but the English texts.
    EXPECT_EQ(LangText(back.Lang, LS_ALL, "B_Ok"), "OK");
}

// Range rules table. Some values go back to their default (Level 99 -> 6), others are clamped
// (Interval 61 -> 60, StuckKoef 5 -> 10, LastFileNum 9 -> 4).
TEST_F(SettingsTest, ValuesOutOfRangeAreBroughtIntoRange)
{
    using Get = std::function<int32_t(const TGame&)>;
    struct Case {
        std::vector<std::string> lines;
        Get get;
        int32_t expected;
    };
    // Every getter widens to int32_t so one function type fits all fields.
    const Get level = [](const TGame& t) { return t.DefJigP.Level; };
    const Get shape = [](const TGame& t) { return int32_t(t.DefJigP.ShapeStyle); };
    const Get border = [](const TGame& t) { return int32_t(t.DefJigP.BorderStyle); };
    const Get spread = [](const TGame& t) { return int32_t(t.DefJigP.SpreadOut); };
    const Get rotate = [](const TGame& t) { return int32_t(t.DefJigP.Rotate); };
    const Get interval = [](const TGame& t) { return t.AutoSave_iIntervalMin; };
    const Get emboss = [](const TGame& t) { return int32_t(t.Opt.EmbossStyle); };
    const Get wood = [](const TGame& t) { return int32_t(t.Opt.WoodStyle); };
    const Get woodLen = [](const TGame& t) { return t.Opt.WoodLen; };
    const Get color = [](const TGame& t) { return t.Opt.WoodColor; };
    const Get stuck = [](const TGame& t) { return t.Opt.iStuckKoef; };
    const Get method = [](const TGame& t) { return t.Opt.iSecureMethodInd; };
    const Get cwButton = [](const TGame& t) { return int32_t(t.Play.RotCW_Button); };
    const Get ccwShift = [](const TGame& t) { return int32_t(t.Play.RotCCW_Shift); };
    const Get owButton = [](const TGame& t) { return int32_t(t.Play.MoveOW_Button); };
    const Get owShift = [](const TGame& t) { return int32_t(t.Play.MoveOW_Shift); };
    const Get lastNum = [](const TGame& t) { return t.LastFileNum; };

    // Unindented lines: the reader does not need the indentation that saving writes.
    const std::vector<std::string> defJigP = {"[Main]", "<DefJigP>"};
    // Takes `head` by value, so each case gets its own copy with one key line added.
    auto with = [](std::vector<std::string> head, std::string line) {
        head.push_back(std::move(line));
        return head;
    };
    // Emboss Style=4 overrides the file's WoodStyle, giving 1 and length 3. WoodStyle=0 gives
    // length 0. Out-of-range WoodStyle=3 returns to style 2 with length 5. ShapeStyle 260 is
    // rejected even though its low byte is 4.
    const Case cases[] = {
        {with(defJigP, "Level=13"), level, 13},
        {with(defJigP, "Level=99"), level, 6},
        {with(defJigP, "Level=-1"), level, 6},
        {with(defJigP, "ShapeStyle=6"), shape, 6},
        {with(defJigP, "ShapeStyle=200"), shape, 3},
        {with(defJigP, "ShapeStyle=260"), shape, 3}, // checked on 32 bits, not its low byte
        {with(defJigP, "ShapeStyle=7"), shape, 3},
        {with(defJigP, "BorderStyle=2"), border, 0},
        {with(defJigP, "SpreadOut=1"), spread, 1},
        {with(defJigP, "SpreadOut=5"), spread, 0},
        {with(defJigP, "Rotate=2"), rotate, 0},
        {{"[Main]", "<AutoSave>", "Interval=0"}, interval, 1},
        {{"[Main]", "<AutoSave>", "Interval=61"}, interval, 60},
        {{"[Main]", "<AutoSave>", "Interval=-5"}, interval, 1},
        {{"[Main]", "<AutoSave>", "Interval=60"}, interval, 60},
        {{"[Main]", "<Embossing>", "Style=3"}, emboss, 3},
        {{"[Main]", "<Embossing>", "Style=5"}, emboss, 1},
        {{"[Main]", "<Embossing>", "Style=4"}, emboss, 0},
        {{"[Main]", "<Embossing>", "Style=4", "WoodStyle=2"}, wood, 1},
        {{"[Main]", "<Embossing>", "Style=4", "WoodStyle=2"}, woodLen, 3},
        {{"[Main]", "<Embossing>", "WoodStyle=0"}, woodLen, 0},
        {{"[Main]", "<Embossing>", "WoodStyle=3"}, wood, 2},
        {{"[Main]", "<Embossing>", "WoodStyle=3"}, woodLen, 5},
        {{"[Main]", "<Embossing>", "WoodColor=16777215"}, color, 0xFFFFFF},
        {{"[Main]", "<Embossing>", "WoodColor=16777216"}, color, 0x49687A},
        {{"[Main]", "<Embossing>", "WoodColor=-1"}, color, 0x49687A},
        {{"[Play]", "<StuckKoef> 5"}, stuck, 10},
        {{"[Play]", "<StuckKoef> 31"}, stuck, 30},
        {{"[Play]", "<StuckKoef> 17"}, stuck, 17},
        {{"[Download]", "<SecureMethodInd> 9"}, method, 5},
        {{"[Download]", "<SecureMethodInd> -1"}, method, 5},
        {{"[Download]", "<SecureMethodInd> 6"}, method, 6},
        {{"[Play]", "<RotCW>", "Button=3"}, cwButton, 1},
        {{"[Play]", "<RotCW>", "Button=2"}, cwButton, 2},
        {{"[Play]", "<RotCCW>", "Shift=128"}, ccwShift, 4},
        {{"[Play]", "<RotCCW>", "Shift=127"}, ccwShift, 127},
        {{"[Play]", "<MoveOW>", "Button=-1"}, owButton, 1},
        {{"[Play]", "<MoveOW>", "Shift=1000"}, owShift, 0},
        {{"[Files]", "<LastFileNum> 9"}, lastNum, 4},
        {{"[Files]", "<LastFileNum> -3"}, lastNum, 0},
    };
    // A new game per case keeps one case's values from leaking into the next.
    for (const Case& c : cases) {
        // On failure, shows which lines produced the wrong value.
        SCOPED_TRACE(testing::PrintToString(c.lines));
        TGame t;
        NewGame(t);
        SetDefaultSettings(t);
        // Built straight from the lines, so no file or encoding handling is involved.
        TIniFile ini{c.lines};
        ReadSettings(t, ini);
        EXPECT_EQ(c.get(t), c.expected);
    }
}

// Values that do not parse as a whole valid number leave the defaults: 2 is not a 0/1 flag, "yes",
// "7.5" and an empty value all fail.
TEST_F(SettingsTest, MalformedValuesKeepTheirDefaults)
{
    LoadFrom({"[Main]", "   <Sound> 2", "   <ShowConj> yes", "   <DefJigP>", "      Level=7.5",
              "      FitToScreen=", "[Play]", "   <StuckKoef> 20 "});
    EXPECT_TRUE(g.bSoundPlay);
    EXPECT_TRUE(g.bShowConj);
    EXPECT_EQ(g.DefJigP.Level, 6);
    EXPECT_EQ(g.DefJigP.FitToScreen, 1);
    // A trailing space after the number is still accepted.
    EXPECT_EQ(g.Opt.iStuckKoef, 20);
}

// The count of 9 is clamped to 4, so Last4 is ignored. .sv1 files move to the current saved-games
// folder and .VLR files, in either case, to the jigsaw folder. Other paths stay as they are. The
// name is the text after the last slash, or the whole path when there is none.
TEST_F(SettingsTest, RecentFilesMoveIntoTheCurrentFolders)
{
    LoadFrom({"[Files]", "   <LastFileNum> 9", "   <Last0> /old/home/Saved Games/Evening.sv1",
              "   <Last1> C:/Users/x/Jigsaws/tulips.VLR", "   <Last2> /pictures/cat.jpg",
              "   <Last3> noextension", "   <Last4> /beyond/the/count.vlr"});
    ASSERT_EQ(g.LastFileNum, 4);
    EXPECT_EQ(g.LastFiles[0].sPath, g.Files.sSolveDir + "Evening.sv1");
    EXPECT_EQ(g.LastFiles[0].sName, "Evening.sv1");
    // The folder part is dropped, and only the file name is joined to the jigsaw folder.
    EXPECT_EQ(g.LastFiles[1].sPath, g.Files.sUserJigDir + "tulips.VLR");
    EXPECT_EQ(g.LastFiles[1].sName, "tulips.VLR");
    EXPECT_EQ(g.LastFiles[2].sPath, "/pictures/cat.jpg");
    EXPECT_EQ(g.LastFiles[2].sName, "cat.jpg");
    EXPECT_EQ(g.LastFiles[3].sPath, "noextension");
    EXPECT_EQ(g.LastFiles[3].sName, "noextension");
}

// On a first run the download source is reset to DN_SOURCES[1] and secure use is turned off. The
// secure method index is still read from the file.
TEST_F(SettingsTest, FirstRunResetsTheDownloadSource)
{
    const std::vector<std::string> lines = {"[Download]", "   <DnSrc> example.org",
                                            "   <UseSecure> 1", "   <SecureMethodInd> 3"};
    LoadFrom(lines);
    EXPECT_EQ(g.Opt.sDnSrc, "example.org");
    EXPECT_EQ(g.Opt.bUseSecure, 1);

    // Same file loaded again; only the first-run flag differs.
    g.Files.bFirstRun = true;
    LoadFrom(lines);
    EXPECT_EQ(g.Opt.sDnSrc, DN_SOURCES[1]);
    EXPECT_EQ(g.Opt.bUseSecure, 0);
    EXPECT_EQ(g.Opt.iSecureMethodInd, 3);
}

TEST_F(SettingsTest, StoredLanguageIsLoadedWithItsHelp)
{
    // LF-only lines: language files need no CR.
    WriteFile(root / "language/pirate.lng",
              "[Language Info]\n<engname> Pirate\n[All]\n<B_Ok> Aye\n");
    LoadFrom({"[Lang]", "   <Lang> pirate"});
    EXPECT_EQ(g.Lang.sCurLang, "pirate");
    EXPECT_EQ(LangText(g.Lang, LS_ALL, "B_Ok"), "Aye");
    // What the pirates did not translate stays English.
    EXPECT_EQ(LangText(g.Lang, LS_ALL, "B_Cancel"), "Cancel");
    EXPECT_EQ(LangText(g.Lang, LS_MAIN_FORM, "MI_Exit"), "E&xit");
    // Without its own help the English help stays.
    EXPECT_EQ(g.Files.sHelpFile, g.Files.sLangDir + "english-help/index.html");

    // Once a matching help folder with index.html exists, it replaces the English help.
    fs::create_directories(root / "language/pirate-help");
    WriteFile(root / "language/pirate-help/index.html", "<html></html>");
    LoadFrom({"[Lang]", "   <Lang> pirate"});
    EXPECT_EQ(g.Files.sHelpFile, g.Files.sLangDir + "pirate-help/index.html");
    // Neither load reported anything.
    EXPECT_TRUE(fe.messages.empty());
}

// Names with a parent step, an absolute path, ".." alone or a backslash are refused. The game then
// falls back to english, and the file outside is never read.
TEST_F(SettingsTest, LanguageNamesThatLeaveTheFolderAreRefused)
{
    // Placed one level above the language folder, where "../outside" would reach it.
    WriteFile(root / "outside.lng", "[Language Info]\n[All]\n<B_Ok> Escaped\n");
    for (const char* name : {"../outside", "/etc/passwd", "..", "a\\b"}) {
        SCOPED_TRACE(name);
        LoadFrom({"[Lang]", std::string("   <Lang> ") + name});
        EXPECT_EQ(g.Lang.sCurLang, "english");
        EXPECT_EQ(LangText(g.Lang, LS_ALL, "B_Ok"), "OK");
    }
}

TEST_F(SettingsTest, MarkedFilesOfEveryEncodingAreReadAndWrittenBackInUtf8)
{
    // Non-ASCII text, including a character outside the BMP that needs a surrogate pair in UTF-16.
    const std::string remark = "; Einstellungen für Zoë 😀";
    const std::string text = remark + "\r\n[Main]\r\n   <DefJigP>\r\n      Level=9\r\n"
                                      "[Play]\r\n   <StuckKoef> 17\r\n";
    const std::u16string text16 = u"; Einstellungen für Zoë 😀\r\n[Main]\r\n   <DefJigP>\r\n"
                                  u"      Level=9\r\n[Play]\r\n   <StuckKoef> 17\r\n";
    // Each encoding carries its byte order mark.
    const std::pair<const char*, std::string> cases[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text},
        {"UTF-16 LE", Utf16Bytes(text16, false)},
        {"UTF-16 BE", Utf16Bytes(text16, true)},
    };
    // The same game and front end serve all three cases, so messages must stay empty throughout.
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        WriteFile(g.Files.sIniFile, bytes);
        LoadSettings(g);
        EXPECT_TRUE(fe.messages.empty());
        EXPECT_EQ(g.DefJigP.Level, 9);
        EXPECT_EQ(g.Opt.iStuckKoef, 17);

        // A changed value forces a real rewrite of the file.
        g.DefJigP.Level = 11;
        ASSERT_TRUE(SaveSettings(g));
        // One encoding, no mark, each section once: the file was rewritten,
        // not appended to.
        const std::string after = ReadFile(g.Files.sIniFile);
        // Starts straight with the remark, so no byte order mark is written.
        EXPECT_TRUE(after.starts_with(remark + "\r\n[Main]\r\n")) << after;
        EXPECT_TRUE(IsValidUtf8(after));
        // No NUL bytes, so the file is not UTF-16.
        EXPECT_EQ(after.find('\0'), std::string::npos);
        // Each marker appears once: the file was rewritten, not appended to.
        for (const char* once : {"[Main]", "[Play]", "Level="}) {
            std::size_t at = after.find(once);
            EXPECT_NE(at, std::string::npos) << once;
            EXPECT_EQ(after.find(once, at + 1), std::string::npos) << once;
        }
        TGame back;
        NewGame(back);
        LoadSettings(back);
        EXPECT_EQ(back.DefJigP.Level, 11);
        EXPECT_EQ(back.Opt.iStuckKoef, 17);
    }
}

// Files the loader refuses must give one report, leave the defaults in place, and make later saves
// fail without touching the file at all.
TEST_F(SettingsTest, RefusedFileIsReportedOnceAndLeftAlone)
{
    const fs::path ini = g.Files.sIniFile;
    const std::string level9 = "[Main]\r\n   <DefJigP>\r\n      Level=9\r\n";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    std::vector<Case> cases = {
        {"too large", [&] { WriteFile(ini, level9 + std::string(INI_MAX_FILE_SIZE, ';')); }},
        {"a UTF-8 mark before broken bytes",
         [&] { WriteFile(ini, "\xEF\xBB\xBF" + level9 + "\xFF"); }},
        {"UTF-16 without its mark",
         [&] {
             WriteFile(ini,
                       Utf16Bytes(u"[Main]\r\n   <DefJigP>\r\n      Level=9\r\n", false, false));
         }},
        {"UTF-16 with an odd byte",
         [&] {
             WriteFile(ini, Utf16Bytes(u"[Main]\r\n   <DefJigP>\r\n      Level=9\r\n", true) + "x");
         }},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }},
    };
    // The superuser reads any file, whatever its mode.
    if (::geteuid() != 0)
        cases.push_back({"unreadable", [&] {
                             WriteFile(ini, level9);
                             // Write permission only, so the file cannot be opened for reading.
                             fs::permissions(ini, fs::perms::owner_write);
                         }});
    // The exact report shown once per refused load.
    const std::string said = "The settings file could not be read:\n" + ini.string() +
                             "\nThe game uses its default settings and leaves the file as it is.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's file, pipe or mode before the next one is made.
        fs::remove(ini);
        c.make();
        // Type, mode, time and bytes are captured so the test can prove the failed save changed
        // nothing.
        const fs::file_status before = fs::status(ini);
        // A pipe is never opened: that would wait for a writer.
        const std::string bytes = fs::is_regular_file(before) ? ReadFile(ini) : "";
        const auto time = fs::last_write_time(ini);

        // Counts only this case's messages.
        fe.messages.clear();
        LoadSettings(g);
        ASSERT_EQ(fe.messages.size(), 1u);
        EXPECT_EQ(fe.messages[0], said);
        EXPECT_EQ(g.DefJigP.Level, DEF_LEVEL);

        // A pending change gives the save something to write.
        g.DefJigP.Level = 12;
        EXPECT_FALSE(SaveSettings(g));
        // The failed save adds no second report.
        EXPECT_EQ(fe.messages.size(), 1u);
        EXPECT_EQ(fs::status(ini).type(), before.type());
        EXPECT_EQ(fs::status(ini).permissions(), before.permissions());
        EXPECT_EQ(fs::last_write_time(ini), time);
        if (fs::is_regular_file(before)) {
            EXPECT_EQ(ReadFile(ini), bytes);
        }
        // Restores read access so the next remove, and TearDown, can work.
        fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
    }

    // Once refused, a file stays alone even if it is fixed before the save:
    // the settings in hand are the defaults, not its own.
    fs::remove(ini);
    // A refused load marks the file, and repairing it before the save does not lift the refusal.
    WriteFile(ini, level9 + std::string(INI_MAX_FILE_SIZE, ';'));
    LoadSettings(g);
    WriteFile(ini, level9);
    EXPECT_FALSE(SaveSettings(g));
    EXPECT_EQ(ReadFile(ini), level9);

    // A file refused only when the settings are saved is left alone too; a
    // missing one is created.
    fs::remove(ini);
    // With no file, the load raises no refusal. A broken file that appears before the save is
    // still refused at save time, and once it is removed the save creates a new file.
    LoadSettings(g);
    WriteFile(ini, "\xEF\xBB\xBF" + level9 + "\xFF");
    EXPECT_FALSE(SaveSettings(g));
    EXPECT_EQ(ReadFile(ini), "\xEF\xBB\xBF" + level9 + "\xFF");
    fs::remove(ini);
    EXPECT_TRUE(SaveSettings(g));
    EXPECT_TRUE(fs::is_regular_file(ini));
}
