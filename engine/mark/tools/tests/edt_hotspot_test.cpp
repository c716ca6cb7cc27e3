// The hotspot tool over a fax page: a hotspot made from a drawn box with its generated id,
// members, notices and single undo item, a cancelled data prompt, binding the selection,
// activation with the popup box, and the view-mode highlight and release.
#include <cstring>
#include <utility>

#include "group_fixture.h"
#include "os/clock.h"
#include "os/journal.h"

namespace edttest {
namespace {

// Exercises hotspot creation, activation and removal through simulated mouse input, menu commands
// and direct calls. The fixture prepares the edit layer and sets a known id counter, and the tests
// draw boxes through the tool and inspect the resulting group under the layer's root. The answer
// to the data prompt is placed in g_text before drawing, while g_heard and g_placed collect the
// notices that the tests count afterwards. A finished hotspot is a group whose last member, of
// type 96, carries the data; the area shape comes before it.
class HotspotTest : public GroupTest {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so without
        // this check the lines below would run on a layer that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        ISL_SetProperty(edit_, DOC_PROP_LAYER_KIND, 6);
        EEL_EDTDESC* d = vx::edt::EditData(edit_);
        d->defaults.hotspotTool = 3;
        d->defaults.hotspotPrompt = 1;
        // HotspotCounter hands out a reference to the layer's counter. Starting at 7 makes the
        // first generated id HS0000000007 and leaves 8 behind.
        vx::edt::HotspotCounter(d) = 7;
        os::journal::Clear();
    }
    // Draws with press, one move through the middle and release, then returns the last member of
    // the root, or null when the root is empty. It does not prove that the member is new: if a
    // drawing is abandoned while older elements exist, an older one can come back.
    EEL_OBJECT* Drawn(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        Select(EDT_TOOL_HOTSPOT);
        // Moves the test clock on so that this press is not paired with an earlier click as a
        // double click.
        os::clock::Advance(2000);
        Press(x1, y1);
        MoveTo((x1 + x2) / 2, (y1 + y2) / 2);
        Release(x2, y2);
        const auto all = Members(Root());
        return all.empty() ? nullptr : all.back();
    }
    EEL_OBJECT* HotspotIn(EEL_OBJECT* group) const {
        for (EEL_OBJECT* m : Members(group))
            if (m->type == 96) return m;
        return nullptr;
    }
};

TEST_F(HotspotTest, ABoxBecomesOneHotspotWithItsIdNoticesAndOneUndoItem) {
    g_text.answer = "X";
    EEL_OBJECT* g = Drawn(40, 40, 120, 100);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, 1u);
    EXPECT_EQ(EEL_GROUP_MOV(g->u.group.groupFlags), 1u);
    EXPECT_EQ(EEL_GROUP_SCL(g->u.group.groupFlags), 1u);
    EXPECT_EQ(EEL_GROUP_HOT(g->u.group.groupFlags), 1u);
    EXPECT_EQ(EEL_GROUP_UNB(g->u.group.groupFlags), 0u);
    ASSERT_NE(g->u.group.name, nullptr);
    EXPECT_STREQ(g->u.group.name, "HS0000000007");
    EXPECT_EQ(vx::edt::HotspotCounter(vx::edt::EditData(edit_)), 8u);
    const auto members = Members(g);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(EGF_GetObjectClass(members[0]), EEL_CLASS_POLYGON);
    EXPECT_EQ(members[1]->type, 96u);
    // The size includes the terminating zero: "X" takes 2 bytes.
    ASSERT_EQ(members[1]->u.hotspot.dataSize, 2u);
    EXPECT_STREQ(static_cast<const char*>(members[1]->u.hotspot.data), "X");
    EXPECT_EQ(g_text.last.caption, 118);
    EXPECT_EQ(g_text.last.maxLength, 7998);
    ASSERT_EQ(g_heard.placedIds.size(), 1u);
    EXPECT_EQ(g_heard.placedIds[0], "HS0000000007");
    ASSERT_EQ(g_placed.size(), 1u);
    EXPECT_EQ(g_placed[0].element, g);
    EXPECT_EQ(UndoCount(), 1);
    // Undo flags the group as deleted but does not free it, which is why g can still be read on
    // the next line.
    EXPECT_EQ(EEL_UndoLastAction(edit_, nullptr), 0);
    EXPECT_TRUE(EEL_FLAG_DEL(g->flags));
    // The next one counts on.
    EEL_OBJECT* h = Drawn(150, 40, 200, 100);
    ASSERT_NE(h, g);
    // Undoing the first hotspot does not give its number back: the counter stood at 8 and that is
    // the id used here.
    EXPECT_STREQ(h->u.group.name, "HS0000000008");
}

