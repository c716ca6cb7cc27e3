// The file layout of a Cadra drawing: the header and the tables it points to, the entity
// record headers of both layouts, the primitive headers, the view records and the attribute
// blocks. Every read is checked against the file (and a record's against its record).
#include "cdr.h"

#include "vx/msg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Tests run in this order so that nothing can overflow: pos is known to be within the file before
// size - pos is formed. In a file of 100 bytes, pos 96 with n 4 passes and with n 5 fails; pos 100
// with n 0 still passes. On failure *out is left as it was. The pointer leads into r->data and
// lives as long as the reader.
int32_t cdr_Bytes(const CdrReader* r, int64_t pos, int64_t n, const uint8_t** out) {
    if (pos < 0 || n < 0 || pos > r->size || n > r->size - pos) return -1;
    *out = r->data + pos;
    return 0;
}

// A failed take is final: ok drops, the position stays, and every later take returns null. Callers
// can therefore read a run of fields and test ok once at the end.
const uint8_t* CdrCursor::take(int64_t n) {
    if (!ok || n < 0 || pos > end || n > end - pos) {
        ok = false;
        return nullptr;
    }
    const uint8_t* p = nullptr;
    if (cdr_Bytes(r, pos, n, &p) != 0) {
        ok = false;
        return nullptr;
    }
    pos += n;
    return p;
}
// Like the other number reads, gives 0 when the bytes are not there; only ok tells that from a
// stored zero.
uint8_t CdrCursor::u8() {
    const uint8_t* p = take(1);
    return p ? p[0] : 0;
}
uint16_t CdrCursor::u16() {
    const uint8_t* p = take(2);
    return p ? cdr_ReadI16(r, p) : 0;
}
uint32_t CdrCursor::u32() {
    const uint8_t* p = take(4);
    return p ? cdr_ReadI32(r, p) : 0;
}
float CdrCursor::f32() {
    float v = 0;
    if (const uint8_t* p = take(4)) cdr_ReadReal32(r, p, &v);
    return v;
}
double CdrCursor::f64() {
    double v = 0;
    if (const uint8_t* p = take(8)) cdr_ReadReal64(r, p, &v);
    return v;
}
// Consumes 8 or 4 bytes and writes only the matching destination; the other one keeps its value.
void CdrCursor::real(bool dbl, float* f, double* d) {
    if (dbl) *d = f64();
    else *f = f32();
}
void CdrCursor::skip(int64_t n) { take(n); }
// Counts from the cursor's start, not from the file's. With 10 bytes used and a multiple of 4,
// rest is (4 - 2) % 4 = 2; with 12 used, the outer modulo turns 4 into 0.
void CdrCursor::pad(int64_t multiple) {
    const int64_t used = pos - start;
    const int64_t rest = (multiple - used % multiple) % multiple;
    // Fill at the very end of a record may be missing; it is never read.
    pos = std::min(end, pos + rest);
}

// Takes the digits between the first V and the next dot, so "V10.1" gives 10. The text has no
// terminator, hence the bounded searches. At most six digits fit between the two marks, so n
// cannot overflow. A missing mark or a non-digit gives 0, which cdr_ReadFileHeader refuses.
int32_t cdr_VersionOf(const uint8_t text[8]) {
    const void* v = memchr(text, 'V', 8);
    if (!v) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(v) + 1;
    const uint8_t* stop = text + 8;
    const void* dot = memchr(p, '.', size_t(stop - p));
    if (!dot) return 0;
    int32_t n = 0;
    for (; p < static_cast<const uint8_t*>(dot); ++p) {
        if (*p < '0' || *p > '9') return 0;
        n = n * 10 + (*p - '0');
    }
    return n;
}

