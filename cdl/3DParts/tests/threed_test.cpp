// The parts and assemblies explorer and the 3D transformation window over a page in an
// engine document window, reached through the core's CDL_ stubs with the library's entries
// of this program bound under row 17. The 3D plug-ins are outside the system: scripted
// stand-ins bound under rows 68 (exchange) and 59 (solid model) hold a small assembly, answer
// in global memory blocks as those plug-ins do, and record every request with its words.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cross_section.h"
#include "measure_tool.h"
#include "model_explorer.h"
#include "os/controls.h"
#include "os/gmem.h"
#include "threed_support.h"
#include "transformation_wnd.h"
#include "viw_fixture.h"
#include "vx/csl_handlers.h"
#include "vx/cdl.h"
#include "vx/com.h"
#include "vx/stubs.h"

namespace {

using namespace viwtest;
using vx::cdl::ExplorerNode;
using vx::cdl::ModelExplorer;
using vx::cdl::SModelExplorerWnd;
namespace ow = os::window;
namespace oc = os::controls;
namespace og = os::gmem;

// The code under test takes over the blocks made here for answers and must free them; the
// BlockCount checks notice one that is left.
og::HGLOBAL Words(const std::vector<int32_t>& w) { return og::FromBytes(og::GHND, w.data(), w.size() * 4); }
// The extra byte carries the terminating zero, so the end of the name lies inside its block.
og::HGLOBAL Name(const std::string& s) { return og::FromBytes(og::GHND, s.c_str(), s.size() + 1); }
std::vector<int32_t> ListOf(int32_t handle) {
    // A handle travels as a signed word. Going through uint32_t keeps one with its top bit set
    // from being sign-extended; a block that cannot be read becomes an empty list.
    auto l = vx::cdl::BlockIdList(og::HGLOBAL(uint32_t(handle)));
    return l ? *l : std::vector<int32_t>{};
}

// ---- the scripted exchange plug-in: an assembly 100 of the parts 101 and 102 ----
struct Exchange {
    std::vector<std::vector<int32_t>> requests;   // the record's words as handed in
    std::vector<std::vector<int32_t>> lists;      // the lists of command 4: deselect, select
    std::vector<int32_t> selected, hidden;
    bool shortAnswer = false;
} g_ex;

// Fills the answer part of the record: the count in word 9, then handles to the ids, the kinds and
// a block of name handles. Two named parts need five blocks: ids, kinds, the handle block and one
// for each name.
void Answer(int32_t* w, const std::vector<int32_t>& ids, const std::vector<int32_t>& kinds,
            const std::vector<std::string>& names) {
    w[9] = int32_t(ids.size());
    // An empty answer makes no blocks and leaves the handle words as the caller set them, so there
    // is nothing to free.
    if (ids.empty()) return;
    w[10] = int32_t(Words(ids));
    if (!kinds.empty()) w[11] = int32_t(Words(kinds));
    if (!names.empty()) {
        std::vector<int32_t> handles;
        for (const auto& n : names) handles.push_back(int32_t(Name(n)));
        w[12] = int32_t(Words(handles));
    }
}

extern "C" int32_t ScriptedExchange(int32_t operation, void* record) {
    if (operation != 3 || !record) return 0;
    auto* w = static_cast<int32_t*>(record);
    // The words are copied before the switch, because the answer is written into the same record.
    g_ex.requests.emplace_back(w, w + 14);
    switch (w[0]) {
    case 0:
        if (g_ex.shortAnswer) {
            w[9] = 40;   // forty entries in blocks of two words
            w[10] = int32_t(Words({100, 101}));
            w[11] = int32_t(Words({2, 3}));
            return 1;
        }
        Answer(w, {100}, {2}, {"Assembly"});
        break;
    case 1:
        // Only the assembly 100 has children. For another parent the record is left untouched, its
        // count included.
        if (w[2] == 100) Answer(w, {101, 102}, {3, 3}, {"Bracket", "Bolt"});
        break;
    // Commands 2 and 3 answer with ids alone; the empty kinds and names leave words 11 and 12 as
    // they were.
    case 2: Answer(w, g_ex.selected, {}, {}); break;
    case 3: Answer(w, g_ex.hidden, {}, {}); break;
    // Word 3 decides which handle is read, word 4 when it is zero and word 6 otherwise. The list
    // is copied during the call, as its block belongs to the caller and may be gone afterwards.
    case 4: g_ex.lists.push_back(w[3] == 0 ? ListOf(w[4]) : ListOf(w[6])); break;
    default: break;
    }
    return 1;
}

// ---- the scripted solid-model plug-in: parts 7 ("Housing", two faces) and 8 (unnamed) ----
struct Solid {
    // One recorded request. The blocks behind its handles are copied along, so a test can look at
    // them after the caller has freed them.
    struct Call {
        int32_t op;
        std::vector<int32_t> words;
        std::vector<double> block;   // operation 10's doubles
        std::vector<int32_t> listA, listB;
    };
    std::vector<Call> calls;
    // This block stays the script's own: operation 8 hands out the same handle each time, and
    // TearDown frees it.
    og::HGLOBAL housing = 0;
    int32_t mode = 0;   // the cut mode of operation 21
    int32_t pickRecord = 0, pickSide = 0;   // the last pick request
    // The user picks: the plug-in fills the record it was handed and calls back.
    void Pick(const std::vector<std::pair<int, double>>& values) const {
        const uint8_t* d = nullptr;
        size_t n = 0;
        // The assertions end only Pick, not the test that called it. The size check has to pass
        // before the writes below can be trusted to stay inside the record.
        ASSERT_TRUE(og::Read(og::HGLOBAL(uint32_t(pickRecord)), &d, &n));
        ASSERT_EQ(n, vx::cdl::kResultRecordBytes);
        auto* bytes = const_cast<uint8_t*>(d);
        // Values are counted from 1 behind an eight-byte head: value 1 goes to byte 8, value 4 to
        // byte 32 and value 10 to byte 80. The head itself is not touched.
        for (const auto& [i, v] : values) std::memcpy(bytes + 8 + 8 * (i - 1), &v, 8);
        // The callback comes last, because the tool reads the record when it is called.
        CDL_MTK_3DMeasurementToolCallback(0, 0);
    }
    // The matches are returned as copies, so they stay valid when a test clears the list of calls.
    std::vector<Call> Of(int32_t op) const {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }
} g_solid;

extern "C" int32_t ScriptedSolid(int32_t operation, void* address) {
    Solid::Call c;
    c.op = operation;
    // Thirteen words are copied whatever the operation, so every non-null address must point to at
    // least 52 bytes.
    if (address) c.words.assign(static_cast<int32_t*>(address), static_cast<int32_t*>(address) + 13);
    // Without an address there are no words, and each reads as 0; the tests of the operations
    // below need no null check of their own.
    const auto word = [&](size_t i) { return i < c.words.size() ? c.words[i] : 0; };
    // Word 2 of operation 10 is the handle of a block of doubles. It is copied now because the
    // caller frees the block after the call; without a handle the copy stays empty.
    if (operation == 10 && word(2)) {
        const uint8_t* d = nullptr;
        size_t n = 0;
        if (og::Read(og::HGLOBAL(uint32_t(word(2))), &d, &n)) c.block.assign(reinterpret_cast<const double*>(d),
                                                                           reinterpret_cast<const double*>(d) + n / 8);
    }
    if (operation == 9) c.listA = ListOf(word(2)), c.listB = ListOf(word(4));
    g_solid.calls.push_back(c);
    // The structure reads as two parts, 7 and 8, then a count of faces and their codes for each:
    // two faces 500 and 503 for part 7, one face 999 for part 8.
    if (operation == 7 && word(1) == 205) return int32_t(Words({2, 7, 8, 2, 500, 503, 1, 999}));
    // A list of ids starts with its count, so this names one part, the 7.
    if (operation == 7 && word(1) == 206) return int32_t(Words({1, 7}));
    if (operation == 7) return 0;
    if (operation == 8 && word(1) == 7) return int32_t(g_solid.housing);
    if (operation == 8) return 0;
    // The mode is kept so that operations 28 and 30 can report it back: once the window has sent
    // mode 1, both answer 1.
    if (operation == 21) g_solid.mode = word(0);
    // Pick later writes through this handle, so the block must still exist when the test plays a
    // pick.
    if (operation == 14) g_solid.pickRecord = word(1), g_solid.pickSide = word(2);
    if (operation == 33) return 5;   // the distance tool
    if (operation == 34 && word(1) == 1 && word(2) == 0) return 0;   // millimetres
    if (operation == 26) return 50;
    if (operation == 28) return g_solid.mode;
    if (operation == 30) return g_solid.mode == 1;
    // Operations 28 and 30 have already been answered from the mode, so only 27, 29 and 31 get
    // their 0 here. Moved above them, this line would hide the mode.
    if (operation >= 27 && operation <= 31) return 0;
    return 1;
}

// ---- the scripted 3D renderer: the clipping sub-record's words as the window reads them ----
struct Renderer {
    std::vector<std::pair<int32_t, intptr_t>> calls;   // operation, word a
} g_render;

// Works on the sub-record as an array of four-byte words, copied with memcpy so that its address
// needs no particular alignment. A null sub-record is recorded as a call and answered with -1.
extern "C" int32_t ScriptedClipping(uint8_t* sub, int32_t operation, intptr_t a, intptr_t b) {
    g_render.calls.emplace_back(operation, a);
    if (!sub) return -1;
    auto put = [&](int i, int32_t v) { std::memcpy(sub + 4 * i, &v, 4); };
    auto get = [&](int i) {
        int32_t v;
        std::memcpy(&v, sub + 4 * i, 4);
        return v;
    };
    switch (operation) {
    // The operation number doubles as the orientation: operation 1 stores 1 in word 1 after
    // marking the plane as defined in word 0.
    case 1: case 2: case 3: put(0, 1), put(1, operation); break;
    // Clearing the whole sub-record also resets word 0, which is how a test sees that the plane is
    // gone.
    case 4: std::memset(sub, 0, vx::cdl::kClipSubRecordBytes); break;
    case 7: put(30, int32_t(b)); break;
    case 8: put(3, !get(3)); break;   // the direction; word 2 is the window's
    // The bit 0x10 means hidden, so it runs against the argument: a nonzero b clears it, a zero b
    // sets it, and the other bits of the word survive.
    case 9: put(28, b ? (get(28) & ~0x10) : (get(28) | 0x10)); break;
    // Here b is the address of a float, not a number, and its four bytes are copied into word 29.
    case 10: std::memcpy(sub + 4 * 29, reinterpret_cast<const float*>(b), 4); break;
    default: break;
    }
    return 0;
}

class ThreeD : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
        ASSERT_TRUE(InstallElements());
        vx::cdl::SetInstanceForTests(0x0CD10492u);
        std::filesystem::create_directories(dir_);
        doc_ = Open(FaxPage(dir_, "model"));
        ASSERT_NE(doc_, nullptr);
        docwin_ = NewWindow(doc_);
        ASSERT_NE(docwin_, nullptr);
        ClientSize(WindowOf(docwin_), 640, 480);
        ow::PumpMessages();
        gui_ = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin_, 102));
        ASSERT_NE(gui_, nullptr);
        page_ = PageOf(docwin_);
        ASSERT_NE(page_, nullptr);
        // The scripts are globals shared by the tests, so they start afresh here; a recorded call
        // or a mode from an earlier test would upset the counts.
        g_ex = Exchange{};
        g_solid = Solid{};
        cdl_ = std::make_unique<RowBinder>(17, "VX_cdl3d.dll",
                                           std::vector<std::pair<const char*, void*>>{
                                               {"iCDL_PartsAndAssemblyExplorer", reinterpret_cast<void*>(&iCDL_PartsAndAssemblyExplorer)},
                                               {"iCDL_3DTransformation", reinterpret_cast<void*>(&iCDL_3DTransformation)},
                                               {"iCDL_CrosSection", reinterpret_cast<void*>(&iCDL_CrosSection)},
                                               {"iMTK_Create3DMeasurementTool", reinterpret_cast<void*>(&iMTK_Create3DMeasurementTool)},
                                               {"iMTK_Update3DMeasurementTool", reinterpret_cast<void*>(&iMTK_Update3DMeasurementTool)},
                                               {"iMTK_3DMeasurementToolCallback", reinterpret_cast<void*>(&iMTK_3DMeasurementToolCallback)},
                                               {"iMTK_ResetCurrent3DMeasurementTool", reinterpret_cast<void*>(&iMTK_ResetCurrent3DMeasurementTool)},
                                               {"iMTK_Deactivate3DMeasurementTool", reinterpret_cast<void*>(&iMTK_Deactivate3DMeasurementTool)}});
        g_render = Renderer{};
        windows_ = ow::TopLevelWindows().size();
        // The baselines are taken with the document window and the library row in place. The name
        // block made by BindSolid comes later, which is why tests on a solid model expect one
        // block more.
        blocks_ = og::BlockCount();
    }
    void TearDown() override {
        // A test that failed midway can leave windows open. They are destroyed before the rows are
        // released, so requests made while closing still find the scripts.
        if (VXHANDLE h = COM_GetModelExplorerWnd()) ow::DestroyWindow(h);
        if (VXHANDLE h = COM_Get3DTransformationWnd()) ow::DestroyWindow(h);
        COM_SetModelExplorerWnd(0), COM_Set3DTransformationWnd(0);
        if (g_solid.housing) og::GlobalFree(g_solid.housing);
        if (VXHANDLE h = COM_Get3DMeasurementTools()) ow::DestroyWindow(h);
        COM_Set3DMeasurementTools(0);
        if (VXHANDLE h = COM_GetCrosSectionWnd()) ow::DestroyWindow(h);
        COM_SetCrosSectionWnd(0);
        render_.reset(), solid_.reset(), exchange_.reset(), cdl_.reset();
        vx::cdl::SetInstanceForTests(0);
        ViewWindowTest::TearDown();
    }
    void BindExchange() {
        exchange_ = std::make_unique<RowBinder>(68, "VX_ex3dscript.dll", std::vector<std::pair<const char*, void*>>{
                                                                             {"EX3D_Process", reinterpret_cast<void*>(&ScriptedExchange)}});
    }
    // The name is made for each test, since TearDown frees it and SetUp resets the handle.
    void BindSolid() {
        g_solid.housing = Name("Housing");
        solid_ = std::make_unique<RowBinder>(59, "VX_acisscript.dll", std::vector<std::pair<const char*, void*>>{
                                                                          {"iACIS_Process", reinterpret_cast<void*>(&ScriptedSolid)}});
    }
    void BindRenderer() {
        render_ = std::make_unique<RowBinder>(79, "VX_en3dscript.dll", std::vector<std::pair<const char*, void*>>{
                                                                          {"EGF3D_DefineClippingPlane", reinterpret_cast<void*>(&ScriptedClipping)}});
    }
    vx::cdl::SCrossSectionWnd* OpenSection() {
        EXPECT_EQ(CDL_CrosSection(gui_, docwin_, page_), 1);
        return vx::cdl::CrossSectionWindow();
    }
    static void Slide(vx::cdl::SCrossSectionWnd* w, int32_t pos) {
        // Moving the slider by code does not tell its parent, so the scroll message is sent by
        // hand. Its low word is the notification and its high word the position, as a real drag
        // would give them.
        w->slider.SetPos(pos, true);
        ow::SendMessage(w->Handle(), ow::WM_HSCROLL, oc::TB_THUMBPOSITION | (uintptr_t(pos) << 16), intptr_t(w->slider.Handle()));
    }
    float StoredPosition() const {
        const auto* r = reinterpret_cast<const uint8_t*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_3D_RECORD));
        // The -1 remains when the page has no 3D record, so a missing record cannot be taken for a
        // stored position of 0.
        float f = -1;
        if (r) std::memcpy(&f, r + vx::cdl::kClipSubRecordOffset + 4 * 29, 4);
        return f;
    }
    int32_t StoredWord(int i) const {
        const auto* r = reinterpret_cast<const uint8_t*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_3D_RECORD));
        int32_t v = -1;
        if (r) std::memcpy(&v, r + vx::cdl::kClipSubRecordOffset + 4 * i, 4);
        return v;
    }
    // Must run before a window is opened, because the kind of the page decides which plug-in is
    // asked. The OR adds the solid-model bits and keeps the rest of the format.
    void Make3D(bool solid) {
        ISL_SetViewProperty(docwin_, page_, DOC_VIEW_3D_MODE, 1);
        if (solid) ISL_SetProperty(page_, DOC_PROP_FORMAT, ISL_GetProperty(page_, DOC_PROP_FORMAT) | 0x4800000);
    }
    int32_t PageId() const { return vx::cdl::ObjectId(page_); }
    SModelExplorerWnd* OpenExplorer() {
        // The entry is a toggle, so this may be called only while the explorer is closed; with one
        // open it would close it.
        EXPECT_EQ(CDL_PartsAndAssemblyExplorer(gui_, docwin_, page_), 1);
        return ModelExplorer();
    }
    // The texts come in pre-order, a parent before its children, and the tests rely on that when
    // they index the result.
    std::vector<std::string> Texts(SModelExplorerWnd* w) const {
        std::vector<std::string> out;
        for (oc::HTREEITEM i : w->tree.All()) {
            oc::TvItem it;
            it.mask = oc::TVIF_TEXT | oc::TVIF_HANDLE;
            it.item = i;
            w->tree.Send(oc::TVM_GETITEMW, 0, intptr_t(&it));
            out.push_back(it.text);
        }
        return out;
    }
    size_t Requests(int32_t command) const {
        size_t n = 0;
        // The comparison adds 1 for each request whose first word is the command and 0 for the
        // others.
        for (const auto& r : g_ex.requests) n += r[0] == command;
        return n;
    }
    // A press on the item's state image, as the pointer gives it.
    static void ClickStateImage(SModelExplorerWnd* w, oc::HTREEITEM item) {
        // TVM_GETITEMRECT expects the item's handle in the first bytes of the rectangle it then
        // fills; the 1 asks for the label's rectangle instead of the whole row.
        ow::Rect r{};
        *reinterpret_cast<oc::HTREEITEM*>(&r) = item;
        ASSERT_TRUE(w->tree.Send(oc::TVM_GETITEMRECT, 1, intptr_t(&r)));
        // The state image stands left of the label, so the point is taken eight pixels before it.
        // The hit test below confirms the spot, so a changed layout fails here and not later as a
        // missing request.
        const int32_t x = r.left - 8, y = (r.top + r.bottom) / 2;
        oc::TvHitTest ht;
        ht.pt = ow::Point{x, y};
        w->tree.Send(oc::TVM_HITTEST, 0, intptr_t(&ht));
        ASSERT_TRUE(ht.flags & oc::TVHT_ONITEMSTATEICON);
        // The point is packed with x in the low word and y in the high word: 30 and 50 give
        // 3276830. This holds only for an x that is not negative, as a sign would fill the high
        // word.
        w->tree.Send(ow::WM_LBUTTONDOWN, ow::MK_LBUTTON, intptr_t(uint32_t(x | (y << 16))));
        w->tree.Send(ow::WM_LBUTTONUP, 0, intptr_t(uint32_t(x | (y << 16))));
    }
    static void Command(ow::HWND d, int32_t id, int32_t code = 0) {
        // A click carries the code 0, the default; for other notifications the code goes in the
        // high word above the control's id.
        ow::SendMessage(d, ow::WM_COMMAND, uintptr_t(id) | (uintptr_t(code) << 16), intptr_t(ow::GetDlgItem(d, id)));
    }
    OBJ_Object *doc_ = nullptr, *docwin_ = nullptr, *page_ = nullptr;
    COM_GUI* gui_ = nullptr;
    std::unique_ptr<RowBinder> cdl_, exchange_, solid_, render_;
    size_t windows_ = 0, blocks_ = 0, objects_ = 0;
};

