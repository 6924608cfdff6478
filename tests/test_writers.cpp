// Every file the game writes goes through TSaveFile. For each writer: a
// failure at any disk step leaves the old file as it was (or, at the last
// step, after the switch, the new one whole) and no temporary file; a save
// that starts while another to the same file is under way never mixes with
// it.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/paths.h"
#include "app/report.h"
#include "files/jigfile.h"
#include "files/jigmaker.h"
#include "files/savegame.h"
#include "platform/bmpfile.h"
#include "platform/ini.h"
#include "platform/png.h"
#include "platform/savefile.h"
#include "tests/support/fieldgame.h"
#include "tests/support/messages.h"
#include "tests/support/savefaults.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

std::set<std::string> Names(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Bytes a writer may change in the old file before a failure: none, but
// for the state update, which writes into the slot not in use.
struct TRange {
    size_t from = 0;
    size_t to = 0;
};

bool SameOutside(const std::string& a, const std::string& b, TRange r)
{
    return a.size() == b.size() && r.from <= r.to && r.to <= a.size() &&
           a.compare(0, r.from, b, 0, r.from) == 0 &&
           a.compare(r.to, std::string::npos, b, r.to, std::string::npos) == 0;
}

// Every piece k of the game at x = mark + k, so two states differ.
void MarkState(TGame& g, int32_t mark)
{
    for (int32_t k = 0; k < PieceCount(g); ++k)
        g.Pieces[static_cast<size_t>(k)].x = mark + k;
}

// Lets every step through, but at the first write runs another save to the
// same file, as a second save started meanwhile would.
class TSaveMeanwhile : public ISaveFaults {
  public:
    explicit TSaveMeanwhile(std::function<void()> other) : other_(std::move(other)) {}
    bool Fail(TSaveStep step) override
    {
        if (step == TSaveStep::Write && other_)
            std::exchange(other_, nullptr)();
        return false;
    }

  private:
    std::function<void()> other_;
};

// Writes version v (0 or 1) of a writer's content to path. error gets the
// message of a failure when the writer gives one.
using TSave =
    std::function<bool(const std::string& path, int v, ISaveFaults* faults, TMessage& error)>;

// One writer of the game.
struct TWriter {
    TWriter(const char* n, const char* f, TSave s) : name(n), file(f), save(std::move(s)) {}
    const char* name;
    const char* file;
    TSave save;
    // Puts the old file in place; by default version 1 of the content.
    std::function<void(const std::string& path)> makeOld;
    bool messages = true;       // failures come with a message naming the file
    bool inPlace = false;       // writes into the old file (the saved game's state)
    bool neverReplaces = false; // creates the file only (first-run copies)
    std::function<TRange(const std::string& old)> mayChange;
};

class WritersTest : public testing::Test {
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/velor-writers-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;

        TFieldGameSetup setup;
        setup.border = true;
        setup.seed = 501;
        ASSERT_TRUE(MakeFieldGame(game_, setup, &fe_));
        setup.seed = 502;
        ASSERT_TRUE(MakeFieldGame(other_, setup, &feOther_));
        for (TGame* g : {&game_, &other_}) {
            g->Files.sJigName = "Harbour";
            g->Files.sSolveDir = Path("game") + "/";
            // The fixed scratch name sits in the saved game's folder, where
            // the listing would show it, were it still written.
            g->Files.sTempSolve = Path("game/velor.svt");
            // No autosave copy: each row tests one writer.
            g->Files.sAutoSave.clear();
        }

        for (int v = 0; v < 2; ++v) {
            ASSERT_TRUE(BmpCreate24(bmp_[v], 37, 21));
            for (int32_t y = 0; y < bmp_[v].height; ++y)
                for (int32_t x = 0; x < bmp_[v].width * 3; ++x)
                    BmpRowPtr(bmp_[v], y)[x] = static_cast<uint8_t>(x * 7 + y * 3 + v * 101);
            rgb_[v].resize(size_t{25} * 19 * 3);
            for (size_t i = 0; i < rgb_[v].size(); ++i)
                rgb_[v][i] = static_cast<uint8_t>(i * 13 + size_t(v) * 77);
        }
        TMyBmp picture;
        FillSyntheticPicture(picture, 160, 120);
        for (int v = 0; v < 2; ++v) {
            TJigMakeOptions o;
            o.Info = v == 0 ? "A harbour at dusk" : "An older text";
            TMessage error;
            ASSERT_TRUE(MakeJigsaw(picture, o, jigsaw_[v], &error)) << error;
        }
        fs::create_directories(Path("sources"));
        WriteFile(Path("sources/first.ini"), "[Main]\r\n<Sound> 1\r\n");
        WriteFile(Path("sources/second.ini"), "[Main]\r\n<Sound> 0\r\n");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Every writer, each writing into a folder of its own.
    std::vector<TWriter> Writers()
    {
        std::vector<TWriter> w;
        w.emplace_back(
            "saved game, full save", "game.sv1",
            [this](const std::string& path, int v, ISaveFaults* faults, TMessage& error) {
                // Version 1 is another game, so version 0 cannot go
                // in place and is written whole.
                TGame& g = v == 0 ? game_ : other_;
                MarkState(g, 1000);
                return SaveGame(g, path, false, "Saving the game...", &error, faults);
            });
        TWriter state{"saved game, state update in place", "state.sv1",
                      [this](const std::string& path, int v, ISaveFaults* faults, TMessage&) {
                          MarkState(game_, v == 0 ? 2000 : 3000);
                          return UpdateStateInPlace(game_, path, faults);
                      }};
        state.makeOld = [this](const std::string& path) {
            // A full save, which writes the state into both slots.
            fs::remove(path);
            MarkState(game_, 1000);
            ASSERT_TRUE(SaveGame(game_, path, false));
        };
        state.messages = false;
        state.inPlace = true;
        // The slot StateOfs does not point at, one of the last two.
        state.mayChange = [this](const std::string& old) {
            const auto slot = static_cast<size_t>(SaveStateSize(PieceCount(game_)));
            int32_t stateOfs = 0;
            std::memcpy(&stateOfs, old.data() + 15, 4);
            const size_t slotA = old.size() - 2 * slot;
            return static_cast<size_t>(stateOfs) == slotA ? TRange{slotA + slot, old.size()}
                                                          : TRange{slotA, slotA + slot};
        };
        w.push_back(state);
        TWriter settings{"settings", "velor.ini",
                         [](const std::string& path, int v, ISaveFaults* faults, TMessage&) {
                             TIniFile ini{{"[Main]", v == 0 ? "<Sound> 1" : "<Sound> 0"}};
                             return IniSave(ini, path, faults);
                         }};
        settings.messages = false;
        w.push_back(settings);
        w.emplace_back(
            "BMP picture", "picture.bmp",
            [this](const std::string& path, int v, ISaveFaults* faults, TMessage& error) {
                return BmpWriteFile(path, bmp_[v], &error, faults);
            });
        w.emplace_back(
            "jigsaw maker's file", "harbour.vlr",
            [this](const std::string& path, int v, ISaveFaults* faults, TMessage& error) {
                return WriteFileAtomic(path, jigsaw_[v].File, &error, faults);
            });
        w.emplace_back("system report", "velor-report.txt",
                       [](const std::string& path, int v, ISaveFaults* faults, TMessage& error) {
                           const std::vector<std::string> lines =
                               v == 0 ? std::vector<std::string>{"Velor", "", "new report"}
                                      : std::vector<std::string>{"old report"};
                           return WriteReport(path, lines, error, faults);
                       });
        w.emplace_back(
            "PNG picture", "cutmap.png",
            [this](const std::string& path, int v, ISaveFaults* faults, TMessage& error) {
                return PngWriteRgbFile(path, 25, 19, rgb_[v], &error, faults);
            });
        TWriter copy{"first-run copy", "velor.ini",
                     [this](const std::string& path, int v, ISaveFaults* faults, TMessage&) {
                         return CopyIfMissing(
                             Path(v == 0 ? "sources/first.ini" : "sources/second.ini"), path,
                             faults);
                     }};
        copy.makeOld = [](const std::string& path) { fs::remove(path); };
        copy.messages = false;
        copy.neverReplaces = true;
        w.push_back(copy);
        for (size_t i = 0; i < w.size(); ++i) {
            if (!w[i].makeOld)
                w[i].makeOld = [save = w[i].save](const std::string& path) {
                    TMessage error;
                    ASSERT_TRUE(save(path, 1, nullptr, error)) << error;
                };
            if (!w[i].mayChange)
                w[i].mayChange = [](const std::string&) { return TRange{}; };
        }
        return w;
    }

    // A folder of the writer's own, holding nothing but its file.
    std::string FolderFor(size_t index)
    {
        const std::string folder = index == 0 ? Path("game") : Path("w" + std::to_string(index));
        fs::create_directories(folder);
        return folder;
    }

    std::string dir_;
    TFakeFrontEnd fe_, feOther_;
    TGame game_, other_;
    TMyBmp bmp_[2];
    std::vector<uint8_t> rgb_[2];
    TJigMade jigsaw_[2];
};

TEST_F(WritersTest, AFailureAtAnyDiskStepKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    const std::vector<TWriter> writers = Writers();
    for (size_t i = 0; i < writers.size(); ++i) {
        const TWriter& w = writers[i];
        SCOPED_TRACE(w.name);
        const std::string folder = FolderFor(i);
        const std::string target = folder + "/" + w.file;
        w.makeOld(target);
        const bool hadOld = fs::exists(target);
        const std::string old = ReadFile(target);
        const TRange mayChange = w.mayChange(old);
        auto restore = [&]() {
            if (hadOld)
                WriteFile(target, old);
            else
                fs::remove(target);
        };

        // The steps of a save that succeeds, and what it writes.
        TFailAfterSteps counter(-1);
        TMessage error;
        ASSERT_TRUE(w.save(target, 0, &counter, error)) << error;
        const std::string fresh = ReadFile(target);
        ASSERT_NE(fresh, old);
        ASSERT_GE(counter.Steps.size(), 4u);
        // The last step follows the switch to the new content.
        EXPECT_EQ(counter.Steps.back(), w.inPlace ? TSaveStep::Sync : TSaveStep::SyncFolder);

        std::set<TSaveStep> failedSteps;
        const auto steps = static_cast<int32_t>(counter.Steps.size());
        for (int32_t k = 0; k < steps; ++k) {
            const std::string where = "failing at step " + std::to_string(k);
            restore();
            TFailAfterSteps faults(k);
            error = TMessage{};
            EXPECT_FALSE(w.save(target, 0, &faults, error)) << where;
            TSaveStep step{};
            ASSERT_TRUE(faults.FailedStep(step)) << where;
            failedSteps.insert(step);
            if (w.messages) {
                EXPECT_FALSE(error.key.empty()) << where;
                EXPECT_EQ(error.args.empty() ? "" : error.args[0], target)
                    << where << ": " << error;
            }
            const bool switched = k == steps - 1;
            if (switched) {
                EXPECT_EQ(ReadFile(target), fresh) << where;
            } else if (hadOld) {
                EXPECT_TRUE(SameOutside(ReadFile(target), old, mayChange)) << where;
            } else {
                EXPECT_FALSE(fs::exists(target)) << where;
            }
            const std::set<std::string> expected =
                hadOld || switched ? std::set<std::string>{w.file} : std::set<std::string>{};
            EXPECT_EQ(Names(folder), expected) << where;
        }
        const std::set<TSaveStep> every =
            w.inPlace ? std::set<TSaveStep>{TSaveStep::Write, TSaveStep::Sync}
                      : std::set<TSaveStep>{TSaveStep::Open, TSaveStep::Write, TSaveStep::Sync,
                                            TSaveStep::Rename, TSaveStep::SyncFolder};
        EXPECT_EQ(failedSteps, every);

        // Without faults the new content arrives.
        restore();
        EXPECT_TRUE(w.save(target, 0, nullptr, error)) << error;
        EXPECT_EQ(ReadFile(target), fresh);
        EXPECT_EQ(Names(folder), std::set<std::string>{w.file});
    }
}

TEST_F(WritersTest, ASaveStartedWhileAnotherIsUnderWayNeverMixesWithIt)
{
    const std::vector<TWriter> writers = Writers();
    for (size_t i = 0; i < writers.size(); ++i) {
        const TWriter& w = writers[i];
        SCOPED_TRACE(w.name);
        const std::string folder = FolderFor(i);
        const std::string target = folder + "/" + w.file;

        // What each of the two saves writes on its own.
        std::string alone[2];
        for (int v = 0; v < 2; ++v) {
            w.makeOld(target);
            TMessage error;
            ASSERT_TRUE(w.save(target, v, nullptr, error)) << error;
            alone[v] = ReadFile(target);
        }

        w.makeOld(target);
        bool innerSaved = false;
        TMessage innerError;
        TSaveMeanwhile meanwhile([&]() { innerSaved = w.save(target, 1, nullptr, innerError); });
        TMessage error;
        const bool outerSaved = w.save(target, 0, &meanwhile, error);
        EXPECT_TRUE(innerSaved) << innerError;
        // The later one to finish wins, whole; a first-run copy never
        // replaces the file the other one made.
        EXPECT_EQ(outerSaved, !w.neverReplaces) << error;
        EXPECT_EQ(ReadFile(target), alone[w.neverReplaces ? 1 : 0]);
        EXPECT_EQ(Names(folder), std::set<std::string>{w.file});
    }
}

// Two threads saving pictures to one path over and over: with a temporary
// name shared by both, one save's rename would take the other's file away
// or publish a mix of the two.
TEST_F(WritersTest, TwoThreadsSavingOneBmpNeverCollide)
{
    const std::string target = Path("shared.bmp");
    std::vector<uint8_t> bytes[2];
    for (int v = 0; v < 2; ++v)
        ASSERT_TRUE(BmpWriteMemory(bmp_[v], bytes[v]));
    constexpr int ROUNDS = 40;
    int failures[2] = {0, 0};
    TMessage errors[2];
    {
        std::vector<std::thread> threads;
        for (int v = 0; v < 2; ++v)
            threads.emplace_back([&, v]() {
                for (int r = 0; r < ROUNDS; ++r)
                    if (!BmpWriteFile(target, bmp_[v], &errors[v]))
                        ++failures[v];
            });
        for (std::thread& t : threads)
            t.join();
    }
    EXPECT_EQ(failures[0], 0) << errors[0];
    EXPECT_EQ(failures[1], 0) << errors[1];
    const std::string data = ReadFile(target);
    const std::string a(bytes[0].begin(), bytes[0].end()), b(bytes[1].begin(), bytes[1].end());
    EXPECT_TRUE(data == a || data == b);
    // Only the picture and the folders of the fixture.
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"shared.bmp", "sources"}));
}

} // namespace
