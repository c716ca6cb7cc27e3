// Saving documents and the native document file: the save entry, storage descriptors, the
// native file's writer and reader, load preparation, the component list writers and the
// multi-page writers.
//
// Every whole-file writer here writes a temporary beside its target (a unique ".TMP" name
// that tells the saving process, ".<target>.~<pid>.<8 hex>.TMP"), closes it when complete
// and renames it over the target; a failure deletes the temporary and leaves the target as
// it was, and the next save in the folder removes what a killed save of the user left.
//
// Ownership: a descriptor from STG_CreateDescriptor is the caller's (STG_FreeDescriptor);
// STG_Open gives a handle the caller closes with FLR_Close.
#pragma once

#include "vx/flr.h"
#include "vx/obj.h"
#include "vx/types.h"

// Native file codes.
enum {
    SDF_ERR_CREATE = -5104,
    SDF_ERR_OPEN = -5105,
    SDF_ERR_ENTITY = -5106,
    SDF_ERR_EMPTY = -5107,
    SDF_ERR_LAYER_TAG = -5108,
    SDF_ERR_NOT_CLOSED = -5109,
    SDF_ERR_BODY_TAG = -5112,
    SDF_ERR_COUNT_ZERO = -5113,
    SDF_ERR_INSERT = -5114,
    SDF_ERR_COUNT = -5115,
    SDF_ERR_PAGE_TAG = -5116,
    SDF_ERR_NO_TITLE = -5117,
    SDF_ERR_NESTED = -5118,
    SDF_ERR_LAYERS = -5120,     // a page without exactly one layer
    SDF_ERR_NOT_RASTER = -5121, // a page whose layer is not raster
};

// Save codes.
enum {
    DOC_SAVE_DECLINED = -2,
    DOC_SAVE_OPEN_FAILED = -4021,
    DOC_SAVE_NO_FOLDER = -4024,
    DOC_SAVE_NO_NAME = -4025,
    DOC_SAVE_NOT_WRITABLE = -4027,
    DOC_SAVE_NO_FORMAT = -4028,
};

// Notes of save validation, ORed over the subtree.
enum {
    DOC_NOTE_FOLDER = 4004,
    DOC_NOTE_NAME = 4008,
    DOC_NOTE_EXTENSION = 4016,
    DOC_NOTE_OTHER_FOLDER = 4064,
    DOC_NOTE_FORMAT = 4128,
};

enum { STG_KIND_FILE = 0x1080 };

// A storage descriptor: kind, two zero words, the data's length and the data (for a file
// the file spec) followed by a zero byte.
typedef struct STG_Descriptor {
    uint16_t kind;
    uint32_t reserved[2];
    uint32_t length;
    uint8_t data[1];
} STG_Descriptor;

VX_BEGIN_DECLS

// Save: modes 1 own target, 2 new name, 3 copy.
VX_EXPORT VXSTATUS DOC_SaveDocument(OBJ_Object* object, int32_t mode, int32_t ask);
VX_EXPORT VXSTATUS DOC_SaveObjectToMemory(OBJ_Object* layer);

// Storage descriptors.
VX_EXPORT STG_Descriptor* STG_CreateDescriptor(int32_t kind, int32_t length, const void* data);
VX_EXPORT void STG_FreeDescriptor(STG_Descriptor* descriptor);
VX_EXPORT OBJ_Object* STG_Open(STG_Descriptor* descriptor, int32_t mode);
VX_EXPORT int32_t STG_Exists(STG_Descriptor* descriptor);

