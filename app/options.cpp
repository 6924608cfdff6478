/*
 * Converts between the game's stored settings and the options dialog's values, then applies the
 * player's choices. LoadOptionsValues fills a TOptionsValues from TGame and clamps each value into
 * the dialog's range. CheckOptions must pass before ApplyOptions writes the values back. Mouse
 * choices are held as button/shift pairs in PLAY_SCHEME but as KeyChoices positions in the dialog;
 * KeyChoiceIndex and PairOf convert between the two. ApplyOptions may also move pieces, rebuild
 * the looks through ChangeLooks and reload the language, and it always saves the settings.
 */
#include "app/options.h"

#include <algorithm>
#include <filesystem>

#include "app/game.h"
#include "base/errorkeys.h"
#include "base/shell.h"
#include "base/text.h"
#include "cutting/looks.h"
#include "files/settings.h"
#include "library/download.h"
#include "platform/fileid.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "play/win.h"
#include "ui/lang.h"

// The table has no plain Left (0, 0), so a Left-alone pair gets -1. The schemes below use position
// 1 for Left + Ctrl, 3 for Right and 5 for Right + Ctrl.
const TKeyChoice KeyChoices[KEY_CHOICE_COUNT] = {
    {0, 2}, // Left + Alt
    {0, 4}, // Left + Ctrl
    {0, 1}, // Left + Shift
    {1, 0}, // Right
    {1, 2}, // Right + Alt
    {1, 4}, // Right + Ctrl
    {1, 1}, // Right + Shift
};

namespace {

// A position outside the table, such as the -1 of an empty list, returns early, so the previous
// button and modifiers are kept.
void PairOf(int32_t position, uint8_t& button, uint8_t& shift)
{
    if (position < 0 || position >= KEY_CHOICE_COUNT)
        return; // no choice: the stored pair stays
    button = KeyChoices[position].button;
    shift = KeyChoices[position].shift;
}

// Pairs are compared by their positions, so this is only meaningful after MatchScheme has ruled
// out any key of -1.
bool SameScheme(const TOptionsValues& v, const PLAY_SCHEME& s)
{
    return v.keys[KEY_ROT_CW] == KeyChoiceIndex(s.RotCW_Button, s.RotCW_Shift) &&
           v.keys[KEY_ROT_CCW] == KeyChoiceIndex(s.RotCCW_Button, s.RotCCW_Shift) &&
           v.keys[KEY_MOVE_OW] == KeyChoiceIndex(s.MoveOW_Button, s.MoveOW_Shift) &&
           v.singleWin == s.bSingleWin && v.clickToDrag == s.bClickToDrag;
}

} // namespace

// The seven pairs are all different, so the first match is the only one.
int32_t KeyChoiceIndex(uint8_t button, uint8_t shift)
{
    for (int32_t i = 0; i < KEY_CHOICE_COUNT; ++i)
        if (KeyChoices[i].button == button && KeyChoices[i].shift == shift)
            return i;
    return -1;
}

PLAY_SCHEME StandardScheme()
{
    PLAY_SCHEME s;
    PairOf(5, s.RotCW_Button, s.RotCW_Shift);   // Right + Ctrl
    PairOf(1, s.RotCCW_Button, s.RotCCW_Shift); // Left + Ctrl
    PairOf(3, s.MoveOW_Button, s.MoveOW_Shift); // Right
    s.bSingleWin = false;
    s.bClickToDrag = false;
    return s;
}

PLAY_SCHEME SimpleScheme()
{
    PLAY_SCHEME s;
    PairOf(3, s.RotCW_Button, s.RotCW_Shift);   // Right
    PairOf(5, s.RotCCW_Button, s.RotCCW_Shift); // Right + Ctrl
    PairOf(1, s.MoveOW_Button, s.MoveOW_Shift); // Left + Ctrl
    s.bSingleWin = true;
    s.bClickToDrag = true;
    return s;
}

int32_t MatchScheme(const TOptionsValues& v)
{
    // Any list with no choice makes the result Other before either scheme is compared.
    for (int32_t k : v.keys)
        if (k < 0)
            return SCHEME_OTHER;
    if (SameScheme(v, StandardScheme()))
        return SCHEME_STANDARD;
    if (SameScheme(v, SimpleScheme()))
        return SCHEME_SIMPLE;
    return SCHEME_OTHER;
}

