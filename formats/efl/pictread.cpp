// The picture reader: the drawing opcodes become lines, frames, ovals, arcs, polygons and
// texts with the attributes the colour, pen and font opcodes set; indexed pixel maps become
// raster pastes through the mark library's paste builder. Every other opcode is stepped
// over by its length, so a picture of any content reads to its end.
#include "pictread.h"

#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pictread {

namespace {

constexpr float kScale = 20480.0f;   // 4,096,000 / 200

// Everything one read carries from opcode to opcode. The element bodies are templates: attribute
// opcodes change them and drawing opcodes copy them into new elements, so a change affects only
// what is drawn later. The pen and the saved oval stay in picture units and are scaled when used.
struct PictReadState {
    OBJ_Object* storage;
    VXLPARAM* reserved;
    MPL_Map* map;
    EEL_OBJECT* group;
    int32_t penX, penY;
    float xScale, yScale;
    EEL_LINE line;
    EEL_POLYLINE polyline;
    EEL_POLYGON polygon;
    EEL_ARC arc;
    EEL_ELLIPSE ellipse;
    EEL_TEXT text;
    uint8_t* work;
    int32_t opcodeWidth;
    int16_t oval[4];
    bool haveOval;
    bool failed;
};

// A count of zero or less succeeds without reading. A short read fails, but the bytes it did get
// are already consumed.
bool Get(PictReadState& s, void* to, int32_t n) { return n <= 0 || FLR_Read(s.storage, to, n) == n; }
// Operands that end the whole read with -1 when cut short.
bool Need(PictReadState& s, void* to, int32_t n) {
    // Handle also returns false at the normal end of a picture; this flag is what turns the stop
    // into -1.
    if (Get(s, to, n)) return true;
    s.failed = true;
    return false;
}
// Moves forward only. Callers subtract 2 from size words that count themselves, so a size of 0 or
// 1 gives a negative step, which is ignored rather than seeking back over data already read.
void Step(PictReadState& s, int64_t n) {
    if (n > 0) FLR_Seek(s.storage, int32_t(std::min<int64_t>(n, INT32_MAX)), nullptr, FLR_SEEK_CUR);
}
uint16_t U16(const uint8_t* p) { return uint16_t(FLR_FromM16(p)); }
// Going through the unsigned value first keeps the bit pattern, so 0xFFFF becomes -1.
int16_t I16(const uint8_t* p) { return int16_t(U16(p)); }
uint32_t U32(const uint8_t* p) { return FLR_FromM32(p); }

// With the default scale, 72 becomes 1,474,560; fractions are cut toward zero.
int32_t X(const PictReadState& s, double h) { return int32_t(h * s.xScale); }
int32_t Y(const PictReadState& s, double v) { return int32_t(v * s.yScale); }

// Exchanges black and white and leaves other colours alone. Only the RGB opcodes 0x1A and 0x1B go
// through it; ClassicColour results are used as they are.
uint32_t Swapped(uint32_t c) { return c == 0 ? 0xFFFFFFu : c == 0xFFFFFFu ? 0u : c; }

uint32_t ClassicColour(uint32_t constant) {
    switch (constant) {
    case 30: return 0x000000;
    case 33: return 0xFFFFFF;
    case 69: return 0xFFFF00;
    case 137: return 0xFF00FF;
    case 205: return 0xFF0000;
    case 273: return 0x00FFFF;
    case 341: return 0x00FF00;
    case 409: return 0x0000FF;
    default: return 0;
    }
}

// Only the low four bits hold the mode; the other flags survive. Flags 0x25 with mode 4 become
// 0x24.
void SetFill(uint32_t* flags, uint32_t mode) { *flags = (*flags & ~0xFu) | (mode & 0xFu); }

// Sets the fill colours as well as the line colours, so it replaces an earlier Background. The
// order of the colour opcodes therefore matters.
void Foreground(PictReadState& s, uint32_t c) {
    s.line.line.colour = s.polyline.line.colour = s.arc.line.colour = c;
    s.polygon.area.lineColour = s.ellipse.area.lineColour = c;
    s.polygon.area.fillColour = s.ellipse.area.fillColour = c;
}
void Background(PictReadState& s, uint32_t c) { s.polygon.area.fillColour = s.ellipse.area.fillColour = c; }

void Widen(PictReadState& s, const EEL_MER& mer) {
    if (s.group && EGF_GetObjectClass(s.group) == EEL_CLASS_GROUP) EEL_ExpandMer(&s.group->u.group.mer, &mer);
}
// For kinds whose rectangle is asked for through EEL_GetObjectMer. Polylines, polygons and texts
// instead have theirs calculated into the element and passed straight to Widen.
void AppendMeasured(PictReadState& s, EEL_OBJECT* e) {
    EEL_AppendObject(s.group, e);
    EEL_MER mer;
    EEL_InitMer(&mer);
    EEL_GetObjectMer(e, &mer, s.map);
    Widen(s, mer);
}

// Line from (sh, sv) to (eh, ev); the pen follows.
void Line(PictReadState& s, int32_t sh, int32_t sv, int32_t eh, int32_t ev) {
    if (EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE)) {
        // The template copy replaces the whole body, so it has to precede the end points.
        e->u.line = s.line;
        e->u.line.start = EEL_POINT{X(s, sh), Y(s, sv)};
        e->u.line.end = EEL_POINT{X(s, eh), Y(s, ev)};
        AppendMeasured(s, e);
    }
    // The pen moves even when no element could be allocated; otherwise a following 0x21 would
    // start its line at the wrong place.
    s.penX = eh, s.penY = ev;
}

