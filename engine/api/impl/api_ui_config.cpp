// The user-interface switches by their API ids, the hotspot prompt field that the API also
// offers as an ini value, and the choice of the PDF extension library for PDF output.
#include <cstdint>

#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/impl.h"

#include "impl/api_frame.h"

namespace {

// Sets and reads user-interface switches, an ini value and the PDF library choice by changing the
// configuration records in place. A switch id is first converted to a configuration number; most
// go to the generic switch functions, but 119 is kept in a two-bit field of the tool settings. The
// ini pair uses that same field, so a change through one pair shows up through the other.
constexpr int32_t kHotspotPromptSetting = 119;
constexpr int32_t kPdfLibrary = 1;

unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// May return null, which each caller handles in its own way: the switch setter fails, the ini
// setter returns 0, and the readers report 0.
CFG_ToolSettings* Tools() { return static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0)); }

// The prompt field is two bits read as a signed number: 0, 1, -2, -1.
int32_t PromptField(const CFG_ToolSettings* t) { return t ? int32_t(t->hotspotPrompt << 30) >> 30 : 0; }
// Replaces the low two bits and keeps the rest of the word. A state of 3 reads back as -1, and 5
// is stored as 1.
void SetPromptField(CFG_ToolSettings* t, uint32_t bits) { t->hotspotPrompt = (t->hotspotPrompt & ~3u) | (bits & 3u); }

} // namespace

int32_t IMPL_SetUIConfiguration(int16_t cfgUI, int32_t state) {
    VN_IMPL_FRAME("SetUIConfiguration", "cfgUI=%d, state=%d", int(cfgUI), int(state));
    const int32_t number = API_ConvertAPINumberToCFG(cfgUI);
    // 0 is the converter's answer for an id it doesn't know, so it must not reach the switch
    // functions.
    if (call.Check(number != 0, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    if (number == kHotspotPromptSetting) {
        CFG_ToolSettings* t = Tools();
        if (!t) return call.Finish(VN_ERR_FAILURE);
        SetPromptField(t, uint32_t(state));
        return 0;
    }
    return call.Finish(CFG_UIsetConfigure(number, uint32_t(state)) != 0 ? VN_ERR_INVALID_PARAMETERS : 0);
}

int32_t IMPL_GetUIConfiguration(int16_t cfgUI, int16_t* pState) {
    VN_IMPL_FRAME("GetUIConfiguration", "cfgUI=%d, pState=%#lX", int(cfgUI), Ptr(pState));
    const int32_t number = API_ConvertAPINumberToCFG(cfgUI);
    if (call.Check(number != 0, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    // An ordinary switch is reduced to 0 or 1, while the prompt field can also be -2 or -1.
    const int32_t state =
        number == kHotspotPromptSetting ? PromptField(Tools()) : (CFG_UIconfigured(number) != 0 ? 1 : 0);
    call.Out(pState, int16_t(state), "*state=%d");
    return 0;
}

int32_t IMPL_SetIniValue(int16_t setting, int32_t writeToINI, double value) {
    CFG_ToolSettings* t = Tools();
    VN_IMPL_FRAME("SetIniValue", "setting=%d, value=%f", int(setting), value);
    if (!t) return 0;
    // Any nonzero value is stored as 1, so 0.5 gives 1; the states -2 and -1 can't be set by this
    // route. The setting number is traced but selects nothing.
    SetPromptField(t, value != 0.0 ? 1u : 0u);
    // Without writeToINI the change stays in the settings record in memory.
    if (writeToINI) CFG_SetDefaults(CFG_TOOL, t, 1);
    return 0;
}

int32_t IMPL_GetIniValue(int16_t setting, double* value) {
    const CFG_ToolSettings* t = Tools();
    // The reader shares the setter's trace label.
    VN_IMPL_FRAME("SetIniValue", "setting=%d", int(setting));
    if (value) *value = double(PromptField(t));
    return 0;
}

int32_t IMPL_SetExternalLib(int32_t libName, int32_t state, int32_t attrib) {
    auto* file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    VN_IMPL_FRAME("SetExternalLib", "libName=%d, state=%d, attrib=%d", int(libName), int(state), int(attrib));
    call.Check(state <= 2, VN_ERR_INVALID_PARAMETERS);
    call.Check(attrib >= 0, VN_ERR_INVALID_PARAMETERS);
    call.Check(attrib <= 100, VN_ERR_INVALID_PARAMETERS);
    call.Check(state >= 0, VN_ERR_INVALID_PARAMETERS);
    call.Check(libName == kPdfLibrary, VN_ERR_INVALID_PARAMETERS);
    call.Check(file != nullptr, VN_ERR_FAILURE);
    // All arguments and the record are checked before the first write, so a rejected call changes
    // neither field.
    if (call.Failed()) return call.Result();
    file->pdfLibraryThreshold = attrib;
    // The stored flag is the reverse of the state: 0 becomes 1, 1 becomes 0, and 2 stays 2. The
    // range check above limits it to these three.
    file->pdfLibraryDisable = state == 2 ? 2 : 1 - state;
    return 0;
}
