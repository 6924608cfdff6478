// The quick help, the about form in both of its roles and the credits, on
// the offscreen platform.
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "gui/about.h"
#include "gui/credits.h"
#include "gui/quickhelp.h"
#include "play/menu.h"
#include "ui/lang.h"

namespace fs = std::filesystem;

namespace {

// Built from the VELOR_SOURCE_DIR definition with a trailing slash, so that file names can be
// appended directly.
const std::string kSourceDir = std::string(VELOR_SOURCE_DIR) + "/";
const std::string kDataDir = kSourceDir + "data/";

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, and
// LoadEnglish asserts against that case.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A game with the English texts loaded and the toolbar skin of the source
// tree.
void LoadEnglish(TGame& g)
{
    // Points the executable folder at the source tree, where the quick help finds
    // resources/toolbar.png for its button pictures.
    g.Files.sExeDir = kSourceDir;
    const std::string lng = ReadFile(kDataDir + "language/english.lng");
    ASSERT_FALSE(lng.empty());
    LoadLanguageMemory(g.Lang, lng);
}

// Changes the first item with this section and key, or appends a new one when none exists. Tests
// can then alter one text and call Translate again.
void SetLangText(TGame& g, int section, const std::string& key, const std::string& text)
{
    for (LANG_ITEM& item : g.Lang.LangItems) {
        if (item.Section == section && item.Key == key) {
            item.Text = text;
            return;
        }
    }
    g.Lang.LangItems.push_back({section, key, text});
}

// One past the last pixel column (x + width). QRect::right() would be one less.
int Right(const QWidget* w)
{
    return w->x() + w->width();
}

// One past the last pixel row (y + height), matching Right.
int Bottom(const QWidget* w)
{
    return w->y() + w->height();
}

// Records the key events that reach it.
class TKeyCounter : public QWidget {
  public:
    // The defaulted == lets EXPECT_EQ compare whole vectors. PrintTo makes gtest print a mismatch
    // as press or release with the key and modifiers in hex.
    struct TKey {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool operator==(const TKey&) const = default;
        friend void PrintTo(const TKey& k, std::ostream* os)
        {
            *os << (k.type == QEvent::KeyPress ? "press " : "release ") << std::hex << k.key
                << " mod " << k.modifiers.toInt() << std::dec;
        }
    };
    std::vector<TKey> keys;

