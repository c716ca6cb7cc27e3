// The region-of-interest windows: a thumbnail MDI child showing a whole page and a detail
// MDI child showing the page's full-resolution file one to one, centred where the thumbnail
// was clicked. Both are document windows; their procedures filter the messages that
// VIW_ViewWndProc would otherwise act on.
#include "views/viw/viw_internal.h"
#include "views/viw/viw_roi.h"

#include <cstring>

#include "document/isl/isl_pageutil.h"
#include "os/resource.h"
#include "os/window.h"
#include "vx/alloc_guard.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/res.h"

namespace win = os::window;

namespace vx::views {
namespace {

// Runs a pair of MDI children in which a left press in the thumbnail opens or moves the detail
// view. The press goes through ThumbnailLeftDown to VIW_RoiTbnlLeftMouseDown, which turns it into
// fractions in g_roiWin; VIW_RoiDtlWnd then creates the detail window if needed and centres it on
// the same fractions of its own page. Handles, captions and the region file live in the roi_
// state, which the WM_CREATE and WM_DESTROY cases keep in step with the windows, so the order of
// steps there matters.
constexpr MSGID kMsgThumbnailCaption = 3547;
constexpr MSGID kMsgRegionUnopenable = 1217;
constexpr uint32_t kMsgRegionGone = 32;  // to the thumbnail window: its region file is gone
constexpr uint32_t kClassOwnDc = 0x0020, kClassByteAlignClient = 0x1000;
constexpr uint32_t kMdiChildIcon = 32517;
constexpr int32_t kSystemColourWindow = 5;
// Tells the thumbnail's procedure that a press was not acted on, so the click timer is not
// started.
constexpr int32_t kNotTaken = -7301;
constexpr int32_t kRepaint = 1034;
constexpr int32_t kRegionCursorSlot = 132;
constexpr int32_t kPropPage = 107;
constexpr int32_t kViewRotation = 3, kViewScaleMode = 6, kViewRect = 9, kViewDisplayW = 45, kViewDisplayH = 46;
constexpr int32_t kViewProp3DMode = 51;

// The last click as fractions of the page, 0.5 being the middle. They stay as they are when a
// click cannot be mapped.
struct RoiWindows {
    OBJ_Object* detailDocwin = nullptr;
    double fx = 0.5, fy = 0.5;
};
RoiWindows g_roiWin;

// The cast through int16_t keeps the sign: a word of 0xFFFF becomes -1, not 65535.
int32_t LowWord(VXLPARAM v) { return int16_t(uint32_t(v) & 0xFFFF); }
int32_t HighWord(VXLPARAM v) { return int16_t((uint32_t(v) >> 16) & 0xFFFF); }

OBJ_Object* PageOf(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, kPropPage)) : nullptr;
}

MPL_Rect ExtentOf(OBJ_Object* o) {
    MPL_Rect r{};
    DOC_Get(o, DOC_GET_EXTENT, 0, VXLPARAM(&r));
    return r;
}

bool Register(const char* name, win::WndProc proc, VXHANDLE instance) {
    win::WndClass c;
    if (win::GetClassInfo(name, &c)) return c.proc == proc;
    c = win::WndClass{};
    c.style = kClassOwnDc | kClassByteAlignClient;
    c.proc = proc;
    c.instance = instance;
    c.icon = os::resource::LoadIcon(0, kMdiChildIcon);
    c.cursor = os::resource::LoadCursor(0, os::resource::IDC_ARROW);
    // Win32 expects a system colour here as its index plus one.
    c.background = os::Handle(kSystemColourWindow + 1);
    c.name = name;
    return win::RegisterClassEx(c);
}

// Messages both windows keep from the document window procedure.
bool Swallowed(uint32_t m) {
    // Asked from the default branches, so a message with a case of its own, such as WM_TIMER in
    // the thumbnail, does not get here.
    switch (m) {
    case win::WM_MOUSEMOVE:
    case win::WM_LBUTTONUP:
    case win::WM_LBUTTONDBLCLK:
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONUP:
    case win::WM_NCMOUSEMOVE:
    case win::WM_CHAR:
    case win::WM_COMMAND:
    case win::WM_TIMER:
    case 0x0117:  // WM_INITMENUPOPUP
    case win::WM_DROPFILES: return true;
    default: return false;
    }
}

// The region file still opens for reading.
bool RegionOpens() {
    // Opens and closes the file as a test, so the answer holds for this moment only; having no
    // region file counts as not opening.
    OBJ_Object* file = roi_GetRegionFile();
    OBJ_Object* handle = nullptr;
    if (!file || FLR_Open(file, FLR_READ, &handle) != 0 || !handle) return false;
    FLR_Close(handle);
    return true;
}

