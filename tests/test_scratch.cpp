// Scratch files of a game that was killed: recognised by name, removed at
// the next start, while those of a game still running stay.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/paths.h"
#include "base/types.h"
#include "platform/savefile.h"
#include "tests/support/temphome.h"

namespace fs = std::filesystem;

namespace {

TEST(Scratch, OwnersFromNames)
{
    struct Row {
        const char* name;
        long owner;
    };
    const Row rows[] = {
        {"autosaved.sv1.~4242-7-0123abcd.part", 4242},
        {"Evening.sv1.~17-0-ffffffff.part", 17},
        {"a.~b.sv1.~99-12-a1b2c3d4.part", 99},
        {"~vjtemp.321.bmp", 321},
        // Near misses are the player's files and stay.
        {"autosaved.sv1.~4242-7-0123abc.part", 0},  // 7 hex digits
        {"autosaved.sv1.~4242-7-0123abcg.part", 0}, // not hex
        {"autosaved.sv1.~42x2-7-0123abcd.part", 0}, // pid not a number
        {"autosaved.sv1.~4242--0123abcd.part", 0},  // no counter
        {"autosaved.sv1.4242-7-0123abcd.part", 0},  // no ".~"
        {"film.part", 0},
        {"~vjtemp.bmp", 0},
        {"~vjtemp.12a.bmp", 0},
        {"~vjtemp.12", 0},
        {"~vjtempo.12.bmp", 0},
        {"~vjtemp.99999999999.bmp", 0}, // no such pid
    };
    for (const Row& r : rows)
        EXPECT_EQ(ScratchOwner(r.name, "~vjtemp"), r.owner) << r.name;
}

// Starts a save in a child process and stops it there: killed (the save's
// temporary stays behind, as after a crash) or kept running until release.
struct TChildSave {
    pid_t pid = -1;
    int release = -1;
};

TChildSave SaveInChild(const std::string& target, bool kill)
{
    int ready[2], hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only the parent may hold the write end, or the read below never
        // sees the end of the pipe.
        ::close(ready[0]);
        ::close(hold[1]);
        TSaveFile f(target);
        const char bytes[] = "half a game";
        const bool ok = f.Open() && f.Write(bytes, sizeof bytes);
        char c = ok ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        if (kill)
            ::raise(SIGKILL);
        (void)!::read(hold[0], &c, 1);
        ::_exit(0); // no destructor: the temporary stays, as after a kill
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char c = 'n';
    const bool started = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
    if (!started)
        return {};
    if (kill) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(hold[1]);
        return {pid, -1};
    }
    return {pid, hold[1]};
}

std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Scratch, AStartRemovesWhatKilledGamesLeftAndNothingElse)
{
    TTempHome home("scratch");
    FILE_NAMES f;
    f.sSolveDir = (home.Root() / "saved").string() + "/";
    f.sAppDataDir = (home.Root() / "data").string() + "/";
    f.sUserJigDir = (home.Root() / "jigsaws").string() + "/";
    fs::create_directories(f.sSolveDir);
    fs::create_directories(f.sAppDataDir);
    fs::create_directories(f.sUserJigDir);
    const std::string autosave = f.sSolveDir + "autosaved.sv1";
    const std::string mine = f.sSolveDir + "Evening.sv1";

    const TChildSave killed = SaveInChild(autosave, true);
    const TChildSave running = SaveInChild(mine, false);
    ASSERT_GT(killed.pid, 0);
    ASSERT_GT(running.pid, 0);
    // What else lies there: the player's files, a killed game's picture
    // scratch copy and the fixed name of an earlier version.
    for (const std::string& name :
         {f.sSolveDir + "Evening.sv1.part", f.sSolveDir + "notes.txt",
          f.sAppDataDir + "~vjtemp." + std::to_string(killed.pid) + ".bmp",
          f.sAppDataDir + "~vjtemp.bmp"})
        std::ofstream(name) << "x";
    ASSERT_EQ(Names(f.sSolveDir).size(), 4u);
    // A download the killed game was unpacking, and one of a running game.
    const std::string unpacking = ".velor-unpack." + std::to_string(running.pid) + ".b2c3d4";
    fs::create_directories(f.sUserJigDir + ".velor-unpack." + std::to_string(killed.pid) +
                           ".a1b2c3/half");
    fs::create_directories(f.sUserJigDir + unpacking);

    EXPECT_EQ(CleanScratchFiles(f), 4);
    EXPECT_EQ(Names(f.sUserJigDir), std::vector<std::string>{unpacking});
    const std::vector<std::string> left = Names(f.sSolveDir);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0], "Evening.sv1.part");
    EXPECT_EQ(ScratchOwner(left[1]), running.pid) << left[1];
    EXPECT_EQ(left[2], "notes.txt");
    EXPECT_TRUE(Names(f.sAppDataDir).empty());

    ::close(running.release);
    int status = 0;
    ::waitpid(running.pid, &status, 0);
    // Gone now, so the next start takes its file and folder as well.
    EXPECT_EQ(CleanScratchFiles(f), 2);
    EXPECT_TRUE(Names(f.sUserJigDir).empty());
}

} // namespace
