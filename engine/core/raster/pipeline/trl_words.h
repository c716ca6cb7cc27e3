// Packed lines to run tables: the paths a line's whole words take, the widest the processor
// runs chosen once by the stage. Kept here so that the tests take each path this processor runs,
// whichever the stage picks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "os/cpu.h"

namespace vx::trl::words {

// Per byte, seen from a white start: how many colour changes and at which pixels. Built by
// the compiler, so that no load of the core runs it.
struct Tables {
    uint8_t count[256]{};
    uint8_t offsets[256][8]{};
    constexpr Tables() {
        for (int v = 0; v < 256; ++v) {
            int prev = 0, n = 0;
            for (int i = 0; i < 8; ++i) {
                int bit = (v >> (7 - i)) & 1;
                if (bit != prev) offsets[v][n++] = uint8_t(i);
                prev = bit;
            }
            count[v] = uint8_t(n);
        }
    }
};
inline constexpr Tables kTables;

[[gnu::always_inline]] inline int32_t EmitByte(uint32_t b, uint32_t& colour, int32_t position, int32_t* out, int32_t n) {
    uint32_t v = (b ^ colour) & 0xFF;
    uint32_t k = kTables.count[v];
    const uint8_t* off = kTables.offsets[v];
    for (uint32_t i = 0; i < k; ++i) out[n++] = position + off[i];
    if (k & 1) colour ^= 0xFF;
    return n;
}

// Each byte's bits turned round, so that pixel k of a word read from memory is bit k.
[[gnu::always_inline]] inline uint64_t Reverse(uint64_t v) {
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    return ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
}

// One word of 64 pixels (pixel k at bit k) starting at pixel `pos` (1-based): a pixel
// differing from the one before it is a change, and the changes come out lowest first, each
// cleared in one step. The count of transitions after it.
[[gnu::always_inline]] inline int32_t Word(uint64_t v, int32_t pos, uint64_t& last, int32_t* out, int32_t n) {
    if (v == (last ? ~uint64_t(0) : 0)) return n;
    uint64_t change = v ^ ((v << 1) | last);
    last = v >> 63;
    // The first four changes are written whether the word holds them or not (a place
    // written for none is overwritten later: no line holds more changes than pixels), so
    // a word of a few changes takes no branch that guesses their number.
    constexpr uint64_t kTop = uint64_t(1) << 63;
    int32_t* at = out + n;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        at[k] = pos + __builtin_ctzll(change | kTop);
        n += change != 0;
        change &= change - 1;
    }
    while (change) {
        out[n++] = pos + __builtin_ctzll(change);
        change &= change - 1;
    }
    return n;
}

inline int32_t Words(const uint8_t* line, int32_t words, int32_t* out, uint64_t* last) {
    int32_t n = 0;
    uint64_t l = *last;
    for (int32_t k = 0; k < words; ++k) {
        uint64_t v;
        memcpy(&v, line + size_t(k) * 8, 8);
        n = Word(Reverse(v), k * 64 + 1, l, out, n);
    }
    *last = l;
    return n;
}

// One word's changes (pixel k at bit k) written from `o` at pixel `pos`: four places are
// written whatever the word holds, as in `Word`, and the count comes from the bits, so that
// neither the places nor the next word wait on a chain of counts.
[[gnu::target("avx2,bmi,popcnt")]] [[gnu::always_inline]] inline int32_t* Changes(uint64_t c, int32_t pos, int32_t* o) {
    const int32_t count = int32_t(_mm_popcnt_u64(c));
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        o[k] = pos + int32_t(_tzcnt_u64(c));
        c = _blsr_u64(c);
    }
    if (count > 4) [[unlikely]] {
        for (int32_t* at = o + 4; c; c = _blsr_u64(c)) *at++ = pos + int32_t(_tzcnt_u64(c));
    }
    return o + count;
}