// The rectangle is stored top, left, bottom, right. It becomes a polyline of five points, the last
// repeating the first to close the frame.
void FrameRect(PictReadState& s, const uint8_t* r) {
    const int16_t top = I16(r), left = I16(r + 2), bottom = I16(r + 4), right = I16(r + 6);
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
    if (!e) return;
    auto* pts = static_cast<EEL_POINT*>(RMM_CallocName(5, sizeof(EEL_POINT), VX_HERE));
    if (!pts) {
        EEL_FreeObject(e);
        return;
    }
    pts[0] = {X(s, left), Y(s, top)}, pts[1] = {X(s, left), Y(s, bottom)}, pts[2] = {X(s, right), Y(s, bottom)};
    pts[3] = {X(s, right), Y(s, top)}, pts[4] = pts[0];
    // The template's own points and count come along with this copy, so both are set afterwards.
    e->u.polyline = s.polyline;
    e->u.polyline.points = pts;
    e->u.polyline.pointCount = 5;
    EGF_CalcPolylineMer(e, s.map);
    EEL_AppendObject(s.group, e);
    Widen(s, e->u.polyline.mer);
}

// Painting sets fill mode 1 in the template just long enough for the copy, then leaves it at 0.
void Oval(PictReadState& s, const int16_t* r, bool paint) {
    const int32_t top = r[0], left = r[1], bottom = r[2], right = r[3];
    if (paint) SetFill(&s.ellipse.area.areaFlags, 1);
    if (EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE)) {
        e->u.ellipse = s.ellipse;
        // Integer halves: left 10 and right 21 give centre 15 before scaling. The corner is the
        // absolute right and bottom, not an offset from the centre.
        e->u.ellipse.centre = EEL_POINT{X(s, (left + right) / 2), Y(s, (top + bottom) / 2)};
        e->u.ellipse.corner = EEL_POINT{X(s, right), Y(s, bottom)};
        AppendMeasured(s, e);
    }
    if (paint) SetFill(&s.ellipse.area.areaFlags, 0);
}

