// The active document window, window placement and cursor confinement, and the refresh,
// reset and destruction of the user interface with its button boxes and floating windows.
#include <algorithm>

#include "objects/ui/com_internal.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/stubs.h"

using namespace vx::comui;
namespace win = os::window;

namespace {

// Finds the active document window and its layers, places windows, confines the cursor, and drives
// the user interface through refresh, reset, show, block and destroy. Most of the interface work
// is done by messages to the frame window, which Frame yields only while it exists, and by walking
// the handles in Tools. COM_UI_Refresh does nothing until COM_UI_RefreshEnable has switched it on,
// and that holds for the refresh inside COM_UI_Reset as well.
constexpr int32_t kDocwinType = 384;
constexpr int32_t kLayerType = 69;

OBJ_Object* PageOf(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(Svc().getProperty(docwin, 107)) : nullptr;
}

// Checked before view properties of the page are read for a document window; a null page or window
// counts as having no descriptor.
bool HasViewDescriptor(OBJ_Object* page, OBJ_Object* docwin) {
    return page && docwin && Svc().docGet(page, 1, reinterpret_cast<VXLPARAM>(docwin), 0) != 0;
}

bool Loaded(OBJ_Object* o) { return Svc().getProperty(o, 114) != 0; }

VXHANDLE Frame() {
    VXHANDLE f = COM_GetFrameWnd();
    return f && win::IsWindow(f) ? f : 0;
}

bool Open(VXHANDLE h) { return h && win::IsWindow(h); }

} // namespace

OBJ_Object* COM_GetActiveDocwin(void) {
    VXHANDLE frame = Frame();
    if (!RegistryCount() || !frame) return nullptr;
    // The frame's first child is taken as the MDI client, which knows the active child. Each step
    // falls back to the window before it: no client leaves the frame, no active child leaves the
    // client.
    VXHANDLE client = win::GetFirstChild(frame);
    if (!client) client = frame;
    auto active = VXHANDLE(win::SendMessage(client, win::WM_MDIGETACTIVE, 0, 0));
    if (!active) active = client;
    if (COM_GetExtensions()) {
        // With extensions on, the document window is looked for one level deeper, as the first
        // child of the active window.
        if (VXHANDLE inner = win::GetFirstChild(active)) active = inner;
    }
    if (!win::IsWindow(active) || win::IsIconic(active)) return nullptr;
    // Only the window handle is filled in after COM_InitGUI; that is what the object is looked up
    // by.
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = active;
    return COM_GetDocWinObject(&gui);
}

OBJ_Object* COM_GetActiveRasterElement(void) {
    OBJ_Object* docwin = COM_GetActiveDocwin();
    OBJ_Object* page = PageOf(docwin);
    if (!HasViewDescriptor(page, docwin)) return nullptr;
    return reinterpret_cast<OBJ_Object*>(Svc().getViewProperty(docwin, page, 19));
}

// Searches the whole page the layer belongs to, the layer itself included, and returns the first
// loaded child of kind 1 or 10.
OBJ_Object* COM_GetLoadedRaster(OBJ_Object* layer) {
    OBJ_Object* page = layer ? OBJ_GetParentTrace(layer, VX_HERE) : nullptr;
    for (OBJ_Object* c = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr; c;
         c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
        VXLPARAM kind = Svc().getProperty(c, 106);
        if ((kind == 1 || kind == 10) && Loaded(c)) return c;
    }
    return nullptr;
}

// Any loaded layer whose kind is not 1 matches, so kind 10 is accepted here as well as by
// COM_GetLoadedRaster. The type test keeps out children of the page that are not layers.
OBJ_Object* COM_GetLoadedVector(OBJ_Object* layer) {
    OBJ_Object* page = layer ? OBJ_GetParentTrace(layer, VX_HERE) : nullptr;
    for (OBJ_Object* c = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr; c;
         c = OBJ_GetNextSiblingTrace(c, VX_HERE))
        if (OBJ_GetTypeTrace(c, VX_HERE) == kLayerType && Svc().getProperty(c, 106) != 1 && Loaded(c)) return c;
    return nullptr;
}

int32_t COM_EnableRefWnd(const COM_GUI* gui, int32_t flag) {
    if (!gui || !gui->hwnd) return 0;
    OBJ_Object* docwin = COM_GetDocWinObject(gui);
    // Record fields belong to document windows, so another object type is left untouched. The
    // return value is 0 whether or not the flag was stored.
    if (!docwin || OBJ_GetTypeTrace(docwin, VX_HERE) != kDocwinType) return 0;
    Svc().setRecordField(docwin, kRefWindowFlag, flag);
    return 0;
}

