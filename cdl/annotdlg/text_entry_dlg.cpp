// The rich text entry over the caller's RichTextInfo. The face name lives as UTF-16 in its
// own field while the dialog runs; the text comes back in the UI code page, bounded by the
// record's length limit as well as by the conversion buffer.
#include "text_entry_dlg.h"

#include <algorithm>
#include <cstring>

#include "cdl_app.h"
#include "cdl_supp.h"
#include "os/text.h"
#include "vx/sel_clor.h"
#include "vx/sel_cp.h"

namespace vx::cdl {

namespace oc = os::controls;
namespace od = os::dialog;
namespace ow = os::window;

namespace {

constexpr uint32_t kTemplate = 495;
constexpr int32_t kEdit = 9016, kFontButton = 3, kColours = 9017;
constexpr int32_t kTitleEdit = 2792, kTitleShow = 3671, kFontLabel = 3606;
// The face field doubles as UTF-16 storage, so it holds half as many characters as it has bytes,
// the terminator included.
constexpr size_t kFaceChars = CDL_RICHTEXT_FACE_SIZE / 2;

struct TextEntryState {
    STextEntryDlg* running = nullptr;
} g_textEntry;

// Valid between FaceToWide and FaceToAnsi, while the field holds UTF-16; outside that span the
// same bytes are 8-bit text. The forced last zero ends a name that fills the field.
std::u16string WideFace(const RichTextFont& f) {
    char16_t w[kFaceChars] = {};
    std::memcpy(w, f.faceName, sizeof w);
    w[kFaceChars - 1] = 0;
    return std::u16string(w);
}

} // namespace

STextEntryDlg* RunningTextEntry() { return g_textEntry.running; }

STextEntryDlg::STextEntryDlg(HWND parent, RichTextInfo* record) : SDialog(kTemplate, parent), info(record) {}

uint32_t STextEntryDlg::GuiColour(uint32_t engineColour) { return SEL_CLOR_XlatCOLOURtoGUI(engineColour, nullptr); }

// Converts the face name in place, so it must run once per dialog: a second run would take the
// UTF-16 bytes for 8-bit text and spoil the name.
void STextEntryDlg::FaceToWide() const {
    if (!info->font) return;
    char16_t w[kFaceChars] = {};
    // One byte longer than the field, so a name that fills it without a terminator still ends in a
    // zero.
    char face[CDL_RICHTEXT_FACE_SIZE + 1] = {};
    std::memcpy(face, info->font->faceName, CDL_RICHTEXT_FACE_SIZE);
    cdl_CopyToWide(w, kFaceChars, face);
    std::memcpy(info->font->faceName, w, sizeof w);
}

void STextEntryDlg::FaceToAnsi() const {
    if (!info->font) return;
    const std::u16string w = WideFace(*info->font);
    char face[CDL_RICHTEXT_FACE_SIZE] = {};
    cdl_CopyToAnsi(face, sizeof face, w.c_str());
    std::memcpy(info->font->faceName, face, sizeof face);
}

oc::CharFormat STextEntryDlg::Format() const {
    oc::CharFormat f;
    f.mask = oc::CFM_BOLD | oc::CFM_ITALIC | oc::CFM_UNDERLINE | oc::CFM_STRIKEOUT | oc::CFM_SIZE | oc::CFM_COLOR |
             oc::CFM_FACE | oc::CFM_OFFSET | oc::CFM_CHARSET;
    f.colour = info->colour & 0xFFFFFF;
    if (const RichTextFont* font = info->font) {
        // Points become twips, 20 to the point: 12 points give 240. The product is taken in 64
        // bits and held to 32,760, so 2,000 points give that limit and not 40,000.
        f.height = int32_t(std::clamp<int64_t>(int64_t(font->points) * 20, 0, 1638 * 20));
        f.charset = font->charSet;
        const char* face = cdl_ToAnsi(WideFace(*font).c_str());
        f.face = FromUiAnsi(face ? face : "");
        // Bold is a yes or no here: 700 sets it, while 600 or 800 shows without it.
        if (font->weight == 700) f.effects |= oc::CFE_BOLD;
        if (font->italic) f.effects |= oc::CFE_ITALIC;
        if (font->underline) f.effects |= oc::CFE_UNDERLINE;
        if (font->strikeOut) f.effects |= oc::CFE_STRIKEOUT;
    }
    return f;
}

std::u16string STextEntryDlg::ControlText() const {
    std::u16string t = Wide(edit.GetText());
    const size_t limit = size_t(std::max(info->lengthLimit, 0));
    if (t.size() > limit) {
        size_t n = limit;
        // With a limit of 5 and a surrogate pair at indexes 4 and 5, t[5] is the low half, so n
        // drops to 4 and the whole pair goes.
        if (n > 0 && n < t.size() && t[n] >= 0xDC00 && t[n] <= 0xDFFF) --n;   // not half a pair
        t.resize(n);
    }
    return t;
}

// Reads the control's text and sets it again under the new default format. This also cuts what was
// typed beyond the length limit.
void STextEntryDlg::ApplyFormat() const {
    const oc::CharFormat f = Format();
    edit.Send(oc::EM_SETCHARFORMAT, oc::SCF_DEFAULT, intptr_t(&f));
    edit.SetText(Utf8(ControlText().c_str()));
}

// The order matters: the face is widened before Format reads it through WideFace, and the text is
// set before ApplyFormat, which takes it back from the control.
bool STextEntryDlg::OnInitDialog() {
    SDialog::OnInitDialog();
    edit.Attach(Item(kEdit)), font.Attach(Item(kFontButton)), colours.Attach(Item(kColours));
    ok.Attach(Item(od::IDOK)), cancel.Attach(Item(od::IDCANCEL));
    // 1.
    SetTitleId(info->editable ? kTitleEdit : kTitleShow);
    font.SetText(MessageText(kFontLabel, 80));
    ow::ShowWindow(font.Handle(), ow::SW_HIDE);
    edit.Enable(info->editable != 0);
    // 2.
    colours.Fill(0);
    for (intptr_t i = 0, n = colours.Count(); i < n; ++i) {
        const uint32_t c = uint32_t(colours.Send(oc::CB_GETITEMDATA, uintptr_t(i)));
        // The items hold engine colours and the record a window colour, so the item is translated
        // before the two are compared on their low 24 bits. Without a match no item is selected.
        if ((GuiColour(c) & 0xFFFFFF) == (info->colour & 0xFFFFFF)) {
            colours.Send(oc::CB_SETCURSEL, uintptr_t(i));
            break;
        }
    }
    // 3.
    ok.SetText(MessageText(377, 80));
    cancel.SetText(MessageText(151, 80));
    // 4. - 5.
    FaceToWide();
    char text[CDL_RICHTEXT_SIZE + 1] = {};
    std::memcpy(text, info->text, CDL_RICHTEXT_SIZE);
    wide = os::text::ToUtf16(SEL_QueryUICodepage(), text);
    if (wide.size() >= CDL_RICHTEXT_SIZE) wide.resize(CDL_RICHTEXT_SIZE - 1);
    edit.SetText(Utf8(wide.c_str()));
    // 6.
    ApplyFormat();
    // 7.
    Send(od::DM_SETDEFID, kEdit);
    return true;
}

bool STextEntryDlg::OnCommand(int32_t id, int32_t code) {
    if (id == kColours && code == int32_t(oc::CBN_SELCHANGE)) {
        const intptr_t sel = colours.Send(oc::CB_GETCURSEL);
        if (sel >= 0) {
            // Written straight into the caller's record, because Format takes the colour from
            // there when ApplyFormat runs next.
            info->colour = GuiColour(uint32_t(colours.Send(oc::CB_GETITEMDATA, uintptr_t(sel))));
            ApplyFormat();
        }
        return true;
    }
    if (id == kFontButton && code == int32_t(oc::BN_CLICKED)) return true;   // hidden; nothing to choose
    return SDialog::OnCommand(id, code);
}

bool STextEntryDlg::OnMessage(uint32_t m, uintptr_t, intptr_t, intptr_t*) {
    // The empty range at 0 puts the caret at the start with nothing selected.
    if (m == ow::WM_ACTIVATE) edit.Send(oc::EM_SETSEL, 0, 0);
    return false;
}

void STextEntryDlg::OnOK() {
    // The conversion buffer holds 2,047 bytes; the caller's record holds what its limit
    // says, so the copy stops at the smaller, at a whole character.
    const uint32_t cp = SEL_QueryUICodepage();
    std::u16string w = ControlText();
    // A limit in bytes, while ControlText has already cut to the same length limit in UTF-16
    // units. The 1 taken off the field's size leaves room for the terminator written below.
    const size_t cap = std::min<size_t>({kConvertChars - 1, CDL_RICHTEXT_SIZE - 1, size_t(std::max(info->lengthLimit, 0))});
    std::string bytes = os::text::FromUtf16(cp, w);
    if (bytes.size() > cap) {
        // The longest prefix of whole characters whose bytes fit.
        size_t lo = 0, hi = w.size();
        // The prefix of lo units is known to fit. Rounding mid up makes lo advance when hi is lo +
        // 1; rounding down would loop forever. Ten two-byte characters under a cap of 10 try 5, 8
        // and 6 and end at 5.
        while (lo < hi) {
            const size_t mid = (lo + hi + 1) / 2;
            if (os::text::FromUtf16(cp, std::u16string_view(w).substr(0, mid)).size() <= cap) lo = mid;
            else hi = mid - 1;
        }
        // The search counts UTF-16 units and may stop inside a pair; a high half left at the end
        // is dropped.
        if (lo > 0 && w[lo - 1] >= 0xD800 && w[lo - 1] <= 0xDBFF) --lo;
        w.resize(lo);
        bytes = os::text::FromUtf16(cp, w);
    }
    std::memcpy(info->text, bytes.data(), bytes.size());
    info->text[bytes.size()] = 0;
    FaceToAnsi();
    EndDialog(od::IDOK);
}

// The text in the record stays as it was, but the face name must still go back to 8-bit, since
// OnInitDialog widened it in the caller's own record.
void STextEntryDlg::OnCancel() {
    FaceToAnsi();
    EndDialog(od::IDCANCEL);
}

} // namespace vx::cdl

using namespace vx::cdl;

extern "C" __attribute__((visibility("default"))) int32_t iCDL_GetText(os::window::HWND owner, RichTextInfo* info) try {
    if (!info) return -1;
    STextEntryDlg dlg(owner, info);
    // Restores the earlier pointer instead of null, so a dialog run from inside another hands back
    // to the outer one. Declared after dlg, it is destroyed first, also when an exception leaves
    // the function, so the pointer does not outlive the dialog.
    struct Running {
        STextEntryDlg* before;
        explicit Running(STextEntryDlg* d) : before(g_textEntry.running) { g_textEntry.running = d; }
        ~Running() { g_textEntry.running = before; }
    } running(&dlg);
    return int32_t(dlg.DoModal());
}
CDL_EXPORT_GUARD(-1)
