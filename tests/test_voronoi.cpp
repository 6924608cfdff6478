// Voronoi cells of the artistic cut: site placement, cell polygons on real
// grids, the fast search against the plain one, limits and small cuts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "cutting/level.h"
#include "cutting/voronoi.h"
#include "tests/support/shownjob.h"

namespace {

// Records each text passed to ShowMsg, in order, then forwards to the silent front end and returns
// its result unchanged. Tests count the entries to check how many messages a build showed, or that
// it showed none.
class TMsgRecorder : public TSilentFrontEnd {
  public:
    std::vector<std::string> texts;
    int ShowMsg(const std::string& text, int flags) override
    {
        texts.push_back(text);
        return TSilentFrontEnd::ShowMsg(text, flags);
    }
};

// One grid cut to build: W and H are the picture size, level, border and style go into JIG_P by
// SetUpGame, and seed seeds the game's generator before sites are placed.
struct TGridCase {
    int32_t W, H, level, border, style;
    uint32_t seed;
};

// Labels a grid case in assertion output; snprintf cuts the text short rather than overrun the
// 96-byte buffer.
std::string Describe(const TGridCase& c)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%dx%d level %d border %d style %d seed %u", c.W, c.H, c.level,
                  c.border, c.style, c.seed);
    return buf;
}

// A game with its pieces laid out for the case, as the cutter has it before
// PlaceSites.
void SetUpGame(TGame& g, const TGridCase& c)
{
    // ApplyLevel must run before AllocPieces, since p.TotalTileNum is read from p after it.
    // ASSERT_TRUE here returns from this helper only, so a failed layout does not stop the calling
    // test by itself.
    JIG_P p;
    p.ImageW = c.W;
    p.ImageH = c.H;
    p.Level = c.level;
    p.BorderStyle = static_cast<uint8_t>(c.border);
    p.ShapeStyle = static_cast<uint8_t>(c.style);
    LEVEL_P table[LEVEL_COUNT];
    ApplyLevel(p, table);
    g.CurJigP = p;
    AllocPieces(g, p.TotalTileNum + 1);
    ASSERT_TRUE(LayoutCells(ShownCutJob(g))) << Describe(c);
    // Seeding after LayoutCells means PlaceSites takes the first numbers of the seeded sequence,
    // which FollowsTheRandomSequence recomputes from a fresh generator.
    g.Rnd.Seed(c.seed);
}

// Only the jigsaw area matters for a build from given sites.
void SetArea(TGame& g, int32_t W, int32_t H, int32_t border)
{
    // SetJigsawArea is called last so it sees the new width, height and border; CheckCells later
    // reads the JigsL, JigsT, JigsR and JigsB bounds from the same JIG_P.
    g.CurJigP.ImageW = W;
    g.CurJigP.ImageH = H;
    g.CurJigP.BorderStyle = static_cast<uint8_t>(border);
    SetJigsawArea(g.CurJigP);
}

void SetSites(TVoronoi& v, const std::vector<std::pair<int32_t, int32_t>>& pts)
{
    // assign replaces every site with a value-initialised SITE_P, so counts left by an earlier
    // build do not carry over. Each cell index equals the site's position, as PlaceSites produces,
    // which VoronoiPlaceSites checks.
    v.Sites.assign(pts.size(), SITE_P{});
    for (size_t i = 0; i < pts.size(); ++i) {
        v.Sites[i].x = pts[i].first;
        v.Sites[i].y = pts[i].second;
        v.Sites[i].cell = static_cast<int32_t>(i);
    }
}

// Exact equality, no tolerance: shared and closing end points must match bit for bit. It also
// detects zero-length edges, which the checks skip.
bool SamePoint(double ax, double ay, double bx, double by)
{
    return ax == bx && ay == by;
}

