// The Global page: one colour, thickness, line style or cap style written into the fields
// of every tool at once.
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

// Keeps one working colour, thickness and line style in g_global and copies a chosen value over
// the matching fields of q->defaults->tool. The host calls dlg_SetGlobalPageLabels first, to fill
// the lists, and then dlg_LoadGlobalPage, to blank them. After that dlg_GlobalPageCommand and
// dlg_GlobalPageSpin read a control into g_global and hand the value to a dlg_ApplyGlobal routine.
// Only the block in memory changes here; saving it is left to the host's buttons.
constexpr int32_t kColourLabel = 2488, kColourList = 2489, kColourSample = 2490, kStyleLabel = 2499, kStyleList = 2500,
                  kCapFirst = 2495, kCapSecond = 2496, kThicknessLabel = 2491, kThicknessSpin = 2492,
                  kThicknessEdit = 2493, kThicknessUnits = 2494;
constexpr uint32_t kUnitsSet31 = 31;
// The cap is an eight-bit field in bits 3 to 10 of a style word, so the mask is 0x7F8.
constexpr uint32_t kCapShift = 3, kCapMask = 0xFFu << kCapShift;

// The working values live in the module, not in the block.
struct GlobalPage {
    // The sentinel means that no colour has been chosen since the page was loaded; the command
    // handler does not apply it.
    uint32_t colour = kColourNotSet;
    CFG_Measure thickness{kCodeNotSet, 0};
    int32_t lineStyle = kCodeNotSet;
    uint32_t cap = 3u << kCapShift;
    // True while dlg_LoadGlobalPage sets the controls, so that notifications caused by the load
    // are not applied to the tools as edits.
    bool loading = false;
} g_global;

using Marks = ToolPageMarks;

// The measure helpers write through this pointer straight into g_global.thickness. The cast holds
// only while CFG_Measure and MPL_Meas have the same layout.
MPL_Meas* Thickness() { return reinterpret_cast<MPL_Meas*>(&g_global.thickness); }

// Replaces the cap bits and keeps the rest of the word: 0x7FF with cap 1 gives 0x007 | 0x008 =
// 0x00F. The final mask stops a cap above 255 from spilling into higher bits.
void SetCap(uint32_t& word, uint32_t cap) { word = (word & ~kCapMask) | ((cap << kCapShift) & kCapMask); }

} // namespace

namespace {
// The changed flag goes up even during a load; only the copy to the tools waits for loading to be
// false.
void ThicknessChanged(ToolParmsRequest* q) {
    if (!q) return;
    q->flags |= kFlagChanged;
    if (!g_global.loading) dlg_ApplyGlobalThickness(q, &g_global.thickness);
}
} // namespace

// Line, fill and text colours all take the same value. The sentinel is not filtered here, so the
// caller has to test for kColourNotSet first.
void dlg_ApplyGlobalColour(ToolParmsRequest* q, uint32_t c) {
    if (!q || !q->defaults) return;
    CFG_ToolSettings& t = q->defaults->tool;
    for (uint32_t* f : {&t.line.colour, &t.arc.colour, &t.arrowColour, &t.sketch.colour, &t.polyline.colour,
                        &t.highlighter.colour, &t.dimColour, &t.pasteColour, &t.text.colour, &t.annotation.colour,
                        &t.hotspotLineColour, &t.hotspotFillColour, &t.highlightLineColour, &t.highlightFillColour,
                        &t.box.lineColour, &t.circle.lineColour, &t.ellipse.lineColour, &t.polygon.lineColour,
                        &t.box.fillColour, &t.circle.fillColour, &t.ellipse.fillColour, &t.polygon.fillColour})
        *f = c;
}

// Each field receives the whole measure, units included, so a tool that was set in other units
// takes over the new ones.
void dlg_ApplyGlobalThickness(ToolParmsRequest* q, const CFG_Measure* m) {
    if (!q || !q->defaults || !m) return;
    CFG_ToolSettings& t = q->defaults->tool;
    for (CFG_Measure* f : {&t.line.thickness, &t.arc.thickness, &t.arrowThickness, &t.box.thickness,
                           &t.circle.thickness, &t.ellipse.thickness, &t.sketch.thickness, &t.polyline.thickness,
                           &t.polygon.thickness, &t.rubout.thickness, &t.highlighter.thickness, &t.dimThickness,
                           &t.hotspotThickness, &t.eraseThickness, &t.highlightThickness})
        *f = *m;
}

// An unset style is ignored, because the command handler can pass one before anything has been
// picked from the list.
void dlg_ApplyGlobalLineStyle(ToolParmsRequest* q, int32_t style) {
    if (!q || !q->defaults || style == kCodeNotSet) return;
    CFG_ToolSettings& t = q->defaults->tool;
    for (int32_t* f : {&t.line.lineStyle, &t.arc.lineStyle, &t.arrowLineStyle, &t.box.lineStyle, &t.circle.lineStyle,
                       &t.ellipse.lineStyle, &t.sketch.lineStyle, &t.polyline.lineStyle, &t.polygon.lineStyle,
                       &t.highlighter.lineStyle, &t.dimLineStyle, &t.highlightLineStyle, &t.hotspotLineStyle})
        *f = style;
}

