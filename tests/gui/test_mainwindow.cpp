// The real main window on the offscreen platform: start-up in a fresh home,
// a sample jigsaw opened and played with real mouse events until pieces
// join and the puzzle is solved, saved and reopened, the unsaved-changes
// question, and an action that runs out of memory.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "app/filecmds.h"
#include "app/game.h"
#include "app/newgame.h"
#include "app/paths.h"
#include "cutting/level.h"
#include "files/jigfile.h"
#include "files/savegame.h"
#include "gui/application.h"
#include "gui/dirview.h"
#include "gui/fieldwidget.h"
#include "gui/helpviewer.h"
#include "gui/infodialog.h"
#include "gui/mainwindow.h"
#include "gui/quickhelp.h"
#include "gui/toolbar.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "tests/gui/fakeplayer.h"
#include "tests/gui/samplegame.h"
#include "tests/support/fieldgame.h"
#include "tests/support/temphome.h"

namespace fs = std::filesystem;

namespace {

// A private home for one test: the user's folders and settings live there.
class TempHome : public TTempHome {
  public:
    TempHome()
        : TTempHome(std::string("gui-") +
                    testing::UnitTest::GetInstance()->current_test_info()->name())
    {
    }
    std::filesystem::path path() const { return Home(); }
};

std::string DataDir()
{
    // The build mirrors the installation data beside the programs.
    return ExecutableDataDir();
}

// Drags piece k with the mouse so that its top-left lands at content (x, y)
// of its window. False when no visible pixel of it could be grabbed.
bool DragPieceTo(TMainWindow& w, TGame& g, int32_t k, int32_t x, int32_t y)
{
    int32_t fx = 0, fy = 0;
    if (!PointOnTopOfPiece(g, k, fx, fy)) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        const TMyRect& c = g.Field.win[t.window].client;
        ADD_FAILURE() << "no visible pixel of piece " << k << " at " << t.x << "," << t.y << " "
                      << t.curW << "x" << t.curH << " in a client of " << c.Width << "x" << c.Height
                      << ", picture " << g.CurJigP.ImageW << "x" << g.CurJigP.ImageH;
        return false;
    }
    const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
    const int dx = x - t.x, dy = y - t.y;
    QWidget* field = w.Field();
    QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, QPoint(fx, fy));
    QTest::mouseMove(field, QPoint(fx + dx / 2, fy + dy / 2));
    QTest::mouseMove(field, QPoint(fx + dx, fy + dy));
    QTest::mouseRelease(field, Qt::LeftButton, Qt::NoModifier, QPoint(fx + dx, fy + dy));
    return true;
}

class MainWindowTest : public testing::Test {
  protected:
    void SetUp() override
    {
        window_ = std::make_unique<TMainWindow>(g_, DataDir());
        window_->resize(1280, 900);
        window_->show();
        window_->AfterShow();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        answers_.Answer = QMessageBox::No;
        window_->close();
        window_.reset();
    }

    TempHome home_;
    TGame g_;
    // The player: declines the finish dialog's save, and whatever else asks.
    TModalAnswers answers_;
    std::unique_ptr<TMainWindow> window_;
};

TEST_F(MainWindowTest, StartsInAFreshHomeWithTheSamplesCopied)
{
    EXPECT_TRUE(g_.bMainReady);
    EXPECT_TRUE(g_.Files.bFirstRun);
    EXPECT_TRUE(fs::exists(g_.Files.sUserJigDir + "aqua.vlr"));
    EXPECT_FALSE(g_.Files.bJigLoaded);
    EXPECT_FALSE(g_.Menu.items[MI_FileSave].enabled);
    EXPECT_TRUE(g_.Menu.buttons[BI_Open].enabled);
    EXPECT_EQ(g_.Field.view.width > 0, true);
    // Closing saves the settings; the next start is not the first.
    window_->close();
    EXPECT_TRUE(fs::exists(g_.Files.sIniFile));
    TGame again;
    TMainWindow second(again, DataDir());
    EXPECT_FALSE(again.Files.bFirstRun);
}

