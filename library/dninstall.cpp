#include "library/dninstall.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errorkeys.h"
#include "base/text.h"
#include "files/gamerecord.h"
#include "files/jigfile.h"
#include "platform/savefile.h"

namespace fs = std::filesystem;

namespace {

// The private folder: "<stem>.<pid>.XXXXXX", so ScratchOwner finds the
// process that made it. The leading dot hides it from file managers; the
// library listing shows regular files only, so it never shows a folder.
constexpr const char* UNPACK_STEM = ".velor-unpack";

std::string WithSlash(std::string dir)
{
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

// A folder removed with everything in it when the install leaves, however
// it leaves.
class TTempFolder {
  public:
    TTempFolder() = default;
    ~TTempFolder()
    {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    bool Make(const std::string& parent)
    {
        std::string name = parent + UNPACK_STEM + "." + std::to_string(::getpid()) + ".XXXXXX";
        if (!::mkdtemp(name.data()))
            return false;
        path_ = WithSlash(std::move(name));
        return true;
    }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

bool Faulted(ISaveFaults* faults, TSaveStep step)
{
    return faults && faults->Fail(step);
}

// An unpacked jigsaw waiting in the private folder.
struct TUnpackedJig {
    std::string Temp;  // its file in the private folder
    std::string Final; // the name it is to take in the jigsaw folder
};

// Writes the entries with the jigsaw extension into the private folder,
// each under a number of its own (names from the archive never touch the
// file system until they are checked and installed); other entries are read
// through and dropped.
class TJigsawSink : public IArchiveSink {
  public:
    TJigsawSink(std::string tempDir, std::string jigDir, std::string jigExt, ISaveFaults* faults)
        : tempDir_(std::move(tempDir)), jigDir_(std::move(jigDir)), jigExt_(std::move(jigExt)),
          faults_(faults)
    {
    }
    ~TJigsawSink() override { Close(); }

    bool Begin(const std::string& name, int64_t, TMessage* error) override
    {
        Close();
        const std::string base = FileNameOf(name);
        if (!HasExtension(base, jigExt_))
            return true;
        current_.Final = jigDir_ + base;
        current_.Temp = tempDir_ + std::to_string(Files.size()) + jigExt_;
        if (Faulted(faults_, TSaveStep::Open))
            return Failed(EIO, error);
        fd_ = ::open(current_.Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd_ >= 0 || Failed(errno, error);
    }

    bool Write(const uint8_t* data, size_t n, TMessage* error) override
    {
        if (fd_ < 0)
            return true;
        // A full disk takes part of the bytes and then refuses.
        if (Faulted(faults_, TSaveStep::Write)) {
            WriteAllAt(fd_, -1, data, n / 2);
            return Failed(ENOSPC, error);
        }
        return WriteAllAt(fd_, -1, data, n) || Failed(errno, error);
    }

    bool End(TMessage* error) override
    {
        if (fd_ < 0)
            return true;
        // On the disk before the rename, so a crash cannot leave the new
        // name on an empty file.
        if (Faulted(faults_, TSaveStep::Sync))
            return Failed(EIO, error);
        if (::fsync(fd_) != 0)
            return Failed(errno, error);
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0)
            return Failed(errno, error);
        Files.push_back(std::move(current_));
        current_ = {};
        return true;
    }

    std::vector<TUnpackedJig> Files;

  private:
    bool Failed(int err, TMessage* error)
    {
        Close();
        return Fail(error, MS_CantWriteFile, current_.Final, std::strerror(err));
    }
    void Close()
    {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

    std::string tempDir_;
    std::string jigDir_;
    std::string jigExt_;
    ISaveFaults* faults_;
    TUnpackedJig current_;
    int fd_ = -1;
};

int32_t Finish(TInstallResult& out, TUnpackStage stage, int32_t code, TMessage m)
{
    out.Stage = stage;
    out.Code = code;
    out.Error = std::move(m);
    return code;
}

} // namespace

int32_t ExtractRar(const std::string& archive, const std::string& userJigDir,
                   const std::string& jigExt, TInstallResult& out, const TArchiveLimits& limits,
                   ISaveFaults* faults)
{
    out = TInstallResult{};
    const std::string jigDir = WithSlash(userJigDir);
    TTempFolder temp;
    if (!temp.Make(jigDir))
        return Finish(out, TUnpackStage::Entry, UNPACK_ECREATE,
                      ErrorMessage(MS_CantWriteFile, jigDir, std::strerror(errno)));

    TJigsawSink sink(temp.Path(), jigDir, jigExt, faults);
    TUnpackResult unpacked = UnpackArchiveFile(archive, sink, limits);
    if (!unpacked.Ok())
        return Finish(out, unpacked.Stage, unpacked.Code, std::move(unpacked.Error));

    // The reader's examine mode: header and thumbnail, as the open dialog
    // reads every file it lists. It fills the record's dialog parameters,
    // so it gets a record of its own.
    auto record = std::make_unique<TGameRecord>();
    record->Files.sJigExt = jigExt;
    record->FitAreaW = 1024;
    record->FitAreaH = 768;
    std::vector<TUnpackedJig> valid;
    for (TUnpackedJig& jig : sink.Files) {
        TJigRead read;
        if (!ReadJigsaw(*record, jig.Temp, JIG_EXAMINE, read))
            continue;
        bool replaced = false;
        for (TUnpackedJig& v : valid)
            if (v.Final == jig.Final) {
                v.Temp = jig.Temp;
                replaced = true;
            }
        if (!replaced)
            valid.push_back(std::move(jig));
    }
    if (valid.empty())
        return Finish(out, TUnpackStage::Refused, UNPACK_UNKNOWN, ErrorMessage(MS_ArchiveNoJigsaw));

    for (const TUnpackedJig& jig : valid) {
        if (Faulted(faults, TSaveStep::Rename))
            return Finish(out, TUnpackStage::Entry, UNPACK_ECREATE,
                          ErrorMessage(MS_CantWriteFile, jig.Final, std::strerror(EIO)));
        if (std::rename(jig.Temp.c_str(), jig.Final.c_str()) != 0)
            return Finish(out, TUnpackStage::Entry, UNPACK_ECREATE,
                          ErrorMessage(MS_CantWriteFile, jig.Final, std::strerror(errno)));
        out.Installed.push_back(jig.Final);
    }
    // The renames on the disk. A failure here is not reported: the jigsaws
    // are in place, and a crash before the folder is written would at worst
    // bring back the folder as it was before, which a failure leaves anyway.
    if (!Faulted(faults, TSaveStep::SyncFolder)) {
        const int dir = ::open(jigDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return UNPACK_OK;
}

TMessage HistoricalUnpackMessage(const TInstallResult& result, bool showErrors)
{
    const int flags = MSG_OK | MSG_ICONERROR;
    switch (result.Stage) {
    case TUnpackStage::Open:
        return TMessage::Fixed("RAROpenArchive error - " + std::to_string(result.Code), flags);
    case TUnpackStage::Header:
        if (showErrors)
            return TMessage::Fixed("RARReadHeader error - File header broken", flags);
        break;
    case TUnpackStage::Entry:
        if (showErrors)
            return TMessage::Fixed("RARProcessFile error - " + std::to_string(result.Code), flags);
        break;
    case TUnpackStage::None:
    case TUnpackStage::Refused:
        break;
    }
    return TMessage{};
}

int RemoveStaleUnpackFolders(const std::string& userJigDir)
{
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(userJigDir, ec), end; !ec && it != end; it.increment(ec)) {
        const long owner = ScratchOwner(it->path().filename().string(), UNPACK_STEM);
        if (owner <= 0)
            continue;
        // Another running process's folder is its install in progress. This
        // process's own count as left over: call this when no install runs.
        if (owner != static_cast<long>(::getpid()) &&
            (::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH))
            continue;
        std::error_code typeEc, rm;
        if (it->symlink_status(typeEc).type() == fs::file_type::directory &&
            fs::remove_all(it->path(), rm) > 0 && !rm)
            ++removed;
    }
    return removed;
}
