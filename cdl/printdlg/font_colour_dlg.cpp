// The font and colour dialog and its two font combo boxes. The dialog keeps its public
// fields current while the user works, so they hold the choice when OK is pressed.
#include "font_colour_dlg.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "cdl_app.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/icon.h"
#include "vx/com.h"
#include "vx/fnt.h"
#include "vx/mpl.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace oc = os::controls;
namespace od = os::dialog;
namespace ow = os::window;

namespace {

enum : int32_t {
    kFaces = 7037, kSize = 1021, kSpin = 1022, kUnits = 5012, kTypes = 7039, kScripts = 7041, kScriptLabel = 3520,
    kSample = 7035, kWhite = 7033, kBlack = 7034, kFirstColour = 7003, kLastColour = 7032, kHelpId = 1254,
};
constexpr int32_t kPercent = 12;
constexpr double kMaxPercent = 20.0;

const struct {
    const char* icon;
    uint32_t colour;
} kPalette[30] = {
    {"IDD_COLOR_BLACK", 0x000000},    {"IDD_COLOR_WHITE", 0xFFFFFF},     {"IDD_COLOR_GRAY", 0xC0C0C0},
    {"IDD_COLOR_RED", 0xFF0000},      {"IDD_COLOR_YELLOW", 0xFFFF00},    {"IDD_COLOR_GREEN", 0x00FF00},
    {"IDD_COLOR_CYAN", 0x00FFFF},     {"IDD_COLOR_BLUE", 0x0000FF},      {"IDD_COLOR_MAGENTA", 0xFF00FF},
    {"IDD_COLOR_GRAYDK", 0x808080},   {"IDD_COLOR_REDDK", 0x800000},     {"IDD_COLOR_YELLOWDK", 0x808000},
    {"IDD_COLOR_GREENDK", 0x008000},  {"IDD_COLOR_CYANDK", 0x008080},    {"IDD_COLOR_BLUEDK", 0x000080},
    {"IDD_COLOR_MAGENTADK", 0x800080}, {"IDD_GRAY_00", 0xEEEEEE},        {"IDD_GRAY_01", 0xDDDDDD},
    {"IDD_GRAY_02", 0xCCCCCC},        {"IDD_GRAY_03", 0xBBBBBB},         {"IDD_GRAY_04", 0xAAAAAA},
    {"IDD_GRAY_05", 0x999999},        {"IDD_GRAY_06", 0x888888},         {"IDD_GRAY_07", 0x777777},
    {"IDD_GRAY_08", 0x666666},        {"IDD_GRAY_09", 0x555555},         {"IDD_GRAY_10", 0x444444},
    {"IDD_GRAY_11", 0x333333},        {"IDD_GRAY_12", 0x222222},         {"IDD_GRAY_13", 0x111111},
};

// The swatch of a palette colour (0xRRGGBB): the colour inside a dark edge, made once and
// kept for the process.
os::Handle Swatch(uint32_t colour, int32_t side) {
    static std::map<std::pair<uint32_t, int32_t>, os::Handle> made;
    os::Handle& icon = made[{colour, side}];
    if (!icon) {
        os::icon::Image im;
        im.width = im.height = side;
        im.bitCount = 32;
        im.colour.resize(size_t(side) * size_t(side));
        im.mask.assign(im.colour.size(), 0);
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                im.colour[size_t(y) * size_t(side) + size_t(x)] =
                    x == 0 || y == 0 || x == side - 1 || y == side - 1 ? 0x404040u : colour;
        icon = os::icon::CreateIconFromImage(im);
    }
    return icon;
}

// The colour an icon name of the palette stands for (black for any other name).
uint32_t ColourOfIcon(const char* name) {
    for (const auto& p : kPalette)
        if (std::strcmp(p.icon, name) == 0) return p.colour;
    return 0;
}

std::string ComboText(const SComboBox& combo) {
    char text[256] = {};
    combo.GetTextA(text, int32_t(sizeof text));
    return text;
}

} // namespace

const char* SFontColourDlg::IconOfColour(uint32_t colour) {
    for (const auto& p : kPalette)
        if (p.colour == colour) return p.icon;
    return "IDD_COLOR_BLACK";
}

bool SFontColourDlg::PaletteColour(int32_t button, uint32_t* colour) {
    if (button == kWhite) return *colour = 0xFFFFFF, true;
    if (button == kBlack) return *colour = 0x000000, true;
    if (button < kFirstColour || button > kLastColour) return false;
    *colour = kPalette[button - kFirstColour].colour;
    return true;
}