// Matches the factor within a tolerance: 2.54 gives 2 and 25.4 gives 3. A factor outside the four
// ranges, such as 12, gives 0, which does not refuse the file.
int32_t cdr_UnitCode(double u) {
    if (u >= 0.98 && u <= 1.02) return 1;
    if (u >= 2.52 && u <= 2.56) return 2;
    if (u >= 25.38 && u <= 25.419999999999998) return 3;
    if (u >= 0.0633 && u <= 0.1033) return 5;
    return 0;
}

namespace {

constexpr int kLine1320 = 181;

// These three readers check nothing: h must come from a cdr_Bytes or Table call whose size covers
// off plus the width of the value.
uint32_t U32(const CdrReader* r, const uint8_t* h, int off) { return cdr_ReadI32(r, h + off); }
float F32(const CdrReader* r, const uint8_t* h, int off) {
    float v = 0;
    cdr_ReadReal32(r, h + off, &v);
    return v;
}
double F64(const CdrReader* r, const uint8_t* h, int off) {
    double v = 0;
    cdr_ReadReal64(r, h + off, &v);
    return v;
}

// A table of the header: its bytes when the whole table lies in the file, else none (the table
// stays zero).
const uint8_t* Table(const CdrReader* r, uint64_t offset, int64_t size) {
    const uint8_t* p = nullptr;
    return cdr_Bytes(r, int64_t(offset), size, &p) == 0 ? p : nullptr;
}

// Each table is checked on its own, and a missing one leaves its fields at the zeros set by
// cdr_ReadFileHeader without failing the file. The version and all offsets must be in the header
// before the call.
void ReadTables(CdrReader* r) {
    CdrFileHeader& h = r->s.hdr;
    if (const uint8_t* b = Table(r, h.settingsOffset, 1024)) {
        h.settingsSize[0] = F32(r, b, 65);
        h.settingsSize[1] = F32(r, b, 69);
        h.settingsByte98 = b[98];
    }
    if (const uint8_t* b = Table(r, h.styleOffset, 1024)) {
        // One style is gathered from three places: for i = 2 the six floats lie at 48, the further
        // pair at 650 and the name at 452.
        for (int i = 0; i < 18; ++i) {
            for (int k = 0; k < 6; ++k) h.styles[i][k] = F32(r, b, 24 * i + 4 * k);
            for (int k = 0; k < 2; ++k) h.styles[i][6 + k] = F32(r, b, 634 + 8 * i + 4 * k);
            // Flips the sign of entries 1, 3, 5 and 7. Entry 7 comes from the second loop, so this
            // has to follow both loads.
            for (int k = 1; k < 8; k += 2) h.styles[i][k] = -h.styles[i][k];
            memcpy(h.styleNames[i], b + 432 + 10 * i, 10);
            // A name may fill all ten bytes of the file, so the eleventh supplies the terminator.
            h.styleNames[i][10] = 0;
        }
    }
    if (const uint8_t* b = Table(r, h.annotationOffset, 72)) {
        h.endMarkSize = F64(r, b, 9);
        for (int k = 0; k < 4; ++k) h.annotation[k] = F32(r, b, 25 + 4 * k);
    }
    // Stands outside the block above so that a missing table, which leaves 0, gets the default as
    // well.
    if (h.endMarkSize < 0.001) h.endMarkSize = 0.312;
    // The offset is widened before 116 is added; in 32 bits a large offset would wrap round to the
    // start of the file and pass the range check.
    if (const uint8_t* b = Table(r, uint64_t(h.penOffset) + 116, 88)) {
        h.penSizes[0] = F32(r, b, 0);
        h.penSizes[1] = F32(r, b, 4);
        // Thirteen rows of three 16-bit values after ten leading bytes: the last one ends at 10 +
        // 78 = 88, the size asked for above.
        for (int i = 0; i < 13; ++i)
            for (int k = 0; k < 3; ++k) h.pens[i][k] = cdr_ReadI16(r, b + 10 + 6 * i + 2 * k);
    }
    // The same offset is read in up to three widths: 255 bytes here, 255 words from version 10 and
    // 1023 words in version 11. Each has its own check, so a file too short for the long form
    // still fills the short ones.
    if (const uint8_t* b = Table(r, h.layerColourOffset, 255)) memcpy(h.layerColour8, b, 255);
    // Version 8 never sets v10Offset, so going on would read the start of the file as the tables
    // below.
    if (h.version < 10) return;
    if (const uint8_t* b = Table(r, h.v10Offset, 256))
        for (int k = 0; k < 6; ++k) h.v10Sizes[k] = F64(r, b, 56 + 8 * k);
    if (const uint8_t* b = Table(r, uint64_t(h.v10Offset) + 128, 1200))
        for (int i = 0; i < 200; ++i)
            for (int k = 0; k < 3; ++k) h.palette[i][k] = cdr_ReadI16(r, b + 6 * i + 2 * k);
    // The cast keeps the sign: a stored 0xFFFF becomes -1.
    if (const uint8_t* b = Table(r, h.layerColourOffset, 510))
        for (int i = 0; i < 255; ++i) h.layerColour10[i] = int16_t(cdr_ReadI16(r, b + 2 * i));
    if (h.version < 11) return;
    if (const uint8_t* b = Table(r, h.layerColourOffset, 2046))
        for (int i = 0; i < 1023; ++i) h.layerColour11[i] = int16_t(cdr_ReadI16(r, b + 2 * i));
}

}  // namespace

