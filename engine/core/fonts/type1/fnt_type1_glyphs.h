// The glyph side of the Type 1 engine: the device path a charstring builds, the stem hints
// that move its points, the region its scan conversion gives, and the operations on faces
// that make glyphs and instances.
#pragma once

#include <cstdint>
#include <climits>

#include "fonts/type1/fnt_type1_engine.h"

namespace vx::fnt {

// Path nodes, in 16.16 device coordinates; nodes come from the scratch allocator.
enum : uint8_t { kNodeLine = 16, kNodeCurve = 18, kNodeMove = 21 };
struct PathNode {
    uint8_t kind;
    int32_t x, y;
    int32_t c1x, c1y, c2x, c2y;   // curves only
    PathNode* next;
};
struct DevicePath {
    PathNode* head;
    PathNode* tail;
    int32_t nodeCount, contourCount;
    int32_t advanceX, advanceY;   // 16.16 device units
};

// The stems of one glyph and the blue zones of its font.
enum { kMaxStems = 64, kMaxZones = 12 };
struct Stem {
    double keyLow, keyHigh;   // as the charstring gave it
    double low, high, middle;
    int32_t lowDx, lowDy, highDx, highDy;
};
struct BlueZone {
    int32_t top;
    double p1, p2;
    int32_t hasFamily;
    double f1, f2;
};
struct StemHints {
    const HintParameters* params;
    const TransformContext* transform;
    double scaleX, scaleY;   // pixels per charstring unit
    Stem pool[2][kMaxStems];   // [0] horizontal, [1] vertical
    int32_t poolCount[2];
    Stem* active[kMaxStems];
    uint8_t activeVertical[kMaxStems];
    int32_t activeCount;
    BlueZone zones[kMaxZones];
    int32_t zoneCount;
};

void HintsBegin(StemHints* h, const HintParameters* params, const TransformContext* t);
// A stem from hstem (vertical 0: y, dy) or vstem (vertical 1: x, dx) already offset into
// glyph coordinates; kT1Ok or kT1BadFont when the tree or the active list is full.
int32_t HintsAddStem(StemHints* h, int32_t vertical, double at, double delta);
void HintsClear(StemHints* h);
// The device delta (16.16) that the stems give a point at charstring position (x, y).
void HintsDelta(const StemHints* h, double x, double y, int32_t* dx, int32_t* dy);
// Width in pixels of a vertical stem of width w, as the hints would make it (vstem3 centring).
double HintsStemPixels(const StemHints* h, int32_t vertical, double low, double high);

// One glyph's charstring run into a device path.
int32_t RunCharstring(const FontProgram* face, const TransformContext* t, const CharStringEntry* glyph,
                      const HintParameters* hints, const DesignVector* weights, int32_t hinting,
                      const EngineMemoryOps* memory, DevicePath* out);

// Scan conversion of a device path. rule: -2 non-zero winding, -3 even-odd.
struct Region;
int32_t PathToRegion(const DevicePath* path, int32_t rule, int32_t continuity, const EngineMemoryOps* memory,
                     Region** out);
void RegionBox(const Region* region, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
void FillRegion(uint8_t* bits, int32_t rowBits, const Region* region);

// A number from outside data as a 32-bit integer: truncated, held to the type's range.
inline int32_t ClampInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// Decryption of charstrings and of the subroutines they call.
inline uint8_t DecryptByte(uint8_t c, uint16_t* key) {
    const uint8_t p = uint8_t(c ^ (*key >> 8));
    *key = uint16_t((c + *key) * 52845u + 22719u);
    return p;
}

// The glyph operations the front calls.
int32_t RenderGlyphBitmap(const GlyphRequest* request, const EngineMemoryOps* memory, GlyphBitmap* out);
int32_t GetGlyphPath(const GlyphRequest* request, const EngineMemoryOps* memory, GlyphPath** out);
void FreeGlyphBitmap(GlyphImage* image, const EngineMemoryOps* memory);
void FreeGlyphPath(GlyphPath* path, const EngineMemoryOps* memory);

int32_t ParseCffProgram(FontProgram* face, const uint8_t* program, size_t length, const EngineMemoryOps* memory);
int32_t MakeMasterInstance(const FontProgram* base, const double* design, int32_t count,
                           const EngineMemoryOps* memory, FontProgram** instance);

} // namespace vx::fnt
