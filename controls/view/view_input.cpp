// The view window's messages: mouse, keys, scrolling, size, timer, palette, focus and
// commands go to the engine's tools, its 3D viewer, its command dispatcher or the solid
// modeller; the control's own crop rectangle and deskew line end here.
#include <algorithm>

#include "os/window.h"
#include "view_control.h"
#include "view_engine.h"
#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/viw_3d.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/doc.h"

namespace vx::view {

using namespace os::com;
namespace win = os::window;

namespace {

// The engine's answer when it has no use for a mouse event; the handlers below then carry on to
// their next step.
constexpr int32_t kNotHandled = -7301;
// Numbers of properties stored on the document window, read through ISL_GetProperty.
[[maybe_unused]] constexpr int32_t kModes = 120, kGuiRecord = 102, kBuildArea = 116;
// Bits of the kModes property. LeftDown tests crop first, so crop wins when both are set.
constexpr uint32_t kCropPending = 1, kDeskewPending = 2;
constexpr uint32_t kToolWindowNotice = 2224;
constexpr uint32_t WM_QUERYNEWPALETTE = 0x030F, WM_PALETTECHANGED = 0x0311;
constexpr int32_t kStandardCrop = 64;

// The cast to int16_t keeps the sign: a low word of 0xFFFE gives -2, a point left of the window,
// and not 65534.
int32_t X(intptr_t lParam) { return int16_t(lParam & 0xFFFF); }
int32_t Y(intptr_t lParam) { return int16_t((lParam >> 16) & 0xFFFF); }

VXLPARAM Gui(OBJ_Object* docwin) { return docwin ? ISL_GetProperty(docwin, kGuiRecord) : 0; }

struct Range {
    uint32_t first, last;
};
// Both ends are inclusive. An id in a gap that nothing else claims, such as 1060, makes Command
// return false, and the message goes to the base handling.
constexpr Range kDispatched[] = {{1024, 1055}, {1074, 1105}, {1124, 1173}, {1174, 1203}, {1204, 1231}, {1234, 1282},
                                 {1284, 1307}, {1324, 1373}, {1374, 1453}, {1484, 1492}, {1504, 1519}};
// These ids all lie inside 1074-1105 or 1284-1307 of kDispatched, so Command has to test them
// first. For example, 1285 goes to toolCommand while 1284 goes to doCommand.
constexpr uint32_t kToolCommands[] = {1077, 1078, 1079, 1285, 1286, 1287, 1288, 1289,
                                      1297, 1299, 1300, 1301, 1302, 1305, 1306};

// Commands that are swallowed: Command answers true for them and does nothing.
bool Ignored(uint32_t id) {
    return id == 1527 || (id >= 1536 && id <= 1540) || (id >= 1542 && id <= 1546) || (id >= 1555 && id <= 1560) ||
           id == 1564;
}

// A page point of a window point, through the work coordinates of the map.
MPL_Point PagePoint(const MPL_Map* map, int32_t x, int32_t y) {
    MPL_Point display{x, y}, work{}, page{};
    MPL_PT_DISPtoWORK(&display, &work, map);
    MPL_PT_WORKtoPAGE(&work, &page, map);
    return page;
}

} // namespace

// Translates the window system's key mask into the engine's own bits, which are numbered
// differently. Left button with Shift, for example, gives 1 + 8 = 9.
int32_t ToEngineMouseFlags(uintptr_t keys) {
    int32_t flags = 0;
    if (keys & win::MK_LBUTTON) flags |= 1;
    if (keys & win::MK_MBUTTON) flags |= 2;
    if (keys & win::MK_RBUTTON) flags |= 4;
    if (keys & win::MK_SHIFT) flags |= 8;
    if (keys & win::MK_CONTROL) flags |= 16;
    return flags;
}

// The 3D mode is a property of the page within this document window. Without a current page the
// answer is false.
bool ViewControl::SolidPage() {
    OBJ_Object* page = CurrentPage();
    return page && ISL_GetViewProperty(docwin_, page, DOC_VIEW_3D_MODE) == 1;
}

// A narrower case of SolidPage, so the handlers that treat the two differently test this one
// first.
bool ViewControl::ModellerPage() { return !engineDraws_ && SolidPage(); }

// The tool numbers equal the ids of the pan and zoom commands in Command. With either tool active,
// the 3D viewer gets the mouse even on a page that isn't in 3D mode.
bool ViewControl::NavigationTool() {
    const int32_t tool = VIW_GetCurrentTool(docwin_);
    return tool == 1562 || tool == 1563;
}

// Operation 2 hands the modeller a raw window message with its parameters unchanged; Command uses
// operation 3 for command ids.
void ViewControl::Forward(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Engine().acisPreProcess(2, intptr_t(Window()), intptr_t(message), intptr_t(wParam), intptr_t(lParam),
                            intptr_t(docwin_));
}

// Sets framework to true when the base handling should follow. It stays false before the engine is
// ready and when a pending crop takes the press.
void ViewControl::LeftDown(uintptr_t keys, int32_t x, int32_t y, intptr_t lParam, bool* framework) {
    *framework = false;
    if (!engineReady_) return;
    // Read before the engine sees the press, because the press itself may change the pending
    // modes.
    const auto modes = uint32_t(ISL_GetProperty(docwin_, kModes));
    bool deskew = false;
    if (modes & kCropPending) {
        // Kept in window coordinates and converted only at release, in LeftUp, with the map in
        // force then.
        pressPoint_[0] = x, pressPoint_[1] = y;
    } else if (modes & kDeskewPending) {
        deskew = true;
    }
    const int32_t flags = ToEngineMouseFlags(keys);
    if (ModellerPage()) {
        Engine().leftMouseDown(docwin_, x, y, flags);
        Forward(win::WM_LBUTTONDOWN, keys, lParam);
    } else if (SolidPage() || NavigationTool()) {
        VIW_3DLeftMouseDown(docwin_, x, y);
    } else if (Engine().leftMouseDown(docwin_, x, y, flags) != kNotHandled && modes != 0 &&
               !(modes & kDeskewPending)) {
        // The press belongs to the pending mode: no stock event.
        return;
    }
    // The deskew bit was set before the press and is gone after it, so this press finished the
    // line. Only then is the angle read; an angle of 0 skips the deskew, and NewestPageID fires
    // only if a page came back.
    if (deskew && !(uint32_t(ISL_GetProperty(docwin_, kModes)) & kDeskewPending)) {
        const double angle = Engine().deskewAngle();
        OBJ_Object* page = nullptr;
        if (angle != 0.0 && Engine().deskew(DocwinId(), angle, &page) == 0 && page) FireNewestPageID(page);
    }
    *framework = true;
}

// Finishes a pending crop first, then passes the release on in the usual way, so the tool that saw
// the press also sees its end.
void ViewControl::LeftUp(uintptr_t keys, int32_t x, int32_t y, intptr_t lParam) {
    if (!engineReady_) return;
    OBJ_Object* page = CurrentPage();
    // If there is no page, or CFG_UIconfigured(26) is nonzero, the crop is skipped and its pending
    // bit stays set for a later release.
    if ((uint32_t(ISL_GetProperty(docwin_, kModes)) & kCropPending) && CFG_UIconfigured(26) == 0 && page) {
        auto* session = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
        CFG_SessionSettings copy{};
        if (session) copy = *session;
        auto* base = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin_, page, DOC_VIEW_ACTIVE_RASTER_LAYER));
        const auto* map = reinterpret_cast<const MPL_Map*>(base ? ISL_GetViewProperty(docwin_, base, DOC_VIEW_MAP) : 0);
        auto* gui = reinterpret_cast<COM_GUI*>(Gui(docwin_));
        int32_t rect[4] = {};
        if (session && copy.cropPageSize.id == kStandardCrop) {
            // A standard-size crop runs once per request.
            copy.cropPageSize.id = 0;
            // Only the id is cleared and stored. The unit, width and height remain in the copy and
            // are still needed below.
            CFG_SetDefaults(CFG_SESSION, &copy, 0);
            double fx = 1.0, fy = 1.0;
            MPL_GetResXFactor(1, copy.cropPageSize.unit, map, &fx);
            MPL_GetResYFactor(1, copy.cropPageSize.unit, map, &fy);
            // When the low bit of the rotation is set, the axes are exchanged and each size takes
            // the other axis's factor. With fx 2, fy 3 and a size of 10 by 5, w is 30 and h is 10;
            // otherwise they are 20 and 15.
            const bool odd = map && (MPL_GetRotation(map) & 1);
            const auto w = int32_t(copy.cropPageSize.width * (odd ? fy : fx));
            const auto h = int32_t(copy.cropPageSize.height * (odd ? fx : fy));
            MPL_Point display{pressPoint_[0], pressPoint_[1]}, work{};
            MPL_PT_DISPtoWORK(&display, &work, map);
            // Centres the rectangle on the press point; the release point plays no part. Rounding
            // up on one side keeps odd sizes whole: w = 101 gives 50 to the left and 51 to the
            // right.
            const MPL_Point a{work.x - w / 2, work.y - h / 2}, b{work.x + (w + 1) / 2, work.y + (h + 1) / 2};
            MPL_Point pa{}, pb{};
            MPL_PT_WORKtoPAGE(&a, &pa, map);
            MPL_PT_WORKtoPAGE(&b, &pb, map);
            // utilCrop gets both x values first, then both y values.
            rect[0] = pa.x, rect[1] = pb.x, rect[2] = pa.y, rect[3] = pb.y;
        } else {
            // A free crop runs from the press point to the release point.
            const MPL_Point a = PagePoint(map, pressPoint_[0], pressPoint_[1]), b = PagePoint(map, x, y);
            rect[0] = a.x, rect[1] = b.x, rect[2] = a.y, rect[3] = b.y;
        }
        OBJ_Object* made = nullptr;
        Engine().utilCrop(page, docwin_, rect, &made);
        if (gui && gui->hwnd) win::InvalidateRect(win::HWND(gui->hwnd), nullptr, false);
        if (made) FireNewestPageID(made);
        // Cleared whatever utilCrop answered, so a failed crop isn't repeated at the next release.
        // Writing 0 also drops a pending deskew.
        ISL_SetProperty(docwin_, kModes, 0);
    }
    const int32_t flags = ToEngineMouseFlags(keys);
    if (ModellerPage()) {
        Engine().leftMouseUp(docwin_, x, y, flags);
        Forward(win::WM_LBUTTONUP, keys, lParam);
    } else if (SolidPage() || NavigationTool()) {
        VIW_3DLeftMouseUp(docwin_, x, y);
    } else {
        Engine().leftMouseUp(docwin_, x, y, flags);
    }
}

