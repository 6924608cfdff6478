// Language files: the texts of the interface, looked up by section and key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class IFrontEnd;
#include "base/message.h"
struct FILE_NAMES;

// Sections of a language file, in the order of their header texts.
enum TLangSection : int32_t {
    LS_LANGUAGE_INFO = 0, // "Language Info"
    LS_ALL,               // "All"
    LS_MAIN_FORM,         // "Main Form"
    LS_LOAD_SAVE_FORM,    // "Load/Save Form"
    LS_POCKET,            // "Pocket"
    LS_OPTIONS,           // "Options"
    LS_INFO,              // "Info"
    LS_CREDITS,           // "Credits"
    LS_ABOUT,             // "About"
    LS_THUMBNAIL,         // "Thumbnail"
    LS_DOWNLOAD,          // "Download"
    LS_FINISH,            // "Finish"
    LS_QUICK_HELP,        // "Quick Help"
    LS_COLOR_PICKER,      // "Color Picker"
    LS_EXTRA,             // "Extra"
    LS_COUNT
};

// Header text of a section ("Main Form"); empty for an invalid section.
const char* LangSectionName(int32_t section);
// The section whose header text this is (case-sensitive); -1 for none.
int32_t LangSectionIndex(std::string_view header);

struct LANG_ITEM {
    int32_t Section = 0;
    std::string Key;  // UTF-8
    std::string Text; // UTF-8
};

struct LANG_INFO {
    std::string FileBase;
    std::string EngName;
    std::string LocalName;
    std::string Author;
    std::string OnlyInterface;
};

struct LANG_P {
    std::vector<LANG_INFO> LangList;  // empty: no list
    std::vector<LANG_ITEM> LangItems; // the loaded texts in file order
    std::string sCurLang = "english";
    std::string sDnCaption;
};

// A language file is a few tens of kilobytes; these bounds keep a hostile
// file from taking unbounded memory. A bigger file is not read at all;
// entries beyond the limit are ignored.
inline constexpr std::size_t LANG_MAX_FILE_SIZE = 8u << 20;
inline constexpr std::size_t LANG_MAX_ITEMS = 65536;
// ScanLanguages looks at no more files than this.
inline constexpr std::size_t LANG_MAX_FILES = 1000;

// The bytes of a text file as UTF-8. A byte-order mark selects UTF-16 LE
// (FF FE), UTF-16 BE (FE FF) or UTF-8 (EF BB BF); without one, valid UTF-8
// is taken as it is and anything else as Windows-1252, the code page of the
// older 8-bit files. Invalid sequences, unpaired surrogates and a lone last
// byte of UTF-16 become U+FFFD, so the result is always valid UTF-8.
std::string DecodeTextFile(std::string_view data);
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or values above U+10FFFF).
bool IsValidUtf8(std::string_view data);

// Replaces the loaded texts with those of the file's bytes.
void LoadLanguageMemory(LANG_P& lang, std::string_view data);
// Loads a language file into lang.LangItems. A missing or unreadable file
// returns false with the texts unchanged and, in failure, the message
// "MS_CantFindLangFile" for the player. This only loads: after a true result
// the front end translates its open forms (TranslateForms in the Qt front
// end).
bool LoadLanguage(LANG_P& lang, const std::string& path, TMessage* failure = nullptr);

// The text of the first entry of the section whose key equals the given one
// (ASCII letters compare case-insensitively); the key itself when none.
std::string LangText(const LANG_P& lang, int32_t section, const std::string& key);
// The same with the section named by its header text ("Main Form").
std::string LangText(const LANG_P& lang, const std::string& section, const std::string& key);
// LangText with every "$D" turned into a line break.
std::string LangTextBr(const LANG_P& lang, int32_t section, const std::string& key);
std::string LangTextBr(const LANG_P& lang, const std::string& section, const std::string& key);

// Fills a translated format: each %s, %d, %u or %x (optionally with flags,
// width and precision, which are ignored) takes the next argument as it
// stands; "%%" gives "%"; a missing argument gives an empty text; any other
// "%" stays. Never a printf: the format comes from a file.
std::string LangFormat(const std::string& fmt, const std::vector<std::string>& args);

// Removes the first "..." and then the first "…".
std::string StripEllipsis(const std::string& text);

// Fills lang.LangList with the languages of the folder langDir that carry a
// "Language Info" section, sorted by EngName (ASCII case-insensitive).
void ScanLanguages(LANG_P& lang, const std::string& langDir);
// The text of a message in the player's language, "$D" kept.
std::string MessageText(const LANG_P& lang, const TMessage& m);
// Reads the "Language Info" section; false when the file is missing or
// unreadable or has no such section.
bool ReadLangInfo(const std::string& path, LANG_INFO& info);
// The same over the file's bytes; info.FileBase is kept (it is the fallback
// for an empty EngName), the other texts are replaced.
bool ReadLangInfoMemory(std::string_view data, LANG_INFO& info);

void FreeLangItems(LANG_P& lang);
void FreeLangList(LANG_P& lang);

// A language name as stored in the settings must be a plain file base name:
// anything that could leave the language folder is refused.
bool IsValidLangName(const std::string& name);

// Files of a language, all in sLangDir and named after the language: the
// language file (name.lng), the flag (name.bmp) and the help, a folder of
// HTML pages per language whose start page is name-help/index.html.
std::string LangFilePath(const FILE_NAMES& files, const std::string& name);
std::string HelpFilePath(const FILE_NAMES& files, const std::string& name);
std::string FlagFilePath(const FILE_NAMES& files, const std::string& name);
