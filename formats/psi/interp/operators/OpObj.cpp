// The stack family: operand stack, arrays and strings, dictionaries and the dictionary stack.
#include <algorithm>
#include <cstring>

#include "ops.h"

namespace {
// One bit for each accepted type, so the typed operand getters can be asked for several at once by
// joining bits, as in M_ARRAY | M_DICT | M_STR.
enum : uint32_t {
    M_INT = 0x1, M_REAL = 0x2, M_BOOL = 0x4, M_STR = 0x8, M_NAME = 0x10, M_DICT = 0x20,
    M_ARRAY = 0x80, M_PROC = 0x1000
};
// The lowest three dictionaries stay in place: opEnd refuses to pop them, and opClearDictStack
// drops just what lies above them.
constexpr int32_t kPermanentDicts = 3;
PsStack* ostk() { return &g_ps->ostack; }
int32_t depth() { return PS_StackCount(ostk()); }

// The true result becomes 1 in the int handlers, so a "return fail(code)" both records the error
// and reports the failure.
bool fail(int code) {
    PS_SetError(code);
    return true;
}
// For a dictionary, the bits in its shared record are joined with those of this one reference, so
// a restriction on the record holds through each reference to it. Other types carry their access
// in the object cell alone.
int32_t accessOf(const PsObject* o) {
    if (o->type == PS_TDICT && PS_DictOf(o)) return PS_DictOf(o)->access | (o->attr & PS_AACCESS);
    return o->attr & PS_AACCESS;
}
// An access value of 0x10 still allows reading, while opPut, opDef and opUndef refuse a dictionary
// with any nonzero value.
bool readable(const PsObject* o) { return accessOf(o) <= 0x10; }

// Returns the depth of the topmost mark, which equals the number of objects above it: 2 for "mark
// a b", 0 when the mark is on top, -1 when there is none. Marks holding a value other than 0 are
// passed over.
int countToMark() {
    const int32_t n = depth();
    for (int32_t i = 0; i < n; ++i) {
        const PsObject* o = PS_StackAt(ostk(), i);
        if (o->type == PS_TMARK && o->v.i == 0) return i;
    }
    return -1;
}

int opPop(int) { return PS_Pop(1); }
int opDup(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0)) return 1;
    // Copied out first, because a push may move the stack and leave the pointer into it stale.
    const PsObject c = *o;
    return PS_Push(&c);
}
int opExch(int) {
    PsObject *a, *b;
    if (PS_GetOperand(&b, 0) || PS_GetOperand(&a, 1)) return 1;
    std::swap(*a, *b);
    return 0;
}
int opClear(int) { return PS_Pop(depth()); }
int opCount(int) { return PS_PushInteger(depth()); }
int opMark(int) {
    PsObject m;
    PS_MakeMark(&m, 0);
    return PS_Push(&m);
}
int opIndex(int) {
    PsObject *n, *v;
    if (PS_GetTypedOperand(M_INT, &n, 0)) return 1;
    if (n->v.i < 0) return fail(PSE_RANGECHECK);
    // The index itself takes cell 0, hence depth() - 1 usable objects and the + 1 below. For "a b
    // 1" the depth is 3, 1 < 2 passes, and cell 2 yields a. The bound also keeps the + 1 from
    // overflowing.
    if (n->v.i >= depth() - 1) return fail(PSE_STACKUNDERFLOW);
    if (PS_GetOperand(&v, n->v.i + 1)) return 1;
    *n = *v;
    return 0;
}
int opRoll(int) {
    PsObject *n, *j;
    if (PS_GetTypedOperands2(M_INT, M_INT, &n, &j, 1)) return 1;
    const int32_t count = n->v.i;
    if (count < 0) return fail(PSE_RANGECHECK);
    if (int64_t(count) > depth() - 2) return fail(PSE_STACKUNDERFLOW);
    // Read before the pop, since j points into a cell that the pop gives up.
    int64_t amount = j->v.i;
    PS_Pop(2);
    // Fewer than two objects cannot change order, and a count of 0 must not reach the modulo.
    if (count < 2) return 0;
    amount %= count;
    // The remainder keeps the sign of the amount, so a negative one is brought into 0..count-1.
    // For "a b c 3 -1 roll", -1 becomes 2, and the cells c b a, top first, rotate to a c b, which
    // reads "b c a".
    if (amount < 0) amount += count;
    // Cell 0 is the top: a positive amount moves the top cells deeper.
    PsObject* top = ostk()->top;
    std::rotate(top, top + amount, top + count);
    return 0;
}
int opCountToMark(int) {
    const int n = countToMark();
    if (n < 0) return fail(PSE_UNMATCHEDMARK);
    return PS_PushInteger(n);
}
int opClearToMark(int) {
    const int n = countToMark();
    if (n < 0) return fail(PSE_UNMATCHEDMARK);
    // Reached only when a mark was found, so a failing cleartomark leaves the font flags as they
    // were.
    g_ps->fontFlags = 0;
    // One more than the count, to remove the mark itself.
    return PS_Pop(n + 1);
}