// Fills r->s.hdr from the first 264 bytes. After a return of 0 the version is 8, 10 or 11 and the
// unit factor is finite and above zero, which cdr_SetScale relies on when it divides. After -1 the
// header may be only partly filled.
int32_t cdr_ReadFileHeader(CdrReader* r) {
    const uint8_t* b = nullptr;
    if (cdr_Bytes(r, 0, 264, &b) != 0) return -1;
    CdrFileHeader& h = r->s.hdr;
    // Clears what an earlier read left, so that absent tables and the offsets of newer versions
    // are zero.
    h = CdrFileHeader{};
    const int32_t version = cdr_VersionOf(b);
    if (version != 8 && version != 10 && version != 11) {
        char text[64];
        snprintf(text, sizeof text, "CADRA Version %d", version);
        MSG_DispError_Named(-1, 1320, 1320, VXLPARAM(text), 0, "cdrfile", kLine1320);
        return -1;
    }
    h.version = uint16_t(version);
    h.motorola = b[8] == 0 ? 1 : 0;
    // Only the low 16 bits count, which holds the loops over the views to 65536 rounds at most.
    h.lastView = U32(r, b, 8) & 0xFFFF;
    h.figureWord12 = U32(r, b, 12);
    h.unitFactor = F64(r, b, 24);
    h.layoutSwitch = U32(r, b, 32);
    const int textOff[3] = {64, 72, 80};
    for (int k = 0; k < 3; ++k) h.textSize[k] = F32(r, b, textOff[k]);
    // The defaults go in before the scaled sizes are formed, so those follow them: 0.25 gives
    // about 0.183. The third size has no default and may stay zero.
    if (std::fabs(h.textSize[0]) < 0.0001f) h.textSize[0] = 0.156f;
    if (std::fabs(h.textSize[1]) < 0.0001f) h.textSize[1] = 0.25f;
    for (int k = 0; k < 3; ++k) h.textSizeScaled[k] = float(h.textSize[k] * 0.7326);
    h.viewDirectory = U32(r, b, 128);
    h.dataBase = U32(r, b, 144);
    h.layerColourOffset = U32(r, b, 160);
    h.penOffset = U32(r, b, 168);
    h.settingsOffset = U32(r, b, 192);
    h.figureWord196 = U32(r, b, 196);
    h.styleOffset = U32(r, b, 204);
    h.annotationOffset = U32(r, b, 232);
    if (version >= 10) h.v10Offset = U32(r, b, 248);
    if (version >= 11) h.layerNameOffset = U32(r, b, 256);
    // A factor that is not a positive finite number would divide by zero or put garbage into
    // the scale: such a file is refused.
    if (!(std::isfinite(h.unitFactor) && h.unitFactor > 0)) {
        cdr_LogError(kCdrCodeUnknownType, "Unit factor out of range");
        return -1;
    }
    h.unitCode = cdr_UnitCode(h.unitFactor);
    // Comes last because it works from the offsets and the version stored above.
    ReadTables(r);
    return 0;
}

