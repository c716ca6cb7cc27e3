// The DS2 writer's element records: each element in its one fixed layout, its pen, fill,
// ellipse or text attributes pooled as styles of the writer's tables (collect mode) and
// named by their numbers (write mode). Every record is built in a buffer of the element's
// size limit; an element whose record would not fit it, or whose counts do not fit the
// format's 16-bit fields, is refused (status 2, 33973) rather than written past it.
#include "ds2write.h"

#include "vx/egf_shapes.h"
#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/style.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <string>

using namespace ds2write;

namespace {

// WriteElement tests this bit to cut the output back to where the element began, and members
// passes it up, so one refused member also takes the groups around it out of the output.
constexpr uint32_t kRefused = 0x2;

void log(int32_t id, const char* kind) { MSG_LogMsg_Named(-1, MSGID(id), VXLPARAM(kind), 0, "ds2write", 0); }

// The n helpers copy values in the host's byte order and fill style bytes; record fields go
// through ds2::Put16 and ds2::Put32 instead.
void n32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
void n16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }
// Takes 16 bytes of a style but leaves bytes 4 to 7 untouched. Callers zero the style first, since
// styles are compared byte by byte and stray padding would make equal ones differ.
void nMeas(uint8_t* p, const EEL_MEAS& m) {
    memcpy(p, &m.unit, 4);
    memcpy(p + 8, &m.value, 8);
}
// High byte first: 0x112233 is stored as 11 22 33, and the top byte of the word is dropped.
void rgb(uint8_t* p, uint32_t c) { p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c); }
void pt(uint8_t* p, const EEL_POINT& q) { ds2::Put32(p, uint32_t(q.x)), ds2::Put32(p + 4, uint32_t(q.y)); }
// Sign-extends the low two bits to a byte: 0 and 1 stay as they are, 2 becomes 0xFE and 3 becomes
// 0xFF.
uint8_t sx2(uint32_t v) { return uint8_t(int8_t(uint8_t(v << 6)) >> 6); }

// One element being written: the record buffer and the element's size limit.
struct Ctx {
    Writer& w;
    EEL_OBJECT* e;
    size_t limit;
    // When false, write mode names style 0 instead of searching the tables; collect mode ignores
    // it.
    bool lookup;
    uint16_t sub;
    // This is the writer's one scratch buffer, shared with nested elements. A pointer from body()
    // holds only until the next body() call or nested WriteElement, so a record must be put before
    // either.
    std::vector<uint8_t>& buf;
    // Gives n zeroed bytes, so fields a record leaves unset go out as 0, or null when n exceeds
    // the element's limit.
    uint8_t* body(size_t n) {
        if (n > limit) return nullptr;
        buf.assign(n, 0);
        return buf.data();
    }
    void put(uint16_t code) { Record(w, code, sub, buf.data(), buf.size()); }
};

// In collect mode this adds the style to the list and returns 0; in write mode it returns the
// style's number counted from 1, or 0 when there is no list, lookup is off or the style is not
// found. Both passes must build identical bytes for an element, or the second would not find what
// the first pooled.
uint32_t styleNo(Ctx& c, int list, const uint8_t* style, size_t n) {
    STYLE_List* l = c.w.tables ? c.w.tables->lists[list] : nullptr;
    if (!l) return 0;
    if (!c.w.collect && !c.lookup) return 0;
    // One remembered style per list spares a search when neighbouring elements share it. It counts
    // only while the list, its items and their count are unchanged. A remembered miss (number 0)
    // may be reused in write mode, but collect mode must go on and append.
    Writer::StyleMemo& m = c.w.styles[list & 7];
    if (m.list == l && m.items == l->items && m.count == LST_Count(l->items) && m.n == n &&
        (m.number || !c.w.collect) && memcmp(m.bytes, style, n) == 0) {
        // As the lookup (and the collecting append) leaves the list.
        if (m.number) l->lastHit = int32_t(m.number) - 1;
        // Numbers start at 1 and items at 0, hence the minus one.
        if (c.w.collect && m.number) ++l->items[m.number - 1].refCount;
        return c.w.collect ? 0 : m.number;
    }
    const int32_t k = c.w.collect ? STYLE_AppendUnique(l, int32_t(n), style) : STYLE_QueryStyleNo(l, int32_t(n), style);
    const uint32_t number = k > 0 ? uint32_t(k) : 0;
    if (n <= sizeof m.bytes) {
        // The count is read after the call, so an append that has just grown the list still
        // matches the memo for the next element.
        m.list = l, m.items = l->items, m.count = LST_Count(l->items), m.n = n, m.number = number;
        memcpy(m.bytes, style, n);
    }
    return c.w.collect ? 0 : number;
}

