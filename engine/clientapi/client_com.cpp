// The COM transport and the engine lock: the engine's automation object, its block method
// in the tenth slot, held by the advise window while the client locks the engine.
#include <string>

#include "client.h"
#include "os/com.h"
#include "os/ipc.h"
#include "os/ole.h"
#include "vx/apiwire.h"

namespace vn {

void* HeldInterface();
bool LockWanted();
void HoldInterface(void* iface);
void SetLockWanted(bool on);
bool HasClient();

namespace {

namespace com = os::com;

constexpr com::CLSID kEngineClass{0xB35B5103, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};
constexpr com::IID kBlockInterface{0xB35B5106, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};

// The interface's slot order: IDispatch's, two properties, then the block method (its
// dispatch id 3 when it travels to an engine in another process).
using BlockInterface = os::ole::IBlockCall;
constexpr com::DISPID kCallServer = 3;

// The frame found last stays the frame while it is a window (handles are never reused, and
// one whose owner has gone is none): the folder is searched again only after that.
bool FrameExists() {
    static uint32_t frame = 0;
    if (frame && os::ipc::IsWindow(frame)) return true;
    frame = os::ipc::FindWindow(VN_WIRE_FRAME_CLASS, "");
    return frame != 0;
}

BlockInterface* Create() {
    os::ole::RegisterBlockInterface(kBlockInterface, kCallServer);
    // The engine's instances are its one application object: a command's instance let go of
    // is taken back by the next command's create while its release has not gone yet.
    os::ole::RegisterSharedInstanceClass(kEngineClass);
    // Asked for with the instance, so an engine in another process answers both at once.
    void* iface = nullptr;
    if (com::CoCreateInstance(kEngineClass, nullptr, com::CLSCTX_INPROC_SERVER | os::ole::CLSCTX_LOCAL_SERVER,
                              kBlockInterface, &iface) < 0)
        return nullptr;
    return static_cast<BlockInterface*>(iface);
}

} // namespace

int32_t SendBlockByCom(Block& b) {
    if (!FrameExists()) return kNoServer;
    BlockInterface* iface = static_cast<BlockInterface*>(HeldInterface());
    bool owned = false;
    if (!iface) {
        iface = Create();
        if (!iface) return kNoServer;
        if (LockWanted()) HoldInterface(iface);
        else owned = true;
    }
    com::SafeArray* array = com::SafeArrayCreateVector(com::VT_UI1, 0, b.size);
    if (!array || com::SafeArrayLock(array) < 0) {
        if (array) com::SafeArrayDestroy(array);
        if (owned) iface->Release();
        return kNoMemory;
    }
    memcpy(array->data, b.p, b.size);
    com::SafeArrayUnlock(array);
    com::Variant v;
    v.vt = com::VT_ARRAY | com::VT_UI1;
    v.parray = array;
    int32_t result = 0;
    // A call that never reached the engine is no success: a server that went away during it
    // is no server; one whose answer could not come back (too large to travel) failed.
    const com::HRESULT hr = iface->CallServer(v, &result);
    if (owned) iface->Release();
    if (hr == os::ole::RPC_E_DISCONNECTED) return kNoServer;
    if (hr < 0) return -1;
    // The method may have replaced the array; what comes back is copied whatever the result.
    array = v.vt == (com::VT_ARRAY | com::VT_UI1) ? v.parray : nullptr;
    if (array) v.vt = com::VT_EMPTY;   // ours to destroy now, not the variant's
    if (!array || com::SafeArrayLock(array) < 0) {
        if (array) com::SafeArrayDestroy(array);
        return -1;
    }
    uint32_t n = array->bounds[0].elements;
    memcpy(b.p, array->data, n < b.size ? n : b.size);
    com::SafeArrayUnlock(array);
    com::SafeArrayDestroy(array);
    return result;
}

} // namespace vn

extern "C" {

VN_API int32_t VN_LockVexilor(int16_t lock) {
    using namespace vn;
    if (!HasClient()) return kNoServer;
    if (lock) {
        if (HeldInterface()) return 0;
        SetLockWanted(true);
        if (!FrameExists()) return kNoServer;
        BlockInterface* iface = Create();
        if (!iface) return kNoServer;
        HoldInterface(iface);
        return 0;
    }
    SetLockWanted(false);
    if (auto* iface = static_cast<BlockInterface*>(HeldInterface())) {
        // A proxy goes whatever became of its engine; an engine of this process only while
        // its frame says it is there.
        if (FrameExists() || os::ole::IsProxy(iface)) iface->Release();
        HoldInterface(nullptr);
        // A proxy's release waits for the next packet to its engine; the lock's goes now, so
        // a host started for this client ends with it even while the client goes quiet.
        os::ipc::ServiceRound(0);
    }
    return 0;
}

VN_API int32_t VN_StartVexilor(int32_t show) {
    using namespace vn;
    VN_LockVexilor(1);
    BlockInterface* iface = Create();
    if (!iface) return kNoServer;
    const int32_t r = VN_ShowVexilor(uint16_t(show));
    iface->Release();
    return r;
}

} // extern "C"
