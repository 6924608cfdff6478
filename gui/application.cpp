#include "gui/application.h"

#include <cstdio>
#include <new>

#include "app/game.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        return false;
    }
}

void TApplication::ReportOutOfMemory()
{
    constexpr const char* kFallback = "Not enough memory to go on with this action.\n";
    // The message box runs its own event loop; a second failure meanwhile
    // is the same news and must not pile up boxes.
    if (reporting_ || !game_) {
        std::fputs(kFallback, stderr);
        return;
    }
    reporting_ = true;
    try {
        ShowMessage(*game_, TMessage::Keyed("MS_OutOfMemory", {}, MSG_OK | MSG_ICONERROR));
    } catch (const std::bad_alloc&) {
        // Too little memory left even for the box: the standard error still
        // tells, without allocating.
        std::fputs(kFallback, stderr);
    }
    reporting_ = false;
}
