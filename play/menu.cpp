// The popup menu and the toolbar as tables the core keeps; the front end
// shows them.
#include "play/menu.h"

#include <cstdio>

#include "play/playgame.h"
#include "play/win.h"

namespace {

// One row per menu item: id, language key, parent submenu id (-1 at the top level), shortcut key
// and modifier bits, and a tag; tags 100 to 103 mark the recent-file slots and the pocket items
// carry 0 to 3.
struct TItemDef {
    int32_t id;
    const char* name;
    int32_t parent;
    int32_t key;
    int32_t shift;
    int32_t tag;
};

// Every item in menu order, with its shortcut and tag.
constexpr TItemDef ITEM_DEFS[MI_COUNT] = {
    {MI_Menu, "MI_Menu", -1, 'M', 0, 0},
    {MI_File, "MI_File", -1, 0, 0, 0},
    {MI_FileOpen, "MI_FileOpen", MI_File, 'O', 0, 0},
    {MI_FileSave, "MI_FileSave", MI_File, 'S', 0, 0},
    {MI_FileSaveAs, "MI_FileSaveAs", MI_File, 'S', SS_SHIFT, 0},
    {MI_FileSaveImage, "MI_FileSaveImage", MI_File, 0, 0, 0},
    {MI_FileDownload, "MI_FileDownload", MI_File, 'D', 0, 0},
    {MI_FileLastSep, "MI_FileLastSep", MI_File, 0, 0, 0},
    {MI_FileLast0, "MI_FileLast0", MI_File, 0, 0, 100},
    {MI_FileLast1, "MI_FileLast1", MI_File, 0, 0, 101},
    {MI_FileLast2, "MI_FileLast2", MI_File, 0, 0, 102},
    {MI_FileLast3, "MI_FileLast3", MI_File, 0, 0, 103},
    {MI_Game, "MI_Game", -1, 0, 0, 0},
    {MI_GameWin1, "MI_GameWin1", MI_Game, KEY_SPACE, 0, 0},
    {MI_GameWin2, "MI_GameWin2", MI_Game, KEY_SPACE, 0, 0},
    {MI_GameThumb, "MI_GameThumb", MI_Game, 'T', 0, 0},
    {MI_GameBkgAll, "MI_GameBkgAll", MI_Game, 'B', 0, 0},
    {MI_GameBkgCur, "MI_GameBkgCur", MI_Game, 'B', SS_SHIFT, 0},
    {MI_GameInfo, "MI_GameInfo", MI_Game, 'I', 0, 0},
    {MI_GameSelectAll, "MI_GameSelectAll", MI_Game, 'A', 0, 0},
    {MI_GameArrange, "MI_GameArrange", MI_Game, 'R', 0, 0},
    {MI_GameGather, "MI_GameGather", MI_Game, 0, 0, 0},
    {MI_GameGlass, "MI_GameGlass", MI_Game, 'G', 0, 0},
    {MI_GameWeight, "MI_GameWeight", MI_Game, 'W', 0, 0},
    {MI_Pockets, "MI_Pockets", -1, 0, 0, 0},
    {MI_PocketsPocket1, "MI_PocketsPocket1", MI_Pockets, '1', 0, 0},
    {MI_PocketsPocket2, "MI_PocketsPocket2", MI_Pockets, '2', 0, 1},
    {MI_PocketsPocket3, "MI_PocketsPocket3", MI_Pockets, '3', 0, 2},
    {MI_PocketsPocket4, "MI_PocketsPocket4", MI_Pockets, '4', 0, 3},
    {MI_PocketsTile, "MI_PocketsTile", MI_Pockets, 'L', 0, 0},
    {MI_PocketsCascade, "MI_PocketsCascade", MI_Pockets, 'C', 0, 0},
    {MI_Options, "MI_Options", -1, 0, 0, 0},
    {MI_Help, "MI_Help", -1, 0, 0, 0},
    {MI_HelpCont, "MI_HelpCont", MI_Help, KEY_F1, 0, 0},
    {MI_HelpQuick, "MI_HelpQuick", MI_Help, 0, 0, 0},
    {MI_HelpHomePage, "MI_HelpHomePage", MI_Help, 0, 0, 0},
    {MI_HelpProductHomePage, "MI_HelpProductHomePage", MI_Help, 0, 0, 0},
    {MI_HelpReport, "MI_HelpReport", MI_Help, 0, 0, 0},
    {MI_HelpCredits, "MI_HelpCredits", MI_Help, 0, 0, 0},
    {MI_HelpAbout, "MI_HelpAbout", MI_Help, 0, 0, 0},
    {MI_FullScreen, "MI_FullScreen", -1, 'U', 0, 0},
    {MI_Min, "MI_Min", -1, 0, 0, 0},
    {MI_Exit, "MI_Exit", -1, 0, 0, 0},
};

// One toolbar button: name, the menu item it runs and its skin column. BUTTON_DEFS follows the BI_
// order, so row b belongs to button b; the four pocket buttons share skin column 9.
struct TButtonDef {
    const char* name;
    int32_t item;
    int32_t skin;
};

constexpr TButtonDef BUTTON_DEFS[TOOLBAR_BUTTONS] = {
    {"BI_Open", MI_FileOpen, 0},
    {"BI_Save", MI_FileSave, 1},
    {"BI_Download", MI_FileDownload, 2},
    {"BI_BkgAll", MI_GameBkgAll, 3},
    {"BI_BkgCur", MI_GameBkgCur, 4},
    {"BI_Win1", MI_GameWin1, 5},
    {"BI_Win2", MI_GameWin2, 6},
    {"BI_Thumb", MI_GameThumb, 7},
    {"BI_Info", MI_GameInfo, 8},
    {"BI_Pocket1", MI_PocketsPocket1, 9},
    {"BI_Pocket2", MI_PocketsPocket2, 9},
    {"BI_Pocket3", MI_PocketsPocket3, 9},
    {"BI_Pocket4", MI_PocketsPocket4, 9},
    {"BI_SelectAll", MI_GameSelectAll, 11},
    {"BI_Arrange", MI_GameArrange, 12},
    {"BI_Glass", MI_GameGlass, 13},
    {"BI_Weight", MI_GameWeight, 14},
    {"BI_Options", MI_Options, 16},
    {"BI_Help", MI_HelpCont, 17},
    {"BI_App", MI_Menu, 18},
    {"BI_Min", MI_Min, 19},
    {"BI_FullScreen", MI_FullScreen, 21},
    {"BI_Close", MI_Exit, 20},
};

// These guards make every setter ignore an out-of-range index without notice.
bool ValidItem(int32_t item)
{
    return item >= 0 && item < MI_COUNT;
}

bool ValidButton(int32_t button)
{
    return button >= 0 && button < TOOLBAR_BUTTONS;
}

// Tells the front end to reread the tables; without a front end changes are only stored.
void Changed(TPlayGame& g)
{
    if (g.FrontEnd)
        g.FrontEnd->UiChanged();
}

// Captions come from the "Main Form" section of the language data.
std::string MainText(const TPlayGame& g, const std::string& key)
{
    return LangText(g.Lang, "Main Form", key);
}

} // namespace

