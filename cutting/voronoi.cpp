#include "cutting/voronoi.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/mybmp.h"

namespace {

// Jigsaw area as doubles, the frame every cell is clipped to.
struct TArea {
    double L = 0, T = 0, R = 0, B = 0;
};

struct TPt {
    double x = 0, y = 0;
};

int32_t RoundEven(double v)
{
    // Conversions round half to even (the default rounding mode).
    if (!(v > -2147483648.0 && v < 2147483647.0))
        return v > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::nearbyint(v));
}

int64_t Orient(const SITE_P& i, const SITE_P& j, const SITE_P& k)
{
    return (int64_t{i.x} - k.x) * (int64_t{i.y} - j.y) -
           (int64_t{i.x} - j.x) * (int64_t{i.y} - k.y);
}

int32_t Sign(int64_t v)
{
    return (v > 0) - (v < 0);
}

int32_t OrientS(const SITE_P& i, const SITE_P& j, const SITE_P& k)
{
    return Sign(Orient(i, j, k));
}

bool Degenerate(const EDGE_P& e)
{
    return e.x1 == e.x2 && e.y1 == e.y2;
}

void StoreUpperFirst(TPt& p, TPt& q)
{
    if (p.y > q.y || (p.y == q.y && p.x > q.x))
        std::swap(p, q);
}

// The working state of one build that is not part of TVoronoi's records.
struct TBuild {
    const TCutJob& job;
    TVoronoi& v;
    TArea area;
    int32_t n = 0;
    bool overflow = false;
    bool quiet = false; // no message on failure
};

// ---------------------------------------------------------------------------
// Cell edges: clipping, storing, closing.

// Appends an edge to a cell; marks the build failed when the cell is full.
bool PushEdge(TBuild& b, SITE_P& s, TPt p, TPt q, int32_t neighbour)
{
    if (s.edgeCount >= MAX_CELL_EDGES) {
        b.overflow = true;
        return false;
    }
    StoreUpperFirst(p, q);
    EDGE_P& e = s.edges[s.edgeCount++];
    e = EDGE_P{};
    e.x1 = p.x;
    e.y1 = p.y;
    e.x2 = q.x;
    e.y2 = q.y;
    e.neighbour = static_cast<int16_t>(neighbour);
    return true;
}

// Cuts the segment to the area: top, then bottom, left, right. The cut
// coordinate is the border value itself, so end points on the border compare
// exactly; the other one is kept inside the area against rounding. A segment
// whose remaining part lies wholly beyond a border line is dropped (it passes
// outside a corner of the area).
bool ClipSegment(const TArea& a, TPt& p, TPt& q)
{
    if ((p.x < a.L && q.x < a.L) || (p.x > a.R && q.x > a.R) || (p.y < a.T && q.y < a.T) ||
        (p.y > a.B && q.y > a.B))
        return false;
    // The top and bottom cuts may leave a point beyond the left or right line;
    // the cuts there follow.
    auto cutY = [&](TPt& u, const TPt& w, double y) {
        u.x = u.x + (w.x - u.x) * (y - u.y) / (w.y - u.y);
        u.y = y;
    };
    auto cutX = [&](TPt& u, const TPt& w, double x) {
        u.y = std::clamp(u.y + (w.y - u.y) * (x - u.x) / (w.x - u.x), a.T, a.B);
        u.x = x;
    };
    if (p.y < a.T)
        cutY(p, q, a.T);
    if (q.y < a.T)
        cutY(q, p, a.T);
    if (p.y > a.B)
        cutY(p, q, a.B);
    if (q.y > a.B)
        cutY(q, p, a.B);
    if ((p.x < a.L && q.x < a.L) || (p.x > a.R && q.x > a.R))
        return false;
    if (p.x < a.L)
        cutX(p, q, a.L);
    if (q.x < a.L)
        cutX(q, p, a.L);
    if (p.x > a.R)
        cutX(p, q, a.R);
    if (q.x > a.R)
        cutX(q, p, a.R);
    return true;
}

// Stores a Voronoi edge of a cell, clipped. The end points are put in their
// stored order before clipping, so both cells of a shared edge get the same
// numbers whatever order their triangles came in.
bool AddCellEdge(TBuild& b, SITE_P& s, TPt p, TPt q, int32_t neighbour)
{
    StoreUpperFirst(p, q);
    if (!ClipSegment(b.area, p, q))
        return true;
    return PushEdge(b, s, p, q, neighbour);
}

// The part of the ray o + t d (t >= 0) inside the area; false when it misses.
bool ClipRay(const TArea& a, TPt o, double dx, double dy, TPt& p, TPt& q)
{
    double t0 = 0, t1 = std::numeric_limits<double>::infinity();
    int side0 = -1, side1 = -1; // border line fixing each end: 0 L, 1 R, 2 T, 3 B
    auto limit = [&](double d, double lo, double hi, double o1, int sideLo, int sideHi) {
        if (d == 0)
            return o1 >= lo && o1 <= hi;
        double tLo = (lo - o1) / d, tHi = (hi - o1) / d;
        int sLo = sideLo, sHi = sideHi;
        if (d < 0) {
            std::swap(tLo, tHi);
            std::swap(sLo, sHi);
        }
        if (tLo > t0) {
            t0 = tLo;
            side0 = sLo;
        }
        if (tHi < t1) {
            t1 = tHi;
            side1 = sHi;
        }
        return true;
    };
    if (!limit(dx, a.L, a.R, o.x, 0, 1) || !limit(dy, a.T, a.B, o.y, 2, 3) || t0 > t1)
        return false;
    auto at = [&](double t, int side) {
        TPt r{std::clamp(o.x + t * dx, a.L, a.R), std::clamp(o.y + t * dy, a.T, a.B)};
        if (side == 0)
            r.x = a.L;
        else if (side == 1)
            r.x = a.R;
        else if (side == 2)
            r.y = a.T;
        else if (side == 3)
            r.y = a.B;
        return r;
    };
    p = side0 < 0 ? o : at(t0, side0);
    q = at(t1, side1);
    return true;
}

// The end of the ray from o (inside the area) at the first border line it
// meets. Exact border values there; a corner when both lines are met at once.
TPt RayToBorder(const TArea& a, TPt o, double dx, double dy)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double tx = dx < 0 ? (a.L - o.x) / dx : dx > 0 ? (a.R - o.x) / dx : inf;
    const double ty = dy < 0 ? (a.T - o.y) / dy : dy > 0 ? (a.B - o.y) / dy : inf;
    const double bx = dx < 0 ? a.L : a.R;
    const double by = dy < 0 ? a.T : a.B;
    if (tx < ty)
        return {bx, std::clamp(o.y + tx * dy, a.T, a.B)};
    if (ty < tx)
        return {std::clamp(o.x + ty * dx, a.L, a.R), by};
    return {bx, by};
}

