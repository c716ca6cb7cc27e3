// Interleaved colour pixels to three planes and back, and a line holding three planes to
// separate planes and back.
#include <algorithm>

#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Each stage is an opener that checks its arguments, fills a context and adds a node, and a
// procedure that gets this context back with each message. The procedures hand the context to
// Close on the close message, pass other non-data messages on, and for data take the input, fill
// output messages and send them. Contexts are set up once at open and then only read, except for
// the line counter used for halving. Where a procedure writes into pipe buffers, the size its
// opener gives AddNode must cover the longest line it writes.
constexpr const char* kRgbtobpModule = "rgbtobp";

// The top bits are repeated below so that the range ends at 255: 31 gives 248 + 7 = 255, and 16
// gives 128 + 4 = 132.
inline uint8_t Expand5(uint32_t v) { return uint8_t(v * 8 + v / 4); }
// Same idea for six bits: 63 gives 252 + 3 = 255, and 32 gives 128 + 2 = 130.
inline uint8_t Expand6(uint32_t v) { return uint8_t(v * 4 + v / 16); }

struct ToPlanesState {
    int32_t order;        // 1 red first, 2 blue first
    int32_t skip;         // bytes after each pixel
    int32_t kind;         // 15: 16-bit words, 24: byte triplets
    // Bytes from one pixel taken to the next: 3 for 24-bit input, 6 when halving, which passes
    // over every second pixel.
    int32_t step;
    // Bytes in a full input line, counted before halving.
    int32_t expected;
    int32_t outWidth;
    int32_t format;
    int32_t halving;
    // Data messages seen so far; counted only when halving.
    int32_t lines;
};

int32_t ToPlanesProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<ToPlanesState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    // The count is tested before it goes up, so the first line is kept, the second dropped, and so
    // on. A dropped line returns 0 and sends nothing.
    if (c->halving && (c->lines++ & 1)) return 0;
    Msg* in = FirstIn(p);
    const int64_t len = Length(in);
    // A full line gives outWidth pixels, a shorter one only the whole steps it holds. With width
    // 5, 24 bits and halving, 15 bytes give 3 pixels, read at 0, 6 and 12, while 14 bytes give 14
    // / 6 = 2. Testing for the full line first keeps the last pixel of an odd width, which has no
    // full step after it.
    const int64_t pixels = len >= c->expected ? c->outWidth : len / c->step;
    if (pixels > c->outWidth) return 0;
    ICL_StartOutList(p);
    Msg* m[3];
    for (auto& x : m)
        if (!(x = ICL_GetNextOutMsg(p)) || !x->data) return -1;
    uint8_t *r = m[0]->data, *g = m[1]->data, *b = m[2]->data;
    const uint8_t* s = in ? in->data : nullptr;
    // This format family holds 16-bit words as 5-6-5 bits. The opener gives it order 2, so it
    // reaches its own branch below.
    const bool pcx = (c->format & ~0xFF) == 3072;
    // The record's fields in locals: the byte stores below could otherwise change them.
    const int32_t kind = c->kind, order = c->order, step = c->step;
    if (kind != 15) {
        // Three bytes a pixel, one loop for each order.
        if (order == 1)
            for (int64_t k = 0; k < pixels; ++k, s += step) r[k] = s[0], g[k] = s[1], b[k] = s[2];
        else
            for (int64_t k = 0; k < pixels; ++k, s += step) b[k] = s[0], g[k] = s[1], r[k] = s[2];
    } else {
        for (int64_t k = 0; k < pixels; ++k, s += step) {
            // Built from single bytes, low byte first, so neither alignment nor the machine's byte
            // order matters. The word 0x7C00 becomes full blue with order 1 and full red in the
            // 5-5-5 branch of order 2.
            const uint32_t w = uint32_t(s[0]) | uint32_t(s[1]) << 8;
            if (order == 1) {
                r[k] = Expand5(w & 31);
                g[k] = Expand5((w >> 5) & 31);
                b[k] = Expand5((w >> 10) & 31);
            } else if (pcx) {
                r[k] = Expand5(w >> 11);
                g[k] = Expand6((w >> 5) & 63);
                b[k] = Expand5(w & 31);
            } else {
                r[k] = Expand5((w >> 10) & 31);
                g[k] = Expand5((w >> 5) & 31);
                b[k] = Expand5(w & 31);
            }
        }
    }
    for (auto* x : m) x->length = uint32_t(pixels);
    return Send(p, self);
}

struct ToRgbState {
    int32_t width, order;
};

// Byte i of a plane, 255 where the plane is shorter.
inline uint8_t At(const Msg* m, int32_t i) { return uint32_t(i) < Length(m) ? m->data[i] : 255; }

int32_t ToRgbProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<ToRgbState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in[3] = {};
    Inputs(p, in, 3);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    uint8_t* o = out->data;
    const Msg* first = c->order == 1 ? in[0] : in[2];
    const Msg* last = c->order == 1 ? in[2] : in[0];
    // Up to here all three planes have data, so the first loop can read without a test per byte.
    // With plane lengths 5, 5 and 3 and width 6, three pixels are copied there; the second loop
    // fills in 255 for the short plane in the next two and makes the last one white.
    const int32_t whole = int32_t(std::min({Length(in[0]), Length(in[1]), Length(in[2]), uint32_t(c->width)}));
    int32_t i = 0;
    if (first && in[1] && last)
        for (; i < whole; ++i, o += 3) {
            o[0] = first->data[i];
            o[1] = in[1]->data[i];
            o[2] = last->data[i];
        }
    for (; i < c->width; ++i, o += 3) {
        o[0] = At(first, i);
        o[1] = At(in[1], i);
        o[2] = At(last, i);
    }
    // The line is sent at full width however short the planes were.
    out->length = uint32_t(c->width) * 3;
    return Send(p, self);
}

