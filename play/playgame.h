// The play field's context: what the windows, drawing, mouse play, joining
// and the game commands work on. The game (app/) composes it with the rest
// of its state; the functions of play/ take only this.
#pragma once

#include <cstdint>
#include <vector>

#include "base/mybmp.h"
#include "base/random.h"
#include "base/shell.h"
#include "base/types.h"
#include "cutting/cutjob.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/undo.h"
#include "ui/lang.h"

struct TPlayGame : TShellState {
    FILE_NAMES Files;
    JIG_P CurJigP; // the current game's parameters

    TRandom Rnd;

    // State flags.
    bool bModified = false;    // changed since the player last saved
    bool bAutoSaveDue = false; // changed since the last save of any kind
    bool bBusy = false;
    bool bSolved = false;
    bool bMainReady = false;

    // Pieces (TotalTileNum + 1 entries once allocated) and the drawing order.
    std::vector<TILE_P> Pieces;
    std::vector<ORDER_P> Order;

    // Pictures as played in four rotations and their cut maps.
    TMyBmp PicBmp[4];
    TMyBmp MaskBmp[4];
    // Wood or shadow band of each rotation (cutting/looks.h): 6 bytes a pixel,
    // empty while the looks have no band.
    TMyBmp WoodBmp[4];
    TMyBmp ThumbBmp;

    // Backgrounds: a colour or a texture number 10..17. Not settings: grey at
    // every start, carried only in saved games. WinBkg is indexed by window id
    // (the two sides and four pockets).
    int32_t lBkg = DEFAULT_BKG;
    int32_t WinBkg[6] = {DEFAULT_BKG, DEFAULT_BKG, DEFAULT_BKG,
                         DEFAULT_BKG, DEFAULT_BKG, DEFAULT_BKG};

    // Settings that play follows.
    OPT_P Opt;
    PLAY_SCHEME Play;
    bool bSoundPlay = true;
    bool bShowConj = true;
    bool bFullScreen = false;

    LANG_P Lang;

    // The play field and the menu and toolbar state it drives.
    TField Field;
    TMenuState Menu;
    TUndoHistory Undo; // the player's moves, to undo and redo
};

void MarkModified(TPlayGame& g);

// Frees the piece arrays, then allocates n pieces and n order entries.
void AllocPieces(TPlayGame& g, int32_t n);
void FreePieces(TPlayGame& g);

// A cut job over the game's pictures and pieces, with the knob profiles and
// figures the cut may use (null for none); progress goes to the game's panel.
TCutJob MakeCutJob(TPlayGame& g, const TMyBmp* knobProfiles = nullptr,
                   TFigureTable* figures = nullptr, const std::string& picDat = {},
                   TMessages* messages = nullptr);
