// The find window on a display (Xvfb) through the presenter, beside a document window over
// a G4 page with an edit layer of texts "door": xdotool types "door" into the window and
// presses Enter; a screenshot of the display shows the highlight in the chosen colour where
// the document window's surface has the match.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "dlg_document_fixture.h"
#include "vx/isl_edit_data.h"
#include "os/bitmap.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "os/present.h"
#include "vx/isl_search.h"
#include "xvfb.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;
namespace od = os::dialog;

struct Steps {
    std::string display, shot, findId, frameId;
    int state = 0, turns = 0, shotTurn = 0;
    OBJ_Object* docwin = nullptr;
    ow::HWND frame = 0, find = 0;
    COM_GUI gui{};
    ow::Rect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};   // the red match in the window, client pixels
    int shotReds = -1;
    std::string typed;
    uint32_t highlight = 0;   // the highlight's pixel on the surface, 0x00RRGGBB
    bool closed = false;
} g_run;

void Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    xvfb::Exec(g_run.display, args);
}

// The bounding box of the highlight on the document window's surface: its pixels that are
// neither the page's black and white nor the window's grey.
void RedBox() {
    const auto window = ow::HWND(ISL_GetProperty(g_run.docwin, ISL_WINPROP_WINDOW));
    os::bitmap::HDC dc = os::bitmap::GetDC(window);
    std::vector<uint8_t> rows;
    int32_t w = 0, h = 0;
    uint32_t bits = 0;
    if (os::gdi::GetSurfaceBits(dc, &rows, &w, &h, &bits) && bits == 32)
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                uint32_t v = 0;
                memcpy(&v, rows.data() + (size_t(y) * w + x) * 4, 4);
                if ((v & 0xFFFFFF) == 0xFFFFFF || (v & 0xFFFFFF) == 0 || (v & 0xFFFFFF) == 0xC0C0C0) continue;
                g_run.highlight = v & 0xFFFFFF;
                g_run.box.left = std::min(g_run.box.left, x), g_run.box.right = std::max(g_run.box.right, x + 1);
                g_run.box.top = std::min(g_run.box.top, y), g_run.box.bottom = std::max(g_run.box.bottom, y + 1);
            }
    os::bitmap::ReleaseDC(window, dc);
}

// Pixels of the highlight's colour in a part of the screenshot.
int ShotReds(const ow::Rect& r) {
    char cmd[600];
    snprintf(cmd, sizeof cmd,
             "convert '%s' -crop %dx%d+%d+%d +repage -format %%c histogram:info:- 2>/dev/null | grep -i '#%06X' "
             "| sed 's/:.*//'",
             g_run.shot.c_str(), r.right - r.left, r.bottom - r.top, r.left, r.top, unsigned(g_run.highlight));
    FILE* p = popen(cmd, "r");
    int n = 0;
    if (p && fscanf(p, "%d", &n) != 1) n = 0;
    if (p) pclose(p);
    return n;
}

bool Script(intptr_t) {
    Steps& r = g_run;
    if (++r.turns > 40000) return true;
    switch (r.state) {
    case 0: {
        DLG_FindText(r.docwin, &r.gui);
        r.find = ow::HWND(COM_GetFindWnd());
        if (!r.find) return true;
        // The highlight in red (0xFF0000, the entry of message 963, "Red"), chosen in the
        // window's colour list.
        const intptr_t red = od::SendDlgItemMessage(r.find, 5610, os::controls::CB_FINDSTRINGEXACT, uintptr_t(-1),
                                                    intptr_t("M963"));
        od::SendDlgItemMessage(r.find, 5610, os::controls::CB_SETCURSEL, uintptr_t(red), 0);
        ow::SendMessage(r.find, ow::WM_COMMAND, uintptr_t(5610 | (os::controls::CBN_SELCHANGE << 16)),
                        intptr_t(ow::GetDlgItem(r.find, 5610)));
        r.state = 1;
        return false;
    }
    case 1: {   // the find window is on the display: type into its text and press Enter
        r.findId = xvfb::FindWindow(r.display, ow::GetWindowText(r.find), 100);
        if (r.findId.empty()) return false;
        ow::Rect e;
        ow::GetWindowRect(ow::GetDlgItem(r.find, 5601), &e);
        ow::Point base{0, 0};
        ow::ClientToScreen(r.find, &base);
        Xdo({"mousemove", "--window", r.findId, std::to_string((e.left + e.right) / 2 - base.x),
             std::to_string((e.top + e.bottom) / 2 - base.y), "click", "1"});
        Xdo({"type", "--window", r.findId, "door"});
        Xdo({"key", "--window", r.findId, "Return"});
        r.state = 2;
        return false;
    }
    case 2: {   // found: some rounds for the display to follow
        if (!ISL_GetProperty(r.docwin, ISL_WINPROP_TEXT_SEARCH)) return false;
        r.typed = od::GetDlgItemText(r.find, 5601);
        RedBox();
        r.shotTurn = r.turns + 50;
        r.state = 3;
        return false;
    }
    case 3: {
        if (r.turns < r.shotTurn) return false;
        r.frameId = xvfb::FindWindow(r.display, "frame", 100);
        xvfb::Exec(r.display, {"import", "-window", "root", r.shot});
        std::string geometry;
        xvfb::Exec(r.display, {"xdotool", "getwindowgeometry", "--shell", r.frameId}, &geometry);
        int x = 0, y = 0;
        if (size_t at = geometry.find("X="); at != std::string::npos) x = atoi(geometry.c_str() + at + 2);
        if (size_t at = geometry.find("Y="); at != std::string::npos) y = atoi(geometry.c_str() + at + 2);
        // The match's box in the frame's display window: where the document window lies in it.
        const auto window = ow::HWND(ISL_GetProperty(r.docwin, ISL_WINPROP_WINDOW));
        ow::Point docwin{0, 0}, frame{0, 0};
        ow::ClientToScreen(window, &docwin);
        ow::ClientToScreen(r.frame, &frame);
        if (r.box.left < r.box.right) {
            const ow::Rect at{r.box.left + docwin.x - frame.x + x, r.box.top + docwin.y - frame.y + y,
                              r.box.right + docwin.x - frame.x + x, r.box.bottom + docwin.y - frame.y + y};
            r.shotReds = ShotReds(at);
        }
        Xdo({"key", "--window", r.findId, "Escape"});
        r.state = 4;
        return false;
    }
    case 4:   // closed: the document windows go too, so the display has nothing left
        if (COM_GetFindWnd() != 0) return false;
        r.closed = true;
        ow::DestroyWindow(r.frame);
        r.state = 5;
        return false;
    default: return true;
    }
}

