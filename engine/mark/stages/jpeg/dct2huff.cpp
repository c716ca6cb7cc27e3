// Quantised coefficient blocks to baseline JPEG entropy-coded data with the standard
// Huffman tables, one message per block; the end message flushes the bits and closes the
// image with FF D9. The markers before the data are the JFIF header writer's.
#include <algorithm>
#include <array>

#include "jpeg_common.h"
#include "jpeg_encode.h"
#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;
using namespace vx::mark::jpeg;

namespace {

constexpr const char* kModule = "dct2huff";
// The most one block can make: a DC code and 63 AC codes of 26 bits each, every byte
// stuffed, and the bits left from the block before.
constexpr int32_t kMessageBytes = 512;

// Zig-zag index of each natural position.
constexpr auto kZigzagIndex = [] {
    std::array<uint8_t, 64> index{};
    for (int32_t k = 0; k < 64; ++k) index[kZigzag[k]] = uint8_t(k);
    return index;
}();

struct Code {
    uint16_t code[256];
    uint8_t length[256]; // 0: no code
};

struct Component {
    int16_t predictor;
    const Code* dc;
    const Code* ac;
};

struct State {
    Code table[4]; // luminance DC, chrominance DC, luminance AC, chrominance AC
    Component comp[3];
    uint64_t acc; // pending bits in the low `bits` bits (fewer than 32)
    int32_t bits;
    uint8_t* out;
    int32_t pos;
};

// Canonical codes from the counts of each length.
void Build(Code& t, const uint8_t* counts, const uint8_t* symbols) {
    memset(&t, 0, sizeof t);
    uint32_t code = 0, k = 0;
    for (int32_t len = 1; len <= 16; ++len) {
        for (int32_t i = 0; i < counts[len - 1]; ++i, ++k) {
            t.code[symbols[k]] = uint16_t(code++);
            t.length[symbols[k]] = uint8_t(len);
        }
        code <<= 1;
    }
}

inline void Byte(State& s, uint8_t b) {
    s.out[s.pos++] = b;
    if (b == 0xFF) s.out[s.pos++] = 0;
}

// Bits leave most significant first, in 16-bit words, two words at a time; n is at most
// 27 and value holds no bits above n.
inline void Put(State& s, uint32_t value, int32_t n) {
    s.acc = s.acc << n | value;
    s.bits += n;
    if (s.bits < 32) return;
    s.bits -= 32;
    const uint32_t w = uint32_t(s.acc >> s.bits);
    const uint32_t x = ~w; // a byte 0xFF of w is a zero byte of x
    if (!((x - 0x01010101u) & ~x & 0x80808080u)) {
        uint8_t* o = s.out + s.pos;
        o[0] = uint8_t(w >> 24);
        o[1] = uint8_t(w >> 16);
        o[2] = uint8_t(w >> 8);
        o[3] = uint8_t(w);
        s.pos += 4;
        return;
    }
    for (int32_t shift = 24; shift >= 0; shift -= 8) Byte(s, uint8_t(w >> shift));
}

// The pending bits and zero bits to the end of their 16-bit word (a whole zero word when
// none are pending).
void Finish(State& s) {
    Put(s, 0, 16 - s.bits % 16);
    for (; s.bits >= 8; s.bits -= 8) Byte(s, uint8_t(s.acc >> (s.bits - 8)));
}

inline int32_t SizeOf(int32_t v) {
    const uint32_t m = uint32_t(v < 0 ? -v : v);
    return m ? 32 - __builtin_clz(m) : 0;
}

inline void Symbol(State& s, const Code& t, int32_t symbol, int32_t value, int32_t size) {
    // A negative value goes out as value - 1 in its low bits.
    const uint32_t extra = uint32_t(value < 0 ? value - 1 : value);
    Put(s, uint32_t(t.code[symbol]) << size | (extra & ((1u << size) - 1)), t.length[symbol] + size);
}

void Block(State& s, Component& c, const int32_t* coef) {
    // Baseline holds a DC difference to 11 bits and an AC value to 10: beyond that nothing
    // could be coded, so those are held at the limit and the predictor follows what is sent.
    const int32_t diff = std::clamp(coef[0] - int32_t(c.predictor), -2047, 2047);
    c.predictor = int16_t(c.predictor + diff);
    const int32_t ds = SizeOf(diff);
    Symbol(s, *c.dc, ds, diff, ds);
    // A bit for each AC value that is not zero, in zig-zag order; most are zero.
    uint64_t nonzero = 0;
    for (uint64_t natural = NonZeroMask(coef) & ~uint64_t(1); natural; natural &= natural - 1)
        nonzero |= uint64_t(1) << kZigzagIndex[__builtin_ctzll(natural)];
    const Code& ac = *c.ac;
    int32_t k = 0;
    while (nonzero) {
        const int32_t next = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        int32_t run = next - k - 1;
        for (; run >= 16; run -= 16) Put(s, ac.code[0xF0], ac.length[0xF0]); // sixteen zeros
        const int32_t v = std::clamp(coef[kZigzag[next]], -1023, 1023);
        const int32_t size = SizeOf(v);
        Symbol(s, ac, run * 16 + size, v, size);
        k = next;
    }
    if (k < 63) Put(s, ac.code[0], ac.length[0]); // end of block
}

int32_t Emit(PipeLine* p, Trans* self, State* s, Msg* o) {
    o->length = uint32_t(s->pos);
    s->pos = 0;
    return Send(p, self);
}

int32_t HuffProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<State*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, s);
    Trans* self = ICL_GetCurTrans(p);
    if (message == ICL_MSG_END) {
        ICL_StartOutList(p);
        Msg* o = ICL_GetNextOutMsg(p);
        if (!o || !o->data || o->capacity < kMessageBytes) return -1;
        s->out = o->data;
        s->pos = 0;
        // The pending bits, zero bits to the end of their 16-bit word, and the end of image.
        Finish(*s);
        s->out[s->pos++] = 0xFF;
        s->out[s->pos++] = 0xD9;
        if (int32_t r = Emit(p, self, s, o)) return r;
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) {
        if (Length(in) < kCoefficientBlockBytes) continue;
        // The transform stage's message buffers are allocated, so 32-bit aligned.
        const auto* coef = reinterpret_cast<const int32_t*>(in->data);
        Component& c = s->comp[coef[0] == 'Y' ? 0 : coef[0] == 'U' ? 1 : 2];
        ICL_StartOutList(p);
        Msg* o = ICL_GetNextOutMsg(p);
        if (!o || !o->data || o->capacity < kMessageBytes) return -1;
        s->out = o->data;
        s->pos = 0;
        Block(*s, c, coef + 1);
        if (int32_t r = Emit(p, self, s, o)) return r;
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenDCTtoHuffman(PipeLine* p) {
    if (!p) return -1;
    auto* s = NewContext<State>(kModule);
    if (!s) return -1;
    namespace k = vx::mark::hdr::jfif;
    Build(s->table[0], k::kDcLumCounts, k::kDcSymbols);
    Build(s->table[1], k::kDcChromCounts, k::kDcSymbols);
    Build(s->table[2], k::kAcLumCounts, k::kAcLumSymbols);
    Build(s->table[3], k::kAcChromCounts, k::kAcChromSymbols);
    s->comp[0] = {0, &s->table[0], &s->table[2]};
    s->comp[1] = s->comp[2] = {0, &s->table[1], &s->table[3]};
    return AddNode(p, HuffProc, s, kMessageBytes, ICL_KIND_FILTER, TRL_MSB);
}