// Builds the 40-byte pen style of list 5. The keep mask decides which line flags take part in the
// comparison: lines, polylines and crossouts keep 19 bits, arcs and arrows 11, clouds none.
// Elements differing only in masked bits share a style.
uint32_t pen(Ctx& c, const EEL_LineParms& p, uint16_t penNumber, double dashScale, uint32_t keep) {
    uint8_t s[40] = {};
    nMeas(s, p.width);
    n32(s + 16, p.colour);
    n32(s + 20, p.lineStyle);
    n32(s + 24, p.lineFlags & keep);
    n16(s + 28, penNumber);
    memcpy(s + 32, &dashScale, 8);
    return styleNo(c, 5, s, sizeof s);
}

// Builds the 64-byte fill style of list 4, for polygons and diamonds. hatchWord is split into two
// words: 0x1234 puts 0x12 at offset 44 and 0x34 at 48.
uint32_t fill(Ctx& c, const EEL_AreaParms& a, uint32_t fillRule, uint32_t curve, uint32_t hatch, uint32_t hatchWord) {
    uint8_t s[64] = {};
    nMeas(s, a.width);
    n32(s + 16, a.lineColour);
    n32(s + 20, a.fillColour);
    n32(s + 24, a.lineStyle);
    n32(s + 28, a.areaFlags & 0xFFF);
    n32(s + 32, fillRule & 1);
    n32(s + 36, curve & 0xF);
    n32(s + 40, hatch & 0xFFFF);
    n32(s + 44, (hatchWord >> 8) & 0xFF);
    n32(s + 48, hatchWord & 0xFF);
    s[52] = s[53] = 0xFF;
    return styleNo(c, 4, s, sizeof s);
}

uint32_t textStyle(Ctx& c, const EEL_TextParms& p) {
    uint8_t s[232] = {};
    n32(s, p.colour);
    s[4] = uint8_t(p.faceFlags);
    // At most 79 bytes are copied, ending at offset 83, so byte 84 stays 0 and ends the name even
    // when the source has no terminator within its array.
    memcpy(s + 5, p.fontName, strnlen(p.fontName, std::min<size_t>(sizeof p.fontName, 79)));
    nMeas(s + 88, p.height);
    nMeas(s + 104, p.width);
    n16(s + 120, uint16_t(p.angle));
    n32(s + 124, p.textFlags);
    s[128] = uint8_t(p.open1), s[129] = uint8_t(p.open2);
    n32(s + 132, p.colour);
    n16(s + 136, uint16_t(p.charAngle)), n16(s + 138, uint16_t(p.slant));
    s[140] = uint8_t(p.charset);
    nMeas(s + 144, p.extra1);
    nMeas(s + 160, p.extra2);
    return styleNo(c, 7, s, sizeof s);
}

// Writes 8 bytes a point. Callers size the record for n beforehand and pass 0 when the array is
// null.
bool extras(uint8_t* at, const EEL_POINT* p, size_t n) {
    for (size_t i = 0; i < n; ++i) pt(at + 8 * i, p[i]);
    return true;
}

// The pen is built before the collect-mode return because pooling it is that pass's whole work
// here; the other styled elements follow the same order. The record is 31 bytes plus 8 for each
// extra point, so two extra points make 47.
uint32_t line(Ctx& c) {
    EEL_LINE& l = c.e->u.line;
    const uint32_t s = pen(c, l.line, l.penNumber, l.dashScale, 0x7FFFF);
    if (c.w.collect) return 0;
    const size_t n = l.extraPoints ? l.extraPointCount : 0;
    uint8_t* b = c.body(31 + 8 * n);
    if (!b) return kRefused;
    pt(b, l.start), pt(b + 8, l.end);
    ds2::Put32(b + 16, s), ds2::Put32(b + 20, l.rendererWord), ds2::Put32(b + 24, l.open1);
    b[28] = vxwrite::FlagByte(c.e);
    ds2::Put16(b + 29, uint16_t(n));
    extras(b + 31, l.extraPoints, n);
    c.put(ds2::kLineRec);
    return 0;
}

uint32_t arc(Ctx& c) {
    EEL_ARC& r = c.e->u.arc;
    const uint32_t s = pen(c, r.line, r.penNumber, r.dashScale, 0x7FF);
    if (c.w.collect) return 0;
    const size_t n = r.extraPoints ? r.extraPointCount : 0;
    uint8_t* b = c.body(41 + 8 * n);
    if (!b) return kRefused;
    pt(b, r.centre), pt(b + 8, r.radius);
    ds2::Put32(b + 16, uint32_t(r.startAngle)), ds2::Put32(b + 20, uint32_t(r.endAngle));
    b[24] = vxwrite::FlagByte(c.e);
    // Two 2-bit fields are widened separately, the upper one first: arcFlags 0xD gives 0xFF from
    // bits 2 and 3, then 0x01 from bits 0 and 1.
    b[25] = sx2(r.arcFlags >> 2), b[26] = sx2(r.arcFlags);
    ds2::Put32(b + 27, s), ds2::Put32(b + 31, r.rendererWord), ds2::Put32(b + 35, r.open1);
    ds2::Put16(b + 39, uint16_t(n));
    extras(b + 41, r.extraPoints, n);
    c.put(ds2::kArc);
    return 0;
}

