// The operator table: registration of the families, execution of operator cells, operand
// getters and the push routines every family returns its results through.
#include <algorithm>
#include <cstring>
#include <vector>

#include "FFs.h"
#include "ops.h"
#include "scan.h"

namespace {
const PsOperatorRow kRows[] = {
#define PS_OPROW(slot, name, family, placeholder) {slot, name, family, placeholder},
#include "opnames.inc"
#undef PS_OPROW
};
constexpr int32_t kRowCount = int32_t(sizeof kRows / sizeof kRows[0]);
static_assert(kRowCount == 356, "the operator list has 356 rows");
// Set while PS_OperatorHandlers collects the handlers instead of registering them.
thread_local PsOperatorHandler* t_handlersOnly = nullptr;
}  // namespace

const PsOperatorRow* PS_OperatorRows(int32_t* count) {
    if (count) *count = kRowCount;
    return kRows;
}

int PS_RegisterFamily(int family, const PsHandlerEntry* handlers, int32_t n) {
    int failed = 0;
    for (const PsOperatorRow& r : kRows) {
        if (r.family != family) continue;
        PsOperatorHandler h = nullptr;
        if (!r.placeholder)
            for (int32_t i = 0; i < n; ++i)
                if (handlers[i].slot == r.slot) h = handlers[i].handler;
        if (t_handlersOnly) {
            if (r.slot >= 0 && r.slot < PS_OPERATOR_SLOTS) t_handlersOnly[r.slot] = h;
            continue;
        }
        if (PS_RegisterOperator(r.slot, r.name, h) != 0) failed = 1;
    }
    return failed;
}


int PS_OperatorHandlers(PsOperatorHandler* handlers) {
    std::fill(handlers, handlers + PS_OPERATOR_SLOTS, nullptr);
    t_handlersOnly = handlers;
    const int failed = PS_RegisterAllOperators();
    t_handlersOnly = nullptr;
    return failed;
}

int PS_RegisterAllOperators() {
    int r = 0;
    r |= PS_RegisterPathOps();
    r |= PS_RegisterFontOps();
    r |= PS_RegisterFileOps();
    r |= PS_RegisterMathOps();
    r |= PS_RegisterMatrixOps();
    r |= PS_RegisterPaintOps();
    r |= PS_RegisterStackOps();
    r |= PS_RegisterGStateOps();
    r |= PS_RegisterControlOps();
    r |= PS_RegisterVMOps();
    r |= PS_RegisterMiscOps();
    return r;
}

namespace {
// Errors in them stay in the error word and are told by the result.
int defineBuiltins() {
    int failed = PS_DefineBuiltins();
    failed |= PS_DefineBuiltinsTail();
    failed |= PS_DefineBuiltinsFinish();
    g_ps->globalStoreCheck = 1;
    return failed;
}

int initSystemDict(int deferBuiltins);
}  // namespace

int PS_InitSystemDict(int deferBuiltins) {
    // A start that may defer copies the definitions when it can: a copy costs a small part
    // of running them, which every page of a document's reader would do again. The first
    // such start of a process defers them, the second runs them to keep one; a later one
    // whose context matches no copy defers them as asked.
    if (deferBuiltins == 1) return initSystemDict(1);
    // A fresh start takes what the operators and definitions leave from a copy when one is
    // kept, and otherwise keeps one from this start, unless it is the process's first: a
    // process that starts once would pay for the copy and never use it.
    int failed = 0;
    if (PS_StartFromCopy() != 0) {
        const bool keep = !PS_StartIsProcessFirst();
        if (deferBuiltins && (!keep || !PS_StartCopyFirstDeferred())) return initSystemDict(1);
        if (keep) PS_StartCaptureBegin();
        failed = initSystemDict(0);
        if (keep) PS_StartCaptureEnd(failed);
        if (failed == 2) return 1;
    }
    failed |= PS_DefineBuiltinsFinish();
    g_ps->globalStoreCheck = 1;
    return failed ? 1 : 0;
}

