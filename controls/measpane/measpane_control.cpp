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

HRESULT RegisterMeasWin() {
    return ctl::RegisterControl<MeasWin>({"About Quorel Measurement Window", "Quorel Measurement Window ActiveX Control", 1,
                       ctl::AboutOwner::ActiveWindow}, QUORELMEASUREMENTLib_Library());
}

} // namespace vx::measpane
