// MD5 after RFC 1321.
#include "psmd5.h"

#include <cstring>
#include <new>

namespace {
// Digests a message fed in pieces of any size: a context is created, updated as often as needed,
// then finished, which also frees it. The running bit count doubles as the fill level of the
// 64-byte block, so the two cannot disagree. Full blocks go through transform, which mixes them
// into the four state words, and finishing sends its padding through the same update path. The
// one-shot call chains the three steps.
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
// s must stay within 1 to 31, because shifting a 32-bit value by 32 is undefined; kShift holds 4
// to 23.
inline uint32_t rotl(uint32_t x, int s) { return x << s | x >> (32 - s); }

void transform(uint32_t st[4], const unsigned char* p) {
    uint32_t x[16];
    // Building words by shifts makes them little-endian on any host and needs no alignment of p:
    // bytes 78 56 34 12 give 0x12345678.
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
               uint32_t(p[4 * i + 3]) << 24;
    uint32_t a = st[0], b = st[1], c = st[2], d = st[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) f = (b & c) | (~b & d), g = i;
        else if (i < 32) f = (d & b) | (~d & c), g = (5 * i + 1) & 15;
        else if (i < 48) f = b ^ c ^ d, g = (3 * i + 5) & 15;
        else f = c ^ (b | ~d), g = (7 * i) & 15;
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kT[i] + x[g], kShift[i]);
        a = t;
    }
    st[0] += a, st[1] += b, st[2] += c, st[3] += d;
}
}  // namespace

PsMd5* PS_Md5New() {
    auto* m = new (std::nothrow) PsMd5;
    if (!m) return nullptr;
    m->bits = 0;
    m->state[0] = 0x67452301, m->state[1] = 0xefcdab89, m->state[2] = 0x98badcfe, m->state[3] = 0x10325476;
    return m;
}

void PS_Md5Update(PsMd5* m, const void* bytes, size_t length) {
    if (!m || !bytes) return;
    const auto* p = static_cast<const unsigned char*>(bytes);
    // Read before bits grows: after 70 bytes the count is 560, and 560 >> 3 & 63 gives 6 bytes
    // waiting.
    size_t have = size_t(m->bits >> 3) & 63;
    m->bits += uint64_t(length) << 3;
    if (have) {
        const size_t take = length < 64 - have ? length : 64 - have;
        std::memcpy(m->block + have, p, take);
        have += take, p += take, length -= take;
        // The input is used up and the block is still partial, so it must not be transformed yet.
        if (have < 64) return;
        transform(m->state, m->block);
    }
    for (; length >= 64; p += 64, length -= 64) transform(m->state, p);
    if (length) std::memcpy(m->block, p, length);
}

void PS_Md5Final(PsMd5* m, unsigned char digest[16]) {
    if (!m) return;
    // Saved first, since the updates below count the padding too.
    const uint64_t bits = m->bits;
    static const unsigned char pad[64] = {0x80};
    const size_t have = size_t(bits >> 3) & 63;
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes: 55 waiting bytes take 1
    // byte of padding, 56 take 64.
    PS_Md5Update(m, pad, have < 56 ? 56 - have : 120 - have);
    unsigned char len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<unsigned char>(bits >> (8 * i));
    PS_Md5Update(m, len, 8);
    for (int i = 0; i < 16; ++i) digest[i] = static_cast<unsigned char>(m->state[i / 4] >> (8 * (i % 4)));
    delete m;
}

bool PS_Md5(const void* bytes, size_t length, unsigned char digest[16]) {
    PsMd5* m = PS_Md5New();
    if (!m) return false;
    PS_Md5Update(m, bytes, length);
    PS_Md5Final(m, digest);
    return true;
}
