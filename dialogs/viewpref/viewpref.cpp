// View preferences on the View and Watermark settings: rotation, mirror and the other image
// switches, zoom mode and factor with its slider, scroll step, outlines and annotations,
// scroll bars and reference window, raster colour, centring and the grid.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dlg_fields.h"
#include "dlg_measure.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/gdi.h"
#include "os/resource.h"
#include "os/window.h"
#include "viewpref.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/edt.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/viw.h"
#include "vx/eel.h"
#include "vx/msg.h"
#include "vx/sel_num.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;
namespace og = os::gdi;

// Some ids are used as runs. kRotateFirst and the three after it index kDegrees and kQuarters,
// kFit to kCustom are the zoom radios, and kFit to kZoom also takes in the slider and the zoom
// edit. Renumbering one breaks those loops.
enum : int32_t {
    kHelpId = 1122, kTitleGlobal = 807, kTitleWindow = 761, kAllPages = 3328, kSave = 3301, kReload = 3302,
    kRotateFirst = 3303, kFit = 3307, kFitWidth = 3308, kFitHeight = 3309, kScreen = 3310, kOneToOne = 3311,
    kCustom = 3312, kSlider = 3313, kZoom = 3314, kScrollStep = 3329, kRastColour = 3326, kAnnotationMode = 3347,
    kCentre = 3342, kGridSpin = 3350, kGridSize = 3351, kGridUnits = 3352, kGridColour = 3354, kGridSample = 3355,
    kWatermark = 3356, kWindowFlag = 3338, kKeepViewProperty = 128, kMsgWhite = 711, kUnitsFlags = 15,
};
// Bits gathered in the context's `changes`. Any bit makes OK apply the dialog, and in window mode
// UpdateWindow chooses the kind of redraw from them.
enum : uint32_t {
    kChanged = 0x1, kInverted = 0x2, kHorzBar = 0x4, kVertBar = 0x8, kRefWindow = 0x10, kOutlines = 0x20,
    kApplyAll = 0x100, kSampled = 0x200, kGreyed = 0x800,
};
// The order is that of the combo's items, so an index here is also an item number. White is not in
// the table and follows these 14 as item 14.
constexpr uint32_t kRasterColours[] = {0x0000FF, 0x00FFFF, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0xC0C0C0,
                                       0x000080, 0x008080, 0x800000, 0x808000, 0x008000, 0x800080, 0x808080};
// The check boxes and their View settings fields.
struct Switch {
    int32_t id;
    // The pointer to member lets FillGlobal and Store treat the boxes in one loop; a new box with
    // a plain 0 or 1 field needs just a row in kSwitches.
    int32_t CFG_ViewSettings::*field;
    uint32_t flag;
    // Two clicks on such a box clear its bit again, so if nothing else changed OK does nothing.
    bool toggles;   // the flag is toggled, not set
};
constexpr Switch kSwitches[] = {
    {3321, &CFG_ViewSettings::sample, kSampled, true},
    {3322, &CFG_ViewSettings::invert, kInverted, true},
    {3325, &CFG_ViewSettings::negative, kChanged, false},
    {3344, &CFG_ViewSettings::scaleToGray, kGreyed, true},
    {3345, &CFG_ViewSettings::displayRowColumn, kChanged, false},
    {3320, &CFG_ViewSettings::showPasteOutlines, kOutlines, false},
    {3319, &CFG_ViewSettings::showEraseOutlines, kOutlines, false},
    {3318, &CFG_ViewSettings::showAnnotations, kOutlines, false},
    {3317, &CFG_ViewSettings::showHotspots, kOutlines, false},
    {3339, &CFG_ViewSettings::hairlines, kChanged | kOutlines, false},
    {3340, &CFG_ViewSettings::wireframes, kChanged | kOutlines, false},
    {3341, &CFG_ViewSettings::monochrome, kChanged | kOutlines, false},
    {3324, &CFG_ViewSettings::refWind, kRefWindow, false},
    {3315, &CFG_ViewSettings::horzBar, kHorzBar, false},
    {3316, &CFG_ViewSettings::vertBar, kVertBar, false},
    {3348, &CFG_ViewSettings::snapToGrid, kChanged, false},
    {3353, &CFG_ViewSettings::snapOrthogonal, kChanged, false},
    {3349, &CFG_ViewSettings::gridDisplay, kChanged, false},
};
// Kept out of the tables because a page's view holds mirroring as 4 or 0, not as 1 or 0.
constexpr int32_t kMirror = 3323;
// Rotation radios in order and their degrees.
constexpr int32_t kDegrees[4] = {0, 270, 180, 90};

// One instance serves the dialog procedure and its helpers, so two of these dialogs cannot run at
// once. iDLG_ViewPrefs clears it before and after each run.
struct ViewPrefsState {
    // Points at a local of iDLG_ViewPrefs and stays null until WM_INITDIALOG, so messages arriving
    // earlier must be checked against null.
    DLG_ViewPrefsContext* context = nullptr;
    // Prop and SetProp work on this page; ApplyWindow points it at another page for a while.
    OBJ_Object* page = nullptr;   // window mode: the page shown
    CFG_ViewSettings view{};   // the values being edited (global mode)
    // The grid size being edited in both modes; Store or ApplyWindow takes it from here, not from
    // the edit.
    CFG_Measure grid{};
    uint32_t gridColour = 0;
    bool zoomEdited = false, stepEdited = false, gridEdited = false;
} g_view;

bool Checked(VXHANDLE d, int32_t id) { return od::IsDlgButtonChecked(d, id) == oc::BST_CHECKED; }
void Check(VXHANDLE d, int32_t id, bool on) { od::CheckDlgButton(d, id, on ? oc::BST_CHECKED : oc::BST_UNCHECKED); }

}   // namespace

// A logarithmic scale: 0 is 0.01, 500 is 1 and 1000 is 100. Each 250 positions multiply the zoom
// by ten, and one position by about 1.0093.
double dlg_ZoomOfSlider(int32_t position) { return std::pow(10.0, (position - 500) * 0.004); }