TEST_F(MainWindowTest, DraggingAPieceOntoItsNeighbourJoinsThem)
{
    ASSERT_TRUE(OpenSample(*window_, g_, "aqua.vlr", 11, false));
    ASSERT_TRUE(g_.Files.bJigLoaded);
    // Piece 0 and its right-hand neighbour.
    const TILE_P& a = g_.Pieces[0];
    int32_t b = -1;
    for (int16_t q : a.neighbours)
        if (q > 0) {
            b = q;
            break;
        }
    ASSERT_GE(b, 0);
    ASSERT_TRUE(DragPieceTo(*window_, g_, 0, 40, 40));
    const TILE_P& nb = g_.Pieces[static_cast<size_t>(b)];
    const int32_t tx = 40 + nb.pieceLeft - a.pieceLeft + 2;
    const int32_t ty = 40 + nb.pieceTop - a.pieceTop - 1;
    ASSERT_TRUE(DragPieceTo(*window_, g_, b, tx, ty));
    EXPECT_EQ(g_.Pieces[static_cast<size_t>(b)].group, g_.Pieces[0].group);
    // Snapped into its exact place.
    EXPECT_EQ(g_.Pieces[static_cast<size_t>(b)].x - g_.Pieces[0].x, nb.pieceLeft - a.pieceLeft);
    EXPECT_TRUE(g_.bModified);

    // Drag steps update the screen only where pieces moved; what the player
    // sees must still be the core's picture of the field, pixel for pixel.
    ASSERT_TRUE(DragPieceTo(*window_, g_, b, tx + 150, ty + 90));
    const QImage shown = window_->Field()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const TMyRect& fr = g_.Field.fieldRect;
    ASSERT_GE(shown.width(), fr.Width);
    ASSERT_GE(shown.height(), fr.Height);
    int wrong = 0;
    for (int y = 0; y < fr.Height; ++y) {
        const uint8_t* v = BmpRowPtr(g_.Field.view, y);
        const auto* q = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        for (int x = 0; x < fr.Width; ++x)
            wrong += qRgb(v[3 * x + 2], v[3 * x + 1], v[3 * x]) != (q[x] | 0xFF000000u);
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(MainWindowTest, AWorkAreaChangeRefitsAndRegrowsTheField)
{
    const QRect work = window_->screen()->availableGeometry();
    const QSize screen = window_->screen()->size();
    g_.FitAreaW = 1;
    // As if the screen had grown past the field's bitmaps.
    ASSERT_TRUE(BmpCreate24(g_.Field.view, 200, 150));
    ASSERT_TRUE(BmpCreate24(g_.Field.backBuffer, 200, 150));
    window_->WorkAreaChanged();
    EXPECT_EQ(g_.FitAreaW, work.width());
    EXPECT_EQ(g_.Field.view.width, screen.width());
    EXPECT_EQ(g_.Field.view.height, screen.height());
    EXPECT_EQ(g_.Field.fieldRect.Width, std::min(window_->Field()->width(), screen.width()));
}

TEST_F(MainWindowTest, SolvingShowsTheFinishOnce)
{
    // A picture fitted small enough to leave room beside it.
    ASSERT_TRUE(OpenSample(*window_, g_, "aqua.vlr", 12, false, 420, 300));
    const int32_t n = PieceCount(g_);
    ASSERT_GT(n, 3);
    // The picture is assembled at the top-left; pieces lying there first go
    // to the free room right of it, as a player would clear the table.
    const int32_t ox = 10, oy = 10;
    const int32_t right = ox + g_.CurJigP.ImageW + 30;
    int32_t pitch = 0;
    for (int32_t k = 0; k < n; ++k)
        pitch = std::max({pitch, g_.Pieces[static_cast<size_t>(k)].curW,
                          g_.Pieces[static_cast<size_t>(k)].curH});
    pitch += 8;
    const int32_t perRow = std::max(1, (g_.Field.win[MW_SIDE0].client.Width - right) / pitch);
    int32_t parked = 0;
    for (int32_t k = 0; k < n; ++k) {
        const TILE_P& t = g_.Pieces[static_cast<size_t>(k)];
        if (t.x < right && t.y < oy + g_.CurJigP.ImageH + 30) {
            ASSERT_TRUE(DragPieceTo(*window_, g_, k, right + (parked % perRow) * pitch,
                                    10 + (parked / perRow) * pitch));
            ++parked;
        }
    }
    const TILE_P& a = g_.Pieces[0];
    ASSERT_TRUE(DragPieceTo(*window_, g_, 0, ox + a.pieceLeft, oy + a.pieceTop));
    for (int32_t k = 1; k < n; ++k) {
        const TILE_P& p0 = g_.Pieces[0];
        const TILE_P& t = g_.Pieces[static_cast<size_t>(k)];
        if (t.group == p0.group)
            continue;
        ASSERT_TRUE(DragPieceTo(*window_, g_, k, p0.x + t.pieceLeft - p0.pieceLeft,
                                p0.y + t.pieceTop - p0.pieceTop))
            << "piece " << k;
    }
    EXPECT_TRUE(g_.bSolved);
    EXPECT_EQ(answers_.Count(QStringLiteral("TF_Finish")), 1);
    EXPECT_TRUE(g_.Menu.items[MI_FileSaveImage].enabled);
    // Moving the finished picture announces nothing again.
    ASSERT_TRUE(DragPieceTo(*window_, g_, 0, g_.Pieces[0].x + 15, g_.Pieces[0].y + 15));
    EXPECT_EQ(answers_.Count(QStringLiteral("TF_Finish")), 1);
}

TEST_F(MainWindowTest, ASavedGameReopensInANewRun)
{
    ASSERT_TRUE(OpenSample(*window_, g_, "aqua.vlr", 10, true));
    ASSERT_TRUE(DragPieceTo(*window_, g_, 3, 100, 120));
    const std::string saved = g_.Files.sSolveDir + "mine" + g_.Files.sSolveExt;
    ASSERT_TRUE(SaveGame(g_, saved, false));
    EXPECT_FALSE(g_.bModified);
    std::vector<TILE_P> before(g_.Pieces.begin(), g_.Pieces.begin() + PieceCount(g_));
    window_->close();
    window_.reset();

    TGame g2;
    TMainWindow w2(g2, DataDir());
    w2.resize(1280, 900);
    w2.show();
    w2.AfterShow();
    TSaveRead read;
    ASSERT_TRUE(ReadSavedGame(g2, saved, SAVE_EXAMINE, read));
    ASSERT_TRUE(StartGame(g2, saved));
    ASSERT_EQ(PieceCount(g2), static_cast<int32_t>(before.size()));
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(g2.Pieces[i].x, before[i].x) << i;
        EXPECT_EQ(g2.Pieces[i].rotation, before[i].rotation) << i;
        EXPECT_EQ(g2.Pieces[i].group, before[i].group) << i;
    }
    answers_.Answer = QMessageBox::No;
    w2.close();
    window_ = std::make_unique<TMainWindow>(g_, DataDir());
}

TEST_F(MainWindowTest, CancelOnUnsavedChangesKeepsTheGame)
{
    ASSERT_TRUE(OpenSample(*window_, g_, "aqua.vlr", 12, false));
    ASSERT_TRUE(DragPieceTo(*window_, g_, 1, 200, 200));
    ASSERT_TRUE(g_.bModified);
    answers_.Answer = QMessageBox::Cancel;
    EXPECT_FALSE(window_->close());
    ASSERT_EQ(answers_.Count(QStringLiteral("QMessageBox")), 1);
    EXPECT_EQ(answers_.Shown.back().Text.toStdString(),
              "The game has changed.\nDo you want to save it?");
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(g_.Files.bJigLoaded);
    EXPECT_FALSE(g_.bBusy);
}

TEST_F(MainWindowTest, MessagesShowFileNamesAsTheyAreNotAsMarkup)
{
    const std::string name = "<h1>HUGE <font color=red>x.vlr";
    answers_.Answer = QMessageBox::No;
    EXPECT_EQ(ShowMsg(g_, "Delete " + name + "?", MSG_YESNO | MSG_ICONQUESTION), ANSWER_NO);
    ASSERT_EQ(answers_.Count(QStringLiteral("QMessageBox")), 1);
    EXPECT_EQ(answers_.Shown.back().Format, Qt::PlainText);
    EXPECT_EQ(answers_.Shown.back().Text.toStdString(), "Delete " + name + "?");
}

TEST_F(MainWindowTest, KeysCountWhenReleasedAfterBeingPressed)
{
    ASSERT_TRUE(OpenSample(*window_, g_, "aqua.vlr", 12, false));
    QTest::keyPress(window_.get(), Qt::Key_3);
    QTest::keyRelease(window_.get(), Qt::Key_3);
    EXPECT_TRUE(g_.Field.win[MW_POCKET2].visible);
    QTest::keyPress(window_.get(), Qt::Key_3);
    QTest::keyPress(window_.get(), Qt::Key_4);
    QTest::keyRelease(window_.get(), Qt::Key_3);
    EXPECT_TRUE(g_.Field.win[MW_POCKET2].visible);
    EXPECT_FALSE(g_.Field.win[MW_POCKET3].visible);
}

TEST(MainWindowToolbar, GapsFollowTheWidth)
{
    TempHome home;
    TGame g;
    TMainWindow w(g, DataDir());
    struct {
        int width;
        bool full;
        int a, b;
    } cases[] = {{800, false, 12, 2},
                 {800, true, 8, 2},
                 {801, false, 24, 8},
                 {1025, false, 26, 10},
                 {640, false, 10, 1}};
    for (const auto& c : cases) {
        w.Toolbar()->Layout(c.width, c.full);
        const QRect open = w.Toolbar()->ButtonRect(BI_Open);
        const QRect save = w.Toolbar()->ButtonRect(BI_Save);
        const QRect app = w.Toolbar()->ButtonRect(BI_App);
        EXPECT_EQ(open.left() - app.right() - 1, c.a) << c.width;
        EXPECT_EQ(save.left() - open.right() - 1, c.b) << c.width;
    }
    // Hints: caption and shortcut.
    EXPECT_TRUE(w.Toolbar()->Hint(BI_Open).endsWith(QStringLiteral("(O)")));
    EXPECT_TRUE(w.Toolbar()->Hint(BI_Glass).endsWith(QStringLiteral("(G)")));
}

} // namespace

