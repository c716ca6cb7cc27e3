// Shape objects: the property table, the description's defaults, creation from the
// description and the reader state, copy, release and the layout's accessors.
#include "etxoshp.h"

#include "etxegf.h"
#include "etxshplay.h"
#include "etxshptext.h"
#include "etxsub.h"
#include "rtfctlwd.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <strings.h>

namespace etx {

namespace {

// The nested member path works in both offsetof and the unevaluated sizeof, so a row describes a
// field at any depth, even an array element: adjust.values[1] lies 4 bytes after adjust.values[0].
#define SP(name, type, field) {name, type, int32_t(offsetof(ShapeDescription, field)), int32_t(sizeof(ShapeDescription::field))}

// Rows are listed by value type here but reordered by name at first use, so no code may rely on a
// row's position. The 127 rows fill the array exactly; a missing row would leave a null name for
// strcasecmp to read. Two names may share one field: fFlipH and fRelFlipH both point at
// frame.flipH, so whichever is stored last counts.
ShapePropertyInfo g_table[kShapePropertyCount] = {
    SP("fArrowheadsOK", kSpFlag, line.arrowheadsOK),
    SP("fAutoTextMargin", kSpFlag, textBox.autoTextMargin),
    SP("fBehindDocument", kSpFlag, anchor.behindDocument),
    SP("fFilled", kSpFlag, typeInfo.fFilled),
    SP("fFitShapeToText", kSpFlag, textBox.fitShapeToText),
    SP("fFlipH", kSpFlag, frame.flipH),
    SP("fFlipV", kSpFlag, frame.flipV),
    SP("fGtext", kSpFlag, textEffect.fGtext),
    SP("fHidden", kSpFlag, anchor.hidden),
    SP("fIsButton", kSpFlag, anchor.isButton),
    SP("fLayoutInCell", kSpFlag, anchor.layoutInCell),
    SP("fLine", kSpFlag, typeInfo.fLine),
    SP("fRelFlipH", kSpFlag, frame.flipH),
    SP("fRelFlipV", kSpFlag, frame.flipV),
    SP("gtextFBestFit", kSpFlag, textEffect.bestFit),
    SP("gtextFBold", kSpFlag, textEffect.bold),
    SP("gtextFItalic", kSpFlag, textEffect.italic),
    SP("gtextFNormalize", kSpFlag, textEffect.normalize),
    SP("gtextFShadow", kSpFlag, textEffect.shadow),
    SP("gtextFShrinkFit", kSpFlag, textEffect.shrinkFit),
    SP("gtextFSmallcaps", kSpFlag, textEffect.smallcaps),
    SP("gtextFStretch", kSpFlag, textEffect.stretch),
    SP("gtextFStrikethrough", kSpFlag, textEffect.strike),
    SP("gtextFTight", kSpFlag, textEffect.tight),
    SP("gtextFUnderline", kSpFlag, textEffect.underline),
    SP("gtextFVertical", kSpFlag, textEffect.vertical),
    SP("pictureBiLevel", kSpFlag, picture.biLevel),
    SP("pictureGray", kSpFlag, picture.gray),
    SP("quorelInShapeWrap", kSpFlag, textBox.inShapeWrap),
    SP("quorelTxtOverflowControl", kSpFlag, textBox.overflowControl),
    SP("anchorText", kSpInt16, textBox.anchorText),
    SP("fillblipflags", kSpInt16, fill.fillblipflags),
    SP("fillFocus", kSpInt16, fill.fillFocus),
    SP("hspNext", kSpInt16, textBox.hspNext),
    SP("lineblipflags", kSpInt16, line.lineblipflags),
    SP("lineDashing", kSpInt16, line.lineDashing),
    SP("lineEndArrowhead", kSpInt16, line.endArrowhead),
    SP("lineEndArrowLength", kSpInt16, line.endArrowLength),
    SP("lineEndArrowWidth", kSpInt16, line.endArrowWidth),
    SP("lineEndCapStyle", kSpInt16, line.lineEndCapStyle),
    SP("lineStartArrowhead", kSpInt16, line.startArrowhead),
    SP("lineStartArrowLength", kSpInt16, line.startArrowLength),
    SP("lineStartArrowWidth", kSpInt16, line.startArrowWidth),
    SP("lineStyle", kSpInt16, line.lineStyle),
    SP("lineType", kSpInt16, line.lineType),
    SP("pibFlags", kSpInt16, picture.pibFlags),
    SP("posh", kSpInt16, anchor.posh),
    SP("posrelh", kSpInt16, anchor.posrelh),
    SP("posrelv", kSpInt16, anchor.posrelv),
    SP("posv", kSpInt16, anchor.posv),
    SP("shapeType", kSpInt16, typeInfo.shapeType),
    SP("quorelShapeBottom", kSpInt16, frame.bottomHigh),
    SP("quorelShapeLeft", kSpInt16, frame.leftHigh),
    SP("quorelShapeRight", kSpInt16, frame.rightHigh),
    SP("quorelShapeTop", kSpInt16, frame.topHigh),
    SP("quorelTxtVertAlign", kSpInt16, textBox.vertAlign),
    SP("txflTextFlow", kSpInt16, textBox.textFlow),
    SP("cropFromBottom", kSpFixed, picture.cropFromBottom),
    SP("cropFromLeft", kSpFixed, picture.cropFromLeft),
    SP("cropFromRight", kSpFixed, picture.cropFromRight),
    SP("cropFromTop", kSpFixed, picture.cropFromTop),
    SP("fillAngle", kSpFixed, fill.fillAngle),
    SP("fillBackOpacity", kSpFixed, fill.fillBackOpacity),
    SP("fillOpacity", kSpFixed, fill.fillOpacity),
    SP("fillOriginX", kSpFixed, fill.fillOriginX),
    SP("fillOriginY", kSpFixed, fill.fillOriginY),
    SP("fillShapeOriginX", kSpFixed, fill.fillShapeOriginX),
    SP("fillShapeOriginY", kSpFixed, fill.fillShapeOriginY),
    SP("fillToBottom", kSpFixed, fill.fillToBottom),
    SP("fillToLeft", kSpFixed, fill.fillToLeft),
    SP("fillToRight", kSpFixed, fill.fillToRight),
    SP("fillToTop", kSpFixed, fill.fillToTop),
    SP("lineOpacity", kSpFixed, line.lineOpacity),
    SP("pictureBrightness", kSpFixed, picture.brightness),
    SP("pictureContrast", kSpFixed, picture.contrast),
    SP("pictureGamma", kSpFixed, picture.gamma),
    SP("fillBackColor", kSpColour, fill.fillBackColor),
    SP("fillColor", kSpColour, fill.fillColor),
    SP("lineBackColor", kSpColour, line.lineBackColor),
    SP("lineColor", kSpColour, line.lineColor),
    SP("pictureTransparent", kSpColour, picture.transparent),
    SP("rotation", kSpAngle, frame.rotation),
    SP("dxTextLeft", kSpEmu, textBox.dxTextLeft),
    SP("dxTextRight", kSpEmu, textBox.dxTextRight),
    SP("dxWrapDistLeft", kSpEmu, anchor.dxWrapDistLeft),
    SP("dxWrapDistRight", kSpEmu, anchor.dxWrapDistRight),
    SP("dyTextBottom", kSpEmu, textBox.dyTextBottom),
    SP("dyTextTop", kSpEmu, textBox.dyTextTop),
    SP("dyWrapDistBottom", kSpEmu, anchor.dyWrapDistBottom),
    SP("dyWrapDistTop", kSpEmu, anchor.dyWrapDistTop),
    SP("lineWidth", kSpEmu, line.lineWidth),
    SP("adjustValue", kSpInt32, adjust.values[0]),
    SP("adjust2Value", kSpInt32, adjust.values[1]),
    SP("adjust3Value", kSpInt32, adjust.values[2]),
    SP("adjust4Value", kSpInt32, adjust.values[3]),
    SP("adjust5Value", kSpInt32, adjust.values[4]),
    SP("adjust6Value", kSpInt32, adjust.values[5]),
    SP("adjust7Value", kSpInt32, adjust.values[6]),
    SP("adjust8Value", kSpInt32, adjust.values[7]),
    SP("adjust9Value", kSpInt32, adjust.values[8]),
    SP("adjust10Value", kSpInt32, adjust.values[9]),
    SP("fillType", kSpInt32, fill.fillType),
    SP("geoBottom", kSpInt32, geometry.bottom),
    SP("geoLeft", kSpInt32, geometry.left),
    SP("geoRight", kSpInt32, geometry.right),
    SP("geoTop", kSpInt32, geometry.top),
    SP("groupBottom", kSpInt32, groupBox.bottom),
    SP("groupLeft", kSpInt32, groupBox.left),
    SP("groupRight", kSpInt32, groupBox.right),
    SP("groupTop", kSpInt32, groupBox.top),
    SP("gtextAlign", kSpInt32, textEffect.align),
    SP("lTxid", kSpInt32, textBox.lTxid),
    SP("relBottom", kSpInt32, frame.bottom),
    SP("relLeft", kSpInt32, frame.left),
    SP("relRight", kSpInt32, frame.right),
    SP("relTop", kSpInt32, frame.top),
    SP("fillShadeColors", kSpPairs, fill.shadeColors),
    SP("pVerticies", kSpPairs, vertices),
    SP("pWrapPolygonVertices", kSpPairs, anchor.wrapPolygon),
    SP("fillBlipName", kSpString, fill.fillBlipName),
    SP("gtextFont", kSpString, textEffect.font),
    SP("pibName", kSpString, picture.pibName),
    SP("fillBlip", kSpPicture, fill.fillBlip),
    SP("lineFillBlip", kSpPicture, line.lineFillBlip),
    SP("pib", kSpPicture, picture.pib),
    {"gtextUNICODE", kSpString16, -1, 0},
    SP("pSegmentInfo", kSpSegments, segments),
};
#undef SP

// Every reader goes through here, because an index only means something once the table is in name
// order. The order then stays fixed, so an index handed out earlier keeps naming the same
// property.
const ShapePropertyInfo* Sorted() {
    // Initialising a function-local static runs the sort once, and other threads entering
    // meanwhile wait for it to finish.
    static const bool sorted = [] {
        // This must be the same case-blind comparison the binary search in etxoshp_FindProperty
        // uses; a different order would make that search miss names.
        std::sort(std::begin(g_table), std::end(g_table),
                  [](const ShapePropertyInfo& a, const ShapePropertyInfo& b) { return strcasecmp(a.name, b.name) < 0; });
        return true;
    }();
    (void)sorted;
    return g_table;
}

// The lookup result is dereferenced directly, so Prop and Tok may only be given names the control
// word table holds.
int32_t Prop(const char* name) { return rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)))->propertyId; }
int32_t Tok(const char* name) { return rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)))->tokenId; }

