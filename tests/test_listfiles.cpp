// Listing a folder's files by extension, and the name order behind it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "library/listfiles.h"
#include "platform/collate.h"

namespace fs = std::filesystem;

namespace {

// Creates a fresh, empty folder per test under the system temp folder. The test name and process
// id keep concurrent runs apart, and any leftover from an earlier run is removed first.
class TempFolder {
  public:
    TempFolder()
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("velor-listfiles-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path_, ec);
    }
    std::string str() const { return path_.string(); }
    // Writes one byte so the file exists with content. The temporary stream closes at the end of
    // the statement.
    void Touch(const std::string& name) const { std::ofstream(path_ / name) << "x"; }

  private:
    fs::path path_;
};

using Names = std::vector<std::string>;

} // namespace

TEST(ListFiles, FilterMatching)
{
    struct Row {
        const char* name;
        const char* filter;
        bool want;
    };
    // Only the last extension counts, and case is ignored on both sides. The whole extension must
    // be equal, and a leading dot starts a name rather than an extension. A filter may list
    // several entries separated by ';' or ', ', with or without '*' and the dot; an empty filter
    // matches nothing.
    const Row rows[] = {
        {"x.vlr", ".vlr", true},
        {"a.b.vlr", ".vlr", true}, // only the last extension counts
        {"x.VLR", ".vlr", true},   // the extension's case is free
        {"UPPER.VLR", ".vlr", true},
        {"x.vlr", ".VLR", true},
        {"x.v", ".vlr", false}, // a part of an extension is another extension
        {"x.vl", ".vlr", false},
        {"x.lr", ".vlr", false},
        {"x.vlrx", ".vlr", false},
        {"x.sv1", ".sv1", true},
        {"x.SV1", ".sv1", true},
        {"X.Sv1", ".SV1", true},
        {"x.sv", ".sv1", false},
        {"x.s", ".sv1", false},
        {"x.1", ".sv1", false},
        {"x.sv12", ".sv1", false},
        {"noext", ".vlr", false},     // no extension never matches
        {"x.", ".sv1", false},        // a bare dot is no extension
        {".sv1", ".sv1", false},      // a hidden file's dot starts its name
        {"x.sv1", ".vlr;.sv1", true}, // a filter may list several
        {"x.VLR", ".vlr;.sv1", true},
        {"x.sv", ".vlr;.sv1", false},
        {"x.sv1", "*.vlr, *.sv1", true},
        {"x.sv1", "sv1", true},
        {"x.vlr", "", false},
        {"x.vlr", ";.", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ExtMatchesFilter(r.name, r.filter), r.want) << r.name << " in " << r.filter;
    EXPECT_EQ(FileNameExt("a.b.vlr"), ".vlr");
    EXPECT_EQ(FileNameExt("noext"), "");
}

TEST(ListFiles, SortsCaseInsensitively)
{
    Names names = {"b", "A", "c", "B", "a"};
    SortNamesLocale(names);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_TRUE(SameTextNoCase(names[0], "a"));
    EXPECT_TRUE(SameTextNoCase(names[1], "a"));
    EXPECT_TRUE(SameTextNoCase(names[2], "b"));
    EXPECT_TRUE(SameTextNoCase(names[3], "b"));
    EXPECT_EQ(names[4], "c");
    // Names equal but for case still get one fixed order.
    EXPECT_NE(NameLessLocale("A", "a"), NameLessLocale("a", "A"));
    EXPECT_TRUE(NameLessLocale("A", "b"));
    EXPECT_TRUE(NameLessLocale("a", "B"));
    EXPECT_FALSE(NameLessLocale("c", "B"));
    Names three = {"b", "A", "c"};
    SortNamesLocale(three);
    EXPECT_EQ(three, (Names{"A", "b", "c"}));
}

TEST(ListFiles, SameTextNoCase)
{
    EXPECT_TRUE(SameTextNoCase("Tulips.vlr", "tulips.VLR"));
    EXPECT_TRUE(SameTextNoCase("\xC3\x84pfel", "\xC3\xA4PFEL")); // Äpfel / äPFEL
    EXPECT_FALSE(SameTextNoCase("tulip.vlr", "tulips.vlr"));
    EXPECT_FALSE(SameTextNoCase("a", ""));
}

// Only regular files and symlinks to existing files are listed: the folder, the broken link and
// the hidden ".vlr" are left out. Sorting ignores case, so "X.VLR" comes last.
TEST(ListFiles, ListsMatchingFilesSorted)
{
    TempFolder dir;
    for (const char* n : {"b.vlr", "A.vlr", "c.vlr", "X.VLR", "noext", "dot.", ".vlr", "g.sv",
                          "g.sv1", "g.sv12", "t.txt"})
        dir.Touch(n);
    fs::create_directory(dir.str() + "/folder.vlr"); // never offered as a jigsaw
    fs::create_symlink(dir.str() + "/b.vlr", dir.str() + "/link.vlr");
    fs::create_symlink(dir.str() + "/missing", dir.str() + "/broken.vlr");

    auto jigs = ListFilesByExt(dir.str(), ".vlr", false);
    ASSERT_TRUE(jigs.has_value());
    EXPECT_EQ(*jigs, (Names{"A.vlr", "b.vlr", "c.vlr", "link.vlr", "X.VLR"}));

    // A trailing slash on the folder does not double the separator in the full paths.
    auto games = ListFilesByExt(dir.str() + "/", ".sv1", true);
    ASSERT_TRUE(games.has_value());
    EXPECT_EQ(*games, (Names{dir.str() + "/g.sv1"}));

    auto withPath = ListFilesByExt(dir.str(), ".vlr", true);
    ASSERT_TRUE(withPath.has_value());
    EXPECT_EQ(withPath->front(), dir.str() + "/A.vlr");
}

// The result is sorted bytewise before comparing, because the locale's order among case variants
// is left open.
TEST(ListFiles, NamesDifferingInCaseAreAllListed)
{
    TempFolder dir;
    const Names files = {"Evening.sv1", "EVENING.sv1", "evening.SV1", "evening.vlr"};
    for (const std::string& n : files)
        dir.Touch(n);
    auto games = ListFilesByExt(dir.str(), ".sv1", false);
    ASSERT_TRUE(games.has_value());
    // Their order among themselves is the locale's; each is there once.
    Names sorted = *games;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (Names{"EVENING.sv1", "Evening.sv1", "evening.SV1"}));
}

