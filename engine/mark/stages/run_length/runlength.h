// The run-length and byte-code stages of the older raster formats, both ways, with C
// linkage. Callers reach them through the core's stubs of the same name without the leading
// "i"; these declarations serve the library itself, the fuzzers and the benchmark.
#pragma once

#include "vx/icl.h"
#include "vx/hel.h"
#include "vx/types.h"

VX_BEGIN_DECLS

// Decoders into packed lines (MSB), one byte a pixel (8BIT) or plain lines.
VX_EXPORT int32_t iTRL_OpenRLEtoMSB(PipeLine* p, int32_t pixels, int32_t lines);
VX_EXPORT int32_t iTRL_OpenRLEtoTILE(PipeLine* p, const struct Header* header);
VX_EXPORT int32_t iTRL_OpenRLEStoMSB(PipeLine* p, int32_t lineBytes, int32_t lines);
VX_EXPORT int32_t iTRL_OpenRLE8to8BIT(PipeLine* p, int32_t lineBytes);
VX_EXPORT int32_t iTRL_OpenRLE4to8BIT(PipeLine* p, int32_t pixels);
VX_EXPORT int32_t iTRL_OpenTARGARLEtoRAW(PipeLine* p, int32_t bits, int32_t pixels);
VX_EXPORT int32_t iTRL_OpenWPGtoRAW(PipeLine* p, int16_t bits, int32_t pixels, int32_t lines);
VX_EXPORT int32_t iTRL_OpenGEMtoMSB(PipeLine* p, int32_t pixels, int32_t patternLength);
VX_EXPORT int32_t iTRL_OpenFtkToRaw(PipeLine* p);
VX_EXPORT int32_t iTRL_RTL_RLE_to_MSB(const uint8_t* src, uint8_t* dst, int32_t srcLength, int32_t dstLength,
                                      int32_t* consumed, int32_t* produced, int32_t* carry);

// Decoders into run tables (TBL).
VX_EXPORT int32_t iTRL_OpenRLE9toTBL(PipeLine* p, int32_t pixels, int32_t lines, int32_t lineHeaders);
VX_EXPORT int32_t iTRL_OpenRLCtoTBL(PipeLine* p, int32_t pixels, int32_t lines);
VX_EXPORT int32_t iTRL_OpenDXtoTBL(PipeLine* p, int32_t pixels, int32_t lines, const void* lineBytes);
VX_EXPORT int32_t iTRL_OpenCIMtoTBL(PipeLine* p);
VX_EXPORT int32_t iTRL_OpenCMPtoTBL(PipeLine* p, int32_t pixels);

// Encoders.
VX_EXPORT int32_t iTRL_OpenMSBtoRLE(PipeLine* p, int32_t pixels, int32_t lines, int32_t linesPerMessage,
                                    int16_t negative);
VX_EXPORT int32_t iTRL_OpenTMSBtoRLE(PipeLine* p, int32_t tileWidth, int32_t unused1, int32_t unused2);
VX_EXPORT int32_t iTRL_OpenMSBtoGEM(PipeLine* p, int32_t lineBytes);
VX_EXPORT int32_t iTRL_OpenTBLtoRLC(PipeLine* p, int32_t pixels, int32_t lines);
VX_EXPORT int32_t iTRL_OpenTBLtoRLE9(PipeLine* p, int32_t pixels, int32_t lines, int32_t lineHeaders);
VX_EXPORT int32_t iTRL_OpenTBLtoCMP(PipeLine* p, int32_t pixels);

// Tagged strips: IOCA and VDS tags taken off on reading, CALS type 2 framing on writing.
VX_EXPORT int32_t iTRL_OpenIOCATagRemove(PipeLine* p);
VX_EXPORT int32_t iTRL_OpenVDSTagRemove(PipeLine* p);
VX_EXPORT int32_t iTRL_OpenWriteCals2(PipeLine* p, Header* header);

VX_END_DECLS