// The box gives centre and half-extents. The two angles are put in ascending order whatever the
// sign of the sweep, shifted by 90 and stored in millionths of a degree: start 90 and sweep 90
// give -90,000,000 and 0.
void Arc(PictReadState& s, const uint8_t* b) {
    const int32_t top = I16(b), left = I16(b + 2), bottom = I16(b + 4), right = I16(b + 6);
    const int32_t start = I16(b + 8), sweep = I16(b + 10);
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ARC);
    if (!e) return;
    EEL_ARC& a = e->u.arc;
    a = s.arc;
    a.centre = EEL_POINT{X(s, (left + right) / 2), Y(s, (top + bottom) / 2)};
    a.radius = EEL_POINT{X(s, (right - left) / 2), Y(s, (bottom - top) / 2)};
    const int32_t other = start - sweep;
    a.startAngle = int32_t(1000000 * int64_t(std::min(start, other) - 90));
    a.endAngle = int32_t(1000000 * int64_t(std::max(start, other) - 90));
    AppendMeasured(s, e);
}

// The polygon after its size word; the bytes not read as points are stepped over.
void Polygon(PictReadState& s, uint16_t size, bool paint) {
    // The size counts its own 2 bytes and the 8-byte box, then 4 bytes a point. Size 22 gives 22
    // >> 2 = 5, less 2, so 3 points; size 10 gives none and its 8 remaining bytes are stepped
    // over.
    const int32_t p = (size >> 2) - 2;
    if (p <= 0) {
        Step(s, int32_t(size) - 2);
        return;
    }
    uint8_t box[8];
    if (!Get(s, box, 8)) return;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return;
    auto* pts = static_cast<EEL_POINT*>(RMM_CallocName(size_t(p), sizeof(EEL_POINT), VX_HERE));
    // The file's points fill only the first half of the array, leaving room for them to widen.
    if (!pts || !Get(s, pts, 4 * p)) {
        if (pts) RMM_Free(pts);
        EEL_FreeObject(e);
        return;
    }
    // In place from the last point: each 4-byte (v, h) widens to an 8-byte point.
    const auto* raw = reinterpret_cast<const uint8_t*>(pts);
    // Going down, writing point i touches bytes from 8i on, while the points still unread end at
    // 4i. Going up, the first write would destroy raw point 1.
    for (int32_t i = p - 1; i >= 0; --i) {
        // Both halves are loaded before the assignment because point 0 overlaps its own raw bytes.
        const int16_t v = I16(raw + 4 * i), h = I16(raw + 4 * i + 2);
        pts[i] = EEL_POINT{X(s, h), Y(s, v)};
    }
    if (paint) SetFill(&s.polygon.area.areaFlags, 1);
    e->u.polygon = s.polygon;
    e->u.polygon.points = pts;
    e->u.polygon.pointCount = uint32_t(p);
    if (paint) SetFill(&s.polygon.area.areaFlags, 0);
    EGF_CalcPolygonMer(e, s.map);
    EEL_AppendObject(s.group, e);
    Widen(s, e->u.polygon.mer);
}

// Only a missing position fails the read. When the count or characters are cut short the text is
// dropped and true is returned, so the opcode loop meets the end of the data itself.
bool LongText(PictReadState& s) {
    uint8_t head[5];
    if (!Need(s, head, 4)) return false;
    if (!Get(s, head + 4, 1)) return true;
    const int32_t v = I16(head), h = I16(head + 2), count = head[4];
    auto* text = static_cast<char*>(RMM_CallocName(size_t(count) + 1, 1, VX_HERE));
    if (!text) {
        Step(s, count);
        return true;
    }
    if (!Get(s, text, count)) {
        RMM_Free(text);
        return true;
    }
    text[count] = 0;
    if (EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT)) {
        e->u.text = s.text;
        // From here the element owns the string; if no element could be made, it is freed below.
        e->u.text.text = text;
        e->u.text.anchor = EEL_POINT{X(s, h), Y(s, v)};
        EGF_CalcTextMer(e, s.map);
        EEL_AppendObject(s.group, e);
        Widen(s, e->u.text.mer);
    } else {
        RMM_Free(text);
    }
    // Two-byte opcodes start on even offsets. Position, count and characters take 5 + count bytes,
    // so an even count needs one pad byte: 4 characters make 9, 3 make 8.
    if (s.opcodeWidth == 2 && count % 2 == 0) Step(s, 1);
    return true;
}

