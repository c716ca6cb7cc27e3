// Meshes that carry their own materials and normals: the STL mesh, the indexed mesh of
// triangles, lines and points drawn in an opaque and a translucent pass, and the Face Set.
// Every index is checked against its array: a record pointing past one is left out.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "e3dobj.h"
#include "egfgl.h"
#include "render.h"

namespace egf3dmsh {

// Draws three kinds of mesh in OpenGL immediate mode from blocks that hold arrays of pointers.
// egf3dmsh_Draw picks the routine by the primitive's kind. Points, normals and materials are
// looked up through At and MaterialAt, which answer null for a missing array or an index past its
// end, so callers test before they draw. The indexed mesh and the Face Set send a material when
// its index changes and then call list b0 + 1. Blending and depth writes are shared OpenGL state,
// put back after translucent items.
const E3D_Point* At(E3D_Point* const* array, uint32_t count, uint32_t index) {
    return array && index < count ? array[index] : nullptr;
}
const E3D_Material* MaterialAt(E3D_Material* const* array, uint32_t count, uint32_t index) {
    return array && index < count ? array[index] : nullptr;
}
// A record without a material counts as opaque, so it falls into pass 1 and takes the material in
// force there. The test is exact: an alpha of 0.999 is already translucent.
bool Opaque(const E3D_Material* m) { return !m || m->alpha == 1.0f; }

void Vertex(EgfGl* gl, const E3D_Point* p) { gl->Vertex3d(p->x, p->y, p->z); }
void Normal(EgfGl* gl, const E3D_Point* n) { gl->Normal3d(n->x, n->y, n->z); }

// Lists b + 1 of the given list blocks: the attributes the list builder placed there.
void CallAttrs(EgfGl* gl, uint32_t b0, uint32_t b1) {
    if (b0) gl->CallList(b0 + 1);
    if (b1) gl->CallList(b1 + 1);
}

// A face's points copied side by side, because the normal, convexity and tessellation calls take
// one run of points while the block holds pointers.
struct FacePoints {
    std::vector<E3D_Point> points;
    std::vector<const E3D_Point*> normals;
};

// The face's points and normals, false when an index runs past its array.
bool Gather(const E3D_FaceBlock* b, const E3D_Face* f, FacePoints& out) {
    if (!f->vertexIndexes || !b->vertices) return false;
    try {
        out.points.resize(f->vertexIndexCount);
    } catch (...) {
        return false;
    }
    for (uint32_t i = 0; i < f->vertexIndexCount; ++i) {
        const E3D_Point* p = At(b->vertices, b->vertexCount, f->vertexIndexes[i]);
        if (!p) return false;
        out.points[i] = *p;
    }
    return true;
}

// Ambient and diffuse as given, specular and emission the material's, all at its alpha.
void Apply(EgfGl* gl, const E3D_Material* m, const float ambient[4], const float diffuse[4]) {
    const float s[4] = {m->specular[0], m->specular[1], m->specular[2], m->alpha};
    const float e[4] = {m->emitted[0], m->emitted[1], m->emitted[2], m->alpha};
    gl->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    // OpenGL takes a lit vertex's alpha from the diffuse material, so diffuse[3] decides how
    // strongly the face blends.
    gl->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, s);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, e);
}

} // namespace egf3dmsh

using namespace egf3dmsh;

void eel3dutl_BlendOn(void) {
    EgfGl* gl = egfgl_Table();
    if (!gl) return;
    gl->Enable(GL_BLEND);
    // Translucent surfaces are still tested against the depth buffer but leave no depth, so they
    // do not hide what is drawn later behind them.
    gl->DepthMask(GL_FALSE);
    gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void eel3dutl_BlendOff(void) {
    EgfGl* gl = egfgl_Table();
    if (!gl) return;
    gl->Disable(GL_BLEND);
    gl->DepthMask(GL_TRUE);
}

void eel3dutl_SetMaterial(const E3D_Material* m) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !m) return;
    const float a[4] = {m->ambient[0], m->ambient[1], m->ambient[2], m->alpha};
    const float d[4] = {m->diffuse[0], m->diffuse[1], m->diffuse[2], m->alpha};
    Apply(gl, m, a, d);
}

