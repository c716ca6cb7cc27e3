// The reader of the engine's own vector file, the style-referencing dialect: element records
// whose pens, fills and text attributes are styles of the document's tables, looked up in the
// source tables; the styles that elements keep by number are copied into the document's.
#include "vxread.h"
#include "efl_internal.h"

#include "vx/cfg.h"
#include "vx/eel.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/style.h"

#include <algorithm>
#include <cstring>

namespace vf = vxformat;
using namespace vxread;

// Builds elements and table entries from records: vxread_ReadRecord65 reads a body and switches on
// the code, and the function chosen fills a new element and hands it on for storing. Many elements
// span two records, so the head's function calls followUp() for the data record that must come
// right behind it. Groups and paths go through members65(), which calls the dispatcher again for
// each member until the end code. They share S(): the file position, the point buffer, the nesting
// depth and the source and target style tables.
int32_t vxread_RegionHead(EEL_OBJECT* parent, const Fields& f, uint16_t a, bool pendingFollow);
int32_t vxread_RegionPoints(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields& f);
int32_t vxread_HotspotHead(const Fields& f, uint16_t a, EEL_OBJECT** out);
int32_t vxread_HotspotData(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields& f);
int32_t vxread_MetafileHead(const Fields& f, uint16_t a, EEL_OBJECT** out);
int32_t vxread_MetafileBits(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields& f);
int32_t vxread_PasteRaster(EEL_OBJECT* parent, EEL_OBJECT* e, uint16_t code);
int32_t vxread_PathRecord(EEL_OBJECT* parent, const Fields& f, uint16_t a, bool e, EEL_OBJECT** out);
EEL_OBJECT* vxread_HotspotGroup(const Fields& f, uint16_t a, EEL_POINT anchor, bool corners, int32_t icon);
int32_t vxread_HotspotGroupData(EEL_OBJECT* parent, const Fields& f);
int32_t vxread_Corners(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields& f, uint16_t code);
bool vxread_SharedString(const Fields& f, char** out);
EEL_OBJECT* vxread_PutGroup(EEL_OBJECT* parent, EEL_OBJECT* g);
void vxread_JoinGroup(EEL_OBJECT* parent, EEL_OBJECT* made);

