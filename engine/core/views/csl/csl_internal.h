// The views module's shared state and its neighbours. Tests replace neighbours through
// SetCommandServices and put the real ones back with ResetNeighbours.
#pragma once

#include <cstdint>

#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/types.h"

namespace vx::views {

// Module state: the two counted lists and the buffer of CSL_CommandToString.
struct CommandState {
    CommandData* commands = nullptr;
    CommandAccelerator* accelerators = nullptr;
    char number[16] = {};
    COM_GUI fallbackGui = {};
};
CommandState& State();

// A built-in row, as the committed table gives it.
// The texts are held in the row, not pointed to: the table then needs no relocation at load.
struct BuiltinCommand {
    int32_t id;
    char name[40];
    int32_t help, label, largeImage, mediumImage, smallImage, status, tooltip;
    char release[24];
    uint16_t scope;
};
const BuiltinCommand* BuiltinCommands(int32_t* count);

// What the command code asks of the windows, the engine API and the keyboard.
struct CommandServices {
    OBJ_Object* (*activeDocwin)();
    VXLPARAM (*windowGet)(OBJ_Object* window, int32_t id);
    VXLPARAM (*viewGet)(OBJ_Object* window, OBJ_Object* page, int32_t id);
    VXSTATUS (*viewSet)(OBJ_Object* window, OBJ_Object* page, int32_t id, VXLPARAM value);
    // Whether the page has a view in the window.
    int32_t (*shown)(OBJ_Object* window, OBJ_Object* page);
    // A word of the window's view record (view property 35): 0 while there is none.
    int32_t (*viewWord)(OBJ_Object* window, OBJ_Object* page, int32_t word);
    int32_t (*menuIntercept)(COM_GUI* gui, int32_t id);
    int32_t (*notifyRequired)(int32_t notification);
    int32_t (*menuNotifyRequired)(int32_t id);
    int32_t (*translateToApi)(int32_t id);
    int32_t (*keyDown)(int32_t vk);
    uint32_t (*keyChar)(int32_t vk);
    int32_t (*recentFiles)();
    int32_t (*windowExists)(VXHANDLE hwnd);
    int32_t (*windowIconic)(VXHANDLE hwnd);
    // The frame window's active MDI child (0: none) and a window's class name.
    VXHANDLE (*activeMdiChild)();
    bool (*windowClassIs)(VXHANDLE hwnd, const char* name);
};
const CommandServices& Nb();
void SetCommandServices(const CommandServices& given, CommandServices* previous = nullptr);  // vx/services.h
void ResetNeighbours();

// Words of the view record.
enum ViewWord {
    VW_GRID_DISPLAY, VW_ORTHO_SNAP, VW_GRID_SNAP, VW_ANNOTATION_OVERRIDE, VW_BOUNDING_BOX,
    VW_AUTOSPIN, VW_PERSPECTIVE, VW_RENDER_STYLE, VW_ANIMATION_RENDER_STYLE,
};

bool IsSystemMenuId(int32_t id);
bool ValidAcceleratorKey(int32_t modifiers, int32_t key);

// The command gate of the handlers.
enum {
    GATE_NOT_ENABLED = 0x01,
    GATE_INTERCEPTED = 0x02,
    GATE_NO_WINDOW = 0x04,
    GATE_NO_PAGE = 0x08,
};
int32_t OBJ_CheckView(OBJ_Object* object);
int32_t OBJ_CheckDocument(OBJ_Object* object);
int32_t OBJ_CheckPage(OBJ_Object* object);
int32_t OBJ_CheckLayer(OBJ_Object* object);
int32_t OBJ_CheckViewPageCommand(int32_t id, OBJ_Object* window, OBJ_Object* page);
uint16_t OBJ_PrepareViewCommand(int32_t id, OBJ_Object** window, OBJ_Object** page);
int32_t OBJ_Check3DCommand(int32_t id, int32_t code, OBJ_Object* window, OBJ_Object* page, VXLPARAM extra,
                           VXLPARAM gui);
OBJ_Object* OBJ_GetActiveView(OBJ_Object* object);
COM_GUI* OBJ_GetViewGui(COM_GUI* gui, OBJ_Object* window);
OBJ_Object* OBJ_GetViewPage(OBJ_Object* window, OBJ_Object* page);
OBJ_Object* OBJ_GetViewLayer(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer);
OBJ_Object* OBJ_CheckCadLayer(OBJ_Object* object);
int32_t OBJ_InvalidateObjectInView(OBJ_Object* window, OBJ_Object* page);
// Whether a page is a 3D model page whose modelling the 3D settings allow.
bool IsModelPage(OBJ_Object* page);


} // namespace vx::views
