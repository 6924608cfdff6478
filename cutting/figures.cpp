/*
 * Gives shape style 3 its figure pieces: it reads a figure data file into a table of entries and
 * decoded drawings, places flipped and tilted figures into marked cells of the cut map, and makes
 * the surrounding cell edges meet them. PlaceFigures thins the marks, plays a transformed copy of
 * a drawing into a coverage mask per cell, solidifies and judges it, then paints it or gives the
 * cell back as ordinary. AdaptEdges must follow on the same cells and map: it bends, trims,
 * resolves crossings, drops tiny edges and recomputes rectangles. Every random draw happens in
 * PlaceFigures through job.Rnd.
 */
#include "cutting/figures.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/bytes.h"
#include "cutting/cut.h"
#include "cutting/voronoi.h"
#include "platform/bmpfile.h"

namespace {

// Rounds to the nearest int32 with nearbyint, so under the default rounding mode ties go to even
// and 2.5 gives 2. NaN fails both comparisons and, not being above 0, is pinned to INT32_MIN like
// large negatives; values beyond INT32_MAX give INT32_MAX.
int32_t Round(double v)
{
    if (!(v > -2147483648.0 && v < 2147483647.0))
        return v > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(std::nearbyint(v));
}

// Floor division for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b)
{
    // Truncating division rounds toward zero, so a negative dividend is shifted first:
    // FloorDiv(-7, 2) = -((7 + 1) / 2) = -4, the floor of -3.5, where -7 / 2 would give -3.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

// -------------------------------------------------------------- the file

TFigLoad ReadFigureData(const uint8_t* data, size_t size, TFigureTable& out, std::string* error)
{
    // out is cleared here and again by fail, so after any failure the caller's table is empty
    // rather than holding part of a file.
    out = TFigureTable{};
    auto fail = [&](TFigLoad why, const char* text) {
        if (error)
            *error = text;
        out = TFigureTable{};
        return why;
    };
    // Layout as read: 8 magic bytes, an int32 count, then count fixed-size entries, each pointing
    // by offset and size at its drawing elsewhere in the same buffer.
    TByteReader in(data, size);
    char magic[8];
    if (!in.Bytes(magic, sizeof magic) || std::memcmp(magic, FIGURE_MAGIC, sizeof magic) != 0)
        return fail(FIG_BAD_MAGIC, "not a figure data file");
    const int32_t n = in.I32();
    if (in.Failed())
        return fail(FIG_BAD_DATA, "no figure count");
    // The count is checked against the bytes left before any entry is read, so a file claiming
    // more entries than it has room for is rejected whole; the 64-bit product keeps n *
    // FIGURE_ENTRY_SIZE from overflowing.
    if (n <= 0 || n > FIGURE_MAX_COUNT || uint64_t(n) * FIGURE_ENTRY_SIZE > in.Remaining())
        return fail(FIG_BAD_DATA, "figure count does not fit the file");
    for (int32_t i = 0; i < n; ++i) {
        // Each entry gets its own reader over its FIGURE_ENTRY_SIZE bytes, while the outer reader
        // moves on by that size whatever the entry held.
        TByteReader entry(in.Span(FIGURE_ENTRY_SIZE));
        FIGURE_ENTRY e;
        e.offset = entry.U32();
        e.size = entry.U32();
        e.width = entry.I32();
        e.height = entry.I32();
        // The flip bytes are read after a seek to 32 in the entry; only a byte of exactly 1 allows
        // that flip, any other value forbids it.
        entry.Seek(32);
        e.flipV = entry.U8() == 1;
        e.flipH = entry.U8() == 1;
        // An entry failing any check (nominal size, drawing range, decoding, drawn size) is
        // skipped without a message; pushing entry and drawing together keeps Entries and Drawings
        // parallel, so one index names one figure in both, as PlaceFigures relies on.
        if (e.width < 1 || e.height < 1 || e.width > FIGURE_MAX_SIDE || e.height > FIGURE_MAX_SIDE)
            continue;
        // A fresh reader over the whole buffer, because e.offset counts from the start of the
        // data, not from the entry.
        TByteReader file(data, size);
        file.Seek(e.offset);
        const std::span<const uint8_t> drawing = file.Span(e.size);
        if (file.Failed())
            continue;
        TMetafile mf;
        if (!MetaDecode(drawing.data(), drawing.size(), mf))
            continue;
        const int32_t w = FigWidth(mf), h = FigHeight(mf);
        if (w < 1 || h < 1 || w > FIGURE_MAX_SIDE || h > FIGURE_MAX_SIDE)
            continue;
        out.Entries.push_back(e);
        out.Drawings.push_back(std::move(mf));
    }
    // The file fails only when every entry was skipped: with 10 entries of which 9 are bad, one
    // figure loads and the result is FIG_LOADED.
    if (out.Entries.empty())
        return fail(FIG_BAD_DATA, "no usable figure");
    return FIG_LOADED;
}

TFigLoad LoadFigures(const TCutJob& job)
{
    // The table is emptied first, so a missing path, an unreadable file or invalid data all leave
    // job.Figures empty rather than holding the figures of an earlier cut.
    FreeFigures(job);
    const std::string& path = job.sPicDat;
    // No path or no table is not an error: nothing is told and the caller cuts without figures.
    if (path.empty() || !job.Figures)
        return FIG_NO_FILE;
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, FIGURE_FILE_MAX, data, nullptr)) {
        Tell(job, TMessage::Keyed("MS_NoFigureFile", {path}, MSG_OK | MSG_ICONWARNING));
        return FIG_UNREADABLE;
    }
    // A read failure is told with the path; invalid content gets one fixed message whatever the
    // reason, and the error text filled here is not shown to the player.
    std::string error;
    const TFigLoad r = ReadFigureData(data.data(), data.size(), *job.Figures, &error);
    if (r != FIG_LOADED)
        Tell(job, TMessage::Fixed("Invalid DAT file!", MSG_OK | MSG_ICONWARNING));
    return r;
}

void FreeFigures(const TCutJob& job)
{
    if (job.Figures)
        *job.Figures = TFigureTable{};
}

// ------------------------------------------------------------ the drawings

int32_t FigWidth(const TMetafile& mf)
{
    // Width from the header's inclusive bounds: left 0 and right 99 give 100. A header too short,
    // or a width below zero or beyond int32, gives 0.
    if (mf.bytes.size() < META_HEADER_SIZE)
        return 0;
    const TMetaRectL b = MetaBounds(mf);
    const int64_t w = int64_t{b.right} - b.left + 1;
    return w < 0 || w > INT32_MAX ? 0 : static_cast<int32_t>(w);
}

int32_t FigHeight(const TMetafile& mf)
{
    if (mf.bytes.size() < META_HEADER_SIZE)
        return 0;
    const TMetaRectL b = MetaBounds(mf);
    const int64_t h = int64_t{b.bottom} - b.top + 1;
    return h < 0 || h > INT32_MAX ? 0 : static_cast<int32_t>(h);
}

namespace {

// Bounds of w x h pixels and the frame of the same size in hundredths of a
// millimetre on the drawing's reference device, both inclusive (the frame
// is kept when the header gives no usable device).
void SetSize(TMetafile& mf, int32_t w, int32_t h)
{
    MetaSetBounds(mf, {0, 0, w - 1, h - 1});
    int32_t px, py, mmx, mmy;
    MetaDeviceSize(mf, px, py, mmx, mmy);
    // With w = 200 and a device of 1000 pixels over 320 mm, the frame's right is Round(100.0 * 200
    // * 320 / 1000) - 1 = 6399.
    if (px > 0 && py > 0 && mmx > 0 && mmy > 0)
        MetaSetFrame(mf, {0, 0, Round(100.0 * w * mmx / px) - 1, Round(100.0 * h * mmy / py) - 1});
}

} // namespace

void FigFlip(TMetafile& mf, bool horizontal, bool vertical)
{
    // A drawing whose header is too short is left unchanged.
    if (mf.bytes.size() < META_HEADER_SIZE)
        return;
    // Mirroring maps x to W - 1 - x inside the W x H bounds: with W = 100, x = 0 goes to 99 and x
    // = 30 to 69; the clamp keeps points lying outside the bounds within int32.
    const int32_t W = FigWidth(mf), H = FigHeight(mf);
    MetaForEachPoint(mf, [&](int32_t& x, int32_t& y) {
        if (horizontal)
            x = static_cast<int32_t>(std::clamp<int64_t>(int64_t{W} - x - 1, INT32_MIN, INT32_MAX));
        if (vertical)
            y = static_cast<int32_t>(std::clamp<int64_t>(int64_t{H} - y - 1, INT32_MIN, INT32_MAX));
    });
    // The bounds are rewritten from 0 at the unchanged size, so a flipped drawing keeps its width
    // and height.
    SetSize(mf, W, H);
}

