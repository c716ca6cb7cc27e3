// The current tool and edit element kind of a document window, and the layer and grid moves
// that run in a window outside the edit tools, each confirmed in "MOVEVERIFY".
#include "views/viw/viw_internal.h"

#include <cstdio>

#include "objects/ui/uicfg_internal.h"
#include "os/bitmap.h"
#include "os/dialog.h"
#include "os/gdi.h"
#include "os/resource.h"
#include "os/window.h"
#include "vx/later.h"
#include "vx/viw_floating.h"
#include "vx/cfg.h"
#include "vx/csl_handlers.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

namespace win = os::window;
namespace bmp = os::bitmap;
namespace gdi = os::gdi;

namespace vx::views {
namespace {

// VIW_GetCurrentTool returns the first value for a window without a document record. The second is
// a placeholder in tool2D that makes the same function report groupTool instead.
constexpr int32_t kNotDocwinTool = 1562, kGroupTool = 1284;
// kMsgDialogFailed is both the error message and the value MoveVerify returns on failure; it can't
// be mistaken for the dialog's own answers 0, 1 and 2.
constexpr MSGID kMsgDialogFailed = 1245, kMsgLayerBase = 2538, kMsgGridBase = 2522;

// The move in progress (one per process).
struct MoveState {
    // Layer moves only: the next button release picks the base point. Up ignores it for grid
    // moves.
    bool awaitingBase = true;
    // The line from base to target is live: mouse moves drag it, MovePaint redraws it, and a
    // release asks for confirmation.
    bool band = false;
    OBJ_Object* layer = nullptr;
    // Held in page coordinates and converted again for each drawing, so the points stay on the
    // same spot of the page if the display parameters change.
    MPL_Point base{}, target{};
    int32_t kind = 0;  // 1 layer, 2 grid
    int32_t answer = 0;
    // The cursor before the move's cross, given back when the mode ends.
    bool cursorSaved = false;
    os::Handle savedCursor = 0;
};
MoveState g_move;

// Null when there is no page, so callers test the result before converting with it.
SEL_DSP* DisplayOf(OBJ_Object* docwin, OBJ_Object* page) {
    return page ? reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS)) : nullptr;
}

// Goes from window to display to page coordinates. Without display parameters the window
// coordinates come back unchanged.
MPL_Point ToPage(OBJ_Object* docwin, int32_t x, int32_t y) {
    MPL_Point w{x, y}, disp{}, page{x, y};
    MPL_PT_WINtoDISP(&w, &disp);
    if (const SEL_DSP* dsp = DisplayOf(docwin, ShownPage(docwin))) MPL_PT_DISPtoPAGE_Info(&disp, &page, dsp);
    return page;
}

MPL_Point ToWindow(OBJ_Object* docwin, const MPL_Point& p) {
    MPL_Point disp = p;
    if (const SEL_DSP* dsp = DisplayOf(docwin, ShownPage(docwin))) MPL_PT_PAGEtoDISP_Info(&p, &disp, dsp);
    return disp;
}

bool OnBlack(DocwinRecord* d, OBJ_Object* docwin) {
    OBJ_Object* page = d->page;
    return page && ISL_GetViewProperty(docwin, page, DOC_VIEW_INVERT) == 1;
}

void StatusText(MSGID id) { COM_StatusMsg(int32_t(id)); }

// Turns the buttons into the answers Up acts on: control 1 ends with 2 (apply), control 1050 with
// 1 (pick again), control 2 with 0 (give up). The dialog's init parameter carries the move kind
// and selects the grid or layer texts.
VXLPARAM VerifyProc(VXHANDLE dialog, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    switch (message) {
    case 0x0110 /* WM_INITDIALOG */: {
        const int32_t kind = int32_t(lp);
        const auto set = SetMessageText;
        set(dialog, kind == 2 ? 312 : 325);
        set(win::GetDlgItem(dialog, 1051), kind == 2 ? 313 : 326);
        set(win::GetDlgItem(dialog, 1), 377);
        set(win::GetDlgItem(dialog, 2), 151);
        set(win::GetDlgItem(dialog, 1050), 490);
        set(win::GetDlgItem(dialog, 9), 314);
        // No help file is shipped for these ids: the Help button stays hidden.
        win::ShowWindow(win::GetDlgItem(dialog, 9), win::SW_HIDE);
        // A hidden button can still be reached through its keyboard mnemonic, so it is disabled as
        // well.
        win::EnableWindow(win::GetDlgItem(dialog, 9), false);
        return 1;
    }
    case win::WM_COMMAND:
        switch (wp & 0xFFFF) {
        case 1: os::dialog::EndDialog(dialog, 2); return 1;
        case 2: os::dialog::EndDialog(dialog, 0); return 1;
        case 1050: os::dialog::EndDialog(dialog, 1); return 1;
        case 9: win::PostMessage(COM_GetFrameWnd(), VIW_PRIVATE_MESSAGE, 60, 0); return 1;
        default: return 0;
        }
    default: return 0;
    }
}

