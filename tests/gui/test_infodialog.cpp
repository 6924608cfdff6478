// The info dialog over a real game on the offscreen platform: names of a
// fresh and a reopened game, the statistics labels, the cutting choices,
// thumbnail and memo, keys, the busy flag; and the report command.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/game.h"
#include "gui/infodialog.h"
#include "play/join.h"
#include "tests/gui/fakeplayer.h"
#include "tests/support/fieldgame.h"
#include "ui/lang.h"

namespace fs = std::filesystem;

namespace {

// Shape names for Fill, picked by the game's ShapeStyle used as an index. In the cutting test,
// style 3 expects "Figures" and style 6 expects "Grid, fancy knobs". Style 200, past the seven
// entries, expects an empty label.
const std::vector<std::string> kShapes = {
    "Classic", "Waves", "Spirals", "Figures", "Grid", "Grid, mixed knobs", "Grid, fancy knobs"};
// Border names for Fill, picked by BorderStyle: 0 gives "No border" and 1 gives "With border".
// Style 7 in the cutting test lies past both and expects an empty label.
const std::vector<std::string> kBorders = {"No border", "With border"};

// Converts a label's text to std::string so EXPECT_EQ can compare it with std::string values and
// print both sides readably on failure.
std::string Text(const QLabel* l)
{
    return l->text().toStdString();
}

// Reads the file in binary mode so line endings stay as written, because the report checks search
// for "\n"-separated headings. A file that cannot be opened yields no text, so the first heading
// search then fails.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets a fresh field game named "Lighthouse" and its own scratch folder, which TearDown
// deletes.
class InfoDialogTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test runs on a
        // half-built game.
        ASSERT_TRUE(MakeFieldGame(g, TFieldGameSetup{}, &fe));
        g.Files.sJigName = "Lighthouse";
        // The process id in the folder name keeps test processes running at the same time from
        // sharing one scratch folder.
        temp = fs::temp_directory_path() / ("velor-info-" + std::to_string(getpid()));
        fs::create_directories(temp);
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload does not throw, so a folder that cannot be removed never turns
        // teardown into an exception.
        fs::remove_all(temp, ec);
    }

    // The game the dialog reads. Tests change its fields between calls to Fill.
    TGame g;
    // Front end handed to MakeFieldGame when the game is built.
    TFakeFrontEnd fe;
    fs::path temp;
};

// One dialog is refilled after each change, so each Fill must also undo what the previous Fill
// showed.
TEST_F(InfoDialogTest, NamesOfFreshAndReopenedGames)
{
    TInfoDialog d(g);
    // An empty sSolve marks a fresh game. L_Jig then shows sJigName, and the bracketed second line
    // stays hidden.
    g.Files.sSolve.clear();
    d.Fill(kShapes, kBorders);
    EXPECT_EQ(Text(d.L_Jig), "Lighthouse");
    EXPECT_TRUE(d.L_Jig1->isHidden());

    // With a saved game, L_Jig shows only the file name with its extension, without the folders.
    // L_Jig1 shows the jigsaw's own name in brackets.
    g.Files.sSolve = (temp / "Saved Games" / "Evening round.sv1").string();
    d.Fill(kShapes, kBorders);
    EXPECT_EQ(Text(d.L_Jig), "Evening round.sv1");
    EXPECT_EQ(Text(d.L_Jig1), "(Lighthouse)");
    EXPECT_FALSE(d.L_Jig1->isHidden());

    // Back to a fresh game: the bracketed name goes again.
    g.Files.sSolve.clear();
    g.Files.sJigName = "Harbour";
    d.Fill(kShapes, kBorders);
    EXPECT_EQ(Text(d.L_Jig), "Harbour");
    EXPECT_TRUE(d.L_Jig1->isHidden());

    // A name too long for the panel is shortened, the whole name a tooltip.
    const std::string longName(400, 'x');
    g.Files.sJigName = longName;
    d.Fill(kShapes, kBorders);
    // A 400-character name must come out shorter in the label. The full name goes into the
    // tooltip, so nothing is lost.
    EXPECT_LT(d.L_Jig->text().size(), 400);
    EXPECT_EQ(d.L_Jig->toolTip().toStdString(), longName);
}

