// Figure pieces: the figure data file (ours and hostile copies of it), the
// operations on a drawing, the box of a figure, placing figures into a cut
// map of prepared cells and adapting the edges around them, and the cut of
// shape style 3 without usable figure data.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/game.h"
#include "cutting/cut.h"
#include "cutting/figures.h"
#include "cutting/level.h"
#include "cutting/shapes.h"
#include "cutting/voronoi.h"
#include "platform/bmpfile.h"
#include "tests/support/messages.h"
#include "tests/support/shownjob.h"

namespace fs = std::filesystem;

namespace {

const char* const FIGURE_FILE = VELOR_SOURCE_DIR "/data/pic_velor.dat";

// The file is read once into a function-local static, and every later call returns the same bytes.
// A failed read records a test failure but still returns whatever was read, possibly nothing.
const std::vector<uint8_t>& FigureFile()
{
    static std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d;
        TMessage error;
        EXPECT_TRUE(ReadWholeFile(FIGURE_FILE, FIGURE_FILE_MAX, d, &error)) << error;
        return d;
    }();
    return data;
}

// Little-endian read: the bytes 01 02 03 04 give 0x04030201. The caller must keep at + 3 inside
// the vector.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

// The inverse of Get32: it writes v little-endian into four bytes starting at at.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Keeps the text of each message before handing it on, so tests can count messages and check how
// they start.
class TMsgFrontEnd : public TSilentFrontEnd {
  public:
    int ShowMsg(const std::string& text, int flags) override
    {
        messages.push_back(text);
        return TSilentFrontEnd::ShowMsg(text, flags);
    }
    std::vector<std::string> messages;
};

// A drawing's pixels as played at a size, and their regions.
struct TShape {
    int32_t w = 0, h = 0;
    // One byte per pixel, row by row, w by h, where 1 means painted.
    std::vector<uint8_t> on;
    int32_t pixels = 0;
    int32_t regions = 0; // 8-connected regions of the shape
    int32_t holes = 0;   // 4-connected regions of the rest that reach no edge
};

// Sets every pixel of each span from x0 to x1 inclusive on row y. The colour argument is ignored.
class TShapeCanvas : public IMetaCanvas {
  public:
    explicit TShapeCanvas(TShape& s) : s_(s) {}
    void Span(int32_t y, int32_t x0, int32_t x1, int32_t) override
    {
        for (int32_t x = x0; x <= x1; ++x)
            s_.on[size_t(y) * s_.w + x] = 1;
    }

  private:
    TShape& s_;
};

// Flood fill with an explicit stack over the pixels equal to value, joining 8 or 4 neighbours as
// eight says. With edgeOnly, only regions that never reach the outer row or column are counted,
// which makes it a hole count. touched is never reset, only ORed into.
int32_t CountRegions(const TShape& s, uint8_t value, bool eight, bool edgeOnly, bool& touched)
{
    std::vector<uint8_t> seen(s.on.size(), 0);
    int32_t count = 0;
    std::vector<int32_t> stack;
    for (int32_t start = 0; start < s.w * s.h; ++start) {
        if (s.on[size_t(start)] != value || seen[size_t(start)])
            continue;
        bool edge = false;
        stack.assign(1, start);
        seen[size_t(start)] = 1;
        while (!stack.empty()) {
            const int32_t at = stack.back();
            stack.pop_back();
            const int32_t x = at % s.w, y = at / s.w;
            edge = edge || x == 0 || y == 0 || x == s.w - 1 || y == s.h - 1;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    // Skips the pixel itself, and the diagonals when only 4-connected.
                    if ((dx == 0 && dy == 0) || (!eight && dx != 0 && dy != 0))
                        continue;
                    const int32_t nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= s.w || ny >= s.h)
                        continue;
                    const int32_t k = ny * s.w + nx;
                    if (s.on[size_t(k)] == value && !seen[size_t(k)]) {
                        seen[size_t(k)] = 1;
                        stack.push_back(k);
                    }
                }
        }
        // A region reaching the edge is background, not a hole, when edgeOnly is set.
        if (!edgeOnly || !edge)
            ++count;
        touched = touched || edge;
    }
    return count;
}

TShape Play(const TMetafile& mf, int32_t w, int32_t h)
{
    TShape s;
    // One pixel of margin, so that holes are told from the outside.
    s.w = w + 2;
    s.h = h + 2;
    s.on.assign(size_t(s.w) * s.h, 0);
    TMetaTarget t;
    t.left = 1;
    t.top = 1;
    t.width = w;
    t.height = h;
    // The clip covers the whole canvas, margin included, so nothing the drawing paints inside the
    // margin is lost.
    t.clipLeft = 0;
    t.clipTop = 0;
    t.clipRight = s.w - 1;
    t.clipBottom = s.h - 1;
    t.colour = 1;
    TShapeCanvas canvas(s);
    EXPECT_TRUE(MetaPlay(mf, t, canvas));
    s.pixels = static_cast<int32_t>(std::count(s.on.begin(), s.on.end(), 1));
    bool touched = false;
    // The shape is joined by 8 neighbours and the background by 4. With this usual pairing, a
    // diagonal touch does not count both as joining the shape and as a gap in it.
    s.regions = CountRegions(s, 1, true, false, touched);
    s.holes = CountRegions(s, 0, false, true, touched);
    return s;
}

// ------------------------------------------------------------------ the file

