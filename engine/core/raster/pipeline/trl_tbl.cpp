// Packed bilevel lines to run tables and back, and the two stages around them.
#include "vx/rmm.h"
#include "vx/trl.h"

#include <algorithm>
#include <cstring>

#include "trl_internal.h"
#include "trl_words.h"

namespace {

// Most runs of a drawing span a few bytes: those are set inline, only long ones by memset.
[[gnu::always_inline]] inline void SetBits(uint8_t* line, int32_t from, int32_t to) { // 0-based, inclusive
    int32_t a = from >> 3, b = to >> 3;
    uint8_t head = uint8_t(0xFF >> (from & 7));
    uint8_t tail = uint8_t(0xFF << (7 - (to & 7)));
    if (a == b) {
        line[a] |= uint8_t(head & tail);
        return;
    }
    line[a] |= head;
    const int32_t n = b - a - 1;
    uint8_t* middle = line + a + 1;
    const uint64_t ones = ~0ull;
    if (n <= 8) {
        for (int32_t i = 0; i < n; ++i) middle[i] = 0xFF;
    } else if (n <= 16) {
        memcpy(middle, &ones, 8);
        memcpy(middle + n - 8, &ones, 8);
    } else {
        memset(middle, 0xFF, size_t(n));
    }
    line[b] |= tail;
}

struct MsbToTblContext {
    int32_t widthPlus1;
};

struct TblToMsbContext {
    int32_t bytes;
    int32_t widthPlus1;
};

int32_t MsbToTblProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<MsbToTblContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c);
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Msg* in = vx::trl::FirstIn(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    auto* table = reinterpret_cast<int32_t*>(out->data);
    // Only what the message holds is read: short lines end in white.
    // Only what the message holds is read: short lines end in white, and so do the
    // padding bits after the width; a black run reaching the last pixel closes at width + 1.
    int32_t n = vx::trl::MsbToTbl(in ? in->data : nullptr, in && in->data ? in->length : 0,
                                  table, c->widthPlus1 - 1);
    if (n & 1) table[n++] = c->widthPlus1;
    if (n > TRL_TBL_MAX_TRANSITIONS) return ICL_BRANCH_DONE;
    for (int i = 0; i < TRL_TBL_TERMINATORS; ++i) table[n + i] = c->widthPlus1;
    out->length = uint32_t(TRL_TBL_BYTES(n));
    return ICL_SendMsg(p, message);
}

int32_t TblToMsbProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<TblToMsbContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c);
        return ICL_SendMsg(p, message);
    }
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    if (message != ICL_MSG_DATA) {
        out->length = 0;
        return ICL_SendMsg(p, message);
    }
    Msg* in = vx::trl::FirstIn(p);
    int64_t entries = in && in->data ? in->length / 4 : 0;
    int32_t width = c->widthPlus1 - 1;
    if (entries == 0)
        memset(out->data, 0, size_t(c->bytes));
    else
        vx::trl::TblToMsb(reinterpret_cast<const int32_t*>(in->data), entries, out->data, width);
    out->length = uint32_t(c->bytes);
    return ICL_SendMsg(p, message);
}

} // namespace

namespace vx::trl {

Msg* FirstIn(PipeLine* p) {
    ICL_StartInList(p);
    return ICL_GetNextInMsg(p);
}

int32_t MsbToTbl(const uint8_t* line, int64_t available, int32_t* out, int32_t width) {
    static const words::Path widest = words::Widest();
    return words::MsbToTbl(line, available, out, width, widest);
}

int32_t TblToMsb(const int32_t* table, int64_t entries, uint8_t* line, int32_t width) {
    if (width <= 0) return 0;
    const int32_t bytes = int32_t((int64_t(width) + 7) / 8);
    memset(line, 0, size_t(bytes));
    if (!table) return bytes;
    for (int64_t k = 0; entries < 0 || k + 1 < entries; k += 2) {
        int32_t start = table[k];
        if (start > width) break;
        int32_t end = table[k + 1];
        if (start < 1) start = 1;
        if (end > width + 1) end = width + 1;
        if (start < end) SetBits(line, start - 1, end - 2);
    }
    // An odd last entry starts a run to the end of the line.
    if (entries > 0 && (entries & 1)) {
        int32_t start = table[entries - 1];
        if (start >= 1 && start <= width) SetBits(line, start - 1, width - 1);
    }
    return bytes;
}

} // namespace vx::trl

int32_t TRL_MSB_to_TBL(const uint8_t* line, int32_t* table, int32_t width) {
    if (!line || !table) return 0;
    return vx::trl::MsbToTbl(line, (int64_t(width) + 7) / 8, table, width);
}

int32_t TRL_TBL_to_MSB(const int32_t* table, uint8_t* line, int32_t width) {
    if (!line) return 0;
    return vx::trl::TblToMsb(table, -1, line, width);
}

int32_t TRL_OpenMSBtoTBL(PipeLine* p, int32_t width) {
    if (width <= 0 || width > (INT32_MAX - 132) / 4 - 1) return -1;
    auto* c = static_cast<MsbToTblContext*>(RMM_CallocName(1, sizeof(MsbToTblContext), VX_HERE));
    if (!c) return -1;
    c->widthPlus1 = width + 1;
    // width + 1 transitions and the terminators fit in width x 4 + 132 bytes.
    if (ICL_AddTransToPipe(p, MsbToTblProc, c, width * 4 + 132, ICL_KIND_FILTER, TRL_TBL) != 0) {
        RMM_Free(c);
        return -1;
    }
    return 0;
}

int32_t TRL_OpenTBLtoMSB(PipeLine* p, int32_t width) {
    if (width <= 0 || width > INT32_MAX - 80) return -1;
    auto* c = static_cast<TblToMsbContext*>(RMM_CallocName(1, sizeof(TblToMsbContext), VX_HERE));
    if (!c) return -1;
    c->bytes = int32_t((int64_t(width) + 7) / 8);
    c->widthPlus1 = width + 1;
    if (ICL_AddTransToPipe(p, TblToMsbProc, c, c->bytes + 10, ICL_KIND_FILTER, TRL_MSB) != 0) {
        RMM_Free(c);
        return -1;
    }
    return 0;
}
