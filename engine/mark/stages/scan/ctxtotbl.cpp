// The scanner's run codes into run tables: 0 ends a line, 1..127 is a black run of that many
// pixels, 128..255 a white run of byte - 128. A line may span any number of input messages.
#include <algorithm>

#include "scanstages.h"
#include "stage_util.h"
#include "vx/trl.h"

namespace vx::mark {

namespace {

constexpr const char* kModule = "ctxtotbl";
constexpr int32_t kMessage = 256000;
// Room for the entries of one line beside its three closing entries.
constexpr int32_t kMaxEntries = TRL_TBL_MAX_TRANSITIONS;

struct CtxDecode {
    int32_t remaining;   // lines still to come while counting
    int32_t end;         // W + 1
    int32_t colour;      // 1: the next black run opens a pair
    int32_t counting;
    int32_t position;
    int32_t entries;     // of the line so far
    int32_t table[kMaxEntries + TRL_TBL_TERMINATORS];
};

int32_t CtxProc(PipeLine* p, void* context, int32_t message);

CtxDecode* Context(Trans* node) {
    return node && (node->procedure == CtxProc || node->savedProcedure == CtxProc) ? static_cast<CtxDecode*>(node->context)
                                                                                    : nullptr;
}

int32_t EndLine(PipeLine* p, CtxDecode* c, Trans* self) {
    for (int k = 0; k < TRL_TBL_TERMINATORS; ++k) c->table[c->entries++] = c->end;
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    memcpy(out->data, c->table, size_t(c->entries) * 4);
    out->length = uint32_t(c->entries) * 4;
    c->entries = 0;
    c->colour = 1;
    c->position = 1;
    if (int32_t r = Send(p, self)) return r;
    --c->remaining;
    return c->counting && c->remaining <= 0 ? ICL_END : 0;
}

int32_t CtxProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<CtxDecode*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    const uint32_t n = Length(in);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t b = in->data[i];
        if (b == 0 || c->position >= c->end) {
            if (int32_t r = EndLine(p, c, self)) return r;
            continue;
        }
        const bool white = b & 0x80;
        if (white == bool(c->colour == 0)) {
            // More entries than a run table may hold: the stream is not a scanner's.
            if (c->entries >= kMaxEntries) return ICL_BRANCH_DONE;
            c->table[c->entries++] = c->position;
            c->colour ^= 1;
        }
        c->position += white ? b & 0x7F : b;
    }
    return 0;
}

} // namespace

int32_t ctxtotbl_Open(PipeLine* p, int32_t width, int32_t lines) {
    if (width <= 0 || width > INT32_MAX - 256) return -1;
    auto* c = NewContext<CtxDecode>(kModule);
    if (!c) return -1;
    c->remaining = lines;
    c->end = width + 1;
    c->colour = 1;
    c->counting = 1;
    c->position = 1;
    return AddNode(p, CtxProc, c, kMessage, ICL_KIND_FILTER, TRL_TBL);
}

void ctxtotbl_SetMode(Trans* node, int32_t counting) {
    if (CtxDecode* c = Context(node)) c->counting = counting;
}

} // namespace vx::mark
