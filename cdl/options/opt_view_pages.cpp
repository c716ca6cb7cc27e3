// The view group's pages over the View settings: scale and rotation, display, window.
#include <cstdio>
#include <cstdlib>

#include "opt_dialog.h"
#include "opt_view_math.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/gdi.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/isl_display3d.h"
#include "vx/viw.h"

namespace vx::cdl {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

namespace {

// Kept signed because ShowValues also passes the mask negated to MarkChanged.
constexpr int32_t kViewChange = int32_t(kChangedView);

// The Store methods write straight through this pointer, so they change the View settings block
// itself. The callers here test it for null first and leave their fields alone when it is missing.
CFG_ViewSettings* View(uint32_t reload) { return static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, reload)); }

// strtod takes the leading number and ignores the rest, so "12.5 %" gives 12.5, while an empty or
// unreadable text gives 0. The callers therefore pass the result through a limit that has a lower
// bound.
double ReadNumber(ow::HWND d, int32_t id) {
    const std::string t = od::GetDlgItemText(d, id);
    return std::strtod(t.c_str(), nullptr);
}

// The precision comes from the argument through "%.*f": 2.5 with 3 decimals gives "2.500". A
// longer result is cut to the buffer by snprintf.
void WriteNumber(ow::HWND d, int32_t id, double v, int32_t decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    od::SetDlgItemText(d, id, text);
}

// ---- scale and rotation --------------------------------------------------------------

class SScaleRotationPropPage : public CInsertedDlg {
public:
    SScaleRotationPropPage() : CInsertedDlg(200, 1240) {}
    const char* ClassName() const override { return "SScaleRotationPropPage"; }

