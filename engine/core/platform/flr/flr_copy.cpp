// Copies between handles and whole-file reads and writes.
#include "flr_internal.h"

#include <cstring>

#include "vx/rmm.h"

namespace {
// Moves data between open handles in blocks of this size, and reads or writes whole files through
// a handle that is opened and closed within the one call.
constexpr int32_t kCopyBlock = 8192;
}

using namespace vx::flr;

// A negative count copies up to the source's end, which a short block marks. Otherwise exactly
// count bytes must arrive: 20000 goes as 8192, 8192 and 3616. After -1 the destination may hold a
// part.
int32_t FLR_FileCopy(OBJ_Object* destination, OBJ_Object* source, int32_t count) {
    uint8_t block[kCopyBlock];
    if (count < 0) {
        for (;;) {
            int32_t n = FLR_Read(source, block, kCopyBlock);
            if (n < 0) return -1;
            if (n > 0 && FLR_Write(destination, block, n) != n) return -1;
            if (n < kCopyBlock) return 0;
        }
    }
    while (count > 0) {
        int32_t want = count < kCopyBlock ? count : kCopyBlock;
        if (FLR_Read(source, block, want) != want) return -1;
        if (FLR_Write(destination, block, want) != want) return -1;
        count -= want;
    }
    return 0;
}

int32_t FLR_ReadFile(FLR_FileSpec* spec, void** block, int32_t* length) {
    if (block) *block = nullptr;
    if (length) *length = 0;
    if (!spec || !block || !length) return -1;
    OBJ_Object* h = nullptr;
    if (FLR_OpenFile(spec, FLR_READ, &h) != 0) return -1;
    int64_t size = SeekTo(h, 0, FLR_SEEK_END);
    SeekTo(h, 0, FLR_SEEK_SET);
    int32_t rc = -1;
    // An empty file counts as a failure. The upper bound keeps size + 5 within 32 bits.
    if (size > 0 && size <= 0x7FFFFFFF - 5) {
        auto* p = static_cast<uint8_t*>(RMM_AllocName(size_t(size) + 5, 1, VX_HERE));
        if (p && FLR_HugeRead(h, p, int32_t(size)) == size) {
            // Five zero bytes follow the data but are not counted in the length. The block now
            // belongs to the caller.
            memset(p + size, 0, 5);
            *block = p;
            *length = int32_t(size);
            rc = 0;
        } else {
            RMM_Free(p);
        }
    }
    FLR_Close(h);
    return rc;
}

int32_t FLR_WriteFile(FLR_FileSpec* spec, const void* data, int32_t length) {
    if (!spec || length < 0 || (length > 0 && !data)) return -1;
    OBJ_Object* h = nullptr;
    if (FLR_OpenFile(spec, FLR_WRITE, &h) != 0) return -1;
    int32_t rc = FLR_HugeWrite(h, data, length) == length ? 0 : -1;
    // Small writes may reach the disk only at the close, so its failure must count.
    if (FLR_Close(h) != 0) rc = -1;
    return rc;
}