// The position in the table sets the code: type 14 gives 111, 67 gives 112 and 98, the last, gives
// 121. Reordering the table would change the codes written; an unlisted type gets 1110.
uint16_t ellipseKind(uint32_t type) {
    static constexpr uint32_t kTypes[] = {14, 67, 66, 91, 90, 75, 83, 99, 74, 82, 98};
    for (uint16_t i = 0; i < 11; ++i)
        if (kTypes[i] == type) return uint16_t(111 + i);
    return 1110;
}

// Each pair is the code written, then the element type it is matched on: type 65 gives 103. An
// unlisted type gets 1100.
uint16_t polygonKind(uint32_t type) {
    static constexpr uint16_t k[][2] = {{102, 3}, {103, 65}, {104, 68}, {105, 89}, {106, 92}, {122, 76},
                                        {123, 84}, {124, 100}, {125, 73}, {126, 81}, {127, 97}};
    for (const auto& x : k)
        if (x[1] == type) return x[0];
    return 1100;
}

// Ellipses have their own style list, 6, whose bytes include the rotation and the extra point
// mode, so two ellipses alike but for their rotation take different styles.
uint32_t ellipse(Ctx& c) {
    EEL_ELLIPSE& el = c.e->u.ellipse;
    uint8_t s[56] = {};
    nMeas(s, el.area.width);
    n32(s + 16, el.area.lineColour);
    n32(s + 20, el.area.fillColour);
    n32(s + 24, el.area.lineStyle);
    n32(s + 28, el.area.areaFlags & 0xF);
    n32(s + 32, el.hatchStyle & 0xFFFF);
    s[36] = s[37] = 0xFF;
    n32(s + 40, uint32_t(el.rotation));
    n32(s + 44, el.extraPointMode & 3);
    const uint32_t sn = styleNo(c, 6, s, sizeof s);
    if (c.w.collect) return 0;
    const size_t n = el.extraPoints ? el.extraPointCount : 0;
    uint8_t* b = c.body(46 + 8 * n);
    if (!b) return kRefused;
    b[0] = vxwrite::FlagByte(c.e);
    pt(b + 1, el.centre);
    // The reader adds these back to the first corner, in 32 bits.
    ds2::Put32(b + 9, uint32_t(el.corner.x) - uint32_t(el.centre.x));
    // Unsigned subtraction wraps instead of overflowing: a centre of 100 and a corner of 40 store
    // 0xFFFFFFC4, and adding 100 back in 32 bits gives 40.
    ds2::Put32(b + 13, uint32_t(el.corner.y) - uint32_t(el.centre.y));
    ds2::Put16(b + 17, ellipseKind(c.e->type));
    ds2::Put32(b + 19, uint32_t(el.startAngle)), ds2::Put32(b + 23, uint32_t(el.endAngle));
    b[27] = el.openByte;
    ds2::Put32(b + 28, sn);
    ds2::Put32(b + 32, el.rendererWord), ds2::Put32(b + 36, el.open1), ds2::Put32(b + 40, el.open2);
    ds2::Put16(b + 44, uint16_t(n));
    extras(b + 46, el.extraPoints, n);
    c.put(ds2::kEllipseRec);
    return 0;
}

uint32_t arrow(Ctx& c) {
    EEL_ARROW& r = c.e->u.arrow;
    // The arrow's separate fields are gathered into line parameters so that it shares the pen
    // list. The mask drops bits 11 and up, which the record carries itself in byte 1.
    const uint32_t s = pen(c, EEL_LineParms{r.width, r.colour, r.lineStyle, r.arrowFlags}, r.penNumber, r.dashScale, 0x7FF);
    if (c.w.collect) return 0;
    uint8_t* b = c.body(54);
    b[0] = vxwrite::FlagByte(c.e);
    // Each 2-bit field of the flags becomes one bit saying whether it is nonzero: 0x2800 sets bits
    // in the first two fields and gives 3.
    b[1] = uint8_t(((r.arrowFlags & 0x6000) ? 1 : 0) | ((r.arrowFlags & 0x1800) ? 2 : 0) | ((r.arrowFlags & 0x18000) ? 4 : 0));
    pt(b + 2, r.tail), pt(b + 10, r.tip);
    pt(b + 18, r.tailWings[0]), pt(b + 26, r.tailWings[1]);
    pt(b + 34, r.tipWings[0]), pt(b + 42, r.tipWings[1]);
    ds2::Put32(b + 50, s);
    c.put(ds2::kArrow);
    return 0;
}

