// The reference window: the whole page drawn small with a frame over the part the followed
// document window shows; dragging the frame scrolls that window, dragging a band zooms it.
// A floating window owned by the frame, or a child in the corner of each document window.
#include "views/viw/viw_internal.h"
#include "vx/viw_floating.h"

#include <algorithm>
#include <cstring>

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/resource.h"
#include "os/window.h"
#include "vx/alloc_guard.h"
#include "vx/later.h"
#include "vx/rndr.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/res.h"

namespace win = os::window;
namespace bmp = os::bitmap;
namespace gdi = os::gdi;

namespace vx::views {
namespace {

// Written to the record at creation and zeroed by the cleanup, so Ref turns away a record that was
// not filled yet or has already been released.
constexpr uint32_t kRefMagic = 0x46455246;  // "FREF"
constexpr MSGID kMsgNoMemory = 1273, kMsgNoWindowDc = 1254, kMsgNoMemoryDc = 1243;
constexpr MSGID kMsgNoBand = 34208, kMsgNoChild = 34220, kMsgApplyFailed = 2596, kMsgChildFailed = 2491;
// kNotTaken is the answer of ReferenceInput for input it leaves alone; it differs from the 0 and
// -1 that the drag steps answer.
constexpr int32_t kNotTaken = -7301, kSlotDrag = 103, kChildId = 3025;
// Bits of modeBits. kBand is set while a zoom band is being drawn. kFrameDrag is set as soon as
// the pointer rests near the middle of the frame, before a button is down, and so decides which
// drag the next press starts.
constexpr uint32_t kBand = 0x40, kFrameDrag = 0x200;
constexpr uint32_t kSysColorChange = 0x0015, kDisplayChange = 0x007E, kGetDlgCode = 0x0087, kInitMenu = 0x0116,
                   kInitMenuPopup = 0x0117, kPaletteChanged = 0x0311;

// Private data of a reference window object (type 385), in the order of its fields.
struct RefRecord {
    uint32_t magic;
    COM_GUI gui;
    // Nonzero when the page must be drawn anew. The paint step turns it into the renderer's last
    // argument and clears it, but leaves it set while painting is held back.
    int32_t redrawPending;
    VXHANDLE memoryDc;
    // The bitmap stays selected in memoryDc; previousBitmap is what the context held before and
    // has to be selected back before the bitmap is deleted.
    VXHANDLE bitmap, previousBitmap;
    // Left, top, right, bottom. The first two are zeroed at creation and not written afterwards,
    // so the last two serve as width and height.
    int32_t client[4];
    // Entries 0 to 3 are the band as left, top, right, bottom; 4 and 5 keep the point where the
    // button went down, which stays put while the others follow the pointer.
    int32_t band[6];
    // While nonzero, painting is held back and REF_MSG_RESET does not rebuild the page's maps.
    int32_t lock;
    // Zero means that no drag runs and the pointer was not last seen near the frame's middle.
    uint32_t modeBits;
    OBJ_Object* owner;
    // What the page renderer reads of the window; the visible frame is its view box.
    RNDR_Window render;
};

// The drag in progress (one per process): the context held across a frame drag and its pen.
struct DragState {
    // Taken at the button press and given back only in EndScroll. Nonzero also means that a frame
    // drag is running: the move step does nothing without it, and the release step applies the
    // frame only with it.
    VXHANDLE dc = 0;
    gdi::HPEN pen = 0;
    // What the context held before the drag, selected back before it is released.
    gdi::HGDIOBJ oldPen = 0, oldBrush = 0;
    VXHANDLE oldCursor = 0;
};
DragState g_drag;

struct FloatingState {
    VXHANDLE window = 0;
};
FloatingState g_floating;

// Null for anything but a live reference window, so the entry points below test this result
// instead of checking the object themselves.
RefRecord* Ref(OBJ_Object* o) {
    auto* r = static_cast<RefRecord*>(WindowRecord(o, OBJ_TYPE_REFWIN, sizeof(RefRecord)));
    return r && r->magic == kRefMagic ? r : nullptr;
}

// Works through the registration that VIW_CreateRefwin makes as its last step. A window that is
// unregistered, or registered for an object of another type, gives null.
OBJ_Object* ObjectOf(VXHANDLE window) {
    COM_GUI g;
    COM_InitGUI(&g);
    g.hwnd = window;
    OBJ_Object* o = COM_GetDocWinObject(&g);
    return Ref(o) ? o : nullptr;
}

// The page is not stored here but asked of the followed document window each time, so a page
// change there needs no update of this record. Null when no window is followed.
OBJ_Object* PageOf(OBJ_Object* reference) {
    OBJ_Object* docwin = FloatingLink(reference);
    return docwin ? ShownPage(docwin) : nullptr;
}

// A frame is normally disabled while a modal dialog is up. Having no frame at all counts as
// enabled.
bool FrameDisabled() {
    const VXHANDLE f = COM_GetFrameWnd();
    return f && !win::IsWindowEnabled(f);
}

const CFG_InitialWindowSettings* Windows() {
    return static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
}

// Replaces the back bitmap with one of the current client size. If that fails the handles stay 0,
// and REF_MSG_VIEW_CHANGED tries again.
void Bitmap(RefRecord* r) {
    if (r->bitmap) {
        // GDI does not delete a bitmap that is still selected in a context, so the former one goes
        // back in first.
        bmp::SelectObject(r->memoryDc, r->previousBitmap);
        bmp::DeleteObject(r->bitmap);
        r->bitmap = r->previousBitmap = 0;
    }
    // The window's context serves as the model, not memoryDc: a new memory context holds a
    // one-pixel monochrome bitmap, and a bitmap compatible with it would be monochrome too.
    bmp::HDC dc = bmp::GetDC(r->gui.hwnd);
    if (!dc) return;
    // A client area with no width or height, as when minimised, still gets a bitmap one pixel
    // across.
    r->bitmap = bmp::CreateCompatibleBitmap(dc, std::max(r->client[2], 1), std::max(r->client[3], 1));
    bmp::ReleaseDC(r->gui.hwnd, dc);
    if (r->bitmap && r->memoryDc) r->previousBitmap = bmp::SelectObject(r->memoryDc, r->bitmap);
}

// InvalidateRect only marks the window; UpdateWindow then has WM_PAINT handled before this
// returns. The flag must be set first, since that paint reads it.
void Redraw(RefRecord* r) {
    r->redrawPending = 1;
    win::InvalidateRect(r->gui.hwnd, nullptr, false);
    win::UpdateWindow(r->gui.hwnd);
}

// Whether a drag may start: the page has a view here and a document window is followed.
bool CanDrag(OBJ_Object* reference, RefRecord* r) {
    OBJ_Object* page = PageOf(reference);
    // A disabled frame refuses as well, so no drag starts behind a modal dialog.
    if (FrameDisabled() || !page || !ISL_GetViewProperty(reference, page, DOC_VIEW_DISPLAY_PARAMS)) return false;
    (void)r;
    return true;
}

// The frame covers the client area, or the whole of the page drawn in it.
bool WholePageVisible(const RefRecord* r) {
    const int32_t* b = r->render.viewBox;
    auto near = [&](const int32_t* o) {
        // Two pixels of slack on each edge. With a client area of 0,0,200,160 a frame of
        // 1,1,198,159 counts as covering it, while 0,0,197,160 does not, as its right edge is 3
        // off.
        return std::abs(b[0] - o[0]) <= 2 && std::abs(b[1] - o[1]) <= 2 && std::abs(b[2] - o[2]) <= 2 &&
               std::abs(b[3] - o[3]) <= 2;
    };
    // The second test is for a page that leaves part of the window empty, where the frame can
    // surround the page without reaching the client edges.
    return near(r->client) || near(r->render.pageArea);
}

// Ends a frame drag, whether applied or cancelled. Each handle is tested and g_drag is reset, so
// it also works when the drag got no context, and a second call releases nothing twice.
void EndScroll(RefRecord* r) {
    if (g_drag.dc) {
        // The old pen and brush go back before the context is released, and before the pen is
        // deleted below, since a selected pen cannot be deleted.
        gdi::SelectObject(g_drag.dc, g_drag.oldPen);
        gdi::SelectObject(g_drag.dc, g_drag.oldBrush);
        bmp::ReleaseDC(r->gui.hwnd, g_drag.dc);
    }
    if (g_drag.pen) gdi::DeleteObject(g_drag.pen);
    if (g_drag.oldCursor) os::resource::SetCursor(g_drag.oldCursor);
    g_drag = DragState{};
    // Lifts the confinement set by ConfineTo; without this the pointer would stay locked in the
    // window after the drag.
    win::ClipCursor(nullptr);
    if (VXHANDLE p = win::GetParent(r->gui.hwnd)) win::SetFocus(p);
    r->modeBits &= ~kFrameDrag;
}

// DrawFocusRect inverts pixels, so a second call with the same band removes the first. Callers
// rely on this: band must not change between the call that draws it and the one that erases it.
void FocusRect(RefRecord* r) {
    bmp::HDC dc = bmp::GetDC(r->gui.hwnd);
    if (!dc) return;
    gdi::Rect rc{r->band[0], r->band[1], r->band[2], r->band[3]};
    gdi::DrawFocusRect(dc, &rc);
    bmp::ReleaseDC(r->gui.hwnd, dc);
}

// Takes back capture, confinement, focus and mode, but leaves the band's pixels alone; the caller
// has to erase or redraw them.
void EndZoom(RefRecord* r) {
    win::ReleaseCapture();
    win::ClipCursor(nullptr);
    if (VXHANDLE p = win::GetParent(r->gui.hwnd)) win::SetFocus(p);
    r->modeBits &= ~kBand;
}

// ClipCursor wants screen coordinates, so both corners are converted. A client area of 200 by 160
// whose corner lies at 300,400 on the screen gives 300,400,500,560. Every use must be matched by
// EndScroll or EndZoom.
void ConfineTo(VXHANDLE window) {
    win::Rect c{};
    win::GetClientRect(window, &c);
    win::Point a{c.left, c.top}, b{c.right, c.bottom};
    win::ClientToScreen(window, &a);
    win::ClientToScreen(window, &b);
    const win::Rect s{a.x, a.y, b.x, b.y};
    win::ClipCursor(&s);
}

// Registered for the object type in VIW_CreateRefwin, so code that destroys the object does not
// free its bitmap, context and views itself. An object whose record was never filled fails Ref and
// is skipped.
VXSTATUS DestroyHook(OBJ_Object* o) {
    if (Ref(o)) VIW_RefCleanup(o);
    return 0;
}

} // namespace

// Brings the renderer's structure up to date from the record and returns a pointer into the
// record, good only as long as the object lives. viewBox is not touched here; the drag steps read
// it as the frame's present place.
void* ReferenceRenderWindow(OBJ_Object* reference) {
    RefRecord* r = Ref(reference);
    if (!r) return nullptr;
    r->render.linked = FloatingLink(reference);
    r->render.backBuffer = r->memoryDc;
    r->render.windowRect[0] = r->client[0], r->render.windowRect[1] = r->client[1];
    r->render.windowRect[2] = r->client[2], r->render.windowRect[3] = r->client[3];
    // The page's area in the window, which the frame keeps within.
    OBJ_Object* page = PageOf(reference);
    const auto* dsp = page ? reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(reference, page, DOC_VIEW_DISPLAY_PARAMS)) : nullptr;
    // Starts inside out, with the low ends at the maximum and the high ends at the minimum. If
    // DOC_Get leaves it as it is, the x1 <= x2 test fails and the client area is used instead.
    MPL_Rect extent{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}, out{};
    if (dsp && (DOC_Get(page, DOC_GET_EXTENT, 0, VXLPARAM(&extent)), extent.x1 <= extent.x2) &&
        extent.y1 <= extent.y2 && MPL_PAGEtoDISP_Info(&extent, &out, dsp) == 0) {
        // The mapping may turn an axis round, so the ends are sorted, then limited to the client
        // area; the added 1 puts the right and bottom edges just past the last pixel. With out.x1
        // = 180, out.x2 = 20 and a client width of 150, left becomes 20 and right min(181, 150) =
        // 150.
        r->render.pageArea[0] = std::max(std::min(out.x1, out.x2), 0);
        r->render.pageArea[1] = std::max(std::min(out.y1, out.y2), 0);
        r->render.pageArea[2] = std::min(std::max(out.x1, out.x2) + 1, r->client[2]);
        r->render.pageArea[3] = std::min(std::max(out.y1, out.y2) + 1, r->client[3]);
    } else {
        // With no page, no view of it or no usable extent, the frame may use the whole client
        // area.
        std::copy(r->client, r->client + 4, r->render.pageArea);
    }
    return &r->render;
}

