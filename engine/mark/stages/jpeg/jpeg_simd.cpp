// The inverse transform and the colour conversion of the JPEG decoding stages eight
// lanes at a time where the processor has AVX2 (chosen at run time). Every result equals
// the scalar code's: 32-bit lanes, products formed in 64 bits, so blocks whose
// coefficients could carry past 32 bits (only damaged data has them) go the scalar way.
#include <immintrin.h>

#include <cstring>

#include "jpeg_common.h"
#include "jpeg_encode.h"
#include "os/cpu.h"

namespace vx::mark::jpeg {

namespace {

constexpr int32_t kR2 = 92682, kC2 = 121094, kC6a = 70936, kC6b = 171254;
constexpr int32_t kLimit = 1 << 19; // largest coefficient no pass can carry past 32 bits with

#define VX_AVX2 __attribute__((target("avx2")))

// (v x c) >> 16 with the product in 64 bits; the result fits in 32.
VX_AVX2 inline __m256i Mul(__m256i v, int32_t c) {
    const __m256i k = _mm256_set1_epi32(c);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(v, k), 16);
    const __m256i odd = _mm256_slli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(v, 32), k), 16);
    return _mm256_blend_epi32(even, odd, 0xAA);
}

// The scalar butterflies, lane by lane.
VX_AVX2 inline void Idct8(__m256i* d) {
    const __m256i e10 = _mm256_add_epi32(d[0], d[4]), e11 = _mm256_sub_epi32(d[0], d[4]);
    const __m256i e13 = _mm256_add_epi32(d[2], d[6]);
    const __m256i e12 = _mm256_sub_epi32(Mul(_mm256_sub_epi32(d[2], d[6]), kR2), e13);
    const __m256i t0 = _mm256_add_epi32(e10, e13), t3 = _mm256_sub_epi32(e10, e13);
    const __m256i t1 = _mm256_add_epi32(e11, e12), t2 = _mm256_sub_epi32(e11, e12);
    const __m256i z13 = _mm256_add_epi32(d[5], d[3]), z10 = _mm256_sub_epi32(d[5], d[3]);
    const __m256i z11 = _mm256_add_epi32(d[1], d[7]), z12 = _mm256_sub_epi32(d[1], d[7]);
    const __m256i t7 = _mm256_add_epi32(z11, z13);
    const __m256i o11 = Mul(_mm256_sub_epi32(z11, z13), kR2);
    const __m256i z5 = Mul(_mm256_add_epi32(z10, z12), kC2);
    const __m256i o10 = _mm256_sub_epi32(Mul(z12, kC6a), z5);
    const __m256i o12 = _mm256_add_epi32(Mul(z10, -kC6b), z5);
    const __m256i t6 = _mm256_sub_epi32(o12, t7), t5 = _mm256_sub_epi32(o11, t6), t4 = _mm256_add_epi32(o10, t5);
    d[0] = _mm256_add_epi32(t0, t7);
    d[7] = _mm256_sub_epi32(t0, t7);
    d[1] = _mm256_add_epi32(t1, t6);
    d[6] = _mm256_sub_epi32(t1, t6);
    d[2] = _mm256_add_epi32(t2, t5);
    d[5] = _mm256_sub_epi32(t2, t5);
    d[4] = _mm256_add_epi32(t3, t4);
    d[3] = _mm256_sub_epi32(t3, t4);
}