void FigRotate(TMetafile& mf, int32_t degrees, int32_t& w, int32_t& h)
{
    // w and h are set before the header check, so a too-short drawing reports its width and height
    // as given by FigWidth and FigHeight, 0 x 0, and stays unchanged.
    w = FigWidth(mf);
    h = FigHeight(mf);
    if (mf.bytes.size() < META_HEADER_SIZE)
        return;
    const int32_t W = w, H = h;
    const double a = degrees * (std::numbers::pi / 180.0);
    const double sn = std::sin(a), cs = std::cos(a);
    constexpr double limit = 100000;
    auto turn = [&](double x, double y, double cx, double cy, double ox, double oy, double& tx,
                    double& ty) {
        // turn works in doubled coordinates so pixel centres (x + 0.5) rotate about the centre
        // without fractions: 2x - 2cx + 1 is twice the centre's offset; after turning, subtracting
        // 1 and halving gives a pixel index again, clamped to plus or minus 100000.
        const double dx = 2 * x - 2 * cx + 1, dy = 2 * y - 2 * cy + 1;
        tx = std::clamp(std::nearbyint((dx * cs - dy * sn - 1) / 2 + cx + ox), -limit, limit);
        ty = std::clamp(std::nearbyint((dx * sn + dy * cs - 1) / 2 + cy + oy), -limit, limit);
    };
    // The turned size: the bounding box of the four turned corners.
    auto turnedSize = [&](double sw, double sh, double& tw, double& th) {
        const double cx = std::floor(sw / 2), cy = std::floor(sh / 2);
        double x0 = limit, y0 = limit, x1 = -limit, y1 = -limit;
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{sw - 1, 0.0},
                                   std::pair{0.0, sh - 1}, std::pair{sw - 1, sh - 1}}) {
            double tx, ty;
            turn(x, y, cx, cy, 0, 0, tx, ty);
            x0 = std::min(x0, tx);
            x1 = std::max(x1, tx);
            y0 = std::min(y0, ty);
            y1 = std::max(y1, ty);
        }
        tw = x1 - x0 + 1;
        th = y1 - y0 + 1;
    };
    double tw, th;
    // A 100 x 50 drawing turned 90 degrees has its corners land at x 25..74 and y -25..74, so the
    // turned size is 50 x 100.
    turnedSize(W, H, tw, th);
    const TMetaRectL frame = MetaFrame(mf);
    double fw, fh;
    // The frame is turned the same way on its own size, so its physical extent grows like the
    // drawing's.
    turnedSize(double(frame.right) - frame.left + 1, double(frame.bottom) - frame.top + 1, fw, fh);
    const double cx = W / 2, cy = H / 2;
    // ox and oy shift the turned points by half the growth so they land in 0..tw-1 x 0..th-1: in
    // the 100 x 50 case ox = (50 - 100) / 2 = -25 and oy = 25, and corner (0, 0), turned to (74,
    // -25), lands at (49, 0).
    const double ox = static_cast<int32_t>(tw - W) / 2, oy = static_cast<int32_t>(th - H) / 2;
    MetaForEachPoint(mf, [&](int32_t& x, int32_t& y) {
        double tx, ty;
        turn(x, y, cx, cy, ox, oy, tx, ty);
        x = static_cast<int32_t>(tx);
        y = static_cast<int32_t>(ty);
    });
    // The new bounds start at 0 with the turned size, in drawing units; PlaceFigures scales them
    // to pixels.
    w = static_cast<int32_t>(tw);
    h = static_cast<int32_t>(th);
    MetaSetBounds(mf, {0, 0, w - 1, h - 1});
    MetaSetFrame(mf, {0, 0, static_cast<int32_t>(fw) - 1, static_cast<int32_t>(fh) - 1});
}

void FigRecolour(TMetafile& mf, int32_t colour)
{
    MetaRecolour(mf, colour);
}

// ----------------------------------------------------------------- helpers

namespace {

bool InRing(const JIG_P& p, int32_t i)
{
    // Cells are numbered row by row over TilePX columns: with TilePX = 5 and TilePY = 4, cell 7 is
    // row 1, column 2 and not in the ring, while cell 9, column 4, is. TilePX must be above 0.
    const int32_t row = i / p.TilePX, col = i % p.TilePX;
    return row == 0 || col == 0 || row == p.TilePY - 1 || col == p.TilePX - 1;
}

// The pixels of the line from (x0, y0) to (x1, y1) as the bitmap's lines
// step them (midpoint along the longer axis, ties toward the start's minor
// coordinate), from the start. Only the steps whose pixel lies inside the
// window are visited; visit returns true to stop. Returns whether it stopped.
template <class F>
bool WalkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const TMyRect& window, F&& visit)
{
    const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    const int64_t dMajor = xMajor ? dx : dy, dMinor = xMajor ? dy : dx;
    const int64_t n = std::llabs(dMajor), m = std::llabs(dMinor);
    const int64_t sMajor = dMajor < 0 ? -1 : 1, sMinor = dMinor < 0 ? -1 : 1;
    const int64_t lo = xMajor ? window.Left : window.Top,
                  hi = xMajor ? window.Right : window.Bottom;
    const int64_t mlo = xMajor ? window.Top : window.Left,
                  mhi = xMajor ? window.Bottom : window.Right;
    if (RectIsEmpty(window))
        return false;
    // Steps i with lo <= major0 + sMajor * i <= hi.
    int64_t iLo = sMajor > 0 ? lo - major0 : major0 - hi;
    int64_t iHi = sMajor > 0 ? hi - major0 : major0 - lo;
    // Clamping to 0..n limits the walk to the steps whose major coordinate lies in the window;
    // steps whose minor coordinate falls outside are skipped one by one below.
    iLo = std::max<int64_t>(iLo, 0);
    iHi = std::min(iHi, n);
    for (int64_t i = iLo; i <= iHi; ++i) {
        // off rounds i * m / n to the nearest integer with halves going down: from (0, 0) to (4,
        // 1), n = 4 and m = 1, steps 0..4 give offsets 0, 0, 0 (2 / 4 is a tie), 1, 1, so the
        // pixels are (0,0), (1,0), (2,0), (3,1), (4,1). A zero-length line visits its one pixel.
        const int64_t off = n == 0 ? 0 : -FloorDiv(n - 2 * i * m, 2 * n);
        const int64_t minor = minor0 + sMinor * off;
        if (minor < mlo || minor > mhi)
            continue;
        const int64_t major = major0 + sMajor * i;
        const int32_t x = static_cast<int32_t>(xMajor ? major : minor);
        const int32_t y = static_cast<int32_t>(xMajor ? minor : major);
        if (visit(x, y))
            return true;
    }
    return false;
}

TMyRect AllOf()
{
    TMyRect r;
    // The quarter limits keep the width of such a rectangle, about 2^30, and sums of its sides
    // inside int32 while any map pixel still lies within it.
    RectSetLTRB(r, INT32_MIN / 4, INT32_MIN / 4, INT32_MAX / 4, INT32_MAX / 4);
    return r;
}

TMyRect PieceBox(const TILE_P& t, int32_t grow)
{
    TMyRect r;
    // Inclusive: a piece at left 10 with width 20 spans 10..29, and grow = 1 widens that to 9..30.
    RectSetLTRB(r, t.pieceLeft - grow, t.pieceTop - grow, t.pieceLeft + t.pieceWidth - 1 + grow,
                t.pieceTop + t.pieceHeight - 1 + grow);
    return r;
}

// A figure's painted pixels over its (clipped) piece rectangle.
struct TCover {
    // left and top place the cover on the map; on holds w * h bytes row by row, 1 for a painted
    // pixel.
    int32_t left = 0, top = 0, w = 0, h = 0;
    std::vector<uint8_t> on;
    bool At(int32_t x, int32_t y) const
    {
        // Points outside the rectangle read as not painted, so callers may ask about any map
        // position.
        return x >= left && y >= top && x < left + w && y < top + h &&
               on[size_t(y - top) * w + (x - left)];
    }
};

