// The Global page: its five values go to the matching rows of the tool pages.
#include "tool_global.h"

#include "os/controls.h"
#include "os/dialog.h"

namespace vx::cdl {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

namespace {

enum : int32_t { kColour, kLineStyle, kFillColour, kFillKind, kWidth };

// Which pages take each value, and through which row.
const char* const kColourPages[] = {"SLinePropPage", "SArcPropPage", "SArrowPropPage", "SSketchPropPage",
                                    "SPolylinePropPage", "STextPropPage", "SAnnotationPropPage",
                                    "SDimensionPropPage", "SHighlightPenPropPage"};
// These pages take the line colour as an outline, through SetOutlineRow, and the same list also
// serves the fill colour. A page added here therefore receives both values.
const char* const kOutlinePages[] = {"SBoxPropPage", "SCirclePropPage", "SEllipsePropPage", "SPolygonPropPage",
                                     "SHighlightAreaPropPage", "SHotspotPropPage", "SPathPropPage"};
// Text, annotation and the two highlight pages are left out; the highlight pen page, for one, is
// built without a line style control.
const char* const kLineStylePages[] = {"SLinePropPage", "SArcPropPage", "SArrowPropPage", "SSketchPropPage",
                                       "SPolylinePropPage", "SDimensionPropPage", "SBoxPropPage", "SCirclePropPage",
                                       "SEllipsePropPage", "SPolygonPropPage", "SHotspotPropPage", "SPathPropPage"};
const char* const kFillKindPages[] = {"SBoxPropPage", "SCirclePropPage", "SEllipsePropPage", "SPolygonPropPage",
                                      "SHotspotPropPage"};
const char* const kWidthPages[] = {"SLinePropPage", "SArcPropPage", "SArrowPropPage", "SSketchPropPage",
                                   "SPolylinePropPage", "SHighlightPenPropPage", "SDimensionPropPage",
                                   "SBoxPropPage", "SCirclePropPage", "SEllipsePropPage", "SPolygonPropPage",
                                   "SHighlightAreaPropPage", "SHotspotPropPage", "SPathPropPage"};

// dynamic_cast yields null for a null pointer as well as for a page that is no SToolPage, so both
// are passed over without a test of their own.
template <size_t N, class F> void Each(COptionsDlg* o, const char* const (&names)[N], F f) {
    if (!o) return;
    for (const char* n : names)
        if (auto* p = dynamic_cast<SToolPage*>(o->Page(n))) f(*p);
}

// Selects by item data, not by position, and stops at the first match: with item data 7, 9, 9 and
// a wanted 9, the entry at index 1 is chosen.
void SelectData(ow::HWND page, int32_t id, intptr_t data) {
    const ow::HWND c = ow::GetDlgItem(page, id);
    if (!c) return;
    intptr_t at = -1;
    for (intptr_t i = 0, n = ow::SendMessage(c, oc::CB_GETCOUNT, 0, 0); i < n && at < 0; ++i)
        if (ow::SendMessage(c, oc::CB_GETITEMDATA, uintptr_t(i), 0) == data) at = i;
    // Without a match the index is still -1, which CB_SETCURSEL takes as a request to clear the
    // selection, so a value the list lacks shows as a blank box.
    ow::SendMessage(c, oc::CB_SETCURSEL, uintptr_t(at), 0);
}

intptr_t SelectedData(ow::HWND page, int32_t id, intptr_t none) {
    const ow::HWND c = ow::GetDlgItem(page, id);
    const intptr_t at = c ? ow::SendMessage(c, oc::CB_GETCURSEL, 0, 0) : -1;
    return at < 0 ? none : ow::SendMessage(c, oc::CB_GETITEMDATA, uintptr_t(at), 0);
}

} // namespace

void SGlobalPropPage::OnInit() {
    static const int32_t kLabels[][2] = {{1000, 649}, {1003, 667}, {1007, 666}, {1009, 652}, {1012, 653}};
    for (const auto& l : kLabels) SetItemTextId(l[0], l[1]);
    const int32_t layer = GetLayerFlag();
    for (int32_t id : {1001, 1010}) {
        SColorCombo c;
        c.Attach(ow::GetDlgItem(hwnd_, id));
        c.SetColourMode(GetColourMode());
        c.Fill(layer);
        c.Detach();
    }
    SPresetCombo p;
    p.Attach(ow::GetDlgItem(hwnd_, 1008));
    p.FillDashStyles(static_cast<const CFG_DashRecord*>(CFG_GetDefaults(CFG_DASHED_LINES, 0)));
    p.Detach();
    p.Attach(ow::GetDlgItem(hwnd_, 1013));
    p.FillFillStyles(layer);
    p.Detach();
    edit_.Attach(ow::GetDlgItem(hwnd_, 1004));
    units_.Attach(ow::GetDlgItem(hwnd_, 1006));
    units_.Fill(31);
    // The position carries no width. OnMessage steps the width by the sign of the change and
    // refuses the move itself.
    ow::SendMessage(ow::GetDlgItem(hwnd_, 1005), oc::UDM_SETRANGE32, 0, 100);
    auto hide = [&](std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) ow::ShowWindow(ow::GetDlgItem(hwnd_, id), ow::SW_HIDE);
    };
    // Both flags must have their final value before this runs, as the class reads them nowhere
    // else. The colour row, 1000 and 1001, stays in either case.
    if (!lineFlag) hide({1003, 1004, 1005, 1006, 1007, 1008});
    if (!fillFlag) hide({1009, 1010, 1012, 1013, 1011});
    // Without this feature the fill controls go but the sample, 1011, is not hidden here. Setting
    // fillKind to 0 gives PaintSample a definite kind to draw instead of kNoFillKind.
    if (!CFG_UIconfigured(1018)) {
        hide({1009, 1010, 1012, 1013});
        fillKind = 0;
    }
}

