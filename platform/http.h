// Fetching one address over HTTP or HTTPS through libcurl, for the jigsaw
// downloads. A client runs one transfer at a time on the thread that calls
// it (the download worker, never the GUI thread); several clients may run on
// several threads. TLS certificates are always verified, chain and host name:
// there is no switch to turn that off.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/message.h"

// The minimum TLS version a connection accepts.
enum class TTlsMin : uint8_t {
    TLS_1_2,
    TLS_1_3,
};

// The player's choice of secure protocol (0 "SSL v2", 1 "SSL v23", 2 "SSL
// v3", 3 "TLS v1", 4 "TLS v1_1", 5 "TLS v1_2", 6 "TLS v1_3"; anything else
// means 5) as a minimum version. SSL 2 and 3 and TLS 1.0 and 1.1 are broken,
// so the choices below 5 negotiate from TLS 1.2 up, like "v23" always did:
// the highest version both sides speak.
TTlsMin TlsMinForMethod(int32_t secureMethodInd);

struct THttpOptions {
    int32_t secureMethodInd = 5;
    long connectTimeoutMs = 5000;
    // Slower than lowSpeedBytes per second for lowSpeedSeconds ends the
    // transfer as stalled, so a silent server cannot hold a batch forever.
    long lowSpeedBytes = 1;
    long lowSpeedSeconds = 20;
    // More bytes than this in one reply is a failure.
    int64_t maxBytes = int64_t{64} << 20;
    long maxRedirects = 3;
    std::string userAgent = "velor-jigsaw";
    // Tests only: trust the certificates in this PEM file instead of the
    // system's roots. The chain and the host name are verified all the same.
    std::string caFile;
};

// How a transfer ended.
enum THttpKind {
    HTTP_OK = 0,
    HTTP_STATUS,        // the server answered with a status of 400 or more
    HTTP_BAD_ADDRESS,   // not an http:// or https:// address, or unparsable
    HTTP_REFUSED,       // nobody listens at the address (or the host is unknown)
    HTTP_TIMED_OUT,     // no connection within the connect time-out
    HTTP_STALLED,       // connected, then too slow for the low-speed limit
    HTTP_CUT_SHORT,     // the connection closed before the announced length
    HTTP_ABORTED,       // the caller's abort flag was set
    HTTP_CERTIFICATE,   // the certificate chain was refused
    HTTP_HOST_MISMATCH, // a valid certificate, but for another host
    HTTP_SECURE_FAILED, // no TLS connection (no common version, say)
    HTTP_TOO_LARGE,     // the reply exceeded maxBytes
    HTTP_WRITE_FAILED,  // the sink refused the bytes (a full disk)
    HTTP_OTHER,
};

struct THttpResult {
    THttpKind kind = HTTP_OTHER;
    long status = 0;      // HTTP status of the last reply; 0 when none came
    int64_t received = 0; // body bytes handed to the sink
    std::string detail;   // libcurl's own words (or the system's), English
    // What to tell the player; empty for HTTP_OK and HTTP_ABORTED.
    TMessage error;

    bool Ok() const { return kind == HTTP_OK; }
    // Either way the certificate was the reason.
    bool CertificateRefused() const
    {
        return kind == HTTP_CERTIFICATE || kind == HTTP_HOST_MISMATCH;
    }
};

// Called from the transfer's thread as bytes arrive: the expected body size
// (-1 while unknown) and the bytes received so far. The last call has the
// final count.
using THttpProgress = std::function<void(int64_t expected, int64_t received)>;

class THttpClient {
  public:
    // A client, or none when libcurl cannot be set up (the dialog then says
    // the network is not available).
    static std::unique_ptr<THttpClient> Create();
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Options for the following transfers.
    void SetOptions(const THttpOptions& o) { options_ = o; }
    const THttpOptions& Options() const { return options_; }
    void SetProgress(THttpProgress p) { progress_ = std::move(p); }
    // A flag another thread may set to end the running transfer; it stays
    // the caller's, and is only read here. None to clear.
    void SetAbortFlag(const std::atomic<bool>* flag) { abort_ = flag; }

    // GET address; the body goes to out (emptied first). On failure out
    // holds what arrived before it.
    THttpResult GetToMemory(const std::string& address, std::string& out);
    // GET address; the body is written to the open file descriptor, which
    // stays open.
    THttpResult GetToFd(const std::string& address, int fd);
    // GET address into a new file at path (replaced when it exists). On
    // failure the file stays with what arrived: the caller deletes it.
    THttpResult GetToFile(const std::string& address, const std::string& path);

    // The running transfer as libcurl's callbacks see it.
    struct TTransfer;

  private:
    explicit THttpClient(void* curl);
    THttpResult Run(const std::string& address, TTransfer& t);
    THttpResult RunToFd(const std::string& address, int fd, const std::string& sinkName);

    void* curl_; // CURL*
    THttpOptions options_;
    THttpProgress progress_;
    const std::atomic<bool>* abort_ = nullptr;
};