    void LoadSettings(int32_t reload) override {
        const CFG_ViewSettings* v = View(uint32_t(reload));
        if (!v) return;
        // The page knows the free scale as mode 7 only. Settings may hold it as 2 or as 7, since
        // StoreSettings writes 7, and both load as 7.
        mode_ = v->scaleMode == 2 ? 7 : v->scaleMode;
        // Only the 1:1 and the free scale have a number of their own. The other modes show 0,
        // which also keeps the -1.0 that StoreSettings writes for mode 4 away from the slider and
        // the edit.
        scale_ = (mode_ == 0 || mode_ == 7) ? v->scale : 0.0;
        rotation_ = v->rotation;
    }
    void LoadView(OBJ_Object* w, OBJ_Object* page) override {
        const int32_t m = int32_t(ISL_GetViewProperty(w, page, DOC_VIEW_SCALE_MODE));
        mode_ = m == 2 ? 7 : m;
        // The property value is a pointer to a double carried as an integer, so it is read through
        // the pointer. Without one the scale falls back to 1.0.
        const auto* s = reinterpret_cast<const double*>(ISL_GetViewProperty(w, page, DOC_VIEW_SCALE));
        scale_ = s ? *s : 1.0;
        // A view keeps the rotation as quarter turns and the page keeps it in degrees: 3 becomes
        // 270.
        rotation_ = (int32_t(ISL_GetViewProperty(w, page, DOC_VIEW_ROTATION)) & 3) * 90;
    }
    // The page shown turns and fits through the window's commands, which lay it out again.
    void ApplyView(OBJ_Object* w, OBJ_Object* page, bool shown) override {
        // Degrees go back to quarter turns, 270 giving 3. The mask keeps the index within the four
        // entries of kTurn, so 360 would count as 0.
        const int32_t q = (rotation_ / 90) & 3;
        if ((int32_t(ISL_GetViewProperty(w, page, DOC_VIEW_ROTATION)) & 3) != q) {
            // Ordered by quarter turns, since q is the index. A page that is not shown gets only
            // the property, without the window command.
            static int32_t (*const kTurn[4])(OBJ_Object*, OBJ_Object*) = {CSU_ViewRotate0Abs, CSU_ViewRotate90Abs,
                                                                          CSU_ViewRotate180Abs, CSU_ViewRotate270Abs};
            if (shown) kTurn[q](w, page);
            else ISL_SetViewProperty(w, page, DOC_VIEW_ROTATION, q);
        }
        const int32_t now = int32_t(ISL_GetViewProperty(w, page, DOC_VIEW_SCALE_MODE));
        const int32_t want = mode_ == 7 ? 2 : mode_;
        // An equal mode is enough to stop, except for the free scale: going from 2.0 to 3.0 leaves
        // the mode at 2, and only the scale differs.
        if (now == want && mode_ != 7) return;
        // The free scale takes this path even on the shown page, as the switch below has no
        // command for it. The mode is set first, then its scale, and DOC_Set with DOC_SET_MAPS
        // comes last so that it follows both.
        if (!shown || mode_ == 7) {
            ISL_SetViewProperty(w, page, DOC_VIEW_SCALE_MODE, want);
            if (mode_ == 7) {
                double s = scale_;
                ISL_SetViewProperty(w, page, DOC_VIEW_SCALE, VXLPARAM(&s));
            }
            DOC_Set(page, DOC_SET_MAPS, VXLPARAM(w), 0);
            return;
        }
        switch (mode_) {
        case 1: CSU_ViewFit(w, page); break;
        case 5: CSU_ViewHFit(w, page); break;
        case 6: CSU_ViewVFit(w, page); break;
        case 0: CSU_View1to1(w, page); break;
        case 4: CSU_ViewActualSize(w, page); break;
        default: break;
        }
    }
    void StoreSettings() override {
        CFG_ViewSettings* v = View(0);
        if (!v) return;
        v->scaleMode = mode_;
        // The scale is derived from the mode and not from the edit, except in mode 7: 1:1 stores
        // 1.0, mode 4 stores -1.0 and the fitted modes store 0.0.
        v->scale = mode_ == 0 ? 1.0 : mode_ == 4 ? -1.0 : mode_ == 7 ? scale_ : 0.0;
        v->rotation = rotation_;
    }
    void ShowValues() override {
        if (!Initialised()) return;
        // Setting the edit's text can raise EN_CHANGE, which OnCommand would otherwise take for
        // typing. The flag marks the span in which the code itself fills the controls.
        filling_ = true;
        for (const auto& m : kModes) Check(m[0], m[1] == mode_);
        // The number can be typed only in the free scale mode. OnCommand and the slider keep to
        // the same rule.
        ow::EnableWindow(ow::GetDlgItem(hwnd_, 2007), mode_ == 7);
        ShowScale(scale_);
        for (const auto& r : kRotations) Check(r[0], r[1] == rotation_);
        filling_ = false;
        MarkChanged(-kViewChange);
    }
    void ReadControls() override {
        if (!Initialised()) return;
        // The last checked button in the order of kModes wins. If none is checked, mode_ keeps its
        // loaded value; the rotation below works the same way.
        for (const auto& m : kModes)
            if (Checked(m[0])) mode_ = m[1];
        if (mode_ == 7) scale_ = Limited(ReadNumber(hwnd_, 2007));
        for (const auto& r : kRotations)
            if (Checked(r[0])) rotation_ = r[1];
    }

protected:
    void OnInit() override {
        static const int32_t labels[][2] = {{2001, 733}, {2002, 730}, {2003, 734}, {2004, 1231}, {2005, 34345},
                                            {2006, 729}, {2008, 33939}, {2010, 725}, {2011, 34346}, {2012, 728},
                                            {2013, 144}, {2014, 140}, {2015, 143}, {2016, 141}, {2017, 142},
                                            {2000, 724}};
        for (const auto& l : labels) SetItemTextId(l[0], l[1]);
        // The range is packed as two words, minimum 0 in the low one and maximum 1000 in the high
        // one. These are the bounds of ScaleFromSlider.
        od::SendDlgItemMessage(hwnd_, 2009, oc::TBM_SETRANGE, 0, intptr_t(1000 << 16));
        // A page step of 10 positions is a factor of 10^0.04, about 1.10.
        od::SendDlgItemMessage(hwnd_, 2009, oc::TBM_SETPAGESIZE, 0, 10);
        // Outside a document window the window's flag has no place.
        if (GetMode() != kModeView) ow::ShowWindow(ow::GetDlgItem(hwnd_, 2012), ow::SW_HIDE);
        // Switch 59 governs the scale controls as a group and 66 only the window's flag. The
        // rotation controls depend on neither.
        if (!CFG_UIconfigured(59))
            for (int32_t id : {2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2010, 2011, 2012}) Remove(id);
        if (!CFG_UIconfigured(66)) Remove(2012);
    }
    bool OnCommand(int32_t id, int32_t code) override {
        for (const auto& m : kModes)
            if (id == m[0] && code == oc::BN_CLICKED) {
                // A click changes only the controls; mode_ and scale_ follow when ReadControls
                // runs. Choosing 2006 leaves the number standing as the starting point for typing.
                ow::EnableWindow(ow::GetDlgItem(hwnd_, 2007), id == 2006);
                // Outside a document window the fitted modes have no window to fit into.
                if (id == 2005) ShowScale(1.0);
                else if (id != 2006) ShowScale(0.0);
                MarkChanged(kViewChange | 0x1 | 0x1000);
                return true;
            }
        for (const auto& r : kRotations)
            if (id == r[0] && code == oc::BN_CLICKED) {
                MarkChanged(kViewChange | 0x1 | 0x1000);
                return true;
            }
        if (id == 2007 && code == oc::EN_CHANGE) {
            MarkChanged(kViewChange | 0x1 | 0x1000);
            return true;
        }
        // The text is limited only when the edit loses the focus, so that half-typed numbers are
        // not rewritten. 250 then becomes "100" and 0.5 becomes "0.500", and the slider moves
        // along.
        if (id == 2007 && code == oc::EN_KILLFOCUS) {
            ShowScale(Limited(ReadNumber(hwnd_, 2007)));
            return true;
        }
        return false;
    }
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t) override {
        if (m != ow::WM_HSCROLL) return false;
        const uint32_t code = uint32_t(wp & 0xFFFF);
        // The end of a drag brings no new position, so it is taken as handled without marking a
        // change.
        if (code == ow::SB_ENDSCROLL) return true;
        int32_t p = int32_t(od::SendDlgItemMessage(hwnd_, 2009, oc::TBM_GETPOS, 0, 0));
        // ShowScale sets the thumb back from the scale, and SliderFromScale truncates, so a
        // rounding error can land it one position lower. The extra step keeps a move up from being
        // undone by that.
        if (code == ow::SB_LINEDOWN && p < 1000) ++p;
        const double s = ScaleFromSlider(p);
        // The exact comparison holds at position 500, where the exponent is 0 and pow gives
        // exactly 1.0. That one position selects the 1:1 mode, any other the free scale.
        const bool one = s == 1.0;
        filling_ = true;
        ShowScale(s);
        Check(2005, one);
        Check(2006, !one);
        // The slider sets the buttons by code, so the modes it leaves have to be cleared one by
        // one.
        for (int32_t other : {2001, 2002, 2003, 2004}) Check(other, false);
        ow::EnableWindow(ow::GetDlgItem(hwnd_, 2007), !one);
        filling_ = false;
        MarkChanged(kViewChange | 0x1 | 0x1000);
        return true;
    }

