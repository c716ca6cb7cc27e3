// Coefficient MCUs to image lines: inverse transform, colour conversion and chroma
// replication into an MCU-row buffer, sent line by line when the row is complete. The
// eighth-scale form turns every 8 x 8 block into one pixel.
#include <algorithm>

#include "jpeg_common.h"
#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;
using namespace vx::mark::jpeg;

namespace vx::mark::jpeg {

namespace {
// Multipliers in 16.16 fixed point, for use with the shift by 16 in Idct8: 92682 / 65536 is
// 1.41421.
constexpr int32_t kR2 = 92682, kC2 = 121094, kC6a = 70936, kC6b = 171254;

// The AAN butterflies over 8 values `step` apart.
template <class T>
inline void Idct8(const T* in, int32_t step, int64_t* o) {
    // Widened to 64 bits first, so that neither the sums nor the products with a 17 or 18-bit
    // constant overflow on large coefficients.
    const int64_t d0 = in[0], d1 = in[step], d2 = in[2 * step], d3 = in[3 * step], d4 = in[4 * step],
                  d5 = in[5 * step], d6 = in[6 * step], d7 = in[7 * step];
    auto mul = [](int64_t v, int32_t c) { return (v * c) >> 16; };
    const int64_t e10 = d0 + d4, e11 = d0 - d4, e13 = d2 + d6;
    const int64_t e12 = mul(d2 - d6, kR2) - e13;
    const int64_t t0 = e10 + e13, t3 = e10 - e13, t1 = e11 + e12, t2 = e11 - e12;
    const int64_t z13 = d5 + d3, z10 = d5 - d3, z11 = d1 + d7, z12 = d1 - d7;
    const int64_t t7 = z11 + z13;
    const int64_t o11 = mul(z11 - z13, kR2);
    const int64_t z5 = mul(z10 + z12, kC2);
    const int64_t o10 = mul(z12, kC6a) - z5;
    const int64_t o12 = mul(z10, -kC6b) + z5;
    // Each of these three needs the one before it, so their order is fixed.
    const int64_t t6 = o12 - t7, t5 = o11 - t6, t4 = o10 + t5;
    o[0] = t0 + t7;
    o[7] = t0 - t7;
    o[1] = t1 + t6;
    o[6] = t1 - t6;
    o[2] = t2 + t5;
    o[5] = t2 - t5;
    // The signs swap here: the sum goes to output 4 and the difference to 3, unlike the three
    // pairs above.
    o[4] = t3 + t4;
    o[3] = t3 - t4;
}
} // namespace

// Rows first into 64-bit storage, then columns. Input carries a scale of 64, removed by the final
// shift: a lone DC of 640 gives 10 in all 64 outputs. Samples stay centred on 0; callers add the
// 128.
void InverseDCTScalar(const int32_t* in, int32_t* out) {
    int64_t rows[64], col[8];
    for (int32_t r = 0; r < 8; ++r) {
        const int32_t* row = in + 8 * r;
        // With only the first value set, the butterflies would give that value eight times, so
        // copying it is exact and saves the work.
        if (!(row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7])) {
            for (int32_t c = 0; c < 8; ++c) rows[8 * r + c] = row[0];
            continue;
        }
        Idct8(row, 1, rows + 8 * r);
    }
    for (int32_t c = 0; c < 8; ++c) {
        Idct8(rows + c, 8, col);
        for (int32_t r = 0; r < 8; ++r) {
            // Far outside the sample range only on bad data: keep it within 32 bits.
            const int64_t v = std::clamp<int64_t>(col[r] >> 6, -65536, 65536);
            out[8 * r + c] = int32_t(v);
        }
    }
}

} // namespace vx::mark::jpeg

