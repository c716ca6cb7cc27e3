// Screen metrics: size, resolution, aspect and colour count of the screen.
#include "os/sysinfo.h"
#include "os/bitmap.h"
#include "vx/later.h"
#include "vx/sel_os.h"

namespace {

struct ScreenState {
    int32_t dpi;
    double aspect;   // 0.0: not yet known
    int32_t colours;
} g_scrn;

// The device's colour count: -1 beyond 256 colours, as devices report it.
int32_t DeviceColours() {
    os::bitmap::HDC dc = os::bitmap::GetDC(0);
    int bits = os::bitmap::GetDeviceCaps(dc, os::bitmap::BITSPIXEL);
    os::bitmap::ReleaseDC(0, dc);
    return bits <= 0 || bits > 8 ? -1 : 1 << bits;
}

} // namespace

extern "C" {

void SEL_SCRN_GetDimens(int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    vx::later::Get().views.screenSize(&w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

int32_t SEL_SCRN_GetDPI(void) {
    if (!g_scrn.dpi) g_scrn.dpi = os::sysinfo::GetScreenDpi().x;
    return g_scrn.dpi;
}

double SEL_DEVICE_GetDPI(VXHANDLE) {
    // Without a drawing layer every device has the screen's resolution.
    return os::sysinfo::GetScreenDpi().y;
}

void SEL_SCRN_GetAspect(double* aspect) {
    if (g_scrn.aspect == 0.0) {
        os::sysinfo::ScreenDpi dpi = os::sysinfo::GetScreenDpi();
        if (dpi.y) g_scrn.aspect = static_cast<double>(dpi.x) / dpi.y;
    }
    if (aspect) *aspect = g_scrn.aspect;
}

int32_t SEL_SCRN_GetMaxDimen(void) {
    int32_t w = 0, h = 0;
    vx::later::Get().views.screenSize(&w, &h);
    return w > h ? w : h;
}

int32_t SEL_SCRN_GetColours(void) {
    if (!g_scrn.colours) {
        int32_t c = DeviceColours();
        g_scrn.colours = c == -1 ? 32768 : c;
    }
    return g_scrn.colours;
}

} // extern "C"