VX_AVX2 inline void Transpose(__m256i* r) {
    const __m256i a0 = _mm256_unpacklo_epi32(r[0], r[1]), a1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i a2 = _mm256_unpacklo_epi32(r[2], r[3]), a3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i a4 = _mm256_unpacklo_epi32(r[4], r[5]), a5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i a6 = _mm256_unpacklo_epi32(r[6], r[7]), a7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i b0 = _mm256_unpacklo_epi64(a0, a2), b1 = _mm256_unpackhi_epi64(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi64(a1, a3), b3 = _mm256_unpackhi_epi64(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi64(a4, a6), b5 = _mm256_unpackhi_epi64(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi64(a5, a7), b7 = _mm256_unpackhi_epi64(a5, a7);
    r[0] = _mm256_permute2x128_si256(b0, b4, 0x20);
    r[1] = _mm256_permute2x128_si256(b1, b5, 0x20);
    r[2] = _mm256_permute2x128_si256(b2, b6, 0x20);
    r[3] = _mm256_permute2x128_si256(b3, b7, 0x20);
    r[4] = _mm256_permute2x128_si256(b0, b4, 0x31);
    r[5] = _mm256_permute2x128_si256(b1, b5, 0x31);
    r[6] = _mm256_permute2x128_si256(b2, b6, 0x31);
    r[7] = _mm256_permute2x128_si256(b3, b7, 0x31);
}

// Eight rows within +-65536 of `centre`, as the scalar transform clamps its samples.
VX_AVX2 inline void ClampRows(__m256i* r, int32_t centre) {
    const __m256i lo = _mm256_set1_epi32(centre - 65536), hi = _mm256_set1_epi32(centre + 65536);
    for (int32_t i = 0; i < 8; ++i) r[i] = _mm256_min_epi32(_mm256_max_epi32(r[i], lo), hi);
}

// One block's samples (without the level shift) as eight rows of lanes; false when the
// block must go the scalar way. Unclamped, they are as the scalar transform gives them only
// within +-65536 (what the 16-bit colour roads check for anyway).
VX_AVX2 __attribute__((always_inline)) inline bool Block(const int32_t* in, __m256i* r, bool clamp = true) {
    __m256i any = _mm256_setzero_si256(), ac = _mm256_setzero_si256();
    for (int32_t i = 0; i < 8; ++i) {
        r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 8 * i));
        any = _mm256_or_si256(any, _mm256_abs_epi32(r[i]));
        if (i) ac = _mm256_or_si256(ac, r[i]);
    }
    if (!_mm256_testz_si256(any, _mm256_set1_epi32(-kLimit))) return false;
    if (_mm256_testz_si256(ac, ac) && _mm256_testz_si256(r[0], _mm256_setr_epi32(0, -1, -1, -1, -1, -1, -1, -1))) {
        // Only the mean: every pass hands it through.
        const __m256i v = _mm256_set1_epi32(in[0] >> 6);
        for (int32_t i = 0; i < 8; ++i) r[i] = v;
        return true;
    }
    Transpose(r);
    Idct8(r);
    Transpose(r);
    Idct8(r);
    for (int32_t i = 0; i < 8; ++i) r[i] = _mm256_srai_epi32(r[i], 6);
    if (clamp) ClampRows(r, 0);
    return true;
}

VX_AVX2 void InverseDCTAvx2(const int32_t* in, int32_t* out) {
    __m256i r[8];
    if (!Block(in, r)) return InverseDCTScalar(in, out);
    for (int32_t i = 0; i < 8; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * i), r[i]);
}

// Eight lanes clamped to 0..255 as eight bytes.
VX_AVX2 inline void Store8(uint8_t* to, __m256i v) {
    const __m128i p = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(p, p));
}

// x / 2^k rounded towards zero, as C++ divides.
template <int K>
VX_AVX2 inline __m256i DivPow2(__m256i x) {
    return _mm256_srai_epi32(_mm256_add_epi32(x, _mm256_and_si256(_mm256_srai_epi32(x, 31), _mm256_set1_epi32((1 << K) - 1))), K);
}

VX_AVX2 inline __m256i Times(__m256i x, int32_t k) { return _mm256_mullo_epi32(x, _mm256_set1_epi32(k)); }

// The three planes of eight pixels from luma with 128 added and the chroma terms.
struct Terms {
    __m256i r, g, b;
};

VX_AVX2 inline Terms ChromaTerms(__m256i cb, __m256i cr, int32_t transform) {
    if (!transform) {
        const __m256i k = _mm256_set1_epi32(128);
        return {_mm256_setzero_si256(), _mm256_add_epi32(cb, k), _mm256_add_epi32(cr, k)};
    }
    return {DivPow2<5>(Times(cr, 45)), DivPow2<5>(_mm256_add_epi32(Times(cb, 11), Times(cr, 23))),
            DivPow2<2>(Times(cb, 7))};
}

