#include "platform/savefile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Temporary names from one process differ by the counter and the pid keeps
// two copies of the game apart; the random part does the same for two
// machines (or containers) saving into one shared folder. A clash that
// still happens only makes O_EXCL refuse, and the next name is tried.
std::atomic<uint32_t> tempCounter{0};

uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::string TempNameFor(const std::string& target, const void* owner)
{
    const uint32_t count = tempCounter.fetch_add(1, std::memory_order_relaxed);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t clock = uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
    const uint64_t noise =
        Mix(clock ^ reinterpret_cast<uintptr_t>(owner) ^ (uint64_t{count} << 40));
    static const char HEX[] = "0123456789abcdef";
    std::string suffix = ".~" + std::to_string(::getpid()) + "-" + std::to_string(count) + "-";
    for (int i = 0; i < 8; ++i)
        suffix += HEX[(noise >> (4 * i)) & 15];
    suffix += ".part";
    // A name near the 255-byte limit would leave no room for the suffix.
    constexpr size_t MAX_NAME = 255;
    const size_t slash = target.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t keep = std::min(target.size() - nameStart, MAX_NAME - suffix.size());
    return target.substr(0, nameStart + keep) + suffix;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Saving through a link replaces the file it points to, not the link.
std::string ResolveLink(const std::string& path)
{
    std::error_code ec;
    if (!fs::is_symlink(path, ec))
        return path;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    return ec ? path : resolved.string();
}

// Renames from to to unless something is there already; atomically where
// the file system allows: RENAME_NOREPLACE, else a hard link (which refuses
// a taken name too), else, without links (FAT), a check just before the
// rename, the best such a file system offers.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS)
        return false;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return errno == ENOENT && ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

TSaveFile::TSaveFile(std::string target, ISaveFaults* faults)
    : target_(std::move(target)), faults_(faults)
{
}

TSaveFile::~TSaveFile()
{
    RemoveTemp();
}

bool TSaveFile::Allowed(TSaveStep step)
{
    return !faults_ || !faults_->Fail(step);
}

bool TSaveFile::Fail(int err)
{
    if (error_ == 0)
        error_ = err != 0 ? err : EIO;
    RemoveTemp();
    return false;
}

void TSaveFile::RemoveTemp()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

void TSaveFile::Discard()
{
    RemoveTemp();
}

bool TSaveFile::Open()
{
    if (Failed())
        return false;
    if (opened_)
        return Fail(EINVAL);
    opened_ = true;
    const std::string name = target_.substr(target_.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..")
        return Fail(EISDIR);
    target_ = ResolveLink(target_);
    if (!Allowed(TSaveStep::Open))
        return Fail(EIO);
    // O_EXCL makes the name ours alone (and refuses a link planted under
    // it); a clash with another save just means trying the next name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = TempNameFor(target_, this);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Fail(errno);
        }
        fd_ = fd;
        temp_ = std::move(temp);
        // Replacing a file keeps who may read it. Best effort only: some
        // file systems (FAT on a memory stick) refuse any chmod.
        struct stat st {};
        if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::fchmod(fd_, st.st_mode & 0777);
        return true;
    }
    return Fail(EEXIST);
}

// offset < 0 appends at the file position (shared with Stream()).
bool TSaveFile::WriteRaw(int64_t offset, const uint8_t* data, size_t n)
{
    return WriteAllAt(fd_, offset, data, n);
}

bool TSaveFile::FlushStream()
{
    if (!stream_)
        return true;
    if (!Allowed(TSaveStep::Write))
        return Fail(ENOSPC);
    errno = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_))
        return Fail(errno);
    return true;
}

bool TSaveFile::Write(const void* data, size_t n)
{
    if (Failed())
        return false;
    if (fd_ < 0)
        return Fail(EBADF);
    if (!FlushStream())
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    if (!Allowed(TSaveStep::Write)) {
        WriteRaw(-1, p, n / 2);
        return Fail(ENOSPC);
    }
    return WriteRaw(-1, p, n) || Fail(errno);
}

bool TSaveFile::WriteAt(uint64_t offset, const void* data, size_t n)
{
    if (Failed())
        return false;
    if (fd_ < 0)
        return Fail(EBADF);
    constexpr auto MAX_OFFSET = uint64_t{std::numeric_limits<off_t>::max()};
    if (offset > MAX_OFFSET || n > MAX_OFFSET - offset)
        return Fail(EFBIG);
    // Bytes still in the stream's buffer would land over this patch later.
    if (!FlushStream())
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    const auto at = static_cast<int64_t>(offset);
    if (!Allowed(TSaveStep::Write)) {
        WriteRaw(at, p, n / 2);
        return Fail(ENOSPC);
    }
    return WriteRaw(at, p, n) || Fail(errno);
}

