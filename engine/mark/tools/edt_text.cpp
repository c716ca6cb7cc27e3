// The text and note tools: a click places a text entered in the text dialog or typed
// straight into the window, or a note whose text the dialog asks for; the two dialog
// routines also edit existing texts and notes for the group commands.
#include <cstring>

#include <algorithm>

#include "edt_draw.h"
#include "edt_entries.h"
#include "edt_group.h"
#include "os/text.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/dlg.h"
#include "vx/egf_shapes.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"


// The dialog reads its own record through the request.
static_assert(sizeof(EDT_TextRequest) == sizeof(DLG_TextEntryInfo));
// Matching sizes alone would not notice two fields of equal width changing places, so each field
// the request shares with the dialog's record is pinned by its offset as well.
static_assert(offsetof(EDT_TextRequest, buffer) == offsetof(DLG_TextEntryInfo, text));
static_assert(offsetof(EDT_TextRequest, caption) == offsetof(DLG_TextEntryInfo, title));
static_assert(offsetof(EDT_TextRequest, maxLength) == offsetof(DLG_TextEntryInfo, limit));
static_assert(offsetof(EDT_TextRequest, options) == offsetof(DLG_TextEntryInfo, flags));
static_assert(offsetof(EDT_TextRequest, charset) == offsetof(DLG_TextEntryInfo, charset));
namespace vx::edt {

namespace {

namespace txt = os::text;

// Growth step of a typed text's heap block. The first block of 100 bytes holds 99 characters and
// the terminator, and edt_AppendTextChar relies on that when it decides to enlarge it.
constexpr size_t kTypedBlock = 100;

// Without a layer the map of the page's first layer is used. The result can be null, so callers
// test it before converting or measuring anything.
const MPL_Map* MapOf(Ctx& c, OBJ_Object* layer) { return LayerMap(c.docwin, layer ? layer : FirstLayer(c.page)); }
// While this holds the tools still follow the mouse and take input, but no new text or note is
// left in the layer.
bool Measuring(const Ctx& c) { return c.area->measurementMode != 0; }
// Missing preferences count as a no, which sends edt_TextUp down the path where the text is typed
// into the window.
bool DialogEntry() {
    const auto* p = static_cast<const CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
    return p && p->dialogForTextEntry;
}
EEL_MEAS Meas(const CFG_Measure& m) { return EEL_MEAS{uint32_t(m.unit), 0, m.value}; }

// A text takes the whole style word, a note just its low seven bits. With textFlags 0x1405 and
// style 0x2002 a text ends with 0x2002, while a note keeps 0x1400 and ends with 0x1402.
[[gnu::used]] void edt_LoadToolDefaults(EEL_TextParms& p, const CFG_ToolText& t, bool note) {
    p.colour = t.colour;
    p.faceFlags = uint32_t(t.typeface);
    snprintf(p.fontName, sizeof p.fontName, "%s", t.font);
    p.height = Meas(t.height);
    p.width = Meas(t.width);
    p.angle = t.rotation;
    p.textFlags = note ? (p.textFlags & ~0x7Fu) | (t.style & 0x7Fu) : t.style;
    p.charset = t.charset;
    p.outlineWidth = Meas(t.weight);
    p.charAttributes = uint32_t(t.fontAttributes);
}

// The writing direction from the system: the justification keeps its bits 3 and 4.
void SetDirection(uint32_t& flags, uint8_t* options) {
    // Bits 3 and 4 and everything unrelated to direction survive. Flags 0x2019 become 0x101A in
    // right-to-left mode and 0x0018 otherwise; the dialog's option bit 4, when passed, is set or
    // cleared to match.
    flags &= ~(1u | 2u | 4u | 32u | 64u);
    if (WIN_InRightToLeftMode()) {
        flags = (flags | 2u | 0x1000u) & ~0x2000u;
        if (options) *options |= 4;
    } else {
        flags &= ~(0x1000u | 0x2000u);
        if (options) *options &= uint8_t(~4u);
    }
}

// The three steps are undone together in edt_TextUp, which does nothing at all unless the gesture
// mark was set here.
void Start(Ctx& c) {
    c.area->gesture = 1;
    CaptureMouse(c);
    COM_EnableRefWnd(c.gui, 0);
}

// The snapped point is written back to the area, so later readers of currentPoint see the grid
// position and not the raw mouse position. Pass null for the extra output when just that update is
// wanted.
void SnapCurrent(Ctx& c, OBJ_Object* layer, EEL_POINT* to) {
    MPL_Point p{c.area->currentPoint[0], c.area->currentPoint[1]};
    SnapToGrid(&p, MapOf(c, layer), c.view);
    c.area->currentPoint[0] = p.x;
    c.area->currentPoint[1] = p.y;
    if (to) *to = p;
}

// A new element stored in the window's layer: drawn (through the repaint), marked new and
// changed, one undo item "add" and the placed notice.
void Announce(Ctx& c, OBJ_Object* layer, EEL_OBJECT* e) {
    HideSketchCursor(c, layer);
    InvalidateElement(c, layer, e);
    ShowSketchCursor(c, layer);
    if (EEL_EDTDESC* d = EditData(layer)) d->open1 = 1;
    EEL_AddUndoItem(LayerView(c.docwin, layer), EEL_UNDO_ADD, e, nullptr);
    API_NotifyVectorObjectPlaced(c.docwin, layer, e);
}

// Bits 10 and 11 form one two-bit field, so both are cleared before the value 1 goes in: 0xC20
// becomes 0x420.
void MarkNew(EEL_OBJECT* e) { e->flags = (e->flags & ~(3u << 10)) | (1u << 10); }

// The text is edited in a scratch buffer, and the element's own string is replaced only when the
// answer has bit 0 set. The string passed in must be null or an RMM block, because a replaced one
// is freed here. Running out of memory for the buffer answers 0, which callers read as neither
// accepted nor to be placed.
int32_t RunDialog(Ctx& c, char** text, int32_t caption, int32_t mode, uint32_t* flags, uint8_t charset) {
    char* buffer = static_cast<char*>(RMM_CallocName(1, EDT_NOTE_BUFFER, VX_HERE));
    if (!buffer) {
        MSG_LogMsg_Named(0, 1273, 0, 0, VX_HERE);
        return 0;
    }
    if (*text) snprintf(buffer, EDT_NOTE_BUFFER, "%s", *text);
    // The limit of 7998 characters stays below the 8000-byte buffer, leaving room for the
    // terminator.
    EDT_TextRequest req = EDT_MakeTextRequest(buffer, caption, mode, 7998, 0, charset);
    if (flags && (*flags & 0x1000u)) req.options |= 4;
    // Just an empty text takes its direction from the system; one that already has content keeps
    // the direction stored in its flags.
    if (flags && !buffer[0] && WIN_InBidi()) SetDirection(*flags, &req.options);
    int32_t answer = DLG_AcquireText(c.gui, &req);
    // A 4 left in the record outranks the returned value, so a cancelled dialog cannot be taken
    // for an accepted one.
    if (req.result == 4) answer = 4;
    // The strlen below depends on a terminator inside the buffer, whatever the dialog wrote.
    buffer[EDT_NOTE_BUFFER - 1] = '\0';
    if (answer != 4 && (answer & 1)) {
        const size_t n = strlen(buffer);
        // The new block is obtained before the old one is freed, so a failed allocation leaves the
        // element with its previous text.
        if (char* copy = static_cast<char*>(RMM_AllocName(1, n + 1, VX_HERE))) {
            memcpy(copy, buffer, n + 1);
            if (*text) RMM_Free(*text);
            *text = copy;
        }
    }
    RMM_Free(buffer);
    return answer;
}

// ---- text ----

[[gnu::used]] void edt_SetNaturalTextWidth(EEL_TextParms& p) {
    // The width shares the height's unit and stays 0 if the font calculation fails.
    p.width = EEL_MEAS{p.height.unit, 0, 0.0};
    double natural = 0.0;
    if (EGF_CalcNaturalFontWidth(&p, &natural) == 0) p.width.value = natural;
}

// Prepares the window's template element, which the move and up steps go on using; nothing is
// stored in the layer yet.
[[gnu::used]] void edt_TextDown(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || !c.area) return;
    const MPL_Map* map = MapOf(c, layer);
    Start(c);
    EEL_OBJECT& e = c.area->element;
    EEL_TextParms& p = e.u.text.parms;
    if (const CFG_ToolSettings* t = ToolDefaults(layer)) edt_LoadToolDefaults(p, t->text, false);
    // The configured angle is relative to the display, so the map's rotation is taken into account
    // before it is kept in work coordinates.
    if (map) p.angle = MPL_ANG_DISPtoWORK(p.angle, &map->rotation);
    // The width always follows the font at its height.
    edt_SetNaturalTextWidth(p);
    // Borrowed storage, not a heap block: it must never reach RMM_Free, which is why edt_TextUp
    // drops this pointer before the dialog runs.
    e.u.text.text = reinterpret_cast<char*>(c.area->points);
    // A click also finishes any text still being typed, so at most one typed entry is open per
    // window.
    edt_EndTextEntry(c, layer);
    SnapCurrent(c, layer, &e.u.text.anchor);
}

[[gnu::used]] void edt_TextMove(Ctx& c, OBJ_Object* layer, int32_t) {
    if (!c.area) return;
    EEL_POINT p{};
    SnapCurrent(c, layer, &p);
    const MPL_Map* map = MapOf(c, layer);
    if (map) {
        const MPL_Point w = ToWindow(map, p);
        MoveSketchCursor(c, layer, w.x, w.y);
    }
    // Before the button goes down the move just shows the position; the template's anchor follows
    // during the gesture alone.
    if (c.area->gesture) c.area->element.u.text.anchor = p;
    if (map) {
        MPL_Point disp{};
        MPL_PT_XWORKtoDISP(&p, &disp, map);
        COM_StatusCursor(c.gui, disp.x, disp.y);
    }
}

[[gnu::used]] void edt_TextUp(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || !c.area || !c.area->gesture) return;
    ReleaseMouse(c);
    // Cleared before the dialog opens, so a mouse move handled meanwhile no longer shifts the
    // anchor.
    c.area->gesture = 0;
    EEL_OBJECT& e = c.area->element;
    const MPL_Map* map = MapOf(c, layer);
    EEL_EDTDESC* d = EditData(layer);
    if (DialogEntry()) {
        // RunDialog frees the string it replaces, so the borrowed pointer set on mouse down has to
        // go first.
        e.u.text.text = nullptr;
        const int32_t r = edt_TextDialog(c, &e);
        // Bit 1 asks for the text to be placed, bit 0 made RunDialog keep it. An answer of 3
        // places the text; an answer of 2 leaves the string null and the test below places
        // nothing.
        if (r != 4 && (r & 2)) {
            if (map) EGF_CalcTextMer(&e, map);
            if (!Measuring(c) && d && d->root && map && e.u.text.text && *e.u.text.text) {
                if (EEL_OBJECT* copy = EEL_PutText(d->root, &e, map)) {
                    MarkNew(copy);
                    Announce(c, layer, copy);
                }
            }
        }
        // The dialog's string belongs to the template and is released whether or not an element
        // was placed.
        if (e.u.text.text) RMM_Free(e.u.text.text);
        e.u.text.text = nullptr;
    } else {
        char* buffer = reinterpret_cast<char*>(c.area->points);
        e.u.text.text = buffer;
        if (buffer) buffer[0] = '\0';
        SetDirection(e.u.text.parms.textFlags, nullptr);
        if (map) EGF_CalcTextMer(&e, map);
        if (!Measuring(c) && d && d->root && map) {
            // The typed path stores an empty element at once and lets edt_TextKey fill it. Its
            // undo item waits until EndTextEntry, so the whole entry is undone as one step.
            if (EEL_OBJECT* copy = EEL_PutText(d->root, &e, map)) {
                char* block = static_cast<char*>(RMM_CallocName(1, kTypedBlock, VX_HERE));
                if (!block) {
                    // Without a block to type into the entry cannot start, so the empty element is
                    // unlinked from its parent and then destroyed.
                    EEL_RemoveObject(EEL_GetParent(copy), copy);
                    EEL_DestroyObject(copy);
                } else {
                    if (copy->u.text.text) RMM_Free(copy->u.text.text);
                    copy->u.text.text = block;
                    // edt_TextKey needs both this mark and the element pointer; keys are ignored
                    // if either is missing.
                    c.area->textEntry = 1;
                    c.area->typedText = copy;
                    MarkNew(copy);
                }
            }
        }
        // Dropped without freeing, since on this path it points into the area's own storage.
        e.u.text.text = nullptr;
    }
    COM_UI_Refresh(c.docwin);
    COM_EnableRefWnd(c.gui, 1);
}