class TCoverCanvas : public IMetaCanvas {
  public:
    explicit TCoverCanvas(TCover& c) : c_(c) {}
    // Each span x0..x1, both inclusive, on row y is marked in the mask; the indices assume the
    // span lies inside the cover, whose rectangle PlaceFigures passes to MetaPlay as the clip. The
    // last argument is not used.
    void Span(int32_t y, int32_t x0, int32_t x1, int32_t) override
    {
        uint8_t* row = c_.on.data() + size_t(y - c_.top) * c_.w;
        std::fill(row + (x0 - c_.left), row + (x1 - c_.left) + 1, uint8_t{1});
    }

  private:
    TCover& c_;
};

// Runs of one row of a figure's cover, for labelling its regions.
struct TRun {
    int32_t y, x0, x1;
};

int32_t Find(std::vector<int32_t>& parent, int32_t a)
{
    // Path halving: each step points a at its grandparent, shortening the chain for later finds.
    // The root is the entry that is its own parent.
    while (parent[size_t(a)] != a) {
        parent[size_t(a)] = parent[size_t(parent[size_t(a)])];
        a = parent[size_t(a)];
    }
    return a;
}

// Labels runs: the runs of each row from rowStart[y], joined with the
// overlapping runs of the row above (reach 1 for 8-connected regions, 0
// for 4-connected ones). parent[] leads every run to its region's root.
void JoinRuns(const std::vector<TRun>& runs, const std::vector<int32_t>& rowStart, int32_t h,
              int32_t reach, std::vector<int32_t>& parent)
{
    // Every run starts as its own region.
    parent.resize(runs.size());
    for (size_t k = 0; k < runs.size(); ++k)
        parent[k] = static_cast<int32_t>(k);
    for (int32_t y = 1; y < h; ++y) {
        int32_t b = rowStart[size_t(y - 1)];
        const int32_t bEnd = rowStart[size_t(y)];
        for (int32_t a = rowStart[size_t(y)]; a < rowStart[size_t(y) + 1]; ++a) {
            const TRun& ra = runs[size_t(a)];
            // The runs of a row are in x order, so b only moves forward: an above-run ending left
            // of ra.x0 - reach can touch neither this run nor any later one of the row.
            while (b < bEnd && runs[size_t(b)].x1 < ra.x0 - reach)
                ++b;
            // With reach 1, a run at 5..7 joins an above-run at 8..9 (diagonal touch); with reach
            // 0 it does not, and the two must share a column.
            for (int32_t k = b; k < bEnd && runs[size_t(k)].x0 <= ra.x1 + reach; ++k) {
                const int32_t p = Find(parent, a), q = Find(parent, k);
                if (p != q)
                    parent[size_t(std::max(p, q))] = std::min(p, q);
            }
        }
    }
}

// Scratch space of Solidify, kept across figures.
struct TSolidScratch {
    std::vector<TRun> runs, gaps;
    std::vector<int32_t> rowStart, gapStart, parent, size;
};

// A figure is one solid region: stray bits (a thin part the scale wore
// through) are dropped, the largest 8-connected region stays, and the gaps
// it encloses (white regions no 4-connected path leads out of) are filled.
// Returns the pixels kept.
int32_t Solidify(TCover& c, TSolidScratch& s)
{
    const int32_t w = c.w, h = c.h;
    s.runs.clear();
    // rowStart gets h + 1 entries: the runs of row y are rowStart[y] up to rowStart[y + 1] - 1,
    // the form JoinRuns reads.
    s.rowStart.assign(size_t(h) + 1, 0);
    for (int32_t y = 0; y < h; ++y) {
        s.rowStart[size_t(y)] = static_cast<int32_t>(s.runs.size());
        const uint8_t* row = c.on.data() + size_t(y) * w;
        for (int32_t x = 0; x < w;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int32_t x0 = x;
            while (x < w && row[x])
                ++x;
            s.runs.push_back({y, x0, x - 1});
        }
    }
    s.rowStart[size_t(h)] = static_cast<int32_t>(s.runs.size());
    // An empty cover returns 0 and stays empty.
    if (s.runs.empty())
        return 0;
    JoinRuns(s.runs, s.rowStart, h, 1, s.parent);
    // After the 8-connected join, size[root] sums the pixels of each region.
    s.size.assign(s.runs.size(), 0);
    int32_t best = -1;
    for (size_t k = 0; k < s.runs.size(); ++k) {
        const int32_t root = Find(s.parent, static_cast<int32_t>(k));
        s.size[size_t(root)] += s.runs[k].x1 - s.runs[k].x0 + 1;
    }
    // best is the root of the largest region; among equal sizes the first in row order wins, as
    // only a strictly larger size replaces it.
    for (size_t k = 0; k < s.runs.size(); ++k)
        if (s.parent[k] == static_cast<int32_t>(k) &&
            (best < 0 || s.size[k] > s.size[size_t(best)]))
            best = static_cast<int32_t>(k);
    // The gaps between the kept runs of each row, then which of them an
    // edge of the rectangle can be reached from.
    std::fill(c.on.begin(), c.on.end(), uint8_t{0});
    // The cover is rebuilt from the kept runs only, and gaps are taken between kept runs, so
    // dropped stray runs count as white. This pass must come before the second JoinRuns, which
    // overwrites the parent array the Find calls here read.
    s.gaps.clear();
    s.gapStart.assign(size_t(h) + 1, 0);
    for (int32_t y = 0; y < h; ++y) {
        s.gapStart[size_t(y)] = static_cast<int32_t>(s.gaps.size());
        int32_t x = 0;
        uint8_t* row = c.on.data() + size_t(y) * w;
        for (int32_t k = s.rowStart[size_t(y)]; k < s.rowStart[size_t(y) + 1]; ++k) {
            const TRun& r = s.runs[size_t(k)];
            if (Find(s.parent, k) != best)
                continue;
            std::fill(row + r.x0, row + r.x1 + 1, uint8_t{1});
            if (r.x0 > x)
                s.gaps.push_back({y, x, r.x0 - 1});
            x = r.x1 + 1;
        }
        if (x < w)
            s.gaps.push_back({y, x, w - 1});
    }
    s.gapStart[size_t(h)] = static_cast<int32_t>(s.gaps.size());
    JoinRuns(s.gaps, s.gapStart, h, 0, s.parent);
    s.size.assign(s.gaps.size(), 0); // 1: the region reaches the edge
    for (size_t k = 0; k < s.gaps.size(); ++k) {
        const TRun& r = s.gaps[k];
        // A gap region touching any side of the rectangle is open; the others are holes. In a 7 x
        // 7 cover holding a 5 x 5 square outline, the 3 x 3 inside is a hole and gets filled,
        // while the white around the outline touches the sides and stays. Gaps join 4-connected
        // only, so white leading out through a diagonal alone still counts as a hole.
        if (r.y == 0 || r.y == h - 1 || r.x0 == 0 || r.x1 == w - 1)
            s.size[size_t(Find(s.parent, static_cast<int32_t>(k)))] = 1;
    }
    int32_t kept = 0;
    for (size_t k = 0; k < s.gaps.size(); ++k) {
        const TRun& r = s.gaps[k];
        if (!s.size[size_t(Find(s.parent, static_cast<int32_t>(k)))])
            std::fill(c.on.data() + size_t(r.y) * w + r.x0,
                      c.on.data() + size_t(r.y) * w + r.x1 + 1, uint8_t{1});
    }
    // The count includes the filled holes.
    for (uint8_t v : c.on)
        kept += v;
    return kept;
}

bool SameEnd(const EDGE_P& a, const EDGE_P& b)
{
    // Exact comparison of doubles: ends differing by any fraction do not match.
    auto eq = [](double x1, double y1, double x2, double y2) { return x1 == x2 && y1 == y2; };
    return eq(a.x1, a.y1, b.x1, b.y1) || eq(a.x1, a.y1, b.x2, b.y2) || eq(a.x2, a.y2, b.x1, b.y1) ||
           eq(a.x2, a.y2, b.x2, b.y2);
}

