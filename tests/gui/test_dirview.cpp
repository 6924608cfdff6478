// The open dialog on the offscreen platform: lists, selection, the level
// page, the OK command in both modes and the delete commands, in a
// temporary home with sample jigsaws and saved games written by the game.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/game.h"
#include "cutting/cut.h"
#include "cutting/level.h"
#include "files/jigfile.h"
#include "files/savegame.h"
#include "gui/dirview.h"
#include "gui/levelpage.h"
#include "platform/bmpfile.h"
#include "ui/lang.h"

namespace fs = std::filesystem;

namespace {

// The sample jigsaws are read from the source tree and copied into the temporary home; they are
// never changed in place.
const std::string kSamples = std::string(VELOR_SOURCE_DIR) + "/data/jigsaws/";

// Records every message and answers from a queue (then with a default).
class TAnswerFrontEnd : public IFrontEnd {
  public:
    // Each text is recorded first, so tests can compare the exact questions asked.
    int ShowMsg(const std::string& text, int flags) override
    {
        Messages.push_back(text);
        if (!Answers.empty()) {
            const int a = Answers.front();
            Answers.pop_front();
            return a;
        }
        // The low four bits of the flags pick the buttons. With no answer queued, a Yes/No
        // question gets Yes and anything else OK, so delete commands go ahead unless a test queues
        // Cancel or No.
        const int buttons = flags & 0xF;
        return buttons == MSG_YESNO || buttons == MSG_YESNOCANCEL ? ANSWER_YES : ANSWER_OK;
    }
    void ProgressShow(const std::string&) override {}
    void ProgressUpdate(int, int) override {}
    void ProgressHide() override {}
    // Progress and event pumping do nothing, so the dialog's work runs straight through.
    void ProcessEvents() override {}

    std::vector<std::string> Messages;
    std::deque<int> Answers;
};

TMyBmp SolidBmp(int32_t w, int32_t h, int32_t colour)
{
    TMyBmp b;
    // A 24-bit bitmap filled with one colour, used for thumbnails and pictures whose content does
    // not matter.
    BmpCreate24(b, w, h);
    BmpFillRect(b, 0, 0, w, h, colour);
    return b;
}

class DirViewTest : public testing::Test {
  protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id make each root unique, and remove_all first clears
        // leftovers from an earlier run under the same name.
        root_ = fs::temp_directory_path() /
                ("velor-dirview-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (const char* d : {"jigs", "games", "thumb", "tmp"})
            fs::create_directories(root_ / d);
        g.FrontEnd = &fe;
        FILE_NAMES& f = g.Files;
        f.sExeDir = std::string(VELOR_SOURCE_DIR) + "/";
        // Folder paths end in "/" because the code joins them to file names by plain
        // concatenation.
        f.sUserJigDir = (root_ / "jigs").string() + "/";
        f.sSolveDir = (root_ / "games").string() + "/";
        f.sThumbDir = (root_ / "thumb").string() + "/";
        f.sTempBmp = (root_ / "tmp" / "temp.bmp").string();
        f.sTempSolve = (root_ / "tmp" / "temp.sv1").string();
        f.sAutoSave = (root_ / "tmp" / "autosaved.sv1").string();
        g.FitAreaW = 1900;
        g.FitAreaH = 1000;
        // The language file is needed because captions, button texts and messages are compared
        // with its texts.
        ASSERT_TRUE(LoadLanguage(g, std::string(VELOR_SOURCE_DIR) + "/data/language/english.lng"));
        // Level 6 is the default later tests expect on the level page and in DlgJigP after
        // opening.
        g.DefJigP.Level = 6;
    }

    void TearDown() override
    {
        // The dialog is destroyed before its folders are removed; the error_code form keeps a
        // failed removal from throwing in TearDown.
        dlg.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    TDirView& Dialog()
    {
        // Created once per test and reused by every Show, so choices made on the level page carry
        // over to the next showing.
        if (!dlg)
            dlg = std::make_unique<TDirView>(g);
        return *dlg;
    }

    // Activates and shows the dialog as Execute does, without the modal loop.
    TDirView& Show(int mode, const std::string& path = {})
    {
        TDirView& d = Dialog();
        // Result reset to 0 so result() checks see only this showing.
        d.setResult(0);
        d.Activate(mode, path);
        d.show();
        // processEvents lets the lists and pages settle before a test reads them.
        QApplication::processEvents();
        return d;
    }

    std::string CopySample(const std::string& sample, const std::string& as = {})
    {
        // With no new name the copy keeps the sample's name, e.g. "aqua" becomes "aqua.vlr".
        const std::string to = g.Files.sUserJigDir + (as.empty() ? sample + ".vlr" : as);
        fs::copy_file(kSamples + sample + ".vlr", to, fs::copy_options::overwrite_existing);
        return to;
    }

    // A jigsaw file of any header size; only its thumbnail is real.
    std::string MakeJigsaw(const std::string& name, int32_t w, int32_t h)
    {
        TJigContent c;
        // Width and height are what the level page uses for counting pieces; Info and Picture hold
        // only token bytes.
        c.Width = w;
        c.Height = h;
        EXPECT_TRUE(BmpWriteMemory(SolidBmp(120, 90, 0x3060C0), c.Thumb));
        c.Info = {'x'};
        c.Picture = {'B', 'M'};
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(BuildJigsaw(c, bytes, nullptr));
        const std::string path = g.Files.sUserJigDir + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // A saved game written by the game itself, with the given choices for a
    // 320 x 240 picture.
    std::string MakeSavedGame(const std::string& name, const JIG_P& choices)
    {
        // A separate game with its own quiet front end keeps its messages out of fe.Messages,
        // while sharing Files so the file lands in this test's saved-games folder.
        TGame sg;
        TAnswerFrontEnd quiet;
        sg.FrontEnd = &quiet;
        sg.Files = g.Files;
        JIG_P p = choices;
        p.ImageW = p.FitW = 320;
        p.ImageH = p.FitH = 240;
        LEVEL_P table[LEVEL_COUNT];
        // ApplyLevel fills TotalTileNum and the other counts the cut needs, from the level and the
        // 320 x 240 size.
        EXPECT_TRUE(ApplyLevel(p, table));
        p.GameSeed = 77;
        p.SideNum = 1;
        sg.CurJigP = p;
        sg.Files.sJigName = "sample";
        sg.Files.bJigLoaded = true;
        sg.PicBmp[0] = SolidBmp(320, 240, 0x808080);
        sg.Rnd.Seed(77);
        // One piece more than the total is allocated before cutting.
        AllocPieces(sg, p.TotalTileNum + 1);
        EXPECT_NE(CutJigsaw(CutJobOf(sg)), CUT_IMPOSSIBLE);
        // StoreThumb becomes the thumbnail written into the saved game.
        sg.StoreThumb = SolidBmp(160, 120, 0x20A040);
        const std::string path = g.Files.sSolveDir + name;
        // On failure the first message the game showed is printed with it.
        EXPECT_TRUE(SaveGame(sg, path, true)) << (quiet.Messages.empty() ? "" : quiet.Messages[0]);
        return path;
    }

    QListWidgetItem* Item(QListWidget* list, const std::string& caption)
    {
        // Returns the first item whose caption matches exactly, or nullptr; captions differing
        // only in case are different items.
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().toStdString() == caption)
                return list->item(i);
        return nullptr;
    }

    std::vector<std::string> Captions(QListWidget* list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->item(i)->text().toStdString());
        return out;
    }

