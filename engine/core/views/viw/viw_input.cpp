// Input entries of a document window: each mouse, key and timer event goes, by the window's
// mode bits, to the overlay running in the window, the view-mode handler or the current edit
// tool; the right-button context-region drag with its popup menu runs here.
#include "views/viw/viw_internal.h"
#include "vx/viw_floating.h"
#include "vx/viw_overlays.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/gmem.h"
#include "os/menu.h"
#include "os/window.h"
#include "vx/later.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/res.h"
#include "vx/stubs.h"

namespace win = os::window;
namespace bmp = os::bitmap;
namespace gdi = os::gdi;

namespace vx::views {
namespace {

// The answer for an event no handler consumed. Callers must tell it from 0 (consumed) and from the
// -1 that ContextEnd gives when a drag ends with nothing to act on.
constexpr int32_t kNotTaken = -7301;
// Either bit sends a move on a flat page to ContextMove and a button release to ContextEnd.
constexpr uint32_t kModeContext = VIW_MODE_RIGHT_DRAG | VIW_MODE_OUTSIDE;

// Codes placed in the first slot of the record ToolTook hands to EDT_Proc; the press, release and
// double-click codes also go to the click listeners through NotifyClick.
enum ToolCode : int32_t {
    kLeftDown = 2025, kRightDown = 2027, kLeftUp = 2028, kRightUp = 2030, kDoubleClick = 2031,
    kMove = 2034, kCharacter = 2035, kLeftMove = 2036, kRightMove = 2037, kTick = 2041,
};
constexpr int32_t kToolCopy = 1078, kToolOcrRegion = 1045, kTool3DSelect = 1596, kToolPan = 1562;
constexpr uint32_t kModePan = 0x1000;
constexpr int32_t kCommandZoomContext = 1099;
constexpr int32_t kFeatureZoomWindow = 81, kFeatureContextDrag = 1071;

// The cursor clip in force when a context drag began.
struct InputState {
    // Holds a meaningful rectangle only while clipped is true. There is one copy for the module,
    // not one per window, so it serves a single drag at a time.
    win::Rect savedClip{};
    bool clipped = false;
};
InputState g_input;

// The edit tools may have the event: no overlay but the edit-tool bit.
bool ToolMode(uint32_t mode) { return (mode & ~uint32_t(VIW_MODE_EDIT_TOOL)) == 0; }

// Keeps the low 16 bits and sign-extends them, so a packed 65526 (0xFFF6) becomes -10, a point
// left of or above the client area. Applying it twice changes nothing, which lets entries pass
// converted values on to helpers that convert again.
int32_t Coord(int32_t v) { return int16_t(uint16_t(uint32_t(v) & 0xFFFF)); }

// The tool message record: code, character, key state, x and y as signed 16-bit values.
bool ToolTook(DocwinRecord* d, int32_t code, int32_t character, int32_t keys, int32_t x, int32_t y) {
    int32_t message[5] = {code, character, keys, Coord(x), Coord(y)};
    // EDT_Proc answers 0 when the tool consumed the message; this turns that into true.
    return EDT_Proc(&d->gui, message) == 0;
}

// May give null, so users test the pointer before reading a setting.
const CFG_ViewSettings* View() { return static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0)); }

// Keyboard input follows the focus, so a press in the window has to bring it here before Escape or
// a character can reach the running tool.
void FocusOn(DocwinRecord* d) {
    if (d->gui.hwnd && win::GetFocus() != d->gui.hwnd) win::SetFocus(d->gui.hwnd);
}

bool IsReference(OBJ_Object* w) { return w && OBJ_GetTypeTrace(w, VX_HERE) == OBJ_TYPE_REFWIN; }

// The entries call this before they route by mode, so listeners also hear of clicks that end as
// kNotTaken.
void NotifyClick(OBJ_Object* docwin, int32_t code, int32_t x, int32_t y) {
    vx::later::Get().api.notifyMouseClick(docwin, code, Coord(x), Coord(y));
}

void CursorPosition(OBJ_Object* docwin, int32_t x, int32_t y) { DTL_SetCursorPsn(docwin, Coord(x), Coord(y)); }