// Every check that a cell layout must pass; returns the first fault found.
std::string CheckCells(const TGame& g, const TVoronoi& v)
{
    // Returns an empty string when every check passes, so tests compare the result with "" and
    // print the message otherwise.
    const JIG_P& p = g.CurJigP;
    const double L = p.JigsL, T = p.JigsT, R = p.JigsR, B = p.JigsB;
    double areaSum = 0, borderLength = 0;
    char buf[160];
    for (size_t i = 0; i < v.Sites.size(); ++i) {
        const SITE_P& s = v.Sites[i];
        // Fewer than three edges cannot enclose an area, so the later checks would be meaningless.
        if (s.edgeCount < 3) {
            std::snprintf(buf, sizeof buf, "cell %zu has %d edges", i, s.edgeCount);
            return buf;
        }
        // Sums both end points of every edge, zero-length ones included. At the end the sums are
        // divided by 2·edgeCount and must equal the stored centre.
        double cx = 0, cy = 0;
        for (int32_t k = 0; k < s.edgeCount; ++k) {
            const EDGE_P& e = s.edges[k];
            cx += e.x1 + e.x2;
            cy += e.y1 + e.y2;
            // Upper means smaller y; on a horizontal edge the smaller x comes first. Shared edges
            // are later compared coordinate by coordinate, which relies on this one order in both
            // cells.
            if (e.y1 > e.y2 || (e.y1 == e.y2 && e.x1 > e.x2))
                return "edge not stored upper point first in cell " + std::to_string(i);
            for (double x : {e.x1, e.x2})
                if (x < L || x > R)
                    return "end point outside the area in cell " + std::to_string(i);
            for (double y : {e.y1, e.y2})
                if (y < T || y > B)
                    return "end point outside the area in cell " + std::to_string(i);
            // Closed: each end point of a non-degenerate edge used by exactly two.
            if (SamePoint(e.x1, e.y1, e.x2, e.y2))
                continue;
            // The edge under test counts one use of its own end point. Example: in a square cell
            // the corner (0,0) is the end of the top edge and of the left edge, giving 2. A
            // dangling or repeated end gives 1 or 3.
            for (int32_t end = 0; end < 2; ++end) {
                const double px = end ? e.x2 : e.x1, py = end ? e.y2 : e.y1;
                int32_t uses = 0;
                for (int32_t m = 0; m < s.edgeCount; ++m) {
                    const EDGE_P& f = s.edges[m];
                    if (SamePoint(f.x1, f.y1, f.x2, f.y2))
                        continue;
                    uses += SamePoint(f.x1, f.y1, px, py) + SamePoint(f.x2, f.y2, px, py);
                }
                if (uses != 2) {
                    std::snprintf(buf, sizeof buf, "cell %zu open at (%g, %g): %d uses", i, px, py,
                                  uses);
                    return buf;
                }
            }
            // Area of the triangle from the site to this edge, half the absolute cross product.
            // Example: site (1,1) and edge (0,0)-(2,0) give (−1)(−1) − (1)(−1) = 2, so area 1. The
            // fans of all cells must add up to the whole area below.
            areaSum += std::fabs((e.x1 - s.x) * (e.y2 - s.y) - (e.x2 - s.x) * (e.y1 - s.y)) / 2;
            // A negative neighbour marks an edge on the area's border. It must lie along one of
            // the four lines, and the lengths of all such edges must add up to the perimeter.
            if (e.neighbour < 0) {
                const bool onBorder = (e.x1 == L && e.x2 == L) || (e.x1 == R && e.x2 == R) ||
                                      (e.y1 == T && e.y2 == T) || (e.y1 == B && e.y2 == B);
                if (!onBorder)
                    return "border edge off the border in cell " + std::to_string(i);
                borderLength += std::hypot(e.x2 - e.x1, e.y2 - e.y1);
            } else {
                // Shared: the neighbour records the same edge once, exactly.
                if (static_cast<size_t>(e.neighbour) >= v.Sites.size() || e.neighbour == int32_t(i))
                    return "bad neighbour in cell " + std::to_string(i);
                // The neighbour must list exactly one edge back to this cell, with the same four
                // coordinates; back counts entries and same counts exact matches.
                const SITE_P& o = v.Sites[static_cast<size_t>(e.neighbour)];
                int32_t back = 0, same = 0;
                for (int32_t m = 0; m < o.edgeCount; ++m) {
                    const EDGE_P& f = o.edges[m];
                    if (f.neighbour != int32_t(i))
                        continue;
                    ++back;
                    same += f.x1 == e.x1 && f.y1 == e.y1 && f.x2 == e.x2 && f.y2 == e.y2;
                }
                if (back != 1 || same != 1) {
                    std::snprintf(buf, sizeof buf, "edge %zu-%d recorded %d times, %d equal", i,
                                  e.neighbour, back, same);
                    return buf;
                }
            }
        }
        // The tolerance is absolute, 1e-9, on each coordinate of the centre.
        if (std::fabs(s.centreX - cx / s.edgeCount / 2) > 1e-9 ||
            std::fabs(s.centreY - cy / s.edgeCount / 2) > 1e-9)
            return "centre is not the mean of the end points in cell " + std::to_string(i);
    }
    const double area = (R - L) * (B - T);
    // Both totals use a tolerance of 1e-6 times the area, the perimeter check included. Example:
    // 400 × 300 allows 0.12.
    if (std::fabs(areaSum - area) > 1e-6 * area) {
        std::snprintf(buf, sizeof buf, "areas sum to %.6f, the area is %.6f", areaSum, area);
        return buf;
    }
    if (std::fabs(borderLength - 2 * ((R - L) + (B - T))) > 1e-6 * area) {
        std::snprintf(buf, sizeof buf, "border edges are %.6f long, the border %.6f", borderLength,
                      2 * ((R - L) + (B - T)));
        return buf;
    }
    return "";
}

// Exact comparison of two builds: result, triangulation and cells.
std::string CompareBuilds(const TVoronoi& a, const TVoronoi& b)
{
    if (a.Failure != b.Failure)
        return "failure differs";
    if (a.Edges.size() != b.Edges.size())
        return "edge list length differs";
    for (size_t k = 0; k < a.Edges.size(); ++k) {
        const DELAUNAY_EDGE& x = a.Edges[k];
        const DELAUNAY_EDGE& y = b.Edges[k];
        // Only a, b, sign, ax and by of each Delaunay edge are compared.
        if (x.a != y.a || x.b != y.b || x.sign != y.sign || x.ax != y.ax || x.by != y.by)
            return "Delaunay edge " + std::to_string(k) + " differs";
    }
    if (a.Sites.size() != b.Sites.size())
        return "site count differs";
    for (size_t i = 0; i < a.Sites.size(); ++i) {
        const SITE_P& s = a.Sites[i];
        const SITE_P& t = b.Sites[i];
        if (s.triangleCount != t.triangleCount || s.edgeCount != t.edgeCount)
            return "counts differ in cell " + std::to_string(i);
        for (int32_t k = 0; k < s.triangleCount; ++k) {
            const TRIANGLE_P& x = s.triangles[k];
            const TRIANGLE_P& y = t.triangles[k];
            if (x.siteA != y.siteA || x.siteB != y.siteB || x.cx != y.cx || x.cy != y.cy ||
                x.linkA != y.linkA || x.linkB != y.linkB)
                return "triangle " + std::to_string(k) + " differs in cell " + std::to_string(i);
        }
        for (int32_t k = 0; k < s.edgeCount; ++k) {
            const EDGE_P& x = s.edges[k];
            const EDGE_P& y = t.edges[k];
            if (x.x1 != y.x1 || x.y1 != y.y1 || x.x2 != y.x2 || x.y2 != y.y2 ||
                x.neighbour != y.neighbour)
                return "edge " + std::to_string(k) + " differs in cell " + std::to_string(i);
        }
        if (s.centreX != t.centreX || s.centreY != t.centreY)
            return "centre differs in cell " + std::to_string(i);
    }
    return "";
}

// ---------------------------------------------------------------------------

const TGridCase kGrids[] = {
    {1024, 768, 0, 0, 0, 1},   {1024, 768, 0, 1, 0, 2},  {1024, 768, 6, 0, 1, 3},
    {1024, 768, 13, 1, 2, 4},  {800, 600, 3, 0, 3, 5},   {640, 480, 9, 1, 0, 6},
    {1600, 1200, 0, 0, 0, 7},  {333, 257, 2, 0, 0, 8},   {333, 257, 2, 1, 0, 9},
    {3000, 2000, 0, 1, 0, 10}, {500, 1500, 4, 0, 0, 11}, {120, 100, 0, 0, 0, 12},
    {100, 100, 13, 0, 0, 13},  {1024, 768, 0, 0, 0, 99}, {2000, 1500, 1, 1, 3, 12345},
};