// Without any 3D library: the windows open, register, show what the stubs' defaults mean,
// reach the core's refresh messages, and close on the second call.
TEST_F(ThreeD, WithoutThePluginsTheWindowsOpenEmptyAndToggle) {
    // the engine's dialog font is made by the first dialog and kept for the process
    ASSERT_EQ(CDL_PartsAndAssemblyExplorer(gui_, docwin_, page_), 1);
    ASSERT_EQ(CDL_PartsAndAssemblyExplorer(gui_, docwin_, page_), 1);
    // The baseline is taken after one full opening and closing, so what the first dialog keeps for
    // the process does not count as a leak.
    objects_ = HeldObjects();
    // Both kinds of page run in one test against the same baselines, so something left behind by
    // the first round also shows in the second.
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3D page" : "2D page");
        ISL_SetViewProperty(docwin_, page_, DOC_VIEW_3D_MODE, threeD ? 1 : 0);
        SModelExplorerWnd* w = OpenExplorer();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(COM_GetModelExplorerWnd(), w->Handle());
        EXPECT_TRUE(ow::IsWindowVisible(w->Handle()));
        // the exchange stub answers nothing: the root alone on a 3D page, nothing on a 2D one
        EXPECT_EQ(w->tree.All().size(), threeD ? 1u : 0u);
        EXPECT_EQ(COM_UpdateModelExplorerWnd(), 1);
        ow::PumpMessages();
        EXPECT_EQ(ModelExplorer()->tree.All().size(), threeD ? 1u : 0u);

        ASSERT_EQ(CDL_3DTransformation(gui_, docwin_, page_), 1);
        auto* t = vx::cdl::TransformationWindow();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(COM_Get3DTransformationWnd(), t->Handle());
        EXPECT_FALSE(ow::IsWindowEnabled(t->Item(5918))) << "not a solid model";
        EXPECT_FALSE(ow::IsWindowEnabled(t->Item(6015)));
        EXPECT_TRUE(ow::IsWindowEnabled(t->Item(9))) << "Help stays";
        EXPECT_EQ(COM_Update3DTransformationWnd(), 1);
        ow::PumpMessages();

        auto* c = OpenSection();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(COM_GetCrosSectionWnd(), c->Handle());
        EXPECT_EQ(c->slider.Pos(), 50);
        // without the renderer no plane comes: Active stays disabled on both pages
        EXPECT_FALSE(ow::IsWindowEnabled(c->Item(vx::cdl::kSectionActive)));
        // The slider is moved away silently first; otherwise it would still stand at 50 and the
        // check after the reset would prove nothing.
        c->slider.SetPos(10, false);
        COM_ResetCrosSectionWnd();   // code 20: the window takes the active page again
        EXPECT_EQ(c->slider.Pos(), 50);
        EXPECT_EQ(CDL_CrosSection(gui_, docwin_, page_), 1);
        EXPECT_EQ(COM_GetCrosSectionWnd(), 0u);

        EXPECT_EQ(CDL_PartsAndAssemblyExplorer(gui_, docwin_, page_), 1);
        EXPECT_EQ(CDL_3DTransformation(gui_, docwin_, page_), 1);
        ow::PumpMessages();
        EXPECT_EQ(COM_GetModelExplorerWnd(), 0u);
        EXPECT_EQ(COM_Get3DTransformationWnd(), 0u);
        EXPECT_EQ(ModelExplorer(), nullptr);
        EXPECT_EQ(vx::cdl::TransformationWindow(), nullptr);
        EXPECT_EQ(ow::TopLevelWindows().size(), windows_);
        EXPECT_EQ(og::BlockCount(), blocks_);
        EXPECT_EQ(HeldObjects(), objects_) << "pictures, fonts and brushes are given back";
    }
}

