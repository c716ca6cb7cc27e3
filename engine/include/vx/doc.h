// Document model: page sets, documents, pages, layers and placeholders, their creators,
// the selector dispatchers, state flags and validation, and the view descriptor registry.
//
// Document objects are engine objects of class 1 (vx/obj.h) with linked headers and ids.
// Their private records are seen by no other module: everything else reads and writes
// them through numbered properties (vx/isl.h) and the selectors below.
//
// Ownership: the creators return a new object the caller owns (until it is added to a tree,
// which then holds it). DOC_CreatePage, DOC_CreateUnknown and DOC_CreateLayer take a
// reference of their own on the storage twice (source and target); the caller keeps its own
// reference. DOC_CopySubtree returns a new subtree outside any tree, owned by the caller.
// DOC_NewView returns the descriptor held by the object's view list (borrowed).
// DOC_Get's list selectors (DOC_GET_VIEW_LIST, DOC_GET_PAGE_LIST) return new lists the
// caller destroys; every other object result is borrowed.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"
#include "vx/style.h"

// Property ids of document objects and layers used across modules.
enum {
    DOC_PROP_PERMISSIONS = 27,
    DOC_PROP_CALIBRATION = 31,
    DOC_PROP_UNITS = 32,
    DOC_PROP_NAME = 100,
    DOC_PROP_LAYER_LIST = 101,
    DOC_PROP_VIEWDESC_OBJECT = 104,
    DOC_PROP_VIEWDESC_VIEW = 105,
    DOC_PROP_LAYER_KIND = 106,
    DOC_PROP_WATERMARK = 112,
    DOC_PROP_3DMODEL = 113,
    DOC_PROP_DATA_PRESENT = 114,
    DOC_PROP_EDIT_DATA = 115,
    DOC_PROP_CREATED_LAYER = 119,
    DOC_PROP_RASTER_DATA = 121,
    DOC_PROP_RASTER_HEADER = 122,
    DOC_PROP_EXTENT = 125,
    DOC_PROP_FIRST_DISPLAY = 129,
    DOC_PROP_UNDO_OBJECT = 130,
    DOC_PROP_USER_ATTRIBUTES = 131,
    DOC_PROP_FORMAT = 132,
    DOC_PROP_SAVE_FORMAT = 133,
    DOC_PROP_SAVE_NAME = 134,
    DOC_PROP_SOURCE = 135,
    DOC_PROP_TARGET = 136,
    DOC_PROP_IMPORT_SETTINGS = 137,
    DOC_PROP_SOURCE_ORIENTATION = 138,
    DOC_PROP_TARGET_ORIENTATION = 139,
    DOC_PROP_SOURCE_INFO = 140,
    DOC_PROP_TARGET_INFO = 141,
    DOC_PROP_DYNA_RESOURCE = 142,
    DOC_PROP_DYNA_LINK = 143,
    DOC_PROP_LOAD_STATE = 144,
    DOC_PROP_INITIAL_LOAD_STATE = 145,
    DOC_PROP_PAGE_INDEX = 146,
    DOC_PROP_OWNER = 148,
    DOC_PROP_THUMBNAIL = 149,
    DOC_PROP_AUTO_CREATED = 157,
    DOC_PROP_3D_DATA = 158,
    DOC_PROP_STATE = 159,
    DOC_PROP_FOUR_UP = 160,
    DOC_PROP_DETAIL_REGION = 161,
    DOC_PROP_PRINT_DISABLED = 162,
    DOC_PROP_COLOUR_TRANSFORM = 163,
    DOC_PROP_STYLES = 164,
    DOC_PROP_PEN_MAP = 169,
    DOC_PROP_BLOCK = 200,
    DOC_PROP_FILE_NAME = 26,        // set only: the file read and saved, as a path
    DOC_PROP_FIT_TO_WINDOW = 154,
    DOC_PROP_FIT_HORIZONTAL = 155,  // the placement codes used with the fit
    DOC_PROP_FIT_VERTICAL = 156,
    // Style lists 0 to 5 of the style record (DOC_PROP_STYLES).
    DOC_PROP_STYLE_LIST_0 = 165,
    DOC_PROP_STYLE_LIST_1 = 166,
    DOC_PROP_STYLE_LIST_2 = 167,
    DOC_PROP_STYLE_LIST_3 = 168,
    DOC_PROP_STYLE_LIST_4 = 170,
    DOC_PROP_STYLE_LIST_5 = 180,
};

