// The File menu's commands that act on the game as a whole: open, save, save
// as, the recent files, the question about unsaved changes and the solved
// image. The dialogs are the front end's (IFrontEnd::ShowOpenDialog,
// AskSaveImagePath); everything else is decided here.
#pragma once

#include <cstdint>
#include <string>

#include "base/mybmp.h"

struct TGame;

// True when the caller may go on: the game is unmodified, the player
// answered No, or answered Yes and the game was saved (it then heads the
// recent files). Cancel, a cancelled save dialog and a failed save give
// false, so nothing is lost.
bool ConfirmSaveChanges(TGame& g);

// Open, or a recent file (direct): a recent saved game that examines well
// starts at once; anything else goes through the open dialog with path (or
// the current game's file) preselected. True when a game was started.
bool OpenCommand(TGame& g, const std::string& path, bool direct);

// After the download dialog: offers to open the first jigsaw it installed
// (sFirstDnJig), at the open dialog's level page. True when a game started.
bool AfterDownload(TGame& g);

// Save: into sSolve unless that is the autosave file or empty, when the
// player is asked for a name; the file then tops the recent files.
bool SaveCommand(TGame& g);
// Save As: the save dialog, then the save. sSolve only becomes the chosen
// file when the save succeeded, and then heads the recent files. True when
// it did.
bool SaveAsCommand(TGame& g);

// The solved picture with its two caption lines below: (W + 2) x (H + 52)
// pixels for a W x H picture. dateText is the date printed at the right.
bool BuildSolvedImage(TGame& g, const std::string& dateText, TMyBmp& out);
// Asks for a file name (front end) and writes the solved image there as a
// BMP file; errors are shown. True when a file was written.
bool SaveSolvedImage(TGame& g);
// Today's date in the user's short form.
std::string ShortDateToday();

// Runs MI_FileOpen, MI_FileDownload, MI_FileSave, MI_FileSaveAs, MI_FileSaveImage and
// MI_FileLast0..3; false for any other item.
bool RunFileCommand(TGame& g, int32_t item);
