#include "platform/http.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/errorkeys.h"
#include "base/text.h"

namespace {

// libcurl wants its global set-up once per process, before any handle and
// not concurrently with anything else of it.
bool CurlReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

long CurlSslVersion(TTlsMin min)
{
    // The upper end stays open: whatever newer version both sides speak.
    const long low = min == TTlsMin::TLS_1_3 ? static_cast<long>(CURL_SSLVERSION_TLSv1_3)
                                             : static_cast<long>(CURL_SSLVERSION_TLSv1_2);
    return low | static_cast<long>(CURL_SSLVERSION_MAX_DEFAULT);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// write() until every byte is out; errno tells why when not.
bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace

TTlsMin TlsMinForMethod(int32_t secureMethodInd)
{
    return secureMethodInd == 6 ? TTlsMin::TLS_1_3 : TTlsMin::TLS_1_2;
}

// One transfer's state, seen by libcurl's callbacks.
struct THttpClient::TTransfer {
    std::function<bool(const char*, size_t)> sink; // false: the bytes were not kept
    std::string sinkName;                          // for the message when it fails
    int sinkErrno = 0;

    CURL* curl = nullptr;
    const THttpProgress* progress = nullptr;
    const std::atomic<bool>* abort = nullptr;
    int64_t maxBytes = 0;

    int64_t received = 0;
    int64_t expected = -1;
    int64_t reportedExpected = -2;
    int64_t reportedReceived = -1;
    bool aborted = false;
    bool tooLarge = false;
    bool sinkFailed = false;

    bool AbortRequested()
    {
        if (abort && abort->load(std::memory_order_relaxed))
            aborted = true;
        return aborted;
    }
    void Report()
    {
        if (!progress || !*progress)
            return;
        if (expected == reportedExpected && received == reportedReceived)
            return;
        reportedExpected = expected;
        reportedReceived = received;
        (*progress)(expected, received);
    }
};

namespace {

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<THttpClient::TTransfer*>(user);
    const size_t bytes = size * count;
    // Any count but the one handed in ends the transfer with a write error;
    // the flags say which of ours it was.
    if (t->AbortRequested())
        return 0;
    if (static_cast<uint64_t>(bytes) > static_cast<uint64_t>(t->maxBytes - t->received)) {
        t->tooLarge = true;
        return 0;
    }
    if (!t->sink(data, bytes)) {
        t->sinkFailed = true;
        return 0;
    }
    t->received += static_cast<int64_t>(bytes);
    curl_off_t length = -1;
    if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        t->expected = length;
    t->Report();
    return bytes;
}

// libcurl calls this often while a transfer runs, and about once a second
// while nothing arrives: the moment to notice an abort.
int OnProgress(void* user, curl_off_t dlTotal, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<THttpClient::TTransfer*>(user);
    if (t->AbortRequested())
        return 1;
    if (dlTotal > 0 && t->expected < 0) {
        t->expected = dlTotal;
        t->Report();
    }
    return 0;
}

THttpKind KindOf(CURLcode rc, const THttpClient::TTransfer& t, CURL* curl)
{
    switch (rc) {
    case CURLE_OK:
        return HTTP_OK;
    case CURLE_HTTP_RETURNED_ERROR:
        return HTTP_STATUS;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return HTTP_BAD_ADDRESS;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return HTTP_REFUSED;
    case CURLE_OPERATION_TIMEDOUT: {
        // Both limits end in this code: before the connection (with its TLS
        // handshake) was ready it was the connect time-out, after it the
        // low-speed limit.
        curl_off_t ready = 0;
        curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &ready);
        return ready > 0 ? HTTP_STALLED : HTTP_TIMED_OUT;
    }
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
        return HTTP_CUT_SHORT;
    case CURLE_ABORTED_BY_CALLBACK:
        return HTTP_ABORTED;
    case CURLE_WRITE_ERROR:
        if (t.aborted)
            return HTTP_ABORTED;
        if (t.tooLarge)
            return HTTP_TOO_LARGE;
        return HTTP_WRITE_FAILED;
    case CURLE_FILESIZE_EXCEEDED:
        return HTTP_TOO_LARGE;
    case CURLE_PEER_FAILED_VERIFICATION: {
        // OpenSSL verifies the chain during the handshake and records why it
        // failed (codes from 2 up); libcurl checks the host name afterwards
        // and leaves no chain error (0, or 1 "unspecified"). OpenSSL's own
        // name check, when a libcurl uses it, has a code of its own.
        constexpr long X509_CHAIN_ERRORS_FROM = 2;
        constexpr long X509_HOSTNAME_MISMATCH = 62;
        long verify = X509_CHAIN_ERRORS_FROM;
        curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify);
        return verify < X509_CHAIN_ERRORS_FROM || verify == X509_HOSTNAME_MISMATCH
                   ? HTTP_HOST_MISMATCH
                   : HTTP_CERTIFICATE;
    }
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return HTTP_CERTIFICATE;
    case CURLE_SSL_CONNECT_ERROR:
        return HTTP_SECURE_FAILED;
    default:
        return HTTP_OTHER;
    }
}

