// Downloads: the site description, hosts and addresses, error pages, and
// the HTTP client against a real local server (tests/support/testserver.py)
// that serves files and every fault a real site can show.
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/encoding.h"
#include "base/errorkeys.h"
#include "files/settings.h"
#include "library/download.h"
#include "platform/http.h"
#include "support/messages.h"
#include "support/webserver.h"

namespace fs = std::filesystem;

namespace {

// Checks the download path in the order a download takes it: the site description text is parsed,
// the host and folder are checked and turned into an address, a reply is tested for being an HTML
// error page and its title made into a message, and the TLS floor is picked from the secure-method
// index. Those pure functions are driven by tables of rows, each traced with SCOPED_TRACE. The
// HttpServer fixture writes a few files into one served folder shared by the suite, and each test
// gets a fresh THttpClient whose options, progress callback and abort flag it sets before calling
// GetToMemory or GetToFile. Failures are judged by their THttpKind, status and message key.
const std::string TLS_DIR = TServedFolder::TlsFolder();
const std::string CA_FILE = TLS_DIR + "/ca.pem";
// Passed as the address to HtmlErrorMessage; a message built from a key must carry it back as its
// only argument.
const std::string ADDRESS = "http://mirror.example/velor/jigsaws_holvane/lake.rar";

// ---------------------------------------------------------------- description

TEST(DnInfo, LinesAreSplitTrimmedAndLowerCased)
{
    // One description text with the extension and other value it must yield; as C strings, an
    // empty literal means the field stayed empty.
    struct Row {
        std::string text;
        const char* ext; // "" when the description is unavailable
        const char* other;
    };
    const Row rows[] = {
        {"Ext: RAR", ".rar", ""},
        {"ext:.zip", ".zip", ""},
        {"ext:", "", ""},                // an empty value is no line
        {"ext:   \t", "", ""},           // nor a blank one
        {"other: Mirror", "", "mirror"}, // no ext line: unavailable
        {"EXT : Rar\r\nOther: X\r\n", ".rar", "x"},
        {"ext: zip\rother: y", ".zip", "y"},   // a lone CR ends a line too
        {"ext: tar.gz", "tar.gz", ""},         // a dot anywhere: left as it is
        {"ext: a:b", ".a:b", ""},              // split at the first colon only
        {"ext: zip\next: rar\n", ".rar", ""},  // the last one counts
        {"ext rar\n: rar\nnocolon\n", "", ""}, // no colon, empty key
        {"extension: rar\n", "", ""},          // only the key "ext"
        {"ext: ../../etc/x\n", "", ""},        // an extension never names a folder
        {"ext: ..\\x\n", "", ""},
        {"ext: " + std::string(DN_EXT_MAX_LENGTH, 'r') + "\n", "", ""},
        {std::string("\0ext: rar", 9), ".rar", ""}, // stray control bytes are blanks
        {std::string("ext: r\0ar", 9), "", ""},     // but not inside the value
        {"\xFF\xFE"
         "e\0x\0t\0:\0r\0",
         "", ""}, // UTF-16 is no description
        {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR", "", ""},
        {"", "", ""},
    };
    // Each row checks the whole record: the parsed fields, that Available() is true exactly when
    // an extension was found, that sInfo keeps the raw text byte for byte, NULs included, and that
    // parsing alone leaves bLoaded false.
    for (const Row& r : rows) {
        // PrintToString escapes control bytes, so rows holding NUL, CR or binary headers show
        // readably in a failure.
        SCOPED_TRACE(testing::PrintToString(r.text));
        const TDnInfo info = ParseDnInfo(r.text);
        EXPECT_EQ(info.sExt, r.ext);
        EXPECT_EQ(info.sOther, r.other);
        EXPECT_EQ(info.Available(), *r.ext != 0);
        EXPECT_EQ(info.sInfo, r.text);
        EXPECT_FALSE(info.bLoaded);
    }
    // A text too long for a description is not read at all.
    std::string huge = "ext: rar\n";
    // resize pads with spaces after the newline, so the one ext line stays valid and only the
    // length changes. DN_INFO_MAX_SIZE + 1 bytes are refused as a whole, while the first
    // DN_INFO_MAX_SIZE bytes of the same text still parse, so the limit is inclusive.
    huge.resize(DN_INFO_MAX_SIZE + 1, ' ');
    EXPECT_FALSE(ParseDnInfo(huge).Available());
    EXPECT_TRUE(ParseDnInfo(huge.substr(0, DN_INFO_MAX_SIZE)).Available());
}

// ---------------------------------------------------------------- hosts and addresses

TEST(DnHost, SourceIndexIgnoresCase)
{
    // Two known hosts; DnSrcIndex returns the position of the matching one.
    const std::vector<std::string> defaults = {"jigsaws.orbane-games.example",
                                               "mirror.orbane-games.example"};
    struct Row {
        const char* host;
        int32_t index;
    };
    // Matching ignores letter case and nothing else: a port or a trailing dot makes the host
    // unknown, which falls back to index 0 just as an unknown or empty host does. The third row
    // matches the second default ignoring case and gives 1.
    const Row rows[] = {
        {"jigsaws.orbane-games.example", 0},
        {"mirror.orbane-games.example", 1},
        {"MIRROR.Orbane-Games.example", 1},
        {"mirror.orbane-games.example:80", 0},
        {"mirror.orbane-games.example.", 0},
        {"elsewhere.example", 0},
        {"", 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DnSrcIndex(r.host, defaults), r.index) << r.host;
    // With no defaults at all the result is still 0, not an error value.
    EXPECT_EQ(DnSrcIndex("anything", {}), 0);
}

TEST(DnHost, OnlyNamesAndAddressLiteralsWithAPortPass)
{
    // Accepted forms: a name of letter, digit and hyphen labels (punycode included), an IPv4
    // literal, or a bracketed IPv6 literal, each optionally followed by a port from 1 to 65535.
    // The built-in DN_SOURCES entries must pass the same check.
    const char* good[] = {
        "example.com",
        "a",
        "xn--bcher-kva.example",
        "a-b.c-d.example",
        "127.0.0.1",
        "127.0.0.1:8080",
        "localhost:65535",
        "host:1",
        "[::1]",
        "[::1]:443",
        "[2001:db8::7]",
        "[::ffff:192.0.2.1]:80",
        DN_SOURCES[0],
        DN_SOURCES[1], // the build's own
    };
    for (const char* h : good)
        EXPECT_TRUE(IsValidDnHost(h)) << h;

    // Each entry breaks one rule: a scheme, path, query or fragment; user info; blanks, CR/LF or a
    // NUL, built with an explicit length so the bytes after it stay in the string; a backslash; a
    // port of 0, above 65535, empty, doubled or not plain digits; an IPv6 literal unbracketed,
    // unclosed, trailed by junk, empty, not hex, with a zone, or a bare IPv4 in brackets; a hyphen
    // at a label's edge, an empty label, an underscore, non-ASCII bytes; a label over 63
    // characters; an overlong name.
    const std::string hostile[] = {
        "",
        "http://example.com",
        "example.com/path",
        "example.com?q=1",
        "example.com#frag",
        "user@example.com",
        "user:pw@example.com",
        "example.com:80@evil.example",
        "exa mple.com",
        " example.com",
        "example.com\n",
        "example.com\r\nHost: evil",
        std::string("example.com\0.evil", 17),
        "example.com\\evil",
        "host:0",
        "host:65536",
        "host:99999999",
        "host:",
        ":80",
        "host:80:81",
        "host:8o",
        "host:+80",
        "::1",
        "[::1",
        "[::1]x",
        "[::1]:",
        "[]",
        "[zz::1]",
        "[fe80::1%eth0]",
        "[127.0.0.1]",
        "-lead.example",
        "trail-.example",
        "a..b",
        "a.",
        ".a",
        "a_b.example",
        "\xC3\xA9.example",
        std::string(64, 'a') + ".example",
        std::string(300, 'a'),
    };
    for (const std::string& h : hostile)
        EXPECT_FALSE(IsValidDnHost(h)) << testing::PrintToString(h);
}

TEST(DnAddress, SchemeHostFolderAndEncodedFile)
{
    // want is the exact address expected; when it is nullptr the call must refuse, with errorKey
    // as the message key in ERRORS_SECTION.
    struct Row {
        bool secure;
        std::string host, dir, file;
        const char* want; // nullptr: refused
        const char* errorKey;
    };
    // The secure flag picks https. A folder without a trailing slash gets one, so "a/b" with "c
    // d.rar" gives "a/b/c%20d.rar", and an empty folder puts the file at the root. Bytes other
    // than letters, digits, ._-~ and the folder's slashes are percent-encoded, so UTF-8 "\xC3\xA4"
    // becomes "%C3%A4" and "?" becomes "%3F". Folders with "." or ".." parts, a leading slash, an
    // empty part, a backslash or a NUL are refused, as are empty, ".." or slashed file names and
    // hosts carrying a path or user info.
    const Row rows[] = {
        {false, "mirror.example", "velor/jigsaws_holvane/", "lake.rar",
         "http://mirror.example/velor/jigsaws_holvane/lake.rar", nullptr},
        {true, "127.0.0.1:8443", "a/b", "c d.rar", "https://127.0.0.1:8443/a/b/c%20d.rar", nullptr},
        {false, "[::1]:80", "", "x.rar", "http://[::1]:80/x.rar", nullptr},
        {false, "h", "dir/", "\xC3\xA4.rar", "http://h/dir/%C3%A4.rar", nullptr},
        {false, "h", "dir/", "a?b#c%d&e+f.rar", "http://h/dir/a%3Fb%23c%25d%26e%2Bf.rar", nullptr},
        {false, "h", "my dir/", "x_y-z~1.rar", "http://h/my%20dir/x_y-z~1.rar", nullptr},
        {false, "h", "../x/", "a.rar", nullptr, "MS_DnBadSiteDir"},
        {false, "h", "a/../b/", "a.rar", nullptr, "MS_DnBadSiteDir"},
        {false, "h", "./a/", "a.rar", nullptr, "MS_DnBadSiteDir"},
        {false, "h", "/abs/", "a.rar", nullptr, "MS_DnBadSiteDir"},
        {false, "h", "a//b/", "a.rar", nullptr, "MS_DnBadSiteDir"},
        {false, "h", "a\\b/", "a.rar", nullptr, "MS_DnBadSiteDir"},
        {false, "h", std::string("a\0b/", 4), "a.rar", nullptr, "MS_DnBadSiteDir"},
        {false, "h", "dir/", "", nullptr, "MS_DnBadFileName"},
        {false, "h", "dir/", "..", nullptr, "MS_DnBadFileName"},
        {false, "h", "dir/", "a/b.rar", nullptr, "MS_DnBadFileName"},
        {false, "evil.example/x?", "dir/", "a.rar", nullptr, "MS_DnBadHost"},
        {true, "user@h", "dir/", "a.rar", nullptr, "MS_DnBadHost"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.host + " | " + r.dir + " | " + r.file);
        TMessage error;
        // The error out-parameter is read only on a refused row; a good row prints it only when
        // its assertion fails.
        const std::optional<std::string> got = DnAddress(r.secure, r.host, r.dir, r.file, &error);
        if (r.want) {
            ASSERT_TRUE(got.has_value()) << error;
            EXPECT_EQ(*got, r.want);
        } else {
            EXPECT_FALSE(got.has_value()) << *got;
            // A refusal names its cause by key only, in the shared errors section, unlike the
            // download section used for page messages below.
            EXPECT_EQ(error.key, r.errorKey);
            EXPECT_EQ(error.section, ERRORS_SECTION);
        }
    }
}

// ---------------------------------------------------------------- error pages

TEST(DnHtml, ReplyIsAPageWhenItsHeadSaysSo)
{
    struct Row {
        std::string bytes;
        bool html;
    };
    // A reply counts as a page when, after leading blanks, it opens with a bare <html> tag in any
    // letter case, possibly after a DOCTYPE, ending within its first 255 bytes and before any zero
    // byte. "<html lang=en>" shows that a tag with attributes does not count; archive signatures
    // and the empty reply are not pages.
    const Row rows[] = {
        {"<HTML><body>", true},
        {"\r\n  <Html>", true},
        {"<!DOCTYPE html><html>", true},
        {std::string(249, ' ') + "<html>", true},  // ends at byte 255
        {std::string(250, ' ') + "<html>", false}, // reaches past it
        {std::string("\0<html>", 7), false},       // only up to the first zero byte
        {std::string("Rar!\x1A\x07\0<html>", 13), false},
        {"Rar!\x1A\x07\x01", false},
        {"<html lang=en>", false},
        {"", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsHtmlReply(r.bytes), r.html) << testing::PrintToString(r.bytes);
}

TEST(DnHtml, TitleOrFileNotFound)
{
    // key and text exclude each other: a keyed message has empty text, a fixed one an empty key;
    // both nullptr means HtmlErrorMessage returns no message.
    struct Row {
        std::string page;
        const char* key;  // expected key; nullptr for a fixed text or none
        const char* text; // expected fixed text; nullptr: no message at all
    };
    // A title whose part before the first space, trimmed, is exactly "404" gives MS_FileNotFound:
    // the tab before "404 Gone" is trimmed, but a leading space makes that part empty, so " 404
    // Gone" is shown as text. Other titles are shown trimmed, with CR and LF each turned into a
    // space, so "Bad\r\nGateway" keeps two, and entities left as they are. An empty or blank title
    // gives MS_DnErrorPage; a reply without the <html> opening or without a closing title tag
    // gives nothing.
    const Row rows[] = {
        {"<html><head><title>404 Not Found</title></head></html>", "MS_FileNotFound", nullptr},
        {"<HTML><TITLE>\t404 Gone</TITLE></HTML>", "MS_FileNotFound", nullptr}, // code trimmed
        {"<html><title> 404 Gone</title></html>", nullptr, "404 Gone"}, // the code is "" here
        {"<html><title>Service Unavailable</title></html>", nullptr, "Service Unavailable"},
        {"<html><title>404</title></html>", nullptr, "404"}, // no space: no code
        {"<html><title>4040 Moved</title></html>", nullptr, "4040 Moved"},
        {"<html><title>Bad\r\nGateway</title></html>", nullptr, "Bad  Gateway"},
        {"<html><title>&lt;b&gt;</title></html>", nullptr, "&lt;b&gt;"}, // as received
        {"<html></title><title>late", "MS_DnErrorPage", nullptr},        // empty title
        {"<html><title>   </title></html>", "MS_DnErrorPage", nullptr},
        {"<html><body>no title</body></html>", nullptr, nullptr},
        {"<title>404 Not Found</title>", nullptr, nullptr},
        {"<html><title>404 Not Found", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.page);
        const std::optional<TMessage> m = HtmlErrorMessage(r.page, ADDRESS);
        // Rows that expect nothing end here; the remaining checks need a message.
        if (!r.key && !r.text) {
            EXPECT_FALSE(m.has_value()) << *m;
            continue;
        }
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->key, r.key ? r.key : "");
        EXPECT_EQ(m->text, r.text ? r.text : "");
        // Only keyed messages carry the address as an argument; a fixed text stands alone.
        if (r.key) {
            EXPECT_EQ(m->args, std::vector<std::string>{ADDRESS});
        }
        // Each message returned here is a warning with a single OK button, whatever its kind.
        EXPECT_EQ(m->flags, MSG_OK | MSG_ICONWARNING);
    }
    // The section is the download section, checked once on a minimal keyed page.
    EXPECT_EQ(HtmlErrorMessage("<html><title>404 x</title>", ADDRESS)->section, DOWNLOAD_SECTION);
}

// Titles are cleaned before they are shown: the four inputs cover invalid UTF-8, a title longer
// than DN_TITLE_MAX_LENGTH, one made of two-byte characters whose cut must fall on a character
// boundary, and control bytes.
TEST(DnHtml, TitleShownIsOneLineOfValidUtf8OfBoundedLength)
{
    const std::string titles[] = {
        "\xFF\xFE broken \xC3",
        std::string(1000, 'x'),
        [] {
            std::string s;
            for (int i = 0; i < 500; ++i)
                s += "\xC3\xA9"; // a cut must not split one of these
            return s;
        }(),
        "tab\there\x01\x7F",
    };
    for (const std::string& t : titles) {
        const std::optional<TMessage> m =
            HtmlErrorMessage("<html><title>" + t + "</title></html>", ADDRESS);
        ASSERT_TRUE(m.has_value());
        // A cut inside a two-byte sequence or a kept \xFF byte would fail this check.
        EXPECT_TRUE(IsValidUtf8(m->text)) << m->text;
        EXPECT_LE(m->text.size(), DN_TITLE_MAX_LENGTH);
        EXPECT_FALSE(m->text.empty());
        // Bytes below 0x20 and 0x7F are rejected, tab included, so the shown text is a single
        // line.
        for (char c : m->text)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << m->text;
    }
}

// ---------------------------------------------------------------- TLS versions

TEST(Http, SecureMethodGivesMinimumTlsVersion)
{
    struct Row {
        int32_t index;
        TTlsMin min;
    };
    // Indices 0 to 5 all give a TLS 1.2 floor; only 6 raises it to TLS 1.3. Out-of-range indices,
    // down to INT32_MIN and up to INT32_MAX, fall back to the 1.2 floor.
    const Row rows[] = {
        {0, TTlsMin::TLS_1_2}, // "SSL v2"
        {1, TTlsMin::TLS_1_2}, // "SSL v23"
        {2, TTlsMin::TLS_1_2}, // "SSL v3"
        {3, TTlsMin::TLS_1_2}, // "TLS v1"
        {4, TTlsMin::TLS_1_2}, // "TLS v1_1"
        {5, TTlsMin::TLS_1_2}, // "TLS v1_2"
        {6, TTlsMin::TLS_1_3}, // "TLS v1_3"
        {-1, TTlsMin::TLS_1_2},        {7, TTlsMin::TLS_1_2},
        {INT32_MIN, TTlsMin::TLS_1_2}, {INT32_MAX, TTlsMin::TLS_1_2},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TlsMinForMethod(r.index), r.min) << r.index;
}

// ---------------------------------------------------------------- against a server

// The bytes of the served archive: not text, not compressible, the same every run.
std::string ArchiveBytes(size_t n)
{
    // A xorshift generator from a fixed non-zero seed (a zero state would stay zero), keeping the
    // top byte of each state. The same n gives the same bytes every time, and a shorter call is a
    // prefix of a longer one, so ArchiveBytes(1000) is the first 1000 bytes of the big archive.
    std::string s(n, '\0');
    uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// Size of lake.rar; the byte-cap rows and the progress checks derive their limits from it.
const size_t ARCHIVE_SIZE = 300000;

// What the progress callback saw.
struct TProgressLog {
    // Each progress call as (expected, received); expected is -1 when the reply has no length.
    std::vector<std::pair<int64_t, int64_t>> calls;
    // The lambda captures this, so the log must stay alive while a client holds the callback and
    // transfers.
    THttpProgress Callback()
    {
        return
            [this](int64_t expected, int64_t received) { calls.emplace_back(expected, received); };
    }
};

// One served folder and server for the whole suite, created before its first test; a new client
// for every test.
class HttpServer : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // The four files are written before Start, so the server finds them on its first request.
        // empty.rar is made by opening the stream and writing nothing; info.dat holds a
        // description the address test parses.
        site_ = new TServedFolder("download");
        const fs::path& folder = site_->Folder();
        std::ofstream(folder / "lake.rar", std::ios::binary) << ArchiveBytes(ARCHIVE_SIZE);
        std::ofstream(folder / "two words.rar", std::ios::binary) << ArchiveBytes(1000);
        std::ofstream(folder / "info.dat", std::ios::binary) << "Ext: RAR\r\nOther: -\r\n";
        std::ofstream(folder / "empty.rar", std::ios::binary);
        site_->Start();
    }
    static void TearDownTestSuite()
    {
        // site_ goes back to nullptr so that a later SetUp sees no server and fails instead of
        // using a deleted folder.
        delete site_;
        site_ = nullptr;
    }
    void SetUp() override
    {
        // Never a silent pass: without the server every test here fails.
        ASSERT_TRUE(site_ && site_->Running()) << site_->Why();
        // A new client per test, so options, callbacks and abort flags set by one test do not
        // reach the next.
        client_ = THttpClient::Create();
        ASSERT_TRUE(client_);
        THttpOptions o;
        o.caFile = CA_FILE;
        // The stall rows rely on this short limit; the abort test raises it so that only the abort
        // can end its transfers.
        o.lowSpeedSeconds = 1; // a stall ends in a second or two
        client_->SetOptions(o);
    }

    // Copies the client's current options into options_ and returns that copy; edits take effect
    // only when Apply writes it back, so each row calls Options() then Apply(), and each row
    // starts from the client's settings rather than from a stale copy.
    THttpOptions& Options() { return options_ = client_->Options(); }
    void Apply() { client_->SetOptions(options_); }

    // server names a listener of the test server, http, https or one of its variants, and path a
    // route under it.
    static std::string Url(const std::string& server, const std::string& path)
    {
        return site_->Server().Url(server, path);
    }

    // inline static, so the one pointer is defined in the class and shared by every test.
    static inline TServedFolder* site_ = nullptr;
    std::unique_ptr<THttpClient> client_;
    THttpOptions options_;
};

TEST_F(HttpServer, FileArrivesWholeWithProgress)
{
    struct Row {
        const char* server;
        const char* path;
        bool toFile;
        bool lengthKnown;
    };
    // Plain and secure fetches, to memory and to a file, a reply without a length, a server that
    // speaks TLS 1.2 only, and a chain of three redirects, the most the client follows.
    const Row rows[] = {
        {"http", "files/lake.rar", false, true},
        {"http", "files/lake.rar", true, true},
        {"http", "nolength/lake.rar", false, false},
        {"https", "files/lake.rar", false, true},
        {"https", "files/lake.rar", true, true},
        {"https-tls12", "files/lake.rar", false, true},
        {"http", "redirect/3/lake.rar", false, true}, // as many redirects as allowed
    };
    const std::string want = ArchiveBytes(ARCHIVE_SIZE);
    // The received file lives in the served folder and is removed after each row, so a stale copy
    // cannot make the next row pass.
    const fs::path local = site_->Folder() / "received.part";
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.server) + " " + r.path + (r.toFile ? " to a file" : ""));
        // A fresh log per row; SetProgress replaces the previous row's callback before the log it
        // captured goes out of scope.
        TProgressLog log;
        client_->SetProgress(log.Callback());
        std::string got;
        THttpResult res;
        if (r.toFile) {
            res = client_->GetToFile(Url(r.server, r.path), local.string());
            // The file is read back only after GetToFile has returned.
            std::ifstream in(local, std::ios::binary);
            got.assign(std::istreambuf_iterator<char>(in), {});
            fs::remove(local);
        } else {
            res = client_->GetToMemory(Url(r.server, r.path), got);
        }
        ASSERT_TRUE(res.Ok()) << res.error << " " << res.detail;
        EXPECT_EQ(res.status, 200);
        EXPECT_TRUE(res.error.Empty());
        EXPECT_EQ(res.received, static_cast<int64_t>(ARCHIVE_SIZE));
        // Compared with == so that a failure prints the size, not 300000 bytes.
        EXPECT_TRUE(got == want) << "received " << got.size() << " bytes that differ";

