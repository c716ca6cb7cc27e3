// The writer of the engine's own vector file, element records of the main dialect: one
// element (and a group's or path's members) as records. A record is checked against its
// buffer before it is built; a count its field cannot hold refuses the element.
#include "vxwrite.h"
#include "vxformat.h"

#include "vx/msg.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vxwrite;
namespace vf = vxformat;

namespace {


// A null array writes nothing, so callers set their count to 0 in that case and the space they
// reserve agrees with what is filled here. Each point takes 8 bytes and is placed relative to the
// element's origin.
void putExtra(Element& c, uint8_t* at, const EEL_POINT* p, size_t n) {
    for (size_t i = 0; p && i < n; ++i) PutPoint(at + 8 * i, p[i], c.x0, c.y0);
}

// The four fields start as the empty marker, so a box the library does not fill goes out as empty
// instead of as stack contents. Group, text, annotation, icon and metafile use the rectangle
// stored in the element instead.
EEL_MER mer(Element& c) {
    EEL_MER m{EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY};
    EEL_GetObjectMer(c.e, &m, c.w.map);
    return m;
}

// Translates a style number from the document's tables to the file's. The kind passed goes with
// the caller: 10 for line and polyline, 11 for arc, 12 for ellipse, polygon and a path's renderer
// word, 13 for a path's style number, 9 for the open words.
uint32_t style(Element& c, uint32_t number, int32_t kind) {
    return uint32_t(vxwrite_CopyStyle(int32_t(number), kind, c.w.source, c.w.target));
}

// Fills bytes 16 to 29 of a head whose first 16 bytes hold the rectangle. Byte 25 is left at the
// zero Body gave it. The arrow relies on this running first, because it then replaces the colour
// bytes.
void penBlock(Element& c, uint8_t* b, const EEL_MEAS& width, uint32_t colour, uint32_t lineStyle, uint32_t flags) {
    b[16] = 0xFF;
    PutMeas(b + 17, b + 21, width);
    // The flags are split over two bytes: the low three bits here, the next eight after them.
    // Flags of 0x2D give 5 in byte 23 and 5 in byte 24.
    b[22] = uint8_t(lineStyle);
    b[23] = uint8_t(flags & 7);
    b[24] = uint8_t(flags >> 3);
    b[26] = FlagByte(c.e);
    vf::PutColour3(b + 27, colour);
}

// Writes the members between a head the caller has already put and the closing record `end`. A
// member that is itself a group or path comes back here through vxwrite_WriteElement, so nesting
// needs no separate handling.
uint32_t members(Element& c, EEL_OBJECT* container, uint32_t filter, uint16_t end) {
    uint32_t status = 0;
    EEL_OBJECT* cursor = nullptr;
    // A failing member leaves the loop by break, not by return, so the depth is lowered again on
    // that route too.
    ++c.w.depth;
    while (EEL_GetNextObject(container, &cursor, filter) && cursor) {
        // One step along the next group's chain is taken per member written here, and the pointer
        // becomes null at the chain's end, which stops the prefetching. Two adjacent 64-byte
        // blocks are requested for each record.
        if (const EEL_OBJECT* a = c.w.ahead) {
            c.w.ahead = a = a->next;
            if (a) {
                __builtin_prefetch(a);
                __builtin_prefetch(reinterpret_cast<const char*>(a) + 64);
            }
        }
        status |= vxwrite_WriteElement(c.w, cursor, c.x0, c.y0);
        // Only the low twelve bits count as failure. Higher bits are gathered into the result
        // without stopping the loop.
        if (status & 0xFFF) break;
    }
    --c.w.depth;
    // The group is closed even after a member failed, so what is written stays framed.
    return status | vxwrite_WriteRecord(c.w.h, end, c.sub, 0, nullptr);
}

// A group is a 69-byte head, its members' own records and an end record. The rectangle is the one
// stored in the group, not one computed from the members.
uint32_t group(Element& c) {
    const EEL_GROUP& g = c.e->u.group;
    uint8_t* b = Body(c.w, 69);
    if (!b) return kStatusNoBuffer;
    PutMer(b, g.mer, c.x0, c.y0);
    b[16] = FlagByte(c.e);
    b[17] = GroupFlagByte(g.groupFlags);
    // At most 40 bytes are taken, filling bytes 18 to 57 at the longest; byte 58 then ends the
    // name even when all 40 are used.
    if (g.name) memcpy(b + 18, g.name, strnlen(g.name, 40));
    b[58] = 0;
    const uint32_t t = c.e->type;
    // The record code is 1400 for each group; this word tells the kinds apart, with 1400 again for
    // types not named here.
    vf::Put16(b + 67, t == 2 ? 1403 : t == 13 ? 1402 : t == 102 ? 1404 : 1400);
    // The head has to be put before the members are visited, since they build their records
    // through the same Writer. If it fails, neither members nor an end record follow.
    if (uint32_t r = PutRecord(c, 1400, 69)) return r;
    return members(c, c.e, EEL_FILTER_OWN_LIVE, vf::kRecEndMembers);
}

// The path's points sit inside its head record, and its member elements follow as records of their
// own up to the path's end record.
uint32_t path(Element& c) {
    const EEL_PATH& p = c.e->u.path;
    const size_t n = p.points ? p.pointCount : 0;
    uint8_t* b = Body(c.w, 26 + 8 * n);
    if (!b) return kStatusNoBuffer;
    b[0] = uint8_t(n);
    b[1] = uint8_t(p.outlineMode);
    vf::Put32(b + 2, uint32_t(Thousandths(p.factor)));
    vf::Put32(b + 6, style(c, p.rendererWord, 12));
    vf::Put32(b + 10, style(c, p.open3, 9));
    vf::Put32(b + 14, style(c, p.open4, 9));
    vf::Put32(b + 18, style(c, p.styleNumber, 13));
    b[22] = FlagByte(c.e);
    putExtra(c, b + 23, p.points, n);
    // These three bytes come after the points, so their place moves with the count: with 4 points
    // the points fill bytes 23 to 54, and these go to 55, 56 and 57 of a 58-byte record.
    b[23 + 8 * n] = uint8_t(p.field), b[24 + 8 * n] = uint8_t(p.open1), b[25 + 8 * n] = uint8_t(p.open2);
    if (uint32_t r = PutRecord(c, 602, uint32_t(26 + 8 * n))) return r;
    return members(c, c.e, 0x7A3C, vf::kRecEndPath);
}

uint32_t line(Element& c) {
    const EEL_LINE& l = c.e->u.line;
    const size_t n = l.extraPoints ? l.extraPointCount : 0;
    // The count is stored in the single byte 59, so 256 or more extra points refuse the line
    // before anything is built. With 2 points the record is 61 + 16 = 77 bytes.
    if (n > 255) return kStatusNoBuffer;
    uint8_t* b = Body(c.w, 61 + 8 * n);
    if (!b) return kStatusNoBuffer;
    PutMer(b, mer(c), c.x0, c.y0);
    penBlock(c, b, l.line.width, l.line.colour, l.line.lineStyle, l.line.lineFlags);
    PutPoint(b + 35, l.start, c.x0, c.y0);
    PutPoint(b + 43, l.end, c.x0, c.y0);
    vf::Put32(b + 51, style(c, l.rendererWord, 10));
    vf::Put32(b + 55, style(c, l.open1, 9));
    b[59] = uint8_t(n);
    putExtra(c, b + 61, l.extraPoints, n);
    return PutRecord(c, 10, uint32_t(61 + 8 * n));
}

uint32_t arc(Element& c) {
    const EEL_ARC& a = c.e->u.arc;
    const size_t n = a.extraPoints ? a.extraPointCount : 0;
    if (n > 255) return kStatusNoBuffer;
    uint8_t* b = Body(c.w, 70 + 8 * n);
    if (!b) return kStatusNoBuffer;
    PutMer(b, mer(c), c.x0, c.y0);
    penBlock(c, b, a.line.width, a.line.colour, a.line.lineStyle, a.line.lineFlags);
    // The arc flags are split in two: bits 2 and 3 go here, into a byte penBlock does not touch,
    // and bits 0 and 1 go to byte 59. Flags of 9 give 2 here and 1 there.
    b[34] = uint8_t((a.arcFlags >> 2) & 3);
    PutPoint(b + 35, a.centre, c.x0, c.y0);
    // The radii are lengths, so they are written without the origin that PutPoint applies to the
    // centre.
    vf::Put32(b + 43, uint32_t(a.radius.x));
    vf::Put32(b + 47, uint32_t(a.radius.y));
    vf::Put32(b + 51, uint32_t(a.startAngle));
    vf::Put32(b + 55, uint32_t(a.endAngle));
    b[59] = uint8_t(a.arcFlags & 3);
    vf::Put32(b + 60, style(c, a.rendererWord, 11));
    vf::Put32(b + 64, style(c, a.open1, 9));
    b[68] = uint8_t(n);
    putExtra(c, b + 70, a.extraPoints, n);
    return PutRecord(c, 1030, uint32_t(70 + 8 * n));
}

// The position in the table is the result: type 14 gives 111, type 98 gives 121, and a type not
// listed gives 110. Reordering the entries or inserting one before the end would change the
// numbers written for existing types.
uint16_t ellipseKind(uint32_t t) {
    static constexpr uint32_t kTypes[] = {14, 67, 66, 91, 90, 75, 83, 99, 74, 82, 98};
    for (uint16_t i = 0; i < 11; ++i)
        if (kTypes[i] == t) return uint16_t(111 + i);
    return 110;
}

uint32_t ellipse(Element& c) {
    const EEL_ELLIPSE& el = c.e->u.ellipse;
    const size_t n = el.extraPoints ? el.extraPointCount : 0;
    // The count needs no check of its own. Body refuses a head above 80000 bytes, which allows at
    // most 9988 points, well within the 16-bit field at byte 86.
    uint8_t* b = Body(c.w, 90 + 8 * n);
    if (!b) return kStatusNoBuffer;
    PutMer(b, mer(c), c.x0, c.y0);
    b[16] = 0xFF;
    PutMeas(b + 17, b + 21, el.area.width);
    b[22] = uint8_t(el.area.lineStyle);
    b[26] = uint8_t(el.area.areaFlags & 0xF);
    b[28] = 0xFF;
    // The rotation is written twice: divided by 100000 in this short field, and whole at byte 70.
    // A value of 4500000 gives 45 here.
    vf::Put16(b + 30, uint16_t(el.rotation / 100000));
    b[32] = FlagByte(c.e);
    vf::PutColour3(b + 33, el.area.lineColour);
    vf::PutColour3(b + 36, el.area.fillColour);
    PutPoint(b + 41, el.centre, c.x0, c.y0);
    PutPoint(b + 49, el.corner, c.x0, c.y0);
    vf::Put16(b + 57, ellipseKind(c.e->type));
    vf::Put16(b + 59, uint16_t(el.hatchStyle));
    vf::Put32(b + 62, uint32_t(el.startAngle));
    vf::Put32(b + 66, uint32_t(el.endAngle));
    vf::Put32(b + 70, uint32_t(el.rotation));
    vf::Put32(b + 74, style(c, el.rendererWord, 12));
    vf::Put32(b + 78, style(c, el.open1, 9));
    vf::Put32(b + 82, style(c, el.open2, 9));
    vf::Put16(b + 86, uint16_t(n));
    putExtra(c, b + 88, el.extraPoints, n);
    b[88 + 8 * n] = el.openByte;
    b[89 + 8 * n] = uint8_t(el.extraPointMode & 3);
    return PutRecord(c, 110, uint32_t(90 + 8 * n));
}

// The arrow has no extra points, so its head is a fixed 83 bytes and no second record follows.
uint32_t arrow(Element& c) {
    const EEL_ARROW& a = c.e->u.arrow;
    uint8_t* b = Body(c.w, 83);
    if (!b) return kStatusNoBuffer;
    PutMer(b, mer(c), c.x0, c.y0);
    penBlock(c, b, a.width, a.colour, a.lineStyle, a.arrowFlags);
    const uint32_t f = a.arrowFlags;
    // This replaces the first colour byte penBlock wrote, and the colour is put again one byte
    // further on, so both lines must stay after that call. Each pair of flag bits sets one bit:
    // 0x2800 has a bit of 0x6000 and one of 0x1800, giving 3.
    b[27] = uint8_t(((f & 0x6000) ? 1 : 0) | ((f & 0x1800) ? 2 : 0) | ((f & 0x18000) ? 4 : 0));
    vf::PutColour3(b + 28, a.colour);
    PutPoint(b + 35, a.tail, c.x0, c.y0);
    PutPoint(b + 43, a.tip, c.x0, c.y0);
    // The wings are written as they stand, without the origin. The tail's two go to bytes 51 and
    // 59, the tip's to 67 and 75.
    for (int i = 0; i < 2; ++i) {
        vf::Put32(b + 51 + 8 * i, uint32_t(a.tailWings[i].x));
        vf::Put32(b + 55 + 8 * i, uint32_t(a.tailWings[i].y));
        vf::Put32(b + 67 + 8 * i, uint32_t(a.tipWings[i].x));
        vf::Put32(b + 71 + 8 * i, uint32_t(a.tipWings[i].y));
    }
    return PutRecord(c, 1040, 83);
}

// A polyline is two records: head 20 with the count and attributes, then 21 with the points
// themselves.
uint32_t polyline(Element& c) {
    const EEL_POLYLINE& p = c.e->u.polyline;
    const size_t count = p.points ? p.pointCount : 0;
    const size_t n = p.extraPoints ? p.extraPointCount : 0;
    // The point limits are tested before the head is built, because a refusal in PointsRecord
    // would come after the head and leave it without its points. kMaxPoints is 320000 / 8 = 40000,
    // so it is the tighter of the two limits on the count.
    if (count > 0xFFFF || count > kMaxPoints || n > 255) return kStatusNoBuffer;
    __builtin_prefetch(p.points);
    uint8_t* b = Body(c.w, 84 + 8 * n);
    if (!b) return kStatusNoBuffer;
    PutMer(b, mer(c), c.x0, c.y0);
    penBlock(c, b, p.line.width, p.line.colour, p.line.lineStyle, p.line.lineFlags);
    vf::Put16(b + 35, uint16_t(count));
    const uint32_t t = c.e->type;
    vf::Put16(b + 37, t == 17 ? 22 : t == 18 ? 23 : t == 19 ? 24 : 20);
    const uint32_t f = p.polylineFlags;
    // Any bit of a pair sets its result bit, while the two fields after it are copied as three-bit
    // values. Flags of 0x254 give 5 here, then 1 and 1.
    b[39] = uint8_t(((f & 0x0C) ? 1 : 0) | ((f & 0x03) ? 2 : 0) | ((f & 0x30) ? 4 : 0));
    b[40] = uint8_t((f >> 6) & 7);
    b[41] = uint8_t((f >> 9) & 7);
    for (int i = 0; i < 2; ++i) {
        vf::Put32(b + 42 + 8 * i, uint32_t(p.endWings[i].x));
        vf::Put32(b + 46 + 8 * i, uint32_t(p.endWings[i].y));
        // The end wings come first in the record, the start wings 16 bytes after them.
        vf::Put32(b + 58 + 8 * i, uint32_t(p.startWings[i].x));
        vf::Put32(b + 62 + 8 * i, uint32_t(p.startWings[i].y));
    }
    vf::Put32(b + 74, style(c, p.rendererWord, 10));
    vf::Put32(b + 78, style(c, p.open3, 9));
    b[82] = uint8_t(n);
    putExtra(c, b + 84, p.extraPoints, n);
    if (uint32_t r = PutRecord(c, 20, uint32_t(84 + 8 * n))) return r;
    return PointsRecord(c, 21, p.points, count);
}

// The kinds are not consecutive, so each type is paired with its number explicitly. A type not
// listed is written as 100.
uint16_t polygonKind(uint32_t t) {
    static constexpr struct {
        uint32_t type;
        uint16_t kind;
    } kKinds[] = {{3, 102}, {65, 103}, {68, 104}, {89, 105}, {92, 106}, {76, 122},
                  {84, 123}, {100, 124}, {73, 125}, {81, 126}, {97, 127}};
    for (const auto& k : kKinds)
        if (k.type == t) return k.kind;
    return 100;
}

uint32_t polygon(Element& c) {
    const EEL_POLYGON& p = c.e->u.polygon;
    const size_t count = p.points ? p.pointCount : 0;
    const size_t m = p.partSizes ? p.partCount : 0;
    const size_t k = p.extraPoints ? p.extraPointCount : 0;
    if (count > 0xFFFF || count > kMaxPoints || m > 0xFFFF) return kStatusNoBuffer;
    // The fixed part is 45 bytes before the part sizes, 18 between them and the extra points, and
    // 4 at the end. Two parts and one extra point make 67 + 4 + 8 = 79. Body's limit on this sum
    // also keeps the extra point count within its 16-bit field.
    const size_t length = 67 + 2 * m + 8 * k;
    __builtin_prefetch(p.points);
    uint8_t* b = Body(c.w, length);
    if (!b) return kStatusNoBuffer;
    PutMer(b, mer(c), c.x0, c.y0);
    b[16] = 0xFF;
    PutMeas(b + 17, b + 21, p.area.width);
    b[22] = uint8_t(p.area.lineStyle);
    b[25] = uint8_t(p.area.areaFlags >> 4);
    b[26] = uint8_t(p.area.areaFlags & 0xF);
    b[27] = uint8_t(p.fillRule & 1);
    b[28] = 0xFF;
    b[30] = FlagByte(c.e);
    vf::PutColour3(b + 31, p.area.lineColour);
    vf::PutColour3(b + 34, p.area.fillColour);
    // Bits 2 and 3 move down to the low two bits, and 0x10 is added when the low two flags are
    // both clear. Flags of 8 give 0x12, flags of 9 give 2.
    b[37] = uint8_t(((p.curveFlags >> 2) & 3) | ((p.curveFlags & 3) ? 0 : 0x10));
    vf::Put16(b + 39, uint16_t(count));
    vf::Put16(b + 41, polygonKind(c.e->type));
    vf::Put16(b + 43, uint16_t(m));
    for (size_t i = 0; i < m; ++i) vf::Put16(b + 45 + 2 * i, p.partSizes[i]);
    // From here on places depend on the part count, so they are counted from t. With two parts t
    // is byte 49, and with one extra point the closing four bytes begin at 75.
    uint8_t* t = b + 45 + 2 * m;
    vf::Put16(t, uint16_t(p.hatchStyle));
    t[2] = uint8_t(p.open2), t[3] = uint8_t(p.open2 >> 8);
    vf::Put32(t + 4, style(c, p.rendererWord, 12));
    vf::Put32(t + 8, style(c, p.open5, 9));
    vf::Put32(t + 12, style(c, p.open6, 9));
    vf::Put16(t + 16, uint16_t(k));
    putExtra(c, t + 18, p.extraPoints, k);
    t += 18 + 8 * k;
    t[0] = p.clipMode;
    t[1] = uint8_t(p.extraPointMode & 3);
    vf::Put16(t + 2, uint16_t(p.open3));
    if (uint32_t r = PutRecord(c, 100, uint32_t(length))) return r;
    return PointsRecord(c, 101, p.points, count);
}

// The text attributes both text records share, at their own places.
uint8_t textBits17(uint32_t f) { return uint8_t((f & 0x1F) | ((f >> 7) & 3) << 5); }

uint32_t text(Element& c) {
    const EEL_TEXT& t = c.e->u.text;
    // The scan stops one byte past the limit, which is enough to tell a text of exactly 320000
    // bytes, which is accepted, from a longer one, which is refused before its head is written.
    const size_t n = t.text ? strnlen(t.text, kWorkBuffer + 1) : 0;
    // An empty or missing text produces no records and counts as success.
    if (n == 0) return 0;
    if (n > kWorkBuffer) return kStatusNoBuffer;
    const EEL_TextParms& p = t.parms;
    uint8_t* b = Body(c.w, 154);
    if (!b) return kStatusNoBuffer;
    PutMer(b, t.mer, c.x0, c.y0);
    b[16] = 0xFF;
    // The low five flags keep their places and bits 7 and 8 move down to 5 and 6, so 0x185 becomes
    // 0x65.
    b[17] = textBits17(p.textFlags);
    PutMeas(b + 19, b + 18, p.height);
    // The record keeps only the height's unit. The units of the width and the two extra measures
    // land in this variable and are dropped.
    uint8_t unit = 0;
    PutMeas(b + 23, &unit, p.width);
    vf::Put16(b + 27, uint16_t(p.angle));
    b[29] = uint8_t(p.faceFlags);
    PutPoint(b + 30, t.anchor, c.x0, c.y0);
    // One byte longer than the stored name and zeroed, so the copy is terminated even when the
    // name fills its whole field.
    char face[EEL_FONTNAME_SIZE + 1] = {};
    memcpy(face, p.fontName, EEL_FONTNAME_SIZE);
    PutFontName(b + 38, face);
    b[119] = FlagByte(c.e);
    vf::PutColour3(b + 120, p.colour);
    vf::Put16(b + 128, uint16_t(p.charAngle));
    vf::Put16(b + 130, uint16_t(p.slant));
    b[132] = p.charset;
    PutMeas(b + 134, &unit, p.extra1);
    PutMeas(b + 140, &unit, p.extra2);
    b[138] = uint8_t((p.textFlags >> 10) & 3);
    b[139] = uint8_t((p.textFlags >> 12) & 3);
    b[144] = uint8_t((p.textFlags >> 14) & 7);
    b[145] = uint8_t((p.textFlags >> 21) & 7);
    b[146] = uint8_t(p.open1), b[147] = uint8_t(p.open2);
    vf::PutColour3(b + 148, p.colour2);
    b[152] = uint8_t(p.open3);
    if (uint32_t r = PutRecord(c, 200, 154)) return r;
    // The font is noted only once the head has been accepted, so a refused text adds nothing to
    // the file's font list.
    NoteFont(c.w, face);
    return BytesRecord(c, 201, t.text, n);
}

// Carries the same text attributes as the text record, but at other offsets, so the two layouts
// cannot share one filling routine.
uint32_t annotation(Element& c) {
    const EEL_ANNOTATION& a = c.e->u.annotation;
    const size_t n = a.text ? strnlen(a.text, kWorkBuffer + 1) : 0;
    if (n == 0) return 0;
    if (n > kWorkBuffer) return kStatusNoBuffer;
    const EEL_TextParms& p = a.parms;
    uint8_t* b = Body(c.w, 147);
    if (!b) return kStatusNoBuffer;
    PutMer(b, a.mer, c.x0, c.y0);
    PutPoint(b + 16, a.anchor, c.x0, c.y0);
    PutMeas(b + 28, b + 24, p.height);
    b[25] = 0xFF;
    b[26] = textBits17(p.textFlags);
    b[27] = uint8_t(p.faceFlags);
    uint8_t unit = 0;
    PutMeas(b + 32, &unit, p.width);
    vf::Put16(b + 36, uint16_t(p.angle));
    char face[EEL_FONTNAME_SIZE + 1] = {};
    memcpy(face, p.fontName, EEL_FONTNAME_SIZE);
    PutFontName(b + 38, face);
    // Bits 17 and 18 take precedence over 19 and 20: flags of 0xA0000 have one of each pair and
    // give 1.
    b[119] = (p.textFlags & 0x60000) ? 1 : (p.textFlags & 0x180000) ? 2 : 0;
    b[120] = FlagByte(c.e);
    b[121] = uint8_t(a.customIcon), b[122] = uint8_t(a.iconSlot), b[123] = uint8_t(a.iconSize);
    vf::PutColour3(b + 124, p.colour);
    vf::Put16(b + 129, uint16_t(p.charAngle));
    vf::Put16(b + 131, uint16_t(p.slant));
    b[133] = p.charset;
    PutMeas(b + 135, &unit, p.extra1);
    PutMeas(b + 139, &unit, p.extra2);
    b[143] = uint8_t((p.textFlags >> 10) & 3);
    b[144] = uint8_t((p.textFlags >> 12) & 3);
    // These two fields stand in the reverse order of the text record, which puts bits 14 to 16
    // before bits 21 to 23.
    b[145] = uint8_t((p.textFlags >> 21) & 7);
    b[146] = uint8_t((p.textFlags >> 14) & 7);
    if (uint32_t r = PutRecord(c, 210, 147)) return r;
    NoteFont(c.w, face);
    return BytesRecord(c, 211, a.text, n);
}

uint32_t paste(Element& c) {
    const EEL_PASTE& p = c.e->u.paste;
    uint8_t* b = Body(c.w, 48);
    if (!b) return kStatusNoBuffer;
    PutMer(b, mer(c), c.x0, c.y0);
    PutMer(b + 16, p.rect, c.x0, c.y0);
    vf::Put16(b + 32, uint16_t(p.rotation));
    b[34] = 0xFF;
    b[35] = uint8_t(p.rop & 7);
    b[36] = FlagByte(c.e);
    vf::PutColour3(b + 37, p.colour);
    b[44] = uint8_t(p.rop2 & 7);
    vf::PutColour3(b + 45, p.colour2);
    if (uint32_t r = PutRecord(c, 2300, 48)) return r;
    // The raster's size is not known yet, so it goes through the stream route, which patches the
    // length afterwards, and not through the work buffer.
    return PasteStream(c, 2301, false);
}

uint32_t icon(Element& c) {
    const EEL_ICON& i = c.e->u.icon;
    uint8_t* b = Body(c.w, 34);
    if (!b) return kStatusNoBuffer;
    PutMer(b, i.mer, c.x0, c.y0);
    PutPoint(b + 16, i.anchor, c.x0, c.y0);
    b[24] = uint8_t(i.iconValue);
    vf::Put16(b + 32, c.e->type == 24 ? 500 : 128);
    return PutRecord(c, 500, 34);
}

uint32_t hotspot(Element& c) {
    const EEL_HOTSPOT& hs = c.e->u.hotspot;
    const size_t n = hs.data ? hs.dataSize : 0;
    // Tested before the head, since BytesRecord would otherwise refuse the data after a head
    // announcing its size had been put.
    if (n > kWorkBuffer) return kStatusNoBuffer;
    uint8_t* b = Body(c.w, 24);
    if (!b) return kStatusNoBuffer;
    vf::Put32(b, uint32_t(n));
    b[16] = uint8_t(hs.open1 & 7);
    if (uint32_t r = PutRecord(c, 600, 24)) return r;
    return BytesRecord(c, 601, static_cast<const char*>(hs.data), n);
}

// The bits are handed over from the element's own memory, so the work buffer's size does not limit
// them; only the 32-byte head is built there.
uint32_t metafile(Element& c) {
    const EEL_METAFILE& m = c.e->u.metafile;
    const size_t n = m.bits ? m.bitsSize : 0;
    uint8_t* b = Body(c.w, 32);
    if (!b) return kStatusNoBuffer;
    PutMer(b, m.placement, c.x0, c.y0);
    vf::Put32(b + 16, uint32_t(n));
    vf::Put32(b + 20, m.kind);
    vf::Put32(b + 24, m.mappingMode);
    vf::Put16(b + 28, uint16_t(m.rotation));
    b[30] = uint8_t(m.open1), b[31] = uint8_t(m.open2);
    if (uint32_t r = PutRecord(c, 1008, 32)) return r;
    // The bits go as they are: the element owns them and they need no conversion.
    return vxwrite_WriteRecord(c.w.h, 1009, c.sub, uint32_t(n), m.bits);
}

uint32_t cloud(Element& c) {
    const EEL_CLOUD& k = c.e->u.cloud;
    uint8_t* b = Body(c.w, 35);
    if (!b) return kStatusNoBuffer;
    PutMer(b, mer(c), c.x0, c.y0);
    b[16] = 0xFF, b[17] = 0xFF;
    PutMeas(b + 18, b + 22, k.width);
    b[23] = uint8_t(k.lineStyle);
    b[24] = uint8_t(k.areaFlags & 0xF);
    vf::PutColour3(b + 25, k.lineColour);
    vf::PutColour3(b + 28, k.fillColour);
    b[31] = uint8_t(k.open1);
    vf::Put16(b + 33, k.penNumber);
    if (uint32_t r = PutRecord(c, 202, 35)) return r;
    // The four corners are passed as two pairs, the second starting at the third corner.
    return FourPointsRecord(c, 203, k.corners, k.corners + 2);
}

// The head has the cloud's length and the same places for width, line style and colour, but the
// line flags go to bytes 33 and 34, split as in penBlock.
uint32_t crossout(Element& c) {
    const EEL_CROSSOUT& x = c.e->u.crossout;
    uint8_t* b = Body(c.w, 35);
    if (!b) return kStatusNoBuffer;
    PutMer(b, mer(c), c.x0, c.y0);
    b[16] = 0xFF, b[17] = 0xFF;
    PutMeas(b + 18, b + 22, x.line.width);
    b[23] = uint8_t(x.line.lineStyle);
    vf::PutColour3(b + 25, x.line.colour);
    b[31] = uint8_t(x.open1[0]);
    b[33] = uint8_t(x.line.lineFlags & 7);
    b[34] = uint8_t(x.line.lineFlags >> 3);
    if (uint32_t r = PutRecord(c, 204, 35)) return r;
    return FourPointsRecord(c, 205, x.stroke1, x.stroke2);
}

uint32_t region(Element& c) {
    const EEL_REGION& r = c.e->u.region;
    const size_t count = r.points ? r.pointCount : 0;
    const size_t rings = r.partSizes ? r.partCount : 0;
    // As with the polyline, the counts are settled before the head is put. The ring sizes are part
    // of the head, so Body's limit bounds them further.
    if (count > 0xFFFF || count > kMaxPoints || rings > 0xFFFF) return kStatusNoBuffer;
    uint8_t* b = Body(c.w, 7 + 2 * rings);
    if (!b) return kStatusNoBuffer;
    b[0] = r.shape, b[1] = r.fillMode, b[2] = r.combineMode;
    vf::Put16(b + 3, uint16_t(count));
    vf::Put16(b + 5, uint16_t(rings));
    for (size_t i = 0; i < rings; ++i) vf::Put16(b + 7 + 2 * i, r.partSizes[i]);
    if (uint32_t s = PutRecord(c, 41, uint32_t(7 + 2 * rings))) return s;
    return PointsRecord(c, 42, r.points, count);
}

const char* kindName(int32_t cls) {
    switch (cls) {
    case EEL_CLASS_GROUP: return "GROUP";
    case EEL_CLASS_PATH: return "PATH";
    case EEL_CLASS_ARC: return "ARC";
    case EEL_CLASS_LINE: return "LINE";
    case EEL_CLASS_ELLIPSE: return "ELLIPSE";
    case EEL_CLASS_ARROW: return "ARROW";
    case EEL_CLASS_POLYLINE: return "POLYLINE";
    case EEL_CLASS_POLYGON: return "POLYGON";
    case EEL_CLASS_TEXT: return "TEXT";
    case EEL_CLASS_ANNOTATION: return "ANNOTATION";
    case EEL_CLASS_PASTE: return "PASTE";
    case EEL_CLASS_ICON: return "ICON";
    case EEL_CLASS_HOTSPOT: return "HOTSPOT";
    case EEL_CLASS_METAFILE: return "METAFILE";
    case EEL_CLASS_CLOUD: return "CLOUD";
    case EEL_CLASS_CROSSOUT: return "CROSSOUT";
    case EEL_CLASS_REGION: return "REGION";
    case EEL_CLASS_DIAMOND: return "DIAMOND";
    default: return "";
    }
}

} // namespace