TEST_F(InfoDialogTest, StatisticsLabelsUseTheLanguageFormats)
{
    // Join two pieces so the figures are not the trivial ones.
    g.Pieces[1].group = g.Pieces[0].group;
    // The expected figures come from SolvedFigures itself, so this test checks the formatting, not
    // the counting.
    int32_t unsolved = 0, percent = 0;
    ASSERT_TRUE(SolvedFigures(g, unsolved, percent));
    TInfoDialog d(g);
    d.Fill(kShapes, kBorders);
    EXPECT_EQ(Text(d.L_PieceNum), "Pieces: " + std::to_string(g.CurJigP.TotalTileNum));
    EXPECT_EQ(Text(d.l_UnsolvedNum), "Unsolved pieces: " + std::to_string(unsolved));
    EXPECT_EQ(Text(d.L_SolvedPercent), "Solved percent: " + std::to_string(percent));
    // More than four pieces make sure the joined pair above leaves numbers that differ from a
    // trivial all-solved or none-solved case.
    EXPECT_GT(g.CurJigP.TotalTileNum, 4);

    // Another language: its captions on Translate, its formats on Fill.
    const fs::path lng = temp / "test.lng";
    // Language file layout: [section] lines, then <Key> text pairs. Format keys carry printf-style
    // %d. The "%%" is expected to show as a single "%" in the label.
    std::ofstream(lng, std::ios::binary)
        << "[All]\n<B_Ok> Gut\n[Info]\n<FormCaption> Bildinfo\n<L_JigCap> Puzzle\n"
           "<L_Rotation> Drehung\n<L_PieceNum> %d Teile\n<l_UnsolvedNum> Offen: %d\n"
           "<L_SolvedPercent> Geloest: %d%%\n";
    // Loading a language changes only the game. The open dialog shows the new captions after
    // Translate and the new number formats after the next Fill.
    ASSERT_TRUE(LoadLanguage(g, lng.string()));
    d.Translate();
    EXPECT_EQ(d.windowTitle().toStdString(), "Bildinfo");
    EXPECT_EQ(Text(d.L_JigCap), "Puzzle");
    EXPECT_EQ(Text(d.L_Rotation), "Drehung");
    EXPECT_EQ(d.B_Ok->text().toStdString(), "Gut");
    d.Fill(kShapes, kBorders);
    // "%d Teile" puts the number first, which shows that the whole format string is applied, not a
    // caption with a number appended.
    EXPECT_EQ(Text(d.L_PieceNum), std::to_string(g.CurJigP.TotalTileNum) + " Teile");
    EXPECT_EQ(Text(d.l_UnsolvedNum), "Offen: " + std::to_string(unsolved));
    EXPECT_EQ(Text(d.L_SolvedPercent), "Geloest: " + std::to_string(percent) + "%");
}

// A dialog fresh from construction already carries the English captions, with no Fill or Translate
// call.
TEST_F(InfoDialogTest, CaptionsOfTheLoadedLanguage)
{
    TInfoDialog d(g);
    EXPECT_EQ(d.windowTitle().toStdString(), "Image info");
    EXPECT_EQ(Text(d.L_JigCap), "Jigsaw");
    EXPECT_EQ(Text(d.L_Rotation), "Rotation");
    EXPECT_EQ(d.B_Ok->text().toStdString(), "OK");
    // OK is the default button, so Enter in the dialog accepts it. The memo is read-only, and the
    // thumbnail box has a fixed size of 256×192.
    EXPECT_TRUE(d.B_Ok->isDefault());
    EXPECT_TRUE(d.M_Info->isReadOnly());
    EXPECT_EQ(d.I_ShowThumb->size(), QSize(256, 192));
}