int32_t dlg_SliderOfZoom(double zoom) {
    // The fit modes show a zoom of 0, which has no logarithm; it goes to the bottom of the slider,
    // as do negative values.
    if (zoom < 0.01) return 0;
    // The fraction is cut off, so 2.0 gives 575 from 575.26. Zooms above 100 stay at 1000.
    return std::clamp(int32_t(500 + 250 * std::log10(zoom)), 0, 1000);
}

// Every decimal is shown, trailing zeros too, in the user's decimal sign and leading zero.
void dlg_FormatZoom(double zoom, char* text, int32_t size) {
    if (!text || size <= 0) return;
    // Fewer decimals as the zoom grows: 0.5 gives "0.500", 2.5 "2.50", 25 "25.0" and 250 "250".
    const int32_t decimals = zoom < 1 ? 3 : zoom < 10 ? 2 : zoom < 100 ? 1 : 0;
    char plain[64];
    std::snprintf(plain, sizeof plain, "%.*f", decimals, zoom);
    const auto* session = static_cast<const CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    const char* sign = session && session->sDecimal[0] ? session->sDecimal : ".";
    std::string out;
    // printf's point is swapped for the user's sign, which may be longer than one character, hence
    // the separate string.
    for (const char* p = plain; *p; ++p) {
        if (*p == '.') out += sign;
        else out += *p;
    }
    // Without a leading zero "0.500" becomes ".500". The zero goes only when something other than
    // a digit follows it, so a bare "0" stays.
    if (session && !session->iLZero && out.rfind("0", 0) == 0 && out.size() > 1 && out[1] != '0' &&
        !(out[1] >= '1' && out[1] <= '9'))
        out.erase(0, 1);
    std::snprintf(text, size_t(size), "%s", out.c_str());
}

