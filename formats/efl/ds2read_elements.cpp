// The DS2 reader's records: the element records, each in its one fixed layout, with the
// styles they name looked up in the tables the file's numbers count in, and the layer's
// tables (line styles with their member texts, CAD layers, hatches, the import mark).
#include "ds2read.h"
#include "efl_internal.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/efl.h"
#include "vx/efl_import.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/style.h"

#include <algorithm>
#include <cstring>

// These four are declared by hand, so a change to their parameters at the definition has to be
// repeated here or the link fails.
EEL_OBJECT* vxread_HotspotGroup(const vxread::Fields& f, uint16_t a, EEL_POINT anchor, bool corners, int32_t icon);
int32_t vxread_HotspotGroupData(EEL_OBJECT* parent, const vxread::Fields& f);
EEL_OBJECT* vxread_PutGroup(EEL_OBJECT* parent, EEL_OBJECT* g);
void vxread_JoinGroup(EEL_OBJECT* parent, EEL_OBJECT* made);

using ds2::Fields;
using ds2::Head;
using namespace ds2read;
using vxread::EndFlags;
using vxread::ExtraPoints;

namespace {

// Its own name: built in one unit with the writer, it would stand for the writer's limit.
constexpr size_t kMaxReadVertices = vxread::kMaxPoints;   // 40,005: the shared buffer
// The most dash lengths kept for one line style. A style record may list 41; lineStyle accepts
// that and drops the last one.
constexpr int kDashes = 40;

// Takes eight bytes, x then y, so the field after a point sits at o + 8. The callers compare the
// record's length with their fixed part before they take points from it.
EEL_POINT pt(const Fields& f, size_t o) { return {f.i32(o), f.i32(o + 4)}; }
EEL_MER mer(const Fields& f, size_t o) {
    EEL_MER m;
    m.x1 = f.i32(o), m.y1 = f.i32(o + 4), m.x2 = f.i32(o + 8), m.y2 = f.i32(o + 12);
    return m;
}

// Gives NULL when no element can be had, which the callers turn into kNoMemory. The attribute is
// the head's sub value, except for a line style's member texts, which get 0xFFFF.
EEL_OBJECT* alloc(uint32_t type, uint16_t attribute) {
    EEL_OBJECT* e = EEL_AllocObject(type);
    if (e) e->attribute = attribute;
    return e;
}

// The DS2 document takes a pen's line flags 0x7FFF8, a fill style's curve flags 0xF, an
// ellipse style's area flags 0xF and no text style byte 176.
vxread::StyleSource Styles() { return {S().source, S().target, 0x7FFF8u, 0xFu, 0xFu, false}; }
// A style number in a record counts in the source tables and means nothing in the document until
// it is translated. The calls here use kinds 9 to 13. Styles() is rebuilt on each call, so it
// follows the tables S() holds at that moment.
uint32_t secondary(uint32_t number, int32_t kind) { return Styles().copy(number, kind); }
// Either output pointer may be null: crossout has no place for a pen number or a dash scale and
// passes nullptr for both.
void pen(uint32_t number, EEL_LineParms& p, uint16_t* penNumber, double* dashScale) {
    Styles().pen(number, p, penNumber, dashScale);
}
bool textStyle(uint32_t number, EEL_TextParms& p) { return Styles().text(number, p); }

// The common last step of the element records. withMap is set for texts and annotations only.
int32_t store(EEL_OBJECT* parent, EEL_OBJECT* e, EEL_OBJECT* (*put)(EEL_OBJECT*, EEL_OBJECT*, const MPL_Map*),
              bool withMap = false) {
    return vxread::Store(parent, e, put, withMap);
}

// The record a head needs next, read whole; when it is not there the position is restored.
int32_t followUp(uint16_t code, std::vector<uint8_t>& body, int32_t msg = kMsgRecord) {
    // Works on the same input window as the main loop, so a head taken here is gone for the caller
    // unless the position saved in `at` is restored.
    vxread::In& in = vxread::S().in;
    const int64_t at = in.pos();
    Head h;
    if (!ReadHead(&h) || h.code != code) {
        Log(msg, code, 0, __LINE__);
        in.seek(at);
        return kBad;
    }
    // From here the head is consumed. A refused body does not return to `at`, so the caller has to
    // give up its element and pass the code on.
    return ReadBody(code, h.length, body, msg);
}

// Vertices into a block of their own, as a put would copy them out of the 40,005-vertex
// buffer: a count past that buffer or past the record is refused (false), a block that
// cannot be had fails as the put would (false, *stored set to kNotStored).
bool vertices(const std::vector<uint8_t>& body, uint32_t count, uint16_t code, EEL_POINT** out, int32_t* stored) {
    const Fields f{body.data(), body.size()};
    // The count comes from the element's first record and the bytes from the follow-up record, so
    // the two can disagree. A count of 3 needs 24 bytes; a longer body is accepted and its tail
    // ignored. Because the count is held to 40,005, the products below stay small.
    if (count > kMaxReadVertices || !f.has(0, 8 * size_t(count))) {
        Log(kMsgRecord, code, VXLPARAM(count), __LINE__);
        return false;
    }
    *out = nullptr;
    // Zero vertices is a success with a null block, and the element goes on to its put with no
    // points.
    if (!count) return true;
    auto* p = static_cast<EEL_POINT*>(RMM_AllocName(int32_t(count), sizeof(EEL_POINT), VX_HERE));
    if (!p) {
        // Only this path changes *stored. The callers start it at kBad, so a bad count returns
        // kBad and a failed allocation returns kNotStored through the same variable.
        iEFL_LogError(kErrNotStored, vxread::S().fileName);
        *stored = kNotStored;
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) p[i] = pt(f, 8 * size_t(i));
    *out = p;
    return true;
}

// The fixed part is 31 bytes: two points up to 16, three style numbers up to 28, the display byte,
// and a two-byte count at 29. Extra points start right after it, at 31.
int32_t line(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 31) return kBad;
    EEL_OBJECT* e = alloc(EEL_TYPE_LINE, a);
    if (!e) return kNoMemory;
    EEL_LINE& l = e->u.line;
    l.start = pt(f, 0), l.end = pt(f, 8);
    pen(f.u32(16), l.line, &l.penNumber, &l.dashScale);
    l.rendererWord = secondary(f.u32(20), 10);
    l.open1 = secondary(f.u32(24), 9);
    vxread_SetDisplayFlags(&e->flags, f.u8(28));
    // Gets the number at 20 as the file has it, not the translated one just put in rendererWord.
    // The polyline, polygon and arc records pass the untranslated number in the same way.
    ExtraPoints(f, 31, f.u16(29), f.u32(20), &l.extraPointCount, &l.extraPoints);
    return store(parent, e, EEL_PutLine);
}

