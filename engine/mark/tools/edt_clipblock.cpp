// The raster clipboard's blocks, written and read with explicit little-endian fields.
#include "edt_clipblock.h"
#include "edt_entries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "vx/msg.h"

namespace vx::edt::clip {

namespace {

// Built from single bytes, so neither the address's alignment nor the machine's byte order
// matters. The other readers and writers here work the same way.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t GetS32(const uint8_t* p) { return int32_t(Get32(p)); }
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// The double's bits are copied unchanged and stored as two 32-bit words, low word first, so a
// value read back by GetF64 is bit for bit the same.
void PutF64(uint8_t* p, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    Put32(p, uint32_t(u));
    Put32(p + 4, uint32_t(u >> 32));
}
double GetF64(const uint8_t* p) {
    const uint64_t u = uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

// Record offsets (the element record's 32-bit layout).
enum : size_t {
    // Polygons and ellipses share the space after the attribute: byte 24 holds a polygon's point
    // word or an ellipse's centre. The names that overlap belong to different kinds, so the kind
    // has to be read first.
    kKind = 0, kFlags = 4, kAttribute = 20, kPointWord = 24, kMer = 28, kCentre = 24, kCorner = 32,
    kStart = 40, kSweep = 44, kAttrs = 48, kCount = 120,
};
// The attribute words run from byte 48 to byte 119, right up to the point count at 120.
constexpr size_t kAttrBytes = 72;

// An area's attribute words (line width, colours, styles) in the record's layout.
void PutArea(uint8_t* a, const EEL_AreaParms& p) {
    // Fills 32 bytes: the width's unit, padding and value take 16, then come four 32-bit words.
    // GetArea must read the same offsets.
    Put32(a + 0, p.width.unit);
    Put32(a + 4, p.width.pad);
    PutF64(a + 8, p.width.value);
    Put32(a + 16, p.lineColour);
    Put32(a + 20, p.fillColour);
    Put32(a + 24, p.lineStyle);
    Put32(a + 28, p.areaFlags);
}
void GetArea(const uint8_t* a, EEL_AreaParms* p) {
    p->width.unit = Get32(a + 0);
    p->width.pad = Get32(a + 4);
    p->width.value = GetF64(a + 8);
    p->lineColour = Get32(a + 16);
    p->fillColour = Get32(a + 20);
    p->lineStyle = Get32(a + 24);
    p->areaFlags = Get32(a + 28);
}

} // namespace

// ---- packed bitmaps ----

uint64_t DibRowBytes(uint64_t width, uint32_t bits) {
    // A row is rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which take 16
    // bytes. The result 0 means refused, and the limit on width keeps the multiplication within 64
    // bits.
    if (bits == 0 || bits > 32 || width > (uint64_t(1) << 40)) return 0;
    return ((width * bits + 31) / 32) * 4;
}

// There are 39.37 inches in a metre, so 200 dpi gives 7874 pixels per metre.
int32_t PelsPerMetre(int32_t dpi) { return int32_t(std::lround(double(dpi) * 39.37)); }

int32_t DpiFromPels(int32_t pels) {
    // Zero or a negative value means no resolution was given, and 200 dpi is assumed. Otherwise
    // this undoes PelsPerMetre: 7874 gives 200 again.
    if (pels < 1) return 200;
    return int32_t(std::lround(double(pels) * 0.025400050800101603));
}

// Builds a header followed by the pixels, with rows padded to four bytes. An empty result means
// failure: no size, no pixels, or an image over the signed 32-bit limit.
std::vector<uint8_t> MakeDib24(int32_t width, int32_t height, const uint8_t* bgr, size_t stride, int32_t dpiX,
                               int32_t dpiY) {
    if (width <= 0 || height <= 0 || !bgr) return {};
    const uint64_t row = DibRowBytes(uint64_t(width), 24);
    const uint64_t image = row * uint64_t(height);
    if (row == 0 || image > 0x7FFFFFFFull) return {};
    // Filling with zero also settles the row padding and the header fields not written below.
    std::vector<uint8_t> out(kInfoHeaderSize + image, 0);
    uint8_t* h = out.data();
    Put32(h + 0, 40);
    Put32(h + 4, uint32_t(width));
    // A positive height tells readers that the bottom row is stored first, which the copy loop
    // below has to match.
    Put32(h + 8, uint32_t(height));
    Put16(h + 12, 1);
    Put16(h + 14, 24);
    Put32(h + 16, BI_RGB);
    Put32(h + 20, uint32_t(image));
    Put32(h + 24, uint32_t(PelsPerMetre(dpiX)));
    Put32(h + 28, uint32_t(PelsPerMetre(dpiY)));
    // Source rows run from the top and stored rows from the bottom: with a height of 3, source row
    // 0 goes to stored row 2. The source keeps its own stride, so its padding may differ.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(h + kInfoHeaderSize + size_t(height - 1 - y) * row, bgr + size_t(y) * stride, size_t(width) * 3);
    return out;
}

namespace {

// Position of the lowest set bit and the number of bits of a channel mask.
void MaskShape(uint32_t mask, int* shift, int* bits) {
    *shift = 0;
    *bits = 0;
    // Without this return a zero mask would keep the first loop below running for ever.
    if (!mask) return;
    // First the zeros below the channel are counted, then the run of ones: 0x03E0 gives a shift of
    // 5 and 5 bits.
    while (!(mask & 1u)) {
        mask >>= 1;
        ++*shift;
    }
    while (mask & 1u) {
        mask >>= 1;
        ++*bits;
    }
}
// A channel value widened to 8 bits (5 bits -> value x 8, as the bitmap's own readers do).
uint8_t Channel(uint32_t pixel, uint32_t mask, int shift, int bits) {
    // A channel with no mask reads as 0. Wider channels lose their low bits and narrower ones are
    // shifted up, so the 5-bit value 31 becomes 248, not 255.
    if (!bits) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    return bits >= 8 ? uint8_t(v >> (bits - 8)) : uint8_t(v << (8 - bits));
}

} // namespace

// Checks sizes and offsets before reading what they describe, then turns the picture into 1, 8 or
// 24 bits per pixel with the bottom row first. The result is built in a local and moved to out at
// the end, so a refused block leaves out as it was.
int32_t ReadDib(const uint8_t* data, size_t size, DibImage* out) {
    if (!data || !out || size < kInfoHeaderSize) return kBadBlock;
    const uint32_t headerSize = Get32(data);
    if (headerSize < kInfoHeaderSize || headerSize > size) return kBadBlock;
    const int32_t width = GetS32(data + 4);
    const int32_t rawHeight = GetS32(data + 8);
    const uint16_t planes = Get16(data + 12);
    const uint16_t bits = Get16(data + 14);
    const uint32_t compression = Get32(data + 16);
    const int32_t pelsX = GetS32(data + 24), pelsY = GetS32(data + 28);
    const uint32_t clrUsed = Get32(data + 32);
    // The smallest 32-bit height is refused because its negation, needed for top-down pictures,
    // doesn't fit in 32 bits.
    if (width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<int32_t>::min() || planes != 1)
        return kBadBlock;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return kBadBlock;
    // Channel masks make sense only for 16 and 32 bits; compressed pictures are refused.
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bits == 16 || bits == 32))) return kBadBlock;
    // Keep the picture within what a page can hold.
    if (uint64_t(width) * uint64_t(height) > (uint64_t(1) << 28)) return kBadBlock;

    size_t at = headerSize;
    uint32_t masks[3] = {0, 0, 0};
    if (compression == BI_BITFIELDS) {
        // A 40-byte header is followed by the three masks; longer headers hold them.
        if (headerSize == kInfoHeaderSize) {
            // The header size was checked against size above, so size - at can't wrap below zero.
            if (size - at < 12) return kBadBlock;
            for (int i = 0; i < 3; ++i) masks[i] = Get32(data + at + 4 * i);
            at += 12;
        } else {
            // 52 bytes are the 40 of the basic header plus three masks of 4 bytes.
            if (headerSize < 52) return kBadBlock;
            for (int i = 0; i < 3; ++i) masks[i] = Get32(data + 40 + 4 * i);
        }
    } else if (bits == 16) {
        // Without masks of its own, a 16-bit pixel holds 5 bits each of red, green and blue, with
        // the top bit unused.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bits == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    }
    std::vector<uint32_t> palette;
    if (bits <= 8) {
        const uint32_t full = 1u << bits;
        // A count of 0 stands for a full table: 16 entries at 4 bits, 256 at 8. A count above that
        // is refused.
        const uint32_t entries = clrUsed == 0 ? full : clrUsed;
        if (entries > full) return kBadBlock;
        // Dividing the space left, rather than multiplying the count, avoids overflow. The same
        // form is used for the rows below.
        if ((size - at) / 4 < entries) return kBadBlock;
        palette.resize(entries);
        for (uint32_t i = 0; i < entries; ++i) palette[i] = Get32(data + at + 4 * i) & 0xFFFFFFu;
        at += size_t(entries) * 4;
    }
    const uint64_t srcRow = DibRowBytes(uint64_t(width), bits);
    if (srcRow == 0 || (size - at) / srcRow < uint64_t(height)) return kBadBlock;
    const uint8_t* pixels = data + at;
    // Row r of the picture counted from the bottom, as the stored rows lie.
    auto srcRowAt = [&](int32_t r) -> const uint8_t* {
        // A top-down picture stores its bottom row last, so r = 0 reads stored row height - 1.
        const int32_t stored = topDown ? height - 1 - r : r;
        return pixels + uint64_t(stored) * srcRow;
    };

    DibImage img;
    img.width = width;
    img.height = height;
    // Both directions must give a resolution; if either is missing, both fall back to 200 so the
    // pixels stay square.
    img.dpiX = (pelsX < 1 || pelsY < 1) ? 200 : DpiFromPels(pelsX);
    img.dpiY = (pelsX < 1 || pelsY < 1) ? 200 : DpiFromPels(pelsY);
    // 4-bit pictures become 8-bit, and 16- and 32-bit ones become 24-bit; the others keep their
    // depth.
    img.bits = bits == 1 ? 1 : bits <= 8 ? 8 : 24;
    const uint64_t row = img.RowBytes();
    img.pixels.assign(size_t(row * uint64_t(height)), 0);
    if (bits <= 8) {
        img.palette = palette;
        // A 16-colour table is extended to 256 entries here, as its pixels are stored as 8-bit
        // indices.
        const uint32_t want = bits == 1 ? 2u : 256u;
        // Missing entries are white so out-of-table indices still show as background.
        img.palette.resize(want, 0xFFFFFFu);
    }
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* s = srcRowAt(r);
        uint8_t* d = img.pixels.data() + uint64_t(r) * row;
        switch (bits) {
        case 1:
        case 8:
        case 24:
            // A plain copy, padding included, which needs RowBytes to pad its rows as DibRowBytes
            // does.
            std::memcpy(d, s, size_t(srcRow));
            break;
        case 4:
            // The left pixel of a pair is in the high half of the byte: 0x3A gives index 3, then
            // 10.
            for (int32_t x = 0; x < width; ++x) d[x] = (x & 1) ? (s[x / 2] & 0x0F) : (s[x / 2] >> 4);
            break;
        case 16:
        case 32: {
            int sh[3], nb[3];
            for (int i = 0; i < 3; ++i) MaskShape(masks[i], &sh[i], &nb[i]);
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t p = bits == 16 ? Get16(s + 2 * x) : Get32(s + 4 * x);
                // The masks come in the order red, green, blue, but the pixels are stored blue
                // first, so mask 2 goes to byte 0.
                d[3 * x + 0] = Channel(p, masks[2], sh[2], nb[2]);
                d[3 * x + 1] = Channel(p, masks[1], sh[1], nb[1]);
                d[3 * x + 2] = Channel(p, masks[0], sh[0], nb[0]);
            }
            break;
        }
        }
    }
    *out = std::move(img);
    return 0;
}

