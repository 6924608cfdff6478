// A new game from a jigsaw file: read, fit, seed, cut, turn, spread, looks;
// then the start of play shared with reopened games.
#include "app/newgame.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "app/game.h"
#include "base/errorkeys.h"
#include "base/shell.h"
#include "base/text.h"
#include "cutting/cut.h"
#include "cutting/looks.h"
#include "cutting/rotate.h"
#include "cutting/shapes.h"
#include "files/jigfile.h"
#include "files/savegame.h"
#include "platform/collate.h"
#include "platform/fileid.h"
#include "platform/picture.h"
#include "play/commands.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "play/undo.h"
#include "play/win.h"

namespace {

// Halves go to the even neighbour, as the default rounding mode does.
int32_t RoundEven(double v)
{
    // nearbyint follows the current rounding mode; with the default one, 2.5 gives 2 and 3.5 gives
    // 4.
    return static_cast<int32_t>(std::nearbyint(v));
}

double NowDays()
{
    using namespace std::chrono;
    // Seconds since the clock's epoch divided by 86400, keeping the fraction: 43200 seconds give
    // 0.5.
    return duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0;
}

// The window holding every piece, or WIN_NONE when they are spread over
// several.
int32_t OnlyWindowOfPieces(const TGame& g)
{
    // With no pieces there is no window to name; otherwise every piece is compared against the
    // first one's window.
    const int32_t n = PieceCount(g);
    if (n == 0)
        return WIN_NONE;
    const int32_t w = g.Pieces[0].window;
    for (int32_t i = 1; i < n; ++i)
        if (g.Pieces[static_cast<size_t>(i)].window != w)
            return WIN_NONE;
    return w;
}

// A new game that failed half-way: the old one is gone already, so there
// is no game to play or save.
void DropHalfOpenedGame(TGame& g)
{
    g.bBusy = false;
    g.Files.bJigLoaded = false;
    // The game commands are switched off so that nothing can play or save the empty field.
    EnableGameCommands(g, false);
}

void FixSeed(TGame& g, const std::string& seedText)
{
    int32_t seed = 0;
    // Without usable seed text the generator is not reseeded; the game records the generator's
    // current state as its seed.
    if (!seedText.empty() && ParseSeed(seedText, seed)) {
        g.CurJigP.GameSeed = seed;
        g.Rnd.Seed(static_cast<uint32_t>(seed));
    } else {
        g.CurJigP.GameSeed = static_cast<int32_t>(g.Rnd.state);
    }
}

} // namespace

bool ParseSeed(const std::string& text, int32_t& seed)
{
    // At most 12 characters, an optional sign, then digits only, so leading spaces are refused
    // even though strtoll would skip them. "+" alone fails at the next check, and "2147483648"
    // parses but fails the range check.
    if (text.empty() || text.size() > 12)
        return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size())
        return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    seed = static_cast<int32_t>(v);
    return true;
}