// The spreading of the figure marks, one pass.
void SpreadMarks(const TCutJob& job, TVoronoi& v, int32_t allowance, TFigureStats& fs)
{
    const JIG_P& p = job.CurJigP;
    const int32_t n = p.TileNum;
    // Cells outside 0..n-1, such as -1 for the jigsaw border, count as unmarked.
    auto marked = [&](int32_t j) { return j >= 0 && j < n && job.Pieces[size_t(j)].figure; };
    // scan counts a cell's valid edges to marked cells and notes whether any valid edge lies on
    // the jigsaw border (neighbour below 0).
    auto scan = [&](int32_t i, int32_t& count, bool& border) {
        count = 0;
        border = false;
        const SITE_P& s = v.Sites[size_t(i)];
        for (int32_t k = 0; k < s.edgeCount; ++k) {
            const EDGE_P& e = s.edges[k];
            if (!e.valid)
                continue;
            if (e.neighbour < 0)
                border = true;
            else if (marked(e.neighbour))
                ++count;
        }
    };
    // Ring cells are skipped here and in PlaceFigures, so a mark on them never becomes a figure.
    for (int32_t i = 0; i < n; ++i) {
        if (!job.Pieces[size_t(i)].figure || InRing(p, i))
            continue;
        int32_t count;
        bool border;
        scan(i, count, border);
        // A mark stays where it has at most allowance marked neighbours and no border edge;
        // PlaceFigures passes 1 and then 0, so the first pass tolerates a marked neighbour and the
        // second none.
        if (count <= allowance && !border)
            continue;
        // The mark moves to the first cell of the 5 x 5 block, scanned row by row from its top
        // left, that is off the ring, unmarked, without marked neighbours and without a border
        // edge; with none the mark is lost and counted. Marks moved earlier in the pass are seen
        // by later checks.
        job.Pieces[size_t(i)].figure = false;
        const int32_t row = i / p.TilePX, col = i % p.TilePX;
        bool moved = false;
        for (int32_t dr = -2; dr <= 2 && !moved; ++dr)
            for (int32_t dc = -2; dc <= 2 && !moved; ++dc) {
                const int32_t r = row + dr, c = col + dc;
                if (r < 0 || c < 0 || r >= p.TilePY || c >= p.TilePX || (dr == 0 && dc == 0))
                    continue;
                const int32_t j = r * p.TilePX + c;
                if (InRing(p, j) || job.Pieces[size_t(j)].figure)
                    continue;
                int32_t jc;
                bool jb;
                scan(j, jc, jb);
                if (jc == 0 && !jb) {
                    job.Pieces[size_t(j)].figure = true;
                    moved = true;
                }
            }
        if (!moved)
            ++fs.lost;
    }
}

// Paints nothing; tells whether the figure may stay (0) or why not.
enum TVerdict { FIG_FITS, FIG_OVER_FIGURE, FIG_OVER_CENTRE, FIG_OVER_EDGE };

TVerdict Judge(const TCutJob& job, const TVoronoi& v, const TMyBmp& map, int32_t i, const TCover& c)
{
    const JIG_P& p = job.CurJigP;
    const int32_t n = p.TileNum;
    // The figure may lie on white only: any map pixel under a painted cover pixel with a channel
    // below 255, such as one of a figure placed before, refuses it.
    for (int32_t y = 0; y < c.h; ++y) {
        const uint8_t* on = c.on.data() + size_t(y) * c.w;
        const uint8_t* px = BmpPixelPtr(map, c.left, c.top + y);
        for (int32_t x = 0; x < c.w; ++x, px += 3)
            if (on[x] && (px[0] & px[1] & px[2]) != 0xFF)
                return FIG_OVER_FIGURE;
    }
    // Nor may it cover the centre of any ordinary cell in the 5 x 5 block of cells around cell i.
    const int32_t row = i / p.TilePX, col = i % p.TilePX;
    for (int32_t r = std::max(row - 2, 0); r <= std::min(row + 2, p.TilePY - 1); ++r)
        for (int32_t cc = std::max(col - 2, 0); cc <= std::min(col + 2, p.TilePX - 1); ++cc) {
            const int32_t j = r * p.TilePX + cc;
            const TILE_P& t = job.Pieces[size_t(j)];
            if (j != i && !t.figure && c.At(t.centreX, t.centreY))
                return FIG_OVER_CENTRE;
        }
    // Nor may it touch an edge of a neighbour cell other than the one shared with i: f.neighbour
    // == i skips the shared edge, and SameEnd skips edges meeting e at an end, a corner of cell i.
    // The walk is limited to the cover's rectangle.
    const SITE_P& s = v.Sites[size_t(i)];
    TMyRect window;
    RectSetLTWH(window, c.left, c.top, c.w, c.h);
    for (int32_t k = 0; k < s.edgeCount; ++k) {
        const EDGE_P& e = s.edges[k];
        if (!e.valid || e.neighbour < 0 || e.neighbour >= n)
            continue;
        const SITE_P& o = v.Sites[size_t(e.neighbour)];
        for (int32_t m = 0; m < o.edgeCount; ++m) {
            const EDGE_P& f = o.edges[m];
            if (!f.valid || f.neighbour == i || SameEnd(e, f))
                continue;
            if (WalkLine(Round(f.x1), Round(f.y1), Round(f.x2), Round(f.y2), window,
                         [&c](int32_t x, int32_t y) { return c.At(x, y); }))
                return FIG_OVER_EDGE;
        }
    }
    return FIG_FITS;
}

} // namespace

void FigureBox(int32_t nominalW, int32_t nominalH, int32_t rectW, int32_t rectH, int32_t& boxW,
               int32_t& boxH, double& scale)
{
    // A nominal side below 1 gives a zero box and scale.
    boxW = boxH = 0;
    scale = 0;
    if (nominalW < 1 || nominalH < 1)
        return;
    int64_t bw = nominalW, bh = nominalH;
    // A figure larger than the rectangle in either direction is shrunk with its proportions kept,
    // by height first and then by width if still too wide: nominal 80 x 40 in a 60 x 50 rectangle
    // gives 100 x 50, too wide, so 60 x 30. A figure that fits keeps its nominal size.
    if (rectW < nominalW || rectH < nominalH) {
        bw = int64_t{rectH} * nominalW / nominalH;
        bh = rectH;
        if (bw > rectW) {
            bw = rectW;
            bh = int64_t{rectW} * nominalH / nominalW;
        }
    }
    // Both sides grow by FIGURE_BOX_GROWTH; scale takes the larger side over its nominal length,
    // so for the 60 x 30 box it is boxW / 80, 0.75 times the growth.
    boxW = std::max(Round(double(bw) * FIGURE_BOX_GROWTH), 0);
    boxH = std::max(Round(double(bh) * FIGURE_BOX_GROWTH), 0);
    scale = boxW > boxH ? double(boxW) / nominalW : double(boxH) / nominalH;
}

