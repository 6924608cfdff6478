// The quick help: a small stay-on-top window that reminds the player of the
// main toolbar buttons, keys and mouse actions. Created once and reused; it
// hides instead of closing, and keys pressed while it has the focus still
// reach the game.
#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
struct TGame;

class TQuickHelp : public QWidget {
    Q_OBJECT
  public:
    // keyTarget receives a copy of every key event the window passes on
    // (normally the main window); it may be null. The toolbar pictures come
    // from g.Files.sExeDir + "resources/toolbar.png". When a language is
    // already loaded the window translates itself at once.
    TQuickHelp(TGame& g, QWidget* keyTarget, QWidget* parent = nullptr);

    // Every text from the loaded language, then FollowPlayScheme.
    void Translate();
    // The mouse rows show the buttons and keys of the play scheme (g.Play),
    // and the rows of the second side are greyed in single-window play, where
    // there is no other side; then LayoutQuickHelp. Runs whenever the window
    // is shown.
    void FollowPlayScheme();
    // Fits the rotation rows, the check box and the Close button to the
    // current texts; the window's height follows.
    void LayoutQuickHelp();
    // Puts the window at the right edge of the main window's frame,
    // vertically centred on it.
    void PlaceBeside(const QRect& mainFrame);

    // The toolbar skin column a picture of a toolbar button (BI_Open etc.)
    // is cut from; -1 for a button the window does not show.
    static int SkinColumn(int button);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildForm();
    void LoadToolbarPictures();
    void Forward(QKeyEvent* event);

    TGame& g_;
    QPointer<QWidget> keyTarget_;
    qreal picturesRatio_ = 1; // of the screen the pictures were made for

  public:
    // Controls, named as the layout names them.
    QFrame* P_Form = nullptr;
    QFrame* Shape1 = nullptr;
    QLabel* L_Click = nullptr;
    QLabel* L_F1 = nullptr;
    QLabel* L_Contents = nullptr;
    QLabel* I_Open = nullptr;
    QLabel* L_Open = nullptr;
    QLabel* I_Download = nullptr;
    QLabel* L_Download = nullptr;
    QLabel* I_Menu = nullptr;
    QLabel* L_Menu = nullptr;
    QLabel* I_Side1 = nullptr;
    QLabel* I_Side2 = nullptr;
    QLabel* L_Spacebar = nullptr;
    QLabel* L_Switch = nullptr;
    QLabel* I_MouseCW = nullptr;
    QLabel* L_Ctrl = nullptr;
    QLabel* I_Wheel = nullptr;
    QLabel* L_RotateCW = nullptr;
    QLabel* I_MouseCCW = nullptr;
    QLabel* L_Ctrl1 = nullptr;
    QLabel* I_Wheel1 = nullptr;
    QLabel* L_RotateCCW = nullptr;
    QLabel* I_MouseMove = nullptr;
    QLabel* L_MoveOW = nullptr;
    QCheckBox* CB_Show = nullptr;
    QPushButton* B_Close = nullptr;
};
