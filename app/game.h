// The game context: the play state (play/playgame.h), the records of the
// files and the library (files/gamerecord.h) and what a cut adds to them. Only
// the command layer (app/) and the front end see the whole; each subsystem
// takes its own narrow part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/message.h"
#include "base/mybmp.h"
#include "base/types.h"
#include "cutting/cutjob.h"
#include "cutting/figures.h"
#include "files/gamerecord.h"
#include "play/playgame.h"

class ISaveFaults;

struct TGame : TGameRecord {
    // The grid cut's knob profile image (cutting/shapes.h), loaded once at
    // start-up; while it is empty every grid edge is drawn as a curve.
    TMyBmp KnobProfiles;
    // The figure drawings of shape style 3, loaded for the length of a cut.
    TFigureTable Figures;
};

// The cut job of the game's current jigsaw: its pictures, pieces, knob
// profiles and figure file; the messages of the cut go to messages.
TCutJob CutJobOf(TGame& g, TMessages* messages = nullptr);

// Shows each message in the player's language, in order.
void ShowMessages(TGame& g, const TMessages& messages);
// Shows one message in the player's language; returns the answer.
int ShowMessage(TGame& g, const TMessage& message);

// Loads a language file into g.Lang, telling the player when it cannot.
bool LoadLanguage(TGame& g, const std::string& path);

// The saved-game and settings flows with their messages shown.
bool SaveGame(TGame& g, const std::string& path, bool autoSave, ISaveFaults* faults = nullptr);
void AutoSaveTick(TGame& g, double nowDays);
void LoadSettings(TGame& g);