void SpreadPieces(TGame& g, int32_t window, bool grid)
{
    const int32_t n = PieceCount(g);
    const int32_t frame = FramePiece(g);
    const JIG_P& p = g.CurJigP;
    // Counts the members of each group, leaving out the frame; only pieces that are alone in their
    // group and on the given window are moved, so joined clusters and the frame keep their places.
    std::unordered_map<int32_t, int32_t> groupSize;
    for (int32_t i = 0; i < n; ++i)
        if (i != frame)
            ++groupSize[g.Pieces[static_cast<size_t>(i)].group];
    std::vector<int32_t> loose;
    for (int32_t i = 0; i < n; ++i) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        if (i != frame && t.window == window && groupSize[t.group] == 1)
            loose.push_back(i);
    }
    const int32_t count = static_cast<int32_t>(loose.size());
    if (count == 0)
        return;
    const int32_t sideW = g.Field.SideW, sideH = g.Field.SideH;
    if (grid) {
        // Swaps each slot with one picked by Random(count), so that grid positions do not follow
        // piece numbers.
        for (int32_t j = 0; j < count; ++j)
            std::swap(loose[static_cast<size_t>(j)],
                      loose[static_cast<size_t>(g.Rnd.Random(count))]);
        const int32_t fw = std::max(FieldW(g), 1), fh = std::max(FieldH(g), 1);
        // The column count follows the field's aspect. With 10 pieces on a square field, sqrt(10)
        // rounds to 3 columns and 10 / 3 gives 3 rows; 9 cells are too few, and since 3 * 4 is not
        // less than 3 * 4, a fourth row is added instead of a fourth column.
        int32_t c =
            std::max(RoundEven(std::sqrt(static_cast<double>(int64_t{count} * fw / fh))), 1);
        int32_t r = count / c;
        if (int64_t{c} * r < count) {
            if (int64_t{r} * (c + 1) < int64_t{c} * (r + 1))
                ++c;
            else
                ++r;
        }
        // Keeps the row divisor used below at least 1; c is kept at least 1 by the max above.
        r = std::max(r, 1);
        for (int32_t j = 0; j < count; ++j) {
            TILE_P& t = g.Pieces[static_cast<size_t>(loose[static_cast<size_t>(j)])];
            // Columns divide the side width inside the margins evenly: with c = 3, sideW = 1000
            // and MarginS = 20, the x values are 20, 340 and 660. The 64-bit products avoid
            // overflow.
            t.x = static_cast<int32_t>(int64_t{j % c} * (sideW - 2 * p.MarginS) / c) + p.MarginS;
            t.y = static_cast<int32_t>(int64_t{j / c} * (sideH - 2 * p.MarginS) / r) + p.MarginS;
        }
    } else {
        for (int32_t j = 0; j < count; ++j) {
            TILE_P& t = g.Pieces[static_cast<size_t>(loose[static_cast<size_t>(j)])];
            // Each x is MarginS plus a random offset whose bound is sideW − 4·MarginS − TileS,
            // leaving room at the right for a tile and for the margins.
            t.x = g.Rnd.Random(sideW - 4 * p.MarginS - p.TileS) + p.MarginS;
            t.y = g.Rnd.Random(sideH - 4 * p.MarginS - p.TileS) + p.MarginS;
        }
    }
}

bool BuildGameFromPicture(TGame& g)
{
    JIG_P& p = g.CurJigP;
    // The played picture is the top-left ImageW x ImageH part of the loaded one, so the loaded
    // picture must be at least that large.
    if (g.LoadBmp.width < p.ImageW || g.LoadBmp.height < p.ImageH ||
        !BmpCreate24(g.PicBmp[0], p.ImageW, p.ImageH))
        return false;
    BmpCopyBlt(g.PicBmp[0], 0, 0, p.ImageW, p.ImageH, g.LoadBmp, 0, 0);
    // From here on only the played picture is used.
    BmpFree(g.LoadBmp);
    AllocPieces(g, p.TotalTileNum + 1);
    ProgressStep(g);

    // The profiles are loaded at the first cut only; while they stay empty, every later cut tries
    // to load them again.
    if (g.KnobProfiles.width == 0)
        LoadKnobProfiles(g.Files.sExeDir + "resources/", g.KnobProfiles);
    TMessages messages;
    const TCutJob job = CutJobOf(g, &messages);
    const TCutResult cut = CutJigsaw(job);
    // The cut's messages are shown whatever the result; only CUT_IMPOSSIBLE ends the build.
    ShowMessages(g, messages);
    if (cut == CUT_IMPOSSIBLE)
        return false;
    MakeRotations(job);

    const int32_t n = PieceCount(g);
    for (int32_t k = 0; k < n; ++k) {
        TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        // Each piece starts as its own group on side 0, turned by Random(4) quarter turns when
        // Rotate is set. PieceRecalc runs after these fields are set.
        t.group = k;
        t.window = MW_SIDE0;
        t.rotation = p.Rotate ? static_cast<uint8_t>(g.Rnd.Random(4)) : 0;
        t.selected = false;
        PieceRecalc(job, k);
    }
    // Every piece is still alone in its group at this point, so all of them except the frame get
    // spread.
    SpreadPieces(g, MW_SIDE0, p.SpreadOut != 0);
    const int32_t frame = FramePiece(g);
    if (frame >= 0) {
        TILE_P& t = g.Pieces[static_cast<size_t>(frame)];
        // The frame is centred and never turned: with a 1600 wide side and a 1200 wide image it
        // sits at x = 200.
        t.x = (g.Field.SideW - p.ImageW) / 2;
        t.y = (g.Field.SideH - p.ImageH) / 2;
        t.rotation = 0;
        PieceRecalc(job, frame);
    }
    SortPieces(g, false);
    BuildLooks(job);
    // A new game starts with all four pockets empty and hidden.
    for (int32_t w = MW_POCKET0; w <= MW_POCKET3; ++w) {
        g.Field.win[w].jigCount = 0;
        WinSetVisible(g, w, false);
        PocketCaption(g, w);
        WinUpdateExtent(g, w);
    }
    g.Field.weight.weighted = -1;
    FieldMouseCancel(g);
    return true;
}

