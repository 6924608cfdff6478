// The download dialog in a real main window against the local web server:
// the list with its marks, a batch of new jigsaws that stops at a failed
// request, the question before downloading a jigsaw again, and the main
// window's Download command offering to open what arrived.
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "app/paths.h"
#include "base/mybmp.h"
#include "files/jigfile.h"
#include "gui/download.h"
#include "gui/mainwindow.h"
#include "platform/jpeg.h"
#include "play/menu.h"
#include "tests/support/archives.h"
#include "tests/support/temphome.h"
#include "tests/support/webserver.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a jigsaw file in memory with a 40x30 thumbnail and a 120x90 picture, both filled with one
// colour whose red part is shade. Lake uses 30 and pond uses 90, so the two archives hold
// different bytes.
Bytes SmallJigsaw(uint8_t shade)
{
    TMyBmp thumb;
    BmpCreate24(thumb, 40, 30);
    BmpFillRect(thumb, 0, 0, 40, 30, ColorRGB(shade, 120, 200));
    TJigContent c;
    c.Width = 120;
    c.Height = 90;
    c.Code = "dn";
    JpegEncodeMemory(thumb, 90, c.Thumb, nullptr);
    c.Info = {'P', 'o', 'n', 'd'};
    // A picture the game can open: the thumbnail at the jigsaw's size.
    TMyBmp picture;
    BmpCreate24(picture, 120, 90);
    BmpFillRect(picture, 0, 0, 120, 90, ColorRGB(shade, 120, 200));
    JpegEncodeMemory(picture, 90, c.Picture, nullptr);
    Bytes out;
    BuildJigsaw(c, out, nullptr);
    return out;
}

