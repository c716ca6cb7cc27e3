// The control family: exec, conditionals, loops with their continuation entries, exit, stop,
// stopped, quit, the execution-stack queries, type, conversions and access attributes.
#include <cmath>
#include <cstring>

#include "ops.h"
#include "scan.h"

namespace {
// Masks of accepted operand types, combined with or; M_NUM is M_INT and M_REAL together.
enum : uint32_t { M_INT = 0x1, M_REAL = 0x2, M_NUM = 0x3, M_BOOL = 0x4, M_STR = 0x8, M_PROC = 0x1000 };
// Operator slots of the looping operators. opExit knows a loop on the execution stack by these
// numbers, so they must match the registered slots.
enum : int32_t {
    kFor = 72, kForall = 73, kLoop = 101, kPathForall = 116, kRepeat = 131, kFilenameForall = 302
};

// Returns true, which becomes 1 in the handlers that return int, so an error can be set and
// reported in one statement.
bool fail(int code) {
    PS_SetError(code);
    return true;
}
PsStack* estk() { return &PS_CurrentExecStack()->stack; }

// Pushes the loop operator marked as running and then the body above it. The body runs first; when
// it is used up the operator surfaces and goes on with the state lying beneath it.
int pushContinuation(int32_t slot, const PsObject* proc) {
    PsObject cont;
    PS_MakeOperator(&cont, slot);
    cont.attr |= PS_ARUN;
    const PsObject copy = *proc;
    if (PS_ExecPush(&cont)) return 1;
    return PS_ExecPush(&copy);
}

// Pushes before it pops, so the operand is still in place if the execution stack refuses it.
int opExec(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0)) return 1;
    const PsObject c = *o;
    if (PS_ExecPush(&c)) return 1;
    return PS_Pop(1);
}
int opIf(int) {
    PsObject *b, *p;
    if (PS_GetTypedOperands2(M_BOOL, M_PROC, &b, &p, 1)) return 1;
    const PsObject proc = *p;
    const bool run = b->v.i != 0;
    // A false condition pushes nothing and just removes both operands.
    if (run && PS_ExecPush(&proc)) return 1;
    return PS_Pop(2);
}
int opIfElse(int) {
    PsObject *b, *p1, *p2;
    if (PS_GetTypedOperands3(M_BOOL, M_PROC, M_PROC, &b, &p1, &p2, 2)) return 1;
    const PsObject proc = b->v.i ? *p1 : *p2;
    if (PS_ExecPush(&proc)) return 1;
    return PS_Pop(3);
}

// A real whose value is integral (and fits) becomes an integer.
void integralToInt(PsObject* o) {
    // 3.0 becomes 3 and 2.5 stays. The upper bound is exclusive because 2147483647 has no exact
    // float; a NaN fails the first comparison.
    if (o->type == PS_TREAL && o->v.r == std::trunc(o->v.r) && o->v.r >= -2147483648.0f &&
        o->v.r < 2147483648.0f)
        PS_MakeInteger(o, int32_t(o->v.r));
}

