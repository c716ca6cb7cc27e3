// The splash screen: one bitmap from the resource slots in a borderless top-most window,
// centred on the desktop, closed by its one-second timer or by the host.
#include <string>
#include <vector>

#include "objects/ui/uicfg_internal.h"
#include "os/bitmap.h"
#include "os/journal.h"
#include "os/window.h"
#include "os/resource.h"
#include "vx/cfg.h"
#include "vx/res.h"
#include "vx/sel_splash.h"
#include "vx/alloc_guard.h"

namespace ow = os::window;
namespace ob = os::bitmap;

namespace {

constexpr char kTemplate[] = "SplashScreen";
constexpr uint32_t kSetFont = 0x0030;
// The template's shape before a bitmap sizes it.
constexpr ow::Rect kTemplateRect{0, 0, 320, 200};
constexpr uintptr_t kTimer = 20;
constexpr uint32_t kPeriodMs = 1000;

// The state of the one splash, shared by the window procedure and the host's calls. Showing
// creates the window, and its WM_CREATE loads the picture and sets the size. The host then starts
// the timer, and the timer or the host destroys the window, whose WM_DESTROY releases the rest. A
// palette of 0 means there is no picture to draw.
struct SplashState {
    os::Handle window = 0;
    os::Handle resource = 0;
    int32_t external = 0;   // the bitmap comes from the external bundle
    int32_t width = 0, height = 0;
    ob::HPALETTE palette = 0;
    uint32_t colours = 0;
} g_splash;

// Releases what LoadPicture acquired, even when it stopped halfway. The handles go back to 0, so
// WM_DESTROY can call this again after a failed WM_CREATE without freeing anything twice.
void Forget() {
    if (g_splash.resource) os::resource::Free(g_splash.resource);
    if (g_splash.palette) ob::DeleteObject(g_splash.palette);
    g_splash.resource = 0;
    g_splash.palette = 0;
    g_splash.width = g_splash.height = 0;
    g_splash.colours = 0;
}

// Reads the bitmap's header and colour table into a palette; false for a bitmap the splash
// cannot show (no colour count above 8 bits, or data shorter than its header says).
bool LoadPicture() {
    // Stored before the checks, so the caller's Forget frees the resource when one of them fails.
    g_splash.resource = RES_LoadSplashScreen(&g_splash.external);
    if (!g_splash.resource) return false;
    size_t size = 0;
    const uint8_t* data = os::resource::Lock(g_splash.resource, &size);
    ob::BitmapInfoHeader h;
    if (!data || !ob::ReadInfoHeader(data, size, &h)) return false;
    uint32_t colours = h.clrUsed;
    // A header may leave its colour count at 0, meaning the full table of its depth: 8 bits give
    // 256 entries. Depths other than 1, 4 and 8 stay at 0 and are refused below.
    if (!colours) colours = h.bitCount == 1 ? 2 : h.bitCount == 4 ? 16 : h.bitCount == 8 ? 256 : 0;
    if (!colours || colours > 256) return false;
    size_t table = size_t(h.size) + size_t(colours) * 4;
    uint64_t rows = uint64_t(ob::DibRowBytes(h.width, h.bitCount)) * uint64_t(h.height < 0 ? -int64_t(h.height) : h.height);
    // With a 40-byte header and 256 colours the table ends at byte 1064, and the rows must fit in
    // what follows. Testing the table first keeps size - table from wrapping.
    if (table > size || rows > size - table) return false;
    std::vector<ob::PaletteEntry> entries(colours);
    for (uint32_t i = 0; i < colours; ++i) {
        const uint8_t* q = data + h.size + i * 4;   // blue, green, red, reserved
        entries[i] = ob::PaletteEntry{q[2], q[1], q[0], 0};
    }
    g_splash.palette = ob::CreatePalette(0x300, entries.data(), colours);
    if (!g_splash.palette) return false;
    g_splash.colours = colours;
    g_splash.width = h.width;
    g_splash.height = h.height < 0 ? -h.height : h.height;
    return true;
}

void SizeAndCentre(os::Handle w) {
    ow::Rect outer, client;
    ow::GetWindowRect(w, &outer);
    ow::GetClientRect(w, &client);
    // The picture must fill the client area, so the frame is added on top: an outer width of 326
    // with a client width of 320 adds 6.
    int32_t ww = g_splash.width + (outer.right - outer.left) - client.right;
    int32_t wh = g_splash.height + (outer.bottom - outer.top) - client.bottom;
    ow::Rect d = ow::GetScreenRect();
    // On a desktop 1024 wide, a window of 324 lands at (1024 - 324 - 1) / 2 = 349.
    int32_t left = d.left + (d.right - d.left - ww - 1) / 2;
    int32_t top = d.top + (d.bottom - d.top - wh - 1) / 2;
    ow::MoveWindow(w, left, top, ww, wh, false);
    // Kept above other windows, never activated.
    ow::SetProp(w, "TopMost", 1);
}

} // namespace

