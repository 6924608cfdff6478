// The open dialog's window-free rules: the thumbnail cache, list thumbnails,
// typed names, page and caption choices, deleting, and the level page's
// pictures.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/game.h"
#include "library/dirlogic.h"
#include "platform/bmpfile.h"
#include "platform/png.h"

namespace fs = std::filesystem;

namespace {

// A solid 24-bit bitmap.
TMyBmp Solid(int32_t w, int32_t h, int32_t colour)
{
    TMyBmp b;
    EXPECT_TRUE(BmpCreate24(b, w, h));
    BmpFillRect(b, 0, 0, w, h, colour);
    return b;
}

// The bounds of the pixels of one colour; false when there are none.
bool BoundsOf(const TMyBmp& b, int32_t colour, int32_t& l, int32_t& t, int32_t& r, int32_t& btm,
              int64_t* count = nullptr)
{
    // The starting bounds lie outside every pixel, so r stays -1 when no pixel matches, and the
    // return value tells whether any did.
    l = b.width, t = b.height, r = -1, btm = -1;
    int64_t n = 0;
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x)
            if (BmpGetPixel(b, x, y) == colour) {
                l = std::min(l, x), r = std::max(r, x), t = std::min(t, y);
                btm = std::max(btm, y), ++n;
            }
    if (count)
        *count = n;
    return r >= 0;
}

// A folder for each test, named after the running test and the process id. It is emptied on
// creation and removed on destruction, and the error_code form keeps the destructor from throwing.
class TempDir {
  public:
    TempDir()
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("velor-dirlogic-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Ends in a slash so callers can append file names directly.
    std::string Str() const { return path_.string() + "/"; }
    std::string Touch(const std::string& name) const
    {
        // The stream is a temporary, so the one-byte file is closed and on disk before its path is
        // returned.
        std::ofstream(path_ / name) << "x";
        return Str() + name;
    }

  private:
    fs::path path_;
};

bool LoadPng(const std::string& path, TMyBmp& out)
{
    std::vector<uint8_t> data;
    // Reads at most 16 << 20 bytes, which is 16 MiB, before handing the data to the PNG decoder.
    return ReadWholeFile(path, size_t{16} << 20, data, nullptr) &&
           BmpLoadPng(out, data.data(), data.size(), nullptr);
}

} // namespace

// ---------------------------------------------------------------- cache

TEST(DirThumbCache, PlaceholderIsWhiteWithANavyFrame)
{
    TThumbCache cache;
    ASSERT_TRUE(cache.Init());
    // Init leaves only the placeholder, at index 0.
    ASSERT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Names[0], "---");
    const TMyBmp& p = cache.Images[0];
    ASSERT_EQ(p.width, 180);
    ASSERT_EQ(p.height, 135);
    // The frame runs from (2, 2) to (178, 133); everything else is white.
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            const bool onFrame = ((x == 2 || x == 178) && y >= 2 && y <= 133) ||
                                 ((y == 2 || y == 133) && x >= 2 && x <= 178);
            ASSERT_EQ(BmpGetPixel(p, x, y), onFrame ? 0x800000 : 0xFFFFFF) << x << "," << y;
        }
    }
    // Find never yields 0, so later tests read a result above 0 as cached.
    EXPECT_EQ(cache.Find("---"), -1); // the placeholder is nobody's thumbnail
    EXPECT_EQ(cache.Find(""), -1);
}

