/*
 * Validates the parts of a download address and turns what a server sends back into messages for
 * the download dialog. A host must be a name, an IPv4 literal or a bracketed IPv6 literal, with an
 * optional port. The site folder and the file name are checked segment by segment. DnAddress
 * checks all three parts before it builds anything, so it returns either a whole percent-encoded
 * address or nothing, with the reason in error. ParseDnInfo reads the site's "key: value"
 * description. The HTML and request helpers turn a 404, an error page's title or a transfer error
 * into a message with the MSG_WARNING flags.
 */
#include "library/download.h"

#include <algorithm>

#include <arpa/inet.h>

#include "base/encoding.h"
#include "base/errorkeys.h"
#include "base/text.h"

namespace {

constexpr int MSG_WARNING = MSG_OK | MSG_ICONWARNING;

TMessage FileNotFound(const std::string& address)
{
    return TMessage::Keyed(DOWNLOAD_SECTION, "MS_FileNotFound", {address}, MSG_WARNING);
}

// Only ASCII letters change, and the length stays the same, so an offset found in the upper-cased
// copy also indexes the original page.
std::string UpperAscii(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAlnum(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsValidExt(std::string_view ext)
{
    if (ext.size() > DN_EXT_MAX_LENGTH)
        return false;
    return std::none_of(ext.begin(), ext.end(),
                        [](char c) { return c == '/' || c == '\\' || IsBlank(c); });
}

// One label of a host name: letters, digits and inner hyphens.
bool IsValidLabel(std::string_view label)
{
    // Each label is limited to 63 bytes, and a hyphen may only stand inside it: "a-b" passes,
    // "-ab" fails.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    return std::all_of(label.begin(), label.end(), [](char c) { return IsAlnum(c) || c == '-'; });
}

bool IsValidHostName(std::string_view name)
{
    if (name.empty() || name.size() > 253)
        return false;
    size_t start = 0;
    for (;;) {
        // For "a.b" the first pass checks "a"; the next finds no dot, substr takes "b" to the end,
        // and the loop ends true. An empty label, as in "a..b" or "a.", fails.
        const size_t dot = name.find('.', start);
        if (!IsValidLabel(name.substr(start, dot - start)))
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

bool IsValidPort(std::string_view port)
{
    // At most five digits, so stol cannot overflow; "0" and "65536" still fail the range test.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), IsDigit))
        return false;
    const long value = std::stol(std::string(port));
    return value >= 1 && value <= 65535;
}

bool IsIpv6Literal(std::string_view inside)
{
    // 45 bytes is the longest text form of an IPv6 address, including one with an embedded IPv4
    // part.
    if (inside.empty() || inside.size() > 45)
        return false;
    // Zone ids ("%eth0") and anything inet_pton might be lenient about stay out.
    if (!std::all_of(inside.begin(), inside.end(), [](char c) {
            return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
                   c == '.';
        }))
        return false;
    in6_addr addr;
    return ::inet_pton(AF_INET6, std::string(inside).c_str(), &addr) == 1;
}

// Bytes that stand for themselves in a path segment; every other byte is
// percent-encoded.
bool IsUnreserved(char c)
{
    return IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

void AppendEncoded(std::string& out, std::string_view segment)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (char c : segment) {
        if (IsUnreserved(c)) {
            out.push_back(c);
        } else {
            // The byte goes through unsigned char so the shifts give 0..15. A space (0x20) becomes
            // "%20", and each byte of a UTF-8 character is encoded on its own.
            const auto b = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 15]);
        }
    }
}

// A single name on the site: not empty, no separator, no NUL, not "." or "..".
bool IsValidSegment(std::string_view s)
{
    // The view has an explicit length of 3 so that it includes the NUL; a plain literal would end
    // before it.
    return !s.empty() && s != "." && s != ".." &&
           s.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool IsValidSiteDir(std::string_view dir)
{
    if (dir.empty())
        return true; // the jigsaws at the site's top
    // Only one trailing slash is dropped, so "a/b//" still ends in an empty segment and fails, as
    // does "a//b".
    if (dir.back() == '/')
        dir.remove_suffix(1);
    size_t start = 0;
    for (;;) {
        const size_t slash = dir.find('/', start);
        if (!IsValidSegment(dir.substr(start, slash - start)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

// The title as one line of valid UTF-8 of bounded length.
std::string CleanTitle(std::string_view title)
{
    std::string text = SanitizeUtf8(title);
    // Every blank becomes a space, so a title holding line breaks ends up as one line before it is
    // trimmed.
    for (char& c : text)
        if (IsBlank(c))
            c = ' ';
    text = TrimText(text);
    if (text.size() > DN_TITLE_MAX_LENGTH) {
        size_t cut = DN_TITLE_MAX_LENGTH;
        // Back to the start of a character, so no sequence is cut in two.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

} // namespace

TDnInfo ParseDnInfo(std::string_view text)
{
    TDnInfo info;
    // An oversized text gives an empty description with an empty sInfo as well.
    if (text.size() > DN_INFO_MAX_SIZE)
        return info;
    info.sInfo = std::string(text);
    size_t start = 0;
    while (start < text.size()) {
        // With CRLF, the split at '\r' leaves an empty line before the '\n'. That line has no
        // colon and is skipped.
        const size_t end = text.find_first_of("\r\n", start);
        const std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;

        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string key = LowerAscii(std::string(Trim(line.substr(0, colon))));
        const std::string value = LowerAscii(std::string(Trim(line.substr(colon + 1))));
        if (key.empty() || value.empty())
            continue;
        if (key == "ext") {
            // "zip" becomes ".zip", while "tar.gz" already holds a dot and is kept as it is. A
            // later valid "ext" line replaces an earlier one.
            std::string ext = value.find('.') == std::string::npos ? "." + value : value;
            if (IsValidExt(ext))
                info.sExt = std::move(ext);
        } else if (key == "other") {
            info.sOther = value;
        }
    }
    return info;
}

bool IsValidDnHost(std::string_view host)
{
    // For "[::1]:8080", close is 4, the literal "::1" is checked, and rest ":8080" must be a valid
    // port.
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos || !IsIpv6Literal(host.substr(1, close - 1)))
            return false;
        const std::string_view rest = host.substr(close + 1);
        return rest.empty() || (rest.front() == ':' && IsValidPort(rest.substr(1)));
    }
    // An unbracketed host splits at its first colon, so "h:1:2" fails on the port "1:2" and a bare
    // IPv6 address cannot pass.
    const size_t colon = host.find(':');
    if (colon == std::string_view::npos)
        return IsValidHostName(host);
    return IsValidHostName(host.substr(0, colon)) && IsValidPort(host.substr(colon + 1));
}

int32_t DnSrcIndex(std::string_view host, const std::vector<std::string>& defaults)
{
    // The first case-insensitive match wins; no match gives 0, the same as a match on the first
    // entry.
    for (size_t i = 0; i < defaults.size(); ++i)
        if (EqualsNoCase(host, defaults[i]))
            return static_cast<int32_t>(i);
    return 0;
}

std::optional<std::string> DnAddress(bool secure, std::string_view host, std::string_view siteDir,
                                     std::string_view file, TMessage* error)
{
    if (!IsValidDnHost(host)) {
        Fail(error, MS_DnBadHost, std::string(host));
        return std::nullopt;
    }
    if (!IsValidSiteDir(siteDir)) {
        Fail(error, MS_DnBadSiteDir, std::string(siteDir));
        return std::nullopt;
    }
    if (!IsValidSegment(file)) {
        Fail(error, MS_DnBadFileName, std::string(file));
        return std::nullopt;
    }
    std::string address = secure ? "https://" : "http://";
    address.append(host);
    address.push_back('/');
    size_t start = 0;
    while (start < siteDir.size()) {
        const size_t slash = siteDir.find('/', start);
        AppendEncoded(address, siteDir.substr(start, slash - start));
        address.push_back('/');
        start = slash == std::string_view::npos ? siteDir.size() : slash + 1;
    }
    AppendEncoded(address, file);
    return address;
}

bool IsHtmlReply(std::string_view bytes)
{
    std::string_view head = bytes.substr(0, 255);
    // A zero byte ends the text that is searched, so "<html>" after it in a binary file is not
    // seen.
    head = head.substr(0, head.find('\0'));
    return LowerAscii(std::string(head)).find("<html>") != std::string::npos;
}

std::optional<TMessage> HtmlErrorMessage(std::string_view pageText, const std::string& address)
{
    const std::string_view page = pageText.substr(0, DN_PAGE_MAX_SCAN);
    // Only the first DN_PAGE_MAX_SCAN bytes are searched, and all three tags must appear somewhere
    // in them.
    const std::string upper = UpperAscii(page);
    const size_t open = upper.find("<TITLE>");
    if (upper.find("<HTML>") == std::string::npos || open == std::string::npos ||
        upper.find("</TITLE>") == std::string::npos)
        return std::nullopt;
    // 7 is the length of "<TITLE>".
    const size_t from = open + 7;
    const size_t close = upper.find("</TITLE>", from);
    // A closing tag only before the opening one leaves the title empty.
    const std::string_view title =
        close == std::string::npos ? std::string_view() : page.substr(from, close - from);

    const size_t space = title.find(' ');
    // "404 Not Found" gives the file-not-found message. A bare "404" has no space, so it goes on
    // as an ordinary title.
    if (space != std::string_view::npos && Trim(title.substr(0, space)) == "404")
        return FileNotFound(address);
    const std::string text = CleanTitle(title);
    if (text.empty()) {
        TMessage m = ErrorMessage(MS_DnErrorPage, address);
        // The flags are replaced so that this message shows as a warning like the others.
        m.flags = MSG_WARNING;
        return m;
    }
    return TMessage::Fixed(text, MSG_WARNING);
}

TMessage DnRequestMessage(const THttpResult& r, const std::string& address)
{
    // A 404 counts only when the result is an HTTP status, not a transfer error.
    if (r.kind == HTTP_STATUS && r.status == 404)
        return FileNotFound(address);
    TMessage m = r.error;
    // An empty message stays empty, flags included.
    if (!m.Empty())
        m.flags = MSG_WARNING;
    return m;
}
