// The measurement window headless over a real document window: created, registered and
// fitted on the screen, calibrated values, the clipboard text, more readouts than the
// record holds, and what closing stores.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fake_view.h"
#include "measpane_fixture.h"
#include "measpane_control.h"
#include "measpane_engine.h"
#include "measpane_window.h"
#include "os/bitmap.h"
#include "os/clipboard.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "os/resource.h"
#include "os/dialog.h"
#include "os/folders.h"
#include "os/gmem.h"
#include "os/menu.h"
#include "os/window.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/edt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel_os.h"

namespace {

using namespace os::com;
using namespace vx::measpane;
namespace win = os::window;

// The frame, child and host windows need only exist, so each message gets the default handling.
intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) { return win::DefWindowProc(w, m, wp, lp); }

// Returns an empty string both when the clipboard cannot be opened and when it holds no text. The
// text is copied while the memory is locked; the handle is not freed, because the clipboard owns
// it.
std::string ClipboardText() {
    std::string text;
    if (!os::clipboard::OpenClipboard(0)) return text;
    if (os::Handle h = os::clipboard::GetClipboardData(os::clipboard::CF_TEXT)) {
        if (auto* p = static_cast<const char*>(os::gmem::GlobalLock(os::gmem::HGLOBAL(h)))) {
            text = p;
            os::gmem::GlobalUnlock(os::gmem::HGLOBAL(h));
        }
    }
    os::clipboard::CloseClipboard();
    return text;
}

class MeasWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        meastest::EngineHeld::FreshSettings();
        RegisterTypeLib(&QUORELMEASUREMENTLib_Library());
        ResetEngineEntries();
        ASSERT_EQ(CreateObject<MeasWin>(nullptr, IID_IMeasWin, control_.put_void()), S_OK);
        // A fixed screen of 1280 by 1024 gives the tests that check fitting and centring known
        // edges.
        win::SetScreenRect(win::Rect{0, 0, 1280, 1024});
        win::RegisterClass("VxMeasFrame", FrameProc);
        frame_ = win::CreateWindow("VxMeasFrame", "frame", 0, 0, win::Rect{0, 0, 800, 600}, true);
        child_ = win::CreateWindowEx(0, "VxMeasFrame", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 600, 400, frame_, 1,
                                     0, nullptr);
        COM_SetFrameWnd(frame_);
        root_ = DOC_CreateNewDocument("measure");
        ASSERT_NE(root_, nullptr);
        page_ = DOC_CreateNewPage();
        ASSERT_NE(page_, nullptr);
        ASSERT_EQ(OBJ_InsertObjectTrace(root_, nullptr, page_, __FILE__, __LINE__), 0);
        OBJ_Object* layer = DOC_CreateNewLayer(1, 0);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(OBJ_InsertObjectTrace(page_, nullptr, layer, __FILE__, __LINE__), 0);
        ASSERT_EQ(VIW_CreateDocwin(child_, &docwin_), 0);
        // Each binding of a document window in these tests is preceded by one more reference on
        // the root; a test that binds a second window has to do the same.
        OBJ_AddReferenceTrace(root_, __FILE__, __LINE__);
        ASSERT_EQ(VIW_BindDocToDocwin(docwin_, page_), 0);
        // The control finds its page through the active document window, so a binding that did not
        // make this one active would leave the later calls without a page.
        ASSERT_EQ(COM_GetActiveDocwin(), docwin_);
        // The tests write readouts straight into this build area instead of drawing figures with
        // the mouse.
        area_ = reinterpret_cast<EDT_BuildArea*>(VIW_GetProperty(docwin_, 116));
        ASSERT_NE(area_, nullptr);
        ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT in SetUp failed, hence the checks for null. The
        // control goes while the windows still stand, then the document window before its
        // document, and the frame last, which takes its child window with it.
        control_.reset();
        COM_SetMeasurementWnd(0);
        if (docwin_) OBJ_DestroyObjectTrace(docwin_, __FILE__, __LINE__);
        if (root_) OBJ_DestroyObjectTrace(root_, __FILE__, __LINE__);
        if (frame_) win::DestroyWindow(frame_);
        COM_SetFrameWnd(0);
        ResetEngineEntries();
        const TypeLibDesc& d = QUORELMEASUREMENTLib_Library();
        UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
    }
    // One readout row of a measurement in a unit.
    void Row(size_t i, uint16_t label, int32_t unit, double value) {
        // Only the row is written. The caller sets measurementRowCount itself, so a test can
        // announce more rows than it filled, or none.
        EDT_MeasurementRow& r = area_->measurementRows[i];
        r.label = label;
        r.present = 1;
        r.changed = 1;
        r.kind = 10;
        MPL_Meas m{unit, value};
        std::memcpy(r.value, &m, sizeof m);
    }
    void Units(int32_t linear, int32_t angular) {
        DisplayUnits u{1, linear, angular};
        ISL_SetProperty(page_, DOC_PROP_UNITS, VXLPARAM(&u));
    }
    // Passing 0 shows a hidden window, so this both creates the window and makes it visible. A
    // function that returns a value cannot use ASSERT, so each caller has to check the pointer
    // before using it.
    MeasWnd* Shown() {
        EXPECT_EQ(control_->put_ShowMeasurementWindow(0), S_OK);
        MeasWnd* w = static_cast<MeasWin*>(static_cast<IMeasWin*>(control_.get()))->Window();
        EXPECT_NE(w, nullptr);
        return w;
    }
    Ptr<IMeasWin> control_;
    vx::ctltest::FakeView view_;
    win::HWND frame_ = 0, child_ = 0;
    OBJ_Object* root_ = nullptr;
    OBJ_Object* page_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
    EDT_BuildArea* area_ = nullptr;
};