VXHANDLE FloatingReferenceWindow() { return g_floating.window; }

// Answers 1 only when the palette was realised. A change made by this same window is ignored, as
// answering it would realise the palette again and set off another change message.
int32_t FollowPalette(VXHANDLE window, OBJ_Object* docwin, VXHANDLE changer) {
    DocwinRecord* d = Docwin(docwin);
    if (!window || changer == window || !d || !d->palette) return 0;
    bmp::HDC dc = bmp::GetDC(window);
    if (!dc) return 0;
    // Selected as a background palette: it maps to the system colours already in place instead of
    // pushing out those of the active window.
    gdi::HPALETTE old = gdi::SelectPalette(dc, d->palette, true);
    gdi::RealizePalette(dc);
    win::InvalidateRect(window, nullptr, false);
    if (old) gdi::SelectPalette(dc, old, true);
    bmp::ReleaseDC(window, dc);
    return 1;
}

// The floating and embedded forms' shared message handling.
VXLPARAM RefCommonProc(VXHANDLE window, uint32_t message, VXWPARAM wp, VXLPARAM lp, OBJ_Object* reference,
                       bool disabled) {
    RefRecord* r = Ref(reference);
    switch (message) {
    // The object is made while the window is still being created, so the creators can look it up
    // with ObjectOf straight after CreateWindowEx. A failure here still answers 0, which lets the
    // window come into being; that is why they test for the object and not just for the handle.
    case win::WM_CREATE: {
        OBJ_Object* made = nullptr;
        if (VIW_CreateRefwin(window, &made) != 0) {
            MSG_DispError(-1, -4503, 2578, 0, 0);
            win::PostMessage(window, win::WM_DESTROY, 0, 0);
            return 0;
        }
        COM_UI_Refresh(nullptr);
        return 0;
    }
    case win::WM_SIZE:
        if (r && !disabled) {
            // The low word is the width and the high word the height: 0x00A000C8 gives 200 by 160.
            // The size has to be stored before Bitmap, which reads it.
            r->client[2] = int32_t(lp & 0xFFFF), r->client[3] = int32_t((lp >> 16) & 0xFFFF);
            Bitmap(r);
            r->redrawPending = 1;
            DOC_ResizeViews(reference);
            win::InvalidateRect(window, nullptr, false);
        }
        return win::DefWindowProc(window, message, wp, lp);
    case win::WM_SETCURSOR:
        // Answering 1 tells the system that the cursor is settled, so the drag cursor is not
        // replaced by the class cursor.
        if (VIW_RefScrollSetCursor(reference)) return 1;
        if (disabled || COM_GetHelpMode() == 1) return 0;
        return win::DefWindowProc(window, message, wp, lp);
    case win::WM_GETMINMAXINFO:
        if (auto* mm = reinterpret_cast<win::MinMaxInfo*>(lp)) mm->minTrackSize = win::Point{50, 50};
        return win::DefWindowProc(window, message, wp, lp);
    case win::WM_NCLBUTTONDOWN:
        // In context-help mode a click on the caption or frame asks for that part's help.
        if (COM_GetHelpMode() != 1) return win::DefWindowProc(window, message, wp, lp);
        COM_CallHelp(window, COM_HELP_CONTEXT, COM_MapNCtoHelp(int32_t(wp)));
        COM_SetHelpMode(0, 1);
        return 0;
    // Posted, not sent, so the maps and the picture are redone after this message has returned.
    case kSysColorChange: win::PostMessage(window, REF_MSG_RESET, 0, 0); return 0;
    case kPaletteChanged:
        VIW_PaletteChanged(window, reference, VXHANDLE(wp));
        return win::DefWindowProc(window, message, wp, lp);
    case win::WM_KEYDOWN:
        // Only Escape is passed on, and not while the frame is disabled.
        if (!disabled && reference && (wp & 0xFF) == 0x1B) CSU_EscapeKey(reference);
        return 0;
    case win::WM_COMMAND:
        if ((wp & 0xFFFF) == 1635 && (CSL_CheckCommandEnabling(nullptr, nullptr, 1635, 51) & 1) && r) {
            Redraw(r);
            return 0;
        }
        return win::DefWindowProc(window, message, wp, lp);
    case win::WM_MOUSEMOVE:
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONUP: {
        if (!reference) return 0;
        OBJ_Object* page = PageOf(reference);
        // While the followed window shows the page in 3D mode, moves and left presses are dropped;
        // releases and right presses still go through. The mode is read from the document window's
        // view, not from this window's own.
        if (page && ISL_GetViewProperty(FloatingLink(reference), page, DOC_VIEW_3D_MODE) == 1 &&
            (message == win::WM_MOUSEMOVE || message == win::WM_LBUTTONDOWN))
            return 0;
        // The casts to int16_t keep the sign: a captured pointer left of the window reports a low
        // word such as 0xFFF6, which must become -10 and not 65526.
        const int32_t x = int16_t(lp & 0xFFFF), y = int16_t((lp >> 16) & 0xFFFF);
        // Keeps the flags for the three mouse buttons, Shift and Control.
        const int32_t keys = int32_t(wp & 0x1F);
        switch (message) {
        case win::WM_MOUSEMOVE:
            // With both buttons held the move counts as a left drag.
            if (wp & win::MK_LBUTTON) CSU_MouseMoveLeftDown(reference, x, y, keys);
            else if (wp & win::MK_RBUTTON) CSU_MouseMoveRightDown(reference, x, y, keys);
            else CSU_MouseMove(reference, x, y, keys);
            break;
        case win::WM_LBUTTONDOWN: CSU_LeftMouseDown(reference, x, y, keys); break;
        case win::WM_LBUTTONUP: CSU_LeftMouseUp(reference, x, y, keys); break;
        case win::WM_RBUTTONDOWN: CSU_RightMouseDown(reference, x, y, keys); break;
        default: CSU_RightMouseUp(reference, x, y, keys); break;
        }
        return 0;
    }
    // Copies the document window's views of the page to this window and leaves the drawing to the
    // next WM_PAINT.
    case REF_MSG_REFRESH: {
        OBJ_Object* docwin = FloatingLink(reference);
        if (!r || !docwin) return -1;
        if (OBJ_Object* page = ShownPage(docwin)) DOC_CopyViews(page, docwin, reference);
        r->redrawPending = 1;
        win::InvalidateRect(window, nullptr, false);
        return 0;
    }
    // Takes over the display settings of the followed window. The comparisons must come before
    // VDS_COPY_DISPLAY, since afterwards the two views could no longer be told apart.
    case REF_MSG_SYNC: {
        OBJ_Object* docwin = FloatingLink(reference);
        OBJ_Object* page = docwin ? ShownPage(docwin) : nullptr;
        if (!r || !page) {
            MSG_LogMsg(-1, 34219, 0, 0);
            return -4511;
        }
        const auto* da = reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCREEN_ASPECT));
        const auto* ra = reinterpret_cast<const double*>(ISL_GetViewProperty(reference, page, DOC_VIEW_SCREEN_ASPECT));
        // A change of rotation, mirroring or aspect calls for new maps. The aspects are pointers
        // to double, so their values are compared, and a missing one counts as no difference.
        const bool remap = ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION) != ISL_GetViewProperty(reference, page, DOC_VIEW_ROTATION) ||
                           ISL_GetViewProperty(docwin, page, DOC_VIEW_MIRROR) != ISL_GetViewProperty(reference, page, DOC_VIEW_MIRROR) ||
                           (da && ra && *da != *ra);
        const bool palettes = ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE_TO_GREY) != ISL_GetViewProperty(reference, page, DOC_VIEW_SCALE_TO_GREY);
        VDS_Func(reference, VDS_COPY_DISPLAY, page, VXLPARAM(docwin));
        if (remap) DOC_Set(page, DOC_SET_MAPS, VXLPARAM(reference), 0);
        if (palettes) DOC_DestroyPagePalettes(reference, page, 17);
        r->redrawPending = 1;
        win::InvalidateRect(window, nullptr, false);
        return 0;
    }
    case REF_MSG_VIEW_CHANGED: {
        OBJ_Object* docwin = FloatingLink(reference);
        OBJ_Object* page = docwin ? ShownPage(docwin) : nullptr;
        if (!r || !page) {
            MSG_LogMsg(-1, 34218, 0, 0);
            return 0;
        }
        VDS_Func(docwin, VDS_COPY_VISIBILITY, page, VXLPARAM(reference));
        // Makes up for a bitmap that could not be made earlier.
        if (!r->bitmap) Bitmap(r);
        Redraw(r);
        return 0;
    }
    case REF_MSG_RESET: {
        if (!r) return 0;
        OBJ_Object* page = PageOf(reference);
        // Maps are rebuilt only if unlocked and if this window has a view of the page. The redraw
        // is asked for either way; under a lock it stays pending until VIW_SetRefLock lifts it.
        if (!r->lock && page && ISL_GetViewProperty(reference, page, DOC_VIEW_DISPLAY_PARAMS)) DOC_Set(page, DOC_SET_MAPS, VXLPARAM(reference), 0);
        Redraw(r);
        return 0;
    }
    default: return win::DefWindowProc(window, message, wp, lp);
    }
}

} // namespace vx::views

