// Measuring in a document window: the window's measure flag, the measurement window that
// the frame opens and closes, and the measuring tool made current.
#include "os/window.h"
#include "vx/later.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/stubs.h"

namespace {

constexpr uint32_t kMeasurementWindowCommand = 1410;  // OPTIONS_MEASUREMENTWIN

void AskFrame() {
    if (VXHANDLE frame = COM_GetFrameWnd())
        os::window::SendMessage(frame, os::window::WM_COMMAND, kMeasurementWindowCommand, 0);
}

} // namespace

OBJ_Object* ISL_GetDocwinFromGui(const COM_GUI* gui) {
    if (!gui) return nullptr;
    OBJ_Object* o = COM_GetDocWinObject(gui);
    return o && OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_DOCWIN ? o : nullptr;
}

int32_t ISL_SetMeasureMode(COM_GUI* gui, int32_t mode) {
    OBJ_Object* docwin = ISL_GetDocwinFromGui(gui);
    if (!docwin) return 0;
    const auto& views = vx::later::Get().views;
    auto* area = reinterpret_cast<EDT_BuildArea*>(views.windowGet(docwin, 116));
    if (!area) return 0;
    const int32_t now = area->measurementMode ? 1 : 0;
    const int32_t next = mode == 2 ? 1 - now : (mode ? 1 : 0);
    if (next == now) return 0;
    if (!next) {
        area->measurementMode = 0;
        if (COM_GetMeasurementWnd()) AskFrame();
    } else {
        if (!COM_GetMeasurementWnd()) AskFrame();
        // A window busy with a tool does not start measuring; else the settings name the
        // measuring tool.
        if (views.currentTool(docwin)) {
            COM_UI_Refresh(docwin);
            return 0;
        }
        area->measurementMode = 1;
        const auto* s = static_cast<const CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
        const int32_t tool = s ? s->tool : 0;
        auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE));
        if (page && tool) {
            auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER));
            EDT_SelectTool(gui, layer, tool);
        }
    }
    COM_UI_Refresh(docwin);
    return 0;
}