class FindTextOnDisplay : public DocumentDialogs {
protected:
    void SetUp() override {
        if (!xvfb::Have("/usr/bin/xdotool") || !xvfb::Have("/usr/bin/import")) GTEST_SKIP() << "xdotool or import missing";
        DocumentDialogs::SetUp();
        if (!viwtest::InstallElements()) GTEST_SKIP() << "element library missing";
    }
    void TearDown() override {
        DocumentDialogs::TearDown();
        std::error_code ec;
        if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ec);
    }
    // An edit layer over the page's raster with one text per string, down the page.
    void Texts(OBJ_Object* docwin, OBJ_Object* page, std::initializer_list<const char*> strings) {
        ASSERT_EQ(DOC_LoadAllData(page), 0);
        OBJ_Object* raster = OBJ_GetFirstChildTrace(page, VX_HERE);
        OBJ_Object* layer = DOC_CreateNewLayer(2, 0);
        ASSERT_EQ(OBJ_InsertObjectTrace(page, raster, layer, VX_HERE), 0);
        ISL_SetProperty(layer, DOC_PROP_EXTENT, ISL_GetProperty(raster, DOC_PROP_EXTENT));
        DOC_NewView(docwin, layer);
        auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin, raster, DOC_VIEW_MAP));
        ASSERT_NE(map, nullptr);
        MPL_Rect x{};
        DOC_Get(raster, DOC_GET_EXTENT, 0, VXLPARAM(&x));
        const auto& e = vx::later::Get().elements;
        EEL_EDTDESC* desc = vx::isl::LayerEditData(layer);
        ASSERT_TRUE(desc && desc->root);
        int i = 0;
        for (const char* s : strings) {
            const MPL_Point p{int32_t(x.x1 + (double(x.x2) - x.x1) * 0.2),
                              int32_t(x.y1 + (double(x.y2) - x.y1) * (0.25 + 0.25 * i++))};
            MPL_Point w{}, xw{};
            MPL_PT_PAGEtoWORK(&p, &w, map);
            MPL_PT_WORKtoXWORK(&w, &xw);
            EEL_OBJECT* t = e.allocObject(EEL_TYPE_TEXT);
            t->u.text.parms.height = {MPL_UNIT_TWIPS, 0, 200.0};
            t->u.text.parms.charset = 1;
            t->u.text.anchor = {xw.x, xw.y};
            t->u.text.text = static_cast<char*>(RMM_CallocName(strlen(s) + 1, 1, VX_HERE));
            strcpy(t->u.text.text, s);
            e.appendObject(desc->root, t);
            e.calcObjectMer(map, t);
        }
    }
    xvfb::Server server_;
    std::string runtime_;
};

TEST_F(FindTextOnDisplay, TypedTextAndEnterHighlightTheMatchInTheChosenColour) {
    OBJ_Object* docwin = Show(G4Pages("plan", 1));
    ASSERT_NE(docwin, nullptr);
    Texts(docwin, PageOf(docwin), {"door one", "a door", "door"});
    // The display once the page files are made: nothing else runs beside the server.
    if (!server_.Start()) GTEST_SKIP() << "no X server could be started";
    runtime_ = xvfb::UseDisplay(server_, "vxfind");
    ASSERT_EQ(xvfb::Exec(server_.Display(), {"xdpyinfo"}), 0) << "the server answers";
    g_run = Steps{};
    g_run.display = server_.Display();
    g_run.shot = dir_ + "/shot.png";
    g_run.docwin = docwin;
    g_run.frame = frame_;
    COM_InitGUI(&g_run.gui);
    g_run.gui.hwnd = frame_;
    ASSERT_EQ(os::present::Run(Script, 0), 0);
    EXPECT_FALSE(g_run.findId.empty()) << "no find window on the display";
    EXPECT_EQ(g_run.typed, "door");
    EXPECT_LT(g_run.box.left, g_run.box.right) << "no highlight on the window's surface";
    EXPECT_EQ(g_run.highlight, 0xFF0000u) << "the highlight in the colour chosen";
    EXPECT_GT(g_run.shotReds, 20) << "the screenshot shows no highlight at the match";
    EXPECT_TRUE(g_run.closed) << "Escape closed the find window";
}

} // namespace
