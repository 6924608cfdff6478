/*
 * Carries out the File menu commands: opening, saving, saving as, downloading, and saving a
 * picture of the assembled jigsaw. Open, save, save as and download hold the game's busy flag
 * through TBusyGuard and drop any selection first. Opening goes through ConfirmSaveChanges, which
 * may itself save or ask for a name. Dialogs come from g.FrontEnd, and a command without one does
 * nothing. BuildSolvedImage paints every piece into one bitmap with two caption lines below it,
 * and SaveSolvedImage writes that bitmap to a BMP file.
 */
#include "app/filecmds.h"

#include <ctime>
#include <filesystem>
#include <vector>

#include "app/game.h"
#include "app/newgame.h"
#include "base/busy.h"
#include "base/errorkeys.h"
#include "base/text.h"
#include "files/savegame.h"
#include "platform/bmpfile.h"
#include "platform/canvas.h"
#include "platform/fileid.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "play/win.h"
#include "ui/lang.h"

namespace fs = std::filesystem;

namespace {

void DropSelection(TGame& g)
{
    if (!g.Field.hasSelection)
        return;
    DeselectAll(g);
    Redraw(g);
}

// The autosave file is not the player's own: saving never goes there
// without being asked for a name. Only that very path is the autosave; a
// game saved as "Autosaved.sv1" beside it is an ordinary one.
void ForgetAutoSaveAsTarget(TGame& g)
{
    // Clearing sSolve sends the next save to the name dialog instead of the autosave file.
    if (SamePath(g.Files.sSolve, g.Files.sAutoSave))
        g.Files.sSolve.clear();
}

// The info text's non-blank lines, each followed by three spaces.
std::string InfoLine(const std::string& info)
{
    std::string line;
    size_t start = 0;
    // Using <= lets the text after the last newline, even an empty one, be examined, so an empty
    // info gives one blank part and "Unknown image". For "Title\r\n\nBy me" the result is "Title
    // By me   ".
    while (start <= info.size()) {
        size_t end = info.find('\n', start);
        if (end == std::string::npos)
            end = info.size();
        std::string part = info.substr(start, end - start);
        if (!part.empty() && part.back() == '\r')
            part.pop_back();
        if (!IsBlankText(part))
            line += part + "   ";
        start = end + 1;
    }
    return line.empty() ? std::string("Unknown image") : line;
}

// Text drawn piece after piece on one line.
struct TLineWriter {
    TCanvas& canvas;
    int32_t x;
    int32_t y;
    void Put(const std::string& text, int32_t colour, bool bold)
    {
        canvas.SetFont(FONT, FONT_PIXELS, bold);
        canvas.TextOut(x, y, text, colour);
        // Each piece advances x by its own width, so the next piece, bold or not, continues where
        // the last one ended.
        x += canvas.TextWidth(text);
    }
    static constexpr const char* FONT = "MS Shell Dlg 2";
    static inline const int32_t FONT_PIXELS = FontPointsToPixels(10);
};

} // namespace

bool ConfirmSaveChanges(TGame& g)
{
    // Returns true when the caller may go on: nothing to save, the player declined, or the save
    // worked. Cancel, any other answer, or a failed save returns false.
    if (!g.bModified)
        return true;
    const int answer = ShowMsg(g, LangText(g.Lang, LS_MAIN_FORM, "Q_SaveChanges"),
                               MSG_YESNOCANCEL | MSG_ICONQUESTION);
    if (answer == ANSWER_NO)
        return true;
    if (answer != ANSWER_YES)
        return false;
    ForgetAutoSaveAsTarget(g);
    // With no file of its own yet, or only the autosave, the game is saved through the name
    // dialog.
    if (g.Files.sSolve.empty())
        return SaveAsCommand(g);
    // A game saved on the way out is the one to go on with next time.
    if (!SaveGame(g, g.Files.sSolve, false))
        return false;
    AddRecent(g, g.Files.sSolve);
    return true;
}

