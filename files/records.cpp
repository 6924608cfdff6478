/*
 * Reads and writes the time file and the record book. Every reader is built from small checkers
 * (SplitLines, ParseCount, NamedValue, UnescapeName) that each accept one spelling of a value, so
 * a text reads back only in the form the writers make. TRecordBook keeps its entries in a vector
 * searched in order, and KeyText gives the one text per key that both WriteRecordsText and
 * ParseRecords use to find repeated keys. LoadRecords chooses between loading, renaming a damaged
 * file aside under a timestamped name, and leaving an unreadable file alone with LeaveFile set,
 * which SaveRecords then obeys by writing nothing.
 */
#include "files/records.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/errorkeys.h"
#include "files/settings.h"
#include "platform/bmpfile.h"
#include "platform/savefile.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TIME_HEADER = "Velor Jigsaw Holvane game time 1";
constexpr std::string_view RECORDS_HEADER = "Velor Jigsaw Holvane record book 1";
// The trailing space is part of the writer's end line; the reader does not compare this constant
// but calls NamedValue with "end", which checks the space itself.
constexpr std::string_view RECORDS_END = "end ";
constexpr char TAB = '\t';
// Upper-case digits only, matching HexDigit, which refuses 'a' to 'f'.
constexpr char HEX[] = "0123456789ABCDEF";

// The text's lines without their "\n"; false when the last one lacks it,
// which is how a file cut short mid-line shows.
bool SplitLines(std::string_view text, std::vector<std::string_view>& lines)
{
    lines.clear();
    size_t pos = 0;
    // An empty text gives no lines and true; "a\n" gives one line, while "a\nb" fails because its
    // last line has no "\n".
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            return false;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return true;
}

// A plain decimal from 0 to max: digits only, no sign, no leading zero.
bool ParseCount(std::string_view s, int64_t max, int64_t& v)
{
    // At most 18 digits keep n below 10^18, so n * 10 + digit cannot overflow int64_t. "0" alone
    // passes; "007" and "" do not.
    if (s.empty() || s.size() > 18 || (s.size() > 1 && s[0] == '0'))
        return false;
    int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    if (n > max)
        return false;
    v = n;
    return true;
}

bool ParseSeed(std::string_view s, int32_t& seed)
{
    int64_t n = 0;
    if (!s.empty() && s[0] == '-') {
        // The magnitude may reach 2147483648 so that INT32_MIN, which to_string writes as
        // "-2147483648", reads back; "-0" is refused because the writer prints zero without a
        // sign.
        if (!ParseCount(s.substr(1), -int64_t{INT32_MIN}, n) || n == 0)
            return false;
        seed = static_cast<int32_t>(-n);
        return true;
    }
    if (!ParseCount(s, INT32_MAX, n))
        return false;
    seed = static_cast<int32_t>(n);
    return true;
}

// "<name> <value>" with that name.
bool NamedValue(std::string_view line, std::string_view name, std::string_view& value)
{
    // The value must not be empty: "seed " alone fails, since the line has to be longer than the
    // name plus its space.
    if (line.size() <= name.size() + 1 || line.substr(0, name.size()) != name ||
        line[name.size()] != ' ')
        return false;
    value = line.substr(name.size() + 1);
    return true;
}

bool NeedsEscape(unsigned char c)
{
    // Control bytes, DEL and '%' itself; bytes from 0x80 up pass raw, so a UTF-8 name stays
    // readable in the file.
    return c < 0x20 || c == 0x7F || c == '%';
}

