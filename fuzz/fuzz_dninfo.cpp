// What a download site sends: any description file must parse to an
// extension that names no folder, any reply must be told apart as a page
// or not the same way every time, and any error page must give a message
// that is either "file not found" with the address or a short line of
// valid UTF-8. Any host that passes the check must build an address whose
// host part is exactly that host.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/encoding.h"
#include "base/text.h"
#include "library/download.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

bool HasUpper(std::string_view s)
{
    for (char c : s)
        if (c >= 'A' && c <= 'Z')
            return true;
    return false;
}

// The page test as it reads: the first 255 bytes up to a zero byte hold
// "<html>" in any case.
bool LooksLikePage(std::string_view bytes)
{
    std::string_view head = bytes.substr(0, 255);
    head = head.substr(0, head.find('\0'));
    static constexpr std::string_view TAG = "<html>";
    for (size_t i = 0; i + TAG.size() <= head.size(); ++i)
        if (EqualsNoCase(head.substr(i, TAG.size()), TAG))
            return true;
    return false;
}

void CheckInfo(std::string_view text)
{
    const TDnInfo info = ParseDnInfo(text);
    Check(!info.bLoaded);
    Check(info.sInfo == (text.size() <= DN_INFO_MAX_SIZE ? text : std::string_view()));
    if (info.Available()) {
        Check(info.sExt.find('.') != std::string::npos);
        Check(info.sExt.size() <= DN_EXT_MAX_LENGTH);
        Check(info.sExt.find_first_of("/\\") == std::string::npos);
        for (char c : info.sExt)
            Check(!IsBlank(c));
        Check(!HasUpper(info.sExt));
        // The extension reads back as itself.
        Check(ParseDnInfo("ext: " + info.sExt).sExt == info.sExt);
    }
    Check(!HasUpper(info.sOther));
    Check(Trim(info.sOther).size() == info.sOther.size());
}

void CheckPage(std::string_view page)
{
    static const std::string ADDRESS = "http://mirror.example/velor/jigsaws_holvane/lake.rar";
    Check(IsHtmlReply(page) == LooksLikePage(page));
    const std::optional<TMessage> m = HtmlErrorMessage(page, ADDRESS);
    if (!m)
        return;
    if (!m->key.empty()) {
        Check(m->key == "MS_FileNotFound" || m->key == "MS_DnErrorPage");
        Check(m->args.size() == 1 && m->args[0] == ADDRESS);
        return;
    }
    Check(!m->text.empty() && m->text.size() <= DN_TITLE_MAX_LENGTH);
    Check(IsValidUtf8(m->text));
    for (char c : m->text)
        Check(!IsBlank(c) || c == ' ');
}

void CheckHost(std::string_view host)
{
    if (host.size() > 300 || !IsValidDnHost(host))
        return;
    const std::optional<std::string> address = DnAddress(true, host, "d/", "f.rar");
    Check(address && *address == "https://" + std::string(host) + "/d/f.rar");
    Check(host.find_first_of("/?#@ \\") == std::string_view::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckInfo(bytes);
    CheckPage(bytes);
    CheckHost(bytes);
    return 0;
}
