// The saved-game reader: any file reads in all three modes without a fault;
// a refused file gives a reason and leaves the running game as it was; an
// accepted one is a game whose pieces all lie inside their cut maps.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/game.h"
#include "files/savegame.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/win.h"

namespace {

// One folder per process, named by pid, where each input is written over the last. The one TGame
// lives across all inputs, so a refused read is checked against whatever earlier inputs left. The
// folder is removed at exit.
struct TFuzzFiles {
    std::string dir;
    std::string path;
    TGame g;

    TFuzzFiles()
    {
        dir = (std::filesystem::temp_directory_path() /
               ("velor-fuzz-savegame-" + std::to_string(::getpid())))
                  .string();
        std::filesystem::create_directories(dir);
        path = dir + "/input.sv1";
        // Pointing the temp picture into the fuzz folder keeps an opened game's leftovers inside
        // it.
        g.Files.sTempBmp = dir + "/~vjtemp.bmp";
        // A play field without skins: the windows' geometry is all the
        // reader touches.
        MenuInit(g);
        WinInitAll(g);
        RectSetLTWH(g.Field.fieldRect, 0, 0, 800, 600);
        g.Opt.EmbossStyle = 1;
        g.Opt.WoodStyle = 2;
    }
    ~TFuzzFiles()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void CheckThumb(const TMyBmp& t)
{
    Check(t.width > 0 && t.height > 0 && t.bytesPerPixel == 3);
    static volatile uint32_t sink;
    for (int32_t y = 0; y < t.height; y++) {
        const uint8_t* row = BmpRowPtr(t, y);
        sink = sink + row[0] + row[t.width * 3 - 1];
    }
}

// The raw bytes of every piece, padding included. A refused open must leave them identical, and an
// empty table gives an empty vector.
std::vector<uint8_t> PieceBytes(const TGame& g)
{
    const auto* p = reinterpret_cast<const uint8_t*>(g.Pieces.data());
    return std::vector<uint8_t>(p, p + g.Pieces.size() * sizeof(TILE_P));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TFuzzFiles files;
    TGame& g = files.g;
    std::FILE* f = std::fopen(files.path.c_str(), "wb");
    Check(f != nullptr);
    Check(size == 0 || std::fwrite(data, 1, size, f) == size);
    std::fclose(f);

    // The dialog parameters must survive any thumb-only read, accepted or not, and any refused
    // examine.
    const JIG_P dlgBefore = g.DlgJigP;
    TSaveRead thumb;
    if (ReadSavedGame(g, files.path, SAVE_THUMB_ONLY, thumb))
        CheckThumb(thumb.Thumb);
    else
        Check(!thumb.Error.key.empty());
    Check(std::memcmp(&g.DlgJigP, &dlgBefore, sizeof dlgBefore) == 0);

    TSaveRead examined;
    if (!ReadSavedGame(g, files.path, SAVE_EXAMINE, examined)) {
        Check(!examined.Error.key.empty());
        Check(std::memcmp(&g.DlgJigP, &dlgBefore, sizeof dlgBefore) == 0);
        return 0;
    }
    CheckThumb(examined.Thumb);
    // An examined game's first side offset must point inside the file it came from.
    Check(g.DlgJigP.SideOfs[0] > 0 && static_cast<size_t>(g.DlgJigP.SideOfs[0]) <= size);

    const std::vector<uint8_t> piecesBefore = PieceBytes(g);
    const JIG_P jigBefore = g.CurJigP;
    TSaveRead opened;
    // A refused open must leave the running game whole: same pieces, same current jigsaw and no
    // game marked in progress.
    if (!ReadSavedGame(g, files.path, SAVE_OPEN, opened)) {
        Check(!opened.Error.key.empty());
        Check(PieceBytes(g) == piecesBefore);
        Check(std::memcmp(&g.CurJigP, &jigBefore, sizeof jigBefore) == 0);
        Check(!g.bProgress);
        return 0;
    }
    const int32_t n = PieceCount(g);
    Check(n == g.CurJigP.TotalTileNum);
    for (int32_t k = 0; k < n; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        // Rotation is checked before it indexes MaskBmp. Each piece's source rectangle must then
        // lie inside the mask of its rotation.
        Check(t.window <= MW_POCKET3 && t.rotation <= 3);
        const TMyBmp& m = g.MaskBmp[t.rotation];
        Check(m.width > 0 && t.srcX >= 0 && t.srcY >= 0 && t.srcX + t.curW <= m.width &&
              t.srcY + t.curH <= m.height);
        // Each neighbour and the weighted piece are -1 or an index below the piece count.
        for (const int16_t nb : t.neighbours)
            Check(nb >= -1 && nb < n);
    }
    Check(g.Field.weight.weighted >= -1 && g.Field.weight.weighted < n);
    return 0;
}