private:
    // Control id and mode. The modes are the page's own numbers, with 7 for the free scale that a
    // view calls 2.
    static constexpr int32_t kModes[6][2] = {{2001, 1}, {2002, 5}, {2003, 6}, {2004, 4}, {2005, 0}, {2006, 7}};
    // Control id and degrees. The ids do not rise with the angle: 2015 is 270 and 2017 is 90.
    static constexpr int32_t kRotations[4][2] = {{2014, 0}, {2015, 270}, {2016, 180}, {2017, 90}};
    // These are the ends of the slider, so a limited scale has a position within 0..1000.
    static double Limited(double s) { return s < 0.01 ? 0.01 : s > 100.0 ? 100.0 : s; }
    // Keeps slider and edit in step. For 2.5 the slider goes to 599, truncated from 599.49, and
    // the edit shows "2.5". A scale of 0 puts the slider at 0 and shows "0.000".
    void ShowScale(double s) {
        // ShowValues and OnMessage call this with the flag already up, so the former state is put
        // back instead of false; otherwise the rest of their filling would run with it down.
        const bool was = filling_;
        filling_ = true;
        od::SendDlgItemMessage(hwnd_, 2009, oc::TBM_SETPOS, 1, SliderFromScale(s));
        WriteNumber(hwnd_, 2007, s, ScaleDecimals(s));
        filling_ = was;
    }
    int32_t mode_ = 0, rotation_ = 0;
    double scale_ = 1.0;
};

// ---- display ---------------------------------------------------------------------------

