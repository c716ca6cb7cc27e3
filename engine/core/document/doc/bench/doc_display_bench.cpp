// Display-state benchmark (not a test): page numbers and the count of a lazily built
// document, and view property reads over many descriptors beside std::unordered_map
// lookups of the same keys, in one run.
#include "document/doc/doc_internal.h"

#include "os/folders.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/isl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Lazy {
    OBJ_Object* doc = nullptr;
    int built = 0, total = 0;
} g_lazy;

VXSTATUS NextPage(OBJ_Object* o) {
    if (OBJ_GetParentTrace(o, VX_HERE) != g_lazy.doc || g_lazy.built >= g_lazy.total) return -1;
    OBJ_Object* p = DOC_CreateNewPage();
    if (!p || OBJ_InsertObjectTrace(g_lazy.doc, o, p, VX_HERE) != 0) return -1;
    g_lazy.built++;
    return 0;
}

// Seconds for the count and for every page number of an n-page lazy document.
void Walk(int n, double* count, double* numbers) {
    g_lazy = Lazy{DOC_CreateNewDocument("lazy"), 1, n};
    OBJ_Object* first = DOC_CreateNewPage();
    OBJ_InsertObjectTrace(g_lazy.doc, g_lazy.doc, first, VX_HERE);
    auto t = Clock::now();
    VXLPARAM pages = DOC_Get(g_lazy.doc, DOC_GET_PAGE_COUNT, 0, 0);
    *count = Since(t);
    t = Clock::now();
    int64_t sum = 0;
    for (OBJ_Object* p = first; p; p = reinterpret_cast<OBJ_Object*>(DOC_Get(p, DOC_GET_NEXT_LOADED, 0, 0)))
        sum += DOC_Get(p, DOC_GET_PAGE_NUMBER, 0, 0);
    *numbers = Since(t);
    if (pages != n || sum != int64_t(n) * (n + 1) / 2) fprintf(stderr, "walk gave %ld pages\n", long(pages));
    OBJ_DestroyObjectTrace(g_lazy.doc, VX_HERE);
}

} // namespace

int main() {
    std::string dir = (std::filesystem::temp_directory_path() / ("doc_display_bench." + std::to_string(getpid()))).string();
    struct RemoveAtExit {
        std::string dir;
        ~RemoveAtExit() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } removeDir{dir};
    for (const char* d : {"engine", "windows", "appdata"}) std::filesystem::create_directories(dir + "/" + d);
    os::folders::SetEngine(dir + "/engine");
    os::folders::SetWindows(dir + "/windows");
    os::folders::SetAppData(dir + "/appdata");
    OBJ_ResetRegistry();
    DOC_InstallObjectHooks();
    OBJ_DocumentHooks hooks;
    OBJ_SetDocumentHooks(nullptr, &hooks);
    hooks.loadNextSibling = NextPage;
    OBJ_SetDocumentHooks(&hooks, nullptr);
    DOC_InstallObjectHooks();

    double c5 = 1, n5 = 1, c10 = 0, n10 = 0;
    bool readsOnly = getenv("DOC_BENCH_READS_ONLY") != nullptr;
    if (!readsOnly) {
        Walk(5000, &c5, &n5);
        Walk(10000, &c10, &n10);
    }
    if (!readsOnly) printf("lazy document, 10,000 pages: count %.4f s, every page number %.4f s\n", c10, n10);
    if (!readsOnly) printf("  against 5,000 pages: count x%.2f (linear 2), page numbers x%.2f (each number walks back: 4)\n",
           c10 / c5, n10 / n5);

    // 12,000 descriptors: the default descriptors of 1,000 pages of 12 layers.
    std::vector<OBJ_Object*> layers;
    std::vector<OBJ_Object*> pages;
    for (int p = 0; p < 1000; p++) {
        OBJ_Object* page = DOC_CreateNewPage();
        pages.push_back(page);
        for (int l = 0; l < 12; l++) {
            OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
            OBJ_InsertObjectTrace(page, page, layer, VX_HERE);
            if (!DOC_NewView(nullptr, layer)) return 1;
            layers.push_back(layer);
        }
    }
    std::unordered_map<uint64_t, int32_t> map;
    for (size_t i = 0; i < layers.size(); i++) map[reinterpret_cast<uintptr_t>(layers[i])] = 1;
    const int kReads = 1000000;
    std::vector<uint32_t> order(kReads);
    uint32_t x = 12345;
    for (auto& o : order) o = (x = x * 1664525u + 1013904223u) % uint32_t(layers.size());
    double best = 1e9, bestMap = 1e9;
    int64_t a = 0, b = 0;
    for (int round = 0; round < 5; round++) {
        auto t = Clock::now();
        for (uint32_t i : order) a += ISL_GetViewProperty(nullptr, layers[i], DOC_VIEW_VISIBLE);
        best = std::min(best, Since(t));
        t = Clock::now();
        for (uint32_t i : order) b += map.find(reinterpret_cast<uintptr_t>(layers[i]))->second;
        bestMap = std::min(bestMap, Since(t));
    }
    printf("10^6 view property reads over %zu descriptors: %.4f s; unordered_map lookups %.4f s; ratio %.2f\n",
           layers.size(), best, bestMap, best / bestMap);
    if (a != b) fprintf(stderr, "reads disagree\n");
    for (OBJ_Object* p : pages) OBJ_DestroyObjectTrace(p, VX_HERE);
    OBJ_FreeRegistry();
    CFG_CloseLib();
    return 0;
}
