// Parameter records of the geometric entity types the readers below cover, fields in file
// order. Each reader allocates its record (zeroed, so every default not read is 0), hangs
// it on the entity record and answers 1; 0 when the entity is skipped (an array count the
// text cannot hold, or memory ran out), with nothing hung. Each release frees what its
// reader allocated, the record included.
#pragma once

#include "iges_entity.h"
#include "utillib.h"

#include <cstdint>

struct IgesArc100 {
    double Z;
    IgesPoint2 Centre, Start, End;
};
struct IgesComposite102 {
    int32_t N;
    int32_t* Members;
};
struct IgesConic104 {
    double A, B, C, D, E, F, Z;
    IgesPoint2 Start, End;
};
struct IgesCopious106 {
    int32_t IP, N;
    double Z;
    IgesPoint2* Points2;
    IgesPoint3* Points3;
    IgesPoint3* Vectors;
};
struct IgesLine110 {
    IgesPoint3 Start, End;
};
struct IgesPoint116 {
    IgesPoint3 Location;
    int32_t Symbol;
};
struct IgesMatrix124 {
    double M[4][4];
};
struct IgesBSpline126 {
    int32_t K, M, Planar, Closed, Polynomial, Periodic;
    double* Knots;
    double* Weights;
    IgesPoint3* Points;
    IgesPoint2 Range;
    IgesPoint3 Normal;
};
struct IgesBSplineSurface128 {
    int32_t K1, K2, M1, M2, Flags[5];
    double* Knots1;
    double* Knots2;
    double* Weights;
    IgesPoint3* Points;
    IgesPoint2 URange, VRange;
};
struct IgesCurveOnSurface142 {
    int32_t Creation, Surface, ParamCurve, ModelCurve, Preferred;
};
struct IgesTrimmed144 {
    int32_t Surface, OuterFlag, N2, Outer;
    int32_t* Inner;
};

struct IgesPlane108 {
    double A, B, C, D;
    int32_t Bound;
    IgesPoint3 Symbol;
    double Size;
};
struct IgesRuled118 {
    int32_t First, Second, Direction, Developable;
};
struct IgesRevolution120 {
    int32_t Axis, Generatrix;
    double Start, End;
};
struct IgesTabulated122 {
    int32_t Directrix;
    IgesPoint3 End;
};
struct IgesDirection123 {
    IgesPoint3 Direction;
};
struct IgesFlash125 {
    IgesPoint2 Reference;
    double Size1, Size2, Rotation;
    int32_t Defining;
};
struct IgesNode134 {
    IgesPoint3 Location;
    int32_t System;
};
struct IgesOffsetSurface140 {
    IgesPoint3 Indicator;
    double Distance;
    int32_t Surface;
};
struct IgesBounded143 {
    int32_t Type, Surface, N;
    int32_t* Boundaries;
};
// Solids 150 to 168: their lengths, radii and placement in file order.
struct IgesBlock150 {
    IgesPoint3 Lengths, Corner, XAxis, ZAxis;
};
struct IgesWedge152 {
    IgesPoint3 Lengths;
    double LTX;
    IgesPoint3 Corner, XAxis, ZAxis;
};
struct IgesCylinder154 {
    double Height, Radius;
    IgesPoint3 Centre, Axis;
};
struct IgesCone156 {
    double Height, Larger, Smaller;
    IgesPoint3 Centre, Axis;
};
struct IgesSphere158 {
    double Radius;
    IgesPoint3 Centre;
};
struct IgesTorus160 {
    double Major, Minor;
    IgesPoint3 Centre, Axis;
};
struct IgesSolidRevolution162 {
    int32_t Curve;
    double Fraction;
    IgesPoint3 Point, Direction;
};
struct IgesExtrusion164 {
    int32_t Curve;
    double Length;
    IgesPoint3 Direction;
};
struct IgesEllipsoid168 {
    IgesPoint3 Lengths, Centre, XAxis, ZAxis;
};
struct IgesBooleanTree180 {
    int32_t N;
    int32_t* Entries;
};
struct IgesSelected182 {
    int32_t Solid;
    IgesPoint3 Point;
};
struct IgesAssembly184 {
    int32_t N;
    int32_t* Items;
    int32_t* Matrices;
};
// Analytic surfaces 190 to 198; the reference direction is read for form 1 only.
struct IgesAnalytic19x {
    int32_t Location, Axis;
    double Radius, Second;
    int32_t Reference;
};

struct IgesCoef3 {
    double x, y, z;
};
struct IgesSpline112 {
    int32_t SplineType, Degree, Dimensions, N;
    double* Breaks;       // N + 1
    IgesCoef3* Coefs;     // 4 (N + 1): A, B, C, D of each group
};
struct IgesSplineSurface114 {
    int32_t SplineType, PatchType, M, N;
    double* UBreaks;      // M + 1
    double* VBreaks;      // N + 1
    IgesCoef3* Coefs;     // 16 (M + 1)(N + 1)
};
struct IgesOffsetCurve130 {
    int32_t Base, DistanceFlag, Function, Coordinate, Taper;
    double D1, Arc1, D2, Arc2;
    IgesPoint3 Normal;
    double Start, End;
};
struct IgesConnect132 {
    IgesPoint3 Location;
    int32_t Type, Function, FunctionText;
    char* Tag1;
    int32_t Tag1Display;
    char* Tag2;
    int32_t Tail[5];
};
struct IgesElement136 {
    int32_t Topology, N;
    int32_t* Nodes;
    char* Name;
};
struct IgesBoundaryCurve {
    int32_t Curve, Sense, K;
    int32_t* Curves;
};
struct IgesBoundary141 {
    int32_t Type, Preferred, Surface, N;
    IgesBoundaryCurve* Curves;
};
struct IgesVoidShell {
    int32_t Shell, Orientation;
};
struct IgesBrep186 {
    int32_t Shell, Orientation, N;
    IgesVoidShell* Voids;
};

// Readers and releases by type; NULL for a type not covered here.
using IgesReader = int32_t (*)(IgesEntity*);
struct IgesRecordRow {
    int32_t type;
    IgesReader read, release;
};
struct IgesRecordRows {
    const IgesRecordRow* rows;
    int32_t count;
};
IgesReader gtl_ReaderFor(int32_t type);
IgesReader gtl_ReleaseFor(int32_t type);

// The model's flatness as the matrix readers find it: cleared by a matrix with depth.
int32_t& gtl_FlatFlag();
