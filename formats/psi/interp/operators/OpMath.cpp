// The math family: integer (32-bit, wrapping) and real (single precision) arithmetic, bit
// operations, rounding, transcendental functions, comparisons, booleans and the generator.
#include <cmath>
#include <cstdint>

#include "ops.h"

namespace {
enum : uint32_t { M_INT = 0x1, M_NUM = 0x3, M_INTBOOL = 0x5 };
constexpr double kDegToRad = 0.017453292520882225;
constexpr double kRadToDeg = 57.29577951;

bool fail(int code) {
    PS_SetError(code);
    return true;
}
double valueOf(const PsObject* o) { return o->type == PS_TINT ? double(o->v.i) : double(o->v.r); }

// Two numbers: a (deeper) and b (top); the result replaces a, b is popped.
int binary(char op) {
    PsObject *a, *b;
    if (PS_GetTypedOperands2(M_NUM, M_NUM, &a, &b, 1)) return 1;
    if (a->type == PS_TINT && b->type == PS_TINT) {
        const uint32_t x = uint32_t(a->v.i), y = uint32_t(b->v.i);
        const uint32_t r = op == '+' ? x + y : op == '-' ? x - y : x * y;
        PS_MakeInteger(a, int32_t(r));
    } else {
        PS_PromoteReals(a, b);
        const float x = a->v.r, y = b->v.r;
        PS_MakeReal(a, op == '+' ? x + y : op == '-' ? x - y : x * y);
    }
    return PS_Pop(1);
}
int opAdd(int) { return binary('+'); }
int opSub(int) { return binary('-'); }
int opMul(int) { return binary('*'); }
int opDiv(int) {
    PsObject *a, *b;
    if (PS_GetTypedOperands2(M_NUM, M_NUM, &a, &b, 1)) return 1;
    const double y = valueOf(b);
    if (y == 0) return fail(PSE_UNDEFINEDRESULT);
    PS_MakeReal(a, float(valueOf(a)) / float(y));
    return PS_Pop(1);
}
int intDivision(bool remainder) {
    PsObject *a, *b;
    if (PS_GetTypedOperands2(M_INT, M_INT, &a, &b, 1)) return 1;
    const int32_t x = a->v.i, y = b->v.i;
    if (y == 0) return fail(PSE_UNDEFINEDRESULT);
    // The one quotient that leaves 32 bits wraps to itself.
    int32_t r;
    if (x == INT32_MIN && y == -1) r = remainder ? 0 : INT32_MIN;
    else r = remainder ? x % y : x / y;
    PS_MakeInteger(a, r);
    return PS_Pop(1);
}
int opIdiv(int) { return intDivision(false); }
int opMod(int) { return intDivision(true); }
int opAbs(int) {
    PsObject* a;
    if (PS_GetTypedOperand(M_NUM, &a, 0)) return 1;
    if (a->type == PS_TINT) {
        if (a->v.i < 0 && a->v.i != INT32_MIN) a->v.i = -a->v.i;
    } else {
        a->v.r = std::fabs(a->v.r);
    }
    return 0;
}
int opNeg(int) {
    PsObject* a;
    if (PS_GetTypedOperand(M_NUM, &a, 0)) return 1;
    if (a->type == PS_TINT) {
        if (a->v.i != INT32_MIN) a->v.i = -a->v.i;
    } else {
        a->v.r = -a->v.r;
    }
    return 0;
}

// A real rounded to a whole number must fit in 32 bits; the result stays real.
int rounding(int kind) {
    PsObject* a;
    if (PS_GetTypedOperand(M_NUM, &a, 0)) return 1;
    if (a->type == PS_TINT) return 0;
    const double x = a->v.r;
    double t = std::trunc(x);
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) return fail(PSE_RANGECHECK);
    switch (kind) {
    case 0:  // ceiling
        if (x >= 0 && x != t) t += 1;
        break;
    case 1:  // floor
        if (x < 0 && x != t) t -= 1;
        break;
    case 2:  // round: halves go upward
        if (x < 0) t -= 1;
        if (x - t >= 0.5) t += 1;
        break;
    default:
        break;
    }
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) return fail(PSE_RANGECHECK);
    const float sign = std::signbit(a->v.r) && t == 0 ? -1.0f : 1.0f;
    PS_MakeReal(a, double(int32_t(t)) * sign);
    return 0;
}
int opCeiling(int) { return rounding(0); }
int opFloor(int) { return rounding(1); }
int opRound(int) { return rounding(2); }
int opTruncate(int) { return rounding(3); }

int logical(char op) {
    PsObject *a, *b;
    if (PS_GetTypedOperands2(M_INTBOOL, M_INTBOOL, &a, &b, 1)) return 1;
    if (a->type != b->type) return fail(PSE_TYPECHECK);
    const uint32_t x = uint32_t(a->v.i), y = uint32_t(b->v.i);
    const uint32_t r = op == '&' ? x & y : op == '|' ? x | y : x ^ y;
    a->v.i = int32_t(r);
    return PS_Pop(1);
}
int opAnd(int) { return logical('&'); }
int opOr(int) { return logical('|'); }
int opXor(int) { return logical('^'); }
int opNot(int) {
    PsObject* a;
    if (PS_GetTypedOperand(M_INTBOOL, &a, 0)) return 1;
    if (a->type == PS_TBOOL) a->v.i = !a->v.i;
    else a->v.i = int32_t(~uint32_t(a->v.i));
    return 0;
}
int opBitshift(int) {
    PsObject *a, *b;
    if (PS_GetTypedOperands2(M_INT, M_INT, &a, &b, 1)) return 1;
    const int32_t s = b->v.i;
    const uint32_t v = uint32_t(a->v.i);
    if (s >= 0) {
        a->v.i = int32_t(v << (s % 32));
    } else {
        const int32_t n = int32_t((-int64_t(s)) % 32);
        // Arithmetic shift: the sign bit is copied in.
        const uint32_t fill = (v & 0x80000000u) && n ? ~(0xFFFFFFFFu >> n) : 0;
        a->v.i = int32_t((v >> n) | fill);
    }
    return PS_Pop(1);
}