  protected:
    // Presses and releases are recorded alike, in arrival order, so tests can check both the
    // sequence and that nothing arrives twice.
    void keyPressEvent(QKeyEvent* e) override
    {
        keys.push_back({e->type(), e->key(), e->modifiers()});
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        keys.push_back({e->type(), e->key(), e->modifiers()});
    }
};

// Every quick help in these tests is given target as its key target and the English texts of g.
class SmallDialogsQuickHelp : public testing::Test {
  protected:
    void SetUp() override { LoadEnglish(g); }
    TGame g;
    TKeyCounter target;
};

TEST_F(SmallDialogsQuickHelp, EnglishTextsKeepCloseBesideTheCheckBox)
{
    TQuickHelp help(g, &target);
    help.Translate();
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Quick Help"));
    EXPECT_EQ(help.CB_Show->text(), QStringLiteral("Show this box at start"));
    EXPECT_EQ(help.B_Close->text(), QStringLiteral("Close"));
    EXPECT_EQ(help.L_Click->text(), QStringLiteral("Click buttons"));
    EXPECT_EQ(help.L_Switch->text(), QStringLiteral("To switch between windows"));
    EXPECT_EQ(help.L_Ctrl->text(), QStringLiteral("+Ctrl or"));
    EXPECT_EQ(help.L_Ctrl1->text(), help.L_Ctrl->text());

    // Close sits on the check box's row, and the box reaches to 16 pixels before Close. For a box
    // at x 8 and Close at x 200, the box is 176 wide.
    EXPECT_EQ(help.B_Close->y(), help.CB_Show->y());
    EXPECT_EQ(help.CB_Show->width(), help.B_Close->x() - help.CB_Show->x() - 16);
    EXPECT_LE(Right(help.CB_Show), help.B_Close->x());
    // The form ends 9 pixels below Close, and the window takes the form's size exactly.
    EXPECT_EQ(help.P_Form->height(), Bottom(help.B_Close) + 9);
    EXPECT_EQ(help.size(), help.P_Form->size());
    // Nothing of the form lies outside it.
    for (const QWidget* w : help.P_Form->findChildren<QWidget*>())
        EXPECT_TRUE(help.P_Form->rect().contains(w->geometry())) << w->objectName().toStdString();

    // The rotation rows follow "+Ctrl or".
    for (const QWidget* wheel : {help.I_Wheel, help.I_Wheel1})
        EXPECT_EQ(wheel->x(), Right(help.L_Ctrl) + 5);
    for (const QWidget* rotate : {help.L_RotateCW, help.L_RotateCCW}) {
        // Each rotation text starts 18 pixels past the wheel picture and ends 10 pixels short of
        // Shape1's right edge.
        EXPECT_EQ(rotate->x(), Right(help.I_Wheel) + 18);
        EXPECT_EQ(Right(rotate), Right(help.Shape1) - 10);
    }
}

TEST_F(SmallDialogsQuickHelp, LongCheckBoxCaptionMovesCloseBelowAndBack)
{
    TQuickHelp help(g, &target);
    help.Translate();
    // Height and Close position taken with the short English caption, as the base for every case
    // below.
    const int shortHeight = help.height();
    const int closeLeft = help.B_Close->x();

    const std::string longCaption =
        "Show this little window with its reminders every time the game starts";
    // The cases in order, each laid out after the one before.
    const struct {
        std::string caption;
        bool below;
    } cases[] = {
        {longCaption, true}, {"Show this box at start", false},
        {longCaption, true}, {longCaption, true}, // a second layout keeps the result
        {"", false},
    };
    // The same window is laid out again for each case. Going back to a short caption must undo the
    // move, and a repeated long one must give the same result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        SetLangText(g, LS_QUICK_HELP, "CB_Show", c.caption);
        help.Translate();
        // Close never moves sideways, only down and back up.
        EXPECT_EQ(help.B_Close->x(), closeLeft);
        if (c.below) {
            EXPECT_EQ(help.CB_Show->width(), help.P_Form->width() - 16);
            EXPECT_EQ(help.B_Close->y(), Bottom(help.CB_Show) + 9);
            // The window grows by exactly the box's height plus the 9 pixel gap, for example 20 +
            // 9 = 29 pixels for a box 20 high.
            EXPECT_EQ(help.height(), shortHeight + help.CB_Show->height() + 9);
        } else {
            EXPECT_EQ(help.B_Close->y(), help.CB_Show->y());
            EXPECT_EQ(help.CB_Show->width(), closeLeft - help.CB_Show->x() - 16);
            EXPECT_EQ(help.height(), shortHeight);
        }
        EXPECT_EQ(help.P_Form->height(), Bottom(help.B_Close) + 9);
        EXPECT_EQ(help.size(), help.P_Form->size());
        EXPECT_TRUE(help.P_Form->rect().contains(help.B_Close->geometry()));
    }
}

TEST_F(SmallDialogsQuickHelp, LongerCtrlTextMovesTheWheelsAndNarrowsTheRotationTexts)
{
    TQuickHelp help(g, &target);
    help.Translate();
    const int wheel = help.I_Wheel->x();
    const int rotateW = help.L_RotateCW->width();
    const int rotateRight = Right(help.L_RotateCW);

    // A longer text, to show the layout adapts to the label's new width.
    SetLangText(g, LS_QUICK_HELP, "L_Ctrl", "+Ctrl or else");
    help.Translate();
    // The second "+Ctrl or" label is given the same text.
    EXPECT_EQ(help.L_Ctrl1->text(), QStringLiteral("+Ctrl or else"));
    EXPECT_GT(help.I_Wheel->x(), wheel);
    EXPECT_EQ(help.I_Wheel1->x(), help.I_Wheel->x());
    EXPECT_EQ(help.I_Wheel->x(), Right(help.L_Ctrl) + 5);
    EXPECT_LT(help.L_RotateCW->width(), rotateW);
    // The rotation texts keep their right edge, so they get narrower by as much as the wheels
    // moved right.
    EXPECT_EQ(Right(help.L_RotateCW), rotateRight);
    EXPECT_EQ(help.L_RotateCCW->geometry().left(), help.L_RotateCW->geometry().left());
}

