// A visit of the download dialog without the window, against the local web
// server: the site's description read (or why not), and jigsaws downloaded,
// unpacked and installed, or refused with the player's folder as it was and
// nothing left in the temporary folder.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/mybmp.h"
#include "files/jigfile.h"
#include "library/dnsession.h"
#include "platform/jpeg.h"
#include "tests/support/archives.h"
#include "tests/support/messages.h"
#include "tests/support/savefaults.h"
#include "tests/support/webserver.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

const std::string TLS_DIR = TServedFolder::TlsFolder();

// The jigsaw is built in memory: 100 by 80, with a 16 by 12 single-colour JPEG used as both
// thumbnail and picture. The install check compares the result against a second call, so each call
// must give the same bytes.
Bytes SmallJigsaw()
{
    TMyBmp thumb;
    EXPECT_TRUE(BmpCreate24(thumb, 16, 12));
    BmpFillRect(thumb, 0, 0, 16, 12, 0x336699);
    TJigContent c;
    c.Width = 100;
    c.Height = 80;
    c.Code = "dn";
    EXPECT_TRUE(JpegEncodeMemory(thumb, 90, c.Thumb, nullptr));
    c.Info = {'L', 'a', 'k', 'e'};
    c.Picture = c.Thumb;
    Bytes out;
    EXPECT_TRUE(BuildJigsaw(c, out, nullptr));
    return out;
}

// An HTML page with the given title, served in place of an archive to look like a server's error
// page.
std::string Page(const std::string& title)
{
    return "<html><head><title>" + title + "</title></head><body>gone</body></html>";
}

void Write(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

void Write(const fs::path& p, const Bytes& bytes)
{
    Write(p, std::string(bytes.begin(), bytes.end()));
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> Listing(const fs::path& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        out[fs::relative(e.path(), dir).string()] =
            e.is_regular_file() ? std::string(std::istreambuf_iterator<char>(in), {}) : "<dir>";
    }
    return out;
}

class DnSession : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        site_ = new TServedFolder("dnsession");
        const fs::path good = site_->Folder() / "good";
        // The key is capitalised, the value has no dot and the lines end in CRLF; the test still
        // expects sExt ".zip" and sOther "none".
        Write(good / "info.dat", std::string("Ext: ZIP\r\nother: none\r\n"));
        Write(good / "lake.zip", MakeArchive(TTestArchive::Zip, {{"lake.vlr", SmallJigsaw()}}));
        // These six archives each exercise one outcome: junk is not an archive, gone, closed and
        // untitled are HTML pages, readme holds no .vlr, and sneaky's entry name climbs out of its
        // folder.
        Write(good / "junk.zip", std::string(3000, 'j'));
        Write(good / "gone.zip", Page("404 Not Found"));
        Write(good / "closed.zip", Page("Closed for the night"));
        Write(good / "untitled.zip", std::string("<html><body>no title</body></html>"));
        Write(good / "readme.zip",
              MakeArchive(TTestArchive::Zip, {{"readme.txt", Bytes{'h', 'i'}}}));
        Write(good / "sneaky.zip",
              MakeArchive(TTestArchive::Zip, {{"../sneaky.vlr", SmallJigsaw()}}));
        // This description has an "extension" line but no "ext" line, and the test expects reading
        // it to fail without a warning.
        Write(site_->Folder() / "noext" / "info.dat", std::string("other: x\nextension: zip\n"));
        // Here the description itself is an error page, which is expected to read as a file not
        // found.
        Write(site_->Folder() / "pageinfo" / "info.dat", Page("404 Not Found"));
        site_->Start();
    }
    static void TearDownTestSuite() { delete site_; }
    void SetUp() override
    {
        ASSERT_TRUE(site_->Running()) << site_->Why();
        // Each test gets a new numbered home folder, so no test sees another's Jigsaws or tmp
        // contents.
        home_ = site_->Folder() / ("run-" + std::to_string(++runs_));
        fs::create_directories(home_ / "tmp");
        fs::create_directories(home_ / "Jigsaws");
        // mine.vlr is already there, so the listings can show that existing files are kept.
        Write(home_ / "Jigsaws" / "mine.vlr", SmallJigsaw());
        // The trailing slash matters because a name is appended directly to these folders, as in
        // userJigDir + name + ".vlr".
        folders_.tempDir = (home_ / "tmp").string() + "/";
        folders_.userJigDir = (home_ / "Jigsaws").string() + "/";
    }

    // The site points at the http or https server's port, with the test CA, siteDir "files/<dir>/"
    // and lowSpeedSeconds kept at 2.
    TDnSite Site(const std::string& dir, bool secure = false) const
    {
        TDnSite s;
        s.host = "127.0.0.1:" + std::to_string(site_->Server().Port(secure ? "https" : "http"));
        s.secure = secure;
        s.caFile = TLS_DIR + "/ca.pem";
        s.siteDir = "files/" + dir + "/";
        s.lowSpeedSeconds = 2;
        return s;
    }

    static inline TServedFolder* site_ = nullptr;
    static inline int runs_ = 0;
    fs::path home_;
    TDnFolders folders_;
};

} // namespace