// Open side of a hull site: the edge along the bisector of sites p and q,
// from the triangle's circumcentre away from its third site t.
bool AddOpenSide(TBuild& b, SITE_P& s, int32_t other, const TRIANGLE_P& tri, int32_t third)
{
    // Computed from the lower index so that both cells get the same numbers.
    const int32_t self = static_cast<int32_t>(&s - b.v.Sites.data());
    const SITE_P& p = b.v.Sites[static_cast<size_t>(std::min(self, other))];
    const SITE_P& q = b.v.Sites[static_cast<size_t>(std::max(self, other))];
    const SITE_P& t = b.v.Sites[static_cast<size_t>(third)];
    int64_t dx = -(int64_t{q.y} - p.y), dy = int64_t{q.x} - p.x;
    if (dx * (int64_t{t.x} - p.x) + dy * (int64_t{t.y} - p.y) > 0) {
        dx = -dx;
        dy = -dy;
    }
    const TArea& a = b.area;
    const TPt o{tri.cx, tri.cy};
    if (o.x >= a.L && o.x <= a.R && o.y >= a.T && o.y <= a.B)
        return AddCellEdge(
            b, s, o, RayToBorder(a, o, static_cast<double>(dx), static_cast<double>(dy)), other);
    // A circumcentre outside the area (thin strips of one row or column) can
    // still have its bisector cross the area; dropping that part would merge
    // the two cells.
    TPt p1, p2;
    if (!ClipRay(a, o, static_cast<double>(dx), static_cast<double>(dy), p1, p2) ||
        (p1.x == p2.x && p1.y == p2.y))
        return true;
    return AddCellEdge(b, s, p1, p2, other);
}

// A point's place on the border, clockwise: side 0 top (from the top-left
// corner), 1 right, 2 bottom, 3 left, and the distance from the side's first
// corner. Each corner starts a side. Kept as a pair, since a sum loses the
// small distances near a corner.
struct TBorderPos {
    int32_t side = -1; // -1 off the border
    double offset = 0;
};

TBorderPos BorderPos(const TArea& a, TPt p)
{
    if (p.y == a.T && p.x >= a.L && p.x < a.R)
        return {0, p.x - a.L};
    if (p.x == a.R && p.y >= a.T && p.y < a.B)
        return {1, p.y - a.T};
    if (p.y == a.B && p.x > a.L && p.x <= a.R)
        return {2, a.R - p.x};
    if (p.x == a.L && p.y > a.T && p.y <= a.B)
        return {3, a.B - p.y};
    return {};
}

bool BorderBefore(const TBorderPos& u, const TBorderPos& v)
{
    return u.side != v.side ? u.side < v.side : u.offset < v.offset;
}

// The corner at which a side starts.
TPt SideStart(const TArea& a, int32_t side)
{
    switch (side & 3) {
    case 0:
        return {a.L, a.T};
    case 1:
        return {a.R, a.T};
    case 2:
        return {a.R, a.B};
    default:
        return {a.L, a.B};
    }
}

// The points of the border path clockwise from u to v: u, the corners passed,
// v. Returns their count.
int32_t BorderPath(const TArea& a, TPt u, TBorderPos pu, TPt v, TBorderPos pv, TPt (&out)[6])
{
    int32_t count = 0;
    out[count++] = u;
    if (pu.side != pv.side || pv.offset < pu.offset) {
        int32_t side = pu.side;
        do {
            ++side;
            out[count++] = SideStart(a, side);
        } while ((side & 3) != pv.side);
    }
    out[count++] = v;
    return count;
}

// Whether point x lies in site s's cell as far as the cell's own edges tell:
// no nearer to any of its edge neighbours than to s.
bool InsideCell(const TBuild& b, const SITE_P& s, TPt x)
{
    const double own = (x.x - s.x) * (x.x - s.x) + (x.y - s.y) * (x.y - s.y);
    const double tolerance = 1e-9 * (1.0 + own);
    for (int32_t k = 0; k < s.edgeCount; ++k) {
        const int32_t nb = s.edges[k].neighbour;
        if (nb < 0)
            continue;
        const SITE_P& o = b.v.Sites[static_cast<size_t>(nb)];
        const double d = (x.x - o.x) * (x.x - o.x) + (x.y - o.y) * (x.y - o.y);
        if (d + tolerance < own)
            return false;
    }
    return true;
}

// Each end point of the non-degenerate edges used exactly twice.
bool IsClosed(const SITE_P& s)
{
    TPt pts[2 * MAX_CELL_EDGES];
    int32_t count = 0;
    for (int32_t k = 0; k < s.edgeCount; ++k) {
        const EDGE_P& e = s.edges[k];
        if (Degenerate(e))
            continue;
        pts[count++] = {e.x1, e.y1};
        pts[count++] = {e.x2, e.y2};
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t uses = 0;
        for (int32_t j = 0; j < count; ++j)
            uses += pts[j].x == pts[i].x && pts[j].y == pts[i].y;
        if (uses != 2)
            return false;
    }
    return true;
}

// Closes a cell along the border by pairing its open end points around the
// perimeter; works for any convex cell, also one that touches the border in
// two places. Used when the corner and side rules leave the cell open or
// close it on the wrong side.
void CloseGeneral(TBuild& b, SITE_P& s)
{
    TPt open[2 * MAX_CELL_EDGES];
    TBorderPos pos[2 * MAX_CELL_EDGES];
    int32_t count = 0;
    for (int32_t k = 0; k < s.edgeCount; ++k) {
        const EDGE_P& e = s.edges[k];
        if (Degenerate(e))
            continue;
        for (TPt p : {TPt{e.x1, e.y1}, TPt{e.x2, e.y2}}) {
            int32_t found = -1;
            for (int32_t i = 0; i < count && found < 0; ++i)
                if (open[i].x == p.x && open[i].y == p.y)
                    found = i;
            if (found >= 0) { // used twice: not open
                open[found] = open[count - 1];
                --count;
            } else {
                open[count++] = p;
            }
        }
    }
    if (count == 0 || count % 2 != 0)
        return;
    const TArea& a = b.area;
    for (int32_t i = 0; i < count; ++i) {
        pos[i] = BorderPos(a, open[i]);
        if (pos[i].side < 0)
            return;
    }
    for (int32_t i = 1; i < count; ++i)
        for (int32_t j = i; j > 0 && BorderBefore(pos[j], pos[j - 1]); --j) {
            std::swap(pos[j], pos[j - 1]);
            std::swap(open[j], open[j - 1]);
        }
    // The border paths between neighbouring open points lie alternately inside
    // and outside the cell; a point on the first one tells which pairing is the
    // cell's.
    TPt path[6];
    int32_t n = BorderPath(a, open[0], pos[0], open[1], pos[1], path);
    TPt probe = path[0];
    for (int32_t k = 0; k + 1 < n; ++k)
        if (path[k].x != path[k + 1].x || path[k].y != path[k + 1].y) {
            probe = {(path[k].x + path[k + 1].x) / 2, (path[k].y + path[k + 1].y) / 2};
            break;
        }
    const int32_t start = InsideCell(b, s, probe) ? 0 : 1;
    for (int32_t k = 0; k < count; k += 2) {
        const int32_t i = (start + k) % count, j = (start + k + 1) % count;
        n = BorderPath(a, open[i], pos[i], open[j], pos[j], path);
        for (int32_t m = 0; m + 1 < n; ++m)
            if ((path[m].x != path[m + 1].x || path[m].y != path[m + 1].y) &&
                !PushEdge(b, s, path[m], path[m + 1], -1))
                return;
    }
    ++b.v.GeneralClosings;
}

