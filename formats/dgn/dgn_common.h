// The number forms and the common element header of DGN V7 design files, shared by the
// parser, the read loop and the writer.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A design element is never longer than this: 766 words to follow.
constexpr int32_t kDgnMaxElementBytes = 1536;
constexpr int32_t kDgnMaxWordsToFollow = 766;
constexpr int32_t kDgnHeaderBytes = 36;

// Here rather than out of line: the parser reads every field through these, and a call for
// each word cost more than the word.
inline uint16_t dgn_Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// High word first.
inline int32_t dgn_Long(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(dgn_Word(p)) << 16 | dgn_Word(p + 2));
}
// Low word first.
inline int32_t dgn_NativeLong(const uint8_t* p) {
    return static_cast<int32_t>(dgn_Word(p) | static_cast<uint32_t>(dgn_Word(p + 2)) << 16);
}
// A range long: the sign bit is stored inverted.
inline int32_t dgn_BiasedLong(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(dgn_Long(p)) ^ 0x80000000u);
}
// Sign-magnitude, in 1/360,000 degree; 0 stands for a full turn.
int32_t dgn_Sweep(const uint8_t* p);
// A fraction of 2^31 - 1.
double dgn_Fraction(const uint8_t* p);
double dgn_VaxToDouble(const uint8_t* p);
// The exact inverse of the conversion above, for values inside the VAX exponent range.
void dgn_DoubleToVax(double v, uint8_t* out);
// The value as a biased long in stored word order.
void dgn_EncodeRange(int32_t value, uint8_t* out);

struct DgnProperties {
    uint8_t cls = 0;
    bool locked = false, isNew = false, modified = false, attributes = false;
    bool viewIndependent = false, planar = false, nonSnappable = false, hole = false;
};

struct DgnHeader {
    int32_t level = 0;
    int32_t bit6 = 0;
    int32_t complex = 0;
    int32_t owningComplexType = 0;
    int32_t type = 0;
    int32_t deleted = 0;
    uint16_t wordsToFollow = 0;
    int32_t range[6] = {};
    uint16_t graphicGroup = 0;
    uint16_t attributeIndex = 0;
    DgnProperties properties;
    uint16_t symbology = 0;
};

// Fills the common part from an element of `size` bytes; false when it is shorter than the
// header (only the first word's fields are then set).
bool dgn_DecodeHeader(const uint8_t* element, size_t size, DgnHeader* out);
// The same with the range left at zeros: for the scans that only pick elements, which never
// read it (a design's every element passes them).
bool dgn_DecodeHeaderFields(const uint8_t* element, size_t size, DgnHeader* out);

// "DGN Font " and the number into `out` of `size` bytes (cut to fit, as a formatted print).
void dgn_FontName(char* out, size_t size, int32_t font);

// The digits of |value| to `decimals` places without the point, leading zeros of a value below
// 1 dropped, `point` where the point goes and `negative` its sign: 0, or -1 when `size` bytes
// do not hold them.
int32_t dgn_FixedDigits(double value, int32_t decimals, int32_t* point, int32_t* negative, char* out, size_t size);

// Writes `value` with |decimals| digits after the point into `buffer` of `length` bytes; NULL
// for a missing buffer or a length below 1. With positive decimals and `keepZeros` 0 the
// trailing zeros after the point go.
char* dgn_FormatNumber(char* buffer, int32_t length, double value, int32_t decimals, int32_t keepZeros);
