// Drawing attributes of one element, by its id or as the single selected element of a
// layer. The element's kind mask chooses its attribute block as the tool kind chooses a
// record of the defaults; ids 26 to 30 are the element's own: its tool kind, state, id,
// text and text length. A selection is read and written through its attribute record.
#include "vx/isl_edit_data.h"
#include "vx/later.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/els.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/isl_tool_attributes.h"
#include "vx/rmm.h"

#include <cstring>

namespace {

const vx::later::Elements& Eel() { return vx::later::Get().elements; }

enum Kind { kNone, kLine, kPolyline, kArea, kEllipse, kArrow, kText, kAnnotation, kDimension, kIcon, kGroup };

// The fields one element kind offers; absent fields stay NULL.
struct Fields {
    // Picks the bit layout in BitsFor, so it must match the block that flags points into. kNone,
    // kGroup and kDimension make SetField refuse every id.
    Kind kind = kNone;
    int32_t tool = -1;  // what id 26 reports; -1 none
    EEL_MEAS* width = nullptr;
    EEL_MEAS* head = nullptr;
    EEL_MEAS* height = nullptr;
    EEL_MEAS* textWidth = nullptr;
    uint32_t* colour = nullptr;
    uint32_t* fillColour = nullptr;
    uint32_t* lineStyle = nullptr;
    // One packed word shared by several ids. GetField and SetField follow this pointer without a
    // null test once BitsFor says yes, so whatever sets a stroke, area, ellipse, text or
    // annotation kind must set it too.
    uint32_t* flags = nullptr;
    uint32_t* typeface = nullptr;
    int32_t* rotation = nullptr;
    char* font = nullptr;  // EEL_FONTNAME_SIZE bytes
    // Either this or charsetWord is set for a text kind, never both; SetField takes the charset
    // from whichever is there.
    uint8_t* charset = nullptr;
    uint32_t* charsetWord = nullptr;  // the selection record keeps it in a word
    uint32_t* iconByte = nullptr;     // an annotation's icon number
    uint32_t* annotationWord = nullptr;
    uint16_t* icon = nullptr;
    uint32_t* iconWord = nullptr;
    EEL_OBJECT* textElement = nullptr;  // ids 29 and 30
};

// The pointers lead into the caller's block, so a write through Fields changes the element or
// selection record at once. The block has to outlive the Fields.
Fields Line(Kind k, int32_t tool, EEL_LineParms& p) {
    Fields f;
    f.kind = k;
    f.tool = tool;
    f.width = &p.width;
    f.colour = &p.colour;
    f.lineStyle = &p.lineStyle;
    f.flags = &p.lineFlags;
    return f;
}

Fields Area(Kind k, int32_t tool, EEL_AreaParms& a) {
    Fields f;
    f.kind = k;
    f.tool = tool;
    f.width = &a.width;
    f.colour = &a.lineColour;
    f.fillColour = &a.fillColour;
    f.lineStyle = &a.lineStyle;
    f.flags = &a.areaFlags;
    return f;
}

// A template because an element's text block and the selection record's text section are different
// types with the same member names. The charset is left to the caller: it is a byte in one and a
// word in the other.
template <class T> void TextFields(Fields& f, T& p) {
    f.colour = &p.colour;
    f.typeface = &p.faceFlags;
    f.font = p.fontName;
    f.height = &p.height;
    f.textWidth = &p.width;
    f.rotation = &p.angle;
    f.flags = &p.textFlags;
}

Fields Arrow(int32_t tool, EEL_MEAS& width, EEL_MEAS& head, uint32_t& colour, uint32_t& style, uint32_t& flags) {
    Fields f;
    f.kind = kArrow;
    f.tool = tool;
    f.width = &width;
    f.head = &head;
    f.colour = &colour;
    f.lineStyle = &style;
    f.flags = &flags;
    return f;
}

// The first text element among a group's members.
EEL_OBJECT* FirstText(EEL_OBJECT* group) {
    // Looks at direct members only and does not descend into nested groups. With no text among
    // them the null result later reads as length 0 and an empty string.
    for (EEL_OBJECT* m = group->u.group.first; m; m = m->next)
        if (m->type == EEL_TYPE_TEXT) return m;
    return nullptr;
}

// One element's block, chosen by its kind mask. A bound group stands for nothing but its
// text; a dimension likewise.
Fields ForElement(EEL_OBJECT* e) {
    Fields f;
    // A container's mask holds its members' kinds as well (and not its own when it is a
    // master group): containers are told by their type, never read as a member's block.
    switch (e->type) {
    case EEL_TYPE_GROUP:
        // A group that fails this test gets blank Fields, and GetField then answers -1 for every
        // id, 26 included.
        if (EEL_GROUP_HOT(e->u.group.groupFlags) || !EEL_GROUP_UNB(e->u.group.groupFlags)) return f;
        f.kind = kGroup;
        f.tool = 13;
        f.textElement = FirstText(e);
        return f;
    case EEL_TYPE_DIMENSION:
        f.kind = kDimension;
        f.tool = 13;
        f.textElement = FirstText(e);
        return f;
    case EEL_TYPE_SYMBOL:
    case EEL_TYPE_PATH:
    case EEL_TYPE_COMPLEX:
    case EEL_TYPE_HOTSPOT_SYMBOL:
        return f;
    default: break;
    }
    const uint64_t mask = Eel().evaluateObject(e, 0);
    // A bit in the upper half means there is no block for this element, whatever the low bits say.
    // The tests below run from the lowest bit up and the first match decides.
    if (mask >> 32) return f;
    if (mask & 0x1) return Line(kLine, 5, e->u.line.line);
    if (mask & 0x2) return Line(kLine, 4, e->u.arc.line);
    if (mask & 0x4) {
        EEL_ARROW& a = e->u.arrow;
        return Arrow(7, a.width, a.headSize, a.colour, a.lineStyle, a.arrowFlags);
    }
    // Four mask bits share one block type and all report tool 8 here. ForSelection tells the same
    // bits apart as 8, 17, 18 and 19, since the record has a section for each.
    if (mask & 0x78) return Line(kPolyline, 8, e->u.polyline.line);
    if (mask & 0x180) {
        f = Area(kEllipse, 6, e->u.ellipse.area);
        f.rotation = &e->u.ellipse.rotation;
        return f;
    }
    if (mask & 0x1E00) return Area(kArea, 9, e->u.polygon.area);
    if (mask & 0x4000) {
        f.kind = kText;
        f.tool = 10;
        TextFields(f, e->u.text.parms);
        f.charset = &e->u.text.parms.charset;
        f.textElement = e;
        return f;
    }
    if (mask & 0x8000) {
        EEL_ANNOTATION& a = e->u.annotation;
        f.kind = kAnnotation;
        f.tool = 11;
        TextFields(f, a.parms);
        f.charset = &a.parms.charset;
        f.iconByte = &a.iconSlot;
        f.annotationWord = &a.iconSize;
        f.textElement = e;
        return f;
    }
    // tool stays -1 and no stroke or text pointer is set, so of the ids GetField handles, an icon
    // answers 21 alone.
    if (mask & 0x200000) {
        f.kind = kIcon;
        f.icon = &e->u.icon.iconValue;
        return f;
    }
    return f;
}

// The selection record's section for the selection's kind; id 26 reports the finer kind.
Fields ForSelection(EEL_PARMS& r, uint64_t mask) {
    Fields f;
    // Group and dimension come before the test of the upper half and before the member kinds, so
    // their bits win over others in the mask. No text element is set, which leaves id 26 as the
    // one attribute such a selection gives.
    if (mask & 0x40000) {
        f.kind = kGroup;
        f.tool = 13;
        return f;
    }
    if (mask & 0x20000) {
        f.kind = kDimension;
        f.tool = 13;
        return f;
    }
    if (mask >> 32) return f;
    if (mask & 0x1) return Line(kLine, 5, r.line);
    if (mask & 0x2) return Line(kLine, 4, r.arc);
    if (mask & 0x4) return Arrow(7, r.arrowWidth, r.arrowHeadSize, r.arrowColour, r.arrowLineStyle, r.arrowFlags);
    if (mask & 0x8) return Line(kPolyline, 8, r.polyline.line);
    if (mask & 0x10) return Line(kPolyline, 17, r.sketch.line);
    if (mask & 0x20) return Line(kPolyline, 18, r.erasePen.line);
    if (mask & 0x40) return Line(kPolyline, 19, r.highlightPen.line);
    if (mask & 0x180) {
        // The bit chooses both the section and the reported tool: 0x80 reads r.circle and gives
        // 14, 0x100 reads r.ellipse and gives 6.
        const bool circle = mask & 0x80;
        EEL_PARMS_ROUND& s = circle ? r.circle : r.ellipse;
        f = Area(kEllipse, circle ? 14 : 6, s.area);
        f.rotation = &s.rotation;
        return f;
    }
    if (mask & 0x200) return Area(kArea, 3, r.box.area);
    if (mask & 0x400) return Area(kArea, 9, r.polygon.area);
    // This kind and the next have no section of their own: they use the box's, and differ from it
    // only in the tool number.
    if (mask & 0x800) return Area(kArea, 72, r.box.area);
    if (mask & 0x1000) return Area(kArea, 80, r.box.area);
    if (mask & 0xC000) {
        const bool text = mask & 0x4000;
        EEL_PARMS_TEXT& t = text ? r.text : r.annotation;
        f.kind = text ? kText : kAnnotation;
        f.tool = text ? 10 : 11;
        TextFields(f, t);
        // iconByte and annotationWord are not set here, so ids 21 and 22 of an annotation are
        // answered by element id and not through the selection.
        f.charsetWord = &t.charset;
        return f;
    }
    if (mask & 0x200000) {
        f.kind = kIcon;
        f.iconWord = &r.iconValue;
        return f;
    }
    return f;
}

struct Bits {
    int shift, width;
};

// Places an id inside the packed flags word. *b is filled before the kind is tested, so it counts
// only when the result is true. Example: id 7 is {3, 8}, so a flags word of 0x2A gives (0x2A >> 3)
// & 0xFF = 5.
bool BitsFor(int32_t id, Kind k, Bits* b) {
    const bool stroke = k == kLine || k == kPolyline || k == kArrow;
    switch (id) {
    case 3: *b = {0, 4}; return k == kArea || k == kEllipse;
    case 4: *b = {0, 3}; return stroke;
    case 7: *b = {3, 8}; return stroke;
    // The same id lies at bits 11 to 18 for a polyline and 4 to 11 for an area. An arrow uses bits
    // 11 to 16 for ids 11 to 13, so a wrong kind would overwrite other fields.
    case 8: *b = k == kPolyline ? Bits{11, 8} : Bits{4, 8}; return k == kPolyline || k == kArea;
    case 11: *b = {11, 2}; return k == kArrow;
    case 12: *b = {13, 2}; return k == kArrow;
    case 13: *b = {15, 2}; return k == kArrow;
    case 15: *b = {0, 7}; return k == kText || k == kAnnotation;
    case 20: *b = {17, 2}; return k == kAnnotation;
    case 25: *b = {19, 2}; return k == kAnnotation;
    default: return false;
    }
}

// These fields are two bits wide but carry a yes or no. Reading returns the low bit alone; writing
// stores 0 or 1 and clears the upper bit.
bool OneBitFlag(int32_t id) { return id == 11 || id == 12 || id == 13 || id == 20 || id == 25; }

EEL_MEAS* MeasureFor(int32_t id, const Fields& f) {
    switch (id) {
    case 1: return f.width;
    case 10: return f.head;
    case 18: return f.height;
    case 19: return f.textWidth;
    default: return nullptr;
    }
}

// Anything but an annotation is read as a text element, so callers must pass one of those two or
// null.
const char* TextOf(const EEL_OBJECT* e) {
    if (!e) return nullptr;
    return e->type == EEL_TYPE_ANNOTATION ? e->u.annotation.text : e->u.text.text;
}

// Element blocks keep no flag that holds the charset suffix of a font name: it goes on
// reading, with the blank before it.
void FontOut(const char* font, char* out) {
    // The bound keeps the scan inside the field even when no terminator is stored, and leaves room
    // for the one added below.
    size_t n = strnlen(font, EEL_FONTNAME_SIZE - 1);
    memcpy(out, font, n);
    out[n] = 0;
    // Example: in "Roman <2>" the '<' is at index 6, the step back reaches the blank at 5, and the
    // result is "Roman". A '<' in first place gives an empty string.
    if (char* lt = strchr(out, '<')) {
        if (lt > out) --lt;
        *lt = 0;
    }
}

// The id fixes what value points to: a double for 1, 10, 18 and 19, characters for 17 and 29, an
// int32 for the rest. On -1 nothing has been written. Id 30 gives the text length, and id 29
// writes that many bytes plus the terminator.
int32_t GetField(const Fields& f, int32_t id, void* value, int32_t* unit) {
    auto* word = static_cast<int32_t*>(value);
    if (id == 26) {
        if (f.tool < 0) return -1;
        *word = f.tool;
        return 0;
    }
    // These kinds own no attribute block, so they must leave before the lookups below. A container
    // without a text element still succeeds, with length 0 or an empty string.
    if (f.kind == kGroup || f.kind == kDimension) {
        if (id != 29 && id != 30) return -1;
        const char* text = TextOf(f.textElement);
        if (id == 30) *word = text ? int32_t(strlen(text)) : 0;
        else strcpy(static_cast<char*>(value), text ? text : "");
        return 0;
    }
    if (EEL_MEAS* m = MeasureFor(id, f)) {
        *static_cast<double*>(value) = m->value;
        // The unit is reported for measures alone; for other ids *unit keeps what the caller had
        // in it.
        if (unit) *unit = int32_t(m->unit);
        return 0;
    }
    Bits b{};
    if (BitsFor(id, f.kind, &b)) {
        uint32_t v = (*f.flags >> b.shift) & ((1u << b.width) - 1);
        *word = int32_t(OneBitFlag(id) ? (v & 1u) : v);
        return 0;
    }
    switch (id) {
    case 2: if (!f.lineStyle) return -1; *word = int32_t(*f.lineStyle); return 0;
    case 5: if (!f.colour) return -1; *word = int32_t(*f.colour); return 0;
    case 6: if (!f.fillColour) return -1; *word = int32_t(*f.fillColour); return 0;
    case 9: if (!f.rotation) return -1; *word = *f.rotation; return 0;
    case 16: if (!f.typeface) return -1; *word = int32_t(*f.typeface); return 0;
    case 17: if (!f.font) return -1; FontOut(f.font, static_cast<char*>(value)); return 0;
    case 21:
        // At most one of the three sources is set, depending on the kind and on whether an element
        // or the selection record is read. The masks keep the byte or 16-bit range of the number.
        if (f.iconByte) *word = int32_t(*f.iconByte & 0xFFu);
        else if (f.icon) *word = *f.icon;
        else if (f.iconWord) *word = int32_t(*f.iconWord & 0xFFFFu);
        else return -1;
        return 0;
    case 22: if (!f.annotationWord) return -1; *word = int32_t(*f.annotationWord); return 0;
    case 29:
    case 30: {
        if (!f.textElement) return -1;
        const char* text = TextOf(f.textElement);
        if (id == 30) *word = text ? int32_t(strlen(text)) : 0;
        else strcpy(static_cast<char*>(value), text ? text : "");
        return 0;
    }
    default: return -1;
    }
}

// Writes one field; ids 26 to 30 are the callers'.
int32_t SetField(const Fields& f, int32_t id, const void* value, int32_t unit) {
    if (f.kind == kNone || f.kind == kGroup || f.kind == kDimension) return -1;
    // Handled before the measures and words because value points to characters here, perhaps fewer
    // than the four bytes an int32 read would take.
    if (id == 17) {
        // A string: no word is read from it.
        if (!f.font) return -1;
        const char* name = static_cast<const char*>(value);
        // A longer name is cut to EEL_FONTNAME_SIZE - 1 bytes so that the terminator fits.
        size_t n = strnlen(name, EEL_FONTNAME_SIZE - 1);
        memcpy(f.font, name, n);
        f.font[n] = 0;
        // The present charset is the starting value, and it is stored again only when the call
        // reports success. The call gets the stored name itself, not the caller's string.
        uint8_t cs = f.charset ? *f.charset : f.charsetWord ? uint8_t(*f.charsetWord) : 1;
        if (FNT_FontGetCharsetFromFontName(1, &cs, f.font, 1)) {
            if (f.charset) *f.charset = cs;
            if (f.charsetWord) *f.charsetWord = cs;
        }
        return 0;
    }
    if (EEL_MEAS* m = MeasureFor(id, f)) {
        m->value = *static_cast<const double*>(value);
        m->unit = uint32_t(unit);
        return 0;
    }
    // Read only after strings and measures have left, since for those ids value has another type.
    const int32_t word = *static_cast<const int32_t*>(value);
    Bits b{};
    if (BitsFor(id, f.kind, &b)) {
        uint32_t mask = ((1u << b.width) - 1) << b.shift;
        // Flags become 0 or 1 here; other values are cut to their width by the mask in the next
        // step. Example: id 4 has mask 7, so a word of 9 is stored as 1 and the neighbouring bits
        // stay as they were.
        uint32_t v = OneBitFlag(id) ? (word ? 1u : 0u) : uint32_t(word);
        *f.flags = (*f.flags & ~mask) | ((v << b.shift) & mask);
        return 0;
    }
    switch (id) {
    case 2: if (!f.lineStyle) return -1; *f.lineStyle = uint32_t(word); return 0;
    case 5: if (!f.colour) return -1; *f.colour = uint32_t(word); return 0;
    case 6: if (!f.fillColour) return -1; *f.fillColour = uint32_t(word); return 0;
    case 9: if (!f.rotation) return -1; *f.rotation = word; return 0;
    case 16: if (!f.typeface) return -1; *f.typeface = uint32_t(word); return 0;
    case 21:
        if (f.iconByte) *f.iconByte = uint32_t(word) & 0xFFu;
        else if (f.icon) *f.icon = uint16_t(word);
        else if (f.iconWord) *f.iconWord = uint32_t(word) & 0xFFFFu;
        else return -1;
        return 0;
    case 22: if (!f.annotationWord) return -1; *f.annotationWord = uint32_t(word); return 0;
    default: return -1;
    }
}

// A dimension keeps its attributes in its members: the lines and arrows carry the stroke
// fields, the text the text fields. Reading takes the first member that has the field;
// writing gives it to every member that has it.
bool TextField(int32_t id) { return id == 9 || id == 15 || id == 16 || id == 17 || id == 18 || id == 19; }

// Goes by the member's type alone, without evaluateObject. Types other than line, arrow and text
// give blank Fields, which both GetField and SetField refuse.
Fields MemberFields(EEL_OBJECT* m) {
    Fields f;
    switch (m->type) {
    case EEL_TYPE_LINE: return Line(kLine, 5, m->u.line.line);
    case EEL_TYPE_ARROW: {
        EEL_ARROW& a = m->u.arrow;
        return Arrow(7, a.width, a.headSize, a.colour, a.lineStyle, a.arrowFlags);
    }
    case EEL_TYPE_TEXT:
        f.kind = kText;
        TextFields(f, m->u.text.parms);
        f.charset = &m->u.text.parms.charset;
        return f;
    default: return f;
    }
}

// A first sieve, not the final word: id 10 passes for a line, but a line has no head size, so
// GetField or SetField still returns -1 and the caller's loop goes on.
bool MemberTakes(const EEL_OBJECT* m, int32_t id) {
    if (m->type == EEL_TYPE_TEXT) return TextField(id) || id == 5;
    return (m->type == EEL_TYPE_LINE || m->type == EEL_TYPE_ARROW) && !TextField(id);
}

int32_t GetDimension(EEL_OBJECT* dim, int32_t id, void* value, int32_t* unit) {
    // Without this a text standing before the strokes could supply the colour. A dimension with no
    // line or arrow falls through to the passes below and gives its text's colour.
    if (id == 5) {
        // The colour of the strokes first, as the dimension tool gives all members one.
        for (EEL_OBJECT* m = dim->u.group.first; m; m = m->next)
            if (m->type != EEL_TYPE_TEXT && MemberTakes(m, id)) return GetField(MemberFields(m), id, value, unit);
    }
    // Pass 0 leaves the lines out and pass 1 lets them in. Example: for id 2 with members line,
    // arrow, the arrow's style is returned in pass 0; with lines alone, pass 1 returns the first
    // line's.
    for (int pass = 0; pass < 2; ++pass)
        for (EEL_OBJECT* m = dim->u.group.first; m; m = m->next) {
            // Arrows before lines: only they have every stroke field.
            if (!MemberTakes(m, id) || (pass == 0 && m->type == EEL_TYPE_LINE)) continue;
            if (GetField(MemberFields(m), id, value, unit) == 0) return 0;
        }
    return -1;
}

// Succeeds when at least one member took the value. Id 5 therefore recolours lines, arrows and
// texts together, while id 10 reaches the arrows alone.
int32_t SetDimension(EEL_OBJECT* dim, int32_t id, const void* value, int32_t unit) {
    int32_t r = -1;
    for (EEL_OBJECT* m = dim->u.group.first; m; m = m->next)
        if (MemberTakes(m, id) && SetField(MemberFields(m), id, value, unit) == 0) {
            // Announced for each member actually written, not for the dimension as a whole.
            Eel().elementChanged(m);
            r = 0;
        }
    return r;
}

// Ids start at 1, since 0 is how the public calls ask for the selected element. The callers turn a
// null result into -1.
EEL_OBJECT* ElementById(OBJ_Object* layer, int32_t id) {
    if (!layer || id <= 0 || !vx::isl::LayerEditData(layer)) return nullptr;
    return reinterpret_cast<EEL_OBJECT*>(ELS_Func(layer, ELS_FIND_ID, id, 0));
}

// The parent is taken from the first sibling, so the walk goes back to the head of the list before
// reading it.
EEL_OBJECT* ContainerOf(EEL_OBJECT* e) {
    while (e->prev) e = e->prev;
    return e->parent;
}

// A text's string replaced: its block fitted to the new string, the enclosing area worked
// out again and the layer marked changed.
int32_t ReplaceString(OBJ_Object* layer, EEL_OBJECT* e, const char* text) {
    if (!e || (e->type != EEL_TYPE_TEXT && e->type != EEL_TYPE_ANNOTATION)) return -1;
    // A reference to the element's own pointer, so the new block's address lands in the element
    // without a second branch on the type.
    char*& slot = e->type == EEL_TYPE_ANNOTATION ? e->u.annotation.text : e->u.text.text;
    const size_t n = strlen(text);
    void* block = slot ? RMM_ReAllocName(slot, n + 10, 1, VX_HERE) : RMM_AllocName(n + 10, 1, VX_HERE);
    // The slot is assigned only after this test, so when allocation fails the element keeps its
    // old pointer.
    if (!block) return -1;
    slot = static_cast<char*>(block);
    memcpy(slot, text, n + 1);
    Eel().elementChanged(e);
    const MPL_Map* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    EEL_EDTDESC* d = vx::isl::LayerEditData(layer);
    EEL_OBJECT* group = ContainerOf(e);
    // A container other than the layer's root is a group or dimension whose area has to follow its
    // text. The element is worked out first, then the container around it.
    if (group && d && group != d->root) {
        Eel().calcObjectMer(map, e);
        Eel().calcObjectMer(map, group);
    } else {
        Eel().calcObjectMer(map, e);
    }
    DOC_Set(layer, DOC_SET_MODIFIED, 0, 0);
    return 0;
}

OBJ_Object* LayerFor(OBJ_Object* view, OBJ_Object* layer) {
    // A layer that was passed in wins over the view's. With neither, the result is null and the
    // caller returns -1.
    if (layer || !view) return layer;
    return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(view, DOC_PROP_VIEWDESC_OBJECT));
}

} // namespace