VX_AVX2 inline void Pixels(uint8_t* line, int32_t padded, __m256i luma, const Terms& t, int32_t transform) {
    Store8(line, _mm256_add_epi32(luma, t.r));
    if (!transform) {
        Store8(line + padded, t.g);
        Store8(line + 2 * size_t(padded), t.b);
        return;
    }
    Store8(line + padded, _mm256_sub_epi32(luma, t.g));
    Store8(line + 2 * size_t(padded), _mm256_add_epi32(luma, t.b));
}

VX_AVX2 inline Terms Spread(const Terms& t, __m256i index) {
    return {_mm256_permutevar8x32_epi32(t.r, index), _mm256_permutevar8x32_epi32(t.g, index),
            _mm256_permutevar8x32_epi32(t.b, index)};
}

// Two rows of eight 32-bit lanes as sixteen 16-bit ones, in order (saturated).
VX_AVX2 inline __m256i Pack16(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

template <int K>
VX_AVX2 inline __m256i DivPow2x16(__m256i x) {
    return _mm256_srai_epi16(_mm256_add_epi16(x, _mm256_and_si256(_mm256_srai_epi16(x, 15), _mm256_set1_epi16((1 << K) - 1))), K);
}

// Eight 16-bit lanes, each twice, as sixteen.
VX_AVX2 inline __m256i Twice(__m128i c) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi16(c, c)), _mm_unpackhi_epi16(c, c), 1);
}

// Chroma replicated across, sixteen pixels a row in 16-bit lanes: exact while luma (with
// 128 added) stays within 16,383 and chroma within 511 either side, so that no sum leaves
// 16 bits; false (nothing written) otherwise.
VX_AVX2 bool Lines16(const __m256i (*y)[8], const __m256i* cb, const __m256i* cr, int32_t v, int32_t transform,
                     uint8_t* const* lines, int32_t x0, int32_t padded) {
    __m256i luma[16];
    __m256i big = _mm256_setzero_si256();
    for (int32_t py = 0; py < 8 * v; ++py) {
        const int32_t block = (py >> 3) * 2, row = py & 7;
        luma[py] = Pack16(y[block][row], y[block + 1][row]);
        big = _mm256_or_si256(big, _mm256_abs_epi16(luma[py]));
    }
    if (!_mm256_testz_si256(big, _mm256_set1_epi16(int16_t(~16383)))) return false;
    __m256i chroma[8];
    big = _mm256_setzero_si256();
    for (int32_t cy = 0; cy < 8; ++cy) {
        chroma[cy] = Pack16(cb[cy], cr[cy]); // Cb in the low half, Cr in the high
        big = _mm256_or_si256(big, _mm256_abs_epi16(chroma[cy]));
    }
    if (!_mm256_testz_si256(big, _mm256_set1_epi16(int16_t(~511)))) return false;
    const __m256i k128 = _mm256_set1_epi16(128);
    for (int32_t cy = 0; cy < 8; ++cy) {
        const __m256i b16 = Twice(_mm256_castsi256_si128(chroma[cy]));
        const __m256i r16 = Twice(_mm256_extracti128_si256(chroma[cy], 1));
        __m256i tr, tg, tb;
        if (transform) {
            tr = DivPow2x16<5>(_mm256_mullo_epi16(r16, _mm256_set1_epi16(45)));
            tg = DivPow2x16<5>(_mm256_add_epi16(_mm256_mullo_epi16(b16, _mm256_set1_epi16(11)),
                                                _mm256_mullo_epi16(r16, _mm256_set1_epi16(23))));
            tb = DivPow2x16<2>(_mm256_mullo_epi16(b16, _mm256_set1_epi16(7)));
        } else {
            tr = _mm256_setzero_si256();
            tg = _mm256_add_epi16(b16, k128);
            tb = _mm256_add_epi16(r16, k128);
        }
        for (int32_t dy = 0; dy < v; ++dy) {
            const int32_t py = cy * v + dy;
            const __m256i l = luma[py];
            const __m256i R = _mm256_add_epi16(l, tr);
            const __m256i G = transform ? _mm256_sub_epi16(l, tg) : tg;
            const __m256i B = transform ? _mm256_add_epi16(l, tb) : tb;
            const __m256i rg = _mm256_permute4x64_epi64(_mm256_packus_epi16(R, G), 0xD8);
            const __m256i bb = _mm256_permute4x64_epi64(_mm256_packus_epi16(B, B), 0xD8);
            uint8_t* at = lines[py] + x0;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(rg));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + padded), _mm256_extracti128_si256(rg, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 2 * size_t(padded)), _mm256_castsi256_si128(bb));
        }
    }
    return true;
}

