// The font, field-code and text routines of the banner and watermark dialogs.
#include "stamp_text.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dlg_fields.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/msg.h"

namespace vx::dlg::stamp {

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

constexpr int32_t kSystemType = 1;
constexpr int32_t kDefaultCharset = 1;
constexpr int32_t kFaceChars = 80;

std::string ComboText(VXHANDLE d, int32_t combo) {
    const intptr_t sel = od::SendDlgItemMessage(d, combo, oc::CB_GETCURSEL, 0, 0);
    if (sel < 0) return od::GetDlgItemText(d, combo);
    char text[256] = {};
    const intptr_t n = od::SendDlgItemMessage(d, combo, oc::CB_GETLBTEXTLEN, uintptr_t(sel), 0);
    if (n < 0 || n >= intptr_t(sizeof text)) return {};
    od::SendDlgItemMessage(d, combo, oc::CB_GETLBTEXT, uintptr_t(sel), intptr_t(text));
    return text;
}

void SelectExact(VXHANDLE d, int32_t combo, const std::string& text) {
    intptr_t i = od::SendDlgItemMessage(d, combo, oc::CB_FINDSTRINGEXACT, uintptr_t(-1), intptr_t(text.c_str()));
    od::SendDlgItemMessage(d, combo, oc::CB_SETCURSEL, uintptr_t(i < 0 ? 0 : i), 0);
}

void AddAndSelect(VXHANDLE d, int32_t combo, const std::string& text) {
    intptr_t i = od::SendDlgItemMessage(d, combo, oc::CB_FINDSTRINGEXACT, uintptr_t(-1), intptr_t(text.c_str()));
    if (i < 0) i = od::SendDlgItemMessage(d, combo, oc::CB_ADDSTRING, 0, intptr_t(text.c_str()));
    od::SendDlgItemMessage(d, combo, oc::CB_SETCURSEL, uintptr_t(i < 0 ? 0 : i), 0);
}

int32_t TypeOf(VXHANDLE d, const FontControls& c) {
    const std::string text = ComboText(d, c.type);
    const int32_t t = text.empty() ? 0 : FNT_InfoQueryFontTypeFromName(text.c_str());
    return t > 0 ? t : kSystemType;
}

uint8_t SetOfLanguage(int32_t type, const std::string& language) {
    uint8_t set = kDefaultCharset;
    if (!language.empty()) FNT_FontGetCharsetFromFontName(type, &set, language.c_str(), 0);
    return set;
}

void Enable(VXHANDLE d, int32_t id, bool on) { ow::EnableWindow(ow::GetDlgItem(d, id), on); }

} // namespace

void ReadFont(const char* recordFont, char* face, int32_t faceSize, FontChoice* out) {
    *out = FontChoice{};
    std::string name = recordFont ? recordFont : "";
    int32_t type = 0;
    if (name.empty() || FNT_GetFontType(name.c_str(), 1, &type) != 0) {
        std::snprintf(face, size_t(faceSize), "%s", "Times New Roman");
        out->charset = 0;
        out->type = kSystemType;
        return;
    }
    out->type = type > 0 ? type : kSystemType;
    out->charset = kDefaultCharset;
    const size_t lt = name.find('<');
    if (lt != std::string::npos) {
        uint8_t set = kDefaultCharset;
        if (FNT_FontGetCharsetFromFontName(out->type, &set, name.c_str(), 1)) out->charset = set;
        name.resize(lt > 0 ? lt - 1 : 0);
    }
    if (out->type == kSystemType && out->charset == kDefaultCharset) out->charset = 0;
    std::snprintf(face, size_t(faceSize), "%s", name.c_str());
}

uint8_t ChosenCharset(VXHANDLE d, const FontControls& c) {
    if (!ow::IsWindowEnabled(ow::GetDlgItem(d, c.language))) return kDefaultCharset;
    return SetOfLanguage(TypeOf(d, c), ComboText(d, c.language));
}

void OpenFont(VXHANDLE d, const FontControls& c, const char* recordFont, FontChoice* choice) {
    dlg_FillFontTypeCombo(d, c.type);
    char face[96];
    ReadFont(recordFont, face, int32_t(sizeof face), choice);
    if (const char* typeName = FNT_InfoQueryFontTypeName(choice->type)) SelectExact(d, c.type, typeName);
    else od::SendDlgItemMessage(d, c.type, oc::CB_SETCURSEL, 0, 0);
    if (choice->charset != kDefaultCharset)
        if (const char* script = FNT_FontQueryScriptName(choice->type, choice->charset))
            AddAndSelect(d, c.language, script);
    AddAndSelect(d, c.face, face);
    FontTypeStep(d, c, choice);
}

