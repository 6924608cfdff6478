// The archive unpacker: any bytes unpack without a fault, or fail with a
// message; whatever comes out keeps the caps and has checked names.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small caps, so a bomb stops early and the fuzzer stays fast.
    TArchiveLimits limits;
    limits.MaxEntryBytes = 1 << 20;
    limits.MaxTotalBytes = 4 << 20;
    limits.MaxEntries = 64;

    TMemoryArchiveSink sink;
    const TUnpackResult r = UnpackArchiveMemory(data, size, sink, limits);
    if (r.Ok() != r.Error.Empty() || (r.Ok() && r.Stage != TUnpackStage::None))
        std::abort();
    if (r.Files > sink.Files.size() || r.Files > limits.MaxEntries)
        std::abort();
    uint64_t total = 0;
    for (const TArchiveFile& f : sink.Files) {
        if (f.Bytes.size() > limits.MaxEntryBytes)
            std::abort();
        total += f.Bytes.size();
        std::string clean;
        if (!CleanArchiveName(f.Name, limits.MaxNameBytes, clean) || clean != f.Name)
            std::abort();
    }
    if (total > limits.MaxTotalBytes || (r.Ok() && total != r.TotalBytes))
        std::abort();
    return 0;
}
