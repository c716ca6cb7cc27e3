// CAD++ minimal objects through the medium 3D interface: thin wrappers that make the
// auxiliary objects a call needs, create the object and free them again. Without the CAD++
// library every stub answers nothing and so does every creating slot.
#include <initializer_list>

#include "e3dmem.h"
#include "medium.h"
#include "vx/stubs.h"

namespace e3d {

namespace {

// A run of values on the stack: the longest (slot 107) has 19 after the 2, and nothing here
// allocates, so no allocation failure can unwind into the reader.
struct Cells {
    // Cell 0 holds the fixed 2, which leaves room for 23 values.
    E3D_CadCell v[24];
    // The next free cell, counting the leading 2.
    size_t n = 1;
    Cells(std::initializer_list<E3D_CadCell> values) {
        v[0].i = 2;
        for (const E3D_CadCell& c : values) v[n++] = c;
    }
    // Drops the value when the run is full; the constructor does not test, so a list given to it
    // must fit the 23 cells.
    void Add(E3D_CadCell c) {
        if (n < sizeof v / sizeof v[0]) v[n++] = c;
    }
};

// Keeps a code within lo to hi and turns any other into 0: Code(3, 1, 4) is 3, Code(5, 1, 4) is 0.
// Where lo is 0, a bad code and a real 0 look the same.
int64_t Code(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi ? v : 0; }
E3D_CadCell I(int64_t v) { return E3D_CadInt(v); }
E3D_CadCell P(const void* p) { return E3D_CadHandle(p); }
E3D_CadCell D(double d) {
    E3D_CadCell c;
    c.d = d;
    return c;
}

// Only the type and the first cell's address are passed, not the number of cells, so each caller
// must give the cells its type expects in the right order. For slots 86 to 109 the type is the
// slot number minus 53, as 86 gives 33; slot 110 passes 32.
void* Make(int32_t type, const Cells& cells) {
    return CADPP_CreateMinimalObj(type, cells.v);
}

// A missing point or direction becomes a null handle, which callers pass on as an empty cell or
// argument.
void* Point(const double* p) { return p ? CADPP_CreateCartesianPoint(p[0], p[1], p[2]) : nullptr; }
void* Direction(const double* d) { return d ? CADPP_CreateDirection(d[0], d[1], d[2]) : nullptr; }

// Origin, axis and reference direction made into an axis-2 placement.
void* Placement(const double* f) {
    // The frame is nine doubles: origin at 0 to 2, axis at 3 to 5, reference direction at 6 to 8.
    if (!f) return nullptr;
    void* o = Point(f);
    void* a = Direction(f + 3);
    void* r = Direction(f + 6);
    void* pl = CADPP_CreateAxis2Placement(o, a, r);
    // The three helpers are needed only while the placement is made; each that exists is freed
    // here, also when the placement failed.
    if (o) CADPP_FreeCartesianPoint(o);
    if (a) CADPP_FreeDirection(a);
    if (r) CADPP_FreeDirection(r);
    return pl;
}

// Lends make a placement for one call and frees it afterwards. With tested set, a missing or
// failed placement ends the call with nullptr; without it, make still runs and gets a null handle.
template <class F>
void* WithPlacement(const double* frame, bool tested, F make) {
    void* pl = Placement(frame);
    if (!pl && tested) return nullptr;
    void* h = make(pl);
    if (pl) CADPP_FreeAxis2Placement(pl);
    return h;
}

void* S86(E3D_Medium*, double d, const double* f) {
    return WithPlacement(f, true, [&](void* pl) { return Make(33, {D(d), P(pl)}); });
}
// One body for the slots with two numbers and a frame: types 34 and 35 insist on a placement, 49
// and 51 also go ahead without one.
template <int Type, bool Tested>
void* Two(E3D_Medium*, double d1, double d2, const double* f) {
    return WithPlacement(f, Tested, [&](void* pl) { return Make(Type, {D(d1), D(d2), P(pl)}); });
}
void* S89(E3D_Medium*, double d, const double* f) {
    return WithPlacement(f, true, [&](void* pl) { return Make(36, {D(d), P(pl)}); });
}
void* S101(E3D_Medium*, double d, const double* f) {
    return WithPlacement(f, true, [&](void* pl) { return Make(48, {D(d), P(pl)}); });
}
void* S100(E3D_Medium*, const double* f) {
    return WithPlacement(f, true, [&](void* pl) { return Make(47, {P(pl)}); });
}

// The point array is temporary: it is freed after Make with the same n it was created with. No
// points, or an n below 1, gives nullptr.
void* S90(E3D_Medium*, int32_t n, const double* pts) {
    void* a = pts && n > 0 ? CADPP_CreateCartesianPointsArray(n, pts) : nullptr;
    if (!a) return nullptr;
    void* h = Make(37, {I(n), P(a)});
    CADPP_FreeCartesianPointsArray(n, a);
    return h;
}

void* S91(E3D_Medium*, int32_t a, int32_t n, const double* pts, intptr_t b, int32_t c, int32_t e, intptr_t f, intptr_t g,
          int32_t h, int32_t i, int32_t j) {
    void* arr = pts && n > 0 ? CADPP_CreateCartesianPointsArray(n, pts) : nullptr;
    if (!arr) return nullptr;
    // Out-of-range codes do not stop the call: c = 7 goes through as 0, and so does h = 6.
    void* o = Make(38, {I(a), I(n), P(arr), I(b), I(Code(c, 1, 4)), I(e), I(f), I(g), I(Code(h, 1, 5)), I(i), I(j)});
    CADPP_FreeCartesianPointsArray(n, arr);
    return o;
}

void* S92(E3D_Medium*, void* a, int32_t b, int32_t c, int32_t d, int32_t e, const double* p, const double* q, int32_t f,
          int32_t g) {
    if (!a) return nullptr;
    // The two points count only as a pair: if either is missing, both cells are null.
    void* pp = p && q ? Point(p) : nullptr;
    void* qq = p && q ? Point(q) : nullptr;
    void* o = Make(39, {P(a), I(b), I(c), I(d), I(e), P(pp), P(qq), I(f), I(Code(g, 0, 2))});
    if (pp) CADPP_FreeCartesianPoint(pp);
    if (qq) CADPP_FreeCartesianPoint(qq);
    return o;
}

// An empty list passes, even with a null array; a negative count, or one null handle in the list,
// fails it.
bool AllSet(int32_t n, void* const* h) {
    if (n < 0 || (n && !h)) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!h[i]) return false;
    return true;
}

// The codes mapped into a temporary array, freed after the call.
int32_t* Mapped(int32_t n, const int32_t* codes, int32_t lo, int32_t hi) {
    // At least one element is requested, so n = 0 does not ask for an empty block and callers can
    // read nullptr as a lack of memory. Without codes every entry is 0; with the range 1 to 4, the
    // codes 1, 9, 4 become 1, 0, 4.
    auto* m = static_cast<int32_t*>(Calloc(size_t(n > 0 ? n : 1), sizeof(int32_t), "l3dhigh", __LINE__));
    if (m)
        for (int32_t i = 0; i < n; ++i) m[i] = int32_t(codes ? Code(codes[i], lo, hi) : 0);
    return m;
}

void* S93(E3D_Medium*, int32_t n, void* const* h, intptr_t a, const int32_t* codes, intptr_t b, int32_t c) {
    if (!AllSet(n, h)) return nullptr;
    int32_t* m = Mapped(n, codes, 1, 4);
    if (!m) return nullptr;
    // The handle array is the caller's own and goes through as it is; only the mapped codes are
    // ours to free.
    void* o = Make(40, {I(n), P(h), I(a), P(m), I(b), I(c)});
    Free(m);
    return o;
}

void* S94(E3D_Medium*, void* a, void* b) { return a && b ? Make(41, {P(a), P(b)}) : nullptr; }
void* S95(E3D_Medium*, void* a, void* b, int32_t c, int32_t d) {
    return a && b ? Make(42, {P(a), P(b), I(c), I(Code(d, 0, 2))}) : nullptr;
}
void* S96(E3D_Medium*, int32_t a, int32_t b, int32_t c, int32_t d, void* e, int32_t f) {
    return e ? Make(43, {I(a), I(b), I(c), I(d), P(e), I(Code(f, 1, 3))}) : nullptr;
}
void* S97(E3D_Medium*, void* a, int32_t n, void* const* h, intptr_t b, const int32_t* codes) {
    if (!a || !AllSet(n, h)) return nullptr;
    int32_t* m = Mapped(n, codes, 1, 4);
    if (!m) return nullptr;
    void* o = Make(44, {P(a), I(n), P(h), I(b), P(m)});
    Free(m);
    return o;
}
void* S98(E3D_Medium*, void* a, int32_t b, int32_t c, int32_t d) { return a ? Make(45, {P(a), I(b), I(c), I(d)}) : nullptr; }
void* S99(E3D_Medium*, void* a, int32_t b, int32_t c, int32_t d, const double* dir) {
    if (!a) return nullptr;
    // The direction is optional: without it the last cell is null and the object is still
    // requested.
    void* dd = Direction(dir);
    void* o = Make(46, {P(a), I(b), I(c), I(d), P(dd)});
    if (dd) CADPP_FreeDirection(dd);
    return o;
}
void* S105(E3D_Medium*, void* a, const double* axis, int32_t) {
    if (!a) return nullptr;
    // The axis is six doubles, a point and then a direction. Without it the placement is created
    // from two null handles. The trailing integer is ignored.
    void* pt = axis ? Point(axis) : nullptr;
    void* dir = axis ? Direction(axis + 3) : nullptr;
    void* ax = CADPP_CreateAxis1Placement(pt, dir);
    if (pt) CADPP_FreeCartesianPoint(pt);
    if (dir) CADPP_FreeDirection(dir);
    // Here, as in S106, the helper comes before the object handle; S99 puts its direction last.
    void* o = Make(52, {P(ax), P(a)});
    if (ax) CADPP_FreeAxis1Placement(ax);
    return o;
}
void* S106(E3D_Medium*, void* a, const double* dir) {
    if (!a) return nullptr;
    void* dd = Direction(dir);
    void* o = Make(53, {P(dd), P(a)});
    if (dd) CADPP_FreeDirection(dd);
    return o;
}
// Passes k lists of n points each, as an array of k point-array handles.
void* S107(E3D_Medium*, int32_t a, int32_t b, int32_t k, int32_t n, const double* const* lists, intptr_t c, int32_t e,
           int32_t f, const intptr_t* g, int32_t p) {
    // g: the nine values g to o.
    if (k < 0 || n < 0 || (k && !lists)) return nullptr;
    auto* arrays = static_cast<void**>(Calloc(size_t(k > 0 ? k : 1), sizeof(void*), "l3dhigh", __LINE__));
    if (!arrays) return nullptr;
    // A missing list leaves a null entry and keeps the positions of the others.
    for (int32_t i = 0; i < k; ++i) arrays[i] = lists[i] && n > 0 ? CADPP_CreateCartesianPointsArray(n, lists[i]) : nullptr;
    // Eight values here, nine from g and one code make 18, so n ends at 19 with the leading 2.
    // Without g its nine cells are filled with 0, which keeps the last code in its place.
    Cells cells = {I(a), I(b), I(k), I(n), P(arrays), I(c), I(Code(e, 1, 4)), I(Code(f, 1, 4))};
    for (int i = 0; i < 9; ++i) cells.Add(I(g ? g[i] : 0));
    cells.Add(I(Code(p, 1, 9)));
    void* o = Make(54, cells);
    // The point arrays and the array that lists them must last until Make returns.
    for (int32_t i = 0; i < k; ++i)
        if (arrays[i]) CADPP_FreeCartesianPointsArray(n, arrays[i]);
    Free(arrays);
    return o;
}
void* S108(E3D_Medium*, void* a, const double* b, const double* c, const double* d, const double* e) {
    // The four arrays of doubles go through as raw pointers with no temporary objects; a null one
    // stays null.
    return a ? Make(55, {P(a), P(b), P(c), P(d), P(e)}) : nullptr;
}
void* S109(E3D_Medium*, void* a, int32_t n, void* const* h, int32_t b) {
    return a && AllSet(n, h) ? Make(56, {P(a), I(n), P(h), I(b)}) : nullptr;
}
void* S110(E3D_Medium*, void* a, int32_t b, int32_t c, int32_t d) { return a ? Make(32, {P(a), I(b), I(c), I(d)}) : nullptr; }
// This and the next two hand their arguments straight to the library, without checks or cells.
void* S111(E3D_Medium*, void* a, void* b, void* c) { return CADPP_CreateMinimalBSplCurveObjFromIGESEnt112(a, b, c); }
void* S112(E3D_Medium*, void* a, void* b, void* c, void* d, void* e) {
    return CADPP_CreateMinimalBSplSurfObjFromIGESEnt114(a, b, c, d, e);
}
void* S113(E3D_Medium*, void* a, void* b, void* c, void* d) { return CADPP_CreateMinimalBSplSurfObjFromIGESEnt118(a, b, c, d); }

// Frees through the caller's variable and clears it, so a second call with the same variable does
// nothing. The result is 0 in each case.
int32_t S114(E3D_Medium*, void** handle) {
    if (!handle) return 0;
    if (*handle) CADPP_FreeObj(*handle);
    *handle = nullptr;
    return 0;
}

// Converts a minimal object into nodes of the scene tree. Once both arguments are there, the
// handle is used up whether or not the conversion works, so the caller must not free it again
// through S114.
int32_t S115(E3D_Medium* t, void* handle) {
    if (!t || !handle) return -1;
    // Everything the CAD++ library builds goes into the current group, not a new object.
    E3D_SlotMake kept = t->makeObject;
    // The slot is empty only during the conversion and is put back before the result is looked at,
    // so a failed conversion restores it too.
    t->makeObject = nullptr;
    const int32_t r = CADPP_ConvertMinimalObjToVexilor(handle, t);
    t->makeObject = kept;
    CADPP_FreeObj(handle);
    return r == 0 ? 0 : -1;
}

}  // namespace