namespace vxread {
namespace {
// Styles are kept in memory order.
EEL_MEAS MeasureOf(const Fields& s, size_t at) {
    // A measure takes sixteen bytes: a 32-bit word first, four bytes that are not read, then a
    // double at offset 8. A measure at 88 thus has its double at 96 to 103, and the next one can
    // start at 104.
    EEL_MEAS m{s.u32(at), 0, 0};
    const uint64_t bits = uint64_t(s.u32(at + 8)) | uint64_t(s.u32(at + 12)) << 32;
    memcpy(&m.value, &bits, 8);
    return m;
}
double DoubleOf(const Fields& s, size_t at) {
    double v;
    // The double is put together from two 32-bit reads, low half first, and moved over with
    // memcpy, so the style's data needs no particular alignment.
    const uint64_t bits = uint64_t(s.u32(at)) | uint64_t(s.u32(at + 4)) << 32;
    memcpy(&v, &bits, 8);
    return v;
}
} // namespace

// Number 0 means no style and is refused before the lookup. On success the result points into the
// style's own data, not at a copy, so it may be used only while that style stays in its table. On
// failure *out is left as it was.
bool StyleSource::find(int list, uint32_t number, Fields* out) const {
    STYLE_List* l = source ? source->lists[list] : nullptr;
    int32_t n = 0;
    void* data = nullptr;
    if (!number || !l || STYLE_QueryData(l, int32_t(number), &n, &data) != 0 || !data || n <= 0) return false;
    *out = Fields{static_cast<const uint8_t*>(data), size_t(n)};
    return true;
}

// The number returned belongs to the target tables, the one passed in to the source tables. An
// element must keep the returned one.
uint32_t StyleSource::copy(uint32_t number, int32_t kind) const {
    return uint32_t(vxwrite_CopyStyle(int32_t(number), kind, source, target));
}

// A pen (table 610) into a line block.
void StyleSource::pen(uint32_t number, EEL_LineParms& p, uint16_t* penNumber, double* dashScale) const {
    Fields s{};
    // A missing or short style leaves the block untouched, so the values the element was allocated
    // with stay in force and the caller is not told.
    if (!find(5, number, &s) || s.n < 40) return;
    p.width = MeasureOf(s, 0);
    p.colour = AddColour(s.u32(16));
    p.lineStyle = vxread_MapLineStyle(s.u32(20));
    // Bits inside the dialect's mask come from the style, the others stay. With mask 0x7FF, a
    // block of 0x1801 and a style word of 0x0ABC give 0x1800 | 0x2BC = 0x1ABC.
    p.lineFlags = (p.lineFlags & ~lineFlags) | (s.u32(24) & lineFlags);
    if (penNumber) *penNumber = s.u16(28);
    if (dashScale) *dashScale = DoubleOf(s, 32);
}

// A fill style (table 609) into an area block and the polygon's fields.
void StyleSource::area(uint32_t number, EEL_AreaParms& a, uint32_t* fillRule, uint32_t* curve, uint32_t* hatch,
                       uint32_t* hatchWord) const {
    Fields s{};
    // The last word read is at 48, hence the 52 bytes. As with pens, a style that is not found
    // changes none of the outputs, so callers must have set them beforehand.
    if (!find(4, number, &s) || s.n < 52) return;
    a.width = MeasureOf(s, 0);
    a.lineColour = AddColour(s.u32(16));
    a.fillColour = AddColour(s.u32(20));
    a.lineStyle = vxread_MapLineStyle(s.u32(24));
    // The low twelve bits are the style's, the higher ones stay the element's. The hatch word
    // further down swaps the order of its sources: the byte at 44 goes high and the one at 48 low,
    // so 2 and 5 give 0x0205.
    a.areaFlags = (a.areaFlags & ~0xFFFu) | (s.u32(28) & 0xFFFu);
    *fillRule = s.u32(32) & 1u;
    *curve = (*curve & ~curveFlags) | (s.u32(36) & curveFlags);
    *hatch = s.u32(40) & 0xFFFF;
    *hatchWord = uint32_t(uint8_t(s.u32(48))) | uint32_t(uint8_t(s.u32(44))) << 8;
}

bool StyleSource::text(uint32_t number, EEL_TextParms& p) const {
    Fields s{};
    // Unlike the pen and the fill, a missing text style is reported, because an annotation is
    // dropped without one. All 177 bytes are required even when the dialect does not take the last
    // of them.
    if (!find(7, number, &s) || s.n < 177) return false;
    p.colour = AddColour(s.u32(0));
    p.faceFlags = s.u8(4);
    memset(p.fontName, 0, sizeof p.fontName);
    // The name ends at the first zero byte or when the array is full but for one byte. The memset
    // before it supplies the terminator in both cases.
    for (size_t i = 0; i < sizeof p.fontName - 1 && s.u8(5 + i); ++i) p.fontName[i] = char(s.u8(5 + i));
    p.height = MeasureOf(s, 88);
    p.width = MeasureOf(s, 104);
    p.angle = s.i16(120);
    p.textFlags = s.u32(124);
    p.open1 = s.u8(128), p.open2 = s.u8(129);
    p.colour2 = s.u32(132);
    p.charAngle = s.i16(136), p.slant = s.i16(138);
    p.charset = s.u8(140);
    p.extra1 = MeasureOf(s, 144);
    p.extra2 = MeasureOf(s, 160);
    if (textLastByte) p.open3 = s.u8(176);
    return true;
}

// An ellipse style (table 611) into the ellipse's area block and fields.
void StyleSource::ellipse(uint32_t number, EEL_ELLIPSE& el) const {
    Fields s{};
    if (!find(6, number, &s) || s.n < 48) return;
    el.area.width = MeasureOf(s, 0);
    el.area.lineColour = AddColour(s.u32(16));
    el.area.fillColour = AddColour(s.u32(20));
    el.area.lineStyle = vxread_MapLineStyle(s.u32(24));
    // With a mask of 0xFFFFFFFF nothing of the old flags is left; a narrower mask keeps the
    // element's bits outside it.
    el.area.areaFlags = (el.area.areaFlags & ~ellipseFlags) | (s.u32(28) & ellipseFlags);
    el.hatchStyle = s.u32(32) & 0xFFFF;
    el.rotation = s.i32(40);
    el.extraPointMode = s.u32(44) & 3u;
}

} // namespace vxread