// ---- the raster block ----

bool IsPolygonKind(uint32_t kind) { return kind == 3 || kind == 9 || kind == 65 || kind == 68; }
bool IsEllipseKind(uint32_t kind) { return kind == 6 || kind == 14 || kind == 66 || kind == 67; }

// Copies an element into a shape that holds no pointers, with the points as x, y pairs in one flat
// list. Kinds that are neither polygon nor ellipse are refused, and out is written only on
// success.
bool ShapeFromElement(const EEL_OBJECT* e, Shape* out) {
    if (!e || !out) return false;
    Shape s;
    s.kind = e->type;
    s.flags = e->flags;
    s.attribute = e->attribute;
    uint8_t* a = s.attrs;
    if (IsPolygonKind(e->type)) {
        const EEL_POLYGON& p = e->u.polygon;
        s.mer[0] = p.mer.x1;
        s.mer[1] = p.mer.x2;
        s.mer[2] = p.mer.y1;
        s.mer[3] = p.mer.y2;
        PutArea(a, p.area);
        Put32(a + 32, p.fillRule);
        Put32(a + 36, p.curveFlags);
        Put32(a + 40, p.hatchStyle);
        Put32(a + 44, p.open2);
        Put32(a + 48, p.rop);
        Put16(a + 52, p.penNumber);
        PutF64(a + 56, p.dashScale);
        Put32(a + 64, p.open3);
        Put32(a + 68, p.extraPointMode);
        // A point count without points is refused rather than read through a null pointer.
        if (p.pointCount && !p.points) return false;
        s.points.reserve(size_t(p.pointCount) * 2);
        for (uint32_t i = 0; i < p.pointCount; ++i) {
            s.points.push_back(p.points[i].x);
            s.points.push_back(p.points[i].y);
        }
    } else if (IsEllipseKind(e->type)) {
        const EEL_ELLIPSE& el = e->u.ellipse;
        s.centre[0] = el.centre.x;
        s.centre[1] = el.centre.y;
        s.corner[0] = el.corner.x;
        s.corner[1] = el.corner.y;
        s.startAngle = el.startAngle;
        // The shape's sweep carries the element's endAngle as it stands; ShapeToElement puts it
        // back the same way.
        s.sweep = el.endAngle;
        PutArea(a, el.area);
        Put32(a + 24, el.hatchStyle);
        Put16(a + 28, el.penNumber);
        PutF64(a + 32, el.dashScale);
        Put32(a + 40, uint32_t(el.rotation));
        Put32(a + 44, el.extraPointMode);
        // The extra points stay behind: the block has no room for them.
    } else {
        return false;
    }
    *out = std::move(s);
    return true;
}

