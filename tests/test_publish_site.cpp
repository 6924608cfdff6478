// The site publisher (tools/velor_publish_site.cpp), run as the program it
// is: the site folder it writes is unpacked with the game's own unpacker and
// compared with the jigsaws it was given, and a refused run must leave the
// output folder exactly as it was.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "files/jigfile.h"
#include "platform/archive.h"
#include "platform/bmpfile.h"
#include "platform/jpeg.h"
#include "tests/support/filebytes.h"
#include "tests/support/messages.h"
#include "tests/support/runtool.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

std::string ReadText(const fs::path& path)
{
    const Bytes b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

TMyBmp Pattern(int32_t w, int32_t h, int shade)
{
    TMyBmp b;
    EXPECT_TRUE(BmpCreate24(b, w, h));
    for (int32_t y = 0; y < h; y++) {
        uint8_t* p = BmpRowPtr(b, y);
        for (int32_t x = 0; x < w; x++) {
            p[3 * x] = static_cast<uint8_t>(shade + x);
            p[3 * x + 1] = static_cast<uint8_t>(shade + y * 2);
            p[3 * x + 2] = static_cast<uint8_t>(200 - shade);
        }
    }
    return b;
}

Bytes Jpeg(const TMyBmp& b)
{
    Bytes out;
    EXPECT_TRUE(JpegEncodeMemory(b, 90, out, nullptr));
    return out;
}

// A playable jigsaw: a JFIF picture of the header's size and a thumbnail,
// stored as JPEG or, as older makers did, as BMP.
TJigContent Content(int shade, bool bmpThumb)
{
    TJigContent c;
    c.Width = 96;
    c.Height = 72;
    c.Picture = Jpeg(Pattern(c.Width, c.Height, shade));
    const TMyBmp thumb = Pattern(24, 18, shade + 40);
    if (bmpThumb)
        EXPECT_TRUE(BmpWriteMemory(thumb, c.Thumb));
    else
        c.Thumb = Jpeg(thumb);
    const std::string info = "Test jigsaw " + std::to_string(shade);
    c.Info.assign(info.begin(), info.end());
    return c;
}

Bytes Build(const TJigContent& c)
{
    Bytes out;
    EXPECT_TRUE(BuildJigsaw(c, out, nullptr));
    return out;
}

// Every regular file under dir with its bytes, by relative path.
std::map<std::string, Bytes> Tree(const fs::path& dir)
{
    std::map<std::string, Bytes> files;
    if (!fs::exists(dir))
        return files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).string()] = ReadBytes(e.path());
    return files;
}

class PublishSite : public testing::Test {
  protected:
    void SetUp() override
    {
#ifndef VELOR_PUBLISH_SITE
        GTEST_SKIP() << "velor-publish-site is not built in this configuration";
#else
        Tool = VELOR_PUBLISH_SITE;
#endif
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name holds a '/'.
        std::string name = info->name();
        std::replace(name.begin(), name.end(), '/', '-');
        Dir = fs::temp_directory_path() /
              ("velor-publish-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(Dir);
        fs::create_directories(Dir / "in");
        Out = Dir / "out";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    std::string Jigsaw(const std::string& fileName, const Bytes& bytes)
    {
        const fs::path path = Dir / "in" / fileName;
        fs::create_directories(path.parent_path());
        WriteBytes(path, bytes);
        return path.string();
    }

    TToolRun Run(std::vector<std::string> args)
    {
        return RunTool(Tool, std::move(args), (Dir / "tool.log").string());
    }

    std::string Tool;
    fs::path Dir;
    fs::path Out;
};

struct TFormatCase {
    const char* format;  // nullptr: the default
    const char* siteDir; // nullptr: the default
    const char* ext;
    const char* expectedSiteDir;
};

class PublishSiteFormats : public PublishSite, public testing::WithParamInterface<TFormatCase> {};

// Each archive unpacks, with the game's unpacker, to exactly <name>.vlr
// holding the given jigsaw's bytes; the list names the jigsaws in the order
// given; the thumbnails are the jigsaws' own; nothing else is written.
TEST_P(PublishSiteFormats, WritesTheSiteAndTheDownloadList)
{
    const TFormatCase& c = GetParam();
    const TJigContent jpegThumb = Content(10, false);
    const TJigContent bmpThumb = Content(70, true);
    const Bytes first = Build(jpegThumb);
    const Bytes second = Build(bmpThumb);
    // Upper case is lowered; a space inside a name is one the game keeps.
    std::vector<std::string> args = {Jigsaw("Zebra.VLR", first),
                                     Jigsaw("sub/two words.vlr", second), "--out", Out.string()};
    if (c.format)
        args.insert(args.end(), {"--format", c.format});
    if (c.siteDir)
        args.insert(args.end(), {"--site-dir", c.siteDir});
    const TToolRun run = Run(args);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const std::string site = c.expectedSiteDir;
    const std::string ext = c.ext;
    const std::map<std::string, Bytes> tree = Tree(Out);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : tree)
        names.push_back(name);
    const std::vector<std::string> expected = {"thumb/jiglist.txt",      "thumb/two words.jpg",
                                               "thumb/zebra.jpg",        site + "info.dat",
                                               site + "two words" + ext, site + "zebra" + ext};
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);

