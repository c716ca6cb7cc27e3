// 3D text: the string's glyph outlines from the font library, scaled from outline units into
// model units and drawn contour by contour as open line strips in the text's plane.
#include <cmath>
#include <cstring>
#include <vector>

#include "e3dobj.h"
#include "egfgl.h"
#include "render.h"
#include "vx/fnt.h"

namespace egf3dtxt {

// Turns a text object into glyph outlines and either draws or measures them. egf3dtxt_MakeSpec
// reads the attributes into a font description and a scaling, Run makes the font and completes the
// scaling with its measures, and the font library then hands contours to Outline. The same
// callback serves egf3dtxt_Draw, which gives it a GL table, and egf3dtxt_Box, which gives it a
// box, so both see the same points. The scaling must be complete before the outline is asked for.
const E3D_AttrValue* Attr(const E3D_Object* o, int32_t id) {
    const E3D_AttrArray& a = o->u.prim.attrs;
    for (uint32_t i = 0; a.values && i < a.count; ++i)
        if (a.values[i] && a.values[i]->id == id) return a.values[i];
    return nullptr;
}

// The bytes are copied out, which avoids reading the raw storage through a pointer of another
// type. NaN and infinity become 0.
double Real(const E3D_AttrValue* v) {
    double d = 0;
    std::memcpy(&d, v->value.raw, sizeof d);
    return std::isfinite(d) ? d : 0;
}

// What Outline needs to know, passed through the library as a plain pointer. The scaling belongs
// to Run and is gone when Run returns.
struct Drawn {
    EgfGl* gl;       // null: bounding only
    E3D_Box* box;
    const egf3dtxt_Scaling* s;
};

// Input that does not add up is dropped with a result of 0, like a success. A failed allocation is
// caught here so that no exception passes through the font library.
int32_t Outline(void* context, const int32_t* points, int32_t pointCount, const int32_t* counts, int32_t countCount) {
    const auto* d = static_cast<const Drawn*>(context);
    if (!points || !counts || pointCount <= 0 || countCount <= 0) return 0;
    // The contours must fit the points they are said to hold.
    int64_t total = 0;
    for (int32_t k = 0; k < countCount; ++k) {
        if (counts[k] < 0) return 0;
        total += counts[k];
    }
    if (total > pointCount) return 0;
    std::vector<double> xy;
    try {
        xy.resize(size_t(pointCount) * 2);
    } catch (...) {
        return 0;
    }
    for (int32_t i = 0; i < pointCount; ++i) egf3dtxt_Scale(d->s, points[2 * i], points[2 * i + 1], &xy[2 * i], &xy[2 * i + 1]);
    int32_t at = 0;
    for (int32_t k = 0; k < countCount; ++k) {
        const int32_t n = counts[k];
        // A single point makes no line, but its place is still counted: counts of 4, 1 and 3 start
        // at points 0, 4 and 5.
        if (n > 1) {
            if (d->gl) d->gl->Begin(GL_LINE_STRIP);
            for (int32_t i = at; i < at + n; ++i) {
                if (d->gl) d->gl->Vertex3d(xy[2 * i], xy[2 * i + 1], 0);
                // Bounded in the text's plane with y mirrored, as drawn.
                if (d->box) e3dbbox_MergePoint(d->box, E3D_Point{xy[2 * i], -xy[2 * i + 1], 0});
            }
            if (d->gl) d->gl->End();
        }
        at += n;
    }
    return 0;
}

// Makes the font and runs the outline through `d`: false when the font is refused.
bool Run(const E3D_Object* o, Drawn& d) {
    FontSpec spec;
    egf3dtxt_Scaling s;
    egf3dtxt_MakeSpec(o, &spec, &s);
    FontObject* font = FNT_FontCreate(&spec);
    if (!font) return false;
    FNT_FontSize size{};
    FNT_FontGetFontSize(font, &size);
    // Only the first four values come from the font. The fifth was set by egf3dtxt_MakeSpec and
    // selects the divisor in egf3dtxt_Scale.
    s.s[0] = size.v[1], s.s[1] = size.v[2], s.s[2] = size.v[4], s.s[3] = size.v[6];
    d.s = &s;
    const auto* b = static_cast<const E3D_TextBlock*>(o->u.prim.data);
    const char* text = b->text ? b->text : "";
    FNT_GetStringOutline(font, 1440.0, 0.0, 0.0, text, int32_t(std::strlen(text)), 1, &Outline, &d);
    FNT_FontDestroy(font);
    return true;
}

} // namespace egf3dtxt

using namespace egf3dtxt;