        // The last report carries the full size, reports never go back, each expected value is the
        // announced length or -1 for the reply without one, and no report counts more bytes than
        // the file has.
        ASSERT_FALSE(log.calls.empty());
        EXPECT_EQ(log.calls.back().second, static_cast<int64_t>(ARCHIVE_SIZE));
        for (size_t i = 1; i < log.calls.size(); ++i)
            EXPECT_GE(log.calls[i].second, log.calls[i - 1].second);
        for (const auto& [expected, received] : log.calls) {
            EXPECT_EQ(expected, r.lengthKnown ? static_cast<int64_t>(ARCHIVE_SIZE) : -1);
            EXPECT_LE(received, static_cast<int64_t>(ARCHIVE_SIZE));
        }
    }
}

TEST_F(HttpServer, EmptyFileIsAnEmptySuccessAndProgressSaysSo)
{
    TProgressLog log;
    client_->SetProgress(log.Callback());
    // got starts non-empty to prove the result replaces the buffer instead of appending to it.
    std::string got = "old";
    const THttpResult res = client_->GetToMemory(Url("http", "files/empty.rar"), got);
    ASSERT_TRUE(res.Ok()) << res.error;
    EXPECT_EQ(got, "");
    // An empty body still gives exactly one report, with a known length of 0.
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], std::make_pair(int64_t{0}, int64_t{0}));
}

