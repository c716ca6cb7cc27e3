// Any bytes as a PostScript document: opened through the export, every page loaded with a
// small budget, the document released; nothing may stay allocated.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "psidyna.h"
#include "vx/doc_dyna.h"
#include "vx/rmm.h"

namespace {
int32_t blocks() {
    int32_t n, all, peak, r1, r2;
    RMM_GetRMMStatistics(&n, &all, &peak, &r1, &r2);
    return n;
}

void run(const FLR_FileSpec& spec) {
    PsiDocument* d = psi_CreateDocument(&spec, 1200);
    if (!d) return;
    for (int32_t p = 0; p < d->pageCount && p < 8; ++p) {
        PsiPageRequest r{p, nullptr, nullptr};
        psi_PageCallback(3, d, reinterpret_cast<intptr_t>(&r));
    }
    psi_PageCallback(1, d, 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        const char* t = std::getenv("TMPDIR");
        return std::string(t && *t ? t : "/tmp");
    }();
    static const std::string name = "psi_document_fuzz_" + std::to_string(getpid()) + ".ps";
    psdrv_SetPageBudget(200000, 5000);
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    const size_t n = size > 200000 ? 200000 : size;
    const bool written = std::fwrite(data, 1, n, f) == n;
    std::fclose(f);
    FLR_FileSpec spec{};
    std::snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    std::snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
    if (written) {
        // The first run fills the settings and font caches that live for the process; the
        // same document again must leave nothing behind.
        run(spec);
        const int32_t before = blocks();
        run(spec);
        if (blocks() != before) std::abort();
        // The export registers the same document with the core, which releases it.
        if (OBJ_Object* r = iPSI_CreateDynaLoadResource(&spec, 1200)) OBJ_DestroyObjectTrace(r, "fuzz", __LINE__);
    }
    std::remove(path.c_str());
    return 0;
}
