// The entity highlight tip: one tool tip window for the process, made on the first call and
// owned by that call's window; each call adds a tool over its element's area, watched by the
// tip itself, and keeps the tools of earlier calls.
#include "highlight_tip.h"

#include <algorithm>
#include <cstring>

#include "cdl_app.h"
#include "cdl_supp.h"
#include "os/controls.h"
#include "vx/egf_gui.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

namespace vx::cdl {

namespace oc = os::controls;
namespace ow = os::window;

namespace {

// One handle serves the whole process. It can outlive the window it names, since a tip goes when
// its owner is destroyed, so code here tests it with IsWindow before use and does not rely on it
// being nonzero.
struct TipState {
    ow::HWND tip = 0;
} g_tip;

// Kinds 1 and 2 open a quote that HighlightTipText must close. Any other unlisted kind gets an
// empty prefix, so its text stands alone.
const char* PrefixOf(uint32_t kind) {
    switch (kind) {
    case 1: case 2: return "TEXT: \"";
    case 4: return "ATTRIB: ";
    case 8: return "ATTDEF: ";
    case 16: return "BLOCK: ";
    default: return "";
    }
}

} // namespace

// Kind 1 with the text A gives TEXT: "A", and kind 4 with a null text gives just the prefix.
std::string HighlightTipText(uint32_t kind, const char* text) {
    std::string t = PrefixOf(kind);
    if (text) t += text;
    if (kind == 1 || kind == 2) t += '"';
    return t;
}

ow::HWND HighlightTipWindow() { return ow::IsWindow(g_tip.tip) ? g_tip.tip : 0; }
void ForgetHighlightTip() { g_tip.tip = 0; }

} // namespace vx::cdl

using namespace vx::cdl;

// Each return gives 1, whether or not a tool was added, so the result tells the caller nothing
// about success.
extern "C" __attribute__((visibility("default"))) int32_t iCDL_Highlight(COM_GUI* gui, EEL_OBJECT* element) try {
    if (!gui || !element || EGF_GetObjectClass(element) != EEL_CLASS_HIGHLIGHT) return 1;
    // 1.
    OBJ_Object* docwin = COM_GetDocWinObject(gui);
    auto* page = docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE)) : nullptr;
    OBJ_Object* layer = page ? OBJ_GetFirstChildTrace(page, __FILE__, __LINE__) : nullptr;
    // Each lookup needs the one before it. If any gives null, map stays null and step 3 uses the
    // element's rectangle unconverted.
    const auto* map = layer ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP)) : nullptr;
    // 2.
    const EEL_HIGHLIGHT& h = element->u.highlight;
    const uint32_t kind = h.open[EEL_HIGHLIGHT_KIND] & 0xFF;
    const size_t length = h.text ? std::strlen(h.text) : 0;
    // The prefix and closing quote add at most 8 characters (7 + 1 for text, 8 for ATTRIB), and
    // the ninth byte is the terminator. A longer prefix would be cut by the min below unless this
    // number grows too.
    auto* buffer = static_cast<char*>(RMM_AllocName(length + 9, 1, __FILE__, __LINE__));
    if (!buffer) return 1;
    const std::string tip = HighlightTipText(kind, h.text);
    std::memcpy(buffer, tip.data(), std::min(tip.size(), length + 8));
    buffer[std::min(tip.size(), length + 8)] = 0;
    const char16_t* converted = cdl_ToWide(buffer);
    // A std::u16string must not be built from a null pointer, so a failed conversion becomes an
    // empty text.
    const std::u16string wide = converted ? converted : u"";
    RMM_Free(buffer);
    // 3.
    MPL_Rect area{}, px = h.mer;
    if (map && MPL_XWORKtoDISP(&h.mer, &area, map) == 0) px = area;
    // The corners may come in either order, so they are sorted: y1 = 80 and y2 = 20 give top 20
    // and bottom 80.
    const ow::Rect r{std::min(px.x1, px.x2), std::min(px.y1, px.y2), std::max(px.x1, px.x2), std::max(px.y1, px.y2)};
    // 4.
    if (!ow::IsWindow(g_tip.tip)) {
        // A tip made again after its owner has gone starts without the earlier tools.
        g_tip.tip = ow::CreateWindowEx(0, oc::kToolTip, "", ow::WS_POPUP | oc::TTS_ALWAYSTIP, ow::CW_USEDEFAULT,
                                       ow::CW_USEDEFAULT, ow::CW_USEDEFAULT, ow::CW_USEDEFAULT, gui->hwnd, 0, 0, nullptr);
        if (!g_tip.tip) return 1;
    } else {
        ow::SendMessage(g_tip.tip, oc::TTM_UPDATE, 0, 0);
    }
    // 5.
    oc::TtToolInfoW tool;
    tool.flags = oc::TTF_SUBCLASS;
    tool.window = gui->hwnd;
    tool.id = 0;
    tool.rect = r;
    tool.text = wide;
    ow::SendMessage(g_tip.tip, oc::TTM_ADDTOOLW, 0, intptr_t(&tool));
    return 1;
}
CDL_EXPORT_GUARD(1)
