// Every form of the front end, shown as the player sees it, with no control
// cut off, in the desktop's font and in a large one: at the normal scale
// here, and through their own ctest entries at Qt's scale factors 1.25, 1.5
// and 2 and on a screen whose own ratio is 2. The checker must name a
// control that was made too small on purpose, so a pass means something.
// The pictures of the toolbar and the level page come from their
// twice-sized twins where a pixel has two device pixels.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/colorpicker.h"
#include "app/game.h"
#include "app/paths.h"
#include "base/frontend.h"
#include "base/shell.h"
#include "gui/about.h"
#include "gui/colorpicker.h"
#include "gui/credits.h"
#include "gui/dirview.h"
#include "gui/download.h"
#include "gui/helpviewer.h"
#include "gui/hidpi.h"
#include "gui/icons.h"
#include "gui/infodialog.h"
#include "gui/levelpage.h"
#include "gui/mainwindow.h"
#include "gui/msgbox.h"
#include "gui/options.h"
#include "gui/quickhelp.h"
#include "gui/toolbar.h"
#include "play/background.h"
#include "play/menu.h"
#include "tests/gui/layoutcheck.h"
#include "tests/gui/samplegame.h"
#include "tests/support/temphome.h"
#include "ui/lang.h"

namespace {

// Resource folder of the source tree. The trailing slash lets file names be appended directly.
const QString kResources = QStringLiteral(VELOR_SOURCE_DIR "/resources/");

// Runs a modal dialog's code and checks the dialog once its loop is up,
// then closes it.
std::vector<TLayoutFault> CheckModal(const std::function<void()>& run)
{
    // Installed on the application, this filter sees the Show event of every widget, including
    // dialogs created inside run().
    class TCatcher : public QObject {
      public:
        std::vector<TLayoutFault> Faults;
        bool Seen = false;

      protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* d = qobject_cast<QDialog*>(watched);
            // Only the first modal dialog counts. Seen makes later ones, and every non-dialog or
            // modeless widget, pass through untouched.
            if (event->type() != QEvent::Show || !d || !d->isModal() || Seen)
                return false;
            Seen = true;
            // Queued, so the check runs after the Show event is delivered and the dialog's modal
            // loop is running. The QPointer turns the call into a no-op if the dialog is destroyed
            // first.
            QMetaObject::invokeMethod(
                this,
                [this, dialog = QPointer<QDialog>(d)] {
                    if (!dialog)
                        return;
                    Faults = FindCutOffControls(dialog);
                    // Rejecting ends the modal loop, which lets run() return.
                    dialog->reject();
                },
                Qt::QueuedConnection);
            // Returning false lets the Show event still reach the dialog.
            return false;
        }
    } catcher;
    QApplication::instance()->installEventFilter(&catcher);
    run();
    QApplication::instance()->removeEventFilter(&catcher);
    // If run() never shows a modal dialog, Faults stays empty. This check turns that into a
    // failure instead of a false pass.
    EXPECT_TRUE(catcher.Seen) << "no modal dialog came up";
    return catcher.Faults;
}

std::vector<TLayoutFault> CheckShown(QWidget& form)
{
    // processEvents lets layout and polish settle before measuring. Hiding afterwards leaves the
    // shared form as it was for the next case.
    form.show();
    QApplication::processEvents();
    std::vector<TLayoutFault> faults = FindCutOffControls(&form);
    form.hide();
    return faults;
}

// The front end of one player: the main window in a private home, with a
// sample jigsaw open so every dialog has something to show.
struct TFront {
    // Each front gets its own home folder, named by the tag.
    TTempHome home;
    TGame g;
    std::unique_ptr<TMainWindow> window;

    explicit TFront(const std::string& tag) : home(tag)
    {
        // The window is built, sized, shown and given AfterShow before the sample opens, so
        // dialogs see a fully shown main window.
        window = std::make_unique<TMainWindow>(g, ExecutableDataDir());
        window->resize(1024, 700);
        window->show();
        window->AfterShow();
        QApplication::processEvents();
        // The result is stored, not asserted, because gtest's ASSERT macros need a function
        // returning void. The tests check opened.
        opened = OpenSample(*window, g, "aqua.vlr", 6, true);
    }
    bool opened = false;
};

