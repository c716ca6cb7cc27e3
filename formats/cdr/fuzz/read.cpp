// A drawing from memory through the read entry, into a vector layer of a page of its own: the
// header and its tables, each view's backward chain, every primitive body and the scaling.
// The input also carries the files of the XRef folder: the bytes before the first marker are
// the drawing, each part after a marker is one figure file. They are served from a memory
// folder of the file layer, so nothing is written per input, and the figure index is built
// afresh from them for each input: hostile figure files reach the index, the nested reads of
// figures and the references found in the XRef folder.
#include "cdr.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/obj.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kMarker[] = "\n#FIGURE#\n";
constexpr size_t kMarkerLength = sizeof kMarker - 1;
constexpr int kMaxFigures = 4;
// A folder of the file layer's memory only: no input writes anything to disk. (An input
// without figures has no such folder, and the index finds no disk folder of that name.)
constexpr char kFolder[] = "/cdr-fuzz-memory/xref";

const uint8_t* Find(const uint8_t* from, const uint8_t* end) {
    if (size_t(end - from) < kMarkerLength) return end;
    const void* hit = memmem(from, size_t(end - from), kMarker, kMarkerLength);
    return hit ? static_cast<const uint8_t*>(hit) : end;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CFG_SetXRefPath(kCdrFormat, kFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const uint8_t* end = data + size;
    const uint8_t* drawingEnd = Find(data, end);
    const uint8_t* at = drawingEnd;
    for (int i = 0; i < kMaxFigures && at < end; ++i) {
        const uint8_t* from = at + kMarkerLength;
        const uint8_t* to = Find(from, end);
        char name[16];
        snprintf(name, sizeof name, "FIG%d.CAD", i);
        FLR_AddMemoryFile(kFolder, name, from, int32_t(to - from));
        at = to;
    }
    // The index is kept for the process; dropping it reads this input's figures.
    iCDR_CloseLib();
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer("v", nullptr, DOC_LOADED, 0, 8, 0);
    if (!page || !layer) {
        FLR_RemoveMemoryFolder(kFolder);
        return 0;
    }
    OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__);
    EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__);
    OBJ_Object* handle = nullptr;
    if (FLR_OpenMemory(data, 1, int32_t(drawingEnd - data), &handle) == 0 && handle) {
        iCDR_ReadFile(layer, nullptr, handle);
        FLR_Close(handle);
    }
    OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
    FLR_RemoveMemoryFolder(kFolder);
    return 0;
}
