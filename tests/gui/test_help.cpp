// The help viewer on the offscreen platform, and the shipped English help
// pages: every page the game opens exists, every link and picture resolves
// inside the help folder, and the pages name the commands, keys and toolbar
// buttons as the game shows them.
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/game.h"
#include "gui/helpviewer.h"
#include "play/menu.h"
#include "tests/gui/fakeplayer.h"
#include "ui/lang.h"

namespace fs = std::filesystem;

// Readable failures: gtest finds this for QString by argument lookup.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Paths into the source tree's language data, so the tests read the shipped files where they lie;
// the help folder path ends in a slash so page names can be appended as they are.
const std::string kLangDir = std::string(VELOR_SOURCE_DIR) + "/data/language/";
const std::string kHelpDir = kLangDir + "english-help/";

// Records the text of each message it is asked to show and answers OK at once, so no code waits on
// a player; the progress and event hooks do nothing. Tests check Messages is empty to prove
// nothing was reported through the game.
class TRecordingFrontEnd : public IFrontEnd {
  public:
    int ShowMsg(const std::string& text, int) override
    {
        Messages.push_back(text);
        return ANSWER_OK;
    }
    void ProgressShow(const std::string&) override {}
    void ProgressUpdate(int, int) override {}
    void ProgressHide() override {}
    void ProcessEvents() override {}

    std::vector<std::string> Messages;
};

// Reads the whole file in binary mode so the bytes come back unchanged; a file that cannot be
// opened gives an empty string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    // Parent folders are made first so nested names such as "help/two.htm" can be written in one
    // call.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

bool AnyMessageBoxShown()
{
    // Only visible top-level message boxes count, which is how the tests prove an error path
    // showed no dialog of its own.
    const auto widgets = QApplication::topLevelWidgets();
    return std::any_of(widgets.begin(), widgets.end(), [](QWidget* w) {
        return qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible();
    });
}

// Clicks the first link with this target as the player would: a press and a
// release of the left button in the middle of the link's text.
bool ClickLink(QTextBrowser* browser, const QString& href)
{
    QTextDocument* doc = browser->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Fragments shorter than two characters are skipped so the middle of the link text is
            // a real position inside it, not on its edge.
            if (!f.isValid() || f.length() < 2 || !f.charFormat().isAnchor() ||
                f.charFormat().anchorHref() != href)
                continue;
            QTextCursor cursor(doc);
            // For a link fragment at position 10 with length 6 the cursor goes to 13, inside the
            // link.
            cursor.setPosition(f.position() + f.length() / 2);
            browser->setTextCursor(cursor);
            // The link is scrolled into view first, so the cursor rectangle lies inside the
            // visible viewport where the click is sent.
            browser->ensureCursorVisible();
            const QRect r = browser->cursorRect(cursor);
            // Two pixels right of the cursor's left edge, at mid height, falls on the character
            // after the cursor.
            const QPoint at(r.left() + 2, r.center().y());
            // If that point does not hit the same link, nothing is clicked and the caller sees the
            // failure instead of a click on other text.
            if (browser->anchorAt(at) != href)
                return false;
            QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            return true;
        }
    }
    // No fragment carries this target.
    return false;
}

// Each test gets a fresh game whose help file is the shipped English start page, and a recording
// front end.
class HelpViewerTest : public testing::Test {
  protected:
    void SetUp() override
    {
        g.FrontEnd = &fe;
        // ShowHelpTopic finds the help folder from this path; tests that need another folder
        // overwrite it.
        g.Files.sHelpFile = kHelpDir + "index.html";
    }
    void TearDown() override
    {
        // The error_code form is used so a failed cleanup does not throw during teardown.
        std::error_code ec;
        if (!tempDir.empty())
            fs::remove_all(tempDir, ec);
    }