// The fonts the forms are checked in: the desktop's as Qt found it, and a
// large desktop font (12 points), as a player who needs larger text sets.
enum TFontCase { DESKTOP_FONT, LARGE_FONT };

void UseFont(TFontCase font)
{
    // Captured on the first call, before any test changes the font, so every later call compares
    // against the desktop font.
    static const QFont desktop = QApplication::font();
    QFont wanted = desktop;
    // The large case changes only the point size, keeping the desktop's family and style.
    if (font == LARGE_FONT)
        wanted.setPointSize(12);
    // The font is set only when it differs, so a repeated call sends no font-change event through
    // every widget.
    if (QApplication::font() != wanted)
        QApplication::setFont(wanted);
}

// Opens the main window's shared directory dialog in the given mode and selects the page that page
// returns. A null page keeps the one Activate chose. The dialog is closed again with Cancel.
std::vector<TLayoutFault> OpenDialogPage(TFront& f, int mode, QWidget* (*page)(TDirView&))
{
    TDirView& d = *f.window->DirView();
    // Clears any result left by the previous case.
    d.setResult(0);
    // In open mode the sample jigsaw in the user's jigsaw folder is preselected. Save mode starts
    // with no name.
    d.Activate(mode, mode == TDirView::MODE_OPEN ? f.g.Files.sUserJigDir + "aqua.vlr" : "");
    d.show();
    if (QWidget* p = page(d))
        d.PC_Pages->setCurrentWidget(p);
    QApplication::processEvents();
    std::vector<TLayoutFault> faults = FindCutOffControls(&d);
    d.B_Cancel->click();
    return faults;
}

// name labels the generated test. check returns the layout faults of one form in a given front.
struct TFormCase {
    const char* name;
    std::function<std::vector<TLayoutFault>(TFront&)> check;
};

