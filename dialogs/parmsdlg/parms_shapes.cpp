// The pages of the closed shapes (Box, Circle, Ellipse, Polygon) and of the highlight area:
// line and fill colours drawn together in one filled sample, fill style, thickness and line
// style; the highlight area chooses its outline shape instead of a fill style.
#include "dlg_fields.h"
#include "dlg_measure.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/window.h"
#include "parmsdlg.h"

namespace {

namespace oc = os::controls;
namespace ow = os::window;

constexpr uint32_t kUnitsSet31 = 31;
// The block keeps no fill word for the highlight area: it always fills as a highlighter.
constexpr uint32_t kHighlightFill = 3;

struct ShapePage {
    int32_t kind;
    int32_t fillLabel, fillList, sample, lineLabel, lineList, fillStyleLabel, fillStyleList, thicknessLabel, spin,
        edit, units, styleLabel, styleList;   // fillStyleList and styleList 0: none
    int32_t shapeLabel, shapeList;            // the highlight area's outline, 0: none
};

const ShapePage kShapePages[] = {
    {3, 2270, 2271, 2272, 2262, 2263, 2273, 2274, 2264, 2265, 2266, 2267, 2268, 2269, 0, 0},
    {14, 2285, 2286, 2287, 2277, 2278, 2288, 2289, 2279, 2280, 2281, 2282, 2283, 2284, 0, 0},
    {6, 2298, 2299, 2300, 2290, 2291, 2301, 2302, 2292, 2293, 2294, 2295, 2296, 2297, 0, 0},
    {9, 2339, 2340, 2341, 2331, 2332, 2342, 2343, 2333, 2334, 2335, 2336, 2337, 2338, 0, 0},
    {kKindHighlightArea, 2462, 2463, 2464, 2456, 2457, 0, 0, 2458, 2459, 2460, 2461, 0, 0, 2467, 2468},
};
constexpr int32_t kAreaShapes[] = {965, 1071, 970, 1032};   // box, polygon, circle, ellipse

using Marks = ToolPageMarks;

// The fields a page edits, wherever the block keeps them.
struct ShapeFields {
    CFG_Measure* thickness;
    uint32_t* line;
    uint32_t* fill;
    int32_t* lineStyle;
    uint32_t* fillWord;   // NULL: the highlight area's fixed fill
};

ShapeFields FieldsOf(const ShapePage& p, CFG_ToolSettings& t) {
    switch (p.kind) {
    case 3: return {&t.box.thickness, &t.box.lineColour, &t.box.fillColour, &t.box.lineStyle, &t.box.fill};
    case 14:
        return {&t.circle.thickness, &t.circle.lineColour, &t.circle.fillColour, &t.circle.lineStyle, &t.circle.fill};
    case 6:
        return {&t.ellipse.thickness, &t.ellipse.lineColour, &t.ellipse.fillColour, &t.ellipse.lineStyle,
                &t.ellipse.fill};
    case 9:
        return {&t.polygon.thickness, &t.polygon.lineColour, &t.polygon.fillColour, &t.polygon.lineStyle,
                &t.polygon.fill};
    default:
        return {&t.highlightThickness, &t.highlightLineColour, &t.highlightFillColour, &t.highlightLineStyle, nullptr};
    }
}

MPL_Meas* AsMeas(CFG_Measure* m) { return reinterpret_cast<MPL_Meas*>(m); }

const ShapePage* PageOf(const ToolParmsRequest* q) { return dlg_PageRowOf(q, kShapePages); }

void Sample(VXHANDLE d, const ShapePage& p, const ShapeFields& f, const ToolParmsRequest* q) {
    dlg_DrawFillSwatch(d, p.sample, *f.line, *f.fill, int32_t(f.fillWord ? (*f.fillWord & 0xF) : kHighlightFill), q);
}

} // namespace

bool dlg_ShapePageLabels(VXHANDLE d, ToolParmsRequest* q) {
    const ShapePage* p = PageOf(q);
    if (!p) return false;
    dlg_SetControlTextId(d, p->fillLabel, 652);
    dlg_SetControlTextId(d, p->lineLabel, 656);
    dlg_SetControlTextId(d, p->thicknessLabel, 658);
    dlg_FillColourCombo(d, p->fillList, q->layer);
    dlg_FillColourCombo(d, p->lineList, q->layer);
    dlg_FillUnitsCombo(d, p->units, kUnitsSet31);
    if (p->fillStyleList) {
        dlg_SetControlTextId(d, p->fillStyleLabel, 653);
        dlg_FillFillStyleCombo(d, p->fillStyleList, q->layer);
    }
    if (p->styleList) {
        dlg_SetControlTextId(d, p->styleLabel, 657);
        dlg_FillLineStyleCombo(d, p->styleList, q->layer);
    }
    if (p->shapeList) {
        dlg_SetControlTextId(d, p->shapeLabel, 671);
        ow::SendMessage(ow::GetDlgItem(d, p->shapeList), oc::CB_RESETCONTENT, 0, 0);
        for (int32_t m : kAreaShapes) dlg_AddComboString(d, p->shapeList, m);
    }
    return true;
}