    // A help folder of our own inside a scratch folder (which also holds
    // files beside it, outside the help).
    fs::path MakeHelpFolder(const std::map<std::string, std::string>& files)
    {
        // The process id and test name keep runs and tests from sharing a scratch folder.
        tempDir = fs::temp_directory_path() /
                  ("velor-help-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers from an earlier run are removed, so the folder holds only the files given
        // here.
        fs::remove_all(tempDir);
        for (const auto& [name, text] : files)
            WriteFile(tempDir / name, text);
        // The help folder is the "help" subfolder; names without that prefix land beside it,
        // outside the help.
        return tempDir / "help";
    }

    THelpViewer* Shown(const std::string& page)
    {
        // EXPECT rather than ASSERT because the helper returns a value; callers ASSERT on the
        // returned pointer to stop early.
        EXPECT_TRUE(ShowHelpTopic(help, g, page));
        THelpViewer* v = help.Viewer();
        EXPECT_NE(v, nullptr);
        return v;
    }

    // Members are destroyed in reverse order, so the host and its viewer go before the game and
    // the front end.
    TRecordingFrontEnd fe;
    TGame g;
    fs::path tempDir;
    // Each test starts without a viewer; the host frees the one it made.
    THelpHost help;
};

TEST_F(HelpViewerTest, WithoutHelpFileNothingHappens)
{
    // The folder exists but holds no index.html, so only the start page is missing.
    const fs::path dir = MakeHelpFolder({{"help/open.htm", "<html></html>"}});
    const std::string cases[] = {
        "",                            // no help file known
        (dir / "index.html").string(), // the folder without its start page
        (dir / "missing" / "index.html").string(),
        dir.string(), // a folder, not a file
    };
    for (const std::string& helpFile : cases) {
        SCOPED_TRACE(helpFile);
        g.Files.sHelpFile = helpFile;
        // Neither a named page nor the contents page may open when the start page cannot be found.
        EXPECT_FALSE(ShowHelpTopic(help, g, "open.htm"));
        EXPECT_FALSE(ShowHelpTopic(help, g, HELP_CONTENTS_PAGE));
        // No viewer is made, and nothing is reported by message box or through the front end.
        EXPECT_EQ(help.Viewer(), nullptr);
        EXPECT_FALSE(AnyMessageBoxShown());
        EXPECT_TRUE(fe.Messages.empty());
    }
}

TEST_F(HelpViewerTest, ShowsThePageAndReusesOneWindow)
{
    // A first request makes a visible, non-modal top-level window showing the asked page.
    THelpViewer* v = Shown("open.htm");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isVisible());
    EXPECT_TRUE(v->isWindow());
    EXPECT_FALSE(v->isModal());
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("open.htm"));
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Opening a jigsaw - Velor Jigsaw Holvane"));
    EXPECT_TRUE(v->Browser()->toPlainText().contains(QStringLiteral("Piece Size and Shape")));

    // The page's style sheet and pictures are loaded from the help folder.
    QTextBlock heading = v->Browser()->document()->begin();
    // Finds the first level-1 heading among the page's blocks.
    while (heading.isValid() && heading.blockFormat().headingLevel() != 1)
        heading = heading.next();
    ASSERT_TRUE(heading.isValid());
    EXPECT_EQ(heading.text().trimmed(), QStringLiteral("Opening a jigsaw"));
    // The heading's colour is set only by the page's style sheet, so matching it shows style.css
    // was loaded from the help folder.
    EXPECT_EQ(heading.begin().fragment().charFormat().foreground().color(),
              QColor(0x1d, 0x4f, 0x91));
    // A relative picture URL must resolve against the help folder.
    EXPECT_FALSE(
        v->Browser()
            ->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("images/tb-open.png")))
            .isNull());

    // The window is placed, sized and then hidden, so the next request has to bring back this same
    // hidden window.
    v->move(123, 77);
    v->resize(700, 500);
    const QRect geometry = v->geometry();
    v->hide();
    EXPECT_TRUE(ShowHelpTopic(help, g, "save.htm"));
    EXPECT_EQ(help.Viewer(), v);
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("save.htm"));
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Saving games - Velor Jigsaw Holvane"));
    // Only the size is compared, not the position.
    EXPECT_EQ(v->geometry().size(), geometry.size());

    // A viewer made again in the same run takes the place the last one had.
    delete v;
    // The viewer was deleted behind the host's back; a new one is made and must take the last
    // viewer's size.
    v = Shown("sound.htm");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->geometry().size(), geometry.size());
    EXPECT_FALSE(AnyMessageBoxShown());
    EXPECT_TRUE(fe.Messages.empty());
}

TEST_F(HelpViewerTest, TakesInputWhileAModalDialogIsUp)
{
    QWidget main;
    main.show();
    THelpViewer* v = Shown("open.htm");
    ASSERT_NE(v, nullptr);
    // Passing the main window makes it the viewer's parent, while the viewer stays a window of its
    // own.
    EXPECT_TRUE(ShowHelpTopic(help, g, "open.htm", &main));
    EXPECT_EQ(v->parentWidget(), &main);
    EXPECT_TRUE(v->isWindow());

    // A modal dialog blocks every window but its own: the viewer moves to
    // it, keeps its place, and stays open when the dialog closes.
    QDialog dialog(&main);
    dialog.setModal(true);
    dialog.show();
    // The dialog must be the active modal widget before the viewer is asked for again.
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    // The size is set before the move, so the check that follows proves it survives reparenting.
    v->resize(640, 480);
    EXPECT_TRUE(ShowHelpTopic(help, g, "options.htm", &main));
    EXPECT_EQ(help.Viewer(), v);
    EXPECT_EQ(v->parentWidget(), &dialog);
    EXPECT_TRUE(v->isWindow());
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(v->size(), QSize(640, 480));
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("options.htm"));
    // A click on Contents works while the dialog is up, which shows the viewer still takes input.
    QTest::mouseClick(v->ContentsButton(), Qt::LeftButton);
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("cont-holvane.htm"));
    // Hiding the dialog leaves the viewer open.
    dialog.hide();
    EXPECT_TRUE(v->isVisible());

    // With no modal dialog up, the next request moves the viewer back under the main window.
    EXPECT_TRUE(ShowHelpTopic(help, g, "sound.htm", &main));
    EXPECT_EQ(v->parentWidget(), &main);
    EXPECT_TRUE(v->isVisible());
    delete v;
}

