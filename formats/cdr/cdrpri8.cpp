// The primitive loops of the entity read handlers, what every primitive read handler shares,
// and the version-8 primitive bodies.
#include "cdr.h"

#include <cmath>
#include <cstring>

// ---- shared by both versions ----

CdrPrimitive* cdr_BeginPrimitive(CdrReader* r, CdrCursor* c) {
    // The read count goes up before the body is read, so a primitive whose body fails later is
    // still counted.
    CdrPrimitive* p = cdr_AppendPrimitive(r, &r->s.prim, 1);
    if (!p) return nullptr;
    r->list.read++;
    *c = CdrCursor{r, r->s.primPos, r->s.bodyEnd, true};
    return p;
}

// Commits the cursor: the next primitive starts where this one stopped, so a handler must skip its
// fill bytes before calling. A handler that returns early leaves primPos at the start of its own
// body.
int32_t cdr_EndPrimitive(CdrReader* r, CdrCursor* c, CdrPrimitive* p, bool place) {
    // A body that runs past its record ends the entity's primitives.
    if (!c->ok) return -1;
    r->s.primPos = c->pos;
    r->s.primOffset = c->pos - r->s.recordPos;
    // Curve and polyline readers pass false, because cdr_ReadPoints has already transformed their
    // points one by one.
    if (place) cdr_PlacePrimitive(r, p);
    return 0;
}

// Reads n coordinate pairs in the precision given by the primitive's header and transforms each
// pair as it is stored. The block therefore holds doubles or floats, and whoever uses it must look
// at h.precision before casting. Block and count are set only at the end, so a failure leaves both
// as they were.
int32_t cdr_ReadPoints(CdrReader* r, CdrCursor* c, CdrPrimitive* p, uint32_t n) {
    const bool dbl = p->h.precision != 0;
    // A pair of f64 is 16 bytes and a pair of f32 is 8. With 100 bytes left, at most 6 or 12
    // points pass the check below.
    const int64_t each = dbl ? 16 : 8;
    // The record bounds the count before anything is allocated.
    if (int64_t(n) > (c->end - c->pos) / each) {
        c->ok = false;
        return -1;
    }
    const uint8_t* raw = c->take(int64_t(n) * each);
    if (!raw) return -1;
    // Zero points still allocate one element, so that a null block means the allocation failed.
    void* block = cdr_Alloc(n ? n : 1, size_t(each), "cdrpri8", __LINE__);
    if (!block) return -1;
    if (dbl) {
        auto* pt = static_cast<double*>(block);
        for (uint32_t i = 0; i < n; ++i) {
            cdr_ReadReal64(r, raw + 16 * i, &pt[2 * i]);
            cdr_ReadReal64(r, raw + 16 * i + 8, &pt[2 * i + 1]);
            cdr_TransformPoint(r, p->entityFlagsA, &pt[2 * i], &pt[2 * i + 1]);
        }
    } else {
        auto* pt = static_cast<float*>(block);
        for (uint32_t i = 0; i < n; ++i) {
            cdr_ReadReal32(r, raw + 8 * i, &pt[2 * i]);
            cdr_ReadReal32(r, raw + 8 * i + 4, &pt[2 * i + 1]);
            cdr_TransformPoint(r, p->entityFlagsA, &pt[2 * i], &pt[2 * i + 1]);
        }
    }
    p->block = block;
    p->count = n;
    return 0;
}

// Copies n raw bytes into a block of the primitive's own. The caller must still skip the fill,
// since the cursor stops right after the last byte. A length beyond the record clears ok and
// allocates nothing.
int32_t cdr_ReadBlock(CdrCursor* c, CdrPrimitive* p, uint32_t n, bool zeroEnded) {
    if (int64_t(n) > c->end - c->pos) {
        c->ok = false;
        return -1;
    }
    const uint8_t* raw = c->take(n);
    if (!raw) return -1;
    // At least one byte is requested even for empty input: n = 5 asks for 6 bytes with zeroEnded
    // and 5 without, n = 0 for 2 and 1. The extra bytes are not part of p->count.
    auto* block = static_cast<uint8_t*>(cdr_Alloc(size_t(n) + (zeroEnded ? 1 : 0) + (n ? 0 : 1), 1, "cdrpri8", __LINE__));
    if (!block) return -1;
    memcpy(block, raw, n);
    p->block = block;
    p->count = n;
    return 0;
}