TEST(DirThumbCache, NamesMatchExactlyAndDeletedNamesAreForgotten)
{
    TThumbCache cache;
    ASSERT_TRUE(cache.Init());
    // Add appends and returns the new index, starting at 1 behind the placeholder.
    const int32_t a = cache.Add("Picture.vlr", Solid(4, 4, 0x0000FF));
    const int32_t b = cache.Add("\xC3\x84pfel.sv1", Solid(4, 4, 0x00FF00)); // Äpfel
    const int32_t c = cache.Add("PICTURE.vlr", Solid(4, 4, 0xFF0000));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(cache.Names[1], "Picture.vlr");
    // Names differing only in case are different files with their own thumbnails.
    struct Row {
        const char* name;
        int32_t want;
    };
    // Äpfel is cached; äpfel, its lower-case namesake, is not.
    const Row rows[] = {
        {"Picture.vlr", a},  {"PICTURE.vlr", c}, {"picture.vlr", -1},     {"Picture.VLR", -1},
        {"Picture.sv1", -1}, {"Picture", -1},    {"\xC3\x84pfel.sv1", b}, {"\xC3\xA4pfel.sv1", -1},
    };
    // Find compares names byte for byte. Case, extension and UTF-8 spelling must all match, so
    // only three rows find an entry.
    for (const Row& r : rows)
        EXPECT_EQ(cache.Find(r.name), r.want) << r.name;

    // Deleting empties that name only; indices held by list items stay valid.
    cache.Forget("picture.vlr");
    // Forgetting the lower-case spelling removed nothing, so the entry spelled otherwise is still
    // found.
    EXPECT_EQ(cache.Find("Picture.vlr"), a);
    cache.Forget("Picture.vlr");
    // Count stays 4 because Forget clears the name in place instead of removing the slot, which
    // keeps indices 2 and 3 pointing at their images.
    EXPECT_EQ(cache.Count(), 4);
    EXPECT_EQ(cache.Names[1], "");
    EXPECT_EQ(cache.Find("Picture.vlr"), -1);
    EXPECT_EQ(cache.Find("PICTURE.vlr"), c);
    EXPECT_EQ(cache.Find("\xC3\x84pfel.sv1"), b);
    // A new file of the same name gets a fresh entry.
    EXPECT_EQ(cache.Add("Picture.vlr", Solid(4, 4, 0xFF0000)), 4);
    // The cleared slot 1 is not reused. The new thumbnail is appended, so Find now returns 4.
    EXPECT_EQ(cache.Find("Picture.vlr"), 4);
}

TEST(DirThumbCache, ListThumbnailsAreFittedCentredAndMarked)
{
    const TMyBmp icon = Solid(16, 16, 0x00FF00);
    struct Row {
        int32_t w, h;
        int32_t left, top, dw, dh; // where the picture lands
    };
    // Larger pictures shrink to fit 180 by 135 and keep their shape, while smaller ones stay 1:1.
    // The block is centred with integer halves: 100 by 50 lands at ((180 - 100) / 2, (135 - 50) /
    // 2) = (40, 42), and 400 by 100 becomes 180 by 45 with top (135 - 45) / 2 = 45.
    const Row rows[] = {
        {180, 135, 0, 0, 180, 135}, // exactly the surface: 1:1
        {100, 50, 40, 42, 100, 50}, // smaller: centred, 1:1
        {400, 300, 0, 0, 180, 135}, // same shape, larger: stretched to fill
        {400, 100, 0, 45, 180, 45}, // wide: full width
        {100, 400, 73, 0, 33, 135}, // tall: full height (100 * 135 div 400 = 33)
        {181, 10, 0, 63, 180, 9},   // one pixel too wide: 10 * 180 div 181 = 9
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
        const TMyBmp pic = Solid(r.w, r.h, 0x0000FF);
        // Each size is made twice: once plain, and once with the 16 by 16 icon that marks a game.
        for (bool game : {false, true}) {
            TMyBmp out;
            ASSERT_TRUE(MakeListThumb(out, pic, game ? &icon : nullptr));
            ASSERT_EQ(out.width, 180);
            ASSERT_EQ(out.height, 135);
            int32_t l, t, rr, b;
            int64_t n = 0;
            ASSERT_TRUE(BoundsOf(out, 0x0000FF, l, t, rr, b, &n));
            if (!game) {
                EXPECT_EQ(l, r.left);
                EXPECT_EQ(t, r.top);
                EXPECT_EQ(rr - l + 1, r.dw);
                EXPECT_EQ(b - t + 1, r.dh);
                // The picture's pixels fill exactly their block, and together with the white
                // pixels they cover the whole 180 by 135 surface, so no other colour appears.
                EXPECT_EQ(n, int64_t{r.dw} * r.dh); // a solid block, white around it
                int64_t white = 0;
                BoundsOf(out, 0xFFFFFF, l, t, rr, b, &white);
                EXPECT_EQ(white + n, 180 * 135);
            } else {
                // The mark sits one pixel up and left of the corner unless
                // the corner is at the edge.
                int32_t il, it, ir, ib;
                ASSERT_TRUE(BoundsOf(out, 0x00FF00, il, it, ir, ib));
                // For 100 by 50 the picture's corner is (40, 42), so the icon starts at (39, 41).
                // When the corner is at the surface's edge, the icon starts at 0 instead.
                EXPECT_EQ(il, r.left > 0 ? r.left - 1 : 0);
                EXPECT_EQ(it, r.top > 0 ? r.top - 1 : 0);
                EXPECT_EQ(ir - il, 15);
                EXPECT_EQ(ib - it, 15);
            }
        }
    }
}