using namespace vx::views;

extern "C" {

VX_EXPORT VXSTATUS VIW_CreateRefwin(VXHANDLE window, OBJ_Object** out) try {
    // Handles can be reused by the system, so a registration left under this number is dropped
    // before the new object takes it.
    COM_UnregisterHWnd(window);
    if (out) *out = nullptr;
    OBJ_SetDestroyHook(OBJ_TYPE_REFWIN, DestroyHook);
    void* priv = nullptr;
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_REFWIN, OBJ_CREATE_COUNTED | OBJ_CREATE_ID,
                                          int32_t(sizeof(RefRecord)), &priv, VX_HERE);
    if (!o || !priv) {
        if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
        MSG_LogMsgLine(kMsgNoMemory, 0, 0);
        return -1;
    }
    auto* r = static_cast<RefRecord*>(priv);
    // The record is zeroed before the magic is set. From then on any failure can simply destroy
    // the object: the cleanup accepts the record and finds 0 for whatever was not made yet.
    memset(static_cast<void*>(r), 0, sizeof *r);
    r->magic = kRefMagic;
    COM_InitGUI(&r->gui);
    r->gui.hwnd = window;
    bmp::HDC dc = bmp::GetDC(window);
    if (!dc) {
        MSG_LogMsgLine(kMsgNoWindowDc, 0, 0);
        OBJ_DestroyObjectTrace(o, VX_HERE);
        return -1;
    }
    // Only the context is made here; its bitmap follows with the first WM_SIZE that finds the
    // object.
    r->memoryDc = bmp::CreateCompatibleDC(dc);
    bmp::ReleaseDC(window, dc);
    if (!r->memoryDc) {
        MSG_LogMsgLine(kMsgNoMemoryDc, 0, 0);
        OBJ_DestroyObjectTrace(o, VX_HERE);
        return -1;
    }
    win::Rect c{};
    win::GetClientRect(window, &c);
    r->client[2] = c.right, r->client[3] = c.bottom;
    r->redrawPending = 1;
    if (out) *out = o;
    // Registered last, so ObjectOf cannot find an object that is only half made.
    COM_RegisterHWnd(window, o);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

VX_EXPORT VXSTATUS VIW_RefCleanup(OBJ_Object* reference) {
    // A second call answers -1, as the first one has cleared the magic.
    RefRecord* r = Ref(reference);
    if (!r) return -1;
    DOC_DestroyViewDescriptors(reference, 0);
    if (r->memoryDc) {
        if (r->bitmap) {
            // The bitmap has to leave the context before it can be deleted, and the context goes
            // after it.
            bmp::SelectObject(r->memoryDc, r->previousBitmap);
            bmp::DeleteObject(r->bitmap);
        }
        bmp::DeleteDC(r->memoryDc);
    }
    r->memoryDc = r->bitmap = r->previousBitmap = 0;
    VIW_DetachFromDocwin(reference, 0);
    // Cleared after the views and the link are gone, so calls made on the way still get the record
    // from Ref.
    r->magic = 0;
    return 0;
}

// Answers 0 for an unknown id as well as for a wrong object. Ids 102 and 124 give pointers into
// the record, which must not be kept beyond the object's life.
VX_EXPORT VXLPARAM VIW_RefGetProperty(OBJ_Object* reference, int32_t id) {
    RefRecord* r = Ref(reference);
    if (!r) return 0;
    switch (id) {
    case 102: return VXLPARAM(&r->gui);
    case 107: return VXLPARAM(PageOf(reference));
    case 108: return r->redrawPending;
    case 109: return VXLPARAM(r->gui.hwnd);
    case 120: return VXLPARAM(r->modeBits);
    case 124: return VXLPARAM(r->client);
    case 148: return VXLPARAM(r->owner);
    case 152: return VXLPARAM(FloatingLink(reference));
    case 153: return VXLPARAM(r->memoryDc);
    default: return 0;
    }
}

// Only these three ids can be written; any other answers -1 and changes nothing.
VX_EXPORT VXSTATUS VIW_RefSetProperty(OBJ_Object* reference, int32_t id, VXLPARAM value) {
    RefRecord* r = Ref(reference);
    if (!r) return -1;
    switch (id) {
    case 108: r->redrawPending = int32_t(value); return 0;
    case 120: r->modeBits = uint32_t(value); return 0;
    case 148:
        r->owner = reinterpret_cast<OBJ_Object*>(value);
        // Setting an owner asks for a full redraw, and setting null drops one that was pending.
        r->redrawPending = int32_t(value != 0);
        return 0;
    default: return -1;
    }
}

VX_EXPORT int32_t VIW_PaintRefWindow(OBJ_Object* reference) {
    RefRecord* r = Ref(reference);
    if (!r) return -1;
    OBJ_Object* docwin = FloatingLink(reference);
    int32_t result = 0;
    // Under the lock, or while the followed window's property 127 is nonzero, nothing is drawn and
    // redrawPending keeps its value for a later paint.
    if (!r->lock && !(docwin && VIW_GetProperty(docwin, 127))) {
        bmp::HDC dc = bmp::GetDC(r->gui.hwnd);
        if (dc) {
            result = RNDR_WinPageReferenceDisplay(r->gui.hwnd, dc, reference, PageOf(reference), r->redrawPending ? 0 : 1);
            bmp::ReleaseDC(r->gui.hwnd, dc);
        }
        if (result == 0) r->redrawPending = 0;
    }
    // The drawing above uses GetDC, which does not validate the window. The default handling does,
    // even when nothing was drawn; without it the system would keep sending WM_PAINT.
    win::DefWindowProc(r->gui.hwnd, win::WM_PAINT, 0, 0);
    return result == 0 ? 0 : -1;
}

// Acts on the floating window only; children in document windows are not locked. The value is
// stored, not counted, so one call with 0 unlocks however many locks came before.
VX_EXPORT void VIW_SetRefLock(int32_t lock) {
    RefRecord* r = Ref(ObjectOf(g_floating.window));
    if (!r) return;
    r->lock = lock;
    if (!lock) {
        // What changed while it was locked was not drawn: the page is drawn again.
        r->redrawPending = 1;
        win::InvalidateRect(r->gui.hwnd, nullptr, false);
        win::UpdateWindow(r->gui.hwnd);
    }
}

// Common end of both drags: the band, in this window's pixels, is turned into a page rectangle
// that the followed window then shows. The frame drag passes keepScale 1 and only moves the view;
// the zoom passes 0 and also fits the scale.
VX_EXPORT int32_t viw_RefApplyBand(OBJ_Object* reference, int32_t keepScale) {
    RefRecord* r = Ref(reference);
    OBJ_Object* docwin = FloatingLink(reference);
    OBJ_Object* page = docwin ? ShownPage(docwin) : nullptr;
    if (!r || !page) return -1;
    // A click without a drag, or a band with no width or no height, has no area to show. Pressing
    // at 40,30 and moving straight down to 40,90 is refused too.
    if (r->band[2] == r->band[0] || r->band[3] == r->band[1]) {
        MSG_LogMsgLine(kMsgNoBand, 0, 0);
        return -1;
    }
    // Through the reference window's display of the page, as its frame is drawn.
    const auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(reference, page, DOC_VIEW_DISPLAY_PARAMS));
    if (!dsp) return -1;
    const MPL_WinRect band{r->band[0], r->band[1], r->band[2], r->band[3]};
    MPL_Rect disp{}, visible{};
    MPL_WINtoDISP(&band, &disp);
    MPL_DISPtoPAGE_Info(&disp, &visible, dsp);
    // The conversion to page coordinates may swap ends, so they are sorted again. MPL_Rect lists
    // x1, x2, y1, y2, unlike the left, top, right, bottom of the band.
    visible = MPL_Rect{std::min(visible.x1, visible.x2), std::max(visible.x1, visible.x2),
                       std::min(visible.y1, visible.y2), std::max(visible.y1, visible.y2)};
    ISL_SetViewProperty(docwin, page, DOC_VIEW_PAGE_RECT, VXLPARAM(&visible));
    VDS_Func(docwin, VDS_CENTRE, page, 0);
    VDS_Func(docwin, VDS_PLACE, page, 0);
    if (!keepScale) {
        const auto* display = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_RECT));
        const auto* aspect = reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCREEN_ASPECT));
        double fit = 0;
        // Without a display rectangle or a usable fit, the scale stays as it was, yet the view is
        // still moved and its maps rebuilt.
        if (display && MPL_CalcScale(&visible, display, int32_t(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION) & 0xFF),
                                     aspect ? *aspect : 1.0, &fit) == 0 && fit > 0) {
            // Starts as the fitted value, which therefore stands if MPL_CheckScale does not change
            // it.
            double scale = fit;
            MPL_CheckScale(fit, &scale);
            ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE, 2);
            ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE, VXLPARAM(&scale));
        }
        DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin), 0);
    }
    VIW_SetProperty(docwin, 108, 1);
    // The followed window is repainted at once, so the result is on the screen when the drag ends.
    const VXHANDLE hwnd = VXHANDLE(VIW_GetProperty(docwin, 109));
    win::InvalidateRect(hwnd, nullptr, false);
    win::UpdateWindow(hwnd);
    COM_UI_Refresh(docwin);
    return 0;
}

