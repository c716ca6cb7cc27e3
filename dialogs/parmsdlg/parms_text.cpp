// The Text and Annotation pages: colour, font, height carrying the width, rotation,
// typeface boxes, the annotation's iconized switch and the text entry setting.
#include <cstring>

#include "dlg_fields.h"
#include "dlg_measure.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "parmsdlg.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"

namespace {

namespace oc = os::controls;
namespace od = os::dialog;
namespace ow = os::window;

constexpr int32_t kTextKind = 10, kAnnotationKind = 11;
constexpr uint32_t kUnitsSet15 = 15;
constexpr int32_t kTextEntrySwitch = 7003, kIconized = 2411;
constexpr uint32_t kIconizedShift = 17, kIconizedMask = 3u << kIconizedShift;

struct TextPage {
    int32_t kind;
    int32_t colourLabel, colourList, sample, fontLabel, fontList, heightLabel, spin, edit, units, rotationLabel,
        rotationList, styleLabel, firstStyle;
    CFG_ToolText CFG_ToolSettings::*field;
};

const TextPage kTextPages[] = {
    {kTextKind, 2388, 2389, 2390, 2380, 2381, 2382, 2383, 2384, 2385, 2386, 2387, 2395, 2391, &CFG_ToolSettings::text},
    {kAnnotationKind, 2404, 2405, 2406, 2396, 2397, 2398, 2399, 2400, 2401, 2402, 2403, 2412, 2407,
     &CFG_ToolSettings::annotation},
};

using Marks = ToolPageMarks;

const TextPage* PageOf(const ToolParmsRequest* q) { return dlg_PageRowOf(q, kTextPages); }

MPL_Meas* AsMeas(CFG_Measure& m) { return reinterpret_cast<MPL_Meas*>(&m); }

CFG_UIPreferences* UiPrefs() { return static_cast<CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0)); }

} // namespace

// The height's edit: the width follows in proportion; a height beyond 0 to 4096 pixels is
// refused and both stay.
int32_t dlg_TrackTextHeight(VXHANDLE d, int32_t edit, CFG_Measure* height, CFG_Measure* width, const MPL_Map* map,
                            int32_t code) {
    const CFG_Measure oldHeight = *height, oldWidth = *width;
    if (!dlg_TrackMeasureEditScaled(d, edit, AsMeas(*height), AsMeas(*width), nullptr, nullptr, map, code, 0))
        return 0;
    const double low = vx::dlg::Convert(kSmallest.unit, kSmallest.value, height->unit, map, false);
    const double high = vx::dlg::Convert(kLargest.unit, kLargest.value, height->unit, map, false);
    if (height->value < low || height->value > high) {
        *height = oldHeight;
        *width = oldWidth;
        dlg_SetMeasureField(d, edit, AsMeas(*height), map);
        return 0;
    }
    return 1;
}

// The chosen font family into the block's field, cut to it and terminated.
void dlg_ReadFontName(VXHANDLE d, int32_t list, char (&field)[80], ToolParmsRequest* q) {
    const intptr_t at = od::SendDlgItemMessage(d, list, oc::CB_GETCURSEL, 0, 0);
    if (at < 0) return;
    const intptr_t length = od::SendDlgItemMessage(d, list, oc::CB_GETLBTEXTLEN, uintptr_t(at), 0);
    if (length < 0 || length > 511) return;
    char text[512] = {};
    od::SendDlgItemMessage(d, list, oc::CB_GETLBTEXT, uintptr_t(at), intptr_t(text));
    text[sizeof text - 1] = 0;
    char next[sizeof field] = {};
    std::strncpy(next, text, sizeof next - 1);
    if (std::strncmp(next, field, sizeof field) == 0) return;
    std::memcpy(field, next, sizeof field);
    q->flags |= kFlagChanged;
}


bool dlg_TextPageLabels(VXHANDLE d, ToolParmsRequest* q) {
    const TextPage* p = PageOf(q);
    if (!p) return false;
    static const int32_t kStyleLabels[4] = {116, 119, 123, 259};
    dlg_SetControlTextId(d, p->colourLabel, 649);
    dlg_SetControlTextId(d, p->fontLabel, 678);
    dlg_SetControlTextId(d, p->heightLabel, 673);
    dlg_SetControlTextId(d, p->rotationLabel, 619);
    dlg_SetControlTextId(d, p->styleLabel, 676);
    for (int32_t k = 0; k < 4; ++k) dlg_SetControlTextId(d, p->firstStyle + k, kStyleLabels[k]);
    dlg_FillColourCombo(d, p->colourList, q->layer);
    dlg_FillFontCombo(d, p->fontList, 0, 1);
    dlg_FillUnitsCombo(d, p->units, kUnitsSet15);
    dlg_FillMessageCombo2(d, p->rotationList);
    if (p->kind == kTextKind) {
        dlg_SetControlTextId(d, kTextEntrySwitch, 3106);
        ow::ShowWindow(ow::GetDlgItem(d, kTextEntrySwitch), q->mode == kModeGlobal ? ow::SW_SHOW : ow::SW_HIDE);
    } else {
        dlg_SetControlTextId(d, kIconized, 663);
        ow::ShowWindow(ow::GetDlgItem(d, kIconized), q->mode == kModeObject ? ow::SW_HIDE : ow::SW_SHOW);
    }
    return true;
}

