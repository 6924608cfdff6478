// Downloading jigsaws from the command line, without a window:
//
//   velor-jigsaw --download NAME... | --download-all
//                [--source HOST] [--secure | --plain]
//
// The same session, client and unpacker as the download dialog, with the
// settings the game reads at start-up. Nothing of the command line is ever
// stored: a --source or --secure holds for this run only.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/paths.h"

struct TGame;

// Exit codes of the download command.
inline constexpr int DN_CLI_OK = 0;       // every jigsaw was installed
inline constexpr int DN_CLI_FAILED = 1;   // some jigsaw was not, or none could be tried
inline constexpr int DN_CLI_BAD_ARGS = 2; // a bad command line, name or host

struct TDnCliArgs {
    std::vector<std::string> names; // lower-cased, in command-line order
    bool all = false;               // every name of the installed download list
    std::string source;             // a host for this run; empty: the setting
    std::optional<bool> secure;     // HTTPS or HTTP for this run; none: the setting
    // Tests only: trust this CA file instead of the system's roots. The
    // command-line parser never sets it.
    std::string caFile;
};

// True when the arguments (without the program name) ask for the download
// command: they hold one of its options, so the game must not start.
bool IsDnCliCommand(const std::vector<std::string>& args);

// Reads the download command's options (without the program name):
// exactly one of --download (with at least one NAME) and --download-all
// (without names), at most one --source HOST (or --source=HOST), at most
// one of --secure and --plain. False, with an English usage message in
// why, for anything else. Names and hosts are checked by the run, which
// words its refusals in the player's language.
bool ParseDnCliArgs(const std::vector<std::string>& args, TDnCliArgs& out, std::string& why);

// A jigsaw name the command may ask for: not empty, at most 200 bytes, no
// slash, backslash or control byte, not "." or "..".
bool IsPlainJigName(std::string_view name);

// The names of the installed download list: folder + "jiglist.txt", each
// line trimmed and lower-cased, empty lines and names that are not plain
// dropped, each name once. A missing or oversized file gives none.
std::vector<std::string> ReadDownloadList(const std::string& folder);

// The game's start-up as far as a download needs it: SetupPaths, then the
// settings and the language. Their messages are written to err.
void LoadGameForCommand(TGame& g, std::ostream& err,
                        const std::string& exeDir = ExecutableDataDir());

// Runs the download command on a loaded game: one line per jigsaw on out,
// "NAME: installed" or "NAME: failed: REASON"; refusals and a description
// that cannot be read go to err. Returns a DN_CLI_* exit code. A bad name
// or --source is refused before any request; a failed description stops
// the run; a failed jigsaw does not.
int RunDownloadCommand(TGame& g, const TDnCliArgs& args, std::ostream& out, std::ostream& err);