namespace {
// 2: the dictionaries could not be made.
int initSystemDict(int deferBuiltins) {
    if (PS_StackCount(&g_ps->dstack) == 0) {
        PsObject d;
        if (PS_MakeDict(&d, 512) != 0 || PS_StackPush(&g_ps->dstack, &d) != 0) return 1;
    }
    PsObject* sys = PS_SystemDict();
    if (!sys || PS_RegisterAllOperators() != 0) return 2;
    if (!g_ps->imageFill) {
        PsObject key;
        PS_MakeName(&key, "setimagefill");
        PS_DictUndef(PS_DictOf(sys), &key);
    }
    // globaldict in global VM, userdict in local VM, both above systemdict for good.
    PsObject global, user, key;
    const int32_t mode = PS_AllocMode();
    PS_SetAllocMode(1);
    const int rg = PS_MakeDict(&global, 200);
    PS_SetAllocMode(0);
    const int ru = PS_MakeDict(&user, 200);
    PS_SetAllocMode(mode);
    if (rg != 0 || ru != 0) return 2;
    PS_MakeName(&key, "globaldict");
    PS_DictPut(PS_DictOf(sys), &key, &global);
    PS_MakeName(&key, "shareddict");
    PS_DictPut(PS_DictOf(sys), &key, &global);
    PS_MakeName(&key, "userdict");
    PS_DictPut(PS_DictOf(sys), &key, &user);
    if (PS_StackPush(&g_ps->dstack, &global) != 0 || PS_StackPush(&g_ps->dstack, &user) != 0) return 2;
    // The built-in procedures go into systemdict, which they begin above the permanent three.
    if (!deferBuiltins) {
        const int failed = PS_DefineBuiltins();
        return failed | PS_DefineBuiltinsTail();
    }
    g_ps->builtinsPending = 1;
    g_ps->builtinsMode = g_ps->mode;
    g_ps->builtinsAlloc[0] = g_ps->allocIndex;
    g_ps->builtinsAlloc[1] = g_ps->allocMode[0];
    g_ps->builtinsAlloc[2] = g_ps->allocMode[1];
    return 0;
}
}  // namespace

int PS_EnsureBuiltins() {
    PsContext* c = g_ps;
    if (!c || !c->builtinsPending) return 0;
    c->builtinsPending = 0;
    // As the start would have run them: its modes, only the permanent three dictionaries on
    // the stack, no error, and whatever the caller had put back afterwards.
    const int32_t mode = c->mode, index = c->allocIndex, local = c->allocMode[0], global = c->allocMode[1];
    const int32_t error = c->error, initialising = c->initialising, latchOn = c->latchOn;
    const int32_t operands = PS_StackCount(&c->ostack);
    std::vector<PsObject> held;
    while (PS_StackCount(&c->dstack) > 3) {
        held.push_back(*PS_StackAt(&c->dstack, 0));
        PS_ExecStackPopOne(&c->dstack);
    }
    c->mode = c->builtinsMode;
    c->allocIndex = c->builtinsAlloc[0];
    c->allocMode[0] = c->builtinsAlloc[1];
    c->allocMode[1] = c->builtinsAlloc[2];
    c->initialising = 1;
    c->latchOn = 0;
    const int failed = defineBuiltins();
    const int32_t left = PS_StackCount(&c->ostack) - operands;
    if (left > 0) PS_Pop(left);
    while (PS_StackCount(&c->dstack) > 3) PS_ExecStackPopOne(&c->dstack);
    for (auto it = held.rbegin(); it != held.rend(); ++it) PS_StackPush(&c->dstack, &*it);
    c->mode = mode;
    c->allocIndex = index;
    c->allocMode[0] = local;
    c->allocMode[1] = global;
    c->initialising = initialising;
    c->latchOn = latchOn;
    c->error = error;
    return failed;
}

