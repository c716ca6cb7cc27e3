// Opening from bytes in memory, and the memory check before a large file is opened.
#include "doc_internal.h"
#include "doc_open_internal.h"
#include "vx/later.h"

#include "vx/com.h"
#include "vx/fmt.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/pil_load.h"
#include "vx/rmm.h"

#include <climits>

namespace vx::doc {
namespace {

// The first two numbers go to the memory check itself; the third is written to the log when that
// check has refused the file.
constexpr MSGID kMsgMemoryStop = 1262;
constexpr MSGID kMsgMemoryWarning = 1271;
constexpr MSGID kMsgOutOfMemory = 1273;
constexpr int32_t kFormatDs2 = FMT_DS2;

} // namespace

// With no allocation limit set, the file is not even opened. A file that cannot be opened counts
// as refused, while one whose status cannot be read is let through, since r is then 0.
bool openRefusedForMemory(OBJ_Object* reuse, OBJ_Object* storage, int32_t format, const char* display) {
    if (!RMM_IsAllocLimit()) return false;
    OBJ_Object* file = nullptr;
    if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &file) != 0 || !file) {
        MSG_DispError(0, -1, 1217, display, 0);
        return true;
    }
    FLR_StatusRecord st{};
    int32_t r = FLR_Stat(file, &st) == 0 ? DOC_OpenMemCheck(reuse, file, format, &st) : 0;
    FLR_Close(file);
    if (r != -1) return false;
    vx::later::Get().api.notifyLoadStorageFailed(storage, "", 2);
    int32_t mode = MSG_GetCurMode();
    // Quiet mode comes first and the log bit is added on top of it, so the message is logged under
    // quiet mode; the caller's mode is put back afterwards.
    MSG_ChangeMode(MSG_MODE_QUIET);
    MSG_ChangeMode(MSG_GetCurMode() | MSG_MODE_LOG);
    MSG_LogMsg(0, kMsgOutOfMemory, display, 0);
    MSG_ChangeMode(mode);
    return true;
}

} // namespace vx::doc

using namespace vx::doc;

int32_t DOC_OpenMemCheck(OBJ_Object*, OBJ_Object* handle, int32_t format, FLR_StatusRecord* status) {
    if (!RMM_IsAllocLimit() || !status) return 0;
    // The size is unsigned, so it is capped at half of INT64_MAX before the cast and cannot turn
    // negative.
    int64_t size = int64_t(status->size > uint64_t(INT64_MAX / 2) ? INT64_MAX / 2 : status->size);
    bool demand = PIL_QueryDemandLoadRaster(handle, format, size) != 0;
    // A raster loaded on demand needs a seventieth of its size, any other file its size plus a
    // tenth and 2,000,000 bytes. For 7,000,000 bytes that is 100,000 or 9,700,000.
    int64_t need = demand ? size / 70 : int64_t(double(size) + double(size) * 0.1 + 2000000.0);
    // The check takes a 32-bit count, so a larger need is asked for as INT32_MAX.
    if (need > INT32_MAX) need = INT32_MAX;
    int32_t mode = MSG_GetCurMode();
    MSG_ChangeMode(0);
    int32_t r = COM_MemoryCheckBytes(kMsgMemoryStop, kMsgMemoryWarning, int32_t(need));
    MSG_ChangeMode(mode);
    return r == -1 ? -1 : 0;
}

OBJ_Object* DOC_LoadDocumentObjFromMemory(const void* bytes, int32_t count) {
    if (!bytes || count <= 0) return nullptr;
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    if (!storage) return nullptr;
    OBJ_Object* handle = nullptr;
    bool filled = FLR_Open(storage, FLR_WRITE, &handle) == 0 && handle && FLR_Write(handle, bytes, count) == count;
    if (handle) FLR_Close(handle);
    OBJ_Object* doc = nullptr;
    // The format is looked for only when every byte was written; a short write gives -1 and no
    // document.
    int32_t format = filled ? int32_t(FMT_DetermineFormatFromMemory(storage)) : -1;
    if (format != -1 && format != 0x10101 && !(format & 0x40000000) && format != kFormatDs2)
        doc = DOC_CreateDocumentObj(nullptr, nullptr, storage, 1);
    if (doc) {
        ISL_SetProperty(doc, DOC_PROP_NAME, VXLPARAM("Memory data"));
        // All data is read before the temporary storage is given up below, and a failed load
        // destroys the document, so the caller gets a loaded document or null.
        if (DOC_LoadAllData(doc) != 0) {
            OBJ_DestroyObjectTrace(doc, VX_HERE);
            doc = nullptr;
        }
    }
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    return doc;
}