// A first start has no rectangle stored: the window keeps its own size and opens centred
// over the frame, not as a sliver at the screen's corner.
TEST_F(MeasWndTest, WithNoRectangleStoredItOpensCentredOverTheFrame) {
    auto* s = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ASSERT_NE(s, nullptr);
    // CFG_SetDefaults takes the whole category, so the current settings are copied and only the
    // rectangle is changed.
    CFG_InitialWindowSettings copy = *s;
    std::memset(copy.measurementRect1, 0, sizeof copy.measurementRect1);
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
    // The frame's middle is now near 600,400 and the screen's at 640,512, so a window centred on
    // the screen would fail the checks below.
    win::SetWindowPos(frame_, 0, 200, 100, 800, 600, win::SWP_NOZORDER);
    MeasWnd* w = Shown();
    ASSERT_NE(w, nullptr);
    win::Rect r{}, c{};
    ASSERT_TRUE(win::GetWindowRect(w->Window(), &r));
    win::GetClientRect(frame_, &c);
    // The client rectangle starts at 0,0 in its own coordinates; its origin is turned into screen
    // coordinates to compare with the window's rectangle. The tolerance of 1 covers the rounding
    // when halving whole pixels.
    win::Point o{0, 0};
    win::ClientToScreen(frame_, &o);
    EXPECT_GE(r.right - r.left, 100) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_GE(r.bottom - r.top, 100) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_NEAR((r.left + r.right) / 2, o.x + c.right / 2, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, o.y + c.bottom / 2, 1);
}

TEST_F(MeasWndTest, ShowingCreatesRegistersAndFitsTheWindow) {
    auto* s = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ASSERT_NE(s, nullptr);
    // A rectangle stored half off the screen and too small.
    CFG_InitialWindowSettings copy = *s;
    // The order is left, right, top, bottom: 50 wide, reaching 20 past the right edge of 1280, and
    // 40 high, lying wholly above the screen. The window has to be both moved and enlarged to
    // pass.
    const int32_t stored[4] = {1250, 1300, -40, 0};
    std::memcpy(copy.measurementRect1, stored, sizeof stored);
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
    MeasWnd* w = Shown();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(win::HWND(COM_GetMeasurementWnd()), w->Window());
    EXPECT_TRUE(win::IsWindowVisible(w->Window()));
    win::Rect r{};
    ASSERT_TRUE(win::GetWindowRect(w->Window(), &r));
    EXPECT_GE(r.left, 0) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, 1280) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_LE(r.bottom, 1024);
    EXPECT_GE(r.right - r.left, 100);
    EXPECT_GE(r.bottom - r.top, 100);
    int32_t v = 9;
    ASSERT_EQ(control_->get_ShowMeasurementWindow(&v), S_OK);
    EXPECT_EQ(v, 1);
    // With the window visible, 30 hides it, while 1 shows it again below.
    ASSERT_EQ(control_->put_ShowMeasurementWindow(30), S_OK);
    ASSERT_EQ(control_->get_ShowMeasurementWindow(&v), S_OK);
    EXPECT_EQ(v, 0) << "toggled off";
    ASSERT_EQ(control_->put_ShowMeasurementWindow(1), S_OK);
    EXPECT_TRUE(win::IsWindowVisible(w->Window()));
}