// An element spread over records: this head record, then a required points record, then an
// optional marks record. The element is allocated first, so each early return after that has to
// destroy it.
int32_t polyline(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 21) return kBad;
    const uint16_t kind = f.u16(5);
    // The kind word picks the element type: 22 gives 17, 23 gives 18, 24 gives 19, and other
    // values fall back to the plain polyline, 8.
    EEL_OBJECT* e = alloc(kind == 22 ? 17 : kind == 23 ? 18 : kind == 24 ? 19 : 8, a);
    if (!e) return kNoMemory;
    EEL_POLYLINE& p = e->u.polyline;
    vxread_SetDisplayFlags(&e->flags, f.u8(0));
    // Two three-bit values go into bits 6 to 8 and 9 to 11, and the mask clears just those six
    // bits. With byte 1 = 1 and byte 2 = 2 the bits set are 0x40 | 0x400 = 0x440.
    p.polylineFlags = (p.polylineFlags & ~0xFC0u) | uint32_t(f.u8(1) & 7) << 6 | uint32_t(f.u8(2) & 7) << 9;
    const uint32_t count = f.u16(3);
    pen(f.u32(7), p.line, &p.penNumber, &p.dashScale);
    p.rendererWord = secondary(f.u32(11), 10);
    p.open3 = secondary(f.u32(15), 9);
    ExtraPoints(f, 21, f.u16(19), f.u32(11), &p.extraPointCount, &p.extraPoints);
    // The follow-up goes into a shared buffer separate from the one `f` points into. Its contents
    // last only until the next element that uses followBody, so the vertices are copied out at
    // once.
    std::vector<uint8_t>& body = vxread::S().followBody;
    if (int32_t r = followUp(ds2::kPolylinePoints, body)) {
        EEL_DestroyObject(e);
        return r;
    }
    int32_t refused = kBad;
    if (!vertices(body, count, ds2::kPolylinePoints, &p.points, &refused)) {
        EEL_DestroyObject(e);
        return refused;
    }
    // Set only once the block is in place; on the failure paths above, the element is destroyed
    // before it has been given a count.
    p.pointCount = count;
    vxread::In& in = vxread::S().in;
    // The marks are optional. When the next head is something else, the position goes back so that
    // the calling loop reads that head as a record of its own.
    const int64_t at = in.pos();
    Head h;
    if (ReadHead(&h) && h.code == ds2::kPolylineMarks) {
        std::vector<uint8_t> marks;
        if (int32_t r = ReadBody(h.code, h.length, marks, kMsgRecord)) {
            EEL_DestroyObject(e);
            return r;
        }
        vxread::PolylineEnds(Fields{marks.data(), marks.size()}, p);
    } else {
        in.seek(at);
    }
    return store(parent, e, EEL_PutPolyline);
}

