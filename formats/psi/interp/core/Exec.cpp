// The execution loop: cells taken off an execution stack and executed by type.
#include <chrono>
#include <cstring>

#include "FFs.h"
#include "exec.h"
#include "limits.h"
#include "ops.h"
#include "scan.h"

int64_t PS_ClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {
void destroyExec(PsManaged* m) {
    auto* es = reinterpret_cast<PsExecStack*>(m);
    PS_StackFree(&es->stack);
    PS_FreeObject(m);
}
}  // namespace

PsExecStack* PS_NewExecStack(int32_t budget) {
    auto* es = reinterpret_cast<PsExecStack*>(PS_NewObject(sizeof(PsExecStack), destroyExec));
    if (!es) return nullptr;
    es->budget = budget;
    es->stack.maxCells = psi_limits::execStackCells;
    es->stack.overflowError = PSE_EXECSTACKOVERFLOW;
    if (PS_StackGrow(&es->stack, 16) != 0) {
        destroyExec(&es->header);
        return nullptr;
    }
    return es;
}

int32_t PS_ExecStackLimit(PsExecStack* es, int32_t n) {
    const int32_t old = es->budget;
    if (n >= 0) es->budget = n;
    return old;
}

PsExecStack* PS_CurrentExecStack() {
    return g_ps->mode != 0 && g_ps->mode != 1 && g_ps->pdfExec ? g_ps->pdfExec : g_ps->psExec;
}

int PS_InitInterpreterLoop(int32_t budget) {
    g_ps->psExec = PS_NewExecStack(budget);
    g_ps->stoppedSlot = g_ps->quitSlot = -1;
    return g_ps->psExec ? 0 : 1;
}

int PS_SetOperatorSlot(PsExecStack* es, int32_t index, const char* name, PsOperatorHandler h) {
    if (index < 0 || index >= PS_OPERATOR_SLOTS) {
        PS_SetError(PSE_UNREGISTERED);
        return 1;
    }
    es->names[index] = name;
    es->handlers[index] = h;
    return 0;
}

int PS_RegisterOperator(int32_t index, const char* name, PsOperatorHandler h) {
    const char* interned = PS_InternName(name, 1);
    if (!interned || PS_SetOperatorSlot(g_ps->psExec, index, interned, h) != 0) return 1;
    PsObject key, cell;
    PS_MakeName(&key, interned);
    PS_MakeOperator(&cell, index);
    if (!h) {
        PS_MakeStopMarker(&cell);
        cell.v.i = index;
    }
    PS_DictPut(PS_DictOf(PS_SystemDict()), &key, &cell);
    if (std::strcmp(name, "stopped") == 0) g_ps->stoppedSlot = index;
    if (std::strcmp(name, "quit") == 0) g_ps->quitSlot = index;
    return 0;
}

int PS_CallOperator(PsExecStack* es, int32_t index) {
    if (index < 0 || index >= PS_OPERATOR_SLOTS || !es->handlers[index]) {
        PS_SetError(PSE_UNREGISTERED);
        return 1;
    }
    if (es->deferred > 0) {
        PsObject cell;
        PS_MakeOperator(&cell, index);
        return PS_Push(&cell);
    }
    return es->handlers[index](0);
}

int PS_ExecPush(const PsObject* o) { return PS_StackPush(&PS_CurrentExecStack()->stack, o); }

int PS_ExecPop(int32_t n) {
    PsStack* s = &PS_CurrentExecStack()->stack;
    if (n < 0 || PS_StackCount(s) < n) {
        PS_SetError(PSE_UNREGISTERED);
        return 1;
    }
    s->top += n;
    return 0;
}

