/*
 * Gathers the machine facts for the system report on Linux by reading each source with
 * ReadTextBounded and feeding the text to small line parsers. GatherMachineFacts runs the whole
 * path: the time and program file date, uname, os-release, DMI names, cpuinfo, meminfo and the
 * free space of up to two file systems. The parsers only fill plain structs (a key map, TCpuInfo,
 * TMemInfo), and ApplyOsRelease, CpuTypeCode, CpuIdentifier and ApplyMemInfo map those into
 * TMachineFacts. A missing or unparsable value leaves a default of empty text, 0 or -1 in place,
 * so a bad file yields fewer facts rather than an error.
 */
#include "platform/sysinfo.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "base/text.h"

namespace {

// os-release and meminfo are a few kilobytes; cpuinfo grows with the core
// count, but only the first processor's block is needed.
constexpr std::size_t MAX_OS_RELEASE = 64 * 1024;
constexpr std::size_t MAX_MEMINFO = 64 * 1024;
constexpr std::size_t MAX_CPUINFO = 256 * 1024;
constexpr std::size_t MAX_DMI = 4 * 1024;
// Bounds the map against a file of endless distinct keys; a key already present can still be
// overwritten past this count.
constexpr std::size_t MAX_OS_RELEASE_KEYS = 256;
// A line whose '=' or ':' sits beyond this position is skipped by all three parsers.
constexpr std::size_t MAX_KEY = 64;

// Cuts by bytes, not characters.
std::string Capped(std::string_view s)
{
    return std::string(s.substr(0, SYSINFO_MAX_VALUE));
}

// Calls f(line) for each line (without its line feed).
template <typename F> void ForEachLine(std::string_view text, F&& f)
{
    // A final line feed yields no empty last line: "a\n" gives only "a". Blank lines in the middle
    // do reach f as empty views, and carriage returns are kept.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        f(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

bool ParseInt32(std::string_view s, int32_t& out)
{
    s = Trim(s);
    int32_t v = 0;
    // The whole trimmed text must be the number: "6 " parses, "6x" and "+6" do not. On failure out
    // is left untouched, so a caller's -1 default survives.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    out = v;
    return true;
}

// The leading number of a text ("6.1.0-18-amd64" gives 6 and the rest
// ".1.0-18-amd64"); 0 when there is none.
int32_t LeadingNumber(std::string_view& s)
{
    int32_t v = 0;
    // On failure or overflow s is left unchanged and 0 is returned.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc())
        return 0;
    s.remove_prefix(static_cast<size_t>(r.ptr - s.data()));
    return v;
}

// One os-release value: quoting and escapes as a shell reads them, without
// expansion.
std::string UnquoteShell(std::string_view v)
{
    std::string out;
    char quote = 0;
    // Stops once SYSINFO_MAX_VALUE bytes are kept. Examples: "a\"b" gives a"b; 'a\b' gives a\b
    // because single quotes keep backslashes; a quote left open simply runs to the end of the
    // line.
    for (size_t i = 0; i < v.size() && out.size() < SYSINFO_MAX_VALUE; ++i) {
        const char c = v[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                out += c;
        } else if (c == '\\' && i + 1 < v.size()) {
            // A backslash that is the last character fails the test above and is kept as a
            // literal.
            const char n = v[i + 1];
            // Inside double quotes only these are escapes; elsewhere any.
            if (quote == '"' && n != '"' && n != '\\' && n != '$' && n != '`') {
                // "a\nb" inside double quotes keeps both characters, giving a\nb.
                out += c;
            } else {
                out += n;
                // Skips the escaped character so that an escaped quote does not open or close
                // quoting.
                ++i;
            }
        } else if (c == '"') {
            // Reached only outside single quotes, because the branch for an open single quote
            // comes first.
            quote = quote == '"' ? 0 : '"';
        } else if (c == '\'' && quote == 0) {
            quote = '\'';
        } else {
            out += c;
        }
    }
    return out;
}

bool IsKeyChar(char c)
{
    // Plain ASCII ranges, so the result does not depend on locale.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string FirstLine(const std::string& text)
{
    // DMI files end with a line feed; with no line feed at all, find gives npos and the whole text
    // is kept.
    return Capped(Trim(std::string_view(text).substr(0, text.find('\n'))));
}

std::string TimeText(time_t t)
{
    struct tm tmv {};
    // localtime_r writes into the local tmv instead of shared static storage.
    if (!localtime_r(&t, &tmv))
        return {};
    char buf[64];
    // strftime returns 0 when the text does not fit, which makes the result empty.
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
    return std::string(buf, n);
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    // Clamps instead of wrapping: SaturatingAdd(UINT64_MAX - 1, 5) gives UINT64_MAX.
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::string ParentFolder(const std::string& path)
{
    // "/a/b" gives "/a", "/usr" gives "/" and "a" gives ".".
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

std::string ReadTextBounded(const std::string& path, std::size_t maxBytes)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the S_ISREG
    // test below then refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return {};
    struct stat st {};
    std::string out;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[4096];
        // Reads until end of file rather than trusting st_size, which is 0 for /proc files. An
        // EINTR is retried, and any other error keeps what was read so far.
        while (out.size() < maxBytes) {
            const size_t want = std::min(sizeof buf, maxBytes - out.size());
            const ssize_t n = read(fd, buf, want);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
    }
    close(fd);
    return out;
}

std::map<std::string, std::string> ParseOsRelease(std::string_view text)
{
    std::map<std::string, std::string> values;
    ForEachLine(text, [&](std::string_view line) {
        line = Trim(line);
        if (line.empty() || line.front() == '#')
            return;
        const size_t eq = line.find('=');
        // Skips an empty key (eq == 0), a line without '=' and an overlong key.
        if (eq == 0 || eq == std::string_view::npos || eq > MAX_KEY)
            return;
        const std::string_view key = line.substr(0, eq);
        if (!std::all_of(key.begin(), key.end(), IsKeyChar))
            return;
        // Once the cap is reached, new keys are dropped but existing ones still take a later
        // value, so the last value still wins.
        if (values.size() >= MAX_OS_RELEASE_KEYS && !values.count(std::string(key)))
            return;
        values[std::string(key)] = UnquoteShell(line.substr(eq + 1));
    });
    return values;
}

TCpuInfo ParseCpuInfo(std::string_view text)
{
    TCpuInfo cpu;
    // Name keys of other architectures, in order of preference.
    static const char* const NAME_KEYS[] = {"model name", "Processor", "cpu model", "Hardware",
                                            "Model"};
    // One slot per key, so preference follows NAME_KEYS order and not file order: a "model name"
    // line wins even when it comes after "Processor".
    std::string names[std::size(NAME_KEYS)];
    bool haveFamily = false, haveModel = false, haveStepping = false;
    ForEachLine(text, [&](std::string_view line) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon > MAX_KEY)
            return;
        // Keys are trimmed because cpuinfo pads them with tabs before the colon.
        const std::string_view key = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        for (size_t k = 0; k < std::size(NAME_KEYS); ++k)
            if (key == NAME_KEYS[k] && names[k].empty())
                names[k] = Capped(value);
        if ((key == "vendor_id" || key == "vendor") && cpu.Vendor.empty()) {
            cpu.Vendor = Capped(value);
        } else if (key == "cpu family" && !haveFamily) {
            // The flag is set even when parsing fails, so a later processor's block cannot supply
            // the value either.
            haveFamily = true;
            ParseInt32(value, cpu.Family);
        } else if (key == "model" && !haveModel) {
            haveModel = true;
            ParseInt32(value, cpu.Model);
        } else if (key == "stepping" && !haveStepping) {
            haveStepping = true;
            ParseInt32(value, cpu.Stepping);
        }
    });
    for (const std::string& n : names)
        if (!n.empty()) {
            cpu.ModelName = n;
            break;
        }
    return cpu;
}

TMemInfo ParseMemInfo(std::string_view text)
{
    TMemInfo mem;
    // Each entry points into mem, so a match writes straight into its field; the has_value test
    // keeps the first occurrence of each key.
    const std::pair<const char*, std::optional<uint64_t>*> fields[] = {
        {"MemTotal", &mem.MemTotal},
        {"MemFree", &mem.MemFree},
        {"MemAvailable", &mem.MemAvailable},
        {"Buffers", &mem.Buffers},
        {"Cached", &mem.Cached},
        {"SwapTotal", &mem.SwapTotal},
        {"SwapFree", &mem.SwapFree},
        {"CommitLimit", &mem.CommitLimit},
        {"Committed_AS", &mem.CommittedAS},
    };
    ForEachLine(text, [&](std::string_view line) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon > MAX_KEY)
            return;
        const std::string_view key = line.substr(0, colon);
        std::optional<uint64_t>* target = nullptr;
        for (const auto& [name, field] : fields)
            if (key == name && !field->has_value())
                target = field;
        if (!target)
            return;
        std::string_view rest = Trim(line.substr(colon + 1));
        uint64_t v = 0;
        // Unsigned parsing rejects "-5", which leaves the field empty.
        const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), v);
        if (r.ec != std::errc())
            return;
        // "kB" is scaled by 1024 and a bare number is taken as bytes; any other unit, or a product
        // that overflows, drops the field.
        const std::string_view unit = Trim(rest.substr(static_cast<size_t>(r.ptr - rest.data())));
        if (unit == "kB") {
            if (v > UINT64_MAX / 1024)
                return;
            v *= 1024;
        } else if (!unit.empty()) {
            return;
        }
        *target = v;
    });
    return mem;
}

