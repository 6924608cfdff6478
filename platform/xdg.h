// The user's folders and the program's own location. Every value is read
// from the environment (HOME, XDG_*) and the user-dirs file, never from a
// helper program, so a test can point them at a temporary home.
// Results carry no trailing separator; empty means unknown.
#pragma once

#include <string>

// The home folder: $HOME, else the password database entry.
std::string HomeDir();

// XDG_DOCUMENTS_DIR / XDG_PICTURES_DIR from the user-dirs file, else
// $HOME/Documents and $HOME/Pictures (which may not exist yet).
std::string XdgDocumentsDir();
std::string XdgPicturesDir();

// $XDG_DATA_HOME when absolute, else $HOME/.local/share.
std::string XdgDataHome();

// The value of key (e.g. "XDG_DOCUMENTS_DIR") in the user-dirs text, with
// "$HOME" expanded; empty when missing or neither "$HOME/..." nor absolute.
std::string ParseUserDirsValue(const std::string& fileText, const std::string& key,
                               const std::string& home);

// The folder of the running program file.
std::string ExecutableDir();

// $TMPDIR when absolute, else /tmp.
std::string TempDir();
