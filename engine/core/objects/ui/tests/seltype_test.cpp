// Selection masks and boxes, layer process lists and the colour window, over a small
// document side kept in the test.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "objects/ui/com_internal.h"
#include "os/window.h"
#include "vx/com.h"
#include "vx/mpl.h"
#include "vx/sel_os.h"

namespace w = os::window;

namespace {

// The hooks given to the code under test are plain functions without a context argument, so the
// document they answer from lives in this one global. A test writes layers, switches and view
// properties here, calls a COM_ function, then reads back what the hooks recorded: combo box lines
// and current index, working-view properties, new views and tool colours. SetUp assigns a fresh
// Side before each fixture test, so no entry carries over to the next.
struct Side {
    std::set<int32_t> switches;
    std::set<OBJ_Object*> deleted;
    std::map<OBJ_Object*, VXLPARAM> kind;
    std::map<OBJ_Object*, MPL_Rect> extent;
    std::map<std::pair<OBJ_Object*, int32_t>, VXLPARAM> user;   // (object, id) in the user view
    std::map<std::pair<OBJ_Object*, int32_t>, VXLPARAM> work;   // in the working view
    std::set<OBJ_Object*> newViews;
    OBJ_Object* userView = nullptr;
    // The combo box.
    std::vector<std::string> lines;
    int32_t current = -1;
    // Colour window.
    OBJ_Object* page = nullptr;
    int32_t tool = 0;
    uint32_t palette[16] = {};
    std::vector<std::tuple<OBJ_Object*, int32_t, int32_t, uint32_t>> toolColours;
    VXLPARAM pages = 1;
} g;

// The extent is handed out as the address of a std::map value. Such values stay in place while
// other layers are added, so the pointer holds until g is reset. Property 107 gives the same page
// whatever object is asked.
VXLPARAM GetProperty(OBJ_Object* o, int32_t id) {
    if (id == 106) return g.kind.count(o) ? g.kind[o] : 0;
    if (id == 125) return g.extent.count(o) ? reinterpret_cast<VXLPARAM>(&g.extent[o]) : 0;
    if (id == 107) return reinterpret_cast<VXLPARAM>(g.page);
    return 0;
}
// A view other than g.userView reads the working map, so a test that uses another object as user
// view has to set g.userView first, as ColourWindow does. The lookup goes through find, so asking
// for a missing property gives 0 without creating it.
VXLPARAM GetViewProperty(OBJ_Object* v, OBJ_Object* o, int32_t id) {
    auto& m = v == g.userView ? g.user : g.work;
    auto it = m.find({o, id});
    return it == m.end() ? 0 : it->second;
}
VXSTATUS SetViewProperty(OBJ_Object* v, OBJ_Object* o, int32_t id, VXLPARAM x) {
    (v == g.userView ? g.user : g.work)[{o, id}] = x;
    return 0;
}
// Selector 8 reports membership in g.deleted, so a test can delete a layer while it stays inserted
// in the page.
VXLPARAM Validate(OBJ_Object* o, int32_t selector, VXLPARAM, VXLPARAM) {
    return selector == 8 && g.deleted.count(o) ? 1 : 0;
}
VXLPARAM DocGet(OBJ_Object*, int32_t selector, VXLPARAM, VXLPARAM) { return selector == 7 ? g.pages : 0; }
// The object serves as its own view, so no further object is made that TearDown would have to
// destroy.
OBJ_Object* NewView(OBJ_Object*, OBJ_Object* o) {
    g.newViews.insert(o);
    return o;
}
int32_t Configured(int32_t id) { return g.switches.count(id) ? 1 : 0; }
// Each text is its own number, so the lines of a box show which texts were asked for and in what
// order.
void Text(int32_t id, char* b, int32_t n) {
    if (id == 1290) b[0] = 0;   // a text the language does not have
    else snprintf(b, size_t(n), "t%d", id);
}
// Message 330 appends a line, 334 selects an index and 327 reports it. Other messages get 0 and
// change nothing, so g.lines grows from one load to the next unless the test clears it.
int32_t SendItem(VXLPARAM, int32_t, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (m == 330) g.lines.push_back(reinterpret_cast<const char*>(lp));
    if (m == 334) return g.current = int32_t(wp);
    if (m == 327) return g.current;
    return 0;
}
int32_t Tool(OBJ_Object*) { return g.tool; }
const uint32_t* Palette() { return g.palette; }
int32_t HasEditData(OBJ_Object*) { return 1; }
int32_t SetToolColour(OBJ_Object* l, int32_t tool, int32_t fill, uint32_t c) {
    g.toolColours.emplace_back(l, tool, fill, c);
    return 0;
}
int32_t NoMenus(OBJ_Object*, int32_t) { return 0; }

class SelType : public ::testing::Test {
protected:
    void SetUp() override {
        g = Side{};
        vx::comui::ComServices s{};
        s.getProperty = GetProperty;
        s.getViewProperty = GetViewProperty;
        s.setViewProperty = SetViewProperty;
        s.docValidate = Validate;
        s.docGet = DocGet;
        s.newView = NewView;
        s.uiConfigured = Configured;
        s.loadText = Text;
        s.sendDlgItem = SendItem;
        s.currentTool = Tool;
        s.palette = Palette;
        s.hasEditData = HasEditData;
        s.setToolColour = SetToolColour;
        s.refreshMenus = NoMenus;
        // The previous services go to saved_, and TearDown installs them again. This comes before
        // the objects are made, while g is already fresh, so a hook called from here on finds an
        // empty document.
        vx::comui::SetComServices(s, &saved_);
        vx::comui::ResetColourWindow();
        view_ = Make(500);
        g.userView = view_;
        work_ = Make(500);
        page_ = Make(300);
    }
    void TearDown() override {
        vx::comui::SetComServices(saved_, nullptr);
        vx::comui::ResetUIState();
        // Objects go in the reverse order of their making: those a test added first, then page_,
        // work_ and view_.
        for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) OBJ_DestroyObjectTrace(*it, VX_HERE);
        w::ResetAll();
        COM_SetFrameWnd(0);
    }
    OBJ_Object* Make(int32_t type) {
        OBJ_Object* o = OBJ_CreateObjectTrace(type, 7, 16, nullptr, VX_HERE);
        objects_.push_back(o);
        return o;
    }
    // The extent is given as x1, x2, y1, y2. The shown flag is written to the user view alone, so
    // a value found in g.work was put there by the code under test. The layer is inserted into
    // page_ and not listed in objects_, so TearDown makes no destroy call of its own for it.
    OBJ_Object* Layer(VXLPARAM kind, bool shown, MPL_Rect extent = {0, 10, 0, 10}) {
        OBJ_Object* l = OBJ_CreateObjectTrace(301, 7, 16, nullptr, VX_HERE);
        EXPECT_EQ(OBJ_InsertObjectTrace(page_, page_, l, VX_HERE), 0);
        g.kind[l] = kind;
        g.extent[l] = extent;
        g.user[{l, 11}] = shown ? 1 : 0;
        return l;
    }
    void AllSwitches() { g.switches = {82, 83, 84, 85, 86, 87, 88}; }

