// Error diffusion of grey and colour lines to bilevel run tables or to a target palette.
// The bilevel kernel sends a random 3/8 to 6/8 of the error down and the rest right; the
// palette modes send half each way and bound what they carry.
#include <algorithm>
#include <climits>

#include "mark_colour.h"
#include "stage_util.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

// Spreads the rounding error of each pixel to its neighbours while reducing lines to two colours
// or to a small palette. Opening picks a mode from the depth of the source and the kind of target,
// and allocates only the rows that mode needs. An error row lives on between lines: it holds what
// the line above sent down and is rewritten pixel by pixel as the next line passes. Bilevel output
// is a table of change positions, palette output one index per pixel.
constexpr const char* kDiffuseModule = "diffuse";

enum Mode { kGreyRamp = 0, kGreyTable = 1, kToPalette8 = 2, kToPalette24 = 3, kPlanesBilevel = 4 };

// Everything reached from here belongs to the stage, including its own copies of both maps, and
// Free releases it. Rows have two spare cells because pixels are numbered from 1 and the last
// pixel still passes its error to the right.
struct DiffuseState {
    int32_t width;
    int32_t whiteOffset, blackOffset;
    int32_t* colourRow; // (width + 2) x 3
    int32_t* greyRow;   // width + 2
    int32_t* greyTable; // 256
    int32_t* values;    // width: the line's grey values (bilevel modes)
    SEL_CLOR* source;
    SEL_CLOR* target;
    int32_t mode;
    int32_t colours; // source colours used, at least 1
};

void Free(DiffuseState* c) {
    if (!c) return;
    RMM_Free(c->colourRow);
    RMM_Free(c->greyRow);
    RMM_Free(c->greyTable);
    RMM_Free(c->values);
    SEL_CLOR_Free(c->source);
    SEL_CLOR_Free(c->target);
    RMM_Free(c);
}

// The weights add up to 255, so after the shift white is 65025 >> 7 = 508, which sets the 0 to 508
// scale used by the modes without a ramp.
inline int32_t Grey(int32_t r, int32_t g, int32_t b) { return (29 * b + 150 * g + 76 * r) >> 7; }

inline uint8_t Byte(const Msg* m, int32_t x, uint8_t missing) {
    return uint32_t(x) < Length(m) ? m->data[x] : missing;
}

int32_t Bilevel(DiffuseState* c, Msg* const* in, Msg* out) {
    const int32_t w = c->width;
    auto* o = reinterpret_cast<int32_t*>(out->data);
    int32_t n = 0;
    if (w <= 0) {
        // An empty line still needs its end mark, width + 1 three times.
        o[0] = o[1] = o[2] = 1;
        out->length = 12;
        return 0;
    }
    int32_t r = LibraryRandom();
    int32_t k = 0;
    const bool ramp = c->mode == kGreyRamp;
    // The value of pure white: for a 256-colour ramp top is 255 and the bar 128.
    const int32_t top = ramp ? c->colours - 1 : 508;
    const int32_t half = ramp ? c->colours / 2 : 253; // above: white (pure pixels)
    int32_t* cell = c->greyRow;
    // The line's values first: pixels beyond the line are white, values beyond the colours
    // used the last colour.
    int32_t* val = c->values;
    if (c->mode == kPlanesBilevel) {
        const uint32_t n = std::min({Length(in[0]), Length(in[1]), Length(in[2]), uint32_t(w)});
        for (uint32_t i = 0; i < n; ++i) val[i] = Grey(in[0]->data[i], in[1]->data[i], in[2]->data[i]);
        for (int32_t i = int32_t(n); i < w; ++i) val[i] = 508;
    } else {
        const uint32_t n = std::min(Length(in[0]), uint32_t(w));
        const int32_t last = c->colours - 1;
        const uint8_t* s = n ? in[0]->data : nullptr;
        if (ramp) {
            for (uint32_t i = 0; i < n; ++i) val[i] = std::min<int32_t>(s[i], last);
        } else {
            for (uint32_t i = 0; i < n; ++i) val[i] = c->greyTable[std::min<int32_t>(s[i], last)];
        }
        const int32_t white = ramp ? last : c->greyTable[last];
        for (int32_t i = int32_t(n); i < w; ++i) val[i] = white;
    }
    // Black at or below the bar: n div 2 for a ramp, 253 on the 0..508 scale. The share
    // going right is carried in `right` and added to its cell only when the next pixel is
    // pure (a pure pixel takes no error and leaves its cell); positions are written on
    // every pixel and kept only at a change, so the output costs no branch.
    const int32_t bar = half;
    const int32_t blackOffset = c->blackOffset, whiteOffset = c->whiteOffset;
    int32_t right = 0;
    // Lines start as white, so one that begins black gets 1 as its first position.
    int32_t cur = 0; // 1 while the current colour is black
    for (int32_t x = 1; x <= w; ++x) {
        const int32_t v = val[x - 1];
        if (v == 0 || v == top) [[unlikely]] {
            cell[x] += right;
            right = 0;
            const int32_t isBlack = v <= bar;
            o[n] = x;
            // The position stays only if the colour changed; otherwise the next pixel overwrites
            // it. For white, white, black, black, white the table is 3, 5 and then the end mark 6,
            // 6, 6.
            n += isBlack ^ cur;
            cur = isBlack;
            continue;
        }
        const int32_t acc = cell[x] + right + v;
        const int32_t isBlack = acc <= bar;
        // At level 0 a black pixel carries all of acc and a white one acc less pure white: two
        // pixels of 200 on the 508 scale may give black with error 200, then white with a negative
        // error.
        const int32_t e = acc + (isBlack ? blackOffset : whiteOffset);
        o[n] = x;
        n += isBlack ^ cur;
        cur = isBlack;
        // One random number serves up to 14 pixels, each looking at two bits one place further on.
        if (++k > 13) [[unlikely]] {
            k = 0;
            r = LibraryRandom();
        }
        const int32_t weight = ((r >> k) & 3) + 3;
        const int32_t d = (weight * e) / 8;
        cell[x] = d;
        // Taking the rest by subtraction loses nothing to rounding: an error of 200 at weight 3
        // sends 75 down and 125 right.
        right = e - d;
    }
    cell[w + 1] += right;
    o[n++] = w + 1;
    o[n++] = w + 1;
    o[n++] = w + 1;
    out->length = uint32_t(n) * 4;
    return 0;
}