// Bytes from the start of a record to its first primitive. Type 2 takes 6 or 8 in version 8,
// depending on layoutSwitch, then 16 in version 10 and 24 in version 11; type 3 takes 16, 32 and
// 40. The short forms have no box.
int32_t cdr_EntityHeaderLength(const CdrReader* r, int32_t type) {
    const CdrFileHeader& h = r->s.hdr;
    if (h.version == 8) {
        if (type == 1 || type == 2 || type == 66 || type == 103) return h.layoutSwitch ? 8 : 6;
        if (type == 50 || type == 65 || type == 100) return 8;
        return 16;
    }
    const int32_t extra = h.version == 11 ? 8 : 0;
    if (type == 1 || type == 2 || type == 103) return 16 + extra;
    return 32 + extra;
}

namespace {

// The layer rules of a record header, after its fields are stored.
void ApplyLayerRules(CdrReader* r, uint16_t layer) {
    CdrState& s = r->s;
    // With symbolFlag set, a record on layer 0 takes over the current layer instead of switching
    // to 0, unless the current layer is the construction level. Version 8 also requires
    // nestingFlag to be 0.
    const bool keep = s.symbolFlag && layer == 0 && s.currentLayer != s.constructionLevel &&
                      (s.hdr.version != 8 || s.nestingFlag == 0);
    if (!keep) s.currentLayer = layer;
    // Saved before the two switches below, so recordLayer keeps the record's own or inherited
    // layer while currentLayer may be replaced.
    r->recordLayer = s.currentLayer;
    if (s.referenceSwitch && r->drawFlag == 0) s.currentLayer = s.outerLayer;
    // Tested last, so the companion layer wins when both switches are set.
    if (s.companionSwitch) s.currentLayer = s.companionLayer;
    if (s.symbolFlag) s.entity.flagsA &= uint16_t(~kFlagA4);
}

// The chain positions after a record header was read at the next record's position.
int32_t Advance(CdrReader* r, uint32_t front) {
    // The chain runs backwards: front is the length of the record lying just before this one. A
    // record at 1000 with front 48 puts the next read at 952. Nothing is checked here;
    // cdr_ReadViewRecords tests the new position before using it.
    CdrState& s = r->s;
    s.prevRecordPos = s.recordPos;
    s.recordPos = s.nextRecordPos;
    s.nextRecordPos = s.recordPos - int64_t(front);
    s.frontLength = front;
    s.primPos = s.recordPos + cdr_EntityHeaderLength(r, s.entity.type);
    s.primOffset = s.primPos - s.recordPos;
    // Uses the length of the current record, so the caller must set recordLength before it reads
    // the header.
    s.bodyEnd = s.recordPos + s.recordLength;
    return 0;
}

// The header at the next record's position into the reader's buffer: `want` bytes, or as
// many as the file still holds when at least `least`; the rest of the buffer is zero.
const uint8_t* HeaderBytes(CdrReader* r, int64_t want, int64_t least) {
    CdrState& s = r->s;
    // A position past the file makes this negative, which fails the test against least; a negative
    // position is refused by cdr_Bytes.
    const int64_t avail = std::min<int64_t>(want, r->size - s.nextRecordPos);
    const uint8_t* b = nullptr;
    if (avail < least || cdr_Bytes(r, s.nextRecordPos, avail, &b) != 0) return nullptr;
    // The header readers look at fixed offsets, even beyond a short header at the end of the file.
    // The cleared buffer makes those reads yield zero.
    memset(s.buffer, 0, sizeof s.buffer);
    memcpy(s.buffer, b, size_t(avail));
    s.entity = CdrEntityHeader{};
    return s.buffer;
}

}  // namespace

