// Clip stages: a rectangle out of run-table lines and out of byte lines (8-bit, planes,
// RGB), the tail of each line, the dead end that closes an observing branch, and the
// exclusive or of two run-table lines.
#include "clip.h"

#include <algorithm>

#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

constexpr const char* kClipModule = "clip";
constexpr int32_t kOpenEnd = 0x7FFFFFFF;
constexpr int32_t kMaxColumns = 500000;
constexpr int32_t kTblMsgSize = 256000;

constexpr uint32_t kRunTableClip = 0x434C4950;
constexpr uint32_t kByteLineClip = 0x434C4938;

struct ClipState {
    uint32_t tag;         // kRunTableClip or kByteLineClip
    int32_t left, right;  // run tables: 1-based; byte lines: 0-based
    int32_t top, bottom;  // bottom is one past the last line
    int32_t clipWidth;
    int32_t index;
    int32_t imageLength, imageWidth;
    int32_t clipHeight;
    int32_t fill;
    int32_t openEnded;
    int32_t horizontal;
    int32_t planes;       // byte lines: messages per line
    int32_t white[4];     // the made-up white line when lines pass as pointers
    int32_t received;     // lines the input gave
    uint8_t* lines;       // byte lines: a line for each message, where one is made up or cut
};

// Bytes of made-up lines after the input ended beyond those it gave: a page's claimed
// length is no promise, and a few coded bytes claiming a page of billions of pixels must
// not make them all. A container holds up to 1023 such pages, each made up in turn.
constexpr int64_t kMadeUpBytes = int64_t(8) << 20;
// Lines cost a message each however narrow: a narrow page is bounded by their count.
constexpr int64_t kMadeUpLines = 4096;

// The line before which the lines made up after the input's end stop.
int32_t MadeUpEnd(const ClipState* c, int64_t lineBytes) {
    const int64_t room = std::max<int64_t>(c->received, std::min(kMadeUpLines, kMadeUpBytes / std::max<int64_t>(lineBytes, 1)));
    return int32_t(std::min<int64_t>(c->bottom, int64_t(c->index) + room));
}

// Shortens an over-wide rectangle, writing the new right edge back; the clip width.
int32_t PrepareRect(RSL_Rect* r) {
    if (int64_t(r->lastPixel) - r->firstPixel > kMaxColumns - 1) r->lastPixel = r->firstPixel + kMaxColumns - 1;
    return int32_t(std::max<int64_t>(int64_t(r->lastPixel) - r->firstPixel + 1, 0));
}

void SetRows(ClipState* c, const RSL_Rect* r, int32_t length) {
    c->top = r->firstLine;
    c->openEnded = r->lastLine == kOpenEnd;
    if (c->openEnded) {
        c->bottom = c->clipHeight = c->imageLength = kOpenEnd;
    } else {
        c->bottom = int32_t(std::min<int64_t>(int64_t(r->lastLine) + 1, kOpenEnd));
        c->clipHeight = int32_t(std::clamp<int64_t>(int64_t(r->lastLine) - r->firstLine + 1, 0, kOpenEnd));
        c->imageLength = length;
    }
}

// --- run tables -------------------------------------------------------------------------

int32_t SendWhite(PipeLine* p, Trans* self, ClipState* c) {
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    const int32_t t = c->clipWidth + 1;
    if (out->owns && out->capacity >= 16) {
        auto* e = reinterpret_cast<int32_t*>(out->data);
        e[0] = e[1] = e[2] = e[3] = t;
    } else {
        c->white[0] = c->white[1] = c->white[2] = c->white[3] = t;
        out->owns = 0;
        out->data = reinterpret_cast<uint8_t*>(c->white);
    }
    out->length = 16;
    return Send(p, self);
}

