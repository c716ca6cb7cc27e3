// 3D text in the scene walk: the string laid out by the font library, its glyph contours read
// back in outline units, scaled by the text's size and spacing, turned into the text's plane
// and written as open polylines (outline text, not filled).
#include <cmath>
#include <cstring>
#include <vector>

#include "cvt.h"
#include "vx/fnt.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace c3dtext {
namespace {

// The last value of `id` in the list.
const E3D_AttrValue* Attr(const E3D_AttrArray* a, int32_t id) {
    const E3D_AttrValue* found = nullptr;
    // A null list, a null value table or a null entry counts as absent. The loop runs to the end
    // without stopping at a match, so a later duplicate overrides an earlier one.
    for (uint32_t i = 0; a && a->values && i < a->count; ++i)
        if (a->values[i] && a->values[i]->id == id) found = a->values[i];
    return found;
}

double Real(const E3D_AttrValue* v) {
    double d = 0;
    // The bytes are copied because the raw storage is not declared as a double. The value's kind
    // is not checked, so call this only for ids that hold a real.
    std::memcpy(&d, v->value.raw, sizeof d);
    return d;
}


}  // namespace
}  // namespace c3dtext

using c3dtext::Attr;
using c3dtext::Real;

int32_t c3d_FontSpecFromAttributes(const E3D_AttrArray* attrs, FontSpec* spec, double* size, double* spacing,
                                   int32_t* mode) {
    if (!spec) return -1;
    // Fields that no attribute sets below, such as italic, slant and escapement, keep this zero.
    std::memset(spec, 0, sizeof *spec);
    const E3D_AttrValue* face = Attr(attrs, 0);
    const char* name = face && face->kind == E3D_AV_STRING && face->value.string ? face->value.string : "Times New Roman";
    std::strncpy(spec->faceName, name, FNT_MAX_NAME);
    spec->weight = 400;
    if (const E3D_AttrValue* v = Attr(attrs, 1)) {
        if (v->value.word & 700u) spec->weight = 700;
        spec->italic = (v->value.word & 2u) ? 1 : 0;
    }
    uint32_t flags = 0;
    if (const E3D_AttrValue* v = Attr(attrs, 2))
        if (v->value.half == 2 || v->value.half == 3) flags |= 0x10;
    // Each output pointer may be null, and these defaults stand when attributes 3 and 4 are
    // absent.
    if (size) *size = 0;
    if (spacing) *spacing = 0;
    if (mode) *mode = 1;
    if (const E3D_AttrValue* v = Attr(attrs, 3)) {
        if (size) *size = Real(v);
        if (mode) *mode = v->value.triple.c;
    }
    if (const E3D_AttrValue* v = Attr(attrs, 4))
        if (spacing) *spacing = Real(v);
    spec->vAlign = 8;
    if (const E3D_AttrValue* v = Attr(attrs, 8)) {
        // The upper 16 bits choose the horizontal alignment and the lowest byte the vertical one:
        // 0x00020003 gives h 2 and vert 3, so hAlign 6 and vAlign 24.
        const uint32_t h = v->value.word >> 16, vert = v->value.word & 0xFF;
        spec->hAlign = int16_t(h == 2 ? 6 : h == 3 ? 2 : 0);
        spec->vAlign = int16_t(vert == 1 ? 0 : vert == 2 ? 6 : (vert == 3 || vert == 32) ? 24 : 8);
    }
    // The height is the same for every text. The real size travels separately through the size
    // output and is applied to the outline points in the callback.
    spec->height = 1000.0f;
    spec->widthFactor = 1.0f;
    if (const E3D_AttrValue* v = Attr(attrs, 9)) {
        if (v->value.half == 2) flags |= 0x200, spec->widthFactor = -1.0f;
        if (v->value.half == 3) spec->slant = -900.0f;   // the second angle
    }
    spec->flags = flags;
    spec->charset = 1;   // the font kind
    if (const E3D_AttrValue* v = Attr(attrs, 10)) {
        // Radians become degrees, and the 0.05 lets an angle just short of a whole degree truncate
        // to it: 89.97 becomes 90.02, then 90, and the escapement is stored as 90 - 360 = -270.
        const double deg = Real(v) * 57.29577951654374 + 0.05;
        // An angle that is no number, or far beyond a turn, is no rotation.
        const double d = std::isfinite(deg) && std::fabs(deg) < 1e9 ? std::trunc(deg) : 0;
        if (d > 0) spec->escapement = float(d - 360.0);
    }
    return 0;
}