TMessage MessageOf(const THttpResult& r, const std::string& address, const std::string& sinkName,
                   int64_t maxBytes)
{
    switch (r.kind) {
    case HTTP_OK:
    case HTTP_ABORTED:
        return {};
    case HTTP_STATUS:
        return ErrorMessage(MS_DnHttpStatus, address, r.status);
    case HTTP_BAD_ADDRESS:
        return ErrorMessage(MS_DnBadAddress, address);
    case HTTP_REFUSED:
        return ErrorMessage(MS_DnNoConnection, address, r.detail);
    case HTTP_TIMED_OUT:
        return ErrorMessage(MS_DnConnectTimeout, address);
    case HTTP_STALLED:
        return ErrorMessage(MS_DnStalled, address);
    case HTTP_CUT_SHORT:
        return ErrorMessage(MS_DnCutShort, address);
    case HTTP_CERTIFICATE:
        return ErrorMessage(MS_DnCertificate, address, r.detail);
    case HTTP_HOST_MISMATCH:
        return ErrorMessage(MS_DnCertificateHost, address);
    case HTTP_SECURE_FAILED:
        return ErrorMessage(MS_DnSecureFailed, address, r.detail);
    case HTTP_TOO_LARGE:
        return ErrorMessage(MS_DnTooLarge, address, maxBytes);
    case HTTP_WRITE_FAILED:
        return ErrorMessage(MS_CantWriteFile, sinkName, r.detail);
    case HTTP_OTHER:
        break;
    }
    return ErrorMessage(MS_DnFailed, address, r.detail);
}

} // namespace

std::unique_ptr<THttpClient> THttpClient::Create()
{
    if (!CurlReady())
        return nullptr;
    CURL* curl = curl_easy_init();
    if (!curl)
        return nullptr;
    return std::unique_ptr<THttpClient>(new THttpClient(curl));
}

THttpClient::THttpClient(void* curl) : curl_(curl) {}

THttpClient::~THttpClient()
{
    curl_easy_cleanup(static_cast<CURL*>(curl_));
}

THttpResult THttpClient::Run(const std::string& address, TTransfer& t)
{
    CURL* curl = static_cast<CURL*>(curl_);
    const THttpOptions& o = options_;
    curl_easy_reset(curl);
    t.curl = curl;
    t.progress = &progress_;
    t.abort = abort_;
    t.maxBytes = o.maxBytes;

    THttpResult r;
    // A page served over https may only send us on over https.
    const bool secure = StartsWithNoCase(address, "https://");
    // libcurl would guess a scheme for an address without one.
    if (!secure && !StartsWithNoCase(address, "http://")) {
        r.kind = HTTP_BAD_ADDRESS;
        r.detail = "only http:// and https:// addresses are fetched";
        r.error = MessageOf(r, address, t.sinkName, o.maxBytes);
        return r;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    const bool set =
        curl_easy_setopt(curl, CURLOPT_URL, address.c_str()) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") ==
            CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, o.maxRedirects) == CURLE_OK &&
        // No signals: the transfer runs on a worker thread.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, o.connectTimeoutMs) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, o.lowSpeedBytes) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, o.lowSpeedSeconds) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBytes)) ==
            CURLE_OK &&
        // A status of 400 or more is a failure and its body is not kept.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
        // Each request has a connection of its own, closed after it.
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_USERAGENT, o.userAgent.c_str()) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                         CurlSslVersion(TlsMinForMethod(o.secureMethodInd))) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
        // The test CA replaces the system's roots, both the bundle and the
        // folder, so nothing else is trusted beside it.
        (o.caFile.empty() ||
         (curl_easy_setopt(curl, CURLOPT_CAINFO, o.caFile.c_str()) == CURLE_OK &&
          curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr) == CURLE_OK));

    if (!set) {
        // This libcurl lacks an option we rely on; nothing was sent.
        r.kind = HTTP_OTHER;
        r.detail = "libcurl refused an option";
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
        r.error = MessageOf(r, address, t.sinkName, o.maxBytes);
        return r;
    }

    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    r.kind = KindOf(rc, t, curl);
    r.received = t.received;
    if (r.kind == HTTP_WRITE_FAILED && t.sinkFailed && t.sinkErrno != 0)
        r.detail = std::strerror(t.sinkErrno);
    else if (rc != CURLE_OK)
        r.detail = errorText[0] ? errorText : curl_easy_strerror(rc);
    if (r.Ok()) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length >= 0)
            t.expected = length;
        t.Report(); // an empty body still says so once
    }
    r.error = MessageOf(r, address, t.sinkName, o.maxBytes);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    return r;
}

THttpResult THttpClient::GetToMemory(const std::string& address, std::string& out)
{
    out.clear();
    TTransfer t;
    t.sinkName = address;
    t.sink = [&out](const char* p, size_t n) {
        try {
            out.append(p, n);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    };
    return Run(address, t);
}

THttpResult THttpClient::RunToFd(const std::string& address, int fd, const std::string& sinkName)
{
    TTransfer t;
    t.sinkName = sinkName;
    t.sink = [&t, fd](const char* p, size_t n) {
        if (WriteAll(fd, p, n))
            return true;
        t.sinkErrno = errno;
        return false;
    };
    return Run(address, t);
}

THttpResult THttpClient::GetToFd(const std::string& address, int fd)
{
    return RunToFd(address, fd, address);
}

THttpResult THttpClient::GetToFile(const std::string& address, const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        THttpResult r;
        r.kind = HTTP_WRITE_FAILED;
        r.detail = std::strerror(errno);
        r.error = ErrorMessage(MS_CantOpenFile, path, r.detail);
        return r;
    }
    THttpResult r = RunToFd(address, fd, path);
    if (::close(fd) != 0 && r.Ok()) {
        r.kind = HTTP_WRITE_FAILED;
        r.detail = std::strerror(errno);
        r.error = ErrorMessage(MS_CantWriteFile, path, r.detail);
    }
    return r;
}
