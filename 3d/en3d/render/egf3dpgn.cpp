// The point, line and flat-facet renderers, drawing at once into the current state.
// Concave polygons and quads go through GLU's tessellator.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "e3dobj.h"
#include "egfgl.h"
#include "medium.h"
#include "render.h"

namespace {

// Draws points, lines, polygons, triangle and quad shapes, stripped faces, bodies and patches with
// immediate GL calls, so the same code fills a display list when one is open. egf3dpgn_Draw picks
// the renderer by the primitive's kind and hands the remaining kinds to other modules, while
// egf3dpgn_DrawFace gives the list builder one face at a time. Outlines whose corners disagree go
// through Tessellate, whose GLU callbacks reach GL through one shared table pointer, so two
// tessellations must not overlap. Patches also read a state table kept by the scene.
uint32_t g_tessellated = 0, g_polygons = 0;
EgfGl* g_tessGl = nullptr;   // the table the tessellator's callbacks draw with

struct Vec {
    double x, y, z;
};
Vec Sub(const E3D_Point& a, const E3D_Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector comes back unchanged instead of being divided by zero, so a degenerate corner
// shows up as a zero normal.
Vec Unit(Vec v) {
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0 ? Vec{v.x / l, v.y / l, v.z / l} : v;
}
bool Near(const Vec& a, const Vec& b, double e) {
    return std::fabs(a.x - b.x) < e && std::fabs(a.y - b.y) < e && std::fabs(a.z - b.z) < e;
}

void Vertex(EgfGl* gl, const E3D_Point& p) { gl->Vertex3d(p.x, p.y, p.z); }
void Normal(EgfGl* gl, const E3D_Point& n) { gl->Normal3d(n.x, n.y, n.z); }

// A tessellated corner: its position and, for quads with vertex normals, its normal.
struct TessVertex {
    double p[3];
    double n[3];
};

// GLU calls these without any pointer to the GL table, which is why they read g_tessGl.
void GLAPIENTRY TessBegin(GLenum kind) { g_tessGl->Begin(kind); }
void GLAPIENTRY TessEnd() { g_tessGl->End(); }
// The second argument is the pointer given to TessBeginPolygon, here the face normal, which is
// sent again before each vertex.
void GLAPIENTRY TessVertexFace(void* vertex, void* polygon) {
    const double* n = static_cast<const double*>(polygon);
    g_tessGl->Normal3dv(n);
    g_tessGl->Vertex3dv(static_cast<TessVertex*>(vertex)->p);
}
void GLAPIENTRY TessVertexPlain(void* vertex) { g_tessGl->Vertex3dv(static_cast<TessVertex*>(vertex)->p); }
void GLAPIENTRY TessVertexNormal(void* vertex) {
    const TessVertex* v = static_cast<TessVertex*>(vertex);
    g_tessGl->Normal3dv(v->n);
    g_tessGl->Vertex3dv(v->p);
}
// GLU reports a bad contour here: the text is looked up and dropped, the drawing goes on.
void GLAPIENTRY TessError(GLenum code) { (void)g_tessGl->glu.ErrorString(code); }

enum class TessMode { face, plain, normals };

// One contour through the tessellator: the face normal given with every vertex (face), none
// (plain: the caller set it), or each corner's own (normals).
int32_t Tessellate(EgfGl* gl, const E3D_Point* points, const E3D_Point* normals, uint32_t count,
                   const E3D_Point* faceNormal, TessMode mode) {
    // Sized once and not grown afterwards, since GLU holds pointers into it until the polygon
    // ends. Running out of memory is reported as -1 instead of being thrown to the caller.
    std::vector<TessVertex> v;
    try {
        v.resize(count);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    GLUtesselator* tess = gl->glu.NewTess();
    if (!tess) return -1;
    g_tessGl = gl;
    ++g_tessellated;
    double data[3] = {faceNormal ? faceNormal->x : 0, faceNormal ? faceNormal->y : 0, faceNormal ? faceNormal->z : 0};
    for (uint32_t i = 0; i < count; ++i) {
        v[i] = {{points[i].x, points[i].y, points[i].z}, {0, 0, 0}};
        if (normals) v[i].n[0] = normals[i].x, v[i].n[1] = normals[i].y, v[i].n[2] = normals[i].z;
    }
    gl->glu.TessProperty(tess, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
    // Under the odd rule an area that the contour goes round twice counts as outside and stays
    // empty.
    gl->glu.TessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gl->glu.TessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(&TessBegin));
    gl->glu.TessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(&TessEnd));
    gl->glu.TessCallback(tess, GLU_TESS_ERROR, reinterpret_cast<_GLUfuncptr>(&TessError));
    // The VERTEX_DATA callback also receives the polygon pointer, which only the face mode needs.
    // One of the two vertex callbacks is set, never both.
    if (mode == TessMode::face)
        gl->glu.TessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&TessVertexFace));
    else
        gl->glu.TessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(
                                                        mode == TessMode::plain ? &TessVertexPlain : &TessVertexNormal));
    gl->glu.TessBeginPolygon(tess, data);
    gl->glu.TessBeginContour(tess);
    for (uint32_t i = 0; i < count; ++i) gl->glu.TessVertex(tess, v[i].p, &v[i]);
    gl->glu.TessEndContour(tess);
    // The normal in data and the corners in v have to live until this call returns, as GLU may
    // hold back its output until the polygon ends.
    gl->glu.TessEndPolygon(tess);
    gl->glu.DeleteTess(tess);
    return 0;
}

