// Interactive deskew: the "Deskew" dialog with a typed, measured or drawn angle, and the
// window's line mode in which two clicks show a feature that should be upright or level.
#include "views/viw/viw_internal.h"
#include "vx/viw_floating.h"
#include "vx/viw_overlays.h"

#include <cmath>
#include <cstring>
#include <string>

#include "document/isl/isl_pageutil.h"
#include "objects/ui/uicfg_internal.h"
#include "os/bitmap.h"
#include "os/dialog.h"
#include "os/gdi.h"
#include "os/resource.h"
#include "os/window.h"
#include "vx/alloc_guard.h"
#include "views/csl/csl_raster_util.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/sel_num.h"
#include "vx/stubs.h"

namespace win = os::window;
namespace bmp = os::bitmap;
namespace gdi = os::gdi;

namespace vx::views {
namespace {

// Returned for a move before the first click, so the caller can tell that the line mode did not
// use it.
constexpr int32_t kNotTaken = -7301;
constexpr uint16_t kMsgMemoryStop = 1271, kMsgMemoryWarn = 1262;
constexpr MSGID kMsgDialogFailed = 1245, kMsgTooSteep = 2484, kMsgNoLine = 2545, kMsgZero = 2609;
constexpr int32_t kCodeTooSteep = -4577, kCodeNoLine = -4578;
constexpr int32_t kEdit = 131, kLargestText = 134;
constexpr int32_t kSlotLine = 102;
constexpr double kPi = 3.14159265358979323846;

// The deskew in progress (one per process).
struct DeskewState {
    OBJ_Object* docwin = nullptr;
    OBJ_Object* page = nullptr;
    // Degrees. It fills the edit field when the dialog opens. For the "draw a line" button it
    // carries the largest angle from the dialog to OpenDialog for a moment.
    float angle = 0;
    // Set when the dialog is cancelled; VIW_DeskewAngle then reports 360 instead of the angle.
    bool noAngle = false;
    // The steepest angle allowed, asked for each time the dialog opens.
    double largest = 0;
    // The line mode.
    double startAngle = 0;
    MPL_Point p1{}, p2{};  // work units
    MPL_Map* map = nullptr;
    // "first" means that the first point is set and the line follows the cursor. "drawn" means
    // that an inverted line is on the screen.
    bool first = false, drawn = false;
    VXHANDLE oldCursor = 0;
    bool cursorSet = false;
};
DeskewState g_deskew;

std::string Fixed2(double v) {
    char text[64] = {};
    SEL_OS_ftoa(text, sizeof text, v, -2);
    return text;
}


void Outline(DocwinRecord* d) {
    const SketchDC sketch(d->gui.hwnd);
    const bmp::HDC dc = sketch.dc();
    if (!dc) return;
    const MPL_Point& p1 = g_deskew.p1;
    const MPL_Point& p2 = g_deskew.p2;
    // The third corner of the triangle, on the level of one end and straight above or below the
    // other. From (100,100) to (40,300) it is (40,100); from (100,100) to (160,300) it is
    // (100,300).
    const MPL_Point corner = p2.x < p1.x ? MPL_Point{p2.x, p1.y} : MPL_Point{p1.x, p2.y};
    const MPL_Point a = WorkToWin(g_deskew.map, p1), b = WorkToWin(g_deskew.map, p2),
                    c = WorkToWin(g_deskew.map, corner);
    // The line and the two legs of its right angle, each pixel drawn once.
    const gdi::Point path[4] = {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {a.x, a.y}};
    gdi::Polyline(dc, path, 4);
    // Drawing flips the flag here, so Erase needs only a second call. Without a device context the
    // function returns earlier and the flag stays true to the screen.
    g_deskew.drawn = !g_deskew.drawn;
}
void Erase(DocwinRecord* d) {
    // Must run before p1 or p2 changes, because the second drawing erases only when it covers the
    // same pixels.
    if (g_deskew.drawn) Outline(d);
}

void CompanionShown(DocwinRecord* d, OBJ_Object* docwin, bool shown) {
    if (const VXHANDLE c = VXHANDLE(VIW_GetProperty(docwin, 118)); c && d->reference)
        win::ShowWindow(c, shown ? win::SW_SHOW : win::SW_HIDE);
}

// Leaves the cursor's confinement and the status anchor alone; the second click and
// VIW_DeskewCancel release both before they call this.
void LeaveLineMode(DocwinRecord* d, OBJ_Object* docwin) {
    d->modeBits = 0;
    CompanionShown(d, docwin, true);
    COM_UI_Refresh(docwin);
    if (g_deskew.cursorSet) os::resource::SetCursor(g_deskew.oldCursor);
    g_deskew.cursorSet = false;
    g_deskew.first = g_deskew.drawn = false;
}

void StartLineMode(OBJ_Object* docwin, double startAngle) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    // A start while the line mode is on ends it instead.
    if (d->modeBits & VIW_MODE_DESKEW) {
        LeaveLineMode(d, docwin);
        win::InvalidateRect(d->gui.hwnd, nullptr, false);
        return;
    }
    // The line mode is the window's whole mode, as crop mode is: an armed zoom band would take
    // its clicks.
    d->modeBits = VIW_MODE_DESKEW;
    // Despite its name this is the limit for the drawn line: OpenDialog passes the largest angle,
    // and the second click hands it to DeskewLineAngle as such.
    g_deskew.startAngle = startAngle;
    g_deskew.p1 = g_deskew.p2 = MPL_Point{};
    g_deskew.first = g_deskew.drawn = false;
    OBJ_Object* layer = d->page ? RasterLayerOf(docwin, d->page) : nullptr;
    g_deskew.map = layer ? LayerMap(docwin, layer) : nullptr;
    CompanionShown(d, docwin, false);
    // If the cursor cannot be loaded the mode works with the present one, and cursorSet stays
    // false so that nothing is restored later.
    if (VXHANDLE c = RES_LoadCursor(kSlotLine)) {
        g_deskew.oldCursor = VXHANDLE(os::resource::SetCursor(c));
        g_deskew.cursorSet = true;
    }
}

void SetEdit(VXHANDLE dialog, double v) { win::SetWindowText(win::GetDlgItem(dialog, kEdit), Fixed2(v).c_str()); }

std::string EditText(VXHANDLE dialog) {
    char text[64] = {};
    os::dialog::GetDlgItemText(dialog, kEdit, text, sizeof text);
    return text;
}

// The measured angle as the automatic deskew corrects it; false when nothing was measured.
bool Measure(double* out) {
    OBJ_Object* layer = g_deskew.page ? RasterLayerOf(g_deskew.docwin, g_deskew.page) : nullptr;
    const MPL_Map* map = layer ? LayerMap(g_deskew.docwin, layer) : nullptr;
    if (!map) return false;
    const double xres = vx::pageutil::MapXRes(map), yres = vx::pageutil::MapYRes(map);
    // The negated tests refuse NaN as well as zero, so the ratio below is a proper number. It
    // tells the measurement how far the pixels are from square: 200 by 100 per inch gives 0.5.
    if (!(xres > 0) || !(yres > 0)) return false;
    double a = 0;
    if (ISL_PageDeskewGuess(&a, g_deskew.largest, layer, yres / xres) != 0 || !std::isfinite(a)) return false;
    // The measured slant is turned into its correction by changing the sign; bit 4 of the map's
    // compRotation changes it back.
    a = -a;
    if (map->compRotation & 4) a = -a;
    // Moves the value away from zero by half of its second decimal place, the last one shown:
    // 1.234 becomes 1.239 and -1.234 becomes -1.239.
    if (a != 0) a += a > 0 ? 0.005 : -0.005;
    *out = a;
    return true;
}

// False keeps the dialog open for another try. True means that the deskew was attempted, even if
// it gave no object and no window was opened.
bool Deskew(VXHANDLE dialog) {
    const double v = ParseDeskewAngle(EditText(dialog).c_str());
    g_deskew.noAngle = false;
    // The number as understood is written back, so the user sees what was read from the text.
    SetEdit(dialog, v);
    // The small allowance keeps a value typed at the limit from failing through rounding. The
    // HUGE_VAL that ParseDeskewAngle gives for a non-finite number fails here.
    if (!(std::fabs(v) <= g_deskew.largest + 0.001)) {
        const std::string m = Fixed2(g_deskew.largest);
        MSG_DispError(-1, kCodeTooSteep, kMsgTooSteep, VXLPARAM(m.c_str()), 0);
        return false;
    }
    if (v == 0) {
        MSG_DispError(-1, kMsgZero, kMsgZero, 0, 0);
        return false;
    }
    g_deskew.angle = float(v);
    OBJ_Object* out = nullptr;
    UtilServices().deskew(g_deskew.page, g_deskew.docwin, v, &out);
    if (out) {
        if (OBJ_Object* list = VIW_NewDocumentWindows(out, 1)) OBJ_DestroyObjectTrace(list, VX_HERE);
        OBJ_DestroyObjectTrace(out, VX_HERE);
    }
    return true;
}

// Ends with 1 after a deskew, 0 for a cancel and 2 to draw a line. It exchanges data with
// OpenDialog through g_deskew, not through the dialog parameter.
VXLPARAM DeskewProc(VXHANDLE dialog, uint32_t message, VXWPARAM wp, VXLPARAM) {
    switch (message) {
    case 0x0110 /* WM_INITDIALOG */: {
        const auto set = SetMessageText;
        set(dialog, 196);
        set(win::GetDlgItem(dialog, 1), 377);
        set(win::GetDlgItem(dialog, 2), 151);
        set(win::GetDlgItem(dialog, 9), 314);
        set(win::GetDlgItem(dialog, 136), 191);
        set(win::GetDlgItem(dialog, 135), 192);
        set(win::GetDlgItem(dialog, 132), 194);
        set(win::GetDlgItem(dialog, 133), 195);
        double largest = 0;
        // If the limit cannot be found it becomes 0, and Deskew then refuses any angle beyond its
        // small allowance.
        if (ISL_PageDeskewMaxAngle(g_deskew.docwin, g_deskew.page, &largest) != 0 || !std::isfinite(largest))
            largest = 0;
        g_deskew.largest = largest;
        char label[256] = {};
        MSG_LoadStringEx(0, 193, label, sizeof label);
        win::SetWindowText(win::GetDlgItem(dialog, kLargestText), (std::string(label) + " " + Fixed2(largest)).c_str());
        SetEdit(dialog, g_deskew.angle);
        COM_SetDialogId(1114);
        if (!COM_HelpIDExists(1114)) {
            win::ShowWindow(win::GetDlgItem(dialog, 9), win::SW_HIDE);
            win::EnableWindow(win::GetDlgItem(dialog, 9), false);
        }
        return 1;
    }
    case win::WM_COMMAND:
        switch (wp & 0xFFFF) {
        case 1:
            if (Deskew(dialog)) os::dialog::EndDialog(dialog, 1);
            return 1;
        case 2:
            g_deskew.angle = 0;
            g_deskew.noAngle = true;
            os::dialog::EndDialog(dialog, 0);
            return 1;
        case 9: win::PostMessage(COM_GetFrameWnd(), VIW_PRIVATE_MESSAGE, 60, 0); return 1;
        case 132:
            // The limit travels in "angle" because the dialog's result only says which button was
            // pressed.
            g_deskew.angle = float(g_deskew.largest);
            os::dialog::EndDialog(dialog, 2);
            return 1;
        case 133: {
            double a = 0;
            // When nothing could be measured the field keeps its text, and the angle is read from
            // that.
            if (Measure(&a)) SetEdit(dialog, a);
            g_deskew.angle = float(ParseDeskewAngle(EditText(dialog).c_str()));
            return 1;
        }
        default: return 0;
        }
    default: return 0;
    }
}

int32_t OpenDialog(OBJ_Object* docwin, double angle) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return 0;
    if (COM_MemoryCheckKB(kMsgMemoryStop, kMsgMemoryWarn, 1800) == -1) return 0;
    // Set before the dialog is made, since its WM_INITDIALOG handler already reads the window, the
    // page and the angle.
    g_deskew.docwin = docwin;
    g_deskew.page = d->page;
    g_deskew.angle = float(angle);
    g_deskew.noAngle = false;
    if (d->modeBits & VIW_MODE_CROP) VIW_CropCancel(docwin);
    if (d->modeBits & VIW_MODE_EDIT_TOOL)
        EDT_DeselectTool(&d->gui, reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, d->page, DOC_VIEW_ACTIVE_EDIT_LAYER)));
    const VXLPARAM r = DLG_DialogBoxParamUI(vx::ui::CoreModule(), "Deskew", d->gui.hwnd, DeskewProc, 0);
    if (r == -1) {
        MSG_DispError(-1, kMsgDialogFailed, kMsgDialogFailed, VXLPARAM("Deskew"), 0);
        return kMsgDialogFailed;
    }
    if (r == 2) {
        // The line mode starts after the dialog has closed, as its clicks go to the document
        // window.
        StartLineMode(docwin, g_deskew.angle);
        // It held the limit, not an angle the user chose, so VIW_DeskewAngle must not report it.
        g_deskew.angle = 0;
    }
    return 0;
}

} // namespace