// The colour replaces the diffuse part, and the ambient part is the mean of emission, colour and
// specular times the factor. With emission 0, colour 0.6, specular 0.3 and factor 1, a channel
// gets ambient 0.3 and diffuse 0.6.
void eel3dutl_SetColourMaterial(const E3D_Material* m, const E3D_Point* c, double factor) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !m || !c) return;
    const double col[3] = {c->x, c->y, c->z};
    float a[4], d[4];
    for (int i = 0; i < 3; ++i) a[i] = float((m->emitted[i] + col[i] + m->specular[i]) * factor / 3), d[i] = float(col[i]);
    a[3] = d[3] = m->alpha;
    Apply(gl, m, a, d);
}

void eel3dutl_PlainColour(const E3D_Material* m, float out[4]) {
    float c[3];
    for (int i = 0; i < 3; ++i) c[i] = std::max({m->ambient[i], m->diffuse[i], m->emitted[i]});
    // The limit is 1 - 0.0625, so specular values up to 1 cannot push a channel past 1. With a
    // largest channel of 0.5 and specular 0.8 there, that channel becomes 0.55.
    if (std::max({c[0], c[1], c[2]}) < 0.9375f)
        for (int i = 0; i < 3; ++i) c[i] += 0.0625f * m->specular[i];
    out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = m->alpha;
}

void eel3dutl_MaterialColour(E3D_Material* const* materials, uint32_t count, uint32_t* last, uint32_t index) {
    EgfGl* gl = egfgl_Table();
    const E3D_Material* m = MaterialAt(materials, count, index);
    if (!gl || !m) return;
    if (*last == index) return;
    const E3D_Material* before = MaterialAt(materials, count, *last);
    *last = index;
    // *last has already moved on, so a repeat of this index stops at the test above. Equal bytes
    // mean an equal colour, which still stands provided nothing else has called glColor since.
    if (before && std::memcmp(before, m, sizeof *m) == 0) return;
    float c[4];
    eel3dutl_PlainColour(m, c);
    gl->Color4f(c[0], c[1], c[2], c[3]);
}

void egf3dmsh_ItemColour(const E3D_Material* m, float out[4]) {
    const float least = std::min({m->diffuse[0], m->diffuse[1], m->diffuse[2]});
    if (least > 0.99f) out[0] = out[1] = out[2] = 0.9f;
    else out[0] = m->diffuse[0], out[1] = m->diffuse[1], out[2] = m->diffuse[2];
    out[3] = m->alpha;
}

void eel3dutl_CountOpacity(const E3D_IndexedMeshBlock* b, uint32_t* opaque, uint32_t* translucent) {
    *opaque = *translucent = 0;
    for (uint32_t i = 0; b->triangles && i < b->triangleCount; ++i)
        if (const E3D_IdxTriangle* t = b->triangles[i])
            ++*(Opaque(MaterialAt(b->materials, b->materialCount, t->material)) ? opaque : translucent);
}

// The first point that differs from p[0] is the pivot; the first later point not in line with both
// gives the second edge. Points (0,0,0), (1,0,0), (0,1,0) give the normal (0,0,1). On -1 *normal
// is not written.
int32_t egf3dmsh_FaceNormal(const E3D_Point* p, uint32_t count, E3D_Point* normal) {
    if (!p || count == 0) return -1;
    uint32_t i = 1;
    while (i < count && p[i].x == p[0].x && p[i].y == p[0].y && p[i].z == p[0].z) ++i;
    // The pivot and at least one later point are needed; when all points are equal, i has reached
    // count and the difference is 0.
    if (count - i < 2) return -1;
    const E3D_Point& pi = p[i];
    const double e1[3] = {p[0].x - pi.x, p[0].y - pi.y, p[0].z - pi.z};
    for (uint32_t j = i + 1; j < count; ++j) {
        const double e2[3] = {p[j].x - pi.x, p[j].y - pi.y, p[j].z - pi.z};
        const double n[3] = {e2[1] * e1[2] - e2[2] * e1[1], e2[2] * e1[0] - e2[0] * e1[2], e2[0] * e1[1] - e2[1] * e1[0]};
        // The limit applies before scaling to length 1: two edges of 0.00001 at right angles give
        // 1e-10 and count as being in line.
        if (std::fabs(n[0]) >= 1e-9 || std::fabs(n[1]) >= 1e-9 || std::fabs(n[2]) >= 1e-9) {
            const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            *normal = {n[0] / l, n[1] / l, n[2] / l};
            return 0;
        }
    }
    return -1;
}

