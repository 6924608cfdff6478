// A new game: the seed rule, the spread of loose pieces, determinism by seed,
// and opening real jigsaw files (good and damaged).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "app/newgame.h"
#include "cutting/rotate.h"
#include "files/jigfile.h"
#include "files/savegame.h"
#include "tests/support/fieldgame.h"
#include "tests/support/messages.h"

namespace {

// One seed text, whether ParseSeed should accept it, and the seed it must yield when accepted.
struct TSeedCase {
    const char* text;
    bool valid;
    int32_t seed;
};

// Rows cover both signs, the int32 upper limit and one past it, trailing letters, empty text, a
// leading space, a lone sign and a value far past 32 bits; rejected rows carry 0, which is never
// checked.
const TSeedCase kSeedCases[] = {
    {"12345", true, 12345},   {"-7", true, -7},
    {"+8", true, 8},          {"2147483647", true, INT32_MAX},
    {"2147483648", false, 0}, {"12a", false, 0},
    {"", false, 0},           {" 5", false, 0},
    {"-", false, 0},          {"99999999999999", false, 0},
};

TEST(NewGame, SeedTextIsAWholeNumberOrIgnored)
{
    for (const TSeedCase& c : kSeedCases) {
        // Starts at -1 so an accepted parse has to overwrite it; what a rejected parse leaves here
        // is not checked.
        int32_t seed = -1;
        EXPECT_EQ(ParseSeed(c.text, seed), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(seed, c.seed) << c.text;
        }
    }
}

// Gathers the (x, y) of the first n pieces as a set, so a comparison checks which spots are taken
// but not which piece took each; equal spots collapse into one entry.
std::set<std::pair<int32_t, int32_t>> Positions(const TGame& g, int32_t n)
{
    std::set<std::pair<int32_t, int32_t>> s;
    for (int32_t i = 0; i < n; ++i)
        s.insert({g.Pieces[static_cast<size_t>(i)].x, g.Pieces[static_cast<size_t>(i)].y});
    return s;
}

TEST(NewGame, GridSpreadAddsAColumnAndLeavesARowBelow)
{
    // 16 loose pieces on a 1000 x 500 field: 6 columns by 2 rows is short,
    // and 2 x 7 < 6 x 3, so 7 columns; two pieces go to a third row.
    TGame g;
    RectSetLTWH(g.Field.fieldRect, 0, 0, 1000, 500);
    g.Field.SideW = 1000;
    g.Field.SideH = 500;
    g.CurJigP.MarginS = 10;
    g.CurJigP.TileS = 40;
    // One slot more than TotalTileNum is allocated; only the first 16 positions are compared.
    AllocPieces(g, 17);
    g.CurJigP.TotalTileNum = 16;
    // A distinct group per piece makes all 16 loose, so every one is spread.
    for (int32_t i = 0; i < 16; ++i)
        g.Pieces[static_cast<size_t>(i)].group = i;
    g.Rnd.Seed(3);
    SpreadPieces(g, MW_SIDE0, true);
    std::set<std::pair<int32_t, int32_t>> expected;
    for (int32_t j = 0; j < 16; ++j)
        expected.insert({(j % 7) * 980 / 7 + 10, (j / 7) * 480 / 2 + 10});
    EXPECT_EQ(Positions(g, 16), expected);
}

TEST(NewGame, SpreadMovesOnlyLoosePiecesOfTheWindow)
{
    TGame g;
    RectSetLTWH(g.Field.fieldRect, 0, 0, 800, 600);
    g.Field.SideW = 800;
    g.Field.SideH = 600;
    g.CurJigP.MarginS = 10;
    g.CurJigP.TileS = 40;
    g.CurJigP.BorderStyle = 1;
    AllocPieces(g, 7);
    g.CurJigP.TotalTileNum = 6; // the last one is the frame
    const int32_t groups[6] = {0, 1, 1, 3, 4, 5};
    for (int32_t i = 0; i < 6; ++i) {
        TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        t.group = groups[i];
        // -1 marks a piece as unplaced, so any piece SpreadPieces moves shows a different x.
        t.x = t.y = -1;
    }
    g.Pieces[3].window = MW_POCKET0;
    // The frame shares group 5 with no one but must stay anyway.
    g.Rnd.Seed(9);
    SpreadPieces(g, MW_SIDE0, false);
    // Pieces 1 and 2 share group 1, piece 3 sits in a pocket window and 5 is the frame, so none of
    // them may move.
    for (int32_t i : {1, 2, 3, 5})
        EXPECT_EQ(g.Pieces[static_cast<size_t>(i)].x, -1) << i;
    for (int32_t i : {0, 4}) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        EXPECT_GE(t.x, 10);
        // Bound: margin 10 plus the 800 field less two tile sizes of 40, so x < 730; y is bounded
        // the same way at 530.
        EXPECT_LT(t.x, 10 + 800 - 40 - 40);
        EXPECT_GE(t.y, 10);
        EXPECT_LT(t.y, 10 + 600 - 40 - 40);
    }
}

