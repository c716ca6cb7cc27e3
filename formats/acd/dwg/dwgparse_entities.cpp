// R2.x to R12 entity records: framing, jumps, extended data, the common optional data and
// the fields of every kind, unpacked into the driver's header and body records.
#include "dwgparse.h"
#include "dwgparse_io.h"
#include "dwg13prs_eed.h"
#include "entities/acd_bodies.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Unpacks one entity record in three steps that share the state block from Dwg12(). The header
// step takes the fixed fields from the file, the extended data step reads or skips what follows
// them, and the body step loads the rest into the record buffer, where the common data and then
// the kind's own fields are unpacked. The steps must run in that order, because each starts at the
// file position and the remaining byte count the one before it left. Fields are stored without
// tags, so the order of reads, the flag bits and the version alone decide what each byte means.
Dwg12State& st() { return Dwg12(); }

// The largest float marks a vertex that stores no width of its own, which keeps it apart from a
// stored width of 0.
const float kNoWidth = 3.4028235e38f;

// ---- The record buffer: reads past what it holds give zeros ----

uint8_t brc() {
    Dwg12Cursor& c = st().cursor;
    // The cursor moves on even past the end, so a short record unpacks to zeros instead of
    // touching stale bytes left by an earlier record.
    if (c.recordCursor >= c.recordHeld) {
        ++c.recordCursor;
        return 0;
    }
    return c.record[c.recordCursor++];
}

uint16_t brs() {
    // Low byte first: 34 12 gives 0x1234. The two reads are separate statements because C++ does
    // not fix the order in which the operands of | are evaluated.
    const uint16_t lo = brc();
    return uint16_t(lo | (brc() << 8));
}

double brd() {
    uint8_t b[8];
    // All eight bytes go through brc, so a double cut off by the record's end is completed with
    // zero bytes.
    for (uint8_t& x : b) x = brc();
    double v = 0;
    FLR_FromIDouble(b, &v);
    return v;
}

void bpoint(double* p, int n) {
    for (int i = 0; i < n; ++i) p[i] = brd();
}

// A 16-bit length and that many bytes: at most size - 1 kept and ended.
void bstring(char* to, size_t size) {
    const uint16_t n = brs();
    // The loop consumes all n bytes even when they do not fit, or the next field would start
    // inside the text. With size 257 and n 300, 256 characters are kept and the zero goes to
    // to[256].
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t c = brc();
        if (i + 1 < size) to[i] = char(c);
    }
    to[n < size ? n : size - 1] = 0;
}

// How many bytes of the body area to clear before unpacking. Kinds with no body, such as 17, give
// 0, and so does 24, whose body the caller rebuilds itself.
size_t bodySize(uint16_t kind) {
    switch (kind) {
    case 1: case 21: return sizeof(AcdLineBody);
    case 2: return sizeof(AcdPointBody);
    case 3: return sizeof(AcdCircleBody);
    case 4: return sizeof(AcdShapeBody);
    case 7: return sizeof(AcdTextBody);
    case 8: return sizeof(AcdArcBody);
    case 9: case 11: return sizeof(AcdTraceBody);
    case 12: return sizeof(AcdBlockBody);
    case 14: return sizeof(AcdInsertBody);
    case 15: return sizeof(AcdAttdefBody);
    case 16: return sizeof(AcdAttribBody);
    case 19: return sizeof(AcdPolylineBody);
    case 20: return sizeof(AcdPolylineVertex);
    case 22: return sizeof(AcdFaceBody);
    case 23: return sizeof(AcdDimensionBody);
    default: return 0;
    }
}

static_assert(sizeof(AcdDimensionBody) <= DWG12_BODY_SIZE && sizeof(AcdTextBody) <= DWG12_BODY_SIZE &&
                  sizeof(AcdAttribBody) <= DWG12_BODY_SIZE && sizeof(AcdAttdefBody) <= DWG12_BODY_SIZE &&
                  sizeof(AcdViewportBody) <= DWG12_BODY_SIZE,
              "every kind's body fits the state's body area");