// No match of any kind yields no value rather than an empty list. That holds for an empty folder,
// a missing folder and a path that names a file.
TEST(ListFiles, NothingRatherThanEmpty)
{
    TempFolder dir;
    EXPECT_FALSE(ListFilesByExt(dir.str(), ".vlr", false).has_value()); // empty folder
    dir.Touch("a.txt");
    dir.Touch("b");
    EXPECT_FALSE(ListFilesByExt(dir.str(), ".vlr", false).has_value()); // no match
    EXPECT_FALSE(ListFilesByExt(dir.str() + "/no-such-folder", ".vlr", false).has_value());
    EXPECT_FALSE(ListFilesByExt(dir.str() + "/a.txt", ".txt", false).has_value()); // a file
}

TEST(ListFiles, NamesThatAreNotUtf8KeepTheirBytes)
{
    // A folder may hold any bytes but '/' and NUL; the listing must name the
    // very file, not a readable likeness of it.
    TempFolder dir;
    const Names files = {"bad\xff.vlr", "half\xc3.vlr", "ok\xc3\xa9.vlr", "bad\xfe.sv1"};
    for (const std::string& n : files)
        dir.Touch(n);
    auto jigs = ListFilesByExt(dir.str(), ".vlr", false);
    ASSERT_TRUE(jigs.has_value());
    Names sorted = *jigs;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (Names{"bad\xff.vlr", "half\xc3.vlr", "ok\xc3\xa9.vlr"}));
    auto games = ListFilesByExt(dir.str(), ".sv1", true);
    ASSERT_TRUE(games.has_value());
    EXPECT_EQ(*games, (Names{dir.str() + "/bad\xfe.sv1"}));
    // The listed full path must open the very file, so the odd bytes survive unchanged.
    EXPECT_TRUE(fs::exists(games->front()));
}
