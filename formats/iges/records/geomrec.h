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

// Readers and releases by type; NULL for a type not covered here.
using IgesReader = int32_t (*)(IgesEntity*);
IgesReader gtl_ReaderFor(int32_t type);
IgesReader gtl_ReleaseFor(int32_t type);

// The model's flatness as the matrix readers find it: cleared by a matrix with depth.
int32_t& gtl_FlatFlag();
