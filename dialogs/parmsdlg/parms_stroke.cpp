// The pages of the stroked drawing tools (Line, Arc, Sketch, Polyline, Highlight pen): colour
// with its sample, thickness and, but on the Highlight pen page, line style and operation;
// on the Line page also the cap style.
#include "dlg_fields.h"
#include "dlg_measure.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "parmsdlg.h"

namespace {

namespace oc = os::controls;
namespace od = os::dialog;
namespace ow = os::window;

constexpr uint32_t kUnitsSet31 = 31;
constexpr uint32_t kOpMask = 0x7, kCapShift = 3, kCapMask = 0xFFu << kCapShift;

struct StrokePage {
    int32_t kind;
    int32_t colourLabel, colourList, sample, thicknessLabel, spin, edit, units, styleLabel, styleList;
    int32_t opFirst, opSecond, capFirst, capSecond;   // styleList, opFirst, capFirst 0: none
    CFG_ToolStroke CFG_ToolSettings::*field;
};

const StrokePage kStrokePages[] = {
    {5, 2100, 2101, 2102, 2103, 2104, 2105, 2106, 2107, 2108, 2121, 2122, 2109, 2120, &CFG_ToolSettings::line},
    {4, 2223, 2224, 2225, 2226, 2227, 2228, 2229, 2230, 2231, 2234, 2235, 0, 0, &CFG_ToolSettings::arc},
    {17, 2303, 2304, 2305, 2306, 2307, 2308, 2309, 2310, 2311, 2314, 2315, 0, 0, &CFG_ToolSettings::sketch},
    {8, 2316, 2317, 2318, 2319, 2320, 2321, 2322, 2323, 2324, 2327, 2328, 0, 0, &CFG_ToolSettings::polyline},
    {19, 2447, 2448, 2449, 2450, 2451, 2452, 2453, 0, 0, 0, 0, 0, 0, &CFG_ToolSettings::highlighter},
};

// Every thickness lies within 0 to 4096 pixels, through the run's map.
} // namespace
const MPL_Meas kSmallest{MPL_UNIT_PIXELS, 0.0}, kLargest{MPL_UNIT_PIXELS, 4096.0};
namespace {

using Marks = ToolPageMarks;

MPL_Meas* Thickness(CFG_ToolStroke& s) { return reinterpret_cast<MPL_Meas*>(&s.thickness); }
static_assert(sizeof(CFG_Measure) == sizeof(MPL_Meas));

const StrokePage* PageOf(const ToolParmsRequest* q) { return dlg_PageRowOf(q, kStrokePages); }

void SetBits(ToolParmsRequest* q, uint32_t& word, uint32_t mask, uint32_t value) {
    const uint32_t next = (word & ~mask) | (value & mask);
    if (next != word) q->flags |= kFlagChanged;
    word = next;
}

} // namespace

int32_t dlg_TrackEditWithin(VXHANDLE d, int32_t edit, MPL_Meas* m, const MPL_Map* map, int32_t code, int32_t mode) {
    const MPL_Meas old = *m;
    if (!dlg_TrackMeasureEdit(d, edit, m, nullptr, nullptr, map, code, mode)) return 0;
    // A typed value outside the bounds is refused, not cut to them: the old one stays.
    const double low = vx::dlg::Convert(kSmallest.unit, kSmallest.value, m->unit, map, false);
    const double high = vx::dlg::Convert(kLargest.unit, kLargest.value, m->unit, map, false);
    if (m->value < low || m->value > high) {
        *m = old;
        if (mode & 2) dlg_SetMeasureFieldAsIs(d, edit, m, map);
        else dlg_SetMeasureField(d, edit, m, map);
        return 0;
    }
    return 1;
}