// Clips one run-table line into `o` (room for `room` entries); the entries written.
int32_t ClipLine(const ClipState* c, const int32_t* e, int32_t n, int32_t* o, int32_t room) {
    const int32_t L = c->left, R = c->right, x0 = L - 1, W = c->imageWidth;
    room -= 4; // the terminators
    int32_t k = 0, m = 0;
    if (L >= 1)
        while (k < n && e[k] < L) ++k;
    if ((k & 1) && k < n) {
        if (e[k] > L)
            o[m++] = 1;
        else if (e[k] == L)
            ++k;
    }
    while (k < n && e[k] <= R && m < room) o[m++] = e[k++] - x0;
    if (R > W && m >= 2) {
        int32_t T = n ? e[n - 1] : W + 1;
        for (int32_t i = 0; i + 1 < n; ++i)
            if (e[i] >= e[i + 1]) {
                T = e[i];
                break;
            }
        const int32_t end = T - x0;
        while (m > 0 && o[m - 1] == end) --m;
        if (m & 1) o[m++] = end;
    }
    for (int32_t i = 0; i < 4; ++i) o[m + i] = c->clipWidth + 1;
    return m;
}

int32_t ClipProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<ClipState*>(context);
    Trans* self = ICL_GetCurTrans(p);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message == ICL_MSG_END) {
        for (; c->top < 0 && c->top < c->bottom; ++c->top)
            if (int32_t r = SendWhite(p, self, c)) return r;
        if (c->index < c->top) c->index = c->top;
        if (!c->openEnded)
            for (const int32_t end = MadeUpEnd(c, c->clipWidth / 8 + 16); c->index < end; ++c->index)
                if (int32_t r = SendWhite(p, self, c)) return r;
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ++c->received;
    for (; c->top < 0 && c->top < c->bottom; ++c->top)
        if (int32_t r = SendWhite(p, self, c)) return r;
    if (c->index < c->top) {
        ++c->index;
        return 0;
    }
    if (c->index >= c->imageLength)
        for (; c->index < c->bottom; ++c->index)
            if (int32_t r = SendWhite(p, self, c)) return r;
    if (c->index >= c->bottom) return ICL_END;
    ++c->index;
    Msg* in = FirstIn(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    if (!c->horizontal) {
        out->owns = 0;
        out->data = in ? in->data : nullptr;
        out->length = Length(in);
        return Send(p, self);
    }
    const int32_t n = int32_t(Length(in) / 4);
    auto* o = reinterpret_cast<int32_t*>(out->data);
    const int32_t m = ClipLine(c, n ? reinterpret_cast<const int32_t*>(in->data) : nullptr, n, o,
                               out->capacity / 4);
    out->length = uint32_t(m + 4) * 4;
    return Send(p, self);
}

// --- byte lines ------------------------------------------------------------------------

// A byte line's own room: message i's line (the node's messages have no buffers).
uint8_t* OwnLine(const ClipState* c, int32_t i) { return c->lines + size_t(i) * size_t(c->clipWidth); }

int32_t SendFill(PipeLine* p, Trans* self, ClipState* c) {
    ICL_StartOutList(p);
    for (int32_t i = 0; i < c->planes; ++i) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        out->owns = 0;
        out->data = OwnLine(c, i);
        memset(out->data, c->fill, size_t(c->clipWidth));
        out->length = uint32_t(c->clipWidth);
    }
    return Send(p, self);
}

void ClipBytes(const ClipState* c, const Msg* in, uint8_t* o) {
    const int32_t cw = c->clipWidth, x0 = c->left;
    const int64_t avail = std::min<int64_t>(Length(in), c->imageWidth);
    const uint8_t* src = in ? in->data : nullptr;
    int64_t at = 0;
    if (x0 < 1) {
        const int64_t pad = std::min<int64_t>(-int64_t(x0), cw);
        memset(o, c->fill, size_t(pad));
        at = pad;
        const int64_t take = std::clamp<int64_t>(std::min<int64_t>(int64_t(cw) + x0, avail), 0, cw - at);
        if (take) memcpy(o + at, src, size_t(take));
        at += take;
    } else {
        const int64_t take = std::clamp<int64_t>(std::min<int64_t>(cw, avail - x0), 0, cw);
        if (take) memcpy(o, src + x0, size_t(take));
        at = take;
    }
    if (at < cw) memset(o + at, c->fill, size_t(cw - at));
}