class SDisplayPropPage : public CInsertedDlg {
public:
    SDisplayPropPage() : CInsertedDlg(201, 1241) {}
    const char* ClassName() const override { return "SDisplayPropPage"; }
    void LoadSettings(int32_t reload) override {
        // The whole block is copied, but StoreSettings writes back only the fields in Boxes().
        // Settings that other pages change are thus not overwritten from this copy.
        if (const CFG_ViewSettings* v = View(uint32_t(reload))) copy_ = *v;
    }
    void StoreSettings() override {
        CFG_ViewSettings* v = View(0);
        if (!v) return;
        for (const Box& b : Boxes()) v->*b.field = copy_.*b.field;
    }
    // In a view the mirror is 4 or 0 and the sample 1 or 0; the copy keeps them as switches.
    void LoadView(OBJ_Object* w, OBJ_Object* page) override {
        // Boxes without a view property, the three smoothing ones, keep what the copy already
        // held.
        for (const Box& b : Boxes()) {
            if (!b.viewProperty) continue;
            const VXLPARAM v = ISL_GetViewProperty(w, page, b.viewProperty);
            copy_.*b.field = b.viewProperty == 4 ? v == 4 : b.viewProperty == 7 ? v == 1 : v != 0;
        }
    }
    // The page shown is mirrored through the window's command, which lays it out again.
    void ApplyView(OBJ_Object* w, OBJ_Object* page, bool shown) override {
        for (const Box& b : Boxes()) {
            if (!b.viewProperty) continue;
            const bool on = (copy_.*b.field) != 0;
            if (b.viewProperty == 4) {
                // CSU_ViewMirror is given no target state, so it is called only when the view
                // differs from the switch. Calling it regardless could mirror a page that is
                // already right.
                if ((ISL_GetViewProperty(w, page, DOC_VIEW_MIRROR) == 4) == on) continue;
                if (shown) CSU_ViewMirror(w, page);
                else ISL_SetViewProperty(w, page, DOC_VIEW_MIRROR, on ? 4 : 0);
                continue;
            }
            ISL_SetViewProperty(w, page, b.viewProperty, on ? 1 : 0);
        }
    }
    void ShowValues() override {
        if (!Initialised()) return;
        for (const Box& b : Boxes()) Check(b.id, (copy_.*b.field) != 0);
    }
    void ReadControls() override {
        if (!Initialised()) return;
        // A box that is not enabled keeps its loaded value instead of being read as off.
        for (const Box& b : Boxes())
            if (ow::IsWindowEnabled(ow::GetDlgItem(hwnd_, b.id))) copy_.*b.field = Checked(b.id) ? 1 : 0;
    }

protected:
    void OnInit() override {
        for (const Box& b : Boxes()) SetItemTextId(b.id, b.label);
        // Switch 58 covers 2101 to 2108 together; the single switches matter only when it is on.
        // The smoothing boxes, 10120 to 10122, are not gated here.
        if (!CFG_UIconfigured(58)) {
            for (int32_t id = 2101; id <= 2108; ++id) Remove(id);
        } else {
            if (!CFG_UIconfigured(57)) Remove(2101);
            if (!CFG_UIconfigured(70)) Remove(2103);
            if (!CFG_UIconfigured(69)) Remove(2104);
            if (!CFG_UIconfigured(68)) Remove(2105);
        }
    }
    bool OnCommand(int32_t id, int32_t code) override {
        if (code != oc::BN_CLICKED) return false;
        for (const Box& b : Boxes())
            if (b.id == id) {
                MarkChanged(kViewChange | b.refresh);
                return true;
            }
        return false;
    }

private:
    // One row ties a check box to its label, its settings field, the bits added to the change mask
    // and its view property. The page's methods loop over these rows, so a new switch needs a row
    // and, if its view values are not plain 0 and 1, a case in LoadView and ApplyView.
    struct Box {
        int32_t id, label;
        int32_t CFG_ViewSettings::*field;
        int32_t refresh;
        int32_t viewProperty;   // the page's view property in a document window; 0: none
    };
    static const std::vector<Box>& Boxes() {
        static const std::vector<Box> boxes = {
            {2101, 709, &CFG_ViewSettings::invert, 0x2, 1},
            {2102, 710, &CFG_ViewSettings::mirror, 0x1 | 0x1000, 4},
            {2103, 711, &CFG_ViewSettings::monochrome, 0x1 | 0x20, 31},
            {2104, 2815, &CFG_ViewSettings::hairlines, 0x1 | 0x20, 29},
            {2105, 2816, &CFG_ViewSettings::wireframes, 0x1 | 0x20, 30},
            {2106, 738, &CFG_ViewSettings::sample, 0x200, 7},
            {2107, 736, &CFG_ViewSettings::negative, 0x1, 2},
            {2108, 739, &CFG_ViewSettings::scaleToGray, 0x800, 10},
            {10120, 3781, &CFG_ViewSettings::smoothText, 0x1 | 0x20, 0},
            {10121, 3782, &CFG_ViewSettings::smoothLines, 0x1 | 0x20, 0},
            {10122, 3783, &CFG_ViewSettings::smoothImages, 0x1 | 0x20, 0},
        };
        return boxes;
    }
    CFG_ViewSettings copy_{};
};

// ---- show ------------------------------------------------------------------------------

