// Saving a file so that a crash, a full disk or a failing drive never leaves
// it half written: the bytes go to a new file beside the target, reach the
// disk, and only then take the target's name in one rename. Until that
// rename the old file is untouched; it is never deleted first.
//
//     TSaveFile f(path);
//     if (!f.Open() || !f.Write(head.data(), head.size()) || !f.Commit())
//         return Fail("Cannot write " + path + ": " + std::strerror(f.Error()));
//
// Every failure removes the temporary file at once and is final: later
// calls return false and Error() keeps the errno of the first failure.
//
// A target that is a symbolic link is written through (the file it points
// to is replaced and the link stays), and an existing target's permission
// bits carry over to the new file; a new target gets 0666 less the umask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The points where a save can fail on a real disk. A test hands TSaveFile a
// policy that fails one of them; the game passes none.
enum class TSaveStep {
    Open,       // creating the temporary file
    Write,      // each Write / WriteAt call, and flushing Stream()
    Sync,       // the file's bytes reaching the disk, and closing it
    Rename,     // the temporary file taking the target's name
    SyncFolder, // the rename itself reaching the disk
};

class ISaveFaults {
  public:
    virtual ~ISaveFaults() = default;
    // True makes the step fail: a Write then stores at most half of its
    // bytes and reports ENOSPC, as a full disk would; the other steps
    // report EIO.
    virtual bool Fail(TSaveStep step) = 0;
};

// Writes all n bytes at offset (offset < 0: at the file position), going on
// after short writes and signals; a device that takes nothing reports ENOSPC. For writers that
// patch a file in place, which the save-file's rename cannot serve.
bool WriteAllAt(int fd, int64_t offset, const void* data, size_t n);

class TSaveFile {
  public:
    explicit TSaveFile(std::string target, ISaveFaults* faults = nullptr);
    // Removes the temporary file unless Commit has renamed it.
    ~TSaveFile();
    TSaveFile(const TSaveFile&) = delete;
    TSaveFile& operator=(const TSaveFile&) = delete;

    // Creates the temporary file under a name no other save uses, in the
    // target's folder so that the rename stays within one file system.
    bool Open();
    // Appends at the current end of what was written.
    bool Write(const void* data, size_t n);
    // Writes at a fixed offset without moving the end, for a header whose
    // sizes are filled in after the body.
    bool WriteAt(uint64_t offset, const void* data, size_t n);

    // The open file, for writers that make their own system calls; they
    // must not close it. -1 before Open and after Commit or a failure.
    int Fd() const { return fd_; }
    // A stdio stream on the file for codecs that write through a FILE*. The
    // save owns it: do not fclose it. Its buffer is flushed before every
    // Write/WriteAt and at Commit, so the three may be mixed in order; its
    // errors are reported by Commit. Null when the save is not open.
    std::FILE* Stream();

    // Flushes and syncs the file, renames it over the target and syncs the
    // folder. False when any step fails. If only the folder sync fails the
    // new content is already in place (Replaced() is true) but may not
    // survive a crash; the caller should still report the failure.
    bool Commit();
    // Commit for a file that must not replace anything: when the target
    // exists, even if it appeared only after Open, the save fails with
    // EEXIST and the target keeps what it holds.
    bool CommitNew();
    // Gives the save up: the temporary file goes, the target stays as it was.
    void Discard();

    bool Failed() const { return error_ != 0; }
    // errno of the first failure, 0 while there is none.
    int Error() const { return error_; }
    // True once the target holds the new content.
    bool Replaced() const { return replaced_; }
    // The file actually replaced: the target, or where its link points.
    const std::string& Target() const { return target_; }
    // Empty before Open and once the file is renamed or removed.
    const std::string& TempPath() const { return temp_; }

  private:
    bool Allowed(TSaveStep step);
    bool Fail(int err);
    bool Finish(bool replace);
    bool FlushStream();
    bool WriteRaw(int64_t offset, const uint8_t* data, size_t n);
    void RemoveTemp();

    std::string target_;
    ISaveFaults* faults_;
    std::string temp_;
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    int error_ = 0;
    bool opened_ = false;
    bool replaced_ = false;
};

// The whole buffer in one save. error (when given) gets the errno of the
// failure, 0 on success.
bool SaveFileAtomic(const std::string& target, const void* data, size_t n,
                    ISaveFaults* faults = nullptr, int* error = nullptr);

// A scratch file name that belongs to this process: folder + stem + "." +
// pid + ext, so two running games never share one.
std::string ProcessScratchPath(const std::string& folder, const std::string& stem,
                               const std::string& ext);

// The process that made a scratch file of ours, from its name: a save-file
// temporary ("<target>.~<pid>-<n>-<8 hex>.part") or a ProcessScratchPath
// name with the given stem. 0 when the name is neither.
long ScratchOwner(const std::string& fileName, const std::string& stem = {});

// Removes the scratch files of ours in folder (see ScratchOwner) whose
// process no longer runs, such as those a kill in the middle of a save
// leaves. Files of this process count as left over too: call it before this
// process writes any. Returns how many were removed.
int RemoveStaleScratchFiles(const std::string& folder, const std::string& stem = {});