int32_t polygon(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    int32_t status;
    EEL_OBJECT* e = vxread::PolygonHead(Styles(), f, a, &status);
    if (!e) return status;
    EEL_POLYGON& p = e->u.polygon;
    const size_t rings = f.u16(6);
    // The ring sizes, two bytes each, lie between the fixed 33 bytes and the extra points: with 2
    // rings the extra points start at 37.
    ExtraPoints(f, 33 + 2 * rings, f.u16(8), f.u32(16), &p.extraPointCount, &p.extraPoints);
    const uint32_t count = f.u16(2);
    std::vector<uint8_t>& body = vxread::S().followBody;
    if (int32_t r = followUp(ds2::kPolygonPoints, body)) {
        EEL_DestroyObject(e);
        return r;
    }
    int32_t refused = kBad;
    if (!vertices(body, count, ds2::kPolygonPoints, &p.points, &refused)) {
        EEL_DestroyObject(e);
        return refused;
    }
    p.pointCount = count;
    return store(parent, e, EEL_PutPolygon);
}

int32_t ellipse(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    return vxread::EllipseRecord(parent, Styles(), f, a, vxread::Dialect::Ds2);
}

int32_t arc(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 41) return kBad;
    EEL_OBJECT* e = alloc(EEL_TYPE_ARC, a);
    if (!e) return kNoMemory;
    EEL_ARC& r = e->u.arc;
    r.centre = pt(f, 0), r.radius = pt(f, 8);
    r.startAngle = f.i32(16), r.endAngle = f.i32(20);
    vxread_SetDisplayFlags(&e->flags, f.u8(24));
    // Byte 25 fills bits 2 and 3, byte 26 bits 0 and 1. Values 2 and 1 give 8 | 1 = 9; higher bits
    // of either byte are dropped.
    r.arcFlags = (r.arcFlags & ~0xFu) | uint32_t(f.u8(25) & 3) << 2 | (f.u8(26) & 3u);
    pen(f.u32(27), r.line, &r.penNumber, &r.dashScale);
    r.rendererWord = secondary(f.u32(31), 11);
    r.open1 = secondary(f.u32(35), 9);
    ExtraPoints(f, 41, f.u16(39), f.u32(31), &r.extraPointCount, &r.extraPoints);
    return store(parent, e, EEL_PutArc);
}

int32_t arrow(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    return vxread::ArrowRecord(parent, Styles(), f, a);
}

int32_t cloud(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 37) return kBad;
    EEL_OBJECT* e = alloc(27, a);
    if (!e) return kNoMemory;
    EEL_CLOUD& k = e->u.cloud;
    // A cloud keeps its pen values in separate fields, so they pass through a temporary. It starts
    // from the element's own values, so what pen() leaves alone is written back unchanged.
    EEL_LineParms lp{k.width, k.lineColour, k.lineStyle, 0};
    pen(f.u32(1), lp, &k.penNumber, &k.dashScale);
    k.width = lp.width, k.lineColour = lp.colour, k.lineStyle = lp.lineStyle;
    // Corners lie at 5, 13, 21 and 29; the last ends at 37, the length checked above. Byte 0 is
    // not read.
    for (int i = 0; i < 4; ++i) k.corners[i] = pt(f, size_t(5 + 8 * i));
    return store(parent, e, EEL_PutCloud);
}

int32_t crossout(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 37) return kBad;
    EEL_OBJECT* e = alloc(30, a);
    if (!e) return kNoMemory;
    EEL_CROSSOUT& x = e->u.crossout;
    pen(f.u32(1), x.line, nullptr, nullptr);
    x.stroke1[0] = pt(f, 5), x.stroke1[1] = pt(f, 13);
    x.stroke2[0] = pt(f, 21), x.stroke2[1] = pt(f, 29);
    return store(parent, e, EEL_PutCrossout);
}

int32_t diamond(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    return vxread::DiamondRecord(parent, Styles(), f, a);
}

