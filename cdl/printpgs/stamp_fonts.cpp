// What the banner and stamp pages share: the character set of their font, the font sample,
// the font and colour dialog on a page's font, and wide edit texts within the fields' size.
#include <cstring>
#include <vector>

#include "font_colour_dlg.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "print_pages.h"
#include "vx/fnt.h"
#include "vx/sel_cp.h"
#include "vx/sel_num.h"

namespace vx::cdl {

namespace od = os::dialog;
namespace ow = os::window;

// Returns 0 for a name without a "<", when FNT_GetFontType returns nonzero and when the lookup
// fails, so 0 doubles as "no particular character set". SStampPage::OnSetActive skips its edit
// fonts on 0, while the text conversions still pass it to SEL_XlatCharsetToCodepage.
uint32_t cdl_FontCharset(const char16_t* fontName) {
    const std::string name = cdl_ToAnsi(fontName);
    int32_t type = 0;
    if (name.find('<') == std::string::npos || FNT_GetFontType(name.c_str(), 1, &type) != 0) return 0;
    uint8_t charset = 0;
    return FNT_FontGetCharsetFromFontName(type, &charset, name.c_str(), 0) ? charset : 0;
}

std::string cdl_FontSample(const StampFont& f) {
    char size[10] = {};
    SEL_OS_ftoa_intl(size, int32_t(sizeof size), f.size.value, 3);
    // Unit 0, the StampFont default, and every unit without a case below show message 1305.
    int32_t unitMessage = 1305;
    switch (f.size.unit) {
    case 2: unitMessage = 1298; break;
    case 3: unitMessage = 1310; break;
    case 4: unitMessage = 1308; break;
    case 5: unitMessage = 1301; break;
    case 6: unitMessage = 1313; break;
    case 7: unitMessage = 1318; break;
    case 12: unitMessage = 2949; break;
    default: break;
    }
    return Utf8(f.name) + ", " + FromUiAnsi(size) + " " + MessageText(unitMessage, 80);
}

bool cdl_RunFontDialog(HWND owner, StampFont* font, uint32_t flags, uint32_t unitsMask) {
    SFontColourDlg dlg(owner);
    memcpy(dlg.face, font->name, sizeof dlg.face - sizeof(char16_t));
    dlg.size = font->size;
    dlg.colour = font->colour;
    dlg.flags = flags;
    dlg.unitsMask = unitsMask;
    const PrintSheetState& ps = PS();
    const double shortSide = std::min(ps.paperWidth, ps.paperHeight), longSide = std::max(ps.paperWidth, ps.paperHeight);
    // The base is the sheet's height as it is turned: a 2100 by 2970 paper gives 2100 for
    // orientation 2 and 2970 otherwise.
    dlg.baseLength = ps.previewOrientation == 2 ? shortSide : longSide;
    if (dlg.DoModal() != od::IDOK) return false;
    // OK with an empty face keeps the old name but still takes the size and colour below.
    if (dlg.face[0]) {
        std::u16string name(dlg.face);
        if (dlg.script != 1)
            if (const char* s = FNT_FontQueryScriptName(dlg.fontType, uint8_t(dlg.script)); s && *s)
                name += u" <" + Wide(FromUiAnsi(s)) + u">";
        // 80 units and the terminator fill the 81 units of StampFont::name exactly.
        name = name.substr(0, 80);
        memcpy(font->name, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    }
    font->size = dlg.size;
    font->colour = dlg.colour;
    return true;
}

std::string cdl_StampTextToAnsi(uint32_t charset, const std::u16string& text) {
    // The cut counts UTF-16 units before conversion, so the result may exceed 2,048 bytes; a full
    // text gets a buffer of 8,193.
    const std::u16string t = text.substr(0, kStampTextChars);
    if (t.empty()) return {};
    // a character may take several bytes in the font's code page
    std::vector<char> out(t.size() * 4 + 1, 0);
    const int32_t n = SEL_ToAnsiString(SEL_XlatCharsetToCodepage(charset), t.c_str(), -1, out.data(), int32_t(out.size()));
    return n > 0 ? std::string(out.data()) : std::string();
}

std::u16string cdl_StampTextToWide(uint32_t charset, const char* text) {
    // Null is a normal input: Store leaves a null message for each empty text.
    if (!text || !*text) return {};
    const size_t len = strlen(text);
    // One unit per input byte is enough, as a multibyte character only makes the text shorter.
    std::vector<char16_t> out(len + 1, 0);
    const int32_t n = SEL_ToWideString(SEL_XlatCharsetToCodepage(charset), text, -1, out.data(), int32_t(out.size()));
    return n > 0 ? std::u16string(out.data()).substr(0, kStampTextChars) : std::u16string();
}

std::u16string cdl_EditTextW(HWND control, size_t maxChars) {
    std::u16string buffer(maxChars + 1, u'\0');
    // The size passed includes the terminator's unit; a control that does not exist reads as empty
    // text.
    const int32_t n = ow::IsWindow(control) ? os::dialog::GetWindowTextW(control, buffer.data(), int32_t(buffer.size())) : 0;
    buffer.resize(n > 0 ? std::min(size_t(n), maxChars) : 0);
    return buffer;
}

void cdl_SetEditTextW(HWND control, const std::u16string& text) { od::SetWindowTextW(control, text.c_str()); }

} // namespace vx::cdl
