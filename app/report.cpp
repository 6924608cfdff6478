/*
 * Builds a plain-text system report as a list of lines, then writes it to a file. ReportLines puts
 * the sections in a fixed order: a header with the date, the version and the exe path; a jigsaw
 * section only while a jigsaw is loaded; the options; the screen, OS, system and memory facts from
 * TMachineFacts; and a closing rule. Small formatters keep each entry to a single "name = value"
 * line, and text values pass through OneLine on the way. WriteReport takes the finished lines and
 * sends them through TSaveFile, committing only after every line is written. Any failure becomes a
 * keyed error message.
 */
#include "app/report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/game.h"
#include "base/errorkeys.h"
#include "platform/savefile.h"
#include "play/field.h"
#include "play/join.h"
#include "ui/lang.h"

#ifndef VELOR_VERSION
// Used when the build defines no version, so the report always has a non-empty version line.
#define VELOR_VERSION "0.0.0"
#endif
#ifndef VELOR_RELEASE_DATE
// Without a build-supplied date the line reads "Release date: " with nothing after it.
#define VELOR_RELEASE_DATE ""
#endif

namespace {

// RULE frames the whole report, at the top and after the last section. SUB_RULE separates the
// option groups inside the Options section.
const char* const RULE = "========================================";
const char* const SUB_RULE = "----------";

// The format attribute lets the compiler check the arguments against the format string at each
// call. The result is capped at 255 characters. vsnprintf returns the length the full text would
// have had, so for a 300-character result n is 300 and only sizeof buf - 1 = 255 characters are
// kept. A negative n, meaning an output error, gives an empty string.
__attribute__((format(printf, 1, 2))) std::string Fmt(const char* fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    // n excludes the terminating NUL and may exceed the buffer. The text actually in buf is cut to
    // fit, with room kept for the terminator.
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        return {};
    return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n)
                                                                : sizeof buf - 1);
}

// A value on one report line: control characters (a line break in a file
// name, say) become '?', so every line of the file is one the report made;
// so do the upper bytes of text that is not UTF-8, keeping the file valid.
std::string OneLine(std::string_view s)
{
    // Validity is decided once for the whole value. In valid UTF-8 the multibyte characters
    // survive. In any other text every byte from 0x80 up becomes '?', including bytes that would
    // form a valid sequence on their own.
    const bool utf8 = IsValidUtf8(s);
    std::string out(s);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        // Example: "a\tb" becomes "a?b". DEL (0x7F) is replaced like the other control bytes.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && !utf8))
            c = '?';
    }
    return out;
}

// Only the value goes through OneLine; names are literals written in this file.
std::string Named(const char* name, std::string_view value)
{
    return std::string(name) + " = " + OneLine(value);
}

// Numbers are written in full decimal. Callers pass bools as 1 or 0, so flags read "name = 1" or
// "name = 0".
std::string Named(const char* name, int64_t value)
{
    return std::string(name) + " = " + std::to_string(value);
}

std::string Hex(const char* name, int32_t value)
{
    // The cast to uint32_t first makes a negative value print as its 32-bit pattern: -1 gives
    // "FFFFFFFF", 255 gives "FF". There is no "0x" prefix and no leading zeros.
    return Fmt("%s = %X", name, static_cast<unsigned>(static_cast<uint32_t>(value)));
}

// Byte counts as the report prints them: whole kilobytes, then megabytes.
double Megabytes(uint64_t bytes)
{
    // The integer division drops the bytes below a whole kilobyte before the division by 1024.0.
    // For example, 1,572,864 bytes gives 1536 KB, which gives 1.5. And 1,048,575 bytes gives 1023
    // KB, which gives 0.999 rather than 1.0.
    return static_cast<double>(bytes / 1024) / 1024.0;
}

