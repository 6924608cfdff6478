// The download dialog's logic that needs neither a window nor the network:
// the site's description file, the download hosts, the addresses of the
// files on the site, and error pages that a server sends instead of a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.h"
#include "platform/http.h"

// The language file's section of the download dialog's texts.
inline constexpr const char* DOWNLOAD_SECTION = "Download";
// The description file in the site's jigsaw folder.
inline constexpr const char* DN_INFO_FILE = "info.dat";
// A description is a few lines; anything longer is not one.
inline constexpr size_t DN_INFO_MAX_SIZE = 64 * 1024;
// An archive extension is short and names no folder.
inline constexpr size_t DN_EXT_MAX_LENGTH = 16;
// How much of an error page is searched for its title.
inline constexpr size_t DN_PAGE_MAX_SCAN = 256 * 1024;
// The longest title shown from an error page, in bytes.
inline constexpr size_t DN_TITLE_MAX_LENGTH = 200;

// The site's description: "key: value" lines.
struct TDnInfo {
    bool bLoaded = false; // read during this visit of the dialog (the caller's flag)
    std::string sInfo;    // the whole text
    std::string sExt;     // archive extension with its dot, "" when none was given
    std::string sOther;   // value of "other"; kept, not used

    // A description without an archive extension is no use.
    bool Available() const { return !sExt.empty(); }
};

// Reads a description. Each line (LF, CRLF or CR) is split at its first
// colon; key and value are trimmed and lower-cased; lines without a colon
// or with an empty key or value are ignored. "ext" gives sExt, with a dot
// put in front when it has none; an extension that could name a folder
// (a slash, a backslash, a control byte) or is longer than
// DN_EXT_MAX_LENGTH is ignored too. A text above DN_INFO_MAX_SIZE gives an
// empty description. bLoaded is left false.
TDnInfo ParseDnInfo(std::string_view text);

// A host for download addresses: a name ("mirror.example"), an IPv4 literal
// or a bracketed IPv6 literal ("[::1]"), optionally followed by ":port"
// (1..65535). Nothing else can pass, so a setting cannot bring in a scheme,
// user info, a path, a query or blanks.
bool IsValidDnHost(std::string_view host);

// Index of the default source equal to host (without case), else 0.
int32_t DnSrcIndex(std::string_view host, const std::vector<std::string>& defaults);

// scheme + host + "/" + siteDir + file: "https://" when secure, else
// "http://". siteDir is a relative folder path ("velor/jigsaws_holvane/"; a
// missing last slash is added) without "." or ".." parts, empty parts or
// backslashes; file is one name. Both are percent-encoded where a byte is
// not plain in an address. None, with the reason in error, when host,
// siteDir or file is not valid.
std::optional<std::string> DnAddress(bool secure, std::string_view host, std::string_view siteDir,
                                     std::string_view file, TMessage* error = nullptr);

// True when the reply looks like a web page rather than the file asked for:
// its first 255 bytes, up to the first zero byte, lower-cased, hold "<html>".
bool IsHtmlReply(std::string_view bytes);

// The message for an error page: none unless the page holds "<html>",
// "<title>" and "</title>" (in any case). The title is taken as received;
// when it has a space and the part before the first space is "404", the
// message is "file not found" with the address, else the title itself
// (as valid UTF-8 on one line, at most DN_TITLE_MAX_LENGTH bytes; an
// empty title says an error page came instead of the address).
std::optional<TMessage> HtmlErrorMessage(std::string_view pageText, const std::string& address);

// The message for a failed request: "file not found" with the address for a
// 404, else the transfer's own; empty when the player stopped it.
TMessage DnRequestMessage(const THttpResult& r, const std::string& address);