    EXPECT_EQ(ReadText(Out / site / "info.dat"), "ext: " + ext + "\n");
    EXPECT_EQ(ReadText(Out / "thumb" / "jiglist.txt"), "zebra\ntwo words\n");

    for (const auto& [name, bytes] :
         {std::pair{std::string("zebra"), first}, std::pair{std::string("two words"), second}}) {
        TMemoryArchiveSink sink;
        const TUnpackResult r = UnpackArchiveFile((Out / site / (name + ext)).string(), sink);
        ASSERT_TRUE(r.Ok()) << name << ": " << r.Error;
        ASSERT_EQ(sink.Files.size(), 1u) << name;
        EXPECT_EQ(sink.Files[0].Name, name + ".vlr");
        EXPECT_TRUE(sink.Files[0].Bytes == bytes) << name;
    }

    // A JPEG thumbnail is published as stored, a BMP one as a JPEG of it.
    EXPECT_TRUE(ReadBytes(Out / "thumb" / "zebra.jpg") == jpegThumb.Thumb);
    const Bytes converted = ReadBytes(Out / "thumb" / "two words.jpg");
    TMyBmp shown;
    TMyBmp original;
    TMessage error;
    ASSERT_TRUE(JpegDecodeMemory(converted.data(), converted.size(), shown, &error)) << error;
    ASSERT_TRUE(BmpReadMemory(bmpThumb.Thumb.data(), bmpThumb.Thumb.size(), original, &error))
        << error;
    ASSERT_EQ(shown.width, original.width);
    ASSERT_EQ(shown.height, original.height);
    int worst = 0;
    for (int32_t y = 0; y < shown.height; y++)
        for (int32_t x = 0; x < shown.width * 3; x++)
            worst = std::max(worst, std::abs(BmpRowPtr(shown, y)[x] - BmpRowPtr(original, y)[x]));
    EXPECT_LE(worst, 24);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PublishSiteFormats,
    testing::Values(TFormatCase{nullptr, nullptr, ".zip", "velor/jigsaws_holvane/"},
                    TFormatCase{"7z", "./jigsaws//test/", ".7z", "jigsaws/test/"}),
    [](const testing::TestParamInfo<TFormatCase>& p) {
        return std::string(p.param.format ? "SevenZip" : "Zip");
    });

