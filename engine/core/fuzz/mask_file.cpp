// Binary mask files of any content, and look-ups in every table they yield.
#include <cstddef>
#include <cstdint>

#include "objects/ui/masktable.h"
#include "vx/cfg.h"

// Keeps the reads of every entry from being optimised away.
volatile uint32_t g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vx::masks::ParseMaskFile(data, size, [&](vx::masks::Table& t) {
        // Read every entry as the look-ups would.
        uint32_t sum = 0;
        for (int32_t i = 0; i < t.count; ++i) {
            const auto& e = t.entries[i];
            sum += e.rgb[0] + e.drawn[2] + uint32_t(e.type);
            if (e.rows) sum += e.rows[size_t(e.bytesPerRow) * size_t(e.bitmapHeight) - 1];
        }
        g_sink = sum;
        vx::masks::FreeTable(t);
        return true;
    });
    return 0;
}
