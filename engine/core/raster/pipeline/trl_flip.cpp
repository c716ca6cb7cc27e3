// Bit-order reversal of bytes and byte-order exchange of pairs, as routines and stages.
#include "vx/rmm.h"
#include "vx/trl.h"

#include <algorithm>
#include <cstring>

#include "trl_internal.h"

namespace {

constexpr int32_t kFlipBytesLine = 36000;

// Built by the compiler: a constructed table would run at every load of the core.
struct FlipTable {
    uint8_t t[256]{};
    constexpr FlipTable() {
        for (int v = 0; v < 256; ++v) {
            int r = 0;
            for (int i = 0; i < 8; ++i)
                if (v & (1 << i)) r |= 0x80 >> i;
            t[v] = uint8_t(r);
        }
    }
};
constexpr FlipTable g_flip;

struct FlipBitsContext {
    int32_t mode; // kept for callers, not read
};

int32_t FlipBitsProc(PipeLine* p, void* context, int32_t message) {
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(context);
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartInList(p);
    ICL_StartOutList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return ICL_BRANCH_DONE;
        uint32_t n = in->data ? in->length : 0;
        if (!out->data || uint32_t(out->capacity) < n) {
            size_t size = std::max<size_t>(n, in->capacity > 0 ? size_t(in->capacity) : 0);
            auto* d = static_cast<uint8_t*>(RMM_AllocName(size ? size : 1, 1, VX_HERE));
            if (!d) return ICL_BRANCH_DONE;
            if (out->owns) RMM_Free(out->data);
            out->data = d;
            out->capacity = int32_t(size);
            out->owns = 1;
        }
        if (n) memcpy(out->data, in->data, n);
        icl_FlipBits(out->data, int32_t(n));
        out->length = n;
    }
    return ICL_SendMsg(p, message);
}

int32_t FlipBytesProc(PipeLine* p, void*, int32_t message) {
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Msg* in = vx::trl::FirstIn(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    uint32_t n = in && in->data ? in->length : 0;
    // The own buffer holds one line of 36000 bytes: a longer line cannot go on.
    if (n > uint32_t(out->capacity)) return ICL_BRANCH_DONE;
    const uint8_t* s = n ? in->data : nullptr;
    uint32_t pairs = n / 2;
    for (uint32_t i = 0; i < pairs; ++i) {
        out->data[2 * i] = s[2 * i + 1];
        out->data[2 * i + 1] = s[2 * i];
    }
    // An odd last byte has no partner in the message and stays as it is.
    if (n & 1) out->data[n - 1] = s[n - 1];
    out->length = n;
    return ICL_SendMsg(p, message);
}

} // namespace

void icl_FlipBits(uint8_t* buffer, int32_t length) {
    if (!buffer) return;
    for (int32_t i = 0; i < length; ++i) buffer[i] = g_flip.t[buffer[i]];
}

void icl_FlipWords(uint8_t* buffer, int32_t length) { icl_FlipBits(buffer, length); }

int32_t TRL_OpenFlipBits(PipeLine* p, int32_t mode) {
    Trans* cur = ICL_GetCurTrans(p);
    auto* c = static_cast<FlipBitsContext*>(RMM_CallocName(1, sizeof(FlipBitsContext), VX_HERE));
    if (!c) return -1;
    c->mode = mode;
    if (ICL_AddTransToPipe(p, FlipBitsProc, c, 0, ICL_KIND_FILTER, cur ? cur->outputForm : TRL_NONE) != 0) {
        RMM_Free(c);
        return -1;
    }
    return 0;
}

int32_t TRL_OpenFlipBytes(PipeLine* p) {
    Trans* cur = ICL_GetCurTrans(p);
    return ICL_AddTransToPipe(p, FlipBytesProc, nullptr, kFlipBytesLine, ICL_KIND_FILTER,
                              cur ? cur->outputForm : TRL_NONE);
}
