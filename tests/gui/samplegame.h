// Opening a sample jigsaw in a real main window, as the open dialog would
// leave it, for front-end tests that need a game on the field.
#pragma once

#include <QApplication>
#include <string>

#include "app/game.h"
#include "app/newgame.h"
#include "cutting/level.h"
#include "files/jigfile.h"
#include "gui/mainwindow.h"

// Opens a sample jigsaw at a level, as the open dialog would leave it.
inline bool OpenSample(TMainWindow& w, TGame& g, const std::string& name, int level, bool rotate,
                       int fitW = 0, int fitH = 0)
{
    const std::string path = g.Files.sUserJigDir + name;
    if (fitW > 0) {
        g.FitAreaW = fitW;
        g.FitAreaH = fitH;
    }
    TJigRead read;
    if (!ReadJigsaw(g, path, JIG_EXAMINE, read))
        return false;
    g.DlgJigP.Level = level;
    g.DlgJigP.Rotate = rotate ? 1 : 0;
    g.DlgJigP.FitToScreen = 1;
    LEVEL_P table[LEVEL_COUNT];
    if (!ApplyLevel(g.DlgJigP, table))
        return false;
    const bool ok = StartGame(g, path, "4711");
    w.Run(-1); // nothing: only lets the window settle
    QApplication::processEvents();
    return ok;
}