// View property ids (ISL_GetViewProperty, ISL_SetViewProperty): the display state of a page
// or layer in one view, or its default without a view. "Toggle" ones take ISL_TOGGLE.
enum {
    DOC_VIEW_INVERT = 1,                // toggle
    DOC_VIEW_NEGATIVE = 2,              // toggle
    DOC_VIEW_ROTATION = 3,              // quarter turns, mirror as the value 4
    DOC_VIEW_MIRROR = 4,
    DOC_VIEW_SCALE = 5,                 // a double's address
    DOC_VIEW_SCALE_MODE = 6,
    DOC_VIEW_SAMPLE = 7,
    DOC_VIEW_COLOUR = 8,                // a page's raster colour, a layer's colour
    DOC_VIEW_PAGE_RECT = 9,             // 16 bytes
    DOC_VIEW_SCALE_TO_GREY = 10,        // toggle
    DOC_VIEW_VISIBLE = 11,              // a layer shown; toggle
    DOC_VIEW_HORZ_BAR = 12,             // toggle
    DOC_VIEW_VERT_BAR = 13,             // toggle
    DOC_VIEW_REFERENCE_WINDOW = 14,     // toggle
    DOC_VIEW_CHANGED = 15,              // toggle
    DOC_VIEW_ZOOM_STEP = 16,            // a float's address
    DOC_VIEW_FIXED_SCALE = 17,          // a float's address
    DOC_VIEW_ACTIVE_EDIT_LAYER = 18,
    DOC_VIEW_ACTIVE_RASTER_LAYER = 19,
    DOC_VIEW_DISPLAY_RECT = 20,         // 16 bytes
    DOC_VIEW_FIRST_DISPLAY = 21,        // toggle
    DOC_VIEW_COLOUR_MODE = 22,
    DOC_VIEW_PALETTE = 23,              // a colour map
    DOC_VIEW_MAP = 24,                  // a layer's map record
    DOC_VIEW_SCREEN_ASPECT = 25,        // a double's address
    DOC_VIEW_SHOW_ERASE_OUTLINES = 26,
    DOC_VIEW_SHOW_PASTE_OUTLINES = 27,
    DOC_VIEW_SHOW_HOTSPOTS = 28,
    DOC_VIEW_HAIRLINES = 29,
    DOC_VIEW_WIREFRAMES = 30,
    DOC_VIEW_MONOCHROME = 31,
    DOC_VIEW_SHOW_ANNOTATIONS = 32,
    DOC_VIEW_SCROLL_STEP = 33,          // a float's address
    DOC_VIEW_ROWS_AND_COLUMNS = 34,     // toggle
    DOC_VIEW_DISPLAY_PARAMS = 35,       // the display parameter record (SEL_DSP)
    DOC_VIEW_CENTRE_MODE = 36,
    DOC_VIEW_MAP_COPY = 37,             // set copies a whole map record
    DOC_VIEW_DISPLAY_PARAMS_COPY = 38,  // set only: copies a whole display parameter record
    DOC_VIEW_WORK_RECT = 39,            // 16 bytes
    DOC_VIEW_TRANSFORM = 40,
    DOC_VIEW_FILTERED = 41,             // a layer hidden by the filter; toggle
    DOC_VIEW_ANCHOR_SET = 42,           // toggle
    DOC_VIEW_CURSOR_ANCHOR = 43,        // 8 bytes
    DOC_VIEW_ANCHOR_POINT = 44,         // 8 bytes
    DOC_VIEW_DISPLAY_WIDTH = 45,
    DOC_VIEW_DISPLAY_HEIGHT = 46,
    DOC_VIEW_FIT_RECT = 47,             // 16 bytes
    DOC_VIEW_GRID_DISPLAY = 48,         // toggle
    DOC_VIEW_WATERMARK_SHOWN = 49,      // toggle
    DOC_VIEW_3D_MODE = 51,
    DOC_VIEW_3D_RECORD = 52,
    DOC_VIEW_3D_BOUNDING_BOX = 53,
    DOC_VIEW_3D_AUTO_ROTATE = 54,
    DOC_VIEW_3D_ANIMATION_STYLE = 55,
    DOC_VIEW_3D_DRAWING_STYLE = 56,
    DOC_VIEW_3D_STEP = 59,              // a float's address
    DOC_VIEW_SMOOTH_TEXT = 60,
    DOC_VIEW_SMOOTH_LINES = 61,
    DOC_VIEW_SMOOTH_IMAGES = 62,
};