void Write(const fs::path& p, const Bytes& bytes)
{
    // The parent folders are created first, so paths under a fresh site or list folder can be
    // written. The temporary stream closes at the end of the statement, which flushes the file
    // before Write returns.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Answers message boxes with answer (recording their texts) and runs act on
// the download dialog once its modal loop runs.
class TPlayer : public QObject {
  public:
    // As a filter on the whole application it sees the Show event of every widget, including
    // message boxes and dialogs opened from inside modal loops that the test cannot reach
    // directly.
    explicit TPlayer(QMessageBox::StandardButton answer) : Answer(answer)
    {
        QApplication::instance()->installEventFilter(this);
    }
    QMessageBox::StandardButton Answer;
    std::function<void(TF_Download&)> OnDownload;
    std::vector<QString> Boxes;

  protected:
    // Every event is passed on by returning false, so the filter only watches and never changes
    // what the widgets do. Its reaction is queued, so it runs from the modal loop that exec has
    // started, once the show has finished.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            Boxes.push_back(box->text());
            QMetaObject::invokeMethod(
                this,
                [this, b = QPointer<QMessageBox>(box)] {
                    if (!b)
                        return;
                    if (QAbstractButton* button = b->button(Answer))
                        button->click();
                    else
                        b->reject();
                },
                Qt::QueuedConnection);
        } else if (auto* d = qobject_cast<TF_Download*>(watched); d && d->isModal() && OnDownload) {
            QMetaObject::invokeMethod(
                this,
                [this, p = QPointer<TF_Download>(d)] {
                    // After OnDownload, B_Ok is clicked if the dialog is still open. This ends its
                    // modal loop, so the command that opened it can carry on.
                    if (p && p->isVisible())
                        OnDownload(*p);
                    if (p && p->isVisible())
                        p->B_Ok->click();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

// The served folder is built and started once for the whole suite. Each test gets a fresh
// temporary home, game state and main window.
class DownloadDialogTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // The site holds info.dat and archives for lake and pond only. A request for absent.zip
        // therefore fails, and that is the failed request the first test relies on.
        site_ = new TServedFolder("gui-download");
        Write(site_->Folder() / "site" / "info.dat",
              Bytes{'e', 'x', 't', ':', ' ', 'z', 'i', 'p', '\n'});
        Write(site_->Folder() / "site" / "lake.zip",
              MakeArchive(TTestArchive::Zip, {{"lake.vlr", SmallJigsaw(30)}}));
        Write(site_->Folder() / "site" / "pond.zip",
              MakeArchive(TTestArchive::Zip, {{"pond.vlr", SmallJigsaw(90)}}));
        site_->Start();
    }
    static void TearDownTestSuite() { delete site_; }
    void SetUp() override
    {
        // An assertion in SetUp stops the test before anything runs, and reports the server's
        // reason.
        ASSERT_TRUE(site_->Running()) << site_->Why();
        window_ = std::make_unique<TMainWindow>(g_, ExecutableDataDir());
        window_->resize(1000, 700);
        window_->show();
        window_->AfterShow();
        // The list: lake, a jigsaw the site lacks, pond.
        const fs::path list = home_.Root() / "list";
        fs::create_directories(list);
        // The names are later expected as lake, absent and pond. The dialog must therefore
        // lower-case "Lake", skip the blank line and trim " pond ".
        std::ofstream(list / "jiglist.txt") << "Lake\n\nabsent\n pond \n";
        TMyBmp thumb;
        BmpCreate24(thumb, 300, 200);
        std::vector<uint8_t> jpg;
        JpegEncodeMemory(thumb, 80, jpg, nullptr);
        // Only lake gets a thumbnail in the list folder.
        Write(list / "lake.jpg", jpg);
        g_.Opt.ThumbPath = list.string() + "/";
        // Points downloads at the local server's http port over plain http. SiteJigsawsDir is the
        // path prefix that reaches the site folder written in SetUpTestSuite.
        g_.Opt.sDnSrc = "127.0.0.1:" + std::to_string(site_->Server().Port("http"));
        g_.Opt.bUseSecure = 0;
        g_.Opt.SiteJigsawsDir = "files/site/";
    }
    void TearDown() override
    {
        // The window is closed before it is destroyed, so its close handling runs while the game
        // it holds is still alive.
        window_->close();
        window_.reset();
    }
    bool Installed(const std::string& name) const
    {
        // sUserJigDir is joined directly to the name, so it must already end with a separator.
        return fs::exists(g_.Files.sUserJigDir + name + ".vlr");
    }

    static inline TServedFolder* site_ = nullptr;
    TTempHome home_{"gui-download"};
    TGame g_;
    std::unique_ptr<TMainWindow> window_;
};

} // namespace

TEST_F(DownloadDialogTest, ABatchOfNewJigsawsStopsAtAFailedRequest)
{
    TPlayer player(QMessageBox::Ok);
    TF_Download& d = *window_->DownloadDialog();
    ASSERT_TRUE(d.ClientReady());
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"lake", "absent", "pond"}));
    EXPECT_EQ(d.CB_DownMode->currentIndex(), TF_Download::MODE_NEW);
    // Nothing is installed yet, so lake is not marked present before the batch.
    EXPECT_FALSE(d.Present(0));
    EXPECT_FALSE(d.B_Stop->isEnabled());

    // In MODE_NEW lake arrives first, then absent fails. The failure box names absent.zip and the
    // batch stops, so pond is never requested. The last box starts with the count, "1 ".
    d.RunDownload();
    EXPECT_TRUE(Installed("lake"));
    EXPECT_TRUE(d.Present(0));
    // The missing one is reported and ends the batch before pond.
    EXPECT_FALSE(Installed("pond"));
    ASSERT_EQ(player.Boxes.size(), 2u);
    EXPECT_TRUE(player.Boxes[0].contains("not found")) << player.Boxes[0].toStdString();
    EXPECT_TRUE(player.Boxes[0].contains("absent.zip"));
    EXPECT_TRUE(player.Boxes[1].startsWith("1 ")) << player.Boxes[1].toStdString();
    EXPECT_EQ(g_.Files.sFirstDnJig, g_.Files.sUserJigDir + "lake.vlr");
    EXPECT_TRUE(d.B_Download->isEnabled());
    EXPECT_FALSE(d.PB_DownProgress->isVisible());

    // The selected one, pond, alone.
    d.CB_DownMode->setCurrentIndex(TF_Download::MODE_SELECTED);
    d.LV_Downs->setCurrentRow(2);
    player.Boxes.clear();
    d.RunDownload();
    EXPECT_TRUE(Installed("pond"));
    EXPECT_TRUE(d.Present(2));
    EXPECT_TRUE(player.Boxes.empty());

    // Again, on a present jigsaw: asked first; Cancel leaves it.
    fs::remove(g_.Files.sUserJigDir + "pond.vlr");
    std::ofstream(g_.Files.sUserJigDir + "pond.vlr") << "mine";
    // Closing and showing the dialog again refreshes the present marks from disk.
    d.B_Ok->click();
    d.show();
    QApplication::processEvents();
    EXPECT_TRUE(d.Present(2));
    d.CB_DownMode->setCurrentIndex(TF_Download::MODE_SELECTED);
    d.LV_Downs->setCurrentRow(2);
    // With Cancel the question about pond leaves the 4-byte file alone. With Ok the real jigsaw,
    // which is larger, replaces it.
    player.Answer = QMessageBox::Cancel;
    d.RunDownload();
    ASSERT_EQ(player.Boxes.size(), 1u);
    EXPECT_TRUE(player.Boxes[0].contains("pond"));
    EXPECT_EQ(fs::file_size(g_.Files.sUserJigDir + "pond.vlr"), 4u);
    player.Answer = QMessageBox::Ok;
    d.RunDownload();
    EXPECT_GT(fs::file_size(g_.Files.sUserJigDir + "pond.vlr"), 4u);

    // Another list (the list is read again when its folder changes) whose
    // every jigsaw is there: nothing new, and no request.
    const fs::path other = home_.Root() / "other-list";
    fs::create_directories(other);
    std::ofstream(other / "jiglist.txt") << "lake\n";
    // Changing the folder makes the dialog read the list again. The new list holds only lake,
    // which is already installed, so MODE_NEW finds nothing and only reports that.
    g_.Opt.ThumbPath = other.string() + "/";
    d.B_Ok->click();
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.Names(), std::vector<std::string>{"lake"});
    d.CB_DownMode->setCurrentIndex(TF_Download::MODE_NEW);
    player.Boxes.clear();
    d.RunDownload();
    ASSERT_EQ(player.Boxes.size(), 1u);
    EXPECT_TRUE(player.Boxes[0].contains("already")) << player.Boxes[0].toStdString();
    d.B_Ok->click();
}