// The exchange plug-in's assembly: loaded level by level once, hidden with its parts by its
// state image, the request naming the assembly; every answer block freed.
TEST_F(ThreeD, TheExchangePluginsAssemblyShowsAndHidesWithItsParts) {
    BindExchange();
    Make3D(false);
    g_ex.selected = {101};
    SModelExplorerWnd* w = OpenExplorer();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Requests(4), 0u) << "the plug-in's own selection is not told back";
    const auto texts = Texts(w);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "model.tif");
    EXPECT_EQ(texts[1], "Assembly");
    EXPECT_EQ(texts[2], "Bracket");
    EXPECT_EQ(texts[3], "Bolt");
    // Only the assembly is asked for its children. If the two parts were asked as well, there
    // would be three requests.
    EXPECT_EQ(Requests(1), 1u);
    EXPECT_EQ(og::BlockCount(), blocks_) << "every answer block is freed";

    const oc::HTREEITEM assembly = w->tree.Child(w->tree.Root());
    ASSERT_NE(assembly, 0u);
    // A second expansion goes through the same path as the first, so only the node's memory of
    // having been loaded keeps the count at one.
    w->tree.Send(oc::TVM_EXPAND, oc::TVE_COLLAPSE, intptr_t(assembly));
    w->tree.Send(oc::TVM_EXPAND, oc::TVE_EXPAND, intptr_t(assembly));
    EXPECT_EQ(Requests(1), 1u) << "expanding again asks nothing";

    ClickStateImage(w, assembly);
    ASSERT_EQ(Requests(5), 1u);
    // The reference points into the vector of requests, so it is used up before the next click
    // adds a request that could move the elements.
    const auto& hide = g_ex.requests.back();
    EXPECT_EQ(hide[0], 5);
    EXPECT_EQ(hide[1], vx::cdl::ObjectId(docwin_));
    // Word 3 is 1 to hide and 0 to show, as the second click confirms; word 5 names the item.
    EXPECT_EQ(hide[3], 1);
    EXPECT_EQ(hide[5], 100);
    // A single request for the assembly marks all three items below the root: itself, Bracket and
    // Bolt. State image 2 stands for hidden and 1 for shown.
    for (oc::HTREEITEM i : w->tree.All()) {
        if (i == w->tree.Root()) continue;
        EXPECT_EQ(w->tree.StateImage(i), 2);
        EXPECT_EQ(w->tree.NodeOf(i)->shown, 0);
    }
    ClickStateImage(w, assembly);
    EXPECT_EQ(g_ex.requests.back()[3], 0);
    for (oc::HTREEITEM i : w->tree.All()) {
        if (i == w->tree.Root()) continue;
        EXPECT_EQ(w->tree.StateImage(i), 1);
    }

    // the plug-in's selection shows; a plain selection of another part deselects it first
    const oc::HTREEITEM bracket = w->tree.Child(assembly), bolt = w->tree.NextSibling(bracket);
    EXPECT_TRUE(w->tree.IsSelected(bracket));
    EXPECT_EQ(w->tree.selection, std::vector<oc::HTREEITEM>{bracket});
    w->tree.SelectItem(bolt, 0);
    // One change of selection makes two requests in a fixed order: the list with the old part 101,
    // then the one with the new part 102.
    ASSERT_EQ(g_ex.lists.size(), 2u);
    EXPECT_EQ(g_ex.lists[0], std::vector<int32_t>{101});
    EXPECT_EQ(g_ex.lists[1], std::vector<int32_t>{102});
    EXPECT_EQ(w->tree.selection, std::vector<oc::HTREEITEM>{bolt});
    // the context menu of one shown part keeps hide and no transformation entries
    const auto prune = vx::cdl::ExplorerMenuPrune(w->FactsOfSelection());
    EXPECT_FALSE(prune.none);
    EXPECT_TRUE(prune.removed.count(vx::cdl::kCmdShow));
    EXPECT_FALSE(prune.removed.count(vx::cdl::kCmdHide));
    EXPECT_TRUE(prune.removed.count(vx::cdl::kCmdTransformationWin));

    // the core's item refresh: the plug-in names the assembly hidden
    g_ex.hidden = {100};
    EXPECT_EQ(COM_UpdateModelExplorerItemState(), 1);
    // The messages are pumped before looking at the tree, so that a refresh that was posted and
    // not sent has arrived.
    ow::PumpMessages();
    EXPECT_EQ(w->tree.StateImage(assembly), 2);
    EXPECT_EQ(og::BlockCount(), blocks_);
}

