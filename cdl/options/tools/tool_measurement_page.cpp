// The measurement page of the View group and its snap settings dialog, over the
// Measurement Window settings.
#include <algorithm>
#include <vector>

#include "opt_state.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "tool_page.h"
#include "vx/com.h"
#include "vx/lst.h"

namespace vx::cdl {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

namespace {

// Edits the Measurement Window record at two levels. The page copies the tool, accuracy, snap
// switch and `show` list into members in LoadSettings, puts them on the controls in ShowValues,
// takes them back in ReadControls and writes them in StoreSettings, so an edit reaches the record
// only when ReadControls has run before the store. The snap dialog, opened from the page's button,
// edits the spacing, snap kind and marker fields of the same record and saves them itself on OK.
// The two write different fields, so neither overwrites the other's work.
constexpr int32_t kViewChange = int32_t(kChangedView);

// Hands out the pointer from CFG_GetDefaults, not a copy made here: what StoreSettings and the
// dialog write through it changes that record in place. Callers test it for null first.
CFG_MeasurementWindowSettings* Measure(int32_t reload) {
    return static_cast<CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, uint32_t(reload)));
}

// The `show` numbers 0 to 13 and their boxes (0 and 13 have none).
constexpr int32_t kShowBoxes[14] = {0, 2518, 2504, 2505, 2506, 2507, 2508, 2509, 2510, 2511, 2512, 2515, 2516, 0};

// The snap kinds' boxes in the record's order.
constexpr int32_t kSnapBoxes[6] = {9313, 9314, 9304, 9305, 9306, 9308};

// Edits stay in the controls and in x_ and y_ until OnOK writes them, so Cancel just closes the
// dialog and the record keeps its values.
class SSnapSettingsDlg : public SDialog {
public:
    explicit SSnapSettingsDlg(HWND parent) : SDialog(9300, parent) {}

