// Making a tool current and ending it, the tool commands, the tool cursor, the measurement
// window's property rows and the hand-off of a region to OCR.
#include <cstring>

#include <algorithm>
#include <initializer_list>

#include "edt_entries.h"
#include "edt_group.h"
#include "edt_cutcopy.h"
#include "edt_tools.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/res.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/viw.h"

namespace win = os::window;

namespace vx::edt {
namespace {

// Keeps the view's current tool, the element in the build area, the cursor and the measurement
// rows in step as tools come and go. iEDT_ToolCommand sorts a command into undo, clipboard, tool
// or group work, and most tool choices go on through ToggleTool. iEDT_SelectTool puts the old tool
// down before it sets up the new one, so each start begins from a cleared element. The rows are
// derived from the current tool and the element's type, which must therefore be set before
// FillMeasurementRows runs.
constexpr uint32_t kFrameMessage = 0x0400 + 1200;  // 2224
constexpr uint32_t kCommand = 0x0111;              // WM_COMMAND

bool GroupTool(int32_t t) { return t == EDT_GROUP_SELECT || t == EDT_GROUP_MOVE || t == EDT_GROUP_ROTATE; }
// Tools that draw with a pen and bring the line-width window along.
bool PenTool(int32_t t) {
    return (t >= EDT_TOOL_LINE && t <= EDT_TOOL_ARROW) || t == EDT_TOOL_DIM || t == EDT_TOOL_SYMBOL ||
           t == EDT_TOOL_RUBOUT || t == EDT_TOOL_HIGHLIGHT;
}

// SendMessage returns only after the frame has handled the message, so callers can rely on its
// effect. Without a frame window nothing is sent.
void SendFrame(uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    if (VXHANDLE frame = COM_GetFrameWnd()) win::SendMessage(frame, message, wp, lp);
}

// The default, 104, is the one cursor that SetCursor treats specially, so a tool listed here also
// misses that path.
int32_t ToolCursor(int32_t t) {
    switch (t) {
    case EDT_EDIT_CUT:
    case EDT_EDIT_COPY: return 107;
    case EDT_TOOL_ANNO: return 110;
    case EDT_GROUP_SELECT: return 105;
    case EDT_GROUP_MOVE:
    case EDT_GROUP_ROTATE: return 195;
    default: return 104;
    }
}

// One property row: label, an empty value of the kind, changed when it differs.
void AddRow(EDT_BuildArea* a, uint16_t label, int32_t kind) {
    // The table holds 25 rows; further ones are dropped silently.
    if (a->measurementRowCount < 0 || a->measurementRowCount >= 25) return;
    EDT_MeasurementRow& r = a->measurementRows[a->measurementRowCount++];
    r.label = label;
    uint8_t type = 0;
    uint8_t value[24] = {};
    switch (kind) {
    case 1: {
        // Kinds 1 and 2 are both stored as type 10 and differ only in the first word of the
        // measure, 0 against 16.
        MPL_Meas m{0, 0.0};
        memcpy(value, &m, sizeof m);
        type = 10;
        break;
    }
    case 2: {
        MPL_Meas m{16, 0.0};
        memcpy(value, &m, sizeof m);
        type = 10;
        break;
    }
    case 3: type = 4; break;
    case 4: type = 12; break;
    case 6: type = 14; break;
    // An unknown kind still uses up a row and shows its label, but its type and value stay as they
    // were.
    default: r.present = 1; return;
    }
    // The flag is only ever set here. After a clear the stored kind is 0, so each row of a known
    // kind comes out as changed.
    if (r.kind != type || memcmp(r.value, value, sizeof value) != 0) r.changed = 1;
    r.kind = type;
    memcpy(r.value, value, sizeof value);
    r.present = 1;
}

void AddStringRow(EDT_BuildArea* a, uint16_t label, int32_t id) {
    if (a->measurementRowCount < 0 || a->measurementRowCount >= 25) return;
    EDT_MeasurementRow& r = a->measurementRows[a->measurementRowCount++];
    r.label = label;
    uint8_t value[24] = {};
    // The string id fills the first four bytes and the rest stay zero, so the comparison over the
    // whole value is exact.
    memcpy(value, &id, sizeof id);
    if (r.kind != 11 || memcmp(r.value, value, sizeof value) != 0) r.changed = 1;
    r.kind = 11;
    memcpy(r.value, value, sizeof value);
    r.present = 1;
}

// The view property carries the layer pointer as an integer; without a page there is no edit
// layer.
OBJ_Object* EditLayerOf(OBJ_Object* docwin, OBJ_Object* page) {
    return page ? reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER)) : nullptr;
}

