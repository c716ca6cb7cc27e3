// Private records of document objects and layers, and the helpers the document modules
// share.
#pragma once

#include "vx/doc.h"
#include "vx/obj.h"
#include "vx/efl_import.h"

#include <cstddef>
#include <cstdint>

namespace vx::doc {

// The command table's calls the document model makes (CSL_CheckCommandEnabling and
// CSL_APIOverrideCommandEnabling); tests replace them to watch the queries.
struct CommandCalls {
    int32_t (*check)(OBJ_Object* window, OBJ_Object* view, int32_t command, int32_t query);
    int32_t (*override)(int32_t command, int32_t what, int32_t on);
};
CommandCalls& Commands();

// The View settings fields the document model starts display state from.
struct ViewDefaults {
    int32_t invert, negative, sample, mirror, rotation; // rotation in degrees
    int32_t scaleMode, centreMode;
    double scale;
    uint32_t rastColour;
    int32_t scaleToGrey, rowsAndColumns, mode3D;
};
// The View settings (category 2) as they stand now.
ViewDefaults ViewSettings();

constexpr int kNameSize = 84;
constexpr int kNameMax = 80;
constexpr size_t kCalibrationSize = 88;
constexpr size_t kUnitsSize = 12;
// Three pointer-wide words: the third links a DS2 layer to its document's tables.
constexpr size_t kLayerBlockSize = 3 * sizeof(void*);
// Where the link to the document's tables lies in a page's or layer's property 200 record.
constexpr size_t kTablesLinkAt = 2 * sizeof(void*);
constexpr int kIndexRecordWords = 13;

// Placeholders, page sets, documents and pages (types 65 to 68).
struct DocRecord {
    char name[kNameSize];             // 100
    int32_t loadState;                // 144
    int32_t initialLoadState;         // 145
    int16_t pageIndex;                // 146
    int32_t firstDisplay;             // 129
    OBJ_Object* undoObject;           // 130
    OBJ_Object* userAttributes;       // 131
    uint16_t state;                   // 159
    OBJ_Object* dynaResource;         // 142
    void* importSettings;             // 137, owned block
    VXLPARAM data3D;                  // 158, a storage: pointer-wide
    int32_t words[3];
    uint32_t flags;                   // permission and page flag bits
    OBJ_Object* watermark;            // 112
    uint8_t calibration[kCalibrationSize]; // 31
    uint8_t units[kUnitsSize];        // 32
    void* thumbnail;                  // 149, owned bitmap
    OBJ_Object* source;               // 135
    OBJ_Object* target;               // 136
    int32_t format;                   // 132
    int32_t saveFormat;               // 133
    char* saveName;                   // 134
    VXLPARAM owner;                   // 148
    int32_t word1;
    int32_t fourUp;                   // 160
    int32_t printDisabled;            // 162
    void* colourTransform;            // 163
    DOC_StyleRecord* styles;          // 164
    OBJ_Object* penMap;               // 169
    int32_t word2;
};

// A vector object id block (a counted array of these per layer).
struct IdBlock {
    int32_t base;
    void** slots;  // 2,048 element pointers
    int32_t free;
};
constexpr int32_t kIdBlockSlots = 2048;

// Layers (type 69).
struct LayerRecord {
    int32_t kind;                     // 106
    char name[kNameSize];             // 100
    int32_t extent[4];                // 125: x1, x2, y1, y2
    uint32_t flags;                   // permission and layer flag bits (27)
    int32_t loadState;                // 144
    int32_t initialLoadState;         // 145
    int16_t pageIndex;                // 146
    OBJ_Object* header;               // 122
    OBJ_Object* content;              // 115, 121, 143
    void* colourMap;                  // the default palette
    OBJ_Object* userAttributes;       // 131
    uint8_t block[kLayerBlockSize];   // 200
    int32_t words[4];
    int32_t dataPresent;              // 114
    int32_t autoCreated;              // 157
    int32_t createdLayer;             // 119
    int32_t fit;                      // 154
    int32_t fitH, fitV;               // 155, 156
    uint16_t state;                   // 159
    OBJ_Object* source;               // 135
    OBJ_Object* target;               // 136
    int32_t sourceOrientation;        // 138
    int32_t targetOrientation;        // 139
    int32_t format;                   // 132
    int32_t saveFormat;               // 133
    char* sourceInfo;                 // 140
    char* targetInfo;                 // 141
    char* saveName;                   // 134
    IdBlock* ids;                     // counted array
    OBJ_Object* savedLink;
    int32_t* indexRecord;             // 161, 13 words
    int32_t tiffAnnotation;           // made from the annotations of a TIFF
    void* model3D;                    // 113: the 3D library's model of the layer, the library's own
    void* pendingImport;              // import settings for the page at the next load, owned
};

inline int typeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : 0; }
inline int classOf(OBJ_Object* o) { return o ? OBJ_GetClassTrace(o, VX_HERE) : -1; }
inline bool isDocType(int t) { return t >= OBJ_TYPE_UNKNOWN && t <= OBJ_TYPE_PAGE; }
inline bool isDoc(OBJ_Object* o) { return isDocType(typeOf(o)); }
inline bool isLayer(OBJ_Object* o) { return typeOf(o) == OBJ_TYPE_LAYER; }
inline bool isPage(OBJ_Object* o) { return typeOf(o) == OBJ_TYPE_PAGE; }

// The private records; NULL for objects of another type.
DocRecord* docRec(OBJ_Object* o);
LayerRecord* layerRec(OBJ_Object* o);

// Installs the object hooks once.
void ensureHooks();

// Releases one reference of an object held in a field (NULL allowed).
void release(OBJ_Object* o);

