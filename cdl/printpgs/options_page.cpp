// The Options page: tiling in the classic or the DIN 19052 Part 4 layout, print as raster,
// colour mode with lightness or threshold, minimum line width, annotations, hotspots, small
// buffers, the pen mask file and colour management with the printer profile list.
#include <cstring>
#include <string>

#include "cdl_app.h"
#include "os/controls.h"
#include "print_pages.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/dlg.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/prn_state.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace oc = os::controls;
namespace od = os::dialog;
namespace ow = os::window;

namespace {

enum : int32_t {
    kTile = 1060, kCentre = 1061, kDinTile = 9186, kDinRadio = 9183, kDefaultRadio = 9182, kDinCentre = 9187,
    kDocName = 9185, kRaster = 1062, kColourMode = 5172, kLightGroup = 5396, kSlider = 1056, kLight = 1080,
    kDark = 1081, kMask = 5176, kBrowse = 5044, kAnnot = 5170, kHot = 5171, kSmall = 5169, kWidthOn = 5045,
    kWidth = 5011, kUnits = 5026, kCmGroup = 10114, kCmOn = 10113, kCmLabel = 10117, kProfiles = 10115,
    kAddProfile = 10116,
};
constexpr int32_t kHelp = 1251, kInvalidProfile = 3692;

// The profile records of the colour-management service.
struct ProfileRecord {
    int32_t isDefault;
    char path[260];
    char description[60];
    ProfileRecord* next;
};

const struct {
    int32_t control, message;
} kTexts[] = {{1060, 441}, {1061, 425}, {9186, 441}, {9183, 3726}, {9182, 1028}, {9187, 425}, {5363, 3750},
              {1062, 433}, {5396, 2772}, {1080, 2773}, {1081, 2774}, {5076, 3137}, {5044, 2965}, {5361, 3218},
              {5362, 3226}, {5169, 3213}, {5045, 3049}, {1049, 3072}};

bool IsChecked(HWND d, int32_t id) { return od::IsDlgButtonChecked(d, id) != 0; }
void CheckId(HWND d, int32_t id, bool on) { od::CheckDlgButton(d, id, on ? 1 : 0); }
void EnableId(HWND d, int32_t id, bool on) { ow::EnableWindow(ow::GetDlgItem(d, id), on); }
void ShowId(HWND d, int32_t id, bool on) { ow::ShowWindow(ow::GetDlgItem(d, id), on ? ow::SW_SHOWNORMAL : ow::SW_HIDE); }

std::string FolderOf(const std::string& path) {
    const size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

} // namespace

SOptionsPage::SOptionsPage() : SPropertyPage(310, 3088, 0) {
    cmAvailable = PIL_IsColorMgtAvailable() == 1 ? 1 : 0;
    cmOn = 0;
    if (!cmAvailable) return;
    ProfileRecord* own = nullptr;
    ProfileRecord** tail = &own;
    for (int32_t kind : std::initializer_list<int32_t>{0, 1}) {
        ProfileRecord* list = nullptr;
        if (PIL_GetProfileListFromColorDir(&list, kind) < 0) continue;
        for (ProfileRecord* r = list; r; r = r->next) {
            auto* copy = static_cast<ProfileRecord*>(RMM_Calloc(1, sizeof(ProfileRecord)));
            if (!copy) break;
            *copy = *r;
            copy->next = nullptr;
            *tail = copy;
            tail = &copy->next;
        }
        if (list) PIL_DestroyProfilesList(list);
    }
    profiles = own;
}

SOptionsPage::~SOptionsPage() {
    if (profiles) PIL_DestroyProfilesList(profiles);
}

void SOptionsPage::Load(::PrintState* state, CFG_PrintSettings* p) {
    PrintSheetState& ps = PS();
    tile = ps.tile = state->tile ? 1 : 0;
    din = state->largeFormatTiling ? 1 : 0;
    centre = ps.centre = state->centre ? 1 : 0;
    raster = state->merge ? 1 : 0;
    colourMode = state->colourMode >= 0 && state->colourMode <= 4 ? state->colourMode : 1;
    lightness = state->ditherValue;
    threshold = state->thresholdValue;
    cmOn = state->colourManagement ? 1 : 0;
    auto* page = state->window ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(state->window, ISL_WINPROP_PAGE)) : nullptr;
    notThreeD = page && ISL_Is3D(page) ? 0 : 1;
    if (!notThreeD) raster = colourMode = 0;
    documentName[0] = 0;
    if (!p) return;
    minWidthOn = p->minVectorWidthFlag ? 1 : 0;
    minWidth = MeasureValue{p->minVectorWidth.unit, p->minVectorWidth.value};
    cdl_CopyToWide(maskFile, p->penMaskTable);
    smallBuffer = p->useSmallBuffer ? 1 : 0;
    annotations = p->annotations;
    hotspots = p->hotspots;
    cdl_CopyToWide(profile, p->selectedColorProfile);
    dinLayout = p->tilingOption ? 1 : 0;
}