int32_t region(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 7) return kBad;
    const size_t rings = f.u16(5);
    // The part sizes are checked before anything is allocated, which is why a failure of
    // TakePartSizes below is reported as a lack of memory and not as a bad record.
    if (!f.has(7, 2 * rings)) return kBad;
    EEL_OBJECT* e = alloc(35, a);
    if (!e) return kNoMemory;
    EEL_REGION& r = e->u.region;
    r.shape = f.u8(0), r.fillMode = f.u8(1), r.combineMode = f.u8(2);
    const uint32_t count = f.u16(3);
    if (!vxread::TakePartSizes(f, 7, rings, &r.partSizes, &r.partCount)) {
        EEL_DestroyObject(e);
        return kNoMemory;
    }
    std::vector<uint8_t>& body = vxread::S().followBody;
    if (int32_t res = followUp(ds2::kRegionPoints, body)) {
        EEL_DestroyObject(e);
        return res;
    }
    int32_t refused = kBad;
    if (!vertices(body, count, ds2::kRegionPoints, &r.points, &refused)) {
        EEL_DestroyObject(e);
        return refused;
    }
    r.pointCount = count;
    return store(parent, e, EEL_PutRegion);
}

int32_t icon(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 11) return kBad;
    // The kind is the one little-endian field of the format.
    const uint16_t kind = uint16_t(f.u8(9) | f.u8(10) << 8);
    // Bytes 0x80, 0x00 make kind 128 and element type 101; any other kind becomes type 24.
    EEL_OBJECT* e = alloc(kind == 128 ? 101 : 24, a);
    if (!e) return kNoMemory;
    e->u.icon.anchor = pt(f, 0);
    // The byte is signed and widened before it is stored unsigned: 0xFF becomes 0xFFFF, not
    // 0x00FF.
    e->u.icon.iconValue = uint16_t(int16_t(f.i8(8)));
    return store(parent, e, EEL_PutIcon);
}

int32_t hotspot(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 17) return kBad;
    EEL_OBJECT* e = alloc(96, a);
    if (!e) return kNoMemory;
    const uint8_t b = f.u8(16);
    // 255 is tested first because its low three bits would give 7; it stands for 1. Other bytes
    // keep their low three bits, so 9 also gives 1.
    e->u.hotspot.open1 = b == 255 ? 1u : b & 7u;
    const size_t wanted = f.u32(0);
    vxread::In& in = vxread::S().in;
    const int64_t at = in.pos();
    Head h;
    if (ReadHead(&h) && h.code == ds2::kHotspotName) {
        std::vector<uint8_t> name;
        if (int32_t r = ReadBody(h.code, h.length, name, kMsgRecord)) {
            EEL_DestroyObject(e);
            return r;
        }
        // The smaller of the announced length and the bytes present: 10 announced with 6 in the
        // record copies 6. A hotspot whose result is 0 keeps no data.
        const size_t n = std::min(wanted, name.size());
        if (n) {
            // One byte more than the name, zero filled, so the data ends in a zero that dataSize
            // does not count.
            e->u.hotspot.data = RMM_CallocName(int32_t(n + 1), 1, VX_HERE);
            if (!e->u.hotspot.data) {
                EEL_DestroyObject(e);
                return kNoMemory;
            }
            memcpy(e->u.hotspot.data, name.data(), n);
            e->u.hotspot.dataSize = uint32_t(n);
        }
    } else {
        in.seek(at);
    }
    // A hotspot that cannot be stored is reported only.
    vxread::Store(parent, e, EEL_PutHotspot);
    return kOk;
}

// Texts in the file are counted, not terminated, so the copy adds the zero. An empty text still
// gets a one-byte block, which leaves NULL to mean only that memory ran out.
char* textCopy(const uint8_t* p, size_t n) {
    auto* t = static_cast<char*>(RMM_AllocName(int32_t(n + 1), 1, VX_HERE));
    if (!t) return nullptr;
    if (n) memcpy(t, p, n);
    t[n] = 0;
    return t;
}

// A text element from its record, not stored; NULL when the record is too short.
EEL_OBJECT* textElement(const Fields& f, uint16_t a, int32_t* status) {
    *status = kBad;
    // Both length checks come before the allocation and report kBad; failures after them report
    // kNoMemory. The text itself starts at 35, with its length in the two bytes before it.
    if (f.n < 35) return nullptr;
    const size_t L = f.u16(33);
    if (!f.has(35, L)) return nullptr;
    EEL_OBJECT* e = alloc(EEL_TYPE_TEXT, a);
    *status = kNoMemory;
    if (!e) return nullptr;
    EEL_TEXT& t = e->u.text;
    textStyle(f.u32(29), t.parms);
    // Done after the style is applied, so the low seven face bits are 0x18 whatever the style
    // held.
    t.parms.faceFlags = (t.parms.faceFlags & ~0x7Fu) | 0x18u;
    vxread_SetDisplayFlags(&e->flags, f.u8(28));
    t.mer = mer(f, 0);
    t.anchor = pt(f, 16);
    t.text = textCopy(f.p + 35, L);
    if (!t.text) {
        EEL_DestroyObject(e);
        return nullptr;
    }
    *status = kOk;
    return e;
}

