// The kinds placed by a frame: circle and ellipse strips on a 10-degree grid, GLU quadrics,
// the six-faced box and the torus, each in its own local coordinates. Their faces, edges and
// corners become pickable parts.
#include <cmath>
#include <cstring>

#include "e3dmem.h"
#include "e3dobj.h"
#include "egfgl.h"
#include "render.h"

namespace egf3dsol {

// Draws spheres, cones, cylinders, boxes, tori and arcs in local coordinates, and fills in the
// edge and vertex records of the solids. egf3dsol_Draw turns the frame into a matrix, then draws
// an arc or goes through the faces one at a time. egf3dsol_FaceCount is the common gate: it gives
// 0 for a shape that cannot be drawn, and drawing, counting and filling all ask it first.
// egf3dsol_FillParts writes into part lists that must already exist, and goes no further than
// their counts.
constexpr const char* kSolidsModule = "egf3dcyl";
constexpr double kTwoPi = 6.2831853068;
constexpr double kDegree = 0.01745329251888889;
constexpr double kNear = 0.00001;

double Length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// Angles brought into 0 to 2 pi: an angle far outside would walk the grid for long.
double Wrap(double a) {
    if (!std::isfinite(a)) return 0;
    // fmod keeps the sign of its input, hence the correction: -1 stays -1 and becomes 5.2832,
    // while 7 becomes 0.7168.
    double r = std::fmod(a, kTwoPi);
    if (r < 0) r += kTwoPi;
    return r;
}

// A text block holds its frame in a member; for the other placed kinds the block pointer itself is
// read as a frame, so their blocks must begin with one.
const E3D_Frame* FrameOf(const E3D_Object* o) {
    if (!o || o->type != E3D_PRIMITIVE || !o->u.prim.data || !egf3dsol_IsPlaced(o->u.prim.kind)) return nullptr;
    if (o->u.prim.kind == 33) return &static_cast<const E3D_TextBlock*>(o->u.prim.data)->f;
    return static_cast<const E3D_Frame*>(o->u.prim.data);
}

// Solids whose sizes describe no shape draw nothing: a torus whose tube would pass its centre,
// a cone whose height would be infinite or negative.
bool Drawable(const E3D_PrimitiveBody& p) {
    switch (p.kind) {
    case 30: {
        const auto* b = static_cast<const E3D_ConeBlock*>(p.data);
        // The angle is in degrees and 90 is excluded, as its tangent has no finite value. A NaN
        // radius fails the comparison and is refused too.
        return std::isfinite(b->baseAngle) && b->baseAngle < 90.0 && b->baseRadius >= 0;
    }
    case 31: {
        const auto* b = static_cast<const E3D_CylinderBlock*>(p.data);
        return b->top >= 0 && b->base >= 0;
    }
    // The mask is the six bits of kBoxFaces together, so a box with none of its faces switched on
    // has no faces or parts at all.
    case 32: return (static_cast<const E3D_BoxBlock*>(p.data)->faces & 0x1F8) != 0;
    case 35: {
        const auto* b = static_cast<const E3D_TorusBlock*>(p.data);
        // Inner must be strictly less than outer, which keeps the tube radius above zero.
        return b->inner >= 0 && b->outer >= 0 && b->inner < b->outer;
    }
    default: return true;
    }
}

// The base angle is the slope of the side against the base: 45 degrees on a radius of 2 gives a
// height of 2.
double ConeHeight(const E3D_ConeBlock* b) { return std::tan(b->baseAngle * kDegree) * b->baseRadius; }

// The caller owns the quadric and must delete it. Null means GLU could not make one, which the
// callers report as -1.
GLUquadric* Quadric(EgfGl* gl, GLenum orientation) {
    GLUquadric* q = gl->glu.NewQuadric();
    if (!q) return nullptr;
    gl->glu.QuadricDrawStyle(q, GLU_FILL);
    gl->glu.QuadricNormals(q, GLU_SMOOTH);
    gl->glu.QuadricTexture(q, GL_FALSE);
    gl->glu.QuadricOrientation(q, orientation);
    return q;
}

// The sizes are full lengths, centred on the origin. Corners 0 to 3 lie on the -x side and 4 to 7
// repeat them on the +x side, so i and i + 4 differ in x alone; the face and edge tables depend on
// this order.
void BoxCorners(const E3D_BoxBlock* b, E3D_Point c[8]) {
    const double x = b->sx / 2, y = b->sy / 2, z = b->sz / 2;
    const E3D_Point k[8] = {{-x, -y, z}, {-x, -y, -z}, {-x, y, -z}, {-x, y, z},
                            {x, -y, z},  {x, -y, -z},  {x, y, -z},  {x, y, z}};
    std::memcpy(c, k, sizeof k);
}

// One side of the box: the bit that switches it on, its outward normal, and its corners as indexes
// into BoxCorners, counter-clockwise seen from outside.
struct BoxFace {
    uint32_t bit;
    float n[3];
    int corner[4];
};
// The position in this table is the face number that egf3dsol_DrawFace receives, so reordering it
// would renumber the pickable faces.
constexpr BoxFace kBoxFaces[6] = {{0x08, {1, 0, 0}, {4, 5, 6, 7}},  {0x10, {-1, 0, 0}, {3, 2, 1, 0}},
                                  {0x20, {0, 1, 0}, {7, 6, 2, 3}},  {0x40, {0, -1, 0}, {0, 1, 5, 4}},
                                  {0x80, {0, 0, -1}, {1, 2, 6, 5}}, {0x100, {0, 0, 1}, {3, 0, 4, 7}}};
// Four edges round the -x side, four round the +x side, then the four that join them. The row
// number is the index of the edge part.
constexpr int kBoxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

void Torus(EgfGl* gl, const E3D_TorusBlock* b) {
    // An inner radius of 2 and an outer of 6 give a tube of radius 2 whose centre runs on a circle
    // of radius 4.
    const double r = (b->outer - b->inner) / 2, ring = b->inner + r;
    const double step = kTwoPi / 36;
    double theta = 0, ct = 1, st = 0;
    for (int i = 0; i < 36; ++i) {
        const double t1 = theta + step, ct1 = std::cos(t1), st1 = std::sin(t1);
        gl->Begin(GL_QUAD_STRIP);
        double phi = 0;
        // The 37 pairs close the tube: phi is stepped before use, so it starts at 10 degrees and
        // ends at 370, the same place.
        for (int j = 0; j <= 36; ++j) {
            phi += step;
            const double cp = std::cos(phi), sp = std::sin(phi), d = ring + r * cp;
            // The direction from the tube's centre line to the surface, which is already of unit
            // length.
            gl->Normal3d(ct1 * cp, -st1 * cp, sp);
            gl->Vertex3d(ct1 * d, -st1 * d, r * sp);
            gl->Normal3d(ct * cp, -st * cp, sp);
            gl->Vertex3d(ct * d, -st * d, r * sp);
        }
        gl->End();
        theta = t1, ct = ct1, st = st1;
    }
}

int32_t Arc(EgfGl* gl, const E3D_PrimitiveBody& p) {
    // Large enough for egf3dsol_ArcAngles, which writes at most 72 grid angles and the two ends.
    double angles[80];
    int32_t loop = 0;
    double rx, ry;
    float start, end;
    if (p.kind == 37) {
        const auto* b = static_cast<const E3D_CircleBlock*>(p.data);
        rx = ry = b->radius, start = b->start, end = b->end;
    } else {
        const auto* b = static_cast<const E3D_EllipseBlock*>(p.data);
        rx = b->rx, ry = b->ry, start = b->start, end = b->end;
    }
    const uint32_t n = egf3dsol_ArcAngles(start, end, p.kind == 38, angles, &loop);
    // Only a full ellipse sets loop and leaves closing to GL. A full circle is a strip that
    // repeats its first point.
    gl->Begin(loop ? GL_LINE_LOOP : GL_LINE_STRIP);
    for (uint32_t i = 0; i < n; ++i) gl->Vertex3d(rx * std::cos(angles[i]), ry * std::sin(angles[i]), 0);
    gl->End();
    return 0;
}

// The circles of a cone's base and a cylinder's ends: n points at z, closed.
bool Circle(E3D_EdgePart* e, double r, double z, uint32_t n) {
    auto* pts = static_cast<E3D_Point*>(E3D_CALLOC(n, sizeof(E3D_Point), kSolidsModule));
    if (!pts) return false;
    // The first point is not repeated at the end; the closed mark stands for the last side. With n
    // = 12 the points are 30 degrees apart. The array stays with the edge part, which is left
    // untouched if the allocation fails.
    for (uint32_t k = 0; k < n; ++k) pts[k] = {r * std::cos(k * kTwoPi / n), r * std::sin(k * kTwoPi / n), z};
    e->pointCount = n, e->points = pts, e->closed = 1;
    return true;
}

} // namespace egf3dsol