namespace {

// The 'e' dialect takes a pen's line flags 0x7FF, a fill style's curve flags 0x3F, the whole
// area flags of an ellipse style and a text style's last byte.
StyleSource Styles() { return {S().source, S().target, 0x7FFu, 0x3Fu, 0xFFFFFFFFu, true}; }
// Styles() is built anew from S() on each call, so the copy uses the tables that are current at
// that moment.
uint32_t copyStyle(uint32_t number, int32_t kind) { return Styles().copy(number, kind); }
void pen(uint32_t number, EEL_LineParms& p, uint16_t* penNumber, double* dashScale) {
    Styles().pen(number, p, penNumber, dashScale);
}
bool textStyle(uint32_t number, EEL_TextParms& p) { return Styles().text(number, p); }

// Gives null when the allocation fails, which callers answer with kNoMemory. The caller owns the
// element until it passes it to a function that stores or destroys it.
EEL_OBJECT* alloc(uint32_t type, uint16_t attribute) {
    EEL_OBJECT* e = EEL_AllocObject(type);
    if (e) e->attribute = attribute;
    return e;
}

// The follow-up record a head needs, read whole; the file is left at its header when it
// is not there.
int32_t followUp(uint16_t code, Bytes& body) {
    State& s = S();
    const int64_t at = s.in.pos();
    vf::VxRecordHeader h{};
    // A wrong code is an error for the head, but the position goes back to the header so that the
    // record can still be read in its own right. The caller keeps its element and has to destroy
    // it on any status other than kOk.
    if (!ReadHeader(&h, s.version) || h.code != code) {
        Log(kMsgFollowUp, h.code, 0, __LINE__);
        s.in.seek(at);
        return kBad;
    }
    return ReadBody(code, h.length, body, kMsgFollowUp);
}

// Takes over e and destroys it on every path, so the caller must not touch it afterwards. The slot
// must be a field of e. The follow-up record is required even for a count of 0, in which case the
// slot stays null.
int32_t points(EEL_OBJECT* parent, EEL_OBJECT* e, uint16_t code, EEL_POINT** slot, uint32_t count,
               EEL_OBJECT* (*put)(EEL_OBJECT*, EEL_OBJECT*, const MPL_Map*)) {
    Bytes body;
    if (int32_t r = followUp(code, body)) {
        EEL_DestroyObject(e);
        return r;
    }
    const Fields f{body.data(), body.size()};
    State& s = S();
    // The first test keeps the loop within the shared buffer, the second keeps it within the
    // record: each point takes 8 bytes, so 3 points need a body of 24.
    if (count > kMaxPoints || !f.has(0, 8 * size_t(count))) {
        Log(kMsgObject, code, 0, __LINE__);
        EEL_DestroyObject(e);
        return kBad;
    }
    auto* p = reinterpret_cast<EEL_POINT*>(s.points);
    for (uint32_t i = 0; i < count; ++i) p[i] = f.pt(8 * size_t(i));
    *slot = count ? p : nullptr;
    EEL_OBJECT* stored = put(parent, e, nullptr);
    *slot = nullptr;
    // The slot was cleared just before this, since the points lie in the buffer of S() that later
    // records use again and must not be released with the element.
    EEL_DestroyObject(e);
    if (!stored) {
        iEFL_LogError(kErrNotStored, s.fileName);
        return kNotStored;
    }
    return kOk;
}

// Reads members until the end code turns up or no further header can be read; the latter also
// counts as a normal end. The first member that fails stops the loop and its status goes to the
// caller.
int32_t members65(EEL_OBJECT* container, OBJ_Object* h, uint16_t end, const uint8_t version[2]) {
    State& s = S();
    // Groups and paths can nest, and each level is a further round of recursion, so the 257th
    // level is refused. Each way out takes the depth back down, or later containers would run into
    // the limit.
    if (++s.depth > 256) {
        --s.depth;
        return kBad;
    }
    int32_t status = kOk;
    for (;;) {
        vf::VxRecordHeader hd{};
        if (!ReadHeader(&hd, version[0])) break;
        if (hd.code == end) {
            // An end record may carry a body of its own. It is skipped, but never beyond what is
            // left of the input.
            if (hd.length) s.in.seek(s.in.pos() + std::min<int64_t>(hd.length, s.in.left()));
            break;
        }
        // The null stands for the out parameter, so records 1001 and 1006 have no effect inside a
        // container.
        status = vxread_ReadRecord65(container, h, hd.code, hd.attribute, hd.length, version, nullptr, s.source);
        if (status != kOk) break;
    }
    --s.depth;
    // The file's end record inside a container means that the container was never closed, so it
    // becomes an error here instead of a regular end.
    return status == kEnd ? kBad : status;
}

} // namespace

