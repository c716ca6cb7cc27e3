// Raster headers: the record that describes a raster file (size, resolution, layout,
// colours, the format's own bytes), the registry of raster formats, reading a file's
// header and the questions asked about formats.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"
#include "vx/sel_clor.h"

// The private record of a raster header object (type 461).
typedef struct Header {
    uint8_t* rawHeader;        // the format's own header bytes
    uint8_t* secondRaw;        // further raw bytes (TIFF: the directory copy)
    uint32_t rawSize;
    uint32_t dataOffset;       // bytes before the format's header (a clear-text metafile)
    // Common fields from here on (HEL_QueryUsefulInfo).
    int32_t format;
    int32_t length, width;
    double xres, yres;
    int32_t rotation;
    uint32_t stripCount;
    uint32_t tileWidth, tileLength;
    uint32_t imageLength, imageWidth;
    uint32_t bytesPerLine;
    uint32_t* stripOffsets;
    uint32_t* stripByteCounts;
    void* extraData;
    uint32_t extraSize;
    char* text;
    SEL_CLOR* colours;
    int32_t negative;
    int32_t mirror;
    int32_t pageNumber;
    uint8_t formatArea[256];
    void* pdfObjects;
    int32_t previewType;       // 2: a loaded preview; 1: one tile of the whole image
    OBJ_Object* preview;
    OBJ_Object* next;
    // Where the image lies in drawing units (x1, y1, x2, y2), 0 when the file does not say;
    // and a placement matrix (16 doubles, by rows) with its flag.
    double world[4];
    double matrix[16];
    int32_t matrixFlag;
} Header;

// Where the Intergraph family (0x1300) keeps its six placement values in the format area (x
// scale, x shear, x origin, y shear, y scale, y origin: doubles from raster pixels to design units).
#define HEL_INTERGRAPH_TRANSFORM_AT 16

// What the TIFF formats keep in the format area (copied in and out with memcpy).
typedef struct HEL_TiffArea {
    int32_t lsbBits;           // fill order 2
    int32_t annotFlag;
    uint32_t annotOffset;
    uint32_t annotLength;
    int32_t predictor;         // fifth word, as the LZW and deflate readers keep it
    uint32_t jpegOffset;
    int32_t cmyk;
    int32_t reserved7;
    int32_t quality[3];        // ninth word on
    int32_t reserved11;
    int64_t dirOffset;         // writer: where this directory goes, from the base
    int64_t prevNextPos;       // writer: the previous directory's next-pointer (0 none)
    int64_t base;              // position of the TIFF in the file
    int64_t dataBegin;         // where image data may begin
} HEL_TiffArea;

// What the encoder takes from a header's three JPEG quality words (format-area words 8 to
// 10, from byte 32), exactly as the JFIF writer declares it: the table scale (256 when unset or out of
// range), the horizontal sampling 1 to 4 (else 1) and a vertical sampling of 1, since every
// MCU the encoder makes is one block row high. A header whose colours are a grey ramp of
// up to 8 bits is written with one component.
static inline void HEL_JpegSettings(const int32_t quality[3], int32_t* scale, int32_t* h, int32_t* v) {
    *scale = quality[0] > 0 && quality[0] < 100000 ? quality[0] : 256;
    *h = quality[1] >= 1 && quality[1] <= 4 ? quality[1] : 1;
    *v = 1;
}
static inline int32_t HEL_JpegGrey(const Header* header) {
    return header->colours && header->colours->bits <= 8 && header->colours->greyKind ? 1 : 0;
}

typedef int32_t (*HEL_ReadProc)(OBJ_Object* header, OBJ_Object* file, uint8_t* raw,
                                uint16_t* size);
typedef int32_t (*HEL_WriteProc)(Header* header, OBJ_Object* file);
typedef int32_t (*HEL_CountProc)(OBJ_Object* file, int32_t* kind, int32_t index);

typedef struct HEL_DefaultHeader {
    uint32_t size;
    const uint8_t* bytes;
} HEL_DefaultHeader;

typedef struct HEL_FORMAT {
    int32_t format;
    int32_t name;              // message id of the display name
    uint16_t headerSize;
    HEL_ReadProc reader;
    HEL_WriteProc writer;
    HEL_CountProc counter;
    const HEL_DefaultHeader* defaultHeader;
    struct HEL_FORMAT* next;
} HEL_FORMAT;

VX_BEGIN_DECLS

// The record and its life cycle.
VX_EXPORT OBJ_Object* HEL_AllocateHeader(void);
VX_EXPORT int32_t HEL_DestroyPrivateRastHeaderObject(Header* header);
VX_EXPORT void HEL_FreePreview(Header* header);
VX_EXPORT Header* HEL_QueryHeaderData(Header* header);
VX_EXPORT const int32_t* HEL_QueryUsefulInfo(OBJ_Object* header);
VX_EXPORT OBJ_Object* HEL_QueryNext(OBJ_Object* header);
VX_EXPORT OBJ_Object* HEL_SetNext(OBJ_Object* header, OBJ_Object* next);
VX_EXPORT Header* HEL_QueryPreview(Header* header);
VX_EXPORT SEL_CLOR* HEL_QueryPalette(Header* header);
VX_EXPORT int32_t HEL_QueryPreviewType(Header* header);
VX_EXPORT int32_t HEL_SetPreviewType(Header* header, int32_t type);
VX_EXPORT int32_t HEL_isPreviewLoaded(OBJ_Object* layer);
VX_EXPORT int32_t HEL_SetHeaderData(Header* header, int32_t compression);
VX_EXPORT int32_t HEL_CopyHeader(Header* source, Header* destination, int32_t family);
VX_EXPORT int32_t HEL_NewHeader(Header* header, int32_t family);
// The private record of a header object, NULL for anything else.
VX_EXPORT Header* HEL_Data(OBJ_Object* header);

