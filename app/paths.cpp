#include "app/paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/game.h"
#include "library/dninstall.h"
#include "library/listfiles.h"
#include "platform/collate.h"
#include "platform/savefile.h"
#include "platform/xdg.h"

namespace fs = std::filesystem;

namespace {

// Stems of the per-process scratch files in the application data folder.
const char* const TEMP_BMP_STEM = "~vjtemp";
const char* const TEMP_EMF_STEM = "~temp";

std::string WithSlash(std::string dir)
{
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

void CreateFolder(const std::string& dir)
{
    std::error_code ec;
    fs::create_directory(dir, ec);
}

// For folders below the XDG ones: a fresh account may not have
// ~/Documents or ~/.local/share yet.
void CreateFolderChain(const std::string& dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
}

bool PathExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A name list is a few kilobytes; a larger file is not ours.
constexpr std::uintmax_t MAX_NAME_LIST_BYTES = 1024 * 1024;

bool IsPlainFileName(const std::string& name)
{
    return name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

} // namespace

std::string ExecutableDataDir()
{
    fs::path exe = ExecutableDir();
    if (exe.empty())
        return "./"; // no /proc: the working folder is the best guess
    std::error_code ec;
    if (fs::is_directory(exe / "jigsaws", ec))
        return WithSlash(exe.string());
    // Installed: the data folder is where the build put it relative to the
    // programs' folder (or absolute, when a packager chose so).
    return WithSlash((exe / VELOR_DATA_FROM_BIN).lexically_normal().string());
}

bool CopyIfMissing(const std::string& src, const std::string& dst, ISaveFaults* faults)
{
    if (src.empty() || dst.empty() || PathExists(dst))
        return false;
    std::error_code ec;
    if (!fs::is_regular_file(src, ec))
        return false;
    std::ifstream in(src, std::ios::binary);
    if (!in)
        return false;
    TSaveFile out(dst, faults);
    if (!out.Open())
        return false;
    std::vector<char> chunk(size_t{1} << 20);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto n = static_cast<size_t>(in.gcount());
        if (n > 0 && !out.Write(chunk.data(), n))
            return false;
    }
    if (in.bad() || !in.eof())
        return false;
    // A file that appeared at dst meanwhile is the player's: never replaced.
    return out.CommitNew();
}

std::vector<std::string> ReadNameList(const std::string& path)
{
    std::vector<std::string> lines;
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > MAX_NAME_LIST_BYTES)
        return lines;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return lines;
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);

    const char* blanks = " \t\r\n\v\f";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t first = line.find_first_not_of(blanks);
        if (first == std::string::npos)
            continue;
        line = line.substr(first, line.find_last_not_of(blanks) - first + 1);
        if (IsPlainFileName(line))
            lines.push_back(std::move(line));
    }
    return lines;
}

