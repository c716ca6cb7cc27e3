// Dimension-style overrides: one value per dimension variable and a 96-bit presence set.
// Values go in and out by DIMSTYLE group code: a text code passes a zero-terminated text, a
// real code a double, a switch or colour code a 16-bit integer, a handle code eight bytes.
#pragma once

#include <stdint.h>

enum { ACD_DIM_VARIABLES = 69 };

typedef struct AcdDimValue {
    double real;
    uint16_t word;
    uint8_t handle[8];
    char text[33];
} AcdDimValue;

typedef struct AcdDimStyleOverride {
    uint32_t present[3];   // bit n: the variable of bit n is overridden
    AcdDimValue values[ACD_DIM_VARIABLES];
} AcdDimStyleOverride;

#ifdef __cplusplus
extern "C" {
#endif
AcdDimStyleOverride* acd_NewDimStyleOverride(void);
int32_t acd_FreeDimStyleOverride(AcdDimStyleOverride* record);
int32_t acd_ClearDimStyleOverride(AcdDimStyleOverride* record);
// -1 without a record or value; 0 otherwise (a code outside the table changes nothing).
int32_t acd_ApplyDimStyleOverrides(int32_t code, const void* value, AcdDimStyleOverride* record);
// 1 with the value written when the code's bit is set; 0 otherwise.
int32_t acd_GetDimVarByCode(int32_t code, void* out, const AcdDimStyleOverride* record);
#ifdef __cplusplus
}
#endif