void ToCorner(TBuild& b, SITE_P& s, TPt p, TPt q, TPt corner)
{
    if (PushEdge(b, s, p, corner, -1))
        PushEdge(b, s, q, corner, -1);
}

// Closes a cell along the border: the corner and side rules first; when they
// leave the cell open, or put a border edge outside the cell, the general
// rule instead.
void CloseCell(TBuild& b, SITE_P& s)
{
    const TArea& a = b.area;
    struct TNoted {
        TPt p[2];
        int32_t count = 0;
        void Add(TPt q)
        {
            if (count < 2)
                p[count++] = q;
        }
    } top, bottom, left, right;
    for (int32_t k = 0; k < s.edgeCount; ++k) {
        const EDGE_P& e = s.edges[k];
        if (Degenerate(e))
            continue;
        if (e.y1 == a.T)
            top.Add({e.x1, e.y1});
        if (e.y2 == a.B)
            bottom.Add({e.x2, e.y2});
        if (e.x1 == a.L)
            left.Add({e.x1, e.y1});
        else if (e.x2 == a.L)
            left.Add({e.x2, e.y2});
        if (e.x1 == a.R)
            right.Add({e.x1, e.y1});
        else if (e.x2 == a.R)
            right.Add({e.x2, e.y2});
    }
    const int32_t before = s.edgeCount;
    const TPt cTL{a.L, a.T}, cTR{a.R, a.T}, cBL{a.L, a.B}, cBR{a.R, a.B};
    if (left.count == 2)
        PushEdge(b, s, left.p[0], left.p[1], -1);
    else if (top.count == 2)
        PushEdge(b, s, top.p[0], top.p[1], -1);
    else if (right.count == 2)
        PushEdge(b, s, right.p[0], right.p[1], -1);
    else if (bottom.count == 2)
        PushEdge(b, s, bottom.p[0], bottom.p[1], -1);
    else if (left.count && top.count)
        ToCorner(b, s, left.p[0], top.p[0], cTL);
    else if (right.count && top.count)
        ToCorner(b, s, right.p[0], top.p[0], cTR);
    else if (left.count && bottom.count)
        ToCorner(b, s, left.p[0], bottom.p[0], cBL);
    else if (right.count && bottom.count)
        ToCorner(b, s, right.p[0], bottom.p[0], cBR);
    if (b.overflow)
        return;

    bool sound = IsClosed(s);
    for (int32_t k = before; k < s.edgeCount && sound; ++k) {
        const EDGE_P& e = s.edges[k];
        if (!Degenerate(e))
            sound = InsideCell(b, s, {(e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2});
    }
    if (sound)
        return;
    s.edgeCount = before;
    CloseGeneral(b, s);
}

void SetCentre(SITE_P& s)
{
    if (s.edgeCount == 0) {
        // A site without a cell (it shares its place with another site) has
        // no edges to average; it stays where it is.
        s.centreX = s.x;
        s.centreY = s.y;
        return;
    }
    double sx = 0, sy = 0;
    for (int32_t k = 0; k < s.edgeCount; ++k) {
        sx += s.edges[k].x1 + s.edges[k].x2;
        sy += s.edges[k].y1 + s.edges[k].y2;
    }
    s.centreX = sx / s.edgeCount / 2;
    s.centreY = sy / s.edgeCount / 2;
}

// ---------------------------------------------------------------------------
// Triangulation.

bool FirstEdgeReference(const TVoronoi& v, int32_t& fi, int32_t& fj, int32_t& fs)
{
    const int32_t n = static_cast<int32_t>(v.Sites.size());
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) {
            int32_t s = 0;
            bool first = true, same = true;
            for (int32_t k = 0; k < n && same; ++k) {
                if (k == i || k == j)
                    continue;
                const int32_t sk = OrientS(v.Sites[i], v.Sites[j], v.Sites[k]);
                if (first) {
                    s = sk;
                    first = false;
                } else {
                    same = sk == s;
                }
            }
            if (same && s != 0) {
                fi = i;
                fj = j;
                fs = s;
                return true;
            }
        }
    return false;
}

// The pair the plain rule finds is an edge of the convex hull with no other
// site on its line: take the hull, keep those edges, return the lowest pair.
bool FirstEdgeFast(const TVoronoi& v, int32_t& fi, int32_t& fj, int32_t& fs)
{
    const int32_t n = static_cast<int32_t>(v.Sites.size());
    const std::vector<SITE_P>& S = v.Sites;
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return S[a].x != S[b].x ? S[a].x < S[b].x : S[a].y != S[b].y ? S[a].y < S[b].y : a < b;
    });
    // Monotone chain, strict turns only: collinear and repeated points drop out.
    std::vector<int32_t> hull(static_cast<size_t>(2 * n + 1));
    int32_t h = 0;
    auto cross = [&](int32_t o, int32_t a, int32_t b) {
        return (int64_t{S[a].x} - S[o].x) * (int64_t{S[b].y} - S[o].y) -
               (int64_t{S[a].y} - S[o].y) * (int64_t{S[b].x} - S[o].x);
    };
    for (int32_t k = 0; k < n; ++k) {
        const int32_t p = order[static_cast<size_t>(k)];
        while (h >= 2 && cross(hull[h - 2], hull[h - 1], p) <= 0)
            --h;
        hull[h++] = p;
    }
    for (int32_t k = n - 2, low = h + 1; k >= 0; --k) {
        const int32_t p = order[static_cast<size_t>(k)];
        while (h >= low && cross(hull[h - 2], hull[h - 1], p) <= 0)
            --h;
        hull[h++] = p;
    }
    --h; // the first point closes the chain
    if (h < 3)
        return false; // every site on one line

    struct TPair {
        int32_t i, j;
    };
    std::vector<TPair> pairs;
    pairs.reserve(static_cast<size_t>(h));
    for (int32_t k = 0; k < h; ++k) {
        const int32_t a = hull[k], b = hull[(k + 1) % h];
        pairs.push_back({std::min(a, b), std::max(a, b)});
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const TPair& x, const TPair& y) { return x.i != y.i ? x.i < y.i : x.j < y.j; });
    for (const TPair& pr : pairs) {
        int32_t s = 0;
        bool ok = true;
        for (int32_t k = 0; k < n && ok; ++k) {
            if (k == pr.i || k == pr.j)
                continue;
            const int32_t sk = OrientS(S[pr.i], S[pr.j], S[k]);
            if (sk == 0 || (s != 0 && sk != s))
                ok = false;
            s = sk;
        }
        if (ok) {
            fi = pr.i;
            fj = pr.j;
            fs = s;
            return true;
        }
    }
    return false;
}