using namespace egf3dsol;

// Text, kind 33, counts as placed because it has a frame, but it has no faces here, so
// egf3dsol_Draw draws nothing for it.
bool egf3dsol_IsPlaced(int32_t kind) { return (kind >= 29 && kind <= 33) || kind == 35 || kind == 37 || kind == 38; }

// Builds a column-major matrix as GL takes it: the columns are the x, y and z directions and then
// the origin. A null frame gives the identity.
void egf3dsol_FrameMatrix(const E3D_Frame* f, double m[16]) {
    static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, identity, sizeof identity);
    if (!f) return;
    // A frame without an axis keeps z; a reference direction along the axis takes the
    // world's x (or y) as its reference, so a solid is never flattened.
    double z[3] = {f->axis.x, f->axis.y, f->axis.z};
    double l = Length(z[0], z[1], z[2]);
    if (!(l > 0) || !std::isfinite(l)) z[0] = 0, z[1] = 0, z[2] = 1, l = 1;
    for (double& v : z) v /= l;
    double d[3] = {f->ref.x, f->ref.y, f->ref.z};
    double x[3];
    // Removes from the reference the part along the axis and keeps the rest as x. Axis (0, 0, 1)
    // with reference (0, 0, 5) leaves nothing, so the second try uses the world's x and gives (1,
    // 0, 0). If the axis is the world's x that fails too, and the third try uses y.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double dot = z[0] * d[0] + z[1] * d[1] + z[2] * d[2];
        for (int i = 0; i < 3; ++i) x[i] = d[i] - z[i] * dot;
        l = Length(x[0], x[1], x[2]);
        if (l > 1e-12 && std::isfinite(l)) break;
        d[0] = attempt == 0 ? 1 : 0, d[1] = attempt == 0 ? 0 : 1, d[2] = 0;
    }
    if (!(l > 1e-12) || !std::isfinite(l)) return;
    for (double& v : x) v /= l;
    // The order z cross x makes the frame right-handed; swapping it would mirror the solid.
    double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    l = Length(y[0], y[1], y[2]);
    for (double& v : y) v /= l;
    for (int i = 0; i < 3; ++i) m[i] = x[i], m[4 + i] = y[i], m[8 + i] = z[i];
    m[12] = f->origin.x, m[13] = f->origin.y, m[14] = f->origin.z;
    for (int i = 12; i < 15; ++i)
        if (!std::isfinite(m[i])) m[i] = 0;
}

