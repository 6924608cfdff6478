// What the system report says about the machine, read from the places a
// Linux system keeps it: /etc/os-release, uname, /sys/class/dmi/id,
// /proc/cpuinfo, /proc/meminfo and statvfs.
//
// The report keeps the value names it has always had; they are filled so:
//   ProductName = PRETTY_NAME (else NAME), EditionID = ID,
//   CompositionEditionID = ID_LIKE (the distribution it derives from),
//   DisplayVersion = VERSION, CurrentBuild = VERSION_ID,
//   CurrentBuildNumber = the kernel release, CurrentMajor/MinorVersionNumber =
//   the kernel's first two version numbers. WinDir and SysDir have no
//   counterpart and stay empty (the report leaves them out).
//   SystemProductName / SystemManufacturer = DMI product_name / sys_vendor.
//   CPU = the processor type code: 386, 486 or 586 for 32-bit x86 by CPU
//   family (586 for every later one), 8664 for 64-bit x86, 0 elsewhere.
//   Identifier = "<machine> Family f Model m Stepping s, <vendor>" (parts
//   that are unknown left out), ProcessorNameString = the model name.
//   Total/Avail Physical = MemTotal / MemAvailable; Memory Load = the used
//   share of MemTotal. "Virtual" = the commit limit (CommitLimit) and what
//   is left of it (CommitLimit - Committed_AS, never below 0); "PageFile" =
//   swap (SwapTotal / SwapFree).
//   Free space: the file system of the program's folder, then that of the
//   home folder when it is another one (st_dev differs); the drive text is
//   the mount point.
//
// Every file is read with a size limit and parsed as untrusted text: a huge,
// binary or truncated file gives fewer values, never a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Free space of one file system.
struct TDriveFree {
    std::string Drive; // its mount point
    uint64_t FreeBytes = 0;
};

// What the report says about the machine. Gathered by GatherMachineFacts
// (below) and the front end (the screen); plain values so the
// report can be built from any set of them.
struct TMachineFacts {
    std::string Date;    // when the report was made
    std::string ExePath; // the program file
    std::string ExeDate; // its modification time; empty when not found

    int32_t ScreenW = 0;
    int32_t ScreenH = 0;
    int32_t BitsPerPixel = 0;
    int32_t Planes = 0;

    // Operating system, under the value names the report has always used.
    std::string ProductName;
    std::string EditionID;
    std::string CompositionEditionID;
    std::string DisplayVersion;
    std::string CurrentBuild;
    std::string CurrentBuildNumber;
    int32_t CurrentMajorVersionNumber = 0;
    int32_t CurrentMinorVersionNumber = 0;
    std::string WinDir; // each printed only when not empty
    std::string SysDir;

    // Machine and processor.
    std::string SystemProductName;
    std::string SystemManufacturer;
    int32_t CPU = 0;
    std::string Identifier;
    std::string ProcessorNameString;

    // Memory, in bytes; MemoryLoad in percent.
    int32_t MemoryLoad = 0;
    uint64_t TotalPhys = 0;
    uint64_t AvailPhys = 0;
    uint64_t TotalVirtual = 0;
    uint64_t AvailVirtual = 0;
    uint64_t TotalPageFile = 0;
    uint64_t AvailPageFile = 0;

    // The program's file system first, then the home folder's when it is
    // another one.
    std::vector<TDriveFree> FreeSpace;
};

// Longest value a parser keeps; longer ones are cut.
inline constexpr std::size_t SYSINFO_MAX_VALUE = 256;

// At most maxBytes of a file (also of /proc files, which report size 0);
// empty when it cannot be opened or is not a regular file. Never blocks on a
// FIFO.
std::string ReadTextBounded(const std::string& path, std::size_t maxBytes);

// KEY=value lines with shell-style quoting ("...", '...', backslash escapes);
// comments and malformed lines skipped; the last of repeated keys wins.
std::map<std::string, std::string> ParseOsRelease(std::string_view text);

struct TCpuInfo {
    std::string ModelName;
    std::string Vendor;
    int32_t Family = -1; // -1: not given
    int32_t Model = -1;
    int32_t Stepping = -1;
};
// The first value of each key (the first processor's).
TCpuInfo ParseCpuInfo(std::string_view text);

// /proc/meminfo figures in bytes; a missing or unreadable field stays empty.
struct TMemInfo {
    std::optional<uint64_t> MemTotal;
    std::optional<uint64_t> MemFree;
    std::optional<uint64_t> MemAvailable;
    std::optional<uint64_t> Buffers;
    std::optional<uint64_t> Cached;
    std::optional<uint64_t> SwapTotal;
    std::optional<uint64_t> SwapFree;
    std::optional<uint64_t> CommitLimit;
    std::optional<uint64_t> CommittedAS;
};
TMemInfo ParseMemInfo(std::string_view text);

// The mappings described above, on their own for tests.
void ApplyOsRelease(const std::map<std::string, std::string>& osRelease,
                    const std::string& kernelRelease, TMachineFacts& m);
int32_t CpuTypeCode(const std::string& machine, int32_t family);
std::string CpuIdentifier(const std::string& machine, const TCpuInfo& cpu);
void ApplyMemInfo(const TMemInfo& mem, TMachineFacts& m);

// The mount point of the file system holding path: the highest folder above
// it on the same device. Empty when path cannot be examined.
std::string MountPointOf(const std::string& path);
// One entry per file system among the two folders (see above); a folder that
// cannot be examined is left out.
std::vector<TDriveFree> FreeSpaceOf(const std::string& exeFolder, const std::string& homeDir);

// Everything but the screen, which the front end knows. exePath is the
// program file; homeDir the user's home folder.
TMachineFacts GatherMachineFacts(const std::string& exePath, const std::string& homeDir);