// For a polygon the element's points lead into the caller's vector, so that vector must outlive
// the element's use and not be resized meanwhile. The kind is tested after the first three fields
// are set, so these may have changed when false is returned.
bool ShapeToElement(const Shape& s, EEL_OBJECT* e, std::vector<EEL_POINT>* points) {
    if (!e) return false;
    const uint8_t* a = s.attrs;
    e->type = s.kind;
    e->flags = s.flags;
    e->attribute = s.attribute;
    if (IsPolygonKind(s.kind)) {
        if (!points) return false;
        EEL_POLYGON& p = e->u.polygon;
        // Cleared first, so fields the shape doesn't carry have their defaults instead of what the
        // element held before.
        p = EEL_POLYGON{};
        p.mer = MPL_Rect{s.mer[0], s.mer[1], s.mer[2], s.mer[3]};
        GetArea(a, &p.area);
        p.fillRule = Get32(a + 32);
        p.curveFlags = Get32(a + 36);
        p.hatchStyle = Get32(a + 40);
        p.open2 = Get32(a + 44);
        p.rop = Get32(a + 48);
        p.penNumber = Get16(a + 52);
        p.dashScale = GetF64(a + 56);
        p.open3 = Get32(a + 64);
        p.extraPointMode = Get32(a + 68);
        points->clear();
        // Takes whole pairs; an odd value at the end is ignored.
        for (size_t i = 0; i + 1 < s.points.size(); i += 2) points->push_back(EEL_POINT{s.points[i], s.points[i + 1]});
        p.pointCount = uint32_t(points->size());
        p.points = points->empty() ? nullptr : points->data();
    } else if (IsEllipseKind(s.kind)) {
        EEL_ELLIPSE& el = e->u.ellipse;
        el = EEL_ELLIPSE{};
        el.centre = EEL_POINT{s.centre[0], s.centre[1]};
        el.corner = EEL_POINT{s.corner[0], s.corner[1]};
        el.startAngle = s.startAngle;
        el.endAngle = s.sweep;
        GetArea(a, &el.area);
        el.hatchStyle = Get32(a + 24);
        el.penNumber = Get16(a + 28);
        el.dashScale = GetF64(a + 32);
        el.rotation = int32_t(Get32(a + 40));
        el.extraPointMode = Get32(a + 44);
    } else {
        return false;
    }
    return true;
}

