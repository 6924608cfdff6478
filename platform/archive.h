// Unpacking downloaded archives (RAR 4 and 5, ZIP, 7z) through libarchive,
// entry by entry into a sink: memory for the tests and the fuzzer, files
// for the jigsaw installer (library/dninstall.h).
//
// An archive from the web is hostile. Only regular files come out, under
// relative names that stay inside wherever the sink puts them; sizes are
// capped by what was produced, not only by what a header claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/message.h"

// The numbers the game has always reported for a failed unpack ("RARProcessFile
// error - 12"): those of the UnRAR library the downloads were first built on.
enum TUnpackCode : int32_t {
    UNPACK_OK = 0,
    UNPACK_NO_MEMORY = 11,
    UNPACK_BAD_DATA = 12,         // damaged or cut data, a size that does not match
    UNPACK_BAD_ARCHIVE = 13,      // not an archive of a known kind, or empty
    UNPACK_EOPEN = 15,            // the archive file cannot be opened
    UNPACK_ECREATE = 16,          // an unpacked file cannot be created
    UNPACK_EWRITE = 19,           // an unpacked file cannot be written
    UNPACK_UNKNOWN = 21,          // refused by our own rules, which UnRAR never had
    UNPACK_MISSING_PASSWORD = 22, // an encrypted entry
};

// Where an unpack stopped, which decides the historical text of its failure.
enum class TUnpackStage {
    None,    // no failure
    Open,    // opening the archive ("RAROpenArchive error - N")
    Header,  // a damaged header after the first ("RARReadHeader error - File header broken")
    Entry,   // unpacking or writing an entry ("RARProcessFile error - N")
    Refused, // our own checks: names, links, caps, no jigsaw; no historical text
};

// Caps on what one archive may unpack to. An entry over MaxEntryBytes (by its
// header or by the bytes it actually produces), a total over MaxTotalBytes or
// more than MaxEntries entries (folders included) fail the whole unpack.
struct TArchiveLimits {
    uint64_t MaxEntryBytes = uint64_t{64} << 20;
    uint64_t MaxTotalBytes = uint64_t{256} << 20;
    uint32_t MaxEntries = 256;
    size_t MaxNameBytes = 255; // the whole stored path, in UTF-8 bytes
};

struct TUnpackResult {
    int32_t Code = UNPACK_OK; // TUnpackCode
    TUnpackStage Stage = TUnpackStage::None;
    TMessage Error;          // why, as a key of the "Errors" section
    uint32_t Files = 0;      // regular files handed to the sink completely
    uint64_t TotalBytes = 0; // their bytes

    bool Ok() const { return Code == UNPACK_OK; }
};

// Receives the regular files of an archive in archive order: Begin, any
// number of Write calls, End. A false return stops the unpack; Begin's
// failure counts as "cannot create", Write's and End's as "cannot write",
// with the sink's own message.
class IArchiveSink {
  public:
    virtual ~IArchiveSink() = default;
    // name is the entry's checked relative path ("a/b.vlr": '/'-separated,
    // no empty, "." or ".." part). declaredSize is the header's size, -1 when
    // the archive does not give it.
    virtual bool Begin(const std::string& name, int64_t declaredSize, TMessage* error) = 0;
    virtual bool Write(const uint8_t* data, size_t n, TMessage* error) = 0;
    virtual bool End(TMessage* error) = 0;
};

// Every file of the archive in memory, for tests and the fuzzer.
struct TArchiveFile {
    std::string Name;
    std::vector<uint8_t> Bytes;
};
class TMemoryArchiveSink : public IArchiveSink {
  public:
    bool Begin(const std::string& name, int64_t declaredSize, TMessage* error) override;
    bool Write(const uint8_t* data, size_t n, TMessage* error) override;
    bool End(TMessage* error) override;

    std::vector<TArchiveFile> Files; // the last one may be incomplete after a failure
};

// The stored name of an entry made safe, or false when it must be refused:
// empty, longer than maxBytes, not valid UTF-8, holding a control character,
// absolute ("/x", "\x", "C:x") or with a ".." part. A backslash separates
// folders as a slash does, since archives made on Windows use it. Empty and
// "." parts are dropped; a trailing separator is dropped too (the caller
// knows folders by their type).
bool CleanArchiveName(const std::string& stored, size_t maxBytes, std::string& clean);

// A refused entry, a link, a special file or a broken cap fails the whole
// unpack rather than skipping the entry (see archive.cpp). Folder entries are
// passed over: folders are implied by the names of the files in them.
TUnpackResult UnpackArchiveFile(const std::string& path, IArchiveSink& sink,
                                const TArchiveLimits& limits = {});
TUnpackResult UnpackArchiveMemory(const uint8_t* data, size_t size, IArchiveSink& sink,
                                  const TArchiveLimits& limits = {});