    bool OnInitDialog() override {
        SDialog::OnInitDialog();
        SetTitleId(3727);
        static const int32_t kButtons[][2] = {{1, 377}, {2, 151}, {9, 314}};
        for (const auto& b : kButtons) cdl_SetDlgItemTextId(hwnd_, b[0], b[1]);
        static const int32_t kLabels[][2] = {{9312, 3729}, {9313, 3730}, {9314, 3731}, {9304, 3732}, {9305, 3733},
                                             {9306, 3734}, {9307, 3735}, {9308, 3736}, {9315, 3737}, {9316, 3738},
                                             {9317, 3739}, {9321, 3740}, {9322, 3741}, {9189, 1311}, {9323, 3742},
                                             {9311, 3743}};
        for (const auto& l : kLabels) cdl_SetDlgItemTextIdShort(hwnd_, l[0], l[1]);
        // Kept by the template but never shown: the tooltip flag keeps its state in its box.
        for (int32_t id : {9307, 9309, 9311}) ow::ShowWindow(Item(id), ow::SW_HIDE);
        record_ = Measure(0);
        // Without a record the dialog still opens with its labels but without values, and OnOK
        // then closes it without writing.
        if (!record_) return true;
        x_ = ToMeasure(record_->xSpacing);
        y_ = ToMeasure(record_->ySpacing);
        xEdit_.Attach(Item(9318)), xUnits_.Attach(Item(9319));
        yEdit_.Attach(Item(9301)), yUnits_.Attach(Item(9303));
        xUnits_.Fill(67);
        yUnits_.Fill(67);
        // The wrapper is attached just long enough to fill the list. The entries stay in the
        // control, where the code below and OnOK reach them through wrappers of their own.
        SColorCombo colours;
        colours.Attach(Item(9310));
        colours.Fill(0);
        colours.Detach();
        // With the low end below the high end, the up arrow reports a positive delta, which
        // OnMessage turns into a step of +1.
        for (int32_t id : {9320, 9302}) ow::SendMessage(Item(id), oc::UDM_SETRANGE32, 0, 200);
        marker_.Attach(Item(9324));
        marker_.min = 1, marker_.max = 80;
        // Paired with kSnapBoxes by index, here and again in OnOK: kinds[2], the centre, belongs
        // to box 9304. A change of order in one place must be made in all three.
        const int32_t* kinds[6] = {&record_->snapEndpoint, &record_->snapMidpoint, &record_->snapCenter,
                                   &record_->snapNode,     &record_->snapQuadrant, &record_->snapInsertion};
        for (int k = 0; k < 6; ++k) od::CheckDlgButton(hwnd_, kSnapBoxes[k], *kinds[k] ? oc::BST_CHECKED : oc::BST_UNCHECKED);
        od::CheckDlgButton(hwnd_, 9311, State().snapTooltip ? oc::BST_CHECKED : oc::BST_UNCHECKED);
        cdl_PutMeasure(xEdit_, xUnits_, &x_, nullptr);
        cdl_PutMeasure(yEdit_, yUnits_, &y_, nullptr);
        marker_.SetInt(record_->markerSize);
        SComboBox c;
        c.Attach(Item(9310));
        c.SelectByData(intptr_t(record_->markerColor));
        c.Detach();
        // Cleared last, because filling the edits above can raise EN_CHANGE, which OnCommand
        // counts as a change by the user.
        modified_ = false;
        return true;
    }
    // The three buttons are tested before the general click branch, so pressing OK, Cancel or Help
    // does not itself set modified_.
    bool OnCommand(int32_t id, int32_t code) override {
        if (id == 1 && code == 0) {
            OnOK();
            return true;
        }
        if (id == 2 && code == 0) {
            EndDialog(od::IDCANCEL);
            return true;
        }
        if (id == 9 && code == 0) {
            COM_CallHelp(COM_GetFrameWnd(), 1, 1300);
            return true;
        }
        if (id == 9324 && code == oc::EN_KILLFOCUS) {
            marker_.Clamp();
            return true;
        }
        if (code == oc::BN_CLICKED) {
            modified_ = true;
            // Clearing the last checked kind, say 9308, turns 9313 on instead; if 9313 was the
            // last one, it comes straight back.
            bool any = false;
            for (int32_t b : kSnapBoxes) any |= od::IsDlgButtonChecked(hwnd_, b) == oc::BST_CHECKED;
            // One kind stays on at least.
            if (!any) od::CheckDlgButton(hwnd_, 9313, oc::BST_CHECKED);
            return true;
        }
        if (code == oc::EN_CHANGE || code == oc::CBN_SELCHANGE) {
            modified_ = true;
            return true;
        }
        return false;
    }
    // Takes the arrow clicks of the two spacing spins and leaves other messages to the caller. The
    // result of 1 refuses the spin's own position change, since the number is written here.
    bool OnMessage(uint32_t m, uintptr_t, intptr_t lp, intptr_t* result) override {
        if (m != ow::WM_NOTIFY) return false;
        const auto* nm = reinterpret_cast<const oc::NmUpDown*>(lp);
        if (!nm || nm->hdr.code != int32_t(oc::UDN_DELTAPOS)) return false;
        const bool isX = nm->hdr.id == 9320;
        if (!isX && nm->hdr.id != 9302) return false;
        // Just the sign of the delta counts, so an accelerated delta of 5 still moves the value by
        // one step.
        cdl_PutLineWidth(isX ? xEdit_ : yEdit_, isX ? xUnits_ : yUnits_, isX ? &x_ : &y_, nullptr, nm->delta > 0 ? 1 : -1);
        modified_ = true;
        *result = 1;
        return true;
    }
    // Writes when something was modified and a record was found; otherwise OK closes the dialog
    // without touching the record or calling CFG_SetDefaults.
    void OnOK() override {
        if (modified_ && record_) {
            int32_t* kinds[6] = {&record_->snapEndpoint, &record_->snapMidpoint, &record_->snapCenter,
                                 &record_->snapNode,     &record_->snapQuadrant, &record_->snapInsertion};
            for (int k = 0; k < 6; ++k) *kinds[k] = od::IsDlgButtonChecked(hwnd_, kSnapBoxes[k]) == oc::BST_CHECKED;
            State().snapTooltip = od::IsDlgButtonChecked(hwnd_, 9311) == oc::BST_CHECKED;
            cdl_GetMeasure(xEdit_, xUnits_, &x_);
            cdl_GetMeasure(yEdit_, yUnits_, &y_);
            PutMeasure(record_->xSpacing, x_);
            PutMeasure(record_->ySpacing, y_);
            // Enter can press OK while the focus is still in the marker field, before EN_KILLFOCUS
            // has clamped it, so the 1 to 80 limit is applied again here.
            marker_.Clamp();
            record_->markerSize = std::clamp(marker_.GetInt(), 1, 80);
            SComboBox c;
            c.Attach(Item(9310));
            const intptr_t colour = c.GetSelectedData();
            c.Detach();
            if (colour >= 0) record_->markerColor = uint32_t(colour);
            CFG_SetDefaults(CFG_MEASUREMENT_WINDOW, record_, CFG_UIconfigured(1013) ? 1 : 0);
        }
        EndDialog(od::IDOK);
    }

private:
    // Borrowed from CFG_GetDefaults in OnInitDialog, held while the dialog is open and not
    // released here.
    CFG_MeasurementWindowSettings* record_ = nullptr;
    // Working copies of the spacings: the spins step these, and the record gets them in OnOK.
    MeasureValue x_{1, 0.0}, y_{1, 0.0};
    SNumEdit xEdit_, yEdit_, marker_;
    SUnitsCombo xUnits_, yUnits_;
    bool modified_ = false;
};

