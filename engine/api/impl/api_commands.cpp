// API command ids and the engine's, menu paths between the two, command status and the menu
// operations over the core's compiled UI configuration.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/alloc_guard.h"
#include "vx/csl_handlers.h"

#include "impl/api_commands.h"
#include "impl/api_frame.h"
#include "impl/api_tables.h"

namespace {

// Maps command ids between the API and the engine through one table and builds the menu and status
// calls on that mapping. Single ids are looked up directly, while menu paths are read number by
// number, translated and written out again with their separators. The status calls convert between
// the API's flags and the core's state bits. The menu calls translate menu, command, item type and
// position before the core's configuration is touched. Functions that build strings turn a failed
// allocation into an error result.
const vx::api::CommandPair kCommands[] = {
#define VN_COMMAND_ROW(api, engine) {api, engine},
#include "impl/api_commands.inc"
#undef VN_COMMAND_ROW
};
// Pins the number of table rows, so a row added to or dropped from the included list has to be
// matched here.
static_assert(std::size(kCommands) == 340);

// Commands clients add at run time keep their ids on both sides.
constexpr int32_t kFirstAddedCommand = 4096;
constexpr int32_t kMenuProperty = 21;
constexpr int32_t kButtonProperty = 20;
// The one propertyID that selects the button bars; PropertyOf sends other values to the menus.
constexpr int32_t kButtonBars = 16;

// Cuts a pointer to its low 32 bits. The result is for trace output and must not be turned back
// into a pointer.
unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Menu 1 becomes 5, 2 becomes 1 and 6 becomes 9; a number outside 1 to 6 gives -1.
int32_t EngineMenu(int32_t apiMenu) {
    static const int32_t kMenus[] = {5, 1, 2, 3, 6, 9};
    return apiMenu >= 1 && apiMenu <= 6 ? kMenus[apiMenu - 1] : -1;
}

int32_t PropertyOf(int32_t propertyID) { return propertyID == kButtonBars ? kButtonProperty : kMenuProperty; }

// Reads one signed number at *s; false when there is none or it does not fit 32 bits.
bool ReadNumber(const char*& s, int32_t* value) {
    bool negative = *s == '-';
    const char* p = s + (negative ? 1 : 0);
    // A lone minus sign is no number. On failure neither the text position nor the value has
    // changed.
    if (*p < '0' || *p > '9') return false;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // Tested after each digit, so a long run of digits stops well before 64 bits could
        // overflow. The limit applies before the sign, which makes -2147483647 the lowest number
        // read.
        if (v > INT32_MAX) return false;
    }
    *value = int32_t(negative ? -v : v);
    s = p;
    return true;
}

void Append(std::string* out, int32_t value, char separator) {
    char item[16];
    // The longest item, a sign, ten digits and a separator, takes 12 characters plus the
    // terminator and fits the buffer. A zero separator selects the format without %c, so no zero
    // byte gets into the text.
    snprintf(item, sizeof item, separator ? "%" PRId32 "%c" : "%" PRId32, value, separator);
    *out += item;
}

} // namespace

const vx::api::CommandPair* API_CommandPairsForTests(size_t* count) {
    if (count) *count = std::size(kCommands);
    return kCommands;
}

// Searches the table from the top, so the first row wins if an engine command occurs twice. -1
// means no API id.
int32_t API_TranslateCommandToAPI(int32_t engineCommand) {
    if (engineCommand >= kFirstAddedCommand) return engineCommand;
    for (const vx::api::CommandPair& p : kCommands)
        if (p.engine == engineCommand) return p.api;
    return -1;
}

int32_t API_TranslateCommandFromAPI(int32_t apiCommand) {
    if (apiCommand >= kFirstAddedCommand) return apiCommand;
    for (const vx::api::CommandPair& p : kCommands)
        if (p.api == apiCommand) return p.engine;
    return -1;
}

bool vx::api::PathFromAPI(const char* path, std::string* out) {
    out->clear();
    if (!path) return false;
    for (const char* s = path; *s;) {
        int32_t id = 0;
        if (!ReadNumber(s, &id)) return false;
        // Ids 1 to 3 are items that are no commands; the core writes them -2 to -4. The path
        // 2,4096 becomes -3,4096. These values stay clear of -1, which means no counterpart.
        const int32_t engine = id >= 1 && id <= 3 ? -(id + 1) : API_TranslateCommandFromAPI(id);
        if (engine == -1) return false;
        const char separator = *s;
        if (separator && separator != ',' && separator != '.') return false;
        Append(out, engine, separator);
        // A separator at the end is accepted and kept, and an empty path succeeds with empty text.
        // After a failure the output may hold the items translated so far, so callers must look at
        // the result first.
        if (separator) ++s;
    }
    return true;
}