void PlaceFigures(const TCutJob& job, TVoronoi& v, TMyBmp& map, TFigureStats* stats)
{
    TFigureStats local;
    TFigureStats& fs = stats ? *stats : local;
    // Stats are reset on each call; without a stats pointer they go to a local.
    fs = TFigureStats{};
    const JIG_P& p = job.CurJigP;
    const int32_t n = p.TileNum;
    // job.Figures must be set: it is dereferenced here.
    const int32_t N = job.Figures->Count();
    // With nothing to place, or sites not one per cell, every mark is cleared so each cell is cut
    // as an ordinary piece.
    if (N <= 0 || n <= 0 || v.Sites.size() != size_t(n) || p.TilePX <= 0) {
        for (int32_t i = 0; i < n; ++i)
            job.Pieces[size_t(i)].figure = false;
        return;
    }
    SpreadMarks(job, v, 1, fs);
    SpreadMarks(job, v, 0, fs);

    TMyRect area;
    RectSetLTRB(area, p.JigsL, p.JigsT, p.JigsR, p.JigsB);
    TSolidScratch scratch;
    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = job.Pieces[size_t(i)];
        if (!t.figure || InRing(p, i))
            continue;
        ++fs.marked;
        // Draws come in a fixed order per placed cell: figure, tilt, then a flip draw only where
        // the entry allows that flip. Moving or adding a draw changes every later figure, and the
        // rest of the cut, for a given seed.
        const int32_t f = job.Rnd.Random(N);
        const FIGURE_ENTRY& entry = job.Figures->Entries[size_t(f)];
        int32_t bw, bh;
        double scale;
        // The box is fitted to the cell's rectangle; scale carries the drawing's units to pixels.
        FigureBox(entry.width, entry.height, t.pieceWidth, t.pieceHeight, bw, bh, scale);
        const int32_t angle = job.Rnd.Random(60) - 30;
        const bool flipH = entry.flipH ? job.Rnd.Random(2) == 1 : false;
        const bool flipV = entry.flipV ? job.Rnd.Random(2) == 1 : false;

        // The table's drawing is copied, so flips, turns and recolouring touch only this
        // placement.
        TMetafile work = job.Figures->Drawings[size_t(f)];
        FigFlip(work, flipH, flipV);
        int32_t tw = 0, th = 0;
        FigRotate(work, angle, tw, th);
        // The turned size tw x th is in drawing units and is scaled; the piece rectangle is then
        // centred on the cell's centre, so a width of 41 puts pieceLeft at centreX - 20.
        const int32_t width = Round(tw * scale), height = Round(th * scale);
        const int32_t colour = PieceColour(t.regionCode);
        // The cell's rectangle is saved to restore it when the figure is refused.
        const TILE_P cell = t;
        t.pieceLeft = t.centreX - width / 2;
        t.pieceTop = t.centreY - height / 2;
        t.pieceWidth = width;
        t.pieceHeight = height;

        TCover cover;
        TMyRect clip;
        bool painted = false;
        // The cover is the piece rectangle clipped to the jigsaw area; a figure of zero size or
        // wholly outside the area is not painted.
        if (width > 0 && height > 0 && RectIntersect(PieceBox(t, 0), area, &clip)) {
            cover.left = clip.Left;
            cover.top = clip.Top;
            cover.w = clip.Right - clip.Left + 1;
            cover.h = clip.Bottom - clip.Top + 1;
            cover.on.assign(size_t(cover.w) * cover.h, 0);
            FigRecolour(work, colour);
            TMetaTarget target;
            target.left = t.pieceLeft;
            target.top = t.pieceTop;
            target.width = width;
            target.height = height;
            target.clipLeft = clip.Left;
            target.clipTop = clip.Top;
            target.clipRight = clip.Right;
            target.clipBottom = clip.Bottom;
            target.colour = colour;
            TCoverCanvas canvas(cover);
            MetaPlay(work, target, canvas);
            // Solidify reduces the played drawing to its largest region with holes filled; an
            // empty result counts as unplayable.
            painted = Solidify(cover, scratch) > 0;
        }
        const TVerdict verdict = painted ? Judge(job, v, map, i, cover) : FIG_FITS;
        if (!painted || verdict != FIG_FITS) {
            // The cell is cut as an ordinary piece.
            t.figure = false;
            t.pieceLeft = cell.pieceLeft;
            t.pieceTop = cell.pieceTop;
            t.pieceWidth = cell.pieceWidth;
            t.pieceHeight = cell.pieceHeight;
            // Each refused figure is counted under exactly one reason.
            ++(!painted                     ? fs.unplayable
               : verdict == FIG_OVER_FIGURE ? fs.overFigure
               : verdict == FIG_OVER_CENTRE ? fs.overCentre
                                            : fs.overEdge);
            continue;
        }
        // An accepted figure is painted in its piece colour, bytes in the order TouchOf reads
        // back, so the Judge of later cells sees these pixels as taken. t.figure stays set and the
        // piece rectangle keeps the unclipped figure box.
        for (int32_t y = 0; y < cover.h; ++y) {
            const uint8_t* on = cover.on.data() + size_t(y) * cover.w;
            uint8_t* px = BmpPixelPtr(map, cover.left, cover.top + y);
            for (int32_t x = 0; x < cover.w; ++x, px += 3)
                if (on[x]) {
                    px[0] = static_cast<uint8_t>(colour >> 16);
                    px[1] = static_cast<uint8_t>(colour >> 8);
                    px[2] = static_cast<uint8_t>(colour);
                }
        }
        ++fs.placed;
    }
}

// ------------------------------------------------------------ edge adaptation

namespace {

// State shared by the steps of AdaptEdges: the job, cells and map it works on, its counters, the
// cell count n, the jigsaw area and the per-figure touch masks made on demand. The geometry steps
// mirror their edge changes into the twin through CopyToTwin.
struct TAdapt {
    TAdapt(const TCutJob& game, TVoronoi& cells, const TMyBmp& cutMap, TAdaptStats& stats)
        : job(game), v(cells), map(cutMap), st(stats)
    {
    }
    const TCutJob& job;
    TVoronoi& v;
    const TMyBmp& map;
    TAdaptStats& st;
    int32_t n = 0;
    TMyRect area;

    // Indices outside 0..n-1, such as -1 for the border, are neither figure nor ordinary.
    bool Figure(int32_t j) const { return j >= 0 && j < n && job.Pieces[size_t(j)].figure; }
    bool Ordinary(int32_t j) const { return j >= 0 && j < n && !job.Pieces[size_t(j)].figure; }
    // White means exactly CUT_WHITE; with only figures painted, any other colour is a figure.
    bool White(int32_t x, int32_t y) const { return BmpGetPixel(map, x, y) == CUT_WHITE; }

    // Per figure: the pixels of its rectangle grown by one that have an
    // 8-neighbour of its colour, made when first asked for (the map holds
    // the figures only and does not change while the edges adapt).
    struct TTouch {
        TMyRect box;
        std::vector<uint8_t> near;
    };
    // touchSlot maps a cell to its index in touches.
    std::vector<int32_t> touchSlot; // per cell, -1 until made
    std::vector<TTouch> touches;

    const TTouch& TouchOf(int32_t f)
    {
        if (touchSlot.empty())
            touchSlot.assign(size_t(n), -1);
        if (touchSlot[size_t(f)] >= 0)
            return touches[size_t(touchSlot[size_t(f)])];
        // The returned reference points into touches and stays good only until the next new mask
        // is added, which may move the vector.
        touchSlot[size_t(f)] = static_cast<int32_t>(touches.size());
        TTouch& t = touches.emplace_back();
        const TILE_P& F = job.Pieces[size_t(f)];
        TMyRect all;
        RectSetLTWH(all, 0, 0, map.width, map.height);
        // A figure box wholly off the map gives an empty mask, which Hit treats as never hit.
        if (!RectIntersect(PieceBox(F, 1), all, &t.box))
            return t;
        const int32_t w = t.box.Width, h = t.box.Height, colour = PieceColour(F.regionCode);
        // Counts of the colour in each pixel's row of three, then in its
        // square of nine, less the pixel itself.
        std::vector<uint8_t> own(size_t(w) * h, 0), rows(size_t(w) * h, 0);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* px = BmpPixelPtr(map, t.box.Left, t.box.Top + y);
            uint8_t* o = own.data() + size_t(y) * w;
            for (int32_t x = 0; x < w; ++x, px += 3)
                o[x] = (px[2] | px[1] << 8 | px[0] << 16) == colour;
            uint8_t* r = rows.data() + size_t(y) * w;
            for (int32_t x = 0; x < w; ++x)
                r[x] = static_cast<uint8_t>(o[x] + (x > 0 ? o[x - 1] : 0) +
                                            (x + 1 < w ? o[x + 1] : 0));
        }
        t.near.assign(size_t(w) * h, 0);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* o = own.data() + size_t(y) * w;
            const uint8_t* r = rows.data() + size_t(y) * w;
            const uint8_t* up = y > 0 ? r - w : nullptr;
            const uint8_t* down = y + 1 < h ? r + w : nullptr;
            uint8_t* nr = t.near.data() + size_t(y) * w;
            for (int32_t x = 0; x < w; ++x)
                nr[x] = r[x] + (up ? up[x] : 0) + (down ? down[x] : 0) - o[x] > 0;
        }
        return t;
    }

    // The first pixel of the walk from a to b inside F's rectangle grown by
    // one that has an 8-neighbour of F's colour.
    bool Hit(int32_t f, TPoint a, TPoint b, TPoint& hit)
    {
        const TTouch& t = TouchOf(f);
        if (t.near.empty())
            return false;
        // The walk covers only the part of a..b inside the mask's box, starting from the a side.
        return WalkLine(a.x, a.y, b.x, b.y, t.box, [&](int32_t x, int32_t y) {
            if (!t.near[size_t(y - t.box.Top) * t.box.Width + (x - t.box.Left)])
                return false;
            hit = {x, y};
            return true;
        });
    }

    // Where the ray from a in direction (dx, dy) leaves the jigsaw area.
    TPoint RayEnd(TPoint a, double dx, double dy) const
    {
        // t is the smallest ray parameter at which x or y reaches a side of the area: area 0..99
        // and a = (10, 50) heading (1, 0) give t = 89 and the end (99, 50). A zero direction, or a
        // start outside giving a negative t, returns a itself.
        double t = INFINITY;
        if (dx > 0)
            t = std::min(t, (area.Right - a.x) / dx);
        else if (dx < 0)
            t = std::min(t, (area.Left - a.x) / dx);
        if (dy > 0)
            t = std::min(t, (area.Bottom - a.y) / dy);
        else if (dy < 0)
            t = std::min(t, (area.Top - a.y) / dy);
        if (!(t >= 0) || t == INFINITY)
            return a;
        return {std::clamp(Round(a.x + t * dx), area.Left, area.Right),
                std::clamp(Round(a.y + t * dy), area.Top, area.Bottom)};
    }

    void SetEnds(EDGE_P& e, TPoint a, int16_t figA, TPoint b, int16_t figB);
    void CopyToTwin(const EDGE_P& e);
    void Bend(int32_t i, int32_t m, int32_t f);
    void Trim(int32_t i, int32_t k);
    int32_t Crossing(int32_t i, int32_t k1, int32_t k2, bool& handled);
    void RemoveTiny(int32_t i);
    void Rects();
};