TEST_F(HelpViewerTest, EachHostHasItsOwnViewerAndFreesItWhereverItSits)
{
    // An unparented modal dialog, so any viewer made while it is up must move under it.
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    // A QPointer turns null when its viewer is deleted, so the test can see the second host free
    // it.
    QPointer<THelpViewer> other;
    {
        THelpHost second;
        EXPECT_TRUE(ShowHelpTopic(second, g, "open.htm"));
        other = second.Viewer();
        ASSERT_FALSE(other.isNull());
        // The second host's viewer sits under the modal dialog.
        EXPECT_EQ(other->parentWidget(), &dialog);
        // The fixture's host is untouched by the second host and still has no viewer.
        EXPECT_EQ(help.Viewer(), nullptr);
        EXPECT_TRUE(ShowHelpTopic(help, g, "save.htm"));
        ASSERT_NE(help.Viewer(), nullptr);
        // The fixture's host makes its own viewer rather than taking the other one, and the other
        // keeps its page.
        EXPECT_NE(help.Viewer(), other.data());
        EXPECT_EQ(other->CurrentPage(), QStringLiteral("open.htm"));
    }
    // The dialog lives on; the freed host's viewer does not.
    EXPECT_TRUE(other.isNull());
    EXPECT_TRUE(dialog.isVisible());
    // Only the fixture host's viewer is left under the dialog.
    EXPECT_EQ(dialog.findChildren<THelpViewer*>().size(), 1);
    EXPECT_EQ(help.Viewer()->CurrentPage(), QStringLiteral("save.htm"));
}

TEST_F(HelpViewerTest, MissingOrOutsidePagesShowTheContents)
{
    // "../english.lng" exists: it is refused for its path, not for being absent.
    ASSERT_TRUE(fs::is_regular_file(kHelpDir + "../english.lng"));
    // Each case pairs the page asked for with the page that must be shown.
    const struct {
        const char* page;
        const char* shown;
    } cases[] = {
        {"no-such-page.htm", "cont-holvane.htm"},
        {"", "cont-holvane.htm"},
        {"../english.lng", "cont-holvane.htm"},
        {"../x", "cont-holvane.htm"},
        {"..", "cont-holvane.htm"},
        {"images/tb-open.png", "cont-holvane.htm"},
        {"english-help/open.htm", "cont-holvane.htm"},
        {"sub\\open.htm", "cont-holvane.htm"},
        {"images", "cont-holvane.htm"},
        {"keys.htm#mouse", "keys.htm"},
        {"play-mode.htm", "play-mode.htm"},
    };
    // Anything that is not an existing page file directly in the help folder falls back to the
    // contents: parent paths, a subfolder path, a backslash path, a folder and a picture. An
    // anchor is dropped from the current page name, as with keys.htm#mouse.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // Start elsewhere, so that showing the contents is a change.
        THelpViewer* v = Shown("faq.htm");
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->CurrentPage(), QStringLiteral("faq.htm"));
        EXPECT_TRUE(ShowHelpTopic(help, g, c.page));
        EXPECT_EQ(v->CurrentPage(), QString::fromUtf8(c.shown));
    }
    // The last case opened play-mode.htm, so the title is that page's.
    EXPECT_EQ(help.Viewer()->windowTitle(), QStringLiteral("Play options - Velor Jigsaw Holvane"));
}

