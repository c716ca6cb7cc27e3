// TrueType font data held in memory: the tables of a font definition's data, read for the
// glyph outlines of fonts the system does not install.
#pragma once

#include <cstdint>
#include <vector>

#include "vx/fnt.h"

namespace vx::fnt {

struct TrueTypeEntry {
    uint16_t code, glyph;
    uint32_t offset;   // in the glyf table
    bool outline;
};

struct TrueTypeTables {
    std::vector<uint8_t> data;           // the reader's own copy of the font data
    float scale = 1.0f;
    std::vector<TrueTypeEntry> entries;  // then the closing entry of glyph 0
    uint32_t glyf = 0, glyfLength = 0, loca = 0, locaLength = 0;
    bool longLoca = false;
    uint32_t glyphCount = 0;             // the glyphs loca holds
    std::vector<int32_t> first;          // per code, the first entry: -1 none
    int32_t symbol[256];                 // the first entry of 0xF0nn for code nn
    // Work buffers of one simple glyph, kept between glyphs.
    mutable struct {
        std::vector<uint16_t> ends;
        std::vector<uint8_t> flags;
        std::vector<int32_t> xs, ys;
    } scratch;
};

// 0 with the tables built from the data, -1 when the data hold no usable mapping or tables.
// flags are the definition's; ascent and descent its metrics.
int32_t TrueTypeBuild(const uint8_t* data, uint32_t length, uint32_t flags, int32_t ascent, int32_t descent,
                      TrueTypeTables* out);
// The entry of a code, or -1 when the code is unmapped.
int32_t TrueTypeFind(const TrueTypeTables& t, uint16_t code);
// The outline of a code into out (font y axis, up): its byte count, 0 when the glyph draws
// nothing or the code is unmapped (*mapped tells which).
int32_t TrueTypeOutline(const TrueTypeTables& t, uint16_t code, uint8_t* out, int32_t capacity, bool* mapped);

// FNT_EnumGlyphs over a TrueType font file: -1 when the file is not one.
int32_t TrueTypeEnumFile(const struct FLR_FileSpec* spec, int32_t first, int32_t last, double height,
                         FNT_GlyphProc proc, void* context);

} // namespace vx::fnt