// The site on side s of (a, b) that sees them under the largest angle; the
// lowest index among equal angles. -1 when side s is empty.
int32_t ThirdReference(const TVoronoi& v, int32_t a, int32_t b, int32_t s)
{
    const std::vector<SITE_P>& S = v.Sites;
    const TPoint pa{S[a].x, S[a].y}, pb{S[b].x, S[b].y};
    int32_t best = -1;
    double bestAngle = -1;
    const int32_t n = static_cast<int32_t>(S.size());
    for (int32_t c = 0; c < n; ++c) {
        if (c == a || c == b || OrientS(S[a], S[b], S[c]) != s)
            continue;
        const double angle = VectorAngle(pa, TPoint{S[c].x, S[c].y}, pb);
        if (angle > bestAngle) {
            best = c;
            bestAngle = angle;
        }
    }
    return best;
}

void BuildBuckets(TVoronoi& v)
{
    const std::vector<SITE_P>& S = v.Sites;
    int32_t x0 = S[0].x, x1 = S[0].x, y0 = S[0].y, y1 = S[0].y;
    for (const SITE_P& s : S) {
        x0 = std::min(x0, s.x);
        x1 = std::max(x1, s.x);
        y0 = std::min(y0, s.y);
        y1 = std::max(y1, s.y);
    }
    const double area = (double(x1) - x0 + 1) * (double(y1) - y0 + 1);
    // About two sites per bucket.
    v.bucketSize = std::max(1, static_cast<int32_t>(std::ceil(std::sqrt(2.0 * area / S.size()))));
    v.bucketX0 = x0;
    v.bucketY0 = y0;
    v.bucketsX = (x1 - x0) / v.bucketSize + 1;
    v.bucketsY = (y1 - y0) / v.bucketSize + 1;
    const size_t cells = static_cast<size_t>(v.bucketsX) * v.bucketsY;
    v.bucketStart.assign(cells + 1, 0);
    v.bucketItems.resize(S.size());
    auto bucketOf = [&](const SITE_P& s) {
        return static_cast<size_t>((s.y - y0) / v.bucketSize) * v.bucketsX +
               (s.x - x0) / v.bucketSize;
    };
    for (const SITE_P& s : S)
        ++v.bucketStart[bucketOf(s) + 1];
    for (size_t k = 0; k < cells; ++k)
        v.bucketStart[k + 1] += v.bucketStart[k];
    std::vector<int32_t> fill(v.bucketStart.begin(), v.bucketStart.end() - 1);
    for (size_t i = 0; i < S.size(); ++i)
        v.bucketItems[static_cast<size_t>(fill[bucketOf(S[i])]++)] = {S[i].x, S[i].y,
                                                                      static_cast<int32_t>(i)};
}

