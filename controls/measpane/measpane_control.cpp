// The measurement control object: its life with the engine, binding, and its registration.
#include "measpane_control.h"

#include <utility>

namespace vx::measpane {

using namespace os::com;

int MeasWin::live = 0;

MeasWin::MeasWin(IUnknown* outer) : Control(outer, IID__IMeasWinEvents, false) {
    ++live;
    ctl::MemberFrame([&] {
        ctl::StartEngine(start_);
        LoadInfo();
        return S_OK;
    });
}

// Stopped only after a start that succeeded, so a failed start never takes another
// control's count.
MeasWin::~MeasWin() {
    ctl::MemberFrame([&] {
        delete std::exchange(window_, nullptr);
        if (ownWindow_) os::window::DestroyWindow(std::exchange(ownWindow_, os::window::HWND(0)));
        bound_ = false;
        ctl::StopEngine(start_);
        return S_OK;
    });
    --live;
}

void* MeasWin::LookupOwn(const IID& iid) {
    if (iid == IID_IDispatch || iid == IID_IMeasWin) return static_cast<IMeasWin*>(this);
    return nullptr;
}

// The view is neither kept nor referenced: the control works on the active document window.
HRESULT MeasWin::BindToViewControl(IDispatch* view) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!view) return S_FALSE;
        bound_ = true;
        return S_OK;
    });
}

HRESULT MeasWin::AboutBox() {
    return ctl::MemberFrame([] { return ctl::AboutBox(); });
}

namespace {

class Factory final : public Object, public IClassFactory {
public:
    explicit Factory(IUnknown* outer) : Object(outer) {}
    OS_COM_FORWARD_UNKNOWN
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
        return CreateObject<MeasWin>(outer, iid, out);
    }
    HRESULT LockServer(bool) override { return S_OK; }

private:
    void* Lookup(const IID& iid) override {
        return iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    }
};

} // namespace

HRESULT RegisterMeasWin() {
    ctl::SetAboutInfo({"About Quorel Measurement Window", "Quorel Measurement Window ActiveX Control", 1,
                       ctl::AboutOwner::ActiveWindow});
    HRESULT hr = RegisterTypeLib(&QUORELMEASUREMENTLib_Library());
    if (FAILED(hr)) return hr;
    Ptr<IClassFactory> factory;
    hr = CreateObject<Factory>(nullptr, IID_IClassFactory, factory.put_void());
    if (FAILED(hr)) return hr;
    const CoclassDesc& c = QUORELMEASUREMENTLib_Library().coclasses[0];
    return RegisterClassObject(c.clsid, c.progId, factory.get());
}

} // namespace vx::measpane
