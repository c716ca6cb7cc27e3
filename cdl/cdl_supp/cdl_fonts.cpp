// Font family and font type lists from the font library.
#include "cdl_fonts.h"

#include <cstring>
#include <string>

#include "os/controls.h"
#include "os/font.h"
#include "vx/fnt.h"

namespace vx::cdl {

namespace oc = os::controls;

namespace {
// Fills two combo boxes by letting the font library enumerate its families or font types and call
// back for each entry, with the combo reached through the untyped context pointer. The callbacks
// filter the entry, build its display text and look it up before adding it, so a repeated name
// appears once. Neither Fill clears the list first. The select methods work on whatever the list
// holds at that moment.
constexpr uint32_t kRasterFont = 1;

struct FamilyFilter {
    const SFontNameCombo* combo;
    int32_t type;
    uint32_t charset;
};

int32_t AddFamily(const void* logFont, uint32_t kind, void* context) {
    const auto* c = static_cast<const FamilyFilter*>(context);
    const os::font::LogFontA f = os::font::ReadLogFont(static_cast<const uint8_t*>(logFont));
    if (std::strcmp(f.faceName, "EmbeddedFont") == 0 || (kind & kRasterFont)) return 0;
    // The upper 16 bits of kind carry the font type and bit 0 marks a raster font: 0x00030000 is
    // type 3, while 0x00030001 was already skipped above.
    const int32_t type = int32_t(kind >> 16);
    std::string entry = f.faceName;
    if (c->type == 0) {
        const char* typeName = FNT_InfoQueryFontTypeName(type);
        entry = std::string("[") + (typeName ? typeName : "") + "]" + entry;
        const char* script = FNT_FontQueryScriptName(type, f.charSet);
        if (script && *script) entry += std::string(" <") + script + ">";
    } else if (type != c->type || (c->charset != 1 && f.charSet != c->charset)) {
        return 0;
    }
    if (f.faceName[0] && c->combo->FindExactA(-1, entry.c_str()) < 0) c->combo->AddStringA(entry.c_str());
    return 0;
}

int32_t AddType(const char* name, int32_t kind, void* context) {
    const auto* combo = static_cast<const SFontTypeCombo*>(context);
    if (name && name[0] && !FNT_FontIsResourceEmpty(kind) && combo->FindExactA(-1, name) < 0)
        combo->AddStringA(name);
    return 0;
}
} // namespace

void SFontNameCombo::Fill(int32_t fontType, uint32_t charset) const {
    FamilyFilter f{this, fontType, charset};
    FNT_FontEnumFontFamilies(&AddFamily, &f);
    FitDropWidth();
}

void SFontNameCombo::SelectName(const char16_t* name) const {
    const std::string n = name ? Utf8(name) : std::string();
    if (n.empty() || n == "egf_unassigned" || n == "egf_multiple") {
        Send(oc::CB_SETCURSEL, uintptr_t(-1));
        return;
    }
    // A missing name is added with item data 0, and the index returned by the add is then
    // selected.
    intptr_t i = Send(oc::CB_FINDSTRINGEXACT, uintptr_t(-1), intptr_t(n.c_str()));
    if (i < 0) i = AddItemUtf8(n, 0);
    Send(oc::CB_SETCURSEL, uintptr_t(i));
}

void SFontTypeCombo::Fill() const {
    // The context parameter is a plain void pointer, so const is cast away here; AddType reads it
    // back as const.
    FNT_InfoEnumFontTypes(&AddType, const_cast<SFontTypeCombo*>(this));
    FitDropWidth();
}

void SFontTypeCombo::SelectNameA(const char* name) const {
    intptr_t i = FindExactA(-1, name ? name : "");
    if (i < 0) i = AddStringA(name ? name : "");
    // If both the search and the add fail, the first entry is selected, whereas SelectType passes
    // -1 on and clears the selection.
    Send(oc::CB_SETCURSEL, uintptr_t(i < 0 ? 0 : i));
}
void SFontTypeCombo::SelectName(const char16_t* name) const { SelectNameA(name ? Utf8(name).c_str() : ""); }

void SFontTypeCombo::SelectType(int32_t fontType) const {
    const char* name = FNT_InfoQueryFontTypeName(fontType);
    const intptr_t i = name && name[0] ? FindExactA(-1, name) : -1;
    Send(oc::CB_SETCURSEL, uintptr_t(i));
}

} // namespace vx::cdl