// Derives the height values and scale matrix for text whose body holds just a point and a string.
// Placed text does not call this, as it reads its matrix and four reals from the record.
void cdr_TextSetup(CdrReader* r, CdrPrimitive* p) {
    const CdrFileHeader& h = r->s.hdr;
    const bool v10 = h.version >= 10;
    // Bit 2 of the first attribute byte picks the second text size of the file header.
    const bool second = (p->h.attr[0] & 4) != 0;
    double height = second ? h.textSize[1] : h.textSize[0];
    // A size of practically zero falls back to a default, which for version 10 depends on the size
    // picked: 0.156 for the first, 0.25 for the second. Earlier versions use 0.25 for both.
    if (std::fabs(height) < 0.0001) height = v10 && !second ? 0.156 : 0.25;
    const double u = h.unitFactor;
    // With a unit factor of 1, the default 0.25 becomes 0.25 / 0.6667 = 0.375 in version 8, and
    // 0.156 becomes 0.156 / 0.5333 = 0.2925 in version 10.
    height /= u * 0.6666666666666666 * (v10 ? 0.8 : 1.0);
    const double sx = v10 ? u * 0.8 : u;
    // In version 10 the vertical scale depends on the precision; the horizontal one does not.
    const double sy = v10 ? (p->h.precision ? u * 0.8 : u * 0.58608) : u;
    double factor = 1.0;
    // Both scales must be nonzero, or the factor stays 1. With unit factor 1, scale 2 and base
    // scale 1 it is 0.8 / 2 = 0.4.
    if (v10 && r->s.baseScale != 0 && r->s.scale != 0) factor = u * 0.8 / (double(r->s.scale) / double(r->s.baseScale));
    if (p->h.precision) {
        p->td[0] = 0, p->td[1] = factor, p->td[2] = height / 2, p->td[3] = height;
        const double m[6] = {sx, 0, 0, 0, sy, 0};
        memcpy(p->md, m, sizeof m);
    } else {
        p->tf[0] = 0, p->tf[1] = float(factor), p->tf[2] = float(height / 2), p->tf[3] = float(height);
        const float m[6] = {float(sx), 0, 0, 0, float(sy), 0};
        memcpy(p->mf, m, sizeof m);
    }
}

// Properties act on the reader's state instead of describing something to draw, so their effect
// reaches what is read after them. Kinds without a case change nothing.
void cdr_ReadProperty(CdrReader* r, CdrPrimitive* p) {
    CdrState& s = r->s;
    const uint8_t* d = static_cast<const uint8_t*>(p->block);
    const uint32_t n = p->count;
    switch (p->u[0]) {
    case 5:
        // Every kind 5 property starts from a clean set, so an override it does not list is
        // dropped, and an empty one drops them all.
        for (int k = 0; k < 5; ++k) s.overrideFlag[k] = 0;
        s.spacingSet = 0;
        // Entries are 5 bytes, a code and an f32. With n = 12 the entries at 0 and 5 are read and
        // the last two bytes ignored. If a code occurs twice, the later value stays.
        for (uint32_t i = 0; d && i + 5 <= n; i += 5) {
            const int code = d[i];
            if (code < 1 || code > 5) continue;
            cdr_ReadReal32(r, d + i + 1, &s.overrideValue[code - 1]);
            s.overrideFlag[code - 1] = 1;
        }
        break;
    case 24: s.kind24 = 1; break;
    case 31:
        // Four f64 at 0 to 31 and four 32-bit words at 32 to 47 make 48 bytes; a shorter block
        // leaves the group state untouched.
        if (!d || n < 48) break;
        for (int k = 0; k < 4; ++k) cdr_ReadReal64(r, d + 8 * k, &s.groupReals[k]);
        for (int k = 0; k < 4; ++k) s.groupWords[k] = cdr_ReadI32(r, d + 32 + 4 * k);
        s.groupOpen = 1;
        // The kind is the low byte of the third word: 0x1234 gives 0x34.
        s.groupKind = int32_t(s.groupWords[2] & 0xFF);
        s.groupSawType8 = 0;
        r->boundaries = 0;
        break;
    default: break;
    }
}

