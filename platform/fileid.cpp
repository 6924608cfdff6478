/*
 * Decides whether two paths name one file. NormalisePath makes a path absolute and lexically
 * normal; SamePath compares those strings. SameFile prefers device and inode from stat, and uses
 * SamePath when either path cannot be looked at.
 */
#include "platform/fileid.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

std::string NormalisePath(const std::string& path)
{
    if (path.empty())
        return {};
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    // Without a current folder (it was deleted) the path stays relative
    // but is still made normal.
    if (ec)
        p = path;
    std::string s = p.lexically_normal().string();
    // Trailing slashes go, so "/tmp/a/" becomes "/tmp/a"; the loop stops at one character, so "/"
    // stays "/".
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

bool SamePath(const std::string& a, const std::string& b)
{
    return !a.empty() && !b.empty() && NormalisePath(a) == NormalisePath(b);
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return SamePath(a, b);
}

bool IsRegularFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}