MeasureValue SFontColourDlg::ChangeUnit(const MeasureValue& size, int32_t unit, double base) {
    MeasureValue m = size;
    if (m.unit == kPercent) m = MeasureValue{3, m.value / 100.0 * base * 0.1};
    if (unit != kPercent) {
        MeasureValue out{unit, 0};
        MPL_XlatMEAStoMEAS(&m, &out, nullptr);
        return out;
    }
    const double tenths = cdl_MeasureToTenthMM(m.value, m.unit);
    double pct = base > 0 ? tenths / base * 100.0 : 0.0;
    if (pct > kMaxPercent) pct = kMaxPercent;
    pct = double(int64_t(pct * 10.0 + 0.5)) / 10.0;   // shown with one decimal
    return MeasureValue{kPercent, pct};
}

bool SFontColourDlg::OnInitDialog() {
    SDialog::OnInitDialog();
    SetTitleId(3063);
    for (auto [id, msg] : {std::pair{7001, 3063}, {9019, 3545}, {3520, 3546}, {7040, 540}, {5022, 3065}, {5021, 3064},
                           {1, 377}, {2, 151}, {9, 314}})
        cdl_SetDlgItemTextId(hwnd_, id, msg);
    const bool palette = (flags & 0x2) != 0;
    if (!palette)
        for (int32_t id : std::initializer_list<int32_t>{7040, 5021, 5022, kWhite, kBlack})
            ow::EnableWindow(Item(id), false);
    for (int32_t id = kFirstColour; id <= kLastColour; ++id) ow::EnableWindow(Item(id), palette);
    if (palette) {
        for (int32_t id = kFirstColour; id <= kLastColour; ++id)
            ow::SendMessage(Item(id), oc::BM_SETIMAGE, oc::IMAGE_ICON, intptr_t(Swatch(kPalette[id - kFirstColour].colour, 16)));
        ow::SendMessage(Item(kWhite), oc::BM_SETIMAGE, oc::IMAGE_ICON, intptr_t(Swatch(0xFFFFFF, 16)));
        ow::SendMessage(Item(kBlack), oc::BM_SETIMAGE, oc::IMAGE_ICON, intptr_t(Swatch(0x000000, 16)));
    }
    COM_SetDialogId(kHelpId);
    if (!COM_HelpIDExists(kHelpId)) {
        ow::ShowWindow(Item(9), ow::SW_HIDE);
        ow::EnableWindow(Item(9), false);
    }
    static const uint16_t buttons[] = {9, 2, 1, 0};
    cdl_PackButtonsRight(hwnd_, buttons);
    faces_.Attach(Item(kFaces));
    types_.Attach(Item(kTypes));
    scripts_.Attach(Item(kScripts));
    units_.Attach(Item(kUnits));
    sizeEdit_.Attach(Item(kSize));
    ow::SendMessage(Item(kSpin), oc::UDM_SETRANGE, 0, intptr_t((0 << 16) | 100));
    units_.Fill(unitsMask);
    types_.Fill();
    // the face, its type and the script named in its suffix
    std::string name = cdl_ToAnsi(face);
    int32_t type = 0;
    if (FNT_GetFontType(name.c_str(), 1, &type) == 0 || [&] {
            const size_t lt = name.find(" <");
            return lt != std::string::npos && FNT_GetFontType(name.substr(0, lt).c_str(), 1, &type) == 0;
        }()) {
        fontType = type;
        script = 1;
        const size_t lt = name.find('<');
        if (lt != std::string::npos) {
            uint8_t cs = 0;
            if (FNT_FontGetCharsetFromFontName(type, &cs, name.c_str(), 0)) script = cs;
            name = name.substr(0, lt > 0 ? lt - 1 : 0);
        }
        if (type == 1 && script == 1) script = 0;
    } else {
        name = "Times New Roman";
        script = 0;
    }
    cdl_CopyToWide(face, name.c_str());
    // the controls from the fields
    ShowSize();
    faces_.SelectName(face);
    if (const char* typeName = FNT_InfoQueryFontTypeName(fontType)) types_.SelectNameA(typeName);
    fontType = -1;
    LineUp();
    ShowSample();
    return true;
}

void SFontColourDlg::ShowSample() {
    const char* icon = IconOfColour(colour);
    od::SetDlgItemText(hwnd_, kSample, icon);
    ow::SendMessage(Item(kSample), oc::STM_SETICON, uintptr_t(Swatch(ColourOfIcon(icon), 32)), 0);
}

