// The shared batch loop of the office text readers.
#include "txtframe.h"

#include "vx/flr.h"
#include "vx/stubs.h"

namespace txt {

// Pulls token batches from a reader and appends each to the source until the reader ends or the
// source asks for a delay. On a delay the state passes to the delay object and must not be touched
// here again; otherwise it is closed after the loop. The file helpers let a reader keep its own
// position, apart from the handle's.
int32_t RunBatches(void* source, void* state, NextBatchFn next, CloseFn close, bool finalEmptyAppend) {
    for (;;) {
        const EtxToken* tokens = nullptr;
        int16_t count = 0;
        if (next(state, &tokens, &count) != 0 || count <= 0) break;
        ETX_SrcAppendTokens(source, tokens, count);
        if (void* delay = ETX_SrcQueryDelay(source)) {
            ETX_SrcCreateDelayObjB(reinterpret_cast<void*>(next), reinterpret_cast<void*>(close), state, source, delay);
            return 0;
        }
    }
    if (finalEmptyAppend) ETX_SrcAppendTokens(source, nullptr, 0);
    close(state);
    return 0;
}

void AppendMidBatch(void* source, const EtxToken* tokens, int32_t count) {
    // Delay is switched off around the append and back on afterwards, because the caller is still
    // building its batch and could not be resumed from here.
    ETX_SrcResetDelayActive(source);
    ETX_SrcAppendTokens(source, tokens, count);
    ETX_SrcSetDelayActive(source);
}

int32_t ReadAt(OBJ_Object* file, int32_t* filePos, void* buffer, int32_t count) {
    // The seek comes first because other reads may have moved the handle. A read of 50 bytes at
    // 100 that gets only 30 leaves *filePos at 130.
    FLR_Seek(file, *filePos, nullptr, FLR_SEEK_SET);
    const int32_t n = FLR_Read(file, buffer, count);
    *filePos = Position(file);
    return n;
}

OBJ_Object* OpenStorageStream(const FLR_FileSpec* spec, const char* name, char* full) {
    OBJ_Object *storage = nullptr, *stream = nullptr;
    if (!spec || FLR_FullFileName(full, spec->folder, spec->name) != 0 || FLR_OpenOleStorageFile(full, FLR_READ, &storage) != 0 ||
        !storage)
        return nullptr;
    const int32_t opened = FLR_OpenOleStreamInStorage(storage, name, FLR_READ, &stream);
    FLR_Close(storage);
    return opened == 0 ? stream : nullptr;
}

int32_t Position(OBJ_Object* file) { return FLR_Seek(file, 0, nullptr, FLR_SEEK_CUR); }

}  // namespace txt