// DOC_Get selectors: a query on the document model (a and b as noted).
enum {
    DOC_GET_EXTENT = 0,           // b: rectangle grown to the extent of the layers
    DOC_GET_DESCRIPTOR = 1,       // a: view; the object's view descriptor there, none created
    DOC_GET_DESCRIPTOR_VIEW = 2,  // the view that owns a view descriptor
    DOC_GET_VIEW_OF_TYPE = 3,     // a: object type; the first view of the document of that type
    DOC_GET_VIEW_LIST = 4,        // a new list of the views showing the document; caller frees it
    DOC_GET_PAGE_LIST = 5,        // a new list of the pages at and below; caller frees it
    DOC_GET_PAGE_NUMBER = 6,
    DOC_GET_PAGE_COUNT = 7,
    DOC_GET_PREV_PAGE = 8,
    DOC_GET_NEXT_PAGE = 9,
    DOC_GET_FIRST_PAGE = 10,
    DOC_GET_LAST_PAGE = 11,
    DOC_GET_PREV_LOADED = 12,
    DOC_GET_NEXT_LOADED = 13,
    DOC_GET_LAST_LOADED = 14,
    DOC_GET_FIRST_BELOW = 15,
    DOC_GET_PAGE_AT = 16,         // a: page number from 1
    DOC_GET_TREE_PAGE_AT = 17,    // a: page number in the whole tree, no loading
    DOC_GET_BEFORE_DELETED = 18,  // the last child before the first deleted one
    DOC_GET_KIND_NAME = 19,       // b: text buffer for the layer kind's name
};

// DOC_Set selectors: a change to the document model.
enum {
    DOC_SET_CLIP_EXTENT = 0,
    DOC_SET_MAPS = 1,
    DOC_SET_DEFAULT_COLOUR = 2,
    DOC_SET_CLEAR_MODIFIED = 3,         // a: view or NULL
    DOC_SET_KEEP_ONLY_DELETED = 4,      // a: view or NULL; clears every state bit but deleted
    DOC_SET_MODIFIED = 5,               // sets modified and changed
    DOC_SET_DELETED = 6,
    DOC_SET_NEW = 7,
    DOC_SET_CLEAR_NEW = 8,
    DOC_SET_CLEAR_DELETED = 9,
    DOC_SET_COLOUR_OVERRIDE = 10,       // the layer's default display colour
    DOC_SET_3D_MAPS = 11,
    DOC_SET_DETAIL_LEVEL = 12,
    DOC_SET_DETAIL_REGION = 13,
};

// State word (property 159).
enum {
    DOC_STATE_MODIFIED = 0x1,
    DOC_STATE_CHANGED = 0x2,
    DOC_STATE_DELETED = 0x4,
    DOC_STATE_NEW = 0x8,
};

// Load states (property 144).
enum {
    DOC_LOADED = 1,
    DOC_ON_FILE = 2,
};

// Layer kinds (property 106).
enum {
    DOC_LAYER_RASTER = 1,
    DOC_LAYER_DYNAMIC = 12,
};