namespace {

constexpr const char* kModule = "dct2mcu";

// One MCU row of output, reused for every row. The planes of a line lie side by side in one
// buffer, plane k starting at k * padded. `column` is the next MCU's place in the row and carries
// over between messages.
struct State {
    int32_t h[3], v[3];
    int32_t components, transform, mode;
    int32_t mcuWidth, mcuHeight; // of what goes out (an eighth with the switch)
    int32_t perRow, column;
    int32_t padded;
    int32_t lines;
    int32_t blocks;
    uint8_t** line; // lines x (padded x planes)
};

// Chooses the path in Mcu: grey, 11, 21 and 22 try McuToLines first, while the other two go
// straight to the code here.
enum { kModeOther = 0, kModeGrey = 1, kMode11 = 2, kMode21 = 3, kMode22 = 4, kModeEighth = 5 };

// Releases the line buffers but not the State itself, which the failure paths of the open function
// free separately.
void Free(State* s) {
    if (s->line)
        for (int32_t i = 0; i < s->lines; ++i) RMM_Free(s->line[i]);
    RMM_Free(s->line);
}

// The block's average, from its DC alone: the same shift by 6 as the full transform, still centred
// on 0.
inline int32_t Mean(const int32_t* b) { return b[0] >> 6; }

// Takes luma with its 128 already added but chroma centred on 0. That is why chroma gets 128 only
// when the planes are stored unconverted.
void Put(State& s, int32_t x, int32_t y, int32_t luma, int32_t cb, int32_t cr) {
    uint8_t* l = s.line[y];
    const int32_t w = s.padded;
    if (s.transform == 0) {
        l[x] = Clamp(luma);
        l[w + x] = Clamp(cb + 128);
        l[2 * w + x] = Clamp(cr + 128);
        return;
    }
    YCbCrToRGB(luma, cb, cr, l[x], l[w + x], l[2 * w + x]);
}

// Writes one MCU at the current column. Its blocks are the luma ones, left to right and top to
// bottom, then one Cb and one Cr.
void Mcu(State& s, const int32_t* in) {
    const int32_t x0 = s.column * s.mcuWidth;
    // A false return from McuToLines falls through to the general code below, which handles these
    // modes too.
    if (s.mode != kModeEighth && s.mode != kModeOther &&
        McuToLines(in, s.h[0], s.v[0], s.components, s.transform, s.line, x0, s.padded))
        return;
    int32_t samples[64];
    if (s.mode == kModeGrey) {
        InverseDCT(in, samples);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) s.line[y][x0 + x] = Clamp(samples[8 * y + x] + 128);
        return;
    }
    const int32_t lumaBlocks = s.h[0] * s.v[0];
    if (s.mode == kModeEighth) {
        if (s.components == 1) {
            s.line[0][x0] = Clamp(Mean(in) + 128);
            return;
        }
        const int32_t* cbBlock = in + 64 * lumaBlocks;
        const int32_t* crBlock = cbBlock + 64;
        int32_t cbs[64], crs[64];
        // With several luma blocks, one chroma block spans several output pixels, so its mean
        // alone would lose detail and it is transformed in full.
        const bool sub = lumaBlocks > 1;
        if (sub) {
            InverseDCT(cbBlock, cbs);
            InverseDCT(crBlock, crs);
        }
        for (int32_t by = 0; by < s.v[0]; ++by)
            for (int32_t bx = 0; bx < s.h[0]; ++bx) {
                const int32_t* b = in + 64 * (by * s.h[0] + bx);
                int32_t cb, cr;
                if (sub) {
                    // The chroma samples the block covers, averaged.
                    const int32_t w = 8 / s.h[0], h = 8 / s.v[0], x0c = bx * w, y0c = by * h;
                    // For 2 x 2 sampling w and h are 4: block bx 1, by 0 averages chroma columns 4
                    // to 7 of rows 0 to 3, 16 samples.
                    int32_t sb = 0, sr = 0;
                    for (int32_t y = 0; y < h; ++y)
                        for (int32_t x = 0; x < w; ++x) {
                            sb += cbs[(y0c + y) * 8 + x0c + x];
                            sr += crs[(y0c + y) * 8 + x0c + x];
                        }
                    cb = sb / (w * h);
                    cr = sr / (w * h);
                } else {
                    cb = Mean(cbBlock);
                    cr = Mean(crBlock);
                }
                Put(s, x0 + bx, by, Mean(b) + 128, cb, cr);
            }
        return;
    }
    int32_t cbs[64], crs[64];
    InverseDCT(in + 64 * lumaBlocks, cbs);
    InverseDCT(in + 64 * (lumaBlocks + 1), crs);
    const int32_t H = s.h[0], V = s.v[0];
    for (int32_t by = 0; by < V; ++by)
        for (int32_t bx = 0; bx < H; ++bx) {
            InverseDCT(in + 64 * (by * H + bx), samples);
            for (int32_t y = 0; y < 8; ++y) {
                const int32_t py = by * 8 + y, cy = py / V;
                for (int32_t x = 0; x < 8; ++x) {
                    // Replicates chroma by integer division: with H and V both 2, pixel px 13, py
                    // 10 takes chroma column 6 of row 5, index 46.
                    const int32_t px = bx * 8 + x, at = cy * 8 + px / H;
                    Put(s, x0 + px, py, samples[8 * y + x] + 128, cbs[at], crs[at]);
                }
            }
        }
}

// Sends every line of the buffer as one list with a message per plane. Lines have the padded
// width, which may exceed the width asked for.
int32_t SendRow(PipeLine* p, Trans* self, State& s) {
    const int32_t planes = s.components == 1 ? 1 : 3;
    for (int32_t y = 0; y < s.lines; ++y) {
        ICL_StartOutList(p);
        for (int32_t k = 0; k < planes; ++k) {
            Msg* m = ICL_GetNextOutMsg(p);
            if (!m) return -1;
            // The message only points into the State's buffer, which the next MCU row overwrites
            // and Free releases.
            m->owns = 0;
            m->data = s.line[y] + size_t(k) * s.padded;
            m->length = uint32_t(s.padded);
        }
        if (int32_t r = Send(p, self)) return r;
    }
    return 0;
}

