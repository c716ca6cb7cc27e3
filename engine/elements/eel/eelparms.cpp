// The attribute record of the selection: gathered from every selected element, applied
// back to each of the kinds that have a field.
#include "eelint.h"

#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/style.h"

#include <cstring>
#include <initializer_list>

// Reads and writes the attributes of the selected elements through one shared record. Gathering
// starts from a template whose fields mostly hold "nothing yet" markers; the walk then folds in
// each selected element, and a field whose values disagree turns into a "several values" marker.
// Applying runs the same walk the other way and skips fields that still hold a marker, so mixed
// values survive. Both directions share the field helpers, with Pass choosing the direction and
// Walk carrying the record, path style list and map. Paths differ from the rest: their attributes
// live in a counted style entry, not in the element.
static_assert(sizeof(EEL_PARMS) == sizeof(CFG_ToolSettings), "the record is a defaults record");

namespace {

// Two reserved values stand outside the real colours: the first means no element has given a
// colour yet, the second that elements disagreed. Numeric fields use pairs such as 255 and 254 in
// the same two roles.
constexpr uint32_t kNoColour = 0x8100000, kManyColours = 0x8000000;
// Both marker names are copied with strcpy into font name fields, so EEL_FONTNAME_SIZE has to hold
// the longer one and its terminator, 15 bytes.
constexpr const char* kNoFont = "egf_unassigned";
constexpr const char* kManyFonts = "egf_multiple";
constexpr int32_t kPathEntrySize = 64;
// Index into the style set's lists. Infinite lines take their styles from index 5 of the same
// array, so the two must not be mixed up.
constexpr int32_t kPathList = 4;

// The style entry of a path: its area attributes, the 2-bit field and a further word.
struct PathEntry {
    EEL_AreaParms area;
    uint32_t field;
    uint32_t further;
};
static_assert(sizeof(PathEntry) <= size_t(kPathEntrySize));

// The direction travels with every call, so that one list of fields per element kind serves both
// ways and gathering and applying cannot drift apart.
struct Pass {
    bool apply;
};

// One field, gathered or applied.
void Word(const Pass& p, uint32_t& rec, uint32_t& el, uint32_t none, uint32_t many) {
    // Gathering colours 5, 5 and 9 takes rec from none to 5, keeps it at 5, then sets it to many,
    // where it stays whatever follows. Applying a record that holds none or many leaves the
    // element's own value alone.
    if (p.apply) {
        if (rec != none && rec != many) el = rec;
    } else if (rec == none) {
        rec = el;
    } else if (rec != many && rec != el) {
        rec = many;
    }
}

// Signed fields go through Word by their bit pattern, so a marker of -1 is compared as 0xFFFFFFFF.
// Only equality is tested, so the sign plays no part.
void Int(const Pass& p, int32_t& rec, int32_t& el, int32_t none, int32_t many) {
    Word(p, reinterpret_cast<uint32_t&>(rec), reinterpret_cast<uint32_t&>(el), uint32_t(none),
         uint32_t(many));
}

// A field of a flag word, at the same bits in the record as in the element.
void Bits(const Pass& p, uint32_t& rec, uint32_t& el, int shift, int width, uint32_t none,
          uint32_t many) {
    // Shift 3 and width 8 give the mask 0x7F8. The markers are given unshifted and must fit the
    // width, as they are compared after the field has been moved down to bit 0.
    uint32_t mask = ((1u << width) - 1) << shift;
    uint32_t r = (rec & mask) >> shift, e = (el & mask) >> shift;
    Word(p, r, e, none, many);
    // Both words are written back in either direction; the side that Word left alone gets its old
    // bits again, and the bits outside the mask are kept. Gathering therefore still stores into
    // the element, though with an unchanged value.
    rec = (rec & ~mask) | ((r << shift) & mask);
    el = (el & ~mask) | ((e << shift) & mask);
}

// For fields without markers: gathering leaves the value of the last element visited, and applying
// writes the record's value to every element of the kind, whether or not they agreed before.
void Copied(const Pass& p, uint32_t& rec, uint32_t& el) {
    if (p.apply) el = rec;
    else rec = el;
}

// The unit doubles as the marker, 255 for none and 254 for several, so a real measure may use
// neither. Two measures agree only when unit and value both match; equal lengths in different
// units count as different.
void Meas(const Pass& p, EEL_MEAS& rec, EEL_MEAS& el) {
    if (p.apply) {
        if (rec.unit != 255 && rec.unit != 254) el = rec;
    } else if (rec.unit == 255) {
        rec = el;
    } else if (rec.unit != 254 && !(rec.unit == el.unit && rec.value == el.value)) {
        rec.unit = 254;
        rec.value = 0.0;
    }
}

// Cuts the name to the field and always terminates it. The source need not be terminated within
// the field, which is why the length comes from strnlen.
void CopyName(char* to, const char* from) {
    size_t n = strnlen(from, EEL_FONTNAME_SIZE - 1);
    memmove(to, from, n);
    to[n] = 0;
}

void Font(const Pass& p, char* rec, char* el) {
    if (p.apply) {
        if (strcmp(rec, kNoFont) && strcmp(rec, kManyFonts)) CopyName(el, rec);
    } else if (!strcmp(rec, kNoFont)) {
        CopyName(rec, el);
    } else if (strcmp(rec, kManyFonts) && strncmp(rec, el, EEL_FONTNAME_SIZE)) {
        strcpy(rec, kManyFonts);
    }
}

void Rop(const Pass& p, uint32_t& rec, uint32_t& el) { Bits(p, rec, el, 0, 3, 7, 6); }

// The join bits are folded only for strokes that have them. For lines and arcs the record's bits
// 11 to 18 stay as the template set them.
void Line(const Pass& p, EEL_LineParms& rec, EEL_LineParms& el, bool join) {
    Meas(p, rec.width, el.width);
    Word(p, rec.colour, el.colour, kNoColour, kManyColours);
    Word(p, rec.lineStyle, el.lineStyle, 255, 254);
    Rop(p, rec.lineFlags, el.lineFlags);
    Bits(p, rec.lineFlags, el.lineFlags, 3, 8, 3, 2);
    if (join) Bits(p, rec.lineFlags, el.lineFlags, 11, 8, 3, 2);
}

void Area(const Pass& p, EEL_AreaParms& rec, EEL_AreaParms& el, bool join) {
    Meas(p, rec.width, el.width);
    Word(p, rec.lineColour, el.lineColour, kNoColour, kManyColours);
    Word(p, rec.fillColour, el.fillColour, kNoColour, kManyColours);
    Word(p, rec.lineStyle, el.lineStyle, 255, 254);
    Bits(p, rec.areaFlags, el.areaFlags, 0, 4, 7, 6);
    if (join) Bits(p, rec.areaFlags, el.areaFlags, 4, 8, 3, 2);
}

void Text(const Pass& p, EEL_PARMS_TEXT& rec, EEL_TextParms& el, bool full) {
    Word(p, rec.colour, el.colour, kNoColour, kManyColours);
    Word(p, rec.faceFlags, el.faceFlags, 255, 254);
    Font(p, rec.fontName, el.fontName);
    // A text keeps its aspect when its height changes.
    double ratio = 0.0;
    // The ratio must be taken here, before Meas overwrites the element's height. A height of 12
    // with a width of 6 gives 2, so a new height of 18 makes the width 9.
    bool height = p.apply && rec.height.unit != 255 && rec.height.unit != 254;
    if (height && el.width.value != 0.0) ratio = el.height.value / el.width.value;
    Meas(p, rec.height, el.height);
    if (p.apply) {
        if (height) {
            // This takes over the record's width, but the lines below replace its value: by the
            // ratio when there is one, else by 0, so a text whose width was 0 keeps 0. When the
            // record gives no height, its width is not applied at all.
            Meas(p, rec.width, el.width);
            if (ratio != 0.0) {
                el.width.unit = el.height.unit;
                el.width.value = el.height.value / ratio;
            } else {
                el.width.value = 0.0;
            }
        }
    } else {
        Meas(p, rec.width, el.width);
    }
    Int(p, rec.angle, el.angle, -1, -2);
    Bits(p, rec.textFlags, el.textFlags, 0, 7, 64, 32);
    Bits(p, rec.textFlags, el.textFlags, 7, 3, 7, 6);
    Bits(p, rec.textFlags, el.textFlags, 14, 3, 4, 5);
    Bits(p, rec.textFlags, el.textFlags, 21, 3, 7, 6);
    Word(p, rec.word1, el.open1, 255, 254);
    if (full) {
        Copied(p, rec.word2, el.open2);
        Word(p, rec.colour2, el.colour2, kNoColour, kManyColours);
    }
    // The element's charset is a single byte while the helpers work on 32-bit words, so the value
    // passes through a local and is narrowed on the way back.
    uint32_t cs = el.charset;
    Copied(p, rec.charset, cs);
    el.charset = uint8_t(cs);
    Meas(p, rec.outlineWidth, el.outlineWidth);
    if (full) Copied(p, rec.charAttributes, el.charAttributes);
}

STYLE_List* PathList(OBJ_Object* object) {
    OBJ_Object* layer = eel::LayerOf(object);
    OBJ_Object* root = layer ? OBJ_GetRootTrace(layer, VX_HERE) : nullptr;
    auto* set = root ? reinterpret_cast<DOC_StyleRecord*>(ISL_GetProperty(root, DOC_PROP_STYLES)) : nullptr;
    return set ? set->lists[kPathList] : nullptr;
}

// Works on a private copy of the style entry, so the list changes only through the STYLE calls at
// the end. The whole entry is copied, not just the PathEntry at its head, so that any bytes after
// it survive an apply.
void Path(const Pass& p, EEL_PARMS& rec, EEL_OBJECT* e, STYLE_List* list) {
    int32_t number = int32_t(e->u.path.styleNumber), length = 0;
    void* data = nullptr;
    // Without a style entry a path has no attributes to give or take.
    if (!list || number <= 0 || STYLE_QueryData(list, number, &length, &data) != 0 || !data ||
        length < int32_t(sizeof(PathEntry)))
        return;
    auto* block = static_cast<unsigned char*>(RMM_CallocName(size_t(length), 1, VX_HERE));
    if (!block) return;
    memcpy(block, data, size_t(length));
    PathEntry entry;
    memcpy(&entry, block, sizeof entry);
    if (!p.apply) {
        Area(p, rec.pathArea, entry.area, true);
        rec.pathField = entry.field;
        rec.pathWord = entry.further;
        RMM_Free(block);
        return;
    }
    Area(p, rec.pathArea, entry.area, true);
    entry.further = rec.pathWord;
    // Keeps the low two bits of the record's word and extends their sign: 1 stays 1, 2 becomes -2
    // and 3 becomes -1.
    e->u.path.field = int32_t(rec.pathField << 30) >> 30;
    memcpy(block, &entry, sizeof entry);
    // An entry with a single user is changed in place. One shared with other paths must stay as it
    // is for them, so this path gives up its reference and moves to an entry with the new bytes;
    // if none can be had, the reference is taken back and the path keeps its old number.
    if (STYLE_GetRefCount(list, number) <= 1) {
        STYLE_Replace(list, length, block, number);
    } else {
        STYLE_DecrementRefCount(list, number);
        int32_t fresh = STYLE_AppendUnique(list, length, block);
        if (fresh > 0) e->u.path.styleNumber = uint32_t(fresh);
        else STYLE_IncrementRefCount(list, number);
    }
    RMM_Free(block);
}

// The state of one walk, passed to FoldProc through the user argument. It lives on the caller's
// stack, so it is valid only during the enumeration.
struct Walk {
    Pass pass;
    EEL_PARMS* rec;
    STYLE_List* paths;
    const MPL_Map* map;
    bool metafilesAgree;
};

// Fold dereferences the result without a test, so a stroke type added to its case labels must be
// added here too.
EEL_PARMS_STROKE* StrokeOf(EEL_PARMS& r, OBJTYPE type) {
    switch (type) {
    case 8: return &r.polyline;
    case 17: return &r.sketch;
    case 18: return &r.erasePen;
    case 19: return &r.highlightPen;
    default: return nullptr;
    }
}

void Fold(Walk& w, EEL_OBJECT* e) {
    const Pass& p = w.pass;
    EEL_PARMS& r = *w.rec;
    auto& u = e->u;
    // The switch goes by object type, not class, because several types share one element layout
    // but have separate fields in the record: types 8, 17, 18 and 19 are all read as polylines.
    OBJTYPE type = EGF_GetObjectType(e);
    switch (type) {
    case 5: Line(p, r.line, u.line.line, false); break;
    case 4:
        Line(p, r.arc, u.arc.line, false);
        Bits(p, r.arcFlags, u.arc.arcFlags, 0, 2, 3, 2);
        break;
    case 7:
        Meas(p, r.arrowWidth, u.arrow.width);
        Meas(p, r.arrowHeadSize, u.arrow.headSize);
        Word(p, r.arrowColour, u.arrow.colour, kNoColour, kManyColours);
        Word(p, r.arrowLineStyle, u.arrow.lineStyle, 255, 254);
        Rop(p, r.arrowFlags, u.arrow.arrowFlags);
        Bits(p, r.arrowFlags, u.arrow.arrowFlags, 3, 8, 3, 2);
        Bits(p, r.arrowFlags, u.arrow.arrowFlags, 13, 2, 3, 2);
        Copied(p, r.arrowHeadStyles, u.arrow.headStyles);
        break;
    case 8: case 17: case 18: case 19: {
        EEL_PARMS_STROKE& s = *StrokeOf(r, type);
        Line(p, s.line, u.polyline.line, true);
        Meas(p, s.headSize, u.polyline.headSize);
        Bits(p, s.polylineFlags, u.polyline.polylineFlags, 2, 2, 3, 2);
        break;
    }
    case 14: case 66: case 74: case 82: case 98:
    case 6: case 67: case 75: case 83: case 99: {
        EEL_PARMS_ROUND& s = (type == 14 || type == 66 || type == 74 || type == 82 || type == 98)
                                 ? r.circle : r.ellipse;
        Area(p, s.area, u.ellipse.area, false);
        Copied(p, s.hatchStyle, u.ellipse.hatchStyle);
        Int(p, s.rotation, u.ellipse.rotation, -1, -2);
        break;
    }
    case 3: case 65: case 73: case 81: case 97:
    case 9: case 68: case 76: case 84: case 100: {
        EEL_PARMS_CORNERED& s = (type == 9 || type == 68 || type == 76 || type == 84 || type == 100)
                                    ? r.polygon : r.box;
        Area(p, s.area, u.polygon.area, true);
        Copied(p, s.hatchStyle, u.polygon.hatchStyle);
        break;
    }
    case 12:
        Word(p, r.pasteColour, u.paste.colour, kNoColour, kManyColours);
        Bits(p, r.pasteRop, u.paste.rop, 0, 3, 7, 6);
        Word(p, r.pasteColour2, u.paste.colour2, kNoColour, kManyColours);
        Bits(p, r.pasteRop2, u.paste.rop2, 0, 3, 7, 6);
        break;
    case 10: Text(p, r.text, u.text.parms, true); break;
    case 11: Text(p, r.annotation, u.annotation.parms, false); break;
    case 24: case 101: {
        // The icon value is 16 bits wide in the element, so it is widened for Word and narrowed
        // again; 65535 and 65534 are its two markers.
        uint32_t v = u.icon.iconValue;
        Word(p, r.iconValue, v, 65535, 65534);
        u.icon.iconValue = uint16_t(v);
        break;
    }
    case 32:
        // Bits of one kind cannot be read as the other: only agreeing metafiles take them.
        if (p.apply && !w.metafilesAgree) break;
        Copied(p, r.metafileKind, u.metafile.kind);
        Copied(p, r.metafileMapping, u.metafile.mappingMode);
        break;
    case 33: Path(p, r, e, w.paths); break;
    default: break;
    }
}

int32_t FoldProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    if (!e) return 0;
    auto& w = *reinterpret_cast<Walk*>(user);
    Fold(w, e);
    if (w.pass.apply) {
        // The new attributes can change the element's extent, such as a wider line, so its
        // rectangle is worked out again straight after the fold.
        EEL_CalcObjectMer(w.map, e);
        EEL_SetObjectFlags(e, 0x2020);
    }
    return 0;
}