// An answer whose count runs past its blocks leaves the tree as it was and frees the blocks.
TEST_F(ThreeD, AnExchangeAnswerLongerThanItsBlocksIsRefused) {
    BindExchange();
    Make3D(false);
    g_ex.shortAnswer = true;
    SModelExplorerWnd* w = OpenExplorer();
    ASSERT_NE(w, nullptr);
    // A refused answer differs from an empty one: with no entries the root would stand alone in
    // the tree, here even the root is missing.
    EXPECT_TRUE(w->tree.All().empty());
    EXPECT_EQ(og::BlockCount(), blocks_);

    const std::vector<int32_t> structure = {3, 7, 8};   // three parts, two ids
    EXPECT_FALSE(vx::cdl::ParseSolidStructure(reinterpret_cast<const uint8_t*>(structure.data()), 12));
    const std::vector<int32_t> faces = {1, 7, 5, 500};   // five faces, one code
    EXPECT_FALSE(vx::cdl::ParseSolidStructure(reinterpret_cast<const uint8_t*>(faces.data()), 16));
    // A negative count is refused although a whole id follows it.
    const std::vector<int32_t> list = {-1, 7};
    EXPECT_FALSE(vx::cdl::ParseIdList(reinterpret_cast<const uint8_t*>(list.data()), 8));
}

