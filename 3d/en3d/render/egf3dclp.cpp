// Clipping planes: the record's plane, depth range, position and section polygon, and the
// planes applied to OpenGL with their translucent cut surfaces.
#include <cmath>
#include <cstring>

#include "egfgl.h"
#include "render.h"
#include "vx/mpl.h"

namespace {

void Corners(const double* b, MPL_Vec3 c[8]) {   // the depth range's order
    const double x0 = b[0], x1 = b[1], y0 = b[2], y1 = b[3], z0 = b[4], z1 = b[5];
    const MPL_Vec3 k[8] = {{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1},
                           {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}};
    std::memcpy(c, k, sizeof k);
}

// True when the box has next to no extent along at least one axis.
bool Thin(const E3D_ClippingPlane* r) {
    for (int a = 0; a < 3; ++a)
        if (std::fabs(r->box[2 * a + 1] - r->box[2 * a]) < 0.00001) return true;
    return false;
}

bool Same(const double* a, const double* b) {
    return std::fabs(a[0] - b[0]) < 1e-9 && std::fabs(a[1] - b[1]) < 1e-9 && std::fabs(a[2] - b[2]) < 1e-9;
}

// Sorted about the centre of the points projected onto the plane, counter-clockwise about its
// normal, the first point first.
void SortSection(E3D_ClippingPlane* r) {
    const int n = r->sectionCount;
    if (n < 2) return;
    const MPL_Plane plane{r->plane[0], r->plane[1], r->plane[2], r->plane[3]};
    MPL_Vec3 p[8], centre{0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const MPL_Vec3 q{r->section[i][0], r->section[i][1], r->section[i][2]};
        MPL_ProjectPointToPlane(&q, &p[i], &plane);
        centre.x += p[i].x / n, centre.y += p[i].y / n, centre.z += p[i].z / n;
    }
    MPL_Vec3 v[8];
    for (int i = 0; i < n; ++i) v[i] = {p[i].x - centre.x, p[i].y - centre.y, p[i].z - centre.z};
    const MPL_Vec3 nv{plane.a, plane.b, plane.c};
    // The normal crossed with the first direction: a vector in the plane, a quarter turn
    // counter-clockwise from it. It tells the two half turns apart.
    const MPL_Vec3 rv{nv.y * v[0].z - nv.z * v[0].y, nv.z * v[0].x - nv.x * v[0].z, nv.x * v[0].y - nv.y * v[0].x};
    // The angle between two vectors in degrees, 0 to 180, without a sign. A zero vector gives 0,
    // and the cosine is clamped because rounding can carry it just outside the range of acos.
    auto angle = [](const MPL_Vec3& a, const MPL_Vec3& b) {
        const double la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
        if (!(la > 0) || !(lb > 0)) return 0.0;
        const double c = (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb);
        if (std::fabs(c - 1) <= 0.00000001) return 0.0;
        if (std::fabs(c + 1) <= 0.00000001) return 180.0;
        return std::acos(c < -1 ? -1 : c > 1 ? 1 : c) * 57.29577951654374;
    };
    double alpha[8];
    alpha[0] = 0;
    for (int i = 1; i < n; ++i) {
        alpha[i] = angle(v[0], v[i]);
        // More than 90 degrees from rv means the clockwise side. With normal z and the first point
        // along +x, a point along -y measures 90, is 180 from rv, and so becomes 270. An angle of
        // about 0 is kept, or it would turn into 360 and sort last.
        if (angle(rv, v[i]) > 90 && std::fabs(alpha[i]) > 0.00000001) alpha[i] = 360 - alpha[i];
    }
    bool placed[8] = {true};
    int order[8] = {0};
    for (int k = 1; k < n; ++k) {
        int best = -1;
        // Each pass takes the smallest angle left. There are n - 1 passes for n - 1 unplaced
        // points, so best is always found.
        for (int i = 1; i < n; ++i)
            if (!placed[i] && (best < 0 || alpha[i] < alpha[best])) best = i;
        placed[best] = true;
        order[k] = best;
    }
    for (int k = 0; k < n; ++k) r->section[k][0] = p[order[k]].x, r->section[k][1] = p[order[k]].y, r->section[k][2] = p[order[k]].z;
}

// The cut of the plane through the box's twelve edges. A corner on the plane adds itself
// once; points within 1e-9 of a later one are merged, and the box's section is a convex
// polygon of at most six corners, so never more than six are kept.
void Section(E3D_ClippingPlane* r) {
    const double* b = r->box;
    const double x0 = b[0], x1 = b[1], y0 = b[2], y1 = b[3], z0 = b[4], z1 = b[5];
    const double c[8][3] = {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1},
                            {x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}};
    // Indices into c: the four edges along z, then the ring at z1, then the ring at z0.
    static const int edges[12][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 1}, {1, 2},
                                     {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
    // Twelve edges with at most two points each.
    double found[24][3];
    int n = 0;
    const double* q = r->plane;
    // The plane's equation at the point, near zero when the point lies on the plane.
    auto on = [&](const double* p) { return std::fabs(q[0] * p[0] + q[1] * p[1] + q[2] * p[2] + q[3]) < 1e-8; };
    for (const auto& e : edges) {
        const double* a = c[e[0]];
        const double* z = c[e[1]];
        MPL_Vec3 cut;
        char code = 0;
        MPL_IntersectLineAndPlane(a[0], a[1], a[2], z[0], z[1], z[2], &cut, q[0], q[1], q[2], q[3], &code);
        if (code == 1) {
            found[n][0] = cut.x, found[n][1] = cut.y, found[n][2] = cut.z, ++n;
        } else if (code == 2) {
            // The first corner lies on the plane: it is a point of the section, and so is the
            // second only when it lies on the plane too.
            std::memcpy(found[n++], a, sizeof found[0]);
            if (on(z)) std::memcpy(found[n++], z, sizeof found[0]);
        }
    }
    int kept = 0;
    double out[24][3];
    for (int i = 0; i < n; ++i) {
        bool later = false;
        // Of several equal points the last is kept. A corner on the plane is shared by three edges
        // and would otherwise appear more than once in the polygon.
        for (int j = i + 1; j < n && !later; ++j) later = Same(found[i], found[j]);
        if (!later) std::memcpy(out[kept++], found[i], sizeof out[0]);
    }
    if (kept > 6) kept = 6;
    r->sectionCount = uint8_t(kept);
    std::memcpy(r->section, out, size_t(kept) * sizeof out[0]);
    // The points are still in edge order here, which need not follow the outline.
    SortSection(r);
}

// Places the plane at a percentage of its depth range and cuts the section anew. With low -10 and
// high 10, 25 percent gives an offset of -5. The range must have been set before.
void Position(E3D_ClippingPlane* r, float percent) {
    // A box this flat leaves the position, the offset and the section as they were.
    if (Thin(r)) return;
    // Kept as given, even outside 0 to 100; only the offset computed from it is limited.
    r->position = percent;
    r->positioned = 1;
    const double p = percent < 0 ? 0 : percent > 100 ? 100 : double(percent);
    const double v = p * 0.01 * std::fabs(r->high - r->low) + r->low;
    r->plane[3] = v < r->low ? r->low : v > r->high ? r->high : v;
    Section(r);
}

// Finds the offsets at which the plane just touches the box on either side, and puts the plane
// halfway. It needs the box and the normal, and it overwrites the position with 50.
void RangeFromBox(E3D_ClippingPlane* r) {
    MPL_Vec3 c[8];
    Corners(r->box, c);
    int lowest = 0, highest = 0;
    double dl = 0, dh = 0;
    for (int i = 0; i < 8; ++i) {
        double d = 0;
        MPL_DistPointToPlane(&c[i], r->plane[0], r->plane[1], r->plane[2], r->plane[3], &d);
        if (i == 0 || d < dl) dl = d, lowest = i;
        if (i == 0 || d > dh) dh = d, highest = i;
    }
    // The fourth plane coefficient that makes the plane pass through p, its normal unchanged.
    auto through = [&](const MPL_Vec3& p) { return -(r->plane[0] * p.x + r->plane[1] * p.y + r->plane[2] * p.z); };
    const double e1 = through(c[lowest]), e2 = through(c[highest]);
    const double lo = e1 < e2 ? e1 : e2, hi = e1 < e2 ? e2 : e1;
    // Widened by a thousandth so that the ends lie just outside the box. With normal z and a box
    // from z 0 to 10, the offsets run from -10 to 0 and become -10.01 and about 0.01.
    const double low = lo - (hi - lo) * 0.001;
    const double high = hi + (hi - low) * 0.001;
    if (!(low - high > 0.1)) r->low = low, r->high = high;
    Position(r, 50.0f);
}

// Turns the normal round, so that the other half is kept, while the plane stays where it is. The
// new range mirrors the old one, so 25 percent becomes 75.
void Flip(E3D_ClippingPlane* r) {
    // Read first, because RangeFromBox resets the position to 50.
    const float at = r->position;
    for (int i = 0; i < 4; ++i) r->plane[i] = -r->plane[i];
    RangeFromBox(r);
    Position(r, 100.0f - at);
}

} // namespace

