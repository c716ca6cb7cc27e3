// External windows: a client's own window registered with the engine, a document opened into
// it, and the engine's window procedure called in the client's process when the engine API
// library is already there.
#include <string>

#include "client.h"
#include "os/ipc.h"
#include "os/module.h"

namespace vn {
namespace {

// The class and the window text are read into buffers of this size, as a window system's
// calls would fill them: at most 127 characters each.
constexpr size_t kNameBuffer = 128;

std::string Cut(std::string s) {
    if (s.size() > kNameBuffer - 1) s.resize(kNameBuffer - 1);
    return s;
}

} // namespace
} // namespace vn

using vn::Block;

extern "C" {

VN_API int32_t VN_RegisterExternalWindow(uint32_t hWnd, int16_t extWinType, int32_t* pExtWinID) {
    if (!hWnd || !os::ipc::IsWindow(hWnd)) return vn::kBadArgument;
    const std::string cls = vn::Cut(os::ipc::GetClassName(hWnd));
    if (cls.empty()) return vn::kBadArgument;
    const std::string title = vn::Cut(os::ipc::GetWindowText(hWnd));
    Block b(uint32_t(cls.size() + title.size()) + 78);
    if (!b.p) return vn::kNoMemory;
    b.Put32(68, hWnd);
    b.Put16(72, uint16_t(extWinType));
    const int32_t r = vn::SendTextThenBytes("RegisterExternalWindow", 74, cls.c_str(), title.c_str(), title.size() + 1, b);
    if (pExtWinID) *pExtWinID = r == 0 ? int32_t(b.U32(60)) : 0;
    return r;
}

VN_API int32_t VN_RegisterExternalDocumentWindow(uint32_t hWnd, int32_t* pExtWinID) {
    return VN_RegisterExternalWindow(hWnd, 0, pExtWinID);
}

// The older name takes a 32-bit mode; the command carries 16 bits.
VN_API int32_t VN_HandleExternalDocumentWindow(int32_t extWinID, int32_t mode) {
    return VN_HandleExternalWindow(extWinID, int16_t(mode));
}

VN_API int32_t VN_OpenExternalDocumentWindow(int32_t docwinID, int16_t location, const char* fileName,
                                             const char* title, int16_t flags) {
    if (!fileName) return -100;
    const char* const list[] = {fileName, title ? title : "", nullptr};
    Block b(uint32_t(vn::StringListLength(list)) + 72);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(docwinID));
    b.Put16(64, uint16_t(location));
    b.Put16(66, uint16_t(flags));
    vn::CopyStringList(list, b, 68);
    return vn::CallServer("OpenExternalDocumentWindow", b);
}

VN_API int32_t VN_GetExtDocumentWindowMode(int32_t docwinID, int32_t* pMode) {
    Block b(68);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(docwinID));
    const int32_t r = vn::CallServer("GetExtDocumentWindowMode", b);
    // All 32 bits are written, the high half 0.
    if (r == 0 && pMode) *pMode = int32_t(b.U16(60));
    return r;
}

VN_API intptr_t VN_ProcessExternalWindowMessage(uint32_t hWnd, uint32_t message, uint32_t wParam, uint32_t lParam) {
    // Only an engine API library already in this process: the engine's own file name, which
    // the older "VX_API.DLL" would never find.
    const auto api = os::module::GetModuleHandle("VX2_api");
    if (!api) return 0;
    using Proc = intptr_t (*)(uint32_t, uint32_t, uintptr_t, intptr_t);
    const auto proc = reinterpret_cast<Proc>(os::module::GetProcAddress(api, "API_ExternalWindowProc"));
    return proc ? proc(hWnd, message, wParam, intptr_t(lParam)) : 0;
}

} // extern "C"