// For every grid, each site must lie strictly inside the jigsaw area and inside its own grid cell
// (half-open on the right and bottom). It also must not sit within 2 pixels on both axes of the
// nearby earlier sites.
TEST(VoronoiPlaceSites, SitesStayInsideTheirCellsAndApart)
{
    for (const TGridCase& c : kGrids) {
        TGame g;
        SetUpGame(g, c);
        TVoronoi v;
        ASSERT_TRUE(PlaceSites(ShownCutJob(g), v)) << Describe(c);
        const JIG_P& p = g.CurJigP;
        ASSERT_EQ(v.Sites.size(), static_cast<size_t>(p.TileNum));
        for (int32_t i = 0; i < p.TileNum; ++i) {
            const SITE_P& s = v.Sites[i];
            const TILE_P& t = g.Pieces[i];
            ASSERT_EQ(s.cell, i);
            ASSERT_TRUE(s.x > p.JigsL && s.x < p.JigsR && s.y > p.JigsT && s.y < p.JigsB)
                << Describe(c) << " site " << i << " on or beyond the border";
            ASSERT_TRUE(s.x >= t.cellX && s.x < t.cellX + t.cellW && s.y >= t.cellY &&
                        s.y < t.cellY + t.cellH)
                << Describe(c) << " site " << i << " outside its cell";
            // Two rows back, and the two sites before it in its own row.
            for (int32_t dr = -2; dr <= 0; ++dr)
                for (int32_t dc = -2; dc <= 2; ++dc) {
                    // k is an offset in site indices. Example with TilePX = 20: dr = −1 and dc = 2
                    // give k = −18, the site one row up and two columns right. At a row start, dc
                    // < 0 reaches the end of the row before. Offsets that are not earlier (k ≥ 0)
                    // or that fall before the first site are skipped.
                    const int32_t k = p.TilePX * dr + dc;
                    if (k >= 0 || i + k < 0 || (dr == 0 && dc >= 0))
                        continue;
                    const SITE_P& o = v.Sites[i + k];
                    ASSERT_FALSE(std::abs(o.x - s.x) <= 2 && std::abs(o.y - s.y) <= 2)
                        << Describe(c) << " sites " << i + k << " and " << i << " too close";
                }
        }
    }
}

TEST(VoronoiPlaceSites, FollowsTheRandomSequence)
{
    // Recomputes the first sites of a grid from the generator alone: x then y
    // drawn from the cell until strictly inside (nothing is too close here).
    TGame g;
    // The grid has a border (border 1), so draws landing on a border line can be rejected and
    // redrawn, and each rejected draw also consumes a number.
    SetUpGame(g, {1024, 768, 0, 1, 0, 777});
    TVoronoi v;
    ASSERT_TRUE(PlaceSites(ShownCutJob(g), v));
    TRandom r;
    r.Seed(777);
    const JIG_P& p = g.CurJigP;
    // Only the first three sites are recomputed. PlaceSites must draw the x tries and then the y
    // tries of each site in exactly this order, or later values drift.
    for (int32_t i = 0; i < 3; ++i) {
        const TILE_P& t = g.Pieces[i];
        int32_t x, y;
        do
            x = t.cellX + r.Random(t.cellW);
        while (!(x > p.JigsL && x < p.JigsR));
        do
            y = t.cellY + r.Random(t.cellH);
        while (!(y > p.JigsT && y < p.JigsB));
        EXPECT_EQ(v.Sites[i].x, x);
        EXPECT_EQ(v.Sites[i].y, y);
    }
}

TEST(VoronoiPlaceSites, RefusesCellsWithNoRoomInside)
{
    TGame g;
    SetUpGame(g, {120, 100, 0, 0, 0, 1});
    // With a width of 1 the only x left is JigsL, which fails the strict inside test, so
    // PlaceSites must report failure instead of returning a site.
    g.Pieces[0].cellW = 1; // only the border column JigsL is left
    TVoronoi v;
    EXPECT_FALSE(PlaceSites(ShownCutJob(g), v));
}

TEST(VoronoiCells, RealGridsGiveClosedCellsThatTileTheArea)
{
    for (const TGridCase& c : kGrids) {
        TGame g;
        SetUpGame(g, c);
        TVoronoi v;
        ASSERT_TRUE(PlaceSites(ShownCutJob(g), v));
        // Cells are checked straight after the build and again after RelaxCells, since relaxation
        // rebuilds them from moved sites.
        ASSERT_TRUE(BuildCells(ShownCutJob(g), v)) << Describe(c);
        EXPECT_EQ(CheckCells(g, v), "") << Describe(c) << " (first build)";
        // On grids the corner and side rules close nearly every cell; these
        // seeds need nothing else (see the test below for a cell that does).
        EXPECT_EQ(v.GeneralClosings, 0) << Describe(c);
        ASSERT_TRUE(RelaxCells(ShownCutJob(g), v)) << Describe(c);
        EXPECT_EQ(CheckCells(g, v), "") << Describe(c) << " (relaxed)";
        // MAX_CELL_EDGES is the slot count of a site's edge array; no cell may claim more.
        for (const SITE_P& s : v.Sites)
            EXPECT_LE(s.edgeCount, MAX_CELL_EDGES);
    }
}

TEST(VoronoiCells, ACellReachingTheBorderTwiceIsClosedOnBothSides)
{
    // Cell 101 (second row, last column) reaches the top between cells 49 and
    // 50 and the right side below cell 50: two edges end on the top line and
    // two on the right one, and the side rule closes the top only.
    const TGridCase c{1024, 768, 0, 0, 0, 63352};
    TGame g;
    SetUpGame(g, c);
    TVoronoi v;
    ASSERT_TRUE(PlaceSites(ShownCutJob(g), v) && BuildCells(ShownCutJob(g), v));
    // GeneralClosings counts cells closed by the general rule rather than the corner and side
    // rules; for this seed it is exactly one.
    EXPECT_EQ(v.GeneralClosings, 1);
    EXPECT_EQ(CheckCells(g, v), "");
    const SITE_P& s = v.Sites[101];
    int32_t top = 0, right = 0;
    for (int32_t k = 0; k < s.edgeCount; ++k) {
        const EDGE_P& e = s.edges[k];
        // The area has no border (border 0), so the test takes y = 0 for the top line and x = 1023
        // for the right line. Each side must get a single closing edge, although two cell edges
        // end on each.
        top += e.neighbour < 0 && e.y1 == 0 && e.y2 == 0;
        right += e.neighbour < 0 && e.x1 == 1023 && e.x2 == 1023;
    }
    EXPECT_EQ(top, 1);
    EXPECT_EQ(right, 1);
}