// Moves the shape to start at the origin and turns it by quarter turns, in place. The flag reading
// reverses the direction for one and three turns; a half turn is the same either way.
void Normalise(Shape* s, int32_t rotation, int32_t reading) {
    if (!s) return;
    // Brings any count into 0 to 3, negative ones included: -1 becomes 3.
    const int32_t r = ((rotation % 4) + 4) % 4;
    const bool odd = r & 1;
    if (IsPolygonKind(s->kind)) {
        std::vector<int32_t>& p = s->points;
        if (p.size() < 2) return;
        int64_t minX = INT64_MAX, minY = INT64_MAX;
        for (size_t i = 0; i + 1 < p.size(); i += 2) {
            minX = std::min<int64_t>(minX, p[i]);
            minY = std::min<int64_t>(minY, p[i + 1]);
        }
        int64_t maxX = 0, maxY = 0;
        for (size_t i = 0; i + 1 < p.size(); i += 2) {
            int64_t x = int64_t(p[i]) - minX, y = int64_t(p[i + 1]) - minY;
            if (odd) std::swap(x, y);
            // The difference of two 32-bit values can exceed 32 bits, so it is formed in 64 and
            // held to the range.
            p[i] = int32_t(std::clamp<int64_t>(x, 0, INT32_MAX));
            p[i + 1] = int32_t(std::clamp<int64_t>(y, 0, INT32_MAX));
            maxX = std::max<int64_t>(maxX, p[i]);
            maxY = std::max<int64_t>(maxY, p[i + 1]);
        }
        // A quarter turn is the swap above plus one mirrored axis. In a shape 10 wide and 4 high,
        // the point (10, 0) becomes (0, 10) by the swap. For one turn it then ends at (0, 0) when
        // reading is 0, and at (4, 10) otherwise.
        bool negX = false, negY = false;
        if (r == 1) (reading ? negX : negY) = true;
        if (r == 2) negX = negY = true;
        if (r == 3) (reading ? negY : negX) = true;
        for (size_t i = 0; i + 1 < p.size(); i += 2) {
            // The maximum was taken after the swap, so mirroring keeps the values between 0 and
            // that maximum.
            if (negX) p[i] = int32_t(maxX - p[i]);
            if (negY) p[i + 1] = int32_t(maxY - p[i + 1]);
        }
    } else if (s->kind == 6 || s->kind == 67) {
        // The origin is the centre less the distance to the corner. Centre (100, 50) with corner
        // (130, 70) becomes (30, 20) and (60, 40), and an odd turn swaps these to (20, 30) and
        // (40, 60). No mirroring follows, as the outline is symmetric about its centre.
        const int64_t dx = int64_t(s->corner[0]) - s->centre[0], dy = int64_t(s->corner[1]) - s->centre[1];
        const int64_t ox = std::min<int64_t>(s->centre[0], s->centre[0] - std::llabs(dx));
        const int64_t oy = std::min<int64_t>(s->centre[1], s->centre[1] - std::llabs(dy));
        int64_t c[2] = {s->centre[0] - ox, s->centre[1] - oy}, k[2] = {s->corner[0] - ox, s->corner[1] - oy};
        if (odd) {
            std::swap(c[0], c[1]);
            std::swap(k[0], k[1]);
        }
        for (int i = 0; i < 2; ++i) {
            s->centre[i] = int32_t(std::clamp<int64_t>(c[i], INT32_MIN, INT32_MAX));
            s->corner[i] = int32_t(std::clamp<int64_t>(k[i], INT32_MIN, INT32_MAX));
        }
    }
}

