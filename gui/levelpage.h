// The open dialog's third page: piece size, shapes, border, mix, rotation
// and fit-to-screen for the selected jigsaw, with its thumbnail, the piece
// count and one piece shown at its real size.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "base/mybmp.h"
#include "cutting/level.h"
#include "library/dirlogic.h"

class QLabel;
class QScrollBar;
class QFrame;
struct TGame;
struct JIG_P;

// A picture button cut from a strip: the upper half while enabled, the
// lower (greyed) half while disabled; the strip's key colour is transparent.
class TLevelButton : public QWidget {
    Q_OBJECT
  public:
    TLevelButton(int tag, QWidget* parent);
    int Tag() const { return tag_; }
    // The strip (both halves) and this button's column in it, in pixels of
    // the button (the strip may have more device pixels per pixel).
    void SetPicture(const QPixmap* strip, int left, int width, int height);
    // Told the ratio of every device the button is drawn on, before it
    // draws, so the strip can be made for it.
    std::function<void(qreal ratio)> RatioNeeded;

  Q_SIGNALS:
    void Pressed(int tag);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    int tag_;
    const QPixmap* strip_ = nullptr;
    int left_ = 0;
};

// A dotted selection frame, square or rounded; never takes the mouse.
class TSelFrame : public QWidget {
  public:
    TSelFrame(QColor colour, bool rounded, QWidget* parent);
    // Places the frame 4 pixels around the widget (a sibling) and shows it.
    void Surround(const QWidget* w);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor colour_;
    bool rounded_;
};

class TLevelPage : public QWidget {
    Q_OBJECT
  public:
    // Loads the page's pictures from resourceDir (a missing picture leaves
    // its buttons blank) and builds the controls. face is the dialog's
    // button-face colour (0x00BBGGRR).
    TLevelPage(TGame& g, const std::string& resourceDir, int32_t face, QWidget* parent = nullptr);

    // Texts of the loaded language ("Load/Save Form").
    void Translate();
    const std::vector<std::string>& ShapeNames() const { return ShapeNames_; }
    const std::vector<std::string>& BorderNames() const { return BorderNames_; }

    // Shows a record's choices (and builds the level table for its picture).
    void ShowParams(const JIG_P& p);
    // ApplyLevel on DlgJigP when a jigsaw is selected, then the piece count
    // and the preview. Returns whether OK may be enabled.
    bool ApplyLevelShow();
    // The count and preview without recounting (a saved game's own count).
    void ShowLevelDisplay(int32_t totalTileNum);
    void EnableLevelControls(bool on);
    bool LevelControlsEnabled() const { return controlsOn_; }

    // What the dialog has selected: the controls act on the records only
    // for a jigsaw.
    uint8_t SelKind = SEL_NONE;
    LEVEL_P LevelTable[LEVEL_COUNT];

    // The thumbnail panel.
    void ShowThumb(const TMyBmp& box);
    void HideThumb();
    void ShowComment(bool on);
    void SetTitle(const std::string& text);
    void SetPanelsVisible(bool thumb, bool pieceSize);
    void SetPieceSizeText(const std::string& text);

    // The pictures the dialog shares: the saved-game mark.
    const TMyBmp& SaveIcon() const { return SaveIconBmp; }

    // Current marks, for the dialog and its tests.
    int ShapeIndex() const { return shape_; }
    int BorderIndex() const { return border_; }
    int MixIndex() const { return mix_; }
    bool RotationOn() const { return rotation_ != 0; }
    bool FitOn() const { return fit_ != 0; }
    const TMyBmp& PreviewBmp() const { return Preview; }

    // Makes the button strips for drawing at ratio device pixels per pixel
    // (from the pictures' twins above 1), unless they are made for it.
    void EnsureRatio(qreal ratio);

    // Simulated presses, as a click on the control would do.
    void PressShape(int tag);
    void PressBorder(int tag);
    void PressMix(int tag);
    void ToggleRotation();
    void ToggleFit();

  Q_SIGNALS:
    // A choice changed the piece count: OK follows its result.
    void OkAllowed(bool ok);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void LoadPictures(const std::string& resourceDir);
    void MakeStrips(qreal ratio);
    void PieceSizeChanged(int position);
    void DrawPreview();
    void ShowRotationText();
    void ShowFitText();
    void Recount();
    JIG_P& Dlg();
    JIG_P& Def();

    TGame& g;
    int32_t face_;
    bool controlsOn_ = true;

    // Choices shown on the page.
    int shape_ = 0, border_ = 0, mix_ = 0;
    uint8_t rotation_ = 0, fit_ = 0;

    std::vector<std::string> ShapeNames_, BorderNames_, MixNames_;
    std::string FitTexts[2], RotateTexts[2]; // off, on

    // Source pictures and the button strips made from them.
    TMyBmp ShapeMasks, ShapeBkg, BordersBmp, MixBmp, RotationBmp, FitBmp, SaveIconBmp;
    TMyBmp Preview; // 164 x 168
    // The pictures' twins, drawn at twice the size; empty where missing.
    struct {
        TMyBmp ShapeBkg, Borders, Mix, Rotation, Fit;
    } Twice;
    QPixmap ShapeStrip, BorderStrip, MixStrip, RotationStrip, FitStrip;
    qreal stripsRatio_ = 0;

  public:
    // Controls, named as the layout names them.
    QWidget* P_LevelCenter = nullptr;
    QFrame* P_Thumb = nullptr;
    QLabel* L_Thumb = nullptr;
    QLabel* I_Thumb = nullptr;
    QLabel* L_Comment = nullptr;
    QFrame* P_PieceSize = nullptr;
    QLabel* L_PieceSize = nullptr;
    QWidget* P_PieceSizeImage = nullptr;
    QLabel* I_PieceSize = nullptr;
    QScrollBar* SB_PieceSize = nullptr;
    QFrame* P_Shapes = nullptr;
    QLabel* L_Shapes = nullptr;
    QWidget* P_ShapesGroup = nullptr;
    TSelFrame* B_SelShape = nullptr;
    QFrame* P_Borders = nullptr;
    QLabel* L_Borders = nullptr;
    QWidget* P_BordersGroup = nullptr;
    TSelFrame* B_SelBorder = nullptr;
    QFrame* P_Mix = nullptr;
    QLabel* L_Mix = nullptr;
    QWidget* P_MixGroup = nullptr;
    TSelFrame* B_SelMix = nullptr;
    QFrame* P_Rotation = nullptr;
    QLabel* L_Rotation = nullptr;
    TLevelButton* I_Rotation = nullptr;
    TSelFrame* B_SelRotation = nullptr;
    QFrame* P_FitToScreen = nullptr;
    QLabel* L_FitToScreen = nullptr;
    TLevelButton* I_FitToScreen = nullptr;
    TSelFrame* B_SelFitToScreen = nullptr;
    std::vector<TLevelButton*> ShapeButtons, BorderButtons, MixButtons;
};

// 0x00BBGGRR from a Qt colour and back.
int32_t ColourOf(const QColor& c);
QColor QColourOf(int32_t colour);
// A strip as a pixmap whose key-coloured pixels are transparent.
QPixmap KeyedPixmap(const TMyBmp& strip, int32_t key);
QImage KeyedImage(const TMyBmp& strip, int32_t key);
