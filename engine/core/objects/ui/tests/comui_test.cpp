// The common UI layer over headless windows: the frame protocol, the registry, button boxes
// and floating windows, status and cursor reports with the anchor.
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "objects/ui/com_internal.h"
#include "testsupport/cfgtest.h"
#include "os/window.h"
#include "vx/com.h"
#include "vx/mpl.h"

namespace w = os::window;

namespace {

// Runs the common UI layer against windows that all share HostProc, which records what reaches
// them in g_host and gives the answers a test has set there. Document data comes from g_doc
// through replaced service functions. The ComUi fixture clears both, builds a frame with client
// and status windows and installs the services before a test, then takes it all down in turn;
// Status adds a document window with a page, a layer and a coordinate map. Tests call the COM
// functions and compare the recorded messages, so they clear the records between steps.
struct FrameMsg {
    w::HWND to;
    uintptr_t word;
    intptr_t data;
};

// SetUp replaces it with a fresh value, so nothing recorded in one test reaches the next.
// loadAnswer is 7 so that the host's answer can be told from the 0 that other frame messages get.
struct Host {
    std::vector<FrameMsg> frame;   // 2224 messages seen by any window
    std::vector<std::vector<int32_t>> statusLists;
    std::vector<COM_CursorReport> cursor;
    int cursorNull = 0;
    std::vector<uintptr_t> commands;
    w::HWND activeChild = 0;
    std::map<intptr_t, int> hiddenBoxes;   // box -> answer to 34
    COM_ExternalRequest request{};
    intptr_t loadAnswer = 7;
} g_host;

intptr_t HostProc(w::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == COM_WM_FRAME) {
        g_host.frame.push_back({h, wp, lp});
        switch (wp) {
        // A box a test did not enter answers 0, not hidden. Asking count first keeps the lookup
        // from adding entries to the map.
        case COM_FRAME_BOX_HIDDEN: return g_host.hiddenBoxes.count(lp) ? g_host.hiddenBoxes[lp] : 0;
        case COM_FRAME_EXTERNAL_LOAD:
            // Copies the whole record, since the pointer belongs to the sender and need not
            // outlive the message. The bytes behind the texts come along, and the external load
            // test checks them.
            memcpy(&g_host.request, reinterpret_cast<const void*>(lp), sizeof g_host.request);
            return g_host.loadAnswer;
        case COM_FRAME_STATUS_REPORT: {
            std::vector<int32_t> ids;
            // The list ends with a 0, which is not recorded.
            for (auto* p = reinterpret_cast<const int32_t*>(lp); *p; ++p) ids.push_back(*p);
            g_host.statusLists.push_back(ids);
            return 1;
        }
        case COM_FRAME_CURSOR_REPORT:
            if (lp) g_host.cursor.push_back(*reinterpret_cast<const COM_CursorReport*>(lp));
            else ++g_host.cursorNull;
            return 1;
        default: return 0;
        }
    }
    // Any window gives this answer, so a test picks the active document window by setting
    // activeChild alone.
    if (m == w::WM_MDIGETACTIVE) return intptr_t(g_host.activeChild);
    // Recorded and then still passed to DefWindowProc, unlike the frame messages, which are
    // answered here.
    if (m == w::WM_COMMAND) g_host.commands.push_back(wp);
    return w::DefWindowProc(h, m, wp, lp);
}

// The document side: one page per document window with view properties kept here.
struct Doc {
    std::map<OBJ_Object*, OBJ_Object*> pageOf;
    std::map<std::pair<OBJ_Object*, int32_t>, VXLPARAM> viewProps;   // (page, id)
    std::map<OBJ_Object*, MPL_Map*> layerMap;
    MPL_Point anchor{0, 0};
} g_doc;

