// The core's side of the conversation with the person at the screen: the
// front end it talks through and the progress panel's state. Long work
// takes this, never the whole game, to report its steps.
#pragma once

#include <cstdint>
#include <string>

#include "base/frontend.h"

struct TShellState {
    IFrontEnd* FrontEnd = nullptr; // null before the front end is attached
    bool bProgress = false;
    int32_t iProgressPos = 0;
    int32_t iProgressMax = 100;
};

// Shows a message with "$D" turned into line breaks; returns the answer.
// Asking is for questions and confirmations; failures travel as TMessage
// values to the command layer, which shows them.
// Texts mark line breaks with "$D"; windows take "\n".
std::string BreakLines(const std::string& text);
int ShowMsg(TShellState& s, const std::string& text, int flags);

void ProgressStart(TShellState& s, const std::string& caption, int32_t steps);
void ProgressSet(TShellState& s, int32_t pos);
void ProgressStep(TShellState& s);
void ProgressEnd(TShellState& s);

// The progress panel for as long as a scope lasts: shown on construction,
// hidden when the scope ends however it ends (an early return, bad_alloc),
// so the panel and bProgress never outlive the work. End() hides it early.
class TProgressScope {
  public:
    [[nodiscard]] TProgressScope(TShellState& s, const std::string& caption, int32_t steps) : s_(s)
    {
        ProgressStart(s_, caption, steps);
        open_ = true;
    }
    ~TProgressScope() { End(); }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

    void End()
    {
        if (!open_)
            return;
        open_ = false;
        ProgressEnd(s_);
    }

  private:
    TShellState& s_;
    bool open_ = false;
};
