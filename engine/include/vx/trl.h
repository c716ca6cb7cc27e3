// Raster data forms, the run-table line layout, line records, and the stages of the core:
// bit-level conversions, sources and sinks over files, buffers, S6 streams and stores, and
// the PCX coder and decoder. Shared with the mark library, whose stages use the same forms.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"
#include "vx/icl.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"
#include "vx/mpl.h"

// What a node emits and, with the same values, what a raster store keeps.
typedef enum TRL_DATA_FORM {
    TRL_NONE = -1,      // no node yet
    TRL_MSB = 0,        // packed 1-bit lines, first pixel in the top bit; also plain bytes
    TRL_NTBL = 1,       // run tables packed in nibbles
    TRL_G3TILE = 2,
    TRL_G3 = 3,
    TRL_TBL = 4,        // run tables (layout below)
    TRL_8BIT = 5,
    TRL_PBIT = 6,
    TRL_4BIT = 7,
    TRL_PLANES = 8,     // three 8-bit planes, a line of each in turn
    TRL_PBITTILE = 9,
    TRL_MH = 10,
    TRL_G32D = 11,
    TRL_G4 = 12,
    TRL_CC1 = 13,
    TRL_CC1PLANES = 14,
    TRL_RGB = 15,
    TRL_G4STRIP = 16,
    TRL_JPEG = 17,
    TRL_PLANESEQ = 18,
    TRL_G4SS = 19,
    TRL_FORM20 = 20,    // refused by the store's writer and reader
    TRL_JPEGSTRIP = 21,
    TRL_MHLSB = 22,
    TRL_G32DLSB = 23,
    TRL_G4LSB = 24,
    TRL_G3LSB = 25,
    TRL_FILERAW = 26,   // uncompressed lines left in the file
    TRL_FILERAW2 = 27,  // uncompressed strips or tiles left in the file
    TRL_FLATE = 28,
    TRL_LZW = 29,
} TRL_DATA_FORM;

// Run table line: 32-bit signed 1-based transition positions, starting white, alternately
// the first black and the first white pixel of a run, ended by three copies of width + 1.
// Its message length is (transitions + 3) x 4 bytes.
enum {
    TRL_TBL_TERMINATORS = 3,
    TRL_TBL_MAX_TRANSITIONS = 63992, // a longer line ends the branch
};
#define TRL_TBL_BYTES(transitions) (((transitions) + TRL_TBL_TERMINATORS) * 4)

// Line record: a 32-bit length n, n bytes, padding to a multiple of 4 from its start.
#define TRL_RECORD_BYTES(n) ((((uint32_t)(n)) + 7u) & ~3u)

// What the tile source needs of a raster header: the image and tile sizes, the tile
// offset and byte-count tables (file order, rows of tiles left to right) and the
// compression sub-format.
typedef struct TRL_TileLayout {
    int32_t width, length;        // image pixels per line, lines
    int32_t tileWidth, tileLength;
    int32_t tiles;                // entries of both tables
    const uint32_t* offsets;
    const uint32_t* byteCounts;
    int32_t subFormat;
} TRL_TileLayout;

// Store rectangle and open handle (vx/rsl.h).
typedef struct RSL_Rect RSL_Rect;
typedef struct RSL_Con RSL_Con;

VX_BEGIN_DECLS

// Line converters for direct use.
VX_EXPORT int32_t TRL_MSB_to_TBL(const uint8_t* line, int32_t* table, int32_t width);
VX_EXPORT int32_t TRL_TBL_to_MSB(const int32_t* table, uint8_t* line, int32_t width);
VX_EXPORT void icl_FlipBits(uint8_t* buffer, int32_t length);
VX_EXPORT void icl_FlipWords(uint8_t* buffer, int32_t length);

// Bit-level stages.
VX_EXPORT int32_t TRL_OpenMSBtoTBL(PipeLine* pipeline, int32_t width);
VX_EXPORT int32_t TRL_OpenTBLtoMSB(PipeLine* pipeline, int32_t width);
VX_EXPORT int32_t TRL_OpenFlipBits(PipeLine* pipeline, int32_t mode);
VX_EXPORT int32_t TRL_OpenFlipBytes(PipeLine* pipeline);
VX_EXPORT int32_t TRL_OpenBMAPtoLine(PipeLine* pipeline, SEL_BMAP* bitmap);
// Tiles of a raster header (vx/hel.h): its pixels per line, lines, tile size, strip
// tables and compression sub-format.
struct Header;
VX_EXPORT int32_t TRL_OpenCals2Read(PipeLine* pipeline, OBJ_Object* handle,
                                    const struct Header* header);