bool SOptionsPage::DocNameAllowed() const { return COM_GetActiveDocwin() != nullptr; }

bool SOptionsPage::OnInitDialog() {
    SPropertyPage::OnInitDialog();
    cdl_AttachPagePicture(hwnd_, 1049);
    cdl_ShowLibraryIcons(hwnd_, {5071, 5072});   // tile, centre
    for (const auto& t : kTexts) cdl_SetDlgItemTextId(hwnd_, t.control, t.message);
    if (cmAvailable) {
        cdl_SetDlgItemTextId(hwnd_, kCmOn, 3677);
        cdl_SetDlgItemTextId(hwnd_, kCmLabel, 3780);
        cdl_SetDlgItemTextId(hwnd_, kAddProfile, 785);
    } else {
        for (int32_t id : std::initializer_list<int32_t>{kCmGroup, kCmOn, kCmLabel, kProfiles, kAddProfile}) ShowId(hwnd_, id, false);
    }
    for (int32_t id : std::initializer_list<int32_t>{1063, 1064, 1065, 1057, 1082, 1083, 5173, 5075, 5397}) ShowId(hwnd_, id, false);
    width_.Attach(Item(kWidth));
    units_.Attach(Item(kUnits));
    colour_.Attach(Item(kColourMode));
    annot_.Attach(Item(kAnnot));
    hot_.Attach(Item(kHot));
    profiles_.Attach(Item(kProfiles));
    slider_ = Item(kSlider);
    colour_.AddStringId(3377, 0);
    colour_.AddStringId(3376, 1);
    colour_.AddStringId(3375, 2);
    if (SEL_OS_GetPlatform() >= 4) colour_.AddStringId(3394, 3);
    colour_.AddStringId(2781, 4);
    for (auto [data, msg] : {std::pair{4, 3223}, {2, 3220}, {3, 3222}, {1, 3227}}) annot_.AddStringId(msg, data);
    for (auto [data, msg] : {std::pair{4, 3223}, {5, 3228}, {1, 3227}}) hot_.AddStringId(msg, data);
    if (cmAvailable) PrepareProfiles();
    ow::SendMessage(slider_, oc::TBM_SETRANGE, 1, intptr_t(0 | (256 << 16)));
    ow::SendMessage(slider_, oc::TBM_SETPOS, 1, 128);
    units_.Fill(31);
    const bool dinShown = dinLayout != 0;
    CheckId(hwnd_, dinShown ? kDinTile : kTile, tile);
    CheckId(hwnd_, dinShown ? kDinCentre : kCentre, centre);
    CheckId(hwnd_, kRaster, raster);
    CheckId(hwnd_, kWidthOn, minWidthOn);
    cdl_PutMeasure(width_, units_, &minWidth, nullptr);
    EnableId(hwnd_, kWidth, minWidthOn);
    EnableId(hwnd_, kUnits, minWidthOn);
    od::SetDlgItemTextW(hwnd_, kMask, maskFile);
    CheckId(hwnd_, kSmall, smallBuffer);
    colour_.SelectByData(colourMode);
    annot_.SelectByData(annotations);
    hot_.SelectByData(hotspots);
    ShowSlider();
    for (int32_t id : std::initializer_list<int32_t>{kRaster, kColourMode, kLightGroup, kLight, kDark, kSlider}) EnableId(hwnd_, id, notThreeD != 0);
    if (notThreeD) ColourModeChanged();
    CheckId(hwnd_, kCmOn, cmOn);
    EnableId(hwnd_, kProfiles, cmOn);
    EnableId(hwnd_, kAddProfile, cmOn);
    if (!CFG_UIconfigured(1072)) cdl_DisableItem(hwnd_, 5361), cdl_DisableItem(hwnd_, kAnnot);
    if (!CFG_UIconfigured(1073)) cdl_DisableItem(hwnd_, 5362), cdl_DisableItem(hwnd_, kHot);
    Layout();
    return true;
}

