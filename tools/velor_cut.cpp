// velor-cut: cuts a picture the way a new game does and writes the cut map,
// a coloured piece map and the assembled picture as PNG files. For looking at
// cuts, comparing runs (the cut map is byte-identical for the same picture,
// choices and seed) and timing the cutter outside the game.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/game.h"
#include "base/errorkeys.h"
#include "cutting/cut.h"
#include "cutting/level.h"
#include "cutting/looks.h"
#include "cutting/rotate.h"
#include "cutting/shapes.h"
#include "platform/bmpfile.h"
#include "platform/jpeg.h"
#include "platform/png.h"
#include "tools/toolmessage.h"

namespace fs = std::filesystem;

namespace {

// Argument errors exit with 2; every other failure in main exits with 1, and paint errors are only
// reported.
constexpr int EXIT_BAD_ARGS = 2;

const char* const USAGE =
    "Usage: velor-cut PICTURE --style N --level L --seed S [options] --out DIR\n"
    "\n"
    "Cuts PICTURE (JPEG, PNG or BMP) into jigsaw pieces as a new game does and\n"
    "writes three lossless PNG files into DIR:\n"
    "  cutmap.png     the raw cut map, every byte as the cutter left it (blue =\n"
    "                 the piece's region code, red 128, black bands right and below)\n"
    "  pieces.png     each piece in its own colour, outlines drawn\n"
    "  assembled.png  the pieces assembled: the picture with the piece outlines,\n"
    "                 or, with --emboss or --wood, with those looks\n"
    "It prints the level table of the picture, the pieces, the paint errors, the\n"
    "attempts of the artistic cut and the time of each stage.\n"
    "\n"
    "Options:\n"
    "  --style N       shape style 0..6 (0..3 artistic, 4..6 grid)\n"
    "  --level L       piece size 0..13 (0 = smallest pieces)\n"
    "  --seed S        game seed, a whole number (-2147483648..4294967295)\n"
    "  --border        cut with a 20-pixel frame piece\n"
    "  --rotate        also make the quarter-turned copies of picture and cut map\n"
    "  --emboss E      emboss style 0..3 (0 none, 1 paper, 2 cardboard, 3 fat card)\n"
    "  --wood W        wood style 0..2 (0 none, 1 wood, 2 shadows)\n"
    "  --out DIR       output folder, created when missing\n"
    "  --resources DIR folder holding knob-profiles.png (default: the program's\n"
    "                  resources folder)\n"
    "  --figures FILE  figure data file of style 3 (default: pic_velor.dat beside\n"
    "                  the program, or in the installed data folder)\n"
    "  --help          this text\n"
    "\n"
    "Exit codes: 0 cut and written (paint errors are reported, not fatal), 1 the\n"
    "picture cannot be read or cut or an output cannot be written, 2 bad arguments.\n";

// style and level start at -1 and haveSeed at false so that ParseArgs can tell these required
// options were never given; empty resourceDir and figureFile are filled in main by FindResources
// and FindFigures.
struct TOptions {
    std::string picture;
    std::string outDir;
    std::string resourceDir;
    std::string figureFile;
    int32_t style = -1;
    int32_t level = -1;
    bool haveSeed = false;
    uint32_t seed = 0;
    bool border = false;
    bool rotate = false;
    int32_t emboss = 0;
    int32_t wood = 0;
};

int BadArgs(const std::string& why)
{
    std::fprintf(stderr, "velor-cut: %s\nTry 'velor-cut --help'.\n", why.c_str());
    return EXIT_BAD_ARGS;
}

// Parses with 64-bit strtoll so that the --seed range from INT32_MIN to UINT32_MAX fits. The whole
// text must be consumed, errno must stay zero, and the bounds are inclusive.
bool ParseInt(const char* text, int64_t low, int64_t high, int64_t& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high)
        return false;
    out = v;
    return true;
}

