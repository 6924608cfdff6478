// The File commands: the question about unsaved changes, Open, Save, Save
// As and the recent files with a scripted front end, and the solved image.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/filecmds.h"
#include "app/newgame.h"
#include "cutting/rotate.h"
#include "files/savegame.h"
#include "platform/bmpfile.h"
#include "tests/support/fieldgame.h"

namespace fs = std::filesystem;

namespace {

// Answers the dialogs as a test scripts them and records what was asked.
class TDialogFrontEnd : public TFakeFrontEnd {
  public:
    // Each call is recorded with its mode and the path the caller passed in, before the scripted
    // answer overwrites it. An empty dialogAnswer acts as Cancel: the path is left as it was and
    // the call returns false.
    bool ShowOpenDialog(bool saveMode, std::string& path) override
    {
        dialogs.push_back({saveMode, path});
        if (dialogAnswer.empty())
            return false;
        path = dialogAnswer;
        return true;
    }
    std::string OpenDialogSeedText() override { return "777"; }
    // The suggested file name is kept in imageAsked so a test can check what SaveSolvedImage
    // proposed. An empty imageAnswer cancels.
    bool AskSaveImagePath(std::string& path) override
    {
        imageAsked = path;
        if (imageAnswer.empty())
            return false;
        path = imageAnswer;
        return true;
    }
    // One recorded dialog call. preselected is the path handed in by the command, so tests can see
    // which file the dialog started at.
    struct TDialog {
        bool saveMode;
        std::string preselected;
    };
    // Tests clear this list before each step, so its size counts the dialogs opened by that step
    // alone.
    std::vector<TDialog> dialogs;
    std::string dialogAnswer; // empty: Cancel
    std::string imageAsked;
    std::string imageAnswer;
};

class FileCommandsTest : public testing::Test {
  protected:
    // Each test gets its own folder, named from the process id and the test name, so concurrent
    // runs and other tests never share files. remove_all first clears anything left by an
    // interrupted earlier run.
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("velor-filecmds-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // If the fixture game cannot be built, ASSERT_TRUE ends the test here rather than running
        // it on a broken game.
        ASSERT_TRUE(MakeGame(g_, {}));
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Builds a field game wired to fe_ and points every file location into the test folder, so
    // saves, the autosave and pictures all stay there. The folder strings end in "/" because file
    // names are appended directly, as in sPicturesDir + "Lighthouse.bmp".
    bool MakeGame(TGame& g, TFieldGameSetup setup)
    {
        if (!MakeFieldGame(g, setup, &fe_))
            return false;
        g.Files.sSolveDir = dir_.string() + "/";
        g.Files.sTempSolve = Path("velor.svt");
        g.Files.sAutoSave = Path("autosaved.sv1");
        g.Files.sPicturesDir = dir_.string() + "/";
        g.Files.sJigName = "Lighthouse";
        return true;
    }

    TDialogFrontEnd fe_;
    TGame g_;
    fs::path dir_;
};

// One case of the unsaved-changes question. answer is the reply to the question, goesOn is
// ConfirmSaveChanges' expected result, and asked tells whether the Save dialog must appear.
struct TConfirmCase {
    const char* name;
    bool modified;
    int answer;
    const char* solve;  // relative to the folder; "autosave" for the autosave file
    const char* dialog; // the save dialog's choice, empty: Cancel
    bool goesOn;
    const char* savedTo; // the file written, empty: none
    bool asked;
};

TEST_F(FileCommandsTest, UnsavedChangesAreSavedOrTheCallerStops)
{
    // The "missing/" paths name a subfolder that is never created, so the write fails. A failed
    // save must stop the caller and leave the game marked modified.
    const TConfirmCase cases[] = {
        {"unmodified", false, ANSWER_YES, "", "", true, "", false},
        {"no", true, ANSWER_NO, "", "", true, "", false},
        {"cancel", true, ANSWER_CANCEL, "mine.sv1", "", false, "", false},
        {"yes, own file", true, ANSWER_YES, "mine.sv1", "", true, "mine.sv1", false},
        {"yes, autosave file", true, ANSWER_YES, "autosave", "named.sv1", true, "named.sv1", true},
        {"yes, new game", true, ANSWER_YES, "", "named.sv1", true, "named.sv1", true},
        {"yes, dialog cancelled", true, ANSWER_YES, "", "", false, "", true},
        {"yes, save fails", true, ANSWER_YES, "missing/mine.sv1", "", false, "", false},
        {"yes, dialog save fails", true, ANSWER_YES, "", "missing/x.sv1", false, "", true},
    };
    for (const TConfirmCase& c : cases) {
        // The folder is emptied between cases so that the savedTo check sees only files written by
        // this case.
        for (const auto& e : fs::directory_iterator(dir_))
            fs::remove_all(e.path());
        fe_.messages.clear();
        fe_.dialogs.clear();
        fe_.answer = c.answer;
        // *c.dialog is false for an empty string, which leaves dialogAnswer empty and so makes the
        // dialog cancel.
        fe_.dialogAnswer = *c.dialog ? Path(c.dialog) : std::string();
        g_.bModified = c.modified;
        g_.bAutoSaveDue = c.modified;
        const std::string solve = std::string(c.solve);
        // "autosave" maps to the autosave path itself. A game in that file must be asked for a
        // name and never saved back to it silently.
        g_.Files.sSolve = solve == "autosave" ? g_.Files.sAutoSave
                          : solve.empty()     ? std::string()
                                              : Path(solve);
        EXPECT_EQ(ConfirmSaveChanges(g_), c.goesOn) << c.name;
        // A message, meaning the question, is shown exactly when the game is modified. The
        // unmodified case goes on without asking anything.
        EXPECT_EQ(fe_.messages.empty(), !c.modified) << c.name;
        EXPECT_EQ(!fe_.dialogs.empty(), c.asked) << c.name;
        // A successful save clears bModified. Otherwise the flag keeps its value, including on
        // Cancel and on a failed write.
        if (*c.savedTo) {
            EXPECT_TRUE(fs::exists(Path(c.savedTo))) << c.name;
            EXPECT_FALSE(g_.bModified) << c.name;
        } else {
            EXPECT_EQ(g_.bModified, c.modified) << c.name;
        }
        // The autosave file is never the one a save goes to uninvited.
        EXPECT_NE(g_.Files.sSolve, g_.Files.sAutoSave) << c.name;
    }
}

TEST_F(FileCommandsTest, AGameFromTheAutoSaveFileAsksForAName)
{
    // Writing the autosave file and starting a fresh game from it leaves that game's sSolve equal
    // to the autosave path, which is the situation under test.
    ASSERT_TRUE(SaveGame(g_, g_.Files.sAutoSave, true));
    TGame g;
    ASSERT_TRUE(MakeGame(g, {}));
    ASSERT_TRUE(StartGame(g, g.Files.sAutoSave));
    EXPECT_EQ(g.Files.sSolve, g.Files.sAutoSave);
    MarkModified(g);

    fe_.dialogs.clear();
    // A name without an extension: the save must go to "mine.sv1".
    fe_.dialogAnswer = Path("mine"); // the extension is added
    ASSERT_TRUE(SaveCommand(g));
    ASSERT_EQ(fe_.dialogs.size(), 1u);
    EXPECT_TRUE(fe_.dialogs[0].saveMode);
    EXPECT_EQ(g.Files.sSolve, Path("mine.sv1"));
    EXPECT_TRUE(fs::exists(Path("mine.sv1")));
    EXPECT_FALSE(g.bModified);
    // A successful save puts the file at the top of the recent list.
    EXPECT_EQ(g.LastFiles[0].sPath, Path("mine.sv1"));

    // The next Save goes to the player's file without asking.
    fe_.dialogs.clear();
    MarkModified(g);
    ASSERT_TRUE(SaveCommand(g));
    EXPECT_TRUE(fe_.dialogs.empty());
    EXPECT_FALSE(g.bModified);
}

// Save As into a missing folder fails. The old name stays, the game stays modified, bBusy is
// cleared again, and LastFileNum 0 shows no recent entry was added.
TEST_F(FileCommandsTest, AFailedSaveAsKeepsTheOldName)
{
    g_.Files.sSolve = Path("old.sv1");
    fe_.dialogAnswer = Path("missing/new.sv1");
    MarkModified(g_);
    EXPECT_FALSE(SaveAsCommand(g_));
    EXPECT_EQ(g_.Files.sSolve, Path("old.sv1"));
    EXPECT_TRUE(g_.bModified);
    EXPECT_FALSE(g_.bBusy);
    EXPECT_EQ(g_.LastFileNum, 0);
}

TEST_F(FileCommandsTest, OpenGoesStraightOnlyForARecentSavedGame)
{
    const std::string saved = Path("recent.sv1");
    ASSERT_TRUE(SaveGame(g_, saved, false));
    // The same saved game under an upper-case name checks that a direct open recognises the
    // extension in any case.
    const std::string capitals = Path("GAME.SV1");
    ASSERT_TRUE(SaveGame(g_, capitals, false));
    const std::string jigsaw = Path("picture.vlr");
    {
        // The inner scope closes the stream, so the file is complete before any command reads it.
        std::ofstream(jigsaw) << "not really a jigsaw";
    }

    // direct is OpenCommand's third argument. An empty preselected means the game must start
    // without a dialog; otherwise it is the path the open dialog must receive.
    struct TCase {
        const char* name;
        std::string path;
        bool direct;
        std::string preselected; // empty: no dialog
    };
    g_.Files.sSolve = saved;
    // A direct open goes straight only for an existing saved game. A jigsaw file or a missing file
    // falls back to the dialog, preselected at that path. Without direct, the dialog starts at
    // sSolve. dialogAnswer is cleared each time, so every dialog cancels and started is true
    // exactly when no dialog appeared.
    const TCase cases[] = {
        {"recent saved game, extension in capitals", capitals, true, ""},
        {"recent saved game", saved, true, ""},
        {"saved game from the menu", saved, false, saved},
        {"recent jigsaw", jigsaw, true, jigsaw},
        {"recent file gone", Path("gone.sv1"), true, Path("gone.sv1")},
        {"no file given", "", false, saved},
    };
    for (const TCase& c : cases) {
        fe_.dialogs.clear();
        fe_.dialogAnswer.clear();
        // Clearing bModified keeps the unsaved-changes question from getting in the way of the
        // dialog checks.
        g_.bModified = false;
        const bool started = OpenCommand(g_, c.path, c.direct);
        EXPECT_EQ(started, c.preselected.empty()) << c.name;
        if (c.preselected.empty()) {
            EXPECT_TRUE(fe_.dialogs.empty()) << c.name;
        } else {
            ASSERT_EQ(fe_.dialogs.size(), 1u) << c.name;
            EXPECT_FALSE(fe_.dialogs[0].saveMode) << c.name;
            EXPECT_EQ(fe_.dialogs[0].preselected, c.preselected) << c.name;
        }
        EXPECT_FALSE(g_.bBusy) << c.name;
    }
    // With the saved game gone, the dialog starts at the jigsaw file.
    fs::remove(saved);
    // With the file named by sSolve gone, the dialog's starting point falls back to sJig.
    g_.Files.sJig = jigsaw;
    fe_.dialogs.clear();
    OpenCommand(g_, {}, false);
    ASSERT_EQ(fe_.dialogs.size(), 1u);
    EXPECT_EQ(fe_.dialogs[0].preselected, jigsaw);

    // Cancel in the question stops the command before any dialog.
    g_.bModified = true;
    fe_.answer = ANSWER_CANCEL;
    fe_.dialogs.clear();
    EXPECT_FALSE(OpenCommand(g_, {}, false));
    EXPECT_TRUE(fe_.dialogs.empty());
}

TEST_F(FileCommandsTest, RecentFilesMoveToTheTop)
{
    // Five additions into a list that holds four: "a.sv1" drops out and "b.sv1" ends up at index
    // 3.
    for (const char* name : {"a.sv1", "b.sv1", "c.sv1", "d.sv1", "e.sv1"})
        AddRecent(g_, Path(name));
    EXPECT_EQ(g_.LastFileNum, 4);
    EXPECT_EQ(g_.LastFiles[0].sName, "e.sv1");
    EXPECT_EQ(g_.LastFiles[3].sName, "b.sv1");
    // "C.SV1" differs from "c.sv1" only in case, so it takes a new top entry rather than moving
    // the old one up. Its menu caption is "&1. " followed by the name.
    AddRecent(g_, Path("C.SV1"));
    EXPECT_EQ(g_.LastFileNum, 4);
    EXPECT_EQ(g_.LastFiles[0].sName, "C.SV1");
    EXPECT_EQ(g_.LastFiles[1].sName, "e.sv1");
    EXPECT_EQ(g_.Menu.items[MI_FileLast0].caption, "&1. C.SV1");
}

struct TRecentCase {
    const char* name;
    std::vector<std::string> added; // in order, relative to the folder
    std::vector<std::string> shown; // the entries' names, top first
};

// One entry per file: the same path, however spelt, moves up; names that
// differ only in case are different files and keep an entry each.
TEST_F(FileCommandsTest, RecentFilesHoldOneEntryPerFile)
{
    // "sub/../game.sv1" counts as the same path as "game.sv1" even though "sub" does not exist,
    // whereas case variants stay separate entries, newest first.
    const TRecentCase cases[] = {
        {"the same path again", {"game.sv1", "other.sv1", "game.sv1"}, {"game.sv1", "other.sv1"}},
        {"another spelling of the path",
         {"game.sv1", "other.sv1", "sub/../game.sv1"},
         {"game.sv1", "other.sv1"}},
        {"names differing in case", {"game.sv1", "Game.sv1"}, {"Game.sv1", "game.sv1"}},
        {"extensions differing in case", {"game.sv1", "game.SV1"}, {"game.SV1", "game.sv1"}},
        {"three spellings of one name",
         {"autosaved.sv1", "Autosaved.sv1", "AUTOSAVED.SV1"},
         {"AUTOSAVED.SV1", "Autosaved.sv1", "autosaved.sv1"}},
    };
    for (const TRecentCase& c : cases) {
        // Setting the count to zero empties the list between cases.
        g_.LastFileNum = 0;
        for (const std::string& name : c.added)
            AddRecent(g_, Path(name));
        std::vector<std::string> shown;
        for (int32_t i = 0; i < g_.LastFileNum; ++i)
            shown.push_back(g_.LastFiles[i].sName);
        EXPECT_EQ(shown, c.shown) << c.name;
        // The top entry keeps the spelling added last, for example ".../sub/../game.sv1", while
        // its shown name is "game.sv1".
        EXPECT_EQ(g_.LastFiles[0].sPath, Path(c.added.back())) << c.name;
    }
}

struct TSaveTargetCase {
    const char* name;
    const char* solve; // the game's file, relative to the folder
    bool asked;        // the autosave file: Save asks for a name
};

// Only the autosave path itself is not the player's file; a saved game
// called "Autosaved.sv1" beside it is.
TEST_F(FileCommandsTest, SaveAsksForANameOnlyInsteadOfTheAutoSaveFile)
{
    // "./autosaved.sv1" still names the autosave file, so Save asks for a name. The case variants
    // are different files and are saved to directly.
    const TSaveTargetCase cases[] = {
        {"the autosave file", "autosaved.sv1", true},
        {"the autosave file through a dot step", "./autosaved.sv1", true},
        {"first letter in capitals", "Autosaved.sv1", false},
        {"extension in capitals", "autosaved.SV1", false},
    };
    for (const TSaveTargetCase& c : cases) {
        fe_.dialogs.clear();
        fe_.dialogAnswer = Path("named.sv1");
        g_.Files.sSolve = Path(c.solve);
        MarkModified(g_);
        ASSERT_TRUE(SaveCommand(g_)) << c.name;
        EXPECT_EQ(fe_.dialogs.size(), c.asked ? 1u : 0u) << c.name;
        const std::string target = c.asked ? Path("named.sv1") : Path(c.solve);
        EXPECT_EQ(g_.Files.sSolve, target) << c.name;
        EXPECT_TRUE(fs::exists(target)) << c.name;
        EXPECT_FALSE(g_.bModified) << c.name;
    }
}

struct TSaveAsCase {
    const char* answer; // the dialog's choice, relative to the folder
    const char* file;   // what is saved
};

// The extension is known in any case; a name without it gets it.
TEST_F(FileCommandsTest, SaveAsAddsTheExtensionOnlyWhenItIsMissing)
{
    // The extension check ignores case and looks only at the last suffix: "mine.sv1.old" becomes
    // "mine.sv1.old.sv1" and "mine.sv" becomes "mine.sv.sv1".
    const TSaveAsCase cases[] = {
        {"mine", "mine.sv1"},
        {"mine.sv1", "mine.sv1"},
        {"MINE.SV1", "MINE.SV1"},
        {"Mine.Sv1", "Mine.Sv1"},
        {"mine.sv1.old", "mine.sv1.old.sv1"},
        {"mine.sv", "mine.sv.sv1"},
    };
    // All cases use the same g_, and each successful Save As moves sSolve to the file just
    // written.
    for (const TSaveAsCase& c : cases) {
        fe_.dialogAnswer = Path(c.answer);
        ASSERT_TRUE(SaveAsCommand(g_)) << c.answer;
        EXPECT_EQ(g_.Files.sSolve, Path(c.file)) << c.answer;
        EXPECT_TRUE(fs::exists(Path(c.file))) << c.answer;
    }
}

// A game with every piece at its place in the picture.
void Solve(TGame& g)
{
    // Each piece is put in MW_SIDE0, unrotated, in group 0, at its own offset within the picture
    // shifted by (50, 40). Because the shift is the same for every piece, the layout matches the
    // picture. PieceRecalc runs per piece and SortPieces runs once at the end.
    const int32_t n = PieceCount(g);
    for (int32_t k = 0; k < n; ++k) {
        TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        t.window = MW_SIDE0;
        t.rotation = 0;
        t.group = 0;
        t.x = 50 + t.pieceLeft;
        t.y = 40 + t.pieceTop;
        PieceRecalc(CutJobOf(g), k);
    }
    SortPieces(g, false);
}

// Compares rows top to top+height-1 byte by byte at 3 bytes per pixel. Images of different widths
// never match. Heights are not checked, so the band must lie inside both images.
bool BandsAlike(const TMyBmp& a, const TMyBmp& b, int32_t top, int32_t height)
{
    if (a.width != b.width)
        return false;
    for (int32_t y = top; y < top + height; ++y)
        if (std::memcmp(BmpRowPtr(a, y), BmpRowPtr(b, y), static_cast<size_t>(a.width) * 3) != 0)
            return false;
    return true;
}

// Looks for any pixel that is not white (0xFFFFFF) in the rows, skipping the first and last
// column, which belong to the black frame.
bool BandHasInk(const TMyBmp& b, int32_t top, int32_t height)
{
    for (int32_t y = top; y < top + height; ++y)
        for (int32_t x = 1; x < b.width - 1; ++x)
            if (BmpGetPixel(b, x, y) != 0xFFFFFF)
                return true;
    return false;
}

TEST_F(FileCommandsTest, TheSolvedImageIsThePictureWithTwoLines)
{
    TFieldGameSetup setup;
    setup.emboss = 0;
    setup.wood = 0;
    // Rotation is switched on so that clearing CurJigP.Rotate later has something to change in the
    // second line.
    setup.rotate = true;
    TGame g;
    ASSERT_TRUE(MakeGame(g, setup));
    Solve(g);
    // The selected flag must neither tint the image nor be cleared by building it.
    g.Pieces[3].selected = true; // never tinted on the image
    const int32_t W = g.PicBmp[0].width, H = g.PicBmp[0].height;
    TMyBmp img;
    ASSERT_TRUE(BuildSolvedImage(g, "01/02/2030", img));
    ASSERT_EQ(img.width, W + 2);
    // For example, 1 frame row + H picture rows + 1 black row + a 24-row band + 1 black row + a
    // 24-row band + 1 frame row gives H+52. The rows checked below are 0, H+1, H+26 and H+51.
    ASSERT_EQ(img.height, H + 52);
    EXPECT_TRUE(g.Pieces[3].selected);
    // Every pixel of the picture comes back from exactly its piece.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            ASSERT_EQ(BmpGetPixel(img, x + 1, y + 1), BmpGetPixel(g.PicBmp[0], x, y))
                << x << "," << y;
    // A black frame of one pixel, the margin row between the bands black.
    for (int32_t x = 0; x < W + 2; ++x) {
        ASSERT_EQ(BmpGetPixel(img, x, 0), 0);
        ASSERT_EQ(BmpGetPixel(img, x, H + 1), 0);
        ASSERT_EQ(BmpGetPixel(img, x, H + 26), 0);
        ASSERT_EQ(BmpGetPixel(img, x, H + 51), 0);
    }
    EXPECT_TRUE(BandHasInk(img, H + 2, 24));
    EXPECT_TRUE(BandHasInk(img, H + 27, 24));

    // No info text prints "Unknown image"; blank lines are left out.
    const std::string date = "01/02/2030";
    // Rebuilds the whole image with the given info text. Only the first band's rows are compared
    // afterwards.
    auto band1 = [&](const std::string& info) {
        g.InfoText = info;
        TMyBmp b;
        EXPECT_TRUE(BuildSolvedImage(g, date, b));
        return b;
    };
    EXPECT_TRUE(BandsAlike(band1(""), band1("Unknown image"), H + 2, 24));
    EXPECT_TRUE(BandsAlike(band1("  \r\n\nA bay\n \n"), band1("A bay"), H + 2, 24));
    EXPECT_FALSE(BandsAlike(band1("A bay"), band1("A cove"), H + 2, 24));

    // The second line tells rotation and border.
    TMyBmp rotated = band1("x");
    g.CurJigP.Rotate = 0;
    TMyBmp plain = band1("x");
    EXPECT_FALSE(BandsAlike(rotated, plain, H + 27, 24));
    EXPECT_TRUE(BandsAlike(rotated, plain, H + 2, 24));
}

TEST_F(FileCommandsTest, SaveSolvedImageWritesABitmapWhereThePlayerSays)
{
    // An empty answer cancels, so nothing is saved. The suggested name is the pictures folder plus
    // the jigsaw name plus ".bmp".
    fe_.imageAnswer.clear();
    EXPECT_FALSE(SaveSolvedImage(g_));
    EXPECT_EQ(fe_.imageAsked, g_.Files.sPicturesDir + "Lighthouse.bmp");

    fe_.imageAnswer = Path("solved.bmp");
    ASSERT_TRUE(SaveSolvedImage(g_));
    TMyBmp read;
    ASSERT_TRUE(BmpReadFile(Path("solved.bmp"), read, nullptr));
    EXPECT_EQ(read.width, g_.PicBmp[0].width + 2);
    EXPECT_EQ(read.height, g_.PicBmp[0].height + 52);

    fe_.messages.clear();
    // Writing into a missing folder fails and shows exactly one message.
    fe_.imageAnswer = Path("missing/solved.bmp");
    EXPECT_FALSE(SaveSolvedImage(g_));
    EXPECT_EQ(fe_.messages.size(), 1u);
}

TEST_F(FileCommandsTest, TheMenuRunsTheFileCommands)
{
    fe_.dialogAnswer = Path("menu.sv1");
    EXPECT_TRUE(RunFileCommand(g_, MI_FileSaveAs));
    EXPECT_TRUE(fs::exists(Path("menu.sv1")));
    EXPECT_EQ(g_.LastFiles[0].sPath, Path("menu.sv1"));
    // MI_GameGlass is not a File command, so RunFileCommand returns false for it.
    EXPECT_FALSE(RunFileCommand(g_, MI_GameGlass));
    // A recent saved game reopens without a dialog.
    fe_.dialogs.clear();
    // Piece 0 is moved so that reopening the saved file via MI_FileLast0 visibly replaces its
    // position with the saved one.
    g_.Pieces[0].x = 4321;
    EXPECT_TRUE(RunFileCommand(g_, MI_FileLast0));
    EXPECT_TRUE(fe_.dialogs.empty());
    EXPECT_NE(g_.Pieces[0].x, 4321);
}

} // namespace
