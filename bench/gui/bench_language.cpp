// A language switch at run time: the main window with a sample game in
// play (which redraws the field) and the info dialog open, every form
// translated again, as OK in the options dialog does it. Alternates German
// and English.
//   velor_gui_bench_language [--benchmark_repetitions=N]
#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/game.h"
#include "app/paths.h"
#include "gui/infodialog.h"
#include "gui/mainwindow.h"
#include "tests/gui/samplegame.h"
#include "ui/lang.h"

namespace {

void BM_LanguageSwitch(benchmark::State& state)
{
    TGame g;
    TMainWindow w(g, ExecutableDataDir());
    w.resize(1280, 800);
    w.show();
    w.AfterShow();
    if (!OpenSample(w, g, "aqua.vlr", 4, true)) {
        state.SkipWithError("no sample game");
        return;
    }
    w.InfoDialog()->show();
    QApplication::processEvents();
    bool german = false;
    for (auto _ : state) {
        german = !german;
        const std::string lang = german ? "german" : "english";
        if (!LoadLanguage(g, LangFilePath(g.Files, lang))) {
            state.SkipWithError("language file missing");
            return;
        }
        g.Lang.sCurLang = lang;
        w.TranslateForms();
        QApplication::processEvents();
    }
    w.InfoDialog()->hide();
}
BENCHMARK(BM_LanguageSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // A scratch home: the window's first run copies the samples there and
    // its settings land there, not in the player's own.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"})
        ::unsetenv(v);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
