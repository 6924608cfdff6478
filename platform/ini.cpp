/*
 * Keeps a settings file as a vector of text lines and edits it in place. IniLoad reads a capped
 * regular file, decodes it and splits it into lines. IniFind locates the section, subsection and
 * key lines by their trimmed starts. The read functions take the text after the matched mark, and
 * the write functions either replace the found line or insert new lines beside it. IniSave renders
 * the lines with CR LF, empties the list and hands the text to SaveFileAtomic, so writes change
 * only the lines they match or insert.
 */
#include "platform/ini.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/encoding.h"
#include "base/text.h"
#include "platform/savefile.h"

namespace {

// Compares only the trimmed start. A section text "[Game]" therefore also matches a line "[Game] ;
// note", and a key text "Size=" does not match "SizeMax=2".
bool Matches(const std::string& line, std::string_view text)
{
    return Trim(line).starts_with(text);
}

std::string SectionText(const std::string& section)
{
    return "[" + std::string(Trim(section)) + "]";
}

std::string SubText(const std::string& sub)
{
    return "<" + std::string(Trim(sub)) + ">";
}

// Empty when the key is empty: then the subsection carries the value.
std::string KeyText(const std::string& key)
{
    std::string_view k = Trim(key);
    // The appended "=" is what keeps key "Size" from matching a line that starts with "SizeMax".
    return k.empty() ? std::string() : std::string(k) + "=";
}

// Replaces each CR and LF with a space. A value such as "a\n[X]" becomes "a [X]", so it stays on
// its own line and cannot start a section.
std::string OneLine(const std::string& value)
{
    std::string v = value;
    for (char& c : v)
        if (c == '\r' || c == '\n')
            c = ' ';
    return v;
}

// Appends until read returns 0. Any error other than EINTR, or going over the cap, gives false.
bool ReadAll(int fd, std::size_t maxSize, std::string& data)
{
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        // Written as a subtraction so it cannot overflow. data.size() never exceeds maxSize, so
        // the difference is the room left. With maxSize 1048576 and 1048000 bytes read, a
        // 16384-byte chunk exceeds the 576 left and is refused.
        if (static_cast<std::size_t>(n) > maxSize - data.size())
            return false;
        data.append(buf, static_cast<std::size_t>(n));
    }
}

} // namespace

bool ReadFileCapped(const std::string& path, std::size_t maxSize, std::string& data)
{
    data.clear();
    // O_NONBLOCK lets the open of a FIFO with no writer return, so fstat can reject it instead of
    // the open hanging.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<unsigned long long>(st.st_size) <= maxSize;
    // Only regular files: a FIFO or device would block or never end. The size
    // may change while we read; ReadAll enforces the cap again.
    if (ok)
        ok = ReadAll(fd, maxSize, data);
    ::close(fd);
    // A failed partial read must not leave bytes behind for the caller.
    if (!ok)
        data.clear();
    return ok;
}