TEST_F(MainWindowTest, QuickHelpAtStartFollowsTheSettingAndSitsAtTheRightEdge)
{
    for (const bool wanted : {true, false}) {
        window_->QuickHelp()->hide();
        g_.bQuickHelp = wanted;
        window_->QuickHelpAtStart();
        EXPECT_EQ(window_->QuickHelp()->isVisible(), wanted);
        if (wanted) {
            const QRect main = window_->frameGeometry();
            const QRect help = window_->QuickHelp()->frameGeometry();
            EXPECT_EQ(help.left(), main.left() + main.width() - help.width() - 10);
        }
    }
    // The menu command shows it whatever the setting.
    window_->Run(MI_HelpQuick);
    EXPECT_TRUE(window_->QuickHelp()->isVisible());
}

TEST_F(MainWindowTest, HelpMenuOpensTheWebPagesAndTheSmallDialogs)
{
    TUrlRecorder browser({QStringLiteral("https"), QStringLiteral("http")});
    window_->Run(MI_HelpHomePage);
    window_->Run(MI_HelpProductHomePage);
    // Each command opens its page under both of the maker's addresses, the
    // first one first (a build may leave the second one out).
    std::vector<QUrl> bases = {QUrl(QStringLiteral(VELOR_HOME_URL))};
    if (!QStringLiteral(VELOR_HOME_URL_2).isEmpty())
        bases.push_back(QUrl(QStringLiteral(VELOR_HOME_URL_2)));
    if (bases.size() == 2) {
        EXPECT_NE(bases[0], bases[1]) << "one address opened twice";
    }
    ASSERT_EQ(browser.Urls.size(), 2 * bases.size());
    const QString pages[] = {QStringLiteral("/"), QStringLiteral("/velor-holvane.htm")};
    for (size_t p = 0; p < 2; ++p)
        for (size_t b = 0; b < bases.size(); ++b) {
            const QUrl& url = browser.Urls[p * bases.size() + b];
            EXPECT_EQ(url.scheme(), bases[b].scheme()) << url.toString().toStdString();
            EXPECT_EQ(url.host(), bases[b].host()) << url.toString().toStdString();
            EXPECT_EQ(url.path(), pages[p]) << url.toString().toStdString();
        }

    // About and Credits are modal; each is closed as soon as it shows.
    window_->Run(MI_HelpAbout);
    window_->Run(MI_HelpCredits);
    ASSERT_EQ(answers_.Shown.size(), 2u);
    EXPECT_EQ(answers_.Shown[0].Name, QStringLiteral("TF_AboutVelorHolvane"));
    EXPECT_EQ(answers_.Shown[1].Name, QStringLiteral("TF_Credits"));
    EXPECT_FALSE(g_.bBusy);
}

