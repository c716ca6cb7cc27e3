// Elements built from the bytes (vxwrite_build.h) written in both dialects into memory: the writer stays inside its buffers, and what it
// writes is framed record by record up to its end.
#include "vxwrite.h"
#include "vxformat.h"
#include "fuzz/vxwrite_build.h"

#include "vx/flr.h"
#include "vx/rmm.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using vxfuzz::Build;
using vxfuzz::Bytes;

// Every record is framed and the last one ends the data.
void CheckFraming(const uint8_t* data, size_t size, size_t at) {
    // Each record is an 8-byte header with its body length, low byte first, in bytes 4 to 7. A
    // length of 12 at offset 0 puts the next header at 20, and the walk must land exactly on size.
    while (at < size) {
        if (size - at < 8) abort();
        uint32_t length = uint32_t(data[at + 4]) | uint32_t(data[at + 5]) << 8 | uint32_t(data[at + 6]) << 16 |
                          uint32_t(data[at + 7]) << 24;
        if (length > size - at - 8) abort();
        at += 8 + length;
    }
}

} // namespace

// The first byte's low bit picks the dialect for the whole run; the remaining bytes become the
// elements of one root group.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes b{data, size};
    const bool styles = b.U8() & 1;
    int budget = 200;
    EEL_OBJECT* root = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!root) return 0;
    // Build takes one from budget on every call, even when it returns null, so this ends however
    // the bytes read.
    while (b.n && budget > 0)
        if (EEL_OBJECT* e = Build(b, 0, &budget)) EEL_AppendObject(root, e);
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* h = nullptr;
    if (storage && FLR_Open(storage, FLR_READWRITE | FLR_RANDOM, &h) == 0 && h) {
        DOC_StyleRecord tables{};
        for (int i = 0; i < 9; ++i) tables.lists[i] = STYLE_Create();
        std::vector<uint8_t> buffer(vxwrite::kWorkBuffer);
        vxwrite::Writer w;
        w.h = h;
        w.buffer = buffer.data(), w.capacity = buffer.size();
        w.source = w.target = &tables;
        EEL_OBJECT* cursor = nullptr;
        while (EEL_GetNextObject(root, &cursor, EEL_FILTER_OWN_LIVE) && cursor)
            styles ? vxwrite_WriteElement65(w, cursor, 1, -1) : vxwrite_WriteElement(w, cursor, 1, -1);
        iEFL_WriteParameterTables(h, &tables, nullptr);
        // The lists are needed until the parameter tables are written; the framing check below
        // reads only the stored bytes.
        for (STYLE_List* l : tables.lists)
            if (l) STYLE_Destroy(l);
        int32_t high = 0;
        // Seeking by 0 from the current place yields the number of bytes written, provided the
        // writer leaves the position at its end.
        const int32_t end = FLR_Seek(h, 0, &high, FLR_SEEK_CUR);
        if (end > 0 && FLR_Seek(h, 0, nullptr, FLR_SEEK_SET) != -1) {
            std::vector<uint8_t> out(static_cast<size_t>(end));
            if (FLR_Read(h, out.data(), end) == end) CheckFraming(out.data(), out.size(), 0);
        }
        FLR_Close(h);
    }
    if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
    EEL_DestroyObject(root);
    return 0;
}
