// Time played and best times: the play clock over sequences of events, the
// time file beside a saved game, and the record book with its damaged files.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errorkeys.h"
#include "files/playclock.h"
#include "files/records.h"
#include "files/settings.h"
#include "tests/support/filebytes.h"
#include "tests/support/messages.h"
#include "tests/support/savefaults.h"
#include "tests/support/temphome.h"

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------ play clock

struct TClockEvent {
    // Each kind other than 'a' and 'r' goes to SetActive, which gets true only for 'v', so 'i'
    // marks the window inactive and 'v' marks it active, both at the time in at.
    char kind; // 'a' action, 'i' inactive or minimised, 'v' active again, 'r' reset
    // For 'r' the loop truncates this to whole seconds with static_cast; for every other kind it
    // is passed on unchanged as a point in time.
    double at; // seconds; for 'r' the seconds to start from
};

// Each case builds a fresh clock, replays its events and asks Seconds at time ask. The span after
// an action counts only up to 120 seconds without a further action. Example, 'an action after the
// limit starts anew': actions at 0 and 300 give 120 for the capped first stretch, then 10 more
// from 300 to the question at 310, so 130 in all. A gap of exactly 120 still joins the stretches,
// so actions at 0 and 120 asked at 150 give 150.
TEST(PlayClock, CountsActiveTimeUpToTwoIdleMinutes)
{
    // ask is the time passed to Seconds; seconds is the whole-second count expected back.
    struct Case {
        const char* name;
        std::vector<TClockEvent> events;
        double ask;
        int64_t seconds;
    };
    // More traces. 'Back to the window, then idle' counts 10 until inactive at 10, then
    // reactivation at 1000 opens a new stretch capped at 120, giving 130. 'Repeated activation'
    // shows that activating an already active clock does not restart the stretch: 120, not 200.
    // After a reset to 3600 nothing runs until the next action, so an action at 20 asked at 25
    // adds 5. Actions at 100 then 50 asked at 110 give 10, and asking before the first action
    // gives 0, never a negative amount.
    const Case cases[] = {
        {"nothing done yet", {}, 500, 0},
        {"one action", {{'a', 10}}, 40, 30},
        {"idle past two minutes stops", {{'a', 10}, {'a', 20}}, 1000, 130},
        {"an action at the idle limit goes on", {{'a', 0}, {'a', 120}}, 150, 150},
        {"an action after the limit starts anew", {{'a', 0}, {'a', 300}}, 310, 130},
        {"steady play", {{'a', 0}, {'a', 100}, {'a', 200}, {'a', 300}}, 360, 360},
        {"inactive stops at once", {{'a', 0}, {'i', 50}}, 100, 50},
        {"actions while inactive count nothing", {{'a', 0}, {'i', 50}, {'a', 60}}, 100, 50},
        {"back to the window resumes", {{'a', 0}, {'i', 50}, {'v', 80}}, 90, 60},
        {"back to the window, then idle", {{'a', 0}, {'i', 10}, {'v', 1000}}, 5000, 130},
        {"repeated activation changes nothing", {{'a', 0}, {'v', 100}}, 200, 120},
        {"inactive during idle keeps only the limit", {{'a', 0}, {'i', 300}}, 400, 120},
        {"reset starts from the loaded time", {{'a', 0}, {'r', 3600}}, 100, 3600},
        {"reset then play", {{'r', 3600}, {'a', 20}}, 25, 3605},
        {"a clock stepping back counts nothing", {{'a', 100}, {'a', 50}}, 110, 10},
        {"asking early counts nothing", {{'a', 100}}, 40, 0},
    };
    for (const Case& c : cases) {
        // Names the failing case in the test output, since all cases share one test.
        SCOPED_TRACE(c.name);
        // A new clock per case keeps active state and counted time from carrying over between
        // cases.
        TPlayClock clock;
        for (const TClockEvent& e : c.events) {
            if (e.kind == 'a')
                clock.Activity(e.at);
            else if (e.kind == 'r')
                clock.Reset(static_cast<int64_t>(e.at));
            else
                clock.SetActive(e.kind == 'v', e.at);
        }
        // The time of the question is passed in, so each expected value follows from the table
        // alone.
        EXPECT_EQ(clock.Seconds(c.ask), c.seconds);
    }
}