// The same choice as ThirdReference, found among few sites.
//
// Buckets are searched in rings around the middle M of (a, b). A site that can
// still win lies on side s and inside the circle through a, b and the best
// site so far (a site outside it sees (a, b) under a smaller angle). The
// circle is widened by a margin far above the rounding error of the angles,
// so a site left out always has a strictly smaller computed angle. The search
// stops when that region lies inside the rings searched, or when a whole ring
// (from the third on) misses it: the region is convex and touches M, so every
// later ring misses it too.
//
// The angle's cosine ranks the sites first; VectorAngle itself decides only
// among those whose cosines lie within 1e-12 of the smallest, which holds
// every site whose computed angle can equal or beat the largest.
int32_t ThirdFast(TVoronoi& v, int32_t a, int32_t b, int32_t s)
{
    const std::vector<SITE_P>& S = v.Sites;
    const SITE_P& A = S[a];
    const SITE_P& B = S[b];
    const int32_t size = v.bucketSize;
    const int32_t mbx = std::clamp(static_cast<int32_t>(((A.x + B.x) / 2.0 - v.bucketX0) / size), 0,
                                   v.bucketsX - 1);
    const int32_t mby = std::clamp(static_cast<int32_t>(((A.y + B.y) / 2.0 - v.bucketY0) / size), 0,
                                   v.bucketsY - 1);
    // Orientation numerator of a point K: al * K.x + be * K.y + ga.
    const int64_t al = -(int64_t{A.y} - B.y), be = int64_t{A.x} - B.x;
    const int64_t ga = int64_t{A.x} * (int64_t{A.y} - B.y) - (int64_t{A.x} - B.x) * A.y;
    const int64_t sal = s * al, sbe = s * be;
    const double lineLen = std::sqrt(double(al) * al + double(be) * be);

    double bestR = std::numeric_limits<double>::infinity(); // smallest cosine
    int32_t bestC = -1;
    bool circle = false;
    double ox = 0, oy = 0, reach = 0;
    std::vector<TNear>& near = v.nearScratch;
    near.clear();

    // Whether a bucket's tile (its closed square) may hold a site that could win.
    auto live = [&](int32_t bx, int32_t by) {
        const int64_t tx0 = int64_t{v.bucketX0} + int64_t{bx} * size;
        const int64_t ty0 = int64_t{v.bucketY0} + int64_t{by} * size;
        // Orientation is affine: its largest value over the tile at a corner.
        const int64_t top = s * (al * tx0 + be * ty0 + ga) + std::max<int64_t>(0, sal) * size +
                            std::max<int64_t>(0, sbe) * size;
        if (top <= 0)
            return false;
        if (circle) {
            const double nx = std::clamp(ox, double(tx0), double(tx0 + size));
            const double ny = std::clamp(oy, double(ty0), double(ty0 + size));
            if ((nx - ox) * (nx - ox) + (ny - oy) * (ny - oy) > reach * reach)
                return false;
        }
        return true;
    };
    auto scan = [&](int32_t bx, int32_t by) {
        const size_t cell = static_cast<size_t>(by) * v.bucketsX + bx;
        for (int32_t k = v.bucketStart[cell]; k < v.bucketStart[cell + 1]; ++k) {
            const TBucketSite& C = v.bucketItems[static_cast<size_t>(k)];
            const int32_t c = C.index;
            if (c == a || c == b || Sign(al * C.x + be * C.y + ga) != s)
                continue;
            const double ux = double(A.x) - C.x, uy = double(A.y) - C.y;
            const double wx = double(B.x) - C.x, wy = double(B.y) - C.y;
            const double r =
                (ux * wx + uy * wy) / std::sqrt((ux * ux + uy * uy) * (wx * wx + wy * wy));
            if (r <= bestR + 1e-12)
                near.push_back({r, c, C.x, C.y});
            if (r >= bestR)
                continue;
            bestR = r;
            bestC = c;
            // Circle through a, b, c.
            const double d = 2.0 * (double(A.x) * (B.y - C.y) + double(B.x) * (C.y - A.y) +
                                    double(C.x) * (A.y - B.y));
            const double a2 = double(A.x) * A.x + double(A.y) * A.y;
            const double b2 = double(B.x) * B.x + double(B.y) * B.y;
            const double c2 = double(C.x) * C.x + double(C.y) * C.y;
            ox = (a2 * (B.y - C.y) + b2 * (C.y - A.y) + c2 * (A.y - B.y)) / d;
            oy = (a2 * (C.x - B.x) + b2 * (A.x - C.x) + c2 * (B.x - A.x)) / d;
            const double radius = std::sqrt((ox - A.x) * (ox - A.x) + (oy - A.y) * (oy - A.y));
            // A huge circle (a nearly straight angle) prunes nothing.
            circle = std::isfinite(radius) && radius < 1e7;
            reach = radius * (1 + 1e-3) + 2;
        }
    };
    // Whether every site that can still win lies in the rings up to k: the
    // part of the widened circle on side s, boxed, inside the searched square
    // (open toward the sides where the rings already passed the last bucket).
    auto covered = [&](int32_t k) {
        if (!circle)
            return false;
        const double inf = std::numeric_limits<double>::infinity();
        const double loX = mbx - k <= 0 ? -inf : double(v.bucketX0) + double(mbx - k) * size - 1;
        const double hiX =
            mbx + k >= v.bucketsX - 1 ? inf : double(v.bucketX0) + double(mbx + k + 1) * size;
        const double loY = mby - k <= 0 ? -inf : double(v.bucketY0) + double(mby - k) * size - 1;
        const double hiY =
            mby + k >= v.bucketsY - 1 ? inf : double(v.bucketY0) + double(mby + k + 1) * size;
        // Unit normal toward side s, signed distance of the centre.
        const double nx = double(sal) / lineLen, ny = double(sbe) / lineLen;
        const double d0 = (s * (al * ox + be * oy + double(ga))) / lineLen;
        double x0 = inf, x1 = -inf, y0 = inf, y1 = -inf;
        auto take = [&](double x, double y) {
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        };
        // Extreme points of the circle that lie on side s (with a margin).
        const double ext[4][2] = {{reach, 0}, {-reach, 0}, {0, reach}, {0, -reach}};
        for (const auto& e : ext)
            if (d0 + e[0] * nx + e[1] * ny >= -1)
                take(ox + e[0], oy + e[1]);
        // Where the line meets the circle.
        if (std::fabs(d0) < reach) {
            const double half = std::sqrt(reach * reach - d0 * d0);
            const double fx = ox - d0 * nx, fy = oy - d0 * ny;
            take(fx - half * ny, fy + half * nx);
            take(fx + half * ny, fy - half * nx);
        }
        return x0 - 1 > loX && x1 + 1 < hiX && y0 - 1 > loY && y1 + 1 < hiY;
    };
    for (int32_t k = 0;; ++k) {
        const int32_t xa = mbx - k, xb = mbx + k, ya = mby - k, yb = mby + k;
        if (xa < 0 && ya < 0 && xb >= v.bucketsX && yb >= v.bucketsY)
            break; // the ring lies wholly outside the grid
        bool any = false;
        auto visit = [&](int32_t bx, int32_t by) {
            if (bx >= 0 && bx < v.bucketsX && by >= 0 && by < v.bucketsY && live(bx, by)) {
                any = true;
                scan(bx, by);
            }
        };
        if (k == 0) {
            visit(mbx, mby);
        } else {
            for (int32_t bx = std::max(xa, 0); bx <= std::min(xb, v.bucketsX - 1); ++bx) {
                visit(bx, ya);
                visit(bx, yb);
            }
            for (int32_t by = std::max(ya + 1, 0); by <= std::min(yb - 1, v.bucketsY - 1); ++by) {
                visit(xa, by);
                visit(xb, by);
            }
        }
        if ((!any && k >= 2) || covered(k))
            break;
    }
    if (bestC < 0)
        return -1;
    // The plain rule among the near ones: the largest computed angle, the
    // lowest index among equals.
    const TPoint pa{A.x, A.y}, pb{B.x, B.y};
    int32_t best = -1;
    double bestAngle = -1;
    for (const TNear& n : near) {
        if (n.r > bestR + 1e-12)
            continue;
        const int32_t c = n.index;
        const double angle = VectorAngle(pa, TPoint{n.x, n.y}, pb);
        if (angle > bestAngle || (angle == bestAngle && c < best)) {
            best = c;
            bestAngle = angle;
        }
    }
    return best;
}

bool AddTriangle(TBuild& b, int32_t a, int32_t bb, int32_t c, bool& added)
{
    std::vector<SITE_P>& S = b.v.Sites;
    SITE_P& A = S[a];
    SITE_P& B = S[bb];
    SITE_P& C = S[c];
    added = false;
    // Rejected when a recorded triangle lies on the same side of one of the
    // new triangle's sides (which includes the same triangle).
    auto overlaps = [&](SITE_P& p, int32_t q, int32_t r) {
        const SITE_P& Q = S[q];
        const int32_t side = OrientS(p, Q, S[r]);
        for (int32_t k = 0; k < p.triangleCount; ++k) {
            const TRIANGLE_P& t = p.triangles[k];
            int32_t third = -1;
            if (t.siteA == q)
                third = t.siteB;
            else if (t.siteB == q)
                third = t.siteA;
            if (third >= 0 && OrientS(p, Q, S[third]) == side)
                return true;
        }
        return false;
    };
    if (overlaps(A, bb, c) || overlaps(A, c, bb) || overlaps(B, c, a))
        return true;
    if (A.triangleCount >= MAX_CELL_TRIANGLES || B.triangleCount >= MAX_CELL_TRIANGLES ||
        C.triangleCount >= MAX_CELL_TRIANGLES) {
        b.overflow = true;
        return false;
    }
    // Circumcentre from exact integer terms, one rounding per division.
    const int64_t d =
        2 * (int64_t{A.x} * (int64_t{B.y} - C.y) + int64_t{B.x} * (int64_t{C.y} - A.y) +
             int64_t{C.x} * (int64_t{A.y} - B.y));
    const int64_t a2 = int64_t{A.x} * A.x + int64_t{A.y} * A.y;
    const int64_t b2 = int64_t{B.x} * B.x + int64_t{B.y} * B.y;
    const int64_t c2 = int64_t{C.x} * C.x + int64_t{C.y} * C.y;
    const int64_t ux =
        a2 * (int64_t{B.y} - C.y) + b2 * (int64_t{C.y} - A.y) + c2 * (int64_t{A.y} - B.y);
    const int64_t uy =
        a2 * (int64_t{C.x} - B.x) + b2 * (int64_t{A.x} - C.x) + c2 * (int64_t{B.x} - A.x);
    const double cx = static_cast<double>(ux) / static_cast<double>(d);
    const double cy = static_cast<double>(uy) / static_cast<double>(d);
    auto record = [&](SITE_P& p, int32_t q, int32_t r) {
        TRIANGLE_P& t = p.triangles[p.triangleCount++];
        t = TRIANGLE_P{};
        t.siteA = q;
        t.siteB = r;
        t.cx = cx;
        t.cy = cy;
    };
    record(A, bb, c);
    record(B, a, c);
    record(C, a, bb);
    added = true;
    return true;
}