// The native file.
VX_EXPORT VXSTATUS SDF_Create(STG_Descriptor* descriptor, OBJ_Object** handle, int32_t version);
VX_EXPORT VXSTATUS SDF_Open(STG_Descriptor* descriptor, int32_t mode, OBJ_Object** handle);
VX_EXPORT VXSTATUS SDF_EndOfFile(OBJ_Object* handle);
VX_EXPORT VXSTATUS SDF_GetId(OBJ_Object* handle, char* buffer, int32_t size);
VX_EXPORT void SDF_PrepareToLoadDas(void);
VX_EXPORT int32_t SDF_DispRectFound(void);
VX_EXPORT void SDF_GetDispRect(int32_t* rectangle);
VX_EXPORT int32_t SDF_ActivePageNumber(void);
VX_EXPORT VXSTATUS SDF_LoadDasEntity(OBJ_Object* placeholder, OBJ_Object* handle, int32_t version);
VX_EXPORT uint32_t SDF_RGBToColourID(uint32_t colour);
VX_EXPORT uint32_t SDF_ColourIDToRGB(int16_t id);
VX_EXPORT VXSTATUS SDF_WriteSmurf(OBJ_Object* document, int32_t mode);
VX_EXPORT VXSTATUS SDF_ExportSmurf(OBJ_Object* document);

// The older native forms, read only: the code-stream container (after the 5 bytes that
// follow its "SMF" wrapper when `header` is set; `first` makes the placeholder itself the
// first document) and its first object's name; page component lists of version 1 and of
// versions 2 and 3, on a handle positioned after the tagged header.
VX_EXPORT VXSTATUS SDF_LoadSmurf(OBJ_Object* placeholder, OBJ_Object* handle, int32_t first, int32_t header);
VX_EXPORT VXSTATUS SDF_GetSmurfId(OBJ_Object* handle, char* buffer, int32_t size);
VX_EXPORT VXSTATUS SDF_ReadVer1(OBJ_Object* page, OBJ_Object* handle);
VX_EXPORT VXSTATUS SDF_ReadVer2(OBJ_Object* page, OBJ_Object* handle, int32_t version);

// The DC list of a page's raster and vector layer files, and the recognition of DC lists and
// VIZ project files by their first bytes (1 or 0).
VX_EXPORT VXSTATUS SDF_SaveAutotrolDC(OBJ_Object* page);
VX_EXPORT int32_t SDF_IsDCFormat(OBJ_Object* handle);
VX_EXPORT int32_t SDF_IsGTXPRJFormat(OBJ_Object* handle);

// Preparation.
VX_EXPORT int32_t SDF_PrepareDasForSave(OBJ_Object* object);
VX_EXPORT VXSTATUS SDF_PrepareFileToLoad(FLR_FileSpec* spec, int32_t* compressed);

// Exports: the shown document of a window into a temporary native file (its full name, at
// least 260 bytes), and a document as vector PDF through the PDF library.
VX_EXPORT VXSTATUS SDF_OleWriteFile(VXHANDLE window, char* fullName);
VX_EXPORT VXSTATUS SDF_WritePDFVector(OBJ_Object* document);
// The document as PostScript, written by the same library.
VX_EXPORT VXSTATUS SDF_WritePostScript(OBJ_Object* object, int32_t unused);

// Multi-page writers.
VX_EXPORT VXSTATUS SDF_WriteTIFFMultipage(OBJ_Object* object, int32_t confirm);
VX_EXPORT VXSTATUS SDF_WriteDCXMultipage(OBJ_Object* object, int32_t confirm);
// The pages' VAD images one after another; each layer reads its own range of the file.
VX_EXPORT VXSTATUS SDF_WriteVADMultipage(OBJ_Object* object, int32_t confirm);
// The pages as an image PDF in one of the formats 0x1150000 to 0x11A0000.
VX_EXPORT VXSTATUS SDF_WriteImagePDF(OBJ_Object* object, int32_t confirm);

// List files: a page set, document or page as a "das" or "ls" list with its components'
// lists, and a page's component list.
VX_EXPORT VXSTATUS SDF_SaveRootDas(OBJ_Object* object);
VX_EXPORT VXSTATUS SDF_SaveCompList(OBJ_Object* object);

VX_END_DECLS