// Takes radians and writes the start, the multiples of 10 degrees between, and the end. The out
// array needs room for 74 values.
uint32_t egf3dsol_ArcAngles(float startF, float endF, int32_t ellipse, double* out, int32_t* loop) {
    double start = Wrap(startF), end = Wrap(endF);
    uint32_t n = 0;
    *loop = 0;
    // Ends that meet mean a full turn, not an empty arc. An end of 2 pi stored as a float wraps to
    // about 1.7e-7, so 0 to 2 pi lands here as well.
    if (std::fabs(start - end) < kNear) {
        *loop = ellipse ? 1 : 0;
        const int last = ellipse ? 35 : 36;
        for (int k = 0; k <= last; ++k) out[n++] = k * kTwoPi / 36;
        return n;
    }
    // An arc that passes angle zero has its end raised by a turn, and the grid then runs over two
    // turns. From 6.0 to 0.5 the end becomes 6.7832, and the grid angles 35 to 38 fall between,
    // which makes six points.
    const bool raised = end < start;
    if (raised) end += kTwoPi;
    out[n++] = start;
    for (int k = 0; k < (raised ? 72 : 36); ++k) {
        const double a = k * kTwoPi / 36;
        // Strict on both sides, so an end that lies on the grid is not written twice.
        if (a > start && a < end) out[n++] = a;
    }
    out[n++] = end;
    return n;
}

