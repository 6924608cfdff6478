// velor-publish-site: the folder a web server needs to offer jigsaws for
// download, and the download list with thumbnails that the game installs.
//
//   OUT/<site-dir>/info.dat          "ext: .zip" (or .7z)
//   OUT/<site-dir>/<name>.zip        one archive per jigsaw holding <name>.vlr
//   OUT/thumb/jiglist.txt            the names, in the order given
//   OUT/thumb/<name>.jpg             each jigsaw's own thumbnail
//
// Every jigsaw is read as the game reads it before anything is written, so
// a bad one stops the run with the site as it was. Each file is then
// replaced atomically; files of earlier runs that this run does not write
// are left alone.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "files/gamerecord.h"
#include "files/jigfile.h"
#include "platform/jpeg.h"
#include "platform/picture.h"
#include "tools/toolmessage.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_REFUSED = 1;
constexpr int EXIT_BAD_ARGS = 2;

// The game's default SiteJigsawsDir: a site made with the defaults serves a
// game whose settings were never touched.
constexpr const char* DEFAULT_SITE_DIR = "velor/jigsaws_holvane/";

// Thumbnails stored as BMP are re-encoded; the download list wants JPEG.
constexpr int THUMB_QUALITY = 88;

const char* const USAGE =
    "Usage: velor-publish-site JIGSAW.vlr... --out DIR [options]\n"
    "\n"
    "Writes the download site for Velor Jigsaw Holvane into DIR:\n"
    "  DIR/<site-dir>/info.dat        the site description (\"ext: .zip\")\n"
    "  DIR/<site-dir>/<name>.zip      one archive per jigsaw, holding <name>.vlr\n"
    "  DIR/thumb/jiglist.txt          the download list, one name per line\n"
    "  DIR/thumb/<name>.jpg           the thumbnail of each jigsaw\n"
    "Serve DIR with any web server; the thumb/ folder is not served but\n"
    "installed with the game (data/thumb/), which shows the list from it.\n"
    "\n"
    "<name> is the jigsaw's file name without .vlr, in lower case; it may hold\n"
    "letters, digits, '-', '_' and inner spaces. Every jigsaw is read as the\n"
    "game reads it first: when one is refused, nothing is written.\n"
    "\n"
    "Options:\n"
    "  --out DIR          the folder to write (created when missing)\n"
    "  --format zip|7z    the archive format (default zip)\n"
    "  --site-dir PATH    the jigsaw folder on the site, relative to DIR\n"
    "                     (default velor/jigsaws_holvane/, the game's default)\n"
    "  --help             this text\n"
    "  --version          the program's version\n"
    "\n"
    "Files in DIR that this run does not write are left as they are.\n"
    "The archives' dates are those of the jigsaw files, or SOURCE_DATE_EPOCH\n"
    "when set and earlier. Exit codes: 0 written, 1 a jigsaw was refused or a\n"
    "file could not be written, 2 bad arguments.\n";

struct TOptions {
    std::vector<std::string> jigsaws;
    std::string out;
    std::string siteDir = DEFAULT_SITE_DIR;
    bool sevenZip = false;
};

// One jigsaw, read and checked, ready to publish.
struct TEntry {
    std::string name;
    std::vector<uint8_t> file;
    std::vector<uint8_t> thumbJpeg;
    time_t mtime = 0;
};

int BadArgs(const std::string& why)
{
    std::fprintf(stderr, "velor-publish-site: %s\nTry 'velor-publish-site --help'.\n", why.c_str());
    return EXIT_BAD_ARGS;
}

int Refused(const std::string& why)
{
    std::fprintf(stderr, "velor-publish-site: %s\n", why.c_str());
    return EXIT_REFUSED;
}

// The jigsaw's name from its file name, or nothing when the game could not
// use it: the name becomes a URL path, a file name in the player's jigsaw
// folder and a line of jiglist.txt, which the game trims when reading.
std::optional<std::string> JigsawName(const std::string& path)
{
    const fs::path p(path);
    std::string ext = p.extension().string();
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext != ".vlr")
        return std::nullopt;
    std::string name = p.stem().string();
    if (name.empty() || name.front() == ' ' || name.back() == ' ')
        return std::nullopt;
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ' ';
        if (!plain)
            return std::nullopt;
    }
    return name;
}

