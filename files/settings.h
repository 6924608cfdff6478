// The game's settings: read once at start-up from sIniFile, written once
// when the main window closes.
#pragma once

#include <cstdint>
#include <string>

#include "files/gamerecord.h"
#include "platform/ini.h"

// The two hosts of the maker's download site are build settings
// (VELOR_DOWNLOAD_HOST_PRIMARY and _SECONDARY); index 1 is the default
// download source.
#ifndef VELOR_DN_HOST0
#define VELOR_DN_HOST0 "jigsaws.orbane-games.example"
#endif
#ifndef VELOR_DN_HOST1
#define VELOR_DN_HOST1 "mirror.orbane-games.example"
#endif
inline constexpr const char* DN_SOURCES[2] = {VELOR_DN_HOST0, VELOR_DN_HOST1};
inline constexpr int DN_SOURCE_DEFAULT = 1;

// Defaults of the settings the file may override.
inline constexpr int32_t DEF_LEVEL = 6;
inline constexpr uint8_t DEF_SHAPE_STYLE = 3;
inline constexpr uint8_t DEF_BORDER_STYLE = 0;
inline constexpr uint8_t DEF_SPREAD_OUT = 0;
inline constexpr uint8_t DEF_EMBOSS_STYLE = 1;
inline constexpr uint8_t DEF_WOOD_STYLE = 2;
inline constexpr int32_t DEF_WOOD_COLOR = 0x49687A;
inline constexpr int32_t DEF_AUTOSAVE_MIN = 10;
inline constexpr int32_t DEF_STUCK_KOEF = 12;
inline constexpr int32_t DEF_SECURE_METHOD = 5;
inline constexpr const char* DEF_LANG = "english";
inline constexpr const char* DEF_SITE_JIGSAWS_DIR = "velor/jigsaws_holvane/";

// Ranges the users of the values can handle.
inline constexpr int32_t MAX_LEVEL = 13;
inline constexpr int32_t MAX_SHAPE_STYLE = 6;
inline constexpr int32_t MAX_EMBOSS_STYLE = 3;
inline constexpr int32_t MAX_WOOD_STYLE = 2;
inline constexpr int32_t MIN_STUCK_KOEF = 10;
inline constexpr int32_t MAX_STUCK_KOEF = 30;
inline constexpr int32_t MIN_AUTOSAVE_MIN = 1;
inline constexpr int32_t MAX_AUTOSAVE_MIN = 60;
inline constexpr int32_t MAX_SECURE_METHOD = 6;
inline constexpr int32_t MAX_BUTTON_CODE = 2;
inline constexpr int32_t MAX_SHIFT_CODE = 127;

// Band width of the piece edge look: none, wood, shadows.
int32_t WoodLenOfStyle(uint8_t woodStyle);

// Step one of loading: every setting to its default, without touching the
// file or the language texts; sHelpFile := the help of "english".
void SetDefaultSettings(TGameRecord& g);
// Reads every setting from the line list, each with its current value as
// default, and brings the values into their ranges. Sets sCurLang but loads
// no language.
void ReadSettings(TGameRecord& g, const TIniFile& ini);
// Writes every setting into the line list in the order that gives the
// file's layout.
void WriteSettings(const TGameRecord& g, TIniFile& ini);

// Defaults, the "english" texts, then the file (when it exists) and the
// stored language. Only sets state: the front end applies full screen and
// the recent-file menu items afterwards. A file that is there but refused
// (TIniLoad::Refused: too big, unreadable, undecodable) leaves the defaults
// in place, sets bSettingsRefused and adds "MS_SettingsNotRead".
void LoadSettings(TGameRecord& g, TMessages* messages = nullptr);
// Rewrites the settings into sIniFile in UTF-8, keeping the lines it does
// not own. False when the file was not written: it could not be, or it is
// refused now or was refused by LoadSettings, and is left alone.
bool SaveSettings(TGameRecord& g);
