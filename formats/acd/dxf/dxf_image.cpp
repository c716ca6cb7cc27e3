// The IMAGE and WIPEOUT reader: the placement, the image definition by handle and the clip
// boundary, which also gives the outline in drawing coordinates.
#include "dxf_reader.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// A boundary longer than this is refused: each vertex takes two groups of the file.
const int32_t kMaxClipVertices = 1 << 20;

// These counters and flags hold one image between dxf_BeginImage and dxf_FinishImage, so two
// images can't be read in an interleaved way. Announced is the count from group 91, filled the
// vertices stored, capacity the vertices allocated.
int32_t g_clipAnnounced = 0, g_clipFilled = 0, g_clipCapacity = 0;
// Both flags stay set until the next dxf_BeginImage. Reading goes on after an error, and
// dxf_FinishImage turns the flag into the result.
bool g_refused = false, g_failed = false;

// The outline block (92, then 310 chunks): a tag, the point count at byte 16 and the points,
// three reals 24 bytes apart from byte 20.
const int32_t kMaxOutlineBlock = 64 << 20;
uint8_t* g_block = nullptr;
int32_t g_blockAnnounced = 0, g_blockFilled = 0;

// The counts are cleared with the pointer, so they never describe a freed block.
void dropBlock() {
    free(g_block);
    g_block = nullptr;
    g_blockAnnounced = g_blockFilled = 0;
}


// NaN and infinity become 0, so that one bad value doesn't spread through the outline sums.
double orZero(double v) { return isfinite(v) ? v : 0; }

double real64(const uint8_t* p) { return orZero(dxf_LittleReal(p)); }

} // namespace

// The block is dropped before the imageHeld test because it lives outside the body. Arrays left by
// a failed dxf_FinishImage are freed here, and the nulled pointers keep a second call from freeing
// them again.
void dxf_ReleaseImage(DxfReader* r) {
    dropBlock();
    if (!r->imageHeld) return;
    AcdImageBody& b = r->body.image;
    free(b.outline);
    free(b.clipVertices);
    b.outline = nullptr, b.clipVertices = nullptr;
    b.outlineCount = b.clipVertexCount = 0;
    r->imageHeld = 0;
}

// Leaves the body's array pointers alone: clipVertices must already be null, since group 14 hands
// it to realloc.
void dxf_BeginImage(DxfReader* r) {
    r->body.image.imageDefIndex = -1;
    r->imageHeld = 1;
    g_clipAnnounced = g_clipFilled = g_clipCapacity = 0;
    g_refused = g_failed = false;
    dropBlock();
}

// True means the value was consumed, even if it was refused or dropped; false leaves it unread for
// the caller.
bool dxf_ImageGroup(DxfReader* r, int16_t code) {
    AcdImageBody& b = r->body.image;
    switch (code) {
    // The integer division picks the axis: 10, 20 and 30 give 0, 1 and 2, and so do 11, 21, 31 and
    // 12, 22, 32.
    case 10: case 20: case 30: b.insertion[code / 10 - 1] = orZero(dxf_ReadDouble(r)); return true;
    case 11: case 21: case 31: b.uVector[code / 10 - 1] = orZero(dxf_ReadDouble(r)); return true;
    case 12: case 22: case 32: b.vVector[code / 10 - 1] = orZero(dxf_ReadDouble(r)); return true;
    case 13: b.pixelWidth = orZero(dxf_ReadDouble(r)); return true;
    case 23: b.pixelHeight = orZero(dxf_ReadDouble(r)); return true;
    case 70: b.displayFlags = uint16_t(dxf_ReadInt16(r)); return true;
    case 71: b.clipBoundaryType = uint8_t(dxf_ReadInt16(r)); return true;
    case 280: b.clipping = uint8_t(dxf_ReadInt16(r)); return true;
    case 281: b.brightness = uint8_t(dxf_ReadInt16(r)); return true;
    case 282: b.contrast = uint8_t(dxf_ReadInt16(r)); return true;
    case 283: b.fade = uint8_t(dxf_ReadInt16(r)); return true;
    case 340: {
        Handle h{};
        dxf_ReadHandle(r, &h);
        const int32_t i = acd_FindTableRecord(0xFFFB, h);
        // The index is kept in 16 bits; -1 stands for a definition that isn't found or doesn't
        // fit.
        b.imageDefIndex = int16_t(i >= 0 && i < 32767 ? i : -1);
        return true;
    }
    case 91: {
        const int32_t n = dxf_ReadInt32(r);
        if (n < 0 || n > kMaxClipVertices) g_refused = true;
        else g_clipAnnounced = n;
        return true;
    }
    case 14: {
        const double x = orZero(dxf_ReadDouble(r));
        // The value is read before this test, so a surplus vertex still leaves the reader at the
        // next group.
        if (g_clipFilled >= g_clipAnnounced) return true;
        if (g_clipFilled >= g_clipCapacity) {
            // Storage grows with the vertices that arrive, not with the announced count. With 20
            // announced the capacity goes 8, 16, 20; comparing with half the count stops the
            // doubling from overshooting.
            const int32_t want = g_clipCapacity ? (g_clipCapacity > g_clipAnnounced / 2 ? g_clipAnnounced : g_clipCapacity * 2) : 8;
            auto* grown = static_cast<double(*)[2]>(realloc(b.clipVertices, size_t(want) * sizeof *b.clipVertices));
            if (!grown) {
                g_failed = true;
                return true;
            }
            b.clipVertices = grown;
            g_clipCapacity = want;
        }
        b.clipVertices[g_clipFilled][0] = x;
        b.clipVertices[g_clipFilled][1] = 0;
        ++g_clipFilled;
        return true;
    }
    case 24: {
        const double y = orZero(dxf_ReadDouble(r));
        if (g_clipFilled > 0) b.clipVertices[g_clipFilled - 1][1] = y;
        return true;
    }
    case 92: {
        const int32_t n = dxf_ReadInt32(r);
        // A second 92 starts a new block and discards the bytes gathered so far.
        dropBlock();
        if (n < 0 || n > kMaxOutlineBlock) {
            g_refused = true;
            return true;
        }
        g_blockAnnounced = n;
        if (n > 0 && !(g_block = static_cast<uint8_t*>(malloc(size_t(n))))) g_failed = true;
        return true;
    }
    case 310: dxf_AppendBinaryChunk(r, g_block, g_blockAnnounced, &g_blockFilled); return true;
    default: return false;
    }
}

