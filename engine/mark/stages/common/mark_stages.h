// The mark library's pipeline stages and line coders, exported with C linkage. Callers,
// this library included, reach them only through the core's stubs of the same name
// without the leading "i" (vx/stubs.h); these declarations are for the library itself and
// for programs that link the stages directly (fuzzers, benchmarks).
#pragma once

#include "vx/icl.h"
#include "vx/jpeg_tables.h"
#include "vx/rsl.h"
#include "vx/types.h"

typedef struct OBJ_Object OBJ_Object;

VX_BEGIN_DECLS

// Clips and run-table helpers. A rectangle is {left, right, top, bottom}, 0-based and
// inclusive; a bottom of 0x7FFFFFFF reaches to the end of the data.
VX_EXPORT int32_t iTRL_OpenClip(PipeLine* p, RSL_Rect* rect, int32_t length, int32_t width,
                                int32_t* heightOut, int32_t* widthOut);
VX_EXPORT int32_t iTRL_OpenClip8Bit(PipeLine* p, RSL_Rect* rect, int32_t length, int32_t width,
                                    int32_t* heightOut, int32_t* widthOut, int32_t fill);
VX_EXPORT int32_t iTRL_OpenClipRight(PipeLine* p, int32_t bytesToCut);
VX_EXPORT int32_t iTRL_OpenDeadEnd(PipeLine* p);
VX_EXPORT int32_t iTRL_XOR_TBL(int32_t* out, int32_t* outCount, const int32_t* a, int32_t entriesA,
                               const int32_t* b, int32_t entriesB);

// PackBits, line cutting, tiles and the record index.
VX_EXPORT int32_t iTRL_OpenMSBtoPBIT(PipeLine* p, int32_t pixels, int32_t bits);
VX_EXPORT int32_t iTRL_MSB_to_PBIT(const uint8_t* line, uint8_t* out, int32_t bits);
VX_EXPORT int32_t iTRL_OpenPBITtoMSB(PipeLine* p, int32_t pixels, int32_t bits, RSL_Con* store);
VX_EXPORT int32_t iTRL_PBIT_to_MSB(const uint8_t* src, uint8_t* dst, int32_t srcLength,
                                   int32_t dstLength, int32_t* consumed, int32_t* produced,
                                   int32_t* carry);
VX_EXPORT int32_t iTRL_OpenTilePBITtoMSB(PipeLine* p, int32_t width, int32_t tileWidth,
                                         int32_t tileLength, int32_t bits);
VX_EXPORT int32_t iTRL_OpenRAWtoMSB(PipeLine* p, int32_t pixels, int32_t bits);
VX_EXPORT int32_t iTRL_OpenRAWtoTILE(PipeLine* p, int32_t lineBytes, int32_t tileWidthBytes,
                                     int32_t tileLength);
VX_EXPORT int32_t iTRL_OpenGetaTile(PipeLine* p, int32_t width, int32_t length, int32_t tileWidth,
                                    int32_t tileLength);
VX_EXPORT int32_t iTRL_OpenRecordIndex(PipeLine* p, int32_t records, int32_t* offsets,
                                       int32_t* byteCounts, int32_t messagesPerRecord);

// CC1 (the store's code of 8-bit and plane lines) and CCRF.
VX_EXPORT int32_t iTRL_OpenRAWToCC1(PipeLine* p, int32_t lineBytes);
VX_EXPORT int32_t iTRL_OpenCC1ToRAW(PipeLine* p, int32_t lineBytes);
VX_EXPORT int32_t iTRL_OpenCCRFtoMSB(PipeLine* p, int32_t pixels);
VX_EXPORT int32_t iTRL_OpenMSBtoCCRF(PipeLine* p, int32_t pixels);

// The FileNet image file: G4 bands of `bandLines` lines of 1024-pixel columns (one message
// per column) into tiles of 1024 x 1024 behind the header; complete once the pipeline closes.
VX_EXPORT int32_t iTRL_OpenFileNetWrite(PipeLine* p, OBJ_Object* file, struct Header* header, int32_t bandLines);
// Its reader: the file stands behind the image header; each data message carries one band
// of Group 4 (bit-reversed bytes) per tile column, whatever the band's type.
VX_EXPORT int32_t iTRL_OpenFileNetRead(PipeLine* p, OBJ_Object* file, struct Header* header);

// Colour plane and sample layouts.
VX_EXPORT int32_t iTRL_OpenRGBtoBitPlanes(PipeLine* p, int32_t bits, int32_t width, int32_t format,
                                          int32_t halving);
VX_EXPORT int32_t iTRL_OpenBitPlanestoRGB(PipeLine* p, int32_t width, int32_t order);
VX_EXPORT int32_t iTRL_OpenLineRGBtoPlanes(PipeLine* p, int32_t stride, int32_t planeLength,
                                           int32_t order);
VX_EXPORT int32_t iTRL_OpenPlanesToLineRGB(PipeLine* p, int32_t width);
VX_EXPORT int32_t iTRL_OpenByteSwap(PipeLine* p, int32_t width, int32_t bits);
VX_EXPORT int32_t iTRL_OpenCMYKtoRGB(PipeLine* p, int32_t bits, int32_t width);
VX_EXPORT int32_t iTRL_OpenNBitTo8Bit(PipeLine* p, int32_t significant, int32_t extra,
                                      int32_t expand, int32_t invert, int32_t width);
