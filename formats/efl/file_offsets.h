// 64-bit positions of a file object: the file layer's seek takes and returns the high half
// apart; -1 in both halves is its failure.
#pragma once

#include <cstdint>

#include "vx/flr.h"

namespace eflpos {

inline int64_t tellOf(OBJ_Object* h) {
    int32_t high = 0;
    const int32_t low = FLR_Seek(h, 0, &high, FLR_SEEK_CUR);
    if (low == -1 && high == -1) return -1;
    return int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low));
}

inline bool seekOf(OBJ_Object* h, int64_t at) {
    if (at < 0) return false;
    int32_t high = int32_t(uint64_t(at) >> 32);
    const int32_t low = FLR_Seek(h, int32_t(uint32_t(at)), &high, FLR_SEEK_SET);
    return !(low == -1 && high == -1);
}

inline int64_t sizeOf(OBJ_Object* h) {
    FLR_StatusRecord st{};
    if (FLR_Stat(h, &st) != 0 || st.size > uint64_t(INT64_MAX)) return -1;
    return int64_t(st.size);
}

} // namespace eflpos