TEST_F(InfoDialogTest, CuttingChoices)
{
    const struct {
        uint8_t shape, border, rotate;
        const char* shapeText;
        const char* borderText;
    } cases[] = {
        {0, 0, 0, "Classic", "No border"},
        {3, 1, 1, "Figures", "With border"},
        {6, 0, 1, "Grid, fancy knobs", "No border"},
        {5, 1, 0, "Grid, mixed knobs", "With border"},
        {200, 7, 2, "", ""}, // values no list knows (a damaged save)
    };
    // One dialog goes through every case. The damaged last case follows one with a border, so it
    // also checks that Fill disables L_Borders again.
    TInfoDialog d(g);
    for (const auto& c : cases) {
        g.CurJigP.ShapeStyle = c.shape;
        g.CurJigP.BorderStyle = c.border;
        g.CurJigP.Rotate = c.rotate;
        d.Fill(kShapes, kBorders);
        EXPECT_EQ(Text(d.L_Shapes), c.shapeText) << int(c.shape);
        EXPECT_EQ(Text(d.L_Borders), c.borderText) << int(c.border);
        // The border label is enabled only for BorderStyle 1. The unknown style 7 leaves it
        // disabled.
        EXPECT_EQ(d.L_Borders->isEnabled(), c.border == 1) << int(c.border);
        // Any nonzero Rotate enables the rotation label, including the unlisted value 2.
        EXPECT_EQ(d.L_Rotation->isEnabled(), c.rotate != 0) << int(c.rotate);
        EXPECT_EQ(Text(d.L_Rotation), "Rotation") << "the caption stays when disabled";
    }
}

