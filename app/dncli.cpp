/*
 * Implements the windowless download command: spotting and parsing its options, checking jigsaw
 * names, reading the installed download list and driving a TDnSession. RunDownloadCommand needs a
 * game loaded by LoadGameForCommand and arguments filled by ParseDnCliArgs. It combines those
 * arguments with the loaded options into a TDnSite for this run. Player messages come from the
 * language texts. On err their $D breaks become newlines; on out each result is flattened to a
 * single line.
 */
#include "app/dncli.h"

#include <algorithm>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/game.h"
#include "base/errorkeys.h"
#include "files/settings.h"
#include "library/dnsession.h"
#include "ui/lang.h"

namespace {

constexpr size_t JIG_NAME_MAX_LENGTH = 200;

constexpr const char* OPT_DOWNLOAD = "--download";
constexpr const char* OPT_DOWNLOAD_ALL = "--download-all";
constexpr const char* OPT_SOURCE = "--source";
constexpr const char* OPT_SECURE = "--secure";
constexpr const char* OPT_PLAIN = "--plain";

// Only ASCII letters are lowered; every other byte, including those of UTF-8 names, passes
// unchanged.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A message as one line of output: the texts' "$D" breaks and any control
// byte a server's words might carry become spaces.
std::string OneLine(const LANG_P& lang, const TMessage& m)
{
    std::string text = MessageText(lang, m);
    std::string line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A "$D" pair becomes one space and both characters are consumed; a lone "$", or one at
        // the end, stays.
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == 'D') {
            line += ' ';
            ++i;
        } else {
            const auto c = static_cast<unsigned char>(text[i]);
            line += c < 0x20 || c == 0x7F ? ' ' : text[i];
        }
    }
    return line;
}

// A message for err, its breaks as line breaks.
void Tell(std::ostream& err, const LANG_P& lang, const TMessage& m)
{
    std::string text = MessageText(lang, m);
    // Each "$D" becomes a newline. The search resumes at that newline, which cannot start another
    // match.
    for (size_t at = 0; (at = text.find("$D", at)) != std::string::npos;)
        text.replace(at, 2, "\n");
    err << text << '\n';
}

TMessage DownloadText(const char* key, std::vector<std::string> args = {})
{
    return TMessage::Keyed(DOWNLOAD_SECTION, key, std::move(args), MSG_OK | MSG_ICONWARNING);
}

} // namespace

bool IsDnCliCommand(const std::vector<std::string>& args)
{
    return std::any_of(args.begin(), args.end(), [](const std::string& a) {
        // Only the part before any "=" is compared, so "--source=host" is recognised as well as
        // "--source".
        const std::string name = a.substr(0, a.find('='));
        return name == OPT_DOWNLOAD || name == OPT_DOWNLOAD_ALL || name == OPT_SOURCE ||
               name == OPT_SECURE || name == OPT_PLAIN;
    });
}

bool ParseDnCliArgs(const std::vector<std::string>& args, TDnCliArgs& out, std::string& why)
{
    // out is reset first, so nothing from an earlier parse survives, even when this one fails.
    out = TDnCliArgs{};
    bool download = false, source = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == OPT_DOWNLOAD || a == OPT_DOWNLOAD_ALL) {
            if (download) {
                why = "give --download or --download-all once";
                return false;
            }
            download = true;
            out.all = a == OPT_DOWNLOAD_ALL;
        } else if (a == OPT_SOURCE || a.rfind(std::string(OPT_SOURCE) + "=", 0) == 0) {
            if (source) {
                why = "give --source once";
                return false;
            }
            if (a == OPT_SOURCE) {
                if (i + 1 == args.size()) {
                    why = "--source needs a host";
                    return false;
                }
                // The next argument is taken as the host even when it begins with "-"; only the
                // run checks it.
                out.source = args[++i];
            } else {
                out.source = a.substr(a.find('=') + 1);
            }
            source = true;
        } else if (a == OPT_SECURE || a == OPT_PLAIN) {
            // Testing the optional checks whether one was given, not its value, so "--plain
            // --secure" is refused as well.
            if (out.secure) {
                why = "give --secure or --plain once";
                return false;
            }
            out.secure = a == OPT_SECURE;
        } else if (!a.empty() && a[0] == '-') {
            why = "unknown option " + a;
            return false;
        } else {
            // A name is accepted only after --download, never before it or alongside
            // --download-all.
            if (!download || out.all) {
                why = "a jigsaw name belongs after --download: " + a;
                return false;
            }
            // Names are lower-cased here, so "Cat" and "cat" ask for the same jigsaw; repeats on
            // the command line are kept.
            out.names.push_back(Lower(a));
        }
    }
    // This also refuses an empty command line and one with only --source, --secure or --plain.
    if (!download) {
        why = "--source, --secure and --plain go with --download or --download-all";
        return false;
    }
    if (!out.all && out.names.empty()) {
        why = "--download needs at least one jigsaw name";
        return false;
    }
    return true;
}