// A kind refused here makes the header read return 0, with the remaining count already set so that
// the record can still be passed over.
bool validKind(uint32_t t) { return t >= 1 && t <= 24 && t != 5 && t != 6 && t != 10; }

uint16_t version() { return st().info.versionCode; }

// A zero vector has no direction, so it becomes +Z. This also covers a vector read past the
// record's end, which arrives as zeros.
void extrusion(double* e) {
    bpoint(e, 3);
    if (e[0] == 0 && e[1] == 0 && e[2] == 0) e[2] = 1;
}

// The text sub-record's options from the base bit b.
struct TextOptions {
    double* rotation;
    double* widthFactor;
    double* oblique;
    int16_t* styleIndex;
    uint8_t* generationFlags;
    uint8_t* hJustify;
    // Only x and y are written through this pointer.
    double* align;
    uint8_t* vJustify;
};

// Every option bit is a multiple of b. With b 1 the style is bit 8 and the extrusion bit 128; with
// b 2, used by the attribute kinds, they are 16 and 256, which leaves bit 1 to the caller. The
// defaults are set first because an absent option stores no bytes.
void textOptions(const TextOptions& t, uint32_t b) {
    const uint32_t o = st().cursor.options;
    *t.rotation = 0, *t.widthFactor = 1, *t.oblique = 0, *t.styleIndex = 0;
    *t.generationFlags = 0, *t.hJustify = 0, *t.vJustify = 0, t.align[0] = t.align[1] = 0;
    if (o & b) *t.rotation = brd();
    if (o & (2 * b)) *t.widthFactor = brd();
    if (o & (4 * b)) *t.oblique = brd();
    // The index is a signed byte: 255 becomes -1.
    if (o & (8 * b)) *t.styleIndex = int8_t(brc());
    if (o & (16 * b)) *t.generationFlags = brc();
    if (o & (32 * b)) *t.hJustify = brc();
    if (o & (64 * b)) bpoint(t.align, 2);
    if ((o & (128 * b)) && version() >= 3) extrusion(st().entity.extrusion);
    if ((o & (256 * b)) && version() == 4) *t.vJustify = brc();
}

// The common optional data after the fixed fields.
void commonData() {
    Dwg12State& s = st();
    Dwg12Cursor& c = s.cursor;
    AcdEntityHeader& h = s.entity;
    const uint16_t v = version();
    const uint16_t kind = h.kind;
    if (c.entityFlags & 1) {
        const uint8_t col = brc();
        // A stored 0 or 255 becomes 257, which keeps it apart from the 0 given when no colour is
        // stored.
        h.colour = col == 0 || col == 255 ? 257 : col;
    } else {
        h.colour = 0;
    }
    if (c.entityFlags & 2) {
        // Version 4 stores a 16-bit index, older versions one byte in which 255 stands for 257.
        // The value for an absent linetype differs as well: 32767 in version 4, 256 before it.
        if (v == 4) {
            h.linetypeIndex = brs();
        } else {
            const uint8_t lt = brc();
            h.linetypeIndex = lt > 254 ? 257 : lt;
        }
    } else {
        h.linetypeIndex = v == 4 ? 32767 : 256;
    }
    // For these kinds from version 3 on, bit 4 announces no elevation value. Set, it means that no
    // z is stored and each is 0; clear, it means that kindFields finds a z with each point.
    // Reading an elevation here would shift every later field by eight bytes.
    const bool zPerPoint = v >= 3 && (kind == 1 || kind == 2 || kind == 21 || kind == 22);
    h.elevation = (c.entityFlags & 4) && !zPerPoint ? brd() : 0;
    h.thickness = (c.entityFlags & 8) ? brd() : 0;
    h.handle = Handle{0, 0};
    // Version 3 stores no handle inside a block even with the bit set, so the inBlock state must
    // be right before a record is unpacked.
    if ((c.entityFlags & 32) && (v == 4 || (v == 3 && !c.inBlock))) {
        const uint8_t n = brc();
        // A length outside 1 to 8 leaves the handle at zero and takes no further bytes.
        if (n >= 1 && n <= 8) {
            uint64_t x = 0;
            // Most significant byte first: two bytes 01 2F give low 0x12F and high 0.
            for (uint8_t i = 0; i < n; ++i) x = (x << 8) | brc();
            h.handle.high = uint32_t(x >> 32);
            h.handle.low = uint32_t(x);
        }
    }
    // The extra flags are zero unless the header carried them, so older records never get here.
    // Bit 0 of the word read is what later selects entity mode 3.
    if (v == 4 && (c.extraFlags & 4)) {
        c.extendedFlags = brs();
        h.paperSpace = c.extendedFlags & 1;
    }
}