TEST_F(MainWindowTest, InfoAndReportCommandsFromTheMenuAndTheKey)
{
    // Without a game the info command's submenu and button are disabled.
    EXPECT_FALSE(g_.Menu.items[MI_Game].enabled);
    EXPECT_FALSE(g_.Menu.buttons[BI_Info].enabled);
    ASSERT_TRUE(OpenSample(*window_, g_, "aqua.vlr", 11, false));
    EXPECT_TRUE(g_.Menu.items[MI_Game].enabled);
    EXPECT_TRUE(g_.Menu.buttons[BI_Info].enabled);
    EXPECT_TRUE(g_.Menu.buttons[BI_Info].visible);

    // The key I opens the info dialog like the menu does.
    QTest::keyClick(window_.get(), Qt::Key_I);
    ASSERT_EQ(answers_.Shown.size(), 1u);
    EXPECT_EQ(answers_.Shown[0].Name, QStringLiteral("TF_Info"));
    const auto* info = window_->findChild<QDialog*>(QStringLiteral("TF_Info"));
    ASSERT_NE(info, nullptr);
    const auto* jig = info->findChild<QLabel*>(QStringLiteral("L_Jig"));
    ASSERT_NE(jig, nullptr);
    EXPECT_EQ(jig->text().toStdString(), g_.Files.sJigName);
    EXPECT_FALSE(g_.bBusy);
}

