// PNG line filters undone on an inflated byte stream cut into lines, with the seven passes
// of Adam7 interlacing; other modes only cut the stream into lines.
#include <algorithm>
#include <cstdlib>

#include "mark_stages.h"
#include "stage_util.h"
#include "vx/stubs.h"

using namespace vx::mark;

namespace {

// Cuts a byte stream that arrives in messages of any size into lines, sends each as one message
// and undoes the PNG filter where lines carry one. iTRL_OpenFilterLine checks the sizes and builds
// the state; FilterProc then takes a filter byte and a line in turn, and Unfilter decodes against
// the line above. With interlacing, SetPass supplies the line size and row count of each pass. The
// state outlives a message, so a cut may fall anywhere.
constexpr const char* kModule = "fltrline";
constexpr int64_t kMaxLine = 128000;

struct FilterState {
    int32_t passBytes;   // line bytes of the current pass
    int32_t lineBytes;   // of a full line
    int32_t gathered;    // bytes of the current line collected in `line`
    int32_t bpp;         // filter bytes per pixel
    int32_t bits;
    int32_t filtered;    // filter bytes precede the lines
    int32_t interlaced;
    int32_t type;        // filter of the current line
    int32_t expectType;
    int32_t row;         // within the pass
    int32_t passLines;
    int32_t pass;
    int32_t length, width;
    // No pass has longer lines than the full image, so all three buffers are sized once from
    // lineBytes.
    uint8_t* line;       // a line gathered across messages
    uint8_t* cur;        // the decoded line
    uint8_t* prev;       // the line above
};

// Settles on the current pass or the next one with pixels, as PNG stores nothing, not even filter
// bytes, for an empty pass. A 5 by 5 image of 8 bits gives lines of 1, 1, 2, 1, 3, 2 and 5 bytes
// in 1, 1, 1, 2, 1, 3 and 2 rows, 25 bytes in all.
void SetPass(FilterState& s) {
    const int64_t w = s.width, h = s.length, n = s.bits;
    for (; s.pass <= 7; ++s.pass) {
        int64_t bytes = 0, lines = 0;
        switch (s.pass) {
        case 1: bytes = ((w + 7) / 8 * n + 7) / 8; lines = (h + 7) / 8; break;
        case 2: bytes = ((w + 3) / 8 * n + 7) / 8; lines = (h + 7) / 8; break;
        case 3: bytes = ((w + 3) / 4 * n + 7) / 8; lines = (h + 3) / 8; break;
        case 4: bytes = ((w + 1) / 4 * n + 7) / 8; lines = (h + 3) / 4; break;
        case 5: bytes = ((w + 1) / 2 * n + 7) / 8; lines = (h + 1) / 4; break;
        case 6: bytes = (w / 2 * n + 7) / 8; lines = (h + 1) / 2; break;
        default: bytes = s.lineBytes; lines = h / 2; break;
        }
        s.passBytes = int32_t(bytes);
        s.passLines = int32_t(lines);
        s.row = 0;
        if ((bytes && lines) || s.pass == 7) return;
    }
    // Data after the last pass keeps the sizes of pass 7.
    s.pass = 7;
}

// Runs left to right because out[i - bpp] must already be decoded; sums wrap to 8 bits.
void Unfilter(const FilterState& s, const uint8_t* raw, uint8_t* out, const uint8_t* up) {
    const int32_t n = s.passBytes, bpp = s.bpp;
    switch (s.type) {
    case 1:
        for (int32_t i = 0; i < n; ++i) out[i] = uint8_t(raw[i] + (i >= bpp ? out[i - bpp] : 0));
        break;
    case 2:
        for (int32_t i = 0; i < n; ++i) out[i] = uint8_t(raw[i] + up[i]);
        break;
    case 3:
        for (int32_t i = 0; i < n; ++i) out[i] = uint8_t(raw[i] + ((i >= bpp ? out[i - bpp] : 0) + up[i]) / 2);
        break;
    case 4:
        for (int32_t i = 0; i < n; ++i) {
            // With a = 10, b = 20 and c = 15 the distances are 5, 5 and 0, so c is added; ties go
            // to a, then b.
            const int a = i >= bpp ? out[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
            const int pa = abs(b - c), pb = abs(a - c), pc = abs(a + b - 2 * c);
            out[i] = uint8_t(raw[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
        }
        break;
    }
}

int32_t SendLine(PipeLine* p, Trans* self, const uint8_t* data, int32_t n) {
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = const_cast<uint8_t*>(data);
    out->length = uint32_t(n);
    return Send(p, self);
}

int32_t FilterProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<FilterState*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(s->line);
        RMM_Free(s->cur);
        RMM_Free(s->prev);
        return Close(p, s);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    const uint8_t* d = Length(in) ? in->data : nullptr;
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    int32_t i = 0;
    while (i < n) {
        if (s->filtered && s->expectType) {
            s->type = d[i++];
            s->expectType = 0;
            continue;
        }
        const uint8_t* raw;
        const int32_t want = s->passBytes;
        // With unfiltered 10-byte lines, a 25-byte message gives two lines in place and leaves 5
        // bytes gathered for the next message.
        if (!s->gathered && n - i >= want) {
            raw = d + i;
            i += want;
        } else {
            const int32_t take = std::min(want - s->gathered, n - i);
            memcpy(s->line + s->gathered, d + i, size_t(take));
            s->gathered += take;
            i += take;
            if (s->gathered < want) break;
            raw = s->line;
            s->gathered = 0;
        }
        int32_t r;
        if (s->filtered && s->type >= 1 && s->type <= 4) {
            // The first row of a pass has no line above, but `prev` may still hold the pass
            // before.
            if (s->row == 0) memset(s->prev, 0, size_t(want));
            Unfilter(*s, raw, s->cur, s->prev);
            r = SendLine(p, self, s->cur, want);
            std::swap(s->cur, s->prev);
        } else {
            r = SendLine(p, self, raw, want);
            // The line above for the next line's filter, when it needs one.
            if (s->filtered && (i >= n || (d[i] >= 2 && d[i] <= 4))) memcpy(s->prev, raw, size_t(want));
        }
        if (s->filtered) {
            s->expectType = 1;
            if (++s->row >= s->passLines && s->interlaced) {
                ++s->pass;
                SetPass(*s);
            } else if (!s->interlaced) {
                // Without passes it only matters whether a line is the first, so the count stays
                // at 1.
                s->row = 1;
            }
        }
        // A failed send is reported, not swallowed.
        if (r) return r;
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenFilterLine(PipeLine* p, int32_t length, int32_t pixels, int32_t bits, int32_t interlace,
                            int32_t mode) {
    switch (bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: case 48: case 64: break;
    default: return -1;
    }
    // Rounds up to whole bytes: 10 pixels of 1 bit give (7 + 10) * 1 / 8 = 2.
    const int64_t lineBytes = ((7 / bits) + int64_t(pixels)) * bits / 8;
    if (pixels <= 0 || lineBytes <= 0 || lineBytes > kMaxLine) return -1;
    auto* s = NewContext<FilterState>(kModule);
    if (!s) return -1;
    s->lineBytes = s->passBytes = int32_t(lineBytes);
    s->bits = bits;
    s->bpp = std::max(1, (bits + 7) / 8);
    s->filtered = mode == 0 || mode == 2;
    s->expectType = 1;
    s->interlaced = interlace == 1 && s->filtered;
    s->length = std::max(length, 0);
    s->width = pixels;
    s->passLines = INT32_MAX;
    const size_t size = size_t(lineBytes) + 16;
    s->line = static_cast<uint8_t*>(RMM_AllocName(size, 1, kModule, 0));
    s->cur = static_cast<uint8_t*>(RMM_CallocName(1, size, kModule, 0));
    s->prev = static_cast<uint8_t*>(RMM_CallocName(1, size, kModule, 0));
    if (s->interlaced) {
        s->pass = 1;
        SetPass(*s);
    }
    const int32_t form = bits == 8 ? TRL_8BIT : bits == 24 ? TRL_RGB : CurrentForm(p);
    // Once the node is added, FilterProc frees the buffers at close; until then they are freed
    // here.
    if (!s->line || !s->cur || !s->prev || !p || ICL_AddTransToPipe(p, FilterProc, s, 0, ICL_KIND_FILTER, form) != 0) {
        RMM_Free(s->line);
        RMM_Free(s->cur);
        RMM_Free(s->prev);
        RMM_Free(s);
        return -1;
    }
    return 0;
}