// On failure the arrays already in the body stay there for dxf_ReleaseImage.
int32_t dxf_FinishImage(DxfReader* r) {
    AcdImageBody& b = r->body.image;
    if (g_failed) return DXF_NO_MEMORY;
    if (g_refused) return DXF_FAILED;
    b.clipVertexCount = g_clipFilled;
    if (g_block && g_blockFilled >= 20) {
        // The file's own outline: as many of its points as the block holds.
        const uint32_t announced = dxf_LittleWord(g_block + 16);
        // A block filled to 68 bytes holds (68 - 20) / 24 = 2 points, so an announced 5 is cut to
        // 2. The unsigned comparison lets a huge count lose as well.
        const uint32_t held = uint32_t(g_blockFilled - 20) / 24;
        const int32_t n = int32_t(announced < held ? announced : held);
        b.outlineTag = dxf_LittleWord(g_block);
        if (n > 0) {
            b.outline = static_cast<AcdPolylineVertex*>(calloc(size_t(n), sizeof(AcdPolylineVertex)));
            if (!b.outline) {
                dropBlock();
                return DXF_NO_MEMORY;
            }
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t* p = g_block + 20 + 24 * i;
                b.outline[i].x = real64(p), b.outline[i].y = real64(p + 8), b.outline[i].z = real64(p + 16);
            }
            b.outlineCount = n;
            dropBlock();
            return 0;
        }
    }
    dropBlock();
    // The file gives no outline of its own: the clip boundary, or the image's rectangle,
    // taken from pixel coordinates (origin at the top left pixel's centre) to the drawing.
    double corners[4][2];
    const double (*pts)[2] = b.clipVertices;
    int32_t n = b.clipVertexCount;
    if (n < 2) {
        corners[0][0] = -0.5, corners[0][1] = -0.5;
        corners[2][0] = b.pixelWidth - 0.5, corners[2][1] = b.pixelHeight - 0.5;
        n = 2;
        pts = corners;
    }
    double rect[4][2];
    // Two vertices are opposite corners: (0,0) and (4,3) become (0,0), (4,0), (4,3), (0,3). The
    // body's own clip vertices stay as they were read.
    if (n == 2) {
        rect[0][0] = pts[0][0], rect[0][1] = pts[0][1];
        rect[1][0] = pts[1][0], rect[1][1] = pts[0][1];
        rect[2][0] = pts[1][0], rect[2][1] = pts[1][1];
        rect[3][0] = pts[0][0], rect[3][1] = pts[1][1];
        pts = rect;
        n = 4;
    }
    // One more point than the boundary has, because i % n below repeats the first one to close the
    // outline.
    b.outline = static_cast<AcdPolylineVertex*>(calloc(size_t(n) + 1, sizeof(AcdPolylineVertex)));
    if (!b.outline) return DXF_NO_MEMORY;
    const double* u = b.uVector;
    const double* v = b.vVector;
    for (int32_t i = 0; i <= n; ++i) {
        // Pixel rows run downwards and the v vector upwards, hence the flip. At height 100, (-0.5,
        // -0.5) gives px 0, py 100, and (9.5, 99.5) gives px 10, py 0.
        const double px = pts[i % n][0] + 0.5, py = b.pixelHeight - 0.5 - pts[i % n][1];
        AcdPolylineVertex& o = b.outline[i];
        o.x = b.insertion[0] + u[0] * px + v[0] * py;
        o.y = b.insertion[1] + u[1] * px + v[1] * py;
        o.z = b.insertion[2] + u[2] * px + v[2] * py;
    }
    b.outlineCount = n + 1;
    return 0;
}