// Everything a seed decides.
std::vector<int32_t> GameRecord(const TGame& g)
{
    // Twelve values per piece, laid end to end for PieceCount(g) pieces, so two games compare with
    // one vector equality.
    std::vector<int32_t> v;
    for (int32_t i = 0; i < PieceCount(g); ++i) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        v.insert(v.end(), {t.x, t.y, t.group, t.window, t.rotation, t.pieceLeft, t.pieceTop,
                           t.pieceWidth, t.pieceHeight, t.regionCode, t.srcX, t.srcY});
    }
    return v;
}

TEST(NewGame, SameSeedSameGame)
{
    // Runs with rotation off and on; SCOPED_TRACE tags any failure with the flag.
    for (bool rotate : {false, true}) {
        SCOPED_TRACE(rotate);
        TFieldGameSetup setup;
        setup.rotate = rotate;
        setup.border = true;
        setup.gridSpread = false;
        TGame a, b, c;
        ASSERT_TRUE(MakeFieldGame(a, setup));
        ASSERT_TRUE(MakeFieldGame(b, setup));
        // Only the seed differs for c, so a different record shows the seed reaches the layout.
        setup.seed += 1;
        ASSERT_TRUE(MakeFieldGame(c, setup));
        EXPECT_EQ(GameRecord(a), GameRecord(b));
        EXPECT_NE(GameRecord(a), GameRecord(c));
        // The frame lies centred, unturned, and every piece's box matches its
        // rotation.
        const int32_t frame = FramePiece(a);
        ASSERT_GE(frame, 0);
        EXPECT_EQ(a.Pieces[static_cast<size_t>(frame)].rotation, 0);
        // Centred means half of what the field width leaves beside the image width.
        EXPECT_EQ(a.Pieces[static_cast<size_t>(frame)].x, (a.Field.SideW - a.CurJigP.ImageW) / 2);
        int32_t turned = 0;
        for (int32_t i = 0; i < PieceCount(a); ++i) {
            const TILE_P& t = a.Pieces[static_cast<size_t>(i)];
            // The box is recomputed from the cut job for the piece's current rotation; the stored
            // width and source x must agree with it.
            const TPieceBox box = PieceRotatedBox(CutJobOf(a), i, t.rotation);
            EXPECT_EQ(t.curW, box.w);
            EXPECT_EQ(t.srcX, box.srcX);
            turned += t.rotation != 0;
        }
        // With rotation on at least one piece must be turned, with it off none may be.
        EXPECT_EQ(turned > 0, rotate);
        // These two bitmaps are expected to hold data exactly when rotation is on.
        EXPECT_EQ(a.MaskBmp[1].width > 0, rotate);
        EXPECT_EQ(a.PicBmp[3].width > 0, rotate);
    }
}