// The copy is shallow: array and picture pointers inside the record still point at the source's
// data. The caller must either replace them in the copy or clear them in the source, otherwise
// both sides free the same memory. Null means that memory failed.
template <typename T>
T* NewCopy(const T& from) {
    T* p = new (std::nothrow) T;
    if (p) *p = from;
    return p;
}

// An empty source still gives a list, with count 0 and no array, so a null result means only that
// memory failed.
ShapePointList* CopyPoints(const ShapePointList& from) {
    auto* l = new (std::nothrow) ShapePointList{0, nullptr};
    if (!l) return nullptr;
    if (from.count && from.points) {
        l->points = new (std::nothrow) ShapePoint[from.count];
        if (!l->points) {
            delete l;
            return nullptr;
        }
        std::memcpy(l->points, from.points, sizeof(ShapePoint) * from.count);
        // The count is set only once the array exists, so a list never claims points it does not
        // hold.
        l->count = from.count;
    }
    return l;
}

// For lists embedded in a record, where CopyPoints serves the separately allocated ones. False
// means memory failed, and the target is then empty.
bool CopyInline(ShapePointList& to, const ShapePointList& from) {
    // The target came from NewCopy and still holds the source's pointer. Clearing it before
    // anything can fail keeps the cleanup of a half-made copy from freeing the source's array.
    to = {0, nullptr};
    if (!from.count || !from.points) return true;
    to.points = new (std::nothrow) ShapePoint[from.count];
    if (!to.points) return false;
    std::memcpy(to.points, from.points, sizeof(ShapePoint) * from.count);
    to.count = from.count;
    return true;
}