void SOptionsPage::ShowSlider() {
    const int32_t pos = colourMode == 1 ? threshold : SliderFromLightness(lightness);
    ow::SendMessage(slider_, oc::TBM_SETPOS, 1, pos);
}

void SOptionsPage::ColourModeChanged() {
    const bool on = colourMode >= 1 && colourMode <= 4;
    for (int32_t id : std::initializer_list<int32_t>{kLightGroup, kSlider, kLight, kDark}) EnableId(hwnd_, id, on);
    ShowSlider();
}

void SOptionsPage::Layout() {
    const bool din = dinLayout != 0;
    for (int32_t id : std::initializer_list<int32_t>{kTile, kCentre, 5071, 5072}) ShowId(hwnd_, id, !din);
    for (int32_t id : std::initializer_list<int32_t>{9188, kDinTile, kDefaultRadio, kDinRadio, kDinCentre, 5363, kDocName}) ShowId(hwnd_, id, din);
    if (!din) return;
    // the DIN group takes the width; the raster group moves to the hidden places below
    const int32_t from[] = {5074, kRaster, kColourMode, kLightGroup, kSlider, kLight, kDark};
    const int32_t to[] = {5075, 1065, 5173, 5397, 1057, 1082, 1083};
    for (size_t i = 0; i < 7; ++i) {
        ow::Rect r;
        ow::GetWindowRect(Item(to[i]), &r);
        ow::Point tl{r.left, r.top};
        ow::ScreenToClient(hwnd_, &tl);
        ow::MoveWindow(Item(from[i]), tl.x, tl.y, r.right - r.left, r.bottom - r.top, true);
    }
    if (IsChecked(hwnd_, kDinTile)) {
        CheckId(hwnd_, kDinCentre, false);
        EnableId(hwnd_, kDefaultRadio, true);
        EnableId(hwnd_, kDinRadio, true);
        const bool dinOn = PS().din == 1 && din;
        CheckId(hwnd_, kDinRadio, dinOn && this->din);
        if (dinOn && this->din) {
            CheckId(hwnd_, kDefaultRadio, false);
            EnableId(hwnd_, kDocName, DocNameAllowed());
        } else {
            EnableId(hwnd_, kDinRadio, PS().scaleMode == 2);
            CheckId(hwnd_, kDefaultRadio, true);
            EnableId(hwnd_, kDocName, false);
        }
    }
}

void SOptionsPage::ClassicTileRules() {
    const int32_t s = PS().scaleMode;
    const bool allowed = s == 2 || s == 8 || s == 16 || s == 32 || s == 64;
    if (!allowed) {
        CheckId(hwnd_, kTile, false);
        EnableId(hwnd_, kTile, false);
        EnableId(hwnd_, kCentre, true);
        tile = PS().tile = 0;
        return;
    }
    EnableId(hwnd_, kTile, true);
    const bool on = IsChecked(hwnd_, kTile);
    if (on) CheckId(hwnd_, kCentre, false);
    EnableId(hwnd_, kCentre, !on);
    tile = PS().tile = on;
    if (on) centre = PS().centre = 0;
}

void SOptionsPage::DinActivation() {
    const int32_t s = PS().scaleMode;
    const bool tiling = IsChecked(hwnd_, kDinTile);
    if (s == 2) {
        EnableId(hwnd_, kDinTile, true);
        EnableId(hwnd_, kDinRadio, tiling);
        EnableId(hwnd_, kDefaultRadio, tiling);
        EnableId(hwnd_, kDocName, tiling && PS().din == 1 && DocNameAllowed());
    } else if (s == 1 || s == 4) {
        EnableId(hwnd_, kDinRadio, false);
        EnableId(hwnd_, kDocName, false);
        CheckId(hwnd_, kDinTile, false);
        EnableId(hwnd_, kDinTile, false);
        EnableId(hwnd_, kDinCentre, true);
        EnableId(hwnd_, kDefaultRadio, false);
        tile = PS().tile = 0;
    } else {
        EnableId(hwnd_, kDinRadio, false);
        EnableId(hwnd_, kDocName, false);
        EnableId(hwnd_, kDinTile, true);
        EnableId(hwnd_, kDefaultRadio, true);
    }
}