TEST_F(HelpViewerTest, LinksBackForwardAndContents)
{
    THelpViewer* v = Shown(HELP_CONTENTS_PAGE);
    ASSERT_NE(v, nullptr);
    // The viewer is made the active window so the keyboard shortcuts used below can reach it.
    QApplication::setActiveWindow(v);
    // A new viewer starts with empty history.
    EXPECT_FALSE(v->BackButton()->isEnabled());
    EXPECT_FALSE(v->ForwardButton()->isEnabled());

    ASSERT_TRUE(ClickLink(v->Browser(), QStringLiteral("play.htm")));
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("play.htm"));
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Playing - Velor Jigsaw Holvane"));
    ASSERT_TRUE(ClickLink(v->Browser(), QStringLiteral("keys.htm")));
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("keys.htm"));
    EXPECT_TRUE(v->BackButton()->isEnabled());
    EXPECT_FALSE(v->ForwardButton()->isEnabled());

    // History is contents, play, keys. Back gives play, Alt+Left gives contents, Forward gives
    // play, Alt+Right gives keys and Backspace gives play again.
    QTest::mouseClick(v->BackButton(), Qt::LeftButton);
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("play.htm"));
    EXPECT_TRUE(v->ForwardButton()->isEnabled());
    QTest::keyClick(v->Browser(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("cont-holvane.htm"));
    EXPECT_FALSE(v->BackButton()->isEnabled());
    QTest::mouseClick(v->ForwardButton(), Qt::LeftButton);
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("play.htm"));
    QTest::keyClick(v->Browser(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("keys.htm"));
    QTest::keyClick(v->Browser(), Qt::Key_Backspace);
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("play.htm"));

    // A link to a place on the same page stays on it.
    ASSERT_TRUE(ClickLink(v->Browser(), QStringLiteral("#glass")));
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("play.htm"));

    // Contents adds a history entry, so Back returns to the page shown before it.
    QTest::mouseClick(v->ContentsButton(), Qt::LeftButton);
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("cont-holvane.htm"));
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Contents - Velor Jigsaw Holvane"));
    QTest::mouseClick(v->BackButton(), Qt::LeftButton);
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("play.htm"));
}

TEST_F(HelpViewerTest, StaysInsideItsFolderAndSendsWebLinksToTheBrowser)
{
    // One page holding every kind of target: a parent path, a missing page, two web links, a page
    // inside the folder and a picture outside it.
    const std::string page = "<html><head><title>Start</title></head><body>"
                             "<p><a href=\"../outside.htm\">outside</a></p>"
                             "<p><a href=\"missing.htm\">missing</a></p>"
                             "<p><a href=\"https://example.org/velor\">web</a></p>"
                             "<p><a href=\"mailto:someone@example.org\">mail</a></p>"
                             "<p><a href=\"two.htm\">inside</a></p>"
                             "<p><img src=\"../outside.png\"></p></body></html>";
    // The same page serves as start page and contents, so a fallback to the contents still lands
    // on it. The outside picture is a real picture, so refusing it proves the path was refused,
    // not the file.
    const fs::path dir = MakeHelpFolder({
        {"help/index.html", page},
        {"help/cont-holvane.htm", page},
        {"help/two.htm", "<html><head><title>Two</title></head><body>two</body></html>"},
        {"outside.htm", "<html><head><title>Outside</title></head></html>"},
        {"outside.png", ReadFile(kHelpDir + "images/tb-open.png")},
    });
    // The help is now the scratch help folder.
    g.Files.sHelpFile = (dir / "index.html").string();

    // web keeps the URLs handed on for the https and mailto schemes, as the checks on web.Urls
    // below expect.
    TUrlRecorder web({QStringLiteral("https"), QStringLiteral("mailto")});

    THelpViewer* v = Shown("index.html");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("index.html"));
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Start - Velor Jigsaw Holvane"));
    // A link that leaves the folder and a link to a missing page both leave the current page as it
    // was.
    for (const char* href : {"../outside.htm", "missing.htm"}) {
        SCOPED_TRACE(href);
        ASSERT_TRUE(ClickLink(v->Browser(), QString::fromUtf8(href)));
        EXPECT_EQ(v->CurrentPage(), QStringLiteral("index.html"));
    }
    // A picture outside the folder is not loaded, although the file exists.
    EXPECT_TRUE(
        v->Browser()
            ->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("../outside.png")))
            .isNull());
    // A local file URL pointing outside the folder is refused too.
    EXPECT_TRUE(v->Browser()
                    ->loadResource(QTextDocument::HtmlResource,
                                   QUrl::fromLocalFile(
                                       QString::fromStdString((tempDir / "outside.htm").string())))
                    .isNull());

    // Web links are handed on in click order and the viewer stays on its page.
    ASSERT_TRUE(ClickLink(v->Browser(), QStringLiteral("https://example.org/velor")));
    ASSERT_TRUE(ClickLink(v->Browser(), QStringLiteral("mailto:someone@example.org")));
    ASSERT_EQ(web.Urls.size(), 2u);
    EXPECT_EQ(web.Urls[0], QUrl(QStringLiteral("https://example.org/velor")));
    EXPECT_EQ(web.Urls[1], QUrl(QStringLiteral("mailto:someone@example.org")));
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("index.html"));

    ASSERT_TRUE(ClickLink(v->Browser(), QStringLiteral("two.htm")));
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("two.htm"));

    // Another language's folder starts a fresh history.
    g.Files.sHelpFile = kHelpDir + "index.html";
    EXPECT_TRUE(ShowHelpTopic(help, g, "open.htm"));
    EXPECT_EQ(v->CurrentPage(), QStringLiteral("open.htm"));
    EXPECT_FALSE(v->BackButton()->isEnabled());
}