const TFormCase kForms[] = {
    {"MainWindow",
     [](TFront& f) {
         // The main window's widgets are checked first. The painted toolbar buttons are then added
         // as extra faults.
         std::vector<TLayoutFault> faults = FindCutOffControls(f.window.get());
         // The toolbar's buttons are painted, not widgets.
         const TToolbar* bar = f.window->Toolbar();
         // Only visible buttons count. A button whose rectangle is not wholly inside the toolbar
         // is a fault.
         for (int i = 0; i < TOOLBAR_BUTTONS; ++i)
             if (f.g.Menu.buttons[i].visible && !bar->rect().contains(bar->ButtonRect(i)))
                 faults.push_back({QStringLiteral("TMainWindow"),
                                   QStringLiteral("toolbar button %1").arg(i),
                                   QStringLiteral("lies out of the toolbar")});
         return faults;
     }},
    {"ProgressPanel",
     [](TFront& f) {
         std::vector<TLayoutFault> faults;
         // Every progress caption of the language, in the panel.
         for (const LANG_ITEM& item : f.g.Lang.LangItems) {
             // rfind with a start of 0 tests only for the "Prog_" prefix.
             if (item.Key.rfind("Prog_", 0) != 0)
                 continue;
             f.window->ProgressShow(item.Text);
             auto* panel = f.window->findChild<TProgressPanel*>();
             // Without a panel nothing can be measured, so the case fails once and stops.
             if (!panel) {
                 ADD_FAILURE() << "no progress panel";
                 break;
             }
             for (TLayoutFault& fault : FindCutOffControls(f.window.get()))
                 faults.push_back(fault);
             // QFontMetrics::size splits the text at newlines, so a caption of several lines needs
             // their combined height.
             const QSize need = panel->fontMetrics().size(0, QString::fromStdString(item.Text));
             const QRect room = panel->CaptionRect();
             // A caption too wide or too tall for CaptionRect is a fault, even when no widget
             // looks cut off.
             if (need.width() > room.width() || need.height() > room.height())
                 faults.push_back(
                     {QStringLiteral("TProgressPanel"), QString::fromStdString(item.Key),
                      QStringLiteral("caption needs %1, has %2")
                          .arg(layoutcheck::SizeText(need), layoutcheck::SizeText(room.size()))});
             // The panel is hidden before the next caption, so each caption is measured on its
             // own.
             f.window->ProgressHide();
         }
         return faults;
     }},
    {"OpenDialogJigsaws",
     [](TFront& f) {
         return OpenDialogPage(f, TDirView::MODE_OPEN, [](TDirView& d) { return d.TS_Jigs; });
     }},
    {"OpenDialogSavedGames",
     [](TFront& f) {
         return OpenDialogPage(f, TDirView::MODE_OPEN, [](TDirView& d) { return d.TS_Games; });
     }},
    {"OpenDialogLevelPage",
     [](TFront& f) {
         return OpenDialogPage(f, TDirView::MODE_OPEN,
                               [](TDirView& d) -> QWidget* { return d.LevelPage(); });
     }},
    {"OpenDialogWithSeed",
     [](TFront& f) {
         // The seed panel is shown by hand, so the jigsaw page is checked with it taking room.
         return OpenDialogPage(f, TDirView::MODE_OPEN, [](TDirView& d) {
             d.P_Seed->show();
             return d.TS_Jigs;
         });
     }},
    {"SaveDialog",
     [](TFront& f) {
         return OpenDialogPage(f, TDirView::MODE_SAVE,
                               [](TDirView&) -> QWidget* { return nullptr; });
     }},
    {"InfoDialog",
     [](TFront& f) {
         // Filled with the dir view's own shape and border names. adjustSize then resizes the
         // dialog to fit the filled text before checking.
         TInfoDialog& info = *f.window->InfoDialog();
         info.Fill(f.window->DirView()->ShapeNames(), f.window->DirView()->BorderNames());
         info.adjustSize();
         return CheckShown(info);
     }},
    {"AboutBox",
     [](TFront& f) {
         TAboutForm about(f.g, false, f.window.get());
         return CheckShown(about);
     }},
    {"Splash",
     [](TFront& f) {
         TAboutForm splash(f.g, true);
         return CheckShown(splash);
     }},
    {"Credits",
     [](TFront& f) {
         TCreditsDialog credits(f.g, f.window.get());
         return CheckShown(credits);
     }},
    {"QuickHelp", [](TFront& f) { return CheckShown(*f.window->QuickHelp()); }},
    {"ColourPickerForAllWindows",
     [](TFront& f) {
         // Two states of the picker: one with textures, the all-windows target and a default
         // colour set, and one without textures for a single window.
         TF_ColorPicker picker(f.window.get(), f.g.Lang, f.g.Field.bkgButtons);
         picker.State().ShowTextures = true;
         picker.State().PickerTarget = PICK_TARGET_ALL_WINS;
         picker.State().DefColors[0] = DEFAULT_BKG;
         return CheckShown(picker);
     }},
    {"ColourPickerForOneWindow",
     [](TFront& f) {
         TF_ColorPicker picker(f.window.get(), f.g.Lang, f.g.Field.bkgButtons);
         picker.State().ShowTextures = false;
         picker.State().PickerTarget = 0;
         return CheckShown(picker);
     }},
    {"DownloadDialog", [](TFront& f) { return CheckShown(*f.window->DownloadDialog()); }},
    {"MessageBox",
     [](TFront& f) {
         // The longest text of the language, with the most buttons.
         std::string longest;
         // Longest by byte count, the length std::string gives.
         for (const LANG_ITEM& item : f.g.Lang.LangItems)
             if (item.Text.size() > longest.size())
                 longest = item.Text;
         return CheckModal([&] {
             ShowMessageBox(f.window.get(), BreakLines(longest),
                            MSG_YESNOCANCEL | MSG_ICONQUESTION);
         });
     }},
    {"FinishDialog", [](TFront& f) { return CheckModal([&] { f.window->ShowFinishDialog(); }); }},
    {"OptionsDialog",
     [](TFront& f) {
         // Every page in turn, the test panel shown on the last.
         TF_Options& d = *f.window->OptionsDialog();
         // Load fills the controls before the pages are checked.
         d.Load();
         std::vector<TLayoutFault> faults;
         for (int i = 0; i < d.PC_Pages->count(); ++i) {
             d.PC_Pages->setCurrentIndex(i);
             // The test panel is switched on only for the last page. It then stays on until the
             // toggle after the loop.
             if (i + 1 == d.PC_Pages->count())
                 d.ToggleTestPanel();
             for (TLayoutFault& fault : CheckShown(d))
                 faults.push_back(fault);
         }
         // Switches the test panel back off, because the dialog belongs to a front shared by later
         // tests.
         d.ToggleTestPanel();
         return faults;
     }},
    {"HelpViewer",
     [](TFront& f) {
         THelpViewer viewer;
         // The viewer opens the contents page in the help file's own folder, with that file's name
         // passed as the third argument.
         const QFileInfo start(QString::fromStdString(f.g.Files.sHelpFile));
         viewer.ShowPage(start.absolutePath(), QStringLiteral("cont-holvane.htm"),
                         start.fileName());
         return CheckShown(viewer);
     }},
};