int32_t SelectAsTool(Ctx& c, OBJ_Object* layer, int32_t tool) { return EDT_SelectTool(c.gui, layer, tool); }

} // namespace

// Returns the cursor id that was in force, or 0 when the window has no valid record.
int32_t SetCursor(Ctx& c, OBJ_Object* layer, int32_t cursor) {
    auto* d = static_cast<vx::views::DocwinRecord*>(COM_GetDocWinDesc(c.gui));
    // The magic is tested before any other field is read, because the descriptor arrives as an
    // untyped pointer.
    if (!d || d->magic != vx::views::kDocwinMagic) return 0;
    const int32_t previous = d->cursorId;
    if (cursor == previous) return previous;
    // The id is recorded before loading, so a repeated request returns early even if the load
    // failed.
    d->cursorId = cursor;
    (void)layer;
    if (cursor == 104) {
        VXHANDLE h = RES_LoadCursor(104);
        VXHANDLE old = h ? RES_SetCursor(h) : 0;
        // The sketch tool is set up again only when the cursor handle really changed; a failed
        // load or the same handle skips it.
        if (h && old != h) EDT_InitSketchTool(c.gui, c.edit);
    } else {
        RES_LoadnSetCursor(cursor);
    }
    return previous;
}

void ClearMeasurementRows(EDT_BuildArea* a) {
    if (!a) return;
    a->measurementRowCount = 0;
    // Wiping the rows also wipes their kind and changed marks, which is what makes the next fill
    // mark its rows as changed.
    memset(a->measurementRows, 0, sizeof a->measurementRows);
}

// Builds a mode row, a type row and then the rows of the element's class. The longest lists make
// 10 rows, or 11 with the extra row for no tool, well inside the limit of 25.
void FillMeasurementRows(Ctx& c) {
    EDT_BuildArea* a = c.area;
    if (!a) return;
    edt_ClearMeasurementRows(a);
    const int32_t tool = CurrentTool(c);
    const bool measuring = a->measurementMode != 0;
    int32_t mode = 3237;
    // Measuring wins over the tool: with no tool chosen but measuring on, the mode is 3236 and not
    // 3239.
    if (measuring) mode = 3236;
    else if (tool == 0) mode = 3239;
    else if (tool == EDT_EDIT_CUT || tool == EDT_EDIT_COPY || tool == EDT_TOOL_ERASEAREA) mode = 3238;
    AddStringRow(a, 3235, mode);
    uint16_t label = 2241;
    if (!measuring && tool == EDT_EDIT_CUT) label = 3209;
    else if (!measuring && tool == EDT_EDIT_COPY) label = 3210;
    else if (!measuring && tool == EDT_TOOL_ERASEAREA) label = 3211;
    const uint32_t kind = a->element.type;
    AddStringRow(a, label, EGF_XlatOBJTYPEtoSTRID(kind));
    struct R {
        uint16_t label;
        int32_t kind;
    };
    auto rows = [&](std::initializer_list<R> list) {
        for (const R& r : list) AddRow(a, r.label, r.kind);
    };
    switch (EGF_GetObjectClass(&a->element)) {
    case 4: rows({{2911, 6}, {2912, 6}, {2243, 1}, {2236, 1}, {2237, 1}, {2997, 2}, {2998, 2}, {2999, 2}}); break;
    case 5:
    case 7: rows({{2911, 6}, {2912, 6}, {2240, 3}, {2237, 1}, {2231, 2}}); break;
    case 6:
        rows({{2911, 6}, {2912, 6}});
        // The same two labels hold kind 4 for types 6 and 83 but kind 1 for types 14 and 82; other
        // types of this class go without them.
        if (kind == 6 || kind == 83) rows({{2243, 4}, {2236, 4}});
        if (kind == 14 || kind == 82) rows({{2243, 1}, {2236, 1}});
        rows({{2242, 1}, {2235, 1}});
        break;
    case 9:
        rows({{2911, 6}, {2912, 6}, {2240, 3}});
        if (kind == 9 || kind == 84) rows({{2996, 1}, {2231, 2}, {2244, 2}});
        rows({{2242, 1}, {2235, 1}});
        break;
    case 8:
        // Only types 8, 17 and 19 have rows of their own here; another type of this class keeps
        // just the two leading rows.
        if (kind == 8) rows({{2911, 6}, {2912, 6}, {2240, 3}, {2996, 1}, {2231, 2}, {2244, 2}, {2237, 1}});
        else if (kind == 17 || kind == 19) rows({{2911, 6}, {2240, 3}, {2237, 1}});
        break;
    default: break;
    }
    if (tool == 0) AddRow(a, 2911, 6);
    COM_InitMeasurementWnd();
}