// for: state from the top procedure, limit, increment, control value.
int opFor(int resumed) {
    // The first call moves the operands to the execution stack and falls into the same code that
    // later turns use, so the limit is tested before the body runs at all.
    if (!resumed) {
        PsObject *init, *inc, *lim, *proc;
        if (PS_GetTypedOperand(M_PROC, &proc, 0) || PS_GetTypedOperands3(M_NUM, M_NUM, M_NUM, &init, &inc, &lim, 3))
            return 1;
        PsObject s[4] = {*init, *inc, *lim, *proc};
        // All three numbers must end up with one type. 1.0 1 3 runs on integers, while 1 1 3.5
        // runs on reals.
        for (int i = 0; i < 3; ++i) integralToInt(&s[i]);
        if (s[0].type == PS_TREAL || s[1].type == PS_TREAL || s[2].type == PS_TREAL)
            for (int i = 0; i < 3; ++i) PS_IntToReal(&s[i]);
        for (const PsObject& o : s)
            if (PS_ExecPush(&o)) return 1;
        PS_Pop(4);
    }
    PsObject *proc, *lim, *inc, *ctl;
    // The body is now at depth 0, the limit at 1, the increment at 2 and the control value at 3.
    // The types must agree, because the code below picks one member of the value for all three.
    if (PS_ExecStackGet(&proc, 0) || PS_ExecStackGet(&lim, 1) || PS_ExecStackGet(&inc, 2) ||
        PS_ExecStackGet(&ctl, 3) || !(PS_TypeMaskBit(ctl) & M_NUM) || ctl->type != inc->type ||
        ctl->type != lim->type)
        return fail(PSE_UNREGISTERED);
    bool done;
    if (ctl->type == PS_TINT) {
        // 1 2 6 runs with 1, 3 and 5 and stops at 7. An increment of zero counts as upward, so the
        // loop goes on for as long as the value is not above the limit.
        done = (inc->v.i < 0 && ctl->v.i < lim->v.i) || (inc->v.i >= 0 && ctl->v.i > lim->v.i);
    } else {
        done = (inc->v.r >= 0 && ctl->v.r > lim->v.r) || (inc->v.r < 0 && ctl->v.r < lim->v.r);
        // A NaN compares false with any limit and would never end the loop.
        if (ctl->v.r != ctl->v.r) done = true;
    }
    if (done) return PS_ExecPop(4);
    const PsObject value = *ctl;
    // The body gets a copy on the operand stack, so nothing it does with that number changes the
    // loop's own counter.
    if (PS_Push(&value)) return 1;
    if (ctl->type == PS_TINT) {
        // Added in 64 bits, as 2147483647 + 1 would overflow an int32_t.
        const int64_t next = int64_t(ctl->v.i) + inc->v.i;
        if (next > INT32_MAX || next < INT32_MIN) {
            // Past the integer range the loop has passed its limit: it ends after this turn.
            PsObject p = *proc;
            PS_ExecPop(4);
            return PS_ExecPush(&p);
        }
        ctl->v.i = int32_t(next);
    } else {
        ctl->v.r = ctl->v.r + inc->v.r;
    }
    const PsObject p = *proc;
    return pushContinuation(kFor, &p);
}

// repeat: state from the top procedure, remaining count.
int opRepeat(int resumed) {
    if (!resumed) {
        PsObject *n, *p;
        if (PS_GetTypedOperands2(M_INT, M_PROC, &n, &p, 1)) return 1;
        if (n->v.i < 0) return fail(PSE_RANGECHECK);
        const PsObject count = *n, proc = *p;
        if (PS_ExecPush(&count) || PS_ExecPush(&proc)) return 1;
        PS_Pop(2);
    }
    PsObject *proc, *count;
    if (PS_ExecStackGet(&proc, 0) || PS_ExecStackGet(&count, 1) || count->type != PS_TINT)
        return fail(PSE_UNREGISTERED);
    if (count->v.i <= 0) return PS_ExecPop(2);
    --count->v.i;
    const PsObject p = *proc;
    return pushContinuation(kRepeat, &p);
}

// loop: state the procedure; only exit ends it.
int opLoop(int resumed) {
    if (!resumed) {
        PsObject* p;
        if (PS_GetTypedOperand(M_PROC, &p, 0)) return 1;
        const PsObject proc = *p;
        if (PS_ExecPush(&proc)) return 1;
        PS_Pop(1);
    }
    PsObject* proc;
    if (PS_ExecStackGet(&proc, 0)) return fail(PSE_UNREGISTERED);
    const PsObject p = *proc;
    return pushContinuation(kLoop, &p);
}

// Searches from the top of the execution stack for the innermost running loop. A file or a running
// stopped on the way ends the search with an error, so an exit cannot leave either of them.
int opExit(int) {
    PsStack* s = &g_ps->psExec->stack;
    const int32_t n = PS_StackCount(s);
    for (int32_t i = 0; i < n; ++i) {
        const PsObject* o = PS_StackAt(s, i);
        if (o->type == PS_TFILE) return fail(PSE_INVALIDEXIT);
        // Without the running mark an operator is just waiting to be executed and owns no state
        // below it.
        if (o->type != PS_TOPER || !(o->attr & PS_ARUN)) continue;
        if (o->v.i == g_ps->stoppedSlot) return fail(PSE_INVALIDEXIT);
        int32_t state = -1;
        // The number of state entries each loop keeps below its operator. It must match what the
        // loop pushes: four for opFor, two for opRepeat, one for opLoop.
        switch (o->v.i) {
        case kFor: state = 4; break;
        case kForall: state = 3; break;
        case kLoop: state = 1; break;
        case kPathForall: state = 6; break;
        case kRepeat: state = 2; break;
        case kFilenameForall: state = 2; break;
        default: break;
        }
        if (state < 0) continue;
        // Drops what lies above the operator, the operator itself and its state. A loop found at
        // depth 1 removes 1 + 1 + 1 = 3 entries.
        PS_ExecStackDrop(s, i + 1 + state);
        return 0;
    }
    // Reached when the stack holds no loop, no file and no running stopped.
    if (g_ps->quitSlot >= 0) {
        PsObject q;
        PS_MakeOperator(&q, g_ps->quitSlot);
        PS_ExecPush(&q);
    }
    PS_FatalError(0);
    return 0;
}