TEST_F(SmallDialogsQuickHelp, EscapeAndCloseHideWithoutFreeing)
{
    const struct {
        const char* name;
        std::function<void(TQuickHelp&)> act;
    } cases[] = {
        {"Escape on the form", [](TQuickHelp& h) { QTest::keyClick(&h, Qt::Key_Escape); }},
        {"Escape on Close", [](TQuickHelp& h) { QTest::keyClick(h.B_Close, Qt::Key_Escape); }},
        {"Escape on the check box",
         [](TQuickHelp& h) { QTest::keyClick(h.CB_Show, Qt::Key_Escape); }},
        {"Close clicked", [](TQuickHelp& h) { QTest::mouseClick(h.B_Close, Qt::LeftButton); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // QPointer becomes null if the window is destroyed, which shows whether hiding it also
        // freed it.
        QPointer<TQuickHelp> help = new TQuickHelp(g, &target);
        help->show();
        ASSERT_TRUE(help->isVisible());
        c.act(*help);
        // Runs any deleteLater still waiting. A window that had scheduled its own deletion would
        // be gone before the check that follows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(help.isNull());
        EXPECT_FALSE(help->isVisible());
        // Escape is the window's own key, not the game's.
        for (const auto& k : target.keys)
            EXPECT_FALSE(k.type == QEvent::KeyPress && k.key == Qt::Key_Escape);
        // Shown again, it is the same window.
        help->show();
        EXPECT_TRUE(help->isVisible());
        // Freed by hand at the end of each case. The recorded keys are then cleared so the next
        // case starts from nothing.
        delete help;
        target.keys.clear();
    }
}

TEST_F(SmallDialogsQuickHelp, KeysReachTheKeyTargetOnce)
{
    using K = TKeyCounter::TKey;
    // Short names, so the expected sequences below fit on a line each.
    const auto P = QEvent::KeyPress;
    const auto R = QEvent::KeyRelease;
    const struct {
        const char* name;
        std::function<QWidget*(TQuickHelp&)> widget;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<K> expected;
    } cases[] = {
        {"letter on the form",
         [](TQuickHelp& h) { return &h; },
         Qt::Key_A,
         Qt::NoModifier,
         {{P, Qt::Key_A, Qt::NoModifier}, {R, Qt::Key_A, Qt::NoModifier}}},
        {"Ctrl+letter on the form",
         [](TQuickHelp& h) { return &h; },
         Qt::Key_W,
         Qt::ControlModifier,
         // The modifier's own key reaches the game as well.
         {{P, Qt::Key_Control, Qt::ControlModifier},
          {P, Qt::Key_W, Qt::ControlModifier},
          {R, Qt::Key_W, Qt::ControlModifier},
          {R, Qt::Key_Control, Qt::NoModifier}}},
        {"letter on the panel",
         [](TQuickHelp& h) { return h.P_Form; },
         Qt::Key_T,
         Qt::NoModifier,
         {{P, Qt::Key_T, Qt::NoModifier}, {R, Qt::Key_T, Qt::NoModifier}}},
        // Buttons let a letter's press travel on to the form and pass its
        // release on themselves: each reaches the game exactly once.
        {"letter on the check box",
         [](TQuickHelp& h) { return h.CB_Show; },
         Qt::Key_G,
         Qt::NoModifier,
         {{P, Qt::Key_G, Qt::NoModifier}, {R, Qt::Key_G, Qt::NoModifier}}},
        {"letter on Close",
         [](TQuickHelp& h) { return h.B_Close; },
         Qt::Key_I,
         Qt::ShiftModifier,
         {{P, Qt::Key_Shift, Qt::ShiftModifier},
          {P, Qt::Key_I, Qt::ShiftModifier},
          {R, Qt::Key_I, Qt::ShiftModifier},
          {R, Qt::Key_Shift, Qt::NoModifier}}},
        {"F1 on the form",
         [](TQuickHelp& h) { return &h; },
         Qt::Key_F1,
         Qt::NoModifier,
         {{P, Qt::Key_F1, Qt::NoModifier}, {R, Qt::Key_F1, Qt::NoModifier}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TQuickHelp help(g, &target);
        help.show();
        target.keys.clear();
        // QTest::keyClick sends the modifier's own press and release around the key when a
        // modifier is given. This is why the Ctrl and Shift cases expect four events.
        QTest::keyClick(c.widget(help), c.key, c.modifiers);
        EXPECT_EQ(target.keys, c.expected);
        // None of these keys closes the window.
        EXPECT_TRUE(help.isVisible());
    }
}

TEST_F(SmallDialogsQuickHelp, SpaceOnTheCheckBoxTogglesItAndReachesTheGameOnRelease)
{
    // Starts on, so the Space that toggles the box must turn the setting off.
    g.bQuickHelp = true;
    TQuickHelp help(g, &target);
    help.show();
    target.keys.clear();
    QTest::keyClick(help.CB_Show, Qt::Key_Space);
    // The box writes its new state straight into the game's setting.
    EXPECT_FALSE(help.CB_Show->isChecked());
    EXPECT_FALSE(g.bQuickHelp);
    // The box took the press for itself; the release goes on to the game.
    ASSERT_EQ(target.keys.size(), 1u);
    EXPECT_EQ(target.keys[0].type, QEvent::KeyRelease);
    EXPECT_EQ(target.keys[0].key, Qt::Key_Space);
}

TEST_F(SmallDialogsQuickHelp, NoKeyTargetIsHarmless)
{
    // No key target at all: keys on the form and on the box must simply go nowhere.
    TQuickHelp help(g, nullptr);
    help.show();
    QTest::keyClick(&help, Qt::Key_A);
    QTest::keyClick(help.CB_Show, Qt::Key_A);
    EXPECT_TRUE(help.isVisible());
    // A key target freed before the window is no longer used.
    auto* gone = new TKeyCounter;
    TQuickHelp help2(g, gone);
    delete gone;
    QTest::keyClick(&help2, Qt::Key_A);
    QTest::keyClick(help2.B_Close, Qt::Key_A);
}

TEST_F(SmallDialogsQuickHelp, CheckBoxMirrorsTheSetting)
{
    for (const bool initial : {false, true}) {
        SCOPED_TRACE(initial);
        g.bQuickHelp = initial;
        TQuickHelp help(g, &target);
        help.show();
        EXPECT_EQ(help.CB_Show->isChecked(), initial);
        // Clicks 8 pixels in, at half height, to land on the box rather than only the far end of
        // its text.
        QTest::mouseClick(help.CB_Show, Qt::LeftButton, {}, QPoint(8, help.CB_Show->height() / 2));
        EXPECT_EQ(g.bQuickHelp, !initial);
        help.hide();
        // The setting changed elsewhere (settings loaded): shown again, the
        // box follows it.
        g.bQuickHelp = initial;
        help.show();
        EXPECT_EQ(help.CB_Show->isChecked(), initial);
        EXPECT_EQ(g.bQuickHelp, initial);
    }
}

TEST_F(SmallDialogsQuickHelp, PlaceBesideTheMainWindow)
{
    TQuickHelp help(g, &target);
    // Frame sizes are used because PlaceBeside places the outer frame, not the client area.
    const int w = help.frameGeometry().width();
    const int h = help.frameGeometry().height();
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 100);
    const struct {
        QRect main;
        QPoint expected;
    } cases[] = {
        // Exactly wide enough: the help's left meets the main window's.
        {QRect(0, 0, w + 10, h), QPoint(0, 0)},
        {QRect(100, 50, w + 410, h + 200), QPoint(500, 150)},
        {QRect(-40, 20, w + 60, h + 1), QPoint(10, 20)},
        // A main window lower than the help: the division truncates toward
        // zero, so an odd difference of -1 keeps the tops equal.
        {QRect(30, 70, w + 10, h - 1), QPoint(30, 70)},
        {QRect(30, 70, w + 10, h - 3), QPoint(30, 69)},
        {QRect(0, 0, 800, 600), QPoint(790 - w, (600 - h) / 2)},
    };
    for (const auto& c : cases) {
        help.PlaceBeside(c.main);
        EXPECT_EQ(help.frameGeometry().topLeft(), c.expected)
            << c.main.x() << "," << c.main.y() << " " << c.main.width() << "x" << c.main.height();
    }
}

TEST_F(SmallDialogsQuickHelp, ToolbarPicturesAreTheToolbarsNormalButtons)
{
    // The columns agree with the toolbar's own table.
    TGame menuGame;
    // MenuInit fills the toolbar's own button table, which is then compared with the quick help's
    // columns.
    MenuInit(menuGame);
    const QImage skin = QImage(QString::fromStdString(kSourceDir + "resources/toolbar.png"))
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(skin.isNull());
    TQuickHelp help(g, &target);
    const struct {
        QLabel* picture;
        int button;
    } pictures[] = {
        {help.I_Open, BI_Open},  {help.I_Download, BI_Download}, {help.I_Menu, BI_App},
        {help.I_Side1, BI_Win1}, {help.I_Side2, BI_Win2},
    };
    std::set<int> columns;
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.picture->objectName().toStdString());
        // Each skin cell is 30 pixels wide, and a picture is its 29 by 29 inner part starting one
        // pixel in. Column 2, for example, is copied from x 61, y 1.
        const int column = TQuickHelp::SkinColumn(p.button);
        EXPECT_EQ(column, menuGame.Menu.buttons[p.button].skinIndex);
        columns.insert(column);
        const QImage shown = p.picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), QSize(29, 29));
        EXPECT_EQ(shown, skin.copy(30 * column + 1, 1, 29, 29));
        // The label's geometry must hold the whole picture placed at its top-left corner, so
        // nothing of it is cut off.
        EXPECT_TRUE(
            p.picture->geometry().contains(QRect(p.picture->geometry().topLeft(), shown.size())));
    }
    // Five distinct columns: no two pictures share a skin cell.
    EXPECT_EQ(columns.size(), 5u);
    // A button the quick help does not show has no column and gives -1.
    EXPECT_EQ(TQuickHelp::SkinColumn(BI_Save), -1);

    // The mouse pictures are drawn, and the lit button differs.
    const QImage right = help.I_MouseCW->pixmap().toImage();
    const QImage left = help.I_MouseCCW->pixmap().toImage();
    ASSERT_FALSE(right.isNull());
    EXPECT_NE(right, left);
    // The clockwise and the move picture are the same image.
    EXPECT_EQ(right, help.I_MouseMove->pixmap().toImage());
    EXPECT_NE(help.I_Wheel->pixmap().toImage(), help.I_Wheel1->pixmap().toImage());
}

