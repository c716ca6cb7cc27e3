// Parameter records of the boundary representation types 502 to 514 (vertex and edge
// lists, loops, faces and shells), with readers and releases as in geomrec.h.
#pragma once

#include "geomrec.h"

#include <cstdint>

struct IgesVertices502 {
    int32_t N;
    IgesPoint3* Vertices;
};
struct IgesEdge {
    int32_t Curve, StartList, StartIndex, EndList, EndIndex;
};
struct IgesEdges504 {
    int32_t N;
    IgesEdge* Edges;
};
struct IgesLoopCurve {
    int32_t Iso, Curve;
};
struct IgesLoopEdge {
    int32_t Type, List, Index, Orientation, K;
    IgesLoopCurve* Curves;
};
struct IgesLoop508 {
    int32_t N;
    IgesLoopEdge* Edges;
};
struct IgesFace510 {
    int32_t Surface, N, OuterFlag;
    int32_t* Loops;
};
struct IgesShellFace {
    int32_t Face, Orientation;
};
struct IgesShell514 {
    int32_t N;
    IgesShellFace* Faces;
};

IgesRecordRows gtl_BrepRows();