namespace {

// The header has to come first, because it sets the type, precision and body position that the
// body reader depends on. A missing header handler counts as a failure.
int32_t RunPrimitive(CdrReader* r) {
    CdrSlot& header = r->table->slot[kSlotPrimHeader];
    if (!header.read || header.read(r) != 0) return -1;
    return cdr_ReadPrimitive(r);
}

}  // namespace

// Nothing here moves primPos; each body does so through cdr_EndPrimitive. The first failure stops
// the loop, and the remaining primitives of the entity are not read.
int32_t cdr_ReadPrimitives(CdrReader* r) {
    const uint32_t n = r->s.entity.count;
    for (uint32_t i = 0; i < n; ++i) {
        // A position outside the record ends the entity.
        if (r->s.primPos < r->s.recordPos || r->s.primPos >= r->s.bodyEnd) return -1;
        if (const int32_t rc = RunPrimitive(r)) return rc;
    }
    return 0;
}

// Like cdr_ReadPrimitives, but after a type 100 primitive it jumps to the first offset in that
// primitive's block, reads one curve there and comes back. Further offsets in the block are not
// followed.
int32_t cdr_ReadReferencedPrimitives(CdrReader* r) {
    CdrState& s = r->s;
    const bool v10 = s.hdr.version >= 10;
    const uint32_t n = s.entity.count;
    for (uint32_t i = 0; i < n; ++i) {
        if (s.primPos < s.recordPos || s.primPos >= s.bodyEnd) return -1;
        if (const int32_t rc = RunPrimitive(r)) return rc;
        if (s.prim.type != 100) continue;
        const uint16_t ref[2] = {100, 0};
        CdrPrimitive* p = cdr_FindPrimitive(r->list.head, ref);
        CdrSlot& curve = r->table->slot[kSlotPrimRead + cdr_PrimitiveSlot(7)];
        // The offset block must exist and hold at least one entry, since element 0 is read next.
        if (!p || p->count == 0 || !p->block || !curve.read) return -1;
        // Offsets count from the start of the view. With viewStart 1000 and an offset of 200, the
        // header is read at 1228 in version 10 and at 1214 before it.
        const int64_t at = s.viewStart + int64_t(static_cast<const uint32_t*>(p->block)[0]) + (v10 ? 28 : 14);
        // The referenced primitive lies inside the view, and so does its body.
        if (at < s.viewStart || at >= s.viewEnd) return -1;
        // The target may lie outside the current record, so the end is widened to the view for
        // this one read. Both values are put back before rc is tested, so a failed curve cannot
        // leave the reader at the target.
        const int64_t backPos = s.primPos, backEnd = s.bodyEnd;
        s.primPos = at;
        s.bodyEnd = s.viewEnd;
        int32_t rc = r->table->slot[kSlotPrimHeader].read ? r->table->slot[kSlotPrimHeader].read(r) : -1;
        if (rc == 0 && v10 && s.entity.type == 12) {
            const int t = s.prim.type;
            // For entity type 12 in version 10, these header types are refused before the curve
            // reader gets to run.
            if (t == 0 || t == 31 || t == 54 || t >= 104) rc = -1;
        }
        // The body is read with the curve handler whatever type the header gave.
        if (rc == 0) rc = curve.read(r);
        s.primPos = backPos;
        s.bodyEnd = backEnd;
        if (rc) return rc;
    }
    return 0;
}

