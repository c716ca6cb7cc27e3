// The MD5 message digest (RFC 1321), for the PDF standard security handler.
#pragma once
#include <cstddef>
#include <cstdint>

struct PsMd5 {
    uint64_t bits;
    uint32_t state[4];
    unsigned char block[64];
};

// A context with the standard initial values, or NULL when out of memory.
PsMd5* PS_Md5New();
void PS_Md5Update(PsMd5* m, const void* bytes, size_t length);
// Pads, writes the 16-byte digest (little-endian words) and frees the context.
void PS_Md5Final(PsMd5* m, unsigned char digest[16]);
// One digest over one buffer; false when out of memory.
bool PS_Md5(const void* bytes, size_t length, unsigned char digest[16]);