void LoadScheme(TOptionsValues& v, const PLAY_SCHEME& s)
{
    v.keys[KEY_ROT_CW] = KeyChoiceIndex(s.RotCW_Button, s.RotCW_Shift);
    v.keys[KEY_ROT_CCW] = KeyChoiceIndex(s.RotCCW_Button, s.RotCCW_Shift);
    v.keys[KEY_MOVE_OW] = KeyChoiceIndex(s.MoveOW_Button, s.MoveOW_Shift);
    v.singleWin = s.bSingleWin;
    v.clickToDrag = s.bClickToDrag;
}

TOptionsValues LoadOptionsValues(const TGame& g)
{
    TOptionsValues v;
    v.autoSave = g.AutoSave_bEnabled;
    // Stored values outside the dialog's range are pulled in: an interval of 0 shows as 1, and 90
    // shows as 60.
    v.autoSaveMin = std::clamp(g.AutoSave_iIntervalMin, 1, 60);
    LoadScheme(v, g.Play);
    v.stuckKoef = std::clamp(g.Opt.iStuckKoef, 10, 30);
    // Higher style numbers collapse onto the last entry: an emboss style of 7 shows as 3, and a
    // wood style of 5 shows as 2.
    v.emboss = g.Opt.EmbossStyle <= 2 ? g.Opt.EmbossStyle : 3;
    v.wood = g.Opt.WoodStyle <= 1 ? g.Opt.WoodStyle : 2;
    v.woodColor = g.Opt.WoodColor;
    v.lang = g.Lang.sCurLang;
    const std::vector<std::string> hosts(std::begin(DN_SOURCES), std::end(DN_SOURCES));
    v.dnSrc = DnSrcIndex(g.Opt.sDnSrc, hosts);
    v.useSecure = g.Opt.bUseSecure != 0;
    v.secureMethod = g.Opt.iSecureMethodInd;
    v.testThumbPath = g.Opt.ThumbPath;
    v.testSiteJigsawsDir = g.Opt.SiteJigsawsDir;
    return v;
}

TMessage CheckOptions(const FILE_NAMES& files, const TOptionsValues& v, int32_t* page)
{
    // Each pair of lists is checked once. Empty lists (-1) never clash, but keys {3, 3, -1} fail
    // at a=0, b=1.
    for (int32_t a = 0; a < KEY_ACTIONS; ++a)
        for (int32_t b = a + 1; b < KEY_ACTIONS; ++b)
            if (v.keys[a] >= 0 && v.keys[a] == v.keys[b]) {
                if (page)
                    *page = OPTIONS_PLAY_PAGE;
                return TMessage::Keyed("Options", "MS_KeysMustBeDiff", {},
                                       MSG_OK | MSG_ICONWARNING);
            }
    // The path is built before the name is checked, so the warning can show it even for an invalid
    // name.
    const std::string lang = LangFilePath(files, v.lang);
    if (!IsValidLangName(v.lang) || !IsRegularFile(lang))
        return TMessage::Keyed("Options", "MS_CantFindLangFile", {lang}, MSG_OK | MSG_ICONWARNING);
    return {};
}

void MoveToFirstSide(TPlayGame& g)
{
    // Both windows' extents are updated because both lost or gained pieces. The game is marked
    // modified only when a piece actually moved.
    const int32_t n = PieceCount(g);
    bool moved = false;
    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        if (t.window == MW_SIDE1) {
            t.window = MW_SIDE0;
            moved = true;
        }
    }
    ShowSide(g, MW_SIDE0);
    WinUpdateExtent(g, MW_SIDE0);
    WinUpdateExtent(g, MW_SIDE1);
    if (moved)
        MarkModified(g);
}

// A jigsaw with rotation always gives 5. Without rotation, emboss 0->2 gives 2, while turning
// emboss off (2->0) or changing nothing gives 1.
int32_t LooksChangeSteps(int32_t oldEmboss, int32_t oldWood, int32_t emboss, int32_t wood,
                         bool rotation)
{
    if (rotation)
        return 5;
    const bool embossOn = emboss != oldEmboss && emboss != 0;
    const bool woodOn = wood != oldWood && wood != 0;
    return embossOn || woodOn ? 2 : 1;
}