// Grows the block when one more character would leave no room for the terminator. At 99 characters
// the 100-byte block becomes 99 + 101 = 200 bytes, which lasts until 199 characters. If the
// reallocation fails the character is lost and the old text stays intact.
[[gnu::used]] void edt_AppendTextChar(EEL_OBJECT* t, char ch) {
    char*& s = t->u.text.text;
    const size_t n = s ? strlen(s) : 0;
    if (!s || n % kTypedBlock == kTypedBlock - 1) {
        char* grown = static_cast<char*>(RMM_ReAllocName(s, 1, n + kTypedBlock + 1, VX_HERE));
        if (!grown) return;
        s = grown;
    }
    s[n] = ch;
    s[n + 1] = '\0';
}

[[gnu::used]] void edt_DeleteLastTextChar(EEL_OBJECT* t) {
    char* s = t->u.text.text;
    const size_t n = s ? strlen(s) : 0;
    if (n == 0) return;
    // Enter is stored as two characters, so one backspace takes both: "ab" followed by a line
    // break goes back to "ab". An empty text is left alone.
    if (n >= 2 && s[n - 2] == '\r' && s[n - 1] == '\n') s[n - 2] = '\0';
    else s[n - 1] = '\0';
}

// One typed character applied to the entry's text; false when it ended the entry.
[[gnu::used]] bool edt_EditTypedText(Ctx& c, OBJ_Object* layer, EEL_OBJECT* t, int32_t ch, bool* changed) {
    *changed = true;
    // The cases are the ASCII control codes for backspace, tab, carriage return and escape.
    switch (ch) {
    case 8:
        edt_DeleteLastTextChar(t);
        VIW_SetProperty(c.docwin, 108, 1);
        break;
    case 9:
        // A tab becomes eight separate spaces, so backspace removes them one by one.
        for (int i = 0; i < 8; ++i) edt_AppendTextChar(t, ' ');
        break;
    case 13:
        edt_AppendTextChar(t, '\r');
        edt_AppendTextChar(t, '\n');
        break;
    case 27:
        // Emptying the text first makes EndTextEntry take its discarding branch, which destroys
        // the element. The false result tells the caller that t must not be touched again.
        if (t->u.text.text) t->u.text.text[0] = '\0';
        edt_EndTextEntry(c, layer);
        return false;
    default:
        // Other control codes leave the text as it was, and the caller then skips the remeasuring
        // and the placed notice.
        if (ch < 32) *changed = false;
        else edt_AppendTextChar(t, char(HostCharToByte(uint32_t(ch), t->u.text.parms.charset)));
        break;
    }
    return true;
}

