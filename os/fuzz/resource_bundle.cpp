// Resource bundles are outside data: every offset and size is checked against the file.
#include <cstddef>
#include <cstdint>

#include "os/bitmap.h"
#include "os/resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    os::Handle b = os::resource::LoadBundleFromMemory(data, size);
    if (!b) return 0;
    // The ids are fixed, so an input gets past the lookup only when its bundle holds one of them.
    for (uint32_t id : {1u, 800u, 808u}) {
        for (auto kind : {os::resource::RT_BITMAP, os::resource::RT_ICON, os::resource::RT_CURSOR}) {
            os::Handle r = os::resource::Find(b, kind, id);
            size_t n = 0;
            const uint8_t* p = os::resource::Lock(r, &n);
            // Reading through a volatile keeps the loop from being optimised away, so every byte
            // of the claimed n is touched and a length past the data shows up. A null p skips the
            // loop.
            volatile uint8_t sink = 0;
            for (size_t i = 0; p && i < n; ++i) sink = sink ^ p[i];
            os::resource::Free(r);
        }
        os::Handle bmp = os::resource::LoadBitmap(b, id);
        if (bmp) os::bitmap::DeleteObject(bmp);
    }
    os::resource::FreeBundle(b);
    return 0;
}
