// Saved games: the round trip of a game in a rich state, the in-place
// update, the autosave, crash safety at every disk step, and damaged files.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/newgame.h"
#include "app/paths.h"
#include "cutting/looks.h"
#include "cutting/rotate.h"
#include "files/savegame.h"
#include "play/commands.h"
#include "play/mouse.h"
#include "tests/support/fieldgame.h"
#include "tests/support/filebytes.h"
#include "tests/support/messages.h"
#include "tests/support/savefaults.h"
#include "tests/support/textures.h"

namespace fs = std::filesystem;

namespace {

// Records what the save code reports to the front end, so tests can check which files were written
// whole and which caption the progress display showed. The file names arrive without their folder,
// e.g. "first.sv1", and tests compare the whole list, so the order of calls counts.
class TSaveFrontEnd : public TFakeFrontEnd {
  public:
    // Appends each report in call order; a save that updates a file in place makes no report here.
    void ThumbChanged(const std::string& fileName) override { thumbs.push_back(fileName); }
    void ProgressShow(const std::string& caption) override { captions.push_back(caption); }
    // Cleared by tests before the save they check, so earlier saves in the same test do not show.
    std::vector<std::string> thumbs;
    std::vector<std::string> captions;
};

// The first count bytes only, as a write cut short leaves a file.
void WriteFirstBytes(const std::string& path, const std::vector<uint8_t>& bytes, size_t count)
{
    // Truncates first, so a longer file left at the path never shows through; count must not
    // exceed bytes.size(). Used for files cut short, and for a file of only its first state slot.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(count));
}

// Copies four bytes in host order through memcpy rather than casting the pointer, so any offset
// works; at + 4 must lie within b. For example, I32At(b, 15) is the state offset in every saved
// file the tests read.
int32_t I32At(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The write that matches I32At: the same four bytes, in the same host order.
void PutI32At(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

// The pieces of a game as raw bytes, so two games compare record for record with one vector
// comparison.
std::vector<uint8_t> PieceBytes(const TGame& g)
{
    const auto* p = reinterpret_cast<const uint8_t*>(g.Pieces.data());
    // Covers PieceCount(g) records of sizeof(TILE_P) each, taken straight from the vector's
    // storage.
    return std::vector<uint8_t>(p, p + sizeof(TILE_P) * static_cast<size_t>(PieceCount(g)));
}

// Equal only when size and bytes per pixel agree and every row's used bytes match; bytes after a
// row's last pixel are never compared.
bool SameBitmap(const TMyBmp& a, const TMyBmp& b)
{
    if (a.width != b.width || a.height != b.height || a.bytesPerPixel != b.bytesPerPixel)
        return false;
    // The used bytes of one row: a 320-pixel row at 3 bytes per pixel compares 960 bytes.
    const size_t row = static_cast<size_t>(a.width) * static_cast<size_t>(a.bytesPerPixel);
    for (int32_t y = 0; y < a.height; ++y)
        if (std::memcmp(BmpRowPtr(a, y), BmpRowPtr(b, y), row) != 0)
            return false;
    return true;
}

// Cut maps agree in every piece's pixels; outside the pieces only the
// region byte counts (the emboss bytes there are reset on reading).
bool SameCutMap(const TMyBmp& a, const TMyBmp& b)
{
    // Checks only width and height, then the first three bytes of each pixel. Bytes 1 and 2 count
    // only where byte 0 is not zero: (0, 7, 9) matches (0, 0, 0), but (3, 7, 9) does not match (3,
    // 0, 9).
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            const uint8_t* p = BmpPixelPtr(a, x, y);
            const uint8_t* q = BmpPixelPtr(b, x, y);
            if (p[0] != q[0] || (p[0] != 0 && (p[1] != q[1] || p[2] != q[2])))
                return false;
        }
    return true;
}

// What a failed read must leave alone.
struct TSnapshot {
    std::vector<uint8_t> pieces;
    JIG_P jig;
    std::string jigName, solve, info;
    bool loaded = false;
    int32_t picW = 0;
    // A pointer, not the pixels: a failed read that swaps in a new picture buffer shows up as a
    // change even when its pixels are equal.
    const uint8_t* picBits = nullptr;
    int32_t lBkg = 0;
    PLAY_SCHEME play;
    int32_t weighted = 0;

    // Copies every field from g at once, so the snapshot is of one moment of the game.
    explicit TSnapshot(const TGame& g)
        : pieces(PieceBytes(g)), jig(g.CurJigP), jigName(g.Files.sJigName), solve(g.Files.sSolve),
          info(g.InfoText), loaded(g.Files.bJigLoaded), picW(g.PicBmp[0].width),
          picBits(g.PicBmp[0].bits), lBkg(g.lBkg), play(g.Play), weighted(g.Field.weight.weighted)
    {
    }
    // The job record and the play scheme are compared byte for byte with memcmp, the rest field by
    // field; all must agree for a match.
    bool Matches(const TGame& g) const
    {
        return pieces == PieceBytes(g) && std::memcmp(&jig, &g.CurJigP, sizeof jig) == 0 &&
               jigName == g.Files.sJigName && solve == g.Files.sSolve && info == g.InfoText &&
               loaded == g.Files.bJigLoaded && picW == g.PicBmp[0].width &&
               picBits == g.PicBmp[0].bits && lBkg == g.lBkg &&
               std::memcmp(&play, &g.Play, sizeof play) == 0 && weighted == g.Field.weight.weighted;
    }
};

// Gives each test a folder of its own under the system temporary folder, named by process id and
// test name, so two runs of the test program at once never share files.
class SaveGameTest : public testing::Test {
  protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps this folder apart from that of another run of the same test at the
        // same time.
        dir_ = fs::temp_directory_path() /
               ("velor-savegame-" + std::to_string(::getpid()) + "-" + info->name());
        // Removed before it is made, so files left by an earlier run that was killed cannot change
        // what this test sees.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Removes the folder and all it holds, including anything a failing test left there.
    void TearDown() override { fs::remove_all(dir_); }

    // A path inside this test's folder; the file need not exist.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // A game on an 800 x 600 field, with its files in the test folder.
    bool MakeGame(TGame& g, TSaveFrontEnd& fe, uint32_t seed, bool rotate = true,
                  int32_t picW = 320, int32_t picH = 240)
    {
        // The field game is built first; only when that succeeds are the game's file paths moved
        // into the test folder, so every save, temporary file and autosave stays there.
        TFieldGameSetup setup;
        setup.picW = picW;
        setup.picH = picH;
        setup.rotate = rotate;
        setup.border = true;
        setup.seed = seed;
        if (!MakeFieldGame(g, setup, &fe))
            return false;
        // Ends in a slash because other code adds a file name straight onto this folder by string
        // concatenation.
        g.Files.sSolveDir = dir_.string() + "/";
        g.Files.sTempSolve = Path("velor.svt");
        g.Files.sAutoSave = Path("autosaved.sv1");
        g.Files.sTempBmp = Path("~vjtemp.bmp");
        // The seed is part of the name, so games made with different seeds also differ in name.
        g.Files.sJigName = "Harbour " + std::to_string(seed);
        // A line break of CR LF and multi-byte UTF-8 sequences: the reopened game must give this
        // text back byte for byte.
        g.InfoText = "A harbour at dusk\r\nsecond line: \xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x85";
        return true;
    }

    // Pieces in both sides and two pockets, a Jig, turns, a selection, the
    // weight, backgrounds and a scheme that differs from the defaults.
    static void MakeRichState(TGame& g)
    {
        // The indices used below go up to 20. An ASSERT here returns only from this function, so
        // the caller goes on after it fails.
        const int32_t n = PieceCount(g);
        ASSERT_GE(n, 22);
        // Sets a piece's window, place and turn, then recalculates the piece so its derived fields
        // follow the new turn.
        auto place = [&g](int32_t k, int32_t window, int32_t x, int32_t y, int32_t rotation) {
            TILE_P& t = g.Pieces[static_cast<size_t>(k)];
            t.window = static_cast<uint8_t>(window);
            t.x = x;
            t.y = y;
            t.rotation = static_cast<uint8_t>(rotation);
            PieceRecalc(CutJobOf(g), k);
        };
        // Pieces 0 to 4 go to the first pocket, at x = 10, 40, 70, 100 and 130, turned 0, 1, 2, 3
        // and 0 times; the reopened pocket is checked for a count of 5.
        for (int32_t k = 0; k < 5; ++k)
            place(k, MW_POCKET0, 10 + 30 * k, 12 + 7 * k, k % 4);
        // Pieces 5 to 7 go to the third pocket, each turned three times.
        for (int32_t k = 5; k < 8; ++k)
            place(k, MW_POCKET2, 5 + 40 * (k - 5), 20, 3);
        // Pieces 8 to 10 go to the second side, at x = 100, 150 and 200, each turned twice.
        for (int32_t k = 8; k < 11; ++k)
            place(k, MW_SIDE1, 100 + 50 * (k - 8), 300, 2);
        // A Jig of three pieces, unturned, as joined pieces lie.
        for (int32_t k = 12; k < 15; ++k) {
            // Piece 12 is the anchor: for k = 12 the offsets below are zero, so it keeps its own
            // place, and pieces 13 and 14 are set off from it by their pieceLeft and pieceTop
            // differences, as a joined group lies.
            const TILE_P& a = g.Pieces[12];
            TILE_P& t = g.Pieces[static_cast<size_t>(k)];
            t.group = 12;
            t.rotation = 0;
            // Recalculated before the offsets are taken, since pieceLeft and pieceTop follow the
            // turn just set to 0.
            PieceRecalc(CutJobOf(g), k);
            t.x = a.x + t.pieceLeft - a.pieceLeft;
            t.y = a.y + t.pieceTop - a.pieceTop;
        }
        // One selected piece, away from the pockets and the group, so the selection travels with
        // the piece records.
        g.Pieces[20].selected = true;
        // A weighted piece index that the reopened game must give back as 13.
        g.Field.weight.weighted = 13;
        // The first pocket gets a frame, then its extent, then a scroll of 30, and its content is
        // refreshed last; the scroll of 30 is checked in the source game after reopening, so the
        // pocket comparison is not one of two zeros.
        PocketShow(g, MW_POCKET0, true);
        RectSetLTWH(g.Field.win[MW_POCKET0].frame, 40, 60, 150, 120);
        WinUpdateExtent(g, MW_POCKET0);
        g.Field.win[MW_POCKET0].scrollX = 30;
        WinSetClientSize(g.Field.win[MW_POCKET0], false);
        PocketUpdate(g, MW_POCKET0);
        // The third pocket is shown with its own frame; it is left without scrolling.
        PocketShow(g, MW_POCKET2, true);
        RectSetLTWH(g.Field.win[MW_POCKET2].frame, 300, 200, 250, 160);
        WinUpdateExtent(g, MW_POCKET2);
        PocketUpdate(g, MW_POCKET2);
        // Pocket 3 holds nothing and stays hidden, at a place of its own.
        RectSetLTWH(g.Field.win[MW_POCKET3].frame, 77, 88, 120, 130);
        WinSetClientSize(g.Field.win[MW_POCKET3], false);
        // A field background and six per-window values, one per window 0 to 5, each compared after
        // reopening.
        g.lBkg = 0x123456;
        const int32_t backgrounds[6] = {0x202020, 0x00FF00, DEFAULT_BKG, 0x0000FF, 0xABCDEF, 5};
        for (int32_t w = 0; w < 6; ++w)
            SetWindowBackground(g, w, backgrounds[w]);
        // The whole play scheme is compared with memcmp after reopening, so every field set here
        // has to come back as it was.
        g.Play.RotCW_Button = 2;
        g.Play.RotCW_Shift = 5;
        g.Play.RotCCW_Button = 1;
        g.Play.RotCCW_Shift = 64;
        g.Play.MoveOW_Button = 0;
        g.Play.MoveOW_Shift = 2;
        g.Play.bClickToDrag = true;
    }

    // The test's own folder, made in SetUp and removed in TearDown.
    fs::path dir_;
};

// Saves a game in the rich state and opens it into a second game that differs in seed, rotation
// and picture size, so every value that matches afterwards came from the file.
TEST_F(SaveGameTest, ARichGameComesBackAsItWas)
{
    TSaveFrontEnd fe, fe2;
    TGame g, g2;
    ASSERT_TRUE(MakeGame(g, fe, 4711));
    MakeRichState(g);
    // The Jig was made by hand: its seams are taken out as joining would.
    BuildLooks(CutJobOf(g));
    // The start of play that reopening runs, so both games stand alike.
    BeginPlay(g, MW_SIDE0);
    // Set after the start of play, and checked on the reopened game below.
    g.Field.hasSelection = true;
    const std::string path = Path("rich.sv1");
    // false marks a save by the player, not one by the autosave timer; on failure the front end's
    // last message is shown.
    ASSERT_TRUE(SaveGame(g, path, false)) << (fe.messages.empty() ? "" : fe.messages.back());
    // A successful save leaves no temporary file behind.
    EXPECT_FALSE(fs::exists(g.Files.sTempSolve));

    // Another game is running; the saved one replaces it whole.
    ASSERT_TRUE(MakeGame(g2, fe2, 99, false, 200, 150));
    // StartGame replaces the running game with the saved one; its messages explain a failure.
    ASSERT_TRUE(StartGame(g2, path)) << (fe2.messages.empty() ? "" : fe2.messages.back());
    EXPECT_TRUE(g2.Files.bJigLoaded);
    EXPECT_EQ(g2.Files.sSolve, path);
    EXPECT_EQ(g2.Files.sJigName, g.Files.sJigName);
    EXPECT_EQ(g2.Files.sJig, g.Files.sJigName);
    EXPECT_EQ(g2.InfoText, g.InfoText);
    // The offset of the first side is set to 0 in both copies before comparing; every other byte
    // of the job record must match.
    JIG_P a = g.CurJigP, b = g2.CurJigP;
    a.SideOfs[0] = b.SideOfs[0] = 0;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // Every piece record, including windows, places, turns, the group and the selection.
    EXPECT_EQ(PieceBytes(g2), PieceBytes(g));
    EXPECT_EQ(g2.Field.weight.weighted, 13);
    EXPECT_TRUE(g2.Field.hasSelection);
    EXPECT_EQ(g2.lBkg, g.lBkg);
    for (int32_t w = 0; w < 6; ++w)
        EXPECT_EQ(g2.WinBkg[w], g.WinBkg[w]) << w;
    EXPECT_EQ(std::memcmp(&g2.Play, &g.Play, sizeof g.Play), 0);
    // Each pocket comes back with the same visibility, frame, scroll, extent, piece count and
    // caption; the hidden third pocket included.
    for (int32_t w = MW_POCKET0; w <= MW_POCKET3; ++w) {
        const TMyWin& p = g.Field.win[w];
        const TMyWin& q = g2.Field.win[w];
        EXPECT_EQ(q.visible, p.visible) << w;
        EXPECT_EQ(q.frame.Left, p.frame.Left) << w;
        EXPECT_EQ(q.frame.Top, p.frame.Top) << w;
        EXPECT_EQ(q.frame.Right, p.frame.Right) << w;
        EXPECT_EQ(q.frame.Bottom, p.frame.Bottom) << w;
        EXPECT_EQ(q.scrollX, p.scrollX) << w;
        EXPECT_EQ(q.scrollY, p.scrollY) << w;
        EXPECT_EQ(q.extentW, p.extentW) << w;
        EXPECT_EQ(q.jigCount, p.jigCount) << w;
        EXPECT_EQ(q.caption, p.caption) << w;
    }
    // Proves the scroll set in the rich state stayed, so the equal scrolls in the loop above are
    // not both 0.
    EXPECT_EQ(g.Field.win[MW_POCKET0].scrollX, 30);
    // Pieces 0 to 4 were placed in the first pocket, hence 5.
    EXPECT_EQ(g2.Field.win[MW_POCKET0].jigCount, 5);
    // All four turns of the picture, the cut map and the wood come back; the cut maps compare by
    // SameCutMap.
    for (int32_t r = 0; r < 4; ++r) {
        EXPECT_TRUE(SameBitmap(g2.PicBmp[r], g.PicBmp[r])) << r;
        EXPECT_TRUE(SameCutMap(g2.MaskBmp[r], g.MaskBmp[r])) << r;
        EXPECT_TRUE(SameBitmap(g2.WoodBmp[r], g.WoodBmp[r])) << r;
    }

    // The field looks the same, pixel for pixel.
    RequestFullRedraw(g);
    Redraw(g);
    RequestFullRedraw(g2);
    Redraw(g2);
    EXPECT_TRUE(SameBitmap(g2.Field.view, g.Field.view));
    // A game just opened counts as unchanged, and its path heads the list of recent files.
    EXPECT_FALSE(g2.bModified);
    EXPECT_EQ(g2.LastFiles[0].sPath, path);
}

// Every texture comes back as the background it was, drawn again from its
// picture; one whose picture has gone since turns grey.
TEST_F(SaveGameTest, TextureBackgroundsComeBack)
{
    // The test textures live in their own folder, which each game below is pointed at.
    TTestTextures textures("savegame", {10, 11, 12, 13, 14, 15, 16, 17});
    for (int32_t number = BKG_TEXTURE_FIRST; number < BKG_TEXTURE_FIRST + BKG_TEXTURE_COUNT;
         ++number) {
        TSaveFrontEnd fe, fe2;
        TGame g, g2;
        // A different seed for each texture number, so each pass saves another game.
        ASSERT_TRUE(MakeGame(g, fe, 70 + static_cast<uint32_t>(number), false));
        g.Files.sBkgDir = textures.Dir();
        // Window -1 sets the field and every window to the texture, then the third pocket gets a
        // plain colour of its own, which must come back instead of the texture.
        SetWindowBackground(g, -1, number);
        SetWindowBackground(g, MW_POCKET2, 0x00FF00);
        ASSERT_EQ(g.Field.textureNum, number);
        const std::string path = Path("texture.sv1");
        ASSERT_TRUE(SaveGame(g, path, false));

        // The second game reads the same texture folder, so it can draw the texture again from its
        // picture.
        ASSERT_TRUE(MakeGame(g2, fe2, 5, false));
        g2.Files.sBkgDir = textures.Dir();
        ASSERT_TRUE(StartGame(g2, path)) << number;
        EXPECT_EQ(g2.lBkg, number);
        for (int32_t w = 0; w < 6; ++w)
            EXPECT_EQ(g2.WinBkg[w], w == MW_POCKET2 ? 0x00FF00 : number) << number << " " << w;
        EXPECT_EQ(g2.Field.textureNum, number);
        // The empty side looks the same, pixel for pixel.
        EXPECT_TRUE(SameBitmap(g2.Field.texture, g.Field.texture)) << number;
        // Moving every piece to the second side and showing the first leaves a side with nothing
        // on it, so the views compare only the drawn background.
        for (TGame* game : {&g, &g2}) {
            for (TILE_P& t : game->Pieces)
                t.window = MW_SIDE1;
            ShowSide(*game, MW_SIDE0);
            RequestFullRedraw(*game);
            Redraw(*game);
        }
        EXPECT_TRUE(SameBitmap(g2.Field.view, g.Field.view)) << number;

        // Only in the last pass: a third game looks for textures in a folder that does not exist,
        // so the texture windows fall back to DEFAULT_BKG while the plain colour of the third
        // pocket stays.
        if (number == BKG_TEXTURE_FIRST + BKG_TEXTURE_COUNT - 1) {
            TSaveFrontEnd fe3;
            TGame g3;
            ASSERT_TRUE(MakeGame(g3, fe3, 6, false));
            g3.Files.sBkgDir = textures.Dir() + "gone/";
            ASSERT_TRUE(StartGame(g3, path));
            for (int32_t w = 0; w < 6; ++w)
                EXPECT_EQ(g3.WinBkg[w], w == MW_POCKET2 ? 0x00FF00 : DEFAULT_BKG) << w;
        }
    }
}

// Saves with the autosave flag and an empty name, then checks the layout byte by byte: magic,
// seed, state offset, name, job record, thumbnail, and the two state slots.
TEST_F(SaveGameTest, LayoutKeysAndNames)
{
    TSaveFrontEnd fe;
    TGame g;
    ASSERT_TRUE(MakeGame(g, fe, 5));
    g.Files.sJigName = "";
    const std::string path = Path("noname.sv1");
    ASSERT_TRUE(SaveGame(g, path, true));
    const std::vector<uint8_t> b = ReadBytes(path);
    ASSERT_GT(b.size(), 200u);
    EXPECT_TRUE(IsSaveMagic(b.data()));
    // An 11-byte magic, then the seed at 11, the state offset at 15 and the name length at 19; the
    // name starts at 23.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 11), "VELORSLV1.0");
    EXPECT_EQ(I32At(b, 11), g.CurJigP.GameSeed);
    // With the name a lone NUL, the job record starts at 23 + 1 = 24, and its piece count sits 44
    // bytes into it.
    EXPECT_EQ(I32At(b, 19), 1); // an empty name is a lone NUL
    EXPECT_EQ(b[23], 0);
    EXPECT_EQ(I32At(b, 24 + 44), g.CurJigP.TotalTileNum);
    // The thumbnail block unscrambles with the jigsaw files' key into a BMP.
    const size_t thumb = 24 + SAVE_JIG_SIZE;
    EXPECT_EQ(b[thumb + 4] ^ JIG_THUMB_KEY, 'B');
    EXPECT_EQ(b[thumb + 5] ^ JIG_THUMB_KEY, 'M');
    // Both state slots hold the same state, the first one in use.
    const int64_t s = SaveStateSize(g.CurJigP.TotalTileNum);
    const int32_t stateOfs = I32At(b, 15);
    EXPECT_EQ(static_cast<int64_t>(b.size()), stateOfs + 2 * s);
    // The second slot is a copy of the first.
    EXPECT_TRUE(
        std::equal(b.begin() + stateOfs, b.begin() + stateOfs + s, b.begin() + stateOfs + s));
    // The first four bytes of the first slot's trailer hold the trailer tag.
    EXPECT_EQ(I32At(b, static_cast<size_t>(stateOfs + s - SAVE_TRAILER_SIZE)), SAVE_TRAILER_TAG);
    // An autosave shows its own caption all along.
    ASSERT_FALSE(fe.captions.empty());
    for (const std::string& c : fe.captions)
        EXPECT_EQ(c, "Autosaving the game...");

    TGame g2;
    TSaveFrontEnd fe2;
    ASSERT_TRUE(MakeGame(g2, fe2, 6));
    // Examining fills the dialog's job record; SideOfs[0] points just past the thumbnail block, at
    // its start plus 4 plus its length.
    TSaveRead r;
    ASSERT_TRUE(ReadSavedGame(g2, path, SAVE_EXAMINE, r)) << r.Error;
    EXPECT_EQ(g2.Files.sSolveJigName, "");
    EXPECT_EQ(g2.DlgJigP.SideNum, 1);
    EXPECT_EQ(g2.DlgJigP.SideOfs[0], static_cast<int32_t>(thumb) + 4 + I32At(b, thumb));
    EXPECT_GT(r.Thumb.width, 0);
    EXPECT_EQ(r.Thumb.bytesPerPixel, 3);
    TSaveRead t;
    // Reading the thumbnail alone gives the same picture as examining the file.
    ASSERT_TRUE(ReadSavedGame(g2, path, SAVE_THUMB_ONLY, t)) << t.Error;
    EXPECT_TRUE(SameBitmap(t.Thumb, r.Thumb));
}

// A second save of the same game into its own file changes only the state slots and the state
// offset, never the blocks before them.
TEST_F(SaveGameTest, SavingAgainRewritesOnlyTheStateInPlace)
{
    TSaveFrontEnd fe;
    TGame g;
    ASSERT_TRUE(MakeGame(g, fe, 31));
    const std::string path = Path("twice.sv1");
    ASSERT_TRUE(SaveGame(g, path, false));
    const std::vector<uint8_t> first = ReadBytes(path);
    // The offset of the first slot; the second slot starts s bytes later.
    const int32_t ofs1 = I32At(first, 15);
    const int64_t s = SaveStateSize(g.CurJigP.TotalTileNum);
    // The first save wrote the target and the autosave whole; from here on any such report would
    // be counted.
    fe.thumbs.clear();

    // The slot in use alternates: round 1 writes at ofs1 + s, round 2 at ofs1, round 3 at ofs1 + s
    // again.
    for (int32_t round = 1; round <= 3; ++round) {
        g.Pieces[3].x = 100 + round;
        MarkModified(g);
        ASSERT_TRUE(SaveGame(g, path, false));
        // A save by the player clears both the modified and the autosave-due flags.
        EXPECT_FALSE(g.bModified);
        EXPECT_FALSE(g.bAutoSaveDue);
        const std::vector<uint8_t> again = ReadBytes(path);
        ASSERT_EQ(again.size(), first.size());
        // The slots take turns; everything before them stays.
        EXPECT_EQ(I32At(again, 15), round % 2 == 1 ? ofs1 + s : ofs1);
        // From the name length on, everything before the first slot is unchanged; the state offset
        // at 15 is left out, as it moves.
        EXPECT_TRUE(std::equal(first.begin() + 19, first.begin() + ofs1, again.begin() + 19));
        TGame g2;
        TSaveFrontEnd fe2;
        // A fresh game with another seed, so the pieces it reads can only have come from the file.
        ASSERT_TRUE(MakeGame(g2, fe2, 32));
        TSaveRead r;
        ASSERT_TRUE(ReadSavedGame(g2, path, SAVE_OPEN, r)) << r.Error;
        EXPECT_EQ(g2.Pieces[3].x, 100 + round);
        EXPECT_EQ(PieceBytes(g2), PieceBytes(g));
    }
    // No temporary file was needed.
    EXPECT_TRUE(fe.thumbs.empty());

    // A file of one slot (as an older writer left it) gets its second one.
    WriteFirstBytes(path, first, static_cast<size_t>(ofs1 + s));
    g.Pieces[3].x = 55;
    ASSERT_TRUE(SaveGame(g, path, false));
    const std::vector<uint8_t> grown = ReadBytes(path);
    EXPECT_EQ(grown.size(), first.size());
    EXPECT_EQ(I32At(grown, 15), ofs1 + s);
}

// A file holding another game is written anew rather than updated in place.
TEST_F(SaveGameTest, AnotherGameInTheFileIsReplacedWhole)
{
    TSaveFrontEnd fe;
    TGame g;
    ASSERT_TRUE(MakeGame(g, fe, 41));
    const std::string path = Path("other.sv1");
    ASSERT_TRUE(SaveGame(g, path, false));
    // The same seed, name and piece count but no rotation is another game.
    TSaveFrontEnd fe2;
    TGame g2;
    ASSERT_TRUE(MakeGame(g2, fe2, 41, false));
    // The piece counts agree, so the two games differ only in rotation; the file must still be
    // written anew.
    ASSERT_EQ(g2.CurJigP.TotalTileNum, g.CurJigP.TotalTileNum);
    ASSERT_TRUE(SaveGame(g2, path, false));
    TGame g3;
    TSaveFrontEnd fe3;
    ASSERT_TRUE(MakeGame(g3, fe3, 42));
    TSaveRead r;
    ASSERT_TRUE(ReadSavedGame(g3, path, SAVE_OPEN, r)) << r.Error;
    // The file now holds the game without rotation, and its pieces are those of that game.
    EXPECT_EQ(g3.CurJigP.Rotate, 0);
    EXPECT_EQ(PieceBytes(g3), PieceBytes(g2));
}

// The autosave file follows every save by the player: copied whole when it held another game,
// updated in place once it holds this one.
TEST_F(SaveGameTest, UserSavesKeepTheAutoSaveFileUpToDate)
{
    TSaveFrontEnd fe;
    TGame g;
    ASSERT_TRUE(MakeGame(g, fe, 51));
    // The autosave file holds another game: it is replaced by a copy.
    TSaveFrontEnd feOther;
    TGame other;
    ASSERT_TRUE(MakeGame(other, feOther, 52));
    // Saved with the autosave flag, so the autosave file starts out holding another game.
    ASSERT_TRUE(SaveGame(other, other.Files.sAutoSave, true));

    MarkModified(g);
    const std::string a = Path("first.sv1");
    // Afterwards the autosave file is a byte-for-byte copy of the player's file, and both were
    // reported as written whole: the target first, then the autosave.
    ASSERT_TRUE(SaveGame(g, a, false));
    EXPECT_FALSE(g.bModified);
    EXPECT_EQ(ReadBytes(g.Files.sAutoSave), ReadBytes(a));
    EXPECT_EQ(fe.thumbs, (std::vector<std::string>{"first.sv1", "autosaved.sv1"}));

    // It holds this game now: a Save As elsewhere updates it in place.
    fe.thumbs.clear();
    g.Pieces[2].y = 321;
    MarkModified(g);
    const std::string b = Path("second.sv1");
    ASSERT_TRUE(SaveGame(g, b, false));
    // Only the new target was written whole; the autosave already held this game and was updated
    // in place, as the read below confirms.
    EXPECT_EQ(fe.thumbs, (std::vector<std::string>{"second.sv1"}));
    TGame g2;
    TSaveFrontEnd fe2;
    ASSERT_TRUE(MakeGame(g2, fe2, 53));
    TSaveRead r;
    ASSERT_TRUE(ReadSavedGame(g2, g.Files.sAutoSave, SAVE_OPEN, r)) << r.Error;
    EXPECT_EQ(g2.Pieces[2].y, 321);

    // Saved again into the player's file, which already holds the game: the
    // state is updated in place there, and the autosave follows all the same.
    g.Pieces[3].y = 222;
    MarkModified(g);
    ASSERT_TRUE(SaveGame(g, b, false));
    EXPECT_FALSE(g.bModified);
    TGame g3;
    TSaveFrontEnd fe3;
    ASSERT_TRUE(MakeGame(g3, fe3, 54));
    TSaveRead r3;
    ASSERT_TRUE(ReadSavedGame(g3, g.Files.sAutoSave, SAVE_OPEN, r3)) << r3.Error;
    EXPECT_EQ(g3.Pieces[3].y, 222);

    // Saving into the autosave file, by the player or the timer, leaves the
    // game modified: quitting still asks.
    for (const bool autoSave : {false, true}) {
        g.Pieces[2].y = autoSave ? 11 : 12;
        MarkModified(g);
        ASSERT_TRUE(SaveGame(g, g.Files.sAutoSave, autoSave));
        EXPECT_TRUE(g.bModified);
        EXPECT_FALSE(g.bAutoSaveDue);
        EXPECT_FALSE(g.bBusy);
    }
}

// A spelling of a path into the test folder, and whether it names the autosave file.
struct TAutoSaveNameCase {
    const char* name;
    const char* file; // in the saved-games folder
    bool isAutoSave;
};

// File names keep their case: "Autosaved.sv1" is a game of the player's
// beside the autosave file "autosaved.sv1", which any other spelling of the
// same path still is.
TEST_F(SaveGameTest, OnlyTheAutoSavePathItselfIsTheAutoSave)
{
    // Paths are compared as the same file on disk, not as text: dot steps and a detour through a
    // folder still reach the autosave file, while a change of case makes another file.
    const TAutoSaveNameCase cases[] = {
        {"the autosave file", "autosaved.sv1", true},
        {"through a dot step", "./autosaved.sv1", true},
        {"through a folder and back", "sub/../autosaved.sv1", true},
        {"first letter in capitals", "Autosaved.sv1", false},
        {"all in capitals", "AUTOSAVED.SV1", false},
        {"extension in capitals", "autosaved.SV1", false},
    };
    TSaveFrontEnd fe;
    TGame g;
    ASSERT_TRUE(MakeGame(g, fe, 58));
    // The folder exists, so the path through it and back can be followed on disk.
    fs::create_directories(dir_ / "sub");
    for (const TAutoSaveNameCase& c : cases) {
        // Only files are removed before each case, so each save starts with no target and no
        // autosave, while the folder stays.
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.is_regular_file())
                fs::remove(e.path());
        fe.thumbs.clear();
        MarkModified(g);
        const std::string path = Path(c.file);
        ASSERT_TRUE(SaveGame(g, path, false)) << c.name;
        // Into the autosave file the game stays modified; the player's own
        // save is done, and the autosave file gets a copy of it.
        EXPECT_EQ(g.bModified, c.isAutoSave) << c.name;
        // The expected reports: the target by its bare name, then the autosave copy when the
        // target is another file. For "./autosaved.sv1" the bare name is "autosaved.sv1" and
        // nothing else is written.
        std::vector<std::string> thumbs = {fs::path(path).filename().string()};
        if (!c.isAutoSave)
            thumbs.push_back("autosaved.sv1");
        EXPECT_EQ(fe.thumbs, thumbs) << c.name;
        // Holds in both kinds of case: in one the two paths name the same file, in the other the
        // autosave is a copy.
        EXPECT_EQ(ReadBytes(g.Files.sAutoSave), ReadBytes(path)) << c.name;
    }
}

// The state before one timer tick, and whether the autosave must run.
struct TTickCase {
    const char* name;
    bool loaded, enabled, due, busy, tempExists;
    double minutesSinceLast;
    bool fires;
};

// One tick per case, starting from a fresh state each time; the autosave runs only when a game is
// loaded, autosaving is enabled and due, nothing is busy, no temporary save file exists and the
// interval has passed.
TEST_F(SaveGameTest, AutoSaveFiresOnlyWhenDueAndFree)
{
    const TTickCase cases[] = {
        {"due", true, true, true, false, false, 10.5, true},
        {"exactly due", true, true, true, false, false, 10.0, true},
        {"too early", true, true, true, false, false, 9.9, false},
        {"unchanged", true, true, false, false, false, 60, false},
        {"busy", true, true, true, true, false, 60, false},
        {"another save writing", true, true, true, false, true, 60, false},
        {"disabled", true, false, true, false, false, 60, false},
        {"no game", false, true, true, false, false, 60, false},
    };
    TSaveFrontEnd fe;
    TGame g;
    ASSERT_TRUE(MakeGame(g, fe, 61));
    // The interval in whole minutes and in days: 10 × 60 seconds, each ONE_SECOND_DAYS long.
    g.AutoSave_iIntervalMin = 10;
    g.AutoSave_dInterval = 10 * 60 * ONE_SECOND_DAYS;
    // Times are counted in days; start is only a base for the offsets below.
    const double start = 45000.0;
    for (const TTickCase& c : cases) {
        fs::remove(g.Files.sAutoSave);
        g.Files.bJigLoaded = c.loaded;
        g.AutoSave_bEnabled = c.enabled;
        g.bAutoSaveDue = c.due;
        // The game counts as modified exactly when the autosave is due, and the tick must leave
        // this flag as it was.
        g.bModified = c.due;
        g.bBusy = c.busy;
        // An existing temporary save file counts as another save in progress.
        if (c.tempExists)
            WriteBytes(g.Files.sTempSolve, {1, 2, 3});
        else
            fs::remove(g.Files.sTempSolve);
        g.AutoSave_dLast = start;
        // At 10.0 minutes the save runs and at 9.9 it does not, so reaching the interval exactly
        // is enough.
        const double now = start + c.minutesSinceLast * 60 * ONE_SECOND_DAYS;
        AutoSaveTick(g, now);
        EXPECT_EQ(fs::exists(g.Files.sAutoSave), c.fires) << c.name;
        // The time of the last autosave moves to now only when it ran.
        EXPECT_EQ(g.AutoSave_dLast, c.fires ? now : start) << c.name;
        EXPECT_EQ(g.bAutoSaveDue, c.due && !c.fires) << c.name;
        EXPECT_EQ(g.bModified, c.due) << c.name; // the autosave never clears it
        EXPECT_EQ(g.bBusy, c.busy) << c.name;
        // A leftover temporary file is never taken for a saved game.
        if (c.tempExists) {
            EXPECT_EQ(ReadBytes(g.Files.sTempSolve), (std::vector<uint8_t>{1, 2, 3}));
        }
    }
}

// Marks a game's state: every piece k at x = mark + k.
void MarkState(TGame& g, int32_t mark)
{
    for (int32_t k = 0; k < PieceCount(g); ++k)
        g.Pieces[static_cast<size_t>(k)].x = mark + k;
}

// The mark of the game in the file at path, read into scratch: INT32_MIN
// when it does not open, -1 when its pieces carry no single mark (a state
// made of two).
int32_t OpenedMark(const std::string& path, TGame& scratch)
{
    TSaveRead r;
    if (!ReadSavedGame(scratch, path, SAVE_OPEN, r))
        return INT32_MIN;
    const int32_t mark = scratch.Pieces[0].x;
    for (int32_t k = 0; k < PieceCount(scratch); ++k)
        if (scratch.Pieces[static_cast<size_t>(k)].x != mark + k)
            return -1;
    return mark;
}

// Where the crashing save writes: into its own file, over another game, or into a new file.
struct TCrashCase {
    const char* name;
    bool sameGameThere; // the target holds this game (in place) or another
    bool toNewFile;     // Save As to a file that does not exist yet
};

// One run of each crash test per case, with the target prepared for each one.
const TCrashCase CRASH_CASES[] = {
    {"in place", true, false},
    {"over another game", false, false},
    {"to a new file", false, true},
};

// The start of every crash case: the autosave holds old at mark 1000, the
// target holds what the case says, and g stands at mark 2000, modified.
// slotsDiffer gives an in-place target a second save first, so that its
// two state slots hold different states.
void PrepareCrashCase(TGame& g, TGame& old, const std::string& target, const TCrashCase& c,
                      bool slotsDiffer)
{
    fs::remove(target);
    fs::remove(g.Files.sAutoSave);
    MarkState(old, 1000);
    // Saved with the autosave flag: the autosave file starts out holding the other game at mark
    // 1000.
    ASSERT_TRUE(SaveGame(old, g.Files.sAutoSave, true));
    if (c.sameGameThere) {
        MarkState(g, 1000);
        ASSERT_TRUE(SaveGame(g, target, true));
        if (slotsDiffer) {
            MarkState(g, 3000);
            ASSERT_TRUE(SaveGame(g, target, true));
            MarkState(g, 1000);
            ASSERT_TRUE(SaveGame(g, target, true));
        }
    } else if (!c.toNewFile) {
        ASSERT_TRUE(SaveGame(old, target, true));
    }
    // The state to be saved; the old state is 1000, so any read gives 1000, 2000, or something the
    // checks refuse.
    MarkState(g, 2000);
    MarkModified(g);
}

// The steps of a save from the prepared start, -1 when it fails.
int32_t CountSaveSteps(TGame& g, const std::string& target)
{
    TFailAfterSteps counter(-1);
    if (!SaveGame(g, target, false, &counter))
        return -1;
    return static_cast<int32_t>(counter.Steps.size());
}

// Nothing but the two games is left in the folder.
void ExpectOnlyTheTwoGames(const fs::path& dir, const std::string& where)
{
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_TRUE(e.path().filename() == "target.sv1" || e.path().filename() == "autosaved.sv1")
            << where << ": " << e.path();
}

// For each case and each step k, a save is made to fail at step k; the target and the autosave
// must each hold the old or the new state whole, and nothing else may be left in the folder.
TEST_F(SaveGameTest, AFailureAtAnyDiskStepLosesNothing)
{
    TSaveFrontEnd fe, feOld, feRead;
    TGame g, old, reader;
    ASSERT_TRUE(MakeGame(g, fe, 71));
    ASSERT_TRUE(MakeGame(old, feOld, 72));
    ASSERT_TRUE(MakeGame(reader, feRead, 73));
    const std::string target = Path("target.sv1");
    for (const TCrashCase& c : CRASH_CASES) {
        // Runs before every attempt, since each attempt changes the files and the modified flag.
        auto prepare = [&]() { PrepareCrashCase(g, old, target, c, true); };
        prepare();
        const int32_t steps = CountSaveSteps(g, target);
        ASSERT_GT(steps, 2) << c.name;

        // k runs up to steps itself: with no step left to fail, the save must go through.
        for (int32_t k = 0; k <= steps; ++k) {
            prepare();
            fe.messages.clear();
            TFailAfterSteps faults(k);
            const bool saved = SaveGame(g, target, false, &faults);
            const std::string where =
                std::string(c.name) + ", failing at step " + std::to_string(k);
            // A failed save still takes away its temporary file and clears the busy and progress
            // flags.
            EXPECT_FALSE(fs::exists(g.Files.sTempSolve)) << where;
            EXPECT_FALSE(g.bBusy) << where;
            EXPECT_FALSE(g.bProgress) << where;
            // The target holds the old state or the new one, whole.
            const int32_t mark = OpenedMark(target, reader);
            // A new file may be missing after a failure; if it exists, it must open with a whole
            // state.
            if (c.toNewFile && mark == INT32_MIN && !saved) {
                EXPECT_FALSE(fs::exists(target)) << where;
            } else {
                EXPECT_TRUE(mark == 1000 || mark == 2000) << where << ": " << mark;
            }
            // So does the autosave file.
            const int32_t autoMark = OpenedMark(g.Files.sAutoSave, reader);
            EXPECT_TRUE(autoMark == 1000 || autoMark == 2000) << where << ": " << autoMark;
            // A save reported done holds the new state and clears the modified flag; a failure
            // keeps the flag and gives exactly one message.
            if (saved) {
                EXPECT_EQ(mark, 2000) << where;
                EXPECT_FALSE(g.bModified) << where;
            } else {
                EXPECT_TRUE(g.bModified) << where;
                EXPECT_EQ(fe.messages.size(), 1u) << where;
            }
            if (k >= steps) {
                EXPECT_TRUE(saved) << where;
            }
        }
        ExpectOnlyTheTwoGames(dir_, c.name);
    }
}

// Ends the process before step `at` of a save is done, as a kill would: no
// destructor runs, so the save's temporary file stays behind.
class TKillAtStep : public ISaveFaults {
  public:
    explicit TKillAtStep(int32_t at) : at_(at) {}
    bool Fail(TSaveStep) override
    {
        // At 0 the process ends on the first step, before any disk change.
        if (seen_++ == at_)
            ::_exit(3);
        return false;
    }

