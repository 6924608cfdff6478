// Generates the figure data file of shape style 3: our own silhouettes
// (animals, leaves and flowers, fruit, everyday things, symbols), each one
// closed outline, written as enhanced metafiles behind the file's table.
//
// Regenerate after changing a drawing, from the project root:
//     build/bin/gen-figures data/pic_velor.dat
// and commit the result; the output depends on nothing but this file.
// With --preview SHEET.png it also paints every figure through the game's
// own metafile player into one contact sheet, for looking at them.
//
// Each drawing is a path in a 100 x 100 design box (y down): "M x y" moves,
// "L x y" draws a line, "C x1 y1 x2 y2 x y" a cubic curve, "Z" closes. A
// symmetric drawing gives only its right half, from a point on the middle
// line (x = 50) round to another one; the left half is its mirror image.
// The path is scaled so that its longer side spans FIGURE_SIDE pixels and
// written with MOVETOEX, POLYBEZIERTO16 and LINETO inside a path that is
// filled with a solid brush (winding rule, no pen).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <png.h>

#include "cutting/figures.h"
#include "cutting/metafile.h"

namespace {

// Longer side of every figure in pixels: its nominal size. The cut fits a
// figure into its cell and grows it by a fifth, so figures keep to their
// cells up to the largest pieces.
constexpr int32_t FIGURE_SIDE = 150;

// A point in the 100 x 100 design box, y growing downward; WriteEmf turns it into pixels only
// after the bounds of the whole outline are known.
struct TPt {
    double x = 0, y = 0;
};

// One segment of a path: a line or a cubic curve to `to`; a move starts a
// new closed outline.
struct TSeg {
    // Parse, Mirror, Polygon, Flower and Clockwise also store 'Z' here to close the current
    // outline; c1 and c2 matter only for 'C', and a 'Z' carries no point at all.
    char kind = 'L'; // 'M', 'L' or 'C'
    TPt c1, c2, to;
};

// One entry of the figure table. Its place in DRAWINGS is the figure's index in the output file,
// and main copies flipH and flipV into that entry's two flag bytes.
struct TDrawing {
    const char* name;
    const char* path; // null: made by code
    bool symmetric;
    bool flipH; // may be mirrored left-right
    bool flipV; // may be turned upside down
};

// Reads the small path language into segments, exiting the program with a message on the first
// malformed number or unknown letter. Coordinates stay in design units and are not checked against
// the 100 x 100 box, so values such as -4 or 104 pass through.
std::vector<TSeg> Parse(const char* text, const char* name)
{
    std::vector<TSeg> segs;
    std::istringstream in(text);
    char cmd = 0;
    // Skips blanks before and after the number and then at most one comma, so "96 36", "96,36" and
    // "96 , 36" all read alike.
    auto number = [&](double& v) {
        in >> std::ws;
        if (!(in >> v)) {
            std::fprintf(stderr, "gen-figures: %s: number expected\n", name);
            std::exit(1);
        }
        in >> std::ws;
        if (in.peek() == ',')
            in.get();
    };
    for (;;) {
        in >> std::ws;
        const int c = in.peek();
        if (c == EOF)
            break;
        // A letter sets the current command; 'Z' takes no coordinates and is stored at once. Any
        // other letter, lowercase ones included, falls to the check below and stops the program.
        if (std::isalpha(c)) {
            cmd = static_cast<char>(in.get());
            if (cmd == 'Z') {
                segs.push_back({'Z', {}, {}, {}});
                continue;
            }
        }
        // When no letter comes before the numbers, the previous command repeats, so "L 1 2 3 4"
        // gives two lines. Numbers before any letter leave cmd at 0 and end in the unknown-command
        // exit.
        TSeg s;
        s.kind = cmd;
        if (cmd == 'C') {
            number(s.c1.x);
            number(s.c1.y);
            number(s.c2.x);
            number(s.c2.y);
        } else if (cmd != 'M' && cmd != 'L') {
            std::fprintf(stderr, "gen-figures: %s: unknown command '%c'\n", name, cmd);
            std::exit(1);
        }
        number(s.to.x);
        number(s.to.y);
        segs.push_back(s);
        // After its point, a move turns into a line, so further numbers without a letter draw
        // lines instead of starting new outlines.
        if (cmd == 'M')
            cmd = 'L';
    }
    return segs;
}

// The right half and its mirror image, walked back.
std::vector<TSeg> Mirror(const std::vector<TSeg>& half)
{
    // Any 'Z' in the half is dropped, because one closing 'Z' is appended after the mirrored part.
    // The half must start and end on x = 50, or the joins at the middle line leave a step.
    std::vector<TSeg> out;
    for (const TSeg& s : half)
        if (s.kind != 'Z')
            out.push_back(s);
    // Reflection across the middle line x = 50: for example (96, 36) becomes (4, 36), and points
    // on x = 50 map onto themselves.
    auto m = [](TPt p) { return TPt{100 - p.x, p.y}; };
    // Walks the half backwards, leaving out segment 0, the opening move. Each reversed segment
    // ends at the mirror of its predecessor's end and swaps its control points. For the heart, C
    // 96 62 66 76 50 96 becomes C 34 76 4 62 4 36, and C 58 6 96 4 96 36 becomes C 4 4 42 6 50 24,
    // which returns to the start.
    for (size_t i = out.size(); i-- > 1;) {
        const TSeg& s = out[i];
        const TPt from = out[i - 1].to;
        TSeg r;
        r.kind = s.kind;
        r.to = m(from);
        if (s.kind == 'C') {
            r.c1 = m(s.c2);
            r.c2 = m(s.c1);
        }
        out.push_back(r);
    }
    out.push_back({'Z', {}, {}, {}});
    return out;
}

// Polygon outlines made by code.
std::vector<TSeg> Polygon(const std::vector<TPt>& pts)
{
    // The first point becomes the move, each later point a line, and a 'Z' closes back to the
    // first.
    std::vector<TSeg> out;
    for (size_t i = 0; i < pts.size(); ++i)
        out.push_back({i == 0 ? 'M' : 'L', {}, {}, pts[i]});
    out.push_back({'Z', {}, {}, {}});
    return out;
}

std::vector<TSeg> Star()
{
    std::vector<TPt> pts;
    for (int k = 0; k < 10; ++k) {
        // Ten points 36 degrees apart, starting straight up. Even k lie on radius 50 (tips) and
        // odd k on radius 21 (notches): k = 0 gives (50, 3). Any offset of the centre is cancelled
        // later, because WriteEmf measures from the outline's own bounds.
        const double a = (-90 + 36 * k) * std::numbers::pi / 180;
        const double r = k % 2 == 0 ? 50 : 21;
        pts.push_back({50 + r * std::cos(a), 53 + r * std::sin(a)});
    }
    return Polygon(pts);
}

// A round flower: petals as bulges on a circle, each a curve out and back.
std::vector<TSeg> Flower(int petals, double inner, double outer, double width)
{
    std::vector<TSeg> out;
    // Each petal spans one step of angle. For Flower(6, 18, 62, 0.45) the step is 60 degrees:
    // petal 0 runs from -120 to -60 degrees on radius 18, with both control points on radius 62 at
    // -90 ∓ 27 degrees.
    const double step = 2 * std::numbers::pi / petals;
    auto at = [](double a, double r) { return TPt{50 + r * std::cos(a), 50 + r * std::sin(a)}; };
    for (int k = 0; k < petals; ++k) {
        // The half-step offset centres petal 0 on the top (-90 degrees). The last petal ends a
        // full turn later, on the point the move started from.
        const double a0 = -std::numbers::pi / 2 + (k - 0.5) * step;
        const double a1 = a0 + step;
        const double mid = (a0 + a1) / 2;
        if (k == 0)
            out.push_back({'M', {}, {}, at(a0, inner)});
        // A width of 0 puts both controls on the petal's middle ray, giving a pointed petal;
        // larger widths spread them toward the petal's edges and make it rounder.
        out.push_back(
            {'C', at(mid - width * step, outer), at(mid + width * step, outer), at(a1, inner)});
    }
    out.push_back({'Z', {}, {}, {}});
    return out;
}

// The sun: a disc with triangular rays.
std::vector<TSeg> Sun()
{
    std::vector<TPt> pts;
    const int rays = 12;
    // Forty-eight points 7.5 degrees apart, four to each of the 12 rays. Phase 0 is a ray tip on
    // radius 50, phase 2 the valley between rays on radius 31, and phases 1 and 3 the ray's base
    // on radius 33. k = 0 gives the tip (50, 0).
    for (int k = 0; k < rays * 4; ++k) {
        const double a = (-90 + 360.0 * k / (rays * 4)) * std::numbers::pi / 180;
        const int phase = k % 4;
        const double r = phase == 0 ? 50 : phase == 2 ? 31 : 33;
        pts.push_back({50 + r * std::cos(a), 50 + r * std::sin(a)});
    }
    return Polygon(pts);
}

std::vector<TSeg> Gear()
{
    std::vector<TPt> pts;
    const int teeth = 9;
    // Four points to each tooth, at fractions of the 40-degree tooth pitch: ±0.30 (±12 degrees) on
    // the root radius 38, and ±0.18 (±7.2 degrees) on the tip radius 50. Tooth 0 is centred on the
    // top.
    for (int k = 0; k < teeth; ++k)
        for (const auto& [da, r] : {std::pair{-0.30, 38.0}, std::pair{-0.18, 50.0},
                                    std::pair{0.18, 50.0}, std::pair{0.30, 38.0}}) {
            const double a = (k + da) * 2 * std::numbers::pi / teeth - std::numbers::pi / 2;
            pts.push_back({50 + r * std::cos(a), 50 + r * std::sin(a)});
        }
    return Polygon(pts);
}

// A null path is built in Outline: by name for star, sun and gear, and as the flower for any other
// name. A symmetric path is only the right half and goes through Mirror. Clover has a second
// outline, the centre disc, which overlaps the leaves and is filled together with them once
// Clockwise gives both outlines the same direction.
const TDrawing DRAWINGS[] = {
    {"heart", "M 50 24 C 58 6 96 4 96 36 C 96 62 66 76 50 96", true, false, false},
    {"star", nullptr, false, false, true},
    {"leaf", "M 50 0 C 78 18 88 52 56 84 L 57 100 L 43 100 L 44 84 C 12 52 22 18 50 0 Z", false,
     true, true},
    {"fish",
     "M 4 50 C 14 30 32 22 48 24 C 52 14 62 8 72 10 C 66 16 64 22 66 30 C 70 34 72 38 74 42 "
     "L 96 24 C 90 42 90 58 96 76 L 74 58 C 56 80 20 76 4 50 Z",
     false, true, false},
    {"bird",
     "M 4 30 L 18 27 C 20 14 36 10 44 20 C 50 28 50 36 56 42 C 66 32 84 30 100 20 "
     "C 96 38 86 52 72 58 L 84 70 L 66 66 C 54 76 34 76 26 62 C 20 52 22 40 20 34 Z",
     false, true, false},
    {"cat",
     "M 30 6 L 38 20 C 44 18 52 18 58 20 L 66 6 L 70 28 C 76 38 72 50 64 54 "
     "C 76 62 80 76 78 88 C 84 86 88 80 86 70 C 90 64 98 68 98 78 C 98 92 86 98 74 98 "
     "L 24 98 C 20 86 24 66 34 56 C 24 50 20 38 26 28 Z",
     false, true, false},
    {"rabbit",
     "M 44 2 C 52 2 54 20 52 34 C 54 30 58 4 66 4 C 74 6 66 30 58 42 C 66 48 66 58 60 62 "
     "C 76 64 88 78 86 92 C 94 92 96 98 90 100 L 34 100 C 28 96 30 90 36 90 "
     "C 32 80 36 68 44 62 C 36 58 36 46 44 40 C 40 28 38 4 44 2 Z",
     false, true, false},
    {"duck",
     "M 2 30 C 8 28 16 30 20 28 C 20 12 40 6 48 20 C 54 30 48 40 44 46 "
     "C 60 50 80 44 98 34 C 98 56 88 80 60 84 L 34 84 C 16 82 10 66 22 52 "
     "C 28 46 26 40 20 38 C 12 38 4 36 2 30 Z",
     false, true, false},
    {"snail",
     "M 2 88 C 10 84 14 70 16 58 L 10 40 L 16 40 L 20 54 L 24 42 L 30 42 L 26 60 "
     "C 28 70 30 74 34 74 C 24 50 40 22 64 22 C 88 22 100 42 98 60 C 96 76 86 82 80 84 "
     "L 100 86 C 100 94 96 96 90 96 L 10 96 C 4 96 2 92 2 88 Z",
     false, true, false},
    {"butterfly",
     "M 50 26 C 52 16 54 8 57 3 L 61 4 C 58 10 56 18 53 27 C 64 18 84 4 94 10 "
     "C 102 18 90 40 74 48 C 90 52 94 70 84 80 C 74 90 60 80 52 66 L 50 92",
     true, true, false},
    {"apple",
     "M 48 22 C 48 14 50 8 52 2 L 57 3 C 55 8 54 14 54 22 C 62 10 84 6 94 22 "
     "C 104 42 90 80 74 92 C 64 100 56 94 50 94 C 44 94 36 100 26 92 C 10 80 -4 42 6 22 "
     "C 16 6 38 10 48 22 Z",
     false, true, false},
    {"pear", "M 50 2 L 54 2 L 54 16 C 64 16 66 30 68 44 C 70 56 92 66 88 86 C 84 100 66 100 50 100",
     true, true, false},
    {"mushroom",
     "M 50 6 C 80 6 100 26 98 46 C 98 54 86 56 64 56 C 64 70 68 84 70 94 "
     "C 70 98 60 100 50 100",
     true, true, false},
    {"tree",
     "M 50 0 C 66 0 74 10 76 18 C 90 18 98 32 92 44 C 100 54 94 70 80 70 "
     "C 74 76 64 76 58 72 L 58 92 C 58 96 64 98 70 100 L 50 100",
     true, true, false},
    {"fir", "M 50 0 L 70 28 L 62 28 L 82 54 L 72 54 L 96 82 L 58 82 L 58 100 L 50 100", true, true,
     false},
    {"house", "M 50 2 L 70 18 L 70 6 L 82 6 L 82 28 L 98 42 L 88 42 L 88 100 L 50 100", true, true,
     false},
    {"key",
     "M 22 20 C 36 20 44 32 44 40 L 100 40 L 100 54 L 92 54 L 92 66 L 82 66 L 82 54 "
     "L 74 54 L 74 62 L 64 62 L 64 54 L 44 54 C 42 64 34 74 22 74 C 8 74 0 62 0 47 "
     "C 0 32 10 20 22 20 Z",
     false, true, true},
    {"bell",
     "M 50 0 C 56 0 58 4 58 8 C 74 12 78 30 78 48 C 78 66 84 74 96 82 L 96 88 L 60 88 "
     "C 60 96 56 100 50 100",
     true, true, false},
    {"moon",
     "M 56 0 C 20 4 2 30 2 54 C 2 82 26 100 54 100 C 72 100 88 90 96 76 "
     "C 60 86 36 66 36 44 C 36 22 48 8 56 0 Z",
     false, true, true},
    {"umbrella",
     "M 50 0 C 80 0 100 24 100 48 C 92 42 84 42 76 48 C 70 42 62 42 56 48 L 56 88 "
     "C 56 96 62 96 64 90 L 66 84 L 74 86 L 72 94 C 68 104 46 104 44 90 L 44 48 "
     "C 38 42 30 42 24 48 C 16 42 8 42 0 48 C 0 24 20 0 50 0 Z",
     false, true, false},
    {"teapot",
     "M 44 8 C 44 2 56 2 56 8 C 56 12 54 14 52 16 C 68 16 76 24 78 30 C 90 24 100 30 98 46 "
     "C 96 58 88 64 80 68 C 80 76 76 84 66 90 L 30 90 C 24 84 22 76 22 68 L 2 36 L 10 34 "
     "L 26 54 C 30 36 36 24 48 16 C 46 14 44 12 44 8 Z",
     false, true, false},
    {"mug",
     "M 8 14 L 74 14 L 74 30 C 92 28 100 40 98 54 C 96 70 84 76 72 76 C 70 86 66 94 58 96 "
     "L 24 96 C 14 94 8 84 8 72 Z",
     false, true, false},
    {"bulb", "M 50 0 C 76 0 92 18 92 40 C 92 56 80 64 70 74 L 70 90 C 66 98 58 100 50 100", true,
     false, false},
    {"anchor",
     "M 50 0 C 60 0 64 8 64 14 C 64 20 60 24 58 26 L 72 26 L 72 36 L 58 36 L 58 82 "
     "C 72 80 80 72 84 60 L 76 58 L 96 40 L 98 66 L 92 62 C 88 80 72 96 50 100",
     true, false, false},
    {"crown", "M 50 20 L 62 48 L 80 10 L 84 50 L 100 28 L 92 80 L 92 100 L 50 100", true, false,
     false},
    {"sailboat",
     "M 52 0 L 94 66 L 56 66 L 56 72 L 100 72 C 94 86 84 96 70 98 L 26 98 C 14 94 6 86 0 72 "
     "L 46 72 L 46 62 L 8 62 L 46 10 Z",
     false, true, false},
    {"drop", "M 50 0 C 62 22 86 44 86 66 C 86 88 70 100 50 100", true, true, false},
    {"cloud",
     "M 20 56 C 6 56 2 42 12 34 C 18 28 26 30 30 32 C 32 16 48 8 60 14 C 70 6 90 14 88 32 "
     "C 100 34 102 56 86 60 C 80 66 70 66 64 62 C 56 70 40 70 34 62 C 28 64 22 62 20 56 Z",
     false, true, false},
    {"sun", nullptr, false, false, false},
    {"gear", nullptr, false, false, false},
    {"flower", nullptr, false, false, false},
    {"clover",
     "M 50 44 C 34 30 30 10 44 6 C 48 4 50 8 50 8 C 50 8 52 4 56 6 C 70 10 66 30 50 44 "
     "C 66 30 86 30 92 44 C 96 54 86 58 84 58 C 86 60 94 66 88 76 C 80 88 62 76 54 52 "
     "C 58 70 62 86 72 98 L 64 100 C 54 88 50 72 48 56 C 40 76 22 88 12 76 "
     "C 6 66 14 60 16 58 C 14 58 4 54 8 44 C 14 30 34 30 50 44 Z "
     "M 50 34 C 58 34 63 40 63 47 C 63 54 58 60 50 60 C 42 60 37 54 37 47 C 37 40 42 34 50 34 Z",
     false, true, false},
    {"tulip",
     "M 50 14 L 60 0 C 66 8 68 14 68 20 L 82 8 C 86 24 84 40 76 50 C 70 58 62 60 56 60 "
     "L 56 74 C 66 66 78 64 88 66 C 80 78 68 84 56 86 L 56 100 L 50 100",
     true, false, false},
    {"acorn", "M 50 0 L 56 0 L 56 10 C 76 10 92 20 94 36 L 80 38 C 82 62 68 84 50 100", true, true,
     false},
    {"strawberry",
     "M 50 12 L 56 0 L 62 4 L 58 12 L 72 8 L 70 16 C 88 16 100 28 94 48 "
     "C 88 68 66 92 50 100",
     true, true, false},
    {"lemon",
     "M 2 50 C 0 44 6 38 14 36 C 24 18 44 12 62 14 C 80 16 92 30 94 40 C 100 42 102 52 96 56 "
     "C 92 72 76 86 54 86 C 34 86 18 76 12 64 C 6 62 2 56 2 50 Z",
     false, true, true},
    {"whale",
     "M 2 60 C 2 40 18 30 40 30 C 58 30 70 40 78 52 C 82 46 84 40 84 34 L 72 22 "
     "C 80 20 86 22 90 28 C 92 22 96 18 102 16 C 102 24 98 32 94 36 C 94 50 90 66 80 74 "
     "C 66 84 50 86 36 86 C 16 86 2 78 2 60 Z",
     false, true, false},
    {"turtle",
     "M 14 62 C 16 36 36 22 56 22 C 74 22 86 34 88 50 L 92 48 C 98 46 102 54 98 58 "
     "C 96 62 90 62 86 60 L 82 62 L 84 74 L 72 74 L 70 64 L 36 64 L 34 74 L 22 74 L 22 66 "
     "L 4 66 Z",
     false, true, false},
    {"elephant",
     "M 30 16 C 44 6 64 12 72 24 C 86 20 98 30 98 48 C 98 62 96 70 94 74 L 94 100 L 80 100 "
     "L 80 82 L 64 82 L 64 100 L 50 100 L 50 80 C 40 78 36 72 34 64 C 32 76 28 88 18 96 "
     "C 10 100 2 96 4 90 C 12 90 18 84 20 72 C 22 60 16 52 18 40 C 14 34 20 22 30 16 Z",
     false, true, false},
    {"owl",
     "M 50 20 C 56 20 64 14 70 4 C 74 12 76 20 76 28 C 90 40 90 66 82 82 L 84 96 "
     "L 64 92 C 58 96 54 98 50 98",
     true, false, false},
    {"penguin",
     "M 48 0 C 60 0 66 10 64 20 C 74 28 82 44 84 56 C 88 60 96 66 94 70 C 90 70 86 68 84 66 "
     "C 84 80 78 90 70 94 L 76 100 L 52 100 C 40 100 28 96 24 84 C 20 70 22 50 34 28 "
     "C 30 24 24 22 20 22 C 24 16 30 14 34 14 C 36 6 42 0 48 0 Z",
     false, true, false},
    {"snowman",
     "M 50 0 C 62 0 68 8 68 18 C 68 26 64 30 60 34 C 72 38 78 48 76 58 C 90 62 98 76 94 88 "
     "C 90 98 74 100 50 100",
     true, false, false},
    {"icecream", "M 50 0 C 62 0 68 8 66 16 C 78 16 86 26 84 36 C 84 42 80 44 76 44 L 50 100", true,
     false, false},
    {"guitar",
     "M 46 0 L 54 0 L 56 6 L 56 40 C 64 40 70 46 68 54 C 66 60 66 62 72 68 "
     "C 80 78 74 100 50 100",
     true, false, false},
    {"bone",
     "M 12 30 C 20 22 32 28 32 38 L 68 38 C 68 28 80 22 88 30 C 96 36 92 44 88 46 "
     "C 92 48 96 56 88 62 C 80 70 68 64 68 54 L 32 54 C 32 64 20 70 12 62 "
     "C 4 56 8 48 12 46 C 8 44 4 36 12 30 Z",
     false, false, true},
    {"mitten",
     "M 34 2 C 56 0 74 10 76 36 L 78 44 C 86 36 96 40 94 52 C 92 62 84 70 76 74 L 76 100 "
     "L 22 100 L 22 74 C 16 60 14 40 16 24 C 18 10 26 4 34 2 Z",
     false, true, false},
    {"boot",
     "M 24 0 L 56 0 L 56 50 C 68 56 84 58 94 66 C 100 72 100 84 96 90 L 96 100 L 24 100 "
     "L 20 90 Z",
     false, true, false},
};

// Bounds of the outline itself (curves sampled), in design units.
void OutlineBounds(const std::vector<TSeg>& segs, double& x0, double& y0, double& x1, double& y1)
{
    // The sentinels make the first point taken set all four bounds. An empty list leaves them at
    // ±1e9.
    x0 = y0 = 1e9;
    x1 = y1 = -1e9;
    TPt at;
    auto take = [&](TPt p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    };
    for (const TSeg& s : segs) {
        if (s.kind == 'Z')
            continue;
        // A curve is sampled at 64 steps, excluding t = 0, since the start point was taken with
        // the previous segment. The box therefore follows the drawn curve, not its control points,
        // which may lie further out.
        if (s.kind == 'C')
            for (int i = 1; i <= 64; ++i) {
                const double t = i / 64.0, u = 1 - t;
                take({u * u * u * at.x + 3 * u * u * t * s.c1.x + 3 * u * t * t * s.c2.x +
                          t * t * t * s.to.x,
                      u * u * u * at.y + 3 * u * u * t * s.c1.y + 3 * u * t * t * s.c2.y +
                          t * t * t * s.to.y});
            }
        else
            take(s.to);
        at = s.to;
    }
}

// ---------------------------------------------------------- metafile writer

class TEmf {
  public:
    // Builds one metafile in memory, writing every value little-endian. Records counts each Begin,
    // and main later patches that count into the header.
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void I16(int32_t v)
    {
        // Keeps only the low 16 bits, as the 16-bit point records need. Pixel coordinates here
        // stay within 0..149.
        const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
        bytes_.push_back(static_cast<uint8_t>(u));
        bytes_.push_back(static_cast<uint8_t>(u >> 8));
    }
    // Writes a record's type and declared byte size. The caller must then write exactly size - 8
    // more bytes; nothing here checks that the sizes agree.
    void Begin(uint32_t type, uint32_t size)
    {
        U32(type);
        U32(size);
        ++records_;
    }
    void Rect(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        I32(l);
        I32(t);
        I32(r);
        I32(b);
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }
    uint32_t Records() const { return records_; }