// The top operand picks the form. An integer n duplicates the n objects beneath it; an array,
// string or dictionary receives the contents of the object of the same type beneath it and stays
// as the result.
int opCopy(int) {
    PsObject* top;
    if (PS_GetOperand(&top, 0)) return 1;
    if (top->type == PS_TINT) {
        const int32_t n = top->v.i;
        if (n < 0 || n > depth() - 1) return fail(PSE_RANGECHECK);
        // Growing before the pop keeps the count on the stack if there is no room.
        if (PS_StackGrow(ostk(), n) != 0) return 1;
        PS_Pop(1);
        // Room was made above: the pushes do not move the stack.
        for (int32_t i = 0; i < n; ++i) {
            // The source index stays n - 1 because each push shifts the older objects one cell
            // deeper. For "a b" and n = 2, cell 1 is first a and, after that push, b, which leaves
            // "a b a b".
            const PsObject c = *PS_StackAt(ostk(), n - 1);
            PS_Push(&c);
        }
        return 0;
    }
    PsObject* src;
    if (top->type == PS_TARRAY || top->type == PS_TSTRING || top->type == PS_TDICT) {
        if (PS_GetOperand(&src, 1)) return 1;
        if (src->type != top->type) return fail(PSE_TYPECHECK);
        if (top->type == PS_TDICT) {
            PS_DictCopyAll(PS_DictOf(top), PS_DictOf(src));
        } else {
            if (top->length < src->length) return fail(PSE_RANGECHECK);
            const size_t unit = top->type == PS_TARRAY ? sizeof(PsObject) : 1;
            // Source and target can be overlapping intervals of one string or array, so memcpy
            // would not do here.
            if (src->length > 0) std::memmove(PS_Ptr(top), PS_Ptr(src), unit * size_t(src->length));
            // The result covers just the part that was written: copying 3 bytes into a string of 5
            // gives an object of length 3.
            top->length = src->length;
        }
        *src = *top;
        return PS_Pop(1);
    }
    return fail(PSE_TYPECHECK);
}