TEST(VoronoiCells, CornerCellsCloseThroughTheCornerSideCellsAlongOneEdge)
{
    // Checked after relaxation, on the final cells.
    for (const TGridCase& c : kGrids) {
        TGame g;
        SetUpGame(g, c);
        TVoronoi v;
        ASSERT_TRUE(PlaceSites(ShownCutJob(g), v) && BuildCells(ShownCutJob(g), v) &&
                    RelaxCells(ShownCutJob(g), v))
            << Describe(c);
        const JIG_P& p = g.CurJigP;
        const double L = p.JigsL, T = p.JigsT, R = p.JigsR, B = p.JigsB;
        int32_t cornerCells = 0;
        for (const SITE_P& s : v.Sites) {
            int32_t border = 0, atCorner = 0;
            int32_t lines[4] = {0, 0, 0, 0}; // border edges along L, T, R, B
            for (int32_t k = 0; k < s.edgeCount; ++k) {
                const EDGE_P& e = s.edges[k];
                // Shared edges and zero-length edges are not border edges of the cell, so they are
                // skipped.
                if (e.neighbour >= 0 || SamePoint(e.x1, e.y1, e.x2, e.y2))
                    continue;
                ++border;
                // Each end point lying on both a vertical and a horizontal border line adds one.
                // Two border edges meeting at a corner give 2.
                for (auto [x, y] : {std::pair{e.x1, e.y1}, std::pair{e.x2, e.y2}})
                    atCorner += (x == L || x == R) && (y == T || y == B);
                lines[0] += e.x1 == L && e.x2 == L;
                lines[1] += e.y1 == T && e.y2 == T;
                lines[2] += e.x1 == R && e.x2 == R;
                lines[3] += e.y1 == B && e.y2 == B;
            }
            if (atCorner) {
                // Two border edges meeting at the corner, on its two lines.
                ++cornerCells;
                EXPECT_EQ(border, 2) << Describe(c) << " cell " << s.cell;
                EXPECT_EQ(atCorner, 2) << Describe(c) << " cell " << s.cell;
            }
            // A side is closed by one border edge (a cell may reach two sides).
            for (int32_t line : lines)
                EXPECT_LE(line, 1) << Describe(c) << " cell " << s.cell;
        }
        // The count of four corner cells is only required when the grid has more than one column
        // and more than one row.
        if (p.TilePX > 1 && p.TilePY > 1) {
            EXPECT_EQ(cornerCells, 4) << Describe(c);
        }
    }
}

TEST(VoronoiCells, SameSeedSameCells)
{
    // Runs 0 and 1 use the same seed and must match exactly. Run 2 uses the next seed and must
    // differ somewhere.
    for (const TGridCase& c : {kGrids[0], kGrids[1], kGrids[4]}) {
        TVoronoi runs[3];
        for (int32_t r = 0; r < 3; ++r) {
            TGame g;
            TGridCase cc = c;
            cc.seed = r == 2 ? c.seed + 1 : c.seed;
            SetUpGame(g, cc);
            ASSERT_TRUE(PlaceSites(ShownCutJob(g), runs[r]) &&
                        BuildCells(ShownCutJob(g), runs[r]) && RelaxCells(ShownCutJob(g), runs[r]));
        }
        EXPECT_EQ(CompareBuilds(runs[0], runs[1]), "") << Describe(c);
        EXPECT_NE(CompareBuilds(runs[0], runs[2]), "") << Describe(c);
    }
}

// ---------------------------------------------------------------------------
// The fast search against the plain one.

struct TSiteSet {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> pts;
};