bool OpenJigsaw(TGame& g, const std::string& path, const std::string& seedText)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || !HasExtension(path, g.Files.sJigExt))
        return false;

    // The progress maximum grows with the extra steps that rotation and the emboss or wood looks
    // add.
    const bool looks = g.Opt.EmbossStyle != 0 || g.Opt.WoodStyle != 0;
    int32_t steps = 13;
    if (g.DlgJigP.Rotate)
        steps += 6;
    if (looks)
        steps += g.DlgJigP.Rotate ? 4 : 1;
    TProgressScope progress(g, LangText(g.Lang, "Main Form", "Prog_OpenJig"), steps);

    // Until the picture is read, decoded and fitted nothing of the running
    // game is touched: a jigsaw that fails to open leaves it in play, as a
    // saved game that fails to open does.
    auto refuse = [&](const TMessage& error) {
        // The progress panel is ended before the error is shown, so it does not stay on screen
        // under the message box.
        progress.End();
        ShowMessage(g, error);
        return false;
    };
    TJigRead read;
    // A read that fails without giving a reason is reported with the load form's general message.
    if (!ReadJigsaw(g, path, JIG_OPEN, read))
        return refuse(read.Error.Empty() ? TMessage::Keyed("Load/Save Form", "L_Comment", {},
                                                           MSG_OK | MSG_ICONERROR)
                                         : read.Error);
    ProgressStep(g);

    TMessage error;
    const bool decoded = DecodePictureFile(g.Files.sTempBmp, g.LoadBmp, &error);
    // The temporary picture is removed whether or not decoding worked; a failure to remove it is
    // ignored.
    std::filesystem::remove(g.Files.sTempBmp, ec);
    if (!decoded)
        return refuse(error);
    // FitPicture works on a copy of the dialog's settings; CurJigP takes the fitted copy only
    // after every check has passed.
    JIG_P fitted = g.DlgJigP;
    if (!FitPicture(g.LoadBmp, g.DlgJigP, fitted)) {
        BmpFree(g.LoadBmp);
        return refuse(ErrorMessage(MS_NoMemoryForPicture));
    }
    // A game that could never be saved and read back is refused before it
    // is played, not at its first save.
    TMessage tooLarge;
    if (!SavedGameFits(g.LoadBmp.width, g.LoadBmp.height, &tooLarge)) {
        BmpFree(g.LoadBmp);
        return refuse(tooLarge);
    }

    // From here on the new game replaces the old one.
    g.Files.bJigLoaded = false;
    // bJigLoaded was cleared on the line above, so if the build below fails, StartGame sees false
    // and does not try to bring back the old game's windows.
    g.CurJigP = fitted;
    g.InfoText = read.Info;
    if (g.SelThumbBmp.width > 0)
        BmpCopyFromBitmap(g.StoreThumb, g.SelThumbBmp);
    else
        BmpFree(g.StoreThumb);
    SetSideSize(g, g.LoadBmp.width, g.LoadBmp.height);
    ProgressStep(g);
    SetThumbSize(g, g.LoadBmp.width, g.LoadBmp.height);
    ProgressStep(g);
    // The seed is fixed before the cut, so rotations and the spread both draw from the seeded
    // generator.
    FixSeed(g, seedText);

    // This failure comes after the old game was replaced, so the pieces are freed and the
    // half-built game is dropped instead of kept.
    if (!BuildGameFromPicture(g)) {
        FreePieces(g);
        progress.End();
        DropHalfOpenedGame(g);
        return false;
    }
    progress.End();
    g.Files.sJig = path;
    g.Files.sJigName = std::filesystem::path(path).stem().string();
    // A new jigsaw has no saved-game file yet, so the first Save asks for a name.
    g.Files.sSolve.clear();
    g.Files.bJigLoaded = true;
    return true;
}