TEST_F(HttpServer, AddressBuiltForTheSiteFetchesTheFile)
{
    // The host is the http listener's address as DnAddress accepts it: an IPv4 literal with its
    // port.
    const std::string host = "127.0.0.1:" + std::to_string(site_->Server().Port("http"));
    // The folder is given with and without its trailing slash, and the name with a space must be
    // encoded for the server to find "two words.rar". The description parses to ".rar" only if
    // DN_INFO_FILE names the info.dat the fixture wrote.
    const std::optional<std::string> info = DnAddress(false, host, "files/", DN_INFO_FILE);
    const std::optional<std::string> spaced = DnAddress(false, host, "files", "two words.rar");
    ASSERT_TRUE(info && spaced);
    std::string got;
    ASSERT_TRUE(client_->GetToMemory(*info, got).Ok());
    // The description is plain text, so it must not be taken for an error page.
    EXPECT_FALSE(IsHtmlReply(got));
    EXPECT_EQ(ParseDnInfo(got).sExt, ".rar");
    const THttpResult res = client_->GetToMemory(*spaced, got);
    ASSERT_TRUE(res.Ok()) << res.error;
    EXPECT_TRUE(got == ArchiveBytes(1000));
}

TEST_F(HttpServer, FailuresEndWithTheirKindAndAMessage)
{
    struct Row {
        const char* server;
        const char* path;
        THttpKind kind;
        long status;
        const char* key; // of the message the player sees
    };
    // A 404 on any path maps to MS_FileNotFound, other statuses to MS_DnHttpStatus. A body cut
    // short keeps status 200 since its headers arrived; a server silent after its headers keeps
    // 200, one silent from the start has status 0, both ended by the one-second low-speed limit.
    // Four redirects are one more than the three that pass above. An https page redirecting to
    // http is refused as a bad address.
    const Row rows[] = {
        {"http", "status/404", HTTP_STATUS, 404, "MS_FileNotFound"},
        {"http", "files/missing.rar", HTTP_STATUS, 404, "MS_FileNotFound"},
        {"http", "status/500", HTTP_STATUS, 500, "MS_DnHttpStatus"},
        {"http", "status/403", HTTP_STATUS, 403, "MS_DnHttpStatus"},
        {"http", "cut", HTTP_CUT_SHORT, 200, "MS_DnCutShort"},
        {"http", "stall/headers", HTTP_STALLED, 200, "MS_DnStalled"},
        {"http", "stall/nothing", HTTP_STALLED, 0, "MS_DnStalled"},
        {"https", "stall/headers", HTTP_STALLED, 200, "MS_DnStalled"},
        {"http", "redirect/4/lake.rar", HTTP_OTHER, 302, "MS_DnFailed"}, // one too many
        // A page that came over https may not send us to http.
        {"https", "redirect-http/lake.rar", HTTP_BAD_ADDRESS, 302, "MS_DnBadAddress"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.server) + " " + r.path);
        std::string got;
        const std::string url = Url(r.server, r.path);
        const THttpResult res = client_->GetToMemory(url, got);
        EXPECT_EQ(res.kind, r.kind) << res.detail;
        EXPECT_EQ(res.status, r.status);
        // Each failure here carries a detail for logs and an error message for the player.
        EXPECT_FALSE(res.detail.empty());
        EXPECT_FALSE(res.error.Empty());
        // DnRequestMessage turns the result into the message shown; its first argument is the
        // address requested.
        const TMessage shown = DnRequestMessage(res, url);
        EXPECT_EQ(shown.key, r.key) << shown;
        EXPECT_EQ(shown.args.at(0), url);
        // A body of an error status never reaches the caller.
        if (r.kind == HTTP_STATUS) {
            // The body of an error status is not handed over: got stays empty.
            EXPECT_EQ(got, "");
        }
    }
}