// ---- The shipped pages ----

struct THelpPage {
    // The file name alone, without its folder.
    std::string name;
    std::string html;
};

// Only regular files directly in the folder with a .htm or .html extension are taken; they are
// sorted by name because directory order is unspecified.
std::vector<THelpPage> ShippedPages(const std::string& helpDir = kHelpDir)
{
    std::vector<THelpPage> pages;
    for (const auto& entry : fs::directory_iterator(helpDir)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".htm" || ext == ".html"))
            pages.push_back({entry.path().filename().string(), ReadFile(entry.path())});
    }
    std::sort(pages.begin(), pages.end(),
              [](const THelpPage& a, const THelpPage& b) { return a.name < b.name; });
    return pages;
}

// The quoted values of an attribute (name="value", the name after a blank).
std::vector<std::string> AttributeValues(const std::string& html, const std::string& name)
{
    std::vector<std::string> out;
    const std::string key = name + "=\"";
    // Only double-quoted values are found: for a tag such as a href pointing at x.htm the result
    // is x.htm.
    for (size_t pos = html.find(key); pos != std::string::npos; pos = html.find(key, pos + 1)) {
        // A blank must come before the name, so a longer attribute that merely ends in it does not
        // match.
        if (pos == 0 || !std::isspace(static_cast<unsigned char>(html[pos - 1])))
            continue;
        const size_t start = pos + key.size();
        const size_t end = html.find('"', start);
        // A value with no closing quote ends the scan.
        if (end == std::string::npos)
            break;
        out.push_back(html.substr(start, end - start));
    }
    return out;
}

// The values of every href and src attribute.
std::vector<std::string> LinkTargets(const std::string& html)
{
    // The href values come first, then the src values.
    std::vector<std::string> out = AttributeValues(html, "href");
    const std::vector<std::string> src = AttributeValues(html, "src");
    out.insert(out.end(), src.begin(), src.end());
    return out;
}

// Every tag of a kind ("<img"), from its "<" to its ">".
std::vector<std::string> Tags(const std::string& html, const std::string& open)
{
    std::vector<std::string> out;
    for (size_t pos = html.find(open); pos != std::string::npos; pos = html.find(open, pos + 1)) {
        const size_t end = html.find('>', pos);
        // A tag with no closing ">" runs to the end of the text.
        out.push_back(html.substr(pos, end == std::string::npos ? end : end - pos + 1));
    }
    return out;
}

bool IsWebLink(const std::string& target)
{
    // rfind with position 0 tests whether the target starts with the scheme.
    return target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 ||
           target.rfind("mailto:", 0) == 0;
}

bool HasAnchor(const std::string& html, const std::string& name)
{
    // The anchor may be named by either a name or an id attribute, and the whole file text is
    // searched.
    return html.find("name=\"" + name + "\"") != std::string::npos ||
           html.find("id=\"" + name + "\"") != std::string::npos;
}

// Text without tags (each tag counts as a blank), the few entities the pages
// use around captions decoded, blanks folded, with a blank at both ends.
std::string PlainText(const std::string& html)
{
    std::string text;
    bool inTag = false;
    for (char c : html) {
        // Each closing ">" adds a blank, so adjacent table cells holding "Open" and "Ctrl+O" read
        // " Open Ctrl+O ".
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false, text += ' ';
        else if (!inTag)
            text += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    }
    // Quotation marks become blanks so a quoted caption stands as its own word; &amp; is decoded
    // last so the text it yields is not decoded again.
    const std::pair<const char*, const char*> entities[] = {
        {"&gt;", ">"}, {"&lt;", "<"}, {"&ldquo;", " "}, {"&rdquo;", " "}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos))
            text.replace(pos, std::strlen(from), to);
    // Runs of blanks fold into one, and the text is padded with a blank at both ends, so a phrase
    // can be searched for with blanks around it.
    std::string folded = " ";
    for (char c : text)
        if (c != ' ' || folded.back() != ' ')
            folded += c;
    if (folded.back() != ' ')
        folded += ' ';
    return folded;
}

// The HTML of each table row.
std::vector<std::string> RawRows(const std::string& html)
{
    std::vector<std::string> rows;
    size_t pos = 0;
    // A row runs from "<tr" up to its "</tr>", or to the end of the text if it has none; the next
    // search starts at that end.
    while ((pos = html.find("<tr", pos)) != std::string::npos) {
        size_t end = html.find("</tr>", pos);
        if (end == std::string::npos)
            end = html.size();
        rows.push_back(html.substr(pos, end - pos));
        pos = end;
    }
    return rows;
}

// The text of each table row.
std::vector<std::string> TableRows(const std::string& html)
{
    std::vector<std::string> rows;
    // The rows stay in the same order as RawRows, so an index into one list matches the other.
    for (const std::string& raw : RawRows(html))
        rows.push_back(PlainText(raw));
    return rows;
}