// True when the framework's handling follows.
bool ViewControl::MouseMove(uintptr_t keys, int32_t x, int32_t y, intptr_t lParam) {
    if (!engineReady_) return false;
    const int32_t flags = ToEngineMouseFlags(keys);
    if (keys & win::MK_LBUTTON) {
        if (ModellerPage()) {
            Forward(win::WM_MOUSEMOVE, keys, lParam);
            return false;
        }
        // The 3D viewer's drag call doesn't end the handling: the right-button test and the plain
        // move below still run.
        if (SolidPage()) {
            VIW_3DMouseMoveLeftDown(docwin_, x, y);
        } else if (CSU_MouseMoveLeftDown(docwin_, x, y, flags) != kNotHandled) {
            return false;
        }
    }
    // Reached during a left drag too, if the engine had no use for the drag. A right drag that the
    // engine takes ends the handling here.
    if ((keys & win::MK_RBUTTON) && CSU_MouseMoveRightDown(docwin_, x, y, flags) != kNotHandled) return false;
    if (SolidPage() || NavigationTool())
        VIW_3DMouseMove(docwin_, int32_t(keys), VXLPARAM(uint32_t(lParam)));
    else
        CSU_MouseMove(docwin_, x, y, flags);
    return true;
}

// True when the framework's handling follows.
bool ViewControl::KeyDown(uintptr_t key, intptr_t lParam, bool* framework) {
    *framework = false;
    if (!engineReady_) return true;
    // The high word of lParam holds the scan code and the key state bits, the low word the repeat
    // count.
    const auto flags = uint32_t((uintptr_t(lParam) >> 16) & 0xFFFF);
    const auto repeat = uint32_t(uintptr_t(lParam) & 0xFFFF);
    // Virtual key 118 is F7, with scan code 0x41. Comparing the whole word limits this to a first,
    // plain press: auto-repeat sets the previous-state bit and gives 0x4041, which doesn't match.
    // F8 below works the same way.
    if (key == 118 && flags == 0x41) Engine().modellingMode(docwin_, nullptr);
    if (key == 119 && flags == 0x42) Engine().drawingMode(docwin_, nullptr);
    // Ctrl+F11 is also sent to the detail window, if there is one. The high bit of GetKeyState
    // means the key is down.
    if (key == 122 && (win::GetKeyState(win::VK_CONTROL) & 0x8000)) {
        if (VXHANDLE detail = COM_GetDetailWnd())
            win::SendMessage(win::HWND(detail), win::WM_KEYDOWN, key, intptr_t(repeat));
    }
    // The modeller sees the key first; accelerator handling still follows.
    if (ModellerPage()) Forward(win::WM_KEYDOWN, key, intptr_t(repeat));
    // Ctrl and Shift on their own are never looked up as accelerators, and they are the only keys
    // that ask for the base handling.
    if (key == win::VK_CONTROL || key == win::VK_SHIFT) {
        *framework = true;
        return true;
    }
    int32_t command = 0;
    // A nonzero answer means the key has no command. Escape then goes to the engine's own handler,
    // so an accelerator bound to Escape would take precedence.
    if (Engine().translateAccelerator(&command, 0, int32_t(key)) != 0) {
        if (key == win::VK_ESCAPE) Engine().escapeKey(docwin_);
        return true;
    }
    // The low word is the command id and the high word its code: 0x00010441 gives id 1089 and code
    // 1.
    Engine().doCommand(int32_t(command & 0xFFFF), int32_t((uint32_t(command) >> 16) & 0xFFFF), docwin_, CurrentPage(), 0,
                       Gui(docwin_));
    return true;
}