// Both pages come with a success status, so the transfer is Ok; the caller tells them from a file
// by IsHtmlReply and turns them into a message by their title, "404 ..." into MS_FileNotFound and
// any other title into its text.
TEST_F(HttpServer, ErrorPagesComeAsRepliesAndAreToldByTheirTitle)
{
    struct Row {
        const char* path;
        const char* key;
        const char* text;
    };
    const Row rows[] = {
        {"page/404", "MS_FileNotFound", ""},
        {"page/other", "", "Closed for maintenance"},
    };
    for (const Row& r : rows) {
        std::string got;
        const std::string url = Url("http", r.path);
        ASSERT_TRUE(client_->GetToMemory(url, got).Ok());
        EXPECT_TRUE(IsHtmlReply(got));
        const std::optional<TMessage> m = HtmlErrorMessage(got, url);
        ASSERT_TRUE(m.has_value()) << r.path;
        EXPECT_EQ(m->key, r.key);
        EXPECT_EQ(m->text, r.text);
    }
}

TEST_F(HttpServer, ClosedPortIsRefused)
{
    // A port bound but not listening: nobody else can take it meanwhile.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sockaddr_in is zero-initialised, so port 0 lets the kernel pick a free loopback port, which
    // getsockname then reads. The socket stays bound but not listening until after the request, so
    // the port is held and the connection is refused rather than answered by another program.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x.rar";
    std::string got;
    const THttpResult res = client_->GetToMemory(url, got);
    ::close(s);
    EXPECT_EQ(res.kind, HTTP_REFUSED) << res.detail;
    EXPECT_EQ(res.error.key, "MS_DnNoConnection");
    // The message carries the address and the detail text, in that order.
    EXPECT_EQ(res.error.args, (std::vector<std::string>{url, res.detail}));
}