// ---- version 8 ----

bool cdr_Dbl(const CdrPrimitive* p) { return p->h.precision != 0; }
bool cdr_Switch(const CdrReader* r) { return r->s.hdr.layoutSwitch != 0; }
// Text and tile data are filled to 4 bytes when the layout switch is set, otherwise to 2.
int64_t cdr_Pad(const CdrReader* r) { return cdr_Switch(r) ? 4 : 2; }
void cdr_BodyPoint(CdrCursor& c, CdrPrimitive* p, int i) {
    c.real(cdr_Dbl(p), &p->pf[i][0], &p->pd[i][0]);
    c.real(cdr_Dbl(p), &p->pf[i][1], &p->pd[i][1]);
}
void cdr_BodyReals(CdrCursor& c, CdrPrimitive* p, int from, int n) {
    for (int k = 0; k < n; ++k) c.real(cdr_Dbl(p), &p->rf[from + k], &p->rd[from + k]);
}
void cdr_BodyMatrix(CdrCursor& c, CdrPrimitive* p) {
    for (int k = 0; k < 6; ++k) c.real(cdr_Dbl(p), &p->mf[k], &p->md[k]);
    // Elements 2 and 5 are the translation. Copying them to the first point gives primitives with
    // a matrix a position in the same place as the others; both precisions are copied, so no test
    // is needed.
    p->pf[0][0] = p->mf[2], p->pf[0][1] = p->mf[5];
    p->pd[0][0] = p->md[2], p->pd[0][1] = p->md[5];
}

namespace {

int32_t Point(CdrReader* r) {
    CDR_BEGIN
    cdr_BodyPoint(c, p, 0);
    return cdr_EndPrimitive(r, &c, p, true);
}
int32_t Line(CdrReader* r) {
    CDR_BEGIN
    cdr_BodyPoint(c, p, 0);
    cdr_BodyPoint(c, p, 1);
    return cdr_EndPrimitive(r, &c, p, true);
}
int32_t Circle(CdrReader* r) {
    CDR_BEGIN
    cdr_BodyPoint(c, p, 0);
    cdr_BodyReals(c, p, 0, 1);
    return cdr_EndPrimitive(r, &c, p, true);
}
int32_t Arc(CdrReader* r) {
    CDR_BEGIN
    cdr_BodyPoint(c, p, 0);
    cdr_BodyReals(c, p, 0, 3);
    return cdr_EndPrimitive(r, &c, p, true);
}
int32_t Ellipse(CdrReader* r) {
    CDR_BEGIN
    cdr_BodyPoint(c, p, 0);
    cdr_BodyReals(c, p, 0, 5);
    return cdr_EndPrimitive(r, &c, p, true);
}

int32_t Text8(CdrReader* r) {
    CDR_BEGIN
    cdr_TextSetup(r, p);
    cdr_BodyPoint(c, p, 0);
    const uint32_t n = c.u16();
    if (cdr_Switch(r)) c.skip(2);
    if (!c.ok || cdr_ReadBlock(&c, p, n, true) != 0) return -1;
    c.pad(cdr_Pad(r));
    return cdr_EndPrimitive(r, &c, p, true);
}

}  // namespace

// Shifts the matrix by the reference origin while drawFlag is set. The first point has to be
// copied again, because cdr_BodyMatrix took it from the unshifted matrix.
void cdr_AddReferenceOrigin(CdrReader* r, CdrPrimitive* p) {
    if (!r->drawFlag) return;
    p->mf[2] += r->refOriginf[0], p->mf[5] += r->refOriginf[1];
    p->md[2] += r->refOrigind[0], p->md[5] += r->refOrigind[1];
    p->pf[0][0] = p->mf[2], p->pf[0][1] = p->mf[5];
    p->pd[0][0] = p->md[2], p->pd[0][1] = p->md[5];
}

