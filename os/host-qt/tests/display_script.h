// A display test's run as steps, each an action and then the condition that ends it, driven
// by the presenter's idle call: one look a turn, so the display gets its say between them.
#pragma once

#include "os/gdi.h"
#include "os/window.h"

#include <unistd.h>

#include <functional>
#include <vector>

namespace xvfb {

// A test window's painting: its client area white.
inline void PaintWhite(os::window::HWND h) {
    os::gdi::HDC dc = os::gdi::GetDC(h);
    os::window::Rect r;
    os::window::GetClientRect(h, &r);
    os::gdi::Rect all{0, 0, r.right, r.bottom};
    os::gdi::FillRect(dc, &all, os::gdi::GetStockObject(os::gdi::WHITE_BRUSH));
    os::gdi::ReleaseDC(h, dc);
}

struct Step {
    std::function<void()> act;
    std::function<bool()> until = [] { return true; };
};

struct Script {
    std::vector<Step> steps;
    size_t at = 0;
    bool acted = false;
    int rounds = 0;
    int limit = 4000;        // turns before the run gives up
    useconds_t pause = 0;    // between turns, for the server to catch up
    // Hidden when the run ends: a shown one would refuse the presenter's quit.
    os::window::HWND frame = 0;

    // One turn; true when the run is over (every step done, or out of turns).
    bool Turn() {
        if (++rounds > limit || at >= steps.size()) {
            if (frame) os::window::ShowWindow(frame, os::window::SW_HIDE);
            return true;
        }
        if (pause) usleep(pause);
        Step& s = steps[at];
        if (!acted) {
            s.act();
            acted = true;
            return false;
        }
        if (!s.until()) return false;
        at++;
        acted = false;
        return false;
    }
};

} // namespace xvfb