int32_t c3d_TextContours(E3D_Medium* t, E3D_AttrArray* attrs, int32_t count, const C3D_Contour* contours) {
    Medium3DScene* s = c3d_Scene(t);
    // A count of 0 is valid even with null contours and writes nothing.
    if (!s || count < 0 || (count && !contours)) return -1;
    (void)attrs;
    for (int32_t k = 0; k < count; ++k) {
        const C3D_Contour& c = contours[k];
        if (c.count <= 1 || !c.points) continue;   // a point draws no line
        const uint32_t n = c.count;
        // One block holds the index pairs of all segments, and the second array only points into
        // it, so both must live until the mesh is written.
        auto* index = static_cast<uint32_t*>(RMM_CallocName(size_t(n - 1) * 2, sizeof(uint32_t), "c3dtext", __LINE__));
        auto** segments = static_cast<uint32_t**>(RMM_CallocName(n - 1, sizeof(uint32_t*), "c3dtext", __LINE__));
        if (!index || !segments) {
            RMM_Free(index), RMM_Free(segments);
            return -1;
        }
        // Four points give the pairs 0-1, 1-2 and 2-3. No pair leads back to point 0, which leaves
        // the polyline open.
        for (uint32_t j = 0; j + 1 < n; ++j) segments[j] = index + 2 * size_t(j), segments[j][0] = j, segments[j][1] = j + 1;
        int32_t r = 0;
        if (s->sourceFormat == kFormatIges) {
            c3d_MaterialFromCurrentColour(t);
        } else {
            // The scene's one text element carries the current attributes' copies for the material.
            if (!s->textBlock) {
                // The element is created on first need and then reused for later contours and
                // texts of the scene.
                s->textBlock = c3d_NewElement(E3D_PRIMITIVE);
                s->textOwned = s->textBlock != nullptr;
            }
            auto* shared = static_cast<E3D_Object*>(s->textBlock);
            // A failure here only sets r, so control still reaches the frees below.
            if (!shared || c3d_ApplyAttributes(t, &shared->u.prim.attrs, 1) != 0) r = -1;
            else c3d_MaterialFromAttributesBlended(t, &shared->u.prim.attrs, 1);
        }
        if (r == 0) {
            // The writer takes its geometry from these scene fields, not from arguments. The
            // points are borrowed from the caller.
            s->lineVertexCount = n, s->lineVertices = c.points;
            s->segmentCount = n - 1, s->segments = segments;
            s->writerKind = 3;
            r = xgl_WriteMesh(t, "Text");
            // The fields are cleared whether or not the write succeeded, because the segment
            // arrays are freed next and the scene must not keep pointers to them.
            s->lineVertexCount = s->segmentCount = 0, s->lineVertices = nullptr, s->segments = nullptr;
        }
        RMM_Free(index), RMM_Free(segments);
        if (r != 0) return -1;
    }
    return 0;
}