TEST_F(DnSession, TheDescriptionIsReadOncePerVisitOrSaysWhyNot)
{
    struct {
        const char* dir;
        bool secure;
        int32_t result;
        const char* warning; // key, "" for none
    } rows[] = {
        {"good", false, DN_INFO_OK, ""},
        {"good", true, DN_INFO_OK, ""},
        {"noext", false, DN_INFO_FAILED, ""},
        {"pageinfo", false, DN_INFO_FAILED, "MS_FileNotFound"},
        {"missing", false, DN_INFO_FAILED, "MS_FileNotFound"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.dir) + (r.secure ? " https" : " http"));
        TDnSession s(THttpClient::Create());
        ASSERT_TRUE(s.Ready());
        // BeginVisit comes before SetSite and LoadDnInfo, as it does at the start of a dialog
        // visit.
        s.BeginVisit();
        s.SetSite(Site(r.dir, r.secure));
        TMessage warning;
        EXPECT_EQ(s.LoadDnInfo(warning), r.result);
        EXPECT_EQ(warning.key, r.warning) << warning;
        if (r.result == DN_INFO_OK) {
            EXPECT_EQ(s.Info().sExt, ".zip");
            EXPECT_EQ(s.Info().sOther, "none");
            // Loaded for the rest of the visit: a site gone now does not matter.
            s.SetSite(Site("missing"));
            EXPECT_EQ(s.LoadDnInfo(warning), DN_INFO_OK);
            // A new visit forgets the loaded description, so loading again reaches the "missing"
            // site and fails.
            s.BeginVisit();
            EXPECT_EQ(s.LoadDnInfo(warning), DN_INFO_FAILED);
        }
    }
    // Without a client every attempt fails at once, without a word.
    TDnSession none(nullptr);
    none.BeginVisit();
    TMessage warning;
    EXPECT_FALSE(none.Ready());
    EXPECT_EQ(none.LoadDnInfo(warning), DN_INFO_FAILED);
    EXPECT_TRUE(warning.Empty());
}