// Frees what the records own before the records themselves, since the inner pointers are reached
// through them. Each record may be absent, as a shape keeps only those it needs and a failed copy
// or creation stops part way.
void FreeRecords(ShapeObject* s) {
    if (s->anchor) delete[] s->anchor->wrapPolygon.points;
    if (s->fill) {
        delete[] s->fill->shadeColors.points;
        etxobj_Release(s->fill->fillBlip);
    }
    if (s->line) etxobj_Release(s->line->lineFillBlip);
    if (s->picture) etxobj_Release(s->picture->pib);
    if (s->vertices) delete[] s->vertices->points;
    if (s->segments) delete[] s->segments->codes;
    delete s->anchor;
    delete s->typeInfo;
    delete s->groupBox;
    delete s->textBox;
    delete s->fill;
    delete s->line;
    delete s->picture;
    delete s->textEffect;
    delete s->vertices;
    delete s->segments;
    delete s->adjust;
    delete[] s->unicodeText;
    // Cleared pointers leave a further call nothing to free.
    s->anchor = nullptr, s->typeInfo = nullptr, s->groupBox = nullptr, s->textBox = nullptr, s->fill = nullptr;
    s->line = nullptr, s->picture = nullptr, s->textEffect = nullptr, s->vertices = nullptr, s->segments = nullptr;
    s->adjust = nullptr, s->unicodeText = nullptr;
}

// The kind's release routine, which also cleans up half-built shapes from Copy and etxoshp_Create;
// both zero the body first, so parts not reached yet are null. A body without the magic number is
// left alone.
int32_t Release(EtxObject* o) {
    ShapeObject* s = ShapeOf(o);
    if (!s) return 0;
    if (s->element) EEL_DestroyObject(s->element);
    s->element = nullptr;
    etxobj_Release(s->text);
    etxobj_Release(s->members);
    s->text = s->members = nullptr;
    FreeRecords(s);
    // The placement may be shared with copies of this shape, so only this shape's count is given
    // back.
    etxoshp_ReleasePlacement(s->placement);
    s->placement = nullptr;
    return 0;
}