void SOptionsPage::DinCommand(int32_t id) {
    PrintSheetState& ps = PS();
    switch (id) {
    case kDinTile:
        // the click has toggled the box: its new state says which rule runs
        if (!IsChecked(hwnd_, kDinTile)) {
            EnableId(hwnd_, kDefaultRadio, false);
            EnableId(hwnd_, kDinRadio, false);
            EnableId(hwnd_, kDocName, false);
            tile = ps.tile = 0;
        } else {
            CheckId(hwnd_, kDinCentre, false);
            EnableId(hwnd_, kDefaultRadio, true);
            EnableId(hwnd_, kDinRadio, true);
            if (ps.din == 1) {
                CheckId(hwnd_, kDinRadio, true);
                CheckId(hwnd_, kDefaultRadio, false);
                EnableId(hwnd_, kDocName, DocNameAllowed());
            } else {
                EnableId(hwnd_, kDinRadio, ps.scaleMode == 2);
                CheckId(hwnd_, kDefaultRadio, true);
                CheckId(hwnd_, kDinRadio, false);
                EnableId(hwnd_, kDocName, false);
            }
            tile = ps.tile = 1;
            centre = ps.centre = 0;
        }
        break;
    case kDinRadio:
        CheckId(hwnd_, kDinRadio, true);
        CheckId(hwnd_, kDefaultRadio, false);
        EnableId(hwnd_, kDocName, DocNameAllowed());
        ps.din = 1, din = 1, tile = ps.tile = 1;
        break;
    case kDefaultRadio:
        CheckId(hwnd_, kDefaultRadio, true);
        CheckId(hwnd_, kDinRadio, false);
        EnableId(hwnd_, kDocName, false);
        ps.din = 0, din = 0, tile = ps.tile = 1;
        break;
    case kDinCentre:
        if (IsChecked(hwnd_, kDinCentre)) {
            CheckId(hwnd_, kDinTile, false);
            EnableId(hwnd_, kDinRadio, false);
            EnableId(hwnd_, kDefaultRadio, false);
            EnableId(hwnd_, kDocName, false);
            tile = ps.tile = 0;
            centre = ps.centre = 1;
        }
        break;
    default: break;
    }
}

bool SOptionsPage::OnSetActive() {
    if (dinLayout) DinActivation();
    else ClassicTileRules();
    return true;
}

void SOptionsPage::PrepareProfiles() {
    auto* p = static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    auto** list = reinterpret_cast<ProfileRecord**>(&profiles);
    auto addValid = [&](const char* path) -> int32_t {
        if (!path || !*path) return -1;
        for (int32_t kind : std::initializer_list<int32_t>{0, 1}) {
            int32_t valid = 0;
            void* h = PIL_IsValidProfile(path, kind, &valid);
            if (valid) {
                PIL_AddProfileToList(list, path, h);
                if (h) PIL_CloseColorProfile(h);
                return kind;
            }
        }
        return -1;
    };
    if (p) addValid(p->loadedColorProfile);
    const std::string chosen = cdl_ToAnsi(profile);
    const int32_t kind = addValid(chosen.c_str());
    if (kind >= 0) PIL_SetDefaultProfile(list, chosen.c_str(), kind);
    ow::SendMessage(profiles_.Handle(), oc::CB_RESETCONTENT, 0, 0);
    for (ProfileRecord* r = *list; r; r = r->next) profiles_.AddItemA(r->description, 0);
    char path[260] = {}, description[60] = {};
    if (*list && PIL_GetDefaultProfile(*list, path, description) >= 0 && description[0]) {
        const intptr_t at = profiles_.FindExactA(-1, description);
        if (at >= 0) ow::SendMessage(profiles_.Handle(), oc::CB_SETCURSEL, uintptr_t(at), 0);
    }
    if (profiles_.Count() == 0) {
        profiles_.AddStringA("No color profile found");
        profiles_.AddStringA("");
        ow::SendMessage(profiles_.Handle(), oc::CB_SETCURSEL, 0, 0);
    }
    profiles_.FitDropWidth();
}

