// The cut's invariants over every shipped sample picture: each pixel of the
// picture belongs to exactly one piece, and each piece's rectangle is the
// bounding box of its pixels.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/game.h"
#include "cutting/cut.h"
#include "cutting/level.h"
#include "cutting/shapes.h"
#include "files/jigfile.h"
#include "platform/picture.h"

namespace fs = std::filesystem;

namespace {

// Collects the .vlr files under the source tree's data/jigsaws folder. The list is sorted so each
// sample keeps its index, and with it the same style, border, level and seed, on every run. The
// error_code form gives an empty list instead of throwing when the folder is missing, and the
// test's size check then reports that.
std::vector<std::string> SampleJigsaws()
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e :
         fs::directory_iterator(std::string(VELOR_SOURCE_DIR) + "/data/jigsaws", ec))
        if (e.path().extension() == ".vlr")
            out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Reads a sample's picture into g.LoadBmp.
bool LoadSample(TGame& g, const std::string& path, const fs::path& temp)
{
    // DecodePictureFile reads the picture from sTempBmp after both reads succeed, so the path is
    // set first and lies inside the test's own temporary folder.
    g.Files.sTempBmp = (temp / "picture.tmp").string();
    TJigRead read;
    // The examine pass must succeed before the open pass runs, and both share one TJigRead.
    if (!ReadJigsaw(g, path, JIG_EXAMINE, read) || !ReadJigsaw(g, path, JIG_OPEN, read))
        return false;
    return DecodePictureFile(g.Files.sTempBmp, g.LoadBmp, nullptr);
}

// Walks each piece's rectangle and takes the pixels whose first byte in MaskBmp[0] equals the
// piece's regionCode. It counts owners for every picture pixel and tracks the bounds of the pixels
// it took.
void CheckCut(TGame& g)
{
    const JIG_P& p = g.CurJigP;
    const TMyBmp& map = g.MaskBmp[0];
    const int32_t W = p.ImageW, H = p.ImageH;
    std::vector<uint8_t> owners(static_cast<size_t>(W) * H, 0);
    for (int32_t k = 0; k < p.TotalTileNum; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
        for (int32_t y = t.pieceTop; y < t.pieceTop + t.pieceHeight; ++y)
            for (int32_t x = t.pieceLeft; x < t.pieceLeft + t.pieceWidth; ++x) {
                if (x < 0 || y < 0 || x >= W || y >= H)
                    continue;
                if (BmpPixelPtr(map, x, y)[0] != t.regionCode)
                    continue;
                uint8_t& o = owners[static_cast<size_t>(y) * W + x];
                // The count saturates at 255, so a pixel claimed 256 times cannot wrap to 0 and
                // pass as unowned.
                o = static_cast<uint8_t>(std::min(o + 1, 255));
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        // With no matching pixel the minimums stay at INT32_MAX, and the assertion returns from
        // CheckCut before comparing them.
        ASSERT_GE(maxX, 0) << "piece " << k << " has no pixel";
        EXPECT_EQ(minX, t.pieceLeft) << k;
        EXPECT_EQ(minY, t.pieceTop) << k;
        EXPECT_EQ(maxX, t.pieceLeft + t.pieceWidth - 1) << k;
        EXPECT_EQ(maxY, t.pieceTop + t.pieceHeight - 1) << k;
    }
    // Pixels outside every piece's rectangle are never visited and stay at 0, so they count as
    // owned by none.
    int64_t none = 0, many = 0;
    for (uint8_t o : owners) {
        none += o == 0;
        many += o > 1;
    }
    EXPECT_EQ(none, 0) << "pixels in no piece";
    EXPECT_EQ(many, 0) << "pixels in more than one piece";
}

TEST(CutSamples, EveryPixelInExactlyOnePieceOfEverySample)
{
    const std::vector<std::string> samples = SampleJigsaws();
    ASSERT_GE(samples.size(), 10u);
    // The process id keeps concurrent test runs from sharing the temporary picture file.
    const fs::path temp =
        fs::temp_directory_path() / ("velor-cut-samples-" + std::to_string(::getpid()));
    fs::create_directories(temp);
    TMyBmp profiles;
    ASSERT_TRUE(LoadKnobProfiles(std::string(VELOR_SOURCE_DIR) + "/resources", profiles));
    // Each sample with another style, border and level, so the set covers
    // every cutter without cutting every sample many times. The figure file
    // is there, so style 3 cuts figure pieces into the photos.
    int i = 0, figures = 0;
    for (const std::string& path : samples) {
        TGame g;
        ASSERT_TRUE(LoadSample(g, path, temp)) << path;
        g.Files.sPicDat = std::string(VELOR_SOURCE_DIR) + "/data/pic_velor.dat";
        BmpCopyFromBitmap(g.KnobProfiles, profiles);
        JIG_P& p = g.CurJigP;
        p = g.DlgJigP;
        // With fourteen samples, i = 0..13 gives styles 0..6 twice, borders 0, 0, 1, 1, ... and
        // levels (i * 5) % 14. For example, i = 3 gives level 1.
        p.ShapeStyle = static_cast<uint8_t>(i % 7);
        p.BorderStyle = static_cast<uint8_t>((i / 2) % 2);
        p.Level = (i * 5) % 14;
        LEVEL_P table[LEVEL_COUNT];
        // A level that ApplyLevel rejects for this picture falls back to level 6, which must then
        // be accepted.
        if (!ApplyLevel(p, table)) {
            p.Level = 6;
            ASSERT_TRUE(ApplyLevel(p, table));
        }
        SCOPED_TRACE(testing::Message() << path << " style " << int(p.ShapeStyle) << " border "
                                        << int(p.BorderStyle) << " level " << p.Level);
        ASSERT_TRUE(BmpCreate24(g.PicBmp[0], p.ImageW, p.ImageH));
        BmpCopyBlt(g.PicBmp[0], 0, 0, p.ImageW, p.ImageH, g.LoadBmp, 0, 0);
        // A fixed seed per sample makes each cut repeatable when a failure is traced.
        g.Rnd.Seed(static_cast<uint32_t>(1000 + i));
        AllocPieces(g, p.TotalTileNum + 1);
        TCutStats stats;
        ASSERT_NE(CutJigsaw(CutJobOf(g), &stats), CUT_IMPOSSIBLE);
        // Only style 3 is expected to cut figure pieces. Their counts are summed, so at least one
        // sample must have received a figure.
        if (p.ShapeStyle == 3) {
            EXPECT_TRUE(stats.figureData);
            figures += stats.figures;
        }
        CheckCut(g);
        ++i;
    }
    EXPECT_GT(figures, 0) << "no figure piece was cut into any sample";
    fs::remove_all(temp);
}

} // namespace
