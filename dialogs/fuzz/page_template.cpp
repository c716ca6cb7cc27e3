// Page templates of any bytes made into a host's controls: a damaged one makes nothing, a
// sound one makes controls that all carry the page's property and all go again.
#include <cstdint>
#include <cstring>

#include "dlg_pages.h"
#include "os/window.h"

namespace ow = os::window;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = ow::RegisterClass("FuzzPageHost", nullptr);
    (void)registered;
    const size_t before = ow::WindowCount();
    ow::HWND host = ow::CreateWindow("FuzzPageHost", "", 0, 0, ow::Rect{0, 0, 400, 300});
    if (!host) return 0;
    ow::HWND placeholder = ow::CreateWindowEx(0, "STATIC", "", ow::WS_CHILD, 90, 10, 200, 200, host,
                                              kPagePlaceholder, 0, nullptr);
    (void)placeholder;
    // The bytes are the resource: a copy exactly as long, so a read past it shows.
    uint8_t* copy = new uint8_t[size ? size : 1];
    if (size) std::memcpy(copy, data, size);
    DLG_PageState s{};
    std::strcpy(s.atomName, "Fuzz");
    s.data = copy;
    s.size = uint32_t(size);
    dlg_CreatePageControls(&s, host, kPagePlaceholder, size & 1);
    dlg_ShowPageControls(&s, host, ow::SW_HIDE, 0);
    dlg_DestroyPageControls(&s, host);
    for (ow::HWND c = ow::GetFirstChild(host); c; c = ow::GetNextSibling(c))
        if (ow::GetProp(c, "Fuzz")) __builtin_trap();
    delete[] copy;
    ow::DestroyWindow(host);
    if (ow::WindowCount() != before) __builtin_trap();
    return 0;
}