void Rotate(double& dx, double& dy, double degrees)
{
    // Turns the direction by the given degrees; with y growing downward, positive degrees turn it
    // clockwise on screen, (1, 0) by 90 giving (0, 1).
    const double a = degrees * (std::numbers::pi / 180.0);
    const double x = dx * std::cos(a) - dy * std::sin(a);
    const double y = dx * std::sin(a) + dy * std::cos(a);
    dx = x;
    dy = y;
}

int32_t SideOf(TPoint a, double dx, double dy, TPoint c)
{
    // The sign of the cross product: +1 and -1 for the two sides of the line through a along (dx,
    // dy), 0 on the line.
    const double cr = dx * (c.y - a.y) - dy * (c.x - a.x);
    return (cr > 0) - (cr < 0);
}

// Distance from c to the segment a..b.
double SegmentDistance(TPoint a, TPoint b, TPoint c)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // t, the projection of c onto the line, is clamped to 0..1 so the nearest point stays on the
    // segment; a zero-length segment measures to a.
    double t = len2 > 0 ? ((c.x - a.x) * dx + (c.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx - c.x, a.y + t * dy - c.y);
}

void TAdapt::SetEnds(EDGE_P& e, TPoint a, int16_t figA, TPoint b, int16_t figB)
{
    // Ends are stored in reading order, smaller y first and smaller x on ties, each end keeping
    // its figure tag across the swap; CopyToTwin gives the twin the same order.
    if (a.y > b.y || (a.y == b.y && a.x > b.x)) {
        std::swap(a, b);
        std::swap(figA, figB);
    }
    e.x1 = a.x;
    e.y1 = a.y;
    e.x2 = b.x;
    e.y2 = b.y;
    e.figureA = figA;
    e.figureB = figB;
    CalcSupportLine(e, job.CurJigP, e.x1, e.y1, e.x2, e.y2);
    e.length = std::hypot(e.x2 - e.x1, e.y2 - e.y1);
}

void TAdapt::CopyToTwin(const EDGE_P& e)
{
    // Copied: ends, support line, length, valid, bent and figure tags; the twin's own neighbour
    // and twin index stay. An edge without a twin changes alone.
    EDGE_P* tw = TwinOf(v, e);
    if (!tw)
        return;
    tw->x1 = e.x1;
    tw->y1 = e.y1;
    tw->x2 = e.x2;
    tw->y2 = e.y2;
    tw->lineX1 = e.lineX1;
    tw->lineY1 = e.lineY1;
    tw->lineX2 = e.lineX2;
    tw->lineY2 = e.lineY2;
    tw->length = e.length;
    tw->valid = e.valid;
    tw->bent = e.bent;
    tw->figureA = e.figureA;
    tw->figureB = e.figureB;
}

void TAdapt::Bend(int32_t i, int32_t m, int32_t f)
{
    EDGE_P& e = v.Sites[size_t(i)].edges[m];
    const TILE_P& F = job.Pieces[size_t(f)];
    const TPoint p1{Round(e.x1), Round(e.y1)}, p2{Round(e.x2), Round(e.y2)};
    const TPoint fc{F.centreX, F.centreY};
    // The end toward F moves: the one nearer to where F's centre falls on
    // the edge's line. An end already moved onto another figure stays,
    // though: an edge running between two figures must meet both.
    const double ex = p2.x - p1.x, ey = p2.y - p1.y, len2 = ex * ex + ey * ey;
    // F's centre is projected onto the edge: p1 = (0, 0), p2 = (10, 0) and a centre at (8, 5) give
    // along = 0.8, so the second end moves and a = p1 stays. A zero-length edge takes along = 1.
    const double along = len2 > 0 ? ((fc.x - p1.x) * ex + (fc.y - p1.y) * ey) / len2 : 1;
    bool second = along > 0.5;
    const bool onA = e.figureA >= 0 && e.figureA != f, onB = e.figureB >= 0 && e.figureB != f;
    // When exactly one end sits on another figure, that end is kept whatever along said.
    if (onA != onB)
        second = onA;
    const TPoint a = second ? p1 : p2;
    const int16_t keptFigure = second ? e.figureA : e.figureB;
    // The twin received bent and the figure tags through CopyToTwin, so a moving end already
    // tagged with f means the work was done.
    if (e.bent && (second ? e.figureB : e.figureA) == f)
        return; // done from the other cell
    TPoint lineEnd = second ? TPoint{Round(e.lineX2), Round(e.lineY2)}
                            : TPoint{Round(e.lineX1), Round(e.lineY1)};
    // The walk heads from the kept end toward the support line's end beyond the moving end; when
    // that coincides with a, toward the moving end itself.
    double dx = lineEnd.x - a.x, dy = lineEnd.y - a.y;
    if (dx == 0 && dy == 0) {
        dx = (second ? p2.x : p1.x) - a.x;
        dy = (second ? p2.y : p1.y) - a.y;
    }
    if (dx == 0 && dy == 0) {
        // An edge shrunk to a point (its first bend met a figure at once)
        // has no direction left: it heads for F's centre.
        dx = fc.x - a.x;
        dy = fc.y - a.y;
        lineEnd = RayEnd(a, dx, dy);
    }
    if (dx == 0 && dy == 0) {
        ++st.unbent;
        return;
    }
    const TILE_P& own = job.Pieces[size_t(i)];
    const TILE_P& other = job.Pieces[size_t(e.neighbour)];
    const TPoint c1{own.centreX, own.centreY}, c2{other.centreX, other.centreY};
    // The two cells' centres are placed relative to the original direction; keepsSides admits only
    // turned directions that leave both centres on the same sides, so a bent edge does not sweep
    // across a centre.
    const int32_t side1 = SideOf(a, dx, dy, c1), side2 = SideOf(a, dx, dy, c2);
    auto keepsSides = [&](double rx, double ry) {
        return SideOf(a, rx, ry, c1) == side1 && SideOf(a, rx, ry, c2) == side2;
    };

    TPoint hit;
    bool found = Hit(f, a, lineEnd, hit);
    double fx = dx, fy = dy;
    if (!found) {
        // Without a straight hit the direction turns toward F's centre's side in 10-degree steps
        // up to 90, taking the first that hits F and keeps both sides.
        const double toward = dx * (fc.y - a.y) - dy * (fc.x - a.x);
        const double sign = toward < 0 ? -1 : 1;
        for (int32_t deg = 10; deg <= 90 && !found; deg += 10) {
            double rx = dx, ry = dy;
            Rotate(rx, ry, sign * deg);
            if (!keepsSides(rx, ry))
                continue;
            if (Hit(f, a, RayEnd(a, rx, ry), hit)) {
                found = true;
                fx = rx;
                fy = ry;
            }
        }
        if (found)
            ++st.turned;
    }
    if (!found) {
        ++st.unbent;
        return;
    }
    // The nearest hit of the directions around the one found that keep
    // clear of both centres.
    const int64_t firstDist =
        int64_t{hit.x - a.x} * (hit.x - a.x) + int64_t{hit.y - a.y} * (hit.y - a.y);
    int64_t best = firstDist;
    // Every 2 degrees within 20 either way of the direction found, a nearer hit whose new edge
    // passes more than 4 pixels from both centres replaces it; the first hit stays, untested for
    // that distance, when none qualifies.
    for (int32_t deg = -20; deg <= 20; deg += 2) {
        double rx = fx, ry = fy;
        Rotate(rx, ry, deg);
        TPoint h;
        if (!keepsSides(rx, ry) || !Hit(f, a, RayEnd(a, rx, ry), h))
            continue;
        const int64_t d = int64_t{h.x - a.x} * (h.x - a.x) + int64_t{h.y - a.y} * (h.y - a.y);
        if (d < best && SegmentDistance(a, h, c1) > 4 && SegmentDistance(a, h, c2) > 4) {
            best = d;
            hit = h;
        }
    }
    // The moved end is tagged with f and the kept end keeps its tag; bent marks the edge for the
    // crossing step.
    SetEnds(e, a, keptFigure, hit, static_cast<int16_t>(f));
    e.bent = 1;
    CopyToTwin(e);
    ++st.bent;
}