VX_EXPORT int32_t TRL_OpenDATAtoLINE(PipeLine* pipeline, RSL_Rect* rect, int32_t* lines,
                                     int32_t* width, OBJ_Object* store, RSL_Con** handle);
VX_EXPORT int32_t TRL_OpenLINEtoDATA(PipeLine* pipeline);

// Sources and sinks.
VX_EXPORT int32_t TRL_OpenReadDisk(PipeLine* pipeline, OBJ_Object* handle, int32_t limit);
VX_EXPORT int32_t TRL_OpenReadBuff(PipeLine* pipeline, int32_t length, const void* data);
VX_EXPORT int32_t TRL_OpenReadS6(PipeLine* pipeline, OBJ_Object* s6);
VX_EXPORT int32_t TRL_OpenWriteDisk(PipeLine* pipeline, OBJ_Object* handle);
VX_EXPORT int32_t TRL_OpenWriteS6(PipeLine* pipeline, OBJ_Object* s6);
VX_EXPORT int32_t TRL_OpenWriteBuff(PipeLine* pipeline, int32_t capacity, void* buffer,
                                    Msg* callerMsg);

// PCX run-length coding. The decoder takes the plane count from the colour map's
// `reserved` word when it is 1 to 4, else 3 for 24-bit maps and 1 otherwise.
VX_EXPORT int32_t TRL_OpenMSBtoPCX(PipeLine* pipeline, int32_t pixels, int32_t bits);
VX_EXPORT int32_t TRL_OpenPCXtoMSB(PipeLine* pipeline, int32_t lines, int32_t bytesPerLine,
                                   SEL_CLOR* colours);

// Uncompressed images left in the file of a file-backed store.
VX_EXPORT int32_t TRL_OpenDemandLoad(PipeLine* pipeline, RSL_Rect* rect, int32_t* lines,
                                     int32_t* width, OBJ_Object* store, RSL_Con** handle);
VX_EXPORT int32_t TRL_OpenDemandLoadTiled(PipeLine* pipeline, RSL_Rect* rect, int32_t* lines,
                                          int32_t* width, OBJ_Object* store, RSL_Con** handle);

// Fax decoding: G3, MH, G32D, G4 or VAD (G4SS) data into run tables of `width` pixels;
// `length` lines (0: until the data ends, missing lines come out white). The run tables carry
// four terminators. G3TILE and G4STRIP are decoded tile by tile (a data call per row of
// tiles) into line records for TRL_OpenG4G3Combine. With a store's read handle the stage
// starts at its restart point and, read from the top, records one every 64 lines; with a
// write handle it also stores the coded data as it passes.
VX_EXPORT int32_t TRL_OpenG4G3toTBL(PipeLine* pipeline, int32_t width, int32_t length,
                                    int32_t tileWidth, int32_t tileLength, int32_t form,
                                    RSL_Con* handle);
// 0 when the first 4,096 bytes decode as the TIFF compression's coding (3: T.6 with
// reversed bits, 4, 22, 24: T.6, 15: T.4 one-dimensional), else -1.
VX_EXPORT int32_t TRL_TestG4(const void* data, int32_t length, int32_t compression,
                             int32_t width, int32_t lines);

// One-dimensional fax lines (T.4 with EOLs) re-coded as T.6 without pixels. The record says
// where to start and receives where the call stopped; the lines field answers the lines
// converted minus one, outputBytes the bytes written. With `split` a line wider than 1,760
// pixels arrives as several equal input lines, joined into one. 0 done, -1 bad white code,
// -2 bad black code, -3 input ran out, -4 output full (no end codes then).
typedef struct FNG3toG4Rec {
    int32_t inputLength;  // bytes from `input`
    int32_t width;        // pixels per line
    int32_t lines;
    int32_t outputBytes;  // in: capacity from `output`; out: bytes written
    const uint8_t* input;
    int16_t inputBit;     // 0-7, first bit in the top bit
    uint8_t* output;
    int16_t outputBit;
    int16_t endCodes;     // non-zero: three EOLs after the data
    int16_t split;
} FNG3toG4Rec;
VX_EXPORT int32_t FNG3toG4(FNG3toG4Rec* rec);

