// The text and note tools over a fax page: typed entry with its editing keys, its growing
// block and its one undo item, Escape and empty entries that leave nothing, host characters
// stored in the text's character set, and the dialog entry's answers.
#include <cstring>

#include "group_fixture.h"
#include "os/clock.h"
#include "os/text.h"
#include "vx/cfg.h"
#include "vx/rmm.h"

namespace edttest {
namespace {

// The fixture for text and note entry: tests pick a tool, click or type into the window, and read
// the outcome from the area's state, the layer's members, the undo count and the placement
// notices. UiPreferences has to come before the tool is chosen. Its first number is 0 where the
// text is typed in place and 1 where the scripted dialog in g_text supplies it; its second is the
// lag time of the idle preview.
class TextTest : public GroupTest {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        // A skip or fatal failure only leaves the base SetUp, not this one, so without this return
        // the next line could run with no edit layer.
        if (IsSkipped() || HasFatalFailure()) return;
        // Fixes the set that new texts take, so the bytes the tests expect do not hang on the
        // layer's own default.
        vx::edt::EditData(edit_)->defaults.text.charset = os::text::ANSI_CHARSET;
    }
    void Type(int32_t ch) { Send(EDT_CHARACTER, 0, 0, ch); }
    void Type(const char* s) {
        // The cast keeps bytes above 0x7F from turning into negative character codes where char is
        // signed.
        for (; *s; ++s) Type(uint8_t(*s));
    }
    EEL_OBJECT* Typed() const { return static_cast<EEL_OBJECT*>(area_->typedText); }
    size_t Count() const { return Members(Root()).size(); }
    void Place(int32_t x, int32_t y) {
        // Moves the clock well on, so that two clicks at one point, as in the dialog test, are not
        // close enough in time to pair up as a double click.
        os::clock::Advance(2000);
        Click(x, y);
    }
};

TEST_F(TextTest, TypedEntryEditsRecordsOnceAndGrowsItsBlock) {
    UiPreferences(0, 0);
    Select(EDT_TOOL_TEXT);
    Place(60, 60);
    ASSERT_EQ(area_->textEntry, 1);
    EEL_OBJECT* t = Typed();
    ASSERT_NE(t, nullptr);
    // The buffer starts at the first size of 100 bytes; the upper bound leaves room for rounding
    // but fails if it already has the second size.
    EXPECT_GE(RMM_Size(t->u.text.text), 100u);
    EXPECT_LT(RMM_Size(t->u.text.text), 200u);
    // Typed at the keyboard: the characters reach the window through its queue.
    os::window::input::Chars("ab\r");
    os::window::PumpMessages();
    // Return is stored as two characters, and the single backspace that follows must take both
    // off, or a lone \r would stay behind.
    EXPECT_STREQ(t->u.text.text, "ab\r\n");
    os::window::input::Chars("\b");
    os::window::PumpMessages();
    EXPECT_STREQ(t->u.text.text, "ab");
    // From column 2 a tab adds eight spaces, giving 10 characters. They are ordinary spaces, so
    // the backspace below removes just one and leaves 9.
    Type(9);
    EXPECT_STREQ(t->u.text.text, "ab        ");
    Type(8);
    Type(7);  // other control characters do nothing
    EXPECT_EQ(strlen(t->u.text.text), 9u);
    EXPECT_EQ(UndoCount(), 0) << "nothing is recorded while typing";
    // The next click ends the entry with one undo item and starts another.
    Place(60, 150);
    EXPECT_EQ(UndoCount(), 1);
    // Ending the entry keeps the same element in the layer, so a pointer taken while typing still
    // holds afterwards.
    EXPECT_EQ(Members(Root())[0], t);
    EEL_OBJECT* u = Typed();
    ASSERT_NE(u, nullptr);
    // 100 characters and their terminator need 101 bytes, one more than the first buffer has, so
    // the last one forces the growth. The cycling letters let the loop below spot a byte lost or
    // shifted when the text moved.
    for (int i = 0; i < 100; i++) Type('a' + i % 26);
    EXPECT_EQ(strlen(u->u.text.text), 100u);
    // Grown once, to 200 bytes (the allocator rounds up to its unit).
    EXPECT_GE(RMM_Size(u->u.text.text), 200u);
    EXPECT_LT(RMM_Size(u->u.text.text), 300u);
    for (int i = 0; i < 100; i++) EXPECT_EQ(u->u.text.text[i], 'a' + i % 26);
    // Leaving the tool ends the entry just as another click does, which adds the second undo item.
    EDT_DeselectTool(gui_, edit_);
    EXPECT_EQ(area_->textEntry, 0);
    EXPECT_EQ(UndoCount(), 2);
    // Undone, the last text goes.
    EXPECT_EQ(EEL_UndoLastAction(edit_, nullptr), 0);
    // Undo only marks the element deleted, so it can still be read through u.
    EXPECT_TRUE(EEL_FLAG_DEL(u->flags));
}

TEST_F(TextTest, EscapeAndAnEmptyEntryLeaveNothing) {
    UiPreferences(0, 0);
    Select(EDT_TOOL_TEXT);
    Place(60, 60);
    os::window::input::Chars("xy");
    os::window::PumpMessages();
    ASSERT_NE(Typed(), nullptr);
    EXPECT_STREQ(Typed()->u.text.text, "xy");
    os::window::input::Chars("\x1b");
    os::window::PumpMessages();
    EXPECT_EQ(area_->textEntry, 0);
    EXPECT_EQ(Count(), 0u);
    EXPECT_EQ(UndoCount(), 0);
    // Ended with no character typed: removed as well.
    Place(80, 80);
    // Without this check the empty layer below would prove nothing, since an entry that never
    // started leaves none either.
    ASSERT_EQ(area_->textEntry, 1);
    EDT_DeselectTool(gui_, edit_);
    EXPECT_EQ(Count(), 0u);
    EXPECT_EQ(UndoCount(), 0);
}

TEST_F(TextTest, HostCharactersAreStoredInTheTextsCharacterSet) {
    struct Case {
        uint32_t unit;
        uint8_t charset, byte;
    };
    const Case cases[] = {
        {0xE9, os::text::ANSI_CHARSET, 0xE9},      // é in the western set
        {0x20AC, os::text::ANSI_CHARSET, 0x80},    // the euro sign
        {0x0416, os::text::RUSSIAN_CHARSET, 0xC6}, // Ж
        {0x0416, os::text::ANSI_CHARSET, '?'},     // not in the set: its replacement
        {'A', os::text::GREEK_CHARSET, 'A'},
    };
    // The same unit 0x0416 appears twice: the Russian set has a byte for it, 0xC6, while the
    // western set falls back to the question mark.
    for (const Case& c : cases) EXPECT_EQ(vx::edt::HostCharToByte(c.unit, c.charset), c.byte) << c.unit;
    UiPreferences(0, 0);
    Select(EDT_TOOL_TEXT);
    Place(60, 60);
    // Now through the tool itself: the new text takes the set chosen in SetUp, so one byte is
    // stored rather than the UTF-8 pair C3 A9.
    Type(0xE9);
    ASSERT_NE(Typed(), nullptr);
    EXPECT_STREQ(Typed()->u.text.text, "\xE9");
}

TEST_F(TextTest, DialogEntryPlacesOnlyAnAnswerAndKeepsItWhole) {
    UiPreferences(1, 0);
    Select(EDT_TOOL_TEXT);
    g_text.cancel = true;
    Place(60, 60);
    EXPECT_EQ(g_text.calls, 1);
    EXPECT_EQ(g_text.last.caption, 648);
    EXPECT_EQ(g_text.last.mode, 2);
    EXPECT_EQ(g_text.last.maxLength, 7998);
    g_text.cancel = false;
    g_text.answer = "";
    Place(60, 60);
    // Covers both clicks above, the cancelled one and the one answered with an empty string.
    EXPECT_EQ(Count(), 0u);
    EXPECT_EQ(g_placed.size(), 0u);
    EXPECT_EQ(area_->gesture, 0);
    // Exactly the maxLength the dialog was given, so the longest permitted text is shown to arrive
    // uncut.
    g_text.answer = std::string(7998, 'q');
    Place(60, 60);
    ASSERT_EQ(Count(), 1u);
    EEL_OBJECT* t = Members(Root())[0];
    EXPECT_EQ(strlen(t->u.text.text), 7998u);
    EXPECT_EQ(UndoCount(), 1);
    ASSERT_EQ(g_placed.size(), 1u);
    EXPECT_EQ(g_placed[0].element, t);
    EXPECT_EQ(area_->element.u.text.text, nullptr) << "the dialog's copy is freed";
}

TEST_F(TextTest, ANoteAsksTheDialogAndIsPlacedOnce) {
    ISL_SetProperty(edit_, DOC_PROP_LAYER_KIND, 4);  // notes belong on an annotation layer
    Select(EDT_TOOL_ANNO);
    g_text.answer = "see here";
    Place(100, 90);
    EXPECT_EQ(g_text.last.caption, 115);
    EXPECT_EQ(g_text.last.mode, 1);
    ASSERT_EQ(Count(), 1u);
    EEL_OBJECT* n = Members(Root())[0];
    EXPECT_EQ(n->type, 11u);
    EXPECT_STREQ(n->u.annotation.text, "see here");
    EXPECT_EQ(UndoCount(), 1);
    // Measuring places no note.
    area_->measurementMode = 1;
    // The scripted answer is still set, so a note would appear here if the measurement mode did
    // not stop it.
    Place(150, 90);
    EXPECT_EQ(Count(), 1u);
}

TEST_F(TextTest, ViewCommandsMinimiseAndOpenEveryNote) {
    ISL_SetProperty(edit_, DOC_PROP_LAYER_KIND, 4);
    Select(EDT_TOOL_ANNO);
    g_text.answer = "one";
    Place(100, 90);
    g_text.answer = "two";
    Place(200, 90);
    EDT_DeselectTool(gui_, edit_);
    const auto notes = Members(Root());
    ASSERT_EQ(notes.size(), 2u);
    ASSERT_EQ(CFG_UIsetConfigure(126, 0), 0);
    // The answer 1 means not handled, the same as for the unrelated command 1140 below; 0 means
    // handled.
    EXPECT_EQ(VVM_ToolCommand(docwin_, page_, vx::edt::EDT_VIEW_MIN_ANNOTNS), 1) << "the feature is off";
    ASSERT_EQ(CFG_UIsetConfigure(126, 1), 0);
    EXPECT_EQ(VVM_ToolCommand(docwin_, page_, vx::edt::EDT_VIEW_MIN_ANNOTNS), 0);
    // Either of the two bits counts as minimised, but opening a note has to clear both.
    for (EEL_OBJECT* n : notes) EXPECT_NE(n->u.annotation.parms.textFlags & 0x60000u, 0u);
    EXPECT_EQ(VVM_ToolCommand(docwin_, page_, vx::edt::EDT_VIEW_MAX_ANNOTNS), 0);
    for (EEL_OBJECT* n : notes) EXPECT_EQ(n->u.annotation.parms.textFlags & 0x60000u, 0u);
    EXPECT_EQ(VVM_ToolCommand(docwin_, page_, 1140), 1) << "not a view-mode command";
    CFG_UIsetConfigure(126, 0);
}

TEST_F(TextTest, ChangingATextToEmptyDeletesItThroughUndoAndUndoRunsClean) {
    UiPreferences(1, 0);
    Select(EDT_TOOL_TEXT);
    g_text.answer = "gone soon";
    Place(60, 60);
    ASSERT_EQ(Count(), 1u);
    EEL_OBJECT* t = Members(Root())[0];
    EDT_DeselectTool(gui_, edit_);
    Command(EDT_GROUP_SELALL);
    ASSERT_TRUE(Selected(t));
    // An earlier "add" still points at the text when it is emptied.
    EEL_AddUndoItem(edit_, EEL_UNDO_ADD, t, nullptr);
    // When a text is first placed an empty answer adds nothing; when an existing one is changed it
    // deletes the element.
    g_text.answer = "";
    EXPECT_EQ(Command(vx::edt::EDT_GROUP_CHANGETEXT), 0);
    EXPECT_TRUE(EEL_FLAG_DEL(t->flags));
    EXPECT_EQ(UndoCount(), 2);
    // The first undo takes back the deletion and the second the add, so the deleted flag goes from
    // 1 to 0 and back to 1. The element must stay allocated throughout, because both items point
    // at it.
    EXPECT_EQ(EEL_UndoLastAction(edit_, nullptr), 0);
    EXPECT_FALSE(EEL_FLAG_DEL(t->flags));
    EXPECT_EQ(EEL_UndoLastAction(edit_, nullptr), 0);
    EXPECT_TRUE(EEL_FLAG_DEL(t->flags));
    // Both steps replay.
    EXPECT_EQ(EEL_RedoLastUndo(edit_, nullptr), 0);
    EXPECT_EQ(EEL_RedoLastUndo(edit_, nullptr), 0);
    EXPECT_TRUE(EEL_FLAG_DEL(t->flags));
}

TEST_F(TextTest, IdlePreviewWaitsForTheLagAndAnnouncesNothing) {
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    UiPreferences(0, 0);
    EEL_OBJECT* e = EEL_AllocObject(14);
    ASSERT_NE(e, nullptr);
    vx::edt::IdleBegin(c, e);
    EXPECT_EQ(area_->floatingPreview[5], 0) << "no lag time, no preview";
    // With a lag time of 0 the element was not kept, so the test still owns it and has to destroy
    // it.
    EEL_DestroyObject(e);
    UiPreferences(0, 300);
    e = EEL_AllocObject(14);
    e->u.ellipse.centre = Xwork(100, 100);
    e->u.ellipse.corner = Xwork(130, 120);
    vx::edt::IdleBegin(c, e);
    EXPECT_EQ(area_->floatingPreview[5], VXLPARAM(e));
    // The tick answers 1 while the preview is held but not yet drawn. Drawing sets slot 0, after
    // which the tick answers 0.
    EXPECT_EQ(vx::edt::IdleTick(c), 1);
    vx::edt::IdleDraw(c, edit_);
    EXPECT_EQ(area_->floatingPreview[0], 1);
    EXPECT_EQ(g_placed.size(), 0u) << "a preview is not a placed element";
    EXPECT_EQ(vx::edt::IdleTick(c), 0);
    vx::edt::IdleEnd(c);
    EXPECT_EQ(area_->floatingPreview[5], 0);
}

} // namespace
} // namespace edttest
