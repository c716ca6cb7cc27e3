// The advise registry: one list per code in registration order, the rules of registering and
// unregistering, DDE link counting, the menu intercept tables and approvals, and the
// operation intercept.
#include <cinttypes>
#include <cstring>
#include <new>

#include "vx/api.h"
#include "vx/api_notify.h"
#include "vx/com.h"
#include "vx/obj.h"
#include "os/window.h"
#include "vx/csl_handlers.h"
#include "notify/notify_internal.h"

namespace vx::api::notify {
namespace {

constexpr int32_t kFileUser = 1052;
constexpr int32_t kMenuIntercept = 19;

// One set of lists serves the whole process. A list is found by using the code directly as index,
// and slots for codes that CodeOk refuses exist but are not filled by Register.
struct State {
    std::vector<Entry> lists[kCodes];
    // Counts approvals not yet used, per command: API_ApproveMenuAction adds one and
    // API_HandleMenuIntercept takes one away.
    int32_t approvals[kMenuEntries] = {};
    int32_t operationIntercept = 0;
    bool shuttingDown = false;
} g;

// Two separate ranges pass: 37 and 90 are accepted, 38 and 89 are refused. Register and Unregister
// index g.lists right after this test, so it is also their bounds check.
bool CodeOk(int32_t code) { return (code >= 1 && code <= 37) || (code >= 90 && code <= 103); }

// Called after the list has changed, so that a rebuild sees the new registrations.
void RebuildFor(int32_t code) {
    if (code >= 13 && code <= 15) CSU_RebuildUI();
}

} // namespace

// A code out of range yields a shared empty list, so callers can loop or compare sizes without
// checking the code first. The result refers to the live list, so registering or unregistering the
// same code during a loop over it invalidates the iterators.
const std::vector<Entry>& List(int32_t code) {
    static const std::vector<Entry> none;
    return code >= 0 && code < kCodes ? g.lists[code] : none;
}
bool Empty(int32_t code) { return List(code).empty(); }

// The record is copied, so the caller keeps ownership of its own. Nothing is stored until all
// checks have passed.
int32_t Register(const VN_AdviseRecord& r) {
    API_TraceInfo("RegisterAdvise", __FILE__, __LINE__, "pEntry=%#lX", (unsigned long)(uintptr_t)&r);
    API_TraceInfo("RegisterAdvise", __FILE__, __LINE__, "adviseID=%d, objectID=%ld, mode=%d", int(r.code),
                  long(r.objectID), int(r.mode));
    if (!CodeOk(r.code)) return VN_ERR_INVALID_PARAMETERS;
    // Object 0 skips the lookup and ties the registration to no single object; any other ID must
    // resolve at this moment.
    if (r.objectID != 0 && !OBJ_GetObjectFromIDTrace(r.objectID, __FILE__, __LINE__)) return VN_ERR_INVALID_OBJECT;
    if (r.code >= kQueryFirst && r.mode != VN_ADVISE_MODE_CLIENT) return VN_ERR_INVALID_PARAMETERS;
    auto& list = g.lists[r.code];
    // Object, window and message identify a registration. A repeat succeeds without touching the
    // stored one, so a different mode or clientRef in the second call has no effect.
    for (const Entry& e : list)
        if (e->record.objectID == r.objectID && e->record.window == r.window && e->record.message == r.message)
            return 0;
    Entry e(new (std::nothrow) Registration);
    if (!e) return VN_ERR_MEMORY;
    e->record = r;
    // The caller's table value is not kept; the intercept table lives in the entry and is freed
    // with it.
    e->record.table = 0;
    // Without its table a code-19 registration intercepts nothing.
    if (r.code == kMenuIntercept) e->table.reset(new (std::nothrow) int32_t[kMenuEntries]());
    // Growing the vector can throw, and the caller expects an error code. The entry is then
    // released by its smart pointer.
    try {
        list.push_back(e);
    } catch (const std::bad_alloc&) {
        return VN_ERR_MEMORY;
    }
    RebuildFor(r.code);
    return 0;
}

// Window and message must match, while object 0 in the request matches any object. With
// registrations for objects 5 and 6 on one window and message, a request for 5 removes one and a
// request for 0 removes both.
int32_t Unregister(const VN_AdviseRecord& r) {
    API_TraceInfo("UnregisterAdvise", __FILE__, __LINE__, "pEntry=%#lX", (unsigned long)(uintptr_t)&r);
    API_TraceInfo("UnregisterAdvise", __FILE__, __LINE__, "adviseID=%d, objectID=%ld", int(r.code),
                  long(r.objectID));
    if (!CodeOk(r.code)) return VN_ERR_INVALID_PARAMETERS;
    auto& list = g.lists[r.code];
    bool found = false;
    // Going backwards, an erase shifts only entries already visited. On an empty list the
    // condition fails at once.
    for (size_t i = list.size(); i-- > 0;) {
        const VN_AdviseRecord& have = list[i]->record;
        if (have.window != r.window || have.message != r.message) continue;
        if (r.objectID != 0 && have.objectID != r.objectID) continue;
        // Copies of the entry can outlive the list, as in ChangeDDELinks, and this flag tells
        // their holders that it is gone.
        list[i]->live = false;
        list.erase(list.begin() + std::ptrdiff_t(i));
        found = true;
    }
    if (!found) return VN_ERR_NOTFOUND;
    RebuildFor(r.code);
    return 0;
}

// Removes one registration by identity, not by matching fields, so similar ones stay. A second
// call for the same entry returns at once because live is already false.
void Drop(const Entry& entry) {
    if (!entry || !entry->live) return;
    auto& list = g.lists[entry->record.code];
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == entry) {
            entry->live = false;
            list.erase(list.begin() + std::ptrdiff_t(i));
            RebuildFor(entry->record.code);
            return;
        }
}

