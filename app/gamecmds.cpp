#include "app/gamecmds.h"

#include "app/game.h"
#include "base/busy.h"
#include "base/message.h"
#include "play/commands.h"

bool GatherCommand(TGame& g)
{
    // Busy while the question is open too: no autosave under the dialog.
    TBusyGuard busy(g.bBusy);
    const TMessage question = TMessage::Keyed("Q_Gather", {}, MSG_YESNO | MSG_ICONQUESTION);
    if (ShowMessage(g, question) != ANSWER_YES)
        return false;
    Gather(g);
    FinishCommand(g);
    return true;
}