// Changes one clipping record according to the selector. The meaning of third and fourth depends
// on it: a number for some, a pointer for others, unused for the rest. An unknown selector changes
// nothing and still returns 0.
int32_t egf3dclp_Define(E3D_ClippingPlane* r, int32_t selector, VXLPARAM third, VXLPARAM fourth) {
    if (!r) return -1;
    auto plane = [&](double a, double b, double c, double d) { r->plane[0] = a, r->plane[1] = b, r->plane[2] = c, r->plane[3] = d; };
    switch (selector) {
    // Selectors 1, 2, 3 and 5 set the plane alone; range, position and section keep their old
    // values.
    case 1: plane(0, 0, 1, 0); break;
    case 2: plane(1, 0, 0, 0); break;
    case 3: plane(0, 1, 0, 0); break;
    case 4: {
        // The reset clears the whole record, so the caller's own word is carried across it.
        const int32_t word = r->callerWord;
        std::memset(r, 0, sizeof *r);
        r->callerWord = word;
        break;
    }
    case 5: {
        const double* v = reinterpret_cast<const double*>(fourth);
        if (v) plane(v[0], v[1], v[2], v[3]);
        break;
    }
    // Sets the record up from a viewport: plane, box, range, middle position and section, and
    // turns it on.
    case 6: {
        const E3D_Viewport* vp = reinterpret_cast<const E3D_Viewport*>(third);
        if (!vp) return -1;
        MPL_Matrix3D m;
        for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = vp->model[i];
        MPL_MTX3D_Inv(&m);
        const MPL_Vec3 towards{0, 0, -1};
        MPL_Vec3 n;
        MPL_MTX3D_PtMul(&m, &towards, &n);
        MPL_VectorNormalize(&n);
        plane(n.x, n.y, n.z, 0);
        std::memcpy(r->box, vp->box, sizeof r->box);
        const double* b = r->box;
        // A box without any extent has nothing to cut. The plane and box are stored by now, but
        // the record is not turned on.
        if (b[0] == b[1] && b[2] == b[3] && b[4] == b[5]) return 0;
        RangeFromBox(r);
        r->enabled = 1;
        // Only the low byte counts; 2 asks for the opposite side.
        if ((fourth & 0xFF) == 2) Flip(r);
        // For a flat box Position returns before cutting, so this call is what computes its
        // section.
        Section(r);
        break;
    }
    // Only the value 1 counts as on in AnyOn and Apply.
    case 7: r->enabled = int32_t(fourth); break;
    case 8: Flip(r); break;
    case 9:
        if (fourth) r->flags &= ~E3D_CLIP_HIDE_SECTION;
        else r->flags |= E3D_CLIP_HIDE_SECTION;
        break;
    case 10: {
        const float* p = reinterpret_cast<const float*>(fourth);
        if (p) Position(r, *p);
        break;
    }
    default: break;
    }
    return 0;
}

