#include "platform/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/encoding.h"
#include "base/errorkeys.h"

// Policy: an entry that we refuse (a name that is absolute, climbs out with
// "..", is not valid UTF-8 or holds control characters; a symbolic or hard
// link; a device, FIFO or socket) fails the whole archive instead of being
// skipped. A jigsaw archive has no reason to hold any of these, so one that
// does was made to attack, and installing the rest of it would give its
// maker whatever the other entries are for.

namespace {

// Bytes asked of libarchive at a time; also what the fd reader reads ahead.
constexpr size_t READ_CHUNK = size_t{64} << 10;

struct TArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using TArchivePtr = std::unique_ptr<archive, TArchiveFree>;

// The four formats the download site serves, each with the compressions it
// carries inside; no outer filter (gzip, xz...) is needed by any of them, so
// none is enabled. ZIP is read through its central directory: its copies of
// names and sizes in the local headers are not the ones that count.
TArchivePtr NewReader()
{
    TArchivePtr a(archive_read_new());
    if (!a)
        return nullptr;
    if (archive_read_support_format_rar(a.get()) != ARCHIVE_OK ||
        archive_read_support_format_rar5(a.get()) != ARCHIVE_OK ||
        archive_read_support_format_zip_seekable(a.get()) != ARCHIVE_OK ||
        archive_read_support_format_7zip(a.get()) != ARCHIVE_OK)
        return nullptr;
    return a;
}

// libarchive's own description of its last error, in English.
std::string LibraryText(archive* a)
{
    const char* s = archive_error_string(a);
    return s && *s ? SanitizeUtf8(s) : std::string("unknown error");
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// A stored name fit for a message: valid UTF-8 without control characters.
std::string Printable(std::string_view raw)
{
    std::string s = SanitizeUtf8(raw);
    for (char& c : s)
        if (IsControl(static_cast<unsigned char>(c)))
            c = '?';
    return s;
}

class TUnpacker {
  public:
    TUnpacker(archive* a, IArchiveSink& sink, const TArchiveLimits& limits)
        : a_(a), sink_(sink), limits_(limits)
    {
    }

    TUnpackResult Run()
    {
        for (uint32_t index = 0;; ++index) {
            archive_entry* e = nullptr;
            const int r = archive_read_next_header(a_, &e);
            if (r == ARCHIVE_EOF)
                break;
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
                return HeaderFailed();
            if (index >= limits_.MaxEntries)
                return Refuse(ErrorMessage(MS_ArchiveTooManyEntries, limits_.MaxEntries));
            if (!Entry(e))
                return std::move(result_);
        }
        return std::move(result_);
    }

  private:
    void Set(TUnpackStage stage, int32_t code, TMessage m)
    {
        result_.Stage = stage;
        result_.Code = code;
        result_.Error = std::move(m);
    }
    TUnpackResult Fail(TUnpackStage stage, int32_t code, TMessage m)
    {
        Set(stage, code, std::move(m));
        return std::move(result_);
    }
    TUnpackResult Refuse(TMessage m)
    {
        return Fail(TUnpackStage::Refused, UNPACK_UNKNOWN, std::move(m));
    }
    // For the steps inside an entry: records the failure, and false.
    bool Stop(TUnpackStage stage, int32_t code, TMessage m)
    {
        Set(stage, code, std::move(m));
        return false;
    }

    // Opening has told the format already, so a header that fails now is
    // a broken one.
    TUnpackResult HeaderFailed()
    {
        if (archive_errno(a_) == ENOMEM)
            return Fail(TUnpackStage::Open, UNPACK_NO_MEMORY, ErrorMessage(MS_ArchiveNoMemory));
        return Fail(TUnpackStage::Header, UNPACK_BAD_DATA,
                    ErrorMessage(MS_ArchiveDamaged, LibraryText(a_)));
    }

    bool Entry(archive_entry* e)
    {
        const char* stored = archive_entry_pathname_utf8(e);
        if (!stored)
            stored = archive_entry_pathname(e);
        const std::string raw = stored ? stored : "";
        std::string name;
        if (!CleanArchiveName(raw, limits_.MaxNameBytes, name))
            return Stop(TUnpackStage::Refused, UNPACK_UNKNOWN,
                        ErrorMessage(MS_ArchiveUnsafeName, Printable(raw)));
        const mode_t type = archive_entry_filetype(e);
        if (archive_entry_hardlink(e) || archive_entry_symlink(e) ||
            (type != AE_IFREG && type != AE_IFDIR))
            return Stop(TUnpackStage::Refused, UNPACK_UNKNOWN,
                        ErrorMessage(MS_ArchiveSpecialEntry, name));
        if (type == AE_IFDIR)
            return true;
        if (archive_entry_is_encrypted(e))
            return Stop(TUnpackStage::Entry, UNPACK_MISSING_PASSWORD,
                        ErrorMessage(MS_ArchiveEncrypted, name));

        int64_t declared = -1;
        if (archive_entry_size_is_set(e)) {
            declared = archive_entry_size(e);
            if (declared < 0)
                return Stop(TUnpackStage::Entry, UNPACK_BAD_DATA,
                            ErrorMessage(MS_ArchiveEntrySizeWrong, name));
            if (!FitsCaps(name, static_cast<uint64_t>(declared)))
                return false;
        }
        TMessage sinkError;
        if (!sink_.Begin(name, declared, &sinkError))
            return Stop(TUnpackStage::Entry, UNPACK_ECREATE, std::move(sinkError));

        uint64_t produced = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(a_, buffer_, sizeof buffer_);
            if (n == 0)
                break;
            if (n < 0) {
                if (archive_errno(a_) == ENOMEM)
                    return Stop(TUnpackStage::Entry, UNPACK_NO_MEMORY,
                                ErrorMessage(MS_ArchiveNoMemory));
                return Stop(TUnpackStage::Entry, UNPACK_BAD_DATA,
                            ErrorMessage(MS_ArchiveEntryDamaged, name, LibraryText(a_)));
            }
            // Counted before the sink sees the bytes: a header that
            // understates the size must not let the data run on.
            produced += static_cast<uint64_t>(n);
            if (!FitsCaps(name, produced))
                return false;
            if (declared >= 0 && produced > static_cast<uint64_t>(declared))
                return Stop(TUnpackStage::Entry, UNPACK_BAD_DATA,
                            ErrorMessage(MS_ArchiveEntrySizeWrong, name));
            if (!sink_.Write(buffer_, static_cast<size_t>(n), &sinkError))
                return Stop(TUnpackStage::Entry, UNPACK_EWRITE, std::move(sinkError));
        }
        if (declared >= 0 && produced != static_cast<uint64_t>(declared))
            return Stop(TUnpackStage::Entry, UNPACK_BAD_DATA,
                        ErrorMessage(MS_ArchiveEntrySizeWrong, name));
        if (!sink_.End(&sinkError))
            return Stop(TUnpackStage::Entry, UNPACK_EWRITE, std::move(sinkError));
        result_.TotalBytes += produced;
        result_.Files++;
        return true;
    }

    // size: the entry's bytes as declared or as produced so far.
    bool FitsCaps(const std::string& name, uint64_t size)
    {
        if (size > limits_.MaxEntryBytes)
            return Stop(TUnpackStage::Refused, UNPACK_UNKNOWN,
                        ErrorMessage(MS_ArchiveEntryTooLarge, name, limits_.MaxEntryBytes));
        // TotalBytes never passes the cap: every file in it was checked.
        if (size > limits_.MaxTotalBytes - result_.TotalBytes)
            return Stop(TUnpackStage::Refused, UNPACK_UNKNOWN,
                        ErrorMessage(MS_ArchiveTooLarge, limits_.MaxTotalBytes));
        return true;
    }

    archive* a_;
    IArchiveSink& sink_;
    const TArchiveLimits& limits_;
    TUnpackResult result_;
    uint8_t buffer_[READ_CHUNK];
};

TUnpackResult Unpack(archive* a, IArchiveSink& sink, const TArchiveLimits& limits)
{
    // The reader holds a 64 KiB buffer: keep it off the stack.
    auto unpacker = std::make_unique<TUnpacker>(a, sink, limits);
    return unpacker->Run();
}

TUnpackResult Failure(TUnpackStage stage, int32_t code, TMessage m)
{
    TUnpackResult r;
    r.Stage = stage;
    r.Code = code;
    r.Error = std::move(m);
    return r;
}

// Opening reads the start of the archive to tell its format, so a file
// that is none of ours fails here.
TUnpackResult OpenFailed(archive* a, const std::string& path)
{
    const int err = archive_errno(a);
    if (err == ENOMEM)
        return Failure(TUnpackStage::Open, UNPACK_NO_MEMORY, ErrorMessage(MS_ArchiveNoMemory));
    // libarchive's "file format" error number is EILSEQ on Linux (its
    // public header leaves ARCHIVE_ERRNO_FILE_FORMAT undefined).
    if (err == EILSEQ || path.empty())
        return Failure(TUnpackStage::Open, UNPACK_BAD_ARCHIVE, ErrorMessage(MS_ArchiveNotArchive));
    return Failure(TUnpackStage::Open, UNPACK_EOPEN,
                   ErrorMessage(MS_CantOpenFile, path, LibraryText(a)));
}

struct TFdCloser {
    int fd = -1;
    ~TFdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool TMemoryArchiveSink::Begin(const std::string& name, int64_t, TMessage*)
{
    Files.push_back({name, {}});
    return true;
}

bool TMemoryArchiveSink::Write(const uint8_t* data, size_t n, TMessage*)
{
    Files.back().Bytes.insert(Files.back().Bytes.end(), data, data + n);
    return true;
}

bool TMemoryArchiveSink::End(TMessage*)
{
    return true;
}

bool CleanArchiveName(const std::string& stored, size_t maxBytes, std::string& clean)
{
    clean.clear();
    if (stored.empty() || stored.size() > maxBytes || !IsValidUtf8(stored))
        return false;
    if (std::any_of(stored.begin(), stored.end(),
                    [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
        return false;
    if (stored.front() == '/' || stored.front() == '\\')
        return false;
    // A drive letter ("C:\x", "C:x") is absolute on the system that made
    // the archive.
    if (stored.size() >= 2 && stored[1] == ':' &&
        ((stored[0] >= 'A' && stored[0] <= 'Z') || (stored[0] >= 'a' && stored[0] <= 'z')))
        return false;
    size_t at = 0;
    while (at <= stored.size()) {
        size_t end = stored.find_first_of("/\\", at);
        if (end == std::string::npos)
            end = stored.size();
        const std::string_view part(stored.data() + at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return false;
        if (!clean.empty())
            clean += '/';
        clean.append(part);
    }
    return !clean.empty();
}

TUnpackResult UnpackArchiveFile(const std::string& path, IArchiveSink& sink,
                                const TArchiveLimits& limits)
{
    TFdCloser file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0)
        return Failure(TUnpackStage::Open, UNPACK_EOPEN,
                       ErrorMessage(MS_CantOpenFile, path, std::strerror(errno)));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return Failure(TUnpackStage::Open, UNPACK_EOPEN,
                       ErrorMessage(MS_CantOpenFile, path, std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return Failure(TUnpackStage::Open, UNPACK_EOPEN, ErrorMessage(MS_NotRegularFile, path));
    // Freed before the descriptor closes: declared after it.
    TArchivePtr a = NewReader();
    if (!a)
        return Failure(TUnpackStage::Open, UNPACK_NO_MEMORY, ErrorMessage(MS_ArchiveNoMemory));
    if (archive_read_open_fd(a.get(), file.fd, READ_CHUNK) != ARCHIVE_OK)
        return OpenFailed(a.get(), path);
    return Unpack(a.get(), sink, limits);
}

TUnpackResult UnpackArchiveMemory(const uint8_t* data, size_t size, IArchiveSink& sink,
                                  const TArchiveLimits& limits)
{
    TArchivePtr a = NewReader();
    if (!a)
        return Failure(TUnpackStage::Open, UNPACK_NO_MEMORY, ErrorMessage(MS_ArchiveNoMemory));
    // libarchive refuses a null buffer even when it is empty.
    static const uint8_t none = 0;
    if (archive_read_open_memory(a.get(), size ? data : &none, size) != ARCHIVE_OK)
        return OpenFailed(a.get(), "");
    return Unpack(a.get(), sink, limits);
}