bool OpenCommand(TGame& g, const std::string& path, bool direct)
{
    // Every command holds bBusy while it runs, so the autosave waits.
    TBusyGuard busy(g.bBusy);
    DropSelection(g);
    if (!ConfirmSaveChanges(g))
        return false;
    // A direct open, as from the recent files, starts at once only when the file exists, has the
    // save extension and reads back in examine mode. Anything else falls through to the dialog
    // with that path proposed.
    if (direct && IsRegularFile(path) && HasExtension(path, g.Files.sSolveExt)) {
        TSaveRead examined;
        if (ReadSavedGame(g, path, SAVE_EXAMINE, examined))
            return StartGame(g, path);
    }
    std::string chosen = path;
    // With no path given, the dialog proposes the current saved game, otherwise the current
    // jigsaw, whichever file exists.
    if (chosen.empty())
        chosen = IsRegularFile(g.Files.sSolve) ? g.Files.sSolve
                 : IsRegularFile(g.Files.sJig) ? g.Files.sJig
                                               : std::string();
    // A missing front end, a cancelled dialog or an empty choice opens nothing; the dialog's seed
    // text is passed to StartGame.
    if (!g.FrontEnd || !g.FrontEnd->ShowOpenDialog(false, chosen) || chosen.empty())
        return false;
    return StartGame(g, chosen, g.FrontEnd->OpenDialogSeedText());
}

bool AfterDownload(TGame& g)
{
    const std::string& first = g.Files.sFirstDnJig;
    if (first.empty())
        return false;
    // The recorded name is turned into the jigsaw file by its extension, and nothing is asked
    // unless that file exists.
    const std::string path = ChangeExtension(first, g.Files.sJigExt);
    if (!IsRegularFile(path))
        return false;
    const TMessage ask =
        TMessage::Keyed("Download", "Q_OpenFirstJigsaw", {}, MSG_YESNO | MSG_ICONQUESTION);
    if (ShowMessage(g, ask) != ANSWER_YES)
        return false;
    DropSelection(g);
    // Not a direct open, so the file dialog appears with the new jigsaw proposed.
    return OpenCommand(g, path, false);
}

bool SaveAsCommand(TGame& g)
{
    TBusyGuard busy(g.bBusy);
    DropSelection(g);
    std::string path = g.Files.sSolve;
    if (!g.FrontEnd || !g.FrontEnd->ShowOpenDialog(true, path) || path.empty())
        return false;
    // A name without the extension would give a file the game cannot open.
    if (!HasExtension(path, g.Files.sSolveExt))
        path += g.Files.sSolveExt;
    if (!SaveGame(g, path, false))
        return false;
    // sSolve changes only after a successful save, so a failed Save As keeps the previous target.
    g.Files.sSolve = path;
    // Whoever asked for the name (the menu, Save, the question on closing),
    // the file now heads the recent files, so the next start goes on with it.
    AddRecent(g, path);
    return true;
}

bool SaveCommand(TGame& g)
{
    TBusyGuard busy(g.bBusy);
    DropSelection(g);
    ForgetAutoSaveAsTarget(g);
    const bool saved =
        !g.Files.sSolve.empty() ? SaveGame(g, g.Files.sSolve, false) : SaveAsCommand(g);
    if (saved)
        AddRecent(g, g.Files.sSolve);
    return saved;
}

std::string ShortDateToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // %x gives the locale's short date. strftime returns 0 when 64 bytes are too few, which gives
    // an empty text.
    const size_t n = std::strftime(text, sizeof text, "%x", &local);
    return std::string(text, n);
}

