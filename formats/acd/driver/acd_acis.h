// ACIS bodies: the converter, the chunk-to-picture step and the temporary SAT or SAB file,
// with the layout of the request record exchanged with the solid-model library.
#pragma once

#include "acd_converters.h"
#include "acd_driver.h"

enum {
    ACD_SAT_FORMAT_ID = 0x24850000,  // with every request
    ACD_SAT_REQUEST = 768,
    ACD_SAT_NAME = 256,              // the file's full name
    ACD_SAT_PICTURE = 256,           // out: the enhanced metafile of the body's picture
    ACD_SAT_ANCHOR = 520,            // in: x, y, z
    ACD_SAT_COLOUR = 544,            // in: blue, green, red; white as 0x1000000
    ACD_SAT_EXTENT = 552,            // out: the body's box, two corners
    ACD_SAT_PICTURE_EXTENT = 600,    // out: x1, y2, x2, y1 of the picture in page units
    ACD_SAT_TRANSFORM = 632,         // in: the context's 4 x 4 matrix
    ACD_SAT_ADD = 760,               // in: 1 adds the body to the 3D model
};

enum {
    // Bodies one load hands to the library; past it a body draws nothing.
    ACD_MAX_SAT_REQUESTS = 1024,
};

extern "C" {
// Frees what the load remembers of its bodies' pictures (the drawing's release calls it).
void acd_FreeAcisCache(void);
int32_t acd_ConvertAcisBody(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
EEL_OBJECT* acd_SatFromChunk(uint32_t byteCount, const uint8_t* bytes, const MPL_Map* map, AcdViewContext* c,
                             uint8_t* request, uint16_t satFormat);
OBJ_Object* acd_WriteSatTempFile(uint32_t byteCount, const uint8_t* bytes, struct FLR_FileSpec* spec,
                                 uint16_t satFormat);
// The bytes in a new file of the temporary folder named by a counter and part ("OLE", "wmf",
// ...), created exclusively and readable by its owner only; the open file (the caller closes
// and deletes it), or NULL with nothing left behind.
OBJ_Object* acd_WriteTempFile(uint32_t byteCount, const uint8_t* bytes, struct FLR_FileSpec* spec, const char* part);
// Windows metafile bits read through such a file into a new group of the given flags; the
// file is gone afterwards. NULL when the reader makes nothing of them.
EEL_OBJECT* acd_MetafileGroup(const uint8_t* bits, uint32_t size, const char* part, uint32_t groupFlags);
}

namespace acd {
void InstallAcisConverter(AcdConverter* table);
}
