// The system report: a plain-text picture of the program, the game, the
// options and the machine, written for support requests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/message.h"
#include "platform/sysinfo.h"

struct TGame;
class ISaveFaults;

// Mouse button code as its name: 0 "mbLeft", 1 "mbRight", 2 "mbMiddle",
// anything else empty.
std::string ButtonName(int button);
// Shift bits as " ssShift ssAlt ssCtrl ssLeft ssRight ssMiddle ssDouble"
// (bits 1 to 64 in that order), each present when its bit is set.
std::string ShiftNames(int shift);

// The whole report, line by line. The jigsaw section appears only while a
// jigsaw is loaded. Text values are reduced to one printable line each, so
// a file name holding a line break cannot forge report lines.
std::vector<std::string> ReportLines(TGame& g, const TMachineFacts& m);

// Writes the lines (each ended by a line feed) through TSaveFile: an old
// report stays whole until the new one is complete. False with a message in
// error on failure. faults is for tests.
bool WriteReport(const std::string& path, const std::vector<std::string>& lines, TMessage& error,
                 ISaveFaults* faults = nullptr);