// Draws triangles, then lines, then points, keeping those whose opacity belongs to the pass. Pass
// 1 must run first, so that translucent items blend over finished opaque ones. Lighting must be on
// at entry, as lit items do not enable it.
void eel3dutl_DrawIndexedMesh(const E3D_IndexedMeshBlock* b, int32_t pass, uint32_t b0, uint32_t b1) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !b) return;
    eel3dutl_BlendOff();
    if (pass == 2) eel3dutl_BlendOn();
    gl->Enable(GL_NORMALIZE);
    auto inPass = [&](uint32_t material) {
        return Opaque(MaterialAt(b->materials, b->materialCount, material)) == (pass == 1);
    };
    uint32_t previous = E3D_NO_INDEX;
    for (uint32_t i = 0; b->triangles && i < b->triangleCount; ++i) {
        const E3D_IdxTriangle* t = b->triangles[i];
        if (!t || !inPass(t->material)) continue;
        const uint32_t v[3] = {t->v0, t->v1, t->v2}, n[3] = {t->n0, t->n1, t->n2};
        const E3D_Point* p[3];
        bool ok = true;
        for (int k = 0; k < 3; ++k) ok = ok && (p[k] = At(b->vertices, b->vertexCount, v[k]));
        if (!ok) continue;
        // The material goes out before the attribute lists, so that what those lists set has the
        // last word.
        if (t->material != previous) {
            eel3dutl_SetMaterial(MaterialAt(b->materials, b->materialCount, t->material));
            CallAttrs(gl, b0, b1);
            previous = t->material;
        }
        gl->Begin(GL_TRIANGLES);
        for (int k = 0; k < 3; ++k) {
            // A corner without a usable normal is still drawn, with the normal last sent.
            if (const E3D_Point* q = At(b->normals, b->normalCount, n[k])) Normal(gl, q);
            Vertex(gl, p[k]);
        }
        gl->End();
    }
    // Lines and points share the material compared with the one drawn before.
    previous = E3D_NO_INDEX;
    // Kept apart from previous, because unlit items set glColor and lit ones glMaterial, and
    // neither stands in for the other.
    uint32_t plain = E3D_NO_INDEX;
    // Prepares one line or point. True means lighting was turned off for want of a normal, and the
    // caller must turn it on again after glEnd.
    auto material = [&](uint32_t normal, uint32_t index) {
        const bool unlit = normal == E3D_NO_INDEX;
        if (unlit) {
            gl->Disable(GL_LIGHTING);
            eel3dutl_MaterialColour(b->materials, b->materialCount, &plain, index);
            CallAttrs(gl, b0, b1);
        } else if (index != previous) {
            eel3dutl_SetMaterial(MaterialAt(b->materials, b->materialCount, index));
            CallAttrs(gl, b0, b1);
            previous = index;
        }
        return unlit;
    };
    for (uint32_t i = 0; b->lines && i < b->lineCount; ++i) {
        const E3D_IdxLine* l = b->lines[i];
        if (!l || !inPass(l->material)) continue;
        const E3D_Point* p0 = At(b->vertices, b->vertexCount, l->v0);
        const E3D_Point* p1 = At(b->vertices, b->vertexCount, l->v1);
        if (!p0 || !p1) continue;
        const E3D_LineStyle* s = b->lineStyles && l->style < b->lineStyleCount ? b->lineStyles[l->style] : nullptr;
        if (s) gl->LineWidth(s->width);
        // 65535 has all 16 pattern bits set, which is a solid line, so stippling stays off.
        const bool stipple = s && s->pattern != 65535;
        if (stipple) gl->Enable(GL_LINE_STIPPLE), gl->LineStipple(GLint(s->factor), GLushort(s->pattern));
        const bool unlit = material(l->n0, l->material);
        gl->Begin(GL_LINES);
        if (const E3D_Point* q = At(b->normals, b->normalCount, l->n0)) Normal(gl, q);
        Vertex(gl, p0);
        if (const E3D_Point* q = At(b->normals, b->normalCount, l->n1)) Normal(gl, q);
        Vertex(gl, p1);
        gl->End();
        if (stipple) gl->Disable(GL_LINE_STIPPLE);
        if (unlit) gl->Enable(GL_LIGHTING);
    }
    for (uint32_t i = 0; b->points && i < b->pointCount; ++i) {
        const E3D_IdxPoint* pt = b->points[i];
        if (!pt || !inPass(pt->material)) continue;
        const E3D_Point* p = At(b->vertices, b->vertexCount, pt->v);
        if (!p) continue;
        if (b->pointStyles && pt->style < b->pointStyleCount && b->pointStyles[pt->style]) gl->PointSize(b->pointStyles[pt->style]->size);
        const bool unlit = material(pt->n, pt->material);
        gl->Begin(GL_POINTS);
        Vertex(gl, p);
        gl->End();
        if (unlit) gl->Enable(GL_LIGHTING);
    }
    gl->Disable(GL_NORMALIZE);
    eel3dutl_BlendOff();
    gl->Finish();
}