int32_t Clip8Proc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<ClipState*>(context);
    Trans* self = ICL_GetCurTrans(p);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c->lines);
        return Close(p, c);
    }
    if (message == ICL_MSG_END) {
        for (; c->top < 0 && c->top < c->bottom; ++c->top)
            if (int32_t r = SendFill(p, self, c)) return r;
        if (c->index < c->top) c->index = c->top;
        if (!c->openEnded)
            for (const int32_t end = MadeUpEnd(c, int64_t(c->clipWidth) * c->planes); c->index < end; ++c->index)
                if (int32_t r = SendFill(p, self, c)) return r;
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ++c->received;
    for (; c->top < 0 && c->top < c->bottom; ++c->top)
        if (int32_t r = SendFill(p, self, c)) return r;
    if (c->index < c->top) {
        ++c->index;
        return 0;
    }
    if (c->index >= c->imageLength)
        for (; c->index < c->bottom; ++c->index)
            if (int32_t r = SendFill(p, self, c)) return r;
    if (c->index >= c->bottom) return ICL_END;
    ++c->index;
    Msg* in[3] = {};
    const int32_t n = Inputs(p, in, 3);
    ICL_StartOutList(p);
    for (int32_t i = 0; i < std::max(n, 1); ++i) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        out->owns = 0;
        // A line that begins at the clip's left edge and reaches its right goes on as it is.
        if (c->left == 0 && in[i] && in[i]->data && Length(in[i]) >= uint32_t(c->clipWidth) &&
            c->imageWidth >= c->clipWidth) {
            out->data = in[i]->data;
        } else {
            out->data = OwnLine(c, i);
            ClipBytes(c, in[i], out->data);
        }
        out->length = uint32_t(c->clipWidth);
    }
    return Send(p, self);
}

// --- tail, dead end ----------------------------------------------------------------------

struct RightState {
    int32_t cut;
};

int32_t ClipRightProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<RightState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in[3] = {};
    const int32_t n = Inputs(p, in, 3);
    ICL_StartOutList(p);
    for (int32_t i = 0; i < n; ++i) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        const int64_t left = int64_t(Length(in[i])) - c->cut;
        out->owns = 0;
        out->data = in[i]->data;
        out->length = left > 0 ? uint32_t(left) : Length(in[i]);
    }
    return Send(p, self);
}

int32_t DeadEndProc(PipeLine*, void*, int32_t) { return 0; }

} // namespace

int32_t iTRL_OpenClip(PipeLine* p, RSL_Rect* rect, int32_t length, int32_t width, int32_t* heightOut,
                      int32_t* widthOut) {
    if (!p || !rect || CurrentForm(p) != TRL_TBL) return -1;
    const int32_t cw = PrepareRect(rect);
    if (cw < 1) return -1;
    auto* c = NewContext<ClipState>(kClipModule);
    if (!c) return -1;
    c->tag = kRunTableClip;
    c->left = rect->firstPixel + 1;
    c->right = rect->lastPixel + 1;
    c->clipWidth = cw;
    c->imageWidth = width;
    SetRows(c, rect, length);
    c->horizontal = !(rect->firstPixel == 0 && rect->lastPixel == width - 1);
    if (rect->lastPixel < 0 || rect->firstPixel > width) {
        // Wholly beside the image: as many white lines as the image has (the lines
        // made up above the image stop at the bottom, so the bottom is 0 here).
        c->bottom = 0;
        c->top = -length;
    }
    if (heightOut) *heightOut = c->clipHeight;
    if (widthOut) *widthOut = cw;
    return AddNode(p, ClipProc, c, c->horizontal ? kTblMsgSize : 0, ICL_KIND_INPLACE, TRL_TBL);
}

