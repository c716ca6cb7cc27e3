// The 3D measurement tool window: a tool list over a stack of measurement panes; picks are
// asked of the modelling plug-in with the shared result record and come back through the
// pick notification.
#pragma once

#include <cstdint>

#include "stack_dialog.h"
#include "vx/com.h"

struct OBJ_Object;

namespace vx::cdl {

enum : int32_t {
    kToolList = 10037, kToolActive = 10099, kToolLinear = 10044, kToolAngle = 10083, kToolReset = 10038,
    kToolCalibrate = 10048, kToolPlaceholder = 10039,
};
inline constexpr int32_t kMeasureToolCommand = 1569;

class SMeasureToolWnd : public SStackHost {
public:
    explicit SMeasureToolWnd(HWND parent);
    ~SMeasureToolWnd() override;
    SStackPane* CreatePane(uint32_t templateId) override;
    void OnPaneShown(uint32_t templateId, bool shown) override;
    bool OnInitDialog() override;
    bool OnCommand(int32_t id, int32_t code) override;
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) override;
    void OnCancel() override { CloseTool(); }
    void OnOK() override {}
    void OnUpdate() override;
    void PostNcDestroy() override { delete this; }
    void CloseTool();
    void Deactivate(OBJ_Object* docwin, OBJ_Object* page);
    void SelectTool(int32_t index);
    void EnableControls(bool activeBox);
    // Measuring may run in the stored document window.
    bool Allowed() const;
    void ClearRecord() const;
    void SendClear() const;
    int32_t LinearUnits() const;

    OBJ_Object* docwin = nullptr;
    OBJ_Object* page = nullptr;
    bool active = false;
    int32_t tool = 0;
    int32_t startLinear = 0, startAngle = 0;
};

// The distance between two picked entities: the first column, then the second with the
// distance and its components.
class SDistanceMeasurePane : public SStackPane {
public:
    explicit SDistanceMeasurePane(SStackHost* host) : SStackPane(501, host) {}
    bool OnInitDialog() override;
    bool OnCommand(int32_t id, int32_t code) override;
    void Reset() override;
    void OnPick() override;
    void Redisplay() override;
    int32_t RequestPick() override;
    int32_t Kind() const;
    void ClearSide(int32_t s);
    void FillSide(int32_t s, const MeasureResult& r);
    void ShowDistance(const MeasureResult& r);
    int32_t side = 1;
    bool completed = false;
};

// The coordinates of every picked point.
class SResultMeasurePane : public SStackPane {
public:
    explicit SResultMeasurePane(SStackHost* host) : SStackPane(504, host) {}
    void Reset() override;
    void OnPick() override;
    void Redisplay() override;
    int32_t RequestPick() override;
};

SMeasureToolWnd* MeasureTool();

} // namespace vx::cdl

extern "C" {
int32_t iMTK_Create3DMeasurementTool(OBJ_Object* docwin, OBJ_Object* page);
int32_t iMTK_Update3DMeasurementTool(OBJ_Object* docwin);
int32_t iMTK_ResetCurrent3DMeasurementTool(void);
int32_t iMTK_3DMeasurementToolCallback(int32_t a, int32_t b);
int32_t iMTK_Deactivate3DMeasurementTool(OBJ_Object* docwin, OBJ_Object* page);
}