// Fax coding of run tables. G3: T.4 one-dimensional, flags (1,1,1) for fax data with
// byte-ending EOLs and RTC, (0,1,0) for TIFF's modified Huffman. GR4: T.6 with every byte
// bit-reversed, layout 16 one strip or 32 tiles (G4STRIP when a tile is smaller than the
// image); GR4MSB: one strip, first bit in the top bit.
VX_EXPORT int32_t TRL_OpenTBLtoGR3(PipeLine* pipeline, int32_t lines, int32_t width, int32_t eol,
                                   int32_t byteAlign, int32_t rtc);
VX_EXPORT int32_t TRL_OpenTBLtoGR4(PipeLine* pipeline, int32_t lines, int32_t width,
                                   int32_t tileLength, int32_t tileWidth, int32_t layout);
VX_EXPORT int32_t TRL_OpenTBLtoGR4MSB(PipeLine* pipeline, int32_t lines, int32_t width);
// VAD line coding of run tables (output marked G4; stores keep it as G4SS).
VX_EXPORT int32_t TRL_OpenTBLtoVAD(PipeLine* pipeline, int32_t lines, int32_t width);
// Tiled fax data: the decoder's G3TILE and G4STRIP forms give one message of line records
// per tile across, which the combiner joins into whole run-table lines (nothing is added for
// other forms). The re-tiler re-codes MH (10) or G32D (11) tiles as G3TILE (2) or
// G4STRIP (16); a tile that fails fails the run.
VX_EXPORT int32_t TRL_OpenG4G3Combine(PipeLine* pipeline);
VX_EXPORT int32_t TRL_OpenRetileCCITT(PipeLine* pipeline, int32_t lines, int32_t width, int32_t tileLength,
                                      int32_t tileWidth, int32_t inForm, int32_t outForm);

// Left-right mirror and black-white swap of run tables; byte reversal of 8-bit or plane
// lines; 8-bit values v to colours - 1 - v.
VX_EXPORT int32_t TRL_OpenMirror(PipeLine* pipeline, int32_t width);
VX_EXPORT int32_t TRL_OpenNegate(PipeLine* pipeline);
VX_EXPORT int32_t TRL_OpenMirrorc(PipeLine* pipeline, int32_t lineBytes);
VX_EXPORT int32_t TRL_OpenNegate8Bit(PipeLine* pipeline, int32_t lineBytes, int32_t colours);

// Painters into an engine bitmap, the last stage of a display pipeline. The orientation
// code (bits 0-1 quarter turns, bit 2 mirror) says where line i, pixel j lands; bottom-up
// bitmaps add a vertical flip. One-bit bitmaps whose kind word is 0 get white as 1 bits.
// The 8-bit painter wants the update rectangle as wide as the bitmap and no taller.
VX_EXPORT int32_t TRL_OpenPaintTT(PipeLine* pipeline, const MPL_Rect* update, int32_t orientation,
                                  SEL_BMAP* bitmap);
VX_EXPORT int32_t TRL_OpenPaint8Bit(PipeLine* pipeline, const MPL_Rect* update, int32_t orientation,
                                    SEL_BMAP* bitmap);
// One run table into a packed row as wide as its terminator (layout 2: first pixel in the
// bottom bit); `count` bytes to `target` every `step` bytes.
VX_EXPORT void trl_paint0(const int32_t* table, uint8_t* row, int32_t layout, int32_t whiteIsOne);
VX_EXPORT void trl_paint_8bits(const uint8_t* source, uint8_t* target, int32_t step, int32_t count);

// Black runs of run-table lines drawn as segments on the GUI record's device context,
// turned by `angle` tenths of a degree about (x, y) and placed by the orientation code;
// runs starting beyond `width` are left out. `value` is kept for callers and not read.
struct COM_GUI;
VX_EXPORT int32_t TRL_OpenTblToRotDC(PipeLine* pipeline, const struct COM_GUI* gui, int32_t x, int32_t y,
                                     int32_t angle, int32_t code, int32_t value, int32_t width);
// Rows of whole tiles (one message per tile across) to lines of the header's width.
VX_EXPORT int32_t TRL_OpenTiletoMSB(PipeLine* pipeline, const struct Header* header);
// Progress while data flows: a level of `steps` advanced per data call, or for the load
// form per 1,024 bytes of the header's strips. An empty text adds nothing; without a parent
// a box of its own is started (or the open one nested in). Cancel sets *cancel to 1 and
// ends the data flow.
VX_EXPORT int32_t TRL_OpenUpdateBox(PipeLine* pipeline, int32_t textId, int32_t steps, int32_t cancelAllowed,
                                    int32_t* cancel, const char* text, void* parent, int32_t delayed);