int32_t text(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    int32_t status;
    EEL_OBJECT* e = textElement(f, a, &status);
    if (!e) return status;
    return store(parent, e, EEL_PutText, true);
}

int32_t annotation(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 16) return kBad;
    std::vector<uint8_t> body;
    // Read before anything is allocated, so a missing text record needs no cleanup. The text is
    // required: without it the annotation is refused.
    if (int32_t r = followUp(ds2::kAnnotationText, body)) return r;
    EEL_TextParms parms{};
    {
        // The text defaults are those of a fresh annotation element. It is made only to copy them
        // and destroyed at once, since the branch below may never need an annotation.
        EEL_OBJECT* probe = EEL_AllocObject(EEL_TYPE_ANNOTATION);
        if (!probe) return kNoMemory;
        parms = probe->u.annotation.parms;
        EEL_DestroyObject(probe);
    }
    textStyle(f.u32(4), parms);
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    // With icon byte 1 the annotation becomes a hotspot group, unless the file settings ask to
    // keep the older form. Settings that cannot be had count as not asking.
    if (f.i8(1) == 1 && (!file || file->retain32Hotspots == 0)) {
        // Byte 1 is known to be 1 here, so the index is 4 plus byte 2: a slot of 2 gives 6.
        const int32_t iconIndex = 3 * int32_t(f.i8(1)) + 1 + f.u8(2);
        if (!vxread_HotspotGroup(vxread::Fields{}, a, pt(f, 8), false, iconIndex)) return kNoMemory;
        return vxread_HotspotGroupData(parent, vxread::Fields{body.data(), body.size()});
    }
    EEL_OBJECT* e = alloc(EEL_TYPE_ANNOTATION, a);
    if (!e) return kNoMemory;
    EEL_ANNOTATION& n = e->u.annotation;
    n.parms = parms;
    n.anchor = pt(f, 8);
    vxread_SetDisplayFlags(&e->flags, f.u8(0));
    n.customIcon = uint32_t(int32_t(f.i8(1)));
    n.iconSlot = f.u8(2);
    n.iconSize = uint32_t(int32_t(f.i8(3)));
    n.text = textCopy(body.data(), body.size());
    if (!n.text) {
        EEL_DestroyObject(e);
        return kNoMemory;
    }
    return store(parent, e, EEL_PutAnnotn, true);
}

int32_t paste(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 27) return kBad;
    EEL_OBJECT* e = alloc(EEL_TYPE_PASTE, a);
    if (!e) return kNoMemory;
    EEL_PASTE& p = e->u.paste;
    p.rect = mer(f, 0);
    p.rotation = f.i16(16);
    p.rop = f.u8(18) & 7u;
    vxread_SetDisplayFlags(&e->flags, f.u8(19));
    p.colour = vxread::AddColour(f.rgb(20));
    p.rop2 = f.u8(23) & 7u;
    p.colour2 = vxread::AddColour(f.rgb(24));
    vxread::In& in = vxread::S().in;
    Head h;
    const int64_t at = in.pos();
    if (!ReadHead(&h) || h.code != ds2::kPasteRaster) {
        Log(kMsgRasterHeader, ds2::kPasteRaster, 0, __LINE__);
        in.seek(at);
        EEL_DestroyObject(e);
        return kBad;
    }
    // A raster longer than the data left cannot be skipped over, so the position moves to the end
    // and reading stops there.
    if (int64_t(h.length) > in.left()) {
        Log(kMsgRasterData, ds2::kPasteRaster, 0, __LINE__);
        in.seek(in.end);
        EEL_DestroyObject(e);
        return kBad;
    }
    // The record's end is fixed before the raster reader runs. Seeking to it afterwards keeps the
    // next head aligned however many bytes that reader took, also when it failed.
    const int64_t after = in.pos() + int64_t(h.length);
    // The raster reader works on the file handle itself, not on the buffered window, so its call
    // has to stay between sync and resume.
    in.sync();
    const int32_t r = PIL_PasteV3Read(in.h, &p);
    in.resume();
    in.seek(after);
    if (r != 0 || !p.raster) {
        Log(kMsgRasterData, ds2::kPasteRaster, 0, __LINE__);
        EEL_DestroyObject(e);
        return kBad;
    }
    if (auto* map = static_cast<SEL_CLOR*>(p.colourTable)) {
        // A raster with more than two colours gets white as its paste colour in place of the one
        // in the record. The loop then adds its colours to the document, at most 256 of them.
        if (map->coloursUsed > 2) p.colour = 0xFFFFFF;
        for (int32_t i = 0; map->entries && i < map->coloursUsed && i < 256; ++i) {
            const SEL_CLOR_Entry& c = map->entries[i];
            vxread::AddColour(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
        }
    }
    return store(parent, e, EEL_PutPaste);
}

