// The formatted-text library's append for the readers' fuzz targets: bound once under the
// library's id, it reads the first and last byte of every token's text, so that a token
// pointing at bytes already gone is caught.
#pragma once

#include "os/module.h"
#include "platform/imh_internal.h"
#include "vx/etx_token.h"

#include <cstdint>

namespace vxfuzz {

extern "C" inline int32_t TouchAppendedTokens(void*, const EtxToken* t, int32_t n) {
    volatile uint8_t sink = 0;
    for (int32_t i = 0; t && i < n; ++i)
        if (t[i].text && t[i].length > 0) {
            const auto* p = static_cast<const uint8_t*>(t[i].text);
            const int32_t bytes = t[i].id == ETX_TOKEN_UNICODE ? 2 * t[i].length : t[i].length;
            sink = sink + p[0] + p[bytes - 1];
        }
    return 0;
}

// Shaping answers present, so the readers' 16-bit runs are written and touched too.
extern "C" inline int32_t ShapingEnabled() { return 1; }

// `module` names the stand-in library; its other entries answer 0.
inline void BindTokenSink(const char* module) {
    static bool bound = false;
    if (bound) return;
    bound = true;
    os::module::SetSystemEntry(module, "iETX_SrcAppendTokens", reinterpret_cast<void*>(&TouchAppendedTokens));
    os::module::SetSystemEntry(module, "iETX_FontQueryUniscribeEnabled", reinterpret_cast<void*>(&ShapingEnabled));
    os::module::SetSystemModule(module, true);
    vx::imh::SetRowModule(11, os::module::LoadLibrary(module));
}

}  // namespace vxfuzz
