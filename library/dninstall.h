// Installing a downloaded jigsaw archive into the player's jigsaw folder.
//
// The archive is unpacked into a private folder inside the jigsaw folder
// (same file system, and a hidden folder the library listing never shows),
// every file with the jigsaw extension is checked by the jigsaw reader, and
// only the valid ones take their final names, each in one rename: a jigsaw
// is never seen half written, and an existing jigsaw of the same name is
// replaced only by a valid one. Other files are not installed at all. The
// private folder goes on every path out.
//
// Names are flat: a jigsaw in a folder of the archive ("set/garden.vlr")
// installs under its own name ("garden.vlr"), as the site's archives were
// always unpacked straight into the jigsaw folder; when two valid entries
// share a name, the later one wins, as it would have on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/message.h"
#include "platform/archive.h"

class ISaveFaults;

struct TInstallResult {
    int32_t Code = UNPACK_OK; // TUnpackCode: 0 when at least one jigsaw went in
    TUnpackStage Stage = TUnpackStage::None;
    TMessage Error; // why it failed, as a key of the "Errors" section
    // The jigsaws put in place (folder + name), in archive order. Only a
    // failed rename can leave the list non-empty on failure: the jigsaws
    // before it are installed and valid.
    std::vector<std::string> Installed;
};

// Unpacks archive and installs its valid jigsaws (files whose extension is
// jigExt, in any case) into userJigDir. Returns out.Code. A damaged archive,
// a refused entry (see platform/archive.h), a broken cap, a failed write or
// an archive without a valid jigsaw leave userJigDir as it was. faults is
// for tests: Open, Write and Sync are asked for each unpacked jigsaw file,
// Rename for each jigsaw put in place and SyncFolder once at the end.
int32_t ExtractRar(const std::string& archive, const std::string& userJigDir,
                   const std::string& jigExt, TInstallResult& out,
                   const TArchiveLimits& limits = {}, ISaveFaults* faults = nullptr);

// The plain, untranslated text the game has always shown for a failed unpack
// ("RAROpenArchive error - 13", "RARProcessFile error - 12", "RARReadHeader
// error - File header broken"): opening failures always, the others only
// when showErrors is set (a single download rather than a batch). Empty when
// there is no such text; the caller then shows result.Error.
TMessage HistoricalUnpackMessage(const TInstallResult& result, bool showErrors);

// Removes the private unpack folders in userJigDir that a process no longer
// running left behind (a crash or a kill in the middle of an install);
// those of this process count as left over, so call it when no install runs
// (at start-up). Returns how many went.
int RemoveStaleUnpackFolders(const std::string& userJigDir);