// Under an hour the form is m:ss with minutes unpadded. From 3600 on it is h:mm:ss, with hours not
// wrapped at 24, so 360000 is 100:00:00. Example: 3909 = 1 h, 5 min, 9 s gives 1:05:09. Negative
// input prints as zero.
TEST(PlayClock, FormatsTimesForThePlayer)
{
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},         {5, "0:05"},           {59, "0:59"},      {60, "1:00"},
        {724, "12:04"},      {3599, "59:59"},       {3600, "1:00:00"}, {3909, "1:05:09"},
        {86399, "23:59:59"}, {360000, "100:00:00"}, {-5, "0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPlayTime(c.seconds), c.text) << c.seconds;
}

// ------------------------------------------------------------ files

class RecordsTest : public testing::Test {
  protected:
    // Each fixture gets the data folder inside its own temporary home, so paths from Path have a
    // folder to land in before any write.
    void SetUp() override { fs::create_directories(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Reads the raw bytes, so set-aside copies can be compared byte for byte with damaged texts,
    // NUL bytes included.
    std::string Text(const std::string& path) const
    {
        const std::vector<uint8_t> b = ReadBytes(path);
        return std::string(b.begin(), b.end());
    }
    // The names in the folder.
    std::set<std::string> Names() const
    {
        // A set sorts the names, so the comparisons below hold whatever order the directory
        // listing returns. Only the top level is listed, which is enough to show that no temporary
        // or extra file was left beside the data.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }

    // Declared before dir, and members are built in declaration order, so dir can use home.Root()
    // in its initialiser.
    TTempHome home{"records"};
    fs::path dir = home.Root() / "data";
};

// A negative seed checks that the sign survives writing and reading the time file.
constexpr int32_t SEED = -123456;
// 2026-03-01 12:00:00 UTC, a day in the middle of any time zone's 1 March.
constexpr int64_t NOW = 1'772'366'400;

// A time file sits beside its game as the game path plus '.time' and is tied to the seed it was
// written with. Reading with another seed gives the zero default, so a different game saved under
// the same name starts with no time.
TEST_F(RecordsTest, GameTimeRoundTripsAndBelongsToItsGame)
{
    const std::string game = Path("Lake.sv1");
    EXPECT_EQ(GameTimePath(game), game + ".time");
    // With no file yet, the read gives the default value instead of failing.
    EXPECT_EQ(ReadGameTime(game, SEED), TGameTime{}); // none yet

    ASSERT_TRUE(WriteGameTime(game, SEED, {3909, 4}));
    EXPECT_EQ(ReadGameTime(game, SEED), (TGameTime{3909, 4}));
    // Another game saved over the same file does not take this time.
    EXPECT_EQ(ReadGameTime(game, SEED + 1), TGameTime{});

    // Out of range values are stored as the limits and read back.
    ASSERT_TRUE(WriteGameTime(game, INT32_MIN, {MAX_PLAY_SECONDS + 5, -3}));
    // Seconds above MAX_PLAY_SECONDS are stored as MAX_PLAY_SECONDS and negative hints as 0, and
    // the seed INT32_MIN, the lowest int32_t, round-trips.
    EXPECT_EQ(ReadGameTime(game, INT32_MIN), (TGameTime{MAX_PLAY_SECONDS, 0}));
}

// Any flaw in a time file gives the zero default, never a partial value. The file is strict about
// its header, field order and LF endings. It accepts no trailing blank line and no sign or leading
// zero in numbers. Seeds must fit int32_t, and seconds and hints must stay within their limits.
TEST_F(RecordsTest, DamagedTimeFilesReadAsZero)
{
    // The exact text the writer produces for 125 seconds and 2 hints. It serves both as the base
    // for each damaged case and as the final control.
    const std::string good = WriteGameTimeText(SEED, {125, 2});
    // 'oversized' appends GAME_TIME_MAX_FILE_BYTES newlines, so it passes the limit whatever the
    // good text's length. 'cut at a line' stops just before the hints line, so a file missing its
    // last field is refused.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() - 1)},
        {"cut at a line", good.substr(0, good.find("hints"))},
        {"garbage", "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR"},
        {"oversized", good + std::string(GAME_TIME_MAX_FILE_BYTES, '\n')},
        {"another header", "Velor Jigsaw Holvane game time 2\nseed -123456\nseconds 1\nhints 0\n"},
        {"negative seconds",
         "Velor Jigsaw Holvane game time 1\nseed -123456\nseconds -1\nhints 0\n"},
        {"leading zero", "Velor Jigsaw Holvane game time 1\nseed -123456\nseconds 01\nhints 0\n"},
        {"too many seconds",
         "Velor Jigsaw Holvane game time 1\nseed -123456\nseconds 1000000000\nhints 0\n"},
        {"too many hints",
         "Velor Jigsaw Holvane game time 1\nseed -123456\nseconds 5\nhints 1000000\n"},
        {"seed out of range",
         "Velor Jigsaw Holvane game time 1\nseed -2147483649\nseconds 5\nhints 1\n"},
        {"fields swapped", "Velor Jigsaw Holvane game time 1\nseed -123456\nhints 1\nseconds 5\n"},
        {"carriage returns",
         "Velor Jigsaw Holvane game time 1\r\nseed -123456\r\nseconds 5\r\nhints 1\r\n"},
        {"a line too many", good + "\n"},
    };
    const std::string game = Path("Lake.sv1");
    // Every case overwrites the same file beside one game path, so no earlier case can leave a
    // usable file behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(GameTimePath(game), BytesOf(c.text));
        EXPECT_EQ(ReadGameTime(game, SEED), TGameTime{});
    }
    // The cases differ from a good file only where they say.
    WriteBytes(GameTimePath(game), BytesOf(good));
    // Reading the restored good text gives 125 and 2, so the zeros above came from the damage and
    // not from the path.
    EXPECT_EQ(ReadGameTime(game, SEED), (TGameTime{125, 2}));
}

// A failed write returns false, fills the message with MS_CantWriteFile and leaves any earlier
// time file readable.
TEST_F(RecordsTest, TimeFileWriteFailuresAreReportedAndKeepTheOldFile)
{
    // A folder that is a file cannot take a time file, for root too.
    WriteBytes(Path("plain"), BytesOf("x"));
    TMessage failure;
    // The game path lies under a regular file, so the system error is ENOTDIR, which permissions
    // do not affect; args[1] carries its strerror text.
    EXPECT_FALSE(WriteGameTime(Path("plain") + "/Lake.sv1", SEED, {1, 0}, &failure));
    EXPECT_EQ(failure.key, MS_CantWriteFile.key) << failure;
    EXPECT_EQ(failure.args.at(1), std::strerror(ENOTDIR));

    const std::string game = Path("Lake.sv1");
    ASSERT_TRUE(WriteGameTime(game, SEED, {60, 1}));
    // TFailAfterSteps(1) lets one step of the write succeed and fails the next.
    TFailAfterSteps faults(1); // opens, then the disk is full
    EXPECT_FALSE(WriteGameTime(game, SEED, {900, 3}, &failure, &faults));
    EXPECT_EQ(failure.key, MS_CantWriteFile.key) << failure;
    // The old 60 seconds and 1 hint still read back, so the failed write did not replace the
    // existing file.
    EXPECT_EQ(ReadGameTime(game, SEED), (TGameTime{60, 1}));
    // Only these two names remain. No partial or temporary file is left beside the game, and these
    // calls never created the game file itself.
    EXPECT_EQ(Names(), (std::set<std::string>{"plain", "Lake.sv1.time"}));
}

// A record key is the jigsaw name, piece count, shape style and rotation flag. The defaults give
// 100 pieces, shape 3 and no rotation, so the tests can vary one field at a time.
TRecordKey Key(std::string jigsaw, int32_t pieces = 100, uint8_t shape = 3, bool rotation = false)
{
    return {std::move(jigsaw), pieces, shape, rotation};
}

// AddFinish returns true when the finish becomes the best for its key: the first finish, a faster
// one, or an equally fast one with fewer hints. Slower finishes, and equal times with more hints,
// still count but keep the old best. Any difference in name, pieces, shape or rotation makes a
// separate entry, so the ten finishes give five entries.
TEST(RecordBook, TellsANewBestAndKeepsKeysApart)
{
    const struct {
        TRecordKey key;
        int64_t seconds;
        int32_t hints;
        int64_t date;
        bool best;
    } finishes[] = {
        {Key("Lake.vlr"), 900, 2, 1000, true},  // first finish
        {Key("Lake.vlr"), 950, 0, 2000, false}, // slower
        {Key("Lake.vlr"), 900, 3, 3000, false}, // as fast, more hints
        {Key("Lake.vlr"), 900, 1, 4000, true},  // as fast, fewer hints
        {Key("Lake.vlr"), 700, 5, 5000, true},  // faster
        {Key("Lake.vlr", 200), 1500, 0, 6000, true},
        {Key("Lake.vlr", 100, 4), 1200, 0, 7000, true},
        {Key("Lake.vlr", 100, 3, true), 1100, 0, 8000, true},
        {Key("Tower.vlr"), 2000, 0, 9000, true},
        {Key("Lake.vlr", 200), 1600, 0, 9500, false},
    };
    TRecordBook book;
    for (const auto& f : finishes) {
        SCOPED_TRACE(f.date);
        EXPECT_EQ(book.AddFinish(f.key, f.seconds, f.hints, f.date), f.best);
    }
    // Five keys: the default Lake, Lake with 200 pieces, Lake with shape 4, Lake with rotation,
    // and Tower.
    ASSERT_EQ(book.Entries.size(), 5u);
    const TRecord* lake = book.Find(Key("Lake.vlr"));
    ASSERT_NE(lake, nullptr);
    // Lake's best is 700 seconds with 5 hints at date 5000. All five finishes count, including the
    // three that did not become best.
    EXPECT_EQ(*lake, (TRecord{Key("Lake.vlr"), 700, 5, 5000, 5}));
    // The slower 1600 at 9500 raises the finish count to 2 but keeps 1500, its 0 hints and date
    // 6000.
    EXPECT_EQ(*book.Find(Key("Lake.vlr", 200)), (TRecord{Key("Lake.vlr", 200), 1500, 2, 6000, 0}));
    EXPECT_EQ(book.Find(Key("Lake.vlr", 100, 4))->Finishes, 1);
    EXPECT_EQ(book.Find(Key("Lake.vlr", 100, 3, true))->BestSeconds, 1100);
    EXPECT_EQ(book.Find(Key("Tower.vlr"))->BestSeconds, 2000);
    // Find returns null for a key that was never added.
    EXPECT_EQ(book.Find(Key("River.vlr")), nullptr);
}

// AddFinish returns false and stores nothing for a bad name: empty, '.', '..', one holding a slash
// or a NUL byte, or one longer than MAX_RECORD_NAME. The same holds for piece counts of 0 or above
// MAX_RECORD_PIECES, and for shape styles above MAX_SHAPE_STYLE.
TEST(RecordBook, RefusesKeysNoFileCouldHold)
{
    const TRecordKey bad[] = {
        Key(""),
        Key("."),
        Key(".."),
        Key("a/b.vlr"),
        Key(std::string("a\0b", 3)),
        Key(std::string(MAX_RECORD_NAME + 1, 'x')),
        Key("L.vlr", 0),
        Key("L.vlr", MAX_RECORD_PIECES + 1),
        Key("L.vlr", 100, MAX_SHAPE_STYLE + 1),
    };
    TRecordBook book;
    for (const TRecordKey& k : bad) {
        // The trace carries the name bytes, NUL included, and the piece count.
        SCOPED_TRACE(k.Jigsaw + " " + std::to_string(k.Pieces));
        EXPECT_FALSE(book.AddFinish(k, 60, 0, NOW));
    }
    EXPECT_TRUE(book.Entries.empty());
    // Each limit itself is accepted, so the bounds are inclusive.
    EXPECT_TRUE(book.AddFinish(
        Key(std::string(MAX_RECORD_NAME, 'x'), MAX_RECORD_PIECES, MAX_SHAPE_STYLE), 60, 0, NOW));
}

// A book already holding RECORDS_MAX_ENTRIES keeps its size when a new key arrives, by dropping
// the entry with the oldest best date. The worst-case book must also fit within
// RECORDS_MAX_FILE_BYTES when written and parse back unchanged.
TEST(RecordBook, AFullBookDropsTheOldestBestAndStillReadsBack)
{
    // The longest names the writer can make: every byte escaped.
    TRecordBook book;
    for (size_t i = 0; i < RECORDS_MAX_ENTRIES; ++i) {
        // A name of MAX_RECORD_NAME '%' bytes, each escaped by the writer, has its first four
        // bytes replaced by the digits of 1000 + i, so every name differs.
        std::string name(MAX_RECORD_NAME, '%');
        name.replace(0, 4, std::to_string(1000 + i));
        // Dates fall from the front and rise again, so the oldest is inside.
        const int64_t date = i < 100 ? 1'000'000 - i : 1'000'000 + i;
        // Every entry also takes the largest pieces, seconds and hints, which lengthens each
        // written line.
        ASSERT_TRUE(
            book.AddFinish(Key(name, MAX_RECORD_PIECES), MAX_PLAY_SECONDS, MAX_HINTS, date));
    }
    // Taken by position, which relies on entries staying in the order they were added.
    const TRecordKey oldest = book.Entries[99].Key;
    EXPECT_TRUE(book.AddFinish(Key("New.vlr"), 60, 0, NOW));
    EXPECT_EQ(book.Entries.size(), RECORDS_MAX_ENTRIES);
    EXPECT_EQ(book.Find(oldest), nullptr);
    EXPECT_NE(book.Find(Key("New.vlr")), nullptr);
    // Entry 98, the second oldest at 999,902, stays: only one entry is dropped.
    EXPECT_NE(book.Find(book.Entries[98].Key), nullptr);

    const std::string text = WriteRecordsText(book);
    // The text of a full book with maximal lines fits the file limit, so the largest book the
    // writer can make is within what the reader accepts.
    EXPECT_LE(text.size(), RECORDS_MAX_FILE_BYTES);
    TRecordBook back;
    ASSERT_TRUE(ParseRecords(text, back));
    // Parsing into a fresh book gives the same entries in the same order.
    EXPECT_EQ(back.Entries, book.Entries);
}

// Names holding a tab, a percent sign, a newline, a carriage return or non-ASCII letters are
// written escaped and read back exactly.
TEST_F(RecordsTest, RecordBookRoundTripsOddNames)
{
    const std::string path = Path(RECORDS_FILE_NAME);
    TRecordBook book;
    // With no file, LoadRecords reports Missing, and the book is then used empty.
    EXPECT_EQ(LoadRecords(path, NOW, book), TRecordsLoad::Missing);
    for (const char* name : {"Lake.vlr", "tab\there 100%.vlr", "new\nline\r.vlr", "Łódź öl.vlr"})
        book.AddFinish(Key(name), 3909, 2, NOW);
    // The same name under another key gives a second, separate entry.
    book.AddFinish(Key("Lake.vlr", 48, 0, true), 65, 0, NOW + 10);
    ASSERT_TRUE(SaveRecords(path, book));

    TRecordBook back;
    TMessage message;
    EXPECT_EQ(LoadRecords(path, NOW, back, &message), TRecordsLoad::Loaded);
    // A clean load leaves the message empty.
    EXPECT_TRUE(message.Empty()) << message;
    EXPECT_EQ(back.Entries, book.Entries);
    // Saving left only the record file, with no temporary or backup copy.
    EXPECT_EQ(Names(), std::set<std::string>{RECORDS_FILE_NAME});
}

// A damaged record book is renamed aside with a '.damaged-' suffix and the load starts an empty
// book. The player gets a warning naming both paths. Play goes on with a new book saved at the
// original path.
TEST_F(RecordsTest, DamagedRecordBooksAreSetAsideAndANewOneBegins)
{
    TRecordBook two;
    two.AddFinish(Key("Lake.vlr"), 900, 1, NOW);
    two.AddFinish(Key("Tower.vlr"), 1200, 0, NOW);
    // Two entries from the writer form the good text; 'cut at a line' drops its closing 'end'
    // line.
    const std::string good = WriteRecordsText(two);
    const std::string head = "Velor Jigsaw Holvane record book 1\n";
    // Each entry line has eight tab-separated fields: name, pieces, shape, rotation, seconds,
    // finishes, date and one more number. The book ends with 'end' and the entry count. Each case
    // breaks one rule: a count that does not match the lines, leading zeros, negatives, 0 pieces,
    // shape or rotation out of range, 0 finishes, a date too large, a wrong field count, a slash
    // or raw control byte in a name, a malformed or needless escape, or one key twice.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut mid-line", good.substr(0, good.size() - 3)},
        {"cut at a line", good.substr(0, good.find("end"))},
        {"an entry lost", head + good.substr(good.find("Tower"))},
        {"garbage", std::string("\0\xff\xfeGIF89a\n\n", 11)},
        {"oversized", good + std::string(RECORDS_MAX_FILE_BYTES, '\n')},
        {"no header", good.substr(head.size())},
        {"count too high", head + "end 4097\n"},
        {"negative time", head + "Lake.vlr\t100\t3\t0\t-5\t1\t0\t0\nend 1\n"},
        {"leading zero", head + "Lake.vlr\t0100\t3\t0\t5\t1\t0\t0\nend 1\n"},
        {"no pieces", head + "Lake.vlr\t0\t3\t0\t5\t1\t0\t0\nend 1\n"},
        {"shape out of range", head + "Lake.vlr\t100\t7\t0\t5\t1\t0\t0\nend 1\n"},
        {"rotation 2", head + "Lake.vlr\t100\t3\t2\t5\t1\t0\t0\nend 1\n"},
        {"never finished", head + "Lake.vlr\t100\t3\t0\t5\t0\t0\t0\nend 1\n"},
        {"date past 9999", head + "Lake.vlr\t100\t3\t0\t5\t1\t253402300800\t0\nend 1\n"},
        {"a field missing", head + "Lake.vlr\t100\t3\t0\t5\t1\t0\nend 1\n"},
        {"a field too many", head + "Lake.vlr\t100\t3\t0\t5\t1\t0\t0\t0\nend 1\n"},
        {"a folder in the name", head + "a/Lake.vlr\t100\t3\t0\t5\t1\t0\t0\nend 1\n"},
        {"a bad escape", head + "Lake%4.vlr\t100\t3\t0\t5\t1\t0\t0\nend 1\n"},
        {"an escape not needed", head + "L%41ke.vlr\t100\t3\t0\t5\t1\t0\t0\nend 1\n"},
        {"a raw control byte", head + "La\rke.vlr\t100\t3\t0\t5\t1\t0\t0\nend 1\n"},
        {"a key twice",
         head + "L.vlr\t100\t3\t0\t5\t1\t0\t0\nL.vlr\t100\t3\t0\t7\t1\t0\t0\nend 2\n"},
    };
    const std::string path = Path(RECORDS_FILE_NAME);
    int64_t now = NOW;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting each case from an empty folder keeps the set-aside files of earlier cases out
        // of the way.
        fs::remove_all(dir);
        fs::create_directories(dir);
        WriteBytes(path, BytesOf(c.text));