  private:
    int32_t at_;
    int32_t seen_ = 0;
};

// Each save runs in a child process that may be killed at any step; the parent checks the files
// left behind, then clears scratch files as a new start would.
TEST_F(SaveGameTest, AKillAtAnyPointOfASaveLosesNothingAndTheNextStartCleansUp)
{
    TSaveFrontEnd fe, feOld, feRead;
    TGame g, old, reader;
    ASSERT_TRUE(MakeGame(g, fe, 81));
    ASSERT_TRUE(MakeGame(old, feOld, 82));
    ASSERT_TRUE(MakeGame(reader, feRead, 83));
    const std::string target = Path("target.sv1");
    for (const TCrashCase& c : CRASH_CASES) {
        // The slots are left equal here, unlike the failure test, so each attempt starts from the
        // same files.
        auto prepare = [&]() { PrepareCrashCase(g, old, target, c, false); };
        prepare();
        const int32_t steps = CountSaveSteps(g, target);
        ASSERT_GE(steps, 0) << c.name;

        for (int32_t k = 0; k <= steps; ++k) {
            const std::string where = std::string(c.name) + ", killed before step " +
                                      std::to_string(k) + " of " + std::to_string(steps);
            prepare();
            // The child gets its own copy of the game, so whatever the killed save changed in
            // memory never reaches the parent.
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                TKillAtStep kill(k);
                ::_exit(SaveGame(g, target, false, &kill) ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status)) << where;
            // Every step before the last ends in a kill; at k == steps the save must finish and
            // succeed.
            EXPECT_EQ(WEXITSTATUS(status), k < steps ? 3 : 0) << where;

            // Both files open, each with the old state or the new one.
            const int32_t mark = OpenedMark(target, reader);
            if (c.toNewFile && mark == INT32_MIN)
                EXPECT_FALSE(fs::exists(target)) << where;
            else
                EXPECT_TRUE(mark == 1000 || mark == 2000) << where << ": " << mark;
            const int32_t autoMark = OpenedMark(g.Files.sAutoSave, reader);
            EXPECT_TRUE(autoMark == 1000 || autoMark == 2000) << where << ": " << autoMark;
            // Only a save that finished must have written the new state into both files.
            if (k == steps) {
                EXPECT_EQ(mark, 2000) << where;
                EXPECT_EQ(autoMark, 2000) << where;
            }

            // The next start takes away what the killed save left.
            FILE_NAMES files;
            files.sSolveDir = dir_.string() + "/";
            CleanScratchFiles(files);
            ExpectOnlyTheTwoGames(dir_, where);
        }
    }
}