class SShowPropPage : public CInsertedDlg {
public:
    SShowPropPage() : CInsertedDlg(202, 1242) {}
    const char* ClassName() const override { return "SShowPropPage"; }
    void LoadSettings(int32_t reload) override {
        const CFG_ViewSettings* v = View(uint32_t(reload));
        const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, uint32_t(reload)));
        if (!v) return;
        rowColumn_ = v->displayRowColumn, paste_ = v->showPasteOutlines, erase_ = v->showEraseOutlines;
        hotspots_ = v->showHotspots, annotations_ = v->showAnnotations, annotationMode_ = v->annotationDisplayMode;
        // Without watermark settings the switch loads as off, while missing View settings leave
        // the whole page untouched.
        watermark_ = wm ? wm->view : 0;
    }
    void StoreSettings() override {
        CFG_ViewSettings* v = View(0);
        auto* wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
        if (!v) return;
        v->displayRowColumn = rowColumn_, v->showPasteOutlines = paste_, v->showEraseOutlines = erase_;
        v->showHotspots = hotspots_, v->showAnnotations = annotations_, v->annotationDisplayMode = annotationMode_;
        // The watermark switch means something only while there are watermark messages.
        if (wm && wm->hasMessages) wm->view = watermark_;
    }
    // Only the watermark and the row and column switch exist per view; the other fields keep their
    // values.
    void LoadView(OBJ_Object* w, OBJ_Object* page) override {
        watermark_ = int32_t(ISL_GetViewProperty(w, page, DOC_VIEW_WATERMARK_SHOWN));
        rowColumn_ = int32_t(ISL_GetViewProperty(w, page, DOC_VIEW_ROWS_AND_COLUMNS));
    }
    void ApplyView(OBJ_Object* w, OBJ_Object* page, bool) override {
        const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
        if (wm && wm->hasMessages) ISL_SetViewProperty(w, page, DOC_VIEW_WATERMARK_SHOWN, watermark_ ? 1 : 0);
        ISL_SetViewProperty(w, page, DOC_VIEW_ROWS_AND_COLUMNS, rowColumn_ ? 1 : 0);
    }
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        Check(2200, rowColumn_ != 0);
        Check(2201, paste_ != 0);
        Check(2202, erase_ != 0);
        Check(2203, hotspots_ != 0);
        Check(2205, annotations_ != 0);
        Check(2204, watermark_ != 0);
        const ow::HWND combo = ow::GetDlgItem(hwnd_, 2206);
        // The selection is made by index but read back by item data. It works because OnInit adds
        // the item with data 0 first and the one with data 1 second.
        ow::SendMessage(combo, oc::CB_SETCURSEL, annotationMode_ == 1 ? 1 : 0, 0);
        ow::EnableWindow(combo, annotations_ != 0);
        filling_ = false;
    }
    void ReadControls() override {
        if (!Initialised()) return;
        const bool perView = GetMode() == kModeView;
        // Per view only the switches that LoadView and ApplyView carry are read; the element
        // fields stay as loaded.
        if (!perView) {
            paste_ = Checked(2201), erase_ = Checked(2202), hotspots_ = Checked(2203), annotations_ = Checked(2205);
            const intptr_t at = od::SendDlgItemMessage(hwnd_, 2206, oc::CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL gives a negative index when nothing is selected, and the mode then
            // stays as it was.
            if (at >= 0) annotationMode_ = int32_t(od::SendDlgItemMessage(hwnd_, 2206, oc::CB_GETITEMDATA, uintptr_t(at), 0));
        }
        rowColumn_ = Checked(2200);
        if (ow::IsWindowEnabled(ow::GetDlgItem(hwnd_, 2204))) watermark_ = Checked(2204);
    }

protected:
    void OnInit() override {
        // The label strings run parallel to the control ids: 2203 takes string 2821. A control
        // added within this range needs its string at the same offset.
        for (int32_t id = 2200; id <= 2205; ++id) SetItemTextId(id, 2818 + (id - 2200));
        const ow::HWND combo = ow::GetDlgItem(hwnd_, 2206);
        ow::SendMessage(combo, oc::CB_RESETCONTENT, 0, 0);
        for (const auto& item : {std::pair<int32_t, int32_t>{752, 0}, {751, 1}}) {
            const std::string text = cdl_LoadString(item.first);
            const intptr_t at = ow::SendMessage(combo, oc::CB_ADDSTRING, 0, intptr_t(text.c_str()));
            ow::SendMessage(combo, oc::CB_SETITEMDATA, uintptr_t(at), item.second);
        }
        const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
        ow::EnableWindow(ow::GetDlgItem(hwnd_, 2204), wm && wm->hasMessages);
        // Outside vector content the element switches say nothing about a window's page.
        if (GetMode() == kModeView)
            for (int32_t id : {2201, 2202, 2203, 2205, 2206}) ow::EnableWindow(ow::GetDlgItem(hwnd_, id), false);
        // Control id and configuration switch. The annotation switch 2205 and its mode list 2206
        // share 64, so they go together.
        static const int32_t gates[][2] = {{2200, 1051}, {2201, 62}, {2202, 63}, {2203, 67}, {2204, 1052}, {2205, 64}, {2206, 64}};
        for (const auto& g : gates)
            if (!CFG_UIconfigured(g[1])) Remove(g[0]);
    }
    bool OnCommand(int32_t id, int32_t code) override {
        // Tested before the click filter below, which would drop the list's own notification code.
        if (id == 2206 && code == oc::CBN_SELCHANGE) {
            MarkChanged(kViewChange | 0x1);
            return true;
        }
        if (code != oc::BN_CLICKED) return false;
        switch (id) {
        case 2200: MarkChanged(kViewChange | 0x1 | 0x20); return true;
        // The mode list follows its switch at once, then the case falls through to mark the same
        // change as the other element switches.
        case 2205: ow::EnableWindow(ow::GetDlgItem(hwnd_, 2206), Checked(2205)); [[fallthrough]];
        case 2201:
        case 2202:
        case 2203: MarkChanged(kViewChange | 0x20); return true;
        case 2204: MarkChanged(kViewChange | 0x1); return true;
        default: return false;
        }
    }

private:
    int32_t rowColumn_ = 0, paste_ = 0, erase_ = 0, hotspots_ = 0, annotations_ = 0, annotationMode_ = 0;
    int32_t watermark_ = 0;
};