// An empty execution stack leaves nothing to run.
int opQuit(int) {
    PS_ExecStackDrop(estk(), PS_StackCount(estk()));
    return 0;
}
int opCountExecStack(int) { return PS_PushInteger(PS_StackCount(&g_ps->psExec->stack)); }
// Copies the execution stack into the array with the bottom entry first, after checking that it
// fits and that its access is unrestricted.
int opExecStack(int) {
    PsObject* a;
    if (PS_GetTypedOperand(0x80, &a, 0)) return 1;
    PsStack* s = &g_ps->psExec->stack;
    const int32_t n = PS_StackCount(s);
    if (a->length < n) return fail(PSE_RANGECHECK);
    if (a->attr & PS_AACCESS) return fail(PSE_INVALIDACCESS);
    // The copies lose the running mark: run again by a program they start afresh rather
    // than resume state that is not beneath them.
    for (int32_t i = 0; i < n; ++i) {
        PsObject c = *PS_StackAt(s, n - 1 - i);
        c.attr &= uint8_t(~PS_ARUN);
        if (c.type == PS_TSTOP) PS_MakeNull(&c);
        PS_ArrayOf(a)[i] = c;
    }
    // Shortens the array operand to the part that was filled: ten elements with four entries leave
    // an array of length 4.
    a->length = n;
    return 0;
}

// ---- type and attributes ----
int opType(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0)) return 1;
    // The internal name reference is reported as an ordinary name.
    const char* t = o->type == PS_TNAMEREF ? "name" : PS_TypeNameText(o->type);
    if (!t) t = "null";
    // Room for 27 characters of type text, the four of the suffix and the closing NUL.
    char name[32];
    std::strcpy(name, t);
    std::strcat(name, "type");
    PS_MakeName(o, name);
    // The result is an executable name, and the operand's old access bits are gone.
    o->attr = PS_AEXEC;
    return 0;
}
int opCvlit(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0)) return 1;
    // Changes the flag of this operand alone; the access bits stay as they are.
    o->attr &= uint8_t(~PS_AEXEC);
    return 0;
}
int opCvx(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0)) return 1;
    o->attr |= PS_AEXEC;
    return 0;
}
int opXcheck(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0)) return 1;
    PS_MakeBoolean(o, (o->attr & PS_AEXEC) != 0);
    return 0;
}
constexpr uint32_t kAccessMask = 0x1a8;
// A dictionary keeps its access in the dictionary itself, so all references to it see the same
// value; for other types it belongs to the object. Larger values are stricter: 0, 0x10, 0x20,
// 0x30.
int32_t accessOf(const PsObject* o) {
    return o->type == PS_TDICT ? PS_DictOf(o)->access : (o->attr & PS_AACCESS);
}
void setAccess(PsObject* o, int32_t a) { o->attr = uint8_t((o->attr & ~PS_AACCESS) | a); }
int opExecuteOnly(int) {
    PsObject* o;
    if (PS_GetTypedOperand(kAccessMask, &o, 0)) return 1;
    // An object that already has no access stays that way, since execute-only would loosen it.
    if ((o->attr & PS_AACCESS) != 0x30) setAccess(o, 0x20);
    return 0;
}
int opNoAccess(int) {
    PsObject* o;
    if (PS_GetTypedOperand(kAccessMask, &o, 0)) return 1;
    setAccess(o, 0x30);
    if (o->type == PS_TDICT) PS_DictOf(o)->access = 0x30;
    return 0;
}
int opReadOnly(int) {
    PsObject* o;
    if (PS_GetTypedOperand(kAccessMask, &o, 0)) return 1;
    // Only unrestricted objects are changed, so a stricter setting is never weakened; the
    // dictionary's own access follows the same rule.
    if ((o->attr & PS_AACCESS) == 0) setAccess(o, 0x10);
    if (o->type == PS_TDICT && PS_DictOf(o)->access == 0) PS_DictOf(o)->access = 0x10;
    return 0;
}
int opRcheck(int) {
    PsObject* o;
    if (PS_GetTypedOperand(kAccessMask, &o, 0)) return 1;
    // Unrestricted and read-only both allow reading; writing, tested below, needs exactly 0.
    PS_MakeBoolean(o, accessOf(o) <= 0x10);
    return 0;
}
int opWcheck(int) {
    PsObject* o;
    if (PS_GetTypedOperand(kAccessMask, &o, 0)) return 1;
    PS_MakeBoolean(o, accessOf(o) == 0);
    return 0;
}