int32_t vxread65_Line(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 30) return kBad;
    EEL_OBJECT* e = alloc(EEL_TYPE_LINE, a);
    if (!e) return kNoMemory;
    EEL_LINE& l = e->u.line;
    l.start = f.pt(0), l.end = f.pt(8);
    pen(f.u32(16), l.line, &l.penNumber, &l.dashScale);
    // The style must be copied before ExtraPoints() runs, because that call is given the new
    // number and not the one from the record.
    l.rendererWord = copyStyle(f.u32(20), 10);
    l.open1 = copyStyle(f.u32(24), 9);
    vxread_SetDisplayFlags(&e->flags, f.u8(28));
    ExtraPoints(f, 30, f.u8(29), l.rendererWord, &l.extraPointCount, &l.extraPoints);
    return Store(parent, e, EEL_PutLine);
}

int32_t vxread65_Arc(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 41) return kBad;
    EEL_OBJECT* e = alloc(EEL_TYPE_ARC, a);
    if (!e) return kNoMemory;
    EEL_ARC& r = e->u.arc;
    vxread_SetDisplayFlags(&e->flags, f.u8(0));
    r.centre = f.pt(2), r.radius = f.pt(10);
    r.startAngle = f.i32(18), r.endAngle = f.i32(22);
    // Bits 0 and 1 come from byte 26, bits 2 and 3 from byte 1. Values of 2 and 3 give 2 | 12 =
    // 14.
    r.arcFlags = (r.arcFlags & ~0xFu) | (f.u8(26) & 3u) | uint32_t(f.u8(1) & 3) << 2;
    r.rendererWord = copyStyle(f.u32(27), 11);
    r.open1 = copyStyle(f.u32(31), 9);
    pen(f.u32(35), r.line, &r.penNumber, &r.dashScale);
    ExtraPoints(f, 41, f.u16(39), r.rendererWord, &r.extraPointCount, &r.extraPoints);
    return Store(parent, e, EEL_PutArc);
}

int32_t vxread65_Polyline(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 23) return kBad;
    const uint16_t sel = f.u16(5);
    // The selector picks the element type: 22, 23 and 24 become 17, 18 and 19, and any other value
    // makes a type 8.
    EEL_OBJECT* e = alloc(sel == 22 ? 17 : sel == 23 ? 18 : sel == 24 ? 19 : 8, a);
    if (!e) return kNoMemory;
    EEL_POLYLINE& p = e->u.polyline;
    vxread_SetDisplayFlags(&e->flags, f.u8(0));
    const uint32_t count = f.u16(1);
    // Two three-bit fields go to bits 6 to 8 and 9 to 11, the range cleared by 0xFC0. Bytes of 5
    // and 3 give 0x140 | 0x600 = 0x740.
    p.polylineFlags = (p.polylineFlags & ~0xFC0u) | uint32_t(f.u8(7) & 7) << 6 | uint32_t(f.u8(8) & 7) << 9;
    pen(f.u32(9), p.line, &p.penNumber, &p.dashScale);
    p.rendererWord = copyStyle(f.u32(13), 10);
    p.open3 = copyStyle(f.u32(17), 9);
    ExtraPoints(f, 23, f.u16(21), p.rendererWord, &p.extraPointCount, &p.extraPoints);
    Bytes body;
    if (int32_t r = followUp(21, body)) {
        EEL_DestroyObject(e);
        return r;
    }
    const Fields pts{body.data(), body.size()};
    State& s = S();
    // The count comes from the head but the points from the follow-up record, so the two are
    // checked against each other before anything is copied.
    if (count > kMaxPoints || !pts.has(0, 8 * size_t(count))) {
        Log(kMsgObject, 21, 0, __LINE__);
        EEL_DestroyObject(e);
        return kBad;
    }
    auto* buffer = reinterpret_cast<EEL_POINT*>(s.points);
    for (uint32_t i = 0; i < count; ++i) buffer[i] = pts.pt(8 * size_t(i));
    p.points = count ? buffer : nullptr;
    p.pointCount = count;
    // The ends record is optional: any other record is left for the loop.
    const int64_t at = s.in.pos();
    vf::VxRecordHeader h{};
    if (ReadHeader(&h, s.version) && h.code == 2302) {
        Bytes ends;
        if (int32_t r = ReadBody(2302, h.length, ends)) {
            // From here on the element refers to the shared point buffer, so every path has to
            // detach it before the element is destroyed.
            p.points = nullptr;
            EEL_DestroyObject(e);
            return r;
        }
        PolylineEnds(Fields{ends.data(), ends.size()}, p);
    } else {
        s.in.seek(at);
    }
    EEL_OBJECT* stored = EEL_PutPolyline(parent, e, nullptr);
    p.points = nullptr;
    EEL_DestroyObject(e);
    if (!stored) {
        iEFL_LogError(kErrNotStored, s.fileName);
        return kNotStored;
    }
    return kOk;
}