[[gnu::used]] int32_t edt_TextKey(Ctx& c, OBJ_Object* layer, int32_t ch, int32_t) {
    if (!c.area || !c.area->textEntry || !c.area->typedText) return 0;
    auto* t = static_cast<EEL_OBJECT*>(c.area->typedText);
    const MPL_Map* map = MapOf(c, layer);
    // Invalidated once before the edit and again after the remeasuring, so the area the text
    // covered earlier is repainted even when the text shrinks.
    InvalidateElement(c, layer, t);
    bool changed = true;
    // This exit must come before any further use of t, which escape has already destroyed.
    if (!edt_EditTypedText(c, layer, t, ch, &changed) || !changed) return 0;
    if (WIN_InBidi()) VIW_SetProperty(c.docwin, 108, 1);
    if (!Measuring(c) && map) {
        EGF_CalcTextMer(t, map);
        if (EEL_EDTDESC* d = EditData(layer)) {
            EEL_MER mer{};
            // The layer's rectangle is only widened here; deleting characters does not shrink it.
            if (d->root && EEL_GetObjectMer(t, &mer, map) == 0) EEL_ExpandMer(&d->root->u.group.mer, &mer);
            d->open1 = 1;
        }
    }
    HideSketchCursor(c, layer);
    InvalidateElement(c, layer, t);
    ShowSketchCursor(c, layer);
    API_NotifyVectorObjectPlaced(c.docwin, layer, t);
    return 0;
}

