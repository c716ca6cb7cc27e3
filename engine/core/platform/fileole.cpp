// Until the OLE plug-in's stubs are bound here, every call answers its stub's default.
#include "fileole.h"

namespace flr::ole {

// Stands in for compound storage access by refusing it: both open calls clear the caller's result
// and return -1, and no file is recognised as a storage, whatever its contents.
int32_t OpenStorageFile(VXLPARAM, const char*, int32_t, VXLPARAM* storage) {
    if (storage) *storage = 0;
    return -1;
}
int32_t OpenStreamInStorage(VXLPARAM, const char*, int32_t, VXLPARAM* stream) {
    if (stream) *stream = 0;
    return -1;
}
int32_t CloseStorage(VXLPARAM) { return -1; }
int32_t CloseStream(VXLPARAM) { return -1; }
int32_t IsStorageFile(const char*) { return 0; }
int32_t StorageContents(VXLPARAM, int32_t* count, char*** list) {
    (void)count;
    (void)list;
    // Count and list stay as the caller had them, so they mean nothing after this -1.
    return -1;
}
int32_t StreamRead(VXLPARAM, void*, int32_t) { return -1; }
int32_t StreamWrite(VXLPARAM, const void*, int32_t) { return 0; }
int32_t StreamSeek(VXLPARAM, int32_t, int32_t) { return -1; }
int32_t StreamStat(VXLPARAM, FLR_StatusRecord*) { return 0; }

} // namespace flr::ole