// Permission mask (property 27).
enum {
    DOC_PERM_READ = 0x1,
    DOC_PERM_WRITE = 0x2,
    DOC_PERM_CREATE = 0x4,
    DOC_PERM_MODIFY = 0x8,
    DOC_PERM_DELETE = 0x10,
    DOC_PERM_PRINT = 0x20,
    DOC_PERM_VISIBILITY = 0x40,
    DOC_PERM_STATIC = 0x80,
    DOC_PERM_USER1 = 0x100,
    DOC_PERM_USER2 = 0x200,
};

// The style tables of a root (property 164): nine style lists, then two words.
typedef struct DOC_StyleRecord {
    STYLE_List* lists[9];
    int32_t words[2];
} DOC_StyleRecord;

// The detail-level record of a raster layer of a detail format (property 161); the layer
// owns it, and a set copies the record in.
typedef struct DOC_DetailLevel {
    int16_t baseLevel;     // level the region was first measured at
    int16_t currentLevel;  // level now shown
    int32_t active;        // 1 while a region is held
    int16_t savedBase;     // current level when the first region was kept; -1 none
    int16_t reserved0;
    int32_t x, y, width, height;  // shown part at the current level; -1 none
    int16_t regionLevel;   // level of the saved region; -1 none
    int16_t reserved1;
    int32_t savedX, savedY, savedWidth, savedHeight;
    int32_t reserved2;
} DOC_DetailLevel;

// VDS_Func selectors: the display state of a page in a view.
enum {
    VDS_WORK_RECT = 0,       // work rectangle from the visible layers
    VDS_COLOUR_MODE = 1,     // colour mode follows the invert switch
    VDS_PAGE_RECT = 2,       // page rectangle from the visible layers
    VDS_PLACE = 3,           // centre the page rectangle, place every layer
    VDS_DISPLAY_SIZE = 4,    // argument: int32_t[2] width and height
    VDS_MOVE = 5,            // argument: int32_t[2] dx and dy
    VDS_PLACE_LAYER = 6,     // object a layer; argument: MPL_Rect in page coordinates
    VDS_CENTRE = 7,          // centre point from the page rectangle
    VDS_COPY_DISPLAY = 8,    // argument: another view
    VDS_COPY_VISIBILITY = 9, // argument: another view
};

// Called for every page and placeholder; the third argument is the address of data.
typedef void (*DOC_PageProc)(OBJ_Object* page, void* data, void** dataAddress);

// The value that means "no colour override".
#define DOC_NO_OVERRIDE 0x8000000

VX_BEGIN_DECLS

// Creators. Names longer than 80 characters are cut; NULL or empty names get a new title.
VX_EXPORT OBJ_Object* DOC_CreateNewSet(const char* name);
VX_EXPORT OBJ_Object* DOC_CreateNewDocument(const char* name);
VX_EXPORT OBJ_Object* DOC_CreateNewPage(void);
VX_EXPORT OBJ_Object* DOC_CreatePage(const char* name, OBJ_Object* storage, int32_t loadState,
                                     int16_t pageIndex);
VX_EXPORT OBJ_Object* DOC_CreateUnknown(const char* name, OBJ_Object* storage, int32_t loadState);
VX_EXPORT OBJ_Object* DOC_CreateLayer(const char* name, OBJ_Object* storage, int32_t loadState,
                                      int16_t pageIndex, int32_t kind, int32_t permissionChoice);
VX_EXPORT OBJ_Object* DOC_CreateNewLayer(int32_t kind, int32_t permissionChoice);
VX_EXPORT OBJ_Object* DOC_CreateParent(OBJ_Object* objectOrList);
VX_EXPORT VXSTATUS DOC_ChangeDocumentType(OBJ_Object* object, int32_t type);
VX_EXPORT VXSTATUS DOC_MergeChildren(OBJ_Object* target, OBJ_Object* source);
VX_EXPORT int32_t DOC_SetDefaultColourOverride(OBJ_Object* object);

