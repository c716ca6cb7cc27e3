// The primitive bodies of version 10 and 11 drawings: fields on 4- and 8-byte boundaries, u32
// counts and lengths, texts and strings padded to 8 bytes.
#include "cdr.h"

namespace {

// The point is read after cdr_TextSetup has filled the height values and the scale matrix, neither
// of which is stored in this body.
int32_t Text10(CdrReader* r) {
    CDR_BEGIN
    cdr_TextSetup(r, p);
    cdr_BodyPoint(c, p, 0);
    const uint32_t n = c.u32();
    if (!c.ok || cdr_ReadBlock(&c, p, n, true) != 0) return -1;
    c.pad(8);
    return cdr_EndPrimitive(r, &c, p, true);
}

int32_t PlacedText10(CdrReader* r) {
    CDR_BEGIN
    if (cdr_Dbl(p)) c.skip(4);
    // In the f64 form these four bytes follow a 4-byte gap, so the matrix starts at 8; in the f32
    // form it starts at 4.
    for (int k = 0; k < 4; ++k) p->bytes[k] = c.u8();
    cdr_BodyMatrix(c, p);
    for (int k = 0; k < 4; ++k) c.real(cdr_Dbl(p), &p->tf[k], &p->td[k]);
    const uint32_t n = c.u32();
    if (!c.ok || cdr_ReadBlock(&c, p, n, true) != 0) return -1;
    c.pad(8);
    // The origin has to be added between reading the matrix and cdr_EndPrimitive, so that placing
    // works on the shifted position.
    cdr_AddReferenceOrigin(r, p);
    return cdr_EndPrimitive(r, &c, p, true);
}

// The u32 count of curves and polylines: at 4 in the f32 form, at 0 in the f64 form.
uint32_t Count(CdrCursor& c, const CdrPrimitive* p) {
    // Both forms use up 8 bytes here, so the caller's next field starts at 8 whichever half held
    // the count.
    if (!cdr_Dbl(p)) c.skip(4);
    const uint32_t n = c.u32();
    if (cdr_Dbl(p)) c.skip(4);
    return n;
}

int32_t Curve10(CdrReader* r) {
    CDR_BEGIN
    const uint32_t segments = Count(c, p);
    p->u[0] = c.u32();
    p->u[1] = c.u32();
    cdr_BodyReals(c, p, 0, 2);
    // 3s + 1 points, with s bounded by the record before the count is formed.
    if (!c.ok || segments > uint32_t((c.end - c.pos) / 24)) {
        c.ok = false;
        return -1;
    }
    // The bound above takes 24 bytes per segment, the f32 size; cdr_ReadPoints checks again with
    // the real point size. Two segments make 7 points, which is 56 bytes in f32 and 112 in f64.
    if (cdr_ReadPoints(r, &c, p, 3 * segments + 1) != 0) return -1;
    return cdr_EndPrimitive(r, &c, p, false);
}

int32_t Polyline10(CdrReader* r) {
    CDR_BEGIN
    const uint32_t n = Count(c, p);
    if (cdr_PolylinePoints(r, c, p, n) != 0) return -1;
    return cdr_EndPrimitive(r, &c, p, false);
}

int32_t Placement10(CdrReader* r) {
    CDR_BEGIN
    p->bytes[1] = uint8_t(c.u16());
    // Only the low byte of the u16 is kept, whereas Marker10 keeps all 16 bits in w[0]: a stored
    // 0x0102 gives 2 here and 0x0102 there.
    p->w[0] = uint16_t(p->bytes[1]);
    p->bytes[0] = c.u8();
    // 2 + 1 + 5 bytes bring the matrix to offset 8.
    c.skip(5);
    cdr_BodyMatrix(c, p);
    cdr_BodyReals(c, p, 0, 2);
    cdr_DecomposePlacement(p);
    return cdr_EndPrimitive(r, &c, p, true);
}

int32_t Marker10(CdrReader* r) {
    CDR_BEGIN
    p->w[0] = c.u16();
    p->bytes[1] = uint8_t(p->w[0]);
    p->bytes[0] = c.u8();
    c.skip(5);
    cdr_BodyPoint(c, p, 0);
    return cdr_EndPrimitive(r, &c, p, true);
}

int32_t Offset10(CdrReader* r) {
    CDR_BEGIN
    cdr_BodyReals(c, p, 0, 1);
    p->u[0] = c.u32();
    p->u[1] = c.u32();
    cdr_BodyReals(c, p, 1, 2);
    return cdr_EndPrimitive(r, &c, p, false);
}

// The number counts the reals after the width, so type 59 reads eight reals in all. Its f64 form
// takes 4 + 4 + 64 = 72 bytes.
int32_t Width50v10(CdrReader* r) { return cdr_ReadLineWidth(r, 4, true); }
int32_t Width51v10(CdrReader* r) { return cdr_ReadLineWidth(r, 3, true); }
int32_t Width52v10(CdrReader* r) { return cdr_ReadLineWidth(r, 5, true); }
int32_t Width56v10(CdrReader* r) { return cdr_ReadLineWidthPoints(r, true); }
int32_t Width59v10(CdrReader* r) { return cdr_ReadLineWidth(r, 7, true); }
int32_t Width60v10(CdrReader* r) { return cdr_ReadLineWidth(r, 1, true); }

int32_t Reference10(CdrReader* r) {
    CDR_BEGIN
    c.skip(2);
    p->u[0] = c.u16();
    const uint32_t n = c.u32();
    // Dividing the bytes left bounds the count before anything is allocated: with 10 bytes left,
    // at most 2 offsets pass.
    if (!c.ok || int64_t(n) > (c.end - c.pos) / 4) return -1;
    // An empty list still asks for one element, so a null result means failure. Its count stays 0,
    // which cdr_ReadReferencedPrimitives rejects.
    auto* offsets = static_cast<uint32_t*>(cdr_Alloc(n ? n : 1, 4, "cdrpri10", __LINE__));
    if (!offsets) return -1;
    for (uint32_t i = 0; i < n; ++i) offsets[i] = c.u32();
    p->block = offsets;
    p->count = n;
    return cdr_EndPrimitive(r, &c, p, false);
}

// Named strings and properties: a kind at 2, the length at 4, the bytes, fill to 8.
int32_t KindAndBytes(CdrReader* r, bool property) {
    CDR_BEGIN
    c.skip(2);
    p->u[0] = c.u16();
    const uint32_t n = c.u32();
    if (!c.ok || cdr_ReadBlock(&c, p, n, true) != 0) return -1;
    c.pad(8);
    // The property is decoded from p->u[0], p->block and p->count, so this can run only once all
    // three are set.
    if (property) cdr_ReadProperty(r, p);
    return cdr_EndPrimitive(r, &c, p, false);
}
int32_t NamedString10(CdrReader* r) { return KindAndBytes(r, false); }
int32_t Property10(CdrReader* r) { return KindAndBytes(r, true); }

int32_t String10(CdrReader* r) {
    CDR_BEGIN
    const uint32_t n = c.u32();
    if (!c.ok || cdr_ReadBlock(&c, p, n, true) != 0) return -1;
    c.pad(8);
    return cdr_EndPrimitive(r, &c, p, false);
}

int32_t Tile10(CdrReader* r) { return cdr_ReadTile(r, true); }

}  // namespace

// Types 1 to 4 and 11, with their partners 64 higher, come from the common rows because their
// bodies are the same in both versions. Types 13 and 77 get a reader in version 8 but no row here.
void cdr_FillPrimitiveSlots10(CdrHandlerTable* t) {
    cdr_FillCommonSlots(t);
    struct Row {
        uint16_t type;
        CdrReadFn fn;
    } rows[] = {
        {5, Text10}, {6, PlacedText10}, {7, Curve10}, {71, Curve10}, {8, Polyline10}, {72, Polyline10},
        {9, Placement10}, {10, Marker10}, {12, Offset10}, {76, Offset10}, {50, Width50v10}, {51, Width51v10},
        {52, Width52v10}, {56, Width56v10}, {59, Width59v10}, {60, Width60v10}, {100, Reference10}, {101, NamedString10},
        {102, String10}, {103, Property10}, {104, Tile10},
    };
    for (const Row& row : rows) t->slot[kSlotPrimRead + cdr_PrimitiveSlot(row.type)].read = row.fn;
}