// The second record of polylines, polygons and regions, with no count of its own. With n of 0 an
// empty record is still put. It reuses the shared buffer, so the caller must have put its header
// record already.
uint32_t points(Ctx& c, uint16_t code, const EEL_POINT* p, size_t n) {
    uint8_t* b = c.body(8 * n);
    if (!b) return kRefused;
    if (p) extras(b, p, n);
    c.put(code);
    return 0;
}

uint32_t polyline(Ctx& c) {
    EEL_POLYLINE& p = c.e->u.polyline;
    // Too many vertices is a silent skip with status 0, not a refusal. Testing it before the pen
    // keeps the style out of the tables in collect mode too.
    if (p.pointCount > ds2write::kMaxVertices) return 0;
    const uint32_t s = pen(c, p.line, p.penNumber, p.dashScale, 0x7FFFF);
    if (c.w.collect) return 0;
    const size_t n = p.extraPoints ? p.extraPointCount : 0;
    uint8_t* b = c.body(21 + 8 * n);
    if (!b) return kRefused;
    b[0] = vxwrite::FlagByte(c.e);
    // Bits 6 to 8 hold the start kind and bits 9 to 11 the end kind: 0xB40 gives 5 for both, in
    // which case no marks record follows.
    const uint32_t startKind = (p.polylineFlags >> 6) & 7, endKind = (p.polylineFlags >> 9) & 7;
    b[1] = uint8_t(startKind), b[2] = uint8_t(endKind);
    ds2::Put16(b + 3, uint16_t(p.pointCount));
    const uint32_t t = c.e->type;
    ds2::Put16(b + 5, t == 17 ? 22 : t == 18 ? 23 : t == 19 ? 24 : 1020);
    ds2::Put32(b + 7, s), ds2::Put32(b + 11, p.rendererWord), ds2::Put32(b + 15, p.open3);
    ds2::Put16(b + 19, uint16_t(n));
    extras(b + 21, p.extraPoints, n);
    c.put(ds2::kPolyline);
    // The header record is already out if this refuses; WriteElement removes it again on the
    // returned status.
    if (uint32_t r = points(c, ds2::kPolylinePoints, p.points, p.points ? p.pointCount : 0)) return r;
    if (startKind == 5 && endKind == 5) return 0;
    // The pointer must be fetched anew, since points() has refilled the buffer.
    b = c.body(33);
    const uint32_t f = p.polylineFlags;
    // Nonzero 2-bit fields become single bits: low flag bits 0x24 give 1 from 0xC and 4 from 0x30,
    // so 5. The end's wings come before the start's below.
    b[0] = uint8_t(((f & 0xC) ? 1 : 0) | ((f & 0x3) ? 2 : 0) | ((f & 0x30) ? 4 : 0));
    pt(b + 1, p.endWings[0]), pt(b + 9, p.endWings[1]);
    pt(b + 17, p.startWings[0]), pt(b + 25, p.startWings[1]);
    c.put(ds2::kPolylineMarks);
    return 0;
}

uint32_t polygon(Ctx& c) {
    EEL_POLYGON& p = c.e->u.polygon;
    if (p.pointCount > ds2write::kMaxVertices) return 0;
    const uint32_t s = fill(c, p.area, p.fillRule, p.curveFlags, p.hatchStyle, p.open2);
    if (c.w.collect) return 0;
    const size_t rings = p.partSizes ? p.partCount : 0, n = p.extraPoints ? p.extraPointCount : 0;
    // The ring count goes into a 16-bit field, where a larger value would be cut and no longer
    // match the sizes that follow.
    if (rings > 0xFFFF) return kRefused;
    // Ring sizes come first, then extra points: three rings and two extra points make 33 + 6 + 16
    // = 55 bytes, with the points from offset 39.
    uint8_t* b = c.body(33 + 2 * rings + 8 * n);
    if (!b) return kRefused;
    b[0] = vxwrite::FlagByte(c.e);
    b[1] = (p.curveFlags & 0x10) ? 0x03 : 0x01;
    ds2::Put16(b + 2, uint16_t(p.pointCount));
    ds2::Put16(b + 4, polygonKind(c.e->type));
    ds2::Put16(b + 6, uint16_t(rings));
    ds2::Put16(b + 8, uint16_t(n));
    ds2::Put16(b + 10, uint16_t(p.hatchStyle));
    ds2::Put32(b + 12, s), ds2::Put32(b + 16, p.rendererWord), ds2::Put32(b + 20, p.open5), ds2::Put32(b + 24, p.open6);
    b[28] = p.clipMode;
    b[29] = sx2(p.extraPointMode);
    ds2::Put16(b + 30, uint16_t(p.open3));
    // Bits 2 and 3 of the curve flags move down to bits 0 and 1, and 0x10 marks that the low two
    // bits are both clear: 0x8 gives 0x12, while 0x9 gives 0x02.
    b[32] = uint8_t(((p.curveFlags >> 2) & 3) | ((p.curveFlags & 3) == 0 ? 0x10 : 0));
    for (size_t i = 0; i < rings; ++i) ds2::Put16(b + 33 + 2 * i, p.partSizes[i]);
    extras(b + 33 + 2 * rings, p.extraPoints, n);
    c.put(ds2::kPolygon);
    return points(c, ds2::kPolygonPoints, p.points, p.points ? p.pointCount : 0);
}