void TAdapt::Trim(int32_t i, int32_t k)
{
    EDGE_P& e = v.Sites[size_t(i)].edges[k];
    const TPoint p1{Round(e.x1), Round(e.y1)}, p2{Round(e.x2), Round(e.y2)};
    // The walks run without a window and stop at the first white pixel.
    const TMyRect all = AllOf();
    TPoint first = p1, second = p2;
    bool changed = false;
    // An end not on white lies on a figure: walking from p1 toward p2, the first white pixel
    // becomes the new first end. No white pixel at all means the edge lies wholly on figures, and
    // it is removed with its twin.
    if (!White(p1.x, p1.y)) {
        TPoint w;
        const bool found = WalkLine(p1.x, p1.y, p2.x, p2.y, all, [&](int32_t x, int32_t y) {
            if (!White(x, y))
                return false;
            w = {x, y};
            return true;
        });
        if (!found) {
            e.valid = 0;
            CopyToTwin(e);
            ++st.covered;
            return;
        }
        first = w;
        changed = true;
        ++st.trimmed;
    }
    // The second end walks back toward the first end, which is white by now, so the walk finds a
    // white pixel by that end at the latest.
    if (!White(p2.x, p2.y)) {
        TPoint w;
        if (WalkLine(p2.x, p2.y, first.x, first.y, all, [&](int32_t x, int32_t y) {
                if (!White(x, y))
                    return false;
                w = {x, y};
                return true;
            })) {
            second = w;
            changed = true;
            ++st.trimmed;
        }
    }
    if (changed) {
        // The walk keeps the order of the ends along the edge.
        e.x1 = first.x;
        e.y1 = first.y;
        e.x2 = second.x;
        e.y2 = second.y;
        CalcSupportLine(e, job.CurJigP, e.x1, e.y1, e.x2, e.y2);
        e.length = std::hypot(e.x2 - e.x1, e.y2 - e.y1);
        CopyToTwin(e);
    }
}

// A free slot of a cell's edge list: beyond the edges in use, else the slot
// of a removed edge (its twin is removed too and never read again); -1 when
// the list is full.
int32_t FreeSlot(SITE_P& s)
{
    // Taking a slot beyond edgeCount raises edgeCount; Crossing restores it when the second cell
    // has no slot.
    if (s.edgeCount < MAX_CELL_EDGES)
        return s.edgeCount++;
    for (int32_t k = 0; k < s.edgeCount; ++k)
        if (!s.edges[k].valid)
            return k;
    return -1;
}

int32_t TAdapt::Crossing(int32_t i, int32_t k1, int32_t k2, bool& handled)
{
    handled = false;
    SITE_P& s = v.Sites[size_t(i)];
    EDGE_P& a = s.edges[k1];
    EDGE_P& b = s.edges[k2];
    const double ax = a.x2 - a.x1, ay = a.y2 - a.y1, bx = b.x2 - b.x1, by = b.y2 - b.y1;
    // Edges as a1 + ta * (a2 - a1) and b1 + tb * (b2 - b1); den = 0 means parallel, left alone.
    // For a from (0,0) to (10,10) and b from (0,10) to (10,0), den = -200 and ta = tb = 0.5, a
    // crossing at (5, 5).
    const double den = ax * by - ay * bx;
    if (den == 0)
        return ADAPT_OK;
    const double ta = ((b.x1 - a.x1) * by - (b.y1 - a.y1) * bx) / den;
    const double tb = ((b.x1 - a.x1) * ay - (b.y1 - a.y1) * ax) / den;
    // Only a crossing strictly inside both edges counts, and not one within 2 pixels in both x and
    // y of any end, where the edges merely meet.
    if (!(ta > 0 && ta < 1 && tb > 0 && tb < 1))
        return ADAPT_OK;
    const double cx = a.x1 + ta * ax, cy = a.y1 + ta * ay;
    for (const EDGE_P* e : {&a, &b})
        for (const auto& [x, y] : {std::pair{e->x1, e->y1}, std::pair{e->x2, e->y2}})
            if (std::max(std::fabs(cx - x), std::fabs(cy - y)) <= 2)
                return ADAPT_OK;
    // From here the crossing is handled; an error return ends the whole adaptation.
    handled = true;
    // The figure both edges meet.
    int32_t f = -1;
    // f is a figure tag both edges carry; without one, or with one that is not a figure, the
    // crossing cannot be resolved.
    for (int32_t fa : {int32_t{a.figureA}, int32_t{a.figureB}})
        if (fa >= 0 && (fa == b.figureA || fa == b.figureB)) {
            f = fa;
            break;
        }
    if (!Figure(f))
        return ADAPT_NO_FIGURE;
    const TPoint x{Round(cx), Round(cy)};
    // Each edge keeps its part away from the figure.
    for (EDGE_P* e : {&a, &b}) {
        // The end tagged with f is dropped and the crossing, untagged, becomes the other end, so
        // both edges now stop at the crossing.
        const bool firstOnFigure = e->figureA == f;
        const TPoint keep =
            firstOnFigure ? TPoint{Round(e->x2), Round(e->y2)} : TPoint{Round(e->x1), Round(e->y1)};
        const int16_t keepFigure = firstOnFigure ? e->figureB : e->figureA;
        SetEnds(*e, keep, keepFigure, x, -1);
        CopyToTwin(*e);
    }
    // From the crossing through the figure's centre to its outline.
    const TILE_P& F = job.Pieces[size_t(f)];
    // The ray runs from the crossing toward F's centre, and Hit gives the first pixel beside the
    // figure on it; a crossing exactly on the centre heads right instead.
    double dx = F.centreX - x.x, dy = F.centreY - x.y;
    if (dx == 0 && dy == 0)
        dx = 1;
    TPoint outline;
    if (!Hit(f, x, RayEnd(x, dx, dy), outline))
        return ADAPT_NO_OUTLINE;
    // The new edge separates the cells across a and b, which must be ordinary and different.
    const int32_t d1 = a.neighbour, d2 = b.neighbour;
    if (!Ordinary(d1) || !Ordinary(d2) || d1 == d2)
        return ADAPT_NO_FIGURE;
    SITE_P& s1 = v.Sites[size_t(d1)];
    SITE_P& s2 = v.Sites[size_t(d2)];
    const int32_t count1 = s1.edgeCount;
    // slot2 is sought only when slot1 exists; on failure s1's count goes back so no half-made edge
    // stays listed.
    const int32_t slot1 = FreeSlot(s1);
    const int32_t slot2 = slot1 < 0 ? -1 : FreeSlot(s2);
    if (slot1 < 0 || slot2 < 0) {
        s1.edgeCount = count1;
        return ADAPT_NO_FIGURE;
    }
    EDGE_P& e1 = s1.edges[slot1];
    e1 = EDGE_P{};
    e1.neighbour = static_cast<int16_t>(d2);
    e1.valid = 1;
    e1.bent = 1;
    // The new edge runs from the crossing to the outline, tagged with f at the outline end
    // (SetEnds may swap them into reading order), bent, and its two copies name each other through
    // twin.
    SetEnds(e1, x, -1, outline, static_cast<int16_t>(f));
    e1.twin = static_cast<int16_t>(slot2);
    EDGE_P& e2 = s2.edges[slot2];
    e2 = e1;
    e2.neighbour = static_cast<int16_t>(d1);
    e2.twin = static_cast<int16_t>(slot1);
    // The two pieces touch now: each lists the other when both have room.
    int16_t* nb1 = job.Pieces[size_t(d1)].neighbours;
    int16_t* nb2 = job.Pieces[size_t(d2)].neighbours;
    int16_t* end1 = nb1 + MAX_PIECE_NEIGHBOURS;
    int16_t* end2 = nb2 + MAX_PIECE_NEIGHBOURS;
    // Neighbour lists are MAX_PIECE_NEIGHBOURS long with -1 for free places; the pair is added to
    // both or to neither.
    if (std::find(nb1, end1, d2) == end1) {
        int16_t* free1 = std::find(nb1, end1, int16_t{-1});
        int16_t* free2 = std::find(nb2, end2, int16_t{-1});
        if (free1 != end1 && free2 != end2 && std::find(nb2, end2, d1) == end2) {
            *free1 = static_cast<int16_t>(d2);
            *free2 = static_cast<int16_t>(d1);
        }
    }
    ++st.crossings;
    return ADAPT_OK;
}