// ---- arrays and strings ----
int opArray(int) {
    PsObject* n;
    if (PS_GetTypedOperand(M_INT, &n, 0)) return 1;
    if (n->v.i < 0) return fail(PSE_RANGECHECK);
    PsObject a;
    if (PS_MakeArray(&a, 0, n->v.i) != 0) {
        // An error already set during the allocation is kept; vmerror only fills in when there is
        // none.
        if (!g_ps->error) PS_SetError(PSE_VMERROR);
        return 1;
    }
    *n = a;
    return 0;
}
int opString(int) {
    PsObject* n;
    if (PS_GetTypedOperand(M_INT, &n, 0)) return 1;
    if (n->v.i < 0 || n->v.i > 65535) return fail(PSE_LIMITCHECK);
    void* bytes = PS_VMAlloc(size_t(n->v.i));
    if (!bytes) return 1;
    if (n->v.i) std::memset(bytes, 0, size_t(n->v.i));
    PS_MakeString(n, bytes, n->v.i);
    return 0;
}
int opAload(int) {
    PsObject* a;
    if (PS_GetTypedOperand(M_ARRAY, &a, 0)) return 1;
    if (!readable(a)) return fail(PSE_INVALIDACCESS);
    // The array's cell is popped and then reused by the pushes, yet the object is needed for each
    // element and again for the final push, which puts it above its elements.
    const PsObject arr = *a;
    // Room for length more cells is enough: the pop frees the array's own cell, and the last push
    // takes one again.
    if (PS_StackGrow(ostk(), arr.length) != 0) return 1;
    PS_Pop(1);
    for (int32_t i = 0; i < arr.length; ++i) PS_Push(&PS_ArrayOf(&arr)[i]);
    return PS_Push(&arr);
}
int opAstore(int) {
    PsObject* a;
    if (PS_GetTypedOperand(M_ARRAY, &a, 0)) return 1;
    const PsObject arr = *a;
    if (depth() - 1 < arr.length) return fail(PSE_STACKUNDERFLOW);
    if (arr.attr & PS_AACCESS) return fail(PSE_INVALIDACCESS);
    PsObject* cells = PS_ArrayOf(&arr);
    // With the array on top, element i lies at depth length - i. For three elements, cells 3, 2, 1
    // go to elements 0, 1, 2, so the deepest object comes first.
    for (int32_t i = 0; i < arr.length; ++i) cells[i] = *PS_StackAt(ostk(), arr.length - i);
    PS_Pop(arr.length + 1);
    return PS_Push(&arr);
}
int opGet(int) {
    PsObject *c, *k;
    if (PS_GetTypedOperand(M_ARRAY | M_DICT | M_STR, &c, 1) || PS_GetOperand(&k, 0)) return 1;
    if (!readable(c)) return fail(PSE_INVALIDACCESS);
    PsObject v;
    if (c->type == PS_TDICT) {
        // Placeholders are no values for a program, as for known and load.
        if (PS_DictGet(PS_DictOf(c), k, &v) != 0 || v.type == PS_TSTOP) return fail(PSE_UNDEFINED);
    } else {
        if (PS_CheckType(M_INT, k)) return 1;
        if (k->v.i < 0 || k->v.i >= c->length) return fail(PSE_RANGECHECK);
        if (c->type == PS_TSTRING) PS_MakeInteger(&v, static_cast<unsigned char*>(PS_Ptr(c))[k->v.i]);
        else v = PS_ArrayOf(c)[k->v.i];
    }
    // After this pop c is the top cell, so writing v there replaces the container with its
    // element.
    PS_Pop(1);
    *c = v;
    return 0;
}
int opPut(int) {
    PsObject *c, *k, *v;
    if (PS_GetTypedOperand(M_ARRAY | M_DICT | M_STR, &c, 2) || PS_GetOperand(&k, 1) ||
        PS_GetOperand(&v, 0))
        return 1;
    if (c->type == PS_TDICT) {
        if (accessOf(c)) return fail(PSE_INVALIDACCESS);
        if (PS_DictPut(PS_DictOf(c), k, v) != 0 || g_ps->error) return 1;
    } else {
        if (PS_CheckType(M_INT, k)) return 1;
        if (c->type == PS_TSTRING) {
            if (PS_CheckType(M_INT, v)) return 1;
            if (k->v.i < 0 || k->v.i >= c->length) return fail(PSE_RANGECHECK);
            if (c->attr & PS_AACCESS) return fail(PSE_INVALIDACCESS);
            // Only the low eight bits are kept: 300 is stored as 44 and -1 as 255.
            static_cast<unsigned char*>(PS_Ptr(c))[k->v.i] = uint8_t(uint32_t(v->v.i) & 0xFF);
        } else if (PS_ArrayPut(c, k->v.i, v) != 0) {
            return 1;
        }
    }
    // The operands go only after the store has succeeded; a put that fails earlier leaves all
    // three on the stack.
    return PS_Pop(3);
}
int opGetInterval(int) {
    PsObject *c, *i, *n;
    if (PS_GetTypedOperands3(M_ARRAY | M_STR, M_INT, M_INT, &c, &i, &n, 2)) return 1;
    if (!readable(c)) return fail(PSE_INVALIDACCESS);
    const int32_t start = i->v.i, count = n->v.i;
    if (c->type == PS_TSTRING) {
        // The 64-bit sum cannot wrap, so a huge start and count fail the check. A start equal to
        // the length passes with count 0 and gives an empty string.
        if (start < 0 || count < 0 || int64_t(start) + count > c->length) return fail(PSE_RANGECHECK);
        // The result is a window on the same bytes, not a copy, so a later put into it also shows
        // in the original string.
        PS_SetPtr(c, static_cast<unsigned char*>(PS_Ptr(c)) + start);
        c->length = count;
    } else {
        PsObject sub;
        if (PS_ArrayInterval(c, start, count, &sub) != 0) return 1;
        *c = sub;
    }
    return PS_Pop(2);
}
int opPutInterval(int) {
    PsObject *d, *i, *s;
    if (PS_GetTypedOperands3(M_ARRAY | M_STR, M_INT, M_ARRAY | M_STR, &d, &i, &s, 2)) return 1;
    if (d->type != s->type) return fail(PSE_TYPECHECK);
    if (d->type == PS_TARRAY) {
        if (PS_ArrayPutInterval(d, s, i->v.i) != 0) return 1;
    } else {
        if (i->v.i < 0 || int64_t(i->v.i) + s->length > d->length) return fail(PSE_RANGECHECK);
        if (d->attr & PS_AACCESS) return fail(PSE_INVALIDACCESS);
        // The source may be an interval of the destination, so the bytes are moved in a way that
        // allows overlap.
        if (s->length)
            std::memmove(static_cast<unsigned char*>(PS_Ptr(d)) + i->v.i, PS_Ptr(s), size_t(s->length));
    }
    return PS_Pop(3);
}
int opLength(int) {
    PsObject* c;
    if (PS_GetTypedOperand(M_ARRAY | M_DICT | M_STR | M_NAME, &c, 0)) return 1;
    if (c->type != PS_TNAME && !readable(c)) return fail(PSE_INVALIDACCESS);
    const int32_t n = c->type == PS_TDICT ? (PS_DictLength(PS_DictOf(c)) & 0xFFFF) : c->length;
    PS_MakeInteger(c, n);
    return 0;
}

