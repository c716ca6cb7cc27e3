// The interpreter context's life, the error word and the fatal messages.
#include <cstdio>
#include <cstring>

#include <string>

#include "os/folders.h"
#include "FFs.h"
#include "limits.h"
#include "ps.h"
#include "exec.h"
#include "ops.h"

int PS_InitSaveLevels();

namespace {
const char* const kErrorNames[31] = {
    nullptr, "configurationerror", "dictfull", "dictstackoverflow", "dictstackunderflow",
    "execstackoverflow", "interrupt", "invalidaccess", "invalidcontext", "invalidexit",
    "invalidfileaccess", "invalidfont", "invalidid", "invalidrestore", "ioerror", "limitcheck",
    "nocurrentpoint", "rangecheck", "stackoverflow", "stackunderflow", "syntaxerror", "timeout",
    "typecheck", "undefined", "undefinedfilename", "undefinedresource", "undefinedresult",
    "unmatchedmark", "unregistered", "VMerror", "sysmem"};
}  // namespace

const char* PS_ErrorName(int code) { return code >= 1 && code <= 30 ? kErrorNames[code] : nullptr; }

void PS_SetError(int code) {
    if (!g_ps) return;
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
    if (!g_ps || !g_ps->stdFiles[2]) return;
    char line[64];
    if (code >= 0 && code <= 13) std::snprintf(line, sizeof line, "%s\n", texts[code]);
    else std::snprintf(line, sizeof line, "Fatal error: UNKNOWN(%d)\n", code);
    PsStream* s = g_ps->stdFiles[2];
    s->write(s, reinterpret_cast<const unsigned char*>(line), int32_t(std::strlen(line)));
    s->flush(s);
}

int32_t PS_AllocMode() { return g_ps ? g_ps->allocMode[g_ps->allocIndex & 1] : 0; }
void PS_SetAllocMode(int32_t m) {
    if (g_ps) g_ps->allocMode[g_ps->allocIndex & 1] = m;
}

PsDevice* g_psDevice = nullptr;

namespace {
int doNothingDevice(int32_t, void*) { return 0; }
enum : int32_t { kRunSlot = 335 };

// Finds a data file beside the document, then in the fonts folder, under the same rule as a
// document's own reads.
bool dataFile(const char* name, char* out) {
    return PS_ConfineReadName(name, int32_t(std::strlen(name)), out) == 0;
}

int makeString(PsObject* o, const char* text) {
    const size_t n = std::strlen(text);
    if (n > 65535) return 1;
    void* bytes = PS_VMAlloc(n ? n : 1);
    if (!bytes) return 1;
    std::memcpy(bytes, text, n);
    PS_MakeString(o, bytes, int32_t(n));
    return 0;
}
}  // namespace

int PS_InitStacks() {
    PsContext* c = g_ps;
    c->psExec = c->pdfExec = nullptr;
    c->ostack = PsStack{};
    c->dstack = PsStack{};
    c->saveLevels = nullptr;
    c->allocIndex = 1;
    c->allocMode[0] = c->allocMode[1] = 0;
    c->device = PsDevice{};
    c->fontLock = 0;
    c->streamObjects = 0;
    c->imageFlags = 0;
    c->fontFlags = 0;
    c->pdfObjState[0] = c->pdfObjState[1] = 0;
    c->vmGlobal = PsVMRecords{};
    c->vmLocal = PsVMRecords{};
    c->vmGlobal.maximum = c->vmLocal.maximum = 1000000;
    c->ostack.maxCells = psi_limits::operandStackCells;
    c->ostack.overflowError = PSE_STACKOVERFLOW;
    c->dstack.maxCells = psi_limits::dictStackCells;
    c->dstack.overflowError = PSE_DICTSTACKOVERFLOW;
    if (PS_InitSaveLevels() != 0 || PS_StackGrow(&c->ostack, 16) != 0 || PS_StackGrow(&c->dstack, 16) != 0)
        return 1;
    return 0;
}