// Returns -1 when the options are fine, else the exit code.
int ParseArgs(int argc, char** argv, TOptions& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // value advances i past the option's value when there is one, so the loop never reads that
        // value again as an option or a picture; at the end of the arguments it returns null.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        // number prints its message through BadArgs itself and returns only false, so each caller
        // returns EXIT_BAD_ARGS on its own.
        auto number = [&](const char* name, int64_t low, int64_t high, int64_t& out) {
            const char* v = value();
            if (!v) {
                BadArgs(std::string(name) + " needs a value");
                return false;
            }
            if (!ParseInt(v, low, high, out)) {
                BadArgs(std::string(name) + " must be a whole number from " + std::to_string(low) +
                        " to " + std::to_string(high) + ", not '" + v + "'");
                return false;
            }
            return true;
        };
        int64_t n = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a == "--style") {
            if (!number("--style", 0, 6, n))
                return EXIT_BAD_ARGS;
            o.style = static_cast<int32_t>(n);
        } else if (a == "--level") {
            if (!number("--level", 0, LEVEL_COUNT - 1, n))
                return EXIT_BAD_ARGS;
            o.level = static_cast<int32_t>(n);
        } else if (a == "--seed") {
            // Negative seeds wrap when cast to uint32_t, so --seed -1 cuts exactly as --seed
            // 4294967295; accepting both ranges lets either spelling of a seed work.
            if (!number("--seed", INT32_MIN, UINT32_MAX, n))
                return EXIT_BAD_ARGS;
            o.seed = static_cast<uint32_t>(n);
            o.haveSeed = true;
        } else if (a == "--emboss") {
            if (!number("--emboss", 0, 3, n))
                return EXIT_BAD_ARGS;
            o.emboss = static_cast<int32_t>(n);
        } else if (a == "--wood") {
            if (!number("--wood", 0, 2, n))
                return EXIT_BAD_ARGS;
            o.wood = static_cast<int32_t>(n);
        } else if (a == "--border") {
            o.border = true;
        } else if (a == "--rotate") {
            o.rotate = true;
        } else if (a == "--out" || a == "--resources") {
            // An empty folder name is refused like a missing one, since an empty outDir or
            // resourceDir means the option was not given.
            const char* v = value();
            if (!v || !*v)
                return BadArgs(a + " needs a folder");
            (a == "--out" ? o.outDir : o.resourceDir) = v;
        } else if (a == "--figures") {
            const char* v = value();
            if (!v || !*v)
                return BadArgs(a + " needs a file");
            o.figureFile = v;
        } else if (a.size() > 1 && a[0] == '-') {
            return BadArgs("unknown option '" + a + "'");
        } else if (o.picture.empty()) {
            o.picture = a;
        } else {
            return BadArgs("more than one picture given ('" + o.picture + "', '" + a + "')");
        }
    }
    // The required options are checked only after the whole command line has been read, so they
    // may appear in any order.
    if (o.picture.empty())
        return BadArgs("no picture given");
    if (o.style < 0)
        return BadArgs("--style is required");
    if (o.level < 0)
        return BadArgs("--level is required");
    if (!o.haveSeed)
        return BadArgs("--seed is required");
    if (o.outDir.empty())
        return BadArgs("--out is required");
    return -1;
}

// The file is read whole, up to BMP_MAX_FILE_SIZE, and its first bytes alone pick the decoder. The
// file name's extension plays no part, and a file that matches none of the three decoders is
// refused as not a picture.
bool ReadPicture(const std::string& path, TMyBmp& out, TMessage& error)
{
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, BMP_MAX_FILE_SIZE, data, &error))
        return false;
    TMyBmp decoded;
    bool ok = false;
    const uint8_t pngMagic[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        ok = JpegDecodeMemory(data.data(), data.size(), decoded, &error);
    else if (data.size() >= 8 && std::memcmp(data.data(), pngMagic, 8) == 0)
        ok = BmpLoadPng(decoded, data.data(), data.size(), &error);
    else if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M')
        ok = BmpReadMemory(data.data(), data.size(), decoded, &error);
    else
        error = ErrorMessage(MS_NotAPicture);
    if (!ok)
        return false;
    // The game plays 24-bit pictures.
    if (!BmpCopyFromBitmap(out, decoded))
        return Fail(&error, MS_NoMemoryForPicture);
    return true;
}