  private:
    std::vector<uint8_t> bytes_;
    uint32_t records_ = 0;
};

// Reference device of the drawings: 1000 pixels on 265 millimetres (96 dpi).
constexpr int32_t DEVICE_PX = 1000;
constexpr int32_t DEVICE_MM = 265;

// Turns one outline into a complete metafile: a header, state records, one path that is filled,
// cleanup, and an end record. It reports the picture's pixel width and height through W and H.
std::vector<uint8_t> WriteEmf(const std::vector<TSeg>& segs, int32_t& W, int32_t& H)
{
    double x0, y0, x1, y1;
    OutlineBounds(segs, x0, y0, x1, y1);
    // The longer side is mapped onto pixels 0..149, so it spans exactly FIGURE_SIDE pixels
    // inclusive. A box 100 wide and 80 high gives s = 1.49, W = 150 and H = lround(119.2) + 1 =
    // 120.
    const double s = (FIGURE_SIDE - 1) / std::max(x1 - x0, y1 - y0);
    W = static_cast<int32_t>(std::lround((x1 - x0) * s)) + 1;
    H = static_cast<int32_t>(std::lround((y1 - y0) * s)) + 1;
    auto px = [&](TPt p, int32_t& x, int32_t& y) {
        x = static_cast<int32_t>(std::lround((p.x - x0) * s));
        y = static_cast<int32_t>(std::lround((p.y - y0) * s));
    };
    TEmf e;
    // The bounds rectangle is inclusive pixels. For the frame, W = 150 gives 100 * 150 * 265 /
    // 1000 = 3975, so its right edge is 3974.
    e.Begin(EMR_HEADER, META_HEADER_SIZE);
    e.Rect(0, 0, W - 1, H - 1);
    // The frame: the same size in hundredths of a millimetre, inclusive.
    e.Rect(0, 0, static_cast<int32_t>(std::nearbyint(100.0 * W * DEVICE_MM / DEVICE_PX)) - 1,
           static_cast<int32_t>(std::nearbyint(100.0 * H * DEVICE_MM / DEVICE_PX)) - 1);
    e.U32(META_SIGNATURE);
    e.U32(0x10000); // version
    e.U32(0);       // file size, set below
    e.U32(0);       // record count, set below
    e.U32(2);       // handles (slot 0 and the brush), no reserved word
    e.U32(0);       // description: none
    e.U32(0);
    e.U32(0); // palette entries
    e.I32(DEVICE_PX);
    e.I32(DEVICE_PX);
    e.I32(DEVICE_MM);
    e.I32(DEVICE_MM);

    // Text mapping mode makes one logical unit one pixel, so the coordinates written below are
    // device pixels.
    e.Begin(EMR_SETMAPMODE, 12);
    e.U32(META_MM_TEXT);
    e.Begin(EMR_SETPOLYFILLMODE, 12);
    e.U32(META_WINDING);
    // Creates a solid brush in handle slot 1, the only slot the header's handle count of 2 leaves
    // besides slot 0.
    e.Begin(EMR_CREATEBRUSHINDIRECT, 24);
    e.U32(1);
    e.U32(META_BS_SOLID);
    e.U32(0); // black
    e.U32(0);
    // Fills with the new brush and selects the stock null pen, so only the fill is drawn and no
    // edge is stroked.
    e.Begin(EMR_SELECTOBJECT, 12);
    e.U32(1);
    e.Begin(EMR_SELECTOBJECT, 12);
    e.U32(META_STOCK | META_NULL_PEN);
    // Moves, lines, curves and closes between BEGINPATH and ENDPATH only build the path; FILLPATH
    // below paints it using the winding fill mode set earlier.
    e.Begin(EMR_BEGINPATH, 8);
    for (size_t i = 0; i < segs.size(); ++i) {
        const TSeg& sg = segs[i];
        int32_t x, y;
        if (sg.kind == 'M') {
            px(sg.to, x, y);
            e.Begin(EMR_MOVETOEX, 16);
            e.I32(x);
            e.I32(y);
        } else if (sg.kind == 'L') {
            px(sg.to, x, y);
            e.Begin(EMR_LINETO, 16);
            e.I32(x);
            e.I32(y);
        } else if (sg.kind == 'Z') {
            e.Begin(EMR_CLOSEFIGURE, 8);
        } else {
            // A run of curves in one record.
            size_t j = i;
            while (j < segs.size() && segs[j].kind == 'C')
                ++j;
            std::vector<int32_t> pts;
            for (size_t k = i; k < j; ++k)
                for (const TPt& p : {segs[k].c1, segs[k].c2, segs[k].to}) {
                    px(p, x, y);
                    pts.push_back(x);
                    pts.push_back(y);
                }
            const uint32_t count = static_cast<uint32_t>(pts.size() / 2);
            e.Begin(EMR_POLYBEZIERTO16, 28 + 4 * count);
            // The record's bounds cover every point it carries, control points included.
            int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
            for (size_t k = 0; k < pts.size(); k += 2) {
                l = std::min(l, pts[k]);
                r = std::max(r, pts[k]);
                t = std::min(t, pts[k + 1]);
                b = std::max(b, pts[k + 1]);
            }
            e.Rect(l, t, r, b);
            e.U32(count);
            for (int32_t v : pts)
                e.I16(v);
            // Jumps past the curves just written; the loop's increment then lands on the first
            // segment that is not a curve.
            i = j - 1;
        }
    }
    e.Begin(EMR_ENDPATH, 8);
    // The fill record carries the picture's whole pixel bounds.
    e.Begin(EMR_FILLPATH, 24);
    e.Rect(0, 0, W - 1, H - 1);
    // Puts the stock brush back before deleting brush 1, so the brush is not deleted while it is
    // still selected.
    e.Begin(EMR_SELECTOBJECT, 12);
    e.U32(META_STOCK | META_BLACK_BRUSH);
    e.Begin(EMR_DELETEOBJECT, 12);
    e.U32(1);
    // End record: no palette entries, a palette offset of 16, and a trailing size of 20 that
    // repeats the record's own length.
    e.Begin(EMR_EOF, 20);
    e.U32(0);
    e.U32(16);
    e.U32(20);
    std::vector<uint8_t>& b = e.Bytes();
    auto put = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Offsets 48 and 52 are the file-size and record-count placeholders written after the version;
    // they can be filled only now that everything else is written.
    put(48, static_cast<uint32_t>(b.size()));
    put(52, e.Records());
    return b;
}

// Every closed outline the same way round, so that overlapping outlines
// (a hub over the joins of petals) add up under the winding rule.
std::vector<TSeg> Clockwise(const std::vector<TSeg>& segs)
{
    // Splits the segments into outlines at each 'M' and assumes every outline starts with one.
    std::vector<TSeg> out;
    size_t start = 0;
    while (start < segs.size()) {
        size_t end = start + 1;
        while (end < segs.size() && segs[end].kind != 'M')
            ++end;
        // Twice the signed area of the outline with its curves sampled.
        double area = 0;
        TPt at = segs[start].to, first = at;
        auto edge = [&](TPt p) {
            area += at.x * p.y - p.x * at.y;
            at = p;
        };
        for (size_t k = start + 1; k < end; ++k) {
            const TSeg& sg = segs[k];
            if (sg.kind == 'C')
                for (int i = 1; i <= 16; ++i) {
                    const double t = i / 16.0, u = 1 - t;
                    edge({u * u * u * segs[k - 1].to.x + 3 * u * u * t * sg.c1.x +
                              3 * u * t * t * sg.c2.x + t * t * t * sg.to.x,
                          u * u * u * segs[k - 1].to.y + 3 * u * u * t * sg.c1.y +
                              3 * u * t * t * sg.c2.y + t * t * t * sg.to.y});
                }
            else if (sg.kind == 'L')
                edge(sg.to);
        }
        edge(first);
        // A zero area counts as clockwise and is kept as written.
        if (area >= 0) {
            out.insert(out.end(), segs.begin() + long(start), segs.begin() + long(end));
        } else {
            // Walked backwards: each segment runs to its predecessor's end.
            std::vector<TSeg> body;
            for (size_t k = start + 1; k < end; ++k)
                if (segs[k].kind != 'Z')
                    body.push_back(segs[k]);
            // The reversed outline starts where the old one ended. A lone move with no body just
            // moves and closes.
            TSeg m{'M', {}, {}, body.empty() ? segs[start].to : body.back().to};
            out.push_back(m);
            for (size_t k = body.size(); k-- > 0;) {
                TSeg r = body[k];
                // Each segment now runs back to its predecessor's end, and the first one back to
                // the original move; swapping the controls keeps curves the same shape while they
                // are walked backwards.
                r.to = k == 0 ? segs[start].to : body[k - 1].to;
                if (r.kind == 'C')
                    std::swap(r.c1, r.c2);
                out.push_back(r);
            }
            out.push_back({'Z', {}, {}, {}});
        }
        start = end;
    }
    return out;
}

std::vector<TSeg> Outline(const TDrawing& d)
{
    // Built-in shapes are dispatched by name. Star, sun and gear are single outlines returned
    // without direction checks, while the flower's petals and hub overlap and so go through
    // Clockwise.
    if (!d.path) {
        if (std::strcmp(d.name, "star") == 0)
            return Star();
        if (std::strcmp(d.name, "sun") == 0)
            return Sun();
        if (std::strcmp(d.name, "gear") == 0)
            return Gear();
        // Petals and a round heart over their joins.
        std::vector<TSeg> f = Flower(6, 18, 62, 0.45);
        const std::vector<TSeg> hub = Flower(8, 24, 24, 0.3);
        f.insert(f.end(), hub.begin(), hub.end());
        return Clockwise(f);
    }
    std::vector<TSeg> segs = Parse(d.path, d.name);
    // Mirroring comes before Clockwise, so the direction is judged on the whole closed outline
    // rather than on the half.
    return Clockwise(d.symmetric ? Mirror(segs) : segs);
}

// ----------------------------------------------------------------- preview

class TSheet : public IMetaCanvas {
  public:
    // A white RGB canvas that the game's metafile player paints into, three bytes to each pixel.
    TSheet(int32_t w, int32_t h) : w_(w), h_(h), rgb_(size_t(w) * h * 3, 255) {}
    // Fills pixels x0 through x1 inclusive on row y, with no clipping of its own. The colour's low
    // byte goes to red, the next to green and the third to blue.
    void Span(int32_t y, int32_t x0, int32_t x1, int32_t colour) override
    {
        for (int32_t x = x0; x <= x1; ++x) {
            uint8_t* p = &rgb_[(size_t(y) * w_ + x) * 3];
            p[0] = static_cast<uint8_t>(colour);
            p[1] = static_cast<uint8_t>(colour >> 8);
            p[2] = static_cast<uint8_t>(colour >> 16);
        }
    }
    bool Write(const char* path)
    {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(w_);
        image.height = static_cast<png_uint_32>(h_);
        image.format = PNG_FORMAT_RGB;
        // Writes 8-bit RGB rows with a stride of three bytes to each pixel, using libpng's
        // simplified API; a zero result means the write failed.
        return png_image_write_to_file(&image, path, 0, rgb_.data(), w_ * 3, nullptr) != 0;
    }

