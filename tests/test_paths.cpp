// Start-up paths, the user's XDG folders and the first-run copies, run in a
// temporary home with a fake installation folder.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/checkinstall.h"
#include "app/game.h"
#include "app/paths.h"
#include "library/listfiles.h"
#include "platform/xdg.h"
#include "tests/support/temphome.h"

namespace fs = std::filesystem;

namespace {

// The whole file is read as bytes, so CR characters survive. A missing file reads as an empty
// string.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parent folders are created first, so one call can write a deep path. Binary mode keeps "\r\n"
// exactly as given.
void WriteFile(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Only direct entries are listed, not subfolders. The names are sorted, so comparisons do not
// depend on the directory's iteration order.
std::vector<std::string> Entries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A temporary root holding the home folder and the installation folder; the
// environment points into it for the test and is restored afterwards.
class PathsTest : public testing::Test {
  protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The temporary home is named after the current test, so each test gets its own root, home
        // and installation folder.
        temp_.emplace(std::string("paths-") + info->name());
        root_ = temp_->Root();
        home_ = temp_->Home();
        install_ = root_ / "install";
        fs::create_directories(install_);
    }
    // Resetting the optional destroys the TTempHome, which restores the environment before the
    // next test.
    void TearDown() override { temp_.reset(); }

    // The installation: distributed jigsaws, the download list's jigsaws,
    // sample games and files that must stay behind (".sv" and ".sv12" are
    // not saved games).
    void MakeInstall()
    {
        const fs::path jig = install_ / "jigsaws";
        // The list mixes two good names (one padded with spaces and ended by CRLF) with a blank
        // line, a path out of the folder, a subfolder path and "..". Only dist1.vlr and Dist2.vlr
        // are expected to survive.
        WriteFile(jig / "distjiglist.txt",
                  "dist1.vlr\n  Dist2.vlr  \r\n\n../evil.vlr\nsub/x.vlr\n..\n");
        WriteFile(jig / "dist1.vlr", "d1");
        WriteFile(jig / "Dist2.vlr", "d2");
        WriteFile(jig / "extra.vlr", "ex");
        WriteFile(jig / "other.vlr", "ot");
        WriteFile(jig / "sub" / "x.vlr", "sx");
        WriteFile(jig / "sample.sv1", "s1");
        WriteFile(jig / "short.sv", "s0");
        WriteFile(jig / "long.sv12", "s12");
        WriteFile(jig / "README", "r");
        // This is the file that "../evil.vlr" would reach, placed so that a copy escaping the
        // folder would show up.
        WriteFile(install_ / "evil.vlr", "evil");
        WriteFile(install_ / "autosaved.sv1", "auto");
        // The download list names extra, which exists as extra.vlr, and missingone, which has no
        // file. Only extra.vlr is expected in the player's jigsaws.
        WriteFile(install_ / "thumb" / "jiglist.txt", "extra\r\nmissingone\n\n");
    }

    std::string Install() const { return install_.string(); }

    // Held in an optional so it can be built in SetUp once the test name is known, and torn down
    // at a chosen point.
    std::optional<TTempHome> temp_;
    fs::path root_, home_, install_;
};

} // namespace

TEST(UserDirs, ParseValues)
{
    const std::string home = "/home/pat";
    struct Row {
        const char* text;
        const char* want;
    };
    // A value counts only when it is quoted and absolute or starts with $HOME followed by a slash
    // or the quote's end. A trailing slash is dropped, CRLF and escaped quotes are handled, and
    // the last matching line wins. Comments, unquoted or unclosed values, $HOMEX, a longer key
    // name and shell syntax all give "".
    const Row rows[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "/home/pat/Docs"},
        {"  XDG_DOCUMENTS_DIR = \"/srv/docs/\"\n", "/srv/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/pat"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/D\"\r\n", "/home/pat/D"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", "/home/pat/My \"Docs\""},
        {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "/home/pat/b"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"/d\"\n", "/d"},
        {"XDG_DOCUMENTS_DIR=\"relative/x\"\n", ""},
        {"# XDG_DOCUMENTS_DIR=\"$HOME/c\"\n", ""},
        {"XDG_DOCUMENTS_DIR=$HOME/unquoted\n", ""},
        {"XDG_DOCUMENTS_DIR=\"$HOMEX/x\"\n", ""},
        {"XDG_DOCUMENTS_DIRS=\"/x\"\n", ""},
        {"XDG_DOCUMENTS_DIR=\"/never/closed\n", ""},
        {"XDG_DOCUMENTS_DIR=\"$(rm -rf ~)\"\n", ""},
        {"XDG_DOCUMENTS_DIR=", ""},
        {"", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ParseUserDirsValue(r.text, "XDG_DOCUMENTS_DIR", home), r.want) << r.text;
    // With an empty home the $HOME form cannot be resolved, so it gives "".
    EXPECT_EQ(ParseUserDirsValue("XDG_DOCUMENTS_DIR=\"$HOME/x\"", "XDG_DOCUMENTS_DIR", ""), "");
}