// forall: execution-stack state from the top procedure, object, index, then the continuation.
constexpr int32_t kForall = 73;
// Performs one step for each call. The first call moves the operands to the execution stack; each
// step then pushes the next element and schedules this operator beneath the procedure, so the
// procedure runs first and the operator is entered again with resumed set.
int opForall(int resumed) {
    if (!resumed) {
        PsObject *c, *p;
        if (PS_GetTypedOperands2(M_ARRAY | M_DICT | M_STR, M_PROC, &c, &p, 1)) return 1;
        if (!readable(c)) return fail(PSE_INVALIDACCESS);
        PsObject index;
        PS_MakeInteger(&index, 0);
        const PsObject obj = *c, proc = *p;
        // The order matters, because each step finds the state by depth: procedure at 0, object at
        // 1, index at 2.
        if (PS_ExecPush(&index) || PS_ExecPush(&obj) || PS_ExecPush(&proc)) return 1;
        PS_Pop(2);
        // The position in a dictionary is held by its hash table, not by index, so it must go back
        // to the start before the first PS_HashNext.
        if (obj.type == PS_TDICT) PS_HashRewind(PS_DictOf(&obj)->table);
    }
    PsObject *proc, *obj, *index;
    if (PS_ExecStackGet(&proc, 0) || PS_ExecStackGet(&obj, 1) || PS_ExecStackGet(&index, 2) ||
        index->type != PS_TINT ||
        (obj->type != PS_TARRAY && obj->type != PS_TSTRING && obj->type != PS_TDICT))
        return fail(PSE_UNREGISTERED);
    const int32_t i = index->v.i;
    bool done = false;
    if (obj->type == PS_TDICT) {
        auto* pair = static_cast<PsObject*>(PS_HashNext(PS_DictOf(obj)->table));
        // Placeholders (stop markers) are no entries of the dictionary for the program.
        while (pair && pair[1].type == PS_TSTOP) pair = static_cast<PsObject*>(PS_HashNext(PS_DictOf(obj)->table));
        if (!pair) done = true;
        else if (PS_Push(&pair[0]) || PS_Push(&pair[1])) return 1;
    } else if (i >= obj->length) {
        done = true;
    } else if (obj->type == PS_TSTRING) {
        if (PS_PushInteger(static_cast<unsigned char*>(PS_Ptr(obj))[i])) return 1;
    } else if (PS_Push(&PS_ArrayOf(obj)[i])) {
        return 1;
    }
    // Dropping the three state objects without scheduling another step ends the loop. An empty
    // container gets here on the first call, and the procedure is never run.
    if (done) return PS_ExecPop(3);
    // The index is advanced and the procedure copied before the pushes; after them the pointers
    // into the execution stack are not used again.
    index->v.i = i + 1;
    PsObject cont, copy = *proc;
    PS_MakeOperator(&cont, kForall);
    cont.attr |= PS_ARUN;
    if (PS_ExecPush(&cont)) return 1;
    return PS_ExecPush(&copy);
}
int opSearch(int) { return PS_SearchString(0); }
int opAnchorSearch(int) { return PS_SearchString(1); }

