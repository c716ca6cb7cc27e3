// The R2004 paged container's page decompressor (an LZ77 scheme of literal runs and
// back-references into the output).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Decompresses sourceLength bytes into output (capacity bytes, zero-filled first): 0 with the
// bytes written in *written, or -1 for a stream that cannot be met (a back-reference before the
// output's start, a literal run or block copy past the capacity, an extended length past the
// source's end). A read at or past the source's end yields 0.
int32_t cBuffer_Decompress(const uint8_t* source, int32_t sourceLength, uint8_t* output, int32_t capacity,
                           int32_t* written);

#ifdef __cplusplus
}
#endif
