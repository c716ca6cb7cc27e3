// The JPEG table record: everything the baseline decoder needs from a file's markers (scan
// and frame headers, Huffman and quantisation tables, restart interval). The JFIF header
// reader fills it; a raster store keeps a copy beside each JPEG raster. An in-memory record
// only: it is never written to a file as it stands.
#pragma once

#include "vx/types.h"

// One Huffman table as the segment gives it; the lookahead room is the decoder's to use in
// its own copy.
typedef struct JPEG_HUFF {
    uint32_t symbolCount;     // at most 256 in a valid table
    uint8_t counts[16];       // codes of lengths 1 to 16
    uint16_t symbols[400];    // in the order of the segment
    uint8_t lookahead[256][4];
} JPEG_HUFF;

typedef struct JPEG_SCAN_COMPONENT {
    uint8_t id;
    uint8_t tables; // DC table in the high nibble, AC in the low; non-zero selects table 1
} JPEG_SCAN_COMPONENT;

enum { JPEG_DC0 = 0, JPEG_DC1 = 1, JPEG_AC0 = 2, JPEG_AC1 = 3 };

typedef struct JPEG_TABLES {
    uint8_t scanComponents;
    JPEG_SCAN_COMPONENT scan[3];
    uint8_t spectralStart, spectralEnd, approximation; // not used: baseline only
    uint16_t width, height;
    uint16_t sampling[6];    // H1, V1, H2, V2, H3, V3
    uint8_t components;      // a copy of the scan's count
    uint8_t colourTransform; // 1 = YCbCr; 0 = the three components are R, G and B
    uint8_t adobe;           // an Adobe application segment was seen
    JPEG_HUFF huff[4];       // DC 0, DC 1, AC 0, AC 1
    uint16_t restartInterval; // 0 = none
    uint16_t quant[4][64];   // zig-zag order
    int32_t reduced;         // 1: decode every 8 x 8 block as one pixel for one read
    uint8_t quantSelect[3];  // of components 1, 2 and 3
} JPEG_TABLES;

// The words the MCU stages take, packed from the record: two 16-bit halves, the first of
// each pair in the low half.
static inline uint32_t JPEG_Pair(uint32_t low, uint32_t high) { return (low & 0xFFFFu) | (high & 0xFFFFu) << 16; }
static inline uint32_t JPEG_SizeWord(const JPEG_TABLES* t) { return JPEG_Pair(t->width, t->height); }
static inline uint32_t JPEG_SamplingWord(const JPEG_TABLES* t, int c) {
    return JPEG_Pair(t->sampling[2 * c], t->sampling[2 * c + 1]);
}
// Frame components in the low byte, colour transform in the next.
static inline uint32_t JPEG_FrameWord(const JPEG_TABLES* t) {
    return (uint32_t)t->components | (uint32_t)t->colourTransform << 8;
}
