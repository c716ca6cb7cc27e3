// The automatic spin of a 3D page: a timer of the document window that turns the model by
// the window's spin matrix once a period, for at most two spinning windows of the frame.
#include <algorithm>
#include <vector>

#include "os/window.h"
#include "vx/viw.h"
#include "vx/viw_3d.h"
#include "views/viw/viw_internal.h"
#include "vx/isl.h"

namespace win = os::window;

namespace vx::views {
namespace {

constexpr uintptr_t kSpinTimer = 4660;
// A period of nothing would keep the timer due for ever and starve the message loop.
constexpr uint32_t kShortestPeriodMs = 10;

bool Spinning(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    return d && d->page && ISL_GetViewProperty(docwin, d->page, DOC_VIEW_3D_AUTO_ROTATE) != 0;
}

void Arm(DocwinRecord* d) {
    const uint32_t period = std::max(SpinPeriodMs(d->spinPeriod), kShortestPeriodMs);
    d->timer3D = VXHANDLE(win::SetTimer(d->gui.hwnd, kSpinTimer, period, viw_SpinTimerProc));
}

} // namespace

void StopAutoSpin(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    if (d->timer3D) win::KillTimer(d->gui.hwnd, uintptr_t(d->timer3D));
    d->timer3D = 0;
}

} // namespace vx::views

using namespace vx::views;

int32_t viw_StartAutoSpin(OBJ_Object* docwin, OBJ_Object* page) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return 0;
    StopAutoSpin(docwin);
    if (page && ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_AUTO_ROTATE)) Arm(d);
    return 0;
}

int32_t viw_MaySpin(VXHANDLE window) {
    const VXHANDLE client = MdiClient();
    std::vector<bool> spinning;
    size_t index = SIZE_MAX;
    for (win::HWND c = client ? win::GetFirstChild(client) : 0; c; c = win::GetNextSibling(c)) {
        if (c == window) index = spinning.size();
        spinning.push_back(Spinning(DocwinOfWindow(c)));
    }
    if (spinning.empty()) return 1;
    // A window outside the frame's children counts after them.
    if (index == SIZE_MAX) {
        index = spinning.size();
        spinning.push_back(true);
    }
    return MaySpin(spinning, index) ? 1 : 0;
}

void viw_SpinTimerProc(VXHANDLE window, uint32_t message, uintptr_t id, uint32_t) {
    if (message != win::WM_TIMER || id != kSpinTimer) return;
    OBJ_Object* docwin = DocwinOfWindow(window);
    DocwinRecord* d = Docwin(docwin);
    win::KillTimer(window, id);
    if (!d) return;
    d->timer3D = 0;
    if (viw_MaySpin(window)) {
        const int32_t tracking = d->cursorTracking;
        d->cursorTracking = 0;
        VIW_3DRotateByMatrix(docwin, d->spinMatrix);
        d->cursorTracking = tracking;
    }
    Arm(d);
}
