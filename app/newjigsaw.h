// New Jigsaw from Picture: a jigsaw file in the player's jigsaw folder made
// from a picture of their own, then the open dialog's level page for it.
// The front end asks for the picture, the name and the info text; everything
// after that is decided here.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/message.h"

struct TGame;
class ISaveFaults;

// The longest jigsaw name, in characters. A character takes at most four
// bytes, so with ".vlr" and the save-file's temporary suffix (about 35
// bytes) every name stays within the 255 bytes Linux file systems allow.
inline constexpr size_t JIGSAW_NAME_MAX = 50;

// The name the dialog offers for a picture: its file name without folder
// and extension, made fit to pass CheckJigsawName (control characters
// dropped, backslashes turned into dashes, ".." into ".", leading dots and
// blanks taken off, cut to JIGSAW_NAME_MAX characters). Empty when nothing
// is left.
std::string DefaultJigsawName(const std::string& picturePath);

// A jigsaw name as the player typed it, checked to be one plain file name
// in the jigsaw folder: blanks around it and a typed jigExt are dropped; it
// may not be empty, hold a slash or backslash, "..", a control character or
// bytes that are not UTF-8, begin with a dot, or be longer than
// JIGSAW_NAME_MAX characters. On success stem is the file name without
// extension.
bool CheckJigsawName(const std::string& name, const std::string& jigExt, std::string& stem,
                     TMessage* error);

// What a caller may add to the making.
struct TNewJigsawHooks {
    // A progress panel's cancel, for a front end whose panel has one: asked
    // after every step until the file takes its name; true stops the making
    // and leaves the folder as it was.
    std::function<bool()> Cancelled;
    ISaveFaults* Faults = nullptr; // a failing disk, for tests
};

// Makes "<name>.vlr" in g.Files.sUserJigDir from the picture at
// picturePath (JPEG with or without JFIF, upright by its Exif orientation;
// PNG; BMP; WebP), scaled down to JIG_DEFAULT_MAX_SIDE, with info as its
// info text (the name when info is empty), under the progress panel. A
// jigsaw of that name is replaced only when the player says so. The file is
// written beside its final name and renamed at the end, so a failure or a
// cancel leaves nothing behind. True with madePath set to the new file;
// false when nothing was made (a failure shown once, a "no" or a cancel
// silently).
bool NewJigsawFromPicture(TGame& g, const std::string& picturePath, const std::string& name,
                          const std::string& info, std::string& madePath,
                          const TNewJigsawHooks& hooks = {});

// The menu command: NewJigsawFromPicture, then the open dialog with the new
// jigsaw chosen at its level page, as after a download. True when a game
// started.
bool NewJigsawCommand(TGame& g, const std::string& picturePath, const std::string& name,
                      const std::string& info);