// Lays out the fixed record, then 8 bytes per point, then the TIFF. With three points the TIFF
// starts 24 bytes after the record; an ellipse has no points, so it follows at once.
// ReadRasterBlock finds it by the same sum.
std::vector<uint8_t> WriteRasterBlock(const Shape& s, const uint8_t* tiff, size_t tiffSize) {
    const bool polygon = IsPolygonKind(s.kind);
    const size_t n = polygon ? s.points.size() / 2 : 0;
    std::vector<uint8_t> out(kShapeSize + 8 * n + tiffSize, 0);
    uint8_t* h = out.data();
    Put32(h + kKind, s.kind);
    Put32(h + kFlags, s.flags);
    Put16(h + kAttribute, s.attribute);
    if (polygon) {
        Put32(h + kPointWord, 0);  // a pointer means nothing outside this process
        for (int i = 0; i < 4; ++i) Put32(h + kMer + 4 * i, uint32_t(s.mer[i]));
        std::memcpy(h + kAttrs, s.attrs, kAttrBytes);
        Put32(h + kCount, uint32_t(n));
        for (size_t i = 0; i < 2 * n; ++i) Put32(h + kShapeSize + 4 * i, uint32_t(s.points[i]));
    } else if (IsEllipseKind(s.kind)) {
        Put32(h + kCentre, uint32_t(s.centre[0]));
        Put32(h + kCentre + 4, uint32_t(s.centre[1]));
        Put32(h + kCorner, uint32_t(s.corner[0]));
        Put32(h + kCorner + 4, uint32_t(s.corner[1]));
        Put32(h + kStart, uint32_t(s.startAngle));
        Put32(h + kSweep, uint32_t(s.sweep));
        std::memcpy(h + kAttrs, s.attrs, 56);
    }
    // With a size of 0, tiff may be null and nothing is copied.
    if (tiffSize) std::memcpy(h + kShapeSize + 8 * n, tiff, tiffSize);
    return out;
}