PsContext* PS_NewContext() {
    auto* c = static_cast<PsContext*>(PS_Calloc(sizeof(PsContext)));
    if (!c) return nullptr;
    g_ps = c;
    PS_ResetObjectList();
    c->initialising = 1;
    c->randomSeed = 1;
    PsObject sys;
    if (PS_InitStacks() != 0 || PS_InitNameTable() != 0 || PS_MakeDict(&sys, 512) != 0 ||
        PS_StackPush(&c->dstack, &sys) != 0 || PS_InitStdFiles() != 0 || PS_InitInterpreterLoop(500) != 0) {
        PS_EndContext(c);
        return nullptr;
    }
    c->initialising = 0;
    return c;
}

int PS_InitInterpreter(PsContext* c, int32_t argc, const char* const* argv) {
    g_ps = c;
    PS_SetCurrentFile(nullptr, nullptr);
    c->initialising = 1;
    PS_ResetObjectList();
    if (argc < 1 || !argv || !argv[0]) {
        PS_FatalError(2);
        c->initialising = 0;
        return 1;
    }
    if (argc >= 2 && argv[1] && !c->documentPath[0] && std::strlen(argv[1]) < sizeof c->documentPath)
        std::strcpy(c->documentPath, argv[1]);
    // The driver names the fonts folder; by default it is the engine folder's.
    if (!c->fontsFolder[0]) {
        const std::string fonts = os::folders::Engine() + "/fonts";
        if (fonts.size() < sizeof c->fontsFolder) std::strcpy(c->fontsFolder, fonts.c_str());
    }
    if (PS_InitStacks() != 0) {
        c->initialising = 0;
        return 1;
    }
    if (!c->deviceCall) c->deviceCall = doNothingDevice;
    PS_InitNameTable();
    PS_InitStdFiles();
    c->randomSeed = 1;
    g_psDevice = &c->device;
    char path[1024];
    PS_LoadDeviceDefaults(dataFile("dvrdef.dat", path) ? path : nullptr);
    if (PS_InitInterpreterLoop(c->limits[3] > 0 ? c->limits[3] : 500) != 0) {
        c->initialising = 0;
        return 1;
    }
    c->driverFields[0] = nullptr;
    PS_SetVMGlobal(1);
    PS_InitSystemDict();
    // systemdict's @args: the argument strings.
    PsObject args, key;
    if (PS_MakeArray(&args, 0, argc) == 0) {
        for (int32_t i = 0; i < argc; ++i) makeString(&PS_ArrayOf(&args)[i], argv[i] ? argv[i] : "");
        PS_MakeName(&key, "@args");
        PS_DictPut(PS_DictOf(PS_SystemDict()), &key, &args);
    }
    // The start-up file goes on the execution stack; it runs with the driver's first run.
    PsObject first;
    g_ps->error = 0;
    if (makeString(&first, argv[0]) == 0 && PS_Push(&first) == 0 && PS_CallOperator(c->psExec, kRunSlot) != 0) {
        PS_Pop(1);
        g_ps->error = 0;
    }
    c->initialising = 0;
    return 0;
}

void PS_FreeAllVM() {
    PS_VMFreeAll();
    PS_StackFree(&g_ps->ostack);
    PS_StackFree(&g_ps->dstack);
    g_ps->saveLevels = nullptr;
}

int PS_EndJob() {
    PsContext* c = g_ps;
    if (!c) return 0;
    PS_SetCurrentFile(nullptr, nullptr);
    PS_ReleaseStdFiles();
    PS_DeleteTempFiles();
    PS_FreeAllVM();
    if (c->deviceCall) c->deviceCall(2, nullptr);
    c->psExec = nullptr;
    PS_DestroyAllObjects();
    return 0;
}

void PS_EndContext(PsContext* c) {
    if (!c) return;
    g_ps = c;
    if (g_psDevice == &c->device) g_psDevice = nullptr;
    PS_ReleaseStdFiles();
    PS_DeleteTempFiles();
    PS_DestroyAllObjects();
    c->saveLevels = nullptr;
    PS_StackFree(&c->ostack);
    PS_StackFree(&c->dstack);
    PS_VMFreeAll();
    PS_Free(c);
    g_ps = nullptr;
}
