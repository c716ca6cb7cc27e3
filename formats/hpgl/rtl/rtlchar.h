// Downloaded bitmap characters of a PCL stream: the store, the download sequences and where a
// printed character is placed.
#pragma once

#include <stdint.h>

#include "hpgl_state.h"
#include "vx/eel.h"

struct RtlChar {
    int32_t fontId;
    int32_t code;
    double left, top;      // dots
    double width, height;  // dots; the width a multiple of 8
    uint8_t* bitmap;       // rows of width / 8 bytes, 1 = ink
    int64_t bitmapSize;
    RtlChar* nextChar;     // of the same font
    RtlChar* nextFont;     // on a font's first character
};

struct SoftFontList {
    RtlChar* current;
    RtlChar* head;
    RtlChar* last;
};

struct RtlCharState {
    SoftFontList* store = nullptr;
    int32_t fontId = 0, currentFontId = 0, mode = 0;
    int32_t textWidth = 0;  // quarter dots
    int64_t stored = 0;     // bitmap bytes written since the count last restarted
};

// ESC * c # E: a new character of the current download font.
void RtlNewChar(RtlCharState& s, int32_t code);
// ESC ( s # W: a descriptor and its data, or a continuation block, for the last character.
void RtlCharDescriptor(RtlCharState& s, const uint8_t* data, int32_t count);
// ESC ) s # W: a font descriptor; makes the store.
void RtlFontDescriptor(RtlCharState& s, const uint8_t* data, int32_t count);
// The found character as a one-bit raster at the cursor (through the raster reader).
void RtlPrintChar(RtlCharState& s, int32_t resolution);
// The character placement of a finished character raster.
void RtlPlaceChar(EEL_PASTE* record, const RtlCharState& s, const HpglReadRecord& state, int32_t resolution);
void RtlCharFree(RtlCharState& s);

// The raster reader's side.
void RtlCharRaster(const RtlChar& c, double width, double height);
void RtlFinishRaster(bool character);
int32_t RtlOpenPaste(int32_t width, int32_t height, int32_t form);