void TAdapt::RemoveTiny(int32_t i)
{
    SITE_P& s = v.Sites[size_t(i)];
    for (int32_t k = 0; k < s.edgeCount; ++k) {
        EDGE_P& e = s.edges[k];
        if (!e.valid)
            continue;
        const int32_t x1 = Round(e.x1), y1 = Round(e.y1), x2 = Round(e.x2), y2 = Round(e.y2);
        // Only edges whose rounded ends are at most 1 pixel apart in x and in y qualify: (10,10)
        // to (11,11) does, (10,10) to (12,10) does not.
        if (std::abs(x2 - x1) >= 2 || std::abs(y2 - y1) >= 2)
            continue;
        bool alone = true;
        for (int32_t m = 0; m < s.edgeCount && alone; ++m) {
            const EDGE_P& o = s.edges[m];
            if (m == k || !o.valid)
                continue;
            // An end of another valid edge within squared distance 8 (2 pixels diagonally) of
            // either end means the tiny edge joins something, and it stays.
            for (const auto& [ox, oy] : {std::pair{o.x1, o.y1}, std::pair{o.x2, o.y2}})
                for (const auto& [ex, ey] : {std::pair{x1, y1}, std::pair{x2, y2}})
                    if ((ox - ex) * (ox - ex) + (oy - ey) * (oy - ey) <= 8)
                        alone = false;
        }
        if (!alone)
            continue;
        bool white = true;
        // The box around its ends grown by one, 9..12 x 9..11 for ends (10,10) and (11,10), must
        // be white apart from the two ends.
        for (int32_t y = std::min(y1, y2) - 1; y <= std::max(y1, y2) + 1 && white; ++y)
            for (int32_t x = std::min(x1, x2) - 1; x <= std::max(x1, x2) + 1 && white; ++x)
                if (!((x == x1 && y == y1) || (x == x2 && y == y2)) && !White(x, y))
                    white = false;
        if (!white)
            continue;
        e.valid = 0;
        CopyToTwin(e);
        ++st.tiny;
    }
}

void TAdapt::Rects()
{
    // Each ordinary piece's rectangle becomes the rounded bounds of its valid edges longer than 1
    // pixel, whose lengths are refreshed on the way; a cell without such an edge keeps its
    // rectangle, and figures keep theirs from PlaceFigures.
    for (int32_t i = 0; i < n; ++i) {
        if (Figure(i))
            continue;
        SITE_P& s = v.Sites[size_t(i)];
        int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        for (int32_t k = 0; k < s.edgeCount; ++k) {
            EDGE_P& e = s.edges[k];
            if (!e.valid)
                continue;
            e.length = std::hypot(e.x2 - e.x1, e.y2 - e.y1);
            if (e.length <= 1)
                continue;
            left = std::min({left, Round(e.x1), Round(e.x2)});
            right = std::max({right, Round(e.x1), Round(e.x2)});
            top = std::min({top, Round(e.y1), Round(e.y2)});
            bottom = std::max({bottom, Round(e.y1), Round(e.y2)});
        }
        if (left == INT32_MAX)
            continue;
        TILE_P& t = job.Pieces[size_t(i)];
        t.pieceLeft = left;
        t.pieceTop = top;
        t.pieceWidth = right - left + 1;
        t.pieceHeight = bottom - top + 1;
    }
}

} // namespace

// Must run after PlaceFigures on the same cells, with a map holding only the placed figures.
// Returns ADAPT_OK or the first error of the crossing step.
int32_t AdaptEdges(const TCutJob& job, TVoronoi& v, const TMyBmp& map, TAdaptStats* stats)
{
    TAdaptStats local;
    TAdaptStats& st = stats ? *stats : local;
    st = TAdaptStats{};
    const JIG_P& p = job.CurJigP;
    TAdapt ad(job, v, map, st);
    ad.n = p.TileNum;
    // With no cells, or sites not one per cell, nothing is changed and the result is ADAPT_OK.
    if (ad.n <= 0 || v.Sites.size() != size_t(ad.n))
        return ADAPT_OK;
    RectSetLTRB(ad.area, p.JigsL, p.JigsT, p.JigsR, p.JigsB);
    const int32_t n = ad.n;

    // 1. Bending toward the figures.
    for (int32_t i = 0; i < n; ++i) {
        if (ad.Figure(i))
            continue;
        SITE_P& s = v.Sites[size_t(i)];
        // For each edge of an ordinary cell bordering a figure, the first other edge to an
        // ordinary cell meeting each of its ends (within 2 pixels) is bent toward that figure;
        // done keeps an edge meeting both ends from being bent twice.
        for (int32_t k = 0; k < s.edgeCount; ++k) {
            if (!s.edges[k].valid || !ad.Figure(s.edges[k].neighbour))
                continue;
            const int32_t f = s.edges[k].neighbour;
            // Copies: bending another edge may not move E's ends.
            const double ends[2][2] = {{s.edges[k].x1, s.edges[k].y1},
                                       {s.edges[k].x2, s.edges[k].y2}};
            int32_t done = -1;
            for (const auto& end : ends) {
                for (int32_t m = 0; m < s.edgeCount; ++m) {
                    const EDGE_P& G = s.edges[m];
                    if (m == k || !G.valid || !ad.Ordinary(G.neighbour))
                        continue;
                    auto near = [&](double x, double y) {
                        return std::fabs(x - end[0]) <= 2 && std::fabs(y - end[1]) <= 2;
                    };
                    if (!near(G.x1, G.y1) && !near(G.x2, G.y2))
                        continue;
                    if (m != done)
                        ad.Bend(i, m, f);
                    done = m;
                    break;
                }
            }
        }
    }
    // 2. Trimming what runs into a figure.
    for (int32_t i = 0; i < n; ++i) {
        if (ad.Figure(i))
            continue;
        SITE_P& s = v.Sites[size_t(i)];
        for (int32_t k = 0; k < s.edgeCount; ++k) {
            const EDGE_P& e = s.edges[k];
            // An edge from a lower-numbered cell that has a twin was trimmed from that cell and
            // reached this copy through CopyToTwin.
            if (!e.valid || !ad.Ordinary(e.neighbour) || (e.neighbour < i && e.twin >= 0))
                continue;
            ad.Trim(i, k);
        }
    }
    // 3. Bent edges of one cell that cross.
    for (int32_t i = 0; i < n; ++i) {
        if (ad.Figure(i))
            continue;
        SITE_P& s = v.Sites[size_t(i)];
        for (int32_t k1 = 0; k1 < s.edgeCount; ++k1)
            for (int32_t k2 = k1 + 1; k2 < s.edgeCount; ++k2) {
                if (!s.edges[k1].valid || !s.edges[k1].bent || !s.edges[k2].valid ||
                    !s.edges[k2].bent)
                    continue;
                bool handled;
                // The first unresolvable crossing returns its code at once, leaving steps 4 and 5
                // undone; cut.h counts such results as an ended attempt.
                const int32_t r = ad.Crossing(i, k1, k2, handled);
                if (r != ADAPT_OK)
                    return r;
            }
    }
    // 4. Lone tiny edges left in the white.
    for (int32_t i = 0; i < n; ++i)
        if (!ad.Figure(i))
            ad.RemoveTiny(i);
    // 5. The ordinary pieces' rectangles.
    ad.Rects();
    return ADAPT_OK;
}