// Compares mode with a single bit by equality: pass the constant for the overlay, not the window's
// whole modeBits, or a second set bit makes the call do nothing and answer 0.
int32_t Overlay(int32_t mode, int32_t step, OBJ_Object* docwin, int32_t x, int32_t y) {
    if (mode == VIW_MODE_CROP) return CropOverlayInput(step, docwin, Coord(x), Coord(y));
    if (mode == VIW_MODE_DESKEW) return DeskewOverlayInput(step, docwin, Coord(x), Coord(y));
    return 0;
}

// ---- context-region drag ----

void DrawDragRect(DocwinRecord* d) {
    bmp::HDC dc = bmp::GetDC(d->gui.hwnd);
    if (!dc) return;
    // Slots 0 to 3 are left, top, right and bottom; slots 4 and 5 keep the fixed point where the
    // button went down.
    gdi::Rect r{d->rightDrag[0], d->rightDrag[1], d->rightDrag[2], d->rightDrag[3]};
    // DrawFocusRect inverts pixels, so drawing the same rectangle a second time removes it. Each
    // draw therefore needs a matching one with unchanged coordinates, or a stale outline stays on
    // the page.
    gdi::DrawFocusRect(dc, &r);
    bmp::ReleaseDC(d->gui.hwnd, dc);
}

void RestoreClip() {
    // A null rectangle frees the cursor entirely, which is right when no clip was recorded at the
    // start of the drag.
    win::ClipCursor(g_input.clipped ? &g_input.savedClip : nullptr);
}

int32_t ContextStart(OBJ_Object* docwin, DocwinRecord* d, int32_t x, int32_t y) {
    FocusOn(d);
    d->modeBits |= VIW_MODE_RIGHT_DRAG;
    // Reset first, so that a query that writes nothing does not leave the flag of an earlier drag
    // standing.
    g_input.clipped = false;
    // The old clip has to be read before COM_ClipDrawingArea confines the cursor; afterwards it
    // would record the drag's own clip and RestoreClip would bring that back.
    win::GetClipCursor(&g_input.savedClip, &g_input.clipped);
    COM_ClipDrawingArea(&d->gui);
    COM_StatusCursor(&d->gui, x, y);
    // All corners and the anchor start at the press point, so the rectangle is empty and a release
    // without movement counts as a plain click in RectHasArea.
    d->rightDrag[0] = d->rightDrag[2] = d->rightDrag[4] = x;
    d->rightDrag[1] = d->rightDrag[3] = d->rightDrag[5] = y;
    DrawDragRect(d);
    // With the capture held, moves and the release still arrive when the pointer is outside the
    // window; ContextEnd and ContextCancel give it back.
    win::SetCapture(d->gui.hwnd);
    (void)docwin;
    return 0;
}

void ContextMove(DocwinRecord* d, int32_t x, int32_t y) {
    COM_StatusCursor(&d->gui, x, y);
    // Erases the old outline, so it must come before the corners change.
    DrawDragRect(d);
    // Sorting against the anchor keeps left <= right and top <= bottom in whichever direction the
    // drag goes: anchor (100, 80) with the pointer at (60, 120) gives 60, 80, 100, 120.
    d->rightDrag[0] = std::min(d->rightDrag[4], x);
    d->rightDrag[2] = std::max(d->rightDrag[4], x);
    d->rightDrag[1] = std::min(d->rightDrag[5], y);
    d->rightDrag[3] = std::max(d->rightDrag[5], y);
    DrawDragRect(d);
}

int32_t ContextCancel(DocwinRecord* d) {
    d->modeBits &= ~uint32_t(VIW_MODE_RIGHT_DRAG);
    // Repaints the whole client area instead of inverting the outline once more; the background is
    // not erased first.
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
    win::ReleaseCapture();
    RestoreClip();
    return 0;
}

// Frees a global block and, when asked, each entry of the block array it heads.
void FreeAnswer(VXHANDLE block) {
    // Releases one block per call and ignores null; the entries of a block array are released by
    // the caller's own loop.
    if (block) os::gmem::GlobalFree(block);
}