// Relies on a cleared body, since a field whose option bit is clear is mostly not written at all.
// The statements follow the order of the stored fields, so moving a read changes the meaning of
// all the bytes after it.
void kindFields() {
    Dwg12State& s = st();
    Dwg12Cursor& c = s.cursor;
    AcdEntityHeader& h = s.entity;
    const uint16_t v = version();
    const uint32_t o = c.options;
    const double E = h.elevation;
    // True when bit 4 is clear, which from version 3 on means that each point of a line, point or
    // face carries its own z.
    const bool flatZ = !(c.entityFlags & 4);
    uint8_t* body = s.body;
    switch (h.kind) {
    case 1: {
        auto& b = *reinterpret_cast<AcdLineBody*>(body);
        bpoint(b.start, 2);
        b.start[2] = v >= 3 && flatZ ? brd() : E;
        bpoint(b.end, 2);
        b.end[2] = v >= 3 && flatZ ? brd() : E;
        if ((o & 1) && v >= 3) extrusion(h.extrusion);
        break;
    }
    case 2: {
        auto& b = *reinterpret_cast<AcdPointBody*>(body);
        bpoint(b.location, 2);
        b.location[2] = v >= 3 && flatZ ? brd() : E;
        if ((o & 1) && v >= 3) {
            extrusion(h.extrusion);
            brd();   // the X-axis angle
        }
        break;
    }
    case 3: {
        auto& b = *reinterpret_cast<AcdCircleBody*>(body);
        bpoint(b.centre, 2);
        // An infinite or NaN coordinate would spread through everything computed from the centre,
        // so it is replaced by 0.
        for (int i = 0; i < 2; ++i)
            if (!isfinite(b.centre[i])) b.centre[i] = 0;
        // The point's z stays 0 here, and the height is found only in the header's elevation. Arc,
        // text and attribute values do the same, while traces, shapes and inserts copy the
        // elevation into their points.
        b.centre[2] = 0;
        b.radius = brd();
        if ((o & 1) && v >= 3) extrusion(h.extrusion);
        break;
    }
    case 8: {
        auto& b = *reinterpret_cast<AcdArcBody*>(body);
        bpoint(b.centre, 2);
        b.centre[2] = 0;
        b.radius = brd();
        b.startAngle = brd();
        b.endAngle = brd();
        if ((o & 1) && v >= 3) extrusion(h.extrusion);
        break;
    }
    case 9:
    case 11: {
        auto& b = *reinterpret_cast<AcdTraceBody*>(body);
        for (auto& p : b.corners) bpoint(p, 2), p[2] = E;
        if ((o & 1) && v >= 3) extrusion(h.extrusion);
        break;
    }
    case 4: {
        auto& b = *reinterpret_cast<AcdShapeBody*>(body);
        bpoint(b.insert, 2);
        b.insert[2] = E;
        b.size = brd();
        b.shapeNumber = brc();
        b.widthFactor = 1;
        if (o & 1) b.rotation = brd();
        b.styleIndex = brc();
        if (o & 4) b.widthFactor = brd();
        // Read only to move past it, so that the extrusion after it is found.
        if (o & 8) brd();
        if ((o & 16) && v >= 3) extrusion(h.extrusion);
        break;
    }
    case 7: {
        auto& b = *reinterpret_cast<AcdTextBody*>(body);
        bpoint(b.insert, 2);
        b.insert[2] = 0;
        b.height = brd();
        bstring(b.text, 257);
        acd_MapCodePage(b.text);
        b.spacingFactor = 1;
        textOptions({&b.rotation, &b.widthFactor, &b.oblique, &b.styleIndex, &b.generationFlags, &b.hJustify, b.align,
                     &b.vJustify},
                    1);
        break;
    }
    case 12: {
        auto& b = *reinterpret_cast<AcdBlockBody*>(body);
        bpoint(b.base, 2);
        // From version 3 on, bit 1 gives the base point a z of its own in place of the elevation.
        b.base[2] = (o & 1) && v >= 3 ? brd() : E;
        if ((o & 2) && v == 4) bstring(b.xrefPath, sizeof b.xrefPath);
        if ((o & 4) && v == 4) bstring(b.name, sizeof b.name);
        break;
    }
    case 14: {
        auto& b = *reinterpret_cast<AcdInsertBody*>(body);
        // The cleared body would mean a scale of 0 and no rows or columns, so the values for
        // absent options are set before the bits are tested.
        b.scale[0] = b.scale[1] = b.scale[2] = 1;
        b.rowCount = b.columnCount = 1;
        b.blockIndex = int16_t(brs());
        bpoint(b.insertion, 2);
        b.insertion[2] = E;
        if (o & 1) b.scale[0] = brd();
        if (o & 2) b.scale[1] = brd();
        if (o & 4) b.rotation = brd();
        // The z scale is stored after the rotation, not beside the other two.
        if (o & 8) b.scale[2] = brd();
        if (o & 16) b.columnCount = int16_t(brs());
        if (o & 32) b.rowCount = int16_t(brs());
        if (o & 64) b.columnSpacing = brd();
        if (o & 128) b.rowSpacing = brd();
        if ((o & 256) && v >= 3) extrusion(h.extrusion);
        b.attributesFollow = (c.entityFlags & 128) ? 1 : 0;
        // Remembered across records: the sequence end that closes the attributes has four extra
        // bytes, which case 17 reads before clearing the mark. Polylines set it too.
        if (b.attributesFollow) c.seqendExtra = 1;
        c.insertLayer = h.layerIndex;
        break;
    }
    case 15: {
        auto& b = *reinterpret_cast<AcdAttdefBody*>(body);
        bpoint(b.insert, 2);
        b.insert[2] = E;
        b.height = brd();
        bstring(b.defaultValue, 257);
        bstring(b.prompt, 257);
        bstring(b.tag, 257);
        b.attributeFlags = brc();
        b.one = 1;
        textOptions({&b.rotation, &b.widthFactor, &b.oblique, &b.styleIndex, &b.generationFlags, &b.hJustify, b.align,
                     &b.vJustify},
                    2);
        break;
    }
    case 16: {
        auto& b = *reinterpret_cast<AcdAttribBody*>(body);
        bpoint(b.insert, 2);
        b.insert[2] = 0;
        b.height = brd();
        bstring(b.value, 257);
        bstring(b.tag, 257);
        b.attributeFlags = brc();
        // Bit 1 brings a byte that is not kept, which is why the text options start at bit 2.
        if (o & 1) brc();
        b.one = 1;
        textOptions({&b.rotation, &b.widthFactor, &b.oblique, &b.styleIndex, &b.generationFlags, &b.hJustify, b.align,
                     &b.vJustify},
                    2);
        break;
    }
    case 17:
        if (c.seqendExtra) {
            for (int i = 0; i < 4; ++i) brc();
            c.seqendExtra = 0;
        }
        break;
    case 19: {
        auto& b = *reinterpret_cast<AcdPolylineBody*>(body);
        b.elevation = E;
        if (o & 1) b.flags = brc();
        if (o & 2) b.startWidth = brd();
        if (o & 4) b.endWidth = brd();
        if ((o & 8) && v >= 3) extrusion(h.extrusion);
        if (o & 16) b.mCount = brs();
        if (o & 32) b.nCount = brs();
        if (o & 64) b.mDensity = brs();
        if (o & 128) b.nDensity = brs();
        if (o & 256) b.surfaceType = brs();
        c.seqendExtra = 1;
        break;
    }
    case 20: {
        auto& b = *reinterpret_cast<AcdPolylineVertex*>(body);
        b.startWidth = b.endWidth = kNoWidth;
        // With bit 0x4000 a version 4 vertex stores no position, only face indices, and bit 32
        // then announces the first index instead of an extrusion.
        const bool faces = v == 4 && (o & 0x4000);
        if (!faces) bpoint(&b.x, 2);
        b.z = 0;
        if (o & 1) b.startWidth = float(brd());
        if (o & 2) b.endWidth = float(brd());
        if (o & 4) b.bulge = float(brd());
        if (o & 8) b.flags = brc();
        if (v == 3 && (o & 32)) extrusion(h.extrusion);
        if (v == 4) {
            if (faces) {
                const uint32_t bits[4] = {32, 64, 128, 256};
                // The indices are packed without gaps: bits 32 and 128 alone fill faces[0] and
                // faces[1], with faceCount 2.
                for (uint32_t bit : bits)
                    if (o & bit) b.faces[b.faceCount++] = int16_t(brs());
            } else if (o & 32) {
                extrusion(h.extrusion);
            }
        }
        break;
    }
    case 21: {
        auto& b = *reinterpret_cast<AcdLineBody*>(body);
        bpoint(b.start, 2);
        // From version 3 on, bit 4 of the entity flags governs both z values and option bit 1
        // means an extrusion. Before that, option bits 1 and 2 each announce the z of one end.
        if (v >= 3) {
            b.start[2] = flatZ ? brd() : 0;
            bpoint(b.end, 2);
            b.end[2] = flatZ ? brd() : 0;
            if (o & 1) extrusion(h.extrusion);
        } else {
            b.start[2] = (o & 1) ? brd() : 0;
            bpoint(b.end, 2);
            b.end[2] = (o & 2) ? brd() : 0;
        }
        break;
    }
    case 22: {
        auto& b = *reinterpret_cast<AcdFaceBody*>(body);
        for (int i = 0; i < 4; ++i) {
            bpoint(b.corners[i], 2);
            // Before version 3 each corner has its own bit: options 5 give a z to corners 0 and 2
            // and leave the others at 0. From version 3 on, bit 1 announces the edge flags
            // instead.
            if (v >= 3) b.corners[i][2] = flatZ ? brd() : 0;
            else b.corners[i][2] = (o & (1u << i)) ? brd() : 0;
        }
        if (v >= 3 && (o & 1)) b.invisibleEdges = brs();
        break;
    }
    case 23: {
        auto& b = *reinterpret_cast<AcdDimensionBody*>(body);
        memset(&b, 0, sizeof b);
        b.scale[0] = b.scale[1] = b.scale[2] = 1;
        // This is -1, no style, and it stays so unless a version 4 record names one.
        b.styleIndex = int16_t(65535);
        b.unused = 65535;
        b.blockIndex = int16_t(brs());
        bpoint(b.definition, 2);
        // This z has no option bit: from version 3 on it is stored in every dimension.
        if (v >= 3) b.definition[2] = brd();
        bpoint(b.textMiddle, 2);
        if (o & 1) bpoint(b.insertion, 2);
        if (o & 2) b.type = brc();
        if (o & 4) bstring(b.text, sizeof b.text);
        if (o & 8) bpoint(b.definition2, 2), b.definition2[2] = v >= 3 ? brd() : 0;
        if (o & 16) bpoint(b.definition3, 2), b.definition3[2] = v >= 3 ? brd() : 0;
        if (o & 32) bpoint(b.definition4, 2), b.definition4[2] = v >= 3 ? brd() : 0;
        // The one optional definition point without a stored z in any version; it takes the
        // elevation.
        if (o & 64) bpoint(b.definition5, 2), b.definition5[2] = E;
        if (o & 128) b.leaderLength = brd();
        // Two doubles are stored under this bit and only the second is kept.
        if (o & 0x1000) brd(), b.rotation = brd();
        if (v == 3) {
            if (o & 0x20000) brd();
            if (o & 0x40000) extrusion(h.extrusion);
        } else if (v == 4) {
            if (o & 0x2000) brd();
            if (o & 0x4000) brd();
            if (o & 0x20000) brd();
            if (o & 0x80000) b.styleIndex = int16_t(brs());
        }
        break;
    }
    case 24: {
        // Only the frame on paper is stored here. The view itself came from the extended data and
        // is already in the body, so this case must not clear it.
        auto& b = *reinterpret_cast<AcdViewportBody*>(body);
        bpoint(b.centre, 3);
        b.width = brd();
        b.height = brd();
        b.id = int16_t(brs());
        b.scaleFactor = 1;
        b.status = 1;
        break;
    }
    default: break;
    }
}