// Member records into a group or path until its end record.
int32_t members(EEL_OBJECT* container, uint16_t end) {
    State& s = S();
    // Groups and paths nest through Dispatch, so a file could drive the recursion as deep as it
    // likes; level 257 is refused. The count is taken back on both ways out.
    if (++s.depth > 256) {
        --s.depth;
        return kBad;
    }
    int32_t status = kOk;
    // One buffer per level, because a nested group or path runs inside Dispatch while the outer
    // level's fields still point into the outer buffer.
    std::vector<uint8_t> body;
    for (;;) {
        Head h;
        // Running out of data ends the container as its end record does, with kOk. The other kind
        // of end record is no end here: Dispatch ignores it and the loop goes on.
        if (!ReadHead(&h) || h.code == end) break;
        if (h.code != ds2::kEndOfFile && h.length) {
            if ((status = ReadBody(h.code, h.length, body, kMsgRecord)) != kOk) break;
        } else {
            body.clear();
        }
        status = Dispatch(container, h, Fields{body.data(), body.size()});
        if (status != kOk) break;
    }
    --s.depth;
    // An end-of-file record inside a container means its end record never came, so it turns into
    // kBad and does not pass for a normal end of the layer.
    return status == kEnd ? kBad : status;
}

int32_t group(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 4) return kBad;
    const uint16_t kind = f.u16(2);
    EEL_OBJECT* g = alloc(kind == 1402 ? 13 : kind == 1403 ? 2 : kind == 1404 ? 102 : 1, a);
    if (!g) return kNoMemory;
    vxread_SetDisplayFlags(&g->flags, f.u8(0));
    const uint8_t b = f.u8(1);
    // The low ten bits are cleared and single bits of the byte are spread to even positions. Note
    // the order of the last two: 0x40 goes to bit 6 and 0x20 to bit 8. A byte of 0x41 gives 1 |
    // 0x40 = 0x41, and 0x22 gives 4 | 0x100 = 0x104.
    uint32_t flags = g->u.group.groupFlags & ~0x3FFu;
    if (b & 0x01) flags |= 1u << 0;
    if (b & 0x02) flags |= 1u << 2;
    if (b & 0x04) flags |= 1u << 4;
    if (b & 0x40) flags |= 1u << 6;
    if (b & 0x20) flags |= 1u << 8;
    g->u.group.groupFlags = flags;
    if (EEL_GROUP_HOT(flags) == 1) g->u.group.name = vxread::SerialName("HS");
    // The group is put before its members are read, and they go into the element the put returned,
    // not into `g`. The join runs even when a member failed, so the members read so far stay with
    // the group.
    EEL_OBJECT* made = vxread_PutGroup(parent, g);
    if (!made) return kNotStored;
    const int32_t status = members(made, ds2::kGroupEnd);
    vxread_JoinGroup(parent, made);
    return status;
}

int32_t path(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 26) return kBad;
    EEL_OBJECT* e = alloc(EEL_TYPE_PATH, a);
    if (!e) return kNoMemory;
    EEL_PATH& p = e->u.path;
    const size_t n = f.u8(0);
    p.outlineMode = f.u8(1);
    // Stored in thousandths: 1500 becomes 1.5.
    p.factor = float(double(f.i32(2)) * 0.001);
    p.rendererWord = secondary(f.u32(6), 12);
    p.open3 = secondary(f.u32(10), 9);
    p.open4 = secondary(f.u32(14), 9);
    p.styleNumber = secondary(f.u32(18), 13);
    vxread_SetDisplayFlags(&e->flags, f.u8(22));
    p.field = f.i8(23);
    p.open1 = uint32_t(int32_t(f.i8(24)));
    p.open2 = uint32_t(int32_t(f.i8(25)));
    // Points are optional: without a renderer number, a count or enough bytes, the path is kept
    // without them and no error is returned. The same holds when their memory cannot be had.
    if (f.u32(6) && n && f.has(26, 8 * n)) {
        p.points = static_cast<EEL_POINT*>(RMM_AllocName(int32_t(n), sizeof(EEL_POINT), VX_HERE));
        if (p.points) {
            for (size_t i = 0; i < n; ++i) p.points[i] = pt(f, 26 + 8 * i);
            p.pointCount = uint8_t(n);
        }
    }
    // Appended before the members are read, so a failure among them leaves the path in its parent.
    EEL_AppendObject(parent, e);
    return members(e, ds2::kPathEnd);
}

