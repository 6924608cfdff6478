// A front end for tests: it records what the core asked of the screen and
// answers questions as told.
#pragma once

#include <string>
#include <vector>

#include "base/frontend.h"

// Records what the core asks of the screen in public counters, lists and fields for a test to read
// afterwards; ShowMsg and PickBackground also reply from answer and pickedBackground, which the
// test sets before the call.
class TFakeFrontEnd : public TSilentFrontEnd {
  public:
    int ShowMsg(const std::string& text, int flags) override
    {
        messages.push_back(text);
        // A nonzero answer is returned as is; zero falls back to the silent front end's reply.
        return answer != 0 ? answer : TSilentFrontEnd::ShowMsg(text, flags);
    }
    void ShowArea(int left, int top, int width, int height) override
    {
        ++showAreas;
        lastArea[0] = left;
        lastArea[1] = top;
        lastArea[2] = width;
        lastArea[3] = height;
    }
    void RepaintNow() override { ++repaints; }
    void PlaySound(const std::string& name) override { sounds.push_back(name); }
    void Sleep(int) override { ++sleeps; }
    bool ShowFinishDialog() override
    {
        ++finishDialogs;
        // Returns false every time; only finishDialogs shows that the dialog was asked for.
        return false;
    }
    void SetMainWindowSize(int width, int height) override
    {
        mainW = width;
        mainH = height;
    }
    void SetFieldCursor(int shape) override { cursor = shape; }
    void MenuCommand(int item) override { commands.push_back(item); }
    bool PickBackground(const std::string&, int& value, int) override
    {
        // A negative pickedBackground means no pick, so value stays untouched.
        if (pickedBackground < 0)
            return false;
        value = pickedBackground;
        return true;
    }

    int answer = 0; // 0: the silent default
    int pickedBackground = -1;
    std::vector<std::string> messages;
    std::vector<std::string> sounds;
    std::vector<int> commands;
    int showAreas = 0;
    // Holds left, top, width and height of the last ShowArea call.
    int lastArea[4] = {0, 0, 0, 0};
    int repaints = 0;
    int sleeps = 0;
    int finishDialogs = 0;
    int mainW = 0, mainH = 0;
    int cursor = 0;
};