// Bytes up to and including the next 0xFF, or to the end of the data.
void DiscardToFF(PictReadState& s) {
    // The 0xFF itself is consumed, so the next opcode is read from the byte after it.
    uint8_t b = 0;
    while (FLR_Read(s.storage, &b, 1) == 1 && b != 0xFF) {
    }
}

// An indexed pixel map (0x90, 0x91, 0x98, 0x99) as a raster paste. A map that cannot be
// made is stepped over whole: its rows are never read as opcodes.
void PixelMap(PictReadState& s, bool masked) {
    uint8_t* w = s.work;
    if (!Get(s, w, 46)) return;
    // The top three bits are not part of the length: 0x8040 means 64 bytes a row.
    const int32_t rowBytes = U16(w) & 0x1FFF;
    const int32_t top = U16(w + 2), left = U16(w + 4), bottom = U16(w + 6), right = U16(w + 8);
    const int32_t pixelSize = U16(w + 28);
    // The integer halves of the fixed-point resolutions; a picture without one keeps 200.
    const uint32_t xRes = U16(w + 18) ? U16(w + 18) : 200, yRes = U16(w + 22) ? U16(w + 22) : 200;
    uint8_t head[8];
    if (!Get(s, head, 8)) return;
    // The table stores its size less one, so the range is 1 to 65536 and the addition has to be
    // done in 32 bits.
    const int32_t entries = int32_t(U16(head + 6)) + 1;
    const bool sizeKnown = pixelSize == 1 || pixelSize == 2 || pixelSize == 4 || pixelSize == 8;
    // Each possible pixel value needs a table entry: one-bit maps need at least 2, and eight-bit
    // maps exactly 256, given the upper limit.
    bool make = entries <= 256 && sizeKnown && entries >= (1 << pixelSize);
    // Two- and four-bit rows are no form the builder takes: as eight-bit lines they would
    // come out garbled.
    if (make && pixelSize != 1 && pixelSize != 8) make = false;
    const int32_t width = right - left, height = bottom - top;
    // The product is taken in 64 bits so that large bounds cannot wrap past the limit.
    if (width <= 0 || width > kMaxWidth || int64_t(width) * std::max(height, 0) > kMaxPixels) make = false;
    SEL_CLOR* colours = nullptr;
    if (make) {
        if (!Get(s, w, entries * 8)) return;
        colours = SEL_CLOR_Alloc(entries);
        if (colours && colours->entries) {
            for (int32_t i = 0; i < entries; ++i) {
                const uint8_t* c = w + 8 * i;
                // Each 8-byte entry holds an index word and three 16-bit components. Only the
                // components' first bytes are kept, last component first; the index word is
                // ignored and the entry's position counts.
                colours->entries[i] = SEL_CLOR_Entry{c[6], c[4], c[2], 0};
            }
            colours->coloursUsed = entries;
        } else {
            if (colours) SEL_CLOR_Free(colours);
            colours = nullptr;
            make = false;
        }
    } else {
        Step(s, int64_t(entries) * 8);
    }
    // These 18 bytes are read only to get past them. From here on, each early return has to free
    // the colour table.
    if (!Get(s, w, 18)) {
        if (colours) SEL_CLOR_Free(colours);
        return;
    }
    if (masked) {
        uint8_t size[2];
        if (!Get(s, size, 2)) {
            if (colours) SEL_CLOR_Free(colours);
            return;
        }
        // The region's size counts its own two bytes, so a size of 10 leaves 8 to skip.
        Step(s, int32_t(U16(size)) - 2);
    }
    // A null builder does not stop the row loop: the rows still have to be consumed to keep the
    // stream in step.
    void* builder = make ? PIL_BuildPaste_Open(width, height, entries <= 2 ? 4 : 5) : nullptr;
    bool error = false, refused = false;
    // Bytes in a row at one bit a pixel, rounded up: width 10 gives 2.
    const int32_t zeros = (width + 7) / 8;
    for (int32_t row = 0; row < height; ++row) {
        int32_t code = 11, count = rowBytes;
        // After a short read or a failed line, the remaining rows are supplied as zeros so the
        // raster still gets its full height. Without a builder there is nothing left to do.
        if (error) {
            if (!builder) break;
            memset(w, 0, size_t(zeros));
            if (PIL_BuildPaste_AddDGN88Line(builder, 11, zeros, w) != 0) break;
            continue;
        }
        // Rows under 8 bytes are stored plain and passed with code 11. Longer ones carry their own
        // length first, in two bytes once rowBytes exceeds 250, and are passed with code 12.
        if (rowBytes >= 8) {
            uint8_t c[2] = {};
            const bool wide = rowBytes > 250;
            if (!Get(s, c, wide ? 2 : 1)) error = true;
            count = wide ? U16(c) : c[0];
            code = 12;
        }
        // The length comes from the file, so it is checked against the work buffer before any row
        // byte is read into it.
        if (count > kWorkSize) {
            // More than a packed row can hold: the bitmap is refused, the rest stepped over.
            refused = true;
            Step(s, count);
            count = 0;
        } else if (!error) {
            const int32_t got = count > 0 ? FLR_Read(s.storage, w, count) : 0;
            if (got != count) {
                error = true;
                // Clears the part the short read did not fill, so this row does not carry bytes
                // left from the previous one.
                memset(w + std::max(got, 0), 0, size_t(count - std::max(got, 0)));
            }
        }
        // A plain row may be shorter than the width needs: width 40 takes 5 bytes, so with
        // rowBytes 4 the fifth is cleared.
        if (builder && code == 11 && count < zeros) memset(w + count, 0, size_t(zeros - count));
        if (refused || !builder) {
            if (error) break;
            continue;
        }
        if (PIL_BuildPaste_AddDGN88Line(builder, code, count, w) != 0) error = true;
    }
    // The builder is closed even for a refused map; the raster it yields is then destroyed below.
    OBJ_Object* raster = builder ? static_cast<OBJ_Object*>(PIL_BuildPaste_Close(builder)) : nullptr;
    DiscardToFF(s);
    if (!raster || refused) {
        if (raster) OBJ_DestroyObjectTrace(raster, VX_HERE);
        if (colours) SEL_CLOR_Free(colours);
        return;
    }
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_PASTE);
    if (!e) {
        OBJ_DestroyObjectTrace(raster, VX_HERE);
        if (colours) SEL_CLOR_Free(colours);
        return;
    }
    EEL_PASTE& p = e->u.paste;
    p.colour = 0xFFFFFF;
    p.rotation = 0;
    p.open3 = xRes;   // the paste's resolution
    p.open4 = yRes;
    p.raster = raster;
    p.colourTable = colours;
    // The picture's right and bottom edges are exclusive and this rectangle's are inclusive: 0 to
    // 100 becomes 0 to 99.
    const MPL_Rect rect{left, right - 1, top, bottom - 1};
    MPL_Rect x{};
    MPL_WORKtoXWORK(&rect, &x);
    p.rect = x;
    EEL_PutPaste(s.group, e, s.map);
    EEL_FreeObject(e);   // its raster and colour map with it: the put took copies
}