namespace vxwrite {

const char* KindName(int32_t cls) { return kindName(cls); }

int32_t Thousandths(float v) {
    // The product is formed in double and cut toward zero, so -1.2345 becomes -1234.
    const double t = std::trunc(double(v) * 1000.0);
    // Only a NaN differs from itself. It has to be caught here because the clamp would let it
    // through and converting it to an integer is undefined.
    if (!(t == t)) return 0;
    return int32_t(std::clamp(t, -2147483648.0, 2147483647.0));
}

// The text library's plain form of a formatted text, placed where the text stands, is what
// the file holds. A copy is placed so the text library's own form is never left moved.
uint32_t WriteFormatted(Writer& w, EEL_OBJECT* e, int32_t x0, int32_t y0, bool styles) {
    const EEL_FTEXT& f = e->u.ftext;
    auto* std = f.textObject ? static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(f.textObject, 1, nullptr)) : nullptr;
    // A text object that yields no plain form writes nothing and is not an error.
    if (!std) return 0;
    EEL_OBJECT* copy = EEL_CopyObject(std);
    // Must follow the copy, and std may not be used after it. Only the style-referencing route
    // releases the library's form here.
    if (styles) ETX_ObjFreeStdTextObj(f.textObject);
    if (!copy) return kStatusNoBuffer;
    EEL_POINT at = f.position;
    // The move comes first because the rotation turns the copy about `at`, the point it has just
    // been moved to.
    if (at.x != 0 || at.y != 0) EEL_MoveObject(w.view, copy, at.x, at.y);
    if (f.angle != 0) EEL_RotateObject(w.view, copy, &at, f.angle, 0);
    // The copy goes through the ordinary element writer of the chosen dialect, so it may be a
    // group with members. It is destroyed whatever status comes back.
    const uint32_t status = styles ? vxwrite_WriteElement65(w, copy, x0, y0) : vxwrite_WriteElement(w, copy, x0, y0);
    EEL_DestroyObject(copy);
    return status;
}

