// The info dialog of the current jigsaw (thumbnail, info text, piece count,
// how far it is solved, its cutting choices) and the report command.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
struct TGame;

class TInfoDialog : public QDialog {
    Q_OBJECT
  public:
    // Created once and reused; call Translate after every language load.
    explicit TInfoDialog(TGame& g, QWidget* parent = nullptr);

    // Texts of the loaded language.
    void Translate();
    // The current game into the controls. The names are the open dialog's
    // names of the shape and border styles, indexed by style.
    void Fill(const std::vector<std::string>& shapeNames,
              const std::vector<std::string>& borderNames);
    // The info command: fills the dialog and shows it modally, with the
    // game marked busy meanwhile.
    void ShowInfo(const std::vector<std::string>& shapeNames,
                  const std::vector<std::string>& borderNames);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void BuildForm();
    void SetElided(QLabel* label, const QString& text);

    TGame& g;

  public:
    // Controls, named as the layout names them.
    QFrame* P_Form = nullptr;
    QFrame* P_Thumb = nullptr;
    QLabel* I_ShowThumb = nullptr;
    QPlainTextEdit* M_Info = nullptr;
    QFrame* P_Panel = nullptr;
    QLabel* L_JigCap = nullptr;
    QLabel* L_Jig = nullptr;
    QLabel* L_Jig1 = nullptr;
    QLabel* L_PieceNum = nullptr;
    QLabel* l_UnsolvedNum = nullptr;
    QLabel* L_SolvedPercent = nullptr;
    QLabel* L_Shapes = nullptr;
    QLabel* L_Borders = nullptr;
    QLabel* L_Rotation = nullptr;
    QPushButton* B_Ok = nullptr;
};

// The report command: gathers the machine's facts (the screen from the
// primary screen), writes the report to g.Files.sReportFile and, with
// openViewer, hands it to the desktop's opener (xdg-open). A failed write is
// shown in an error box (parent is its parent) and returns false, leaving no
// file behind. When no program can show the report, a box over parent says
// later where it was written.
bool CreateReportCommand(TGame& g, QWidget* parent, bool openViewer = true);
