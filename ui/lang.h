// Language files: the texts of the interface, looked up by section and key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IFrontEnd;

// Sections of a language file, in the order of their header texts.
enum TLangSection : int32_t {
    LS_LANGUAGE_INFO = 0,  // "Language Info"
    LS_ALL,                // "All"
    LS_MAIN_FORM,          // "Main Form"
    LS_LOAD_SAVE_FORM,     // "Load/Save Form"
    LS_POCKET,             // "Pocket"
    LS_OPTIONS,            // "Options"
    LS_INFO,               // "Info"
    LS_CREDITS,            // "Credits"
    LS_ABOUT,              // "About"
    LS_THUMBNAIL,          // "Thumbnail"
    LS_DOWNLOAD,           // "Download"
    LS_FINISH,             // "Finish"
    LS_QUICK_HELP,         // "Quick Help"
    LS_COLOR_PICKER,       // "Color Picker"
    LS_EXTRA,              // "Extra"
    LS_COUNT
};

// Header text of a section ("Main Form"); empty for an invalid section.
const char* LangSectionName(int32_t section);

struct LANG_ITEM {
    int32_t Section = 0;
    std::string Key;   // UTF-8
    std::string Text;  // UTF-8
};

struct LANG_INFO {
    std::string FileBase;
    std::string EngName;
    std::string LocalName;
    std::string Author;
    std::string OnlyInterface;
};

struct LANG_P {
    std::vector<LANG_INFO> LangList;   // empty: no list
    std::vector<LANG_ITEM> LangItems;  // the loaded texts in file order
    std::string sCurLang = "english";
    std::string sDnCaption;
};