// Whether the 3D modeller or the 3D exchange plug-in reports a selection in the window.
bool Has3DSelection(OBJ_Object* docwin, OBJ_Object* page) {
    // A null page is accepted and leads to the exchange plug-in's queries below, as does a page
    // whose first child is no 3D model.
    OBJ_Object* first = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr;
    const bool model = first && ISL_GetProperty(first, DOC_PROP_3DMODEL);
    bool selected = false;
    if (model) {
        const VXLPARAM id = ISL_GetProperty(page, DOC_PROP_LAYER_LIST);
        // Both queries run even after the first finds something. Each non-zero answer is a global
        // block that has to be freed here; its contents are not looked at.
        for (int32_t query : {206, 207}) {
            const VXLPARAM answer = VXLPARAM(ACIS_PreProcess(7, id, query));
            if (answer) {
                selected = true;
                FreeAnswer(VXHANDLE(answer));
            }
        }
        return selected;
    }
    for (int32_t kind : {2, 3}) {
        // Kind, object id, item count, the answer's block and its block array.
        struct Query {
            int32_t kind;
            int32_t pad;
            OBJ_Object* window;
            int32_t count;
            int32_t pad2;
            VXHANDLE block;
            VXHANDLE* blocks;
            int32_t blockCount;
            int32_t pad3[3];
        } q{};
        // The record crosses to the plug-in as an untyped address, so its layout is fixed: with
        // 8-byte pointers and handles the fields add up to 4+4+8+4+4+8+8+4+12 = 56. Adding or
        // reordering a field breaks the call.
        static_assert(sizeof(Query) == 56, "the query record is 56 bytes");
        q.kind = kind;
        q.window = docwin;
        // The record was zeroed, so if the call fills nothing in, the count is 0, the block
        // pointers are null and the steps below do nothing.
        EX3D_Process(3, &q);
        // A count of 16777216 or more is taken as garbage, not as a selection.
        if (q.count > 0 && q.count < (1 << 24)) selected = true;
        if (q.blocks) {
            // The entries are freed before q.block, so the array can still be read if it lies
            // inside that block. The cap of 1048576 bounds the loop against a wild count.
            for (int32_t i = 0; i < q.blockCount && i < (1 << 20); i++) FreeAnswer(q.blocks[i]);
        }
        FreeAnswer(q.block);
    }
    return selected;
}

// Both sides must be longer than zero: a drag from (100, 80) to (140, 80) has width but no height
// and is treated like a click.
bool RectHasArea(const DocwinRecord* d) { return d->rightDrag[2] > d->rightDrag[0] && d->rightDrag[3] > d->rightDrag[1]; }

void ShowPopup(OBJ_Object* docwin, DocwinRecord* d, OBJ_Object* page, int32_t x, int32_t y, bool mode3D) {
    // Selects the popup: 8 for a dragged rectangle, which wins over 3D; in 3D, 12 when the 3D
    // select tool has a selection and 9 otherwise; 6 for a plain click on a flat page.
    int32_t key = 6;
    const int32_t tool = vx::later::Get().views.currentTool(docwin);
    if (RectHasArea(d)) key = 8;
    else if (mode3D) key = tool == kTool3DSelect && Has3DSelection(docwin, page) ? 12 : 9;
    OBJ_Object* popup = CFG_GetPopupMenu(key);
    auto* items = popup ? reinterpret_cast<OBJ_Object*>(CFG_GetMenuProperty(popup, 6)) : nullptr;
    // Lifts the drag's cursor clip before the menu opens, as the menu may reach beyond the drawing
    // area and its items could not be pointed at.
    COM_UnclipDrawingArea(&d->gui);
    VXHANDLE menu = os::menu::CreatePopupMenu();
    // Returning early leaves nothing behind, since ContextEnd does the drag's clean-up after this
    // call whatever happens here.
    if (!menu) return;
    if (items) RES_BuildSingleMenu(menu, items, 1, 0);
    OBJ_Object* first = OBJ_GetFirstChildTrace(page, VX_HERE);
    const bool modelPage = first && ISL_GetProperty(first, DOC_PROP_3DMODEL);
    // Command 1592 stays in the 3D select tool's menu only for a model page and when the command
    // is configured.
    if (mode3D && tool == kTool3DSelect && (!modelPage || !CFG_UIconfigured(1592)))
        os::menu::DeleteMenu(menu, 1592, os::menu::MF_BYCOMMAND);
    RES_TestPopupCommands(docwin, menu);
    win::Point p{x, y};
    // TrackPopupMenu expects screen coordinates, while the event came in client pixels.
    win::ClientToScreen(d->gui.hwnd, &p);
    os::menu::TrackPopupMenu(menu, os::menu::TPM_RIGHTBUTTON, p.x, p.y, 0, d->gui.hwnd, nullptr);
    os::menu::DestroyMenu(menu);
}