void DropRegion() {
    roi_ReleaseRegionFile();
    if (VXHANDLE t = roi_GetThumbnailWindow()) win::SendMessage(win::HWND(t), kMsgRegionGone, 0, 0);
}

void SetCaption(VXHANDLE window, const char* text) { win::SetWindowText(win::HWND(window), text); }

void BuildThumbnailCaption(OBJ_Object* docwin) {
    OBJ_Object* page = PageOf(docwin);
    auto* storage = page ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_SOURCE)) : nullptr;
    char name[FLR_NAME_SIZE] = {};
    if (storage) FLR_GetBaseFilename(storage, name);
    char prefix[kRoiCaptionSize] = {};
    MSG_LoadStringEx(0, kMsgThumbnailCaption, prefix, sizeof prefix);
    roi_SetThumbnailCaption(RoiCaption(prefix, name).c_str());
    roi_FindRegionFile(docwin);  // also sets the detail caption
}

// The thumbnail's entry of the input entries: focus, then the region click in mode 0.
int32_t ThumbnailLeftDown(OBJ_Object* docwin, int32_t x, int32_t y) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return kNotTaken;
    const VXHANDLE window = d->gui.hwnd;
    if (win::GetFocus() != win::HWND(window)) win::SetFocus(win::HWND(window));
    // The focus has moved by now, even when a mode is set and the press itself is refused.
    if (d->modeBits != 0) return kNotTaken;
    return VIW_RoiTbnlLeftMouseDown(docwin, x, y) == 0 ? 0 : kNotTaken;
}

} // namespace

void ResetRoiWindows() { g_roiWin = RoiWindows{}; }

} // namespace vx::views

using namespace vx::views;

extern "C" {


VX_EXPORT int32_t VIW_RoiRegisterDtlWnd(VXHANDLE instance) {
    return Register(VIW_ROI_DETAIL_CLASS, reinterpret_cast<win::WndProc>(&VIW_RoiDtlWndProc), instance) ? 1 : 0;
}

VX_EXPORT int32_t VIW_RoiRegisterTbnlWnd(VXHANDLE instance) {
    return Register(VIW_ROI_THUMBNAIL_CLASS, reinterpret_cast<win::WndProc>(&VIW_RoiTbnlWndProc), instance) ? 1 : 0;
}

VX_EXPORT int32_t VIW_RoiTbnlWnd(VXLPARAM, VXLPARAM) { return 0; }
// The same empty entry under the name older hosts import it by.
VX_EXPORT int32_t CFG_GetIniSection(VXLPARAM a, VXLPARAM b) { return VIW_RoiTbnlWnd(a, b); }

VX_EXPORT OBJ_Object* VIW_RoiDtlWnd(OBJ_Object* document, int32_t removeFromWorkspace, int32_t rotation) try {
    VXHANDLE thumbnail = roi_GetThumbnailWindow();
    // The document is used only when a window has to be made; an open detail window is just
    // turned, scaled and moved below.
    if (!roi_GetDetailWindow()) {
        VXHANDLE client = MdiClient();
        VIW_RoiRegisterDtlWnd(0);
        bool activeMax = false;
        VXHANDLE active = ActiveChild(&activeMax);
        bool maximiseAfter = false;
        uint32_t style = win::WS_CLIPCHILDREN | win::WS_HSCROLL | win::WS_VSCROLL;
        if (activeMax) {
            VXHANDLE frame = COM_GetFrameWnd();
            // Under an iconic frame a maximised child is restored before the new one is made, and
            // the new one is maximised afterwards; otherwise the style carries the maximised
            // state.
            if (frame && win::IsIconic(frame)) {
                if (active) win::SendMessage(client, win::WM_MDIRESTORE, active, 0);
                maximiseAfter = true;
            } else {
                style |= win::WS_MAXIMIZE;
            }
        }
        win::MdiCreateStruct mcs;
        mcs.className = VIW_ROI_DETAIL_CLASS;
        mcs.style = style;
        mcs.lParam = intptr_t(document);
        // WM_MDICREATE runs WM_CREATE before it returns, so the detail handle is already set and
        // the document window can be looked up.
        auto window = client && document ? VXHANDLE(win::SendMessage(client, win::WM_MDICREATE, 0, intptr_t(&mcs)))
                                         : VXHANDLE(0);
        OBJ_Object* docwin = window ? DocwinOfWindow(window) : nullptr;
        // On failure the document is destroyed here with its whole tree from the root, so the
        // caller must not use it again. Its workspace entry goes first, while the root is still
        // alive.
        if (!docwin) {
            if (window) win::SendMessage(client, win::WM_MDIDESTROY, window, 0);
            if (document) {
                OBJ_Object* root = OBJ_GetRootTrace(document, VX_HERE);
                if (!root) root = document;
                if (removeFromWorkspace) CFG_RemoveDocumentFromWorkspace(root, 0);
                OBJ_DestroyObjectTrace(root, VX_HERE);
            }
            g_roiWin.detailDocwin = nullptr;
            return nullptr;
        }
        if (maximiseAfter) win::SendMessage(client, win::WM_MDIMAXIMIZE, window, 0);
        win::SendMessage(client, win::WM_MDITILE, 0, 0);
        if (thumbnail) win::InvalidateRect(win::HWND(thumbnail), nullptr, true);
        g_roiWin.detailDocwin = docwin;
        win::SetFocus(win::HWND(window));
        VIW_DisplayComponent(docwin);
    }
    OBJ_Object* docwin = g_roiWin.detailDocwin;
    OBJ_Object* page = PageOf(docwin);
    if (!page) return docwin;
    ISL_SetViewProperty(docwin, page, kViewRotation, rotation);
    // One to one first: the scale change keeps the old centre, which the click then moves.
    VIW_ChangeScale(docwin, 0, 1.0, nullptr);
    // The fractions are applied to this page's own extent, which may be far larger than the
    // thumbnail's: with x from 0 to 2000 and fx 0.25 the centre is 500, and a display width of 800
    // gives 100 to 900. The doubles keep x2 - x1 from overflowing.
    const MPL_Rect e = ExtentOf(page);
    const int32_t x = int32_t(e.x1 + (double(e.x2) - e.x1) * g_roiWin.fx);
    const int32_t y = int32_t(e.y1 + (double(e.y2) - e.y1) * g_roiWin.fy);
    const int32_t halfW = int32_t(ISL_GetViewProperty(docwin, page, kViewDisplayW)) / 2;
    const int32_t halfH = int32_t(ISL_GetViewProperty(docwin, page, kViewDisplayH)) / 2;
    const MPL_Rect v{x - halfW, x + halfW, y - halfH, y + halfH};
    ISL_SetViewProperty(docwin, page, kViewRect, VXLPARAM(&v));
    VDS_Func(docwin, VDS_CENTRE, page, 0);
    VDS_Func(docwin, VDS_WORK_RECT, page, 0);
    DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin), 0);
    VIW_UpdateWindow(docwin, kRepaint);
    // Creating the detail window moves the focus there, so it goes back to the thumbnail for the
    // next click.
    if (thumbnail) win::SetFocus(win::HWND(thumbnail));
    return docwin;
} VX_ON_ALLOC_FAILURE(nullptr)