int32_t lineStyle(const Fields& f) {
    if (f.n < 26) return kBad;
    size_t n = f.u8(22);
    // The tail moves with the dash count n: the pattern byte is at 24 + 4n, the member count at 25
    // + 4n, and the slot list starts at 26 + 4n. With n = 2 these are 32, 33 and 34.
    if (n > 41 || !f.has(24, 4 * n + 2)) return kBad;
    const size_t k = f.u8(25 + 4 * n);
    if (!f.has(26 + 4 * n, k)) return kBad;
    CFG_DashRecord* r = EGF_CreateDashRecord();
    if (!r) return kNoMemory;
    const uint8_t fileId = f.u8(0);
    memcpy(r->name, f.p + 1, 20);
    r->name[20] = 0;
    const uint8_t unit = f.u8(23);
    const size_t kept = std::min<size_t>(n, kDashes);
    for (size_t i = 0; i < kept; ++i) r->lengths[i] = ds2::MeasureValue(f.i32(24 + 4 * i), unit);
    r->unit = unit;
    r->count = uint8_t(kept);
    r->pattern = f.u8(24 + 4 * n) & 1;
    // The members follow, one record per listed slot; an end record leaves its slot empty.
    auto** slots = k ? static_cast<EEL_OBJECT**>(RMM_CallocName(EGF_DASH_ENTRIES, sizeof(EEL_OBJECT*), VX_HERE)) : nullptr;
    std::vector<uint8_t> body;
    int32_t status = kOk;
    // Member records are consumed even when they cannot be used, so that the stream stays in step.
    // Anything but a text is read and dropped, as is a text whose slot is out of range or taken;
    // the first text for a slot wins.
    for (size_t i = 0; i < k; ++i) {
        Head h;
        if (!ReadHead(&h)) break;
        if (h.code == ds2::kGroupEnd) continue;
        if ((status = ReadBody(h.code, h.length, body, kMsgRecord)) != kOk) break;
        if (h.code != ds2::kText) continue;
        int32_t ts;
        EEL_OBJECT* e = textElement(Fields{body.data(), body.size()}, 0xFFFF, &ts);
        const size_t slot = f.u8(26 + 4 * n + i);
        if (!e) continue;
        if (!slots || slot >= size_t(EGF_DASH_ENTRIES) || slots[slot]) {
            EEL_DestroyObject(e);
            continue;
        }
        slots[slot] = e;
    }
    r->members = slots;
    // Placed even when a member's body was refused: the style keeps the members it got, and the
    // status still reports the failure.
    vxread::PlaceDashRecord(r, fileId);
    return status;
}

int32_t cadLayer(const Fields& f, uint16_t index) {
    EEL_EDTDESC* d = vxread::S().d;
    if (!d) return kOk;
    if (f.n < 90) return kBad;
    // An index of 0xFFFF names no layer, so the record is skipped without an error.
    if (index == 0xFFFF) return kOk;
    EEL_CADLAYER* c = nullptr;
    OBJ_Object* o = vxread::NewCadLayer(d, index, vxread::Fields{f.p, f.n}, &c);
    if (!o) return kNoMemory;
    c->colour = f.rgb4(82);
    // Only a colour with a zero top byte is a plain RGB value to add to the document's colours;
    // others are stored as they are.
    if ((c->colour >> 24) == 0) vxread::AddColour(c->colour);
    c->layerColour = vxread::AddColour(f.rgb(86));
    c->property50 = f.u8(89);
    vxread::PlaceCadLayer(d, index, o);
    return kOk;
}

int32_t hatch(const Fields& f) {
    vxread::State& vs = vxread::S();
    if (f.n < 27) return kBad;
    vxread::In& in = vs.in;
    const int64_t at = in.pos();
    Head h;
    // A hatch needs its line record. Without one the pattern is dropped, the position restored and
    // reading goes on.
    if (!ReadHead(&h) || h.code != ds2::kHatchLine) {
        in.seek(at);
        return kOk;
    }
    std::vector<uint8_t> body;
    if (int32_t r = ReadBody(h.code, h.length, body, kMsgRecord)) return r;
    const Fields l{body.data(), body.size()};
    if (l.n < 46 || !vs.d) return l.n < 46 ? kBad : kOk;
    HatchPattern r{};
    r.number = f.u8(0);
    memcpy(r.name, f.p + 1, 20);
    r.offsetUnit = uint32_t(f.u16(25));
    r.originX = l.f64(0), r.originY = l.f64(8), r.angle = l.f64(16), r.offset = l.f64(24), r.spacing = l.f64(32);
    r.colour = vxread::AddColour(l.rgb(40));
    r.mode = l.u8(43);
    const uint8_t unit = l.u8(44);
    size_t n = l.u8(45);
    // More than 40 dashes refuse the hatch, unlike a line style, which is cut to fit.
    if (n > 40 || !l.has(46, 4 * n)) return kBad;
    for (size_t i = 0; i < n; ++i) r.dashes[i] = ds2::MeasureValue(l.i32(46 + 4 * i), unit);
    r.dashCount = uint8_t(n);
    EGF_AddHatchPattern(reinterpret_cast<HatchPattern**>(&vs.d->hatchTable), &r);
    return kOk;
}