// Choosing the current tool again puts it down. With the measurement window open the window then
// falls back to measuring, using the tool kept in its settings if there is one.
int32_t ToggleTool(Ctx& c, OBJ_Object* layer, int32_t tool) {
    if (CurrentTool(c) == tool) {
        EDT_DeselectTool(c.gui, layer);
        if (COM_GetMeasurementWnd() && c.area) {
            // Set before the tool is chosen, because iEDT_SelectTool lets a refused permission
            // pass only while measuring.
            c.area->measurementMode = 1;
            const auto* m = static_cast<const CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
            if (m && m->tool) EDT_SelectTool(c.gui, layer, m->tool);
            edt_ClearMeasurementRows(c.area);
            edt_FillMeasurementRows(c);
        }
    } else {
        EDT_SelectTool(c.gui, layer, tool);
    }
    COM_UpdateLineWidthWindow();
    return 0;
}

int32_t PrepareOcrRegion(OBJ_Object* docwin, OBJ_Object* page, void* region) {
    FLR_FileSpec spec{};
    const char* dir = CFG_GetDrawingsDir();
    snprintf(spec.folder, sizeof spec.folder, "%s", dir ? dir : "");
    snprintf(spec.name, sizeof spec.name, "ocr");
    // The unique name is written back into spec, so the path has to be built after this call.
    if (FLR_GetUniqueFname(&spec, nullptr) != 0) return -1;
    const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    // Room for both strings, the slash and the terminator: each array already counts a terminator
    // of its own, so the path cannot be cut short.
    char path[sizeof spec.folder + sizeof spec.name + 2];
    snprintf(path, sizeof path, "%s/%s", spec.folder, spec.name);
    return ISL_PrepareRegionForOCR(docwin, page, static_cast<const int32_t*>(region), f ? f->ocrRegionRasterFormat : 0,
                                   path);
}

int32_t edt_SetCursor(Ctx& c, OBJ_Object* layer, int32_t cursor) { return SetCursor(c, layer, cursor); }
void edt_FillMeasurementRows(Ctx& c) { FillMeasurementRows(c); }
void edt_ClearMeasurementRows(EDT_BuildArea* area) { ClearMeasurementRows(area); }
int32_t edt_ToggleTool(Ctx& c, OBJ_Object* layer, int32_t tool) { return ToggleTool(c, layer, tool); }
int32_t edt_PrepareOcrRegion(OBJ_Object* docwin, OBJ_Object* page, void* region) {
    return PrepareOcrRegion(docwin, page, region);
}

} // namespace vx::edt

using namespace vx::edt;

