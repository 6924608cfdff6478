/*
 * Works out the user's folders from environment variables, the password database and the user-dirs
 * file under the config folder. HomeDir is the base that the other lookups fall back on.
 * ReadUserDirsFile finds and reads the user-dirs text, UserDir passes it to ParseUserDirsValue and
 * falls back to a fixed name under home, and the remaining functions each read one variable with a
 * fixed default. An environment value is used only when it starts with '/', and results lose
 * trailing slashes except for a lone "/".
 */
#include "platform/xdg.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

// An unset variable and one set to nothing both give the empty string, so callers cannot tell them
// apart.
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool IsAbsolute(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

// At least one character is kept, so "/" stays "/" rather than becoming empty, while "/home/u//"
// becomes "/home/u".
std::string StripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The user-dirs file is a few hundred bytes; anything much larger is not one.
constexpr std::streamsize MAX_USER_DIRS_BYTES = 64 * 1024;

// A relative or empty XDG_CONFIG_HOME is ignored in favour of home + "/.config". A missing file
// gives empty text. A longer file keeps only its first 64 KiB, because gcount counts only what was
// read.
std::string ReadUserDirsFile()
{
    std::string config = Env("XDG_CONFIG_HOME");
    if (!IsAbsolute(config)) {
        std::string home = HomeDir();
        if (home.empty())
            return {};
        config = home + "/.config";
    }
    std::ifstream in(config + "/user-dirs.dirs", std::ios::binary);
    if (!in)
        return {};
    std::vector<char> buf(static_cast<size_t>(MAX_USER_DIRS_BYTES));
    in.read(buf.data(), MAX_USER_DIRS_BYTES);
    return std::string(buf.data(), static_cast<size_t>(in.gcount()));
}

// A value from the file wins over the fallback. For example, with home "/home/u" and no matching
// line, XDG_PICTURES_DIR gives "/home/u/Pictures". With no home and no matching line, the result
// is empty.
std::string UserDir(const char* key, const char* fallbackName)
{
    std::string home = HomeDir();
    std::string dir = ParseUserDirsValue(ReadUserDirsFile(), key, home);
    if (!dir.empty())
        return dir;
    return home.empty() ? std::string() : home + "/" + fallbackName;
}

} // namespace

std::string HomeDir()
{
    std::string home = Env("HOME");
    if (IsAbsolute(home))
        return StripTrailingSlashes(home);
    // No usable HOME: the password database still knows the account's home.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // found stays null when the uid has no entry. A null pw_dir is treated as an empty string and
    // so fails the absolute-path test.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
        IsAbsolute(found->pw_dir ? found->pw_dir : ""))
        return StripTrailingSlashes(found->pw_dir);
    return {};
}

// Scans the text line by line. A line counts only when it holds, with optional spaces or tabs
// between the parts, the key, '=', and a double quote. Any line that breaks this shape, such as a
// '#' comment or "XDG_DOCUMENTS_DIRX=...", is skipped without affecting the result.
std::string ParseUserDirsValue(const std::string& fileText, const std::string& key,
                               const std::string& home)
{
    std::string result;
    size_t pos = 0;
    while (pos < fileText.size()) {
        size_t end = fileText.find('\n', pos);
        if (end == std::string::npos)
            end = fileText.size();
        std::string_view line(fileText.data() + pos, end - pos);
        // When the last line has no newline, end is set to the text size, so this step lets the
        // loop finish.
        pos = end + 1;

        size_t i = 0;
        auto skipBlanks = [&] {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
        };
        skipBlanks();
        // i never exceeds line.size() after skipping blanks, so compare does not throw. A line
        // shorter than the key cannot match.
        if (line.compare(i, key.size(), key) != 0)
            continue;
        i += key.size();
        skipBlanks();
        if (i >= line.size() || line[i] != '=')
            continue;
        ++i;
        skipBlanks();
        if (i >= line.size() || line[i] != '"')
            continue;
        ++i;

        std::string value;
        bool relative = false;
        // "$HOME" must be followed by the line end, '/' or the closing quote, so "$HOMEX" is
        // refused and "$HOME" alone stands for home itself. For example, "$HOME/Docs" with home
        // "/home/u" gives "/home/u/Docs".
        if (line.compare(i, 5, "$HOME") == 0 &&
            (i + 5 == line.size() || line[i + 5] == '/' || line[i + 5] == '"')) {
            relative = true;
            i += 5;
        } else if (i >= line.size() || line[i] != '/') {
            continue; // only "$HOME/..." and absolute paths are meaningful
        }
        bool closed = false;
        for (; i < line.size(); ++i) {
            char c = line[i];
            if (c == '"') {
                closed = true;
                break;
            }
            // A backslash makes the next character literal, so \" does not close the value. A
            // backslash at the very end of the line is kept as it is.
            if (c == '\\' && i + 1 < line.size())
                c = line[++i];
            value += c;
        }
        // A value with no closing quote drops the whole line.
        if (!closed)
            continue;
        if (relative) {
            if (home.empty())
                continue;
            value = home + value;
        }
        // "$HOME/" becomes home + "/", and stripping then leaves plain home.
        result = StripTrailingSlashes(value); // a later line overrides an earlier one
    }
    return result;
}

std::string XdgDocumentsDir()
{
    return UserDir("XDG_DOCUMENTS_DIR", "Documents");
}

std::string XdgPicturesDir()
{
    return UserDir("XDG_PICTURES_DIR", "Pictures");
}

std::string XdgDataHome()
{
    std::string data = Env("XDG_DATA_HOME");
    if (IsAbsolute(data))
        return StripTrailingSlashes(data);
    std::string home = HomeDir();
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string ExecutableDir()
{
    std::error_code ec;
    // /proc/self/exe is the Linux link to the running program. If it cannot be read, the result is
    // empty.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path().string();
}

std::string TempDir()
{
    std::string tmp = Env("TMPDIR");
    return IsAbsolute(tmp) ? StripTrailingSlashes(tmp) : std::string("/tmp");
}
