// The colour picker as the background commands show it, in a real main
// window: every choice shows on the field at once, OK keeps it and Cancel
// puts back what was there; the field under the pointer is what a press
// picks.
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/game.h"
#include "app/paths.h"
#include "gui/colorpicker.h"
#include "gui/mainwindow.h"
#include "play/background.h"
#include "play/field.h"
#include "play/menu.h"
#include "tests/gui/samplegame.h"
#include "tests/support/temphome.h"
#include "tests/support/textures.h"

namespace {

// Packs three channel values into one int, red in the low byte: Rgb(1, 2, 3) is 0x030201.
constexpr int Rgb(int r, int g, int b)
{
    return r | (g << 8) | (b << 16);
}

// Runs the player's part once the picker's modal loop is running.
class TOnPicker : public QObject {
  public:
    // The filter is installed on the whole application, so it sees the Show event of any colour
    // picker, whichever window creates it; one instance covers one Run.
    explicit TOnPicker(std::function<void(TF_ColorPicker&)> act) : act_(std::move(act))
    {
        QApplication::instance()->installEventFilter(this);
    }
    // Counts the pickers shown while this object lives; the tests expect 1, so one command opened
    // exactly one picker.
    int Shown = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* picker = qobject_cast<TF_ColorPicker*>(watched);
        if (event->type() != QEvent::Show || !picker)
            return false;
        ++Shown;
        // The action is queued, not run here: the Show event comes before the picker's modal loop
        // starts, and a queued call runs only once that loop is handling events. The QPointer lets
        // the call skip a picker that is already gone.
        QMetaObject::invokeMethod(
            this,
            [this, p = QPointer<TF_ColorPicker>(picker)] {
                if (p && p->isVisible())
                    act_(*p);
                // The action normally closes the picker itself with OK, Cancel or a double click;
                // if it is still open afterwards, the modal loop is ended here.
                if (p && p->isVisible())
                    p->reject(); // a failed step must not hang the test
            },
            Qt::QueuedConnection);
        // Returning false lets the Show event reach the picker as usual.
        return false;
    }

  private:
    std::function<void(TF_ColorPicker&)> act_;
};

// A pointer move as the window system delivers it, with no button held.
void MoveOver(QWidget* w, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers at once, so the picker has already reacted when MoveOver returns.
    QApplication::sendEvent(w, &move);
}

QPoint PaletteCell(int i)
{
    // Cell centres of a grid eight cells wide, 28 pixels a cell, after a 6-pixel margin: cell 10
    // is column 2, row 1, at (6 + 56 + 12, 6 + 28 + 12) = (74, 46).
    return QPoint(6 + 28 * (i % 8) + 12, 6 + 28 * (i / 8) + 12);
}

QPoint TextureCell(int k)
{
    // Textures sit in one row, 67 pixels apart: cell 2 is at (6 + 134 + 30, 30) = (170, 30).
    return QPoint(6 + 67 * k + 30, 30);
}

class ColorPickerTest : public testing::Test {
  protected:
    void SetUp() override
    {
        window_ = std::make_unique<TMainWindow>(g_, ExecutableDataDir());
        window_->resize(1100, 800);
        window_->show();
        window_->AfterShow();
        // The background folder must point at the test textures before LoadBkgButtons reads it;
        // only texture 12 is made there.
        g_.Files.sBkgDir = textures_.Dir();
        LoadBkgButtons(g_);
        ASSERT_TRUE(OpenSample(*window_, g_, "aqua.vlr", 12, false));
        // Opening the sample sets the flag; clearing it lets each test see only the picker's own
        // changes.
        g_.bModified = false;
    }
    void TearDown() override
    {
        // Cleared again so closing the window finds no unsaved change.
        g_.bModified = false;
        window_->close();
        window_.reset();
    }
    // The colour the field shows inside a side's client, away from pieces.
    int SideShows(int ref) const
    {
        const TMyRect& c = g_.Field.win[ref].client;
        return BmpGetPixel(g_.Field.view, c.Right - 2, c.Bottom - 2);
    }

