// Parameter records of the instance types 402 to 430 (associativities, drawings,
// properties, subfigure and array instances, views, external references and attribute
// tables), fields in file order, with readers and releases as in geomrec.h.
#pragma once

#include "defnrec.h"
#include "geomrec.h"

#include <cstdint>

// The associativity instance keeps its form's counts and single integers in Ints (the entry
// count N first) and its lists in the arrays, as the form lays them out.
struct IgesAssoc402 {
    int32_t Ints[9];
    int32_t *A, *B, *C, *D, *E, *F;
    IgesPoint3* P;
    double* R;
    char** S;
    IgesValue* V;
    double Real;
    int32_t SCount, VCount;  // the lengths of S and V, for the release
};
struct IgesDrawingView {
    int32_t View;
    IgesPoint2 Origin;
    double Angle;  // form 1 only
};
struct IgesDrawing404 {
    int32_t N;
    IgesDrawingView* Views;
    int32_t M;
    int32_t* Annotations;
};
// The property keeps named slots; each form fills those its layout names (NP first).
struct IgesProperty406 {
    int32_t NP;
    int32_t I[9];
    int32_t *A1, *A2, *A3;
    double R[4];
    double *B1, *B2;
    char* S[3];
    char **C1, **C2;
    IgesPoint2* P;
    IgesPoint3* Q;
    IgesSlot* W;       // form 27: each of A1's kinds
    IgesValue* V;
    int32_t C1Count, C2Count, WCount, VCount;
};
struct IgesSubfigure408 {
    int32_t Definition;
    IgesPoint3 Translation;
    double Scale;  // 0 when empty
};
struct IgesView410 {
    int32_t Number;
    double Scale;  // 1.0 when not positive
    int32_t Planes[6];
    IgesPoint3 Normal, Reference, Centre, Up;
    double Distance, Left, Right, Bottom, Top;
    int32_t DepthClip;
    double Back, Front;
};
struct IgesRectArray412 {
    int32_t Base;
    double Scale;
    IgesPoint3 Corner;
    int32_t Columns, Rows;
    double ColumnSep, RowSep, Rotation;
    int32_t L, DoFlag;
    int32_t* List;
};
struct IgesCircArray414 {
    int32_t Base, Count;
    IgesPoint3 Centre;
    double Radius, Start, Delta;
    int32_t L, DoFlag;
    int32_t* List;
};
struct IgesExternal416 {
    char* File;
    char* Name;  // forms 0, 2 and 4
};
struct IgesNodal418 {
    int32_t N, Pointer1, Pointer2;
    int32_t* Cases;
};
struct IgesNetwork420 {
    int32_t Definition;
    IgesPoint3 Translation, Scale;
    int32_t TypeFlag;
    char* Designator;
    int32_t DesignatorText, N;
    int32_t* Connects;
};
struct IgesAttrCell {
    int32_t DataType, K;
    IgesSlot* Values;
};
// Rows of N cells each, laid out by the attribute table definition the instance names.
struct IgesAttrTable422 {
    int32_t N, RowCount;
    IgesAttrCell** Rows;
};
struct IgesSolid430 {
    int32_t Solid;
};

IgesRecordRows gtl_InstanceRows();