void SOptionsPage::AddProfile() {
    DLG_OpenRequest request{};
    request.one = 1, request.title = 3679, request.help = 1, request.dialogId = 1284;
    char** names = nullptr;
    if (DLG_OpenDialog(&names, &request) != 0 || !names) return;
    const std::string path = names[0] ? names[0] : "";
    for (char** n = names; *n; ++n) RMM_Free(*n);
    RMM_Free(names);
    if (path.empty()) return;
    auto** list = reinterpret_cast<ProfileRecord**>(&profiles);
    for (int32_t kind : std::initializer_list<int32_t>{0, 1}) {
        int32_t valid = 0;
        void* h = PIL_IsValidProfile(path.c_str(), kind, &valid);
        if (!valid) continue;
        PIL_AddProfileToList(list, path.c_str(), h);
        if (h) PIL_CloseColorProfile(h);
        PIL_SetDefaultProfile(list, path.c_str(), kind);
        ow::SendMessage(profiles_.Handle(), oc::CB_RESETCONTENT, 0, 0);
        for (ProfileRecord* r = *list; r; r = r->next) profiles_.AddItemA(r->description, 0);
        ow::SendMessage(profiles_.Handle(), oc::CB_SETCURSEL, uintptr_t(profiles_.Count() - 1), 0);
        if (auto* p = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0)))
            snprintf(p->loadedColorProfile, sizeof p->loadedColorProfile, "%s", path.c_str());
        return;
    }
    MSG_DispError_Named(0, 0, kInvalidProfile, 0, 0, "cdl/printpgs", __LINE__);
}

bool SOptionsPage::OnCommand(int32_t id, int32_t code) {
    switch (id) {
    case kColourMode:
        if (code == oc::CBN_SELCHANGE) {
            colourMode = int32_t(colour_.GetSelectedData());
            ColourModeChanged();
        }
        return true;
    case kWidth:
        if (code == oc::EN_SETFOCUS && (minWidth.unit == kUnassigned || minWidth.unit == kMultiple))
            cdl_PutMeasureDefault(width_, units_, &minWidth, nullptr);
        if (code == oc::EN_KILLFOCUS && ow::SendMessage(width_.Handle(), oc::EM_GETMODIFY, 0, 0)) {
            cdl_GetLineWidthTyped(width_, &minWidth, nullptr);
            if (!cdl_ClampMeasureMax(&minWidth, 1.0, 2)) cdl_PutMeasure(width_, units_, &minWidth, nullptr);
        }
        return true;
    case kUnits:
        if (code == oc::CBN_SELCHANGE) cdl_PutMeasureEx(width_, units_, &minWidth, nullptr);
        return true;
    case kWidthOn:
        if (code == oc::BN_CLICKED) {
            minWidthOn = IsChecked(hwnd_, kWidthOn);
            EnableId(hwnd_, kWidth, minWidthOn);
            EnableId(hwnd_, kUnits, minWidthOn);
        }
        return true;
    case kTile:
        if (code == oc::BN_CLICKED) ClassicTileRules();
        return true;
    case kCentre:
        if (code == oc::BN_CLICKED) centre = PS().centre = IsChecked(hwnd_, kCentre);
        return true;
    case kDinTile:
    case kDinRadio:
    case kDefaultRadio:
    case kDinCentre:
        if (code == oc::BN_CLICKED) DinCommand(id);
        return true;
    case kBrowse:
        if (code == oc::BN_CLICKED) {
            DLG_OpenRequest request{};
            request.one = 1, request.title = 3137, request.help = 1, request.dialogId = 1270;
            char** names = nullptr;
            if (DLG_OpenDialog(&names, &request) == 0 && names) {
                if (names[0]) od::SetDlgItemText(hwnd_, kMask, FromUiAnsi(names[0]));
                for (char** n = names; *n; ++n) RMM_Free(*n);
                RMM_Free(names);
            }
        }
        return true;
    case kCmOn:
        if (code == oc::BN_CLICKED) {
            EnableId(hwnd_, kProfiles, IsChecked(hwnd_, kCmOn));
            EnableId(hwnd_, kAddProfile, IsChecked(hwnd_, kCmOn));
        }
        return true;
    case kAddProfile:
        if (code == oc::BN_CLICKED) AddProfile();
        return true;
    case kProfiles:
        if (code == oc::CBN_SELCHANGE) SetModified(true);
        return true;
    default: return false;
    }
}