void SGlobalPropPage::ShowValues() {
    if (!Initialised()) return;
    SelectData(hwnd_, 1001, intptr_t(colour));
    SelectData(hwnd_, 1008, lineStyle);
    SelectData(hwnd_, 1010, intptr_t(fillColour));
    SelectData(hwnd_, 1013, fillKind);
    // Neither unit comes with one number that could be shown, so the field is emptied; formatting
    // the value would display a width nobody set.
    if (width.unit == kNoUnits || width.unit == kMultiple) edit_.SetTextA("");
    else cdl_PutMeasure(edit_, units_, &width, Map());
    PaintSample();
}

void SGlobalPropPage::PaintSample() const {
    if (!Initialised()) return;
    cdl_DrawFillSample(ow::GetDlgItem(hwnd_, 1011), colour, fillColour, fillKind,
                       GetDisplay(), GetMode() == kModeGlobal ? 1 : 0);
}

// The callers store the new value in the member first, because the lambdas read the member and get
// no value passed in.
void SGlobalPropPage::Propagate(int32_t what) {
    COptionsDlg* o = Options();
    switch (what) {
    case kColour:
        Each(o, kColourPages, [&](SToolPage& p) { p.SetColourRow(colour); });
        Each(o, kOutlinePages, [&](SToolPage& p) { p.SetOutlineRow(colour); });
        break;
    case kLineStyle: Each(o, kLineStylePages, [&](SToolPage& p) { p.SetLineStyleRow(lineStyle); }); break;
    case kFillColour: Each(o, kOutlinePages, [&](SToolPage& p) { p.SetFillRow(fillColour); }); break;
    case kFillKind: Each(o, kFillKindPages, [&](SToolPage& p) { p.SetFillKindRow(fillKind); }); break;
    case kWidth: Each(o, kWidthPages, [&](SToolPage& p) { p.SetWidthRow(width); }); break;
    default: break;
    }
    MarkChanged(kToolsChange);
}

