// The settings engine: a three-level text format (sections in square
// brackets, subsections in angle brackets, "key=value" lines) kept as a list
// of lines, so that a save changes only the lines it owns and every other
// line of the file survives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ISaveFaults;

struct TIniFile {
    std::vector<std::string> Lines; // UTF-8, without line ends
};

// Line indices found by IniFind, -1 each when missing.
struct TIniPos {
    int32_t Section = -1;
    int32_t Sub = -1;
    int32_t Key = -1;
};

// A settings file is a few kilobytes; anything bigger is not ours and is
// refused rather than read in part (a partial read followed by a save would
// silently drop its tail).
inline constexpr std::size_t INI_MAX_FILE_SIZE = 1u << 20;

// Empties the list, then fills it from the bytes, decoded as the language
// files are (DecodeTextFile: a byte-order mark selects UTF-8, UTF-16 LE or
// UTF-16 BE): lines end in CR LF, LF or CR, the last one may have no line
// end, leading byte-order marks are dropped. False when the text cannot be
// told for sure: a byte had to become U+FFFD, or the text holds a NUL, which
// no settings text does but UTF-16 without its mark is full of. The lines
// are filled either way.
bool IniLoadMemory(TIniFile& ini, std::string_view data);

// What IniLoad made of the file.
enum class TIniLoad : int32_t {
    Loaded,  // read and decoded
    Missing, // nothing at the path: a save creates the file
    // There but not read: bigger than INI_MAX_FILE_SIZE, not a regular file,
    // unreadable, or refused by IniLoadMemory. A save must leave it alone,
    // since whatever it holds would be lost.
    Refused,
};
// Empties the list, then fills it from the file; the list stays empty
// unless the file is Loaded.
TIniLoad IniLoad(TIniFile& ini, const std::string& path);

// The list as file text, all UTF-8 whatever encoding it was read from:
// every line followed by CR LF, a line that is not valid UTF-8 with
// U+FFFD for its stray bytes, so the file never mixes encodings.
std::string IniSaveMemory(const TIniFile& ini);
// Writes the list to the file and empties it, through TSaveFile: a crash
// leaves either the old file or the new one. False when any step fails; no
// temporary file is left then, and the target is untouched unless only the
// folder's sync after the rename failed (it holds the new text then). faults
// is for tests.
bool IniSave(TIniFile& ini, const std::string& path, ISaveFaults* faults = nullptr);

// Finds the section, the subsection below it and, when key is not empty, the
// key line below the subsection. Lines match by their trimmed start.
TIniPos IniFind(const TIniFile& ini, const std::string& section, const std::string& sub,
                const std::string& key);

// An empty key means a subsection used without keys: its value stands on the
// subsection line itself.
std::string IniReadStr(const TIniFile& ini, const std::string& section, const std::string& sub,
                       const std::string& key, const std::string& def);
// Decimal text with an optional sign that fits 32 bits; anything else gives def.
int32_t IniReadInt(const TIniFile& ini, const std::string& section, const std::string& sub,
                   const std::string& key, int32_t def);
// "1" and "0"; anything else gives def.
bool IniReadBool(const TIniFile& ini, const std::string& section, const std::string& sub,
                 const std::string& key, bool def);

// Replaces or inserts the value. A new section goes to the end (after two
// empty lines unless the list is empty), a new subsection right below its
// section line, a new key right below its subsection line. Line breaks in
// the value become spaces: they would split the line and let a value forge
// lines of its own.
void IniWriteStr(TIniFile& ini, const std::string& section, const std::string& sub,
                 const std::string& key, const std::string& value);
void IniWriteInt(TIniFile& ini, const std::string& section, const std::string& sub,
                 const std::string& key, int32_t value);
void IniWriteBool(TIniFile& ini, const std::string& section, const std::string& sub,
                  const std::string& key, bool value);

// Reads a whole regular file of at most maxSize bytes. False, with data
// empty, when the file is missing, not a regular file, too big or unreadable.
bool ReadFileCapped(const std::string& path, std::size_t maxSize, std::string& data);

// Strict decimal parse: optional sign, at least one digit, nothing else, in
// the range of int32_t. Exposed for the tests and for other readers.
bool ParseInt32(std::string_view text, int32_t& value);
