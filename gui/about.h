// The about form. At start-up it is the splash screen (no border, on top,
// cannot be clicked away); from the Help menu it is a small modal dialog
// that any click closes.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPainter;
struct TGame;

class TAboutForm : public QDialog {
    Q_OBJECT
  public:
    TAboutForm(const TGame& g, bool splash, QWidget* parent = nullptr);

    bool IsSplash() const { return splash_; }
    // The background picture, drawn for the given size at ratio device
    // pixels per pixel, with a quiet panel under the text lines (the
    // design's box when null).
    static QPixmap BackgroundPicture(int width, int height, qreal ratio = 1,
                                     const QRect& lines = QRect());

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static void PaintBackground(QPainter& p, int width, int height, QRect lines);
    QLabel* LabelPair(const char* name, const QString& text, int top, QLabel** shadow);
    int LineHeight() const;

    bool splash_;
    QRect lines_;
    qreal ratio_ = 1;

  public:
    // Controls, named as the layout names them.
    QLabel* I_Bkg = nullptr;
    QFrame* B_Frame = nullptr;
    QLabel* L_Version = nullptr;
    QLabel* L_VersionShadow = nullptr;
    QLabel* L_Author = nullptr;
    QLabel* L_AuthorShadow = nullptr;
    QLabel* L_Home = nullptr;
    QLabel* L_HomeShadow = nullptr;
    QLabel* L_Email = nullptr;
    QLabel* L_EmailShadow = nullptr;
    QLabel* L_Date = nullptr;
    QLabel* L_DateShadow = nullptr;
};