// Finishes what Body began, in one of two places: taken over in the batch if it was staged there,
// otherwise written from the work buffer. The staged pointer is cleared first so that the next
// record cannot claim the same bytes.
uint32_t PutRecord(Element& c, uint16_t code, uint32_t length) {
    if (uint8_t* staged = c.w.staged) {
        c.w.staged = nullptr;
        return TakeStaged(c.w.h, staged, code, c.sub, length) ? 0 : kStatusShort;
    }
    return vxwrite_WriteRecord(c.w.h, code, c.sub, length, c.w.buffer);
}

uint32_t PointsRecord(Element& c, uint16_t code, const EEL_POINT* p, size_t n) {
    if (n > kMaxPoints || (n && !p)) return kStatusNoBuffer;
    // Points are most of a file's bytes: a record that fits the batch is put there directly.
    if (uint8_t* at = Reserve(c.w.h, 8 + 8 * n)) {
        // The reserved space includes the 8-byte record head, which is therefore written by hand:
        // code, sub and length of the points alone. Three points reserve 32 bytes and store a
        // length of 24.
        vf::Put16(at, code);
        vf::Put16(at + 2, c.sub);
        vf::Put32(at + 4, uint32_t(8 * n));
        for (size_t i = 0; i < n; ++i) PutPoint(at + 8 + 8 * i, p[i], c.x0, c.y0);
        return 0;
    }
    // Reached when the batch has no room to give. The larger limit is passed because the default
    // of 80000 bytes would refuse anything above 10000 points.
    uint8_t* b = Body(c.w, 8 * n, kWorkBuffer);
    if (!b) return kStatusNoBuffer;
    for (size_t i = 0; i < n; ++i) PutPoint(b + 8 * i, p[i], c.x0, c.y0);
    return PutRecord(c, code, uint32_t(8 * n));
}

