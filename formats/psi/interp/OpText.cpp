// The font selection operators.
#include "exec.h"
#include "psfont.h"
#include "vx/msg.h"

namespace {
constexpr MSGID kNotAFontMessage = 57;
}

int PS_OpSetFont(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0) != 0) return 1;
    if (o->type != PS_TDICT) {
        MSG_DispInfo(kNotAFontMessage, 0x14, 0, 0);
        PS_SetError(PSE_TYPECHECK);
        return 1;
    }
    const PsObject font = *o;
    PS_Pop(1);
    // A font that cannot be made current leaves the previous one; the operand goes either way.
    PS_SetFont(&font);
    return 0;
}

int PS_OpCurrentFont(int) {
    const PsGState* g = PS_GS();
    PsObject f;
    if (g && g->font.font.type == PS_TDICT) f = g->font.font;
    else PS_MakeNull(&f);
    return PS_Push(&f);
}