TEST_F(HttpServer, OnlyHttpAndHttpsAddressesAreFetched)
{
    const std::string port = std::to_string(site_->Server().Port("http"));
    // ftp, file, gopher and dict addresses, one with no scheme and one with no host; each is
    // refused before any byte arrives, so received stays 0.
    const std::string addresses[] = {
        "ftp://127.0.0.1:" + port + "/files/lake.rar",
        "file://" + (site_->Folder() / "lake.rar").string(),
        "gopher://127.0.0.1:" + port + "/",
        "dict://127.0.0.1:" + port + "/",
        "127.0.0.1:" + port + "/files/lake.rar", // no scheme at all
        "http://",
    };
    for (const std::string& url : addresses) {
        std::string got;
        const THttpResult res = client_->GetToMemory(url, got);
        EXPECT_EQ(res.kind, HTTP_BAD_ADDRESS) << url << ": " << res.detail;
        EXPECT_EQ(res.received, 0);
        EXPECT_EQ(res.error.key, "MS_DnBadAddress");
    }
}

TEST_F(HttpServer, AbortFromAnotherThreadEndsTheTransfer)
{
    struct Row {
        std::string path;
        int64_t size; // what the reply announces
    };
    // A trickle that would take minutes, and a server that falls silent
    // after its headers (the low-speed limit far away).
    const Row rows[] = {
        {"trickle/1048576/20", 1 << 20},
        {"stall/headers", 1000},
    };
    // A ten-minute low-speed limit keeps the stall check from ending these transfers, so only the
    // abort can.
    Options().lowSpeedSeconds = 600;
    Apply();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        const std::string url = Url("http", r.path);
        // Atomic because this thread sets it while the worker's transfer reads it.
        std::atomic<bool> abort{false};
        std::mutex m;
        std::condition_variable cv;
        bool replied = false;
        // The client holds a pointer to the flag, so the flag must outlive every transfer it can
        // stop; the pointer is cleared below before abort goes out of scope.
        client_->SetAbortFlag(&abort);
        // The first report (the announced size at least) says the reply is
        // under way.
        client_->SetProgress([&](int64_t, int64_t) {
            // Runs on the worker thread; setting replied under the mutex and waiting with a
            // predicate covers a report that arrives before the wait starts as well as a spurious
            // wake-up.
            std::lock_guard<std::mutex> lock(m);
            replied = true;
            cv.notify_one();
        });
        THttpResult res;
        std::string got;
        // The transfer runs on its own thread so this one can abort it.
        std::thread worker([&] { res = client_->GetToMemory(url, got); });
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return replied; });
        }
        // Set only once the reply is under way, so the abort lands mid-transfer and not before the
        // first byte.
        abort = true;
        worker.join();
        EXPECT_EQ(res.kind, HTTP_ABORTED) << res.detail;
        // received below the announced size shows the transfer was stopped, not finished.
        EXPECT_LT(res.received, r.size);
        EXPECT_TRUE(res.error.Empty()); // the player asked for it: nothing to tell
        EXPECT_TRUE(DnRequestMessage(res, url).Empty());

        // Still set, the flag stops the next transfer before it starts;
        // cleared, the client works again.
        EXPECT_EQ(client_->GetToMemory(Url("http", "files/lake.rar"), got).kind, HTTP_ABORTED);
        // Clearing the pointer also keeps the client from reading abort after this iteration's
        // variable is gone.
        client_->SetAbortFlag(nullptr);
        EXPECT_TRUE(client_->GetToMemory(Url("http", "files/lake.rar"), got).Ok());
    }
}