TEST_F(MainWindowTest, TheReportOpensInTheViewerOrTheGameSaysWhereItIs)
{
    const std::string told = "The report has been written to\n" + g_.Files.sReportFile +
                             "\nbut no program was found to show it. Any text editor opens it.";
    const struct {
        const char* desktop;
        int status; // of the opener; negative: there is none
        bool said;
    } cases[] = {{"a viewer shows it", 0, false},
                 {"no program for text files", 3, true},
                 {"the opener fails", 4, true},
                 {"no opener at all", -1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        answers_.Shown.clear();
        TFakeOpener opener(home_.Root() / "opener", c.status);
        fs::remove(g_.Files.sReportFile);
        window_->Run(MI_HelpReport);
        ASSERT_TRUE(TFakeOpener::WaitForAnswer());
        EXPECT_TRUE(fs::exists(g_.Files.sReportFile));
        EXPECT_EQ(opener.Opened(), c.status >= 0 ? g_.Files.sReportFile : std::string());
        if (!c.said) {
            EXPECT_TRUE(answers_.Shown.empty());
            continue;
        }
        ASSERT_EQ(answers_.Shown.size(), 1u);
        EXPECT_EQ(answers_.Shown[0].Name, QStringLiteral("QMessageBox"));
        EXPECT_EQ(answers_.Shown[0].Text.toStdString(), told);
        EXPECT_EQ(answers_.Shown[0].Format, Qt::PlainText);
    }
    EXPECT_FALSE(g_.bBusy);
}

TEST_F(MainWindowTest, F1AndTheHelpButtonShowTheContentsOrNothingWithoutHelp)
{
    EXPECT_TRUE(g_.Menu.buttons[BI_Help].visible);
    const std::string installed = g_.Files.sHelpFile;
    // No help installed: F1 does nothing and raises nothing.
    g_.Files.sHelpFile = home_.path().string() + "/none/index.html";
    QTest::keyClick(window_.get(), Qt::Key_F1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(window_->findChild<THelpViewer*>(), nullptr);
    // With the English help: the contents page, in the window's own viewer.
    g_.Files.sHelpFile = installed;
    ASSERT_TRUE(fs::exists(installed));
    window_->Run(MI_HelpCont);
    const auto* viewer = window_->findChild<THelpViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->CurrentPage().toStdString(), "cont-holvane.htm");
    // Asked again, the same viewer shows the page.
    window_->Run(MI_HelpCont);
    EXPECT_EQ(window_->findChildren<THelpViewer*>().size(), 1);
}

// An event whose handler runs out of memory, sent or posted.
class TOutOfMemoryReceiver : public QObject {
  public:
    static constexpr QEvent::Type kFail = static_cast<QEvent::Type>(QEvent::User + 1);
    static constexpr QEvent::Type kPing = static_cast<QEvent::Type>(QEvent::User + 2);
    int Pings = 0;

  protected:
    bool event(QEvent* e) override
    {
        if (e->type() == kFail)
            throw std::bad_alloc();
        if (e->type() == kPing) {
            ++Pings;
            return true;
        }
        return QObject::event(e);
    }
};

TEST_F(MainWindowTest, RunningOutOfMemoryTellsThePlayerAndTheGameGoesOn)
{
    auto* app = qobject_cast<TApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(OpenSample(*window_, g_, "aqua.vlr", 12, false));
    ASSERT_TRUE(DragPieceTo(*window_, g_, 1, 200, 200));
    ASSERT_TRUE(g_.bModified);
    const std::vector<TILE_P> before(g_.Pieces.begin(), g_.Pieces.begin() + PieceCount(g_));
    std::error_code ec;
    fs::remove(g_.Files.sAutoSave, ec);

    TOutOfMemoryReceiver receiver;
    // Without a game to word it, the news goes to the standard error only.
    const struct {
        const char* how;
        bool posted;
        bool linked;
    } cases[] = {{"sent", false, true}, {"posted", true, true}, {"sent, no game", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        answers_.Shown.clear();
        app->SetGame(c.linked ? &g_ : nullptr);
        if (c.posted) {
            QCoreApplication::postEvent(&receiver, new QEvent(TOutOfMemoryReceiver::kFail));
            QCoreApplication::postEvent(&receiver, new QEvent(TOutOfMemoryReceiver::kPing));
            QCoreApplication::sendPostedEvents(&receiver);
        } else {
            QEvent fail(TOutOfMemoryReceiver::kFail);
            EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &fail));
            QEvent ping(TOutOfMemoryReceiver::kPing);
            QCoreApplication::sendEvent(&receiver, &ping);
        }
        app->SetGame(nullptr);
        if (!c.linked) {
            EXPECT_TRUE(answers_.Shown.empty());
            continue;
        }
        ASSERT_EQ(answers_.Shown.size(), 1u);
        EXPECT_EQ(answers_.Shown[0].Name, QStringLiteral("QMessageBox"));
        EXPECT_EQ(answers_.Shown[0].Text.toStdString(),
                  "Not enough memory to go on with this action.");
    }
    // Events after each failure are delivered as before.
    EXPECT_EQ(receiver.Pings, 3);

    // The game is as it was: nothing saved, nothing reset, still playable.
    EXPECT_TRUE(g_.Files.bJigLoaded);
    EXPECT_TRUE(g_.bModified);
    EXPECT_FALSE(g_.bBusy);
    EXPECT_FALSE(fs::exists(g_.Files.sAutoSave));
    ASSERT_EQ(PieceCount(g_), static_cast<int32_t>(before.size()));
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(g_.Pieces[i].x, before[i].x) << i;
        EXPECT_EQ(g_.Pieces[i].y, before[i].y) << i;
    }
    ASSERT_TRUE(DragPieceTo(*window_, g_, 2, 300, 260));
    EXPECT_NE(g_.Pieces[2].x, before[2].x);
}