TEST(FigureFile, OurDrawingsAreSolidSilhouettes)
{
    const std::vector<uint8_t>& data = FigureFile();
    TFigureTable table;
    std::string error;
    ASSERT_EQ(ReadFigureData(data.data(), data.size(), table, &error), FIG_LOADED) << error;
    // The figure count is stored right after the 8-byte magic.
    const int32_t n = static_cast<int32_t>(Get32(data, 8));
    ASSERT_GE(n, 32);
    // Equal to the header's count, so no entry was dropped.
    ASSERT_EQ(table.Count(), n); // every entry usable
    int32_t flippable = 0;
    for (int32_t i = 0; i < n; ++i) {
        const FIGURE_ENTRY& e = table.Entries[size_t(i)];
        const TMetafile& mf = table.Drawings[size_t(i)];
        SCOPED_TRACE("figure " + std::to_string(i));
        EXPECT_FALSE(mf.truncated);
        EXPECT_EQ(mf.records.back().type, EMR_EOF);
        // The nominal size is the drawing's size; the longer side 150.
        EXPECT_EQ(e.width, FigWidth(mf));
        EXPECT_EQ(e.height, FigHeight(mf));
        EXPECT_EQ(std::max(e.width, e.height), 150);
        EXPECT_GE(std::min(e.width, e.height), 40);
        flippable += e.flipH;
        // At its nominal size and at a third of it: one region, no hole,
        // filling a fair part of its box.
        for (int32_t div : {1, 3}) {
            const TShape s = Play(mf, e.width / div, e.height / div);
            EXPECT_EQ(s.regions, 1) << "at 1/" << div;
            EXPECT_EQ(s.holes, 0) << "at 1/" << div;
            // Integer arithmetic: a 150 by 60 figure at a third is 50 by 20, or 1000 pixels, so
            // more than 250 must be painted.
            EXPECT_GT(s.pixels, e.width / div * (e.height / div) / 4) << "at 1/" << div;
        }
    }
    // More than half the entries allow a horizontal flip.
    EXPECT_GT(flippable, n / 2);
    // The table is followed directly by the first drawing.
    EXPECT_EQ(std::memcmp(data.data(), FIGURE_MAGIC, 8), 0);
    // The first entry's offset field equals the end of the header plus n entries.
    EXPECT_EQ(Get32(data, FIGURE_HEADER_SIZE), FIGURE_HEADER_SIZE + n * FIGURE_ENTRY_SIZE);
}

TEST(FigureFile, HostileCopiesAreRefusedOrCutDown)
{
    const std::vector<uint8_t>& good = FigureFile();
    const int32_t n = static_cast<int32_t>(Get32(good, 8));
    // Byte position of a field inside entry i of the table.
    auto entry = [](int32_t i, size_t field) {
        return FIGURE_HEADER_SIZE + size_t(i) * FIGURE_ENTRY_SIZE + field;
    };
    struct TCase {
        const char* what;
        void (*change)(std::vector<uint8_t>&, int32_t n);
        TFigLoad want;
        // A negative count is relative, meaning n plus it.
        int32_t count; // figures left when loaded
    };
    const TCase cases[] = {
        {"empty", [](std::vector<uint8_t>& b, int32_t) { b.clear(); }, FIG_BAD_MAGIC, 0},
        {"magic without its space", [](std::vector<uint8_t>& b, int32_t) { b[7] = 0; },
         FIG_BAD_MAGIC, 0},
        {"magic only", [](std::vector<uint8_t>& b, int32_t) { b.resize(8); }, FIG_BAD_DATA, 0},
        {"count zero", [](std::vector<uint8_t>& b, int32_t) { Put32(b, 8, 0); }, FIG_BAD_DATA, 0},
        {"count negative", [](std::vector<uint8_t>& b, int32_t) { Put32(b, 8, 0x80000000u); },
         FIG_BAD_DATA, 0},
        {"count beyond the file", [](std::vector<uint8_t>& b, int32_t) { Put32(b, 8, 9999); },
         FIG_BAD_DATA, 0},
        {"entries cut off", [](std::vector<uint8_t>& b, int32_t) { b.resize(12 + 40 * 3 + 5); },
         FIG_BAD_DATA, 0},
        {"one count less", [](std::vector<uint8_t>& b, int32_t k) { Put32(b, 8, uint32_t(k - 1)); },
         FIG_LOADED, -1},
        {"drawings cut off at the first",
         [](std::vector<uint8_t>& b, int32_t) { b.resize(Get32(b, 12) + 100); }, FIG_BAD_DATA, 0},
    };
    // Every case edits its own copy of the good file.
    for (const TCase& c : cases) {
        std::vector<uint8_t> b = good;
        c.change(b, n);
        TFigureTable table;
        std::string error;
        EXPECT_EQ(ReadFigureData(b.data(), b.size(), table, &error), c.want) << c.what;
        EXPECT_EQ(table.Count(), c.count < 0 ? n + c.count : c.count) << c.what;
        // Each refusal comes with an error text. A load may succeed silently.
        if (c.want != FIG_LOADED) {
            EXPECT_FALSE(error.empty()) << c.what;
        }
    }
    // Single bad entries are left out and the rest kept.
    struct TEntryCase {
        const char* what;
        size_t field;
        uint32_t value;
    };
    // field is the byte position inside the entry. The case names put the offset at 0, the size at
    // 4, the width at 8 and the height at 12.
    const TEntryCase entries[] = {
        {"offset beyond the file", 0, 0xFFFFFF00u},
        {"size beyond the file", 4, 0x7FFFFFFFu},
        {"offset and size wrapping 32 bits", 4, 0xFFFFFFF0u},
        {"size zero", 4, 0},
        {"too short for a header", 4, 40},
        {"width zero", 8, 0},
        {"height negative", 12, 0xFFFFFFF6u},
        {"width too large", 8, 100000},
    };
    // Each bad value is tried in the first, middle and last entry. Only that entry is dropped,
    // leaving n - 1.
    for (const TEntryCase& c : entries)
        for (int32_t which : {0, n / 2, n - 1}) {
            std::vector<uint8_t> b = good;
            Put32(b, entry(which, c.field), c.value);
            TFigureTable table;
            ASSERT_EQ(ReadFigureData(b.data(), b.size(), table), FIG_LOADED) << c.what;
            EXPECT_EQ(table.Count(), n - 1) << c.what << " in entry " << which;
        }
    {
        // A drawing whose signature is wrong, and a drawing pointing into the
        // table: both left out.
        std::vector<uint8_t> b = good;
        b[Get32(b, entry(2, 0)) + 40] ^= 0xFF;
        // Offset 0 makes entry 5 point at the file's own header.
        Put32(b, entry(5, 0), 0);
        TFigureTable table;
        ASSERT_EQ(ReadFigureData(b.data(), b.size(), table), FIG_LOADED);
        EXPECT_EQ(table.Count(), n - 2);
    }
    {
        // Every drawing broken: nothing to place.
        std::vector<uint8_t> b = good;
        // The first byte of every drawing is overwritten with 9.
        for (int32_t i = 0; i < n; ++i)
            b[Get32(b, entry(i, 0))] = 9;
        TFigureTable table;
        // With no usable entry, the load is refused rather than reported as loaded with nothing.
        EXPECT_EQ(ReadFigureData(b.data(), b.size(), table), FIG_BAD_DATA);
        EXPECT_EQ(table.Count(), 0);
    }
}

