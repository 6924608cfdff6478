/*
 * Loads language files into LANG_P and looks up their texts. The bytes are decoded to UTF-8 and
 * split into trimmed lines, and each "<key> text" line under a known "[Section]" header becomes a
 * LANG_ITEM. LangText searches the loaded items, then the built-in English items, and falls back
 * to the key itself; LangFormat, LangTextBr and MessageText shape the text it finds. ScanLanguages
 * lists the available languages by reading only the "Language Info" section of each .lng file in a
 * folder.
 */
#include "ui/lang.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "base/types.h"
#include "platform/ini.h"

namespace {

// Indexed by TLangSection, so the order must match the enum; LangSectionName, LangSectionIndex and
// both loaders map an index to its header text through this table.
constexpr const char* SECTION_NAMES[LS_COUNT] = {
    "Language Info", "All",          "Main Form", "Load/Save Form", "Pocket",   "Options",
    "Info",          "Credits",      "About",     "Thumbnail",      "Download", "Finish",
    "Quick Help",    "Color Picker", "Extra",     "Errors",
};

// ASCII case-insensitive ordering, so "apple" sorts before "Banana". Comparing as unsigned char
// places bytes above 0x7F after all ASCII.
bool LessNoCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(LowerAsciiChar(x)) <
               static_cast<unsigned char>(LowerAsciiChar(y));
    });
}

// Calls fn for every line of the text, trimmed; lines end in CR LF, LF or CR.
template <typename Fn> void ForEachTrimmedLine(std::string_view text, Fn fn)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        // fn returns false to stop the walk early. Blank lines reach fn as empty views.
        if (!fn(Trim(text.substr(start, end - start))))
            return;
        start = end + 1;
        // A CR LF pair is one break. For "a\r\nb", end is 1, start becomes 2 and then 3, so the
        // next line is "b" and no empty line comes between.
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
}

// Splits an entry line "<key> text"; false when it is not one.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& text)
{
    if (!line.starts_with('<'))
        return false;
    std::size_t gt = line.find('>');
    if (gt == std::string_view::npos)
        return false;
    // The key is the trimmed text between '<' and the first '>'. "< Title > Hello" gives key
    // "Title" and text "Hello". A line with no '>' is not an entry.
    key = Trim(line.substr(1, gt - 1));
    text = Trim(line.substr(gt + 1));
    return true;
}