// Two games saving at the same time into one folder, sharing the autosave
// file as two running copies of the game would: every save reported done
// holds its own game, and the autosave always holds a whole one.
TEST_F(SaveGameTest, TwoGamesSavingAtOnceNeverTakeEachOthersFiles)
{
    // Each game saves into its own file but both share the autosave file in the test folder.
    TSaveFrontEnd fe[2];
    TGame games[2];
    ASSERT_TRUE(MakeGame(games[0], fe[0], 91));
    ASSERT_TRUE(MakeGame(games[1], fe[1], 92));
    const std::string paths[2] = {Path("first.sv1"), Path("second.sv1")};
    constexpr int32_t ROUNDS = 12;
    int32_t wrong[2] = {0, 0};
    int32_t failed[2] = {0, 0};
    // Each thread counts into its own array element and reads back with a game of its own, so the
    // threads share only the files.
    auto saver = [&](int32_t who) {
        TSaveFrontEnd readerFe;
        TGame reader;
        if (!MakeGame(reader, readerFe, 93 + static_cast<uint32_t>(who))) {
            // A reader that cannot be set up counts every round of that thread as failed.
            failed[who] = ROUNDS;
            return;
        }
        for (int32_t round = 0; round < ROUNDS; ++round) {
            // Marks that never meet: the first thread uses 10000 to 11100, the second 20000 to
            // 21100.
            const int32_t mark = 10000 * (who + 1) + 100 * round;
            MarkState(games[who], mark);
            MarkModified(games[who]);
            if (!SaveGame(games[who], paths[who], false)) {
                ++failed[who];
                continue;
            }
            // Checked right after its own save, while the other thread may be writing to the
            // shared autosave.
            if (OpenedMark(paths[who], reader) != mark)
                ++wrong[who];
        }
    };
    std::thread a(saver, 0), b(saver, 1);
    a.join();
    b.join();
    for (int32_t who = 0; who < 2; ++who) {
        EXPECT_EQ(failed[who], 0) << who;
        EXPECT_EQ(wrong[who], 0) << who;
    }
    TSaveFrontEnd readerFe;
    TGame reader;
    ASSERT_TRUE(MakeGame(reader, readerFe, 95));
    const int32_t autoMark = OpenedMark(games[0].Files.sAutoSave, reader);
    // The autosave ends up with the last state of one of the two games, whole: 11100 or 21100.
    EXPECT_TRUE(autoMark == 10000 + 100 * (ROUNDS - 1) || autoMark == 20000 + 100 * (ROUNDS - 1))
        << autoMark;
    // Every file left is a saved game, so no temporary file stayed behind.
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().extension(), ".sv1") << e.path();
}

