// The RTF reader: cuts an RTF file into the formatted-text library's tokens, batch by
// batch, and places an RTF text on a layer as one formatted-text element.
//
// Ownership: RtfSrc_Open gives a state that RtfSrc_Close (or the next batch with a NULL
// token pointer) frees; the state holds its own reference to the handle, and with the
// delete flag it owns the named file, which close deletes.
#pragma once

#include "vx/etx_token.h"
#include "vx/etx_unicode.h"
#include "vx/flr.h"
#include "vx/obj.h"

#include <cstdint>

namespace txt {

inline constexpr int32_t kRtfBufferSize = 8000;
inline constexpr int32_t kRtfBatch = 2000;
inline constexpr int32_t kRtfTokens = 2003;

struct RtfReader {
    uint32_t flags;  // bit 0 delete the file at close
    uint32_t wideBinPending;
    int32_t bufFill;
    int32_t bufPos;
    uint8_t* buffer;  // kRtfBufferSize bytes and a zero byte
    int32_t binPending;
    int32_t budget;
    int32_t count;
    EtxToken* tokens;  // kRtfTokens records; a batch starts at the second
    OBJ_Object* file;
    int32_t hasSpec;
    FLR_FileSpec fileSpec;
    int32_t filePos;
    int32_t propertyText;
    int32_t starPending;  // the token after \* turns an unknown word into an unknown destination
    vx::etx::RtfFallback fallback;  // after \uN
    int32_t binDropped;             // the bin data pending belongs to a fallback
    // \uN letters are read only where 16-bit text is drawn; elsewhere the fallback stays.
    int32_t letters;
};

RtfReader* RtfSrc_Open(OBJ_Object* handle, const FLR_FileSpec* spec, int32_t budget, int32_t deleteFlag);
int32_t RtfSrc_NextBatch(void* state, const EtxToken** tokens, int16_t* count);
void RtfSrc_Close(void* state);

}  // namespace txt

extern "C" {
VX_EXPORT int32_t iTXT_RtfSrcRead(void* source, FLR_FileSpec* spec, OBJ_Object* handle, int32_t deleteFlag);
// 0 with the element on the layer, -6405 when no page could be laid out.
VX_EXPORT int32_t iTXT_ReadRTFFile(OBJ_Object* layer, int32_t unused, OBJ_Object* handle, FLR_FileSpec* spec,
                                   void* documentSpec);
}
