// The shell's shared helpers: messages, progress, modified flags, piece arrays.
#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"

namespace {

// Stands in for the real front end. Each call is appended to log as a short string, so tests can
// compare the exact order of calls. ShowMsg keeps its text and flags and returns the preset
// answer.
class TRecordingFrontEnd : public IFrontEnd {
  public:
    std::vector<std::string> log;
    std::string lastText;
    // -1 until the first ShowMsg call, so a test can tell that a message arrived.
    int lastFlags = -1;
    int answer = ANSWER_YES;

    int ShowMsg(const std::string& text, int flags) override
    {
        lastText = text;
        lastFlags = flags;
        log.push_back("msg");
        return answer;
    }
    void ProgressShow(const std::string& caption) override { log.push_back("show " + caption); }
    void ProgressUpdate(int pos, int max) override
    {
        log.push_back("update " + std::to_string(pos) + "/" + std::to_string(max));
    }
    void ProgressHide() override { log.push_back("hide"); }
    void ProcessEvents() override { log.push_back("events"); }
};

} // namespace

TEST(Shell, ShowMsgTurnsMarkersIntoLineBreaks)
{
    struct Row {
        const char* in;
        const char* out;
    };
    // Only "$D" becomes a line break. In "$$D" the first '$' stays and the following "$D"
    // converts, giving "$\n". A lowercase "$d", a trailing '$' and "D$" are all left as they are.
    const Row rows[] = {
        {"", ""},
        {"plain", "plain"},
        {"one$Dtwo", "one\ntwo"},
        {"$D$Dx$D", "\n\nx\n"},
        {"$$D", "$\n"},
        {"lower $d stays", "lower $d stays"},
        {"trailing $", "trailing $"},
        {"D$ D", "D$ D"},
    };
    TRecordingFrontEnd fe;
    TGame g;
    g.FrontEnd = &fe;
    for (const Row& r : rows) {
        // The answer is NO rather than the default YES, so the check shows that ShowMsg passes on
        // the front end's answer unchanged.
        fe.answer = ANSWER_NO;
        EXPECT_EQ(ShowMsg(g, r.in, MSG_YESNO | MSG_ICONQUESTION), ANSWER_NO);
        EXPECT_EQ(fe.lastText, r.out) << r.in;
        EXPECT_EQ(fe.lastFlags, MSG_YESNO | MSG_ICONQUESTION);
    }
}

TEST(Shell, ShowMsgWithoutFrontEndGivesDefaultAnswer)
{
    TGame g;
    // With no front end set, an OK box yields ANSWER_OK and a yes/no question yields ANSWER_NO.
    EXPECT_EQ(ShowMsg(g, "early$Dmessage", MSG_OK), ANSWER_OK);
    EXPECT_EQ(ShowMsg(g, "question", MSG_YESNO), ANSWER_NO);
}

TEST(Shell, ProgressLifecycle)
{
    TRecordingFrontEnd fe;
    TGame g;
    g.FrontEnd = &fe;
    ProgressStart(g, "Cutting", 3);
    EXPECT_TRUE(g.bProgress);
    EXPECT_EQ(g.iProgressMax, 3);
    EXPECT_EQ(g.iProgressPos, 0);
    ProgressStep(g);
    ProgressStep(g);
    ProgressSet(g, 1);
    ProgressEnd(g);
    EXPECT_FALSE(g.bProgress);
    // Every progress call is followed by "events". ProgressSet(g, 1) after two steps moves the bar
    // back to 1/3. ProgressEnd hides the panel and then processes events once more.
    const std::vector<std::string> want = {"show Cutting", "update 0/3", "events", "update 1/3",
                                           "events",       "update 2/3", "events", "update 1/3",
                                           "events",       "hide",       "events"};
    EXPECT_EQ(fe.log, want);
}

