// Interactive crop: a document window in crop mode takes a dragged rectangle or a frame of
// fixed size moved over the page, confirmed in "CropVerify", and crops the page to it.
#include "views/viw/viw_internal.h"
#include "vx/viw_floating.h"
#include "vx/viw_overlays.h"

#include <algorithm>
#include <cmath>

#include "document/isl/isl_pageutil.h"
#include "objects/ui/uicfg_internal.h"
#include "os/bitmap.h"
#include "os/dialog.h"
#include "os/gdi.h"
#include "os/resource.h"
#include "os/window.h"
#include "vx/alloc_guard.h"
#include "views/csl/csl_raster_util.h"
#include "vx/cfg.h"
#include "vx/csl.h"
#include "vx/dlg.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/stubs.h"

namespace win = os::window;
namespace bmp = os::bitmap;
namespace gdi = os::gdi;

namespace vx::views {
namespace {

constexpr uint16_t kMsgMemoryStop = 1271, kMsgMemoryWarn = 1262;
constexpr MSGID kMsgDialogFailed = 1245, kMsgWideCrop = 2497;
// The first is the drag width in work units above which a free rectangle needs an extra yes before
// the dialog. The second is the side, in display pixels, of the square that limits how wide a
// fixed frame may be.
constexpr int32_t kWidestDrag = 500000, kDisplaySquare = 4096;
constexpr int32_t kSlotRectangle = 102, kSlotFrame = 103;

// Crop mode (one per process).
struct CropState {
    int32_t command = 0;
    // Borrowed from the window's raster layer and looked up again by each VIW_CropUser call. Null
    // when the page has no raster layer; the point helpers below then hand the point back
    // unconverted.
    MPL_Map* map = nullptr;
    int32_t frameW = 0, frameH = 0;  // work units
    // "drawn" is true while an inverted outline is on the screen, so it decides whether the next
    // Outline call draws or erases. "placed" belongs to the fixed frame and is set by the button
    // press; "dragging" is set by the press in both kinds of crop.
    bool fixed = false, dragging = false, placed = false, drawn = false;
    // The anchor is in page coordinates and goes through the map again at each drawing. "current"
    // changes its unit with the kind of crop: the frame's centre in work units when "fixed",
    // otherwise the cursor in window pixels.
    MPL_Point startPage{}, current{};
    int32_t slot = 0;
    // Meaningful only while "cursorSet" is true.
    VXHANDLE oldCursor = 0;
    bool cursorSet = false;
};
// VIW_CropUser fills this and sets the window's mode bit, the mouse functions move the outline,
// and the release asks Verify. LeaveCropMode resets the flags but leaves the map, the frame size
// and "fixed" for the next start to replace.
CropState g_crop;

MPL_Point WorkToPage(const MPL_Map* map, const MPL_Point& work) {
    MPL_Point p = work;
    if (map) MPL_PT_WORKtoPAGE(&work, &p, map);
    return p;
}
MPL_Point PageToWork(const MPL_Map* map, const MPL_Point& page) {
    MPL_Point w = page;
    if (map) MPL_PT_PAGEtoWORK(&page, &w, map);
    return w;
}

// The frame's corners in work units around its centre.
void FrameCorners(const MPL_Point& centre, MPL_Point* lo, MPL_Point* hi) {
    // The low side gets the rounded down half and the high side the rounded up half, so hi - lo
    // equals the frame size for odd sizes too. Centre 100 with width 5 gives 98 and 103; hi is
    // therefore one past the last pixel, and the crop itself takes 98 to 102.
    lo->x = centre.x - g_crop.frameW / 2;
    lo->y = centre.y - g_crop.frameH / 2;
    hi->x = centre.x + (g_crop.frameW + 1) / 2;
    hi->y = centre.y + (g_crop.frameH + 1) / 2;
}

// The outline drawn in NOT-XOR, so that drawing it twice erases it; the final one is
// inverted inside as well.
void Outline(DocwinRecord* d, bool final) {
    const SketchDC sketch(d->gui.hwnd);
    const bmp::HDC dc = sketch.dc();
    if (!dc) return;
    MPL_Point a{}, b{};
    if (g_crop.fixed) {
        MPL_Point lo{}, hi{};
        FrameCorners(g_crop.current, &lo, &hi);
        a = WorkToWin(g_crop.map, lo);
        b = WorkToWin(g_crop.map, hi);
    } else {
        a = WorkToWin(g_crop.map, PageToWork(g_crop.map, g_crop.startPage));
        // Already in window pixels in rectangle mode, so it must not pass through the map as the
        // anchor does.
        b = g_crop.current;
    }
    // The fifth point closes the box. A GDI polyline leaves out its last pixel, so the starting
    // corner is inverted once and not twice.
    const gdi::Point box[5] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
    gdi::Polyline(dc, box, 5);
    if (g_crop.fixed) {
        gdi::MoveToEx(dc, a.x, a.y, nullptr), gdi::LineTo(dc, b.x, b.y);
        gdi::MoveToEx(dc, b.x, a.y, nullptr), gdi::LineTo(dc, a.x, b.y);
    }
    if (final) {
        // A drag up or to the left puts b before a, while InvertRect needs ordered edges: corners
        // (300,200) and (100,50) become 100, 50, 300, 200.
        const gdi::Rect r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        gdi::InvertRect(dc, &r);
    }
}
void Toggle(DocwinRecord* d) {
    Outline(d, false);
    g_crop.drawn = !g_crop.drawn;
}
void Erase(DocwinRecord* d) {
    // Erasing is a second drawing with the same coordinates. Callers must therefore erase before
    // they change "current", or the old outline stays on the screen and a stray one is added.
    if (g_crop.drawn) Toggle(d);
}

// The slot is recorded even if the cursor cannot be loaded, since VIW_CropCursorSlot and CropState
// report it. Slot 0 leaves the present cursor alone.
void SetModeCursor(int32_t slot) {
    g_crop.slot = slot;
    if (!slot) return;
    if (VXHANDLE c = RES_LoadCursor(slot)) {
        const VXHANDLE old = VXHANDLE(os::resource::SetCursor(c));
        // Saved on the first change only. After an "adjust" answer this runs again while the crop
        // cursor is showing, and saving that one would make LeaveCropMode restore the crop cursor.
        if (!g_crop.cursorSet) g_crop.oldCursor = old;
        g_crop.cursorSet = true;
    }
}

void CompanionShown(DocwinRecord* d, OBJ_Object* docwin, bool shown) {
    if (const VXHANDLE c = VXHANDLE(VIW_GetProperty(docwin, 118)); c && d->reference)
        win::ShowWindow(c, shown ? win::SW_SHOW : win::SW_HIDE);
}

// Does not free the cursor from the window; each caller calls ClipCursor(nullptr) first. The mode
// bits are cleared before the refresh, so the user interface is brought up to date with the mode
// already ended.
void LeaveCropMode(DocwinRecord* d, OBJ_Object* docwin) {
    d->modeBits = 0;
    CompanionShown(d, docwin, true);
    COM_UI_Refresh(docwin);
    if (g_crop.cursorSet) os::resource::SetCursor(g_crop.oldCursor);
    g_crop.cursorSet = false;
    g_crop.slot = 0;
    g_crop.dragging = g_crop.placed = g_crop.drawn = false;
}

VXLPARAM VerifyProc(VXHANDLE dialog, uint32_t message, VXWPARAM wp, VXLPARAM) {
    switch (message) {
    case 0x0110 /* WM_INITDIALOG */: {
        const auto set = SetMessageText;
        set(dialog, 189);
        set(win::GetDlgItem(dialog, 1030), 190);
        set(win::GetDlgItem(dialog, 1), 377);
        set(win::GetDlgItem(dialog, 2), 151);
        set(win::GetDlgItem(dialog, 1031), 188);
        set(win::GetDlgItem(dialog, 9), 314);
        COM_SetDialogId(1116);
        if (!COM_HelpIDExists(1116)) {
            win::ShowWindow(win::GetDlgItem(dialog, 9), win::SW_HIDE);
            // Disabled as well as hidden, because a hidden button can still be reached by its
            // keyboard shortcut.
            win::EnableWindow(win::GetDlgItem(dialog, 9), false);
        }
        return 1;
    }
    case win::WM_COMMAND:
        // The low word is the control's id. The dialog's result is not that id: button 1 ends with
        // 2 (crop), button 1031 with 1 (adjust), and button 2, which Escape also sends, with 0.
        switch (wp & 0xFFFF) {
        case 1: os::dialog::EndDialog(dialog, 2); return 1;
        case 2: os::dialog::EndDialog(dialog, 0); return 1;
        case 1031: os::dialog::EndDialog(dialog, 1); return 1;
        case 9: win::PostMessage(COM_GetFrameWnd(), VIW_PRIVATE_MESSAGE, 60, 0); return 1;
        default: return 0;
        }
    default: return 0;
    }
}

// 2 crop, 1 adjust, 0 cancel. A dialog that cannot be made is a cancel: taken as adjust it
// would keep the user confined in crop mode with no way to answer.
int32_t Verify(DocwinRecord* d) {
    const VXLPARAM r = DLG_DialogBoxParamUI(vx::ui::CoreModule(), "CropVerify", d->gui.hwnd, VerifyProc, 0);
    if (r == -1) {
        MSG_DispError(-1, kMsgDialogFailed, kMsgDialogFailed, VXLPARAM("CropVerify"), 0);
        return 0;
    }
    // Whatever else the dialog may return counts as a cancel, so callers need to handle just the
    // three values.
    return r == 1 || r == 2 ? int32_t(r) : 0;
}

// The rectangle holds smallest x, largest x, smallest y, largest y in page coordinates, both ends
// included; callers sort it first. When the crop yields no object, no window is opened. The result
// and the list of new windows are both released here.
void Crop(OBJ_Object* docwin, DocwinRecord* d, const int32_t* rect) {
    OBJ_Object* out = nullptr;
    OBJ_Object* target = COM_GetDocWinObject(&d->gui);
    CSL_UtilCrop(d->page, target ? target : docwin, rect, &out);
    if (out) {
        if (OBJ_Object* list = VIW_NewDocumentWindows(out, 1)) OBJ_DestroyObjectTrace(list, VX_HERE);
        OBJ_DestroyObjectTrace(out, VX_HERE);
    }
}

// The frame of a fixed-size crop: the raster's own size, or the size chosen in the dialog.
bool FrameOf(int32_t command, OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer) {
    const Header* h = layer ? HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER)))
                            : nullptr;
    // Command 1331 needs a raster header and asks nothing. Any other command that gets here goes
    // through the size dialog and needs the session settings and a map.
    if (command == 1331) {
        if (!h) return false;
        g_crop.frameW = h->width, g_crop.frameH = h->length;
        return true;
    }
    const auto* s = static_cast<const CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    if (!s || !g_crop.map) return false;
    // Starts as an inverted, empty rectangle. The differences below are taken in double because
    // INT32_MIN - INT32_MAX would overflow a 32-bit integer.
    MPL_Rect a{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    DOC_Get(page, DOC_GET_EXTENT, 0, VXLPARAM(&a));
    DLG_CropToSizeInfo info{};
    info.pageSizeId = s->cropPageSize.id;
    info.comboEntries = 117;
    // Page units are 1200 to the inch and the extent includes both ends, hence the + 1: x from 0
    // to 10199 is 10200 units, or 8.5 inches.
    const double pageWidth = (double(a.x2) - a.x1 + 1) / 1200.0, pageHeight = (double(a.y2) - a.y1 + 1) / 1200.0;
    info.startSize = {MPL_UNIT_INCH, pageWidth, pageHeight};
    info.size = {s->cropPageSize.unit, s->cropPageSize.width, s->cropPageSize.height};
    // The dialog accepts from a hundredth of the page to a hundred times the page, so an 8.5 inch
    // width allows 0.085 to 850 inches.
    info.smallestSize = {MPL_UNIT_INCH, pageWidth * 0.01, pageHeight * 0.01};
    info.largestSize = {MPL_UNIT_INCH, pageWidth * 100, pageHeight * 100};
    info.map = g_crop.map;
    if (DLG_CropToSizeDialog(&Docwin(docwin)->gui, &info) != 0) return false;
    // The settings are read through a const pointer, so a changed copy is handed back. This
    // happens before the pixel size is checked: a size refused below is still remembered for the
    // next time.
    CFG_SessionSettings copy = *s;
    copy.cropPageSize.unit = info.size.unit;
    copy.cropPageSize.width = info.size.x;
    copy.cropPageSize.height = info.size.y;
    copy.cropPageSize.id = 64;
    CFG_SetDefaults(CFG_SESSION, &copy, 0);
    // The size in inches, then pixels at the raster's resolution.
    MPL_Meas2 size = info.size, inches{MPL_UNIT_INCH, 0, 0};
    if (size.unit != MPL_UNIT_INCH) MPL_XlatMEAS2toMEAS2(&size, &inches, g_crop.map);
    else inches = size;
    const double w = inches.x * vx::pageutil::MapXRes(g_crop.map), ht = inches.y * vx::pageutil::MapYRes(g_crop.map);
    // Written as negated ranges so that NaN is refused as well. The upper bound keeps the casts to
    // int32_t defined, and a side below one pixel gives no frame. 8.5 inches at 300 per inch gives
    // 2550.
    if (!(w >= 1 && w < 1e9) || !(ht >= 1 && ht < 1e9)) return false;
    g_crop.frameW = int32_t(w), g_crop.frameH = int32_t(ht);
    if ((g_crop.map->rotation & 1) || (h && (h->rotation == 90 || h->rotation == 270)))
        std::swap(g_crop.frameW, g_crop.frameH);
    return true;
}

} // namespace