// Copies at most 80 characters of a name into an 84-byte field, always terminated.
void setName(char* field, const char* name);

// A fresh named copy of a text, NULL for NULL or empty.
char* copyText(const char* text);

// Dynamic resources: the first and next page of a document that holds one, a layer's
// page reference, its content through it (with the plug-in's load status), and unloading.
VXSTATUS dynaFirstPage(OBJ_Object* doc);
VXSTATUS dynaNextPage(OBJ_Object* page);
VXSTATUS dynaAttachLayer(OBJ_Object* layer);
OBJ_Object* dynaContent(OBJ_Object* layer, OBJ_Object* link, VXSTATUS* status);
VXSTATUS dynaUnloadPage(OBJ_Object* link);

// Tree navigation without loading.
OBJ_Object* firstChild(OBJ_Object* o);
OBJ_Object* nextSibling(OBJ_Object* o);
OBJ_Object* parentOf(OBJ_Object* o);

// The pages at or below an object that are in memory, in depth-first order; each call
// gives the page after `after` (NULL for the first).
OBJ_Object* nextPageInMemory(OBJ_Object* top, OBJ_Object* after);

// Permission mask to and from bits 14 to 23 of a flag word.
int32_t decodePermissions(uint32_t flags);
uint32_t encodePermissions(uint32_t flags, int32_t mask);

// State bits (doc_state.cpp).
void changeState(OBJ_Object* o, bool recurse, uint16_t keep, uint16_t set);
int32_t testState(OBJ_Object* o, bool recurse, bool skipDeleted, uint16_t mask);
uint16_t stateOf(OBJ_Object* o);

// Titles of new objects (doc_new_titles.cpp).
void newTitle(char* buffer, int32_t size, int32_t type);

// A loaded document on a file's storage (the object to reuse becomes one, else a new one).
OBJ_Object* makeFileDocument(OBJ_Object* reuse, const char* name, OBJ_Object* storage);

// The full raster behind a raster layer (doc_demand_load.cpp): 0, or -1.
VXLPARAM loadFullRaster(OBJ_Object* layer);
// A layer's data read from a block of bytes instead of its file.
VXLPARAM loadLayerFromMemory(OBJ_Object* layer, VXLPARAM size, const void* memory);

// Style tables of a root (doc_create.cpp).
VXSTATUS makeStyleTables(OBJ_Object* root);
void destroyStyleRecord(DOC_StyleRecord* styles);

// Vector object ids (doc_vector_ids.cpp).
void freeIdTable(LayerRecord* layer);

// Property bodies (doc_properties.cpp), for classes 1, 4, 6 and 7.
VXLPARAM getProperty(OBJ_Object* o, int32_t id);
VXSTATUS setProperty(OBJ_Object* o, int32_t id, VXLPARAM value);

// View descriptors (doc_view_descriptors.cpp).
OBJ_Object* findDescriptor(OBJ_Object* view, OBJ_Object* object);
OBJ_Object* descriptorObject(OBJ_Object* descriptor);
OBJ_Object* descriptorView(OBJ_Object* descriptor);
VXLPARAM getViewProperty(OBJ_Object* view, OBJ_Object* object, int32_t id);
// The read of a registered (view, object) pair without looking at either object; false
// when the pair has no descriptor.
bool knownViewProperty(OBJ_Object* view, OBJ_Object* object, int32_t id, VXLPARAM* value);
VXSTATUS setViewProperty(OBJ_Object* view, OBJ_Object* object, int32_t id, VXLPARAM value);
// Copies the default view state of one page or layer to another of the same type.
void copyViewDefaults(OBJ_Object* target, OBJ_Object* source);
// Among the views that show any object of the object's tree: the first of a type, or a
// new object list of them all.
OBJ_Object* viewsShowing(OBJ_Object* o, int32_t type, bool list);
// Whether any window view has a descriptor of the page.
bool shownInWindow(OBJ_Object* page);

// Page walks and extents (doc_pages.cpp): DOC_Get selectors 0 and 6 to 17, DOC_Set 0.
OBJ_Object* firstPageBelow(OBJ_Object* o);
OBJ_Object* pagePrev(OBJ_Object* o, bool loading);
OBJ_Object* pageNext(OBJ_Object* o, bool loading);
VXLPARAM pageQuery(OBJ_Object* o, int32_t selector, VXLPARAM a, VXLPARAM b);
VXLPARAM clipExtents(OBJ_Object* o, VXLPARAM rect);
int32_t pageExists(OBJ_Object* o, int32_t n);

// Display maps (doc_display_maps.cpp): DOC_Set selectors 1 and 11.
VXLPARAM computeMaps(OBJ_Object* page, OBJ_Object* view);
VXLPARAM copy3DMaps(OBJ_Object* page, OBJ_Object* view);

// Detail levels (doc_detail_levels.cpp): DOC_Set selectors 12 and 13.
VXLPARAM applyDetailLevel(OBJ_Object* page, OBJ_Object* view);
VXLPARAM updateDetailRegion(OBJ_Object* page, OBJ_Object* view);

// The layers of a page the map operations walk: its children, then its watermark layer.
OBJ_Object* firstMapLayer(OBJ_Object* page);
OBJ_Object* nextMapLayer(OBJ_Object* page, OBJ_Object* layer);

// One saturating conversion for every double that becomes an integer.
int32_t toInt(double v);

// A new import settings record of the vector file hub for the format, or NULL (none made,
// or a block too short for the record's layout). The caller frees it.
EFL_ImportInfo* newImportInfo(OBJ_Object* layer, int32_t format);

// Removes the folder a conversion made for its output ("vxgs-" in the temporary folder)
// once it is empty; any other folder stays.
void removeConversionFolder(const char* folder);

} // namespace vx::doc