const char* PS_OperatorName(PsExecStack* es, int32_t index) {
    if (index < 0 || index >= PS_OPERATOR_SLOTS) {
        PS_SetError(PSE_UNREGISTERED);
        return nullptr;
    }
    return es->names[index];
}

PsOperatorHandler PS_OperatorHandler(PsExecStack* es, int32_t index) {
    if (index < 0 || index >= PS_OPERATOR_SLOTS) {
        PS_SetError(PSE_UNREGISTERED);
        return nullptr;
    }
    return es->handlers[index];
}

int PS_GetOperatorName(int32_t index, char* buffer, int withoutHandler) {
    const char* name = PS_OperatorName(g_ps->psExec, index);
    if (!name || (!withoutHandler && !g_ps->psExec->handlers[index])) {
        PS_SetError(PSE_UNREGISTERED);
        return 1;
    }
    std::strcpy(buffer, name);
    return 0;
}

int PS_Identity(int, int b) { return b; }

int PS_ExecOperatorObject(PsExecStack* es, PsObject* t) {
    if ((t->attr & (PS_AEXEC | PS_ARUN)) && es->deferred == 0) {
        const int32_t index = t->v.i;
        const int resumed = (t->attr & PS_ARUN) ? 1 : 0;
        g_ps->currentOperator = index;
        PS_ExecStackPopOne(&es->stack);
        if (index < 0 || index >= PS_OPERATOR_SLOTS) {
            PS_SetError(PSE_UNREGISTERED);
            return 1;
        }
        PsOperatorHandler h = es->handlers[index];
        if (!h) h = es->handlers[139];
        if (!h) {
            PS_SetError(PSE_UNREGISTERED);
            return 1;
        }
        h(resumed);
        return 0;
    }
    const PsObject copy = *t;
    PS_ExecStackPopOne(&es->stack);
    return PS_Push(&copy);
}

int PS_ExecStackGet(PsObject** out, int32_t n) {
    PsObject* o = PS_StackAt(&PS_CurrentExecStack()->stack, n);
    if (!o) return 1;
    *out = o;
    return 0;
}

int PS_GetTypedOperands2(uint32_t ma, uint32_t mb, PsObject** a, PsObject** b, int32_t d) {
    if (PS_GetTypedOperand(mb, b, d - 1) != 0) return 1;
    return PS_GetTypedOperand(ma, a, d);
}

int PS_GetTypedOperands3(uint32_t ma, uint32_t mb, uint32_t mc, PsObject** a, PsObject** b,
                         PsObject** c, int32_t d) {
    if (PS_GetTypedOperand(mc, c, d - 2) != 0 || PS_GetTypedOperand(mb, b, d - 1) != 0) return 1;
    return PS_GetTypedOperand(ma, a, d);
}

// ---- push routines ----
int PS_PushInteger(int32_t v) {
    PsObject o;
    PS_MakeInteger(&o, v);
    return PS_Push(&o);
}

int PS_PushReal(double v) {
    PsObject o;
    PS_MakeReal(&o, v);
    return PS_Push(&o);
}

int PS_PushBoolean(int32_t v) {
    PsObject o;
    PS_MakeBoolean(&o, v);
    return PS_Push(&o);
}

int PS_PushString(const char* text) {
    const size_t n = std::strlen(text);
    if (n > 65535) {
        PS_SetError(PSE_LIMITCHECK);
        return 1;
    }
    void* bytes = PS_VMAlloc(n);
    if (!bytes) {
        PS_SetError(PSE_VMERROR);
        return 1;
    }
    std::memcpy(bytes, text, n);
    PsObject o;
    PS_MakeString(&o, bytes, int32_t(n));
    return PS_Push(&o);
}

int PS_PushName(const char* text) {
    PsObject o;
    PS_MakeName(&o, text);
    return PS_Push(&o);
}

