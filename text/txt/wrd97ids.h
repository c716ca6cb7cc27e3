// Control-word ids by name, found when the reader is compiled: the ids are the fixed indexes
// of the formatted-text library's table, so a name that is not there fails the build.
#pragma once

#include "vx/etx_token.h"

#include <cstdint>

namespace txt::w97::ids {

inline constexpr EtxControlWord kWords[] = {
#include "../etx/rtf/etxctlwd.inc"
};

consteval bool Same(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

consteval int32_t Id(const char* name) {
    for (const EtxControlWord& w : kWords)
        if (Same(w.name, name)) return w.tokenId;
    throw "not a control word";
}

}  // namespace txt::w97::ids