TEST(DirThumbCache, LoaderWalksJigsawsThenGames)
{
    struct Row {
        int32_t jigs, games;
        std::vector<std::pair<int32_t, int32_t>> steps;
    };
    const Row rows[] = {
        {2, 3, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}}},
        {0, 2, {{1, 0}, {1, 1}}},
        {2, 0, {{0, 0}, {0, 1}}},
        {0, 0, {}},
    };
    for (const Row& r : rows) {
        // Starting from pos -1 and phase 0, each call yields the next step as (phase, index).
        // Phase 0 walks the jigsaws, phase 1 walks the games, and empty phases are skipped.
        int32_t pos = -1, phase = 0;
        TLoadStep s;
        std::vector<std::pair<int32_t, int32_t>> seen;
        while (NextLoadItem(pos, phase, r.jigs, r.games, s)) {
            seen.emplace_back(s.Phase, s.Index);
            // Stops a loader that never finishes instead of letting the test hang.
            ASSERT_LE(seen.size(), 10u);
        }
        EXPECT_EQ(seen, r.steps) << r.jigs << " jigsaws, " << r.games << " games";
        // Once done, it stays done.
        EXPECT_FALSE(NextLoadItem(pos, phase, r.jigs, r.games, s));
    }
}

TEST(DirThumbCache, ListThumbPrefersTheReadyMadeJpeg)
{
    TempDir dir;
    TGame g;
    g.Files.sThumbDir = std::string(VELOR_SOURCE_DIR) + "/data/thumb/";
    const std::string jigs = std::string(VELOR_SOURCE_DIR) + "/data/jigsaws/";
    TMyBmp fromThumbDir, fromFile;
    ASSERT_TRUE(ReadListThumb(g, jigs, "aqua.vlr", false, fromThumbDir));
    // An empty folder holds no ready-made JPEG, so this read must come from the jigsaw file
    // itself.
    g.Files.sThumbDir = dir.Str(); // no JPEG there: the jigsaw's own thumbnail
    ASSERT_TRUE(ReadListThumb(g, jigs, "aqua.vlr", false, fromFile));
    EXPECT_GT(fromThumbDir.width, 0);
    EXPECT_GT(fromFile.width, 0);
    // A broken ready-made JPEG falls back to the jigsaw's own thumbnail.
    std::ofstream(dir.Str() + "aqua.jpg") << "not a jpeg";
    TMyBmp fallback;
    ASSERT_TRUE(ReadListThumb(g, jigs, "aqua.vlr", false, fallback));
    // Equal widths tie the fallback to the jigsaw's own thumbnail read above.
    EXPECT_EQ(fallback.width, fromFile.width);
    // Neither a JPEG nor a readable jigsaw: nothing.
    dir.Touch("junk.vlr");
    TMyBmp none;
    // A one-byte file is neither a jigsaw nor a saved game, and a missing file also yields false.
    EXPECT_FALSE(ReadListThumb(g, dir.Str(), "junk.vlr", false, none));
    EXPECT_FALSE(ReadListThumb(g, dir.Str(), "junk.sv1", true, none));
    EXPECT_FALSE(ReadListThumb(g, dir.Str(), "missing.vlr", false, none));
}

// ---------------------------------------------------------------- names