std::vector<TSiteSet> MakeSiteSets()
{
    std::vector<TSiteSet> sets;
    TRandom r;
    // A fixed seed makes every set the same on each run, so a failure can be reproduced.
    r.Seed(4242);
    // Area 0..399 x 0..299 (no border, 400 x 300 picture).
    for (int32_t n : {3, 4, 5, 8, 20, 60, 250}) {
        TSiteSet s{"uniform", {}};
        for (int32_t i = 0; i < n; ++i)
            s.pts.emplace_back(r.Random(400), r.Random(300));
        sets.push_back(s);
    }
    for (int32_t n : {10, 80}) { // many repeated coordinates
        TSiteSet s{"duplicates", {}};
        for (int32_t i = 0; i < n; ++i)
            s.pts.emplace_back(100 + 20 * r.Random(5), 60 + 20 * r.Random(5));
        sets.push_back(s);
    }
    {
        TSiteSet s{"jittered grid", {}};
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 13; ++x)
                s.pts.emplace_back(x * 30 + 1 + r.Random(28), y * 30 + 1 + r.Random(28));
        sets.push_back(s);
    }
    // Square lattices: every four neighbours cocircular. Four outer points
    // give a hull whose edges hold no third site.
    for (int32_t k : {2, 3, 5, 8}) {
        TSiteSet s{"lattice + diamond", {}};
        for (int32_t y = 0; y < k; ++y)
            for (int32_t x = 0; x < k; ++x)
                s.pts.emplace_back(150 + 20 * x, 100 + 20 * y);
        // m, n is the lattice centre and d reaches past it. Example k = 2: m = 160, n = 110, d =
        // 45, giving (160,65), (212,110), (160,155) and (112,110) around the lattice spanning
        // 150..170 × 100..120. The +7 and −3 make the diamond lopsided.
        const int32_t m = 150 + 10 * (k - 1), n = 100 + 10 * (k - 1), d = 10 * k + 25;
        s.pts.emplace_back(m, n - d);
        s.pts.emplace_back(m + d + 7, n);
        s.pts.emplace_back(m, n + d);
        s.pts.emplace_back(m - d - 3, n);
        sets.push_back(s);
    }
    {
        TSiteSet s{"lattice", {}}; // every hull edge holds a third site
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                s.pts.emplace_back(100 + 30 * x, 100 + 30 * y);
        sets.push_back(s);
    }
    {
        TSiteSet s{"cocircular ring", {}};
        // Points with x² + y² = 25, scaled by 20: twelve sites on a circle of radius 100 around
        // (200,150). The centre is added as well.
        for (auto [x, y] : {std::pair{5, 0},
                            {4, 3},
                            {3, 4},
                            {0, 5},
                            {-3, 4},
                            {-4, 3},
                            {-5, 0},
                            {-4, -3},
                            {-3, -4},
                            {0, -5},
                            {3, -4},
                            {4, -3}})
            s.pts.emplace_back(200 + 20 * x, 150 + 20 * y);
        s.pts.emplace_back(200, 150);
        sets.push_back(s);
    }
    {
        // Twelve sites on one line of slope 1/3 from (20,40) to (350,150), twelve random ones, and
        // six on the line y = 250.
        TSiteSet s{"collinear mix", {}};
        for (int32_t i = 0; i < 12; ++i)
            s.pts.emplace_back(20 + 30 * i, 40 + 10 * i);
        for (int32_t i = 0; i < 12; ++i)
            s.pts.emplace_back(r.Random(400), r.Random(300));
        for (int32_t i = 0; i < 6; ++i)
            s.pts.emplace_back(50 + 50 * i, 250);
        sets.push_back(s);
    }
    for (int32_t radius : {65, 85, 125}) {
        // Every integer point of the circle: all cocircular, every choice a tie
        // in exact terms and decided by rounding and the index.
        TSiteSet s{"lattice circle", {}};
        // Every integer point at the radius around (200,150). Even the largest, 125, stays within
        // 75..325 × 25..275, inside the 400 × 300 area.
        for (int32_t x = -radius; x <= radius; ++x)
            for (int32_t y = -radius; y <= radius; ++y)
                if (x * x + y * y == radius * radius)
                    s.pts.emplace_back(200 + x, 150 + y);
        sets.push_back(s);
    }
    {
        TSiteSet s{"thin strip", {}}; // nearly straight: huge circles
        for (int32_t i = 0; i < 40; ++i)
            s.pts.emplace_back(r.Random(400), 150 + r.Random(3));
        sets.push_back(s);
    }
    {
        TSiteSet s{"clusters", {}};
        for (int32_t i = 0; i < 90; ++i) {
            const int32_t k = i % 3;
            // Ninety sites in three 9 × 9 boxes with corners (60,40), (190,140) and (320,240); the
            // three boxes lie along one line.
            s.pts.emplace_back(60 + 130 * k + r.Random(9), 40 + 100 * k + r.Random(9));
        }
        sets.push_back(s);
    }
    // Two sites repeat a hull corner: (10,10) twice and (10,250) twice.
    sets.push_back({"repeated hull corner",
                    {{10, 10}, {10, 10}, {300, 10}, {300, 250}, {10, 250}, {150, 120}, {10, 250}}});
    sets.push_back({"all collinear", {{10, 10}, {50, 30}, {90, 50}, {130, 70}}});
    sets.push_back({"three collinear", {{10, 10}, {20, 10}, {30, 10}}});
    sets.push_back({"three", {{10, 10}, {200, 10}, {30, 250}}});
    sets.push_back({"single row", {{15, 150}, {45, 140}, {75, 155}, {105, 149}, {135, 151}}});
    sets.push_back({"single column", {{200, 15}, {190, 45}, {205, 75}, {198, 105}, {201, 135}}});
    sets.push_back({"straight row", {{15, 150}, {45, 150}, {75, 150}, {105, 150}}});
    sets.push_back({"two", {{100, 100}, {300, 200}}});
    sets.push_back({"two same", {{100, 100}, {100, 100}}});
    sets.push_back({"one", {{100, 100}}});
    sets.push_back({"none", {}});
    return sets;
}

TEST(VoronoiSearch, FastSearchEqualsThePlainOne)
{
    // For each set, one build uses the fast search (m = 0) and one the reference search (m = 1).
    // Success, the number of messages shown, and the whole build must agree, failures included.
    for (const TSiteSet& set : MakeSiteSets()) {
        TVoronoi runs[2];
        bool ok[2];
        size_t messages[2];
        for (int32_t m = 0; m < 2; ++m) {
            TGame g;
            TMsgRecorder fe;
            g.FrontEnd = &fe;
            SetArea(g, 400, 300, 0);
            SetSites(runs[m], set.pts);
            runs[m].Search = m ? TVorSearch::Reference : TVorSearch::Fast;
            ok[m] = BuildCells(ShownCutJob(g), runs[m]);
            messages[m] = fe.texts.size();
        }
        EXPECT_EQ(ok[0], ok[1]) << set.name;
        EXPECT_EQ(messages[0], messages[1]) << set.name;
        EXPECT_EQ(CompareBuilds(runs[0], runs[1]), "") << set.name << " (" << set.pts.size() << ")";
    }
}

TEST(VoronoiSearch, FastSearchEqualsThePlainOneOnRelaxedGrids)
{
    // Relaxed grids are compared as well, since relaxation moves sites off their first positions
    // before building again.
    for (const TGridCase& c : {kGrids[5], kGrids[7], kGrids[8], kGrids[11], kGrids[12]}) {
        TVoronoi runs[2];
        for (int32_t m = 0; m < 2; ++m) {
            TGame g;
            SetUpGame(g, c);
            runs[m].Search = m ? TVorSearch::Reference : TVorSearch::Fast;
            ASSERT_TRUE(PlaceSites(ShownCutJob(g), runs[m]) &&
                        BuildCells(ShownCutJob(g), runs[m]) && RelaxCells(ShownCutJob(g), runs[m]));
        }
        EXPECT_EQ(CompareBuilds(runs[0], runs[1]), "") << Describe(c);
    }
}

