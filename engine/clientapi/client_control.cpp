// Menus, the user interface, engine control and units: one block each, packed and copied
// out as the command's row says.
#include <unistd.h>

#include "client.h"

namespace {

using vn::Block;

// A block of `size` bytes filled by `fill`, sent as `name`; `out` reads it back on the
// results `copyOn` lets through.
template <class Fill, class Out>
int32_t Command(const char* name, uint32_t size, Fill fill, Out out, bool copyOnTwo = false) {
    Block b(size);
    if (!b.p) return vn::kNoMemory;
    fill(b);
    const int32_t r = vn::CallServer(name, b);
    if (r == 0 || (copyOnTwo && r == 2)) out(b);
    return r;
}

void None(Block&) {}

int32_t Plain(const char* name, uint32_t size) { return Command(name, size, None, None); }

template <class Fill> int32_t Send(const char* name, uint32_t size, Fill fill) { return Command(name, size, fill, None); }

uint32_t Length(const char* text) { return text ? uint32_t(strlen(text)) : 0; }

} // namespace

extern "C" {

VN_API int32_t VN_RefreshMenus(void) { return Plain("RefreshMenus", 60); }

VN_API int32_t VN_GetMenuDefinition(uint16_t menuID, int16_t bufSize, char* pResults) {
    if (bufSize < 1 || !pResults) return vn::kBadArgument;
    return Command(
        "GetMenuDefinition", uint32_t(bufSize) + 72, [&](Block& b) { b.Put16(60, menuID), b.Put16(62, uint16_t(bufSize)); },
        [&](Block& b) { b.CopyText(60, pResults, bufSize); }, true);
}

VN_API int32_t VN_AddMenuItem(uint16_t menuID, uint16_t cmdID, uint16_t itemType, const char* pRelCmdID, uint16_t relPsn) {
    const uint32_t n = Length(pRelCmdID);
    return Send("AddMenuItem", n ? n + 72 : 72, [&](Block& b) {
        b.Put16(60, menuID), b.Put16(64, cmdID), b.Put16(66, itemType), b.Put16(68, relPsn);
        if (n) b.PutText(70, pRelCmdID);
    });
}

VN_API int32_t VN_DeleteMenuItem(uint16_t menuID, const char* pCommandID) {
    if (!Length(pCommandID)) return vn::kBadArgument;
    return Send("DeleteMenuItem", Length(pCommandID) + 72, [&](Block& b) { b.Put16(60, menuID), b.PutText(70, pCommandID); });
}

VN_API int32_t VN_InterceptSpecialMenuAction(uint16_t menuID, uint16_t state, VN_HWND hCallbackWnd) {
    return Send("InterceptMenuAction", 72, [&](Block& b) {
        b.Put32(60, uint32_t(getpid())), b.Put32(64, hCallbackWnd ? hCallbackWnd : vn::CurrentClientId());
        b.Put16(68, menuID), b.Put16(70, state);
    });
}

VN_API int32_t VN_InterceptMenuAction(uint16_t menuID, uint16_t state) { return VN_InterceptSpecialMenuAction(menuID, state, 0); }

VN_API int32_t VN_ApproveMenuAction(uint16_t menuID) {
    return Send("ApproveMenuAction", 72, [&](Block& b) { b.Put16(68, menuID); });
}

VN_API int32_t VN_SetUIConfiguration(uint16_t cfgUI, uint16_t state) {
    return Send("SetUIConfiguration", 64, [&](Block& b) { b.Put16(60, cfgUI), b.Put16(62, state); });
}

VN_API int32_t VN_GetUIConfiguration(uint16_t cfgUI, uint16_t* pState) {
    if (!pState) return vn::kBadArgument;
    return Command("GetUIConfiguration", 64, [&](Block& b) { b.Put16(60, cfgUI); }, [&](Block& b) { *pState = b.U16(60); });
}

VN_API int32_t VN_SetExternalLib(uint32_t libName, uint32_t state, uint32_t attrib) {
    return Send("SetExternalLib", 72, [&](Block& b) { b.Put32(60, libName), b.Put32(64, state), b.Put32(68, attrib); });
}

VN_API int32_t VN_SetCursorResourceID(int16_t cursorNum, uint16_t newID) {
    if (cursorNum < 1) return vn::kBadArgument;
    return Send("SetCursorResourceID", 64, [&](Block& b) { b.Put16(60, uint16_t(cursorNum)), b.Put16(62, newID); });
}

VN_API int32_t VN_EnableSystemMenuCommands(int32_t docwinID, uint32_t commands) {
    return Send("EnableSystemMenuCommands", 68, [&](Block& b) { b.Put32(60, uint32_t(docwinID)), b.Put32(64, commands); });
}

VN_API int32_t VN_EnableDragDrop(uint16_t frameDragDrop, uint16_t docWndDropDrag) {
    return Send("EnableDragDrop", 64, [&](Block& b) { b.Put16(60, frameDragDrop), b.Put16(62, docWndDropDrag); });
}

VN_API int32_t VN_FreezeUI(uint16_t bFreeze) { return Send("FreezeUI", 64, [&](Block& b) { b.Put16(60, bFreeze); }); }

VN_API int32_t VN_ShowDialog(int32_t docwinID, uint16_t dialogID) {
    return Send("ShowDialog", 68, [&](Block& b) { b.Put32(60, uint32_t(docwinID)), b.Put16(64, dialogID); });
}

VN_API int32_t VN_SelectedSetCommand(int32_t docwinID, uint16_t command) {
    return Send("SelectedSetCommand", 68, [&](Block& b) { b.Put32(60, uint32_t(docwinID)), b.Put16(64, command); });
}

VN_API int32_t VN_ShowVexilor(uint16_t inMode) { return Send("ShowVexilor", 64, [&](Block& b) { b.Put16(60, inMode); }); }

VN_API int32_t VN_MoveVXWindow(uint16_t x1, uint16_t y1, uint16_t dx, uint16_t dy) {
    return Send("MoveVXWindow", 68, [&](Block& b) { b.Put16(60, x1), b.Put16(62, y1), b.Put16(64, dx), b.Put16(66, dy); });
}

VN_API int32_t VN_EndVexilor(void) { return Plain("EndVexilor", 60); }

VN_API int32_t VN_Terminate(void) {
    const int32_t r = Plain("Terminate", 60);
    if (r == 0) VN_LockVexilor(0);
    return r;
}

VN_API int32_t VN_GetVXVersion(uint16_t* major, uint16_t* minor, uint16_t* build, int16_t maxLen, char* pVersion) {
    if (maxLen < 1 || !major || !minor || !build || !pVersion) return vn::kBadArgument;
    return Command(
        "GetVXVersion", uint32_t(maxLen) + 72, [&](Block& b) { b.Put16(60, uint16_t(maxLen)); },
        [&](Block& b) {
            *major = b.U16(60), *minor = b.U16(62), *build = b.U16(64);
            b.CopyText(68, pVersion, maxLen);
        },
        true);
}

VN_API int32_t VN_GetVersionEx(VN_VersionRecord* pInfo, uint16_t bufSize, uint16_t* pSize) {
    if (!pInfo || bufSize < 2) return vn::kBadArgument;
    return Command("GetVXVersion", 88, [&](Block& b) { b.Put16(60, 16); }, [&](Block& b) {
        uint8_t* out = reinterpret_cast<uint8_t*>(pInfo);
        uint16_t count = 0;
        // Field by field while the caller's buffer holds it.
        for (uint16_t field = 0; field < 4 && bufSize >= 4 + 2 * field; ++field) {
            const uint16_t v = b.U16(60 + 2 * field);
            memcpy(out + 2 + 2 * field, &v, 2);
            count = uint16_t(2 * (field + 1));
        }
        if (bufSize >= 17) {
            out[16] = 0;
            count = 14;
            const size_t n = strnlen(reinterpret_cast<const char*>(b.p + 68), 88 - 68);
            if (n < 88 - 68 && n + 1 <= size_t(bufSize) - 16) {
                memcpy(out + 16, b.p + 68, n + 1);
                count = uint16_t(count + n + 1);
            }
        }
        memcpy(out, &count, 2);
        if (pSize) *pSize = count;
    });
}

VN_API int32_t VN_GetErrorMessage(uint16_t error, int16_t bufferSize, char* pBuffer) {
    if (bufferSize < 1 || !pBuffer) return vn::kBadArgument;
    return Command(
        "GetErrorMessage", uint32_t(bufferSize) + 64, [&](Block& b) { b.Put16(60, error), b.Put16(62, uint16_t(bufferSize)); },
        [&](Block& b) { b.CopyText(60, pBuffer, bufferSize); });
}

VN_API int32_t VN_ProcessCmdLine(const char* cmdLine) {
    if (!Length(cmdLine)) return vn::kBadArgument;
    return Send("ProcessCmdLine", Length(cmdLine) + 64, [&](Block& b) { b.PutText(60, cmdLine); });
}

VN_API int32_t VN_GenerateCommandReport(const char* szFilename) {
    if (!Length(szFilename)) return -100;
    return Send("GenerateCommandReport", Length(szFilename) + 64, [&](Block& b) { b.PutText(60, szFilename); });
}

VN_API int32_t VN_ProcessOperations(int32_t docwinID, int32_t pageID, int32_t* outdocwinID, const char* szOperations,
                                    int32_t* tndocwinID, uint16_t* pLastStep) {
    if (!szOperations) return vn::kBadArgument;
    Block b(Length(szOperations) + 80);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(docwinID)), b.Put32(64, uint32_t(pageID)), b.PutText(74, szOperations);
    const int32_t r = vn::CallServer("ProcessOperations", b);
    // Whatever the result, so that the last step tells which operation failed.
    if (pLastStep) *pLastStep = b.U16(74);
    if (outdocwinID) *outdocwinID = int32_t(b.U32(64));
    if (tndocwinID) *tndocwinID = int32_t(b.U32(68));
    return r;
}

