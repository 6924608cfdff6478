// The options' logic without the dialog: the play schemes, the checks
// before OK, and what applying the values does to a game in play.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "app/options.h"
#include "app/paths.h"
#include "files/savegame.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/win.h"
#include "tests/support/fieldgame.h"
#include "tests/support/temphome.h"
#include "ui/lang.h"

namespace fs = std::filesystem;

namespace {

// Counts the progress panel's showings and the steps it was given.
class TProgressFrontEnd : public TFakeFrontEnd {
  public:
    // Each showing of the progress panel appends its caption, so the vector's size counts showings
    // and stays empty when no progress was shown.
    void ProgressShow(const std::string& caption) override { captions.push_back(caption); }
    // Only the step total of the latest update is kept and the current step is ignored, so after
    // an apply lastMax holds the total that the panel was last given.
    void ProgressUpdate(int, int max) override { lastMax = max; }
    std::vector<std::string> captions;
    int lastMax = 0;
};

// Copies the bitmap's size bytes starting at bits, so two renders can be compared by value after
// the view has been redrawn in place.
std::vector<uint8_t> Pixels(const TMyBmp& b)
{
    return std::vector<uint8_t>(b.bits, b.bits + b.size);
}

// Sets only the three key lists and the two flags; every other value keeps its TOptionsValues
// default. A key value is a list index, and -1 is a list with nothing chosen.
TOptionsValues WithKeys(int cw, int ccw, int ow, bool single, bool click)
{
    TOptionsValues v;
    v.keys[KEY_ROT_CW] = cw;
    v.keys[KEY_ROT_CCW] = ccw;
    v.keys[KEY_MOVE_OW] = ow;
    v.singleWin = single;
    v.clickToDrag = click;
    return v;
}

} // namespace

// The table shows that a scheme is recognised only when all five controls agree. Changing just the
// single-window flag, click to drag, or one key index turns a built-in scheme into SCHEME_OTHER,
// and so does an empty list.
TEST(Options, SchemesMatchTheirControls)
{
    struct TCase {
        const char* name;
        TOptionsValues v;
        int32_t scheme;
    } cases[] = {
        {"standard", WithKeys(5, 1, 3, false, false), SCHEME_STANDARD},
        {"simple", WithKeys(3, 5, 1, true, true), SCHEME_SIMPLE},
        {"standard with one window", WithKeys(5, 1, 3, true, false), SCHEME_OTHER},
        {"simple without click to drag", WithKeys(3, 5, 1, true, false), SCHEME_OTHER},
        {"standard with another move key", WithKeys(5, 1, 6, false, false), SCHEME_OTHER},
        {"a list without a choice", WithKeys(5, 1, -1, false, false), SCHEME_OTHER},
    };
    // The case name goes into the failure message, so a failing row can be found in the loop.
    for (const TCase& c : cases)
        EXPECT_EQ(MatchScheme(c.v), c.scheme) << c.name;

    // Each built-in scheme, loaded into the controls, is recognised again.
    TOptionsValues v;
    LoadScheme(v, StandardScheme());
    EXPECT_EQ(MatchScheme(v), SCHEME_STANDARD);
    LoadScheme(v, SimpleScheme());
    EXPECT_EQ(MatchScheme(v), SCHEME_SIMPLE);
    // A pair no choice offers (the middle button) leaves its list empty.
    PLAY_SCHEME middle = StandardScheme();
    // Button 2 is the middle button, which no list entry offers, so LoadScheme has to leave that
    // list at -1 instead of choosing an entry.
    middle.MoveOW_Button = 2;
    LoadScheme(v, middle);
    EXPECT_EQ(v.keys[KEY_MOVE_OW], -1);
    EXPECT_EQ(KeyChoiceIndex(1, 4), 5);
    // A pair without a list entry maps to -1, the same empty-list value that LoadScheme wrote for
    // the middle button above.
    EXPECT_EQ(KeyChoiceIndex(0, 0), -1); // the plain left button drags
}