int32_t ContextEnd(OBJ_Object* docwin, DocwinRecord* d, int32_t x, int32_t y) {
    // Stays -1 when the drag had no area in outside mode, or when the page is missing or has no
    // children; CSU_RightMouseUp passes it on unchanged.
    int32_t result = -1;
    OBJ_Object* page = d->page;
    const bool mode3D = In3D(docwin, page);
    if (d->modeBits & VIW_MODE_OUTSIDE) {
        if (RectHasArea(d)) {
            // Runs while rightDrag still holds the region. The outside bit is cleared only after
            // the command, and a release without area leaves it set, so the user can drag again.
            CSU_DoCommand(kCommandZoomContext, 0, docwin, nullptr, 0, VXLPARAM(&d->gui));
            d->modeBits &= ~uint32_t(VIW_MODE_OUTSIDE);
            result = 0;
        }
    } else if (page && OBJ_GetFirstChildTrace(page, VX_HERE)) {
        ShowPopup(docwin, d, page, x, y, mode3D);
        result = 0;
    }
    // The clean-up runs on every path, 3D included: the mode bit, the capture and the
    // rectangle must not outlive the popup.
    if (!mode3D) DrawDragRect(d);
    win::ReleaseCapture();
    RestoreClip();
    d->modeBits &= ~uint32_t(VIW_MODE_RIGHT_DRAG);
    return result;
}

bool Minimised(DocwinRecord* d) { return win::IsIconic(d->gui.hwnd); }

} // namespace

bool HasPage(OBJ_Object* docwin) { return ShownPage(docwin) != nullptr; }

} // namespace vx::views

using namespace vx::views;

extern "C" {

namespace {
// A drag of the pan tool on a page shown flat: its mode alone, the pan tool current.
bool PanningFlat(OBJ_Object* window, const DocwinRecord* d) {
    // Equality, not a bit test: with another mode bit set, the event takes the ordinary routing of
    // the entry instead of the pan.
    return d->modeBits == kModePan && d->page && vx::later::Get().views.currentTool(window) == kToolPan &&
           !In3D(window, d->page);
}
} // namespace

VX_EXPORT int32_t CSU_LeftMouseDown(OBJ_Object* window, int32_t x, int32_t y, int32_t keys) {
    // Has to come before Docwin, which answers null for a reference window and would end the event
    // as not taken.
    if (IsReference(window)) return ReferenceInput(win::WM_LBUTTONDOWN, window, Coord(x), Coord(y));
    DocwinRecord* d = Docwin(window);
    if (!d) return kNotTaken;
    FocusOn(d);
    NotifyClick(window, kLeftDown, x, y);
    const uint32_t mode = d->modeBits;
    OBJ_Object* page = d->page;
    const int32_t tool = vx::later::Get().views.currentTool(window);
    const bool noEditLayer = !page || !ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER);
    // The pan tool (the 3D view control's pan action) drags a flat page as it does a model.
    if (mode == 0 && tool == kToolPan && page && ShownPage(window) && !In3D(window, page)) {
        viw_DynamicPanStart(&d->gui, window, Coord(x), Coord(y));
        return 0;
    }
    // Idle windows, and edit-tool windows without an active edit layer, give the press to viewing
    // actions first. The copy and OCR region tools are exempt because they work without an edit
    // layer, so their press falls through to ToolTook below.
    if (mode == 0 || ((mode & VIW_MODE_EDIT_TOOL) && noEditLayer && tool != kToolCopy && tool != kToolOcrRegion)) {
        const CFG_ViewSettings* v = View();
        if (v && v->highlightHotspotsOnDrag && VVM_LeftMouseDown(window, Coord(x), Coord(y)) == 0) return 0;
        const int32_t cursor = d->cursorId;
        if (page && v && v->singleClickActivation && (cursor == 106 || cursor == 108 || cursor == 109) &&
            ToolTook(d, kLeftDown, 0, keys, x, y))
            return 0;
        // With a page the press ends here in any case, as a zoom band or a click on a vector
        // object. Without one it runs on through the mode tests.
        if (page) {
            if (CFG_UIconfigured(kFeatureZoomWindow)) VIW_ViewZoomMouseDown(window, Coord(x), Coord(y));
            else EDT_ClickVectorObject(window, Coord(x), Coord(y));
            return 0;
        }
    }
    // The comma discards the overlay's own answer: a press during an overlay counts as consumed
    // whatever the overlay says.
    if (mode & VIW_MODE_CROP) return Overlay(VIW_MODE_CROP, OVERLAY_DOWN, window, x, y), 0;
    if (mode & (VIW_MODE_LAYER_MOVE | VIW_MODE_GRID_MOVE)) return 0;
    if (mode & VIW_MODE_ZOOM_BAND) return VIW_ViewZoomMouseDown(window, Coord(x), Coord(y)), 0;
    if (mode & VIW_MODE_DESKEW) return Overlay(VIW_MODE_DESKEW, OVERLAY_DOWN, window, x, y), 0;
    if (ToolMode(mode) && ShownPage(window) && ToolTook(d, kLeftDown, 0, keys, x, y)) return 0;
    return kNotTaken;
}

