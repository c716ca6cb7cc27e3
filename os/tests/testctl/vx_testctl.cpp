// A control library for the class registry's tests: loading it registers the generator's
// test library and its class.
#include <stdexcept>

#include "com_testlib.h"
#include "os/activex.h"

using namespace vxtest;

namespace {

class Factory final : public Object, public IClassFactory {
public:
    explicit Factory(IUnknown* outer) : Object(outer) {}
    OS_COM_FORWARD_UNKNOWN
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        ++TestControl::live;
        return CreateObject<TestControl>(nullptr, iid, out);
    }
    HRESULT LockServer(bool) override { return S_OK; }

private:
    void* Lookup(const IID& iid) override { return iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr; }
};

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT VX_ComRegister() {
    HRESULT hr = RegisterTypeLib(&VXTESTLib_Library());
    if (FAILED(hr)) return hr;
    Ptr<IClassFactory> f;
    hr = CreateObject<Factory>(nullptr, IID_IClassFactory, f.put_void());
    if (FAILED(hr)) return hr;
    const CoclassDesc& c = VXTESTLib_Library().coclasses[0];
    return RegisterClassObject(c.clsid, c.progId, f.get());
}

// The file's own module state, and a member frame over it that reports what was current
// inside (and leaves by an exception when asked).
extern "C" __attribute__((visibility("default"))) os::activex::ModuleState* VX_TestModuleState() {
    return os::activex::ThisModule();
}
extern "C" __attribute__((visibility("default"))) os::activex::ModuleState* VX_TestMemberFrame(bool raise) {
    os::activex::ModuleGuard guard(os::activex::ThisModule());
    os::activex::ModuleState* inside = os::activex::CurrentModule();
    if (raise) throw std::runtime_error("member failed");
    return inside;
}