namespace {

// What the save dialog of the solved image showed when it came up.
class TFileDialogSeen : public QObject {
  public:
    TFileDialogSeen() { QApplication::instance()->installEventFilter(this); }
    QString Folder;
    QStringList Files;
    int Shown = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* d = qobject_cast<QFileDialog*>(watched);
        if (d && event->type() == QEvent::Show) {
            ++Shown;
            Folder = d->directory().absolutePath();
            Files = d->selectedFiles();
        }
        return false;
    }
};

} // namespace

TEST_F(MainWindowTest, SaveSolvedImageStartsInThePicturesFolderWithTheJigsawsName)
{
    ASSERT_TRUE(OpenSample(*window_, g_, "aqua.vlr", 12, false));
    const std::string pictures = g_.Files.sPicturesDir;
    ASSERT_EQ(pictures, home_.path().string() + "/Pictures/");
    fs::create_directories(pictures);
    TFileDialogSeen seen;
    EXPECT_FALSE(SaveSolvedImage(g_)); // the player cancels
    ASSERT_EQ(seen.Shown, 1);
    EXPECT_EQ(answers_.Count(QStringLiteral("SD_SaveImage")), 1);
    EXPECT_EQ((seen.Folder + QLatin1Char('/')).toStdString(), pictures);
    ASSERT_EQ(seen.Files.size(), 1);
    EXPECT_EQ(seen.Files[0].toStdString(), pictures + "aqua.bmp");
}

TEST(MainWindowStart, OpensMaximisedAndRestoresToNineTenthsOfTheWorkArea)
{
    TempHome home;
    TGame g;
    TMainWindow w(g, DataDir());
    const QRect work = w.screen()->availableGeometry();
    const QRect normal = w.geometry();
    EXPECT_EQ(normal.size(), work.size() * 9 / 10);
    EXPECT_EQ(normal.center(), work.center());
    // As the program shows it.
    w.showMaximized();
    w.AfterShow();
    QApplication::processEvents();
    EXPECT_TRUE(w.isMaximized());
    EXPECT_TRUE(work.contains(w.geometry()));
    EXPECT_GT(w.width(), normal.width());
    EXPECT_EQ(g.Field.fieldRect.Width, w.Field()->width());
    // A file handed over by a later start brings it back from the task bar
    // as it was: maximised.
    w.showMinimized();
    w.OpenHandedOver({});
    QApplication::processEvents();
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isMaximized());
    w.showNormal();
    QApplication::processEvents();
    EXPECT_EQ(w.geometry(), normal);
    EXPECT_EQ(g.Field.fieldRect.Width, w.Field()->width());
}

TEST_F(MainWindowTest, LeavingFullScreenBringsTheWindowBackAsItWas)
{
    ASSERT_TRUE(OpenSample(*window_, g_, "aqua.vlr", 12, false));
    const QRect screen = window_->screen()->geometry();
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "a window of its own");
        if (maximised)
            window_->showMaximized();
        else
            window_->setGeometry(40, 30, 700, 500);
        QApplication::processEvents();
        const QRect before = window_->geometry();
        QTest::keyClick(window_.get(), Qt::Key_U);
        QApplication::processEvents();
        ASSERT_TRUE(g_.bFullScreen);
        EXPECT_TRUE(window_->isFullScreen());
        EXPECT_EQ(window_->geometry(), screen);
        QTest::keyClick(window_.get(), Qt::Key_U);
        QApplication::processEvents();
        ASSERT_FALSE(g_.bFullScreen);
        EXPECT_FALSE(window_->isFullScreen());
        EXPECT_EQ(window_->isMaximized(), maximised);
        EXPECT_EQ(window_->geometry(), before);
        // The field follows the window.
        EXPECT_EQ(g_.Field.fieldRect.Width, window_->Field()->width());
    }
}