void SFontColourDlg::ShowSize() {
    units_.SelectByData(size.unit);
    if (size.unit == kPercent) sizeEdit_.SetValuePrec(size.value, 1);
    else cdl_PutMeasure(sizeEdit_, units_, &size, nullptr);
    shownUnit_ = size.unit;
}

void SFontColourDlg::ReadSize() {
    if (size.unit == kPercent) {
        double v = sizeEdit_.GetValue(0);
        if (v > kMaxPercent) v = kMaxPercent;
        size.value = v;
        sizeEdit_.SetValuePrec(v, 1);
    } else {
        cdl_GetLineWidthTyped(sizeEdit_, &size, nullptr);
    }
}

void SFontColourDlg::LineUp() {
    const std::string typeText = ComboText(types_);
    const int32_t type = typeText.empty() ? fontType : FNT_InfoQueryFontTypeFromName(typeText.c_str());
    int32_t newScript = script;
    const std::string scriptText = ComboText(scripts_);
    uint8_t cs = 0;
    if (!scriptText.empty() && FNT_FontGetCharsetFromFontName(type, &cs, ("x <" + scriptText + ">").c_str(), 0))
        newScript = cs;
    else if (type == 1 && script == 1)
        newScript = 0;
    if (type != fontType) {
        scripts_.Send(oc::CB_RESETCONTENT);
        const bool none = scripts_.Fill(type) != 0;
        if (none) {
            newScript = 1;
        } else if (const char* s = FNT_FontQueryScriptName(type, uint8_t(newScript))) {
            scripts_.SelectNameA(s);
        }
        ow::EnableWindow(scripts_.Handle(), !none);
        ow::EnableWindow(Item(kScriptLabel), !none);
    }
    if (type != fontType || newScript != script) {
        fontType = type;
        script = newScript;
        const std::string keep = ComboText(faces_).empty() ? cdl_ToAnsi(face) : ComboText(faces_);
        faces_.Send(oc::CB_RESETCONTENT);
        faces_.Fill(fontType, script);
        const intptr_t at = faces_.FindExactA(-1, keep.c_str());
        faces_.Send(oc::CB_SETCURSEL, uintptr_t(at >= 0 ? at : 0));
    }
    const std::string f = ComboText(faces_);
    if (!f.empty()) cdl_CopyToWide(face, f.c_str());
}

bool SFontColourDlg::OnCommand(int32_t id, int32_t code) {
    uint32_t c = 0;
    if (code == oc::BN_CLICKED && PaletteColour(id, &c)) {
        colour = c;
        ShowSample();
        return true;
    }
    switch (id) {
    case kFaces:
    case kTypes:
    case kScripts:
        if (code == oc::CBN_SELCHANGE) LineUp();
        return true;
    case kSize:
        if (code == oc::EN_SETFOCUS && (size.unit == kUnassigned || size.unit == kMultiple)) {
            cdl_PutMeasureDefault(sizeEdit_, units_, &size, nullptr);
        } else if (code == oc::EN_KILLFOCUS && sizeEdit_.Send(oc::EM_GETMODIFY)) {
            ReadSize();
        }
        return true;
    case kUnits:
        if (code == oc::CBN_SELCHANGE) {
            const intptr_t unit = units_.GetSelectedData();
            if (unit < 0) return true;
            size = ChangeUnit(size, int32_t(unit), baseLength);
            ShowSize();
        }
        return true;
    case 9:
        COM_CallHelp(COM_GetFrameWnd(), 1, kHelpId);
        return true;
    default: return SDialog::OnCommand(id, code);
    }
}

bool SFontColourDlg::OnMessage(uint32_t m, uintptr_t, intptr_t lp, intptr_t* result) {
    if (m != ow::WM_NOTIFY || !lp) return false;
    const auto* n = reinterpret_cast<const oc::NmUpDown*>(lp);
    if (n->hdr.code != oc::UDN_DELTAPOS || ow::GetDlgCtrlID(n->hdr.from) != kSpin) return false;
    if (size.unit == kPercent && size.value >= kMaxPercent) {
        size.value = kMaxPercent;
        sizeEdit_.SetValuePrec(size.value, 1);
    } else if (size.unit == kPercent) {
        size.value = std::min(kMaxPercent, std::max(0.0, size.value - n->delta));
        sizeEdit_.SetValuePrec(size.value, 1);
    } else {
        cdl_PutLineWidth(sizeEdit_, units_, &size, nullptr, n->delta < 0 ? 1 : -1);
    }
    *result = 1;
    return true;
}

} // namespace vx::cdl