    TTempHome home_{"gui-colorpicker"};
    TTestTextures textures_{"gui-colorpicker", {12}};
    TGame g_;
    std::unique_ptr<TMainWindow> window_;
};

} // namespace

TEST_F(ColorPickerTest, ChoicesShowAtOnceOkKeepsCancelRestores)
{
    const int side = g_.Field.sideShown;
    // Four rounds in one game. What OK rounds keep carries into the next round, so old and oldAll
    // are read afresh each time.
    for (const bool all : {true, false})
        for (const bool ok : {true, false}) {
            SCOPED_TRACE(std::string(all ? "all" : "current") + (ok ? " OK" : " Cancel"));
            const int oldAll = g_.lBkg;
            int old[6];
            std::copy(g_.WinBkg, g_.WinBkg + 6, old);
            // Each round has its own palette index: 10 or 11 for all windows, 20 or 21 for the
            // current one. A Cancel round clicks the same cell twice; an OK round moves on to the
            // next cell.
            const int colour = Palette48[(all ? 10 : 20) + (ok ? 1 : 0)];
            TOnPicker player([&](TF_ColorPicker& p) {
                EXPECT_FALSE(p.windowTitle().contains('&'));
                EXPECT_FALSE(p.windowTitle().contains("..."));
                EXPECT_EQ(p.I_BkgPics->isVisible(), all);
                EXPECT_TRUE(p.I_DefCol->isVisible());
                QTest::mouseClick(p.I_Pal, Qt::LeftButton, Qt::NoModifier,
                                  PaletteCell(all ? 10 : 20));
                QTest::mouseClick(p.I_Pal, Qt::LeftButton, Qt::NoModifier,
                                  PaletteCell((all ? 10 : 20) + (ok ? 1 : 0)));
                // Live: the window has it and the field shows it.
                EXPECT_EQ(g_.WinBkg[side], colour);
                EXPECT_EQ(SideShows(side), colour);
                if (all) {
                    EXPECT_EQ(g_.lBkg, colour);
                    EXPECT_EQ(g_.WinBkg[MW_POCKET3], colour);
                    // A texture, live as well.
                    QTest::mouseClick(p.I_BkgPics, Qt::LeftButton, Qt::NoModifier, TextureCell(2));
                    EXPECT_EQ(g_.WinBkg[side], 12);
                    EXPECT_EQ(g_.Field.textureNum, 12);
                    EXPECT_NE(SideShows(side), DEFAULT_BKG);
                    EXPECT_FALSE(p.I_SelCol->isVisible());
                    // Choosing the colour again after the texture restores the live colour, so the
                    // checks after the picker closes hold in both branches.
                    QTest::mouseClick(p.I_Pal, Qt::LeftButton, Qt::NoModifier,
                                      PaletteCell((all ? 10 : 20) + (ok ? 1 : 0)));
                    EXPECT_TRUE(p.I_SelCol->isVisible());
                } else {
                    EXPECT_EQ(g_.lBkg, oldAll);
                    EXPECT_EQ(g_.WinBkg[MW_POCKET3], old[MW_POCKET3]);
                }
                ok ? p.B_OK->click() : p.B_Cancel->click();
            });
            // Run returns only when the picker's modal loop ends; processEvents then lets the
            // field redraw before SideShows reads it.
            window_->Run(all ? MI_GameBkgAll : MI_GameBkgCur);
            EXPECT_EQ(player.Shown, 1);
            QApplication::processEvents();
            for (int ref = 0; ref < 6; ++ref) {
                // A window takes the new colour only on OK, and only the shown side unless all
                // windows were chosen.
                const bool chosen = ok && (all || ref == side);
                EXPECT_EQ(g_.WinBkg[ref], chosen ? colour : old[ref]) << ref;
            }
            EXPECT_EQ(g_.lBkg, ok && all ? colour : oldAll);
            EXPECT_EQ(SideShows(side), ok ? colour : old[side]);
            EXPECT_EQ(g_.bModified, ok);
            g_.bModified = false;
        }
}