    vx::comui::ComServices saved_{};
    OBJ_Object *view_ = nullptr, *work_ = nullptr, *page_ = nullptr;
    std::vector<OBJ_Object*> objects_;
};

TEST_F(SelType, SelectionMask) {
    AllSwitches();
    OBJ_Object* raster = Layer(1, true);
    EXPECT_EQ(COM_BuildSelMask(view_, page_), 0x40 | 0x24) << "one raster layer alone never offers 0x200";
    OBJ_Object* edit = Layer(2, false);
    // 0x24 already holds bit 0x20, so the three masks are 0x64 for one raster layer, 0x264 with a
    // hidden edit layer and 0x664 once both are shown.
    EXPECT_EQ(COM_BuildSelMask(view_, page_), 0x40 | 0x200 | 0x20 | 0x24);
    g.user[{edit, 11}] = 1;
    EXPECT_EQ(COM_BuildSelMask(view_, page_), 0x40 | 0x200 | 0x400 | 0x24) << "all shown: 0x24, not 0x20";
    // View properties 18 and 19 of the page name the active edit layer and the active raster
    // layer; with both set, 0x100 and 0x080 join the mask.
    g.user[{page_, 18}] = reinterpret_cast<VXLPARAM>(edit);
    g.user[{page_, 19}] = reinterpret_cast<VXLPARAM>(raster);
    EXPECT_EQ(COM_BuildSelMask(view_, page_) & 0x180, 0x180);
    g.deleted.insert(edit);
    EXPECT_EQ(COM_BuildSelMask(view_, page_) & 0x600, 0) << "deleted layers do not count";
    // The raster layer is still there and shown, yet without its switches the mask offers nothing.
    g.switches.clear();
    EXPECT_EQ(COM_BuildSelMask(view_, page_), 0);
}