int32_t COM_CenterWindow(VXHANDLE hwnd) {
    win::Rect r;
    if (!win::GetWindowRect(hwnd, &r)) return 0;
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    win::Rect screen = win::GetScreenRect();
    win::Rect area = screen;
    VXHANDLE frame = Frame();
    // Centres over the frame's client area, or over the screen when the frame is missing or
    // minimised.
    if (frame && !win::IsIconic(frame)) {
        win::Rect c;
        win::GetClientRect(frame, &c);
        win::Point o;
        win::ClientToScreen(frame, &o);
        area = win::Rect{o.x, o.y, o.x + c.right, o.y + c.bottom};
    }
    // With a client area from (100, 100) to (900, 700) and a 300 by 200 window, x is 500 - 150 =
    // 350 and y is 400 - 100 = 300.
    int32_t x = (area.left + area.right) / 2 - w / 2;
    int32_t y = (area.top + area.bottom) / 2 - h / 2;
    // The right and bottom limits come before the zero limits, so a window larger than the screen
    // keeps its top left corner visible: 2000 wide on a 1920 screen gives x = -80, then 0.
    if (x + w > screen.right) x = screen.right - w;
    if (y + h > screen.bottom) y = screen.bottom - h;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // The placement is in the parent's client coordinates.
    win::Point po;
    if (VXHANDLE parent = win::GetParent(hwnd)) win::ClientToScreen(parent, &po);
    return win::MoveWindow(hwnd, x - po.x, y - po.y, w, h, false) ? 1 : 0;
}

int32_t COM_ClipDrawingArea(const COM_GUI* gui) {
    if (!gui || !win::IsWindow(gui->hwnd)) return 0;
    win::Rect wr, pr;
    win::GetWindowRect(gui->hwnd, &wr);
    VXHANDLE parent = win::GetParent(gui->hwnd);
    if (parent) {
        win::GetClientRect(parent, &pr);
        win::Point o;
        win::ClientToScreen(parent, &o);
        // The client rectangle starts at 0, 0, so it is moved by the client origin into the screen
        // coordinates that ClipCursor needs.
        pr = win::Rect{o.x, o.y, o.x + pr.right, o.y + pr.bottom};
    } else {
        pr = win::GetScreenRect();
    }
    win::Rect clip{std::max(wr.left, pr.left), std::max(wr.top, pr.top), wr.right, wr.bottom};
    return win::ClipCursor(&clip) ? 1 : 0;
}

// A null rectangle lifts any confinement, including one set by COM_LockCurInWindow or
// COM_LockCurInRect.
int32_t COM_UnclipDrawingArea(const COM_GUI*) { return win::ClipCursor(nullptr) ? 1 : 0; }

// Uses the full window rectangle, borders and title included, where COM_LockCurInRect works from
// the client area.
int32_t COM_LockCurInWindow(VXHANDLE hwnd) {
    win::Rect r;
    if (!win::GetWindowRect(hwnd, &r)) return 0;
    return win::ClipCursor(&r) ? 1 : 0;
}

int32_t COM_LockCurInRect(VXHANDLE hwnd, int32_t* rect) {
    // rect: left, top, right, bottom in the window's client coordinates, made screen ones.
    if (!rect || !win::IsWindow(hwnd)) return 0;
    win::Point o;
    win::ClientToScreen(hwnd, &o);
    // The caller's array itself is changed. With the client origin at (200, 100), {10, 10, 50, 40}
    // becomes {210, 110, 250, 140}; passing the same array again would shift it a second time.
    rect[0] += o.x;
    rect[1] += o.y;
    rect[2] += o.x;
    rect[3] += o.y;
    win::Rect r{rect[0], rect[1], rect[2], rect[3]};
    return win::ClipCursor(&r) ? 1 : 0;
}

uint32_t COM_GetSketchColour(const COM_GUI*) {
    if (Svc().screenColours() <= 2) return 0;
    return Svc().toScreenColour(Svc().sketchColour());
}