VX_EXPORT int32_t CSU_LeftMouseUp(OBJ_Object* window, int32_t x, int32_t y, int32_t keys) {
    if (IsReference(window)) return ReferenceInput(win::WM_LBUTTONUP, window, Coord(x), Coord(y));
    DocwinRecord* d = Docwin(window);
    if (!d) return kNotTaken;
    NotifyClick(window, kLeftUp, x, y);
    const uint32_t mode = d->modeBits;
    // Tested first, because the pan bit matches none of the overlay tests below and the drag would
    // otherwise not be ended.
    if (PanningFlat(window, d)) return viw_DynamicPanEnd(window), 0;
    if (mode & VIW_MODE_ZOOM_BAND) return ZoomBandUp(window), 0;
    if (mode & VIW_MODE_CROP) return Overlay(VIW_MODE_CROP, OVERLAY_UP, window, x, y), 0;
    if (mode & VIW_MODE_LAYER_MOVE) return LayerMoveUp(window, Coord(x), Coord(y)), 0;
    if (mode & VIW_MODE_GRID_MOVE) return GridMoveUp(window, Coord(x), Coord(y)), 0;
    if (mode & VIW_MODE_DESKEW) return 0;
    // A running view drag does not keep the release from the tool; if the tool declines it, the
    // view drag gets it next.
    if ((mode & ~uint32_t(VIW_MODE_EDIT_TOOL | VIW_MODE_VIEW_DRAG)) == 0 && ShownPage(window) &&
        ToolTook(d, kLeftUp, 0, keys, x, y))
        return 0;
    // Reads modeBits afresh instead of using mode, since the tool call above may have changed
    // them.
    if ((d->modeBits & VIW_MODE_VIEW_DRAG) && VVM_LeftMouseUp(window, Coord(x), Coord(y)) == 0) return 0;
    return kNotTaken;
}

VX_EXPORT int32_t CSU_LeftMouseDoubleClick(OBJ_Object* window, int32_t x, int32_t y, int32_t keys) {
    DocwinRecord* d = Docwin(window);
    if (!d) return kNotTaken;
    NotifyClick(window, kDoubleClick, x, y);
    // No mode test here, unlike the single press: the double click is offered to the tool even
    // while an overlay bit is set.
    return ShownPage(window) && ToolTook(d, kDoubleClick, 0, keys, x, y) ? 0 : kNotTaken;
}

VX_EXPORT int32_t CSU_RightMouseDown(OBJ_Object* window, int32_t x, int32_t y, int32_t keys) {
    DocwinRecord* d = Docwin(window);
    if (!d) return kNotTaken;
    FocusOn(d);
    NotifyClick(window, kRightDown, x, y);
    const uint32_t mode = d->modeBits;
    // The tool has first refusal, and a press it declines can still begin a context drag. Outside
    // mode skips the tool; the remaining overlay modes without that bit refuse the press.
    if (ToolMode(mode)) {
        if (ShownPage(window) && ToolTook(d, kRightDown, 0, keys, x, y)) return 0;
    } else if (!(mode & VIW_MODE_OUTSIDE)) {
        return kNotTaken;
    }
    // An unfinished build-area gesture blocks the context drag, so the two do not compete for the
    // right button.
    const int32_t pending = d->buildArea ? d->buildArea->gesture : 0;
    if (pending == 0 && CFG_UIconfigured(kFeatureContextDrag)) return ContextStart(window, d, Coord(x), Coord(y));
    return kNotTaken;
}