int PS_ExecName(const char* text) {
    PsObject o;
    PS_MakeName(&o, text);
    o.attr = PS_AEXEC;
    return PS_RunObject(&o) > 0 ? 1 : 0;
}

namespace {
int execMark(int32_t v) {
    PsObject m;
    PS_MakeMark(&m, v);
    m.attr = PS_AEXEC;
    PS_RunObject(&m);
    return g_ps->error ? 1 : 0;
}
}  // namespace

int PS_PushToken(const char* text) {
    if (std::strcmp(text, "{") == 0) return execMark(3);
    if (std::strcmp(text, "}") == 0) return execMark(4);
    if (std::strcmp(text, "[") == 0 || std::strcmp(text, "<<") == 0) {
        PsObject m;
        PS_MakeMark(&m, 0);
        return PS_Push(&m);
    }
    if (std::strcmp(text, "]") == 0) return execMark(1);
    if (std::strcmp(text, ">>") == 0) return execMark(2);
    if (text[0] == '/' && text[1] == '/') {
        PsObject v;
        if (PS_LoadStr(text + 2, &v) != 0) {
            // Not defined: left as the executable name, as the scanner leaves one.
            PS_MakeName(&v, text + 2);
            v.attr = PS_AEXEC;
        }
        return PS_Push(&v);
    }
    if (text[0] == '/') return PS_PushName(text + 1);
    unsigned char value[8];
    const int kind = std::strlen(text) < 256 ? PS_ParseNumber(text, value) : 0;
    if (kind == PST_INT) {
        int32_t i;
        std::memcpy(&i, value, 4);
        return PS_PushInteger(i);
    }
    if (kind == PST_REAL) {
        float f;
        std::memcpy(&f, value, 4);
        return PS_PushReal(f);
    }
    return PS_ExecName(text);
}

// ---- stream data ----
namespace {
void changeMode() { g_ps->mode = g_ps->mode == 2 ? 3 : 5; }
}  // namespace

int PS_ExecStreamObject(PsExecStack* es, PsObject* t) {
    if (!(t->attr & PS_AEXEC)) {
        const PsObject copy = *t;
        PS_ExecStackPopOne(&es->stack);
        PS_Push(&copy);
        changeMode();
        return 0;
    }
    PsObject* op;
    if (PS_GetTypedOperand(0x1024, &op, 0) != 0) {
        changeMode();
        return 1;
    }
    const PsObject operand = *op;
    PS_Pop(1);
    PsObject filter;
    if (operand.type == PS_TDICT && PS_DictGetStr(PS_DictOf(&operand), "Filter", &filter) == 0) {
        // Decoding goes through the filter operator, which is still to come.
        PS_SetError(PSE_UNDEFINED);
        changeMode();
        return 1;
    }
    PsObject data = *t;
    PS_ExecStackPopOne(&es->stack);
    PsStream* s = static_cast<PsStream*>(PS_Ptr(&data));
    PsStream* run;
    if (s && PS_IsLiveStream(s)) {
        // A PDF stream's extent in its file.
        run = s;
        data.length = g_ps->pdfStreamLength;
        run->capacity = data.length;
        if (run->seek(run, data.extra, 0) != 0) {
            PS_SetError(PSE_IOERROR);
            changeMode();
            return 1;
        }
    } else {
        // Bytes read after a stream keyword.
        run = PS_OpenStringStream(PS_Ptr(&data), data.length);
        if (!run) {
            PS_SetError(PSE_VMERROR);
            changeMode();
            return 1;
        }
    }
    PsObject file, stop;
    PS_MakeFile(&file, run);
    file.attr = PS_AEXEC;
    PsStack* target = &PS_CurrentExecStack()->stack;
    if (!g_ps->patternPainting) {
        PS_MakeStopMarker(&stop);
        PS_StackPush(target, &stop);
    }
    PS_StackPush(target, &file);
    changeMode();
    return 0;
}