struct Kinds {
    bool any = false, differ = false;
    uint32_t kind = 0;
};

int32_t KindProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    if (!e || EGF_GetObjectType(e) != 32) return 0;
    auto& k = *reinterpret_cast<Kinds*>(user);
    // Comparing with the previous metafile is enough: if any two kinds differ, some neighbouring
    // pair in the walk differs, and the flag is never reset.
    if (k.any && k.kind != e->u.metafile.kind) k.differ = true;
    k.any = true, k.kind = e->u.metafile.kind;
    return 0;
}

void NoStroke(EEL_LineParms& l) {
    l.width = {255, 0, 0.0};
    l.colour = kNoColour;
    l.lineStyle = 255;
    l.lineFlags = 7u | (3u << 3) | (3u << 11);
}

void NoArea(EEL_AreaParms& a) {
    a.width = {255, 0, 0.0};
    a.lineColour = a.fillColour = kNoColour;
    a.lineStyle = 255;
    a.areaFlags = 7u | (3u << 4);
}

void NoText(EEL_PARMS_TEXT& t) {
    t.colour = kNoColour;
    t.faceFlags = 255;
    strcpy(t.fontName, kNoFont);
    t.height = t.width = t.outlineWidth = {255, 0, 0.0};
    t.angle = -1;
    // Each marker sits at the position Text reads it from: 64 at bit 0, 7 at bit 7, 4 at bit 14
    // and 7 at bit 21, together 0xE103C0. Change these and the Bits calls in Text together.
    t.textFlags = 64u | (7u << 7) | (4u << 14) | (7u << 21);
    t.word1 = 255;
    t.word2 = 255;
    t.colour2 = 0;
    t.charset = 1;
    t.charAttributes = 0;
}