TEST_F(MeasWndTest, CalibrationScalesLengthsAndTheCopyListsEachItem) {
    Units(2, 16);
    Calibration c{};
    c.set = 1;
    c.factor = 2.0;
    ISL_SetProperty(page_, DOC_PROP_CALIBRATION, VXLPARAM(&c));
    // Showing the window puts the tool into measuring, which fills the rows afresh: the
    // readouts are written after it.
    MeasWnd* w = Shown();
    ASSERT_NE(w, nullptr);
    Row(0, 2237, 2, 3.0); // a line of 3 cm
    // The 0x20 bit marks the unit as squared. A length takes the factor once, 3 · 2 = 6, and an
    // area takes it twice, 3 · 2 · 2 = 12.
    Row(1, 2235, 2 | 0x20, 3.0); // an area of 3 cm2
    area_->measurementRowCount = 2;
    // Command 1453 puts the readouts on the clipboard; the record's texts checked below are those
    // of the two rows just written.
    win::SendMessage(w->Window(), win::WM_COMMAND, 1453, 0);
    const std::string text = ClipboardText();
    ASSERT_NE(w->Record(), nullptr);
    ASSERT_EQ(w->Record()->texts.size(), 2u);
    EXPECT_EQ(std::stod(w->Record()->texts[0]), 6.0) << w->Record()->texts[0];
    EXPECT_EQ(std::stod(w->Record()->texts[1]), 12.0) << w->Record()->texts[1];
    // Each line: the label with its ":" padded on the left to the longest, a tab, the value.
    size_t lines = 0, at = 0;
    while ((at = text.find("\r\n", at)) != std::string::npos) ++lines, at += 2;
    // The last line ends with a line break too, so two readouts give two breaks.
    EXPECT_EQ(lines, 2u) << text;
    const size_t tab = text.find('\t');
    ASSERT_NE(tab, std::string::npos);
    EXPECT_EQ(text[tab - 1], ':');
    EXPECT_EQ(std::stod(text.substr(tab + 1)), 6.0) << text;
    const size_t second = text.find("\r\n") + 2;
    // The first line starts at 0, so its tab's position is also its label's width; the second is
    // measured from its own start.
    EXPECT_EQ(text.find('\t', second) - second, tab) << "labels padded to one width";
}

TEST_F(MeasWndTest, MoreReadoutsThanTheRecordHoldsNeitherOverflowNorVanishUnnoted) {
    MeasWnd* w = Shown();
    ASSERT_NE(w, nullptr);
    for (size_t i = 0; i < kReadouts; ++i) Row(i, 2237, 2, double(i));
    // The count says 30 while only the 25 rows the record can hold are filled, so 30 - 25 = 5
    // readouts must be reported as dropped.
    area_->measurementRowCount = 30;
    // The log mode belongs to the whole program, so it is kept here and put back before the file
    // is read, or later tests would go on writing to this log.
    const int32_t mode = MSG_GetCurMode();
    const std::string log = meastest::EngineHeld::dir + "/measure.log";
    ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    // Two commands run over the same thirty rows, so a note written on each pass would show up
    // twice in the log.
    win::SendMessage(w->Window(), win::WM_COMMAND, 1453, 0);
    win::SendMessage(w->Window(), win::WM_COMMAND, 1427, 0);
    MSG_ChangeMode(mode);
    ASSERT_NE(w->Record(), nullptr);
    EXPECT_EQ(w->Record()->dropped, 5u);
    {
        std::ifstream in(log, std::ios::binary);
        const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string note = "Measurements: 5 readouts past the 25 shown are left out";
        const size_t at = logged.find(note);
        EXPECT_NE(at, std::string::npos) << logged;
        // The search goes on just behind the first hit. If there was none, at + 1 wraps to 0 and
        // the whole log is searched again, which finds nothing either.
        EXPECT_EQ(logged.find(note, at + 1), std::string::npos) << "noted once, not at every paint";
    }
    const std::string text = ClipboardText();
    size_t lines = 0, at = 0;
    while ((at = text.find("\r\n", at)) != std::string::npos) ++lines, at += 2;
    EXPECT_EQ(lines, kReadouts) << "every held readout, past 1,024 bytes if need be";
    // A negative count must not be taken for a huge unsigned one. No check follows: the step
    // passes if the command returns. The count then goes back to 0, so that teardown meets no odd
    // value.
    area_->measurementRowCount = -3;
    win::SendMessage(w->Window(), win::WM_COMMAND, 1427, 0);
    area_->measurementRowCount = 0;
}