    QListWidgetItem* SelectedItem(QListWidget* list)
    {
        const auto items = list->selectedItems();
        return items.isEmpty() ? nullptr : items.first();
    }

    void Click(QListWidget* list, QListWidgetItem* item)
    {
        // This ASSERT leaves only this helper, not the test, on a null item.
        ASSERT_NE(item, nullptr);
        // Scrolled into view first so the item's rectangle lies inside the viewport when its
        // centre is clicked.
        list->scrollToItem(item);
        QApplication::processEvents();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
    }

    std::string FileField() { return dlg->E_FileName->text().toStdString(); }
    std::string Lang(const std::string& key) { return LangText(g.Lang, LS_LOAD_SAVE_FORM, key); }
    // A text as a message box shows it: "$D" breaks the line.
    static std::string Shown(std::string text)
    {
        // Searching goes on from the replacement's position, and the one-character "\n" cannot
        // match "$D", so "a$Db$D" becomes "a\nb\n".
        for (size_t i = text.find("$D"); i != std::string::npos; i = text.find("$D", i))
            text.replace(i, 2, "\n");
        return text;
    }

    fs::path root_;
    TAnswerFrontEnd fe;
    TGame g;
    std::unique_ptr<TDirView> dlg;
};

// ---------------------------------------------------------------- opening

TEST_F(DirViewTest, EmptyFolderSelectsNothingAndOkDoesNothing)
{
    TDirView& d = Show(TDirView::MODE_OPEN);
    EXPECT_EQ(d.LV_Jigs->count(), 0);
    EXPECT_EQ(d.LV_Games->count(), 0);
    EXPECT_EQ(d.PC_Pages->currentWidget(), d.TS_Jigs);
    EXPECT_EQ(FileField(), "");
    EXPECT_FALSE(d.B_Ok->isEnabled());
    EXPECT_EQ(d.SelKind(), SEL_NONE);
    // With nothing selected OK neither changes page nor closes, and shows no message.
    d.OkCommand();
    EXPECT_EQ(d.PC_Pages->currentWidget(), d.TS_Jigs);
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(fe.Messages.empty());
    // Nothing is listed, so no thumbnail is left to load.
    EXPECT_FALSE(d.LoadNextThumb());
}

TEST_F(DirViewTest, JigsawGoesThroughTheLevelPageBeforeOpening)
{
    CopySample("aqua");
    CopySample("garden");
    TDirView& d = Show(TDirView::MODE_OPEN);
    ASSERT_EQ(Captions(d.LV_Jigs), (std::vector<std::string>{"aqua", "garden"}));
    // The first jigsaw is selected and examined.
    EXPECT_EQ(SelectedItem(d.LV_Jigs), d.LV_Jigs->item(0));
    EXPECT_EQ(FileField(), "aqua.vlr");
    EXPECT_EQ(d.SelKind(), SEL_JIGSAW);
    EXPECT_TRUE(d.B_Ok->isEnabled());
    EXPECT_EQ(d.B_Ok->text().toStdString(), Lang("B_Next"));
    EXPECT_EQ(d.windowTitle().toStdString(), Lang("Cap_Load"));

    // A click examines the file, and the level page's thumbnail caption follows at once.
    Click(d.LV_Jigs, Item(d.LV_Jigs, "garden"));
    EXPECT_EQ(FileField(), "garden.vlr");
    EXPECT_EQ(d.LevelPage()->L_Thumb->text().toStdString(), "garden");
    // The first OK goes to the level page and changes the button to Open; only the second accepts.
    d.OkCommand();
    EXPECT_EQ(d.PC_Pages->currentWidget(), d.LevelPage());
    EXPECT_EQ(d.B_Ok->text().toStdString(), Lang("B_Open"));
    EXPECT_EQ(d.result(), 0);
    d.OkCommand();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.SelPath(), g.Files.sUserJigDir + "garden.vlr");
    // The examined file's parameters and thumbnail wait for the game.
    EXPECT_GT(g.DlgJigP.ImageW, 0);
    EXPECT_GT(g.DlgJigP.TotalTileNum, 0);
    EXPECT_EQ(g.DlgJigP.Level, 6);
    EXPECT_GT(g.SelThumbBmp.width, 0);
}

TEST_F(DirViewTest, PreselectedSavedGameOpensOnItsPageScrolledIntoView)
{
    JIG_P choices;
    choices.Level = 10;
    const std::string first = MakeSavedGame("a-first.sv1", choices);
    // Fifteen saved games in all; "game23" sorts last, so selecting it needs the list to scroll.
    for (int i = 0; i < 14; ++i)
        fs::copy_file(first, g.Files.sSolveDir + "game" + std::to_string(10 + i) + ".sv1");
    CopySample("aqua");
    const std::string wanted = g.Files.sSolveDir + "game23.sv1";
    TDirView& d = Show(TDirView::MODE_OPEN, wanted);
    EXPECT_EQ(d.PC_Pages->currentWidget(), d.TS_Games);
    QListWidgetItem* item = SelectedItem(d.LV_Games);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "game23");
    // The item must lie at least partly inside the visible viewport, not just be selected.
    EXPECT_TRUE(d.LV_Games->viewport()->rect().intersects(d.LV_Games->visualItemRect(item)));
    EXPECT_EQ(SelectedItem(d.LV_Jigs), nullptr);
    EXPECT_EQ(d.SelKind(), SEL_GAME);
    EXPECT_EQ(d.B_Ok->text().toStdString(), Lang("B_Open"));
    // A saved game opens straight from its list.
    d.OkCommand();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.SelPath(), wanted);
    // Level 10 comes from the saved file, not from the default level 6.
    EXPECT_EQ(g.DlgJigP.Level, 10);
}

TEST_F(DirViewTest, PreselectedJigsawWithAGameLoadedOpensOnTheLevelPage)
{
    CopySample("aqua");
    const std::string garden = CopySample("garden");
    TDirView& d = Show(TDirView::MODE_OPEN, garden);
    EXPECT_EQ(d.PC_Pages->currentWidget(), d.TS_Jigs); // no game: the list first
    EXPECT_EQ(SelectedItem(d.LV_Jigs)->text().toStdString(), "garden");
    d.hide();

    // Allocated pieces and bJigLoaded make the dialog treat a game as loaded; the same dialog is
    // shown again.
    AllocPieces(g, 10);
    g.Files.bJigLoaded = true;
    Show(TDirView::MODE_OPEN, garden);
    EXPECT_EQ(d.PC_Pages->currentWidget(), d.LevelPage());
    EXPECT_EQ(d.SelKind(), SEL_JIGSAW);
    EXPECT_EQ(d.LevelPage()->L_Thumb->text().toStdString(), "garden");
    EXPECT_TRUE(d.LevelPage()->LevelControlsEnabled());
    EXPECT_TRUE(d.B_Ok->isEnabled());
    EXPECT_EQ(d.B_Ok->text().toStdString(), Lang("B_Open"));
}