// The same four words at a time: their bytes turned round through nibble tables, the pixel
// before each word taken from the word before it, and a group without a change passed over.
// The places are stored one by one: gathered into vectors first (as GCC does unless told not
// to) they took a seventh longer.
#if defined(__clang__)
#define VX_PLACES_ONE_BY_ONE
#else
#define VX_PLACES_ONE_BY_ONE [[gnu::optimize("no-tree-slp-vectorize")]]
#endif
[[gnu::target("avx2,bmi,popcnt")]] VX_PLACES_ONE_BY_ONE inline int32_t WordsWide(const uint8_t* line, int32_t words, int32_t* out, uint64_t* last) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    // A nibble turned round, in the high half of the byte and in the low half.
    const __m256i high = _mm256_setr_epi8(0x00, char(0x80), 0x40, char(0xC0), 0x20, char(0xA0), 0x60, char(0xE0), 0x10,
                                          char(0x90), 0x50, char(0xD0), 0x30, char(0xB0), 0x70, char(0xF0), 0x00,
                                          char(0x80), 0x40, char(0xC0), 0x20, char(0xA0), 0x60, char(0xE0), 0x10,
                                          char(0x90), 0x50, char(0xD0), 0x30, char(0xB0), 0x70, char(0xF0));
    const __m256i low = _mm256_setr_epi8(0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF,
                                         0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF);
    int32_t* o = out;
    uint64_t l = *last;
    int32_t k = 0;
    for (; k + 4 <= words; k += 4) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + size_t(k) * 8));
        const __m256i r = _mm256_or_si256(_mm256_shuffle_epi8(high, _mm256_and_si256(v, nibble)),
                                          _mm256_shuffle_epi8(low, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
        // Each word's top pixel moved up one word, the first word taking the one before the group.
        __m256i before = _mm256_srli_epi64(_mm256_permute4x64_epi64(r, _MM_SHUFFLE(2, 1, 0, 3)), 63);
        before = _mm256_blend_epi32(before, _mm256_set_epi64x(0, 0, 0, int64_t(l)), 0x03);
        const __m256i change = _mm256_xor_si256(r, _mm256_or_si256(_mm256_slli_epi64(r, 1), before));
        l = uint64_t(_mm256_extract_epi64(r, 3)) >> 63;
        if (_mm256_testz_si256(change, change)) continue;
        // Taken out of the register, not through memory: a wide store read back in quarters
        // waits for it.
        const __m128i lo = _mm256_castsi256_si128(change), hi = _mm256_extracti128_si256(change, 1);
        const int32_t pos = k * 64 + 1;
        o = Changes(uint64_t(_mm_cvtsi128_si64(lo)), pos, o);
        o = Changes(uint64_t(_mm_extract_epi64(lo, 1)), pos + 64, o);
        o = Changes(uint64_t(_mm_cvtsi128_si64(hi)), pos + 128, o);
        o = Changes(uint64_t(_mm_extract_epi64(hi, 1)), pos + 192, o);
    }
    int32_t n = int32_t(o - out);
    for (; k < words; ++k) {
        uint64_t v;
        memcpy(&v, line + size_t(k) * 8, 8);
        n = Word(Reverse(v), k * 64 + 1, l, out, n);
    }
    *last = l;
    return n;
}