bool dlg_TextPageLoad(VXHANDLE d, ToolParmsRequest* q) {
    const TextPage* p = PageOf(q);
    if (!p || !q->defaults) return false;
    CFG_ToolText& t = q->defaults->tool.*(p->field);
    t.font[sizeof t.font - 1] = 0;
    dlg_SetColourCombo(d, p->colourList, t.colour);
    dlg_SetComboText(d, p->fontList, t.font);
    dlg_SetMeasureField(d, p->edit, AsMeas(t.height), q->map);
    dlg_SetAngleCombo(d, p->rotationList, t.rotation);
    dlg_SetStyleChecks(d, p->firstStyle, t.typeface);
    if (p->kind == kTextKind) {
        const CFG_UIPreferences* ui = UiPrefs();
        od::CheckDlgButton(d, kTextEntrySwitch, ui && ui->dialogForTextEntry ? oc::BST_CHECKED : oc::BST_UNCHECKED);
    } else {
        od::CheckDlgButton(d, kIconized, (t.style & kIconizedMask) ? oc::BST_CHECKED : oc::BST_UNCHECKED);
    }
    return true;
}

bool dlg_TextPageCommand(VXHANDLE d, ToolParmsRequest* q, int32_t control, int32_t code) {
    const TextPage* p = PageOf(q);
    if (!p || !q->defaults) return false;
    CFG_ToolText& t = q->defaults->tool.*(p->field);
    Marks m(q);
    if (control == p->colourList) {
        if (code == oc::CBN_SELCHANGE) dlg_ReadColour(d, p->colourList, p->sample, &t.colour, m.words, 1);
    } else if (control == p->fontList) {
        if (code == oc::CBN_SELCHANGE) dlg_ReadFontName(d, p->fontList, t.font, q);
    } else if (control == p->edit) {
        if (dlg_TrackTextHeight(d, p->edit, &t.height, &t.width, q->map, code)) q->flags |= kFlagChanged;
    } else if (control == p->units) {
        if (dlg_ReadMeasureUnitsScaled(d, p->edit, AsMeas(t.height), AsMeas(t.width), q->map, code))
            q->flags |= kFlagChanged;
    } else if (control == p->rotationList) {
        if (code == oc::CBN_SELCHANGE) t.rotation = dlg_ReadAngleCombo(d, p->rotationList, t.rotation, m.words, 1);
    } else if (control >= p->firstStyle && control < p->firstStyle + 4) {
        if (code == oc::BN_CLICKED) t.typeface = dlg_ReadStyleChecks(d, p->firstStyle, t.typeface, m.words);
    } else if (p->kind == kAnnotationKind && control == kIconized) {
        if (code != oc::BN_CLICKED) return true;
        const uint32_t old = (t.style & kIconizedMask) >> kIconizedShift;
        t.style = (t.style & ~kIconizedMask) | ((old == 0 ? 1u : 0u) << kIconizedShift);
        q->flags |= kFlagChanged;
    } else if (p->kind == kTextKind && control == kTextEntrySwitch) {
        if (code != oc::BN_CLICKED) return true;
        // Written to the settings at once, whatever OK or Cancel do with the block.
        if (CFG_UIPreferences* ui = UiPrefs()) {
            CFG_UIPreferences next = *ui;
            next.dialogForTextEntry = ui->dialogForTextEntry ? 0 : 1;
            CFG_SetDefaults(CFG_UI_PREFERENCES, &next, 1);
        }
        q->flags |= kFlagChanged;
    } else {
        return false;
    }
    m.Into(q);
    return true;
}

bool dlg_TextPageSpin(VXHANDLE d, ToolParmsRequest* q, int32_t spin, int32_t code) {
    const TextPage* p = PageOf(q);
    if (!p || !q->defaults || spin != p->spin) return false;
    if (code != ow::SB_LINEUP && code != ow::SB_LINEDOWN) return true;
    CFG_ToolText& t = q->defaults->tool.*(p->field);
    if (dlg_StepMeasureFieldScaled(d, p->edit, AsMeas(t.height), AsMeas(t.width), &kSmallest, &kLargest, q->map,
                                   code == ow::SB_LINEUP ? 0 : 1, 0))
        q->flags |= kFlagChanged;
    return true;
}

void dlg_TextPagePaint(VXHANDLE d, ToolParmsRequest* q) {
    const TextPage* p = PageOf(q);
    if (p && q->defaults) dlg_DrawColourSwatch(d, p->sample, (q->defaults->tool.*(p->field)).colour, q);
}