int32_t Verify(DocwinRecord*, OBJ_Object* docwin) { return MoveVerify(docwin, g_move.kind); }

// Clears every mode bit, not just the move's, then frees the mouse and restores the cursor. It
// leaves band and awaitingBase alone; callers reset those themselves.
void EndMoveMode(DocwinRecord* d, OBJ_Object* docwin) {
    d->modeBits = 0;
    if (d->referenceChild) win::InvalidateRect(d->referenceChild, nullptr, false);
    Services().refresh(REFRESH_REFERENCE, docwin);
    Services().refresh(REFRESH_UI, docwin);
    win::ClipCursor(nullptr);
    if (g_move.cursorSaved) os::resource::SetCursor(g_move.savedCursor);
    g_move.cursorSaved = false;
}

void Confine(DocwinRecord* d) { COM_ClipDrawingArea(&d->gui); }

// The system cross while a move runs; the cursor before it is kept once.
void CrossCursor() {
    const os::Handle cross = os::resource::LoadSystemCursor(os::resource::IDC_CROSS);
    const os::Handle before = os::resource::SetCursor(cross);
    // A second call would get the cross back as the previous cursor; the flag stops that from
    // overwriting the real one.
    if (!g_move.cursorSaved) g_move.savedCursor = before, g_move.cursorSaved = true;
}

// A mode other than this move's own ends instead of a move starting.
bool OtherModeEnded(DocwinRecord* d, OBJ_Object* docwin, uint32_t own) {
    const uint32_t other = d->modeBits & ~own;
    if (!other) return false;
    // The edit tool mode alone doesn't block a move unless its build area is swallowing the left
    // click. Combined with another foreign bit it fails this equality test and is ended too.
    if (other == VIW_MODE_EDIT_TOOL && !(d->buildArea && d->buildArea->swallowLeftClick)) return false;
    // Must come before MoveCancel, which zeroes modeBits and with it the bit tested here.
    if (d->modeBits & VIW_MODE_ZOOM_BAND) VIW_ViewZoomCancel(docwin);
    MoveCancel(docwin);
    EndMoveMode(d, docwin);
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
    return true;
}

// Handles a button release for both moves. A layer move needs two: the first sets the base, the
// second asks for confirmation. A grid move starts with its base known and band set, so its first
// release already asks. The target is the point from the last MoveMouseMove; x and y of the
// confirming release only feed the status display.
void Up(OBJ_Object* docwin, int32_t x, int32_t y, bool grid) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    if (!grid && g_move.awaitingBase && !g_move.band) {
        g_move.base = g_move.target = ToPage(docwin, x, y);
        const MPL_Point w = ToWindow(docwin, g_move.base);
        viw_DrawMoveMarker(d->gui.hwnd, w.x, w.y);
        g_move.awaitingBase = false;
        g_move.band = true;
        return;
    }
    if (!g_move.band) return;
    // The pointer was confined to the drawing area and has to be free to reach the dialog's
    // buttons.
    win::ClipCursor(nullptr);
    COM_StatusCursor(&d->gui, x, y);
    const MPL_Point t = ToWindow(docwin, g_move.target);
    viw_DrawMoveMarker(d->gui.hwnd, t.x, t.y);
    // Cleared before the modal dialog runs, so mouse moves and paints arriving meanwhile neither
    // shift the target nor draw the line.
    g_move.band = false;
    const int32_t answer = Verify(d, docwin);
    g_move.answer = answer;
    if (answer == kMsgDialogFailed) return;
    if (answer == 2) {
        if (grid) {
            // The grid takes the target as its new absolute origin, whereas a layer is shifted by
            // the difference: base (100, 50) and target (130, 40) move it by (30, -10).
            EDT_SetGridOrigin(DisplayOf(docwin, d->page), g_move.target.x, g_move.target.y);
            VIW_UpdateWindow(docwin, 1035);
        } else if (g_move.layer) {
            CSU_LayerMoveByDelta(g_move.layer, g_move.target.x - g_move.base.x, g_move.target.y - g_move.base.y);
        }
        EndMoveMode(d, docwin);
    } else if (answer == 1) {
        // Pick again: the mode bits stay set, so only the confinement lifted before the dialog has
        // to be put back.
        Confine(d);
    } else {
        EndMoveMode(d, docwin);
    }
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
    if (grid) {
        // Repaints at once, while band is still false, so the old line isn't drawn again. Only
        // then is band restored for another try, with target back on base so that the next erase
        // has zero length.
        win::UpdateWindow(d->gui.hwnd);
        g_move.band = answer == 1;
        g_move.target = g_move.base;
    } else {
        // After a retry the layer move starts over with a new base point.
        g_move.awaitingBase = true;
    }
}

