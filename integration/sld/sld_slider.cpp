// Slider calls over the trackbar of os/controls. Ranges travel as 16-bit halves of one
// word, as the trackbar takes them.
#include "sld.h"

#include <dlfcn.h>

#include "os/controls.h"
#include "os/dialog.h"
#include "os/module.h"
#include "os/window.h"

namespace {

namespace ow = os::window;
namespace oc = os::controls;

// Our module handle, for the windows we make.
os::Handle Instance() {
    static os::Handle h = 0;
    if (!h) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&SLD_CreateSlider), &info) && info.dli_fname)
            h = os::module::GetModuleHandle(info.dli_fname);
    }
    return h;
}

intptr_t Send(VXHANDLE w, uint32_t m, uintptr_t wp = 0, intptr_t lp = 0) { return ow::SendMessage(w, m, wp, lp); }

} // namespace

VXHANDLE SLD_CreateSlider(const SliderDesc* d) {
    if (!d) return 0;
    int32_t x = d->x, y = d->y, width = d->width, height = d->height;
    if (d->flags & 1) {
        const int32_t units = os::dialog::GetDialogBaseUnits();
        const int32_t bx = units & 0xFFFF, by = (units >> 16) & 0xFFFF;
        x = bx * x / 4, width = bx * width / 4;
        y = by * y / 8, height = by * height / 8;
    }
    return ow::CreateWindowEx(0, oc::kTrackbar, "Trackbar Control", d->style | 0x50000001u, x, y, width, height,
                              d->parent, d->id, Instance(), nullptr);
}

int32_t SLD_SetScrollPos(VXHANDLE w, int32_t, int32_t position, int32_t redraw) {
    const int32_t low = int32_t(Send(w, oc::TBM_GETRANGEMIN)), high = int32_t(Send(w, oc::TBM_GETRANGEMAX));
    if (position > high) position = high;
    if (position < low) position = low;
    const int32_t old = int32_t(Send(w, oc::TBM_GETPOS));
    Send(w, oc::TBM_SETPOS, uintptr_t(redraw), position);
    return old;
}

int32_t SLD_GetScrollPos(VXHANDLE w, int32_t) { return int32_t(Send(w, oc::TBM_GETPOS)); }

int32_t SLD_SetScrollRange(VXHANDLE w, int32_t, int32_t minimum, int32_t maximum, int32_t redraw) {
    const uint32_t range = (uint32_t(maximum) & 0xFFFF) << 16 | (uint32_t(minimum) & 0xFFFF);
    return int32_t(Send(w, oc::TBM_SETRANGE, uintptr_t(redraw), intptr_t(range)));
}

int32_t SLD_GetScrollRange(VXHANDLE w, int32_t, int32_t* minimum, int32_t* maximum) {
    const int32_t low = int32_t(Send(w, oc::TBM_GETRANGEMIN)), high = int32_t(Send(w, oc::TBM_GETRANGEMAX));
    if (minimum) *minimum = low;
    if (maximum) *maximum = high;
    return high;
}

int32_t SLD_AbortScroll(VXHANDLE) { return 0; }

int32_t SLD_SetPageSize(VXHANDLE w, int32_t, int32_t size) {
    return int32_t(Send(w, oc::TBM_SETPAGESIZE, 0, size));
}