int32_t vxread65_Polygon(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    int32_t status;
    EEL_OBJECT* e = PolygonHead(Styles(), f, a, &status);
    if (!e) return status;
    EEL_POLYGON& p = e->u.polygon;
    // A list of two-byte entries sits before the extra points and moves their start: with 4 in the
    // word at 6 they begin at 33 + 8 = 41.
    ExtraPoints(f, 33 + 2 * size_t(f.u16(6)), f.u16(8), p.rendererWord, &p.extraPointCount, &p.extraPoints);
    const uint32_t count = f.u16(2);
    p.pointCount = count;
    // points() owns the element from here and fills p.points only for the duration of the put
    // call.
    return points(parent, e, 101, &p.points, count, EEL_PutPolygon);
}

int32_t vxread65_Ellipse(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    return EllipseRecord(parent, Styles(), f, a, Dialect::E);
}

int32_t vxread65_Arrow(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    return ArrowRecord(parent, Styles(), f, a);
}

int32_t vxread65_Region(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    State& s = S();
    // vxread_RegionHead() leaves its element in s.pending. The field is emptied first and gets its
    // former value back afterwards, so a region that was already waiting there is not lost.
    EEL_OBJECT* before = s.pending;
    s.pending = nullptr;
    int32_t r = vxread_RegionHead(parent, f, a, false);
    EEL_OBJECT* e = s.pending;
    s.pending = before;
    if (r) return r;
    Bytes body;
    if ((r = followUp(42, body))) {
        EEL_DestroyObject(e);
        return r;
    }
    return vxread_RegionPoints(parent, e, Fields{body.data(), body.size()});
}

int32_t vxread65_Cloud(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 16) return kBad;
    EEL_OBJECT* e = alloc(27, a);
    if (!e) return kNoMemory;
    EEL_CLOUD& k = e->u.cloud;
    // Clouds and crossouts carry width, line style and colours in the record itself, so no style
    // is looked up or copied for them.
    vxread_ReadMeasure(&k.width, f.i32(1), f.u8(5));
    k.lineStyle = vxread_MapLineStyle(f.u8(6));
    k.areaFlags = (k.areaFlags & ~0xFu) | (f.u8(7) & 0xFu);
    k.lineColour = AddColour(f.rgb(8));
    k.fillColour = AddColour(f.rgb(11));
    k.penNumber = f.u16(14);
    k.open1 = 0;
    Bytes body;
    if (int32_t r = followUp(203, body)) {
        EEL_DestroyObject(e);
        return r;
    }
    return vxread_Corners(parent, e, Fields{body.data(), body.size()}, 203);
}

int32_t vxread65_Crossout(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 17) return kBad;
    EEL_OBJECT* e = alloc(30, a);
    if (!e) return kNoMemory;
    EEL_CROSSOUT& x = e->u.crossout;
    vxread_ReadMeasure(&x.line.width, f.i32(0), f.u8(4));
    x.line.lineStyle = vxread_MapLineStyle(f.u8(5));
    x.line.colour = AddColour(f.rgb(7));
    x.open1[0] = f.u16(13);
    // Byte 15 gives bits 0 to 2 and the whole of byte 16 gives bits 3 to 10, together the eleven
    // bits cleared by 0x7FF. Values of 5 and 2 make 5 | 16 = 21.
    x.line.lineFlags = (x.line.lineFlags & ~0x7FFu) | (f.u8(15) & 7u) | uint32_t(f.u8(16)) << 3;
    Bytes body;
    if (int32_t r = followUp(205, body)) {
        EEL_DestroyObject(e);
        return r;
    }
    return vxread_Corners(parent, e, Fields{body.data(), body.size()}, 205);
}

int32_t vxread65_Diamond(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    return DiamondRecord(parent, Styles(), f, a);
}

