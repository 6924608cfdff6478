// The settings file as an editor may have saved it: the first byte picks a
// byte-order mark (none, UTF-8, UTF-16 LE, UTF-16 BE) put before the rest.
// Whatever the bytes, the settings read within their ranges, the file text
// written back is UTF-8 only, and a file read cleanly reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/game.h"
#include "base/encoding.h"
#include "files/settings.h"
#include "platform/ini.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > INI_MAX_FILE_SIZE)
        return 0;
    static const std::string_view MARKS[4] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    std::string file(MARKS[data[0] & 3]);
    file.append(reinterpret_cast<const char*>(data + 1), size - 1);

    TIniFile ini;
    const bool clean = IniLoadMemory(ini, file);
    for (const std::string& line : ini.Lines)
        Check(IsValidUtf8(line) && line.find('\n') == std::string::npos &&
              line.find('\r') == std::string::npos);

    TGame g;
    SetDefaultSettings(g);
    ReadSettings(g, ini);
    Check(g.DefJigP.Level >= 0 && g.DefJigP.Level <= MAX_LEVEL);
    Check(g.LastFileNum >= 0 && g.LastFileNum <= 4);
    Check(!g.Lang.sCurLang.empty() && g.Lang.sCurLang.find('/') == std::string::npos);

    WriteSettings(g, ini);
    const std::string written = IniSaveMemory(ini);
    Check(IsValidUtf8(written));
    TIniFile back;
    const bool backClean = IniLoadMemory(back, written);
    // Only a text that held a NUL reads back unclean: NUL is valid UTF-8.
    Check(backClean || written.find('\0') != std::string::npos);
    if (clean)
        Check(back.Lines == ini.Lines);
    return 0;
}