// A menu caption as the player reads it: no accelerator mark, no "...".
std::string PlainCaption(const std::string& caption)
{
    std::string s;
    // Every "&" is dropped and then only the first "..." is removed, so "&Open..." becomes "Open".
    for (char c : caption)
        if (c != '&')
            s += c;
    const size_t dots = s.find("...");
    if (dots != std::string::npos)
        s.erase(dots, 3);
    return s;
}

bool HasWord(const std::string& text, const std::string& word)
{
    for (size_t pos = text.find(word); pos != std::string::npos; pos = text.find(word, pos + 1)) {
        // A match counts only when no letter or digit touches it on either side: "Save" is found
        // in "Save As" but not in "Saved".
        const bool before = pos == 0 || !std::isalnum(static_cast<unsigned char>(text[pos - 1]));
        const size_t after = pos + word.size();
        if (before &&
            (after >= text.size() || !std::isalnum(static_cast<unsigned char>(text[after]))))
            return true;
    }
    return false;
}

TEST(HelpPagesTest, EveryPageTheGameOpensExists)
{
    FILE_NAMES files;
    files.sLangDir = kLangDir;
    // The game builds the English help path from the language folder and the language name.
    EXPECT_EQ(HelpFilePath(files, "english"), kHelpDir + "index.html");
    // The pages the game opens by name.
    const char* pages[] = {"index.html",   "cont-holvane.htm", "open.htm",      "save.htm",
                           "download.htm", "sound.htm",        "play-mode.htm", "effects.htm",
                           "language.htm", "options.htm",      "play.htm",      "keys.htm",
                           "toolbar.htm",  "faq.htm"};
    for (const char* page : pages)
        EXPECT_TRUE(fs::is_regular_file(kHelpDir + page)) << page;
}

// Declared ahead so the test that uses it can come before its definition.
void CheckLinksAndPictures(const std::string& helpDir);

// Every language's help folder, English first.
std::vector<std::string> HelpFolders()
{
    // English comes first, then each other folder whose name ends in "-help".
    std::vector<std::string> folders = {kHelpDir};
    for (const auto& entry : fs::directory_iterator(kLangDir)) {
        const std::string name = entry.path().filename().string();
        // The length check makes sure a name is longer than the "-help" ending it is compared
        // against.
        if (entry.is_directory() && name.size() > 5 &&
            name.compare(name.size() - 5, 5, "-help") == 0 && name != "english-help")
            folders.push_back(entry.path().string() + "/");
    }
    return folders;
}

TEST(HelpPagesTest, LinksAndPicturesResolveInsideTheFolder)
{
    for (const std::string& folder : HelpFolders()) {
        SCOPED_TRACE(folder);
        CheckLinksAndPictures(folder);
    }
}

void CheckLinksAndPictures(const std::string& helpDir)
{
    const std::vector<THelpPage> pages = ShippedPages(helpDir);
    // A folder must hold at least as many pages as the 14 the game opens.
    ASSERT_GE(pages.size(), 14u);
    // The root is made canonical so that relative paths worked out from canonical targets can be
    // compared with it.
    const fs::path root = fs::canonical(helpDir);
    std::set<std::string> usedFiles;
    for (const THelpPage& page : pages) {
        SCOPED_TRACE(page.name);
        const size_t title = page.html.find("<title>");
        ASSERT_NE(title, std::string::npos);
        const size_t titleEnd = page.html.find("</title>", title);
        ASSERT_NE(titleEnd, std::string::npos);
        // The title start plus 7 is just past "<title>", so the title must hold at least one
        // character.
        EXPECT_GT(titleEnd, title + 7) << "an empty title";
        // Every page must link the shared style sheet.
        EXPECT_NE(page.html.find("href=\"style.css\""), std::string::npos);

        const std::vector<std::string> targets = LinkTargets(page.html);
        EXPECT_FALSE(targets.empty());
        for (const std::string& target : targets) {
            SCOPED_TRACE(target);
            if (IsWebLink(target))
                continue;
            // Web links aside, any colon means a scheme the viewer will not follow.
            ASSERT_EQ(target.find(':'), std::string::npos) << "no other schemes";
            const size_t hash = target.find('#');
            const std::string file = target.substr(0, hash);
            const std::string anchor = hash == std::string::npos ? "" : target.substr(hash + 1);
            // A target holding only an anchor points into the page itself.
            const fs::path path = file.empty() ? root / page.name : root / file;
            ASSERT_TRUE(fs::is_regular_file(path));
            const fs::path canonical = fs::canonical(path);
            // A path relative to the root that starts with ".." lies outside the help folder.
            const std::string rel = fs::relative(canonical, root).generic_string();
            EXPECT_TRUE(!rel.empty() && rel.rfind("..", 0) != 0) << rel;
            // Files reached from any page are kept to check the images folder at the end.
            usedFiles.insert(rel);
            if (!anchor.empty()) {
                // An anchor must exist in the file the target names.
                EXPECT_TRUE(HasAnchor(ReadFile(canonical), anchor));
            }
        }
    }

    // Every picture decodes and is shown at its own size, so the pages stay
    // right when the pictures are made again.
    int pictures = 0;
    for (const THelpPage& page : pages) {
        SCOPED_TRACE(page.name);
        for (const std::string& tag : Tags(page.html, "<img")) {
            SCOPED_TRACE(tag);
            const std::vector<std::string> src = AttributeValues(tag, "src");
            const std::vector<std::string> width = AttributeValues(tag, "width");
            const std::vector<std::string> height = AttributeValues(tag, "height");
            // Each picture tag has exactly one src, one width and one height.
            ASSERT_EQ(src.size(), 1u);
            ASSERT_EQ(width.size(), 1u) << "every picture gives its width";
            ASSERT_EQ(height.size(), 1u) << "every picture gives its height";
            const QImage picture(QString::fromStdString((root / src[0]).string()));
            ASSERT_FALSE(picture.isNull());
            // The numbers are compared as text, so width must be written as the plain decimal size
            // of the picture.
            EXPECT_EQ(std::to_string(picture.width()), width[0]);
            EXPECT_EQ(std::to_string(picture.height()), height[0]);
            ++pictures;
        }
    }
    // At least 25 pictures across all the folder's pages.
    EXPECT_GE(pictures, 25);

    // Every picture shipped with the help is shown somewhere.
    for (const auto& entry : fs::directory_iterator(root / "images")) {
        // The relative path is in the same "images/name" form as the entries collected from links.
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        EXPECT_TRUE(usedFiles.count(rel)) << rel << " is used by no page";
    }
}