void FontTypeStep(VXHANDLE d, const FontControls& c, FontChoice* choice) {
    const int32_t type = TypeOf(d, c);
    const std::string before = ComboText(d, c.language);
    uint8_t set = SetOfLanguage(type, before);
    if (type == kSystemType && set == kDefaultCharset) set = 0;
    od::SendDlgItemMessage(d, c.language, oc::CB_RESETCONTENT, 0, 0);
    dlg_FillLanguageGroupCombo(d, c.language, type);
    if (od::SendDlgItemMessage(d, c.language, oc::CB_GETCOUNT, 0, 0) > 0) {
        Enable(d, c.language, true);
        Enable(d, c.languageLabel, true);
        const char* script = FNT_FontQueryScriptName(type, set);
        SelectExact(d, c.language, script ? script : "");
    } else {
        if (!before.empty()) AddAndSelect(d, c.language, before);
        Enable(d, c.language, false);
        Enable(d, c.languageLabel, false);
    }
    LanguageGroupStep(d, c, choice);
}

void LanguageGroupStep(VXHANDLE d, const FontControls& c, FontChoice* choice) {
    choice->type = TypeOf(d, c);
    choice->charset = ChosenCharset(d, c);
    if (choice->type == kSystemType && choice->charset == kDefaultCharset) choice->charset = 0;
    for (const int32_t* e = c.edits; e && *e; ++e) iDLG_InitEditFont(0, choice->charset, ow::GetDlgItem(d, *e), 0, 0);
    const std::string face = ComboText(d, c.face);
    od::SendDlgItemMessage(d, c.face, oc::CB_RESETCONTENT, 0, 0);
    dlg_FillFontCombo(d, c.face, uint32_t(choice->type), choice->charset);
    if (!face.empty()) AddAndSelect(d, c.face, face);
    else od::SendDlgItemMessage(d, c.face, oc::CB_SETCURSEL, 0, 0);
    ow::InvalidateRect(d, nullptr, true);
    ow::UpdateWindow(d);
}

bool SuffixedName(const char* face, int32_t type, uint8_t charset, char* out, int32_t room) {
    std::string name = face;
    if (charset != kDefaultCharset)
        if (const char* script = FNT_FontQueryScriptName(type, charset); script && *script)
            name += std::string(" <") + script + ">";
    if (int32_t(name.size()) >= room) return false;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return true;
}

bool WriteFont(VXHANDLE d, const FontControls& c, char* font, int32_t room) {
    std::string face = ComboText(d, c.face);
    if (int32_t(face.size()) > kFaceChars) face.resize(kFaceChars);
    if (face.empty()) return false;
    // A name that does not fit is refused whole: cut inside its suffix it would name
    // another script, or none.
    return SuffixedName(face.c_str(), TypeOf(d, c), ChosenCharset(d, c), font, room);
}

void FillFieldCodes(VXHANDLE d, int32_t combo) {
    static const int32_t codes[][2] = {{414, 34227}, {421, 34233}, {416, 34229}, {417, 34230},
                                       {415, 34228}, {403, 34226}, {400, 34235}};
    od::SendDlgItemMessage(d, combo, oc::CB_RESETCONTENT, 0, 0);
    for (const auto& c : codes) dlg_AddComboStringData(d, combo, c[0], c[1]);
    int32_t size = 0;
    if (ISL_GetUserAttribute(nullptr, "UserID", &size)) dlg_AddComboStringData(d, combo, 422, 34234);
    od::SendDlgItemMessage(d, combo, oc::CB_SETCURSEL, 0, 0);
}

bool InsertFieldCode(VXHANDLE d, int32_t combo, int32_t edit) {
    const intptr_t sel = od::SendDlgItemMessage(d, combo, oc::CB_GETCURSEL, 0, 0);
    if (sel < 0 || !edit) return false;
    const intptr_t id = od::SendDlgItemMessage(d, combo, oc::CB_GETITEMDATA, uintptr_t(sel), 0);
    if (id <= 0 || id > 0xFFFF) return false;
    char code[30] = {};
    MSG_LoadStringEx(0, MSGID(id), code, int32_t(sizeof code));
    od::SendDlgItemMessage(d, edit, oc::EM_REPLACESEL, 0, intptr_t(code));
    return true;
}

void ReadText(VXHANDLE d, int32_t edit, uint8_t charset, char* field) {
    field[0] = 0;
    dlg_GetDlgItemTextInCharset(charset, d, edit, field, kTextChars + 1);
    field[kTextChars] = 0;
}

void ShowText(VXHANDLE d, int32_t edit, uint8_t charset, const char* field) {
    if (field[0]) dlg_SetDlgItemTextInCharset(charset, d, edit, field);
}

int32_t IntensityOf(uint32_t colour) { return int32_t((255 - (colour & 255)) * 100 / 255); }

uint32_t ColourOf(int32_t intensity) { return 0xFFFFFFu - uint32_t(intensity * 255 / 100) * 0x010101u; }

void SizeLimits(int32_t unit, bool watermark, MPL_Meas* smallest, MPL_Meas* largest) {
    if (watermark && unit == 12) {
        *smallest = {12, 0.0};
        *largest = {12, 20.0};
    } else {
        *smallest = {0, 0.0};
        *largest = {MPL_UNIT_POINTS, 144.0};
    }
}

} // namespace vx::dlg::stamp