TEST(VoronoiSearch, SetsWithATriangulationGiveSoundCells)
{
    // Whatever the fast search finds on awkward sets also makes closed cells
    // that tile the area (sets without repeated sites).
    for (const TSiteSet& set : MakeSiteSets()) {
        const std::string name = set.name;
        std::vector<std::pair<int32_t, int32_t>> sorted = set.pts;
        std::sort(sorted.begin(), sorted.end());
        // Sorting brings equal points together, so adjacent_find detects repeated sites. Sets
        // named none or lattice, any name containing collinear, and the straight row are also
        // skipped.
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() || name == "none" ||
            name.find("collinear") != std::string::npos || name == "straight row" ||
            name == "lattice")
            continue;
        TGame g;
        SetArea(g, 400, 300, 0);
        TVoronoi v;
        SetSites(v, set.pts);
        // The area is 400 × 300 with no border, so every set must fit inside 0..399 × 0..299.
        ASSERT_TRUE(BuildCells(ShownCutJob(g), v)) << name;
        EXPECT_EQ(CheckCells(g, v), "") << name << " (" << set.pts.size() << ")";
    }
}

// ---------------------------------------------------------------------------
// Failures and limits.

std::vector<std::pair<int32_t, int32_t>> Ring(int32_t count, double radius)
{
    // Site 0 is the centre (200,150), followed by count points around it, rounded to whole pixels.
    // Example count = 20, radius 100: the first ring point is (300,150).
    std::vector<std::pair<int32_t, int32_t>> pts{{200, 150}};
    for (int32_t i = 0; i < count; ++i) {
        const double a = 2 * std::numbers::pi * i / count;
        pts.emplace_back(static_cast<int32_t>(std::lround(200 + radius * std::cos(a))),
                         static_cast<int32_t>(std::lround(150 + radius * std::sin(a))));
    }
    return pts;
}

TEST(VoronoiLimits, ACellOfMoreThanTwentyEdgesFailsTheBuild)
{
    struct {
        int32_t ring;
        bool ok;
        int32_t centreEdges;
    } cases[] = {{20, true, 20}, {21, false, 0}, {25, false, 0}, {40, false, 0}};
    for (const auto& c : cases)
        for (TVorSearch search : {TVorSearch::Fast, TVorSearch::Reference}) {
            TGame g;
            TMsgRecorder fe;
            g.FrontEnd = &fe;
            SetArea(g, 400, 300, 0);
            TVoronoi v;
            v.Search = search;
            SetSites(v, Ring(c.ring, 100));
            EXPECT_EQ(BuildCells(ShownCutJob(g), v), c.ok) << c.ring;
            EXPECT_EQ(v.Failure, c.ok ? VOR_OK : VOR_CELL_OVERFLOW) << c.ring;
            // Overflow is reported through Failure only; no message is shown.
            EXPECT_TRUE(fe.texts.empty()) << c.ring;
            EXPECT_EQ(v.Sites[0].edgeCount, c.centreEdges) << c.ring;
            if (c.ok) {
                EXPECT_EQ(v.Sites[0].triangleCount, 20);
                EXPECT_EQ(CheckCells(g, v), "");
            } else {
                // After an overflow every cell must be left empty, with no edges and no triangles.
                for (const SITE_P& s : v.Sites)
                    EXPECT_EQ(s.edgeCount + s.triangleCount, 0) << c.ring;
            }
        }
}

TEST(VoronoiLimits, NoFirstEdgeShowsTheMessage)
{
    // An empty set, two equal sites, three sites on a diagonal, and four on a horizontal line:
    // none of these has a triangle to start from.
    const std::vector<std::pair<int32_t, int32_t>> sets[] = {
        {},
        {{50, 50}, {50, 50}},
        {{10, 10}, {20, 20}, {30, 30}},
        {{10, 100}, {60, 100}, {110, 100}, {160, 100}},
    };
    for (const auto& pts : sets) {
        TGame g;
        TMsgRecorder fe;
        g.FrontEnd = &fe;
        SetArea(g, 400, 300, 0);
        TVoronoi v;
        SetSites(v, pts);
        EXPECT_FALSE(BuildCells(ShownCutJob(g), v));
        EXPECT_EQ(v.Failure, VOR_NO_FIRST_EDGE);
        // Exactly one message, with this text, for each failed set.
        ASSERT_EQ(fe.texts.size(), 1u);
        EXPECT_EQ(fe.texts[0], "Finding first edge failed!");
        for (const SITE_P& s : v.Sites)
            EXPECT_EQ(s.edgeCount, 0);
    }
}

TEST(VoronoiLimits, AFailedBuildFallsBackToTheGridCells)
{
    // Three cells in a row whose sites lie on one line: no triangulation.
    TGame g;
    TMsgRecorder fe;
    g.FrontEnd = &fe;
    // A 60 × 20 picture at level 0 with no border gives one row of three cells. The sites given
    // below all lie on y = 10, so the build finds no triangulation.
    SetUpGame(g, {60, 20, 0, 0, 0, 1});
    ASSERT_EQ(g.CurJigP.TileNum, 3);
    TVoronoi v;
    SetSites(v, {{10, 10}, {30, 10}, {50, 10}});
    EXPECT_FALSE(BuildCells(ShownCutJob(g), v));
    EXPECT_FALSE(RelaxCells(ShownCutJob(g), v));
    EXPECT_EQ(v.Failure, VOR_NO_FIRST_EDGE);
    // Even after the failure the cells must pass every check, since the build falls back to the
    // grid cells.
    EXPECT_EQ(CheckCells(g, v), "");
    // PrepareCells still succeeds; each piece's box matches its grid column and spans the full
    // height of 20.
    ASSERT_TRUE(PrepareCells(ShownCutJob(g), v));
    for (int32_t i = 0; i < 3; ++i) {
        const TILE_P& t = g.Pieces[i];
        EXPECT_EQ(t.pieceLeft, t.cellX) << i;
        EXPECT_EQ(t.pieceTop, 0) << i;
        EXPECT_EQ(t.pieceHeight, 20) << i;
    }
    EXPECT_EQ(g.Pieces[1].pieceWidth, 21); // to the first column of the next cell
}