TEST_F(SmallDialogsQuickHelp, MissingSkinLeavesThePicturesEmpty)
{
    // A folder that does not exist, so the skin file cannot be loaded.
    g.Files.sExeDir = (fs::temp_directory_path() / "velor-no-such-folder-xyz/").string();
    TQuickHelp help(g, &target);
    EXPECT_TRUE(help.I_Open->pixmap().isNull());
    EXPECT_TRUE(help.I_Side2->pixmap().isNull());
    // The wheel picture is drawn in code, so it still appears without the skin.
    EXPECT_FALSE(help.I_Wheel->pixmap().isNull());
}

// --- About -----------------------------------------------------------------

class SmallDialogsAbout : public testing::Test {
  protected:
    void SetUp() override { LoadEnglish(g); }
    TGame g;
};

TEST_F(SmallDialogsAbout, ContentsInBothRoles)
{
    // Runs once as the splash, with no frame and always on top, and once as the ordinary dialog.
    for (const bool splash : {true, false}) {
        SCOPED_TRACE(splash);
        TAboutForm form(g, splash);
        form.show();
        // The window takes the background picture's size, and the picture and the frame both cover
        // the whole window.
        EXPECT_EQ(form.size(), form.I_Bkg->pixmap().size());
        EXPECT_EQ(form.I_Bkg->geometry(), form.rect());
        EXPECT_EQ(form.B_Frame->geometry(), form.rect());
        EXPECT_EQ(form.B_Frame->isVisible(), splash);
        EXPECT_EQ(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), splash);
        EXPECT_EQ(form.windowFlags().testFlag(Qt::FramelessWindowHint), splash);
        if (!splash) {
            // Only the dialog role has a visible title bar, so the title is checked only there.
            EXPECT_EQ(form.windowTitle(), QStringLiteral("About Velor Jigsaw Holvane"));
        }
        EXPECT_EQ(form.L_Version->text(), QStringLiteral("Version " VELOR_VERSION));
        EXPECT_EQ(form.L_Date->text(), QStringLiteral(VELOR_RELEASE_DATE));
        EXPECT_EQ(form.L_Home->text(), QStringLiteral(VELOR_HOME_URL));
        EXPECT_EQ(form.L_Email->text(), QStringLiteral(VELOR_CONTACT));
        EXPECT_FALSE(form.L_Author->text().isEmpty());
        const std::pair<QLabel*, QLabel*> pairs[] = {
            {form.L_Version, form.L_VersionShadow}, {form.L_Author, form.L_AuthorShadow},
            {form.L_Home, form.L_HomeShadow},       {form.L_Email, form.L_EmailShadow},
            {form.L_Date, form.L_DateShadow},
        };
        std::set<int> tops;
        for (const auto& [label, shadow] : pairs) {
            SCOPED_TRACE(label->objectName().toStdString());
            EXPECT_EQ(label->width(), 260);
            // Each label is 260 wide and centred. Its x plus 130 lands on half the form's width,
            // with integer division.
            EXPECT_EQ(label->x() + label->width() / 2, form.width() / 2);
            // Each shadow is a white copy of its label, one pixel right and one down, behind the
            // black text.
            EXPECT_EQ(shadow->geometry(), label->geometry().translated(1, 1));
            EXPECT_EQ(shadow->text(), label->text());
            EXPECT_TRUE(label->font().bold());
            EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
            EXPECT_EQ(shadow->palette().color(QPalette::WindowText), QColor(Qt::white));
            EXPECT_TRUE(form.rect().contains(shadow->geometry()));
            tops.insert(label->y());
        }
        // Five different tops: no two lines overlap.
        EXPECT_EQ(tops.size(), 5u);
    }
}

