// Reporting errors, warnings and notices: the log entry and the engine's message box.
#include <cstring>
#include <string>

#include "os/dialog.h"
#include "platform/msg_internal.h"
#include "platform/msg_format.h"
#include "vx/alloc_guard.h"

namespace {

constexpr MSGID kTitleError = 2327;
constexpr MSGID kTitleWarning = 2330;
constexpr MSGID kTitleInfo = 34051;
constexpr MSGID kNoLastError = 2329;
constexpr MSGID kMsgCompany = 34120;
constexpr MSGID kMsgBoxFailed = 1245;
constexpr uint32_t kErrorFlags = 49;
constexpr uint32_t kWarningFlags = 98;

struct BoxState {
    int32_t lastError = 0;
    char productName[80] = {};
    char companyName[80] = {};
    VXHANDLE frame = 0;
    bool reportingFailure = false;
    // The timed box being shown.
    bool timedActive = false;
    int32_t timedTicks = 0;
    int32_t timedSeconds = 0;
    bool timedOut = false;
} g_box;

// Engine box flags to the box style.
uint32_t StyleOf(uint32_t flags) {
    uint32_t style = 0;
    if (flags & MSG_BOX_ERROR) style = os::dialog::MB_ICONHAND;
    if (flags & MSG_BOX_WARNING) style = os::dialog::MB_ICONEXCLAMATION;
    if (flags & MSG_BOX_QUESTION) style |= os::dialog::MB_ICONQUESTION;
    if (flags & MSG_BOX_INFORMATION) style = (style & 0x3F) + os::dialog::MB_ICONASTERISK;
    if (flags & MSG_BOX_TASKMODAL) style += os::dialog::MB_TASKMODAL;
    if (flags & MSG_BOX_OKCANCEL) style |= os::dialog::MB_OKCANCEL;
    if (flags & MSG_BOX_YESNO) style |= os::dialog::MB_YESNO;
    if (flags & MSG_BOX_YESNOCANCEL) style |= os::dialog::MB_YESNOCANCEL;
    if (flags & MSG_BOX_DEFBUTTON2) style |= os::dialog::MB_DEFBUTTON2;
    return style;
}

// The dialog's button to the engine's result.
int32_t ResultOf(int button) {
    switch (button) {
    case os::dialog::IDOK: return MSG_RESULT_OK;
    case os::dialog::IDCANCEL: return MSG_RESULT_CANCEL;
    case os::dialog::IDABORT: return MSG_RESULT_ABORT;
    case os::dialog::IDRETRY: return MSG_RESULT_RETRY;
    case os::dialog::IDIGNORE: return MSG_RESULT_IGNORE;
    case os::dialog::IDYES: return MSG_RESULT_YES;
    case os::dialog::IDNO: return MSG_RESULT_NO;
    default: return MSG_RESULT_OTHER;
    }
}

std::string Title(MSGID id) {
    char title[1024];
    MSG_LoadStringEx(0, id, title, sizeof title);
    if (!strstr(title, "%s")) return title;
    char text[1025];
    vx::msgfmt::Arg arg = vx::msgfmt::Text(g_box.productName);
    vx::msgfmt::Format(text, sizeof text, title, &arg, 1);
    return text;
}

// Asks the dialog service until the box ends the way the engine's box can end: the OK-only
// box always gives OK, and the boxes without Cancel stay open on Escape.
int Ask(const os::dialog::Box& box) {
    uint32_t type = box.flags & os::dialog::MB_TYPEMASK;
    for (int tries = 0;; ++tries) {
        int button = os::dialog::MessageBox(box);
        if (button <= 0) return button;
        if (type == os::dialog::MB_OK) return os::dialog::IDOK;
        bool noCancel = type == os::dialog::MB_ABORTRETRYIGNORE || type == os::dialog::MB_YESNO;
        if (button != os::dialog::IDCANCEL || !noCancel) return button;
        if (tries >= 16) return os::dialog::DefaultButton(box.flags);
    }
}

int32_t ShowBox(const std::string& text, MSGID titleId, uint32_t flags, int32_t seconds) {
    os::dialog::Box box;
    box.text = text;
    box.caption = Title(titleId);
    box.flags = StyleOf(flags);
    bool taskModal = (box.flags & os::dialog::MB_TASKMODAL) != 0;
    // No window has the focus here: a task-modal untimed box belongs to the frame window,
    // a timed one to nobody.
    bool timed = seconds > 0;
    box.owner = !timed && taskModal ? g_box.frame : 0;
    if (timed) {
        box.timeoutMs = (uint32_t)seconds * 1000u;
        g_box.timedActive = true;
        g_box.timedTicks = 0;
        g_box.timedSeconds = seconds;
        g_box.timedOut = false;
    }
    int button = Ask(box);
    if (button <= 0 && !g_box.reportingFailure) {
        g_box.reportingFailure = true;
        MSG_DispError(0, -1, kMsgBoxFailed, "MessageBox", 0);
        g_box.reportingFailure = false;
        box.owner = 0;
        button = Ask(box);
    }
    g_box.timedActive = false;
    if (timed) return MSG_RESULT_OTHER;
    return button > 0 ? ResultOf(button) : 0;
}

enum class Report { Error, Warning };

int32_t DispReport(Report kind, int32_t routine, int32_t code, MSGID id, int32_t seconds, VXLPARAM arg1,
                   VXLPARAM arg2, const char* file, int line) {
    int32_t mode = vx::msg::CurrentMode();
    if (kind == Report::Error && id != kNoLastError) g_box.lastError = id;
    bool log = vx::msg::LogReady() && (mode & MSG_MODE_LOG);
    if (!log && !(mode & MSG_MODE_SHOW)) return 0;
    std::string text = vx::msg::FormatMessage(id, arg1, arg2);
    int32_t result = 0;
    if (log)
        result = vx::msg::WriteEntry(kind == Report::Error ? vx::msg::Entry::Error : vx::msg::Entry::Warning,
                                     routine, code, text, file, line);
    // A log that cannot be written must not hide the report from the user as well.
    bool show = seconds > 0 ? (mode & MSG_MODE_SHOW) != 0 : (mode & 3) == MSG_MODE_SHOW;
    if (show)
        result = ShowBox(text, kind == Report::Error ? kTitleError : kTitleWarning,
                         kind == Report::Error ? kErrorFlags : kWarningFlags, seconds);
    return result;
}

} // namespace

