// The system facts readers: any os-release, cpuinfo or meminfo text must
// parse without a fault, keep its values within their bounds and map into
// report facts. The first byte picks the reader, so one corpus feeds all.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/report.h"
#include "platform/sysinfo.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    TMachineFacts m;
    switch (data[0] % 3) {
    case 0: {
        const auto os = ParseOsRelease(text);
        for (const auto& [key, value] : os)
            Check(key.size() <= SYSINFO_MAX_VALUE && value.size() <= SYSINFO_MAX_VALUE);
        ApplyOsRelease(os, std::string(text.substr(0, 64)), m);
        break;
    }
    case 1: {
        const TCpuInfo cpu = ParseCpuInfo(text);
        Check(cpu.ModelName.size() <= SYSINFO_MAX_VALUE && cpu.Vendor.size() <= SYSINFO_MAX_VALUE);
        CpuTypeCode("x86_64", cpu.Family);
        Check(CpuIdentifier("x86_64", cpu).size() <= 4 * SYSINFO_MAX_VALUE);
        break;
    }
    default:
        ApplyMemInfo(ParseMemInfo(text), m);
        break;
    }
    return 0;
}