TEST(Shell, ProgressScopeHidesThePanelHoweverTheWorkEnds)
{
    TRecordingFrontEnd fe;
    TGame g;
    g.FrontEnd = &fe;
    try {
        TProgressScope progress(g, "Opening", 4);
        ProgressStep(g);
        // The exception leaves the scope early, so only the TProgressScope destructor can end the
        // progress here.
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_FALSE(g.bProgress);
    EXPECT_EQ(std::count(fe.log.begin(), fe.log.end(), "hide"), 1);

    // Ended early, it does not hide a second time when the scope closes.
    {
        TProgressScope progress(g, "Saving", 2);
        // End() hides the panel now. The hide count then rises by exactly one, so the destructor
        // does not hide again.
        progress.End();
        EXPECT_FALSE(g.bProgress);
    }
    EXPECT_EQ(std::count(fe.log.begin(), fe.log.end(), "hide"), 2);
}

TEST(Shell, ProgressPositionsStayInRange)
{
    TRecordingFrontEnd fe;
    TGame g;
    g.FrontEnd = &fe;
    struct Row {
        int32_t steps, wantMax;
    };
    // A step count of zero or below gives a maximum of 1, so -4 gives 1 and 250 stays 250.
    for (Row r : {Row{0, 1}, Row{-4, 1}, Row{1, 1}, Row{250, 250}}) {
        ProgressStart(g, "x", r.steps);
        EXPECT_EQ(g.iProgressMax, r.wantMax) << r.steps;
        // Five steps past the maximum still leave the position at the maximum.
        for (int i = 0; i < r.wantMax + 5; ++i)
            ProgressStep(g);
        EXPECT_EQ(g.iProgressPos, r.wantMax);
        ProgressSet(g, -3);
        EXPECT_EQ(g.iProgressPos, 0);
        // Values above the maximum clamp to it, just as -3 clamped to 0.
        ProgressSet(g, INT32_MAX);
        EXPECT_EQ(g.iProgressPos, r.wantMax);
        ProgressStep(g); // at the end: no overflow, stays at the end
        EXPECT_EQ(g.iProgressPos, r.wantMax);
        ProgressEnd(g);
    }
    // The log ends with "events", the last entry ProgressEnd adds.
    EXPECT_EQ(fe.log.back(), "events");
}

TEST(Shell, MarkModifiedSetsBothFlags)
{
    TGame g;
    MarkModified(g);
    EXPECT_TRUE(g.bModified);
    EXPECT_TRUE(g.bAutoSaveDue);
}

TEST(Shell, AllocPiecesReplacesArrays)
{
    TGame g;
    AllocPieces(g, 5);
    ASSERT_EQ(g.Pieces.size(), 5u);
    ASSERT_EQ(g.Order.size(), 5u);
    // These nonzero values are set so the next AllocPieces can show it starts from fresh records.
    g.Pieces[2].x = 77;
    g.Pieces[2].neighbours[4] = 9;
    g.Order[1].index = 3;

    AllocPieces(g, 3);
    ASSERT_EQ(g.Pieces.size(), 3u);
    ASSERT_EQ(g.Order.size(), 3u);
    EXPECT_EQ(g.Pieces[2].x, 0); // fresh records, nothing carried over
    // A fresh record has its neighbours set to -1 and its other fields to 0.
    EXPECT_EQ(g.Pieces[2].neighbours[4], -1);
    EXPECT_EQ(g.Order[1].index, 0);

    // Zero, negative and INT32_MIN counts each leave both arrays empty, even after a real
    // allocation.
    for (int32_t n : {0, -1, INT32_MIN}) {
        AllocPieces(g, 4);
        AllocPieces(g, n);
        EXPECT_TRUE(g.Pieces.empty()) << n;
        EXPECT_TRUE(g.Order.empty()) << n;
    }

    AllocPieces(g, 4);
    FreePieces(g);
    EXPECT_TRUE(g.Pieces.empty());
    EXPECT_TRUE(g.Order.empty());
    // FreePieces releases the storage as well, not just the elements.
    EXPECT_EQ(g.Pieces.capacity(), 0u);
}

TEST(Shell, AllocPiecesRefusesUnaddressableCounts)
{
    TGame g;
    AllocPieces(g, 32768); // the largest count 16-bit piece indices reach
    EXPECT_EQ(g.Pieces.size(), 32768u);
    // One past the 16-bit limit throws std::length_error and leaves both arrays empty rather than
    // keeping the earlier 32768.
    EXPECT_THROW(AllocPieces(g, 32769), std::length_error);
    EXPECT_TRUE(g.Pieces.empty());
    // INT32_MAX is refused the same way, with the same empty result.
    EXPECT_THROW(AllocPieces(g, INT32_MAX), std::length_error);
    EXPECT_TRUE(g.Order.empty());
}