// One element becomes one record for each non-empty line of its layout, all naming the same style.
// An empty text pools no style and writes nothing; a font that cannot be had also writes nothing,
// with status 0.
uint32_t text(Ctx& c) {
    EEL_TEXT& t = c.e->u.text;
    if (!t.text || !t.text[0]) return 0;
    const uint32_t s = textStyle(c, t.parms);
    if (c.w.collect) return 0;
    FontSpec spec;
    EGF_SetupSelAttr(&t.parms, nullptr, c.w.map, nullptr, &spec);
    FontObject* font = c.w.FontFor(spec);
    if (!font) return 0;
    // The lines lie in the element's own text, which the layout leaves as it is.
    struct Line {
        double sx, sy, ox, oy, width;
        std::string_view text;
    };
    Line lines[kMaxTextLines];
    size_t count = 0;
    struct Sink {
        Line* lines;
        size_t* count;
    } sink{lines, &count};
    const double res = c.w.map ? double(MPL_GetXres(c.w.map)) : 0.0;
    FNT_FontCalcStringInfo(font, res, t.anchor.x, t.anchor.y, t.text, int32_t(strnlen(t.text, 32767)), t.parms.charset,
                           [](void* v, int32_t, double sx, double sy, double ox, double oy, double w, int32_t,
                              const char* text, int32_t n) -> int32_t {
                               auto& all = *static_cast<Sink*>(v);
                               // Stops at the capacity of the fixed array, so no line past
                               // kMaxTextLines is stored.
                               if (*all.count >= kMaxTextLines) return -1;
                               // A null text or a length of 0 or less is stored as an empty view,
                               // which the loop below skips.
                               all.lines[(*all.count)++] = {sx, sy, ox, oy, w,
                                                            std::string_view(text ? text : "", text && n > 0 ? size_t(n) : 0)};
                               return 0;
                           },
                           &sink);
    uint32_t r = 0;
    for (size_t i = 0; i < count; ++i) {
        const Line& l = lines[i];
        if (l.text.empty()) continue;
        // The length field has 16 bits, so the rectangle, the count and the copied bytes all use
        // this one capped length.
        const size_t L = std::min<size_t>(l.text.size(), 0xFFFF);
        uint8_t* b = c.body(35 + L);
        if (!b) {
            // Lines already put are dropped as well, because WriteElement cuts back to the
            // element's start.
            r = kRefused;
            break;
        }
        const MPL_Point origin{int32_t(l.ox), int32_t(l.oy)};
        MPL_Rect m{};
        FNT_FontCalcStringMer(font, res, &origin, l.text.data(), int32_t(L), t.parms.charset, &m);
        ds2::Put32(b, uint32_t(m.x1)), ds2::Put32(b + 4, uint32_t(m.y1));
        ds2::Put32(b + 8, uint32_t(m.x2)), ds2::Put32(b + 12, uint32_t(m.y2));
        pt(b + 16, EEL_POINT{int32_t(l.sx), int32_t(l.sy)});
        // The width goes through a signed integer first, since converting a negative double
        // straight to an unsigned type is undefined in C++. The fraction is cut off.
        ds2::Put32(b + 24, uint32_t(int32_t(l.width)));
        b[28] = vxwrite::FlagByte(c.e);
        ds2::Put32(b + 29, s);
        ds2::Put16(b + 33, uint16_t(L));
        memcpy(b + 35, l.text.data(), L);
        c.put(ds2::kText);
    }
    return r;
}

uint32_t annotation(Ctx& c) {
    EEL_ANNOTATION& n = c.e->u.annotation;
    if (!n.text || !n.text[0]) return 0;
    const uint32_t s = textStyle(c, n.parms);
    if (c.w.collect) return 0;
    uint8_t* b = c.body(16);
    b[0] = vxwrite::FlagByte(c.e);
    b[1] = uint8_t(n.customIcon), b[2] = uint8_t(n.iconSlot), b[3] = uint8_t(n.iconSize);
    ds2::Put32(b + 4, s);
    pt(b + 8, n.anchor);
    c.put(ds2::kAnnotation);
    // The text goes without its terminator and with no length field in either payload. The check
    // at the top ensures at least one byte here.
    const size_t L = strlen(n.text);
    b = c.body(L);
    if (!b) return kRefused;
    memcpy(b, n.text, L);
    c.put(ds2::kAnnotationText);
    return 0;
}

