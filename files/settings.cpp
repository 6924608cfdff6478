#include "files/settings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "platform/fileid.h"
#include "ui/lang.h"

namespace {

// Section, subsection and key names of the file. Old names are kept: files
// written by earlier versions must still read.
constexpr const char* S_MAIN = "Main";
constexpr const char* S_PLAY = "Play";
constexpr const char* S_FILES = "Files";
constexpr const char* S_LANG = "Lang";
constexpr const char* S_DOWNLOAD = "Download";
const std::string NO_KEY;

bool InRange(int32_t v, int32_t lo, int32_t hi)
{
    return v >= lo && v <= hi;
}

// A code outside what its users know falls back to the default: a nearby
// code would be a different choice, not a nearer one.
int32_t CodeOrDefault(int32_t v, int32_t max, int32_t def)
{
    return InRange(v, 0, max) ? v : def;
}

// A recent file lives in the player's current folders, whatever folder the
// file names (the folders move with the user's home).
LAST_FILE RehomeLastFile(const FILE_NAMES& f, const std::string& path)
{
    const std::string name = FileNameOf(path);
    if (HasExtension(name, f.sJigExt))
        return {f.sUserJigDir + name, name};
    if (HasExtension(name, f.sSolveExt))
        return {f.sSolveDir + name, name};
    return {path, name};
}

std::string LastKey(int32_t k)
{
    return "Last" + std::to_string(k);
}

} // namespace

int32_t WoodLenOfStyle(uint8_t woodStyle)
{
    switch (woodStyle) {
    case 0:
        return 0;
    case 1:
        return 3;
    default:
        return 5;
    }
}

void SetDefaultSettings(TGameRecord& g)
{
    g.DefJigP.Rotate = 0;
    g.DefJigP.BorderStyle = DEF_BORDER_STYLE;
    g.DefJigP.ShapeStyle = DEF_SHAPE_STYLE;
    g.DefJigP.Level = DEF_LEVEL;
    g.DefJigP.SpreadOut = DEF_SPREAD_OUT;
    g.DefJigP.FitToScreen = 1;
    g.AutoSave_bEnabled = true;
    g.AutoSave_iIntervalMin = DEF_AUTOSAVE_MIN;
    g.AutoSave_dInterval = DEF_AUTOSAVE_MIN * 60 * ONE_SECOND_DAYS;
    g.bSoundPlay = true;
    g.lBkg = DEFAULT_BKG;
    for (int32_t& bkg : g.WinBkg)
        bkg = DEFAULT_BKG;
    g.Opt.EmbossStyle = DEF_EMBOSS_STYLE;
    g.Opt.WoodStyle = DEF_WOOD_STYLE;
    g.Opt.WoodLen = WoodLenOfStyle(DEF_WOOD_STYLE);
    g.Opt.WoodColor = DEF_WOOD_COLOR;
    g.Opt.ThumbPath = g.Files.sThumbDir;
    g.Opt.SiteJigsawsDir = DEF_SITE_JIGSAWS_DIR;
    g.bShowConj = true;
    g.Play = PLAY_SCHEME{}; // the standard scheme
    g.Opt.iStuckKoef = DEF_STUCK_KOEF;
    g.LastFileNum = 0;
    for (LAST_FILE& f : g.LastFiles)
        f = LAST_FILE{};
    g.Lang.sCurLang = DEF_LANG;
    g.Files.sHelpFile = HelpFilePath(g.Files, DEF_LANG);
    g.bQuickHelp = true;
    g.bFullScreen = false;
    g.Opt.sDnSrc = DN_SOURCES[DN_SOURCE_DEFAULT];
    g.Opt.bUseSecure = 0;
    g.Opt.iSecureMethodInd = DEF_SECURE_METHOD;
}