namespace {

void ShowZoom(VXHANDLE d, double zoom) {
    char text[81] = {};
    dlg_FormatZoom(zoom, text, int32_t(sizeof text));
    od::SetDlgItemText(d, kZoom, text);
}

double TypedZoom(VXHANDLE d) {
    char text[81] = {};
    od::GetDlgItemText(d, kZoom, text, int32_t(sizeof text));
    double v = 0;
    // v starts at 0, and callers bring the result into range: Store raises a zero to 0.01, and the
    // slider goes to its bottom.
    SEL_OS_atof_intl(text, &v);
    return v;
}

// The slider is a scroll bar control: its range and position are the control's own.
int32_t SliderPosition(VXHANDLE d) { return int32_t(od::SendDlgItemMessage(d, kSlider, oc::SBM_GETPOS, 0, 0)); }
// The final 1 asks the control to redraw its thumb at once.
void SetSlider(VXHANDLE d, int32_t p) { od::SendDlgItemMessage(d, kSlider, oc::SBM_SETPOS, uintptr_t(p), 1); }

void ShowScrollStep(VXHANDLE d, float step) {
    char text[81] = {};
    // The step is a fraction shown as a percentage. The small addition lifts products that fall
    // just short: 0.29f times 100 is 28.999999, which might otherwise show as 28.9.
    SEL_OS_ftoa_intl(text, int32_t(sizeof text), double(step) * 100 + 0.0001, 1);
    od::SetDlgItemText(d, kScrollStep, text);
}

float TypedScrollStep(VXHANDLE d) {
    char text[81] = {};
    od::GetDlgItemText(d, kScrollStep, text, int32_t(sizeof text));
    double v = 0;
    SEL_OS_atof_intl(text, &v);
    // Back from percentage to fraction. The lower limit keeps the step from becoming zero: "0"
    // gives 0.001 and "150" gives 1.
    return float(std::clamp(v / 100.0, 0.001, 1.0));
}

void Flag(uint32_t bits, bool toggle = false) {
    if (!g_view.context) return;
    // Exclusive or, so that a second click on the same box takes the bit out again.
    if (toggle) g_view.context->changes ^= bits;
    else g_view.context->changes |= bits;
}

// The zoom radio of a global scale mode; values 1 and 3 and any unknown one fit the page.
int32_t RadioOfMode(int32_t mode) {
    switch (mode) {
    case 0: return kOneToOne;
    case 5: return kFitWidth;
    case 6: return kFitHeight;
    case 4: return kScreen;
    // Both values show as Custom, but Store writes just 7.
    case 2:
    case 7: return kCustom;
    default: return kFit;
    }
}

// The items must go in with the table first and white last, because ShowRasterColour and
// ReadRasterColour go by item number.
void FillRasterColours(VXHANDLE d) {
    od::SendDlgItemMessage(d, kRastColour, oc::CB_RESETCONTENT, 0, 0);
    for (uint32_t c : kRasterColours)
        od::SendDlgItemMessage(d, kRastColour, oc::CB_ADDSTRING, 0, intptr_t(EGF_XlatCOLOURtoSTR(c)));
    dlg_AddComboString(d, kRastColour, kMsgWhite);
}

void ShowRasterColour(VXHANDLE d, uint32_t colour) {
    const size_t n = sizeof kRasterColours / sizeof kRasterColours[0];
    // A colour that is not in the table shows as white too, and ReadRasterColour then returns
    // white for it.
    size_t at = n;   // white
    for (size_t i = 0; i < n; ++i)
        if (kRasterColours[i] == colour) at = i;
    od::SendDlgItemMessage(d, kRastColour, oc::CB_SETCURSEL, at, 0);
}

uint32_t ReadRasterColour(VXHANDLE d) {
    const intptr_t at = od::SendDlgItemMessage(d, kRastColour, oc::CB_GETCURSEL, 0, 0);
    const size_t n = sizeof kRasterColours / sizeof kRasterColours[0];
    // With nothing selected the colour already in the settings is kept.
    if (at < 0) return g_view.view.rastColor;
    return size_t(at) < n ? kRasterColours[at] : 0xFFFFFFu;
}

// Puts g_view.view and the watermark setting into the controls. Init and Reload both use it, after
// they have refreshed g_view.view.
void FillGlobal(VXHANDLE d) {
    const CFG_ViewSettings& v = g_view.view;
    for (int k = 0; k < 4; ++k) Check(d, kRotateFirst + k, v.rotation == kDegrees[k]);
    for (const Switch& s : kSwitches) Check(d, s.id, v.*(s.field) != 0);
    Check(d, kMirror, v.mirror != 0);
    const int32_t radio = RadioOfMode(v.scaleMode);
    for (int32_t id = kFit; id <= kCustom; ++id) Check(d, id, id == radio);
    // The fit modes have no factor of their own and show 0, while the slider below rests at 500
    // unless Custom is chosen.
    const double zoom = radio == kCustom ? v.scale : radio == kOneToOne ? 1.0 : 0.0;
    ShowZoom(d, zoom);
    SetSlider(d, dlg_SliderOfZoom(radio == kCustom ? v.scale : 1.0));
    ShowScrollStep(d, v.scrollStep);
    ShowRasterColour(d, v.rastColor);
    od::SendDlgItemMessage(d, kAnnotationMode, oc::CB_SETCURSEL, uintptr_t(v.annotationDisplayMode), 0);
    // PaintCentre works out a row and a column from this number, so a stored value outside 1 to 9
    // is brought inside first.
    g_view.context->centre = std::clamp(v.centerMode, 1, 9);
    g_view.grid = v.gridSize;
    dlg_SetMeasureField(d, kGridSize, reinterpret_cast<MPL_Meas*>(&g_view.grid), nullptr);
    g_view.gridColour = v.gridColour;
    dlg_SetColourCombo(d, kGridColour, v.gridColour);
    const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    Check(d, kWatermark, wm && wm->view);
    // Without watermark messages the box is greyed, and Store then leaves the stored switch as it
    // is.
    ow::EnableWindow(ow::GetDlgItem(d, kWatermark), wm && wm->hasMessages);
}

// ---- a document window's page ------------------------------------------------------------

// Check boxes and the page's view properties that hold them in a document window.
struct WindowSwitch {
    int32_t id, property;
};
// These properties are read as zero or not and written back as 1 or 0. Sampling, mirror, the grid
// boxes and the watermark are handled one by one in FillWindow and ApplyWindow.
constexpr WindowSwitch kWindowSwitches[] = {{3322, 1},  {3325, 2},  {3344, 10}, {3345, 34}, {3319, 26}, {3320, 27},
                                            {3317, 28}, {3339, 29}, {3340, 30}, {3341, 31}, {3318, 32}, {3315, 12},
                                            {3316, 13}, {3324, 14}};
// Rotation radios by quarter turns (0, 270, 180 and 90 degrees).
constexpr int32_t kQuarters[4] = {0, 3, 2, 1};

bool IsWindow() { return g_view.context && g_view.context->mode == 2; }

// Reads from g_view.page, so the answer depends on which page ApplyWindow has put there. Some
// properties come back as pointers, among them 5 (the scale) and 33 (the scroll step).
VXLPARAM Prop(int32_t id) { return ISL_GetViewProperty(g_view.context->docwin, g_view.page, id); }
void SetProp(int32_t id, VXLPARAM v) { ISL_SetViewProperty(g_view.context->docwin, g_view.page, id, v); }

// Can be null, so callers test it before touching the grid.
SEL_DSP* PageView() { return reinterpret_cast<SEL_DSP*>(Prop(35)); }

double GridOf(const SEL_DSP* v) {
    double size = 0;
    // The double lies across integer slots of `more`; copying its bytes avoids reading it through
    // a pointer of the wrong type and alignment.
    std::memcpy(&size, &v->more[EDT_DSP_GRID_SIZE], sizeof size);
    return std::isfinite(size) ? size : 0.0;
}

int32_t RadioOfWindowMode(int32_t mode) { return mode == 2 ? kCustom : RadioOfMode(mode); }

// The window mode counterpart of FillGlobal: the values come from the page's view, not from the
// settings.
void FillWindow(VXHANDLE d) {
    dlg_SetWindowTextId(d, kTitleWindow);
    // Only the quarter turn counts: 1 matches kQuarters[3], the 90 degree radio.
    const int32_t q = int32_t(Prop(3)) & 3;
    for (int k = 0; k < 4; ++k) Check(d, kRotateFirst + k, kQuarters[k] == q);
    Check(d, kMirror, Prop(4) == 4);
    Check(d, 3321, Prop(7) == 1);
    for (const WindowSwitch& w : kWindowSwitches) Check(d, w.id, Prop(w.property) != 0);
    const int32_t mode = int32_t(Prop(6));
    const auto* scale = reinterpret_cast<const double*>(Prop(5));
    // The stored scale is relative to the page's resolution. With a resolution of 1/6, a scale of
    // 0.25 shows as 1.50. Without a scale the dialog shows 1:1.
    const double shown = scale ? *scale / g_view.context->resolution : 1.0;
    const int32_t radio = RadioOfWindowMode(mode);
    for (int32_t id = kFit; id <= kCustom; ++id) Check(d, id, id == radio);
    ShowZoom(d, shown);
    SetSlider(d, dlg_SliderOfZoom(shown));
    // A scale of zero greys the zoom radios, the slider and the zoom edit. ApplyWindow looks at
    // whether the edit is enabled and then leaves the shown page's zoom alone.
    if (scale && *scale == 0.0)
        for (int32_t id = kFit; id <= kZoom; ++id) ow::EnableWindow(ow::GetDlgItem(d, id), false);
    if (const auto* step = reinterpret_cast<const float*>(Prop(33))) ShowScrollStep(d, *step);
    if (const SEL_DSP* v = PageView()) {
        g_view.grid = CFG_Measure{v->more[EDT_DSP_GRID_UNIT], GridOf(v)};
        g_view.gridColour = uint32_t(v->more[EDT_DSP_GRID_COLOUR]);
        Check(d, 3348, v->more[EDT_DSP_SNAP_GRID] != 0);
        Check(d, 3353, v->more[EDT_DSP_SNAP_ORTHO] != 0);
        Check(d, 3349, Prop(48) != 0);
        dlg_SetMeasureField(d, kGridSize, reinterpret_cast<MPL_Meas*>(&g_view.grid), g_view.context->map);
        dlg_SetColourCombo(d, kGridColour, g_view.gridColour);
    }
    const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    Check(d, kWatermark, Prop(49) != 0);
    ow::EnableWindow(ow::GetDlgItem(d, kWatermark), wm && wm->hasMessages);
    // The window's keep-the-view word: pages reached from this one keep its zoom and place.
    Check(d, kWindowFlag, VIW_GetProperty(g_view.context->docwin, kKeepViewProperty) != 0);
    // A single page has no others to apply to, nor to keep the view for.
    if (!DOC_Get(g_view.page, DOC_GET_NEXT_PAGE, 0, 0) && !DOC_Validate(g_view.page, 14, 0, 0) &&
        !DOC_Validate(g_view.page, 15, 0, 0)) {
        dlg_DisableControl(d, kAllPages);
        dlg_DisableControl(d, kWindowFlag);
    }
}

// The page's rotation, mirror and zoom through the window's own commands, which lay the view
// out again; the switches into the page's view properties.
void ApplyWindow(VXHANDLE d, OBJ_Object* page) {
    OBJ_Object* w = g_view.context->docwin;
    OBJ_Object* const shown = g_view.page;
    // From here on Prop, SetProp and PageView act on `page`. The page shown is put back at the
    // end, so a return added in between would leave the dialog on the wrong page.
    g_view.page = page;
    // The page shown turns through the window's commands, which lay it out again; another
    // page takes the values into its view and is laid out when it is shown.
    const bool onShow = page == shown;
    // This word belongs to the window and not to a page, so it is written just once, with the page
    // shown.
    if (onShow)
        VIW_SetProperty(w, kKeepViewProperty, Checked(d, kWindowFlag) ? 1 : 0);
    for (int k = 0; k < 4; ++k)
        if (Checked(d, kRotateFirst + k) && (int32_t(Prop(3)) & 3) != kQuarters[k]) {
            // In the order of the radios and of kQuarters: 0, 270, 180 and 90 degrees. The three
            // must stay in step.
            static int32_t (*const kTurn[4])(OBJ_Object*, OBJ_Object*) = {CSU_ViewRotate0Abs, CSU_ViewRotate270Abs,
                                                                          CSU_ViewRotate180Abs, CSU_ViewRotate90Abs};
            if (onShow) kTurn[k](w, page);
            else SetProp(3, kQuarters[k]);
        }
    // Acts only when box and view disagree, so a page already mirrored as asked is not mirrored a
    // second time.
    if (Checked(d, kMirror) != (Prop(4) == 4)) {
        if (onShow) CSU_ViewMirror(w, page);
        else SetProp(4, Checked(d, kMirror) ? 4 : 0);
    }
    SetProp(7, Checked(d, 3321) ? 1 : 0);
    for (const WindowSwitch& s : kWindowSwitches) SetProp(s.property, Checked(d, s.id) ? 1 : 0);
    const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    // Without messages the box is greyed and says nothing about the user's wish, so the property
    // is not written.
    if (wm && wm->hasMessages) SetProp(49, Checked(d, kWatermark) ? 1 : 0);
    float step = TypedScrollStep(d);
    // Handed over by address, the same form in which FillWindow reads it.
    SetProp(33, VXLPARAM(&step));
    if (SEL_DSP* v = PageView()) {
        const double size = g_view.grid.value;
        // Written byte by byte into the integer slots, the way GridOf reads it.
        std::memcpy(&v->more[EDT_DSP_GRID_SIZE], &size, sizeof size);
        v->more[EDT_DSP_GRID_UNIT] = g_view.grid.unit;
        v->more[EDT_DSP_SNAP_GRID] = Checked(d, 3348) ? 1 : 0;
        v->more[EDT_DSP_SNAP_ORTHO] = Checked(d, 3353) ? 1 : 0;
        v->more[EDT_DSP_GRID_COLOUR] = int32_t(g_view.gridColour);
        SetProp(48, Checked(d, 3349) ? 1 : 0);
    }
    // The mode before any zoom command; below, a fit or 1:1 command runs only when its radio asks
    // for another mode than this.
    const int32_t mode = int32_t(Prop(6));
    if (!onShow) {
        // Custom zoom is carried as the stored kind, with the zoom as its scale.
        const int32_t radio = RadioOfWindowMode(int32_t(Prop(6)));
        for (int32_t id = kFit; id <= kCustom; ++id)
            if (Checked(d, id) && id != radio) {
                // Indexed by the radio's distance from kFit: fit is 1, width 5, height 6, screen
                // 4, 1:1 is 0 and Custom 7, the same numbers Store writes.
                static const int32_t kModes[] = {1, 5, 6, 4, 0, 7};
                SetProp(6, kModes[id - kFit]);
                if (id == kCustom) {
                    // The limits apply to the zoom as typed, and the resolution turns it into a
                    // stored scale: 1.5 with 1/6 gives 0.25.
                    double scale = std::clamp(TypedZoom(d), 0.01, 100.0) * g_view.context->resolution;
                    SetProp(5, VXLPARAM(&scale));
                }
            }
        DOC_Set(page, DOC_SET_MAPS, VXLPARAM(w), 0);
    } else if (ow::IsWindowEnabled(ow::GetDlgItem(d, kZoom))) {
        const auto* now = reinterpret_cast<const double*>(Prop(5));
        const double zoom = std::clamp(TypedZoom(d), 0.01, 100.0), scale = zoom * g_view.context->resolution;
        if (Checked(d, kFit) && mode != 1) CSU_ViewFit(w, page);
        else if (Checked(d, kFitWidth) && mode != 5) CSU_ViewHFit(w, page);
        else if (Checked(d, kFitHeight) && mode != 6) CSU_ViewVFit(w, page);
        else if (Checked(d, kOneToOne) && mode != 0) CSU_View1to1(w, page);
        else if (Checked(d, kScreen) && mode != 4) CSU_ViewActualSize(w, page);
        else if (Checked(d, kCustom) && now && std::fabs(*now - scale) > 1e-9 && page == shown) {
            const SEL_DSP* v = PageView();
            MPL_Point centre{0, 0};
            // The middle of the page rectangle is passed along with the new scale: 100 and 300 in
            // the first pair give 200. Without a view record no point is given.
            if (v) centre = MPL_Point{(v->pageRect[0] + v->pageRect[1]) / 2, (v->pageRect[2] + v->pageRect[3]) / 2};
            VIW_MoveAndScaleWindow(w, 2, scale, v ? &centre : nullptr);
        }
        // Tells the caller, through the context, which custom zoom was asked for; the other modes
        // leave the field untouched.
        if (Checked(d, kCustom)) g_view.context->zoomResult = float(zoom);
    }
    g_view.page = shown;
}

// Every loaded page of the document takes the page's settings.
void ApplyToAllPages(VXHANDLE d) {
    OBJ_Object* doc = OBJ_GetParentTrace(g_view.page, VX_HERE);
    if (!doc) return;
    // Asks whether a child is loaded before stepping to it, so the walk ends at the first one that
    // is not. The page shown is passed over, as the caller has already applied the dialog to it.
    for (OBJ_Object* p = OBJ_IsFirstChildLoadedTrace(doc, VX_HERE) ? OBJ_GetFirstChildTrace(doc, VX_HERE) : nullptr; p;
         p = OBJ_IsNextSiblingLoadedTrace(p, VX_HERE) ? OBJ_GetNextSiblingTrace(p, VX_HERE) : nullptr)
        if (p != g_view.page && OBJ_GetTypeTrace(p, VX_HERE) == OBJ_TYPE_PAGE) ApplyWindow(d, p);
}

// Runs after the dialog has closed with OK or with apply to all pages, and does once what the
// change bits call for.
void UpdateWindow() {
    const uint32_t c = g_view.context->changes;
    OBJ_Object* w = g_view.context->docwin;
    // Scaling to gray needs other palettes, so the old ones are dropped and new ones made before
    // the window is redrawn.
    if (c & kGreyed) {
        DOC_DestroyPagePalettes(w, g_view.page, 17);
        DOC_CreatePalette(w, g_view.page);
    }
    // Scroll bars and outlines alone pass 0; a change to the picture itself passes the fuller set
    // of flags. The reference window's bit by itself brings no update here.
    if (c & (kChanged | kInverted | kHorzBar | kVertBar | kOutlines | kSampled | kGreyed))
        VIW_UpdateWindow(w, (c & (kChanged | kInverted | kSampled | kGreyed)) ? 0x40B : 0);
}

// The order matters: controls are disabled first, then closed up, the combos are filled before an
// item is selected in them, and the change bits are cleared last.
void Init(VXHANDLE d) {
    // Pairs of control id and message number, ended by a pair of zeros.
    static const int32_t labels[][2] = {
        {kAllPages, 741}, {kSave, 516},  {kReload, 490}, {3330, 804}, {3331, 144}, {3303, 140}, {3304, 143},
        {3305, 141},      {3306, 142},   {3321, 738},    {3322, 709}, {3323, 710}, {3325, 736}, {3344, 739},
        {3345, 808},      {3332, 724},   {3307, 733},    {3308, 730}, {3309, 734}, {3310, 1231}, {3312, 729},
        {3333, 715},      {3335, 725},   {3343, 718},    {3320, 756}, {3319, 754}, {3318, 753}, {3317, 755},
        {kWindowFlag, 728}, {3339, 759},      {3340, 760},   {3341, 805},    {3324, 806}, {3315, 713}, {3316, 716}, {kWatermark, 2822},
        {3327, 737},      {3346, 750},   {3337, 745},    {3348, 747}, {3353, 2825}, {3349, 742}, {0, 0}};
    // Here the option number comes first and the control second, the reverse of the labels. A
    // control may stand under several options, as 3345 does under 1051 and 1047.
    static const int32_t options[][2] = {
        {69, 3339}, {68, 3340}, {70, 3341}, {67, 3317}, {62, 3320}, {63, 3319}, {64, 3318}, {64, 3346},
        {64, 3347}, {1051, 3345}, {1052, kWatermark}, {61, 3315}, {61, 3316}, {60, 3324}, {66, kAllPages},
        {66, kWindowFlag}, {65, 3326}, {65, 3327}, {1047, 3345}, {1047, 3320}, {1047, 3319}, {1047, 3318},
        {1047, 3346}, {1047, 3347}, {1047, 3317}, {1047, kWatermark}, {1046, 3337}, {1046, 3348}, {1046, 3353},
        {1046, 3349}, {1046, 3350}, {1046, 3351}, {1046, 3352}, {1046, 3354}, {1046, 3355}, {0, 0}};
    DLG_DialogStart start{kHelpId, kTitleGlobal, labels, options, nullptr, nullptr};
    dlg_StartDialog(d, start);
    od::SetDlgItemText(d, kOneToOne, "1:1");
    od::SetDlgItemText(d, 3334, "%");
    od::SetDlgItemText(d, 3336, "100");
    // Option 58 covers the whole group of image switches, invert among them, so 57, which covers
    // invert alone, matters only when 58 is on.
    if (!CFG_UIconfigured(58)) {
        for (int32_t id : {3303, 3304, 3305, 3306, 3321, 3322, 3325, 3323, 3330, 3331, 3344}) dlg_DisableControl(d, id);
    } else if (!CFG_UIconfigured(57)) {
        dlg_DisableControl(d, 3322);
    }
    if (!CFG_UIconfigured(59))
        for (int32_t id : {3307, 3308, 3309, 3310, 3311, 3312, 3314, 3313, 3332, 3333, 3335, 3336, 3334, 3342})
            dlg_DisableControl(d, id);
    const auto* windows = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    if (windows && windows->floatingReferenceWindow) dlg_DisableControl(d, 3324);
    if (IsWindow()) {
        // Store handles the raster colour, the annotation mode and the centring, but ApplyWindow
        // does not, so their controls have no use for a page.
        for (int32_t id : {int32_t(kSave), int32_t(kReload), 3326, 3327, int32_t(kCentre), 3343, 3346, 3347}) dlg_DisableControl(d, id);
    } else {
        // Global mode: no pages to apply to; Save and Reload only when OK does not write anyway.
        dlg_DisableControl(d, kAllPages);
        dlg_DisableControl(d, kWindowFlag);
        if (CFG_UIconfigured(1013)) {
            dlg_DisableControl(d, kSave);
            dlg_DisableControl(d, kReload);
        }
    }
    // Has to follow the disabling above, because the closing up goes by which controls are
    // disabled. Each list ends with 0.
    if (CFG_UIconfigured(vx::dlg::kUiHidesOptions)) {
        static const uint16_t a[] = {3321, 3322, 3323, 3325, 3344, 3345, 0}, b[] = {3320, 3319, 3318, 3317, 3339, 3340, 0},
                              c[] = {3341, 3324, 3315, 3316, 3356, 0};
        dlg_CloseUpDisabled(d, a);
        dlg_CloseUpDisabled(d, b);
        dlg_CloseUpDisabled(d, c);
        dlg_FitToEnabledChildren(d);
    }
    dlg_FillUnitsCombo(d, kGridUnits, kUnitsFlags);
    dlg_FillColourCombo(d, kGridColour, nullptr);
    FillRasterColours(d);
    od::SendDlgItemMessage(d, kAnnotationMode, oc::CB_RESETCONTENT, 0, 0);
    dlg_AddComboString(d, kAnnotationMode, 752);
    dlg_AddComboString(d, kAnnotationMode, 751);
    // The range goes in before FillWindow or FillGlobal sets a position, since a scroll bar holds
    // its position within its range.
    od::SendDlgItemMessage(d, kSlider, oc::SBM_SETRANGE, 0, 1000);
    if (IsWindow()) {
        FillWindow(d);
    } else {
        // A copy is edited, so that Cancel leaves the settings as they were.
        if (const auto* v = static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0))) g_view.view = *v;
        FillGlobal(d);
    }
    // Filling the edits can raise the same change notices as typing, so the bits are cleared once
    // everything is in place. Without this an untouched dialog could count as changed.
    g_view.context->changes = 0;
}