struct LineToPlanesState {
    // stride is the distance between plane starts in the line, planeLength the most that is sent
    // of each plane.
    int32_t order, stride, planeLength;
};

int32_t LineToPlanesProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<LineToPlanesState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    const int64_t len = Length(in);
    ICL_StartOutList(p);
    for (int32_t k = 0; k < 3; ++k) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        // With stride 100, planeLength 90 and a line of 150 bytes, the planes get 90, 50 and 0
        // bytes; the third would start at 200, so its data is null and its negative remainder is
        // raised to 0.
        const int64_t at = int64_t(k) * c->stride;
        // Nothing is copied: the outputs point into the input line, whose message keeps the bytes.
        out->owns = 0;
        out->data = at < len ? in->data + at : nullptr;
        // Only what the line holds.
        out->length = uint32_t(std::clamp<int64_t>(std::min<int64_t>(c->planeLength, len - at), 0, INT32_MAX));
    }
    return Send(p, self);
}

struct PlanesToLineState {
    int32_t width, lineBytes;
};

int32_t PlanesToLineProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<PlanesToLineState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in[3] = {};
    Inputs(p, in, 3);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    for (int32_t k = 0; k < 3; ++k) {
        // Planes lie one after another, width bytes apart. With width 4, a second plane of 3 bytes
        // fills bytes 4 to 6 and byte 7 becomes 255.
        uint8_t* o = out->data + int64_t(k) * c->width;
        const int32_t have = int32_t(std::min<uint32_t>(Length(in[k]), uint32_t(c->width)));
        // The test also keeps the message of an absent plane from being read.
        if (have) memcpy(o, in[k]->data, size_t(have));
        memset(o + have, 255, size_t(c->width - have));
    }
    out->length = uint32_t(c->lineBytes);
    return Send(p, self);
}

} // namespace

int32_t iTRL_OpenRGBtoBitPlanes(PipeLine* p, int32_t bits, int32_t width, int32_t format, int32_t halving) {
    if (!p || (bits != 15 && bits != 16 && bits != 24 && bits != 32) || width < 1 || width > 64 * 1024 * 1024)
        return -1;
    auto* c = NewContext<ToPlanesState>(kRgbtobpModule);
    if (!c) return -1;
    // The low eight bits of the format do not affect the byte order; the families listed here are
    // blue first.
    switch (format & ~0xFF) {
    case 3072: case 8448: case 11264: case 11520: case 13568: c->order = 2; break;
    default: c->order = 1; break;
    }
    const int32_t bpp = bits <= 16 ? 2 : bits == 24 ? 3 : 4;
    c->kind = bits <= 16 ? 15 : 24;
    c->skip = bits == 32 ? 1 : 0;
    c->halving = halving ? 1 : 0;
    c->step = bpp * (c->halving ? 2 : 1);
    c->expected = width * bpp;
    // Rounded up because the first pixel of each pair is the one kept: 5 becomes 3.
    c->outWidth = c->halving ? (width + 1) / 2 : width;
    c->format = format;
    return AddNode(p, ToPlanesProc, c, c->outWidth + 10, ICL_KIND_FILTER, TRL_PLANES);
}

int32_t iTRL_OpenBitPlanestoRGB(PipeLine* p, int32_t width, int32_t order) {
    if (!p || width < 0 || width > 64 * 1024 * 1024) return -1;
    auto* c = NewContext<ToRgbState>(kRgbtobpModule);
    if (!c) return -1;
    c->width = width;
    // Values other than 1 all mean blue first.
    c->order = order == 1 ? 1 : 2;
    return AddNode(p, ToRgbProc, c, 3 * width + 30, ICL_KIND_FILTER, TRL_RGB);
}

int32_t iTRL_OpenLineRGBtoPlanes(PipeLine* p, int32_t stride, int32_t planeLength, int32_t order) {
    if (!p || stride < 0 || planeLength < 0) return -1;
    auto* c = NewContext<LineToPlanesState>(kRgbtobpModule);
    if (!c) return -1;
    c->order = order;
    c->stride = stride;
    c->planeLength = planeLength;
    // No buffer space is asked for, since the outputs point into the input line.
    return AddNode(p, LineToPlanesProc, c, 0, ICL_KIND_FILTER, TRL_PLANES);
}

int32_t iTRL_OpenPlanesToLineRGB(PipeLine* p, int32_t width) {
    // Three planes must fit the 128000-byte buffer requested below, so the widest line is 42666
    // pixels. The product is taken in 64 bits so that a large width cannot wrap past the test.
    if (!p || width < 0 || int64_t(width) * 3 > 128000) return -1;
    auto* c = NewContext<PlanesToLineState>(kRgbtobpModule);
    if (!c) return -1;
    c->width = width;
    c->lineBytes = 3 * width;
    return AddNode(p, PlanesToLineProc, c, 128000, ICL_KIND_FILTER, TRL_RGB);
}