VX_EXPORT int32_t CSU_RightMouseUp(OBJ_Object* window, int32_t x, int32_t y, int32_t keys) {
    DocwinRecord* d = Docwin(window);
    if (!d) return kNotTaken;
    NotifyClick(window, kRightUp, x, y);
    const uint32_t mode = d->modeBits;
    if (ToolMode(mode) && ShownPage(window) && ToolTook(d, kRightUp, 0, keys, x, y)) return 0;
    // On a 3D page the release comes here even without a drag under way, so a plain right click
    // still opens the popup.
    if ((d->modeBits & kModeContext) || In3D(window, d->page)) return ContextEnd(window, d, Coord(x), Coord(y));
    if (!Minimised(d) && ShownPage(window)) {
        COM_StatusCursor(&d->gui, Coord(x), Coord(y));
        return 0;
    }
    return kNotTaken;
}

VX_EXPORT int32_t CSU_MouseMove(OBJ_Object* window, int32_t x, int32_t y, int32_t keys) {
    if (IsReference(window)) return ReferenceInput(win::WM_MOUSEMOVE, window, Coord(x), Coord(y));
    DocwinRecord* d = Docwin(window);
    if (!d) return kNotTaken;
    const int32_t cx = Coord(x), cy = Coord(y);
    vx::later::Get().api.notifyMouseMove(window, cx, cy);
    // A page whose object type is unknown swallows the move before any handler touches it.
    if (d->page && OBJ_GetTypeTrace(d->page, VX_HERE) == OBJ_TYPE_UNKNOWN) return 0;
    const uint32_t mode = d->modeBits;
    if ((mode & kModeContext) && !In3D(window, d->page)) return ContextMove(d, cx, cy), 0;
    if (mode & VIW_MODE_ZOOM_BAND) return ZoomBandMove(window, cx, cy), 0;
    if (mode & VIW_MODE_CROP) return Overlay(VIW_MODE_CROP, OVERLAY_MOVE, window, x, y), 0;
    // A non-zero answer lets the move go on; as the deskew bit fails ToolMode, it then skips the
    // tool and reaches the highlight and status updates.
    if ((mode & VIW_MODE_DESKEW) && Overlay(VIW_MODE_DESKEW, OVERLAY_MOVE, window, x, y) == 0) return 0;
    if (mode & (VIW_MODE_LAYER_MOVE | VIW_MODE_GRID_MOVE)) return MoveMouseMove(window, cx, cy), 0;
    if (ToolMode(mode) && ShownPage(window) && ToolTook(d, kMove, 0, keys, x, y)) {
        CursorPosition(window, x, y);
        return 0;
    }
    if (ISL_GetProperty(window, ISL_WINPROP_HIGHLIGHT_ON_DRAG)) VVM_MouseMove(window, cx, cy);
    if (Minimised(d) || !ShownPage(window)) return kNotTaken;
    COM_StatusCursor(&d->gui, cx, cy);
    CursorPosition(window, x, y);
    return 0;
}

VX_EXPORT int32_t CSU_MouseMoveLeftDown(OBJ_Object* window, int32_t x, int32_t y, int32_t keys) {
    if (IsReference(window)) return ReferenceInput(0x20000 | win::WM_MOUSEMOVE, window, Coord(x), Coord(y));
    DocwinRecord* d = Docwin(window);
    if (d && PanningFlat(window, d)) return viw_DynamicPanMove(window, Coord(x), Coord(y)), 0;
    // Apart from the flat pan above, only the edit tool can take this event; a window with an
    // overlay bit set answers kNotTaken.
    if (!d || !ToolMode(d->modeBits) || !ShownPage(window)) return kNotTaken;
    if (!ToolTook(d, kLeftMove, 0, keys, x, y)) return kNotTaken;
    CursorPosition(window, x, y);
    return 0;
}