int32_t ToPalette(DiffuseState* c, Msg* const* in, Msg* out) {
    const SEL_CLOR* t = c->target;
    const int32_t bound = c->mode == kToPalette8 ? 512 : 128;
    const SEL_CLOR_Entry* src = c->source->entries;
    for (int32_t x = 1; x <= c->width; ++x) {
        int32_t rgb[3];
        if (c->mode == kToPalette24) {
            for (int i = 0; i < 3; ++i) rgb[i] = Byte(in[i], x - 1, 255);
        } else {
            // A missing byte reads as 255 and so lands on the last source colour.
            const int32_t v = std::min<int32_t>(Byte(in[0], x - 1, 255), c->colours - 1);
            if (src) rgb[0] = src[v].red, rgb[1] = src[v].green, rgb[2] = src[v].blue;
            else rgb[0] = rgb[1] = rgb[2] = v;
        }
        int32_t* cur = c->colourRow + 3 * x;
        int32_t a[3], q[3];
        for (int i = 0; i < 3; ++i) {
            a[i] = cur[i] + rgb[i];
            // The limited value is only for finding the table cell; the error further down is
            // taken from the full sum, so an overshoot is still passed on.
            q[i] = std::clamp(a[i], 0, 255);
        }
        const uint32_t index = t->lookupKind == 1 ? (q[0] >> 3) * 1024 + (q[1] >> 3) * 32 + (q[2] >> 3)
                                                  : (q[0] >> 4) * 256 + (q[1] >> 4) * 16 + (q[2] >> 4);
        const uint8_t chosen = t->lookup[index];
        out->data[x - 1] = chosen;
        const SEL_CLOR_Entry& e = t->entries[chosen];
        const int32_t entry[3] = {e.red, e.green, e.blue};
        int32_t* next = cur + 3;
        for (int i = 0; i < 3; ++i) {
            const int32_t err = a[i] - entry[i];
            // The cell is done for this line, so it now takes the share for the line below.
            cur[i] = err / 2;
            // The next cell still holds the share from the line above, so this one is added to it.
            // An error of -7 splits into -3 down and -4 right; the bound stops errors from piling
            // up where the palette has no near colour.
            next[i] = std::clamp(next[i] + err - err / 2, -bound, bound);
        }
    }
    return 0;
}

