// The device defaults file read from any bytes into a fresh device description.
#include <cstddef>
#include <cstdint>

#include "FFs.h"
#include "ps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PsContext* c = PS_NewContext();
    if (!c) return 0;
    if (PsStream* s = PS_OpenStringStream(data, int32_t(size > 1000000 ? 1000000 : size))) {
        PS_ParseDeviceDefaults(s, &c->device);
        PS_ReleaseStream(s);
        volatile uint32_t sink = c->device.flags;
        for (int32_t i = 0; i < c->device.paletteCount; ++i) sink = sink + c->device.palette[i][3];
        (void)sink;
    }
    PS_EndContext(c);
    return 0;
}
