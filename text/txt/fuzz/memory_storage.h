// Word documents' fuzz targets open their input as a compound file held in memory: the OLE
// library's row is bound to a stand-in that hands every entry on to the real library, except
// that the root storage named kMemoryName is opened on lock bytes over the current input.
// The file layer's storage and stream handles, and the readers behind them, are the usual ones.
#pragma once

#include "os/gmem.h"
#include "os/module.h"
#include "os/storage.h"
#include "platform/imh_internal.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/sel.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace vxfuzz {

inline constexpr const char* kMemoryName = "/memory/input.doc";

namespace memstg {

inline const uint8_t* g_data = nullptr;
inline size_t g_size = 0;
using OpenEntry = int32_t (*)(VXLPARAM, const char*, int32_t, VXLPARAM*);
inline OpenEntry g_open = nullptr;

extern "C" inline int32_t OpenMemoryRoot(VXLPARAM parent, const char* name, int32_t mode, VXLPARAM* out) {
    if (parent || !name || !out || mode != FLR_READ || strcmp(name, kMemoryName) != 0)
        return g_open ? g_open(parent, name, mode, out) : -1;
    *out = 0;
    using namespace os::ole;
    namespace gmem = os::gmem;
    gmem::HGLOBAL block = gmem::FromBytes(gmem::GMEM_MOVEABLE, g_data, g_size);
    if (!block) return -1;
    ILockBytes* bytes = nullptr;
    if (CreateILockBytesOnHGlobal(block, true, &bytes) != os::com::S_OK || !bytes) {
        gmem::GlobalFree(block);
        return -1;
    }
    IStorage* st = nullptr;
    const os::com::HRESULT hr =
        StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &st);
    bytes->Release();
    if (hr != os::com::S_OK || !st) return -1;
    *out = reinterpret_cast<VXLPARAM>(st);
    return 0;
}

inline const char* const kEntries[] = {
    "iOLE_CloseStorage",     "iOLE_CloseStream",      "iOLE_IsStorageFile", "iOLE_StorageContents",
    "iOLE_OpenStreamInStorage", "iOLE_StreamHugeRead", "iOLE_StreamHugeWrite", "iOLE_StreamRead",
    "iOLE_StreamSeek",       "iOLE_StreamStat",       "iOLE_StreamWrite",   "iOLE_Initialize",
    "iOLE_IsOleAvailable",   "iOLE_Uninitialize",
};

// Binds the stand-in once; false when the real library is not beside the engine.
inline bool Bind() {
    static int bound = -1;
    if (bound >= 0) return bound == 1;
    bound = 0;
    MSG_Login(nullptr, MSG_MODE_QUIET);
    const VXHANDLE real = SEL_LoadLibrary((std::string(SEL_GetSystemPath()) + "/VX2_ole.DLL").c_str());
    if (!real) return false;
    const char* module = "VX_ole_memoryfuzz.dll";
    for (const char* e : kEntries)
        if (void* p = vx::imh::OwnEntry(real, e)) os::module::SetSystemEntry(module, e, p);
    g_open = reinterpret_cast<OpenEntry>(vx::imh::OwnEntry(real, "iOLE_OpenStorageFile"));
    os::module::SetSystemEntry(module, "iOLE_OpenStorageFile", reinterpret_cast<void*>(&OpenMemoryRoot));
    os::module::SetSystemModule(module, true);
    vx::imh::SetRowModule(vx::imh::kOle, os::module::LoadLibrary(module));
    bound = 1;
    return true;
}

}  // namespace memstg

// The "WordDocument" stream of the input opened as an in-memory compound file, the storage
// closed at once (the stream keeps what it needs); null when the bytes are no such file.
inline OBJ_Object* OpenMemoryWordDocument(const uint8_t* data, size_t size) {
    if (!memstg::Bind()) return nullptr;
    memstg::g_data = data;
    memstg::g_size = size;
    OBJ_Object *storage = nullptr, *stream = nullptr;
    if (FLR_OpenOleStorageFile(kMemoryName, FLR_READ, &storage) != 0 || !storage) return nullptr;
    if (FLR_OpenOleStreamInStorage(storage, "WordDocument", FLR_READ, &stream) != 0) stream = nullptr;
    FLR_Close(storage);
    return stream;
}

}  // namespace vxfuzz
