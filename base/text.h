// Small text helpers shared across the game: blanks, ASCII case and file
// names. Everything works on bytes; UTF-8 passes through untouched, since
// no byte of a multi-byte sequence is below 0x80.
#pragma once

#include <string>
#include <string_view>

// Spaces, tabs, CR, LF and the other ASCII control characters (below 0x20
// and 0x7F): hand-edited settings and language files carry stray ones, and
// none of them is ever meant as text.
bool IsBlank(char c);

// Without leading and trailing blanks; a view into s.
std::string_view Trim(std::string_view s);
std::string TrimText(const std::string& text);

// True for an empty text or one of blanks only.
bool IsBlankText(std::string_view s);

// 'A'..'Z' become 'a'..'z'; every other byte stays as it is.
constexpr char LowerAsciiChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string LowerAscii(std::string s);
bool EqualsNoCase(std::string_view a, std::string_view b);

// What follows the last '/', so "" for a path ending in a separator.
std::string FileNameOf(const std::string& path);

// The file name's last extension, lower-cased and with its dot: ".jpg" for
// "a.B.JPG". "" when there is none; a name whose only dot leads it
// (".hidden") has none, nor does a name ending in a dot.
std::string ExtensionOf(const std::string& path);

// ext with its dot (".sv1"), compared without case.
bool HasExtension(const std::string& path, std::string_view ext);

// path with its file name's extension (as ExtensionOf finds it) replaced by
// ext, or ext appended when it has none.
std::string ChangeExtension(const std::string& path, std::string_view ext);