bool vx::api::PathToAPI(const char* path, std::string* out) {
    out->clear();
    if (!path) return false;
    for (const char* s = path; *s;) {
        int32_t id = 0;
        if (!ReadNumber(s, &id)) return false;
        // Undoes the shift made by PathFromAPI: -3 becomes 2.
        const int32_t api = id <= -2 && id >= -4 ? -id - 1 : API_TranslateCommandToAPI(id);
        if (api == -1) return false;
        const char separator = *s;
        if (separator && separator != ',' && separator != '.') return false;
        Append(out, api, separator);
        if (separator) ++s;
    }
    return true;
}

namespace {

int32_t CopyPath(bool ok, const std::string& text, char* out, int32_t size) {
    if (!ok) return -1;
    // Text that does not fit with its terminator is refused and the buffer left alone: five
    // characters need a size of 6. The result is the length without the terminator.
    if (!out || size < 1 || text.size() + 1 > size_t(size)) return -1;
    memcpy(out, text.c_str(), text.size() + 1);
    return int32_t(text.size());
}

} // namespace

int32_t API_TranslateMenuPathFromAPI(const char* path, char* out, int32_t size) try {
    std::string text;
    const bool ok = vx::api::PathFromAPI(path, &text);
    return CopyPath(ok, text, out, size);
} VX_ON_ALLOC_FAILURE(-1)

int32_t API_TranslateMenuPathToAPI(const char* path, char* out, int32_t size) try {
    std::string text;
    const bool ok = vx::api::PathToAPI(path, &text);
    return CopyPath(ok, text, out, size);
} VX_ON_ALLOC_FAILURE(-1)

int32_t IMPL_SetCommandStatus(int32_t commandID, int32_t propertyID, int32_t apiStatus, int32_t bBatch) {
    VN_IMPL_FRAME("SetCommandStatus", "commandID=%" PRId32 ", propertyID=%" PRId32 ", apiStatus=%" PRId32
                  ", bBatch=%" PRId32, commandID, propertyID, apiStatus, bBatch);
    const int32_t engine = API_TranslateCommandFromAPI(commandID);
    call.Check(engine != -1, VN_ERR_INVALID_CMD_ID).Check(apiStatus >= 0 && apiStatus <= 15, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    int32_t status = apiStatus;
    // The checked flag counts just for commands with ids from 4096 up. For others it is dropped,
    // and a request for nothing else then succeeds without reaching the core.
    if (engine < kFirstAddedCommand) status &= ~VN_UI_CHECKED;
    if (status == 0) return 0;
    int32_t bits = 0;
    // Core bit 1 is enabled, 2 checked and 4 removed, as GetCommandStatus reads them. Checked
    // without greyed also enables the command, giving 3.
    if (status & VN_UI_CHECKED)
        bits = (status & VN_UI_GREYED) ? 2 | (status & VN_UI_ENABLED) : 3;
    else
        bits = status & VN_UI_ENABLED;
    if (status & VN_UI_REMOVED) bits |= 4;
    // A result of 0 needs a refresh, 1 needs the menus rebuilt, and other values are failures.
    const int32_t rc = ISL_SetPropertyX(0, PropertyOf(propertyID), VXLPARAM(engine), VXLPARAM(bits));
    if (rc == 0) {
        // In a batch the display is left as it is, so the caller has to bring it up to date after
        // the last change.
        if (!bBatch) {
            COM_UI_Refresh(nullptr);
            CSU_CheckSelectedTool();
        }
        return 0;
    }
    if (rc == 1) {
        if (!bBatch) {
            if (propertyID == kButtonBars) CFG_ResetButtonPositions(1), CFG_ResetButtonPositions(2);
            IMPL_RefreshMenus();
        }
        return 0;
    }
    return VN_ERR_FAILURE;
}

int32_t IMPL_GetCommandStatus(int32_t commandID, int32_t propertyID) {
    VN_IMPL_FRAME("GetCommandStatus", "commandID=%" PRId32 ", propertyID=%" PRId32, commandID, propertyID);
    const int32_t engine = API_TranslateCommandFromAPI(commandID);
    if (engine == -1) return VN_ERR_INVALID_CMD_ID;
    const int32_t bits = ISL_GetPropertyX(0, PropertyOf(propertyID), engine);
    // Exactly one of enabled and greyed is reported. Core bits 5 give enabled and removed.
    int32_t status = (bits & 1) ? VN_UI_ENABLED : VN_UI_GREYED;
    if (bits & 2) status |= VN_UI_CHECKED;
    if (bits & 4) status |= VN_UI_REMOVED;
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "apiStatus=%" PRId32, status);
    return status;
}

int32_t IMPL_RefreshMenus(void) {
    VN_IMPL_FRAME("RefreshMenus", "void");
    CSU_RebuildUI();
    return 0;
}