TEST_F(SmallDialogsAbout, ClicksCloseTheDialogButNotTheSplash)
{
    const struct {
        const char* name;
        std::function<QWidget*(TAboutForm&)> widget;
    } targets[] = {
        {"picture", [](TAboutForm& f) { return f.I_Bkg; }},
        {"version", [](TAboutForm& f) { return f.L_Version; }},
        {"date shadow", [](TAboutForm& f) { return f.L_DateShadow; }},
        {"e-mail", [](TAboutForm& f) { return f.L_Email; }},
    };
    for (const auto& t : targets) {
        for (const bool splash : {true, false}) {
            SCOPED_TRACE(std::string(t.name) + (splash ? " splash" : " dialog"));
            TAboutForm form(g, splash);
            // -1 marks the result before the click, so an unchanged -1 proves that the splash
            // never finished the dialog.
            form.setResult(-1);
            form.show();
            QTest::mouseClick(t.widget(form), Qt::LeftButton);
            if (splash) {
                EXPECT_TRUE(form.isVisible());
                EXPECT_EQ(form.result(), -1);
            } else {
                EXPECT_FALSE(form.isVisible());
                EXPECT_EQ(form.result(), QDialog::Accepted);
            }
        }
    }
}

TEST_F(SmallDialogsAbout, RightClickDoesNotClose)
{
    TAboutForm form(g, false);
    form.show();
    QTest::mouseClick(form.I_Bkg, Qt::RightButton);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(SmallDialogsAbout, ModalDialogClosedByAClick)
{
    TAboutForm form(g, false);
    bool clicked = false;
    // Parented to the form and fired inside exec's loop, so the click arrives while the modal
    // dialog is running.
    QTimer::singleShot(0, &form, [&] {
        clicked = form.isVisible();
        QTest::mouseClick(form.L_Home, Qt::LeftButton);
    });
    // A stray dialog would block the run: close it whatever happens.
    QTimer::singleShot(5000, &form, [&] { form.done(-2); });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(clicked);
}

TEST_F(SmallDialogsAbout, EnterAcceptsEscapeCancels)
{
    const struct {
        Qt::Key key;
        int result;
    } cases[] = {
        {Qt::Key_Return, QDialog::Accepted},
        {Qt::Key_Enter, QDialog::Accepted},
        {Qt::Key_Escape, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        TAboutForm form(g, false);
        form.setResult(-1);
        form.show();
        QTest::keyClick(&form, c.key);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), c.result);
    }
}

