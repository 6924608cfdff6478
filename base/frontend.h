// The one narrow interface through which the core reaches the person at the
// screen. The Qt front end implements it; tests use a fake; command-line
// tools use TSilentFrontEnd.
#pragma once

#include <string>

// Message box buttons and icons (combined with |), and the answers.
enum TMsgFlags : int {
    MSG_OK = 0x0,
    MSG_OKCANCEL = 0x1,
    MSG_YESNOCANCEL = 0x3,
    MSG_YESNO = 0x4,
    MSG_ICONERROR = 0x10,
    MSG_ICONQUESTION = 0x20,
    MSG_ICONWARNING = 0x30,
    MSG_ICONINFORMATION = 0x40,
};
enum TMsgAnswer : int {
    ANSWER_OK = 1,
    ANSWER_CANCEL = 2,
    ANSWER_YES = 6,
    ANSWER_NO = 7,
};

class IFrontEnd {
  public:
    virtual ~IFrontEnd() = default;

    // Shows text (line breaks already in place) with the product title as
    // caption; returns the button pressed.
    virtual int ShowMsg(const std::string& text, int flags) = 0;

    // The progress panel: shown with a caption, then updated, then hidden.
    virtual void ProgressShow(const std::string& caption) = 0;
    virtual void ProgressUpdate(int pos, int max) = 0;
    virtual void ProgressHide() = 0;

    // Lets pending window messages run during long work.
    virtual void ProcessEvents() = 0;

    // The play field. The defaults do nothing, for front ends without one.
    // A field area changed (field coordinates); RepaintNow shows the marked
    // areas at once.
    virtual void ShowArea(int /*left*/, int /*top*/, int /*width*/, int /*height*/) {}
    virtual void RepaintNow() {}
    // Menu items or toolbar buttons changed (TGame::Menu).
    virtual void UiChanged() {}
    // The pointer shape over the field (CURSOR_* of play/field.h).
    virtual void SetFieldCursor(int /*shape*/) {}
    // Plays a sound file by name ("set.wav") without waiting; nothing when a
    // sound is playing.
    virtual void PlaySound(const std::string& /*name*/) {}
    // Waits, letting the screen update (the join star's frames).
    virtual void Sleep(int /*milliseconds*/) {}
    // The finish dialog; true when the player asks to save the solved image.
    virtual bool ShowFinishDialog() { return false; }
    // Resizes the main window (a side's size grip).
    virtual void SetMainWindowSize(int /*width*/, int /*height*/) {}
    // The colour picker for a background (window -1 for all): starts from
    // value and may show each choice at once with SetWindowBackground; on OK
    // returns true with the choice in value.
    virtual bool PickBackground(const std::string& /*title*/, int& /*value*/, int /*window*/)
    {
        return false;
    }
    // Full screen was toggled (g.bFullScreen): the front end resizes the
    // window and calls FullScreenApply.
    virtual void FullScreenChanged() {}
    virtual void Minimize() {}
    // Shows the popup menu below the toolbar's menu button.
    virtual void ShowMenu() {}
    // A menu command the core does not run itself (files, options, help...).
    virtual void MenuCommand(int /*item*/) {}
    // The open dialog in open mode or, with saveMode, in save mode, starting
    // at path (its folder and file name; empty for none). On OK returns true
    // with the chosen file in path.
    virtual bool ShowOpenDialog(bool /*saveMode*/, std::string& /*path*/) { return false; }
    // The seed panel's text of the open dialog that last returned OK: empty
    // when the panel was hidden or empty.
    virtual std::string OpenDialogSeedText() { return {}; }
    // A saved game (file name without folder) has a new thumbnail: the open
    // dialog's lists refresh its entry.
    virtual void ThumbChanged(const std::string& /*fileName*/) {}
    // The save dialog of the solved image, starting with path; on OK returns
    // true with the chosen file in path.
    virtual bool AskSaveImagePath(std::string& /*path*/) { return false; }
    // The download dialog, shown modally; g.Files.sFirstDnJig then names
    // the first jigsaw it installed. False when there is none to show.
    virtual bool ShowDownloadDialog() { return false; }
};

// A front end that shows nothing and answers every question with its default:
// OK, or Cancel where there is one.
class TSilentFrontEnd : public IFrontEnd {
  public:
    int ShowMsg(const std::string&, int flags) override
    {
        int buttons = flags & 0xF;
        return buttons == MSG_OK ? ANSWER_OK : buttons == MSG_YESNO ? ANSWER_NO : ANSWER_CANCEL;
    }
    void ProgressShow(const std::string&) override {}
    void ProgressUpdate(int, int) override {}
    void ProgressHide() override {}
    void ProcessEvents() override {}
};