// These words hold other bits beside the cap, so they go through SetCap instead of being
// overwritten.
void dlg_ApplyGlobalCap(ToolParmsRequest* q, uint32_t cap) {
    if (!q || !q->defaults) return;
    CFG_ToolSettings& t = q->defaults->tool;
    for (uint32_t* f : {&t.line.style, &t.arc.style, &t.arrowStyle, &t.sketch.style, &t.polyline.style,
                        &t.highlighter.style, &t.dimStyleWord, &t.rubout.style})
        SetCap(*f, cap);
}

// The page does not show what the tools hold now: each load starts with nothing chosen, and a tool
// keeps its own value until the user picks one here.
void dlg_LoadGlobalPage(VXHANDLE dialog, ToolParmsRequest*) {
    g_global.loading = true;
    g_global.colour = kColourNotSet;
    g_global.thickness = CFG_Measure{kCodeNotSet, 0};
    g_global.lineStyle = kCodeNotSet;
    SetCap(g_global.cap, 3);
    dlg_SetColourCombo(dialog, kColourList, g_global.colour);
    dlg_SetMeasureField(dialog, kThicknessEdit, Thickness(), nullptr);
    // An index of -1 clears the list's selection.
    od::SendDlgItemMessage(dialog, kStyleList, oc::CB_SETCURSEL, uintptr_t(-1), 0);
    od::CheckDlgButton(dialog, kCapFirst, oc::BST_UNCHECKED);
    od::CheckDlgButton(dialog, kCapSecond, oc::BST_UNCHECKED);
    g_global.loading = false;
}

// Fills the lists, so it has to run before dlg_LoadGlobalPage sets their selection.
void dlg_SetGlobalPageLabels(VXHANDLE dialog, ToolParmsRequest* q) {
    dlg_SetControlTextId(dialog, kColourLabel, 649);
    dlg_SetControlTextId(dialog, kStyleLabel, 666);
    dlg_SetControlTextId(dialog, kThicknessLabel, 667);
    dlg_FillUnitsCombo(dialog, kThicknessUnits, kUnitsSet31);
    dlg_FillColourCombo(dialog, kColourList, q ? q->layer : nullptr);
    dlg_FillLineStyleCombo(dialog, kStyleList, q ? q->layer : nullptr);
    dlg_SetControlTextId(dialog, kCapFirst, 624);
    dlg_SetControlTextId(dialog, kCapSecond, 625);
}

// True means the control belongs to this page, even if the notification was ignored. False lets
// the host try the page families and then its own buttons.
bool dlg_GlobalPageCommand(VXHANDLE dialog, ToolParmsRequest* q, int32_t control, int32_t code) {
    switch (control) {
    case kColourList: {
        if (code != oc::CBN_SELCHANGE) return true;
        Marks m(q);
        dlg_ReadColour(dialog, kColourList, kColourSample, &g_global.colour, m.words, 1);
        m.Into(q);
        // A choice that reads back as not set leaves the tools' colours alone.
        if (!g_global.loading && g_global.colour != kColourNotSet) dlg_ApplyGlobalColour(q, g_global.colour);
        return true;
    }
    case kStyleList: {
        if (g_global.loading) return true;
        int32_t style = g_global.lineStyle;
        if (code == oc::CBN_SELCHANGE) {
            Marks m(q);
            style = dlg_ReadComboIndex(dialog, kStyleList, g_global.lineStyle, m.words, 1);
            m.Into(q);
            g_global.lineStyle = style;
        }
        // Runs for other notifications too. They reapply the last style picked, which after a load
        // is kCodeNotSet and so changes nothing.
        dlg_ApplyGlobalLineStyle(q, style);
        return true;
    }
    case kCapFirst:
    case kCapSecond:
        if (code != oc::BN_CLICKED || g_global.loading) return true;
        // The working cap stays unset: every click is a change.
        dlg_ApplyGlobalCap(q, control == kCapFirst ? 0 : 1);
        // No Marks object takes part in a cap click, so the changed flag is set by hand.
        q->flags |= kFlagChanged;
        return true;
    case kThicknessEdit:
    case kThicknessUnits: {
        const MPL_Map* map = q ? q->map : nullptr;
        // The edit box and the units list change the same measure, so both end in
        // ThicknessChanged.
        const int32_t changed = control == kThicknessEdit
                                    ? dlg_TrackEditWithin(dialog, kThicknessEdit, Thickness(), map, code, 0)
                                    : dlg_ReadMeasureUnits(dialog, kThicknessEdit, Thickness(), map, code);
        if (changed) ThicknessChanged(q);
        return true;
    }
    default:
        return false;
    }
}

// False passes the spin on to another family; scroll codes other than line up and line down are
// claimed but do nothing.
bool dlg_GlobalPageSpin(VXHANDLE dialog, ToolParmsRequest* q, int32_t spin, int32_t code) {
    if (spin != kThicknessSpin || dlg_CurrentPageKind(q) != kKindGlobal) return false;
    if (code != os::window::SB_LINEUP && code != os::window::SB_LINEDOWN) return true;
    // The last but one argument is the direction, 0 for up and 1 for down.
    if (dlg_StepMeasureField(dialog, kThicknessEdit, Thickness(), &kSmallest, &kLargest, q->map,
                             code == os::window::SB_LINEUP ? 0 : 1, 0))
        ThicknessChanged(q);
    return true;
}

void dlg_PaintGlobalSample(VXHANDLE dialog, ToolParmsRequest* q) { dlg_DrawColourSwatch(dialog, kColourSample, g_global.colour, q); }