// The zoom edit follows the radio: 1 for 1:1, the slider's zoom for Custom and 0 for the fit
// modes. The slider itself stays where it is.
void ZoomRadio(VXHANDLE d, int32_t id) {
    Flag(kChanged);
    if (id == kOneToOne) ShowZoom(d, 1.0);
    else if (id == kCustom) ShowZoom(d, dlg_ZoomOfSlider(SliderPosition(d)));
    else ShowZoom(d, 0.0);
}

void Slide(VXHANDLE d, int32_t code, int32_t thumb) {
    // A scroll bar control reports a click but does not move by itself, so the new position is
    // worked out from the current one and set further down.
    int32_t p = SliderPosition(d);
    switch (code) {
    case ow::SB_LINEUP: p -= 1; break;
    case ow::SB_LINEDOWN: p += 1; break;
    case ow::SB_PAGEUP: p -= 10; break;
    case ow::SB_PAGEDOWN: p += 10; break;
    case ow::SB_THUMBPOSITION:
    case ow::SB_THUMBTRACK: p = thumb; break;
    // Other codes, such as the end of scrolling, change nothing and set no change bit.
    default: return;
    }
    p = std::clamp(p, 0, 1000);
    Flag(kChanged);
    SetSlider(d, p);
    const double zoom = dlg_ZoomOfSlider(p);
    ShowZoom(d, zoom);
    // Position 500 is exactly 10^0 = 1 and so counts as 1:1; any other position makes the zoom a
    // custom one.
    const bool one = p == 500;
    for (int32_t id = kFit; id <= kCustom; ++id) Check(d, id, id == (one ? kOneToOne : kCustom));
}

