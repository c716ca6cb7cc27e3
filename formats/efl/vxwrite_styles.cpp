// The writer of the engine's own vector file, the style-referencing dialect: the layers of
// documents read from DS2 files, whose pens, fills and text attributes are pooled into the
// document's style lists and referred to by number.
#include "vxwrite.h"
#include "vxformat.h"

#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cstring>

using namespace vxwrite;
namespace vf = vxformat;

namespace {

// Stores one packed style record in the target's list number `word` and returns the number that
// element records use to refer to it. A missing target, a missing list and a result of zero or
// less all come back as 0, so callers write 0 as the reference and carry on instead of failing the
// element.
uint32_t pool(Element& c, int word, const void* style, size_t length) {
    STYLE_List* l = c.w.target ? c.w.target->lists[word] : nullptr;
    const int32_t n = l ? STYLE_AppendUnique(l, int32_t(length), style) : 0;
    return n > 0 ? uint32_t(n) : 0;
}

// For styles an element already holds by number, as opposed to those packed here by `pool`. The
// number is passed through the copy from the source tables to the target tables, and the result is
// what goes into the record.
uint32_t style(Element& c, uint32_t number, int32_t kind) {
    return uint32_t(vxwrite_CopyStyle(int32_t(number), kind, c.w.source, c.w.target));
}

// Fills a 16-byte slot: the unit in bytes 0 to 3 and the value in bytes 8 to 15. Bytes 4 to 7 are
// not touched, so the caller must have zeroed its buffer beforehand.
void putMeasStyle(uint8_t* at, const EEL_MEAS& m) {
    memcpy(at, &m.unit, 4);
    memcpy(at + 8, &m.value, 8);
}

// A pen: width, colour, line style, the pen word's rop and cap, a word and a double.
uint32_t pen(Element& c, const EEL_MEAS& width, uint32_t colour, uint32_t lineStyle, uint32_t flags, uint16_t number,
             double scale) {
    // The whole array is handed to the pool, gaps included, so it starts zeroed; otherwise the
    // bytes between fields, such as 30 and 31, would hold stack leftovers and equal pens would
    // differ.
    uint8_t s[40] = {};
    putMeasStyle(s, width);
    memcpy(s + 16, &colour, 4);
    memcpy(s + 20, &lineStyle, 4);
    // Only the low 11 bits belong to the pen: 0x1803 is kept as 0x003. The arrow case passes its
    // whole flag word here, and its bits from 0x800 up travel in the arrow record instead, so
    // arrows differing only in those bits give identical pens.
    const uint32_t kept = flags & 0x7FF;
    memcpy(s + 24, &kept, 4);
    memcpy(s + 28, &number, 2);
    memcpy(s + 32, &scale, 8);
    return pool(c, 5, s, sizeof s);
}

// Packs the 64-byte area style shared by polygons and diamonds and pools it in list 4. Ellipses do
// not come through here; they build a shorter layout of their own for list 6.
uint32_t area(Element& c, const EEL_AreaParms& a, uint32_t fillRule, uint32_t curve, uint32_t hatch, uint32_t hatchWord) {
    uint8_t s[64] = {};
    putMeasStyle(s, a.width);
    memcpy(s + 16, &a.lineColour, 4);
    memcpy(s + 20, &a.fillColour, 4);
    memcpy(s + 24, &a.lineStyle, 4);
    memcpy(s + 28, &a.areaFlags, 4);
    memcpy(s + 32, &fillRule, 4);
    memcpy(s + 36, &curve, 4);
    const uint32_t h = hatch & 0xFFFF;
    memcpy(s + 40, &h, 4);
    // The two low bytes of the word are signed values and are widened with their sign, the upper
    // one stored first. For 0x01FF, f2 becomes 1 and f1 becomes -1.
    const int32_t f2 = int8_t(hatchWord >> 8), f1 = int8_t(hatchWord);
    memcpy(s + 44, &f2, 4);
    memcpy(s + 48, &f1, 4);
    s[52] = s[53] = 0xFF;
    return pool(c, 4, s, sizeof s);
}

// Packs the 184-byte text style used by both plain text and annotations, pools it in list 7 and
// reports the font to the writer on the way.
uint32_t textStyle(Element& c, const EEL_TextParms& p) {
    uint8_t s[184] = {};
    memcpy(s, &p.colour, 4);
    s[4] = uint8_t(p.faceFlags);
    // One byte longer than the name field and zeroed, so the copy is terminated even when the name
    // fills the field completely.
    char face[EEL_FONTNAME_SIZE + 1] = {};
    memcpy(face, p.fontName, EEL_FONTNAME_SIZE);
    // At most 80 bytes are taken, filling 5 to 84. Bytes 85 to 87 stay zero before the height at
    // 88, so even a name cut at 80 is followed by a zero.
    memcpy(s + 5, face, strnlen(face, 80));
    putMeasStyle(s + 88, p.height);
    putMeasStyle(s + 104, p.width);
    const int16_t angle = int16_t(p.angle);
    memcpy(s + 120, &angle, 2);
    memcpy(s + 124, &p.textFlags, 4);
    s[128] = uint8_t(p.open1), s[129] = uint8_t(p.open2);
    memcpy(s + 132, &p.colour2, 4);
    const int16_t t5 = int16_t(p.charAngle), t6 = int16_t(p.slant);
    memcpy(s + 136, &t5, 2);
    memcpy(s + 138, &t6, 2);
    s[140] = p.charset;
    putMeasStyle(s + 144, p.extra1);
    putMeasStyle(s + 160, p.extra2);
    s[176] = uint8_t(p.open3);
    // The font is noted under its full name, not the form limited to 80 bytes in the style.
    NoteFont(c.w, face);
    return pool(c, 7, s, sizeof s);
}

// Writes what lies inside a group or path, then the closing record `end`. Each member goes through
// vxwrite_WriteElement65, so level and visibility tests apply to it too, and a nested group comes
// back here recursively.
uint32_t members(Element& c, uint32_t filter, uint16_t end) {
    uint32_t status = 0;
    EEL_OBJECT* cursor = nullptr;
    while (EEL_GetNextObject(c.e, &cursor, filter) && cursor) {
        status |= vxwrite_WriteElement65(c.w, cursor, c.x0, c.y0);
        // Only the low 12 bits of a status stop the walk. Higher bits are gathered and returned
        // while writing goes on.
        if (status & 0xFFF) break;
    }
    // The closing record is written even after a member failed, and its own status is merged in,
    // so an opened group gets its end mark attempted in either case.
    return status | vxwrite_WriteRecord(c.w.h, end, c.sub, 0, nullptr);
}

// Writes `n` points of 8 bytes each, moved by the element's origin. The caller must have sized the
// body for them; a null array writes nothing.
void extra(Element& c, uint8_t* at, const EEL_POINT* p, size_t n) {
    for (size_t i = 0; p && i < n; ++i) PutPoint(at + 8 * i, p[i], c.x0, c.y0);
}

// Writes one element according to its class. The result is 0 on success, a status otherwise, and
// ~0u for a class that has no case here, which the caller must test for before looking at the
// status bits.
uint32_t write(Element& c, int32_t cls) {
    EEL_OBJECT* e = c.e;
    const uint8_t flag = FlagByte(e);
    uint8_t* b = nullptr;
    switch (cls) {
    case EEL_CLASS_GROUP: {
        if (!(b = Body(c.w, 4))) return kStatusNoBuffer;
        b[0] = flag, b[1] = GroupFlagByte(e->u.group.groupFlags);
        const uint32_t t = e->type;
        // The body carries the kind of group while the record number stays 1400: type 13 is
        // written as 1402 inside a 1400 record, and types without a kind of their own get 1400.
        vf::Put16(b + 2, t == 2 ? 1403 : t == 13 ? 1402 : t == 102 ? 1404 : 1400);
        // The head must precede the members. If it fails, neither members nor an end record
        // follow, since no group was opened.
        if (uint32_t r = PutRecord(c, 1400, 4)) return r;
        return members(c, EEL_FILTER_OWN_LIVE, vf::kRecEndMembers);
    }
    case EEL_CLASS_PATH: {
        const EEL_PATH& p = e->u.path;
        // The count is used only when the array exists, so a null pointer with a stale count is
        // treated as no points. The other cases guard their arrays in the same way.
        const size_t n = p.points ? p.pointCount : 0;
        if (!(b = Body(c.w, 26 + 8 * n))) return kStatusNoBuffer;
        b[0] = uint8_t(n), b[1] = uint8_t(p.outlineMode);
        vf::Put32(b + 2, uint32_t(Thousandths(p.factor)));
        vf::Put32(b + 6, style(c, p.rendererWord, 12));
        vf::Put32(b + 10, style(c, p.open3, 9));
        vf::Put32(b + 14, style(c, p.open4, 9));
        vf::Put32(b + 18, style(c, p.styleNumber, 13));
        b[22] = flag;
        extra(c, b + 23, p.points, n);
        // These three bytes follow the points, so their place depends on n: with 2 points the
        // points fill 23 to 38, the bytes land at 39 to 41, and the record is 42 bytes long.
        b[23 + 8 * n] = uint8_t(p.field), b[24 + 8 * n] = uint8_t(p.open1), b[25 + 8 * n] = uint8_t(p.open2);
        if (uint32_t r = PutRecord(c, 602, uint32_t(26 + 8 * n))) return r;
        return members(c, 0x7A3C, vf::kRecEndPath);
    }
    case EEL_CLASS_LINE: {
        const EEL_LINE& l = e->u.line;
        const size_t n = l.extraPoints ? l.extraPointCount : 0;
        // The number of extra points is stored in a single byte at 29, so a line with more than
        // 255 is refused instead of being written with a wrapped count.
        if (n > 255) return kStatusNoBuffer;
        const uint32_t p = pen(c, l.line.width, l.line.colour, l.line.lineStyle, l.line.lineFlags, l.penNumber, l.dashScale);
        if (!(b = Body(c.w, 30 + 8 * n))) return kStatusNoBuffer;
        PutPoint(b, l.start, c.x0, c.y0);
        PutPoint(b + 8, l.end, c.x0, c.y0);
        vf::Put32(b + 16, p);
        vf::Put32(b + 20, style(c, l.rendererWord, 10));
        vf::Put32(b + 24, style(c, l.open1, 9));
        b[28] = flag, b[29] = uint8_t(n);
        extra(c, b + 30, l.extraPoints, n);
        return PutRecord(c, 10, uint32_t(30 + 8 * n));
    }
    case EEL_CLASS_ARC: {
        const EEL_ARC& a = e->u.arc;
        const size_t n = a.extraPoints ? a.extraPointCount : 0;
        const uint32_t p = pen(c, a.line.width, a.line.colour, a.line.lineStyle, a.line.lineFlags, a.penNumber, a.dashScale);
        if (!(b = Body(c.w, 41 + 8 * n))) return kStatusNoBuffer;
        // One flag word is split over two bytes: bits 2 and 3 go here, bits 0 and 1 to byte 26. An
        // arcFlags of 9 gives 2 here and 1 there.
        b[0] = flag, b[1] = uint8_t((a.arcFlags >> 2) & 3);
        PutPoint(b + 2, a.centre, c.x0, c.y0);
        // Radii are lengths, so they are written directly and not moved by the origin as the
        // centre is.
        vf::Put32(b + 10, uint32_t(a.radius.x));
        vf::Put32(b + 14, uint32_t(a.radius.y));
        vf::Put32(b + 18, uint32_t(a.startAngle));
        vf::Put32(b + 22, uint32_t(a.endAngle));
        b[26] = uint8_t(a.arcFlags & 3);
        vf::Put32(b + 27, style(c, a.rendererWord, 11));
        vf::Put32(b + 31, style(c, a.open1, 9));
        vf::Put32(b + 35, p);
        vf::Put16(b + 39, uint16_t(n));
        extra(c, b + 41, a.extraPoints, n);
        return PutRecord(c, 1030, uint32_t(41 + 8 * n));
    }
    case EEL_CLASS_ELLIPSE: {
        const EEL_ELLIPSE& el = e->u.ellipse;
        const size_t n = el.extraPoints ? el.extraPointCount : 0;
        // The ellipse style is 56 bytes and also holds the rotation and the extra point mode. The
        // start and end angles go into the record, so ellipses differing only in those can share a
        // style.
        uint8_t s[56] = {};
        putMeasStyle(s, el.area.width);
        memcpy(s + 16, &el.area.lineColour, 4);
        memcpy(s + 20, &el.area.fillColour, 4);
        memcpy(s + 24, &el.area.lineStyle, 4);
        memcpy(s + 28, &el.area.areaFlags, 4);
        const uint32_t hatch = el.hatchStyle & 0xFFFF, mode = el.extraPointMode & 3;
        memcpy(s + 32, &hatch, 4);
        s[36] = s[37] = 0xFF;
        memcpy(s + 40, &el.rotation, 4);
        memcpy(s + 44, &mode, 4);
        const uint32_t st = pool(c, 6, s, sizeof s);
        if (!(b = Body(c.w, 46 + 8 * n))) return kStatusNoBuffer;
        b[0] = flag;
        PutPoint(b + 1, el.centre, c.x0, c.y0);
        PutPoint(b + 9, el.corner, c.x0, c.y0);
        static constexpr uint32_t kTypes[] = {14, 67, 66, 91, 90, 75, 83, 99, 74, 82, 98};
        // Types outside the table are written as plain 110. Otherwise the kind is 111 plus the
        // position in the table, so type 67 at index 1 becomes 112; reordering the table would
        // change the file's numbers.
        uint16_t kind = 110;
        for (uint16_t i = 0; i < 11; ++i)
            if (kTypes[i] == e->type) kind = uint16_t(111 + i);
        vf::Put16(b + 17, kind);
        vf::Put32(b + 19, uint32_t(el.startAngle));
        vf::Put32(b + 23, uint32_t(el.endAngle));
        b[27] = el.openByte;
        vf::Put32(b + 28, st);
        vf::Put32(b + 32, style(c, el.rendererWord, 12));
        vf::Put32(b + 36, style(c, el.open1, 9));
        vf::Put32(b + 40, style(c, el.open2, 9));
        vf::Put16(b + 44, uint16_t(n));
        extra(c, b + 46, el.extraPoints, n);
        return PutRecord(c, 110, uint32_t(46 + 8 * n));
    }
    case EEL_CLASS_ARROW: {
        const EEL_ARROW& a = e->u.arrow;
        const uint32_t p = pen(c, a.width, a.colour, a.lineStyle, a.arrowFlags, a.penNumber, a.dashScale);
        if (!(b = Body(c.w, 54))) return kStatusNoBuffer;
        const uint32_t f = a.arrowFlags;
        // Each pair of flag bits is reduced to one bit telling whether either is set. Flags of
        // 0x2800 hit the first two pairs and give 3.
        b[0] = flag, b[1] = uint8_t(((f & 0x6000) ? 1 : 0) | ((f & 0x1800) ? 2 : 0) | ((f & 0x18000) ? 4 : 0));
        const EEL_POINT pts[6] = {a.tail, a.tip, a.tailWings[0], a.tailWings[1], a.tipWings[0], a.tipWings[1]};
        // Only the tail and tip are moved by the origin. The four wing points are passed an origin
        // of 0, so they keep their stored values.
        for (int i = 0; i < 6; ++i) PutPoint(b + 2 + 8 * i, pts[i], i < 2 ? c.x0 : 0, i < 2 ? c.y0 : 0);
        vf::Put32(b + 50, p);
        return PutRecord(c, 1040, 54);
    }
    case EEL_CLASS_POLYLINE: {
        const EEL_POLYLINE& pl = e->u.polyline;
        const size_t count = pl.points ? pl.pointCount : 0;
        const size_t m = pl.extraPoints ? pl.extraPointCount : 0;
        // The count has to fit the 16-bit field below as well as the writer's own limit. Testing
        // before the pen is made keeps a refused polyline from adding a style.
        if (count > 0xFFFF || count > kMaxPoints) return kStatusNoBuffer;
        const uint32_t p = pen(c, pl.line.width, pl.line.colour, pl.line.lineStyle, pl.line.lineFlags, pl.penNumber, pl.dashScale);
        if (!(b = Body(c.w, 23 + 8 * m))) return kStatusNoBuffer;
        b[0] = flag;
        vf::Put16(b + 1, uint16_t(count));
        const uint32_t t = e->type, f = pl.polylineFlags;
        vf::Put16(b + 5, t == 17 ? 22 : t == 18 ? 23 : t == 19 ? 24 : 20);
        // Two 3-bit fields of the flags, bits 6 to 8 and bits 9 to 11: flags of 0x440 give 1 and
        // 2.
        b[7] = uint8_t((f >> 6) & 7), b[8] = uint8_t((f >> 9) & 7);
        vf::Put32(b + 9, p);
        vf::Put32(b + 13, style(c, pl.rendererWord, 10));
        vf::Put32(b + 17, style(c, pl.open3, 9));
        vf::Put16(b + 21, uint16_t(m));
        extra(c, b + 23, pl.extraPoints, m);
        // A polyline is three records in a fixed order: this head with the count, the points
        // themselves, then the wings. A failure in one leaves the later ones unwritten.
        if (uint32_t r = PutRecord(c, 20, uint32_t(23 + 8 * m))) return r;
        if (uint32_t r = PointsRecord(c, 21, pl.points, count)) return r;
        // A fresh body is requested, because the head has been sent and the points record was
        // written in between.
        if (!(b = Body(c.w, 33))) return kStatusNoBuffer;
        b[0] = uint8_t(((f & 0x0C) ? 1 : 0) | ((f & 0x03) ? 2 : 0) | ((f & 0x30) ? 4 : 0));
        // End wings fill bytes 1 to 16 and start wings 17 to 32, giving the 33 bytes with the
        // leading flag byte. As with arrows, the wings are written without the origin.
        for (int i = 0; i < 2; ++i) {
            vf::Put32(b + 1 + 8 * i, uint32_t(pl.endWings[i].x));
            vf::Put32(b + 5 + 8 * i, uint32_t(pl.endWings[i].y));
            vf::Put32(b + 17 + 8 * i, uint32_t(pl.startWings[i].x));
            vf::Put32(b + 21 + 8 * i, uint32_t(pl.startWings[i].y));
        }
        return PutRecord(c, 2302, 33);
    }
    case EEL_CLASS_POLYGON: {
        const EEL_POLYGON& pg = e->u.polygon;
        const size_t count = pg.points ? pg.pointCount : 0;
        const size_t k = pg.partSizes ? pg.partCount : 0;
        const size_t m = pg.extraPoints ? pg.extraPointCount : 0;
        // Point and part counts are both stored in 16 bits, so larger ones are refused here,
        // before the area style is pooled.
        if (count > 0xFFFF || count > kMaxPoints || k > 0xFFFF) return kStatusNoBuffer;
        const uint32_t fill = area(c, pg.area, pg.fillRule, pg.curveFlags, pg.hatchStyle, pg.open2);
        if (!(b = Body(c.w, 33 + 2 * k + 8 * m))) return kStatusNoBuffer;
        b[0] = flag;
        b[1] = uint8_t(((pg.curveFlags & 3) ? 1 : 0) | ((pg.curveFlags & 0x30) ? 2 : 0));
        vf::Put16(b + 2, uint16_t(count));
        static constexpr uint32_t kTypes[][2] = {{3, 102}, {65, 103}, {68, 104}, {89, 105}, {92, 106}, {76, 122},
                                                 {84, 123}, {100, 124}, {73, 125}, {81, 126}, {97, 127}};
        // A type missing from the table keeps 100. The table pairs each type with its number
        // explicitly, because the numbers do not run on from one another: 65 gives 103 but 76
        // gives 122.
        uint16_t kind = 100;
        for (const auto& t : kTypes)
            if (t[0] == e->type) kind = uint16_t(t[1]);
        vf::Put16(b + 4, kind);
        vf::Put16(b + 6, uint16_t(k));
        vf::Put16(b + 8, uint16_t(m));
        vf::Put16(b + 10, uint16_t(pg.hatchStyle));
        vf::Put32(b + 12, fill);
        vf::Put32(b + 16, style(c, pg.rendererWord, 12));
        vf::Put32(b + 20, style(c, pg.open5, 9));
        vf::Put32(b + 24, style(c, pg.open6, 9));
        b[28] = pg.clipMode, b[29] = uint8_t(pg.extraPointMode & 3);
        vf::Put16(b + 30, uint16_t(pg.open3));
        // Bits 2 and 3 of the curve flags move down to bits 0 and 1, and 0x10 is added when the
        // two lowest bits are clear. A value of 8 gives 0x12, while 9 gives 2.
        b[32] = uint8_t(((pg.curveFlags >> 2) & 3) | ((pg.curveFlags & 3) ? 0 : 0x10));
        // Part sizes come first, two bytes each, and the extra points start right behind them:
        // with 3 parts they begin at byte 39.
        for (size_t i = 0; i < k; ++i) vf::Put16(b + 33 + 2 * i, pg.partSizes[i]);
        extra(c, b + 33 + 2 * k, pg.extraPoints, m);
        if (uint32_t r = PutRecord(c, 100, uint32_t(33 + 2 * k + 8 * m))) return r;
        return PointsRecord(c, 101, pg.points, count);
    }
    case EEL_CLASS_TEXT: {
        const EEL_TEXT& t = e->u.text;
        // The scan runs one byte past the limit, so a result of kWorkBuffer + 1 means too long
        // without walking the rest of the string.
        const size_t n = t.text ? strnlen(t.text, kWorkBuffer + 1) : 0;
        // Missing or empty text counts as success and writes nothing. Leaving before `textStyle`
        // means it adds no style and notes no font.
        if (n == 0) return 0;
        if (n > kWorkBuffer) return kStatusNoBuffer;
        const uint32_t st = textStyle(c, t.parms);
        // One record a line, at most 50; each line keeps the text's anchor, the reader
        // placing the lines by the style's height.
        const char* s = t.text;
        uint32_t status = 0;
        // An empty line in the middle still gets its record, with length 0, while a newline at the
        // very end adds none: "ab\n\ncd\n" gives lengths 2, 0 and 2. A failed record ends the loop
        // and its status is returned.
        for (int line = 0; line < 50 && *s && !status; ++line) {
            const char* stop = strchr(s, '\n');
            const size_t L = stop ? size_t(stop - s) : strlen(s);
            // The line's length is 16 bits: a longer line refuses the text, never cut.
            if (L > 0xFFFF || !(b = Body(c.w, 33 + L, kWorkBuffer))) return kStatusNoBuffer;
            PutPoint(b + 16, t.anchor, c.x0, c.y0);
            b[28] = flag;
            vf::Put16(b + 29, uint16_t(st));
            vf::Put16(b + 31, uint16_t(L));
            memcpy(b + 33, s, L);
            status = PutRecord(c, 1405, uint32_t(33 + L));
            // The last line has no newline, so the loop must end before `stop` is used to step on.
            if (!stop) break;
            s = stop + 1;
        }
        return status;
    }
    case EEL_CLASS_ANNOTATION: {
        const EEL_ANNOTATION& a = e->u.annotation;
        const size_t n = a.text ? strnlen(a.text, kWorkBuffer + 1) : 0;
        // As with plain text, an annotation without text is dropped silently, before its style is
        // pooled.
        if (n == 0) return 0;
        if (n > kWorkBuffer) return kStatusNoBuffer;
        const uint32_t st = textStyle(c, a.parms);
        if (!(b = Body(c.w, 16))) return kStatusNoBuffer;
        b[0] = flag, b[1] = uint8_t(a.customIcon), b[2] = uint8_t(a.iconSlot), b[3] = uint8_t(a.iconSize);
        vf::Put32(b + 4, st);
        PutPoint(b + 8, a.anchor, c.x0, c.y0);
        // Unlike plain text, an annotation's text is not split at newlines; it follows whole in
        // one call after this head.
        if (uint32_t r = PutRecord(c, 1210, 16)) return r;
        return BytesRecord(c, 1211, a.text, n);
    }
    case EEL_CLASS_PASTE: {
        const EEL_PASTE& p = e->u.paste;
        if (!(b = Body(c.w, 27))) return kStatusNoBuffer;
        PutMer(b, p.rect, c.x0, c.y0);
        vf::Put16(b + 16, uint16_t(p.rotation));
        b[18] = uint8_t(p.rop & 7), b[19] = flag;
        vf::PutColour3(b + 20, p.colour);
        b[23] = uint8_t(p.rop2 & 7);
        vf::PutColour3(b + 24, p.colour2);
        // The head holds placement, rotation, rops and colours; the picture itself follows as a
        // stream, and only if the head was written.
        if (uint32_t r = PutRecord(c, 2300, 27)) return r;
        return PasteStream(c, 2301, true);
    }
    case EEL_CLASS_ICON: {
        if (!(b = Body(c.w, 11))) return kStatusNoBuffer;
        PutPoint(b, e->u.icon.anchor, c.x0, c.y0);
        b[8] = uint8_t(e->u.icon.iconValue);
        // The record number is 500 for both kinds of icon; this word in the body tells type 24
        // from the others.
        vf::Put16(b + 9, e->type == 24 ? 500 : 128);
        return PutRecord(c, 500, 11);
    }
    case EEL_CLASS_HOTSPOT: {
        const EEL_HOTSPOT& hs = e->u.hotspot;
        const size_t n = hs.data ? hs.dataSize : 0;
        // The size is checked before the head is written, so oversized data leaves no head behind
        // without its data.
        if (n > kWorkBuffer || !(b = Body(c.w, 24))) return kStatusNoBuffer;
        vf::Put32(b, uint32_t(n));
        b[16] = uint8_t(hs.open1 & 7);
        if (uint32_t r = PutRecord(c, 600, 24)) return r;
        return BytesRecord(c, 601, hs.data, n);
    }
    case EEL_CLASS_METAFILE: {
        const EEL_METAFILE& m = e->u.metafile;
        const size_t n = m.bits ? m.bitsSize : 0;
        if (!(b = Body(c.w, 32))) return kStatusNoBuffer;
        PutMer(b, m.placement, c.x0, c.y0);
        vf::Put32(b + 16, uint32_t(n));
        vf::Put32(b + 20, m.kind);
        vf::Put32(b + 24, m.mappingMode);
        vf::Put16(b + 28, uint16_t(m.rotation));
        b[30] = uint8_t(m.open1), b[31] = uint8_t(m.open2);
        if (uint32_t r = PutRecord(c, 1008, 32)) return r;
        // The bits go from the element straight to the record writer without passing through the
        // work buffer, so kWorkBuffer does not limit them here.
        return vxwrite_WriteRecord(c.w.h, 1009, c.sub, uint32_t(n), m.bits);
    }
    case EEL_CLASS_CLOUD: {
        const EEL_CLOUD& k = e->u.cloud;
        if (!(b = Body(c.w, 16))) return kStatusNoBuffer;
        PutMeas(b + 1, b + 5, k.width);
        b[6] = uint8_t(k.lineStyle), b[7] = uint8_t(k.areaFlags & 0xF);
        vf::PutColour3(b + 8, k.lineColour);
        vf::PutColour3(b + 11, k.fillColour);
        vf::Put16(b + 14, k.penNumber);
        if (uint32_t r = PutRecord(c, 202, 16)) return r;
        // The four corners are passed as two pairs, the second starting at corner 2, because the
        // helper takes two arrays; the crossout below passes its two strokes the same way.
        return FourPointsRecord(c, 203, k.corners, k.corners + 2);
    }
    case EEL_CLASS_CROSSOUT: {
        const EEL_CROSSOUT& x = e->u.crossout;
        if (!(b = Body(c.w, 17))) return kStatusNoBuffer;
        PutMeas(b, b + 4, x.line.width);
        b[5] = uint8_t(x.line.lineStyle);
        vf::PutColour3(b + 7, x.line.colour);
        vf::Put16(b + 13, uint16_t(x.open1[0]));
        // The line flags are split at bit 3: 0x1A gives 2 in byte 15 and 3 in byte 16.
        b[15] = uint8_t(x.line.lineFlags & 7), b[16] = uint8_t(x.line.lineFlags >> 3);
        if (uint32_t r = PutRecord(c, 204, 17)) return r;
        return FourPointsRecord(c, 205, x.stroke1, x.stroke2);
    }
    case EEL_CLASS_DIAMOND: {
        const EEL_DIAMOND& d = e->u.diamond;
        const uint32_t st = area(c, d.area, d.fillRule, d.curveFlags, d.hatchStyle, d.open2);
        if (!(b = Body(c.w, 70))) return kStatusNoBuffer;
        b[0] = flag, b[1] = d.clipMode;
        vf::Put32(b + 2, st);
        // Corners take bytes 6 to 37 when they exist. The record is 70 bytes long either way.
        for (int i = 0; d.corners && i < 4; ++i) PutPoint(b + 6 + 8 * i, d.corners[i], c.x0, c.y0);
        return PutRecord(c, 207, 70);
    }
    default: return ~0u;
    }
}

} // namespace