VX_EXPORT int32_t TRL_OpenUpdateBoxLoad(PipeLine* pipeline, const struct Header* header, int32_t* cancel,
                                        const char* text, void* parent);

// Raster stores as pipeline ends. Write ends the pipeline in a new store (made here, given
// back); Read starts one over a store's rectangle, giving the form delivered, -1 when the
// store's data type cannot be read. The nibble form packs a run table's run lengths as
// hexadecimal digits; the line converters answer the bytes written or -1.
VX_EXPORT int32_t TRL_OpenRSLWrite(PipeLine* pipeline, int32_t length, int32_t width,
                                   int32_t tileLength, int32_t tileWidth, OBJ_Object** store);
VX_EXPORT int32_t TRL_OpenRSLRead(PipeLine* pipeline, int32_t* form, RSL_Rect* rect,
                                  int32_t* lines, int32_t* pixels, int32_t reserved,
                                  OBJ_Object* store, void* map);
VX_EXPORT int32_t TRL_OpenRSLSource(PipeLine* pipeline, RSL_Rect* rect, int32_t* lines,
                                    int32_t* pixels, OBJ_Object* store, RSL_Con** handle);
VX_EXPORT int32_t TRL_OpenRSLSink(PipeLine* pipeline, int32_t length, int32_t width,
                                  int32_t tileLength, int32_t tileWidth, OBJ_Object** store);
VX_EXPORT int32_t TRL_OpenTBLtoNTBL(PipeLine* pipeline);
VX_EXPORT int32_t TRL_OpenNTBLtoTBL(PipeLine* pipeline);
VX_EXPORT int32_t TRL_TBL_to_NTBL(const int32_t* table, int32_t entries, uint8_t* out,
                                  int32_t room);
// `room` counts table entries.
VX_EXPORT int32_t TRL_NTBL_to_TBL(const uint8_t* data, int32_t length, int32_t* table,
                                  int32_t room);
// On close the new store joins the base store's chain, or is destroyed when *failed is set.
VX_EXPORT int32_t TRL_OpenRSLChain(PipeLine* pipeline, OBJ_Object* base, OBJ_Object** slot,
                                   const int32_t* failed);
// 1, with the map scaled by 2, when the rectangle is the whole store and the map's scale is
// at most 0.25 (0.5 with the store's read option set); else 0.
VX_EXPORT int32_t TRL_RSLUseHalfScale(OBJ_Object* store, MPL_Map* map, const RSL_Rect* rect);

// Bilevel scaling in its own terms: the visible source part and the target in the common
// scaled coordinates (right and bottom one past the last pixel; a target bottom of INT_MAX
// is unbounded), the ratios, the source rectangle's left, width and lines, the terminator
// of output lines (0: target width + 1) and the line magnification.
typedef struct TRL_ScaleGeometry {
    MPL_Rect source, target;
    int32_t nx, dx, ny, dy;
    int32_t srcLeft, srcWidth, srcLines;
    int32_t terminator;
    double lineMagnification;
    int32_t sampling, negate;
} TRL_ScaleGeometry;

// Scaling of run tables by a map's ratios; the lines stay bilevel and carry four
// terminators. With `sampling` a reduction keeps only the line completing each output line,
// else the union of its lines; `negate` swaps black and white while scaling.
VX_EXPORT int32_t TRL_OpenScaleTT(PipeLine* pipeline, const MPL_Rect* source, const MPL_Rect* target,
                                  const MPL_Map* map, int32_t sampling, int32_t negate);
VX_EXPORT int32_t TRL_OpenScaleTTGeometry(PipeLine* pipeline, const TRL_ScaleGeometry* geometry);

// Scaling of run tables to `levels` grey levels (4 to 256, a power of two) in 8-bit lines
// of the target's width (at most 30,000): each pixel the black share of its area, 0 white.
// Lines outside the source are filled with `fill`.
VX_EXPORT int32_t TRL_OpenScaleToGray(PipeLine* pipeline, const MPL_Rect* source, const MPL_Rect* target,
                                      const MPL_Map* map, int32_t levels, int32_t sampling, int32_t negate,
                                      int32_t fill);
VX_EXPORT int32_t TRL_OpenScaleToGrayGeometry(PipeLine* pipeline, const TRL_ScaleGeometry* geometry,
                                              int32_t levels, int32_t fill);

VX_END_DECLS