void ChangeLooks(TPlayGame& g, int32_t emboss, int32_t wood)
{
    const int32_t oldEmboss = g.Opt.EmbossStyle, oldWood = g.Opt.WoodStyle;
    // With no jigsaw loaded there is nothing to rebuild, so only the styles are stored and no
    // progress panel opens.
    if (!g.Files.bJigLoaded) {
        g.Opt.EmbossStyle = static_cast<uint8_t>(emboss);
        g.Opt.WoodStyle = static_cast<uint8_t>(wood);
        return;
    }
    const bool rotation = g.CurJigP.Rotate != 0;
    TProgressScope progress(g, LangText(g.Lang, LS_MAIN_FORM, "Prog_ChangeEmboss"),
                            LooksChangeSteps(oldEmboss, oldWood, emboss, wood, rotation));
    // Emboss is reset only when it changed: on four masks with rotation, on one without. Masks of
    // width 0 are skipped.
    if (emboss != oldEmboss)
        for (int32_t r = 0; r < (rotation ? 4 : 1); ++r)
            if (g.MaskBmp[r].width > 0)
                ResetEmboss(g.MaskBmp[r]);
    ProgressStep(g);
    g.Opt.EmbossStyle = static_cast<uint8_t>(emboss);
    g.Opt.WoodStyle = static_cast<uint8_t>(wood);
    BuildLooks(MakeCutJob(g));
}

void ApplyOptions(TGame& g, const TOptionsValues& v)
{
    DeselectAll(g);
    g.AutoSave_iIntervalMin = std::clamp(v.autoSaveMin, 1, 60);
    g.AutoSave_bEnabled = v.autoSave;
    // The interval in days: 10 minutes gives 600 * ONE_SECOND_DAYS.
    g.AutoSave_dInterval = g.AutoSave_iIntervalMin * 60 * ONE_SECOND_DAYS;

    // Only a change of mode acts here. Pieces move only when single-window play is switched on
    // with a jigsaw loaded, and the side commands are enabled only in two-side play with a jigsaw.
    if (v.singleWin != g.Play.bSingleWin) {
        g.Play.bSingleWin = v.singleWin;
        if (g.Files.bJigLoaded && v.singleWin)
            MoveToFirstSide(g);
        const bool sides = !v.singleWin;
        MenuSetEnabled(g, MI_GameWin1, sides && g.Files.bJigLoaded);
        MenuSetEnabled(g, MI_GameWin2, sides && g.Files.bJigLoaded);
        ToolbarSetEnabled(g, BI_Win1, sides && g.Files.bJigLoaded);
        ToolbarSetEnabled(g, BI_Win2, sides && g.Files.bJigLoaded);
    }
    g.Play.bClickToDrag = v.clickToDrag;
    // A list with no choice (-1) leaves the stored pair as it was.
    PairOf(v.keys[KEY_ROT_CW], g.Play.RotCW_Button, g.Play.RotCW_Shift);
    PairOf(v.keys[KEY_ROT_CCW], g.Play.RotCCW_Button, g.Play.RotCCW_Shift);
    PairOf(v.keys[KEY_MOVE_OW], g.Play.MoveOW_Button, g.Play.MoveOW_Shift);
    g.Opt.iStuckKoef = std::clamp(v.stuckKoef, 10, 30);

    // The looks are rebuilt only when a clamped style differs; a new wood colour alone causes no
    // rebuild.
    const int32_t emboss = std::clamp(v.emboss, 0, 3), wood = std::clamp(v.wood, 0, 2);
    if (emboss != g.Opt.EmbossStyle || wood != g.Opt.WoodStyle)
        ChangeLooks(g, emboss, wood);
    g.Opt.WoodColor = v.woodColor;

    const std::vector<std::string> hosts(std::begin(DN_SOURCES), std::end(DN_SOURCES));
    // The index is clamped to 0..1, so only the first two hosts can be chosen.
    g.Opt.sDnSrc = hosts[static_cast<size_t>(std::clamp<int32_t>(v.dnSrc, 0, 1))];
    g.Opt.bUseSecure = v.useSecure ? 1 : 0;
    g.Opt.iSecureMethodInd = std::clamp(v.secureMethod, 0, 6);
    // The test paths are taken only when their fields were shown; otherwise the stored paths stay.
    if (v.testShown) {
        g.Opt.ThumbPath = TrimText(v.testThumbPath);
        g.Opt.SiteJigsawsDir = TrimText(v.testSiteJigsawsDir);
    }

    // An invalid name or a failed load keeps the current language and help file. A language
    // without its own help falls back to the english help.
    if (IsValidLangName(v.lang) && LoadLanguage(g, LangFilePath(g.Files, v.lang))) {
        const std::string help = HelpFilePath(g.Files, v.lang);
        g.Files.sHelpFile = IsRegularFile(help) ? help : HelpFilePath(g.Files, "english");
        g.Lang.sCurLang = v.lang;
        MenuApplyLanguage(g);
        TranslateWindows(g);
    }
    // The settings are written now as well as at the end, so a choice
    // survives whatever happens to the session.
    SaveSettings(g);
    // The field is redrawn only when a jigsaw is loaded.
    if (g.Files.bJigLoaded)
        RequestFullRedraw(g);
}