TEST_F(SelType, PageAndLayerMasks) {
    EXPECT_EQ(COM_BuildLayersMask(view_, page_), 0);
    OBJ_Object* first = Layer(1, false);
    // No switch is on in this test, so the layers mask, unlike the selection mask, does not depend
    // on them.
    EXPECT_EQ(COM_BuildLayersMask(view_, page_), 0x48);
    Layer(2, true);
    EXPECT_EQ(COM_BuildLayersMask(view_, page_), 0x48 | 0x50 | 0x20);
    g.deleted.insert(first);
    // Deleting the first layer takes away 0x08 alone: 0x78 becomes 0x70, because 0x40 is also part
    // of the second layer's 0x50.
    EXPECT_EQ(COM_BuildLayersMask(view_, page_), 0x50 | 0x20);

    OBJ_Object* doc = Make(66);
    EXPECT_EQ(COM_BuildPageRangeMask(view_, doc), 1);
    g.pages = 3;
    EXPECT_EQ(COM_BuildPageRangeMask(view_, doc), 3);
}

TEST_F(SelType, Boxes) {
    AllSwitches();
    // 0x020 is offered whenever its switch is on; 0x200 has no text and is left out.
    COM_LoadSelBox(0, 5, 0x002 | 0x040 | 0x024 | 0x200, 0x040);
    EXPECT_EQ(g.lines, (std::vector<std::string>{"t1275", "t1285", "t1260", "t1235"}));
    EXPECT_EQ(g.current, 1);
    // The index 1 is turned back into the value 0x040 that was loaded on that line.
    EXPECT_EQ(COM_GetSelBox(0, 5), 0x040);
    g.lines.clear();
    COM_LoadSelBox(0, 5, 0x040, 0x100);
    EXPECT_EQ(g.current, 0) << "a current value not offered selects the first line";

    g.lines.clear();
    COM_LoadLayersBox(0, 5, 0x50, 0x10);
    EXPECT_EQ(g.lines, (std::vector<std::string>{"t2788", "t2786"}));
    EXPECT_EQ(g.current, 1);
    EXPECT_EQ(COM_GetLayersBox(0, 5), 0x10);
    g.current = -1;
    EXPECT_EQ(COM_GetLayersBox(0, 5), -1);
    g.current = 11;
    // Without a selection the result is -1, but an index beyond the two loaded lines gives 0x8000.
    EXPECT_EQ(COM_GetLayersBox(0, 5), 0x8000);

    g.lines.clear();
    COM_LoadPageRangeBox(0, 5, 0x1 | 0x4, 0x4);
    EXPECT_EQ(g.lines, (std::vector<std::string>{"t2789", "t2791"}));
    // The current index was left at 11 above, so getting 0x4 back also shows that loading the box
    // selected the second line.
    EXPECT_EQ(COM_GetPageRangeBox(0, 5), 0x4);
}