int32_t MSG_DispError_Named(int32_t routine, int32_t code, MSGID id, VXLPARAM arg1, VXLPARAM arg2,
                            const char* file, int line) {
    return DispReport(Report::Error, routine, code, id, 0, arg1, arg2, file, line);
}

int32_t MSG_DispWarning_Named(int32_t routine, int32_t code, MSGID id, VXLPARAM arg1, VXLPARAM arg2,
                              const char* file, int line) {
    return DispReport(Report::Warning, routine, code, id, 0, arg1, arg2, file, line);
}

int32_t MSG_DispTimedError(int32_t routine, int32_t code, MSGID id, int32_t seconds, VXLPARAM arg1,
                           VXLPARAM arg2) {
    return DispReport(Report::Error, routine, code, id, seconds > 0 ? seconds : 0, arg1, arg2, "", 1);
}

int32_t MSG_DispTimedWarning(int32_t routine, int32_t code, MSGID id, int32_t seconds, VXLPARAM arg1,
                             VXLPARAM arg2) {
    return DispReport(Report::Warning, routine, code, id, seconds > 0 ? seconds : 0, arg1, arg2, "", 1);
}

int32_t MSG_DispInfoTitled(MSGID id, MSGID title, uint32_t boxFlags, VXLPARAM arg1, VXLPARAM arg2) {
    if ((vx::msg::CurrentMode() & 3) != MSG_MODE_SHOW) return 0;
    return ShowBox(vx::msg::FormatMessage(id, arg1, arg2), title, boxFlags | MSG_BOX_TASKMODAL, 0);
}

int32_t MSG_DispInfo(MSGID id, uint32_t boxFlags, VXLPARAM arg1, VXLPARAM arg2) {
    return MSG_DispInfoTitled(id, kTitleInfo, boxFlags, arg1, arg2);
}

int32_t MSG_DispTimedInfo(MSGID id, int32_t seconds, uint32_t boxFlags, VXLPARAM arg1, VXLPARAM arg2) {
    if (!(vx::msg::CurrentMode() & MSG_MODE_SHOW)) return 0;
    return ShowBox(vx::msg::FormatMessage(id, arg1, arg2), kTitleInfo, boxFlags, seconds > 0 ? seconds : 0);
}

int32_t MSG_GetLastError(int32_t size, char* buffer) try {
    if (g_box.lastError != 0 && buffer && size > 0) {
        std::string text = vx::msg::FormatMessage((MSGID)g_box.lastError, 0, 0);
        size_t n = text.size() < (size_t)size - 1 ? text.size() : (size_t)size - 1;
        memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return g_box.lastError;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t MSG_SetLastError(int32_t id) { return g_box.lastError = id; }

void MSG_SetProductName(const char* name) {
    size_t n = name ? strnlen(name, sizeof g_box.productName - 1) : 0;
    memcpy(g_box.productName, name ? name : "", n);
    g_box.productName[n] = 0;
}

const char* MSG_GetProductName(void) { return g_box.productName; }

const char* MSG_GetCompanyName(void) {
    return MSG_LoadStringEx(0, kMsgCompany, g_box.companyName, sizeof g_box.companyName);
}

void MSG_SetFrameWnd(VXHANDLE window) { g_box.frame = window; }
VXHANDLE MSG_GetFrameWnd(void) { return g_box.frame; }

void MSG_TimerProc(VXHANDLE, uint32_t, VXWPARAM, uint32_t) {
    // The dialog service presses the default of a timed box itself when its time is up;
    // the ticks only mark the box as timed out.
    if (!g_box.timedActive || g_box.timedOut) return;
    if (++g_box.timedTicks >= 2 * g_box.timedSeconds) g_box.timedOut = true;
}
