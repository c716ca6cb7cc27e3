// The raster transfer reader: RTL and PCL escapes inside an HP-GL/2 stream, turned into paste
// records. It reads the file itself from the offset the escape handler gives it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "hpgl_state.h"
#include "vx/eel.h"

// What one call returns: finished records first, then the one under construction (or none).
struct RtlPieces {
    int32_t count = 0;
    EEL_PASTE** list = nullptr;  // count + 1 slots
};

// Reads from state.EscapeStart until the RTL context ends. pen is the pen position in
// extended work units, in and out. The magnitude of the result is the bytes consumed from the
// start through the ending letter, less 5; it is positive when a record was finished.
int32_t RtlRead(HpglReadRecord& state, void* file, double pen[2], RtlPieces* result);
// Frees every record of the list with its colour map and raster, and the list.
void RtlFreePieces(RtlPieces* pieces);

// Row decoders: each writes at most capacity bytes of out and gives the bytes it wrote.
int32_t RtlDecodeRunLength(const uint8_t* in, int32_t count, uint8_t* out, int32_t limit);
int32_t RtlDecodePackBits(const uint8_t* in, int32_t count, uint8_t* out, int32_t limit);
// The seed is already in out; invert complements the replacement bytes.
int32_t RtlDecodeDeltaRow(const uint8_t* in, int32_t count, uint8_t* out, int32_t limit, bool invert);

// Whether a value letter of an RTL escape (kind '&', '*', '(' or ')', then its group
// character) is one only a PCL printer knows; the raster reader sets bit 8 of its flags for it.
bool RtlPclOnly(int32_t kind, int32_t group, int32_t letter);

// The downloaded character of code in the font: 0 with it made current, else -1.
int32_t RtlFindChar(void* store, int32_t fontId, int32_t code);
// The reader's palette and characters, freed; the next read starts without them.
void RtlReleaseRead(HpglReadRecord& state);

// Limits on what a file can make the reader hold.
enum : int32_t { kRtlMaxRows = 1000000, kRtlMaxCharSide = 4096 };
