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

// ---- reference attachments ----

namespace {

constexpr uint16_t kStringLinkage = 22226;
constexpr int32_t kReferenceKind = 0x080C0000;

// The kind and text of a string linkage; false for any other linkage.
bool LinkageText(const DGN8H_Linkage* l, uint32_t* kind, std::string* text) {
    if (!l || l->linkageId != kStringLinkage || !l->data || l->words < 5) return false;
    const size_t bytes = size_t(l->words) * 2 - 2;
    uint32_t n = 0;
    memcpy(kind, l->data, 4);
    memcpy(&n, l->data + 4, 4);
    n = uint32_t(std::min<size_t>(n, bytes - 8));
    text->assign(reinterpret_cast<const char*>(l->data + 8), strnlen(reinterpret_cast<const char*>(l->data + 8), n));
    return true;
}

int32_t Cut(double v) { return RasterCut(std::trunc(v)); }

// The nested read's group and mapping merged into this page (the attached model's own mapping
// Q refitted against this page's P).
void Merge(DGN8AReader* r, EEL_OBJECT* g, EFL_ImportInfo* Q, uint16_t attribute) {
    EFL_ImportInfo* P = r->Mapping();
    if (!Q || !P) {
        if (Q) {
            if (r->importInfo) *r->importInfo = Q;
            else RMM_Free(Q);
        }
        AppendTo(r->target, r->map, g, attribute);
        return;
    }
    const MPL_Rect b = g->u.group.mer;
    double ux0 = P->xMin, ux1 = P->xMax, uy0 = P->yMin, uy1 = P->yMax;
    if (b.x1 <= b.x2 && b.y1 <= b.y2 && Q->xScale != 0 && Q->yScale != 0) {
        ux0 = std::min(ux0, (b.x1 / 4096.0 - Q->xOffset) / Q->xScale);
        ux1 = std::max(ux1, (b.x2 / 4096.0 - Q->xOffset) / Q->xScale);
        uy0 = std::min(uy0, (-b.y2 / 4096.0 - Q->yOffset) / Q->yScale);
        uy1 = std::max(uy1, (-b.y1 / 4096.0 - Q->yOffset) / Q->yScale);
    }
    if (!r->callerMapped && ux1 > ux0 && uy1 > uy0) {
        const double f = std::min((P->xMax - P->xMin) / (ux1 - ux0), (P->yMax - P->yMin) / (uy1 - uy0));
        if (std::isfinite(f) && f > 0) {
            const EEL_POINT origin{0, 0};
            if (r->target) EEL_ScaleObject(r->view, r->target, &origin, f, f);
            P->xScale *= f;
            P->yScale *= f;
            P->xOffset = Cut(P->xOffset * f);
            P->yOffset = Cut(P->yOffset * f);
            const double dx = (ux0 * P->xScale + P->xOffset) * 4096, dy = (uy1 * P->yScale + P->yOffset) * -4096;
            if (r->target) EEL_MoveObject(r->view, r->target, Cut(-dx), Cut(-dy));
            P->xOffset = Cut(P->xOffset - dx / 4096);
            P->yOffset = Cut(P->yOffset + dy / 4096);
        }
    }
    const double k = Q->xScale != 0 ? P->xScale / Q->xScale : 1;
    if (std::isfinite(k) && k > 0) {
        const EEL_POINT origin{0, 0};
        EEL_ScaleObject(r->view, g, &origin, k, k);
        EEL_MoveObject(r->view, g, Cut((P->xOffset - Q->xOffset * k) * 4096), Cut((P->yOffset - Q->yOffset * k) * -4096));
    }
    AppendTo(r->target, r->map, g, attribute);
    P->xMin = ux0, P->xMax = ux1, P->yMin = uy0, P->yMax = uy1;
    RMM_Free(Q);
}

}  // namespace