TEST_F(SmallDialogsAbout, BackgroundIsAPictureNotAFill)
{
    // Sampling every second pixel in each direction gives 240 × 150 = 36000 samples for the counts
    // below.
    const QImage img = TAboutForm::BackgroundPicture(480, 300).toImage();
    ASSERT_EQ(img.size(), QSize(480, 300));
    std::set<QRgb> colours;
    int dark = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            const QRgb c = img.pixel(x, y);
            colours.insert(c);
            dark += qGray(c) < 100;
        }
    // A gradient, the cut lines and the dark title.
    EXPECT_GT(colours.size(), 200u);
    EXPECT_GT(dark, 100);
    // The text lines lie on a light ground (black text must read on it).
    const QImage form = img.copy(110, 148, 260, 108);
    long long sum = 0;
    for (int y = 0; y < form.height(); ++y)
        for (int x = 0; x < form.width(); ++x)
            sum += qGray(form.pixel(x, y));
    // The mean grey level over the column must be above 200 on the 0 to 255 scale.
    EXPECT_GT(sum / (form.width() * form.height()), 200);
}

// --- Credits ---------------------------------------------------------------

// The photo authors and source packages of data/CREDITS's table.
struct TCreditsTable {
    // One entry for each name in a row's author cell. Names are kept in table order, repeats
    // included.
    std::vector<std::string> authors;
    // The first word of each row's source cell, so each package is counted once.
    std::set<std::string> packages;
    int rows = 0;
};

