// Elements built from bytes for the writer's fuzz target and its tests: huge point counts,
// empty texts, deep groups and odd measures.
#pragma once

#include "vx/eel.h"
#include "vx/rmm.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vxfuzz {

// A cursor over the input that hands out 0 once it is used up. Builders therefore need no length
// checks: an element begun near the end of the data is completed from zeros.
struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t U8() { return n ? (--n, *p++) : 0; }
    // Low byte first: 01 02 00 00 gives 513.
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(U8()) << (8 * i);
        return v;
    }
    // Three of the eight selector values give NaN, infinity or 1e300; the others give thousandths,
    // so 2500 becomes 2.5. Exhausted input selects case 0, hence NaN.
    double D() {
        switch (U8() & 7) {
        case 0: return NAN;
        case 1: return INFINITY;
        case 2: return 1e300;
        default: return double(int32_t(U32())) / 1000.0;
        }
    }
};

inline EEL_MEAS Meas(Bytes& b) { return EEL_MEAS{uint32_t(b.U8() % 20), 0, b.D()}; }

// Only the first 64 points take bytes, so a huge count costs little input. Null means either no
// points were asked for or the allocation failed, which callers storing a count have to tell
// apart.
inline EEL_POINT* Points(Bytes& b, size_t n) {
    if (!n) return nullptr;
    auto* p = static_cast<EEL_POINT*>(RMM_CallocName(int32_t(n), sizeof(EEL_POINT), VX_HERE));
    if (p)
        for (size_t i = 0; i < n && i < 64; ++i) p[i] = {int32_t(b.U32()), int32_t(b.U32())};
    return p;
}

// A count that is mostly small and sometimes past every field.
inline size_t Count(Bytes& b) {
    // Selectors below 240 give 0 to 23, 240 to 249 give 256 to 511, and 250 to 255 give 40001 to
    // 70001. The last exceeds 16 bits.
    const uint8_t k = b.U8();
    return k < 240 ? k % 24 : k < 250 ? 256 + b.U8() : 40001 + (k - 250) * 6000;
}

// At most 11 characters. Setting the low bit keeps each one nonzero, so the text ends only at its
// terminator; length 0 is a null pointer, not an empty string.
inline char* Text(Bytes& b) {
    const size_t n = b.U8() % 12;
    if (!n) return nullptr;
    auto* s = static_cast<char*>(RMM_AllocName(int32_t(n + 1), 1, VX_HERE));
    for (size_t i = 0; i < n; ++i) s[i] = char(b.U8() | 1);
    s[n] = 0;
    return s;
}

// Returns an element the caller owns, or null when the budget is spent, the type is left out or
// allocation fails. The budget is shared by the whole recursion, so it bounds the tree's total
// size while depth bounds its nesting.
inline EEL_OBJECT* Build(Bytes& b, int depth, int* budget) {
    if (--*budget < 0) return nullptr;
    static constexpr uint32_t kTypes[] = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 17, 24, 27, 29, 30, 32, 33, 35, 96, 101};
    const uint32_t type = kTypes[b.U8() % (sizeof kTypes / sizeof kTypes[0])];
    if (type == 12 || type == 32) return nullptr;   // pastes and metafiles own outside resources
    EEL_OBJECT* e = EEL_AllocObject(type);
    if (!e) return nullptr;
    e->flags = b.U8() & 0xFFF;
    e->attribute = uint16_t(b.U32());
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_GROUP: {
        // Groups at depth 40 stay empty, which limits the recursion here.
        const int members = depth < 40 ? b.U8() % 4 : 0;
        for (int i = 0; i < members; ++i)
            if (EEL_OBJECT* m = Build(b, depth + 1, budget)) EEL_AppendObject(e, m);
        break;
    }
    case EEL_CLASS_PATH: {
        const size_t n = b.U8() % 8;
        e->u.path.points = Points(b, n);
        e->u.path.pointCount = uint8_t(n);
        e->u.path.factor = float(b.D());
        break;
    }
    case EEL_CLASS_LINE:
        e->u.line.start = {int32_t(b.U32()), int32_t(b.U32())};
        e->u.line.line.width = Meas(b);
        // The count is stored before the array is made, so a value cut to 16 bits sizes the array
        // too: 70001 becomes 4465 in both places.
        e->u.line.extraPointCount = uint16_t(Count(b));
        e->u.line.extraPoints = Points(b, e->u.line.extraPointCount);
        e->u.line.rendererWord = b.U8();
        break;
    case EEL_CLASS_ARC:
        e->u.arc.extraPointCount = uint16_t(Count(b));
        e->u.arc.extraPoints = Points(b, e->u.arc.extraPointCount);
        e->u.arc.line.width = Meas(b);
        break;
    case EEL_CLASS_ELLIPSE:
        e->u.ellipse.rotation = int32_t(b.U32());
        e->u.ellipse.area.width = Meas(b);
        e->u.ellipse.extraPointCount = uint16_t(Count(b) % 100);
        e->u.ellipse.extraPoints = Points(b, e->u.ellipse.extraPointCount);
        break;
    case EEL_CLASS_POLYLINE: {
        const size_t n = Count(b) * (b.U8() & 1 ? 1 : 3);
        e->u.polyline.points = Points(b, n);
        // A failed allocation leaves a count of 0, so the count never promises points that are not
        // there.
        e->u.polyline.pointCount = e->u.polyline.points ? uint32_t(n) : 0;
        e->u.polyline.line.width = Meas(b);
        break;
    }
    case EEL_CLASS_POLYGON: {
        const size_t n = Count(b);
        e->u.polygon.points = Points(b, n);
        e->u.polygon.pointCount = e->u.polygon.points ? uint32_t(n) : 0;
        const size_t rings = b.U8() % 4;
        // The ring sizes are not filled from the input and need not add up to the point count.
        if (rings) {
            e->u.polygon.partSizes = static_cast<uint16_t*>(RMM_CallocName(int32_t(rings), 2, VX_HERE));
            e->u.polygon.partCount = e->u.polygon.partSizes ? uint32_t(rings) : 0;
        }
        e->u.polygon.area.width = Meas(b);
        break;
    }
    case EEL_CLASS_TEXT:
        e->u.text.text = Text(b);
        e->u.text.parms.height = Meas(b);
        // Every byte of the name comes from the input, the last included, so it may have no
        // terminator.
        for (int i = 0; i < EEL_FONTNAME_SIZE; ++i) e->u.text.parms.fontName[i] = char(b.U8());
        break;
    case EEL_CLASS_ANNOTATION: e->u.annotation.text = Text(b); break;
    case EEL_CLASS_CLOUD: e->u.cloud.width = Meas(b); break;
    case EEL_CLASS_HOTSPOT: {
        const size_t n = b.U8() % 16;
        if (n) {
            e->u.hotspot.data = RMM_CallocName(int32_t(n), 1, VX_HERE);
            e->u.hotspot.dataSize = e->u.hotspot.data ? uint32_t(n) : 0;
        }
        break;
    }
    case EEL_CLASS_REGION: {
        const size_t n = Count(b);
        e->u.region.points = Points(b, n);
        e->u.region.pointCount = e->u.region.points ? uint32_t(n) : 0;
        break;
    }
    default: break;
    }
    return e;
}

} // namespace vxfuzz