TEST_F(MeasWndTest, ClosingStoresTheToolAndTheRectangle) {
    MeasWnd* w = Shown();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(control_->put_MeasurementTool(1), S_OK);
    // Left 100 and width 300 give a right edge of 400; top 120 and height 200 give a bottom of
    // 320. They are stored as left, right, top, bottom.
    win::SetWindowPos(w->Window(), 0, 100, 120, 300, 200, win::SWP_NOZORDER);
    win::SendMessage(w->Window(), win::WM_CLOSE, 0, 0);
    // Closing destroys the window but not the object behind it, so w can still be asked here.
    // After the next show it is not used again.
    EXPECT_TRUE(w->Destroyed());
    EXPECT_EQ(COM_GetMeasurementWnd(), VXHANDLE(0));
    auto* tools = static_cast<CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
    EXPECT_EQ(tools->tool, 1235);
    auto* s = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    EXPECT_EQ(s->measurementRect1[0], 100);
    EXPECT_EQ(s->measurementRect1[1], 400);
    EXPECT_EQ(s->measurementRect1[2], 120);
    EXPECT_EQ(s->measurementRect1[3], 320);
    // SetUp emptied the file, so whatever stands in it now was written during this test.
    std::ifstream in(meastest::EngineHeld::Settings());
    const std::string ini((std::istreambuf_iterator<char>(in)), {});
    EXPECT_FALSE(ini.empty()) << "the category written to the settings file";
    int32_t v = 7;
    ASSERT_EQ(control_->get_ShowMeasurementWindow(&v), S_OK);
    EXPECT_EQ(v, 7) << "a destroyed window leaves the value";
    // The next show makes a new window.
    ASSERT_EQ(control_->put_ShowMeasurementWindow(0), S_OK);
    MeasWnd* again = static_cast<MeasWin*>(static_cast<IMeasWin*>(control_.get()))->Window();
    ASSERT_NE(again, nullptr);
    // The state is checked rather than the pointer, because a new object may lie at the old one's
    // address.
    EXPECT_FALSE(again->Destroyed());
}

TEST_F(MeasWndTest, UnitsFollowThePage) {
    // 18 is linear unit 2 plus 16 for the angle, and the page's property holds the two apart.
    ASSERT_EQ(control_->put_MeasurementUnits(18), S_OK);
    int32_t v = 0;
    ASSERT_EQ(control_->get_MeasurementUnits(&v), S_OK);
    EXPECT_EQ(v, 18);
    const auto* u = reinterpret_cast<const DisplayUnits*>(ISL_GetProperty(page_, DOC_PROP_UNITS));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->set, 1);
    EXPECT_EQ(u->linear, 2);
    EXPECT_EQ(u->angular, 16);
    // 12 carries no angle bits, so the page's angle stays at 16, and it is stored as linear unit
    // 1. Reading gives 1 + 16 = 17, not the 12 that was put.
    ASSERT_EQ(control_->put_MeasurementUnits(12), S_OK);
    ASSERT_EQ(control_->get_MeasurementUnits(&v), S_OK);
    EXPECT_EQ(v, 17) << "inch, degrees kept";
    EXPECT_EQ(control_->put_MeasurementUnits(13), HRESULT(-4));
}

} // namespace

