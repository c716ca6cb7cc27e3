// The bit stream of the R13, R14 and R2000 readers: one DwgBitReader per reader and the field
// readers under both prefixes (dwg13_ for R13/R14, dwg15_ for R2000, which adds the overrun
// flag, DD, the signed BS, the RC-length text and the limit test of H). Both prefixes share
// one implementation over the reader's own state.
#pragma once

#include "driver/acd_reader.h"

typedef struct OBJ_Object OBJ_Object;

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DwgBitReader {
    uint32_t accumulator;        // left-aligned: the next bit is bit 31
    int32_t bitsHeld;
    const uint8_t* readPointer;
    const uint8_t* buffer;
    int32_t size;                // data bytes of the object (2,048 for the file header)
    uint32_t objectDataSize;     // bits of the object's data part
    uint32_t bitPosition;        // bits consumed since the reset
    uint32_t bitLimit;           // size x 8
    const uint8_t* end;          // past the bytes held: reads beyond it give zero bits
} DwgBitReader;

typedef struct DwgHandleRef {
    Handle handle;
    uint8_t code;                // 0xFF no reference; R2000: 0 for bytes that did not fit
} DwgHandleRef;

// The buffer the next reads take their bits from: `held` bytes at data, size and bit limit
// from them; then a reset.
void dwg13_AttachBuffer(const uint8_t* data, int32_t held);
void dwg15_AttachBuffer(const uint8_t* data, int32_t held);
void dwg13_ResetBitReader(void);
void dwg15_ResetBitReader(void);
DwgBitReader* dwg13_BitReader(void);
DwgBitReader* dwg15_BitReader(void);
// 1 once an R2000 raw byte was read past the bit limit since the last reset.
uint32_t dwg15_Overrun(void);
void dwg15_ResetOverrun(void);

uint32_t dwg13_ReadBits(int32_t n);
uint8_t dwg13_ReadRawChar(void);
uint16_t dwg13_ReadRawShort(void);
uint32_t dwg13_ReadRawLong(void);
double dwg13_ReadRawDouble(void);
uint16_t dwg13_ReadBitShort(void);
uint32_t dwg13_ReadBitLong(void);
double dwg13_ReadBitDouble(void);
uint16_t dwg13_ReadText(char* buffer, uint16_t capacity);
int32_t dwg13_ReadPaddedString(char* buffer, int32_t capacity);
void dwg13_SkipBytes(int32_t n);
void dwg13_ReadHandle(Handle* handle);
uint8_t dwg13_ReadHandleRef(Handle* handle);
int32_t dwg13_ReadModularChar(Handle* handle, int32_t* byteCount);
// Read from the reader's file at its position; 0xFFFFFFFF for a short read or 16 words
// that do not end.
uint32_t dwg13_ReadModularShort(void);

uint32_t dwg15_ReadBits(int32_t n);
uint8_t dwg15_ReadRawChar(void);
uint16_t dwg15_ReadRawShort(void);
uint32_t dwg15_ReadRawLong(void);
double dwg15_ReadRawDouble(void);
uint16_t dwg15_ReadBitShort(void);
uint32_t dwg15_ReadBitLong(void);
double dwg15_ReadBitDouble(void);
double dwg15_ReadBitDoubleDefault(double defaultValue);
int16_t dwg15_ReadBitShortSigned(void);
uint16_t dwg15_ReadText(char* buffer, uint16_t capacity);
uint16_t dwg15_ReadShortText(char* buffer, uint16_t capacity);
int32_t dwg15_ReadPaddedString(char* buffer, int32_t capacity);
void dwg15_SkipBytes(int32_t n);
int32_t dwg15_ReadHandle(Handle* handle);
uint8_t dwg15_ReadHandleRef(Handle* handle);
int32_t dwg15_ReadModularChar(Handle* handle, int32_t* byteCount);
uint32_t dwg15_ReadModularShort(void);

// ---- Entry points and probes (dwg13prs_entry.cpp) ----
int32_t dwg13_SetFile(OBJ_Object* file);
int32_t dwg15_SetFile(OBJ_Object* file);
int32_t dwg13_IsR13File(int32_t* word);
int32_t dwg13_IsR14File(int32_t* word);
int32_t dwg15_IsR2000File(int32_t* release);
DwgReaderState* dwg13_GetState(void);
DwgReaderState* dwg15_GetState(void);
void dwg13_SaveState(void* area);
void dwg15_SaveState(void* area);
void dwg13_RestoreState(void* area);
void dwg15_RestoreState(void* area);
int32_t dwg13_GetViewportFlag(void);
int32_t dwg15_GetViewportFlag(void);
// R2004 is read by the R2000 block: these are its state, area and viewport flag.
DwgReaderState* dwg2004_GetState(void);
void dwg2004_SaveState(void* area);
void dwg2004_RestoreState(void* area);
int32_t dwg2004_GetViewportFlag(void);
// The version code and release name of the file the reader last recognised.
uint16_t dwg13_VersionCode(void);
uint16_t dwg15_VersionCode(void);
const char* dwg13_ReleaseName(void);
const char* dwg15_ReleaseName(void);

#ifdef __cplusplus
}
#endif