bool SOptionsPage::OnMessage(uint32_t m, uintptr_t, intptr_t lp, intptr_t*) {
    if (m == ow::WM_HSCROLL && lp && HWND(lp) == slider_) {
        const int32_t pos = int32_t(ow::SendMessage(slider_, oc::TBM_GETPOS, 0, 0));
        if (colourMode == 1) threshold = ThresholdFromSlider(pos);
        else if (colourMode >= 2 && colourMode <= 4) lightness = LightnessFromSlider(pos);
        return true;
    }
    return false;
}

void SOptionsPage::OnHelp() { App().WinHelp(kHelp + 0x20000, 1); }

void SOptionsPage::GetData() {
    if (dinLayout) {
        if (ow::IsWindowEnabled(Item(kDocName)))
            od::GetDlgItemTextW(hwnd_, kDocName, documentName, int32_t(sizeof documentName / sizeof *documentName));
        tile = IsChecked(hwnd_, kDinTile);
        if (tile && ow::IsWindowEnabled(Item(kDinRadio))) din = IsChecked(hwnd_, kDinRadio);
        centre = IsChecked(hwnd_, kDinCentre);
    } else {
        tile = IsChecked(hwnd_, kTile);
        centre = IsChecked(hwnd_, kCentre);
    }
    raster = IsChecked(hwnd_, kRaster);
    minWidthOn = IsChecked(hwnd_, kWidthOn);
    od::GetDlgItemTextW(hwnd_, kMask, maskFile, int32_t(sizeof maskFile / sizeof *maskFile));
    smallBuffer = IsChecked(hwnd_, kSmall);
    if (const intptr_t v = colour_.GetSelectedData(); v >= 0) colourMode = int32_t(v);
    if (const intptr_t v = annot_.GetSelectedData(); v >= 0) annotations = int32_t(v);
    if (const intptr_t v = hot_.GetSelectedData(); v >= 0) hotspots = int32_t(v);
    const int32_t pos = int32_t(ow::SendMessage(slider_, oc::TBM_GETPOS, 0, 0));
    if (colourMode == 1) threshold = ThresholdFromSlider(pos);
    else if (colourMode >= 2 && colourMode <= 4) lightness = LightnessFromSlider(pos);
    if (cmAvailable) {
        cmOn = IsChecked(hwnd_, kCmOn);
        char path[260] = {};
        const intptr_t at = ow::SendMessage(profiles_.Handle(), oc::CB_GETCURSEL, 0, 0);
        auto** list = reinterpret_cast<ProfileRecord**>(&profiles);
        if (at >= 0 && *list && PIL_GetProfileFromIndex(list, int32_t(at), path, nullptr) >= 0)
            cdl_CopyToWide(profile, path);
    }
}

void SOptionsPage::Store(::PrintState* state, CFG_PrintSettings* p) {
    state->tile = tile;
    state->largeFormatTiling = din ? 1 : 0;
    state->centre = centre;
    state->merge = notThreeD ? raster : 0;
    state->colourMode = notThreeD ? colourMode : 0;
    state->ditherValue = lightness;
    state->thresholdValue = threshold;
    // the state's field is shorter than the page's: cut, terminated
    cdl_CopyToAnsi(state->documentName, documentName);
    if (p) {
        p->minVectorWidthFlag = minWidthOn;
        p->minVectorWidth.unit = minWidth.unit;
        p->minVectorWidth.value = minWidth.value;
        cdl_CopyToAnsi(p->penMaskTable, maskFile);
        p->useSmallBuffer = smallBuffer;
        p->annotations = annotations;
        p->hotspots = hotspots;
    }
    if (!cmAvailable) return;
    state->colourManagement = cmOn;
    const std::string chosen = cdl_ToAnsi(profile);
    if (chosen.empty()) return;
    snprintf(state->colourProfile, sizeof state->colourProfile, "%s", chosen.c_str());
    char dir[260] = {};
    PIL_GetColorDirectory(dir);
    if (p && FolderOf(chosen) != dir)
        snprintf(p->loadedColorProfile, sizeof p->loadedColorProfile, "%s", chosen.c_str());
}

} // namespace vx::cdl
