/*
 * Pins where a message box gets its answer: from the presenter if one is set, else from the oldest
 * queued answer, else from the default button, which a timed box presses only after its time has
 * passed on the virtual clock. The outcome is read from the return value, the clock and the
 * journal. These outlive a single test, so the fixture resets them before each one.
 */
#include <gtest/gtest.h>

#include "os/clock.h"
#include "os/dialog.h"
#include "os/journal.h"

using namespace os::dialog;

namespace {
struct DialogTest : testing::Test {
    void SetUp() override {
        os::clock::UseVirtualClock(5000);
        os::journal::Clear();
        ClearAnswers();
        SetPresenter({});
    }
    // Also runs when an ASSERT leaves a test early, so a presenter that captured a test's locals
    // by reference cannot outlive them.
    void TearDown() override {
        ClearAnswers();
        SetPresenter({});
    }
};
} // namespace

// Icon and modality bits must not disturb the choice, and a default position past the last button
// falls back to the first: 0x300 asks for a fourth button, Yes/No has two, so Yes is pressed.
TEST_F(DialogTest, DefaultButtonFollowsTheButtonSet) {
    const struct {
        uint32_t flags;
        int button;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_DEFBUTTON2, IDOK},   // beyond the box's buttons: the first
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONQUESTION, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},
        {MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_TASKMODAL, IDCANCEL},
        {MB_YESNO | 0x300, IDYES},
        {0x7, IDOK},                      // an unknown button set shows OK
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultButton(c.flags), c.button) << std::hex << c.flags;
}

TEST_F(DialogTest, QueuedAnswersReachTheCallerInOrder) {
    QueueAnswer(IDNO);
    QueueAnswer(IDCANCEL);
    EXPECT_EQ(MessageBox(7, "Save \"the\" changes?\nNow", "Notice", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    Box timed;
    timed.text = "closing soon";
    timed.caption = "Warning";
    timed.flags = MB_OKCANCEL;
    timed.timeoutMs = 3000;
    EXPECT_EQ(MessageBox(timed), IDCANCEL);
    // The queue is empty again: the default button.
    EXPECT_EQ(MessageBox(0, "third", "t", MB_YESNO | MB_DEFBUTTON2), IDNO);
    // An answered self-closing box does not wait for its time.
    EXPECT_EQ(os::clock::GetTickCount64(), 5000u);

    // Both forms of MessageBox write to the same journal. Quotes and line breaks in the text are
    // escaped, which keeps an entry on one line. Flags are the combined bits in hex: 0x3 for
    // Yes/No/Cancel with 0x20 for the question icon gives 0x23.
    auto boxes = os::journal::Of("messagebox");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text,
              "caption=\"Notice\" text=\"Save \\\"the\\\" changes?\\nNow\" flags=0x23 timeout=0 "
              "answer=7 (queued)");
    EXPECT_EQ(boxes[1].text,
              "caption=\"Warning\" text=\"closing soon\" flags=0x1 timeout=3000 answer=2 (queued)");
    EXPECT_EQ(boxes[2].text, "caption=\"t\" text=\"third\" flags=0x104 timeout=0 answer=7 (default)");
}

TEST_F(DialogTest, UnansweredSelfClosingBoxPressesItsDefaultAfterItsTime) {
    Box b;
    b.text = "The file is read only.";
    b.caption = "Error";
    b.flags = MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONHAND;
    b.timeoutMs = 3000;
    EXPECT_EQ(MessageBox(b), IDNO);
    // The clock started at 5000 and the box waited out its 3000 ms.
    EXPECT_EQ(os::clock::GetTickCount64(), 8000u);

    // An untimed box with nobody to answer takes its default at once.
    EXPECT_EQ(MessageBox(0, "x", "y", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(os::clock::GetTickCount64(), 8000u);
    auto boxes = os::journal::Of("messagebox");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("timeout=3000 answer=7 (timeout)"), std::string::npos) << boxes[0].text;
}

TEST_F(DialogTest, PresenterReplacesTheHeadlessService) {
    std::vector<Box> seen;
    SetPresenter([&](const Box& b) {
        seen.push_back(b);
        return IDRETRY;
    });
    // OK is not a button of the Retry/Cancel box below, so getting it back there would show that
    // the queue had been used.
    QueueAnswer(IDOK);   // not taken while a presenter answers
    Box b;
    b.owner = 42;
    b.text = "Retry?";
    b.caption = "Printer";
    b.flags = MB_RETRYCANCEL;
    b.timeoutMs = 1000;
    EXPECT_EQ(MessageBox(b), IDRETRY);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].owner, 42u);
    EXPECT_EQ(seen[0].text, "Retry?");
    EXPECT_EQ(seen[0].timeoutMs, 1000u);
    EXPECT_EQ(os::journal::Of("messagebox").size(), 1u);

    SetPresenter({});
    // The default here would be Cancel, so OK can only come from the answer queued earlier, which
    // the presenter's run left in place.
    EXPECT_EQ(MessageBox(0, "a", "b", MB_OKCANCEL | MB_DEFBUTTON2), IDOK);   // the queued answer
}