TEST(HelpPagesTest, ContentsLeadToEveryPage)
{
    const std::string contents = ReadFile(kHelpDir + HELP_CONTENTS_PAGE);
    std::set<std::string> linked;
    for (const std::string& target : LinkTargets(contents))
        linked.insert(target.substr(0, target.find('#')));
    for (const THelpPage& page : ShippedPages()) {
        // The contents page need not link to itself.
        if (page.name != HELP_CONTENTS_PAGE) {
            EXPECT_TRUE(linked.count(page.name)) << page.name;
        }
    }
    // The start page leads to the contents.
    EXPECT_NE(ReadFile(kHelpDir + "index.html").find("href=\"cont-holvane.htm\""),
              std::string::npos);
}

class HelpCaptionsTest : public testing::Test {
  protected:
    void SetUp() override
    {
        g.FrontEnd = &fe;
        // The English texts are loaded first, because the menu takes its captions from them; an
        // ASSERT in SetUp stops the test.
        ASSERT_TRUE(LoadLanguage(g, kLangDir + "english.lng"));
        MenuInit(g);
    }
    TRecordingFrontEnd fe;
    TGame g;
};

TEST_F(HelpCaptionsTest, KeysPageListsEveryShortcutWithItsCommand)
{
    const std::vector<std::string> rows = TableRows(ReadFile(kHelpDir + "keys.htm"));
    int shortcuts = 0;
    for (int32_t i = 0; i < MI_COUNT; ++i) {
        const TMenuItem& m = g.Menu.items[i];
        // A zero key means the item has no shortcut.
        if (m.shortcutKey == 0)
            continue;
        ++shortcuts;
        const std::string caption = PlainCaption(m.caption);
        const std::string key = ShortcutText(m.shortcutKey, m.shortcutShift);
        SCOPED_TRACE(caption + " / " + key);
        ASSERT_FALSE(caption.empty());
        const bool found = std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            // A row must hold the key as a blank-bounded token, and the caption as a whole word.
            return row.find(" " + key + " ") != std::string::npos && HasWord(row, caption);
        });
        EXPECT_TRUE(found);
    }
    // At least 20 shortcuts are checked.
    EXPECT_GE(shortcuts, 20);
}