int32_t vxread65_Icon(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 9) return kBad;
    EEL_OBJECT* e = alloc(f.u16(9) == 128 ? 101 : 24, a);
    if (!e) return kNoMemory;
    e->u.icon.anchor = f.pt(0);
    // The byte is signed and is widened before it is cut to 16 bits, so -1 becomes 0xFFFF and not
    // 0x00FF.
    e->u.icon.iconValue = uint16_t(int16_t(f.i8(8)));
    return Store(parent, e, EEL_PutIcon);
}

int32_t vxread65_Hotspot(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    EEL_OBJECT* e = nullptr;
    if (int32_t r = vxread_HotspotHead(f, a, &e)) return r;
    Bytes body;
    if (int32_t r = followUp(601, body)) {
        // vxread_HotspotData() would have taken the element, but it is not reached here, so the
        // element has to be destroyed on the spot.
        EEL_DestroyObject(e);
        return r;
    }
    return vxread_HotspotData(parent, e, Fields{body.data(), body.size()});
}

int32_t vxread65_Metafile(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    EEL_OBJECT* e = nullptr;
    if (int32_t r = vxread_MetafileHead(f, a, &e)) return r;
    Bytes body;
    if (int32_t r = followUp(1009, body)) {
        EEL_DestroyObject(e);
        return r;
    }
    return vxread_MetafileBits(parent, e, Fields{body.data(), body.size()});
}

int32_t vxread65_Paste(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 27) return kBad;
    EEL_OBJECT* e = alloc(EEL_TYPE_PASTE, a);
    if (!e) return kNoMemory;
    EEL_PASTE& p = e->u.paste;
    p.rect = f.mer(0);
    p.rotation = f.i16(16);
    p.rop = f.u8(18) & 7u;
    vxread_SetDisplayFlags(&e->flags, f.u8(19));
    p.colour = AddColour(f.rgb(20));
    p.rop2 = f.u8(23) & 7u;
    p.colour2 = AddColour(f.rgb(24));
    // The raster record is not fetched with followUp() here; its code, 2301, is handed on together
    // with the element.
    return vxread_PasteRaster(parent, e, 2301);
}

int32_t vxread65_Group(EEL_OBJECT* parent, OBJ_Object* h, const Fields& f, uint16_t a, const uint8_t version[2]) {
    if (f.n < 2) return kBad;
    // The selector is optional. A record of just two bytes counts as 1400 and so makes a type 1
    // group.
    const uint16_t sel = f.has(2, 2) ? f.u16(2) : 1400;
    EEL_OBJECT* g = alloc(sel == 1402 ? 13 : sel == 1403 ? 2 : sel == 1404 ? 102 : 1, a);
    if (!g) return kNoMemory;
    const uint8_t b = f.u8(1);
    uint32_t flags = g->u.group.groupFlags & ~0x3FFu;
    // The five file bits spread out to the even bits 0 to 8, and not in order: 0x40 goes to bit 6
    // but 0x20 to bit 8. A byte of 0x43 gives 1 | 4 | 0x40 = 0x45.
    if (b & 0x01) flags |= 1u << 0;
    if (b & 0x02) flags |= 1u << 2;
    if (b & 0x04) flags |= 1u << 4;
    if (b & 0x40) flags |= 1u << 6;
    if (b & 0x20) flags |= 1u << 8;
    g->u.group.groupFlags = flags;
    if (EEL_GROUP_HOT(flags) == 1) g->u.group.name = SerialName("HS");
    // The group is stored before its members are read, because they are put into the stored
    // object, which is the one to use from here on.
    EEL_OBJECT* made = vxread_PutGroup(parent, g);
    if (!made) return kNotStored;
    const int32_t status = members65(made, h, vf::kRecEndMembers, version);
    // Runs also when a member failed, so the group is joined with the members it got before the
    // error status is returned.
    vxread_JoinGroup(parent, made);
    return status;
}

int32_t vxread65_Path(EEL_OBJECT* parent, OBJ_Object* h, const Fields& f, uint16_t a, const uint8_t version[2]) {
    EEL_OBJECT* path = nullptr;
    // The path object comes back through the last argument and serves as the parent of the records
    // up to the path's end code.
    if (int32_t r = vxread_PathRecord(parent, f, a, true, &path)) return r;
    return members65(path, h, vf::kRecEndPath, version);
}