// One extended-data item from the file: its group code, value into the scratch area.
int32_t readEedItem(Dwg13EedValue* out) {
    // Reads straight from the file, not from the record buffer, which is filled only after the
    // extended data. Every item counts at least its type byte, so a loop on eedRemaining ends even
    // when the type is unknown.
    Dwg12Cursor& c = st().cursor;
    memset(out, 0, sizeof *out);
    const uint8_t type = dwg12io::rc();
    uint32_t size = 1;
    out->type = type;
    switch (type) {
    case 0: {
        const uint8_t n = dwg12io::rc();
        dwg12io::bytes(out->u.text, n);
        out->u.text[n] = 0;
        // The type byte, the length byte and the text: five characters count 7.
        size += 1 + n;
        break;
    }
    case 1:
    case 3: out->u.integer = int16_t(dwg12io::rs()), size += 2; break;
    case 2: out->u.text[0] = dwg12io::rc() == 0 ? '{' : '}', size += 1; break;
    case 4: {
        const uint8_t n = dwg12io::rc();
        dwg12io::bytes(out->u.bytes, n);
        // All n bytes are read and counted, but the length reported stops at 127.
        out->binaryLength = n > 127 ? 127 : n;
        size += 1 + n;
        break;
    }
    case 5: {
        uint8_t b[8];
        dwg12io::bytes(b, 8);
        uint64_t x = 0;
        // Unlike the 16-bit values, the handle is stored most significant byte first.
        for (uint8_t y : b) x = (x << 8) | y;
        out->u.handle = Handle{uint32_t(x >> 32), uint32_t(x)};
        size += 8;
        break;
    }
    case 10: case 11: case 12: case 13:
        for (double& d : out->u.point) d = dwg12io::rd();
        size += 24;
        break;
    case 40: case 41: case 42: out->u.point[0] = dwg12io::rd(), size += 8; break;
    case 70: out->u.integer = int16_t(dwg12io::rs()), size += 2; break;
    case 71: out->u.integer = int32_t(dwg12io::rl()), size += 4; break;
    default: break;
    }
    // Both counts stop at 0, since an item may claim more than is left and an unsigned difference
    // would wrap round to a large count.
    c.remaining = uint16_t(c.remaining > size ? c.remaining - size : 0);
    c.eedRemaining = uint16_t(c.eedRemaining > size ? c.eedRemaining - size : 0);
    return type;
}