// The solid-model plug-in's parts with their faces, the unnamed one by its id; visibility by
// Space, the transformation reset and the context menu's pruning.
TEST_F(ThreeD, TheSolidModelsPartsAndFacesComeFromTheModellingPlugin) {
    BindSolid();
    Make3D(true);
    auto* settings = static_cast<CFG_3DSettings*>(CFG_GetDefaults(CFG_3D, 0));
    ASSERT_NE(settings, nullptr);
    const int32_t faces = settings->displayFaceInformation;
    // The setting is changed in place and is shared, so the old value goes back straight after the
    // opening that reads it, and before any assertion that could end the test.
    settings->displayFaceInformation = 1;
    SModelExplorerWnd* w = OpenExplorer();
    settings->displayFaceInformation = faces;
    ASSERT_NE(w, nullptr);
    const auto texts = Texts(w);
    // The six rows are the root, Housing, its faces 500 and 503, the unnamed part 8 and its face
    // 999. That puts the unnamed part at index 4.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[1], "Housing");
    // Only the end of the text is compared, so the test does not depend on the wording in front of
    // the id.
    EXPECT_EQ(texts[4].substr(texts[4].size() - 2), " 8") << texts[4];
    EXPECT_NE(texts[2].find(" 1 "), std::string::npos) << texts[2];
    const oc::HTREEITEM housing = w->tree.Child(w->tree.Root());
    EXPECT_TRUE(w->tree.IsSelected(housing)) << "named selected by code 206";
    EXPECT_EQ(w->tree.NodeOf(w->tree.Child(housing))->kind, vx::cdl::kNodeFace);
    EXPECT_EQ(w->tree.StateImage(w->tree.Child(housing)), 0) << "faces carry no state image";
    EXPECT_EQ(og::BlockCount(), blocks_ + 1) << "the structure freed; the name is the plug-in's";

    // Space on the unnamed part hides it
    const oc::HTREEITEM unnamed = w->tree.NextSibling(housing);
    w->tree.Send(oc::TVM_SELECTITEM, oc::TVGN_CARET, intptr_t(unnamed));
    // Moving the caret may itself send requests to the plug-in, so the record is cleared between
    // that and the key.
    g_solid.calls.clear();
    w->tree.Send(ow::WM_KEYDOWN, ow::VK_SPACE, 0);
    auto nine = g_solid.Of(9);
    ASSERT_EQ(nine.size(), 1u);
    // Word 0 is the page and word 3 the part 8. The list handles in words 2 and 4 stay 0, because
    // a single part is named directly.
    EXPECT_EQ(nine[0].words, (std::vector<int32_t>{PageId(), 1, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(w->tree.StateImage(unnamed), 2);

    // one selected face gets no menu; reset reaches the plug-in
    vx::cdl::MenuFacts face;
    face.solid = true, face.selected = 1, face.otherKind = true;
    EXPECT_TRUE(vx::cdl::ExplorerMenuPrune(face).none);
    Command(w->Handle(), vx::cdl::kCmdTransformReset);
    auto ten = g_solid.Of(10);
    ASSERT_EQ(ten.size(), 1u);
    // Word 2 is 0: the reset goes without a block of doubles, unlike the exact transformations.
    EXPECT_EQ(std::vector<int32_t>(ten[0].words.begin(), ten[0].words.begin() + 4),
              (std::vector<int32_t>{PageId(), 0, 0, 2}));
}

// The context menu's pruning for the selections the explorer knows.
TEST(ExplorerMenu, PruningFollowsTheSelection) {
    using vx::cdl::MenuFacts;
    using namespace vx::cdl;
    // The facts are given in the order of their declaration: solid, number selected, root only,
    // other kind, shown, hidden. The first case is thus a solid model with two items selected, one
    // shown and one hidden, which keeps hide, show and toggle.
    struct Case {
        MenuFacts facts;
        bool none;
        std::set<uint32_t> kept;
    } cases[] = {
        {{true, 2, false, false, 1, 1}, false, {kCmdHide, kCmdShow, kCmdToggle, kCmdTransformationWin, kCmdTransformReset}},
        {{false, 2, false, false, 0, 2}, false, {kCmdShow}},
        {{false, 2, false, false, 2, 0}, false, {kCmdHide}},
        {{false, 2, false, true, 2, 0}, true, {}},
        {{false, 1, true, false, 2, 1}, false, {kCmdShowAll, kCmdHideAll, kCmdToggle}},
        {{false, 1, true, false, 3, 0}, false, {kCmdHideAll}},
        {{false, 1, true, false, 0, 3}, false, {kCmdShowAll}},
        {{true, 1, false, false, 0, 1}, false, {kCmdShow, kCmdTransformationWin, kCmdTransformReset}},
        {{false, 0, false, false, 0, 0}, true, {}},
    };
    // The kept commands are worked out as this set without the removed ones, so a command added to
    // the menu has to be added here too.
    const std::set<uint32_t> all = {kCmdHide, kCmdShow, kCmdShowAll, kCmdHideAll, kCmdToggle, kCmdTransformationWin,
                                    kCmdTransformReset};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const MenuPrune p = ExplorerMenuPrune(cases[i].facts);
        EXPECT_EQ(p.none, cases[i].none) << i;
        if (p.none) continue;
        std::set<uint32_t> kept;
        for (uint32_t c : all)
            if (!p.removed.count(c)) kept.insert(c);
        // Whole sets are compared, so a command removed by mistake fails as surely as one wrongly
        // kept.
        EXPECT_EQ(kept, cases[i].kept) << i;
    }
}

// The transformation window's requests on a solid model: steps by axis, the exact
// transformations with their blocks, the lenient reading, and a scale of 0 refused.
TEST_F(ThreeD, TheTransformationWindowSendsItsRequests) {
    BindSolid();
    Make3D(true);
    ASSERT_EQ(CDL_3DTransformation(gui_, docwin_, page_), 1);
    auto* t = vx::cdl::TransformationWindow();
    ASSERT_NE(t, nullptr);
    const ow::HWND d = t->Handle();
    EXPECT_TRUE(ow::IsWindowEnabled(t->Item(6015)));
    EXPECT_FALSE(ow::IsWindowVisible(t->Item(5917))) << "Close is hidden";
    g_solid.calls.clear();
    // Choosing the axis sends nothing by itself: four commands lead to only three requests, each
    // with its own code in word 1.
    Command(d, 5902);   // axis Y
    Command(d, 5906);
    Command(d, 5908);
    Command(d, 5916);
    auto ten = g_solid.Of(10);
    ASSERT_EQ(ten.size(), 3u);
    EXPECT_EQ(ten[0].words[1], 212);
    EXPECT_EQ(ten[1].words[1], 219);
    EXPECT_EQ(ten[2].words[1], 226);
    EXPECT_EQ(ten[0].words[0], PageId());
    // Word 3 tells the two kinds of request apart: 0 for a step and 1 for an exact transformation,
    // which also brings a block of values.
    EXPECT_EQ(ten[0].words[3], 0);

    // a rotation executed without typing
    g_solid.calls.clear();
    Command(d, 6002);
    Command(d, 6015);
    ten = g_solid.Of(10);
    ASSERT_EQ(ten.size(), 1u);
    EXPECT_EQ(ten[0].words[1], 228);
    EXPECT_EQ(ten[0].words[3], 1);
    // The first double is the number of values behind it: 4 for this rotation, followed by 1, 0, 0
    // and 0. The scale further down has one value, so its block is 1 and 2.
    EXPECT_EQ(ten[0].block, (std::vector<double>{4.0, 1, 0, 0, 0}));
    EXPECT_EQ(og::BlockCount(), blocks_ + 1) << "the block is freed after the call";

    // 0.0005 in X keeps 0; the edit is rewritten
    Command(d, 6001);
    // Setting the text does not take the focus away, so the notification that makes the window
    // read the edit is sent by hand.
    ow::SetWindowText(t->Item(6007), "0.0005");
    Command(d, 6007, oc::EN_KILLFOCUS);
    EXPECT_EQ(t->values[0], 0.0);
    EXPECT_EQ(t->edits[0].GetValue(0), 0.0);
    // The number at the start counts and the letters behind it are ignored, giving 2.5.
    ow::SetWindowText(t->Item(6009), "2.5abc");
    Command(d, 6009, oc::EN_KILLFOCUS);
    EXPECT_EQ(t->values[1], 2.5);

    // scale: the single-precision 1.2 by default; -3 and 0 keep 0, which is refused
    Command(d, 6004);
    // The default is a float widened to double, so comparing it with the double 1.2 would fail.
    EXPECT_EQ(t->values[4], 1.2000000476837158);
    // This fails only when the factor's edit is hidden while the X edit is visible.
    EXPECT_TRUE(ow::IsWindowVisible(t->Item(6012)) || !ow::IsWindowVisible(t->Item(6007)));
    ow::SetWindowText(t->Item(6012), "-3");
    Command(d, 6012, oc::EN_KILLFOCUS);
    EXPECT_EQ(t->values[4], 0.0);
    g_solid.calls.clear();
    Command(d, 6015);
    EXPECT_TRUE(g_solid.Of(10).empty()) << "a scale of 0 would collapse the model";
    ow::SetWindowText(t->Item(6012), "2");
    Command(d, 6012, oc::EN_KILLFOCUS);
    Command(d, 6015);
    ten = g_solid.Of(10);
    ASSERT_EQ(ten.size(), 1u);
    EXPECT_EQ(ten[0].words[1], 230);
    EXPECT_EQ(ten[0].block, (std::vector<double>{1.0, 2.0}));

    // switching to the second tab with type scale shows only the factor
    t->tab.SelectTab(0);
    // The message changes the tab without a notification, so the one a user's click would cause is
    // built below and sent to the dialog, whose own handler then switches the controls.
    t->tab.Send(oc::TCM_SETCURSEL, 1);
    ow::NmHdr n;
    n.from = t->tab.Handle(), n.id = 5900, n.code = oc::TCN_SELCHANGE;
    ow::SendMessage(d, ow::WM_NOTIFY, 5900, intptr_t(&n));
    EXPECT_TRUE(ow::IsWindowVisible(t->Item(6012)));
    EXPECT_FALSE(ow::IsWindowVisible(t->Item(6007)));
    EXPECT_FALSE(ow::IsWindowVisible(t->Item(6014)));

    // closing keeps the window's place
    ow::SendMessage(d, ow::WM_CLOSE, 0, 0);
    ow::PumpMessages();
    EXPECT_EQ(COM_Get3DTransformationWnd(), 0u);
    const auto* places = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ASSERT_NE(places, nullptr);
    EXPECT_NE(places->transformationRect[1], 0);
}

// The cross-section on a solid model: slider positions as sent, the reversed cut flips
// the position and moves the slider, once.
TEST_F(ThreeD, TheCrossSectionMovesAndReversesTheSolidModelsPlane) {
    BindSolid();
    Make3D(true);
    auto* c = OpenSection();
    ASSERT_NE(c, nullptr);
    const int32_t id = PageId();
    // Only the leading words that matter are compared. The call must have come with an address,
    // since its words are empty otherwise.
    auto words = [&](const Solid::Call& call, size_t n) { return std::vector<int32_t>(call.words.begin(), call.words.begin() + n); };
    // the default plane: before, XY, after, at 50, then the cut on
    std::vector<int32_t> ops;
    for (const auto& call : g_solid.calls) ops.push_back(call.op);
    const std::vector<int32_t> setup = {16, 18, 15, 22};
    // The four operations must follow each other directly, but the search allows other requests
    // before and after them.
    EXPECT_NE(std::search(ops.begin(), ops.end(), setup.begin(), setup.end()), ops.end());
    ASSERT_FALSE(g_solid.Of(24).empty());
    EXPECT_EQ(words(g_solid.Of(24).back(), 2), (std::vector<int32_t>{1, id}));
    EXPECT_TRUE(ow::IsWindowEnabled(c->slider.Handle()));

    g_solid.calls.clear();
    Slide(c, 30);
    ASSERT_EQ(g_solid.Of(22).size(), 1u);
    EXPECT_EQ(words(g_solid.Of(22)[0], 2), (std::vector<int32_t>{30, id}));
    EXPECT_NE(c->slider.tip.Handle(), 0u);
    EXPECT_TRUE(c->slider.tip.Visible());
    EXPECT_EQ(c->slider.tip.text, "30 %");

    g_solid.calls.clear();
    ow::SendMessage(c->Handle(), ow::WM_COMMAND, vx::cdl::kCmdCutReverse, 0);
    ASSERT_EQ(g_solid.Of(21).size(), 1u);
    EXPECT_EQ(words(g_solid.Of(21)[0], 3), (std::vector<int32_t>{1, 1, id}));
    ASSERT_EQ(g_solid.Of(22).size(), 1u);
    // Reversing keeps the plane where it is by measuring from the other end: 100 - 30 gives 70,
    // sent to the plug-in once and shown by the slider.
    EXPECT_EQ(words(g_solid.Of(22)[0], 2), (std::vector<int32_t>{70, id}));
    EXPECT_EQ(c->slider.Pos(), 70);
    g_solid.calls.clear();
    // Choosing the mode that is already set must do nothing; a second flip would take the position
    // from 70 back to 30.
    ow::SendMessage(c->Handle(), ow::WM_COMMAND, vx::cdl::kCmdCutReverse, 0);
    EXPECT_TRUE(g_solid.Of(21).empty()) << "already marked";

    // Active off: the slider and Options go, the cut goes off in the plug-in
    g_solid.calls.clear();
    ow::SendMessage(c->Item(vx::cdl::kSectionActive), 0x00F1, 0, 0);
    ow::SendMessage(c->Handle(), ow::WM_COMMAND, vx::cdl::kSectionActive, 0);
    EXPECT_FALSE(ow::IsWindowEnabled(c->slider.Handle()));
    EXPECT_FALSE(ow::IsWindowEnabled(c->Item(vx::cdl::kSectionOptions)));
    ASSERT_EQ(g_solid.Of(24).size(), 1u);
    EXPECT_EQ(words(g_solid.Of(24)[0], 2), (std::vector<int32_t>{0, id}));
}

// On another 3D page the plane lives in the view record: slider 30 stores 70, the
// orientation is the renderer's operation 1, the reversed cut writes the third word.
TEST_F(ThreeD, TheCrossSectionKeepsOtherPagesPlanesInTheViewRecord) {
    BindRenderer();
    Make3D(false);
    // The page gets a record before the section opens, so there is a place to keep the plane. The
    // checks read it back through the view property and not from this vector.
    std::vector<uint8_t> record(vx::cdl::kView3DRecordBytes, 0);
    record[0] = 1;
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_3D_RECORD, VXLPARAM(record.data()));
    auto* c = OpenSection();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(StoredWord(0), 1) << "a plane is defined";
    EXPECT_EQ(StoredWord(1), 1) << "the XY orientation";
    EXPECT_EQ(StoredWord(30), 1) << "enabled";
    // At 50 the stored value is the same with and without the flip; only the move to 30, stored as
    // 70, shows that it is counted from the other end.
    EXPECT_EQ(StoredPosition(), 50.0f);
    Slide(c, 30);
    EXPECT_EQ(StoredPosition(), 70.0f);
    ow::SendMessage(c->Handle(), ow::WM_COMMAND, vx::cdl::kCmdCutReverse, 0);
    // The scripted renderer's reverse operation writes word 3, so the 1 in word 2 must come from
    // the window itself.
    EXPECT_EQ(StoredWord(2), 1);
    EXPECT_EQ(c->slider.Pos(), 70);
    EXPECT_EQ(c->options.cutMark, vx::cdl::kCmdCutReverse);
    EXPECT_FALSE(c->options.solidItems) << "the solid-model entries are greyed";
    ow::SendMessage(c->Handle(), ow::WM_COMMAND, vx::cdl::kCmdPlaneShow, 0);
    EXPECT_TRUE(StoredWord(28) & 0x10) << "hidden";
    EXPECT_FALSE(c->options.showChecked);
    // closing removes the plane from the view
    ow::SendMessage(c->Handle(), ow::WM_CLOSE, 0, 0);
    ow::PumpMessages();
    EXPECT_EQ(COM_GetCrosSectionWnd(), 0u);
    // The scripted renderer's operation 4 clears the sub-record, so the 0 shows that closing asked
    // for the plane to be removed.
    EXPECT_EQ(StoredWord(0), 0);
    EXPECT_EQ(ow::TopLevelWindows().size(), windows_);
}

// The measurement tool on a solid model: the distance pane's two picks fill its columns
// and the distance; other units redisplay while the record stays in the model's.
TEST_F(ThreeD, TheDistancePaneShowsTwoPicksAndTheDistance) {
    BindSolid();
    Make3D(true);
    ASSERT_EQ(CSL_SetDocwinTool(docwin_, page_, vx::cdl::kMeasureToolCommand), 0);
    // The measurement entries answer 0 when they succeed, unlike those of the explorer and the
    // section, which answer 1.
    ASSERT_EQ(CDL_MTK_Create3DMeasurementTool(docwin_, page_), 0);
    auto* tool = vx::cdl::MeasureTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(COM_Get3DMeasurementTools(), tool->Handle());
    ASSERT_TRUE(tool->active);
    // The cast checks the kind of pane: operation 33 answered 5, and entry 5 of the tool list is
    // the distance tool.
    auto* pane = dynamic_cast<vx::cdl::SDistanceMeasurePane*>(tool->Visible());
    ASSERT_NE(pane, nullptr) << "operation 33 named the distance tool";
    EXPECT_EQ(g_solid.pickSide, 1);
    EXPECT_EQ(g_solid.pickRecord, int32_t(tool->record));
    EXPECT_EQ(pane->Record().kind, 1);
    const auto text = [&](int32_t id) { return ow::GetWindowText(pane->Item(id)); };

    // The first pick fills values 1 to 3, the first point. The second column must stay empty until
    // the other point is picked.
    g_solid.Pick({{1, 25.4}, {2, 50.8}, {3, 0}});
    EXPECT_EQ(text(10008), pane->Format(25.4));
    EXPECT_EQ(text(10011), "");
    EXPECT_EQ(g_solid.pickSide, 2) << "the second entity is asked for";
    // The values fit together: 127 - 25.4 is 101.6 in the first coordinate and 0 in the other two,
    // so the distance in value 10 is 101.6 as well.
    g_solid.Pick({{4, 127}, {5, 50.8}, {6, 0}, {7, 101.6}, {8, 0}, {9, 0}, {10, 101.6}});
    EXPECT_EQ(text(10011), pane->Format(127));
    EXPECT_TRUE(pane->completed);
    // With the pair complete the tool asks for a first entity again, ready for the next
    // measurement.
    EXPECT_EQ(g_solid.pickSide, 1);
    oc::TvItem root;
    root.mask = oc::TVIF_TEXT;
    root.item = oc::HTREEITEM(ow::SendMessage(pane->Item(10021), oc::TVM_GETNEXTITEM, oc::TVGN_ROOT, 0));
    ow::SendMessage(pane->Item(10021), oc::TVM_GETITEMW, 0, intptr_t(&root));
    EXPECT_NE(root.text.find(pane->Format(101.6)), std::string::npos) << root.text;

    // inches: operation 34 with the page, the unit and 2; the columns in inches
    g_solid.calls.clear();
    ow::SendMessage(tool->Item(vx::cdl::kToolLinear), oc::CB_SETCURSEL, 0, 0);
    // Setting the combo box by message does not notify its parent, so the change is announced by
    // hand.
    ow::SendMessage(tool->Handle(), ow::WM_COMMAND, vx::cdl::kToolLinear | (uintptr_t(oc::CBN_SELCHANGE) << 16), 0);
    const auto units = g_solid.Of(34);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(std::vector<int32_t>(units[0].words.begin(), units[0].words.begin() + 3),
              (std::vector<int32_t>{PageId(), 1, 2}));
    // 25.4 / 25.4 gives 1 and 127 / 25.4 gives 5. Both are worked out for display alone, which
    // keeps repeated changes of unit from adding up rounding errors in the record.
    EXPECT_EQ(text(10008), pane->Format(1.0));
    EXPECT_EQ(text(10011), pane->Format(5.0));
    EXPECT_EQ(pane->Record().v[1], 25.4) << "the record stays in model units";

    // the core's toggle closes the window
    EXPECT_EQ(CDL_MTK_Update3DMeasurementTool(docwin_), 0);
    ow::PumpMessages();
    EXPECT_EQ(COM_Get3DMeasurementTools(), 0u);
    EXPECT_EQ(vx::cdl::MeasureTool(), nullptr);
}

// Every tool of the list: the kind its pane writes, the picks it asks for and the value a
// pick shows.
TEST_F(ThreeD, EveryMeasurementPaneWritesItsKindAndShowsItsPick) {
    BindSolid();
    Make3D(true);
    ASSERT_EQ(CSL_SetDocwinTool(docwin_, page_, vx::cdl::kMeasureToolCommand), 0);
    ASSERT_EQ(CDL_MTK_Create3DMeasurementTool(docwin_, page_), 0);
    auto* tool = vx::cdl::MeasureTool();
    ASSERT_NE(tool, nullptr);
    struct Case {
        int32_t index;
        uint32_t pane;
        int32_t kind;
        int picks;          // picks before the value shows
        int value, edit;    // the record's value and the readout that shows it
    } cases[] = {
        {0, 10045, 35, 1, 12, 10063}, {1, 503, 34, 1, 11, 10002}, {2, 504, 33, 1, 1, 10033},
        {3, 10041, 36, 1, 18, 10064}, {4, 10040, 38, 1, 13, 10060}, {5, 501, 1, 2, 4, 10011},
        {6, 10046, 17, 2, 10, 10082},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pane);
        ow::SendMessage(tool->Item(vx::cdl::kToolList), ow::LB_SETCURSEL, uintptr_t(c.index), 0);
        ow::SendMessage(tool->Handle(), ow::WM_COMMAND, vx::cdl::kToolList | (uintptr_t(ow::LBN_SELCHANGE) << 16), 0);
        vx::cdl::SStackPane* pane = tool->Visible();
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->TemplateId(), c.pane);
        EXPECT_TRUE(ow::IsWindowVisible(pane->Handle()));
        EXPECT_EQ(pane->Record().kind, c.kind);
        // The readout must be empty before the first pick, or a value left from the previous pane
        // could pass for the new one.
        EXPECT_EQ(ow::GetWindowText(pane->Item(c.edit)), "");
        for (int k = 1; k <= c.picks; ++k) {
            // Pane 10046 must show nothing after its first pick, although the record already holds
            // the value. The distance pane also takes two picks, but there the same value is
            // simply written twice.
            if (k < c.picks && c.pane == 10046) {
                g_solid.Pick({{c.value, 7.0}});
                EXPECT_EQ(ow::GetWindowText(pane->Item(c.edit)), "") << "nothing after the first pick";
                continue;
            }
            g_solid.Pick({{c.value, 7.0}});
        }
        EXPECT_EQ(ow::GetWindowText(pane->Item(c.edit)), pane->Format(7.0));
    }
    // the Calibrate button runs its dialog modally; the answer script closes it
    os::dialog::ClearDialogAnswers();
    ow::SendMessage(tool->Item(vx::cdl::kToolList), ow::LB_SETCURSEL, 5, 0);
    ow::SendMessage(tool->Handle(), ow::WM_COMMAND, vx::cdl::kToolList | (uintptr_t(ow::LBN_SELCHANGE) << 16), 0);
    EXPECT_TRUE(ow::IsWindowEnabled(tool->Item(vx::cdl::kToolCalibrate)));
    // a language change refills the lists and keeps their selections
    ow::SendMessage(tool->Handle(), vx::cdl::kRefreshMessage, 21, 0);
    // Seven entries match the seven cases above. A refill that added to the old list would give
    // fourteen, and one that lost the selection would not give 5.
    EXPECT_EQ(ow::SendMessage(tool->Item(vx::cdl::kToolList), ow::LB_GETCOUNT, 0, 0), 7);
    EXPECT_EQ(ow::SendMessage(tool->Item(vx::cdl::kToolList), ow::LB_GETCURSEL, 0, 0), 5);
    EXPECT_EQ(ow::SendMessage(tool->Item(vx::cdl::kToolLinear), oc::CB_GETCOUNT, 0, 0), 5);
}