// Writes the fixed record and then the raster. The flag byte comes from the context's element
// while the rest comes from p, which lets metafile pass a temporary paste and keep the original's
// flags.
uint32_t pasteOf(Ctx& c, const EEL_PASTE& p) {
    uint8_t* b = c.body(27);
    ds2::Put32(b, uint32_t(p.rect.x1)), ds2::Put32(b + 4, uint32_t(p.rect.y1));
    ds2::Put32(b + 8, uint32_t(p.rect.x2)), ds2::Put32(b + 12, uint32_t(p.rect.y2));
    ds2::Put16(b + 16, uint16_t(p.rotation));
    b[18] = uint8_t(p.rop & 7);
    b[19] = vxwrite::FlagByte(c.e);
    rgb(b + 20, p.colour);
    b[23] = uint8_t(p.rop2 & 7);
    rgb(b + 24, p.colour2);
    c.put(ds2::kPaste);
    // The raster goes through the paste plug-in onto a memory storage, then into the record.
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* h = nullptr;
    uint32_t status = 0;
    std::vector<uint8_t> raster;
    if (!storage || FLR_Open(storage, FLR_READWRITE | FLR_RANDOM, &h) != 0 || !h) {
        status = kShort;
    } else {
        if (PIL_PasteV3Write(h, const_cast<EEL_PASTE*>(&p)) != 0) status = kShort;
        FLR_StatusRecord st{};
        int32_t high = 0;
        // FLR_Read is given a 32-bit signed length, so the size must stay below 2^31.
        if (!status && FLR_Stat(h, &st) == 0 && st.size < (uint64_t(1) << 31)) {
            raster.resize(size_t(st.size));
            // Writing moved the handle's position, so it goes back to the start before the bytes
            // are read.
            FLR_Seek(h, 0, &high, FLR_SEEK_SET);
            if (!raster.empty() && FLR_Read(h, raster.data(), int32_t(raster.size())) != int32_t(raster.size()))
                status = kShort;
        }
        // The handle is closed before the storage it was opened on is destroyed.
        FLR_Close(h);
    }
    if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
    // This record is put even after a failure, then empty, so the paste record has its raster
    // record behind it. The bytes bypass body(), so the element's size limit does not apply to
    // them.
    Record(c.w, ds2::kPasteRaster, c.sub, raster.data(), status ? 0 : raster.size());
    return status;
}

uint32_t paste(Ctx& c) { return c.w.collect ? 0 : pasteOf(c, c.e->u.paste); }

// A picture goes as the raster it plays into; one that cannot be played writes nothing.
uint32_t metafile(Ctx& c) {
    // A paste has no pooled style, so playing the picture in the collect pass would be wasted.
    if (c.w.collect) return 0;
    EEL_OBJECT* p = ds2w_MetafileToPaste(c.e, c.w.map);
    if (!p) return 0;
    const uint32_t r = pasteOf(c, p->u.paste);
    // The converted paste is a temporary owned here, and pasteOf has already copied its data into
    // the output.
    EEL_DestroyObject(p);
    return r;
}

uint32_t icon(Ctx& c) {
    if (c.w.collect) return 0;
    uint8_t* b = c.body(11);
    pt(b, c.e->u.icon.anchor);
    b[8] = uint8_t(c.e->u.icon.iconValue);
    const uint16_t kind = c.e->type == 24 ? 500 : 128;
    // The code is stored low byte first: 500 becomes F4 01 and 128 becomes 80 00.
    b[9] = uint8_t(kind), b[10] = uint8_t(kind >> 8);
    c.put(ds2::kIcon);
    return 0;
}

uint32_t cloud(Ctx& c) {
    EEL_CLOUD& k = c.e->u.cloud;
    const uint32_t s = pen(c, EEL_LineParms{k.width, k.lineColour, k.lineStyle, 0}, k.penNumber, k.dashScale, 0);
    if (c.w.collect) return 0;
    // The fields end at offset 37; the other 32 bytes stay zero from body(). The crossout record
    // has the same size and tail.
    uint8_t* b = c.body(69);
    b[0] = vxwrite::FlagByte(c.e);
    ds2::Put32(b + 1, s);
    for (int i = 0; i < 4; ++i) pt(b + 5 + 8 * i, k.corners[i]);
    c.put(ds2::kCloud);
    return 0;
}

uint32_t crossout(Ctx& c) {
    EEL_CROSSOUT& x = c.e->u.crossout;
    const uint32_t s = pen(c, x.line, x.penNumber, x.dashScale, 0x7FFFF);
    if (c.w.collect) return 0;
    uint8_t* b = c.body(69);
    b[0] = vxwrite::FlagByte(c.e);
    ds2::Put32(b + 1, s);
    pt(b + 5, x.stroke1[0]), pt(b + 13, x.stroke1[1]);
    pt(b + 21, x.stroke2[0]), pt(b + 29, x.stroke2[1]);
    c.put(ds2::kCrossout);
    return 0;
}