// Hovering with no drag under way: within 5 pixels of the frame's middle the next press will move
// the frame, elsewhere it will draw a band. For a frame of 20,30,120,110 the middle is 70,70, so
// 75,66 takes hold of it and 76,66 does not.
VX_EXPORT void VIW_RefMouseMove(OBJ_Object* reference, int32_t x, int32_t y) {
    RefRecord* r = Ref(reference);
    if (!r) return;
    const int32_t* b = r->render.viewBox;
    const int32_t cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
    if (std::abs(x - cx) <= 5 && std::abs(y - cy) <= 5) {
        r->modeBits |= kFrameDrag;
        if (VXHANDLE c = RES_LoadCursor(kSlotDrag)) os::resource::SetCursor(c);
    } else {
        r->modeBits &= ~kFrameDrag;
    }
}

VX_EXPORT int32_t VIW_RefScrollMouseDown(OBJ_Object* reference, int32_t x, int32_t y) {
    RefRecord* r = Ref(reference);
    if (!r || !CanDrag(reference, r)) return -1;
    // With the whole page in view there is nowhere to scroll. Clearing the bit returns the window
    // to its idle mode, from which a press starts a zoom.
    if (WholePageVisible(r)) {
        r->modeBits &= ~kFrameDrag;
        return -1;
    }
    win::SetFocus(r->gui.hwnd);
    ConfineTo(r->gui.hwnd);
    // SetCursor returns the cursor it replaces, which EndScroll puts back.
    if (VXHANDLE c = RES_LoadCursor(kSlotDrag)) g_drag.oldCursor = VXHANDLE(os::resource::SetCursor(c));
    // Held until EndScroll, so the pen and brush stay selected from one move to the next.
    g_drag.dc = bmp::GetDC(r->gui.hwnd);
    if (g_drag.dc) {
        g_drag.pen = gdi::CreatePen(0, 1, COM_GetSketchColour(&r->gui));
        g_drag.oldPen = gdi::SelectObject(g_drag.dc, g_drag.pen);
        // The empty brush leaves the inside of drawn shapes unfilled, so the page stays visible
        // under the frame.
        g_drag.oldBrush = gdi::SelectObject(g_drag.dc, gdi::GetStockObject(gdi::NULL_BRUSH));
        RNDR_WinPageReferenceScroll(r->gui.hwnd, g_drag.dc, reference, PageOf(reference), x, y);
    }
    r->modeBits |= kFrameDrag;
    return -1;
}

