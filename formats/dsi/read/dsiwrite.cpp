// The DSI writer. One walk both counts and writes, so that the header's count is always the
// number of records that follow it.
#include "dsiwrite.h"

#include "vx/doc.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns a page's edit elements into fixed-size records on an open file handle. The entry takes the
// scale and offset from the import info, then walks the root group twice with this shared state:
// first counting, then writing a header followed by the records. Each element goes through a
// choice by type that fills a zeroed record and hands it to one put step, which counts in both
// walks and writes in the second. Results are OR-ed upward: the low twelve bits mean a hard error
// and stop the walk, while other bits mark inexact output and let it go on.
struct DsiWriter {
    OBJ_Object* handle = nullptr;
    DsiMapping map{};
    // While true, the put step only counts, and elements are neither logged nor changed.
    bool counting = true;
    // Goes up for each record put, the header included, so it must be read before the header and
    // set to 0 between the walks.
    int32_t records = 0;
};

namespace {

constexpr MSGID kMsgShortHeader = 33976, kMsgShortElements = 33975, kMsgElement = 33973;

// The class names message 33973 gives an element whose records are not exact.
const char* ClassName(OBJTYPE type) {
    switch (type) {
    case EEL_TYPE_GROUP: return "GROUP";
    case EEL_TYPE_ARC: return "ARC";
    case EEL_TYPE_LINE: return "LINE";
    case EEL_TYPE_ELLIPSE: return "ELLIPSE";
    case EEL_TYPE_ARROW: return "ARROW";
    case EEL_TYPE_POLYLINE: return "POLYLINE";
    case EEL_TYPE_POLYGON: return "POLYGON";
    case EEL_TYPE_TEXT: return "TEXT";
    case EEL_TYPE_ANNOTATION: return "ANNOTATION";
    case EEL_TYPE_PASTE: return "PASTE";
    default: return "";
    }
}

// Starts zeroed, so cells a kind of record doesn't set go out as zero.
struct Out {
    uint8_t b[kDsiRecordBytes] = {};
    // Takes a cell index, not a byte offset: cell 3 is bytes 12 to 15. Non-finite values become 0
    // and large ones are clamped, because converting a double beyond float's range is undefined.
    void cell(int32_t i, double v) {
        const float f = std::isfinite(v) ? float(std::clamp(v, -3.0e38, 3.0e38)) : 0.0f;
        std::memcpy(b + 4 * i, &f, 4);
    }
    // Takes a byte offset, unlike cell, and stores the low byte first. Offset 20 is where cell 5
    // starts and 56 where cell 14 starts, so those cells can't be set as well. Values are clamped,
    // so 40000 is stored as 32767 and doesn't wrap to a negative.
    void i16(int32_t at, int32_t v) {
        const uint16_t u = uint16_t(int16_t(std::clamp(v, -32768, 32767)));
        b[at] = uint8_t(u), b[at + 1] = uint8_t(u >> 8);
    }
};

int32_t Put(DsiWriter& w, const Out& o) {
    w.records++;
    // Counting can't fail, so the first walk passes every record a complete write would.
    if (w.counting) return 0;
    return FLR_Write(w.handle, o.b, kDsiRecordBytes) == kDsiRecordBytes ? 0 : kDsiWriteShort;
}

// Extended units are 4,096 to a work unit. With fx 2 and ox 1, X 8192 gives 8192 / 8192 - 0 = 1.
double FileX(const DsiWriter& w, int32_t X) { return X / (w.map.fx * 4096.0) - (w.map.ox - 1) / w.map.fx; }
// Y changes direction as well as scale: with fy 2 and oy 101, Y 8192 gives 50 - 1 = 49.
double FileY(const DsiWriter& w, int32_t Y) { return (w.map.oy - 1) / w.map.fy - Y / (w.map.fy * 4096.0); }

// The code is the index in the table. The top byte of the colour is ignored, and a colour with no
// exact match gets 4, the same code as 0x0000FF.
int32_t ColourCode(uint32_t colour) {
    static const uint32_t kBasic[16] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFFFF00, 0xFF00FF,
                                        0xC0C0C0, 0x808080, 0x800000, 0x008000, 0x000080, 0x008080, 0x808000, 0x800080};
    for (int32_t i = 0; i < 16; i++)
        if (kBasic[i] == (colour & 0xFFFFFF)) return i;
    return 4;
}

