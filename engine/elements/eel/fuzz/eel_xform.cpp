// Elements built from fuzz bytes, then moved, turned and scaled by extreme displacements,
// angles and factors, converted into simpler shapes and destroyed.
#include "element_bytes.h"
#include "vx/eel.h"
#include "vx/rmm.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Adds a source of difficult factors: the largest magnitudes, zero, not-a-number, a mirroring -1
// and a value close to zero. Two of the eight selector values take a raw double from the input.
struct Bytes : vxfuzz::NativeBytes {
    double factor() {
        switch (get<uint8_t>() & 7) {
        case 0: return DBL_MAX;
        case 1: return -DBL_MAX;
        case 2: return 0.0;
        case 3: return NAN;
        case 4: return -1.0;
        case 5: return 1e-300;
        default: return get<double>();
        }
    }
};

using vxfuzz::Points;

// A byte modulo the 22 entries selects the type, so 43 picks the last one, the group, and any byte
// leads to a listed type.
const OBJTYPE kTypes[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 24, 26, 27, 29, 30, 31, 32, 33, 35, 36, 1};

// Declared ahead because Fill and Make call each other for nested members.
EEL_OBJECT* Make(Bytes& b, int depth);

void Fill(Bytes& b, EEL_OBJECT* e, int depth) {
    auto& u = e->u;
    // Read for every class, even those that ignore it, so one byte is always consumed before the
    // class's own fields. The value is 0 to 31.
    uint8_t count = b.get<uint8_t>() & 0x1F;
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_ARC:
        u.arc.centre = b.point();
        u.arc.radius = b.point();
        u.arc.startAngle = b.get<int32_t>();
        u.arc.endAngle = b.get<int32_t>();
        u.arc.arcFlags = b.get<uint8_t>();
        u.arc.extraPoints = Points(b, count);
        // The count is dropped when no array came back, so these elements stay consistent and the
        // transforms are tested on well-formed lists.
        u.arc.extraPointCount = u.arc.extraPoints ? count : 0;
        break;
    case EEL_CLASS_LINE:
        u.line.start = b.point();
        u.line.end = b.point();
        u.line.line.width = {b.get<uint8_t>(), 0, b.factor()};
        break;
    case EEL_CLASS_ELLIPSE:
        u.ellipse.centre = b.point();
        u.ellipse.corner = b.point();
        u.ellipse.startAngle = b.get<int32_t>();
        u.ellipse.endAngle = b.get<int32_t>();
        u.ellipse.rotation = b.get<int32_t>();
        u.ellipse.extraPointMode = b.get<uint8_t>();
        u.ellipse.extraPoints = Points(b, count);
        u.ellipse.extraPointCount = u.ellipse.extraPoints ? count : 0;
        break;
    case EEL_CLASS_ARROW:
        u.arrow.tail = b.point();
        u.arrow.tip = b.point();
        break;
    case EEL_CLASS_POLYLINE:
        u.polyline.points = Points(b, count);
        u.polyline.pointCount = u.polyline.points ? count : 0;
        u.polyline.polylineFlags = b.get<uint16_t>();
        break;
    case EEL_CLASS_POLYGON:
        u.polygon.points = Points(b, count);
        u.polygon.pointCount = u.polygon.points ? count : 0;
        // The whole byte is kept, so the later split into lines meets open, closed and curved
        // polygons alike.
        u.polygon.curveFlags = b.get<uint8_t>();
        u.polygon.extraPointMode = b.get<uint8_t>();
        // Read anew for the second array, which is shorter, with 0 to 15 points.
        count = b.get<uint8_t>() & 0xF;
        u.polygon.extraPoints = Points(b, count);
        u.polygon.extraPointCount = u.polygon.extraPoints ? count : 0;
        break;
    case EEL_CLASS_TEXT:
        u.text.anchor = b.point();
        u.text.parms.angle = b.get<int32_t>();
        u.text.parms.charAngle = b.get<int32_t>();
        u.text.parms.slant = b.get<int32_t>();
        u.text.parms.textFlags = b.get<uint32_t>();
        u.text.parms.height.value = b.factor();
        u.text.parms.width.value = b.factor();
        break;
    case EEL_CLASS_PASTE:
        u.paste.rect = {b.get<int32_t>(), b.get<int32_t>(), b.get<int32_t>(), b.get<int32_t>()};
        u.paste.rotation = b.get<int32_t>();
        break;
    case EEL_CLASS_CLOUD:
        for (auto& c : u.cloud.corners) c = b.point();
        break;
    case EEL_CLASS_METAFILE:
        u.metafile.placement = {b.get<int32_t>(), b.get<int32_t>(), b.get<int32_t>(), b.get<int32_t>()};
        u.metafile.rotation = b.get<int32_t>();
        break;
    case EEL_CLASS_PATH:
        u.path.points = Points(b, count);
        u.path.pointCount = u.path.points ? count : 0;
        u.path.outlineMode = b.get<uint8_t>() & 1;
        // Elements at depth 0 and 1 may get up to three members and those at depth 2 none, so one
        // call of Make from outside builds at most 1 + 3 + 9 = 13 elements.
        if (depth < 2)
            for (int i = b.get<uint8_t>() & 3; i > 0; i--)
                if (EEL_OBJECT* m = Make(b, depth + 1)) EEL_AppendObject(e, m);
        break;
    case EEL_CLASS_GROUP:
        EEL_SetGroupFlags(e, b.get<uint8_t>());
        if (depth < 2)
            for (int i = b.get<uint8_t>() & 3; i > 0; i--)
                if (EEL_OBJECT* m = Make(b, depth + 1)) EEL_AppendObject(e, m);
        break;
    case EEL_CLASS_INFINITE:
        u.infinite.pointA = b.point();
        u.infinite.pointB = b.point();
        break;
    // The point is read whether or not the class has a place for it, so the byte order does not
    // depend on which of these classes came up.
    default:
        EEL_POINT p = b.point();
        if (EGF_GetObjectClass(e) == EEL_CLASS_ICON) u.icon.anchor = p;
        else if (EGF_GetObjectClass(e) == EEL_CLASS_HIGHLIGHT) u.highlight.anchor = p;
        else if (EGF_GetObjectClass(e) == EEL_CLASS_FTEXT) u.ftext.position = p;
        break;
    }
}