        TRecordBook book;
        // A stale entry shows that loading clears the book before reading.
        book.AddFinish(Key("Stale.vlr"), 1, 0, 0); // a load starts from nothing
        TMessage message;
        // now moves forward by one per case, and the same value dates the new finish below.
        ASSERT_EQ(LoadRecords(path, ++now, book, &message), TRecordsLoad::SetAside);
        EXPECT_TRUE(book.Entries.empty());
        // LeaveFile stays false once the file has been moved away, so saving to the path is
        // allowed.
        EXPECT_FALSE(book.LeaveFile);
        ASSERT_EQ(message.key, MS_RecordsSetAside.key) << message;
        EXPECT_EQ(message.flags, MSG_OK | MSG_ICONWARNING);
        ASSERT_EQ(message.args.size(), 2u);
        // args[0] is the book's path and args[1] is the name it was moved to.
        EXPECT_EQ(message.args[0], path);
        const std::string aside = message.args[1];
        EXPECT_EQ(aside.rfind(path + ".damaged-", 0), 0u) << aside;
        // The set-aside copy holds the damaged bytes unchanged, and nothing remains at the
        // original path.
        EXPECT_EQ(Text(aside), c.text);
        EXPECT_FALSE(fs::exists(path));

        // Play goes on: the next finish starts the new book.
        EXPECT_TRUE(book.AddFinish(Key("Lake.vlr"), 300, 0, now));
        ASSERT_TRUE(SaveRecords(path, book));
        TRecordBook back;
        EXPECT_EQ(LoadRecords(path, now, back), TRecordsLoad::Loaded);
        EXPECT_EQ(back.Entries, book.Entries);
    }
    // The good text itself reads, so each case fails for what it changes.
    WriteBytes(path, BytesOf(good));
    TRecordBook book;
    EXPECT_EQ(LoadRecords(path, now, book), TRecordsLoad::Loaded);
    EXPECT_EQ(book.Entries, two.Entries);
}

