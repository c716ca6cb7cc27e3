// The 3D measurement tool window: a tool list over a stack of measurement panes; picks are
// asked of the modelling plug-in with the shared result record and come back through the
// pick notification.
#pragma once

#include <cstdint>

#include "cdl_tool_window.h"
#include "stack_dialog.h"
#include "vx/com.h"

struct OBJ_Object;

namespace vx::cdl {

enum : int32_t {
    kToolList = 10037, kToolActive = 10099, kToolLinear = 10044, kToolAngle = 10083, kToolReset = 10038,
    kToolCalibrate = 10048, kToolPlaceholder = 10039,
};
inline constexpr int32_t kMeasureToolCommand = 1569;

class SMeasureToolWnd : public SToolWindow<SStackHost> {
public:
    explicit SMeasureToolWnd(HWND parent);
    ~SMeasureToolWnd() override;
    SStackPane* CreatePane(uint32_t templateId) override;
    void OnPaneShown(uint32_t templateId, bool shown) override;
    bool OnInitDialog() override;
    bool OnCommand(int32_t id, int32_t code) override;
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) override;
    void OnUpdate() override;
    // The texts, both combo boxes and the tool list again, selections kept; every pane hears it.
    void OnTextsChanged() override;
    void Close() override;
    void FillLists();
    void Deactivate(OBJ_Object* docwin, OBJ_Object* page);
    void SelectTool(int32_t index);
    void EnableControls(bool activeBox);
    // Measuring may run in the stored document window.
    bool Allowed() const;
    void ClearRecord() const;
    void SendClear() const;
    int32_t LinearUnits() const;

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

// The length (503, kind 34) and area (10045, kind 35) panes: one value, and a second one
// while the option is on.
class SOptionMeasurePane : public SStackPane {
public:
    SOptionMeasurePane(uint32_t templateId, SStackHost* host);
    bool OnInitDialog() override;
    bool OnCommand(int32_t id, int32_t code) override;
    void OnUpdate() override;
    void OnTextsChanged() override { SetUnits(linearUnits); }
    void SetUnits(int32_t units) override;
    void Reset() override;
    void OnPick() override;
    void Redisplay() override;
    int32_t RequestPick() override;
    bool option = false;

private:
    bool Area() const { return TemplateId() == 10045; }
    int32_t valueId_, groupId_, checkId_, secondId_;
};
using SLengthMeasurePane = SOptionMeasurePane;
using SAreaMeasurePane = SOptionMeasurePane;

// An arc's centre, radius, length and angle.
class SArcMeasurePane : public SStackPane {
public:
    explicit SArcMeasurePane(SStackHost* host) : SStackPane(10041, host) {}
    bool OnInitDialog() override;
    bool OnCommand(int32_t id, int32_t code) override;
    void SetUnits(int32_t units) override;
    void SetAngleUnits(int32_t units) override;
    void Reset() override;
    void OnPick() override;
    void Redisplay() override;
    int32_t RequestPick() override;
};

// One of five kinds of angle.
class SAngleMeasurePane : public SStackPane {
public:
    explicit SAngleMeasurePane(SStackHost* host) : SStackPane(10040, host) {}
    void OnTextsChanged() override { SetAngleUnits(angleUnits); }
    bool OnInitDialog() override;
    bool OnCommand(int32_t id, int32_t code) override;
    void SetAngleUnits(int32_t units) override;
    void Reset() override;
    void OnPick() override;
    void Redisplay() override;
    int32_t RequestPick() override;
};

// The minimum distance between two entities: nothing after the first pick, both columns and
// the distance after the second.
class SMinDistanceMeasurePane : public SStackPane {
public:
    explicit SMinDistanceMeasurePane(SStackHost* host) : SStackPane(10046, host) {}
    void OnTextsChanged() override { SetUnits(linearUnits); }
    bool OnInitDialog() override;
    bool OnCommand(int32_t id, int32_t code) override;
    void SetUnits(int32_t units) override;
    void Reset() override;
    void OnPick() override;
    void Redisplay() override;
    int32_t RequestPick() override;
    int32_t Kind() const;
    void Clear();
    void Fill();
    int32_t side = 1;
    bool firstPicked = false, completed = false;
};

class SCalibrateDlg : public SDialog {
public:
    explicit SCalibrateDlg(HWND parent) : SDialog(10043, parent) {}
    void OnOK() override;
    std::string measurement, factor;
    intptr_t units = -1;
};

// A measurement group's caption: message 3522 less one trailing ":", then " (", the unit's
// name and `suffix`, then ") : ".
std::string MeasureCaption(const std::string& unitName, const std::string& suffix = {});
std::string LinearUnitName(int32_t units);
std::string AngleUnitName(int32_t units);

SMeasureToolWnd* MeasureTool();

} // namespace vx::cdl

extern "C" {
int32_t iMTK_Create3DMeasurementTool(OBJ_Object* docwin, OBJ_Object* page);
int32_t iMTK_Update3DMeasurementTool(OBJ_Object* docwin);
int32_t iMTK_ResetCurrent3DMeasurementTool(void);
int32_t iMTK_3DMeasurementToolCallback(int32_t a, int32_t b);
int32_t iMTK_Deactivate3DMeasurementTool(OBJ_Object* docwin, OBJ_Object* page);
}