class FormLayout : public testing::TestWithParam<std::tuple<TFontCase, TFormCase>> {
  protected:
    // One front per font, made in it (the forms place their controls once,
    // in the font they are built with), shared by the suite's tests.
    static TFront& Front(TFontCase font)
    {
        // The font is set before the front is looked up or built, so a new front is made in it and
        // a reused one is checked in the font it was made in.
        UseFont(font);
        if (!fronts_[font]) {
            fronts_[font] =
                std::make_unique<TFront>(font == LARGE_FONT ? "layout-large" : "layout");
            // made_ keeps the creation order, so TearDownTestSuite can undo the fronts in reverse.
            made_.push_back(font);
        }
        return *fronts_[font];
    }
    static void TearDownTestSuite()
    {
        // Each home puts back the environment it found: the last made goes first.
        while (!made_.empty()) {
            fronts_[made_.back()].reset();
            made_.pop_back();
        }
        // Puts the desktop font back for the suites that follow.
        UseFont(DESKTOP_FONT);
    }

  private:
    // Indexed by TFontCase: DESKTOP_FONT is 0 and LARGE_FONT is 1, so at most two fronts ever
    // exist.
    static inline std::unique_ptr<TFront> fronts_[2];
    static inline std::vector<TFontCase> made_;
};

TEST_P(FormLayout, NoControlIsCutOff)
{
    const auto& [font, form] = GetParam();
    TFront& f = Front(font);
    // Without the sample jigsaw the dialogs would have nothing to show, so the form check is
    // skipped.
    ASSERT_TRUE(f.opened);
    const std::vector<TLayoutFault> faults = form.check(f);
    EXPECT_TRUE(faults.empty()) << "at a device pixel ratio of " << PictureRatio(f.window.get())
                                << ", in " << QApplication::font().toString().toStdString() << ":\n"
                                << FaultsText(faults);
}

// Two fonts times the 19 forms give 38 tests, named for example "InfoDialog" and
// "LargeFont_InfoDialog".
INSTANTIATE_TEST_SUITE_P(EveryForm, FormLayout,
                         testing::Combine(testing::Values(DESKTOP_FONT, LARGE_FONT),
                                          testing::ValuesIn(kForms)),
                         [](const testing::TestParamInfo<std::tuple<TFontCase, TFormCase>>& c) {
                             return std::string(std::get<0>(c.param) == LARGE_FONT ? "LargeFont_"
                                                                                   : "") +
                                    std::get<1>(c.param).name;
                         });

// Every form again in each language the game ships, switched to at run
// time as the options dialog does, in both fonts.
std::vector<std::string> ShippedLanguages()
{
    // Runs when the suite is instantiated, before any test, scanning the source tree's language
    // folder. Each file base becomes one test name.
    TGame g;
    ScanLanguages(g.Lang, std::string(VELOR_SOURCE_DIR) + "/data/language/");
    std::vector<std::string> names;
    for (const LANG_INFO& info : g.Lang.LangList)
        names.push_back(info.FileBase);
    return names;
}

class LanguageLayout : public testing::TestWithParam<std::tuple<TFontCase, std::string>> {};