// True when the command had a handler of the control's or went to the dispatcher.
bool ViewControl::Command(uint32_t id) {
    OBJ_Object* page = CurrentPage();
    const int32_t pageId = int32_t(IdOf(page, "VIEWCTL"));
    auto gui = reinterpret_cast<COM_GUI*>(Gui(docwin_));
    // Commands guarded by this do nothing before the engine is ready, but still count as handled,
    // so the base handling doesn't see them.
    auto ready = [&] { return engineReady_; };
    switch (id) {
    case 1134: if (ready()) scale_.put_ZoomLevel(pageId, 1); return true;
    case 1135: if (ready()) scale_.put_ZoomLevel(pageId, 2); return true;
    case 1125: if (ready()) scale_.put_ZoomLevel(pageId, 3); return true;
    case 1131: if (ready()) simplify_.put_Invert(pageId, 30); return true;
    case 1151: if (ready()) simplify_.put_Mirror(pageId, 30); return true;
    case 1132: if (ready()) scale_.put_Rotation(pageId, 5); return true;
    case 1133: if (ready()) scale_.put_Rotation(pageId, 4); return true;
    case 1157: if (ready()) scale_.put_Rotation(pageId, 6); return true;
    case 1140:
    case 1100: misc_.ViewPreferencesDialog(1); return true;
    case 1282: {
        // Prefers the layer being edited and falls back to the active raster layer. With no page,
        // or neither layer, a null layer is passed on.
        auto* layer = page ? reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin_, page, DOC_VIEW_ACTIVE_EDIT_LAYER)) : nullptr;
        if (!layer && page) layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin_, page, DOC_VIEW_ACTIVE_RASTER_LAYER));
        CSU_LayerToolPreferences(docwin_, page, layer);
        return true;
    }
    case 1099: CSU_ViewZoomContext(docwin_, page); return true;
    case 1085: CSU_CopyRegionContext(docwin_, page); return true;
    case 1303: CSU_SelectRegionContext(docwin_, page); return true;
    case 1084: CSU_CutRegionContext(docwin_, page); return true;
    case 1525: CSU_ViewGoToDrawingMode(docwin_, page); return true;
    case 1526: CSU_ViewGoTo3dModelingMode(docwin_, page); return true;
    case 1528:
        // While the engine doesn't draw the page itself, the modeller is told first; the engine
        // call below is made in both cases.
        if (!engineDraws_) Engine().acisPreProcess(3, 1528, 0, intptr_t(docwin_), intptr_t(page), 0);
        CSU_ViewSetPerspective(docwin_, nullptr, 3855);
        return true;
    case 1541:
        // Here it is one or the other: the modeller gets the command, or the engine does, never
        // both.
        if (!engineDraws_)
            Engine().acisPreProcess(3, 1541, 0, intptr_t(docwin_), intptr_t(page), intptr_t(gui));
        else
            CSU_3DPageViewPreferences(docwin_, nullptr, gui, 1541);
        return true;
    case 1561: CSU_DynamicRotate(docwin_, nullptr); return true;
    case 1562: CSU_DynamicPan(docwin_, nullptr); return true;
    case 1563: CSU_DynamicZoom(docwin_, nullptr); return true;
    case 1569:
        if (!engineDraws_) CSL_ViewSet3DMeasurementTool(docwin_, page);
        return true;
    default: break;
    }
    // Seven consecutive ids map to views 0 to 6; 1531, for example, selects view 2.
    if (id >= 1529 && id <= 1535) {
        if (!engineDraws_) Engine().acisPreProcess(3, intptr_t(id), 0, intptr_t(docwin_), intptr_t(page), 0);
        CSU_ViewSetView(docwin_, nullptr, int32_t(id - 1529));
        return true;
    }
    if (id >= 1547 && id <= 1554) {
        // Indexed by the id's distance from 1547, so the table needs one entry for each id up to
        // 1554. Id 1549 picks the third, style 1.
        constexpr int32_t kStyles[] = {3, 2, 1, 0, 1027, 1026, 1025, 1024};
        CSU_ViewSetRenderStyle(docwin_, nullptr, kStyles[id - 1547]);
        return true;
    }
    for (uint32_t t : kToolCommands)
        if (t == id) {
            Engine().toolCommand(docwin_, page, int32_t(id));
            return true;
        }
    if (Ignored(id)) return true;
    for (const Range& r : kDispatched)
        if (id >= r.first && id <= r.last) {
            if (ready()) Engine().doCommand(int32_t(id), 0, docwin_, page, 0, VXLPARAM(gui));
            return true;
        }
    return false;
}

