// Line sets, point sets, elevation grids and extrusions. A grid whose counts do not match its
// arrays (rows x columns vertices, colours per vertex or per cell) draws nothing rather than
// reading past them.
#include <cmath>
#include <vector>

#include "e3dobj.h"
#include "egfgl.h"
#include "render.h"

namespace egf3dset {

// Draws line sets, point sets, elevation grids and extrusions through the GL function table, with
// egf3dset_Draw picking the routine from the primitive's kind. The two surface kinds share one
// path: Grid checks the counts, CellNormals makes a unit normal per cell, VertexNormals blends
// these into vertex normals, and quads are sent. That order matters, since each step relies on the
// checks of the one before, and the blend overwrites the cell array as it goes. Line and point
// sets are drawn unlit in plain colours. The b0 handed down to each routine selects a display list
// that is called after a colour or material is set.
struct V {
    double x, y, z;
};
V Sub(const E3D_Point& a, const E3D_Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V Cross(const V& a, const V& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The limit is absolute and holds for each component, so small cells count as degenerate too:
// edges of 1e-5 by 1e-5 at right angles give a cross product of 1e-10, which is zero here.
bool Zero(const V& v) { return std::fabs(v.x) < 1e-9 && std::fabs(v.y) < 1e-9 && std::fabs(v.z) < 1e-9; }
// A zero vector comes back unchanged instead of being divided by its length, so normals that
// cancel out stay zero and never become NaN.
V Unit(const V& v) {
    const double l = std::sqrt(Dot(v, v));
    return l > 0 ? V{v.x / l, v.y / l, v.z / l} : v;
}
V Add(const V& a, const V& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Gives null for a missing array, an index past the end or an empty entry, so callers need just
// one test.
const E3D_Point* At(E3D_Point* const* p, uint32_t n, uint32_t i) { return p && i < n ? p[i] : nullptr; }

// A b0 of 0 means there is no list; otherwise the list one above it is called, so 7 calls list 8.
void CallAttrs(EgfGl* gl, uint32_t b0) {
    if (b0) gl->CallList(b0 + 1);
}

// A grid of rows x columns vertices, every one present; false when the counts do not match.
bool Grid(E3D_Point* const* v, uint32_t count, uint32_t rows, uint32_t columns) {
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and match an empty
    // array. At least two rows and columns guarantee one cell, so R - 1 and R - 2 cannot wrap
    // below zero later.
    if (!v || rows < 2 || columns < 2 || uint64_t(rows) * columns != count) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!v[i]) return false;
    return true;
}

// The (R - 1) x (C - 1) cell normals; false at the first degenerate cell.
bool CellNormals(E3D_Point* const* v, uint32_t R, uint32_t C, std::vector<V>& cells) {
    cells.assign(size_t(R - 1) * (C - 1), V{0, 0, 0});
    auto p = [&](uint32_t r, uint32_t c) -> const E3D_Point& { return *v[size_t(r) * C + c]; };
    for (uint32_t r = 0; r + 1 < R; ++r)
        for (uint32_t c = 0; c + 1 < C; ++c) {
            // Both tries share this edge, from the lower left to the upper left vertex. The first
            // crosses it with the diagonal; if the top edge has collapsed to a point the two are
            // equal and give zero, so the bottom edge is tried next. With x = column and y = row,
            // cell (0, 0) gives (1, -1, 0) x (0, -1, 0) = (0, 0, -1).
            const V e1 = Sub(p(r, c), p(r + 1, c));
            V n = Cross(Sub(p(r, c + 1), p(r + 1, c)), e1);
            if (Zero(n)) n = Cross(Sub(p(r + 1, c + 1), p(r + 1, c)), e1);
            // Both callers give up on false, so one degenerate cell keeps the whole surface from
            // being drawn.
            if (Zero(n)) return false;
            cells[size_t(r) * (C - 1) + c] = Unit(n);
        }
    return true;
}

// Vertex normals from the cell normals, the sums kept in the cell array as later vertices see
// them; `after` runs once a vertex has its normal.
template <class After>
void VertexNormals(std::vector<V>& cells, uint32_t R, uint32_t C, double threshold, std::vector<V>& out, After after) {
    out.assign(size_t(R) * C, V{0, 0, 0});
    auto cell = [&](uint32_t r, uint32_t c) -> V& { return cells[size_t(r) * (C - 1) + c]; };
    for (uint32_t r = 0; r < R; ++r)
        for (uint32_t c = 0; c < C; ++c) {
            const bool top = r == 0, bottom = r == R - 1, left = c == 0, right = c == C - 1;
            // Points into the cell array, not at a copy: the blended normal is written back and is
            // what later vertices read from that cell.
            V* base = nullptr;
            V* further[3] = {nullptr, nullptr, nullptr};
            if ((top || bottom) && (left || right)) {
                // A corner touches a single cell and takes its normal as it then stands, without
                // blending.
                out[size_t(r) * C + c] = cell(top ? 0 : R - 2, left ? 0 : C - 2);
                after(r, c);
                continue;
            }
            // An edge vertex has two cells around it and an inner one four. Vertex (1, 1) starts
            // from cell (0, 0) and then tries (1, 0), (0, 1) and (1, 1), in that order.
            if (top) base = &cell(0, c - 1), further[0] = &cell(0, c);
            else if (bottom) base = &cell(R - 2, c - 1), further[0] = &cell(R - 2, c);
            else if (left) base = &cell(r - 1, 0), further[0] = &cell(r, 0);
            else if (right) base = &cell(r - 1, C - 2), further[0] = &cell(r, C - 2);
            else base = &cell(r - 1, c - 1), further[0] = &cell(r, c - 1), further[1] = &cell(r - 1, c), further[2] = &cell(r, c);
            // The base is not brought back to unit length between additions, so the order of the
            // cells matters. After two equal normals it has length 2, and a cell 60 degrees away
            // gives 2 x 0.5 = 1, which passes a threshold of 0.7071 that it would fail against a
            // single normal.
            for (V* f : further)
                if (f && Dot(*base, *f) > threshold) *base = Add(*base, *f);
            *base = Unit(*base);
            out[size_t(r) * C + c] = *base;
            after(r, c);
        }
}

// Sends the colour as ambient and diffuse; alpha, specular and emission come from the first
// material, or are 1, 0 and 0 without one. A missing colour changes nothing, so the material
// already in force stays.
void GridColour(EgfGl* gl, const E3D_ElevGridBlock* g, uint32_t index) {
    const E3D_Material* m = g->materials && g->materialCount ? g->materials[0] : nullptr;
    const E3D_Point* c = At(g->colours, g->colourCount, index);
    if (!c) return;
    const float alpha = m ? m->alpha : 1.0f;
    const float col[4] = {float(c->x), float(c->y), float(c->z), alpha};
    const float s[4] = {m ? m->specular[0] : 0, m ? m->specular[1] : 0, m ? m->specular[2] : 0, alpha};
    const float e[4] = {m ? m->emitted[0] : 0, m ? m->emitted[1] : 0, m ? m->emitted[2] : 0, alpha};
    gl->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, col);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, col);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, s);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, e);
}

