// Status bar reports: message ids and the cursor's distance from the anchor. The engine
// sends ids and numbers only; the status window formats them.
#include <cstring>

#include "objects/ui/com_internal.h"
#include "os/window.h"
#include "vx/mpl.h"
#include "vx/msg.h"

using namespace vx::comui;

namespace {

// Sends the status window message ids and cursor distances, and keeps the anchor that those
// distances are measured from. Message calls pass through the block state in g_status, while
// cursor and anchor reports do not consult it. The last cursor report is kept there too:
// COM_StatusCursor compares against it to stay quiet when nothing changed, and the anchor calls
// alter its flag and send it again.
constexpr int32_t kPass = 1, kBlocked = 2;

struct StatusState {
    int32_t state = kPass;
    COM_CursorReport last{};
} g_status;

// Yields 0 for a handle whose window no longer exists, so callers need just one test.
VXHANDLE StatusWnd() {
    VXHANDLE h = COM_GetStatusWnd();
    return h && os::window::IsWindow(h) ? h : 0;
}

VXLPARAM Send(const COM_CursorReport* report) {
    return SendFrame(StatusWnd(), COM_FRAME_CURSOR_REPORT, reinterpret_cast<VXLPARAM>(report));
}

OBJ_Object* PageOf(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(Svc().getProperty(docwin, 107)) : nullptr;
}

// Returns a copy, and the page origin (0, 0) when the view has no anchor point.
MPL_Point AnchorOf(OBJ_Object* docwin, OBJ_Object* page) {
    MPL_Point p{0, 0};
    if (auto* a = reinterpret_cast<const MPL_Point*>(Svc().getViewProperty(docwin, page, 43))) p = *a;
    return p;
}

// The cursor's WORK distance from the anchor on the page's first layer; false without a layer.
bool WorkDistance(OBJ_Object* docwin, OBJ_Object* page, int32_t x, int32_t y, int32_t* dx, int32_t* dy,
                  const MPL_Map** mapOut) {
    *dx = *dy = 0;
    OBJ_Object* layer = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr;
    if (!layer) return false;
    auto* map = reinterpret_cast<const MPL_Map*>(Svc().getViewProperty(docwin, layer, 24));
    if (!map) return false;
    // The cursor comes in display coordinates and the anchor in page coordinates, so both are
    // converted to WORK before they can be subtracted.
    MPL_Point cursor{x, y}, cw{0, 0}, anchor = AnchorOf(docwin, page), aw{0, 0};
    MPL_PT_DISPtoWORK(&cursor, &cw, map);
    MPL_PT_PAGEtoWORK(&anchor, &aw, map);
    *dx = cw.x - aw.x;
    *dy = cw.y - aw.y;
    if (mapOut) *mapOut = map;
    return true;
}

} // namespace

namespace vx::comui {
void ResetStatusState() { g_status = StatusState{}; }
} // namespace vx::comui

// COM_StatusWndOn sends the same command 1376 under the opposite check, so this check is what
// tells the two calls apart.
int32_t COM_StatusWndOff(void) {
    if (!StatusWnd()) return -1;
    os::window::SendMessage(COM_GetFrameWnd(), os::window::WM_COMMAND, 1376, 0);
    return 0;
}

int32_t COM_StatusWndOn(void) {
    if (StatusWnd()) return -1;
    os::window::SendMessage(COM_GetFrameWnd(), os::window::WM_COMMAND, 1376, 0);
    return 0;
}

VXLPARAM COM_StatusMsg(int32_t id) {
    // The list is a local array ended by 0, so the receiver must be done with it when SendFrame
    // returns.
    const int32_t list[2] = {id, 0};
    return COM_StatusMsgCat(list);
}

VXLPARAM COM_StatusMsgCat(const int32_t* list) {
    if (g_status.state == kBlocked || !StatusWnd() || !list) return 0;
    return SendFrame(StatusWnd(), COM_FRAME_STATUS_REPORT, reinterpret_cast<VXLPARAM>(list));
}

