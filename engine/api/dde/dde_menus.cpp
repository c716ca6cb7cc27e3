// Command handlers for menus, commands and button bars, engine dialogs, menu and operation
// intercepts, notification units, outside resolvers, the wait cursor and the old tool rows.
#include <cstdint>
#include <vector>

#include "os/resource.h"
#include "os/window.h"
#include "vx/csl_handlers.h"
#include "vx/api.h"
#include "vx/api_dde.h"
#include "vx/api_notify.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/rmm.h"
#include "dde/dde_frame.h"
#include "dde/dde_internal.h"

using namespace vx::api::dde;
namespace win = os::window;

namespace {

// Passes menu, button and tool commands on to the engine. Each handler first runs DSVR_ARGS, which
// looks up the row of the same name, converts the texts and returns at once on a bad count or
// argument; the body then reads A by position and hands the values to an engine call, whose code
// or a simplified one becomes the result. Answers are written through Put and Add, or by the
// operation straight into the reply buffer. Only the wait cursor keeps changing state between
// runs, and kHandlers binds the command names to the functions.
constexpr int32_t kButton = 16, kMenu = 17;
constexpr int32_t kMenuLabel = 1, kToolTip = 2, kStatusTip = 3;

// The wait cursor's one piece of state: the cursor it replaced, until it is put back.
struct WaitCursor {
    os::Handle kept = 0;
    bool shown = false;
} g_wait;

// ---- menu and button status ---------------------------------------------------------------------

int32_t Status(const Args& A, int32_t kind, int32_t batch) {
    // The kind picks the menu or the button side of the same command; batch is 1 for the Batch
    // rows and 0 for the plain ones.
    return IMPL_SetCommandStatus(A.I(0), kind, A.I(1), batch);
}
int32_t StatusReply(const Args& A, int32_t kind, char* reply) {
    const int32_t s = IMPL_GetCommandStatus(A.I(0), kind);
    // A negative status is an error code and becomes the result; 0 and above is the status itself
    // and goes into the reply.
    return s < 0 ? s : Put(reply, "%d", int(s));
}
int32_t SetMenuStatus(int32_t n, char** a, char*) {
    DSVR_ARGS("SetMenuStatus");
    return Status(A, kMenu, 0);
}
int32_t BatchSetMenuStatus(int32_t n, char** a, char*) {
    DSVR_ARGS("BatchSetMenuStatus");
    return Status(A, kMenu, 1);
}
int32_t GetMenuStatus(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetMenuStatus");
    return StatusReply(A, kMenu, reply);
}
int32_t SetButtonStatus(int32_t n, char** a, char*) {
    DSVR_ARGS("SetButtonStatus");
    return Status(A, kButton, 0);
}
int32_t BatchSetButtonStatus(int32_t n, char** a, char*) {
    DSVR_ARGS("BatchSetButtonStatus");
    return Status(A, kButton, 1);
}
int32_t GetButtonStatus(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetButtonStatus");
    return StatusReply(A, kButton, reply);
}

// ---- menus --------------------------------------------------------------------------------------

int32_t AddMenuItem(int32_t n, char** a, char*) {
    DSVR_ARGS("AddMenuItem");
    return IMPL_AddMenuItem(A.I(0), A.I(1), A.I(2), A.T(3), A.I(4));
}
int32_t DeleteMenuItem(int32_t n, char** a, char*) {
    DSVR_ARGS("DeleteMenuItem");
    return IMPL_DeleteMenuItem(A.I(0), A.T(1));
}
int32_t GetMenuDefinition(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetMenuDefinition");
    // The operation writes into the reply buffer itself and is told its full size, so the missing
    // buffer that Put would tolerate has to be refused here.
    return reply ? IMPL_GetMenuDefinition(reply, kReplySize, A.I(0)) : VN_ERR_INVALID_PARAMETERS;
}
int32_t RefreshMenus(int32_t n, char** a, char*) {
    DSVR_ARGS("RefreshMenus");
    return IMPL_RefreshMenus();
}
int32_t ResetMenus(int32_t n, char** a, char*) {
    DSVR_ARGS("ResetMenus");
    // The disabling is removed first, so that the rebuild starts from commands without it.
    CSL_RemoveAPIDisabling();
    CSU_RebuildUI();
    return 0;
}

// ---- commands -----------------------------------------------------------------------------------

// The command, then each text given, stopping at the first failure.
int32_t AddExternalCommandEx(int32_t n, char** a, char*) {
    DSVR_ARGS("AddExternalCommandEx");
    int32_t r = IMPL_AddExternalCommand(A.I(0));
    static constexpr int32_t kKinds[] = {kMenuLabel, kToolTip, kStatusTip};
    // Argument k carries the text of kKinds[k - 1]: 1 the menu label, 2 the tool tip, 3 the status
    // tip. Two arguments therefore set the label alone. The row must not accept more than four
    // arguments, as kKinds has three entries.
    for (int32_t k = 1; r == 0 && k < n; ++k) r = IMPL_SetCommandString(A.I(0), kKinds[k - 1], A.T(k), 0);
    return r;
}
int32_t AddExternalCommand(int32_t n, char** a, char* reply) {
    DSVR_ARGS("AddExternalCommand");
    // The texts are read twice, above against this row and then in AddExternalCommandEx against
    // its own, so a run has to satisfy both rows.
    return AddExternalCommandEx(n, a, reply);
}
int32_t SetCommandMenuLabel(int32_t n, char** a, char*) {
    DSVR_ARGS("SetCommandMenuLabel");
    // A third argument that was not given reads as 0, the value the two tip rows pass.
    return IMPL_SetCommandString(A.I(0), kMenuLabel, A.T(1), A.I(2));
}
int32_t SetCommandToolTip(int32_t n, char** a, char*) {
    DSVR_ARGS("SetCommandToolTip");
    return IMPL_SetCommandString(A.I(0), kToolTip, A.T(1), 0);
}
int32_t SetCommandStatusTip(int32_t n, char** a, char*) {
    DSVR_ARGS("SetCommandStatusTip");
    return IMPL_SetCommandString(A.I(0), kStatusTip, A.T(1), 0);
}
int32_t SetCommandHelpID(int32_t n, char** a, char*) {
    DSVR_ARGS("SetCommandHelpID");
    return IMPL_SetCommandHelpID(A.I(0), A.I(1));
}
int32_t SetCommandBitmapID(int32_t n, char** a, char*) {
    DSVR_ARGS("SetCommandBitmapID");
    return IMPL_SetCommandBitmapID(A.I(0), A.I(1), A.I(2));
}
int32_t SetCommandBitmapIDs(int32_t n, char** a, char*) {
    DSVR_ARGS("SetCommandBitmapIDs");
    return IMPL_SetCommandBitmapIDs(A.I(0), A.I(1), A.I(2), A.I(3), A.I(4), A.I(5), A.I(6));
}
int32_t GenerateCommandReport(int32_t n, char** a, char*) {
    DSVR_ARGS("GenerateCommandReport");
    return IMPL_GenerateCommandReport(A.T(0));
}
int32_t SetCursorResourceID(int32_t n, char** a, char*) {
    DSVR_ARGS("SetCursorResourceID");
    return IMPL_SetCursorResourceID(int16_t(A.I(0)), int16_t(A.I(1)));
}

// ---- button bars --------------------------------------------------------------------------------

int32_t AddButton(int32_t n, char** a, char*) {
    DSVR_ARGS("AddButton");
    return IMPL_AddButton(A.I(0), A.I(1), A.I(2), A.I(3));
}
int32_t DeleteButton(int32_t n, char** a, char*) {
    DSVR_ARGS("DeleteButton");
    return IMPL_DeleteButton(A.I(0), A.I(1), A.I(2), A.I(3));
}
int32_t RebuildButtonBar(int32_t n, char** a, char*) {
    DSVR_ARGS("RebuildButtonBar");
    return IMPL_RebuildButtonBar(A.I(0));
}
int32_t GetButtonBarDefinition(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetButtonBarDefinition");
    int32_t* list = nullptr;
    int32_t r = IMPL_GetButtonBarDefinition(&list, A.I(0));
    // The list carries its own length in front: 3, 10, 11, 12 in memory becomes the reply "3, 10,
    // 11, 12".
    if (r == 0 && list) {
        r = Put(reply, "%d", int(list[0]));
        // Add gives 2 once the reply is cut, which ends the loop and becomes the result.
        for (int32_t i = 1; r == 0 && i <= list[0]; ++i) r = Add(reply, ", %d", int(list[i]));
    }
    // The list is released on the failure paths too, since the replies above only set r and do not
    // return.
    RMM_Free(list);
    return r;
}
// The count must not exceed the numbers given; each entry is checked as a number.
int32_t SetButtonBarDefinition(int32_t n, char** a, char*) {
    DSVR_ARGS("SetButtonBarDefinition");
    const int32_t count = A.I(1);
    // n - 2 numbers follow the first two arguments: with five arguments a count up to 3 is
    // accepted, and numbers beyond the count are ignored.
    if (count < 0 || count > n - 2) return VN_ERR_INVALID_PARAMETERS;
    std::vector<int32_t> list;
    try {
        // One element more than the count keeps data() pointing at real storage even for a count
        // of 0.
        list.resize(size_t(count) + 1);
    } catch (...) {
        return VN_ERR_MEMORY;
    }
    for (int32_t k = 0; k < count; ++k)
        if (DSVR_ArgInt(A.T(k + 2), &list[size_t(k)]) != 0) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_SetButtonBarDefinition(A.I(0), list.data(), count);
}

// ---- dialogs and intercepts ---------------------------------------------------------------------

int32_t ShowDialog(int32_t n, char** a, char*) {
    DSVR_ARGS("ShowDialog");
    return IMPL_ShowDialog(A.U(0), A.I(1));
}
int32_t InterceptMenuAction(int32_t n, char** a, char*) {
    DSVR_ARGS("InterceptMenuAction");
    if (A.I(1) < -1 || A.I(1) > 1) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_InterceptMenuAction(A.I(0), A.I(1), 0);
}
int32_t ApproveMenuAction(int32_t n, char** a, char*) {
    DSVR_ARGS("ApproveMenuAction");
    return IMPL_ApproveMenuAction(A.I(1));
}
int32_t ResetMenuIntercepts(int32_t n, char** a, char*) {
    DSVR_ARGS("ResetMenuIntercepts");
    API_ResetDDEMenuIntercepts();
    return 0;
}
int32_t InterceptOperation(int32_t n, char** a, char*) {
    DSVR_ARGS("InterceptOperation");
    // Every nonzero code is folded into VN_ERR_FAILURE, so the client does not learn the reason.
    return API_SetOperationIntercept(A.I(0), A.I(1)) == 0 ? 0 : VN_ERR_FAILURE;
}

// ---- notification units, resolvers, the wait cursor ---------------------------------------------

int32_t SetHotspotNotifyUnits(int32_t n, char** a, char*) {
    DSVR_ARGS("SetHotspotNotifyUnits");
    return IMPL_SetNotifyUnits(4, A.I(0));
}
int32_t SetMouseNotifyUnits(int32_t n, char** a, char*) {
    DSVR_ARGS("SetMouseNotifyUnits");
    return IMPL_SetNotifyUnits(11, A.I(0));
}
int32_t RegisterExternalResolver(int32_t n, char** a, char* reply) {
    DSVR_ARGS("RegisterExternalResolver");
    if (!*A.T(0)) return VN_ERR_INVALID_PARAMETERS;
    // The resolver's text travels as a pointer inside an integer parameter, and 0 coming back
    // means that there is no handle. The number replied is what UnregisterExternalResolver takes
    // as its argument.
    const int32_t handle = int32_t(ACL_Func(VXLPARAM(A.T(0)), 2, VXLPARAM(A.I(1)), 0));
    if (handle == 0) return VN_ERR_FAILURE;
    return Put(reply, "%d", int(handle));
}
int32_t UnregisterExternalResolver(int32_t n, char** a, char*) {
    DSVR_ARGS("UnregisterExternalResolver");
    // The result is not looked at, so the run gives 0 whether or not the handle was registered.
    ACL_Func(VXLPARAM(A.I(0)), 3, 0, 0);
    return 0;
}
// On keeps the cursor shown before; off puts it back once.
int32_t SetWaitCursor(int32_t n, char** a, char*) {
    DSVR_ARGS("SetWaitCursor");
    if (A.I(0)) {
        const os::Handle before = os::resource::SetCursor(os::resource::LoadCursor(0, os::resource::IDC_WAIT));
        // Only the first On stores the cursor: a second one gets the wait cursor itself back from
        // SetCursor, and Off would then put that back.
        if (!g_wait.shown) g_wait.kept = before, g_wait.shown = true;
    } else if (g_wait.shown) {
        os::resource::SetCursor(g_wait.kept);
        // Clearing the state makes a further Off do nothing.
        g_wait = WaitCursor{};
    }
    return 0;
}

// ---- the old tool rows --------------------------------------------------------------------------

// The old drawing tool numbers and their commands; 16 and anything past 17 have none.
constexpr int32_t kDrawingTools[18] = {0,    1235, 1237, 1238, 1239, 1243, 1240, 1241, 1242,
                                       1244, 1246, 1245, 1248, 1249, 1250, 1251, 0,    1254};
constexpr int32_t kEditTools[4] = {0, 1077, 1078, 1079};   // cut, copy, paste
// Indexed by the crop mode: 1, 2 and 13 have a command, and 0 marks a mode that CropDocwin
// refuses.
constexpr int32_t kCrops[14] = {0, 1330, 1331, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1334};

// A tool command goes to the window's view of its page.
int32_t SendTool(const Args& A, int32_t command) {
    // Both lookups read the same argument: the first demands a window that still exists, the
    // second gives its object. A bad window is therefore reported before a bad tool.
    OBJ_Object* docwin = DSVR_DocwinWindowFromArg(A.T(0)) ? DSVR_DocwinFromArg(A.T(0)) : nullptr;
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    if (command == 0) return VN_ERR_INVALID_PARAMETERS;
    return CSU_ToolCommand(docwin, DSVR_PageFromArgs(docwin, "0"), command) == 0 ? 0 : VN_ERR_FAILURE;
}
int32_t SetDrawingTool(int32_t n, char** a, char*) {
    DSVR_ARGS("SetDrawingTool");
    const int32_t tool = A.I(1);
    // Tool 3 gives command 1238; tool 16, or a number outside the table, gives 0, which SendTool
    // refuses.
    return SendTool(A, tool > 0 && tool < 18 ? kDrawingTools[tool] : 0);
}
int32_t SetEditTool(int32_t n, char** a, char*) {
    DSVR_ARGS("SetEditTool");
    const int32_t tool = A.I(1);
    return SendTool(A, tool > 0 && tool < 4 ? kEditTools[tool] : 0);
}
int32_t CropDocwin(int32_t n, char** a, char*) {
    DSVR_ARGS("CropDocwin");
    const VXHANDLE w = DSVR_DocwinWindowFromArg(A.T(0));
    if (!w) return VN_ERR_INVALID_DOCWIN;
    // A fourth argument other than 1 ends the run with success before the mode is read, so a mode
    // without a command is not reported then.
    if (A.I(3) != 1) return 0;
    const int32_t mode = A.I(2);
    const int32_t command = mode > 0 && mode < 14 ? kCrops[mode] : 0;
    if (command == 0) return VN_ERR_INVALID_PARAMETERS;
    // SendMessage returns after the window has handled the command, and its answer is not used.
    win::SendMessage(w, win::WM_COMMAND, uintptr_t(command), 0);
    return 0;
}

// A new command needs its function, an entry here before the null pair and a row in ArgRows under
// the same name, because DSVR_ARGS finds the argument shape by that name.
const DSVR_Binding kHandlers[] = {
    {"AddButton", AddButton},
    {"AddExternalCommand", AddExternalCommand},
    {"AddExternalCommandEx", AddExternalCommandEx},
    {"AddMenuItem", AddMenuItem},
    {"ApproveMenuAction", ApproveMenuAction},
    {"BatchSetButtonStatus", BatchSetButtonStatus},
    {"BatchSetMenuStatus", BatchSetMenuStatus},
    {"CropDocwin", CropDocwin},
    {"DeleteButton", DeleteButton},
    {"DeleteMenuItem", DeleteMenuItem},
    {"GenerateCommandReport", GenerateCommandReport},
    {"GetButtonBarDefinition", GetButtonBarDefinition},
    {"GetButtonStatus", GetButtonStatus},
    {"GetMenuDefinition", GetMenuDefinition},
    {"GetMenuStatus", GetMenuStatus},
    {"InterceptMenuAction", InterceptMenuAction},
    {"InterceptOperation", InterceptOperation},
    {"RebuildButtonBar", RebuildButtonBar},
    {"RefreshMenus", RefreshMenus},
    {"RegisterExternalResolver", RegisterExternalResolver},
    {"ResetMenuIntercepts", ResetMenuIntercepts},
    {"ResetMenus", ResetMenus},
    {"SetButtonBarDefinition", SetButtonBarDefinition},
    {"SetButtonStatus", SetButtonStatus},
    {"SetCommandBitmapID", SetCommandBitmapID},
    {"SetCommandBitmapIDs", SetCommandBitmapIDs},
    {"SetCommandHelpID", SetCommandHelpID},
    {"SetCommandMenuLabel", SetCommandMenuLabel},
    {"SetCommandStatusTip", SetCommandStatusTip},
    {"SetCommandToolTip", SetCommandToolTip},
    {"SetCursorResourceID", SetCursorResourceID},
    {"SetDrawingTool", SetDrawingTool},
    {"SetEditTool", SetEditTool},
    {"SetHotspotNotifyUnits", SetHotspotNotifyUnits},
    {"SetMenuStatus", SetMenuStatus},
    {"SetMouseNotifyUnits", SetMouseNotifyUnits},
    {"SetWaitCursor", SetWaitCursor},
    {"ShowDialog", ShowDialog},
    {"UnregisterExternalResolver", UnregisterExternalResolver},
    {nullptr, nullptr},
};

} // namespace

const DSVR_Binding* MenuHandlers() { return kHandlers; }