// ---- window ----------------------------------------------------------------------------

// The field's cells by thirds, the chosen one (1 to 9, row by row) filled.
void PaintCentreField(ow::HWND w, os::gdi::HDC dc) {
    namespace og = os::gdi;
    ow::Rect r{};
    ow::GetClientRect(w, &r);
    // A brush is made and deleted for each area, so no GDI object outlives the painting.
    auto fill = [&](int32_t l, int32_t t, int32_t rt, int32_t b, og::COLORREF c) {
        og::HBRUSH brush = og::CreateSolidBrush(c);
        const og::Rect area{l, t, rt, b};
        og::FillRect(dc, &area, brush);
        og::DeleteObject(brush);
    };
    fill(0, 0, r.right, r.bottom, os::controls::GetSysColor(os::controls::COLOR_WINDOW));
    // The chosen cell lives in the window's user data, written by the page or by a click. A value
    // outside 1..9, such as the initial 0, paints no cell.
    const int32_t cell = int32_t(ow::GetWindowLongPtr(w, ow::GWLP_USERDATA));
    if (cell >= 1 && cell <= 9) {
        // Cell 6 gives column 2 and row 1. In a field 100 wide the column edges are 0, 33, 66 and
        // 100: each edge is multiplied before it is divided, so neighbours share it and the last
        // one reaches the border.
        const int32_t col = (cell - 1) % 3, row = (cell - 1) / 3;
        fill(col * r.right / 3, row * r.bottom / 3, (col + 1) * r.right / 3, (row + 1) * r.bottom / 3,
             os::controls::GetSysColor(os::controls::COLOR_HIGHLIGHT));
    }
    const og::COLORREF line = os::controls::GetSysColor(os::controls::COLOR_BTNSHADOW);
    // The dividing lines come last, so that neither the background nor the filled cell covers
    // them.
    for (int32_t k = 1; k < 3; ++k) {
        fill(k * r.right / 3, 0, k * r.right / 3 + 1, r.bottom, line);
        fill(0, k * r.bottom / 3, r.right, k * r.bottom / 3 + 1, line);
    }
}

// The 3 x 3 centre field: a click picks a cell by thirds and tells the page.
intptr_t CentreFieldProc(ow::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == ow::WM_PAINT) {
        if (os::gdi::HDC dc = os::gdi::GetDC(w)) {
            PaintCentreField(w, dc);
            os::gdi::ReleaseDC(w, dc);
        }
        // Drawing through GetDC does not validate the window. DefWindowProc does that for
        // WM_PAINT, and without it the message would keep coming back.
        return ow::DefWindowProc(w, m, wp, lp);
    }
    if (m == os::controls::WM_PRINTCLIENT) {
        // For this message the device context arrives in wParam and belongs to the sender, so it
        // is not released here.
        PaintCentreField(w, os::gdi::HDC(wp));
        return 0;
    }
    if (m == ow::WM_LBUTTONDOWN) {
        ow::Rect r{};
        ow::GetClientRect(w, &r);
        // The coordinates are signed 16-bit halves of lParam; without the casts a negative one
        // would read as a large positive one.
        const int32_t x = int16_t(lp & 0xFFFF), y = int16_t((lp >> 16) & 0xFFFF);
        // In a field of 90 by 60 a click at 70, 25 gives column 210 / 90 = 2 and row 75 / 60 = 1,
        // so cell 6.
        const int32_t cell = CentreCell(x, y, r.right - r.left, r.bottom - r.top);
        // Stored before the parent is told, because SendMessage runs the page's handler at once
        // and ReadControls takes the cell from here.
        ow::SetWindowLongPtr(w, ow::GWLP_USERDATA, cell);
        ow::InvalidateRect(w, nullptr, true);
        const int32_t id = int32_t(ow::GetDlgCtrlID(w));
        // The high word, the notification code, is 0. SWindowPropPage handles 2407 without looking
        // at the code.
        ow::SendMessage(ow::GetParent(w), ow::WM_COMMAND, uintptr_t(id & 0xFFFF), intptr_t(w));
        return 0;
    }
    return ow::DefWindowProc(w, m, wp, lp);
}

