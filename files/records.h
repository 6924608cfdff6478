// The player's times, kept in small text files of our own so that jigsaw
// files and saved games keep their formats:
//
// The time file beside a saved game ("<saved game>.time") holds the time
// played on that game and the hints used:
//
//     Velor Jigsaw Holvane game time 1
//     seed <the game's GameSeed>
//     seconds <n>
//     hints <n>
//
// The seed ties it to its game: a saved game replaced while its time file
// was not (an older copy put back, a failed write of the time file) reads
// as a fresh start instead of taking another game's time.
//
// The record book (RECORDS_FILE_NAME in the user's data folder) holds the
// finished games, one line per jigsaw, piece count, shape style and
// rotation, fields separated by tabs:
//
//     Velor Jigsaw Holvane record book 1
//     <jigsaw> <pieces> <shape style> <rotation 0/1> <best seconds> <finishes> <date> <hints>
//     ...
//     end <number of lines above>
//
// The date is that of the best time, in seconds since 1970 (UTC); hints are
// those used in the best game. In the jigsaw's file name '%', tabs and the
// other control characters are written "%XX" (two upper-case hex digits).
// Every line ends in "\n", numbers are plain decimals without leading zeros,
// and the last line counts the entries, so a file cut short anywhere fails
// to read.
//
// Both files are read as hostile input: every field is checked, and a
// reader accepts exactly what the writer makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.h"
#include "cutting/level.h"

class ISaveFaults;

inline constexpr const char* GAME_TIME_EXT = ".time";
inline constexpr const char* RECORDS_FILE_NAME = "records.txt";

// Largest values the files hold; writers store larger ones as these.
inline constexpr int64_t MAX_PLAY_SECONDS = 999'999'999; // over 31 years
inline constexpr int32_t MAX_HINTS = 999'999;
inline constexpr int32_t MAX_FINISHES = 999'999'999;
inline constexpr int64_t MAX_RECORD_DATE = 253'402'300'799; // 9999-12-31 23:59:59 UTC
// Piece counts a key may have: the open dialog's limit and a border frame.
inline constexpr int32_t MAX_RECORD_PIECES = MAX_PIECES_PER_GAME + 1;
// Longest jigsaw file name, in bytes (the file systems' limit).
inline constexpr size_t MAX_RECORD_NAME = 255;
// The book keeps at most this many keys; a full book makes room for a new
// one by dropping the key whose best time is oldest.
inline constexpr size_t RECORDS_MAX_ENTRIES = 4096;
// Longest line the writer makes (a name of escapes only, the largest
// numbers), and a size limit for the reader that every full book fits.
inline constexpr size_t RECORDS_MAX_LINE = 3 * MAX_RECORD_NAME + 4 + 1 + 1 + 9 + 9 + 12 + 6 + 8;
inline constexpr size_t RECORDS_MAX_FILE_BYTES = size_t{4} << 20;
static_assert(MAX_RECORD_PIECES <= 9999, "RECORDS_MAX_LINE counts four digits");
static_assert(RECORDS_MAX_ENTRIES * RECORDS_MAX_LINE + 256 <= RECORDS_MAX_FILE_BYTES,
              "a full book of the longest lines must read back");
inline constexpr size_t GAME_TIME_MAX_FILE_BYTES = 256;

// ------------------------------------------------------------ time file

struct TGameTime {
    int64_t Seconds = 0;
    int32_t Hints = 0;
    bool operator==(const TGameTime&) const = default;
};

// The time file of the saved game at savedGame.
std::string GameTimePath(const std::string& savedGame);

// The time file's text for the game of seed gameSeed; values beyond the
// limits are stored as the limits, negative ones as 0.
std::string WriteGameTimeText(int32_t gameSeed, const TGameTime& t);
// True with t set when text is a time file of the game of gameSeed; t is
// untouched otherwise.
bool ParseGameTime(std::string_view text, int32_t gameSeed, TGameTime& t);

// The time played on the saved game at savedGame, whose GameSeed is
// gameSeed. A missing, unreadable or damaged time file, or one of another
// game, reads as zero: losing the time must never keep a game from opening.
TGameTime ReadGameTime(const std::string& savedGame, int32_t gameSeed);
// Writes the time file of the saved game at savedGame through TSaveFile.
// On failure failure (when given) says why and any old time file is
// untouched. faults is for tests.
bool WriteGameTime(const std::string& savedGame, int32_t gameSeed, const TGameTime& t,
                   TMessage* failure = nullptr, ISaveFaults* faults = nullptr);

// ------------------------------------------------------------ record book

struct TRecordKey {
    std::string Jigsaw;     // the jigsaw's file name, without its folder
    int32_t Pieces = 0;     // 1..MAX_RECORD_PIECES
    uint8_t ShapeStyle = 0; // 0..MAX_SHAPE_STYLE
    bool Rotation = false;
    bool operator==(const TRecordKey&) const = default;
};

struct TRecord {
    TRecordKey Key;
    int64_t BestSeconds = 0;
    int32_t Finishes = 0;
    int64_t BestDate = 0; // when the best time was played: seconds since 1970, UTC
    int32_t BestHints = 0;
    bool operator==(const TRecord&) const = default;
};

// True when the key can be stored: a file name (not empty, at most
// MAX_RECORD_NAME bytes, no '/' or NUL, not "." or "..") and counts in range.
bool IsValidRecordKey(const TRecordKey& key);

struct TRecordBook {
    std::vector<TRecord> Entries; // in the order they were first finished
    // The file could not be read, or was damaged and could not be set
    // aside: it is left as it is, and SaveRecords writes nothing over it.
    bool LeaveFile = false;

    // The entry of key, or null.
    const TRecord* Find(const TRecordKey& key) const;
    // Counts a finished game of key, played in seconds with hints on date
    // (seconds since 1970), and tells whether it is the key's new best: the
    // key's first finish, a shorter time, or the same time with fewer
    // hints. Values are brought into the files' limits first. A key that
    // IsValidRecordKey refuses is not counted and gives false.
    bool AddFinish(const TRecordKey& key, int64_t seconds, int32_t hints, int64_t date);
};

// The record book's text.
std::string WriteRecordsText(const TRecordBook& book);
// True with book's entries replaced by the text's when the text is a whole
// record book; book is untouched otherwise.
bool ParseRecords(std::string_view text, TRecordBook& book);

enum class TRecordsLoad {
    Missing,  // no file yet: an empty book
    Loaded,   // the file's book
    SetAside, // damaged: renamed beside itself, an empty book
    LeftAlone // unreadable, or damaged and not movable: an empty book with LeaveFile
};

// Reads the record book at path into book (emptied first). A damaged file
// (too large, cut short, anything the reader refuses) is renamed to
// "<path>.damaged-<local date and time of now>" (with "-2", "-3" ... when
// that name is taken) so that the player keeps it and play goes on with a
// new book; message then says so (MS_RecordsSetAside). A file that cannot
// be read or set aside is left alone (MS_RecordsNotRead,
// MS_RecordsNotSetAside). now: seconds since 1970.
TRecordsLoad LoadRecords(const std::string& path, int64_t now, TRecordBook& book,
                         TMessage* message = nullptr);
// Writes the book to path through TSaveFile. False without writing when
// the book leaves the file alone (failure untouched: the load told the
// player already), and false with failure (when given) when the save
// failed, the old file then untouched. faults is for tests.
bool SaveRecords(const std::string& path, const TRecordBook& book, TMessage* failure = nullptr,
                 ISaveFaults* faults = nullptr);
