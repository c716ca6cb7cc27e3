// The 3D view control: its arguments as the engine receives them, its codes unmapped, the
// getters over a real document window, binding, the rebind of SolidPaneMode and aggregation.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fake_view.h"
#include "os/folders.h"
#include "os/window.h"
#include "solidpane_control.h"
#include "solidpane_engine.h"
#include "vx/viw.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/obj.h"

namespace {

using namespace os::com;
using namespace vx::solidpane;
namespace win = os::window;

// One recorded engine call. Integers and angles share one vector of doubles, which holds any
// 32-bit integer exactly, so the defaulted comparison can be exact.
struct Call {
    std::string entry;
    std::vector<double> args;
    bool operator==(const Call&) const = default;
};
// Global because the seams are lambdas turned into plain function pointers and so cannot capture.
// SetUp empties it before each test.
std::vector<Call> g_calls;
// What the recording seams return; 0 reaches the host as S_OK.
int32_t g_answer = 0;

// Puts a recorder over each entry except documentOwner, which stays as found. It has to run after
// ResetEngineEntries, which would overwrite the recorders.
void Seams() {
    EngineEntries& e = Engine();
    e.setSolidPaneMode = [](uint32_t w, uint32_t p, int32_t m) {
        g_calls.push_back({"SolidPaneMode", {double(w), double(p), double(m)}});
        return g_answer;
    };
    e.setViewPosition = [](uint32_t w, uint32_t p, int32_t v) {
        g_calls.push_back({"ViewPosition", {double(w), double(p), double(v)}});
        return g_answer;
    };
    e.setViewAction = [](uint32_t w, int32_t a) {
        g_calls.push_back({"ViewAction", {double(w), double(a)}});
        return g_answer;
    };
    e.stepRotate = [](uint32_t w, uint32_t p, int32_t a, int32_t d) {
        g_calls.push_back({"StepRotate", {double(w), double(p), double(a), double(d)}});
        return g_answer;
    };
    e.autospin = [](uint32_t w, uint32_t p, int32_t v) {
        g_calls.push_back({"Autospin", {double(w), double(p), double(v)}});
        return g_answer;
    };
    e.showBoundingBox = [](uint32_t w, uint32_t p, int32_t v) {
        g_calls.push_back({"BoundingBox", {double(w), double(p), double(v)}});
        return g_answer;
    };
    e.setDisplayStyle = [](uint32_t w, uint32_t p, int32_t m, int32_t s) {
        g_calls.push_back({"DisplayStyle", {double(w), double(p), double(m), double(s)}});
        return g_answer;
    };
    e.showCrossSectionWindow = [](int32_t v) {
        g_calls.push_back({"CrossSection", {double(v)}});
        return g_answer;
    };
    e.showModelExplorerWindow = [](int32_t v) {
        g_calls.push_back({"ModelExplorer", {double(v)}});
        return g_answer;
    };
    e.show3DTransformWindow = [](int32_t v) {
        g_calls.push_back({"Transform", {double(v)}});
        return g_answer;
    };
    e.setAutospinAngle = [](uint32_t w, uint32_t p, double x, double y, double z, int32_t s, int32_t u) {
        g_calls.push_back({"AutospinAngle", {double(w), double(p), x, y, z, double(s), double(u)}});
        return g_answer;
    };
    e.setStepRotateAngle = [](uint32_t w, uint32_t p, double a, int32_t u) {
        g_calls.push_back({"StepRotateAngle", {double(w), double(p), a, double(u)}});
        return g_answer;
    };
}

// A non-empty VX_TEST_TMP is preferred, then TMPDIR, then /tmp. An empty result means that the
// directory could not be made.
std::string NewTempDir() {
    const char* base = getenv("VX_TEST_TMP");
    std::string root = base && *base ? base : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    std::filesystem::create_directories(root);
    std::string t = root + "/solidpane-XXXXXX";
    // mkdtemp replaces the X characters inside t itself, so t is the finished name.
    return mkdtemp(t.data()) ? t : std::string();
}

// One start for the whole program: the controls' own starts and stops then only count, and
// the engine is not taken down and up again between tests.
class EngineHeld : public ::testing::Environment {
public:
    void SetUp() override { vx::ctl::StartEngine(start_); }
    void TearDown() override { vx::ctl::StopEngine(start_); }

private:
    // Filled by the start and handed to the stop, so the two must use the same object.
    vx::ctl::EngineStart start_;
};
// Runs during static initialization, before the tests start. The framework takes ownership of the
// object and deletes it.
const auto* const g_engine = ::testing::AddGlobalTestEnvironment(new EngineHeld);

intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) { return win::DefWindowProc(w, m, wp, lp); }

class SolidpaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = NewTempDir();
        ASSERT_FALSE(dir_.empty());
        std::filesystem::create_directories(dir_ + "/windows");
        std::filesystem::create_directories(dir_ + "/appdata");
        std::ofstream(dir_ + "/windows/image.ini") << "";
        // Both folders point into this test's own directory, which TearDown removes, so what is
        // written there does not outlive the test.
        os::folders::SetWindows(dir_ + "/windows");
        os::folders::SetAppData(dir_ + "/appdata");
        RegisterTypeLib(&QUORELSOLIDPANELib_Library());
        // Seams leaves documentOwner alone, so the reset is what gives that entry a known start.
        ResetEngineEntries();
        Seams();
        g_calls.clear();
        g_answer = 0;
        // Created last, with the folders, type library and seams in place. control_ holds the only
        // reference, so resetting it destroys the control.
        ASSERT_EQ(CreateObject<Solidpane>(nullptr, IID_IviewExt, control_.put_void()), S_OK);
    }
    void TearDown() override {
        // The control goes first, while the view and the window it is bound to still exist: its
        // destructor releases the view.
        control_.reset();
        // The window goes before the document, because destroying it gives back the reference
        // ShowPage added to the root.
        if (docwin_) OBJ_DestroyObjectTrace(docwin_, __FILE__, __LINE__);
        if (root_) OBJ_DestroyObjectTrace(root_, __FILE__, __LINE__);
        if (frame_) win::DestroyWindow(frame_);
        ResetEngineEntries();
        const TypeLibDesc& d = QUORELSOLIDPANELib_Library();
        UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
        os::folders::SetWindows("");
        os::folders::SetAppData("");
        std::error_code ec;
        // The error_code overload reports a failed removal instead of throwing out of TearDown.
        std::filesystem::remove_all(dir_, ec);
        // A reference to a control left unreleased by the test shows up here as a count above 0.
        EXPECT_EQ(Solidpane::live, 0);
    }
    // A document of one page shown in an engine document window; the view answers its id.
    void ShowPage() {
        win::RegisterClass("VxSolidFrame", FrameProc);
        frame_ = win::CreateWindow("VxSolidFrame", "frame", 0, 0, win::Rect{0, 0, 400, 300}, true);
        root_ = DOC_CreateNewDocument("solid");
        ASSERT_NE(root_, nullptr);
        OBJ_Object* page = DOC_CreateNewPage();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(OBJ_InsertObjectTrace(root_, nullptr, page, __FILE__, __LINE__), 0);
        ASSERT_EQ(VIW_CreateDocwin(frame_, &docwin_), 0);
        // The window's reference on the page's root, which its destruction gives back.
        OBJ_AddReferenceTrace(root_, __FILE__, __LINE__);
        ASSERT_EQ(VIW_BindDocToDocwin(docwin_, page), 0);
        // Read back from the property that PageOf(0) uses, so the tests set view properties on the
        // very page the getters look at.
        page_ = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin_, ISL_WINPROP_PAGE));
        ASSERT_NE(page_, nullptr);
        // The id must be set before binding: the control asks the view for it once, in
        // BindToViewControl, and keeps the answer.
        view_.docwinId = OBJ_GetObjectIDTrace(docwin_, __FILE__, __LINE__);
        ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    }
    std::string dir_;
    Ptr<IviewExt> control_;
    // Starts with one reference of its own, so a count of 2 means that the control holds one.
    vx::ctltest::FakeView view_;
    // This handle and the objects below stay null unless a test shows a page, and TearDown skips
    // those that are null.
    win::HWND frame_ = 0;
    OBJ_Object* root_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
    // Not destroyed separately in TearDown; it belongs to the document under root_.
    OBJ_Object* page_ = nullptr;
};