void SetupPaths(TGame& g, const std::string& exeDir)
{
    FILE_NAMES& f = g.Files;
    const std::string title = PRODUCT_TITLE;

    f.sExeDir = WithSlash(exeDir);
    f.sTempDir = WithSlash(TempDir());
    // Without a known home the user folders fall back to the temporary
    // folder rather than to paths built from nothing (the file system root).
    std::string docs = XdgDocumentsDir();
    f.sDocsDir = WithSlash(docs.empty() ? TempDir() : docs);
    std::string pictures = XdgPicturesDir();
    f.sPicturesDir = pictures.empty() ? f.sExeDir : WithSlash(pictures);
    std::string dataHome = XdgDataHome();
    f.sAppDataDir = WithSlash(dataHome.empty() ? TempDir() : dataHome) + title + "/";
    CreateFolderChain(f.sAppDataDir);
    f.sMakerDir = f.sDocsDir + "Orbane Games/";
    CreateFolderChain(f.sMakerDir);
    f.sUserDir = f.sMakerDir + title + "/";
    CreateFolder(f.sUserDir);

    f.sJig.clear();
    f.sSolve.clear();
    f.sSolveJigName.clear();
    f.sJigName.clear();
    f.sJigExt = ".vlr";
    f.sSolveExt = ".sv1";

    // Settings kept beside the program by an earlier installation are taken
    // over; the run still counts as the first one.
    f.sIniFile = f.sAppDataDir + "velor.ini";
    f.bFirstRun = !PathExists(f.sIniFile);
    CopyIfMissing(f.sExeDir + "velor.ini", f.sIniFile);

    f.sPicDat = f.sExeDir + "pic_velor.dat";
    f.sThumbDir = f.sExeDir + "thumb/";
    f.sJigDir = f.sExeDir + "jigsaws/";
    f.sUserJigDir = f.sUserDir + "Jigsaws/";
    CreateFolder(f.sUserJigDir);
    f.sJigDir2 = f.sExeDir + "jigsaws/";
    f.sSolveDir = f.sUserDir + "Saved Games/";
    CreateFolder(f.sSolveDir);

    f.sAutoSave = f.sSolveDir + "autosaved" + f.sSolveExt;
    if (f.bFirstRun)
        CopyIfMissing(f.sExeDir + "autosaved" + f.sSolveExt, f.sAutoSave);

    // Per process, so two games never decode into one file.
    f.sTempBmp = ProcessScratchPath(f.sAppDataDir, TEMP_BMP_STEM, ".bmp");
    f.sTempSolve = f.sSolveDir + "velor.svt";
    f.sTempEmf = ProcessScratchPath(f.sAppDataDir, TEMP_EMF_STEM, ".emf");
    f.sJigListTxt = f.sAppDataDir + "_jigsaws.txt";
    f.sHeaderTxt = f.sAppDataDir + "_header.txt";
    f.sThumbJpg = f.sAppDataDir + "_thumb.jpg";
    f.sLangDir = f.sExeDir + "language/";
    f.sBkgDir = f.sExeDir + "bkg-pics/";
    f.sReportFile = f.sDocsDir + "velor-report.txt";
    f.bJigLoaded = false;

    // Every start: a distributed jigsaw the player deleted by hand comes back.
    f.DistJigList = ReadNameList(f.sJigDir + "distjiglist.txt");
    f.DistJigNum = static_cast<int32_t>(f.DistJigList.size());
    for (const std::string& name : f.DistJigList)
        CopyIfMissing(f.sJigDir + name, f.sUserJigDir + name);

    f.JigList = ReadNameList(f.sThumbDir + "jiglist.txt");
    f.JigListNum = static_cast<int32_t>(f.JigList.size());
    if (!f.bFirstRun)
        return;
    for (const std::string& name : f.JigList)
        CopyIfMissing(f.sJigDir + name + f.sJigExt, f.sUserJigDir + name + f.sJigExt);

    // The sample saved games reach the player's folder once.
    if (auto games = ListFilesByExt(f.sJigDir2, f.sSolveExt, false)) {
        for (const std::string& name : *games)
            CopyIfMissing(f.sJigDir2 + name, f.sSolveDir + name);
    }
}

int CleanScratchFiles(const FILE_NAMES& f)
{
    int removed = 0;
    std::vector<std::string> folders = {f.sSolveDir, f.sUserJigDir, f.sAppDataDir, f.sDocsDir};
    if (!f.sIniFile.empty())
        folders.push_back(fs::path(f.sIniFile).parent_path().string() + "/");
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        removed += RemoveStaleScratchFiles(folder, TEMP_BMP_STEM);
        removed += RemoveStaleScratchFiles(folder, TEMP_EMF_STEM);
    }
    // The single scratch names of earlier versions.
    std::error_code ec;
    for (const std::string& old : {f.sAppDataDir + "~vjtemp.bmp", f.sAppDataDir + "~temp.emf"})
        if (!f.sAppDataDir.empty() && fs::remove(old, ec))
            ++removed;
    // Unpack folders of a download that was killed half way.
    if (!f.sUserJigDir.empty())
        removed += RemoveStaleUnpackFolders(f.sUserJigDir);
    return removed;
}