int32_t StyleCode(uint32_t style) { return style == 1 ? 2 : style == 2 ? 3 : 1; }

// Colour, style, width and pen of a drawing record.
void Common(const DsiWriter& w, Out& o, uint32_t colour, uint32_t style, double width) {
    o.i16(56, ColourCode(colour));
    // Style code in the thousands plus 1: style 1 gives 2001, style 2 gives 3001 and all others
    // 1001.
    o.i16(58, StyleCode(style) * 1000 + 1);
    // The width is stored as a negative beyond -10000: width 10 with fx 2 gives -10005.
    o.cell(10, -10000 - width / w.map.fx);
}

void Points(const DsiWriter& w, Out& o, EEL_POINT first, EEL_POINT second) {
    o.cell(0, FileX(w, first.x)), o.cell(1, FileY(w, first.y));
    o.cell(7, FileX(w, second.x)), o.cell(8, FileY(w, second.y));
}

int32_t Segment(DsiWriter& w, EEL_POINT from, EEL_POINT to, int32_t sequence, uint32_t colour, uint32_t style, double width) {
    Out o;
    o.i16(20, kDsiSegment);
    // The end point goes into cells 0 and 1 and the start into 7 and 8, the same order as for a
    // single line element.
    Points(w, o, to, from);
    Common(w, o, colour, style, width);
    o.cell(11, 1), o.cell(12, 1);
    o.i16(60, sequence);
    return Put(w, o);
}

int32_t Round(DsiWriter& w, EEL_POINT c, double rx, double ry, double start, double end, double rotation, const EEL_AreaParms* area,
              uint32_t colour, uint32_t style, double width) {
    Out o;
    o.i16(20, kDsiArc);
    o.cell(0, FileX(w, c.x)), o.cell(1, FileY(w, c.y));
    // The radius is split between a size and two scale cells, so that cell 2 x cell 11 x fx x 4096
    // gives rx again. A size of 1 for a zero rx avoids dividing by zero and still keeps ry in cell
    // 12.
    const double size = rx != 0 ? rx : 1;
    o.cell(2, size);
    o.cell(11, rx / (size * w.map.fx * 4096)), o.cell(12, ry / (size * w.map.fy * 4096));
    o.cell(3, start), o.cell(6, end), o.cell(4, rotation);
    Common(w, o, colour, style, width);
    int32_t bits = 0;
    if (area && (area->areaFlags & 0xF) != 0) {
        o.cell(9, 32000.0);
        // Adding 100 sets the fill colour apart from the outline code at offset 56: code 4 is
        // stored as 104.
        o.cell(7, ColourCode(area->fillColour) + 100);
        if ((area->areaFlags & 0xF) == 3) bits |= kDsiWriteApproximated;
    }
    return Put(w, o) | bits;
}

int32_t Text(DsiWriter& w, const EEL_TEXT& t) {
    const char* text = t.text ? t.text : "";
    const size_t length = std::strlen(text);
    // The string record holds 63 characters, so a text of 64 or more is cut and reported as
    // approximated.
    int32_t bits = length >= 64 || (t.parms.faceFlags & 0xE0) ? kDsiWriteApproximated : 0;
    Out o;
    o.i16(20, kDsiText);
    const double height = t.parms.height.value;
    // Height 108 with fx 2 gives cell 3 = 50, and the base line then lies 0.825 x 50 x 2 = 82.5
    // work units below the anchor.
    const double c3 = height / (1.08 * w.map.fx);
    o.cell(3, c3);
    // The first point is the base line: the position moved down by 0.825 x cell 3 x fx work
    // units, each 4,096 of the anchor's extended units.
    const EEL_POINT at{t.anchor.x, dsi_Saturate(t.anchor.y + 0.825 * c3 * w.map.fx * 4096.0)};
    o.cell(0, FileX(w, at.x)), o.cell(1, FileY(w, at.y));
    const double n = double(std::min<size_t>(length, 64));
    o.cell(2, n);
    o.cell(4, t.parms.angle / 10.0);
    // Width is stored relative to 0.535 of the height; a zero height would divide by zero, so it
    // stores 0.
    o.cell(6, height != 0 ? t.parms.width.value / (0.535 * height) : 0);
    o.cell(9, 1), o.cell(11, 1), o.cell(12, 1);
    o.i16(56, ColourCode(t.parms.colour));
    o.i16(58, 1001);
    o.cell(10, n);
    int32_t r = Put(w, o);
    // After a failed write the string record is not attempted. In the counting walk the result is
    // 0, so both records are counted.
    if (r & 0xFFF) return r;
    // The string's record: at most 63 characters and a zero byte.
    Out s;
    // The copy stops at 63 bytes and the record began as zeros, so the terminator is already in
    // place.
    std::memcpy(s.b, text, std::min<size_t>(length, 63));
    return (r | Put(w, s)) | bits;
}

}  // namespace