int32_t McuProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<State*>(context);
    if (message == ICL_MSG_CLOSE) {
        Free(s);
        return Close(p, s);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartInList(p);
    while (Msg* m = ICL_GetNextInMsg(p)) {
        // A message too short for a whole MCU is skipped and takes no column.
        if (!m->data || m->length < uint32_t(s->blocks * kBlockBytes)) continue;
        // The entropy stage's buffers are 32-bit aligned blocks.
        if (!(p->mode & ICL_MODE_UNREAD)) Mcu(*s, reinterpret_cast<const int32_t*>(m->data));
        // Counted even when the mode bit skipped the decoding, so the same number of lines still
        // goes out.
        if (++s->column == s->perRow) {
            s->column = 0;
            if (int32_t r = SendRow(p, self, *s)) return r;
        }
    }
    return 0;
}

} // namespace

// Each sampling value packs the horizontal factor in its low 16 bits and the vertical above;
// `frame` holds the component count in its low byte and the transform in the next. Returns 0, or
// -1 with the State freed.
int32_t iTRL_OpenDCTtoMCU(PipeLine* p, uint32_t size, uint32_t sampling1, uint32_t sampling2, uint32_t sampling3,
                          uint32_t frame, int32_t deliverWidth, int32_t eighth) {
    (void)size;
    const int32_t components = int32_t(frame & 0xFF);
    // The width limit also keeps the rounding up and the padded width below within 32 bits.
    if (!p || (components != 1 && components != 3) || deliverWidth <= 0 || deliverWidth > (1 << 24)) return -1;
    auto* s = NewContext<State>(kModule);
    if (!s) return -1;
    const uint32_t pairs[3] = {sampling1, sampling2, sampling3};
    for (int32_t i = 0; i < 3; ++i) {
        s->h[i] = int32_t(pairs[i] & 0xFFFF);
        s->v[i] = int32_t(pairs[i] >> 16);
    }
    // A single component has one block per MCU whatever its factors say, so they are replaced
    // before the range check.
    if (components == 1) s->h[0] = s->v[0] = 1;
    // Chroma must be 1 x 1 because Mcu reads exactly one block each of Cb and Cr.
    if (s->h[0] < 1 || s->h[0] > 4 || s->v[0] < 1 || s->v[0] > 4 ||
        (components == 3 && (s->h[1] != 1 || s->v[1] != 1 || s->h[2] != 1 || s->v[2] != 1)))
        return RMM_Free(s), -1;
    s->components = components;
    s->transform = components == 3 ? int32_t((frame >> 8) & 0xFF) : 1;
    s->blocks = s->h[0] * s->v[0] + (components == 3 ? 2 : 0);
    // Tested first, so the eighth scale overrides the sampling modes.
    if (eighth) s->mode = kModeEighth;
    else if (components == 1) s->mode = kModeGrey;
    else if (s->h[0] == 1 && s->v[0] == 1) s->mode = kMode11;
    else if (s->h[0] == 2 && s->v[0] == 1) s->mode = kMode21;
    else if (s->h[0] == 2 && s->v[0] == 2) s->mode = kMode22;
    else s->mode = kModeOther;
    const int32_t div = eighth ? 8 : 1;
    s->mcuWidth = 8 * s->h[0] / div;
    s->mcuHeight = 8 * s->v[0] / div;
    // Rounded up to whole MCUs of the full-size image: width 100 with h 2 gives 115 / 16 = 7 MCUs,
    // so padded is 112, or 14 at an eighth.
    s->perRow = (deliverWidth + 8 * s->h[0] - 1) / (8 * s->h[0]);
    s->padded = s->perRow * s->mcuWidth;
    s->lines = s->mcuHeight;
    const int32_t planes = components == 1 ? 1 : 3;
    s->line = static_cast<uint8_t**>(RMM_CallocName(size_t(s->lines), sizeof(uint8_t*), kModule, 0));
    bool ok = s->line != nullptr;
    for (int32_t i = 0; ok && i < s->lines; ++i)
        ok = (s->line[i] = static_cast<uint8_t*>(RMM_CallocName(size_t(s->padded) * planes, 1, kModule, 0))) != nullptr;
    if (!ok) {
        Free(s);
        RMM_Free(s);
        return -1;
    }
    // Once added, the State lives until McuProc gets the close message; if adding fails it must be
    // freed here.
    if (ICL_AddTransToPipe(p, McuProc, s, 0, ICL_KIND_FILTER, components == 3 ? TRL_PLANES : TRL_8BIT) != 0) {
        Free(s);
        RMM_Free(s);
        return -1;
    }
    return 0;
}