TEST(DirNames, TypedNamesAreTrimmedReducedAndChecked)
{
    FILE_NAMES f;
    f.sSolveDir = "/home/p/Saved Games/";
    f.sUserJigDir = "/home/p/Jigsaws/";
    struct Row {
        int32_t mode;
        const char* typed;
        const char* field;
        const char* path;
        TNameCheck check;
    };
    // In save mode the text is trimmed, everything up to the last backslash is dropped, and so is
    // one trailing extension, so my.game.sv1 keeps my.game. Then .sv1 is appended in sSolveDir.
    // Slashes and question marks survive into the field for CheckSaveName to reject. Open mode
    // keeps the extension and joins the name to the current folder.
    const Row rows[] = {
        {DIR_MODE_SAVE, "  game  ", "game", "/home/p/Saved Games/game.sv1", NAME_OK},
        {DIR_MODE_SAVE, "C:\\x\\game.txt", "game", "/home/p/Saved Games/game.sv1", NAME_OK},
        {DIR_MODE_SAVE, "my.game.sv1", "my.game", "/home/p/Saved Games/my.game.sv1", NAME_OK},
        {DIR_MODE_SAVE, "a/b", "a/b", "/home/p/Saved Games/a/b.sv1", NAME_INVALID},
        {DIR_MODE_SAVE, "why?", "why?", "/home/p/Saved Games/why?.sv1", NAME_INVALID},
        {DIR_MODE_SAVE, "   ", "", "/home/p/Saved Games/.sv1", NAME_EMPTY},
        {DIR_MODE_SAVE, ".sv1", "", "/home/p/Saved Games/.sv1", NAME_EMPTY},
        {DIR_MODE_SAVE, "dir\\", "", "/home/p/Saved Games/.sv1", NAME_EMPTY},
        {DIR_MODE_OPEN, " tulips.vlr ", "tulips.vlr", "/cur/tulips.vlr", NAME_OK},
        {DIR_MODE_OPEN, "D:\\pics\\tulips.vlr", "tulips.vlr", "/cur/tulips.vlr", NAME_OK},
    };
    for (const Row& r : rows) {
        const TComposedPath c = ComposePath(f, r.mode, "/cur/", r.typed);
        EXPECT_EQ(c.Field, r.field) << r.typed;
        EXPECT_EQ(c.Path, r.path) << r.typed;
        EXPECT_EQ(CheckSaveName(c.Field), r.check) << r.typed;
    }
    // TrimText strips tabs, spaces and line ends on both sides. NameExt and RemoveNameExt split at
    // the last dot only.
    EXPECT_EQ(TrimText("\t a b \r\n"), "a b");
    EXPECT_EQ(NameExt("x.tar.gz"), ".gz");
    EXPECT_EQ(NameExt("noext"), "");
    EXPECT_EQ(RemoveNameExt("x.tar.gz"), "x.tar");
    EXPECT_EQ(LowerAscii("Picture.VLR"), "picture.vlr");
}

TEST(DirNames, OkCaptionAndFirstPage)
{
    struct Caption {
        int32_t mode, page;
        const char* path;
        const char* key;
    };
    const Caption captions[] = {
        {DIR_MODE_SAVE, PAGE_GAMES, "/s/a.sv1", "B_Save"},
        {DIR_MODE_SAVE, PAGE_JIGS, "/s/a.vlr", "B_Save"},
        {DIR_MODE_OPEN, PAGE_JIGS, "/j/a.vlr", "B_Next"},
        {DIR_MODE_OPEN, PAGE_JIGS, "/j/a.sv1", "B_Open"},
        {DIR_MODE_OPEN, PAGE_JIGS, "/j/A.SV1", "B_Open"}, // a saved game in any case
        {DIR_MODE_OPEN, PAGE_JIGS, "/j/a.sv1x", "B_Next"},
        {DIR_MODE_OPEN, PAGE_JIGS, "/j/", "B_Next"},
        {DIR_MODE_OPEN, PAGE_GAMES, "/s/a.sv1", "B_Open"},
        {DIR_MODE_OPEN, PAGE_LEVEL, "/j/a.vlr", "B_Open"},
    };
    // In save mode the button always reads Save. In open mode on the jigsaw page, only a path
    // ending in .sv1, in any case, says Open, while a.sv1x or a bare folder says Next. The games
    // and level pages say Open.
    for (const Caption& c : captions)
        EXPECT_STREQ(OkCaptionKey(c.mode, c.page, c.path, ".sv1"), c.key) << c.path;

    struct Page {
        int32_t mode;
        bool preselected, game, pieces;
        int32_t page;
    };
    const Page pages[] = {
        {DIR_MODE_OPEN, false, false, false, PAGE_JIGS},
        {DIR_MODE_OPEN, true, false, false, PAGE_JIGS}, // no game loaded: the list first
        {DIR_MODE_OPEN, true, false, true, PAGE_LEVEL}, // the jigsaw in play: its choices
        {DIR_MODE_OPEN, true, true, true, PAGE_GAMES},  // a saved game
        {DIR_MODE_OPEN, true, true, false, PAGE_GAMES},
        {DIR_MODE_OPEN, false, false, true, PAGE_JIGS},
        {DIR_MODE_SAVE, true, false, true, PAGE_GAMES},
        {DIR_MODE_SAVE, false, false, false, PAGE_GAMES},
    };
    // Open mode starts on the level page only when a preselected jigsaw that is not a game has
    // pieces loaded. A preselected game starts on the games page, and anything else starts on the
    // jigsaw list. Save mode always starts on the games page.
    for (const Page& p : pages)
        EXPECT_EQ(InitialPage(p.mode, p.preselected, p.game, p.pieces), p.page)
            << p.mode << p.preselected << p.game << p.pieces;
}