// Unpacks the 16-bit layout into the same entity fields the newer layout fills, so shared code
// such as ReadViewTransform can test one set of flags.
int32_t cdr_ReadRecordHeader8(CdrReader* r) {
    CdrState& s = r->s;
    const uint8_t* b = HeaderBytes(r, 32, 8);
    if (!b) return -1;
    CdrEntityHeader& e = s.entity;
    const uint32_t front = cdr_ReadI16(r, b);
    const uint16_t w = cdr_ReadI16(r, b + 2);
    const uint16_t t = cdr_ReadI16(r, b + 6);
    e.count = w & 0xFF;
    // Gathers scattered bits into places 1 to 4: w = 0x2400 has bits 10 and 13 set, which become 2
    // and 4, so flagsA is 6.
    e.flagsA = uint16_t(((w >> 10) & 1) << 1 | ((w >> 13) & 1) << 2 | ((w >> 14) & 1) << 3 | ((w >> 11) & 1) << 4);
    e.flagsB = uint16_t((b[5] & 3) | ((b[5] >> 2) & 1) << 3 | ((w >> 9) & 1) << 4 | ((w >> 8) & 1) << 5 |
                        ((w >> 15) & 1) << 6);
    e.attr[1] = uint8_t(b[5] >> 4);
    e.type = t & 0x7F;
    e.attr[0] = uint8_t((t >> 8) & 0x0F);
    // In the shorter headers the bytes from 8 on already belong to the body, so the box stays
    // zero.
    if (cdr_EntityHeaderLength(r, e.type) == 16)
        for (int k = 0; k < 4; ++k) e.box[k] = cdr_ReadShortReal(r, b + 8 + 2 * k);
    // Both calls need the finished entity: the first may clear a bit in flagsA, the second takes
    // the header length from the type.
    ApplyLayerRules(r, b[4]);
    return Advance(r, front);
}

int32_t cdr_ReadRecordHeader10(CdrReader* r) {
    CdrState& s = r->s;
    const uint8_t* b = HeaderBytes(r, 256, 16);
    if (!b) return -1;
    CdrEntityHeader& e = s.entity;
    const uint32_t front = cdr_ReadI32(r, b);
    e.type = cdr_ReadI16(r, b + 4) & 0x3FF;
    e.count = cdr_ReadI16(r, b + 6);
    const uint16_t layer = cdr_ReadI16(r, b + 8) & 0x3FF;
    // Closes the gap at bit 2, so the flags land where version 8 puts them: 0x0A becomes 2 | 4 =
    // 6. The next line drops bit 4 of its byte in the same way.
    e.flagsA = uint16_t((b[10] & 2) | ((b[10] >> 1) & 0x3C));
    e.flagsB = uint16_t((b[11] & 0x0F) | ((b[11] >> 1) & 0x70));
    for (int k = 0; k < 4; ++k) e.attr[k] = b[12 + k];
    // Version 11 puts two more 32-bit words before the box, the 8 extra bytes that
    // cdr_EntityHeaderLength adds.
    int boxAt = 16;
    if (s.hdr.version == 11) {
        e.extra[0] = cdr_ReadI32(r, b + 16);
        e.extra[1] = cdr_ReadI32(r, b + 20);
        boxAt = 24;
    }
    if (e.type != 1 && e.type != 2 && e.type != 103)
        for (int k = 0; k < 4; ++k) cdr_ReadReal32(r, b + boxAt + 4 * k, &e.box[k]);
    ApplyLayerRules(r, layer);
    return Advance(r, front);
}