// The centring cell of a point in the picture's client area, 0 outside.
int32_t CellAt(const ow::Rect& r, int32_t x, int32_t y) {
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // Points on the edge are outside as well. Below 3 pixels a third would be zero wide and the
    // cells would have no meaning.
    if (x <= r.left || y <= r.top || x >= r.right || y >= r.bottom || w < 3 || h < 3) return 0;
    const int32_t cw = w / 3, ch = h / 3;
    // The +1 gives a dividing line to the cell on its left. At a width of 30 the line at 10 is
    // column 0, 11 to 20 are column 1, and 21 starts column 2.
    const int32_t col = x - r.left < cw + 1 ? 0 : x - r.left < 2 * cw + 1 ? 1 : 2;
    const int32_t row = y - r.top < ch + 1 ? 0 : y - r.top < 2 * ch + 1 ? 1 : 2;
    // Cells are numbered by rows from 1, so the middle is 1 * 3 + 1 + 1 = 5, and 0 stays free to
    // mean no cell.
    return row * 3 + col + 1;
}

// Draws straight onto the picture control. WM_PAINT calls it, and so does a click, so that the new
// cell shows at once.
void PaintCentre(VXHANDLE d) {
    ow::HWND picture = ow::GetDlgItem(d, kCentre);
    if (!picture || !g_view.context) return;
    og::HDC dc = og::GetDC(picture);
    if (!dc) return;
    ow::Rect c{};
    ow::GetClientRect(picture, &c);
    og::Rect r{c.left, c.top, c.right, c.bottom};
    og::HBRUSH white = og::CreateSolidBrush(0xFFFFFF);
    // Filling the whole area first wipes out the cross of the cell chosen before.
    og::FillRect(dc, &r, white);
    og::DeleteObject(white);
    const int32_t cw = (r.right - r.left) / 3, ch = (r.bottom - r.top) / 3;
    for (int k = 1; k <= 2; ++k) {
        og::MoveToEx(dc, r.left + k * cw, r.top, nullptr);
        og::LineTo(dc, r.left + k * cw, r.bottom);
        og::MoveToEx(dc, r.left, r.top + k * ch, nullptr);
        og::LineTo(dc, r.right, r.top + k * ch);
    }
    // From 1 to 9 down to a row and a column: centre 6 is cell 5, column 2 and row 1, so in a 30
    // pixel square the cross starts at 20, 10.
    const int32_t cell = g_view.context->centre - 1, x = r.left + (cell % 3) * cw, y = r.top + (cell / 3) * ch;
    og::MoveToEx(dc, x, y, nullptr);
    og::LineTo(dc, x + cw, y + ch);
    og::MoveToEx(dc, x + cw, y, nullptr);
    og::LineTo(dc, x, y + ch);
    og::ReleaseDC(picture, dc);
}