TEST_P(LanguageLayout, NoControlIsCutOff)
{
    const auto& [font, lang] = GetParam();
    UseFont(font);
    // A fresh front per language and font, unlike FormLayout's shared fronts, so no language
    // carries over to the next test.
    TFront f("layout-" + lang);
    ASSERT_TRUE(f.opened);
    // Load, record as current, then translate the open forms, the steps the options dialog is
    // described as taking.
    ASSERT_TRUE(LoadLanguage(f.g, LangFilePath(f.g.Files, lang)));
    f.g.Lang.sCurLang = lang;
    f.window->TranslateForms();
    // Every form runs inside one test. Each failure names the form, the language and the font.
    for (const TFormCase& form : kForms) {
        const std::vector<TLayoutFault> faults = form.check(f);
        EXPECT_TRUE(faults.empty()) << form.name << " in " << lang << ", "
                                    << QApplication::font().toString().toStdString() << ":\n"
                                    << FaultsText(faults);
    }
    // Puts the desktop font back so the next language test starts unchanged.
    UseFont(DESKTOP_FONT);
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, LanguageLayout,
                         testing::Combine(testing::Values(DESKTOP_FONT, LARGE_FONT),
                                          testing::ValuesIn(ShippedLanguages())),
                         [](const testing::TestParamInfo<std::tuple<TFontCase, std::string>>& c) {
                             return std::string(std::get<0>(c.param) == LARGE_FONT ? "LargeFont_"
                                                                                   : "") +
                                    std::get<1>(c.param);
                         });

// ---------------------------------------------------------------- the checker

// A game with the English texts and the resources of the source tree.
void LoadEnglish(TGame& g)
{
    // The trailing slash lets file names be appended. A failed ASSERT on the next line ends only
    // this function; the calling test goes on.
    g.Files.sExeDir = std::string(VELOR_SOURCE_DIR) + "/";
    ASSERT_TRUE(LoadLanguage(g, std::string(VELOR_SOURCE_DIR) + "/data/language/english.lng"));
}

// what labels the trace, control is the object name the fault must give, and plant spoils one
// control of a shown form.
struct TPlant {
    const char* what;
    const char* control;
    std::function<void(QWidget& form)> plant;
};

// Each plant in a fresh form that starts without a fault: afterwards the
// checker names exactly the planted control of that form.
template <class Form, class Make, std::size_t N>
void ExpectEachPlantNamed(const TPlant (&plants)[N], const char* formName, Make make)
{
    // Every plant gets a freshly made form. A form already faulty before the plant stops the test,
    // so each plant's fault is seen alone.
    for (const TPlant& p : plants) {
        SCOPED_TRACE(p.what);
        std::unique_ptr<Form> form = make();
        form->show();
        QApplication::processEvents();
        // Comparing FaultsText with "" prints any unexpected faults when the form is not clean.
        ASSERT_EQ(FaultsText(FindCutOffControls(form.get())), "");
        p.plant(*form);
        const std::vector<TLayoutFault> faults = FindCutOffControls(form.get());
        // Exactly one fault: the plant may not disturb any other control.
        ASSERT_EQ(faults.size(), 1u) << FaultsText(faults);
        EXPECT_EQ(faults[0].Form, QString::fromLatin1(formName));
        EXPECT_EQ(faults[0].Control, QString::fromLatin1(p.control));
    }
}

template <class W> W* Named(QWidget& form, const char* name)
{
    return form.findChild<W*>(QString::fromLatin1(name));
}

TEST(LayoutCheck, NamesAControlMadeTooSmallOnPurpose)
{
    UseFont(DESKTOP_FONT);
    TGame g;
    LoadEnglish(g);
    const TPlant plants[] = {
        {"a button narrower than its text", "B_Ok",
         [](QWidget& f) {
             auto* b = Named<QPushButton>(f, "B_Ok");
             // Half the width of the button's text.
             b->resize(b->fontMetrics().horizontalAdvance(b->text()) / 2, b->height());
         }},
        {"a label lower than its line", "L_Thanks",
         [](QWidget& f) {
             auto* l = Named<QLabel>(f, "L_Thanks");
             // Half the height of one line of the label's font.
             l->resize(l->width(), l->fontMetrics().height() / 2);
         }},
        {"a button moved half out of the form", "B_Ok",
         [](QWidget& f) {
             auto* b = Named<QPushButton>(f, "B_Ok");
             // Placed so the right half of the button lies past the form's right edge.
             b->move(f.width() - b->width() / 2, b->y());
         }},
    };
    // The fault is expected to name the credits dialog "TF_Credits".
    ExpectEachPlantNamed<TCreditsDialog>(plants, "TF_Credits",
                                         [&] { return std::make_unique<TCreditsDialog>(g); });
}