void ReadSettings(TGameRecord& g, const TIniFile& ini)
{
    JIG_P& d = g.DefJigP;
    OPT_P& o = g.Opt;
    PLAY_SCHEME& p = g.Play;

    // Every byte value is checked on its full 32 bits, so 259 is not taken
    // for 3. Codes fall back to their default; the two sliders (interval and
    // snap factor) are clamped to their ends, keeping the player's intent.
    d.Rotate = IniReadBool(ini, S_MAIN, "DefJigP", "Rotate", d.Rotate != 0);
    d.BorderStyle = static_cast<uint8_t>(CodeOrDefault(
        IniReadInt(ini, S_MAIN, "DefJigP", "BorderStyle", d.BorderStyle), 1, DEF_BORDER_STYLE));
    d.ShapeStyle = static_cast<uint8_t>(
        CodeOrDefault(IniReadInt(ini, S_MAIN, "DefJigP", "ShapeStyle", d.ShapeStyle),
                      MAX_SHAPE_STYLE, DEF_SHAPE_STYLE));
    d.Level =
        CodeOrDefault(IniReadInt(ini, S_MAIN, "DefJigP", "Level", d.Level), MAX_LEVEL, DEF_LEVEL);
    d.SpreadOut = static_cast<uint8_t>(CodeOrDefault(
        IniReadInt(ini, S_MAIN, "DefJigP", "SpreadOut", d.SpreadOut), 1, DEF_SPREAD_OUT));
    d.FitToScreen = IniReadBool(ini, S_MAIN, "DefJigP", "FitToScreen", d.FitToScreen != 0);

    g.AutoSave_bEnabled = IniReadBool(ini, S_MAIN, "AutoSave", "Enabled", g.AutoSave_bEnabled);
    g.AutoSave_iIntervalMin =
        std::clamp(IniReadInt(ini, S_MAIN, "AutoSave", "Interval", g.AutoSave_iIntervalMin),
                   MIN_AUTOSAVE_MIN, MAX_AUTOSAVE_MIN);
    g.AutoSave_dInterval = g.AutoSave_iIntervalMin * 60 * ONE_SECOND_DAYS;
    g.bSoundPlay = IniReadBool(ini, S_MAIN, "Sound", NO_KEY, g.bSoundPlay);

    int32_t emboss = IniReadInt(ini, S_MAIN, "Embossing", "Style", o.EmbossStyle);
    int32_t wood = CodeOrDefault(IniReadInt(ini, S_MAIN, "Embossing", "WoodStyle", o.WoodStyle),
                                 MAX_WOOD_STYLE, DEF_WOOD_STYLE);
    // Style 4 was wood on paper before wood became a look of its own.
    if (emboss == 4) {
        emboss = 0;
        wood = 1;
    }
    o.EmbossStyle = static_cast<uint8_t>(CodeOrDefault(emboss, MAX_EMBOSS_STYLE, DEF_EMBOSS_STYLE));
    o.WoodStyle = static_cast<uint8_t>(wood);
    o.WoodLen = WoodLenOfStyle(o.WoodStyle);
    // Colours are 0x00BBGGRR; a set high byte is not a colour.
    o.WoodColor = CodeOrDefault(IniReadInt(ini, S_MAIN, "Embossing", "WoodColor", o.WoodColor),
                                0xFFFFFF, DEF_WOOD_COLOR);
    g.bShowConj = IniReadBool(ini, S_MAIN, "ShowConj", NO_KEY, g.bShowConj);
    g.bFullScreen = IniReadBool(ini, S_MAIN, "FullScreen", NO_KEY, g.bFullScreen);

    const PLAY_SCHEME standard;
    auto button = [&ini](const char* sub, uint8_t cur, uint8_t def) {
        return static_cast<uint8_t>(
            CodeOrDefault(IniReadInt(ini, S_PLAY, sub, "Button", cur), MAX_BUTTON_CODE, def));
    };
    auto shift = [&ini](const char* sub, uint8_t cur, uint8_t def) {
        return static_cast<uint8_t>(
            CodeOrDefault(IniReadInt(ini, S_PLAY, sub, "Shift", cur), MAX_SHIFT_CODE, def));
    };
    p.RotCW_Button = button("RotCW", p.RotCW_Button, standard.RotCW_Button);
    p.RotCW_Shift = shift("RotCW", p.RotCW_Shift, standard.RotCW_Shift);
    p.RotCCW_Button = button("RotCCW", p.RotCCW_Button, standard.RotCCW_Button);
    p.RotCCW_Shift = shift("RotCCW", p.RotCCW_Shift, standard.RotCCW_Shift);
    p.MoveOW_Button = button("MoveOW", p.MoveOW_Button, standard.MoveOW_Button);
    p.MoveOW_Shift = shift("MoveOW", p.MoveOW_Shift, standard.MoveOW_Shift);
    p.bSingleWin = IniReadBool(ini, S_PLAY, "SingleMainWindow", NO_KEY, p.bSingleWin);
    p.bClickToDrag = IniReadBool(ini, S_PLAY, "ClickToDrag", NO_KEY, p.bClickToDrag);
    o.iStuckKoef = std::clamp(IniReadInt(ini, S_PLAY, "StuckKoef", NO_KEY, o.iStuckKoef),
                              MIN_STUCK_KOEF, MAX_STUCK_KOEF);

    g.LastFileNum =
        std::clamp(IniReadInt(ini, S_FILES, "LastFileNum", NO_KEY, g.LastFileNum), 0, 4);
    for (int32_t k = 0; k < 4; ++k) {
        if (k < g.LastFileNum) {
            std::string path = IniReadStr(ini, S_FILES, LastKey(k), NO_KEY, g.LastFiles[k].sPath);
            g.LastFiles[k] = RehomeLastFile(g.Files, path);
        } else {
            g.LastFiles[k] = LAST_FILE{};
        }
    }

    // The name becomes a path in the language folder: a name that could
    // leave it is not a language.
    std::string lang = IniReadStr(ini, S_LANG, "Lang", NO_KEY, g.Lang.sCurLang);
    g.Lang.sCurLang = IsValidLangName(lang) ? lang : DEF_LANG;
    g.bQuickHelp = IniReadBool(ini, S_LANG, "QuickHelp", NO_KEY, g.bQuickHelp);

    o.sDnSrc = IniReadStr(ini, S_DOWNLOAD, "DnSrc", NO_KEY, o.sDnSrc);
    o.bUseSecure = IniReadBool(ini, S_DOWNLOAD, "UseSecure", NO_KEY, o.bUseSecure != 0);
    // Any method index the download client does not know means TLS 1.2.
    o.iSecureMethodInd =
        CodeOrDefault(IniReadInt(ini, S_DOWNLOAD, "SecureMethodInd", NO_KEY, o.iSecureMethodInd),
                      MAX_SECURE_METHOD, DEF_SECURE_METHOD);
    if (g.Files.bFirstRun) {
        o.sDnSrc = DN_SOURCES[DN_SOURCE_DEFAULT];
        o.bUseSecure = 0;
    }
}

