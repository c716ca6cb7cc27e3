// Embedded rasters: a header element makes a paste element and opens the paste builder; the
// row elements that follow, whole or in pieces, go to the builder, and the last one closes it.
#include "dgn8a.h"

#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace dgn8a {

namespace {

uint16_t RasterLevel(const HReaderElementRecord& rec) {
    const auto* h = static_cast<const DGN8H_ElementHeader*>(rec.header);
    return h ? uint16_t(h->subKind & 0xFFFF) : 0;
}

int32_t RasterCut(double v) {
    if (!(v == v)) return 0;
    v = std::clamp(v, -2147483648.0, 2147483647.0);
    return int32_t(v);
}

// The builder reads a whole row of packed bits (or of runs) whatever the count says: a row is
// handed on from a copy padded with zeros to what the builder may read.
void AddRow(EmbeddedRaster& e, uint32_t pixels, const uint8_t* data, size_t bytes) {
    const size_t need = std::max(bytes, size_t(4) * (size_t(e.rowLength) + 2) + 8);
    std::vector<uint8_t> padded(need, 0);
    if (bytes) memcpy(padded.data(), data, bytes);
    PIL_BuildPaste_AddDGN88Line(e.builder, e.rowForm, int32_t(pixels), padded.data());
}

void ReleaseRow(EmbeddedRaster& e) {
    Free(e.row);
    e.row = nullptr;
    e.gatheredPixels = e.gatheredBytes = 0;
    e.dropRow = false;
}

}  // namespace

void DropEmbeddedRaster(DGN8AReader* r) {
    EmbeddedRaster& e = r->raster;
    if (e.builder)
        if (auto* raster = static_cast<OBJ_Object*>(PIL_BuildPaste_Close(e.builder))) OBJ_DestroyObjectTrace(raster, __FILE__, __LINE__);
    ReleaseRow(e);
    e = EmbeddedRaster{};
}

void EmbeddedRasterHeader(DGN8AReader* r, const HReaderElementRecord& rec, uint32_t colour) {
    DropEmbeddedRaster(r);
    const auto* d = static_cast<const uint8_t*>(rec.data);
    if (BlockBytes(d) < 56) return;
    const uint32_t rows = LoadAt<uint32_t>(d, 0), length = LoadAt<uint16_t>(d, 10);
    const uint8_t format = LoadAt<uint8_t>(d, 4);
    if (rows == 0 || length == 0) return;
    // The raster must fit before the builder opens: a bit a pixel, or a byte for 256 colours.
    const double bytes = double(rows) * (format == 20 ? double(length) : std::ceil(double(length) / 8));
    if (bytes > double(INT32_MAX) || (RMM_IsAllocLimit() && bytes > double(RMM_AvailVirtual()))) return;
    EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_PASTE);
    if (!p) return;
    EEL_PASTE& paste = p->u.paste;
    paste.rotation = 0;
    // A bilevel raster's set pixels take the element's colour (white would hide them on the
    // white page); a 256-colour one draws through its map.
    paste.colour = format == 20 ? 0xFFFFFF : colour;
    paste.open3 = uint32_t(MPL_GetXres(r->map));
    paste.open4 = uint32_t(MPL_GetYres(r->map));
    const double origin[3] = {LoadAt<double>(d, 32), LoadAt<double>(d, 40), LoadAt<double>(d, 48)};
    EEL_POINT at{};
    int64_t ex = 0, ey = 0;
    // The range block is the storage reader's fixed 72 bytes; its numbers 6 and 7 are the extents.
    if (rec.range) {
        ex = LoadAt<int64_t>(rec.range, 48);
        ey = LoadAt<int64_t>(rec.range, 56);
    }
    const EFL_ImportInfo* m = r->Mapping();
    const double sx = m ? m->xScale : 1, sy = m ? m->yScale : 1;
    if (!MapPoint(r, origin, 3, &at)) {
        EEL_DestroyObject(p);
        return;
    }
    paste.rect.x1 = at.x;
    paste.rect.x2 = RasterCut(double(at.x) + double(ex) * sx * 4096);
    paste.rect.y1 = at.y;
    paste.rect.y2 = RasterCut(double(at.y) + double(ey) * sy * 4096);
    EmbeddedRaster& e = r->raster;
    e.rowLength = length;
    e.rowCount = rows;
    e.rowForm = format == 1 || format == 20 ? 11 : 14;
    SEL_CLOR* colours = SEL_CLOR_Alloc(format == 20 ? 256 : 2);
    if (colours && format == 20) {
        // The background (entry 255) first, then the table in order less its first repeat of it;
        // every entry keeps its place, repeats included.
        auto colour = [&](int i) {
            const uint8_t* t = r->colours + 3 * i;
            return uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
        };
        const uint32_t background = colour(255);
        SEL_CLOR_AddUniqueColour(colours, SEL_CLOR_EGFtoSEL(background));
        bool passed = false;
        for (int i = 0; i < 256 && colours->coloursUsed < 256; ++i) {
            if (!passed && colour(i) == background) {
                passed = true;
                continue;
            }
            SEL_CLOR_AddUniqueColour(colours, SEL_CLOR_EGFtoSEL(colour(i)));
        }
    }
    if (colours && format != 20) {
        // Bilevel: white for clear pixels, black for set ones.
        SEL_CLOR_AddUniqueColour(colours, SEL_CLOR_EGFtoSEL(0xFFFFFF));
        SEL_CLOR_AddUniqueColour(colours, SEL_CLOR_EGFtoSEL(0x000000));
    }
    paste.colourTable = colours;
    e.builder = PIL_BuildPaste_Open(int32_t(length), int32_t(rows), format == 20 ? 5 : 4);
    if (!e.builder) {
        if (colours) SEL_CLOR_Free(colours);
        paste.colourTable = nullptr;
        EEL_DestroyObject(p);
        e = EmbeddedRaster{};
        return;
    }
    AppendTo(r->target, r->map, p, RasterLevel(rec));
    e.paste = p;
}

