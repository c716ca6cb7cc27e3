// The printed banner, the batch message mode, and the names of the engine's settings files,
// folders and external resource library.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vx/csl_handlers.h"
#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/isl_print.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/sel.h"

#include "impl/api_attributes.h"
#include "impl/api_frame.h"

namespace {

// Checks and converts the API's arguments, then passes them to the core or reads the answer from
// the settings records. The getters of names only find their name and leave checks, bounded copy
// and trace to one shared function. The setters of file names share a template that runs its
// callback once the file has passed its check. Core results become API codes before they are
// returned, and a name is traced only after it has been validated.
constexpr size_t kBannerFontMax = 80;
// Counts the terminator, so a banner text may have 255 characters.
constexpr size_t kBannerTextLimit = 256;
constexpr int32_t kBannerUnits = 2047;
constexpr int32_t kAsciiTemplate = 22;
constexpr int32_t kDocumentDir = 24;
constexpr int32_t kFontAttribute = 17;

unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// API banner locations 1 to 8 as the banner's six slots.
int32_t BannerSlot(int32_t location) {
    // Several locations share a slot: 1 and 3 both give slot 0, and 2 and 6 both give slot 3.
    // Other numbers outside 1 to 8 give -1, which the setter refuses.
    static const int8_t kSlots[] = {0, 3, 0, 1, 2, 3, 4, 5};
    return location >= 1 && location <= 8 ? kSlots[location - 1] : -1;
}

// Success skips the conversion, so only failure codes go through the result table.
int32_t Mapped(int32_t r) { return r == 0 ? 0 : IMPL_ConvertResultToAPI(r); }

// The getters of names share one shape: -4 for no buffer, -1 for no name, else the bounded copy.
int32_t GetName(const char* label, char* pBuffer, int32_t bufSize, const char* name) {
    VN_IMPL_FRAME(label, "pBuffer=%#lX, bufSize=%d", Ptr(pBuffer), int(bufSize));
    call.Check(pBuffer != nullptr && bufSize > 0, VN_ERR_INVALID_PARAMETERS);
    // Both checks are recorded before the return, so a missing name and a bad buffer are seen in
    // the same call.
    call.Check(name != nullptr, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    const int32_t r = API_CopyText(pBuffer, bufSize, name);
    API_TraceReturnValues(call.Label(), VX_HERE, "pBuffer=%s", pBuffer);
    return call.Finish(r);
}

// The property's value is a pointer carried as a number. Null and empty text both become null,
// which GetName reports as no name.
const char* PropertyText(int32_t id) {
    const auto* text = reinterpret_cast<const char*>(ISL_GetProperty(nullptr, id));
    return text && *text ? text : nullptr;
}

} // namespace

int32_t IMPL_SetBannerOptions(int16_t bannerLocation, double fontSize, int16_t units, const char* bannerFont,
                              const char* bannerText, int32_t writeToINI) {
    VN_IMPL_FRAME("SetBannerOptions",
                  "bannerLocation=%d, fontSize=%f, units=%d, bannerFont=%#lX, bannerText=%#lX, writeToINI=%d",
                  int(bannerLocation), fontSize, int(units), Ptr(bannerFont), Ptr(bannerText), int(writeToINI));
    const int32_t slot = BannerSlot(bannerLocation);
    call.Check(slot >= 0, VN_ERR_INVALID_PARAMETERS);
    const int32_t unit = IMPL_ConvertUnitsFromAPI(units, kBannerUnits);
    call.Check(unit != -1, VN_ERR_INVALID_PARAMETERS);
    // Reads at most 81 bytes, so even an overlong font name is measured within bounds: 80
    // characters pass, 81 fail.
    call.Check(bannerFont && strnlen(bannerFont, kBannerFontMax + 1) <= kBannerFontMax, VN_ERR_INVALID_PARAMETERS);
    // Has to return here, because the trace and the language group check below read the font name
    // as a string.
    if (call.Failed()) return call.Result();
    call.Info("bannerFont=%s", bannerFont);
    if (call.Check(API_CheckLanguageGroupName(kFontAttribute, bannerFont) == 0, VN_ERR_INVALID_LANGUAGE_GROUP_NAME)
            .Failed())
        return call.Result();
    call.Check(bannerText && strnlen(bannerText, kBannerTextLimit) < kBannerTextLimit, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    call.Info("bannerText=%s", bannerText);
    return call.Finish(Mapped(ISL_SetBannerPrintOptions(slot, fontSize, unit, bannerFont, bannerText, writeToINI)));
}

// The output pointers may be null, each being tested before it is written. Font size, units and
// font are common to all slots; only the text depends on the location.
int32_t IMPL_GetBannerOptions(int16_t bannerLocation, double* pFontSize, int16_t* pUnits, char* bannerFont,
                              char* bannerText, int32_t* pTextColor) {
    ::vx::api::Call call("GetBannerOptions");
    const auto* w = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    if (!w) return VN_ERR_FAILURE;
    if (pUnits) *pUnits = int16_t(IMPL_ConvertUnitsToAPI(w->bannerFontHeight.unit, kBannerUnits));
    if (pFontSize) *pFontSize = w->bannerFontHeight.value;
    // The callers' font buffers hold 81 bytes.
    if (bannerFont) API_CopyText(bannerFont, int32_t(kBannerFontMax + 1), w->bannerFont);
    if (pTextColor) *pTextColor = 0;
    // Unlike the setter's 1 to 8, locations here are the slot numbers 0 to 5 themselves, with 20
    // as another name for slot 3.
    const int32_t slot = bannerLocation == 20 ? 3 : bannerLocation;
    // The outputs above are already filled when a location is refused; only the text is held back.
    if (slot < 0 || slot > 5) return call.Finish(VN_ERR_INVALID_PARAMETERS);
    // The caller's text buffer must hold 256 bytes. A slot without a text gives an empty string.
    if (bannerText) snprintf(bannerText, kBannerTextLimit, "%s", w->banner[slot] ? w->banner[slot] : "");
    // Traced this late because the size and units shown are the values just looked up.
    call.Parameters("bannerLocation=%d, fontSize=%f, units=%d, bannerFont=%#lX, bannerText=%#lX, TextColor=%d",
                    int(bannerLocation), w->bannerFontHeight.value, pUnits ? int(*pUnits) : 0, Ptr(bannerFont),
                    Ptr(bannerText), 0);
    call.Info("bannerFont=%s", w->bannerFont);
    return 0;
}

int32_t IMPL_SetBatchMessageMode(int32_t value) {
    VN_IMPL_FRAME("SetBatchMessageMode", "value=%d", int(value));
    if (call.Check(value == 0 || value == 1 || value == -1, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    const int32_t mode = MSG_GetCurMode();
    // Changes the quiet bit alone and keeps the rest of the mode. Both 1 and -1 set it, 0 clears
    // it.
    MSG_ChangeMode(value ? (mode | MSG_MODE_QUIET) : (mode & ~MSG_MODE_QUIET));
    return 0;
}

int32_t IMPL_GetBatchMessageMode(int32_t* pValue) {
    VN_IMPL_FRAME("GetBatchMessageMode", "pValue=%#lX", Ptr(pValue));
    // Answers 1 or 0 only, so a mode set with -1 reads back as 1.
    call.Out(pValue, (MSG_GetCurMode() & MSG_MODE_QUIET) ? 1 : 0, "*pValue=%d");
    return 0;
}

int32_t IMPL_GetDocumentDir(char* pBuffer, int32_t bufSize) {
    return GetName("GetDocumentDir", pBuffer, bufSize, PropertyText(kDocumentDir));
}

int32_t IMPL_GetAsciiTemplateFilename(char* pBuffer, int32_t bufSize) {
    return GetName("GetAsciiTemplateFilename", pBuffer, bufSize, PropertyText(kAsciiTemplate));
}

int32_t IMPL_GetCFGFilename(char* pBuffer, int32_t bufSize) {
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // The name is an array inside the record, so an unset name shows as an empty first character
    // and not as a null pointer.
    const char* name = sys && sys->interfaceProfileFile[0] ? sys->interfaceProfileFile : nullptr;
    return GetName("GetCFGFilename", pBuffer, bufSize, name);
}

int32_t IMPL_GetINIFilename(char* pBuffer, int32_t bufSize) {
    const char* name = SEL_GetINIFilename();
    return GetName("GetINIFilename", pBuffer, bufSize, name && *name ? name : nullptr);
}

int32_t IMPL_SetDocumentDir(const char* pDirName) {
    VN_IMPL_FRAME("SetDocumentDir", "pDirName=%#lX", Ptr(pDirName));
    // Must come first: the lines below trace the name as a string and hand its pointer to the
    // core.
    if (call.Check(API_CheckDirectory(pDirName) == 0, VN_ERR_INVALID_DIRECTORY).Failed()) return call.Result();
    call.Info("pDirName=%s", pDirName);
    return call.Finish(Mapped(ISL_SetProperty(nullptr, kDocumentDir, VXLPARAM(pDirName))));
}

namespace {
// The setters of file names: the file must exist, then the core takes the name.
template <class F> int32_t SetFileName(const char* label, const char* pFileName, F apply) {
    VN_IMPL_FRAME(label, "pFileName=%#lX", Ptr(pFileName));
    // The check's own code is returned, so the caller learns which test of the file name failed.
    const int32_t check = API_CheckExistingFileName(pFileName);
    if (call.Check(check == 0, check).Failed()) return call.Result();
    call.Info("pFileName=%s", pFileName);
    return call.Finish(apply(pFileName));
}
} // namespace

int32_t IMPL_SetAsciiTemplateFilename(const char* pFileName) {
    return SetFileName("SetAsciiTemplateFilename", pFileName,
                       [](const char* name) { return Mapped(ISL_SetProperty(nullptr, kAsciiTemplate, VXLPARAM(name))); });
}

int32_t IMPL_SetCFGFilename(const char* pFileName) {
    return SetFileName("SetCFGFilename", pFileName, [](const char* name) {
        const int32_t r = CSU_SystemSetCFGFilename(name);
        // Only after the name has been taken, and with this switch on, are the system settings set
        // again. The outcome of that call does not change the code returned.
        if (r == 0 && CFG_UIconfigured(CFG_UISW_NO_SAVE_NOTICE))
            CFG_SetDefaults(CFG_SYSTEM, CFG_GetDefaults(CFG_SYSTEM, 0), 1);
        return Mapped(r);
    });
}

// Follows the same path as the file name setters, so the file must exist before the core is asked
// to load it.
int32_t IMPL_LoadResourceLibrary(const char* pFileName) {
    // The core reads the file as a data bundle of resources; nothing in it is run.
    return SetFileName("LoadResourceLibrary", pFileName,
                       [](const char* name) { return Mapped(RES_LoadExternResource(name)); });
}