TEST_F(DirViewTest, JigsawsDifferingInCaseAreListedCachedAndDeletedApart)
{
    CopySample("aqua", "Picture.vlr");
    CopySample("garden", "PICTURE.vlr");
    CopySample("path", "Shout.VLR"); // a jigsaw whatever the extension's case
    TDirView& d = Show(TDirView::MODE_OPEN);
    std::vector<std::string> captions = Captions(d.LV_Jigs);
    // Sorted because the test checks which names are listed, not their order.
    std::sort(captions.begin(), captions.end());
    ASSERT_EQ(captions, (std::vector<std::string>{"PICTURE", "Picture", "Shout"}));
    // Loads every thumbnail at once instead of waiting for the timer.
    while (d.LoadNextThumb()) {
    }
    // Each file has its own thumbnail.
    auto image = [&](const char* caption) {
        // The item's thumbnail is an index into the cache's images, kept in data role UserRole +
        // 1; 0 is the placeholder a file keeps when no thumbnail is loaded.
        return Item(d.LV_Jigs, caption)->data(Qt::UserRole + 1).toInt();
    };
    const int32_t lower = d.Cache().Find("Picture.vlr");
    const int32_t upper = d.Cache().Find("PICTURE.vlr");
    ASSERT_GT(lower, 0);
    ASSERT_GT(upper, 0);
    EXPECT_NE(lower, upper);
    EXPECT_EQ(image("Picture"), lower);
    EXPECT_EQ(image("PICTURE"), upper);
    EXPECT_GT(image("Shout"), 0);
    EXPECT_EQ(image("Shout"), d.Cache().Find("Shout.VLR"));

    // Clicking an item names its own file, extension as spelt.
    Click(d.LV_Jigs, Item(d.LV_Jigs, "Shout"));
    EXPECT_EQ(FileField(), "Shout.VLR");
    EXPECT_EQ(d.SelKind(), SEL_JIGSAW);
    Click(d.LV_Jigs, Item(d.LV_Jigs, "PICTURE"));
    EXPECT_EQ(FileField(), "PICTURE.vlr");
    EXPECT_EQ(d.LevelPage()->L_Thumb->text().toStdString(), "PICTURE");

    // Deleting it leaves its namesake, item and thumbnail alone.
    d.DeleteJigsawCommand();
    EXPECT_FALSE(fs::exists(g.Files.sUserJigDir + "PICTURE.vlr"));
    EXPECT_TRUE(fs::exists(g.Files.sUserJigDir + "Picture.vlr"));
    EXPECT_TRUE(fs::exists(g.Files.sUserJigDir + "Shout.VLR"));
    EXPECT_EQ(Item(d.LV_Jigs, "PICTURE"), nullptr);
    ASSERT_NE(Item(d.LV_Jigs, "Picture"), nullptr);
    // Find returns -1 for a name with no cache entry.
    EXPECT_EQ(d.Cache().Find("PICTURE.vlr"), -1);
    EXPECT_EQ(d.Cache().Find("Picture.vlr"), lower);
    EXPECT_EQ(image("Picture"), lower);
}

TEST_F(DirViewTest, SavedGamesDifferingInCaseAreSelectedAndDeletedApart)
{
    JIG_P choices;
    const std::string first = MakeSavedGame("Evening.sv1", choices);
    MakeSavedGame("EVENING.sv1", choices);
    fs::copy_file(first, g.Files.sSolveDir + "evening.SV1");
    struct Row {
        const char* file;
        const char* caption;
    };
    const Row rows[] = {
        {"Evening.sv1", "Evening"}, {"EVENING.sv1", "EVENING"}, {"evening.SV1", "evening"}};
    // A preselected file selects its own item.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        TDirView& d = Show(TDirView::MODE_OPEN, g.Files.sSolveDir + r.file);
        ASSERT_EQ(d.LV_Games->count(), 3);
        ASSERT_NE(SelectedItem(d.LV_Games), nullptr);
        EXPECT_EQ(SelectedItem(d.LV_Games)->text().toStdString(), r.caption);
        EXPECT_EQ(FileField(), r.file);
        EXPECT_EQ(d.SelKind(), SEL_GAME);
        d.hide();
    }

    // A save's new thumbnail reaches that file's item only.
    TDirView& d = Show(TDirView::MODE_OPEN, g.Files.sSolveDir + "EVENING.sv1");
    while (d.LoadNextThumb()) {
    }
    auto image = [&](const char* caption) {
        return Item(d.LV_Games, caption)->data(Qt::UserRole + 1).toInt();
    };
    const int32_t before = image("Evening");
    g.StoreThumb = SolidBmp(180, 135, 0x0000FF);
    // ThumbChanged takes the new thumbnail from g.StoreThumb and updates only the entry for that
    // exact file name.
    d.ThumbChanged("EVENING.sv1");
    const int32_t k = d.Cache().Find("EVENING.sv1");
    EXPECT_EQ(BmpGetPixel(d.Cache().Images[static_cast<size_t>(k)], 90, 70), 0x0000FF);
    EXPECT_EQ(image("EVENING"), k);
    EXPECT_EQ(image("Evening"), before);
    EXPECT_NE(image("Evening"), k);

    // Deleting a namesake of the game in play leaves the game its file.
    g.Files.sSolve = first;
    d.DeleteGameCommand();
    EXPECT_FALSE(fs::exists(g.Files.sSolveDir + "EVENING.sv1"));
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(g.Files.sSolveDir + "evening.SV1"));
    EXPECT_EQ(g.Files.sSolve, first);
    EXPECT_FALSE(g.bModified);
    std::vector<std::string> left = Captions(d.LV_Games);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Evening", "evening"}));
    // Deleting the game's own file does not.
    Click(d.LV_Games, Item(d.LV_Games, "Evening"));
    d.DeleteGameCommand();
    EXPECT_FALSE(fs::exists(first));
    // Deleting the file in play leaves the game with no file and marks it modified, so it can
    // still be saved.
    EXPECT_TRUE(g.Files.sSolve.empty());
    EXPECT_TRUE(g.bModified);
    EXPECT_EQ(Captions(d.LV_Games), (std::vector<std::string>{"evening"}));
}

TEST_F(DirViewTest, NamesThatAreNotUtf8AreOpenedAndDeletedByTheirOwnBytes)
{
    // The captions show a replacement character; the files keep their bytes.
    const std::string badJig = "bad\xff.vlr";
    const std::string badGame = "bad\xfe.sv1";
    const std::string shown = "bad\xef\xbf\xbd"; // U+FFFD
    CopySample("garden", badJig);
    CopySample("aqua");
    JIG_P choices;
    MakeSavedGame(badGame, choices);
    MakeSavedGame("evening.sv1", choices);

    TDirView& d = Show(TDirView::MODE_OPEN);
    ASSERT_EQ(d.LV_Jigs->count(), 2);
    ASSERT_EQ(d.LV_Games->count(), 2);
    while (d.LoadNextThumb()) {
    }
    // The cache is keyed by the raw file names, not by the shown captions.
    EXPECT_GE(d.Cache().Find(badJig), 0);
    EXPECT_GE(d.Cache().Find(badGame), 0);

    // A click examines that very jigsaw, and OK opens it.
    Click(d.LV_Jigs, Item(d.LV_Jigs, shown));
    EXPECT_EQ(d.SelKind(), SEL_JIGSAW);
    EXPECT_TRUE(d.B_Ok->isEnabled());
    // Two OKs: Next to the level page, then Open.
    d.OkCommand();
    d.OkCommand();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.SelPath(), g.Files.sUserJigDir + badJig);
    d.hide();

    // Deleting removes exactly that file, from the folder and the list.
    TDirView& again = Show(TDirView::MODE_OPEN);
    Click(again.LV_Jigs, Item(again.LV_Jigs, shown));
    fe.Answers = {ANSWER_OK};
    again.DeleteJigsawCommand();
    EXPECT_FALSE(fs::exists(g.Files.sUserJigDir + badJig));
    EXPECT_TRUE(fs::exists(g.Files.sUserJigDir + "aqua.vlr"));
    EXPECT_EQ(Captions(again.LV_Jigs), (std::vector<std::string>{"aqua"}));

    again.PC_Pages->setCurrentWidget(again.TS_Games);
    Click(again.LV_Games, Item(again.LV_Games, shown));
    EXPECT_EQ(again.SelKind(), SEL_GAME);
    fe.Answers = {ANSWER_OK};
    again.DeleteGameCommand();
    EXPECT_FALSE(fs::exists(g.Files.sSolveDir + badGame));
    EXPECT_TRUE(fs::exists(g.Files.sSolveDir + "evening.sv1"));
    EXPECT_EQ(Captions(again.LV_Games), (std::vector<std::string>{"evening"}));
}

