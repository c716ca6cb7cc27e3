// A mirrored picture from outside bytes (another process's section): whatever its header
// claims, nothing is read past the bytes or written past the window's surface.
#include <cstdint>
#include <vector>

#include "os/ipc.h"
#include "os/window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const os::window::HWND window = [] {
        os::window::RegisterClass("FuzzMirror", nullptr);
        return os::window::CreateWindow("FuzzMirror", "", 0, 0, os::window::Rect{0, 0, 37, 23}, true);
    }();
    // A copy of exactly the input's size, so that a read past it is seen.
    const std::vector<uint8_t> bytes(data, data + size);
    os::ipc::PutMirroredPicture(window, bytes.data(), bytes.size());
    return 0;
}
