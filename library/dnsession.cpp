/*
 * Runs one download-dialog visit over a THttpClient: the site's description is fetched once and
 * cached in info_, then each jigsaw archive goes into a private temporary file, is checked for an
 * HTML error page and handed to ExtractRar to install. stop_ is the client's abort flag and is set
 * again before every request. BeginVisit clears the cached description and the stop flag.
 * DownloadJigsaw does nothing until LoadDnInfo has succeeded in the visit. address_ keeps the last
 * request's address for messages.
 */
#include "library/dnsession.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include <unistd.h>

#include "base/errorkeys.h"
#include "library/dninstall.h"

namespace {

// The description is a few lines; an archive is a jigsaw of a few MB.
constexpr int64_t INFO_MAX_BYTES = static_cast<int64_t>(DN_INFO_MAX_SIZE);
// 256 << 20 is 268,435,456 bytes, the cap on one archive transfer.
constexpr int64_t ARCHIVE_MAX_BYTES = int64_t{256} << 20;

// Built again for each request, so the byte cap matches what is being fetched: the small
// description cap or the archive cap.
THttpOptions OptionsFor(const TDnSite& site, int64_t maxBytes)
{
    THttpOptions o;
    o.secureMethodInd = site.secureMethod;
    o.caFile = site.caFile;
    o.lowSpeedSeconds = site.lowSpeedSeconds;
    o.maxBytes = maxBytes;
    return o;
}

// A private file in folder for the arriving archive: a name of its own, so
// nothing else in a shared temporary folder can stand in for it.
int MakeArchiveFile(const std::string& folder, std::string& path)
{
    // mkstemp replaces the XXXXXX and creates the file exclusively; path is set only on success,
    // so a failed call leaves it untouched.
    std::string pattern = folder + "velor-download-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0)
        path = pattern;
    return fd;
}

// The first max bytes of a file (fewer when it is shorter or unreadable).
std::string ReadStart(const std::string& path, size_t max)
{
    std::string bytes(max, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(max));
    // When the file is shorter than max the stream fails and gcount gives the bytes read. For
    // example, a 100-byte file with max 512 yields 100 bytes, and an unreadable file yields an
    // empty string.
    bytes.resize(in ? max : static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

} // namespace

TDnSession::TDnSession(std::unique_ptr<THttpClient> client) : client_(std::move(client)) {}

void TDnSession::BeginVisit()
{
    info_ = TDnInfo{};
    stop_ = false;
    if (client_)
        client_->SetAbortFlag(&stop_);
}

void TDnSession::SetProgress(THttpProgress progress)
{
    if (client_)
        client_->SetProgress(std::move(progress));
}

int32_t TDnSession::LoadDnInfo(TMessage& warning)
{
    warning = {};
    // A description read earlier in the visit is reused without a request.
    if (info_.bLoaded)
        return DN_INFO_OK;
    if (!client_ || stop_)
        return DN_INFO_FAILED;
    TMessage why;
    const auto address = DnAddress(site_.secure, site_.host, site_.siteDir, DN_INFO_FILE, &why);
    if (!address) {
        warning = why;
        return DN_INFO_FAILED;
    }
    address_ = *address;
    client_->SetAbortFlag(&stop_);
    client_->SetOptions(OptionsFor(site_, INFO_MAX_BYTES));
    std::string reply;
    const THttpResult r = client_->GetToMemory(address_, reply);
    if (!r.Ok()) {
        warning = DnRequestMessage(r, address_);
        return DN_INFO_FAILED;
    }
    // An empty reply fails with no warning.
    if (reply.empty())
        return DN_INFO_FAILED;
    if (IsHtmlReply(reply)) {
        if (auto page = HtmlErrorMessage(reply, address_))
            warning = *page;
        return DN_INFO_FAILED;
    }
    TDnInfo parsed = ParseDnInfo(reply);
    // A parsed description without an archive extension fails and leaves the warning empty.
    if (!parsed.Available())
        return DN_INFO_FAILED;
    info_ = std::move(parsed);
    info_.bLoaded = true;
    return DN_INFO_OK;
}

TDnJigResult TDnSession::DownloadJigsaw(const std::string& name, const TDnFolders& folders,
                                        bool showUnpackErrors)
{
    TDnJigResult out;
    // Returning here gives code 0 and no warning: nothing was attempted, and a batch counts
    // nothing.
    if (!client_ || !info_.bLoaded || stop_ || name.empty())
        return out;
    const std::string file = name + info_.sExt;
    TMessage why;
    const auto address = DnAddress(site_.secure, site_.host, site_.siteDir, file, &why);
    if (!address) {
        out.code = -1;
        out.warning = why;
        return out;
    }
    address_ = *address;

    std::string local;
    const int fd = MakeArchiveFile(folders.tempDir, local);
    if (fd < 0) {
        // Nothing arrived, but the jigsaw is not there either: a failure.
        out.code = -1;
        out.warning = ErrorMessage(MS_CantWriteFile, folders.tempDir, std::strerror(errno));
        return out;
    }
    // The archive never outlives this call.
    struct TRemove {
        // The reference to local stays valid because local is declared earlier and so is destroyed
        // later. The unlink runs on every return below.
        const std::string& path;
        ~TRemove() { ::unlink(path.c_str()); }
    } remove{local};

    client_->SetAbortFlag(&stop_);
    client_->SetOptions(OptionsFor(site_, ARCHIVE_MAX_BYTES));
    const THttpResult r = client_->GetToFd(address_, fd);
    ::close(fd);
    // Stop gives code 0 with stopped set, so it is not counted as a failed jigsaw.
    if (r.kind == HTTP_ABORTED) {
        out.stopped = true;
        out.requestOk = false;
        return out;
    }
    if (!r.Ok()) {
        out.code = -1;
        out.requestOk = false;
        out.warning = DnRequestMessage(r, address_);
        return out;
    }

    // An error page instead of the archive is told by its title and stops
    // a batch; the jigsaw is not counted as failed.
    const std::string start = ReadStart(local, DN_PAGE_MAX_SCAN);
    if (IsHtmlReply(start)) {
        // A page with a recognised error title only warns and keeps code 0. Any other HTML counts
        // as a failure.
        if (auto message = HtmlErrorMessage(start, address_)) {
            out.warning = *message;
        } else {
            out.code = -1;
            out.warning = ErrorMessage(MS_DnErrorPage, address_);
        }
        out.requestOk = false;
        return out;
    }

    TInstallResult installed;
    const int32_t code =
        ExtractRar(local, folders.userJigDir, folders.jigExt, installed, {}, faults_);
    out.code = code;
    if (code != 0) {
        // The fixed historical text wins. Without showUnpackErrors, only opening failures produce
        // a warning.
        TMessage historical = HistoricalUnpackMessage(installed, showUnpackErrors);
        if (!historical.Empty())
            out.warning = historical;
        else if (showUnpackErrors)
            out.warning = installed.Error;
        return out;
    }
    out.installed = true;
    // The first jigsaw installed. The path composed from the name is used only if the list came
    // back empty.
    out.installedPath = installed.Installed.empty() ? folders.userJigDir + name + folders.jigExt
                                                    : installed.Installed.front();
    return out;
}

std::string OtherDnSource(const std::string& host, const std::vector<std::string>& defaults)
{
    // With defaults {A, B}, a host whose index is 1 gets A and any other host gets B. One default
    // is returned as it is, and none gives "".
    if (defaults.size() < 2)
        return defaults.empty() ? std::string() : defaults.front();
    return DnSrcIndex(host, defaults) == 1 ? defaults[0] : defaults[1];
}
