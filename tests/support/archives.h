// Archives made by the tests with libarchive's writer, and the few byte
// patches of a ZIP that no honest writer makes: a header that lies about a
// size, a file type that ZIP writers refuse to store.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

enum class TTestArchive {
    Zip,       // deflate
    ZipStored, // no compression
    SevenZip,
    ZipCrypt, // traditional PKWARE encryption, password "secret"
};

struct TTestEntry {
    TTestEntry(std::string name, std::vector<uint8_t> bytes, unsigned type = AE_IFREG,
               std::string link = {})
        : Name(std::move(name)), Bytes(std::move(bytes)), Type(type), Link(std::move(link))
    {
    }
    std::string Name;
    std::vector<uint8_t> Bytes;
    unsigned Type;    // AE_IFREG, AE_IFDIR or AE_IFLNK
    std::string Link; // a symbolic link's target
};

// The archive's bytes; empty when the writer refused an entry.
inline std::vector<uint8_t> MakeArchive(TTestArchive kind, const std::vector<TTestEntry>& entries)
{
    std::vector<uint8_t> out;
    archive* a = archive_write_new();
    bool ok = a != nullptr;
    if (ok && kind == TTestArchive::SevenZip)
        ok = archive_write_set_format_7zip(a) == ARCHIVE_OK;
    else if (ok)
        ok = archive_write_set_format_zip(a) == ARCHIVE_OK;
    if (ok && kind == TTestArchive::ZipStored)
        ok = archive_write_zip_set_compression_store(a) == ARCHIVE_OK;
    if (ok && kind == TTestArchive::ZipCrypt)
        ok = archive_write_set_options(a, "zip:encryption=zipcrypt") == ARCHIVE_OK &&
             archive_write_set_passphrase(a, "secret") == ARCHIVE_OK;
    if (ok)
        ok = archive_write_set_bytes_in_last_block(a, 1) == ARCHIVE_OK;
    auto writer = [](archive*, void* data, const void* buffer, size_t n) -> la_ssize_t {
        auto* bytes = static_cast<std::vector<uint8_t>*>(data);
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes->insert(bytes->end(), p, p + n);
        return static_cast<la_ssize_t>(n);
    };
    if (ok)
        ok = archive_write_open(a, &out, nullptr, writer, nullptr) == ARCHIVE_OK;
    for (const TTestEntry& t : entries) {
        if (!ok)
            break;
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, t.Name.c_str());
        archive_entry_set_filetype(e, t.Type);
        archive_entry_set_perm(e, t.Type == AE_IFDIR ? 0755 : 0644);
        archive_entry_set_mtime(e, 1700000000, 0);
        if (t.Type == AE_IFLNK)
            archive_entry_set_symlink(e, t.Link.c_str());
        if (t.Type == AE_IFREG)
            archive_entry_set_size(e, static_cast<la_int64_t>(t.Bytes.size()));
        ok = archive_write_header(a, e) == ARCHIVE_OK;
        if (ok && t.Type == AE_IFREG && !t.Bytes.empty())
            ok = archive_write_data(a, t.Bytes.data(), t.Bytes.size()) ==
                 static_cast<la_ssize_t>(t.Bytes.size());
        archive_entry_free(e);
    }
    if (a) {
        ok = archive_write_close(a) == ARCHIVE_OK && ok;
        archive_write_free(a);
    }
    return ok ? out : std::vector<uint8_t>{};
}

namespace zip_patch {

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
inline void SetLe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// Offset of the index-th central directory record, or 0 when there is none.
inline size_t Central(const std::vector<uint8_t>& zip, size_t index)
{
    for (size_t at = 0; at + 46 <= zip.size(); ++at)
        if (std::memcmp(&zip[at], "PK\1\2", 4) == 0 && index-- == 0)
            return at;
    return 0;
}

} // namespace zip_patch

// Makes the index-th entry's headers (central and local) claim size bytes
// unpacked; its data stays as it is.
inline bool SetZipUnpackedSize(std::vector<uint8_t>& zip, size_t index, uint32_t size)
{
    using namespace zip_patch;
    const size_t central = Central(zip, index);
    if (central == 0)
        return false;
    SetLe32(zip, central + 24, size);
    const size_t local = Le32(zip, central + 42);
    if (local + 30 > zip.size() || std::memcmp(&zip[local], "PK\3\4", 4) != 0)
        return false;
    SetLe32(zip, local + 22, size);
    return true;
}

// Gives the index-th entry a Unix file type and mode (S_IFCHR | 0644, say)
// in its central record, where unzip and libarchive read it from.
inline bool SetZipUnixMode(std::vector<uint8_t>& zip, size_t index, uint32_t mode)
{
    using namespace zip_patch;
    const size_t central = Central(zip, index);
    if (central == 0 || zip[central + 5] != 3) // made on Unix
        return false;
    SetLe32(zip, central + 38, mode << 16);
    return true;
}