// Returns null once the bytes are used up, which also ends the nesting early. The element is
// handed over unlinked; callers append it or drop the null.
EEL_OBJECT* Make(Bytes& b, int depth) {
    if (!b.n) return nullptr;
    OBJTYPE type = kTypes[b.get<uint8_t>() % (sizeof kTypes / sizeof kTypes[0])];
    EEL_OBJECT* e = EEL_AllocObject(type);
    if (!e) return nullptr;
    // The formatted-text library is not loaded: its elements carry no text object.
    if (type == 26) e->u.ftext.textObject = nullptr;
    Fill(b, e, depth);
    // An even byte adds the visible flag; an odd one leaves the flags as allocation and Fill set
    // them.
    e->flags |= b.get<uint8_t>() & 1 ? 0 : EEL_FLAGS_VIS;
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes b{data, size};
    EEL_OBJECT* root = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_SetGroupFlags(root, EEL_GSET_UNB);
    for (int i = 0; i < 6 && b.n; i++)
        if (EEL_OBJECT* e = Make(b, 0)) EEL_AppendObject(root, e);
    // Up to six steps act on the same root one after another, so extreme values left by one step
    // are the input of the next.
    for (int step = 0; step < 6 && b.n; step++) {
        EEL_POINT at = b.point();
        // The remainder picks the operation: a byte of 13 gives 3, the scaling.
        switch (b.get<uint8_t>() % 5) {
        case 0: EEL_MoveObject(nullptr, root, b.get<int32_t>(), b.get<int32_t>()); break;
        case 1: EEL_RotateObject(nullptr, root, &at, b.get<int32_t>(), b.get<uint8_t>() & 1); break;
        case 2: EEL_XRotateObject(nullptr, root, &at, b.get<int32_t>(), b.get<uint8_t>() & 1); break;
        case 3: {
            // Named variables fix the reading order, sx before sy, which two reads written as
            // function arguments would not.
            double sx = b.factor(), sy = b.factor();
            EEL_ScaleObject(nullptr, root, &at, sx, sy);
            break;
        }
        default: {
            // Works on six loose numbers through pointers and leaves the element tree alone.
            double rx = b.factor(), ry = b.factor(), k = b.factor(), t = b.factor(),
                   s = b.factor(), e = b.factor();
            EEL_ShearEllipseArc(&rx, &ry, &k, &t, &s, &e);
            break;
        }
        }
    }
    // Conversions of what the transforms left.
    EEL_OBJECT* lines = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_OBJECT* cursor = nullptr;
    // The conversions put their results outside root, into new elements or the separate group, so
    // the tree does not change while the cursor walks it.
    while (EEL_GetNextObject(root, &cursor, EEL_FILTER_OWN_ALL)) {
        switch (EGF_GetObjectClass(cursor)) {
        case EEL_CLASS_ELLIPSE:
            // The polygon belongs to this caller and is linked nowhere, so it is destroyed at
            // once; a null result needs nothing.
            if (EEL_OBJECT* p = EEL_XlatEllipseToPolygon(cursor)) EEL_DestroyObject(p);
            break;
        case EEL_CLASS_ARC:
            if (EEL_OBJECT* p = EEL_XlatArcToPolyline(cursor)) EEL_DestroyObject(p);
            break;
        // The lines gather in one group, whose return value can be ignored because it is the group
        // passed in.
        case EEL_CLASS_POLYGON: EEL_XlatPolygonToLines(cursor, lines); break;
        case EEL_CLASS_POLYLINE: EEL_XlatPolylineToLines(cursor, lines); break;
        default: break;
        }
    }
    // The lines hold copies of the points, so the two trees can be destroyed in either order.
    EEL_DestroyObject(lines);
    EEL_DestroyObject(root);
    return 0;
}