// Slot 103 is left as it was.
void FillCadSlots(E3D_Medium* t) {
    t->cad86 = &S86, t->cad87 = &Two<34, true>, t->cad88 = &Two<35, true>, t->cad89 = &S89, t->cad90 = &S90;
    t->cad91 = &S91, t->cad92 = &S92, t->cad93 = &S93, t->cad94 = &S94, t->cad95 = &S95, t->cad96 = &S96;
    t->cad97 = &S97, t->cad98 = &S98, t->cad99 = &S99, t->cad100 = &S100, t->cad101 = &S101;
    t->cad102 = &Two<49, false>, t->cad104 = &Two<51, false>, t->cad105 = &S105, t->cad106 = &S106;
    t->cad107 = &S107, t->cad108 = &S108, t->cad109 = &S109, t->cad110 = &S110, t->cad111 = &S111;
    t->cad112 = &S112, t->cad113 = &S113, t->cadFree = &S114, t->cadConvert = &S115;
}

}  // namespace e3d

// The minimal-object slots for another library's table: all but 92, 93, 97 and 107, which
// that library serves itself.
extern "C" VX_EXPORT void L3D_MinimalObjSlots(E3D_Medium* t) {
    if (!t) return;
    // A full set goes into a local table first and the chosen slots are copied over, so the other
    // entries of the caller's table keep their values.
    E3D_Medium own{};
    e3d::FillCadSlots(&own);
    t->cad86 = own.cad86, t->cad87 = own.cad87, t->cad88 = own.cad88, t->cad89 = own.cad89, t->cad90 = own.cad90;
    t->cad91 = own.cad91, t->cad94 = own.cad94, t->cad95 = own.cad95, t->cad96 = own.cad96, t->cad98 = own.cad98;
    t->cad99 = own.cad99, t->cad100 = own.cad100, t->cad101 = own.cad101, t->cad102 = own.cad102;
    t->cad104 = own.cad104, t->cad105 = own.cad105, t->cad106 = own.cad106, t->cad108 = own.cad108;
    t->cad109 = own.cad109, t->cad110 = own.cad110, t->cad111 = own.cad111, t->cad112 = own.cad112;
    t->cad113 = own.cad113, t->cadFree = own.cadFree, t->cadConvert = own.cadConvert;
}