bool dlg_StrokePageLabels(VXHANDLE d, ToolParmsRequest* q) {
    const StrokePage* p = PageOf(q);
    if (!p) return false;
    dlg_SetControlTextId(d, p->colourLabel, 649);
    dlg_SetControlTextId(d, p->thicknessLabel, 683);
    if (p->styleList) dlg_SetControlTextId(d, p->styleLabel, 676);
    if (p->opFirst) {
        dlg_SetControlTextId(d, p->opFirst, 681);
        dlg_SetControlTextId(d, p->opSecond, 669);
    }
    if (p->capFirst) {
        dlg_SetControlTextId(d, p->capFirst, 624);
        dlg_SetControlTextId(d, p->capSecond, 625);
    }
    dlg_FillColourCombo(d, p->colourList, q->layer);
    dlg_FillUnitsCombo(d, p->units, kUnitsSet31);
    if (p->styleList) dlg_FillLineStyleCombo(d, p->styleList, q->layer);
    return true;
}

bool dlg_StrokePageLoad(VXHANDLE d, ToolParmsRequest* q) {
    const StrokePage* p = PageOf(q);
    if (!p || !q->defaults) return false;
    CFG_ToolStroke& s = q->defaults->tool.*(p->field);
    dlg_SetColourCombo(d, p->colourList, s.colour);
    dlg_SetMeasureField(d, p->edit, Thickness(s), q->map);
    if (p->styleList) dlg_SetLineStyleCombo(d, p->styleList, s.lineStyle, q->layer);
    if (p->opFirst) dlg_SetRadioPairOne(d, p->opFirst, int32_t(s.style & kOpMask));
    if (p->capFirst) dlg_SetRadioPair(d, p->capFirst, int32_t((s.style & kCapMask) >> kCapShift));
    return true;
}

bool dlg_StrokePageCommand(VXHANDLE d, ToolParmsRequest* q, int32_t control, int32_t code) {
    const StrokePage* p = PageOf(q);
    if (!p || !q->defaults) return false;
    CFG_ToolStroke& s = q->defaults->tool.*(p->field);
    Marks m(q);
    if (control == p->colourList) {
        if (code == oc::CBN_SELCHANGE) dlg_ReadColour(d, p->colourList, p->sample, &s.colour, m.words, 1);
    } else if (control == p->edit) {
        if (dlg_TrackEditWithin(d, p->edit, Thickness(s), q->map, code, 0)) q->flags |= kFlagChanged;
    } else if (control == p->units) {
        if (dlg_ReadMeasureUnits(d, p->edit, Thickness(s), q->map, code)) q->flags |= kFlagChanged;
    } else if (p->styleList && control == p->styleList) {
        if (code == oc::CBN_SELCHANGE) s.lineStyle = dlg_ReadComboIndex(d, p->styleList, s.lineStyle, m.words, 1);
    } else if (p->opFirst && (control == p->opFirst || control == p->opSecond)) {
        if (code == oc::BN_CLICKED) SetBits(q, s.style, kOpMask, control == p->opFirst ? 1u : 0u);
    } else if (p->capFirst && (control == p->capFirst || control == p->capSecond)) {
        if (code == oc::BN_CLICKED) SetBits(q, s.style, kCapMask, (control == p->capFirst ? 0u : 1u) << kCapShift);
    } else {
        return false;
    }
    m.Into(q);
    return true;
}

bool dlg_StrokePageSpin(VXHANDLE d, ToolParmsRequest* q, int32_t spin, int32_t code) {
    const StrokePage* p = PageOf(q);
    if (!p || !q->defaults || spin != p->spin) return false;
    if (code != ow::SB_LINEUP && code != ow::SB_LINEDOWN) return true;
    CFG_ToolStroke& s = q->defaults->tool.*(p->field);
    if (dlg_StepMeasureField(d, p->edit, Thickness(s), &kSmallest, &kLargest, q->map, code == ow::SB_LINEUP ? 0 : 1, 0))
        q->flags |= kFlagChanged;
    return true;
}

void dlg_StrokePagePaint(VXHANDLE d, ToolParmsRequest* q) {
    const StrokePage* p = PageOf(q);
    if (!p || !q->defaults) return;
    dlg_DrawColourSwatch(d, p->sample, (q->defaults->tool.*(p->field)).colour, q);
}
