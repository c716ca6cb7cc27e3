// Number texts: the user's conventions (the _intl forms) and the plain forms of files.
//
// Ownership: every call writes into the caller's buffer and returns it.
#pragma once

#include "vx/types.h"

// A tagged value for SEL_OS_GENERICtoSTR: the type code, then the value at byte offset 8.
typedef struct SEL_GenericValue {
    uint8_t type;
    uint8_t reserved[7];
    union {
        int8_t i8;          // 1
        uint8_t u8;         // 2
        int16_t i16;        // 3
        uint16_t u16;       // 4
        int32_t i32;        // 5, 6
        float f;            // 7
        double d;           // 8
        uint32_t u32;       // 9
        uint16_t msgId;     // 11
        unsigned char raw[48];  // 10, 12, 14: a measure or a measure pair
    } value;
} SEL_GenericValue;

enum {
    SEL_GENERIC_INT8 = 1,
    SEL_GENERIC_UINT8 = 2,
    SEL_GENERIC_INT16 = 3,
    SEL_GENERIC_UINT16 = 4,
    SEL_GENERIC_INT32 = 5,
    SEL_GENERIC_LONG = 6,
    SEL_GENERIC_FLOAT = 7,
    SEL_GENERIC_DOUBLE = 8,
    SEL_GENERIC_UINT32 = 9,
    SEL_GENERIC_MEASURE = 10,
    SEL_GENERIC_MESSAGE = 11,
    SEL_GENERIC_MEASURE_PAIR = 12,
    SEL_GENERIC_COORDINATES = 14,
};

VX_BEGIN_DECLS

// decimals n > 0: at most n decimals; -n or 0: exactly n. NULL for a NULL buffer, a size
// of 0 or less, or decimals INT32_MIN. The text is cut to fit the buffer.
VX_EXPORT char* SEL_OS_ftoa_intl(char* buffer, int32_t size, double value, int32_t decimals);
VX_EXPORT char* SEL_OS_ftoa_floating(char* buffer, int32_t size, double value, int32_t significant);
VX_EXPORT char* SEL_OS_ftoa(char* buffer, int32_t size, double value, int32_t decimals);

// Grouped integers; the output must hold the digits, the sign and the separators.
VX_EXPORT char* SEL_OS_ltoa_intl(int32_t value, char* out, int32_t radix);
VX_EXPORT char* SEL_OS_itoa_intl(int32_t value, char* out, int32_t radix);
VX_EXPORT char* SEL_OS_i64toa_intl(int64_t value, char* out, int32_t radix);

VX_EXPORT int32_t SEL_OS_atoi_intl(const char* text);
VX_EXPORT int32_t SEL_OS_atol_intl(const char* text);
// 1 when the text is exactly a number in its plain form, else 0; the value is stored either way.
VX_EXPORT int32_t SEL_OS_atof_intl(const char* text, double* out);

VX_EXPORT int32_t SEL_OS_GENERICtoSTR(const SEL_GenericValue* value, char* out, int32_t size);

VX_EXPORT char* SEL_OS_itoa(int32_t value, char* out, int32_t radix);
VX_EXPORT char* SEL_OS_ltoa(int32_t value, char* out, int32_t radix);
VX_EXPORT char* SEL_OS_ultoa(uint32_t value, char* out, int32_t radix);
VX_EXPORT int32_t SEL_OS_atoi(const char* text);
VX_EXPORT int32_t SEL_OS_atol(const char* text);
VX_EXPORT void SEL_OS_atof(const char* text, double* out);

VX_EXPORT void* SEL_OS_memmem(const void* block, int32_t length, const void* pattern,
                              int32_t patternLength);

VX_END_DECLS
