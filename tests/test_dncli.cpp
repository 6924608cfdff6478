// The download command of the command line: its options, and whole runs
// against the local web server with the settings the game reads from a
// temporary home. A run prints one line per jigsaw, refuses bad names and
// hosts before any request, tells which other source to try when the
// site's description cannot be read, and never changes the settings file.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/dncli.h"
#include "app/game.h"
#include "files/settings.h"
#include "tests/support/archives.h"
#include "tests/support/temphome.h"
#include "tests/support/webserver.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Each row is a command line that the parser either reads into its fields or refuses. Names come
// back lower-cased ("Lake" gives "lake"). A name such as "../X" or a host such as "no host" still
// parses, because checking those is left to the run.
TEST(DnCliArgs, OptionsAreReadOrRefused)
{
    const struct {
        Lines line;
        bool ok;
        Lines names;
        bool all;
        const char* source;
        int secure; // -1: the setting's
    } rows[] = {
        {{"--download", "Lake", "gone"}, true, {"lake", "gone"}, false, "", -1},
        {{"--download-all"}, true, {}, true, "", -1},
        {{"--download-all", "--source", "h.example:8080", "--secure"},
         true,
         {},
         true,
         "h.example:8080",
         1},
        {{"--plain", "--download", "a", "--source=[::1]"}, true, {"a"}, false, "[::1]", 0},
        // Names and hosts are the run's to refuse, in the player's language.
        {{"--download", "../X", "--source", "no host"}, true, {"../x"}, false, "no host", -1},
        {{}, false, {}, false, "", -1},
        {{"--download"}, false, {}, false, "", -1},
        {{"--download-all", "lake"}, false, {}, false, "", -1},
        {{"lake", "--download"}, false, {}, false, "", -1},
        {{"--download", "a", "--download-all"}, false, {}, false, "", -1},
        {{"--download", "a", "--download", "b"}, false, {}, false, "", -1},
        {{"--download", "a", "--source"}, false, {}, false, "", -1},
        {{"--download", "a", "--source", "x", "--source=y"}, false, {}, false, "", -1},
        {{"--download", "a", "--secure", "--plain"}, false, {}, false, "", -1},
        {{"--download", "a", "--verbose"}, false, {}, false, "", -1},
        {{"--source", "h.example", "--secure"}, false, {}, false, "", -1},
    };
    // The row's words are joined into one string so that a failure shows which command line it
    // came from.
    for (const auto& r : rows) {
        std::string shown;
        for (const std::string& a : r.line)
            shown += a + " ";
        SCOPED_TRACE(shown);
        TDnCliArgs got;
        // A non-empty value is put here first, so the check at the end of the row proves the
        // parser empties caFile rather than leaving it as it found it.
        got.caFile = "left over";
        std::string why;
        // An ASSERT inside the loop ends the whole test at the first row whose verdict differs,
        // printing the parser's reason.
        ASSERT_EQ(ParseDnCliArgs(r.line, got, why), r.ok) << why;
        if (!r.ok) {
            // Every refusal must come with a reason to show.
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(got.names, r.names);
        EXPECT_EQ(got.all, r.all);
        EXPECT_EQ(got.source, r.source);
        // The optional flag is mapped onto the table's int: unset gives -1, false gives 0 and true
        // gives 1. For example, "--plain" is expected as 0.
        EXPECT_EQ(got.secure ? int(*got.secure) : -1, r.secure);
        EXPECT_TRUE(got.caFile.empty()); // the command line never brings a CA
    }
}

// Only the command's own options switch the game off. A file name alone, "--help", or the
// look-alike "--downloads" leave the game to start, while "--plain" or "--source=" select the
// command even next to a file name.
TEST(DnCliArgs, OnlyItsOwnOptionsTakeTheGameOff)
{
    const struct {
        Lines line;
        bool command;
    } rows[] = {
        {{}, false},
        {{"garden.vlr"}, false},
        {{"--help"}, false},
        {{"-platform", "offscreen", "--downloads"}, false},
        {{"--download-all"}, true},
        {{"garden.vlr", "--source=h.example"}, true},
        {{"--plain"}, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(IsDnCliCommand(r.line), r.command) << ::testing::PrintToString(r.line);
}

// Names may contain dots inside them ("a..b"), but never path separators of either kind, control
// characters (tab, 0x07 or 0x7F), or the names "." and "..".
TEST(DnCliArgs, JigsawNamesArePlain)
{
    for (const char* good : {"lake", "old mill", "a..b", "x.y"})
        EXPECT_TRUE(IsPlainJigName(good)) << good;
    for (const std::string& bad : Lines{"", ".", "..", "a/b", "/lake", "a\\b", "tab\there",
                                        "bell\x07", "del\x7F", std::string(201, 'n')})
        EXPECT_FALSE(IsPlainJigName(bad)) << ::testing::PrintToString(bad);
    // 200 characters is the longest accepted name; the 201-character name above is refused.
    EXPECT_TRUE(IsPlainJigName(std::string(200, 'n')));
}

std::string ReadAll(const fs::path& p)
{
    // A file that cannot be opened yields an empty string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    // Parent folders are created first. The temporary stream is flushed and closed at the end of
    // the statement.
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string Replace(std::string s, const std::string& from, const std::string& to)
{
    // After each replacement the search resumes past the inserted text, so a replacement that
    // contains the pattern is not replaced again.
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// Each run's caFile points at ca.pem in this folder.
const std::string TLS_DIR = TServedFolder::TlsFolder();

// The served site and the jigsaw bytes are built once and shared by every test of the suite; each
// test then makes its own home and settings.
class DnCli : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        site_ = new TServedFolder("dncli");
        // The smallest shipped jigsaw, so the unpacker's check is the real
        // reader's on real data; it is served under another name.
        jigsaw_ = new std::string;
        const fs::path shipped = fs::path(ExecutableDataDir()) / "jigsaws";
        fs::path smallest;
        // The smallest .vlr by file size is picked among the shipped jigsaws.
        for (const auto& e : fs::directory_iterator(shipped))
            if (e.path().extension() == ".vlr" &&
                (smallest.empty() || e.file_size() < fs::file_size(smallest)))
                smallest = e.path();
        // If no jigsaw is found, jigsaw_ stays empty and SetUp fails every test.
        if (!smallest.empty())
            *jigsaw_ = ReadAll(smallest);
        const fs::path good = site_->Folder() / "good";
        // The description names zip as the archive type, and lake.zip holds the shipped jigsaw
        // under the entry name lake.vlr.
        Write(good / "info.dat", "ext: zip\n");
        const auto zip =
            MakeArchive(TTestArchive::Zip,
                        {{"lake.vlr", std::vector<uint8_t>(jigsaw_->begin(), jigsaw_->end())}});
        Write(good / "lake.zip", std::string(zip.begin(), zip.end()));
        // The server starts only after the site's files are written.
        site_->Start();
    }
    static void TearDownTestSuite()
    {
        delete site_;
        delete jigsaw_;
    }
    void SetUp() override
    {
        // Each test stops at once if the server did not start, and shows why.
        ASSERT_TRUE(site_->Running()) << site_->Why();
        ASSERT_FALSE(jigsaw_->empty());
    }

    // "{http}", "{https}" and "{expired}" as the host of that server.
    static std::string Hosts(std::string s)
    {
        for (const char* name : {"http", "https", "expired"}) {
            const std::string server = std::string(name) == "expired" ? "https-expired" : name;
            s = Replace(s, "{" + std::string(name) + "}",
                        "127.0.0.1:" + std::to_string(site_->Server().Port(server)));
        }
        return s;
    }

    // These are raw pointers owned by the suite: they are created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static inline TServedFolder* site_ = nullptr;
    static inline std::string* jigsaw_ = nullptr;
};

} // namespace

// Each row is one whole run against the local server, and its expected exit code, printed lines
// and final state are checked. "Two names, one missing" shows that one failed name makes the exit
// DN_CLI_FAILED while the other name is still installed and reported. "The whole list" shows how
// the list file is read: each line is trimmed and lower-cased, and blank lines and names that are
// not plain are skipped. The duplicate "Lake"/"lake" yields one line, so only "absent" and "lake"
// are tried.
TEST_F(DnCli, RunsPrintOneLinePerJigsawAndNeverTouchTheSettings)
{
    const std::string notFound = "The file was not found on the server: ";
    // For these local hosts, the expected hint names DN_SOURCES[1] as the other source.
    const std::string otherSource =
        std::string(" To try the other source, add: --source ") + DN_SOURCES[1];
    const struct {
        const char* what;
        Lines line;
        const char* iniHost;
        bool iniSecure;
        const char* siteDir;
        const char* jigList; // the installed download list; none when null
        int exit;
        std::string out;
        std::string err; // every line of it
        bool installed;  // lake.vlr is in the player's folder afterwards
    } rows[] = {
        {"two names, one missing",
         {"--download", "absent", "Lake"},
         "{http}",
         false,
         "good",
         nullptr,
         DN_CLI_FAILED,
         "absent: failed: " + notFound + "http://{http}/files/good/absent.zip\nlake: installed\n",
         "",
         true},
        {"https from the settings",
         {"--download", "lake"},
         "{https}",
         true,
         "good",
         nullptr,
         DN_CLI_OK,
         "lake: installed\n",
         "",
         true},
        {"--plain over the settings",
         {"--download", "lake", "--plain"},
         "{http}",
         true,
         "good",
         nullptr,
         DN_CLI_OK,
         "lake: installed\n",
         "",
         true},
        {"--secure and --source over the settings",
         {"--download", "lake", "--secure", "--source", "{https}"},
         "{http}",
         false,
         "good",
         nullptr,
         DN_CLI_OK,
         "lake: installed\n",
         "",
         true},
        {"the whole list",
         {"--download-all"},
         "{http}",
         false,
         "good",
         "  ABSENT \nLake\r\n\n../evil\nbell\x07\nlake\n",
         DN_CLI_FAILED,
         "absent: failed: " + notFound + "http://{http}/files/good/absent.zip\nlake: installed\n",
         "",
         true},
        {"an empty list",
         {"--download-all"},
         "{http}",
         false,
         "good",
         "\n  \n",
         DN_CLI_FAILED,
         "",
         "There are no jigsaws to download.\n",
         false},
        // Refused before any request: the good name is not fetched either.
        {"a bad source",
         {"--download", "lake", "--source", "{http}/x"},
         "{http}",
         false,
         "good",
         nullptr,
         DN_CLI_BAD_ARGS,
         "",
         "\"{http}/x\" is not a valid download host.\n",
         false},
        {"a bad name",
         {"--download", "lake", "../lake"},
         "{http}",
         false,
         "good",
         nullptr,
         DN_CLI_BAD_ARGS,
         "",
         "\"../lake\" is not a valid file name to download.\n",
         false},
        {"no description",
         {"--download", "lake"},
         "{http}",
         false,
         "missing",
         nullptr,
         DN_CLI_FAILED,
         "",
         "The file was not found on the server:\nhttp://{http}/files/missing/info.dat\n"
         "Can't download from {http}." +
             otherSource + "\n",
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The home is created inside the loop, so each row's settings and installed jigsaws end
        // with that row.
        const TTempHome home("dncli");
        const fs::path ini = home.Home() / ".local/share" / PRODUCT_TITLE / "velor.ini";
        // The settings are written with CRLF line ends and indented keys, so the byte-for-byte
        // comparison after the run catches any rewrite of the file.
        const std::string settings =
            Hosts(std::string("[Download]\r\n   <SecureMethodInd> 5\r\n") + "   <UseSecure> " +
                  (r.iniSecure ? "1" : "0") + "\r\n   <DnSrc> " + r.iniHost + "\r\n");
        Write(ini, settings);
        TGame g;
        std::ostringstream loading;
        // Loading for the command must print nothing.
        LoadGameForCommand(g, loading);
        EXPECT_EQ(loading.str(), "");
        // The settings file written above must be found, so this is not treated as a first run.
        ASSERT_FALSE(g.Files.bFirstRun);
        // The site folder and the list folder are set in memory only, as
        // the options dialog's test panel does.
        g.Opt.SiteJigsawsDir = std::string("files/") + r.siteDir + "/";
        // The download list, jiglist.txt, is read from this folder; rows with a null list leave it
        // absent.
        g.Opt.ThumbPath = (home.Root() / "list").string() + "/";
        if (r.jigList)
            Write(home.Root() / "list" / "jiglist.txt", r.jigList);

        TDnCliArgs args;
        std::string why;
        Lines line;
        for (const std::string& a : r.line)
            line.push_back(Hosts(a));
        ASSERT_TRUE(ParseDnCliArgs(line, args, why)) << why;
        // This is set after parsing because the parser always leaves caFile empty.
        args.caFile = TLS_DIR + "/ca.pem";
        std::ostringstream out, err;
        // The return value is the exit code; results go to out, and problems go to err.
        EXPECT_EQ(RunDownloadCommand(g, args, out, err), r.exit);
        EXPECT_EQ(out.str(), Hosts(r.out));
        EXPECT_EQ(err.str(), Hosts(r.err));

        const fs::path lake = fs::path(g.Files.sUserJigDir) / "lake.vlr";
        EXPECT_EQ(fs::exists(lake), r.installed);
        if (r.installed) {
            EXPECT_TRUE(ReadAll(lake) == *jigsaw_); // not printed: a jigsaw's bytes
        }
        // The settings file must be unchanged after every run, even when --plain, --secure or
        // --source override it.
        EXPECT_EQ(ReadAll(ini), settings);
        // The temporary folder is empty after every run, failed ones included.
        EXPECT_TRUE(fs::is_empty(g.Files.sTempDir)) << g.Files.sTempDir;
    }
}

// A certificate refused while reading the description ends the run before any jigsaw is fetched.
TEST_F(DnCli, ARefusedCertificateForTheDescriptionStopsTheRun)
{
    const TTempHome home("dncli-cert");
    Write(home.Home() / ".local/share" / PRODUCT_TITLE / "velor.ini",
          Hosts("[Download]\r\n   <DnSrc> {http}\r\n"));
    TGame g;
    std::ostringstream loading;
    LoadGameForCommand(g, loading);
    g.Opt.SiteJigsawsDir = "files/good/";
    TDnCliArgs args;
    std::string why;
    // --secure and --source point the run at the https server named "https-expired".
    ASSERT_TRUE(ParseDnCliArgs({"--download", "lake", "--secure", "--source", Hosts("{expired}")},
                               args, why))
        << why;
    args.caFile = TLS_DIR + "/ca.pem";
    std::ostringstream out, err;
    EXPECT_EQ(RunDownloadCommand(g, args, out, err), DN_CLI_FAILED);
    EXPECT_EQ(out.str(), "");
    const std::string said = err.str();
    // Only the start and the end of the error text are compared, so whatever lies between them
    // goes unchecked.
    const std::string refused =
        Hosts("The server's certificate was refused for https://{expired}/files/good/info.dat:\n");
    EXPECT_EQ(said.substr(0, refused.size()), refused) << said;
    const std::string hint =
        Hosts("Can't download from {expired}. To try the other source, add: --source ") +
        DN_SOURCES[1] + "\n";
    // This guard keeps the suffix check below from taking substr at an index past the end when the
    // text is shorter than the hint.
    ASSERT_GE(said.size(), hint.size());
    EXPECT_EQ(said.substr(said.size() - hint.size()), hint) << said;
    EXPECT_FALSE(fs::exists(fs::path(g.Files.sUserJigDir) / "lake.vlr"));
}