namespace {
// "Push": the cell goes to the operand stack and leaves the execution stack.
void pushData(PsExecStack* es, const PsObject* o) {
    PsObject copy;
    PS_CopyCell(&copy, o);
    PS_ExecStackPopOne(&es->stack);
    PS_Push(&copy);
}

int32_t countToMark(int32_t value) {
    const int32_t n = PS_StackCount(&g_ps->ostack);
    for (int32_t i = 0; i < n; ++i) {
        const PsObject* o = PS_StackAt(&g_ps->ostack, i);
        if (o->type == PS_TMARK && o->v.i == value) return i;
    }
    return -1;
}

// Replaces the n cells above the mark, and the mark, by an array of them.
void buildArray(int32_t n, uint8_t attr) {
    PsObject a;
    if (PS_MakeArray(&a, attr, n) != 0) return;
    for (int32_t i = 0; i < n; ++i) PS_ArrayOf(&a)[i] = *PS_StackAt(&g_ps->ostack, n - 1 - i);
    PS_Pop(n + 1);
    PS_Push(&a);
}

void executeMark(PsExecStack* es, const PsObject* t) {
    const int32_t v = t->v.i;
    if (v == 0 || v == 3 || (es->deferred > 0 && (v == 1 || v == 2))) {
        if (v == 3) ++es->deferred;
        if (v == 0 && g_ps->pdfObjState[0] == 1) ++g_ps->pdfObjState[1];
        pushData(es, t);
        return;
    }
    PS_ExecStackPopOne(&es->stack);
    if ((v == 1 || v == 2) && g_ps->pdfObjState[0] == 1 && g_ps->pdfObjState[1] > 0) --g_ps->pdfObjState[1];
    if (v == 4) {
        const int32_t n = countToMark(3);
        if (n < 0) {
            PS_SetError(PSE_SYNTAXERROR);
            return;
        }
        buildArray(n, PS_AEXEC);
        if (es->deferred > 0) --es->deferred;
    } else if (v == 1) {
        const int32_t n = countToMark(0);
        if (n < 0) {
            PS_SetError(PSE_UNMATCHEDMARK);
            return;
        }
        buildArray(n, 0);
    } else if (v == 2) {
        const int32_t n = countToMark(0);
        if (n < 0) {
            PS_SetError(PSE_UNMATCHEDMARK);
            return;
        }
        if (n % 2 != 0) {
            PS_SetError(PSE_RANGECHECK);
            return;
        }
        PsObject d;
        if (PS_MakeDict(&d, n / 2) != 0) return;
        for (int32_t i = n - 1; i > 0; i -= 2)
            PS_DictPut(PS_DictOf(&d), PS_StackAt(&g_ps->ostack, i), PS_StackAt(&g_ps->ostack, i - 1));
        PS_Pop(n + 1);
        PS_Push(&d);
    }
}

// A copy of a procedure's cell marked as running, the mark set in the copy's first span
// before it is written (PS_CopyCell's spans).
inline void runningCopy(PsObject* to, const PsObject* from) {
    typedef unsigned char Span __attribute__((vector_size(16)));
    static_assert(offsetof(PsObject, attr) == 1, "the attribute is the cell's second byte");
    Span first;
    std::memcpy(&first, from, 16);
    const Span mark = {0, PS_ARUN};
    first |= mark;
    std::memcpy(to, &first, 16);
    auto* d = reinterpret_cast<unsigned char*>(to);
    const auto* s = reinterpret_cast<const unsigned char*>(from);
    std::memcpy(d + 16, s + 16, 16);
    std::memcpy(d + 32, s + 32, 12);
    std::memcpy(d + 44, s + 44, 16);
}

void executeArray(PsExecStack* es, PsObject* t) {
    if (t->type == PS_TBOS) t->type = PS_TARRAY;
    if (!(t->attr & PS_AEXEC) || es->deferred > 0) {
        pushData(es, t);
        return;
    }
    if (t->length == 0) {
        PS_ExecStackPopOne(&es->stack);
        return;
    }
    if (!(t->attr & PS_ARUN)) {
        // Both cells made whole, not written field by field before their push: the next step
        // reads them at once.
        static const PsObject start = [] {
            PsObject o;
            PS_MakeInteger(&o, 0);
            return o;
        }();
        PsObject a;
        runningCopy(&a, t);
        PS_ExecStackPopOne(&es->stack);
        PS_StackPush(&es->stack, &start);
        PS_StackPush(&es->stack, &a);
        return;
    }
    PsObject* pos = PS_StackAt(&es->stack, 1);
    for (;;) {
        if (!pos || pos->type != PS_TINT || pos->v.i >= t->length) {
            PS_ExecStackDrop(&es->stack, 2);
            return;
        }
        // Pushed from the array's own cell: neither push moves VM, and t and pos are not read
        // after a push that may move the stack.
        const PsObject* e = &PS_ArrayOf(t)[pos->v.i++];
        if (e->type == PS_TARRAY && (e->attr & PS_AEXEC)) {
            PS_Push(e);
            if (g_ps->error) return;
            continue;
        }
        PS_StackPush(&es->stack, e);
        return;
    }
}

// Table B reads tokens: outside a procedure body what the file yields is data.
void executeFile(PsExecStack* es, const PsObject* t, bool tokens) {
    // The file being executed goes on reading while a procedure body is open: it is the
    // body's source.
    if (!(t->attr & PS_AEXEC)) {
        pushData(es, t);
        return;
    }
    // A font program's Subrs and CharStrings entries are read in bulk where they can be.
    if (g_ps->fontFlags == 1 && !tokens && es->deferred == 0 && g_ps->mode == 0 && g_ps->error == 0) {
        PS_ReadType1Entries(es, PS_StreamOf(t));
        if (g_ps->error || PS_ReadType1Procedure(es, PS_StreamOf(t))) return;
    }
    PsObject o;
    g_ps->immediateName = 0;
    const int r = PS_ReadObject(t, &o, 0);
    if (r != 0) {
        PS_ExecStackPopOne(&es->stack);
        return;
    }
    if (g_ps->immediateName) {
        g_ps->immediateName = 0;
        PS_Push(&o);
        return;
    }
    if (tokens && es->deferred == 0 && !(o.type == PS_TMARK && o.v.i == 3)) {
        PS_Push(&o);
        return;
    }
    PS_StackPush(&es->stack, &o);
}

}  // namespace