namespace {

// The player in the save dialog: types a name and presses Save.
class TSaveAsPlayer : public QObject {
  public:
    explicit TSaveAsPlayer(QString name) : name_(std::move(name))
    {
        QApplication::instance()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* d = qobject_cast<TDirView*>(watched);
        if (!d || event->type() != QEvent::Show)
            return false;
        QMetaObject::invokeMethod(
            this,
            [this, d = QPointer<TDirView>(d)] {
                if (!d || !d->isVisible())
                    return;
                d->E_FileName->setText(name_);
                d->B_Ok->click();
            },
            Qt::QueuedConnection);
        return false;
    }

  private:
    QString name_;
};

} // namespace

// A game at the picture's own size, saved as "huge game" through the save
// dialog (by the menu's Save As, or by Yes to saving when the window closes):
// the file heads the recent files, and in the next run that entry goes on
// with the saved game at once instead of cutting the jigsaw anew.
TEST_F(MainWindowTest, SaveAsPutsTheGameIntoTheRecentFilesAndItGoesOnAfterARestart)
{
    window_->close();
    window_.reset();
    const struct {
        const char* how;
        bool closing;
        const char* name;
    } ways[] = {{"Save As in the menu", false, "huge game"},
                {"Yes to saving on closing", true, "huge game 2"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        const std::string saved = std::string(way.name) + ".sv1";
        std::vector<TILE_P> before;
        {
            TGame g;
            TMainWindow w(g, DataDir());
            w.resize(1280, 900);
            w.show();
            w.AfterShow();
            const std::string jigsaw = g.Files.sUserJigDir + "aqua.vlr";
            TJigRead examined;
            ASSERT_TRUE(ReadJigsaw(g, jigsaw, JIG_EXAMINE, examined));
            g.DlgJigP.Level = 10;
            g.DlgJigP.Rotate = 1;
            g.DlgJigP.FitToScreen = 0;
            LEVEL_P table[LEVEL_COUNT];
            ASSERT_TRUE(ApplyLevel(g.DlgJigP, table));
            ASSERT_TRUE(StartGame(g, jigsaw, "4711"));
            ASSERT_GE(g.CurJigP.ImageW, 1600);
            // A piece the player sees, moved: the game has changed.
            int32_t k = 0, fx = 0, fy = 0;
            while (k < PieceCount(g) && !PointOnTopOfPiece(g, k, fx, fy))
                ++k;
            ASSERT_TRUE(DragPieceTo(w, g, k, 100, 120));
            before.assign(g.Pieces.begin(), g.Pieces.begin() + PieceCount(g));
            // Installed after the fixture's answers, so it acts first.
            TSaveAsPlayer player(QString::fromUtf8(way.name));
            answers_.Answer = QMessageBox::Yes;
            if (way.closing) {
                ASSERT_TRUE(w.close());
            } else {
                w.Run(MI_FileSaveAs);
                EXPECT_FALSE(g.bModified);
            }
            ASSERT_TRUE(fs::exists(g.Files.sSolveDir + saved));
            EXPECT_EQ(g.Files.sSolve, g.Files.sSolveDir + saved);
            ASSERT_GE(g.LastFileNum, 2);
            EXPECT_EQ(g.LastFiles[0].sPath, g.Files.sSolveDir + saved);
            EXPECT_EQ(g.LastFiles[1].sPath, jigsaw);
            EXPECT_TRUE(g.Menu.items[MI_FileLast0].visible);
            EXPECT_EQ(g.Menu.items[MI_FileLast0].caption, "&1. " + saved);
            answers_.Answer = QMessageBox::No;
            w.close();
        }

        // The next run: the recent entry goes on with the saved game, at once.
        TGame g;
        TMainWindow w(g, DataDir());
        w.resize(1280, 900);
        w.show();
        w.AfterShow();
        ASSERT_GE(g.LastFileNum, 1);
        EXPECT_EQ(g.LastFiles[0].sPath, g.Files.sSolveDir + saved);
        answers_.Shown.clear();
        w.Run(MI_FileLast0);
        EXPECT_TRUE(answers_.Shown.empty()) << "a dialog came up";
        ASSERT_TRUE(g.Files.bJigLoaded);
        EXPECT_EQ(g.Files.sSolve, g.Files.sSolveDir + saved);
        ASSERT_EQ(PieceCount(g), static_cast<int32_t>(before.size()));
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(g.Pieces[i].x, before[i].x) << i;
            EXPECT_EQ(g.Pieces[i].y, before[i].y) << i;
            EXPECT_EQ(g.Pieces[i].rotation, before[i].rotation) << i;
        }
        answers_.Answer = QMessageBox::No;
        w.close();
    }
    window_ = std::make_unique<TMainWindow>(g_, DataDir());
}

