// The page index over any bytes: every page's ranges must lie inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "interp/FFs.h"
#include "interp/pspag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PsContext* c = PS_NewContext();
    if (!c) return 0;
    const int32_t n = int32_t(size > 1000000 ? 1000000 : size);
    if (PsStream* s = PS_OpenStringStream(data, n)) {
        PsPageIndex* x = PS_OpenPageIndex(s);
        const int32_t pages = PS_PageCount(x);
        for (int32_t p = 0; x && p <= pages + 1 && p < 64; ++p) {
            PsPageIndex* y = p <= 1 ? x : PS_OpenPageIndex(s);
            const int32_t k = PS_PageRangeCount(y, p);
            std::vector<int64_t> off(size_t(k) + 1), len(size_t(k) + 1);
            if (PS_PageRanges(y, p, off.data(), len.data()) != k) std::abort();
            for (int32_t i = 0; i < k; ++i)
                if (off[size_t(i)] < 0 || len[size_t(i)] < 0 || off[size_t(i)] + len[size_t(i)] > n) std::abort();
            if (y != x) PS_FreePageIndex(y);
        }
        PS_FreePageIndex(x);
        PS_ReleaseStream(s);
    }
    PS_EndContext(c);
    return 0;
}