int32_t egf3dclp_AnyOn(const E3D_ClippingPlane* records) {
    for (int i = 0; records && i < E3D_CLIP_PLANES; ++i)
        if (records[i].enabled == 1) return 1;
    return 0;
}

// OpenGL transforms a clipping plane by the model-view matrix current at the call, so the scene's
// matrix must be set first. Points where the plane's equation is not negative are kept. Planes
// that are off are passed over, not disabled.
int32_t egf3dclp_Apply(const E3D_ClippingPlane* records) {
    EgfGl* gl = egfgl_Table();
    if (!records || !gl) return -1;
    for (int i = 0; i < E3D_CLIP_PLANES; ++i)
        if (records[i].enabled == 1) {
            gl->ClipPlane(GL_CLIP_PLANE0 + i, records[i].plane);
            gl->Enable(GL_CLIP_PLANE0 + i);
        }
    return 0;
}

// Turns off the records only; OpenGL's own planes stay as they are until egf3dclp_GlOff.
int32_t egf3dclp_DisableAll(E3D_ClippingPlane* records) {
    if (!records) return -1;
    for (int i = 0; i < E3D_CLIP_PLANES; ++i) egf3dclp_Define(&records[i], 7, 0, 0);
    return 0;
}

// Turns off OpenGL's planes only; the records keep their state, and the next Apply brings the
// enabled ones back.
int32_t egf3dclp_GlOff(void) {
    EgfGl* gl = egfgl_Table();
    if (!gl) return -1;
    for (int i = 0; i < E3D_CLIP_PLANES; ++i) gl->Disable(GL_CLIP_PLANE0 + i);
    return 0;
}