void MenuInit(TPlayGame& g)
{
    // ITEM_DEFS lists items in the same order as TCmd, so row i describes item i; each item is
    // reset to defaults first, so a repeated call also restores its enabled, checked and visible
    // flags.
    for (int32_t i = 0; i < MI_COUNT; ++i) {
        const TItemDef& d = ITEM_DEFS[i];
        TMenuItem& m = g.Menu.items[i];
        m = TMenuItem{};
        m.name = d.name;
        m.parent = d.parent;
        m.shortcutKey = d.key;
        m.shortcutShift = d.shift;
        m.tag = d.tag;
        // Only MI_FileLastSep becomes a separator; separators get no caption and never match a
        // shortcut.
        m.isSeparator = d.id == MI_FileLastSep;
    }
    // The menu button's item only carries the M shortcut; the recent files
    // and their separator appear once there are recent files.
    g.Menu.items[MI_Menu].visible = false;
    for (int32_t i = MI_FileLastSep; i <= MI_FileLast3; ++i)
        g.Menu.items[i].visible = false;
    for (int32_t b = 0; b < TOOLBAR_BUTTONS; ++b) {
        TToolButton& t = g.Menu.buttons[b];
        t = TToolButton{};
        t.name = BUTTON_DEFS[b].name;
        t.menuItem = BUTTON_DEFS[b].item;
        t.skinIndex = BUTTON_DEFS[b].skin;
    }
    // The Min and Close buttons start hidden.
    g.Menu.buttons[BI_Min].visible = false;
    g.Menu.buttons[BI_Close].visible = false;
    MenuApplyLanguage(g);
}