const LANG_ITEM* FindItem(const std::vector<LANG_ITEM>& items, int32_t section,
                          const std::string& key)
{
    // A linear search where the first match wins, so of two entries with the same key, the earlier
    // one is used.
    for (const LANG_ITEM& item : items)
        if (item.Section == section && EqualsNoCase(item.Key, key))
            return &item;
    return nullptr;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string BaseNameOf(const std::string& path)
{
    std::string name = FileNameOf(path);
    // Only the last dot is cut: "dir/a.b.lng" gives "a.b".
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

const char* LangSectionName(int32_t section)
{
    return (section >= 0 && section < LS_COUNT) ? SECTION_NAMES[section] : "";
}

int32_t LangSectionIndex(std::string_view header)
{
    // Exact, case-sensitive match against the header texts.
    for (int32_t s = 0; s < LS_COUNT; ++s)
        if (header == SECTION_NAMES[s])
            return s;
    return -1;
}

void LoadLanguageMemory(LANG_P& lang, std::string_view data)
{
    // Old items are dropped first, so a file with no entries leaves lookups to the built-in
    // English.
    FreeLangItems(lang);
    const std::string text = DecodeTextFile(data);
    // Stays -1 until the first known header, so entries before it are ignored.
    int32_t section = -1;
    ForEachTrimmedLine(text, [&](std::string_view line) {
        // A '[' line matching no known header leaves section unchanged, so its entries are filed
        // under the previous section.
        if (line.starts_with('[')) {
            // The first header the line begins with; a remark may follow it.
            for (int32_t s = 0; s < LS_COUNT; ++s) {
                std::string header = std::string("[") + SECTION_NAMES[s] + "]";
                // A prefix match, which accepts "[Main Form] ; remark".
                if (line.starts_with(header)) {
                    section = s;
                    break;
                }
            }
            return true;
        }
        std::string_view key;
        std::string_view value;
        if (section >= 0 && SplitEntry(line, key, value)) {
            // Returning false stops the reading, so entries past LANG_MAX_ITEMS are ignored.
            if (lang.LangItems.size() >= LANG_MAX_ITEMS)
                return false;
            lang.LangItems.push_back({section, std::string(key), std::string(value)});
        }
        return true;
    });
}

bool LoadLanguage(LANG_P& lang, const std::string& path, TMessage* failure)
{
    std::string data;
    // On a failed read LoadLanguageMemory is never reached, so the current texts stay as they are.
    if (!ReadFileCapped(path, LANG_MAX_FILE_SIZE, data)) {
        if (failure)
            *failure =
                TMessage::Keyed("Options", "MS_CantFindLangFile", {path}, MSG_OK | MSG_ICONWARNING);
        return false;
    }
    LoadLanguageMemory(lang, data);
    return true;
}

std::string MessageText(const LANG_P& lang, const TMessage& m)
{
    if (m.key.empty())
        return m.text;
    // The texts of the details are rendered recursively and appended after m.args. With args
    // {"a.vlr"} and one detail, "%s: %s" receives the path and then the detail's text.
    std::vector<std::string> args = m.args;
    for (const TMessage& detail : m.details)
        args.push_back(MessageText(lang, detail));
    return LangFormat(LangText(lang, m.section, m.key), args);
}

const LANG_P& BuiltInEnglish()
{
    // A function-local static, built on the first call and reused afterwards.
    static const LANG_P english = [] {
        LANG_P lang;
        LoadLanguageMemory(lang, BuiltInEnglishFile());
        return lang;
    }();
    return english;
}

std::string LangText(const LANG_P& lang, int32_t section, const std::string& key)
{
    // Lookup order: the loaded language, then the built-in English, then the key itself.
    if (const LANG_ITEM* item = FindItem(lang.LangItems, section, key))
        return item->Text;
    if (const LANG_ITEM* item = FindItem(BuiltInEnglish().LangItems, section, key))
        return item->Text;
    return key;
}

std::string LangText(const LANG_P& lang, const std::string& section, const std::string& key)
{
    int32_t s = LangSectionIndex(section);
    // An unknown section name returns the key without searching.
    return s < 0 ? key : LangText(lang, s, key);
}

// Line breaks on this platform are a single LF.
std::string LangTextBr(const LANG_P& lang, int32_t section, const std::string& key)
{
    return ReplaceAll(LangText(lang, section, key), "$D", "\n");
}

std::string LangTextBr(const LANG_P& lang, const std::string& section, const std::string& key)
{
    return ReplaceAll(LangText(lang, section, key), "$D", "\n");
}

// Trace: "%5.2d%% of %s" with args {"7","all"}. The digits and dot are skipped and 'd' takes "7";
// "%%" gives '%'; "%s" takes "all". The result is "7% of all".
std::string LangFormat(const std::string& fmt, const std::vector<std::string>& args)
{
    std::string out;
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < fmt.size()) {
        if (fmt[i] != '%') {
            out += fmt[i++];
            continue;
        }
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        while (j < fmt.size() &&
               (fmt[j] == '-' || fmt[j] == '.' || (fmt[j] >= '0' && fmt[j] <= '9')))
            ++j;
        // The letter is lowered, so %S and %D also take arguments.
        char conv = j < fmt.size() ? LowerAsciiChar(fmt[j]) : '\0';
        if (conv == 's' || conv == 'd' || conv == 'u' || conv == 'x') {
            if (next < args.size())
                out += args[next];
            // Advances even when the argument is missing, so later placeholders still match their
            // positions.
            ++next;
            i = j + 1;
        } else {
            // For any other conversion only the '%' is copied here, so "%q" and "%5q" come out
            // unchanged.
            out += '%';
            ++i;
        }
    }
    return out;
}

std::string StripEllipsis(const std::string& text)
{
    std::string s = text;
    if (std::size_t at = s.find("..."); at != std::string::npos)
        s.erase(at, 3);
    // In UTF-8 the ellipsis character is three bytes, hence the erase of 3.
    if (std::size_t at = s.find("\u2026"); at != std::string::npos)
        s.erase(at, 3);
    return s;
}

std::string MenuTextPlain(const std::string& caption)
{
    std::string s;
    s.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // A lone '&' marks an accelerator and is dropped, while "&&" keeps one '&'. "&Save As..."
        // becomes "Save As".
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&')
                s += caption[++i];
            continue;
        }
        s += caption[i];
    }
    s = StripEllipsis(s);
    // Trims spaces and tabs at both ends; a caption that is all blanks gives an empty string.
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool ReadLangInfoMemory(std::string_view data, LANG_INFO& info)
{
    info.EngName.clear();
    info.LocalName.clear();
    info.Author.clear();
    info.OnlyInterface.clear();
    const std::string text = DecodeTextFile(data);
    const std::string header = std::string("[") + SECTION_NAMES[LS_LANGUAGE_INFO] + "]";
    bool found = false;
    ForEachTrimmedLine(text, [&](std::string_view line) {
        // Lines before the header line are skipped. found turns true on a line that begins with
        // "[Language Info]".
        if (!found) {
            found = line.starts_with(header);
            return true;
        }
        // The next header line ends the section and stops the walk.
        if (line.starts_with('['))
            return false;
        std::string_view key;
        std::string_view value;
        if (!SplitEntry(line, key, value))
            return true;
        // Keys compare case-insensitively, so "EngName" and "ENGNAME" both match.
        const std::string k = LowerAscii(std::string(key));
        if (k == "engname")
            info.EngName = value;
        else if (k == "localname")
            info.LocalName = value;
        else if (k == "author")
            info.Author = value;
        else if (k == "l_onlyinterface")
            info.OnlyInterface = value;
        return true;
    });
    if (!found)
        return false;
    // A missing EngName falls back to the file's base name, so every listed language has a name to
    // sort and show.
    if (info.EngName.empty())
        info.EngName = info.FileBase;
    return true;
}

