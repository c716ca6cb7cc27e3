// Drawing attributes by a small numeric id, for the system-wide tool defaults (the Tool
// settings) and one edit layer's copy of them. Each tool kind selects its own record; an
// attribute its record kind does not have gives -1. Setting a field stores its own bits.
#include "vx/isl_edit_data.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/isl_tool_attributes.h"

#include <cstring>
#include <initializer_list>

namespace {

// Maps a tool number and an attribute id to one field of a settings record, then reads or writes
// that field. Select turns the tool into a Fields table of pointers into the caller's record, so a
// write through the table changes the settings themselves. Get and Set then try the id in the same
// order: first as a measure, next as a bit field of the flag word, last as a plain field. The four
// exported functions differ only in which record they pass in and in the system flag, which
// matters for the hotspot tool alone.
enum RecordKind { kNone, kLine, kPolyline, kArea, kEllipse, kArrow, kText, kAnnotation, kDimension, kHotspot };

// The fields one tool kind's record offers; absent fields stay NULL.
struct Fields {
    // kNone marks a tool number that has no record; Get and Set both refuse it before touching a
    // pointer.
    RecordKind kind = kNone;
    CFG_Measure* width = nullptr;
    CFG_Measure* head = nullptr;
    uint32_t* colour = nullptr;
    uint32_t* fillColour = nullptr;
    int32_t* lineStyle = nullptr;
    uint32_t* flags = nullptr;
    int32_t* rotation = nullptr;
    int32_t* typeface = nullptr;
    char* font = nullptr;
    // Full size of the font array, terminator included, so at most fontSize - 1 characters of a
    // name fit.
    size_t fontSize = 0;
    uint8_t* charset = nullptr;
    // Nonzero while the stored name may be handed out with its charset suffix. Dimension records
    // have no such byte, which is why FontOut treats them separately.
    uint8_t* keep = nullptr;
    CFG_Measure* height = nullptr;
    CFG_Measure* textWidth = nullptr;
    int32_t* dimStyle = nullptr;
    int32_t* icon = nullptr;
    uint8_t* iconByte = nullptr;
    uint32_t* iconWord = nullptr;
    uint8_t* byteFlag = nullptr;
};

Fields Stroke(RecordKind k, CFG_ToolStroke& s) {
    Fields f;
    f.kind = k;
    f.width = &s.thickness;
    f.colour = &s.colour;
    f.lineStyle = &s.lineStyle;
    f.flags = &s.style;
    return f;
}

Fields Shape(RecordKind k, CFG_ToolShape& s) {
    Fields f;
    f.kind = k;
    f.width = &s.thickness;
    f.colour = &s.lineColour;
    f.fillColour = &s.fillColour;
    f.lineStyle = &s.lineStyle;
    f.flags = &s.fill;
    // Box and polygon get this pointer and ellipse and circle do not, so id 23 fails for the
    // latter two.
    if (k == kArea) f.byteFlag = &s.byteFlag;
    return f;
}

Fields Text(RecordKind k, CFG_ToolText& t) {
    Fields f;
    f.kind = k;
    f.colour = &t.colour;
    f.typeface = &t.typeface;
    f.font = t.font;
    f.fontSize = sizeof t.font;
    f.charset = &t.charset;
    f.keep = &t.keepCharset;
    f.height = &t.height;
    f.textWidth = &t.width;
    f.rotation = &t.rotation;
    f.flags = &t.style;
    // The text and annotation tools share one layout, but the icon fields are offered for
    // annotations only; ids 21 and 22 on plain text therefore end in -1.
    if (k == kAnnotation) {
        f.iconByte = &t.iconNumber;
        f.iconWord = &t.iconWord;
    }
    return f;
}

// Returns pointers into r, so the result must not outlive the record. Several tools share a kind
// but keep separate storage: 3 and 9 are both kArea, yet a width set for the box leaves the
// polygon alone. An unknown tool comes back with kind kNone and all pointers null.
Fields Select(CFG_ToolSettings& r, int32_t tool) {
    Fields f;
    switch (tool) {
    case 3: return Shape(kArea, r.box);
    case 4: return Stroke(kLine, r.arc);
    case 5: return Stroke(kLine, r.line);
    case 6: return Shape(kEllipse, r.ellipse);
    case 7:
        f.kind = kArrow;
        f.width = &r.arrowThickness;
        f.head = &r.arrowHeadLength;
        f.colour = &r.arrowColour;
        f.lineStyle = &r.arrowLineStyle;
        f.flags = &r.arrowStyle;
        return f;
    case 8: return Stroke(kPolyline, r.polyline);
    case 9: return Shape(kArea, r.polygon);
    case 10: return Text(kText, r.text);
    case 11: return Text(kAnnotation, r.annotation);
    case 13:
        f.kind = kDimension;
        f.width = &r.dimThickness;
        f.head = &r.dimHeadLength;
        f.colour = &r.dimColour;
        f.lineStyle = &r.dimLineStyle;
        // Two different fields: this word holds the packed bits that BitsFor describes, while
        // dimStyle below is a whole integer reached by id 24.
        f.flags = &r.dimStyleWord;
        f.rotation = &r.dimTextRotation;
        f.dimStyle = &r.dimStyle;
        f.typeface = &r.dimTextTypeface;
        f.font = r.dimTextFont;
        f.fontSize = sizeof r.dimTextFont;
        f.height = &r.dimTextHeight;
        f.textWidth = &r.dimTextWidth;
        return f;
    case 14: return Shape(kEllipse, r.circle);
    case 17: return Stroke(kPolyline, r.sketch);
    case 18: return Stroke(kPolyline, r.rubout);
    case 19: return Stroke(kPolyline, r.highlighter);
    // This record has no flag word, and neither has tool 80. Ids 3 and 8 still match their kArea
    // kind in BitsFor, so the null test on flags in Get and Set is what turns them into -1.
    case 72:
        f.kind = kArea;
        f.width = &r.eraseThickness;
        f.lineStyle = &r.eraseLineStyle;
        return f;
    case 80:
        f.kind = kArea;
        f.width = &r.highlightThickness;
        f.colour = &r.highlightLineColour;
        f.fillColour = &r.highlightFillColour;
        f.lineStyle = &r.highlightLineStyle;
        return f;
    case 96:
        f.kind = kHotspot;
        f.icon = &r.hotspotIconIndex;
        return f;
    default: return f;
    }
}

// True when k is one of the listed kinds.
bool In(RecordKind k, std::initializer_list<RecordKind> kinds) {
    for (RecordKind x : kinds)
        if (x == k) return true;
    return false;
}

// A bit field of a flag word: position and width.
struct Bits {
    int shift, width;
};

// Tells whether the id is a bit field for this kind and where it lies. The position in b may be
// written even when the answer is false, so it counts only after true. The ranges for one kind
// must not overlap: a dimension uses bits 0-2, 3-10, 11-12, 13-14, 15-16 and 17-23 for ids 4, 7,
// 11, 12, 13 and 15.
bool BitsFor(int32_t id, RecordKind k, Bits* b) {
    auto stroke = {kLine, kPolyline, kArrow, kDimension};
    switch (id) {
    case 3: *b = {0, 4}; return In(k, {kArea, kEllipse});
    case 4: *b = {0, 3}; return In(k, stroke);
    case 7: *b = {3, 8}; return In(k, stroke);
    case 8:
        // The same id sits in different places: bits 11-18 for a polyline, whose lower bits hold
        // ids 4 and 7, and bits 4-11 for an area, above the four bits of id 3.
        if (k == kPolyline) *b = {11, 8};
        else *b = {4, 8};
        return In(k, {kPolyline, kArea});
    case 11: *b = {11, 2}; return In(k, {kArrow, kDimension});
    case 12: *b = {13, 2}; return In(k, {kArrow, kDimension});
    case 13: *b = {15, 2}; return In(k, {kArrow, kDimension});
    case 15:
        // Dimensions keep this field above their stroke and arrow bits; in a text flag word it
        // starts at bit 0.
        if (k == kDimension) *b = {17, 7};
        else *b = {0, 7};
        return In(k, {kText, kAnnotation, kDimension});
    case 20: *b = {17, 2}; return k == kAnnotation;
    case 25: *b = {19, 2}; return k == kAnnotation;
    default: return false;
    }
}

// These fields are two bits wide but carry a yes or no. Get reports the low bit alone, and Set
// writes 0 or 1 over both bits, so the upper one ends up clear.
bool OneBitFlag(int32_t id) { return id == 11 || id == 12 || id == 13 || id == 20 || id == 25; }

// Null means either that the id is no measure or that the tool lacks it. Both cases end in -1,
// because ids 1, 10, 18 and 19 are matched by none of the later steps.
CFG_Measure* MeasureFor(int32_t id, const Fields& f) {
    switch (id) {
    case 1: return f.width;
    case 10: return f.head;
    case 18: return f.height;
    case 19: return f.textWidth;
    default: return nullptr;
    }
}

// The stored font name without its charset suffix "<...>": the blank before the '<' goes
// with it. Text names keep it with their keep flag, dimension names when the font library
// knows a charset for them.
void FontOut(const Fields& f, char* out) {
    // The scan stops one short of the field's size, so a name without a terminator is still cut
    // safely inside it. The out buffer has no length of its own here and needs room for fontSize
    // bytes.
    size_t n = strnlen(f.font, f.fontSize - 1);
    memcpy(out, f.font, n);
    out[n] = 0;
    if (f.keep && *f.keep) return;
    if (f.kind == kDimension) {
        uint8_t cs = 0;
        // Asked while the suffix is still in out, since the answer depends on the full name.
        if (FNT_FontGetCharsetFromFontName(1, &cs, out, 0)) return;
    }
    // Cuts from the character before '<', so "Arial <238>" becomes "Arial". A name that starts
    // with '<' becomes empty, as there is nothing before it to step back to.
    if (char* lt = strchr(out, '<')) {
        if (lt > out) --lt;
        *lt = 0;
    }
}

// The id decides what value must point to: a double for ids 1, 10, 18 and 19, a character buffer
// for 17, and an int32_t for the others. The unit is filled in for measures only and may be null.
// Nothing is written to value when the result is -1.
int32_t Get(CFG_ToolSettings* r, int32_t tool, int32_t id, void* value, int32_t* unit, bool system) {
    if (!r || !value) return -1;
    Fields f = Select(*r, tool);
    if (f.kind == kNone) return -1;
    if (f.kind == kHotspot) {
        // The hotspot icon is readable from the system settings alone; a layer's copy answers -1
        // for it.
        if (!system || id != 21) return -1;
        *static_cast<int32_t*>(value) = *f.icon;
        return 0;
    }
    auto* word = static_cast<int32_t*>(value);
    if (CFG_Measure* m = MeasureFor(id, f)) {
        *static_cast<double*>(value) = m->value;
        if (unit) *unit = m->unit;
        return 0;
    }
    Bits b{};
    if (BitsFor(id, f.kind, &b)) {
        if (!f.flags) return -1;
        // Shifts the field down and masks it to its width. With id 7 (shift 3, width 8) a flag
        // word of 0x1A gives 3.
        uint32_t v = (*f.flags >> b.shift) & ((1u << b.width) - 1);
        *word = int32_t(OneBitFlag(id) ? (v & 1u) : v);
        return 0;
    }
    switch (id) {
    case 2: if (!f.lineStyle) return -1; *word = *f.lineStyle; return 0;
    case 5: if (!f.colour) return -1; *word = int32_t(*f.colour); return 0;
    case 6: if (!f.fillColour) return -1; *word = int32_t(*f.fillColour); return 0;
    case 9: if (!f.rotation) return -1; *word = *f.rotation; return 0;
    case 16: if (!f.typeface) return -1; *word = *f.typeface; return 0;
    case 17: if (!f.font) return -1; FontOut(f, static_cast<char*>(value)); return 0;
    case 21: if (!f.iconByte) return -1; *word = *f.iconByte; return 0;
    case 22: if (!f.iconWord) return -1; *word = int32_t(*f.iconWord); return 0;
    case 23: if (!f.byteFlag) return -1; *word = *f.byteFlag & 1; return 0;
    case 24: if (!f.dimStyle) return -1; *word = *f.dimStyle; return 0;
    default: return -1;
    }
}

// Takes value in the same form as Get returns it for the id. Numbers are not checked against a
// range: they are stored whole or cut to the width of their field.
int32_t Set(CFG_ToolSettings* r, int32_t tool, int32_t id, const void* value, int32_t unit, bool system) {
    if (!r || !value) return -1;
    Fields f = Select(*r, tool);
    if (f.kind == kNone || f.kind == kHotspot) {
        // The hotspot record is read only.
        (void)system;
        return -1;
    }
    if (CFG_Measure* m = MeasureFor(id, f)) {
        m->value = *static_cast<const double*>(value);
        m->unit = unit;
        return 0;
    }
    // The font comes as a string: no word is read from it.
    const int32_t word = id == 17 ? 0 : *static_cast<const int32_t*>(value);
    Bits b{};
    if (BitsFor(id, f.kind, &b)) {
        if (!f.flags) return -1;
        // The mask confines the write to the field, so neighbouring bits survive and excess bits
        // are dropped. For id 7 the mask is 0x7F8, and a value of 300 is stored as 44.
        uint32_t mask = ((1u << b.width) - 1) << b.shift;
        uint32_t v = OneBitFlag(id) ? (word ? 1u : 0u) : uint32_t(word);
        *f.flags = (*f.flags & ~mask) | ((v << b.shift) & mask);
        return 0;
    }
    switch (id) {
    case 2: if (!f.lineStyle) return -1; *f.lineStyle = word; return 0;
    case 5: if (!f.colour) return -1; *f.colour = uint32_t(word); return 0;
    case 6: if (!f.fillColour) return -1; *f.fillColour = uint32_t(word); return 0;
    case 9: if (!f.rotation) return -1; *f.rotation = word; return 0;
    case 16: if (!f.typeface) return -1; *f.typeface = word; return 0;
    case 17: {
        if (!f.font) return -1;
        const char* name = static_cast<const char*>(value);
        // A name too long for the field is cut to fontSize - 1 characters, and the terminator is
        // added after it.
        size_t n = strnlen(name, f.fontSize - 1);
        memcpy(f.font, name, n);
        f.font[n] = 0;
        // A name set through here keeps its suffix while the font library knows the charset.
        uint8_t cs = f.charset ? *f.charset : 1;
        // The lookup works on the copy in the record, after any cut, so the answer fits the name
        // actually stored. Charset changes only when it succeeds, while the keep byte follows the
        // result both ways.
        const bool known = FNT_FontGetCharsetFromFontName(1, &cs, f.font, 1) != 0;
        if (f.charset && known) *f.charset = cs;
        if (f.keep) *f.keep = known ? 1 : 0;
        return 0;
    }
    // One byte is stored, so 300 becomes 44.
    case 21: if (!f.iconByte) return -1; *f.iconByte = uint8_t(word); return 0;
    case 22: if (!f.iconWord) return -1; *f.iconWord = uint32_t(word); return 0;
    case 23:
        if (!f.byteFlag) return -1;
        *f.byteFlag = uint8_t((*f.byteFlag & ~1u) | (word & 1));
        return 0;
    case 24: if (!f.dimStyle) return -1; *f.dimStyle = word; return 0;
    default: return -1;
    }
}

// Points into the layer's live edit data, so Set changes that layer in place. A layer without edit
// data gives null, which Get and Set answer with -1.
CFG_ToolSettings* LayerDefaults(OBJ_Object* layer) {
    EEL_EDTDESC* d = vx::isl::LayerEditData(layer);
    return d ? &d->defaults : nullptr;
}

CFG_ToolSettings* SystemDefaults() { return static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0)); }

} // namespace

int32_t ISL_GetSystemToolAttribute(int32_t tool, int32_t id, void* value, int32_t* unit) {
    return Get(SystemDefaults(), tool, id, value, unit, true);
}

int32_t ISL_SetSystemToolAttribute(int32_t tool, int32_t id, const void* value, int32_t unit) {
    return Set(SystemDefaults(), tool, id, value, unit, true);
}

int32_t ISL_GetLayerToolAttribute(OBJ_Object* layer, int32_t tool, int32_t id, void* value, int32_t* unit) {
    return Get(LayerDefaults(layer), tool, id, value, unit, false);
}

int32_t ISL_SetLayerToolAttribute(OBJ_Object* layer, int32_t tool, int32_t id, const void* value, int32_t unit) {
    return Set(LayerDefaults(layer), tool, id, value, unit, false);
}