void ApplyOsRelease(const std::map<std::string, std::string>& osRelease,
                    const std::string& kernelRelease, TMachineFacts& m)
{
    auto get = [&](const char* key) -> std::string {
        const auto it = osRelease.find(key);
        return it == osRelease.end() ? std::string() : it->second;
    };
    m.ProductName = get("PRETTY_NAME");
    if (m.ProductName.empty())
        m.ProductName = get("NAME");
    m.EditionID = get("ID");
    m.CompositionEditionID = get("ID_LIKE");
    m.DisplayVersion = get("VERSION");
    m.CurrentBuild = get("VERSION_ID");
    // Example "6.1.0-18-amd64": the build number keeps the whole text, the major number is 6 and,
    // past the '.', the minor number is 1. "6-rc" gives 6 and 0, and an empty release gives 0 and
    // 0.
    m.CurrentBuildNumber = Capped(kernelRelease);
    std::string_view k = kernelRelease;
    m.CurrentMajorVersionNumber = LeadingNumber(k);
    m.CurrentMinorVersionNumber = 0;
    if (!k.empty() && k.front() == '.') {
        k.remove_prefix(1);
        m.CurrentMinorVersionNumber = LeadingNumber(k);
    }
}

int32_t CpuTypeCode(const std::string& machine, int32_t family)
{
    if (machine == "x86_64" || machine == "amd64")
        return 8664;
    // Matches "i386" through "i686" exactly; anything else, such as "aarch64", gets 0.
    const bool x86 = machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' &&
                     machine[1] <= '6' && machine.compare(2, 2, "86") == 0;
    if (!x86)
        return 0;
    // With family unknown (-1) the digit in the machine name decides: "i486" gives 486. Family 5
    // or 6 gives 586.
    if (family == 3 || (family < 0 && machine[1] == '3'))
        return 386;
    if (family == 4 || (family < 0 && machine[1] == '4'))
        return 486;
    return 586;
}