TEST(VoronoiLimits, AFailedRelaxationPassKeepsTheLastCells)
{
    // Strips of one row relax onto one line (no triangulation) or onto an
    // almost straight one (a site with too many triangles); the cut keeps the
    // cells of the pass before, without a message.
    const struct {
        TGridCase grid;
        TVorFailure failure;
    } cases[] = {
        {{100, 62, 0, 1, 0, 7919}, VOR_NO_FIRST_EDGE},
        {{500, 60, 0, 1, 0, 15838}, VOR_CELL_OVERFLOW},
    };
    // Both strips have one row (TilePY 1). RelaxCells returns true while Failure records why the
    // last relaxation pass failed.
    for (const auto& c : cases) {
        TGame g;
        TMsgRecorder fe;
        g.FrontEnd = &fe;
        SetUpGame(g, c.grid);
        ASSERT_EQ(g.CurJigP.TilePY, 1);
        TVoronoi v;
        ASSERT_TRUE(PlaceSites(ShownCutJob(g), v) && BuildCells(ShownCutJob(g), v));
        EXPECT_TRUE(RelaxCells(ShownCutJob(g), v)) << Describe(c.grid);
        EXPECT_EQ(v.Failure, c.failure) << Describe(c.grid);
        EXPECT_TRUE(fe.texts.empty());
        EXPECT_EQ(CheckCells(g, v), "") << Describe(c.grid);
        // Copy must hold one cell per site, with the same edge counts as the cells that were kept.
        ASSERT_EQ(v.Copy.size(), v.Sites.size());
        for (size_t i = 0; i < v.Sites.size(); ++i)
            EXPECT_EQ(v.Copy[i].edgeCount, v.Sites[i].edgeCount);
    }
}

// ---------------------------------------------------------------------------
// Small cuts and strips.

TEST(VoronoiSmallCuts, OneTwoCellsAndStripsMakeWholeCells)
{
    // Each case also checks PrepareCells. Every piece's box must stay inside the area, and its
    // centre must lie strictly between the box's left and right columns.
    const TGridCase cases[] = {
        {30, 30, 0, 0, 0, 1},  // one cell: the whole area
        {50, 30, 0, 0, 0, 2},  // two cells side by side
        {80, 60, 0, 1, 0, 3},  // two cells inside a border
        {30, 50, 0, 0, 0, 4},  // two cells one above the other
        {400, 30, 0, 0, 0, 5}, // one row
        {30, 400, 0, 0, 0, 6}, // one column
        {400, 70, 0, 1, 0, 7}, // one row inside a border
        {400, 45, 0, 0, 0, 8}, // two rows
    };
    for (const TGridCase& c : cases) {
        TGame g;
        TMsgRecorder fe;
        g.FrontEnd = &fe;
        SetUpGame(g, c);
        TVoronoi v;
        ASSERT_TRUE(PlaceSites(ShownCutJob(g), v)) << Describe(c);
        ASSERT_TRUE(BuildCells(ShownCutJob(g), v)) << Describe(c);
        EXPECT_EQ(CheckCells(g, v), "") << Describe(c);
        ASSERT_TRUE(RelaxCells(ShownCutJob(g), v)) << Describe(c);
        EXPECT_EQ(CheckCells(g, v), "") << Describe(c);
        EXPECT_TRUE(fe.texts.empty()) << Describe(c);
        ASSERT_TRUE(PrepareCells(ShownCutJob(g), v));
        const JIG_P& p = g.CurJigP;
        for (int32_t i = 0; i < p.TileNum; ++i) {
            const TILE_P& t = g.Pieces[i];
            EXPECT_GE(t.pieceLeft, p.JigsL);
            // Widths are inclusive pixel counts, so the last column is pieceLeft + pieceWidth − 1.
            EXPECT_LE(t.pieceLeft + t.pieceWidth - 1, p.JigsR);
            EXPECT_GE(t.pieceTop, p.JigsT);
            EXPECT_LE(t.pieceTop + t.pieceHeight - 1, p.JigsB);
            EXPECT_TRUE(t.centreX > t.pieceLeft && t.centreX < t.pieceLeft + t.pieceWidth - 1);
        }
        if (p.TileNum == 1) {
            const SITE_P& s = v.Sites[0];
            // A single cell is the area rectangle itself: four border edges and a piece the size
            // of the whole area.
            EXPECT_EQ(s.edgeCount, 4);
            EXPECT_EQ(g.Pieces[0].pieceWidth, p.JigsR - p.JigsL + 1);
            EXPECT_EQ(g.Pieces[0].pieceHeight, p.JigsB - p.JigsT + 1);
        }
    }
}

// ---------------------------------------------------------------------------
// Preparing an attempt.