// Adds delta to the link count of the code's DDE registrations and removes those that reach zero.
// If there was none and delta is not negative, one is registered with a count of 1. So +1, +1
// gives 1 then 2, and two calls with -1 lead through 1 to removal.
int32_t ChangeDDELinks(int32_t code, int32_t delta) {
    if (code < 0 || code >= kCodes) return VN_ERR_INVALID_PARAMETERS;
    bool existed = false;
    // Unregister erases from the real list, so the loop runs over a copy. The copy also keeps each
    // record alive while it is passed by reference to Unregister, and the live test skips entries
    // that an earlier turn removed.
    const std::vector<Entry> snapshot = g.lists[code];
    for (const Entry& e : snapshot) {
        if (!e->live || e->record.mode != VN_ADVISE_MODE_DDE) continue;
        existed = true;
        e->record.ddeLinks = int16_t(e->record.ddeLinks + delta);
        if (e->record.ddeLinks <= 0) Unregister(e->record);
    }
    if (existed || delta < 0) return 0;
    VN_AdviseRecord r{};
    r.code = uint16_t(code);
    r.mode = VN_ADVISE_MODE_DDE;
    r.ddeLinks = 1;
    return Register(r) == 0 ? 0 : VN_ERR_FAILURE;
}

void ResetRegistry() {
    for (auto& list : g.lists) {
        // Entries are marked dead before the lists drop them, for the sake of holders that still
        // have a copy.
        for (const Entry& e : list) e->live = false;
        list.clear();
    }
    memset(g.approvals, 0, sizeof g.approvals);
    g.operationIntercept = 0;
    g.shuttingDown = false;
}

void SetShuttingDown(bool on) { g.shuttingDown = on; }
bool ShuttingDown() { return g.shuttingDown; }

} // namespace vx::api::notify

using namespace vx::api::notify;