int32_t DiffuseProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<DiffuseState*>(context);
    if (message == ICL_MSG_CLOSE) {
        Free(c);
        return ICL_SendMsg(p, message);
    }
    if (message == ICL_MSG_START) {
        ICL_StartOutList(p);
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out || !out->data) return -1;
        // ToPalette does not set a length, so the one for index lines is set here; Bilevel sets
        // its own per line.
        out->length = uint32_t(std::max(c->width, 0));
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in[3] = {};
    Inputs(p, in, 3);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    if (c->mode == kToPalette8 || c->mode == kToPalette24) ToPalette(c, in, out);
    else Bilevel(c, in, out);
    return Send(p, self);
}

} // namespace

extern "C" int32_t iTRL_OpenDiffuse(PipeLine* p, int32_t width, SEL_CLOR* source, SEL_CLOR* target,
                                    int32_t level) {
    if (!p || !source) return -1;
    const bool bilevelTarget = !target || target->coloursUsed == 2;
    if (target && !bilevelTarget && target->bits > 8) return -1;
    // Keeps the buffer size 4 * width + 40 inside int32_t. A line has at most one change per pixel
    // plus three end entries of four bytes, so it fits.
    if (width > (INT32_MAX - 40) / 4) return -1;
    auto* c = NewContext<DiffuseState>(kDiffuseModule);
    if (!c) return -1;
    c->width = width;
    const size_t cells = size_t(std::max(width, 0)) + 2;
    const bool planes = source->allocBits >= 24 || source->bits >= 24;
    // With copies the caller may change or free its maps after opening.
    c->source = SEL_CLOR_Copy(source);
    c->target = target ? SEL_CLOR_Copy(target) : nullptr;
    bool ok = c->source && (!target || c->target);
    if (ok) {
        if (planes) c->mode = bilevelTarget ? kPlanesBilevel : kToPalette24;
        else if (!bilevelTarget) c->mode = kToPalette8;
        else c->mode = source->greyKind == 1 || source->greyKind == 2 ? kGreyRamp : kGreyTable;
        // At least 1, so that colours - 1 is always a valid index.
        c->colours = std::clamp(source->coloursUsed, 1, 256);
    }
    if (ok && !bilevelTarget) {
        // A lookup table that came with the copy is used as it is; one is built only where it is
        // missing.
        ok = (c->target->lookup || SEL_CLOR_Build15BitHistogram(c->target) == 0) && c->target->lookup &&
             c->target->entries && (c->target->lookupKind == 1 || c->target->lookupKind == 2);
        if (ok) c->colourRow = static_cast<int32_t*>(RMM_CallocName(cells * 3, sizeof(int32_t), kDiffuseModule, 0));
        ok = ok && c->colourRow;
    } else if (ok) {
        c->greyRow = static_cast<int32_t*>(RMM_CallocName(cells, sizeof(int32_t), kDiffuseModule, 0));
        c->values = static_cast<int32_t*>(RMM_CallocName(cells, sizeof(int32_t), kDiffuseModule, 0));
        ok = c->greyRow && c->values;
    }
    if (ok && c->mode == kGreyTable) {
        c->greyTable = static_cast<int32_t*>(RMM_CallocName(256, sizeof(int32_t), kDiffuseModule, 0));
        ok = c->greyTable != nullptr;
        const SEL_CLOR_Entry* e = c->source->entries;
        for (int32_t i = 0; ok && i < 256; ++i)
            c->greyTable[i] = e ? Grey(e[i].red, e[i].green, e[i].blue) : Grey(i, i, i);
    }
    if (!ok) {
        Free(c);
        return -1;
    }
    const int32_t L = std::clamp(level, -100000, 100000); // keeps 508 x L in range
    // A positive level adds error after black pixels and so lightens the result; a negative one
    // takes more away after white pixels and darkens it. On the 508 scale, 20 gives offsets -508
    // and 101, and -20 gives -609 and 0.
    if (c->mode == kGreyRamp) {
        const int32_t top = c->colours - 1;
        c->whiteOffset = L > 0 ? -top : -top + top * L / 100;
        c->blackOffset = L > 0 ? top * L / 100 : 0;
    } else if (c->mode == kGreyTable || c->mode == kPlanesBilevel) {
        c->whiteOffset = L > 0 ? -508 : -508 + 508 * L / 100;
        c->blackOffset = L > 0 ? 508 * L / 100 : 0;
    }
    const int32_t form = bilevelTarget ? TRL_TBL : TRL_8BIT;
    if (ICL_AddTransToPipe(p, DiffuseProc, c, 4 * std::max(width, 0) + 40, ICL_KIND_FILTER, form) != 0) {
        Free(c);
        return -1;
    }
    return 0;
}
