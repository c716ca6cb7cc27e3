// Office drawing records: the drawing group (with its picture store) and the drawings with
// their shapes, read from a Word table stream (mode 0), an Excel drawing group cut into
// 8,224-byte chunks behind continuation headers (mode 1), or one sheet's drawing (mode 2);
// and shape properties written as RTF shape groups.
//
// Ownership: Escher_Read gives a document that Escher_Free frees with everything it holds.
#pragma once

#include "vx/etx_token.h"
#include "vx/obj.h"

#include <cstdint>

namespace txt {

struct EscherBlipEntry {
    uint8_t btWin32, btMacOS;
    uint8_t uid[16];
    uint16_t tag;
    uint32_t size, refCount, delayOffset;
    uint8_t reserved1, nameLength;
    uint8_t spare[2];
    uint8_t* name;
};

struct EscherDggInfo {
    uint32_t spidMax, cidcl, cspSaved, cdgSaved;
    uint32_t* clusters;  // cidcl - 1 pairs
    uint8_t* defaultOpt;
    uint32_t defaultOptLength;
    uint32_t blipCount;  // entries allocated
    uint32_t blipsUsed;  // entries read
    EscherBlipEntry* blips;
};

struct EscherShape {
    uint8_t groupRect[16];
    uint32_t shapeType, spid, spFlags;
    uint8_t* opt;
    uint32_t optLength;
    uint8_t* tertiaryOpt;
    uint32_t tertiaryOptLength;
    uint8_t* textbox;
    uint32_t textboxLength;
    uint8_t anchor[16];
    uint8_t* clientAnchor;
    uint32_t clientAnchorLength;
    uint8_t childAnchor[16];
    uint32_t f11d;
    uint32_t childCount;
};

struct EscherDrawing {
    uint32_t shapeCount, lastSpid;
    EscherShape* shapes;
    uint32_t shapesRead;
    uint8_t groupRect[16];
    uint32_t spid, spFlags;
    uint8_t* opt;
    uint32_t optLength;
    uint8_t* textbox;
    uint32_t textboxLength;
    uint8_t anchor[16];
    uint8_t childAnchor[16];
    uint8_t* clientAnchor;
    uint32_t clientAnchorLength;
    uint32_t f11d;
    uint32_t connectorRule[6], alignRule[3], arcRule[2], calloutRule[2];
};

struct EscherDocument {
    EscherDggInfo* dgg;
    EscherDrawing* drawings;
    uint32_t drawingCount;
    uint32_t* selection;  // three values
    int32_t remaining;
    int32_t limit;
    uint16_t savedContainer, savedParent;
    int32_t groupStart;
    uint8_t* buffer;
    int32_t bufferPos, bufferEnd;
    int32_t sheetMode;
    int32_t hasTertiary;
    // While reading.
    uint16_t container, parent;
    int32_t depth;
    int32_t mode;
};

// The records at offset (length bytes) of the open stream; NULL for length 0, or when the
// data does not begin as its mode needs.
EscherDocument* Escher_Read(OBJ_Object* file, EscherDocument* document, int32_t offset, int32_t length, int32_t mode);
void Escher_Free(EscherDocument* document);
void Escher_GetCropping(int32_t* top, int32_t* bottom, const uint8_t* table, int32_t length, int32_t, int32_t,
                        int32_t* left, int32_t* right);
int32_t Escher_CountShapes(OBJ_Object* file, int32_t length);
int32_t Escher_CountSpRecords(OBJ_Object* file, int32_t length);
int32_t Escher_CountShapesInBiff(OBJ_Object* file, int32_t length, int32_t limit);

// The caller's token writer for shape groups.
struct ShapeTokenWriter {
    void* context;
    uint32_t textId;
    void (*putValue)(void* context, int32_t id, int16_t value);
    void (*putId)(void* context, int32_t id);
    void (*putText)(void* context, const void* bytes, int32_t count);
    void (*putWide)(void* context, const void* units, int32_t count);
    void (*putBin)(void* context, const void* bytes, int32_t count);
    void (*endProperty)(void* context);
};

void Escher_PutShapeProperty(ShapeTokenWriter* w, const char* name, uint8_t nameLength, const void* value,
                             uint16_t valueLength);
int32_t Escher_PutProperty(ShapeTokenWriter* w, const uint8_t* entry, int32_t toEnd, int32_t complexUsed,
                           const uint32_t* palette, int32_t paletteCount);
int32_t Escher_ComplexDataOffset(const uint8_t* entry, int32_t toEnd, int32_t complexUsed);

}  // namespace txt