void MenuApplyLanguage(TPlayGame& g)
{
    for (int32_t i = 0; i < MI_COUNT; ++i) {
        TMenuItem& m = g.Menu.items[i];
        // Recent-file items keep the file names they show.
        if (m.isSeparator || m.tag >= 100)
            continue;
        m.caption = MainText(g, m.name);
    }
    // This item's caption uses a language key other than its own name, replacing the one set in
    // the loop.
    g.Menu.items[MI_HelpProductHomePage].caption = MainText(g, "MI_HelpVelorHomePage");
    // The window-dependent captions and the weight caption need a loaded jigsaw; without one they
    // keep what the loop set. The weight item reads On while weight.weighted is nonnegative.
    if (g.Files.bJigLoaded) {
        UpdateWindowCaptions(g);
        const bool weighted = g.Field.weight.weighted >= 0;
        g.Menu.items[MI_GameWeight].caption =
            MainText(g, weighted ? "MI_GameWeightOn" : "MI_GameWeightOff");
    }
    // Changed runs once at the end even if no caption differed, unlike the setters below.
    Changed(g);
}

int32_t MenuFindShortcut(const TPlayGame& g, int32_t key, int32_t shift)
{
    // Only Shift, Alt and Ctrl bits take part, so mouse button bits in shift are ignored.
    // Top-level items match whether enabled or not, and no item's own enabled flag is checked. A
    // key shared by two items resolves to the earlier one: Space finds MI_GameWin1.
    shift &= SS_MODIFIERS;
    auto matches = [&](const TMenuItem& m) {
        return !m.isSeparator && m.shortcutKey != 0 && m.shortcutKey == key &&
               m.shortcutShift == shift;
    };
    for (int32_t i = 0; i < MI_COUNT; ++i)
        if (g.Menu.items[i].parent < 0 && matches(g.Menu.items[i]))
            return i;
    for (int32_t p = 0; p < MI_COUNT; ++p) {
        const TMenuItem& parent = g.Menu.items[p];
        if (parent.parent >= 0 || !parent.enabled)
            continue;
        for (int32_t i = 0; i < MI_COUNT; ++i)
            if (g.Menu.items[i].parent == p && matches(g.Menu.items[i]))
                return i;
    }
    return -1;
}

// Modifiers appear in Ctrl, Alt, Shift order; keys KEY_F1 to KEY_F1+11 print as F1 to F12, others
// as their character. Example: 'S' with SS_SHIFT | SS_CTRL gives "Ctrl+Shift+S".
std::string ShortcutText(int32_t key, int32_t shift)
{
    if (key == 0)
        return {};
    std::string text;
    if (shift & SS_CTRL)
        text += "Ctrl+";
    if (shift & SS_ALT)
        text += "Alt+";
    if (shift & SS_SHIFT)
        text += "Shift+";
    if (key == KEY_SPACE)
        text += "Space";
    else if (key >= KEY_F1 && key < KEY_F1 + 12)
        text += "F" + std::to_string(key - KEY_F1 + 1);
    else
        text += static_cast<char>(key);
    return text;
}

// Each setter stores and notifies the front end only when the value actually changes, so repeated
// calls with the same value cause no refresh.
void MenuSetEnabled(TPlayGame& g, int32_t item, bool on)
{
    if (ValidItem(item) && g.Menu.items[item].enabled != on) {
        g.Menu.items[item].enabled = on;
        Changed(g);
    }
}

void MenuSetChecked(TPlayGame& g, int32_t item, bool on)
{
    if (ValidItem(item) && g.Menu.items[item].checked != on) {
        g.Menu.items[item].checked = on;
        Changed(g);
    }
}