namespace {

VN_AdviseRecord Special(uint16_t code, uint32_t objectID, VXHANDLE window, uint32_t message, uint16_t mode,
                        uint32_t clientRef) {
    VN_AdviseRecord r{};
    r.window = window;
    r.clientRef = clientRef;
    r.message = message;
    r.objectID = objectID;
    r.code = code;
    r.mode = mode;
    return r;
}

// The client API commands' rule for a record without a window.
bool WindowRuleOk(VN_AdviseRecord* r) {
    if (r->window != 0) return true;
    if (r->mode != VN_ADVISE_MODE_CLIENT || r->message != 0) return false;
    // This writes to the caller's own record, not to a copy.
    r->reserved28 = 0;
    return true;
}

} // namespace

// Each mode has its own minimum: client mode needs a clientRef but no window, the other two need a
// window. A mode not listed leaves ok false and is refused.
int32_t API_RegisterSpecialAdvise(uint16_t code, uint32_t objectID, VXHANDLE window, uint32_t message, uint16_t mode,
                                  uint32_t clientRef) {
    bool ok = false;
    switch (mode) {
    case VN_ADVISE_MODE_CLIENT: ok = clientRef != 0; break;
    case VN_ADVISE_MODE_MESSAGE: ok = window != 0 && code >= 1 && code <= 37; break;
    case VN_ADVISE_MODE_TEXT: ok = window != 0; break;
    default: break;
    }
    if (!ok) return VN_ERR_INVALID_PARAMETERS;
    return Register(Special(code, objectID, window, message, mode, clientRef));
}

// A window is required, so registrations without one cannot be removed here. Mode and clientRef
// are filled in, but Unregister does not compare them.
int32_t API_UnregisterSpecialAdvise(uint16_t code, uint32_t objectID, VXHANDLE window, uint32_t message,
                                    uint16_t mode, uint32_t clientRef) {
    if (window == 0) return VN_ERR_INVALID_PARAMETERS;
    return Unregister(Special(code, objectID, window, message, mode, clientRef));
}

int32_t API_RegisterAdviseCommand(VN_AdviseRecord* record) {
    if (!record) return VN_ERR_INVALID_PARAMETERS;
    if (!WindowRuleOk(record)) return VN_ERR_MUST_SET_HWND;
    return Register(*record);
}

int32_t API_UnregisterAdviseCommand(VN_AdviseRecord* record) {
    if (!record) return VN_ERR_INVALID_PARAMETERS;
    if (!WindowRuleOk(record)) return VN_ERR_MUST_SET_HWND;
    return Unregister(*record);
}

// A null out makes this a plain test for existence. Indexes move down when an earlier registration
// is removed, so they are not lasting handles.
int32_t API_GetAdviseRecord(int32_t code, int32_t index, VN_AdviseRecord* out) {
    const auto& list = List(code);
    if (index < 0 || size_t(index) >= list.size()) return VN_ERR_NOTFOUND;
    if (out) *out = list[size_t(index)]->record;
    return 0;
}

void API_ResetAdviseRegistry(void) { ResetRegistry(); }

int32_t API_NotifyRequired(int32_t key) { return Empty(DSVR_NotifyCodeOfItem(key)) ? 0 : 1; }

// ---- menu intercepts ----------------------------------------------------------------------

int32_t API_RegisterMenuIntercept(int32_t command, int32_t state, const COM_GUI* gui) {
    API_TraceInfo("RegisterMenuIntercept", __FILE__, __LINE__, "menuID=%d, state=%d, pGui=%#lX", int(command),
                  int(state), (unsigned long)(uintptr_t)gui);
    if (Empty(19)) return VN_ERR_INVALID_NOTIFY;
    if (command < 0 || command >= kMenuEntries) return VN_ERR_INVALID_MENU_ID;
    if (state != 0 && state != 1) return VN_ERR_INVALID_PARAMETERS;
    const uint32_t window = gui ? gui->hwnd : 0;
    bool written = false;
    for (const Entry& e : List(19)) {
        const bool mine = window ? e->record.window == window : e->record.mode == VN_ADVISE_MODE_DDE;
        if (!mine || !e->table) continue;
        e->table[command] = state;
        written = true;
    }
    if (!written) return VN_ERR_FAILURE;
    if (command == kFileUser) CSU_RebuildUI();
    return 0;
}