// Builds a deep copy in which the first failed allocation turns ok false, skips the remaining
// steps and releases the partial object. The fields pageX and pageY are not carried over and stay
// 0.
EtxObject* Copy(const EtxObject* from) {
    const auto* s = static_cast<const ShapeObject*>(Body(from));
    // A body without the magic number may be smaller than a ShapeObject, so nothing past the magic
    // is read and a new object of the kind's standard body size is returned.
    if (s->magic != kShapeMagic) return etxobj_Create(kShape, kBodySize[kShape]);
    EtxObject* o = etxobj_Create(kShape, int32_t(sizeof(ShapeObject)));
    if (!o) return nullptr;
    auto* c = static_cast<ShapeObject*>(Body(o));
    // The failure path below depends on this: Release must find null in each field that was not
    // filled.
    std::memset(c, 0, sizeof *c);
    c->magic = kShapeMagic;
    c->frame = s->frame;
    c->geometry = s->geometry;
    c->extent = s->extent;
    c->textEffectMode = s->textEffectMode;
    c->absoluteTop = s->absoluteTop;
    // Keeps the three defined bits, which belong with the state copied alongside them: bit 1
    // vouches for absoluteTop, and bit 2 says the records were already prepared.
    c->flags = s->flags & 7u;
    c->sourceFormat = s->sourceFormat;
    bool ok = true;
    if (s->anchor && (c->anchor = NewCopy(*s->anchor)) != nullptr) ok = CopyInline(c->anchor->wrapPolygon, s->anchor->wrapPolygon);
    else if (s->anchor) ok = false;
    if (ok && s->typeInfo) ok = (c->typeInfo = NewCopy(*s->typeInfo)) != nullptr;
    if (ok && s->groupBox) ok = (c->groupBox = NewCopy(*s->groupBox)) != nullptr;
    if (ok && s->textBox) ok = (c->textBox = NewCopy(*s->textBox)) != nullptr;
    if (ok && s->fill) {
        if ((c->fill = NewCopy(*s->fill)) != nullptr) {
            // Replaces the picture pointer that NewCopy duplicated, before CopyInline can fail;
            // otherwise releasing the copy would also give up the source's picture reference.
            c->fill->fillBlip = etxobj_Clone(s->fill->fillBlip);
            ok = CopyInline(c->fill->shadeColors, s->fill->shadeColors);
        } else {
            ok = false;
        }
    }
    if (ok && s->line) {
        if ((c->line = NewCopy(*s->line)) != nullptr) c->line->lineFillBlip = etxobj_Clone(s->line->lineFillBlip);
        else ok = false;
    }
    if (ok && s->picture) {
        if ((c->picture = NewCopy(*s->picture)) != nullptr) c->picture->pib = etxobj_Clone(s->picture->pib);
        else ok = false;
    }
    if (ok && s->textEffect) ok = (c->textEffect = NewCopy(*s->textEffect)) != nullptr;
    if (ok && s->vertices) ok = (c->vertices = CopyPoints(*s->vertices)) != nullptr;
    if (ok && s->segments) {
        c->segments = new (std::nothrow) ShapeSegmentList{0, nullptr};
        ok = c->segments != nullptr;
        // With no codes the copy keeps an empty list, so that the presence of the record itself is
        // preserved.
        if (ok && s->segments->count) {
            c->segments->codes = new (std::nothrow) int32_t[s->segments->count];
            ok = c->segments->codes != nullptr;
            if (ok) {
                std::memcpy(c->segments->codes, s->segments->codes, sizeof(int32_t) * s->segments->count);
                c->segments->count = s->segments->count;
            }
        }
    }
    if (ok && s->adjust) ok = (c->adjust = NewCopy(*s->adjust)) != nullptr;
    if (ok && s->unicodeText && s->unicodeLength > 0) {
        c->unicodeText = new (std::nothrow) uint16_t[size_t(s->unicodeLength)];
        ok = c->unicodeText != nullptr;
        if (ok) std::memcpy(c->unicodeText, s->unicodeText, sizeof(uint16_t) * size_t(s->unicodeLength)), c->unicodeLength = s->unicodeLength;
    }
    // Release destroys the element, so the copy needs one of its own.
    if (ok && s->element) ok = (c->element = EEL_CopyObject(s->element)) != nullptr;
    if (!ok) {
        etxobj_Release(o);
        return nullptr;
    }
    c->text = etxobj_Clone(s->text);
    c->members = etxobj_Clone(s->members);
    c->placement = s->placement;
    // The copy points at the same placement, so a position written through one shape is seen by
    // the other until the last holder releases it.
    if (c->placement) ++c->placement->refCount;
    return o;
}

// Returns a pointer into the shape, valid while the object lives. Bodies that ShapeOf rejects get
// a shared zero box, so the result is never null.
const EtxBox* Box(EtxObject* o) {
    static const EtxBox none{};
    ShapeObject* s = ShapeOf(o);
    return s ? &s->extent : &none;
}

