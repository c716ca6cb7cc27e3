// Parameter records of the annotation, definition and structure types read so far, fields
// in file order, with readers and releases as in geomrec.h.
#pragma once

#include "geomrec.h"

#include <cstdint>

struct IgesNoteText {
    int32_t Count;
    double BoxWidth, BoxHeight;
    int32_t Font;    // 1 when empty
    double Slant;    // 1.570796327 when empty
    double Rotation;
    int32_t Mirror, Rotate;
    IgesPoint3 Start;
    char* Text;
};
struct IgesNote212 {
    int32_t N;
    IgesNoteText* Strings;
};
struct IgesSectioned230 {
    int32_t Exterior, Pattern;
    IgesPoint3 Passing;
    double Distance, Angle;  // 0.7853981635 when empty
    int32_t N;
    int32_t* Islands;
};
struct IgesTemplate312 {
    double BoxWidth, BoxHeight;
    int32_t Font;
    double Slant, Rotation;
    int32_t Mirror, Rotate;
    IgesPoint3 Location;
};
struct IgesColour314 {
    double C1, C2, C3;
    char* Name;
};
struct IgesSubfigure408 {
    int32_t Definition;
    IgesPoint3 Translation;
    double Scale;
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

IgesReader gtl_AnnotationReaderFor(int32_t type);
IgesReader gtl_AnnotationReleaseFor(int32_t type);