TEST_F(PathsTest, XdgFoldersFollowTheEnvironment)
{
    const std::string home = home_.string();
    EXPECT_EQ(HomeDir(), home);
    // No user-dirs file: the usual names below the home.
    EXPECT_EQ(XdgDocumentsDir(), home + "/Documents");
    EXPECT_EQ(XdgPicturesDir(), home + "/Pictures");
    EXPECT_EQ(XdgDataHome(), home + "/.local/share");

    WriteFile(home_ / ".config" / "user-dirs.dirs",
              "# written by a test\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
              "XDG_PICTURES_DIR=\"/media/bilder\"\n");
    EXPECT_EQ(XdgDocumentsDir(), home + "/Dokumente");
    EXPECT_EQ(XdgPicturesDir(), "/media/bilder");

    // XDG_CONFIG_HOME moves the file; a relative value is ignored.
    WriteFile(root_ / "cfg" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n");
    // An absolute XDG_CONFIG_HOME moves the file, and a folder the new file does not name falls
    // back to its default. A relative value is ignored, so the file under ~/.config applies again.
    setenv("XDG_CONFIG_HOME", (root_ / "cfg").c_str(), 1);
    EXPECT_EQ(XdgDocumentsDir(), home + "/Elsewhere");
    EXPECT_EQ(XdgPicturesDir(), home + "/Pictures");
    setenv("XDG_CONFIG_HOME", "cfg", 1);
    EXPECT_EQ(XdgDocumentsDir(), home + "/Dokumente");

    // The trailing slash is trimmed, and a relative XDG_DATA_HOME falls back to ~/.local/share.
    setenv("XDG_DATA_HOME", (root_ / "data/").c_str(), 1);
    EXPECT_EQ(XdgDataHome(), (root_ / "data").string());
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(XdgDataHome(), home + "/.local/share");

    // TempDir follows the temporary home's TMPDIR. A relative TMPDIR falls back to /tmp.
    EXPECT_EQ(TempDir(), (root_ / "tmp").string());
    setenv("TMPDIR", "not/absolute", 1);
    EXPECT_EQ(TempDir(), "/tmp");
}

TEST(UserDirs, ExecutableFolders)
{
    // This is the test binary's own folder. The data folder always ends in '/', and it is the
    // program folder itself when a jigsaws folder sits beside it, otherwise the normalized
    // VELOR_DATA_FROM_BIN path.
    const std::string exe = ExecutableDir();
    EXPECT_TRUE(fs::exists(fs::path(exe) / "velor_tests")) << exe;
    const std::string data = ExecutableDataDir();
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data.back(), '/');
    if (fs::is_directory(fs::path(exe) / "jigsaws"))
        EXPECT_EQ(data, exe + "/");
    else
        EXPECT_EQ(data, (fs::path(exe) / VELOR_DATA_FROM_BIN).lexically_normal().string());
}