// Goes from window to display to work coordinates. Without a map the window point comes back as it
// was.
MPL_Point WinToWork(const MPL_Map* map, int32_t x, int32_t y) {
    MPL_Point w{x, y}, disp{}, work{x, y};
    MPL_PT_WINtoDISP(&w, &disp);
    if (map) MPL_PT_DISPtoWORK(&disp, &work, map);
    return work;
}
MPL_Point WorkToWin(const MPL_Map* map, const MPL_Point& work) {
    MPL_Point disp = work, w{};
    if (map) MPL_PT_WORKtoDISP(&work, &disp, map);
    MPL_PT_DISPtoWIN(&disp, &w);
    return w;
}

void FitCropFrame(int32_t* w, int32_t* h, int32_t widest) {
    // Only the width is limited; the height follows in proportion. A frame of 10000 by 5000 with
    // widest 4096 becomes 4096 by 2048. The height is computed first, while *w still holds the old
    // width, and in 64 bits so that the product cannot overflow.
    if (*w <= widest || *w <= 0 || widest <= 0) return;
    *h = int32_t(int64_t(*h) * widest / *w);
    *w = widest;
}

CropView CropState() {
    // A copy taken at the moment of the call; later mouse moves do not show in it.
    return CropView{g_crop.frameW, g_crop.frameH, g_crop.fixed, g_crop.dragging, g_crop.slot};
}

