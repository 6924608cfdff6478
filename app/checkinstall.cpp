/*
 * Walks the folders named in a FILE_NAMES and sorts what it expects there into a TInstallCheck.
 * Each expected path that is not a regular file goes into missing, and each group adds one summary
 * line to found. An empty or absent data folder ends the check at once, leaving only that entry in
 * missing. The groups are checked in a fixed order, so found reads in that order. A group's
 * summary line is added even when some of its files are missing.
 */
#include "app/checkinstall.h"

#include <filesystem>
#include <system_error>

#include "base/types.h"
#include "library/listfiles.h"
#include "platform/fileid.h"
#include "play/background.h"
#include "ui/lang.h"

namespace fs = std::filesystem;

namespace {

// The program resources the front end and the field load by name.
const char* const RESOURCE_FILES[] = {
    "2.png",
    "3.png",
    "4.png",
    "star.png",
    "toolbar.png",
    "drag-a.png",
    "drag-b.png",
    "knob-profiles.png",
    "level-borders.png",
    "level-fit.png",
    "level-mix.png",
    "level-rotation.png",
    "level-save-icon.png",
    "level-shape-texture.png",
    "level-shapes.png",
};

// A path counts as present only when it is a regular file, so a folder with that name is reported
// as missing.
void Need(TInstallCheck& check, const std::string& path)
{
    if (!IsRegularFile(path))
        check.missing.push_back(path);
}

} // namespace

TInstallCheck CheckInstallation(const FILE_NAMES& f)
{
    TInstallCheck check;
    std::error_code ec;
    // The error_code overload keeps an unreadable folder from throwing; such a folder simply
    // counts as no directory.
    if (f.sExeDir.empty() || !fs::is_directory(f.sExeDir, ec)) {
        check.missing.push_back(f.sExeDir.empty() ? std::string("(no data folder)") : f.sExeDir);
        return check;
    }
    check.found.push_back("data folder: " + f.sExeDir);

    Need(check, f.sJigDir + "distjiglist.txt");
    for (const std::string& name : f.DistJigList)
        Need(check, f.sJigDir + name);
    check.found.push_back("sample jigsaws: " + std::to_string(f.DistJigList.size()) + " in " +
                          f.sJigDir);

    // Every language that is shipped needs its help; English always is.
    FILE_NAMES langs = f;
    std::vector<std::string> names;
    // Each listed file loses its last four characters, the extension, so "german.lng" becomes
    // "german".
    if (auto files = ListFilesByExt(f.sLangDir, ".lng", false))
        for (const std::string& file : *files)
            names.push_back(file.substr(0, file.size() - 4));
    // When the folder has no .lng file or cannot be listed, English is still required.
    if (names.empty())
        names.push_back("english");
    for (const std::string& name : names) {
        Need(check, LangFilePath(f, name));
        Need(check, HelpFilePath(f, name));
        check.found.push_back("language: " + name + " (help " + HelpFilePath(f, name) + ")");
    }

    Need(check, f.sThumbDir + "jiglist.txt");
    for (const std::string& name : f.JigList)
        Need(check, f.sThumbDir + name + ".jpg");
    check.found.push_back("download list: " + std::to_string(f.JigList.size()) + " jigsaws");

    // Each background texture needs two images, one with the -1600 suffix and one with the -but
    // suffix.
    for (const char* name : BkgTextureNames) {
        Need(check, f.sBkgDir + name + "-1600.jpg");
        Need(check, f.sBkgDir + name + "-but.jpg");
    }
    check.found.push_back("textures: " + f.sBkgDir);

    Need(check, f.sPicDat);
    Need(check, f.sExeDir + "set.wav");
    Need(check, f.sExeDir + "win.wav");
    Need(check, f.sExeDir + "credits-names.txt");
    for (const char* name : RESOURCE_FILES)
        Need(check, f.sExeDir + "resources/" + name);
    check.found.push_back("resources: " + f.sExeDir + "resources/");
    return check;
}