// Whether the pair is already in the edge list: it is the first edge or a
// side of a recorded triangle, since every recorded triangle lists its sides.
bool Listed(const TVoronoi& v, int32_t lo, int32_t hi)
{
    const DELAUNAY_EDGE& f = v.Edges.front();
    if (f.a == lo && f.b == hi)
        return true;
    const SITE_P& s = v.Sites[static_cast<size_t>(lo)];
    for (int32_t k = 0; k < s.triangleCount; ++k)
        if (s.triangles[k].siteA == hi || s.triangles[k].siteB == hi)
            return true;
    return false;
}

void PushDelaunay(TVoronoi& v, int32_t lo, int32_t hi, int32_t sign)
{
    const SITE_P& A = v.Sites[static_cast<size_t>(lo)];
    const SITE_P& B = v.Sites[static_cast<size_t>(hi)];
    v.Edges.push_back({A.x, A.y, B.x, B.y, lo, hi, sign});
}

bool Triangulate(TBuild& b)
{
    TVoronoi& v = b.v;
    const bool fast = v.Search == TVorSearch::Fast;
    int32_t fi = 0, fj = 0, fs = 0;
    if (!(fast ? FirstEdgeFast(v, fi, fj, fs) : FirstEdgeReference(v, fi, fj, fs)))
        return false;
    if (fast)
        BuildBuckets(v);
    const size_t capacity = static_cast<size_t>(b.n) * 3;
    v.Edges.reserve(capacity);
    PushDelaunay(v, fi, fj, fs);
    for (size_t p = 0; p < v.Edges.size(); ++p) {
        const DELAUNAY_EDGE e = v.Edges[p];
        const int32_t c =
            fast ? ThirdFast(v, e.a, e.b, e.sign) : ThirdReference(v, e.a, e.b, e.sign);
        if (c < 0)
            continue;
        const struct {
            int32_t lo, hi, third;
        } sides[2] = {{std::min(e.a, c), std::max(e.a, c), e.b},
                      {std::min(e.b, c), std::max(e.b, c), e.a}};
        // Looked up before the triangle itself lists them.
        const bool listed[2] = {Listed(v, sides[0].lo, sides[0].hi),
                                Listed(v, sides[1].lo, sides[1].hi)};
        bool added = false;
        if (!AddTriangle(b, e.a, e.b, c, added))
            return false;
        if (!added)
            continue;
        for (int32_t k = 0; k < 2; ++k) {
            if (listed[k])
                continue;
            if (v.Edges.size() >= capacity) {
                b.overflow = true;
                return false;
            }
            const SITE_P& lo = v.Sites[static_cast<size_t>(sides[k].lo)];
            const SITE_P& hi = v.Sites[static_cast<size_t>(sides[k].hi)];
            PushDelaunay(v, sides[k].lo, sides[k].hi,
                         -OrientS(lo, hi, v.Sites[static_cast<size_t>(sides[k].third)]));
        }
    }
    return true;
}

void LinkTriangles(SITE_P& s)
{
    for (int32_t i = 0; i < s.triangleCount; ++i) {
        TRIANGLE_P& t = s.triangles[i];
        t.linkA = t.linkB = -1;
        for (int32_t j = 0; j < s.triangleCount; ++j) {
            if (j == i)
                continue;
            const TRIANGLE_P& u = s.triangles[j];
            if (t.linkA < 0 && (u.siteA == t.siteA || u.siteB == t.siteA))
                t.linkA = j;
            if (t.linkB < 0 && (u.siteA == t.siteB || u.siteB == t.siteB))
                t.linkB = j;
        }
    }
}

bool BuildCellEdges(TBuild& b, SITE_P& s)
{
    // Edges between the circumcentres of triangles that share a second site.
    for (int32_t i = 0; i < s.triangleCount; ++i)
        for (int32_t j = i + 1; j < s.triangleCount; ++j) {
            const TRIANGLE_P& t = s.triangles[i];
            const TRIANGLE_P& u = s.triangles[j];
            int32_t shared = -1;
            if (t.siteA == u.siteA || t.siteA == u.siteB)
                shared = t.siteA;
            else if (t.siteB == u.siteA || t.siteB == u.siteB)
                shared = t.siteB;
            if (shared >= 0 && !AddCellEdge(b, s, {t.cx, t.cy}, {u.cx, u.cy}, shared))
                return false;
        }
    // Open sides of a hull site.
    for (int32_t i = 0; i < s.triangleCount; ++i) {
        const TRIANGLE_P& t = s.triangles[i];
        if (t.linkA < 0 && !AddOpenSide(b, s, t.siteA, t, t.siteB))
            return false;
        if (t.linkB < 0 && !AddOpenSide(b, s, t.siteB, t, t.siteA))
            return false;
    }
    return true;
}

void ClearCells(TVoronoi& v)
{
    for (SITE_P& s : v.Sites) {
        s.edgeCount = 0;
        s.triangleCount = 0;
    }
    v.Edges.clear();
}

bool Fail(TBuild& b, TVorFailure why)
{
    ClearCells(b.v);
    b.v.Failure = why;
    if (why == VOR_NO_FIRST_EDGE && !b.quiet)
        Tell(b.job, TMessage::Fixed("Finding first edge failed!", MSG_OK | MSG_ICONERROR));
    return false;
}

} // namespace

