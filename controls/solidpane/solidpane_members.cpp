// The members over the engine's 3D calls. Their results reach the host unmapped; a control
// bound to no view passes window id 0, which the engine answers with its own code.
#include <cmath>
#include <cstdlib>

#include "solidpane_control.h"
#include "solidpane_engine.h"
#include "view_link.h"
#include "vx/viw.h"
#include "vx/com.h"
#include "vx/isl.h"
#include "vx/obj.h"

namespace vx::solidpane {

using namespace os::com;

namespace {
// The automation true (-1) passes as 1.
int32_t Abs(int32_t v) { return v < 0 ? -v : v; }
HRESULT Code(int32_t r) { return HRESULT(r); }
uint32_t PageId(int32_t objectId) { return uint32_t(objectId); }
// The engine's 3D mouse tools and the mouse modes they put the window in.
int32_t ActionOfTool(int32_t tool) {
    switch (tool) {
    case 1561: return 1; // mouse mode 130, free rotation
    case 1562: return 2; // mouse mode 129, pan
    case 1563: return 3; // mouse mode 127, zoom
    default: return 0;
    }
}
} // namespace

HRESULT Solidpane::put_SolidPaneMode(int32_t objectId, int32_t mode) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* w = Docwin();
        if (!w) return Code(-102);
        if (int32_t r = Engine().setSolidPaneMode(docwinId_, PageId(objectId), mode)) return Code(r);
        // The view rebuilds for the new mode when bound again to the document's owner; a
        // root without one would unbind the view, so it is left bound.
        OBJ_Object* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(w, ISL_WINPROP_PAGE));
        OBJ_Object* root = page ? OBJ_GetRootTrace(page, __FILE__, __LINE__) : nullptr;
        // The owner property holds the document control's token, which only its file can
        // turn into the control.
        auto* owner = root ? static_cast<IDispatch*>(Engine().documentOwner(uintptr_t(ISL_GetProperty(root, DOC_PROP_OWNER))))
                           : nullptr;
        if (owner && view_) ctl::ViewBindToDocument(view_, owner);
        return S_OK;
    });
}

HRESULT Solidpane::get_SolidPaneMode(int32_t objectId, int32_t* mode) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* w = Docwin();
        if (!w) return S_OK;
        OBJ_Object* page = PageOf(objectId);
        if (!page) return Code(-8);
        if (mode) *mode = int32_t(ISL_GetViewProperty(w, page, kView3DMode));
        return S_OK;
    });
}

HRESULT Solidpane::put_ViewPosition(int32_t objectId, int32_t position) {
    return ctl::MemberFrame([&] { return Code(Engine().setViewPosition(docwinId_, PageId(objectId), position)); });
}

HRESULT Solidpane::put_PerspectiveProjection(int32_t objectId, int32_t value) {
    // 1 asks for perspective, which the engine turns on with 1024 and off with 1025; the
    // toggle (30) and other values pass offset by 1024.
    const int32_t position = value == 1 ? 1024 : value == 0 ? 1025 : value + 1024;
    return ctl::MemberFrame(
        [&] { return Code(Engine().setViewPosition(docwinId_, PageId(objectId), position)); });
}

HRESULT Solidpane::get_PerspectiveProjection(int32_t objectId, int32_t* value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* w = Docwin();
        if (!w) return S_OK;
        if (value) *value = int32_t(ISL_GetViewProperty(w, PageOf(objectId), kViewPerspective));
        return S_OK;
    });
}

HRESULT Solidpane::put_ViewAction(int32_t action) {
    return ctl::MemberFrame([&] { return Code(Engine().setViewAction(docwinId_, action)); });
}

HRESULT Solidpane::get_ViewAction(int32_t* action) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* w = Docwin();
        if (!w) return S_OK;
        if (int32_t a = ActionOfTool(VIW_GetCurrentTool(w)); a && action) *action = a;
        return S_OK;
    });
}

HRESULT Solidpane::StepRotate(int32_t objectId, int32_t axis, int32_t direction) {
    return ctl::MemberFrame([&] { return Code(Engine().stepRotate(docwinId_, PageId(objectId), axis, direction)); });
}

HRESULT Solidpane::put_Autospin(int32_t objectId, int32_t value) {
    return ctl::MemberFrame([&] { return Code(Engine().autospin(docwinId_, PageId(objectId), Abs(value))); });
}

HRESULT Solidpane::get_Autospin(int32_t objectId, int32_t* value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* w = Docwin();
        if (w && value) *value = int32_t(ISL_GetViewProperty(w, PageOf(objectId), kViewSpin));
        return S_OK;
    });
}

HRESULT Solidpane::put_BoundingBox(int32_t objectId, int32_t value) {
    return ctl::MemberFrame([&] { return Code(Engine().showBoundingBox(docwinId_, PageId(objectId), Abs(value))); });
}

HRESULT Solidpane::get_BoundingBox(int32_t, int32_t* value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* w = Docwin();
        if (w && value) *value = int32_t(ISL_GetViewProperty(w, PageOf(0), kViewBoundingBox));
        return S_OK;
    });
}

HRESULT Solidpane::put_DisplayStyle(int32_t objectId, int32_t mode, int32_t style) {
    return ctl::MemberFrame(
        [&] { return Code(Engine().setDisplayStyle(docwinId_, PageId(objectId), mode, style)); });
}

HRESULT Solidpane::get_DisplayStyle(int32_t, int32_t mode, int32_t* style) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (mode != 0 && mode != 1) return Code(-4);
        OBJ_Object* w = Docwin();
        if (w && style)
            *style = int32_t(ISL_GetViewProperty(w, PageOf(0), mode == 0 ? kViewInteractiveStyle : kViewStillStyle));
        return S_OK;
    });
}

HRESULT Solidpane::put_CrossSectionWindow(int32_t value) {
    return ctl::MemberFrame([&] { return Code(Engine().showCrossSectionWindow(Abs(value))); });
}

HRESULT Solidpane::get_CrossSectionWindow(int32_t* value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (value) *value = COM_GetCrosSectionWnd() ? 1 : 0;
        return S_OK;
    });
}

HRESULT Solidpane::ControlInfo(Variant* info) {
    return ctl::MemberFrame([&] { return ctl::ControlInfo(info); });
}

HRESULT Solidpane::SetAutospinAngle(int32_t objectId, double x, double y, double z, int32_t speed, int32_t unit) {
    return ctl::MemberFrame([&] {
        // The engine's step runs from 0 (quickest) to 100; the host's speed the other way.
        const int32_t clamped = speed < 0 ? 0 : speed > 100 ? 100 : speed;
        return Code(Engine().setAutospinAngle(docwinId_, PageId(objectId), x, y, z, 100 - clamped, unit));
    });
}

HRESULT Solidpane::SetStepRotateAngle(int32_t objectId, double angle, int32_t unit) {
    return ctl::MemberFrame([&] { return Code(Engine().setStepRotateAngle(docwinId_, PageId(objectId), angle, unit)); });
}

HRESULT Solidpane::AboutBox() {
    return ctl::MemberFrame([] { return ctl::AboutBox(); });
}

HRESULT Solidpane::ShowModelExplorerWindow(int32_t value) {
    return ctl::MemberFrame([&] { return Code(Engine().showModelExplorerWindow(Abs(value))); });
}

HRESULT Solidpane::Show3DTransformWindow(int32_t value) {
    return ctl::MemberFrame([&] { return Code(Engine().show3DTransformWindow(Abs(value))); });
}

} // namespace vx::solidpane
