// The 3D view control object: its life with the engine, binding to a view control, and
// its registration.
#include "solidpane_control.h"

#include "view_link.h"
#include "vx/isl.h"

namespace vx::solidpane {

using namespace os::com;

int Solidpane::live = 0;

Solidpane::Solidpane(IUnknown* outer) : Control(outer, GUID_NULL, false) {
    ++live;
    ctl::MemberFrame([&] {
        ctl::StartEngine(start_);
        LoadInfo();
        return S_OK;
    });
}

// The engine is stopped only after a start that succeeded, so a failed start never takes
// another control's count.
Solidpane::~Solidpane() {
    ctl::MemberFrame([&] {
        // A window the view still listed would be repainted after this control is gone.
        if (view_ && Control::Window()) ctl::ViewLinkWindow(view_, Control::Window(), false);
        if (view_) std::exchange(view_, nullptr)->Release();
        ctl::StopEngine(start_);
        return S_OK;
    });
    --live;
}

void* Solidpane::LookupOwn(const IID& iid) {
    if (iid == IID_IDispatch || iid == IID_IviewExt) return static_cast<IviewExt*>(this);
    return nullptr;
}

OBJ_Object* Solidpane::Docwin() const {
    if (!docwinId_) return nullptr;
    OBJ_Object* w = OBJ_GetObjectFromIDTrace(docwinId_, __FILE__, __LINE__);
    return w && OBJ_GetTypeTrace(w, __FILE__, __LINE__) == OBJ_TYPE_DOCWIN ? w : nullptr;
}

OBJ_Object* Solidpane::PageOf(int32_t objectId) const {
    if (objectId) return OBJ_GetObjectFromIDTrace(uint32_t(objectId), __FILE__, __LINE__);
    OBJ_Object* w = Docwin();
    return w ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(w, ISL_WINPROP_PAGE)) : nullptr;
}

HRESULT Solidpane::BindToViewControl(IDispatch* view) {
    return ctl::MemberFrame([&] {
        if (view && view == view_) return S_OK;
        if (view_) std::exchange(view_, nullptr)->Release();
        docwinId_ = 0;
        if (!view) return S_OK;
        view_ = view;
        view_->AddRef();
        docwinId_ = ctl::ViewDocwinId(view_);
        if (os::window::HWND own = Control::Window()) ctl::ViewLinkWindow(view_, own, true);
        return S_OK;
    });
}

HRESULT RegisterSolidpane() {
    return ctl::RegisterControl<Solidpane>({"About Quorel Solidpane", "Quorel Solidpane ActiveX Control", 103, ctl::AboutOwner::MainWindow}, QUORELSOLIDPANELib_Library());
}

} // namespace vx::solidpane
