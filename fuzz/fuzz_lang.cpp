// The language file reader: any bytes must decode to valid UTF-8, load into
// well-formed entries and answer lookups and formats without a fault.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "ui/lang.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

bool IsBlankEnd(const std::string& s)
{
    return !s.empty() && (IsBlank(s.front()) || IsBlank(s.back()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > LANG_MAX_FILE_SIZE)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check(IsValidUtf8(DecodeTextFile(bytes)));

    LANG_P lang;
    LoadLanguageMemory(lang, bytes);
    Check(lang.LangItems.size() <= LANG_MAX_ITEMS);
    for (const LANG_ITEM& item : lang.LangItems) {
        Check(item.Section >= 0 && item.Section < LS_COUNT);
        Check(IsValidUtf8(item.Key) && IsValidUtf8(item.Text));
        Check(!IsBlankEnd(item.Key) && !IsBlankEnd(item.Text));
        Check(item.Key.find('>') == std::string::npos);
    }

    // Lookups of the file's own keys find a text; the texts serve as formats.
    for (std::size_t i = 0; i < lang.LangItems.size() && i < 16; ++i) {
        const LANG_ITEM& item = lang.LangItems[i];
        std::string text = LangText(lang, item.Section, item.Key);
        LangText(lang, LangSectionName(item.Section), item.Key);
        LangTextBr(lang, item.Section, item.Key);
        LangFormat(text, {"a", "1"});
        StripEllipsis(text);
    }
    Check(LangText(lang, LS_ALL, "no such key \x01") == "no such key \x01");

    LANG_INFO info;
    info.FileBase = "fuzz";
    if (ReadLangInfoMemory(bytes, info))
        Check(!info.EngName.empty() && IsValidUtf8(info.EngName) && IsValidUtf8(info.Author));
    return 0;
}