VN_API int32_t VN_AllocateLocationID(uint16_t* pLocationID) {
    if (!pLocationID) return vn::kBadArgument;
    return Command("AllocateLocationID", 64, None, [&](Block& b) { *pLocationID = b.U16(60); });
}

VN_API int32_t VN_FreeLocationID(uint16_t locationID) {
    return Send("FreeLocationID", 64, [&](Block& b) { b.Put16(60, locationID); });
}

static int32_t GetUnits(const char* name, uint16_t code, uint16_t* pUnits) {
    if (!pUnits) return vn::kBadArgument;
    return Command(name, 64, [&](Block& b) { b.Put16(60, code); }, [&](Block& b) { *pUnits = b.U16(60); });
}

static int32_t SetUnits(const char* name, uint16_t code, uint16_t units) {
    return Send(name, 64, [&](Block& b) { b.Put16(60, code), b.Put16(62, units); });
}

VN_API int32_t VN_GetMouseNotifyUnits(uint16_t* pUnits) { return GetUnits("GetMouseNotifyUnits", 11, pUnits); }
VN_API int32_t VN_SetMouseNotifyUnits(uint16_t units) { return SetUnits("SetMouseNotifyUnits", 11, units); }
VN_API int32_t VN_GetHotspotNotifyUnits(uint16_t* pUnits) { return GetUnits("GetHotspotNotifyUnits", 4, pUnits); }
VN_API int32_t VN_SetHotspotNotifyUnits(uint16_t units) { return SetUnits("SetHotspotNotifyUnits", 4, units); }

VN_API int32_t VN_UnitConversion(int32_t fromUnit, double value, int32_t toUnit, double* result) {
    if (!result) return vn::kBadArgument;
    return Command(
        "UnitConversion", 98, [&](Block& b) { b.Put32(64, uint32_t(fromUnit)), b.PutF64(72, value), b.Put32(80, uint32_t(toUnit)); },
        [&](Block& b) { *result = b.F64(64); });
}

VN_API int32_t VN_SetSystemUnit(int16_t measSys, int16_t customIndex, const char* name, int16_t unit, double value) {
    if (measSys < 0 || measSys > 2 || customIndex < 0 || customIndex > 3 || !name) return vn::kBadArgument;
    return Send("SetSystemUnit", Length(name) + 98, [&](Block& b) {
        b.Put16(64, uint16_t(measSys)), b.Put16(66, uint16_t(customIndex)), b.Put16(68, uint16_t(unit));
        b.PutF64(72, value), b.PutText(80, name);
    });
}

} // extern "C"