int32_t CropOverlayInput(int32_t step, OBJ_Object* docwin, int32_t x, int32_t y) {
    switch (step) {
    case OVERLAY_DOWN: return VIW_CropLeftMouseDown(docwin, x, y);
    case OVERLAY_MOVE: return VIW_CropMouseMove(docwin, x, y);
    case OVERLAY_UP: return VIW_CropLeftMouseUp(docwin, x, y);
    case OVERLAY_CANCEL: VIW_CropCancel(docwin); return 0;
    default: return 0;
    }
}

} // namespace vx::views

using namespace vx::views;

extern "C" {

// Works as a switch: a call while the window is in crop mode ends the mode, whatever the command.
// The result is 0 for a start, an end and a memory stop alike; -2 says that no frame size was
// settled and nothing began.
VX_EXPORT int32_t VIW_CropUser(OBJ_Object* docwin, OBJ_Object* page, int32_t command) try {
    constexpr int32_t kNotStarted = -2;
    DocwinRecord* d = Docwin(docwin);
    if (!d) return 0;
    if (!page) page = d->page;
    OBJ_Object* layer = page ? RasterLayerOf(docwin, page) : nullptr;
    g_crop.map = layer ? LayerMap(docwin, layer) : nullptr;
    g_crop.placed = g_crop.drawn = false;
    g_crop.command = command;
    if (COM_MemoryCheckKB(kMsgMemoryStop, kMsgMemoryWarn, 0) == -1) return 0;
    if (d->modeBits & VIW_MODE_DESKEW) VIW_DeskewCancel(docwin);
    if (d->modeBits & VIW_MODE_EDIT_TOOL)
        EDT_DeselectTool(&d->gui, reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER)));
    // Read after the other modes have been ended, because ending them can change modeBits.
    const bool on = (d->modeBits & VIW_MODE_CROP) != 0;
    int32_t slot = 0;
    g_crop.fixed = false;
    if (!on) {
        switch (command) {
        case 1330: slot = kSlotRectangle; break;
        case 1331:
        case 1335:
            // No frame (the size dialog cancelled): nothing starts, and the caller hears so.
            if (!FrameOf(command, docwin, page, layer)) return kNotStarted;
            g_crop.fixed = true;
            slot = kSlotFrame;
            break;
        default: break;
        }
    }
    if (g_crop.fixed && g_crop.map) {
        if (g_crop.map->rotation & 1) std::swap(g_crop.frameW, g_crop.frameH);
        // Finds how many work units 4096 display pixels cover at the present scale. If the square
        // maps to 0..8191, the limit is 8192. The absolute value allows for a map that reverses
        // the direction.
        MPL_Rect square{0, kDisplaySquare - 1, 0, kDisplaySquare - 1}, work{};
        MPL_DISPtoWORK(&square, &work, g_crop.map);
        FitCropFrame(&g_crop.frameW, &g_crop.frameH, std::abs(work.x2 - work.x1) + 1);
    }
    if (on) {
        win::ClipCursor(nullptr);
        LeaveCropMode(d, docwin);
        win::InvalidateRect(d->gui.hwnd, nullptr, false);
        return 0;
    }
    // Crop mode is the window's whole mode: an armed zoom band would otherwise take the moves
    // and the release that the crop needs.
    d->modeBits = VIW_MODE_CROP;
    // Keeps the cursor inside the window until a release or a cancel frees it with
    // ClipCursor(nullptr).
    COM_LockCurInWindow(d->gui.hwnd);
    if (VIW_GetProperty(docwin, 150) == 1) CompanionShown(d, docwin, false);
    // The window system makes paint messages from invalid areas: invalidate, never post one.
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
    SetModeCursor(slot);
    return 0;
} VX_ON_ALLOC_FAILURE(0)