// One block of each component, two rows to a vector of 16-bit lanes: exact within the same
// bounds as Lines16; false (nothing written) outside them.
VX_AVX2 bool Lines11(const __m256i* y, const __m256i* cb, const __m256i* cr, int32_t transform, uint8_t* const* lines,
                     int32_t x0, int32_t padded) {
    __m256i luma[4], b16[4], r16[4];
    __m256i big = _mm256_setzero_si256(), bigChroma = _mm256_setzero_si256();
    for (int32_t i = 0; i < 4; ++i) {
        luma[i] = Pack16(y[2 * i], y[2 * i + 1]);
        b16[i] = Pack16(cb[2 * i], cb[2 * i + 1]);
        r16[i] = Pack16(cr[2 * i], cr[2 * i + 1]);
        big = _mm256_or_si256(big, _mm256_abs_epi16(luma[i]));
        bigChroma = _mm256_or_si256(bigChroma, _mm256_or_si256(_mm256_abs_epi16(b16[i]), _mm256_abs_epi16(r16[i])));
    }
    if (!_mm256_testz_si256(big, _mm256_set1_epi16(int16_t(~16383))) ||
        !_mm256_testz_si256(bigChroma, _mm256_set1_epi16(int16_t(~511))))
        return false;
    const __m256i k128 = _mm256_set1_epi16(128);
    for (int32_t i = 0; i < 4; ++i) {
        const __m256i l = luma[i];
        __m256i R, G, B;
        if (transform) {
            R = _mm256_add_epi16(l, DivPow2x16<5>(_mm256_mullo_epi16(r16[i], _mm256_set1_epi16(45))));
            G = _mm256_sub_epi16(l, DivPow2x16<5>(_mm256_add_epi16(_mm256_mullo_epi16(b16[i], _mm256_set1_epi16(11)),
                                                                   _mm256_mullo_epi16(r16[i], _mm256_set1_epi16(23)))));
            B = _mm256_add_epi16(l, DivPow2x16<2>(_mm256_mullo_epi16(b16[i], _mm256_set1_epi16(7))));
        } else {
            R = l;
            G = _mm256_add_epi16(b16[i], k128);
            B = _mm256_add_epi16(r16[i], k128);
        }
        // Each 128-bit half packs one row: red and green of it, and blue twice.
        const __m256i rg = _mm256_packus_epi16(R, G), bb = _mm256_packus_epi16(B, B);
        for (int32_t half = 0; half < 2; ++half) {
            const __m128i c = half ? _mm256_extracti128_si256(rg, 1) : _mm256_castsi256_si128(rg);
            const __m128i d = half ? _mm256_extracti128_si256(bb, 1) : _mm256_castsi256_si128(bb);
            uint8_t* at = lines[2 * i + half] + x0;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(at), c);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(at + padded), _mm_unpackhi_epi64(c, c));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 2 * size_t(padded)), d);
        }
    }
    return true;
}

