// The page index over any bytes: every page's ranges must lie inside the file, and an input
// file opened for a page reads only bytes of those ranges.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FFs.h"
#include "pspag.h"

namespace {
const std::string& scratchPath() {
    static const std::string p = [] {
        const char* t = std::getenv("TMPDIR");
        return std::string(t && *t ? t : "/tmp") + "/psi_dsc_fuzz_" + std::to_string(getpid()) + ".ps";
    }();
    return p;
}

int64_t readAll(PsStream* s) {
    unsigned char buf[4096];
    int64_t total = 0;
    for (int32_t k; (k = s->read(s, buf, int32_t(sizeof buf))) > 0;) total += k;
    return total;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PsContext* c = PS_NewContext();
    if (!c) return 0;
    const int32_t n = int32_t(size > 1000000 ? 1000000 : size);
    int32_t pages = 0;
    if (PsStream* s = PS_OpenStringStream(data, n)) {
        PsPageIndex* x = PS_OpenPageIndex(s);
        pages = PS_PageCount(x);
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
    // The same bytes as a file, opened for a few of its pages.
    if (FILE* f = std::fopen(scratchPath().c_str(), "wb")) {
        const bool written = std::fwrite(data, 1, size_t(n), f) == size_t(n);
        std::fclose(f);
        for (int32_t p = 0; written && p <= 3; ++p) {
            PsStream* s = PS_OpenInputFile(scratchPath().c_str(), p, nullptr);
            if (!s) continue;
            // At most the selection's ranges, each inside the file.
            if (readAll(s) > int64_t(PS_DSC_SELECTION + 1) * n) std::abort();
            PS_ReleaseStream(s);
        }
        std::remove(scratchPath().c_str());
    }
    PS_EndContext(c);
    return 0;
}