TEST_F(DirViewTest, ThumbnailsLoadInTheBackgroundAndDrawSelected)
{
    CopySample("aqua");
    CopySample("garden");
    CopySample("path");
    JIG_P choices;
    MakeSavedGame("saved.sv1", choices);
    // A folder named like a jigsaw is not listed; a file that is not a jigsaw is listed, which
    // makes the four jigsaw items checked below.
    fs::create_directories(g.Files.sUserJigDir + "folder.vlr");
    std::ofstream(g.Files.sUserJigDir + "broken.vlr") << "not a jigsaw";
    // Listening before the lists are filled, so the end cannot be missed.
    QObject listener;
    bool loaded = false;
    QObject::connect(&Dialog(), &TDirView::ThumbnailsLoaded, &listener, [&] { loaded = true; });
    TDirView& d = Show(TDirView::MODE_OPEN);
    ASSERT_EQ(d.LV_Jigs->count(), 4);
    ASSERT_EQ(d.LV_Games->count(), 1);
    // The timer loads everything; the broken file keeps the placeholder.
    while (!loaded)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    auto image = [](QListWidgetItem* it) { return it->data(Qt::UserRole + 1).toInt(); };
    for (const char* name : {"aqua", "garden", "path"})
        EXPECT_GT(image(Item(d.LV_Jigs, name)), 0) << name;
    EXPECT_EQ(image(Item(d.LV_Jigs, "broken")), 0);
    EXPECT_GT(image(d.LV_Games->item(0)), 0);
    // The saved game's list thumbnail carries the mark at its corner.
    const TMyBmp& game = d.Cache().Images[static_cast<size_t>(image(d.LV_Games->item(0)))];
    // The mark at (9, 16) must differ both from the thumbnail's inside at (30, 30) and from white.
    EXPECT_NE(BmpGetPixel(game, 9, 16), BmpGetPixel(game, 30, 30));
    EXPECT_NE(BmpGetPixel(game, 9, 16), 0xFFFFFF);

    // A selected item has the two frames in the selection colour.
    QListWidgetItem* sel = SelectedItem(d.LV_Jigs);
    ASSERT_NE(sel, nullptr);
    const QImage shot = d.LV_Jigs->viewport()->grab().toImage();
    const QRect r = d.LV_Jigs->visualItemRect(sel);
    // The two outer pixel columns of the selected item are drawn in the selection colour, and the
    // third is not, so the frame is two pixels wide.
    EXPECT_EQ(shot.pixelColor(r.left(), r.center().y()), QColor(0, 128, 255));
    EXPECT_EQ(shot.pixelColor(r.left() + 1, r.center().y()), QColor(0, 128, 255));
    EXPECT_NE(shot.pixelColor(r.left() + 2, r.center().y()), QColor(0, 128, 255));
}

// ---------------------------------------------------------------- deleting

TEST_F(DirViewTest, DeletingTheLastOfThreeSelectsTheNewLast)
{
    CopySample("aqua");
    CopySample("garden");
    CopySample("path");
    TDirView& d = Show(TDirView::MODE_OPEN);
    while (d.LoadNextThumb()) {
    }
    Click(d.LV_Jigs, Item(d.LV_Jigs, "path"));
    fe.Answers = {ANSWER_OK};
    // One answer queued; the message is the delete question with the caption, its "$D" breaks
    // turned into line ends.
    d.DeleteJigsawCommand();
    ASSERT_EQ(fe.Messages.size(), 1u);
    EXPECT_EQ(fe.Messages[0], Shown(LangFormat(Lang("Q_DeleteFile"), {"path"})));
    EXPECT_FALSE(fs::exists(g.Files.sUserJigDir + "path.vlr"));
    EXPECT_EQ(Captions(d.LV_Jigs), (std::vector<std::string>{"aqua", "garden"}));
    // After deleting the last item, the selection moves to the new last one and the name field
    // follows.
    EXPECT_EQ(SelectedItem(d.LV_Jigs)->text().toStdString(), "garden");
    EXPECT_EQ(FileField(), "garden.vlr");
    EXPECT_EQ(d.SelKind(), SEL_JIGSAW);
    EXPECT_EQ(d.Cache().Find("path.vlr"), -1);

    // Cancel keeps the file.
    fe.Answers = {ANSWER_CANCEL};
    // The queued Cancel refuses this delete, so the file and both items stay.
    d.DeleteJigsawCommand();
    EXPECT_TRUE(fs::exists(g.Files.sUserJigDir + "garden.vlr"));
    EXPECT_EQ(d.LV_Jigs->count(), 2);
}

TEST_F(DirViewTest, DeletingTheOnlyItemEmptiesTheName)
{
    CopySample("aqua");
    TDirView& d = Show(TDirView::MODE_OPEN);
    EXPECT_EQ(FileField(), "aqua.vlr");
    // No answer queued: the confirmation gets the default OK.
    d.DeleteJigsawCommand();
    EXPECT_EQ(d.LV_Jigs->count(), 0);
    EXPECT_EQ(FileField(), "");
    EXPECT_FALSE(d.B_Ok->isEnabled());
    EXPECT_EQ(d.SelKind(), SEL_NONE);
}