VX_AVX2 bool McuToLinesAvx2(const int32_t* in, int32_t h, int32_t v, int32_t components, int32_t transform,
                            uint8_t* const* lines, int32_t x0, int32_t padded) {
    const __m256i shift = _mm256_set1_epi32(128);
    __m256i y[4][8];
    for (int32_t b = 0; b < h * v; ++b) {
        if (!Block(in + 64 * b, y[b], false)) {
            int32_t samples[64];
            InverseDCTScalar(in + 64 * b, samples);
            for (int32_t i = 0; i < 8; ++i) y[b][i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 8 * i));
        }
        for (int32_t i = 0; i < 8; ++i) y[b][i] = _mm256_add_epi32(y[b][i], shift);
    }
    if (components == 1) {
        // All eight rows packed at once (saturating, as Store8), then a row to each line.
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        for (int32_t half = 0; half < 2; ++half) {
            const __m256i* r = y[0] + 4 * half;
            const __m256i bytes = _mm256_permutevar8x32_epi32(
                _mm256_packus_epi16(_mm256_packs_epi32(r[0], r[1]), _mm256_packs_epi32(r[2], r[3])), order);
            const __m128i lo = _mm256_castsi256_si128(bytes), hi = _mm256_extracti128_si256(bytes, 1);
            uint8_t* const* l = lines + 4 * half;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(l[0] + x0), lo);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(l[1] + x0), _mm_unpackhi_epi64(lo, lo));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(l[2] + x0), hi);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(l[3] + x0), _mm_unpackhi_epi64(hi, hi));
        }
        return true;
    }
    __m256i cb[8], cr[8];
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t* c = in + 64 * (h * v + k);
        __m256i* to = k ? cr : cb;
        if (!Block(c, to, false)) {
            int32_t samples[64];
            InverseDCTScalar(c, samples);
            for (int32_t i = 0; i < 8; ++i) to[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 8 * i));
        }
    }
    if (h == 2 && Lines16(y, cb, cr, v, transform, lines, x0, padded)) return true;
    if (h == 1 && v == 1 && Lines11(y[0], cb, cr, transform, lines, x0, padded)) return true;
    for (int32_t b = 0; b < h * v; ++b) ClampRows(y[b], 128);
    ClampRows(cb, 0);
    ClampRows(cr, 0);
    const __m256i left = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3), right = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    for (int32_t cy = 0; cy < 8; ++cy) {
        const Terms t = ChromaTerms(cb[cy], cr[cy], transform);
        if (h == 1) {
            Pixels(lines[cy] + x0, padded, y[0][cy], t, transform);
            continue;
        }
        const Terms a = Spread(t, left), b = Spread(t, right);
        for (int32_t dy = 0; dy < v; ++dy) {
            const int32_t py = cy * v + dy, block = (py >> 3) * 2, row = py & 7;
            Pixels(lines[py] + x0, padded, y[block][row], a, transform);
            Pixels(lines[py] + x0 + 8, padded, y[block + 1][row], b, transform);
        }
    }
    return true;
}