bool PlaceSites(const TCutJob& job, TVoronoi& v)
{
    const JIG_P& p = job.CurJigP;
    if (p.TileNum <= 0 || p.TilePX <= 0 || static_cast<size_t>(p.TileNum) > job.Pieces.size())
        return false;
    // Every cell needs a column and a row strictly inside the area, or the
    // draws below would never end.
    for (int32_t i = 0; i < p.TileNum; ++i) {
        const TILE_P& t = job.Pieces[static_cast<size_t>(i)];
        if (t.cellW <= 0 || t.cellH <= 0 ||
            std::max(t.cellX, p.JigsL + 1) > std::min(t.cellX + t.cellW - 1, p.JigsR - 1) ||
            std::max(t.cellY, p.JigsT + 1) > std::min(t.cellY + t.cellH - 1, p.JigsB - 1))
            return false;
    }
    // Only the counts and the site itself need a value: the lists are filled
    // up to their counts by every build.
    v.Sites.resize(static_cast<size_t>(p.TileNum));
    for (SITE_P& s : v.Sites) {
        s.edgeCount = s.triangleCount = 0;
        s.centreX = s.centreY = 0;
    }
    // Tiny cells may leave no room that keeps 2 px from the earlier sites;
    // after this many draws the last one is taken as it is.
    constexpr int32_t MAX_REDRAWS = 1000;
    for (int32_t i = 0; i < p.TileNum; ++i) {
        const TILE_P& t = job.Pieces[static_cast<size_t>(i)];
        int32_t x = 0, y = 0;
        for (int32_t draw = 0; draw < MAX_REDRAWS; ++draw) {
            do
                x = t.cellX + job.Rnd.Random(t.cellW);
            while (!(x > p.JigsL && x < p.JigsR));
            do
                y = t.cellY + job.Rnd.Random(t.cellH);
            while (!(y > p.JigsT && y < p.JigsB));
            bool close = false;
            for (int32_t dr = -2; dr <= 0 && !close; ++dr) {
                bool stop = false;
                for (int32_t dc = -2; dc <= 2; ++dc) {
                    const int32_t k = p.TilePX * dr + dc;
                    if (k >= 0) {
                        stop = true;
                        break;
                    }
                    if (i + k < 0)
                        continue;
                    const SITE_P& o = v.Sites[static_cast<size_t>(i + k)];
                    if (std::abs(o.x - x) <= 2 && std::abs(o.y - y) <= 2) {
                        close = true;
                        break;
                    }
                }
                if (stop)
                    break;
            }
            if (!close)
                break;
        }
        SITE_P& s = v.Sites[static_cast<size_t>(i)];
        s.x = x;
        s.y = y;
        s.cell = i;
    }
    return true;
}

namespace {

bool Build(const TCutJob& job, TVoronoi& v, bool quiet)
{
    TBuild b{job, v, {}, static_cast<int32_t>(v.Sites.size())};
    b.quiet = quiet;
    const JIG_P& p = job.CurJigP;
    b.area = {double(p.JigsL), double(p.JigsT), double(p.JigsR), double(p.JigsB)};
    v.Failure = VOR_OK;
    v.GeneralClosings = 0;
    ClearCells(v);
    // Neighbours are 16-bit piece indices.
    if (p.JigsR <= p.JigsL || p.JigsB <= p.JigsT || b.n > 32767)
        return Fail(b, VOR_BAD_PARAMETERS);
    for (const SITE_P& s : v.Sites)
        if (s.x < p.JigsL || s.x > p.JigsR || s.y < p.JigsT || s.y > p.JigsB)
            return Fail(b, VOR_BAD_PARAMETERS);

    if (b.n == 1) {
        // One cell: the whole area.
        SITE_P& s = v.Sites[0];
        const TArea& a = b.area;
        PushEdge(b, s, {a.L, a.T}, {a.R, a.T}, -1);
        PushEdge(b, s, {a.L, a.B}, {a.R, a.B}, -1);
        PushEdge(b, s, {a.L, a.T}, {a.L, a.B}, -1);
        PushEdge(b, s, {a.R, a.T}, {a.R, a.B}, -1);
        SetCentre(s);
        return true;
    }
    if (b.n == 2) {
        // Two cells and no triangle: the halves on either side of the bisector.
        SITE_P& s0 = v.Sites[0];
        SITE_P& s1 = v.Sites[1];
        if (s0.x == s1.x && s0.y == s1.y)
            return Fail(b, VOR_NO_FIRST_EDGE);
        const TPt m{(s0.x + s1.x) / 2.0, (s0.y + s1.y) / 2.0};
        const double dx = -(double(s1.y) - s0.y), dy = double(s1.x) - s0.x;
        TPt e0, e1;
        TPt f0, f1;
        if (ClipRay(b.area, m, dx, dy, e0, e1) && ClipRay(b.area, m, -dx, -dy, f0, f1)) {
            AddCellEdge(b, s0, e1, f1, 1);
            AddCellEdge(b, s1, e1, f1, 0);
        }
        for (SITE_P* s : {&s0, &s1}) {
            CloseCell(b, *s);
            SetCentre(*s);
        }
        return true;
    }

    if (!Triangulate(b))
        return Fail(b, b.overflow ? VOR_CELL_OVERFLOW : VOR_NO_FIRST_EDGE);
    for (SITE_P& s : v.Sites) {
        LinkTriangles(s);
        if (!BuildCellEdges(b, s))
            return Fail(b, VOR_CELL_OVERFLOW);
        CloseCell(b, s);
        if (b.overflow)
            return Fail(b, VOR_CELL_OVERFLOW);
        SetCentre(s);
    }
    return true;
}

} // namespace

bool BuildCells(const TCutJob& job, TVoronoi& v)
{
    return Build(job, v, false);
}

void GridCells(const TCutJob& job, TVoronoi& v)
{
    const JIG_P& p = job.CurJigP;
    v.Edges.clear();
    for (SITE_P& s : v.Sites) {
        s.edgeCount = 0;
        s.triangleCount = 0;
    }
    const int32_t n = static_cast<int32_t>(v.Sites.size());
    if (p.TilePX <= 0 || n != p.TileNum || static_cast<size_t>(n) > job.Pieces.size())
        return;
    TBuild b{job, v, {double(p.JigsL), double(p.JigsT), double(p.JigsR), double(p.JigsB)}, n};
    for (int32_t i = 0; i < n; ++i) {
        const TILE_P& t = job.Pieces[static_cast<size_t>(i)];
        const int32_t row = i / p.TilePX, col = i % p.TilePX;
        // Shared sides run along the first column / row of the right / lower
        // cell; outer sides along the area's own border.
        const double x0 = t.cellX, y0 = t.cellY;
        const double x1 = col == p.TilePX - 1 ? p.JigsR : t.cellX + t.cellW;
        const double y1 = row == p.TilePY - 1 ? p.JigsB : t.cellY + t.cellH;
        SITE_P& s = v.Sites[static_cast<size_t>(i)];
        PushEdge(b, s, {x0, y0}, {x1, y0}, row > 0 ? i - p.TilePX : -1);
        PushEdge(b, s, {x0, y1}, {x1, y1}, row < p.TilePY - 1 ? i + p.TilePX : -1);
        PushEdge(b, s, {x0, y0}, {x0, y1}, col > 0 ? i - 1 : -1);
        PushEdge(b, s, {x1, y0}, {x1, y1}, col < p.TilePX - 1 ? i + 1 : -1);
        SetCentre(s);
    }
}

void CopyCells(TVoronoi& v)
{
    v.Copy.assign(v.Sites.size(), CELL_COPY{});
    for (size_t i = 0; i < v.Sites.size(); ++i) {
        const SITE_P& s = v.Sites[i];
        CELL_COPY& c = v.Copy[i];
        c.centreX = s.centreX;
        c.centreY = s.centreY;
        c.edgeCount = s.edgeCount;
        for (int32_t k = 0; k < s.edgeCount; ++k) {
            const EDGE_P& e = s.edges[k];
            c.edges[k] = {e.x1, e.y1, e.x2, e.y2, e.neighbour};
        }
    }
}