void ReferenceAttachment(DGN8AReader* r, const HReaderElementRecord& rec) {
    const auto* d = static_cast<const uint8_t*>(rec.data);
    if (!d || RMM_Size(d) < 336 || r->referenceLimit == 0 || !(d[28] & 2) || !r->target || !r->desc) return;
    // A chain of attachments ends at its cap whatever the depths say.
    if (r->referenceDepth >= kReferenceChain) return;
    std::string file, model, text;
    bool named = false;
    for (auto* l = static_cast<const DGN8H_Linkage*>(rec.linkages); l; l = l->next) {
        uint32_t kind = 0;
        if (!LinkageText(l, &kind, &text)) continue;
        if (kind == 3 && !named) file = text, named = true;
        else if (kind == 31) file = text, named = true;
        else if (kind == 21 || (kind == 36 && !text.empty())) model = text;
    }
    double v[13];
    memcpy(v, d + 160, 3 * 8);
    memcpy(v + 3, d + 184, 9 * 8);
    memcpy(v + 12, d + 256, 8);
    for (double x : v)
        if (!std::isfinite(x)) return;
    double o[3];
    r->stack.Top().TransformPoint(v, o);
    Matrix3D J = r->stack.Top(), scale, shift, linear;
    scale.SetScale(v[12], v[12], v[12]);
    shift.SetShift(o[0], o[1], o[2]);
    linear.SetLinear(v + 3);
    J.PreMultiply(scale);
    J.PreMultiply(shift);
    J.PostMultiply(linear);

    char own[FLR_FULLNAME_SIZE + 16] = {};
    if (r->fullName[0]) snprintf(own, sizeof own, "%s", r->fullName);
    else if (r->file) FLR_GetFullFilename(r->file, own);
    char path[FLR_FULLNAME_SIZE + 16] = {};
    if (!file.empty()) {
        FLR_FileSpec referencing{};
        FLR_SplitPath(own, referencing.folder, referencing.name);
        snprintf(path, sizeof path, "%s", file.c_str());
        if (CFG_LocateXRef(kReferenceKind, &referencing, path) != 0) return;
    } else {
        snprintf(path, sizeof path, "%s", own);
    }
    if (!path[0]) return;
    // A file and model already being read on this chain would read itself again.
    for (const DGN8AReader* up = r; up; up = up->parent) {
        const char* upName = up->fullName[0] ? up->fullName : own;
        if (strcmp(upName, path) == 0 && model == up->referenceModel) return;
    }
    FLR_FileSpec spec{};
    if (FLR_SplitPath(path, spec.folder, spec.name) != 0 && !spec.name[0]) return;
    OBJ_Object* handle = nullptr;
    if (FLR_OpenFile(&spec, 1, &handle) != 0 || !handle) return;
    HReaderOpenBlock open{};
    open.file = handle;
    if (DGN8A_OpenReader(&open) != 0 || !open.handle) {
        FLR_Close(handle);
        return;
    }
    auto* n = static_cast<DGN8AReader*>(open.handle);
    n->nested = true;
    n->parent = r;
    n->referenceDepth = r->referenceDepth + 1;
    snprintf(n->fullName, sizeof n->fullName, "%s", path);
    snprintf(n->referenceModel, sizeof n->referenceModel, "%s", model.c_str());
    const int32_t depth = int32_t(d[328] | d[329] << 8 | d[330] << 16 | uint32_t(d[331]) << 24);
    n->referenceLimit = r->referenceLimit == -1 ? depth : std::min(r->referenceLimit - 1, depth);
    n->levels = r->levels;
    n->levelOrder = r->levelOrder;
    memcpy(n->colours, r->colours, sizeof n->colours);
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (g && n->stack.Push(J, -1) == 0) {
        EEL_OBJECT* root = r->desc->root;
        r->desc->root = g;
        EFL_ImportInfo* Q = nullptr;
        DGN8APageBlock page{};
        page.handle = n;
        page.file = handle;
        snprintf(page.selector, sizeof page.selector, "%s%s", "Model: ", model.c_str());
        page.pageIndex = -1;
        page.edtDesc = r->edtDesc;
        page.view = r->view;
        page.importInfo = &Q;
        page.rasterXres = r->rasterXres;
        page.rasterYres = r->rasterYres;
        page.rasterLayerRect = r->rasterLayerRect;
        page.rasterWorkRect = r->rasterWorkRect;
        DGN8A_LoadPage(&page);
        r->desc->root = root;
        const auto* h = static_cast<const DGN8H_ElementHeader*>(rec.header);
        if (g->u.group.first) Merge(r, g, Q, h ? uint16_t(h->subKind & 0xFFFF) : 0);
        else {
            EEL_DestroyObject(g);
            RMM_Free(Q);
        }
    } else if (g) {
        EEL_DestroyObject(g);
    }
    void* nh = n;
    DGN8A_CloseReader(&nh);
    FLR_Close(handle);
}

}  // namespace dgn8a
