// Drivers of the structural slots: models, definitions, groups and instances under matrices
// from the script, the current parent, a colour, the mesh session and the quad mesh.
#include "../cvt_fuzz.h"

namespace {

using cvtfuzz::Play;

// The slot is a template argument, so each maker gets a plain function of its own that can be
// registered as a driver. Only a non-null result is kept in p.made.
template <E3D_SlotMake E3D_Medium::*slot>
void Make(Play& p) {
    // The matrix handed to the slot points into ptrs, and ptrs into rows, so both must outlive the
    // call.
    std::vector<double> rows;
    const double* ptrs[4];
    const E3D_Rows r = p.Rows(rows, ptrs);
    if (E3D_Object* o = (p.t->*slot)(p.t, r)) p.made.push_back(o);
}

void Billboard(Play& p) {
    std::vector<double> rows;
    const double* ptrs[4];
    const E3D_Rows r = p.Rows(rows, ptrs);
    // Separate declarators fix the order of the draws; as call arguments their order would be
    // unspecified.
    const int32_t a = p.s.Count(3), b = p.s.Count(3), c = p.s.Count(3);
    if (E3D_Object* o = p.t->makeBillboard(p.t, r, a, b, c)) p.made.push_back(o);
}

void SetGroup(Play& p) {
    if (E3D_Object* o = p.Pick()) p.t->setGroup(p.t, o);
}

void Colour(Play& p) {
    const int32_t r = p.s.Byte(), g = p.s.Byte(), b = p.s.Byte();
    // Red is the high byte: 1, 2, 3 gives 0x010203.
    const int32_t rgb = r << 16 | g << 8 | b;
    p.t->setCurrent(p.t, p.t->colour(p.t, rgb));
}

void Instance(Play& p) {
    std::vector<double> rows;
    const double* ptrs[4];
    E3D_Object* o = p.Pick();
    // The matrix is read even when no object was picked, so the script advances alike.
    const E3D_Rows r = p.Rows(rows, ptrs);
    if (o) p.t->instance(p.t, o, 0, r);
}

// Nothing pairs these calls: a script may end a mesh it never began.
void BeginMesh(Play& p) { p.t->beginMesh(p.t); }
void EndMesh(Play& p) { p.t->endMesh(p.t, 0); }
void BeginQuadMesh(Play& p) { p.t->beginQuadMesh(p.t); }
void EndQuadMesh(Play& p) { p.t->endQuadMesh(p.t); }

}  // namespace

CVT_FUZZ_DRIVER(1, Make<&E3D_Medium::makeObject>);
CVT_FUZZ_DRIVER(2, Make<&E3D_Medium::makePart>);
CVT_FUZZ_DRIVER(3, Make<&E3D_Medium::makeGroup>);
CVT_FUZZ_DRIVER(4, Make<&E3D_Medium::makeRefList>);
CVT_FUZZ_DRIVER(5, Billboard);
CVT_FUZZ_DRIVER(6, Make<&E3D_Medium::makeGroup50>);
CVT_FUZZ_DRIVER(9, SetGroup);
CVT_FUZZ_DRIVER(11, Colour);
CVT_FUZZ_DRIVER(42, Instance);
CVT_FUZZ_DRIVER(43, BeginMesh);
CVT_FUZZ_DRIVER(44, EndMesh);
CVT_FUZZ_DRIVER(45, BeginQuadMesh);
CVT_FUZZ_DRIVER(46, EndQuadMesh);