namespace {

TEST_F(MeasWndTest, ContextMenuChoosesUnitsToolsAndRemovesCalibration) {
    Units(2, 16);
    MeasWnd* w = Shown();
    ASSERT_NE(w, nullptr);
    // Taken before the first click, so a menu left behind by any of the clicks shows as a higher
    // count at the end.
    const size_t menus = os::menu::MenuCount();
    auto click = [&](uint32_t answer) {
        // The answer has to be queued first, because the popup opens and takes it while the
        // message is still being handled. The position packs y into the high word and x into the
        // low one, both 20.
        os::menu::QueuePopupAnswer(answer);
        win::SendMessage(w->Window(), win::WM_RBUTTONDOWN, win::MK_RBUTTON, intptr_t(20 << 16 | 20));
    };
    click(1412);
    const auto* u = reinterpret_cast<const DisplayUnits*>(ISL_GetProperty(page_, DOC_PROP_UNITS));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->linear, 1) << "inch";
    click(1423);
    // The property is fetched again instead of read through u, since setting it may have replaced
    // the block u points to.
    EXPECT_EQ(reinterpret_cast<const DisplayUnits*>(ISL_GetProperty(page_, DOC_PROP_UNITS))->angular, 17) << "radians";
    // Remove calibration is greyed on a page without one: the answer dismisses the menu.
    Calibration c{};
    // The set flag stays 0, so the page counts as uncalibrated although a factor is there. An
    // unchanged 3.0 after the click shows that the greyed item did nothing.
    c.factor = 3.0;
    ISL_SetProperty(page_, DOC_PROP_CALIBRATION, VXLPARAM(&c));
    click(1428);
    EXPECT_EQ(reinterpret_cast<const Calibration*>(ISL_GetProperty(page_, DOC_PROP_CALIBRATION))->factor, 3.0);
    c.set = 1;
    ISL_SetProperty(page_, DOC_PROP_CALIBRATION, VXLPARAM(&c));
    click(1428);
    const auto* now = reinterpret_cast<const Calibration*>(ISL_GetProperty(page_, DOC_PROP_CALIBRATION));
    // Removing clears the flag and also puts the factor back to 1.0, so the old 3.0 does not
    // linger in the property.
    EXPECT_EQ(now->set, 0);
    EXPECT_EQ(now->factor, 1.0);
    click(1237);
    ASSERT_NE(w->Record(), nullptr);
    EXPECT_EQ(w->Record()->currentTool, 1237);
    click(0);
    EXPECT_EQ(os::menu::MenuCount(), menus) << "each menu destroyed";
    os::menu::ClearPopupAnswers();
}

} // namespace

namespace {

TEST_F(MeasWndTest, SnapPointsComeBackInTheirUnits) {
    // Nothing to snap to on the page: the point itself, within the work coordinates' steps.
    double x = 0, y = 0;
    ASSERT_EQ(control_->GetSnapPtX(1.0, 2.0, 1, &x), S_OK);
    ASSERT_EQ(control_->GetSnapPtY(1.0, 2.0, 1, &y), S_OK);
    EXPECT_NEAR(x, 1.0, 0.01);
    EXPECT_NEAR(y, 2.0, 0.01);
    // 25.4 mm is one inch; the result has to come back in the unit of the call, not in inches.
    ASSERT_EQ(control_->GetSnapPtX(25.4, 0, 5, &x), S_OK);
    EXPECT_NEAR(x, 25.4, 0.1) << "mm";
    // Units 16 and 13 give -30 here, as in UnitConversion, whereas putting them out of range as
    // measurement units gives -4.
    EXPECT_EQ(control_->GetSnapPtX(1.0, 2.0, 16, &x), HRESULT(-30));
    EXPECT_EQ(control_->GetSnapPtX(1.0, 2.0, 13, &x), HRESULT(-30));
    // From a page origin moved right: x shrinks by the move, twice as much for twice the
    // move, and y stays.
    auto* dsp = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_DISPLAY_PARAMS));
    ASSERT_NE(dsp, nullptr);
    double x0 = 0, x1 = 0, x2 = 0, y1 = 0;
    ASSERT_EQ(control_->GetSnapPtX(3.0, 2.0, 1, &x0), S_OK);
    // The origin is written straight into the display parameters of this page in this window. Only
    // x is moved, so that y can serve as the control value.
    dsp->more[EDT_DSP_GRID_ORIGIN_X] = 100;
    ASSERT_EQ(control_->GetSnapPtX(3.0, 2.0, 1, &x1), S_OK);
    ASSERT_EQ(control_->GetSnapPtY(3.0, 2.0, 1, &y1), S_OK);
    dsp->more[EDT_DSP_GRID_ORIGIN_X] = 200;
    ASSERT_EQ(control_->GetSnapPtX(3.0, 2.0, 1, &x2), S_OK);
    dsp->more[EDT_DSP_GRID_ORIGIN_X] = 0;
    // Without this check an origin that was ignored would pass the next one, since 0 is twice 0.
    EXPECT_GT(x0 - x1, 0.05);
    EXPECT_NEAR(x0 - x2, 2 * (x0 - x1), 0.01);
    EXPECT_NEAR(y1, y, 0.01);
    // Points beyond the work coordinates, or no number at all, have no snap point.
    x = 7;
    // Two finite values out of range, a NaN and an infinity. Converting any of them to an integer
    // coordinate that cannot hold it is undefined in C++, so they have to be refused before the
    // conversion.
    for (double far : {1e9, -1e9, std::nan(""), HUGE_VAL}) {
        EXPECT_EQ(control_->GetSnapPtX(far, 0, 1, &x), E_INVALIDARG) << far;
        EXPECT_EQ(control_->GetSnapPtY(0, far, 1, &x), E_INVALIDARG) << far;
    }
    EXPECT_EQ(x, 7) << "left as it was";
}

} // namespace