TEST_F(SelType, ProcessLists) {
    OBJ_Object* a = Layer(1, true, {0, 10, 0, 10});
    OBJ_Object* b = Layer(2, false, {5, 40, -3, 8});
    MPL_Rect r{};
    MPL_Rect disp{0, 0, 0, 0};
    // With 0x040 both layers are marked by property 11 in the working view, even the hidden one,
    // and r becomes the union of their extents: x from 0 to 40, y from -3 to 10.
    EXPECT_EQ(COM_NewPrepElems(view_, work_, page_, &disp, &r, 0x040), 0);
    EXPECT_EQ(g.work[std::make_pair(a, 11)], 1);
    EXPECT_EQ(g.work[std::make_pair(b, 11)], 1);
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(r.x2, 40);
    EXPECT_EQ(r.y1, -3);
    EXPECT_EQ(r.y2, 10);
    EXPECT_TRUE(g.newViews.count(a) && g.newViews.count(page_));

    EXPECT_EQ(COM_NewPrepElems(view_, work_, page_, &disp, &r, 0x020), 0);
    // The earlier call left 1 here, so 0 means that the mark was actively cleared. The rectangle
    // also starts anew, as x2 falls from 40 back to 10.
    EXPECT_EQ(g.work[std::make_pair(b, 11)], 0) << "only the displayed layer is marked";
    EXPECT_EQ(r.x2, 10);

    EXPECT_EQ(COM_NewPrepElems(view_, work_, page_, &disp, &r, 0x080), -1) << "no active raster layer";
    // Layer b is of kind 2 and hidden, and it is still accepted: 0x080 goes by what property 19
    // names.
    g.user[{page_, 19}] = reinterpret_cast<VXLPARAM>(b);
    EXPECT_EQ(COM_NewPrepElems(view_, work_, page_, &disp, &r, 0x080), 0);
    EXPECT_EQ(g.work[std::make_pair(a, 11)], 0);
    EXPECT_EQ(r.x2, 40);

    g.deleted = {a, b};
    EXPECT_EQ(COM_NewPrepElems(view_, work_, page_, &disp, &r, 0x040), -1);
    // Both layers are still deleted, which made the call before fail; with a null user view that
    // makes no difference.
    EXPECT_EQ(COM_NewPrepElems(nullptr, work_, page_, &disp, &r, 0x040), 0) << "without a user view only views are made";
}

// One procedure serves the frame, the client and the document window. Asked for the active
// document, it names the first child, which for the client window is the one registered with
// docwin.
intptr_t ClientProc(w::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == w::WM_MDIGETACTIVE) return intptr_t(w::GetFirstChild(h));
    return w::DefWindowProc(h, m, wp, lp);
}