// ---- notes ----

[[gnu::used]] void edt_AnnotationDown(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || !c.area) return;
    c.area->gesture = 1;
    COM_EnableRefWnd(c.gui, 0);
    CaptureMouse(c);
    EEL_OBJECT& e = c.area->element;
    e.u.annotation.customIcon = 0;
    if (const CFG_ToolSettings* t = ToolDefaults(layer)) edt_LoadToolDefaults(e.u.annotation.parms, t->annotation, true);
    // Borrowed storage as in edt_TextDown; edt_AnnotationUp clears it before the dialog can free
    // it.
    e.u.annotation.text = reinterpret_cast<char*>(c.area->points);
    SnapCurrent(c, layer, &e.u.annotation.anchor);
}

[[gnu::used]] void edt_AnnotationMove(Ctx& c, OBJ_Object* layer, int32_t) {
    if (!c.area) return;
    EEL_POINT p{};
    SnapCurrent(c, layer, &p);
    if (c.area->gesture) c.area->element.u.annotation.anchor = p;
    if (const MPL_Map* map = MapOf(c, layer)) {
        MPL_Point disp{};
        MPL_PT_XWORKtoDISP(&p, &disp, map);
        COM_StatusCursor(c.gui, disp.x, disp.y);
    }
}

[[gnu::used]] void edt_AnnotationUp(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || !c.area || !c.area->gesture) return;
    ReleaseMouse(c);
    const MPL_Map* map = MapOf(c, layer);
    EEL_OBJECT& e = c.area->element;
    c.area->gesture = 0;
    // The dialog must start from a null string, both to open empty and to avoid freeing the area's
    // storage.
    e.u.annotation.text = nullptr;
    const int32_t r = edt_AnnotationDialog(c, &e);
    // Anchored on the whole window pixel under the current point.
    if (map) {
        const MPL_Point w = ToWindow(map, e.u.annotation.anchor);
        e.u.annotation.anchor = ToXwork(map, w.x, w.y);
    }
    EEL_EDTDESC* d = EditData(layer);
    if (r != 4 && (r & 2) && map) {
        EGF_CalcAnnotnMer(&e, map);
        if (!Measuring(c) && d && d->root && e.u.annotation.text && *e.u.annotation.text) {
            // The same two-bit field is set to 1 in the note's text flags here, while MarkNew sets
            // it in the stored element's own flags.
            e.u.annotation.parms.textFlags = (e.u.annotation.parms.textFlags & ~(3u << 10)) | (1u << 10);
            if (EEL_OBJECT* copy = EEL_PutAnnotn(d->root, &e, map)) {
                MarkNew(copy);
                Announce(c, layer, copy);
            }
        }
    }
    if (e.u.annotation.text) RMM_Free(e.u.annotation.text);
    e.u.annotation.text = nullptr;
    COM_UI_Refresh(c.docwin);
    COM_EnableRefWnd(c.gui, 1);
}