void WriteSettings(const TGameRecord& g, TIniFile& ini)
{
    const JIG_P& d = g.DefJigP;
    const OPT_P& o = g.Opt;
    const PLAY_SCHEME& p = g.Play;

    IniWriteBool(ini, S_MAIN, "DefJigP", "Rotate", d.Rotate != 0);
    IniWriteInt(ini, S_MAIN, "DefJigP", "BorderStyle", d.BorderStyle);
    IniWriteInt(ini, S_MAIN, "DefJigP", "ShapeStyle", d.ShapeStyle);
    IniWriteInt(ini, S_MAIN, "DefJigP", "Level", d.Level);
    IniWriteInt(ini, S_MAIN, "DefJigP", "SpreadOut", d.SpreadOut);
    IniWriteBool(ini, S_MAIN, "DefJigP", "FitToScreen", d.FitToScreen != 0);
    IniWriteBool(ini, S_MAIN, "AutoSave", "Enabled", g.AutoSave_bEnabled);
    IniWriteInt(ini, S_MAIN, "AutoSave", "Interval", g.AutoSave_iIntervalMin);
    IniWriteBool(ini, S_MAIN, "Sound", NO_KEY, g.bSoundPlay);
    IniWriteInt(ini, S_MAIN, "Embossing", "Style", o.EmbossStyle);
    IniWriteInt(ini, S_MAIN, "Embossing", "WoodStyle", o.WoodStyle);
    IniWriteInt(ini, S_MAIN, "Embossing", "WoodColor", o.WoodColor);
    IniWriteBool(ini, S_MAIN, "ShowConj", NO_KEY, g.bShowConj);
    IniWriteBool(ini, S_MAIN, "FullScreen", NO_KEY, g.bFullScreen);

    IniWriteInt(ini, S_PLAY, "RotCW", "Button", p.RotCW_Button);
    IniWriteInt(ini, S_PLAY, "RotCW", "Shift", p.RotCW_Shift);
    IniWriteInt(ini, S_PLAY, "RotCCW", "Button", p.RotCCW_Button);
    IniWriteInt(ini, S_PLAY, "RotCCW", "Shift", p.RotCCW_Shift);
    IniWriteInt(ini, S_PLAY, "MoveOW", "Button", p.MoveOW_Button);
    IniWriteInt(ini, S_PLAY, "MoveOW", "Shift", p.MoveOW_Shift);
    IniWriteBool(ini, S_PLAY, "SingleMainWindow", NO_KEY, p.bSingleWin);
    IniWriteBool(ini, S_PLAY, "ClickToDrag", NO_KEY, p.bClickToDrag);
    IniWriteInt(ini, S_PLAY, "StuckKoef", NO_KEY, o.iStuckKoef);

    IniWriteStr(ini, S_LANG, "Lang", NO_KEY, g.Lang.sCurLang);
    IniWriteBool(ini, S_LANG, "QuickHelp", NO_KEY, g.bQuickHelp);

    const int32_t num = std::clamp(g.LastFileNum, 0, 4);
    IniWriteInt(ini, S_FILES, "LastFileNum", NO_KEY, num);
    for (int32_t k = 0; k < num; ++k)
        IniWriteStr(ini, S_FILES, LastKey(k), NO_KEY, g.LastFiles[k].sPath);

    IniWriteStr(ini, S_DOWNLOAD, "DnSrc", NO_KEY, o.sDnSrc);
    IniWriteBool(ini, S_DOWNLOAD, "UseSecure", NO_KEY, o.bUseSecure != 0);
    IniWriteInt(ini, S_DOWNLOAD, "SecureMethodInd", NO_KEY, o.iSecureMethodInd);
}

