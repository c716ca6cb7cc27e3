// The library's entries, exported by the plug-in under their CADPP_ names. Each one catches every exception (OpenCASCADE's failures included) and
// answers its failure; no signal handler is installed, so inputs are checked before use.
#include <cmath>
#include <memory>

#include <Standard_Failure.hxx>

#include "cadpp.h"
#include "entry.h"

namespace cadpp {
// Turns plain numbers, earlier handles and runs of cells into geometry objects kept in the handle
// table, and hands callers the table's 32-bit handles as pointers. Every entry but Startup and
// Shutdown runs inside Guard, so it answers failure until Startup has succeeded. Creators look
// their inputs up by handle and kind, build a new Object and register it; the Free entries and
// ConvertMinimalObjToVexilor look handles up the same way.
bool Start(void* const* memory);
}

using namespace cadpp;

namespace {

// The failure value's type comes from f alone, so nullptr or 1 converts to whatever the lambda
// returns. The started check comes first because the table has no memory services before Startup.
template <class F>
auto Guard(F f, decltype(f()) failed) -> decltype(f()) {
    if (!cadpp_Started()) return failed;
    try {
        return f();
    } catch (...) {
        return failed;
    }
}

// Ownership passes to the table with release(): cadpp_NewHandle deletes the object itself when the
// table cannot grow, so nothing is left to free here.
void* Made(std::unique_ptr<Object> o) { return PointerOf(cadpp_NewHandle(o.release())); }
std::unique_ptr<Object> NewAux(Kind k) {
    auto o = std::make_unique<Object>();
    o->kind = k;
    return o;
}
// Answers 0 when freed and 1 when refused. A zero, stale or already freed handle is refused, and
// so is one of another kind: a direction given to FreeCartesianPoint stays alive.
int32_t Freed(const void* h, uint32_t kinds) {
    return Guard([&] { return cadpp_FreeHandle(HandleOf(h), kinds) ? int32_t(0) : int32_t(1); }, 1);
}

}  // namespace

