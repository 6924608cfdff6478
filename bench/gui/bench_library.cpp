// The open dialog with 300 jigsaws in the library, on the offscreen
// platform: how long until it is made and shown, until every thumbnail is
// in, the longest time it does not answer meanwhile, and the loading work
// alone without the timer's waits.
//   velor_gui_bench_library [--benchmark_repetitions=N]
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "app/game.h"
#include "app/paths.h"
#include "base/frontend.h"
#include "gui/dirview.h"

namespace fs = std::filesystem;

namespace {

constexpr int kJigsaws = 300;
// Where the dialog keeps a list item's thumbnail index (0: the placeholder).
constexpr int kImageRole = Qt::UserRole + 1;
// A library that never finishes loading is reported, not waited for forever.
constexpr qint64 kGiveUpMs = 60000;

// A library of kJigsaws copies of the shipped samples in a scratch folder,
// and a game whose folders point there.
class TLibrary {
  public:
    TLibrary()
    {
        root_ = fs::temp_directory_path() / ("velor-bench-library-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (const char* d : {"jigs", "games", "thumb", "tmp"})
            fs::create_directories(root_ / d);
        G.FrontEnd = &quiet_;
        FILE_NAMES& f = G.Files;
        f.sExeDir = ExecutableDataDir();
        f.sUserJigDir = (root_ / "jigs").string() + "/";
        f.sSolveDir = (root_ / "games").string() + "/";
        f.sThumbDir = (root_ / "thumb").string() + "/";
        f.sTempBmp = (root_ / "tmp" / "temp.bmp").string();
        f.sTempSolve = (root_ / "tmp" / "temp.sv1").string();
        f.sAutoSave = (root_ / "tmp" / "autosaved.sv1").string();
        G.FitAreaW = 1900;
        G.FitAreaH = 1000;
        G.DefJigP.Level = 6;
        Ready = LoadLanguage(G, f.sExeDir + "language/english.lng");

        const std::vector<std::string> samples = {
            "aqua",         "autumn",       "by-the-water",   "colorful-cups",
            "evening-glow", "fallen-leaf",  "fresh-flower",   "garden",
            "grey",         "lady-bird",    "one-stands-out", "path",
            "rain-drops",   "safe-landing", "two-wings",      "yellow-flower"};
        for (int i = 0; i < kJigsaws && Ready; ++i) {
            std::error_code ec;
            fs::copy_file(f.sExeDir + "jigsaws/" +
                              samples[static_cast<size_t>(i) % samples.size()] + ".vlr",
                          f.sUserJigDir + "jigsaw-" + std::to_string(1000 + i) + ".vlr", ec);
            Ready = !ec;
        }
    }
    ~TLibrary()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;

    TGame G;
    bool Ready = false;

  private:
    fs::path root_;
    TSilentFrontEnd quiet_;
};

bool AllLoaded(const QListWidget* list)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(kImageRole).toInt() == 0)
            return false;
    return true;
}

void BM_OpenDialogWithALibraryOf300(benchmark::State& state)
{
    TLibrary library;
    if (!library.Ready) {
        state.SkipWithError("the sample jigsaws or the language file are missing");
        return;
    }
    double made = 0, shown = 0, thumbnails = 0, longest = 0, loading = 0, items = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        TDirView d(library.G);
        const qint64 madeAt = clock.elapsed();
        d.Activate(TDirView::MODE_OPEN, {});
        d.show();
        QApplication::processEvents();
        const qint64 shownAt = clock.elapsed();
        // The loader runs from the dialog's timer between the player's
        // events; each turn of the event loop is a time it does not answer.
        qint64 pause = 0;
        while (!AllLoaded(d.LV_Jigs) && clock.elapsed() < kGiveUpMs) {
            QElapsedTimer step;
            step.start();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            pause = std::max(pause, step.elapsed());
        }
        const qint64 allAt = clock.elapsed();
        if (!AllLoaded(d.LV_Jigs)) {
            state.SkipWithError("the thumbnails did not all load");
            break;
        }
        d.hide();
        state.SetIterationTime(static_cast<double>(allAt) / 1000.0);

        // The loading work alone, without the timer's waits, in a fresh
        // dialog (its cache is empty again).
        TDirView fresh(library.G);
        fresh.Activate(TDirView::MODE_OPEN, {});
        fresh.T_AddItem->stop();
        QElapsedTimer work;
        work.start();
        int count = 0;
        while (fresh.LoadNextThumb())
            ++count;
        const qint64 workMs = work.elapsed();
        fresh.hide();

        made += static_cast<double>(madeAt);
        shown += static_cast<double>(shownAt - madeAt);
        thumbnails += static_cast<double>(allAt - shownAt);
        longest = std::max(longest, static_cast<double>(pause));
        loading += static_cast<double>(workMs);
        items = count;
    }
    if (state.error_occurred())
        return;
    // Milliseconds: the first four per run, the longest pause over all runs.
    const double runs = static_cast<double>(state.iterations());
    state.counters["made_ms"] = made / runs;
    state.counters["shown_ms"] = shown / runs;
    state.counters["all_thumbnails_ms"] = thumbnails / runs;
    state.counters["loading_alone_ms"] = loading / runs;
    state.counters["longest_pause_ms"] = longest;
    state.counters["items"] = items;
}

// A few runs show whether the figures settle; the library is copied once.
BENCHMARK(BM_OpenDialogWithALibraryOf300)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
