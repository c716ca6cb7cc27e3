// The memory of a read: bounded by the file's size, and every allocation that fails leaves a
// clean result and nothing behind.
#include "dgnparse.h"
#include "dgnread.h"
#include "vx/doc.h"
#include "vx/cfg.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/obj.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <new>
#include <vector>

namespace {

// Counts the live bytes of this program's allocations and fails the one numbered `failAt`.
std::atomic<long long> g_live{0}, g_peak{0};
std::atomic<long> g_count{0}, g_failAt{-1};
std::atomic<bool> g_armed{false};

void* counted(size_t n) {
    if (g_armed && ++g_count == g_failAt) return nullptr;
    void* p = malloc(n + 16);
    if (!p) return nullptr;
    *static_cast<size_t*>(p) = n;
    long long live = g_live += static_cast<long long>(n);
    long long peak = g_peak;
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(p) + 16;
}

void release(void* p) {
    if (!p) return;
    char* base = static_cast<char*>(p) - 16;
    g_live -= static_cast<long long>(*reinterpret_cast<size_t*>(base));
    free(base);
}

}  // namespace

void* operator new(size_t n) {
    void* p = counted(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }

namespace {

void putWord(std::vector<uint8_t>& b, size_t off, uint16_t w) {
    b[off] = static_cast<uint8_t>(w);
    b[off + 1] = static_cast<uint8_t>(w >> 8);
}

// A design of many small line strings, each declaring far more vertices than it holds, and
// texts declaring 255 characters.
std::vector<uint8_t> hostileDesign(size_t bytes) {
    std::vector<uint8_t> d(1536, 0);
    d[0] = 8;
    d[1] = 9;
    putWord(d, 2, 766);
    while (d.size() < bytes) {
        std::vector<uint8_t> e(36 + 28, 0);
        e[0] = 1;
        e[1] = (d.size() / 64) % 2 ? 4 : 17;
        putWord(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
        putWord(e, 36, 60000);
        if (e[1] == 17) e[58] = 255;
        d.insert(d.end(), e.begin(), e.end());
    }
    d.push_back(0xFF);
    d.push_back(0xFF);
    return d;
}

int32_t openAndParse(const std::vector<uint8_t>& bytes) {
    DgnMemoryInput in(bytes.data(), bytes.size());
    DgnFileContext c;
    c.masterName = "master.dgn";
    c.master = &in;
    int32_t rc = dgn_OpenDesign(&c);
    if (rc != 0) return rc;
    size_t block = 0, pos = 0, size = 0;
    const uint8_t* raw = nullptr;
    DgnElement e;
    while (dgn_NextRaw(*c.reader, 0, &block, &pos, &raw, &size)) dgn_ParseElement(c.reader.get(), raw, size, &e);
    return 0;
}

TEST(DgnMemory, ReadStaysBelowAConstantPlusFourTimesTheFile) {
    for (size_t size : {size_t{40}, size_t{200000}, size_t{2000000}}) {
        std::vector<uint8_t> bytes = hostileDesign(size);
        const long long before = g_live;
        g_peak = before;
        EXPECT_EQ(openAndParse(bytes), 0);
        const long long used = g_peak - before;
        EXPECT_LT(used, 256 * 1024 + 4 * static_cast<long long>(bytes.size())) << size;
        EXPECT_EQ(g_live, before) << size;
    }
}

TEST(DgnMemory, EveryFailedAllocationGivesAResultAndLeavesNothing) {
    std::vector<uint8_t> bytes = hostileDesign(20000);
    // How many allocations one read makes.
    g_count = 0;
    g_failAt = -1;
    g_armed = true;
    openAndParse(bytes);
    g_armed = false;
    const long total = g_count;
    ASSERT_GT(total, 0);
    for (long n = 1; n <= total; ++n) {
        const long long before = g_live;
        g_count = 0;
        g_failAt = n;
        g_armed = true;
        const int32_t rc = openAndParse(bytes);
        g_armed = false;
        EXPECT_TRUE(rc == 0 || rc == -1 || rc == kDgnErrNotDone) << n << ": " << rc;
        EXPECT_EQ(g_live, before) << n;
    }
}

// One read through the entry into a fresh layer of a page; the page and layer go after it.
int32_t readThroughTheEntry(const std::string& path) {
    FLR_FileSpec spec{};
    snprintf(spec.name, sizeof spec.name, "%s", std::filesystem::path(path).filename().c_str());
    snprintf(spec.folder, sizeof spec.folder, "%s", std::filesystem::path(path).parent_path().c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer("v", storage, DOC_LOADED, 0, 8, 0);
    OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__);
    EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__);
    OBJ_Object* handle = nullptr;
    FLR_Open(storage, 1, &handle);
    OBJ_DestroyObjectTrace(storage, __FILE__, __LINE__);
    g_count = 0;
    g_armed = true;
    const int32_t rc = iDGN_ReadDGNFile(layer, handle);
    g_armed = false;
    FLR_Close(handle);
    OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
    return rc;
}

// The entry with each of its allocations failing in turn: 0 (what could be read), -1 or -6403.
// The engine's objects allocate beside the read, so what is left behind is the sanitizer
// build's leak check to find.
TEST(DgnMemory, TheEntryFailsCleanlyAtEveryAllocation) {
    const char* tmp = getenv("VX_TEST_TMP");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/dgn_entry_" + std::to_string(getpid()) + ".dgn";
    const std::vector<uint8_t> bytes = hostileDesign(6000);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    g_failAt = -1;
    ASSERT_EQ(readThroughTheEntry(path), 0);  // the engine's first-use caches settle here
    ASSERT_EQ(readThroughTheEntry(path), 0);
    const long total = g_count;
    ASSERT_GT(total, 0);
    for (long n = 1; n <= total; ++n) {
        g_failAt = n;
        const int32_t rc = readThroughTheEntry(path);
        g_failAt = -1;
        EXPECT_TRUE(rc == 0 || rc == -1 || rc == kDgnErrNoMemory) << n << ": " << rc;
    }
    unlink(path.c_str());
}

// The same for dgnmake.py's designs of shared cells, B-splines, multi-lines and a stored raster.
TEST(DgnMemory, DrawnDesignsFailCleanlyAtEveryAllocation) {
    const char* tmp = getenv("VX_TEST_TMP");
    const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/dgn_made_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    ASSERT_EQ(system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dgnmake.py '" + dir + "' >/dev/null 2>&1").c_str()), 0);
    auto* file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    ASSERT_NE(file, nullptr);
    const int32_t dimensions = file->enableDgnDimensions;
    for (const char* name : {"shared2d", "shared3d", "spline2d", "mline2d", "raster2d", "dims2d"}) {
        SCOPED_TRACE(name);
        // Dimensions are drawn (their groups, frames and texts allocated) only with the switch on.
        file->enableDgnDimensions = std::string(name) == "dims2d" ? 1 : dimensions;
        const std::string path = dir + "/" + name + ".dgn";
        g_failAt = -1;
        ASSERT_EQ(readThroughTheEntry(path), 0);
        const long total = g_count;
        // The dimension design allocates for every text it measures: a sample of its failures.
        const long step = std::string(name) == "dims2d" ? std::max(1L, total / 1500) : 1;
        for (long n = 1; n <= total; n += step) {
            g_failAt = n;
            const int32_t rc = readThroughTheEntry(path);
            g_failAt = -1;
            EXPECT_TRUE(rc == 0 || rc == -1 || rc == kDgnErrNoMemory) << n << ": " << rc;
        }
    }
    file->enableDgnDimensions = dimensions;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