int32_t Polygon(EgfGl* gl, const E3D_PolygonBlock* b) {
    if (!b->points || b->count == 0) return 0;
    // egf3dpgn_IsConvex answers 0 when the corners agree, so the negated test picks the outlines
    // that can go out as one GL polygon; an answer of 1 leads to the tessellator.
    if (b->count == 3 || !egf3dpgn_IsConvex(b->points, b->count)) {
        ++g_polygons;
        gl->Begin(b->count == 3 ? GL_TRIANGLES : GL_POLYGON);
        if (!b->normals) Normal(gl, b->faceNormal);
        for (uint32_t i = 0; i < b->count; ++i) {
            if (b->normals) Normal(gl, b->normals[i]);
            Vertex(gl, b->points[i]);
        }
        gl->End();
        return 0;
    }
    // Only the face normal goes along here; normals per point are used in the direct branch alone.
    return Tessellate(gl, b->points, nullptr, b->count, &b->faceNormal, TessMode::face);
}

// Strips and fans: without normals each point is its own normal (shading from the origin);
// with them normal i before point i, the points past the block's normals taking its last.
void Strip(EgfGl* gl, const E3D_StripBlock* b, GLenum kind, bool withNormals) {
    if (!b->points) return;
    // Points serving as normals are not of unit length in general, so GL has to normalise them for
    // lighting.
    if (!withNormals) gl->Enable(GL_NORMALIZE);
    gl->Begin(kind);
    for (uint32_t i = 0; i < b->count; ++i) {
        // With normalCount 3, points 0, 1 and 2 take normals 0, 1 and 2, and point 5 takes normal
        // 2.
        if (!withNormals)
            Normal(gl, b->points[i]);
        else if (b->normals && b->normalCount)
            Normal(gl, b->normals[i < b->normalCount ? i : b->normalCount - 1]);
        Vertex(gl, b->points[i]);
    }
    gl->End();
    if (!withNormals) gl->Disable(GL_NORMALIZE);
}

int32_t Quad(EgfGl* gl, const E3D_QuadBlock* q, int32_t kind) {
    // Kind 22 sends no normal, 23 one for the whole quad and 24 one for each corner; the same
    // split decides the tessellation mode below.
    if (egf3dpgn_QuadPasses(q->p)) {
        gl->Begin(GL_QUADS);
        if (kind == 23) Normal(gl, q->n[0]);
        for (int i = 0; i < 4; ++i) {
            if (kind == 24) Normal(gl, q->n[i]);
            Vertex(gl, q->p[i]);
        }
        gl->End();
        return 0;
    }
    // Plain mode emits no normals, so the single one must be current before the tessellator
    // starts.
    if (kind == 23) Normal(gl, q->n[0]);
    return Tessellate(gl, q->p, kind == 24 ? q->n : nullptr, 4, nullptr, kind == 24 ? TessMode::normals : TessMode::plain);
}