// Escape cancels a note while the button is still down. With the gesture cleared, the later button
// release returns at its first test and no dialog appears. Other keys answer 1, not handled.
[[gnu::used]] int32_t edt_AnnotationKey(Ctx& c, OBJ_Object*, int32_t ch, int32_t) {
    if (ch != 27 || !c.area || !c.area->gesture) return 1;
    ReleaseMouse(c);
    c.area->gesture = 0;
    COM_UI_Refresh(c.docwin);
    COM_EnableRefWnd(c.gui, 1);
    return 0;
}

// Default and OEM sets depend on the system's current code pages; an unknown set falls back to
// 1252, the same as ANSI.
uint32_t CodePageOf(uint8_t charset) {
    switch (charset) {
    case txt::ANSI_CHARSET: return 1252;
    case txt::DEFAULT_CHARSET: return txt::GetACP();
    case txt::OEM_CHARSET: return txt::GetOEMCP();
    case txt::SYMBOL_CHARSET: return txt::CP_SYMBOL;
    case txt::SHIFTJIS_CHARSET: return 932;
    case txt::HANGUL_CHARSET: return 949;
    case txt::JOHAB_CHARSET: return 1361;
    case txt::GB2312_CHARSET: return 936;
    case txt::CHINESEBIG5_CHARSET: return 950;
    case txt::GREEK_CHARSET: return 1253;
    case txt::TURKISH_CHARSET: return 1254;
    case txt::VIETNAMESE_CHARSET: return 1258;
    case txt::HEBREW_CHARSET: return 1255;
    case txt::ARABIC_CHARSET: return 1256;
    case txt::BALTIC_CHARSET: return 1257;
    case txt::RUSSIAN_CHARSET: return 1251;
    case txt::THAI_CHARSET: return 874;
    case txt::EASTEUROPE_CHARSET: return 1250;
    default: return 1252;
    }
}