// The folder of the running program, read from the /proc/self/exe link; when that link cannot be
// read, the current folder is used.
std::string ProgramDir()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// Beside the program in a build tree, under share/ when installed.
std::string FindResources()
{
    // The first candidate folder that holds the knob profile file wins. When neither does, the
    // build-tree path is returned anyway, and the failed load in main then only prints a warning.
    const fs::path dir = ProgramDir();
    for (const fs::path& p :
         {dir / "resources", dir / ".." / "share" / "velor-jigsaw" / "resources"}) {
        std::error_code ec;
        if (fs::exists(p / KNOB_PROFILES_FILE, ec))
            return p.string();
    }
    return (dir / "resources").string();
}

// The installation data folder holds the figure data file; in a build tree
// it is mirrored beside the programs.
std::string FindFigures()
{
    // Same search for the figure data file; when neither copy exists, the path beside the program
    // is returned even though nothing is there.
    const fs::path dir = ProgramDir();
    for (const fs::path& p :
         {dir / "pic_velor.dat", dir / ".." / "share" / "velor-jigsaw" / "pic_velor.dat"}) {
        std::error_code ec;
        if (fs::exists(p, ec))
            return p.string();
    }
    return (dir / "pic_velor.dat").string();
}

// Shows the game's messages on the terminal.
class TPrintFrontEnd : public TSilentFrontEnd {
  public:
    // Each message is printed to stderr, and the answer is left to the silent front end, so the
    // printing does not change what the cutter is told.
    int ShowMsg(const std::string& text, int flags) override
    {
        std::fprintf(stderr, "velor-cut: message: %s\n", text.c_str());
        return TSilentFrontEnd::ShowMsg(text, flags);
    }
};

// RGB rows, top row first.
bool WritePng(const std::string& path, int32_t w, int32_t h, const std::vector<uint8_t>& rgb,
              TMessage& error)
{
    return PngWriteRgbFile(path, w, h, rgb, &error);
}

// Which piece each picture pixel belongs to (-1 for none).
std::vector<int32_t> OwnerMap(const TGame& g)
{
    const JIG_P& p = g.CurJigP;
    const TMyBmp& m = g.MaskBmp[0];
    // Every pixel starts as -1. Each piece then scans its bounding box, clipped to the picture,
    // and claims the pixels whose cut-map blue byte equals its region code; where boxes overlap
    // and codes match, the piece with the higher index wins.
    std::vector<int32_t> owner(static_cast<size_t>(p.ImageW) * p.ImageH, -1);
    for (int32_t k = 0; k < p.TotalTileNum; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        const int32_t l = std::max(t.pieceLeft, 0), top = std::max(t.pieceTop, 0);
        const int32_t r = std::min(t.pieceLeft + t.pieceWidth, p.ImageW) - 1;
        const int32_t b = std::min(t.pieceTop + t.pieceHeight, p.ImageH) - 1;
        for (int32_t y = top; y <= b; ++y)
            for (int32_t x = l; x <= r; ++x)
                if (BmpPixelPtr(m, x, y)[0] == t.regionCode)
                    owner[static_cast<size_t>(y) * p.ImageW + x] = k;
    }
    return owner;
}

bool IsOutline(const std::vector<int32_t>& owner, int32_t W, int32_t H, int32_t x, int32_t y)
{
    // Only the right and lower neighbours are compared, so each boundary is marked one pixel wide
    // on its left or upper side. A change to or from -1 also counts, and the bottom-right pixel is
    // never an outline.
    const int32_t o = owner[static_cast<size_t>(y) * W + x];
    return (x + 1 < W && owner[static_cast<size_t>(y) * W + x + 1] != o) ||
           (y + 1 < H && owner[static_cast<size_t>(y + 1) * W + x] != o);
}

