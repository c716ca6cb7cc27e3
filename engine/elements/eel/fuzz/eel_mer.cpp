// Elements built from fuzz bytes as a vector reader would (counts, part sizes, huge
// coordinates, vertical marks), then their enclosing rectangles and the line functions.
#include "element_bytes.h"
#include "vx/eel.h"
#include "vx/rmm.h"

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Adds a source of extreme doubles to the byte reader. Three of the four selector values give
// fixed limits; the fourth takes the raw bits of a double, which may also be infinite or not a
// number.
struct Bytes : vxfuzz::NativeBytes {
    double real() {
        switch (get<uint8_t>() & 3) {
        case 0: return DBL_MAX;
        case 1: return -DBL_MAX;
        case 2: return 2147483647.0;
        default: return get<double>();
        }
    }
};

using vxfuzz::Points;

// Arrays may be left out while their counts stand, as a faulty reader would leave them.
uint32_t Count(Bytes& b, bool& present) {
    // The top bit says that the array is missing and the low six bits give the count, 0 to 63. A
    // byte of 0x85 therefore yields a count of 5 with no array.
    uint8_t c = b.get<uint8_t>();
    present = !(c & 0x80);
    return c & 0x3F;
}

// The class decides which union member is written, and the bytes are consumed in the order of the
// statements. Reordering the reads changes which element a given input stands for.
void Fill(Bytes& b, EEL_OBJECT* e) {
    auto& u = e->u;
    bool present;
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_ARC:
        u.arc.centre = b.point();
        u.arc.radius = b.point();
        u.arc.startAngle = b.get<int32_t>();
        u.arc.endAngle = b.get<int32_t>();
        u.arc.line.width.value = b.get<uint8_t>();
        u.arc.arcFlags = b.get<uint8_t>();
        break;
    case EEL_CLASS_LINE:
        u.line.start = b.point();
        u.line.end = b.point();
        u.line.line.width.value = b.get<uint8_t>();
        break;
    case EEL_CLASS_ELLIPSE:
        u.ellipse.centre = b.point();
        u.ellipse.corner = b.point();
        u.ellipse.startAngle = b.get<int32_t>();
        u.ellipse.endAngle = b.get<int32_t>();
        u.ellipse.rotation = b.get<int32_t>();
        break;
    case EEL_CLASS_ARROW:
        u.arrow.tail = b.point();
        u.arrow.tip = b.point();
        u.arrow.arrowFlags = b.get<uint32_t>();
        u.arrow.headSize.value = b.real();
        // Run here, while the tail, tip and head size have just been set, first with the element's
        // own values and then with an arbitrary length.
        EGF_CalcArrow(e, nullptr);
        EGF_CalcArrowWithLength(e, nullptr, b.real());
        break;
    case EEL_CLASS_POLYLINE: {
        uint32_t n = Count(b, present);
        // The count is stored even when the pointer is null, so the functions called later meet a
        // claimed length without points.
        u.polyline.points = present ? Points(b, n) : nullptr;
        u.polyline.pointCount = n;
        u.polyline.polylineFlags = b.get<uint32_t>();
        u.polyline.headSize.value = b.get<uint16_t>();
        EGF_CalcPolylineArrow(e, nullptr);
        break;
    }
    case EEL_CLASS_POLYGON: {
        uint32_t n = Count(b, present);
        u.polygon.points = present ? Points(b, n) : nullptr;
        u.polygon.pointCount = n;
        // Just the closure bit is kept, so the polygons here are open or closed straight outlines
        // without a curve kind in bits 2 and 3.
        u.polygon.curveFlags = b.get<uint8_t>() & 1;
        uint32_t parts = b.get<uint8_t>() & 15;
        u.polygon.partCount = parts;
        // For a count of 0 or 1 no size array is attached, so a part count of 1 may stand alone.
        // From 2 up the sizes are arbitrary 16-bit values that need not add up to n.
        if (parts >= 2) {
            u.polygon.partSizes = static_cast<uint16_t*>(RMM_CallocName(parts, 2, __FILE__, __LINE__));
            for (uint32_t i = 0; u.polygon.partSizes && i < parts; i++)
                u.polygon.partSizes[i] = b.get<uint16_t>();
        }
        break;
    }
    case EEL_CLASS_TEXT: {
        uint8_t len = b.get<uint8_t>() & 31;
        u.text.anchor = b.point();
        u.text.parms.charAttributes = b.get<uint8_t>();
        u.text.parms.angle = b.get<int32_t>();
        u.text.parms.height.value = b.real();
        if (len) {
            // One zeroed byte more than the text keeps it terminated. The bytes themselves may
            // contain zeros, which ends the string early.
            u.text.text = static_cast<char*>(RMM_CallocName(len + 1u, 1, __FILE__, __LINE__));
            for (uint8_t i = 0; u.text.text && i < len; i++) u.text.text[i] = char(b.get<uint8_t>());
        }
        break;
    }
    case EEL_CLASS_CLOUD:
        for (EEL_POINT& p : u.cloud.corners) p = b.point();
        u.cloud.outlineCount = Count(b, present);
        u.cloud.outline = present ? Points(b, u.cloud.outlineCount) : nullptr;
        break;
    case EEL_CLASS_DIAMOND:
        u.diamond.corners = b.get<uint8_t>() & 1 ? Points(b, 4) : nullptr;
        break;
    case EEL_CLASS_REGION: {
        uint32_t n = Count(b, present);
        u.region.points = present ? Points(b, n) : nullptr;
        u.region.pointCount = n;
        uint32_t parts = b.get<uint8_t>() & 7;
        u.region.partCount = parts;
        if (parts) {
            // A single part gets its size array here too, unlike in the polygon case.
            u.region.partSizes = static_cast<uint16_t*>(RMM_CallocName(parts, 2, __FILE__, __LINE__));
            for (uint32_t i = 0; u.region.partSizes && i < parts; i++)
                u.region.partSizes[i] = b.get<uint16_t>();
        }
        break;
    }
    case EEL_CLASS_COMPLEX: {
        uint32_t n = Count(b, present);
        u.complex.points = present ? Points(b, n) : nullptr;
        u.complex.pointCount = n;
        break;
    }
    case EEL_CLASS_PASTE:
        // Values in a braced list are evaluated from left to right, so the four coordinates are
        // read in a fixed order.
        u.paste.rect = {b.get<int32_t>(), b.get<int32_t>(), b.get<int32_t>(), b.get<int32_t>()};
        u.paste.rotation = b.get<int32_t>();
        break;
    case EEL_CLASS_CROSSOUT:
        u.crossout.stroke1[0] = b.point();
        u.crossout.stroke2[1] = b.point();
        break;
    case EEL_CLASS_INFINITE:
        u.infinite.pointA = b.point();
        u.infinite.pointB = b.point();
        u.infinite.kind = b.get<uint8_t>() % 3;
        break;
    case EEL_CLASS_GROUP: u.group.groupFlags = b.get<uint16_t>(); break;
    default: break;
    }
    // Comes last for every class, including those without a case of their own, and replaces the
    // flags set at allocation.
    e->flags = b.get<uint8_t>();
}