// A raster fill decoded by the image library into a bitmap of the layer's fill styles; without
// the library, or from bytes it cannot decode, the fill is absent.
int32_t rasterFill(const Fields& f) {
    vxread::State& vs = vxread::S();
    if (f.n < 2 || !vs.d) return kOk;
    // Byte 0 is the fill's number and the image starts at byte 1, so at least two bytes are needed
    // and the image size is one less than the record's.
    ds2::FipMemory m{nullptr, f.n - 1, 0, const_cast<uint8_t*>(f.p + 1)};
    void* image = FreeImage_LoadFromMem(ds2::kFipTiff, &m, 0);
    if (!image) return kOk;
    const int32_t bitmap = FreeImage_CopyToHBITMAP(image);
    FreeImage_Delete(image);
    if (bitmap) {
        const EGF_RasterFillStyle r{int32_t(f.u8(0)), VXHANDLE(bitmap), nullptr};
        EGF_AddRasterFillStyle(reinterpret_cast<EGF_RasterFillStyle**>(&vs.d->brushCache), &r);
    }
    return kOk;
}

int32_t importMark(const Fields& f) {
    if (f.n < 1 || f.u8(0) == 0) return kOk;
    OBJ_Object* layer = S().layer;
    OBJ_Object* page = layer ? OBJ_GetParentTrace(layer, VX_HERE) : nullptr;
    // Import settings already on the page are left alone, so a second mark on the same page
    // changes nothing.
    if (!page || ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS)) return kOk;
    // Through the core's stub: the hub's mapping services make the record.
    auto* r = static_cast<EFL_ImportInfo*>(EFL_CreateInfo(layer, int32_t(ds2::kFormatId)));
    if (!r) return kOk;
    r->readerFlag = 1;   // fit to the page
    ISL_SetProperty(page, DOC_PROP_IMPORT_SETTINGS, VXLPARAM(r));
    RMM_Free(r);
    return kOk;
}

} // namespace

// The head's sub value is the element's attribute, but for a CAD layer it is the layer's index.
// The return value steers the loops: kOk goes on, kEnd marks the end of the file, anything else
// stops.
int32_t ds2read::Dispatch(EEL_OBJECT* parent, const Head& h, const Fields& f) {
    const uint16_t a = h.sub;
    switch (h.code) {
    case ds2::kLineRec: return line(parent, f, a);
    case ds2::kPolyline: return polyline(parent, f, a);
    case ds2::kPolygon: return polygon(parent, f, a);
    case ds2::kEllipseRec: return ellipse(parent, f, a);
    case ds2::kArc: return arc(parent, f, a);
    case ds2::kArrow: return arrow(parent, f, a);
    case ds2::kCloud: return cloud(parent, f, a);
    case ds2::kCrossout: return crossout(parent, f, a);
    case ds2::kDiamond: return diamond(parent, f, a);
    case ds2::kRegion: return region(parent, f, a);
    case ds2::kIcon: return icon(parent, f, a);
    case ds2::kHotspot: return hotspot(parent, f, a);
    case ds2::kText: return text(parent, f, a);
    case ds2::kAnnotation: return annotation(parent, f, a);
    case ds2::kPaste: return paste(parent, f, a);
    case ds2::kPath: return path(parent, f, a);
    case ds2::kGroup: return group(parent, f, a);
    case ds2::kLineStyle: return lineStyle(f);
    case ds2::kCadLayer: return cadLayer(f, a);
    case ds2::kHatch: return hatch(f);
    case ds2::kImportMark: return importMark(f);
    case ds2::kRasterFill: return rasterFill(f);
    case ds2::kTablesBegin:
    case ds2::kTablesEnd:
    case ds2::kPathEnd:
    case ds2::kGroupEnd: return kOk;
    case ds2::kEndOfFile: return kEnd;
    // An unknown record is logged and passed over. That works because its body was read before the
    // call, so the next head follows directly.
    default:
        Log(kMsgUnknown, h.code, VXLPARAM(vxread::S().in.pos() - 7), __LINE__);
        return kOk;
    }
}