// Skips lines until the header that starts with "Jigsaw" and names "Author", then reads rows until
// the first empty line. Cells are split on runs of two or more blanks. A row without exactly five
// cells fails the test but does not stop the parsing. A missing file gives no rows.
TCreditsTable ParseCredits()
{
    TCreditsTable t;
    std::istringstream in(ReadFile(kDataDir + "CREDITS"));
    std::string line;
    bool inTable = false;
    const QRegularExpression columns(QStringLiteral("\\s{2,}"));
    while (std::getline(in, line)) {
        const QString l = QString::fromStdString(line).trimmed();
        if (!inTable) {
            inTable =
                l.startsWith(QStringLiteral("Jigsaw")) && l.contains(QStringLiteral("Author"));
            continue;
        }
        if (l.isEmpty())
            break;
        const QStringList cells = l.split(columns);
        if (cells.size() != 5) {
            ADD_FAILURE() << "unexpected row: " << line;
            continue;
        }
        ++t.rows;
        // The third cell may name several authors, separated by commas. Each is trimmed and loses
        // its quotes.
        for (QString author : cells[2].split(QStringLiteral(","))) {
            author = author.trimmed();
            author.remove(QLatin1Char('"'));
            t.authors.push_back(author.toStdString());
        }
        t.packages.insert(cells[4].section(QLatin1Char(' '), 0, 0).toStdString());
    }
    return t;
}

