// Bytes as a Word 6 file: the reader opens it as a compound file and writes every section,
// and every token it appends points at bytes that are still there.
#include "wrd.h"

#include "fuzz/fuzz_input_file.h"
#include "token_sink.h"

namespace {

char g_source;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    vxfuzz::BindTokenSink("VX_etx_word6fuzz.dll");
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzword6", "in.doc", data, size, &spec)) return 0;
    iTXT_WrdSrcRead(&g_source, &spec, nullptr);
    return 0;
}
