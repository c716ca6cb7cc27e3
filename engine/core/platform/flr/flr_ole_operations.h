// The structured-storage operations the file layer asks of the OLE plug-in. While no OLE
// library is bound they answer the stubs' defaults: opening, reads and seeks fail (-1), a
// file is never a storage file (0), status gives 0.
#pragma once

#include "vx/flr.h"

namespace vx::flr::ole {

// The OLE layer's sharing violation.
constexpr int32_t kSharingViolation = -8201;

int32_t OpenStorageFile(VXLPARAM parent, const char* name, int32_t mode, VXLPARAM* storage);
int32_t OpenStreamInStorage(VXLPARAM storage, const char* name, int32_t mode, VXLPARAM* stream);
int32_t CloseStorage(VXLPARAM storage);
int32_t CloseStream(VXLPARAM stream);
int32_t IsStorageFile(const char* fullName);
int32_t StorageContents(VXLPARAM storage, int32_t* count, char*** list);
int32_t StreamRead(VXLPARAM stream, void* buffer, int32_t count);
int32_t StreamWrite(VXLPARAM stream, const void* data, int32_t count);
int32_t StreamSeek(VXLPARAM stream, int32_t offset, int32_t origin);
int32_t StreamStat(VXLPARAM stream, FLR_StatusRecord* status);

} // namespace vx::flr::ole
