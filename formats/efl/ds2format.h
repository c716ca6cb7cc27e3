// The engine's multi-page layered vector document: its record codes, fixed sizes and the
// byte orders of its fields (integers and doubles most significant byte first, 4-byte
// floats least significant first), shared by its reader and its writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include "vx/fmt.h"

namespace ds2 {

constexpr uint32_t kFormatId = FMT_DS2;
constexpr int32_t kTaggedType = 35;
constexpr uint8_t kTypeChar = 'j', kVersion = 0x4B;
constexpr size_t kTaggedSize = 7, kDocHeaderSize = 93, kHeadSize = 8, kPageSize = 93, kLayerSize = 97,
                 kOldLayerSize = 93, kNameSize = 81;
constexpr int64_t kDocHeaderAt = 7, kPagesAt = 100, kPageEntry = 101;

enum : uint16_t {
    kPage = 902, kTablesBegin = 903, kTablesEnd = 904, kRasterFill = 906, kLayer = 2000, kEndOfFile = 32767,
    kFillPattern = 608, kList1 = 605, kList2 = 606, kList3 = 607, kFill = 609, kLine = 610, kEllipse = 611,
    kTextStyle = 1202,
    kHotspotSerial = 1001, kLineStyle = 1002, kCadLayer = 1003, kHatch = 1004, kHatchLine = 1005, kImportMark = 1007,
    kLineRec = 1010, kPolyline = 1020, kPolylinePoints = 1021, kPolylineMarks = 1025, kPolygon = 1100,
    kPolygonPoints = 1101, kEllipseRec = 1110, kArc = 2030, kArrow = 2040, kCloud = 203, kCrossout = 205,
    kDiamond = 207, kRegion = 41, kRegionPoints = 42, kIcon = 500, kHotspot = 600, kHotspotName = 601,
    kText = 1200, kAnnotation = 1210, kAnnotationText = 1211, kPaste = 2300, kPasteRaster = 2301, kPath = 602,
    kPathEnd = 603, kGroup = 1400, kGroupEnd = 401
};

// The image library's memory record (library 81): what a save to memory fills and a load from
// memory reads; pointer-wide words. The library frees what it filled.
struct FipMemory {
    void* handle;
    uintptr_t size;
    uintptr_t open;
    uint8_t* data;
};
constexpr int32_t kFipTiff = 18;

// The style list each style record fills (lists 0 to 7) and the size of its style.
int StyleList(uint16_t code);   // -1: not a style record
size_t StyleSize(int list);

// Page and layer flag bits to the display attribute bits they stand for, and back.
uint32_t FlagsToDisplay(uint16_t flags);
uint16_t DisplayToFlags(uint32_t display);

// The layer kind of a type character ('e' 3, 'A' 4, 'h' 6, 'R' 7, 'E' 8, else 8), and the
// character the writer gives a kind.
int32_t KindOfChar(uint8_t c);
uint8_t CharOfKind(int32_t kind);

// Measures: value = stored / 4,096 (units 0, 14), / 4,194,304 (1, 2), / 1,000 (12); other
// units carry no conversion.
double MeasureValue(int32_t stored, uint8_t unit);
int32_t MeasureStored(double value, uint8_t unit);

// Fields inside a body, 0 when outside it (a caller checks the lengths its layout needs).
struct Fields {
    const uint8_t* p;
    size_t n;
    bool has(size_t off, size_t len) const { return off <= n && len <= n - off; }
    uint8_t u8(size_t o) const { return o < n ? p[o] : 0; }
    int8_t i8(size_t o) const { return int8_t(u8(o)); }
    uint16_t u16(size_t o) const { return has(o, 2) ? uint16_t(p[o] << 8 | p[o + 1]) : 0; }
    int16_t i16(size_t o) const { return int16_t(u16(o)); }
    uint32_t u32(size_t o) const {
        return has(o, 4) ? uint32_t(p[o]) << 24 | uint32_t(p[o + 1]) << 16 | uint32_t(p[o + 2]) << 8 | p[o + 3] : 0;
    }
    int32_t i32(size_t o) const { return int32_t(u32(o)); }
    // The bits of a little-endian float, as the core's float file form keeps them.
    uint32_t f32bits(size_t o) const {
        return has(o, 4) ? uint32_t(p[o]) | uint32_t(p[o + 1]) << 8 | uint32_t(p[o + 2]) << 16 | uint32_t(p[o + 3]) << 24 : 0;
    }
    float f32(size_t o) const {
        const uint32_t b = f32bits(o);
        float v;
        memcpy(&v, &b, 4);
        return v;
    }
    double f64(size_t o) const {
        const uint64_t b = uint64_t(u32(o)) << 32 | u32(o + 4);
        double v;
        memcpy(&v, &b, 8);
        return v;
    }
    uint32_t rgb(size_t o) const { return has(o, 3) ? uint32_t(p[o]) << 16 | uint32_t(p[o + 1]) << 8 | p[o + 2] : 0; }
    // A 4-byte colour: a nonzero fourth byte marks a special colour in the top byte.
    uint32_t rgb4(size_t o) const { return rgb(o) | uint32_t(u8(o + 3)) << 24; }
};

struct Head {
    uint16_t code = 0, sub = 0;
    uint32_t length = 0;
};
inline Head TakeHead(const uint8_t* b) {
    Fields f{b, kHeadSize};
    return Head{f.u16(0), f.u16(2), f.u32(4)};
}

// Big-endian puts for the writer and the tests.
inline void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8), p[1] = uint8_t(v); }
inline void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}
inline void PutHead(uint8_t* p, uint16_t code, uint16_t sub, uint32_t length) {
    Put16(p, code), Put16(p + 2, sub), Put32(p + 4, length);
}

// A style record's bytes into the style of its list (in the layout the document's style
// lists keep, shared with the engine's vector file); the style's size, 0 for no style.
size_t BuildStyle(uint16_t code, const Fields& f, uint8_t* style, size_t capacity);

} // namespace ds2
