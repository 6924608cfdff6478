// The system report: a plain-text picture of the program, the game, the
// options and the machine, written for support requests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TGame;

// Mouse button code as its name: 0 "mbLeft", 1 "mbRight", 2 "mbMiddle",
// anything else empty.
std::string ButtonName(int button);
// Shift bits as " ssShift ssAlt ssCtrl ssLeft ssRight ssMiddle ssDouble"
// (bits 1 to 64 in that order), each present when its bit is set.
std::string ShiftNames(int shift);

// Free space of one file system.
struct TDriveFree {
    std::string Drive; // its mount point
    uint64_t FreeBytes = 0;
};

// What the report says about the machine. Gathered by GatherMachineFacts
// (platform/sysinfo.h) and the front end (the screen); plain values so the
// report can be built from any set of them.
struct TMachineFacts {
    std::string Date;    // when the report was made
    std::string ExePath; // the program file
    std::string ExeDate; // its modification time; empty when not found

    int32_t ScreenW = 0;
    int32_t ScreenH = 0;
    int32_t BitsPerPixel = 0;
    int32_t Planes = 0;

    // Operating system, under the value names the report has always used.
    std::string ProductName;
    std::string EditionID;
    std::string CompositionEditionID;
    std::string DisplayVersion;
    std::string CurrentBuild;
    std::string CurrentBuildNumber;
    int32_t CurrentMajorVersionNumber = 0;
    int32_t CurrentMinorVersionNumber = 0;
    std::string WinDir; // each printed only when not empty
    std::string SysDir;

    // Machine and processor.
    std::string SystemProductName;
    std::string SystemManufacturer;
    int32_t CPU = 0;
    std::string Identifier;
    std::string ProcessorNameString;

    // Memory, in bytes; MemoryLoad in percent.
    int32_t MemoryLoad = 0;
    uint64_t TotalPhys = 0;
    uint64_t AvailPhys = 0;
    uint64_t TotalVirtual = 0;
    uint64_t AvailVirtual = 0;
    uint64_t TotalPageFile = 0;
    uint64_t AvailPageFile = 0;

    // The program's file system first, then the home folder's when it is
    // another one.
    std::vector<TDriveFree> FreeSpace;
};

// The whole report, line by line. The jigsaw section appears only while a
// jigsaw is loaded. Text values are reduced to one printable line each, so
// a file name holding a line break cannot forge report lines.
std::vector<std::string> ReportLines(TGame& g, const TMachineFacts& m);

// Writes the lines (each ended by a line feed) to a temporary file beside
// path, then renames it over path: an old report stays whole until the new
// one is complete. False with a message in error on failure.
bool WriteReport(const std::string& path, const std::vector<std::string>& lines,
                 std::string& error);