// A window of 0 gives a COM_GUI with hwnd 0, which has the same effect as a null gui: the DDE
// registrations are addressed.
int32_t API_InterceptMenuAction(int16_t apiCommand, int16_t state, VXHANDLE window) {
    const int32_t engine = API_TranslateCommandFromAPI(uint16_t(apiCommand));
    if (engine < 0) return VN_ERR_INVALID_MENU_ID;
    COM_GUI gui{};
    gui.hwnd = window;
    return API_RegisterMenuIntercept(engine, state, &gui);
}

int32_t API_ApproveMenuAction(int32_t command) {
    if (command < 0 || command > kMenuEntries) return VN_ERR_INVALID_PARAMETERS;
    if (Empty(19) || command >= kMenuEntries) return 0;
    // Counted before the command is posted, so that the approval is already there when the command
    // comes back to API_HandleMenuIntercept.
    ++g.approvals[command];
    os::window::PostMessage(COM_GetFrameWnd(), os::window::WM_COMMAND, uintptr_t(command), 0);
    return 0;
}

int32_t API_MenuNotifyRequired(int32_t command) {
    if (command < 0 || command >= kMenuEntries) return 0;
    for (const Entry& e : List(19))
        if (e->table && e->table[command]) return 1;
    return 0;
}

// Clears the tables but keeps the DDE registrations. The approvals are cleared for all commands,
// whichever client gave them.
void API_ResetDDEMenuIntercepts(void) {
    for (const Entry& e : List(19))
        if (e->record.mode == VN_ADVISE_MODE_DDE && e->table) memset(e->table.get(), 0, sizeof(int32_t) * kMenuEntries);
    memset(g.approvals, 0, sizeof g.approvals);
}

int32_t API_HandleMenuIntercept(const COM_GUI* gui, int32_t command) {
    if (Empty(19) || command < 0 || command >= kMenuEntries) return 0;
    // An approval lets one pass through without notice. With a count of 1, the first call lowers
    // it to 0 and returns 0, and the next call goes on to the delivery.
    if (g.approvals[command] > 0) {
        --g.approvals[command];
        return 0;
    }
    const int32_t apiCommand = API_TranslateCommandToAPI(command);
    if (apiCommand <= 0) return 0;
    OBJ_Object* docwin = gui ? COM_GetDocWinObject(gui) : nullptr;
    Block block = BlockHeader(19, docwin ? OBJ_GetObjectIDTrace(docwin, __FILE__, __LINE__) : 0, 0);
    Put16(block, 80, uint32_t(apiCommand));
    char text[100];
    snprintf(text, sizeof text, "(HWND:%lu) (MENUID:%u)", (unsigned long)Get32(&block[VN_WIRE_OFF_OBJECT]),
             unsigned(apiCommand));
    API_TraceNotify(19, text, __FILE__, __LINE__);
    // The command is set just for the time of the delivery. A return added between the two calls
    // would leave it set.
    SetMenuCommand(command);
    const int32_t made = Deliver(19, block, text);
    SetMenuCommand(-1);
    return made > 0 ? 1 : 0;
}

// ---- operation intercept ------------------------------------------------------------------

int32_t API_OperationInterceptNotifyRequired(int32_t operation) { return operation == 1 ? g.operationIntercept : 0; }

int32_t API_SetOperationIntercept(int32_t operation, int32_t state) {
    if (operation != 1) return VN_ERR_FAILURE;
    g.operationIntercept = state;
    return 0;
}

int32_t API_NotifyPageDeleteIntercept(OBJ_Object* docwin, OBJ_Object* page) {
    return DSVR_PostOperationIntercept(docwin, page);
}