VX_EXPORT int32_t CSU_MouseMoveRightDown(OBJ_Object* window, int32_t x, int32_t y, int32_t keys) {
    DocwinRecord* d = Docwin(window);
    if (!d || !ToolMode(d->modeBits) || !ShownPage(window) || In3D(window, d->page)) return kNotTaken;
    if (!ToolTook(d, kRightMove, 0, keys, x, y)) return kNotTaken;
    CursorPosition(window, x, y);
    return 0;
}

VX_EXPORT int32_t CSU_CharacterKey(OBJ_Object* window, int32_t character) {
    DocwinRecord* d = Docwin(window);
    if (!d || !ToolMode(d->modeBits) || !ShownPage(window)) return kNotTaken;
    return ToolTook(d, kCharacter, character, 0, 0, 0) ? 0 : kNotTaken;
}

VX_EXPORT int32_t CSU_EscapeKey(OBJ_Object* window) {
    // Leaving help mode comes before any look at the window, so this Escape neither cancels an
    // overlay nor needs a valid document window.
    if (COM_GetHelpMode() == 1) {
        COM_SetHelpMode(0, 1);
        return 0;
    }
    if (IsReference(window)) return ReferenceInput(win::WM_KEYDOWN, window, 0, 0);
    DocwinRecord* d = Docwin(window);
    if (!d) return kNotTaken;
    const uint32_t mode = d->modeBits;
    // One Escape cancels one thing, in this order. A right drag goes first because it holds the
    // capture and the cursor clip, which ContextCancel must release.
    if (mode & VIW_MODE_RIGHT_DRAG) return ContextCancel(d);
    if (mode & VIW_MODE_ZOOM_BAND) return VIW_ViewZoomCancel(window), 0;
    if (mode & VIW_MODE_CROP) return Overlay(VIW_MODE_CROP, OVERLAY_CANCEL, window, 0, 0), 0;
    if (mode & VIW_MODE_DESKEW) return Overlay(VIW_MODE_DESKEW, OVERLAY_CANCEL, window, 0, 0), 0;
    if (mode & (VIW_MODE_LAYER_MOVE | VIW_MODE_GRID_MOVE)) return MoveCancel(window), 0;
    // With no overlay to cancel, the tool receives Escape as character 27.
    if (ToolMode(mode) && ShownPage(window) && ToolTook(d, kCharacter, 27, 0, 0, 0)) return 0;
    return kNotTaken;
}

VX_EXPORT int32_t CSU_Timer(OBJ_Object* window) {
    DocwinRecord* d = Docwin(window);
    if (!d || !ShownPage(window)) return kNotTaken;
    // Ticks reach the tool whatever the mode bits are, as long as the window shows a page.
    return ToolTook(d, kTick, 0, 0, 0, 0) ? 0 : kNotTaken;
}

} // extern "C"

namespace vx::views {

int32_t RouteInput(uint32_t message, OBJ_Object* docwin, int32_t x, int32_t y, int32_t keys) {
    switch (message) {
    case win::WM_LBUTTONDOWN: return CSU_LeftMouseDown(docwin, x, y, keys);
    case win::WM_LBUTTONUP: return CSU_LeftMouseUp(docwin, x, y, keys);
    case win::WM_LBUTTONDBLCLK: return CSU_LeftMouseDoubleClick(docwin, x, y, keys);
    case win::WM_RBUTTONDOWN: return CSU_RightMouseDown(docwin, x, y, keys);
    case win::WM_RBUTTONUP: return CSU_RightMouseUp(docwin, x, y, keys);
    case win::WM_MOUSEMOVE: return CSU_MouseMove(docwin, x, y, keys);
    // The bits above the message number mark the held button: 0x10000 for right and 0x20000 for
    // left, so a move (0x200) with the right button down arrives as 0x10200. A bare move goes to
    // CSU_MouseMove.
    case 0x10000 | win::WM_MOUSEMOVE: return CSU_MouseMoveRightDown(docwin, x, y, keys);
    case 0x20000 | win::WM_MOUSEMOVE: return CSU_MouseMoveLeftDown(docwin, x, y, keys);
    default: return kNotTaken;
    }
}
int32_t RouteCharacter(OBJ_Object* docwin, int32_t character) { return CSU_CharacterKey(docwin, character); }
int32_t RouteEscape(OBJ_Object* docwin) { return CSU_EscapeKey(docwin); }
int32_t RouteTimer(OBJ_Object* docwin) { return CSU_Timer(docwin); }

} // namespace vx::views