bool ReadLangInfo(const std::string& path, LANG_INFO& info)
{
    // Resets every field so nothing is left over from an earlier call. FileBase is set before the
    // read because ReadLangInfoMemory uses it as the fallback.
    info = LANG_INFO{};
    info.FileBase = BaseNameOf(path);
    std::string data;
    if (!ReadFileCapped(path, LANG_MAX_FILE_SIZE, data))
        return false;
    return ReadLangInfoMemory(data, info);
}

void ScanLanguages(LANG_P& lang, const std::string& dir)
{
    // The list is cleared first, so any early return leaves it empty.
    FreeLangList(lang);
    if (dir.empty())
        return;
    std::error_code ec;
    // A missing folder is created; if creating it fails, the list stays empty.
    if (!std::filesystem::is_directory(dir, ec)) {
        std::filesystem::create_directory(dir, ec);
        if (ec)
            return;
    }
    std::vector<std::string> names;
    // The error_code form ends the loop on an error instead of throwing.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // size() > 4 excludes a file named just ".lng".
        if (name.size() > 4 && name.ends_with(".lng"))
            names.push_back(std::move(name));
        if (names.size() >= LANG_MAX_FILES)
            break;
    }
    // Directory order is arbitrary; fix it so equal names sort the same way.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        LANG_INFO info;
        if (ReadLangInfo((std::filesystem::path(dir) / name).string(), info))
            lang.LangList.push_back(std::move(info));
    }
    // A stable sort, so names equal apart from ASCII case keep the file-name order made above.
    std::stable_sort(
        lang.LangList.begin(), lang.LangList.end(),
        [](const LANG_INFO& a, const LANG_INFO& b) { return LessNoCase(a.EngName, b.EngName); });
}

void FreeLangItems(LANG_P& lang)
{
    lang.LangItems.clear();
    // shrink_to_fit also asks the vector to give back its capacity.
    lang.LangItems.shrink_to_fit();
}

void FreeLangList(LANG_P& lang)
{
    lang.LangList.clear();
}

bool IsValidLangName(const std::string& name)
{
    // Refuses empty names, names over 200 bytes, "." and "..", and any name with a separator or
    // control character, so that the paths built below cannot leave sLangDir.
    if (name.empty() || name.size() > 200 || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

std::string LangFilePath(const FILE_NAMES& files, const std::string& name)
{
    // The name is appended directly: sLangDir "lang/" with "german" gives "lang/german.lng".
    return files.sLangDir + name + ".lng";
}

std::string HelpFilePath(const FILE_NAMES& files, const std::string& name)
{
    return files.sLangDir + name + "-help/index.html";
}

std::string FlagFilePath(const FILE_NAMES& files, const std::string& name)
{
    return files.sLangDir + name + ".bmp";
}