double ParseDeskewAngle(const char* text) {
    std::string s;
    // Spaces are dropped wherever they stand, so "- 1 . 5" reads as -1.5. A null text is treated
    // as an empty one.
    for (const char* p = text; p && *p; ++p)
        if (*p != ' ') s += *p;
    double v = 0;
    SEL_OS_atof(s.c_str(), &v);
    return std::isfinite(v) ? v : HUGE_VAL;
}

// Returns the correcting angle in degrees for a line that should be upright or level, or an error
// code with *angle left at 0. The line is tried as upright first, then as level. A slant equal to
// the limit is already too much.
int32_t DeskewLineAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double largest, double* angle) {
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    *angle = 0;
    if (dx == 0 && dy == 0) {
        MSG_DispError(-1, kCodeNoLine, kMsgNoLine, 0, 0);
        return kCodeNoLine;
    }
    // Measured from the vertical: dx 10 and dy 100 give about 5.71, and the result is -5.71. The
    // case dy = 0 is set to 90 to avoid the division.
    double a = dx == 0 ? 0.0 : dy == 0 ? 90.0 : std::atan(dx / dy) * 180.0 / kPi;
    if (a > 90) a -= 180;
    if (std::fabs(a) >= largest) {
        // Too far from upright, so the slant from the horizontal is taken. With a limit of 20, dx
        // 100 and dy 10 give 84.29, which becomes -5.71 and returns 5.71. A 45 degree line fails
        // both tests.
        a = a >= 0 ? -(90 - a) : a + 90;
        if (std::fabs(a) >= largest) {
            const std::string m = Fixed2(largest);
            MSG_DispError(-1, kCodeTooSteep, kMsgTooSteep, VXLPARAM(m.c_str()), 0);
            return kCodeTooSteep;
        }
    }
    *angle = a != 0 ? -a : a;
    return 0;
}