namespace {

TEST_F(MeasWndTest, CalibrationWaitsForALineAndEndsEitherWay) {
    MeasWnd* w = Shown();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->Record(), nullptr);
    const int32_t tool = w->Record()->currentTool;
    win::SendMessage(w->Window(), win::WM_COMMAND, 1425, 0);
    // The pending field keeps the tool to return to, so a value other than 0 also says that a
    // calibration is under way.
    EXPECT_EQ(w->Record()->pendingCalibration, tool);
    EXPECT_EQ(w->Record()->currentTool, 1235) << "the line tool measures the known length";
    // A line of no length leaves the calibration pending.
    Row(0, 2237, 2, 0.0);
    area_->measurementRowCount = 1;
    win::SendMessage(w->Window(), win::WM_COMMAND, 1429, 0);
    EXPECT_EQ(w->Record()->pendingCalibration, tool);
    // A measured line opens the dialog; cancelled, nothing is stored and the tool comes back.
    Row(0, 2237, 2, 3.0);
    // The dialog runs inside the SendMessage below, so its answer must be waiting already. Button
    // 2 is the standard Cancel.
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("MEASUREMENTCALIBRATE").Click(2));
    win::SendMessage(w->Window(), win::WM_COMMAND, 1429, 0);
    EXPECT_EQ(w->Record()->pendingCalibration, 0);
    EXPECT_EQ(w->Record()->currentTool, tool);
    EXPECT_EQ(CalibrationOf(page_), nullptr);
    area_->measurementRowCount = 0;
}

} // namespace

namespace {

TEST_F(MeasWndTest, ClosingPutsDownTheToolOfEveryDocumentWindowUnderTheOwner) {
    // A frame inside a host window: the control, which has no window, makes its own in the
    // host, and that window owns the measurement window.
    const win::HWND host = win::CreateWindow("VxMeasFrame", "host", 0, 0, win::Rect{0, 0, 900, 700}, true);
    const win::HWND frame = win::CreateWindowEx(0, "VxMeasFrame", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 800, 600,
                                                host, 3, 0, nullptr);
    // Replaces the frame that SetUp registered, and it has to happen before Shown, because the
    // owner is settled when the window is created.
    COM_SetFrameWnd(frame);
    MeasWnd* w = Shown();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->Owner(), win::HWND{});
    // A second document window on the page, inside the owner and not the active one.
    const win::HWND inner = win::CreateWindowEx(0, "VxMeasFrame", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 200, 100,
                                                w->Owner(), 2, 0, nullptr);
    ASSERT_NE(inner, win::HWND{});
    OBJ_Object* second = nullptr;
    ASSERT_EQ(VIW_CreateDocwin(inner, &second), 0);
    OBJ_AddReferenceTrace(root_, __FILE__, __LINE__);
    ASSERT_EQ(VIW_BindDocToDocwin(second, page_), 0);
    VIW_SetCurrentTool(second, 1235);
    // Makes sure that the tool was really set; otherwise the 0 after closing would prove nothing.
    ASSERT_EQ(VIW_GetCurrentTool(second), 1235);
    win::SendMessage(w->Window(), win::WM_CLOSE, 0, 0);
    ASSERT_TRUE(w->Destroyed());
    EXPECT_EQ(VIW_GetCurrentTool(second), 0) << "the tool under the owner is put down";
    // The document window goes before the window it lives in. The fixture's frame is registered
    // again before the host is destroyed, since that also destroys the frame inside it.
    OBJ_DestroyObjectTrace(second, __FILE__, __LINE__);
    win::DestroyWindow(inner);
    COM_SetFrameWnd(frame_);
    win::DestroyWindow(host);
}

} // namespace