// A well-spread colour per piece: hues stepped by the golden angle.
void PieceHue(int32_t k, uint8_t rgb[3])
{
    // The fractional part of k times the golden ratio gives a hue in 0..6, whose integer part
    // picks the HSV sector; saturation cycles through 0.55..0.90 and value through 0.70..0.95. For
    // k = 0: h = 0, s = 0.55, v = 0.95, so r = 0.95 and g = b = 0.4275, which truncate to 242,
    // 109, 109.
    const double h = std::fmod(k * 0.618033988749895, 1.0) * 6.0;
    const double s = 0.55 + 0.35 * ((k * 7) % 5) / 4.0, v = 0.95 - 0.25 * ((k * 3) % 4) / 3.0;
    const int32_t sector = static_cast<int32_t>(h);
    const double f = h - sector;
    const double pp = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r, g, b;
    switch (sector) {
    case 0:
        r = v, g = t, b = pp;
        break;
    case 1:
        r = q, g = v, b = pp;
        break;
    case 2:
        r = pp, g = v, b = t;
        break;
    case 3:
        r = pp, g = q, b = v;
        break;
    case 4:
        r = t, g = pp, b = v;
        break;
    default:
        r = v, g = pp, b = q;
        break;
    }
    rgb[0] = static_cast<uint8_t>(r * 255);
    rgb[1] = static_cast<uint8_t>(g * 255);
    rgb[2] = static_cast<uint8_t>(b * 255);
}

// The solved picture as the play field paints it: pieces in drawing order at
// their places, each pixel of a piece from the picture (raised or lowered by
// the emboss), each pixel of its band in the wood colour or as a shadow over
// what lies below. RGB rows, top row first.
void RenderLooks(const TGame& g, std::vector<uint8_t>& rgb)
{
    const JIG_P& p = g.CurJigP;
    const int32_t W = p.ImageW, H = p.ImageH, len = g.Opt.WoodLen;
    const TMyBmp& pic = g.PicBmp[0];
    const TMyBmp& map = g.MaskBmp[0];
    const TMyBmp& layer = g.WoodBmp[0];
    const bool emboss = g.Opt.EmbossStyle != 0;
    const bool wood = g.Opt.WoodStyle != 0 && layer.bits && len > 0;
    rgb.assign(static_cast<size_t>(W) * H * 3, 0);
    // The whole picture starts in the default background, split from DEFAULT_BKG with its low byte
    // as red.
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = DEFAULT_BKG & 0xFF;
        rgb[i + 1] = (DEFAULT_BKG >> 8) & 0xFF;
        rgb[i + 2] = (DEFAULT_BKG >> 16) & 0xFF;
    }
    int32_t woodRgb[3];
    ColorSplit(g.Opt.WoodColor, woodRgb[0], woodRgb[1], woodRgb[2]);
    // t is the shadow step per band distance. With WoodLen 5 it is 112 / 4 = 28, so a code of 1
    // gives shade 128 and halves the pixel, while code 5 gives shade 16 and keeps 240/256 of it.
    const int32_t t = len > 1 ? 112 / (len - 1) : 0;
    // Pieces are painted in the game's drawing order, so a later piece's pixels and bands cover
    // those of earlier ones.
    for (int32_t o = 0; o < p.TotalTileNum; ++o) {
        const int32_t k = g.Order[static_cast<size_t>(o)].index;
        const TILE_P& piece = g.Pieces[static_cast<size_t>(k)];
        // The scan reaches len pixels past the piece's right and lower edges, where its band can
        // lie, and is clipped to the picture.
        const int32_t x1 = std::min(piece.pieceLeft + piece.pieceWidth + len, W);
        const int32_t y1 = std::min(piece.pieceTop + piece.pieceHeight + len, H);
        for (int32_t y = std::max(piece.pieceTop, 0); y < y1; ++y)
            for (int32_t x = std::max(piece.pieceLeft, 0); x < x1; ++x) {
                uint8_t* d = &rgb[(static_cast<size_t>(y) * W + x) * 3];
                const uint8_t* m = BmpPixelPtr(map, x, y);
                // For a pixel of the piece, the picture's bytes are swapped into RGB order. With
                // an emboss, the cut map's red byte minus 128 brightens or darkens all three
                // channels.
                if (m[0] == piece.regionCode) {
                    const uint8_t* s = BmpPixelPtr(pic, x, y);
                    const int32_t e = emboss ? m[2] - 128 : 0;
                    d[0] = ClampByte(s[2] + e);
                    d[1] = ClampByte(s[1] + e);
                    d[2] = ClampByte(s[0] + e);
                    continue;
                }
                if (!wood)
                    continue;
                const uint8_t* w = BmpPixelPtr(layer, x, y);
                // A band pixel counts only when the wood layer's slots hold every bit of this
                // piece's woodBit; a code of 0 means no band here.
                if ((WoodSlots(w) & piece.woodBit) != piece.woodBit)
                    continue;
                const int32_t code = WoodCode(w, piece.woodSlot);
                if (code == 0)
                    continue;
                for (int32_t c = 0; c < 3; ++c) {
                    // Style 1 paints the wood colour 10 levels darker per code step; any other
                    // style darkens what is already there by shade/256.
                    if (g.Opt.WoodStyle == 1) {
                        d[c] = ClampByte(woodRgb[c] - 10 * (code - 1));
                    } else {
                        const int32_t shade = ClampRange(128 - t * (code - 1), 0, 256);
                        d[c] = static_cast<uint8_t>((d[c] * (256 - shade)) >> 8);
                    }
                }
            }
    }
}