// Takes g without const, unlike AddOptions, because it hands g to CountJigs and SolvedFigures.
void AddJigsaw(std::vector<std::string>& out, TGame& g)
{
    const FILE_NAMES& f = g.Files;
    const JIG_P& p = g.CurJigP;
    // Every section heading is wrapped in blank lines: blank, heading, blank.
    out.insert(out.end(), {"", "------ Jigsaw ------", ""});
    // File names go through OneLine because a name holding a line break would otherwise split into
    // extra report lines.
    out.push_back("sJig: " + OneLine(f.sJig));
    out.push_back("sSolve: " + OneLine(f.sSolve));
    out.push_back("sJigName: " + OneLine(f.sJigName));
    out.push_back(Named("GameSeed", p.GameSeed));
    out.push_back(Fmt("ImageW = %d, ImageH = %d", p.ImageW, p.ImageH));
    out.push_back(Fmt("JigsL = %d, JigsT = %d", p.JigsL, p.JigsT));
    out.push_back(Fmt("MaskS = %d, TileS = %d", p.MaskS, p.TileS));
    out.push_back(Fmt("TilePX = %d, TilePY = %d", p.TilePX, p.TilePY));
    out.push_back(Fmt("PicPX = %d, PicPY = %d", p.PicPX, p.PicPY));
    out.push_back(Fmt("TileNum = %d, TotalTileNum = %d", p.TileNum, p.TotalTileNum));
    out.push_back(Named("Level", p.Level));
    out.push_back(Named("Rotate", p.Rotate));
    out.push_back(Named("BorderStyle", p.BorderStyle));
    out.push_back(Named("ShapeStyle", p.ShapeStyle));
    out.push_back(Named("SpreadOut", p.SpreadOut));
    out.push_back(Named("FitToScreen", p.FitToScreen));
    out.push_back(Named("SideNum", p.SideNum));
    out.push_back(Named("Jigs in MW_SIDE0", CountJigs(g, MW_SIDE0)));
    out.push_back(Named("Jigs in MW_SIDE1", CountJigs(g, MW_SIDE1)));
    // The four pockets are addressed as MW_POCKET0 + k for k from 0 to 3, one line each.
    for (int32_t k = 0; k < 4; ++k)
        out.push_back(Fmt("Jigs in MW_POCKET%d = %d", k, CountJigs(g, MW_POCKET0 + k)));
    // Both start at -1, so -1 is what the report shows for any figure SolvedFigures leaves unset.
    int32_t unsolved = -1, percent = -1;
    SolvedFigures(g, unsolved, percent);
    out.push_back(Named("iUnsolvedNum", unsolved));
    out.push_back(Named("iSolvedPercent", percent));
}

void AddOptions(std::vector<std::string>& out, const TGame& g)
{
    const PLAY_SCHEME& pl = g.Play;
    // Within this section each option group is introduced by SUB_RULE followed by a line with the
    // group's name.
    out.insert(out.end(), {"", "------ Options ------", ""});
    out.push_back(Hex("lBkg", g.lBkg));
    out.insert(out.end(), {SUB_RULE, "AutoSave"});
    out.push_back(Named("AutoSave_bEnabled", g.AutoSave_bEnabled ? 1 : 0));
    out.push_back(Named("AutoSave_iIntervalMin", g.AutoSave_iIntervalMin));
    out.insert(out.end(), {SUB_RULE, "Sound"});
    out.push_back(Named("CB_SoundPlay", g.bSoundPlay ? 1 : 0));
    out.insert(out.end(), {SUB_RULE, "Visual"});
    out.push_back(Named("EmbossStyle", g.Opt.EmbossStyle));
    out.push_back(Named("WoodStyle", g.Opt.WoodStyle));
    out.push_back(Hex("WoodColor", g.Opt.WoodColor));
    out.push_back(Named("CB_VisualShowJoin", g.bShowConj ? 1 : 0));
    out.push_back(Named("FullScreen", g.bFullScreen ? 1 : 0));
    out.insert(out.end(), {SUB_RULE, "Play"});
    // An unknown button code gives an empty name, so the line reads "RotCW_Button = ". The shift
    // names start with a space, so shift bit 0 reads "RotCW_Shift =  ssShift" with two spaces, and
    // no bits reads "RotCW_Shift = ".
    out.push_back(Named("RotCW_Button", ButtonName(pl.RotCW_Button)));
    out.push_back(Named("RotCW_Shift", ShiftNames(pl.RotCW_Shift)));
    out.push_back(Named("RotCCW_Button", ButtonName(pl.RotCCW_Button)));
    out.push_back(Named("RotCCW_Shift", ShiftNames(pl.RotCCW_Shift)));
    out.push_back(Named("MoveOW_Button", ButtonName(pl.MoveOW_Button)));
    out.push_back(Named("MoveOW_Shift", ShiftNames(pl.MoveOW_Shift)));
    out.push_back(Named("bSingleWin", pl.bSingleWin ? 1 : 0));
    out.push_back(Named("bClickToDrag", pl.bClickToDrag ? 1 : 0));
    out.push_back(Named("iStuckKoef", g.Opt.iStuckKoef));
    out.insert(out.end(), {SUB_RULE, "Language"});
    // The language name and the download source are text values and go through OneLine.
    out.push_back(Named("sCurLang", g.Lang.sCurLang));
    out.push_back(Named("ShowQuickHelp", g.bQuickHelp ? 1 : 0));
    out.insert(out.end(), {SUB_RULE, "Download"});
    out.push_back(Named("sDnSrc", g.Opt.sDnSrc));
    out.push_back(Named("bUseSecure", g.Opt.bUseSecure ? 1 : 0));
    out.push_back(Named("iSecureMethodInd", g.Opt.iSecureMethodInd));
}