TEST_F(DirViewTest, DistributedJigsawsCannotBeDeleted)
{
    CopySample("aqua");
    CopySample("garden");
    CopySample("path");
    g.Files.DistJigList = {"aqua.vlr", "garden.vlr"};
    TDirView& d = Show(TDirView::MODE_OPEN);
    // A distributed jigsaw is refused with a message and no question, so no answer is used.
    d.DeleteJigsawCommand(); // aqua, the first item
    ASSERT_EQ(fe.Messages.size(), 1u);
    EXPECT_EQ(fe.Messages[0], Shown(LangFormat(Lang("MS_CantDeleteFile"), {"aqua"})));
    EXPECT_TRUE(fs::exists(g.Files.sUserJigDir + "aqua.vlr"));
    EXPECT_EQ(d.LV_Jigs->count(), 3);

    // "Del All" spares them and deletes the rest.
    fe.Messages.clear();
    fe.Answers = {ANSWER_YES};
    d.DeleteAllJigsawsCommand();
    ASSERT_EQ(fe.Messages.size(), 1u);
    EXPECT_EQ(fe.Messages[0], Shown(Lang("Q_DelAllJigs")));
    EXPECT_EQ(Captions(d.LV_Jigs), (std::vector<std::string>{"aqua", "garden"}));
    EXPECT_FALSE(fs::exists(g.Files.sUserJigDir + "path.vlr"));
    EXPECT_EQ(FileField(), "aqua.vlr");

    // With only distributed jigsaws left it deletes nothing.
    d.DeleteAllJigsawsCommand();
    EXPECT_EQ(d.LV_Jigs->count(), 2);
    EXPECT_TRUE(fs::exists(g.Files.sUserJigDir + "garden.vlr"));
    // "No" deletes nothing either.
    CopySample("path");
    fe.Answers = {ANSWER_NO};
    d.DeleteAllJigsawsCommand();
    EXPECT_TRUE(fs::exists(g.Files.sUserJigDir + "path.vlr"));
}

TEST_F(DirViewTest, DeletingTheSavedGameInPlayMarksTheGameModified)
{
    JIG_P choices;
    const std::string a = MakeSavedGame("a.sv1", choices);
    const std::string b = MakeSavedGame("b.sv1", choices);
    g.Files.sSolve = b;
    TDirView& d = Show(TDirView::MODE_OPEN, a);
    ASSERT_EQ(d.PC_Pages->currentWidget(), d.TS_Games);
    // Deleting a saved game other than the one in play changes neither the game's file nor its
    // modified flag.
    d.DeleteGameCommand(); // a: not the game in play
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(g.Files.sSolve, b);
    EXPECT_FALSE(g.bModified);
    EXPECT_EQ(SelectedItem(d.LV_Games)->text().toStdString(), "b");
    EXPECT_EQ(FileField(), "b.sv1");
    d.DeleteGameCommand();
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(g.Files.sSolve.empty());
    EXPECT_TRUE(g.bModified);
    EXPECT_EQ(d.LV_Games->count(), 0);
    EXPECT_EQ(FileField(), "");
}

TEST_F(DirViewTest, DeleteKeyActsOnTheListItIsPressedIn)
{
    CopySample("aqua");
    JIG_P choices;
    MakeSavedGame("g1.sv1", choices);
    MakeSavedGame("g2.sv1", choices);
    TDirView& d = Show(TDirView::MODE_OPEN, g.Files.sSolveDir + "g2.sv1");
    // The key goes to the games list, so it deletes the selected saved game and leaves the jigsaw
    // alone.
    d.LV_Games->setFocus();
    QTest::keyClick(d.LV_Games, Qt::Key_Delete);
    EXPECT_FALSE(fs::exists(g.Files.sSolveDir + "g2.sv1"));
    EXPECT_TRUE(fs::exists(g.Files.sUserJigDir + "aqua.vlr"));
    EXPECT_EQ(Captions(d.LV_Games), (std::vector<std::string>{"g1"}));
    // "Delete all saved" empties the list and the name.
    fe.Answers = {ANSWER_YES};
    d.DeleteAllGamesCommand();
    EXPECT_EQ(d.LV_Games->count(), 0);
    EXPECT_EQ(FileField(), "");
    EXPECT_TRUE(fs::exists(g.Files.sUserJigDir + "aqua.vlr"));
}

TEST_F(DirViewTest, PopupMenusFollowTheSelection)
{
    CopySample("aqua");
    JIG_P choices;
    MakeSavedGame("g1.sv1", choices);
    TDirView& d = Show(TDirView::MODE_OPEN);
    auto popup = [&](QListWidget* list, QPoint at) {
        // The signal is sent directly, standing in for a right click at that point.
        Q_EMIT list->customContextMenuRequested(at);
        QApplication::processEvents();
    };
    // Right click on an empty spot with nothing selected in the games list.
    popup(d.LV_Games,
          QPoint(d.LV_Games->viewport()->width() - 5, d.LV_Games->viewport()->height() - 5));
    EXPECT_FALSE(d.PMI_GamesOpen->isEnabled());
    EXPECT_FALSE(d.PMI_GamesDel->isEnabled());
    // Delete all stays enabled even with nothing selected.
    EXPECT_TRUE(d.PMI_GamesDelAll->isEnabled());
    d.PM_Games->hide();
    popup(d.LV_Jigs, d.LV_Jigs->visualItemRect(d.LV_Jigs->item(0)).center());
    EXPECT_TRUE(d.PMI_JigsOpen->isEnabled());
    EXPECT_TRUE(d.PMI_JigsDel->isEnabled());
    d.PM_Jigs->hide();
    // A right click on a game picks it, like a left click.
    d.PC_Pages->setCurrentWidget(d.TS_Games);
    QApplication::processEvents();
    popup(d.LV_Games, d.LV_Games->visualItemRect(d.LV_Games->item(0)).center());
    EXPECT_TRUE(d.PMI_GamesOpen->isEnabled());
    EXPECT_TRUE(d.PMI_GamesDel->isEnabled());
    EXPECT_EQ(FileField(), "g1.sv1");
    EXPECT_EQ(d.SelKind(), SEL_GAME);
    d.PM_Games->hide();
}

// ---------------------------------------------------------------- save mode

TEST_F(DirViewTest, SaveModeChecksAndReducesNames)
{
    JIG_P choices;
    MakeSavedGame("game.sv1", choices);
    CopySample("aqua");
    g.Files.sJig = g.Files.sUserJigDir + "aqua.vlr";
    g.StoreThumb = SolidBmp(100, 75, 0x4080C0);
    g.CurJigP.TotalTileNum = 48;
    TDirView& d = Show(TDirView::MODE_SAVE);
    // Save mode hides the jigsaw and level tabs and shows only the saved games.
    EXPECT_FALSE(d.PC_Pages->isTabVisible(d.PC_Pages->indexOf(d.TS_Jigs)));
    EXPECT_FALSE(d.PC_Pages->isTabVisible(d.PC_Pages->indexOf(d.LevelPage())));
    EXPECT_EQ(d.PC_Pages->currentWidget(), d.TS_Games);
    EXPECT_TRUE(d.P_FileName->isVisible());
    EXPECT_FALSE(d.B_Extra->isVisible());
    EXPECT_EQ(d.LV_Jigs->count(), 0);
    EXPECT_EQ(FileField(), "aqua"); // the jigsaw's name while the game has no file
    EXPECT_EQ(d.B_Ok->text().toStdString(), Lang("B_Save"));
    EXPECT_EQ(d.windowTitle().toStdString(), Lang("Cap_Save"));
    EXPECT_EQ(d.LevelPage()->L_PieceSize->text().toStdString(),
              LangFormat(Lang("L_PieceNum"), {"48"}));
    // The selected thumbnail is the game's StoreThumb, 100 pixels wide.
    EXPECT_EQ(g.SelThumbBmp.width, 100);

    struct Row {
        const char* typed;
        const char* message; // empty: accepted
    };
    // Each typed name must be refused, leaving the dialog open; ".sv1" counts as empty because the
    // extension is removed first.
    const Row refused[] = {{"a/b", "MS_InvalidFileName"},
                           {"what?", "MS_InvalidFileName"},
                           {"   ", "MS_EnterFileName"},
                           {".sv1", "MS_EnterFileName"}};
    for (const Row& r : refused) {
        fe.Messages.clear();
        d.E_FileName->setText(r.typed);
        d.OkCommand();
        EXPECT_EQ(d.result(), 0) << r.typed;
        // A name made only of spaces is refused without any message.
        if (std::string(r.typed).find_first_not_of(' ') == std::string::npos) {
            EXPECT_TRUE(fe.Messages.empty()) << r.typed; // an empty field does nothing
        } else {
            ASSERT_EQ(fe.Messages.size(), 1u) << r.typed;
            EXPECT_EQ(fe.Messages[0], Shown(Lang(r.message))) << r.typed;
        }
    }

    // A path is reduced to its name.
    fe.Messages.clear();
    // Both the Windows folder part and the extension are dropped, then the saved-game extension is
    // added in the saved-games folder.
    d.E_FileName->setText("C:\\x\\new.txt");
    d.OkCommand();
    EXPECT_TRUE(fe.Messages.empty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.SelPath(), g.Files.sSolveDir + "new.sv1");
    EXPECT_EQ(FileField(), "new");
}