bool dlg_ShapePageLoad(VXHANDLE d, ToolParmsRequest* q) {
    const ShapePage* p = PageOf(q);
    if (!p || !q->defaults) return false;
    CFG_ToolSettings& t = q->defaults->tool;
    const ShapeFields f = FieldsOf(*p, t);
    dlg_SetColourCombo(d, p->fillList, *f.fill);
    dlg_SetColourCombo(d, p->lineList, *f.line);
    dlg_SetMeasureField(d, p->edit, AsMeas(f.thickness), q->map);
    if (p->fillStyleList) dlg_SetFillStyleCombo(d, p->fillStyleList, int32_t(*f.fillWord & 0xF));
    if (p->styleList) dlg_SetLineStyleCombo(d, p->styleList, *f.lineStyle, q->layer);
    if (p->shapeList) dlg_SetObjectTypeCombo(d, p->shapeList, t.highlightTool);
    return true;
}

bool dlg_ShapePageCommand(VXHANDLE d, ToolParmsRequest* q, int32_t control, int32_t code) {
    const ShapePage* p = PageOf(q);
    if (!p || !q->defaults) return false;
    CFG_ToolSettings& t = q->defaults->tool;
    const ShapeFields f = FieldsOf(*p, t);
    uint32_t fixedFill = kHighlightFill;
    uint32_t* fillWord = f.fillWord ? f.fillWord : &fixedFill;
    Marks m(q);
    const bool chosen = code == oc::CBN_SELCHANGE;
    if (control == p->lineList) {
        if (chosen) dlg_ReadLineColour(d, p->lineList, p->sample, f.line, f.fill, fillWord, m.words, 1);
    } else if (control == p->fillList) {
        if (chosen) dlg_ReadFillColour(d, p->fillList, p->sample, f.line, f.fill, fillWord, m.words, 1);
    } else if (p->fillStyleList && control == p->fillStyleList) {
        if (chosen) dlg_ReadFillStyle(d, p->fillStyleList, p->sample, f.line, f.fill, fillWord, m.words, 1);
    } else if (control == p->edit) {
        if (dlg_TrackEditWithin(d, p->edit, AsMeas(f.thickness), q->map, code, 0)) q->flags |= kFlagChanged;
    } else if (control == p->units) {
        if (dlg_ReadMeasureUnits(d, p->edit, AsMeas(f.thickness), q->map, code)) q->flags |= kFlagChanged;
    } else if (p->styleList && control == p->styleList) {
        if (chosen) *f.lineStyle = dlg_ReadComboIndex(d, p->styleList, *f.lineStyle, m.words, 1);
    } else if (p->shapeList && control == p->shapeList) {
        if (chosen) {
            const int32_t shape = dlg_ReadObjectTypeCombo(d, p->shapeList, t.highlightTool, m.words, 1);
            if (shape != t.highlightTool) {
                t.highlightTool = shape;
                q->flags |= kFlagHighlightShape;
            }
        }
    } else {
        return false;
    }
    m.Into(q);
    return true;
}

bool dlg_ShapePageSpin(VXHANDLE d, ToolParmsRequest* q, int32_t spin, int32_t code) {
    const ShapePage* p = PageOf(q);
    if (!p || !q->defaults || spin != p->spin) return false;
    if (code != ow::SB_LINEUP && code != ow::SB_LINEDOWN) return true;
    const ShapeFields f = FieldsOf(*p, q->defaults->tool);
    if (dlg_StepMeasureField(d, p->edit, AsMeas(f.thickness), &kSmallest, &kLargest, q->map,
                             code == ow::SB_LINEUP ? 0 : 1, 0))
        q->flags |= kFlagChanged;
    return true;
}

void dlg_ShapePagePaint(VXHANDLE d, ToolParmsRequest* q) {
    const ShapePage* p = PageOf(q);
    if (p && q->defaults) Sample(d, *p, FieldsOf(*p, q->defaults->tool), q);
}