// Each damaged load moves the file to a name not yet taken, never over an earlier set-aside copy.
// When no free name remains, LoadRecords returns LeftAlone and marks the book LeaveFile.
// SaveRecords then refuses to write over the damaged file.
TEST_F(RecordsTest, SettingAsideNeverReplacesAnEarlierDamagedBook)
{
    const std::string path = Path(RECORDS_FILE_NAME);
    std::set<std::string> asides;
    // All three loads use the same NOW, yet the three copies still get three different names, each
    // holding its own text.
    for (const char* text : {"first", "second", "third"}) {
        WriteBytes(path, BytesOf(text));
        TRecordBook book;
        TMessage message;
        ASSERT_EQ(LoadRecords(path, NOW, book, &message), TRecordsLoad::SetAside) << message;
        ASSERT_EQ(message.args.size(), 2u);
        EXPECT_EQ(Text(message.args[1]), text);
        asides.insert(message.args[1]);
    }
    EXPECT_EQ(asides.size(), 3u);

    // When no free name is left the file stays where it is, and so does
    // every record in it: nothing is written over it.
    const std::string stem = *asides.begin();
    // Files stem-4 to stem-99, with the three copies, take up the names the loader would try, as
    // the LeftAlone result below shows.
    for (int i = 4; i < 100; ++i)
        WriteBytes(stem + "-" + std::to_string(i), BytesOf("taken"));
    WriteBytes(path, BytesOf("fourth"));
    TRecordBook book;
    TMessage message;
    EXPECT_EQ(LoadRecords(path, NOW, book, &message), TRecordsLoad::LeftAlone);
    EXPECT_EQ(message.key, MS_RecordsNotSetAside.key) << message;
    EXPECT_TRUE(book.LeaveFile);
    // Finishes are still recorded in memory.
    EXPECT_TRUE(book.AddFinish(Key("Lake.vlr"), 60, 0, NOW));
    TMessage failure;
    // The refusal returns false with an empty message, so no write error is reported.
    EXPECT_FALSE(SaveRecords(path, book, &failure));
    EXPECT_TRUE(failure.Empty()) << failure;
    // The damaged bytes are still in place.
    EXPECT_EQ(Text(path), "fourth");
}