// Eight words at a time in 512-bit registers: each byte's bits turned round by one affine
// step, and each word's changes made into places by compressing the bytes 0 to 63 under the
// word's bits and widening the first 8 (most words hold no more; a word of more takes 16 at a
// time). Every store starts at the count so far; as no pixel holds more than one change, what
// it writes past a word's own places stays within that word's 64 places of the table.
#define VX_COMPRESS_TARGET "avx2,bmi,popcnt,avx512f,avx512bw,avx512vbmi2,gfni"
// The zero-masked forms throughout: the plain ones leave their unused lanes undefined, which
// this compiler warns of wherever they are inlined.
constexpr __mmask8 kAll8 = 0xFF;
constexpr __mmask16 kAll16 = 0xFFFF;
[[gnu::target(VX_COMPRESS_TARGET)]] [[gnu::always_inline]] inline int32_t* Compressed(uint64_t c, __m512i base, int32_t* o) {
    const __m512i bytes = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43,
                                          42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22,
                                          21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const int32_t count = int32_t(_mm_popcnt_u64(c));
    const __m512i at = _mm512_maskz_compress_epi8(__mmask64(c), bytes);
    const __m128i first = _mm512_maskz_extracti32x4_epi32(0xF, at, 0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                        _mm256_add_epi32(_mm256_cvtepu8_epi32(first), _mm512_maskz_extracti64x4_epi64(0xF, base, 0)));
    if (count > 8) [[unlikely]] {
        _mm512_storeu_si512(o, _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(kAll16, first), base));
        if (count > 16) {
            _mm512_storeu_si512(o + 16, _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(kAll16, _mm512_maskz_extracti32x4_epi32(0xF, at, 1)), base));
            if (count > 32) {
                _mm512_storeu_si512(o + 32, _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(kAll16, _mm512_maskz_extracti32x4_epi32(0xF, at, 2)), base));
                if (count > 48)
                    _mm512_storeu_si512(o + 48, _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(kAll16, _mm512_maskz_extracti32x4_epi32(0xF, at, 3)), base));
            }
        }
    }
    return o + count;
}

[[gnu::target(VX_COMPRESS_TARGET)]] inline int32_t WordsCompress(const uint8_t* line, int32_t words, int32_t* out, uint64_t* last) {
    // Bit i of each byte to bit 7 - i.
    const __m512i turn = _mm512_maskz_set1_epi64(kAll8, int64_t(0x8040201008040201ull));
    const __m512i word = _mm512_maskz_set1_epi32(kAll16, 64);
    int32_t* o = out;
    __m512i before = _mm512_set_epi64(int64_t(*last) << 63, 0, 0, 0, 0, 0, 0, 0);
    int32_t k = 0;
    for (; k + 8 <= words; k += 8) {
        const __m512i r = _mm512_gf2p8affine_epi64_epi8(_mm512_loadu_si512(line + size_t(k) * 8), turn, 0);
        // Each word's top pixel moved up one word, the first word taking the last of the group before.
        const __m512i carry = _mm512_maskz_srli_epi64(kAll8, _mm512_maskz_alignr_epi64(kAll8, r, before, 7), 63);
        const __m512i change = _mm512_xor_si512(r, _mm512_or_si512(_mm512_maskz_slli_epi64(kAll8, r, 1), carry));
        before = r;
        if (_mm512_test_epi64_mask(change, change) == 0) continue;
        const __m256i lo = _mm512_maskz_extracti64x4_epi64(0xF, change, 0), hi = _mm512_maskz_extracti64x4_epi64(0xF, change, 1);
        const __m128i q0 = _mm256_castsi256_si128(lo), q1 = _mm256_extracti128_si256(lo, 1);
        const __m128i q2 = _mm256_castsi256_si128(hi), q3 = _mm256_extracti128_si256(hi, 1);
        __m512i pos = _mm512_maskz_set1_epi32(kAll16, k * 64 + 1);
        o = Compressed(uint64_t(_mm_cvtsi128_si64(q0)), pos, o);
        o = Compressed(uint64_t(_mm_extract_epi64(q0, 1)), pos = _mm512_add_epi32(pos, word), o);
        o = Compressed(uint64_t(_mm_cvtsi128_si64(q1)), pos = _mm512_add_epi32(pos, word), o);
        o = Compressed(uint64_t(_mm_extract_epi64(q1, 1)), pos = _mm512_add_epi32(pos, word), o);
        o = Compressed(uint64_t(_mm_cvtsi128_si64(q2)), pos = _mm512_add_epi32(pos, word), o);
        o = Compressed(uint64_t(_mm_extract_epi64(q2, 1)), pos = _mm512_add_epi32(pos, word), o);
        o = Compressed(uint64_t(_mm_cvtsi128_si64(q3)), pos = _mm512_add_epi32(pos, word), o);
        o = Compressed(uint64_t(_mm_extract_epi64(q3, 1)), _mm512_add_epi32(pos, word), o);
    }
    if (k < words) {
        // The last words of the line, fewer than eight, by a masked load that reads no byte past
        // them; only their own changes are stored.
        const int32_t rest = words - k;
        const __mmask8 lanes = __mmask8((1u << rest) - 1);
        const __m512i r = _mm512_gf2p8affine_epi64_epi8(_mm512_maskz_loadu_epi64(lanes, line + size_t(k) * 8), turn, 0);
        const __m512i carry = _mm512_maskz_srli_epi64(kAll8, _mm512_maskz_alignr_epi64(kAll8, r, before, 7), 63);
        alignas(64) uint64_t change[8];
        _mm512_store_si512(change, _mm512_xor_si512(r, _mm512_or_si512(_mm512_maskz_slli_epi64(kAll8, r, 1), carry)));
        __m512i pos = _mm512_maskz_set1_epi32(kAll16, k * 64 + 1);
        for (int32_t j = 0; j < rest; ++j, pos = _mm512_add_epi32(pos, word)) o = Compressed(change[j], pos, o);
        *last = line[size_t(words) * 8 - 1] & 1;
    } else if (words > 0) {
        *last = uint64_t(_mm_extract_epi64(_mm512_maskz_extracti32x4_epi32(0xF, before, 3), 1)) >> 63;
    }
    return int32_t(o - out);
}

