// What `velor-jigsaw --check-install` reports: whether the game finds the
// installation data it needs where it looks for it, for packagers and for
// a player whose game starts without pictures or texts.
#pragma once

#include <string>
#include <vector>

struct FILE_NAMES;

struct TInstallCheck {
    std::vector<std::string> found;   // "what: where" lines, in check order
    std::vector<std::string> missing; // paths that should exist and do not
    bool Ok() const { return missing.empty(); }
};

// Checks the folders SetupPaths filled in: the sample jigsaws of the
// distribution list, every language file with its help start page, the
// download list, textures, sounds, figure data and the program resources.
TInstallCheck CheckInstallation(const FILE_NAMES& files);
