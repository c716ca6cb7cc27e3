// Bytes as a spreadsheet filter's W4W file: the table converter reads it to the end, and
// every token it appends points at bytes that are still there.
#include "w4wtable.h"

#include "token_sink.h"
#include "vx/flr.h"

namespace {

char g_source;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    vxfuzz::BindTokenSink("VX_etx_fuzz.dll");
    OBJ_Object* h = nullptr;
    if (FLR_OpenMemory(data, FLR_READ, int32_t(size), &h) != 0 || !h) return 0;
    txt::W4wConvertTable(&g_source, h);
    FLR_Close(h);
    return 0;
}