std::FILE* TSaveFile::Stream()
{
    if (stream_ || Failed() || fd_ < 0)
        return stream_;
    // A duplicate descriptor, so closing the stream leaves fd_ to us; both
    // share one file position.
    const int dupFd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (dupFd < 0) {
        Fail(errno);
        return nullptr;
    }
    stream_ = ::fdopen(dupFd, "wb");
    if (!stream_) {
        const int err = errno;
        ::close(dupFd);
        Fail(err);
    }
    return stream_;
}

bool TSaveFile::Commit()
{
    return Finish(true);
}

bool TSaveFile::CommitNew()
{
    return Finish(false);
}

bool TSaveFile::Finish(bool replace)
{
    if (Failed())
        return false;
    if (fd_ < 0)
        return Fail(EBADF);
    if (!FlushStream())
        return false;
    if (stream_) {
        std::FILE* s = std::exchange(stream_, nullptr);
        if (std::fclose(s) != 0)
            return Fail(errno);
    }
    // Only the data and the size need to be on the disk before the rename;
    // the file's times may follow later. Closing can report a late error
    // from a network file system.
    if (!Allowed(TSaveStep::Sync))
        return Fail(EIO);
    if (::fdatasync(fd_) != 0)
        return Fail(errno);
    if (::close(std::exchange(fd_, -1)) != 0)
        return Fail(errno);
    if (!Allowed(TSaveStep::Rename))
        return Fail(EIO);
    const bool renamed =
        replace ? ::rename(temp_.c_str(), target_.c_str()) == 0 : RenameNoReplace(temp_, target_);
    if (!renamed)
        return Fail(errno);
    temp_.clear();
    replaced_ = true;
    // Without this a crash could bring back the old directory entry.
    if (!Allowed(TSaveStep::SyncFolder))
        return Fail(EIO);
    const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return Fail(errno);
    // Some file systems cannot sync a folder at all and say EINVAL; there
    // is nothing more to do on those.
    const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
    const int err = errno;
    ::close(dir);
    return synced || Fail(err);
}

bool SaveFileAtomic(const std::string& target, const void* data, size_t n, ISaveFaults* faults,
                    int* error)
{
    TSaveFile file(target, faults);
    const bool ok = file.Open() && file.Write(data, n) && file.Commit();
    if (error)
        *error = file.Error();
    return ok;
}

bool WriteAllAt(int fd, int64_t offset, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t w =
            offset < 0 ? ::write(fd, p, n) : ::pwrite(fd, p, n, static_cast<off_t>(offset));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        if (offset >= 0)
            offset += w;
    }
    return true;
}

namespace {

bool AllDigits(const std::string& s, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

long ParsePid(const std::string& s, size_t from, size_t to)
{
    if (!AllDigits(s, from, to) || to - from > 9)
        return 0;
    return std::stol(s.substr(from, to - from));
}

bool Running(long pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

} // namespace

std::string ProcessScratchPath(const std::string& folder, const std::string& stem,
                               const std::string& ext)
{
    return folder + stem + "." + std::to_string(::getpid()) + ext;
}

long ScratchOwner(const std::string& name, const std::string& stem)
{
    // <target>.~<pid>-<n>-<8 hex>.part
    const std::string part = ".part";
    if (name.size() > part.size() + 9 &&
        name.compare(name.size() - part.size(), part.size(), part) == 0) {
        const size_t hexEnd = name.size() - part.size();
        const size_t hexStart = hexEnd - 8;
        bool hex = name[hexStart - 1] == '-';
        for (size_t i = hexStart; hex && i < hexEnd; ++i)
            hex = std::isxdigit(static_cast<unsigned char>(name[i])) != 0;
        const size_t tilde = name.rfind(".~", hexStart);
        if (hex && tilde != std::string::npos) {
            const size_t dash = name.find('-', tilde + 2);
            if (dash != std::string::npos && dash < hexStart - 1 &&
                AllDigits(name, dash + 1, hexStart - 1))
                return ParsePid(name, tilde + 2, dash);
        }
    }
    // <stem>.<pid><ext>
    if (!stem.empty() && name.size() > stem.size() + 1 && name.compare(0, stem.size(), stem) == 0 &&
        name[stem.size()] == '.') {
        const size_t from = stem.size() + 1;
        size_t to = from;
        while (to < name.size() && name[to] >= '0' && name[to] <= '9')
            ++to;
        if (to < name.size() && name[to] == '.' && name.find('/', to) == std::string::npos)
            return ParsePid(name, from, to);
    }
    return 0;
}

int RemoveStaleScratchFiles(const std::string& folder, const std::string& stem)
{
    std::error_code ec;
    int removed = 0;
    const long self = static_cast<long>(::getpid());
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const long owner = ScratchOwner(it->path().filename().string(), stem);
        if (owner <= 0 || (owner != self && Running(owner)))
            continue;
        std::error_code rm;
        if (it->is_regular_file(rm) && fs::remove(it->path(), rm))
            ++removed;
    }
    return removed;
}
