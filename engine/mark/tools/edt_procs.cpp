// One element procedure per element kind, turning tool messages into the steps of its tool,
// and the generic tool: the click and hover on hotspots, notes, extended elements and
// highlights when no drawing tool takes them.
#include <cstring>

#include <algorithm>
#include <initializer_list>

#include "edt_entries.h"
#include "edt_group.h"
#include "edt_tools.h"
#include "os/window.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace win = os::window;

namespace vx::edt {
namespace {

// Turns the tool messages for the element being built into calls on the step table of each tool
// family. ObjectProc chooses a procedure by the type of the area's element, and KindProc looks
// that type up again in ProcOf to learn how to translate the message and whose steps to call.
// Pointer positions travel in the area's currentPoint, which is stored before the down and move
// steps run. GenericClick and GenericHover start from the same point, find the clickable element
// under it and act on its kind. An answer of 1 leaves the message untaken.
enum ProcKind { P_NONE, P_PLAIN, P_ROUND, P_ICON, P_TIMED, P_TEXT, P_DIM, P_POLY, P_GROUP };

// The two halves vary separately: types 3, 4 and 5 share the P_PLAIN translation but call the
// steps of three different families.
struct ProcRow {
    ProcKind proc;
    ToolFamily family;
};

// Types 6 and 14 both give P_ROUND with TOOL_ROUND, and IsCircle tells them apart later. An
// unknown type gets P_NONE, whose family is only a filler, so test proc before using family.
ProcRow ProcOf(uint32_t kind) {
    switch (kind) {
    case 2: case 102: return {P_TIMED, TOOL_SYMBOL};
    case 3: case 65: case 73: case 81: case 97: case 128: return {P_PLAIN, TOOL_BOX};
    case 4: return {P_PLAIN, TOOL_ARC};
    case 5: return {P_PLAIN, TOOL_LINE};
    case 6: case 67: case 75: case 83: case 99: return {P_ROUND, TOOL_ROUND};
    case 7: return {P_PLAIN, TOOL_ARROW};
    case 8: case 9: case 68: case 76: case 84: case 100: return {P_POLY, TOOL_POLY};
    case 10: return {P_TEXT, TOOL_TEXT};
    case 11: return {P_PLAIN, TOOL_ANNOTATION};
    case 12: return {P_TIMED, TOOL_PASTE};
    case 13: return {P_DIM, TOOL_DIMENSION};
    case 14: case 66: case 74: case 82: case 98: return {P_ROUND, TOOL_ROUND};
    case 17: case 18: case 19: return {P_PLAIN, TOOL_SKETCH};
    case 24: case 101: return {P_ICON, TOOL_ICON};
    case 40: return {P_GROUP, TOOL_GROUP};
    default: return {P_NONE, TOOL_LINE};
    }
}

// The same five types form one case in ProcOf and the edt_CircleProc case in ProcFor; a new circle
// type belongs in all three.
bool IsCircle(uint32_t k) { return k == 14 || k == 66 || k == 74 || k == 82 || k == 98; }

// Words 3 and 4 of a message are the pointer position. The steps get no coordinates as arguments,
// so this has to run before a step that needs the new position.
void Point(Ctx& c, const MPL_Map* map, const int32_t* m) {
    const MPL_Point p = ToXwork(map, m[3], m[4]);
    c.area->currentPoint[0] = p.x;
    c.area->currentPoint[1] = p.y;
}

const ToolSteps& Steps(ToolFamily f) { return State().steps[f]; }

// The click code is 1 for a left press, 3 for a right press and 9 for a double click. A family
// without the step is passed over silently, and the caller answers the message as if it had run.
void Down(Ctx& c, OBJ_Object* l, ToolFamily f, int32_t click, int32_t flag) {
    if (Steps(f).down) Steps(f).down(c, l, click, flag);
}
void Up(Ctx& c, OBJ_Object* l, ToolFamily f, int32_t click, int32_t flag) {
    if (Steps(f).up) Steps(f).up(c, l, click, flag);
}
void Move(Ctx& c, OBJ_Object* l, ToolFamily f, int32_t flag) {
    if (Steps(f).move) Steps(f).move(c, l, flag);
}
// A family with no key step answers 1, the same as a key nobody took.
int32_t Key(Ctx& c, OBJ_Object* l, ToolFamily f, int32_t ch, int32_t flag) {
    return Steps(f).key ? Steps(f).key(c, l, ch, flag) : 1;
}

int32_t PolyProc(Ctx& c, OBJ_Object* layer, const int32_t* m, const MPL_Map* map) {
    switch (m[0]) {
    case EDT_LEFT_DOWN:
        Point(c, map, m);
        Down(c, layer, TOOL_POLY, 1, 0);
        return 0;
    // No position is stored here, so the step sees the point of the last left press or move.
    // Whether the press counts as taken depends on rightGesture as it stands after the step.
    case EDT_RIGHT_DOWN:
        Down(c, layer, TOOL_POLY, 3, 0);
        return c.area->rightGesture ? 0 : 1;
    case EDT_LEFT_UP: return 1;
    case EDT_RIGHT_UP:
        // The step runs while rightGesture is still set and can tell that a gesture is ending; the
        // flag is cleared only afterwards, so a later stray release answers 1.
        Up(c, layer, TOOL_POLY, 3, 0);
        if (c.area->rightGesture) {
            c.area->rightGesture = 0;
            return 0;
        }
        return 1;
    case EDT_DOUBLE_CLICK:
        Down(c, layer, TOOL_POLY, 9, 0);
        return 0;
    case EDT_RIGHT_MOVE:
        // A move with the right button held counts as an ordinary move only during a right
        // gesture.
        if (!c.area->rightGesture) return 1;
        [[fallthrough]];
    case EDT_MOVE:
    case EDT_LEFT_MOVE:
        Point(c, map, m);
        Move(c, layer, TOOL_POLY, 0);
        return 0;
    case EDT_CHARACTER:
        // The step's own answer is dropped: a character is always reported as untaken here.
        Key(c, layer, TOOL_POLY, m[1], 0);
        return 1;
    default: return 1;
    }
}

} // namespace

int32_t GroupProc(Ctx& c, OBJ_Object* layer, const int32_t* m) { return GroupMessage(c, layer, m); }
int32_t edt_GroupProc(Ctx& c, OBJ_Object* layer, const int32_t* m) { return GroupProc(c, layer, m); }

namespace {

// The translation every drawing kind shares; the procedures below are its named entries.
int32_t KindProc(Ctx& c, OBJ_Object* layer, const int32_t* m) {
    // The type is read again from the area, so the named entry through which the call came has no
    // influence on the result.
    const uint32_t kind = c.area->element.type;
    const ProcRow row = ProcOf(kind);
    if (row.proc == P_NONE) return 1;
    // The icon procedure also takes the hotspot tool's command.
    if (row.proc == P_ICON && m[0] == EDT_TOOL_HOTSPOT) {
        // Choosing the hotspot tool a second time puts it down. This comes before the map lookup,
        // so the command works even where no map is to be had.
        if (CurrentTool(c) == EDT_TOOL_HOTSPOT) EDT_DeselectTool(c.gui, layer);
        else EDT_SelectTool(c.gui, layer, EDT_TOOL_HOTSPOT);
        return 0;
    }
    // Without a layer the page's first layer lends its map. With no map at all no position can be
    // converted, and the message is left untaken.
    const MPL_Map* map = LayerMap(c.docwin, layer ? layer : FirstLayer(c.page));
    if (!map) return 1;
    if (row.proc == P_POLY) return PolyProc(c, layer, m, map);
    const ToolFamily f = row.family;
    // Tells the shared round steps which figure is meant: type 14 gives 1, type 6 gives 0.
    const int32_t flag = row.proc == P_ROUND && IsCircle(kind) ? 1 : 0;
    switch (m[0]) {
    case EDT_LEFT_DOWN:
        Point(c, map, m);
        // For a dimension the last argument carries the layer's dimension style in place of the
        // circle flag, or 0 when the layer has no defaults.
        if (row.proc == P_DIM) Down(c, layer, f, 1, ToolDefaults(layer) ? ToolDefaults(layer)->dimStyle : 0);
        else Down(c, layer, f, 1, flag);
        return 0;
    case EDT_LEFT_UP:
        if (row.proc == P_DIM) return 1;
        Up(c, layer, f, 1, flag);
        return 0;
    case EDT_MOVE:
    case EDT_LEFT_MOVE:
        Point(c, map, m);
        // A dimension without tool defaults falls back to flag, which is 0 for it, matching what
        // the press passes.
        Move(c, layer, f, row.proc == P_DIM && ToolDefaults(layer) ? ToolDefaults(layer)->dimStyle : flag);
        return 0;
    case EDT_CHARACTER:
        if (row.proc == P_TEXT) {
            // During text entry the entry step's own answer is returned. Outside it only Escape
            // (27) is passed on, to the annotation steps, and the answer is 1 for every character.
            if (c.area->textEntry) return Key(c, layer, TOOL_TEXT_ENTRY, m[1], 0);
            if (m[1] == 27) Key(c, layer, TOOL_ANNOTATION, m[1], 0);
            return 1;
        }
        // The icon tool has its keys handled by the annotation steps, not by its own family.
        Key(c, layer, row.proc == P_ICON ? TOOL_ANNOTATION : f, m[1], flag);
        return 1;
    case EDT_TIMER:
        // Only types 2, 102 and 12 take the timer, and they answer 0 even when their family has no
        // timer step.
        if (row.proc == P_TIMED) {
            if (Steps(f).timer) Steps(f).timer(c, layer);
            return 0;
        }
        return 1;
    default: return 1;
    }
}

using Proc = int32_t (*)(Ctx& c, OBJ_Object* layer, const int32_t* m);

// These entries differ in name only. The used attribute makes the compiler emit each one even if
// it would otherwise fold it away.
[[gnu::used]] int32_t edt_SymbolProc(Ctx& c, OBJ_Object* l, const int32_t* m) { return KindProc(c, l, m); }
[[gnu::used]] int32_t edt_BoxProc(Ctx& c, OBJ_Object* l, const int32_t* m) { return KindProc(c, l, m); }
[[gnu::used]] int32_t edt_ArcProc(Ctx& c, OBJ_Object* l, const int32_t* m) { return KindProc(c, l, m); }
[[gnu::used]] int32_t edt_LineProc(Ctx& c, OBJ_Object* l, const int32_t* m) { return KindProc(c, l, m); }
[[gnu::used]] int32_t edt_EllipseProc(Ctx& c, OBJ_Object* l, const int32_t* m) { return KindProc(c, l, m); }
[[gnu::used]] int32_t edt_ArrowProc(Ctx& c, OBJ_Object* l, const int32_t* m) { return KindProc(c, l, m); }
[[gnu::used]] int32_t edt_PolylineProc(Ctx& c, OBJ_Object* l, const int32_t* m) { return KindProc(c, l, m); }
[[gnu::used]] int32_t edt_PolygonProc(Ctx& c, OBJ_Object* l, const int32_t* m) { return KindProc(c, l, m); }
[[gnu::used]] int32_t edt_TextProc(Ctx& c, OBJ_Object* l, const int32_t* m) { return KindProc(c, l, m); }
[[gnu::used]] int32_t edt_AnnotationProc(Ctx& c, OBJ_Object* l, const int32_t* m) { return KindProc(c, l, m); }
[[gnu::used]] int32_t edt_PasteProc(Ctx& c, OBJ_Object* l, const int32_t* m) { return KindProc(c, l, m); }
[[gnu::used]] int32_t edt_DimensionProc(Ctx& c, OBJ_Object* l, const int32_t* m) { return KindProc(c, l, m); }
[[gnu::used]] int32_t edt_CircleProc(Ctx& c, OBJ_Object* l, const int32_t* m) { return KindProc(c, l, m); }
[[gnu::used]] int32_t edt_SketchProc(Ctx& c, OBJ_Object* l, const int32_t* m) { return KindProc(c, l, m); }
[[gnu::used]] int32_t edt_IconProc(Ctx& c, OBJ_Object* l, const int32_t* m) { return KindProc(c, l, m); }

// A drawing type must stand both here and in ProcOf: missing here it never reaches KindProc,
// missing there KindProc answers 1. Types 8 and 9 have separate names here but one row there.
Proc ProcFor(uint32_t kind) {
    switch (kind) {
    case 2: case 102: return edt_SymbolProc;
    case 3: case 65: case 73: case 81: case 97: case 128: return edt_BoxProc;
    case 4: return edt_ArcProc;
    case 5: return edt_LineProc;
    case 6: case 67: case 75: case 83: case 99: return edt_EllipseProc;
    case 7: return edt_ArrowProc;
    case 8: return edt_PolylineProc;
    case 9: case 68: case 76: case 84: case 100: return edt_PolygonProc;
    case 10: return edt_TextProc;
    case 11: return edt_AnnotationProc;
    case 12: return edt_PasteProc;
    case 13: return edt_DimensionProc;
    case 14: case 66: case 74: case 82: case 98: return edt_CircleProc;
    case 17: case 18: case 19: return edt_SketchProc;
    case 24: case 101: return edt_IconProc;
    case 40: return edt_GroupProc;
    default: return nullptr;
    }
}

} // namespace

// The area is tested here because the procedures behind it use it untested. Type 0, left when a
// tool is put down, has no procedure and answers 1.
int32_t ObjectProc(Ctx& c, OBJ_Object* layer, const int32_t* m) {
    if (!c.area) return 1;
    const Proc proc = ProcFor(c.area->element.type);
    return proc ? proc(c, layer, m) : 1;
}
int32_t edt_ObjectProc(Ctx& c, OBJ_Object* layer, const int32_t* m) { return ObjectProc(c, layer, m); }

namespace {

// An annotation carrying hotspot data; its value less one is the link kind.
bool HotspotAnnotation(const EEL_OBJECT* e) { return e->type == 11 && e->u.annotation.customIcon != 0; }
// A note's open state: bits 17 and 18 of its text flags (0 open, 0x20000 minimised).
uint32_t NoteState(const EEL_OBJECT* e) { return e->u.annotation.parms.textFlags & 0x60000u; }
bool Enabled(Ctx& c, int32_t id) { return c.page && ISL_GetViewProperty(c.docwin, c.page, id) != 0; }
int32_t NoteWord(Ctx& c) {
    return c.view ? c.view->more[EDT_DSP_NOTE_WORD] : 0;
}

// The frame is widened by 2 pixels at the left and top and 3 at the right and bottom: 10 to 20
// becomes 8 to 23. Nothing happens without a window or when the frame cannot be found.
void InvalidateFrame(Ctx& c, EEL_OBJECT* e, const MPL_Map* map) {
    MPL_Rect r{};
    if (!c.gui || !c.gui->hwnd || EEL_GetObjectMerInDSP(e, &r, map) == -1) return;
    win::Rect wr{r.x1 - 2, r.y1 - 2, r.x2 + 3, r.y2 + 3};
    win::InvalidateRect(c.gui->hwnd, &wr, false);
}

// The note's text edited in a buffer of our own and stored back whole.
void EditNote(Ctx& c, OBJ_Object* layer, EEL_OBJECT* note) {
    char* buffer = static_cast<char*>(RMM_CallocName(1, EDT_NOTE_BUFFER, VX_HERE));
    if (!buffer) return;
    if (const char* t = note->u.annotation.text) snprintf(buffer, EDT_NOTE_BUFFER, "%s", t);
    EDT_TextRequest req = EDT_MakeTextRequest(buffer, 115, 5, 7998, 0, note->u.annotation.parms.charset);
    const int32_t answer = DLG_AcquireText(c.gui, &req);
    // The buffer has been through the dialog, so its end is forced before strcmp and EEL_SetText
    // rely on it.
    buffer[EDT_NOTE_BUFFER - 1] = '\0';
    // Unchanged text is not stored again; a note with null text compares as an empty string.
    if (answer != 4 && req.result != 4 && strcmp(buffer, note->u.annotation.text ? note->u.annotation.text : "") != 0)
        EEL_SetText(LayerView(c.docwin, layer), note, buffer);
    RMM_Free(buffer);
}

} // namespace

int32_t edt_GenericClick(Ctx& c, OBJ_Object* layer, SEL_DSP* view, int32_t click) {
    return GenericClick(c, layer, view, click);
}
int32_t edt_GenericHover(Ctx& c, OBJ_Object* layer, SEL_DSP* view) { return GenericHover(c, layer, view); }

// Handles the left click only, at the point already stored in the area. It answers 1 for untaken,
// 0 for taken and 2 when a note was opened or minimised.
int32_t GenericClick(Ctx& c, OBJ_Object* layer, SEL_DSP*, int32_t click) {
    if (!layer || click != 1 || !c.area) return 1;
    const MPL_Map* map = LayerMap(c.docwin, layer);
    EEL_OBJECT* e = nullptr;
    const MPL_Point p{c.area->currentPoint[0], c.area->currentPoint[1]};
    const int32_t kind = map ? edt_FindClickable(c, layer, p, &e) : 0;
    if (!kind || !e) return 1;
    const bool hotspots = Feature(1012) && Enabled(c, 28);
    if (kind == 11 && HotspotAnnotation(e)) {
        if (hotspots) {
            if (int32_t r = HOT_SendHotspotData(c.gui, e->u.annotation.text))
                MSG_DispError_Named(0, r, MSGID(r), 0, 0, VX_HERE);
        }
        return 1;
    }
    if (kind == 11) {
        if (!Feature(126) || !Enabled(c, 32)) return 1;
        if (NoteWord(c) == 1) {
            EditNote(c, layer, e);
            return 0;
        }
        const bool selected = EEL_FLAG_SEL(e->flags) != 0;
        // The selection highlights are drawn once with the old frame and once with the new, under
        // the same selected value.
        if (selected) edt_DrawGroupHighlights(c, layer);
        // The old frame is invalidated before the state changes; afterwards EEL_GetObjectMerInDSP
        // would no longer give the area the note used to cover.
        InvalidateFrame(c, e, map);
        uint32_t& f = e->u.annotation.parms.textFlags;
        // Any non-zero state goes back to open, so 0x20000 and 0x40000 both become 0, and an open
        // note becomes 0x20000.
        if (NoteState(e)) f &= ~0x60000u;
        else f = (f & ~0x40000u) | 0x20000u;
        // The note's frame is worked out before its group's, since the group's frame encloses its
        // members, and both before the second invalidation.
        EGF_CalcAnnotnMer(e, map);
        if (EEL_OBJECT* parent = EEL_GetParent(e)) EEL_CalcGroupMer(map, parent);
        InvalidateFrame(c, e, map);
        if (selected) edt_DrawGroupHighlights(c, layer);
        if (!EEL_GetParent(e) && c.gui && c.gui->hwnd) win::InvalidateRect(c.gui->hwnd, nullptr, false);
        return 2;
    }
    if (kind == 28) {
        CDL_Extended(c.gui, e);
        return 0;
    }
    if (hotspots) {
        EDT_ActivateHotspot(c.docwin, layer, EEL_GetParent(e));
        return 0;
    }
    return 1;
}

int32_t GenericHover(Ctx& c, OBJ_Object* layer, SEL_DSP*) {
    if (!layer || !c.area) return 1;
    const MPL_Map* map = LayerMap(c.docwin, layer);
    EEL_OBJECT* e = nullptr;
    const MPL_Point p{c.area->currentPoint[0], c.area->currentPoint[1]};
    const int32_t kind = map ? edt_FindClickable(c, layer, p, &e) : 0;
    if (!kind || !e) return 1;
    if (kind == 31) {
        CDL_Highlight(c.gui, e);
        return 0;
    }
    const bool hotspots = Feature(1012) && Enabled(c, 28);
    if (kind == 28) edt_SetCursor(c, nullptr, 131);
    else if (kind == 11 && HotspotAnnotation(e)) {
        if (hotspots) {
            // HotspotAnnotation has ruled out 0, so the subtraction cannot wrap. Values 1, 2 and 3
            // give cursors 126, 125 and 124; larger ones leave the cursor alone.
            const uint32_t link = e->u.annotation.customIcon - 1;
            if (link <= 2) edt_SetCursor(c, layer, int32_t(126 - link));
        }
    } else if (kind == 11) {
        // Cursor 109 appears only over an open note while the note word is 0; a minimised note or
        // any other note word gives 108.
        if (Feature(126) && Enabled(c, 32)) edt_SetCursor(c, nullptr, NoteWord(c) || NoteState(e) ? 108 : 109);
    } else if (kind == 96 && hotspots) {
        edt_SetCursor(c, layer, 106);
    }
    MPL_Point disp{};
    MPL_PT_XWORKtoDISP(&p, &disp, map);
    COM_StatusCursor(c.gui, disp.x, disp.y);
    return 0;
}

} // namespace vx::edt
