// Listing a folder by extension: for any handful of file names (any bytes
// but '/' and NUL) the listing names exactly the files with a whole matching
// extension, each once and byte for byte, in the same order every time.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "library/listfiles.h"

namespace fs = std::filesystem;

namespace {

// The input is cut into names at this byte.
constexpr uint8_t kSeparator = '\n';
constexpr size_t kMaxNames = 12;
constexpr size_t kMaxNameLen = 48;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The extension told apart here on its own, not by the code under test: what
// follows the last dot, when that dot neither starts nor ends the name.
bool HasExt(const std::string& name, const std::string& ext)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return false;
    return LowerAscii(name.substr(dot + 1)) == ext;
}

std::vector<std::string> NamesOf(const uint8_t* data, size_t size)
{
    std::vector<std::string> names;
    std::string cur;
    auto flush = [&] {
        if (!cur.empty() && cur != "." && cur != ".." && names.size() < kMaxNames)
            names.push_back(cur);
        cur.clear();
    };
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        if (b == kSeparator) {
            flush();
            continue;
        }
        if (b == '/' || b == 0 || cur.size() >= kMaxNameLen)
            continue;
        cur.push_back(static_cast<char>(b));
    }
    flush();
    return names;
}

void CheckListing(const std::string& dir, const std::set<std::string>& created,
                  const std::string& filter, const std::string& ext)
{
    const std::optional<std::vector<std::string>> first = ListFilesByExt(dir, filter, false);
    const std::vector<std::string> listed = first.value_or(std::vector<std::string>{});
    Check(!first || !first->empty()); // nothing rather than an empty list

    std::set<std::string> seen;
    for (const std::string& n : listed) {
        Check(created.count(n) == 1);
        Check(fs::exists(fs::path(dir) / n));
        Check(HasExt(n, ext));
        Check(ExtMatchesFilter(n, filter));
        Check(seen.insert(n).second);
    }
    for (const std::string& n : created)
        Check(!HasExt(n, ext) || seen.count(n) == 1);

    const auto second = ListFilesByExt(dir, filter, false);
    Check(second.value_or(std::vector<std::string>{}) == listed);
    const auto withPath = ListFilesByExt(dir + "/", filter, true);
    const std::vector<std::string> paths = withPath.value_or(std::vector<std::string>{});
    Check(paths.size() == listed.size());
    for (size_t i = 0; i < paths.size(); ++i)
        Check(paths[i] == dir + "/" + listed[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir =
        (fs::temp_directory_path() / ("velor-fuzz-listing-" + std::to_string(::getpid()))).string();
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    if (ec)
        return 0;

    std::set<std::string> created;
    for (const std::string& n : NamesOf(data, size)) {
        std::ofstream(fs::path(dir) / n, std::ios::binary);
        if (fs::is_regular_file(fs::path(dir) / n, ec))
            created.insert(n);
    }
    CheckListing(dir, created, ".vlr", "vlr");
    CheckListing(dir, created, ".sv1", "sv1");

    fs::remove_all(dir, ec);
    return 0;
}