TEST_F(SolidpaneTest, ArgumentsReachTheEngineAsTheControlShapesThem) {
    // No window needs to exist under this id. The setters called here pass it on without looking
    // it up; put_SolidPaneMode, which does look it up, is left out.
    view_.docwinId = 77;
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    // 30 is neither 1 nor 0, so it passes offset: 30 + 1024 = 1054.
    ASSERT_EQ(control_->put_PerspectiveProjection(5, 30), S_OK);
    ASSERT_EQ(control_->put_ViewPosition(5, 3), S_OK);
    ASSERT_EQ(control_->put_ViewAction(2), S_OK);
    ASSERT_EQ(control_->StepRotate(5, 4, 1), S_OK);
    // The automation true, -1, must arrive as 1. The 30 given to ShowModelExplorerWindow below
    // shows that positive values pass unchanged.
    ASSERT_EQ(control_->put_Autospin(5, -1), S_OK);
    ASSERT_EQ(control_->put_BoundingBox(0, -1), S_OK);
    ASSERT_EQ(control_->put_DisplayStyle(5, 1, 3), S_OK);
    ASSERT_EQ(control_->put_CrossSectionWindow(-1), S_OK);
    ASSERT_EQ(control_->ShowModelExplorerWindow(30), S_OK);
    ASSERT_EQ(control_->Show3DTransformWindow(-1), S_OK);
    // Speed is clamped to 0..100 and then reversed: 150 becomes 100 and gives 0, -5 becomes 0 and
    // gives 100, and 30 gives 70.
    for (int32_t speed : {150, -5, 30}) ASSERT_EQ(control_->SetAutospinAngle(5, 1, 2, 3, speed, 16), S_OK);
    ASSERT_EQ(control_->SetStepRotateAngle(5, 0.5, 17), S_OK);
    const std::vector<Call> want = {
        {"ViewPosition", {77, 5, 1054}},
        {"ViewPosition", {77, 5, 3}},
        {"ViewAction", {77, 2}},
        {"StepRotate", {77, 5, 4, 1}},
        {"Autospin", {77, 5, 1}},
        {"BoundingBox", {77, 0, 1}},
        {"DisplayStyle", {77, 5, 1, 3}},
        {"CrossSection", {1}},
        {"ModelExplorer", {30}},
        {"Transform", {1}},
        {"AutospinAngle", {77, 5, 1, 2, 3, 0, 16}},
        {"AutospinAngle", {77, 5, 1, 2, 3, 100, 16}},
        {"AutospinAngle", {77, 5, 1, 2, 3, 70, 16}},
        {"StepRotateAngle", {77, 5, 0.5, 17}},
    };
    // Comparing the whole list also catches a missing, extra or reordered call.
    EXPECT_EQ(g_calls, want);
}

// The engine turns perspective on with 1024 and off with 1025; the toggle keeps its offset.
TEST_F(SolidpaneTest, PerspectiveOnAndOffReachTheEngineInItsCodes) {
    view_.docwinId = 77;
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    // Plain offsetting would swap the two: 1 + 1024 is the code for off and 0 + 1024 the code for
    // on. That is why the control maps 1 and 0 by hand.
    for (int32_t value : {1, 0, 30}) ASSERT_EQ(control_->put_PerspectiveProjection(5, value), S_OK);
    const std::vector<Call> want = {
        {"ViewPosition", {77, 5, 1024}}, {"ViewPosition", {77, 5, 1025}}, {"ViewPosition", {77, 5, 1054}}};
    EXPECT_EQ(g_calls, want);
}