void Vertex(EgfGl* gl, const V& n, const E3D_Point& p) {
    gl->Normal3d(n.x, n.y, n.z);
    gl->Vertex3d(p.x, p.y, p.z);
}

void ElevGrid(EgfGl* gl, const E3D_ElevGridBlock* g, uint32_t b0) {
    eel3dutl_BlendOff();
    const uint32_t R = g->rows, C = g->columns;
    // The checks that can refuse a grid all come before PushAttrib, so an early return leaves the
    // attribute stack balanced.
    if (!Grid(g->vertices, g->vertexCount, R, C)) return;
    if (g->colourCount && !g->colours) return;
    std::vector<V> cells, normals;
    if (!CellNormals(g->vertices, R, C, cells)) return;
    // The threshold is the cosine of 45 degrees: two unit cell normals blend when they are less
    // than 45 degrees apart, and otherwise the edge stays sharp.
    VertexNormals(cells, R, C, 0.70710678, normals, [](uint32_t, uint32_t) {});
    // A 3 x 4 grid takes 12 colours as one per vertex and 6 as one per cell; another count, 0
    // included, falls back to the first material. R * C cannot wrap here, as Grid has matched it
    // to a 32-bit count.
    const int mode = g->colourCount == R * C ? 1 : g->colourCount == (R - 1) * (C - 1) ? 2 : 0;
    auto p = [&](uint32_t r, uint32_t c) -> const E3D_Point& { return *g->vertices[size_t(r) * C + c]; };
    auto n = [&](uint32_t r, uint32_t c) -> const V& { return normals[size_t(r) * C + c]; };
    // Material state belongs to this attribute group, so the colours set below do not carry over
    // to what is drawn next.
    gl->PushAttrib(GL_LIGHTING_BIT);
    if (mode == 0) {
        eel3dutl_SetMaterial(g->materials && g->materialCount ? g->materials[0] : nullptr);
        CallAttrs(gl, b0);
    }
    if (mode != 2) {
        // Each pair of rows makes one strip, the upper vertex before the lower in every column, so
        // R rows give R - 1 strips of 2C vertices.
        for (uint32_t r = 0; r + 1 < R; ++r) {
            gl->Begin(GL_QUAD_STRIP);
            for (uint32_t c = 0; c < C; ++c) {
                // GL allows material changes and list calls between Begin and End, which lets each
                // vertex carry its own colour.
                if (mode == 1) GridColour(gl, g, r * C + c), CallAttrs(gl, b0);
                Vertex(gl, n(r, c), p(r, c));
                if (mode == 1) GridColour(gl, g, (r + 1) * C + c), CallAttrs(gl, b0);
                Vertex(gl, n(r + 1, c), p(r + 1, c));
            }
            gl->End();
        }
    } else {
        // Cells with their own colours are separate quads, because a strip would share vertices
        // between neighbours. The corners go round in the same direction as in the strips. Colours
        // are indexed by cell, with a stride of C - 1: with 4 columns, cell (1, 2) uses colour 5.
        for (uint32_t r = 0; r + 1 < R; ++r)
            for (uint32_t c = 0; c + 1 < C; ++c) {
                GridColour(gl, g, r * (C - 1) + c), CallAttrs(gl, b0);
                gl->Begin(GL_QUADS);
                Vertex(gl, n(r, c), p(r, c));
                Vertex(gl, n(r + 1, c), p(r + 1, c));
                Vertex(gl, n(r + 1, c + 1), p(r + 1, c + 1));
                Vertex(gl, n(r, c + 1), p(r, c + 1));
                gl->End();
            }
    }
    gl->PopAttrib();
}