// 16-bit lane operations of both widths: one block in 128 bits, two blocks side by side in
// 256 (the 256-bit unpacks work within each 128-bit half, so each half transposes alone).
VX_AVX2 inline __m128i Add16(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
VX_AVX2 inline __m256i Add16(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
VX_AVX2 inline __m128i Sub16(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
VX_AVX2 inline __m256i Sub16(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
VX_AVX2 inline __m128i Fwd16(__m128i v, int16_t c) {
    return _mm_sign_epi16(_mm_mulhi_epu16(_mm_abs_epi16(v), _mm_set1_epi16(c)), v);
}
VX_AVX2 inline __m256i Fwd16(__m256i v, int16_t c) {
    return _mm256_sign_epi16(_mm256_mulhi_epu16(_mm256_abs_epi16(v), _mm256_set1_epi16(c)), v);
}
#define VX_UNPACK(name, op)                                                                       \
    VX_AVX2 inline __m128i name(__m128i a, __m128i b) { return _mm_##op(a, b); }                \
    VX_AVX2 inline __m256i name(__m256i a, __m256i b) { return _mm256_##op(a, b); }
VX_UNPACK(Lo16, unpacklo_epi16)
VX_UNPACK(Hi16, unpackhi_epi16)
VX_UNPACK(Lo32, unpacklo_epi32)
VX_UNPACK(Hi32, unpackhi_epi32)
VX_UNPACK(Lo64, unpacklo_epi64)
VX_UNPACK(Hi64, unpackhi_epi64)
#undef VX_UNPACK

// The encoder's 16.16 products, toward zero, in 16-bit lanes: every value of the two
// passes stays within 16 bits for 8-bit samples (rows within 724, columns within 5,792),
// and the magnitude's product with the constant's, high half, is the truncated product.
template <int32_t C, class V>
VX_AVX2 inline V Fwd(V v) {
    return Fwd16(v, int16_t(uint16_t(C)));
}

// The encoder's 8-point transform, lane by lane, as the scalar one.
template <class V>
[[gnu::always_inline]] VX_AVX2 inline void Dct8(const V* v, V* out) {
    constexpr int32_t C1 = 64278, C2 = 60547, C3 = 54493, C4 = 46340, C5 = 36410, C6 = 25080, C7 = 12785;
    const V s07 = Add16(v[0], v[7]), s16 = Add16(v[1], v[6]);
    const V s25 = Add16(v[2], v[5]), s34 = Add16(v[3], v[4]);
    const V d07 = Sub16(v[0], v[7]), d16 = Sub16(v[1], v[6]);
    const V d25 = Sub16(v[2], v[5]), d34 = Sub16(v[3], v[4]);
    const V e0 = Add16(s07, s34), e1 = Add16(s16, s25);
    const V e2 = Sub16(s07, s34), e3 = Sub16(s16, s25);
    out[0] = Fwd<C4>(Add16(e0, e1));
    out[4] = Fwd<C4>(Sub16(e0, e1));
    out[2] = Add16(Fwd<C2>(e2), Fwd<C6>(e3));
    out[6] = Sub16(Fwd<C6>(e2), Fwd<C2>(e3));
    out[1] = Add16(Add16(Fwd<C1>(d07), Fwd<C3>(d16)), Add16(Fwd<C5>(d25), Fwd<C7>(d34)));
    out[3] = Sub16(Sub16(Fwd<C3>(d07), Fwd<C7>(d16)), Add16(Fwd<C1>(d25), Fwd<C5>(d34)));
    out[5] = Add16(Sub16(Fwd<C5>(d07), Fwd<C1>(d16)), Add16(Fwd<C7>(d25), Fwd<C3>(d34)));
    out[7] = Sub16(Add16(Sub16(Fwd<C7>(d07), Fwd<C5>(d16)), Fwd<C3>(d25)), Fwd<C1>(d34));
}

template <class V>
[[gnu::always_inline]] VX_AVX2 inline void Transpose16(V* r) {
    const V a0 = Lo16(r[0], r[1]), a1 = Hi16(r[0], r[1]);
    const V a2 = Lo16(r[2], r[3]), a3 = Hi16(r[2], r[3]);
    const V a4 = Lo16(r[4], r[5]), a5 = Hi16(r[4], r[5]);
    const V a6 = Lo16(r[6], r[7]), a7 = Hi16(r[6], r[7]);
    const V b0 = Lo32(a0, a2), b1 = Hi32(a0, a2);
    const V b2 = Lo32(a1, a3), b3 = Hi32(a1, a3);
    const V b4 = Lo32(a4, a6), b5 = Hi32(a4, a6);
    const V b6 = Lo32(a5, a7), b7 = Hi32(a5, a7);
    r[0] = Lo64(b0, b4);
    r[1] = Hi64(b0, b4);
    r[2] = Lo64(b1, b5);
    r[3] = Hi64(b1, b5);
    r[4] = Lo64(b2, b6);
    r[5] = Hi64(b2, b6);
    r[6] = Lo64(b3, b7);
    r[7] = Hi64(b3, b7);
}

// Reciprocals (at most 16,384) of eight coefficients as 16-bit lanes.
VX_AVX2 inline __m128i Reciprocals8(const int32_t* r) {
    return _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 4)));
}

VX_AVX2 void ForwardAvx2(const int8_t* samples, const int32_t* reciprocals, int32_t* out) {
    __m128i r[8], t[8];
    for (int32_t i = 0; i < 8; ++i)
        r[i] = _mm_cvtepi8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + 8 * i)));
    // Rows: each lane one row; then columns: each lane one column.
    Transpose16(r);
    Dct8(r, t);
    Transpose16(t);
    Dct8(t, r);
    for (int32_t i = 0; i < 8; ++i) {
        // Rounded half away from zero: the high half of |c| x r, plus the top bit of its
        // low half.
        const __m128i k = Reciprocals8(reciprocals + 8 * i);
        const __m128i a = _mm_abs_epi16(r[i]);
        const __m128i q = _mm_add_epi16(_mm_mulhi_epu16(a, k), _mm_srli_epi16(_mm_mullo_epi16(a, k), 15));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * i), _mm256_cvtepi16_epi32(_mm_sign_epi16(q, r[i])));
    }
}