// Returns 1 once the tool is in place, else 0. A refusal by permission or by the core comes after
// the old tool was put down; without an area or in 3D the old tool stays.
VX_EXPORT int32_t iEDT_SelectTool(COM_GUI* gui, OBJ_Object* layer, int32_t toolId) {
    Ctx c;
    if (!Resolve(gui, &c) || !c.area) return 0;
    // Must be read before the deselect, which resets the current tool to 0; the group branch needs
    // it later.
    const int32_t previous = CurrentTool(c);
    if (In3D(c)) return 0;
    EDT_DeselectTool(gui, layer);
    SendFrame(kFrameMessage, 30, 2);
    // Cleared only after the deselect, which may still have to free the element's polygon points;
    // wiping the pointer first would lose them.
    memset(&c.area->element, 0, sizeof c.area->element);
    c.area->element.attribute = 0xFFFF;
    if (!EDT_CheckPermsByTool(c.docwin, c.page, layer, toolId, 1) && !c.area->measurementMode) return 0;
    // A kind the core cannot set up (paste with an empty clipboard, move or rotate with
    // nothing selected) leaves the window without a tool, and the caller is told so.
    if (VIW_SetCurrentObject(c.docwin, toolId) != 0) {
        COM_UI_Refresh(c.docwin);
        return 0;
    }
    if (GroupTool(toolId)) {
        const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        // The selection is dropped only on arrival from a tool outside the group. Going from
        // select to move or rotate keeps it, since those work on what is selected.
        if ((!sys || !sys->enableAutomaticSelection) && !GroupTool(previous) && layer)
            EEL_DeselectAll(LayerView(c.docwin, layer));
        // The group tools share EDT_GROUP as the current tool, and the particular one is kept
        // beside it.
        VIW_SetCurrentTool(c.docwin, EDT_GROUP);
        VIW_SetCurrentGroupTool(c.docwin, toolId);
        if (toolId == EDT_GROUP_ROTATE && layer) edt_PlaceRotationCentre(c, layer);
        if (layer) DrawGroupHighlights(c, layer);
    } else {
        VIW_SetCurrentTool(c.docwin, toolId);
    }
    if (toolId) {
        // The zoom window waiting for its press gives way to the tool, as the zoom window's
        // start puts the tool down: else the press after a tool choice still draws a band.
        if (VIW_GetProperty(c.docwin, 120) & VIW_MODE_ZOOM_BAND) VIW_ViewZoomCancel(c.docwin);
        VIW_SetProperty(c.docwin, 120, VIW_GetProperty(c.docwin, 120) | VIW_MODE_EDIT_TOOL);
        SetCursor(c, layer, ToolCursor(toolId));
        if (!c.area->measurementMode) {
            c.area->freshlySelected = 1;
            const auto* iw = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
            // iEDT_DeselectTool sends the same command to close the window, so both places first
            // test whether the window exists.
            if (PenTool(toolId) && iw && iw->lineWidthWindow && !COM_GetLineWidthWnd())
                SendFrame(kCommand, EDT_OPTIONS_LINEPICK, 0);
        }
    }
    COM_UI_Refresh(c.docwin);
    EDT_InitSketchTool(gui, layer);
    if (COM_GetMeasurementWnd()) edt_FillMeasurementRows(c);
    return 1;
}

// Returns 0 in every case, so the answer does not tell whether a tool was put down.
VX_EXPORT int32_t iEDT_DeselectTool(COM_GUI* gui, OBJ_Object* layer) {
    Ctx c;
    if (!Resolve(gui, &c) || !c.area || In3D(c)) return 0;
    const int32_t tool = CurrentTool(c);
    if (PenTool(tool) && COM_GetLineWidthWnd()) {
        SendFrame(kCommand, EDT_OPTIONS_LINEPICK, 0);
        if (const auto* iw = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0))) {
            CFG_InitialWindowSettings copy = *iw;
            // Written after the command has closed the window, so that 1 is what remains and the
            // next pen tool opens it again. The defaults are read-only here, hence the copy.
            copy.lineWidthWindow = 1;
            CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
        }
    }
    EEL_OBJECT& e = c.area->element;
    // The points may be the area's own array, which the element merely borrows; only a separate
    // buffer is freed.
    if (e.type == 9 && e.u.polygon.points && reinterpret_cast<int32_t*>(e.u.polygon.points) != c.area->points) {
        RMM_Free(e.u.polygon.points);
        e.u.polygon.points = nullptr;
        e.u.polygon.pointCount = 0;
    }
    // Must come before the resets below, since the test needs the group tool and the edit mode bit
    // still set.
    if (layer && VIW_GetCurrentGroupTool(c.docwin) && VIW_GetProperty(c.docwin, 120) & VIW_MODE_EDIT_TOOL &&
        (tool == EDT_GROUP_SELECT || tool == EDT_GROUP_MOVE || tool == EDT_GROUP_ROTATE))
        DrawGroupHighlights(c, layer);
    // Text entry is ended while the current tool and the element's type still stand.
    if (layer) edt_EndTextEntry(c, layer);
    VIW_SetCurrentTool(c.docwin, 0);
    c.area->element.type = 0;
    // The cast widens the mask before it is inverted, so the property's higher bits survive.
    VIW_SetProperty(c.docwin, 120, VIW_GetProperty(c.docwin, 120) & ~VXLPARAM(VIW_MODE_EDIT_TOOL));
    c.area->gesture = 0;
    VIW_SetCurrentGroupTool(c.docwin, 0);
    c.area->freshlySelected = 0;
    SetCursor(c, layer, 195);
    COM_UI_Refresh(c.docwin);
    EDT_KillSketchTool(gui, layer);
    if (COM_GetMeasurementWnd()) edt_ClearMeasurementRows(c.area);
    return 0;
}

