// Records of the shared dialog library's window wrappers (library 18, reached through the
// DLG_ stubs of vx/stubs.h). Texts are 8-bit in the user-interface code page; the library
// converts them for the window layer.
//
// Ownership: every record and text stays the caller's; the wrappers keep nothing.
#pragma once

#include "vx/types.h"
#include "vx/com.h"
#include "vx/cfg.h"
#include "vx/mpl.h"
#include "vx/csl_rasterize.h"
#include "vx/dlg_external.h"

VX_BEGIN_DECLS

// A dialog, hook or window procedure.
typedef VXLPARAM (*DLG_PROC)(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);

// The 8-bit open and save record, in the platform's order of fields. `structSize` is the
// record's size; `file` holds `maxFile` bytes and gets the result.
typedef struct DLG_OpenFileNameA {
    uint32_t structSize;
    VXHANDLE owner;
    VXHANDLE instance;
    const char* filter;          // pairs of NUL-terminated texts, ending with an empty one
    char* customFilter;
    uint32_t maxCustomFilter;
    uint32_t filterIndex;
    char* file;
    uint32_t maxFile;
    char* fileTitle;
    uint32_t maxFileTitle;
    const char* initialDir;
    const char* title;
    uint32_t flags;
    uint16_t fileOffset;
    uint16_t fileExtension;
    const char* defExt;
    VXLPARAM custData;
    DLG_PROC hook;
    const char* templateName;
} DLG_OpenFileNameA;

// The 8-bit window class record.
typedef struct DLG_WndClassA {
    uint32_t style;
    DLG_PROC proc;
    int32_t classExtra;
    int32_t windowExtra;
    VXHANDLE instance;
    VXHANDLE icon;
    VXHANDLE cursor;
    VXHANDLE background;
    const char* menuName;
    const char* className;
} DLG_WndClassA;

// A pair of size and resolution widgets handed to the common message handler.
typedef struct DLG_WidgetPair {
    void* resolution;
    void* size;
} DLG_WidgetPair;

// The size widget's record, filled by the dialog that shows it (created zeroed by
// dlg_CreateSizeWidget). Controls: width spin, width edit, height spin, height edit, units.
typedef struct DLG_SizeWidget {
    int32_t ids[5];
    int32_t label;
    int32_t pageSizeCombo;
    int32_t aspectBox;
    int32_t scaleEdit;
    int32_t descriptionEdit;
    struct CFG_PageSizeEntry* pageSizeTable;   // the sizes the combo offers; NULL none
    int32_t reserved;
    MPL_Meas2 size;          // in the start size, out the chosen one
    MPL_Meas2 custom;        // shown for page size 254
    double scale, largestScale, smallestScale;
    MPL_Meas2 smallest, largest;
    int32_t pageSizeId;      // 255 not set, 254 custom
    int32_t comboEntries;    // bits 5..8: the special page size entries
    char description[80];
    const struct MPL_Map* resolution;   // converts pixels
    int32_t state;           // bit 0 aspect box, bit 1 description editable
    MPL_Meas2 lastShown;
    int32_t mode;            // bit 0 proportional, 1 no scale at set-up, 3 clamp size, 4 clamp scale
} DLG_SizeWidget;

// The resolution widget's record (dlg_CreateResolutionWidget). Controls: x spin, x edit,
// y spin, y edit, units.
typedef struct DLG_ResolutionWidget {
    int32_t ids[5];
    int32_t label;
    int32_t sameBox;
    int32_t useBox;
    MPL_Meas2 resolution;    // in the start value, out the chosen one
    MPL_Meas2 alternative;   // shown at set-up with state bit 0
    MPL_Meas2 largest, smallest;
    const struct MPL_Map* conversion;
    int32_t state;           // bit 0 use box (in and out), bit 1 clamp
    MPL_Meas2 lastShown;
} DLG_ResolutionWidget;

// The text entry dialog's record (DLG_AcquireText), filled and owned by the caller. The
// buffer holds DLG_TEXT_ENTRY_SIZE bytes; flags bit 0 asks for a single line, bit 2 for
// right-to-left input; mode 5 only shows the text.
#define DLG_TEXT_ENTRY_SIZE 8000
typedef struct DLG_TextEntryInfo {
    char* text;
    int32_t title;
    int32_t mode;
    int32_t limit;
    int32_t flags;
    uint8_t callers[84];   // the callers' own data, not read by the dialog
    int32_t charset;       // low byte used
} DLG_TextEntryInfo;

// The despeckle dialog's record: the window's GUI record, the result (1 accepted) and the
// five despeckle values in dialog order.
typedef struct DLG_DespeckleInfo {
    struct COM_GUI* gui;
    int32_t result;
    int32_t values[5];
} DLG_DespeckleInfo;

// The resize dialog's record (DLG_InitResizeInfo fills it). Sizes are measure pairs;
// resolutions are in resolution unit 1 (per inch).
typedef struct DLG_ResizeInfo {
    int32_t result;             // 1 accepted, 2 cancelled
    int32_t pageSizeId;         // 255 not set, 254 custom
    int32_t comboEntries;       // 117
    MPL_Meas2 currentSize;      // the page's, unit 255 when there is none
    MPL_Meas2 newSize;
    MPL_Meas2 smallestSize, largestSize;
    MPL_Meas2 currentResolution;
    MPL_Meas2 newResolution;
    int32_t overrideResolution; // non-zero: the new resolution replaces the current one
    int32_t preserveAspect;     // non-zero keeps the proportions (the dialog writes 0 or -1)
    double scale;
    const struct MPL_Map* map;  // the page's map
} DLG_ResizeInfo;

