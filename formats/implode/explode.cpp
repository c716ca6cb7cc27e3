// The expansion of the PKWARE Data Compression Library's imploded streams, written from the
// format's published description: a two-byte header (literal coding, dictionary size), then
// LSB-first bits of tokens: a literal (8 raw bits, or a fixed prefix code in coded-literal
// mode) or a match (a length code with extra bits, then a distance code and its low bits).
// Prefix codes arrive with their bits inverted. A length of 519 ends the stream.
#include "implode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Code lengths as runs: low nibble the length, high nibble the run less one.
constexpr uint8_t kLiteralRuns[] = {
    11, 124, 8, 7, 28, 7, 188, 13, 76, 4, 10, 8, 12, 10, 12, 10, 8, 23, 8, 9, 7, 6, 7, 8, 7, 6, 55, 8, 23, 24, 12, 11, 7, 9,
    11, 12, 6, 7, 22, 5, 7, 24, 6, 11, 9, 6, 7, 22, 7, 11, 38, 7, 9, 8, 25, 11, 8, 11, 9, 12, 8, 12, 5, 38, 5, 38, 5, 11, 7,
    5, 6, 21, 6, 10, 53, 8, 7, 24, 10, 27, 44, 253, 253, 253, 252, 252, 252, 13, 12, 45, 12, 45, 12, 61, 12, 45, 44, 173};
constexpr uint8_t kLengthRuns[] = {2, 35, 36, 53, 38, 23};
constexpr uint8_t kDistanceRuns[] = {2, 20, 53, 230, 247, 151, 248};
// Length symbols: base and extra bits; symbol 0 is the most frequent length, 3.
constexpr uint16_t kLengthBase[16] = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
constexpr uint8_t kLengthExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr unsigned kEndLength = 519;
constexpr unsigned kMaxBits = 13;

struct Code {
    uint16_t count[kMaxBits + 1];
    uint16_t symbol[256];
};

// Canonical codes: shorter codes first, symbols in order within a length.
void build(Code& c, const uint8_t* runs, size_t n) {
    uint8_t length[256];
    unsigned symbols = 0;
    for (size_t i = 0; i < n; ++i)
        for (unsigned k = 0; k <= unsigned(runs[i] >> 4) && symbols < 256; ++k) length[symbols++] = runs[i] & 15;
    std::memset(c.count, 0, sizeof c.count);
    for (unsigned s = 0; s < symbols; ++s) ++c.count[length[s]];
    uint16_t offset[kMaxBits + 2] = {};
    for (unsigned l = 1; l <= kMaxBits; ++l) offset[l + 1] = uint16_t(offset[l] + c.count[l]);
    for (unsigned s = 0; s < symbols; ++s)
        if (length[s]) c.symbol[offset[length[s]]++] = uint16_t(s);
}

// The state kept in the caller's work buffer.
struct State {
    ExplodeRead read;
    ExplodeWrite write;
    void* param;
    unsigned inPos, inCount;
    uint32_t bits;
    unsigned bitCount;
    bool ended;      // the input gave no more bytes
    unsigned outPos;  // next byte in `out`; [0, kWindow) is the dictionary
    unsigned produced;
    unsigned char in[2048];
    unsigned char out[8192 + 520];
};
constexpr unsigned kWindow = 4096;
static_assert(sizeof(State) <= EXPLODE_WORK_SIZE, "the state lives in the caller's work buffer");

// Takes `n` bits (n <= 16); false once the input has run out.
bool need(State& s, unsigned n) {
    while (s.bitCount < n) {
        if (s.inPos == s.inCount) {
            if (s.ended) return false;
            unsigned size = sizeof s.in;
            const unsigned got = s.read(reinterpret_cast<char*>(s.in), &size, s.param);
            if (got == 0 || got > sizeof s.in) {
                s.ended = true;
                return false;
            }
            s.inPos = 0;
            s.inCount = got;
        }
        s.bits |= uint32_t(s.in[s.inPos++]) << s.bitCount;
        s.bitCount += 8;
    }
    return true;
}

bool take(State& s, unsigned n, unsigned* value) {
    if (n == 0) {
        *value = 0;
        return true;
    }
    if (!need(s, n)) return false;
    *value = s.bits & ((1u << n) - 1);
    s.bits >>= n;
    s.bitCount -= n;
    return true;
}

bool decode(State& s, const Code& c, unsigned* symbol) {
    int code = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= kMaxBits; ++len) {
        unsigned bit;
        if (!take(s, 1, &bit)) return false;
        code |= int(bit ^ 1);
        const int count = c.count[len];
        if (code - first < count) {
            *symbol = c.symbol[index + code - first];
            return true;
        }
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    return false;
}

void flush(State& s, unsigned upto) {
    if (upto <= kWindow) return;
    unsigned size = upto - kWindow;
    s.write(reinterpret_cast<char*>(s.out + kWindow), &size, s.param);
}

const Code& literals() {
    static const Code c = [] { Code k{}; build(k, kLiteralRuns, sizeof kLiteralRuns); return k; }();
    return c;
}
const Code& lengths() {
    static const Code c = [] { Code k{}; build(k, kLengthRuns, sizeof kLengthRuns); return k; }();
    return c;
}
const Code& distances() {
    static const Code c = [] { Code k{}; build(k, kDistanceRuns, sizeof kDistanceRuns); return k; }();
    return c;
}

} // namespace

extern "C" __attribute__((visibility("default"))) unsigned explode(ExplodeRead read, ExplodeWrite write, char* work,
                                                                   void* param) {
    if (!read || !write || !work) return EXPLODE_ABORT;
    State& s = *reinterpret_cast<State*>(work);
    std::memset(&s, 0, offsetof(State, in));
    s.read = read;
    s.write = write;
    s.param = param;
    s.outPos = kWindow;
    unsigned coded, dict;
    if (!take(s, 8, &coded) || !take(s, 8, &dict)) return EXPLODE_BAD_DATA;
    if (coded > 1) return EXPLODE_INVALID_MODE;
    if (dict < 4 || dict > 6) return EXPLODE_INVALID_DICTSIZE;
    for (;;) {
        unsigned flag;
        if (!take(s, 1, &flag)) break;
        if (flag) {
            unsigned sym, extra, dsym, low;
            if (!decode(s, lengths(), &sym) || !take(s, kLengthExtra[sym], &extra)) break;
            const unsigned len = kLengthBase[sym] + extra;
            if (len == kEndLength) {
                flush(s, s.outPos);
                return EXPLODE_OK;
            }
            const unsigned lowBits = len == 2 ? 2 : dict;
            if (!decode(s, distances(), &dsym) || !take(s, lowBits, &low)) break;
            const unsigned dist = (dsym << lowBits) + low + 1;
            if (dist > s.produced || dist > kWindow) {
                flush(s, s.outPos);
                return EXPLODE_BAD_DATA;
            }
            // Byte by byte: a match may overlap the bytes it makes.
            for (unsigned k = 0; k < len; ++k, ++s.outPos) s.out[s.outPos] = s.out[s.outPos - dist];
            s.produced += len;
        } else {
            unsigned byte;
            if (coded ? !decode(s, literals(), &byte) : !take(s, 8, &byte)) break;
            s.out[s.outPos++] = uint8_t(byte);
            ++s.produced;
        }
        if (s.outPos >= 2 * kWindow) {
            flush(s, s.outPos);
            std::memmove(s.out, s.out + s.outPos - kWindow, kWindow);
            s.outPos = kWindow;
        }
    }
    // The input ended before the end code: what was expanded is kept.
    flush(s, s.outPos);
    return EXPLODE_BAD_DATA;
}