// ---- dictionaries ----
int opDict(int) {
    PsObject* n;
    if (PS_GetTypedOperand(M_INT, &n, 0)) return 1;
    if (n->v.i < 0) return fail(PSE_LIMITCHECK);
    PsObject d;
    if (PS_MakeDict(&d, n->v.i) != 0) {
        if (!g_ps->error) PS_SetError(PSE_VMERROR);
        return 1;
    }
    *n = d;
    return 0;
}
// These are the modes in which begin and end keep dictNesting in step with the dictionary stack.
bool psMode() { return g_ps->mode == 0 || g_ps->mode == 1; }
int opBegin(int) {
    PsObject* d;
    if (PS_GetTypedOperand(M_DICT, &d, 0)) return 1;
    const PsObject dict = *d;
    if (PS_StackPush(&g_ps->dstack, &dict) != 0) return 1;
    // Counts successful begins and is not lowered by opEnd, unlike dictNesting.
    ++g_ps->beginCount;
    if (psMode()) ++g_ps->dictNesting;
    return PS_Pop(1);
}
int opEnd(int) {
    if (PS_StackCount(&g_ps->dstack) <= kPermanentDicts) return fail(PSE_DICTSTACKUNDERFLOW);
    PS_ExecStackPopOne(&g_ps->dstack);
    if (psMode()) --g_ps->dictNesting;
    return 0;
}
int opDef(int) {
    PsObject *k, *v;
    if (PS_GetOperand(&v, 0) || PS_GetOperand(&k, 1)) return 1;
    const PsObject* top = PS_StackAt(&g_ps->dstack, 0);
    if (accessOf(top)) return fail(PSE_INVALIDACCESS);
    if (PS_DictPut(PS_DictOf(top), k, v) != 0 || g_ps->error) return 1;
    return PS_Pop(2);
}
int opLoad(int) {
    PsObject* k;
    if (PS_GetOperand(&k, 0)) return 1;
    PsObject v;
    if (PS_Load(k, &v) != 0) return fail(PSE_UNDEFINED);
    *k = v;
    return 0;
}
int opUndef(int) {
    PsObject *d, *k;
    if (PS_GetTypedOperand(M_DICT, &d, 1) || PS_GetOperand(&k, 0)) return 1;
    if (accessOf(d)) return fail(PSE_INVALIDACCESS);
    PS_DictUndef(PS_DictOf(d), k);
    return PS_Pop(2);
}
int opKnown(int) {
    PsObject *d, *k;
    if (PS_GetTypedOperand(M_DICT, &d, 1) || PS_GetOperand(&k, 0)) return 1;
    if (!readable(d)) return fail(PSE_INVALIDACCESS);
    PsObject v;
    // A key that holds just a placeholder is reported as not known.
    const int known = PS_DictGet(PS_DictOf(d), k, &v) == 0 && v.type != PS_TSTOP;
    PS_Pop(1);
    PS_MakeBoolean(d, known);
    return 0;
}
int opMaxLength(int) {
    PsObject* d;
    if (PS_GetTypedOperand(M_DICT, &d, 0)) return 1;
    PS_MakeInteger(d, PS_DictMaxLength(PS_DictOf(d)));
    return 0;
}
// Values whose cell points into VM: only these can be local objects stored in global VM.
bool vmComposite(const PsObject* v) {
    return (v->type == PS_TARRAY || v->type == PS_TDICT || v->type == PS_TSTRING) && v->length != 0;
}
// The value goes to the topmost dictionary that has the key. When none has it, target is still the
// current dictionary, so the key is defined there.
int opStore(int) {
    PsObject *k, *v;
    if (PS_GetOperand(&v, 0) || PS_GetOperand(&k, 1)) return 1;
    const int32_t n = PS_StackCount(&g_ps->dstack);
    PsObject* target = PS_StackAt(&g_ps->dstack, 0);
    for (int32_t i = 0; i < n; ++i) {
        PsObject* d = PS_StackAt(&g_ps->dstack, i);
        PsObject found;
        if (PS_DictGet(PS_DictOf(d), k, &found) == 0) {
            target = d;
            break;
        }
    }
    // With the check on, a global dictionary may not take an object whose contents are in local
    // VM, since a restore could free them while the dictionary lives on.
    if (vmComposite(v) && g_ps->globalStoreCheck && PS_VMIsGlobal(PS_DictOf(target)) &&
        !PS_VMIsGlobal(PS_Ptr(v)))
        return fail(PSE_INVALIDACCESS);
    if (accessOf(target)) return fail(PSE_INVALIDACCESS);
    if (PS_DictPut(PS_DictOf(target), k, v) != 0 || g_ps->error) return 1;
    return PS_Pop(2);
}
int opWhere(int) {
    PsObject* k;
    if (PS_GetOperand(&k, 0)) return 1;
    const int32_t n = PS_StackCount(&g_ps->dstack);
    for (int32_t i = 0; i < n; ++i) {
        PsObject* d = PS_StackAt(&g_ps->dstack, i);
        PsObject v;
        if (PS_DictGet(PS_DictOf(d), k, &v) != 0 || v.type == PS_TSTOP) continue;
        // A hit in the lowest dictionary can be hidden, and is then reported as false. Modes 0 and
        // 1 hide it from a nesting of 4 on, except for the name findfont; mode 2 hides it when
        // nested after more than one begin; other modes hide it at any nesting.
        if (i == n - 1) {
            const int32_t nest = g_ps->dictNesting;
            const bool findfont = k->type == PS_TNAME && std::strcmp(k->v.text, "findfont") == 0;
            bool hidden;
            if (psMode()) hidden = nest >= 4 && !findfont;
            else if (g_ps->mode == 2) hidden = nest > 0 && g_ps->beginCount > 1;
            else hidden = nest > 0;
            if (hidden) break;
        }
        // The key's cell is overwritten before the push, which may move the stack.
        const PsObject dict = *d;
        *k = dict;
        return PS_PushBoolean(1);
    }
    PS_MakeBoolean(k, 0);
    return 0;
}
int opCurrentDict(int) { return PS_Push(PS_StackAt(&g_ps->dstack, 0)); }
int opSystemDict(int) {
    PS_EnsureBuiltins();
    const PsObject d = *PS_SystemDict();
    return PS_Push(&d);
}
int opCountDictStack(int) { return PS_PushInteger(PS_StackCount(&g_ps->dstack)); }
int opDictStack(int) {
    PsObject* a;
    if (PS_GetTypedOperand(M_ARRAY, &a, 0)) return 1;
    const int32_t n = PS_StackCount(&g_ps->dstack);
    if (a->length < n) return fail(PSE_RANGECHECK);
    if (a->attr & PS_AACCESS) return fail(PSE_INVALIDACCESS);
    // The array lists the dictionaries from the bottom while PS_StackAt counts from the top: with
    // four of them, element 0 takes cell 3.
    for (int32_t i = 0; i < n; ++i) PS_ArrayOf(a)[i] = *PS_StackAt(&g_ps->dstack, n - 1 - i);
    a->length = n;
    return 0;
}
int opClearDictStack(int) {
    const int32_t n = PS_StackCount(&g_ps->dstack);
    if (n > kPermanentDicts) PS_ExecStackDrop(&g_ps->dstack, n - kPermanentDicts);
    return 0;
}