bool StartGame(TGame& g, const std::string& path, const std::string& seedText)
{
    TField& f = g.Field;
    // Pockets, thumbnail and glass are hidden while a file opens; their earlier visibility is kept
    // so a failed open can restore them.
    bool pocketShown[4] = {};
    for (int32_t w = MW_POCKET0; w <= MW_POCKET3; ++w) {
        pocketShown[w - MW_POCKET0] = f.win[w].visible;
        if (f.win[w].visible)
            PocketShow(g, w, false);
    }
    const bool thumbShown = f.win[MW_THUMB].visible;
    const bool glassShown = f.glass.win.visible;
    WinSetVisible(g, MW_THUMB, false);
    WinSetVisible(g, WIN_GLASS, false);

    // A file that fails to open changed nothing: the game on the field goes
    // on as it was, with its windows back.
    auto keepPlaying = [&]() {
        g.bBusy = false;
        for (int32_t w = MW_POCKET0; w <= MW_POCKET3; ++w)
            if (pocketShown[w - MW_POCKET0]) {
                WinSetVisible(g, w, true);
                PocketUpdate(g, w);
            }
        WinSetVisible(g, MW_THUMB, thumbShown);
        WinSetVisible(g, WIN_GLASS, glassShown);
        RequestFullRedraw(g);
        return false;
    };

    int32_t first = MW_SIDE0;
    const bool saved = HasExtension(path, g.Files.sSolveExt);
    if (HasExtension(path, g.Files.sJigExt)) {
        if (!OpenJigsaw(g, path, seedText))
            return g.Files.bJigLoaded ? keepPlaying() : false;
    } else if (saved) {
        TSaveRead read;
        if (!ReadSavedGame(g, path, SAVE_OPEN, read,
                           LangText(g.Lang, LS_MAIN_FORM, "Prog_OpenJig"))) {
            ShowMessage(g, read.Error);
            return keepPlaying();
        }
        for (int32_t w = MW_SIDE0; w <= MW_POCKET3; ++w)
            KeepJigsOnField(g, w, false);
        // A saved game opens on side 1 only when every piece lies there; spread pieces (WIN_NONE)
        // and anything else open on side 0.
        first = OnlyWindowOfPieces(g);
        if (first != MW_SIDE1)
            first = MW_SIDE0;
    } else {
        return false;
    }

    SortPieces(g, false);
    // Only a file that opened enters the recent list.
    AddRecent(g, path);
    BeginPlay(g, first);
    // BeginPlay clears hasSelection, so it is set again afterwards from the pieces' own flags; the
    // loop stops at the first selected piece.
    if (saved) {
        // A game autosaved in the middle of a selection keeps it.
        const int32_t n = PieceCount(g);
        for (int32_t i = 0; i < n && !f.hasSelection; ++i)
            f.hasSelection = g.Pieces[static_cast<size_t>(i)].selected;
    }
    if (thumbShown) {
        // A thumbnail that was showing comes back at the top-left corner, in front of the other
        // windows.
        WinMoveTo(f.win[MW_THUMB], 0, 0);
        WinSetVisible(g, MW_THUMB, true);
        WinBringToFront(g, MW_THUMB);
    }
    if (glassShown)
        WinSetVisible(g, WIN_GLASS, true);
    RequestFullRedraw(g);
    return true;
}