TEST_F(SolidpaneTest, EngineCodesComeBackUnmappedAndUnboundPassesWindowZero) {
    for (int32_t code : {-1, -2, -102, -380}) {
        g_answer = code;
        EXPECT_EQ(control_->put_ViewAction(1), HRESULT(code));
        EXPECT_EQ(control_->SetStepRotateAngle(0, 1, 16), HRESULT(code));
    }
    ASSERT_FALSE(g_calls.empty());
    // The first argument is the window id, which is 0 because this test never binds a view.
    EXPECT_EQ(g_calls.front().args.front(), 0.0);
    // No window: SolidPaneMode put is refused before the engine is asked.
    g_calls.clear();
    EXPECT_EQ(control_->put_SolidPaneMode(0, 1), HRESULT(-102));
    EXPECT_TRUE(g_calls.empty());
    // The getters leave the host's values alone and answer S_OK.
    int32_t v = 42;
    // Docwin() is null for id 0, so these getters return before they write through the pointer.
    EXPECT_EQ(control_->get_SolidPaneMode(0, &v), S_OK);
    EXPECT_EQ(control_->get_PerspectiveProjection(0, &v), S_OK);
    EXPECT_EQ(control_->get_ViewAction(&v), S_OK);
    EXPECT_EQ(v, 42);
    // The mode is checked before the window, so a mode other than 0 or 1 is refused even with no
    // view bound.
    EXPECT_EQ(control_->get_DisplayStyle(0, 2, &v), HRESULT(-4));
    // This getter asks for the cross section window itself and needs no bound view, so here the 42
    // is overwritten with 0.
    EXPECT_EQ(control_->get_CrossSectionWindow(&v), S_OK);
    EXPECT_EQ(v, 0);
}

TEST_F(SolidpaneTest, BindingHoldsOneReferenceAndNullReleasesIt) {
    view_.docwinId = 5;
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    // Binding the same view again returns early. A second AddRef would leave the count at 3.
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    EXPECT_EQ(view_.refs, 2);
    ASSERT_EQ(control_->BindToViewControl(nullptr), S_OK);
    EXPECT_EQ(view_.refs, 1);
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    // Drops the last reference to the control while a view is bound, so the destructor has to
    // release it.
    control_.reset();
    EXPECT_EQ(view_.refs, 1) << "released with the control";
}

TEST_F(SolidpaneTest, GettersReadThePageDisplayRecord) {
    ShowPage();
    // A failed ASSERT inside ShowPage only leaves ShowPage, so the test has to check for it and
    // stop by itself.
    ASSERT_FALSE(HasFatalFailure());
    // A value the record is not expected to hold, so a getter that writes nothing cannot pass.
    int32_t v = -7;
    ASSERT_EQ(control_->get_SolidPaneMode(0, &v), S_OK);
    EXPECT_EQ(v, 0);
    // Set straight in the display record, because the recording seams change nothing in the
    // window.
    ISL_SetViewProperty(docwin_, page_, kView3DMode, 1);
    ISL_SetViewProperty(docwin_, page_, kViewBoundingBox, 1);
    ISL_SetViewProperty(docwin_, page_, kViewSpin, 1);
    ISL_SetViewProperty(docwin_, page_, kViewInteractiveStyle, 3);
    ISL_SetViewProperty(docwin_, page_, kViewStillStyle, 1);
    // Passing a real id takes the other path of PageOf, the lookup by id instead of the window's
    // current page.
    const auto pageId = int32_t(OBJ_GetObjectIDTrace(page_, __FILE__, __LINE__));
    ASSERT_EQ(control_->get_SolidPaneMode(pageId, &v), S_OK);
    EXPECT_EQ(v, 1);
    ASSERT_EQ(control_->get_BoundingBox(12345, &v), S_OK);
    EXPECT_EQ(v, 1) << "the current page, whatever the id";
    ASSERT_EQ(control_->get_Autospin(0, &v), S_OK);
    EXPECT_EQ(v, 1);
    // Mode 0 reads the interactive style and mode 1 the still style. The values 3 and 1 differ, so
    // swapped properties would fail.
    ASSERT_EQ(control_->get_DisplayStyle(0, 0, &v), S_OK);
    EXPECT_EQ(v, 3);
    ASSERT_EQ(control_->get_DisplayStyle(0, 1, &v), S_OK);
    EXPECT_EQ(v, 1);
    // An id that finds no object gives no page, and get_SolidPaneMode answers that with -8.
    EXPECT_EQ(control_->get_SolidPaneMode(0x7FFFFF0, &v), HRESULT(-8));
}