// Pairs operator numbers with handlers. The number of opForall must stay equal to kForall, or the
// continuation it schedules would lead to a different operator.
const PsHandlerEntry kStackOps[] = {
    {2, opAload}, {3, opAnchorSearch}, {9, opArray}, {11, opAstore}, {13, opBegin},
    {18, opClear}, {19, opClearToMark}, {25, opCopy}, {26, opCount}, {27, opCountToMark},
    {30, opCurrentDict}, {51, opDef}, {53, opDict}, {56, opDup}, {57, opEnd}, {62, opExch},
    {73, opForall}, {75, opGet}, {76, opGetInterval}, {88, opIndex}, {96, opKnown},
    {98, opLength}, {100, opLoad}, {105, opMaxLength}, {117, opPop}, {120, opPut},
    {121, opPutInterval}, {135, opRoll}, {141, opSearch}, {164, opStore}, {165, opString},
    {170, opSystemDict}, {180, opUndef}, {186, opWhere}, {271, opCountDictStack},
    {294, opDictStack}, {318, opMark}, {375, opClearDictStack}};
}  // namespace

int PS_RegisterStackOps() {
    // The count is derived from the table, so a new row needs no change here.
    return PS_RegisterFamily(PSF_STACK, kStackOps, int32_t(sizeof kStackOps / sizeof kStackOps[0]));
}
