// Built-in defaults of what the format list, the determination and the start-up call in
// modules built later: the module's export when the process holds one, else the answer of
// an absent module.
#include "fmtseams.h"

#include <cstdio>
#include <ctime>

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/flr.h"
#include "vx/fmt.h"

// Gives the format code one table of function pointers through which it reaches other modules. The
// exports declared here are weak, so one that nothing defines has a null address, and the wrapper
// for it tests that address before calling. The wrappers make up a constant default table, and the
// live table starts as a copy of it. FmtSetSeams then replaces members, and FmtSeams hands out the
// result for calls. The report wrappers fall back to writing plain text through the file layer.
#define VX_WEAK __attribute__((weak))

extern "C" {
VX_WEAK int32_t HEL_TestAttrib(int32_t format, int32_t attribute);
VX_WEAK OBJ_Object* HEL_AllocateHeader(void);
VX_WEAK int32_t HEL_ReadHeader(OBJ_Object* header, OBJ_Object* handle);
VX_WEAK const int32_t* HEL_QueryUsefulInfo(OBJ_Object* header);
VX_WEAK int32_t HEL_OpenHeaderLib(void);
VX_WEAK int32_t HEL_CloseHeaderLib(void);
VX_WEAK int32_t API_FFConvertToAPI(int32_t id);
VX_WEAK int32_t API_FFConvertFromAPI(int32_t api);
VX_WEAK int32_t RES_OpenLib(void);
VX_WEAK int32_t RES_CloseLib(void);
VX_WEAK int32_t CFG_ReadCFGSection(int32_t tag);
VX_WEAK int32_t FNT_OpenLib(void);
VX_WEAK int32_t FNT_CloseLib(void);
VX_WEAK int32_t ACL_Func(OBJ_Object* object, int32_t selector, OBJ_Object* other, VXLPARAM value);
VX_WEAK int32_t CSL_CreateCommandList(void);
VX_WEAK int32_t CSL_DestroyCommandList(void);
VX_WEAK int32_t CSU_InitCommandAccelerators(void);
VX_WEAK int32_t CSU_FreeCommandAccelerators(void);
VX_WEAK int32_t CFG_ReadUIConfig(void);
VX_WEAK int32_t EGF_RegisterProprietaryClipboardFormat(void);
VX_WEAK int32_t COM_UI_Destroy(void);
VX_WEAK OBJ_Object* IRPT_OpenStorage(OBJ_Object* storage, int32_t replace);
VX_WEAK int32_t IRPT_WriteHeader(OBJ_Object* handle, int32_t kind);
VX_WEAK int32_t IRPT_WriteLine(OBJ_Object* handle, const char* text);
VX_WEAK int32_t IRPT_WriteFooter(OBJ_Object* handle);
}

