// The interpreter context's life, the error word and the fatal messages.
#include <cstdio>
#include <cstring>

#include "FFs.h"
#include "limits.h"
#include "ps.h"
#include "exec.h"

int PS_InitSaveLevels();

namespace {
// Indexed by error code, so the order is fixed. The execution loop's dispatch looks these names up
// as keys in errordict.
const char* const kErrorNames[31] = {
    nullptr, "configurationerror", "dictfull", "dictstackoverflow", "dictstackunderflow",
    "execstackoverflow", "interrupt", "invalidaccess", "invalidcontext", "invalidexit",
    "invalidfileaccess", "invalidfont", "invalidid", "invalidrestore", "ioerror", "limitcheck",
    "nocurrentpoint", "rangecheck", "stackoverflow", "stackunderflow", "syntaxerror", "timeout",
    "typecheck", "undefined", "undefinedfilename", "undefinedresource", "undefinedresult",
    "unmatchedmark", "unregistered", "VMerror", "sysmem"};
}  // namespace

// Code 17 gives "rangecheck"; 0 and codes past 30 give null, on which dispatch ends the run
// instead of calling a handler.
const char* PS_ErrorName(int code) { return code >= 1 && code <= 30 ? kErrorNames[code] : nullptr; }

void PS_SetError(int code) {
    if (!g_ps) return;
    // latchOn is set while a stopped procedure runs. The loop clears the error word before its
    // next step, so latched keeps the fact that an error happened until PS_StoppedHandler turns it
    // into its boolean.
    if (g_ps->latchOn) g_ps->latched = 1;
    g_ps->error = code;
}

void PS_FatalError(int code) {
    static const char* const texts[] = {
        "Fatal error: exit",
        "Fatal error: stop",
        "Fatal error: need at least one argument to execute",
        "Fatal error: initializing memory",
        "Fatal error: out of system memory",
        "Fatal error: initializing name index",
        "Fatal error: initializing file system",
        "Fatal error: initializing system dictionary",
        "Fatal error: creating system arguments (@args)",
        "Fatal error: setting up startup file",
        "Fatal error: handling PostScript error",
        "Fatal error: initializing graphics",
        "Fatal error: creating fake font",
        "Fatal error: ran out of Virtual Memory"};
    // Without a context or its third standard file the message is dropped, so a failure early in
    // start-up prints nothing.
    if (!g_ps || !g_ps->stdFiles[2]) return;
    char line[64];
    if (code >= 0 && code <= 13) std::snprintf(line, sizeof line, "%s\n", texts[code]);
    else std::snprintf(line, sizeof line, "Fatal error: UNKNOWN(%d)\n", code);
    PsStream* s = g_ps->stdFiles[2];
    s->write(s, reinterpret_cast<const unsigned char*>(line), int32_t(std::strlen(line)));
    s->flush(s);
}

// The low bit of allocIndex picks one of two modes, so reader and setter work on the same entry.
// With no context the reader gives 0 and the setter does nothing.
int32_t PS_AllocMode() { return g_ps ? g_ps->allocMode[g_ps->allocIndex & 1] : 0; }
void PS_SetAllocMode(int32_t m) {
    if (g_ps) g_ps->allocMode[g_ps->allocIndex & 1] = m;
}

PsContext* PS_NewContext() {
    auto* c = static_cast<PsContext*>(PS_Calloc(sizeof(PsContext)));
    if (!c) return nullptr;
    // Made current before anything else is set up, because the set-up calls below find their
    // context through g_ps.
    g_ps = c;
    PS_ResetObjectList();
    c->allocIndex = 1;
    c->vmGlobal.maximum = c->vmLocal.maximum = 1000000;
    c->ostack.maxCells = psi_limits::operandStackCells;
    c->ostack.overflowError = PSE_STACKOVERFLOW;
    c->dstack.maxCells = psi_limits::dictStackCells;
    c->dstack.overflowError = PSE_DICTSTACKOVERFLOW;
    c->initialising = 1;
    c->randomSeed = 1;
    PsObject sys;
    // The chain stops at the first failure, and order matters: the dictionary stack has room and
    // the dictionary exists before the push that makes it the bottom entry. 500 is the step budget
    // of the execution stack.
    if (PS_InitSaveLevels() != 0 || PS_StackGrow(&c->ostack, 16) != 0 ||
        PS_StackGrow(&c->dstack, 16) != 0 || PS_InitNameTable() != 0 || PS_MakeDict(&sys, 512) != 0 ||
        PS_StackPush(&c->dstack, &sys) != 0 || PS_InitStdFiles() != 0 || PS_InitInterpreterLoop(500) != 0) {
        PS_EndContext(c);
        return nullptr;
    }
    c->initialising = 0;
    return c;
}

// Also takes a context whose set-up stopped halfway. It becomes the current one for the calls
// below, which work on g_ps, so its own memory goes last. Afterwards no context is current, even
// if another was before the call.
void PS_EndContext(PsContext* c) {
    if (!c) return;
    g_ps = c;
    PS_ReleaseStdFiles();
    PS_DestroyAllObjects();
    c->saveLevels = nullptr;
    PS_StackFree(&c->ostack);
    PS_StackFree(&c->dstack);
    PS_VMFreeAll();
    PS_Free(c);
    g_ps = nullptr;
}