class SWindowPropPage : public CInsertedDlg {
public:
    SWindowPropPage() : CInsertedDlg(204, 1244) {}
    const char* ClassName() const override { return "SWindowPropPage"; }
    void LoadSettings(int32_t reload) override {
        const CFG_ViewSettings* v = View(uint32_t(reload));
        const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, uint32_t(reload)));
        // The page spans two settings blocks and loads or stores only when both are there, so it
        // does not end up half filled.
        if (!v || !s) return;
        horz_ = v->horzBar, vert_ = v->vertBar, refWind_ = v->refWind, centre_ = v->centerMode;
        scroll_ = v->scrollStep, zoom_ = v->zoomStep;
        // An unset view mode of 0 counts as 1, so that one of the two buttons is checked.
        viewMode_ = s->viewMode == 0 ? 1 : s->viewMode;
    }
    void LoadView(OBJ_Object* w, OBJ_Object* page) override {
        horz_ = int32_t(ISL_GetViewProperty(w, page, DOC_VIEW_HORZ_BAR));
        vert_ = int32_t(ISL_GetViewProperty(w, page, DOC_VIEW_VERT_BAR));
        refWind_ = int32_t(ISL_GetViewProperty(w, page, DOC_VIEW_REFERENCE_WINDOW));
        // Both steps arrive as pointers to float. Where a view has none, the value held before
        // stays.
        if (const auto* step = reinterpret_cast<const float*>(ISL_GetViewProperty(w, page, DOC_VIEW_SCROLL_STEP))) scroll_ = *step;
        if (const auto* step = reinterpret_cast<const float*>(ISL_GetViewProperty(w, page, DOC_VIEW_ZOOM_STEP))) zoom_ = *step;
    }
    void ApplyView(OBJ_Object* w, OBJ_Object* page, bool) override {
        ISL_SetViewProperty(w, page, DOC_VIEW_HORZ_BAR, horz_);
        ISL_SetViewProperty(w, page, DOC_VIEW_VERT_BAR, vert_);
        float step = scroll_, zoom = zoom_;
        ISL_SetViewProperty(w, page, DOC_VIEW_SCROLL_STEP, VXLPARAM(&step));
        ISL_SetViewProperty(w, page, DOC_VIEW_ZOOM_STEP, VXLPARAM(&zoom));
        ISL_SetViewProperty(w, page, DOC_VIEW_REFERENCE_WINDOW, refWind_);
        // Done after the bar flags are set, so that the 3D scroll bars are handled with the new
        // ones.
        if (ISL_GetViewProperty(w, page, DOC_VIEW_3D_MODE) == 1) VIW_Handle3DScrollBars(w, page);
    }
    void StoreSettings() override {
        CFG_ViewSettings* v = View(0);
        auto* s = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        if (!v || !s) return;
        v->horzBar = horz_, v->vertBar = vert_, v->refWind = refWind_, v->centerMode = centre_;
        v->scrollStep = scroll_, v->zoomStep = zoom_;
        s->viewMode = viewMode_;
    }
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        Check(2401, horz_ != 0);
        Check(2402, vert_ != 0);
        Check(2414, refWind_ != 0);
        // The small addition in PercentFromScrollStep lifts values that float rounding left just
        // below a decimal; 0.1 shows as "10.0".
        WriteNumber(hwnd_, 2404, PercentFromScrollStep(scroll_), 1);
        WriteNumber(hwnd_, 2409, zoom_, 2);
        Check(2412, viewMode_ == 1);
        Check(2413, viewMode_ == 2);
        // User data is the field's only input, and setting it does not repaint, hence the
        // InvalidateRect that follows.
        ow::SetWindowLongPtr(ow::GetDlgItem(hwnd_, 2407), ow::GWLP_USERDATA, centre_);
        ow::InvalidateRect(ow::GetDlgItem(hwnd_, 2407), nullptr, true);
        filling_ = false;
        MarkChanged(-change_);
    }
    void ReadControls() override {
        if (!Initialised()) return;
        horz_ = Checked(2401), vert_ = Checked(2402), refWind_ = Checked(2414);
        // Typed text is brought into range here: 250 percent becomes 1.0 and an empty edit 0.001.
        // For the zoom step 0.5 becomes 2.0, -3 becomes 3.0 and an empty edit 1.01.
        scroll_ = ScrollStepFromPercent(ReadNumber(hwnd_, 2404));
        zoom_ = ZoomStepFromTyped(ReadNumber(hwnd_, 2409));
        // OnInit hides these buttons in a document window, so the view mode is left alone there.
        if (GetMode() != kModeView) viewMode_ = Checked(2413) ? 2 : 1;
        if (ow::HWND f = ow::GetDlgItem(hwnd_, 2407)) {
            const int32_t cell = int32_t(ow::GetWindowLongPtr(f, ow::GWLP_USERDATA));
            // A field that holds no valid cell leaves centre_ unchanged.
            if (cell >= 1 && cell <= 9) centre_ = cell;
        }
    }

