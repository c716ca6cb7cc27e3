// The 3D message handler of a document window in 3D display mode, driven by posted mouse and
// key messages: the markup and pick records it hands a recording 3D exchange library (bound
// under its real id), the temporary tool of a held key, and the fit that only mode 1 does.
#include "viw_fixture.h"

#include <cstring>

#include "os/module.h"
#include "views/viw_3d.h"
#include "vx/cfg_rec.h"

namespace viwtest {
namespace {

struct Sent {
    int32_t family;
    std::vector<uint8_t> bytes;
};
std::vector<Sent> g_sent;

extern "C" int32_t RecordEx3D(int32_t family, const uint8_t* record) {
    // The call passes no length, so the family decides how much is copied: 3 is a pick record (56
    // bytes in the checks below), anything else is taken as a markup record (48 bytes). Too large
    // a size here would read past the sender's record.
    const size_t n = family == 3 ? vx::views::kPickRecordSize : vx::views::kMarkupRecordSize;
    g_sent.push_back({family, std::vector<uint8_t>(record, record + n)});
    return 0;
}

// Copies the field out instead of casting the pointer, so any byte offset works whatever its
// alignment. Nothing checks the range: at + 4 must lie within the record.
int32_t Word(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    memcpy(&v, b.data() + at, sizeof v);
    return v;
}
double Double(const std::vector<uint8_t>& b, size_t at) {
    double v;
    memcpy(&v, b.data() + at, sizeof v);
    return v;
}
// Packs a client point as mouse messages carry it, x in the low 16 bits and y in the high: At(30,
// 40) is 0x0028001E. The cast to uint16_t keeps a negative x from spilling into y.
VXLPARAM At(int32_t x, int32_t y) { return VXLPARAM((uint32_t(uint16_t(y)) << 16) | uint16_t(x)); }

class Nav3DTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        g_sent.clear();
        // The current hooks are fetched first, so only is3D changes and the other views hooks stay
        // as they were. It is in place before Show, so the window already opens with every object
        // answering as 3D.
        vx::later::Views views = vx::later::Get().views;
        views.is3D = [](OBJ_Object*) -> int32_t { return 1; };
        vx::later::Set(views);
        docwin_ = Show(FaxPage(dir_, "model"));
        ASSERT_NE(docwin_, nullptr);
        page_ = PageOf(docwin_);
        ISL_SetViewProperty(docwin_, page_, 51, 1);
        window_ = WindowOf(docwin_);
    }
    // The message goes through the queue, and the pump empties it before returning, so a test can
    // look at g_sent and State() straight after.
    void Post(uint32_t message, VXWPARAM wp, VXLPARAM lp) {
        win::PostMessage(window_, message, wp, lp);
        win::PumpMessages();
    }
    vx::views::DocwinRecord* State() { return vx::views::Docwin(docwin_); }

    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    VXHANDLE window_ = 0;
};

TEST_F(Nav3DTest, MarkupsAndPicksReachTheExchangeLibraryWithTheirRecords) {
    RowBinder exchange(68, "VX_ex3d_fake.dll", {{"EX3D_Process", reinterpret_cast<void*>(&RecordEx3D)}});
    const uint32_t id = OBJ_GetObjectIDTrace(docwin_, VX_HERE);
    struct Case {
        int32_t tool;
        int32_t family;       // of the press
        bool releaseEvent;    // a release event follows the press
    };
    // The two markup tools send a record for the press and another for the release; the pick tool
    // 1596 sends its single record on the press.
    for (const Case c : {Case{1566, 0, true}, Case{1597, 1, true}, Case{1596, 3, false}}) {
        SCOPED_TRACE(c.tool);
        g_sent.clear();
        State()->tool3D = c.tool;
        Post(win::WM_LBUTTONDOWN, win::MK_LBUTTON, At(30, 40));
        Post(win::WM_LBUTTONUP, 0, At(35, 45));
        // Must stop the test on failure, because g_sent[0] and, for the markup tools, g_sent[1]
        // are read below.
        ASSERT_EQ(g_sent.size(), c.releaseEvent ? 2u : 1u);
        const Sent& press = g_sent[0];
        EXPECT_EQ(press.family, c.family);
        if (c.family == 3) {
            ASSERT_EQ(press.bytes.size(), 56u);
            EXPECT_EQ(Word(press.bytes, 0), 6);
            EXPECT_EQ(uint32_t(Word(press.bytes, 4)), id);
            EXPECT_EQ(Word(press.bytes, 8), -1);
            EXPECT_EQ(Word(press.bytes, 28), 30);
            EXPECT_EQ(Word(press.bytes, 32), 40);
            // A pick record holds its point as integers at 28 and 32, a markup record as doubles
            // at 16 and 24, so the checks below do not apply to it.
            continue;
        }
        ASSERT_EQ(press.bytes.size(), 48u);
        EXPECT_EQ(uint32_t(Word(press.bytes, 0)), id) << "the window's object id at 0";
        EXPECT_EQ(Word(press.bytes, 4), 0);
        EXPECT_EQ(Word(press.bytes, 8), 0);
        EXPECT_EQ(Double(press.bytes, 16), 30.0);
        EXPECT_EQ(Double(press.bytes, 24), 40.0);
        // The words at 4 and 8 tell the events apart: 0 and 0 for the press, 1 and 2 for the
        // release, which also carries its own point (35, 45) and not the press's.
        const Sent& release = g_sent[1];
        EXPECT_EQ(release.family, c.family);
        EXPECT_EQ(Word(release.bytes, 4), 1);
        EXPECT_EQ(Word(release.bytes, 8), 2);
        EXPECT_EQ(Double(release.bytes, 16), 35.0);
        EXPECT_EQ(State()->modeBits, 0u);
    }

    // The Delete key removes a text markup; a double click on it edits.
    g_sent.clear();
    // The loop ends with the pick tool 1596 selected, so the text tool has to be set again.
    State()->tool3D = 1566;
    Post(win::WM_KEYDOWN, win::VK_DELETE, 0);
    Post(win::WM_LBUTTONDBLCLK, win::MK_LBUTTON, At(7, 9));
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(Word(g_sent[0].bytes, 4), 5);
    EXPECT_EQ(Word(g_sent[0].bytes, 8), 4);
    // A key press has no pointer position, so the point is left at zero.
    EXPECT_EQ(Double(g_sent[0].bytes, 16), 0.0);
    EXPECT_EQ(Word(g_sent[1].bytes, 4), 2);
    EXPECT_EQ(Word(g_sent[1].bytes, 8), 3);
}

