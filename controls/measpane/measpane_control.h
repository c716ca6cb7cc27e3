// The measurement control: it owns nothing of the engine and works on the engine's active
// document window; its choices live in the engine's settings.
#pragma once

#include <cstdint>

#include "ctl_support.h"
#include "measpane.h"
#include "measpane_window.h"
#include "os/activex.h"
#include "os/window.h"

namespace vx::measpane {

using os::com::HRESULT;

// The measuring tools' command ids are the MEASUREMENT_TOOL values plus this.
inline constexpr int32_t kToolBase = 1234, kDefaultTool = 1242;

// MEASUREMENT_UNITS of an engine display unit pair, and the engine's linear unit of a
// MEASUREMENT_UNITS value's low bits (-1 for none).
int32_t UnitsFromEngine(int32_t linear, int32_t angular);
int32_t LinearUnitToEngine(int32_t value);

class MeasWin final : public os::activex::Control, public os::com::InfoDispatch<IMeasWin> {
public:
    explicit MeasWin(os::com::IUnknown* outer);
    OS_COM_FORWARD_UNKNOWN

    static int live;
    bool Bound() const { return bound_; }
    MeasWnd* Window() const { return window_; }

    HRESULT BindToViewControl(os::com::IDispatch* view) override;
    HRESULT get_MeasurementTool(int32_t* value) override;
    HRESULT put_MeasurementTool(int32_t value) override;
    HRESULT get_MeasurementUnits(int32_t* value) override;
    HRESULT put_MeasurementUnits(int32_t value) override;
    HRESULT put_ShowMeasurementWindow(int32_t value) override;
    HRESULT get_ShowMeasurementWindow(int32_t* value) override;
    HRESULT UnitConversion(int32_t inUnits, double inValue, int32_t outUnits, double* outValue) override;
    HRESULT GetPolygonArea(os::com::Variant* coordinates, double* area) override;
    HRESULT GetDistance(double x1, double y1, double x2, double y2, double* result) override;
    HRESULT GetArcLength(double x1, double y1, double x2, double y2, double r, double* result) override;
    HRESULT GetPieArea(double x1, double y1, double x2, double y2, double r, double* result) override;
    HRESULT GetSnapPtX(double x, double y, int32_t units, double* result) override;
    HRESULT GetSnapPtY(double x, double y, int32_t units, double* result) override;
    HRESULT AboutBox() override;
    HRESULT Show3DMeasurementTools(int32_t value) override;
    HRESULT Get3DMeasurementToolsShown(int32_t* value) override;

protected:
    ~MeasWin() override;
    void* LookupOwn(const os::com::IID& iid) override;

private:
    ctl::EngineStart start_;
    bool bound_ = false;
    MeasWnd* window_ = nullptr;
    os::window::HWND ownWindow_ = 0; // made when the host gave the control none
};

HRESULT RegisterMeasWin();

} // namespace vx::measpane