TEST_F(DirViewTest, SaveModeAsksBeforeOverwriting)
{
    JIG_P choices;
    const std::string existing = MakeSavedGame("game.sv1", choices);
    g.Files.sSolve = existing;
    std::string path;
    TDirView& d = Show(TDirView::MODE_SAVE);
    // The game already has a file, so the field shows that file's name instead of the jigsaw's.
    EXPECT_EQ(FileField(), "game");
    // Cancel to the overwrite question leaves the dialog open.
    fe.Answers = {ANSWER_CANCEL};
    d.OkCommand();
    ASSERT_EQ(fe.Messages.size(), 1u);
    EXPECT_EQ(fe.Messages[0], Shown(LangFormat(Lang("Q_OverwriteFile"), {"game"})));
    EXPECT_EQ(d.result(), 0);
    // Enter in the name field is the OK command too.
    fe.Answers = {ANSWER_OK};
    d.E_FileName->setFocus();
    // Return in the name field asks the same question again; OK then accepts the existing path.
    QTest::keyClick(d.E_FileName, Qt::Key_Return);
    EXPECT_EQ(fe.Messages.size(), 2u);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.SelPath(), existing);
}

// ---------------------------------------------------------------- level page

TEST_F(DirViewTest, SavedGameGreysTheLevelPageAndShowsItsOwnChoices)
{
    CopySample("aqua");
    JIG_P choices;
    choices.Level = 9;
    choices.ShapeStyle = 5;
    choices.BorderStyle = 1;
    choices.SpreadOut = 1;
    choices.Rotate = 1;
    choices.FitToScreen = 1;
    MakeSavedGame("own.sv1", choices);
    g.DefJigP.ShapeStyle = 1;
    const JIG_P defaults = g.DefJigP;
    TDirView& d = Show(TDirView::MODE_OPEN);
    TLevelPage* lp = d.LevelPage();
    EXPECT_TRUE(lp->LevelControlsEnabled());
    // Switching to the games list and clicking the saved game loads its own choices into the level
    // page and greys it.
    d.PC_Pages->setCurrentWidget(d.TS_Games);
    Click(d.LV_Games, d.LV_Games->item(0));
    EXPECT_EQ(d.SelKind(), SEL_GAME);
    EXPECT_EQ(lp->SB_PieceSize->value(), 9);
    EXPECT_EQ(lp->ShapeIndex(), 5);
    EXPECT_EQ(lp->BorderIndex(), 1);
    EXPECT_EQ(lp->MixIndex(), 1);
    EXPECT_TRUE(lp->RotationOn());
    EXPECT_TRUE(lp->FitOn());
    EXPECT_EQ(lp->L_Shapes->text().toStdString(), Lang("Shapes5"));
    EXPECT_EQ(lp->L_Rotation->text().toStdString(), Lang("RotateOn"));
    EXPECT_EQ(lp->L_FitToScreen->text().toStdString(), Lang("FitOn"));
    EXPECT_FALSE(lp->LevelControlsEnabled());
    EXPECT_FALSE(lp->SB_PieceSize->isEnabled());
    EXPECT_FALSE(lp->P_ShapesGroup->isEnabled());
    EXPECT_FALSE(lp->P_Rotation->isEnabled());
    EXPECT_EQ(lp->L_PieceSize->text().toStdString(),
              LangFormat(Lang("L_PieceNum"), {std::to_string(g.DlgJigP.TotalTileNum)}));
    EXPECT_TRUE(d.B_Ok->isEnabled());

    // The greyed controls change nothing.
    const JIG_P before = g.DlgJigP;
    lp->SB_PieceSize->setValue(2);
    QTest::mouseClick(lp->I_Rotation, Qt::LeftButton);
    QTest::mouseClick(lp->ShapeButtons[0], Qt::LeftButton);
    EXPECT_EQ(g.DlgJigP.Level, before.Level);
    EXPECT_EQ(g.DlgJigP.TotalTileNum, before.TotalTileNum);
    EXPECT_EQ(g.DlgJigP.Rotate, 1);
    EXPECT_EQ(g.DlgJigP.ShapeStyle, 5);
    EXPECT_TRUE(lp->RotationOn());
    EXPECT_EQ(g.DefJigP.Level, defaults.Level);
    EXPECT_EQ(g.DefJigP.ShapeStyle, defaults.ShapeStyle);

    // Back to a jigsaw: the player's own defaults return, live.
    d.PC_Pages->setCurrentWidget(d.TS_Jigs);
    // Selecting a jigsaw again brings back the player's defaults: shape 1 and level 6.
    Click(d.LV_Jigs, d.LV_Jigs->item(0));
    EXPECT_EQ(d.SelKind(), SEL_JIGSAW);
    EXPECT_TRUE(lp->LevelControlsEnabled());
    EXPECT_EQ(lp->ShapeIndex(), 1);
    EXPECT_EQ(lp->SB_PieceSize->value(), 6);
}