TEST_F(HelpCaptionsTest, ToolbarPageNamesEveryButton)
{
    const std::string html = ReadFile(kHelpDir + "toolbar.htm");
    const std::vector<std::string> rawRows = RawRows(html);
    const std::vector<std::string> rows = TableRows(html);
    std::set<std::string> icons;
    for (int32_t b = 0; b < TOOLBAR_BUTTONS; ++b) {
        const TToolButton& button = g.Menu.buttons[b];
        const TMenuItem& m = g.Menu.items[button.menuItem];
        const std::string caption = PlainCaption(m.caption);
        const std::string key = ShortcutText(m.shortcutKey, m.shortcutShift);
        SCOPED_TRACE(caption);
        // The button's own row: its picture, its name, its key (a dash for
        // none) and what it does.
        const std::string start = " " + caption + " " + (key.empty() ? "&ndash;" : key) + " ";
        size_t row = 0;
        while (row < rows.size() && rows[row].rfind(start, 0) != 0)
            ++row;
        ASSERT_LT(row, rows.size()) << start;
        // rawRows and rows hold the same rows in the same order, so the index found in the text
        // finds the row's HTML.
        const std::vector<std::string> src = AttributeValues(rawRows[row], "src");
        ASSERT_EQ(src.size(), 1u);
        // Each button's picture is an "images/tb-" file.
        EXPECT_EQ(src[0].rfind("images/tb-", 0), 0u) << src[0];
        icons.insert(src[0]);
    }
    // The pictures of every other row join those of the buttons.
    for (const std::string& src : AttributeValues(html, "src"))
        icons.insert(src);
    // The 20 pictures of the buttons (the four pockets share one) and the
    // pictures of a pocket holding pieces and of the weight put on a Jig.
    EXPECT_EQ(icons.size(), 22u);
}

TEST_F(HelpCaptionsTest, PagesUseTheCaptionsOfTheDialogs)
{
    // A page names the controls of its dialog as the dialog shows them.
    const struct {
        // The page, the section of the language file, and the keys of the captions the page must
        // use.
        const char* page;
        const char* section;
        std::vector<const char*> keys;
    } cases[] = {
        {"open.htm",
         "Load/Save Form",
         {"Cap_Load",       "TS_Jigs",      "TS_Games",        "TS_Level",      "PMI_JigsDel",
          "PMI_JigsDelAll", "PMI_GamesDel", "PMI_GamesDelAll", "RotateOn",      "RotateOff",
          "FitOn",          "FitOff",       "Mix_Random",      "Mix_Spreadout", "Shapes0",
          "Shapes1",        "Shapes2",      "Shapes3",         "Shapes4",       "Shapes5",
          "Shapes6",        "Borders0",     "Borders1",        "B_Next",        "B_Open",
          "L_Comment",      "L_Seed"}},
        {"save.htm", "Load/Save Form", {"Cap_Save", "L_FileNameCap", "B_Save"}},
        {"save.htm", "Options", {"TS_AutoSave", "CB_AutoSave"}},
        {"save.htm", "Finish", {"FormCaption", "L_Congratulations", "B_Save"}},
        {"sound.htm", "Options", {"TS_Sound", "CB_SoundPlay"}},
        {"play-mode.htm",
         "Options",
         {"TS_Play", "L_PlayModes", "CB_PlayModes0", "CB_PlayModes1", "CB_PlayModes2",
          "L_PlayRotCW", "L_PlayRotCCW", "L_PlayMoveOW", "Key0", "Key1", "Key2", "Key3", "Key4",
          "Key5", "Key6", "CB_PlaySingleWin", "CB_PlayClickToDrag"}},
        {"effects.htm",
         "Options",
         {"TS_Visual", "GB_VisualEmboss", "RB_VisualEmboss0", "RB_VisualEmboss1",
          "RB_VisualEmboss2", "RB_VisualEmboss3", "GB_VisualWood", "RB_VisualWood1",
          "RB_VisualWood2", "GB_VisualWoodColor", "CB_VisualShowJoin"}},
        {"language.htm", "Options", {"TS_Lang", "L_LangListCap"}},
        {"options.htm",
         "Options",
         {"FormCaption", "TS_AutoSave", "TS_Sound", "TS_Play", "TS_Visual", "TS_Lang", "TS_Dn",
          "L_DnSrcCap", "CB_UseSecure", "L_SecureMethodCap"}},
        {"download.htm",
         "Download",
         {"FormCaption", "L_DownMode", "DownMode0", "DownMode1", "DownMode2", "B_Download",
          "B_Stop"}},
        {"play.htm", "Info", {"FormCaption"}},
        {"play.htm", "Main Form", {"MI_GameWeightOn"}},
        {"faq.htm", "Quick Help", {"FormCaption", "CB_Show"}},
    };
    for (const auto& c : cases) {
        const std::string text = PlainText(ReadFile(kHelpDir + c.page));
        for (const char* key : c.keys) {
            // The caption is read from the loaded English texts with its accelerator mark and
            // "..." removed.
            const std::string caption = PlainCaption(LangText(g.Lang, c.section, key));
            SCOPED_TRACE(std::string(c.page) + ": " + c.section + " / " + key + " = " + caption);
            // A caption equal to its key is taken to mean the text is missing from the language
            // file.
            ASSERT_NE(caption, key) << "no such text";
            // The caption must appear in the page's plain text as a whole word.
            EXPECT_TRUE(HasWord(text, caption));
        }
    }
}

} // namespace