int32_t vxread65_TextLine(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 33) return kBad;
    const size_t L = f.u16(31);
    // Checked before the element is allocated, so a length that reaches past the record needs no
    // cleanup.
    if (!f.has(33, L)) return kBad;
    EEL_OBJECT* e = alloc(EEL_TYPE_TEXT, a);
    if (!e) return kNoMemory;
    EEL_TEXT& t = e->u.text;
    // The result is not looked at: with no such style the text keeps the attributes of a new
    // element. The style number has only 16 bits in this record, against 32 in an annotation.
    textStyle(f.u16(29), t.parms);
    vxread_SetDisplayFlags(&e->flags, f.u8(28));
    t.mer = f.mer(0);
    t.anchor = f.pt(16);
    t.text = static_cast<char*>(RMM_AllocName(int32_t(L + 1), 1, VX_HERE));
    if (!t.text) {
        EEL_DestroyObject(e);
        return kNoMemory;
    }
    memcpy(t.text, f.p + 33, L);
    t.text[L] = 0;
    return Store(parent, e, EEL_PutText, true);
}

int32_t vxread65_Annotation(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    State& s = S();
    if (f.n < 16) return kBad;
    EEL_TextParms parms{};
    {
        // A throwaway element supplies the default attributes, so whatever the text style does not
        // set has the value a new annotation would have.
        EEL_OBJECT* probe = EEL_AllocObject(EEL_TYPE_ANNOTATION);
        if (!probe) return kNoMemory;
        parms = probe->u.annotation.parms;
        EEL_DestroyObject(probe);
    }
    // A text style the source tables do not have: nothing is made.
    if (!textStyle(f.u32(4), parms)) return kOk;
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    Bytes body;
    // An annotation whose byte 1 is 1 becomes a hotspot group unless the file settings ask for the
    // old kind to be retained. Having no settings counts as not asking.
    if (f.i8(1) == 1 && (!file || file->retain32Hotspots == 0)) {
        // Only when one of the text flags 17 to 20 is set does the group take the record's point;
        // otherwise its anchor is 0, 0.
        const bool at = (parms.textFlags & (3u << 17 | 3u << 19)) != 0;
        EEL_POINT anchor = at ? f.pt(8) : EEL_POINT{0, 0};
        // Numbers the icons in threes, starting at 1: byte 2 picks the three and byte 3 the place
        // within it. Values of 2 and 1 give 2 * 3 + 1 + 1 = 8.
        const int32_t icon = int32_t(f.i8(2)) * 3 + f.i8(3) + 1;
        if (!vxread_HotspotGroup(f, a, anchor, false, icon)) return kNoMemory;
        if (int32_t r = followUp(1211, body)) {
            // The group is still only in S() at this point. Both pointers are cleared with it so
            // that no later record finds a destroyed object.
            EEL_DestroyObject(s.hotGroup);
            s.hotGroup = s.hotSpot = nullptr;
            return r;
        }
        return vxread_HotspotGroupData(parent, Fields{body.data(), body.size()});
    }
    EEL_OBJECT* e = alloc(EEL_TYPE_ANNOTATION, a);
    if (!e) return kNoMemory;
    EEL_ANNOTATION& n = e->u.annotation;
    n.parms = parms;
    n.anchor = f.pt(8);
    vxread_SetDisplayFlags(&e->flags, f.u8(0));
    n.customIcon = uint32_t(int32_t(f.i8(1)));
    n.iconSlot = f.u8(2);
    n.iconSize = uint32_t(int32_t(f.i8(3)));
    if (int32_t r = followUp(1211, body)) {
        EEL_DestroyObject(e);
        return r;
    }
    if (!vxread_SharedString(Fields{body.data(), body.size()}, &n.text)) {
        EEL_DestroyObject(e);
        return kBad;
    }
    EEL_OBJECT* stored = EEL_PutAnnotn(parent, e, s.map);
    // The string is taken out of the element before the destroy, as with the shared point buffer,
    // so that it is not released along with it.
    n.text = nullptr;
    EEL_DestroyObject(e);
    if (!stored) {
        iEFL_LogError(kErrNotStored, s.fileName);
        return kNotStored;
    }
    return kOk;
}