void egf3dtxt_MakeSpec(const E3D_Object* o, FontSpec* spec, egf3dtxt_Scaling* s) {
    std::memset(spec, 0, sizeof *spec);
    *s = {};
    s->s[4] = 1;
    const E3D_AttrValue* face = Attr(o, 0);
    std::strncpy(spec->faceName, face && face->value.string ? face->value.string : "Times New Roman", FNT_MAX_NAME);
    spec->weight = 400;
    if (const E3D_AttrValue* v = Attr(o, 1)) {
        // Bit 0x2 is not part of the mask 0x2BC, so italic alone does not make the text bold.
        if (v->value.word & 0x2BC) spec->weight = 700;
        spec->italic = (v->value.word & 0x2) ? 1 : 0;
    }
    uint32_t flags = 0;
    if (const E3D_AttrValue* v = Attr(o, 2))
        if (v->value.half == 2 || v->value.half == 3) flags |= 0x10;
    if (const E3D_AttrValue* v = Attr(o, 3)) s->height = Real(v), s->s[4] = int16_t(v->value.triple.c);
    if (const E3D_AttrValue* v = Attr(o, 4)) s->width = Real(v);
    if (const E3D_AttrValue* v = Attr(o, 8)) {
        // Two settings share one word: 0x00020001 holds 2 in the upper half, giving hAlign 6, and
        // 1 in the low byte, giving vAlign 0. Values not listed fall to 0 and 8, as when the
        // attribute is absent.
        const uint32_t h = v->value.word >> 16, vert = v->value.word & 0xFF;
        spec->hAlign = int16_t(h == 2 ? 6 : h == 3 ? 2 : 0);
        spec->vAlign = int16_t(vert == 1 ? 0 : vert == 2 ? 6 : (vert == 3 || vert == 32) ? 24 : 8);
    } else {
        spec->vAlign = 8;
    }
    spec->height = 1000.0f;
    spec->widthFactor = 1.0f;   // the y scale
    if (const E3D_AttrValue* v = Attr(o, 9)) {
        if (v->value.half == 2) flags |= 0x200, spec->widthFactor = -1.0f;
        if (v->value.half == 3) spec->slant = -900.0f;
    }
    spec->flags = flags;
    spec->charset = 1;
    if (const E3D_AttrValue* v = Attr(o, 10)) {
        // Radians become whole degrees, and the 0.05 keeps a value just short of a whole degree
        // from being cut to the one below. A quarter turn gives 90.05, then 90, then an escapement
        // of -270. Zero and negative angles leave it at 0.
        const double deg = Real(v) * 57.29577951654374 + 0.05;
        const double d = std::isfinite(deg) && std::fabs(deg) < 1e9 ? std::trunc(deg) : 0;
        if (d > 0) spec->escapement = float(d - 360.0);
    }
}

void egf3dtxt_Scale(const egf3dtxt_Scaling* s, int32_t xi, int32_t yi, double* x, double* y) {
    const double s3 = s->s[3] ? s->s[3] : 1;
    *x = (s->width / s3) * double(xi / 4096);
    double v = s->height * double(yi) / 4096;
    double div = 0;
    // With font values of 800, 200 and 100 the divisor is 900, 1000 or 800 for modes 1, 2 and 3.
    // Other modes leave the height undivided, and a divisor of 0 gives y = 0.
    if (s->s[4] == 1) div = double(s->s[0]) + s->s[1] - s->s[2];
    else if (s->s[4] == 2) div = double(s->s[0]) + s->s[1];
    else if (s->s[4] == 3) div = s->s[0];
    if (s->s[4] >= 1 && s->s[4] <= 3) v = div != 0 ? v / div : 0;
    *y = v;
}

int32_t egf3dtxt_Draw(E3D_Object* o, E3D_AttrStack* stack, int32_t placed) {
    EgfGl* gl = egfgl_Table();
    if (!gl) return -1;
    if (!o || o->type != E3D_PRIMITIVE || o->u.prim.kind != 33 || !o->u.prim.data) return 0;
    if (stack) EGF3D_ApplyColour(stack);
    static const double mirror[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl->MatrixMode(GL_MODELVIEW);
    gl->PushMatrix();
    if (placed) {
        double m[16];
        egf3dsol_FrameMatrix(&static_cast<const E3D_TextBlock*>(o->u.prim.data)->f, m);
        gl->MultMatrixd(m);
    }
    // Multiplied last, so it acts on the points first: y is flipped within the text's plane before
    // the frame places it.
    gl->MultMatrixd(mirror);
    Drawn d{gl, nullptr, nullptr};
    // The result is not passed on: a font that is refused draws nothing and still returns 0.
    Run(o, d);
    gl->PopMatrix();
    return 0;
}

// The box is emptied before the checks, so it is defined even when -1 is returned. It is measured
// in the text's own plane, without the frame.
int32_t egf3dtxt_Box(const E3D_Object* o, E3D_Box* box) {
    e3d::EmptyBox(box);
    if (!o || o->type != E3D_PRIMITIVE || o->u.prim.kind != 33 || !o->u.prim.data) return -1;
    Drawn d{nullptr, box, nullptr};
    Run(o, d);
    return 0;
}
