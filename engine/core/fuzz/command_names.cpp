// Command names and accelerator keys from configuration files and clients: the name to id
// lookup, and setting, translating, reading and removing accelerators with arbitrary
// (command, modifiers, key) triples.
#include <cstdint>
#include <cstring>
#include <string>

#include "vx/csl.h"
#include "vx/csu.h"

namespace {

int32_t Word(const uint8_t*& p, const uint8_t* end) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && p < end; ++i) v |= uint32_t(*p++) << (8 * i);
    return int32_t(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = CSL_CreateCommandList() == 0;
    if (!ready) return 0;
    CSU_InitCommandAccelerators();
    // The text runs to the first NUL byte; the rest are triples.
    const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
    size_t textLength = nul ? size_t(nul - data) : size;
    std::string text(reinterpret_cast<const char*>(data), textLength);
    int32_t id = CSL_StrToCommandID(text.c_str());
    if (id >= 0) {
        CSL_CommandToString(id);
        CSL_GetCommandProperty(id, 18);
    }
    const uint8_t* p = data + textLength + (nul ? 1 : 0);
    const uint8_t* end = data + size;
    while (p < end) {
        uint8_t op = *p++;
        int32_t command = (op & 0x80) ? Word(p, end) : 1024 + (p < end ? *p++ : 0) * 3;
        int32_t modifiers = (op & 0x40) ? Word(p, end) : (p < end ? *p++ & 7 : 0);
        int32_t key = (op & 0x20) ? Word(p, end) : (p < end ? *p++ : 0);
        int32_t out = 0, m = 0, k = 0;
        switch (op & 3) {
        case 0: CSU_SetCommandAccelerator(command, modifiers, key); break;
        case 1: CSU_TranslateCommandAccelerator(&out, modifiers, key); break;
        case 2: CSU_GetCommandAccelerator(&m, &k, command); break;
        case 3: CSU_RemoveCommandAccelerator(command); break;
        }
        if (op & 0x10) CSU_TranslateWinAccelerator(&out, (op & 8) ? 0x104 : 0x100, key);
    }
    CSU_CheckAccelKeyIntegrity();
    return 0;
}
