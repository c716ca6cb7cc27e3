// The floating "Measurements" window: the readouts of the engine's measuring tools on the
// active document window, its context menu, calibration and the copy to the clipboard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/menu.h"
#include "os/window.h"
#include "vx/viw.h"
#include "vx/com.h"
#include "vx/obj.h"

namespace vx::measpane {

using os::window::HWND;

inline constexpr uint32_t kTemplateId = 103;
inline constexpr size_t kReadouts = 25;
// The page's calibration record (property 31): only the fields named here are read; the
// rest is copied whole.
struct Calibration {
    int32_t set;
    double factor;
    int32_t unit;
    int32_t originUnit;
    double originX, originY;
    uint8_t rest[48];
};
static_assert(sizeof(Calibration) == 88);
// The display units of a page or document (property 32).
struct DisplayUnits {
    int32_t set, linear, angular;
};
static_assert(sizeof(DisplayUnits) == 12);
// The drawing's own scale (property 137), when its file supplied one.
struct DrawingScale {
    int32_t kind;
    double first, second;
    int32_t originX, originY;
};

// Label message id to the item number the settings list; 0 for a label never shown.
int32_t ItemOfLabel(uint16_t label);

struct Readout {
    EDT_MeasurementRow row;
    bool dirty;
};
struct WindowRecord {
    os::Handle font = 0;
    int32_t labelWidth = 0;
    Readout copies[kReadouts] = {};
    bool paintedOnce = false;
    int32_t currentTool = 0;
    std::vector<std::string> texts; // the values of the last full paint, each with its ":"
    size_t longestLabel = 0;
    size_t dropped = 0; // readouts past the record's size at the last paint
    // The tool that was current when a calibration began, 0 when none is pending. The
    // engine's tool state names no word for it, so the window keeps it.
    int32_t pendingCalibration = 0;
};

class MeasWnd {
public:
    // Creates, registers with the engine, fits and shows the window; null when it cannot.
    static MeasWnd* Create(HWND owner);
    HWND Window() const { return window_; }
    HWND Owner() const { return owner_; }
    bool Destroyed() const { return destroyed_; }
    WindowRecord* Record() const { return record_; }
    // The clipboard text of the shown items, built after a forced full paint.
    std::string ClipboardText();
    // Runs one of the window's menu commands.
    void Command(uint32_t id);
    // The context menu as it is tracked; `greyCheck` receives the tool's grey mark, which the
    // caller deletes with the menu (0 while measuring).
    os::menu::HMENU BuildMenu(os::Handle* greyCheck);
    // Chooses a tool as from the menu.
    void ChooseTool(int32_t tool);
    // Draws the labels and values; `collect` gathers the value texts.
    void Paint(bool forceAll, bool collect);
    ~MeasWnd();

private:
    static intptr_t Proc(HWND dialog, uint32_t message, uintptr_t wp, intptr_t lp);
    void Setup();
    void OnDestroy();
    void ContextMenu(int32_t x, int32_t y);
    void StoreUnits(int32_t linear, int32_t angular);
    HWND window_ = 0;
    HWND owner_ = 0;
    bool destroyed_ = false;
    WindowRecord* record_ = nullptr;
    os::Handle brush_ = 0;
};

// The system check mark with its ink in the grey-text colour: a new bitmap, 0 on failure.
os::Handle GreyCheckMark();

// The display units that apply on the active window's page: the page's, the document's,
// else those of the Initial Window settings.
DisplayUnits CurrentUnits(OBJ_Object* page, bool* fromPage);
// The calibration of a page, else of its document; null when neither is set.
const Calibration* CalibrationOf(OBJ_Object* page);

} // namespace vx::measpane