VXLPARAM GetProperty(OBJ_Object* o, int32_t id) {
    if (id == 107 && g_doc.pageOf.count(o)) return reinterpret_cast<VXLPARAM>(g_doc.pageOf[o]);
    return 0;
}
VXLPARAM GetViewProperty(OBJ_Object*, OBJ_Object* o, int32_t id) {
    // Properties 24 and 43 have fixed sources: the map of a layer and the address of the shared
    // anchor point. Other ids give what SetViewProperty stored for the same object, or 0.
    if (id == 24) return g_doc.layerMap.count(o) ? reinterpret_cast<VXLPARAM>(g_doc.layerMap[o]) : 0;
    if (id == 43) return reinterpret_cast<VXLPARAM>(&g_doc.anchor);
    auto it = g_doc.viewProps.find({o, id});
    return it == g_doc.viewProps.end() ? 0 : it->second;
}
VXSTATUS SetViewProperty(OBJ_Object*, OBJ_Object* o, int32_t id, VXLPARAM v) {
    // The value of property 44 is a pointer to the caller's point, so x is copied out of it at
    // once. g_doc.anchor stays as it is, which means that setting an anchor does not move the
    // origin the cursor test measures from.
    if (id == 44) {
        g_doc.viewProps[{o, id}] = reinterpret_cast<const MPL_Point*>(v)->x;
        return 0;
    }
    g_doc.viewProps[{o, id}] = v;
    return 0;
}
VXLPARAM DocGet(OBJ_Object*, int32_t, VXLPARAM, VXLPARAM) { return 0; }

class ComUi : public cfgtest::Settings {
protected:
    void SetUp() override {
        cfgtest::Settings::SetUp();
        w::ResetAll();
        g_host = Host{};
        g_doc = Doc{};
        vx::comui::ResetUIState();
        vx::comui::ResetStatusState();
        // Services not named here stay empty, so a test that reaches further ones has to supply
        // them, as the reset test does.
        vx::comui::ComServices s{};
        s.getProperty = GetProperty;
        s.getViewProperty = GetViewProperty;
        s.setViewProperty = SetViewProperty;
        s.docGet = DocGet;
        // Keeps the services that were in place, for TearDown to put back.
        vx::comui::SetComServices(s, &saved_);
        ASSERT_TRUE(w::RegisterClass("Host", HostProc));
        frame_ = w::CreateWindow("Host", "frame", 0, 0, {0, 0, 800, 600}, true);
        client_ = w::CreateWindow("Host", "client", frame_, 0, {0, 0, 800, 560}, true);
        status_ = w::CreateWindow("Host", "status", frame_, 0, {0, 560, 800, 600}, true);
        // The layer under test finds the frame through this call; a test that sets it to 0 shows
        // the behaviour without a frame.
        COM_SetFrameWnd(frame_);
    }
    void TearDown() override {
        vx::comui::SetComServices(saved_, nullptr);
        vx::comui::ResetUIState();
        vx::comui::ResetStatusState();
        COM_SetFrameWnd(0);
        // The objects go before the maps their layers are linked to in g_doc, and the windows
        // last, before the base fixture closes the settings.
        for (OBJ_Object* o : objects_) OBJ_DestroyObjectTrace(o, VX_HERE);
        for (auto& kv : g_doc.layerMap) MPL_FreeMap(kv.second);
        w::ResetAll();
        cfgtest::Settings::TearDown();
    }
    // The fixture destroys what is made here. A test that hands an object to another owner has to
    // take it out of objects_, or it would be destroyed twice.
    OBJ_Object* NewObject(int32_t type) {
        OBJ_Object* o = OBJ_CreateObjectTrace(type, 7, 16, nullptr, VX_HERE);
        objects_.push_back(o);
        return o;
    }
    // g_host.frame holds messages to any Host window; this picks those sent to the frame, in their
    // order.
    std::vector<FrameMsg> ToFrame() const {
        std::vector<FrameMsg> out;
        for (const auto& m : g_host.frame)
            if (m.to == frame_) out.push_back(m);
        return out;
    }