// Selector dispatchers; selectors out of range give 0.
VX_EXPORT VXLPARAM DOC_Get(OBJ_Object* object, int32_t selector, VXLPARAM a, VXLPARAM b);
VX_EXPORT VXLPARAM DOC_Set(OBJ_Object* object, int32_t selector, VXLPARAM a, VXLPARAM b);
VX_EXPORT VXLPARAM DOC_Validate(OBJ_Object* object, int32_t selector, VXLPARAM a, VXLPARAM b);

// Copies the permission word, the extent and the default view state of a template layer.
VX_EXPORT VXSTATUS DOC_SetNewLayerPerms(OBJ_Object* layer, OBJ_Object* templateLayer);
// A copy of a page or document subtree outside any tree, or NULL.
VX_EXPORT OBJ_Object* DOC_CopySubtree(OBJ_Object* object);
// A new layer standing for the same content: content and raster header shared (a reference
// added to each), its own copy of the colour map; NULL when none could be made.
VX_EXPORT OBJ_Object* DOC_CopyLayerObject(OBJ_Object* layer);

// View descriptors: the descriptor of (view, object), made on first use. A NULL view is
// the object's default state.
VX_EXPORT OBJ_Object* DOC_NewView(OBJ_Object* view, OBJ_Object* object);
// Removes a page's or layer's descriptors in every window (and its default one when
// asked), or every descriptor of a window object.
VX_EXPORT VXSTATUS DOC_DestroyViewDescriptors(OBJ_Object* object, int32_t withDefault);
// Destroy hook of view descriptors.
VX_EXPORT VXSTATUS DOC_DestroyViewResources(OBJ_Object* descriptor);

// Copies the display state of an object's subtree from one view to another (NULL: the
// default state); gives a resized window's pages their new display rectangle.
VX_EXPORT VXSTATUS DOC_CopyViews(OBJ_Object* object, OBJ_Object* fromView, OBJ_Object* toView);
VX_EXPORT int32_t DOC_ResizeViews(OBJ_Object* window);
// Attaches a pen-map table to a root document (one added reference); -1 for other objects.
VX_EXPORT VXSTATUS DOC_AttachPenMappingTable(OBJ_Object* document, OBJ_Object* table);
// Marks the pens of the document's vector layers in a table of 256 words (1,024 bytes).
VX_EXPORT VXSTATUS DOC_EnumeratePens(OBJ_Object* document, uint32_t* table, int32_t* found);

// Page walks: calls proc for every page and placeholder at and below the object and its
// following siblings, depth first; the number of calls.
VX_EXPORT int32_t DOC_EnumeratePages(OBJ_Object* object, DOC_PageProc proc, void* data);
// Map services of a page in a view: 1 for selectors 0 to 9, else 0.
VX_EXPORT VXLPARAM VDS_Func(OBJ_Object* view, int32_t selector, OBJ_Object* object, VXLPARAM argument);

// Detail levels of the detail raster formats.
VX_EXPORT VXSTATUS DOC_UpdateDetailRegion(OBJ_Object* view, OBJ_Object* page);
VX_EXPORT VXSTATUS DOC_ApplyDetailLevel(OBJ_Object* view, OBJ_Object* page);
VX_EXPORT VXSTATUS DOC_ResetDetailLevel(OBJ_Object* view, OBJ_Object* page);
VX_EXPORT VXSTATUS DOC_ChangeDetailLevel(OBJ_Object* page);

// Palettes of pages and layers in a view (kept as view property 23) and their release;
// flags: 0x10 the page's, 1 raster layers, 2 kind 10, 8 vector layers.
VX_EXPORT void* DOC_CreatePalette(OBJ_Object* view, OBJ_Object* object);
VX_EXPORT VXSTATUS DOC_DestroyPagePalettes(OBJ_Object* view, OBJ_Object* page, int32_t flags);
// Watermarks: builds those of every page at or below the object; throws away every one.
VX_EXPORT VXSTATUS DOC_CreateWatermarks(OBJ_Object* object);
VX_EXPORT void DOC_UpdateAllWatermarks(void);

