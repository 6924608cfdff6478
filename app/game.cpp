// The command layer's helpers over the whole game: its cut job and the one
// place where messages of the subsystems are worded and shown.
#include "app/game.h"

#include "files/savegame.h"
#include "files/settings.h"
#include "ui/lang.h"

// Hands the cut the addresses of the game's own knob profiles and figure table, not copies, so
// whatever the cut loads into them stays in the game.
TCutJob CutJobOf(TGame& g, TMessages* messages)
{
    return MakeCutJob(g, &g.KnobProfiles, &g.Figures, g.Files.sPicDat, messages);
}

int ShowMessage(TGame& g, const TMessage& message)
{
    // The message is worded in the player's language only here, at the moment it is shown, with
    // the message's own button and icon flags.
    return ShowMsg(g, MessageText(g.Lang, message), message.flags);
}

void ShowMessages(TGame& g, const TMessages& messages)
{
    for (const TMessage& m : messages)
        ShowMessage(g, m);
}

bool LoadLanguage(TGame& g, const std::string& path)
{
    TMessage failure;
    if (LoadLanguage(g.Lang, path, &failure))
        return true;
    // The loader only fills failure; wording it and showing it is left to this layer.
    ShowMessage(g, failure);
    return false;
}

bool SaveGame(TGame& g, const std::string& path, bool autoSave, ISaveFaults* faults)
{
    // Autosaves and the player's saves get different progress captions, chosen from the main
    // form's language section.
    const std::string caption =
        LangText(g.Lang, LS_MAIN_FORM, autoSave ? "Prog_AutoSaveSolve" : "Prog_SaveSolve");
    TMessage failure;
    // The cast hands the saved-game code only the record part of the game, not the cut data TGame
    // adds.
    if (SaveGame(static_cast<TGameRecord&>(g), path, autoSave, caption, &failure, faults))
        return true;
    ShowMessage(g, failure);
    return false;
}

void AutoSaveTick(TGame& g, double nowDays)
{
    TMessages messages;
    // Messages of the tick are gathered first and shown only after it has finished.
    AutoSaveTick(static_cast<TGameRecord&>(g), nowDays,
                 LangText(g.Lang, LS_MAIN_FORM, "Prog_AutoSaveSolve"), &messages);
    ShowMessages(g, messages);
}

void LoadSettings(TGame& g)
{
    TMessages messages;
    LoadSettings(static_cast<TGameRecord&>(g), &messages);
    ShowMessages(g, messages);
}