VXLPARAM COM_ModalStatusMsg(const char* text) {
    if (g_status.state == kBlocked || !StatusWnd()) return 0;
    // The window takes ids, not text, so the text is stored under the id 0xF000 and that id is
    // reported. The check above comes first, so a blocked call leaves the stored text alone.
    MSG_ReplaceString(0xF000, text ? text : "");
    return COM_StatusMsg(0xF000);
}

// Returns the state to hand back to COM_StatusRestoreMsgState, which lets blocks nest: the outer
// call returns 1 and an inner one 2, so the inner restore keeps messages blocked and the outer one
// opens them.
int32_t COM_StatusBlockMessages(void) {
    int32_t previous = g_status.state;
    g_status.state = kBlocked;
    return previous;
}

int32_t COM_StatusRestoreMsgState(int32_t state) { return g_status.state = state; }

void COM_StatusCursor(const COM_GUI* gui, int32_t x, int32_t y) {
    if (!StatusWnd()) return;
    COM_CursorReport report{};
    report.valid = 1;
    OBJ_Object* docwin = COM_GetDocWinObject(gui);
    OBJ_Object* page = PageOf(docwin);
    if (page && Svc().is3D(page) && Svc().getViewProperty(docwin, page, 51) == 1) {
        // A null report stands in for the distance when property 51 of a 3D page is 1; the stored
        // last report stays as it was.
        Send(nullptr);
        return;
    }
    report.anchorSet = page ? int32_t(Svc().getViewProperty(docwin, page, 42)) : 0;
    int32_t dx, dy;
    // Without a page, layer or map the distances stay 0 and the report is still considered for
    // sending.
    if (WorkDistance(docwin, page, x, y, &dx, &dy, nullptr)) {
        report.dx = float(dx);
        report.dy = float(dy);
    }
    if (memcmp(&report, &g_status.last, sizeof report) == 0) return;
    // Stored before sending, since the pointer sent is to this copy, which outlives the call.
    g_status.last = report;
    Send(&g_status.last);
}

// Same distance as in COM_StatusCursor, converted to inches with the layer's map. Both results are
// 0 when no distance can be found, and either pointer may be null.
void COM_GetCursorCoord(const COM_GUI* gui, int32_t x, int32_t y, double* dx, double* dy) {
    OBJ_Object* docwin = COM_GetDocWinObject(gui);
    OBJ_Object* page = PageOf(docwin);
    int32_t wx, wy;
    const MPL_Map* map = nullptr;
    double ix = 0, iy = 0;
    if (WorkDistance(docwin, page, x, y, &wx, &wy, &map)) {
        MPL_Meas mx{0, double(wx)}, my{0, double(wy)};
        ix = COM_MeasToInches(&mx, map);
        iy = COM_MeasToInches(&my, map);
    }
    if (dx) *dx = ix;
    if (dy) *dy = iy;
}

// Here x and y are page coordinates, unlike the display coordinates COM_StatusCursor takes.
void COM_SetAnchor(const COM_GUI* gui, int32_t x, int32_t y) {
    OBJ_Object* docwin = COM_GetDocWinObject(gui);
    OBJ_Object* page = PageOf(docwin);
    if (page) {
        MPL_Point p{x, y};
        Svc().setViewProperty(docwin, page, 44, reinterpret_cast<VXLPARAM>(&p));
        Svc().setViewProperty(docwin, page, 42, 1);
    }
    // Only the flag changes; dx and dy remain those of the last cursor report until the cursor is
    // reported again.
    g_status.last.anchorSet = 1;
    Send(&g_status.last);
}

void COM_ResetAnchor(const COM_GUI* gui) {
    OBJ_Object* docwin = COM_GetDocWinObject(gui);
    OBJ_Object* page = PageOf(docwin);
    if (page) {
        // The current anchor point is written back and just the flag in property 42 is dropped.
        MPL_Point p = AnchorOf(docwin, page);
        Svc().setViewProperty(docwin, page, 44, reinterpret_cast<VXLPARAM>(&p));
        Svc().setViewProperty(docwin, page, 42, 0);
    }
    g_status.last.anchorSet = 0;
    Send(&g_status.last);
}
