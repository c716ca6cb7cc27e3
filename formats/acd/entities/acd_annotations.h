// Formatted text (MTEXT and its layout), shapes, leaders, tolerances, multilines, table
// entities and proxy graphics: the converters and the layout they share.
#pragma once

#include "acd_bodies.h"
#include "driver/acd_converters.h"
#include "driver/acd_driver.h"

extern "C" {
// The MTEXT layout: every run of uniform formatting goes to acd_EmitText; gives the width of
// the first line in drawing units, 0 for an empty text, -1 when no memory is left.
double acd_EmitMText(const EEL_TextParms* block, const MPL_Map* map, double rectWidth, uint8_t charset,
                     const char* text, int32_t length, double x, double y, double charWidth, double height,
                     double rotation, double escapement, double styleWidth, double heightScale,
                     double spacingFactor, int32_t space, const AcdLayerSlot* layer, const AcdLayerSlot* insertLayer);
// Where a measure starts: the current character width and height (0: the block's), the
// style's width factor and height scale (0: 1.0), the wrapping width (0: none) and the width
// the line already holds.
typedef struct AcdMTextState {
    double charWidth, height, styleWidth, heightScale, rectWidth, usedWidth;
} AcdMTextState;
// The width of a formatted text from the state's pen (the line start when fromStart) to the
// end of its line (a line feed, \P or a wrap) as the layout draws it; trimTrailing leaves
// the spaces before the line end out; -1 when no memory is left.
double acd_MTextMeasure(const AcdMTextState* state, const EEL_TextParms* block, const MPL_Map* map, uint8_t charset,
                        const char* text, int32_t length, int32_t fromStart, int32_t trimTrailing);
int32_t acd_MTextIsBlank(const char* text);
int32_t acd_MTextTokenLength(const char* text, int32_t remaining, uint8_t charset, uint8_t* outCharset);
int32_t acd_ConvertMText(AcdEntityHeader* h, AcdTextBody* body, int32_t* colourWord, int32_t space);
int32_t acd_DrawMTextBackground(AcdEntityHeader* h, AcdTextBody* body, const MPL_Map* map, int32_t space,
                                const AcdLayerSlot* layer, const AcdLayerSlot* insertLayer);

int32_t acd_ConvertShape(AcdEntityHeader* h, AcdEntityBody* body, int32_t* colourWord, int32_t space);

int32_t acd_ConvertLeader(AcdEntityHeader* h, AcdEntityBody* body, int32_t* colourPair, int32_t space);
int32_t acd_ConvertTolerance(AcdEntityHeader* h, AcdEntityBody* body, int32_t* colourPair, int32_t space);
int32_t acd_ConvertMline(AcdEntityHeader* h, AcdEntityBody* body, int32_t* colourPair, int32_t space);
// Copies the next field (at most size - 1 bytes) and advances the cursor; 1 when more follow.
int32_t acd_NextToleranceField(const char** cursor, char* field, int32_t size);
int32_t acd_IsGdtField(const char* field);

int32_t acd_ConvertTable(AcdEntityHeader* h, AcdEntityBody* body, int32_t* colourSlot, int32_t space);
void acd_TableCellBox(double corners[4][3], const AcdTableBody* body, uint32_t columnSpan, uint32_t rowSpan,
                      uint32_t* c, uint32_t* r);
int32_t acd_TableRowType(const AcdTableBody* body, int32_t previous, uint32_t r, uint32_t c);

// Proxy graphics: the records a proxy entity's stream gives, their conversion, copy and free.
int32_t acd_ConvertProxy(AcdEntityHeader* h, AcdEntityBody* body, int32_t* colourSlot, int32_t space);
int32_t acd_CopyProxyRecords(AcdProxyRecord* destination, const AcdProxyRecord* source);
// acd_ParseProxyGraphics and acd_FreePathList are the readers' (driver/acd_reader.h).
void acd_SubtractVector(const double* a, const double* b, double* out);
void acd_CrossProduct(const double* a, const double* b, double* out);
double acd_DotProduct(const double* a, const double* b);
double acd_Minor3x3(const double m[3][3], int32_t row, int32_t column);
double acd_Determinant3x3(const double m[3][3]);
int32_t acd_Invert3x3(const double m[3][3], double out[3][3]);
}

namespace acd {
void InstallAnnotationConverters(AcdConverter* table);
// An entity's element set: its extended data taken off the record for the set's time
// (the groups carry it); NULL, with the data put back, when no set can be opened.
struct EntitySet {
    AcdElementSet* set;
    EedList* eed;
};
bool OpenEntitySet(AcdEntityHeader* h, EntitySet& out);
// Closes the set (its groups filed with the data) and gives the data back to the record.
void CloseEntitySet(AcdEntityHeader* h, EntitySet& set);
}