// Makes no element; it only steps past the map. The header sits 4 bytes later than in PixelMap, so
// the same fields are read at w + 4, and each row is skipped by a two-byte length.
void DirectPixelMap(PictReadState& s) {
    uint8_t* w = s.work;
    if (!Get(s, w, 4 + 46)) return;
    const int32_t top = U16(w + 4 + 2), bottom = U16(w + 4 + 6);
    if (!Get(s, w + 64, 18)) return;
    uint8_t c[2];
    for (int32_t row = top; row < bottom && Get(s, c, 2); ++row) Step(s, U16(c));
    DiscardToFF(s);
}

// This count excludes its own two bytes, unlike the size words from which 2 is subtracted.
bool CountedSkip(PictReadState& s) {
    uint8_t n[2];
    if (!Need(s, n, 2)) return false;
    Step(s, U16(n));
    return true;
}

// One opcode; false at the end of the picture.
bool Handle(PictReadState& s, uint32_t op) {
    uint8_t* w = s.work;
    // Reached only with two-byte opcodes. The high byte is the operand length in words: 0x0C00
    // skips 24 bytes.
    if (op >= 0x100) {
        Step(s, 2 * int64_t(op >> 8));
        return true;
    }
    switch (op) {
    case 0x00: return true;
    case 0x01:
    case 0x80: case 0x81: case 0x82: case 0x83: case 0x84:
    case 0x72: case 0x73: case 0x74: {
        uint8_t n[2];
        if (!Need(s, n, 2)) return false;
        Step(s, int32_t(U16(n)) - 2);
        return true;
    }
    case 0x03: {
        uint8_t n[2];
        // Get rather than Need: a cut-off operand here is no failure, and the opcode loop then
        // stops at the end of the data. Unlisted font numbers keep the previous name.
        if (!Get(s, n, 2)) return true;
        const char* name = nullptr;
        switch (U16(n)) {
        case 0: name = ""; break;
        case 9: name = "toronto"; break;
        case 20: name = "times"; break;
        case 21: name = "helvetica"; break;
        case 22: name = "courier"; break;
        default: break;
        }
        if (name) snprintf(s.text.parms.fontName, sizeof s.text.parms.fontName, "%s", name);
        return true;
    }
    // The operand is one byte, padded to two when opcodes are two bytes wide.
    case 0x04: Get(s, w, s.opcodeWidth == 2 ? 2 : 1); return true;
    case 0x06: Get(s, w, 4); return true;
    case 0x08: Get(s, w, 2); return true;
    case 0x07: {
        if (!Need(s, w, 4)) return false;
        // In work units, as the line MERs read it (see the text size).
        const double width = double(int32_t(double(I16(w)) * s.xScale) / 4096);
        s.line.line.width.value = s.polyline.line.width.value = s.arc.line.width.value = width;
        return true;
    }
    case 0x09: {
        if (!Need(s, w, 8)) return false;
        // Only the first two pattern bytes are looked at: both 0xFF selects mode 0, anything else
        // mode 4.
        const uint32_t mode = w[0] == 0xFF && w[1] == 0xFF ? 0 : 4;
        SetFill(&s.polygon.area.areaFlags, mode);
        SetFill(&s.ellipse.area.areaFlags, mode);
        return true;
    }
    case 0x0D: {
        uint8_t n[2];
        if (!Get(s, n, 2)) return true;
        const double size = U16(n);
        // The character measures are in work units, as the text MER reads them: the
        // extended size taken as is would make every text 4096 times too large.
        s.text.parms.height.value = double(int32_t(size * s.yScale) / 4096);
        s.text.parms.width.value = double(int32_t(size * s.xScale) / 4096);
        return true;
    }
    case 0x0E: if (!Need(s, w, 4)) return false; Foreground(s, ClassicColour(U32(w))); return true;
    case 0x0F: if (!Need(s, w, 4)) return false; Background(s, ClassicColour(U32(w))); return true;
    case 0x1A:
    case 0x1B: {
        if (!Get(s, w, 6)) return true;
        // The components are 16 bits wide; the first byte of each is kept.
        const uint32_t c = Swapped(uint32_t(w[0]) << 16 | uint32_t(w[2]) << 8 | w[4]);
        if (op == 0x1A) Foreground(s, c);
        else Background(s, c);
        return true;
    }
    case 0x12: case 0x13: case 0x14:
    case 0x24: case 0x25: case 0x26: case 0x27:
    case 0x2C: case 0x2D: case 0x2E: case 0x2F:
    case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97:
    case 0x9B: case 0x9C: case 0x9D: case 0x9E: case 0x9F:
        return CountedSkip(s);
    case 0x20:
        if (!Need(s, w, 8)) return false;
        // Points are stored vertical first, while Line takes horizontal first, hence the crossed
        // offsets.
        Line(s, I16(w + 2), I16(w), I16(w + 6), I16(w + 4));
        return true;
    case 0x21:
        if (!Need(s, w, 4)) return false;
        Line(s, s.penX, s.penY, I16(w + 2), I16(w));
        return true;
    case 0x28: return LongText(s);
    case 0x29:
    case 0x2B: {
        // The count is the last byte of a two- or three-byte head. The characters are read and
        // dropped, making no element.
        const int32_t head = op == 0x29 ? 2 : 3;
        if (!Need(s, w, head)) return false;
        const int32_t count = w[head - 1];
        if (!Need(s, w + 4, count)) return false;
        // Head plus characters must come out even: 2 + count is odd for an odd count, 3 + count
        // for an even one.
        const bool pad = op == 0x29 ? count % 2 == 1 : count % 2 == 0;
        if (s.opcodeWidth == 2 && pad) Get(s, w, 1);
        return true;
    }
    case 0x2A: {
        if (!Need(s, w, 2)) return false;
        const int32_t count = w[1];
        Step(s, count + (s.opcodeWidth == 2 && count % 2 == 1 ? 1 : 0));
        return true;
    }
    case 0x30: if (!Need(s, w, 8)) return false; FrameRect(s, w); return true;
    case 0x50:
    case 0x51:
        if (!Need(s, w, 8)) return false;
        // Kept in the state because 0x58 and 0x59 carry no rectangle and draw this one again.
        for (int i = 0; i < 4; ++i) s.oval[i] = I16(w + 2 * i);
        s.haveOval = true;
        Oval(s, s.oval, op == 0x51);
        return true;
    case 0x58:
    case 0x59:
        // Before any oval there is no rectangle to reuse.
        if (s.haveOval) Oval(s, s.oval, op == 0x59);
        return true;
    case 0x60: if (!Need(s, w, 12)) return false; Arc(s, w); return true;
    case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: case 0x66: case 0x67: Get(s, w, 12); return true;
    case 0x70:
    case 0x71: {
        uint8_t n[2];
        if (!Need(s, n, 2)) return false;
        Polygon(s, U16(n), op == 0x71);
        return true;
    }
    case 0x90: case 0x91: case 0x98: case 0x99: PixelMap(s, op == 0x91 || op == 0x99); return true;
    case 0x9A: DirectPixelMap(s); return true;
    case 0xA1: {
        if (!Need(s, w, 4)) return false;
        const int32_t n = U16(w + 2);
        Step(s, n + (s.opcodeWidth == 2 && n % 2 == 1 ? 1 : 0));
        return true;
    }
    // Ends the loop without setting failed, so the read returns 0.
    case 0xFF: return false;
    default: break;
    }
    // The fixed-length operands that fail when short; the rest take none.
    int32_t fixed = 0;
    if (op == 0x02 || op == 0x0A || op == 0x10 || (op >= 0x31 && op <= 0x37) || (op >= 0x40 && op <= 0x47) ||
        (op >= 0x52 && op <= 0x57))
        fixed = 8;
    else if (op == 0x0B || op == 0x0C || (op >= 0x68 && op <= 0x6F)) fixed = 4;
    else if (op == 0x1D || op == 0x1F || op == 0x22) fixed = 6;
    else if (op == 0x05 || op == 0x15 || op == 0x16 || op == 0x23 || op == 0xA0) fixed = 2;
    else if (op == 0x11) fixed = 1;
    else if (op >= 0xA2 && op <= 0xAF) {
        return CountedSkip(s);
    }
    // An opcode matched nowhere above counts as having no operands, and reading goes on with the
    // next one.
    return fixed == 0 || Need(s, w, fixed);
}