bool IsPlainJigName(std::string_view name)
{
    if (name.empty() || name.size() > JIG_NAME_MAX_LENGTH || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c == '/' || c == '\\' || c < 0x20 || c == 0x7F;
    });
}

std::vector<std::string> ReadDownloadList(const std::string& folder)
{
    // ReadNameList trims, skips empty lines and caps the file's size.
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (std::string& line : ReadNameList(folder + "jiglist.txt")) {
        std::string name = Lower(std::move(line));
        // The set keeps the first occurrence of each lower-cased name, so the list order is kept
        // and a later "A" after "a" is dropped.
        if (IsPlainJigName(name) && seen.insert(name).second)
            names.push_back(std::move(name));
    }
    return names;
}

void LoadGameForCommand(TGame& g, std::ostream& err, const std::string& exeDir)
{
    SetupPaths(g, exeDir);
    TMessages messages;
    // The messages are written only after loading, so they are worded in the language the settings
    // selected.
    LoadSettings(static_cast<TGameRecord&>(g), &messages);
    for (const TMessage& m : messages)
        Tell(err, g.Lang, m);
}

int RunDownloadCommand(TGame& g, const TDnCliArgs& args, std::ostream& out, std::ostream& err)
{
    const LANG_P& lang = g.Lang;
    // Everything the command line brought is checked before any request.
    if (!args.source.empty() && !IsValidDnHost(args.source)) {
        Tell(err, lang, ErrorMessage(MS_DnBadHost, args.source));
        return DN_CLI_BAD_ARGS;
    }
    for (const std::string& name : args.names) {
        if (!IsPlainJigName(name)) {
            Tell(err, lang, ErrorMessage(MS_DnBadFileName, name));
            return DN_CLI_BAD_ARGS;
        }
    }
    // The list is read from the options' thumbnail path when one is set, otherwise from the
    // installation's thumbnail folder.
    const std::vector<std::string> names =
        args.all ? ReadDownloadList(g.Opt.ThumbPath.empty() ? g.Files.sThumbDir : g.Opt.ThumbPath)
                 : args.names;
    // An empty list, whether the file is missing, empty or has no usable name, counts as a failed
    // run rather than bad arguments.
    if (names.empty()) {
        Tell(err, lang, DownloadText("MS_ListEmpty"));
        return DN_CLI_FAILED;
    }

    TDnSite site;
    site.host = args.source.empty() ? g.Opt.sDnSrc : args.source;
    site.secure = args.secure.value_or(g.Opt.bUseSecure != 0);
    site.secureMethod = g.Opt.iSecureMethodInd;
    site.siteDir = g.Opt.SiteJigsawsDir;
    site.caFile = args.caFile;
    TDnFolders folders;
    folders.tempDir = g.Files.sTempDir;
    folders.userJigDir = g.Files.sUserJigDir;
    folders.jigExt = g.Files.sJigExt;

    TDnSession session(THttpClient::Create());
    if (!session.Ready()) {
        Tell(err, lang, DownloadText("MS_TcpNotInstalled"));
        return DN_CLI_FAILED;
    }
    session.BeginVisit();
    session.SetSite(site);

    // Without the description nothing can be fetched. The dialog would
    // offer the other default source; here the player is told how to ask
    // for it.
    TMessage warning;
    if (session.LoadDnInfo(warning) != DN_INFO_OK) {
        Tell(err, lang,
             warning.Empty() ? ErrorMessage(MS_DnNoDescription, session.LastAddress()) : warning);
        // The built-in sources are copied into a vector so that OtherDnSource can name an
        // alternative to the host that failed.
        const std::vector<std::string> defaults(std::begin(DN_SOURCES), std::end(DN_SOURCES));
        Tell(err, lang,
             ErrorMessage(MS_DnTryOtherSource, site.host, OtherDnSource(site.host, defaults)));
        return DN_CLI_FAILED;
    }

    // Unlike the dialog's batch, a failed request does not end the run:
    // each name asked for gets its answer.
    bool failed = false;
    for (const std::string& name : names) {
        const TDnJigResult r = session.DownloadJigsaw(name, folders, true);
        if (r.installed) {
            out << name << ": installed\n";
        } else {
            failed = true;
            // A failure without its own warning gets the generic not-installed message, naming the
            // file with the jigsaw extension.
            const TMessage why = r.warning.Empty()
                                     ? ErrorMessage(MS_DnNotInstalled, name + folders.jigExt)
                                     : r.warning;
            out << name << ": failed: " << OneLine(lang, why) << '\n';
        }
        // Flushing after each line lets a watching script see each result as it arrives.
        out.flush();
    }
    return failed ? DN_CLI_FAILED : DN_CLI_OK;
}