TEST_F(HttpServer, ByteCapEndsTheTransfer)
{
    struct Row {
        const char* path;
        int64_t cap;
        THttpKind kind;
    };
    const auto size = static_cast<int64_t>(ARCHIVE_SIZE);
    // A cap equal to the size passes, so the limit is inclusive. One byte less is refused from the
    // announced length when there is one, or stopped as the bytes arrive when there is none; in
    // both cases no more than the cap is kept.
    const Row rows[] = {
        {"files/lake.rar", size, HTTP_OK},
        {"files/lake.rar", size - 1, HTTP_TOO_LARGE}, // refused by its announced length
        {"nolength/lake.rar", size, HTTP_OK},
        {"nolength/lake.rar", size - 1, HTTP_TOO_LARGE}, // stopped while it arrives
        {"nolength/lake.rar", 1000, HTTP_TOO_LARGE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.path) + " cap " + std::to_string(r.cap));
        // Options() copies the client's current options, so each row's cap replaces the last
        // row's.
        Options().maxBytes = r.cap;
        Apply();
        std::string got;
        const THttpResult res = client_->GetToMemory(Url("http", r.path), got);
        EXPECT_EQ(res.kind, r.kind) << res.detail;
        EXPECT_LE(res.received, r.cap);
        // The bytes kept match the count reported, even when the transfer stops early.
        EXPECT_EQ(static_cast<int64_t>(got.size()), res.received);
        if (r.kind == HTTP_TOO_LARGE) {
            EXPECT_EQ(res.error.key, "MS_DnTooLarge");
        }
    }
}