bool ReadHeader(PictReadState& s) {
    uint8_t b[28];
    if (!Get(s, b, 4)) return false;
    const bool preamble = (b[0] | b[1] | b[2] | b[3]) == 0 || memcmp(b, "PICT", 4) == 0;
    // Four zero bytes or "PICT" mean a 512-byte preamble: 4 are read and 508 remain. Otherwise the
    // four bytes belong to the picture and are given back.
    FLR_Seek(s.storage, preamble ? 508 : -4, nullptr, FLR_SEEK_CUR);
    if (!Get(s, b, 12)) return false;
    // The version follows a 2-byte size and an 8-byte frame, neither of which is used. 0x1101
    // means one-byte opcodes; 0x0011 must be followed by 02 FF and the 0x0C00 header opcode with
    // its 24 operand bytes.
    const uint16_t version = U16(b + 10);
    if (version == 0x1101) {
        s.opcodeWidth = 1;
        return true;
    }
    if (version != 0x0011) return false;
    if (!Get(s, b, 2) || b[0] != 0x02 || b[1] != 0xFF) return false;
    if (!Get(s, b, 26) || U16(b) != 0x0C00) return false;
    const int16_t headerVersion = I16(b + 2);
    if (headerVersion != -1 && headerVersion != -2) return false;
    s.opcodeWidth = 2;
    return true;
}

