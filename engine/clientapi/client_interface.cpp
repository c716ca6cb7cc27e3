// Button bars, external commands and dialogs: the lists, the command texts and the dialog
// exchange. A sequence of commands stops at the first refusal.
#include <algorithm>

#include "client.h"

namespace vn {
namespace {

int32_t SendCommandText(const char* command, uint16_t commandID, uint16_t propertyID, const char* text,
                        int16_t bResetMenus) {
    Block b(uint32_t(text ? strlen(text) : 0) + 70);
    if (!b.p) return kNoMemory;
    b.Put16(60, commandID), b.Put16(62, propertyID), b.Put16(64, uint16_t(bResetMenus));
    b.PutText(66, text);
    return CallServer(command, b);
}

} // namespace
} // namespace vn

using vn::Block;

extern "C" {

VN_API int32_t VN_GetButtonBarDefinition(int16_t buttonBar, int16_t maxCount, uint16_t* pCmdList, int16_t* pCount) {
    if (maxCount < 0 || !pCount || (maxCount > 0 && !pCmdList)) return vn::kBadArgument;
    Block b(uint32_t(maxCount) * 2 + 72);
    if (!b.p) return vn::kNoMemory;
    b.Put16(60, uint16_t(buttonBar)), b.Put16(62, uint16_t(maxCount));
    const int32_t r = vn::CallServer("GetButtonBarDefinition", b);
    if (r == 0) {
        // The bar's own count, with at most maxCount of its ids.
        *pCount = int16_t(b.U16(60));
        vn::CopyEntries(b, 62, 2, *pCount, maxCount, pCmdList);
    }
    return r;
}

VN_API int32_t VN_SetButtonBarDefinition(int16_t buttonBar, const uint16_t* pCmdList, int16_t numCmds) {
    if (numCmds < 1 || !pCmdList) return vn::kBadArgument;
    Block b(uint32_t(numCmds) * 2 + 68);
    if (!b.p) return vn::kNoMemory;
    b.Put16(60, uint16_t(buttonBar)), b.Put16(62, uint16_t(numCmds));
    for (int16_t i = 0; i < numCmds; ++i) b.Put16(64 + 2 * uint32_t(i), pCmdList[i]);
    return vn::CallServer("SetButtonBarDefinition", b);
}

VN_API int32_t VN_AddExternalCommandEx(uint16_t commandID, const char* menuLabel, const char* toolTip,
                                       const char* statusTip) {
    int32_t r;
    {
        Block b(64);
        if (!b.p) return vn::kNoMemory;
        b.Put16(60, commandID);
        r = vn::CallServer("AddExternalCommand", b);
    }
    if (r == 0 && menuLabel) r = vn::SendCommandText("SetCommandMenuLabel", commandID, 1, menuLabel, 0);
    if (r == 0 && toolTip) r = vn::SendCommandText("SetCommandToolTip", commandID, 2, toolTip, 0);
    if (r == 0 && statusTip) r = vn::SendCommandText("SetCommandStatusTip", commandID, 3, statusTip, 0);
    return r;
}

VN_API int32_t VN_AddExternalCommand(uint16_t commandID) {
    return VN_AddExternalCommandEx(commandID, nullptr, nullptr, nullptr);
}

VN_API int32_t VN_SetCommandMenuLabel(uint16_t commandID, const char* label, int16_t bResetMenus) {
    if (!label) return vn::kBadArgument;
    return vn::SendCommandText("SetCommandMenuLabel", commandID, 1, label, bResetMenus);
}

VN_API int32_t VN_SetCommandToolTip(uint16_t commandID, const char* text) {
    if (!text) return vn::kBadArgument;
    return vn::SendCommandText("SetCommandToolTip", commandID, 2, text, 0);
}

VN_API int32_t VN_SetCommandStatusTip(uint16_t commandID, const char* text) {
    if (!text) return vn::kBadArgument;
    return vn::SendCommandText("SetCommandStatusTip", commandID, 3, text, 0);
}

VN_API int32_t VN_InvokeExternalDialog(int32_t hParentWnd, int16_t dialogID, const char* pInputInfo,
                                       uint16_t cbOutputInfoSize, char* pOutputInfo, int16_t* pResult) {
    if (pResult) *pResult = 1;
    if (cbOutputInfoSize == 0 || !pOutputInfo) return vn::kBadArgument;
    const size_t input = vn::DoubleNulListLength(pInputInfo);
    Block b(uint32_t(cbOutputInfoSize) + uint32_t(input) + 72);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(hParentWnd)), b.Put16(64, uint16_t(dialogID)), b.Put16(66, cbOutputInfoSize);
    if (input) memcpy(b.p + 68, pInputInfo, input);
    const int32_t r = vn::CallServer("InvokeExternalDialog", b);
    if (r != 0) return r;
    if (pResult) *pResult = int16_t(b.U16(60));
    // The list as the block holds it, cut to the caller's bytes and ended by two NULs there.
    const char* list = reinterpret_cast<const char*>(b.p + 62);
    const size_t room = b.size - 62;
    size_t n = room;
    for (size_t i = 0; i + 1 < room; ++i)
        if (list[i] == 0 && list[i + 1] == 0) {
            n = i + 2;
            break;
        }
    n = std::min<size_t>(n, cbOutputInfoSize);
    memcpy(pOutputInfo, list, n);
    pOutputInfo[n - 1] = 0;
    if (n >= 2) pOutputInfo[n - 2] = 0;
    else if (cbOutputInfoSize >= 2) pOutputInfo[1] = 0;
    return r;
}

} // extern "C"