TEST_F(PathsTest, FirstStartFillsPathsAndCopies)
{
    MakeInstall();
    // A settings file beside the program is copied to the app data folder on the first start.
    WriteFile(install_ / "velor.ini", "[old settings]\n");
    TGame g;
    SetupPaths(g, Install());
    const FILE_NAMES& f = g.Files;
    const std::string home = home_.string();
    const std::string user = home + "/Documents/Orbane Games/Velor Jigsaw Holvane/";
    const std::string appData = home + "/.local/share/Velor Jigsaw Holvane/";
    const std::string exe = Install() + "/";

    struct Row {
        const char* field;
        std::string got, want;
    };
    // Every FILE_NAMES path is derived from the home, the XDG folders and the installation folder
    // given to SetupPaths. The jig and solve names stay empty until something is loaded.
    const Row rows[] = {
        {"sExeDir", f.sExeDir, exe},
        {"sDocsDir", f.sDocsDir, home + "/Documents/"},
        {"sMakerDir", f.sMakerDir, home + "/Documents/Orbane Games/"},
        {"sUserDir", f.sUserDir, user},
        {"sAppDataDir", f.sAppDataDir, appData},
        {"sPicturesDir", f.sPicturesDir, home + "/Pictures/"},
        {"sTempDir", f.sTempDir, (root_ / "tmp").string() + "/"},
        {"sIniFile", f.sIniFile, appData + "velor.ini"},
        // Scratch copies carry the process, so two games never share one.
        {"sTempBmp", f.sTempBmp, appData + "~vjtemp." + std::to_string(::getpid()) + ".bmp"},
        {"sTempEmf", f.sTempEmf, appData + "~temp." + std::to_string(::getpid()) + ".emf"},
        {"sJigListTxt", f.sJigListTxt, appData + "_jigsaws.txt"},
        {"sHeaderTxt", f.sHeaderTxt, appData + "_header.txt"},
        {"sThumbJpg", f.sThumbJpg, appData + "_thumb.jpg"},
        {"sSolveDir", f.sSolveDir, user + "Saved Games/"},
        {"sTempSolve", f.sTempSolve, user + "Saved Games/velor.svt"},
        {"sAutoSave", f.sAutoSave, user + "Saved Games/autosaved.sv1"},
        {"sUserJigDir", f.sUserJigDir, user + "Jigsaws/"},
        {"sJigDir", f.sJigDir, exe + "jigsaws/"},
        {"sJigDir2", f.sJigDir2, exe + "jigsaws/"},
        {"sThumbDir", f.sThumbDir, exe + "thumb/"},
        {"sPicDat", f.sPicDat, exe + "pic_velor.dat"},
        {"sLangDir", f.sLangDir, exe + "language/"},
        {"sBkgDir", f.sBkgDir, exe + "bkg-pics/"},
        {"sReportFile", f.sReportFile, home + "/Documents/velor-report.txt"},
        {"sJigExt", f.sJigExt, ".vlr"},
        {"sSolveExt", f.sSolveExt, ".sv1"},
        {"sJig", f.sJig, ""},
        {"sSolve", f.sSolve, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.got, r.want) << r.field;
    EXPECT_FALSE(f.bJigLoaded);

    // A fresh account had no Documents or data folder: both chains exist now.
    for (const std::string& dir : {appData, user, f.sUserJigDir, f.sSolveDir})
        EXPECT_TRUE(fs::is_directory(dir)) << dir;

    // Settings beside the program are taken over; still the first run.
    EXPECT_TRUE(f.bFirstRun);
    EXPECT_EQ(ReadAll(f.sIniFile), "[old settings]\n");

    // Hostile list lines are dropped; the others are trimmed.
    EXPECT_EQ(f.DistJigList, (std::vector<std::string>{"dist1.vlr", "Dist2.vlr"}));
    EXPECT_EQ(f.DistJigNum, 2);
    EXPECT_EQ(f.JigList, (std::vector<std::string>{"extra", "missingone"}));
    EXPECT_EQ(f.JigListNum, 2);

    // Copied to the player: the distributed names and the download list's names with ".vlr" added.
    // missingone is skipped without error, and other.vlr and sub/x.vlr stay behind. Only ".sv1"
    // files become saved games.
    EXPECT_EQ(Entries(f.sUserJigDir),
              (std::vector<std::string>{"Dist2.vlr", "dist1.vlr", "extra.vlr"}));
    EXPECT_EQ(ReadAll(f.sUserJigDir + "extra.vlr"), "ex");
    EXPECT_EQ(Entries(f.sSolveDir), (std::vector<std::string>{"autosaved.sv1", "sample.sv1"}));
    // Nothing reached outside the jigsaw folder, and the sources are intact.
    EXPECT_FALSE(fs::exists(user + "evil.vlr"));
    EXPECT_EQ(Entries(user), (std::vector<std::string>{"Jigsaws", "Saved Games"}));
    EXPECT_TRUE(fs::exists(install_ / "jigsaws" / "dist1.vlr"));
    EXPECT_TRUE(fs::exists(install_ / "velor.ini"));
}

TEST_F(PathsTest, SecondStartRestoresOnlyDistributedJigsaws)
{
    MakeInstall();
    TGame first;
    SetupPaths(first, Install());
    EXPECT_TRUE(first.Files.bFirstRun);
    // Nothing was beside the program on this start, so no settings file exists yet.
    EXPECT_FALSE(fs::exists(first.Files.sIniFile)); // nothing beside the program to copy
    WriteFile(first.Files.sIniFile, "[mine]\n");    // what saving the settings leaves

    const FILE_NAMES& f = first.Files;
    // Between starts the player deletes a distributed jigsaw, a downloaded jigsaw and both saved
    // games, and overwrites the other distributed jigsaw.
    fs::remove(f.sUserJigDir + "dist1.vlr");
    fs::remove(f.sUserJigDir + "extra.vlr");
    fs::remove(f.sSolveDir + "sample.sv1");
    fs::remove(f.sAutoSave);
    WriteFile(f.sUserJigDir + "Dist2.vlr", "player's own");
    WriteFile(install_ / "velor.ini", "[beside the program]\n");

    TGame g;
    SetupPaths(g, Install());
    // The settings file exists from the first start, so this start is not the first. Only
    // dist1.vlr comes back; extra.vlr, the samples and the autosave do not, and the player's
    // Dist2.vlr is left as it is.
    EXPECT_FALSE(g.Files.bFirstRun);
    EXPECT_EQ(ReadAll(g.Files.sIniFile), "[mine]\n"); // never overwritten
    EXPECT_EQ(Entries(g.Files.sUserJigDir), (std::vector<std::string>{"Dist2.vlr", "dist1.vlr"}));
    EXPECT_EQ(ReadAll(g.Files.sUserJigDir + "Dist2.vlr"), "player's own");
    EXPECT_TRUE(Entries(g.Files.sSolveDir).empty());
}

TEST_F(PathsTest, UserDirsFileAndMissingLists)
{
    // A bare installation: no lists, no jigsaw folder at all.
    WriteFile(home_ / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    setenv("XDG_DATA_HOME", (root_ / "xdgdata").c_str(), 1);
    TGame g;
    // The installation path ends in a slash here, and sExeDir still ends in exactly one. The
    // missing lists give empty lists and zero counts, yet the user folders are still created, only
    // empty.
    SetupPaths(g, Install() + "/");
    const FILE_NAMES& f = g.Files;
    EXPECT_EQ(f.sExeDir, Install() + "/");
    EXPECT_EQ(f.sDocsDir, home_.string() + "/Dokumente/");
    EXPECT_EQ(f.sAppDataDir, (root_ / "xdgdata").string() + "/Velor Jigsaw Holvane/");
    EXPECT_TRUE(fs::is_directory(f.sAppDataDir));
    EXPECT_TRUE(fs::is_directory(f.sUserJigDir));
    EXPECT_TRUE(f.DistJigList.empty());
    EXPECT_EQ(f.DistJigNum, 0);
    EXPECT_TRUE(f.JigList.empty());
    EXPECT_EQ(f.JigListNum, 0);
    EXPECT_TRUE(Entries(f.sUserJigDir).empty());
    EXPECT_TRUE(Entries(f.sSolveDir).empty());
}

TEST_F(PathsTest, IsDistJigMatchesTheListedNameExactly)
{
    MakeInstall();
    TGame g;
    SetupPaths(g, Install());
    struct Row {
        const char* name;
        bool want;
    };
    // The match is exact and case-sensitive against the cleaned list. "../evil.vlr" fails because
    // that line was dropped when the list was read.
    for (Row r :
         {Row{"dist1.vlr", true}, Row{"DIST1.VLR", false}, Row{"Dist2.vlr", true},
          Row{"dist2.vlr", false}, // the list says Dist2.vlr: this one is the player's
          Row{"other.vlr", false}, Row{"dist1", false}, Row{"../evil.vlr", false}, Row{"", false}})
        EXPECT_EQ(IsDistJig(g.Files, r.name), r.want) << r.name;
}

TEST_F(PathsTest, CopyIfMissingNeverOverwrites)
{
    const fs::path src = root_ / "src.bin";
    const fs::path dstDir = root_ / "dst";
    WriteFile(src, std::string(100000, 'z'));
    fs::create_directories(dstDir);
    WriteFile(dstDir / "taken", "keep");
    fs::create_symlink(root_ / "nowhere", dstDir / "dangling");
    fs::create_directories(root_ / "a-folder");

    struct Row {
        const char* what;
        fs::path from, to;
        bool want;
    };
    // Only a fresh copy returns true. An existing target, even a dangling link, blocks the copy. A
    // missing source, a folder as source, and a missing target folder all fail, and the target
    // folder is not created.
    const Row rows[] = {
        {"fresh copy", src, dstDir / "fresh", true},
        {"target exists", src, dstDir / "taken", false},
        {"dangling link at target", src, dstDir / "dangling", false},
        {"source missing", root_ / "none", dstDir / "none", false},
        {"source is a folder", root_ / "a-folder", dstDir / "folder-copy", false},
        {"target folder missing", src, root_ / "no-dir" / "x", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CopyIfMissing(r.from.string(), r.to.string()), r.want) << r.what;
    // A 100000-byte source shows the whole content arrives. The blocked targets keep their own
    // content, the link stays a link, and the source remains.
    EXPECT_EQ(ReadAll(dstDir / "fresh"), std::string(100000, 'z'));
    EXPECT_EQ(ReadAll(dstDir / "taken"), "keep");
    EXPECT_TRUE(fs::is_symlink(dstDir / "dangling"));
    EXPECT_TRUE(fs::exists(src));
    // No temporary copy is left behind.
    EXPECT_EQ(Entries(dstDir), (std::vector<std::string>{"dangling", "fresh", "taken"}));
    // Empty paths on either side are refused.
    EXPECT_FALSE(CopyIfMissing("", (dstDir / "x").string()));
    EXPECT_FALSE(CopyIfMissing(src.string(), ""));
}

TEST_F(PathsTest, NameListsDropUnsafeLines)
{
    const fs::path list = root_ / "list.txt";
    // The byte-order mark is stripped from the first name, tabs and spaces are trimmed, and a last
    // line without a newline is kept. "..", ".", absolute paths, backslashes and blank lines are
    // dropped, while ".." inside a name is allowed.
    WriteFile(list, "\xEF\xBB\xBF"
                    "first.vlr\n\t second one.vlr \r\n..\n.\n/abs.vlr\n"
                    "a\\b.vlr\nok..name.vlr\n   \nlast.vlr");
    EXPECT_EQ(ReadNameList(list.string()), (std::vector<std::string>{"first.vlr", "second one.vlr",
                                                                     "ok..name.vlr", "last.vlr"}));
    EXPECT_TRUE(ReadNameList((root_ / "missing.txt").string()).empty());
    // Far larger than any real list: not read at all.
    WriteFile(list, std::string(2 * 1024 * 1024, 'a'));
    EXPECT_TRUE(ReadNameList(list.string()).empty());
}

// The build folder holds a complete installation; an empty installation
// folder is reported with what each part of the game would miss.
TEST_F(PathsTest, InstallCheckFindsWhatIsMissing)
{
    {
        TGame g;
        // The build folder, passed as the data folder, must hold every file the check looks for,
        // including a non-empty distributed list.
        SetupPaths(g, ExecutableDataDir());
        const TInstallCheck check = CheckInstallation(g.Files);
        EXPECT_TRUE(check.Ok()) << ::testing::PrintToString(check.missing);
        EXPECT_FALSE(g.Files.DistJigList.empty());
    }
    {
        TGame g;
        // The fake installation lacks each of these, and every one must be reported by a missing
        // path ending in its name.
        SetupPaths(g, Install());
        const TInstallCheck check = CheckInstallation(g.Files);
        EXPECT_FALSE(check.Ok());
        for (const char* name : {"distjiglist.txt", "english.lng", "english-help/index.html",
                                 "jiglist.txt", "wood1-1600.jpg", "resources/toolbar.png"}) {
            EXPECT_TRUE(std::any_of(check.missing.begin(), check.missing.end(),
                                    [&](const std::string& p) { return p.ends_with(name); }))
                << name;
        }
    }
}