// Packs a float as a 24-bit mantissa, low byte first, and an exponent byte biased by 128. The
// mantissa's leading bit is implied, and its place holds the sign: 1.0 is 0.5 x 2^1 and becomes 00
// 00 00 81, -1.0 becomes 00 00 80 81. Zero, non-finite values and exponents that don't fit leave
// four zero bytes.
void dsi_RealToMbf(float v, uint8_t out[4]) {
    std::memset(out, 0, 4);
    if (v == 0 || !std::isfinite(v)) return;
    int e = 0;
    const double m = std::frexp(std::fabs(double(v)), &e);
    uint32_t mant = uint32_t(std::lround(m * double(1 << 24)));
    if (mant >= (1u << 24)) mant >>= 1, e++;
    if (e + 128 <= 0 || e + 128 > 255) return;
    mant &= 0x7FFFFF;
    out[0] = uint8_t(mant), out[1] = uint8_t(mant >> 8), out[2] = uint8_t((mant >> 16) | (v < 0 ? 0x80 : 0));
    out[3] = uint8_t(e + 128);
}

int32_t dsi_WriteHeader(DsiWriter& w, int32_t count, const EEL_MER& extent) {
    Out o;
    // The stored number includes the header itself: three element records give 4.
    o.cell(0, count + 1);
    // Widened to double before subtracting, so a very wide extent can't overflow the integer type.
    o.cell(1, double(extent.x2) - extent.x1);
    o.cell(13, double(extent.y2) - extent.y1);
    o.cell(7, 1), o.cell(11, 1), o.cell(12, 1);
    return Put(w, o);
}

namespace {

int32_t WriteKind(DsiWriter& w, EEL_OBJECT* e);

// A formatted text is written as the plain elements the formatted-text library stands it in
// by, placed and turned where the text stands; the library's own form is put back as it was.
int32_t Formatted(DsiWriter& w, EEL_OBJECT* e) {
    // With no plain form nothing is written and the result is 0, in both walks alike.
    auto* plain = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(e->u.ftext.textObject, 1, nullptr));
    if (!plain) return 0;
    const EEL_POINT at = e->u.ftext.position;
    EEL_MoveObject(nullptr, plain, at.x, at.y);
    EEL_RotateObject(nullptr, plain, &at, e->u.ftext.angle, 0);
    const int32_t r = WriteKind(w, plain);
    // Undone in reverse order, turning back about the same point before moving back. The plain
    // form is visited in both walks, so a leftover move would shift what the second one writes.
    EEL_RotateObject(nullptr, plain, &at, -e->u.ftext.angle, 0);
    EEL_MoveObject(nullptr, plain, -at.x, -at.y);
    return r;
}

