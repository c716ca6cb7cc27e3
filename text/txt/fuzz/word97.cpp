// Bytes as a Word 97 file: the reader opens it as a compound file and reads every story, and
// every token it appends points at bytes that are still there.
#include "wrd97.h"

#include "fuzz/fuzz_input_file.h"
#include "os/module.h"
#include "platform/imh_internal.h"

namespace {

char g_source;

extern "C" int32_t TouchWordTokens(void*, const EtxToken* t, int32_t n) {
    volatile uint8_t sink = 0;
    for (int32_t i = 0; t && i < n; ++i)
        if (t[i].text && t[i].length > 0) {
            const auto* p = static_cast<const uint8_t*>(t[i].text);
            const int32_t bytes = t[i].id == ETX_TOKEN_UNICODE ? 2 * t[i].length : t[i].length;
            sink = sink + p[0] + p[bytes - 1];
        }
    return 0;
}

// The formatted-text library's append, bound once under its id; its other entries answer 0.
void Bind() {
    static bool bound = false;
    if (bound) return;
    bound = true;
    os::module::SetSystemEntry("VX_etx_wordfuzz.dll", "iETX_SrcAppendTokens", reinterpret_cast<void*>(&TouchWordTokens));
    os::module::SetSystemModule("VX_etx_wordfuzz.dll", true);
    vx::imh::SetRowModule(11, os::module::LoadLibrary("VX_etx_wordfuzz.dll"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    Bind();
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzword97", "in.doc", data, size, &spec)) return 0;
    iW97_ReadFile(&g_source, &spec, nullptr);
    return 0;
}