// The ways a line's whole words become places: eight words at a time in 512-bit registers,
// four in 256-bit ones, or one at a time. Each gives the same table.
enum class Path { Eight, Four, One };

// Whether this processor runs the path, and the widest one it runs.
inline bool CanRun(Path path) {
    switch (path) {
    case Path::Eight: return os::cpu::HasAvx512Vbmi2Gfni();
    case Path::Four: return os::cpu::HasAvx2() && os::cpu::HasBmi() && os::cpu::HasPopcnt();
    case Path::One: return true;
    }
    return false;
}

inline Path Widest() {
    return CanRun(Path::Eight) ? Path::Eight : CanRun(Path::Four) ? Path::Four : Path::One;
}

// `vx::trl::MsbToTbl` with its words taken by `path`, which the processor must run.
inline int32_t MsbToTbl(const uint8_t* line, int64_t available, int32_t* out, int32_t width, Path path) {
    if (width <= 0) return 0;
    if (!line) available = 0;
    const int32_t bytes = int32_t((int64_t(width) + 7) / 8);
    const int64_t whole = available < bytes ? available : bytes;
    // Words of 64 pixels that lie wholly inside the message and before the last byte of the
    // line.
    const int32_t words = int32_t(std::min<int64_t>(whole / 8, (bytes - 1) / 8));
    uint64_t last = 0; // the pixel before the word: 0 white, 1 black
    int32_t n = path == Path::Eight  ? WordsCompress(line, words, out, &last)
                : path == Path::Four ? WordsWide(line, words, out, &last)
                                     : Words(line, words, out, &last);
    int32_t i = words * 8;
    uint32_t colour = last ? 0xFF : 0; // 0 white, 0xFF black
    for (; i < bytes - 1; ++i) n = EmitByte(i < whole ? line[i] : 0, colour, i * 8 + 1, out, n);
    // The last byte may hold pixels beyond the width: keep only what lies within it.
    uint32_t v = ((i < whole ? line[i] : 0) ^ colour) & 0xFF;
    int32_t pos = i * 8 + 1;
    for (uint32_t k = 0; k < kTables.count[v]; ++k) {
        int32_t at = pos + kTables.offsets[v][k];
        if (at > width) break;
        out[n++] = at;
    }
    return n;
}

} // namespace vx::trl::words