using TClock = std::chrono::steady_clock;

// Milliseconds since t0, as a fraction, for the timing lines.
double MsSince(TClock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    TOptions o;
    const int parsed = ParseArgs(argc, argv, o);
    if (parsed >= 0)
        return parsed;
    if (o.resourceDir.empty())
        o.resourceDir = FindResources();
    if (o.figureFile.empty())
        o.figureFile = FindFigures();

    TGame g;
    TPrintFrontEnd frontEnd;
    // The game's messages during the cut go through TPrintFrontEnd to stderr.
    g.FrontEnd = &frontEnd;
    g.Files.sPicDat = o.figureFile;
    TMessage error;

    auto t0 = TClock::now();
    TMyBmp picture;
    if (!ReadPicture(o.picture, picture, error)) {
        std::fprintf(stderr, "velor-cut: %s: %s\n", o.picture.c_str(),
                     ToolMessageText(error).c_str());
        return 1;
    }
    const double msDecode = MsSince(t0);
    // A missing knob profile file is not fatal: the cut goes on and only the warning is printed.
    if (!LoadKnobProfiles(o.resourceDir, g.KnobProfiles, &error))
        std::fprintf(stderr, "velor-cut: warning: %s; grid edges are drawn as curves\n",
                     ToolMessageText(error).c_str());
    std::printf("picture: %s, %d x %d\n", o.picture.c_str(), picture.width, picture.height);

    // The open dialog's parameters for this picture and these choices.
    t0 = TClock::now();
    JIG_P p;
    p.ImageW = picture.width;
    p.ImageH = picture.height;
    p.FitToScreen = 0;
    p.Level = o.level;
    p.BorderStyle = o.border ? 1 : 0;
    p.ShapeStyle = static_cast<uint8_t>(o.style);
    p.Rotate = o.rotate ? 1 : 0;
    LEVEL_P table[LEVEL_COUNT];
    // The level table is built for all levels and printed in full before the chosen level is
    // applied, so it shows even when that level is then refused.
    BuildLevelTable(table, p.ImageW, p.ImageH, p.ShapeStyle, p.BorderStyle);
    for (int32_t l = 0; l < LEVEL_COUNT; ++l) {
        const LEVEL_P& e = table[l];
        std::printf("level %d: tile %d mask %d margin %d cols %d rows %d pieces %d\n", l, e.TileS,
                    e.MaskS, e.MarginS, e.TilePX, e.TilePY, e.total);
    }
    // ApplyLevel's false result is reported as too many pieces; a level that yields no piece at
    // all is a separate failure, checked next.
    const bool playable = ApplyLevel(p, table);
    const double msLevels = MsSince(t0);
    if (!playable) {
        std::fprintf(stderr, "velor-cut: level %d has %d pieces; the game allows at most %d\n",
                     o.level, p.TotalTileNum, MAX_PIECES_PER_GAME);
        return 1;
    }
    if (p.TileNum <= 0) {
        std::fprintf(stderr, "velor-cut: the picture is too small for a single piece at level %d\n",
                     o.level);
        return 1;
    }
    // The same 32 bits are kept as the signed game seed, and the generator is seeded right before
    // the cut, so runs with equal inputs draw the same numbers.
    p.GameSeed = static_cast<int32_t>(o.seed);
    g.CurJigP = p;
    g.Rnd.Seed(o.seed);
    // The picture is moved into the game; the local bitmap is not used after this.
    g.PicBmp[0] = std::move(picture);
    AllocPieces(g, p.TotalTileNum + 1);

    TCutStats stats;
    t0 = TClock::now();
    const TCutResult result = CutJigsaw(CutJobOf(g), &stats);
    const double msCut = MsSince(t0);
    // Only CUT_IMPOSSIBLE stops the tool; any other result goes on to the statistics and the
    // outputs.
    if (result == CUT_IMPOSSIBLE) {
        std::fprintf(stderr, "velor-cut: the picture cannot be cut with these choices\n");
        return 1;
    }
    std::printf("pieces: %d\n", g.CurJigP.TotalTileNum);
    std::printf("paint errors: %d\n", stats.paintErrors);
    if (stats.paintErrors > 0)
        std::printf("last paint error: piece %d at %d, %d\n", stats.errorIndex, stats.errorX,
                    stats.errorY);
    std::printf("attempts: %d\n", stats.attempts);
    // The figure line is printed for style 3 only, and the edge line for styles 0..3, the artistic
    // ones.
    if (o.style == 3)
        std::printf("figures: %d%s (attempts failed in edge adaptation: %d, %d with 100, %d "
                    "with 101)%s\n",
                    stats.figures, stats.figureData ? "" : " (no figure data)", stats.adaptFailures,
                    stats.adaptNoFigure, stats.adaptNoOutline,
                    stats.figuresDropped ? "; cut without figures" : "");
    if (o.style < 4)
        std::printf("edges: %d knobs, %d straight%s\n", stats.knobs, stats.straight,
                    stats.gridCells ? " (grid cells: no Voronoi build succeeded)" : "");
    std::printf("holes filled: %d, pixels despeckled: %d\n", stats.holesFilled, stats.despeckled);

    double msRotate = 0;
    // The quarter-turned copies are made after the cut and before any file is written, and their
    // time is kept apart from the cut's.
    if (o.rotate) {
        t0 = TClock::now();
        if (!MakeRotations(CutJobOf(g))) {
            std::fprintf(stderr, "velor-cut: out of memory for the turned copies\n");
            return 1;
        }
        msRotate = MsSince(t0);
    }

    t0 = TClock::now();
    std::error_code ec;
    fs::create_directories(o.outDir, ec);
    // An existing file of that name leaves ec clear but fails is_directory, so both checks are
    // needed.
    if (ec || !fs::is_directory(o.outDir)) {
        std::fprintf(stderr, "velor-cut: cannot create %s: %s\n", o.outDir.c_str(),
                     ec.message().c_str());
        return 1;
    }
    const JIG_P& cp = g.CurJigP;
    const TMyBmp& map = g.MaskBmp[0];
    const fs::path out = o.outDir;
    bool written = true;
    {
        // The cut map is written at its own size, which includes the bands right and below, so
        // cutmap.png can be larger than the other two PNGs. Each pixel's stored bytes are reversed
        // into RGB order, so the PNG shows the region code as blue.
        std::vector<uint8_t> rgb(static_cast<size_t>(map.width) * map.height * 3);
        uint8_t* d = rgb.data();
        for (int32_t y = 0; y < map.height; ++y)
            for (int32_t x = 0; x < map.width; ++x, d += 3) {
                const uint8_t* s = BmpPixelPtr(map, x, y);
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        written =
            written && WritePng((out / "cutmap.png").string(), map.width, map.height, rgb, error);
    }
    // The owner map is built inside the write timing, so "time write" includes it.
    const std::vector<int32_t> owner = OwnerMap(g);
    const int32_t W = cp.ImageW, H = cp.ImageH;
    // Each later stage runs only if every earlier write succeeded, so error keeps the first
    // failure and no later file is tried.
    if (written) {
        std::vector<uint8_t> rgb(static_cast<size_t>(W) * H * 3);
        std::vector<uint8_t> colours(static_cast<size_t>(cp.TotalTileNum) * 3);
        for (int32_t k = 0; k < cp.TotalTileNum; ++k)
            PieceHue(k, &colours[static_cast<size_t>(k) * 3]);
        // With a frame, the last piece is painted mid grey (96) instead of a hue.
        if (cp.BorderStyle == 1 && cp.TotalTileNum > 0)
            std::memset(&colours[static_cast<size_t>(cp.TotalTileNum - 1) * 3], 96, 3);
        uint8_t* d = rgb.data();
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x, d += 3) {
                // Pixels of no piece are white and outlines black; all other pixels take their
                // piece's hue.
                const int32_t k = owner[static_cast<size_t>(y) * W + x];
                if (k < 0)
                    d[0] = 255, d[1] = 255, d[2] = 255; // belongs to no piece
                else if (IsOutline(owner, W, H, x, y))
                    d[0] = d[1] = d[2] = 0;
                else
                    std::memcpy(d, &colours[static_cast<size_t>(k) * 3], 3);
            }
        written = WritePng((out / "pieces.png").string(), W, H, rgb, error);
    }
    double msWrite = MsSince(t0);

    // The looks change the cut map's red bytes: only after it was written.
    double msLooks = 0;
    const bool looks = o.emboss != 0 || o.wood != 0;
    if (written && looks) {
        t0 = TClock::now();
        g.Opt.EmbossStyle = static_cast<uint8_t>(o.emboss);
        g.Opt.WoodStyle = static_cast<uint8_t>(o.wood);
        // One Jig: the solved picture, without bands between its pieces.
        for (int32_t k = 0; k < cp.TotalTileNum; ++k)
            g.Pieces[static_cast<size_t>(k)].group = 0;
        BuildLooks(CutJobOf(g));
        msLooks = MsSince(t0);
    }
    if (written) {
        t0 = TClock::now();
        std::vector<uint8_t> rgb;
        if (looks) {
            RenderLooks(g, rgb);
        } else {
            const TMyBmp& pic = g.PicBmp[0];
            rgb.resize(static_cast<size_t>(W) * H * 3);
            uint8_t* d = rgb.data();
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x, d += 3) {
                    const uint8_t* s = BmpPixelPtr(pic, x, y);
                    // Outlines darken the picture so they show on light and dark.
                    const int32_t shift = IsOutline(owner, W, H, x, y) ? 2 : 0;
                    // Outline pixels are shifted right by 2, keeping a quarter of their
                    // brightness: 200 becomes 50.
                    d[0] = static_cast<uint8_t>(s[2] >> shift);
                    d[1] = static_cast<uint8_t>(s[1] >> shift);
                    d[2] = static_cast<uint8_t>(s[0] >> shift);
                }
        }
        // assembled.png is written at picture size even with looks, since RenderLooks fills
        // exactly W x H pixels.
        written = WritePng((out / "assembled.png").string(), W, H, rgb, error);
        msWrite += MsSince(t0);
    }
    // One message covers whichever write failed; the files written before it stay in the folder.
    if (!written) {
        std::fprintf(stderr, "velor-cut: %s\n", ToolMessageText(error).c_str());
        return 1;
    }

    std::printf("time decode: %.1f ms\n", msDecode);
    std::printf("time levels: %.1f ms\n", msLevels);
    std::printf("time cut: %.1f ms\n", msCut);
    // Stages the cutter did not time (zero seconds) are left out; stage times arrive in seconds
    // and are printed in milliseconds.
    for (int32_t s = 0; s < CUT_STAGE_COUNT; ++s)
        if (stats.seconds[s] > 0)
            std::printf("time cut %s: %.1f ms\n", CutStageName(s), stats.seconds[s] * 1000);
    if (o.rotate)
        std::printf("time rotations: %.1f ms\n", msRotate);
    if (looks)
        std::printf("time looks: %.1f ms\n", msLooks);
    std::printf("time write: %.1f ms\n", msWrite);
    return 0;
}