TEST_F(DirViewTest, MixKeepsTheCountWhileShapeBorderFitAndLevelRecount)
{
    // 1600 x 1200 shrinks to fit 1000 pixels of height: fitting changes the count.
    MakeJigsaw("wide.vlr", 1600, 1200);
    g.FitAreaH = 600;
    TDirView& d = Show(TDirView::MODE_OPEN);
    TLevelPage* lp = d.LevelPage();
    ASSERT_EQ(d.SelKind(), SEL_JIGSAW);
    d.PC_Pages->setCurrentWidget(lp);

    // The count a choice should give, computed on a copy of the record.
    auto expected = [&](auto change) {
        // The count is computed on a copy of the current record, so each step builds on the
        // choices made by the steps before it.
        JIG_P p = g.DlgJigP;
        change(p);
        LEVEL_P t[LEVEL_COUNT];
        ApplyLevel(p, t);
        return p.TotalTileNum;
    };
    auto shown = [&] { return lp->L_PieceSize->text().toStdString(); };
    auto count = [&](int32_t n) { return LangFormat(Lang("L_PieceNum"), {std::to_string(n)}); };
    const int32_t marker = 12345; // stays only when nothing recounted

    // Changing the mix must leave this marker, so mixing triggers no recount.
    g.DlgJigP.TotalTileNum = marker;
    QTest::mouseClick(lp->MixButtons[1], Qt::LeftButton);
    EXPECT_EQ(g.DlgJigP.TotalTileNum, marker);
    EXPECT_EQ(g.DlgJigP.SpreadOut, 1);
    EXPECT_EQ(g.DefJigP.SpreadOut, 1);
    EXPECT_EQ(lp->MixIndex(), 1);
    EXPECT_EQ(lp->L_Mix->text().toStdString(), Lang("Mix_Spreadout"));

    struct Step {
        const char* name;
        std::function<void(JIG_P&)> change;
        std::function<void()> act;
        std::function<bool()> stored;
    };
    // Each step has the choice to apply to the copy, the action on the page, and a check that the
    // choice was stored as the default and shown on the page.
    const std::vector<Step> steps = {
        {"shape", [](JIG_P& p) { p.ShapeStyle = 3; },
         [&] { QTest::mouseClick(lp->ShapeButtons[3], Qt::LeftButton); },
         [&] { return g.DefJigP.ShapeStyle == 3 && lp->ShapeIndex() == 3; }},
        {"border", [](JIG_P& p) { p.BorderStyle = 1; },
         [&] { QTest::mouseClick(lp->BorderButtons[1], Qt::LeftButton); },
         [&] { return g.DefJigP.BorderStyle == 1 && lp->BorderIndex() == 1; }},
        {"fit", [](JIG_P& p) { p.FitToScreen = 1; },
         [&] { QTest::mouseClick(lp->I_FitToScreen, Qt::LeftButton); },
         [&] { return g.DefJigP.FitToScreen == 1 && lp->FitOn(); }},
        {"level", [](JIG_P& p) { p.Level = 2; }, [&] { lp->SB_PieceSize->setValue(2); },
         [&] { return g.DefJigP.Level == 2; }},
    };
    for (const Step& s : steps) {
        const int32_t want = expected(s.change);
        g.DlgJigP.TotalTileNum = marker;
        s.act();
        EXPECT_EQ(g.DlgJigP.TotalTileNum, want) << s.name;
        // A step whose true count happened to equal the marker would prove nothing, so that case
        // fails too.
        EXPECT_NE(want, marker) << s.name;
        EXPECT_EQ(shown(), count(want)) << s.name;
        EXPECT_TRUE(s.stored()) << s.name;
        EXPECT_TRUE(d.B_Ok->isEnabled()) << s.name;
    }
    // Rotation is stored without recounting.
    g.DlgJigP.TotalTileNum = marker;
    // A click on the rotation label turns rotation on; a click on its image turns it off again.
    QTest::mouseClick(lp->L_Rotation, Qt::LeftButton);
    EXPECT_EQ(g.DlgJigP.TotalTileNum, marker);
    EXPECT_EQ(g.DlgJigP.Rotate, 1);
    EXPECT_EQ(g.DefJigP.Rotate, 1);
    EXPECT_EQ(lp->L_Rotation->text().toStdString(), Lang("RotateOn"));
    EXPECT_TRUE(lp->B_SelRotation->isVisible());
    QTest::mouseClick(lp->I_Rotation, Qt::LeftButton);
    EXPECT_EQ(g.DefJigP.Rotate, 0);
    EXPECT_FALSE(lp->B_SelRotation->isVisible());
}

TEST_F(DirViewTest, MoreThan4000PiecesDisablesOk)
{
    // A long strip: its largest level has smaller pieces than its smallest.
    MakeJigsaw("strip.vlr", 30000, 40);
    TDirView& d = Show(TDirView::MODE_OPEN);
    TLevelPage* lp = d.LevelPage();
    ASSERT_EQ(d.SelKind(), SEL_JIGSAW);
    d.PC_Pages->setCurrentWidget(lp);
    // Level 13 on this strip gives more pieces than MAX_PIECES_PER_GAME, so OK is disabled and
    // OkCommand does nothing.
    lp->SB_PieceSize->setValue(13);
    EXPECT_GT(g.DlgJigP.TotalTileNum, MAX_PIECES_PER_GAME);
    EXPECT_FALSE(d.B_Ok->isEnabled());
    d.OkCommand(); // nothing opens
    EXPECT_EQ(d.result(), 0);
    lp->SB_PieceSize->setValue(0);
    EXPECT_LE(g.DlgJigP.TotalTileNum, MAX_PIECES_PER_GAME);
    EXPECT_TRUE(d.B_Ok->isEnabled());
    // The choice stays for the next selection: it opens with OK disabled.
    lp->SB_PieceSize->setValue(13);
    d.hide();
    Show(TDirView::MODE_OPEN, g.Files.sUserJigDir + "strip.vlr");
    EXPECT_EQ(d.SelKind(), SEL_JIGSAW);
    EXPECT_FALSE(d.B_Ok->isEnabled());
}

TEST_F(DirViewTest, PiecePreviewShowsTheRealSize)
{
    // 1024 x 768: level 5 has tile size 48. 800 x 800: level 13 has 200.
    MakeJigsaw("a48.vlr", 1024, 768);
    MakeJigsaw("b200.vlr", 800, 800);
    struct Row {
        const char* file;
        int level, tile;
        QSize shown;
        int pieceW, pieceH; // the piece inside the preview bitmap, at most
    };
    // The preview bitmap is always 164 x 168, while the shown widget grows with the tile size: 164
    // x 168 for tile 48 and 256 x 262 for tile 200.
    const Row rows[] = {{"a48.vlr", 5, 48, QSize(164, 168), 61, 63},
                        {"b200.vlr", 13, 200, QSize(256, 262), 164, 168}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        g.DefJigP.Level = r.level;
        TDirView& d = Show(TDirView::MODE_OPEN, g.Files.sUserJigDir + r.file);
        TLevelPage* lp = d.LevelPage();
        ASSERT_EQ(d.SelKind(), SEL_JIGSAW);
        ASSERT_EQ(g.DlgJigP.TileS, r.tile);
        EXPECT_EQ(lp->I_PieceSize->size(), r.shown);
        // Centred on the panel's centre whatever its size.
        EXPECT_EQ(lp->I_PieceSize->geometry().center(), lp->P_PieceSizeImage->rect().center());
        const TMyBmp& pv = lp->PreviewBmp();
        ASSERT_EQ(pv.width, 164);
        ASSERT_EQ(pv.height, 168);
        // The corner pixel is taken as the background; the loops find the bounding box of every
        // pixel that differs from it.
        const int32_t face = BmpGetPixel(pv, 0, 0);
        int32_t l = 164, t = 168, rr = -1, b = -1;
        for (int32_t y = 0; y < 168; ++y)
            for (int32_t x = 0; x < 164; ++x)
                if (BmpGetPixel(pv, x, y) != face)
                    l = std::min(l, x), t = std::min(t, y), rr = std::max(rr, x),
                    b = std::max(b, y);
        ASSERT_GE(rr, 0) << "no piece drawn";
        // The box must lie inside a piece-sized area centred in the bitmap: for 61 x 63 that area
        // starts at (51, 52) and ends at (111, 114).
        EXPECT_GE(l, (164 - r.pieceW) / 2);
        EXPECT_LE(rr, (164 - r.pieceW) / 2 + r.pieceW - 1);
        EXPECT_GE(t, (168 - r.pieceH) / 2);
        EXPECT_LE(b, (168 - r.pieceH) / 2 + r.pieceH - 1);
        // Wider than three quarters of the piece: over 45 pixels for tile 48, over 123 for tile
        // 200.
        EXPECT_GT(rr - l + 1, r.pieceW * 3 / 4); // and fills most of it
        d.hide();
    }
}

