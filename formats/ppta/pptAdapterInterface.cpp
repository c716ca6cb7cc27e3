// The four guarded calls through which the page resource talks to the adapter: a caught
// exception becomes -5201 and a missing block -5202, and the resource stays usable.
#include "ppta.h"

#include "vx/msg.h"

#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>

namespace ppta {

namespace {
// How many of the coming page builds are still to fail.
std::atomic<int32_t> gFaults{0};
}

void InjectFault(int32_t faults) { gFaults = faults; }

// When the reader refuses the file, the block still receives an adapter, with whatever reader
// handle came back. The caller must therefore pass the handle to PptAdapter_Close after a failure
// too.
int32_t PptAdapter_Open(HReaderOpenBlock* block) try {
    if (!block) return HREADER_ERR_BLOCK;
    if (!block->file) {
        block->handle = nullptr;
        return HREADER_ERR_BLOCK;
    }
    block->handle = nullptr;
    void* at = Alloc(1, sizeof(Adapter), "adapterreader");
    if (!at) return HREADER_ERR_MEMORY;
    // Constructed in a block from Alloc, so PptAdapter_Close runs the destructor by hand and then
    // calls Free; delete would not match.
    auto* a = new (at) Adapter;
    HReaderOpenBlock open{};
    open.file = block->file;
    const int32_t rc = PPtHandler_OpenReader(&open);
    a->reader = open.handle;
    if (rc != 0)
        MSG_DispError_Named(0, 0, 1217, VXLPARAM("PowerPoint 95 or corrupt"), 0, "pptAdapterInterface", __LINE__);
    block->handle = a;
    return rc;
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}

int32_t PptAdapter_Property(HReaderPropertyBlock* block) try {
    if (!block) return HREADER_ERR_BLOCK;
    auto* a = static_cast<Adapter*>(block->handle);
    if (!a || !a->reader) return HREADER_ERR_LAST;
    // The query runs on a copy, because the caller's block holds the adapter's handle and the
    // reader needs its own. Results are copied back only on success, so a failed query leaves the
    // caller's block unchanged.
    HReaderPropertyBlock p = *block;
    p.handle = a->reader;
    const int32_t rc = PPtHandler_QueryProperty(&p);
    if (rc == 0) {
        block->propertyId = p.propertyId;
        block->valueType = p.valueType;
        block->length = p.length;
        memcpy(block->text, p.text, sizeof block->text);
    }
    return rc;
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}

int32_t PptAdapter_Page(PageBuild* build) try {
    if (!build || !build->adapter) return HREADER_ERR_BLOCK;
    if (gFaults.load() > 0) {
        // Counted down before throwing, so InjectFault(2) fails the next two builds and the third
        // runs normally. The throw takes the same path as a real exception.
        --gFaults;
        throw std::runtime_error("injected");
    }
    return PptAdapter_BuildPage(build);
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}

// The adapter is released even when the reader reports an error on closing; that error is only
// returned. The handle is then cleared, so a second close finds null and returns 0.
int32_t PptAdapter_Close(void** handle) try {
    if (!handle) return HREADER_ERR_BLOCK;
    auto* a = static_cast<Adapter*>(*handle);
    if (!a) return 0;
    int32_t rc = 0;
    if (a->reader) rc = PPtHandler_CloseReader(&a->reader);
    a->reader = nullptr;
    a->~Adapter();
    Free(a);
    *handle = nullptr;
    return rc;
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}

}  // namespace ppta