// A save that cannot be done leaves the existing file as it was, keeps the game modified and due
// for autosave, and gives one message.
TEST_F(SaveGameTest, FailedSavesLeaveTheOldFileAndSayWhy)
{
    TSaveFrontEnd fe;
    TGame g;
    ASSERT_TRUE(MakeGame(g, fe, 81));
    const std::string path = Path("keep.sv1");
    ASSERT_TRUE(SaveGame(g, path, false));
    const std::vector<uint8_t> before = ReadBytes(path);

    struct TCase {
        const char* name;
        std::string target;
        std::string temp;
    };
    // Both cases keep the temporary path set by MakeGame; one has its folder missing, the other
    // has a folder where the file should go.
    const TCase cases[] = {
        {"folder missing", Path("missing/x.sv1"), g.Files.sTempSolve},
        {"target is a folder", Path("afolder"), g.Files.sTempSolve},
    };
    // Made before the loop, so the second case meets a folder at its target path.
    fs::create_directories(Path("afolder"));
    for (const TCase& c : cases) {
        g.Files.sTempSolve = c.temp;
        g.Files.sAutoSave = Path("autosaved.sv1");
        MarkModified(g);
        fe.messages.clear();
        EXPECT_FALSE(SaveGame(g, c.target, false)) << c.name;
        EXPECT_EQ(fe.messages.size(), 1u) << c.name;
        EXPECT_TRUE(g.bModified) << c.name;
        EXPECT_TRUE(g.bAutoSaveDue) << c.name;
        EXPECT_FALSE(g.bBusy) << c.name;
        EXPECT_FALSE(g.bProgress) << c.name;
        EXPECT_FALSE(fs::exists(c.temp)) << c.name;
    }
    // The earlier file is unchanged, and the folder still stands after the save into it failed.
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_TRUE(fs::is_directory(Path("afolder")));

    // The temporary file lies beside the target: the fixed scratch name,
    // even in a folder that does not exist, plays no part.
    g.Files.sTempSolve = Path("gone/velor.svt");
    EXPECT_TRUE(SaveGame(g, path + ".new.sv1", false));
    EXPECT_FALSE(fs::exists(Path("gone")));

    // A full disk in the middle of the file.
    g.Files.sTempSolve = Path("velor.svt");
    fe.messages.clear();
    // Fails after three steps, in the middle of writing; the message names the target, and no
    // target file is left.
    TFailAfterSteps fullDisk(3);
    EXPECT_FALSE(SaveGame(g, Path("full.sv1"), false, &fullDisk));
    ASSERT_EQ(fe.messages.size(), 1u);
    EXPECT_NE(fe.messages[0].find("full.sv1"), std::string::npos) << fe.messages[0];
    EXPECT_FALSE(fs::exists(Path("full.sv1")));
    // No failed save left a temporary file behind.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names,
              (std::set<std::string>{"afolder", "autosaved.sv1", "keep.sv1", "keep.sv1.new.sv1"}));
}

