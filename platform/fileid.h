// Telling whether two paths name the same file (Linux).
#pragma once

#include <string>

// Absolute (against the current folder) and lexically normal: "." and ".."
// steps and doubled separators are gone, and there is no trailing separator
// except for "/" itself. Symbolic links are not followed, so the result
// does not depend on what exists on the disk now and is what the player
// would recognise in a list of recent files; SameFile sees through links.
// "" stays "".
std::string NormalisePath(const std::string& path);

// Equal after NormalisePath, byte for byte: Linux file names are
// case-sensitive, so "Saved.sv1" and "saved.sv1" are two files. An empty
// path names no file and is the same as nothing.
bool SamePath(const std::string& a, const std::string& b);

// The same file on the disk (device and inode, through links and hard
// links) when both exist; otherwise SamePath.
bool SameFile(const std::string& a, const std::string& b);

// True when path names an existing regular file (after links); false for
// an empty path, a folder, or anything that cannot be looked at.
bool IsRegularFile(const std::string& path);
