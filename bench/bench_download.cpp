// A batch of 24 jigsaws downloaded from a local site, as the dialog's "New
// Jigsaws" runs it: each archive fetched over HTTP from the test web server,
// unpacked, checked and installed. Wall time, since most of it is waiting
// on the server and the disk. The archives hold the sample jigsaws.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "library/dnsession.h"
#include "tests/support/archives.h"
#include "tests/support/webserver.h"

namespace fs = std::filesystem;

namespace {

// Archives per batch; with fewer sample jigsaws than this, the samples repeat in turn.
constexpr int BATCH = 24;

void BM_DownloadBatch24(benchmark::State& state)
{
    TServedFolder served("bench-download");
    const fs::path root = served.Folder();
    fs::create_directories(root / "site");
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "Jigsaws");
    std::vector<fs::path> samples;
    for (const auto& e : fs::directory_iterator(fs::path(VELOR_SOURCE_DIR) / "data" / "jigsaws"))
        if (e.path().extension() == ".vlr")
            samples.push_back(e.path());
    // Sorted because directory_iterator gives no fixed order, so the batch is the same in every
    // run.
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) {
        state.SkipWithError("no sample jigsaws");
        return;
    }
    // The site's info.dat, one line naming zip as the extension, matching the archives written
    // below.
    std::ofstream(root / "site" / "info.dat") << "ext: zip\n";
    std::vector<std::string> names;
    int64_t bytes = 0;
    for (int i = 0; i < BATCH; ++i) {
        // Samples are used in turn: with 5 samples, jigsaw7 is sample 7 % 5 = 2.
        std::ifstream in(samples[static_cast<size_t>(i) % samples.size()], std::ios::binary);
        std::vector<uint8_t> jig((std::istreambuf_iterator<char>(in)), {});
        const std::string name = "jigsaw" + std::to_string(i);
        // Each zip holds one entry, the name plus .vlr, with the sample's bytes.
        const std::vector<uint8_t> zip = MakeArchive(TTestArchive::Zip, {{name + ".vlr", jig}});
        std::ofstream(root / "site" / (name + ".zip"), std::ios::binary)
            .write(reinterpret_cast<const char*>(zip.data()),
                   static_cast<std::streamsize>(zip.size()));
        // Sum of archive sizes, reported as archiveMB by dividing by 1 << 20 = 1,048,576.
        bytes += static_cast<int64_t>(zip.size());
        names.push_back(name);
    }
    // The server starts only after the site is written; on failure Why() supplies the skip
    // message.
    if (!served.Start()) {
        state.SkipWithError(served.Why().c_str());
        return;
    }
    TDnSite site;
    site.host = "127.0.0.1:" + std::to_string(served.Server().Port("http"));
    site.siteDir = "files/site/";
    TDnFolders folders;
    folders.tempDir = (root / "tmp").string() + "/";
    folders.userJigDir = (root / "Jigsaws").string() + "/";
    int installed = 0;
    for (auto _ : state) {
        // Removing the installed jigsaws is untimed, so every iteration installs all of them
        // afresh; fs::remove just returns false for a file that is not there.
        state.PauseTiming();
        for (const std::string& name : names)
            fs::remove(root / "Jigsaws" / (name + ".vlr"));
        state.ResumeTiming();
        // A new session and HTTP client each iteration, so their setup is part of the time.
        TDnSession session(THttpClient::Create());
        session.BeginVisit();
        session.SetSite(site);
        TMessage warning;
        if (session.LoadDnInfo(warning) != DN_INFO_OK) {
            state.SkipWithError("no description");
            break;
        }
        // Reset per iteration, so the counter reports the last batch alone, 24 when every jigsaw
        // was installed.
        installed = 0;
        for (const std::string& name : names)
            installed += session.DownloadJigsaw(name, folders, false).installed;
    }
    state.counters["installed"] = installed;
    state.counters["archiveMB"] = static_cast<double>(bytes) / (1 << 20);
}
// Three iterations only, since each one is a full batch of network and disk work.
BENCHMARK(BM_DownloadBatch24)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