namespace cadpp {

int32_t Startup(void* client, void** memory, void** files, const char* environment) {
    (void)client, (void)files, (void)environment;   // no environment file is needed
    try {
        // A second start also answers 0, but keeps the first memory services and the live handles.
        return Start(memory) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

void Shutdown(void) {
    try {
        // Also clears the memory services, so later calls fail in Guard until the next Startup.
        cadpp_FreeAll();
    } catch (...) {
    }
}

void* CreateCartesianPoint(double x, double y, double z) {
    return Guard([&]() -> void* {
        if (!Finite(x) || !Finite(y) || !Finite(z)) return nullptr;
        auto o = NewAux(kPoint);
        o->point = gp_Pnt(x, y, z);
        return Made(std::move(o));
    }, nullptr);
}

void* CreateDirection(double x, double y, double z) {
    return Guard([&]() -> void* {
        // One test on the length covers all three components: a NaN or infinity carries through,
        // and squares that overflow or vanish are refused too. (3, 0, 4) gives length 5 and
        // direction (0.6, 0, 0.8); the length is stored apart because gp_Dir keeps only a unit
        // vector.
        const double len = std::sqrt(x * x + y * y + z * z);
        if (!Finite(len) || !(len > 1e-300)) return nullptr;
        auto o = NewAux(kDirection);
        o->direction = gp_Dir(x / len, y / len, z / len);
        o->length = len;
        return Made(std::move(o));
    }, nullptr);
}

void* CreateCartesianPointsArray(int32_t n, const double* p) {
    return Guard([&]() -> void* {
        if (n < 1 || n > kMaxCount || !p) return nullptr;
        auto o = NewAux(kPoints);
        o->points.reserve(size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            const gp_Pnt q(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
            // One bad point refuses the whole array; the unique_ptr drops the points gathered so
            // far.
            if (!FinitePoint(q)) return nullptr;
            o->points.push_back(q);
        }
        return Made(std::move(o));
    }, nullptr);
}

void* CreateAxis1Placement(void* point, void* direction) {
    return Guard([&]() -> void* {
        const Object* p = cadpp_FindHandle(HandleOf(point), kPoint);
        const Object* d = cadpp_FindHandle(HandleOf(direction), kDirection);
        if (!p || !d) return nullptr;
        auto o = NewAux(kAxis1);
        o->axis1 = gp_Ax1(p->point, d->direction);
        return Made(std::move(o));
    }, nullptr);
}

void* CreateAxis2Placement(void* point, void* axis, void* reference) {
    return Guard([&]() -> void* {
        const Object* p = cadpp_FindHandle(HandleOf(point), kPoint);
        const Object* a = cadpp_FindHandle(HandleOf(axis), kDirection);
        const Object* r = cadpp_FindHandle(HandleOf(reference), kDirection);
        // Parallel includes opposite: gp_Ax2 cannot derive an X direction from a reference along
        // its axis, and would throw.
        if (!p || !a || !r || a->direction.IsParallel(r->direction, 1e-12)) return nullptr;
        auto o = NewAux(kAxis2);
        o->axis2 = gp_Ax2(p->point, a->direction, r->direction);
        return Made(std::move(o));
    }, nullptr);
}

int32_t FreeCartesianPoint(void* h) { return Freed(h, kPoint); }
int32_t FreeDirection(void* h) { return Freed(h, kDirection); }
int32_t FreeCartesianPointsArray(int32_t, void* h) { return Freed(h, kPoints); }
int32_t FreeAxis1Placement(void* h) { return Freed(h, kAxis1); }
int32_t FreeAxis2Placement(void* h) { return Freed(h, kAxis2); }
int32_t FreeObj(void* h) { return Freed(h, kMinimal); }

void* CreateMinimalObj(int32_t type, const E3D_CadCell* run) {
    return Guard([&]() -> void* {
        Cells c(run);
        if (!cadpp_UnpackCells(run, &c)) return nullptr;
        // Stays 0 for a type without a case, the same answer a builder gives when it refuses.
        uint32_t h = 0;
        switch (type) {
        case 33: case 34: case 35: case 36: h = cadpp_MakeConic(type, c); break;
        case 37: h = cadpp_MakePolyline(c); break;
        case 38: h = cadpp_MakeBSplineCurve(c); break;
        case 39: h = cadpp_MakeTrimmedCurve(c); break;
        case 40: h = cadpp_MakeCompositeCurve(c); break;
        case 41: h = cadpp_MakePCurve(c); break;
        case 42: h = cadpp_MakeCurveOnSurface(c); break;
        case 44: h = cadpp_MakeBoundary(c); break;
        case 46: h = cadpp_MakeOffsetCurve(c); break;
        case 47: h = cadpp_MakePlane(c); break;
        case 52: h = cadpp_MakeRevolution(c); break;
        case 53: h = cadpp_MakeExtrusion(c); break;
        case 54: h = cadpp_MakeBSplineSurface(c); break;
        case 55: h = cadpp_MakeTrimmedSurface(c); break;
        case 56: h = cadpp_MakeBoundedSurface(c); break;
        case 32: h = cadpp_MakeOffsetSurface(c); break;
        default: break;   // 43, 45, 48, 49, 51: no caller makes them
        }
        return PointerOf(h);
    }, nullptr);
}

void* CreateMinimalBSplCurveObjFromIGESEnt112(void* n, void* breaks, void* coefficients) {
    return Guard([&] { return PointerOf(cadpp_FromIges112(n, breaks, coefficients)); }, nullptr);
}

void* CreateMinimalBSplSurfObjFromIGESEnt114(void* m, void* n, void* u, void* v, void* patches) {
    return Guard([&] { return PointerOf(cadpp_FromIges114(m, n, u, v, patches)); }, nullptr);
}

void* CreateMinimalBSplSurfObjFromIGESEnt118(void* a, void* b, void* form, void* dirflg) {
    return Guard([&] { return PointerOf(cadpp_FromIges118(a, b, form, dirflg)); }, nullptr);
}

int32_t ConvertMinimalObjToVexilor(void* handle, E3D_Medium* t) {
    return Guard([&]() -> int32_t {
        // The object is only read, so its handle stays valid and must still be freed.
        const Object* o = cadpp_FindHandle(HandleOf(handle), kMinimal);
        return o && t ? Convert(*o, t) : 1;
    }, 1);
}

}  // namespace cadpp