TEST_F(DnSession, JigsawsInstallOrLeaveTheFolderAsItWas)
{
    const struct {
        const char* name;
        bool single;
        // Gone and closed pages are not counted as failed, unlike the untitled page. Junk and
        // readme count as failed yet let a batch go on. In a batch, readme gives no warning at
        // all.
        bool failed;    // counted as failed
        bool requestOk; // a batch goes on
        bool installed;
        const char* warning; // key, or the start of a fixed text; "" for none
    } rows[] = {
        {"lake", true, false, true, true, ""},
        {"absent", true, true, false, false, "MS_FileNotFound"},
        {"gone", true, false, false, false, "MS_FileNotFound"},
        {"closed", true, false, false, false, "Closed for the night"},
        {"untitled", true, true, false, false, "MS_DnErrorPage"},
        {"junk", true, true, true, false, "RAROpenArchive error - "},
        {"junk", false, true, true, false, "RAROpenArchive error - "},
        {"readme", true, true, true, false, "MS_ArchiveNoJigsaw"},
        {"readme", false, true, true, false, ""},
        {"sneaky", true, true, true, false, "MS_ArchiveUnsafeName"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.name) + (r.single ? " single" : " batch"));
        TDnSession s(THttpClient::Create());
        s.BeginVisit();
        s.SetSite(Site("good"));
        TMessage warning;
        ASSERT_EQ(s.LoadDnInfo(warning), DN_INFO_OK) << warning;
        const auto before = Listing(home_ / "Jigsaws");

        const TDnJigResult got = s.DownloadJigsaw(r.name, folders_, r.single);
        EXPECT_EQ(got.code != 0, r.failed) << got.warning;
        EXPECT_EQ(got.requestOk, r.requestOk);
        EXPECT_EQ(got.installed, r.installed);
        EXPECT_FALSE(got.stopped);
        // The warning's key is compared when it has one, otherwise its text, and only by prefix.
        // An empty expectation always matches a prefix, hence the separate check for emptiness
        // below.
        const std::string said = got.warning.key.empty() ? got.warning.text : got.warning.key;
        EXPECT_EQ(said.substr(0, std::string(r.warning).size()), r.warning) << got.warning;
        if (std::string(r.warning).empty()) {
            EXPECT_TRUE(got.warning.Empty()) << got.warning;
        }

        auto after = Listing(home_ / "Jigsaws");
        // The installed jigsaw is checked and then removed, so the listing can equal the one from
        // before and the next row starts from the same folder.
        if (r.installed) {
            const std::string path = folders_.userJigDir + r.name + ".vlr";
            EXPECT_EQ(got.installedPath, path);
            const Bytes jig = SmallJigsaw();
            EXPECT_EQ(after[std::string(r.name) + ".vlr"], std::string(jig.begin(), jig.end()));
            after.erase(std::string(r.name) + ".vlr");
            fs::remove(path);
        }
        EXPECT_EQ(after, before);
        EXPECT_TRUE(fs::is_empty(home_ / "tmp"));
    }
}

TEST_F(DnSession, NothingIsTriedBeforeTheDescriptionOrAfterStop)
{
    TDnSession s(THttpClient::Create());
    s.BeginVisit();
    s.SetSite(Site("good"));
    // Downloading before the description is loaded is not counted as a failure, and installs
    // nothing.
    TDnJigResult got = s.DownloadJigsaw("lake", folders_, true);
    EXPECT_EQ(got.code, 0);
    EXPECT_FALSE(got.installed);

    TMessage warning;
    ASSERT_EQ(s.LoadDnInfo(warning), DN_INFO_OK);
    // After Stop, the download installs nothing and leaves the temporary folder empty.
    s.Stop();
    got = s.DownloadJigsaw("lake", folders_, true);
    EXPECT_FALSE(got.installed);
    EXPECT_FALSE(fs::exists(home_ / "Jigsaws" / "lake.vlr"));
    EXPECT_TRUE(fs::is_empty(home_ / "tmp"));
    // A new visit starts afresh.
    s.BeginVisit();
    ASSERT_EQ(s.LoadDnInfo(warning), DN_INFO_OK);
    EXPECT_TRUE(s.DownloadJigsaw("lake", folders_, true).installed);
}