// ---------------------------------------------------------------- deleting

TEST(DirDelete, SelectionAfterDeleting)
{
    // (deleted index, items left) -> selected index
    const int32_t rows[][3] = {{2, 2, 1}, {1, 2, 1}, {0, 2, 0}, {0, 0, -1}, {5, 3, 2}};
    // The selection keeps the deleted index when an item remains there. Past the end it drops to
    // the new last item, so index 5 with 3 left gives 2, and it is -1 when nothing is left.
    for (const auto& r : rows)
        EXPECT_EQ(IndexAfterDelete(r[0], r[1]), r[2]) << r[0] << " of " << r[1];
}

TEST(DirDelete, DelAllSparesDistributedJigsaws)
{
    TempDir dir;
    TGame g;
    g.Files.sUserJigDir = dir.Str();
    // Distributed names are matched exactly, extension and case included, so the list spares only
    // Garden.vlr here. other.sv1 is not a jigsaw and is not listed.
    g.Files.DistJigList = {"aqua", "Garden.vlr", "path.vlr"};
    for (const char* n :
         {"aqua.vlr", "Garden.vlr", "garden.vlr", "mine.vlr", "Picture.VLR", "other.sv1"})
        dir.Touch(n);
    // "aqua" lacks the extension, so aqua.vlr is the player's own, and so is
    // garden.vlr beside the distributed Garden.vlr. An upper-case extension
    // is still a jigsaw.
    EXPECT_EQ(JigsawsToDeleteAll(g),
              (std::vector<std::string>{"aqua.vlr", "garden.vlr", "mine.vlr", "Picture.VLR"}));

    TempDir onlyDist;
    g.Files.sUserJigDir = onlyDist.Str();
    onlyDist.Touch("Garden.vlr");
    onlyDist.Touch("path.vlr");
    // A folder holding only distributed jigsaws leaves nothing to delete.
    EXPECT_TRUE(JigsawsToDeleteAll(g).empty());
}

TEST(DirDelete, DeletingForgetsTheThumbnailAndTheGameInPlay)
{
    TempDir dir;
    TGame g;
    TThumbCache cache;
    ASSERT_TRUE(cache.Init());
    const std::string game = dir.Touch("Evening.sv1");
    const std::string other = dir.Touch("EVENING.sv1"); // another file on Linux
    cache.Add("Evening.sv1", Solid(2, 2, 0));
    cache.Add("EVENING.sv1", Solid(2, 2, 0));
    g.Files.sSolve = game;

    // Deleting a different file removes it and its cached thumbnail, but leaves the game in play,
    // its file and its thumbnail untouched.
    EXPECT_EQ(DeleteListedFile(g, cache, other), DELETE_DONE);
    EXPECT_FALSE(fs::exists(other));
    EXPECT_TRUE(fs::exists(game));
    EXPECT_EQ(cache.Find("EVENING.sv1"), -1);
    EXPECT_GT(cache.Find("Evening.sv1"), 0);
    EXPECT_EQ(g.Files.sSolve, game); // not the game in play
    EXPECT_FALSE(g.bModified);

    // Deleting the file of the game in play clears sSolve and flags the game as modified, with an
    // autosave due.
    EXPECT_EQ(DeleteListedFile(g, cache, game), DELETE_DONE);
    EXPECT_TRUE(g.Files.sSolve.empty());
    EXPECT_TRUE(g.bModified);
    EXPECT_TRUE(g.bAutoSaveDue);

    // The file is already gone, so the same call now reports DELETE_MISSING.
    EXPECT_EQ(DeleteListedFile(g, cache, game), DELETE_MISSING);
    // A folder with content cannot be deleted as a file.
    fs::create_directories(dir.Str() + "stuck.sv1/inside");
    EXPECT_EQ(DeleteListedFile(g, cache, dir.Str() + "stuck.sv1"), DELETE_FAILED);
    EXPECT_TRUE(fs::exists(dir.Str() + "stuck.sv1/inside"));
}

