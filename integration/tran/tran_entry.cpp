// The library's exported entries: the in-process server calls and the registration the
// component layer runs when the library is loaded.
#include "os/export.h"
#include "tran_module.h"

OS_API_BEGIN
extern "C" {

os::com::HRESULT DllGetClassObject(const os::com::CLSID* clsid, const os::com::IID* iid, void** out) {
    if (!clsid || !iid) return os::com::E_INVALIDARG;
    return tran::GetClassObject(*clsid, *iid, out);
}

os::com::HRESULT DllCanUnloadNow() { return tran::CanUnloadNow(); }

// Loaded by absolute path, the library registers its one class in the in-process registry.
os::com::HRESULT VX_ComRegister() {
    os::com::Ptr<os::com::IClassFactory> factory = os::com::Ptr<os::com::IClassFactory>::Attach(tran::NewFactory());
    return os::com::RegisterClassObject(tran::kClsidTransfer, "DataTransferObject", factory.get());
}

} // extern "C"
OS_API_END