namespace vxfmt {
namespace {

int32_t DefTestAttrib(int32_t f, int32_t a) { return HEL_TestAttrib ? HEL_TestAttrib(f, a) : 0; }
OBJ_Object* DefAllocateHeader() { return HEL_AllocateHeader ? HEL_AllocateHeader() : nullptr; }
VXSTATUS DefReadHeader(OBJ_Object* header, OBJ_Object* handle) {
    // A null header is refused even when the export exists, which covers the null that
    // DefAllocateHeader gives without its module.
    return HEL_ReadHeader && header ? HEL_ReadHeader(header, handle) : -1;
}
int32_t DefHeaderFormat(OBJ_Object* header) {
    // The first word of the info is the format id; null info counts as unknown, just like a
    // missing export.
    const int32_t* info = HEL_QueryUsefulInfo ? HEL_QueryUsefulInfo(header) : nullptr;
    return info ? info[0] : int32_t(FMT_UNKNOWN);
}
// An absent module answers 0, so a step with nothing to do does not look like a failed open.
VXSTATUS DefOpenHeaderLib() { return HEL_OpenHeaderLib ? HEL_OpenHeaderLib() : 0; }
void DefCloseHeaderLib() { if (HEL_CloseHeaderLib) HEL_CloseHeaderLib(); }
// Without the API module both conversions return their argument: 0x2109 stays 0x2109 in either
// direction.
int32_t DefToApi(int32_t id) { return API_FFConvertToAPI ? API_FFConvertToAPI(id) : id; }
int32_t DefFromApi(int32_t n) { return API_FFConvertFromAPI ? API_FFConvertFromAPI(n) : n; }
int32_t DefShows3DNatively(OBJ_Object*) { return 0; }
VXSTATUS DefOpenSettings() { return CFG_OpenLib(); }
int32_t DefTraceLevel() {
    const auto* api = static_cast<const CFG_ApiSettings*>(CFG_GetDefaults(CFG_API, 0));
    return api ? api->traceLevel : 0;
}
// A caller has to test for null before it reads or writes through this pointer.
int32_t* DefVectorRendererFlag() { return nullptr; }
VXSTATUS DefResOpen() { return RES_OpenLib ? RES_OpenLib() : 0; }
void DefResClose() { if (RES_CloseLib) RES_CloseLib(); }
// Absence is -1 here, unlike the 0 of the open steps, since no section was read.
VXSTATUS DefReadCfgSection(int32_t tag) { return CFG_ReadCFGSection ? CFG_ReadCFGSection(tag) : -1; }
VXSTATUS DefFontOpen() { return FNT_OpenLib ? FNT_OpenLib() : 0; }
void DefFontClose() { if (FNT_CloseLib) FNT_CloseLib(); }
VXSTATUS DefResolvers(int32_t selector) { return ACL_Func ? ACL_Func(nullptr, selector, nullptr, 0) : 0; }
VXSTATUS DefCreateCommandList() { return CSL_CreateCommandList ? CSL_CreateCommandList() : 0; }
void DefDestroyCommandList() { if (CSL_DestroyCommandList) CSL_DestroyCommandList(); }
VXSTATUS DefInitAccelerators() { return CSU_InitCommandAccelerators ? CSU_InitCommandAccelerators() : 0; }
void DefFreeAccelerators() { if (CSU_FreeCommandAccelerators) CSU_FreeCommandAccelerators(); }
VXSTATUS DefReadUIConfig() { return CFG_ReadUIConfig ? CFG_ReadUIConfig() : -1; }
void DefRegisterClipboard() {
    if (EGF_RegisterProprietaryClipboardFormat) EGF_RegisterProprietaryClipboardFormat();
}
void DefDestroyUI() { if (COM_UI_Destroy) COM_UI_Destroy(); }

// The plain report: the report writer's banners around the lines, through the file layer.
constexpr char kReportStart[] =
    "********** ********** **********  Vexilor Report Start  ********** ********** **********";
constexpr char kReportEnd[] =
    "********** ********** **********   Vexilor Report End   ********** ********** **********";

// Without the report writer, a nonzero replace opens for writing and zero appends; null storage or
// a failed open gives null. The storage test belongs to this path only: the export receives the
// pointer as it came.
OBJ_Object* DefReportOpen(OBJ_Object* storage, int32_t replace) {
    if (IRPT_OpenStorage) return IRPT_OpenStorage(storage, replace);
    OBJ_Object* handle = nullptr;
    if (!storage || FLR_Open(storage, replace ? FLR_WRITE : FLR_APPEND, &handle) != 0) return nullptr;
    return handle;
}
VXSTATUS DefReportLine(OBJ_Object* handle, const char* text) {
    if (IRPT_WriteLine) return IRPT_WriteLine(handle, text);
    // Null is refused, but an empty string is a valid line; the header and footer use it for
    // spacing.
    if (!text) return -1;
    return FLR_PutLine(text, handle);
}
// The plain header ignores kind. It also drops the status of each line, so its 0 does not tell
// that the text reached the file.
VXSTATUS DefReportHeader(OBJ_Object* handle, int32_t kind) {
    if (IRPT_WriteHeader) return IRPT_WriteHeader(handle, kind);
    DefReportLine(handle, kReportStart);
    DefReportLine(handle, "Version: 7.60GC");
    time_t now = time(nullptr);
    struct tm local;
    char when[32] = "";
    // The buffer starts empty, so a failed time conversion gives a blank line. With C locale names
    // the text takes 24 characters and a terminator, which fits the 32.
    if (localtime_r(&now, &local)) strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y", &local);
    DefReportLine(handle, when);
    DefReportLine(handle, "");
    return 0;
}
VXSTATUS DefReportFooter(OBJ_Object* handle) {
    if (IRPT_WriteFooter) return IRPT_WriteFooter(handle);
    DefReportLine(handle, "");
    DefReportLine(handle, kReportEnd);
    DefReportLine(handle, "");
    return 0;
}

// Members are filled by position, so the order must match Seams. Many share a signature: swapping
// DefResOpen and DefFontOpen would still compile and send each call to the wrong module.
const Seams kDefaults = {
    DefTestAttrib, DefAllocateHeader, DefReadHeader, DefHeaderFormat, DefOpenHeaderLib,
    DefCloseHeaderLib, DefToApi, DefFromApi, DefShows3DNatively, DefOpenSettings, DefTraceLevel,
    DefVectorRendererFlag, DefResOpen, DefResClose,
    DefReadCfgSection, DefFontOpen, DefFontClose, DefResolvers, DefCreateCommandList,
    DefDestroyCommandList, DefInitAccelerators, DefFreeAccelerators, DefReadUIConfig,
    DefRegisterClipboard, DefDestroyUI, DefReportOpen, DefReportHeader, DefReportLine,
    DefReportFooter,
};

// The one live table, changed without a lock. Starting from the defaults makes FmtSeams usable
// before anything is installed.
struct FmtSeamState {
    Seams seams = kDefaults;
} g_fmtseams;

template <class F> void Pick(F& target, F given, F fallback) { target = given ? given : fallback; }

} // namespace

// Each call sets every member, so calls do not add up: a member left null goes back to its default
// even if an earlier call had replaced it, and an all-null table restores all defaults. A member
// added to Seams needs its own Pick here, or an installed replacement would have no effect.
void FmtSetSeams(const Seams& s) {
    Seams& t = g_fmtseams.seams;
    const Seams& d = kDefaults;
    Pick(t.testAttrib, s.testAttrib, d.testAttrib);
    Pick(t.allocateHeader, s.allocateHeader, d.allocateHeader);
    Pick(t.readHeader, s.readHeader, d.readHeader);
    Pick(t.headerFormat, s.headerFormat, d.headerFormat);
    Pick(t.openHeaderLib, s.openHeaderLib, d.openHeaderLib);
    Pick(t.closeHeaderLib, s.closeHeaderLib, d.closeHeaderLib);
    Pick(t.toApi, s.toApi, d.toApi);
    Pick(t.fromApi, s.fromApi, d.fromApi);
    Pick(t.shows3DNatively, s.shows3DNatively, d.shows3DNatively);
    Pick(t.openSettings, s.openSettings, d.openSettings);
    Pick(t.traceLevel, s.traceLevel, d.traceLevel);
    Pick(t.vectorRendererFlag, s.vectorRendererFlag, d.vectorRendererFlag);
    Pick(t.resOpenLib, s.resOpenLib, d.resOpenLib);
    Pick(t.resCloseLib, s.resCloseLib, d.resCloseLib);
    Pick(t.readCfgSection, s.readCfgSection, d.readCfgSection);
    Pick(t.fontOpenLib, s.fontOpenLib, d.fontOpenLib);
    Pick(t.fontCloseLib, s.fontCloseLib, d.fontCloseLib);
    Pick(t.resolvers, s.resolvers, d.resolvers);
    Pick(t.createCommandList, s.createCommandList, d.createCommandList);
    Pick(t.destroyCommandList, s.destroyCommandList, d.destroyCommandList);
    Pick(t.initAccelerators, s.initAccelerators, d.initAccelerators);
    Pick(t.freeAccelerators, s.freeAccelerators, d.freeAccelerators);
    Pick(t.readUIConfig, s.readUIConfig, d.readUIConfig);
    Pick(t.registerClipboardFormat, s.registerClipboardFormat, d.registerClipboardFormat);
    Pick(t.destroyUI, s.destroyUI, d.destroyUI);
    Pick(t.reportOpen, s.reportOpen, d.reportOpen);
    Pick(t.reportHeader, s.reportHeader, d.reportHeader);
    Pick(t.reportLine, s.reportLine, d.reportLine);
    Pick(t.reportFooter, s.reportFooter, d.reportFooter);
}

// The reference is to the live table, so a kept one shows later installs; copy the table to
// restore it afterwards.
const Seams& FmtSeams() { return g_fmtseams.seams; }

} // namespace vxfmt