void QuadStrip(EgfGl* gl, const E3D_StripBlock* b, int32_t kind) {
    if (!b->points) return;
    const bool faces = kind == 26 && b->normals && b->normalCount;
    if (faces) {
        // Saves the shade model, which the matching PopAttrib puts back after the strip.
        gl->PushAttrib(GL_LIGHTING_BIT);
        gl->ShadeModel(GL_FLAT);
    }
    gl->Begin(GL_QUAD_STRIP);
    for (uint32_t i = 0; i < b->count; ++i) {
        if (kind == 27 && b->normals && i < b->normalCount) Normal(gl, b->normals[i]);
        if (faces) {
            // Normal 0 for the first two points, the last for the last two, between them the
            // mean of the two faces a pair joins; indices kept inside the block's normals.
            const uint32_t last = b->normalCount - 1;
            // With 8 points and 3 normals, points 0 and 1 take normal 0, points 2 and 3 the mean
            // of 0 and 1, points 4 and 5 the mean of 1 and 2, and points 6 and 7 normal 2.
            if (i < 2) {
                Normal(gl, b->normals[0]);
            } else if (i + 2 >= b->count) {
                // The test for at least two pairs guards the subtraction, which would wrap in
                // unsigned arithmetic: 3 points give 3 / 2 = 1 pair and take the last normal.
                Normal(gl, b->normals[b->count / 2 >= 2 && b->count / 2 - 2 <= last ? b->count / 2 - 2 : last]);
            } else {
                const uint32_t a = i / 2 - 1 <= last ? i / 2 - 1 : last, c = i / 2 <= last ? i / 2 : last;
                const Vec m = Unit({b->normals[a].x + b->normals[c].x, b->normals[a].y + b->normals[c].y,
                                    b->normals[a].z + b->normals[c].z});
                gl->Normal3d(m.x, m.y, m.z);
            }
        }
        Vertex(gl, b->points[i]);
    }
    gl->End();
    if (faces) gl->PopAttrib();
}

void Blend(EgfGl* gl, float alpha) {
    if (gl->IsEnabled(GL_BLEND)) gl->Disable(GL_BLEND);
    if (alpha < 1.0f) {
        gl->Enable(GL_BLEND);
        gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl->Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    }
}

void Material(EgfGl* gl, const float* ambient, const float* diffuse, const float* specular, const float* emitted,
              float shininess, float alpha) {
    Blend(gl, alpha);
    const float a[4] = {ambient[0], ambient[1], ambient[2], alpha}, d[4] = {diffuse[0], diffuse[1], diffuse[2], alpha},
                s[4] = {specular[0], specular[1], specular[2], alpha}, e[4] = {emitted[0], emitted[1], emitted[2], alpha};
    gl->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, a);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, d);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, s);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, e);
    gl->Materialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

void StripRecord(EgfGl* gl, const E3D_Strip& s) {
    if (!s.points) return;
    gl->Begin(GL_TRIANGLE_STRIP);
    for (uint32_t j = 0; j < s.count; ++j) {
        if (s.normals) Normal(gl, s.normals[j]);
        Vertex(gl, s.points[j]);
    }
    gl->End();
}

void Stripped(EgfGl* gl, const E3D_PrimitiveBody& prim, const E3D_StrippedBlock* b) {
    // Without recorded matrices the groups are drawn once, under the current modelview; otherwise
    // once for each matrix.
    const uint32_t instances = prim.occurrences && prim.occurrenceCount ? prim.occurrenceCount : 1;
    for (uint32_t i = 0; i < instances; ++i) {
        const bool placed = prim.occurrences && prim.occurrenceCount;
        if (placed) {
            gl->PushMatrix();
            gl->MultMatrixd(prim.occurrences + size_t(i) * 16);
        }
        for (uint32_t k = 0; b->groups && k < b->count; ++k) {
            const E3D_StripGroup& g = b->groups[k];
            // A group without a material is drawn with whatever material is still set, such as
            // that of the group before it.
            if (g.material) egf3dpgn_SetMaterialD(g.material);
            for (uint32_t s = 0; g.strips && s < g.stripCount; ++s) StripRecord(gl, g.strips[s]);
        }
        if (placed) gl->PopMatrix();
    }
}

void Body(EgfGl* gl, const E3D_BodyBlock* b) {
    for (uint32_t k = 0; b->groups && k < b->count; ++k) {
        const E3D_FaceGroup& g = b->groups[k];
        // Has to come before Begin, because GL forbids the enable and hint calls made by Blend
        // between Begin and End.
        egf3dpgn_SetMaterial(&g.material);
        if (!g.triangles) continue;
        gl->Begin(GL_TRIANGLES);
        for (uint32_t t = 0; t < g.triangleCount; ++t)
            for (int j = 0; j < 3; ++j) {
                Normal(gl, g.triangles[t].n[j]);
                Vertex(gl, g.triangles[t].p[j]);
            }
        gl->End();
    }
}

