// The font selection operators.
#include "exec.h"
#include "ops.h"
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

// ---- the show operators ----
#include <vector>

#include "pstext.h"

namespace {
constexpr uint32_t kNumber = 0x3, kString = 0x8;

float real(const PsObject* o) { return o->type == PS_TINT ? float(o->v.i) : o->v.r; }

// The string operand on top and `numbers` numbers below it, deepest first.
bool showOperands(int32_t numbers, const uint8_t** bytes, int32_t* length, float* values) {
    PsObject* s;
    if (PS_GetTypedOperand(kString, &s, 0) != 0) return false;
    for (int32_t i = 0; i < numbers; ++i) {
        PsObject* n;
        if (PS_GetTypedOperand(kNumber, &n, numbers - i) != 0) return false;
        values[i] = real(n);
    }
    *bytes = static_cast<const uint8_t*>(PS_Ptr(s));
    *length = s->length;
    return true;
}

// The show operators pop their operands whatever the show's result.
int show(int32_t numbers, int spacing, int codeAt, int aAt, int cAt) {
    const uint8_t* bytes;
    int32_t length;
    float v[6] = {};
    if (!showOperands(numbers, &bytes, &length, v)) return 1;
    if (codeAt >= 0) {
        PsObject* c;
        if (PS_GetTypedOperand(0x1, &c, numbers - codeAt) != 0) return 1;
    }
    const int32_t code = codeAt >= 0 ? int32_t(v[codeAt]) : -1;
    const float ax = aAt >= 0 ? v[aAt] : 0, ay = aAt >= 0 ? v[aAt + 1] : 0;
    const float cx = cAt >= 0 ? v[cAt] : 0, cy = cAt >= 0 ? v[cAt + 1] : 0;
    const int r = PS_ShowString(spacing, code, ax, ay, cx, cy, bytes, length);
    PS_Pop(numbers + 1);
    // A device that refuses a string ends that show without an error.
    return r != 0 && g_ps->error ? 1 : 0;
}
}  // namespace

int PS_OpShow(int) { return show(0, 0, -1, -1, -1); }
int PS_OpAShow(int) { return show(2, 1, -1, 0, -1); }
int PS_OpWidthShow(int) { return show(3, 1, 2, -1, 0); }
// The clipping rendering modes add the text's outlines to the clip; mode 3 draws nothing.
int PS_OpAWidthShow(int) {
    PsObject mode;
    const int32_t m = PS_LoadStr("RenderingMode", &mode) == 0 && mode.type == PS_TINT ? mode.v.i : 0;
    if (m <= 2) {
        if (show(5, 1, 2, 3, 0) == 0) return 0;
        if (!g_ps->error) PS_SetError(PSE_UNREGISTERED);
        return 1;
    }
    const uint8_t* bytes;
    int32_t length;
    float v[5];
    if (!showOperands(5, &bytes, &length, v)) return 1;
    if (m > 3) {
        PsGState* g = PS_GS();
        if (PS_CharPathText(bytes, length) != 0 || PS_ClipToPath(0) != 0) return 1;
        PS_ClearPath(g->path);
    }
    return PS_Pop(6);
}

// xshow, yshow, xyshow: string and the displacements, one per byte (two for xyshow), from an
// array or an encoded number string.
static int positioned(int xs, int ys) {
    PsObject *s, *a;
    if (PS_GetTypedOperand(kString, &s, 1) != 0 || PS_GetOperand(&a, 0) != 0) return 1;
    if (s->length == 0) return 0;
    if (a->type != PS_TARRAY && a->type != PS_TSTRING) {
        PS_SetError(PSE_TYPECHECK);
        return 1;
    }
    const int32_t per = xs && ys ? 2 : 1, need = s->length * per;
    // The displacements: an array's numbers, or those an encoded number string holds.
    std::vector<float> d;
    if (a->type == PS_TSTRING) {
        if (!PS_DecodeNumberString(a, d)) {
            PS_SetError(PSE_UNREGISTERED);
            return 1;
        }
    } else if (a->length >= need) {
        d.reserve(size_t(need));
        for (int32_t i = 0; i < need; ++i) {
            PsObject e;
            PS_ArrayGet(a, i, &e);
            if (e.type != PS_TINT && e.type != PS_TREAL) {
                PS_SetError(PSE_TYPECHECK);
                return 1;
            }
            d.push_back(real(&e));
        }
    }
    if (int64_t(d.size()) < need) {
        PS_SetError(PSE_RANGECHECK);
        return 1;
    }
    std::vector<float> x(size_t(s->length), 0.0f), y(size_t(s->length), 0.0f);
    for (int32_t i = 0; i < need; ++i) {
        const int32_t k = i / per;
        if (xs && (per == 1 || i % 2 == 0)) x[size_t(k)] = d[size_t(i)];
        else y[size_t(k)] = d[size_t(i)];
    }
    const int r = PS_ShowPositioned(xs ? x.data() : nullptr, ys ? y.data() : nullptr,
                                    static_cast<const uint8_t*>(PS_Ptr(s)), s->length);
    PS_Pop(2);
    return r;
}

int PS_OpXShow(int) { return positioned(1, 0); }
int PS_OpYShow(int) { return positioned(0, 1); }
int PS_OpXYShow(int) { return positioned(1, 1); }

int PS_OpStringWidth(int) {
    PsObject* s;
    if (PS_GetTypedOperand(kString, &s, 0) != 0) return 1;
    float wx, wy;
    if (PS_StringWidth(nullptr, static_cast<const uint8_t*>(PS_Ptr(s)), s->length, &wx, &wy) != 0) return 1;
    PsObject x, y;
    PS_MakeReal(&x, wx);
    PS_MakeReal(&y, wy);
    PS_Pop(1);
    return PS_Push(&x) != 0 || PS_Push(&y) != 0;
}
