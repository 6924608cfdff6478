#include "library/listfiles.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/text.h"
#include "platform/collate.h"

namespace fs = std::filesystem;

namespace {

// What may stand between the extensions of a filter (".vlr;.sv1").
constexpr const char* kFilterSeparators = ";, \t";

} // namespace

std::string FileNameExt(const std::string& name)
{
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return name.substr(dot);
}

bool ExtMatchesFilter(const std::string& name, const std::string& filter)
{
    // The kind of a file is in its extension, whatever its case: "X.SV1" is
    // a saved game as much as "x.sv1". Only a whole extension of the filter
    // counts, so "x.sv" is not taken for a ".sv1" saved game.
    const std::string ext = LowerAscii(FileNameExt(name));
    if (ext.empty())
        return false;
    const std::string lower = LowerAscii(filter);
    size_t pos = 0;
    while (pos < lower.size()) {
        const size_t end = lower.find_first_of(kFilterSeparators, pos);
        std::string_view entry(lower.data() + pos,
                               (end == std::string::npos ? lower.size() : end) - pos);
        pos = end == std::string::npos ? lower.size() : end + 1;
        // "*.vlr" and "vlr" name the same extension as ".vlr".
        if (!entry.empty() && entry.front() == '*')
            entry.remove_prefix(1);
        if (!entry.empty() && entry.front() == '.')
            entry.remove_prefix(1);
        if (!entry.empty() && entry == std::string_view(ext).substr(1))
            return true;
    }
    return false;
}

std::optional<std::vector<std::string>> ListFilesByExt(const std::string& folder,
                                                       const std::string& filter, bool withPath)
{
    std::string dir = folder;
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return std::nullopt;

    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::string name = it->path().filename().string();
        if (!ExtMatchesFilter(name, filter))
            continue;
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc) || typeEc) // follows links
            continue;
        names.push_back(std::move(name));
    }
    if (names.empty())
        return std::nullopt;
    SortNamesLocale(names);
    if (withPath) {
        for (std::string& n : names)
            n = dir + n;
    }
    return names;
}

bool IsDistJig(const FILE_NAMES& files, const std::string& name)
{
    // The distributed files are copied under the list's own names, so only
    // that exact name is theirs; "Garden.vlr" beside "garden.vlr" is the
    // player's.
    return std::find(files.DistJigList.begin(), files.DistJigList.end(), name) !=
           files.DistJigList.end();
}