// Appends four sections (Screen, OS, System, Memory). Apart from WinDir and SysDir, every field is
// printed even when empty.
void AddMachine(std::vector<std::string>& out, const TMachineFacts& m)
{
    out.insert(out.end(), {"", "------ Screen ------", ""});
    out.push_back(Fmt("ScreenW = %d, ScreenH = %d", m.ScreenW, m.ScreenH));
    out.push_back(Named("BitsPerPixel", m.BitsPerPixel));
    out.push_back(Named("Planes", m.Planes));

    out.insert(out.end(), {"", "------ OS ------", ""});
    out.push_back(Named("ProductName", m.ProductName));
    out.push_back(Named("EditionID", m.EditionID));
    out.push_back(Named("CompositionEditionID", m.CompositionEditionID));
    out.push_back(Named("DisplayVersion", m.DisplayVersion));
    out.push_back(Named("CurrentBuild", m.CurrentBuild));
    out.push_back(Named("CurrentBuildNumber", m.CurrentBuildNumber));
    out.push_back(Named("CurrentMajorVersionNumber", m.CurrentMajorVersionNumber));
    out.push_back(Named("CurrentMinorVersionNumber", m.CurrentMinorVersionNumber));
    // WinDir and SysDir are the only OS lines dropped entirely when their value is empty.
    if (!m.WinDir.empty())
        out.push_back(Named("WinDir", m.WinDir));
    if (!m.SysDir.empty())
        out.push_back(Named("SysDir", m.SysDir));

    out.insert(out.end(), {"", "------ System ------", ""});
    out.push_back(Named("SystemProductName", m.SystemProductName));
    out.push_back(Named("SystemManufacturer", m.SystemManufacturer));
    out.push_back(Named("CPU", m.CPU));
    // A bare label line that heads the two processor lines after it.
    out.push_back("CentralProcessor0");
    out.push_back(Named("Identifier", m.Identifier));
    out.push_back(Named("ProcessorNameString", m.ProcessorNameString));

    out.insert(out.end(), {"", "------ Memory ------", ""});
    // The percent sign comes in through %s, so the format needs no escaped "%%". A load of 42
    // prints "Memory Load = 42%".
    out.push_back(Fmt("Memory Load = %d%s", m.MemoryLoad, "%"));
    // Totals and the page-file figures print whole megabytes. Available physical and virtual
    // memory print three decimals.
    out.push_back(Fmt("Total Physical = %0.0f Mb", Megabytes(m.TotalPhys)));
    out.push_back(Fmt("Avail Physical = %0.3f Mb", Megabytes(m.AvailPhys)));
    out.push_back(Fmt("Total Virtual  = %0.0f Mb", Megabytes(m.TotalVirtual)));
    out.push_back(Fmt("Avail Virtual  = %0.3f Mb", Megabytes(m.AvailVirtual)));
    out.push_back(Fmt("Total PageFile = %0.0f Mb", Megabytes(m.TotalPageFile)));
    out.push_back(Fmt("Avail PageFile = %0.0f Mb", Megabytes(m.AvailPageFile)));
    // One line per entry of FreeSpace, in its order. The drive name is quoted and passed through
    // OneLine.
    for (const TDriveFree& d : m.FreeSpace)
        out.push_back("\"" + OneLine(d.Drive) + "\"" +
                      Fmt(" drive free space = %0.0f Mb", Megabytes(d.FreeBytes)));
}

} // namespace

