// Parameter records of the annotation types 202 to 230 (dimensions, notes, leaders, symbols
// and sectioned areas), fields in file order, with readers and releases as in geomrec.h.
#pragma once

#include "geomrec.h"

#include <cstdint>

struct IgesAngular202 {
    int32_t Note, Witness1, Witness2;
    IgesPoint2 Vertex;
    double Radius;
    int32_t Leader1, Leader2;
};
struct IgesCurveDim204 {
    int32_t Note, Curve1, Curve2, Leader1, Leader2, Witness1, Witness2;
};
struct IgesDiameter206 {
    int32_t Note, Leader1, Leader2;
    IgesPoint2 Centre;
};
struct IgesFlagNote208 {
    IgesPoint3 Corner;
    double Rotation;
    int32_t Note, N;
    int32_t* Leaders;
};
struct IgesLabel210 {
    int32_t Note, N;
    int32_t* Leaders;
};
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
struct IgesNewNoteText {
    int32_t Count;
    double BoxWidth, BoxHeight, Spacing, LineSpacing;
    int32_t FontStyle;
    double CharAngle;
    char* Control;
    int32_t Count2;
    double BoxWidth2, BoxHeight2;
    int32_t FontCode;
    double Slant, Rotation;
    int32_t Mirror, Rotate;
    IgesPoint3 Start;
    char* Text;
};
struct IgesNewNote213 {
    double Width, Height;
    int32_t Justification;
    IgesPoint3 Area;       // x, y, z of the area location
    IgesPoint3 Rotation;   // the area's rotation, then x and y of the base line start
    double BaseZ;          // z of the base line start
    int32_t N;
    IgesNewNoteText* Strings;
};
struct IgesLeader214 {
    int32_t N;
    double ArrowHeight, ArrowWidth, Z;
    IgesPoint2 Head;
    IgesPoint2* Tails;
};
struct IgesLinearDim216 {
    int32_t Note, Leader1, Leader2, Witness1, Witness2;
};
struct IgesOrdinate218 {
    int32_t Note, Line, Leader;  // the leader for form 1 only
};
struct IgesPointDim220 {
    int32_t Note, Leader, Geometry;
};
struct IgesRadius222 {
    int32_t Note, Leader;
    IgesPoint2 Centre;
    int32_t Leader2;  // form 1 only
};
struct IgesSymbol228 {
    int32_t Note, N;
    int32_t* Geometry;
    int32_t L;
    int32_t* Leaders;
};
struct IgesSectioned230 {
    int32_t Exterior, Pattern;
    IgesPoint3 Passing;
    double Distance, Angle;  // 0.7853981635 when empty
    int32_t N;
    int32_t* Islands;
};

IgesRecordRows gtl_AnnotationRows();
