// What the format list, the format determination and the engine start-up call in modules
// that are built later: the raster header library, the engine API's format numbers, the
// compiled UI configuration, the command list, the fonts, the private clipboard format,
// the resolver registry and the report writer. Each default calls the module's export
// when the process holds it and otherwise answers as an absent module would; tests and
// the owning modules install their own with FmtSetSeams.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

namespace vxfmt {

struct Seams {
    // Raster header library.
    int32_t (*testAttrib)(int32_t format, int32_t attribute);  // default 0
    OBJ_Object* (*allocateHeader)();                           // default NULL
    VXSTATUS (*readHeader)(OBJ_Object* header, OBJ_Object* handle);  // default -1
    int32_t (*headerFormat)(OBJ_Object* header);               // default FMT_UNKNOWN
    VXSTATUS (*openHeaderLib)();                               // default 0
    void (*closeHeaderLib)();
    // Engine API format numbers. Default: the id itself, as the settings store does.
    int32_t (*toApi)(int32_t id);
    int32_t (*fromApi)(int32_t api);
    // Whether the active document window's current view shows a 3D layer natively (view
    // property 51 is 1) with native rendering allowed. Default 0.
    int32_t (*shows3DNatively)(OBJ_Object* layer);
    // Opens the settings library. Default CFG_OpenLib.
    VXSTATUS (*openSettings)();
    // The API settings' "Trace Level". Default: the API category's record.
    int32_t (*traceLevel)();
    // The run-time word that records a started vector renderer. Default: none.
    int32_t* (*vectorRendererFlag)();
    // Steps of the start-up and shut-down owned by other modules; default: nothing, 0.
    VXSTATUS (*resOpenLib)();
    void (*resCloseLib)();
    VXSTATUS (*readCfgSection)(int32_t tag);
    VXSTATUS (*fontOpenLib)();
    void (*fontCloseLib)();
    VXSTATUS (*resolvers)(int32_t selector);   // 0 reset, 1 free every resolver
    VXSTATUS (*createCommandList)();
    void (*destroyCommandList)();
    VXSTATUS (*initAccelerators)();
    void (*freeAccelerators)();
    VXSTATUS (*readUIConfig)();                // 1: the fallback file was read
    void (*registerClipboardFormat)();
    void (*destroyUI)();
    // Reports (default: a plain report written through the file layer).
    OBJ_Object* (*reportOpen)(OBJ_Object* storage, int32_t replace);
    VXSTATUS (*reportHeader)(OBJ_Object* handle, int32_t kind);
    VXSTATUS (*reportLine)(OBJ_Object* handle, const char* text);
    VXSTATUS (*reportFooter)(OBJ_Object* handle);
};

// Copies the table; NULL members select the defaults.
void FmtSetSeams(const Seams& seams);
const Seams& FmtSeams();

} // namespace vxfmt