VX_EXPORT int32_t iEDT_ToolCommand(OBJ_Object* docwin, OBJ_Object* page, int32_t id) {
    Ctx c;
    if (!ResolveDocwin(docwin, &c) || !c.area) return 1;
    if (page) c.page = page;
    // The edit layer is looked up again because the caller's page may differ from the one just
    // resolved.
    c.edit = EditLayerOf(docwin, c.page);
    const int32_t tool = CurrentTool(c);
    const bool clip = id == EDT_EDIT_CUT || id == EDT_EDIT_COPY || id == EDT_EDIT_PASTE;
    if (clip && tool != EDT_EDIT_CUT && tool != EDT_EDIT_COPY && tool != EDT_EDIT_PASTE) {
        memset(c.area->measureTool, 0, sizeof c.area->measureTool);
        // Remembers what the clipboard command interrupts: 3 for no tool, 1 for a drawing tool, 2
        // for measuring, with the tool beside it. It is skipped between clipboard tools, so cut
        // followed by copy keeps the first record, and it must precede the resets of
        // measurementMode below.
        c.area->measureTool[0] = tool == 0 && !c.area->measurementMode ? 3 : tool && !c.area->measurementMode ? 1 : 2;
        c.area->measureTool[1] = tool;
    }
    if (id == EDT_FILE_OCR_REGION) {
        SelectAsTool(c, c.edit, id);
        return 0;
    }
    if (id == EDT_EDIT_COPY) {
        c.area->measurementMode = 0;
        // Copying and the OCR region work without an edit layer; every command past this block
        // needs one.
        if (!c.edit) {
            SelectAsTool(c, nullptr, id);
            return 0;
        }
    }
    if (!c.edit) return 1;
    int32_t r = 1;
    if (id == EDT_EDIT_UNDO) r = (EDT_Undo(docwin, c.page, c.edit), 0);
    else if (id == EDT_EDIT_REDO) r = (EDT_Redo(docwin, c.edit), 0);
    else if (id == EDT_EDIT_CUT || id == EDT_EDIT_COPY) {
        c.area->measurementMode = 0;
        // With elements selected the command acts on them at once, provided a group tool is
        // current; otherwise it becomes a tool for marking an area.
        if (EEL_ObjectsSelected(c.edit)) {
            if (VIW_GetCurrentGroupTool(docwin)) rast_CutCopySelection(c, c.edit, id);
        } else {
            SelectAsTool(c, c.edit, id);
        }
        r = 0;
    } else if (id == EDT_EDIT_PASTE) {
        c.area->measurementMode = 0;
        SelectAsTool(c, c.edit, id);
        r = 0;
    } else if ((id >= EDT_TOOL_LINE && id <= EDT_TOOL_ANNO) || (id >= EDT_TOOL_SYMBOL && id <= EDT_TOOL_HIGHLIGHTAREA &&
                                                                 id != EDT_TOOL_TOOLPREFS)) {
        // While measuring, the same tool may already be current, and toggling would put it down
        // instead of starting to draw with it.
        if (COM_GetMeasurementWnd() && c.area->measurementMode) {
            c.area->measurementMode = 0;
            SelectAsTool(c, c.edit, id);
        } else {
            edt_ToggleTool(c, c.edit, id);
        }
        r = 0;
    } else if ((id >= EDT_GROUP_SELECT && id <= EDT_GROUP_DESELALL) || id == EDT_GROUP_BIND || id == EDT_GROUP_UNBIND ||
               (id >= EDT_GROUP_DELETE && id <= EDT_GROUP_DESELECT_REGION_CONTEXT) ||
               (id >= EDT_GROUP_TOFRONT && id <= EDT_GROUP_UNBIND_ALL)) {
        EDT_KillSketchTool(c.gui, c.edit);
        // Laid out like a tool message, with the command in word 0 and an empty position in words
        // 3 and 4.
        const int32_t message[5] = {id, 0, 0, 0, 0};
        r = GroupProc(c, c.edit, message);
        // The group element procedure passes a tool choice on, but the choice is made: the
        // command door must not report it as untaken.
        if (id >= EDT_GROUP_SELECT && id <= EDT_GROUP_ROTATE) r = 0;
    } else {
        return 1;
    }
    if (r != 1 && Changed(c.edit)) RefreshAfterEdit(c, c.edit);
    return r;
}