// The templates: each kind's default body; the text's font name starts empty.
bool Templates(PictReadState& s) {
    const OBJTYPE kinds[6] = {EEL_TYPE_LINE, EEL_TYPE_POLYLINE, EEL_TYPE_POLYGON, EEL_TYPE_ARC, EEL_TYPE_ELLIPSE,
                              EEL_TYPE_TEXT};
    for (OBJTYPE k : kinds) {
        // The library's defaults are obtained by allocating one element of each kind, copying its
        // body and freeing it. This must run before any opcode changes an attribute.
        EEL_OBJECT* e = EEL_AllocObject(k);
        if (!e) return false;
        switch (k) {
        case EEL_TYPE_LINE: s.line = e->u.line; break;
        case EEL_TYPE_POLYLINE: s.polyline = e->u.polyline; break;
        case EEL_TYPE_POLYGON: s.polygon = e->u.polygon; break;
        case EEL_TYPE_ARC: s.arc = e->u.arc; break;
        case EEL_TYPE_ELLIPSE: s.ellipse = e->u.ellipse; break;
        default: s.text = e->u.text; break;
        }
        EEL_FreeObject(e);
    }
    s.text.parms.fontName[0] = 0;
    return true;
}

} // namespace

int32_t ReadLayer(void* group, void* map, OBJ_Object* handle, VXLPARAM* reserved) {
    return iEFL_ReadPictFileData(static_cast<EEL_OBJECT*>(group), static_cast<MPL_Map*>(map), handle, reserved);
}

} // namespace pictread