  private:
    int32_t w_, h_;
    std::vector<uint8_t> rgb_;
};

} // namespace

int main(int argc, char** argv)
{
    const char* out = nullptr;
    const char* preview = nullptr;
    // Takes one positional output path and an optional "--preview" with its value. A second
    // positional argument, another dash argument or a "--preview" without a value all end in the
    // usage message.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--preview") == 0 && i + 1 < argc)
            preview = argv[++i];
        else if (!out && argv[i][0] != '-')
            out = argv[i];
        else {
            std::fprintf(stderr, "Usage: gen-figures OUT.dat [--preview SHEET.png]\n");
            return 2;
        }
    }
    if (!out) {
        std::fprintf(stderr, "Usage: gen-figures OUT.dat [--preview SHEET.png]\n");
        return 2;
    }
    const int32_t n = static_cast<int32_t>(std::size(DRAWINGS));
    std::vector<std::vector<uint8_t>> emfs;
    std::vector<int32_t> widths, heights;
    for (const TDrawing& d : DRAWINGS) {
        int32_t w, h;
        emfs.push_back(WriteEmf(Outline(d), w, h));
        widths.push_back(w);
        heights.push_back(h);
    }
    // Layout: the 8 magic bytes and a 32-bit count, then one 40-byte entry for each figure, then
    // the metafiles in table order.
    std::vector<uint8_t> file(FIGURE_MAGIC, FIGURE_MAGIC + 8);
    auto u32 = [&file](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(static_cast<uint32_t>(n));
    // This assumes FIGURE_HEADER_SIZE and FIGURE_ENTRY_SIZE equal the 12 header bytes and the 40
    // entry bytes written here. Each next offset adds the size of the metafile before it.
    uint32_t offset = static_cast<uint32_t>(FIGURE_HEADER_SIZE + n * FIGURE_ENTRY_SIZE);
    for (int32_t i = 0; i < n; ++i) {
        u32(offset);
        u32(static_cast<uint32_t>(emfs[size_t(i)].size()));
        u32(static_cast<uint32_t>(widths[size_t(i)]));
        u32(static_cast<uint32_t>(heights[size_t(i)]));
        // Each entry is offset, size, width and height, 16 zero bytes, then the flipV and flipH
        // bytes, then 6 zero bytes.
        file.insert(file.end(), 16, 0);
        file.push_back(DRAWINGS[i].flipV ? 1 : 0);
        file.push_back(DRAWINGS[i].flipH ? 1 : 0);
        file.insert(file.end(), 6, 0);
        offset += static_cast<uint32_t>(emfs[size_t(i)].size());
    }
    for (const std::vector<uint8_t>& e : emfs)
        file.insert(file.end(), e.begin(), e.end());

    // What the game will read: every figure must come back.
    TFigureTable table;
    std::string error;
    // The bytes go through the game's own reader before anything is written. A failed load or a
    // different figure count stops the program with exit code 1, so no output file is written in
    // that case.
    if (ReadFigureData(file.data(), file.size(), table, &error) != FIG_LOADED ||
        table.Count() != n) {
        std::fprintf(stderr, "gen-figures: the file does not read back: %s\n", error.c_str());
        return 1;
    }
    // Any failure to open, write or close the file is reported as one error with exit code 1.
    FILE* f = std::fopen(out, "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "gen-figures: cannot write %s\n", out);
        return 1;
    }
    std::printf("%s: %d figures, %zu bytes\n", out, n, file.size());

    if (preview) {
        // Cells are 160 pixels square, with the figure inset 5 pixels, in 8 columns. The 47
        // drawings here fill 6 rows, giving a sheet of 1280 x 960.
        const int32_t cell = FIGURE_SIDE + 10, cols = 8;
        const int32_t rows = (n + cols - 1) / cols;
        TSheet sheet(cols * cell, rows * cell);
        for (int32_t i = 0; i < n; ++i) {
            TMetaTarget t;
            t.left = (i % cols) * cell + 5;
            t.top = (i / cols) * cell + 5;
            t.width = widths[size_t(i)];
            t.height = heights[size_t(i)];
            // The clip rectangle is exactly the figure's own pixel box inside its cell.
            t.clipLeft = t.left;
            t.clipTop = t.top;
            t.clipRight = t.left + t.width - 1;
            t.clipBottom = t.top + t.height - 1;
            t.colour = 0x503010;
            // Plays the drawing decoded by the read-back above, not the raw bytes, so the sheet
            // shows what the game's reader produced; table.Drawings is indexed in DRAWINGS order.
            MetaPlay(table.Drawings[size_t(i)], t, sheet);
        }
        if (!sheet.Write(preview)) {
            std::fprintf(stderr, "gen-figures: cannot write %s\n", preview);
            return 1;
        }
    }
    return 0;
}
