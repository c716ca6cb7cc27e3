// The plain text reader: 8-bit text, 16-bit text in either byte order, and a hexadecimal
// dump of a file that is not text, into a text source with delayed reading.
//
// Ownership: the state belongs to the entry point's batch loop, then to the delay object;
// AscSrc_Close frees it with the template's RTF reader state and the file reference.
#pragma once

#include "rtfread.h"

#include <cstdint>
#include "vx/fmt.h"

namespace txt {

inline constexpr int32_t kAscBufferSize = 4096;
inline constexpr int32_t kAscTokens = 300;
inline constexpr uint32_t kFormatAscii = FMT_ASCIITEXT, kFormatUnicodeLE = FMT_UNICODETEXT_LE, kFormatUnicodeBE = FMT_UNICODETEXT_BE;

struct AscReader {
    uint32_t format;
    uint32_t flags;  // bit 0 hex dump, bit 1 16-bit text, bit 2 header made, bit 3 closing group made
    RtfReader* templ;
    void* source;
    OBJ_Object* file;
    int32_t filePos;
    uint8_t buffer[kAscBufferSize + 2];
    int16_t bufPos;
    int16_t bufFill;
    int32_t budget;
    EtxToken tokens[kAscTokens];
    int16_t count;
    uint32_t lineNo;
    char line[76];
};

// The state over an open handle (a reference of its own) or the named file; NULL when
// neither opens or no memory is left.
AscReader* AscSrc_Open(void* source, uint32_t format, FLR_FileSpec* spec, OBJ_Object* handle);
int32_t AscSrc_NextBatch(void* state, const EtxToken** tokens, int16_t* count);
void AscSrc_Close(void* state);

}  // namespace txt

extern "C" {
VX_EXPORT int32_t iTXT_AscSrcRead(void* source, FLR_FileSpec* spec, OBJ_Object* handle);
}