int32_t c3d_TextOutlineCallback(void* context, const int32_t* points, int32_t pointCount, const int32_t* counts,
                                int32_t countCount) {
    auto* c = static_cast<C3D_TextContext*>(context);
    // Every path returns 0 to the font library, so failure is reported through result alone. Once
    // it is set, further calls draw nothing.
    if (!c || c->result != 0 || !points || !counts || pointCount <= 0 || countCount <= 0) return 0;
    // The sum is 64 bits wide so that many large counts cannot overflow before the check against
    // pointCount.
    int64_t total = 0;
    for (int32_t k = 0; k < countCount; ++k) {
        if (counts[k] < 0) return 0;
        total += counts[k];
    }
    if (total > pointCount) return 0;   // contours must lie inside the points given
    double yDivisor = 1;
    // With s2 = 800, s3 = 200 and s5 = 100, mode 1 divides by 900, mode 2 by 1000 and mode 3 by
    // 800. Any other mode leaves the divisor at 1.
    if (c->mode == 1) yDivisor = double(c->s3) + c->s2 - c->s5;
    else if (c->mode == 2) yDivisor = double(c->s3) + c->s2;
    else if (c->mode == 3) yDivisor = c->s2;
    // A divisor of 0 would put the text at infinity: it is not drawn.
    if (c->s7 == 0 || yDivisor == 0) {
        c->result = -1;
        return 0;
    }
    std::vector<double> xyz(size_t(total) * 3);
    for (int64_t i = 0; i < total; ++i) {
        double* p = &xyz[3 * size_t(i)];
        // The division by 4096 is done in integers, dropping the fraction: 10000 becomes 2, and
        // with spacing 3 and s7 1000, x is 0.006.
        p[0] = double(points[2 * i] / 4096) * c->spacing / c->s7;
        p[1] = double(points[2 * i + 1] / 4096) * c->size / yDivisor;
        p[2] = 0;
        c3d_TransformVector(&c->f, p, p + 1, p + 2);
    }
    std::vector<C3D_Contour> contours(static_cast<size_t>(countCount));
    int64_t at = 0;
    for (int32_t k = 0; k < countCount; ++k) {
        // Each contour points into xyz, so that vector must not be resized before the contours are
        // written.
        contours[size_t(k)] = {uint32_t(counts[k]), &xyz[3 * size_t(at)]};
        at += counts[k];
    }
    if (c3d_TextContours(c->t, c->attrs, countCount, contours.data()) != 0) c->result = -1;
    return 0;
}

int32_t c3d_ConvertText(E3D_Medium* t, E3D_Object* o) {
    Medium3DScene* s = c3d_Scene(t);
    if (!s || !o || o->type != E3D_PRIMITIVE || !o->u.prim.data) return -1;
    const auto* b = static_cast<const E3D_TextBlock*>(o->u.prim.data);
    MPL_Matrix3D cm;
    if (MPL_Matrix3D* top = c3d_MatrixStackTop(&s->matrices)) cm = *top;
    else c3d_SetIdentity(&cm);
    MPL_Matrix3D p;
    c3d_PlacementMatrix(&b->f.origin.x, &p);
    MPL_Matrix3D m = p;
    c3d_PreMultiply(&cm, &m);
    // Column 3 of the combined matrix is its translation. It is stored before the empty text
    // check, so an empty text still sets the position and line pattern.
    for (int i = 0; i < 3; ++i) s->position[i] = m.m[i][3];
    std::memcpy(s->linePattern, "FFFF", 5);
    if (!b->text || !*b->text) return 0;
    // Zero initialisation matters: the callback works only while result is 0.
    C3D_TextContext c{};
    FontSpec spec;
    c3d_FontSpecFromAttributes(&o->u.prim.attrs, &spec, &c.size, &c.spacing, &c.mode);
    FontObject* font = FNT_FontCreate(&spec);
    if (!font) return -1;
    FNT_FontSize size{};
    FNT_FontGetFontSize(font, &size);
    c.s2 = size.v[1], c.s3 = size.v[2], c.s5 = size.v[4], c.s7 = size.v[6];
    // F = C × (P × Y), Y turning the glyphs' y upwards.
    MPL_Matrix3D y;
    c3d_SetIdentity(&y);
    y.m[1][1] = -1;
    MPL_Matrix3D py = y;
    c3d_PreMultiply(&p, &py);
    c.f = py;
    c3d_PreMultiply(&cm, &c.f);
    // The context must be complete before the outline call, since the callback reads the matrix,
    // metrics and attributes from it.
    c.t = t, c.attrs = &o->u.prim.attrs;
    FNT_GetStringOutline(font, 1440.0, 0.0, 0.0, b->text, int32_t(std::strlen(b->text)), 1, &c3d_TextOutlineCallback, &c);
    FNT_FontDestroy(font);
    return c.result;
}
