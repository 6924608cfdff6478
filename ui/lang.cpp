#include "ui/lang.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "base/types.h"
#include "platform/ini.h"

namespace {

constexpr const char* SECTION_NAMES[LS_COUNT] = {
    "Language Info", "All",    "Main Form",  "Load/Save Form", "Pocket",
    "Options",       "Info",   "Credits",    "About",          "Thumbnail",
    "Download",      "Finish", "Quick Help", "Color Picker",   "Extra",
};

constexpr char32_t REPLACEMENT = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the five unassigned ones become U+FFFD.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at data[i], 0 when it is not one
// (overlong forms, surrogates and values above U+10FFFF are invalid).
std::size_t Utf8SequenceLength(std::string_view data, std::size_t i)
{
    const auto byte = [&data](std::size_t k) { return static_cast<unsigned char>(data[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (data.size() - i < len)
        return 0;
    unsigned char b1 = byte(i + 1);
    if (b1 < lo || b1 > hi)
        return 0;
    for (std::size_t k = 2; k < len; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    return len;
}

std::string SanitizeUtf8(std::string_view data)
{
    std::string out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size();) {
        std::size_t len = Utf8SequenceLength(data, i);
        if (len == 0) {
            AppendUtf8(out, REPLACEMENT);
            ++i;
        } else {
            out.append(data.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string DecodeCp1252(std::string_view data)
{
    std::string out;
    out.reserve(data.size() + data.size() / 2);
    for (char ch : data) {
        auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0)
            AppendUtf8(out, CP1252_HIGH[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

std::string DecodeUtf16(std::string_view data, bool bigEndian)
{
    std::string out;
    out.reserve(data.size() + data.size() / 2);
    const std::size_t units = data.size() / 2;
    auto unit = [&](std::size_t k) -> char16_t {
        auto a = static_cast<unsigned char>(data[2 * k]);
        auto b = static_cast<unsigned char>(data[2 * k + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t k = 0; k < units; ++k) {
        char16_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            char16_t v = unit(k + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00));
                ++k;
                continue;
            }
        }
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? REPLACEMENT : char32_t(u));
    }
    if (data.size() % 2 != 0)
        AppendUtf8(out, REPLACEMENT);
    return out;
}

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
        if (!fn(Trim(text.substr(start, end - start))))
            return;
        start = end + 1;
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
    key = Trim(line.substr(1, gt - 1));
    text = Trim(line.substr(gt + 1));
    return true;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string BaseNameOf(const std::string& path)
{
    std::string name = FileNameOf(path);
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
    for (int32_t s = 0; s < LS_COUNT; ++s)
        if (header == SECTION_NAMES[s])
            return s;
    return -1;
}

bool IsValidUtf8(std::string_view data)
{
    for (std::size_t i = 0; i < data.size();) {
        std::size_t len = Utf8SequenceLength(data, i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::string DecodeTextFile(std::string_view data)
{
    if (data.starts_with("\xFF\xFE"))
        return DecodeUtf16(data.substr(2), false);
    if (data.starts_with("\xFE\xFF"))
        return DecodeUtf16(data.substr(2), true);
    if (data.starts_with("\xEF\xBB\xBF"))
        return SanitizeUtf8(data.substr(3));
    if (IsValidUtf8(data))
        return std::string(data);
    return DecodeCp1252(data);
}

void LoadLanguageMemory(LANG_P& lang, std::string_view data)
{
    FreeLangItems(lang);
    const std::string text = DecodeTextFile(data);
    int32_t section = -1;
    ForEachTrimmedLine(text, [&](std::string_view line) {
        if (line.starts_with('[')) {
            // The first header the line begins with; a remark may follow it.
            for (int32_t s = 0; s < LS_COUNT; ++s) {
                std::string header = std::string("[") + SECTION_NAMES[s] + "]";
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
    return LangFormat(LangText(lang, m.section, m.key), m.args);
}

std::string LangText(const LANG_P& lang, int32_t section, const std::string& key)
{
    for (const LANG_ITEM& item : lang.LangItems)
        if (item.Section == section && EqualsNoCase(item.Key, key))
            return item.Text;
    return key;
}

std::string LangText(const LANG_P& lang, const std::string& section, const std::string& key)
{
    int32_t s = LangSectionIndex(section);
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
        char conv = j < fmt.size() ? LowerAsciiChar(fmt[j]) : '\0';
        if (conv == 's' || conv == 'd' || conv == 'u' || conv == 'x') {
            if (next < args.size())
                out += args[next];
            ++next;
            i = j + 1;
        } else {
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
    if (std::size_t at = s.find("\u2026"); at != std::string::npos)
        s.erase(at, 3);
    return s;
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
        if (!found) {
            found = line.starts_with(header);
            return true;
        }
        if (line.starts_with('['))
            return false;
        std::string_view key;
        std::string_view value;
        if (!SplitEntry(line, key, value))
            return true;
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
    if (info.EngName.empty())
        info.EngName = info.FileBase;
    return true;
}

bool ReadLangInfo(const std::string& path, LANG_INFO& info)
{
    info = LANG_INFO{};
    info.FileBase = BaseNameOf(path);
    std::string data;
    if (!ReadFileCapped(path, LANG_MAX_FILE_SIZE, data))
        return false;
    return ReadLangInfoMemory(data, info);
}

void ScanLanguages(LANG_P& lang, const std::string& dir)
{
    FreeLangList(lang);
    if (dir.empty())
        return;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::filesystem::create_directory(dir, ec);
        if (ec)
            return;
    }
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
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
    std::stable_sort(
        lang.LangList.begin(), lang.LangList.end(),
        [](const LANG_INFO& a, const LANG_INFO& b) { return LessNoCase(a.EngName, b.EngName); });
}

void FreeLangItems(LANG_P& lang)
{
    lang.LangItems.clear();
    lang.LangItems.shrink_to_fit();
}

void FreeLangList(LANG_P& lang)
{
    lang.LangList.clear();
}

bool IsValidLangName(const std::string& name)
{
    if (name.empty() || name.size() > 200 || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

std::string LangFilePath(const FILE_NAMES& files, const std::string& name)
{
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
