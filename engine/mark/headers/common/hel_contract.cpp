// The reader and writer contract kit and the shared routines several formats register.
#include "hel_contract.h"

#include <algorithm>

#include "vx/sel_clor.h"

namespace vx::mark::hdr {

// Joins the header code to the storage, message and memory libraries. Positions are 64-bit here
// and are split into the low and high halves that FLR_Seek takes, and a read or write succeeds
// only if the full length moved. Header buffers, tables and colour maps are allocated before the
// old ones are freed, so a failed allocation leaves the header as it was.
void Log(int32_t id, VXLPARAM a1, VXLPARAM a2, const char* module, int line, int32_t routine) {
    MSG_LogMsg_Named(routine, MSGID(id), a1, a2, module, line);
}

int32_t Warn(int32_t id, VXLPARAM a1, VXLPARAM a2, const char* module, int line, int32_t routine) {
    return MSG_DispWarning_Named(routine, 0, MSGID(id), a1, a2, module, line);
}

int32_t ShowError(int32_t id, VXLPARAM a1, VXLPARAM a2, const char* module, int line, int32_t routine) {
    return MSG_DispError_Named(routine, 0, MSGID(id), a1, a2, module, line);
}

int64_t Tell(OBJ_Object* f) {
    int32_t high = 0;
    const int32_t low = FLR_Seek(f, 0, &high, FLR_SEEK_CUR);
    if (high < 0) return -1;
    // The low half passes through uint32_t so that it isn't sign-extended: low -2147483648 with
    // high 0 gives position 2147483648.
    return int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low));
}

bool SeekTo(OBJ_Object* f, int64_t at) {
    if (!f || at < 0) return false;
    int32_t high = int32_t(at >> 32);
    const int32_t low = FLR_Seek(f, int32_t(uint32_t(at)), &high, FLR_SEEK_SET);
    // The position FLR_Seek reports is compared with the one asked for, so landing elsewhere
    // counts as failure.
    return high >= 0 && int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low)) == at;
}

int64_t FileSize(OBJ_Object* f) {
    const int64_t at = Tell(f);
    if (at < 0) return -1;
    int32_t high = 0;
    const int32_t low = FLR_Seek(f, 0, &high, FLR_SEEK_END);
    const int64_t size = high < 0 ? -1 : int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low));
    // If the old position can't be restored, the size is withheld too, because the caller would go
    // on reading from the wrong place.
    if (!SeekTo(f, at)) return -1;
    return size;
}

bool ReadExact(OBJ_Object* f, void* to, uint32_t n) {
    if (n == 0) return true;
    if (!f || n > uint32_t(INT32_MAX)) return false;
    return FLR_Read(f, to, int32_t(n)) == int32_t(n);
}

int32_t WriteAll(OBJ_Object* f, const void* p, uint32_t n, const char* module, int line, bool quiet) {
    // An empty write succeeds even without a file. The INT32_MAX limit keeps the length positive
    // after the cast.
    const bool ok = n == 0 || (f && n <= uint32_t(INT32_MAX) && FLR_HugeWrite(f, p, int32_t(n)) == int32_t(n));
    if (ok) return 0;
    if (!quiet) Log(kMsgWriteFailed, 0, 0, module, line);
    return kWriteFailed;
}

bool GrowRaw(Header* h, uint32_t n) {
    auto* p = static_cast<uint8_t*>(RMM_CallocName(1, std::max<uint32_t>(n, 1), "helhdr", __LINE__));
    if (!p) return false;
    // The copy is bounded by the recorded size, the real block and the new size: 100 recorded, 64
    // allocated and 80 wanted copies 64 bytes.
    if (h->rawHeader) memcpy(p, h->rawHeader, std::min<size_t>(std::min<size_t>(h->rawSize, RMM_Size(h->rawHeader)), n));
    RMM_Free(h->rawHeader);
    h->rawHeader = p;
    h->rawSize = n;
    return true;
}

bool NewTables(Header* h, uint32_t n) {
    // For n = 0 one entry is still allocated, so both table pointers are non-null while stripCount
    // stays 0.
    const size_t count = std::max<uint32_t>(n, 1);
    auto* o = static_cast<uint32_t*>(RMM_CallocName(count, 4, "helhdr", __LINE__));
    auto* c = static_cast<uint32_t*>(RMM_CallocName(count, 4, "helhdr", __LINE__));
    if (!o || !c) {
        RMM_Free(o);
        RMM_Free(c);
        return false;
    }
    RMM_Free(h->stripOffsets);
    RMM_Free(h->stripByteCounts);
    h->stripOffsets = o;
    h->stripByteCounts = c;
    h->stripCount = n;
    return true;
}

bool OneStrip(Header* h, uint32_t lines, uint32_t width, uint32_t offset, uint32_t count) {
    if (!NewTables(h, 1)) return false;
    h->stripOffsets[0] = offset;
    h->stripByteCounts[0] = count;
    h->length = int32_t(lines);
    h->imageLength = lines;
    h->tileLength = lines;
    h->width = int32_t(width);
    h->imageWidth = width;
    h->tileWidth = width;
    return true;
}

bool SetColours(Header* h, int32_t bits, bool grey) {
    // Depths below 24 other than 1 share the 256-entry map, so 4 bits also gets 256 entries.
    SEL_CLOR* m = SEL_CLOR_Alloc(bits >= 24 ? 16777216 : bits == 1 ? 2 : 256);
    if (!m) return false;
    if (bits >= 24) {
        m->coloursUsed = 16777216;
    } else if (bits == 1) {
        m->coloursUsed = 2;
        m->entries[0] = SEL_CLOR_Entry{0, 0, 0, 0};
        m->entries[1] = SEL_CLOR_Entry{255, 255, 255, 0};
        m->greyKind = 1;
    } else {
        m->coloursUsed = 256;
        if (grey) SEL_CLOR_SetDefault(m, SEL_CLOR_DEFAULT_GREY);
        m->greyKind = grey ? 1 : 0;
    }
    SEL_CLOR_Free(h->colours);
    h->colours = m;
    return true;
}

} // namespace vx::mark::hdr

using namespace vx::mark::hdr;

extern "C" {

int32_t helpbit_WriteRawHeader(Header* h, OBJ_Object* file) {
    if (!h) return kWriteFailed;
    // Refuses a recorded size larger than the block behind it, since the write would run past its
    // end.
    if (h->rawSize && (!h->rawHeader || RMM_Size(h->rawHeader) < h->rawSize)) return kWriteFailed;
    return WriteAll(file, h->rawHeader, h->rawSize, "helpbit", __LINE__, true);
}

int32_t helwpg_WriteHeader(Header*, OBJ_Object*) { return 0; }

int32_t helpdf_ReadHeader(OBJ_Object*, OBJ_Object*, uint8_t*, uint16_t*) { return 0; }

} // extern "C"