namespace {

int32_t PlacedText8(CdrReader* r) {
    CDR_BEGIN
    p->bytes[0] = c.u8();
    p->bytes[1] = c.u8();
    if (cdr_Switch(r)) c.skip(2);
    cdr_BodyMatrix(c, p);
    for (int k = 0; k < 4; ++k) c.real(cdr_Dbl(p), &p->tf[k], &p->td[k]);
    p->bytes[2] = c.u8();
    p->bytes[3] = c.u8();
    // The two bytes above and this u16 already fill 4 bytes, so the switched layout needs no gap
    // before the text.
    const uint32_t n = c.u16();
    if (!c.ok || cdr_ReadBlock(&c, p, n, true) != 0) return -1;
    c.pad(cdr_Pad(r));
    cdr_AddReferenceOrigin(r, p);
    return cdr_EndPrimitive(r, &c, p, true);
}

int32_t Curve8(CdrReader* r) {
    CDR_BEGIN
    const uint32_t segments = c.u16();
    // With the switch set, count, flag bytes and both gaps take 2 + 6 + 2 + 6 = 16 bytes in f64
    // and 2 + 2 + 2 + 2 = 8 in f32. Without it they take 4.
    const int64_t fill = cdr_Switch(r) ? (cdr_Dbl(p) ? 6 : 2) : 0;
    c.skip(fill);
    p->bytes[0] = c.u8();
    p->bytes[1] = c.u8();
    c.skip(fill);
    cdr_BodyReals(c, p, 0, 2);
    // A 16-bit count gives at most 3 * 65535 + 1 = 196606 points, so the sum cannot overflow.
    if (!c.ok || cdr_ReadPoints(r, &c, p, 3 * segments + 1) != 0) return -1;
    return cdr_EndPrimitive(r, &c, p, false);
}

}  // namespace

// Polylines hold 1 to 256 segments; any other count reads no points and ends the entity.
int32_t cdr_PolylinePoints(CdrReader* r, CdrCursor& c, CdrPrimitive* p, uint32_t n) {
    if (!c.ok || n == 0 || n > 256) {
        p->count = 0;
        return -1;
    }
    // A polyline has one point more than it has segments: 256 segments read 257 points. p->count
    // then holds the points and p->u[1] the segments.
    if (cdr_ReadPoints(r, &c, p, n + 1) != 0) {
        p->count = 0;
        return -1;
    }
    p->u[1] = n;
    return 0;
}

namespace {

int32_t Polyline8(CdrReader* r) {
    CDR_BEGIN
    const uint32_t n = c.u16();
    if (cdr_Switch(r)) c.skip(cdr_Dbl(p) ? 6 : 2);
    if (cdr_PolylinePoints(r, c, p, n) != 0) return -1;
    return cdr_EndPrimitive(r, &c, p, false);
}

}  // namespace

// Works on the matrix left by cdr_BodyMatrix, so it must run after it. The file order keeps the
// translation at 2 and 5, while MPL_Matrix is given the four linear terms first and the
// translation after them.
void cdr_DecomposePlacement(CdrPrimitive* p) {
    MPL_Matrix m{};
    if (cdr_Dbl(p)) m = MPL_Matrix{p->md[0], p->md[1], p->md[3], p->md[4], p->md[2], p->md[5], 0, 0, 1};
    else m = MPL_Matrix{p->mf[0], p->mf[1], p->mf[3], p->mf[4], p->mf[2], p->mf[5], 0, 0, 1};
    MPL_Srv_DecomposeMatrix(&m, &p->decompose[0], &p->decompose[1], &p->decompose[2], &p->decompose[3]);
}