int opAtan(int) {
    PsObject *a, *b;
    if (PS_GetTypedOperands2(M_NUM, M_NUM, &a, &b, 1)) return 1;
    const float num = float(valueOf(a)), den = float(valueOf(b));
    if (num == 0 && den == 0) return fail(PSE_UNDEFINEDRESULT);
    float r = float(std::atan2(double(num), double(den)) * kRadToDeg);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r = 0;
    PS_MakeReal(a, r);
    return PS_Pop(1);
}
int trig(bool cosine) {
    PsObject* a;
    if (PS_GetTypedOperand(M_NUM, &a, 0)) return 1;
    const double x = float(valueOf(a)) * kDegToRad;
    PS_MakeReal(a, cosine ? std::cos(x) : std::sin(x));
    return 0;
}
int opSin(int) { return trig(false); }
int opCos(int) { return trig(true); }
int opExp(int) {
    PsObject *a, *b;
    if (PS_GetTypedOperands2(M_NUM, M_NUM, &a, &b, 1)) return 1;
    const double base = float(valueOf(a)), e = float(valueOf(b));
    if ((base == 0 && e == 0) || (base < 0 && e != std::trunc(e))) return fail(PSE_UNDEFINEDRESULT);
    PS_MakeReal(a, std::pow(base, e));
    return PS_Pop(1);
}
int logarithm(bool decimal) {
    PsObject* a;
    if (PS_GetTypedOperand(M_NUM, &a, 0)) return 1;
    const double x = float(valueOf(a));
    if (!(x > 0)) return fail(PSE_RANGECHECK);
    PS_MakeReal(a, decimal ? std::log10(x) : std::log(x));
    return 0;
}
int opLn(int) { return logarithm(false); }
int opLog(int) { return logarithm(true); }
int opSqrt(int) {
    PsObject* a;
    if (PS_GetTypedOperand(M_NUM, &a, 0)) return 1;
    const double x = float(valueOf(a));
    if (!(x >= 0)) return fail(PSE_RANGECHECK);
    PS_MakeReal(a, std::sqrt(x));
    return 0;
}

int equality(bool negate) {
    PsObject *a, *b;
    if (PS_GetOperand(&b, 0) || PS_GetOperand(&a, 1)) return 1;
    const int eq = PS_ObjectsEqual(a, b);
    if (g_ps->error) return 1;
    PS_Pop(1);
    PS_MakeBoolean(a, negate ? !eq : eq);
    return 0;
}
int opEq(int) { return equality(false); }
int opNe(int) { return equality(true); }
int opGe(int) { return PS_CompareTop(0) < 0; }
int opGt(int) { return PS_CompareTop(1) < 0; }
int opLe(int) { return PS_CompareTop(2) < 0; }
int opLt(int) { return PS_CompareTop(3) < 0; }
int opTrue(int) { return PS_PushBoolean(1); }
int opFalse(int) { return PS_PushBoolean(0); }

// The minimal-standard generator in Schrage's form (no 32-bit overflow on the way).
int opRand(int) {
    int32_t s = g_ps->randomSeed;
    s = 16807 * (s % 127773) - 2836 * (s / 127773);
    if (s <= 0) s += 2147483647;
    g_ps->randomSeed = s;
    return PS_PushInteger(s);
}
int opSrand(int) {
    PsObject* a;
    if (PS_GetTypedOperand(M_INT, &a, 0)) return 1;
    int32_t s = a->v.i;
    if (s <= 0) s = 1 - (s % 2147483646);
    else if (s == 2147483647) s = 2147483646;
    g_ps->randomSeed = s;
    return PS_Pop(1);
}
int opRrand(int) { return PS_PushInteger(g_ps->randomSeed); }

const PsHandlerEntry kMathOps[] = {
    {0, opAbs}, {1, opAdd}, {4, opAnd}, {15, opBitshift}, {16, opCeiling}, {54, opDiv},
    {61, opEq}, {69, opFloor}, {74, opGe}, {80, opGt}, {82, opIdiv}, {97, opLe}, {102, opLt},
    {106, opMod}, {108, opMul}, {109, opNe}, {110, opNeg}, {112, opNot}, {114, opOr},
    {137, opRound}, {169, opSub}, {174, opTruncate}, {193, opXor}, {262, opAtan}, {270, opCos},
    {300, opExp}, {301, opFalse}, {315, opLn}, {317, opLog}, {325, opRand}, {334, opRrand},
    {354, opSin}, {355, opSqrt}, {356, opSrand}, {360, opTrue}};
}  // namespace

int PS_RegisterMathOps() {
    return PS_RegisterFamily(PSF_MATH, kMathOps, int32_t(sizeof kMathOps / sizeof kMathOps[0]));
}