TEST_F(SolidpaneTest, ViewActionReadsTheWindowsMouseMode) {
    ShowPage();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::pair<int32_t, int32_t>> table = {{1561, 1}, {1562, 2}, {1563, 3}};
    for (auto [tool, action] : table) {
        // The tool is set on the window directly, since put_ViewAction only reaches a recorder
        // here.
        VIW_SetCurrentTool(docwin_, tool);
        int32_t v = 0;
        ASSERT_EQ(control_->get_ViewAction(&v), S_OK);
        EXPECT_EQ(v, action) << tool;
    }
    // A tool outside the three in ActionOfTool maps to 0, which the getter treats as nothing to
    // report, so the host's 9 stays.
    VIW_SetCurrentTool(docwin_, 1235);
    int32_t v = 9;
    EXPECT_EQ(control_->get_ViewAction(&v), S_OK);
    EXPECT_EQ(v, 9);
}

TEST_F(SolidpaneTest, SolidPaneModeRebindsOnlyToAnOwnerOfTheDocument) {
    ShowPage();
    ASSERT_FALSE(HasFatalFailure());
    // The recorder answers 0, so the member goes on to look for an owner and finds none on this
    // root.
    ASSERT_EQ(control_->put_SolidPaneMode(0, 1), S_OK);
    EXPECT_TRUE(view_.binds.empty()) << "a root without owner keeps the view bound";
    vx::ctltest::FakeView owner;
    // The owner property holds a document control's token; the document control file turns
    // it into the control (a seam here).
    static IDispatch* s_owner;
    // A static can be used in the lambda below without a capture, which keeps the lambda
    // convertible to a function pointer.
    s_owner = &owner;
    // The pointer must leave as an IDispatch*, because put_SolidPaneMode casts the void* straight
    // back to that type.
    vx::solidpane::Engine().documentOwner = [](uintptr_t token) -> void* {
        return token == 0x5D0C0001 ? static_cast<void*>(s_owner) : nullptr;
    };
    ISL_SetProperty(root_, DOC_PROP_OWNER, 0x5D0C0002);
    ASSERT_EQ(control_->put_SolidPaneMode(0, 0), S_OK);
    EXPECT_TRUE(view_.binds.empty()) << "a token of no live control is no owner";
    ISL_SetProperty(root_, DOC_PROP_OWNER, 0x5D0C0001);
    ASSERT_EQ(control_->put_SolidPaneMode(0, 0), S_OK);
    ASSERT_EQ(view_.binds.size(), 1u);
    EXPECT_EQ(view_.binds[0], &owner);
    ISL_SetProperty(root_, DOC_PROP_OWNER, 0);
    // An engine failure returns before the owner is looked at, so the count of binds stays at 1.
    g_answer = -380;
    EXPECT_EQ(control_->put_SolidPaneMode(0, 1), HRESULT(-380));
    EXPECT_EQ(view_.binds.size(), 1u);
}

// A host that aggregates the control: the control's interfaces answer for the host's
// identity and count, and the control goes with the host's last reference to it.
struct Host final : IUnknown {
    // The control's inner unknown, with the one reference that keeps the control alive.
    IUnknown* inner = nullptr;
    int refs = 1;
    // Answers IUnknown itself, which keeps the host's identity the one seen through the control's
    // interfaces, and leaves other interfaces to the inner unknown.
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (iid == IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return uint32_t(++refs); }
    // Only counts: the host lives on the test's stack and must not delete itself.
    uint32_t Release() override { return uint32_t(--refs); }
};