uint32_t egf3dsol_FaceCount(const E3D_Object* o) {
    if (!o || o->type != E3D_PRIMITIVE || !o->u.prim.data || !Drawable(o->u.prim)) return 0;
    switch (o->u.prim.kind) {
    case 29:
    case 35: return 1;
    case 30: return 2;
    case 31: return 3;
    case 32: return 6;
    default: return 0;
    }
}

// These counts must match what egf3dsol_FillParts writes: a sphere has its two poles, a cone its
// rim with a rim point and the apex, and a torus nothing.
void egf3dsol_PartCounts(const E3D_Object* o, uint32_t* edges, uint32_t* vertices) {
    *edges = *vertices = 0;
    if (!egf3dsol_FaceCount(o)) return;
    switch (o->u.prim.kind) {
    case 29: *vertices = 2; break;
    case 30: *edges = 1, *vertices = 2; break;
    case 31: *edges = 2, *vertices = 2; break;
    case 32: *edges = 12, *vertices = 8; break;
    default: break;
    }
}

// Returns -1 when an allocation fails. Edges filled before that keep their points, and the
// vertices are still written.
int32_t egf3dsol_FillParts(E3D_Object* o) {
    if (!egf3dsol_FaceCount(o)) return 0;
    E3D_PrimitiveBody& p = o->u.prim;
    auto* edges = static_cast<E3D_EdgePart*>(p.partLists[1]);
    auto* vertices = static_cast<E3D_VertexPart*>(p.partLists[2]);
    E3D_Point corner[8];
    uint32_t corners = 0;
    bool ok = true;
    switch (p.kind) {
    case 29: {
        const double r = static_cast<const E3D_SphereBlock*>(p.data)->radius;
        corner[0] = {0, 0, r}, corner[1] = {0, 0, -r}, corners = 2;
        break;
    }
    case 30: {
        const auto* b = static_cast<const E3D_ConeBlock*>(p.data);
        // Twelve points, as many as the slices the cone is drawn with, so the edge follows the rim
        // that is seen. The cylinder uses 24 for both in the same way.
        if (edges && p.partCounts[1] >= 1) ok = Circle(&edges[0], b->baseRadius, 0, 12);
        corner[0] = {b->baseRadius, 0, 0}, corner[1] = {0, 0, ConeHeight(b)}, corners = 2;
        break;
    }
    case 31: {
        const auto* b = static_cast<const E3D_CylinderBlock*>(p.data);
        if (edges && p.partCounts[1] >= 2) ok = Circle(&edges[0], b->base, 0, 24) && Circle(&edges[1], b->top, b->height, 24);
        corner[0] = {b->base, 0, 0}, corner[1] = {b->top, 0, b->height}, corners = 2;
        break;
    }
    case 32: {
        BoxCorners(static_cast<const E3D_BoxBlock*>(p.data), corner);
        corners = 8;
        for (uint32_t k = 0; edges && k < 12 && k < p.partCounts[1] && ok; ++k) {
            auto* pts = static_cast<E3D_Point*>(E3D_CALLOC(2, sizeof(E3D_Point), kSolidsModule));
            if (!pts) ok = false;
            else pts[0] = corner[kBoxEdges[k][0]], pts[1] = corner[kBoxEdges[k][1]], edges[k].pointCount = 2, edges[k].points = pts, edges[k].closed = 0;
        }
        break;
    }
    default: break;
    }
    for (uint32_t k = 0; vertices && k < corners && k < p.partCounts[2]; ++k) vertices[k].p = corner[k];
    return ok ? 0 : -1;
}

