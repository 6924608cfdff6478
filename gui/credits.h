// The credits: the people and projects whose work the game ships, read from
// the installation's list of names. Created, shown modally and freed by the
// Credits command.
#pragma once

#include <QDialog>
#include <cstddef>
#include <string>

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;
struct TGame;

// The list is a few hundred bytes; anything past this is not read.
inline constexpr std::size_t CREDITS_MAX_BYTES = 64 * 1024;

class TCreditsDialog : public QDialog {
    Q_OBJECT
  public:
    // Reads g.Files.sExeDir + "credits-names.txt" and translates itself.
    explicit TCreditsDialog(const TGame& g, QWidget* parent = nullptr);

    // The names of the file as UTF-8 with "\n" line ends: at most
    // CREDITS_MAX_BYTES of it, cut after the last whole line. Empty when the
    // file is missing or unreadable.
    static std::string ReadCreditNames(const std::string& path);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  public:
    // Controls, named as the layout names them.
    QFrame* P_Form = nullptr;
    QLabel* L_Thanks = nullptr;
    QTextEdit* M_Names = nullptr;
    QPushButton* B_Ok = nullptr;
};
