// velor-make-jigsaw: makes a jigsaw file (".vlr") from a JPEG, PNG, BMP or
// WebP picture, the way the sample jigsaws are made (tools/make-samples.sh)
// and the game's New Jigsaw from Picture makes the player's own.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/jigfile.h"
#include "files/jigmaker.h"
#include "platform/bmpfile.h"
#include "tools/toolmessage.h"

namespace {

// Exit code 1 covers both a picture that MakeJigsawFromFile refuses and any failed file write; 0
// also ends --help and --version, and every argument error goes through BadArgs to EXIT_BAD_ARGS.
constexpr int EXIT_REFUSED = 1;
constexpr int EXIT_BAD_ARGS = 2;

// The limits are spelt out from the game's own constants.
std::string Usage()
{
    // The numbers in the text come from the game's constants on each call; the millions figure is
    // an integer division, so a pixel cap that is not a whole million is shown rounded down.
    return "Usage: velor-make-jigsaw PICTURE OUT.vlr [options]\n"
           "\n"
           "Makes a jigsaw file for Velor Jigsaw Holvane from PICTURE (JPEG, PNG, BMP or\n"
           "WebP): the picture as a JPEG (or, with --bmp, as a BMP), a thumbnail of at\n"
           "most 180 x 135 pixels and an info text shown with the game. A photo is\n"
           "turned upright the way its camera recorded (its Exif orientation).\n"
           "\n"
           "A picture whose longer side is above " +
           std::to_string(JIG_DEFAULT_MAX_SIDE) +
           " pixels, the size of the sample\n"
           "jigsaws, is scaled down to that by default, every pixel of the result the\n"
           "average of the area it covers. The game plays larger pictures, but their\n"
           "games need much memory and write large saved games: a 7000 x 5000 photo\n"
           "kept at its size takes about 1.8 GB and over 200 MB per saved game.\n"
           "\n"
           "Options:\n"
           "  --info TEXT       the info text (default: the picture's file name without\n"
           "                    extension); line breaks in TEXT are kept\n"
           "  --max-side N      scale the picture down so its longer side is at most N\n"
           "                    pixels, " +
           std::to_string(JIG_MIN_SIDE) + " to " + std::to_string(JIG_MAX_SIDE) + " (default " +
           std::to_string(JIG_DEFAULT_MAX_SIDE) +
           "); a smaller\n"
           "                    picture keeps its size\n"
           "  --bmp             store the picture as a 24-bit BMP (lossless, larger)\n"
           "  --quality Q       JPEG quality of picture and thumbnail, 1..100 (default 88)\n"
           "  --code TEXT       the file's code, 0 to 9 characters (default: none)\n"
           "  --thumb-out FILE  also write the thumbnail JPEG to FILE\n"
           "  --help            this text\n"
           "  --version         the program's version\n"
           "\n"
           "A picture that is smaller than " +
           std::to_string(JIG_MIN_SIDE) + " x " + std::to_string(JIG_MIN_SIDE) +
           " pixels after scaling is refused,\n"
           "and so is one that is still larger than the game can play (a side above\n" +
           std::to_string(JIG_MAX_SIDE) + " pixels or more than " +
           std::to_string(PICTURE_MAX_PIXELS / 1'000'000) +
           " million pixels in all).\n"
           "Exit codes: 0 written, 1 the picture was refused or a file could not be\n"
           "read or written, 2 bad arguments.\n";
}

// Filled only by ParseArgs: picture and out are the two plain arguments in the order given, an
// empty thumbOut means no separate thumbnail file, and make keeps its own defaults for every
// option not given.
struct TOptions {
    std::string picture;
    std::string out;
    std::string thumbOut;
    TJigMakeOptions make;
};

int BadArgs(const std::string& why)
{
    std::fprintf(stderr, "velor-make-jigsaw: %s\nTry 'velor-make-jigsaw --help'.\n", why.c_str());
    return EXIT_BAD_ARGS;
}

// Accepts a base-10 number only when strtol consumes the whole text, leaves errno at zero and
// returns a value within low..high inclusive: "88" passes for 1..100, while "8x", "" and "101"
// fail. out is left untouched on failure.
bool ParseInt(const char* text, long low, long high, long& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high)
        return false;
    out = v;
    return true;
}

// Matches the extension case-insensitively and needs at least one character before it that is not
// a slash: "Mona.VLR" passes, while ".vlr" (too short) and "dir/.vlr" fail.
bool EndsWithVlr(const std::string& path)
{
    if (path.size() < 5)
        return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".vlr" && path[path.size() - 5] != '/';
}