int32_t egf3dclp_SetColour(E3D_ClippingPlane* r, float red, float green, float blue, float alpha) {
    if (!r) return -1;
    const float v[4] = {red, green, blue, alpha};
    // Each component is limited to 0 to 1, so 1.5 is stored as 1.
    for (int i = 0; i < 4; ++i) r->colour[i] = v[i] < 0 ? 0.0f : v[i] > 1 ? 1.0f : v[i];
    return 0;
}

// Fills the cut with the record's colour and marks its corners with points. It relies on the order
// SortSection left, as GL_POLYGON needs the corners in sequence round a convex outline.
int32_t egf3dclp_DrawSection(const E3D_ClippingPlane* r) {
    EgfGl* gl = egfgl_Table();
    if (!r || !gl) return -1;
    if (r->flags & E3D_CLIP_HIDE_SECTION || !r->sectionCount) return 0;
    // Saves the lighting, shade model and polygon mode changed below. Blending and point size are
    // outside these two groups, so they are set back by hand before the end.
    gl->PushAttrib(GL_LIGHTING_BIT | GL_POLYGON_BIT);
    gl->PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl->ShadeModel(GL_SMOOTH);
    // With lighting on, the material would decide the colour and Color4f would normally have no
    // effect.
    gl->Disable(GL_LIGHTING);
    gl->Color4f(r->colour[0], r->colour[1], r->colour[2], r->colour[3]);
    gl->Enable(GL_BLEND);
    gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl->Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    const int n = r->sectionCount > 6 ? 6 : r->sectionCount;
    gl->Begin(GL_POLYGON);
    for (int i = 0; i < n; ++i) gl->Vertex3dv(r->section[i]);
    gl->End();
    gl->PointSize(6.0f);
    gl->Begin(GL_POINTS);
    for (int i = 0; i < n; ++i) gl->Vertex3dv(r->section[i]);
    gl->End();
    gl->PointSize(1.0f);
    gl->Disable(GL_BLEND);
    gl->Enable(GL_LIGHTING);
    gl->PopAttrib();
    return 0;
}
