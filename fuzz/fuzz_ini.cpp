// The settings reader: any file must read without a fault, give values in
// their ranges, and survive a save and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/game.h"
#include "files/settings.h"
#include "platform/ini.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Both games get these same folders before SetDefaultSettings, so the first read and the read-back
// start from equal state and any difference comes from the settings text alone.
void SetFolders(TGame& g)
{
    g.Files.sUserJigDir = "/home/p/Jigsaws/";
    g.Files.sSolveDir = "/home/p/Saved Games/";
    g.Files.sLangDir = "/nonexistent/language/";
}

// Each value ReadSettings keeps must lie in its range, whatever the file held. The flags must be 0
// or 1. WoodLen must agree with the length WoodLenOfStyle gives for the chosen style. The language
// name must be non-empty and hold no '/'.
void CheckRanges(const TGame& g)
{
    Check(g.DefJigP.Rotate <= 1 && g.DefJigP.FitToScreen <= 1);
    Check(g.DefJigP.BorderStyle <= 1 && g.DefJigP.SpreadOut <= 1);
    Check(g.DefJigP.ShapeStyle <= MAX_SHAPE_STYLE);
    Check(g.DefJigP.Level >= 0 && g.DefJigP.Level <= MAX_LEVEL);
    Check(g.AutoSave_iIntervalMin >= MIN_AUTOSAVE_MIN &&
          g.AutoSave_iIntervalMin <= MAX_AUTOSAVE_MIN);
    Check(g.Opt.EmbossStyle <= MAX_EMBOSS_STYLE && g.Opt.WoodStyle <= MAX_WOOD_STYLE);
    Check(g.Opt.WoodLen == WoodLenOfStyle(g.Opt.WoodStyle));
    Check(g.Opt.WoodColor >= 0 && g.Opt.WoodColor <= 0xFFFFFF);
    Check(g.Opt.iStuckKoef >= MIN_STUCK_KOEF && g.Opt.iStuckKoef <= MAX_STUCK_KOEF);
    Check(g.Opt.iSecureMethodInd >= 0 && g.Opt.iSecureMethodInd <= MAX_SECURE_METHOD);
    const PLAY_SCHEME& p = g.Play;
    Check(p.RotCW_Button <= MAX_BUTTON_CODE && p.RotCCW_Button <= MAX_BUTTON_CODE &&
          p.MoveOW_Button <= MAX_BUTTON_CODE);
    Check(p.RotCW_Shift <= MAX_SHIFT_CODE && p.RotCCW_Shift <= MAX_SHIFT_CODE &&
          p.MoveOW_Shift <= MAX_SHIFT_CODE);
    // Same reads LastFiles only below this count, so a count out of 0..4 is caught here first.
    Check(g.LastFileNum >= 0 && g.LastFileNum <= 4);
    Check(!g.Lang.sCurLang.empty() && g.Lang.sCurLang.find('/') == std::string::npos);
}

// Compares the fields the save-and-reload must keep. The recent files are compared only up to a's
// LastFileNum; that count was already found equal in both games, or the loop never runs.
bool Same(const TGame& a, const TGame& b)
{
    const JIG_P& x = a.DefJigP;
    const JIG_P& y = b.DefJigP;
    bool same =
        x.Rotate == y.Rotate && x.BorderStyle == y.BorderStyle && x.ShapeStyle == y.ShapeStyle &&
        x.Level == y.Level && x.SpreadOut == y.SpreadOut && x.FitToScreen == y.FitToScreen &&
        a.AutoSave_bEnabled == b.AutoSave_bEnabled &&
        a.AutoSave_iIntervalMin == b.AutoSave_iIntervalMin && a.bSoundPlay == b.bSoundPlay &&
        a.Opt.EmbossStyle == b.Opt.EmbossStyle && a.Opt.WoodStyle == b.Opt.WoodStyle &&
        a.Opt.WoodColor == b.Opt.WoodColor && a.bShowConj == b.bShowConj &&
        a.bFullScreen == b.bFullScreen && a.Play.RotCW_Button == b.Play.RotCW_Button &&
        a.Play.RotCW_Shift == b.Play.RotCW_Shift && a.Play.RotCCW_Button == b.Play.RotCCW_Button &&
        a.Play.RotCCW_Shift == b.Play.RotCCW_Shift &&
        a.Play.MoveOW_Button == b.Play.MoveOW_Button &&
        a.Play.MoveOW_Shift == b.Play.MoveOW_Shift && a.Play.bSingleWin == b.Play.bSingleWin &&
        a.Play.bClickToDrag == b.Play.bClickToDrag && a.Opt.iStuckKoef == b.Opt.iStuckKoef &&
        a.LastFileNum == b.LastFileNum && a.Lang.sCurLang == b.Lang.sCurLang &&
        a.bQuickHelp == b.bQuickHelp && a.Opt.sDnSrc == b.Opt.sDnSrc &&
        a.Opt.bUseSecure == b.Opt.bUseSecure && a.Opt.iSecureMethodInd == b.Opt.iSecureMethodInd;
    for (int32_t k = 0; same && k < a.LastFileNum; ++k)
        same = a.LastFiles[k].sPath == b.LastFiles[k].sPath &&
               a.LastFiles[k].sName == b.LastFiles[k].sName;
    return same;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Oversized inputs are skipped before anything is loaded.
    if (size > INI_MAX_FILE_SIZE)
        return 0;
    TIniFile ini;
    // The load result is ignored on purpose: even a file that reads unclean must still give
    // settings within their ranges.
    IniLoadMemory(ini, std::string_view(reinterpret_cast<const char*>(data), size));

    TGame g;
    SetFolders(g);
    // Defaults come before the file, so any setting the file lacks or refuses keeps its default.
    SetDefaultSettings(g);
    ReadSettings(g, ini);
    CheckRanges(g);

    // Lookups with names taken from the file itself.
    for (std::size_t i = 0; i + 2 < ini.Lines.size() && i < 8; ++i)
        IniReadStr(ini, ini.Lines[i], ini.Lines[i + 1], ini.Lines[i + 2], "");

    // The settings go back into the ini built from the fuzz input. That ini is saved to text and
    // loaded again, and the reloaded lines must equal the written ones exactly.
    WriteSettings(g, ini);
    TIniFile saved;
    IniLoadMemory(saved, IniSaveMemory(ini));
    Check(saved.Lines == ini.Lines);
    TGame back;
    SetFolders(back);
    SetDefaultSettings(back);
    ReadSettings(back, saved);
    Check(Same(g, back));
    return 0;
}