int32_t eel3dutl_IndexedMesh(const E3D_IndexedMeshBlock* b, uint32_t b0, uint32_t passes[2]) {
    passes[0] = passes[1] = 0;
    if (!b || (!b->triangleCount && !b->lineCount && !b->pointCount)) return -2;
    uint32_t opaque = 0, translucent = 0;
    eel3dutl_CountOpacity(b, &opaque, &translucent);
    // The counts cover triangles alone, so a line or point makes both passes run: two opaque
    // triangles and one line set passes to 1, 1.
    const bool others = b->lineCount || b->pointCount;
    if (opaque || others) eel3dutl_DrawIndexedMesh(b, 1, b0, 0), passes[0] = 1;
    if (translucent || others) eel3dutl_DrawIndexedMesh(b, 2, b0, 0), passes[1] = 1;
    return 0;
}

namespace egf3dmsh {

void FaceSet(EgfGl* gl, const E3D_FaceBlock* chain, uint32_t b0) {
    eel3dutl_BlendOff();
    uint32_t previous = E3D_NO_INDEX;
    for (const E3D_FaceBlock* blk = chain; blk; blk = blk->next) {
        // A chained block without vertices or normals takes the first block's.
        E3D_FaceBlock b = *blk;
        // b is a copy, so borrowing the first block's arrays leaves the chained record unchanged.
        if (!b.vertexCount) b.vertexCount = chain->vertexCount, b.vertices = chain->vertices;
        if (!b.normalCount) b.normalCount = chain->normalCount, b.normals = chain->normals;
        for (uint32_t i = 0; b.faces && i < b.faceCount; ++i) {
            const E3D_Face* f = b.faces[i];
            if (!f) continue;
            FacePoints fp;
            if (!Gather(&b, f, fp)) continue;
            const E3D_Material* m = MaterialAt(b.materials, b.materialCount, f->material);
            const bool translucent = m && !Opaque(m);
            if (translucent) gl->Enable(GL_BLEND), gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            if (f->material != previous) {
                const E3D_Point* c = At(b.colours, b.colourCount, f->colour);
                if (!b.colourCount || f->colour == E3D_NO_INDEX || !c) eel3dutl_SetMaterial(m);
                else eel3dutl_SetColourMaterial(m, c, f->colourFactor);
                if (b0) gl->CallList(b0 + 1);
                previous = f->material;
            }
            const uint32_t n = uint32_t(fp.points.size());
            E3D_Point normal{};
            const bool computed = egf3dmsh_FaceNormal(fp.points.data(), n, &normal) == 0;
            // egf3dpgn_IsConvex answers 0 for convex, so a true result here sends the face to the
            // tessellator. That path uses the computed normal whatever the face's type says, and
            // draws nothing without one. Three points need no test.
            if (!b.convex && n > 3 && egf3dpgn_IsConvex(fp.points.data(), n)) {
                if (computed) egf3dpgn_TessellatePolygon(fp.points.data(), n, &normal);
            } else if (f->type >= 0 && f->type <= 8) {
                // The type packs two choices: type / 3 is the shape (triangle, quad, polygon) and
                // type % 3 the normals (computed, one for the face, one per corner). Type 5 is a
                // quad with a normal at each corner.
                const int shape = f->type / 3, normals = f->type % 3;
                const bool fits = shape == 0 ? n == 3 : shape == 1 ? n == 4 : n >= 3;
                const E3D_Point* face = normals == 1 && f->normalIndexes && f->normalIndexCount
                                            ? At(b.normals, b.normalCount, f->normalIndexes[0])
                                            : nullptr;
                // Everything is checked before glBegin, so a face is drawn whole or not at all.
                bool ok = fits && (normals != 0 || computed) && (normals != 1 || face);
                for (uint32_t k = 0; ok && normals == 2 && k < n; ++k)
                    ok = f->normalIndexes && k < f->normalIndexCount && At(b.normals, b.normalCount, f->normalIndexes[k]);
                if (ok) {
                    gl->Begin(shape == 0 ? GL_TRIANGLES : shape == 1 ? GL_QUADS : GL_POLYGON);
                    if (normals == 0) Normal(gl, &normal);
                    if (normals == 1) Normal(gl, face);
                    for (uint32_t k = 0; k < n; ++k) {
                        if (normals == 2) Normal(gl, At(b.normals, b.normalCount, f->normalIndexes[k]));
                        Vertex(gl, &fp.points[k]);
                    }
                    gl->End();
                }
            }
            if (translucent) eel3dutl_BlendOff();
        }
    }
}

// Sends no material of its own: the look comes from list b0 + 1 or from the state the caller left.
void StlMesh(EgfGl* gl, const E3D_StlMeshBlock* b, uint32_t b0) {
    if (b0) gl->CallList(b0 + 1);
    for (uint32_t i = 0; b->vertexTriangles && i < b->triangleCount; ++i) {
        const uint32_t* v = b->vertexTriangles[i];
        const uint32_t* n = b->normalTriangles ? b->normalTriangles[i] : nullptr;
        if (!v) continue;
        const E3D_Point* p[3];
        bool ok = true;
        for (int k = 0; k < 3; ++k) ok = ok && (p[k] = At(b->vertices, b->vertexCount, v[k]));
        if (!ok) continue;
        gl->Begin(GL_TRIANGLES);
        for (int k = 0; k < 3; ++k) {
            // Normals have index triples of their own, so a corner's normal may sit at another
            // index than its point.
            if (const E3D_Point* q = n ? At(b->normals, b->normalCount, n[k]) : nullptr) Normal(gl, q);
            Vertex(gl, p[k]);
        }
        gl->End();
    }
}

} // namespace egf3dmsh

// A missing OpenGL table is the one error here; an object that is not a drawable primitive of
// these kinds returns 0 with nothing drawn.
int32_t egf3dmsh_Draw(E3D_Object* o, uint32_t b0) {
    EgfGl* gl = egfgl_Table();
    if (!gl) return -1;
    if (!o || o->type != E3D_PRIMITIVE || !o->u.prim.data) return 0;
    const void* data = o->u.prim.data;
    switch (o->u.prim.kind) {
    case 15: StlMesh(gl, static_cast<const E3D_StlMeshBlock*>(data), b0); return 0;
    case 16: {
        uint32_t passes[2];
        return eel3dutl_IndexedMesh(static_cast<const E3D_IndexedMeshBlock*>(data), b0, passes) == -2 ? 0 : 0;
    }
    case 17: FaceSet(gl, static_cast<const E3D_FaceBlock*>(data), b0); return 0;
    default: return 0;
    }
}