// Returns -1 when the options are fine, else the exit code.
int ParseArgs(int argc, char** argv, TOptions& o)
{
    std::vector<std::string> names;
    bool haveInfo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The value for an option that takes one. Only the explicit ++i in those branches consumes
        // it, so at the last argument it is null and the missing value is caught.
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        // Help and version end parsing at once with exit 0, whatever follows; an earlier bad
        // argument has already returned.
        if (a == "--help" || a == "-h") {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("velor-make-jigsaw %s\n", VELOR_VERSION);
            return 0;
        } else if (a == "--bmp") {
            o.make.StoreBmp = true;
        } else if (a == "--info" || a == "--code" || a == "--thumb-out") {
            if (!next)
                return BadArgs(a + " needs a value");
            ++i;
            if (a == "--info") {
                o.make.Info = next;
                // Remembering that --info was given lets an empty text be refused after the loop
                // instead of falling back to the default file name.
                haveInfo = true;
            } else if (a == "--code") {
                o.make.Code = next;
                // The length is counted in bytes of the string, so a multi-byte character counts
                // more than once.
                if (o.make.Code.size() > static_cast<size_t>(JIG_CODE_MAX))
                    return BadArgs("--code may have at most 9 characters");
            } else {
                o.thumbOut = next;
            }
        } else if (a == "--max-side" || a == "--quality") {
            // One branch serves both numeric options, each with its own inclusive range; the
            // chosen field is then assigned through a conditional lvalue.
            const bool side = a == "--max-side";
            const long low = side ? JIG_MIN_SIDE : 1;
            const long high = side ? JIG_MAX_SIDE : 100;
            if (!next)
                return BadArgs(a + " needs a value");
            if (!ParseInt(next, low, high, n))
                return BadArgs(a + " must be a whole number from " + std::to_string(low) + " to " +
                               std::to_string(high) + ", not '" + next + "'");
            ++i;
            (side ? o.make.MaxSide : o.make.Quality) = static_cast<int32_t>(n);
        } else if (a.size() > 1 && a[0] == '-') {
            return BadArgs("unknown option '" + a + "'");
        } else {
            names.push_back(a);
        }
    }
    // Plain arguments may come before, between or after options, but exactly two are needed: the
    // picture first, then the jigsaw file. A lone "-" also counts as a plain argument.
    if (names.size() != 2)
        return BadArgs("give a picture and the jigsaw file to write");
    o.picture = names[0];
    o.out = names[1];
    if (!EndsWithVlr(o.out))
        return BadArgs("the jigsaw file's name must end in .vlr: '" + o.out + "'");
    if (haveInfo && o.make.Info.empty())
        return BadArgs("--info needs a text");
    // -1 is the signal to go on, because 0 is a real exit code here after --help or --version.
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    TOptions o;
    const int parsed = ParseArgs(argc, argv, o);
    if (parsed >= 0)
        return parsed;

    TJigMade made;
    TMessage error;
    if (!MakeJigsawFromFile(o.picture, o.make, made, &error)) {
        std::fprintf(stderr, "velor-make-jigsaw: %s: %s\n", o.picture.c_str(),
                     ToolMessageText(error).c_str());
        return EXIT_REFUSED;
    }
    // The jigsaw file is written before the thumbnail, so a failed thumbnail write leaves the .vlr
    // in place and still exits with 1.
    if (!WriteFileAtomic(o.out, made.File, &error)) {
        std::fprintf(stderr, "velor-make-jigsaw: %s\n", ToolMessageText(error).c_str());
        return EXIT_REFUSED;
    }
    if (!o.thumbOut.empty() && !WriteFileAtomic(o.thumbOut, made.Thumb, &error)) {
        std::fprintf(stderr, "velor-make-jigsaw: %s\n", ToolMessageText(error).c_str());
        return EXIT_REFUSED;
    }
    std::string scaled;
    // Compares the final size with the source size. A picture that came out 2800 x 2000 from a
    // 7000 x 5000 source adds ", scaled down from 7000 x 5000" to the summary line.
    if (made.Width != made.SourceW || made.Height != made.SourceH)
        scaled = ", scaled down from " + std::to_string(made.SourceW) + " x " +
                 std::to_string(made.SourceH);
    std::printf("%s: %d x %d picture (%s%s), %d x %d thumbnail, %zu bytes\n", o.out.c_str(),
                made.Width, made.Height, o.make.StoreBmp ? "BMP" : "JPEG", scaled.c_str(),
                made.ThumbW, made.ThumbH, made.File.size());
    return 0;
}