int32_t iTRL_OpenClip8Bit(PipeLine* p, RSL_Rect* rect, int32_t length, int32_t width, int32_t* heightOut,
                          int32_t* widthOut, int32_t fill) {
    const int32_t form = CurrentForm(p);
    if (!p || !rect || (form != TRL_8BIT && form != TRL_PLANES && form != TRL_RGB)) return -1;
    const int32_t cw = PrepareRect(rect);
    if (cw < 1) return -1;
    auto* c = NewContext<ClipState>(kClipModule);
    if (!c) return -1;
    c->tag = kByteLineClip;
    c->left = rect->firstPixel;
    c->right = rect->lastPixel;
    c->clipWidth = cw;
    c->imageWidth = std::max(width, 0);
    c->fill = uint8_t(fill);
    c->planes = form == TRL_PLANES ? 3 : 1;
    // Room for every message a line may come in (up to three), made up or cut.
    c->lines = static_cast<uint8_t*>(RMM_AllocName(size_t(cw), 3, kClipModule, 0));
    if (!c->lines) {
        RMM_Free(c);
        return -1;
    }
    SetRows(c, rect, length);
    if (heightOut) *heightOut = c->clipHeight;
    if (widthOut) *widthOut = cw;
    if (ICL_AddTransToPipe(p, Clip8Proc, c, 0, ICL_KIND_INPLACE, form) != 0) {
        RMM_Free(c->lines);
        RMM_Free(c);
        return -1;
    }
    return 0;
}

int32_t iTRL_OpenClipRight(PipeLine* p, int32_t bytesToCut) {
    if (!p) return -1;
    if (bytesToCut < 1) return 0;
    auto* c = NewContext<RightState>(kClipModule);
    if (!c) return -1;
    c->cut = bytesToCut;
    return AddNode(p, ClipRightProc, c, 0, ICL_KIND_FILTER, CurrentForm(p));
}

int32_t iTRL_OpenDeadEnd(PipeLine* p) {
    return ICL_AddTransToPipe(p, DeadEndProc, nullptr, 0, ICL_KIND_SINK, TRL_MSB);
}

int32_t clip_MoveEdges(Trans* node, int32_t left, int32_t right) {
    // The node is known by its state's tag: the procedure's address differs between two
    // copies of the stages in one process.
    if (!node || !node->context) return -1;
    auto* c = static_cast<ClipState*>(node->context);
    if (node->outputForm == TRL_TBL && c->tag == kRunTableClip) {
        c->left = left + 1;
        c->right = right + 1;
        return 0;
    }
    // Byte lines keep the width they were opened with.
    if (node->outputForm != TRL_TBL && c->tag == kByteLineClip && int64_t(right) - left + 1 == c->clipWidth) {
        c->left = left;
        c->right = right;
        return 0;
    }
    return -1;
}

// The exclusive or of two lines is the merge of their transitions in which a position
// that both lines change at cancels out.
int32_t iTRL_XOR_TBL(int32_t* out, int32_t* outCount, const int32_t* a, int32_t entriesA, const int32_t* b,
                     int32_t entriesB) {
    int32_t m = 0;
    const int32_t W = (a && entriesA > 0) ? a[entriesA - 1] - 1 : 0;
    auto transitions = [W](const int32_t* t, int32_t n) {
        int32_t k = 0, prev = 0;
        while (t && k < n && t[k] > prev && t[k] <= W) prev = t[k++];
        return k;
    };
    const int32_t na = transitions(a, entriesA), nb = transitions(b, entriesB);
    if (out) {
        int32_t i = 0, j = 0;
        while (i < na || j < nb) {
            if (j >= nb || (i < na && a[i] < b[j])) {
                out[m++] = a[i++];
            } else if (i >= na || b[j] < a[i]) {
                out[m++] = b[j++];
            } else {
                ++i;
                ++j;
            }
        }
        for (int32_t k = 0; k < TRL_TBL_TERMINATORS; ++k) out[m++] = W + 1;
    }
    if (outCount) *outCount = m;
    return 0;
}
