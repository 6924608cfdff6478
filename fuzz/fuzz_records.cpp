// The readers of the player's times: any record book either reads into
// valid entries that write back to the very same bytes, or is refused and
// leaves the book it was given as it was; any time file likewise.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/records.h"
#include "files/settings.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void CheckBook(std::string_view text)
{
    TRecordBook book;
    book.AddFinish({"Before.vlr", 10, 0, false}, 60, 0, 0);
    const TRecordBook before = book;
    if (!ParseRecords(text, book)) {
        Check(book.Entries == before.Entries);
        return;
    }
    Check(book.Entries.size() <= RECORDS_MAX_ENTRIES);
    for (const TRecord& r : book.Entries) {
        Check(IsValidRecordKey(r.Key));
        Check(r.BestSeconds >= 0 && r.BestSeconds <= MAX_PLAY_SECONDS);
        Check(r.Finishes >= 1 && r.Finishes <= MAX_FINISHES);
        Check(r.BestDate >= 0 && r.BestDate <= MAX_RECORD_DATE);
        Check(r.BestHints >= 0 && r.BestHints <= MAX_HINTS);
        Check(book.Find(r.Key) == &r);
    }
    // The reader takes only what the writer makes.
    Check(WriteRecordsText(book) == text);
}

void CheckTime(std::string_view text)
{
    // The seed the text names, when it names one, so the whole file is tried.
    int32_t seed = 0;
    const size_t at = text.find("\nseed ");
    if (at != std::string_view::npos)
        seed = static_cast<int32_t>(
            std::strtol(std::string(text.substr(at + 6, 12)).c_str(), nullptr, 10));
    TGameTime t{7, 3};
    if (!ParseGameTime(text, seed, t)) {
        Check(t == (TGameTime{7, 3}));
        return;
    }
    Check(t.Seconds >= 0 && t.Seconds <= MAX_PLAY_SECONDS && t.Hints >= 0 && t.Hints <= MAX_HINTS);
    Check(WriteGameTimeText(seed, t) == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckBook(text);
    CheckTime(text);
    return 0;
}