TEST_F(HotspotTest, EveryAreaShapeMakesItsHotspot) {
    vx::edt::EditData(edit_)->defaults.hotspotPrompt = 0;
    struct Case {
        int32_t shape;
        int32_t cls;
    };
    const Case cases[] = {{3, EEL_CLASS_POLYGON}, {6, EEL_CLASS_ELLIPSE}, {14, EEL_CLASS_ELLIPSE}};
    int n = 0;
    for (const Case& t : cases) {
        vx::edt::EditData(edit_)->defaults.hotspotTool = t.shape;
        // Each box is 40 wide and starts 60 after the one before, at x 40, 100 and 160, so the
        // shapes never overlap.
        EEL_OBJECT* g = Drawn(40 + 60 * n, 60, 80 + 60 * n, 100);
        ASSERT_NE(g, nullptr) << t.shape;
        ASSERT_EQ(g->type, 1u) << t.shape;
        const auto members = Members(g);
        ASSERT_EQ(members.size(), 2u) << t.shape;
        EXPECT_EQ(EGF_GetObjectClass(members[0]), t.cls) << t.shape;
        EXPECT_EQ(members[1]->type, 96u);
        EXPECT_EQ(members[1]->u.hotspot.dataSize, 0u) << "no prompt, no data";
        n++;
    }
    EXPECT_EQ(UndoCount(), 3) << "one undo item a hotspot";
    EXPECT_EQ(g_heard.placedIds.size(), 3u);
    // A polygon, closed by a double click.
    vx::edt::EditData(edit_)->defaults.hotspotTool = 9;
    Select(EDT_TOOL_HOTSPOT);
    for (const auto& pt : {std::pair{40, 150}, std::pair{120, 150}, std::pair{120, 200}}) {
        // Without the step in time, neighbouring clicks could count as a double click and close
        // the polygon early.
        os::clock::Advance(2000);
        Click(pt.first, pt.second);
    }
    os::clock::Advance(2000);
    // The clock stands still between these two clicks at one point, so they form the double click
    // that ends the polygon.
    Click(60, 210);
    Click(60, 210);
    EEL_OBJECT* g = Members(Root()).back();
    ASSERT_EQ(g->type, 1u);
    const auto members = Members(g);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(EGF_GetObjectClass(members[0]), EEL_CLASS_POLYGON);
    EXPECT_GE(members[0]->u.polygon.pointCount, 3u);
    EXPECT_EQ(UndoCount(), 4);
}

TEST_F(HotspotTest, ACancelledPromptLeavesTheLayerButCountsOn) {
    g_text.cancel = true;
    Drawn(40, 40, 120, 100);
    EXPECT_EQ(Members(Root()).size(), 0u);
    EXPECT_EQ(UndoCount(), 0);
    EXPECT_EQ(g_heard.placedIds.size(), 0u);
    // The number is used up even though no group remains: 7 was taken for the abandoned hotspot,
    // and the empty answer below takes 8.
    EXPECT_EQ(vx::edt::HotspotCounter(vx::edt::EditData(edit_)), 8u);
    // An empty answer abandons it too.
    g_text.cancel = false;
    g_text.answer = "";
    Drawn(40, 40, 120, 100);
    EXPECT_EQ(Members(Root()).size(), 0u);
    EXPECT_EQ(vx::edt::HotspotCounter(vx::edt::EditData(edit_)), 9u);
}

