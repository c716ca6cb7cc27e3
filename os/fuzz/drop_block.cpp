// A drop block from outside bytes: every name asked with buffers of several sizes.
#include "os/gmem.h"
#include "os/window.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Wraps the input in a memory block, queries names and drop point, then releases it through
// DragFinish.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace w = os::window;
    os::Handle drop = os::gmem::FromBytes(0, data, size);
    uint32_t n = w::DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
    // Runs to n inclusive, so one index past the last name is tried too.
    for (uint32_t i = 0; i <= n && i < 64; ++i) {
        uint32_t len = w::DragQueryFile(drop, i, nullptr, 0);
        for (uint32_t cap : {1u, 2u, 16u, len + 1}) {
            std::vector<char> buf(cap + 8, 'X');
            uint32_t got = w::DragQueryFile(drop, i, buf.data(), cap);
            // The length leaves room for the terminator; only real names must be terminated.
            if (got >= cap || buf[cap] != 'X' || (i < n && buf[got] != 0)) __builtin_trap();
        }
    }
    w::Point p;
    w::DragQueryPoint(drop, &p);
    w::DragFinish(drop);
    return 0;
}