// The crop-to-size dialog's record: the page size id (in and out: 255 not set, 254 custom),
// the entries of the page size list, the size the proportions refer to (the page's extent in
// inches), the size (in: the custom size shown for 254; out: the chosen one), its limits and
// the page's map. DLG_CropToSizeDialog answers 0 after OK, -2 after Cancel.
typedef struct DLG_CropToSizeInfo {
    int32_t pageSizeId;
    int32_t comboEntries;
    MPL_Meas2 startSize;
    MPL_Meas2 size;
    MPL_Meas2 smallestSize, largestSize;
    const struct MPL_Map* map;
} DLG_CropToSizeInfo;

// The rasterize dialog edits the core's rasterize record itself. The dialog's options word
// is the record's store-as-defaults word: 0 (a 3D page, whose output is fixed) leaves the
// dialog only its layers box.
typedef CSL_RasterizeRecord DLG_RasterizeInfo;

// The thumbnail dialog's record is the engine API's (68 bytes): resolution and size pairs,
// a reserved word, result (1 OK, 2 cancelled), colour kind 1 to 5, brightness and format.
typedef DLG_ThumbnailRecord DLG_ThumbnailInfo;

// The save-as dialog's request: caption and OK-button text ids, the object to save and the
// option flags. Answers 1 when the user chose a target.
typedef struct DLG_SaveAsRequest {
    int32_t caption, okButton;
    struct OBJ_Object* object;
    int32_t options;
} DLG_SaveAsRequest;

// The open dialog's request: the caller's GUI record, 1, the title text id, whether several
// files may be opened as one document, the read-only box, the help button, multiple
// selection, the answer whether the files are to be one document, and the dialog id. The
// dialog answers 0 when files were chosen, with a NULL-ended array of names in which every
// name and the array itself are blocks the caller frees with RMM_Free.
typedef struct DLG_OpenRequest {
    struct COM_GUI gui;
    int32_t one, title, offerMultipage, readOnly, help, multiple, asMultipage, dialogId;
} DLG_OpenRequest;

// The save dialog's request: the window's GUI record, the object, the title text id, the
// read-only box (0 hidden), the help button, 1, the cancelled flag (set on entry, cleared
// when a file was chosen), the dialog id, the browse variant (0 plain) and the notes text,
// which the dialog may replace (freeing the old one with RMM_Free).
typedef struct DLG_SaveDialogRequest {
    struct COM_GUI gui;
    struct OBJ_Object* object;
    int32_t title, readOnly, help, one, cancelled, dialogId, browse;
    char* notes;
} DLG_SaveDialogRequest;

// The external save dialog's record (DLG_ExternalSaveDialog): the caller's GUI record,
// title, folder (in: initial; out: the chosen file's), default name, filter (description
// and pattern pairs separated by "|", ending "||", rewritten in place), filter index from
// 1 (in/out), flags (bit 0 Help button, bit 1 read-only box hidden), result (1 OK, 2
// cancelled), help id and the chosen full name.
typedef struct DLG_ExternalSaveRecord {
    struct COM_GUI gui;
    char title[100];
    char folder[256];
    char defaultName[256];
    char filter[200];
    int32_t filterIndex, flags, result, helpId;
    char file[514];
} DLG_ExternalSaveRecord;

// The external open dialog's record (DLG_ExternalOpenDialog): the caller's GUI record,
// title, folder (in: initial; out: the selection's), filter ("|"-separated description and
// pattern pairs, rewritten in place), filter index (in/out), flags (in: bit 0 Help button,
// bit 1 read-only box hidden, bit 2 several files, bit 3 the multi-page box, bit 4 offer
// multi-page; out when bit 4 was given: 16 to open as one document, else 0), help id and
// result (1 chosen, 2 cancelled).
typedef struct DLG_ExternalOpenRecord {
    struct COM_GUI gui;
    char title[100];
    char folder[256];
    char filter[200];
    int32_t filterIndex, flags, helpId, result;
} DLG_ExternalOpenRecord;

// A raster layer's attributes in the attribute dialog: the attribute word, a copy of the
// attribute text (or NULL), 1 when the save format keeps raster attribute 3, two spare words.
typedef struct DLG_RasterAttributes {
    int32_t word;
    char* text;
    int32_t attribute3;
    int32_t spare[2];
} DLG_RasterAttributes;

// The attribute dialog's request: the layer, caption and OK-button text ids, the dialog
// mode, the raster block or NULL and the dialog id. Answers 1 when confirmed.
typedef struct DLG_EntityInfoRequest {
    struct OBJ_Object* layer;
    int32_t caption, okButton, mode;
    DLG_RasterAttributes* raster;
    int32_t dialogId;
} DLG_EntityInfoRequest;

VX_END_DECLS

// The fax dialog's record, filled by the print plug-in: the selection entries the fax may
// apply to, the caller's object (its document bounds the page range), the range chosen
// (range 1: first to last applies), centre 1 when centred, resolution 1 standard or 2
// fine, banner in: the box's state, out: 1 when checked.
typedef struct FaxDialogInfo {
    uint32_t selectionMask;
    struct OBJ_Object* object;
    uint16_t firstPage, lastPage;
    int32_t range;
    int32_t centre;
    int32_t resolution;
    int32_t banner;
} FaxDialogInfo;

// The start of a page's calibration record (object property 31) as the calibration dialog
// writes it: 1 when calibrated, true distance / measured distance, the true distance's unit.
typedef struct DLG_Calibration {
    int32_t calibrated;
    double factor;
    int32_t unit;
} DLG_Calibration;
