// Exported functions that build C++ containers answer an allocation failure with their
// failure value instead of throwing into a C caller.
#include <gtest/gtest.h>

#include "vx/flr.h"
#include "vx/types.h"

#include <cstdlib>
#include <new>
#include <string>

namespace {
// Armed by a test: the next allocations fail.
bool g_failAllocations = false;
} // namespace

// Every plain form is replaced, so that each allocation meets the release of its own kind.
void* operator new(std::size_t n) {
    if (g_failAllocations) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return g_failAllocations ? nullptr : std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

struct FailingAllocations {
    FailingAllocations() { g_failAllocations = true; }
    ~FailingAllocations() { g_failAllocations = false; }
};

TEST(AllocationFailure, AnswersAtTheCBoundary) {
    // Names longer than a string keeps in place, so the copies allocate.
    const char* folder = "/a/folder/name/longer/than/any/small/string";
    const char* name = "a-file-name-longer-than-sixteen.tif";
    char out[FLR_FULLNAME_SIZE] = "";
    int32_t full;
    char* list;
    {
        FailingAllocations failing;
        full = FLR_FullFileName(out, folder, name);
        list = FLR_ParseFileList("first-file-with-a-long-name.tif;second-file-with-a-long-name.tif");
    }
    EXPECT_EQ(full, VX_ERR_NOMEM);
    EXPECT_EQ(list, nullptr);
    // The same call works once memory is back.
    EXPECT_EQ(FLR_FullFileName(out, folder, name), 0);
    EXPECT_EQ(std::string(out), std::string(folder) + "/" + name);
}

} // namespace