// Clears the whole record first, then fills in the markers, then overrides single fields that
// start with a real value. The highlight pen's flags, for instance, go from 0x181F to 0x1819, so
// its lowest three bits hold 1 instead of the marker 7.
EEL_PARMS MakeTemplate() {
    EEL_PARMS r;
    memset(&r, 0, sizeof r);
    NoStroke(r.line);
    NoStroke(r.arc);
    r.arcFlags = 1;
    r.arrowWidth = r.arrowHeadSize = {255, 0, 0.0};
    r.arrowColour = kNoColour;
    r.arrowLineStyle = 255;
    r.arrowFlags = 7u | (3u << 3) | (3u << 13);
    r.arrowHeadStyles = 0;
    for (EEL_PARMS_STROKE* s : {&r.polyline, &r.sketch, &r.erasePen, &r.highlightPen}) {
        NoStroke(s->line);
        s->headSize = {0, 0, 0.0};
        s->polylineFlags = 0;
    }
    r.polyline.headSize.value = 10.0;
    r.polyline.polylineFlags = 1u << 2;
    r.highlightPen.line.lineFlags = (r.highlightPen.line.lineFlags & ~7u) | 1u;
    for (EEL_PARMS_ROUND* s : {&r.circle, &r.ellipse}) {
        NoArea(s->area);
        s->hatchStyle = 0;
        s->rotation = -1;
    }
    r.circle.rotation = 0;
    for (EEL_PARMS_CORNERED* s : {&r.box, &r.polygon}) {
        NoArea(s->area);
        s->area.areaFlags = 7u | (3u << 4);
        s->hatchStyle = 0;
    }
    r.pasteColour = r.pasteColour2 = kNoColour;
    r.pasteRop = r.pasteRop2 = 7;
    NoText(r.text);
    NoText(r.annotation);
    r.iconValue = 65535;
    r.metafileKind = 1;
    r.metafileMapping = 8;
    NoArea(r.pathArea);
    r.pathField = 1;
    r.pathWord = 0;
    return r;
}

} // namespace