std::string ButtonName(int button)
{
    switch (button) {
    case 0:
        return "mbLeft";
    case 1:
        return "mbRight";
    case 2:
        return "mbMiddle";
    default:
        return {};
    }
}

std::string ShiftNames(int shift)
{
    // Each name begins with a space, so concatenating them needs no separator. The index is the
    // bit number.
    static const char* const NAMES[] = {" ssShift", " ssAlt",    " ssCtrl",  " ssLeft",
                                        " ssRight", " ssMiddle", " ssDouble"};
    std::string s;
    // Only bits 0 to 6 are looked at; higher bits add nothing. For example, shift 5 (bits 0 and 2)
    // gives " ssShift ssCtrl".
    for (int bit = 0; bit < 7; ++bit)
        if (shift & (1 << bit))
            s += NAMES[bit];
    return s;
}

std::vector<std::string> ReportLines(TGame& g, const TMachineFacts& m)
{
    std::vector<std::string> out;
    // 160 is only a capacity hint; a longer report just reallocates.
    out.reserve(160);
    out.insert(out.end(), {RULE, std::string(PRODUCT_TITLE) + " System Report", ""});
    // The date is machine-supplied text, so it is reduced to one line like the other values.
    out.push_back("Date: " + OneLine(m.Date));
    out.push_back("");
    out.insert(out.end(), {"------ Program ------", ""});
    // The version and release date are build macros and are appended without OneLine.
    out.push_back(std::string("Version: ") + VELOR_VERSION);
    out.push_back(std::string("Release date: ") + VELOR_RELEASE_DATE);
    out.push_back(Named("Exe path", m.ExePath));
    // The exe date line is left out when no date is known; the exe path line is always present.
    if (!m.ExeDate.empty())
        out.push_back(Named("Exe date", m.ExeDate));
    // The jigsaw section is added only when g.Files.bJigLoaded is set. Options and machine facts
    // follow in every report.
    if (g.Files.bJigLoaded)
        AddJigsaw(out, g);
    AddOptions(out, g);
    AddMachine(out, m);
    // Closes the report with a blank line and the same rule it opened with.
    out.insert(out.end(), {"", RULE});
    return out;
}

bool WriteReport(const std::string& path, const std::vector<std::string>& lines, TMessage& error,
                 ISaveFaults* faults)
{
    // Clearing error first means a successful call leaves an empty message behind.
    error = TMessage{};
    // An empty path fails before any file is touched. MS_NoReportName takes no arguments.
    if (path.empty())
        return Fail(&error, MS_NoReportName);
    TSaveFile file(path, faults);
    // Stream is asked for only after a successful Open. A failed Open leaves f null and skips the
    // writing loop.
    std::FILE* f = file.Open() ? file.Stream() : nullptr;
    if (f) {
        // Stream errors stick to the stream; Commit reports them.
        for (const std::string& line : lines) {
            std::fwrite(line.data(), 1, line.size(), f);
            std::fputc('\n', f);
        }
    }
    // A failed Open and a failed Commit share one message. Its two arguments are the path and the
    // strerror text of file.Error().
    if (!f || !file.Commit())
        return Fail(&error, MS_CantWriteReport, path, std::strerror(file.Error()));
    return true;
}