// The highlight material of a patch: light green.
void Highlight(EgfGl* gl) {
    const float green[4] = {0.45f, 0.9f, 0.45f, 1.0f}, none[4] = {0, 0, 0, 1.0f};
    gl->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, green);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, green);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
}

// The patch branch of egf3dclp_CompilePrimitive compares with the same number, written out there,
// so the two must stay equal.
constexpr double kNoTransform = -999999.0;
constexpr uint32_t kPatchWords = 72;

// The entry of the scene's patch state table at a table index, or null.
uint32_t* PatchEntry(E3D_Object* scene, int32_t index) {
    auto* table = scene ? static_cast<uint32_t*>(scene->u.scene.caches.patchStates) : nullptr;
    // Word 3 of the table is its entry count. Entry 0 starts at the table itself and therefore
    // shares its words with that count; entry 2 starts at word 144.
    if (!table || index < 0 || uint32_t(index) >= table[3]) return nullptr;
    return table + size_t(index) * kPatchWords;
}

} // namespace

void egf3dpgn_ClearPatchStates(E3D_Object* scene) {
    if (!scene || scene->type != E3D_SCENE) return;
    // PatchEntry returns null past the last entry, or at once when there is no table, and that
    // ends the loop. Words 4 and 5 are the ones Patch reads as hidden and highlighted.
    for (int32_t i = 0; uint32_t* entry = PatchEntry(scene, i); ++i) entry[4] = entry[5] = 0;
}

namespace {

// The patch of the scene's first child's children (up to, not including, its last) whose
// table index is the link id.
E3D_Object* Linked(E3D_Object* scene, int32_t link) {
    E3D_Object* first = scene ? scene->u.scene.children.first : nullptr;
    E3D_ChildList* l = first ? e3d::Children(first) : nullptr;
    if (!l) return nullptr;
    for (E3D_Object* c = l->first; c && c != l->last; c = c->next)
        if (c->type == E3D_PRIMITIVE && c->u.prim.kind == 42 && c->u.prim.data &&
            static_cast<const E3D_PatchBlock*>(c->u.prim.data)->tableIndex == link)
            return c;
    return nullptr;
}

void SubMeshes(EgfGl* gl, const E3D_PatchBlock* b, const double* transform, bool highlight, bool compiling, GLuint list) {
    for (uint32_t k = 0; b->subMeshes && k < b->subMeshCount; ++k) {
        const E3D_SubMesh& m = b->subMeshes[k];
        // While compiling, the caller's +5 list applies the transform around the geometry;
        // applying it here as well would place the patch twice.
        const bool placed = !compiling && transform[0] != kNoTransform;
        if (placed) {
            gl->PushMatrix();
            gl->MultMatrixd(transform);
        }
        if (highlight)
            Highlight(gl);
        else
            egf3dpgn_SetMaterial(&m.material);
        // Called after the material, so that state set by slot +1 overrides it for each submesh. A
        // direct draw has no list block to call.
        if (compiling) gl->CallList(list + 1);
        for (uint32_t j = 0; m.strips && j < m.stripCount; ++j) StripRecord(gl, m.strips[j]);
        if (placed) gl->PopMatrix();
    }
}

// A patch surface: hidden, highlighted or linked by its entry in the scene's patch table.
int32_t Patch(EgfGl* gl, E3D_Object* o, GLuint list) {
    auto* b = static_cast<E3D_PatchBlock*>(o->u.prim.data);
    E3D_Object* scene = e3d::FindScene(e3d::EditOfLayer(b->layer));
    uint32_t* entry = PatchEntry(scene, b->tableIndex);
    if (entry && (b->mode & 1)) entry[7] = list;
    // Hiding and highlighting are read when the patch is drawn or compiled, so a compiled patch
    // shows a change only after it is compiled again. A hidden one counts as success.
    if (entry && entry[4]) return 0;
    const bool highlight = entry && entry[5];
    const bool compiling = list != 0;
    E3D_PatchBlock* drawn = b;
    double saved[16];
    E3D_PatchBlock* other = nullptr;
    // Mode 3 draws the submeshes of the linked patch at this patch's place, by lending it this
    // transform for the draw. If no link is found, the patch draws its own submeshes.
    if (b->mode == 3)
        if (E3D_Object* l = Linked(scene, b->linkId)) {
            other = static_cast<E3D_PatchBlock*>(l->u.prim.data);
            std::memcpy(saved, other->transform, sizeof saved);
            std::memcpy(other->transform, b->transform, sizeof saved);
            drawn = other;
        }
    SubMeshes(gl, drawn, drawn->transform, highlight, compiling, list);
    if (other && saved[0] != kNoTransform) std::memcpy(other->transform, saved, sizeof saved);
    return 0;
}

} // namespace