void LoadSettings(TGameRecord& g, TMessages* messages)
{
    auto loadLanguage = [&g, messages](const std::string& path) {
        TMessage failure;
        if (!LoadLanguage(g.Lang, path, &failure) && messages)
            messages->push_back(std::move(failure));
    };
    SetDefaultSettings(g);
    loadLanguage(LangFilePath(g.Files, DEF_LANG));

    TIniFile ini;
    const TIniLoad loaded = IniLoad(ini, g.Files.sIniFile);
    g.bSettingsRefused = loaded == TIniLoad::Refused;
    if (g.bSettingsRefused && messages)
        messages->push_back(
            TMessage::Keyed("MS_SettingsNotRead", {g.Files.sIniFile}, MSG_OK | MSG_ICONWARNING));
    if (loaded != TIniLoad::Loaded)
        return;
    ReadSettings(g, ini);

    const std::string& lang = g.Lang.sCurLang;
    if (lang != DEF_LANG && IsRegularFile(LangFilePath(g.Files, lang)))
        loadLanguage(LangFilePath(g.Files, lang));
    std::string help = HelpFilePath(g.Files, lang);
    if (IsRegularFile(help))
        g.Files.sHelpFile = help;
}

bool SaveSettings(TGameRecord& g)
{
    // A refused file may hold all the player's settings: the defaults the
    // game ran on must not replace it, nor lines written in another encoding
    // be added to it. It may also have become readable since the start, but
    // the settings in hand are still the defaults, not the file's.
    if (g.bSettingsRefused)
        return false;
    TIniFile ini;
    if (IniLoad(ini, g.Files.sIniFile) == TIniLoad::Refused)
        return false;
    WriteSettings(g, ini);
    return IniSave(ini, g.Files.sIniFile);
}