std::string CpuIdentifier(const std::string& machine, const TCpuInfo& cpu)
{
    std::string id = machine;
    auto part = [&](const char* name, int32_t v) {
        // Skips -1, the mark for a value not given, so an ARM line may read just "aarch64,
        // <vendor>".
        if (v < 0)
            return;
        if (!id.empty())
            id += ' ';
        id += name;
        id += ' ';
        id += std::to_string(v);
    };
    part("Family", cpu.Family);
    part("Model", cpu.Model);
    part("Stepping", cpu.Stepping);
    if (!cpu.Vendor.empty())
        id += (id.empty() ? "" : ", ") + cpu.Vendor;
    return id;
}

void ApplyMemInfo(const TMemInfo& mem, TMachineFacts& m)
{
    m.TotalPhys = mem.MemTotal.value_or(0);
    if (mem.MemAvailable) {
        m.AvailPhys = *mem.MemAvailable;
    } else {
        // Older kernels: free memory plus what the caches would give back.
        m.AvailPhys = SaturatingAdd(SaturatingAdd(mem.MemFree.value_or(0), mem.Buffers.value_or(0)),
                                    mem.Cached.value_or(0));
    }
    // Clamping keeps TotalPhys - AvailPhys from wrapping below; a missing MemTotal forces both
    // values and the load to 0.
    m.AvailPhys = std::min(m.AvailPhys, m.TotalPhys);
    m.MemoryLoad = 0;
    if (m.TotalPhys > 0) {
        const double used = static_cast<double>(m.TotalPhys - m.AvailPhys);
        // Rounds half up: 8 GiB total with 3 GiB available gives 62.5, which becomes 63.
        m.MemoryLoad = static_cast<int32_t>(used * 100.0 / static_cast<double>(m.TotalPhys) + 0.5);
    }
    m.TotalVirtual = mem.CommitLimit.value_or(0);
    const uint64_t committed = mem.CommittedAS.value_or(0);
    // Committed_AS can exceed CommitLimit; AvailVirtual then stays at 0 instead of wrapping.
    m.AvailVirtual = m.TotalVirtual > committed ? m.TotalVirtual - committed : 0;
    m.TotalPageFile = mem.SwapTotal.value_or(0);
    m.AvailPageFile = std::min(mem.SwapFree.value_or(0), m.TotalPageFile);
}