// LoadRecords treats a path it cannot read as a file, such as a folder, as LeftAlone with
// MS_RecordsNotRead and an MS_NotRegularFile detail, not as damage, and SaveRecords then refuses.
// Saves into a folder that is a file, and saves that fail part-way, report MS_CantWriteFile and
// keep the old file.
TEST_F(RecordsTest, AnUnreadableBookIsLeftAloneAndAnUnwritableFolderFails)
{
    // A folder where the file should be: not damage of the player's
    // records, so it stays, and the book is not saved over it.
    const std::string path = Path(RECORDS_FILE_NAME);
    fs::create_directories(path);
    TRecordBook book;
    TMessage message;
    EXPECT_EQ(LoadRecords(path, NOW, book, &message), TRecordsLoad::LeftAlone);
    EXPECT_EQ(message.key, MS_RecordsNotRead.key) << message;
    ASSERT_EQ(message.details.size(), 1u);
    EXPECT_EQ(message.details[0].key, MS_NotRegularFile.key);
    EXPECT_TRUE(book.LeaveFile);
    // The folder survives the refused save.
    EXPECT_FALSE(SaveRecords(path, book));
    EXPECT_TRUE(fs::is_directory(path));

    // A data folder that cannot take files reports why.
    WriteBytes(Path("plain"), BytesOf("x"));
    TRecordBook fresh;
    fresh.AddFinish(Key("Lake.vlr"), 60, 0, NOW);
    TMessage failure;
    // As with the time file, a path under a regular file fails with ENOTDIR in args[1], whatever
    // the user.
    EXPECT_FALSE(SaveRecords(Path("plain") + "/" + RECORDS_FILE_NAME, fresh, &failure));
    EXPECT_EQ(failure.key, MS_CantWriteFile.key) << failure;
    EXPECT_EQ(failure.args.at(1), std::strerror(ENOTDIR));

    // A save that fails part-way keeps the book on disk as it was.
    const std::string good = Path("good.txt");
    ASSERT_TRUE(SaveRecords(good, fresh));
    const std::string before = Text(good);
    fresh.AddFinish(Key("Tower.vlr"), 60, 0, NOW);
    // TFailAfterSteps(2) lets two steps pass and fails the third.
    TFailAfterSteps faults(2); // opens and writes, then the sync fails
    EXPECT_FALSE(SaveRecords(good, fresh, &failure, &faults));
    EXPECT_EQ(failure.key, MS_CantWriteFile.key) << failure;
    // The book on disk is byte for byte the earlier save; the Tower entry never reached it.
    EXPECT_EQ(Text(good), before);
}

} // namespace
