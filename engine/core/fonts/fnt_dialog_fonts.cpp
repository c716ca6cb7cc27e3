// The dialog, script dialog and edit fonts, as the shared dialogs ask for them. The font
// objects that make them fill the font library's record; until then there are none and
// the dialogs keep their template fonts.
#include "platform/imh_later_modules.h"
#include "vx/fnt.h"

extern "C" {

VXHANDLE FNT_GetDialogFont(void) { return vx::later::Get().fonts.dialogFont(); }

VXHANDLE FNT_CreateDialogFont(VXHANDLE baseFont) {
    return baseFont ? vx::later::Get().fonts.createDialogFont(baseFont) : 0;
}

VXHANDLE FNT_GetScriptDialogFont(uint32_t charset) { return vx::later::Get().fonts.scriptDialogFont(charset); }

VXHANDLE FNT_CreateScriptDialogFont(uint32_t charset, VXHANDLE baseFont) {
    return baseFont ? vx::later::Get().fonts.createScriptDialogFont(charset, baseFont) : 0;
}

VXHANDLE FNT_GetEditFont(int32_t slot, uint32_t charset) {
    if (slot != 0 && slot != 1) return 0;
    return vx::later::Get().fonts.editFont(slot, charset);
}

VXHANDLE FNT_CreateEditFont(int32_t slot, uint32_t charset, VXHANDLE baseFont, int32_t rebuild) {
    if ((slot != 0 && slot != 1) || !baseFont) return 0;
    return vx::later::Get().fonts.createEditFont(slot, charset, baseFont, rebuild);
}

} // extern "C"