// A cut map only as large as the picture is saved; on reading, it comes back 5 pixels wider and
// higher, with the added strip all region code 0.
TEST_F(SaveGameTest, AShortCutMapGetsABlackStrip)
{
    TSaveFrontEnd fe, fe2;
    TGame g, g2;
    ASSERT_TRUE(MakeGame(g, fe, 91, false));
    const int32_t W = g.CurJigP.ImageW, H = g.CurJigP.ImageH;
    // The game's own cut map is moved aside and copied into a smaller one, then put back after
    // saving, so the game compared below keeps its map.
    TMyBmp full = std::move(g.MaskBmp[0]);
    ASSERT_TRUE(BmpCreate24(g.MaskBmp[0], W, H));
    BmpCopyBlt(g.MaskBmp[0], 0, 0, W, H, full, 0, 0);
    const std::string path = Path("short.sv1");
    ASSERT_TRUE(SaveGame(g, path, false));
    g.MaskBmp[0] = std::move(full);

    ASSERT_TRUE(MakeGame(g2, fe2, 92));
    TSaveRead r;
    ASSERT_TRUE(ReadSavedGame(g2, path, SAVE_OPEN, r)) << r.Error;
    const TMyBmp& m = g2.MaskBmp[0];
    // For a picture of 320 × 240 the read map would be 325 × 245, with columns 320 to 324 and rows
    // 240 to 244 black.
    ASSERT_EQ(m.width, W + 5);
    ASSERT_EQ(m.height, H + 5);
    for (int32_t y = 0; y < H + 5; ++y)
        for (int32_t x = 0; x < W + 5; ++x) {
            const uint8_t code = BmpPixelPtr(m, x, y)[0];
            const uint8_t want = x < W && y < H ? BmpPixelPtr(g.MaskBmp[0], x, y)[0] : 0;
            ASSERT_EQ(code, want) << x << "," << y;
        }
}