// Picks a type code from 0 to 130; if no element comes back for it, the caller skips it. Groups at
// depths 0 to 7 may receive up to seven members, which bounds the recursion even for long inputs.
// The new element is unlinked and belongs to the caller.
EEL_OBJECT* Build(Bytes& b, int depth) {
    EEL_OBJECT* e = EEL_AllocObject(b.get<uint8_t>() % 131);
    if (!e) return nullptr;
    Fill(b, e);
    if (EGF_GetObjectClass(e) == EEL_CLASS_GROUP && depth < 8) {
        int members = b.get<uint8_t>() & 7;
        for (int i = 0; i < members && b.n; i++)
            if (EEL_OBJECT* m = Build(b, depth + 1)) EEL_AppendObject(e, m);
    }
    return e;
}

// Feeds the line, arc and angle functions with extreme or arbitrary values and ignores their
// results: what is tested is that the calls return. Later calls reuse l, p, q and r after earlier
// ones may have changed them.
void Lines(Bytes& b) {
    EGF_LINE l{b.real(), b.real()}, m{b.real(), b.real()};
    EEL_POINT p = b.point(), q = b.point(), r = b.point(), out, out2;
    EGF_IntersectLines(&l, &m, &out);
    EGF_IntersectLineSegment(&l, &p, &q, &out);
    // The coordinates of p and q serve as limits without being sorted, so the rectangle may be
    // inverted, with its low edge above its high one.
    EGF_ClipLineByRect(&out, &out2, p.x, q.x, p.y, q.y, &l);
    EEL_MER rect{p.x, q.x, p.y, q.y};
    EGF_LineCrossesRect(&rect, &l);
    EGF_PerpendicularBisector(&p, &q, &l);
    EGF_LineFromPoints(&l, &p, &q);
    EGF_LineFromPointSlope(&l, &r, b.real());
    EEL_OBJECT* arc = EEL_AllocObject(4);
    EGF_CalcArc(arc, &p, &q, &r);
    EGF_CalcArcMer(arc);
    EEL_DestroyObject(arc);
    EGF_DIMREC d{p, q, r, 0};
    EGF_CalcDimOrient(&d);
    int32_t a = b.get<int32_t>();
    EEL_RotateAngleByAngle(b.get<int32_t>(), &a);
    EEL_RotateXAngleByAngle(b.get<int32_t>(), &a);
    EEL_RotatePointByAngle(b.get<int32_t>(), &p, &q);
    EEL_RotatePointByXAngle(b.get<int32_t>(), &p, &r);
    EEL_GetAngleFromPoints(&p, &q);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes b{data, size};
    EEL_OBJECT* root = EEL_AllocObject(1);
    root->u.group.groupFlags = 0x401;
    // Build reads at least a type byte per round, so the input shrinks until the loop ends.
    // Elements and line calls alternate and share the same stream of bytes.
    while (b.n > 0) {
        if (EEL_OBJECT* e = Build(b, 0)) EEL_AppendObject(root, e);
        if (b.n) Lines(b);
    }
    // Calculated for the whole tree first, before the rectangles are read back one element at a
    // time below.
    EEL_CalcObjectMer(nullptr, root);
    EEL_MER m;
    EEL_GetObjectMer(root, &m, nullptr);
    EEL_OBJECT* cursor = nullptr;
    while (EEL_GetNextObject(root, &cursor, EEL_FILTER_ALL)) {
        EEL_GetObjectMer(cursor, &m, nullptr);
        EEL_POINT c;
        EEL_GetObjectCenter(cursor, &c, nullptr);
        // Infinite lines have no extent of their own, so their rectangle is also computed against
        // a view, here 0 to 100 in both directions.
        if (EGF_GetObjectClass(cursor) == EEL_CLASS_INFINITE) {
            EEL_VIEWREC v{{0, 100, 0, 100}};
            EEL_CalcInfiniteMer(&m, cursor, nullptr, &v, nullptr);
        }
    }
    EEL_DestroyObject(root);
    return 0;
}