int32_t IMPL_GetMenuDefinition(char* pResults, int32_t bufSize, int32_t menuID) try {
    VN_IMPL_FRAME("GetMenuDefinition", "pResults=%#lX, bufSize=%" PRId32 ", menuID=%" PRId32, Ptr(pResults), bufSize,
                  menuID);
    call.Check(pResults != nullptr && bufSize >= 1, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // Filled with zeros, so the text's length can be found below even if the core fills the buffer
    // to its end.
    std::string work(size_t(bufSize), '\0');
    const int32_t menu = EngineMenu(menuID);
    if (menu < 0) return VN_ERR_INVALID_PARAMETERS;
    int32_t count = CFG_GetMenuDefinition(work.data(), bufSize, menu);
    int32_t result = 0;
    work.resize(strnlen(work.data(), work.size()));
    if (count < 1) {
        // Only what the core wrote counts, and not the items that are no commands.
        count = 0;
        for (const char* s = work.c_str(); *s;) {
            int32_t id = 0;
            if (!ReadNumber(s, &id)) break;
            // Cut text such as 4096,-2,5000 counts as 2 commands, and the result reads
            // 2,4096,1,5000.
            if (id > -2 || id < -4) ++count;
            if (*s) ++s;
        }
        result = VN_WARN_BUFFER_TOO_SMALL;
    }
    std::string text = std::to_string(count) + ",";
    for (const char* s = work.c_str(); *s;) {
        int32_t id = 0;
        if (!ReadNumber(s, &id)) break;
        const int32_t api = id <= -2 && id >= -4 ? -id - 1 : API_TranslateCommandToAPI(id);
        if (api == -1) break;   // a command without an API id ends the definition
        const char separator = (*s == ',' || *s == '.') ? *s : '\0';
        Append(&text, api, separator);
        if (*s) ++s;
    }
    // The count in front can push the text past the buffer even when the core's own text did fit,
    // hence a second chance of the warning.
    if (API_CopyText(pResults, bufSize, text.c_str()) == VN_WARN_BUFFER_TOO_SMALL) result = VN_WARN_BUFFER_TOO_SMALL;
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "pResults=%s", pResults);
    return result;
} VX_ON_ALLOC_FAILURE(VN_ERR_MEMORY)

int32_t IMPL_DeleteMenuItem(int32_t menuID, const char* pCommandID) try {
    VN_IMPL_FRAME("DeleteMenuItem", "menuID=%" PRId32 ", pCommandID=%#lX", menuID, Ptr(pCommandID));
    const int32_t menu = EngineMenu(menuID);
    if (menu < 0) return VN_ERR_INVALID_PARAMETERS;
    // Has to be tested here, because PathFromAPI accepts an empty path.
    if (!pCommandID || !*pCommandID) return VN_ERR_INVALID_MENU_ID;
    call.Info("pCommandID=%s", pCommandID);
    // Sized from the translation itself: engine ids are longer than the API's.
    std::string path;
    if (!vx::api::PathFromAPI(pCommandID, &path)) return VN_ERR_INVALID_MENU_ID;
    return CFG_DeleteMenuItem(menu, path.c_str()) != 0 ? VN_ERR_FAILURE : 0;
} VX_ON_ALLOC_FAILURE(VN_ERR_MEMORY)

int32_t IMPL_AddMenuItem(int32_t menuID, int32_t cmdID, int32_t itemType, const char* pRelCmdID, int32_t relPsn) try {
    VN_IMPL_FRAME("AddMenuItem", "menuID=%" PRId32 ", cmdID=%" PRId32 ", itemType=%" PRId32
                  ", pRelCmdID=%#lX, relPsn=%" PRId32, menuID, cmdID, itemType, Ptr(pRelCmdID), relPsn);
    const int32_t menu = EngineMenu(menuID);
    if (menu < 0) return VN_ERR_INVALID_PARAMETERS;
    // -2 stands for a separator, which the client writes as command 1 and which has no command
    // data to look up.
    int32_t command = -2;
    if (cmdID != 1) {
        command = API_TranslateCommandFromAPI(cmdID);
        if (command == -1 || !CSL_GetCommandData(command)) return VN_ERR_INVALID_CMD_ID;
    }
    if (itemType < 4 || itemType > 6) return VN_ERR_INVALID_PARAMETERS;
    std::string path;
    // The relative path may be absent; the core then gets an empty string.
    if (pRelCmdID && *pRelCmdID) {
        call.Info("pRelCmdID=%s", pRelCmdID);
        if (!vx::api::PathFromAPI(pRelCmdID, &path)) return VN_ERR_INVALID_MENU_ID;
    }
    if (relPsn < 1 || relPsn > 4) return VN_ERR_INVALID_PARAMETERS;
    // Both numbers are shifted into the core's codes: item types 4 to 6 become 1 to 3, and
    // positions 1 to 4 become -1 to -4.
    return CFG_AddMenuItem(menu, command, itemType - 3, path.c_str(), -relPsn) != 0 ? VN_ERR_FAILURE : 0;
} VX_ON_ALLOC_FAILURE(VN_ERR_MEMORY)