VX_EXPORT int32_t VIW_RoiTbnlLeftMouseDown(OBJ_Object* docwin, int32_t x, int32_t y) {
    OBJ_Object* page = PageOf(docwin);
    if (!page) return 0;
    // 3D mode is the one case that returns -1; a press that ends early for want of a page, file or
    // document returns 0 and so counts as taken.
    if (ISL_GetViewProperty(docwin, page, kViewProp3DMode) == 1) return -1;
    const auto rotation = int32_t(ISL_GetViewProperty(docwin, page, kViewRotation));
    OBJ_Object* document = nullptr;
    if (!roi_GetDetailWindow()) {
        OBJ_Object* file = roi_GetRegionFile();
        if (!RegionOpens()) {
            char name[FLR_NAME_SIZE] = {};
            // The name is read before DropRegion destroys the file.
            if (file) FLR_GetBaseFilename(file, name);
            MSG_DispError(-1, -1, kMsgRegionUnopenable, name, 0);
            DropRegion();
            return 0;
        }
        document = DOC_CreateDocumentObj(nullptr, nullptr, file, 1);
        if (!document) return 0;
    }
    // The click as a fraction of the first layer's work extent.
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    if (const MPL_Map* map = layer ? vx::pageutil::MapIn(docwin, layer) : nullptr) {
        MPL_Point w{x, y}, disp{}, work{};
        MPL_PT_WINtoDISP(&w, &disp);
        MPL_PT_DISPtoWORK(&disp, &work, map);
        const MPL_Rect& c = map->compRect;
        // Both edges belong to the rectangle, hence the 1: over 0 to 999, a work x of 500 gives
        // 0.5 and 999 gives 0.999. The test before it keeps the divisor at 1 or more.
        if (c.x2 >= c.x1) g_roiWin.fx = (double(work.x) - c.x1) / (double(c.x2) - c.x1 + 1);
        if (c.y2 >= c.y1) g_roiWin.fy = (double(work.y) - c.y1) / (double(c.y2) - c.y1 + 1);
    }
    VIW_RoiDtlWnd(document, 1, rotation);
    return 0;
}