// Returns whether the message is one this switch knows, even if its case did nothing because the
// engine wasn't ready. The message's answer goes through result, which is 0 unless a case or the
// base handling sets it.
bool ViewControl::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result) {
    *result = 0;
    bool handled = true;
    ctl::MemberFrame([&] {
        const int32_t x = X(lParam), y = Y(lParam);
        const int32_t flags = ToEngineMouseFlags(wParam);
        // Each case decides whether and when the base handling runs; where it runs, its answer
        // becomes the result.
        auto base = [&] { *result = BaseMessage(message, wParam, lParam); };
        switch (message) {
        case win::WM_LBUTTONDOWN: {
            // A click takes the keyboard focus, and with it the wheel, to the view.
            if (Window() && win::GetFocus() != Window()) win::SetFocus(Window());
            bool framework = false;
            LeftDown(wParam, x, y, lParam, &framework);
            if (framework) base();
            break;
        }
        case win::WM_LBUTTONUP:
            LeftUp(wParam, x, y, lParam);
            if (engineReady_) base();
            break;
        case win::WM_MOUSEMOVE:
            if (MouseMove(wParam, x, y, lParam)) base();
            break;
        case win::WM_LBUTTONDBLCLK:
            if (!engineReady_) break;
            // On a modeller page the engine, the modeller and the base handling all see the double
            // click. Elsewhere the base handling runs only if the engine didn't want it.
            if (ModellerPage()) {
                CSU_LeftMouseDoubleClick(docwin_, x, y, flags);
                Forward(message, wParam, lParam);
                base();
            } else if (CSU_LeftMouseDoubleClick(docwin_, x, y, flags) == kNotHandled) {
                base();
            }
            break;
        case win::WM_RBUTTONDOWN:
            if (!engineReady_) break;
            // A 3D page in 3D mode keeps the right press from the engine's tools, but the base
            // handling still gets it.
            if (!(CurrentPage() && ISL_Is3D(CurrentPage()) && SolidPage())) CSU_RightMouseDown(docwin_, x, y, flags);
            base();
            break;
        case win::WM_RBUTTONUP:
            if (!engineReady_) break;
            CSU_RightMouseUp(docwin_, x, y, flags);
            base();
            break;
        case win::WM_SETCURSOR: {
            if (ModellerPage()) Forward(message, wParam, lParam);
            const int32_t tool = VIW_GetCurrentTool(docwin_);
            if (OBJ_Object* page = CurrentPage(); page && ISL_Is3D(page)) VIW_SetCurrentTool(docwin_, tool);
            *result = 0;
            break;
        }
        case win::WM_KEYDOWN: {
            bool framework = false;
            KeyDown(wParam, lParam, &framework);
            if (framework) base();
            break;
        }
        case win::WM_MOUSEWHEEL: {
            // Each whole notch (120) is one line step of the scroll bar, down for a turn
            // toward the user; parts of a notch wait for the rest.
            if (!engineReady_ || ModellerPage()) break;
            // Division truncates toward zero, so the remainder keeps its sign. Two turns of 100
            // add up to 200: one step, with 80 left over. A turn of -200 from rest gives one step
            // down and leaves -80.
            wheelRest_ += int16_t((wParam >> 16) & 0xFFFF);
            const int32_t notches = wheelRest_ / 120;
            wheelRest_ -= notches * 120;
            const int32_t code = notches > 0 ? win::SB_LINEUP : win::SB_LINEDOWN;
            for (int32_t i = 0; i < (notches < 0 ? -notches : notches); ++i) VIW_VertScroll(docwin_, code, 0);
            break;
        }
        case win::WM_HSCROLL:
        case win::WM_VSCROLL:
            if (!engineReady_) break;
            // The low word of wParam is the scroll code and the high word the thumb position.
            if (ModellerPage())
                Forward(message, wParam, lParam);
            else if (message == win::WM_HSCROLL)
                VIW_HorizScroll(docwin_, int32_t(wParam & 0xFFFF), int32_t((wParam >> 16) & 0xFFFF));
            else
                VIW_VertScroll(docwin_, int32_t(wParam & 0xFFFF), int32_t((wParam >> 16) & 0xFFFF));
            base();
            break;
        case win::WM_SIZE:
            // The base handling runs even before the engine is ready; only the engine's or
            // modeller's resize has to wait.
            base();
            if (!engineReady_) break;
            if (ModellerPage())
                Forward(message, wParam, lParam);
            else
                VIW_ChangeDocwinSize(docwin_, int32_t(lParam & 0xFFFF), int32_t((lParam >> 16) & 0xFFFF));
            break;
        case win::WM_TIMER:
            if (engineReady_) CSU_Timer(docwin_);
            break;
        case WM_PALETTECHANGED:
            if (!engineReady_) break;
            base();
            // The engine is told only if the page has a descriptor for this window, but the window
            // is redrawn either way.
            if (OBJ_Object* page = CurrentPage(); page && DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin_), 0))
                VIW_PaletteChanged(VXHANDLE(Window()), docwin_, VXHANDLE(wParam));
            if (Window()) win::InvalidateRect(Window(), nullptr, true);
            break;
        case WM_QUERYNEWPALETTE: {
            if (!engineReady_) {
                *result = 1;
                break;
            }
            OBJ_Object* page = CurrentPage();
            if (!page || !DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin_), 0)) {
                base();
                break;
            }
            const int32_t r = VIW_QueryNewPalette(VXHANDLE(Window()), docwin_);
            *result = r == -1 ? 0 : r;
            break;
        }
        case win::WM_SETFOCUS:
            base();
            if (!engineReady_) break;
            // The engine has one frame window at a time, and the focused view becomes it. The
            // cross-section window is reset only when the frame really changes.
            if (COM_GetFrameWnd() != VXHANDLE(Window())) {
                COM_SetFrameWnd(VXHANDLE(Window()));
                if (COM_GetCrosSectionWnd()) COM_ResetCrosSectionWnd();
            }
            break;
        case kToolWindowNotice:
            if (!engineReady_) break;
            // Notice 20 makes this view the frame window without needing the focus. Notice 60
            // opens help for the current dialog and then calls COM_SetHelpMode with zeros.
            if (wParam == 20) {
                COM_SetFrameWnd(VXHANDLE(Window()));
                if (COM_GetCrosSectionWnd() && SolidPage()) COM_ResetCrosSectionWnd();
            } else if (wParam == 60) {
                COM_CallHelp(COM_GetFrameWnd(), 1, VXLPARAM(COM_GetDialogId()));
                COM_SetHelpMode(0, 0);
            }
            *result = 0;
            break;
        case win::WM_COMMAND:
            // Only the low word of wParam is the command id; the high word isn't used here.
            if (!Command(uint32_t(wParam & 0xFFFF))) base();
            break;
        default: handled = false; break;
        }
        return S_OK;
    });
    return handled;
}

} // namespace vx::view