namespace {

int32_t Placement8(CdrReader* r) {
    CDR_BEGIN
    p->bytes[0] = c.u8();
    p->bytes[1] = c.u8();
    if (cdr_Switch(r)) c.skip(2);
    cdr_BodyMatrix(c, p);
    cdr_BodyReals(c, p, 0, 2);
    cdr_DecomposePlacement(p);
    return cdr_EndPrimitive(r, &c, p, true);
}

int32_t Marker8(CdrReader* r) {
    CDR_BEGIN
    p->bytes[0] = c.u8();
    p->bytes[1] = c.u8();
    if (cdr_Switch(r)) c.skip(2);
    cdr_BodyPoint(c, p, 0);
    return cdr_EndPrimitive(r, &c, p, true);
}

int32_t Offset8(CdrReader* r) {
    CDR_BEGIN
    cdr_BodyReals(c, p, 0, 1);
    p->bytes[0] = c.u8();
    p->bytes[1] = c.u8();
    // The gap completes the two bytes to one real, 8 bytes in f64 or 4 in f32, so the next reals
    // stay aligned.
    if (cdr_Switch(r)) c.skip(cdr_Dbl(p) ? 6 : 2);
    cdr_BodyReals(c, p, 1, 2);
    return cdr_EndPrimitive(r, &c, p, false);
}

int32_t LinePairs8(CdrReader* r) {
    CDR_BEGIN
    cdr_BodyReals(c, p, 0, 4);
    float f = 0;
    double d = 0;
    // The last two reals are read into locals and dropped, just to move the cursor to the end of
    // the body.
    c.real(cdr_Dbl(p), &f, &d);
    c.real(cdr_Dbl(p), &f, &d);
    return cdr_EndPrimitive(r, &c, p, true);
}

}  // namespace

// Line-width primitives: flags, width and `reals` further reals; version 10's f64 form puts
// 4 bytes after the flags.
int32_t cdr_ReadLineWidth(CdrReader* r, int reals, bool aligned) {
    CDR_BEGIN
    p->u[0] = c.u32();
    if (aligned && cdr_Dbl(p)) c.skip(4);
    cdr_BodyReals(c, p, 0, 1 + reals);
    return cdr_EndPrimitive(r, &c, p, true);
}

int32_t cdr_ReadLineWidthPoints(CdrReader* r, bool aligned) {
    CDR_BEGIN
    p->u[0] = c.u32();
    if (aligned && cdr_Dbl(p)) c.skip(4);
    cdr_BodyReals(c, p, 0, 1);
    const uint32_t n = c.u32();
    // The count is limited to 1 to 256 segments as for polylines, and p->u[1] receives it; the
    // flags in p->u[0] are kept.
    if (cdr_PolylinePoints(r, c, p, n) != 0) return -1;
    return cdr_EndPrimitive(r, &c, p, true);
}

namespace {

int32_t Width50(CdrReader* r) { return cdr_ReadLineWidth(r, 4, false); }
int32_t Width51(CdrReader* r) { return cdr_ReadLineWidth(r, 3, false); }
int32_t Width52(CdrReader* r) { return cdr_ReadLineWidth(r, 5, false); }
int32_t Width56(CdrReader* r) { return cdr_ReadLineWidthPoints(r, false); }
int32_t Width59(CdrReader* r) { return cdr_ReadLineWidth(r, 7, false); }
int32_t Width60(CdrReader* r) { return cdr_ReadLineWidth(r, 1, false); }

int32_t Reference8(CdrReader* r) {
    CDR_BEGIN
    p->u[0] = c.u16();
    const uint32_t n = c.u16();
    if (!c.ok || int64_t(n) > (c.end - c.pos) / 4) return -1;
    auto* offsets = static_cast<uint32_t*>(cdr_Alloc(n ? n : 1, 4, "cdrpri8", __LINE__));
    if (!offsets) return -1;
    // The check above made sure that all n offsets lie within the body.
    for (uint32_t i = 0; i < n; ++i) offsets[i] = c.u32();
    p->block = offsets;
    p->count = n;
    return cdr_EndPrimitive(r, &c, p, false);
}

int32_t NamedString8(CdrReader* r) {
    CDR_BEGIN
    p->u[0] = c.u16();
    const uint32_t n = c.u16();
    if (!c.ok || cdr_ReadBlock(&c, p, n, true) != 0) return -1;
    c.pad(cdr_Pad(r));
    return cdr_EndPrimitive(r, &c, p, false);
}

int32_t String8(CdrReader* r) {
    CDR_BEGIN
    const uint32_t n = c.u16();
    if (cdr_Switch(r)) c.skip(2);
    if (!c.ok || cdr_ReadBlock(&c, p, n, true) != 0) return -1;
    c.pad(cdr_Pad(r));
    return cdr_EndPrimitive(r, &c, p, false);
}

int32_t Property8(CdrReader* r) {
    CDR_BEGIN
    p->u[0] = c.u16();
    const uint32_t n = c.u16();
    if (!c.ok || cdr_ReadBlock(&c, p, n, true) != 0) return -1;
    c.pad(cdr_Pad(r));
    // Runs after cdr_ReadBlock, since it decodes the copied block and not the cursor.
    cdr_ReadProperty(r, p);
    return cdr_EndPrimitive(r, &c, p, false);
}

}  // namespace