// Keeps a grid size typed at the page's map a whole number of pixels.
void RoundGrid(VXHANDLE d) {
    // Global mode has no map, so there the size stays as typed.
    const MPL_Map* map = g_view.context ? g_view.context->map : nullptr;
    if (!map) return;
    MPL_Meas* m = reinterpret_cast<MPL_Meas*>(&g_view.grid);
    // Converted to pixels, cut down and converted back to the user's unit: a size worth 12.7
    // pixels becomes one worth 12.
    const double pixels = std::floor(vx::dlg::Convert(m->unit, m->value, MPL_UNIT_PIXELS, map, false));
    m->value = vx::dlg::Convert(MPL_UNIT_PIXELS, pixels, m->unit, map, false);
    dlg_SetMeasureField(d, kGridSize, m, map);
}

// Gathers the controls into g_view.view and hands it to the settings. OK passes 0 for `write`,
// which changes them in memory; Save passes 1, which also stores them.
void Store(VXHANDLE d, uint32_t write) {
    os::Handle old = os::resource::SetCursor(os::resource::LoadSystemCursor(os::resource::IDC_WAIT));
    CFG_ViewSettings& v = g_view.view;
    const double zoom = std::clamp(TypedZoom(d), 0.01, 100.0);
    // Custom is what remains when no other radio is checked. Only there does the typed zoom count;
    // the other modes write a fixed scale.
    if (Checked(d, kOneToOne)) v.scaleMode = 0, v.scale = 1.0;
    else if (Checked(d, kFit)) v.scaleMode = 1, v.scale = 0.0;
    else if (Checked(d, kFitWidth)) v.scaleMode = 5, v.scale = 0.0;
    else if (Checked(d, kFitHeight)) v.scaleMode = 6, v.scale = 0.0;
    else if (Checked(d, kScreen)) v.scaleMode = 4, v.scale = -1.0;
    else v.scaleMode = 7, v.scale = zoom;
    for (int k = 0; k < 4; ++k)
        if (Checked(d, kRotateFirst + k)) v.rotation = kDegrees[k];
    for (const Switch& s : kSwitches) v.*(s.field) = Checked(d, s.id) ? 1 : 0;
    v.mirror = Checked(d, kMirror) ? 1 : 0;
    v.scrollStep = TypedScrollStep(d);
    v.rastColor = ReadRasterColour(d);
    const intptr_t mode = od::SendDlgItemMessage(d, kAnnotationMode, oc::CB_GETCURSEL, 0, 0);
    // With no item selected the answer is negative, and the stored mode is kept.
    if (mode >= 0) v.annotationDisplayMode = int32_t(mode);
    v.centerMode = g_view.context->centre;
    v.gridSize = g_view.grid;
    v.gridColour = g_view.gridColour;
    CFG_SetDefaults(CFG_VIEW, &v, write);
    if (const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0))) {
        // The whole record is copied and handed back with just its `view` switch changed, so the
        // other watermark values survive.
        CFG_WatermarkSettings next = *wm;
        if (next.hasMessages) next.view = Checked(d, kWatermark) ? 1 : 0;
        CFG_SetDefaults(CFG_WATERMARK, &next, write);
    }
    os::resource::SetCursor(old);
}