// Every entry of the quick help against the game's own tables: each
// toolbar picture is a button the toolbar shows and runs the command the
// text names, each key is that command's shortcut, and the mouse rows show
// the buttons and keys of the play scheme in force.
TEST_F(MainWindowTest, QuickHelpShowsOnlyCommandsThatExist)
{
    // The Game menu, which holds the side switch, needs a game.
    ASSERT_TRUE(OpenSample(*window_, g_, "aqua.vlr", 12, false));
    TQuickHelp& help = *window_->QuickHelp();
    const struct {
        QLabel* picture;
        int button;
        int command;
    } buttons[] = {{help.I_Open, BI_Open, MI_FileOpen},
                   {help.I_Download, BI_Download, MI_FileDownload},
                   {help.I_Menu, BI_App, MI_Menu},
                   {help.I_Side1, BI_Win1, MI_GameWin1},
                   {help.I_Side2, BI_Win2, MI_GameWin2}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.picture->objectName().toStdString());
        EXPECT_TRUE(g_.Menu.buttons[b.button].visible);
        EXPECT_EQ(g_.Menu.buttons[b.button].menuItem, b.command);
        EXPECT_TRUE(b.command == MI_Menu || g_.Menu.items[b.command].visible);
        EXPECT_FALSE(b.picture->pixmap().isNull());
    }
    EXPECT_EQ(MenuFindShortcut(g_, KEY_F1, 0), MI_HelpCont);
    EXPECT_EQ(MenuFindShortcut(g_, KEY_SPACE, 0), MI_GameWin1);
    EXPECT_TRUE(g_.Menu.items[MI_HelpCont].visible);

    const auto image = [](const QLabel* l) { return l->pixmap().toImage(); };
    const struct {
        const char* name;
        PLAY_SCHEME scheme;
        const char* cwText;
        const char* ccwText;
        const char* moveText;
    } schemes[] = {
        {"Standard",
         {1, 4, 0, 4, 1, 0, false, false},
         "+Ctrl or",
         "+Ctrl or",
         "To move a piece to other window"},
        {"Simple",
         {1, 0, 1, 4, 0, 4, true, true},
         "or",
         "+Ctrl or",
         "To move a piece to other window (+Ctrl)"},
        {"Other",
         {0, 2, 1, 1, 1, 0, false, false},
         "+Alt or",
         "+Shift or",
         "To move a piece to other window"},
    };
    for (const auto& s : schemes) {
        SCOPED_TRACE(s.name);
        help.hide();
        g_.Play = s.scheme;
        window_->Run(MI_HelpQuick);
        ASSERT_TRUE(help.isVisible());
        EXPECT_EQ(help.L_Ctrl->text().toStdString(), s.cwText);
        EXPECT_EQ(help.L_Ctrl1->text().toStdString(), s.ccwText);
        EXPECT_EQ(help.L_MoveOW->text().toStdString(), s.moveText);
        // The lit button of each mouse: the same picture for the same button.
        const bool cwRight = s.scheme.RotCW_Button == 1;
        EXPECT_EQ(image(help.I_MouseCW) == image(help.I_MouseCCW),
                  cwRight == (s.scheme.RotCCW_Button == 1));
        EXPECT_EQ(image(help.I_MouseCW) == image(help.I_MouseMove),
                  cwRight == (s.scheme.MoveOW_Button == 1));
        // One side only: switching and sending are greyed.
        for (const QWidget* w :
             {static_cast<QWidget*>(help.I_Side1), static_cast<QWidget*>(help.L_Switch),
              static_cast<QWidget*>(help.L_Spacebar), static_cast<QWidget*>(help.L_MoveOW)})
            EXPECT_EQ(w->isEnabled(), !s.scheme.bSingleWin) << w->objectName().toStdString();
        // The wheels and the rotation texts follow the longer modifier text.
        const int right =
            std::max(help.L_Ctrl->geometry().right(), help.L_Ctrl1->geometry().right());
        EXPECT_EQ(help.I_Wheel->x(), right + 1 + 5);
        EXPECT_EQ(help.I_Wheel1->x(), help.I_Wheel->x());
    }
}