TEST(DirDelete, OnlyTheExactPathIsTheGameInPlay)
{
    TempDir dir;
    const std::vector<std::string> files = {"Evening.sv1", "EVENING.sv1", "evening.SV1"};
    struct Row {
        std::string inPlay; // g.Files.sSolve
        std::string deleted;
        bool gameLosesItsFile;
    };
    const std::string d = dir.Str();
    const Row rows[] = {
        {d + "Evening.sv1", "EVENING.sv1", false},
        {d + "Evening.sv1", "evening.SV1", false},
        {d + "EVENING.sv1", "EVENING.sv1", true},
        {d + "evening.SV1", "evening.SV1", true},          // the extension's case is the file's own
        {d + "./sub/../Evening.sv1", "Evening.sv1", true}, // the same path, written otherwise
        {d + "Evening.SV1", "Evening.sv1", false},         // no such file
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.inPlay + " / " + r.deleted);
        TGame g;
        TThumbCache cache;
        ASSERT_TRUE(cache.Init());
        // Every row recreates all three files and a fresh cache, because the previous row deleted
        // one of the files.
        for (const std::string& f : files) {
            dir.Touch(f);
            cache.Add(f, Solid(2, 2, 0));
        }
        g.Files.sSolve = r.inPlay;
        ASSERT_EQ(DeleteListedFile(g, cache, d + r.deleted), DELETE_DONE);
        for (const std::string& f : files) {
            const bool deleted = f == r.deleted;
            EXPECT_EQ(fs::exists(d + f), !deleted) << f;
            EXPECT_EQ(cache.Find(f) > 0, !deleted) << f;
        }
        // Only a file at exactly the game's path takes the game's file away. Names differing in
        // case are other files, while a ./sub/../ spelling still names the same one.
        EXPECT_EQ(g.Files.sSolve.empty(), r.gameLosesItsFile);
        EXPECT_EQ(g.bModified, r.gameLosesItsFile);
    }
}

// ---------------------------------------------------------------- level page

TEST(DirLevelPictures, PreviewSizesAndPlaces)
{
    struct Row {
        int32_t tile;
        int32_t w, h;           // the drawn piece
        int32_t pw, ph, dl, dt; // the shown picture and its shift
        bool stretch;
    };
    // Drawn sizes follow tile * 164 / 128 by tile * 168 / 128, rounded down, so 48 gives 61 by 63.
    // PiecePreviewSize stops at 164 by 168 and gives 0 by 0 for no tile. PlacePiecePreview keeps
    // growing past 128 and stretches, so 200 gives 256 by 262.
    const Row rows[] = {
        {48, 61, 63, 164, 168, 0, 0, false},   {128, 164, 168, 164, 168, 0, 0, false},
        {129, 164, 168, 165, 169, 0, 0, true}, {200, 164, 168, 256, 262, -46, -47, true},
        {0, 0, 0, 164, 168, 0, 0, false},      {-5, 0, 0, 164, 168, 0, 0, false},
    };
    const int32_t panelW = 240, panelH = 250;
    for (const Row& r : rows) {
        int32_t w = -1, h = -1;
        PiecePreviewSize(r.tile, w, h);
        EXPECT_EQ(w, r.w) << r.tile;
        EXPECT_EQ(h, r.h) << r.tile;
        const TPreviewPlace p = PlacePiecePreview(r.tile, panelW, panelH);
        EXPECT_EQ(p.Width, r.pw) << r.tile;
        EXPECT_EQ(p.Height, r.ph) << r.tile;
        EXPECT_EQ(p.Stretch, r.stretch) << r.tile;
        // Centred on the panel's centre either way.
        EXPECT_EQ(p.Left, (panelW - 164) / 2 + r.dl) << r.tile;
        EXPECT_EQ(p.Top, (panelH - 168) / 2 + r.dt) << r.tile;
    }
}

namespace {

// Masks with shape 2 a white rectangle from (20, 30) to (143, 137).
TMyBmp RectMasks()
{
    TMyBmp m = Solid(SHAPE_MASKS_W, PREVIEW_H, 0);
    // Shape 2's cell begins one spare column after SHAPE_MASK_STEP * 2. Within it, 124 by 108
    // white pixels starting at x 20, y 30 end at 143 and 137.
    BmpFillRect(m, SHAPE_MASK_STEP * 2 + 1 + 20, 30, 124, 108, 0xFFFFFF);
    return m;
}

} // namespace

