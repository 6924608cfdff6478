/*
 * Turns the bytes of a text file into UTF-8. DecodeTextFile chooses the decoder from a byte-order
 * mark; otherwise it keeps valid UTF-8 as is and reads anything else as Windows-1252. Every
 * decoder emits through AppendUtf8. Utf8SequenceLength is the single rule for what counts as valid
 * UTF-8, shared by the sanitizer and IsValidUtf8. The decoders share a clean flag that they only
 * ever clear, never set.
 */
#include "base/encoding.h"

#include <cstddef>

namespace {

// U+FFFD, the Unicode replacement character, written for every byte or unit that has no character.
constexpr char32_t REPLACEMENT = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the five unassigned ones become U+FFFD.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Picks one to four bytes by the size of c. For example, U+00E9 gives 0xC0|3 = 0xC3, then
// 0x80|0x29 = 0xA9.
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
    // Bytes below 0x80 are ASCII and always stand alone.
    unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    std::size_t len = 0;
    // lo and hi bound the second byte only. E0 needs A0 or above to rule out overlong forms, and
    // ED stops at 9F to exclude surrogates. F0 needs 90 or above, and F4 stops at 8F to stay at or
    // below U+10FFFF.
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
        // This covers continuation bytes used as leads, the overlong leads C0 and C1, and F5
        // upward.
        return 0;
    }
    // A sequence cut short by the end of the data is invalid. The check comes before any following
    // byte is read; callers pass i < data.size().
    if (data.size() - i < len)
        return 0;
    unsigned char b1 = byte(i + 1);
    if (b1 < lo || b1 > hi)
        return 0;
    // Bytes after the second must each be 10xxxxxx; the second was already checked against lo..hi.
    for (std::size_t k = 2; k < len; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    return len;
}

// The decoders below clear clean when they have to make up a U+FFFD.
std::string Utf8Sanitized(std::string_view data, bool& clean)
{
    std::string out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size();) {
        std::size_t len = Utf8SequenceLength(data, i);
        // Each bad byte is replaced on its own and the scan moves one byte. A trailing E2 82 gives
        // two U+FFFD: E2 is too short to finish, and 82 cannot start a sequence.
        if (len == 0) {
            AppendUtf8(out, REPLACEMENT);
            clean = false;
            ++i;
        } else {
            out.append(data.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string DecodeCp1252(std::string_view data, bool& clean)
{
    std::string out;
    // Reserves about 1.5 times the input, since bytes from 0x80 up grow to two or three bytes.
    out.reserve(data.size() + data.size() / 2);
    for (char ch : data) {
        auto b = static_cast<unsigned char>(ch);
        // Only 0x80..0x9F go through the table. Bytes below and from 0xA0 up are passed as the
        // code point of the same number.
        if (b >= 0x80 && b < 0xA0) {
            char16_t u = CP1252_HIGH[b - 0x80];
            if (u == REPLACEMENT)
                clean = false;
            AppendUtf8(out, u);
        } else {
            AppendUtf8(out, b);
        }
    }
    return out;
}

std::string DecodeUtf16(std::string_view data, bool bigEndian, bool& clean)
{
    std::string out;
    out.reserve(data.size() + data.size() / 2);
    // Whole 16-bit units only; an odd last byte is handled after the loop.
    const std::size_t units = data.size() / 2;
    auto unit = [&](std::size_t k) -> char16_t {
        auto a = static_cast<unsigned char>(data[2 * k]);
        auto b = static_cast<unsigned char>(data[2 * k + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t k = 0; k < units; ++k) {
        char16_t u = unit(k);
        // A high surrogate followed by a low one forms one code point. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both units are consumed.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            char16_t v = unit(k + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00));
                ++k;
                continue;
            }
        }
        // A surrogate left over here has no partner: a low one alone, or a high one not followed
        // by a low one.
        if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, REPLACEMENT);
            clean = false;
        } else {
            AppendUtf8(out, u);
        }
    }
    if (data.size() % 2 != 0) {
        AppendUtf8(out, REPLACEMENT);
        clean = false;
    }
    return out;
}

} // namespace

// Empty data is valid.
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

std::string SanitizeUtf8(std::string_view data)
{
    // Callers of this function only want the text, so the clean result is dropped.
    bool clean = true;
    return Utf8Sanitized(data, clean);
}

std::string DecodeTextFile(std::string_view data, bool* clean)
{
    bool ok = true;
    std::string text;
    // The mark is stripped before decoding. Text with a UTF-8 mark is sanitized, while unmarked
    // data is taken unchanged only when wholly valid.
    if (data.starts_with("\xFF\xFE"))
        text = DecodeUtf16(data.substr(2), false, ok);
    else if (data.starts_with("\xFE\xFF"))
        text = DecodeUtf16(data.substr(2), true, ok);
    else if (data.starts_with("\xEF\xBB\xBF"))
        text = Utf8Sanitized(data.substr(3), ok);
    else if (IsValidUtf8(data))
        text = data;
    else
        text = DecodeCp1252(data, ok);
    // clean is optional; ok is reported only when the caller passed a place for it.
    if (clean)
        *clean = ok;
    return text;
}
