#include "app/newjigsaw.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "app/filecmds.h"
#include "app/game.h"
#include "base/busy.h"
#include "base/encoding.h"
#include "base/errorkeys.h"
#include "base/text.h"
#include "files/jigmaker.h"
#include "platform/bmpfile.h"
#include "platform/picture.h"
#include "platform/savefile.h"
#include "ui/lang.h"

namespace fs = std::filesystem;

namespace {

bool IsUtf8Lead(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

size_t Utf8Length(const std::string& s)
{
    size_t n = 0;
    for (const char c : s)
        n += IsUtf8Lead(c) ? 1 : 0;
    return n;
}

bool IsControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// Steps of the progress panel besides the maker's own: reading, decoding,
// writing and naming the file.
constexpr int32_t OWN_STEPS = 4;

} // namespace

std::string DefaultJigsawName(const std::string& picturePath)
{
    const std::string stem = SanitizeUtf8(fs::path(picturePath).stem().string());
    std::string name;
    for (const char c : stem) {
        if (IsControl(c))
            continue;
        if (c == '\\')
            name += '-';
        else if (c != '.' || name.empty() || name.back() != '.')
            name += c;
    }
    size_t first = 0;
    while (first < name.size() && (name[first] == '.' || IsBlank(name[first])))
        ++first;
    name.erase(0, first);
    size_t chars = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (IsUtf8Lead(name[i]) && ++chars > JIGSAW_NAME_MAX) {
            name.resize(i);
            break;
        }
    }
    return TrimText(name);
}

bool CheckJigsawName(const std::string& name, const std::string& jigExt, std::string& stem,
                     TMessage* error)
{
    std::string n = TrimText(name);
    if (!jigExt.empty() && n.size() > jigExt.size() && HasExtension(n, jigExt))
        n = TrimText(n.substr(0, n.size() - jigExt.size()));
    if (n.empty())
        return Fail(error, MS_JigsawNameEmpty);
    bool unsafe = !IsValidUtf8(n) || n.front() == '.' || n.find("..") != std::string::npos;
    for (const char c : n)
        unsafe = unsafe || c == '/' || c == '\\' || IsControl(c);
    if (unsafe)
        return Fail(error, MS_JigsawNameUnsafe, name);
    if (Utf8Length(n) > JIGSAW_NAME_MAX)
        return Fail(error, MS_JigsawNameTooLong, JIGSAW_NAME_MAX);
    stem = std::move(n);
    return true;
}

bool NewJigsawFromPicture(TGame& g, const std::string& picturePath, const std::string& name,
                          const std::string& info, std::string& madePath,
                          const TNewJigsawHooks& hooks)
{
    TBusyGuard busy(g.bBusy);
    std::string stem;
    TMessage error;
    if (!CheckJigsawName(name, g.Files.sJigExt, stem, &error)) {
        ShowMessage(g, error);
        return false;
    }
    const std::string fileName = stem + g.Files.sJigExt;
    const std::string path = g.Files.sUserJigDir + fileName;
    std::error_code ec;
    const bool replacing = fs::exists(path, ec);
    if (replacing) {
        const TMessage ask = TMessage::Keyed("Load/Save Form", "Q_OverwriteFile", {fileName},
                                             MSG_YESNO | MSG_ICONQUESTION);
        if (ShowMessage(g, ask) != ANSWER_YES)
            return false;
    }

    TProgressScope progress(g, LangText(g.Lang, LS_EXTRA, "Prog_MakeJigsaw"),
                            OWN_STEPS + JIG_MAKE_STEPS);
    auto refuse = [&](const TMessage& m) {
        progress.End();
        ShowMessage(g, m);
        return false;
    };
    // Each step ends here; false when the player stopped the making.
    auto stepDone = [&]() {
        ProgressStep(g);
        return !hooks.Cancelled || !hooks.Cancelled();
    };

    TMyBmp picture;
    TJigMakeOptions o;
    {
        std::vector<uint8_t> data;
        if (!ReadWholeFile(picturePath, BMP_MAX_FILE_SIZE, data, &error))
            return refuse(error);
        if (!stepDone())
            return false;
        // A large photo is decoded no larger than the jigsaw needs, and its
        // bytes go as soon as it is.
        if (!DecodeAnyPicture(data.data(), data.size(), picture, &error, o.MaxSide, &o.FullW,
                              &o.FullH))
            return refuse(ErrorMessageWith(MS_InFile, error, picturePath));
    }
    if (!stepDone())
        return false;
    int32_t w = 0;
    int32_t h = 0;
    ScaleToMaxSide(o.FullW, o.FullH, o.MaxSide, w, h);
    if (w < JIG_MIN_SIDE || h < JIG_MIN_SIDE)
        return refuse(
            ErrorMessage(MS_JigsawPictureTooSmall, FileNameOf(picturePath), w, h, JIG_MIN_SIDE));

    o.Info = info.empty() ? stem : info;
    o.Progress = [&](int32_t) { return stepDone(); };
    TJigMade made;
    if (!MakeJigsaw(picture, o, made, &error))
        return error.Empty() ? false : refuse(error);
    BmpFree(picture);

    // The file takes its name only when it is whole: a failure, a cancel or
    // a crash before that leaves at most the save-file's temporary, which
    // it removes itself (or the next start does).
    TSaveFile file(path, hooks.Faults);
    auto writeFailed = [&]() {
        return refuse(ErrorMessage(MS_CantWriteFile, path, std::strerror(file.Error())));
    };
    if (!file.Open() || !file.Write(made.File.data(), made.File.size()))
        return writeFailed();
    if (!stepDone()) {
        file.Discard();
        return false;
    }
    // A name that appeared while the player was not asked is never
    // replaced. Once the file has its name it is made, even when the
    // folder's sync then fails: the file is whole, and a power cut at
    // worst loses it again while the picture it came from stays.
    const bool committed = replacing ? file.Commit() : file.CommitNew();
    if (!committed && !file.Replaced())
        return writeFailed();
    ProgressStep(g);
    madePath = path;
    return true;
}

bool NewJigsawCommand(TGame& g, const std::string& picturePath, const std::string& name,
                      const std::string& info)
{
    std::string made;
    if (!NewJigsawFromPicture(g, picturePath, name, info, made))
        return false;
    return OpenCommand(g, made, false);
}