int PS_ExecStringObject(PsExecStack* es, PsObject* t) {
    if (!(t->attr & PS_AEXEC) || es->deferred > 0) {
        pushData(es, t);
        return 0;
    }
    PsStream* s = PS_OpenStringStream(PS_Ptr(t), t->length);
    if (!s) {
        PS_SetError(PSE_VMERROR);
        return 1;
    }
    PS_MakeFile(t, s);
    t->attr = PS_AEXEC;
    return 0;
}

int PS_ExecPunctuation(PsExecStack* es, PsObject* t) {
    executeMark(es, t);
    return g_ps->error ? 1 : 0;
}

int PS_ExecProcedure(PsExecStack* es, PsObject* t) {
    executeArray(es, t);
    return g_ps->error ? 1 : 0;
}

int PS_ExecPackedProcedure(PsExecStack* es, PsObject* t) {
    t->type = PS_TARRAY;
    return PS_ExecProcedure(es, t);
}

namespace {
// variant: 0 the PostScript loop (table A), 1 until a result (B), 2 the PDF loop (C).
void step(PsExecStack* es, int variant = 0) {
    PsObject* t = es->stack.top;
    switch (t->type) {
    case PS_TNULL: case PS_TINT: case PS_TREAL: case PS_TBOOL: case PS_TSAVE: case PS_TDICT:
    case PS_TGSTATE: case PS_TREF:
        pushData(es, t);
        return;
    case PS_TDATA:
        if (variant == 2) PS_ExecStreamObject(es, t);
        else pushData(es, t);
        return;
    case PS_TOPER:
        PS_ExecOperatorObject(es, t);
        return;
    case PS_TMARK:
        executeMark(es, t);
        return;
    case PS_TFILE:
        executeFile(es, t, variant == 1);
        return;
    case PS_TARRAY: case PS_TBOS:
        executeArray(es, t);
        return;
    case PS_TNAME: {
        if (!(t->attr & PS_AEXEC) || es->deferred > 0) {
            pushData(es, t);
            return;
        }
        // The value goes straight over the name: the load reads the name to its end first.
        if (PS_Load(t, t) != 0) {
            PS_ExecStackPopOne(&es->stack);
            PS_SetError(PSE_UNDEFINED);
            return;
        }
        return;
    }
    case PS_TSTRING:
        PS_ExecStringObject(es, t);
        return;
    default:
        PS_ExecStackPopOne(&es->stack);
        PS_SetError(PSE_UNREGISTERED);
        return;
    }
}

// Hands an unlatched error to errordict; false when the run must end.
bool dispatch(PsExecStack* es, const PsObject* offending) {
    PsObject ed, handler;
    const char* name = PS_ErrorName(g_ps->error);
    if (!name || PS_LoadStr("errordict", &ed) != 0 || ed.type != PS_TDICT ||
        PS_DictGetStr(PS_DictOf(&ed), name, &handler) != 0)
        return false;
    // With the stack that overflowed full, the handler cannot run: the run ends with the
    // error kept.
    const int code = g_ps->error;
    g_ps->error = 0;
    if (PS_StackPush(&es->stack, &handler) != 0) {
        g_ps->error = code;
        return false;
    }
    if (PS_Push(offending) != 0) {
        PS_ExecStackPopOne(&es->stack);
        g_ps->error = code;
        return false;
    }
    return true;
}
}  // namespace