uint32_t diamond(Ctx& c) {
    EEL_DIAMOND& d = c.e->u.diamond;
    const uint32_t s = fill(c, d.area, d.fillRule, d.curveFlags, d.hatchStyle, d.open2);
    if (c.w.collect) return 0;
    uint8_t* b = c.body(70);
    b[0] = vxwrite::FlagByte(c.e);
    b[1] = d.clipMode;
    ds2::Put32(b + 2, s);
    // Without a corner array the four points stay zero and the record is still written at full
    // size.
    for (int i = 0; d.corners && i < 4; ++i) pt(b + 6 + 8 * i, d.corners[i]);
    c.put(ds2::kDiamond);
    return 0;
}

uint32_t region(Ctx& c) {
    if (c.w.collect) return 0;
    EEL_REGION& r = c.e->u.region;
    const size_t rings = r.partSizes ? r.partCount : 0, m = r.points ? r.pointCount : 0;
    // Both counts are checked before anything is put, as each goes into a 16-bit field.
    if (rings > 0xFFFF || m > 0xFFFF) return kRefused;
    uint8_t* b = c.body(7 + 2 * rings);
    if (!b) return kRefused;
    b[0] = r.shape, b[1] = r.fillMode, b[2] = r.combineMode;
    ds2::Put16(b + 3, uint16_t(m)), ds2::Put16(b + 5, uint16_t(rings));
    for (size_t i = 0; i < rings; ++i) ds2::Put16(b + 7 + 2 * i, r.partSizes[i]);
    c.put(ds2::kRegion);
    return points(c, ds2::kRegionPoints, r.points, m);
}

// The first record gives the data's length and the second holds the bytes; with no data the length
// is 0 and the second record is empty.
uint32_t hotspot(Ctx& c) {
    if (c.w.collect) return 0;
    EEL_HOTSPOT& h = c.e->u.hotspot;
    const size_t L = h.data ? h.dataSize : 0;
    uint8_t* b = c.body(24);
    ds2::Put32(b, uint32_t(L));
    b[16] = uint8_t(h.open1 & 7);
    c.put(ds2::kHotspot);
    b = c.body(L);
    if (!b) return kRefused;
    if (L) memcpy(b, h.data, L);
    c.put(ds2::kHotspotName);
    return 0;
}

// A formatted text goes as the text library's plain form placed where it stands; a copy is
// placed, so the library's own form is never left moved. Without the library nothing is written.
uint32_t formatted(Ctx& c) {
    const EEL_FTEXT& f = c.e->u.ftext;
    auto* plain = f.textObject ? static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(f.textObject, 1, nullptr)) : nullptr;
    if (!plain) return 0;
    EEL_OBJECT* copy = EEL_CopyObject(plain);
    // Must come after the copy, as it releases the plain text object that was copied from.
    if (plain->type == EEL_TYPE_TEXT) ETX_ObjFreeStdTextObj(f.textObject);
    if (!copy) return kRefused;
    // The copy takes its two lowest flag bits from the formatted element, not from the library's
    // form.
    copy->flags = (copy->flags & ~3u) | (c.e->flags & 3u);
    EEL_POINT at = f.position;
    if (at.x != 0 || at.y != 0) EEL_MoveObject(c.w.layer, copy, at.x, at.y);
    // The turn is about the position itself, so the copy has to be moved there first.
    if (f.angle != 0) EEL_RotateObject(c.w.layer, copy, &at, f.angle, 0);
    // Runs in collect mode too, which is how the plain form's text style gets pooled. The copy,
    // not the original, has its flags changed by this call.
    const uint32_t r = WriteElement(c.w, copy, kMemberBuffer, c.lookup);
    EEL_DestroyObject(copy);
    return r;
}

// Stops at the first member whose status has any of the low 12 bits set; higher bits alone do not
// stop the walk and are not passed on.
uint32_t members(Writer& w, EEL_OBJECT* container, int32_t filter, bool lookup, size_t buffer) {
    EEL_OBJECT* m = nullptr;
    while (EEL_GetNextObject(container, &m, filter) && m) {
        const uint32_t r = WriteElement(w, m, buffer, lookup);
        if (r & 0xFFF) return r;
    }
    return 0;
}

uint32_t group(Ctx& c) {
    // The group has no style of its own, but its members must be visited so that theirs are
    // pooled.
    if (c.w.collect) return members(c.w, c.e, EEL_FILTER_OWN_LIVE, true, kMemberBuffer);
    uint8_t* b = c.body(4);
    b[0] = vxwrite::FlagByte(c.e);
    b[1] = vxwrite::GroupFlagByte(c.e->u.group.groupFlags);
    const uint32_t t = c.e->type;
    ds2::Put16(b + 2, t == 2 ? 1403 : t == 13 ? 1402 : t == 102 ? 1404 : 1400);
    // Put before the members are written, because they reuse the same buffer.
    c.put(ds2::kGroup);
    const uint32_t r = members(c.w, c.e, EEL_FILTER_OWN_LIVE, true, kMemberBuffer);
    // The end record is written even when a member stopped the walk, so that a group kept in the
    // output is closed.
    Record(c.w, ds2::kGroupEnd, c.sub, nullptr, 0);
    return r;
}