int32_t WriteKind(DsiWriter& w, EEL_OBJECT* e) {
    if (EGF_GetObjectClass(e) == EEL_CLASS_FTEXT) return Formatted(w, e);
    switch (e->type) {
    case EEL_TYPE_GROUP: {
        int32_t r = 0;
        // Members go through dsi_WriteElement, so each is logged and flagged on its own.
        // Approximation bits build up without ending the loop.
        for (EEL_OBJECT* m = e->u.group.first; m && !(r & 0xFFF); m = m->next) r |= dsi_WriteElement(w, m);
        return r;
    }
    case EEL_TYPE_LINE: {
        Out o;
        o.i16(20, kDsiSegment);
        Points(w, o, e->u.line.end, e->u.line.start);
        Common(w, o, e->u.line.line.colour, e->u.line.line.lineStyle, e->u.line.line.width.value);
        o.cell(11, 1), o.cell(12, 1);
        return Put(w, o);
    }
    case EEL_TYPE_ARC: {
        const EEL_ARC& a = e->u.arc;
        double start = a.startAngle / 1e6, end = a.endAngle / 1e6;
        // Keeps the start below the end for arcs that cross zero: 350 to 10 becomes -10 to 10.
        // Equal angles become a full turn.
        if (!(start < end)) start -= 360;
        return Round(w, a.centre, a.radius.x, a.radius.y, start, end, 0, nullptr, a.line.colour, a.line.lineStyle, a.line.width.value);
    }
    case EEL_TYPE_ELLIPSE: {
        const EEL_ELLIPSE& l = e->u.ellipse;
        return Round(w, l.centre, std::fabs(double(l.corner.x) - l.centre.x), std::fabs(double(l.corner.y) - l.centre.y), 0, 360,
                     l.rotation / 10.0, &l.area, l.area.lineColour, l.area.lineStyle, l.area.width.value);
    }
    case EEL_TYPE_ARROW: {
        const EEL_ARROW& a = e->u.arrow;
        // Head length runs from the tip to the midpoint between the wings; the base is the
        // distance between the wings. Cell 12 holds their ratio.
        const double length = std::hypot((double(a.tipWings[0].x) + a.tipWings[1].x) / 2 - a.tip.x,
                                         (double(a.tipWings[0].y) + a.tipWings[1].y) / 2 - a.tip.y);
        const double base = std::hypot(double(a.tipWings[0].x) - a.tipWings[1].x, double(a.tipWings[0].y) - a.tipWings[1].y);
        int32_t r = 0;
        // Bit 15 adds a second record with tip and tail swapped, giving a head at the other end
        // with the same length and base.
        for (int32_t k = 0; k < ((a.arrowFlags & (1u << 15)) ? 2 : 1) && !(r & 0xFFF); k++) {
            Out o;
            o.i16(20, kDsiArrow);
            const EEL_POINT first = k == 0 ? a.tail : a.tip, second = k == 0 ? a.tip : a.tail;
            // The reader takes cells 7 and 8 for the tail.
            Points(w, o, second, first);
            o.cell(3, FileX(w, first.x) - FileX(w, second.x));
            o.cell(6, FileY(w, first.y) - FileY(w, second.y));
            o.cell(9, -199.0);
            o.cell(2, length / (w.map.fx * 4096));
            o.cell(12, length != 0 ? base / length : 0);
            Common(w, o, a.colour, a.lineStyle, a.width.value);
            r |= Put(w, o);
        }
        return r;
    }
    case EEL_TYPE_POLYLINE: {
        const EEL_POLYLINE& p = e->u.polyline;
        int32_t r = 0;
        // Sequence numbers start at 20001, so four points give three segments numbered 20001 to
        // 20003.
        for (uint32_t i = 1; i < p.pointCount && p.points && !(r & 0xFFF); i++)
            r |= Segment(w, p.points[i - 1], p.points[i], int32_t(i) + 20000, p.line.colour, p.line.lineStyle, p.line.width.value);
        return r;
    }
    case EEL_TYPE_POLYGON: {
        const EEL_POLYGON& g = e->u.polygon;
        const uint32_t n = g.points ? g.pointCount : 0;
        if (n < 2) return 0;
        const bool closed = (g.curveFlags & 3) != 0;
        const uint32_t fill = g.area.areaFlags & 0xF;
        int32_t r = 0;
        for (uint32_t i = 1; i < n && !(r & 0xFFF); i++)
            r |= Segment(w, g.points[i - 1], g.points[i], int32_t(i) + 20000, g.area.lineColour, g.area.lineStyle, g.area.width.value);
        // The closing segment takes the next number: a closed polygon of four points ends with
        // 20004.
        if (closed && !(r & 0xFFF))
            r |= Segment(w, g.points[n - 1], g.points[0], int32_t(n) + 20000, g.area.lineColour, g.area.lineStyle, g.area.width.value);
        // The fill record comes after the outline segments and carries the point count at offset
        // 60, where segments have their sequence number.
        if (fill != 0 && !(r & 0xFFF)) {
            Out o;
            o.i16(20, kDsiFill);
            o.cell(3, 9.0);
            o.cell(6, ColourCode(g.area.fillColour));
            o.cell(9, 1), o.cell(11, 1), o.cell(12, 1);
            o.cell(10, -1);
            o.i16(56, fill == 2 ? 1 : ColourCode(g.area.fillColour));
            o.i16(58, 1001);
            o.i16(60, int32_t(n));
            r |= Put(w, o);
            if (fill == 3) r |= kDsiWriteApproximated;
        }
        return r;
    }
    case EEL_TYPE_TEXT: return Text(w, e->u.text);
    case EEL_TYPE_ANNOTATION:
    // No record is put for these, but the nonzero result gets them logged by name.
    case EEL_TYPE_PASTE: return kDsiWriteApproximated;
    default: return 0;
    }
}

}  // namespace