VX_EXPORT int32_t iTRL_OpenNBitTo24Bit(PipeLine* p, int32_t significant, int32_t extra,
                                       int32_t width);

// Deflate decoding: the stage (a plain byte stream out, 4,096-byte pieces) and the pull
// reader over one block (pieces of up to 4,096 bytes; -1 while more follows).
VX_EXPORT int32_t iTRL_OpenLZ77toRAW(PipeLine* p, int32_t pixels, int32_t bits, RSL_Con* store);
VX_EXPORT void* iPIL_FlateOpen(const void* data, int32_t length);
VX_EXPORT int32_t iPIL_FlateGetData(void* handle, void* buffer, int32_t size);
VX_EXPORT int32_t iPIL_FlateClose(void* handle);

// LZW: TIFF strips and tiles or GIF data into lines, and lines into TIFF strips or GIF data.
VX_EXPORT int32_t iTRL_OpenLZWtoRAW(PipeLine* p, int32_t width, int32_t height, int32_t tileWidth,
                                    int32_t tileLength, int32_t bits, int32_t flags, RSL_Con* store);
VX_EXPORT int32_t iTRL_OpenRAWtoLZW(PipeLine* p, int32_t lineBytes, int32_t linesPerStrip, int32_t bits,
                                    int32_t format);

// Baseline JPEG decoding: compressed bytes to coefficient MCUs, MCUs to 8BIT or PLANES lines.
// Rectangles are {left, right, top, bottom}, inclusive; the region comes back widened to
// whole MCUs. The packed words are those of vx/jpeg_tables.h.
VX_EXPORT int32_t iTRL_OpenHuffmantoDCT(PipeLine* p, JPEG_TABLES* tables, RSL_Con* store, RSL_Rect* requested,
                                        RSL_Rect* region, int32_t perStrip);
VX_EXPORT int32_t iTRL_OpenDCTtoMCU(PipeLine* p, uint32_t size, uint32_t sampling1, uint32_t sampling2,
                                    uint32_t sampling3, uint32_t frame, int32_t deliverWidth, int32_t eighth);
// The two-step way from MCUs to lines: component sample planes, then colour conversion.
VX_EXPORT int32_t iTRL_OpenDCTtoSample(PipeLine* p, uint32_t size, uint32_t sampling1, uint32_t sampling2,
                                       uint32_t sampling3, uint32_t frame);
VX_EXPORT int32_t iTRL_OpenYUVBlocksToBitPlanes(PipeLine* p, uint32_t size, uint32_t sampling1,
                                                uint32_t sampling2, uint32_t sampling3, uint32_t frame);

// Baseline JPEG encoding: 8BIT (palette or grey) or PLANES lines to Y, Cb and Cr lines, those
// to tagged sample blocks in MCU order (chroma taken every H-th pixel), forward DCT and
// quantisation by the standard tables scaled by S / 256, and Huffman coding with the
// standard tables ending in FF D9. The palette is 256 entries of blue, green, red, spare.
VX_EXPORT int32_t iTRL_Open8Bit2YUV(PipeLine* p, int32_t width, const uint8_t* palette, int32_t grey);
VX_EXPORT int32_t iTRL_Open24BitPlaneToYUV(PipeLine* p, int32_t width);
VX_EXPORT int32_t iTRL_OpenYUVtoSample(PipeLine* p, int32_t width, int32_t grey, int32_t h, int32_t v);
VX_EXPORT int32_t iTRL_OpenSampletoDCT(PipeLine* p, int32_t scale);
VX_EXPORT int32_t iTRL_OpenDCTtoHuffman(PipeLine* p);

// PNG line filters (and Adam7 passes) undone on an inflated stream; bit planes joined.
VX_EXPORT int32_t iTRL_OpenFilterLine(PipeLine* p, int32_t length, int32_t pixels, int32_t bits,
                                      int32_t interlace, int32_t mode);
VX_EXPORT int32_t iTRL_OpenDePlane(PipeLine* p, int16_t planes, int32_t stride, int32_t lines,
                                   int32_t pixels);

// PNG chunks: IDAT data read out as one stream (CRCs checked), a stream cut into IDAT
// chunks closed by IEND; GIF-interlaced lines back in row order.
VX_EXPORT int32_t iTRL_OpenChunktoLZ77(PipeLine* p);
VX_EXPORT int32_t iTRL_OpenLZ77toCHK(PipeLine* p, const uint32_t* crcTable);
// Raw lines into a zlib stream through the compression library; unless noPrefix is 1 each
// line is led by a PNG filter byte (None).
VX_EXPORT int32_t iTRL_OpenRAWtoLZ77(PipeLine* p, uint8_t noPrefix);
VX_EXPORT int32_t iTRL_OpenDeInterlace(PipeLine* p, int32_t lines, int32_t lineBytes);
// An Adam7-interlaced PNG image as a source of rows in order; the file stands at the first
// IDAT chunk's length field. A length of 0 reads to the end of the file.
VX_EXPORT int32_t iTRL_OpenLZ77InterlacedRead(PipeLine* p, OBJ_Object* file, int32_t length, int32_t lines,
                                              int32_t pixels, int32_t bits, int32_t expand, int32_t invert);

VX_END_DECLS