// Writes one element, at the top level or inside a group or path. Returning 0 covers both written
// and deliberately skipped, so a caller's walk continues in either case.
uint32_t vxwrite_WriteElement65(Writer& w, EEL_OBJECT* e, int32_t x0, int32_t y0) {
    if (!e) return 0;
    // Elements on a level switched off are left out; unlevelled ones are written.
    EEL_EDTDESC* d = nullptr;
    // Levels are found through the layer's edit data. If the layer, its data or the descriptor is
    // missing, the level test is skipped and the element can still be written.
    if (auto* data = w.layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(w.layer, DOC_PROP_EDIT_DATA)) : nullptr)
        d = EEL_GetEdtDesc(data);
    // An attribute of 0xFFFF means no level. Others index the level array, so they are checked
    // against its count and for an empty slot before use.
    if (d && d->cadLayers && e->attribute != 0xFFFF && e->attribute < d->cadLayerCount && d->cadLayers[e->attribute]) {
        auto* level = static_cast<const EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[e->attribute], __FILE__, __LINE__));
        // Skipping a group or path here drops its contents too, because its members are reached
        // only through `write`.
        if (level && (level->visible != 1 || level->property50 == 1)) return 0;
    }
    if (!EEL_FLAG_VIS(e->flags)) return 0;
    const int32_t cls = EGF_GetObjectClass(e);
    // Formatted text, regions and viewports go to their own writers before an Element is set up,
    // so the logging and flag clearing below do not apply to them.
    if (cls == EEL_CLASS_FTEXT) return WriteFormatted(w, e, x0, y0, true);
    if (cls == EEL_CLASS_REGION || cls == EEL_CLASS_VIEWPORT) return vxwrite_WriteElement(w, e, x0, y0);
    Element c{w, e, x0, y0, e->attribute};
    const uint32_t status = write(c, cls);
    // This test has to come first: ~0u has all its low bits set and would otherwise be taken for a
    // failure. An unknown type is logged and skipped, and the layer goes on.
    if (status == ~0u) {
        Log(kMsgUnknown, VXLPARAM(e->type));
        return 0;
    }
    if (status & 0xFFF) {
        MSG_LogMsg_Named(-1, kMsgEntity, VXLPARAM(KindName(cls)), 0, "vxwrite", __LINE__);
        if (status & kStatusNoBuffer) Log(kMsgEntities);
    } else {
        // Two flag bits are cleared on the element itself, and only after it was written, so a
        // failed element keeps them. For a group this happens after all its members are done.
        e->flags &= ~0xC00u;
    }
    return status;
}

