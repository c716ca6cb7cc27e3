// Execution stacks, the operator table and the execution loop.
#pragma once
#include "ps.h"

enum { PS_OPERATOR_SLOTS = 700 };
typedef int (*PsOperatorHandler)(int resumed);

struct PsExecStack {
    PsManaged header;
    PsStack stack;
    int32_t budget;
    int32_t deferred;
    const char* names[PS_OPERATOR_SLOTS];
    PsOperatorHandler handlers[PS_OPERATOR_SLOTS];
};

PsExecStack* PS_NewExecStack(int32_t budget);
int32_t PS_ExecStackLimit(PsExecStack* es, int32_t n);
PsExecStack* PS_CurrentExecStack();
int PS_InitInterpreterLoop(int32_t budget);
int PS_SetOperatorSlot(PsExecStack* es, int32_t index, const char* name, PsOperatorHandler h);
int PS_RegisterOperator(int32_t index, const char* name, PsOperatorHandler h);
int PS_CallOperator(PsExecStack* es, int32_t index);
int PS_ExecPop(int32_t n);
int PS_ExecPush(const PsObject* o);
int PS_RunLoop(PsExecStack* es);
int PS_RunUntilResult(PsExecStack* es);
int PS_Execute(PsExecStack* es);
int PS_RunObject(const PsObject* cell);
int PS_RunExecStack();
// Reads the Subrs and CharStrings entries ahead of an embedded Type 1 program's eexec file
// whose names stand for their usual definitions, as the interpreter would run them.
void PS_ReadType1Entries(PsExecStack* es, PsStream* s);
// Reads the procedure body next in such a file (names, numbers and bodies only) into the
// procedure the interpreter would build of it token by token, pushed; false, with nothing
// read, for anything else.
bool PS_ReadType1Procedure(PsExecStack* es, PsStream* s);
int64_t PS_ClockMs();
// Work an operator does outside the loop (an image's rows) spends the page's budget as steps
// do; true, with the timeout error set, once the steps or the time are spent.
bool PS_SpendSteps(int64_t steps);
// The loop's side of `stopped` and `stop` (their operators register these).
int PS_StoppedHandler(int resumed);
int PS_StopHandler(int resumed);
