// The DXF writer: the output record and its group encodings, the writer context of one
// export, and the section and element writers that share it.
#pragma once

#include "driver/acd_driver.h"
#include "vx/eel.h"
#include "vx/efl.h"

#include <initializer_list>
#include <stdint.h>

enum { DXF_BUFFER_SIZE = 64000 };
enum { DXF_WARNING = 0xA000 };
enum {
    DXF_MSG_ENTITY = 33973,
    DXF_MSG_BLOCKS = 33974,
    DXF_MSG_ENTITIES = 33975,
    DXF_MSG_HEADER = 33976,
    DXF_MSG_TABLES = 33977,
};

typedef struct DxfOutput {
    OBJ_Object* file;
    int32_t open;
    int32_t binary;
    int32_t failed;
    int32_t decimals;
    uint32_t count;
    uint32_t groupStart;
} DxfOutput;

// One group: the member its code's kind reads.
typedef struct DxfGroup {
    int16_t code;
    const char* text;
    double real;
    int16_t i16;
    int32_t i32;      // code 1071
    int16_t byteCount; // code 1004
    const uint8_t* bytes;
} DxfGroup;

typedef struct DxfGroupNode {
    EEL_OBJECT* element;
    struct DxfGroupNode* next;
} DxfGroupNode;

typedef struct DxfStyle {
    char font[84];
    int32_t vertical;
    double height;
    struct DxfStyle* next;
} DxfStyle;

typedef struct DxfWriter {
    DxfGroupNode* groups;
    DxfStyle* styles;
    int32_t styleCount;
    MPL_Map* map;
    DxfOutput* out;
    OBJ_Object* layer;
    uint16_t version;
    EEL_EDTDESC* edit;
    int32_t fromImport;
    DxfGroup group;
    EflImportInfo* importMap;
    AcdTransform* toWork;
    AcdTransform* toDrawing;
    uint32_t topCount, nestedCount, totalCount, writtenCount;
    char** layerNames;
    uint32_t progressPos;
    SEL_UPDATE_Box* progressBox;
    SEL_UPDATE_Level* progressLevel;
    char defaultLayer[36];
    // The File settings the export read.
    int32_t autoScale;
    char ucsSupport[12];
    uint32_t handleSeed;   // ELLIPSE handles
    // The last text font's size ratio and natural width, asked of the font library once.
    char ratioFont[EEL_FONTNAME_SIZE];
    uint8_t ratioCharset;
    int32_t ratioSet;
    double ratio;
    EEL_TextParms naturalKey;
    int32_t naturalSet;
    double natural;
    // What the group writers found last: the colour's index, the line style's name and
    // the layer object's own name.
    uint32_t lastColour;
    int32_t lastIndex;
    uint32_t lastStyle;
    char lastStyleName[32];
    char ownLayer[32];
} DxfWriter;

extern "C" {
// Output primitives.
DxfOutput* dxf_OpenOutput(OBJ_Object* file, int32_t decimals);
// n, or -1 when a flush of the buffer to the file came short.
int32_t dxf_PutBytes(OBJ_Object* file, const void* bytes, int32_t n);
int32_t dxf_WriteGroup(DxfOutput* out, const DxfGroup* group);
int32_t dxf_LeadByteKind(int16_t value);
// The text of a real group, as SEL_OS_ftoa (buffer, size, value, decimals) gives it.
const char* dxf_RealText(char* out, int32_t size, double value, int32_t decimals);
void dxf_CloseOutput(DxfOutput* out);
// The buffer of the module: made and freed by the export; the final flush gives 0 or -1.
int32_t dxf_AllocBuffer(void);
int32_t dxf_FlushBuffer(OBJ_Object* file);
void dxf_FreeBuffer(void);

// Small group writers.
int32_t dxfw_PutString(int16_t code, const char* text, DxfWriter* w);
int32_t dxfw_PutReal(int16_t code, double value, DxfWriter* w);
int32_t dxfw_PutInt(int16_t code, int32_t value, DxfWriter* w);
int32_t dxfw_PutLayer(int32_t attribute, DxfWriter* w);
int32_t dxfw_PutLinetype(uint32_t lineStyle, DxfWriter* w);
int32_t dxfw_PutColour(uint32_t colour, DxfWriter* w);
int32_t dxfw_PutSpace(DxfWriter* w);
int32_t dxfw_PutPoint3(int16_t code, double x, double y, double z, DxfWriter* w);
int32_t dxfw_PutPoint2(int16_t code, double x, double y, DxfWriter* w);
int32_t dxfw_PutWidths(const EEL_MEAS* width, DxfWriter* w);

// Conversions.
void dxfw_ToDrawing(const AcdTransform* t, double x, double y, double* X, double* Y);
double dxfw_LengthToDrawing(const AcdTransform* t, double length);
double dxfw_MeasureToWork(const EEL_MEAS* m, const DxfWriter* w);
double dxfw_LinetypeLength(const AcdTransform* t, uint32_t unit, double length, DxfWriter* w);
void dxfw_CleanName(char* out, const char* text);
void dxfw_StyleName(char* out, const char* font, int32_t vertical);
void dxfw_BlockName(char* out, int32_t index);
// The style key of a text's font name: cut before the character that precedes the first "<".
void dxfw_StyleKey(char* out, size_t size, const char* font);
void dxfw_ProgressTo(DxfWriter* w);

// Pre-scan and layer names.
int32_t dxfw_ScanElements(DxfWriter* w);
int32_t dxfw_BuildLayerNames(DxfWriter* w);

// Sections.
int32_t dxfw_WriteHeader(DxfWriter* w);
int32_t dxfw_WriteTables(DxfWriter* w);
int32_t dxfw_WriteLayerTable(DxfWriter* w);
int32_t dxfw_WriteStyleTable(DxfWriter* w);
int32_t dxfw_WriteBlocks(DxfWriter* w);
int32_t dxfw_WriteBlock(EEL_OBJECT* group, int32_t index, DxfWriter* w);
int32_t dxfw_MerRelation(const EEL_MER* a, const EEL_MER* b);
int32_t dxfw_WriteEntities(DxfWriter* w);
int32_t dxfw_WriteElement(EEL_OBJECT* element, DxfWriter* w);
int32_t dxfw_WritePaperViewport(DxfWriter* w);

// Entity support.
void dxfw_HexHandle(uint32_t value, char* out);
void dxfw_ThinPolygon(EEL_OBJECT* polygon);
int32_t dxfw_IsConvex(const EEL_POINT* points, uint32_t count);
int32_t dxfw_HJust(uint32_t word);
int32_t dxfw_VJust(uint32_t word);
int32_t dxfw_TextGenFlags(uint32_t bits);
int32_t dxfw_GroupIndex(const EEL_OBJECT* group, const DxfGroupNode* list);
void dxfw_RadiiToDrawing(const AcdTransform* m, double rx, double ry, double* rX, double* rY);
double dxfw_AngleToDrawing(int32_t tenths, const AcdTransform* m);
double dxfw_MicroAngleToDrawing(int32_t micro, const AcdTransform* m);
void dxfw_ScaleTextSize(double* width, double* height, double angle, const AcdTransform* toWork);

// Tests: the next n-th flush of the buffer (1 the next) writes nothing, as a full disk would.
void dxf_FailFlushForTests(int32_t n);
}

// The OR of group writes made in the order written: a braced list is evaluated left to right.
inline int32_t dxfw_All(std::initializer_list<int32_t> results) {
    int32_t r = 0;
    for (int32_t x : results) r |= x;
    return r;
}