// Returns 0 when the picture ends or its data runs out between opcodes, and -1 for a bad header, a
// failed setup or a required operand cut short. Elements appended before a failure stay in the
// group, and the handle stays open for the caller.
EFL_EXPORT int32_t iEFL_ReadPictFileData(EEL_OBJECT* group, MPL_Map* map, OBJ_Object* handle, VXLPARAM* reserved) {
    using namespace pictread;
    auto* s = static_cast<PictReadState*>(RMM_CallocName(1, sizeof(PictReadState), VX_HERE));
    if (!s) return -1;
    s->work = static_cast<uint8_t*>(RMM_CallocName(kWorkSize, 1, VX_HERE));
    if (!s->work) {
        RMM_Free(s);
        return -1;
    }
    s->storage = handle;
    s->reserved = reserved;
    s->map = map;
    s->group = group;
    s->xScale = s->yScale = kScale;
    int32_t result = 0;
    if (!handle || !group || !Templates(*s) || !ReadHeader(*s)) {
        result = -1;
    } else {
        uint8_t op[2];
        // A picture without an end opcode is accepted: running out of bytes here just ends the
        // loop.
        while (Get(*s, op, s->opcodeWidth)) {
            const uint32_t code = s->opcodeWidth == 2 ? U16(op) : op[0];
            if (!Handle(*s, code)) break;
        }
        if (s->failed) result = -1;
    }
    RMM_Free(s->work);
    RMM_Free(s);
    return result;
}
