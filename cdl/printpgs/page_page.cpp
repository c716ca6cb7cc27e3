// The Page page: paper and source of the kept device mode, orientation, pages per sheet
// (each choice with its icon) and the four margins, with the page picture.
#include <cstring>

#include "cdl_app.h"
#include "os/controls.h"
#include "os/print.h"
#include "os/resource.h"
#include "print_devmode.h"
#include "print_pages.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/prn_state.h"

namespace vx::cdl {

namespace oc = os::controls;
namespace od = os::dialog;
namespace ow = os::window;
namespace pr = os::print;

namespace {

enum : int32_t {
    kPaper = 1045, kSource = 5059, kPortrait = 5060, kLandscape = 5061, kBestFit = 5062, kDriver = 5063,
    kMinimum = 5064, kOneUp = 5052, kTwoUp = 5053, kFourUp = 5054, kMarginGroup = 1055,
};
// Index i means the same side everywhere: top, bottom, left, right. margin_, margins and
// PS().margins all use this order, so a change here has to be made in Load and Store too.
constexpr int32_t kMarginEdits[4] = {5019, 5013, 5015, 5017};
// Paired by index with kOrientValues. Portrait and landscape must stay first, because
// ShowOrientation enables radios by position for printers that aren't local.
constexpr int32_t kOrientRadios[5] = {kPortrait, kLandscape, kBestFit, kMinimum, kDriver};
constexpr int32_t kOrientValues[5] = {1, 2, 4, 8, 16};
constexpr int32_t kHelp = 1250;

const struct {
    int32_t control, message;
} kTexts[] = {{1075, 3012}, {1087, 673},  {1088, 3084}, {5070, 3015}, {5060, 1287}, {5061, 1259}, {5062, 1236},
              {5064, 1274}, {5063, 1289}, {1090, 3047}, {1091, 3048}, {1092, 405},  {1093, 408},  {5058, 3095},
              {5052, 3092}, {5053, 3093}, {5054, 3094}, {1086, 3072}};

// False when no device mode is kept or it can't be read. Callers then fall back to 0 or keep the
// value they had, and don't look at d.
bool ReadDevMode(pr::DevMode* d) {
    const uint8_t* dm = cdl_DevModeGet();
    return dm && pr::ReadDevModeW(dm, cdl_DevModeSize(), d);
}

} // namespace

// Each id serves twice, as the static's control id and as the icon's resource id, so the two must
// stay equal in the resources. A static whose icon doesn't load is left as it is.
void cdl_ShowLibraryIcons(HWND page, std::initializer_list<int32_t> statics) {
    for (int32_t id : statics)
        if (os::Handle icon = os::resource::LoadIcon(Instance(), uint32_t(id)))
            od::SendDlgItemMessage(page, id, oc::STM_SETICON, uintptr_t(icon), 0);
}

void cdl_ShowFontButtonIcons(HWND page, std::initializer_list<int32_t> buttons) {
    constexpr uint32_t kFontIcon = 544;
    if (os::Handle icon = os::resource::LoadIcon(Instance(), kFontIcon, 16, 16))
        for (int32_t id : buttons) od::SendDlgItemMessage(page, id, oc::BM_SETIMAGE, oc::IMAGE_ICON, intptr_t(icon));
}

// p may be null, and the margins, unit and pages per sheet then keep their present values; state
// must not be null.
void SPagePage::Load(::PrintState* state, CFG_PrintSettings* p) {
    if (p) {
        margins[0] = p->margins.top, margins[1] = p->margins.bottom;
        margins[2] = p->margins.left, margins[3] = p->margins.right;
        marginUnit = p->margins.unit == 1 ? 1 : 2;
        // Any mode but 2 or 4 counts as one page per sheet, so a stored 3 gives 1.
        pagesPerSheet = p->printMode == 2 || p->printMode == 4 ? p->printMode : 1;
    }
    orientation = state->orientationMode;
    pr::DevMode d;
    paperId = ReadDevMode(&d) ? d.paperSize : 0;
    sourceId = ReadDevMode(&d) ? d.defaultSource : 0;
}

bool SPagePage::OnInitDialog() {
    SPropertyPage::OnInitDialog();
    cdl_AttachPagePicture(hwnd_, 1086);
    for (const auto& t : kTexts) cdl_SetDlgItemTextId(hwnd_, t.control, t.message);
    // The orientations (portrait, landscape, best fit, minimum length, as the driver sets)
    // and the pages per sheet.
    cdl_ShowLibraryIcons(hwnd_, {5065, 5066, 5067, 5069, 5068, 5055, 5056, 5057});
    // The edits and the paper box have to be attached before SetValue and FillPapers below use
    // them.
    for (int i = 0; i < 4; ++i) margin_[i].Attach(Item(kMarginEdits[i]));
    paper_.Attach(Item(kPaper));
    marginUnit = cdl_LocaleMarginUnit();
    PS().marginUnit = marginUnit;
    const std::string group = MessageText(3046, 80) + " (" + MessageText(marginUnit == 1 ? 1307 : 1298, 80) + ")";
    od::SetDlgItemText(hwnd_, kMarginGroup, group);
    for (int i = 0; i < 4; ++i) margin_[i].SetValue(margins[i]);
    ShowOrientation();
    FillPapers();
    ShowSource();
    const int32_t radio = pagesPerSheet == 4 ? kFourUp : pagesPerSheet == 2 ? kTwoUp : kOneUp;
    for (int32_t id : std::initializer_list<int32_t>{kOneUp, kTwoUp, kFourUp}) od::CheckDlgButton(hwnd_, id, id == radio ? 1 : 0);
    return true;
}

// Besides setting the radios, this writes the resulting orientation and its preview form back to
// the sheet state, from which the picture is drawn.
void SPagePage::ShowOrientation() {
    const int32_t kind = PS().deviceKind;
    for (int i = 0; i < 5; ++i) {
        // A local printer offers all five choices, a remote one the first two, a service portrait
        // alone.
        const bool on = kind == kKindLocal || (kind == kKindRemote && i < 2) || (kind == kKindService && i == 0);
        ow::EnableWindow(Item(kOrientRadios[i]), on);
    }
    // Printers that aren't local go back to portrait on each call; with a remote one the user can
    // still click landscape afterwards.
    if (kind != kKindLocal) orientation = 1;
    int32_t radio = kPortrait;
    bool known = false;
    for (int i = 0; i < 5; ++i)
        if (orientation == kOrientValues[i]) radio = kOrientRadios[i], known = true;
    // A value that is none of 1, 2, 4, 8 or 16, such as 0 or 3, becomes 1, to match the portrait
    // radio already chosen as the default.
    if (!known) orientation = 1;
    for (int32_t id : kOrientRadios) od::CheckDlgButton(hwnd_, id, id == radio ? 1 : 0);
    PS().orientation = orientation;
    PS().previewOrientation = cdl_PreviewOrientation(orientation);
}

void SPagePage::FillPapers() {
    ow::SendMessage(paper_.Handle(), oc::CB_RESETCONTENT, 0, 0);
    const PrintSheetState& ps = PS();
    for (int32_t i = 0; i < ps.paperCount; ++i) {
        const std::string name = ToUiAnsi(Utf8(ps.paperNames[i]));
        // Of several papers with one name, the first one's id is kept.
        if (paper_.FindExactA(-1, name.c_str()) >= 0) continue;   // the same name once
        // A negative result means the row wasn't added; filling stops and the rows so far stay.
        if (paper_.AddItemA(name.c_str(), ps.paperIds[i]) < 0) break;
    }
    pr::DevMode d;
    paperId = ReadDevMode(&d) ? d.paperSize : 0;
    paper_.SelectByData(paperId);
    cdl_SelectPaperById(paperId);
}

void SPagePage::ShowSource() {
    // Cleared first, so a source id missing from the list leaves the field empty rather than
    // showing the previous name.
    od::SetDlgItemText(hwnd_, kSource, "");
    const PrintSheetState& ps = PS();
    for (int32_t i = 0; i < ps.sourceCount; ++i)
        if (ps.sourceIds[i] == sourceId) od::SetDlgItemTextW(hwnd_, kSource, ps.sourceNames[i]);
}

// Picks up what changed while another page was showing. The flags in the sheet state say what is
// stale, and most are cleared once handled, so the work isn't repeated at the next visit.
bool SPagePage::OnSetActive() {
    PrintSheetState& ps = PS();
    const bool local = ps.deviceKind == kKindLocal;
    ow::EnableWindow(paper_.Handle(), local && ps.paperCount > 0);
    ow::EnableWindow(Item(kSource), local && ps.sourceCount > 0);
    if (ps.paperListChanged) {
        FillPapers();
        ps.paperListChanged = 0;
    }
    if (ps.selectDevModePaper) {
        pr::DevMode d;
        paperId = ReadDevMode(&d) ? d.paperSize : 0;
        paper_.SelectByData(paperId);
        cdl_SelectPaperById(paperId);
        ps.selectDevModePaper = 0;
    }
    if (ps.sourceByPrinter || ps.sourceByDriver) {
        pr::DevMode d;
        // Only a driver change rereads the id from the device mode. After a printer change the
        // same id is looked up again in the source list.
        if (ps.sourceByDriver && ReadDevMode(&d)) sourceId = d.defaultSource;
        ShowSource();
        ps.sourceByPrinter = ps.sourceByDriver = 0;
    }
    if (ps.orientationRefresh || ps.orientationByDriver) {
        ShowOrientation();
        // orientationByDriver stays set on purpose of GetData, which tests it, unless a click on
        // an orientation radio clears it first.
        ps.orientationRefresh = 0;
    }
    const auto* p = static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    if (p && p->tilingOption) {
        const bool din = ps.tile && ps.din;
        // With both tile and din set, the orientation is fixed at best fit (4) and the radios
        // below are locked.
        if (din) orientation = ps.orientation = 4, pagesPerSheet = 1;
        for (int32_t id : kOrientRadios) ow::EnableWindow(Item(id), !din);
        for (int32_t id : std::initializer_list<int32_t>{kOneUp, kTwoUp, kFourUp}) ow::EnableWindow(Item(id), !din);
        for (int32_t id : std::initializer_list<int32_t>{kOneUp, kTwoUp, kFourUp}) od::CheckDlgButton(hwnd_, id, id == kOneUp ? 1 : 0);
        pagesPerSheet = ps.pagesPerSheet = 1;
    }
    return true;
}

// Anything under 0.001, negative numbers included, becomes 0, so 0.0004 is stored as 0. The
// accepted value is written back to the edit and to the sheet state before the picture is redrawn.
void SPagePage::ReadMargin(int32_t i) {
    double v = margin_[i].GetValue(0);
    if (v < 0.001) v = 0;
    margins[i] = v;
    margin_[i].SetValue(v);
    PS().margins[i] = v;
    cdl_RedrawPagePicture(hwnd_, 1086);
}

bool SPagePage::OnCommand(int32_t id, int32_t code) {
    for (int i = 0; i < 4; ++i)
        if (id == kMarginEdits[i]) {
            // Read only when the focus leaves, since ReadMargin rewrites the edit and would
            // disturb a number still being typed.
            if (code == oc::EN_KILLFOCUS) ReadMargin(i);
            return true;
        }
    if (id == kPaper) {
        if (code == oc::CBN_SELCHANGE) {
            paperId = int32_t(paper_.GetSelectedData());
            cdl_SelectPaperById(paperId);
            // The kept device mode must follow the choice, because FillPapers and OnSetActive
            // select the paper from it.
            cdl_DevModeSetField(pr::DM_PAPERSIZE, paperId);
            cdl_RedrawPagePicture(hwnd_, 1086);
        }
        return true;
    }
    if (code != oc::BN_CLICKED) return false;
    if (id == kOneUp || id == kTwoUp || id == kFourUp) {
        for (int32_t r : std::initializer_list<int32_t>{kOneUp, kTwoUp, kFourUp}) od::CheckDlgButton(hwnd_, r, r == id ? 1 : 0);
        pagesPerSheet = PS().pagesPerSheet = id == kOneUp ? 1 : id == kTwoUp ? 2 : 4;
        cdl_RedrawPagePicture(hwnd_, 1086);
        return true;
    }
    for (int i = 0; i < 5; ++i)
        if (id == kOrientRadios[i]) {
            for (int32_t r : kOrientRadios) od::CheckDlgButton(hwnd_, r, r == id ? 1 : 0);
            orientation = PS().orientation = kOrientValues[i];
            // The user's click overrides the driver's orientation; with the flag cleared, GetData
            // reads the radios instead.
            PS().orientationByDriver = 0;
            PS().previewOrientation = cdl_PreviewOrientation(orientation);
            cdl_RedrawPagePicture(hwnd_, 1086);
            return true;
        }
    return false;
}

void SPagePage::OnHelp() { App().WinHelp(kHelp + 0x20000, 1); }

// Collects the controls into the members that Store writes out, so it has to run before Store.
void SPagePage::GetData() {
    PrintSheetState& ps = PS();
    if (ps.orientationByDriver) {
        orientation = ps.deviceKind == kKindLocal ? ps.orientation : 1;
        ps.orientationByDriver = 0;
    } else {
        orientation = 0;
        // The first checked radio in this order wins, as the test for a zero orientation blocks
        // later ones. With none checked the result stays 0.
        for (int32_t v : std::initializer_list<int32_t>{16, 4, 2, 8, 1})
            for (int i = 0; i < 5; ++i)
                if (!orientation && kOrientValues[i] == v && od::IsDlgButtonChecked(hwnd_, kOrientRadios[i])) orientation = v;
    }
    // An edit that still has the focus hasn't sent EN_KILLFOCUS, so all four are read again here.
    for (int i = 0; i < 4; ++i) ReadMargin(i);
    pagesPerSheet = od::IsDlgButtonChecked(hwnd_, kFourUp) ? 4 : od::IsDlgButtonChecked(hwnd_, kTwoUp) ? 2 : 1;
}

// The reverse of Load, with the same index for each side. With a null p only the orientation is
// stored.
void SPagePage::Store(::PrintState* state, CFG_PrintSettings* p) {
    if (p) {
        p->margins.top = margins[0], p->margins.bottom = margins[1];
        p->margins.left = margins[2], p->margins.right = margins[3];
        p->margins.unit = marginUnit;
        p->printMode = pagesPerSheet;
    }
    state->orientationMode = orientation;
}

} // namespace vx::cdl
