// Golden values: hashes of whole cuts, looks and saved games for fixed
// seeds and choices. They pin the output across processes, builds and
// restructurings of the code: a change here means a player's seed gives a
// different jigsaw, or a saved game's bytes changed. Only update them when
// that is the intent.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "files/savegame.h"
#include "tests/support/fieldgame.h"

namespace fs = std::filesystem;

namespace {

// Folds bytes into a 64-bit FNV-1a hash in the order they arrive. Each byte is handled on its own,
// so splitting the same byte stream over several Add calls gives the same hash as one call.
struct THash {
    uint64_t h = 1469598103934665603ull; // FNV-1a 64
    // XOR the byte in, then multiply by the FNV prime with unsigned wrap-around modulo 2^64. The
    // order of the bytes therefore changes the result.
    void Add(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    // Hashes the width, height and bytes per pixel first. Two bitmaps with the same pixel bytes
    // but a different shape then still hash differently.
    void AddBmp(const TMyBmp& b)
    {
        const int32_t dims[3] = {b.width, b.height, b.bytesPerPixel};
        Add(dims, sizeof dims);
        // An empty or negative-sized bitmap adds only its three numbers. No row is read.
        if (b.width <= 0 || b.height <= 0)
            return;
        // Only width × bytesPerPixel bytes of each row are hashed, so any bytes a row holds beyond
        // them do not count. For example, a width of 320 at 3 bytes per pixel gives 960 bytes per
        // row.
        const size_t rowBytes = static_cast<size_t>(b.width) * static_cast<size_t>(b.bytesPerPixel);
        for (int32_t y = 0; y < b.height; ++y)
            Add(BmpRowPtr(b, y), rowBytes);
    }
};

// One golden row: the game setup, whether figure data is loaded, and the four expected hashes that
// the test recomputes.
struct TGolden {
    const char* name;
    TFieldGameSetup setup;
    bool figures;
    uint64_t cut;    // cut map of the unrotated picture and the pieces' cut fields
    uint64_t looks;  // pictures, cut maps and bands of every rotation
    uint64_t pieces; // every piece record after the spread
    uint64_t saved;  // the bytes of a full save
};

// gtest finds this through argument-dependent lookup and prints a row by its name in messages,
// instead of dumping the struct's bytes.
void PrintTo(const TGolden& gold, std::ostream* os)
{
    *os << gold.name;
}

// Arguments follow TFieldGameSetup's fields in order. Only the "wood_no_emboss" row overrides
// emboss and wood (0 and 1); every other row uses 1 and 2.
TFieldGameSetup Setup(int32_t w, int32_t h, int32_t level, uint8_t style, bool border, bool rotate,
                      uint32_t seed, uint8_t emboss = 1, uint8_t wood = 2)
{
    TFieldGameSetup s;
    s.picW = w;
    s.picH = h;
    s.level = level;
    s.shapeStyle = style;
    s.border = border;
    s.rotate = rotate;
    s.seed = seed;
    s.emboss = emboss;
    s.wood = wood;
    return s;
}

// The cut fields of a piece: what the cutter decides, before the spread and
// the looks overwrite the rest.
void AddCutFields(THash& h, const TILE_P& t)
{
    // All cut fields go into one int32 array, with the figure flag folded to 0 or 1, so the hash
    // takes a fixed 13 values per piece.
    const int32_t f[] = {t.cellX,          t.cellY,      t.cellW,       t.cellH,   t.pieceLeft,
                         t.pieceTop,       t.pieceWidth, t.pieceHeight, t.centreX, t.centreY,
                         t.figure ? 1 : 0, t.regionCode, t.codeBit};
    h.Add(f, sizeof f);
    // The neighbour data is hashed as raw bytes, whatever its element type.
    h.Add(t.neighbours, sizeof t.neighbours);
}

// Setup columns are width, height, level, shape style, border, rotate and seed. For example,
// "artistic1_border" is 320×240 at level 5, style 1, with a border and seed 2.
const TGolden kGolden[] = {
    {"artistic0", Setup(320, 240, 8, 0, false, false, 1), false, 0xaf30fa9306e2b8f7ull,
     0x45d67effe4b469aeull, 0x39af52d3c9e4b0d0ull, 0xaa3bfbe5e57b984cull},
    {"artistic1_border", Setup(320, 240, 5, 1, true, false, 2), false, 0x730349c7d8ae7600ull,
     0x7bb923a26c94820bull, 0x360d74115e2ff7c5ull, 0x93861eca3113ef37ull},
    {"artistic2_rotate", Setup(400, 300, 10, 2, false, true, 3), false, 0x93642eefd5524ea7ull,
     0xd6c904c9e89e03a9ull, 0x850f00afbeaf6764ull, 0x747f52b0dd4bfa84ull},
    {"figures", Setup(480, 360, 6, 3, false, false, 4), true, 0xaf45c169ac75850eull,
     0xbd4a2a07cc830c0aull, 0x1ec0d6ff90d89e32ull, 0x9ef3fbcb309ad846ull},
    {"figures_border_rotate", Setup(480, 360, 4, 3, true, true, 9), true, 0x95f3ec65b3e4bf59ull,
     0x777af2c2e8c1d08full, 0x4a4749483b06c922ull, 0x1e3dc9207032244cull},
    {"grid4", Setup(320, 240, 7, 4, false, false, 5), false, 0x53fcffc1eade4749ull,
     0xe749ed9e457916eeull, 0xc800e8cde2e0803eull, 0x54b077472339194bull},
    {"grid5_border_rotate", Setup(360, 270, 6, 5, true, true, 6), false, 0xee371f67ed4dc648ull,
     0x4628e8ff5c4eae7full, 0x45989d27ab2907c8ull, 0x3e44ca7528d728f2ull},
    {"grid6", Setup(320, 240, 3, 6, false, false, 7), false, 0xc42412df852c28fbull,
     0xc560700e2fad61dcull, 0xdb8c48e8ad721993ull, 0x8bfbdd4dbfbfc58dull},
    {"artistic_many", Setup(640, 480, 2, 0, true, true, 8), false, 0xd143c0f404a17fa6ull,
     0xf9b969d0ef361e5ull, 0x40101fe7ecb04f25ull, 0x2002d3bc0329cfb1ull},
    {"wood_no_emboss", Setup(320, 240, 8, 2, false, true, 10, 0, 1), false, 0x76cd04cecbb28d7bull,
     0x600b37054793e9dfull, 0x1f3b57dc8c70b43dull, 0x334468503281b42bull},
};

class GoldenTest : public testing::TestWithParam<TGolden> {};

TEST_P(GoldenTest, CutLooksAndSaveAreUnchanged)
{
    // Each row runs as its own test, with a fresh game and a fresh fake front end.
    const TGolden& gold = GetParam();
    TGame g;
    TFakeFrontEnd fe;
    // Figure rows need the figure data file from the source tree. Without it the figure-piece
    // check below would fail.
    if (gold.figures)
        g.Files.sPicDat = std::string(VELOR_SOURCE_DIR) + "/data/pic_velor.dat";
    ASSERT_TRUE(MakeFieldGame(g, gold.setup, &fe));
    // TotalTileNum bounds every loop over g.Pieces below. At least two pieces are required before
    // any hash is taken.
    const int32_t n = g.CurJigP.TotalTileNum;
    ASSERT_GT(n, 1);
    // Guards against a figure row passing its hashes while the figure data was silently not used.
    if (gold.figures) {
        int32_t figurePieces = 0;
        for (int32_t k = 0; k < n; ++k)
            figurePieces += g.Pieces[static_cast<size_t>(k)].figure ? 1 : 0;
        EXPECT_GT(figurePieces, 0) << "the figure data was not used";
    }

    // The cut hash covers only the unrotated mask (index 0) and the fields the cutter sets, so it
    // stays fixed when only the looks change.
    THash cut;
    cut.AddBmp(g.MaskBmp[0]);
    for (int32_t k = 0; k < n; ++k)
        AddCutFields(cut, g.Pieces[static_cast<size_t>(k)]);

    THash looks;
    // Rotations 0 to 3, each adding its picture, cut map and wood band in that order.
    for (int r = 0; r < 4; ++r) {
        looks.AddBmp(g.PicBmp[r]);
        looks.AddBmp(g.MaskBmp[r]);
        looks.AddBmp(g.WoodBmp[r]);
    }

    THash pieces;
    // All n piece records are hashed as one raw block, so any change to a field's value, size or
    // order in TILE_P changes this hash.
    pieces.Add(g.Pieces.data(), static_cast<size_t>(n) * sizeof(TILE_P));

    // A full save into a fresh folder: the bytes depend on the game only.
    const fs::path dir = fs::temp_directory_path() /
                         ("velor-golden-" + std::to_string(::getpid()) + "-" + gold.name);
    // The folder name holds the process id and the row name, so parallel processes and rows do not
    // share it. Removing it first clears what an earlier run with the same pid may have left.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Every file the save may touch is pointed into the fresh folder. The jigsaw name and info
    // text are fixed, so the saved bytes depend on the game alone. The solve folder path must end
    // in a slash.
    g.Files.sSolveDir = dir.string() + "/";
    g.Files.sTempSolve = (dir / "velor.svt").string();
    g.Files.sAutoSave = (dir / "autosaved.sv1").string();
    g.Files.sTempBmp = (dir / "~vjtemp.bmp").string();
    g.Files.sJigName = std::string("Golden ") + gold.name;
    g.InfoText = "A fixed info text\r\nwith two lines";
    const std::string path = (dir / "golden.sv1").string();
    // On failure, the front end's last message (if any) is shown.
    ASSERT_TRUE(SaveGame(g, path, false)) << (fe.messages.empty() ? "" : fe.messages.back());
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this a variable definition rather than
    // a function declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    in.close();
    // The folder is removed before the comparisons, so a failing row still leaves no files behind.
    fs::remove_all(dir);
    THash saved;
    saved.Add(bytes.data(), bytes.size());

    // On a mismatch the new hash is printed in hex, ready to paste into kGolden when the change is
    // intended.
    EXPECT_EQ(cut.h, gold.cut) << gold.name << " cut 0x" << std::hex << cut.h;
    EXPECT_EQ(looks.h, gold.looks) << gold.name << " looks 0x" << std::hex << looks.h;
    EXPECT_EQ(pieces.h, gold.pieces) << gold.name << " pieces 0x" << std::hex << pieces.h;
    EXPECT_EQ(saved.h, gold.saved) << gold.name << " saved 0x" << std::hex << saved.h;
}

// Each instance is named after its row, so row names must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cuts, GoldenTest, testing::ValuesIn(kGolden),
                         [](const testing::TestParamInfo<TGolden>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
