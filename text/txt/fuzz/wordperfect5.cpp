// Bytes as a WordPerfect 5 document: the reader builds its code tree and the token writer
// hands every batch over; every token points at bytes that are still there.
#include "wpf.h"

#include "fuzz/fuzz_input_file.h"
#include "token_sink.h"

namespace {

char g_source;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    vxfuzz::BindTokenSink("VX_etx_wpf5fuzz.dll");
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzwpf5", "in.wp", data, size, &spec)) return 0;
    iTXT_WpfSrcRead(&g_source, &spec, nullptr);
    return 0;
}