VX_EXPORT void VIW_RefScrollMouseMove(OBJ_Object* reference, int32_t x, int32_t y) {
    RefRecord* r = Ref(reference);
    if (!r || !g_drag.dc) return;
    if (VXHANDLE c = RES_LoadCursor(kSlotDrag)) os::resource::SetCursor(c);
    RNDR_WinPageReferenceScroll(r->gui.hwnd, g_drag.dc, reference, PageOf(reference), x, y);
}

VX_EXPORT void VIW_RefScrollMouseUp(OBJ_Object* reference) {
    RefRecord* r = Ref(reference);
    if (!r) return;
    if (g_drag.dc) {
        // The release carries no position: the frame is taken where the render data now has it and
        // handed to viw_RefApplyBand as a band. This must precede EndScroll, which clears the
        // context tested above.
        std::copy(r->render.viewBox, r->render.viewBox + 4, r->band);
        if (viw_RefApplyBand(reference, 1) != 0) MSG_DispError(-1, -1, kMsgApplyFailed, 0, 0);
    }
    EndScroll(r);
    win::InvalidateRect(r->gui.hwnd, nullptr, false);
}

// The 1 makes WM_SETCURSOR stop there. kFrameDrag covers hovering as well as dragging, so the
// cursor holds in both.
VX_EXPORT int32_t VIW_RefScrollSetCursor(OBJ_Object* reference) {
    RefRecord* r = Ref(reference);
    if (!r || !(r->modeBits & kFrameDrag)) return 0;
    if (VXHANDLE c = RES_LoadCursor(kSlotDrag)) os::resource::SetCursor(c);
    return 1;
}

