// Every path the game uses, fixed at start-up, and the first-run copies of
// the distributed jigsaws and sample games into the player's folders.
#pragma once

#include <string>
#include <vector>

struct TGame;
struct FILE_NAMES;
class ISaveFaults;

// The installation data folder (holds jigsaws/, language/, thumb/, ...):
// the program's own folder when it holds "jigsaws/" (a build tree), else
// the install's data folder, found from the program's folder by the step
// from the install's bindir to its datadir (an install, even a moved one).
// Ends with "/".
std::string ExecutableDataDir();

// Fills g.Files from the installation folder exeDir and the user's XDG
// folders, creates the per-user folders and copies what the player is
// missing. Folder failures and copy failures are ignored: later file
// operations in such a folder fail where they happen.
void SetupPaths(TGame& g, const std::string& exeDir = ExecutableDataDir());

// Copies src to dst when dst does not exist and src is a file; never
// overwrites, not even a dst that appears during the copy, and never touches
// src. The copy goes through TSaveFile, so an interrupted one never appears
// under dst's name. Returns whether a copy was made. faults is for tests.
bool CopyIfMissing(const std::string& src, const std::string& dst, ISaveFaults* faults = nullptr);

// Removes the scratch files a game that no longer runs left in the
// player's folders (a kill in the middle of a save or a jigsaw open): the
// save-file's temporaries, the per-process scratch copies and the unpack
// folders of downloads. Run at start, before the first save. Returns how many were removed.
int CleanScratchFiles(const FILE_NAMES& f);

// The usable lines of a name list file: trimmed, empty lines skipped, and
// lines that are not a plain file name (a path separator, "." or "..")
// dropped, because each line names a file to copy inside one folder.
// A missing or oversized file gives no lines.
std::vector<std::string> ReadNameList(const std::string& path);
