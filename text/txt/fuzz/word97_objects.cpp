// Bytes as what a Word 97 document's pictures, form fields and fields point into: the first
// byte picks the reader (0 a picture at the location the next four bytes give, 1 a form field
// there, 2 a field table of the rest); the rest is the stream. Every token appended points at
// bytes that are still there.
#include "wrd97.h"

#include "token_sink.h"
#include "vx/flr.h"

#include <cstring>

namespace {

char g_source;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > 1 << 20) return 0;
    vxfuzz::BindTokenSink("VX_etx_objectfuzz.dll");
    using namespace txt::w97;
    const uint8_t mode = data[0] % 3;
    const uint32_t location = U32(data + 1);
    OBJ_Object* stream = nullptr;
    if (FLR_OpenMemory(data + 5, FLR_READ, int32_t(size - 5), &stream) != 0 || !stream) return 0;
    Reader r{};
    r.buffer = BufCreate(&g_source);
    if (r.buffer) {
        if (mode == 0) {
            r.data = stream;
            W97_Picture(&r, location % uint32_t(size));
        } else if (mode == 1) {
            r.data = stream;
            W97_FormField(&r, location % uint32_t(size));
        } else if (FieldTable* t = W97_ReadFieldTable(stream, 0, uint32_t(size - 5), 0)) {
            // Every position of the table searched as each kind of character.
            r.fieldTables[0] = t;
            Story s{};
            for (int32_t i = 0; i < t->count; ++i)
                for (int32_t kind = 0; kind < 3; ++kind) W97_FieldCharacter(&r, &s, t->fields[i].cp[kind], kind);
            W97_FieldHidesText(&r);
            W97_FreeFieldTable(t);
            r.fieldTables[0] = nullptr;
        }
        Flush(&r);
        BufFree(r.buffer);
    }
    FLR_Close(stream);
    return 0;
}