    vx::comui::ComServices saved_{};
    w::HWND frame_ = 0, client_ = 0, status_ = 0;
    std::vector<OBJ_Object*> objects_;
};

// Switching a box must do two things: store "1" or "0" under the box's key in "Initial Window",
// and send the frame exactly one message with the box number.
TEST_F(ComUi, ButtonBoxesWriteTheirKeyAndTellTheFrame) {
    struct Case {
        int32_t box;
        bool on;
        const char* key;
        const char* value;
        uintptr_t word;
    };
    const Case cases[] = {
        {1, true, "ribbon", "1", COM_FRAME_BOX_SHOW},
        {2, true, "toolbar", "1", COM_FRAME_BOX_SHOW},
        {3, false, "3dbar", "0", COM_FRAME_BOX_HIDE},
        {2, false, "toolbar", "0", COM_FRAME_BOX_HIDE},
    };
    for (const Case& c : cases) {
        // Cleared per case so that the count of one below covers this call alone.
        g_host.frame.clear();
        if (c.on) COM_UI_ButtonBoxOn(c.box);
        else COM_UI_ButtonBoxOff(c.box);
        auto seen = cfgtest::Peer(ini_);
        EXPECT_EQ(seen["Initial Window"][c.key], c.value) << c.key;
        auto msgs = ToFrame();
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0].word, c.word);
        EXPECT_EQ(msgs[0].data, c.box);
    }
    // Box 4 has no word: the settings stay as they were, the frame still hears of it.
    std::string before = cfgtest::ReadAll(ini_);
    g_host.frame.clear();
    COM_UI_ButtonBoxOn(4);
    EXPECT_EQ(cfgtest::ReadAll(ini_), before);
    ASSERT_EQ(ToFrame().size(), 1u);
    EXPECT_EQ(ToFrame()[0].data, 4);

    // Building the boxes shows those the frame does not report hidden.
    g_host.hiddenBoxes[2] = 1;
    g_host.frame.clear();
    COM_UI_BuildButtonBoxes();
    std::vector<intptr_t> shown;
    for (const auto& m : ToFrame())
        if (m.word == COM_FRAME_BOX_SHOW) shown.push_back(m.data);
    EXPECT_EQ(shown, (std::vector<intptr_t>{1, 3}));
    EXPECT_EQ(COM_UI_IsButtonBox(2), 0);
    COM_SetFrameWnd(0);
    EXPECT_EQ(COM_UI_IsButtonBox(1), 0) << "no frame, no box";
}

TEST_F(ComUi, RegistryAndActiveDocumentWindow) {
    OBJ_Object* a = NewObject(384);
    OBJ_Object* b = NewObject(384);
    w::HWND child = w::CreateWindow("Host", "doc", client_, 0, {0, 0, 400, 300}, true);

    EXPECT_EQ(COM_GetActiveDocwin(), nullptr) << "empty registry";
    COM_RegisterHWnd(child, a);
    // Registering a window again replaces its object and adds no entry: the count stays 1 and the
    // lookup gives b.
    COM_RegisterHWnd(child, b);
    EXPECT_EQ(vx::comui::RegistryCount(), 1);
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = child;
    EXPECT_EQ(COM_GetDocWinObject(&gui), b);
    EXPECT_EQ(COM_GetDocWinObject(nullptr), nullptr);

    g_host.activeChild = child;
    EXPECT_EQ(COM_GetActiveDocwin(), b);
    w::ShowWindow(child, w::SW_MINIMIZE);
    EXPECT_EQ(COM_GetActiveDocwin(), nullptr) << "a minimised child is not active";
    w::ShowWindow(child, w::SW_RESTORE);

    // A host that embeds its document windows one level deeper.
    w::HWND inner = w::CreateWindow("Host", "inner", child, 0, {0, 0, 10, 10}, true);
    // The value does not matter here, a non-null pointer switches to the deeper lookup. The child
    // is still registered for b, yet the active document window is null until the inner window has
    // an entry.
    int extensions = 1;
    COM_SetExtensions(&extensions);
    EXPECT_EQ(COM_GetActiveDocwin(), nullptr);
    COM_RegisterHWnd(inner, a);
    EXPECT_EQ(COM_GetActiveDocwin(), a);
    // The pointer refers to a local variable, so it has to be cleared before the test returns.
    COM_SetExtensions(nullptr);

    COM_UnregisterHWnd(child);
    // The second call finds nothing to remove; the entry left is that of the inner window.
    COM_UnregisterHWnd(child);
    EXPECT_EQ(vx::comui::RegistryCount(), 1);
    EXPECT_EQ(COM_GetDocWinObject(&gui), nullptr);
}