// Nothing is applied to the followed window. The repaint does not set redrawPending, so it is not
// asked to be a full one.
VX_EXPORT void VIW_RefScrollCancel(OBJ_Object* reference) {
    RefRecord* r = Ref(reference);
    if (!r) return;
    EndScroll(r);
    win::InvalidateRect(r->gui.hwnd, nullptr, false);
}

VX_EXPORT int32_t VIW_RefZoomMouseDown(OBJ_Object* reference, int32_t x, int32_t y) {
    RefRecord* r = Ref(reference);
    if (!r || !CanDrag(reference, r)) return -1;
    const VXHANDLE parent = win::GetParent(r->gui.hwnd);
    if (parent && win::GetFocus() != parent) win::SetFocus(parent);
    win::SetFocus(r->gui.hwnd);
    ConfineTo(r->gui.hwnd);
    if (bmp::HDC dc = bmp::GetDC(r->gui.hwnd)) {
        // The window is refreshed before the first focus rectangle, because that one inverts
        // whatever pixels are there and must find the same ones when it is erased.
        RNDR_WinPageReferenceRefresh(r->gui.hwnd, dc, reference, PageOf(reference));
        bmp::ReleaseDC(r->gui.hwnd, dc);
    }
    // The band starts empty at the pressed point, which is also kept as the anchor for the moves.
    r->band[0] = r->band[2] = r->band[4] = x;
    r->band[1] = r->band[3] = r->band[5] = y;
    FocusRect(r);
    // With capture, this window still gets the moves and the release if the pointer is over
    // another one.
    win::SetCapture(r->gui.hwnd);
    r->modeBits |= kBand;
    return -1;
}

VX_EXPORT void VIW_RefZoomMouseMove(OBJ_Object* reference, int32_t x, int32_t y) {
    RefRecord* r = Ref(reference);
    if (!r || !(r->modeBits & kBand)) return;
    // Erases the former band, which has to happen before its corners change.
    FocusRect(r);
    // Sorted against the anchor, so the band can be drawn in any direction: pressed at 40,30 and
    // moved to 10,50 it becomes 10,30,40,50.
    r->band[0] = std::min(r->band[4], x), r->band[2] = std::max(r->band[4], x);
    r->band[1] = std::min(r->band[5], y), r->band[3] = std::max(r->band[5], y);
    FocusRect(r);
}

VX_EXPORT void VIW_RefZoomMouseUp(OBJ_Object* reference) {
    RefRecord* r = Ref(reference);
    if (!r) return;
    // Erases the band. When it cannot be applied, as after a plain click, the failure is logged
    // and the window redrawn; the mode ends in both cases.
    FocusRect(r);
    if (viw_RefApplyBand(reference, 0) != 0) {
        MSG_LogMsg(-1, kMsgApplyFailed, 0, 0);
        Redraw(r);
    }
    EndZoom(r);
}

// The band is not erased singly, as the full redraw covers it.
VX_EXPORT void VIW_RefZoomCancel(OBJ_Object* reference) {
    RefRecord* r = Ref(reference);
    if (!r) return;
    EndZoom(r);
    Redraw(r);
}

VX_EXPORT int32_t viw_RefPaletteChanged(VXHANDLE window, OBJ_Object* reference, VXHANDLE changer) {
    if (!Ref(reference)) return 1;
    FollowPalette(window, FloatingLink(reference), changer);
    return 0;
}

