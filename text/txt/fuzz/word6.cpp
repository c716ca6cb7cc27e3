// Bytes as a Word 6 file, opened as a compound file in memory: the reader writes every
// section, and every token it appends points at bytes that are still there.
#include "wrd.h"

#include "memory_storage.h"
#include "token_sink.h"

namespace {

char g_source;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    vxfuzz::BindTokenSink("VX_etx_word6fuzz.dll");
    OBJ_Object* stream = vxfuzz::OpenMemoryWordDocument(data, size);
    if (!stream) return 0;
    iTXT_WrdSrcRead(&g_source, nullptr, stream);
    FLR_Close(stream);
    return 0;
}