// A relative folder that stays inside DIR, with one trailing slash.
std::optional<std::string> CleanSiteDir(const std::string& dir)
{
    if (dir.empty() || dir.front() == '/')
        return std::nullopt;
    std::string clean;
    size_t start = 0;
    while (start <= dir.size()) {
        size_t end = dir.find('/', start);
        if (end == std::string::npos)
            end = dir.size();
        const std::string part = dir.substr(start, end - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            clean += part + "/";
        start = end + 1;
    }
    if (clean.empty())
        return std::nullopt;
    return clean;
}

// Returns -1 when the options are fine, else the exit code.
int ParseArgs(int argc, char** argv, TOptions& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("velor-publish-site %s\n", VELOR_VERSION);
            return 0;
        } else if (a == "--out" || a == "--format" || a == "--site-dir") {
            if (!next || !*next)
                return BadArgs(a + " needs a value");
            ++i;
            if (a == "--out") {
                o.out = next;
            } else if (a == "--site-dir") {
                const std::optional<std::string> dir = CleanSiteDir(next);
                if (!dir)
                    return BadArgs("--site-dir must be a relative folder without '..', not '" +
                                   std::string(next) + "'");
                o.siteDir = *dir;
            } else if (std::strcmp(next, "zip") == 0 || std::strcmp(next, "7z") == 0) {
                o.sevenZip = std::strcmp(next, "7z") == 0;
            } else {
                return BadArgs("--format must be zip or 7z, not '" + std::string(next) + "'");
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return BadArgs("unknown option '" + a + "'");
        } else {
            o.jigsaws.push_back(a);
        }
    }
    if (o.out.empty())
        return BadArgs("give the folder to write with --out DIR");
    if (o.jigsaws.empty())
        return BadArgs("give at least one jigsaw file");
    return -1;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, time_t& mtime)
{
    TFilePtr f(std::fopen(path.c_str(), "rb"));
    struct stat st {};
    if (!f || ::fstat(::fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out.resize(static_cast<size_t>(st.st_size));
    if (!out.empty() && std::fread(out.data(), 1, out.size(), f.get()) != out.size())
        return false;
    mtime = st.st_mtime;
    return true;
}

// A scratch folder for the picture the reader unpacks, removed on exit.
class TScratchDir {
  public:
    bool Make()
    {
        std::string pattern = (fs::temp_directory_path() / "velor-publish-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return false;
        path_ = pattern;
        return true;
    }
    ~TScratchDir()
    {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

// Reads the jigsaw as the open dialog and a new game do, and decodes its
// picture in full: a site must not offer a jigsaw the game cannot play.
// The thumbnail is published as stored when it is a JPEG, so the list shows
// exactly what the open dialog will, without a second lossy encoding.
bool CheckJigsaw(const std::string& path, const fs::path& scratch, TEntry& e, std::string& why)
{
    TGameRecord g;
    g.Files.sTempBmp = (scratch / "picture.tmp").string();
    g.FitAreaW = 1000;
    g.FitAreaH = 700;
    TJigRead r;
    if (!ReadJigsaw(g, path, JIG_EXAMINE, r)) {
        why = ToolMessageText(r.Error);
        return false;
    }
    const TMyBmp thumb = std::move(r.Thumb);
    if (!ReadJigsaw(g, path, JIG_OPEN, r)) {
        why = ToolMessageText(r.Error);
        return false;
    }
    TMyBmp picture;
    TMessage error;
    const bool decoded = DecodePictureFile(g.Files.sTempBmp, picture, &error);
    std::error_code ec;
    fs::remove(g.Files.sTempBmp, ec);
    if (!decoded) {
        why = ToolMessageText(error);
        return false;
    }

    if (!ReadWholeFile(path, e.file, e.mtime)) {
        why = "cannot read the file: " + std::string(std::strerror(errno));
        return false;
    }
    // The thumbnail block follows the header directly (files/jigfile.h).
    TFilePtr f;
    int64_t size = 0;
    std::vector<uint8_t> stored;
    if (!OpenForRead(path, f, size, &error, MS_JigsawFileTooLarge) ||
        std::fseek(f.get(), JIG_HEADER_SIZE, SEEK_SET) != 0 ||
        !ReadBlockMemory(f.get(), size, JIG_THUMB_KEY, false, JIG_MAX_THUMB_BYTES, stored, nullptr,
                         &error)) {
        why = ToolMessageText(error);
        return false;
    }
    if (SniffPictureMemory(stored.data(), stored.size()) == PIC_JPEG) {
        e.thumbJpeg = std::move(stored);
    } else if (!JpegEncodeMemory(thumb, THUMB_QUALITY, e.thumbJpeg, &error)) {
        why = ToolMessageText(error);
        return false;
    }
    return true;
}

// The archive's bytes: one entry, <name>.vlr, with the jigsaw's bytes.
bool MakeArchive(const TEntry& e, bool sevenZip, std::vector<uint8_t>& out, std::string& why)
{
    out.clear();
    archive* a = archive_write_new();
    if (!a) {
        why = "out of memory";
        return false;
    }
    auto writer = [](archive*, void* data, const void* buffer, size_t n) -> la_ssize_t {
        auto* bytes = static_cast<std::vector<uint8_t>*>(data);
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes->insert(bytes->end(), p, p + n);
        return static_cast<la_ssize_t>(n);
    };
    // Without padding the archive ends at its last byte; ZIP and 7z readers
    // do not expect tar's blocks.
    bool ok = (sevenZip ? archive_write_set_format_7zip(a) : archive_write_set_format_zip(a)) ==
                  ARCHIVE_OK &&
              archive_write_set_bytes_in_last_block(a, 1) == ARCHIVE_OK &&
              archive_write_open(a, &out, nullptr, writer, nullptr) == ARCHIVE_OK;
    if (ok) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, (e.name + ".vlr").c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_mtime(entry, e.mtime, 0);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.file.size()));
        ok = archive_write_header(a, entry) == ARCHIVE_OK &&
             archive_write_data(a, e.file.data(), e.file.size()) ==
                 static_cast<la_ssize_t>(e.file.size());
        archive_entry_free(entry);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    if (!ok) {
        const char* text = archive_error_string(a);
        why = text ? text : "the archive writer failed";
    }
    archive_write_free(a);
    return ok;
}

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// SOURCE_DATE_EPOCH caps the archives' dates, for reproducible sites.
std::optional<time_t> SourceDateEpoch()
{
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (*end != '\0' || v < 0)
        return std::nullopt;
    return static_cast<time_t>(v);
}

} // namespace

int main(int argc, char** argv)
{
    TOptions o;
    const int parsed = ParseArgs(argc, argv, o);
    if (parsed >= 0)
        return parsed;

    TScratchDir scratch;
    if (!scratch.Make())
        return Refused("cannot make a scratch folder: " + std::string(std::strerror(errno)));

    const std::optional<time_t> epoch = SourceDateEpoch();
    std::vector<TEntry> entries;
    std::set<std::string> names;
    for (const std::string& path : o.jigsaws) {
        const std::optional<std::string> name = JigsawName(path);
        if (!name)
            return Refused(path + ": the name must end in .vlr and hold only letters, digits, "
                                  "'-', '_' and inner spaces");
        if (!names.insert(*name).second)
            return Refused(path + ": a second jigsaw named '" + *name + "'");
        TEntry e;
        e.name = *name;
        std::string why;
        if (!CheckJigsaw(path, scratch.Path(), e, why))
            return Refused(path + ": not a valid jigsaw: " + why);
        if (epoch && *epoch < e.mtime)
            e.mtime = *epoch;
        entries.push_back(std::move(e));
    }

    const std::string ext = o.sevenZip ? ".7z" : ".zip";
    std::vector<std::vector<uint8_t>> archives(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string why;
        if (!MakeArchive(entries[i], o.sevenZip, archives[i], why))
            return Refused("cannot pack " + entries[i].name + ext + ": " + why);
    }

    const fs::path site = fs::path(o.out) / o.siteDir;
    const fs::path thumbs = fs::path(o.out) / "thumb";
    std::error_code ec;
    for (const fs::path& dir : {site, thumbs}) {
        fs::create_directories(dir, ec);
        if (ec)
            return Refused("cannot make the folder " + dir.string() + ": " + ec.message());
    }

    // The archives and thumbnails first, the files naming them last: a run
    // that fails half-way leaves no list entry without its files.
    TMessage error;
    uint64_t siteBytes = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TEntry& e = entries[i];
        if (!WriteFileAtomic((site / (e.name + ext)).string(), archives[i], &error) ||
            !WriteFileAtomic((thumbs / (e.name + ".jpg")).string(), e.thumbJpeg, &error))
            return Refused(ToolMessageText(error));
        siteBytes += archives[i].size();
    }
    std::string list;
    for (const TEntry& e : entries)
        list += e.name + "\n";
    if (!WriteFileAtomic((thumbs / "jiglist.txt").string(), Bytes(list), &error) ||
        !WriteFileAtomic((site / "info.dat").string(), Bytes("ext: " + ext + "\n"), &error))
        return Refused(ToolMessageText(error));

    std::printf("%zu jigsaws: %s (%llu bytes of %s archives), list and thumbnails in %s\n",
                entries.size(), site.string().c_str(), static_cast<unsigned long long>(siteBytes),
                ext.c_str(), thumbs.string().c_str());
    return 0;
}