bool EmbeddedRasterRow(DGN8AReader* r, const HReaderElementRecord& rec) {
    EmbeddedRaster& e = r->raster;
    const auto* d = static_cast<const uint8_t*>(rec.data);
    if (!e.builder || BlockBytes(d) < DGN8H_PTR_BLOCK_88 + sizeof(void*)) return false;
    const uint32_t number = LoadAt<uint16_t>(d, 8), pixels = LoadAt<uint16_t>(d, 10);
    const auto* data = LoadAt<const uint8_t*>(d, DGN8H_PTR_BLOCK_88);
    // The storage reader copies as many bytes as the count at 10 says (and writes back what it
    // copied); the memory manager rounds small blocks up, so its size alone is not the count.
    const size_t bytes = std::min<size_t>(pixels, BlockBytes(data));
    bool waiting = false;
    if (pixels == e.rowLength && !e.row) {
        AddRow(e, pixels, data, bytes);
    } else {
        if (!e.row) {
            e.row = static_cast<uint8_t*>(Alloc(kRasterRowBuffer, 1, "attach"));
            if (!e.row) return false;
        }
        // Pieces beyond the buffer would be written past it: the row is dropped instead.
        if (e.dropRow || bytes > kRasterRowBuffer - e.gatheredBytes) {
            e.dropRow = true;
        } else {
            if (bytes) memcpy(e.row + e.gatheredBytes, data, bytes);
            e.gatheredBytes += uint32_t(bytes);
        }
        e.gatheredPixels += pixels;
        if (e.gatheredPixels >= e.rowLength) {
            if (!e.dropRow) AddRow(e, e.gatheredPixels, e.row, e.gatheredBytes);
            ReleaseRow(e);
        } else {
            waiting = true;
        }
    }
    if (number + 1 >= e.rowCount && !e.row) {
        auto* raster = static_cast<OBJ_Object*>(PIL_BuildPaste_Close(e.builder));
        e.builder = nullptr;
        if (e.paste) e.paste->u.paste.raster = raster;
        else if (raster) OBJ_DestroyObjectTrace(raster, __FILE__, __LINE__);
        e = EmbeddedRaster{};
    }
    return waiting;
}

}  // namespace dgn8a