void MenuSetCaption(TPlayGame& g, int32_t item, const std::string& caption)
{
    if (ValidItem(item) && g.Menu.items[item].caption != caption) {
        g.Menu.items[item].caption = caption;
        Changed(g);
    }
}

void ToolbarSetEnabled(TPlayGame& g, int32_t button, bool on)
{
    if (ValidButton(button) && g.Menu.buttons[button].enabled != on) {
        g.Menu.buttons[button].enabled = on;
        Changed(g);
    }
}

void ToolbarSetPressed(TPlayGame& g, int32_t button, bool on)
{
    if (ValidButton(button) && g.Menu.buttons[button].pressed != on) {
        g.Menu.buttons[button].pressed = on;
        Changed(g);
    }
}

void ToolbarSetSkin(TPlayGame& g, int32_t button, int32_t skinIndex)
{
    if (ValidButton(button) && g.Menu.buttons[button].skinIndex != skinIndex) {
        g.Menu.buttons[button].skinIndex = skinIndex;
        Changed(g);
    }
}

void EnableFileCommands(TPlayGame& g, bool on)
{
    // Game commands need both on and a loaded jigsaw; recent-file items are touched only while
    // visible, and Save Image is enabled only once the jigsaw is solved.
    EnableGameCommands(g, on && g.Files.bJigLoaded);
    MenuSetEnabled(g, MI_FileOpen, on);
    MenuSetEnabled(g, MI_FileDownload, on);
    MenuSetEnabled(g, MI_FullScreen, on);
    for (int32_t i = MI_FileLast0; i <= MI_FileLast3; ++i)
        if (g.Menu.items[i].visible)
            MenuSetEnabled(g, i, on);
    ToolbarSetEnabled(g, BI_Open, on);
    ToolbarSetEnabled(g, BI_Download, on);
    ToolbarSetEnabled(g, BI_FullScreen, on);
    MenuSetEnabled(g, MI_FileSaveImage, on && g.bSolved);
}

void EnableGameCommands(TPlayGame& g, bool on)
{
    // Disabling MI_Game and MI_Pockets also stops the shortcuts of their items, since
    // MenuFindShortcut skips disabled submenus.
    for (int32_t item : {MI_FileSave, MI_FileSaveAs, MI_Game, MI_Pockets})
        MenuSetEnabled(g, item, on);
    for (int32_t b : {BI_Save, BI_BkgAll, BI_BkgCur, BI_Win1, BI_Win2, BI_Thumb, BI_Info,
                      BI_Pocket1, BI_Pocket2, BI_Pocket3, BI_Pocket4, BI_Glass, BI_Weight})
        ToolbarSetEnabled(g, b, on);
    // When off, the window switches stay disabled by the loops above; when on, they are enabled
    // only when bSingleWin is false.
    if (on) {
        // With a single main window there is nothing to switch to.
        const bool sides = !g.Play.bSingleWin;
        MenuSetEnabled(g, MI_GameWin1, sides);
        MenuSetEnabled(g, MI_GameWin2, sides);
        ToolbarSetEnabled(g, BI_Win1, sides);
        ToolbarSetEnabled(g, BI_Win2, sides);
    }
}

void UpdateWindowCaptions(TPlayGame& g)
{
    const int32_t w = CurrentPlayWindow(g);
    std::string bkg, all;
    // Pocket windows map to keys numbered 1 to 4, so MW_POCKET2 gives "MI_GameBkgPocket3";
    // MW_SIDE1 gives the Win2 keys and any other window the Win1 keys.
    if (w >= MW_POCKET0 && w <= MW_POCKET3) {
        const int32_t n = w - MW_POCKET0 + 1;
        bkg = "MI_GameBkgPocket" + std::to_string(n);
        all = "MI_GameSelectAllPocket" + std::to_string(n);
    } else {
        const int32_t n = w == MW_SIDE1 ? 2 : 1;
        bkg = "MI_GameBkgWin" + std::to_string(n);
        all = "MI_GameSelectAllWin" + std::to_string(n);
    }
    MenuSetCaption(g, MI_GameBkgCur, MainText(g, bkg));
    MenuSetCaption(g, MI_GameSelectAll, MainText(g, all));
}
