// The raster edit tools' pages: erase pen, erase area, cut/copy and paste. Their
// thicknesses show in their stored unit.
#include "dlg_fields.h"
#include "dlg_measure.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/window.h"
#include "parmsdlg.h"

namespace {

namespace oc = os::controls;
namespace ow = os::window;

constexpr int32_t kErasePen = 18, kPaste = 12;
constexpr uint32_t kUnitsSet31 = 31;
constexpr int32_t kAsIs = 2;
constexpr int32_t kAreaShapes[][2] = {{3, 965}, {9, 1071}, {14, 970}, {6, 1032}};

using Marks = ToolPageMarks;

int32_t Kind(const ToolParmsRequest* q) { return dlg_CurrentPageKind(q); }

// A page's measure: its label, spin, edit and units list, and the field.
struct MeasureIds {
    int32_t label, spin, edit, units;
};
// A page's area-shape list with the result bit a change sets.
struct ShapeIds {
    int32_t label, list;
    uint32_t flag;
};

MPL_Meas* AsMeas(CFG_Measure& m) { return reinterpret_cast<MPL_Meas*>(&m); }

struct RasterPage {
    int32_t kind;
    MeasureIds measure;    // label 0: none
    CFG_Measure CFG_ToolSettings::*thickness;
    ShapeIds shape;        // list 0: none
    int32_t CFG_ToolSettings::*shapeField;
};

const RasterPage kPages[] = {
    {kErasePen, {2469, 2470, 2471, 2472}, nullptr, {0, 0, 0}, nullptr},
    {kKindEraseArea, {2475, 2476, 2477, 2478}, &CFG_ToolSettings::eraseThickness, {2481, 2482, kFlagEraseShape},
     &CFG_ToolSettings::eraseTool},
    {kKindCutCopy, {0, 0, 0, 0}, nullptr, {2501, 2502, kFlagCutShape}, &CFG_ToolSettings::cutTool},
};

const RasterPage* PageOf(const ToolParmsRequest* q) { return dlg_PageRowOf(q, kPages); }

CFG_Measure* ThicknessOf(const RasterPage& p, CFG_ToolSettings& t) {
    if (p.kind == kErasePen) return &t.rubout.thickness;
    return p.thickness ? &(t.*(p.thickness)) : nullptr;
}

constexpr int32_t kPasteLabel = 2485, kPasteColour = 2486, kPasteSample = 2487, kPasteFirst = 2483,
                  kPasteSecond = 2484;

} // namespace

bool dlg_RasterPageLabels(VXHANDLE d, ToolParmsRequest* q) {
    if (Kind(q) == kPaste) {
        dlg_SetControlTextId(d, kPasteLabel, 649);
        dlg_SetControlTextId(d, kPasteFirst, 681);
        dlg_SetControlTextId(d, kPasteSecond, 669);
        dlg_FillColourCombo(d, kPasteColour, q->layer);
        return true;
    }
    const RasterPage* p = PageOf(q);
    if (!p) return false;
    if (p->measure.label) {
        dlg_SetControlTextId(d, p->measure.label, p->kind == kErasePen ? 683 : 658);
        dlg_FillUnitsCombo(d, p->measure.units, kUnitsSet31);
    }
    if (p->shape.list) {
        dlg_SetControlTextId(d, p->shape.label, 671);
        ow::SendMessage(ow::GetDlgItem(d, p->shape.list), oc::CB_RESETCONTENT, 0, 0);
        for (const auto& s : kAreaShapes) dlg_AddComboString(d, p->shape.list, s[1]);
    }
    return true;
}

bool dlg_RasterPageLoad(VXHANDLE d, ToolParmsRequest* q) {
    if (!q || !q->defaults) return false;
    CFG_ToolSettings& t = q->defaults->tool;
    if (Kind(q) == kPaste) {
        dlg_SetColourCombo(d, kPasteColour, t.pasteColour);
        dlg_SetRadioPairOne(d, kPasteFirst, int32_t(t.pasteOperation & 7));
        return true;
    }
    const RasterPage* p = PageOf(q);
    if (!p) return false;
    if (CFG_Measure* m = ThicknessOf(*p, t)) dlg_SetMeasureFieldAsIs(d, p->measure.edit, AsMeas(*m), q->map);
    if (p->shape.list) dlg_SetObjectTypeCombo(d, p->shape.list, t.*(p->shapeField));
    return true;
}

bool dlg_RasterPageCommand(VXHANDLE d, ToolParmsRequest* q, int32_t control, int32_t code) {
    if (!q || !q->defaults) return false;
    CFG_ToolSettings& t = q->defaults->tool;
    Marks m(q);
    if (Kind(q) == kPaste) {
        if (control == kPasteColour) {
            if (code == oc::CBN_SELCHANGE) dlg_ReadColour(d, kPasteColour, kPasteSample, &t.pasteColour, m.words, 1);
        } else if (control == kPasteFirst || control == kPasteSecond) {
            if (code != oc::BN_CLICKED) return true;
            const uint32_t next = (t.pasteOperation & ~7u) | (control == kPasteFirst ? 1u : 0u);
            if (next != t.pasteOperation) q->flags |= kFlagChanged;
            t.pasteOperation = next;
        } else {
            return false;
        }
        m.Into(q);
        return true;
    }
    const RasterPage* p = PageOf(q);
    if (!p) return false;
    CFG_Measure* thickness = ThicknessOf(*p, t);
    if (thickness && control == p->measure.edit) {
        if (dlg_TrackEditWithin(d, p->measure.edit, AsMeas(*thickness), q->map, code, kAsIs)) q->flags |= kFlagChanged;
    } else if (thickness && control == p->measure.units) {
        if (dlg_ReadMeasureUnits(d, p->measure.edit, AsMeas(*thickness), q->map, code)) q->flags |= kFlagChanged;
    } else if (p->shape.list && control == p->shape.list) {
        if (code != oc::CBN_SELCHANGE) return true;
        int32_t& field = t.*(p->shapeField);
        const int32_t shape = dlg_ReadObjectTypeCombo(d, p->shape.list, field, m.words, 1);
        if (shape != field) q->flags |= p->shape.flag;
        field = shape;
    } else {
        return false;
    }
    m.Into(q);
    return true;
}

bool dlg_RasterPageSpin(VXHANDLE d, ToolParmsRequest* q, int32_t spin, int32_t code) {
    const RasterPage* p = PageOf(q);
    if (!p || !q->defaults || !p->measure.spin || spin != p->measure.spin) return false;
    if (code != ow::SB_LINEUP && code != ow::SB_LINEDOWN) return true;
    CFG_Measure* m = ThicknessOf(*p, q->defaults->tool);
    if (dlg_StepMeasureField(d, p->measure.edit, AsMeas(*m), &kSmallest, &kLargest, q->map,
                             code == ow::SB_LINEUP ? 0 : 1, kAsIs))
        q->flags |= kFlagChanged;
    return true;
}

void dlg_RasterPagePaint(VXHANDLE d, ToolParmsRequest* q) {
    if (Kind(q) == kPaste && q->defaults) dlg_DrawColourSwatch(d, kPasteSample, q->defaults->tool.pasteColour, q);
}