// Stop from another thread ends a transfer at once: nothing is installed,
// the player's folder keeps what it had and the partial archive is gone.
TEST_F(DnSession, StopEndsARunningTransferAtOnce)
{
    TDnSession s(THttpClient::Create());
    s.BeginVisit();
    s.SetSite(Site("good"));
    TMessage warning;
    ASSERT_EQ(s.LoadDnInfo(warning), DN_INFO_OK);
    // The same site, served 16 bytes every 50 ms: minutes for the archive.
    TDnSite slow = Site("good");
    slow.siteDir = "slow/50/good/";
    s.SetSite(slow);
    std::atomic<int> calls{0};
    std::thread stopper;
    // The first progress call that reports received bytes starts a thread that calls Stop while
    // the transfer is still running. The counter is atomic because calls may come from more than
    // one thread.
    s.SetProgress([&](int64_t, int64_t received) {
        if (received > 0 && calls++ == 0)
            stopper = std::thread([&s] { s.Stop(); });
    });
    const auto before = Listing(home_ / "Jigsaws");
    const TDnJigResult got = s.DownloadJigsaw("lake", folders_, true);
    // The thread may only exist once a progress call has run, so it is joined only if it was
    // started.
    if (stopper.joinable())
        stopper.join();
    EXPECT_TRUE(got.stopped);
    EXPECT_FALSE(got.installed);
    // A stopped download counts neither as a failure nor as a cause for a warning.
    EXPECT_EQ(got.code, 0);
    EXPECT_TRUE(got.warning.Empty()) << got.warning;
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(Listing(home_ / "Jigsaws"), before);
    EXPECT_TRUE(fs::is_empty(home_ / "tmp"));
}

// A disk that fills up at any step of the install: the jigsaw is either
// installed whole or not at all, the player's folder keeps what it had, and
// nothing is left in the temporary folder.
TEST_F(DnSession, AFullDiskAtAnyStepLeavesTheFolderAsItWas)
{
    // The player's own lake.vlr is in place first, so a failed install can be seen to keep it.
    Write(home_ / "Jigsaws" / "lake.vlr", std::string("the player's own lake"));
    const auto before = Listing(home_ / "Jigsaws");
    int failures = 0;
    // Each round lets one more save step succeed before the fault hits. The loop ends at the first
    // round in which no step failed and the jigsaw installed.
    for (int32_t allowed = 0;; ++allowed) {
        SCOPED_TRACE(allowed);
        TFailAfterSteps faults(allowed);
        TDnSession s(THttpClient::Create());
        s.BeginVisit();
        s.SetSite(Site("good"));
        s.SetFaults(&faults);
        TMessage warning;
        ASSERT_EQ(s.LoadDnInfo(warning), DN_INFO_OK);
        const TDnJigResult got = s.DownloadJigsaw("lake", folders_, true);
        EXPECT_TRUE(fs::is_empty(home_ / "tmp"));
        if (got.installed) {
            // Only a failed sync of the folder after the rename can come
            // after the jigsaw is in place; it stays installed then.
            TSaveStep step{};
            EXPECT_TRUE(!faults.FailedStep(step) || step == TSaveStep::SyncFolder);
            // The player's file is put back after each successful install, so every round starts
            // from the same folder.
            Write(home_ / "Jigsaws" / "lake.vlr", std::string("the player's own lake"));
            // FailedAt below zero means no step failed during this round.
            if (faults.FailedAt < 0)
                break;
            continue;
        }
        ++failures;
        EXPECT_FALSE(got.installed);
        EXPECT_NE(got.code, 0);
        EXPECT_FALSE(got.warning.Empty());
        EXPECT_EQ(Listing(home_ / "Jigsaws"), before);
        // This bound stops the loop if installs never succeed.
        ASSERT_LT(allowed, 50);
    }
    EXPECT_GE(failures, 3);
}

// Host names match without regard to case. Each default gives the other one, and any other host
// gives the second default.
TEST(DnSources, TheOtherSourceIsTheSecondaryUnlessThatFailed)
{
    const std::vector<std::string> defaults = {"one.example", "two.example"};
    EXPECT_EQ(OtherDnSource("two.example", defaults), "one.example");
    EXPECT_EQ(OtherDnSource("TWO.example", defaults), "one.example");
    EXPECT_EQ(OtherDnSource("one.example", defaults), "two.example");
    EXPECT_EQ(OtherDnSource("elsewhere.example:8080", defaults), "two.example");
}