TEST_F(ColorPickerTest, APressOnTheFieldPicksThePixelUnderIt)
{
    // Square shape first, then the wheel; each round opens one picker from the all-windows
    // command.
    for (const bool wheel : {false, true}) {
        TOnPicker player([&](TF_ColorPicker& p) {
            if (wheel)
                p.B_GammaCircle->click();
            EXPECT_EQ(p.State().GammaShape, wheel ? GAMMA_WHEEL : GAMMA_SQUARE);
            EXPECT_TRUE(p.B_GammaCircle->isChecked() == wheel);
            for (const QPoint at : {QPoint(40, 60), QPoint(150, 150), QPoint(222, 190)}) {
                // A bare move shows the colour under the pointer.
                MoveOver(p.I_Gamma, at);
                // The expected colour is read from the gamma image itself, so the check holds
                // whatever the image draws.
                const QRgb under = p.I_Gamma->Image().pixel(at);
                EXPECT_TRUE(p.I_PointColor->isVisible());
                EXPECT_EQ(p.I_PointColor->Image().pixel(2, 2), under);
                QTest::mousePress(p.I_Gamma, Qt::LeftButton, Qt::NoModifier, at);
                QTest::mouseRelease(p.I_Gamma, Qt::LeftButton, Qt::NoModifier, at);
                const int picked = p.State().PickerColor;
                // PickerColor keeps red in the low byte, then green, then blue, so it is unpacked
                // into qRgb's order before comparing.
                EXPECT_EQ(qRgb(picked & 0xFF, (picked >> 8) & 0xFF, (picked >> 16) & 0xFF), under)
                    << at.x() << "," << at.y();
                // In all-windows mode the pick is already live in lBkg before OK.
                EXPECT_EQ(g_.lBkg, picked);
            }
            // Moving over the palette hides the pointer's colour.
            MoveOver(p.I_Pal, PaletteCell(3));
            EXPECT_FALSE(p.I_PointColor->isVisible());
            p.B_OK->click();
        });
        window_->Run(MI_GameBkgAll);
        EXPECT_EQ(player.Shown, 1);
    }
}

TEST_F(ColorPickerTest, DoubleClickOnAColourOrTextureChoosesIt)
{
    struct {
        bool texture;
        int value;
    } rows[] = {{false, Palette48[5]}, {true, 12}};
    for (const auto& r : rows) {
        TOnPicker player([&](TF_ColorPicker& p) {
            TPickerImage* image = r.texture ? p.I_BkgPics : p.I_Pal;
            const QPoint at = r.texture ? TextureCell(2) : PaletteCell(5);
            QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, at);
            // No OK is clicked. If the double click did not close and accept the picker, TOnPicker
            // would reject it, Cancel would restore lBkg, and the check after Run would fail.
            QTest::mouseDClick(image, Qt::LeftButton, Qt::NoModifier, at);
        });
        window_->Run(MI_GameBkgAll);
        EXPECT_EQ(g_.lBkg, r.value);
        EXPECT_TRUE(g_.bModified);
    }
    // A texture whose picture is missing turns every window grey.
    TOnPicker player([&](TF_ColorPicker& p) {
        // Cell 5 has no picture among the test textures, which hold only texture 12.
        QTest::mouseClick(p.I_BkgPics, Qt::LeftButton, Qt::NoModifier, TextureCell(5));
        EXPECT_EQ(g_.lBkg, DEFAULT_BKG);
        p.B_OK->click();
    });
    window_->Run(MI_GameBkgAll);
    EXPECT_EQ(g_.lBkg, DEFAULT_BKG);
    for (int ref = 0; ref < 6; ++ref)
        EXPECT_EQ(g_.WinBkg[ref], DEFAULT_BKG);
}