TEST_F(InfoDialogTest, ThumbnailAndInfoText)
{
    TInfoDialog d(g);
    // 24-bit bitmaps: the expected colours show that 0x0000FF is read back as red and 0xFF0000 as
    // blue.
    BmpCreate24(g.StoreThumb, 100, 50);
    BmpFillRect(g.StoreThumb, 0, 0, 100, 50, 0x0000FF); // red
    // The memo is expected to show CRLF line breaks as single newlines.
    g.InfoText = "First line\r\nSecond line";
    d.Fill(kShapes, kBorders);
    QPixmap pm = d.I_ShowThumb->pixmap();
    ASSERT_FALSE(pm.isNull());
    // A 100×50 thumbnail fits the 256×192 box, so it is shown unscaled and centred both ways.
    EXPECT_EQ(pm.size(), QSize(100, 50));
    EXPECT_EQ(pm.toImage().pixelColor(50, 25), QColor(255, 0, 0));
    EXPECT_TRUE(d.I_ShowThumb->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(d.I_ShowThumb->alignment() & Qt::AlignVCenter);
    EXPECT_EQ(d.M_Info->toPlainText().toStdString(), "First line\nSecond line");

    // A thumbnail larger than the picture box is fitted, keeping its shape.
    BmpCreate24(g.StoreThumb, 600, 300);
    BmpFillRect(g.StoreThumb, 0, 0, 600, 300, 0xFF0000); // blue
    d.Fill(kShapes, kBorders);
    pm = d.I_ShowThumb->pixmap();
    // 600×300 is scaled by min(256/600, 192/300) = 0.4267, which gives 256×128. Its centre pixel
    // (128, 64) must still be blue.
    EXPECT_EQ(pm.size(), QSize(256, 128));
    EXPECT_EQ(pm.toImage().pixelColor(128, 64), QColor(0, 0, 255));

    // No thumbnail: an empty picture, not the previous one.
    g.StoreThumb = TMyBmp();
    d.Fill(kShapes, kBorders);
    EXPECT_TRUE(d.I_ShowThumb->pixmap().isNull());
}

TEST_F(InfoDialogTest, KeysInTheMemoAndFocus)
{
    TInfoDialog d(g);
    d.Fill(kShapes, kBorders);
    const struct {
        Qt::Key key;
        int result;
    } cases[] = {
        {Qt::Key_Return, QDialog::Accepted},
        {Qt::Key_Enter, QDialog::Accepted},
        {Qt::Key_Escape, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        // A result of -1 matches neither Accepted nor Rejected, so a result left from the previous
        // round cannot pass the check.
        d.setResult(-1);
        // show rather than exec: the dialog runs without its own loop, so keyClick acts at once
        // and the checks follow directly.
        d.show();
        ASSERT_TRUE(d.isVisible());
        // The focus must return to OK on every showing, even after a key was sent to the memo the
        // round before.
        EXPECT_EQ(d.focusWidget(), d.B_Ok) << "the focus starts on OK";
        // The key goes to the read-only memo, yet Return and Enter must still accept the dialog
        // and Escape must still reject it.
        QTest::keyClick(d.M_Info, c.key);
        EXPECT_FALSE(d.isVisible()) << c.key;
        EXPECT_EQ(d.result(), c.result) << c.key;
    }
    d.setResult(-1);
    d.show();
    // After the keyboard cases, a mouse click on OK must also close the dialog as accepted.
    QTest::mouseClick(d.B_Ok, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(InfoDialogTest, ShowInfoKeepsTheGameBusyWhileOpen)
{
    TInfoDialog d(g);
    bool busyWhileOpen = false, wasVisible = false;
    std::string pieces;
    // ShowInfo blocks in the dialog's modal loop. This zero-delay timer fires once that loop runs,
    // records the state and clicks OK. Without the click, ShowInfo would never return.
    QTimer::singleShot(0, &d, [&] {
        busyWhileOpen = g.bBusy;
        wasVisible = d.isVisible();
        pieces = Text(d.L_PieceNum);
        d.B_Ok->click();
    });
    // Starting not busy proves that ShowInfo itself sets bBusy while the dialog is open and clears
    // it afterwards.
    g.bBusy = false;
    d.ShowInfo(kShapes, kBorders);
    EXPECT_TRUE(wasVisible);
    EXPECT_TRUE(busyWhileOpen);
    EXPECT_FALSE(g.bBusy);
    // The piece caption read while the dialog was open shows that ShowInfo fills the dialog before
    // showing it.
    EXPECT_EQ(pieces, "Pieces: " + std::to_string(g.CurJigP.TotalTileNum));
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(InfoDialogTest, CreateReportWritesTheFile)
{
    // The report goes to the scratch folder, which TearDown removes.
    g.Files.sReportFile = (temp / "velor-report.txt").string();
    ASSERT_TRUE(CreateReportCommand(g, nullptr, false));
    const std::string text = ReadAll(g.Files.sReportFile);
    // Each search starts one past the previous match, so the headings must appear in this order,
    // not merely somewhere in the report.
    size_t at = 0;
    for (const char* heading :
         {"========================================\nVelor Jigsaw Holvane System Report\n",
          "\n------ Program ------\n", "\n------ Jigsaw ------\n", "\n------ Options ------\n",
          "\n------ Screen ------\n", "\n------ OS ------\n", "\n------ System ------\n",
          "\n------ Memory ------\n", "\n\n========================================\n"}) {
        const size_t found = text.find(heading, at);
        ASSERT_NE(found, std::string::npos) << heading;
        at = found + 1;
    }
    // 320×240 is the image size the default field game is expected to report.
    EXPECT_NE(text.find("\nImageW = 320, ImageH = 240\n"), std::string::npos);
    const QScreen* s = QGuiApplication::primaryScreen();
    ASSERT_NE(s, nullptr);
    // The report gives the screen in device pixels: the logical size times the device pixel ratio,
    // for example 1280×800 at ratio 2 giving 2560×1600.
    const QSize px = s->size() * s->devicePixelRatio();
    EXPECT_NE(text.find("\nScreenW = " + std::to_string(px.width()) +
                        ", ScreenH = " + std::to_string(px.height()) + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nBitsPerPixel = " + std::to_string(s->depth()) + "\n"),
              std::string::npos);
    EXPECT_NE(
        text.find("\nExe path = " + QCoreApplication::applicationFilePath().toStdString() + "\n"),
        std::string::npos);
}

TEST_F(InfoDialogTest, CreateReportFailureShowsAnErrorAndSavesNothing)
{
    // The folder does not exist, so the report file cannot be opened for writing.
    g.Files.sReportFile = (temp / "no-such-folder" / "velor-report.txt").string();
    // The error box is modal: the stand-in player reads and closes it.
    TModalAnswers answers;
    EXPECT_FALSE(CreateReportCommand(g, nullptr, false));
    // Exactly one box: a single error message, with no second box or question.
    ASSERT_EQ(answers.Shown.size(), 1u);
    const std::string shown = answers.Shown[0].Text.toStdString();
    EXPECT_EQ(answers.Shown[0].Name, QStringLiteral("QMessageBox"));
    // The message must name the failing path, shown as plain text so the path is not read as
    // markup.
    EXPECT_NE(shown.find("no-such-folder"), std::string::npos) << shown;
    EXPECT_EQ(answers.Shown[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(answers.Shown[0].Format, Qt::PlainText);
    // A failed report must not create the missing folder.
    EXPECT_FALSE(fs::exists(temp / "no-such-folder"));
}

} // namespace
