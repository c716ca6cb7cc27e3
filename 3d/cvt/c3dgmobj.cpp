// CAD++ minimal objects served by this table: slots 92, 93, 97 and 107, freeing (114) and
// converting (115). The arguments go to the library as one run of 8-byte cells, as the 3D
// library lays them out for its own slots: the leading 2, then a cell a value (handles
// pointer-wide, integers sign-extended, doubles as their two 32-bit halves in two cells), so
// that any library in the CAD++ place reads one layout. Without the library every call
// answers nothing.
#include <initializer_list>

#include "cvt.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace c3dgmobj {
namespace {

constexpr const char* kGmobj = "c3dgmobj";

E3D_CadCell I(int64_t v) { return E3D_CadInt(v); }
E3D_CadCell P(const void* p) { return E3D_CadHandle(p); }
// An enumeration value: 1 to n kept, any other 0.
int64_t Code(int32_t v, int32_t n) { return v >= 1 && v <= n ? v : 0; }

bool AllSet(int32_t n, void* const* h) {
    if (n > 0 && !h) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!h[i]) return false;
    return true;
}

// The reader's codes mapped into a new array; the reader's stays as it is.
int32_t* Mapped(int32_t n, const int32_t* codes) {
    auto* m = static_cast<int32_t*>(RMM_AllocName(size_t(n > 0 ? n : 1), sizeof(int32_t), kGmobj, __LINE__));
    if (m)
        for (int32_t i = 0; i < n; ++i) m[i] = int32_t(codes ? Code(codes[i], 4) : 0);
    return m;
}

void* Point(const double* p) { return p ? CADPP_CreateCartesianPoint(p[0], p[1], p[2]) : nullptr; }

void* S92(E3D_Medium*, void* a, int32_t b, int32_t c, int32_t d, int32_t e, const double* p, const double* q, int32_t f,
          int32_t g) {
    if (!a) return nullptr;
    void* pp = Point(p);
    void* qq = Point(q);
    void* o = c3d_MinimalObject(39, {P(a), I(b), I(c), I(d), I(e), P(pp), P(qq), I(f), I(Code(g, 2))});
    if (pp) CADPP_FreeCartesianPoint(pp);
    if (qq) CADPP_FreeCartesianPoint(qq);
    return o;
}

void* S93(E3D_Medium*, int32_t n, void* const* h, intptr_t a, const int32_t* codes, intptr_t b, int32_t c) {
    int32_t* m = Mapped(n, codes);
    if (!m) return nullptr;
    void* o = AllSet(n, h) ? c3d_MinimalObject(40, {I(n), P(h), I(a), P(m), I(b), I(c)}) : nullptr;
    RMM_Free(m);
    return o;
}

void* S97(E3D_Medium*, void* a, int32_t n, void* const* h, intptr_t b, const int32_t* codes) {
    if (!a) return nullptr;
    int32_t* m = Mapped(n, codes);
    if (!m) return nullptr;
    void* o = AllSet(n, h) ? c3d_MinimalObject(44, {P(a), I(n), P(h), I(b), P(m)}) : nullptr;
    RMM_Free(m);
    return o;
}

// g holds the nine values g to o; p is w.
void* S107(E3D_Medium*, int32_t a, int32_t b, int32_t rows, int32_t columns, const double* const* lists, intptr_t d,
           int32_t e, int32_t f, const intptr_t* g, int32_t w) {
    if (rows < 0 || (rows > 0 && !lists)) return nullptr;
    auto* arrays = static_cast<void**>(RMM_CallocName(size_t(rows > 0 ? rows : 1), sizeof(void*), kGmobj, __LINE__));
    if (!arrays) return nullptr;
    // A row whose array cannot be made goes as 0.
    for (int32_t i = 0; i < rows; ++i)
        arrays[i] = lists[i] && columns > 0 ? CADPP_CreateCartesianPointsArray(columns, lists[i]) : nullptr;
    E3D_CadCell cells[20] = {I(a), I(b), I(rows), I(columns), P(arrays), I(d), I(Code(e, 4)), I(Code(f, 4))};
    for (int i = 0; i < 9; ++i) cells[8 + i] = I(g ? g[i] : 0);
    cells[17] = I(Code(w, 9));
    void* o = c3d_MinimalObjectCells(54, cells, 18);
    for (int32_t i = 0; i < rows; ++i)
        if (arrays[i]) CADPP_FreeCartesianPointsArray(columns, arrays[i]);
    RMM_Free(arrays);
    return o;
}

}  // namespace
}  // namespace c3dgmobj

void* c3d_Axis2Placement(const double* placement) {
    if (!placement) return nullptr;
    void* o = CADPP_CreateCartesianPoint(placement[0], placement[1], placement[2]);
    void* a = CADPP_CreateDirection(placement[3], placement[4], placement[5]);
    void* r = CADPP_CreateDirection(placement[6], placement[7], placement[8]);
    void* pl = CADPP_CreateAxis2Placement(o, a, r);
    if (o) CADPP_FreeCartesianPoint(o);
    if (a) CADPP_FreeDirection(a);
    if (r) CADPP_FreeDirection(r);
    return pl;
}

void* c3d_Axis1Placement(const double* origin, const double* direction) {
    void* o = origin ? CADPP_CreateCartesianPoint(origin[0], origin[1], origin[2]) : nullptr;
    void* d = direction ? CADPP_CreateDirection(direction[0], direction[1], direction[2]) : nullptr;
    void* pl = CADPP_CreateAxis1Placement(o, d);
    if (o) CADPP_FreeCartesianPoint(o);
    if (d) CADPP_FreeDirection(d);
    return pl;
}

void* c3d_MinimalObjectCells(int32_t type, const E3D_CadCell* values, size_t count) {
    E3D_CadCell run[24];
    if (count > 23 || (count && !values)) return nullptr;
    run[0].i = 2;
    for (size_t i = 0; i < count; ++i) run[1 + i] = values[i];
    return CADPP_CreateMinimalObj(type, run);
}

void* c3d_MinimalObject(int32_t type, std::initializer_list<E3D_CadCell> values) {
    return c3d_MinimalObjectCells(type, values.begin(), values.size());
}

namespace {
// Freeing and converting are the 3D library's slots 114 and 115: the same calls, made once.
const E3D_Medium& LibrarySlots() {
    static const E3D_Medium own = [] {
        E3D_Medium m{};
        L3D_MinimalObjSlots(&m);
        return m;
    }();
    return own;
}
}  // namespace

int32_t c3d_FreeMinimalObject(E3D_Medium* t, void** handle) { return LibrarySlots().cadFree(t, handle); }

// What the library emits goes into the current model, not a new one; the object is freed
// whatever the result.
int32_t c3d_ConvertMinimalObject(E3D_Medium* t, void* handle) { return LibrarySlots().cadConvert(t, handle); }

void c3d_FillMinimalObjectSlots(E3D_Medium* t) {
    t->cad92 = &c3dgmobj::S92, t->cad93 = &c3dgmobj::S93, t->cad97 = &c3dgmobj::S97, t->cad107 = &c3dgmobj::S107;
    t->cadFree = &c3d_FreeMinimalObject, t->cadConvert = &c3d_ConvertMinimalObject;
}
