// Parameter records of the definition types 302 to 322 (associativity, line font,
// subfigure, text template, colour, units and attribute table definitions), fields in file
// order, with readers and releases as in geomrec.h. 306 and 310 have no record.
#pragma once

#include "geomrec.h"

#include <cstdint>

struct IgesAssocClass {
    int32_t BackFlag, Ordered, K;
    int32_t* Types;
};
struct IgesAssocDef302 {
    int32_t N;
    IgesAssocClass* Classes;
};
struct IgesLineFont304 {
    int32_t M;
    int32_t Subfigure;  // form 1
    double Length, Scale;
    double* Lengths;    // other forms: M segment lengths and the pattern
    char* Pattern;
};
struct IgesSubfigureDef308 {
    int32_t Depth;
    char* Name;
    int32_t N;
    int32_t* Members;
};
struct IgesTemplate312 {
    double BoxWidth, BoxHeight;
    int32_t Font;    // 1 when empty
    double Slant;    // 1.570796327 when empty
    double Rotation;
    int32_t Mirror, Rotate;
    IgesPoint3 Location;
};
struct IgesColour314 {
    double C1, C2, C3;
    char* Name;
};
struct IgesUnit {
    char* Type;
    char* Value;
    double Scale;
};
struct IgesUnits316 {
    int32_t N;
    IgesUnit* Units;
};
struct IgesNetworkDef320 {
    int32_t Depth;
    char* Name;
    int32_t N;
    int32_t* Members;
    int32_t TypeFlag;
    char* Designator;
    int32_t DesignatorText, M;
    int32_t* Connects;
};
// One 8-byte value slot of an attribute, read by the attribute's data type.
union IgesSlot {
    int32_t I;
    double R;
    char* S;
};
struct IgesAttribute {
    int32_t Type, DataType, K;
    IgesSlot* Values;   // forms 1 and 2
    int32_t* Pointers;  // form 2: one after each value
};
struct IgesAttrTableDef322 {
    char* Name;
    int32_t ListType, N;
    IgesAttribute* Attributes;
};

// Frees a slot array of count values of the data type (strings own their text).
void gtl_FreeSlots(IgesSlot* slots, int32_t count, int32_t dataType);

IgesRecordRows gtl_DefinitionRows();