TEST(Options, OkNeedsDifferentKeysAndAnExistingLanguage)
{
    TGame g;
    g.Files.sLangDir = std::string(VELOR_SOURCE_DIR) + "/data/language/";
    TOptionsValues v = WithKeys(5, 5, 3, false, false);
    v.lang = "english";
    int32_t page = -1;
    // An empty TMessage means OK. Otherwise the message names the problem, and the optional page
    // argument receives the page to open, here the play page for rotate CW and CCW both set to 5.
    TMessage m = CheckOptions(g.Files, v, &page);
    EXPECT_EQ(m.key, "MS_KeysMustBeDiff");
    EXPECT_EQ(page, OPTIONS_PLAY_PAGE);

    // Lists without a choice count as different from each other.
    v = WithKeys(-1, -1, 3, false, false);
    v.lang = "english";
    EXPECT_TRUE(CheckOptions(g.Files, v).Empty());

    // A name with no file, a name that climbs out of the language folder (even though english
    // exists), and an empty name are all rejected the same way.
    for (const char* lang : {"klingon", "../english", ""}) {
        v.lang = lang;
        m = CheckOptions(g.Files, v);
        EXPECT_EQ(m.key, "MS_CantFindLangFile") << lang;
        ASSERT_EQ(m.args.size(), 1u);
        // The rendered text must quote the rejected name, which is carried as the message's only
        // argument.
        EXPECT_NE(MessageText(g.Lang, m).find(m.args[0]), std::string::npos);
    }
}

TEST(Options, ListsWithoutAChoiceKeepTheStoredPairs)
{
    TGame g;
    ASSERT_TRUE(MakeFieldGame(g, TFieldGameSetup{}));
    g.Play.RotCW_Button = 2; // middle
    g.Play.RotCW_Shift = 0;
    g.Play.RotCCW_Button = 2;
    g.Play.RotCCW_Shift = 4;
    // Middle-button pairs have no list entry, so they load as -1. Applying -1 must keep the stored
    // button and shift instead of clearing them.
    TOptionsValues v = LoadOptionsValues(g);
    EXPECT_EQ(v.keys[KEY_ROT_CW], -1);
    EXPECT_EQ(v.keys[KEY_ROT_CCW], -1);
    // Index 0 means button 0 with shift 2, which the checks on MoveOW_Button and MoveOW_Shift
    // below confirm.
    v.keys[KEY_MOVE_OW] = 0; // Left + Alt
    // The current language is kept, so this apply changes only the keys.
    v.lang = g.Lang.sCurLang;
    ApplyOptions(g, v);
    EXPECT_EQ(g.Play.RotCW_Button, 2);
    EXPECT_EQ(g.Play.RotCW_Shift, 0);
    EXPECT_EQ(g.Play.RotCCW_Button, 2);
    EXPECT_EQ(g.Play.RotCCW_Shift, 4);
    EXPECT_EQ(g.Play.MoveOW_Button, 0);
    EXPECT_EQ(g.Play.MoveOW_Shift, 2);
}

TEST(Options, SingleWindowGathersTheSecondSideOnTheFirst)
{
    TGame g;
    TFieldGameSetup s;
    s.level = 6;
    // Level 6 gives more than eight pieces. Every even index is then moved to the second side, so
    // both sides hold pieces before the gathering.
    ASSERT_TRUE(MakeFieldGame(g, s));
    const int32_t n = PieceCount(g);
    ASSERT_GT(n, 8);
    // Positions are saved to show that gathering changes only the window, never x or y.
    std::vector<TILE_P> before(g.Pieces.begin(), g.Pieces.begin() + n);
    for (int32_t k = 0; k < n; k += 2)
        g.Pieces[static_cast<size_t>(k)].window = MW_SIDE1;

    TOptionsValues v = LoadOptionsValues(g);
    v.singleWin = true;
    ApplyOptions(g, v);
    for (int32_t k = 0; k < n; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        EXPECT_EQ(t.window, MW_SIDE0) << k;
        EXPECT_EQ(t.x, before[static_cast<size_t>(k)].x) << k;
        EXPECT_EQ(t.y, before[static_cast<size_t>(k)].y) << k;
        // On the field: inside the side's extent.
        EXPECT_GE(t.x + t.curW, 0) << k;
        EXPECT_LE(t.x, g.Field.SideW) << k;
        EXPECT_GE(t.y + t.curH, 0) << k;
        EXPECT_LE(t.y, g.Field.SideH) << k;
    }
    EXPECT_FALSE(g.Menu.items[MI_GameWin2].enabled);
    EXPECT_FALSE(g.Menu.buttons[BI_Win1].enabled);
    EXPECT_EQ(CurrentPlayWindow(g), MW_SIDE0);

    // Off again: the commands come back and nothing moves.
    g.Pieces[0].window = MW_SIDE1; // as a player would after switching back
    v.singleWin = false;
    ApplyOptions(g, v);
    EXPECT_EQ(g.Pieces[0].window, MW_SIDE1);
    EXPECT_TRUE(g.Menu.items[MI_GameWin2].enabled);
    EXPECT_TRUE(g.Menu.buttons[BI_Win2].enabled);
}