// How the pieces lie, and which side the reopened game must show.
struct TFirstSideCase {
    const char* name;
    // With -1, even pieces go to window 0 and odd ones to window 1.
    int32_t windowOfAll; // -1: half in each side
    int32_t current;
};

// The second side is shown only when it holds every piece; otherwise the first side is, also when
// all pieces lie in a pocket.
TEST_F(SaveGameTest, ReopeningShowsTheSideThatHoldsEveryPiece)
{
    const TFirstSideCase cases[] = {
        {"all in the second side", MW_SIDE1, MW_SIDE1},
        {"all in the first side", MW_SIDE0, MW_SIDE0},
        {"both sides", -1, MW_SIDE0},
        {"all in a pocket", MW_POCKET1, MW_SIDE0},
    };
    TSaveFrontEnd fe, fe2;
    TGame g, g2;
    ASSERT_TRUE(MakeGame(g, fe, 111, false));
    ASSERT_TRUE(MakeGame(g2, fe2, 112));
    const std::string path = Path("sides.sv1");
    // The same two games are used again for each case: the first is saved anew, the second reopens
    // it.
    for (const TFirstSideCase& c : cases) {
        const int32_t n = PieceCount(g);
        for (int32_t k = 0; k < n; ++k)
            g.Pieces[static_cast<size_t>(k)].window =
                static_cast<uint8_t>(c.windowOfAll >= 0 ? c.windowOfAll : k % 2);
        ASSERT_TRUE(SaveGame(g, path, false)) << c.name;
        ASSERT_TRUE(StartGame(g2, path)) << c.name;
        EXPECT_EQ(g2.Field.sideShown, c.current) << c.name;
        EXPECT_TRUE(g2.Field.win[c.current].visible) << c.name;
        // The other side of the two, windows 0 and 1, must be hidden.
        EXPECT_FALSE(g2.Field.win[1 - c.current].visible) << c.name;
    }
}

// A piece saved far outside the field is placed back so that at least part of it lies within the
// side.
TEST_F(SaveGameTest, ReopenedPiecesComeBackIntoView)
{
    TSaveFrontEnd fe, fe2;
    TGame g, g2;
    ASSERT_TRUE(MakeGame(g, fe, 121, false));
    // Saved on a far larger screen.
    g.Pieces[4].x = 50000;
    g.Pieces[4].y = -30000;
    const std::string path = Path("far.sv1");
    ASSERT_TRUE(SaveGame(g, path, false));
    ASSERT_TRUE(MakeGame(g2, fe2, 122));
    ASSERT_TRUE(StartGame(g2, path));
    const TILE_P& t = g2.Pieces[4];
    // Each check allows the piece to stick out over the edge, as long as some part of it is
    // inside.
    EXPECT_GE(t.x + t.curW, 0);
    EXPECT_LE(t.x, g2.Field.SideW);
    EXPECT_GE(t.y + t.curH, 0);
    EXPECT_LE(t.y, g2.Field.SideH);
}

// A saved game with a bad piece window is refused, with one message, and the running game carries
// on unchanged, with its pockets, thumbnail and Save menu item as they were.
TEST_F(SaveGameTest, AGameThatFailsToOpenLeavesTheCurrentOneInPlay)
{
    TSaveFrontEnd fe, fe2;
    TGame g, g2;
    ASSERT_TRUE(MakeGame(g, fe, 131));
    const std::string path = Path("broken.sv1");
    ASSERT_TRUE(SaveGame(g, path, false));
    std::vector<uint8_t> b = ReadBytes(path);
    // Field 12 of the first piece record, found after the state's background and scheme blocks, is
    // its window; 9 is not one.
    b[static_cast<size_t>(I32At(b, 15)) + SAVE_BKG_SIZE + SAVE_SCHEME_SIZE + 12] = 9; // window
    WriteBytes(path, b);

    ASSERT_TRUE(MakeGame(g2, fe2, 132));
    // A pocket and the thumbnail are shown before the read, so their staying visible shows the
    // failed read did not reset the field.
    PocketShow(g2, MW_POCKET1, true);
    ThumbToggle(g2);
    const TSnapshot before(g2);
    fe2.messages.clear();
    EXPECT_FALSE(StartGame(g2, path));
    ASSERT_EQ(fe2.messages.size(), 1u);
    EXPECT_NE(fe2.messages[0].find("damaged"), std::string::npos) << fe2.messages[0];
    EXPECT_TRUE(before.Matches(g2));
    EXPECT_TRUE(g2.Files.bJigLoaded);
    EXPECT_TRUE(g2.Field.win[MW_POCKET1].visible);
    EXPECT_TRUE(g2.Field.win[MW_THUMB].visible);
    EXPECT_FALSE(g2.bProgress);
    EXPECT_FALSE(g2.bBusy);
    EXPECT_TRUE(g2.Menu.items[MI_FileSave].enabled);
}

// A damaged file: refused with a message, the running game untouched.
class DamagedSaveTest : public SaveGameTest {
  protected:
    void SetUp() override
    {
        SaveGameTest::SetUp();
        TSaveFrontEnd fe;
        TGame source;
        ASSERT_TRUE(MakeGame(source, fe, 101, true, 160, 120));
        MakeRichState(source);
        good_ = Path("good.sv1");
        ASSERT_TRUE(SaveGame(source, good_, false));
        bytes_ = ReadBytes(good_);
        stateOfs_ = I32At(bytes_, 15);
        // The name length includes its NUL: "Harbour 101" takes 12 bytes, so the job record starts
        // at 23 + 12 = 35.
        nameLen_ = I32At(bytes_, 19);
        pieces_ = source.CurJigP.TotalTileNum;
        ASSERT_TRUE(MakeGame(g_, fe_, 102));
        bad_ = Path("bad.sv1");
    }