// Writes a whole layer: head, tables, elements, end record. The first failure stops the elements,
// and the status goes back to the caller.
uint32_t vxwrite_WriteLayer65(OBJ_Object* layer, OBJ_Object* h, VxStyleTables* tables) {
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    if (!d || !d->root) return kStatusNoEditData;
    Writer w;
    w.layer = layer, w.h = h;
    w.map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    w.view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));
    // Source and target are the same tables, so style numbers already held by elements and styles
    // pooled during the walk end up in one set of lists.
    w.source = tables, w.target = tables;
    if (w.view) EEL_CompactList(w.view);
    const char type = vf::TypeOfLayerKind(int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND)));
    uint32_t status = vxwrite_WriteLayerHead(w, type ? vf::TaggedTypeOf(type) : 0, vf::kVersionStyles, 0);
    auto* buffer = static_cast<uint8_t*>(RMM_AllocName(1, kWorkBuffer, VX_HERE));
    // A failed allocation gives a capacity of 0 and is turned into a status only after the head
    // and tables have been tried; that status then keeps the element loop from starting.
    w.buffer = buffer, w.capacity = buffer ? kWorkBuffer : 0;
    if (!status) status = vxwrite_WriteLayerTables(w, true);
    if (!status && !buffer) status = uint32_t(kNoMemory);
    EEL_OBJECT* cursor = nullptr;
    // Only the root's own objects are walked, since groups and paths write their members
    // themselves. Top-level elements get an origin of 0, 0.
    while (!status && EEL_GetNextObject(d->root, &cursor, EEL_FILTER_OWN_LIVE) && cursor) {
        status |= vxwrite_WriteElement65(w, cursor, 0, 0);
        if (status & 0xFFF) Log(kMsgEntities);
        if (status & 0xFFF) break;
    }
    // The end record is written only when none of the low 12 status bits is set, so a layer that
    // failed is left without its end mark. If the end record itself fails, that is reported as
    // kStatusShort.
    if (!(status & 0xFFF) && vxwrite_WriteRecord(h, vf::kRecEnd, 0, 0, nullptr)) status |= kStatusShort;
    if (buffer) RMM_Free(buffer);
    return status;
}