namespace {
inline __attribute__((always_inline)) bool pastDeadline(PsContext* c) {
    ++c->totalSteps;
    if (c->stepLimit && c->totalSteps > c->stepLimit) {
        PS_SetError(PSE_TIMEOUT);
        return true;
    }
    if (c->deadlineMs && (c->totalSteps & 1023) == 0 && PS_ClockMs() > c->deadlineMs) {
        PS_SetError(PSE_TIMEOUT);
        return true;
    }
    return false;
}
}  // namespace

bool PS_SpendSteps(int64_t steps) {
    PsContext* c = g_ps;
    if (!c) return false;
    const int64_t before = c->totalSteps;
    c->totalSteps += steps > 0 ? steps : 1;
    if (c->stepLimit && c->totalSteps > c->stepLimit) {
        PS_SetError(PSE_TIMEOUT);
        return true;
    }
    // The clock is read as often as the loop reads it: once every 1024 steps.
    if (c->deadlineMs && (before >> 10) != (c->totalSteps >> 10) && PS_ClockMs() > c->deadlineMs) {
        PS_SetError(PSE_TIMEOUT);
        return true;
    }
    return false;
}

int PS_RunLoop(PsExecStack* es) {
    PsContext* c = g_ps;
    const int32_t n = es->budget;
    if (n <= 0) {
        while (PS_StackCount(&es->stack) > 0) {
            if (es->stack.top->type == PS_TSTOP) {
                PS_ExecStackPopOne(&es->stack);
                break;
            }
            // A procedure run for an operator spends the page's budget like any other step;
            // past it, what is left of the procedure goes, so the caller's stack is its own.
            if (pastDeadline(c)) {
                while (PS_StackCount(&es->stack) > 0 && es->stack.top->type != PS_TSTOP)
                    PS_ExecStackPopOne(&es->stack);
                if (PS_StackCount(&es->stack) > 0) PS_ExecStackPopOne(&es->stack);
                break;
            }
            step(es);
        }
        return -1;
    }
    c->stepCounter = 0;
    for (int32_t i = 0; i < n; ++i) {
        c->error = 0;
        if (PS_StackCount(&es->stack) == 0) return -1;
        if (es->stack.top->type == PS_TSTOP) {
            PS_ExecStackPopOne(&es->stack);
            return -1;
        }
        PsObject offending;
        PS_CopyCell(&offending, es->stack.top);
        c->stepCounter = i;
        if (pastDeadline(c)) return -1;
        step(es);
        if (c->error && !c->latchOn && !dispatch(es, &offending)) return -1;
        // The driver's stop flag (showpage) ends the run here, not at the end of the budget.
        if (c->driverPage && (*static_cast<const uint8_t*>(c->driverPage) & 1)) return 0;
    }
    return 0;
}


