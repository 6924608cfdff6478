// The game's records beyond the play field: the open dialog's choices, the
// decoded picture, the jigsaw's thumbnail and info text, the autosave clock
// and the settings kept for the next start. Saved games, settings, jigsaw
// files and the library read and write these; the game (app/) adds what
// only a cut needs.
#pragma once

#include <cstdint>
#include <string>

#include "base/mybmp.h"
#include "base/types.h"
#include "play/playgame.h"

// One second as a fraction of a day, the unit of the autosave clock.
inline constexpr double ONE_SECOND_DAYS = 0.000011574074074;

struct TGameRecord : TPlayGame {
    JIG_P DlgJigP; // the open dialog's working copy
    JIG_P DefJigP; // defaults the open dialog starts from (settings)

    // Room for a fitted picture: the work area less the window frame, caption
    // and toolbar. Set by the front end at start-up and on settings changes.
    int32_t FitAreaW = 0;
    int32_t FitAreaH = 0;

    double AutoSave_dLast = 0;     // days
    double AutoSave_dInterval = 0; // days

    // The picture as decoded.
    TMyBmp LoadBmp;
    // The game's own copy of its jigsaw's thumbnail and info text (the info
    // dialog shows them), and the open dialog's thumbnail of the file it
    // examined last, which a new game takes over.
    TMyBmp StoreThumb;
    std::string InfoText;
    TMyBmp SelThumbBmp;
    // Settings beyond those play follows.
    bool AutoSave_bEnabled = true;
    int32_t AutoSave_iIntervalMin = 10;
    bool bQuickHelp = true;
    LAST_FILE LastFiles[4];
    int32_t LastFileNum = 0;
    // LoadSettings refused the settings file (files/settings.h): the game
    // runs on defaults and SaveSettings leaves the file as it found it.
    bool bSettingsRefused = false;
};