// Returns 0 when the normals at the tested corners agree, which includes outlines of up to 3
// points, and 1 when one differs or memory runs out. Callers have to read 0 as the good answer.
int32_t egf3dpgn_IsConvex(const E3D_Point* points, uint32_t count) {
    if (count <= 3) return 0;
    std::vector<Vec> corner;
    try {
        corner.resize(count);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const E3D_Point& v = points[i];
        // Adding count first keeps the unsigned index from wrapping: for i = 0 and count = 5 it
        // gives 4, the last point.
        const E3D_Point& prev = points[(i + count - 1) % count];
        const E3D_Point& next = points[(i + 1) % count];
        // A corner that turns the other way gets the opposite normal. An exactly straight corner
        // gets a zero one, which also counts as a difference.
        corner[i] = Unit(Cross(Unit(Sub(prev, v)), Unit(Sub(next, v))));
    }
    const Vec first{points[0].x, points[0].y, points[0].z}, last{points[count - 1].x, points[count - 1].y, points[count - 1].z};
    // In an outline that repeats its first point at the end, corner 0 has an edge of no length and
    // no usable normal, so corner 1 is the reference. The loop below also leaves out the last
    // corner, which suffers the same way.
    const Vec reference = Near(first, last, 1e-9) ? corner[1] : corner[0];
    for (uint32_t i = 1; i + 1 < count; ++i)
        if (!Near(corner[i], reference, 1e-9)) return 1;
    return 0;
}

int32_t egf3dpgn_QuadPasses(const E3D_Point* c) {
    if (!c) return 0;
    Vec n[4];
    for (int i = 0; i < 4; ++i) n[i] = Unit(Cross(Unit(Sub(c[(i + 1) % 4], c[i])), Unit(Sub(c[(i + 3) % 4], c[i]))));
    for (int i = 1; i < 4; ++i) {
        const Vec d{n[i].x - n[0].x, n[i].y - n[0].y, n[i].z - n[0].z};
        // For unit normals a distance of 0.05 is an angle of about 2.9 degrees. Writing the test
        // as a negated <= makes a NaN fail too.
        if (!(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= 0.05)) return 0;
    }
    return 1;
}

int32_t egf3dpgn_TessellatePolygon(const E3D_Point* points, uint32_t count, const E3D_Point* normal) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !points) return -1;
    const E3D_Point none{0, 0, 0};
    return Tessellate(gl, points, nullptr, count, normal ? normal : &none, TessMode::face);
}

void egf3dpgn_SetMaterial(const E3D_Material* m) {
    EgfGl* gl = egfgl_Table();
    if (gl && m) Material(gl, m->ambient, m->diffuse, m->specular, m->emitted, m->shininess, m->alpha);
}

void egf3dpgn_SetMaterialD(const E3D_MaterialD* m) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !m) return;
    float a[3], d[3], s[3], e[3];
    for (int i = 0; i < 3; ++i)
        a[i] = float(m->ambient[i]), d[i] = float(m->diffuse[i]), s[i] = float(m->specular[i]), e[i] = float(m->emitted[i]);
    Material(gl, a, d, s, e, float(m->shininess), float(m->alpha));
}

uint32_t egf3dpgn_FaceCount(const E3D_Object* o) {
    if (!o || o->type != E3D_PRIMITIVE) return 0;
    const E3D_PrimitiveBody& p = o->u.prim;
    // A count of 0 tells egf3dclp_CompilePrimitive to use one shared geometry list instead of face
    // lists. The kinds that answer a plain 1 are drawn whole as face 0.
    switch (p.kind) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28: return 1;
    case 14: return p.data ? static_cast<const E3D_StrippedBlock*>(p.data)->count : 0;
    case 29:
    case 30:
    case 31:
    case 32:
    case 35: return egf3dsol_FaceCount(o);
    case 41: return 1;
    case 39: return p.data ? static_cast<const E3D_PolyPolygonBlock*>(p.data)->count : 0;
    default: return 0;
    }
}