TEST_F(SelType, ColourWindow) {
    ASSERT_TRUE(w::RegisterClass("Client", ClientProc));
    w::HWND frame = w::CreateWindow("Client", "frame", 0, 0, {0, 0, 100, 100}, true);
    w::HWND client = w::CreateWindow("Client", "client", frame, 0, {0, 0, 100, 100}, true);
    w::HWND child = w::CreateWindow("Client", "doc", client, 0, {0, 0, 100, 100}, true);
    COM_SetFrameWnd(frame);
    OBJ_Object* docwin = Make(384);
    COM_RegisterHWnd(child, docwin);
    g.page = page_;
    g.userView = docwin;
    OBJ_Object* raster = Layer(1, true);
    OBJ_Object* edit = Layer(2, true);
    // Entry i has the colour 0x100 + i, so a recorded colour tells which button was pressed: 1731
    // - 1728 = 3 gives 0x103, and 1743 gives 0x10F.
    for (int i = 0; i < 16; ++i) g.palette[i] = 0x100 + uint32_t(i);

    EXPECT_EQ(COM_CheckColourButton(1725), 0) << "no active edit layer";
    COM_ColourWindCommand(1731);
    // Counting the key shows that nothing was written; indexing the map would create the entry and
    // read 0 in either case.
    EXPECT_EQ(g.user.count({raster, 8}), 0u);

    g.user[{page_, 18}] = reinterpret_cast<VXLPARAM>(edit);
    // The chosen colour target answers 3 and the other one 1, so the pair shows which of the two
    // is current.
    EXPECT_EQ(COM_CheckColourButton(1725), 3);
    EXPECT_EQ(COM_CheckColourButton(1726), 1);
    // Palette entry 3 on the layer target colours the active edit layer without a raster one.
    COM_ColourWindCommand(1731);
    EXPECT_EQ(g.user[std::make_pair(edit, 8)], 0x103);
    g.user[{page_, 19}] = reinterpret_cast<VXLPARAM>(raster);
    COM_ColourWindCommand(1731);
    EXPECT_EQ(g.user[std::make_pair(raster, 8)], 0x103);

    // The text tool has no fill: checking any button moves the fill target to the line.
    g.tool = 1244;
    COM_ColourWindCommand(1727);
    EXPECT_EQ(COM_CheckColourButton(1725), 1);
    EXPECT_EQ(COM_CheckColourButton(1726), 3);
    // The highlight area tool: the fill target is corrected, so a palette click sets its line.
    g.tool = 1254;
    COM_ColourWindCommand(1727);
    COM_ColourWindCommand(1728);
    ASSERT_EQ(g.toolColours.size(), 1u);
    EXPECT_EQ(std::get<1>(g.toolColours[0]), 1254);
    EXPECT_EQ(std::get<2>(g.toolColours[0]), 0);
    // A box keeps its fill target.
    g.tool = 1237;
    COM_ColourWindCommand(1727);
    COM_ColourWindCommand(1743);
    ASSERT_EQ(g.toolColours.size(), 2u);
    EXPECT_EQ(std::get<2>(g.toolColours[1]), 1);
    EXPECT_EQ(std::get<3>(g.toolColours[1]), 0x10Fu);
    // 1744 lies one past the last palette button, 1728 + 15 = 1743.
    EXPECT_EQ(COM_ColourWindCommand(1744), 0);
}

// Modes for the two hooks below, in a global because they take no context; the test sets it anew
// for each case.
struct Mode {
    int32_t lower, plus, colours;
} g_mode;
void ModeFlags(const SEL_DSP*, int32_t* lower, int32_t* plus) {
    *lower = g_mode.lower;
    *plus = g_mode.plus;
}
int32_t ScreenColours() { return g_mode.colours; }

TEST(ColourMap, ModesFromTheForcingWordsAndTheScreen) {
    vx::comui::ComServices s{}, saved;
    s.modeFlags = ModeFlags;
    s.screenColours = ScreenColours;
    vx::comui::SetComServices(s, &saved);
    SEL_DSP dsp{};
    struct Case {
        bool record;
        Mode mode;
        int32_t expect;
    };
    // The low part of the result is 1 when a record forces the lower mode or the screen has 2
    // colours, and 2 otherwise. A record with the plus word adds 4096, so {0, 1, 256} gives 2 +
    // 4096 = 4098. Without a record both words are ignored and the screen alone decides.
    const Case cases[] = {
        {true, {1, 1, 256}, 4097}, {true, {1, 0, 256}, 1},  {true, {0, 1, 2}, 4097},  {false, {0, 1, 2}, 1},
        {true, {0, 0, 2}, 1},      {true, {0, 1, 256}, 4098}, {true, {0, 0, 256}, 2}, {false, {1, 1, 256}, 2},
    };
    for (const Case& c : cases) {
        g_mode = c.mode;
        EXPECT_EQ(COM_GetColourMap(c.record ? &dsp : nullptr), c.expect)
            << c.record << " " << c.mode.lower << c.mode.plus << " " << c.mode.colours;
    }
    // This test has no fixture, so it restores the services itself. The loop uses EXPECT, which
    // carries on after a failure, so this line is still reached.
    vx::comui::SetComServices(saved, nullptr);
}

} // namespace