TEST(DirLevelPictures, PiecePreviewShadesTheMaskEdges)
{
    const TMyBmp masks = RectMasks();
    const TMyBmp texture = Solid(PREVIEW_W, PREVIEW_H, 0x646464); // 100 in each channel
    const int32_t bkg = 0xC0C0C0;
    TMyBmp target = Solid(PREVIEW_W, PREVIEW_H, 0);
    DrawPiecePreview(target, 128, 2, masks, texture, bkg);
    // At full size the mask maps 1:1: lit top and left edges, shaded bottom
    // and right edges, plain texture inside, background outside.
    for (int32_t y = 0; y < PREVIEW_H; ++y) {
        for (int32_t x = 0; x < PREVIEW_W; ++x) {
            int32_t want = bkg;
            if (x >= 20 && x <= 143 && y >= 30 && y <= 137) {
                // The lit test comes first, so the top-right and bottom-left corners count as lit.
                // The lit edges are 100 plus 30, giving 130, and the shaded edges are 100 minus
                // 30, giving 70.
                if (x == 20 || y == 30)
                    want = 0x828282; // 130
                else if (x == 143 || y == 137)
                    want = 0x464646; // 70
                else
                    want = 0x646464;
            }
            ASSERT_EQ(BmpGetPixel(target, x, y), want) << x << "," << y;
        }
    }
    // Smaller tiles draw a smaller piece centred; other shapes and missing
    // pictures leave the background alone.
    DrawPiecePreview(target, 48, 2, masks, texture, bkg);
    int32_t l, t, r, b;
    // Each call must repaint the whole target, or the full-size piece drawn above would leave
    // texture outside the smaller box.
    ASSERT_TRUE(BoundsOf(target, 0x646464, l, t, r, b));
    EXPECT_GE(l, (PREVIEW_W - 61) / 2);
    EXPECT_LE(r, (PREVIEW_W - 61) / 2 + 60);
    EXPECT_GE(t, (PREVIEW_H - 63) / 2);
    EXPECT_LE(b, (PREVIEW_H - 63) / 2 + 62);
    // Shape 0 has a black mask in RectMasks, and 7 and -1 fall outside the seven shapes, so each
    // leaves only background.
    for (int32_t shape : {0, 7, -1}) {
        DrawPiecePreview(target, 128, shape, masks, texture, bkg);
        int64_t n = 0;
        BoundsOf(target, bkg, l, t, r, b, &n);
        EXPECT_EQ(n, PREVIEW_W * PREVIEW_H) << shape;
    }
    TMyBmp none;
    // An empty masks bitmap draws no piece either.
    DrawPiecePreview(target, 128, 2, none, texture, bkg);
    int64_t n = 0;
    BoundsOf(target, bkg, l, t, r, b, &n);
    EXPECT_EQ(n, PREVIEW_W * PREVIEW_H);
}

TEST(DirLevelPictures, ShippedShapeMasksHoldSevenPieces)
{
    const std::string res = std::string(VELOR_SOURCE_DIR) + "/resources/";
    TMyBmp masks, texture;
    ASSERT_TRUE(LoadPng(res + "level-shapes.png", masks));
    ASSERT_TRUE(LoadPng(res + "level-shape-texture.png", texture));
    ASSERT_GE(masks.width, SHAPE_MASKS_W - 1);
    ASSERT_EQ(masks.height, PREVIEW_H);
    ASSERT_GE(texture.width, PREVIEW_W);
    ASSERT_GE(texture.height, PREVIEW_H);
    // The spare columns between the masks are black.
    for (int32_t i = 0; i < SHAPE_COUNT; ++i)
        for (int32_t y = 0; y < PREVIEW_H; ++y)
            ASSERT_EQ(BmpGetPixel(masks, SHAPE_MASK_STEP * i, y) & 0xFFFFFF, 0) << i << "," << y;
    // Every shape draws a piece, larger at a larger tile, always inside the
    // centred box of its size.
    TMyBmp target = Solid(PREVIEW_W, PREVIEW_H, 0);
    const int32_t bkg = 0xFF00FF;
    for (int32_t shape = 0; shape < SHAPE_COUNT; ++shape) {
        int64_t prev = 0;
        // Tiles grow from 24 to 128, and each must draw strictly more pixels than the one before.
        for (int32_t tile : {24, 48, 96, 128}) {
            DrawPiecePreview(target, tile, shape, masks, texture, bkg);
            int32_t w, h;
            PiecePreviewSize(tile, w, h);
            const int32_t bl = (PREVIEW_W - w) / 2, bt = (PREVIEW_H - h) / 2;
            int64_t piece = 0;
            for (int32_t y = 0; y < PREVIEW_H; ++y)
                for (int32_t x = 0; x < PREVIEW_W; ++x)
                    if (BmpGetPixel(target, x, y) != bkg) {
                        ++piece;
                        // Every pixel other than the background must lie in the box of
                        // PiecePreviewSize's size, centred with integer halves.
                        ASSERT_TRUE(x >= bl && x < bl + w && y >= bt && y < bt + h)
                            << "shape " << shape << " tile " << tile;
                    }
            // A piece covers a good part of its box.
            EXPECT_GT(piece, int64_t{w} * h / 4) << "shape " << shape << " tile " << tile;
            EXPECT_GT(piece, prev);
            prev = piece;
        }
    }
}