TEST_F(SolidpaneTest, AnAggregatedControlAnswersForItsHost) {
    // The fixture's own control is already alive, so the count is compared with this value and not
    // with 0.
    const int before = Solidpane::live;
    Host host;
    void* refused = nullptr;
    // COM lets an aggregated object be created only through IUnknown, since the host needs the
    // inner unknown first.
    EXPECT_EQ(CreateObject<Solidpane>(&host, IID_IviewExt, &refused), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(refused, nullptr);
    ASSERT_EQ(CreateObject<Solidpane>(&host, IID_IUnknown, reinterpret_cast<void**>(&host.inner)), S_OK);
    EXPECT_EQ(host.refs, 1) << "the inner unknown holds no count of the host";
    IviewExt* ext = nullptr;
    ASSERT_EQ(host.QueryInterface(IID_IviewExt, reinterpret_cast<void**>(&ext)), S_OK);
    // The reference taken through the control's interface is counted on the host.
    EXPECT_EQ(host.refs, 2);
    IUnknown* identity = nullptr;
    ASSERT_EQ(ext->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&host));
    identity->Release();
    view_.docwinId = 12;
    ASSERT_EQ(ext->BindToViewControl(&view_), S_OK);
    ASSERT_EQ(ext->put_ViewAction(3), S_OK);
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.back(), (Call{"ViewAction", {12, 3}}));
    // Gives back the host's count only. The control stays alive through host.inner, as the live
    // count below shows.
    ext->Release();
    EXPECT_EQ(host.refs, 1);
    EXPECT_EQ(Solidpane::live, before + 1);
    // Clears the pointer before the release, so the host never holds a pointer to a destroyed
    // control.
    std::exchange(host.inner, nullptr)->Release();
    EXPECT_EQ(Solidpane::live, before);
    EXPECT_EQ(view_.refs, 1) << "the view released with the control";
}

TEST_F(SolidpaneTest, LateBoundCallsUseTheTypeLibrary) {
    view_.docwinId = 3;
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    // Automation passes arguments last first: unit 16, speed 30, then z, y and x as 0, 0 and 1,
    // and the object id 9 at the end.
    Variant args[6] = {Variant::I4(16), Variant::I4(30), Variant::R8(0), Variant::R8(0), Variant::R8(1),
                       Variant::I4(9)};
    DispParams p{args, nullptr, 6, 0};
    Variant result;
    ASSERT_EQ(control_->Invoke(IviewExt_Id::SetAutospinAngle, GUID_NULL, 9, DISPATCH_METHOD, &p, &result, nullptr,
                               nullptr),
              S_OK);
    ASSERT_EQ(g_calls.size(), 1u);
    // The arguments arrive in declared order, with the speed of 30 reversed to 70.
    EXPECT_EQ(g_calls[0], (Call{"AutospinAngle", {3, 9, 1, 0, 0, 70, 16}}));
}

} // namespace