// ---------------------------------------------------------------- the rest

TEST_F(DirViewTest, InvalidFileShowsTheCommentAndDisablesOk)
{
    // A file with the jigsaw header text and nothing else: it is listed and named, but cannot be
    // examined.
    std::ofstream(g.Files.sUserJigDir + "bad.vlr") << "VELOR1.0 but nothing else";
    TDirView& d = Show(TDirView::MODE_OPEN);
    TLevelPage* lp = d.LevelPage();
    EXPECT_EQ(FileField(), "bad.vlr");
    // No usable selection, so OK stays disabled.
    EXPECT_EQ(d.SelKind(), SEL_NONE);
    EXPECT_FALSE(d.B_Ok->isEnabled());
    d.PC_Pages->setCurrentWidget(lp);
    QApplication::processEvents();
    // Instead of a thumbnail and piece size, the level page shows only the comment label.
    EXPECT_TRUE(lp->L_Comment->isVisible());
    EXPECT_EQ(lp->L_Comment->text().toStdString(), Lang("L_Comment"));
    EXPECT_FALSE(lp->I_Thumb->isVisible());
    EXPECT_FALSE(lp->P_PieceSize->isVisible());
    EXPECT_FALSE(lp->LevelControlsEnabled());
}

TEST_F(DirViewTest, SeedPanelHelpAndExtraButton)
{
    CopySample("aqua");
    std::vector<std::string> pages;
    TDirView& d = Dialog();
    d.OnHelp = [&](const std::string& p) { pages.push_back(p); };
    Show(TDirView::MODE_OPEN);
    EXPECT_FALSE(d.B_Extra->isVisible()); // no download dialog yet

    EXPECT_FALSE(d.P_Seed->isVisible());
    EXPECT_EQ(d.SeedText(), "");
    // A click without Ctrl leaves the seed panel hidden.
    QTest::mouseClick(d.P_ButBar, Qt::LeftButton); // without Ctrl: nothing
    EXPECT_FALSE(d.P_Seed->isVisible());
    // A Ctrl click on the button bar shows the panel, and a second one hides it.
    QTest::mouseClick(d.P_ButBar, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 200));
    EXPECT_TRUE(d.P_Seed->isVisible());
    d.E_Seed->setText("  4242 ");
    // SeedText returns the seed without its surrounding spaces.
    EXPECT_EQ(d.SeedText(), "4242");
    QTest::mouseClick(d.P_ButBar, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 200));
    EXPECT_FALSE(d.P_Seed->isVisible());
    // Hiding the panel also clears the seed.
    EXPECT_EQ(d.SeedText(), "");

    QTest::mouseClick(d.B_Help, Qt::LeftButton);
    // The Help button and F1 both ask for the open page; in save mode the button asks for the save
    // page.
    QTest::keyClick(&d, Qt::Key_F1);
    d.hide();
    Show(TDirView::MODE_SAVE);
    QTest::mouseClick(d.B_Help, Qt::LeftButton);
    EXPECT_EQ(pages, (std::vector<std::string>{"open.htm", "open.htm", "save.htm"}));
    d.hide();

    // With the hook set the button shows in open mode and refreshes the
    // lists with the downloaded jigsaw selected.
    d.OnExtraJigsaws = [&] {
        CopySample("garden");
        d.FirstDnJig = g.Files.sUserJigDir + "garden.vlr";
    };
    Show(TDirView::MODE_OPEN);
    EXPECT_TRUE(d.B_Extra->isVisible());
    QTest::mouseClick(d.B_Extra, Qt::LeftButton);
    EXPECT_EQ(Captions(d.LV_Jigs), (std::vector<std::string>{"aqua", "garden"}));
    EXPECT_EQ(SelectedItem(d.LV_Jigs)->text().toStdString(), "garden");
    EXPECT_EQ(FileField(), "garden.vlr");
}

TEST_F(DirViewTest, SavedThumbnailReplacesTheCachedOne)
{
    JIG_P choices;
    MakeSavedGame("mine.sv1", choices);
    TDirView& d = Show(TDirView::MODE_OPEN);
    while (d.LoadNextThumb()) {
    }
    const int32_t k = d.Cache().Find("mine.sv1");
    ASSERT_GT(k, 0);
    g.StoreThumb = SolidBmp(180, 135, 0x0000FF);
    d.ThumbChanged("mine.sv1");
    // The file keeps its cache index; only the image at that index changes.
    EXPECT_EQ(d.Cache().Find("mine.sv1"), k);
    EXPECT_EQ(BmpGetPixel(d.Cache().Images[static_cast<size_t>(k)], 90, 70), 0x0000FF);
    // A file not cached yet gets an entry of its own.
    d.ThumbChanged("other.sv1");
    // A name with no entry yet gets a new one, at an index after the existing entry.
    EXPECT_GT(d.Cache().Find("other.sv1"), k);
}

} // namespace

// The save dialog of a new game, with no saved games yet: the name field
// shows the jigsaw's name, and Enter saves under it wherever the focus is,
// after the dialog was used in open mode as at every start. The keys go
// where the keyboard's go: to the window that has the focus.
TEST_F(DirViewTest, EnterSavesANewGameWhereverTheFocusIs)
{
    CopySample("aqua");
    TDirView& first = Show(TDirView::MODE_OPEN);
    // The start: Enter on the chosen jigsaw, Enter on the level page.
    for (int step = 0; step < 2; ++step) {
        ASSERT_EQ(QGuiApplication::focusWindow(), first.windowHandle());
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
    }
    ASSERT_EQ(first.result(), QDialog::Accepted);
    first.hide();

    g.Files.sJig = g.Files.sUserJigDir + "aqua.vlr";
    g.StoreThumb = SolidBmp(100, 75, 0x4080C0);
    g.CurJigP.TotalTileNum = 48;
    // The jigsaw's name with the saved-game extension, since no game has been saved yet.
    const std::string expected = g.Files.sSolveDir + "aqua.sv1";
    // Where the dialog puts the focus, then every other place it can go.
    std::vector<QString> places = {QString()};
    for (QWidget* w : Show(TDirView::MODE_SAVE).findChildren<QWidget*>())
        if (w->isVisible() && w->focusPolicy() != Qt::NoFocus && !w->objectName().isEmpty())
            places.push_back(w->objectName());
    dlg->hide();
    // At least five places are needed, so the loop covers more than the name field and one button.
    ASSERT_GE(places.size(), 5u);
    for (const QString& place : places) {
        SCOPED_TRACE(place.isEmpty() ? std::string("as opened") : place.toStdString());
        TDirView& d = Show(TDirView::MODE_SAVE);
        // Accepting only returns a path and writes no file, so every round starts with an empty
        // games list.
        ASSERT_EQ(d.LV_Games->count(), 0);
        EXPECT_EQ(FileField(), "aqua");
        if (!place.isEmpty())
            d.findChild<QWidget*>(place)->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QGuiApplication::focusWindow(), d.windowHandle());
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.SelPath(), expected);
        d.hide();
    }
}
