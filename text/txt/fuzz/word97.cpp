// Bytes as a Word 97 file: the reader opens it as a compound file and reads every story, and
// every token it appends points at bytes that are still there.
#include "wrd97.h"

#include "fuzz/fuzz_input_file.h"
#include "token_sink.h"

namespace {

char g_source;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    vxfuzz::BindTokenSink("VX_etx_wordfuzz.dll");
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzword97", "in.doc", data, size, &spec)) return 0;
    iW97_ReadFile(&g_source, &spec, nullptr);
    return 0;
}