// Gives the window's place to checkWinCoords, which may change the four values in place, and moves
// the window only if one did change. Answers 0 only when the move itself fails.
VX_EXPORT int32_t VIW_DesktopChanged(VXHANDLE window) {
    win::Rect rc{};
    if (!window || !win::GetWindowRect(window, &rc)) return 1;
    int32_t x = rc.left, y = rc.top, w = rc.right - rc.left, h = rc.bottom - rc.top;
    const int32_t was[4] = {x, y, w, h};
    vx::later::Get().views.checkWinCoords(&x, &y, &w, &h);
    if (was[0] == x && was[1] == y && was[2] == w && was[3] == h) return 1;
    return win::SetWindowPos(window, 0, x, y, w, h, win::SWP_NOZORDER) ? 1 : 0;
}

// Procedure of the child form. It passes false for disabled, so the shared handling does not hold
// anything back here while the frame is disabled.
VX_EXPORT VXLPARAM VIW_RefWndProc(VXHANDLE window, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    OBJ_Object* reference = ObjectOf(window);
    switch (message) {
    case win::WM_DESTROY: {
        // The object was looked up on entry, so it can still be used after the registration is
        // gone.
        COM_UnregisterHWnd(window);
        if (reference) {
            if (OBJ_Object* docwin = FloatingLink(reference)) {
                if (DocwinRecord* d = Docwin(docwin)) {
                    // VIW_ReferenceWin and DestroyReferenceChild zero this field before they
                    // destroy the window; the test covers a window destroyed in another way and
                    // spares a newer child.
                    if (d->referenceChild == window) d->referenceChild = 0;
                    if (d->page) ISL_SetViewProperty(docwin, d->page, DOC_VIEW_REFERENCE_WINDOW, 0);
                }
            }
            COM_UI_Refresh(nullptr);
            VIW_DetachFromDocwin(reference, 0);
            OBJ_DestroyObjectTrace(reference, VX_HERE);
        }
        return 0;
    }
    case win::WM_PAINT:
        if (reference) return VIW_PaintRefWindow(reference), 0;
        return win::DefWindowProc(window, message, wp, lp);
    case win::WM_SYSCOMMAND: {
        // Moving or sizing the child frees the pointer; a confinement the document window
        // holds (a crop, say) must survive it.
        win::Rect clip{};
        bool clipped = false;
        win::GetClipCursor(&clip, &clipped);
        // The system's move or size loop runs inside this call, so the confinement is put back
        // only once it has ended.
        const VXLPARAM answer = RefCommonProc(window, message, wp, lp, reference, false);
        win::ClipCursor(clipped ? &clip : nullptr);
        return answer;
    }
    default: return RefCommonProc(window, message, wp, lp, reference, false);
    }
}

// Procedure of the floating form. Beyond the shared handling it keeps its place in the settings,
// keeps its caption current and holds back while the frame is disabled.
VX_EXPORT VXLPARAM VIW_ReferenceWndProc(VXHANDLE window, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    OBJ_Object* reference = ObjectOf(window);
    const bool disabled = FrameDisabled();
    switch (message) {
    case win::WM_DESTROY: {
        if (g_floating.window == window) g_floating.window = 0;
        if (reference) {
            VIW_DetachFromDocwin(reference, 0);
            COM_UnregisterHWnd(window);
            OBJ_DestroyObjectTrace(reference, VX_HERE);
        }
        win::Rect rc{};
        const CFG_InitialWindowSettings* s = Windows();
        if (s && win::GetWindowRect(window, &rc)) {
            // Stored as left, right, top, bottom, the order VIW_ReferenceWin reads: a window at
            // 100,100 of 200 by 160 is kept as 100,300,100,260.
            const int32_t rect[4] = {rc.left, rc.right, rc.top, rc.bottom};
            if (memcmp(rect, s->referenceRect, sizeof rect) != 0) {
                // The settings are read-only here, so a copy is changed and handed back, and only
                // when the place differs.
                CFG_InitialWindowSettings copy = *s;
                memcpy(copy.referenceRect, rect, sizeof rect);
                CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
            }
        }
        COM_UI_Refresh(nullptr);
        return 0;
    }
    case win::WM_PAINT:
        if (const char* caption = CFG_GetWindowName(2)) {
            // Set only when it differs, since setting the text makes the caption redraw on every
            // paint.
            if (win::GetWindowText(window) != caption) win::SetWindowText(window, caption);
        }
        if (reference) return VIW_PaintRefWindow(reference), 0;
        return win::DefWindowProc(window, message, wp, lp);
    case win::WM_CLOSE:
        if (g_floating.window == window) g_floating.window = 0;
        COM_UnregisterHWnd(window);
        if (VXHANDLE f = COM_GetFrameWnd()) win::SetFocus(f);
        return win::DefWindowProc(window, message, wp, lp);
    case VIW_PRIVATE_MESSAGE:
        if (wp == VIW_CODE_CAPTION) {
            win::InvalidateRect(window, nullptr, true);
            return 0;
        }
        return 0;
    case VIW_PRIVATE_MESSAGE + 4: return 0;  // 2228
    case win::WM_SETFOCUS:
        if (!disabled) COM_SetDialogId(207);
        return 0;
    case kDisplayChange: VIW_DesktopChanged(window); return 0;
    // Asks a dialog manager to pass all keys to this window, Escape among them.
    case kGetDlgCode: return 4;
    case win::WM_SYSCOMMAND:
    case kInitMenu:
    case kInitMenuPopup:
        // Without this the window could be moved, closed or opened by menu while a modal dialog
        // holds the frame.
        if (disabled) return 0;
        return win::DefWindowProc(window, message, wp, lp);
    default: return RefCommonProc(window, message, wp, lp, reference, disabled);
    }
}