void EEL_InitParms(EEL_PARMS* record) {
    // Built once, on the first call, and copied from then on.
    static const EEL_PARMS kTemplate = MakeTemplate();
    if (record) memcpy(record, &kTemplate, sizeof kTemplate);
}

int32_t EEL_GetSelectedObjectsParms(OBJ_Object* object, EEL_PARMS* record) {
    OBJ_Object* layer = eel::LayerOf(object);
    EEL_EDTDESC* d = eel::LayerData(layer);
    // Returns 0 here as well, with the record untouched, so the result does not tell a missing
    // layer from a finished gathering. With an empty selection the record comes back as the plain
    // template.
    if (!d || !d->root || !record) return 0;
    EEL_InitParms(record);
    Walk w{{false}, record, PathList(object), eel::LayerMap(object, layer), true};
    EEL_EnumerateObject(object, d->root, EEL_FILTER_LIVE_SELECTED, FoldProc, VXLPARAM(&w));
    return 0;
}

int32_t EEL_SetSelectedObjectsParms(OBJ_Object* object, const EEL_PARMS* record) {
    OBJ_Object* layer = eel::LayerOf(object);
    EEL_EDTDESC* d = eel::LayerData(layer);
    if (!d || !d->root || !record) return -1;
    eel::TouchRoot(d->root);
    // The fold helpers take the record by non-const reference because they also gather, so the
    // caller's const record is copied first.
    EEL_PARMS copy = *record;
    Kinds k;
    // A walk of its own, ahead of the apply: whether the metafiles agree must be known before the
    // first of them is changed.
    EEL_EnumerateObject(object, d->root, EEL_FILTER_LIVE_SELECTED, KindProc, VXLPARAM(&k));
    const MPL_Map* map = eel::LayerMap(object, layer);
    Walk w{{true}, &copy, PathList(object), map, !k.differ};
    EEL_EnumerateObject(object, d->root, EEL_FILTER_LIVE_SELECTED, FoldProc, VXLPARAM(&w));
    // The root's rectangle comes last, as it depends on the elements the walk has just changed.
    return EEL_CalcObjectMer(map, d->root);
}