class SMeasurementPropPage : public CInsertedDlg {
public:
    SMeasurementPropPage() : CInsertedDlg(205, 1245) {}
    const char* ClassName() const override { return "SMeasurementPropPage"; }

    // Splits the `show` list into flags and leftovers. The list {3, 20, 1} sets show_[3] and
    // show_[1] and puts 20 in others_; StoreSettings then writes {1, 3, 20}. A number from 0 to 13
    // that occurs twice is stored once. With no record the members keep what they had.
    void LoadSettings(int32_t reload) override {
        const CFG_MeasurementWindowSettings* m = Measure(reload);
        if (!m) return;
        tool_ = m->tool;
        accuracy_ = m->accuracy;
        snapOn_ = m->snapOn;
        std::fill(std::begin(show_), std::end(show_), false);
        others_.clear();
        for (int32_t i = 0, n = LST_Count(m->show); i < n; ++i) {
            const int16_t v = m->show[i];
            // A number this page has no place for is kept and written back after the others.
            if (v >= 0 && v <= 13) show_[v] = true;
            else others_.push_back(v);
        }
    }
    void StoreSettings() override {
        CFG_MeasurementWindowSettings* m = Measure(0);
        if (!m) return;
        m->tool = tool_;
        m->accuracy = accuracy_;
        m->snapOn = snapOn_;
        std::vector<int16_t> list;
        for (int16_t v = 0; v <= 13; ++v)
            if (show_[v]) list.push_back(v);
        list.insert(list.end(), others_.begin(), others_.end());
        void* a = m->show;
        const int32_t have = LST_Count(a), want = int32_t(list.size());
        // The list is resized at its tail: with 5 entries and 3 wanted, 2 are deleted from index
        // 3; with 2 entries and 4 wanted, 2 are inserted at index 2.
        if (have > want) LST_DeleteItems(&a, sizeof(int16_t), want, have - want);
        else if (want > have) LST_InsertItems(&a, sizeof(int16_t), have, want - have);
        // The list calls get the address of the pointer and may replace it, so it goes back into
        // the record before the entries are written.
        m->show = static_cast<int16_t*>(a);
        // If the resize did not give the wanted length, the entries are left alone rather than
        // written past the end.
        if (m->show && LST_Count(m->show) == want)
            for (int32_t i = 0; i < want; ++i) m->show[i] = list[size_t(i)];
        COM_ResetMeasurementWnd();
    }
    void ShowValues() override {
        if (!Initialised()) return;
        // The earlier state is restored, not just cleared, so a call made while a fill is already
        // running does not end that fill early. While the flag is set, OnCommand ignores
        // notifications.
        const bool was = filling_;
        filling_ = true;
        Select(2501, tool_);
        Select(2503, accuracy_);
        for (int v = 0; v < 14; ++v)
            if (kShowBoxes[v]) Check(kShowBoxes[v], show_[v]);
        Check(9178, snapOn_ != 0);
        ow::EnableWindow(ow::GetDlgItem(hwnd_, 9177), snapOn_ != 0);
        filling_ = was;
        MarkChanged(-kViewChange);
    }
    void ReadControls() override {
        if (!Initialised()) return;
        SComboBox c;
        c.Attach(ow::GetDlgItem(hwnd_, 2501));
        intptr_t v = c.GetSelectedData();
        if (v >= 0) tool_ = int32_t(v);
        c.Detach();
        c.Attach(ow::GetDlgItem(hwnd_, 2503));
        v = c.GetSelectedData();
        if (v >= 0) accuracy_ = int32_t(v);
        c.Detach();
        // Numbers 0 and 13 have no box, so their flags keep the loaded state and survive the
        // store.
        for (int i = 0; i < 14; ++i)
            if (kShowBoxes[i]) show_[i] = Checked(kShowBoxes[i]);
        snapOn_ = Checked(9178) ? 1 : 0;
    }

protected:
    void OnInit() override {
        static const int32_t kLabels[][2] = {{2500, 2840}, {2502, 2841}, {2517, 2900}, {2518, 3235}, {2504, 2241},
                                             {2505, 2911}, {2506, 2912}, {2507, 2240}, {2508, 2237}, {2509, 2231},
                                             {2510, 2244}, {2511, 2242}, {2512, 2235}, {2515, 2243}, {2516, 2236},
                                             {9178, 3727}, {9177, 3728}};
        for (const auto& l : kLabels) SetItemTextId(l[0], l[1]);
        SPresetCombo tools;
        tools.Attach(ow::GetDlgItem(hwnd_, 2501));
        tools.FillMeasureTools();
        tools.Detach();
        SComboBox acc;
        acc.Attach(ow::GetDlgItem(hwnd_, 2503));
        static const char* const kZeros[] = {"0.0", "0.00", "0.000", "0.0000"};
        for (int i = 0; i < 4; ++i) {
            char16_t text[16] = {};
            cdl_FormatDouble(text, 16, 0.0, i + 1);
            // The item data is the number of decimals, so an accuracy_ of 3 selects "0.000". The
            // fixed text stands in when formatting gives an empty string.
            acc.AddItemUtf8(text[0] ? Utf8(text) : kZeros[i], i + 1);
        }
        acc.Detach();
    }
    bool OnCommand(int32_t id, int32_t code) override {
        if (filling_) return false;
        // Tested before the general click branch, so opening the dialog does not mark the page as
        // changed; the dialog saves its own edits, and its result is not needed here.
        if (id == 9177 && code == oc::BN_CLICKED) {
            SSnapSettingsDlg dlg(0);
            dlg.DoModal();
            return true;
        }
        if (id == 9178 && code == oc::BN_CLICKED) {
            ow::EnableWindow(ow::GetDlgItem(hwnd_, 9177), Checked(9178));
            MarkChanged(kViewChange);
            return true;
        }
        if (code == oc::BN_CLICKED || code == oc::CBN_SELCHANGE) {
            MarkChanged(kViewChange);
            return true;
        }
        return false;
    }

private:
    void Select(int32_t id, intptr_t data) const {
        SComboBox c;
        c.Attach(ow::GetDlgItem(hwnd_, id));
        c.SelectByData(data);
        c.Detach();
    }
    // These hold until LoadSettings finds a record.
    int32_t tool_ = 1242, accuracy_ = 3, snapOn_ = 0;
    bool show_[14] = {};
    std::vector<int16_t> others_;
};

PageRegistrar<SMeasurementPropPage> rMeasurement("SMeasurementPropPage");

} // namespace

} // namespace vx::cdl