TEST_F(ComUi, FloatingWindowsAndExternalLoad) {
    w::HWND detail = w::CreateWindow("Host", "detail", 0, frame_, {}, true);
    w::HWND layers = w::CreateWindow("Host", "layers", 0, frame_, {}, true);
    COM_SetDetailWnd(detail);
    COM_SetLayersWnd(layers);

    // 2 is neither on nor off and must change nothing: no message goes out and the windows stay
    // enabled.
    COM_UI_BlockFloatWindows(2);
    EXPECT_TRUE(g_host.frame.empty());
    EXPECT_TRUE(w::IsWindowEnabled(detail));
    COM_UI_BlockFloatWindows(1);
    EXPECT_FALSE(w::IsWindowEnabled(detail));
    EXPECT_FALSE(w::IsWindowEnabled(layers));
    // Blocking sends one message per box, for two boxes, besides disabling the floating windows.
    auto msgs = ToFrame();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].word, uintptr_t(COM_FRAME_BOX_BLOCK));
    EXPECT_EQ(msgs[1].data, 2);
    COM_UI_BlockFloatWindows(0);
    EXPECT_TRUE(w::IsWindowEnabled(detail));

    // Resets go to open windows only; updates of the layers window are posted.
    g_host.frame.clear();
    // No find window was set, so there is nothing to reset and the answer is 0.
    EXPECT_EQ(COM_ResetFindWnd(), 0);
    COM_ResetDetailWnd();
    ASSERT_EQ(g_host.frame.size(), 1u);
    EXPECT_EQ(g_host.frame[0].to, detail);
    EXPECT_EQ(g_host.frame[0].word, uintptr_t(COM_FRAME_RESET));
    COM_UpdateLayersWnd();
    // The command must not have arrived yet: being posted, it waits in the queue until
    // PumpMessages delivers it. A direct send would fail here.
    EXPECT_TRUE(g_host.commands.empty());
    w::PumpMessages();
    EXPECT_EQ(g_host.commands, (std::vector<uintptr_t>{1452}));

    // The request record is zeroed before it is filled: nothing after the texts' ends.
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = detail;
    // The 7 is the host's loadAnswer, which shows that the result comes from the frame. The null
    // text must leave the text field zeroed.
    EXPECT_EQ(COM_ExternalLoad(&gui, "/docs/a.tif", nullptr, 5), 7);
    EXPECT_STREQ(g_host.request.fileName, "/docs/a.tif");
    EXPECT_EQ(g_host.request.gui.hwnd, detail);
    EXPECT_EQ(g_host.request.option, 5);
    EXPECT_EQ(g_host.request.view, 0);
    // Starts at the terminator and runs to the end of the field, so stale bytes behind the name
    // would be found.
    for (size_t i = strlen(g_host.request.fileName); i < sizeof g_host.request.fileName; ++i)
        ASSERT_EQ(g_host.request.fileName[i], 0);
    for (char c : g_host.request.text) ASSERT_EQ(c, 0);
}

