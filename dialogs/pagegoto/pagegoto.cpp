// Go to page: an absolute or relative page number, checked against the page count, which
// grows while a 10 ms timer loads the next page each tick.
#include <cstdio>
#include <cstring>

#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/sel_num.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// Asks for a page in a modal dialog and returns its number, or -100 when the dialog ends without
// one. g_goto carries everything between the calls, so iDLG_PageGoto resets it before the dialog
// runs and reads the result from it afterwards. Init fills it from the window's current page and
// starts the timer, Tick moves lastLoaded and the count forward, and Accept judges the entry
// against the count reached by then.
enum : int32_t {
    kLabel = 110, kNumber = 111, kCountLabel = 112, kCount = 113,
    kHelpId = 1106, kTitle = 311, kMsgLabel = 310, kMsgCountLabel = 309,
    kCancelled = -100, kTimer = 1, kTickMs = 10, kMostTyped = 5,
};

struct PageGotoState {
    OBJ_Object* docwin = nullptr;
    int32_t result = kCancelled;
    int32_t current = 0;
    int32_t count = 0;
    OBJ_Object* lastLoaded = nullptr;
    uintptr_t timer = 0;
    bool busy = false;
} g_goto;

// No page gives 0, so an empty document has a count of 0 and Accept refuses every entry.
int32_t NumberOf(OBJ_Object* page) { return page ? int32_t(DOC_Get(page, DOC_GET_PAGE_NUMBER, 0, 0)) : 0; }

void SetNumber(VXHANDLE d, int32_t id, int32_t value) {
    od::SetDlgItemInt(ow::HWND(d), id, uint32_t(value), true);
}

// Clearing the handle makes a second call harmless: Tick may already have stopped the timer at the
// last page when Accept or Cancel gets here.
void StopTimer(VXHANDLE d) {
    if (g_goto.timer) ow::KillTimer(ow::HWND(d), g_goto.timer);
    g_goto.timer = 0;
}

void Init(VXHANDLE d) {
    static const int32_t labels[][2] = {{kLabel, kMsgLabel}, {kCountLabel, kMsgCountLabel}, {0, 0}};
    static const uint16_t stack[] = {vx::dlg::kIdOk, vx::dlg::kIdCancel, vx::dlg::kIdHelp, 0};
    DLG_DialogStart start{kHelpId, kTitle, labels, nullptr, nullptr, stack};
    dlg_StartDialog(d, start);
    auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(g_goto.docwin, ISL_WINPROP_PAGE));
    g_goto.current = NumberOf(page);
    SetNumber(d, kNumber, g_goto.current);
    dlg_SendDlgItemMessageUI(d, kNumber, oc::EM_LIMITTEXT, kMostTyped, 0);
    g_goto.lastLoaded = page ? reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_LAST_LOADED, 0, 0)) : nullptr;
    g_goto.count = NumberOf(g_goto.lastLoaded);
    SetNumber(d, kCount, g_goto.count);
    g_goto.timer = ow::SetTimer(ow::HWND(d), kTimer, kTickMs);
}

void Tick(VXHANDLE d) {
    // If loading a page lets another tick in, that tick leaves at once, so two ticks cannot
    // advance from the same lastLoaded.
    if (g_goto.busy) return;
    g_goto.busy = true;
    auto* next = g_goto.lastLoaded
                     ? reinterpret_cast<OBJ_Object*>(DOC_Get(g_goto.lastLoaded, DOC_GET_NEXT_PAGE, 0, 0))
                     : nullptr;
    if (!next) {
        StopTimer(d);
    } else {
        g_goto.lastLoaded = next;
        const int32_t n = NumberOf(next);
        if (n > 1) {
            g_goto.count = n;
            SetNumber(d, kCount, n);
        }
    }
    g_goto.busy = false;
}

// The target of the typed text, or 0 when it is no number.
int32_t Target(const char* text) {
    const char* t = text;
    while (*t == ' ') ++t;
    // With page 3 current, "+2" gives 5 and "-5" gives -2, which Accept refuses. A zero offset
    // such as "+0" falls through and is read as the absolute number 0.
    if ((*t == '+' || *t == '-') && SEL_OS_atoi(t + (*t == '+')) != 0) return g_goto.current + SEL_OS_atoi(t + (*t == '+'));
    bool number = false;
    const char* p = (*t == '+' || *t == '-') ? t + 1 : t;
    while (*p >= '0' && *p <= '9') ++p, number = true;
    while (*p == ' ') ++p;
    if (!number || *p) return 0;
    return SEL_OS_atoi(t);
}

void Accept(VXHANDLE d) {
    // Room for the kMostTyped characters and the terminator.
    char text[6] = {};
    od::GetDlgItemText(ow::HWND(d), kNumber, text, int32_t(sizeof text));
    const int32_t target = Target(text);
    // The limit is the count so far: 11 is refused while 10 pages are counted and accepted at 12.
    // A refusal leaves the timer running, so the same entry can succeed later.
    if (target >= 1 && target <= g_goto.count) {
        StopTimer(d);
        // The caller gets this value, not the code given to EndDialog, so Cancel needs no
        // assignment.
        g_goto.result = target;
        od::EndDialog(ow::HWND(d), 1);
        return;
    }
    ow::MessageBeep(od::MB_ICONEXCLAMATION);
}

VXLPARAM PageGotoProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG: Init(d); return 1;
    case ow::WM_TIMER:
        if (wp == kTimer) Tick(d);
        return 1;
    case ow::WM_COMMAND:
        switch (int32_t(wp & 0xFFFF)) {
        case vx::dlg::kIdOk: Accept(d); return 1;
        case vx::dlg::kIdCancel:
            StopTimer(d);
            od::EndDialog(ow::HWND(d), 2);
            return 1;
        default: return 0;
        }
    default: return 0;
    }
}

} // namespace

int32_t iDLG_PageGoto(OBJ_Object* docwin) {
    g_goto = PageGotoState{};
    g_goto.docwin = docwin;
    const auto* gui = docwin ? reinterpret_cast<const COM_GUI*>(ISL_GetProperty(docwin, ISL_WINPROP_GUI)) : nullptr;
    const VXLPARAM r = DLG_RUN(gui, "PAGEGOTODLG", PageGotoProc, 0);
    g_goto.timer = 0;
    if (r == -1) return vx::dlg::kMsgTemplateFailed;
    return g_goto.result;
}
