// The scanner's mixed lines into run tables. A line starts with a mode byte (1 or 255
// run-coded, anything else raw). Run-coded bytes are steps to the next transition (254 a step
// without one, 255 the end of the line, then an optional second 255 and a byte choosing raw
// (0) or run-coded data for what follows). Raw lines are packed bits, 1 white, (W + 7) / 8 + 2
// bytes each, to the end of the page.
#include <algorithm>

#include "scanstages.h"
#include "stage_util.h"
#include "vx/trl.h"

namespace vx::mark {

namespace {

constexpr const char* kModule = "vrle2tbl";
constexpr int32_t kMessage = 256000;
constexpr int32_t kRawBuffer = 128000;
constexpr int32_t kMaxEntries = TRL_TBL_MAX_TRANSITIONS;
constexpr int32_t kClosing = 4;

enum State { kModeByte, kRun, kRaw, kAfterEnd, kAfterSecond };

struct VrleDecode {
    int32_t counter, limit;
    int32_t end;          // W + 1
    int32_t width;
    int32_t rawLine;      // bytes of a raw line
    int32_t leading;
    int32_t forward;
    int32_t state;
    int32_t position;
    int32_t entries;      // of the line so far, the leading entry included
    int32_t rawCount;
    int32_t* converted;   // W + 1 entries of a raw line
    uint8_t raw[kRawBuffer];
    int32_t table[kMaxEntries + 1 + kClosing];
};

int32_t VrleProc(PipeLine* p, void* context, int32_t message);

VrleDecode* Context(Trans* node) {
    return node && (node->procedure == VrleProc || node->savedProcedure == VrleProc)
               ? static_cast<VrleDecode*>(node->context)
               : nullptr;
}

void StartLine(VrleDecode* c) {
    c->position = 1;
    c->entries = 0;
    if (c->leading) c->table[c->entries++] = 1;
}

int32_t SendEntries(PipeLine* p, Trans* self, const int32_t* t, int32_t n) {
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    memcpy(out->data, t, size_t(n) * 4);
    out->length = uint32_t(n) * 4;
    return Send(p, self);
}

int32_t EndRunLine(PipeLine* p, VrleDecode* c, Trans* self) {
    for (int k = 0; k < kClosing; ++k) c->table[c->entries++] = c->end;
    c->counter += c->forward ? 1 : -1;
    // With the option a line that starts black keeps its own first entry 1.
    const int32_t skip = c->leading && c->entries > kClosing + 1 && c->table[1] == 1 ? 1 : 0;
    if (int32_t r = SendEntries(p, self, c->table + skip, c->entries - skip)) return r;
    if (c->counter == c->limit) return ICL_END;
    StartLine(c);
    return 0;
}

int32_t EndRawLine(PipeLine* p, VrleDecode* c, Trans* self) {
    c->rawCount = 0;
    const int32_t n = TRL_MSB_to_TBL(c->raw, c->converted, c->width);
    if (n > kMaxEntries) return ICL_BRANCH_DONE;
    int32_t* t = c->table;
    int32_t k = 0;
    t[k++] = 1;
    for (int32_t i = 0; i < n && c->converted[i] < c->end; ++i) t[k++] = c->converted[i];
    // A line that starts with a set bit starts white: both entries 1 go.
    const int32_t skip = k > 1 && t[1] == 1 ? 2 : 0;
    for (int q = 0; q < kClosing; ++q) t[k++] = c->end;
    const int32_t r = SendEntries(p, self, t + skip, k - skip);
    StartLine(c);
    return r;
}

void Choose(VrleDecode* c, uint8_t b, bool atLineStart) {
    const bool run = atLineStart ? (b == 1 || b == 255) : b != 0;
    c->state = run ? kRun : kRaw;
    c->rawCount = 0;
    StartLine(c);
}

int32_t VrleProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<VrleDecode*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c->converted);
        return Close(p, c);
    }
    if (message == ICL_MSG_START) StartLine(c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    const uint32_t n = Length(in);
    const uint8_t* d = n ? in->data : nullptr;
    uint32_t i = 0;
    while (i < n) {
        switch (c->state) {
        case kModeByte: Choose(c, d[i++], true); break;
        case kAfterEnd:
            if (d[i] == 255) {
                ++i;
                c->state = kAfterSecond;
            } else {
                Choose(c, d[i++], false);
            }
            break;
        case kAfterSecond: Choose(c, d[i++], false); break;
        case kRun: {
            const uint8_t b = d[i++];
            if (b == 255) {
                c->state = kAfterEnd;
                if (int32_t r = EndRunLine(p, c, self)) return r;
            } else if (b == 254) {
                c->position = std::min(c->position + 254, c->end);
            } else {
                if (c->entries >= kMaxEntries + 1) return ICL_BRANCH_DONE;
                // Steps past the line's end stay at its end.
                c->position = std::min(c->position + b, c->end);
                c->table[c->entries++] = c->position;
            }
            break;
        }
        case kRaw: {
            const uint32_t take = std::min<uint32_t>(n - i, uint32_t(c->rawLine - c->rawCount));
            memcpy(c->raw + c->rawCount, d + i, take);
            c->rawCount += int32_t(take);
            i += take;
            if (c->rawCount == c->rawLine)
                if (int32_t r = EndRawLine(p, c, self)) return r;
            break;
        }
        }
    }
    // A message that ends right after a line's end leaves the next mode byte to the next one.
    if (c->state == kAfterEnd || c->state == kAfterSecond) c->state = kModeByte;
    return 0;
}

} // namespace

int32_t vrle2tbl_Open(PipeLine* p, int32_t width, int32_t limit, int32_t leading) {
    if (width <= 0 || (int64_t(width) + 7) / 8 + 2 > kRawBuffer) return -1;
    auto* c = NewContext<VrleDecode>(kModule);
    if (!c) return -1;
    c->limit = limit;
    c->width = width;
    c->end = width + 1;
    c->rawLine = (width + 7) / 8 + 2;
    c->leading = leading ? 1 : 0;
    c->forward = 1;
    c->state = kModeByte;
    c->converted = static_cast<int32_t*>(RMM_CallocName(size_t(width) + 2, sizeof(int32_t), kModule, 0));
    if (!c->converted) {
        RMM_Free(c);
        return -1;
    }
    StartLine(c);
    if (ICL_AddTransToPipe(p, VrleProc, c, kMessage, ICL_KIND_FILTER, TRL_TBL) != 0) {
        RMM_Free(c->converted);
        RMM_Free(c);
        return -1;
    }
    return 0;
}

void vrle2tbl_SetDirection(Trans* node, int32_t forward) {
    if (VrleDecode* c = Context(node)) c->forward = forward;
}

} // namespace vx::mark
