// The options dialog through its controls, on the offscreen platform: every
// setting kept on OK and left on Cancel, the boxes that act at once, the
// play page's schemes, the test panel and help, and a language switch that
// reaches every open window.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/game.h"
#include "app/options.h"
#include "app/paths.h"
#include "files/settings.h"
#include "gui/download.h"
#include "gui/infodialog.h"
#include "gui/mainwindow.h"
#include "gui/options.h"
#include "gui/quickhelp.h"
#include "gui/toolbar.h"
#include "play/menu.h"
#include "tests/support/temphome.h"
#include "ui/lang.h"

namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8, so texts loaded from the
// language files compare equal to the widgets' texts.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Members are built in declaration order and destroyed in reverse. The temporary home therefore
// exists before the game and window, and it is removed only after the window built on that game
// has gone.
struct TWindow {
    TTempHome home;
    TGame g;
    std::unique_ptr<TMainWindow> window;
    explicit TWindow(const std::string& tag) : home(tag)
    {
        // The window is given the game and the executable's data folder, then sized, shown and
        // finished with AfterShow.
        window = std::make_unique<TMainWindow>(g, ExecutableDataDir());
        window->resize(1024, 700);
        window->show();
        window->AfterShow();
        // Lets the pending show and layout events run before a test reaches into the window's
        // widgets.
        QApplication::processEvents();
    }
    // Dereferences the window's dialog pointer, so the window must already hold its options
    // dialog.
    TF_Options& Options() { return *window->OptionsDialog(); }
};

// Runs the Options command; act does what the player does in the dialog
// once it is up (ending with OK or Cancel).
void RunOptions(TWindow& w, const std::function<void(TF_Options&)>& act)
{
    // Set inside the timer, then checked after MenuCommand returns, to prove the act ran while the
    // Options command was still running.
    bool acted = false;
    // A zero timer fires once an event loop runs. Here that is while MenuCommand is still running
    // with the dialog up, so act meets the dialog on screen.
    QTimer::singleShot(0, [&] {
        acted = true;
        act(w.Options());
        // A message box the act left open would keep the dialog up.
        if (w.Options().isVisible())
            w.Options().reject();
    });
    // Returns only after the dialog has closed, either through the act's OK or Cancel or through
    // the reject above.
    w.window->MenuCommand(MI_Options);
    EXPECT_TRUE(acted);
}

// Copies b.size bytes from b.bits, so a snapshot keeps its pixels when the preview is drawn again
// later.
std::vector<uint8_t> Pixels(const TMyBmp& b)
{
    return std::vector<uint8_t>(b.bits, b.bits + b.size);
}

// Matches the file base name kept under Qt::UserRole, not the shown text, and gives -1 when no row
// has it.
int RowOf(const TF_Options& d, const char* fileBase)
{
    for (int i = 0; i < d.LV_LangList->count(); ++i)
        if (d.LV_LangList->item(i)->data(Qt::UserRole).toString() == QLatin1String(fileBase))
            return i;
    return -1;
}

} // namespace

