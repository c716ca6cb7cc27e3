// The CAD conversion stand-in's own model: every object the callers hold is an entry of one
// handle table, and each entry owns one record of OpenCASCADE values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include "vx/en3d.h"

namespace cadpp {

enum Kind : uint32_t {
    kPoint = 1u << 0,
    kDirection = 1u << 1,
    kPoints = 1u << 2,
    kAxis1 = 1u << 3,
    kAxis2 = 1u << 4,
    kCurve = 1u << 5,      // a Geom_Curve
    kWire = 1u << 6,       // a composite curve: a TopoDS_Wire
    kPCurve = 1u << 7,     // a curve in a surface's parameter space
    kOnSurface = 1u << 8,  // a curve on a surface: its wire and the surface
    kBoundary = 1u << 9,   // a boundary on a surface: a wire and the surface
    kSurface = 1u << 10,   // a Geom_Surface
    kFace = 1u << 11,      // a TopoDS_Face
};
constexpr uint32_t kAuxiliary = kPoint | kDirection | kPoints | kAxis1 | kAxis2;
constexpr uint32_t kMinimal = ~kAuxiliary;
constexpr uint32_t kAnyCurve = kCurve | kWire;

// How the callers' surface parameters reach OpenCASCADE's: u' = uOffset + uScale · u (angles in
// degrees, extrusion lengths as fractions of the direction record).
struct ParamMap {
    double uScale = 1, uOffset = 0, vScale = 1, vOffset = 0;
    // A revolution's callers count the angle from the start angle of its trim.
    bool angleFromStart = false;
};

struct Object {
    Kind kind;
    gp_Pnt point;
    gp_Dir direction;
    double length = 1;        // of the direction as given
    std::vector<gp_Pnt> points;
    gp_Ax1 axis1;
    gp_Ax2 axis2;
    Handle(Geom_Curve) curve;
    double angleShift = 0;    // radians added to a conic's angle (an ellipse given minor first)
    bool angular = false;     // a circle or ellipse: parameters in degrees
    Handle(Geom2d_Curve) pcurve;
    Handle(Geom_Surface) surface;
    ParamMap map;
    TopoDS_Shape shape;
    // A composite whose members do not chain in model space: its edges in order, which only a
    // curve in a surface's parameters takes (the surface decides whether each gap closes).
    std::vector<TopoDS_Shape> pieces;
};

// handles
bool cadpp_Started();
uint32_t cadpp_NewHandle(Object* o);
Object* cadpp_FindHandle(uint32_t h, uint32_t kinds);
bool cadpp_FreeHandle(uint32_t h, uint32_t kinds);
void* cadpp_Alloc(size_t count, size_t size);
void cadpp_Free(void* block);
int32_t cadpp_LiveHandles();
void cadpp_FreeAll();
inline uint32_t HandleOf(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
inline void* PointerOf(uint32_t h) { return reinterpret_cast<void*>(uintptr_t(h)); }

// cells: a checked view of the run of values after the leading 2.
class Cells {
public:
    explicit Cells(const E3D_CadCell* run) : run_(run) {}
    bool Valid() const { return run_ && run_[0].i == 2; }
    int64_t Int(int i) const { return run_[i].i; }
    const void* Ptr(int i) const { return run_[i].p; }
    double Dbl(int i) const { return run_[i].d; }
    // A double the caller split into two 32-bit values (low half first).
    double Halves(int lo, int hi) const;
    Object* Obj(int i, uint32_t kinds) const { return cadpp_FindHandle(HandleOf(run_[i].p), kinds); }
    // A count from 1 (or 0 when allowed) to the cap, else -1.
    int64_t Count(int i, int64_t cap, bool zero = false) const;

private:
    const E3D_CadCell* run_;
};
bool cadpp_UnpackCells(const E3D_CadCell* run, Cells* out);
bool Finite(double v);
bool FinitePoint(const gp_Pnt& p);
constexpr int64_t kMaxCount = 1 << 20;
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// curves
uint32_t cadpp_MakeConic(int32_t type, const Cells& c);
uint32_t cadpp_MakePolyline(const Cells& c);
uint32_t cadpp_MakeBSplineCurve(const Cells& c);
uint32_t cadpp_MakeTrimmedCurve(const Cells& c);
uint32_t cadpp_MakeCompositeCurve(const Cells& c);
uint32_t cadpp_MakePCurve(const Cells& c);
uint32_t cadpp_MakeCurveOnSurface(const Cells& c);
uint32_t cadpp_MakeBoundary(const Cells& c);
uint32_t cadpp_MakeOffsetCurve(const Cells& c);
uint32_t cadpp_FromIges112(const void* n, const void* breaks, const void* coefficients);
// Edges of a curve or composite, in order; false when a member will not make one.
bool CurveEdges(const Object& o, bool forward, std::vector<TopoDS_Shape>* edges);
bool MergeKnots(int64_t nk, const int32_t* mult, const double* knot, int64_t degree, int64_t poles,
                std::vector<double>* k, std::vector<int32_t>* m);
void CubicToBezier(const double* abcd, double h, double* out);
bool Breakpoints(const double* t, int64_t n);
// A wire of the edges when each ends within tol of the next one's start.
bool ChainedWire(const std::vector<TopoDS_Shape>& edges, double tol, TopoDS_Shape* wire);

// surfaces
uint32_t cadpp_MakePlane(const Cells& c);
uint32_t cadpp_MakeRevolution(const Cells& c);
uint32_t cadpp_MakeExtrusion(const Cells& c);
uint32_t cadpp_MakeBSplineSurface(const Cells& c);
uint32_t cadpp_MakeTrimmedSurface(const Cells& c);
uint32_t cadpp_MakeOffsetSurface(const Cells& c);
uint32_t cadpp_FromIges114(const void* m, const void* n, const void* ubreaks, const void* vbreaks,
                           const void* patches);
uint32_t cadpp_FromIges118(const void* rail1, const void* rail2, const void* form, const void* dirflg);

// faces
uint32_t cadpp_MakeBoundedSurface(const Cells& c);
// A bounded face on the surface within its outer and inner wires; false when they do not lie on it.
bool cadpp_BuildFace(const Handle(Geom_Surface)& s, const TopoDS_Shape& outer, const std::vector<TopoDS_Shape>& inner,
                     TopoDS_Shape* face);
double Resolution(const TopoDS_Shape& s);

// mesh
constexpr size_t kMaxTriangles = 2000000;
// Meshes the shape's faces; a creased face may be replaced in *shape by the pieces it was meshed as.
int32_t cadpp_Tessellate(TopoDS_Shape* shape, double* deflection, size_t* triangles);
int32_t cadpp_EmitMesh(const TopoDS_Shape& shape, E3D_Medium* t);
int32_t cadpp_EmitPolyline(const TopoDS_Shape& shape, const Handle(Geom_Curve)& curve, E3D_Medium* t);
int32_t Convert(const Object& o, E3D_Medium* t);

}  // namespace cadpp
