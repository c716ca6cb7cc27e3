// Calls into modules that are not part of the engine yet. Each such module has one record
// of function pointers here; until the module exists each member holds a stand-in that
// answers as an absent module would. The module fills its record once, from its own open,
// with vx::later::Set; tests set members the same way and put the stand-ins back with
// vx::later::Reset. Plug-ins are never reached from here: they go through the stub table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/obj.h"
#include "vx/types.h"

struct FLR_FileSpec;
struct COM_GUI;
struct SEL_DSP;

// Element and map records, as the element library and the maps define them.
struct EEL_OBJECT;
struct EEL_TEMPSTYLES;
struct EEL_MATCH;
struct EEL_PARMS;
struct MPL_Map;
struct EEL_CRITERION;
struct EEL_ENUMCTX;
struct MPL_Rect;
struct MPL_Point;

namespace vx::later {

// Filled by the views (engine/core/views/, VIW_). The command table (CSL_, CSU_) is built and
// called directly.
struct Views {
    // Window object properties (types 384, 385, 386, 390).
    VXLPARAM (*windowGet)(OBJ_Object* window, int32_t id);  // document windows: VIW_GetProperty;
                                                            // print windows: the printing plug-in; else 0
    VXSTATUS (*windowSet)(OBJ_Object* window, int32_t id, VXLPARAM value);  // document windows:
                                                                            // VIW_SetProperty; else -1
    // Whether the active window's current view shows a 3D layer natively.
    int32_t (*shows3DNatively)(OBJ_Object* layer);                       // 0
    // The run-time word that records a started vector renderer.
    int32_t* (*vectorRendererFlag)();                                    // NULL
    // The screen in pixels, a text's width on a device context, the frame window's end.
    void (*screenSize)(int32_t* width, int32_t* height);                 // 1024 x 768
    int32_t (*measureText)(VXHANDLE dc, const char* text, int32_t length);  // 0
    void (*destroyFrameWindow)();                                        // nothing
    // A document window's current tool, and setting it.
    int32_t (*currentTool)(OBJ_Object* docwin);                   // VIW_GetCurrentTool
    int32_t (*setDocwinTool)(OBJ_Object* docwin, int32_t tool);   // CSL_SetDocwinTool on its page
    // Whether a page is shown in 3D.
    int32_t (*is3D)(OBJ_Object* page);  // 0
    // Keeps a floating window on the screen.
    void (*checkWinCoords)(int32_t* x, int32_t* y, int32_t* width, int32_t* height);  // unchanged
    // The window data the page renderer reads and writes (RNDR_Window, raster/render/rndr.h):
    // the document, reference and detail windows' own records.
    void* (*renderWindow)(OBJ_Object* window);
    // The view command that changes a detail-format page's level (CSL_ChangeDetailLevel).
    int32_t (*changeDetailLevel)(OBJ_Object* view, OBJ_Object* page, int32_t code);  // 0
};

// Filled by the font library (engine/core/fonts/, FNT_).
struct Fonts {
    // Font remap tables (opaque) and script names: without them there is no remap table,
    // and every font name has character set 1 and no script name.
    void* (*remapCreate)();                                               // NULL
    void (*remapCopy)(void* to, const void* from);                        // nothing
    void (*remapClear)(void* table);                                      // nothing
    void (*remapDefine)(void* table, const CFG_FontRemap* entry);         // nothing
    const CFG_FontRemap* (*remapQuery)(const void* table, int32_t index);  // NULL
    void (*remapDestroy)(void* table);                                    // nothing
    void (*charsetFromName)(uint8_t* charset, const char* name);          // unchanged
    const char* (*scriptName)(uint8_t charset);                           // NULL
};

// Filled by the edit element library (VX2_EEL, EEL_, EGF_).
struct Elements {
    // Makes a layer's vector data (type 460) and attaches it as property 115.
    OBJ_Object* (*createEditData)(OBJ_Object* layer);  // an empty counted object of that type
    VXLPARAM (*cadLayerGet)(OBJ_Object* object, int32_t id);                // 0
    VXSTATUS (*cadLayerSet)(OBJ_Object* object, int32_t id, VXLPARAM value);  // -1
    // The CAD layer list of a layer (property 101).
    OBJ_Object* (*cadLayers)(OBJ_Object* layer);  // NULL
    // Calls back for every element of a layer's edit data.
    void (*enumerateElements)(OBJ_Object* layer, void (*proc)(void* element, void* user), void* user);
    // Whether an element of the layer matches the bookmark criteria.
    int32_t (*hasBookmark)(OBJ_Object* layer, VXLPARAM value);  // 0
    void (*registerClipboardFormat)();
    // Validators of settings values: each gives a valid value for an invalid one.
    CFG_Measure (*validateMeas)(CFG_Measure);   // the value kept
    uint32_t (*validateRGB)(uint32_t);          // the value kept
    int32_t (*validateLStyle)(int32_t);         // the value kept (and so on)
    int32_t (*validateROP)(int32_t);
    int32_t (*validateCap)(int32_t);
    int32_t (*validateJoin)(int32_t);
    int32_t (*validateFStyle)(int32_t);
    int32_t (*validateHatchStyle)(int32_t);
    int32_t (*validateAreaTool)(int32_t);
    int32_t (*validateFace)(int32_t);
    int32_t (*validateJust)(int32_t);
    int32_t (*validateOrtho)(int32_t);
    int32_t (*validateDim)(int32_t);
    void (*validateFont)(char* name);          // the name kept
    // Dash tables; without the library no dash table is built.
    CFG_DashRecord* (*createDash)();                                      // NULL
    CFG_DashRecord* (*copyDash)(const CFG_DashRecord*);                   // NULL
    void (*appendDash)(CFG_DashRecord* table, CFG_DashRecord* record);    // nothing
    CFG_DashRecord* (*dashByName)(CFG_DashRecord* table, const char* name);  // NULL
    void (*destroyDashTable)(CFG_DashRecord* table);                      // nothing
    // Hatch tables (opaque); without them the hatch table stays NULL.
    void (*addHatch)(void** table, const CFG_HatchLine* line);                 // nothing
    void* (*getHatch)(void* table, const char* name, int32_t style);            // NULL
    int32_t (*removeHatchFamilies)(void* table, const char* name, int32_t style);  // -1
    void (*destroyHatchTable)(void* table);                                     // nothing
    // Points along a curve through n control points (x, y pairs), in a block the caller
    // frees with RMM_Free; NULL when more than 20,000 points would be needed.
    int32_t* (*discretizeCurve)(const int32_t* points, int32_t n, int32_t zero, int32_t closed,
                                int32_t* count);  // a cubic Bezier of four points, else NULL
    // Selects a solid pen and brush of the width and colours into a device context; the
    // state to give back to resetMode, which selects the old ones and deletes the new.
    VXLPARAM (*setFillMode)(VXHANDLE dc, void* options, int32_t width, uint32_t pen, uint32_t brush,
                            int32_t penStyle, int32_t penSolid, int32_t brushStyle,
                            int32_t brushSolid, void* display);  // plain GDI objects
    void (*resetMode)(VXHANDLE dc, void* options, VXLPARAM saved);
    // Page rendering: an edit layer drawn onto the record's context, the frame's fill and the
    // outline's pen (mode records for resetModeGui), and the print options' annotation states.
    void (*drawLayer)(COM_GUI* gui, OBJ_Object* window, OBJ_Object* layer, SEL_DSP* display);  // nothing
    void* (*fillModeGui)(COM_GUI* gui, int32_t width, uint32_t lineColour, uint32_t fillColour,
                         const SEL_DSP* display);  // a plain pen and brush
    void* (*outlineModeGui)(COM_GUI* gui, int32_t width, uint32_t colour, uint32_t rop,
                            const SEL_DSP* display);  // a plain pen, the null brush
    void (*resetModeGui)(COM_GUI* gui, void* mode);
    int32_t (*overrideAnnotationStates)(OBJ_Object* layer, uint32_t state);  // 0
    // Elements the raster engine makes, hands on and frees (its paste conversions).
    struct EEL_OBJECT* (*allocObject)(uint32_t type);                                   // NULL
    struct EEL_OBJECT* (*putObject)(struct EEL_OBJECT* group, struct EEL_OBJECT* element,
                                    const struct MPL_Map* map);                         // NULL
    int32_t (*destroyObject)(struct EEL_OBJECT* element);                               // -1
    // Display state of vector layers: whether a layer holds elements, their enclosing
    // rectangle through a layer's view descriptor, the pens they use (a 256-word table),
    // and moving them all.
    int32_t (*objectsPresent)(OBJ_Object* layer);                        // 0
    int32_t (*elementMer)(OBJ_Object* viewDescriptor, int32_t* rect);    // -1
    int32_t (*enumeratePens)(OBJ_Object* layer, uint32_t* table);       // -1
    void (*moveElements)(OBJ_Object* layer, int32_t dx, int32_t dy);     // nothing
    // Element walks and group upkeep for the engine layer's element calls (hotspots and
    // the vector object walk). A find's result is a NULL-ended block the caller frees.
    struct EEL_OBJECT** (*findObjects)(OBJ_Object* layer, const struct EEL_CRITERION* criteria,
                                       struct EEL_OBJECT* list, uint32_t filter);            // NULL
    int32_t (*enumerateObject)(void* first, struct EEL_OBJECT* element, uint32_t filter,
                               int32_t (*proc)(void*, struct EEL_OBJECT*, VXLPARAM, struct EEL_ENUMCTX*),
                               VXLPARAM user);                                               // -1
    void (*appendObject)(struct EEL_OBJECT* container, struct EEL_OBJECT* element);          // nothing
    int32_t (*deleteObject)(struct EEL_OBJECT* element);                                     // -1
    void (*setGroupFlags)(struct EEL_OBJECT* group, uint32_t mask);                          // nothing
    int32_t (*objectMer)(struct EEL_OBJECT* element, struct MPL_Rect* out, const struct MPL_Map* map);  // -1
    int32_t (*calcObjectMer)(const struct MPL_Map* map, struct EEL_OBJECT* element);         // -1
    int32_t (*storeObject)(struct EEL_OBJECT* container, struct EEL_OBJECT* element,
                           const struct MPL_Map* map);                                       // -1
    int32_t (*addUndoItem)(OBJ_Object* layer, uint32_t action, struct EEL_OBJECT* element,
                           void* position);                                                  // -1
    // The bitmap selected into src copied onto dest except where it has the transparent colour.
    int32_t (*drawTransparentBitmap)(VXHANDLE dest, VXHANDLE src, int32_t x, int32_t y, int32_t width,
                                     int32_t height, const struct SEL_DSP* display,
                                     uint32_t transparent);  // 0, nothing drawn
    // An element its caller changed in place (flags, points): the library's finds see it.
    void (*elementChanged)(struct EEL_OBJECT* element);  // nothing
    // The temporary style list a native document write gathers its styles in (the ninth
    // list is the embedded font list, the tenth the parameter tables' list).
    struct EEL_TEMPSTYLES* (*createTempStyles)();             // NULL: no font list, no tables
    int32_t (*destroyTempStyles)(struct EEL_TEMPSTYLES* list);  // 0
    // The document's text search: the text elements of a layer's tree searched, a match's
    // characters replaced and its area worked out again, the match inverted on a context,
    // and a view's blink timer started and stopped.
    int32_t (*searchText)(OBJ_Object* layer, struct EEL_OBJECT* list, const char* pattern, uint32_t options,
                          void (*found)(VXLPARAM user, struct EEL_MATCH* match), VXLPARAM user);  // -1
    void (*replaceText)(struct EEL_MATCH* match, const char* text, int32_t length,
                        const struct MPL_Map* map);                                  // nothing
    void (*calcMatchArea)(struct EEL_MATCH* match, const struct MPL_Map* map);     // nothing
    void (*drawMatch)(COM_GUI* gui, struct SEL_DSP* display, const struct MPL_Map* map,
                      const struct EEL_MATCH* match, uint32_t colour);                // nothing
    int32_t (*startTimer)(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page, uint32_t id);  // -1
    int32_t (*killTimer)(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page);               // 0
    // An element and its members scaled about a point in extended work units (the layer's
    // consolidation into another of other resolutions).
    void (*scaleObjectPels)(OBJ_Object* layer, struct EEL_OBJECT* element, const struct MPL_Point* origin, double sx,
                            double sy);  // nothing
    // A layer's elements scaled about a point (extended work units) and turned about one
    // (tenths of a degree).
    void (*scaleElements)(OBJ_Object* layer, int32_t x, int32_t y, double sx, double sy);  // nothing
    void (*rotateElements)(OBJ_Object* layer, int32_t x, int32_t y, int32_t angle);        // nothing
    // Object attributes: one element's kind mask, and the selection's count, kind mask and
    // attribute record, gathered and applied (the record is as large as the defaults).
    uint64_t (*evaluateObject)(struct EEL_OBJECT* element, uint32_t flags);           // 0
    int32_t (*countSelected)(OBJ_Object* layer);                                        // 0
    uint64_t (*evaluateSelected)(OBJ_Object* layer, uint32_t flags);                    // 0
    int32_t (*getSelectedParms)(OBJ_Object* layer, struct EEL_PARMS* record);          // 0, untouched
    int32_t (*setSelectedParms)(OBJ_Object* layer, const struct EEL_PARMS* record);    // -1
    // The engine's name of a colour (0x00BBGGRR).
    const char* (*colourName)(uint32_t colour);  // NULL
};

// Filled by the resource library (RES_OpenLib, RES_CloseLib).
struct Resources {
    VXSTATUS (*openLib)();  // 0
    void (*closeLib)();
};

// Filled by the engine API (VX2_api): format numbers of the API.
struct EngineApi {
    int32_t (*formatToApi)(int32_t id);     // the id itself
    int32_t (*formatFromApi)(int32_t api);  // the number itself
    // Asks a client process where a referenced file is.
    int32_t (*queryResolveXref)(int32_t format, int32_t reserved, const FLR_FileSpec* referencing,
                                const char* name, FLR_FileSpec* answer);  // -1
    // Clients' interest in commands and notifications.
    int32_t (*handleMenuIntercept)(void* gui, int32_t command);  // 0: no client intercepts
    int32_t (*notifyRequired)(int32_t notification);             // 0: nothing registered
    int32_t (*menuNotifyRequired)(int32_t command);              // 0
    int32_t (*translateCommandToApi)(int32_t command);           // 0: no API id
    // Tells clients that a layer or page could not be read, or a storage not opened (kind 2:
    // while opening a document).
    void (*notifyLoadObjectFailed)(OBJ_Object* object);                               // nothing
    void (*notifyLoadStorageFailed)(OBJ_Object* storage, const char* name, int32_t kind);  // nothing
    // Asks the client that owns a location for the file a symbolic folder stands for (516-byte
    // result); and tells clients that an interface call failed (code, text).
    int32_t (*queryResolveName)(int32_t location, OBJ_Object* attributes, const char* symbolic,
                                char* result);                                          // -1
    void (*notifyAPIInUse)(int32_t code, const char* text);                             // nothing
    // A client's say on closing a document window (the query, then the close request): a
    // zero result with a zero answer vetoes.
    int32_t (*queryCloseDocwin)(OBJ_Object* docwin, int32_t* answer);          // -1: no client
    int32_t (*notifyCloseDocwinRequest)(OBJ_Object* docwin, int32_t* answer);  // -1
    // Document window notices: 1 new, 2 closed, 3 changed (value 1 active, 0 not), 4 checked in.
    void (*notifyDocwin)(int32_t notice, OBJ_Object* docwin, int32_t value);    // nothing
    // Mouse, scroll and zoom notices of a document window (click codes 2025 to 2031).
    void (*notifyMouseClick)(OBJ_Object* docwin, int32_t code, int32_t x, int32_t y);  // nothing
    void (*notifyMouseMove)(OBJ_Object* docwin, int32_t x, int32_t y);                 // nothing
    void (*notifyScroll)(OBJ_Object* docwin);                                          // nothing
    void (*notifyZoom)(OBJ_Object* docwin);                                            // nothing
    // Tells clients that a region was saved for recognition (the file's full name).
    void (*notifyOCRRegion)(const char* file);                                   // nothing
    // Tells clients that every window was closed.
    void (*notifyCloseAll)();                                                    // nothing
    // Tells clients of a new page, a change of page and a new layer in a document window.
    void (*notifyNewPage)(OBJ_Object* docwin, OBJ_Object* page);                    // nothing
    void (*notifyChangePage)(OBJ_Object* docwin);                                   // nothing
    void (*notifyNewLayer)(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer);  // nothing
    // Tells clients that a layer leaves a page (docwin NULL when the page has no views).
    void (*notifyDeleteLayer)(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer);  // nothing
    // The engine API's own reports written into a report storage (replace 1 starts the file
    // anew): its DDE command table, that table's integrity check, its C function table and
    // its error messages; 0 written.
    int32_t (*writeDDECommandReport)(OBJ_Object* storage, int32_t replace);        // -1: no tables
    int32_t (*checkDDETableIntegrity)(OBJ_Object* storage, int32_t replace);       // -1
    int32_t (*writeCAPIFunctionReport)(OBJ_Object* storage, int32_t replace);      // -1
    int32_t (*writeApiErrorMessagesReport)(OBJ_Object* storage, int32_t replace);  // -1
    // Page deletion from the dialogs: a client's interception flag of an operation (1: page
    // deletion), the deletion notice and the notice that only hands the request to the
    // intercepting client (docwin NULL when the page has no window).
    int32_t (*operationInterceptRequired)(int32_t operation);                    // 0
    int32_t (*notifyDeletePage)(OBJ_Object* docwin, OBJ_Object* page);          // 0: nothing
    int32_t (*notifyPageDeleteIntercept)(OBJ_Object* docwin, OBJ_Object* page); // 0: nothing
};

// The records in force.
struct Modules {
    Views views;
    Fonts fonts;
    Elements elements;
    Resources resources;
    EngineApi api;
};
const Modules& Get();
const Modules& StandIns();
// Whether a module has filled a member (it no longer holds the stand-in).
#define VX_LATER_FILLED(record, member) \
    (::vx::later::Get().record.member != ::vx::later::StandIns().record.member)

// Copies a record in; NULL members keep the stand-in.
void Set(const Views& record);
void Set(const Fonts& record);
void Set(const Elements& record);
void Set(const Resources& record);
void Set(const EngineApi& record);
// Every record back to its stand-ins.
void Reset();

} // namespace vx::later

// The element library is a library of its own: it fills its record through this C entry,
// since the core exports no C++ names.
extern "C" VX_EXPORT void IMH_SetElementsModule(const vx::later::Elements* record);
// The element record in force, so a caller outside the core can change one member of it.
extern "C" VX_EXPORT const vx::later::Elements* IMH_GetElementsModule(void);
// The engine API library fills its record the same way; NULL gives the stand-ins back.
extern "C" VX_EXPORT void IMH_SetEngineApiModule(const vx::later::EngineApi* record);
// The record in force, for the plug-ins that call the engine API's notices (the dialogs).
extern "C" VX_EXPORT const vx::later::EngineApi* IMH_GetEngineApiModule(void);