TEST(LayoutCheck, NamesAWrappedTextOrAPictureWithoutRoom)
{
    UseFont(DESKTOP_FONT);
    TGame g;
    LoadEnglish(g);
    const TPlant plants[] = {
        {"a wrapped text in a label of one line", "L_MoveOW",
         [](QWidget& f) {
             auto* l = Named<QLabel>(f, "L_MoveOW");
             // One line high and as wide as "counterclockwise", leaving no room for the label's
             // text once it wraps.
             l->resize(l->fontMetrics().horizontalAdvance(QStringLiteral("counterclockwise")),
                       l->fontMetrics().height());
         }},
        {"a picture in a smaller label", "I_Open",
         [](QWidget& f) {
             auto* l = Named<QLabel>(f, "I_Open");
             // Eight pixels narrower than the label's laid-out width, so the picture no longer
             // fits.
             l->resize(l->width() - 8, l->height());
         }},
    };
    ExpectEachPlantNamed<TQuickHelp>(plants, "TF_Help",
                                     [&] { return std::make_unique<TQuickHelp>(g, nullptr); });
}

TEST(LayoutCheck, NamesEachKindOfControlWithoutRoom)
{
    UseFont(DESKTOP_FONT);
    const struct {
        const char* what;
        const char* control; // the control the fault names
        // Adds one spoiled control of its kind to the bare test form.
        std::function<void(QWidget& form)> make;
    } kinds[] = {
        {"a drop-down list narrower than its items", "CB_Mode",
         [](QWidget& f) {
             auto* c = new QComboBox(&f);
             c->setObjectName(QStringLiteral("CB_Mode"));
             c->addItems({QStringLiteral("Only the new jigsaws"), QStringLiteral("All")});
             // 50 pixels wide, less than the width of "Only the new jigsaws".
             c->setGeometry(10, 10, 50, c->sizeHint().height());
         }},
        {"a line edit lower than its text", "E_Name",
         [](QWidget& f) {
             auto* e = new QLineEdit(QStringLiteral("name"), &f);
             e->setObjectName(QStringLiteral("E_Name"));
             // Half a line of text high.
             e->setGeometry(10, 10, 120, e->fontMetrics().height() / 2);
         }},
        {"a check box narrower than its caption", "CB_Show",
         [](QWidget& f) {
             auto* c = new QCheckBox(QStringLiteral("Show this box at start"), &f);
             c->setObjectName(QStringLiteral("CB_Show"));
             // 60 pixels wide, less than the width of the caption.
             c->setGeometry(10, 10, 60, c->sizeHint().height());
         }},
        {"a group box narrower than its title", "GB_Thumb",
         [](QWidget& f) {
             auto* g = new QGroupBox(QStringLiteral("A title longer than its box"), &f);
             g->setObjectName(QStringLiteral("GB_Thumb"));
             // 40 pixels wide, less than the width of the title.
             g->setGeometry(10, 10, 40, 80);
         }},
        {"tabs wider than their page control", "qt_tabwidget_tabbar",
         [](QWidget& f) {
             // Named PC_Pages, yet the fault is expected to name the tab bar, which carries Qt's
             // own object name "qt_tabwidget_tabbar". The three tabs cannot fit in 120 pixels.
             auto* t = new QTabWidget(&f);
             t->setObjectName(QStringLiteral("PC_Pages"));
             for (const char* name : {"Jigsaws", "Saved Games", "Piece Size and Shape"})
                 t->addTab(new QWidget, QString::fromLatin1(name));
             t->setGeometry(10, 10, 120, 90);
         }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        QWidget form;
        form.setObjectName(QStringLiteral("TF_Test"));
        form.resize(320, 200);
        k.make(form);
        form.show();
        QApplication::processEvents();
        const std::vector<TLayoutFault> faults = FindCutOffControls(&form);
        // At least one fault is required, and every fault must name the planted control.
        ASSERT_FALSE(faults.empty());
        for (const TLayoutFault& f : faults)
            EXPECT_EQ(f.Control, QString::fromLatin1(k.control)) << FaultsText(faults);
    }
}

// ---------------------------------------------------------------- pictures

// What a widget shows when drawn at ratio device pixels per logical pixel,
// over a ground of magenta.
QImage Rendered(QWidget& w, qreal ratio)
{
    // The pixmap has the widget's size times the ratio in device pixels: a 100×40 widget at 1.5
    // gives 150×60. setDevicePixelRatio lets render draw in logical coordinates.
    QPixmap pm((QSizeF(w.size()) * ratio).toSize());
    pm.setDevicePixelRatio(ratio);
    // Magenta marks every pixel the widget does not paint.
    pm.fill(Qt::magenta);
    w.render(&pm);
    // RGB32 lets images be compared with == against skins converted to the same format.
    return pm.toImage().convertToFormat(QImage::Format_RGB32);
}

QImage Part(const QImage& img, const QRect& logical, int ratio)
{
    // Maps a logical rectangle to device pixels: (10, 5, 29×29) at ratio 2 becomes (20, 10,
    // 58×58).
    return img.copy(QRect(logical.topLeft() * ratio, logical.size() * ratio));
}

const int kRatios[] = {1, 2};

TEST(HiDpiPictures, APictureTakesItsTwinOnlyWhereThereAreMoreDevicePixels)
{
    const QString file = kResources + "toolbar.png";
    const struct {
        qreal ratio;
        QSize size;   // in device pixels
        // The loaded image's devicePixelRatio: at most 2, and 1 below ratio 1.
        qreal pixels; // device pixels per pixel
    } cases[] = {
        {0.75, QSize(661, 91), 1},   {1, QSize(661, 91), 1},   {1.25, QSize(826, 114), 1.25},
        {1.5, QSize(992, 137), 1.5}, {2, QSize(1322, 182), 2}, {3, QSize(1322, 182), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        const QImage img = LoadPicture(file, c.ratio);
        EXPECT_EQ(img.size(), c.size);
        EXPECT_EQ(img.devicePixelRatio(), c.pixels);
        // Drawn, it keeps its place: the 1x picture's size in pixels.
        EXPECT_EQ(img.deviceIndependentSize().toSize(), QSize(661, 91));
    }
    // A twin of another size is not this picture's: the 1x one is drawn.
    const QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString dir = temp.path() + "/";
    ASSERT_TRUE(QImage(file).save(dir + "skin.png"));
    // With no twin beside it, ratio 2 still gives the 1x picture.
    EXPECT_EQ(LoadPicture(dir + "skin.png", 2).size(), QSize(661, 91));
    // A twin of 1000×100 is not twice 661×91, so it is ignored.
    ASSERT_TRUE(QImage(file).scaled(1000, 100).save(dir + "skin@2x.png"));
    EXPECT_EQ(LoadPicture(dir + "skin.png", 2).size(), QSize(661, 91));
    // A missing file gives a null image, not a fallback picture.
    EXPECT_TRUE(LoadPicture(dir + "missing.png", 2).isNull());
}

TEST(HiDpiPictures, DragCursorsAndDrawnIconsHaveTheDevicePixels)
{
    for (int ratio : kRatios) {
        SCOPED_TRACE(ratio);
        const QCursor cursor =
            PictureCursor(kResources + "drag-a.png", QPoint(8, 8), ratio, Qt::ClosedHandCursor);
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
        // The cursor picture has 24×24 logical pixels times the ratio, while the hot spot stays at
        // logical (8, 8) at both ratios.
        EXPECT_EQ(cursor.pixmap().size(), QSize(24, 24) * ratio);
        EXPECT_EQ(cursor.hotSpot(), QPoint(8, 8));
        const QPixmap help = HelpIcon().pixmap(QSize(28, 28), ratio);
        EXPECT_EQ(help.size(), QSize(28, 28) * ratio);
        EXPECT_EQ(help.devicePixelRatio(), ratio);
    }
    // A cursor picture that cannot be loaded falls back to the given shape, here the closed hand.
    EXPECT_EQ(
        PictureCursor(kResources + "no-such-cursor.png", QPoint(8, 8), 2, Qt::ClosedHandCursor)
            .shape(),
        Qt::ClosedHandCursor);
    // The disabled look is a greyed drawing, not the same picture.
    EXPECT_NE(HelpIcon().pixmap(QSize(28, 28), 2, QIcon::Disabled).toImage(),
              HelpIcon().pixmap(QSize(28, 28), 2).toImage());
}

TEST(HiDpiPictures, ToolbarButtonsComeFromTheSkinOfTheRatio)
{
    TGame g;
    // MenuInit fills g.Menu, whose button entries the test reads for the skin column.
    MenuInit(g);
    TToolbar bar(g);
    ASSERT_TRUE(bar.LoadSkins(kResources));
    bar.resize(1024, TOOLBAR_HEIGHT);
    bar.Layout(1024, false);
    // The Open button's column in the skin strip.
    const int column = g.Menu.buttons[BI_Open].skinIndex;
    for (int ratio : kRatios) {
        SCOPED_TRACE(ratio);
        const QString file =
            ratio == 1 ? kResources + "toolbar.png" : TwinPath(kResources + "toolbar.png");
        const QImage skin = QImage(file).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(skin.size(), QSize(661, 91) * ratio);
        const QImage shown = Rendered(bar, ratio);
        // The normal look of the Open button, pixel for pixel.
        EXPECT_TRUE(Part(shown, bar.ButtonRect(BI_Open), ratio) ==
                    Part(skin, QRect(30 * column + 1, 1, 29, 29), ratio))
            << "the Open button is not the skin's picture";
    }
}

TEST(HiDpiPictures, TwinsAreTwiceTheSizeAndTheSamePicture)
{
    for (const char* name :
         {"toolbar.png", "level-borders.png", "level-mix.png", "level-rotation.png",
          "level-fit.png", "level-shape-texture.png", "drag-a.png", "drag-b.png"}) {
        SCOPED_TRACE(name);
        // ARGB32 keeps alpha, so transparency counts in the comparison too.
        const QImage once = QImage(kResources + name).convertToFormat(QImage::Format_ARGB32);
        const QImage twice =
            QImage(TwinPath(kResources + name)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(once.isNull());
        ASSERT_EQ(twice.size(), once.size() * 2);
        // Brought down to the 1x size, the twin is the same drawing, but
        // for antialiased edges.
        const QImage down =
            twice.scaled(once.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int far = 0;
        for (int y = 0; y < once.height(); ++y)
            for (int x = 0; x < once.width(); ++x) {
                const QRgb a = once.pixel(x, y), b = down.pixel(x, y);
                const int d =
                    std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                // A pixel counts as far when any channel, alpha included, differs by more than 96.
                far += d > 96;
            }
        // Fewer than one pixel in twenty may be far: for 661×91 = 60151 pixels, fewer than 3007.
        EXPECT_LT(far, once.width() * once.height() / 20);
    }
}

TEST(HiDpiPictures, LevelPagePicturesComeFromTheirTwins)
{
    TGame g;
    LoadEnglish(g);
    // Background colour of the page, 240, 240, 240.
    TLevelPage page(g, VELOR_SOURCE_DIR "/resources/", ColorRGB(240, 240, 240));
    page.resize(800, 560);
    for (int ratio : kRatios) {
        SCOPED_TRACE(ratio);
        const QString file = kResources + "level-rotation.png";
        const QImage source =
            QImage(ratio == 1 ? file : TwinPath(file)).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(source.size(), QSize(96, 64) * ratio);
        // The rotation picture's label is rendered alone, at the page's size of 800×560.
        const QImage shown = Rendered(*page.I_Rotation, ratio);
        ASSERT_EQ(shown.size(), source.size());
        // The picture as drawn, its white ground left clear.
        int differing = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const QRgb s = source.pixel(x, y);
                // Pure white in the source is expected to show as the magenta ground, so white
                // must be left unpainted. Every other pixel must match exactly.
                const QRgb expected = (s & 0xFFFFFF) == 0xFFFFFF ? qRgb(255, 0, 255) : s;
                differing += shown.pixel(x, y) != expected;
            }
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