int32_t dsi_WriteElement(DsiWriter& w, EEL_OBJECT* e) {
    const int32_t r = WriteKind(w, e);
    if (w.counting) return r;
    if (r != 0) MSG_LogMsg_Named(-1, kMsgElement, VXLPARAM(ClassName(e->type)), 0, "dsiwrite", __LINE__);
    // Written without a hard error: the two bits after the mask bits are cleared.
    if (!(r & 0xFFF)) e->flags &= ~(3u << 10);
    return r;
}

extern "C" int32_t iDSI_WriteDWGFile(OBJ_Object* page, OBJ_Object* handle, void** mapping) {
    try {
        if (!page || !handle) return kDsiWriteShort;
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_EDIT_DATA));
        EEL_EDTDESC* edit = data ? EEL_GetEdtDesc(data) : nullptr;
        if (!edit || !edit->root) return kDsiWriteShort;
        // Done before the first walk, so that counting and writing go over the same list.
        if (auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_DESCRIPTOR, 0, 0))) EEL_CompactList(view);
        EflImportInfo* m = mapping && *mapping ? static_cast<EflImportInfo*>(*mapping) : nullptr;
        const bool made = m == nullptr;
        if (!m) m = static_cast<EflImportInfo*>(EFL_CreateInfo(page, kDsiFileFormat));
        if (!m) return kDsiWriteShort;
        // A zero factor would divide by zero in the coordinate conversions. The defaults are set
        // in the info itself, also when the caller supplied it.
        if (m->xScale == 0 || m->yScale == 0) dsi_DefaultFactors(m);
        DsiWriter w;
        w.handle = handle;
        w.map = DsiMapping{m->xScale, m->yScale, double(m->xOffset), double(m->yOffset)};
        // Only an info created here is freed; the mapping was copied out just before.
        if (made) RMM_Free(m);
        // The count first, by the same walk that writes.
        w.counting = true;
        for (EEL_OBJECT* e = edit->root->u.group.first; e; e = e->next) dsi_WriteElement(w, e);
        const int32_t count = w.records;
        w.counting = false;
        w.records = 0;
        int32_t result = dsi_WriteHeader(w, count, edit->root->u.group.mer);
        if (result & 0xFFF) MSG_LogMsg_Named(-1, kMsgShortHeader, 0, 0, "dsiwrite", __LINE__);
        int32_t walk = 0;
        for (EEL_OBJECT* e = edit->root->u.group.first; e && !(result & 0xFFF) && !(walk & 0xFFF); e = e->next)
            walk |= dsi_WriteElement(w, e);
        // Also logged when the walk was complete but some element was only approximated; only a
        // hard error abandons the write below.
        if (walk != 0) MSG_LogMsg_Named(-1, kMsgShortElements, 0, 0, "dsiwrite", __LINE__);
        result |= walk;
        // A short write leaves no half file behind: the old one stays.
        if (result & 0xFFF) FLR_AbandonWrite(handle);
        else edit->formatId = kDsiFileFormat;
        return result;
    } catch (...) {
        if (handle) FLR_AbandonWrite(handle);
        return kDsiWriteShort;
    }
}
