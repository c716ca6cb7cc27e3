// Image programs painted on a device chosen by the first byte (its model, which images it
// takes, whether it refuses the begin call): operand forms, image dictionaries and PDF images
// through `@pdfimage` (the data over its dictionary; the inline flag from the first byte). The
// device reads every row whole by the begin record's mode; the run is bounded in steps and time.
#include <cstddef>
#include <cstdint>

#include "FFs.h"
#include "exec.h"
#include "limits.h"
#include "ops.h"
#include "psimage.h"

namespace {
uint8_t g_setup;
PsImageBegin g_begin;
volatile uint32_t g_sink;

int device(int32_t code, void* data) {
    if (code == 11) {
        if (g_setup & 0x40) return 1;
        g_begin = *static_cast<PsImageBegin*>(data);
        if (g_begin.decode) g_sink = g_sink + uint32_t(g_begin.decode->length);
        return 0;
    }
    if (code == 13 && data) {
        const auto* r = static_cast<PsImageRow*>(data);
        const int32_t k = g_ps->device.imageColorModel == 2 ? 3 : g_ps->device.imageColorModel == 3 ? 4 : 1;
        const int64_t n = g_begin.mode <= 0 ? (int64_t(r->count) + 7) / 8 : g_begin.mode == 1 ? int64_t(r->count) * k
                                                                                              : int64_t(r->count) * 2;
        uint32_t s = 0;
        for (int64_t i = 0; i < n; ++i) s += r->row[i];
        g_sink = g_sink + s;
        return 0;
    }
    if (code == 6 && data) {
        const auto* p = static_cast<PsPolygon*>(data);
        for (int32_t i = 0; i < p->pointCount; ++i) g_sink = g_sink + uint32_t(p->points[2 * i]) + p->kinds[i];
    }
    return 0;
}
int opPdfImage(int) { return PS_PaintImage(3, g_setup & 1); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    g_setup = data[0];
    psi_limits::vmBudgetBytes = 32LL << 20;
    PsContext* c = PS_NewContext();
    if (!c) return 0;
    c->deviceCall = device;
    if (PS_InitSystemDict() == 0) {
        PS_RegisterOperator(693, "@pdfimage", opPdfImage);
        g_psDevice = &c->device;
        const int32_t models[4] = {2, 3, 4, 2};
        c->device.paintColorModel = c->device.imageColorModel = models[(g_setup >> 1) & 3];
        c->device.flags |= 0x0040;
        if (g_setup & 0x08) c->device.flags |= 0x0080;
        if (g_setup & 0x10) c->device.flags |= 0x4000 | 0x8000;
        if (g_setup & 0x20) c->device.flags |= 0x10000;
        if (g_setup & 0x80) c->colorManaged = 1;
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
        PS_MakeFile(&f, PS_OpenStringStream(data + 1, int32_t(size - 1 > 1000000 ? 1000000 : size - 1)));
        f.attr = PS_AEXEC;
        PS_StackPush(&c->psExec->stack, &f);
        PS_ExecStackLimit(c->psExec, 1000000);
        c->deadlineMs = PS_ClockMs() + 2000;
        PS_RunLoop(c->psExec);
    }
    g_psDevice = nullptr;
    PS_EndContext(c);
    return 0;
}