int32_t DeskewOverlayInput(int32_t step, OBJ_Object* docwin, int32_t x, int32_t y) {
    switch (step) {
    case OVERLAY_DOWN: return VIW_DeskewLeftMouseDown(docwin, x, y);
    case OVERLAY_MOVE: return VIW_DeskewMouseMove(docwin, x, y);
    case OVERLAY_CANCEL: VIW_DeskewCancel(docwin); return 0;
    // Button releases have no case of their own, because the line is made by two clicks and not by
    // a drag.
    default: return 0;
    }
}

} // namespace vx::views

using namespace vx::views;

extern "C" {

VX_EXPORT int32_t VIW_DeskewUI(OBJ_Object* docwin, OBJ_Object*) try {
    return OpenDialog(docwin, 0.0);
} VX_ON_ALLOC_FAILURE(0)

VX_EXPORT double* VIW_DeskewAngle(double* out) {
    if (out) *out = g_deskew.noAngle ? 360.0 : double(g_deskew.angle);
    return out;
}

VX_EXPORT int32_t VIW_DeskewLeftMouseDown(OBJ_Object* docwin, int32_t x, int32_t y) try {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return 0;
    if (!g_deskew.first) {
        COM_ClipDrawingArea(&d->gui);
        g_deskew.p1 = g_deskew.p2 = WinToWork(g_deskew.map, x, y);
        // Draws a line of no length, which sets "drawn" and gives the first move something to
        // erase.
        Outline(d);
        MPL_Point page = g_deskew.p1;
        if (g_deskew.map) MPL_PT_WORKtoPAGE(&g_deskew.p1, &page, g_deskew.map);
        COM_SetAnchor(&d->gui, page.x, page.y);
        COM_StatusCursor(&d->gui, x, y);
        g_deskew.first = true;
        return 0;
    }
    COM_StatusCursor(&d->gui, x, y);
    Erase(d);
    g_deskew.p2 = WinToWork(g_deskew.map, x, y);
    double angle = 0;
    // An error leaves the first point in place, and the next click tries another end for the same
    // line.
    if (DeskewLineAngle(g_deskew.p1.x, g_deskew.p1.y, g_deskew.p2.x, g_deskew.p2.y, g_deskew.startAngle, &angle) == 0) {
        win::ClipCursor(nullptr);
        COM_ResetAnchor(&d->gui);
        // The mode is left before the dialog opens, because the dialog may start a new line mode
        // that a later call would end at once. The angle appears in the edit field for the user to
        // confirm.
        LeaveLineMode(d, docwin);
        OpenDialog(docwin, angle);
    } else {
        Outline(d);
    }
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
    return 0;
} VX_ON_ALLOC_FAILURE(0)

VX_EXPORT int32_t VIW_DeskewMouseMove(OBJ_Object* docwin, int32_t x, int32_t y) {
    DocwinRecord* d = Docwin(docwin);
    // Before the first click there is no line to stretch, so the move is given back to the caller.
    if (!d || !g_deskew.first) return kNotTaken;
    Erase(d);
    g_deskew.p2 = WinToWork(g_deskew.map, x, y);
    Outline(d);
    COM_StatusCursor(&d->gui, x, y);
    DTL_SetCursorPsn(docwin, x, y);
    return 0;
}

VX_EXPORT void VIW_DeskewPaint(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    // The line was painted over, so it counts as not drawn; Outline then draws it and sets the
    // flag again.
    g_deskew.drawn = false;
    if (g_deskew.first) Outline(d);
}

VX_EXPORT void VIW_DeskewCancel(OBJ_Object* docwin) try {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    win::ClipCursor(nullptr);
    COM_ResetAnchor(&d->gui);
    LeaveLineMode(d, docwin);
    // Cancelling the line goes back to the dialog with angle 0; the deskew as a whole is given up
    // from there.
    OpenDialog(docwin, 0.0);
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
} VX_ON_ALLOC_FAILURE()

} // extern "C"
