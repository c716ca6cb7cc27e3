// The markup control's tests: one engine start for the program over folders of its own, the
// control's library registered, and for each test a G4 fax page (made by ImageMagick) in an
// engine document window over a frame's MDI client, with an edit layer on the page and a
// markup control bound to a stand-in view that names the window.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ctl_test_engine.h"
#include "fake_view.h"
#include "mark_control.h"
#include "os/folders.h"
#include "os/window.h"
#include "vx/viw.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/els.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/rmm.h"

namespace marktest {

using namespace os::com;
using namespace vx::mark;
namespace win = os::window;

// Builds what the markup tests stand on: a program-wide environment that registers the control and
// makes the fax with the help of a spawned program, and a fixture that opens the fax afresh for
// each test. SetUp goes from frame to document, window, page and edit layer, and binds the control
// last; TearDown starts with the control and ends with the document. The helpers place elements
// straight into the edit layer's root group or draw with simulated mouse input, and Count reads
// the result from that same group.
inline int RunProgram(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // The spawn call wants a null-ended array of char pointers. They point into argv's strings,
    // which outlive the call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), ::environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status and gives -1, the same as one that could not
    // be started; an exit with 0 gives 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The engine held for the program, the engine folder the build's (whose plug-ins read the
// fax), and the control's library registered.
class Environment : public vx::ctltest::EngineHeld {
public:
    Environment() : EngineHeld("markup") {}
    void SetUp() override {
        // The folder is set before the base class brings up the engine, whose plug-ins come from
        // there.
        os::folders::SetEngine(VX_ENGINE_DIR);
        EngineHeld::SetUp();
        registered = RegisterMarkup() == S_OK;
        fax = dir + "/fax.tif";
        // 1700 by 2200 dots at 200 per inch make a page of 8.5 by 11 inches, and the coordinate
        // tests count on those 200 dots. The file must also exist, not just the exit status be 0;
        // otherwise the tests are skipped.
        haveFax = RunProgram({"convert", "-size", "1700x2200", "xc:white", "-fill", "black", "-draw",
                              "rectangle 100,100 1600,140", "-monochrome", "-density", "200", "-units",
                              "PixelsPerInch", "-compress", "Group4", fax}) == 0 &&
                  std::filesystem::exists(fax);
    }
    void TearDown() override {
        // The class object and the type library are withdrawn while the engine is still held.
        RevokeClassObject(CLSID_QuorelMarkup);
        const TypeLibDesc& d = QUORELMARKUPLib_Library();
        UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
        EngineHeld::TearDown();
    }
    static inline bool registered = false;
    static inline bool haveFax = false;
    static inline std::string fax;
};
// Being inline, the variable exists once however many test files include this header, so the
// environment is added once. GoogleTest owns the object and deletes it.
inline Environment* const g_environment =
    static_cast<Environment*>(::testing::AddGlobalTestEnvironment(new Environment));

// The MDI client is created after the frame, so it is looked up at each message instead of being
// kept from the start.
inline intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return win::DefFrameProc(w, win::GetFirstChild(w), m, wp, lp);
}

// A null object gives 0, which put_ActiveLayer takes as no layer.
inline uint32_t Id(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, __FILE__, __LINE__) : 0; }

