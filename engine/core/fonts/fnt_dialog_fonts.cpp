// The dialog, script dialog and edit fonts: GDI fonts the library owns, made from the font
// of a dialog or control in the user's language and the character set of the text edited.
#include "fnt_internal.h"

#include <cstring>

#include "os/font.h"
#include "os/gdi.h"
#include "vx/cfg.h"
#include "vx/msg.h"
#include "vx/sel_os.h"

using namespace vx::fnt;

namespace {

namespace of = os::font;

const CFG_SystemSettings* System() {
    return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
}

// Missing settings read the same as an empty name, so callers need to test only the first
// character.
const char* FaceSetting() {
    const CFG_SystemSettings* s = System();
    return s ? s->dialogBoxFontFace : "";
}

bool SourceOf(VXHANDLE source, of::LogFontA* lf) { return source && of::GetFontLogFont(of::HFONT(source), lf); }

// Windows counts 400 as the normal weight. Face, height and character set stay as the caller left
// them.
void Plain(of::LogFontA& lf) {
    lf.italic = lf.strikeOut = 0;
    lf.weight = 400;
    lf.escapement = lf.orientation = 0;
}

// GDI's face names are shorter than the library's: the rest is cut.
void SetFace(of::LogFontA& lf, const char* face) {
    const size_t n = strnlen(face, sizeof lf.faceName - 1);
    memcpy(lf.faceName, face, n);
    lf.faceName[n] = 0;
}

// A negative height asks GDI for the character height without internal leading, so a setting of 13
// becomes -13. With no settings, or a size of 0, the height of the base font stays.
void SetHeight(of::LogFontA& lf) {
    const CFG_SystemSettings* s = System();
    if (s && s->dialogBoxFontSize != 0) lf.height = -s->dialogBoxFontSize;
}

// The new font replaces the one the slot held.
VXHANDLE Replace(VXHANDLE& slot, const of::LogFontA& lf) {
    // The old font goes before the new one exists: a handle fetched earlier through a getter is
    // dead after this, and if creation fails the slot holds 0.
    if (slot) os::bitmap::DeleteObject(os::Handle(slot));
    slot = VXHANDLE(of::CreateFontIndirectA(&lf));
    return slot;
}

// Character set 1 is the Windows default set, which names no real one; it is handled as 0, the
// ANSI set.
uint32_t Effective(uint32_t charset) { return charset == 1 ? 0 : charset; }

} // namespace

VXHANDLE FNT_GetDialogFont(void) { return Library().dialogFont; }

VXHANDLE FNT_CreateDialogFont(VXHANDLE baseFont) {
    of::LogFontA lf;
    if (!SourceOf(baseFont, &lf)) return 0;
    // An answer of 0 from the language messages keeps the character set of the base font.
    if (const int32_t cs = MSG_QueryCurrentLanguageInt(12)) lf.charSet = uint8_t(cs);
    Plain(lf);
    if (FaceSetting()[0]) SetFace(lf, FaceSetting());
    SetHeight(lf);
    return Replace(Library().dialogFont, lf);
}

VXHANDLE FNT_GetScriptDialogFont(uint32_t charset) {
    FontLibrary& lib = Library();
    return lib.scriptCharset == charset ? lib.scriptDialogFont : 0;
}

VXHANDLE FNT_CreateScriptDialogFont(uint32_t charset, VXHANDLE baseFont) {
    of::LogFontA lf;
    if (!SourceOf(baseFont, &lf)) return 0;
    FontLibrary& lib = Library();
    const uint32_t C = Effective(charset);
    const char* face = FaceSetting();
    // Below platform 4 the configured face applies even when the character sets agree. From 4 on
    // the configured face is ignored, and a base font with the right character set keeps its face,
    // weight and slant; only the height changes.
    if (SEL_OS_GetPlatform() < 4) {
        if (face[0] || C != lf.charSet) {
            lf.charSet = uint8_t(C);
            Plain(lf);
            if (face[0]) SetFace(lf, face);
        }
    } else if (C != lf.charSet) {
        lf.charSet = uint8_t(C);
        SetFace(lf, lib.uiUnicodeFace);
        Plain(lf);
    }
    SetHeight(lf);
    lib.scriptCharset = C;
    return Replace(lib.scriptDialogFont, lf);
}

VXHANDLE FNT_GetEditFont(int32_t slot, uint32_t charset) {
    if (slot != 0 && slot != 1) return 0;
    const EditFontSlot& s = Library().edit[slot];
    return s.charset == charset ? s.font : 0;
}

VXHANDLE FNT_CreateEditFont(int32_t slot, uint32_t charset, VXHANDLE baseFont, int32_t rebuild) {
    of::LogFontA lf;
    if ((slot != 0 && slot != 1) || !SourceOf(baseFont, &lf)) return 0;
    const uint32_t C = Effective(charset);
    // The caller's own font comes back here and the slot stays untouched, so the result is not
    // always a font the library owns.
    if (C == lf.charSet && !rebuild) return baseFont;
    FontLibrary& lib = Library();
    lf.charSet = uint8_t(C);
    SetFace(lf, lib.uiUnicodeFace);
    Plain(lf);
    SetHeight(lf);
    lib.edit[slot].charset = C;
    return Replace(lib.edit[slot].font, lf);
}

int32_t FNT_DestroyDialogFont(void) {
    FontLibrary& lib = Library();
    for (VXHANDLE* h : {&lib.dialogFont, &lib.scriptDialogFont}) {
        if (*h) os::bitmap::DeleteObject(os::Handle(*h));
        *h = 0;
    }
    int32_t result = 0;
    for (EditFontSlot& s : lib.edit) {
        result = s.font ? (os::bitmap::DeleteObject(os::Handle(s.font)) ? 1 : 0) : 0;
        // The create functions turn 1 into 0 before storing it, so 1 marks a slot with no font.
        s = {0, 1};
    }
    lib.scriptCharset = 1;
    return result;
}
