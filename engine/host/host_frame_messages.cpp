// What the engine's libraries send the frame: document windows made and opened for them,
// the scan window shown or hidden, and the host closed.
#include <cstring>
#include <string>

#include "host.h"
#include "os/journal.h"
#include "os/window.h"
#include "vx/stubs.h"

namespace vxhost {
namespace {

namespace win = os::window;

// kUiRefresh carries several requests told apart by wParam, so it is matched together with
// kOpenScan or kExternalLoad. The journal texts in FrameMessage spell these numbers out and do not
// follow a change here.
constexpr uint32_t kNewEmbedded = 1035, kOpenFile = 1037, kUiRefresh = 2224;
constexpr uintptr_t kOpenScan = 110, kExternalLoad = COM_FRAME_EXTERNAL_LOAD;
constexpr uint32_t kFileScan = 1030;
constexpr size_t kLongestName = 4096;

struct FrameState {
    int32_t width = 1280, height = 1024;
} g_frame;

// A null pointer gives an empty name. The scan for the terminator stops at kLongestName, so a
// longer name is cut to 4096 bytes.
std::string NameIn(intptr_t lParam) {
    const char* p = reinterpret_cast<const char*>(lParam);
    if (!p) return {};
    return std::string(p, strnlen(p, kLongestName));
}

// The # flag adds 0x only to nonzero values: 255 gives "0xff", while a failed open gives plain
// "0".
std::string Hex(intptr_t v) {
    char text[24];
    snprintf(text, sizeof text, "%#lx", static_cast<unsigned long>(v));
    return text;
}

// An empty name answers 0 without an error report; only a failed ShowDocument reaches
// ShowEngineError.
intptr_t Open(win::HWND frame, const std::string& file) {
    std::string error;
    bool damaged = false;
    if (file.empty()) return 0;
    const os::Handle h = ShowDocument(frame, file, g_frame.width, g_frame.height, &error, &damaged);
    if (!h) ShowEngineError(frame, file, error);
    return intptr_t(h);
}

} // namespace

void SetFrameDocumentSize(int32_t width, int32_t height) {
    // Both sizes change or neither does: 0 by 600 leaves the earlier pair in place for the next
    // window.
    if (width > 0 && height > 0) g_frame = {width, height};
}

// Must accept the same messages as the branches of FrameMessage. For WM_COMMAND only the low 16
// bits count, so wParam 0x10406 still matches 1030 (0x406).
bool IsFrameMessage(uint32_t message, uintptr_t wParam) {
    return message == kNewEmbedded || message == kOpenFile ||
           (message == kUiRefresh && (wParam == kOpenScan || wParam == kExternalLoad)) ||
           (message == win::WM_COMMAND && (wParam & 0xFFFF) == kFileScan) || message == win::WM_CLOSE;
}

// Returns true once a message is handled, with the result in answer unless that is null. For other
// messages it returns false, leaving answer untouched and the journal unwritten.
bool FrameMessage(os::Handle frame, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* answer,
                  const std::function<void()>& close) {
    intptr_t r = 0;
    std::string line;
    if (message == kNewEmbedded) {
        std::string error;
        r = intptr_t(ShowNewDocument(frame, g_frame.width, g_frame.height, &error));
        line = "1035 window=" + Hex(r);
    } else if (message == kOpenFile) {
        const std::string file = NameIn(lParam);
        r = Open(frame, file);
        line = "1037 file=" + os::journal::Quote(file) + " window=" + Hex(r);
    } else if (message == kUiRefresh && wParam == kOpenScan) {
        const std::string file = NameIn(lParam);
        r = Open(frame, file);
        line = "2224 110 file=" + os::journal::Quote(file) + " window=" + Hex(r);
    } else if (message == kUiRefresh && wParam == kExternalLoad) {
        // A file for a client's external window: only a request that names a file. The
        // client hears the failure as its answer; no box waits for the host's user.
        const auto* request = reinterpret_cast<const COM_ExternalRequest*>(lParam);
        std::string error;
        // The tests run left to right, so a null request or an empty name answers -1 without
        // calling LoadIntoWindow.
        r = request && request->fileName[0] ? LoadIntoWindow(*request, &error) : -1;
        const std::string file =
            request ? std::string(request->fileName, strnlen(request->fileName, sizeof request->fileName)) : "";
        line = "2224 114 file=" + os::journal::Quote(file) + " result=" + std::to_string(r);
    } else if (message == win::WM_COMMAND && (wParam & 0xFFFF) == kFileScan) {
        ISI_ShowScanUI(2);
        line = "command 1030 scan window=" + std::to_string(ISI_ISScanUIVisible());
    } else if (message == win::WM_CLOSE) {
        line = "close wParam=" + std::to_string(wParam);
        // Recorded before closing, since the callback or DestroyWindow may tear down what follows.
        // This branch returns by itself, which keeps the shared Record below from writing the line
        // twice.
        os::journal::Record("frame", line);
        if (close) close();
        else win::DestroyWindow(frame);
        if (answer) *answer = 0;
        return true;
    } else {
        return false;
    }
    os::journal::Record("frame", line);
    if (answer) *answer = r;
    return true;
}

} // namespace vxhost
