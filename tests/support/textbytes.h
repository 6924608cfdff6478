// Bytes of hand-edited text files in the encodings players save them in,
// for the tests of the language and settings readers.
#pragma once

#include <string>

// The text as UTF-16 bytes, little- or big-endian, led by its byte-order
// mark unless mark is false (as some editors save it).
inline std::string Utf16Bytes(const std::u16string& text, bool bigEndian, bool mark = true)
{
    std::string out;
    if (mark)
        out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        char hi = static_cast<char>(u >> 8);
        char lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}
