// Bytes as a spreadsheet filter's W4W file: the table converter reads it to the end, and
// every token it appends points at bytes that are still there.
#include "w4wtable.h"

#include "os/module.h"
#include "platform/imh_internal.h"
#include "vx/flr.h"

namespace {

char g_source;

extern "C" int32_t TouchTokens(void*, const EtxToken* t, int32_t n) {
    volatile uint8_t sink = 0;
    for (int32_t i = 0; t && i < n; ++i)
        if (t[i].text && t[i].length > 0) {
            const auto* p = static_cast<const uint8_t*>(t[i].text);
            sink = sink + p[0] + p[t[i].length - 1];
        }
    return 0;
}

// The formatted-text library's append, bound once under its id.
void Bind() {
    static bool bound = false;
    if (bound) return;
    bound = true;
    os::module::SetSystemEntry("VX_etx_fuzz.dll", "iETX_SrcAppendTokens", reinterpret_cast<void*>(&TouchTokens));
    os::module::SetSystemModule("VX_etx_fuzz.dll", true);
    vx::imh::SetRowModule(11, os::module::LoadLibrary("VX_etx_fuzz.dll"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    Bind();
    OBJ_Object* h = nullptr;
    if (FLR_OpenMemory(data, FLR_READ, int32_t(size), &h) != 0 || !h) return 0;
    txt::W4wConvertTable(&g_source, h);
    FLR_Close(h);
    return 0;
}