bool SGlobalPropPage::OnCommand(int32_t id, int32_t code) {
    // Turns away notifications that arrive while the controls are being filled, so they are not
    // taken for choices of the user.
    if (filling_) return false;
    if (code == oc::CBN_SELCHANGE) {
        // Acts on a real change alone. If colour is 5, picking the item with data 5 again returns
        // early; after ResetColour the field holds kNoColour, so the same pick is stored and sent
        // to the pages.
        auto pick = [&](auto& value, intptr_t none, int32_t what) {
            const intptr_t v = SelectedData(hwnd_, id, none);
            using T = std::remove_reference_t<decltype(value)>;
            if (v == none || T(v) == value) return;
            value = T(v);
            PaintSample();
            Propagate(what);
        };
        switch (id) {
        case 1001: pick(colour, intptr_t(kNoColour), kColour); return true;
        case 1008: pick(lineStyle, kNoStyle, kLineStyle); return true;
        case 1010: pick(fillColour, intptr_t(kNoColour), kFillColour); return true;
        case 1013: pick(fillKind, kNoFillKind, kFillKind); return true;
        case 1006:
            cdl_PutMeasureEx(edit_, units_, &width, Map());
            Propagate(kWidth);
            return true;
        default: return false;
        }
    }
    if (id == 1004 && code == oc::EN_SETFOCUS) {
        cdl_PutMeasureDefault(edit_, units_, &width, Map());
        return true;
    }
    if (id == 1004 && code == oc::EN_KILLFOCUS) {
        // Typing sets the modify flag and setting the text from code clears it, so merely passing
        // through the field does not parse the shown text again. Clearing the flag afterwards
        // keeps the next visit from sending the same width twice.
        if (edit_.Send(oc::EM_GETMODIFY)) {
            cdl_GetLineWidthTyped(edit_, &width, Map());
            edit_.Send(oc::EM_SETMODIFY, 0);
            Propagate(kWidth);
        } else {
            MarkChanged(kToolsChange);
        }
        return true;
    }
    return false;
}

bool SGlobalPropPage::OnMessage(uint32_t m, uintptr_t /*wp*/, intptr_t lp) {
    if (m == ow::WM_NOTIFY) {
        const auto* nm = reinterpret_cast<const oc::NmUpDown*>(lp);
        if (!nm || nm->hdr.code != int32_t(oc::UDN_DELTAPOS) || nm->hdr.id != 1005) return false;
        // A step needs a unit to count in, so an unset or mixed width starts from 0.0 in unit 1.
        // After that just the sign of the delta counts: a delta of 5 is still one step.
        if (width.unit == kNoUnits || width.unit == kMultiple) width = MeasureValue{1, 0.0};
        cdl_PutLineWidthTyped(edit_, units_, &width, Map(), nm->delta > 0 ? 1 : -1);
        Propagate(kWidth);
        // A dialog procedure hands back its notification result through DWLP_MSGRESULT. Nonzero
        // makes the up-down control keep its position, so repeated steps never run into the ends
        // of its 0 to 100 range.
        ow::SetWindowLongPtr(hwnd_, od::DWLP_MSGRESULT, 1);
        return true;
    }
    if (m == ow::WM_PAINT) {
        // Posting puts the sample off until this message has been dealt with, and returning false
        // lets the normal painting go ahead first.
        ow::PostMessage(hwnd_, ow::WM_USER + 0x41, 0, 0);
        return false;
    }
    if (m == ow::WM_USER + 0x41) {
        PaintSample();
        return true;
    }
    return false;
}

// The field is cleared even before the window exists. CB_SETCURSEL sent from code raises no
// CBN_SELCHANGE, so emptying the box does not come back through OnCommand and the tool pages keep
// their own colours.
void SGlobalPropPage::ResetColour() {
    colour = kNoColour;
    if (Initialised()) ow::SendMessage(ow::GetDlgItem(hwnd_, 1001), oc::CB_SETCURSEL, uintptr_t(-1), 0);
}
void SGlobalPropPage::ResetLineStyle() {
    lineStyle = kNoStyle;
    if (Initialised()) ow::SendMessage(ow::GetDlgItem(hwnd_, 1008), oc::CB_SETCURSEL, uintptr_t(-1), 0);
}
void SGlobalPropPage::ResetFillColour() {
    fillColour = kNoColour;
    if (Initialised()) ow::SendMessage(ow::GetDlgItem(hwnd_, 1010), oc::CB_SETCURSEL, uintptr_t(-1), 0);
}
void SGlobalPropPage::ResetFillKind() {
    fillKind = kNoFillKind;
    if (Initialised()) ow::SendMessage(ow::GetDlgItem(hwnd_, 1013), oc::CB_SETCURSEL, uintptr_t(-1), 0);
}
// The unit, not the 0.0, marks the width as unset; ShowValues and the spin handler both test the
// unit.
void SGlobalPropPage::ResetWidth() {
    width = MeasureValue{kNoUnits, 0.0};
    if (Initialised()) edit_.SetTextA("");
}

namespace {
PageRegistrar<SGlobalPropPage> rGlobal("SGlobalPropPage");
}

} // namespace vx::cdl