VX_EXPORT int32_t VIW_CropLeftMouseDown(OBJ_Object* docwin, int32_t x, int32_t y) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return 0;
    if (g_crop.fixed) {
        // Further presses are ignored until the release has dealt with the placed frame.
        if (g_crop.placed) return 0;
        Erase(d);
        g_crop.current = WinToWork(g_crop.map, x, y);
        g_crop.placed = true;
        Toggle(d);
    } else {
        if (g_crop.dragging) return 0;
        // Nothing is drawn at the press; the first move draws the rectangle.
        g_crop.startPage = WorkToPage(g_crop.map, WinToWork(g_crop.map, x, y));
        g_crop.current = MPL_Point{x, y};
    }
    COM_StatusCursor(&d->gui, x, y);
    g_crop.dragging = true;
    return 0;
}

VX_EXPORT int32_t VIW_CropMouseMove(OBJ_Object* docwin, int32_t x, int32_t y) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return 0;
    // A fixed frame follows the cursor even with no button down, while a rectangle follows only
    // between press and release.
    if (g_crop.fixed) {
        Erase(d);
        g_crop.current = WinToWork(g_crop.map, x, y);
        Toggle(d);
        COM_StatusCursor(&d->gui, x, y);
    } else if (g_crop.dragging) {
        Erase(d);
        g_crop.current = MPL_Point{x, y};
        Toggle(d);
        COM_StatusCursor(&d->gui, x, y);
    }
    // Runs for moves without a drag too, so a linked detail window keeps showing the place under
    // the cursor.
    DTL_SetCursorPsn(docwin, x, y);
    return 0;
}

