// Messages and the progress panel through the front end.
#include "base/shell.h"

#include <algorithm>

namespace {

// Used only before the front end is attached, so a message never crashes.
IFrontEnd& FrontEndOf(TShellState& s)
{
    static TSilentFrontEnd silent;
    return s.FrontEnd ? *s.FrontEnd : silent;
}

} // namespace

std::string BreakLines(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == 'D') {
            shown += '\n';
            ++i;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

int ShowMsg(TShellState& s, const std::string& text, int flags)
{
    return FrontEndOf(s).ShowMsg(BreakLines(text), flags);
}

void ProgressStart(TShellState& s, const std::string& caption, int32_t steps)
{
    IFrontEnd& fe = FrontEndOf(s);
    s.iProgressMax = std::max(steps, 1);
    s.iProgressPos = 0;
    fe.ProgressShow(caption);
    fe.ProgressUpdate(s.iProgressPos, s.iProgressMax);
    s.bProgress = true;
    fe.ProcessEvents();
}

void ProgressSet(TShellState& s, int32_t pos)
{
    IFrontEnd& fe = FrontEndOf(s);
    s.iProgressMax = std::max(s.iProgressMax, 1);
    s.iProgressPos = std::clamp(pos, 0, s.iProgressMax);
    fe.ProgressUpdate(s.iProgressPos, s.iProgressMax);
    fe.ProcessEvents();
}

void ProgressStep(TShellState& s)
{
    // The clamp in ProgressSet keeps the increment from overflowins.
    ProgressSet(s, s.iProgressPos < s.iProgressMax ? s.iProgressPos + 1 : s.iProgressMax);
}

void ProgressEnd(TShellState& s)
{
    IFrontEnd& fe = FrontEndOf(s);
    fe.ProgressHide();
    s.bProgress = false;
    fe.ProcessEvents();
}
