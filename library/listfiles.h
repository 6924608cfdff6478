// The sorted files of a folder whose extensions a filter names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/types.h"

// The extension of a file name with its dot (".vlr"); empty for a name
// without one, for a bare trailing dot ("x.") and for a hidden file's
// leading dot (".sv1" has none).
std::string FileNameExt(const std::string& name);

// True when name's extension is, without regard to ASCII case, one of the
// whole extensions the filter lists (".vlr", or several as ".vlr;.sv1"; a
// leading "*" or a missing dot is allowed). ".SV1" matches ".sv1"; ".sv"
// and ".sv12" do not.
bool ExtMatchesFilter(const std::string& name, const std::string& filter);

// The files in folder (regular files and links to them; never folders, so a
// folder named "x.vlr" is not offered as a jigsaw) whose extension matches
// filter, as names or as folder + name, each with the exact bytes the folder
// holds (whether or not they are valid UTF-8), sorted case-insensitively in the
// user's locale. Names differing only in case are different files and are
// all listed. Nothing (not an empty list) when the folder is missing or
// no file matches.
std::optional<std::vector<std::string>> ListFilesByExt(const std::string& folder,
                                                       const std::string& filter, bool withPath);

// True when name is one of the jigsaws that came with the game (the
// distribution list): the same name, byte for byte, as file names are.
bool IsDistJig(const FILE_NAMES& files, const std::string& name);