// Each test gets a game on the field plus a fresh jigsaw file built from synthetic pictures in a
// directory of its own.
class OpenJigsawTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // The name joins gtest's random seed and the test name, so each test writes to its own
        // directory, which TearDown removes.
        dir_ =
            std::filesystem::temp_directory_path() /
            ("velor-newgame-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        TFieldGameSetup setup;
        ASSERT_TRUE(MakeFieldGame(g_, setup, &fe_));
        // The temporary picture goes into the test directory, so its removal after a start can be
        // checked and TearDown clears any leftover.
        g_.Files.sTempBmp = (dir_ / "picture.tmp").string();
        // A jigsaw file of a synthetic picture.
        TMyBmp pic;
        FillSyntheticPicture(pic, 360, 240);
        TJigContent c;
        c.Width = 360;
        c.Height = 240;
        TMessage error;
        ASSERT_TRUE(JpegEncodeMemory(pic, 90, c.Picture, &error)) << error;
        TMyBmp thumb;
        FillSyntheticPicture(thumb, 90, 60);
        ASSERT_TRUE(JpegEncodeMemory(thumb, 90, c.Thumb, &error)) << error;
        const std::string info = "A test picture";
        c.Info.assign(info.begin(), info.end());
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(BuildJigsaw(c, bytes, &error)) << error;
        path_ = (dir_ / "test.vlr").string();
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // The good file's bytes are kept so the damage test can cut them short.
        bytes_ = bytes;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Reads the jigsaw in examine mode against a 1000 x 700 fit area, then applies level 6 to the
    // dialog parameters; tests call it before starting a game and fail early if either step fails.
    bool Examine()
    {
        TJigRead r;
        g_.FitAreaW = 1000;
        g_.FitAreaH = 700;
        if (!ReadJigsaw(g_, path_, JIG_EXAMINE, r))
            return false;
        g_.DlgJigP.Level = 6;
        // Scratch for ApplyLevel only; its contents are not looked at here.
        LEVEL_P table[LEVEL_COUNT];
        return ApplyLevel(g_.DlgJigP, table);
    }

    TFakeFrontEnd fe_;
    TGame g_;
    std::filesystem::path dir_;
    std::string path_;
    std::vector<uint8_t> bytes_;
};

TEST_F(OpenJigsawTest, OpensAFileIntoAPlayableGame)
{
    ASSERT_TRUE(Examine());
    g_.DlgJigP.Rotate = 1;
    // The seed text "777" must end up as GameSeed, as the checks below show.
    ASSERT_TRUE(StartGame(g_, path_, "777"));
    EXPECT_TRUE(g_.Files.bJigLoaded);
    EXPECT_EQ(g_.CurJigP.GameSeed, 777);
    EXPECT_EQ(g_.CurJigP.ImageW, 360);
    EXPECT_EQ(g_.InfoText, "A test picture");
    EXPECT_EQ(g_.Files.sJigName, "test");
    EXPECT_FALSE(g_.bModified);
    EXPECT_EQ(g_.LastFileNum, 1);
    EXPECT_EQ(g_.LastFiles[0].sPath, path_);
    EXPECT_TRUE(g_.Menu.items[MI_FileSave].enabled);
    EXPECT_FALSE(g_.Menu.items[MI_FileSaveImage].enabled);
    EXPECT_GT(PieceCount(g_), 10);
    EXPECT_FALSE(std::filesystem::exists(g_.Files.sTempBmp));
    // The same file and seed again: the same game.
    const std::vector<int32_t> first = GameRecord(g_);
    // Opening the same file again must not add a second recent-file entry: LastFileNum stays 1.
    ASSERT_TRUE(StartGame(g_, path_, "777"));
    EXPECT_EQ(GameRecord(g_), first);
    EXPECT_EQ(g_.LastFileNum, 1);
}

TEST_F(OpenJigsawTest, ABadSeedUsesTheGeneratorWithoutResettingIt)
{
    ASSERT_TRUE(Examine());
    // "12a" is rejected, so the seed comes from the generator as seeded here, which the test
    // expects to be 4242.
    g_.Rnd.Seed(4242);
    ASSERT_TRUE(OpenJigsaw(g_, path_, "12a"));
    EXPECT_EQ(g_.CurJigP.GameSeed, 4242);
}