VX_EXPORT VXLPARAM VIW_RoiDtlWndProc(VXHANDLE window, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    switch (message) {
    case win::WM_CREATE: {
        roi_SetDetailWindow(window);
        const VXLPARAM r = VIW_ViewWndProc(window, message, wp, lp);
        // Set after VIW_ViewWndProc, so that this text is the one that stays.
        SetCaption(window, roi_GetDetailCaption());
        return r;
    }
    case win::WM_DESTROY: {
        // A region file that can no longer be opened is dropped as the detail window closes, and
        // the thumbnail is told.
        if (!RegionOpens()) DropRegion();
        const VXLPARAM r = VIW_ViewWndProc(window, message, wp, lp);
        VXHANDLE thumbnail = roi_GetThumbnailWindow();
        if (thumbnail && ActiveChild() == thumbnail) win::SendMessage(MdiClient(), win::WM_MDIMAXIMIZE, thumbnail, 0);
        roi_SetDetailWindow(0);
        g_roiWin.detailDocwin = nullptr;
        return r;
    }
    case win::WM_PAINT: {
        const VXLPARAM r = VIW_ViewWndProc(window, message, wp, lp);
        SetCaption(window, roi_GetDetailCaption());
        return r;
    }
    case win::WM_LBUTTONDOWN: return 0;
    default:
        if (Swallowed(message)) return 0;
        return VIW_ViewWndProc(window, message, wp, lp);
    }
}

VX_EXPORT VXLPARAM VIW_RoiTbnlWndProc(VXHANDLE window, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    switch (message) {
    case win::WM_CREATE: {
        roi_StopClickTimer(window);
        // The sends are synchronous: the old thumbnail's WM_DESTROY clears the shared handle,
        // region file and captions, so it has to be over before the new handle is stored, or it
        // would wipe the new one.
        if (VXHANDLE t = roi_GetThumbnailWindow()) win::SendMessage(win::HWND(t), win::WM_CLOSE, 0, 0);
        if (VXHANDLE dt = roi_GetDetailWindow()) win::SendMessage(win::HWND(dt), win::WM_CLOSE, 0, 0);
        roi_SetThumbnailWindow(window);
        const VXLPARAM r = VIW_ViewWndProc(window, message, wp, lp);
        if (r == 0) BuildThumbnailCaption(DocwinOfWindow(window));
        return r;
    }
    case win::WM_DESTROY: {
        roi_StopClickTimer(window);
        // The region file and the handle go before the detail window is closed, so the detail's
        // WM_DESTROY finds neither a file to test nor a thumbnail to message.
        roi_ReleaseRegionFile();
        roi_SetThumbnailWindow(0);
        if (VXHANDLE dt = roi_GetDetailWindow()) win::SendMessage(win::HWND(dt), win::WM_CLOSE, 0, 0);
        roi_SetThumbnailCaption(nullptr);
        roi_SetDetailCaption(nullptr);
        return VIW_ViewWndProc(window, message, wp, lp);
    }
    case win::WM_PAINT: {
        OBJ_Object* docwin = DocwinOfWindow(window);
        OBJ_Object* page = PageOf(docwin);
        // Scale mode 1 hides both bars; a window without a page shows them.
        const bool bars = !page || ISL_GetViewProperty(docwin, page, kViewScaleMode) != 1;
        win::ShowScrollBar(win::HWND(window), win::SB_BOTH, bars);
        const VXLPARAM r = VIW_ViewWndProc(window, message, wp, lp);
        SetCaption(window, roi_GetThumbnailCaption());
        return r;
    }
    case win::WM_SETCURSOR:
        // Shows by the cursor that a click can open the detail view. If the cursor does not load,
        // the usual handling follows.
        if (roi_GetRegionFile() && LowWord(lp) == win::HTCLIENT) {
            if (VXHANDLE c = RES_LoadCursor(kRegionCursorSlot)) {
                os::resource::SetCursor(c);
                return 1;
            }
        }
        return VIW_ViewWndProc(window, message, wp, lp);
    case win::WM_LBUTTONDOWN:
        // A press within the 100 ms is kept for the tick, so fast clicks do not each move the
        // detail view.
        if (roi_ClickTimerRunning()) {
            roi_ArmClick(wp, lp);
            return 0;
        }
        if (ThumbnailLeftDown(DocwinOfWindow(window), LowWord(lp), HighWord(lp)) != kNotTaken)
            roi_StartClickTimer(window);
        return 0;
    case win::WM_TIMER:
        if (wp == kRoiClickTimer) roi_ClickTimerTick(window);
        return 0;
    default:
        if (Swallowed(message)) return 0;
        return VIW_ViewWndProc(window, message, wp, lp);
    }
}

} // extern "C"