// Returns the shape's element, building it on the first call only for groups. The result is kept
// in the shape, which still owns it, and later calls return it without looking at the members
// again.
void* StdObj(EtxObject* o, int32_t, void*) {
    ShapeObject* s = ShapeOf(o);
    if (!s) return nullptr;
    if (s->element) return s->element;
    if (!s->groupBox || !s->members) return nullptr;
    EEL_OBJECT* g = etxegf_NewGroup(0);
    if (!g) return nullptr;
    // The group's bounds start out empty and grow with each member below.
    EEL_InitMer(&g->u.group.mer);
    // The sibling chain may end in null or lead back to the container, so both end the loop.
    for (EtxObject* m = etxobj_FirstChild(s->members); m && m != s->members; m = etxobj_Next(m)) {
        auto* e = static_cast<EEL_OBJECT*>(etxobj_GetStdObj(m, 0, nullptr));
        if (!e) continue;
        // A member keeps its own element, so the group is given a copy; sharing one would have it
        // destroyed twice. A member without an element, or whose copy fails, is left out and the
        // rest still go in.
        EEL_OBJECT* copy = EEL_CopyObject(e);
        if (!copy) continue;
        EEL_AppendObject(g, copy);
        EEL_MER mer{};
        // A member whose bounds cannot be had stays in the group but does not widen it.
        if (EEL_GetObjectMer(copy, &mer, nullptr) == 0) EEL_ExpandMer(&g->u.group.mer, &mer);
    }
    s->element = g;
    return g;
}

// Draws only an element that already exists. A group gets its element from StdObj, so before that
// has run this returns 0 and draws nothing.
int32_t Render(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* pl) {
    ShapeObject* s = ShapeOf(o);
    if (!s || !s->element) return 0;
    return etxsub_DrawElement(static_cast<OBJ_Object*>(view), static_cast<OBJ_Object*>(layer),
                              static_cast<COM_GUI*>(target), static_cast<SEL_DSP*>(context), s->element, pl);
}

}  // namespace

// Binary search over the sorted table, ignoring case. The result is an index into the sorted
// order, meant for etxoshp_Property; the not-found value 128 lies past the last index, 126, so
// passing it on there gives null.
int32_t etxoshp_FindProperty(const char* name, int32_t length) {
    // 63 characters and the terminator fill the 64-byte key; a longer name is refused rather than
    // cut, so it cannot match by its beginning.
    if (!name || length <= 0 || length > 63) return kShapePropertyNone;
    char key[64];
    std::memcpy(key, name, size_t(length));
    // The name comes with a length and need not be terminated, while strcasecmp needs a
    // terminator.
    key[length] = 0;
    const ShapePropertyInfo* t = Sorted();
    int32_t lo = 0, hi = kShapePropertyCount - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const int c = strcasecmp(key, t[mid].name);
        if (c == 0) return mid;
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return kShapePropertyNone;
}

const ShapePropertyInfo* etxoshp_Property(int32_t index) {
    return index >= 0 && index < kShapePropertyCount ? &Sorted()[index] : nullptr;
}

// Overwrites everything without freeing, so the description must not own anything when it comes
// in. Afterwards all its pointers are null, which etxoshp_FreeDescription and etxoshp_Create rely
// on.
void etxoshp_InitDescription(ShapeDescription* d, int32_t pictureProperties) {
    std::memset(d, 0, sizeof *d);
    (void)pictureProperties;
    d->line.arrowheadsOK = 1;
    d->typeInfo.fFilled = 1;
    d->typeInfo.fLine = 1;
    d->textBox.fitShapeToText = 1;
    d->textEffect.fGtext = 1;
    d->textBox.inShapeWrap = 1;
    d->textBox.vertAlign = 1;
    d->fill.fillColor = d->fill.fillBackColor = 0xFFFFFF;
    d->fill.fillOpacity = d->line.lineOpacity = 0x10000;
    d->picture.contrast = 0x10000;
    // In EMU, at 635 to a twip: 9525 is 15 twips, or 0.75 point. The text margins below are 144
    // twips left and right (91440) and 72 twips top and bottom (45720).
    d->line.lineWidth = 9525;
    d->line.lineEndCapStyle = 1;
    d->line.startArrowLength = d->line.startArrowWidth = d->line.endArrowLength = d->line.endArrowWidth = 1;
    d->textBox.dxTextLeft = d->textBox.dxTextRight = 91440;
    d->textBox.dyTextTop = d->textBox.dyTextBottom = 45720;
    d->anchor.posrelh = d->anchor.posrelv = 2;
    d->textEffect.align = 1;
    d->geometry.right = d->geometry.bottom = 21600;
    // With all ten left at -1, etxoshp_Create keeps no adjust record.
    for (int32_t& v : d->adjust.values) v = -1;
    // The anchor's own defaults; only a shape with an instance keeps an anchor.
    d->anchor.hAnchor = Tok("shpbxcolumn");
    d->anchor.vAnchor = Tok("shpbypara");
    d->anchor.wrapType = d->anchor.wrapSide = 3;
    d->anchor.dxWrapDistLeft = d->anchor.dxWrapDistRight = 118872;
}

