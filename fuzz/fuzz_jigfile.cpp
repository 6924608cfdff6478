// The jigsaw file reader: any file reads in all three modes without a fault,
// or is refused with a message and leaves the dialog's parameters as they were.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "app/game.h"
#include "files/jigfile.h"

namespace {

struct TFuzzFiles {
    std::string dir;
    std::string jig;
    TGame g;

    TFuzzFiles()
    {
        dir = (std::filesystem::temp_directory_path() /
               ("velor-fuzz-jigfile-" + std::to_string(::getpid())))
                  .string();
        std::filesystem::create_directories(dir);
        jig = dir + "/input.vlr";
        g.Files.sTempBmp = dir + "/~vjtemp.bmp";
        g.FitAreaW = 1200;
        g.FitAreaH = 800;
    }
    ~TFuzzFiles()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void CheckThumb(const TJigRead& r)
{
    if (r.Thumb.width <= 0 || r.Thumb.height <= 0 || r.Thumb.bytesPerPixel != 3)
        std::abort();
    // Every row is readable: a short one would show up under ASan here.
    static volatile uint32_t sink;
    for (int32_t y = 0; y < r.Thumb.height; y++) {
        const uint8_t* row = BmpRowPtr(r.Thumb, y);
        sink = sink + row[0] + row[r.Thumb.width * 3 - 1];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TFuzzFiles files;
    TGame& g = files.g;
    std::FILE* f = std::fopen(files.jig.c_str(), "wb");
    if (!f)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);

    g.DlgJigP = JIG_P{};
    const JIG_P before = g.DlgJigP;
    TJigRead thumb;
    if (ReadJigsaw(g, files.jig, JIG_THUMB_ONLY, thumb))
        CheckThumb(thumb);
    else if (thumb.Error.key.empty())
        std::abort();
    if (std::memcmp(&g.DlgJigP, &before, sizeof before) != 0)
        std::abort();

    TJigRead examined;
    if (!ReadJigsaw(g, files.jig, JIG_EXAMINE, examined)) {
        if (examined.Error.key.empty() || std::memcmp(&g.DlgJigP, &before, sizeof before) != 0)
            std::abort();
        return 0;
    }
    CheckThumb(examined);
    const JIG_P& p = g.DlgJigP;
    if (p.ImageW <= 0 || p.ImageH <= 0 || p.FitW <= 0 || p.FitH <= 0 || p.FitW > p.ImageW ||
        p.FitH > p.ImageH || p.SideOfs[0] < JIG_HEADER_SIZE + 4 ||
        static_cast<size_t>(p.SideOfs[0]) > size)
        std::abort();

    TJigRead opened;
    if (!ReadJigsaw(g, files.jig, JIG_OPEN, opened)) {
        if (opened.Error.key.empty())
            std::abort();
        return 0;
    }
    // The picture left for decoding is at most what the file held.
    std::error_code ec;
    if (std::filesystem::file_size(g.Files.sTempBmp, ec) > size || ec)
        std::abort();
    return 0;
}
