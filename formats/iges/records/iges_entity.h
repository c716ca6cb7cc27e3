// One directory entry as every converter receives it: the directory fields, the entity's
// parameter record and the pointer groups that trail its parameters.
#pragma once

#include <cstdint>

struct IgesEntity {
    int32_t Type;
    int32_t ParamPointer;
    int32_t ParamLineCount;
    int32_t Structure;
    int32_t LineFont;
    int32_t Level;
    int32_t View;
    int32_t Matrix;
    int32_t LabelDisplay;
    int32_t BlankStatus;
    int32_t Subordinate;
    int32_t UseFlag;
    int32_t Hierarchy;
    int32_t LineWeight;
    int32_t Color;
    int32_t Form;
    int32_t Subscript;
    int32_t Reserved;
    void* Params;
    int32_t AssocCount;
    int32_t* Assocs;
    int32_t PropCount;
    int32_t* Props;
    int32_t Sequence;
};