// ---- conversions ----
bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }

// Parses a string operand's text as a number: PST_INT or PST_REAL, 0 with the error set.
int parseString(const PsObject* s, bool trim, int32_t* i, float* r) {
    const auto* p = static_cast<const unsigned char*>(PS_Ptr(s));
    int32_t a = 0, b = s->length;
    if (trim) {
        while (a < b && blank(p[a])) ++a;
        while (b > a && blank(p[b - 1])) --b;
    }
    // The text goes through a 257-byte buffer: longer texts are no numbers this reads.
    if (b - a > 255) {
        PS_SetError(PSE_LIMITCHECK);
        return 0;
    }
    char text[257];
    if (b > a) std::memcpy(text, p + a, size_t(b - a));
    text[b - a] = 0;
    unsigned char value[8];
    // An empty text, or one with a NUL inside, does not reach the parser and ends as a syntax
    // error.
    const int kind = b > a && std::strlen(text) == size_t(b - a) ? PS_ParseNumber(text, value) : 0;
    if (kind == PST_INT) std::memcpy(i, value, 4);
    else if (kind == PST_REAL) std::memcpy(r, value, 4);
    else PS_SetError(PSE_SYNTAXERROR);
    return kind == PST_INT || kind == PST_REAL ? kind : 0;
}
bool realToInt(double v, int32_t* out) {
    const double t = std::trunc(v);
    // The fraction is dropped before the range test, so 2147483647.9 is accepted. The negated form
    // also refuses a NaN.
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) {
        PS_SetError(PSE_RANGECHECK);
        return false;
    }
    *out = int32_t(t);
    return true;
}
// Strings may have blanks around the number here, unlike in opCvr. A string 3.9 is read as a real
// and then cut to 3.
int opCvi(int) {
    PsObject* o;
    if (PS_GetTypedOperand(M_NUM | M_STR, &o, 0)) return 1;
    int32_t i = 0;
    float r = 0;
    int kind = o->type == PS_TINT ? PST_INT : PST_REAL;
    if (o->type == PS_TINT) i = o->v.i;
    else if (o->type == PS_TREAL) r = o->v.r;
    else if (!(kind = parseString(o, true, &i, &r))) return 1;
    // The operand is replaced after this check, so a value out of range leaves it unchanged.
    if (kind == PST_REAL && !realToInt(r, &i)) return 1;
    PS_MakeInteger(o, i);
    return 0;
}
int opCvr(int) {
    PsObject* o;
    if (PS_GetTypedOperand(M_NUM | M_STR, &o, 0)) return 1;
    if (o->type == PS_TINT) {
        PS_IntToReal(o);
        return 0;
    }
    if (o->type == PS_TREAL) return 0;
    int32_t i = 0;
    float r = 0;
    const int kind = parseString(o, false, &i, &r);
    if (!kind) return 1;
    PS_MakeReal(o, kind == PST_INT ? double(i) : double(r));
    return 0;
}
int opCvn(int) {
    PsObject* o;
    if (PS_GetTypedOperand(M_STR, &o, 0)) return 1;
    // At most 127 characters, which leaves a byte for the closing NUL.
    if (o->length >= 128) return fail(PSE_LIMITCHECK);
    char text[128];
    if (o->length) std::memcpy(text, PS_Ptr(o), size_t(o->length));
    text[o->length] = 0;
    // The executable flag is kept aside and set again, so an executable string becomes an
    // executable name.
    const uint8_t exec = o->attr & PS_AEXEC;
    // A NUL inside the text ends the name there, as the name pool keeps C strings.
    if (!PS_InternName(text, 1)) return fail(PSE_VMERROR);
    PS_MakeName(o, text);
    o->attr = exec;
    return 0;
}
// Writes the text into the caller's string and shortens that string object to it. Both checks come
// before the copy, so a failure leaves the bytes as they were.
int placeText(PsObject* str, const char* text, int32_t n) {
    if (str->attr & PS_AACCESS) return fail(PSE_INVALIDACCESS);
    if (n > str->length) return fail(PSE_RANGECHECK);
    // memmove allows the text to overlap the string it is written to.
    if (n) std::memmove(PS_Ptr(str), text, size_t(n));
    str->length = n;
    return 0;
}
int opCvrs(int) {
    PsObject *num, *radix, *str;
    if (PS_GetTypedOperands3(M_NUM, M_INT, M_STR, &num, &radix, &str, 2)) return 1;
    const int32_t base = radix->v.i;
    if (base < 2 || base > 36) return fail(PSE_RANGECHECK);
    char buf[PS_TEXT_MAX];
    const char* text = buf;
    int32_t n;
    // Base 10 uses the usual text form and so keeps a real's fraction; other bases first cut the
    // number to an integer.
    if (base == 10) {
        n = PS_ObjectToText(num, buf, &text);
    } else {
        int32_t v = num->v.i;
        if (num->type == PS_TREAL && !realToInt(num->v.r, &v)) return 1;
        // Negative numbers are written as their 32-bit pattern: -1 in base 16 gives FFFFFFFF.
        uint32_t u = uint32_t(v);
        char rev[33];
        int32_t k = 0;
        // The digits come out lowest first and are turned round below: 30 in base 16 yields E,
        // then 1, and so 1E. Testing at the end lets zero still produce one digit.
        do {
            const uint32_t d = u % uint32_t(base);
            rev[k++] = char(d < 10 ? '0' + d : 'A' + d - 10);
            u /= uint32_t(base);
        } while (u);
        for (n = 0; n < k; ++n) buf[n] = rev[k - 1 - n];
    }
    if (placeText(str, text, n)) return 1;
    // The result is saved before the pop and then written over the slot of the number, which is on
    // top once radix and string are gone.
    const PsObject result = *str;
    PS_Pop(2);
    *PS_StackAt(&g_ps->ostack, 0) = result;
    return 0;
}
int opCvs(int) {
    PsObject *o, *str;
    if (PS_GetOperand(&o, 1) || PS_GetTypedOperand(M_STR, &str, 0)) return 1;
    char buf[PS_TEXT_MAX];
    const char* text;
    const int32_t n = PS_ObjectToText(o, buf, &text);
    if (placeText(str, text, n)) return 1;
    // The same order as in opCvrs, with one entry popped because just the string lies above the
    // result's slot.
    const PsObject result = *str;
    PS_Pop(1);
    *PS_StackAt(&g_ps->ostack, 0) = result;
    return 0;
}

// Pairs of slot and handler. The entries for for, loop and repeat must use the same numbers as
// kFor, kLoop and kRepeat, as pushContinuation builds the resuming operator from those.
const PsHandlerEntry kControlOps[] = {
    {44, opCvi}, {45, opCvlit}, {46, opCvn}, {47, opCvr}, {48, opCvrs}, {49, opCvs},
    {50, opCvx}, {63, opExec}, {64, opExit}, {72, opFor}, {84, opIf}, {85, opIfElse},
    {101, opLoop}, {131, opRepeat}, {162, PS_StopHandler}, {163, PS_StoppedHandler},
    {175, opType}, {272, opCountExecStack}, {298, opExecStack}, {299, opExecuteOnly},
    {320, opNoAccess}, {324, opQuit}, {326, opRcheck}, {327, opReadOnly}, {369, opWcheck},
    {370, opXcheck}, {523, PS_StopHandler}};
}  // namespace

int PS_RegisterControlOps() {
    // The count comes from the array itself, so an added entry is registered without further
    // change.
    return PS_RegisterFamily(PSF_CONTROL, kControlOps, int32_t(sizeof kControlOps / sizeof kControlOps[0]));
}