TEST(OptionsDialog, OkKeepsEverySettingAndCancelLeavesThem)
{
    TWindow w("options-roundtrip");
    TGame& g = w.g;
    ASSERT_TRUE(g.Menu.items[MI_Options].visible);
    ASSERT_TRUE(g.Menu.buttons[BI_Options].visible);
    // The same set of changes is applied in both runs, so Cancel and OK are tested against
    // identical input.
    auto change = [](TF_Options& d) {
        d.CB_AutoSave->setChecked(false);
        d.SB_AutoChange->setValue(37);
        d.CB_PlayModes->setCurrentIndex(SCHEME_SIMPLE);
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice,
        // so it is emitted by hand to make the dialog apply the simple scheme.
        Q_EMIT d.CB_PlayModes->activated(SCHEME_SIMPLE);
        d.SB_StuckKoef->setValue(25);
        d.RB_VisualEmboss[3]->setChecked(true);
        d.RB_VisualWood[1]->setChecked(true);
        d.CB_DnSrc->setCurrentIndex(1);
        d.CB_UseSecure->setChecked(true);
        d.CB_SecureMethod->setCurrentIndex(6);
    };
    // Snapshot of the game's values before any change, for comparing with the values after Cancel.
    const TOptionsValues before = LoadOptionsValues(g);
    RunOptions(w, [&](TF_Options& d) {
        change(d);
        d.B_Cancel->click();
    });
    const TOptionsValues cancelled = LoadOptionsValues(g);
    EXPECT_EQ(cancelled.autoSave, before.autoSave);
    EXPECT_EQ(cancelled.autoSaveMin, before.autoSaveMin);
    EXPECT_EQ(cancelled.stuckKoef, before.stuckKoef);
    EXPECT_EQ(cancelled.emboss, before.emboss);
    EXPECT_EQ(cancelled.wood, before.wood);
    EXPECT_EQ(cancelled.dnSrc, before.dnSrc);
    EXPECT_EQ(cancelled.useSecure, before.useSecure);
    // The play scheme is checked through MatchScheme because it spans several key fields, not one
    // value.
    EXPECT_EQ(MatchScheme(cancelled), SCHEME_STANDARD);

    RunOptions(w, [&](TF_Options& d) {
        change(d);
        EXPECT_FALSE(d.CB_PlayMoveOW->isEnabled()); // one window: nowhere to move to
        d.B_Ok->click();
    });
    EXPECT_FALSE(g.AutoSave_bEnabled);
    EXPECT_EQ(g.AutoSave_iIntervalMin, 37);
    // The kept keys and flags must be exactly those of the simple scheme chosen in the combo box.
    const PLAY_SCHEME simple = SimpleScheme();
    EXPECT_EQ(g.Play.RotCW_Button, simple.RotCW_Button);
    EXPECT_EQ(g.Play.RotCCW_Shift, simple.RotCCW_Shift);
    EXPECT_EQ(g.Play.MoveOW_Shift, simple.MoveOW_Shift);
    EXPECT_TRUE(g.Play.bSingleWin);
    EXPECT_TRUE(g.Play.bClickToDrag);
    EXPECT_EQ(g.Opt.iStuckKoef, 25);
    EXPECT_EQ(g.Opt.EmbossStyle, 3);
    EXPECT_EQ(g.Opt.WoodStyle, 1);
    // Index 1 of the source combo box maps to entry 1 of DN_SOURCES.
    EXPECT_EQ(g.Opt.sDnSrc, DN_SOURCES[1]);
    EXPECT_EQ(g.Opt.bUseSecure, 1);
    EXPECT_EQ(g.Opt.iSecureMethodInd, 6);

    // The next showing starts from what was kept.
    RunOptions(w, [&](TF_Options& d) {
        EXPECT_EQ(d.SB_AutoChange->value(), 37);
        EXPECT_EQ(d.CB_PlayModes->currentIndex(), SCHEME_SIMPLE);
        EXPECT_TRUE(d.RB_VisualEmboss[3]->isChecked());
        EXPECT_TRUE(d.RB_VisualWood[1]->isChecked());
        // Enabled because the kept "use secure" box is checked again when the dialog opens.
        EXPECT_TRUE(d.CB_SecureMethod->isEnabled());
        d.B_Cancel->click();
    });
}

TEST(OptionsDialog, TheTwoLiveBoxesActEvenWhenCancelled)
{
    TWindow w("options-live");
    // Both start on, so each click below turns its setting off.
    ASSERT_TRUE(w.g.bSoundPlay);
    ASSERT_TRUE(w.g.bShowConj);
    RunOptions(w, [](TF_Options& d) {
        d.CB_SoundPlay->click();
        d.CB_VisualShowJoin->click();
        d.B_Cancel->click();
    });
    EXPECT_FALSE(w.g.bSoundPlay);
    EXPECT_FALSE(w.g.bShowConj);
}

// Choosing the same key for both rotations must stop OK with a warning and leave the dialog on the
// play page.
TEST(OptionsDialog, EqualKeysKeepTheDialogOnThePlayPage)
{
    TWindow w("options-keys");
    bool warned = false;
    RunOptions(w, [&](TF_Options& d) {
        d.PC_Pages->setCurrentIndex(0);
        d.CB_PlayRotCW->setCurrentIndex(5);
        d.CB_PlayRotCCW->setCurrentIndex(5);
        // Editing a single key no longer matches any named scheme, so the combo box shows
        // SCHEME_OTHER.
        EXPECT_EQ(d.CB_PlayModes->currentIndex(), SCHEME_OTHER);
        // Queued before the click, so it fires inside the warning box's own event loop and can
        // accept that box.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Only the part before the first '$' is looked for, so the check does not depend
                // on what the message puts in from there on.
                warned = box->text().contains(
                    Q(LangText(w.g.Lang, LS_OPTIONS, "MS_KeysMustBeDiff")).section('$', 0, 0));
                box->accept();
            }
        });
        d.B_Ok->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.PC_Pages->currentWidget(), d.TS_Play);
        d.B_Cancel->click();
    });
    EXPECT_TRUE(warned);
    // Cancel after the refused OK leaves the stored keys on the standard scheme.
    EXPECT_EQ(MatchScheme(LoadOptionsValues(w.g)), SCHEME_STANDARD);
}