// Unpacks one word: 0x4302 is type 2 with attr[0] 3 and precision 1. On success primPos moves on
// to the primitive's data; on failure it stays, though s.prim has already been replaced.
int32_t cdr_ReadPrimitiveHeader8(CdrReader* r) {
    CdrState& s = r->s;
    CdrCursor c{r, s.primPos, s.bodyEnd, true};
    const uint16_t w0 = c.u16();
    if (!c.ok) return -1;
    CdrPrimHeader& p = s.prim;
    p = CdrPrimHeader{};
    p.type = w0 & 0x7F;
    p.flags = (w0 >> 7) & 1;
    p.attr[0] = uint8_t((w0 >> 8) & 0x0F);
    p.attr[1] = uint8_t((w0 >> 12) & 3);
    p.precision = (w0 >> 14) & 1;
    const int t = p.type;
    // These types have a single header word, followed by two bytes of fill when layoutSwitch is
    // set; the others always have a second word with two more attributes.
    const bool shortHeader = (t >= 1 && t <= 13) || (t >= 50 && t <= 52) || t == 56 || (t >= 59 && t <= 61) ||
                             (t >= 100 && t <= 103);
    if (shortHeader) {
        if (s.hdr.layoutSwitch) c.skip(2);
    } else {
        const uint16_t w1 = c.u16();
        p.attr[3] = uint8_t(w1 & 0x1F);
        p.attr[2] = uint8_t((w1 >> 5) & 0x1F);
    }
    if (!c.ok) return -1;
    s.primPos = c.pos;
    return 0;
}

// The header takes eight bytes whatever the type, and primPos moves past them only on success.
int32_t cdr_ReadPrimitiveHeader10(CdrReader* r) {
    CdrState& s = r->s;
    CdrCursor c{r, s.primPos, s.bodyEnd, true};
    const uint8_t* b = c.take(8);
    if (!b) return -1;
    CdrPrimHeader& p = s.prim;
    p = CdrPrimHeader{};
    p.type = cdr_ReadI16(r, b) & 0x3FF;
    for (int k = 0; k < 4; ++k) p.attr[k] = b[2 + k];
    p.precision = b[6] & 1;
    p.flags = (b[6] >> 1) & 1;
    s.primPos = c.pos;
    return 0;
}

namespace {

// The transform of a view record from its f32 form and, with flag A1, its f64 form. The
// reads stay inside the view.
int32_t ReadViewTransform(CdrReader* r, int64_t atF, int64_t atD, bool decompose) {
    CdrState& s = r->s;
    CdrViewTransform& v = s.view;
    v = CdrViewTransform{};
    CdrCursor c{r, atF, s.viewEnd, true};
    for (float& m : v.mf) m = c.f32();
    v.rotAf = c.f32();
    v.scalef = c.f32();
    if (!c.ok) return -1;
    v.rotBf = 0;
    v.mirror[0] = v.mirror[1] = v.scalef;
    // The flag comes from the view's own record header, so that must be read first. The double
    // scale then replaces the float one in mirror.
    if (s.entity.flagsA & kFlagA1) {
        CdrCursor d{r, atD, s.viewEnd, true};
        for (double& m : v.md) m = d.f64();
        v.rotationA = d.f64();
        v.scaled = d.f64();
        if (!d.ok) return -1;
        v.isDouble = 1;
        v.mirror[0] = v.mirror[1] = v.scaled;
    }
    // Shifts both forms by the reference origin and turns them by its rotation. Elements 2 and 5
    // hold the translation.
    if (r->drawFlag) {
        v.mf[2] += r->refOriginf[0];
        v.mf[5] += r->refOriginf[1];
        v.rotAf += r->refRotation;
        v.md[2] += r->refOrigind[0];
        v.md[5] += r->refOrigind[1];
        v.rotationA += r->refRotation;
    }
    if (decompose) {
        MPL_Matrix m{};
        // The view stores its translation third in each row; the library matrix is given the four
        // linear terms first and the two offsets after them.
        if (v.isDouble) m = MPL_Matrix{v.md[0], v.md[1], v.md[3], v.md[4], v.md[2], v.md[5], 0, 0, 1};
        else m = MPL_Matrix{v.mf[0], v.mf[1], v.mf[3], v.mf[4], v.mf[2], v.mf[5], 0, 0, 1};
        double sx = 0, sy = 0, shear = 0, angle = 0;
        // If this fails, mirror keeps the plain scale and the second rotation stays zero.
        if (MPL_Srv_DecomposeMatrix(&m, &sx, &sy, &shear, &angle) == 0) {
            v.mirror[0] = sx;
            v.mirror[1] = sy;
            v.rotationB = angle;
            v.rotBf = float(angle);
        }
    }
    v.placeScale = 1.0;
    v.placeScalef = 1.0f;
    return 0;
}

// A view begins with an ordinary record header, so it is read through the same slot as if the
// whole view were one record. This also moves the chain positions and applies the layer rules.
int32_t ReadViewRecordHeader(CdrReader* r) {
    r->s.nextRecordPos = r->s.viewStart;
    r->s.recordLength = r->s.viewLength;
    CdrSlot& slot = r->table->slot[kSlotRecordHeader];
    return slot.read ? slot.read(r) : -1;
}

}  // namespace