// The layer tables of this dialect: line styles always with their members, levels by the
// index in their header, a hatch head with the line that follows it.
int32_t vxread65_LineStyle(const Fields& f) { return LineStyle(f, true, true); }
int32_t vxread65_Level(const Fields& f, uint16_t a) { return Level(f, a, true); }
int32_t vxread65_BitmapPattern(const Fields& f) { return BitmapPattern(f); }
int32_t vxread65_HatchPattern(const Fields& f) {
    State& s = S();
    if (int32_t r = HatchHeadRecord(f, true)) return r;
    const int64_t at = s.in.pos();
    vf::VxRecordHeader hd{};
    // A head without a line behind it is valid, so any other record is given back to the loop by
    // returning to its header.
    if (!ReadHeader(&hd, s.version) || hd.code != vf::kRecHatchLine) {
        s.in.seek(at);
        return kOk;
    }
    if (int64_t(hd.length) > s.in.left()) {
        Log(kMsgFollowUp, hd.code, 0, __LINE__);
        s.in.seek(s.in.end);
        return kBad;
    }
    Bytes line;
    if (int32_t r = ReadBody(hd.code, hd.length, line)) return r;
    return HatchLine(Fields{line.data(), line.size()});
}

int32_t vxread_ReadRecord65(EEL_OBJECT* parent, OBJ_Object* h, uint16_t code, uint16_t a, uint32_t length,
                            const uint8_t version[2], uint32_t* out, VxStyleTables* source) {
    State& s = S();
    // Tested before the source tables are, so the end of the file is recognised even without them.
    // Any other record needs them, also those that refer to no style.
    if (code == vf::kRecEnd) return kEnd;
    if (!source) return kBad;
    Bytes& body = BodyBuffer();
    body.clear();
    if (length) {
        if (int32_t r = ReadBody(code, length, body)) return r;
    }
    // The fields point into the body buffer. Groups and paths finish with them before reading
    // members, because each member comes through this function and asks for the buffer again.
    const Fields f{body.data(), body.size()};
    switch (code) {
    case 10: return vxread65_Line(parent, f, a);
    case 20: return vxread65_Polyline(parent, f, a);
    case 41: return vxread65_Region(parent, f, a);
    case 100: return vxread65_Polygon(parent, f, a);
    case 110: return vxread65_Ellipse(parent, f, a);
    case 202: return vxread65_Cloud(parent, f, a);
    case 204: return vxread65_Crossout(parent, f, a);
    case 207: return vxread65_Diamond(parent, f, a);
    case 310:
        // The font list lies elsewhere in the file, between the two offsets of the record. Its end
        // is remembered for record 311.
        if (f.n >= 10 && f.u16(0) == 0 && f.u32(2) != 0) {
            s.fontListEnd = f.u32(6);
            return ReadFontList(f.u32(2), f.u32(6));
        }
        return kOk;
    case 311:
        // Moves forward only, past the font list; a position already beyond its end is kept, so
        // nothing is read twice.
        if (s.fontListEnd > s.in.pos()) s.in.seek(s.fontListEnd);
        return kOk;
    case 401:
    case 603:
    case 604:
    case vf::kRecLayer: return kOk;
    case 500: return vxread65_Icon(parent, f, a);
    case 600: return vxread65_Hotspot(parent, f, a);
    case 602: return vxread65_Path(parent, h, f, a, version);
    case 1001:
        if (out && f.n >= 4) *out = f.u32(0);
        return kOk;
    case 1002: return vxread65_LineStyle(f);
    case 1003: return vxread65_Level(f, a);
    case 1004: return vxread65_HatchPattern(f);
    // The writer puts a pattern's further lines after the first; each is a line of the head.
    case 1005: return HatchLine(f);
    case 1006:
        // The value is a signed byte, so -1 reaches the caller as 0xFFFFFFFF.
        if (out && f.n >= 1) *out = uint32_t(int32_t(f.i8(0)));
        return kOk;
    case 1007: return vxread65_BitmapPattern(f);
    case 1008: return vxread65_Metafile(parent, f, a);
    case 1030: return vxread65_Arc(parent, f, a);
    case 1040: return vxread65_Arrow(parent, f, a);
    case 1210: return vxread65_Annotation(parent, f, a);
    case 1400: return vxread65_Group(parent, h, f, a, version);
    case 1405: return vxread65_TextLine(parent, f, a);
    case 2300: return vxread65_Paste(parent, f, a);
    // The body has been read by now, so an unknown record is logged and passed over, and reading
    // goes on with the next one.
    default: Log(kMsgUnknown, code, VXLPARAM(s.in.pos() - 7), __LINE__); return kOk;
    }
}
