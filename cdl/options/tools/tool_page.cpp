// The tool pages' shared rows: filling, showing, reading back and the change handlers.
#include "tool_page.h"

#include <cstring>

#include "os/controls.h"
#include "os/dialog.h"
#include "tool_global.h"
#include "vx/fnt.h"
#include "vx/msg.h"

namespace vx::cdl {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// Keeps the attribute rows shared by the tool pages in step with the values in the page's members.
// OnInit fills the lists and attaches the measure and font controls, which ShowValues needs before
// it can put the members on the controls. OnCommand and OnMessage then take most list, measure and
// spin edits as they happen, while ReadControls collects the rest: radios, check boxes, hatch,
// rotation and the font name. The filling_ flag keeps the page's own updates from counting as
// edits. Edits of the colour, fill, line style and width rows are also passed to the Global page,
// which can set those rows through the Set...Row methods.
void CopyBounded(char* dst, size_t size, const std::string& src) {
    if (!dst || !size) return;
    const size_t n = std::min(size - 1, src.size());
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

// Reads at most `size` bytes, so a field filled to the end without a terminator is fine. "Sans
// <Greek>" is cut at the '<' to "Sans " and then loses the space, giving "Sans"; a name without
// '<' comes back unchanged.
std::string FontFaceOf(const char* stored, size_t size) {
    std::string s(stored, strnlen(stored, size));
    const size_t lt = s.find('<');
    if (lt == std::string::npos) return s;
    s.resize(lt);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Character sets 0 and 1 get no suffix, nor does one without a script name. `size` counts the
// terminator: "Sans" with "Greek" makes 12 characters, so it needs a field of at least 13. When it
// does not fit, the suffix is dropped whole, because a cut one would leave a broken script name in
// the record.
std::string FontWithScript(const std::string& face, int32_t fontType, uint32_t charset, size_t size) {
    const char* script = (charset != 0 && charset != 1) ? FNT_FontQueryScriptName(fontType, uint8_t(charset)) : nullptr;
    if (!script || !script[0]) return face;
    const std::string whole = face + " <" + script + ">";
    if (whole.size() < size) return whole;
    const std::string line = "font name \"" + face + "\" with its script does not fit: the face alone is kept";
    MSG_WriteLogLine_Named(line.c_str(), __FILE__, __LINE__);
    return face;
}

// Null without an options dialog, or when the page is absent or of another type, so callers test
// the result before using it.
SGlobalPropPage* SToolPage::Global() const {
    COptionsDlg* o = Options();
    return o ? dynamic_cast<SGlobalPropPage*>(o->Page("SGlobalPropPage")) : nullptr;
}

// An id without a control is passed over, so callers can hand in optional labels untested.
void SToolPage::Enable(int32_t id, bool on) const {
    if (ow::HWND c = ow::GetDlgItem(hwnd_, id)) ow::EnableWindow(c, on);
}
void SToolPage::Hide(int32_t id) const {
    if (ow::HWND c = ow::GetDlgItem(hwnd_, id)) ow::ShowWindow(c, ow::SW_HIDE);
}

// The first item with matching data wins. With no match `at` stays -1, which clears the selection,
// so a value the list does not offer shows as blank. CB_SETCURSEL raises no CBN_SELCHANGE, so this
// never looks like a choice by the user.
void SToolPage::SelectData(int32_t id, intptr_t data) const {
    if (!id) return;
    const ow::HWND c = ow::GetDlgItem(hwnd_, id);
    if (!c) return;
    const intptr_t n = ow::SendMessage(c, oc::CB_GETCOUNT, 0, 0);
    intptr_t at = -1;
    for (intptr_t i = 0; i < n && at < 0; ++i)
        if (ow::SendMessage(c, oc::CB_GETITEMDATA, uintptr_t(i), 0) == data) at = i;
    ow::SendMessage(c, oc::CB_SETCURSEL, uintptr_t(at), 0);
}

// `none` covers a missing row, a missing control and an empty selection alike; callers pass a
// marker or -1 and keep their value when they get it back.
intptr_t SToolPage::SelectedData(int32_t id, intptr_t none) const {
    const ow::HWND c = id ? ow::GetDlgItem(hwnd_, id) : 0;
    if (!c) return none;
    const intptr_t at = ow::SendMessage(c, oc::CB_GETCURSEL, 0, 0);
    return at < 0 ? none : ow::SendMessage(c, oc::CB_GETITEMDATA, uintptr_t(at), 0);
}

void SToolPage::AttachMeasure(MeasureRow& r) {
    if (!r.editId) return;
    r.edit.Attach(ow::GetDlgItem(hwnd_, r.editId));
    r.units.Attach(ow::GetDlgItem(hwnd_, r.unitsId));
    r.units.Fill(r.mask);
    if (ow::HWND s = ow::GetDlgItem(hwnd_, r.spinId)) ow::SendMessage(s, oc::UDM_SETRANGE32, 0, 100);
}

void SToolPage::ShowMeasure(MeasureRow& r, MeasureValue* m) {
    if (!r.editId || !r.edit.Handle()) return;
    // The put call works on this copy, so a unit changed for display stays out of *m until the
    // user edits the row.
    r.displayed = *m;
    if (r.alt) cdl_PutMeasureAlt(r.edit, r.units, &r.displayed, Map());
    else cdl_PutMeasure(r.edit, r.units, &r.displayed, Map());
    r.shown = r.edit.GetText();
}

// An edit of the row works in the unit shown.
static void Adopt(const MeasureRow& r, MeasureValue* m) {
    // When the value's unit differs from the one on screen, the edit starts from the displayed
    // value and unit; otherwise a typed number would be taken in a unit the user does not see.
    if (r.edit.Handle() && m->unit != r.displayed.unit) *m = r.displayed;
}

// Compares text and unit with what was last shown before parsing. If 0.12345 is shown as 0.123 and
// left alone, the text still matches and *m keeps 0.12345. No unit selected counts as unchanged.
void SToolPage::ReadMeasure(MeasureRow& r, MeasureValue* m) {
    if (!r.editId || !r.edit.Handle()) return;
    const std::string now = r.edit.GetText();
    const intptr_t unit = r.units.GetSelectedData();
    if (now == r.shown && (unit < 0 || int32_t(unit) == r.displayed.unit)) return;
    // Parsed into a copy, so an empty text or a nonzero return leaves *m as it was.
    MeasureValue read = *m;
    if (cdl_GetMeasure(r.edit, r.units, &read) == 0 && !now.empty()) *m = read;
}

void SToolPage::OnInit() {
    for (const auto& [item, message] : labels_) SetItemTextId(item, message);
    const int32_t layer = GetLayerFlag();
    for (int32_t id : {rows_.colour, rows_.outline, rows_.fill}) {
        if (!id) continue;
        SColorCombo c;
        c.Attach(ow::GetDlgItem(hwnd_, id));
        c.SetColourMode(GetColourMode());
        c.Fill(layer);
        c.Detach();
    }
    // Skips a row without an id, fills the list through a temporary wrapper and detaches it; the
    // entries stay in the control.
    auto preset = [&](int32_t id, auto fill) {
        if (!id) return;
        SPresetCombo c;
        c.Attach(ow::GetDlgItem(hwnd_, id));
        if (c.Handle()) fill(c);
        c.Detach();
    };
    preset(rows_.lineStyle, [](SPresetCombo& c) {
        c.FillDashStyles(static_cast<const CFG_DashRecord*>(CFG_GetDefaults(CFG_DASHED_LINES, 0)));
    });
    preset(rows_.fillKind, [&](SPresetCombo& c) { c.FillFillStyles(layer); });
    preset(rows_.hatch, [](SPresetCombo& c) { c.FillHatches(); });
    preset(rows_.rotation, [](SPresetCombo& c) { c.FillRotations(); });
    AttachMeasure(width_);
    AttachMeasure(second_);
    AttachMeasure(third_);
    if (rows_.fontName) {
        fontNames_.Attach(ow::GetDlgItem(hwnd_, rows_.fontName));
        fontTypes_.Attach(ow::GetDlgItem(hwnd_, rows_.fontType));
        scripts_.Attach(ow::GetDlgItem(hwnd_, rows_.script));
        // Just the types are filled here. Scripts and names depend on the chosen type and are
        // filled by FontTypeChanged when the values are shown.
        fontTypes_.Fill();
    }
    // Last, so a page's own setup finds the lists filled and the measure rows attached.
    OnPageInit();
}

void SToolPage::ShowFont() {
    if (!rows_.fontName || !fontNames_.Handle()) return;
    fontTypes_.SelectType(fontType_);
    fontsFilled_ = false;
    FontTypeChanged(true);
    // Selected again from fontName_, because RefreshFontNames prefers the text already in the box
    // when its list has entries, and that may belong to the values shown before.
    fontNames_.SelectName(Wide(FromUiAnsi(fontName_.c_str())).c_str());
}

void SToolPage::ReadFont() {
    if (!rows_.fontName || !fontNames_.Handle()) return;
    char name[81] = {};
    // Reads the text of the box rather than the selected item, so a typed face that is not in the
    // list is kept, up to 80 characters.
    cdl_GetWindowTextA(fontNames_.Handle(), name, 81);
    fontName_ = name;
}

// Rebuilds the chain of type, scripts and names. A type name that is not recognised leaves
// fontType_ as it was. `first` marks a fill by ShowFont, which must not count as a change.
void SToolPage::FontTypeChanged(bool first) {
    if (!rows_.fontName || !fontTypes_.Handle()) return;
    char type[81] = {};
    if (fontTypes_.GetTextA(type, int32_t(sizeof type)) > 0) {
        const int32_t t = FNT_InfoQueryFontTypeFromName(type);
        if (t > 0) fontType_ = t;
    }
    scripts_.Send(oc::CB_RESETCONTENT);
    scripts_.Fill(fontType_);
    const char* script = FNT_FontQueryScriptName(fontType_, uint8_t(charset_));
    // The script of the current character set must be selected before RefreshFontNames runs, since
    // that derives charset_ from the script shown.
    scripts_.SelectNameA(script && script[0] ? script : nullptr);
    const bool any = scripts_.Count() > 0;
    scripts_.Enable(any);
    Enable(rows_.scriptLabel, any);
    RefreshFontNames(first);
    if (!first) MarkChanged(changeBits_);
}

void SToolPage::RefreshFontNames(bool first) {
    if (!rows_.fontName || !fontNames_.Handle()) return;
    char script[81] = {};
    if (scripts_.Handle() && scripts_.GetTextA(script, int32_t(sizeof script)) > 0) {
        uint8_t cs = uint8_t(charset_);
        // The character set is replaced only when the lookup succeeds, so an unknown script keeps
        // the old one.
        if (FNT_FontGetCharsetFromFontName(fontType_, &cs, script, 0)) charset_ = cs;
    }
    // Taken before CB_RESETCONTENT, which also empties the edit part. A name already in the box
    // thus survives a change of type or script; before the first fill, fontName_ is used.
    std::string typed;
    if (fontNames_.Count() > 0) {
        char name[82] = {};
        cdl_GetWindowTextA(fontNames_.Handle(), name, 82);
        typed = name;
    } else {
        typed = fontName_;
    }
    fontNames_.Send(oc::CB_RESETCONTENT);
    fontNames_.Fill(fontType_, charset_);
    if (!typed.empty()) {
        fontNames_.SelectName(Wide(FromUiAnsi(typed.c_str())).c_str());
    } else if (fontNames_.Count() > 0) {
        fontNames_.Send(oc::CB_SETCURSEL, 0);
    }
    if (!first && fontsFilled_) MarkChanged(changeBits_);
    fontsFilled_ = true;
}

void SToolPage::ShowValues() {
    if (!Initialised()) return;
    const bool was = filling_;
    filling_ = true;
    SelectData(rows_.colour, intptr_t(colour_));
    SelectData(rows_.outline, intptr_t(colour_));
    SelectData(rows_.fill, intptr_t(fill_));
    SelectData(rows_.fillKind, fillKind_);
    SelectData(rows_.lineStyle, lineStyle_);
    SelectData(rows_.hatch, hatch_);
    SelectData(rows_.rotation, rotation_);
    ShowMeasure(width_, &widthValue_);
    ShowMeasure(second_, &secondValue_);
    ShowMeasure(third_, &thirdValue_);
    for (const RadioPair& p : pairs_) {
        Check(p.first, *p.value == p.firstValue);
        Check(p.second, *p.value == p.secondValue);
    }
    for (const CheckRow& c : checks_) {
        if (*c.value == c.on) Check(c.id, true);
        else if (*c.value == c.off) Check(c.id, false);
    }
    ShowFont();
    // Runs after all values are on the controls, so a page's rules can go by them, and still under
    // filling_, so the controls it changes do not mark the page.
    ApplyRules();
    filling_ = was;
    PaintSample();
    PaintExtra();
    // The bits go in negated after a fill and positive after an edit by the user.
    MarkChanged(-changeBits_);
}

void SToolPage::ReadControls() {
    if (!Initialised()) return;
    // The lists hold what their change handlers took; the edits are read here.
    ReadMeasure(width_, &widthValue_);
    ReadMeasure(second_, &secondValue_);
    ReadMeasure(third_, &thirdValue_);
    for (const RadioPair& p : pairs_) {
        if (Checked(p.first)) *p.value = p.firstValue;
        else if (Checked(p.second)) *p.value = p.secondValue;
    }
    for (const CheckRow& c : checks_) {
        const ow::HWND b = ow::GetDlgItem(hwnd_, c.id);
        // A disabled box does not speak for its value, so the value stays.
        if (!b || !ow::IsWindowEnabled(b)) continue;
        // A box whose value had no state of its own (a marker) keeps it until clicked.
        if (*c.value != c.on && *c.value != c.off && !Checked(c.id)) continue;
        *c.value = Checked(c.id) ? c.on : c.off;
    }
    // OnCommand does no more than mark the page for these two lists, so their values are fetched
    // here; -1 means nothing is selected and keeps the old value.
    const intptr_t h = SelectedData(rows_.hatch, -1);
    if (h >= 0) hatch_ = int32_t(h);
    const intptr_t r = SelectedData(rows_.rotation, -1);
    if (r >= 0) rotation_ = int32_t(r);
    ReadFont();
}

void SToolPage::PaintSample() const {
    if (!rows_.sample || !Initialised()) return;
    cdl_DrawFillSample(ow::GetDlgItem(hwnd_, rows_.sample), colour_, fill_, fillKind_,
                       GetDisplay(), GetMode() == kModeGlobal ? 1 : 0);
}

bool SToolPage::OnCommand(int32_t id, int32_t code) {
    if (filling_) return false;
    // The page's own handler goes first; by returning true it keeps a command from the shared rows
    // below.
    if (OnPageCommand(id, code)) return true;
    SGlobalPropPage* g = Global();
    const bool select = code == oc::CBN_SELCHANGE;
    // Shared by the colour, outline and fill lists. Picking the marker or the colour already set
    // changes nothing; a new colour is stored, marked, reported to the Global page and drawn in
    // the sample.
    auto colourRow = [&](uint32_t& value, auto reset) {
        if (!select) return true;
        const uint32_t c = uint32_t(SelectedData(id, intptr_t(kNoColour)));
        if (c == kNoColour || c == value) return true;
        value = c;
        MarkChanged(changeBits_);
        if (g) reset(g);
        PaintSample();
        return true;
    };
    if (id == rows_.colour || id == rows_.outline)
        return colourRow(colour_, [](SGlobalPropPage* p) { p->ResetColour(); });
    if (id == rows_.fill) return colourRow(fill_, [](SGlobalPropPage* p) { p->ResetFillColour(); });
    if (id == rows_.fillKind) {
        if (!select) return true;
        const int32_t k = int32_t(SelectedData(id, kNoFillKind));
        if (k != kNoFillKind && k != fillKind_) {
            fillKind_ = k;
            MarkChanged(changeBits_);
            if (g) g->ResetFillKind();
            PaintSample();
        }
        // Runs on each selection in this list, even when the kind stays the same, so dependent
        // controls always follow it.
        OnFillKindChanged();
        return true;
    }
    if (id == rows_.lineStyle) {
        if (!select) return true;
        const int32_t s = int32_t(SelectedData(id, kNoStyle));
        if (s != kNoStyle && s != lineStyle_) {
            lineStyle_ = s;
            MarkChanged(changeBits_);
            if (g) g->ResetLineStyle();
        }
        return true;
    }
    for (MeasureRow* r : {&width_, &second_, &third_}) {
        MeasureValue* m = ValueOf(r);
        if (!r->editId) continue;
        // EM_GETMODIFY tells typing from text set by the program, which leaves the flag clear.
        // Adopt has to come before the calls below, as they work on *m.
        if ((id == r->unitsId && select) || (id == r->editId && code == oc::EN_CHANGE && r->edit.Send(oc::EM_GETMODIFY)))
            Adopt(*r, m);
        if (id == r->unitsId && select) {
            cdl_PutMeasureEx(r->edit, r->units, m, Map());
            r->shown = r->edit.GetText();
            r->displayed = *m;
        } else if (id == r->editId && code == oc::EN_SETFOCUS) {
            cdl_PutMeasureDefault(r->edit, r->units, m, Map());
            r->displayed = *m;
            // Gaining focus may rewrite the text. Recording it as shown keeps ReadMeasure from
            // taking the new form for an edit, and the return skips MarkChanged.
            r->shown = r->edit.GetText();
            return true;
        } else if (id == r->editId && code == oc::EN_CHANGE) {
            if (!r->edit.Send(oc::EM_GETMODIFY)) return true;
            cdl_GetLineWidthTyped(r->edit, m, Map());
            r->shown = r->edit.GetText();
            r->displayed = *m;
        } else {
            continue;
        }
        MarkChanged(changeBits_);
        if (r == &width_ && g) g->ResetWidth();
        return true;
    }
    if (rows_.fontType && id == rows_.fontType && select) {
        FontTypeChanged(false);
        return true;
    }
    if (rows_.script && id == rows_.script && select) {
        RefreshFontNames(false);
        return true;
    }
    // The rest, such as radios, check boxes, hatch, rotation and the font name, is just marked
    // here; ReadControls fetches the values later.
    if (code == oc::BN_CLICKED || select || (rows_.fontName && id == rows_.fontName && code == oc::CBN_EDITCHANGE)) {
        MarkChanged(changeBits_);
        return true;
    }
    return false;
}

bool SToolPage::OnMessage(uint32_t m, uintptr_t /*wp*/, intptr_t lp) {
    if (m == ow::WM_NOTIFY) {
        const auto* nm = reinterpret_cast<const oc::NmUpDown*>(lp);
        // The notification header comes first in the structure, so its code can be checked before
        // the delta is read.
        if (!nm || nm->hdr.code != int32_t(oc::UDN_DELTAPOS)) return false;
        const int32_t id = int32_t(nm->hdr.id);
        for (MeasureRow* r : {&width_, &second_, &third_}) {
            if (!r->spinId || id != r->spinId) continue;
            MeasureValue* v = ValueOf(r);
            // As with typing, a step starts from the value and unit on screen.
            Adopt(*r, v);
            cdl_PutLineWidthTyped(r->edit, r->units, v, Map(), nm->delta > 0 ? 1 : -1);
            r->shown = r->edit.GetText();
            r->displayed = *v;
            MarkChanged(changeBits_);
            if (r == &width_)
                if (SGlobalPropPage* g = Global()) g->ResetWidth();
            // The page writes the number itself: the control keeps no position of its own.
            ow::SetWindowLongPtr(hwnd_, od::DWLP_MSGRESULT, 1);
            return true;
        }
        if (OnSpin(id, nm->delta)) {
            // A dialog procedure's own return value says just whether the message was handled, so
            // the 1 that refuses the spin's position change goes through DWLP_MSGRESULT.
            ow::SetWindowLongPtr(hwnd_, od::DWLP_MSGRESULT, 1);
            return true;
        }
        return false;
    }
    if (m == ow::WM_PAINT) {
        // Drawn after the page's own paint, over the sample's frame.
        ow::PostMessage(hwnd_, ow::WM_USER + 0x41, 0, 0);
        return false;
    }
    if (m == ow::WM_USER + 0x41) {
        PaintSample();
        PaintExtra();
        return true;
    }
    return false;
}

// Like the other row setters, stores the value even before the page is initialised, for ShowValues
// to display later. It neither marks the page nor calls back to the Global page.
void SToolPage::SetColourRow(uint32_t c) {
    if (!rows_.colour) return;
    colour_ = c;
    if (Initialised()) SelectData(rows_.colour, intptr_t(c));
}
void SToolPage::SetOutlineRow(uint32_t c) {
    if (!rows_.outline) return;
    colour_ = c;
    if (Initialised()) {
        SelectData(rows_.outline, intptr_t(c));
        PaintSample();
    }
}
void SToolPage::SetFillRow(uint32_t c) {
    if (!rows_.fill) return;
    fill_ = c;
    if (Initialised()) {
        SelectData(rows_.fill, intptr_t(c));
        PaintSample();
    }
}
void SToolPage::SetFillKindRow(int32_t k) {
    if (!rows_.fillKind) return;
    fillKind_ = k;
    if (Initialised()) {
        SelectData(rows_.fillKind, k);
        // The selection made above sends no notification, so the page's follow-up is called
        // directly.
        OnFillKindChanged();
        PaintSample();
    }
}
void SToolPage::SetLineStyleRow(int32_t s) {
    if (!rows_.lineStyle) return;
    lineStyle_ = s;
    if (Initialised()) SelectData(rows_.lineStyle, s);
}
void SToolPage::SetWidthRow(const MeasureValue& m) {
    if (!width_.editId) return;
    widthValue_ = m;
    // Text set by the program leaves the edit's modify flag clear, so the EN_CHANGE it raises is
    // dropped in OnCommand and the row is not marked as edited.
    if (Initialised()) ShowMeasure(width_, &widthValue_);
}

} // namespace vx::cdl