// A solid-model file whose conversion is not deferred: its kernel sees the messages and the
// exchange library gets no records.
int g_kernelCalls = 0;
// Counts operation 2 alone; other operations are answered with 0 and do not disturb the count.
int32_t Kernel(int32_t operation, VXHANDLE, OBJ_Object*, OBJ_Object*) {
    if (operation == 2) g_kernelCalls++;
    return 0;
}
TEST_F(Nav3DTest, ASolidModelPageSendsNoRecordsAndFeedsItsKernel) {
    RowBinder exchange(68, "VX_ex3d_fake.dll", {{"EX3D_Process", reinterpret_cast<void*>(&RecordEx3D)}});
    vx::views::ViewServices s{};
    s.solidModel = Kernel;
    vx::views::SetServices(s);
    g_kernelCalls = 0;
    ISL_SetProperty(page_, DOC_PROP_FORMAT, VXLPARAM(0x4800000));
    State()->tool3D = 1566;
    Post(win::WM_LBUTTONDOWN, win::MK_LBUTTON, At(30, 40));
    Post(win::WM_LBUTTONUP, 0, At(30, 40));
    EXPECT_TRUE(g_sent.empty());
    // One call each for the press and the release; a lower bound, since other messages may reach
    // the kernel as well.
    EXPECT_GE(g_kernelCalls, 2);
}

TEST_F(Nav3DTest, AHeldRotateKeyTurnsWithTheTrackballForOneDragOnly) {
    auto* prefs = static_cast<CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
    ASSERT_NE(prefs, nullptr);
    // CFG_GetDefaults gives the live preferences, which outlast this test, so a copy is put back
    // at the end. The checks in between are EXPECTs, which carry on after a failure and so still
    // reach the restore.
    const CFG_UIPreferences kept = *prefs;
    prefs->rotateKey = win::VK_SHIFT;
    // With the other two keys at zero, Shift can only stand for the rotation.
    prefs->panKey = prefs->zoomKey = 0;
    State()->tool3D = 1566;
    // The key goes down before the button, so it is already held when the press picks the tool;
    // the press also carries MK_SHIFT, as a real one would.
    win::input::Key(win::VK_SHIFT, true);
    win::PumpMessages();
    Post(win::WM_LBUTTONDOWN, win::MK_LBUTTON | win::MK_SHIFT, At(100, 100));
    EXPECT_EQ(State()->tool3D, 1561);
    EXPECT_EQ(State()->modeBits, 0x400u) << "the trackball drag";
    Post(win::WM_LBUTTONUP, win::MK_SHIFT, At(100, 100));
    win::input::Key(win::VK_SHIFT, false);
    win::PumpMessages();
    // Looked at only after both the button and the key are up, so this does not pin down which of
    // the two brings the tool back.
    EXPECT_EQ(State()->tool3D, 1566) << "the tool of before";
    EXPECT_EQ(State()->modeBits, 0u);
    *prefs = kept;
}

TEST_F(Nav3DTest, OnlyTheFitToTheWindowChangesTheModel) {
    // The property is a pointer to the window's own 3D state, so writing to view->model changes
    // the matrix that VIW_3DScaleFit works on.
    auto* view = reinterpret_cast<vx::views::View3DHead*>(ISL_GetViewProperty(docwin_, page_, 52));
    ASSERT_NE(view, nullptr);
    view->filled = 1;
    const double model[16] = {2, 0, 0, 5, 0, 2, 0, 6, 0, 0, 2, 7, 0, 0, 0, 1};
    memcpy(view->model, model, sizeof model);
    EXPECT_EQ(VIW_3DScaleFit(docwin_, 2), 1);
    EXPECT_EQ(memcmp(view->model, model, sizeof model), 0) << "mode 2 does nothing";
    // The fit's change itself: translation undone, then the scale.
    double fit[16], after[16];
    // The model scales by 2 and moves by (5, 6, 7): x = 3 becomes 11, and the fit takes it back as
    // (11 - 5) / 2 = 3. The fit is thus the model's inverse, and their product is the identity in
    // either order, so this does not test the operand order.
    ASSERT_TRUE(vx::views::FitMatrix(model, fit));
    vx::views::MultiplyMatrix3D(fit, model, after);
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) EXPECT_NEAR(after[i], identity[i], 1e-12) << i;
}

} // namespace
} // namespace viwtest