// Two blocks at once, the first in the low half of every register: each half does what
// ForwardAvx2 does to its block.
VX_AVX2 void ForwardPairAvx2(const int8_t* samplesA, const int32_t* reciprocalsA, int32_t* outA,
                             const int8_t* samplesB, const int32_t* reciprocalsB, int32_t* outB) {
    __m256i r[8], t[8];
    for (int32_t i = 0; i < 8; ++i)
        r[i] = _mm256_cvtepi8_epi16(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samplesA + 8 * i)),
                                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samplesB + 8 * i))));
    Transpose16(r);
    Dct8(r, t);
    Transpose16(t);
    Dct8(t, r);
    for (int32_t i = 0; i < 8; ++i) {
        const __m256i k = _mm256_set_m128i(Reciprocals8(reciprocalsB + 8 * i), Reciprocals8(reciprocalsA + 8 * i));
        const __m256i a = _mm256_abs_epi16(r[i]);
        const __m256i q = _mm256_sign_epi16(
            _mm256_add_epi16(_mm256_mulhi_epu16(a, k), _mm256_srli_epi16(_mm256_mullo_epi16(a, k), 15)), r[i]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outA + 8 * i), _mm256_cvtepi16_epi32(_mm256_castsi256_si128(q)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outB + 8 * i), _mm256_cvtepi16_epi32(_mm256_extracti128_si256(q, 1)));
    }
}

VX_AVX2 uint64_t NonZeroMaskAvx2(const int32_t* c) {
    uint64_t zero = 0;
    for (int32_t i = 0; i < 8; ++i) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 8 * i));
        const __m256i eq = _mm256_cmpeq_epi32(v, _mm256_setzero_si256());
        zero |= uint64_t(uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(eq)))) << (8 * i);
    }
    return ~zero;
}

bool HaveAvx2() {
    static const bool have = os::cpu::HasAvx2();
    return have;
}

} // namespace

void InverseDCT(const int32_t* in, int32_t* out) {
    if (HaveAvx2()) return InverseDCTAvx2(in, out);
    InverseDCTScalar(in, out);
}

bool ForwardDCTVector(const int8_t* samples, const int32_t* reciprocals, int32_t* out) {
    if (!HaveAvx2()) return false;
    ForwardAvx2(samples, reciprocals, out);
    return true;
}

bool ForwardDCTVectorPair(const int8_t* samplesA, const int32_t* reciprocalsA, int32_t* outA,
                          const int8_t* samplesB, const int32_t* reciprocalsB, int32_t* outB) {
    if (!HaveAvx2()) return false;
    ForwardPairAvx2(samplesA, reciprocalsA, outA, samplesB, reciprocalsB, outB);
    return true;
}

uint64_t NonZeroMask(const int32_t* c) {
    if (HaveAvx2()) return NonZeroMaskAvx2(c);
    uint64_t mask = 0;
    for (int32_t i = 0; i < 64; ++i) mask |= uint64_t(c[i] != 0) << i;
    return mask;
}

bool McuToLines(const int32_t* in, int32_t h, int32_t v, int32_t components, int32_t transform, uint8_t* const* lines,
                int32_t x0, int32_t padded) {
    if (!HaveAvx2()) return false;
    if (components == 3 && !((h == 1 && v == 1) || (h == 2 && (v == 1 || v == 2)))) return false;
    return McuToLinesAvx2(in, h, v, components, transform, lines, x0, padded);
}

} // namespace vx::mark::jpeg