namespace {

TEST_F(MeasWndTest, WhileMeasuringIsOffTheToolsMarkIsGrey) {
    MeasWnd* w = Shown();
    ASSERT_NE(w, nullptr);
    using namespace os::menu;
    // Both states are run on the same window, with a new menu built for each.
    for (int32_t measuring : {0, 1}) {
        area_->measurementMode = measuring;
        os::Handle grey = 0;
        HMENU menu = w->BuildMenu(&grey);
        ASSERT_NE(menu, HMENU{});
        uint32_t tool = 0;
        // The eight tool ids are tried in turn; if several were checked, the last would be taken.
        for (uint32_t id : {1235u, 1236u, 1237u, 1238u, 1239u, 1240u, 1241u, 1242u})
            if (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) tool = id;
        ASSERT_NE(tool, 0u) << "the current tool is checked";
        // Both start at 1, so the zeros expected below can only come from the call.
        os::Handle unchecked = 1, checked = 1;
        ASSERT_TRUE(GetMenuItemBitmaps(menu, tool, MF_BYCOMMAND, &unchecked, &checked));
        EXPECT_EQ(unchecked, os::Handle{});
        if (measuring) {
            EXPECT_EQ(grey, os::Handle{});
            EXPECT_EQ(checked, os::Handle{}) << "the standard mark while measuring";
        } else {
            ASSERT_NE(grey, os::Handle{});
            EXPECT_EQ(checked, grey);
            // The system mark's ink is grey text, the rest the menu's colour.
            os::Handle mark = os::resource::LoadSystemBitmap(os::resource::OBM_CHECK);
            ASSERT_NE(mark, os::Handle{});
            os::Handle screen = os::bitmap::GetDC(0);
            os::Handle a = os::gdi::CreateCompatibleDC(screen), b = os::gdi::CreateCompatibleDC(screen);
            os::gdi::SelectObject(a, mark);
            os::gdi::SelectObject(b, grey);
            // The system packs the mark's height into the high word and its width into the low
            // one.
            const int32_t size = GetMenuCheckMarkDimensions();
            int inked = 0, wrong = 0;
            for (int32_t y = 0; y < (size >> 16); ++y)
                for (int32_t x = 0; x < (size & 0xFFFF); ++x) {
                    // The system mark is black on white, so a pixel of 0 is ink. The mask leaves
                    // out the top byte, which is no part of the colour.
                    const bool ink = (os::gdi::GetPixel(a, x, y) & 0xFFFFFF) == 0;
                    inked += ink;
                    const os::gdi::COLORREF want = os::controls::GetSysColor(ink ? os::controls::COLOR_GRAYTEXT
                                                                                 : os::controls::COLOR_MENU);
                    wrong += (os::gdi::GetPixel(b, x, y) & 0xFFFFFF) != (want & 0xFFFFFF);
                }
            // A blank mark would make the comparison pass on background alone.
            EXPECT_GT(inked, 10) << "the system mark has ink";
            EXPECT_EQ(wrong, 0);
            // The memory contexts go first: a bitmap still selected into one cannot be deleted.
            // The grey bitmap is deleted here because BuildMenu hands it to its caller.
            os::gdi::DeleteDC(a);
            os::gdi::DeleteDC(b);
            os::bitmap::ReleaseDC(0, screen);
            os::gdi::DeleteObject(mark);
            os::gdi::DeleteObject(grey);
        }
        DestroyMenu(menu);
    }
}

} // namespace
