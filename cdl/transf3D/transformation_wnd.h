// The 3D transformation window: step buttons and an exact transformation for the solid model
// of a 3D page, each one request to the solid-model plug-in.
#pragma once

#include <cstdint>
#include <vector>

#include "cdl_base.h"
#include "cdl_imagebutton.h"
#include "cdl_tool_window.h"
#include "tab_ctrl.h"
#include "vx/com.h"

namespace vx::cdl {

enum : int32_t { kTransformTypeTranslation = 0, kTransformTypeRotation = 1, kTransformTypeMirror = 2, kTransformTypeScale = 3 };

// The block of an exact transformation: the count of values as a double, then the values;
// empty when the request is refused (a scale factor of 0 would collapse the model).
std::vector<double> TransformationBlock(int32_t type, const double values[5]);
// The lenient reading of a typed value: tiny coordinates and angles are 0, a negative
// scale factor is 0. `field` 0-2 X, Y, Z, 3 degrees, 4 scale factor.
double KeptValue(int32_t field, double typed);

class STransformationWnd : public SToolWindow<SModelessDialog> {
public:
    STransformationWnd(HWND parent, OBJ_Object* docwin, OBJ_Object* page);
    bool OnInitDialog() override;
    bool OnCommand(int32_t id, int32_t code) override;
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) override;
    void OnTextsChanged() override;
    void OnUpdate() override;
    void Close() override;

    STabCtrl tab;
    SNumEdit edits[5];   // X, Y, Z, degrees, scale factor
    SImageButton buttons[10];
    int32_t pageId = 0, axis = 0, type = kTransformTypeTranslation;
    double values[5] = {};

private:
    void Layout();
    void EnableFor(OBJ_Object* docwin, OBJ_Object* page);
    void ResetValues();
    void ShowFields();
    void ReadEdit(int32_t field);
    void Step(int32_t code) const;
    void Execute();
};

STransformationWnd* TransformationWindow();

} // namespace vx::cdl

extern "C" int32_t iCDL_3DTransformation(COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page);