// Frees the contents but not the description itself. Parts that etxoshp_Create moved out are null
// by then and so are passed over.
void etxoshp_FreeDescription(ShapeDescription* d) {
    if (!d) return;
    delete[] d->anchor.wrapPolygon.points;
    delete[] d->fill.shadeColors.points;
    delete[] d->vertices.points;
    delete[] d->segments.codes;
    delete[] d->unicodeText;
    etxobj_Release(d->fill.fillBlip);
    etxobj_Release(d->line.lineFillBlip);
    etxobj_Release(d->picture.pib);
    // Resetting pointers together with their counts leaves an empty description, so calling this
    // twice frees nothing twice.
    d->anchor.wrapPolygon = {0, nullptr};
    d->fill.shadeColors = {0, nullptr};
    d->vertices = {0, nullptr};
    d->segments = {0, nullptr};
    d->unicodeText = nullptr;
    d->unicodeLength = 0;
    d->fill.fillBlip = d->line.lineFillBlip = d->picture.pib = nullptr;
}

// Takes over the description's contents, the text and the members whether or not it succeeds; only
// a null description returns before anything is taken. Each record is copied shallowly and its
// pointers are then cleared in the description, so that one side owns them. Records the shape has
// no use for stay behind and are freed with the description.
EtxObject* etxoshp_Create(ShapeDescription* d, EtxObject* text, EtxObject* members, EtxReaderState* st) {
    if (!d) return nullptr;
    EtxObject* o = etxobj_Create(kShape, int32_t(sizeof(ShapeObject)));
    if (!o) {
        etxoshp_FreeDescription(d);
        etxobj_Release(text);
        etxobj_Release(members);
        return nullptr;
    }
    auto* s = static_cast<ShapeObject*>(Body(o));
    std::memset(s, 0, sizeof *s);
    s->magic = kShapeMagic;
    // Stored before any step that can fail, so that releasing the object on failure also gives up
    // these two references.
    s->text = text;
    s->members = members;
    s->frame = d->frame;
    // The ids are looked up once, on the first call, and reused for later shapes.
    static const int32_t pLid = Prop("shplid"), pLeft = Prop("shpleft"), pTop = Prop("shptop"),
                         pRight = Prop("shpright"), pBottom = Prop("shpbottom"), pHdr = Prop("shpfhdr"),
                         pBlw = Prop("shpfblwtxt"), pLock = Prop("shplockanchor"), pBx = Prop("shpbxcolumn"),
                         pBy = Prop("shpbypara"), pZ = Prop("shpz"), pWr = Prop("shpwr"), pWrk = Prop("shpwrk"),
                         pBxIgnore = Prop("shpbxignore"), pByIgnore = Prop("shpbyignore");
    static const int32_t byIgnoreToken = Tok("shpbyignore");
    // Reads a shape control word from the reader state. Returns false and leaves the output
    // untouched when there is no state or the word was not given, so the value already in place
    // stands.
    const auto given = [&](int32_t prop, int32_t* out) {
        if (!st) return false;
        const uint16_t v = EtxGetProperty(st, prop);
        if (v == kPropUnset || v == kPropNotGiven) return false;
        *out = int16_t(v);
        return true;
    };
    int32_t v = 0;
    if (given(pLid, &v)) s->frame.lid = v;
    bool ok = true;
    // A shape with an instance takes its edges from the control words plus the high parts and
    // keeps an anchor. Any other shape uses the edges set by property and has no anchor.
    if (d->frame.inInstance) {
        // A missing edge reads 0.
        const auto edge = [&](int32_t prop, int32_t high) {
            int32_t low = 0;
            given(prop, &low);
            // The high part counts in units of 31681 twips: high 1 and low 100 give 31781, high -1
            // and low 100 give -31581. High 530 would give 16790930 and is held at 16777216.
            return etxoshp_ClampCoord(int64_t(high) * kShapeHighFactor + low);
        };
        s->frame.left = edge(pLeft, d->frame.leftHigh);
        s->frame.top = edge(pTop, d->frame.topHigh);
        s->frame.right = edge(pRight, d->frame.rightHigh);
        s->frame.bottom = edge(pBottom, d->frame.bottomHigh);
        s->anchor = NewCopy(d->anchor);
        if (!s->anchor) {
            ok = false;
        } else {
            // The polygon now belongs to the shape's anchor; left here as well, it would be freed
            // by etxoshp_FreeDescription.
            d->anchor.wrapPolygon = {0, nullptr};
            ShapeAnchor& a = *s->anchor;
            if (given(pHdr, &v)) a.header = v;
            if (given(pBlw, &v)) a.belowText = v;
            if (given(pLock, &v)) a.lockAnchor = v;
            // The value is a token id, which the lambda sign-extended from 16 bits. The cast
            // undoes that, so 40000, read as -25536, becomes 40000 again and compares equal to
            // what Tok returns.
            if (given(pBx, &v)) a.hAnchor = uint16_t(v);
            if (given(pBy, &v)) a.vAnchor = uint16_t(v);
            if (given(pZ, &v)) a.z = v;
            if (given(pWr, &v)) a.wrapType = v;
            if (given(pWrk, &v)) a.wrapSide = v;
            if (given(pBxIgnore, &v)) a.bxIgnore = 1;
            // Being given is not enough here: the stored value must be this very token, compared
            // in 16 bits for the same reason as the anchors above.
            if (given(pByIgnore, &v) && uint16_t(v) == uint16_t(byIgnoreToken)) a.byIgnore = 1;
            // Has to follow the control words, since it overrides the wrap type and adds to the z
            // they gave. For equal z, a body shape ends 4097 above one in a header or footer: z 2
            // becomes 8194 against 4097. Shapes behind the document keep their z.
            if (st && EtxInHeaderFooter(st)) {
                a.wrapType = 3;
                if (!a.behindDocument) a.z += 4095;
            } else if (!a.behindDocument) {
                a.z += 8192;
            }
        }
    } else {
        // No anchor will take the polygon, so it is freed at once.
        delete[] d->anchor.wrapPolygon.points;
        d->anchor.wrapPolygon = {0, nullptr};
        s->frame.left = etxoshp_ClampCoord(s->frame.left), s->frame.top = etxoshp_ClampCoord(s->frame.top);
        s->frame.right = etxoshp_ClampCoord(s->frame.right), s->frame.bottom = etxoshp_ClampCoord(s->frame.bottom);
    }
    for (int32_t* g : {&d->groupBox.left, &d->groupBox.top, &d->groupBox.right, &d->groupBox.bottom})
        *g = etxoshp_ClampCoord(*g);
    const int32_t type = d->typeInfo.shapeType;
    // A group gets a group box and no type record, and that absence is what makes
    // etxoshp_ShapeType report a group.
    if (ok && d->frame.isGroup) ok = (s->groupBox = NewCopy(d->groupBox)) != nullptr;
    else if (ok) ok = (s->typeInfo = NewCopy(d->typeInfo)) != nullptr;
    if (ok && !d->frame.isGroup && type >= 136 && type <= 175) ok = (s->textEffect = NewCopy(d->textEffect)) != nullptr;
    if (ok && d->typeInfo.fFilled) {
        s->fill = NewCopy(d->fill);
        if (s->fill) {
            // Both owned parts of the fill move to the shape. Without the fill flag they stay in
            // the description and are freed with it.
            d->fill.shadeColors = {0, nullptr};
            d->fill.fillBlip = nullptr;
            // Without an array the count must be 0, so that no reader walks a null pointer.
            if (!s->fill->shadeColors.points) s->fill->shadeColors.count = 0;
        } else {
            ok = false;
        }
    }
    if (ok && d->typeInfo.fLine) {
        s->line = NewCopy(d->line);
        if (s->line) d->line.lineFillBlip = nullptr;
        else ok = false;
    }
    // A text effect without text of its own shows its "gtextUNICODE".
    if (ok && !text && !d->frame.isGroup && type >= 136 && type <= 175 && d->unicodeText)
        text = s->text = etxshptext_EffectText(d->unicodeText, d->unicodeLength, st);
    // Comes after the effect text may have been made, so that such a shape gets a text box record
    // too.
    if (ok && text) ok = (s->textBox = NewCopy(d->textBox)) != nullptr;
    if (ok && type == 75) {
        s->picture = NewCopy(d->picture);
        if (s->picture) d->picture.pib = nullptr;
        else ok = false;
    }
    if (ok && d->vertices.points) {
        s->vertices = new (std::nothrow) ShapePointList(d->vertices);
        if (s->vertices) d->vertices = {0, nullptr};
        else ok = false;
    }
    if (ok && d->segments.codes) {
        s->segments = new (std::nothrow) ShapeSegmentList(d->segments);
        if (s->segments) d->segments = {0, nullptr};
        else ok = false;
    }
    s->geometry = d->geometry;
    // The record is kept when at least one value was given, and then carries all ten, with -1
    // still marking the others.
    if (ok && std::any_of(std::begin(d->adjust.values), std::end(d->adjust.values), [](int32_t x) { return x != -1; }))
        ok = (s->adjust = NewCopy(d->adjust)) != nullptr;
    if (ok && d->unicodeText) {
        s->unicodeText = d->unicodeText, s->unicodeLength = d->unicodeLength;
        d->unicodeText = nullptr, d->unicodeLength = 0;
    }
    // Runs on success and failure alike and frees only what was not moved, so the caller never has
    // anything left to clean up.
    etxoshp_FreeDescription(d);
    if (!ok) {
        etxobj_Release(o);
        return nullptr;
    }
    // Both edges count as inside, hence the 1: left 100 and right 299 give a width of 200. The
    // 64-bit type keeps the subtraction from overflowing.
    const int64_t w = int64_t(s->frame.right) - s->frame.left + 1, h = int64_t(s->frame.bottom) - s->frame.top + 1;
    const auto fit = [](int64_t x) { return int32_t(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2)); };
    s->extent = EtxBox{0, fit(w), fit(w), fit(h), 0, 0};
    s->sourceFormat = st ? st->sourceFormat : 0;
    // Done last, when the records, the extent and the source format it may read are all in place.
    if (s->text && s->textBox) etxshptext_Prepare(o, st);
    return o;
}