int32_t egf3dsol_DrawFace(E3D_Object* o, uint32_t face) {
    EgfGl* gl = egfgl_Table();
    if (!gl) return -1;
    // This also turns away null objects, other types and undrawable shapes, since their face count
    // is 0; the casts below rely on it.
    if (face >= egf3dsol_FaceCount(o)) return 0;
    const E3D_PrimitiveBody& p = o->u.prim;
    switch (p.kind) {
    case 29: {
        GLUquadric* q = Quadric(gl, GLU_OUTSIDE);
        if (!q) return -1;
        gl->glu.Sphere(q, static_cast<const E3D_SphereBlock*>(p.data)->radius, 12, 12);
        gl->glu.DeleteQuadric(q);
        return 0;
    }
    case 30: {
        const auto* b = static_cast<const E3D_ConeBlock*>(p.data);
        if (!(b->parts & (face == 0 ? 1 : 2))) return 0;
        GLUquadric* q = Quadric(gl, GLU_OUTSIDE);
        if (!q) return -1;
        if (face == 0) gl->glu.Cylinder(q, b->baseRadius, 0, ConeHeight(b), 12, 12);
        else gl->glu.Disk(q, 0, b->baseRadius, 12, 1);
        gl->glu.DeleteQuadric(q);
        return 0;
    }
    case 31: {
        const auto* b = static_cast<const E3D_CylinderBlock*>(p.data);
        // Face 1 is the top and tests bit 4, face 2 is the base and tests bit 2, so parts = 5
        // draws the side and the top.
        static const int32_t bits[3] = {1, 4, 2};
        if (!(b->parts & bits[face])) return 0;
        // GLU gives a disk a normal along +z. The base needs the opposite one to face out of the
        // cylinder.
        GLUquadric* q = Quadric(gl, face == 2 ? GLU_INSIDE : GLU_OUTSIDE);
        if (!q) return -1;
        if (face == 0) {
            gl->glu.Cylinder(q, b->base, b->top, b->height, 24, 24);
        } else if (face == 1) {
            // GLU draws a disk in the plane z = 0, so the top has to be moved up by the matrix.
            gl->PushMatrix();
            gl->Translated(0, 0, b->height);
            gl->glu.Disk(q, 0, b->top, 24, 1);
            gl->PopMatrix();
        } else {
            gl->glu.Disk(q, 0, b->base, 24, 1);
        }
        gl->glu.DeleteQuadric(q);
        return 0;
    }
    case 32: {
        const auto* b = static_cast<const E3D_BoxBlock*>(p.data);
        const BoxFace& f = kBoxFaces[face];
        if (!(b->faces & f.bit)) return 0;
        E3D_Point c[8];
        BoxCorners(b, c);
        gl->Begin(GL_QUADS);
        gl->Normal3f(f.n[0], f.n[1], f.n[2]);
        for (int k : f.corner) gl->Vertex3d(c[k].x, c[k].y, c[k].z);
        gl->End();
        return 0;
    }
    case 35: Torus(gl, static_cast<const E3D_TorusBlock*>(p.data)); return 0;
    default: return 0;
    }
}

int32_t egf3dsol_Draw(E3D_Object* o, int32_t placed) {
    EgfGl* gl = egfgl_Table();
    if (!gl) return -1;
    const E3D_Frame* f = FrameOf(o);
    if (!f) return 0;
    const E3D_PrimitiveBody& p = o->u.prim;
    // Circles and ellipses have no faces and must be let past this test.
    if (p.kind != 37 && p.kind != 38 && !egf3dsol_FaceCount(o)) return 0;
    // With placed at 0 the shape is drawn in its own coordinates, under whatever matrix is
    // current.
    if (placed) {
        double m[16];
        egf3dsol_FrameMatrix(f, m);
        gl->MatrixMode(GL_MODELVIEW);
        gl->PushMatrix();
        gl->MultMatrixd(m);
    }
    int32_t r = 0;
    if (p.kind == 37 || p.kind == 38) r = Arc(gl, p);
    else
        for (uint32_t k = 0, n = egf3dsol_FaceCount(o); k < n; ++k)
            if (egf3dsol_DrawFace(o, k) < 0) r = -1;
    if (placed) gl->PopMatrix();
    return r;
}