TEST_F(HotspotTest, ActivationShowsThePopupOnlyWithItsBitAndAlwaysNotifies) {
    g_text.answer = "go there";
    EEL_OBJECT* g = Drawn(40, 40, 120, 100);
    ASSERT_NE(g, nullptr);
    EEL_OBJECT* h = HotspotIn(g);
    ASSERT_NE(h, nullptr);
    // A newly drawn hotspot has the popup bit clear, so the first activation gives a notice but no
    // box.
    EXPECT_EQ(h->u.hotspot.open1 & vx::edt::kHotspotPopup, 0u);
    EDT_ActivateHotspot(docwin_, edit_, g);
    EXPECT_TRUE(os::journal::Of("messagebox").empty());
    h->u.hotspot.open1 |= vx::edt::kHotspotPopup;
    EDT_ActivateHotspot(docwin_, edit_, g);
    const auto boxes = os::journal::Of("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("caption=\"HotspotPopup\""), std::string::npos);
    EXPECT_NE(boxes[0].text.find("go there"), std::string::npos);
    // Both activations were heard, with and without the popup; index 1 is the one that also showed
    // the box.
    ASSERT_EQ(g_heard.activatedIds.size(), 2u);
    EXPECT_EQ(g_heard.activatedIds[1], "HS0000000007");
    EXPECT_EQ(g_heard.activatedData[1], "go there");
}

TEST_F(HotspotTest, ViewModeHighlightsUnderThePointerAndActivatesOnRelease) {
    g_text.answer = "data";
    EEL_OBJECT* g = Drawn(40, 40, 120, 100);
    ASSERT_NE(g, nullptr);
    EDT_DeselectTool(gui_, edit_);
    ISL_SetViewProperty(docwin_, edit_, DOC_VIEW_VISIBLE, 1);
    Record()->hotspotRange = 4;
    EXPECT_EQ(VVM_MouseMove(docwin_, 80, 70), 0);
    EXPECT_EQ(reinterpret_cast<EEL_OBJECT*>(Record()->hotspot), g);
    EXPECT_EQ(g_heard.highlighted, 1);
    EXPECT_EQ(VVM_MouseMove(docwin_, 82, 71), 0);
    EXPECT_EQ(g_heard.highlighted, 1) << "the same group stays highlighted";
    EXPECT_EQ(VVM_LeftMouseDown(docwin_, 82, 71), 0);
    EXPECT_TRUE(Record()->modeBits & VIW_MODE_VIEW_DRAG);
    EXPECT_EQ(VVM_LeftMouseUp(docwin_, 82, 71), 0);
    EXPECT_FALSE(Record()->modeBits & VIW_MODE_VIEW_DRAG);
    EXPECT_EQ(Record()->hotspot, nullptr);
    ASSERT_EQ(g_heard.activatedIds.size(), 1u);
    EXPECT_EQ(g_heard.activatedIds[0], "HS0000000007");
    // Straight from one hotspot onto another: one step unhighlights and highlights.
    g_text.answer = "other";
    EEL_OBJECT* h = Drawn(160, 40, 220, 100);
    ASSERT_NE(h, nullptr);
    // Drawn selected the hotspot tool again, so it has to be dropped before the view-mode moves
    // that follow.
    EDT_DeselectTool(gui_, edit_);
    EXPECT_EQ(VVM_MouseMove(docwin_, 80, 70), 0);
    const int before = g_heard.highlighted;
    EXPECT_EQ(VVM_MouseMove(docwin_, 190, 70), 0);
    // The counter goes up for a highlight and for an unhighlight alike, so a direct change of
    // group adds 2.
    EXPECT_EQ(g_heard.highlighted, before + 2);
    EXPECT_EQ(reinterpret_cast<EEL_OBJECT*>(Record()->hotspot), h);
    // Far from both nothing is highlighted.
    EXPECT_EQ(VVM_MouseMove(docwin_, 300, 220), 0);
    EXPECT_EQ(Record()->hotspot, nullptr);
    // A highlighted group that is gone (its undo flushed) is forgotten, not read: the next
    // move and a release leave it alone.
    EXPECT_EQ(VVM_MouseMove(docwin_, 190, 70), 0);
    ASSERT_EQ(reinterpret_cast<EEL_OBJECT*>(Record()->hotspot), h);
    // The group is taken out of the root before it is destroyed, while the record still holds its
    // pointer. The next move may compare that pointer with live groups but must not follow it.
    EEL_RemoveObject(Root(), h);
    EEL_DestroyObject(h);
    const size_t activated = g_heard.activatedIds.size();
    EXPECT_EQ(VVM_MouseMove(docwin_, 80, 70), 0);
    EXPECT_EQ(reinterpret_cast<EEL_OBJECT*>(Record()->hotspot), g);
    // Leaving and coming back highlights g afresh, so the release below meets a stale pointer
    // without any move in between to replace it.
    EXPECT_EQ(VVM_MouseMove(docwin_, 300, 220), 0);
    EXPECT_EQ(VVM_MouseMove(docwin_, 80, 70), 0);
    EEL_RemoveObject(Root(), g);
    EEL_DestroyObject(g);
    EXPECT_EQ(VVM_LeftMouseUp(docwin_, 80, 70), 0);
    EXPECT_EQ(Record()->hotspot, nullptr);
    EXPECT_EQ(g_heard.activatedIds.size(), activated);
}

