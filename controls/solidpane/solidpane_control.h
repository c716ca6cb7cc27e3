// The 3D view control: no engine object of its own; it keeps the view control a host binds
// and that view's engine document window, and hands the engine's 3D viewing calls their
// results unmapped.
#pragma once

#include <cstdint>

#include "ctl_support.h"
#include "os/activex.h"
#include "solidpane.h"

namespace vx::solidpane {

using os::com::HRESULT;

class Solidpane final : public os::activex::Control, public os::com::InfoDispatch<IviewExt> {
public:
    explicit Solidpane(os::com::IUnknown* outer);
    OS_COM_FORWARD_UNKNOWN

    static int live;
    int32_t StartResult() const { return start_.result; }
    uint32_t WindowId() const { return docwinId_; }

    HRESULT put_SolidPaneMode(int32_t objectId, int32_t mode) override;
    HRESULT get_SolidPaneMode(int32_t objectId, int32_t* mode) override;
    HRESULT BindToViewControl(os::com::IDispatch* view) override;
    HRESULT put_ViewPosition(int32_t objectId, int32_t position) override;
    HRESULT put_PerspectiveProjection(int32_t objectId, int32_t value) override;
    HRESULT get_PerspectiveProjection(int32_t objectId, int32_t* value) override;
    HRESULT put_ViewAction(int32_t action) override;
    HRESULT get_ViewAction(int32_t* action) override;
    HRESULT StepRotate(int32_t objectId, int32_t axis, int32_t direction) override;
    HRESULT put_Autospin(int32_t objectId, int32_t value) override;
    HRESULT get_Autospin(int32_t objectId, int32_t* value) override;
    HRESULT put_BoundingBox(int32_t objectId, int32_t value) override;
    HRESULT get_BoundingBox(int32_t objectId, int32_t* value) override;
    HRESULT put_DisplayStyle(int32_t objectId, int32_t mode, int32_t style) override;
    HRESULT get_DisplayStyle(int32_t objectId, int32_t mode, int32_t* style) override;
    HRESULT put_CrossSectionWindow(int32_t value) override;
    HRESULT get_CrossSectionWindow(int32_t* value) override;
    HRESULT ControlInfo(os::com::Variant* info) override;
    HRESULT SetAutospinAngle(int32_t objectId, double x, double y, double z, int32_t speed, int32_t unit) override;
    HRESULT SetStepRotateAngle(int32_t objectId, double angle, int32_t unit) override;
    HRESULT AboutBox() override;
    HRESULT ShowModelExplorerWindow(int32_t value) override;
    HRESULT Show3DTransformWindow(int32_t value) override;

protected:
    ~Solidpane() override;
    void* LookupOwn(const os::com::IID& iid) override;

private:
    OBJ_Object* Docwin() const;
    OBJ_Object* PageOf(int32_t objectId) const;
    ctl::EngineStart start_;
    os::com::IDispatch* view_ = nullptr; // one reference
    uint32_t docwinId_ = 0;
};

// The view properties of a page's display record in its window that the getters read.
inline constexpr int32_t kView3DMode = 51, kViewBoundingBox = 53, kViewSpin = 54, kViewInteractiveStyle = 55,
                         kViewStillStyle = 56, kViewPerspective = 57;

HRESULT RegisterSolidpane();

} // namespace vx::solidpane