int32_t egf3dpgn_DrawFace(E3D_Object* o, uint32_t face) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !o || o->type != E3D_PRIMITIVE || !o->u.prim.data) return -1;
    const E3D_PrimitiveBody& p = o->u.prim;
    if (p.kind == 39) {
        const auto* b = static_cast<const E3D_PolyPolygonBlock*>(p.data);
        const E3D_PolygonBlock* q = b->items && face < b->count ? b->items[face] : nullptr;
        if (!q || !q->points) return 0;
        gl->Begin(q->count == 3 ? GL_TRIANGLES : GL_POLYGON);
        for (uint32_t i = 0; i < q->count; ++i) Vertex(gl, q->points[i]);
        gl->End();
        return 0;
    }
    if (p.kind == 14) {
        const auto* b = static_cast<const E3D_StrippedBlock*>(p.data);
        if (!b->groups || face >= b->count) return 0;
        const E3D_StripGroup& g = b->groups[face];
        // The group's material is left out here because egf3dclp_CompileInstances sets it for each
        // face before calling this geometry.
        for (uint32_t k = 0; g.strips && k < g.stripCount; ++k) StripRecord(gl, g.strips[k]);
        return 0;
    }
    if (egf3dsol_IsPlaced(p.kind)) return egf3dsol_DrawFace(o, face);
    return face == 0 ? egf3dpgn_Draw(o) : 0;
}

// Meant to run while the caller has a list open; the list argument is the first number of the
// patch's block, from which SubMeshes finds slot +1.
int32_t egf3dpgn_CompilePatch(E3D_Object* o, uint32_t list) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !o || o->type != E3D_PRIMITIVE || o->u.prim.kind != 42 || !o->u.prim.data) return -1;
    return Patch(gl, o, list);
}

int32_t egf3dpgn_DrawElement(int32_t mesh, int32_t subKind, const void* data) {
    // The item's shape kind: triangles, strips and fans of a Triangle Mesh, quads and quad
    // strips of a Quad Mesh; other sub-kinds are passed over.
    static const int32_t kTriangles[9] = {4, 5, 6, 7, 9, 11, 8, 10, 12};
    // Sub-kinds index the tables directly: sub-kind 3 of a triangle mesh is kind 7, and sub-kind 3
    // of a quad mesh is kind 25.
    static const int32_t kQuads[6] = {22, 23, 24, 25, 26, 27};
    int32_t kind = -1;
    if (mesh == E3D_MESH_TRIANGLES && subKind >= 0 && subKind < 9) kind = kTriangles[subKind];
    if (mesh == E3D_MESH_QUADS && subKind >= 0 && subKind < 6) kind = kQuads[subKind];
    if (kind < 0 || !data) return 0;
    // A zeroed temporary primitive lets egf3dpgn_Draw handle the item like a free-standing shape.
    // The tables contain neither mesh kind, so this cannot recurse further.
    E3D_Object item{};
    item.type = E3D_PRIMITIVE;
    item.u.prim.kind = kind;
    item.u.prim.data = const_cast<void*>(data);
    return egf3dpgn_Draw(&item);
}

void egf3dpgn_Counts(uint32_t* tessellated, uint32_t* polygons) {
    if (tessellated) *tessellated = g_tessellated;
    if (polygons) *polygons = g_polygons;
    // Both counters restart on each call, even when the caller passes null for one of them.
    g_tessellated = g_polygons = 0;
}