// The points use the first 32 bytes; the record is 64 long, and the rest stays at Body's zeros.
uint32_t FourPointsRecord(Element& c, uint16_t code, const EEL_POINT* a, const EEL_POINT* b2) {
    uint8_t* b = Body(c.w, 64);
    if (!b) return kStatusNoBuffer;
    PutPoint(b, a[0], c.x0, c.y0);
    PutPoint(b + 8, a[1], c.x0, c.y0);
    PutPoint(b + 16, b2[0], c.x0, c.y0);
    PutPoint(b + 24, b2[1], c.x0, c.y0);
    return PutRecord(c, code, 64);
}

uint32_t BytesRecord(Element& c, uint16_t code, const void* data, size_t n) {
    uint8_t* b = Body(c.w, n, kWorkBuffer);
    if (!b) return kStatusNoBuffer;
    // With no data the pointer may be null, and memcpy must not be given one even for zero bytes.
    if (n) memcpy(b, data, n);
    return PutRecord(c, code, uint32_t(n));
}

// The raster follows its head in the raster library's stream; the length is patched after.
uint32_t PasteStream(Element& c, uint16_t code, bool v3) {
    // Tell also writes out the pending batch, so the raster data lands after the records already
    // made and the position is the true start of this one.
    const int64_t start = Tell(c.w.h);
    if (start < 0 || vxwrite_WriteRecordHeader(c.w.h, code, c.sub, 0)) return kStatusShort;
    EEL_PASTE* p = &c.e->u.paste;
    uint32_t status = (v3 ? PIL_PasteV3Write(c.w.h, p) : PIL_PasteWrite(c.w.h, p)) != 0 ? kStatusShort : 0;
    const int64_t end = Tell(c.w.h);
    // The conditions run in order: check the size, go back, rewrite the head with the real length,
    // return to the end. A start of 1000 and an end of 5008 give 4000. The last seek matters
    // because the next record is written where the handle stands.
    if (end < start + 8 || end - start - 8 > int64_t(UINT32_MAX) || !SeekTo(c.w.h, start) ||
        vxwrite_WriteRecordHeader(c.w.h, code, c.sub, uint32_t(end - start - 8)) || !SeekTo(c.w.h, end))
        status |= kStatusShort;
    return status;
}

} // namespace vxwrite