TEST_F(OpenJigsawTest, DamagedOrMissingFilesLoadNothing)
{
    ASSERT_TRUE(Examine());
    // A missing file and a file with a .txt name both fail without any message reaching the front
    // end.
    EXPECT_FALSE(OpenJigsaw(g_, (dir_ / "missing.vlr").string()));
    EXPECT_FALSE(OpenJigsaw(g_, (dir_ / "test.txt").string()));
    EXPECT_TRUE(fe_.messages.empty());
    // Cut inside the picture block, and a picture block that is empty: the
    // game on the field stays in play, untouched, its windows back.
    ASSERT_TRUE(StartGame(g_, path_, "5"));
    // Pocket 1 is shown first so the test can check that the windows are back after each failed
    // load.
    PocketShow(g_, MW_POCKET1, true);
    const std::vector<int32_t> before = GameRecord(g_);
    const JIG_P jig = g_.CurJigP;
    const std::string picture = "A test picture";
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut short" : "empty picture");
        // Starts as the good file minus its last 100 bytes; in the empty-picture case BuildJigsaw
        // replaces it with content that has no picture.
        std::vector<uint8_t> damaged(bytes_.begin(), bytes_.end() - 100);
        if (!cut) {
            // The picture block is the last one: its length field, then nothing.
            TJigContent c;
            c.Width = 360;
            c.Height = 240;
            TMessage error;
            TMyBmp thumb;
            FillSyntheticPicture(thumb, 90, 60);
            ASSERT_TRUE(JpegEncodeMemory(thumb, 90, c.Thumb, &error)) << error;
            c.Info.assign(picture.begin(), picture.end());
            ASSERT_TRUE(BuildJigsaw(c, damaged, &error)) << error;
        }
        std::ofstream(path_, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(damaged.data()),
                   static_cast<std::streamsize>(damaged.size()));
        fe_.messages.clear();
        // No seed text is given here.
        EXPECT_FALSE(StartGame(g_, path_));
        EXPECT_TRUE(g_.Files.bJigLoaded);
        EXPECT_FALSE(g_.bProgress);
        EXPECT_FALSE(g_.bBusy);
        // Each failed load must produce exactly one message.
        EXPECT_EQ(fe_.messages.size(), 1u);
        EXPECT_TRUE(g_.Menu.items[MI_FileSave].enabled);
        EXPECT_TRUE(g_.Field.win[MW_POCKET1].visible);
        EXPECT_EQ(GameRecord(g_), before);
        // The whole JIG_P is compared byte for byte, so any changed field fails.
        EXPECT_EQ(std::memcmp(&jig, &g_.CurJigP, sizeof jig), 0);
        EXPECT_EQ(g_.InfoText, picture);
    }
}

struct TExtensionCase {
    const char* file; // in the test folder
    bool jigsaw;      // a copy of the jigsaw file, else of a saved game
    bool opens;
};

// What a file is goes by its extension, in any case.
TEST_F(OpenJigsawTest, StartGameKnowsAFileByItsExtensionInAnyCase)
{
    ASSERT_TRUE(Examine());
    ASSERT_TRUE(StartGame(g_, path_, "777"));
    const std::string saved = (dir_ / "game.sv1").string();
    ASSERT_TRUE(SaveGame(g_, saved, false));
    // Only names ending in .vlr or .sv1, in any mix of case, may open; an extra suffix, no
    // extension or .sv1x must fail.
    const TExtensionCase cases[] = {
        {"TEST.VLR", true, true},    {"Test.Vlr", true, true},      {"GAME.SV1", false, true},
        {"Game.sV1", false, true},   {"test.vlr.bak", true, false}, {"test", true, false},
        {"game.sv1x", false, false},
    };
    for (const TExtensionCase& c : cases) {
        const std::string path = (dir_ / c.file).string();
        std::filesystem::copy_file(c.jigsaw ? path_ : saved, path,
                                   std::filesystem::copy_options::overwrite_existing);
        // Examine reads the original jigsaw again before each try.
        ASSERT_TRUE(Examine()) << c.file;
        EXPECT_EQ(StartGame(g_, path, "777"), c.opens) << c.file;
        if (!c.opens)
            continue;
        // A jigsaw copy is recorded as sJig and a saved-game copy as sSolve; either one becomes
        // the first recent-file entry.
        EXPECT_EQ(c.jigsaw ? g_.Files.sJig : g_.Files.sSolve, path) << c.file;
        EXPECT_EQ(g_.LastFiles[0].sPath, path) << c.file;
    }
}

} // namespace
