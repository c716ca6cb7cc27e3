// Writing numbers in Intel and Motorola byte order.
#include "vx/flr.h"

#include <cstring>

// Splits each value into bytes by shifting, so the host's byte order does not matter, and returns
// what FLR_Write returns: a byte count on success, unlike the matching readers, which return 0.
int32_t FLR_WriteI16(OBJ_Object* h, int16_t value) {
    uint16_t v = uint16_t(value);
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return FLR_Write(h, b, 2);
}
int32_t FLR_WriteM16(OBJ_Object* h, int16_t value) {
    uint16_t v = uint16_t(value);
    uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    return FLR_Write(h, b, 2);
}
int32_t FLR_WriteI32(OBJ_Object* h, int32_t value) {
    uint32_t v = uint32_t(value);
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return FLR_Write(h, b, 4);
}
int32_t FLR_WriteM32(OBJ_Object* h, int32_t value) {
    uint32_t v = uint32_t(value);
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return FLR_Write(h, b, 4);
}
int32_t FLR_WriteIDouble(OBJ_Object* h, double value) {
    uint8_t b[8];
    // Copies the bits unchanged; denormals are flushed only by FLR_ReadIDouble.
    FLR_ToDIEEE(b, &value);
    return FLR_Write(h, b, 8);
}
