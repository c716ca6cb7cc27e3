// The VM family: save and restore, the allocation mode and the VM checks. The resource and
// user-object operators of the family are defined by the start-up procedures.
#include "ops.h"

namespace {
enum : uint32_t { M_BOOL = 0x4, M_SAVE = 0x40 };
enum : int32_t { kScheck = 336 };

int opSave(int) {
    const int32_t level = PS_Save();
    if (level < 0) return 1;
    PsObject s;
    PS_MakeSave(&s, level);
    return PS_Push(&s);
}
int opRestore(int) {
    PsObject* s;
    if (PS_GetTypedOperand(M_SAVE, &s, 0)) return 1;
    const int32_t level = s->v.i;
    // Level 0 is the interpreter's own; a save object of a level already restored is stale.
    if (level < 1 || level > PS_CurrentLevel()) {
        PS_SetError(PSE_INVALIDRESTORE);
        return 1;
    }
    if (PS_RestoreTo(level) != 0) {
        if (!g_ps->error) PS_SetError(PSE_INVALIDRESTORE);
        return 1;
    }
    return PS_Pop(1);
}
int opCurrentGlobal(int) { return PS_PushBoolean(PS_AllocMode() != 0); }
int opSetGlobal(int) {
    PsObject* b;
    if (PS_GetTypedOperand(M_BOOL, &b, 0)) return 1;
    PS_SetVMGlobal(b->v.i != 0);
    if (PS_Pop(1)) return 1;
    return PS_SelectFontDirectory();
}
int opScheck(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0)) return 1;
    int32_t global = 1;
    // Only the bodies PS_VMAlloc makes carry a VM header to test; a name keeps its text in
    // the cell and the other composite kinds point at blocks of their own.
    if (o->type >= 10) {
        global = 0;
        if ((o->type == PS_TARRAY || o->type == PS_TSTRING) && o->length > 0) global = PS_VMIsGlobal(PS_Ptr(o));
        else if (o->type == PS_TDICT) global = PS_VMIsGlobal(PS_Ptr(o));
        else if (o->type == PS_TNAME) global = 1;
    }
    PsObject r;
    PS_MakeBoolean(&r, global);
    *o = r;
    return 0;
}
int opGcheck(int) { return PS_CallOperator(PS_CurrentExecStack(), kScheck); }

const PsHandlerEntry kVMOps[] = {{132, opRestore}, {138, opSave}, {215, opCurrentGlobal},
                                 {223, opSetGlobal}, {336, opScheck}, {439, opGcheck}};
}  // namespace

int PS_RegisterVMOps() {
    return PS_RegisterFamily(PSF_VM, kVMOps, int32_t(sizeof kVMOps / sizeof kVMOps[0]));
}
