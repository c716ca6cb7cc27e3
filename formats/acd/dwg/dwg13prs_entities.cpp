// The entity decoders of the R13 to R2000 readers and the proxy graphics decoder the
// dispatchers hand kinds to. Built so far: TEXT, LINE, CIRCLE, ARC, POINT and ELLIPSE under both
// prefixes; every other kind answers -1 (the passes count it and skip it), and so does the
// proxy decoder.
#include "dwg13prs_fields.h"
#include "dwg13prs_objects.h"
#include "dwg13prs_tail.h"
#include "entities/acd_bodies.h"

#include <string.h>

namespace {

using dwg13::Bits;

// R2000 stores a thickness as one bit (1: 0.0) or a BD after it, an extrusion as one bit (1:
// the preset (0, 0, 1)) or three BD; R13/R14 as a plain BD and 3BD.
double thickness(const Bits& x) {
    if (!x.r2000) return x.bd();
    return x.b(1) ? 0.0 : x.bd();
}

void extrusion(const Bits& x, double* e) {
    if (x.r2000 && x.b(1)) {
        e[0] = e[1] = 0, e[2] = 1;
        return;
    }
    x.bds(e, 3);
}

void common(bool r2000) { r2000 ? dwg15_ReadEntityCommon() : dwg13_ReadEntityCommon(); }
void tail(bool r2000) { r2000 ? dwg15_ReadHandleTail() : dwg13_ReadHandleTail(); }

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
    s.context.polylineLayer = e.layerIndex;
}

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
        if (b->startAngle > 1e6) b->startAngle = 6.28319;
    }
    tail(x.r2000);
}

void decodePoint(Dwg13State& s, const Bits& x) {
    auto* b = reinterpret_cast<AcdPointBody*>(s.body);
    AcdEntityHeader& e = s.entity;
    common(x.r2000);
    x.bds(b->location, 3);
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
    memset(b, 0, sizeof *b);
    b->spacingFactor = 1.0;
    b->widthFactor = 1.0;
    common(x.r2000);
    if (!x.r2000) {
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
        b->styleIndex = -1;
        const uint8_t flags = x.rc();
        if (!(flags & 0x01)) e.elevation = x.rd();
        x.rds(b->insert, 2);
        if (!(flags & 0x02)) {
            b->align[0] = dwg15_ReadBitDoubleDefault(b->insert[0]);
            b->align[1] = dwg15_ReadBitDoubleDefault(b->insert[1]);
        }
        extrusion(x, e.extrusion);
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

int32_t decodeKind(bool r2000, uint16_t kind) {
    Dwg13State& s = r2000 ? Dwg15() : Dwg13();
    const Bits x{r2000};
    switch (kind) {
    case 1: decodeText(s, x); return 0;
    case 17: decodeCircle(s, x, true); return 0;
    case 18: decodeCircle(s, x, false); return 0;
    case 19: decodeLine(s, x); return 0;
    case 27: decodePoint(s, x); return 0;
    case 35: decodeEllipse(s, x); return 0;
    default: return -1;
    }
}

} // namespace

extern "C" {

int32_t dwg13_DecodeEntityKind(uint16_t kind) { return decodeKind(false, kind); }
int32_t dwg15_DecodeEntityKind(uint16_t kind) { return decodeKind(true, kind); }
int32_t dwg13_DecodeProxy(int32_t) { return -1; }
int32_t dwg15_DecodeProxy(int32_t) { return -1; }

} // extern "C"
