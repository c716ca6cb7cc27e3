// What the common UI layer asks of the views, the edit tools, the document model, the
// resources and the settings: the module's export when the process holds one, else the
// answer of an absent module. Tests and later subsystems install their own.
#pragma once

#include "vx/com.h"
#include "vx/types.h"

namespace vx::comui {

// Fields of a document window's record (window property 116) this layer reads or writes.
enum RecordField : int32_t {
    kRefWindowFlag = 1,     // the reference window is on
    kSecondBoxHidden = 2,   // the second button box's word
    kRefWindow = 3,         // the reference window's handle
    kCalibrate = 4,         // the measurement calibration flag
};

struct ComServices {
    VXLPARAM (*getProperty)(OBJ_Object* object, int32_t id);
    VXSTATUS (*setProperty)(OBJ_Object* object, int32_t id, VXLPARAM value);
    VXLPARAM (*getViewProperty)(OBJ_Object* view, OBJ_Object* object, int32_t id);
    VXSTATUS (*setViewProperty)(OBJ_Object* view, OBJ_Object* object, int32_t id, VXLPARAM value);
    VXLPARAM (*docGet)(OBJ_Object* object, int32_t selector, VXLPARAM a, VXLPARAM b);
    VXLPARAM (*docValidate)(OBJ_Object* object, int32_t selector, VXLPARAM a, VXLPARAM b);
    OBJ_Object* (*newView)(OBJ_Object* view, OBJ_Object* object);
    int32_t (*is3D)(OBJ_Object* page);
    // Window record fields of a document window.
    VXLPARAM (*recordField)(OBJ_Object* docwin, int32_t field);
    void (*setRecordField)(OBJ_Object* docwin, int32_t field, VXLPARAM value);
    // The GUI record of a document window, for the edit tools.
    int32_t (*docwinGUI)(OBJ_Object* docwin, COM_GUI* out);
    int32_t (*currentTool)(OBJ_Object* docwin);
    int32_t (*setDocwinTool)(OBJ_Object* docwin, int32_t tool);
    int32_t (*editStatus)(const COM_GUI* gui);
    int32_t (*refreshMenus)(OBJ_Object* docwin, int32_t redraw);
    int32_t (*buildMenus)(void);
    int32_t (*destroyMenus)(void);
    int32_t (*destroyButtonBoxes)(void);
    int32_t (*freeExternResource)(void);
    int32_t (*readCfgSection)(int32_t tag);
    int32_t (*uiConfigured)(int32_t id);
    int32_t (*showVexilor)(int32_t show);
    int32_t (*sendDlgItem)(VXLPARAM dialog, int32_t control, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
    int32_t (*screenColours)(void);
    int32_t (*platform)(void);
    // Cursors: a resource slot made current (the previous cursor), a cursor made current
    // (the previous one) and the wait cursor.
    VXHANDLE (*loadAndSetCursor)(int32_t slot);
    VXHANDLE (*setCursor)(VXHANDLE cursor);
    VXHANDLE (*waitCursor)(void);
    // The file settings' "Set Exts" value.
    int32_t (*setExts)(void);
    // The help file name of the current language; empty for none.
    int32_t (*languageHelpFile)(char* buffer, int32_t size);
    // Engine folder, Windows form, without a trailing separator.
    int32_t (*engineFolder)(char* buffer, int32_t size);
    void (*setHelpFileName)(const char* name);
    // The colour palette settings (sixteen colours) and the edit layer defaults.
    const uint32_t* (*palette)(void);
    int32_t (*setToolColour)(OBJ_Object* layer, int32_t tool, int32_t fill, uint32_t colour);
    // Whether an edit layer has its data record.
    int32_t (*hasEditData)(OBJ_Object* layer);
    // The Initial Window visibility word of button box n written back to the settings.
    int32_t (*writeBoxVisibility)(int32_t n, int32_t on);
    void (*rebuildFormats)(void);
    void (*destroyDialogFonts)(void);
    void (*updateUIFont)(void);
    uint32_t (*sketchColour)(void);
    uint32_t (*toScreenColour)(uint32_t colour);
    // The text of a message id; empty when it does not exist.
    void (*loadText)(int32_t id, char* buffer, int32_t size);
    // The display record's two mode-forcing words: the lower mode, and 4096 added.
    void (*modeFlags)(const struct SEL_DSP* dsp, int32_t* lower, int32_t* plus4096);
};

void SetComServices(const ComServices& services, ComServices* previous);
const ComServices& Svc();

// Tool windows open now, for the UI routines.
struct ToolWindows {
    VXHANDLE detail, find, layers, crossSection, modelExplorer, transform3D, lineWidth, reference,
        thumbnail, symbol, measurement, meas3D, status;
};
const ToolWindows& Tools();

// Frame messages.
VXLPARAM SendFrame(VXHANDLE window, VXWPARAM word, VXLPARAM data);
VXLPARAM PostFrame(VXHANDLE window, VXWPARAM word, VXLPARAM data);

// The registry, in order: handle and object.
int32_t RegistryCount();
bool RegistryAt(int32_t i, VXHANDLE* hwnd, OBJ_Object** docwin);

// Status layer reset (tests) and help reload.
void ResetStatusState();
void ResetHelpState();
void ResetUIState();
void ResetColourWindow();

} // namespace vx::comui
