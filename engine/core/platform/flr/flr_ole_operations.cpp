// The OLE plug-in's structured-storage operations, through the core's stubs: without the
// plug-in each answers its stub's default.
#include "flr_ole_operations.h"

#include "vx/stubs.h"

namespace vx::flr::ole {

// Passes structured-storage calls on to the OLE stubs, unchanged except that the two opening calls
// clear the handle they give back, both before the stub runs and after it fails.
int32_t OpenStorageFile(VXLPARAM parent, const char* name, int32_t mode, VXLPARAM* storage) {
    *storage = 0;
    int32_t rc = OLE_OpenStorageFile(parent, name, mode, storage);
    if (rc != 0) *storage = 0;
    return rc;
}

int32_t OpenStreamInStorage(VXLPARAM storage, const char* name, int32_t mode, VXLPARAM* stream) {
    *stream = 0;
    int32_t rc = OLE_OpenStreamInStorage(storage, name, mode, stream);
    // The first clearing covers a stub that fails without writing the handle, this one a stub that
    // writes it and then fails.
    if (rc != 0) *stream = 0;
    return rc;
}

int32_t CloseStorage(VXLPARAM storage) { return OLE_CloseStorage(storage); }
int32_t CloseStream(VXLPARAM stream) { return OLE_CloseStream(stream); }
int32_t IsStorageFile(const char* fullName) { return OLE_IsStorageFile(fullName); }
int32_t StorageContents(VXLPARAM storage, int32_t* count, char*** list) {
    return OLE_StorageContents(storage, count, list);
}
// The count is 32-bit here, so OleRead turns away larger ones before calling.
int32_t StreamRead(VXLPARAM stream, void* buffer, int32_t count) {
    return OLE_StreamHugeRead(stream, buffer, count);
}
int32_t StreamWrite(VXLPARAM stream, const void* data, int32_t count) {
    return OLE_StreamHugeWrite(stream, data, count);
}
int32_t StreamSeek(VXLPARAM stream, int32_t offset, int32_t origin) {
    return OLE_StreamSeek(stream, offset, origin);
}
int32_t StreamStat(VXLPARAM stream, FLR_StatusRecord* status) {
    return OLE_StreamStat(stream, status);
}

} // namespace vx::flr::ole
