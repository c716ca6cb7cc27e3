// PostScript text run by an interpreter with every operator registered so far: errordict
// drops the offending object and the run goes on, within a step budget and a deadline. The
// PDF painting operators that reach the shading and the pattern fill are there as `@sh` (a
// shading dictionary over the whole area) and `@f` (the PDF fill of the current path).
#include <cstddef>
#include <cstdint>

#include "FFs.h"
#include "exec.h"
#include "gfx.h"
#include "limits.h"
#include "ops.h"

namespace {
int opShade(int) {
    PsObject* d;
    if (PS_GetOperand(&d, 0) != 0) return 1;
    const PsObject dict = *d;
    PS_Pop(1);
    return PS_ShadingFill(&dict, 1, nullptr, 0);
}
int opPdfFill(int) { return PS_FillWithPattern(0, PS_GS()->path); }
int anyDevice(int32_t, void*) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    psi_limits::vmBudgetBytes = 32LL << 20;
    PsContext* c = PS_NewContext();
    if (!c) return 0;
    c->deviceCall = anyDevice;
    if (PS_InitSystemDict() == 0) {
        PS_RegisterOperator(691, "@sh", opShade);
        PS_RegisterOperator(692, "@f", opPdfFill);
        PsObject ed, key, pop;
        PS_MakeDict(&ed, 40);
        PS_MakeOperator(&pop, 117);
        for (int code = 1; code <= 30; ++code) {
            PS_MakeName(&key, PS_ErrorName(code));
            PS_DictPut(PS_DictOf(&ed), &key, &pop);
        }
        PS_MakeName(&key, "errordict");
        PS_DictPut(PS_DictOf(PS_SystemDict()), &key, &ed);
        PsObject f;
        PS_MakeFile(&f, PS_OpenStringStream(data, int32_t(size > 1000000 ? 1000000 : size)));
        f.attr = PS_AEXEC;
        PS_StackPush(&c->psExec->stack, &f);
        PS_ExecStackLimit(c->psExec, 1000000);
        c->deadlineMs = PS_ClockMs() + 2000;
        PS_RunLoop(c->psExec);
    }
    PS_EndContext(c);
    return 0;
}