// Initialising this constant registers the tools during static initialisation, so no explicit call
// is needed; the comma expression merely gives it a value.
[[maybe_unused]] const bool kInstalled = (InstallTextTools(), true);

} // namespace

uint8_t HostCharToByte(uint32_t unit, uint8_t charset) {
    // ASCII passes through without a conversion, whatever the character set.
    if (unit < 0x80) return uint8_t(unit);
    const char16_t u = char16_t(unit & 0xFFFF);
    // A text is stored a byte a character: a set of two-byte characters keeps its
    // replacement.
    const std::string bytes = txt::FromUtf16(CodePageOf(charset), std::u16string_view(&u, 1));
    // The euro sign, 0x20AC, becomes the byte 0x80 in the ANSI set. A Japanese kana in the
    // Shift-JIS set needs two bytes and is stored as a question mark.
    return bytes.size() == 1 ? uint8_t(bytes[0]) : uint8_t('?');
}

int32_t TextDialog(Ctx& c, EEL_OBJECT* text) {
    const int32_t r = RunDialog(c, &text->u.text.text, 648, 2, &text->u.text.parms.textFlags,
                                text->u.text.parms.charset);
    // The flags are set when the text was accepted, independently of bit 1, which concerns placing
    // a new element.
    if (r != 4 && (r & 1)) EEL_SetObjectFlags(text, 0x2020);
    return r;
}

int32_t AnnotationDialog(Ctx& c, EEL_OBJECT* note) {
    const int32_t r = RunDialog(c, &note->u.annotation.text, 115, 1, &note->u.annotation.parms.textFlags,
                                note->u.annotation.parms.charset);
    if (r != 4 && (r & 1)) EEL_SetObjectFlags(note, 0x2020);
    return r;
}

// Closes the typed entry, if one is open, and can be called when there is none. A kept text gets
// its undo item and final rectangle here.
void EndTextEntry(Ctx& c, OBJ_Object* layer) {
    if (!c.area) return;
    auto* t = static_cast<EEL_OBJECT*>(c.area->typedText);
    if (c.area->textEntry && t) {
        const bool empty = !t->u.text.text || !*t->u.text.text;
        // An entry that ends empty, or in measurement mode, leaves nothing behind.
        if (empty || Measuring(c)) {
            InvalidateElement(c, layer, t);
            // The element leaves its parent before it is destroyed, so the group keeps no pointer
            // to it.
            if (EEL_OBJECT* parent = EEL_GetParent(t)) EEL_RemoveObject(parent, t);
            EEL_DestroyObject(t);
        } else {
            const MPL_Map* map = MapOf(c, layer);
            EEL_EDTDESC* d = EditData(layer);
            if (d) d->open1 = 1;
            EEL_AddUndoItem(LayerView(c.docwin, layer), EEL_UNDO_ADD, t, nullptr);
            if (map) {
                EGF_CalcTextMer(t, map);
                EEL_MER mer{};
                if (d && d->root && EEL_GetObjectMer(t, &mer, map) == 0) EEL_ExpandMer(&d->root->u.group.mer, &mer);
            }
        }
    }
    // Reset on both branches: the element may be gone, and a later key must not find it through
    // typedText.
    c.area->textEntry = 0;
    c.area->typedText = nullptr;
}

int32_t edt_TextDialog(Ctx& c, EEL_OBJECT* text) { return TextDialog(c, text); }
int32_t edt_AnnotationDialog(Ctx& c, EEL_OBJECT* note) { return AnnotationDialog(c, note); }
void edt_EndTextEntry(Ctx& c, OBJ_Object* layer) { EndTextEntry(c, layer); }

void InstallTextTools() {
    ToolsState& s = State();
    s.steps[TOOL_TEXT] = ToolSteps{edt_TextDown, edt_TextUp, edt_TextMove, nullptr, nullptr};
    // Typing has a family of its own with just a key step; the clicks that open and close an entry
    // come through TOOL_TEXT.
    s.steps[TOOL_TEXT_ENTRY] = ToolSteps{nullptr, nullptr, nullptr, edt_TextKey, nullptr};
    s.steps[TOOL_ANNOTATION] =
        ToolSteps{edt_AnnotationDown, edt_AnnotationUp, edt_AnnotationMove, edt_AnnotationKey, nullptr};
}

} // namespace vx::edt