// The matrix is not decomposed here, so mirror is just the view's scale and rotationB stays zero.
int32_t cdr_ReadViewHeader8(CdrReader* r) {
    if (ReadViewRecordHeader(r) != 0) return -1;
    const int64_t shift = r->s.hdr.layoutSwitch ? 4 : 0;
    return ReadViewTransform(r, r->s.viewStart + 68 + shift, r->s.viewStart + 116 + shift, false);
}

int32_t cdr_ReadViewHeader10(CdrReader* r) {
    if (ReadViewRecordHeader(r) != 0) return -1;
    const bool v11 = r->s.hdr.version == 11;
    return ReadViewTransform(r, r->s.viewStart + (v11 ? 104 : 96), r->s.viewStart + (v11 ? 152 : 144), true);
}

// Looks at the block without moving primPos, so the next reader starts at the same byte. Eight
// bytes must be present although seven are kept.
int32_t cdr_ReadAttributes8(CdrReader* r) {
    CdrCursor c{r, r->s.primPos, r->s.bodyEnd, true};
    const uint8_t* b = c.take(8);
    if (!b) return -1;
    memset(r->s.attrBlock, 0, sizeof r->s.attrBlock);
    memcpy(r->s.attrBlock, b, 7);
    return 0;
}

// Brings the wider layout into the byte order of attrBlock; of the two words at 4 and 6 only the
// low byte is kept. primPos stays where it is.
int32_t cdr_ReadAttributes10(CdrReader* r) {
    CdrCursor c{r, r->s.primPos, r->s.bodyEnd, true};
    const uint8_t* b = c.take(16);
    if (!b) return -1;
    uint8_t* a = r->s.attrBlock;
    memcpy(a, b, 4);
    a[4] = uint8_t(cdr_ReadI16(r, b + 4));
    a[5] = uint8_t(cdr_ReadI16(r, b + 6));
    a[6] = b[8];
    a[7] = b[9];
    a[8] = b[10];
    return 0;
}

// Unlike the two readers above, this one does move primPos, past 2, 4 or 8 bytes, and stores
// nothing.
int32_t cdr_SkipAttributes40(CdrReader* r) {
    const int64_t n = r->s.hdr.version == 8 ? (r->s.hdr.layoutSwitch ? 4 : 2) : 8;
    CdrCursor c{r, r->s.primPos, r->s.bodyEnd, true};
    c.skip(n);
    if (!c.ok) return -1;
    r->s.primPos = c.pos;
    return 0;
}