// Takes the radios by their id ranges first, then the boxes in the table, then the single
// controls. Most branches only note a change; the values are read from the controls later.
void Command(VXHANDLE d, int32_t id, int32_t code) {
    if (id >= kFit && id <= kCustom) {
        if (code == oc::BN_CLICKED) ZoomRadio(d, id);
        return;
    }
    if (id >= kRotateFirst && id < kRotateFirst + 4) {
        if (code == oc::BN_CLICKED) Flag(kChanged);
        return;
    }
    for (const Switch& s : kSwitches)
        if (id == s.id) {
            if (code == oc::BN_CLICKED) Flag(s.flag, s.toggles);
            return;
        }
    switch (id) {
    case kMirror:
    case kWatermark:
    case kWindowFlag:
        if (code == oc::BN_CLICKED) Flag(kChanged);
        return;
    case kZoom:
        if (code == oc::EN_CHANGE) {
            // Typing only marks the edit. The radios and the slider follow when it loses the
            // focus, so a half typed number does not move them, and merely passing through the
            // edit does not switch to Custom.
            g_view.zoomEdited = true;
            Flag(kChanged);
        } else if (code == oc::EN_KILLFOCUS && g_view.zoomEdited) {
            g_view.zoomEdited = false;
            for (int32_t r = kFit; r <= kCustom; ++r) Check(d, r, r == kCustom);
            SetSlider(d, dlg_SliderOfZoom(TypedZoom(d)));
        }
        return;
    case kScrollStep:
        if (code == oc::EN_CHANGE) Flag(kChanged);
        return;
    case kRastColour:
    case kAnnotationMode:
        if (code == oc::CBN_SELCHANGE) Flag(kChanged);
        return;
    case kGridSize:
        if (dlg_TrackMeasureEdit(d, kGridSize, reinterpret_cast<MPL_Meas*>(&g_view.grid), nullptr, nullptr,
                                 g_view.context->map, code, 0)) {
            // RoundGrid comes after the tracking call has put the typed size into g_view.grid, and
            // it writes the rounded size back to the edit.
            Flag(kChanged);
            RoundGrid(d);
        }
        return;
    case kGridUnits:
        if (dlg_ReadMeasureUnits(d, kGridSize, reinterpret_cast<MPL_Meas*>(&g_view.grid), g_view.context->map, code))
            Flag(kChanged);
        return;
    case kGridColour: {
        uint32_t marks[6] = {};
        if (code == oc::CBN_SELCHANGE && dlg_ReadColour(d, kGridColour, kGridSample, &g_view.gridColour, marks, 1))
            Flag(kChanged);
        return;
    }
    default: return;
    }
}