protected:
    void OnInit() override {
        static const int32_t labels[][2] = {{2400, 2829}, {2401, 2830}, {2402, 2831}, {2403, 2832}, {2405, 33938},
                                            {2406, 2833}, {2408, 2836}, {2410, 33939}, {2411, 2835},
                                            {2412, 2837}, {2413, 2838}, {2414, 806}};
        for (const auto& l : labels) SetItemTextId(l[0], l[1]);
        const auto* w = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
        if (w && w->floatingReferenceWindow != 0) ow::ShowWindow(ow::GetDlgItem(hwnd_, 2414), ow::SW_HIDE);
        // The fields are hidden, not emptied: 2407 still carries the cell from ShowValues, so
        // ReadControls gets the same one back.
        if (GetMode() == kModeView)
            for (int32_t id : {2406, 2407, 2411, 2412, 2413}) ow::ShowWindow(ow::GetDlgItem(hwnd_, id), ow::SW_HIDE);
        if (!CFG_UIconfigured(61))
            for (int32_t id : {2400, 2401, 2402, 2403, 2404, 2405}) Remove(id);
        if (!CFG_UIconfigured(12))
            for (int32_t id : {2411, 2412, 2413}) Remove(id);
        if (!CFG_UIconfigured(60)) Remove(2414);
    }
    bool OnCommand(int32_t id, int32_t code) override {
        switch (id) {
        case 2401: MarkChanged(change_ | 0x4); return true;
        case 2402: MarkChanged(change_ | 0x8); return true;
        case 2414: MarkChanged(change_ | 0x10); return true;
        case 2407: MarkChanged(change_ | 0x1); return true;
        case 2412:
        case 2413: MarkChanged(change_); return true;
        case 2404:
        case 2409:
            // Typing only marks the change. Leaving the edit reads the page and rewrites that edit
            // with the value really kept, so 0.25 typed as the zoom step turns into "4.00".
            if (code == oc::EN_CHANGE) MarkChanged(change_ | 0x1);
            if (code == oc::EN_KILLFOCUS) {
                ReadControls();
                const bool was = filling_;
                filling_ = true;
                if (id == 2404) WriteNumber(hwnd_, 2404, PercentFromScrollStep(scroll_), 1);
                else WriteNumber(hwnd_, 2409, zoom_, 2);
                filling_ = was;
            }
            return true;
        default: return false;
        }
    }

protected:
    // The 3D group's copy marks its own group.
    int32_t change_ = kViewChange;
    // Starts at the middle cell. It is open to the 3D page, which replaces it with the view's own
    // value.
    int32_t centre_ = 5;

private:
    int32_t horz_ = 0, vert_ = 0, refWind_ = 0, viewMode_ = 1;
    float scroll_ = 0.1f, zoom_ = 2.0f;
};

// The 3D group's window page: the same page, marking the 3D group.
class S3DWindowPropPage : public SWindowPropPage {
public:
    // The base constructor has already set up the same dialog, so only the change mask differs.
    S3DWindowPropPage() { change_ = int32_t(kChanged3D); }
    const char* ClassName() const override { return "S3DWindowPropPage"; }
    // Per view the centre mode is the 3D display state's.
    void LoadView(OBJ_Object* w, OBJ_Object* page) override {
        // The base loads the bars and steps first, then the centre is replaced. Without a 3D state
        // it stays as it was.
        SWindowPropPage::LoadView(w, page);
        if (const auto* d = Display3D(w, page)) centre_ = d->centreMode;
    }
    void ApplyView(OBJ_Object* w, OBJ_Object* page, bool shown) override {
        SWindowPropPage::ApplyView(w, page, shown);
        // Written straight into the state the property points to, with no ISL_SetViewProperty call
        // after it.
        if (auto* d = Display3D(w, page)) d->centreMode = centre_;
    }

private:
    static ISL_Display3D* Display3D(OBJ_Object* w, OBJ_Object* page) {
        return reinterpret_cast<ISL_Display3D*>(ISL_GetViewProperty(w, page, ISL_VIEWPROP_DISPLAY3D));
    }
};

// These objects register the pages from their constructors during static initialisation. Each name
// must stay equal to the page's ClassName().
PageRegistrar<SScaleRotationPropPage> g_scale("SScaleRotationPropPage");
PageRegistrar<SDisplayPropPage> g_display("SDisplayPropPage");
PageRegistrar<SWindowPropPage> g_window("SWindowPropPage");
PageRegistrar<S3DWindowPropPage> g_window3D("S3DWindowPropPage");
PageRegistrar<SShowPropPage> g_show("SShowPropPage");

} // namespace

// A window class has to be registered before a window of it can be created, so this must run
// before a dialog that holds the centre field is opened.
void RegisterPageWindowClasses() { ow::RegisterClass("VxOptCentreField", &CentreFieldProc); }

} // namespace vx::cdl
