/*
 * Byte-level trimming, ASCII case folding and file-name extension handling; ExtensionOf feeds
 * ChangeExtension and HasExtension, so its dot rules govern both.
 */
#include "base/text.h"

#include <algorithm>

bool IsBlank(char c)
{
    const auto b = static_cast<unsigned char>(c);
    // Treating the byte as unsigned keeps UTF-8 bytes, which are 0x80 and above, from counting as
    // blanks.
    return b <= 0x20 || b == 0x7F;
}

std::string_view Trim(std::string_view s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    // The e > b guard stops the second scan where the first ended, so an all-blank text yields an
    // empty view.
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string TrimText(const std::string& text)
{
    return std::string(Trim(text));
}

bool IsBlankText(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), IsBlank);
}

std::string LowerAscii(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), LowerAsciiChar);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return LowerAsciiChar(x) == LowerAsciiChar(y); });
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtensionOf(const std::string& path)
{
    const std::string name = FileNameOf(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return LowerAscii(name.substr(dot));
}

std::string ChangeExtension(const std::string& path, std::string_view ext)
{
    // Cuts the extension's length off the end: "a.B.JPG" with ".png" keeps "a.B" and gives
    // "a.B.png".
    const size_t cut = path.size() - ExtensionOf(path).size();
    return path.substr(0, cut) + std::string(ext);
}

bool HasExtension(const std::string& path, std::string_view ext)
{
    const std::string own = ExtensionOf(path);
    return !own.empty() && EqualsNoCase(own, ext);
}