VXLPARAM ViewPrefsProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    switch (m) {
    case od::WM_INITDIALOG:
        // The context handed to DLG_RUN arrives here; from now on the other handlers can work.
        g_view.context = reinterpret_cast<DLG_ViewPrefsContext*>(lp);
        if (g_view.context) Init(d);
        return 1;
    case ow::WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        // Without a context there is nothing to apply, so OK and Cancel just close the dialog.
        if (!g_view.context) {
            if (id == vx::dlg::kIdOk || id == vx::dlg::kIdCancel) od::EndDialog(d, 0);
            return 1;
        }
        switch (id) {
        case vx::dlg::kIdOk:
            // An untouched dialog writes nothing on OK, though it still ends with 1.
            if (g_view.context->changes) {
                if (IsWindow()) ApplyWindow(d, g_view.page);
                else Store(d, 0);
            }
            od::EndDialog(d, 1);
            return 1;
        case kAllPages:
            if (code != oc::BN_CLICKED || !IsWindow()) return 1;
            // The bits must be set even if the user changed nothing else, or iDLG_ViewPrefs would
            // skip the window update afterwards.
            Flag(kChanged | kApplyAll);
            ApplyWindow(d, g_view.page);
            ApplyToAllPages(d);
            od::EndDialog(d, 1);
            return 1;
        // Ending with 0 skips both the applying and the update, but what Save has stored before
        // stays stored.
        case vx::dlg::kIdCancel: od::EndDialog(d, 0); return 1;
        case vx::dlg::kIdHelp:
            if (code == oc::BN_CLICKED) ow::PostMessage(COM_GetFrameWnd(), vx::dlg::kHelpRequest, vx::dlg::kHelpRequestDialog, 0);
            return 1;
        case kSave:
            if (code != oc::BN_CLICKED) return 1;
            // Everything is stored now, so a later OK stores again only if something changes after
            // this.
            g_view.context->changes = 0;
            Store(d, 1);
            return 1;
        case kReload:
            if (code != oc::BN_CLICKED) return 1;
            if (const auto* v = static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 1))) g_view.view = *v;
            // Called for its reloading alone; FillGlobal then reads the watermark settings afresh.
            CFG_GetDefaults(CFG_WATERMARK, 1);
            FillGlobal(d);
            // After FillGlobal, since filling the edits can set change bits.
            g_view.context->changes = 0;
            return 1;
        default: Command(d, id, code); return 1;
        }
    }
    case ow::WM_VSCROLL:
    case ow::WM_HSCROLL:
        // The message names the control it comes from in `lp`, which tells the slider from the
        // grid's spin control; a null `lp` belongs to neither.
        if (g_view.context && lp && ow::GetDlgCtrlID(VXHANDLE(lp)) == kSlider)
            Slide(d, int32_t(wp & 0xFFFF), int32_t((wp >> 16) & 0xFFFF));
        else if (g_view.context && lp && ow::GetDlgCtrlID(VXHANDLE(lp)) == kGridSpin) {
            const int32_t code = int32_t(wp & 0xFFFF);
            if ((code == ow::SB_LINEUP || code == ow::SB_LINEDOWN) &&
                dlg_StepMeasureField(d, kGridSize, reinterpret_cast<MPL_Meas*>(&g_view.grid), nullptr, nullptr,
                                     g_view.context->map, code == ow::SB_LINEUP ? 0 : 1, 0))
                Flag(kChanged);
        }
        return 1;
    case ow::WM_PAINT:
        PaintCentre(d);
        dlg_DrawColourSwatch(d, kGridSample, g_view.gridColour, nullptr);
        // Answering 0 lets the dialog's normal painting go on.
        return 0;
    case ow::WM_LBUTTONDOWN: {
        ow::HWND picture = ow::GetDlgItem(d, kCentre);
        // The picture is disabled in window mode, and then clicks on it are ignored.
        if (!g_view.context || !picture || !ow::IsWindowEnabled(picture)) return 0;
        // The 16 bit halves are signed, so that a coordinate left of or above the origin stays
        // negative.
        ow::Point p{int32_t(int16_t(lp & 0xFFFF)), int32_t(int16_t((lp >> 16) & 0xFFFF))};
        // From the dialog's client area to the screen and then into the picture's own, the
        // coordinates CellAt expects.
        ow::ClientToScreen(d, &p);
        ow::ScreenToClient(picture, &p);
        ow::Rect r{};
        ow::GetClientRect(picture, &r);
        const int32_t cell = CellAt(r, p.x, p.y);
        if (!cell) return 0;
        // Kept in the context until Store copies it into the settings.
        g_view.context->centre = cell;
        PaintCentre(d);
        Flag(kChanged);
        return 1;
    }
    default: return 0;
    }
}

} // namespace

// The same test as a mouse click uses, for a picture that starts at 0, 0, so that it can be tried
// without a dialog.
int32_t dlg_CentringCellAt(int32_t width, int32_t height, int32_t x, int32_t y) {
    return CellAt(ow::Rect{0, 0, width, height}, x, y);
}

// Mode 1 edits the settings and mode 2 the view of one page. The result is -1 when the arguments
// do not fit or the dialog fails, and 0 after OK and Cancel alike.
DLG_ENTRY int32_t iDLG_ViewPrefs(const COM_GUI* gui, int32_t mode, OBJ_Object* docwin, OBJ_Object* page) {
    if (mode != 1 && mode != 2) return -1;
    if (mode == 2 && (!docwin || !page || OBJ_GetTypeTrace(page, VX_HERE) != OBJ_TYPE_PAGE)) return -1;
    DLG_ViewPrefsContext context{};
    context.mode = mode;
    context.owner = gui ? gui->hwnd : 0;
    // Stays in use when no map gives a better value. It must not be zero, as FillWindow divides by
    // it.
    context.resolution = 1.0 / 6.0;
    context.centre = 5;
    g_view = ViewPrefsState{};
    if (mode == 2) {
        context.docwin = docwin;
        g_view.page = page;
        // The map that counts: the base layer's, else the current layer's, else the first one's.
        auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_RASTER_LAYER));
        if (!layer) layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER));
        if (!layer && OBJ_IsFirstChildLoadedTrace(page, VX_HERE)) layer = OBJ_GetFirstChildTrace(page, VX_HERE);
        context.map = layer ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP)) : nullptr;
        double factor = 0;
        // A failed call or a factor that is not positive leaves the default standing.
        if (context.map && MPL_GetResYFactor(1200, 1, context.map, &factor) == 0 && factor > 0)
            context.resolution = factor;
    }
    ow::HWND focus = ow::GetFocus();
    const VXLPARAM r = DLG_RUN(gui, "ViewPrefs", ViewPrefsProc, VXLPARAM(&context));
    // Done after the dialog is gone, but before g_view is cleared, because UpdateWindow still
    // needs the context and the page.
    if (r == 1 && mode == 2 && context.changes) UpdateWindow();
    // The window that had the focus may have been destroyed in the meantime, hence the test.
    if (focus && ow::IsWindow(focus)) ow::SetFocus(focus);
    // The context is a local of this function, so the pointer to it has to go before the return.
    g_view = ViewPrefsState{};
    return r == -1 ? -1 : 0;
}