int PS_RunUntilResult(PsExecStack* es) {
    PsContext* c = g_ps;
    const int32_t start = PS_StackCount(&c->ostack);
    for (;;) {
        if (PS_StackCount(&es->stack) == 0) return -1;
        if (es->stack.top->type == PS_TSTOP) {
            PS_ExecStackPopOne(&es->stack);
            return -1;
        }
        if (pastDeadline(c)) return -1;
        step(es, 1);
        if (es->deferred == 0 && PS_StackCount(&c->ostack) > start) return 0;
    }
}

int PS_Execute(PsExecStack* es) {
    PsContext* c = g_ps;
    const int32_t n = es->budget;
    int result = -1;
    for (int32_t i = 0; n <= 0 || i < n; ++i) {
        if (PS_StackCount(&es->stack) == 0) return result;
        if (es->stack.top->type == PS_TSTOP) {
            PS_ExecStackPopOne(&es->stack);
            return result;
        }
        if (n > 0) c->stepCounter = i;
        if (pastDeadline(c)) return PSE_TIMEOUT;
        step(es, 2);
        if (c->error && !c->latchOn) {
            // The error ends the content: the table's stop operator runs next.
            result = c->error;
            c->error = 0;
            // A table without its stop operator would fail on it again and again; slot 139 is
            // that operator only in the PDF table (in the PostScript one it is scale).
            PsExecStack* cur = PS_CurrentExecStack();
            if (cur != c->pdfExec || !cur->handlers[139]) return result;
            PsObject stop;
            PS_MakeOperator(&stop, 139);
            PS_StackPush(&cur->stack, &stop);
        }
    }
    return 0;
}

int PS_RunObject(const PsObject* cell) {
    PS_EnsureBuiltins();
    PsExecStack* es = g_ps->psExec;
    const int32_t budget = PS_ExecStackLimit(es, 0);
    PsObject stop;
    PS_MakeStopMarker(&stop);
    PS_StackPush(&es->stack, &stop);
    PS_StackPush(&es->stack, cell);
    const int r = PS_RunLoop(es);
    PS_ExecStackLimit(es, budget);
    return r;
}

int PS_RunExecStack() {
    const int r = PS_RunLoop(g_ps->psExec);
    g_ps->error = 0;
    return r;
}

int PS_StoppedHandler(int resumed) {
    PsExecStack* es = g_ps->psExec;
    if (!resumed) {
        PsObject* proc;
        if (PS_GetOperand(&proc, 0) != 0) return 1;
        const PsObject p = *proc;
        PS_Pop(1);
        g_ps->latchOn = 1;
        PsObject zero, self;
        PS_MakeInteger(&zero, 0);
        PS_MakeOperator(&self, g_ps->currentOperator);
        self.attr |= PS_ARUN;
        PS_StackPush(&es->stack, &zero);
        PS_StackPush(&es->stack, &self);
        PS_StackPush(&es->stack, &p);
        return 0;
    }
    g_ps->latchOn = 0;
    PsObject* flag = PS_StackAt(&es->stack, 0);
    PsObject result;
    PS_MakeBoolean(&result, g_ps->latched || (flag && flag->type == PS_TINT && flag->v.i));
    g_ps->latched = 0;
    PS_ExecStackPopOne(&es->stack);
    g_ps->error = 0;
    return PS_Push(&result);
}

int PS_StopHandler(int) {
    PsStack* s = &g_ps->psExec->stack;
    const int32_t n = PS_StackCount(s);
    for (int32_t i = 0; i < n; ++i) {
        PsObject* o = PS_StackAt(s, i);
        if (o->type == PS_TOPER && (o->attr & PS_ARUN) && o->v.i == g_ps->stoppedSlot) {
            PsObject* flag = PS_StackAt(s, i + 1);
            if (flag && flag->type == PS_TINT) flag->v.i = 1;
            s->top += i;  // everything above the stopped cell goes
            return 0;
        }
    }
    PS_FatalError(1);
    // No stopped context: the job's execution stack ends.
    PS_ExecStackDrop(s, n);
    if (g_ps->quitSlot >= 0) {
        PsObject q;
        PS_MakeOperator(&q, g_ps->quitSlot);
        PS_StackPush(&PS_CurrentExecStack()->stack, &q);
    }
    return 0;
}
