// The Edit group's pages over their parts of the tool defaults record.
#include "edit_pages.h"

#include "os/controls.h"
#include "vx/com.h"

namespace vx::cdl {

namespace ow = os::window;
namespace oc = os::controls;

namespace {

// The combo object only borrows the page's control for the fill; Detach lets go of it before the
// local object ends.
void FillShapes(ow::HWND page, int32_t id) {
    SPresetCombo c;
    c.Attach(ow::GetDlgItem(page, id));
    c.FillAreaKinds(0);
    c.Detach();
}

class SErasePenPropPage : public SEditToolPage {
public:
    SErasePenPropPage() : SEditToolPage(150, 1174) {
        width_.editId = 1501, width_.spinId = 1502, width_.unitsId = 1503, width_.alt = true;
        labels_ = {{1500, 683}};
    }
    const char* ClassName() const override { return "SErasePenPropPage"; }
    // The record's thickness reaches widthValue_ through ToMeasure and goes back through
    // PutMeasure, so Take and Give have to stay a matching pair.
    void Take(const CFG_ToolSettings& t) override { widthValue_ = ToMeasure(t.rubout.thickness); }
    void Give(CFG_ToolSettings& t) const override {
        PutMeasure(t.rubout.thickness, widthValue_);
        // Called on each Give, whether or not the width differs from what the record held.
        COM_UpdateLineWidthWindow();
    }
};

class SEraseAreaPropPage : public SEditToolPage {
public:
    SEraseAreaPropPage() : SEditToolPage(151, 1175) {
        width_.editId = 1507, width_.spinId = 1508, width_.unitsId = 1509, width_.alt = true;
        labels_ = {{1504, 671}, {1506, 658}};
    }
    const char* ClassName() const override { return "SEraseAreaPropPage"; }
    void Take(const CFG_ToolSettings& t) override {
        shape_ = t.eraseTool;
        widthValue_ = ToMeasure(t.eraseThickness);
    }
    void Give(CFG_ToolSettings& t) const override {
        t.eraseTool = shape_;
        PutMeasure(t.eraseThickness, widthValue_);
    }
    void ShowValues() override {
        // Selecting needs the live control, so this waits for initialisation; the base call that
        // follows is made in either case.
        if (Initialised()) SelectData(1505, shape_);
        SToolPage::ShowValues();
    }
    void ReadControls() override {
        if (!Initialised()) return;
        SToolPage::ReadControls();
        // The fallback of -1 means that nothing is selected; shape_ then keeps its earlier value,
        // and Give never writes -1 into the record.
        const intptr_t s = SelectedData(1505, -1);
        if (s >= 0) shape_ = int32_t(s);
    }

protected:
    // The shapes must be in the list before ShowValues can select one of them by its item data.
    void OnPageInit() override { FillShapes(hwnd_, 1505); }

private:
    int32_t shape_ = 0;
};

class SCutCopyPropPage : public SEditToolPage {
public:
    SCutCopyPropPage() : SEditToolPage(152, 1143) {
        labels_ = {{1510, 671}, {5169, 3215}};
        // The base gets a pointer to activeOnly_ and this page never moves the value to or from
        // the box itself. The pointer is into this object, so a copied page would still refer to
        // the original's member.
        checks_.push_back({5169, 1, 0, &activeOnly_});
    }
    const char* ClassName() const override { return "SCutCopyPropPage"; }
    void Take(const CFG_ToolSettings& t) override {
        shape_ = t.cutTool;
        activeOnly_ = uint32_t(t.cutActiveRasterOnly);
    }
    void Give(CFG_ToolSettings& t) const override {
        t.cutTool = shape_;
        t.cutActiveRasterOnly = int32_t(activeOnly_);
    }
    void ShowValues() override {
        if (Initialised()) SelectData(1511, shape_);
        SToolPage::ShowValues();
    }
    void ReadControls() override {
        if (!Initialised()) return;
        SToolPage::ReadControls();
        const intptr_t s = SelectedData(1511, -1);
        if (s >= 0) shape_ = int32_t(s);
    }

protected:
    void OnPageInit() override {
        FillShapes(hwnd_, 1511);
        // The box stays only in the global mode, and there only when item 1074 is configured.
        if (GetMode() != kModeGlobal || !CFG_UIconfigured(1074)) Remove(5169);
    }

private:
    int32_t shape_ = 0;
    uint32_t activeOnly_ = 0;
};

class SPastePropPage : public SEditToolPage {
public:
    SPastePropPage() : SEditToolPage(153, 1138) {
        rows_.colour = 1513;
        labels_ = {{1512, 649}, {1515, 681}, {1516, 669}};
        pairs_.push_back({1515, 1516, 1, 0, &operation_});
    }
    const char* ClassName() const override { return "SPastePropPage"; }
    void Take(const CFG_ToolSettings& t) override {
        colour_ = t.pasteColour;
        operation_ = GetBits(t.pasteOperation, 0, 3);
    }
    void Give(CFG_ToolSettings& t) const override {
        t.pasteColour = colour_;
        // The old word is passed in along with the new field, and with the same 0, 3 as in Take,
        // so the rest of pasteOperation is carried over.
        t.pasteOperation = PutBits(t.pasteOperation, operation_, 0, 3);
    }

protected:
    void OnPageInit() override {
        if (!CFG_UIconfigured(1018)) {
            Hide(1515);
            Hide(1516);
        }
    }

private:
    uint32_t operation_ = 7;
};

// These objects register the pages as a side effect of static initialisation. Each string repeats
// what the class returns from ClassName(), so the two must be changed together.
PageRegistrar<SErasePenPropPage> rPen("SErasePenPropPage");
PageRegistrar<SEraseAreaPropPage> rArea("SEraseAreaPropPage");
PageRegistrar<SCutCopyPropPage> rCut("SCutCopyPropPage");
PageRegistrar<SPastePropPage> rPaste("SPastePropPage");

} // namespace

} // namespace vx::cdl