TEST(Options, LooksRebuildRedrawsThePieces)
{
    struct TCase {
        bool rotate;
        int emboss, wood;
        int steps;
    } cases[] = {
        {false, 0, 2, 1}, // emboss off only
        {false, 2, 2, 2}, // another emboss
        {false, 1, 0, 1}, // wood off only
        {true, 1, 2, 0},  // nothing changed: no progress at all
        {true, 1, 0, 5},  // a rotated jigsaw always takes five
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "rotate " << c.rotate << ", emboss " << c.emboss << ", wood " << c.wood);
        TProgressFrontEnd fe;
        TGame g;
        TFieldGameSetup s;
        s.rotate = c.rotate;
        s.emboss = 1;
        s.wood = 2;
        ASSERT_TRUE(MakeFieldGame(g, s, &fe));
        // Drawing before the snapshot makes the baseline show the first looks, not an undrawn
        // view.
        Redraw(g);
        const std::vector<uint8_t> before = Pixels(g.Field.view);
        TOptionsValues v = LoadOptionsValues(g);
        v.emboss = c.emboss;
        v.wood = c.wood;
        ApplyOptions(g, v);
        Redraw(g);
        EXPECT_EQ(g.Opt.EmbossStyle, c.emboss);
        EXPECT_EQ(g.Opt.WoodStyle, c.wood);
        const bool changed = before != Pixels(g.Field.view);
        EXPECT_EQ(changed, c.steps > 0);
        EXPECT_EQ(fe.captions.size(), c.steps > 0 ? 1u : 0u);
        if (c.steps > 0) {
            EXPECT_EQ(fe.lastMax, c.steps);
            // The same emboss caption is used whether the emboss style or the wood style changed.
            EXPECT_EQ(fe.captions[0], LangText(g.Lang, LS_MAIN_FORM, "Prog_ChangeEmboss"));
        }
        // The busy flag must be cleared again after the rebuild.
        EXPECT_FALSE(g.bProgress);

        // Going back gives the first looks, pixel for pixel.
        v.emboss = 1;
        v.wood = 2;
        ApplyOptions(g, v);
        Redraw(g);
        EXPECT_TRUE(before == Pixels(g.Field.view));
    }
}

TEST(Options, AutoSaveIntervalTakesEffect)
{
    TTempHome home("options-autosave");
    TGame g;
    ASSERT_TRUE(MakeFieldGame(g, TFieldGameSetup{}));
    // The temporary home and SetupPaths put sAutoSave inside the test folder, so removing and
    // checking the file touches nothing real.
    SetupPaths(g, std::string(VELOR_SOURCE_DIR) + "/data/");
    g.Files.bJigLoaded = true;
    TOptionsValues v = LoadOptionsValues(g);
    v.autoSave = true;
    v.autoSaveMin = 2;
    ApplyOptions(g, v);
    EXPECT_EQ(g.AutoSave_iIntervalMin, 2);

    // Times are counted in days, so one minute is 60 times ONE_SECOND_DAYS. start is any fixed
    // moment.
    const double start = 46000.0, minute = 60 * ONE_SECOND_DAYS;
    // With a 2-minute interval, 1.9 minutes after the last save writes nothing and 2.05 minutes
    // writes the file. Each round removes the file and resets the due flag and the last-save time,
    // so the rounds do not depend on each other.
    for (const auto& [after, saves] : {std::pair{1.9, false}, std::pair{2.05, true}}) {
        fs::remove(g.Files.sAutoSave);
        g.bAutoSaveDue = true;
        g.AutoSave_dLast = start;
        AutoSaveTick(g, start + after * minute);
        EXPECT_EQ(fs::exists(g.Files.sAutoSave), saves) << after << " minutes";
    }
}

// Applying a language also moves the help file path and rewrites the captions. Comparing against
// the English text shows the captions really changed, not just matched LangText by chance.
TEST(Options, LanguageAppliedWithItsHelpAndCaptions)
{
    TTempHome home("options-lang");
    TGame g;
    ASSERT_TRUE(MakeFieldGame(g, TFieldGameSetup{}));
    SetupPaths(g, std::string(VELOR_SOURCE_DIR) + "/data/");
    TOptionsValues v = LoadOptionsValues(g);
    v.lang = "german";
    ApplyOptions(g, v);
    EXPECT_EQ(g.Lang.sCurLang, "german");
    EXPECT_EQ(g.Files.sHelpFile, HelpFilePath(g.Files, "german"));
    EXPECT_EQ(g.Menu.items[MI_FileOpen].caption, LangText(g.Lang, LS_MAIN_FORM, "MI_FileOpen"));
    EXPECT_NE(g.Menu.items[MI_FileOpen].caption, "&Open...");
    EXPECT_EQ(g.Field.win[MW_THUMB].caption, LangText(g.Lang, LS_THUMBNAIL, "FormCaption"));
    EXPECT_NE(g.Field.win[MW_THUMB].caption, "Thumbnail");
}
