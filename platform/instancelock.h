// One running game per user: the first start holds an advisory lock on a
// file in the user's runtime folder for as long as it runs. The kernel drops
// the lock when the process ends in any way, so a crash leaves no stale lock
// behind, only a lock file that the next start simply locks again.
#pragma once

#include <string>

// $XDG_RUNTIME_DIR when it is an absolute path to a folder of ours, else a
// folder of ours with mode 0700 below TempDir() (created on demand). Empty
// when neither can be had.
std::string UserRuntimeDir();

class TInstanceLock {
  public:
    TInstanceLock() = default;
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Tries to take the lock on path, creating the file when missing. True
    // when this object now holds it; false when another holder has it (or
    // the file cannot be opened: error then says why, and nothing is held).
    bool Acquire(const std::string& path, std::string* error = nullptr);
    bool Held() const { return fd_ >= 0; }
    void Release();

  private:
    int fd_ = -1;
};