intptr_t SEL_SplashDlgProc(VXHANDLE window, uint32_t message, uintptr_t wParam, intptr_t lParam) try {
    switch (message) {
    case ow::WM_CREATE:
        SEL_ApplyDialogFont(window, 0);
        if (!LoadPicture()) {
            Forget();
            return 0;   // the window keeps its template's shape and shows no picture
        }
        SizeAndCentre(window);
        return 0;
    case ow::WM_PAINT:
        if (g_splash.palette)
            os::journal::Record("window", "draw " + std::to_string(window) + " " + std::to_string(g_splash.width) + "x" +
                                              std::to_string(g_splash.height) + " palette=" +
                                              std::to_string(g_splash.colours));
        return 1;
    case ow::WM_TIMER:
        if (wParam != kTimer) return 0;
        ow::KillTimer(window, kTimer);
        SEL_HideSplashScreen();
        return 1;
    case ow::WM_DESTROY:
        Forget();
        // SEL_HideSplashScreen has already cleared the handle; this covers a window destroyed in
        // another way.
        if (g_splash.window == window) g_splash.window = 0;
        return 1;
    default:
        return ow::DefWindowProc(window, message, wParam, lParam);
    }
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXHANDLE SEL_ShowSplashScreen(VXHANDLE owner) {
    // When the switch is set, its value is returned in place of a handle and no window is made.
    if (int32_t off = CFG_UIconfigured(CFG_UISW_NO_SPLASH)) return VXHANDLE(off);
    // A second call returns the splash already up. IsWindow rejects a handle whose window has
    // gone.
    if (g_splash.window && ow::IsWindow(g_splash.window)) return g_splash.window;
    ow::RegisterClass(kTemplate, SEL_SplashDlgProc);
    os::Handle w = ow::CreateWindow(kTemplate, "", 0, owner, kTemplateRect, false);
    if (!w) return 0;
    g_splash.window = w;
    ow::ShowWindow(w, ow::SW_SHOWNOACTIVATE);
    ow::InvalidateRect(w, nullptr, false);
    ow::UpdateWindow(w);
    return w;
}

int32_t SEL_StartSplashTimer(void) {
    if (!g_splash.window) return 0;
    if (ow::SetTimer(g_splash.window, kTimer, kPeriodMs)) return 1;
    // Without a timer the splash would stay until the host closed it, so it is closed at once and
    // the result is that of the closing.
    return SEL_HideSplashScreen();
}

int32_t SEL_HideSplashScreen(void) {
    os::Handle w = g_splash.window;
    if (!w) return 0;
    // Cleared before the window is destroyed, so a call arriving meanwhile finds no splash and
    // cannot destroy it twice.
    g_splash.window = 0;
    return ow::DestroyWindow(w) ? 1 : 0;
}

void SEL_ApplyDialogFont(VXHANDLE window, VXHANDLE font) {
    if (!font) {
        font = vx::ui::Svc().dialogFont();
        if (!font) font = vx::ui::Svc().createDialogFont(0);
        if (!font) return;
    }
    SEL_SetWindowFontAll(window, font);
}

int32_t SEL_SetWindowFontAll(VXHANDLE window, VXHANDLE font) {
    if (!font) return 1;
    ow::SendMessage(window, kSetFont, font, 0);
    // The callback captures nothing, so the font travels in the enumeration's parameter. Returning
    // true moves on to the next child.
    ow::EnumChildWindows(
        window,
        [](ow::HWND child, intptr_t f) {
            ow::SendMessage(child, kSetFont, uintptr_t(f), 0);
            return true;
        },
        intptr_t(font));
    return 1;
}