TEST_F(HotspotTest, ChangingAHotspotsDataKeepsItAndEmptyingItDeletesTheHotspot) {
    g_text.answer = "first";
    EEL_OBJECT* g = Drawn(40, 40, 120, 100);
    ASSERT_NE(g, nullptr);
    EDT_DeselectTool(gui_, edit_);
    // The change command works on the selection, so the group must be selected first.
    Command(EDT_GROUP_SELALL);
    ASSERT_TRUE(Selected(g));
    g_text.answer = "second";
    EXPECT_EQ(Command(vx::edt::EDT_GROUP_CHANGEHOTSPOT), 0);
    EEL_OBJECT* h = HotspotIn(g);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(static_cast<const char*>(h->u.hotspot.data), "second");
    // Six letters and the terminating zero make 7.
    EXPECT_EQ(h->u.hotspot.dataSize, 7u);
    EXPECT_FALSE(EEL_FLAG_DEL(g->flags));
    g_text.answer = "";
    EXPECT_EQ(Command(vx::edt::EDT_GROUP_CHANGEHOTSPOT), 0);
    // As with undo, deletion only sets the flag here, so the group's memory is still there to
    // read.
    EXPECT_TRUE(EEL_FLAG_DEL(g->flags));
}

TEST_F(HotspotTest, BindingTheSelectionMakesAHotspotThatCannotBeUndone) {
    vx::edt::EditData(edit_)->defaults.hotspotPrompt = 0;
    ISL_SetProperty(edit_, DOC_PROP_LAYER_KIND, 3);
    Box(20, 20, 60, 60);
    Box(100, 20, 140, 60);
    ISL_SetProperty(edit_, DOC_PROP_LAYER_KIND, 6);
    Command(EDT_GROUP_SELALL);
    EXPECT_EQ(Command(vx::edt::EDT_GROUP_ATTACHHOTSPOT), 0);
    const auto top = Members(Root());
    ASSERT_EQ(top.size(), 1u);
    EEL_OBJECT* g = top[0];
    EXPECT_EQ(EEL_GROUP_HOT(g->u.group.groupFlags), 1u);
    EXPECT_STREQ(g->u.group.name, "HS0000000007");
    // The two boxes plus the added hotspot element make three members.
    EXPECT_EQ(Members(g).size(), 3u);
    EXPECT_TRUE(Selected(g));
    // The count covers the whole list, so no item from drawing the two boxes is left after the
    // bind either.
    EXPECT_EQ(UndoCount(), 0);
    ASSERT_EQ(g_heard.placedIds.size(), 1u);
}

} // namespace
} // namespace edttest
