// The Type 1 reader's bridge to the engine: the one font program open in the process (the
// current font), its glyph names, its multiple master instance, its cached glyph images,
// and the records the reader keeps per font file and per device binding.
#pragma once

#include <cstdint>

#include "fonts/readers/fnt_reader.h"
#include "fonts/type1/fnt_type1_glyphs.h"

namespace vx::fnt {

struct Type1Record {
    uint8_t kind = 4;
    FLR_FileSpec file{};
    char face[84] = {};
    uint32_t hash = 0, shortHash = 0;
    int16_t shortLength = 0;
    int16_t row = -1;
    Type1Record* next = nullptr;
};

struct Type1DeviceFont {
    Type1Record* record;
    GlyphMatrix matrix;
    int16_t row;
    SizeRecord own, asked;
    FontSpec spec;
    const uint8_t* embedded;
    uint32_t embeddedLength;
};

// What a Type 1 glyph's drawing reads of the caller's drawing options record.
struct GlyphDrawOptions {
    uint32_t mode;         // 0x4001: straight to the device, painted; 0x2002: copied (95, 98, Me)
    int32_t paint;         // set: the text is painted in, not masked
    int32_t flag;          // set: through the transparent blit even with an image renderer
    void* imageRenderer;   // none: never through the vector renderer
};

// A glyph image as the cache keeps it.
struct CachedGlyph {
    float advanceX, advanceY, left, bottom;
    GlyphImage* image;   // none for a blank glyph
};

// Programs larger than this are not read.
constexpr uint64_t kMaxProgramBytes = 64ull << 20;

int32_t OpenCurrentFont(const char* key, const uint8_t* embedded, uint32_t length, const FLR_FileSpec* file,
                        int32_t kind);
const char* CurrentFontKey();
int32_t CurrentFontKind();
int32_t CurrentFontIsMultipleMaster();
// The glyph name for a code: 0, or -1 (the current font is reset after an engine failure).
int32_t GlyphNameForCode(const FontInfoRow* row, const char* face, uint16_t code, char* name, int32_t size,
                         bool embedded);
int32_t SelectMasterInstance(const char* face, int32_t weight, int32_t width);
// The current face's glyph under a transform, rendered or taken from the cache: 0 (the
// image is the cache's), 1 (a glyph the cache cannot keep: free its image with
// FreeCurrentGlyphImage) or -1.
int32_t CurrentGlyphImage(const float transform[4], const char* name, int32_t weight, CachedGlyph* out);
void FreeCurrentGlyphImage(GlyphImage* image);
// The current face's (or instance's) unhinted path at 1000, 0, 0, -1000; 0 or -1. The
// path is the engine's, freed with FreeCurrentGlyphPath.
int32_t CurrentGlyphPath(const char* name, GlyphPath** out);
void FreeCurrentGlyphPath(GlyphPath* path);
// The path as outline records in out; the length written (0 for none).
int32_t PathToGlyphOutline(const GlyphPath* path, uint8_t* out, int32_t capacity);
// The multiple master instance in use, none when there is none.
const FontProgram* CurrentInstance();
// Entries of the glyph cache, for tests.
int32_t GlyphCacheCount();
int32_t GlyphCacheRenders();


} // namespace vx::fnt