// Opening files: the tree of a storage (or an object list of trees for an object list of
// storages), its contents read on first access.
VX_EXPORT OBJ_Object* DOC_CreateDocumentObj(OBJ_Object* reuse, const char* name, OBJ_Object* storage,
                                            int32_t flag);
// A fully loaded document of bytes in memory, named "Memory data"; NULL when they cannot be read.
VX_EXPORT OBJ_Object* DOC_LoadDocumentObjFromMemory(const void* bytes, int32_t count);
// A raster layer, placed last on the page, of the device-independent bitmap in a global
// memory block (40-byte header, colour table, rows; 1, 8 or 24 bits) at the given
// resolution; NULL when the block holds no such bitmap. The block stays the caller's.
VX_EXPORT OBJ_Object* DOC_CreateRasterLayerFromDIB(OBJ_Object* page, VXHANDLE block, int32_t xres, int32_t yres);
// -1 when the memory limit forbids opening a file of that status (open handle, format).
VX_EXPORT int32_t DOC_OpenMemCheck(OBJ_Object* object, OBJ_Object* handle, int32_t format,
                                   struct FLR_StatusRecord* status);
// Demand loading: an object's own data, a whole page, a layer's content.
VX_EXPORT VXSTATUS DOC_LoadObject(OBJ_Object* object);
VX_EXPORT VXSTATUS DOC_LoadAllData(OBJ_Object* object);
VX_EXPORT VXSTATUS DOC_LoadLayerData(OBJ_Object* layer);
VX_EXPORT VXSTATUS DOC_LoadComponents(OBJ_Object* page);
// Gives an object's contents back when it is still on file; -1 when it cannot be.
VX_EXPORT VXSTATUS DOC_UnloadObject(OBJ_Object* object);
// Loads unknown placeholders and gives the first page below (NULL when none).
VX_EXPORT VXSTATUS DOC_ResolveUnknown(OBJ_Object* object, OBJ_Object** page);
VX_EXPORT int32_t DOC_CountUndeletedChildren(OBJ_Object* object);
// Light objects (selectors 0 to 5): snapshots of what a save changes, restored after it.
VX_EXPORT VXLPARAM DOCLT_Func(OBJ_Object* object, int32_t selector, VXLPARAM value, VXLPARAM other);
// Locations (selectors 0 to 5): symbolic folders turned into files by a registered resolver.
VX_EXPORT VXLPARAM ACL_Func(VXLPARAM first, int32_t selector, VXLPARAM third, VXLPARAM fourth);
VX_EXPORT int32_t ACL_ResolveLocation(OBJ_Object* object, OBJ_Object* attributes, int32_t flag);
// A resolver entry of a library, found by its ordinal: fills the 516-byte result with the
// file the symbolic folder stands for; 0 on success.
typedef int32_t (*ACL_ResolverEntry)(int32_t location, const char* symbolic, char* result,
                                     OBJ_Object* attributes, int32_t flag);
// Makes the pages an index file lists (open handle of the file) under a document.
VX_EXPORT VXSTATUS DOC_LoadIndexFile(OBJ_Object* document, OBJ_Object* handle);
// Native documents: a document or page-set list, the native file or an index file read
// into a tree whose entries load on demand. A list naming its own file or that of a list
// above it fails with -4099.
VX_EXPORT VXSTATUS DOC_LoadNativeDocument(const struct FLR_FileSpec* spec, OBJ_Object** object, int32_t format);
VX_EXPORT VXSTATUS DOC_LoadDasFile(OBJ_Object* object);
VX_EXPORT VXSTATUS DOC_LoadDasObject(OBJ_Object* object);

// Registers the document model's hooks with the object tree; done by every creator and
// by the engine start-up. Safe to call again.
VX_EXPORT void DOC_InstallObjectHooks(void);

VX_END_DECLS
