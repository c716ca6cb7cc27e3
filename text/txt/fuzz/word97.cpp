// Bytes as a Word 97 file, opened as a compound file in memory: the reader reads every story,
// and every token it appends points at bytes that are still there.
#include "wrd97.h"

#include "memory_storage.h"
#include "token_sink.h"

namespace {

char g_source;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    vxfuzz::BindTokenSink("VX_etx_wordfuzz.dll");
    OBJ_Object* stream = vxfuzz::OpenMemoryWordDocument(data, size);
    if (!stream) return 0;
    iW97_ReadFile(&g_source, nullptr, stream);
    FLR_Close(stream);
    return 0;
}
