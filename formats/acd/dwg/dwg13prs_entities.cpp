// The fixed-field entity decoders of the R13 to R2000 readers under both prefixes, and the
// kind switch the dispatchers call; the kinds with lists or embedded data are in
// dwg13prs_lists.cpp, the proxy graphics in dwg13prs_proxy.cpp.
#include "dwg13prs_entities.h"
#include "dwg13prs_objects.h"
#include "dwg13prs_tail.h"
#include "entities/acd_bodies.h"

#include <math.h>
#include <string.h>

namespace {

using dwg13::Bits;
using dwg13::common;
using dwg13::extrusion;
using dwg13::tail;
using dwg13::thickness;

// Each decoder reads one entity from the bit stream into the header and body shared in the state
// block, in the order common data, own fields, tail. Each read moves the stream, so values nobody
// keeps must still be read, in their stored order and with the right type. decodeKind picks the
// decoder by type number and passes other kinds to DecodeListKind. The polyline layer is the one
// thing handed from entity to entity here: a polyline or a line leaves its layer there, and
// vertices and SEQEND take it up.
void decodeLine(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdLineBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    common(x.r2000);
    if (!x.r2000) {
        x.bds(b->start, 3);
        x.bds(b->end, 3);
        e.thickness = x.bd();
        x.bds(e.extrusion, 3);
    } else {
        // R2000 stores both x values, then both y, then both z. Each start value is the default
        // for the end value and must be read before it; with this bit set the z pair is absent and
        // both stay 0.
        const uint32_t flat = x.b(1);
        b->start[0] = x.rd();
        b->end[0] = dwg15_ReadBitDoubleDefault(b->start[0]);
        b->start[1] = x.rd();
        b->end[1] = dwg15_ReadBitDoubleDefault(b->start[1]);
        b->start[2] = b->end[2] = 0;
        if (!flat) {
            b->start[2] = x.rd();
            b->end[2] = dwg15_ReadBitDoubleDefault(b->start[2]);
        }
        e.thickness = thickness(x);
        extrusion(x, e.extrusion);
    }
    tail(x.r2000);
    // Taken after the tail, which can still change the layer.
    s.context.polylineLayer = e.layerIndex;
}

// ARC and CIRCLE share the body; for a circle the two angles are not written.
void decodeCircle(Dwg13State& s, const Bits& x, bool arc) {
    auto* b = reinterpret_cast<AcdArcBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    common(x.r2000);
    x.bds(b->centre, 3);
    b->radius = x.bd();
    e.thickness = thickness(x);
    extrusion(x, e.extrusion);
    if (arc) {
        b->startAngle = x.bd();
        b->endAngle = x.bd();
        // A start angle this large is no usable angle in radians and becomes 6.28319, a full turn.
        // R2004 values are kept as read.
        if (b->startAngle > 1e6 && !dwg13::R2004(x)) b->startAngle = 6.28319;
    }
    tail(x.r2000);
}

void decodePoint(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdPointBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    common(x.r2000);
    x.bds(b->location, 3);
    // In R13/R14 the thickness is read to keep the stream in step but not kept.
    const double t = thickness(x);
    if (x.r2000) e.thickness = t;
    extrusion(x, e.extrusion);
    x.bd();   // the x axis's angle
    tail(x.r2000);
}

void decodeEllipse(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdEllipseBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    common(x.r2000);
    x.bds(b->centre, 3);
    x.bds(b->majorAxis, 3);
    // Read as three full values in each release, not through extrusion() as for the circle and the
    // point.
    x.bds(e.extrusion, 3);
    b->ratio = x.bd();
    b->startParam = x.bd();
    b->endParam = x.bd();
    tail(x.r2000);
}

// TEXT: R2000's data flags say which fields are absent (0x01 elevation, 0x02 alignment point,
// 0x04 oblique, 0x08 rotation, 0x10 width factor, 0x20 generation, 0x40 and 0x80 the
// alignments).
void decodeText(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdTextBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    // Fields the R2000 flags mark as absent keep what is set here. With flags 0xFF just the
    // insertion point, extrusion, thickness, height and text are read, the width factor stays 1
    // and the alignment point 0.
    memset(b, 0, sizeof *b);
    b->spacingFactor = 1.0;
    b->widthFactor = 1.0;
    common(x.r2000);
    if (!x.r2000) {
        // The elevation goes into the insertion point's z here, but into the entity header for
        // R2000.
        b->insert[2] = x.bd();
        x.rds(b->insert, 2);
        x.rds(b->align, 2);
        x.bds(e.extrusion, 3);
        x.bd();
        b->oblique = x.bd();
        b->rotation = x.bd();
        b->height = x.bd();
        b->widthFactor = x.bd();
        x.t(b->text, sizeof b->text - 1);
        b->generationFlags = uint8_t(x.bs());
        b->hJustify = uint8_t(x.bs());
        b->vJustify = uint8_t(x.bs());
    } else {
        // -1 marks a style not yet known; if the tail names none, it becomes style 0 at the end.
        b->styleIndex = -1;
        const uint8_t flags = x.rc();
        if (!(flags & 0x01)) e.elevation = x.rd();
        x.rds(b->insert, 2);
        if (!(flags & 0x02)) {
            b->align[0] = dwg15_ReadBitDoubleDefault(b->insert[0]);
            b->align[1] = dwg15_ReadBitDoubleDefault(b->insert[1]);
        }
        extrusion(x, e.extrusion);
        // Read for its bits only; the value is not kept.
        thickness(x);
        if (!(flags & 0x04)) b->oblique = x.rd();
        if (!(flags & 0x08)) b->rotation = x.rd();
        b->height = x.rd();
        if (!(flags & 0x10)) b->widthFactor = x.rd();
        x.t(b->text, sizeof b->text - 1);
        if (!(flags & 0x20)) b->generationFlags = uint8_t(x.bs());
        if (!(flags & 0x40)) b->hJustify = uint8_t(x.bs());
        if (!(flags & 0x80)) b->vJustify = uint8_t(x.bs());
    }
    tail(x.r2000);
    if (b->styleIndex == -1) b->styleIndex = 0;
}


// SOLID and TRACE: R13/R14 keep the elevation as the corners' z, R2000 in the header.
void decodeTrace(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdTraceBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    common(x.r2000);
    e.thickness = thickness(x);
    // One elevation serves all four corners. A value of 2.5 becomes z 2.5 on each corner in
    // R13/R14, but the header's elevation with corner z 0 in R2000.
    const double z = x.bd();
    if (x.r2000) e.elevation = z;
    for (auto& c : b->corners) {
        x.rds(c, 2);
        c[2] = x.r2000 ? 0 : z;
    }
    extrusion(x, e.extrusion);
    tail(x.r2000);
}

// 3DFACE: R2000 codes corners 2 to 4 as defaults of the corner before.
void decodeFace(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdFaceBody*>(s.body);
    common(x.r2000);
    b->invisibleEdges = 0;
    if (!x.r2000) {
        for (auto& c : b->corners) x.bds(c, 3);
        b->invisibleEdges = x.bs();
    } else {
        // The first bit says that the invisible-edge flags are absent, the second that the first
        // corner's z is 0 and not stored.
        const uint32_t noFlags = x.b(1), flat = x.b(1);
        b->corners[0][0] = x.rd();
        b->corners[0][1] = x.rd();
        b->corners[0][2] = flat ? 0 : x.rd();
        // Each corner is the default for the next, so the order matters, and a z of 0 on the first
        // corner carries on to the others unless they store their own.
        for (int k = 1; k < 4; ++k)
            for (int i = 0; i < 3; ++i) b->corners[k][i] = dwg15_ReadBitDoubleDefault(b->corners[k - 1][i]);
        if (!noFlags) b->invisibleEdges = x.bs();
    }
    tail(x.r2000);
}

void decodeShape(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdShapeBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    b->styleIndex = 0;
    common(x.r2000);
    x.bds(b->insert, 3);
    b->size = x.bd();
    b->rotation = x.bd();
    b->widthFactor = x.bd();
    b->oblique = x.bd();
    // Read and dropped, so that the shape number after it is read from the right place.
    x.bd();
    b->shapeNumber = x.bs();
    x.bds(e.extrusion, 3);
    tail(x.r2000);
}

// The text fields ATTRIB and ATTDEF share, after the common data.
struct AttributeText {
    // The pointers reach into the caller's body, which lets one reader fill both body layouts.
    double* insert;
    double* align;
    double *height, *rotation, *widthFactor, *oblique;
    uint8_t* generationFlags;
    char* value;
};

// thicknessKept matters for R13/R14 alone: an ATTRIB's thickness is dropped there and an ATTDEF's
// is kept. R2000 keeps it for both.
void readAttributeText(Dwg13State& s, const Bits& x, const AttributeText& t, bool thicknessKept) {
    AcdEntityHeader& e = s.entity;
    if (!x.r2000) {
        e.elevation = x.bd();
        t.insert[0] = x.rd();
        t.insert[1] = x.rd();
        // The alignment point is read but not kept, so align stays at the zeros of the caller's
        // memset.
        x.rds(nullptr, 2);
        x.bds(e.extrusion, 3);
        const double th = x.bd();
        if (thicknessKept) e.thickness = th;
        *t.oblique = x.bd();
        *t.rotation = x.bd();
        *t.height = x.bd();
        *t.widthFactor = x.bd();
        x.t(t.value, 256);
        *t.generationFlags = uint8_t(x.bs());
        x.bs(), x.bs();
        return;
    }
    // Before R2004 just the value 1 counts as invisible; a header value of 2 is set back to 0.
    if (e.invisible != 1 && !dwg13::R2004(x)) e.invisible = 0;
    const uint8_t flags = x.rc();
    // The elevation becomes the insertion point's z, where an R2000 TEXT puts it in the header.
    if (!(flags & 0x01)) t.insert[2] = x.rd();
    x.rds(t.insert, 2);
    if (!(flags & 0x02)) {
        t.align[0] = dwg15_ReadBitDoubleDefault(t.insert[0]);
        t.align[1] = dwg15_ReadBitDoubleDefault(t.insert[1]);
    } else {
        // A missing alignment point takes the insertion point, unlike TEXT, which leaves it at 0.
        t.align[0] = t.insert[0], t.align[1] = t.insert[1];
    }
    extrusion(x, e.extrusion);
    e.thickness = thickness(x);
    if (!(flags & 0x04)) *t.oblique = x.rd();
    if (!(flags & 0x08)) *t.rotation = x.rd();
    *t.height = x.rd();
    if (!(flags & 0x10)) *t.widthFactor = x.rd();
    x.t(t.value, 256);
    if (!(flags & 0x20)) *t.generationFlags = uint8_t(x.bs());
    // The two alignments are not kept, but when their flag bits are clear they are in the stream
    // and have to be passed.
    if (!(flags & 0x40)) x.bs();
    if (!(flags & 0x80)) x.bs();
}

void decodeAttrib(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdAttribBody*>(s.body);
    memset(b, 0, sizeof *b);
    b->one = 1.0;
    // R2000 may leave out the width factor, so 1 is set beforehand; R13/R14 store it each time.
    if (x.r2000) b->widthFactor = 1.0, b->spare = 1.0;
    common(x.r2000);
    readAttributeText(s, x, {b->insert, b->align, &b->height, &b->rotation, &b->widthFactor, &b->oblique,
                             &b->generationFlags, b->value},
                      x.r2000);
    x.t(b->tag, 256);
    x.bs();
    const uint8_t flags = x.rc();
    // R2000 keeps the low four bits: 0x18 becomes 8.
    b->attributeFlags = x.r2000 ? uint8_t(flags & 0x0F) : flags;
    tail(x.r2000);
}

void decodeAttdef(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdAttdefBody*>(s.body);
    memset(b, 0, sizeof *b);
    b->one = 1.0;
    if (x.r2000) b->widthFactor = 1.0, b->spare = 1.0;
    common(x.r2000);
    readAttributeText(s, x, {b->insert, b->align, &b->height, &b->rotation, &b->widthFactor, &b->oblique,
                             &b->generationFlags, b->defaultValue},
                      true);
    x.t(b->tag, 256);
    x.bs();
    const uint8_t flags = x.rc();
    // R13/R14 hold two of the flags in the top bits: 0x80 becomes 8, 0x40 becomes 4 and the low
    // two bits stay, so 0xC1 gives 13.
    b->attributeFlags = x.r2000 ? uint8_t(flags & 0x0F)
                                : uint8_t((flags & 0x80 ? 8 : 0) | (flags & 0x40 ? 4 : 0) | (flags & 0x03));
    x.t(b->prompt, 256);
    tail(x.r2000);
}

// INSERT and MINSERT: R2000 codes the scale in two bits (dwg13::insertScale).
void decodeInsert(Dwg13State& s, const Bits& x, bool multiple) {
    auto* b = reinterpret_cast<AcdInsertBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    memset(b, 0, sizeof *b);
    // -1 means no block is known yet.
    b->blockIndex = -1;
    common(x.r2000);
    x.bds(b->insertion, 3);
    if (!x.r2000) x.bds(b->scale, 3);
    else dwg13::insertScale(x, b->scale);
    b->rotation = x.bd();
    x.bds(e.extrusion, 3);
    b->attributesFollow = uint16_t(x.b(1));
    // R2004 stores the count just when attributes follow, so reading it without that test would
    // shift all later fields.
    if (b->attributesFollow && dwg13::R2004(x)) b->ownedCount = x.bl();
    b->columnCount = b->rowCount = 1;
    if (multiple) {
        // A stored count of 0 is taken as 1, so an array has at least one column and one row.
        const uint16_t columns = x.bs(), rows = x.bs();
        b->columnCount = int16_t(columns ? columns : 1);
        b->rowCount = int16_t(rows ? rows : 1);
        b->columnSpacing = x.bd();
        b->rowSpacing = x.bd();
    }
    tail(x.r2000);
}

// The four POLYLINE kinds; each starts the polyline layer afresh and leaves its own.
void decodePolyline(Dwg13State& s, const Bits& x, uint16_t kind) {
    auto* b = reinterpret_cast<AcdPolylineBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    memset(b, 0, sizeof *b);
    s.context.polylineLayer = 0;
    common(x.r2000);
    switch (kind) {
    case 15:
        // Only bit 0 of the stored flags is kept.
        b->flags = x.bs() & 1;
        b->surfaceType = x.bs();
        b->startWidth = x.bd();
        b->endWidth = x.bd();
        e.thickness = thickness(x);
        b->elevation = x.bd();
        extrusion(x, e.extrusion);
        break;
    case 16:
        b->elevation = e.elevation;
        // 8 is the DXF flag of a 3D polyline. The first byte after it is dropped, and a second
        // byte of 1 adds the closed bit, giving 9.
        b->flags = 8;
        x.rc();
        if (x.rc() == 1) b->flags |= 1;
        break;
    case 29: {
        b->elevation = e.elevation;
        // Both counts are in the stream for all releases but are kept only from R2000 on.
        const uint16_t vertices = x.bs(), faces = x.bs();
        if (x.r2000) b->mCount = vertices, b->nCount = faces;
        b->flags = 64;
        break;
    }
    // Reached for kind 30 alone, the polygon mesh, given the kinds decodeKind sends here.
    default:
        b->flags = x.bs();
        b->surfaceType = x.bs();
        b->mCount = x.bs();
        b->nCount = x.bs();
        b->mDensity = x.bs();
        b->nDensity = x.bs();
        break;
    }
    if (dwg13::R2004(x)) b->ownedCount = x.bl();
    tail(x.r2000);
    // Set after the tail has settled the layer, for the vertices that follow.
    s.context.polylineLayer = e.layerIndex;
}

// A vertex, a face record or a SEQEND takes the polyline's layer unless its tail names one.
void polylineLayerAfterTail(Dwg13State& s, bool r2000) {
    // From R2000 on, -1 after the tail means it named no layer.
    if (r2000 && s.entity.layerIndex == -1) s.entity.layerIndex = s.context.polylineLayer;
}

void decodeVertex(Dwg13State& s, const Bits& x, uint16_t kind) {
    auto* v = reinterpret_cast<AcdPolylineVertex*>(s.body);
    memset(v, 0, sizeof *v);
    // Set before the common data and the tail, so it holds unless one of them writes a layer.
    s.entity.layerIndex = s.context.polylineLayer;
    common(x.r2000);
    if (kind == 14) {
        // 128 is the DXF flag of a polyface mesh record; such a record has corner indices and no
        // point of its own.
        v->flags = 128;
        int8_t corners = 4;
        for (int i = 0; i < 4; ++i) {
            v->faces[i] = int16_t(x.bs());
            // The first zero ends the face, though all four values are read: 5, 6, 7, 0 gives
            // three corners, and no zero gives four.
            if (v->faces[i] == 0 && corners == 4) corners = int8_t(i);
        }
        v->faceCount = corners;
    } else {
        v->flags = 1;
        v->flags = x.rc();
        double p[3];
        x.bds(p, 3);
        v->x = p[0], v->y = p[1], v->z = p[2];
        // Only the 2D vertex stores widths and a bulge; the other kinds end with the point.
        if (kind == 10) {
            const double start = x.bd();
            // A negative start width stands for two equal widths stored once: -2.5 makes both 2.5,
            // and no end width follows in the stream.
            if (start < 0) {
                v->startWidth = v->endWidth = float(-start);
            } else {
                v->startWidth = float(start);
                v->endWidth = float(x.bd());
            }
            v->bulge = float(x.bd());
            x.bd();
        }
    }
    tail(x.r2000);
    polylineLayerAfterTail(s, x.r2000);
}

void decodeSeqend(Dwg13State& s, const Bits& x) {
    // Cleared so that an owner left by the entity before is not taken for this one's.
    if (!x.r2000) s.entity.ownerHandle = Handle{0, 0};
    common(x.r2000);
    // Set after the common data here, so it replaces any layer written there; just the tail can
    // still change it.
    s.entity.layerIndex = s.context.polylineLayer;
    tail(x.r2000);
    polylineLayerAfterTail(s, x.r2000);
}

// DIMENSION: the common part, then each kind's points. The points are filed in the body by
// their DXF group code, as the DXF import fills it, so that one converter serves both.
void decodeDimension(Dwg13State& s, const Bits& x, uint16_t kind) {
    auto* b = reinterpret_cast<AcdDimensionBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    // For R13/R14 the overrides are in the body before this decoder runs, so the pointer is
    // carried over the memset. For R2000 it starts as null.
    AcdDimStyleOverride* overrides = x.r2000 ? nullptr : b->overrides;
    memset(b, 0, sizeof *b);
    b->overrides = overrides;
    b->blockIndex = -1;
    common(x.r2000);
    x.bds(e.extrusion, 3);
    x.rds(b->textMiddle, 2);
    e.elevation = x.bd();
    // The text middle and the insertion point are stored with x and y only; the elevation is the z
    // of both.
    b->textMiddle[2] = b->insertion[2] = e.elevation;
    x.rc();
    x.t(b->text, 256);
    b->textRotation = x.bd();
    x.bd();
    x.bds(b->scale, 3);
    b->rotation = x.bd();
    // R2000 has four more values at this point, read to reach the insertion point and not kept.
    if (x.r2000) x.bs(), x.bs(), x.bd(), x.bd();
    x.rds(b->insertion, 2);
    // The order of the points differs by kind, so each case reads in stored order into the field
    // of the matching group code. Kinds 21 and 22, for instance, store the definition point last,
    // kind 20 first.
    switch (kind) {
    case 20:
        x.bds(b->definition, 3), x.bds(b->definition2, 3), x.bds(b->definition3, 3);
        x.rc();
        break;
    case 21:
    case 22:
        x.bds(b->definition2, 3), x.bds(b->definition3, 3), x.bds(b->definition, 3);
        x.bd();
        // Kind 21 stores one value more than kind 22; reading it for both would put the tail out
        // of step.
        if (kind == 21) x.bd();
        break;
    case 23:
        x.bds(b->definition, 3), x.bds(b->definition2, 3), x.bds(b->definition3, 3), x.bds(b->definition4, 3);
        break;
    case 24:
        x.rds(b->definition5, 2);
        x.bds(b->definition2, 3), x.bds(b->definition3, 3), x.bds(b->definition4, 3), x.bds(b->definition, 3);
        break;
    // Kinds 25 and 26, the radius and diameter dimensions, have two points and a leader length.
    default:
        x.bds(b->definition, 3), x.bds(b->definition4, 3);
        b->leaderLength = x.bd();
        break;
    }
    tail(x.r2000);
}

void decodeTolerance(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdToleranceBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    // Carried over the memset for R13/R14, as in decodeDimension.
    AcdDimStyleOverride* overrides = x.r2000 ? nullptr : b->overrides;
    memset(b, 0, sizeof *b);
    b->overrides = overrides;
    b->hJustify = 4;
    b->widthFactor = b->spacingFactor = b->spare1 = 1.0;
    common(x.r2000);
    double direction[3];
    if (!x.r2000) {
        x.bs();
        b->height = x.bd();
        b->gap = x.bd();
        x.bds(b->insert, 3);
        b->align[0] = b->insert[0], b->align[1] = b->insert[1];
        x.bds(direction, 3);
        // The direction vector becomes an angle in radians: (0, 1) gives about 1.5708.
        b->rotation = atan2(direction[1], direction[0]);
    } else {
        x.bds(b->insert, 3);
        x.bds(direction, 3);
    }
    x.bds(e.extrusion, 3);
    x.t(b->text, sizeof b->text - 1);
    tail(x.r2000);
}

// VIEWPORT: R13/R14 take the view from the extended data read before; R2000 reads it here.
// The R2000 status flags are read as the BL they are stored as: bit 17 off, bit 16
// non-rectangular clipping.
void decodeViewport(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdViewportBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    common(x.r2000);
    x.bds(b->centre, 3);
    b->width = x.bd();
    b->height = x.bd();
    b->scaleFactor = 1.0;
    if (!x.r2000) {
        // A viewport is on, status 1, unless its handle is in the list of those turned off.
        b->status = int16_t(acd_HandleNotInArray(s.context.offViewports, e.handle) ? 1 : 0);
        tail(false);
        return;
    }
    // This body is not cleared as a whole, so a pointer left by an earlier entity would otherwise
    // stay.
    b->frozenLayers = nullptr, b->frozenCount = 0;
    b->viewHeight = b->height;
    x.bds(b->target, 3);
    x.bds(b->direction, 3);
    b->twist = x.bd();
    const double v = x.bd();
    // A height of 10 with a value of 200 gives a scale of 0.05; a value of 0 gives 1 and avoids
    // the division.
    b->scaleFactor = v == 0 ? 1.0 : b->height / v;
    x.bds(nullptr, 4);
    x.rds(b->viewCentre, 2);
    x.rds(nullptr, 6);
    x.bs();
    x.bl();
    const uint32_t status = x.bl();
    b->status = int16_t(status & (1u << 17) ? 0 : 1);
    const bool clipped = (status & (1u << 16)) != 0;
    x.t();
    x.rc();
    x.b(1), x.b(1);
    x.bds(nullptr, 9);
    e.elevation = x.bd();
    x.bs();
    if (dwg13::R2004(x)) x.bs();   // the shade plot mode
    // Made before the tail is read, since the tail is what fills the list; there is room for each
    // layer of the drawing once.
    if (s.info.layerCount > 0)
        b->frozenLayers = static_cast<int16_t*>(acd_Calloc(size_t(s.info.layerCount), sizeof(int16_t)));
    b->clipHandle = Handle{0, 0};
    tail(true);
    // The status bit decides: without it a clip handle the tail may have set is dropped.
    if (!clipped) b->clipHandle = Handle{0, 0};
    // An empty list is freed, so a list pointer that is not null means at least one frozen layer.
    if (b->frozenLayers && b->frozenCount == 0) {
        acd_Free(b->frozenLayers);
        b->frozenLayers = nullptr;
    }
}

// Gives 0 for the kinds decoded here, whatever they held, and DecodeListKind's own result for the
// rest. The state block and the reader are picked by the same flag and must match.
int32_t decodeKind(bool r2000, uint16_t kind) {
    Dwg13State& s = r2000 ? Dwg15() : Dwg13();
    const Bits x{r2000};
    switch (kind) {
    case 1: decodeText(s, x); return 0;
    case 2: decodeAttrib(s, x); return 0;
    case 3: decodeAttdef(s, x); return 0;
    case 6: decodeSeqend(s, x); return 0;
    case 7: case 8: decodeInsert(s, x, kind == 8); return 0;
    case 10: case 11: case 12: case 13: case 14: decodeVertex(s, x, kind); return 0;
    case 15: case 16: case 29: case 30: decodePolyline(s, x, kind); return 0;
    case 17: decodeCircle(s, x, true); return 0;
    case 18: decodeCircle(s, x, false); return 0;
    case 19: decodeLine(s, x); return 0;
    case 20: case 21: case 22: case 23: case 24: case 25: case 26: decodeDimension(s, x, kind); return 0;
    case 27: decodePoint(s, x); return 0;
    case 28: decodeFace(s, x); return 0;
    case 31: case 32: decodeTrace(s, x); return 0;
    case 33: decodeShape(s, x); return 0;
    case 34: decodeViewport(s, x); return 0;
    case 35: decodeEllipse(s, x); return 0;
    case 46: decodeTolerance(s, x); return 0;
    default: return dwg13::DecodeListKind(s, x, kind);
    }
}

} // namespace

extern "C" {

int32_t dwg13_DecodeEntityKind(uint16_t kind) { return decodeKind(false, kind); }
int32_t dwg15_DecodeEntityKind(uint16_t kind) { return decodeKind(true, kind); }

} // extern "C"
