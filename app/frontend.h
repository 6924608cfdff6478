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
