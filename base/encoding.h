// Text encodings of the files players edit by hand: language files and the
// settings. Everything inside the game is UTF-8; these turn a file's bytes
// into it.
#pragma once

#include <string>
#include <string_view>

// The bytes of a text file as UTF-8. A byte-order mark selects UTF-16 LE
// (FF FE), UTF-16 BE (FE FF) or UTF-8 (EF BB BF); without one, valid UTF-8
// is taken as it is and anything else as Windows-1252, the code page of the
// older 8-bit files. Invalid sequences, unpaired surrogates, a lone last
// byte of UTF-16 and the five unassigned Windows-1252 bytes become U+FFFD,
// so the result is always valid UTF-8. When clean is given it tells whether
// every byte found its character, that is whether no U+FFFD was made up:
// a file whose text cannot be told must not be written back as if it could.
std::string DecodeTextFile(std::string_view data, bool* clean = nullptr);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or values above U+10FFFF).
bool IsValidUtf8(std::string_view data);

// The bytes with every byte that starts no valid UTF-8 sequence replaced by
// U+FFFD; valid UTF-8 comes back unchanged.
std::string SanitizeUtf8(std::string_view data);