uint32_t path(Ctx& c) {
    // Returns without visiting the members, so a path adds nothing to the style tables.
    if (c.w.collect) return 0;
    EEL_PATH& p = c.e->u.path;
    const size_t n = p.points ? p.pointCount : 0;
    uint8_t* b = c.body(26 + 8 * n);
    b[0] = uint8_t(n);
    b[1] = uint8_t(p.outlineMode);
    ds2::Put32(b + 2, uint32_t(vxwrite::Thousandths(p.factor)));
    ds2::Put32(b + 6, p.rendererWord), ds2::Put32(b + 10, p.open3), ds2::Put32(b + 14, p.open4);
    // The path's own number is written as it stands, with no search of the tables.
    ds2::Put32(b + 18, p.styleNumber);
    b[22] = vxwrite::FlagByte(c.e);
    b[23] = uint8_t(p.field), b[24] = uint8_t(p.open1), b[25] = uint8_t(p.open2);
    extras(b + 26, p.points, n);
    c.put(ds2::kPath);
    // Members carry no style numbers of their own.
    const uint32_t r = members(c.w, c.e, 0x7A3C, false, 320000);
    Record(c.w, ds2::kPathEnd, c.sub, nullptr, 0);
    return r;
}

// Names used only in the log line of WriteElement; a class not listed, such as 26, is logged with
// an empty name.
const char* kindName(int32_t cls) {
    switch (cls) {
    case 1: return "GROUP";
    case 4: return "ARC";
    case 5: return "LINE";
    case 6: return "ELLIPSE";
    case 7: return "ARROW";
    case 8: return "POLYLINE";
    case 9: return "POLYGON";
    case 10: return "TEXT";
    case 11: return "ANNOTATION";
    case 12:
    case 32: return "PASTE";
    case 24: return "ICON";
    case 27: return "CLOUD";
    case 29: return "DIAMOND";
    case 30: return "CROSSOUT";
    case 33: return "PATH";
    case 35: return "REGION";
    case 96: return "HOTSPOT";
    default: return "";
    }
}

} // namespace

// Entry point for both passes and for nested members. An absent element, or one failing the
// visibility test, is skipped with status 0 in either pass, so the styles pooled match the
// elements written.
uint32_t ds2write::WriteElement(Writer& w, EEL_OBJECT* e, size_t buffer, bool lookup) {
    if (!e || !EEL_FLAG_VIS(e->flags)) return 0;
    // Groups, paths and formatted texts recurse through here; a 257th level is refused. The count
    // is taken back on this exit as well, or later siblings would be refused too.
    if (++w.depth > 256) {
        --w.depth;
        return kRefused;
    }
    Ctx c{w, e, buffer, lookup, e->attribute, w.scratch};
    const int32_t cls = EGF_GetObjectClass(e);
    // The output size at entry is the point a refusal cuts back to, covering the element's own
    // records and those of its members.
    const size_t before = w.out.size();
    uint32_t status = 0;
    switch (cls) {
    case 1: status = group(c); break;
    case 4: status = arc(c); break;
    case 5: status = line(c); break;
    case 6: status = ellipse(c); break;
    case 7: status = arrow(c); break;
    case 8: status = polyline(c); break;
    case 9: status = polygon(c); break;
    case 10: status = text(c); break;
    case 11: status = annotation(c); break;
    case 12: status = paste(c); break;
    case 32: status = metafile(c); break;
    case 24: status = icon(c); break;
    case 27: status = cloud(c); break;
    case 29: status = diamond(c); break;
    case 30: status = crossout(c); break;
    case 33: status = path(c); break;
    case 35: status = region(c); break;
    case 96: status = hotspot(c); break;
    case 26: status = formatted(c); break;
    // A viewport's 2D rendering comes from the 3D library, which is not built: nothing.
    case 15: break;
    // An unknown class is logged but keeps status 0, so the rest of its container is still
    // written.
    default: MSG_LogMsg_Named(-1, MSGID(kMsgUnknown), VXLPARAM(e->type), 0, "ds2write", 0); break;
    }
    --w.depth;
    if (status) {
        // A refused element leaves none of its records behind.
        if (status & kRefused) w.out.resize(before);
        // Each enclosing container that gets the status back logs its own line too, so one failure
        // can appear several times, innermost first.
        log(kMsgEntity, kindName(cls));
    }
    // Bits 10 and 11 are cleared after a pass without low status bits, collecting or writing; a
    // failed element keeps them.
    if (!(status & 0xFFF)) e->flags &= ~(3u << 10);
    return status;
}
