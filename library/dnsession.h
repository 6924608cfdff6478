// One visit of the download dialog, without the window: reading the site's
// description and downloading, unpacking and installing jigsaws one at a
// time. The calls block while their transfer runs, so the dialog makes them
// on a worker thread and shows the messages they return on its own; the
// command line makes them directly. Stop() may come from any thread and
// ends the running transfer at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/message.h"
#include "library/download.h"
#include "platform/http.h"

class ISaveFaults;

// Where the jigsaws come from and how.
struct TDnSite {
    std::string host;    // sDnSrc: a name or address, with an optional port
    bool secure = false; // HTTPS instead of HTTP
    int32_t secureMethod = 5;
    std::string siteDir = "velor/jigsaws_holvane/";
    std::string caFile; // tests only: trust this instead of the system's roots
    long lowSpeedSeconds = 20;
};

// Where they go.
struct TDnFolders {
    std::string tempDir;    // for the archive while it arrives
    std::string userJigDir; // the player's jigsaw folder
    std::string jigExt = ".vlr";
};

// LoadDnInfo's results.
inline constexpr int32_t DN_INFO_OK = 0;
inline constexpr int32_t DN_INFO_FAILED = -20;

struct TDnJigResult {
    // 0: installed, or nothing attempted; non-zero: failed (counted by a
    // batch).
    int32_t code = 0;
    // False when the request failed or an error page came instead of the
    // archive: a batch stops there.
    bool requestOk = true;
    bool stopped = false;   // Stop ended the transfer
    bool installed = false; // the jigsaw is in the player's folder now
    std::string installedPath;
    TMessage warning; // to show, when not empty
};

class TDnSession {
  public:
    // client may be null: the session is then not ready, and every request
    // fails at once.
    explicit TDnSession(std::unique_ptr<THttpClient> client);

    bool Ready() const { return client_ != nullptr; }

    // A new visit: the description is read again at the first download.
    void BeginVisit();
    void SetSite(const TDnSite& site) { site_ = site; }
    const TDnSite& Site() const { return site_; }
    void SetProgress(THttpProgress progress);
    // Ends the running transfer at once and every request until BeginVisit.
    void Stop() { stop_ = true; }
    // A new run in the same visit: the description stays loaded.
    void ClearStop() { stop_ = false; }
    // Tests only: the installer's writes fail as this says (a full disk).
    void SetFaults(ISaveFaults* faults) { faults_ = faults; }
    bool Stopping() const { return stop_; }

    // DN_INFO_OK when the description is there (read now or earlier in
    // this visit), else DN_INFO_FAILED with the warning to show, which is
    // empty for a description that holds no archive extension.
    int32_t LoadDnInfo(TMessage& warning);
    const TDnInfo& Info() const { return info_; }
    // The address of the last request.
    const std::string& LastAddress() const { return address_; }

    // Downloads <name><ext> into a private file of folders.tempDir, unpacks
    // it and installs its jigsaw into folders.userJigDir. Nothing is tried
    // unless the description is loaded and the session is not stopped.
    // showUnpackErrors: a single download shows why an unpack failed; a
    // batch counts it silently.
    TDnJigResult DownloadJigsaw(const std::string& name, const TDnFolders& folders,
                                bool showUnpackErrors);

  private:
    std::unique_ptr<THttpClient> client_;
    TDnSite site_;
    TDnInfo info_;
    std::string address_;
    std::atomic<bool> stop_{false};
    ISaveFaults* faults_ = nullptr;
};

// The default source to offer when host fails: the primary one when host is
// the secondary, else the secondary.
std::string OtherDnSource(const std::string& host, const std::vector<std::string>& defaults);
