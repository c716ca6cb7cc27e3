// The page count box: loads the remaining pages of a document one a tick and shows how
// many there are, so that a long load can be stopped.
#include "dlg_supp.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/msg.h"
#include "vx/obj.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;

// Counts the pages of a document by walking from a given page to its last sibling, which loads
// them on the way. iDLG_PageCntDlg answers at once when no sibling follows; otherwise a modal box
// takes one step for each timer message until the siblings end or the user cancels. The count
// lives in g_count, not in the box's result, so a cancelled run still returns the pages found so
// far. That state is shared, so only one such box can run at a time.
enum : int32_t { kLabel = 7004, kCount = 2503, kMsgLabel = 3091, kTitle = 3090, kTimer = 1, kTickMs = 10 };

struct PageCountState {
    int32_t count = 0;
    OBJ_Object* current = nullptr;
    uintptr_t timer = 0;
    // Set while Tick fetches a page: a timer message that arrives during the load is dropped, not
    // nested.
    bool busy = false;
} g_count;

int32_t ChildNumber(OBJ_Object* o) { return OBJ_GetChildNumTrace(o, __FILE__, __LINE__); }

// The end of the pages and Cancel both come here. The timer goes before the box does, and its id
// is cleared so that it is not killed twice.
void Stop(VXHANDLE d) {
    if (g_count.timer) ow::KillTimer(ow::HWND(d), g_count.timer);
    g_count.timer = 0;
    od::EndDialog(ow::HWND(d), 0);
}

void Init(VXHANDLE d, OBJ_Object* page) {
    static const int32_t labels[][2] = {{kLabel, kMsgLabel}, {0, 0}};
    DLG_DialogStart start{0, kTitle, labels, nullptr, nullptr, nullptr};
    dlg_StartDialog(d, start);
    OBJ_Object* last = page;
    // Steps only over siblings that are already loaded, so the box appears without waiting; the
    // ticks load the rest.
    while (last && OBJ_IsNextSiblingLoadedTrace(last, __FILE__, __LINE__)) {
        OBJ_Object* next = OBJ_GetNextSiblingTrace(last, __FILE__, __LINE__);
        if (!next) break;
        last = next;
    }
    g_count.current = last;
    // Child numbers start at 0: a last loaded page with number 5 shows 6.
    if (last) g_count.count = ChildNumber(last) + 1;
    od::SetDlgItemInt(ow::HWND(d), kCount, uint32_t(g_count.count), true);
    g_count.timer = ow::SetTimer(ow::HWND(d), kTimer, kTickMs);
}

void Tick(VXHANDLE d) {
    if (g_count.busy) return;
    g_count.busy = true;
    ow::SetWindowPos(ow::HWND(d), ow::HWND_TOP, 0, 0, 0, 0, ow::SWP_NOMOVE | ow::SWP_NOSIZE);
    OBJ_Object* next = g_count.current ? OBJ_GetNextSiblingTrace(g_count.current, __FILE__, __LINE__) : nullptr;
    if (!next) {
        g_count.busy = false;
        Stop(d);
        return;
    }
    g_count.current = next;
    const int32_t n = ChildNumber(next);
    // A number of 0 or less cannot belong to a following sibling, so the last good count stays.
    if (n > 0) {
        g_count.count = n + 1;
        od::SetDlgItemInt(ow::HWND(d), kCount, uint32_t(g_count.count), true);
    }
    g_count.busy = false;
}

VXLPARAM PageCountProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG: Init(d, reinterpret_cast<OBJ_Object*>(lp)); return 1;
    case ow::WM_TIMER:
        if (wp == kTimer) Tick(d);
        return 1;
    case ow::WM_COMMAND:
        if (int32_t(wp & 0xFFFF) == vx::dlg::kIdCancel) {
            Stop(d);
            return 1;
        }
        return 0;
    default: return 0;
    }
}

} // namespace

int32_t iDLG_PageCntDlg(OBJ_Object* page) {
    if (!page) return 0;
    g_count = PageCountState{};
    g_count.count = ChildNumber(page) + 1;
    OBJ_Object* next = OBJ_GetNextSiblingTrace(page, __FILE__, __LINE__);
    if (!next) return g_count.count;
    // Counts the sibling just found. For a page with child number 4 this gives 6, which is also
    // the result when the box cannot be opened.
    g_count.count += 1;
    const VXLPARAM r = dlg_DialogBoxParamUI(dlg_GetInstance(), "PAGECNTDLG", ow::GetActiveWindow(), PageCountProc,
                                            VXLPARAM(next));
    g_count.timer = 0;
    g_count.current = nullptr;
    if (r == -1)
        MSG_DispError_Named(0, 0, vx::dlg::kMsgTemplateFailed, VXLPARAM("PAGECNTDLG"), 0, __FILE__, __LINE__);
    return g_count.count;
}
