// The game context: everything the running game holds, in one object that
// is passed to the functions which use it. A test builds a fresh one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/frontend.h"
#include "base/random.h"
#include "base/types.h"
#include "cutting/figures.h"
#include "play/field.h"
#include "play/menu.h"
#include "base/mybmp.h"
#include "ui/lang.h"

struct TGame {
    IFrontEnd* FrontEnd = nullptr;  // never null once the game is set up

    FILE_NAMES Files;
    JIG_P CurJigP;  // the current game's parameters
    JIG_P DlgJigP;  // the open dialog's working copy
    JIG_P DefJigP;  // defaults the open dialog starts from (settings)

    TRandom Rnd;

    // Room for a fitted picture: the work area less the window frame, caption
    // and toolbar. Set by the front end at start-up and on settings changes.
    int32_t FitAreaW = 0;
    int32_t FitAreaH = 0;

    // State flags.
    bool bModified = false;     // changed since the player last saved
    bool bAutoSaveDue = false;  // changed since the last save of any kind
    bool bBusy = false;
    bool bProgress = false;
    bool bSolved = false;
    bool bMainReady = false;
    double AutoSave_dLast = 0;      // days
    double AutoSave_dInterval = 0;  // days
    int32_t iProgressPos = 0;
    int32_t iProgressMax = 100;

    // Pieces (TotalTileNum + 1 entries once allocated) and the drawing order.
    std::vector<TILE_P> Pieces;
    std::vector<ORDER_P> Order;

    // Pictures: as decoded, as played in four rotations, the cut maps.
    TMyBmp LoadBmp;
    TMyBmp PicBmp[4];
    TMyBmp MaskBmp[4];
    // Wood or shadow band of each rotation (cutting/looks.h): 6 bytes a pixel,
    // empty while the looks have no band.
    TMyBmp WoodBmp[4];
    TMyBmp ThumbBmp;
    // The game's own copy of its jigsaw's thumbnail and info text (the info
    // dialog shows them), and the open dialog's thumbnail of the file it
    // examined last, which a new game takes over.
    TMyBmp StoreThumb;
    std::string InfoText;
    TMyBmp SelThumbBmp;
    // The grid cut's knob profile image (cutting/shapes.h), loaded once at
    // start-up; while it is empty every grid edge is drawn as a curve.
    TMyBmp KnobProfiles;
    // The figure drawings of shape style 3, loaded for the length of a cut.
    TFigureTable Figures;

    // Backgrounds: a colour or a texture number 10..17. Not settings: grey at
    // every start, carried only in saved games. WinBkg is indexed by window id
    // (the two sides and four pockets).
    int32_t lBkg = DEFAULT_BKG;
    int32_t WinBkg[6] = {DEFAULT_BKG, DEFAULT_BKG, DEFAULT_BKG,
                         DEFAULT_BKG, DEFAULT_BKG, DEFAULT_BKG};

    // Settings.
    OPT_P Opt;
    PLAY_SCHEME Play;
    bool AutoSave_bEnabled = true;
    int32_t AutoSave_iIntervalMin = 10;
    bool bSoundPlay = true;
    bool bShowConj = true;
    bool bFullScreen = false;
    bool bQuickHelp = true;
    LAST_FILE LastFiles[4];
    int32_t LastFileNum = 0;

    LANG_P Lang;

    // The play field and the menu and toolbar state it drives.
    TField Field;
    TMenuState Menu;
};

// One second as a fraction of a day, the unit of the autosave clock.
inline constexpr double ONE_SECOND_DAYS = 0.000011574074074;

// Shows a message with "$D" turned into line breaks; returns the answer.
int ShowMsg(TGame& g, const std::string& text, int flags);

void ProgressStart(TGame& g, const std::string& caption, int32_t steps);
void ProgressSet(TGame& g, int32_t pos);
void ProgressStep(TGame& g);
void ProgressEnd(TGame& g);

void MarkModified(TGame& g);

// Frees the piece arrays, then allocates n pieces and n order entries.
void AllocPieces(TGame& g, int32_t n);
void FreePieces(TGame& g);