void BeginPlay(TGame& g, int32_t first)
{
    TField& f = g.Field;
    SortPieces(g, false);
    RenderThumb(g);
    for (int32_t w = MW_POCKET0; w <= MW_POCKET3; ++w) {
        TMyWin& pocket = f.win[w];
        // Pockets may grow at most to the size of a side.
        pocket.maxClientW = f.SideW;
        pocket.maxClientH = f.SideH;
        WinUpdateFrameLimits(pocket);
        WinSetClientSize(pocket, false);
    }
    ShowSide(g, first);
    NormaliseBackgrounds(g);

    FieldMouseCancel(g);
    UndoClear(g);
    f.dragged = -1;
    f.hasSelection = false;
    f.winAction = TWinAction{};
    f.star.step = -1;
    // A game being started is not solved yet, so the solved-image and arrange commands are
    // switched off.
    g.bSolved = false;
    MenuSetEnabled(g, MI_FileSaveImage, false);
    MenuSetEnabled(g, MI_GameArrange, false);
    ToolbarSetEnabled(g, BI_Arrange, false);
    RefreshWeightState(g);
    EnableGameCommands(g, true);
    MenuSetEnabled(g, MI_FileSave, true);
    MenuSetEnabled(g, MI_FileSaveAs, true);
    RequestFullRedraw(g);

    g.bModified = false;
    g.bAutoSaveDue = false;
    // The autosave clock restarts now, so the first autosave interval counts from the start of
    // play.
    g.AutoSave_dLast = NowDays();
}

void AddRecent(TGame& g, const std::string& path)
{
    // An empty path is ignored and the list is left as it is.
    if (path.empty())
        return;
    // One entry per file; names that differ only in case are two files.
    int32_t found = -1;
    // Looks at no more than 4 entries, even if LastFileNum says there are more.
    for (int32_t i = 0; i < g.LastFileNum && i < 4; ++i)
        if (SamePath(g.LastFiles[i].sPath, path)) {
            found = i;
            break;
        }
    // Entries above the old position move down one place. If the file was at index 2, entries 0
    // and 1 move to 1 and 2 and entry 3 stays. A new file pushes all entries down, drops the one
    // at index 3, and the count grows up to 4.
    const int32_t last = found < 0 ? 3 : found;
    for (int32_t i = last; i > 0; --i)
        g.LastFiles[i] = g.LastFiles[i - 1];
    g.LastFiles[0] = {path, FileNameOf(path)};
    if (found < 0)
        g.LastFileNum = std::min(g.LastFileNum + 1, 4);
    UpdateRecentItems(g);
}

void UpdateRecentItems(TGame& g)
{
    // The count is clamped, so a bad stored value cannot reach past the four menu items.
    const int32_t n = std::clamp(g.LastFileNum, 0, 4);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t item = MI_FileLast0 + i;
        // Captions read "&1. name", where the & marks the menu access key.
        MenuSetCaption(g, item, "&" + std::to_string(i + 1) + ". " + g.LastFiles[i].sName);
        g.Menu.items[item].visible = true;
        MenuSetEnabled(g, item, true);
    }
    // The separator is shown only when there is at least one recent file.
    g.Menu.items[MI_FileLastSep].visible = n > 0;
    if (g.FrontEnd)
        g.FrontEnd->UiChanged();
}
