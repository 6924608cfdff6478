// The application object of the front end: where Qt hands every event to
// its receiver, and so the one place where running out of memory during an
// action is caught for the whole program.
#pragma once

#include <QApplication>

struct TGame;

class TApplication : public QApplication {
    Q_OBJECT
  public:
    TApplication(int& argc, char** argv);

    // The game whose front end and language word the out-of-memory message;
    // null (the default) sends it to the standard error instead. The game
    // must outlive the link, or be unlinked first.
    void SetGame(TGame* game) { game_ = game; }

    // Delivers the event. An action that runs out of memory is abandoned
    // where it stood: the player is told, and the program goes on with the
    // next event. Nothing of the game is saved or reset here; every action
    // leaves the game consistent as it unwinds.
    bool notify(QObject* receiver, QEvent* event) override;

  private:
    void ReportOutOfMemory();

    TGame* game_ = nullptr;
    bool reporting_ = false;
};