// Raster tiles: L counts the u16, the eight u16 when present and the image data.
int32_t cdr_ReadTile(CdrReader* r, bool v10) {
    CDR_BEGIN
    const uint32_t length = v10 ? c.u32() : c.u16();
    if (!v10 && cdr_Switch(r)) c.skip(2);
    p->u[0] = c.u32();
    p->u[1] = c.u32();
    p->w[0] = c.u16();
    // The length includes the u16 just read, so anything below 2 would make the subtraction wrap
    // around.
    if (!c.ok || length < 2) return -1;
    uint32_t data = length - 2;
    // Only the length tells whether the eight words are present. Length 30 leaves 28, so 16 bytes
    // of words and 12 of image; length 10 leaves 8, all image.
    if (data >= 16) {
        for (int k = 1; k <= 8; ++k) p->w[k] = c.u16();
        data -= 16;
    }
    p->u[2] = length;
    if (!c.ok || cdr_ReadBlock(&c, p, data, false) != 0) return -1;
    c.pad(v10 ? 8 : cdr_Pad(r));
    return cdr_EndPrimitive(r, &c, p, false);
}

namespace {
int32_t Tile8(CdrReader* r) { return cdr_ReadTile(r, false); }
}  // namespace

// Types 64 apart, such as 2 and 66, share one handler, which takes the precision from the
// primitive header and not from the type.
void cdr_FillCommonSlots(CdrHandlerTable* t) {
    struct Row {
        uint16_t type;
        CdrReadFn fn;
    } rows[] = {
        {1, Point}, {2, Line}, {66, Line}, {3, Circle}, {67, Circle}, {4, Arc}, {68, Arc}, {11, Ellipse}, {75, Ellipse},
    };
    for (const Row& row : rows) t->slot[kSlotPrimRead + cdr_PrimitiveSlot(row.type)].read = row.fn;
}

// The slot of type 7 filled here also serves cdr_ReadReferencedPrimitives, so changing that row
// changes how referenced curves are read.
void cdr_FillPrimitiveSlots8(CdrHandlerTable* t) {
    cdr_FillCommonSlots(t);
    struct Row {
        uint16_t type;
        CdrReadFn fn;
    } rows[] = {
        {5, Text8}, {6, PlacedText8}, {7, Curve8}, {71, Curve8}, {8, Polyline8}, {72, Polyline8}, {9, Placement8},
        {10, Marker8}, {12, Offset8}, {76, Offset8}, {13, LinePairs8},
        {77, LinePairs8}, {50, Width50}, {51, Width51}, {52, Width52}, {56, Width56}, {59, Width59},
        {60, Width60}, {100, Reference8}, {101, NamedString8}, {102, String8}, {103, Property8}, {104, Tile8},
    };
    for (const Row& row : rows) t->slot[kSlotPrimRead + cdr_PrimitiveSlot(row.type)].read = row.fn;
}