// Makes the child and links it. It does not look for an existing one, so a caller that may have
// one must test referenceChild first, as VIW_ReferenceWin does.
VX_EXPORT int32_t viw_CreateRefChild(OBJ_Object* docwin) try {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return -1;
    win::WndClass c;
    // The class is registered at first use and found again by later calls.
    if (!win::GetClassInfo(REF_CHILD_CLASS, &c)) {
        c = win::WndClass{};
        c.proc = reinterpret_cast<win::WndProc>(&VIW_RefWndProc);
        c.name = REF_CHILD_CLASS;
        win::RegisterClassEx(c);
    }
    win::Rect cr{};
    win::GetClientRect(d->gui.hwnd, &cr);
    // Each side follows the document window between 50 and 150 pixels: an area of 800 by 90 gives
    // a child of 150 by 90.
    const int32_t w = std::clamp(int32_t(cr.right), 50, 150), h = std::clamp(int32_t(cr.bottom), 50, 150);
    const char* caption = CFG_GetWindowName(2);
    VXHANDLE child = win::CreateWindowEx(4, REF_CHILD_CLASS, caption ? caption : "", 0x54CC0000u, 0, 0, w, h,
                                         d->gui.hwnd, kChildId, 0, nullptr);
    // WM_CREATE has already run by now, so a window without an object means that making the object
    // failed, and the window is taken down again.
    OBJ_Object* reference = child ? ObjectOf(child) : nullptr;
    if (!reference) {
        if (child) win::DestroyWindow(child);
        MSG_DispError(-1, -4502, kMsgChildFailed, VXLPARAM("reference"), 0);
        return -4502;
    }
    d->referenceChild = child;
    VIW_LinkToDocwin(docwin, reference);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

VX_EXPORT int32_t VIW_ReferenceWin(void) try {
    // A toggle: the setting chooses between the floating window and the active document window's
    // child, and whichever is open is closed. Answers 0 when a window could not be made, otherwise
    // 1, also when there is no document window to act on.
    const CFG_InitialWindowSettings* s = Windows();
    if (s && s->floatingReferenceWindow) {
        if (g_floating.window) {
            const VXHANDLE w = g_floating.window;
            g_floating.window = 0;
            // Its destroy step finds the object through the registration and releases it.
            win::DestroyWindow(w);
            COM_UnregisterHWnd(w);
            return 1;
        }
        win::WndClass c;
        if (!win::GetClassInfo(REF_FLOATING_CLASS, &c)) {
            c = win::WndClass{};
            c.proc = reinterpret_cast<win::WndProc>(&VIW_ReferenceWndProc);
            c.name = REF_FLOATING_CLASS;
            win::RegisterClassEx(c);
        }
        int32_t x = 100, y = 100, w = 200, h = 160;
        // A stored place is used only if it has a width and a height; 100,300,100,260 gives x 100,
        // y 100, w 200, h 160. Otherwise the defaults above stand.
        if (s->referenceRect[1] > s->referenceRect[0] && s->referenceRect[3] > s->referenceRect[2])
            x = s->referenceRect[0], y = s->referenceRect[2], w = s->referenceRect[1] - x, h = s->referenceRect[3] - y;
        vx::later::Get().views.checkWinCoords(&x, &y, &w, &h);
        const VXHANDLE frame = COM_GetFrameWnd();
        uint32_t style = 0x80CC0000u;
        // Created visible only if the frame already is, so it does not appear ahead of it.
        if (frame && win::IsWindowVisible(frame)) style |= 0x10000000u;
        const char* caption = CFG_GetWindowName(2);
        VXHANDLE window = win::CreateWindowEx(4, REF_FLOATING_CLASS, caption ? caption : "", style, x, y, w, h, frame,
                                              0, 0, nullptr);
        // Creating the window can take the focus, so it is returned to the frame.
        if (frame) win::SetFocus(frame);
        if (!window || !ObjectOf(window)) return 0;
        g_floating.window = window;
        // Until it is linked to a document window it has no page to show.
        if (OBJ_Object* active = COM_GetActiveDocwin()) VIW_LinkRefToDocwin(active);
        win::UpdateWindow(window);
        COM_UI_Refresh(nullptr);
        return 1;
    }
    OBJ_Object* docwin = COM_GetActiveDocwin();
    DocwinRecord* d = Docwin(docwin);
    if (d) {
        if (d->referenceChild) {
            const VXHANDLE child = d->referenceChild;
            // The page's mark and the field are cleared before the window goes, so nothing still
            // points to it while its destroy step runs.
            if (d->page) ISL_SetViewProperty(docwin, d->page, DOC_VIEW_REFERENCE_WINDOW, 0);
            d->referenceChild = 0;
            win::DestroyWindow(child);
        } else if (viw_CreateRefChild(docwin) != 0) {
            MSG_LogMsg(-1, kMsgNoChild, 0, 0);
            return 0;
        } else if (d->page) {
            // Marks the page's view as having its reference window open; the destroy step of the
            // child sets it back to 0.
            ISL_SetViewProperty(docwin, d->page, DOC_VIEW_REFERENCE_WINDOW, 1);
        }
    }
    COM_UI_Refresh(docwin);
    return 1;
} VX_ON_ALLOC_FAILURE(0)

} // extern "C"

namespace vx::views {

// The input entries' reference window steps (message as the input member).
int32_t ReferenceInput(uint32_t message, OBJ_Object* reference, int32_t x, int32_t y) {
    // Chooses the step from the mode bits: an idle window starts a zoom band, and one with the
    // pointer at the frame's middle starts a scroll. Input that fits neither is answered with
    // kNotTaken.
    RefRecord* r = Ref(reference);
    if (!r) return kNotTaken;
    const uint32_t mode = r->modeBits;
    switch (message) {
    case win::WM_LBUTTONDOWN:
        if (mode == 0) return VIW_RefZoomMouseDown(reference, x, y);
        if (mode & kFrameDrag) return VIW_RefScrollMouseDown(reference, x, y);
        return kNotTaken;
    case win::WM_LBUTTONUP:
        if (mode & kBand) return VIW_RefZoomMouseUp(reference), 0;
        if (mode & kFrameDrag) return VIW_RefScrollMouseUp(reference), 0;
        return kNotTaken;
    case win::WM_MOUSEMOVE:
        // Also taken with kFrameDrag alone, so that the bit is dropped again once the pointer
        // leaves the frame's middle.
        if (mode == 0 || mode == kFrameDrag) return VIW_RefMouseMove(reference, x, y), 0;
        return kNotTaken;
    // Moves that belong to a running drag come under this combined value, which keeps them apart
    // from the hovering above.
    case 0x20000 | win::WM_MOUSEMOVE:
        if (mode & kBand) return VIW_RefZoomMouseMove(reference, x, y), 0;
        if (mode & kFrameDrag) return VIW_RefScrollMouseMove(reference, x, y), 0;
        return kNotTaken;
    case win::WM_KEYDOWN:
        // The key itself is not examined: whichever key arrives here cancels the drag in progress.
        if (mode & kBand) return VIW_RefZoomCancel(reference), 0;
        if (mode & kFrameDrag) return VIW_RefScrollCancel(reference), 0;
        return kNotTaken;
    default: return kNotTaken;
    }
}

int32_t ToggleReferenceChild(OBJ_Object* docwin) { return viw_CreateRefChild(docwin); }

void DestroyReferenceChild(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d || !d->referenceChild) return;
    const VXHANDLE child = d->referenceChild;
    // Cleared before the window is destroyed, so its destroy step finds the field already empty.
    d->referenceChild = 0;
    win::DestroyWindow(child);
}

} // namespace vx::views