    // Reads bytes in every mode; true when examining and opening refused it
    // with a reason (with key, when given, that one) and the thumbnail lists
    // either did too or got a picture.
    ::testing::AssertionResult Refused(const std::vector<uint8_t>& bytes, size_t count,
                                       const char* key = nullptr, const char* openKey = nullptr)
    {
        WriteFirstBytes(bad_, bytes, count);
        const TSnapshot before(g_);
        const JIG_P dlg = g_.DlgJigP;
        TSaveRead thumb;
        if (ReadSavedGame(g_, bad_, SAVE_THUMB_ONLY, thumb) ? thumb.Thumb.width <= 0
                                                            : thumb.Error.key.empty())
            return ::testing::AssertionFailure() << "the thumbnail read went wrong";
        for (const TSaveReadMode mode : {SAVE_EXAMINE, SAVE_OPEN}) {
            TSaveRead r;
            if (ReadSavedGame(g_, bad_, mode, r))
                return ::testing::AssertionFailure() << "mode " << mode << " accepted it";
            if (r.Error.key.empty())
                return ::testing::AssertionFailure() << "mode " << mode << " gave no reason";
            const char* want = mode == SAVE_OPEN && openKey ? openKey : key;
            if (want && r.Error.key != want)
                return ::testing::AssertionFailure() << "mode " << mode << " said " << r.Error;
        }
        // The dialog's job record is checked too, since examining a good file fills it.
        if (!before.Matches(g_) || std::memcmp(&dlg, &g_.DlgJigP, sizeof dlg) != 0)
            return ::testing::AssertionFailure() << "the running game changed";
        if (g_.bProgress)
            return ::testing::AssertionFailure() << "the progress display stayed";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult Refused(const std::vector<uint8_t>& bytes, const char* key,
                                       const char* openKey = nullptr)
    {
        return Refused(bytes, bytes.size(), key, openKey);
    }

    // An offset into the job record, which starts right after the name.
    size_t Jig(int32_t field) const { return static_cast<size_t>(23 + nameLen_ + field); }
    size_t State(int32_t at) const { return static_cast<size_t>(stateOfs_ + at); }
    // Piece records follow the background and scheme blocks at the start of the state,
    // SAVE_TILE_SIZE bytes each.
    size_t PieceAt(int32_t k, int32_t field) const
    {
        return State(SAVE_BKG_SIZE + SAVE_SCHEME_SIZE + SAVE_TILE_SIZE * k + field);
    }
    // Pocket records follow the last piece record; index 4, past the four pockets, reaches the
    // field read back as the weighted piece.
    size_t PocketAt(int32_t p, int32_t field) const
    {
        return State(SAVE_BKG_SIZE + SAVE_SCHEME_SIZE + SAVE_TILE_SIZE * pieces_ +
                     SAVE_POCKET_SIZE * p + field);
    }

    // The game that reads the damaged files; it is checked for changes after each refusal.
    TSaveFrontEnd fe_;
    TGame g_;
    std::string good_, bad_;
    std::vector<uint8_t> bytes_;
    // Read from the good file once, in SetUp, and used by the offset helpers above.
    int32_t stateOfs_ = 0, nameLen_ = 0, pieces_ = 0;
};

TEST_F(DamagedSaveTest, EveryFieldIsCheckedBeforeUse)
{
    // One byte field changed in a good file, and the reason its refusal must give.
    struct TPatch {
        const char* name;
        size_t at;
        int32_t value;
        int32_t width;                 // 1, 2 or 4 bytes
        const char* key;               // the reason given
        const char* openKey = nullptr; // when opening gives another
    };
    // The name's last byte is its NUL, at 23 + nameLen - 1. The thumbnail block's length sits at
    // 143 + nameLen, the same spot as 23 + name length + SAVE_JIG_SIZE in the layout test.
    const TPatch patches[] = {
        {"magic", 3, 'X', 1, "MS_NotSavedGame"},
        {"name length 0", 19, 0, 4, "MS_SaveNameLength"},
        {"name length 257", 19, 257, 4, "MS_SaveNameLength"},
        {"name length negative", 19, -5, 4, "MS_SaveNameLength"},
        {"name without its NUL", static_cast<size_t>(22 + nameLen_), 'x', 1, "MS_SaveNameNoEnd"},
        {"state offset negative", 15, -1, 4, "MS_SaveStateOutside"},
        {"state offset past the end", 15, 0x7FFFFFF0, 4, "MS_SaveStateOutside"},
        {"state offset inside the blocks", 15, 200, 4, "MS_SaveStateInBlock",
         "MS_SaveStateOutside"},
        {"seed differs from the record", 11, 12345678, 4, "MS_SaveSeeds"},
        {"piece count above the grid", Jig(44), pieces_ + 1, 4, "MS_SavePieceCount"},
        {"piece count huge", Jig(44), 0x7FFFFFFF, 4, "MS_SavePieceCount"},
        {"grid count huge", Jig(28), 0x7FFFFFFF, 4, "MS_SaveGrid"},
        {"no columns", Jig(20), 0, 4, "MS_SaveGrid"},
        {"picture width 0", Jig(48), 0, 4, "MS_SavePictureSize"},
        {"picture width huge", Jig(48), 40000, 4, "MS_SavePictureSize"},
        {"rotate flag 2", Jig(84), 2, 1, "MS_SaveChoices"},
        {"shape style 9", Jig(86), 9, 1, "MS_SaveChoices"},
        {"tile size 0", Jig(8), 0, 4, "MS_SavePieceSizes"},
        {"thumbnail block negative", static_cast<size_t>(143 + nameLen_), -1, 4,
         "MS_BlockNegative"},
        {"thumbnail block past the end", static_cast<size_t>(143 + nameLen_), 0x7FFFFFF0, 4,
         "MS_BlockPastEnd"},
        {"background not a colour", State(8), 0x1000000, 4, "MS_SaveBackground"},
        {"window background negative", State(16), -2, 4, "MS_SaveBackground"},
        {"scheme button 3", State(SAVE_BKG_SIZE), 3, 1, "MS_SaveScheme"},
        {"scheme shift 200", State(SAVE_BKG_SIZE + 1), 200, 1, "MS_SaveScheme"},
        {"single window flag 7", State(SAVE_BKG_SIZE + 6), 7, 1, "MS_SaveScheme"},
        {"piece window 6", PieceAt(4, 12), 6, 1, "MS_SavePieceWindow"},
        {"piece window 200", PieceAt(4, 12), 200, 1, "MS_SavePieceWindow"},
        {"piece rotation 4", PieceAt(2, 13), 4, 1, "MS_SavePieceRotation"},
        {"piece far away", PieceAt(1, 0), 2'000'000'000, 4, "MS_SavePiecePosition"},
        {"piece rectangle left of the map", PieceAt(3, 32), -1, 4, "MS_SavePieceRect"},
        {"piece rectangle past the map", PieceAt(3, 40), 100000, 4, "MS_SavePieceRect"},
        {"piece rectangle empty", PieceAt(3, 44), 0, 4, "MS_SavePieceRect"},
        {"piece rectangle outside a turned map", PieceAt(3, 32), 158, 4, "MS_SavePieceRect"},
        {"neighbour past the pieces", PieceAt(5, 90), 30000, 2, "MS_SavePieceNeighbour"},
        {"neighbour below -1", PieceAt(5, 92), -2, 2, "MS_SavePieceNeighbour"},
        {"region code 0", PieceAt(6, 108), 0, 1, "MS_SavePieceRegion"},
        {"region code 255", PieceAt(6, 108), 255, 1, "MS_SavePieceRegion"},
        {"pocket shown 2", PocketAt(1, 1), 2, 1, "MS_SavePocket"},
        {"pocket upside down", PocketAt(0, 14), -100, 4, "MS_SavePocketRect"},
        {"pocket far away", PocketAt(0, 2), -5'000'000, 4, "MS_SavePocketRect"},
        {"pocket scroll negative", PocketAt(0, 18), -1, 4, "MS_SavePocketScroll"},
        {"weighted piece past the pieces", PocketAt(4, 4), pieces_, 4, "MS_SaveWeighted"},
        {"weighted piece below -1", PocketAt(4, 4), -7, 4, "MS_SaveWeighted"},
    };
    // Each patch is applied to a fresh copy, so exactly one field differs from the good file.
    for (const TPatch& p : patches) {
        std::vector<uint8_t> b = bytes_;
        ASSERT_LE(p.at + static_cast<size_t>(p.width), b.size()) << p.name;
        if (p.width == 4)
            PutI32At(b, p.at, p.value);
        else if (p.width == 2)
            PutI32At(b, p.at, (p.value & 0xFFFF) | (b[p.at + 2] << 16) | (b[p.at + 3] << 24));
        else
            b[p.at] = static_cast<uint8_t>(p.value);
        EXPECT_TRUE(Refused(b, p.key, p.openKey)) << p.name;
    }
    // The unchanged file opens, so each refusal above was the patch's doing.
    TSaveRead r;
    // The unchanged file must open.
    EXPECT_TRUE(ReadSavedGame(g_, good_, SAVE_OPEN, r)) << r.Error;
}

TEST_F(DamagedSaveTest, APictureThatDoesNotDecodeTellsWhy)
{
    // The thumbnail block's BMP loses its signature: the reader's reason
    // follows the part of the saved game it was found in.
    std::vector<uint8_t> b = bytes_;
    // The block's first BMP byte is stored scrambled, so the signature breaks only after XOR with
    // the key.
    b[static_cast<size_t>(143 + nameLen_ + 4)] = static_cast<uint8_t>('X' ^ SAVE_THUMB_KEY);
    EXPECT_TRUE(Refused(b, "MS_SaveThumbDamaged"));
    TSaveRead r;
    EXPECT_FALSE(ReadSavedGame(g_, bad_, SAVE_EXAMINE, r));
    EXPECT_EQ(MessageText(g_.Lang, r.Error),
              "The saved game's thumbnail is damaged: Not a BMP file (no \"BM\" signature)");
}

TEST_F(DamagedSaveTest, EveryShortenedFileIsRefused)
{
    // A file of one slot opens (with its trailer or without): the first
    // state ends at stateOfs + its size.
    const size_t whole = static_cast<size_t>(stateOfs_ + SaveStateSize(pieces_));
    // Each length from 0 up to just short of a full slot without its trailer is refused: every
    // length up to 400, then every 997th; two lengths near that end are added.
    const size_t noTrailer = whole - SAVE_TRAILER_SIZE;
    for (size_t len = 0; len < noTrailer; len += len < 400 ? 1 : 997)
        ASSERT_TRUE(Refused(bytes_, len)) << "length " << len;
    for (const size_t len : {noTrailer - 1, noTrailer - 112})
        EXPECT_TRUE(Refused(bytes_, len)) << "length " << len;

    // A file ending at the end of its first slot, or just before the trailer, opens; the weighted
    // piece comes back as 13 only when the trailer is there, and as -1 without it.
    TSaveRead r;
    WriteFirstBytes(bad_, bytes_, noTrailer);
    ASSERT_TRUE(ReadSavedGame(g_, bad_, SAVE_OPEN, r)) << r.Error;
    EXPECT_EQ(g_.Field.weight.weighted, -1);
    WriteFirstBytes(bad_, bytes_, whole);
    ASSERT_TRUE(ReadSavedGame(g_, bad_, SAVE_OPEN, r)) << r.Error;
    EXPECT_EQ(g_.Field.weight.weighted, 13);
}

// Random bit flips, with a fixed seed so each run tries the same files; each file must be refused
// with no change or opened as a game that draws.
TEST_F(DamagedSaveTest, FlippedBytesNeverHurt)
{
    std::mt19937 rnd(20240601);
    std::uniform_int_distribution<size_t> where(0, bytes_.size() - 1);
    std::uniform_int_distribution<int> bit(0, 7);
    // Flips in the header and state, where most bytes matter, and anywhere.
    std::uniform_int_distribution<size_t> head(0, static_cast<size_t>(200 + nameLen_));
    std::uniform_int_distribution<size_t> state(static_cast<size_t>(stateOfs_), bytes_.size() - 1);
    int32_t refused = 0, opened = 0;
    for (int32_t round = 0; round < 150; ++round) {
        std::vector<uint8_t> b = bytes_;
        // One to four flips a round, taken from the header, the state or the whole file in turn.
        const int32_t flips = 1 + round % 4;
        for (int32_t i = 0; i < flips; ++i) {
            const size_t at = round % 3 == 0 ? head(rnd) : round % 3 == 1 ? state(rnd) : where(rnd);
            b[at] ^= static_cast<uint8_t>(1 << bit(rnd));
        }
        WriteBytes(bad_, b);
        const TSnapshot before(g_);
        TSaveRead r;
        // An opened file replaces the game in g_, so later snapshots are of whatever opened last.
        if (ReadSavedGame(g_, bad_, SAVE_OPEN, r)) {
            ++opened;
            // What opened is a consistent game.
            const int32_t n = PieceCount(g_);
            ASSERT_EQ(n, g_.CurJigP.TotalTileNum);
            for (int32_t k = 0; k < n; ++k) {
                const TILE_P& t = g_.Pieces[static_cast<size_t>(k)];
                // Every piece's window must be a real one, and its source rectangle must lie
                // within the cut map of its turn, so the redraw below stays inside the bitmaps.
                ASSERT_LE(t.window, MW_POCKET3);
                const TMyBmp& m = g_.MaskBmp[t.rotation];
                ASSERT_GT(m.width, 0);
                ASSERT_GE(t.srcX, 0);
                ASSERT_GE(t.srcY, 0);
                ASSERT_LE(t.srcX + t.curW, m.width);
                ASSERT_LE(t.srcY + t.curH, m.height);
            }
            RequestFullRedraw(g_);
            Redraw(g_);
        } else {
            ++refused;
            ASSERT_FALSE(r.Error.key.empty());
            ASSERT_TRUE(before.Matches(g_)) << "round " << round;
        }
    }
    // Both outcomes have to occur, so the fixed seed tests refusals and accepted files alike.
    EXPECT_GT(refused, 0);
    EXPECT_GT(opened, 0);
}

} // namespace

namespace {

// SaveBmpBytes must give the size the writer really produces, row padding included, and
// SavedGameFits must mark the limit to the row.
TEST(SavedGameLimit, BlockSizesAgainstTheSharedLimitAtTheBoundary)
{
    // The size the writer's BMP blocks really have.
    for (const auto& [w, h] : {std::pair{1, 1}, {3, 2}, {5, 7}, {8, 3}}) {
        TMyBmp b;
        ASSERT_TRUE(BmpCreate24(b, w, h));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(BmpWriteMemory(b, bytes));
        EXPECT_EQ(SaveBmpBytes(w, h), static_cast<int64_t>(bytes.size())) << w << " x " << h;
    }
    // A 20005 x 8945 cut map is the largest of its width within the limit.
    EXPECT_LE(SaveBmpBytes(20005, 8945), SAVE_MAX_PICTURE_BYTES);
    EXPECT_GT(SaveBmpBytes(20005, 8946), SAVE_MAX_PICTURE_BYTES);

    struct TCase {
        int32_t w, h;
        bool fits;
    };
    const TCase cases[] = {
        {320, 240, true},      {20000, 8940, true}, // its cut map just fits
        {20000, 8941, false},                       // one row more
        {20000, 9000, false},                       // about 540 MB a block
        {32762, 32762, false},                      // the largest sides a jigsaw may have
    };
    for (const TCase& c : cases) {
        TMessage why;
        // A picture that fits leaves the reason empty.
        EXPECT_EQ(SavedGameFits(c.w, c.h, &why), c.fits) << c.w << " x " << c.h;
        EXPECT_EQ(why.key, c.fits ? "" : "MS_TooLargeAtOriginalSize") << c.w << " x " << c.h;
    }
}

} // namespace

// A save that could not be read back is refused before any file is made, and the same game at its
// real size saves and opens.
TEST_F(SaveGameTest, AGameTooLargeToReadBackIsNeverWritten)
{
    TSaveFrontEnd fe;
    TGame g;
    ASSERT_TRUE(MakeGame(g, fe, 141));
    // Bitmaps that only claim their size: the save has to refuse them from
    // their size alone, long before it would touch their pixels.
    auto claim = [](const TMyBmp& real, int32_t w, int32_t h) {
        TMyBmp view;
        view.bytesPerPixel = real.bytesPerPixel;
        view.width = w;
        view.height = h;
        return view;
    };
    struct TCase {
        const char* name;
        bool mask;
        int32_t w, h;
    };
    const TCase cases[] = {
        {"picture of 20000 x 9000", false, 20000, 9000},
        {"cut map of 20005 x 8946", true, 20005, 8946},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMyBmp& slot = c.mask ? g.MaskBmp[0] : g.PicBmp[0];
        // The real bitmap is moved aside and put back after each case, so the last save uses the
        // game as it was.
        TMyBmp real = std::move(slot);
        slot = claim(real, c.w, c.h);
        TMessage why;
        const std::string path = Path("large.sv1");
        // The empty string and the pointer are the extra arguments by which the save returns its
        // reason.
        EXPECT_FALSE(SaveGame(g, path, false, std::string(), &why));
        EXPECT_EQ(why.key, "MS_TooLargeAtOriginalSize") << why;
        EXPECT_FALSE(fs::exists(path));
        slot = std::move(real);
    }
    // The same game at its real size saves and reads back.
    const std::string path = Path("fits.sv1");
    TMessage why;
    ASSERT_TRUE(SaveGame(g, path, false, std::string(), &why)) << why;
    TGame g2;
    TSaveFrontEnd fe2;
    ASSERT_TRUE(MakeGame(g2, fe2, 142));
    TSaveRead r;
    EXPECT_TRUE(ReadSavedGame(g2, path, SAVE_OPEN, r)) << r.Error;
}

// A picture block whose length is one byte over the shared limit is refused with its own reason,
// before its contents are read.
TEST_F(SaveGameTest, TheReaderRefusesABlockBeyondTheSharedLimit)
{
    TSaveFrontEnd fe;
    TGame g;
    ASSERT_TRUE(MakeGame(g, fe, 151));
    const std::string path = Path("big.sv1");
    ASSERT_TRUE(SaveGame(g, path, false));
    std::vector<uint8_t> bytes = ReadBytes(path);
    // The thumbnail block starts after the fixed header, the name and the job record; the picture
    // block follows its 4-byte length and its bytes.
    const size_t thumbAt = SAVE_HEADER_SIZE + size_t(I32At(bytes, 19)) + SAVE_JIG_SIZE;
    const size_t pictureAt = thumbAt + 4 + size_t(I32At(bytes, thumbAt));
    PutI32At(bytes, pictureAt, static_cast<int32_t>(SAVE_MAX_PICTURE_BYTES + 1));
    WriteBytes(path, bytes);
    // Long enough to hold the block; the file stays sparse.
    fs::resize_file(path, pictureAt + 4 + SAVE_MAX_PICTURE_BYTES + 1);
    TGame g2;
    TSaveFrontEnd fe2;
    ASSERT_TRUE(MakeGame(g2, fe2, 152));
    TSaveRead r;
    EXPECT_FALSE(ReadSavedGame(g2, path, SAVE_OPEN, r));
    EXPECT_EQ(r.Error.key, "MS_BlockTooLarge") << r.Error;
}