TEST_F(HttpServer, FileSinkThatCannotTakeTheBytesFails)
{
    struct Row {
        std::string path;
        const char* key;
    };
    // A path inside a missing folder cannot be opened; /dev/full opens but fails each write for
    // lack of space, so the writing fails instead.
    const Row rows[] = {
        {(site_->Folder() / "no-such-folder" / "x.rar").string(), "MS_CantOpenFile"},
        {"/dev/full", "MS_CantWriteFile"}, // a disk that is full
    };
    for (const Row& r : rows) {
        const THttpResult res = client_->GetToFile(Url("http", "files/lake.rar"), r.path);
        EXPECT_EQ(res.kind, HTTP_WRITE_FAILED) << r.path;
        EXPECT_EQ(res.error.key, r.key) << res.error;
        // Both messages name the local path, not the address.
        EXPECT_EQ(res.error.args.at(0), r.path);
    }
}

TEST_F(HttpServer, CertificatesAreVerifiedChainAndHost)
{
    struct Row {
        const char* server;
        bool trustTestCa;
        THttpKind kind;
    };
    // Trusting the test CA, the right host passes; a certificate for another name gives a host
    // mismatch; a self-signed or expired one a certificate failure. With caFile empty the client
    // uses the system roots.
    const Row rows[] = {
        {"https", true, HTTP_OK},
        {"https-otherhost", true, HTTP_HOST_MISMATCH},
        {"https-selfsigned", true, HTTP_CERTIFICATE},
        {"https-expired", true, HTTP_CERTIFICATE},
        {"https", false, HTTP_CERTIFICATE}, // the system's roots do not know the test CA
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.server) + (r.trustTestCa ? " with the test CA" : ""));
        Options().caFile = r.trustTestCa ? CA_FILE : "";
        Apply();
        std::string got;
        const THttpResult res = client_->GetToMemory(Url(r.server, "files/lake.rar"), got);
        EXPECT_EQ(res.kind, r.kind) << res.detail;
        if (r.kind == HTTP_OK)
            continue;
        // CertificateRefused is true for both kinds, and no byte of the body comes through.
        EXPECT_TRUE(res.CertificateRefused());
        EXPECT_EQ(res.received, 0);
        EXPECT_EQ(got, "");
        // A host mismatch has its own message key; the other certificate failures share one.
        EXPECT_EQ(res.error.key,
                  r.kind == HTTP_HOST_MISMATCH ? "MS_DnCertificateHost" : "MS_DnCertificate");
    }
}

TEST_F(HttpServer, SecureMethodSetsTheLowestTlsVersionAccepted)
{
    struct Row {
        const char* server;
        int32_t method;
        THttpKind kind;
    };
    // Methods 0 to 5 set a TLS 1.2 floor, so they reach the TLS 1.2-only server; method 6 asks for
    // TLS 1.3, which that server cannot meet, while the plain https server meets both.
    const Row rows[] = {
        {"https-tls12", 5, HTTP_OK},
        {"https-tls12", 0, HTTP_OK}, // an old choice still negotiates TLS 1.2
        {"https-tls12", 3, HTTP_OK},
        {"https-tls12", 6, HTTP_SECURE_FAILED},
        {"https", 6, HTTP_OK},
        {"https", 5, HTTP_OK},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.server) + " method " + std::to_string(r.method));
        Options().secureMethodInd = r.method;
        Apply();
        std::string got;
        const THttpResult res = client_->GetToMemory(Url(r.server, "files/two%20words.rar"), got);
        EXPECT_EQ(res.kind, r.kind) << res.detail;
        if (r.kind == HTTP_SECURE_FAILED) {
            EXPECT_EQ(res.error.key, "MS_DnSecureFailed");
        }
    }
}

} // namespace