bool ElementsSelected(OBJ_Object* docwin) {
    OBJ_Object* page = ShownPage(docwin);
    auto* layer = page ? reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER)) : nullptr;
    return layer && vx::later::Get().elements.objectsPresent(layer);
}

// The tool defaults: the active edit layer's, else the Tool settings.
const CFG_ToolSettings* ToolDefaults(OBJ_Object* docwin) {
    OBJ_Object* page = ShownPage(docwin);
    auto* layer = page ? reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER)) : nullptr;
    // The layer's edit data object holds the element library's record; a block too short
    // for it (made while the library was absent) has no defaults.
    auto* edit = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) : nullptr;
    // The size test counts from the start of the object: with private data at offset 64, the block
    // must hold 64 bytes plus a whole EEL_EDTDESC before defaults may be read.
    if (edit && OBJ_GetTypeTrace(edit, VX_HERE) == OBJ_TYPE_VECTDATA)
        if (auto* p = static_cast<const char*>(OBJ_PrivateDataTrace(edit, VX_HERE)))
            if (RMM_Size(edit) >= size_t(p - reinterpret_cast<const char*>(edit)) + sizeof(EEL_EDTDESC))
                return &reinterpret_cast<const EEL_EDTDESC*>(p)->defaults;
    return static_cast<const CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0));
}

// The element kinds accepted as a cut or erase shape; with other settings VIW_SetCurrentObject
// leaves the element type alone.
bool ClosedShape(int32_t s) { return s == 3 || s == 6 || s == 9 || s == 14; }

} // namespace

// Redrawing the inverted line at its old target erases it, so that must happen before target
// changes. The cursor position is reported whether or not a line is live.
void MoveMouseMove(OBJ_Object* docwin, int32_t x, int32_t y) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    if (g_move.band) {
        MPL_Point b = ToWindow(docwin, g_move.base), t = ToWindow(docwin, g_move.target);
        viw_DrawMoveLine(docwin, b.x, b.y, t.x, t.y);
        g_move.target = ToPage(docwin, x, y);
        // The marker is painted opaquely, not inverted, so it goes between erasing the old line
        // and drawing the new one; painting it later would cover the line's start.
        if (g_move.kind == 2) viw_DrawMoveMarker(d->gui.hwnd, b.x, b.y);
        t = ToWindow(docwin, g_move.target);
        viw_DrawMoveLine(docwin, b.x, b.y, t.x, t.y);
    }
    DTL_SetCursorPsn(docwin, x, y);
}

void LayerMoveUp(OBJ_Object* docwin, int32_t x, int32_t y) { Up(docwin, x, y, false); }
void GridMoveUp(OBJ_Object* docwin, int32_t x, int32_t y) { Up(docwin, x, y, true); }

// Puts the state back to "no line, base not picked". Does nothing for a window without a document
// record.
void MoveCancel(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    win::ClipCursor(nullptr);
    EndMoveMode(d, docwin);
    g_move.band = false;
    g_move.awaitingBase = true;
}

// For use after the window content has been repainted: the line inverts pixels, so drawing it over
// a line still on screen would remove it.
void MovePaint(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d || !g_move.band) return;
    const MPL_Point b = ToWindow(docwin, g_move.base), t = ToWindow(docwin, g_move.target);
    viw_DrawMoveMarker(d->gui.hwnd, b.x, b.y);
    viw_DrawMoveLine(docwin, b.x, b.y, t.x, t.y);
}

// Returns 0, 1 or 2 from VerifyProc, or kMsgDialogFailed after reporting that the dialog could not
// be created. Without a document record the dialog simply has no owner window.
int32_t MoveVerify(OBJ_Object* docwin, int32_t kind) {
    DocwinRecord* d = Docwin(docwin);
    const VXLPARAM r = DLG_DialogBoxParamUI(vx::ui::CoreModule(), "MOVEVERIFY", d ? d->gui.hwnd : 0, VerifyProc, kind);
    if (r == -1) {
        MSG_DispError(-1, kMsgDialogFailed, kMsgDialogFailed, VXLPARAM("MOVEVERIFY"), 0);
        return kMsgDialogFailed;
    }
    return int32_t(r);
}

} // namespace vx::views