TEST_F(ComUi, CenterWindowStaysOnScreen) {
    // The window is 1200 x 900, larger than the 800 x 600 client area. Centring alone would give
    // (800 - 1200) / 2 = -200 and (600 - 900) / 2 = -150, so both edges are held at 0.
    w::HWND big = w::CreateWindow("Host", "big", 0, 0, {100, 100, 1300, 1000});
    COM_CenterWindow(big);
    w::Rect r;
    w::GetWindowRect(big, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    w::HWND small = w::CreateWindow("Host", "small", 0, 0, {0, 0, 200, 100});
    COM_CenterWindow(small);
    w::GetWindowRect(small, &r);
    // (800 - 200) / 2 is 300, and (600 - 100) / 2 is 250 for the top.
    EXPECT_EQ(r.left, 300);   // the frame's client area is 800 x 600
    EXPECT_EQ(r.top, 250);
}

// The service functions receive no test object, so what they see is kept in globals; the test
// clears the list before use.
std::vector<int32_t> g_tags;
int32_t ReadTag(int32_t tag) {
    g_tags.push_back(tag);
    return 0;
}
// Starts at -1, which is no show value, so a call with SW_HIDE can be told from no call at all.
int g_shown = -1;
int32_t ShowWith(int32_t show) { return g_shown = show; }

TEST_F(ComUi, ResetTellsEveryWindowAndRereadsTheConfiguration) {
    vx::comui::ComServices s{};
    s.readCfgSection = ReadTag;
    s.showVexilor = ShowWith;
    s.rebuildFormats = [] {};
    vx::comui::ComServices mine;
    // Replaces the fixture's services for this test and keeps them in mine, which the last line
    // puts back.
    vx::comui::SetComServices(s, &mine);
    g_tags.clear();
    w::HWND doc = w::CreateWindow("Host", "doc", client_, 0, {});
    w::HWND inner = w::CreateWindow("Host", "inner", doc, 0, {});
    w::HWND symbol = w::CreateWindow("Host", "symbol", 0, frame_, {}, true);
    COM_SetStatusWnd(status_);
    COM_SetSymbolWnd(symbol);
    EXPECT_EQ(COM_UI_Reset(), 0);
    // A set, since the point is who was told and not how often. Comparing it whole also shows that
    // the client window was left out while the document window and the one inside it were reached.
    std::set<w::HWND> told;
    for (const auto& m : g_host.frame)
        if (m.word == COM_FRAME_CONFIG_CHANGED) told.insert(m.to);
    EXPECT_EQ(told, (std::set<w::HWND>{frame_, status_, doc, inner, symbol}));
    // The order is part of the check, so a change in the sequence of sections read by COM_UI_Reset
    // has to be made here too.
    EXPECT_EQ(g_tags, (std::vector<int32_t>{5, 120, 121, 126, 124, 127, 115, 8, 122, 7, 1, 113, 112}));

    // Hiding with the engine: the frame's boxes and open floating windows follow.
    w::ShowWindow(frame_, w::SW_MINIMIZE);
    g_host.frame.clear();
    COM_UI_ShowVexilor(w::SW_HIDE);
    EXPECT_EQ(g_shown, w::SW_HIDE);
    EXPECT_FALSE(w::IsIconic(frame_));
    EXPECT_FALSE(w::IsWindowVisible(frame_));
    EXPECT_FALSE(w::IsWindowVisible(symbol));
    std::vector<intptr_t> hidden;
    for (const auto& m : ToFrame())
        if (m.word == COM_FRAME_BOX_HIDE_WITH) hidden.push_back(m.data);
    // Boxes 1 and 2 are hidden along with the engine; box 3 gets no such message.
    EXPECT_EQ(hidden, (std::vector<intptr_t>{1, 2}));
    COM_UI_ShowVexilor(w::SW_SHOW);
    EXPECT_TRUE(w::IsWindowVisible(symbol));
    vx::comui::SetComServices(mine, nullptr);
}

// Builds the chain a cursor report goes through: the child window is registered for docwin_, whose
// page comes from g_doc.pageOf, and the page's layer has its map in g_doc.layerMap.
class Status : public ComUi {
protected:
    void SetUp() override {
        ComUi::SetUp();
        COM_SetStatusWnd(status_);
        docwin_ = NewObject(384);
        page_ = NewObject(300);
        layer_ = NewObject(301);
        ASSERT_EQ(OBJ_InsertObjectTrace(page_, nullptr, layer_, VX_HERE), 0);
        // Removes the last entry, so layer_ has to be the object created last. Left in the list,
        // it would be destroyed once by the page and once by TearDown.
        objects_.erase(objects_.end() - 1);   // the page owns it
        g_doc.pageOf[docwin_] = page_;
        MPL_Map* map = MPL_AllocMap();
        // 300 in both directions is the resolution the inch check relies on, where 150 pixels make
        // 0.5.
        MPL_SetElemMap(300, 300, 0, 0, map);
        MPL_SetMap(1.0, 1.0, 0, 0, map);
        g_doc.layerMap[layer_] = map;
        child_ = w::CreateWindow("Host", "doc", client_, 0, {0, 0, 400, 300}, true);
        COM_RegisterHWnd(child_, docwin_);
        COM_InitGUI(&gui_);
        gui_.hwnd = child_;
    }
    // The DISP point whose WORK point is `dx` WORK pixels right of DISP (0, 0).
    int32_t DispRightOf(int32_t dx) {
        MPL_Point o{0, 0}, ow{0, 0};
        MPL_PT_DISPtoWORK(&o, &ow, g_doc.layerMap[layer_]);
        // Tries the points one by one instead of inverting the map, so the test does not depend on
        // its scale up to about 4 DISP pixels per WORK pixel. For dx = 150 it looks at x from 0 to
        // 607.
        for (int32_t x = 0; x < 4 * dx + 8; ++x) {
            MPL_Point p{x, 0}, pw{0, 0};
            MPL_PT_DISPtoWORK(&p, &pw, g_doc.layerMap[layer_]);
            if (pw.x - ow.x == dx) return x;
        }
        ADD_FAILURE() << "no DISP point for " << dx;
        return 0;
    }
    // The anchor is kept in PAGE coordinates, so the DISP origin is taken there by way of WORK.
    // Distances then count from DISP (0, 0), the same origin DispRightOf uses.
    void AnchorAtDispOrigin() {
        MPL_Point o{0, 0}, ow{0, 0};
        MPL_PT_DISPtoWORK(&o, &ow, g_doc.layerMap[layer_]);
        MPL_PT_WORKtoPAGE(&ow, &g_doc.anchor, g_doc.layerMap[layer_]);
    }

    OBJ_Object *docwin_ = nullptr, *page_ = nullptr, *layer_ = nullptr;
    w::HWND child_ = 0;
    COM_GUI gui_{};
};

TEST_F(Status, BlockedMessagesReachNothing) {
    EXPECT_EQ(COM_StatusMsg(2506), 1);
    // Returns the state from before the block, which has to be handed to COM_StatusRestoreMsgState
    // to end it.
    int32_t state = COM_StatusBlockMessages();
    EXPECT_EQ(COM_StatusMsg(2507), 0);
    const int32_t list[] = {1, 2, 0};
    EXPECT_EQ(COM_StatusMsgCat(list), 0);
    EXPECT_EQ(COM_ModalStatusMsg("busy"), 0);
    COM_StatusRestoreMsgState(state);
    EXPECT_EQ(COM_StatusMsgCat(list), 1);
    // Just the two calls made while messages were allowed arrived, in order; 2507 and the first
    // try with the list left no trace.
    EXPECT_EQ(g_host.statusLists, (std::vector<std::vector<int32_t>>{{2506}, {1, 2}}));
    COM_SetStatusWnd(0);
    EXPECT_EQ(COM_StatusMsg(2506), 0) << "no status window";
    EXPECT_EQ(COM_StatusWndOff(), -1);
    EXPECT_EQ(COM_StatusWndOn(), 0);
    // Off and on without a status window lead to one command in all.
    EXPECT_EQ(g_host.commands, (std::vector<uintptr_t>{1376}));
}

TEST_F(Status, CursorReportsAndAnchor) {
    // Must come before the first report, because the 150 expected below is the distance from the
    // anchor.
    AnchorAtDispOrigin();
    int32_t x150 = DispRightOf(150);
    COM_StatusCursor(&gui_, x150, 0);
    ASSERT_EQ(g_host.cursor.size(), 1u);
    EXPECT_EQ(g_host.cursor[0].valid, 1);
    EXPECT_FLOAT_EQ(g_host.cursor[0].dx, 150.0f);
    EXPECT_FLOAT_EQ(g_host.cursor[0].dy, 0.0f);

    // A move that stays on the same WORK pixel sends nothing.
    COM_StatusCursor(&gui_, x150, 0);
    EXPECT_EQ(g_host.cursor.size(), 1u);

    // Placing the anchor resends the last report with its anchor field set.
    COM_SetAnchor(&gui_, 3, 4);
    ASSERT_EQ(g_host.cursor.size(), 2u);
    EXPECT_EQ(g_host.cursor[1].anchorSet, 1);
    EXPECT_FLOAT_EQ(g_host.cursor[1].dx, 150.0f);
    // Property 42 of the page tells whether an anchor is set. The extra parentheses keep the macro
    // from splitting the expression at the comma.
    EXPECT_EQ((g_doc.viewProps[{page_, 42}]), 1);
    COM_ResetAnchor(&gui_);
    ASSERT_EQ(g_host.cursor.size(), 3u);
    EXPECT_EQ(g_host.cursor[2].anchorSet, 0);
    EXPECT_EQ((g_doc.viewProps[{page_, 42}]), 0);

    // The same distance in inches on a 300 dpi layer.
    double dx = -1, dy = -1;
    COM_GetCursorCoord(&gui_, x150, 0, &dx, &dy);
    EXPECT_NEAR(dx, 0.5, 1e-9);
    EXPECT_NEAR(dy, 0.0, 1e-9);

    // A page without layers reports no distance.
    OBJ_Object* bare = NewObject(300);
    g_doc.pageOf[docwin_] = bare;
    // Another point than before, as a repeated one could be dropped as no movement and the fourth
    // report would not come.
    COM_StatusCursor(&gui_, x150 + 40, 9);
    ASSERT_EQ(g_host.cursor.size(), 4u);
    EXPECT_FLOAT_EQ(g_host.cursor[3].dx, 0.0f);
    EXPECT_FLOAT_EQ(g_host.cursor[3].dy, 0.0f);
}

TEST_F(Status, RefreshSendsTheStatusMessageAndResetsTheFrame) {
    // While refresh is switched off the call must send nothing at all, not even to the frame.
    COM_UI_RefreshEnable(0);
    COM_UI_Refresh(nullptr);
    EXPECT_TRUE(g_host.frame.empty());
    COM_UI_RefreshEnable(1);
    g_host.activeChild = child_;
    COM_UI_Refresh(nullptr);
    EXPECT_EQ(g_host.statusLists, (std::vector<std::vector<int32_t>>{{2506}}));
    auto msgs = ToFrame();
    // Guards the front and back access below. The boxes are refreshed first and the frame's reset
    // comes last; what lies between is left open.
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs[0].word, uintptr_t(COM_FRAME_BOX_REFRESH));
    EXPECT_EQ(msgs.back().word, uintptr_t(COM_FRAME_RESET));
    // With no active child and the document window minimised, the refresh reports message 34048
    // instead of 2506.
    g_host.activeChild = 0;
    w::ShowWindow(child_, w::SW_MINIMIZE);
    g_host.statusLists.clear();
    COM_UI_Refresh(nullptr);
    EXPECT_EQ(g_host.statusLists, (std::vector<std::vector<int32_t>>{{34048}}));
    COM_UI_RefreshEnable(0);
}

} // namespace