// Writes one element and, through group and path, its members. A null or hidden element writes
// nothing and returns 0, so callers may pass members without testing them.
uint32_t vxwrite_WriteElement(Writer& w, EEL_OBJECT* e, int32_t x0, int32_t y0) {
    if (!e || !EEL_FLAG_VIS(e->flags)) return 0;
    // A layer is mostly larger than the processor's caches: the next record is asked for
    // while this one is written.
    if (e->next) __builtin_prefetch(e->next);
    Element c{w, e, x0, y0, e->attribute};
    const int32_t cls = EGF_GetObjectClass(e);
    uint32_t status = 0;
    switch (cls) {
    case EEL_CLASS_GROUP: status = group(c); break;
    case EEL_CLASS_PATH: status = path(c); break;
    case EEL_CLASS_ARC: status = arc(c); break;
    case EEL_CLASS_LINE: status = line(c); break;
    case EEL_CLASS_ELLIPSE: status = ellipse(c); break;
    case EEL_CLASS_ARROW: status = arrow(c); break;
    case EEL_CLASS_POLYLINE: status = polyline(c); break;
    case EEL_CLASS_POLYGON: status = polygon(c); break;
    case EEL_CLASS_TEXT: status = text(c); break;
    case EEL_CLASS_ANNOTATION: status = annotation(c); break;
    case EEL_CLASS_PASTE: status = paste(c); break;
    case EEL_CLASS_ICON: status = icon(c); break;
    case EEL_CLASS_HOTSPOT: status = hotspot(c); break;
    case EEL_CLASS_METAFILE: status = metafile(c); break;
    case EEL_CLASS_CLOUD: status = cloud(c); break;
    case EEL_CLASS_CROSSOUT: status = crossout(c); break;
    case EEL_CLASS_REGION: status = region(c); break;
    // Returns directly because the call has already logged and marked the plain copy; the flags of
    // the formatted text itself are left unchanged.
    case EEL_CLASS_FTEXT: return WriteFormatted(w, e, x0, y0, false);
    // Without the 3D library a viewport has no plain form and writes nothing.
    case EEL_CLASS_VIEWPORT: return 0;
    // An unknown class is logged and skipped with status 0, so the surrounding group or layer goes
    // on being written.
    default: Log(kMsgUnknown, VXLPARAM(e->type)); return 0;
    }
    // Since members hands a failure upward, an element that fails inside a group is logged here
    // once for itself and once for each container around it.
    if (status & 0xFFF) {
        MSG_LogMsg_Named(-1, kMsgEntity, VXLPARAM(kindName(cls)), 0, "vxwrite", __LINE__);
        // A record too large for its buffer or its count fields refuses the element.
        if (status & kStatusNoBuffer) Log(kMsgEntities);
    } else {
        // Writing changes the element: bits 10 and 11 are cleared, but only when its records were
        // accepted, so a failed element keeps them.
        e->flags &= ~0xC00u;
    }
    return status;
}