std::string MountPointOf(const std::string& path)
{
    // realpath resolves links and ".." first, so walking up by string follows the real folders.
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string cur(real);
    std::free(real);
    struct stat st {};
    if (stat(cur.c_str(), &st) != 0)
        return {};
    const dev_t dev = st.st_dev;
    // Climbs while the parent is on the same device: a game in /home/u/game, with /home on its own
    // file system, gives "/home". It stops at "/" or at a parent that cannot be examined.
    while (cur != "/") {
        const std::string parent = ParentFolder(cur);
        struct stat ps {};
        if (stat(parent.c_str(), &ps) != 0 || ps.st_dev != dev)
            break;
        cur = parent;
    }
    return cur;
}

std::vector<TDriveFree> FreeSpaceOf(const std::string& exeFolder, const std::string& homeDir)
{
    std::vector<TDriveFree> out;
    std::vector<dev_t> seen;
    for (const std::string& folder : {exeFolder, homeDir}) {
        if (folder.empty())
            continue;
        struct stat st {};
        struct statvfs vfs {};
        if (stat(folder.c_str(), &st) != 0 || statvfs(folder.c_str(), &vfs) != 0)
            continue;
        // Both folders on one file system give a single entry, the program's, since it comes
        // first.
        if (std::find(seen.begin(), seen.end(), st.st_dev) != seen.end())
            continue;
        seen.push_back(st.st_dev);
        TDriveFree d;
        d.Drive = MountPointOf(folder);
        if (d.Drive.empty())
            d.Drive = folder;
        // f_frsize is the unit that f_bavail counts; f_bsize is the fallback when it is 0.
        // f_bavail is the space open to unprivileged users.
        const uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
        const uint64_t blocks = vfs.f_bavail;
        d.FreeBytes = unit != 0 && blocks > UINT64_MAX / unit ? UINT64_MAX : blocks * unit;
        out.push_back(std::move(d));
    }
    return out;
}

TMachineFacts GatherMachineFacts(const std::string& exePath, const std::string& homeDir)
{
    TMachineFacts m;
    m.Date = TimeText(std::time(nullptr));
    m.ExePath = exePath;
    struct stat st {};
    // ExeDate stays empty when the path is missing or not a regular file.
    if (!exePath.empty() && stat(exePath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        m.ExeDate = TimeText(st.st_mtime);

    struct utsname un {};
    std::string kernel, machine;
    // If uname fails, kernel and machine stay empty, so the version numbers and CPU become 0.
    if (uname(&un) == 0) {
        kernel = Capped(un.release);
        machine = Capped(un.machine);
    }
    // The /usr/lib copy is read only when the /etc file is missing, unreadable or empty.
    std::string osText = ReadTextBounded("/etc/os-release", MAX_OS_RELEASE);
    if (osText.empty())
        osText = ReadTextBounded("/usr/lib/os-release", MAX_OS_RELEASE);
    ApplyOsRelease(ParseOsRelease(osText), kernel, m);

    m.SystemProductName = FirstLine(ReadTextBounded("/sys/class/dmi/id/product_name", MAX_DMI));
    m.SystemManufacturer = FirstLine(ReadTextBounded("/sys/class/dmi/id/sys_vendor", MAX_DMI));
    const TCpuInfo cpu = ParseCpuInfo(ReadTextBounded("/proc/cpuinfo", MAX_CPUINFO));
    m.CPU = CpuTypeCode(machine, cpu.Family);
    m.Identifier = CpuIdentifier(machine, cpu);
    m.ProcessorNameString = cpu.ModelName;

    ApplyMemInfo(ParseMemInfo(ReadTextBounded("/proc/meminfo", MAX_MEMINFO)), m);
    // An empty exePath leaves only the home folder to measure.
    m.FreeSpace = FreeSpaceOf(exePath.empty() ? std::string() : ParentFolder(exePath), homeDir);
    return m;
}
