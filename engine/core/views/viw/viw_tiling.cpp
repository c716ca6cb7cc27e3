// The caption of a document window and the tiling of the document windows of an MDI client
// in horizontal or vertical strips, the minimised windows' icon rows kept free.
#include "views/viw/viw_internal.h"

#include <cstdio>
#include <string>
#include <vector>

#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"

namespace win = os::window;

namespace vx::views {
namespace {

constexpr MSGID kMsgPageWord = 2552, kMsgLayerWord = 784, kMsgTooManyWindows = 2272;
// Floor for a strip's thickness in pixels. A client 600 high takes 12 windows at 50 each, while 13
// would get 46 and are refused.
constexpr int32_t kMinimumStrip = 50;

// The limit counts bytes. The zeroed buffer makes a failed load read as an empty string.
std::string Text(MSGID id, size_t most) {
    char buffer[256] = {};
    MSG_LoadStringEx(0, id, buffer, sizeof buffer);
    std::string s = buffer;
    if (s.size() > most) s.resize(most);
    return s;
}

// A null object or one without a name yields an empty string, so callers can append the result
// unchecked.
std::string Name(OBJ_Object* o, size_t most = 80) {
    const char* n = o ? reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_NAME)) : nullptr;
    std::string s = n ? n : "";
    if (s.size() > most) s.resize(most);
    return s;
}

struct Children {
    std::vector<VXHANDLE> open;
    int32_t minimised = 0;
};

// Owned windows and children of other classes are passed over. The open windows keep sibling
// order, which becomes the order of the strips.
Children Count(VXHANDLE client) {
    Children c;
    for (VXHANDLE w = win::GetFirstChild(client); w; w = win::GetNextSibling(w)) {
        if (win::GetOwner(w) || win::GetClassName(w) != VIW_VIEW_CLASS) continue;
        if (win::IsIconic(w)) c.minimised++;
        else c.open.push_back(w);
    }
    return c;
}

// Returns 1 when the windows were laid out, 0 when there is nothing to tile or no room is left,
// and -1 after the warning about too many windows.
int32_t Tile(VXHANDLE client, bool vertical) {
    const Children c = Count(client);
    if (c.open.empty()) return 0;
    win::Rect r{};
    win::GetClientRect(client, &r);
    // Client rectangles run to the last pixel inclusive here.
    int32_t left = r.left, top = r.top, right = r.right - 1, bottom = r.bottom - 1;
    if (c.minimised) {
        const int32_t cx = std::max(1, win::GetSystemMetrics(win::SM_CXMINSPACING));
        const int32_t cy = std::max(1, win::GetSystemMetrics(win::SM_CYMINSPACING));
        const int32_t perRow = std::max(1, (right - left + 1) / cx), perColumn = std::max(1, (bottom - top + 1) / cy);
        // Both divisions round up, so a partly filled row is reserved whole: 7 icons at 3 per row
        // give (7 + 2) / 3 = 3 rows.
        const int32_t rows = (c.minimised + perRow - 1) / perRow, columns = (c.minimised + perColumn - 1) / perColumn;
        const int32_t arrange = win::GetSystemMetrics(win::SM_ARRANGE);
        const bool upward = (arrange & 0x4) != 0;  // icons run in columns
        const int32_t corner = arrange & 3;        // 0 bottom-left, 1 bottom-right, 2 top-left, 3 top-right
        if (!upward) {
            if (corner == 0 || corner == 1) bottom -= rows * cy;
            else top += rows * cy;
        } else {
            if (corner == 0 || corner == 2) left += columns * cx;
            else right -= columns * cx;
        }
    }
    if (left > right || top > bottom) return 0;
    const int32_t width = right - left + 1, height = bottom - top + 1;
    const int32_t n = int32_t(c.open.size());
    // The division's remainder goes out one pixel at a time to the first strips, so no gap is left
    // at the far edge. 1003 pixels for 4 windows give 251, 251, 251 and 250.
    const int32_t span = (vertical ? width : height) / n;
    int32_t rest = (vertical ? width : height) % n;
    // Tested before the first window is touched, so a refusal leaves the present layout as it was.
    if (span < kMinimumStrip) {
        MSG_DispWarning(-1, kMsgTooManyWindows, kMsgTooManyWindows, 0, 0);
        return -1;
    }
    int32_t at = vertical ? left : top;
    for (VXHANDLE w : c.open) {
        // A maximised window has to be restored first, or it would keep its maximised state while
        // taking a strip's size.
        if (win::IsZoomed(w)) win::ShowWindow(w, win::SW_RESTORE);
        const int32_t size = span + (rest > 0 ? 1 : 0);
        if (rest > 0) rest--;
        if (vertical) win::MoveWindow(w, at, top, size, height, true);
        else win::MoveWindow(w, left, at, width, size, true);
        at += size;
    }
    return 1;
}

} // namespace

} // namespace vx::views

using namespace vx::views;

extern "C" {

// Builds the caption piece by piece and returns 1 on each path. With document A, page B, page
// number 3 and window number 2, all name options on, it reads "A B", a comma, the page word, "3 :
// 2".
VX_EXPORT int32_t VIW_SetWindowText(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    OBJ_Object* page = d ? d->page : nullptr;
    // A host's own window keeps the title its host gave it; the engine's MDI children
    // carry the document's caption.
    if (!d || !page || !(win::GetWindowLong(d->gui.hwnd, win::GWL_EXSTYLE) & win::WS_EX_MDICHILD)) return 1;
    OBJ_Object* parent = OBJ_GetParentTrace(page, VX_HERE);
    OBJ_Object* doc = parent && OBJ_GetTypeTrace(parent, VX_HERE) == OBJ_TYPE_DOCUMENT ? parent : nullptr;
    std::string caption;
    if (doc) {
        if (CFG_UIconfigured(22)) caption = Name(doc);
        if (CFG_UIconfigured(23)) caption += (caption.empty() ? "" : " ") + Name(page);
        // The page number appears just when a loaded neighbour exists before or after this page.
        if (CFG_UIconfigured(24) &&
            (DOC_Get(page, DOC_GET_NEXT_LOADED, 0, 0) || DOC_Get(page, DOC_GET_PREV_LOADED, 0, 0)))
            caption += ", " + Text(kMsgPageWord, 10) + " " + std::to_string(DOC_Get(page, DOC_GET_PAGE_NUMBER, 0, 0));
    } else {
        caption = Name(page);
    }
    // Zero means the document has a single numbered view no longer, or never had one, and leaves
    // the suffix out.
    if (d->windowNumber > 0) caption += " : " + std::to_string(d->windowNumber);
    if (CFG_UIconfigured(94))
        if (auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER)))
            caption += "  " + Text(kMsgLayerWord, 10) + " " + Name(layer);
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
    // The star depends on the root of the page's tree, not on the direct parent used for the name
    // above.
    if (root && s && s->flagDirtyDoc && DOC_Validate(root, 7, 0, 0)) caption += " *";
    win::SetWindowText(d->gui.hwnd, caption);
    return 1;
}

VX_EXPORT int32_t VIW_TileStrips(VXHANDLE client, VXLPARAM) { return Tile(client, false); }
VX_EXPORT int32_t VIW_TileVerticalStrips(VXHANDLE client, VXLPARAM) { return Tile(client, true); }

} // extern "C"
