// The messages of readers and writers: every key of base/errorkeys.h has its
// text in the English language file with one "%s" per argument, and a
// message's details are worded in their own right.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errorkeys.h"
#include "ui/lang.h"

namespace {

const std::string ENGLISH = std::string(VELOR_SOURCE_DIR) + "/data/language/english.lng";

// Fills the text's placeholders with markers, one more than the key takes:
// each marker the key takes must show up once and the spare one never, so
// the text has exactly that many placeholders, as the game fills them.
::testing::AssertionResult TakesArguments(const std::string& text, size_t n)
{
    std::vector<std::string> markers;
    for (size_t i = 0; i <= n; ++i)
        markers.push_back("<" + std::to_string(i) + ">");
    const std::string filled = LangFormat(text, markers);
    for (size_t i = 0; i <= n; ++i) {
        const size_t at = filled.find(markers[i]);
        const bool once =
            at != std::string::npos && filled.find(markers[i], at + 1) == std::string::npos;
        if (once != (i < n))
            return ::testing::AssertionFailure()
                   << "\"" << text << "\" does not take " << n << " arguments";
    }
    return ::testing::AssertionSuccess();
}

TEST(ErrorKeys, EveryKeyHasItsEnglishTextWithOnePlaceholderPerArgument)
{
    LANG_P lang;
    ASSERT_TRUE(LoadLanguage(lang, ENGLISH));
    ASSERT_EQ(LangSectionIndex(ERRORS_SECTION), LS_ERRORS);

    std::set<std::string> listed;
    for (const TErrorKeyInfo& k : ERROR_KEYS) {
        SCOPED_TRACE(k.key);
        EXPECT_TRUE(listed.insert(k.key).second) << "listed twice";
        int found = 0;
        for (const LANG_ITEM& item : lang.LangItems) {
            if (item.Section == LS_ERRORS && item.Key == k.key) {
                ++found;
                EXPECT_FALSE(item.Text.empty());
                EXPECT_TRUE(TakesArguments(item.Text, k.args));
            }
        }
        EXPECT_EQ(found, 1);
    }
    // Nothing in the section that no code can give.
    for (const LANG_ITEM& item : lang.LangItems) {
        if (item.Section == LS_ERRORS) {
            EXPECT_EQ(listed.count(item.Key), 1u) << item.Key;
        }
    }
}

TEST(ErrorKeys, DetailsAreWordedAndFillThePlaceholdersAfterTheArguments)
{
    LANG_P lang;
    LoadLanguageMemory(lang, "[Errors]\n"
                             "<MS_Outer> %s says: %s\n"
                             "<MS_Middle> inside %s (%s)\n"
                             "<MS_Inner> %s is cut short\n");
    TMessage inner = TMessage::Keyed(ERRORS_SECTION, "MS_Inner", {"the header"}, MSG_OK);
    TMessage middle = TMessage::Keyed(ERRORS_SECTION, "MS_Middle", {"a block"}, MSG_OK);
    middle.details.push_back(inner);
    TMessage outer = TMessage::Keyed(ERRORS_SECTION, "MS_Outer", {"file.sv1"}, MSG_OK);
    outer.details.push_back(middle);
    EXPECT_EQ(MessageText(lang, outer), "file.sv1 says: inside a block (the header is cut short)");

    // The helpers put the detail last.
    const TMessage built = ErrorMessageWith(MS_InFile, ErrorMessage(MS_NotJpeg), "a.jpg");
    EXPECT_EQ(built.section, ERRORS_SECTION);
    EXPECT_EQ(built.args, std::vector<std::string>{"a.jpg"});
    ASSERT_EQ(built.details.size(), 1u);
    EXPECT_EQ(built.details[0].key, "MS_NotJpeg");
    // Numbers are written out in full.
    EXPECT_EQ(ErrorMessage(MS_BmpTooLarge, int64_t{3000000000}, 7).args,
              (std::vector<std::string>{"3000000000", "7"}));
}

} // namespace