// A refused run, whether for its arguments or for one bad jigsaw among good
// ones, names what it refused and leaves an existing site as it was.
TEST_F(PublishSite, RefusesWithoutWritingAnything)
{
    const Bytes good = Build(Content(10, false));
    TJigContent wrongSize = Content(20, false);
    wrongSize.Width += 1; // the picture no longer matches the header
    TJigContent cutPicture = Content(30, false);
    // The header and frame survive, so only decoding the rows finds it.
    cutPicture.Picture.resize(cutPicture.Picture.size() * 2 / 3);
    TJigContent noThumb = Content(40, false);
    noThumb.Thumb.assign(64, 0x20);
    Bytes truncated = good;
    truncated.resize(truncated.size() - 10);

    struct TCase {
        const char* what;
        std::string file; // the bad jigsaw, after a good one; empty: none
        std::vector<std::string> extra;
        int exitCode;
    };
    const std::vector<TCase> cases = {
        {"picture size", Jigsaw("wrong-size.vlr", Build(wrongSize)), {}, 1},
        {"picture cut short", Jigsaw("cut.vlr", Build(cutPicture)), {}, 1},
        {"thumbnail not a picture", Jigsaw("no-thumb.vlr", Build(noThumb)), {}, 1},
        {"file cut short", Jigsaw("truncated.vlr", truncated), {}, 1},
        {"not a jigsaw", Jigsaw("text.vlr", Bytes(100, 'x')), {}, 1},
        {"missing file", (Dir / "in" / "missing.vlr").string(), {}, 1},
        {"dot in the name", Jigsaw("a.b.vlr", good), {}, 1},
        {"leading space", Jigsaw(" lead.vlr", good), {}, 1},
        {"other extension", Jigsaw("good.jpg", good), {}, 1},
        {"same name twice", Jigsaw("other/GOOD.vlr", good), {}, 1},
        {"site dir climbs out", "", {"--site-dir", "a/../../b"}, 2},
        {"site dir absolute", "", {"--site-dir", "/srv/site"}, 2},
        {"unknown format", "", {"--format", "rar"}, 2},
        {"unknown option", "", {"--zip"}, 2},
    };
    fs::create_directories(Out / "velor" / "jigsaws_holvane");
    WriteBytes(Out / "velor" / "jigsaws_holvane" / "info.dat", {'e', 'x', 't', ':', 'r'});
    const std::map<std::string, Bytes> before = Tree(Out);
    const std::string goodPath = Jigsaw("good.vlr", good);

    for (const TCase& c : cases) {
        std::vector<std::string> args = {goodPath};
        if (!c.file.empty())
            args.push_back(c.file);
        args.insert(args.end(), {"--out", Out.string()});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const TToolRun run = Run(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.output;
        const std::string named = c.file.empty() ? c.extra[c.extra.size() - 1] : c.file;
        EXPECT_NE(run.output.find(named), std::string::npos) << c.what << ": " << run.output;
        EXPECT_TRUE(Tree(Out) == before) << c.what;
    }
    // The same run with the good jigsaw alone is accepted, so the refusals
    // above came from the bad parts.
    EXPECT_EQ(Run({goodPath, "--out", Out.string()}).exitCode, 0);
    EXPECT_EQ(ReadText(Out / "thumb" / "jiglist.txt"), "good\n");
}

// The download list the game installs is what tools/make-site.sh makes: the
// installed samples in their order, then a jigsaw per photo of site/photos/
// by name, each with its thumbnail, and no thumbnail of anything else.
TEST(SiteData, DownloadListOffersSamplesThenSitePhotos)
{
    const fs::path data = fs::path(VELOR_SOURCE_DIR) / "data";
    std::vector<std::string> expected;
    std::ifstream dist(data / "jigsaws" / "distjiglist.txt");
    for (std::string line; std::getline(dist, line);)
        if (!line.empty())
            expected.push_back(fs::path(line).stem().string());
    const size_t samples = expected.size();
    std::vector<std::string> photos;
    for (const auto& e : fs::directory_iterator(fs::path(VELOR_SOURCE_DIR) / "site" / "photos"))
        if (e.path().extension() == ".jpg")
            photos.push_back(e.path().stem().string());
    std::sort(photos.begin(), photos.end());
    expected.insert(expected.end(), photos.begin(), photos.end());
    ASSERT_GE(samples, 10u);
    ASSERT_GE(photos.size(), 20u);

    std::string list;
    for (const std::string& name : expected)
        list += name + "\n";
    EXPECT_EQ(ReadText(data / "thumb" / "jiglist.txt"), list);

    std::vector<std::string> thumbs;
    for (const auto& e : fs::directory_iterator(data / "thumb"))
        if (e.path().extension() == ".jpg")
            thumbs.push_back(e.path().stem().string());
    std::sort(thumbs.begin(), thumbs.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(thumbs, expected);

    // Every photo is credited in the table make-site.sh reads.
    const std::string credits =
        ReadText(fs::path(VELOR_SOURCE_DIR) / "site" / "photos" / "CREDITS");
    for (const std::string& name : photos)
        EXPECT_NE(credits.find("| " + name + ".jpg |"), std::string::npos) << name;
}

} // namespace
