// The main popup menu and the toolbar as state the core drives: every item
// with its name, caption, shortcut, tag, enabled, checked and visible flags,
// and every toolbar button with its skin column, enabled and pressed flags.
// The front end shows these tables and runs a command by its id; it reads
// them again whenever IFrontEnd::UiChanged is called.
#pragma once

#include <cstdint>
#include <string>

struct TPlayGame;

// Menu items. The order is the menu's: a submenu's items follow it.
enum TCmd : int32_t {
    MI_Menu = 0, // the toolbar's menu button (hidden item)
    MI_File,
    MI_FileOpen,
    MI_FileSave,
    MI_FileSaveAs,
    MI_FileSaveImage,
    MI_FileDownload,
    MI_FileLastSep,
    MI_FileLast0,
    MI_FileLast1,
    MI_FileLast2,
    MI_FileLast3,
    MI_Game,
    MI_GameWin1,
    MI_GameWin2,
    MI_GameThumb,
    MI_GameBkgAll,
    MI_GameBkgCur,
    MI_GameInfo,
    MI_GameSelectAll,
    MI_GameArrange,
    MI_GameGather,
    MI_GameGlass,
    MI_GameWeight,
    MI_Pockets,
    MI_PocketsPocket1,
    MI_PocketsPocket2,
    MI_PocketsPocket3,
    MI_PocketsPocket4,
    MI_PocketsTile,
    MI_PocketsCascade,
    MI_Options,
    MI_Help,
    MI_HelpCont,
    MI_HelpQuick,
    MI_HelpHomePage,
    MI_HelpProductHomePage,
    MI_HelpReport,
    MI_HelpCredits,
    MI_HelpAbout,
    MI_FullScreen,
    MI_Min,
    MI_Exit,
    MI_COUNT
};

// Key codes the core understands: letters and digits are their upper-case
// ASCII codes, the rest as below. Shift state bits are those of PLAY_SCHEME.
enum : int32_t {
    KEY_SPACE = 0x20,
    KEY_F1 = 0x70,
};
enum : int32_t {
    SS_SHIFT = 1,
    SS_ALT = 2,
    SS_CTRL = 4,
    SS_LEFT = 8,
    SS_RIGHT = 16,
    SS_MIDDLE = 32,
    SS_DOUBLE = 64,
    SS_MODIFIERS = SS_SHIFT | SS_ALT | SS_CTRL,
    SS_BUTTONS = SS_LEFT | SS_RIGHT | SS_MIDDLE | SS_DOUBLE,
};

struct TMenuItem {
    const char* name = ""; // "MI_FileOpen": the language file's key
    int32_t parent = -1;   // the submenu item it lies in, -1 at the top level
    bool isSeparator = false;
    std::string caption;     // as shown (from the language file)
    int32_t shortcutKey = 0; // 0: none
    int32_t shortcutShift = 0;
    int32_t tag = 0;
    bool enabled = true;
    bool checked = false;
    bool visible = true;
};

inline constexpr int32_t TOOLBAR_BUTTONS = 23;
enum : int32_t {
    BI_Open = 0,
    BI_Save,
    BI_Download,
    BI_BkgAll,
    BI_BkgCur,
    BI_Win1,
    BI_Win2,
    BI_Thumb,
    BI_Info,
    BI_Pocket1,
    BI_Pocket2,
    BI_Pocket3,
    BI_Pocket4,
    BI_SelectAll,
    BI_Arrange,
    BI_Glass,
    BI_Weight,
    BI_Options,
    BI_Help,
    BI_App,
    BI_Min,
    BI_FullScreen,
    BI_Close,
};

struct TToolButton {
    const char* name = "";
    int32_t menuItem = 0; // TCmd it runs and takes its hint from
    int32_t skinIndex = 0;
    bool enabled = true;
    bool pressed = false;
    bool visible = true;
};

struct TMenuState {
    TMenuItem items[MI_COUNT];
    TToolButton buttons[TOOLBAR_BUTTONS];
};

// Fills both tables with names, shortcuts, tags, skin columns and the
// captions of the current language.
void MenuInit(TPlayGame& g);
// Captions from the current language (also the state-dependent ones).
void MenuApplyLanguage(TPlayGame& g);
// The item whose shortcut equals key and shift (modifier bits only), looked
// up as a key press does: top-level items first, then the items of each
// enabled submenu. -1 when none.
int32_t MenuFindShortcut(const TPlayGame& g, int32_t key, int32_t shift);
// "O", "Shift+S", "F1", "Space"; empty without a shortcut.
std::string ShortcutText(int32_t key, int32_t shift);

void MenuSetEnabled(TPlayGame& g, int32_t item, bool on);
void MenuSetChecked(TPlayGame& g, int32_t item, bool on);
void MenuSetCaption(TPlayGame& g, int32_t item, const std::string& caption);
void ToolbarSetEnabled(TPlayGame& g, int32_t button, bool on);
void ToolbarSetPressed(TPlayGame& g, int32_t button, bool on);
void ToolbarSetSkin(TPlayGame& g, int32_t button, int32_t skinIndex);

void EnableFileCommands(TPlayGame& g, bool on);
void EnableGameCommands(TPlayGame& g, bool on);
// The captions of "Bkg for Cur Win" and "Select All" for the current play
// window.
void UpdateWindowCaptions(TPlayGame& g);