std::string EscapeName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c)) {
            // Example: a tab (0x09) is written "%09" and '%' is written "%25".
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only the writer's own escapes: a byte written raw that the writer would
// have escaped, or an escape it would not have written, is damage.
bool UnescapeName(std::string_view s, std::string& name)
{
    name.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c != '%') {
            if (NeedsEscape(c))
                return false;
            name += s[i];
            continue;
        }
        // An escape needs two more characters, so "%4" at the end of the field is refused.
        if (i + 2 >= s.size())
            return false;
        const int hi = HexDigit(s[i + 1]);
        const int lo = HexDigit(s[i + 2]);
        // The decoded byte must be one the writer escapes: "%41" decodes to a plain letter the
        // writer would have left raw, so it is refused and every name has exactly one spelling.
        if (hi < 0 || lo < 0 || !NeedsEscape(static_cast<unsigned char>(hi * 16 + lo)))
            return false;
        name += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

template <typename T> T Clamped(int64_t v, int64_t lo, int64_t hi)
{
    return static_cast<T>(std::clamp(v, lo, hi));
}

// Finishes has a floor of 1 because ParseEntry refuses a count of 0; negative times, dates and
// hints become 0.
TRecord Limited(const TRecord& r)
{
    TRecord out = r;
    out.BestSeconds = Clamped<int64_t>(r.BestSeconds, 0, MAX_PLAY_SECONDS);
    out.Finishes = Clamped<int32_t>(r.Finishes, 1, MAX_FINISHES);
    out.BestDate = Clamped<int64_t>(r.BestDate, 0, MAX_RECORD_DATE);
    out.BestHints = Clamped<int32_t>(r.BestHints, 0, MAX_HINTS);
    return out;
}

// The first four fields of an entry's line: equal exactly for equal keys,
// since the writer has one way to write each key.
std::string KeyText(const TRecordKey& k)
{
    return EscapeName(k.Jigsaw) + TAB + std::to_string(k.Pieces) + TAB +
           std::to_string(k.ShapeStyle) + TAB + (k.Rotation ? "1" : "0");
}

bool ParseEntry(std::string_view line, TRecord& r)
{
    std::string_view f[8];
    size_t n = 0;
    size_t pos = 0;
    for (;;) {
        const size_t tab = line.find(TAB, pos);
        // At most eight fields: a ninth one returns false before it is stored, so f is never
        // written past its end.
        if (n == 8)
            return false;
        // With no tab left, substr with npos takes the rest of the line as the last field.
        f[n++] = line.substr(pos, tab == std::string_view::npos ? tab : tab - pos);
        if (tab == std::string_view::npos)
            break;
        pos = tab + 1;
    }
    if (n != 8 || !UnescapeName(f[0], r.Key.Jigsaw))
        return false;
    int64_t pieces, shape, rotation, seconds, finishes, date, hints;
    // Each number is bounded by the same limit the writers clamp to, and a finish count of 0 is
    // refused because Limited never writes one.
    if (!ParseCount(f[1], MAX_RECORD_PIECES, pieces) || !ParseCount(f[2], MAX_SHAPE_STYLE, shape) ||
        !ParseCount(f[3], 1, rotation) || !ParseCount(f[4], MAX_PLAY_SECONDS, seconds) ||
        !ParseCount(f[5], MAX_FINISHES, finishes) || finishes == 0 ||
        !ParseCount(f[6], MAX_RECORD_DATE, date) || !ParseCount(f[7], MAX_HINTS, hints))
        return false;
    r.Key.Pieces = static_cast<int32_t>(pieces);
    r.Key.ShapeStyle = static_cast<uint8_t>(shape);
    r.Key.Rotation = rotation == 1;
    r.BestSeconds = seconds;
    r.Finishes = static_cast<int32_t>(finishes);
    r.BestDate = date;
    r.BestHints = static_cast<int32_t>(hints);
    // The number ranges do not cover the name's rules (length, '/', NUL, "." and ".."), so the
    // whole key is checked last.
    return IsValidRecordKey(r.Key);
}

std::string AsideStamp(int64_t now)
{
    const auto t = static_cast<std::time_t>(now);
    std::tm local{};
    char text[32] = "00000000-000000";
    // A time the C library cannot convert leaves the preset stamp, so SetAside still gets a name
    // to try.
    if (::localtime_r(&t, &local))
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Renames from to to unless to exists. False with errno set otherwise.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS mean the flag or the call is not supported; any other errno, EEXIST
    // included, goes back to the caller unchanged.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag; one game runs per user, so nothing
    // takes the name between the look and the rename.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Moves the damaged file out of the way under a name that keeps it for the
// player. The new name, or empty with err set.
std::string SetAside(const std::string& path, int64_t now, int& err)
{
    // The stamp is to the second. A taken name (EEXIST) moves on to "-2", "-3" and so on up to
    // "-99"; any other failure ends the loop at once with that errno in err.
    const std::string stem = path + ".damaged-" + AsideStamp(now);
    err = EEXIST;
    for (int i = 1; i < 100 && err == EEXIST; ++i) {
        std::string aside = i == 1 ? stem : stem + "-" + std::to_string(i);
        if (RenameNoReplace(path, aside))
            return aside;
        err = errno;
    }
    return {};
}

} // namespace

// ------------------------------------------------------------ time file

std::string GameTimePath(const std::string& savedGame)
{
    return savedGame + GAME_TIME_EXT;
}

std::string WriteGameTimeText(int32_t gameSeed, const TGameTime& t)
{
    std::string out(TIME_HEADER);
    out += "\nseed " + std::to_string(gameSeed);
    // Clamping keeps the text within what ParseGameTime accepts, so a written time file always
    // reads back; any int32_t seed reads back through ParseSeed.
    out += "\nseconds " + std::to_string(std::clamp<int64_t>(t.Seconds, 0, MAX_PLAY_SECONDS));
    out += "\nhints " + std::to_string(std::clamp<int32_t>(t.Hints, 0, MAX_HINTS));
    out += '\n';
    return out;
}

bool ParseGameTime(std::string_view text, int32_t gameSeed, TGameTime& t)
{
    std::vector<std::string_view> lines;
    // The size limit comes first; then exactly four lines, each ended by "\n", so an extra line or
    // a missing final newline refuses the file.
    if (text.size() > GAME_TIME_MAX_FILE_BYTES || !SplitLines(text, lines) || lines.size() != 4 ||
        lines[0] != TIME_HEADER)
        return false;
    std::string_view seedText, secondsText, hintsText;
    int32_t seed = 0;
    int64_t seconds = 0, hints = 0;
    // A wrong seed or any refused field leaves t as it was, which for ReadGameTime means zero time
    // and hints.
    if (!NamedValue(lines[1], "seed", seedText) || !ParseSeed(seedText, seed) || seed != gameSeed ||
        !NamedValue(lines[2], "seconds", secondsText) ||
        !ParseCount(secondsText, MAX_PLAY_SECONDS, seconds) ||
        !NamedValue(lines[3], "hints", hintsText) || !ParseCount(hintsText, MAX_HINTS, hints))
        return false;
    t.Seconds = seconds;
    t.Hints = static_cast<int32_t>(hints);
    return true;
}

TGameTime ReadGameTime(const std::string& savedGame, int32_t gameSeed)
{
    std::vector<uint8_t> bytes;
    TGameTime t;
    // No message is asked for: a missing or unreadable file is the normal fresh start and reads as
    // the default TGameTime.
    if (ReadWholeFile(GameTimePath(savedGame), GAME_TIME_MAX_FILE_BYTES, bytes, nullptr))
        ParseGameTime(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                      gameSeed, t);
    return t;
}

bool WriteGameTime(const std::string& savedGame, int32_t gameSeed, const TGameTime& t,
                   TMessage* failure, ISaveFaults* faults)
{
    const std::string path = GameTimePath(savedGame);
    const std::string text = WriteGameTimeText(gameSeed, t);
    int err = 0;
    if (!SaveFileAtomic(path, text.data(), text.size(), faults, &err))
        return Fail(failure, MS_CantWriteFile, path, std::strerror(err));
    return true;
}

// ------------------------------------------------------------ record book

bool IsValidRecordKey(const TRecordKey& key)
{
    const std::string& n = key.Jigsaw;
    // The set of forbidden characters is a two-character string_view so that NUL is searched as
    // well; a plain "/\0" literal would end at the NUL.
    return !n.empty() && n.size() <= MAX_RECORD_NAME && n != "." && n != ".." &&
           n.find_first_of(std::string_view("/\0", 2)) == std::string::npos && key.Pieces >= 1 &&
           key.Pieces <= MAX_RECORD_PIECES && key.ShapeStyle <= MAX_SHAPE_STYLE;
}

const TRecord* TRecordBook::Find(const TRecordKey& key) const
{
    // A linear search; the book holds at most RECORDS_MAX_ENTRIES keys.
    for (const TRecord& r : Entries)
        if (r.Key == key)
            return &r;
    return nullptr;
}

bool TRecordBook::AddFinish(const TRecordKey& key, int64_t seconds, int32_t hints, int64_t date)
{
    if (!IsValidRecordKey(key))
        return false;
    TRecord game;
    game.Key = key;
    game.BestSeconds = seconds;
    game.Finishes = 1;
    game.BestDate = date;
    game.BestHints = hints;
    // Clamping first means the comparison below uses the values that will be stored; a negative
    // time becomes 0.
    game = Limited(game);

    for (TRecord& r : Entries) {
        if (r.Key != key)
            continue;
        // Finishes stops at MAX_FINISHES: at 999999999 the min gives 999999998 and adding 1 brings
        // it back to 999999999, never past it.
        r.Finishes = std::min(r.Finishes, MAX_FINISHES - 1) + 1;
        // An equal time counts as better only with fewer hints; equal time and equal hints keep
        // the older best and its date.
        const bool best = game.BestSeconds < r.BestSeconds ||
                          (game.BestSeconds == r.BestSeconds && game.BestHints < r.BestHints);
        if (best) {
            r.BestSeconds = game.BestSeconds;
            r.BestDate = game.BestDate;
            r.BestHints = game.BestHints;
        }
        return best;
    }
    // A full book drops the entry with the smallest BestDate; among equal dates min_element takes
    // the first in the vector.
    if (Entries.size() >= RECORDS_MAX_ENTRIES) {
        const auto oldest = std::min_element(
            Entries.begin(), Entries.end(),
            [](const TRecord& a, const TRecord& b) { return a.BestDate < b.BestDate; });
        Entries.erase(oldest);
    }
    // A key's first finish is always its best, hence true.
    Entries.push_back(game);
    return true;
}

std::string WriteRecordsText(const TRecordBook& book)
{
    // Whatever the entries hold, the text reads back: keys the reader would
    // refuse, repeated keys and entries beyond the limit are left out.
    std::string out(RECORDS_HEADER);
    out += '\n';
    std::unordered_set<std::string> written;
    for (const TRecord& entry : book.Entries) {
        // The limit counts entries written, not entries looked at, so skipped invalid or repeated
        // keys use up no room.
        if (written.size() >= RECORDS_MAX_ENTRIES)
            break;
        if (!IsValidRecordKey(entry.Key))
            continue;
        std::string key = KeyText(entry.Key);
        // When a key appears twice, the first entry is written and the later ones are left out.
        if (!written.insert(key).second)
            continue;
        const TRecord r = Limited(entry);
        out += key;
        for (int64_t v : {r.BestSeconds, int64_t{r.Finishes}, r.BestDate, int64_t{r.BestHints}}) {
            out += TAB;
            out += std::to_string(v);
        }
        out += '\n';
    }
    out += RECORDS_END;
    // The end count is that of lines written, which may be smaller than Entries.size().
    out += std::to_string(written.size());
    out += '\n';
    return out;
}

bool ParseRecords(std::string_view text, TRecordBook& book)
{
    std::vector<std::string_view> lines;
    if (text.size() > RECORDS_MAX_FILE_BYTES || !SplitLines(text, lines) || lines.size() < 2 ||
        lines.front() != RECORDS_HEADER)
        return false;
    // Every line between the header and the end line is an entry; the end line's count must equal
    // their number, so a lost line refuses the file.
    const size_t count = lines.size() - 2;
    std::string_view endText;
    int64_t stated = 0;
    if (count > RECORDS_MAX_ENTRIES || !NamedValue(lines.back(), "end", endText) ||
        !ParseCount(endText, RECORDS_MAX_ENTRIES, stated) || static_cast<size_t>(stated) != count)
        return false;

    // Entries are parsed into a local vector so that book is untouched on any failure.
    std::vector<TRecord> entries(count);
    std::unordered_set<std::string> keys;
    for (size_t i = 0; i < count; ++i) {
        // A repeated key marks the whole text as damaged, since the writer never writes one twice.
        if (!ParseEntry(lines[i + 1], entries[i]) || !keys.insert(KeyText(entries[i].Key)).second)
            return false;
    }
    book.Entries = std::move(entries);
    return true;
}

TRecordsLoad LoadRecords(const std::string& path, int64_t now, TRecordBook& book, TMessage* message)
{
    book.Entries.clear();
    book.LeaveFile = false;
    std::error_code ec;
    // Only a path that status reports as not found is Missing; other failures of status fall
    // through to ReadWholeFile, whose message is then reported.
    if (fs::status(path, ec).type() == fs::file_type::not_found)
        return TRecordsLoad::Missing;

    std::vector<uint8_t> bytes;
    TMessage why;
    bool damaged = false;
    if (!ReadWholeFile(path, RECORDS_MAX_FILE_BYTES, bytes, &why)) {
        // Too large is the one reading failure that is the file's fault;
        // the others (rights, a failing disk) may pass, so the file stays.
        if (why.key != MS_FileTooLarge.key) {
            book.LeaveFile = true;
            Fail(message, ErrorMessageWith(MS_RecordsNotRead, std::move(why)));
            return TRecordsLoad::LeftAlone;
        }
        // An over-large file is treated as damaged and set aside below.
        damaged = true;
    } else {
        TRecordBook read;
        damaged = !ParseRecords(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), read);
        if (!damaged) {
            book.Entries = std::move(read.Entries);
            return TRecordsLoad::Loaded;
        }
    }

    int err = 0;
    // Reached only for a file that was too large or that ParseRecords refused.
    const std::string aside = SetAside(path, now, err);
    if (aside.empty()) {
        book.LeaveFile = true;
        Fail(message, MS_RecordsNotSetAside, path, std::strerror(err));
        return TRecordsLoad::LeftAlone;
    }
    if (message) {
        *message = ErrorMessage(MS_RecordsSetAside, path, aside);
        // The set-aside message is a warning, not an error: the file is kept under its new name
        // and play goes on with an empty book.
        message->flags = MSG_OK | MSG_ICONWARNING;
    }
    return TRecordsLoad::SetAside;
}

bool SaveRecords(const std::string& path, const TRecordBook& book, TMessage* failure,
                 ISaveFaults* faults)
{
    if (book.LeaveFile)
        return false;
    const std::string text = WriteRecordsText(book);
    int err = 0;
    if (!SaveFileAtomic(path, text.data(), text.size(), faults, &err))
        return Fail(failure, MS_CantWriteFile, path, std::strerror(err));
    return true;
}