using namespace vx::views;

extern "C" {

VX_EXPORT void viw_DrawMoveMarker(VXHANDLE window, int32_t x, int32_t y) {
    bmp::HDC dc = bmp::GetDC(window);
    if (!dc) return;
    COM_GUI g{};
    g.dc = dc;
    g.hwnd = window;
    const uint32_t colour = COM_GetSketchColour(&g);
    gdi::HPEN pen = gdi::CreatePen(0, 1, colour);
    gdi::HBRUSH brush = gdi::CreateSolidBrush(colour);
    gdi::HGDIOBJ op = gdi::SelectObject(dc, pen), ob = gdi::SelectObject(dc, brush);
    // Rectangle leaves out the right and bottom edges, so this fills 5 by 5 pixels centred on the
    // point: x = 10 covers 8 to 12.
    gdi::Rectangle(dc, x - 2, y - 2, x + 3, y + 3);
    // The old pen and brush go back first, because GDI objects must not be deleted while selected
    // into a device context.
    gdi::SelectObject(dc, op);
    gdi::SelectObject(dc, ob);
    gdi::DeleteObject(pen);
    gdi::DeleteObject(brush);
    bmp::ReleaseDC(window, dc);
}

VX_EXPORT void viw_DrawMoveLine(OBJ_Object* docwin, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    bmp::HDC dc = bmp::GetDC(d->gui.hwnd);
    if (!dc) return;
    // Drawing the same line twice restores the window either way.
    const bool black = OnBlack(d, docwin);
    gdi::HPEN pen = gdi::CreatePen(0, 1, black ? 0xFFFFFF : 0);
    gdi::HGDIOBJ op = gdi::SelectObject(dc, pen);
    // White with XOR and black with NOTXOR both invert the pixels beneath.
    const int old = gdi::SetROP2(dc, black ? gdi::R2_XORPEN : gdi::R2_NOTXORPEN);
    gdi::MoveToEx(dc, x1, y1, nullptr);
    // LineTo omits the end pixel, so a line whose base equals its target paints nothing. The first
    // erase of a new move relies on this.
    gdi::LineTo(dc, x2, y2);
    gdi::SetROP2(dc, old);
    gdi::SelectObject(dc, op);
    gdi::DeleteObject(pen);
    bmp::ReleaseDC(d->gui.hwnd, dc);
}

// The 2D and 3D tools are kept apart, and the page's view decides which is reported. With tool2D
// at 1284 and groupTool at 1237 the result is 1237; no such substitution happens in 3D.
VX_EXPORT int32_t VIW_GetCurrentTool(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return kNotDocwinTool;
    if (In3D(docwin, d->page)) return d->tool3D;
    return d->tool2D == kGroupTool ? d->groupTool : d->tool2D;
}

VX_EXPORT void VIW_SetCurrentTool(OBJ_Object* docwin, int32_t tool) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    if (In3D(docwin, d->page)) d->tool3D = tool;
    else d->tool2D = tool;
}

VX_EXPORT int32_t VIW_GetCurrentGroupTool(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    // The condition covers both tests, and the null test short-circuits before d->page is read.
    return !d || In3D(docwin, d->page) ? 0 : d->groupTool;
}

VX_EXPORT void VIW_SetCurrentGroupTool(OBJ_Object* docwin, int32_t tool) {
    if (DocwinRecord* d = Docwin(docwin)) d->groupTool = tool;
}

VX_EXPORT int32_t VIW_GetCurrentObject(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d || !d->buildArea || In3D(docwin, d->page)) return 0;
    return int32_t(d->buildArea->element.type);
}