bool RelaxCells(const TCutJob& job, TVoronoi& v)
{
    // The cells of the last successful build are the ones to keep.
    bool good = v.Failure == VOR_OK && !v.Sites.empty();
    TVorFailure failure = v.Failure;
    std::vector<std::pair<int32_t, int32_t>> saved;
    for (int32_t pass = 0; pass < 2 && good; ++pass) {
        saved.clear();
        for (SITE_P& s : v.Sites) {
            saved.emplace_back(s.x, s.y);
            s.x = RoundEven(s.centreX);
            s.y = RoundEven(s.centreY);
        }
        // A strip of one row or column can relax onto one straight line; its
        // cells then stay as they were, without a message, since the cut goes on.
        if (Build(job, v, true))
            continue;
        failure = v.Failure;
        for (size_t i = 0; i < v.Sites.size(); ++i) {
            v.Sites[i].x = saved[i].first;
            v.Sites[i].y = saved[i].second;
        }
        good = Build(job, v, true);
        break;
    }
    if (!good)
        GridCells(job, v);
    v.Failure = failure;
    CopyCells(v);
    return good;
}

void CalcSupportLine(EDGE_P& e, const JIG_P& p, double ax, double ay, double bx, double by)
{
    e.lineX1 = ax;
    e.lineY1 = ay;
    e.lineX2 = bx;
    e.lineY2 = by;
    const double dx = bx - ax, dy = by - ay;
    if (dx == 0 && dy == 0)
        return;
    const TArea a{double(p.JigsL), double(p.JigsT), double(p.JigsR), double(p.JigsB)};
    TPt back0, back1, fwd0, fwd1;
    // Both rays from the first point: backwards gives the first end.
    if (!ClipRay(a, {ax, ay}, dx, dy, fwd0, fwd1) || !ClipRay(a, {ax, ay}, -dx, -dy, back0, back1))
        return;
    e.lineX1 = back1.x;
    e.lineY1 = back1.y;
    e.lineX2 = fwd1.x;
    e.lineY2 = fwd1.y;
}

bool PrepareCells(const TCutJob& job, TVoronoi& v)
{
    const JIG_P& p = job.CurJigP;
    const size_t n = v.Sites.size();
    if (v.Copy.size() != n || n > job.Pieces.size())
        return false;
    const bool figures = p.ShapeStyle == 3;
    for (size_t i = 0; i < n; ++i) {
        SITE_P& s = v.Sites[i];
        const CELL_COPY& c = v.Copy[i];
        s.centreX = c.centreX;
        s.centreY = c.centreY;
        s.edgeCount = std::clamp(c.edgeCount, 0, MAX_CELL_EDGES);
        for (int32_t k = 0; k < MAX_CELL_EDGES; ++k) {
            EDGE_P& e = s.edges[k];
            if (k >= s.edgeCount) {
                e.valid = 0;
                continue;
            }
            const CELL_COPY::EDGE& ce = c.edges[k];
            e = EDGE_P{};
            e.x1 = std::nearbyint(ce.x1);
            e.y1 = std::nearbyint(ce.y1);
            e.x2 = std::nearbyint(ce.x2);
            e.y2 = std::nearbyint(ce.y2);
            e.neighbour = ce.neighbour;
            e.valid = 1;
            if (figures)
                CalcSupportLine(e, p, ce.x1, ce.y1, ce.x2, ce.y2);
            else {
                e.lineX1 = ce.x1;
                e.lineY1 = ce.y1;
                e.lineX2 = ce.x2;
                e.lineY2 = ce.y2;
            }
            const double dx = e.x2 - e.x1, dy = e.y2 - e.y1;
            e.length = std::sqrt(dx * dx + dy * dy);
        }
        // Longest first: every later edge that is strictly longer moves up.
        for (int32_t a = 0; a < s.edgeCount; ++a)
            for (int32_t b = a + 1; b < s.edgeCount; ++b)
                if (s.edges[b].length > s.edges[a].length)
                    std::swap(s.edges[a], s.edges[b]);

        TILE_P& t = job.Pieces[i];
        // Pictures reach 32767 pixels, so the bounds start beyond any pixel.
        int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        for (int32_t k = 0; k < s.edgeCount; ++k) {
            const EDGE_P& e = s.edges[k];
            if (e.length <= 1)
                break;
            left = std::min({left, RoundEven(e.x1), RoundEven(e.x2)});
            right = std::max({right, RoundEven(e.x1), RoundEven(e.x2)});
            top = std::min({top, RoundEven(e.y1), RoundEven(e.y2)});
            bottom = std::max({bottom, RoundEven(e.y1), RoundEven(e.y2)});
        }
        // A cell without a usable edge keeps the rectangle of its grid cell.
        if (left != INT32_MAX) {
            t.pieceLeft = left;
            t.pieceTop = top;
            t.pieceWidth = right - left + 1;
            t.pieceHeight = bottom - top + 1;
        }
        t.centreX = RoundEven(s.centreX);
        t.centreY = RoundEven(s.centreY);
        std::fill(std::begin(t.neighbours), std::end(t.neighbours), int16_t{-1});
        int32_t count = 0;
        for (int32_t k = 0; k < s.edgeCount && count < MAX_PIECE_NEIGHBOURS; ++k) {
            const EDGE_P& e = s.edges[k];
            if (e.length <= 1)
                continue;
            int32_t nb = e.neighbour;
            if (nb == -1 && p.BorderStyle == 1)
                nb = p.TotalTileNum;
            t.neighbours[count++] = static_cast<int16_t>(nb);
        }
    }
    // Twins: the first record of the neighbour that points back.
    for (size_t i = 0; i < n; ++i) {
        SITE_P& s = v.Sites[i];
        for (int32_t k = 0; k < s.edgeCount; ++k) {
            EDGE_P& e = s.edges[k];
            if (e.twin >= 0 || e.neighbour < 0 || static_cast<size_t>(e.neighbour) >= n)
                continue;
            SITE_P& o = v.Sites[static_cast<size_t>(e.neighbour)];
            for (int32_t m = 0; m < o.edgeCount; ++m)
                if (o.edges[m].neighbour == static_cast<int32_t>(i)) {
                    e.twin = static_cast<int16_t>(m);
                    o.edges[m].twin = static_cast<int16_t>(k);
                    break;
                }
        }
    }
    return true;
}

EDGE_P* TwinOf(TVoronoi& v, const EDGE_P& e)
{
    if (e.twin < 0 || e.neighbour < 0 || static_cast<size_t>(e.neighbour) >= v.Sites.size())
        return nullptr;
    SITE_P& o = v.Sites[static_cast<size_t>(e.neighbour)];
    return e.twin < o.edgeCount ? &o.edges[e.twin] : nullptr;
}