// The result is 1 or 2, plus 4096 when the descriptor asks for it. On a 16-colour screen the plus
// word alone gives 4098, and both words give 4097. Without a descriptor the screen's colour count
// decides alone.
int32_t COM_GetColourMap(const SEL_DSP* dsp) {
    int32_t lower = 0, plus = 0;
    if (dsp) Svc().modeFlags(dsp, &lower, &plus);
    int32_t extra = dsp && plus ? 4096 : 0;
    if (dsp && lower) return 1 + extra;
    if (Svc().screenColours() <= 2) return 1 + extra;
    return 2 + extra;
}

// ---- Refresh, reset, destroy ----------------------------------------------------------------

namespace {

struct RefreshState {
    int32_t enabled = 0;
} g_refresh;

// Returning true keeps the enumeration going to the next child.
bool EnumConfigChanged(win::HWND h, intptr_t) {
    win::SendMessage(h, COM_WM_FRAME, COM_FRAME_CONFIG_CHANGED, 0);
    return true;
}

} // namespace

int32_t COM_UI_RefreshEnable(int32_t flag) { return g_refresh.enabled = flag; }

int32_t COM_UI_Refresh(OBJ_Object* docwin) {
    if (!g_refresh.enabled) return 0;
    VXLPARAM r = docwin ? Svc().getProperty(docwin, 116) : 0;
    // With no window given the active one is used; there may be none, and the steps below allow
    // for that.
    if (!docwin) {
        docwin = COM_GetActiveDocwin();
        r = docwin ? Svc().getProperty(docwin, 116) : 0;
    }
    OBJ_Object* page = PageOf(docwin);
    Svc().refreshMenus(docwin, 1);
    VXHANDLE frame = Frame();
    SendFrame(frame, COM_FRAME_BOX_REFRESH, 1);
    // The second box is refreshed when no document is open, or when the window has a record whose
    // word for that box is 0. A window without a record skips it.
    if (!docwin || (r && Svc().recordField(docwin, kSecondBoxHidden) == 0)) SendFrame(frame, COM_FRAME_BOX_REFRESH, 2);
    if (COM_UI_IsButtonBox(3)) SendFrame(frame, COM_FRAME_BOX_REFRESH, 3);
    // With an edit layer in property 18 the edit tools report the status themselves, so the
    // general message below is not sent; the frame reset goes out on both paths.
    if (HasViewDescriptor(page, docwin) && Svc().getViewProperty(docwin, page, 18)) {
        COM_GUI gui;
        if (Svc().docwinGUI(docwin, &gui) == 0) Svc().editStatus(&gui);
        SendFrame(frame, COM_FRAME_RESET, 0);
        return 0;
    }
    int32_t id;
    if (!docwin) id = 34048;
    else if (page && Svc().is3D(page)) id = Svc().getViewProperty(docwin, page, 51) == 1 ? 3351 : 3352;
    else id = 2506;
    COM_StatusMsg(id);
    SendFrame(frame, COM_FRAME_RESET, 0);
    return 0;
}

int32_t COM_UI_Reset(void) {
    // Below platform 4 the dialog fonts are dropped before the interface font is updated.
    if (Svc().platform() < 4) Svc().destroyDialogFonts();
    Svc().updateUIFont();
    const ToolWindows& t = Tools();
    SendFrame(t.status, COM_FRAME_CONFIG_CHANGED, 0);
    if (VXHANDLE frame = Frame()) {
        VXHANDLE client = win::GetFirstChild(frame);
        win::EnumChildWindows(client ? client : frame, EnumConfigChanged, 0);
    }
    static const int32_t kTags[] = {5, 120, 121, 126, 124, 127, 115, 8, 122, 7, 1, 113, 112};
    // The settings are read again before the menus, refresh and formats that follow, so these run
    // with the new values in place.
    for (int32_t tag : kTags) Svc().readCfgSection(tag);
    Svc().buildMenus();
    COM_UI_Refresh(nullptr);
    Svc().rebuildFormats();
    SendFrame(Frame(), COM_FRAME_CONFIG_CHANGED, 0);
    for (VXHANDLE h : {t.measurement, t.lineWidth, t.reference, t.thumbnail, t.symbol, t.detail, t.layers, t.find,
                       t.crossSection, t.meas3D, t.transform3D, t.modelExplorer})
        SendFrame(h, COM_FRAME_CONFIG_CHANGED, 0);
    COM_ReloadHelpIDList();
    COM_ResetHelp();
    return 0;
}

int32_t COM_UI_Destroy(void) {
    Svc().destroyButtonBoxes();
    Svc().destroyMenus();
    Svc().freeExternResource();
    return 0;
}