// A version-4 VIEWPORT's data: items 6 to 11 the view, then frozen layers in the viewport pass.
void viewportEed() {
    Dwg12State& s = st();
    Dwg12Cursor& c = s.cursor;
    auto& b = *reinterpret_cast<AcdViewportBody*>(s.body);
    Dwg13EedValue item;
    int32_t n = 0;
    int32_t capacity = 0;
    // Layers are collected only in the viewport pass. Otherwise, or when the allocation fails,
    // capacity stays 0 and the loop below stores none.
    if (s.viewportFlag && s.info.layerCount > 0) {
        b.frozenLayers = static_cast<int16_t*>(calloc(size_t(s.info.layerCount), sizeof(int16_t)));
        if (b.frozenLayers) capacity = s.info.layerCount;
    }
    while (c.eedRemaining > 0 && c.remaining > 0) {
        const int32_t type = readEedItem(&item);
        // Items are told apart by position, counted from 1, so names and braces count too and none
        // may be skipped uncounted.
        ++n;
        if (n == 6) memcpy(b.target, item.u.point, sizeof b.target);
        else if (n == 7) memcpy(b.direction, item.u.point, sizeof b.direction);
        else if (n == 8) b.twist = item.u.point[0];
        else if (n == 9) b.viewHeight = item.u.point[0];
        else if (n == 10) b.viewCentre[0] = item.u.point[0];
        else if (n == 11) b.viewCentre[1] = item.u.point[0];
        else if (n > 30 && type == 3 && b.frozenCount < capacity) b.frozenLayers[b.frozenCount++] = int16_t(item.u.integer);
    }
    for (int i = 0; i < 3; ++i) {
        if (!isfinite(b.target[i])) b.target[i] = 0;
        if (!isfinite(b.direction[i])) b.direction[i] = 0;
    }
    // A view needs a direction, so a zero vector becomes +Z. This follows the finite check, which
    // can itself produce the zero vector.
    if (b.direction[0] == 0 && b.direction[1] == 0 && b.direction[2] == 0) b.direction[2] = 1;
    // An empty list is released, so a list that is present has at least one entry. It comes from
    // calloc and has to be released with free.
    if (b.frozenLayers && b.frozenCount == 0) {
        free(b.frozenLayers);
        b.frozenLayers = nullptr;
    }
}

} // namespace