VX_EXPORT int32_t VIW_CropLeftMouseUp(OBJ_Object* docwin, int32_t x, int32_t y) try {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return 0;
    if (g_crop.fixed) {
        // The cursor must be free before the dialog opens, or the user might not reach its
        // buttons. The "adjust" answer confines it again.
        win::ClipCursor(nullptr);
        COM_StatusCursor(&d->gui, x, y);
        Erase(d);
        g_crop.current = WinToWork(g_crop.map, x, y);
        // Drawn with its inside inverted, so the user sees the area while answering. It is not
        // erased by a second drawing: "drawn" is cleared below and the invalidated window paints
        // over it.
        Outline(d, true);
        const int32_t r = Verify(d);
        if (r == 1) {
            COM_LockCurInWindow(d->gui.hwnd);
            SetModeCursor(kSlotFrame);
        } else {
            if (r == 2) {
                MPL_Point lo{}, hi{};
                FrameCorners(g_crop.current, &lo, &hi);
                // Built from the frame size with both ends included, not from hi, which lies one
                // past the end. The conversion to the page may reverse an axis, so the result is
                // sorted before it is used.
                MPL_Rect work{lo.x, lo.x + g_crop.frameW - 1, lo.y, lo.y + g_crop.frameH - 1}, p{};
                MPL_WORKtoPAGE(&work, &p, g_crop.map);
                const int32_t rect[4] = {std::min(p.x1, p.x2), std::max(p.x1, p.x2), std::min(p.y1, p.y2),
                                         std::max(p.y1, p.y2)};
                Crop(docwin, d, rect);
            }
            LeaveCropMode(d, docwin);
        }
        g_crop.drawn = false;
        win::InvalidateRect(d->gui.hwnd, nullptr, false);
        win::UpdateWindow(d->gui.hwnd);
        g_crop.placed = false;
        g_crop.dragging = false;
        return 0;
    }
    // A release with no press before it is ignored here.
    if (!g_crop.dragging) return 0;
    win::ClipCursor(nullptr);
    COM_StatusCursor(&d->gui, x, y);
    Erase(d);
    g_crop.current = MPL_Point{x, y};
    Outline(d, true);
    g_crop.drawn = false;
    const MPL_Point start = PageToWork(g_crop.map, g_crop.startPage), end = WinToWork(g_crop.map, x, y);
    // Taken in 64 bits, since the difference of two 32-bit coordinates can overflow. Only the
    // width is checked.
    const int64_t wide = std::llabs(int64_t(end.x) - start.x);
    int32_t r = 0;
    if (wide > kWidestDrag &&
        MSG_DispWarning(-1, kMsgWideCrop, kMsgWideCrop, VXLPARAM(int32_t(std::min<int64_t>(wide, INT32_MAX))),
                        VXLPARAM(kWidestDrag)) != 1) {
        // Refusing the warning counts as a cancel: the dialog is not shown and crop mode ends.
        r = 0;
    } else {
        r = Verify(d);
    }
    if (r == 1) {
        COM_LockCurInWindow(d->gui.hwnd);
        SetModeCursor(kSlotRectangle);
        // The mode goes on, and the next press starts a new rectangle with a new anchor.
        g_crop.dragging = false;
    } else {
        if (r == 2) {
            // Any drag direction works because the corners are sorted: from (900,700) to (300,200)
            // gives 300, 900, 200, 700.
            const MPL_Point a = g_crop.startPage, b = WorkToPage(g_crop.map, end);
            const int32_t rect[4] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
            Crop(docwin, d, rect);
        }
        LeaveCropMode(d, docwin);
    }
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
    return 0;
} VX_ON_ALLOC_FAILURE(0)

VX_EXPORT int32_t VIW_CropPaint(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return 0;
    // The repaint has covered the outline, so the flag is cleared before Toggle. Left true, it
    // would flip to false with an outline on the screen, and the next move would not erase it.
    g_crop.drawn = false;
    if ((g_crop.fixed && g_crop.placed) || (!g_crop.fixed && g_crop.dragging)) Toggle(d);
    return 0;
}

VX_EXPORT void VIW_CropCancel(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    win::ClipCursor(nullptr);
    LeaveCropMode(d, docwin);
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
    g_crop.dragging = false;
}

// Zero once crop mode has been left.
VX_EXPORT int32_t VIW_CropCursorSlot(void) { return g_crop.slot; }

} // extern "C"
