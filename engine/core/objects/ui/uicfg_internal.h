// Internals shared by the UI configuration modules: what they ask of the command table, the
// document model and the settings (modules built later or owned elsewhere), and the section
// readers the configuration reader hands the open file to.
#pragma once

#include <cstdint>
#include <string>

#include "vx/cfg.h"

namespace vx::ui {

// UiConfigServices of other modules. A NULL member keeps the built-in default, which calls the
// module's export when the process holds one and otherwise answers as an absent module.
struct UiConfigServices {
    // Command table.
    int32_t (*addExternalCommand)(int32_t id, int32_t label);               // default -1
    int32_t (*setCommandProperty)(int32_t id, int32_t property, VXLPARAM value);  // default -1
    VXLPARAM (*getCommandProperty)(int32_t id, int32_t property);           // default 0
    int32_t (*setAccelerator)(int32_t id, int32_t modifiers, int32_t key);  // default -1
    int32_t (*removeAccelerator)(int32_t id);                               // default -1
    // 1 with the key and modifier bits, 0 when the command has none.
    int32_t (*getAccelerator)(int32_t* key, int32_t* modifiers, int32_t id);  // default 0
    int32_t (*apiOverride)(int32_t id, int32_t what, int32_t on);           // default -1
    // State bits: 1 enabled, 2 checked, 4 hidden.
    int32_t (*checkEnabling)(VXLPARAM docwin, VXLPARAM view, int32_t id, int32_t flags);  // default 1
    // State of a command for an object (ISL_TestCommand). Default: ISL_TestCommand.
    int32_t (*testCommand)(OBJ_Object* object, int32_t id, int32_t flags);
    // Non-zero when the object's document is in a detail format. Default 0.
    int32_t (*isDetailFormat)(OBJ_Object* object);
    // Recently used files: their count and the full name of one. Default: the settings'.
    int32_t (*mruCount)(void);
    int32_t (*mruName)(int32_t index, char* buffer, int32_t size);
    // Settings read by the UI modules (text section and key, the settings file's value
    // or the default). Default: the settings store.
    int32_t (*settingInt)(const char* section, const char* key, int32_t def);
    // Dock side and location of the settings for a box key. Default: the settings file.
    int32_t (*dockSide)(int32_t key, int32_t def);
    void (*dockLocation)(int32_t key, int32_t* x, int32_t* y);
    // Keeps a floating box on the screen (ISL_CheckWinCoords). Default: unchanged.
    void (*checkWinCoords)(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
    // The configured file and the engine folder's file; default: the System settings.
    std::string (*configuredPath)(void);
    std::string (*engineFolder)(void);
    // The menu bar is hidden (engine API property). Default 0.
    int32_t (*menuBarHidden)(void);
    // Engine's dialog font: the current one, and one made from a window's font. Default 0.
    VXHANDLE (*dialogFont)(void);
    VXHANDLE (*createDialogFont)(VXHANDLE windowFont);
};

// Installs the services; NULL members fall back to the defaults. The old table goes to
// *previous when given.
void SetUiConfigServices(const UiConfigServices& services, UiConfigServices* previous = nullptr);
const UiConfigServices& Svc();

// How long the engine waits for the configuration compiler.
constexpr uint32_t kCompilerTimeoutMs = 30000;

// Value of a member tag: 32 bits for data type 3, else the low 16 bits.
int32_t TagValue(int32_t dataType, const void* data);
// Member tags are bytes; the file layer gives them sign-extended.
inline int32_t TagNumber(int32_t tag) { return tag & 0xFF; }
// The current language's name, with "English" read as "English (US)".
std::string CurrentLanguage();
std::string LanguageName(const char* text);

// Section readers: each reads member tags from the open file until tag 8 (0) or a tag
// error (its code).
int32_t ReadNamesSection(OBJ_Object* file);        // 7
int32_t ReadCommandsSection(OBJ_Object* file);     // 1
int32_t ReadAcceleratorSection(OBJ_Object* file);  // 114
int32_t ReadSlotSection(OBJ_Object* file, int32_t section);  // 116 to 119
int32_t ReadMenuBarSection(OBJ_Object* file);      // 5
int32_t ReadPopupSection(OBJ_Object* file, int32_t section);  // the context popups
bool IsPopupSection(int32_t section);
int32_t ReadBoxesSection(OBJ_Object* file, OBJ_Object* list);  // 2, into the list or the box list
int32_t ReadLooseButton(OBJ_Object* file);         // a section 3 at the top level

// Button boxes: destroy the box list with its boxes.
void DestroyButtonBoxes();
// Resource slots back to their built-in ids, external bundle freed (tests, close).
void ResetResourceSlots();
// Menus: the automatic id counter back to its start.
void ResetMenuIds();
// Button size of User Interface Preferences as the boxes see it (1 to 3).
int32_t ButtonSize();
void SetButtonSizeOverride(int32_t size);

// Menus: the window menu that receives the recent files and its place; the label of a
// recent file; the window-list popup.
bool RecentFilesPlace(uint32_t* menu, int32_t* position);
std::string MruLabel(int32_t index, const std::string& name);
uint32_t WindowListMenu();
// Menu objects of the definitions, for the builder: bar 1, a popup's item list, an
// item's id and sub-item list.
OBJ_Object* MenuBar1();
OBJ_Object* PopupItems(OBJ_Object* popup);
int32_t MenuObjectId(OBJ_Object* object);
OBJ_Object* ItemSubList(OBJ_Object* item);
// Button boxes: the destroy hook of a box.
void DestroyBoxObject(OBJ_Object* box);

// Tests and library close: back to the first state.
void ResetSwitches();
void ResetNames();
std::string SourceFileFor(const std::string& configured);

// The engine's own pictures are registered with the resource store under this handle.
uint32_t CoreModule();
// The core's dialog templates into a module's resources (res_dialogs.cpp).
void RegisterCoreDialogs(uint32_t module);

} // namespace vx::ui