// Gives up one holder's share and deletes the placement with the last one; null is accepted.
void etxoshp_ReleasePlacement(ShapePlacement* p) {
    if (p && --p->refCount <= 0) delete p;
}

int32_t etxoshp_ShapeType(EtxObject* o) {
    ShapeObject* s = ShapeOf(o);
    if (!s) return -1;
    return s->typeInfo ? s->typeInfo->shapeType : kShapeTypeGroup;
}
int32_t etxoshp_PositionCorrected(EtxObject* o) {
    ShapeObject* s = ShapeOf(o);
    return s ? int32_t(s->flags & 1u) : 0;
}
// Without a placement nothing changes and bit 1 stays as it was. The wrap distance is converted
// from EMU to twips: frame top 100, distance 12700 and placement top 1440 give 100 + 20 + 1440 =
// 1560.
void etxoshp_SetAbsoluteTop(EtxObject* o) {
    ShapeObject* s = ShapeOf(o);
    if (!s || !s->placement) return;
    const int32_t dist = s->anchor ? s->anchor->dyWrapDistTop / 635 : 0;
    s->absoluteTop = s->frame.top + dist + s->placement->top;
    s->flags |= 2u;
}
// Clears bits 0 and 1 together, so etxoshp_PositionCorrected returns 0 afterwards. Bit 2 is kept,
// as the preparation is not undone.
void etxoshp_ClearAbsoluteTop(EtxObject* o) {
    if (ShapeObject* s = ShapeOf(o)) s->absoluteTop = 0, s->flags &= ~3u;
}
// A shape without an anchor reports 3, the same value a new description starts with.
int32_t etxoshp_WrapType(EtxObject* o) {
    ShapeObject* s = ShapeOf(o);
    return s && s->anchor ? s->anchor->wrapType : 3;
}
void etxoshp_SetWrapType(EtxObject* o, int32_t wrap) {
    ShapeObject* s = ShapeOf(o);
    if (s && s->anchor) s->anchor->wrapType = int16_t(wrap);
}
int32_t etxoshp_HAnchor(EtxObject* o) {
    ShapeObject* s = ShapeOf(o);
    return s && s->anchor ? s->anchor->hAnchor : 0;
}
int32_t etxoshp_VAnchor(EtxObject* o) {
    ShapeObject* s = ShapeOf(o);
    return s && s->anchor ? s->anchor->vAnchor : 0;
}
int32_t etxoshp_LayoutInCell(EtxObject* o) {
    ShapeObject* s = ShapeOf(o);
    return s && s->anchor ? s->anchor->layoutInCell : 0;
}
// An offset of 0 is ignored and leaves the earlier one in place.
void etxoshp_SetColumnOffset(EtxObject* o, int32_t offset) {
    ShapeObject* s = ShapeOf(o);
    if (s && offset) s->frame.columnOffset = offset;
}
ShapePlacement* etxoshp_Placement(EtxObject* o) {
    ShapeObject* s = ShapeOf(o);
    return s ? s->placement : nullptr;
}
void etxoshp_SetAnchorLine(EtxObject* o, EtxObject* line) {
    ShapeObject* s = ShapeOf(o);
    if (s && s->placement) s->placement->anchorLine = line;
}
// Answers 1 whenever the test does not apply: not a shape, not anchored to the paragraph, or
// without height. Otherwise the shape's height, less the reference and plus the offset, must not
// exceed the body limit.
int32_t etxoshp_FitsOnPage(EtxObject* o, int32_t resolution, int32_t reference, int32_t bodyLimit, int32_t offset) {
    ShapeObject* s = ShapeOf(o);
    if (!s) return 1;
    static const int32_t byPara = Tok("shpbypara");
    if (etxoshp_VAnchor(o) != byPara || s->extent.ascent + s->extent.descent == 0) return 1;
    // The factor is 1440/4096, so offset 4096 at resolution 10 gives 144 twips. A resolution of 0
    // or less counts as no offset, which also avoids the division.
    const int32_t twips = resolution > 0 ? int32_t(offset * 0.3515625 / resolution) : 0;
    // The sum starts in 64 bits so that large sizes cannot wrap round and seem to fit.
    return int64_t(s->extent.ascent) - reference + s->extent.descent + twips <= bodyLimit ? 1 : 0;
}
// Moves the frame to the origin and sets both its edges and its content size. The extent that Box
// returns is not touched.
void etxoshp_SetSize(EtxObject* o, int32_t width, int32_t height) {
    ShapeObject* s = ShapeOf(o);
    if (!s) return;
    s->frame.left = s->frame.top = 0;
    s->frame.right = width;
    s->frame.bottom = height;
    s->frame.contentWidth = width;
    s->frame.contentHeight = height;
}

// Sets five entries in the shape kind's row; other rows, and any other entry in this one, keep
// what they held.
void FillShapeRoutines(KindRoutines* t) {
    KindRoutines& k = t[kShape];
    k.release = Release;
    k.copy = Copy;
    k.getBox = Box;
    k.getStdObj = StdObj;
    k.render = Render;
}

}  // namespace etx