extern "C" {

// Gives -1 at the end of the data or on a zero type byte, 0 for a kind that is not accepted, and 1
// otherwise. The type byte holds two things: 0x93 is kind 19 with the erased mark.
int32_t dwg12_ReadEntityHeader(void) {
    Dwg12State& s = st();
    Dwg12Cursor& c = s.cursor;
    AcdEntityHeader& h = s.entity;
    uint8_t t = 0;
    if (dwg12io::bytes(&t, 1) != 1 || t == 0) return -1;
    const uint32_t kind = t & 0x7F;
    c.erased = (t & 0x80) ? 1 : 0;
    c.entityFlags = dwg12io::rc();
    const uint16_t length = dwg12io::rs();
    h.kind = uint16_t(kind);
    // A jump has only a target after its length. The 8 bytes are type, flags, length and the four
    // of the target, and anything beyond them is skipped. The caller recognises it by its kind and
    // finds the target in lastJump.
    if (kind == 18) {
        c.lastJump = dwg12io::rl();
        if (length > 8) dwg12io::skip(length - 8);
        c.remaining = 0;
        return 1;
    }
    h.layerIndex = int16_t(dwg12io::rs());
    // Sign extension copies bit 15 into bits 16 to 31: 0x8001 becomes 0xFFFF8001. The dimension
    // tests above 0xFFFF therefore hold exactly when bit 15 is set.
    c.options = uint32_t(int32_t(int16_t(dwg12io::rs())));
    // The length counts the whole record, including the 8 bytes read so far: 30 leaves 22. A
    // length under 8 leaves 0 rather than wrapping.
    c.remaining = uint16_t(length > 8 ? length - 8 : 0);
    c.extraFlags = 0;
    c.eedRemaining = 0;
    c.extendedFlags = 0;
    // One more byte, taken from the remaining count. Its bit 2 announces extended data and its bit
    // 4 the extended flags.
    if (c.entityFlags & 64) {
        c.extraFlags = dwg12io::rc();
        if (c.remaining) --c.remaining;
    }
    return validKind(kind) ? 1 : 0;
}

int32_t dwg12_ReadEed(void) {
    Dwg12State& s = st();
    Dwg12Cursor& c = s.cursor;
    AcdEntityHeader& h = s.entity;
    // Done before anything can return, so an entity without extended data does not keep the list
    // of the one before it. Must therefore be called for every entity.
    acd_FreeEedList(h.eedList);
    h.eedList = nullptr;
    if (!(c.extraFlags & 2)) return 1;
    c.eedRemaining = dwg12io::rs();
    c.remaining = uint16_t(c.remaining > 2 ? c.remaining - 2 : 0);
    // The length is held to the record: with 50 bytes left, 2 go to the length word and a claimed
    // 100 becomes 48, so the items cannot take the count into the next record.
    if (c.eedRemaining > c.remaining) c.eedRemaining = c.remaining;
    // Tested before the pass that skips extended data, because a version 4 viewport has its view
    // there and needs it in every pass.
    if (h.kind == 24 && version() == 4) {
        viewportEed();
        return 1;
    }
    if (c.eedPassedOver) {
        dwg12io::skip(c.eedRemaining);
        c.remaining = uint16_t(c.remaining - c.eedRemaining);
        c.eedRemaining = 0;
        return 1;
    }
    Dwg13EedValue item;
    bool kept = false;
    if (c.eedRemaining > 0) {
        const int32_t type = readEedItem(&item);
        char name[64] = {};
        if (type == 1) acd_GetAppIdName(item.u.integer, name);
        // The first item must name an application that is selected. If it does not, no list is
        // made and nothing in this record's extended data is kept.
        kept = type == 1 && name[0] && acd_IsEedAppSelected(name);
        if (kept) {
            EedItem start{};
            start.code = 1001;
            start.text = name;
            h.eedList = acd_NewEedList(&start);
            kept = h.eedList != nullptr;
        }
    }
    while (c.eedRemaining > 0) {
        const int32_t type = readEedItem(&item);
        // Unwanted items are still read one by one, which brings the file to the start of the
        // body.
        if (!kept) continue;
        if (type == 1) {
            // A further application: its items are kept when it too is selected.
            char name[64] = {};
            acd_GetAppIdName(item.u.integer, name);
            if (name[0] && acd_IsEedAppSelected(name)) {
                EedItem start{};
                start.code = 1001;
                start.text = name;
                acd_ParseEed(h.eedList, &start);
            }
            continue;
        }
        dwg13_AppendEedItem(h.eedList, &item, 1);
    }
    return 1;
}

int32_t dwg12_ReadEntityBody(void) {
    Dwg12State& s = st();
    Dwg12Cursor& c = s.cursor;
    if (c.remaining > DWG12_RECORD_BUFFER) {
        // Too long for the record buffer: passed over by its length, the body left as it was.
        dwg12io::skip(c.remaining);
        c.remaining = 0;
        return -1;
    }
    // At the end of the file fewer bytes may arrive than asked for. The count held is the real
    // one, and the reads beyond it give zeros.
    c.recordHeld = dwg12io::bytes(c.record, c.remaining);
    c.recordCursor = 0;
    const uint16_t kind = s.entity.kind;
    if (kind != 24) {
        // The viewport body holds what its extended data gave.
        memset(s.body, 0, bodySize(kind));
    } else {
        auto& b = *reinterpret_cast<AcdViewportBody*>(s.body);
        // A copy by value, because the clear below wipes the same storage. The frozen layer
        // pointer must be put back afterwards or its block would be lost.
        const AcdViewportBody keep = b;
        memset(&b, 0, sizeof b);
        memcpy(b.target, keep.target, sizeof b.target);
        memcpy(b.direction, keep.direction, sizeof b.direction);
        b.twist = keep.twist, b.viewHeight = keep.viewHeight;
        b.viewCentre[0] = keep.viewCentre[0], b.viewCentre[1] = keep.viewCentre[1];
        b.frozenLayers = keep.frozenLayers, b.frozenCount = keep.frozenCount;
        if (!(c.extraFlags & 2)) b.direction[2] = 1;
    }
    AcdEntityHeader& h = s.entity;
    // Set before unpacking, since an extrusion is read only when its option bit is set and the
    // last entity's would otherwise remain.
    h.extrusion[0] = h.extrusion[1] = 0, h.extrusion[2] = 1;
    h.linetypeScale = 1;
    h.paperSpace = 0;
    // Must come before the kind's fields: its bytes are stored first, and the elevation it sets is
    // used for their z values.
    commonData();
    kindFields();
    h.entityMode = h.paperSpace ? 3 : 5;
    h.invisible = 0;
    h.lineweight = 31;
    // The whole record has been taken from the file, so nothing is left for a caller to skip.
    c.remaining = 0;
    return 0;
}

} // extern "C"