int32_t egf3dpgn_Draw(E3D_Object* o) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !o || o->type != E3D_PRIMITIVE) return -1;
    const E3D_PrimitiveBody& prim = o->u.prim;
    const void* data = prim.data;
    if (!data) return 0;
    switch (prim.kind) {
    case 0: {
        const auto* b = static_cast<const E3D_PointBlock*>(data);
        gl->PointSize(b->size);
        gl->Begin(GL_POINTS);
        Vertex(gl, b->p);
        gl->End();
        return 0;
    }
    case 1: {
        const auto* b = static_cast<const E3D_LineBlock*>(data);
        gl->LineWidth(b->width);
        gl->Begin(GL_LINES);
        Vertex(gl, b->a), Vertex(gl, b->b);
        gl->End();
        return 0;
    }
    case 2:
    case 36: {
        // Two views of the same data; only the one that fits the kind is read, so a single
        // polyline is handled as a list of one.
        const auto* pp = static_cast<const E3D_PolyPolylineBlock*>(data);
        const E3D_PolylineBlock* one = static_cast<const E3D_PolylineBlock*>(data);
        const uint32_t n = prim.kind == 2 ? 1 : pp->count;
        for (uint32_t k = 0; k < n; ++k) {
            const E3D_PolylineBlock* b = prim.kind == 2 ? one : (pp->lines ? pp->lines[k] : nullptr);
            if (!b || !b->points) continue;
            gl->Begin(b->closed == 1 ? GL_LINE_LOOP : GL_LINE_STRIP);
            for (uint32_t i = 0; i < b->count; ++i) Vertex(gl, b->points[i]);
            gl->End();
        }
        return 0;
    }
    case 3: return Polygon(gl, static_cast<const E3D_PolygonBlock*>(data));
    case 39: {
        const auto* b = static_cast<const E3D_PolyPolygonBlock*>(data);
        for (uint32_t k = 0; b->items && k < b->count; ++k) {
            const E3D_PolygonBlock* p = b->items[k];
            if (!p || !p->points) continue;
            gl->Begin(p->count == 3 ? GL_TRIANGLES : GL_POLYGON);
            for (uint32_t i = 0; i < p->count; ++i) Vertex(gl, p->points[i]);
            gl->End();
        }
        return 0;
    }
    case 4:
    case 5:
    case 6: {
        // The corners are read through the first view for all three kinds, so both block types
        // must keep p at the same offset.
        const auto* b = static_cast<const E3D_TriangleVNBlock*>(data);
        const auto* f = static_cast<const E3D_TriangleFNBlock*>(data);
        gl->Begin(GL_TRIANGLES);
        if (prim.kind == 5) Normal(gl, f->normal);
        for (int i = 0; i < 3; ++i) {
            if (prim.kind == 6) Normal(gl, b->n[i]);
            Vertex(gl, b->p[i]);
        }
        gl->End();
        return 0;
    }
    case 7: Strip(gl, static_cast<const E3D_StripBlock*>(data), GL_TRIANGLE_STRIP, false); return 0;
    case 8: Strip(gl, static_cast<const E3D_StripBlock*>(data), GL_TRIANGLE_FAN, false); return 0;
    case 9:
    case 11: Strip(gl, static_cast<const E3D_StripBlock*>(data), GL_TRIANGLE_STRIP, true); return 0;
    case 10:
    case 12: Strip(gl, static_cast<const E3D_StripBlock*>(data), GL_TRIANGLE_FAN, true); return 0;
    case 14: Stripped(gl, prim, static_cast<const E3D_StrippedBlock*>(data)); return 0;
    case 22:
    case 23:
    case 24: return Quad(gl, static_cast<const E3D_QuadBlock*>(data), prim.kind);
    case 25:
    case 26:
    case 27: QuadStrip(gl, static_cast<const E3D_StripBlock*>(data), prim.kind); return 0;
    case 43: Body(gl, static_cast<const E3D_BodyBlock*>(data)); return 0;
    // List number 0 marks a direct draw, in which the patch applies its own transform.
    case 42: return Patch(gl, o, 0);
    case 13: {
        const auto* b = static_cast<const E3D_TriMeshBlock*>(data);
        for (uint32_t i = 0; b->items && i < b->count; ++i) egf3dpgn_DrawElement(E3D_MESH_TRIANGLES, b->items[i].subKind, &b->items[i].p);
        return 0;
    }
    case 28: {
        // Each item points to a record whose first word is the sub-kind and whose shape data
        // begins 8 bytes in.
        const auto* b = static_cast<const E3D_QuadMeshBlock*>(data);
        for (uint32_t i = 0; b->items && i < b->count; ++i)
            if (const auto* item = static_cast<const int32_t*>(b->items[i]))
                egf3dpgn_DrawElement(E3D_MESH_QUADS, item[0], reinterpret_cast<const uint8_t*>(item) + 8);
        return 0;
    }
    case 29:
    case 30:
    case 31:
    case 32:
    case 35:
    case 37:
    case 38: return egf3dsol_Draw(o, 1);
    case 15:
    case 16:
    case 17: return egf3dmsh_Draw(o, 0);
    case 18:
    case 19:
    case 20:
    case 21: return egf3dset_Draw(o, 0);
    case 40:
    case 41: return egf3dnrb_Draw(o);
    case 33: return egf3dtxt_Draw(o, nullptr, 1);
    default: return 0;
    }
}
