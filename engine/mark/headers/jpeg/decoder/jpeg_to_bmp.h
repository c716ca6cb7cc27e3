// The decoder program's work, kept apart from its file handling so that it can be run in
// process: a JPEG file (progressive ones included) into the bytes of a Windows bitmap.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace vx::decoder {

enum : int {
    kDecoded = 0,
    kBadData = 4,  // not a JPEG file libjpeg can decode
    kTooLarge = 7, // the size the header claims cannot be held
    kCutShort = 8, // the data end or break before the image does: the bitmap holds what came
};

// Bytes the system can still give (/proc/meminfo's MemAvailable); -1 when unknown.
int64_t MemAvailable();

// Decodes `in` into `bmp`: 24-bit colour, or 8-bit grey with a grey palette. The claimed
// size is held to `available` bytes (-1: no limit) before anything is allocated for it.
// Data that end early still give the whole bitmap (libjpeg makes up the rest) and kCutShort.
int ToBitmap(FILE* in, int64_t available, std::vector<uint8_t>& bmp);

} // namespace vx::decoder