TEST(OptionsDialog, TestPanelAndHelpPerPage)
{
    TWindow w("options-panel");
    std::vector<std::string> pages;
    TF_Options& d = w.Options();
    // Replaces the help handler for this dialog, so each help request is recorded instead of
    // shown.
    d.OnHelp = [&](const std::string& page) { pages.push_back(page); };
    RunOptions(w, [&](TF_Options& dlg) {
        EXPECT_TRUE(dlg.P_Test->isHidden());
        // Ctrl+Shift with a left click on the form reveals the hidden test panel.
        QTest::mouseClick(dlg.P_Form, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier,
                          QPoint(4, 4));
        EXPECT_FALSE(dlg.P_Test->isHidden());
        // The spaces around the path are there to show that OK stores it trimmed.
        dlg.E_TestSiteJigsawsDir->setText(QStringLiteral("  test/jigsaws/  "));
        for (int i = 0; i < dlg.PC_Pages->count(); ++i) {
            dlg.PC_Pages->setCurrentIndex(i);
            QTest::keyClick(&dlg, Qt::Key_F1);
        }
        dlg.B_Help->click();
        dlg.B_Ok->click();
    });
    EXPECT_EQ(w.g.Opt.SiteJigsawsDir, "test/jigsaws/");
    // There are five distinct pages followed by options.htm, which is the F1 of the sixth page.
    // The second options.htm comes from the Help button, pressed while that last page is still
    // current.
    const std::vector<std::string> expected = {"save.htm",    "sound.htm",    "play-mode.htm",
                                               "effects.htm", "language.htm", "options.htm",
                                               "options.htm"};
    EXPECT_EQ(pages, expected);
}

TEST(OptionsDialog, LooksPreviewFollowsTheChoices)
{
    TWindow w("options-preview");
    RunOptions(w, [](TF_Options& d) {
        // Starts from emboss 0 and wood 0 to get a plain reference picture to compare against.
        d.RB_VisualEmboss[0]->setChecked(true);
        d.RB_VisualWood[0]->setChecked(true);
        const std::vector<uint8_t> plain = Pixels(d.PreviewBitmap());
        EXPECT_TRUE(d.S_ViewWoodColor->isHidden());
        d.RB_VisualWood[1]->setChecked(true);
        // The wood colour control is shown only for a wood style other than 0.
        EXPECT_FALSE(d.S_ViewWoodColor->isHidden());
        const std::vector<uint8_t> wood = Pixels(d.PreviewBitmap());
        EXPECT_NE(plain, wood);
        d.RB_VisualEmboss[2]->setChecked(true);
        EXPECT_NE(Pixels(d.PreviewBitmap()), wood);
        d.B_Cancel->click();
    });
}

TEST(OptionsDialog, LanguageSwitchReachesEveryOpenWindow)
{
    TWindow w("options-language");
    TGame& g = w.g;
    // The information dialog and the quick help are opened first, so the language switch must also
    // reach windows already on screen.
    TInfoDialog& info = *w.window->InfoDialog();
    info.show(); // an open dialog
    w.window->QuickHelp()->show();
    QApplication::processEvents();
    // English texts are kept to show that each one changes to German and is later restored.
    const QString englishInfo = info.windowTitle();
    const QString englishHint = w.window->Toolbar()->Hint(BI_Open);
    const std::string englishFile = g.Menu.items[MI_File].caption;

    RunOptions(w, [&](TF_Options& d) {
        const int row = RowOf(d, "german");
        // ASSERT inside the lambda only leaves the lambda. RunOptions then rejects the dialog,
        // which is still open.
        ASSERT_GE(row, 0) << "no German in the list";
        d.LV_LangList->setCurrentRow(row);
        // The name label shows the language's own name, not the English one.
        EXPECT_EQ(d.L_LangName->text(), QStringLiteral("Deutsch"));
        EXPECT_TRUE(d.L_LangNoHelp->isHidden()); // German has its help
        d.B_Ok->click();
    });
    ASSERT_EQ(g.Lang.sCurLang, "german");
    const std::string caption = LangText(g.Lang, LS_INFO, "FormCaption");
    EXPECT_EQ(info.windowTitle().toStdString(), caption);
    EXPECT_NE(info.windowTitle(), englishInfo);
    EXPECT_NE(g.Menu.items[MI_File].caption, englishFile);
    EXPECT_NE(w.window->Toolbar()->Hint(BI_Open), englishHint);
    EXPECT_EQ(w.window->QuickHelp()->windowTitle().toStdString(),
              LangText(g.Lang, LS_QUICK_HELP, "FormCaption"));
    EXPECT_EQ(w.Options().windowTitle().toStdString(), LangText(g.Lang, LS_OPTIONS, "FormCaption"));
    // rfind with position 0 tests that the title starts with the translated caption, whatever
    // follows it.
    EXPECT_EQ(w.window->DownloadDialog()->windowTitle().toStdString().rfind(
                  LangText(g.Lang, LS_DOWNLOAD, "FormCaption"), 0),
              0u);
    // Qt's own buttons speak German too.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));

    // And back: English again everywhere.
    RunOptions(w, [&](TF_Options& d) {
        // Back to English through its file base name, with the same lookup as for German.
        d.LV_LangList->setCurrentRow(RowOf(d, "english"));
        d.B_Ok->click();
    });
    EXPECT_EQ(info.windowTitle(), englishInfo);
    EXPECT_EQ(g.Menu.items[MI_File].caption, englishFile);
    // Qt's own translation is switched back as well, not only the game's texts.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}