bool BuildSolvedImage(TGame& g, const std::string& dateText, TMyBmp& out)
{
    constexpr int32_t MARGIN = 1, LINE_H = 24, INDENT = 9, TEXT_TOP = 4;
    const TMyBmp& pic = g.PicBmp[0];
    const int32_t W = pic.width, H = pic.height;
    if (W <= 0 || H <= 0)
        return false;
    TMyBmp image;
    // The bitmap holds the picture with a one-pixel margin, then two 24-pixel text lines one pixel
    // apart, then a bottom margin. An 800 x 600 picture gives 802 x (600 + 2 + 48 + 1 + 1) = 802 x
    // 652.
    if (!BmpCreate24(image, W + 2 * MARGIN, H + 2 * MARGIN + 2 * LINE_H + 1 + MARGIN))
        return false;

    // Every piece at its place in the picture, as the field paints it
    // (looks and all) but without the selection's tint.
    const int32_t n = PieceCount(g);
    std::vector<bool> selected(static_cast<size_t>(n));
    // Each piece's selected flag is saved and cleared for the drawing, then restored afterwards,
    // so the player's selection is unchanged.
    for (int32_t k = 0; k < n; ++k) {
        TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        selected[static_cast<size_t>(k)] = t.selected;
        t.selected = false;
    }
    TMyRect whole;
    RectSetLTWH(whole, 0, 0, image.width, image.height);
    TMyWin place;
    place.client = whole;
    for (int32_t k = 0; k < n; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        place.id = t.window;
        // The scroll offsets are set from each piece's field position and its left and top in the
        // picture, so it is drawn at its picture place shifted by the margin.
        place.scrollX = t.x - (t.pieceLeft + MARGIN);
        place.scrollY = t.y - (t.pieceTop + MARGIN);
        DrawPiece(g, image, whole, place, k);
    }
    for (int32_t k = 0; k < n; ++k)
        g.Pieces[static_cast<size_t>(k)].selected = selected[static_cast<size_t>(k)];

    // For a 600-pixel picture the text lines start at rows 602 and 627, leaving the bitmap's last
    // row as the bottom margin.
    const int32_t line1 = H + 2 * MARGIN, line2 = line1 + LINE_H + 1;
    BmpFillRect(image, MARGIN, line1, W, LINE_H, 0xFFFFFF);
    BmpFillRect(image, MARGIN, line2, W, LINE_H, 0xFFFFFF);
    {
        TCanvas canvas(image);
        TLineWriter first{canvas, MARGIN + INDENT, line1 + TEXT_TOP};
        first.Put(InfoLine(g.InfoText), 0x000000, false);
        TLineWriter second{canvas, MARGIN + INDENT, line2 + TEXT_TOP};
        auto text = [&g](const char* key) { return LangText(g.Lang, LS_EXTRA, key); };
        second.Put(text("Img_AssembledFrom") + "  ", 0x000000, false);
        second.Put(std::to_string(g.CurJigP.TotalTileNum), 0x000000, true);
        second.Put("  " + text("Img_Pieces"), 0x000000, false);
        if (g.CurJigP.BorderStyle != 0)
            second.Put("  " + text("Img_WithBorder"), 0x808000, false);
        if (g.CurJigP.Rotate)
            second.Put("  " + text("Img_WithRotation"), 0xFF0000, false);
        canvas.SetFont(TLineWriter::FONT, TLineWriter::FONT_PIXELS, false);
        // The date is right-aligned 10 pixels from the bitmap's right edge on the second line.
        const int32_t dateX = image.width - 10 - canvas.TextWidth(dateText);
        canvas.TextOut(dateX, line2 + TEXT_TOP, dateText, 0x000000);
    }
    // The canvas went out of scope with its block, before the bitmap it drew on is moved into out.
    out = std::move(image);
    return true;
}

bool SaveSolvedImage(TGame& g)
{
    std::string path = g.Files.sPicturesDir + g.Files.sJigName + ".bmp";
    if (!g.FrontEnd || !g.FrontEnd->AskSaveImagePath(path) || path.empty())
        return false;
    TMyBmp image;
    if (!BuildSolvedImage(g, ShortDateToday(), image)) {
        ShowMessage(g, ErrorMessage(MS_SolvedImageNoMemory));
        return false;
    }
    TMessage error;
    if (!BmpWriteFile(path, image, &error)) {
        ShowMessage(g, error);
        return false;
    }
    return true;
}

// True means the item is a File command and was handled, whatever its outcome; false leaves any
// other item to the caller.
bool RunFileCommand(TGame& g, int32_t item)
{
    switch (item) {
    case MI_FileOpen:
        OpenCommand(g, {}, false);
        return true;
    case MI_FileDownload: {
        TBusyGuard busy(g.bBusy);
        DropSelection(g);
        // Cleared so that AfterDownload sees only a jigsaw from this dialog, and it runs only when
        // the dialog returns true.
        g.Files.sFirstDnJig.clear();
        if (g.FrontEnd && g.FrontEnd->ShowDownloadDialog())
            AfterDownload(g);
        return true;
    }
    case MI_FileSave:
        SaveCommand(g);
        return true;
    case MI_FileSaveAs:
        SaveAsCommand(g);
        return true;
    case MI_FileSaveImage:
        SaveSolvedImage(g);
        return true;
    case MI_FileLast0:
    case MI_FileLast1:
    case MI_FileLast2:
    case MI_FileLast3: {
        // The four recent items map to slots 0..3, and a slot at or beyond LastFileNum is ignored.
        const int32_t i = item - MI_FileLast0;
        if (i < g.LastFileNum)
            OpenCommand(g, g.LastFiles[i].sPath, true);
        return true;
    }
    default:
        return false;
    }
}