void Extrusion(EgfGl* gl, const E3D_ExtrusionBlock* x, uint32_t b0) {
    eel3dutl_BlendOff();
    const uint32_t R = x->rows, C = x->columns;
    if (!Grid(x->vertices, x->vertexCount, R, C)) return;
    std::vector<V> cells, normals;
    if (!CellNormals(x->vertices, R, C, cells)) return;
    // Written as a negation so that a NaN crease is drawn flat as well.
    const bool flat = !(x->crease > 0);
    if (flat) {
        gl->PushAttrib(GL_LIGHTING_BIT);
        gl->ShadeModel(GL_FLAT);
    } else {
        // F tells which sides of the grid meet: 2 or 3 joins the first and last columns, 1 or 3
        // the first and last rows. Joined vertices share a normal, so the seam shows no break in
        // shading.
        const int32_t F = x->word;
        auto vn = [&](uint32_t r, uint32_t c) -> V& { return normals[size_t(r) * C + c]; };
        auto join = [&](V& a, V& b) { a = b = Unit(Add(a, b)); };
        // The crease is an angle in radians, and cells blend while the dot product exceeds its
        // cosine. The hook may touch column 0 at the last column, and row 0 at the last row,
        // because those vertices already have their normals by then.
        VertexNormals(cells, R, C, std::cos(x->crease), normals, [&](uint32_t r, uint32_t c) {
            if (F >= 2 && c == C - 1) {
                join(vn(r, C - 1), vn(r, 0));
                // With both directions closed the four corners meet, so the last corner, reached
                // when the other three are done, gives them all one normal. The join above must
                // come first, as it puts the last row's pair into vn(R - 1, 0).
                if (F == 3 && r == R - 1) {
                    const V s = Unit(Add(vn(R - 1, 0), vn(0, 0)));
                    vn(0, 0) = vn(0, C - 1) = vn(R - 1, 0) = vn(R - 1, C - 1) = s;
                }
            }
            if ((F == 1 || F == 3) && r == R - 1 && c != 0 && c != C - 1) join(vn(R - 1, c), vn(0, c));
        });
    }
    eel3dutl_SetMaterial(x->materials && x->materialCount ? x->materials[0] : nullptr);
    CallAttrs(gl, b0);
    auto p = [&](uint32_t r, uint32_t c) -> const E3D_Point& { return *x->vertices[size_t(r) * C + c]; };
    for (uint32_t r = 0; r + 1 < R; ++r) {
        gl->Begin(GL_QUAD_STRIP);
        for (uint32_t c = 0; c < C; ++c) {
            // Under flat shading GL lights each quad of a strip by the last vertex of its closing
            // pair, so the pair at column c carries the normal of cell c - 1. Column 0 closes no
            // quad and just borrows cell 0.
            const V& cellN = cells[size_t(r) * (C - 1) + (c ? c - 1 : 0)];
            Vertex(gl, flat ? cellN : normals[size_t(r) * C + c], p(r, c));
            Vertex(gl, flat ? cellN : normals[size_t(r + 1) * C + c], p(r + 1, c));
        }
        gl->End();
    }
    if (flat) gl->PopAttrib();
}