namespace {

// A program's exit status; -1 when it could not run.
int Shell(const std::string& command) {
    const int status = system((command + " >/dev/null 2>&1").c_str());
    // A command ended by a signal has no exit status and gives -1 as well.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SolidpaneTest, PanActionOnATwoDimensionalPageMakesADragMoveTheView) {
    // The test image is made with this tool. A skip still runs TearDown, which finds no window to
    // destroy.
    if (Shell("command -v convert") != 0) GTEST_SKIP() << "ImageMagick missing";
    // The engine's own entries, not the recording seams.
    ResetEngineEntries();
    win::SetScreenRect(win::Rect{0, 0, 1280, 1024});
    win::RegisterClass("VxSolidFrame", FrameProc);
    frame_ = win::CreateWindow("VxSolidFrame", "frame", 0, 0, win::Rect{0, 0, 800, 600}, true);
    win::ClientCreateStruct ccs;
    win::CreateWindowEx(0, "MDICLIENT", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 800, 600, frame_, 1, 0, &ccs);
    // Set for the whole program, so the test clears it again once the frame is destroyed.
    COM_SetFrameWnd(frame_);
    const std::string tif = dir_ + "/big.tif";
    ASSERT_EQ(Shell("convert -size 2400x1800 xc:white -fill black -draw 'rectangle 100,100 2300,1700' -monochrome "
                  "-density 200 -compress Group4 '" + tif + "'"),
              0);
    int16_t count = 0;
    uint32_t id = 0;
    ASSERT_EQ(IMPL_OpenDocumentWindow(0, tif.c_str(), 1, &count, &id), 0);
    ASSERT_NE(id, 0u);
    // One page pixel a screen pixel, so the page is larger than the window.
    ASSERT_EQ(IMPL_SetZoomFactor(id, 0, 9, 1.0, 0, 0), 0);
    // Lets the pending window messages run, so the visible area read next is the settled starting
    // point.
    win::PumpMessages();
    int16_t units = 0;
    int32_t before[4] = {}, after[4] = {};
    ASSERT_EQ(IMPL_GetVisiblePageArea(id, 0, &units, &before[0], &before[1], &before[2], &before[3]), 0);
    view_.docwinId = id;
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    ASSERT_EQ(control_->put_ViewAction(2), S_OK);
    int32_t action = 0;
    // Reads the action back from the window's current tool, which shows that the engine really
    // switched it.
    ASSERT_EQ(control_->get_ViewAction(&action), S_OK);
    EXPECT_EQ(action, 2);

    OBJ_Object* docwin = OBJ_GetObjectFromIDTrace(id, __FILE__, __LINE__);
    const auto window = win::HWND(ISL_GetProperty(docwin, ISL_WINPROP_WINDOW));
    win::Rect r{};
    ASSERT_TRUE(win::GetWindowRect(window, &r));
    // The middle of the window in screen coordinates, where the press lands on the page view.
    const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    win::input::MouseMove(x, y);
    win::input::MouseButton(win::input::Button::Left, true);
    // The press is handled before the pointer moves on, so the move that follows is seen as a
    // drag.
    win::PumpMessages();
    // Left by 120 and up by 90 pixels; dragging the page that way uncovers what lies to its right
    // and below.
    win::input::MouseMove(x - 120, y - 90);
    win::PumpMessages();
    win::input::MouseButton(win::input::Button::Left, false);
    win::PumpMessages();
    ASSERT_EQ(IMPL_GetVisiblePageArea(id, 0, &units, &after[0], &after[1], &after[2], &after[3]), 0);
    // The page follows the hand: the view moves right and down by the drag, the drag's
    // pixels in the visible area's 1/100000 of the page.
    win::Rect client{};
    win::GetClientRect(window, &client);
    ASSERT_GT(client.right, 0);
    ASSERT_GT(client.bottom, 0);
    // Scales the drag by the visible width per client pixel. With 25000 units visible in a 600
    // pixel client, 120 pixels make 120 * 25000 / 600 = 5000.
    const double wantX = 120.0 * (before[2] - before[0]) / client.right;
    const double wantY = 90.0 * (before[3] - before[1]) / client.bottom;
    // The tolerance is 3 percent of the expected move plus 20 units, which for a move of 5000 is
    // 170.
    EXPECT_NEAR(after[0] - before[0], wantX, 0.03 * wantX + 20) << before[0] << " -> " << after[0];
    EXPECT_NEAR(after[1] - before[1], wantY, 0.03 * wantY + 20) << before[1] << " -> " << after[1];
    EXPECT_EQ(after[2] - after[0], before[2] - before[0]) << "a pan keeps the scale";

    // Unbinding resets the control's window id to 0, so it keeps no id of the window closed next.
    ASSERT_EQ(control_->BindToViewControl(nullptr), S_OK);
    EXPECT_EQ(IMPL_CloseDocumentWindow(id, 0), 0);
    win::DestroyWindow(frame_);
    // Cleared so that TearDown does not destroy the frame a second time.
    frame_ = 0;
    win::PumpMessages();
    COM_SetFrameWnd(0);
}

} // namespace