TEST(DirLevelPictures, ButtonStripsGreyTheLowerHalf)
{
    TMyBmp pic = Solid(3, 2, 0xFFFFFF); // white: the key of these strips
    BmpSetPixel(pic, 1, 0, 0x204060);
    BmpSetPixel(pic, 2, 1, 0x000000);
    const int32_t face = 0xF0E0D0;
    TMyBmp strip;
    // Each picture row appears twice: unchanged in the top half, and blended with the face colour
    // in the bottom half. Key pixels stay the key in both halves.
    ASSERT_TRUE(MakeButtonStrip(strip, pic, face, CHOICE_KEY));
    ASSERT_EQ(strip.width, 3);
    ASSERT_EQ(strip.height, 4);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            const int32_t c = BmpGetPixel(pic, x, y);
            EXPECT_EQ(BmpGetPixel(strip, x, y), c);
            int32_t want = c;
            if (c != CHOICE_KEY) {
                int32_t r, g, b, fr, fg, fb;
                ColorSplit(c, r, g, b);
                ColorSplit(face, fr, fg, fb);
                // Halving each channel before adding keeps the sum within a byte. A channel of
                // 0x20 against the face's 0xF0 gives 0x10 + 0x78 = 0x88.
                want = ColorRGB(r / 2 + fr / 2, g / 2 + fg / 2, b / 2 + fb / 2);
            }
            EXPECT_EQ(BmpGetPixel(strip, x, y + 2), want) << x << "," << y;
        }
    }
    // A picture with alpha: clear pixels become the key.
    TMyBmp alpha;
    ASSERT_TRUE(BmpCreate32(alpha, 2, 1)); // all zero: transparent black
    BmpSetPixel(alpha, 1, 0, 0x123456);
    BmpPixelPtr(alpha, 1, 0)[3] = 255;
    ASSERT_TRUE(MakeButtonStrip(strip, alpha, face, SHAPE_KEY));
    // The clear pixel at x 0 becomes the key in both halves, while the opaque pixel keeps its
    // colour in the top half.
    EXPECT_EQ(BmpGetPixel(strip, 0, 0), SHAPE_KEY);
    EXPECT_EQ(BmpGetPixel(strip, 0, 1), SHAPE_KEY);
    EXPECT_EQ(BmpGetPixel(strip, 1, 0), 0x123456);
    TMyBmp empty;
    // A bitmap with no pixels gives false.
    EXPECT_FALSE(MakeButtonStrip(strip, empty, face, SHAPE_KEY));
}

TEST(DirLevelPictures, ShapeButtonsSitOnTheMagentaKey)
{
    const TMyBmp masks = RectMasks();
    const TMyBmp texture = Solid(PREVIEW_W, PREVIEW_H, 0x646464);
    TMyBmp out;
    ASSERT_TRUE(MakeShapeButtons(out, masks, texture));
    // Seven cells of 61 by 63, side by side, give 7 * 61 = 427 by 63.
    ASSERT_EQ(out.width, 427);
    ASSERT_EQ(out.height, 63);
    // Only shape 2 has a mask here: the other six cells are all key.
    for (int32_t i = 0; i < SHAPE_COUNT; ++i) {
        int64_t drawn = 0;
        for (int32_t y = 0; y < 63; ++y)
            for (int32_t x = 0; x < 61; ++x)
                drawn += BmpGetPixel(out, 61 * i + x, y) != SHAPE_KEY;
        // Shape 2's rectangle, shrunk into its 61 by 63 cell, must cover more than a third of it,
        // which is 61 * 63 / 3 = 1281 pixels.
        if (i == 2)
            EXPECT_GT(drawn, 61 * 63 / 3); // the rectangle covers 124 x 108 of 164 x 168
        else
            EXPECT_EQ(drawn, 0) << i;
    }
}