class MarkTest : public ::testing::Test {
protected:
    // The order matters: each step uses what the one before it made. A failed assertion or a skip
    // returns at once and leaves the later members null, which TearDown allows for.
    void SetUp() override {
        ASSERT_TRUE(Environment::registered);
        if (!Environment::haveFax) GTEST_SKIP() << "ImageMagick's convert is not installed";
        win::SetScreenRect(win::Rect{0, 0, 1600, 1200});
        win::RegisterClass("VxMarkFrame", FrameProc);
        frame_ = win::CreateWindow("VxMarkFrame", "frame", 0, 0, win::Rect{0, 0, 1200, 900}, true);
        win::ClientCreateStruct ccs;
        client_ = win::CreateWindowEx(0, "MDICLIENT", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 1200, 900, frame_, 1,
                                      0, &ccs);
        COM_SetFrameWnd(frame_);
        std::filesystem::path p(Environment::fax);
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
        snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        ASSERT_NE(storage, nullptr);
        doc_ = DOC_CreateDocumentObj(nullptr, nullptr, storage, 0);
        // The test's own storage object is given up before the document is checked, so it is
        // released even when no document came of it.
        OBJ_DestroyObjectTrace(storage, __FILE__, __LINE__);
        ASSERT_NE(doc_, nullptr);
        OBJ_Object* list = VIW_NewDocumentWindows(doc_, 0);
        ASSERT_NE(list, nullptr);
        // Exactly one window is expected. With another count docwin_ stays null, and the assertion
        // fails after the list has been destroyed.
        if (OBJ_ListGetCountTrace(list, __FILE__, __LINE__) == 1)
            docwin_ = OBJ_ListGetObjectTrace(list, 0, __FILE__, __LINE__);
        OBJ_DestroyObjectTrace(list, __FILE__, __LINE__);
        ASSERT_NE(docwin_, nullptr);
        window_ = win::HWND(VIW_GetProperty(docwin_, 109));
        // The drags in the tests reach at most 300 across and 220 down, well within this size.
        win::SetWindowPos(window_, 0, 0, 0, 600, 450, win::SWP_NOZORDER | win::SWP_NOMOVE);
        win::PumpMessages();
        page_ = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin_, 107));
        ASSERT_NE(page_, nullptr);
        // Taken before the edit layer is inserted, so the page's first child is the layer the fax
        // came with.
        raster_ = OBJ_GetFirstChildTrace(page_, __FILE__, __LINE__);
        edit_ = DOC_CreateNewLayer(3, 0);
        ASSERT_NE(edit_, nullptr);
        ASSERT_EQ(OBJ_InsertObjectTrace(page_, nullptr, edit_, __FILE__, __LINE__), 0);
        // Everything allowed, as a markup layer the user draws on.
        ISL_SetProperty(edit_, DOC_PROP_PERMISSIONS, 0xFF);
        // Active once, so that the layer has its edit data; the tests choose again.
        ASSERT_EQ(IMPL_SetActiveLayer(Id(docwin_), Id(edit_), 1), 0);
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(edit_, DOC_PROP_EDIT_DATA)));
        ASSERT_NE(d, nullptr);
        // The root group belongs to the layer's edit data and is only borrowed here. Place appends
        // to it and Count walks it.
        root_ = d->root;
        ASSERT_NE(root_, nullptr);
        view_.docwinId = Id(docwin_);
        ASSERT_EQ(CoCreateInstance(CLSID_QuorelMarkup, nullptr, CLSCTX_INPROC_SERVER, IID_IMarkup, mark_.put_void()),
                  S_OK);
        ASSERT_EQ(mark_->BindToViewControl(&view_), S_OK);
    }
    // The control goes first, while its window and document still exist. The live count must then
    // be 0, so a test class that keeps interface pointers in members has to reset them before it
    // calls this.
    void TearDown() override {
        mark_.reset();
        if (frame_) win::DestroyWindow(frame_);
        win::PumpMessages();
        if (doc_) OBJ_DestroyObjectTrace(doc_, __FILE__, __LINE__);
        COM_SetFrameWnd(0);
        EXPECT_EQ(MarkCtrl::live, 0);
    }

    MarkCtrl* Control() const { return static_cast<MarkCtrl*>(mark_.get()); }
    // Another interface of the same control. The returned pointer counts as a reference, so one
    // held past the test body shows up in the live count.
    template <class I>
    Ptr<I> Feature() const {
        return mark_.As<I>(I::kIid);
    }
    OBJ_Object* ActiveLayer() const {
        return reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER));
    }
    // Goes straight to the engine's property, past the control, so a test can see how the control
    // behaves without an active layer.
    void ClearActiveLayer() { ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, 0); }

    // Elements placed on the edit layer, given ids there.
    uint32_t Place(EEL_OBJECT* e, EEL_OBJECT* group = nullptr) {
        // Without a group the element goes to the top level of the layer. It is appended at the
        // end, so root_'s last member is the newest one there.
        EEL_AppendObject(group ? group : root_, e);
        return uint32_t(ELS_Func(edit_, ELS_SET_ID, 0, VXLPARAM(e)));
    }
    static char* Copy(const char* s) {
        // The element keeps the pointer, so the text moves into the engine's memory with its
        // ending zero: "note" takes 5 bytes.
        auto* t = static_cast<char*>(RMM_AllocName(1, strlen(s) + 1, __FILE__, __LINE__));
        memcpy(t, s, strlen(s) + 1);
        return t;
    }
    static EEL_OBJECT* Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
        e->u.line.start = {x1, y1};
        e->u.line.end = {x2, y2};
        return e;
    }
    static EEL_OBJECT* Text(const char* s) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
        e->u.text.text = Copy(s);
        return e;
    }
    static EEL_OBJECT* Group(const char* name = nullptr) {
        EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
        if (name) g->u.group.name = Copy(name);
        return g;
    }
    // Live elements of the edit layer, members of groups not counted.
    int Count() const {
        int n = 0;
        // Deleted elements can stay in the list with a flag set, so the list's length alone would
        // not show a deletion or an undo.
        for (EEL_OBJECT* m = root_->u.group.first; m; m = m->next)
            if (!EEL_FLAG_DEL(m->flags)) ++n;
        return n;
    }

    // The edit layer covering the page and shown, which gives it its map in the window, as
    // before a person draws on it.
    void PrepareDrawing() {
        if (auto* ext = reinterpret_cast<const int32_t*>(ISL_GetProperty(raster_, DOC_PROP_EXTENT))) {
            // The extent is passed on by address, so it is copied into a member that lives as long
            // as the fixture. If the fax layer has no extent, the edit layer keeps its own.
            memcpy(extent_, ext, sizeof extent_);
            ISL_SetProperty(edit_, DOC_PROP_EXTENT, VXLPARAM(extent_));
        }
        ISL_SetViewProperty(docwin_, edit_, DOC_VIEW_VISIBLE, 1);
        VIW_DisplayComponent(docwin_);
        win::PumpMessages();
    }
    // The mouse as a person moves it over the window.
    win::Point Screen(int32_t x, int32_t y) const {
        // The tests speak in the window's client coordinates, while the simulated mouse takes
        // screen coordinates.
        win::Point p{x, y};
        win::ClientToScreen(window_, &p);
        return p;
    }
    void MoveTo(int32_t x, int32_t y) {
        const auto p = Screen(x, y);
        win::input::MouseMove(p.x, p.y);
        win::PumpMessages();
    }
    void Button(bool down) {
        win::input::MouseButton(win::input::Button::Left, down);
        win::PumpMessages();
    }
    void Drag(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        MoveTo(x1, y1);
        Button(true);
        // Multiplying before dividing makes the fourth step land exactly on the end point. From
        // 120, 80 to 260, 220 the mouse stops at 155, 115, then 190, 150, then 225, 185 and then
        // 260, 220, with messages pumped after each.
        for (int i = 1; i <= 4; i++) MoveTo(x1 + (x2 - x1) * i / 4, y1 + (y2 - y1) * i / 4);
        Button(false);
    }

    vx::ctltest::FakeView view_;
    Ptr<IMarkup> mark_;
    int32_t extent_[4] = {};
    win::HWND frame_ = 0, client_ = 0, window_ = 0;
    OBJ_Object* doc_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    OBJ_Object* raster_ = nullptr;
    OBJ_Object* edit_ = nullptr;
    EEL_OBJECT* root_ = nullptr;
};

} // namespace marktest