// Translates a tool into the element kind to build. Returns -1 without a build area, or when the
// tool lacks the clipboard data or selection it needs. A 3D view returns 0 and changes nothing,
// even without a build area.
VX_EXPORT int32_t VIW_SetCurrentObject(OBJ_Object* docwin, int32_t tool) {
    DocwinRecord* d = Docwin(docwin);
    if (d && In3D(docwin, d->page)) return 0;
    if (!d || !d->buildArea) return -1;
    struct Row {
        int32_t tool, kind;
    };
    static constexpr Row kFixed[] = {{1045, 128}, {1235, 5},  {1236, 4},  {1237, 3},  {1238, 14}, {1239, 6},
                                     {1240, 17},  {1241, 8},  {1242, 9},  {1243, 7},  {1244, 10}, {1245, 13},
                                     {1246, 11},  {1248, 2},  {1250, 18}, {1253, 19}, {1285, 40}};
    int32_t kind = -1;
    for (const Row& r : kFixed)
        if (r.tool == tool) kind = r.kind;
    // Tools in the fixed table don't depend on settings, so the lookup is skipped for them and t
    // stays null.
    const CFG_ToolSettings* t = kind < 0 ? ToolDefaults(docwin) : nullptr;
    switch (tool) {
    case 1077:
    case 1078:
        // The setting is itself the element kind: cutTool 9 gives kind 9, while 5 is refused and
        // kind stays -1.
        if (t && ClosedShape(t->cutTool)) kind = t->cutTool;
        break;
    case 1079:
        if (!EDT_GetClipboardData(docwin)) return -1;
        kind = 12;
        break;
    case 1249:
        if (t) {
            // Here the first column holds the shape from the settings, not a tool number:
            // hotspotTool 6 gives kind 99.
            static constexpr Row kHot[] = {{2, 102}, {3, 97}, {6, 99}, {9, 100}, {14, 98}, {24, 101}};
            for (const Row& r : kHot)
                if (r.tool == t->hotspotTool) kind = r.kind;
        }
        break;
    case 1251:
        if (t && ClosedShape(t->eraseTool)) kind = t->eraseTool;
        break;
    case 1254:
        if (t) {
            static constexpr Row kHigh[] = {{3, 81}, {6, 83}, {9, 84}, {14, 82}};
            for (const Row& r : kHigh)
                if (r.tool == t->highlightTool) kind = r.kind;
        }
        break;
    case 1286:
    case 1287:
        if (!ElementsSelected(docwin)) return -1;
        kind = 40;
        break;
    default: break;
    }
    // An unknown tool or unsuitable setting keeps the previous element type and still returns 0.
    if (kind >= 0) d->buildArea->element.type = OBJTYPE(kind);
    return 0;
}

// Starts a layer move without asking which layer. The pointer is kept in g_move until the
// confirming release, so the layer must stay valid until then.
VX_EXPORT void viw_MoveKnownLayer(OBJ_Object* docwin, OBJ_Object* layer) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    g_move.band = false;
    g_move.awaitingBase = true;
    g_move.layer = layer;
    if (OtherModeEnded(d, docwin, VIW_MODE_LAYER_MOVE)) return;
    d->modeBits = VIW_MODE_LAYER_MOVE;
    Confine(d);
    CrossCursor();
    StatusText(kMsgLayerBase);
    g_move.kind = 1;
}

VX_EXPORT int32_t VIW_MoveLayer(OBJ_Object* docwin, OBJ_Object* page) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return 0;
    auto* layer = static_cast<OBJ_Object*>(DLG_SelectLayer(&d->gui, page, 324, 377, 323, 0, 1, 0));
    // Repaints what the selection dialog covered before the move begins. A null layer then starts
    // nothing.
    win::UpdateWindow(d->gui.hwnd);
    if (layer) viw_MoveKnownLayer(docwin, layer);
    return 0;
}

VX_EXPORT void VIW_MoveGrid(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    // The current grid origin serves as base, so the line is live at once and no base click is
    // needed. If another mode is ended instead, MoveCancel clears this again.
    g_move.band = true;
    g_move.awaitingBase = true;
    if (OtherModeEnded(d, docwin, VIW_MODE_GRID_MOVE)) return;
    d->modeBits = VIW_MODE_GRID_MOVE;
    Confine(d);
    MPL_Point origin{};
    EDT_GetGridOrigin(DisplayOf(docwin, d->page), &origin);
    g_move.base = g_move.target = origin;
    CrossCursor();
    StatusText(kMsgGridBase);
    g_move.kind = 2;
}

// This and the exports below forward to the namespace functions, so internal and external callers
// work on the same g_move.
VX_EXPORT void VIW_MoveCancel(OBJ_Object* docwin) { MoveCancel(docwin); }

VX_EXPORT void VIW_LayerMoveLeftMouseUp(OBJ_Object* docwin, int32_t x, int32_t y) { LayerMoveUp(docwin, x, y); }

VX_EXPORT void VIW_GridMoveLeftMouseUp(OBJ_Object* docwin, int32_t x, int32_t y) { GridMoveUp(docwin, x, y); }

VX_EXPORT void VIW_MoveMouseMove(OBJ_Object* docwin, int32_t x, int32_t y) { MoveMouseMove(docwin, x, y); }

VX_EXPORT void VIW_MovePaint(OBJ_Object* docwin) { MovePaint(docwin); }

} // extern "C"
