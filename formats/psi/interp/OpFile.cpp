// The file family's printing operators (=, ==, stack, pstack); the other file operators
// register as placeholders until the file family lands.
#include "ops.h"

namespace {
// Returns 0 in every case: an error met on the way stays in the context's error word, which
// printStack tests before it goes on to the next cell.
int printText(const PsObject* o) {
    char buf[PS_TEXT_MAX];
    const char* text;
    const int32_t n = PS_ObjectToText(o, buf, &text);
    PS_WriteStdout(text, n);
    PS_WriteStdout("\n", 1);
    return 0;
}
int opEquals(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0)) return 1;
    // Copied before the pop, since o points into the operand stack and its slot may be reused once
    // popped.
    const PsObject c = *o;
    PS_Pop(1);
    return printText(&c);
}
int opEqualsEquals(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0)) return 1;
    const PsObject c = *o;
    PS_Pop(1);
    PS_PrintObject(&c);
    return g_ps->error ? 1 : 0;
}
int printStack(bool full) {
    // Index 0 is the top cell, so the stack prints from the top down. Nothing is popped.
    const int32_t n = PS_StackCount(&g_ps->ostack);
    for (int32_t i = 0; i < n && !g_ps->error; ++i) {
        const PsObject* o = PS_StackAt(&g_ps->ostack, i);
        if (full) PS_PrintObject(o);
        else printText(o);
    }
    return g_ps->error ? 1 : 0;
}
int opStack(int) { return printStack(false); }
int opPstack(int) { return printStack(true); }

const PsHandlerEntry kFileOps[] = {{256, opEquals}, {257, opEqualsEquals}, {357, opStack}, {443, opPstack}};
}  // namespace

int PS_RegisterFileOps() {
    return PS_RegisterFamily(PSF_FILE, kFileOps, int32_t(sizeof kFileOps / sizeof kFileOps[0]));
}
