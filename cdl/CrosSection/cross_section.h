// The cross-section window: one clipping plane through the 3D model of a document window,
// moved by a slider with a value tip, switched by Active, oriented and cut by the Options
// menu. Solid models keep the plane in the modelling plug-in; other 3D pages in the
// clipping sub-record of the view's 3D view record, which the 3D renderer edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cdl_tool_window.h"
#include "vx/en3d.h"
#include "os/menu.h"
#include "vx/com.h"

namespace vx::cdl {

// The 3D view record (view property 52) and the place of its clipping sub-record (vx/en3d.h).
inline constexpr size_t kView3DRecordBytes = sizeof(E3D_View3D), kClipSubRecordOffset = offsetof(E3D_View3D, clip),
                        kClipSubRecordBytes = sizeof(E3D_ClipRecord);

enum : uint32_t {
    kCmdPlaneShow = 1580, kCmdPlaneXY = 1581, kCmdPlaneYZ = 1582, kCmdPlaneXZ = 1583, kCmdPlaneFromVertices = 1584,
    kCmdPlaneDefine = 1585, kCmdCrossSectionCut = 1586, kCmdCutCapping = 1587, kCmdCutNormal = 1588,
    kCmdCutReverse = 1589, kCmdCutShowAll = 1590, kCmdCutShowEdgeOnly = 1591,
};
enum : int32_t { kSectionSlider = 8003, kSectionActive = 8002, kSectionOptions = 8001 };
inline constexpr int32_t kToolDynamicRotate = 1561;

// The value tip: a borderless popup over the slider showing "<n> %".
class SSliderTip : public SWnd {
public:
    void Create(HWND owner);
    void SetTipText(const std::string& text);
    void ShowAt(os::window::Point screen, const std::string& text);
    void Hide();
    bool Visible() const;
    std::string text;
};

class STipSliderCtrl : public SWnd {
public:
    ~STipSliderCtrl() override;
    void Subclass(HWND slider);
    int32_t Pos() const;
    void SetPos(int32_t pos, bool redraw) const;
    // The tip at the thumb's left edge and the slider's bottom, with the position.
    void ShowTipAtThumb();
    void UpdateTip();
    bool OverThumb(os::window::Point client) const;
    SSliderTip tip;
    bool dragging = false;

private:
    static intptr_t Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp);
    os::window::WndProc base_ = nullptr;
};

// The Options button's menu and its marks.
class SMenuButton : public SButton {
public:
    ~SMenuButton() override;
    void Build();
    // The menu at the button's bottom-left corner; the chosen command, or 0.
    uint32_t Drop();
    void SetShowCheck(bool on);
    void SetCutMark(uint32_t command);
    void EnableSolidItems(bool on);
    os::menu::HMENU menu = 0;
    bool showChecked = true, inactive = false, menuOpen = false, pressed = false, solidItems = true;
    uint32_t cutMark = kCmdCutNormal;
};

class SCrossSectionWnd : public SToolWindow<SModelessDialog> {
public:
    explicit SCrossSectionWnd(HWND parent);
    bool OnInitDialog() override;
    bool OnCommand(int32_t id, int32_t code) override;
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) override;
    void OnTextsChanged() override;
    void OnUpdate() override;
    void OnItemRefresh() override;
    void Close() override;

    // After creation, by the export.
    void SetUp(OBJ_Object* docwin, OBJ_Object* page);
    bool Solid() const;
    // The options menu's commands; false when ignored.
    bool OptionsCommand(uint32_t id);
    void DefineDefaultPlane(int32_t orientation, int32_t position);
    void RemovePlane();
    void Switch(bool fromSetUp, bool on);
    void Moved();
    // Without a plane: the slider at 50, the cut off and Active disabled.
    void NoPlane();
    // The copy of the view record from the view, and back (with a redraw).
    bool CopyRecord();
    void WriteRecord();
    uint8_t* Sub() { return record.empty() ? nullptr : record.data() + kClipSubRecordOffset; }
    int32_t SubWord(size_t i) const;
    void SetSubWord(size_t i, int32_t v);
    void MarksFromSub();
    void MarksFromPlugin();

    STipSliderCtrl slider;
    SMenuButton options;
    int32_t pageId = 0, last = 50;
    std::vector<uint8_t> record;
    os::Handle savedWait = 0;
};

// The clipping-plane dialog: a point and a normal typed, sent as operation 20.
class SClipPlaneDlg : public SDialog {
public:
    explicit SClipPlaneDlg(SCrossSectionWnd* owner);
    bool OnInitDialog() override;
    bool OnCommand(int32_t id, int32_t code) override;
    void OnOK() override;
    double point[3] = {}, normal[3] = {};

private:
    SCrossSectionWnd* owner_;
    SNumEdit edits_[6];
};

SCrossSectionWnd* CrossSectionWindow();

} // namespace vx::cdl

extern "C" int32_t iCDL_CrosSection(COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page);
