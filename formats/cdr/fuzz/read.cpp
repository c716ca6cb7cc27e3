// A drawing from memory through the read entry, into a vector layer of a page of its own: the
// header and its tables, each view's backward chain, every primitive body and the scaling.
// The input also carries the figure files of the XRef folder: the bytes before the first
// marker are the drawing, each part after a marker is one figure file. The figure index is
// built afresh from them for each input, so hostile figure files reach the index and the
// nested reads too.
#include "cdr.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/obj.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr char kMarker[] = "\n#FIGURE#\n";
constexpr size_t kMarkerLength = sizeof kMarker - 1;
constexpr int kMaxFigures = 4;

// The process's own XRef folder, removed with its files when the process ends.
char g_folder[4096];

void FigurePath(int i, char* out, size_t room) { snprintf(out, room, "%s/FIG%d.CAD", g_folder, i); }

void RemoveFigures() {
    char path[4200];
    for (int i = 0; i < kMaxFigures; ++i) FigurePath(i, path, sizeof path), unlink(path);
}

void RemoveFolder() {
    RemoveFigures();
    rmdir(g_folder);
}

const uint8_t* Find(const uint8_t* from, const uint8_t* end) {
    if (size_t(end - from) < kMarkerLength) return end;
    const void* hit = memmem(from, size_t(end - from), kMarker, kMarkerLength);
    return hit ? static_cast<const uint8_t*>(hit) : end;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = getenv("TMPDIR");
    snprintf(g_folder, sizeof g_folder, "%s/cdr-figures-fuzz-XXXXXX", base && *base ? base : "/tmp");
    if (!mkdtemp(g_folder)) abort();
    atexit(RemoveFolder);
    CFG_SetXRefPath(kCdrFormat, g_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const uint8_t* end = data + size;
    const uint8_t* drawingEnd = Find(data, end);
    RemoveFigures();
    const uint8_t* at = drawingEnd;
    for (int i = 0; i < kMaxFigures && at < end; ++i) {
        const uint8_t* from = at + kMarkerLength;
        const uint8_t* to = Find(from, end);
        char path[4200];
        FigurePath(i, path, sizeof path);
        if (FILE* f = fopen(path, "wb")) {
            if (to > from) fwrite(from, 1, size_t(to - from), f);
            fclose(f);
        }
        at = to;
    }
    // The index is kept for the process; dropping it reads this input's figures.
    iCDR_CloseLib();
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer("v", nullptr, DOC_LOADED, 0, 8, 0);
    if (!page || !layer) {
        RemoveFigures();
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
    // A run stopped by a signal skips the exit handlers: no figure outlives its input.
    RemoveFigures();
    return 0;
}