int32_t ISL_GetObjectAttribute(OBJ_Object* view, OBJ_Object* layer, int32_t element, int32_t id, void* value,
                               int32_t* unit) {
    layer = LayerFor(view, layer);
    if (!layer || !value || !vx::isl::LayerEditData(layer)) return -1;
    // A nonzero element is looked up by id; 0 means the layer's single selected element.
    if (element) {
        EEL_OBJECT* e = ElementById(layer, element);
        if (!e) return -1;
        // Ids 27 and 28 are answered before ForElement, so they work for every element type, even
        // those without an attribute block.
        if (id == 27) {
            *static_cast<int32_t*>(value) = int32_t(EEL_FLAG_STA(e->flags));
            return 0;
        }
        if (id == 28) {
            *static_cast<int32_t*>(value) = element;
            return 0;
        }
        Fields f = ForElement(e);
        // Tool, text and text length belong to the dimension itself; everything else is sought
        // among its members.
        if (f.kind == kDimension && id != 26 && id != 29 && id != 30) return GetDimension(e, id, value, unit);
        return GetField(f, id, value, unit);
    }
    // With none or several selected there is no single answer. State, id and the text ids need an
    // element id.
    if (Eel().countSelected(layer) != 1 || id >= 27) return -1;
    EEL_PARMS record{};
    Eel().getSelectedParms(layer, &record);
    return GetField(ForSelection(record, Eel().evaluateSelected(layer, 0)), id, value, unit);
}

