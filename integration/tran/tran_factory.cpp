// The class factory and the module counts.
#include "tran_module.h"

namespace tran {

using namespace os::com;

// The static is built on the first call, so no other file's static initialisation can reach the
// counts before they exist.
ModuleState& Module() {
    static ModuleState state;
    return state;
}

namespace {

class Factory final : public ClassFactory<Factory> {
public:
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
        return CreateTransferObject(outer, iid, out);
    }
    HRESULT LockServer(bool lock) override {
        Module().locks += lock ? 1 : -1;
        return S_OK;
    }
};

} // namespace

IClassFactory* NewFactory() { return new Factory; }

HRESULT GetClassObject(const CLSID& clsid, const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The interface is checked before the class, so a request wrong in both gets E_NOINTERFACE.
    if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory)) return E_NOINTERFACE;
    if (!(clsid == kClsidTransfer)) return E_OUTOFMEMORY;
    *out = NewFactory();
    return S_OK;
}

// The live count moves in TransferObject's Make and destructor, the lock count in LockServer.
HRESULT CanUnloadNow() { return Module().liveObjects > 0 || Module().locks > 0 ? S_FALSE : S_OK; }

} // namespace tran