TEST(FigureFile, CrashersReadAndPlaySafely)
{
    // Inputs the fuzzer once broke the reader or player with: each reads as
    // a figure file, and every drawing in it turns and plays to its end.
    struct TCrasher {
        const char* name;
        int32_t figures;
    };
    for (const TCrasher& c : {TCrasher{"figures-lineto-after-fillpath.dat", 2}}) {
        std::vector<uint8_t> data;
        ASSERT_TRUE(ReadWholeFile(std::string(VELOR_TEST_DATA_DIR "/crashers/") + c.name,
                                  FIGURE_FILE_MAX, data, nullptr))
            << c.name;
        TFigureTable table;
        ASSERT_EQ(ReadFigureData(data.data(), data.size(), table), FIG_LOADED) << c.name;
        EXPECT_EQ(table.Count(), c.figures) << c.name;
        for (const TMetafile& d : table.Drawings) {
            TMetafile m = d;
            int32_t w, h;
            // Each drawing is turned by 13 degrees before playing, so that turned coordinates are
            // exercised too. Play caps its size at 64 by 64.
            FigRotate(m, 13, w, h);
            Play(m, std::min(w, 64), std::min(h, 64)); // expects the playback to finish
        }
    }
}

// A temporary folder for figure files, removed again.
class FigureFolder : public testing::Test {
  protected:
    void SetUp() override
    {
        // The process id and the test name keep concurrent runs and different tests out of each
        // other's folders.
        dir_ = fs::temp_directory_path() /
               ("velor-figures-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Writes the bytes under name in the folder and returns the full path. Whether the write
    // succeeded is not checked.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    fs::path dir_;
};

TEST_F(FigureFolder, LoadFiguresTellsWhatWentWrong)
{
    std::vector<uint8_t> wrongMagic = FigureFile();
    wrongMagic[0] = 'X';
    std::vector<uint8_t> noDrawing = FigureFile();
    // Cut at the offset read from byte 12, leaving the header and table with no drawing bytes.
    noDrawing.resize(Get32(noDrawing, 12));
    struct TCase {
        std::string path;
        TFigLoad want;
        const char* message; // start of the one message, or null for none
    };
    // An empty path means no file is configured: no load and no message. A missing file and a
    // folder both count as unreadable, with the same message start.
    const TCase cases[] = {
        {"", FIG_NO_FILE, nullptr},
        {(dir_ / "missing.dat").string(), FIG_UNREADABLE, "The figure data file "},
        {dir_.string(), FIG_UNREADABLE, "The figure data file "}, // a folder
        {Write("magic.dat", wrongMagic), FIG_BAD_MAGIC, "Invalid DAT file!"},
        {Write("short.dat", noDrawing), FIG_BAD_DATA, "Invalid DAT file!"},
        {Write("good.dat", FigureFile()), FIG_LOADED, nullptr},
    };
    for (const TCase& c : cases) {
        TGame g;
        TMsgFrontEnd fe;
        g.FrontEnd = &fe;
        g.Files.sPicDat = c.path;
        EXPECT_EQ(LoadFigures(ShownCutJob(g)), c.want) << c.path;
        // Figures are kept only when the load succeeded.
        EXPECT_EQ(g.Figures.Count() > 0, c.want == FIG_LOADED) << c.path;
        if (c.message) {
            ASSERT_EQ(fe.messages.size(), 1u) << c.path;
            // rfind with position 0 is a starts-with test.
            EXPECT_EQ(fe.messages[0].rfind(c.message, 0), 0u) << fe.messages[0];
        } else {
            EXPECT_TRUE(fe.messages.empty()) << c.path;
        }
        // FreeFigures empties the table before the next case.
        FreeFigures(ShownCutJob(g));
        EXPECT_EQ(g.Figures.Count(), 0);
    }
}

// ------------------------------------------------------------- the drawings

const TMetafile& Drawing(int32_t i)
{
    // The table is read once from FigureFile. Drawing i is returned by reference and stays valid
    // for the whole run. i must be below the table's count.
    static TFigureTable table = [] {
        TFigureTable t;
        ReadFigureData(FigureFile().data(), FigureFile().size(), t);
        return t;
    }();
    return table.Drawings[size_t(i)];
}

// The drawing is taken by value because the callback receives x and y by reference. The caller's
// drawing stays untouched, and the points are collected in visiting order.
std::vector<std::pair<int32_t, int32_t>> Points(TMetafile mf)
{
    std::vector<std::pair<int32_t, int32_t>> pts;
    MetaForEachPoint(mf, [&pts](int32_t& x, int32_t& y) { pts.emplace_back(x, y); });
    return pts;
}

TEST(FigureDrawing, FlipMirrorsWithinTheDrawing)
{
    for (int32_t i : {0, 3, 8}) {
        const TMetafile& d = Drawing(i);
        const int32_t W = FigWidth(d), H = FigHeight(d);
        const auto before = Points(d);
        for (const auto& [h, v] : {std::pair{false, false}, std::pair{true, false},
                                   std::pair{false, true}, std::pair{true, true}}) {
            TMetafile m = d;
            FigFlip(m, h, v);
            const auto after = Points(m);
            ASSERT_EQ(after.size(), before.size());
            for (size_t k = 0; k < before.size(); ++k) {
                // A mirrored coordinate becomes W - 1 - x. For example, with W 150, x 10 becomes
                // 139. The point count and order stay the same.
                EXPECT_EQ(after[k].first, h ? W - before[k].first - 1 : before[k].first);
                EXPECT_EQ(after[k].second, v ? H - before[k].second - 1 : before[k].second);
            }
            EXPECT_EQ(FigWidth(m), W);
            EXPECT_EQ(FigHeight(m), H);
            const TMetaRectL b = MetaBounds(m);
            // The bounds still run from 0 to W - 1 and from 0 to H - 1.
            EXPECT_TRUE(b.left == 0 && b.top == 0 && b.right == W - 1 && b.bottom == H - 1);
            // The frame: the same size in hundredths of a millimetre on the
            // drawing's device (1000 pixels on 265 mm).
            EXPECT_EQ(MetaFrame(m).right, static_cast<int32_t>(std::nearbyint(W * 26.5)) - 1);
            // Twice is the drawing itself; the shape keeps its pixels.
            FigFlip(m, h, v);
            EXPECT_EQ(m.bytes, d.bytes);
            // Mirrored, the shape keeps its area but for the pixels whose
            // centres lie exactly on its outline (inside on the left and
            // top, outside on the right and bottom).
            FigFlip(m, h, v);
            const int32_t area = Play(d, W, H).pixels;
            // The area may differ by at most one percent.
            EXPECT_NEAR(Play(m, W, H).pixels, area, area / 100);
        }
    }
}

TEST(FigureDrawing, RotateTurnsAboutTheCentreIntoTheTurnedBounds)
{
    const TMetafile& d = Drawing(4);
    const int32_t W = FigWidth(d), H = FigHeight(d);
    const int32_t area = Play(d, W, H).pixels;
    const auto before = Points(d);
    // Turns of both signs, small ones, and a quarter and a half turn.
    for (int32_t a : {-30, -17, -1, 0, 1, 12, 29, 90, 180}) {
        TMetafile m = d;
        int32_t w = 0, h = 0;
        FigRotate(m, a, w, h);
        const double r = a * 3.14159265358979323846 / 180, c = std::cos(r), s = std::sin(r);
        // The turned corners' box, and every point turned about (W div 2,
        // H div 2) and moved by half the growth.
        const double ew = std::fabs((W - 1) * c) + std::fabs((H - 1) * s) + 1;
        const double eh = std::fabs((W - 1) * s) + std::fabs((H - 1) * c) + 1;
        EXPECT_NEAR(w, ew, 1.01) << a;
        EXPECT_NEAR(h, eh, 1.01) << a;
        EXPECT_EQ(FigWidth(m), w);
        EXPECT_EQ(FigHeight(m), h);
        const auto after = Points(m);
        ASSERT_EQ(after.size(), before.size());
        // ox and oy are half the growth, which re-centres the turned drawing in its larger box.
        const int32_t cx = W / 2, cy = H / 2, ox = (w - W) / 2, oy = (h - H) / 2;
        for (size_t k = 0; k < before.size(); ++k) {
            // Each point's pixel centre, at +0.5, is turned about (cx, cy), then moved back and
            // shifted by the growth.
            const double dx = before[k].first + 0.5 - cx, dy = before[k].second + 0.5 - cy;
            EXPECT_NEAR(after[k].first, dx * c - dy * s - 0.5 + cx + ox, 0.51) << a;
            EXPECT_NEAR(after[k].second, dx * s + dy * c - 0.5 + cy + oy, 0.51) << a;
        }
        if (a == 0) {
            EXPECT_EQ(m.bytes, d.bytes);
        }
        // Turned, the shape keeps its area and stays inside its bounds.
        const TShape t = Play(m, w, h);
        // A 3 percent tolerance covers pixels gained or lost at the turned outline.
        EXPECT_NEAR(t.pixels, area, area * 0.03) << a;
        EXPECT_EQ(t.regions, 1) << a;
    }
}

TEST(FigureDrawing, RecolourSetsEveryColour)
{
    TMetafile m = Drawing(1);
    FigRecolour(m, 0x4B0080);
    int32_t brushes = 0;
    for (const TMetaRecord& r : m.records)
        if (r.type == EMR_CREATEBRUSHINDIRECT) {
            // The brush colour is read as a little-endian int32 16 bytes into the record.
            EXPECT_EQ(GetLEI32(&m.bytes[r.offset + 16]), 0x4B0080);
            ++brushes;
        }
    // Drawing 1 has exactly one brush record.
    EXPECT_EQ(brushes, 1);
    // Played with its own colours, the drawing now paints in that colour.
    struct TColours : IMetaCanvas {
        std::vector<int32_t> seen;
        void Span(int32_t, int32_t, int32_t, int32_t c) override { seen.push_back(c); }
    } canvas;
    // A 50 by 50 target at the default origin, clipped to itself.
    TMetaTarget t;
    t.width = 50;
    t.height = 50;
    t.clipRight = 49;
    t.clipBottom = 49;
    ASSERT_TRUE(MetaPlay(m, t, canvas));
    ASSERT_FALSE(canvas.seen.empty());
    EXPECT_TRUE(std::all_of(canvas.seen.begin(), canvas.seen.end(),
                            [](int32_t c) { return c == 0x4B0080; }));
}

TEST(FigureDrawing, BoxFitsTheCellAndGrowsByAFifth)
{
    struct TCase {
        // nw and nh are the nominal size, rw and rh the room in the cell, bw and bh the expected
        // box, and scale the expected factor.
        int32_t nw, nh, rw, rh;
        int32_t bw, bh;
        double scale;
    };
    // Fitted cases scale by 1.2 times the room over the nominal size on the limiting side. For
    // example, 100 by 50 in 80 by 300 gives 1.2 × 80 / 100 = 0.96 and a 96 by 48 box. In the 150
    // by 149 case, the scale is the rounded box side over the nominal side: 79 / 149.
    const TCase cases[] = {
        {100, 50, 300, 300, 120, 60, 1.2}, // room enough: the nominal size
        {100, 50, 100, 50, 120, 60, 1.2},  // exactly the nominal size
        {100, 50, 80, 300, 96, 48, 0.96},  // too narrow: fitted to the width
        {100, 50, 300, 30, 72, 36, 0.72},  // too low: fitted to the height
        {50, 100, 30, 300, 36, 72, 0.72},  // upright, too narrow
        {150, 149, 70, 66, 79, 79, 79 / 149.0},
        {150, 40, 7, 2, 8, 2, 8 / 150.0}, // tiny cell
        {100, 50, 0, 40, 0, 0, 0},        // nothing left
    };
    for (const TCase& c : cases) {
        int32_t bw, bh;
        double scale;
        FigureBox(c.nw, c.nh, c.rw, c.rh, bw, bh, scale);
        EXPECT_EQ(bw, c.bw) << c.nw << "x" << c.nh << " in " << c.rw << "x" << c.rh;
        EXPECT_EQ(bh, c.bh) << c.nw << "x" << c.nh << " in " << c.rw << "x" << c.rh;
        EXPECT_NEAR(scale, c.scale, 1e-12);
        // The box never exceeds the nominal size grown by a fifth, rounded.
        EXPECT_LE(bw, std::lround(c.nw * 1.2));
        EXPECT_LE(bh, std::lround(c.nh * 1.2));
    }
}

// ------------------------------------------------------ placing and adapting

struct TCase {
    // border becomes BorderStyle. seed seeds both GameSeed and the game's generator.
    int32_t w, h, border, level;
    uint32_t seed;
};

// Text for failure messages. snprintf truncates rather than overruns if the text outgrows 96
// bytes.
std::string Describe(const TCase& c)
{
    char text[96];
    std::snprintf(text, sizeof text, "%dx%d border %d level %d seed %u", c.w, c.h, c.border,
                  c.level, c.seed);
    return text;
}

// Style 3 set up as the new-game flow does, with the figure file.
bool SetUpGame(TGame& g, const TCase& c)
{
    JIG_P p;
    p.ImageW = c.w;
    p.ImageH = c.h;
    p.Level = c.level;
    p.BorderStyle = static_cast<uint8_t>(c.border);
    p.ShapeStyle = 3;
    LEVEL_P table[LEVEL_COUNT];
    // The result of ApplyLevel is kept and returned only after the seed, profiles and pieces are
    // set.
    const bool playable = ApplyLevel(p, table);
    p.GameSeed = static_cast<int32_t>(c.seed);
    g.CurJigP = p;
    g.Rnd.Seed(c.seed);
    g.Files.sPicDat = FIGURE_FILE;
    // The knob profiles are loaded once and copied into every game that is set up.
    static TMyBmp profiles = [] {
        TMyBmp b;
        LoadKnobProfiles(VELOR_SOURCE_DIR "/resources", b);
        return b;
    }();
    BmpCopyFromBitmap(g.KnobProfiles, profiles);
    AllocPieces(g, p.TotalTileNum + 1);
    // Usable only if the level is playable and has at least one tile.
    return playable && p.TileNum > 0;
}

// The first attempt's cells and figures, as the cut makes them.
struct TPlaced {
    TVoronoi v;
    TMyBmp map;
    TFigureStats fs;
    int32_t marked = 0; // cells marked by the layout
};

bool Place(TGame& g, TPlaced& out)
{
    if (LoadFigures(ShownCutJob(g)) != FIG_LOADED || !LayoutCells(ShownCutJob(g)) ||
        !PlaceSites(ShownCutJob(g), out.v) || !BuildCells(ShownCutJob(g), out.v))
        return false;
    RelaxCells(ShownCutJob(g), out.v);
    // The map is CUT_BAND larger each way. Only the image area is filled white.
    if (!BmpCreate24(out.map, g.CurJigP.ImageW + CUT_BAND, g.CurJigP.ImageH + CUT_BAND))
        return false;
    BmpFillRect(out.map, 0, 0, g.CurJigP.ImageW, g.CurJigP.ImageH, CUT_WHITE);
    LayoutCells(ShownCutJob(g));
    if (!PrepareCells(ShownCutJob(g), out.v))
        return false;
    // Cells the layout marked for a figure, counted before placing. PlaceFigures may then keep or
    // drop each one.
    for (int32_t i = 0; i < g.CurJigP.TileNum; ++i)
        out.marked += g.Pieces[size_t(i)].figure;
    PlaceFigures(ShownCutJob(g), out.v, out.map, &out.fs);
    return true;
}

// Cells are numbered row by row with TilePX columns. The ring is the outermost row or column.
bool InRing(const JIG_P& p, int32_t i)
{
    const int32_t row = i / p.TilePX, col = i % p.TilePX;
    return row == 0 || col == 0 || row == p.TilePY - 1 || col == p.TilePX - 1;
}

TEST(FigurePlace, FiguresKeepOffTheRingTheirNeighboursAndEachOther)
{
    const TCase cases[] = {
        {1600, 1000, 0, 0, 1}, {1600, 1000, 1, 3, 2}, {1000, 700, 0, 6, 3},
        {1000, 700, 1, 9, 4},  {800, 600, 0, 13, 5},  {1200, 300, 0, 4, 6},
    };
    int32_t placed = 0, marked = 0;
    for (const TCase& c : cases) {
        TGame g;
        TMsgFrontEnd fe;
        g.FrontEnd = &fe;
        ASSERT_TRUE(SetUpGame(g, c)) << Describe(c);
        TPlaced pl;
        ASSERT_TRUE(Place(g, pl)) << Describe(c);
        const JIG_P& p = g.CurJigP;
        const int32_t n = p.TileNum;
        marked += pl.marked;
        placed += pl.fs.placed;
        // Every marked cell ends in exactly one of the outcome counts.
        EXPECT_EQ(pl.fs.placed + pl.fs.overCentre + pl.fs.overEdge + pl.fs.overFigure +
                      pl.fs.unplayable,
                  pl.fs.marked)
            << Describe(c);
        // Which figure every map pixel belongs to.
        std::vector<int32_t> figures;
        for (int32_t i = 0; i < n; ++i) {
            const TILE_P& t = g.Pieces[size_t(i)];
            if (!t.figure)
                continue;
            figures.push_back(i);
            EXPECT_FALSE(InRing(p, i)) << Describe(c) << " figure " << i;
            const SITE_P& s = pl.v.Sites[size_t(i)];
            for (int32_t k = 0; k < s.edgeCount; ++k) {
                // A negative neighbour means the edge lies on the border.
                const int32_t j = s.edges[k].neighbour;
                EXPECT_GE(j, 0) << Describe(c) << ": figure " << i << " on the border";
                if (j >= 0) {
                    EXPECT_FALSE(g.Pieces[size_t(j)].figure)
                        << Describe(c) << ": figures " << i << " and " << j << " are neighbours";
                }
            }
            // No ordinary cell within two rows and columns has its centre
            // under the figure.
            const int32_t colour = PieceColour(t.regionCode);
            const int32_t row = i / p.TilePX, col = i % p.TilePX;
            // A window of up to five rows and columns around the figure, clamped to the grid.
            for (int32_t r = std::max(row - 2, 0); r <= std::min(row + 2, p.TilePY - 1); ++r)
                for (int32_t cc = std::max(col - 2, 0); cc <= std::min(col + 2, p.TilePX - 1);
                     ++cc) {
                    const TILE_P& o = g.Pieces[size_t(r * p.TilePX + cc)];
                    if (!o.figure) {
                        EXPECT_NE(BmpGetPixel(pl.map, o.centreX, o.centreY), colour)
                            << Describe(c) << " figure " << i;
                    }
                }
        }
        // Every painted pixel lies in the jigsaw area and in the rectangle
        // of exactly one placed figure of its colour, and every figure is
        // one 8-connected region.
        std::vector<int32_t> count(figures.size(), 0);
        for (int32_t y = 0; y < p.ImageH; ++y)
            for (int32_t x = 0; x < p.ImageW; ++x) {
                const int32_t px = BmpGetPixel(pl.map, x, y);
                if (px == CUT_WHITE)
                    continue;
                // The jigsaw area's bounds are inclusive.
                ASSERT_TRUE(x >= p.JigsL && x <= p.JigsR && y >= p.JigsT && y <= p.JigsB)
                    << Describe(c);
                int32_t owners = 0;
                for (size_t k = 0; k < figures.size(); ++k) {
                    const TILE_P& t = g.Pieces[size_t(figures[k])];
                    if (PieceColour(t.regionCode) == px && x >= t.pieceLeft &&
                        x < t.pieceLeft + t.pieceWidth && y >= t.pieceTop &&
                        y < t.pieceTop + t.pieceHeight) {
                        ++owners;
                        ++count[k];
                    }
                }
                // Two owners would mean overlapping same-coloured figure rectangles.
                ASSERT_EQ(owners, 1) << Describe(c) << " at " << x << "," << y;
            }
        for (size_t k = 0; k < figures.size(); ++k) {
            const TILE_P& t = g.Pieces[size_t(figures[k])];
            EXPECT_GT(count[k], 0) << Describe(c);
            TShape s;
            // One pixel of margin on each side, so that holes are told apart from the outside.
            s.w = t.pieceWidth + 2;
            s.h = t.pieceHeight + 2;
            s.on.assign(size_t(s.w) * s.h, 0);
            for (int32_t y = 0; y < t.pieceHeight; ++y)
                for (int32_t x = 0; x < t.pieceWidth; ++x)
                    s.on[size_t(y + 1) * s.w + x + 1] =
                        BmpGetPixel(pl.map, t.pieceLeft + x, t.pieceTop + y) ==
                        PieceColour(t.regionCode);
            bool touched = false;
            EXPECT_EQ(CountRegions(s, 1, true, false, touched), 1) << Describe(c);
            EXPECT_EQ(CountRegions(s, 0, false, true, touched), 0) << Describe(c);
        }
    }
    // Measured over these cases: most marked cells keep their figure.
    EXPECT_GT(placed, marked * 3 / 4) << placed << " of " << marked;
}

TEST(FigurePlace, FlipsDrawRandomValuesOnlyWhenAllowed)
{
    // Each figure draws random(N) and random(60), then one random(2) per
    // flip its entry allows; the generator's steps count the draws.
    for (const auto& [h, v] :
         {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
        TGame g;
        TMsgFrontEnd fe;
        g.FrontEnd = &fe;
        ASSERT_TRUE(SetUpGame(g, {900, 600, 0, 6, 77}));
        TPlaced pl;
        ASSERT_TRUE(LoadFigures(ShownCutJob(g)) == FIG_LOADED && LayoutCells(ShownCutJob(g)) &&
                    PlaceSites(ShownCutJob(g), pl.v) && BuildCells(ShownCutJob(g), pl.v));
        RelaxCells(ShownCutJob(g), pl.v);
        ASSERT_TRUE(BmpCreate24(pl.map, 905, 605));
        BmpFillRect(pl.map, 0, 0, 900, 600, CUT_WHITE);
        LayoutCells(ShownCutJob(g));
        ASSERT_TRUE(PrepareCells(ShownCutJob(g), pl.v));
        for (FIGURE_ENTRY& e : g.Figures.Entries) {
            e.flipH = static_cast<uint8_t>(h);
            e.flipV = static_cast<uint8_t>(v);
        }
        TRandom before = g.Rnd;
        PlaceFigures(ShownCutJob(g), pl.v, pl.map, &pl.fs);
        int32_t draws = 0;
        // Counts Random(2) steps until the saved generator reaches the state left after placing.
        // This takes one step per draw whatever the range. The cap of 100000 ends the loop if the
        // states never meet.
        while (before.state != g.Rnd.state && draws < 100000) {
            before.Random(2);
            ++draws;
        }
        ASSERT_GT(pl.fs.marked, 5);
        // For example, 10 marked cells with both flips allowed give 10 × (2 + 1 + 1) = 40 draws.
        EXPECT_EQ(draws, pl.fs.marked * (2 + h + v));
    }
}

TEST(FigurePlace, AdaptedEdgesMeetTheFiguresAndStayPaired)
{
    const TCase cases[] = {
        {1600, 1000, 0, 0, 11}, {1600, 1000, 0, 6, 12}, {1000, 700, 1, 3, 13},
        {1000, 700, 0, 10, 14}, {700, 900, 1, 13, 15},
    };
    int32_t bent = 0;
    for (const TCase& c : cases) {
        TGame g;
        TMsgFrontEnd fe;
        g.FrontEnd = &fe;
        ASSERT_TRUE(SetUpGame(g, c)) << Describe(c);
        TPlaced pl;
        ASSERT_TRUE(Place(g, pl)) << Describe(c);
        TAdaptStats st;
        const int32_t r = AdaptEdges(ShownCutJob(g), pl.v, pl.map, &st);
        // A case with no figure or no outline to adapt is skipped. Any other failure code fails
        // the test.
        if (r != ADAPT_OK) {
            EXPECT_TRUE(r == ADAPT_NO_FIGURE || r == ADAPT_NO_OUTLINE) << r;
            continue;
        }
        bent += st.bent;
        const int32_t n = g.CurJigP.TileNum;
        for (int32_t i = 0; i < n; ++i) {
            if (g.Pieces[size_t(i)].figure)
                continue;
            const SITE_P& s = pl.v.Sites[size_t(i)];
            // The x extent of the cell's valid edges longer than one pixel.
            int32_t left = INT32_MAX, right = INT32_MIN;
            for (int32_t k = 0; k < s.edgeCount; ++k) {
                const EDGE_P& e = s.edges[k];
                if (!e.valid)
                    continue;
                EXPECT_NEAR(e.length, std::hypot(e.x2 - e.x1, e.y2 - e.y1), 1e-9);
                if (e.length > 1) {
                    left = std::min({left, int32_t(e.x1), int32_t(e.x2)});
                    right = std::max({right, int32_t(e.x1), int32_t(e.x2)});
                }
                const int32_t j = e.neighbour;
                // Border edges and edges onto a figure have no ordinary twin.
                if (j < 0 || g.Pieces[size_t(j)].figure)
                    continue;
                // Between ordinary cells: twins agree, the ends lie outside
                // every figure, and a bent end touches its figure.
                const EDGE_P* tw = TwinOf(pl.v, e);
                ASSERT_NE(tw, nullptr) << Describe(c);
                EXPECT_EQ(TwinOf(pl.v, *tw), &e);
                EXPECT_TRUE(tw->x1 == e.x1 && tw->y1 == e.y1 && tw->x2 == e.x2 && tw->y2 == e.y2 &&
                            tw->valid == e.valid && tw->bent == e.bent)
                    << Describe(c);
                EXPECT_EQ(BmpGetPixel(pl.map, int32_t(e.x1), int32_t(e.y1)), CUT_WHITE)
                    << Describe(c) << " cell " << i;
                EXPECT_EQ(BmpGetPixel(pl.map, int32_t(e.x2), int32_t(e.y2)), CUT_WHITE)
                    << Describe(c) << " cell " << i;
                // figureA belongs to the first end and figureB to the second. A negative value
                // means no figure.
                for (const auto& [f, x, y] :
                     {std::tuple{e.figureA, e.x1, e.y1}, std::tuple{e.figureB, e.x2, e.y2}}) {
                    if (f < 0)
                        continue;
                    ASSERT_TRUE(g.Pieces[size_t(f)].figure);
                    bool touches = false;
                    // A 3 by 3 neighbourhood around the end.
                    for (int32_t dy = -1; dy <= 1; ++dy)
                        for (int32_t dx = -1; dx <= 1; ++dx)
                            touches =
                                touches || BmpGetPixel(pl.map, int32_t(x) + dx, int32_t(y) + dy) ==
                                               PieceColour(g.Pieces[size_t(f)].regionCode);
                    EXPECT_TRUE(touches) << Describe(c) << " cell " << i;
                }
            }
            // The rectangle follows the adapted edges.
            if (left != INT32_MAX) {
                EXPECT_EQ(g.Pieces[size_t(i)].pieceLeft, left);
                EXPECT_EQ(g.Pieces[size_t(i)].pieceLeft + g.Pieces[size_t(i)].pieceWidth - 1,
                          right);
            }
        }
    }
    // Over all cases, more than 100 ends were bent.
    EXPECT_GT(bent, 100);
}

// ----------------------------------------------------------------- the cut

TEST_F(FigureFolder, WithoutUsableFiguresStyleThreeCutsEveryCell)
{
    std::vector<uint8_t> wrongMagic = FigureFile();
    wrongMagic[3] = '7';
    // A missing file and a file with a broken magic. Each should cost exactly one message.
    const std::string paths[] = {(dir_ / "none.dat").string(), Write("magic.dat", wrongMagic)};
    const TCase c{700, 500, 1, 5, 99};
    // The reference: no figure file configured at all.
    TGame ref;
    TMsgFrontEnd refFe;
    ref.FrontEnd = &refFe;
    ASSERT_TRUE(SetUpGame(ref, c));
    // Cleared after SetUpGame set it, so the reference loads no figures and shows nothing.
    ref.Files.sPicDat.clear();
    TCutStats refStats;
    ASSERT_EQ(CutJigsaw(ShownCutJob(ref), &refStats), CUT_OK);
    EXPECT_TRUE(refFe.messages.empty());
    EXPECT_FALSE(refStats.figureData);
    for (const std::string& path : paths) {
        TGame g;
        TMsgFrontEnd fe;
        g.FrontEnd = &fe;
        ASSERT_TRUE(SetUpGame(g, c));
        g.Files.sPicDat = path;
        TCutStats stats;
        ASSERT_EQ(CutJigsaw(ShownCutJob(g), &stats), CUT_OK) << path;
        ASSERT_EQ(fe.messages.size(), 1u) << path;
        EXPECT_EQ(stats.figures, 0);
        EXPECT_FALSE(stats.figureData);
        EXPECT_EQ(g.Figures.Count(), 0); // released with the cut
        for (int32_t i = 0; i < g.CurJigP.TotalTileNum; ++i)
            EXPECT_FALSE(g.Pieces[size_t(i)].figure);
        // The same cut as without a file: nothing was drawn differently.
        ASSERT_EQ(g.MaskBmp[0].size, ref.MaskBmp[0].size);
        // The cut maps are byte for byte equal.
        EXPECT_EQ(std::memcmp(g.MaskBmp[0].bits, ref.MaskBmp[0].bits, size_t(ref.MaskBmp[0].size)),
                  0)
            << path;
        // An equal generator state means the failed load drew no extra random values.
        EXPECT_EQ(g.Rnd.state, ref.Rnd.state);
    }
}

} // namespace
