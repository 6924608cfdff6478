// The sample saved games of data/jigsaws/ (tools/gen_sample_games.cpp): each
// opens as the game opens a saved game and holds what the tool played, and
// a first run puts them into the player's Saved Games folder.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "app/game.h"
#include "app/newgame.h"
#include "app/paths.h"
#include "files/savegame.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/win.h"
#include "tests/support/fakefrontend.h"
#include "tests/support/filebytes.h"
#include "tests/support/temphome.h"
#include "tools/sample_games.h"

namespace fs = std::filesystem;

namespace {

// A few hundred kilobytes each: a new player's folder, not a download.
constexpr std::uintmax_t MAX_SAMPLE_BYTES = 600 * 1024;

std::string Shipped(const TSampleGame& s)
{
    return std::string(VELOR_SOURCE_DIR) + "/data/jigsaws/" + s.file;
}

} // namespace

TEST(SampleGames, EachOpensAndHoldsWhatItWasPlayedAs)
{
    TTempHome home("samplegames-open");
    for (const TSampleGame& s : SAMPLE_GAMES) {
        SCOPED_TRACE(s.file);
        const std::string path = Shipped(s);
        ASSERT_TRUE(fs::is_regular_file(path));
        EXPECT_LE(fs::file_size(path), MAX_SAMPLE_BYTES);

        TGame g;
        TFakeFrontEnd fe;
        g.FrontEnd = &fe;
        SetupPaths(g, ExecutableDataDir());
        ASSERT_TRUE(LoadLanguage(g, g.Files.sLangDir + "english.lng"));
        MenuInit(g);
        WinInitAll(g);
        ASSERT_TRUE(FieldSetup(g, 1024, 640, 1024, 640));
        g.bMainReady = true;
        TSaveRead examined;
        ASSERT_TRUE(ReadSavedGame(g, path, SAVE_EXAMINE, examined)) << examined.Error.key;
        ASSERT_TRUE(StartGame(g, path));
        EXPECT_TRUE(fe.messages.empty()) << fe.messages.front();
        EXPECT_EQ(g.Files.sSolve, path);
        EXPECT_EQ(g.Files.sJigName + ".vlr", s.jigsaw);
        EXPECT_EQ(g.CurJigP.Level, s.level);
        EXPECT_EQ(g.CurJigP.ShapeStyle, s.shapeStyle);
        EXPECT_EQ(g.CurJigP.GameSeed, static_cast<int32_t>(s.seed));

        const int32_t n = PieceCount(g);
        std::map<int32_t, int32_t> jigSizes;
        int32_t inWindow[MW_THUMB] = {};
        int32_t figures = 0;
        for (int32_t k = 0; k < n; ++k) {
            const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
            ++jigSizes[t.group];
            ASSERT_LT(t.window, MW_THUMB);
            ++inWindow[t.window];
            figures += t.figure;
        }
        int32_t largest = 0;
        for (const auto& [group, size] : jigSizes)
            largest = std::max(largest, size);
        EXPECT_EQ(largest, s.joined == SAMPLE_HALF ? n / 2 : s.joined);
        EXPECT_EQ(inWindow[MW_SIDE1], s.onSecondSide);
        for (int32_t p = 0; p < 4; ++p) {
            EXPECT_EQ(inWindow[MW_POCKET0 + p], s.inPockets[p]) << "pocket " << p + 1;
            // A pocket holding pieces is shown, with their count in its caption.
            EXPECT_EQ(g.Field.win[MW_POCKET0 + p].visible, s.inPockets[p] > 0) << p + 1;
        }
        EXPECT_EQ(figures > 0, s.shapeStyle == 3);
    }
}

TEST(SampleGames, AFirstRunCopiesThemIntoSavedGames)
{
    TTempHome home("samplegames-copy");
    TGame first;
    SetupPaths(first, ExecutableDataDir());
    ASSERT_TRUE(first.Files.bFirstRun);
    for (const TSampleGame& s : SAMPLE_GAMES) {
        const std::string copy = first.Files.sSolveDir + s.file;
        ASSERT_TRUE(fs::exists(copy)) << s.file;
        EXPECT_EQ(ReadBytes(copy), ReadBytes(Shipped(s))) << s.file;
    }
    // Once the settings exist, a sample the player deleted stays deleted.
    std::ofstream(first.Files.sIniFile) << "[Main]\n";
    fs::remove(first.Files.sSolveDir + SAMPLE_GAMES[0].file);
    TGame second;
    SetupPaths(second, ExecutableDataDir());
    EXPECT_FALSE(second.Files.bFirstRun);
    EXPECT_FALSE(fs::exists(second.Files.sSolveDir + SAMPLE_GAMES[0].file));
}