// Accumulates in 64 bits and stops as soon as the magnitude passes INT32_MAX + 1, so v never
// overflows, even for a long string of digits.
bool ParseInt32(std::string_view text, int32_t& value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // The + 1 admits the magnitude of INT32_MIN. "-2147483648" is accepted, while "2147483648"
        // passes this check and is then rejected below.
        if (v > int64_t(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool IniLoadMemory(TIniFile& ini, std::string_view data)
{
    ini.Lines.clear();
    bool clean = true;
    // clean turns false when decoding had to substitute U+FFFD.
    const std::string decoded = DecodeTextFile(data, &clean);
    std::string_view text = decoded;
    // Every leading mark goes: one left over would hide the first line now
    // and surface after the next save.
    while (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // CR LF counts as one line end, and a lone CR or a lone LF each end a line. "a\r\n\r\nb" gives
    // "a", "", "b", and "a\n" gives only "a", because the loop ends once start reaches the size.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            ini.Lines.emplace_back(text.substr(start));
            break;
        }
        ini.Lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    // The lines stay filled even on false. IniLoad is what empties them.
    return clean && text.find('\0') == std::string_view::npos;
}

TIniLoad IniLoad(TIniFile& ini, const std::string& path)
{
    ini.Lines.clear();
    std::string data;
    if (!ReadFileCapped(path, INI_MAX_FILE_SIZE, data)) {
        // Only a path that names nothing is missing; anything else there is
        // someone's file.
        struct stat st {};
        // errno is read only when stat itself failed, so ENOENT really comes from the lookup.
        return (::stat(path.c_str(), &st) != 0 && errno == ENOENT) ? TIniLoad::Missing
                                                                   : TIniLoad::Refused;
    }
    if (!IniLoadMemory(ini, data)) {
        ini.Lines.clear();
        return TIniLoad::Refused;
    }
    return TIniLoad::Loaded;
}

std::string IniSaveMemory(const TIniFile& ini)
{
    std::string text;
    std::size_t size = 0;
    // Two extra bytes per line for the CR LF appended below.
    for (const std::string& line : ini.Lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const std::string& line : ini.Lines) {
        if (IsValidUtf8(line))
            text += line;
        else
            text += SanitizeUtf8(line);
        text += "\r\n";
    }
    return text;
}

bool IniSave(TIniFile& ini, const std::string& path, ISaveFaults* faults)
{
    std::string text = IniSaveMemory(ini);
    // The list is emptied before the save, so it is empty afterwards whether or not the save
    // succeeds.
    ini.Lines.clear();
    return SaveFileAtomic(path, text.data(), text.size(), faults);
}

TIniPos IniFind(const TIniFile& ini, const std::string& section, const std::string& sub,
                const std::string& key)
{
    TIniPos pos;
    const std::vector<std::string>& lines = ini.Lines;
    // Clamping keeps every index within the int32_t fields of TIniPos.
    const int32_t n = static_cast<int32_t>(std::min<std::size_t>(lines.size(), INT32_MAX));
    const std::string secText = SectionText(section);
    for (int32_t i = 0; i < n; ++i) {
        if (Matches(lines[i], secText)) {
            pos.Section = i;
            break;
        }
    }
    if (pos.Section < 0)
        return pos;
    const std::string subText = SubText(sub);
    // The search stops at the next line starting with "[", so a same-named subsection of a later
    // section is never taken.
    for (int32_t i = pos.Section + 1; i < n; ++i) {
        if (Matches(lines[i], subText)) {
            pos.Sub = i;
            break;
        }
        if (Matches(lines[i], "["))
            break;
    }
    const std::string keyText = KeyText(key);
    // With an empty key the search ends at the subsection, whose line holds the value.
    if (pos.Sub < 0 || keyText.empty())
        return pos;
    for (int32_t i = pos.Sub + 1; i < n; ++i) {
        if (Matches(lines[i], keyText)) {
            pos.Key = i;
            break;
        }
        // A key belongs to the nearest subsection above it. The next subsection or section ends
        // the search.
        if (Matches(lines[i], "[") || Matches(lines[i], "<"))
            break;
    }
    return pos;
}

std::string IniReadStr(const TIniFile& ini, const std::string& section, const std::string& sub,
                       const std::string& key, const std::string& def)
{
    TIniPos pos = IniFind(ini, section, sub, key);
    const std::string keyText = KeyText(key);
    int32_t line = keyText.empty() ? pos.Sub : pos.Key;
    if (line < 0)
        return def;
    const std::string& text = ini.Lines[static_cast<std::size_t>(line)];
    const std::string mark = keyText.empty() ? SubText(sub) : keyText;
    // The line matched, so the mark is present.
    std::size_t at = text.find(mark);
    if (at == std::string::npos)
        return def;
    return std::string(Trim(std::string_view(text).substr(at + mark.size())));
}

int32_t IniReadInt(const TIniFile& ini, const std::string& section, const std::string& sub,
                   const std::string& key, int32_t def)
{
    // The default goes in as text, so a missing line gives def through the parse. A present but
    // malformed value also falls back to def.
    std::string text = IniReadStr(ini, section, sub, key, std::to_string(def));
    int32_t v = 0;
    return ParseInt32(text, v) ? v : def;
}

bool IniReadBool(const TIniFile& ini, const std::string& section, const std::string& sub,
                 const std::string& key, bool def)
{
    std::string text = IniReadStr(ini, section, sub, key, def ? "1" : "0");
    if (text == "1")
        return true;
    if (text == "0")
        return false;
    return def;
}

void IniWriteStr(TIniFile& ini, const std::string& section, const std::string& sub,
                 const std::string& key, const std::string& value)
{
    std::vector<std::string>& lines = ini.Lines;
    const std::string subText = SubText(sub);
    const std::string keyText = KeyText(key);
    const std::string v = OneLine(value);
    // Keys are indented six spaces and subsections three. Matching trims lines, so the indentation
    // is only layout.
    const std::string keyLine = "      " + keyText + v;
    const std::string subValueLine = "   " + subText + " " + v;

    TIniPos pos = IniFind(ini, section, sub, key);
    if (pos.Section < 0) {
        if (!lines.empty()) {
            lines.emplace_back();
            lines.emplace_back();
        }
        lines.push_back(SectionText(section));
        pos.Section = static_cast<int32_t>(lines.size()) - 1;
    }
    auto at = [&lines](int32_t i) { return lines.begin() + i; };
    // After the insertions the indices in pos are stale, which is why the function returns at
    // once.
    if (pos.Sub < 0) {
        if (keyText.empty()) {
            lines.insert(at(pos.Section + 1), subValueLine);
        } else {
            lines.insert(at(pos.Section + 1), "   " + subText);
            lines.insert(at(pos.Section + 2), keyLine);
        }
        return;
    }
    if (keyText.empty())
        lines[static_cast<std::size_t>(pos.Sub)] = subValueLine;
    else if (pos.Key >= 0)
        lines[static_cast<std::size_t>(pos.Key)] = keyLine;
    else
        lines.insert(at(pos.Sub + 1), keyLine);
}

void IniWriteInt(TIniFile& ini, const std::string& section, const std::string& sub,
                 const std::string& key, int32_t value)
{
    IniWriteStr(ini, section, sub, key, std::to_string(value));
}

void IniWriteBool(TIniFile& ini, const std::string& section, const std::string& sub,
                  const std::string& key, bool value)
{
    IniWriteStr(ini, section, sub, key, value ? "1" : "0");
}