void LineSet(EgfGl* gl, const E3D_LineSetBlock* s, uint32_t b0) {
    eel3dutl_BlendOff();
    // Colour and attribute list are sent only when the material index changes: for materials 0, 0,
    // 1 that is at the first and third lines.
    uint32_t previous = E3D_NO_INDEX;
    for (uint32_t i = 0; s->lines && i < s->lineCount; ++i) {
        const E3D_LineRec* l = s->lines[i];
        if (!l || !l->indexes) continue;
        bool ok = true;
        // All indexes are checked before Begin, so a line with one bad index is skipped whole
        // instead of being drawn in part.
        for (uint32_t k = 0; ok && k < l->count; ++k) ok = At(s->vertices, s->vertexCount, l->indexes[k]) != nullptr;
        if (!ok) continue;
        // With lighting off the strip shows the current colour and not the material.
        gl->Disable(GL_LIGHTING);
        const E3D_Material* m = s->materials && l->material < s->materialCount ? s->materials[l->material] : nullptr;
        if (m && l->material != previous) {
            const E3D_Point* c = At(s->colours, s->colourCount, l->colour);
            float rgba[4];
            // Without a usable colour of its own the line takes its material's colour. Alpha comes
            // from the material when the line's own colour is used.
            if (!s->colourCount || l->colour == E3D_NO_INDEX || !c) egf3dmsh_ItemColour(m, rgba);
            else rgba[0] = float(c->x), rgba[1] = float(c->y), rgba[2] = float(c->z), rgba[3] = m->alpha;
            gl->Color4f(rgba[0], rgba[1], rgba[2], rgba[3]);
            CallAttrs(gl, b0);
            previous = l->material;
        }
        gl->Begin(GL_LINE_STRIP);
        for (uint32_t k = 0; k < l->count; ++k) {
            const E3D_Point* p = s->vertices[l->indexes[k]];
            gl->Vertex3d(p->x, p->y, p->z);
        }
        gl->End();
        gl->Enable(GL_LIGHTING);
    }
}

void PointSet(EgfGl* gl, const E3D_PointSetBlock* s, uint32_t b0) {
    eel3dutl_BlendOff();
    // Once this passes, colours[i] is in range for every point: 3 points with 2 colours draw
    // nothing, while spare colours are ignored.
    if (s->colourCount && (s->colourCount < s->pointCount || !s->colours)) return;
    const E3D_Material* m = s->materials && s->materialCount ? s->materials[0] : nullptr;
    for (uint32_t i = 0; s->points && i < s->pointCount; ++i) {
        const E3D_Point* p = s->points[i];
        if (!p) continue;
        gl->Disable(GL_LIGHTING);
        float rgba[4] = {1, 1, 1, m ? m->alpha : 1.0f};
        if (!s->colourCount) {
            if (m) egf3dmsh_ItemColour(m, rgba), gl->Color4f(rgba[0], rgba[1], rgba[2], rgba[3]);
        } else if (const E3D_Point* c = s->colours[i]) {
            gl->Color4f(float(c->x), float(c->y), float(c->z), rgba[3]);
        }
        CallAttrs(gl, b0);
        // GL refuses a size change between Begin and End, and setting it after the attribute list
        // makes 2 the size that counts.
        gl->PointSize(2.0f);
        gl->Begin(GL_POINTS);
        gl->Vertex3d(p->x, p->y, p->z);
        gl->End();
        gl->Enable(GL_LIGHTING);
    }
}

} // namespace egf3dset

// Gives -1 only when there is no GL table. Unknown kinds and sets that are refused count as drawn
// and give 0.
int32_t egf3dset_Draw(E3D_Object* o, uint32_t b0) {
    EgfGl* gl = egfgl_Table();
    if (!gl) return -1;
    if (!o || o->type != E3D_PRIMITIVE || !o->u.prim.data) return 0;
    const void* d = o->u.prim.data;
    // The kind alone decides how the data pointer is cast, so it must agree with the block stored
    // there.
    switch (o->u.prim.kind) {
    case 18: egf3dset::LineSet(gl, static_cast<const E3D_LineSetBlock*>(d), b0); return 0;
    case 19: egf3dset::PointSet(gl, static_cast<const E3D_PointSetBlock*>(d), b0); return 0;
    case 20: egf3dset::ElevGrid(gl, static_cast<const E3D_ElevGridBlock*>(d), b0); return 0;
    case 21: egf3dset::Extrusion(gl, static_cast<const E3D_ExtrusionBlock*>(d), b0); return 0;
    default: return 0;
    }
}
