// The colour picker: a palette, default colours, a colour field to pick
// from and, for window backgrounds, the texture buttons. Every choice goes
// to its target at once through Apply, so the player sees it behind the
// dialog; the caller keeps or undoes it on OK or Cancel.
#pragma once

#include <QDialog>
#include <QImage>
#include <functional>

#include "app/colorpicker.h"
#include "ui/lang.h"

class QLabel;
class QPushButton;
class QToolButton;

// A picture shown 1:1 that reports the pointer in its own pixels.
class TPickerImage : public QWidget {
    Q_OBJECT
  public:
    explicit TPickerImage(QWidget* parent);
    void SetImage(const QImage& image);
    void SetColor(int colour); // a plain swatch of that colour
    const QImage& Image() const { return image_; }

  Q_SIGNALS:
    void Pressed(QPoint at);
    void Moved(QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void DoubleClicked(QPoint at);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QImage image_;
};

class TF_ColorPicker : public QDialog {
    Q_OBJECT
  public:
    // buttons: the eight texture buttons (empty ones stay blank), or null.
    TF_ColorPicker(QWidget* parent, const LANG_P& lang, const TMyBmp* buttons);

    // What the caller sets before showing it and reads after OK.
    TColorPickerState& State() { return state_; }
    // Called with every new choice.
    std::function<void(int32_t value)> Apply;

    void SetGammaShape(int32_t shape);

    TPickerImage* I_Pal = nullptr;
    TPickerImage* I_DefCol = nullptr;
    TPickerImage* I_SelCol = nullptr;
    TPickerImage* I_PointColor = nullptr;
    TPickerImage* I_Gamma = nullptr;
    TPickerImage* I_BkgPics = nullptr;
    QLabel* L_PalCap = nullptr;
    QLabel* L_DefColCap = nullptr;
    QLabel* L_SelColCap = nullptr;
    QLabel* L_GammaCap = nullptr;
    QLabel* L_BkgPicsCap = nullptr;
    QToolButton* B_GammaCircle = nullptr;
    QToolButton* B_GammaSquare = nullptr;
    QPushButton* B_OK = nullptr;
    QPushButton* B_Cancel = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void Activate();
    void Translate();
    void ShowSwatches();
    void Chosen();
    void FieldPointer(QPoint at, bool pick);
    void HidePointColor();

    TColorPickerState state_;
    const LANG_P& lang_;
    const TMyBmp* buttons_;
};