class SmallDialogsCredits : public testing::Test {
  protected:
    void SetUp() override
    {
        LoadEnglish(g);
        // The dialog reads credits-names.txt from the executable folder, here the data folder of
        // the source tree.
        g.Files.sExeDir = kDataDir;
    }
    void TearDown() override
    {
        // Removal failures are collected in the error code rather than thrown, so cleanup cannot
        // fail the test.
        std::error_code ec;
        if (!tempDir.empty())
            fs::remove_all(tempDir, ec);
    }
    std::string TempFolder()
    {
        // The process id and the test name keep concurrent runs and different tests from sharing a
        // folder. It is emptied first, so each test starts without files.
        tempDir = fs::temp_directory_path() /
                  ("velor-credits-" + std::to_string(QCoreApplication::applicationPid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(tempDir);
        fs::create_directories(tempDir);
        return tempDir.string() + "/";
    }
    TGame g;
    fs::path tempDir;
};

TEST_F(SmallDialogsCredits, NamesEveryPhotoAuthorAndSource)
{
    const TCreditsTable table = ParseCredits();
    // Every sample jigsaw has its row.
    int jigsaws = 0;
    for (const auto& e : fs::directory_iterator(kDataDir + "jigsaws"))
        jigsaws += e.path().extension() == ".vlr";
    ASSERT_GT(jigsaws, 0);
    // One table row for each sample jigsaw, so a jigsaw added without credits fails here.
    EXPECT_EQ(table.rows, jigsaws);

    TCreditsDialog dlg(g);
    const QString memo = dlg.M_Names->toPlainText();
    std::set<std::string> lines;
    for (QString l : memo.split(QLatin1Char('\n'))) {
        l.remove(QLatin1Char('"'));
        // Quotes are removed and blanks trimmed to match the way ParseCredits cleans the author
        // names.
        lines.insert(l.trimmed().toStdString());
    }
    for (const std::string& author : table.authors)
        EXPECT_TRUE(lines.count(author)) << "missing: " << author;
    for (const std::string& package : table.packages)
        EXPECT_TRUE(memo.contains(QString::fromStdString(package))) << "missing: " << package;
    EXPECT_TRUE(lines.count("The Velor Jigsaw Holvane team"));
    // Groups are separated by single empty lines, with none at the ends.
    EXPECT_FALSE(memo.startsWith(QLatin1Char('\n')));
    EXPECT_FALSE(memo.endsWith(QLatin1Char('\n')));
    EXPECT_FALSE(memo.contains(QStringLiteral("\n\n\n")));
    EXPECT_TRUE(memo.contains(QStringLiteral("\n\n")));
}

TEST_F(SmallDialogsCredits, TextsFocusAndClosing)
{
    TCreditsDialog dlg(g);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Credits"));
    EXPECT_EQ(dlg.L_Thanks->text(), QStringLiteral("Special Thanks"));
    EXPECT_EQ(dlg.B_Ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(dlg.L_Thanks->font().bold());
    EXPECT_EQ(dlg.L_Thanks->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(dlg.M_Names->isReadOnly());
    EXPECT_EQ(dlg.M_Names->frameShape(), QFrame::NoFrame);
    // Every paragraph of the names is centred, not just the first one.
    for (QTextBlock b = dlg.M_Names->document()->firstBlock(); b.isValid(); b = b.next())
        EXPECT_EQ(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask),
                  int(Qt::AlignHCenter));
    EXPECT_TRUE(dlg.B_Ok->isDefault());

    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        TCreditsDialog d(g);
        d.setResult(-1);
        d.show();
        EXPECT_EQ(d.size(), d.P_Form->size());
        // OK has focus once shown, so Enter or Space goes to it.
        EXPECT_EQ(d.focusWidget(), d.B_Ok);
        if (escape)
            QTest::keyClick(&d, Qt::Key_Escape);
        else
            QTest::mouseClick(d.B_Ok, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
        // Escape and the OK button both end with Accepted, not Rejected.
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
}

TEST_F(SmallDialogsCredits, MissingFileGivesAnEmptyList)
{
    g.Files.sExeDir = TempFolder();
    TCreditsDialog dlg(g);
    EXPECT_TRUE(dlg.M_Names->toPlainText().isEmpty());
    // Missing file: the reader returns an empty string and the dialog shows nothing.
    EXPECT_EQ(TCreditsDialog::ReadCreditNames(g.Files.sExeDir + "credits-names.txt"), "");
    // A folder in the file's place is no file either.
    fs::create_directories(g.Files.sExeDir + "credits-names.txt");
    EXPECT_EQ(TCreditsDialog::ReadCreditNames(g.Files.sExeDir + "credits-names.txt"), "");
}

TEST_F(SmallDialogsCredits, ReaderBoundsAndLineEnds)
{
    const std::string dir = TempFolder();
    const std::string path = dir + "credits-names.txt";
    auto write = [&](const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; };
    // Each line is 99 bytes plus its newline, 100 in all, so the bound is simple to work out in
    // whole lines.
    const std::string line(99, 'x'); // 100 bytes with its line end
    std::string big;
    // At least three times the bound, so the reader must cut it.
    while (big.size() < CREDITS_MAX_BYTES * 3)
        big += line + "\n";
    const struct {
        const char* name;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"CRLF and a lone CR", "Ann\r\nBob\r\n\r\nCid\rDee\r\n", "Ann\nBob\n\nCid\nDee"},
        {"UTF-8 mark", "\xEF\xBB\xBFRisto Saukonp\xC3\xA4\xC3\xA4\n", "Risto Saukonpää"},
        {"UTF-16 LE",
         std::string("\xFF\xFE"
                     "A\0n\0n\0\n\0",
                     10),
         "Ann"},
        {"Latin-1 bytes", "Saukonp\xE4\xE4", "Saukonpää"},
        {"empty", "", ""},
        // Too long: the whole lines within the bound, nothing more.
        {"oversized", big, big.substr(0, (CREDITS_MAX_BYTES / 100) * 100 - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.bytes);
        const std::string names = TCreditsDialog::ReadCreditNames(path);
        EXPECT_EQ(names, c.expected);
        EXPECT_LE(names.size(), CREDITS_MAX_BYTES);
    }
    // One endless line: nothing of it.
    write(std::string(CREDITS_MAX_BYTES * 2, 'y'));
    EXPECT_EQ(TCreditsDialog::ReadCreditNames(path), "");

    // The dialog is pointed at this folder to show that it applies the reader's line-end rules to
    // its text.
    g.Files.sExeDir = dir;
    write("Ann\r\n\r\nBob\r\n");
    TCreditsDialog dlg(g);
    EXPECT_EQ(dlg.M_Names->toPlainText(), QStringLiteral("Ann\n\nBob"));
}

} // namespace