// The frame is asked whether the box is hidden, so an answer of 0 becomes 1 here. Without a frame
// no box counts as on.
int32_t COM_UI_IsButtonBox(int32_t n) {
    VXHANDLE frame = Frame();
    if (!frame) return 0;
    return SendFrame(frame, COM_FRAME_BOX_HIDDEN, n) == 0 ? 1 : 0;
}

// Shows again just the boxes the frame does not report as hidden, so a box that was turned off
// stays off.
int32_t COM_UI_BuildButtonBoxes(void) {
    for (int32_t n = 1; n <= 3; ++n)
        if (COM_UI_IsButtonBox(n)) SendFrame(Frame(), COM_FRAME_BOX_SHOW, n);
    return 0;
}

VXLPARAM COM_UI_ButtonBoxOn(int32_t n) {
    // The setting is written as well as the message sent, so the choice is kept even when there is
    // no frame to show the box.
    Svc().writeBoxVisibility(n, 1);
    return SendFrame(Frame(), COM_FRAME_BOX_SHOW, n);
}

VXLPARAM COM_UI_ButtonBoxOff(int32_t n) {
    Svc().writeBoxVisibility(n, 0);
    return SendFrame(Frame(), COM_FRAME_BOX_HIDE, n);
}

// Values other than 0 and 1 are ignored. The cross section, model explorer, 3D transform and 3D
// measurement windows are not in the list and keep their enabled state.
int32_t COM_UI_BlockFloatWindows(int32_t block) {
    if (block != 0 && block != 1) return 0;
    const ToolWindows& t = Tools();
    for (VXHANDLE h : {t.detail, t.layers, t.lineWidth, t.reference, t.thumbnail, t.symbol, t.find, t.measurement})
        if (Open(h)) win::EnableWindow(h, block == 0);
    for (int32_t n = 1; n <= 2; ++n)
        SendFrame(Frame(), block ? COM_FRAME_BOX_BLOCK : COM_FRAME_BOX_UNBLOCK, n);
    return 0;
}

int32_t COM_UI_ShowVexilor(int32_t show) {
    Svc().showVexilor(show);
    VXHANDLE frame = Frame();
    if (frame) {
        // A minimised frame is restored first, then given the caller's value as its show command.
        // The tool windows below use show only as a yes or no.
        if (win::IsIconic(frame)) win::ShowWindow(frame, win::SW_RESTORE);
        win::ShowWindow(frame, show);
        for (int32_t n = 1; n <= 2; ++n)
            if (COM_UI_IsButtonBox(n)) SendFrame(frame, show ? COM_FRAME_BOX_SHOW_WITH : COM_FRAME_BOX_HIDE_WITH, n);
    }
    const ToolWindows& t = Tools();
    for (VXHANDLE h : {t.detail, t.crossSection, t.symbol, t.measurement, t.reference, t.thumbnail, t.lineWidth,
                       t.layers, t.find})
        if (Open(h)) win::ShowWindow(h, show ? win::SW_SHOW : win::SW_HIDE);
    return 0;
}

int32_t COM_Update3DMeasToolStatus(void) {
    constexpr int32_t kMeasTool = 1569, kRotate = 1561;
    int32_t n = RegistryCount();
    for (int32_t i = 0; i < n; ++i) {
        VXHANDLE h;
        OBJ_Object* docwin;
        if (!RegistryAt(i, &h, &docwin) || !docwin) continue;
        OBJ_Object* page = PageOf(docwin);
        if (!page || Svc().currentTool(docwin) != kMeasTool) continue;
        auto format = uint32_t(Svc().getProperty(page, 132));
        const auto* s3d = static_cast<const CFG_3DSettings*>(CFG_GetDefaults(CFG_3D, 0));
        // Missing settings count as permission.
        bool allowed = !s3d || s3d->nativeAcisRender == 0;
        // Both format bits are needed: 0x4800000 passes, 0x4000000 alone does not.
        if ((format & 0x4000000u) && (format & 0x800000u) && allowed)
            ACIS_PreProcess(14, VXLPARAM(h), 0, 301);
        // The tool is read again because ACIS_PreProcess has run since the first test; only a
        // window still on the measuring tool is moved to the rotate tool.
        if (Svc().getViewProperty(docwin, page, 51) == 1 && Svc().currentTool(docwin) == kMeasTool)
            Svc().setDocwinTool(docwin, kRotate);
    }
    return 0;
}
