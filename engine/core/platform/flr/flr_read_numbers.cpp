// Numbers in files: Intel and Motorola byte order, IEEE and the foreign float forms.
#include "vx/flr.h"

#include <cstring>

namespace {

// Decodes integers and floats from raw bytes by shifting one byte at a time, so neither the host's
// byte order nor the alignment of the source matters. The pointer functions do the decoding. The
// handle functions at the end go through ReadWith, which fetches a fixed number of bytes and hands
// them to one of those decoders.
inline const uint8_t* B(const void* p) { return static_cast<const uint8_t*>(p); }

uint64_t LoadI64(const uint8_t* b) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}
uint64_t LoadM64(const uint8_t* b) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | b[i];
    return v;
}

// The bits are copied rather than read through a cast pointer, which would break the aliasing
// rules.
double DoubleFromBits(uint64_t bits) {
    double d;
    memcpy(&d, &bits, 8);
    return d;
}
float FloatFromBits(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// n bytes of bits, low byte first.
void StoreI(void* destination, uint64_t bits, int n) {
    uint8_t* d = static_cast<uint8_t*>(destination);
    for (int i = 0; i < n; ++i) d[i] = uint8_t(bits >> (8 * i));
}

// Denormals become the smallest normal double; zero keeps its sign.
uint64_t FlushDenormal(uint64_t bits) {
    // Both zeros fail the second test and pass through unchanged, as do infinities and NaNs, whose
    // exponent bits are all set.
    if ((bits & 0x7FF0000000000000ull) == 0 && (bits & 0x000FFFFFFFFFFFFFull) != 0)
        return 0x0010000000000000ull;
    return bits;
}

} // namespace

// The result is not sign-extended: bytes FE FF give 0xFFFE, and -2 appears only when FLR_ReadI16
// narrows it to int16_t.
uint32_t FLR_FromI16(const void* p) { return uint32_t(B(p)[0]) | uint32_t(B(p)[1]) << 8; }
uint32_t FLR_ToI16(const void* p) { return FLR_FromI16(p); }
uint32_t FLR_FromM16(const void* p) { return uint32_t(B(p)[0]) << 8 | uint32_t(B(p)[1]); }
uint32_t FLR_ToM16(const void* p) { return FLR_FromM16(p); }
uint32_t FLR_FromI32(const void* p) {
    const uint8_t* b = B(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
uint32_t FLR_ToI32(const void* p) { return FLR_FromI32(p); }
uint32_t FLR_FromM32(const void* p) {
    const uint8_t* b = B(p);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}
uint32_t FLR_ToM32(const void* p) { return FLR_FromM32(p); }
// The high 16-bit word comes first, each word low byte first: 02 01 04 03 gives 0x01020304.
uint32_t FLR_FromMiddleEndian(const void* p) {
    return FLR_FromI16(p) << 16 | FLR_FromI16(B(p) + 2);
}

int32_t FLR_FromFIEEE(const void* source, float* destination) {
    if (destination) *destination = FloatFromBits(FLR_FromI32(source));
    return 0;
}
int32_t FLR_ToFIEEE(void* destination, const float* source) {
    uint32_t bits;
    memcpy(&bits, source, 4);
    StoreI(destination, bits, 4);
    return 0;
}
int32_t FLR_FromDIEEE(const void* source, double* destination) {
    if (destination) *destination = DoubleFromBits(LoadI64(B(source)));
    return 0;
}
int32_t FLR_ToDIEEE(void* destination, const double* source) {
    uint64_t bits;
    memcpy(&bits, source, 8);
    StoreI(destination, bits, 8);
    return 0;
}
int32_t FLR_FromIDouble(const void* bytes, double* destination) {
    if (destination) *destination = DoubleFromBits(FlushDenormal(LoadI64(B(bytes))));
    return 0;
}
int32_t FLR_FromMDIEEE(const void* bytes, double* destination) {
    if (destination) *destination = DoubleFromBits(LoadM64(B(bytes)));
    return 0;
}
int32_t FLR_FromMFIEEE(const void* bytes, float* destination) {
    if (destination) *destination = FloatFromBits(FLR_FromM32(bytes));
    return 0;
}
int32_t FLR_FromFMSBIN(const void* source, float* destination) {
    uint32_t w = FLR_FromI32(source);
    // Exponent bytes 0 to 2 leave this at positive zero, dropping sign and mantissa.
    uint32_t r = 0;
    // An exponent byte of 0 is zero whatever the mantissa; 1 and 2 have no IEEE single.
    if ((w >> 24) > 2) {
        // Subtracting 2 << 23 lowers the exponent by two. Bytes 00 00 00 81 give 0x40800000 -
        // 0x1000000 = 0x3F800000, which is 1.0. The sign then moves from bit 23 to bit 31.
        r = ((w >> 24) << 23) - 0x1000000u;
        if (w & 0x800000u) r |= 0x80000000u;
        r |= w & 0x7FFFFFu;
    }
    if (destination) *destination = FloatFromBits(r);
    return 0;
}

namespace {
// N bytes from the handle, decoded; -1 when fewer are left.
template <int N, typename T, typename Decode>
int32_t ReadWith(OBJ_Object* h, T* value, Decode decode) {
    uint8_t b[N];
    // On a short read the caller's value is left untouched.
    if (FLR_Read(h, b, N) != N) return -1;
    if (value) *value = T(decode(b));
    return 0;
}
// Adapts FLR_FromIDouble, which returns a status and stores through a pointer, to the
// value-returning form ReadWith expects.
double IDouble(const uint8_t* b) {
    double d;
    FLR_FromIDouble(b, &d);
    return d;
}
} // namespace

int32_t FLR_ReadI16(OBJ_Object* h, int16_t* value) { return ReadWith<2>(h, value, FLR_FromI16); }
int32_t FLR_ReadI32(OBJ_Object* h, int32_t* value) { return ReadWith<4>(h, value, FLR_FromI32); }
// Two bytes: a 16-bit value is two bytes in either order.
int32_t FLR_ReadM16(OBJ_Object* h, int16_t* value) { return ReadWith<2>(h, value, FLR_FromM16); }
int32_t FLR_ReadM32(OBJ_Object* h, int32_t* value) { return ReadWith<4>(h, value, FLR_FromM32); }
int32_t FLR_ReadIDouble(OBJ_Object* h, double* value) {
    return ReadWith<8>(h, value, IDouble);
}