// Without the modelling plug-in on a page that is not a solid model, measuring stays off.
TEST_F(ThreeD, TheMeasurementToolStaysInactiveOffASolidModel) {
    auto* places = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ASSERT_NE(places, nullptr);
    // The whole settings structure is copied and stored again, so only the rectangle differs from
    // the defaults.
    CFG_InitialWindowSettings copy = *places;
    // The order is left, right, top, bottom: a window 300 wide and 400 high, off the screen to the
    // left and below. The checks further down therefore look at the left and bottom edges.
    const int32_t far[4] = {-30000, -29700, 30000, 30400};
    std::memcpy(copy.measureTool3DRect, far, sizeof far);
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
    Make3D(false);
    ASSERT_EQ(CDL_MTK_Create3DMeasurementTool(docwin_, page_), 0);
    auto* tool = vx::cdl::MeasureTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(tool->active);
    EXPECT_FALSE(ow::IsWindowEnabled(tool->Item(vx::cdl::kToolActive)));
    EXPECT_FALSE(ow::IsWindowEnabled(tool->Item(vx::cdl::kToolList)));
    ow::Rect r;
    ow::GetWindowRect(tool->Handle(), &r);
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.bottom, ow::GetSystemMetrics(ow::SM_CYSCREEN));
    // With the tool inactive a callback from the plug-in still answers 0, and the window stays
    // open for the toggle that follows.
    EXPECT_EQ(CDL_MTK_3DMeasurementToolCallback(0, 0), 0);
    EXPECT_EQ(CDL_MTK_Update3DMeasurementTool(docwin_), 0);
    EXPECT_EQ(COM_Get3DMeasurementTools(), 0u);
    EXPECT_EQ(ow::TopLevelWindows().size(), windows_);
    EXPECT_EQ(og::BlockCount(), blocks_) << "the result record is freed";
}

// A stored rectangle off the screen comes back on it when the window opens.
TEST_F(ThreeD, AStoredRectangleOffTheScreenComesBack) {
    auto* places = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ASSERT_NE(places, nullptr);
    CFG_InitialWindowSettings copy = *places;
    // Here the rectangle lies off to the right and below, so the right and bottom edges are the
    // ones to be brought back; the left edge must not be pushed past 0 in doing so.
    const int32_t far[4] = {30000, 30300, 30000, 30400};
    std::memcpy(copy.modelExplorerRect, far, sizeof far);
    // The rectangle has to be stored before the explorer opens, as it is read when the window is
    // placed.
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
    SModelExplorerWnd* w = OpenExplorer();
    ASSERT_NE(w, nullptr);
    ow::Rect r;
    ow::GetWindowRect(w->Handle(), &r);
    EXPECT_LE(r.right, ow::GetSystemMetrics(ow::SM_CXSCREEN));
    EXPECT_LE(r.bottom, ow::GetSystemMetrics(ow::SM_CYSCREEN));
    EXPECT_GE(r.left, 0);
}

} // namespace