int32_t ISL_SetObjectAttribute(OBJ_Object* layer, int32_t element, int32_t id, const void* value, int32_t unit) {
    // Tool kind and text length follow from the element and cannot be set.
    if (!layer || !value || !vx::isl::LayerEditData(layer) || id == 26 || id == 30) return -1;
    if (element) {
        EEL_OBJECT* e = ElementById(layer, element);
        if (!e) return -1;
        // Dereferenced for these two ids only; for others value may point to a string or a double.
        const int32_t word = id == 27 || id == 28 ? *static_cast<const int32_t*>(value) : 0;
        if (id == 27) {
            // The state is bits 10 and 11 of the flags; the rest is kept. Example: a word of 2
            // sets bit 11 and clears bit 10.
            e->flags = (e->flags & ~(3u << 10)) | ((uint32_t(word) & 3u) << 10);
            return 0;
        }
        if (id == 28) {
            if (word <= 0 || word == element) return word == element ? 0 : -1;
            // The new id is claimed first and must come back unchanged. If it is refused, the
            // element still holds its old id; only after success is the old one released by
            // setting it to 0.
            if (ELS_Func(layer, ELS_SET_ID, word, reinterpret_cast<VXLPARAM>(e)) != word) return -1;
            ELS_Func(layer, ELS_SET_ID, element, 0);
            return 0;
        }
        Fields f = ForElement(e);
        if (id == 29) return f.textElement ? ReplaceString(layer, f.textElement, static_cast<const char*>(value)) : -1;
        if (f.kind == kDimension) return SetDimension(e, id, value, unit);
        return SetField(f, id, value, unit);
    }
    if (Eel().countSelected(layer) != 1 || id >= 27) return -1;
    EEL_PARMS record{};
    Eel().getSelectedParms(layer, &record);
    // The whole record is fetched, one field is changed in the copy and the copy is handed back.
    // An id the selection does not have stops here, before anything is applied.
    if (SetField(ForSelection(record, Eel().evaluateSelected(layer, 0)), id, value, unit) != 0) return -1;
    return Eel().setSelectedParms(layer, &record) < 0 ? -1 : 0;
}
