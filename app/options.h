// The player's preferences as the options dialog shows them, and what the
// game does when they change: the play schemes and their mouse choices, the
// checks before the dialog may close, and applying the values (moving the
// pieces for single-window play, rebuilding the looks, the language).
#pragma once

#include <cstdint>
#include <string>

#include "base/message.h"
#include "base/types.h"

struct TGame;
struct TPlayGame;

// A mouse choice: the button (0 left, 1 right) and the modifier bits
// (1 Shift, 2 Alt, 4 Ctrl) behind each position of the key lists.
struct TKeyChoice {
    uint8_t button;
    uint8_t shift;
};
inline constexpr int32_t KEY_CHOICE_COUNT = 7;
extern const TKeyChoice KeyChoices[KEY_CHOICE_COUNT];

// The first position whose pair this is; -1 when no choice matches (a
// middle button, or a combination the list does not offer).
int32_t KeyChoiceIndex(uint8_t button, uint8_t shift);

PLAY_SCHEME StandardScheme();
PLAY_SCHEME SimpleScheme();

enum TSchemeMatch : int32_t { SCHEME_STANDARD = 0, SCHEME_SIMPLE = 1, SCHEME_OTHER = 2 };

// The three mouse actions of the play page, in the order of their lists.
enum : int32_t { KEY_ROT_CW = 0, KEY_ROT_CCW = 1, KEY_MOVE_OW = 2, KEY_ACTIONS = 3 };

// Everything the dialog lets the player choose, as the controls hold it.
struct TOptionsValues {
    bool autoSave = true;
    int32_t autoSaveMin = 10;                 // 1..60
    int32_t keys[KEY_ACTIONS] = {-1, -1, -1}; // positions in KeyChoices, -1: none
    bool singleWin = false;
    bool clickToDrag = false;
    int32_t stuckKoef = 12; // 10..30
    int32_t emboss = 1;     // 0..3
    int32_t wood = 2;       // 0..2
    int32_t woodColor = 0;
    std::string lang; // file base name of the chosen language
    int32_t dnSrc = 0;
    bool useSecure = false;
    int32_t secureMethod = 5;
    bool testShown = false;
    std::string testThumbPath;
    std::string testSiteJigsawsDir;
};

// Which built-in scheme the controls show; any key list without a choice
// makes it "Other".
int32_t MatchScheme(const TOptionsValues& v);
// Loads a scheme into the controls: each list takes the first position of
// its pair (none when no position has it), and the two check boxes.
void LoadScheme(TOptionsValues& v, const PLAY_SCHEME& scheme);

// The controls as the game's settings fill them when the dialog opens.
TOptionsValues LoadOptionsValues(const TGame& g);

// What stops OK: "MS_KeysMustBeDiff" (page is set to the play page's index
// 2) when two key lists hold the same choice, or "MS_CantFindLangFile" with
// the path when the chosen language has no file. OK otherwise.
inline constexpr int32_t OPTIONS_PLAY_PAGE = 2;
TMessage CheckOptions(const FILE_NAMES& files, const TOptionsValues& v, int32_t* page = nullptr);

// What OK changes: the settings, the pieces of the second side (moved to
// the first when single-window play is switched on), the looks (rebuilt
// under the progress panel when emboss or wood change), the download
// choices and the language (loaded again even when it is the same). The
// caller translates its forms afterwards and redraws the field.
void ApplyOptions(TGame& g, const TOptionsValues& v);

// Moves every piece on the second side to the first, where it lies.
void MoveToFirstSide(TPlayGame& g);

// The number of progress steps of a looks change from the styles it had.
int32_t LooksChangeSteps(int32_t oldEmboss, int32_t oldWood, int32_t emboss, int32_t wood,
                         bool rotation);
// Rebuilds every piece's looks for new styles under the progress panel.
void ChangeLooks(TPlayGame& g, int32_t emboss, int32_t wood);