TEST(VoronoiPrepare, EdgeListsPieceFieldsAndTwins)
{
    for (const TGridCase& c : {kGrids[0], kGrids[1], kGrids[4], kGrids[12], kGrids[14]}) {
        TGame g;
        SetUpGame(g, c);
        TVoronoi v;
        ASSERT_TRUE(PlaceSites(ShownCutJob(g), v) && BuildCells(ShownCutJob(g), v) &&
                    RelaxCells(ShownCutJob(g), v));
        // An attempt changes the lists; the next one starts from the copy again.
        ASSERT_TRUE(PrepareCells(ShownCutJob(g), v));
        // These edits only stick if PrepareCells reads the edge lists as they are; the second call
        // must yield pieces byte-equal to the first, so it has to start from the saved copy.
        v.Sites[0].edges[0].valid = 0;
        v.Sites[0].edges[0].x1 += 3;
        std::vector<TILE_P> first(g.Pieces);
        ASSERT_TRUE(PrepareCells(ShownCutJob(g), v));
        const JIG_P& p = g.CurJigP;
        for (int32_t i = 0; i < p.TileNum; ++i) {
            const SITE_P& s = v.Sites[i];
            const CELL_COPY& cp = v.Copy[i];
            const TILE_P& t = g.Pieces[i];
            ASSERT_EQ(0, std::memcmp(&t, &first[i], sizeof t)) << Describe(c) << " piece " << i;
            ASSERT_EQ(s.edgeCount, cp.edgeCount);
            int32_t left = 10000, top = 10000, right = -10000, bottom = -10000;
            std::vector<int16_t> nbs;
            // Slots past edgeCount must be marked invalid; the ones in use are valid, unbent, with
            // no figures (−1).
            for (int32_t k = 0; k < MAX_CELL_EDGES; ++k) {
                const EDGE_P& e = s.edges[k];
                if (k >= s.edgeCount) {
                    EXPECT_EQ(e.valid, 0);
                    continue;
                }
                EXPECT_EQ(e.valid, 1);
                EXPECT_EQ(e.bent, 0);
                EXPECT_EQ(e.figureA, -1);
                EXPECT_EQ(e.figureB, -1);
                EXPECT_EQ(e.x1, std::round(e.x1));
                EXPECT_EQ(e.y2, std::round(e.y2));
                EXPECT_DOUBLE_EQ(e.length, std::hypot(e.x2 - e.x1, e.y2 - e.y1));
                // Edges are sorted by length, longest first.
                if (k > 0) {
                    EXPECT_GE(s.edges[k - 1].length, e.length);
                }
                // The copy holds this edge unrounded.
                bool inCopy = false;
                // A prepared edge matches a copy edge when the copy's ends round to its ends and
                // the neighbour is the same.
                for (int32_t m = 0; m < cp.edgeCount; ++m)
                    inCopy |= std::nearbyint(cp.edges[m].x1) == e.x1 &&
                              std::nearbyint(cp.edges[m].y1) == e.y1 &&
                              std::nearbyint(cp.edges[m].x2) == e.x2 &&
                              std::nearbyint(cp.edges[m].y2) == e.y2 &&
                              cp.edges[m].neighbour == e.neighbour;
                EXPECT_TRUE(inCopy);
                // Only edges longer than 1 count toward the box and the neighbour list. Up to nine
                // neighbours are kept; under border style 1 a border edge is recorded as
                // TotalTileNum, otherwise as its negative neighbour value.
                if (e.length > 1) {
                    left = std::min({left, int32_t(e.x1), int32_t(e.x2)});
                    right = std::max({right, int32_t(e.x1), int32_t(e.x2)});
                    top = std::min({top, int32_t(e.y1), int32_t(e.y2)});
                    bottom = std::max({bottom, int32_t(e.y1), int32_t(e.y2)});
                    if (nbs.size() < 9)
                        nbs.push_back(e.neighbour < 0 && p.BorderStyle == 1
                                          ? static_cast<int16_t>(p.TotalTileNum)
                                          : e.neighbour);
                }
                if (e.neighbour < 0) {
                    EXPECT_EQ(e.twin, -1);
                } else {
                    // The twin must point back to this edge and hold the same rounded coordinates,
                    // so the two sides of a shared cut agree.
                    const EDGE_P* tw = TwinOf(v, e);
                    ASSERT_NE(tw, nullptr) << Describe(c) << " cell " << i << " edge " << k;
                    EXPECT_EQ(tw->neighbour, i);
                    EXPECT_EQ(TwinOf(v, *tw), &e);
                    EXPECT_TRUE(tw->x1 == e.x1 && tw->y1 == e.y1 && tw->x2 == e.x2 &&
                                tw->y2 == e.y2);
                }
            }
            EXPECT_EQ(t.pieceLeft, left);
            EXPECT_EQ(t.pieceTop, top);
            // Inclusive box: edges spanning x = 10 to 40 give a width of 31.
            EXPECT_EQ(t.pieceWidth, right - left + 1);
            EXPECT_EQ(t.pieceHeight, bottom - top + 1);
            // nearbyint rounds in the current mode, ties to even by default: a centre of 12.5
            // becomes 12.
            EXPECT_EQ(t.centreX, static_cast<int32_t>(std::nearbyint(cp.centreX)));
            EXPECT_EQ(t.centreY, static_cast<int32_t>(std::nearbyint(cp.centreY)));
            for (int32_t k = 0; k < 9; ++k)
                EXPECT_EQ(t.neighbours[k], k < int32_t(nbs.size()) ? nbs[k] : -1);
        }
    }
}

TEST(VoronoiPrepare, SupportLinesOfTheFigureStyle)
{
    TGame g;
    // Style 3 with a border, the case whose edges carry support lines (lineX1..lineY2).
    SetUpGame(g, {800, 600, 3, 1, 3, 5});
    TVoronoi v;
    ASSERT_TRUE(PlaceSites(ShownCutJob(g), v) && BuildCells(ShownCutJob(g), v) &&
                RelaxCells(ShownCutJob(g), v) && PrepareCells(ShownCutJob(g), v));
    const JIG_P& p = g.CurJigP;
    for (const SITE_P& s : v.Sites)
        for (int32_t k = 0; k < s.edgeCount; ++k) {
            const EDGE_P& e = s.edges[k];
            const CELL_COPY::EDGE* src = nullptr;
            // Finds the unrounded copy edge whose ends round to this edge's ends; with several
            // matches the last one is kept.
            for (int32_t m = 0; m < v.Copy[s.cell].edgeCount; ++m) {
                const CELL_COPY::EDGE& ce = v.Copy[s.cell].edges[m];
                if (std::nearbyint(ce.x1) == e.x1 && std::nearbyint(ce.y1) == e.y1 &&
                    std::nearbyint(ce.x2) == e.x2 && std::nearbyint(ce.y2) == e.y2)
                    src = &ce;
            }
            ASSERT_NE(src, nullptr);
            const double dx = src->x2 - src->x1, dy = src->y2 - src->y1;
            // A copy edge of zero length has no direction, so it has no line to check.
            if (dx == 0 && dy == 0)
                continue;
            const double len = std::hypot(dx, dy);
            for (auto [x, y] : {std::pair{e.lineX1, e.lineY1}, std::pair{e.lineX2, e.lineY2}}) {
                // On the edge's line, on the border of the area.
                EXPECT_NEAR(((x - src->x1) * dy - (y - src->y1) * dx) / len, 0, 1e-6);
                EXPECT_TRUE(x == p.JigsL || x == p.JigsR || y == p.JigsT || y == p.JigsB);
            }
            // The first end lies on the side of the edge's first point.
            const double t1 = ((e.lineX1 - src->x1) * dx + (e.lineY1 - src->y1) * dy) / len;
            const double t2 = ((e.lineX2 - src->x1) * dx + (e.lineY2 - src->y1) * dy) / len;
            EXPECT_LE(t1, 1e-9);
            EXPECT_GE(t2, len - 1e-9);
        }
}

} // namespace