namespace {

// A TIFF header's byte order; 0 when neither.
int TiffOrder(const uint8_t* t, size_t size) {
    // The header takes 8 bytes, so callers that get a non-zero order may read the directory offset
    // at byte 4. The result is 1 for little-endian and 2 for big-endian.
    if (size < 8) return 0;
    if (t[0] == 'I' && t[1] == 'I' && Get16(t + 2) == 42) return 1;
    if (t[0] == 'M' && t[1] == 'M' && t[2] == 0 && t[3] == 42) return 2;
    return 0;
}
uint32_t TiffGet32(const uint8_t* p, int order) {
    return order == 1 ? Get32(p) : (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t TiffGet16(const uint8_t* p, int order) { return order == 1 ? Get16(p) : uint16_t((p[0] << 8) | p[1]); }

} // namespace

// Reads the record and points, then checks that a TIFF with a first directory follows. For a kind
// that is neither polygon nor ellipse, the TIFF is expected straight after the record. On failure
// out is left as it was.
int32_t ReadRasterBlock(const uint8_t* data, size_t size, RasterBlock* out) {
    if (!data || !out || size < kShapeSize) return kBadBlock;
    RasterBlock b;
    Shape& s = b.shape;
    s.kind = Get32(data + kKind);
    s.flags = Get32(data + kFlags);
    s.attribute = Get16(data + kAttribute);
    size_t at = kShapeSize;
    if (IsPolygonKind(s.kind)) {
        const uint32_t n = Get32(data + kCount);
        // The count comes from the block, so it is held against the bytes present before memory is
        // taken: 24 bytes after the record allow at most three points.
        if (n > (size - kShapeSize) / 8) return kBadBlock;
        for (int i = 0; i < 4; ++i) s.mer[i] = GetS32(data + kMer + 4 * i);
        std::memcpy(s.attrs, data + kAttrs, kAttrBytes);
        s.points.resize(size_t(n) * 2);
        for (size_t i = 0; i < s.points.size(); ++i) s.points[i] = GetS32(data + kShapeSize + 4 * i);
        at += size_t(n) * 8;
    } else if (IsEllipseKind(s.kind)) {
        s.centre[0] = GetS32(data + kCentre);
        s.centre[1] = GetS32(data + kCentre + 4);
        s.corner[0] = GetS32(data + kCorner);
        s.corner[1] = GetS32(data + kCorner + 4);
        s.startAngle = GetS32(data + kStart);
        s.sweep = GetS32(data + kSweep);
        std::memcpy(s.attrs, data + kAttrs, 56);
    }
    const uint8_t* tiff = data + at;
    const size_t tsize = size - at;
    const int order = TiffOrder(tiff, tsize);
    if (!order) return kBadBlock;
    const uint32_t ifd = TiffGet32(tiff + 4, order);
    // TiffOrder has made sure of at least 8 bytes, so tsize - 2 can't wrap. The directory can't
    // start inside the header and needs room for its 2-byte entry count.
    if (ifd < 8 || ifd > tsize - 2) return kBadBlock;
    const uint16_t entries = TiffGet16(tiff + ifd, order);
    // An entry takes 12 bytes. An empty directory, or one running past the end, is refused.
    if (entries == 0 || uint64_t(entries) * 12 > tsize - ifd - 2) return kBadBlock;
    // The TIFF is given as a place within data, so the caller has to keep those bytes to use it.
    b.tiffOffset = at;
    b.tiffSize = tsize;
    *out = std::move(b);
    return 0;
}

// Turns a count of quarter turns into the TIFF orientation value. One turn gives 6, or 5 when
// mirrored; -1 counts as three turns and gives 8, or 7 when mirrored.
uint16_t TiffOrientation(int32_t rotation, bool mirrored) {
    static const uint16_t plain[4] = {1, 6, 3, 8}, mirror[4] = {2, 5, 4, 7};
    const int32_t r = ((rotation % 4) + 4) % 4;
    return mirrored ? mirror[r] : plain[r];
}

// Overwrites the value of tag 274, the orientation, in the first directory, in the file's own byte
// order. The size doesn't change and no tag is added: without that tag the bytes stay as they are
// and the result is still 0.
int32_t PatchTiffOrientation(uint8_t* t, size_t size, uint16_t value) {
    const int order = t ? TiffOrder(t, size) : 0;
    if (!order) return kBadBlock;
    const uint32_t ifd = TiffGet32(t + 4, order);
    if (ifd < 8 || ifd > size - 2) return kBadBlock;
    const uint16_t n = TiffGet16(t + ifd, order);
    if (uint64_t(n) * 12 > size - ifd - 2) return kBadBlock;
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t* e = t + ifd + 2 + size_t(i) * 12;
        if (TiffGet16(e, order) != 274) continue;
        // A SHORT value sits in the first two bytes of the value field.
        if (order == 1) {
            Put16(e + 8, value);
        } else {
            e[8] = uint8_t(value >> 8);
            e[9] = uint8_t(value);
        }
        return 0;
    }
    return 0;
}

// ---- the clipboard ----

uint32_t RasterFormat() { return os::clipboard::RegisterClipboardFormat(kRasterFormatName); }

// Takes over the memory of the blocks in all cases: a block goes to the clipboard or is freed
// here, so the caller must not free it afterwards.
int32_t PutOnClipboard(os::window::HWND frame, const Put* blocks, size_t count) {
    namespace cb = os::clipboard;
    auto freeRest = [&](size_t from) {
        for (size_t i = from; i < count; ++i)
            if (blocks[i].data) os::gmem::GlobalFree(blocks[i].data);
    };
    if (!cb::OpenClipboard(frame)) {
        MSG_LogMsg(-1, 34049, 0, 0);
        freeRest(0);
        return -1;
    }
    if (!cb::EmptyClipboard()) {
        MSG_LogMsg(-1, 34045, 0, 0);
        // The clipboard is open at this point and has to be closed before leaving, or other
        // programs couldn't open it.
        cb::CloseClipboard();
        freeRest(0);
        return -1;
    }
    for (size_t i = 0; i < count; ++i) {
        if (!blocks[i].data) continue;
        // Once accepted, the memory belongs to the clipboard, so only a refused block is freed. A
        // refusal doesn't stop the remaining blocks or change the result.
        if (!cb::SetClipboardData(blocks[i].format, blocks[i].data)) os::gmem::GlobalFree(blocks[i].data);
    }
    if (!cb::CloseClipboard()) {
        // The blocks have been handed over or freed by now, so nothing is left to free on this
        // path.
        MSG_LogMsg(-1, 34042, 0, 0);
        return -1;
    }
    return 0;
}

// Copies the first readable format into bytes and returns its kind, trying the private format,
// then the raster block, then a plain bitmap. The result 0 means nothing was taken, and bytes is
// then unchanged.
int32_t TakeClipboard(os::window::HWND frame, uint32_t privateFormat, std::vector<uint8_t>* bytes) {
    namespace cb = os::clipboard;
    if (!bytes || !cb::OpenClipboard(frame)) return 0;
    const struct {
        uint32_t format;
        int32_t kind;
    } order[] = {{privateFormat, int32_t(privateFormat)}, {RasterFormat(), kReadRaster}, {cb::CF_DIB, kReadBitmap}};
    int32_t kind = 0;
    for (const auto& o : order) {
        // A format of 0 is skipped, so a caller without a private format passes 0.
        if (!o.format) continue;
        const os::gmem::HGLOBAL h = cb::GetClipboardData(o.format);
        const uint8_t* p = nullptr;
        size_t n = 0;
        // A format that is offered but can't be read doesn't end the search; the next one is
        // tried.
        if (!h || !os::gmem::Read(h, &p, &n)) continue;
        // The memory belongs to the clipboard, so its contents are copied before the clipboard is
        // closed.
        bytes->assign(p, p + n);
        kind = o.kind;
        break;
    }
    cb::CloseClipboard();
    return kind;
}

int32_t rast_PutOnClipboard(os::window::HWND frame, const Put* blocks, size_t count) {
    return PutOnClipboard(frame, blocks, count);
}

} // namespace vx::edt::clip