// The registry.
VX_EXPORT int32_t hel_AddFormat(int32_t format, int32_t name, uint16_t identLength,
                                uint16_t headerSize, HEL_ReadProc reader, HEL_WriteProc writer,
                                HEL_CountProc counter, const HEL_DefaultHeader* defaultHeader);
VX_EXPORT int32_t HEL_OpenHeaderLib(void);
VX_EXPORT int32_t HEL_CloseHeaderLib(void);
VX_EXPORT const HEL_FORMAT* hel_FindFormat(int32_t family);
VX_EXPORT int32_t HEL_WriteHeader(Header* header, OBJ_Object* file);

// Recognition, strings and queries.
VX_EXPORT int32_t HEL_DetermineHeader(OBJ_Object* file, uint16_t* identLength);
VX_EXPORT int32_t HEL_ReadHeader(OBJ_Object* header, OBJ_Object* file);
VX_EXPORT int32_t HEL_ReadSpecialFormatHeader(OBJ_Object* header, int32_t family,
                                              OBJ_Object* file);
VX_EXPORT int32_t hel_FindDataOffset(const uint8_t* data, int32_t size);
VX_EXPORT char* HEL_GetHdrString(char* buffer, int32_t size, int32_t format);
VX_EXPORT char* HEL_GetDataString(char* buffer, int32_t size, int32_t format);
VX_EXPORT int32_t HEL_GetColorString(char* buffer, int32_t size, Header* header);
VX_EXPORT int32_t HEL_QueryPages(OBJ_Object* file, int32_t format);
VX_EXPORT int32_t HEL_QueryLayers(OBJ_Object* file, int32_t* kind, int32_t index, int32_t format);
typedef struct EEL_OBJECT EEL_OBJECT;
VX_EXPORT void HEL_HdrToElem(Header* header, EEL_OBJECT* element);
VX_EXPORT int32_t HEL_TestAttrib(int32_t format, int32_t attribute);
VX_EXPORT int32_t hel_GetSize(OBJ_Object* file, int32_t* lines, int32_t* width, int32_t scan);

// TIFF.
VX_EXPORT int32_t hel_AddTIFFLSBHeader(void);
VX_EXPORT int32_t hel_AddTIFFMSBHeader(void);
VX_EXPORT int32_t hel_AddTIFFOHeader(void);
VX_EXPORT int32_t hel_AddTIFFFixedHeader(void);
VX_EXPORT int32_t tif_ReadHeaderLSB(OBJ_Object* header, OBJ_Object* file, uint8_t* raw,
                                    uint16_t* size);
VX_EXPORT int32_t tif_ReadHeaderMSB(OBJ_Object* header, OBJ_Object* file, uint8_t* raw,
                                    uint16_t* size);
VX_EXPORT int32_t tif_WriteHeaderLSB(Header* header, OBJ_Object* file);
VX_EXPORT int32_t tif_WriteHeaderMSB(Header* header, OBJ_Object* file);
VX_EXPORT int32_t tif_WriteHeaderO(Header* header, OBJ_Object* file);
VX_EXPORT int32_t tif_WriteHeaderFixed(Header* header, OBJ_Object* file);
VX_EXPORT int32_t tif_CountPagesLSB(OBJ_Object* file, int32_t* kind, int32_t mode);
VX_EXPORT int32_t tif_CountPagesMSB(OBJ_Object* file, int32_t* kind, int32_t mode);

// The bitmap, PCX and fax families.
VX_EXPORT int32_t hel_AddBMPHeader(void);
VX_EXPORT int32_t hel_AddPCXHeader(void);
VX_EXPORT int32_t hel_AddBrooktroutHeader(void);
VX_EXPORT int32_t hel_AddFXSHeader(void);
VX_EXPORT int32_t bmp_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
VX_EXPORT int32_t bmp_WriteHeader(Header* header, OBJ_Object* file);
VX_EXPORT int32_t bmp_CountPages(OBJ_Object* file, int32_t* kind, int32_t index);
VX_EXPORT int32_t wbmp_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
VX_EXPORT int32_t wbmp_WriteHeader(Header* header, OBJ_Object* file);
VX_EXPORT int32_t pcx_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
VX_EXPORT int32_t pcx_WriteHeader(Header* header, OBJ_Object* file);
VX_EXPORT int32_t brk_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
VX_EXPORT int32_t brk_WriteHeader(Header* header, OBJ_Object* file);
VX_EXPORT int32_t fxs_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
VX_EXPORT int32_t fxs_WriteHeader(Header* header, OBJ_Object* file);
VX_EXPORT int32_t fxs_CountPages(OBJ_Object* file, int32_t* kind, int32_t index);

// VAD, TG4 and DDIF.
VX_EXPORT int32_t hel_AddVADHeader(void);
VX_EXPORT int32_t hel_AddTG4Header(void);
VX_EXPORT int32_t hel_AddDDIFHeader(void);
VX_EXPORT int32_t vad_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
VX_EXPORT int32_t vad_WriteHeader(Header* header, OBJ_Object* file);
VX_EXPORT int32_t tg4_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
VX_EXPORT int32_t tg4_WriteHeader(Header* header, OBJ_Object* file);
VX_EXPORT int32_t ddif_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);

VX_END_DECLS