TEST_F(DownloadDialogTest, TheDownloadCommandOffersToOpenWhatArrived)
{
    TPlayer player(QMessageBox::No);
    // Runs inside the dialog's modal loop started by the Download command. The player then clicks
    // B_Ok, and the window asks whether to open what arrived.
    player.OnDownload = [](TF_Download& d) {
        d.CB_DownMode->setCurrentIndex(TF_Download::MODE_SELECTED);
        d.LV_Downs->setCurrentRow(0);
        d.RunDownload();
    };
    window_->Run(MI_FileDownload);
    EXPECT_TRUE(Installed("lake"));
    ASSERT_EQ(player.Boxes.size(), 1u);
    EXPECT_TRUE(player.Boxes[0].contains("open the new jigsaw")) << player.Boxes[0].toStdString();
    // The answer No leaves no jigsaw loaded.
    EXPECT_FALSE(g_.Files.bJigLoaded);
}

TEST_F(DownloadDialogTest, ASiteThatFailsOffersTheOtherSource)
{
    TPlayer player(QMessageBox::No);
    // The folder does not exist, so the info.dat request fails. The second box offers another
    // source and names the current host.
    g_.Opt.SiteJigsawsDir = "files/nothing-here/";
    const std::string host = g_.Opt.sDnSrc;
    TF_Download& d = *window_->DownloadDialog();
    d.show();
    QApplication::processEvents();
    d.RunDownload();
    ASSERT_EQ(player.Boxes.size(), 2u);
    EXPECT_TRUE(player.Boxes[0].contains("info.dat"));
    EXPECT_TRUE(player.Boxes[1].contains(QString::fromStdString(host)));
    // Declined: the source stays and nothing was downloaded.
    EXPECT_EQ(g_.Opt.sDnSrc, host);
    EXPECT_FALSE(Installed("lake"));
    d.B_Ok->click();

    // Accepted: the other source serves, and stays the player's choice.
    g_.Opt.SiteJigsawsDir = "files/site/";
    // Port 1 has no listener, so the first request fails. Of DefaultSources, the other one on
    // offer is host.
    g_.Opt.sDnSrc = "127.0.0.1:1"; // nobody listens there
    d.DefaultSources = {"127.0.0.1:1", host};
    // With Yes the dialog switches to host, downloads lake from there and keeps host as the source
    // in the options.
    player.Answer = QMessageBox::Yes;
    player.Boxes.clear();
    d.show();
    QApplication::processEvents();
    d.CB_DownMode->setCurrentIndex(TF_Download::MODE_SELECTED);
    d.LV_Downs->setCurrentRow(0);
    d.RunDownload();
    ASSERT_EQ(player.Boxes.size(), 2u);
    EXPECT_TRUE(player.Boxes[0].contains("127.0.0.1:1")) << player.Boxes[0].toStdString();
    EXPECT_TRUE(player.Boxes[1].contains(QString::fromStdString(host)));
    EXPECT_EQ(g_.Opt.sDnSrc, host);
    EXPECT_TRUE(Installed("lake"));
    d.B_Ok->click();
}
