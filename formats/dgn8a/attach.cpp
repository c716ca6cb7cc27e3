// Embedded rasters: a header element makes a paste element and opens the paste builder; the
// row elements that follow, whole or in pieces, go to the builder, and the last one closes it.
#include "dgn8a.h"

#include "vx/cfg.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace dgn8a {

namespace {

// The low 16 bits of the header's subKind, so 0x00030005 gives 5; a record without a header gives
// 0.
uint16_t RasterLevel(const HReaderElementRecord& rec) {
    const auto* h = static_cast<const DGN8H_ElementHeader*>(rec.header);
    return h ? uint16_t(h->subKind & 0xFFFF) : 0;
}

// Cuts towards zero, 2.9 to 2 and -2.9 to -2. NaN becomes 0 and values out of range stop at the
// limits, 3e9 at 2147483647, because converting such a double directly is undefined.
int32_t RasterCut(double v) {
    if (!(v == v)) return 0;
    v = std::clamp(v, -2147483648.0, 2147483647.0);
    return int32_t(v);
}

// The builder reads a whole row of packed bits (or of runs) whatever the count says: a row is
// handed on from a copy padded with zeros to what the builder may read. The copy is kept for
// the raster's rows; only what the last row wrote past this one's bytes is cleared again.
void AddRow(EmbeddedRaster& e, uint32_t pixels, const uint8_t* data, size_t bytes) {
    // A packed row's builder reads its row length in bits and no more: a row holding them all
    // goes as it is.
    if (e.packed && pixels == e.rowLength && bytes >= (size_t(e.rowLength) + 7) / 8) {
        PIL_BuildPaste_AddDGN88Line(e.builder, e.rowForm, int32_t(pixels), data);
        return;
    }
    // A row length of 100 needs at least 4 * 102 + 8 = 416 bytes, however few the record brought.
    const size_t need = std::max(bytes, size_t(4) * (size_t(e.rowLength) + 2) + 8);
    if (e.padded.size() < need) e.padded.resize(need, 0);
    if (bytes) memcpy(e.padded.data(), data, bytes);
    // Keeps everything past paddedUsed at zero: after a row of 50 bytes, one of 30 clears bytes 30
    // to 49. The vector's growth fills with zeros as well.
    if (e.paddedUsed > bytes) memset(e.padded.data() + bytes, 0, e.paddedUsed - bytes);
    e.paddedUsed = bytes;
    PIL_BuildPaste_AddDGN88Line(e.builder, e.rowForm, int32_t(pixels), e.padded.data());
}

// A bilevel piece's packed bits appended at pixel `at` of the zeroed row; bits past the piece
// are cleared so the next piece can join mid-byte.
void AppendBits(uint8_t* row, uint32_t at, const uint8_t* data, uint32_t pixels) {
    // Example: six pixels 101101 at pixel 5 give shift 5, n 1 and end 2. The first three bits fill
    // the low end of byte 0 and the other three the high end of byte 1.
    const uint32_t shift = at % 8, n = (pixels + 7) / 8, end = (at + pixels + 7) / 8;
    uint8_t* out = row + at / 8;
    for (uint32_t k = 0; k < n; ++k) {
        uint8_t b = data[k];
        if (k + 1 == n && pixels % 8) b &= uint8_t(0xFF << (8 - pixels % 8));
        out[k] |= uint8_t(b >> shift);
        // The test against end keeps a spill of nothing but cleared bits from touching a byte past
        // the piece, which could lie outside the row buffer.
        if (shift && at / 8 + k + 1 < end) out[k + 1] |= uint8_t(b << (8 - shift));
    }
}

// A null row is how EmbeddedRasterRow knows that no row is being gathered. The builder and the
// padded copy are left alone.
void ReleaseRow(EmbeddedRaster& e) {
    Free(e.row);
    e.row = nullptr;
    e.gatheredPixels = e.gatheredBytes = 0;
    e.dropRow = false;
}

}  // namespace

// Ends a raster whose last row has not come. Closing the builder yields a raster object, which is
// destroyed; the paste element already appended to the page stays there without one.
void DropEmbeddedRaster(DGN8AReader* r) {
    EmbeddedRaster& e = r->raster;
    if (e.builder)
        if (auto* raster = static_cast<OBJ_Object*>(PIL_BuildPaste_Close(e.builder))) OBJ_DestroyObjectTrace(raster, __FILE__, __LINE__);
    ReleaseRow(e);
    e = EmbeddedRaster{};
}

// Any raster still open is dropped first, so r->raster describes one raster at a time. On each
// early return no builder is open, and the rows that follow are then ignored by EmbeddedRasterRow.
void EmbeddedRasterHeader(DGN8AReader* r, const HReaderElementRecord& rec, uint32_t colour) {
    DropEmbeddedRaster(r);
    const auto* d = static_cast<const uint8_t*>(rec.data);
    // The last value read is the eight-byte double at 48, which ends at 56.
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
    // Mapped before r->raster is filled in, so that a failure here has only the element to
    // destroy.
    if (!MapPoint(r, origin, 3, &at)) {
        EEL_DestroyObject(p);
        return;
    }
    paste.rect.x1 = at.x;
    // An extent of 10 at scale 2 adds 10 * 2 * 4096 = 81920 to the corner. A record without a
    // range leaves both extents 0.
    paste.rect.x2 = RasterCut(double(at.x) + double(ex) * sx * 4096);
    paste.rect.y1 = at.y;
    paste.rect.y2 = RasterCut(double(at.y) + double(ey) * sy * 4096);
    EmbeddedRaster& e = r->raster;
    e.rowLength = length;
    e.rowCount = rows;
    e.rowForm = format == 1 || format == 20 ? 11 : 14;
    // Decides how rows are counted later: packed rows in bits, rows of other formats in bytes.
    e.packed = format == 1;
    SEL_CLOR* colours = SEL_CLOR_Alloc(format == 20 ? 256 : 2);
    if (colours && format == 20) {
        // The background (entry 255) first, then the table in order less its first repeat of it;
        // every entry keeps its place, repeats included.
        auto colour = [&](int i) {
            // Three bytes an entry, the first one highest: 1, 2, 3 gives 0x010203.
            const uint8_t* t = r->colours + 3 * i;
            return uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
        };
        const uint32_t background = colour(255);
        SEL_CLOR_AddUniqueColour(colours, SEL_CLOR_EGFtoSEL(background));
        // If entry 7 has the background's colour, it is the one skipped and entry 255 is added
        // again at the end; if no earlier entry matches, entry 255 itself is skipped. Either way
        // 256 entries result.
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
        // The table was freed just above, so the element must not still point to it when it is
        // destroyed.
        paste.colourTable = nullptr;
        EEL_DestroyObject(p);
        e = EmbeddedRaster{};
        return;
    }
    AppendTo(r->target, r->map, p, RasterLevel(rec));
    // The element is on the page before its raster exists; this pointer lets the last row hand the
    // raster over.
    e.paste = p;
}

// True means that a row has been started and needs more pieces. False covers a finished row as
// well as a record that was ignored.
bool EmbeddedRasterRow(DGN8AReader* r, const HReaderElementRecord& rec) {
    EmbeddedRaster& e = r->raster;
    const auto* d = static_cast<const uint8_t*>(rec.data);
    if (!e.builder || BlockBytes(d) < DGN8H_PTR_BLOCK_88 + sizeof(void*)) return false;
    const uint32_t number = LoadAt<uint16_t>(d, 8), pixels = LoadAt<uint16_t>(d, 10);
    const auto* data = LoadAt<const uint8_t*>(d, DGN8H_PTR_BLOCK_88);
    // The storage reader's block holds as many bytes as the count at 10 says, of which a packed
    // bilevel piece uses an eighth; the memory manager rounds small blocks up, so its size alone
    // is not the count.
    const size_t bytes = std::min<size_t>(e.packed ? (size_t(pixels) + 7) / 8 : pixels, BlockBytes(data));
    bool waiting = false;
    // A full-length record takes this short way only while no pieces are held; otherwise it is
    // gathered like any other piece.
    if (pixels == e.rowLength && !e.row) {
        AddRow(e, pixels, data, bytes);
    } else {
        if (!e.row) {
            // AppendBits joins pieces by or-ing bits, so the buffer must start zeroed. ReleaseRow
            // frees it after each gathered row, and the next one gets a new buffer.
            e.row = static_cast<uint8_t*>(Alloc(kRasterRowBuffer, 1, "attach"));
            if (!e.row) return false;
        }
        // Pieces beyond the buffer would be written past it: the row is dropped instead.
        const size_t after = e.packed ? (size_t(e.gatheredPixels) + pixels + 7) / 8 : e.gatheredBytes + bytes;
        // A packed piece with fewer bytes than its pixels need also drops the row, since
        // AppendBits would read past the data. The mark holds until the row ends.
        if (e.dropRow || after > kRasterRowBuffer || (e.packed && bytes < (size_t(pixels) + 7) / 8)) {
            e.dropRow = true;
        } else if (e.packed) {
            AppendBits(e.row, e.gatheredPixels, data, pixels);
            e.gatheredBytes = uint32_t(after);
        } else {
            if (bytes) memcpy(e.row + e.gatheredBytes, data, bytes);
            e.gatheredBytes += uint32_t(bytes);
        }
        // Pixels of a dropped row are counted too, so that its end is still recognised and the
        // next row starts afresh.
        e.gatheredPixels += pixels;
        if (e.gatheredPixels >= e.rowLength) {
            if (!e.dropRow) AddRow(e, e.gatheredPixels, e.row, e.gatheredBytes);
            ReleaseRow(e);
        } else {
            waiting = true;
        }
    }
    // Row numbers start at 0: with 10 rows, number 9 closes the raster. A last row still in pieces
    // keeps e.row set, and the builder stays open until its final piece.
    if (number + 1 >= e.rowCount && !e.row) {
        auto* raster = static_cast<OBJ_Object*>(PIL_BuildPaste_Close(e.builder));
        e.builder = nullptr;
        // The paste element takes the raster over; it is destroyed only when there is no element
        // to hold it.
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
    // Five words give 8 bytes, just the kind and the length, so the text is empty. Fewer are
    // refused above because bytes - 8 would wrap around.
    const size_t bytes = size_t(l->words) * 2 - 2;
    uint32_t n = 0;
    memcpy(kind, l->data, 4);
    memcpy(&n, l->data + 4, 4);
    n = uint32_t(std::min<size_t>(n, bytes - 8));
    // The text ends at its first zero byte or at n, so it need not be terminated in the linkage.
    text->assign(reinterpret_cast<const char*>(l->data + 8), strnlen(reinterpret_cast<const char*>(l->data + 8), n));
    return true;
}

int32_t Cut(double v) { return RasterCut(std::trunc(v)); }

// The nested read's group and mapping merged into this page (the attached model's own mapping
// Q refitted against this page's P).
void Merge(DGN8AReader* r, EEL_OBJECT* g, EFL_ImportInfo* Q, uint16_t attribute) {
    // Takes Q over in each case: it becomes this page's mapping or is freed. The caller must not
    // use it afterwards.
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
        // Takes the group's bounds back to design units through Q and widens P's range by them.
        // With scale 2 and offset 10, x1 = 122880 is 30 after the division by 4096, and (30 - 10)
        // / 2 = 10. Page y runs downwards, so y2 gives the lowest design y.
        ux0 = std::min(ux0, (b.x1 / 4096.0 - Q->xOffset) / Q->xScale);
        ux1 = std::max(ux1, (b.x2 / 4096.0 - Q->xOffset) / Q->xScale);
        uy0 = std::min(uy0, (-double(b.y2) / 4096.0 - Q->yOffset) / Q->yScale);
        uy1 = std::max(uy1, (-double(b.y1) / 4096.0 - Q->yOffset) / Q->yScale);
    }
    // Refits this page only when the mapping did not come from the caller. A range growing from
    // 0..100 to 0..200 in both directions gives f = 0.5.
    if (!r->callerMapped && ux1 > ux0 && uy1 > uy0) {
        const double f = std::min((P->xMax - P->xMin) / (ux1 - ux0), (P->yMax - P->yMin) / (uy1 - uy0));
        if (std::isfinite(f) && f > 0) {
            const EEL_POINT origin{0, 0};
            // What is already drawn is scaled by the same factor as the mapping, so elements read
            // later still line up with it.
            if (r->target) EEL_ScaleObject(r->view, r->target, &origin, f, f);
            P->xScale *= f;
            P->yScale *= f;
            P->xOffset = Cut(P->xOffset * f);
            P->yOffset = Cut(P->yOffset * f);
            // The widened range's left and upper edges as they now fall on the page. The drawn
            // content is moved by the opposite amount and the offsets follow, which brings that
            // corner to the origin.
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
        // After scaling by k, the group is off by the difference of the offsets. With P at scale 1
        // and offset 3, and Q at scale 2 and offset 10, k is 0.5 and the x shift is (3 - 5) * 4096
        // = -8192.
        EEL_MoveObject(r->view, g, Cut((P->xOffset - Q->xOffset * k) * 4096), Cut((P->yOffset - Q->yOffset * k) * -4096));
    }
    // Appended only now: inside the target any earlier, the group would have been scaled and moved
    // along with it.
    AppendTo(r->target, r->map, g, attribute);
    // The widened range is kept, so the next attachment is fitted against everything merged so
    // far.
    P->xMin = ux0, P->xMax = ux1, P->yMin = uy0, P->yMax = uy1;
    RMM_Free(Q);
}

}  // namespace

// Reads the attached model with a reader of its own into a separate group, which Merge then fits
// into this page. An attachment that cannot be resolved or opened is left out and the page goes
// on.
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
        // The first text of kind 3 names the file unless a kind 31 was seen, and a kind 31
        // replaces whatever name is held. An empty kind 36 does not clear the model.
        if (kind == 3 && !named) file = text, named = true;
        else if (kind == 31) file = text, named = true;
        else if (kind == 21 || (kind == 36 && !text.empty())) model = text;
    }
    double v[13];
    // v holds the point in 0 to 2, the linear part in 3 to 11 and one scale for all axes in 12.
    // One value that is not finite drops the attachment.
    memcpy(v, d + 160, 3 * 8);
    memcpy(v + 3, d + 184, 9 * 8);
    memcpy(v + 12, d + 256, 8);
    for (double x : v)
        if (!std::isfinite(x)) return;
    double o[3];
    r->stack.Top().TransformPoint(v, o);
    // J starts as a copy of the top matrix, so this page's own stack is unchanged when its next
    // element is read.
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
        // Without a file name the attachment refers to a model in the design being read.
        snprintf(path, sizeof path, "%s", own);
    }
    if (!path[0]) return;
    // A file and model already being read on this chain would read itself again.
    for (const DGN8AReader* up = r; up; up = up->parent) {
        const char* upName = up->fullName[0] ? up->fullName : own;
        // Both file and model must match, so another model of the same file can still be attached.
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
    // Four bytes, lowest first: 2, 0, 0, 0 is a depth of 2.
    const int32_t depth = int32_t(d[328] | d[329] << 8 | d[330] << 16 | uint32_t(d[331]) << 24);
    // A limit of -1 takes the attachment's depth as it is. Otherwise each level uses up one: limit
    // 3 and depth 5 give 2. At 0 the nested reader follows no attachments of its own.
    n->referenceLimit = r->referenceLimit == -1 ? depth : std::min(r->referenceLimit - 1, depth);
    n->levels = r->levels;
    n->levelOrder = r->levelOrder;
    memcpy(n->colours, r->colours, sizeof n->colours);
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (g && n->stack.Push(J, -1) == 0) {
        EEL_OBJECT* root = r->desc->root;
        // The nested read shares this page's edit data, so the group stands in as its root
        // meanwhile. The real root must be back before Merge scales and appends.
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
        // The result is not looked at: what decides is whether anything arrived in the group.
        DGN8A_LoadPage(&page);
        r->desc->root = root;
        const auto* h = static_cast<const DGN8H_ElementHeader*>(rec.header);
        if (g->u.group.first) Merge(r, g, Q, h ? uint16_t(h->subKind & 0xFFFF) : 0);
        else {
            EEL_DestroyObject(g);
            // Merge did not run, so the mapping the nested read may have made is freed here.
            RMM_Free(Q);
        }
    } else if (g) {
        EEL_DestroyObject(g);
    }
    void* nh = n;
    // Reached from each path since the reader opened; the reader is closed before the file it was
    // reading.
    DGN8A_CloseReader(&nh);
    FLR_Close(handle);
}

// ---- raster attachments ----

namespace {

constexpr uint32_t kMsgNotRead = 941, kMsgNotFound = 957;

void DropAttachment(DGN8AReader* r) { r->attached = AttachedRaster{}; }

// The file a design names, found beside the design or on the reference paths, opened for reading.
OBJ_Object* OpenNamed(const DGN8AReader* r, const std::string& name) {
    char own[FLR_FULLNAME_SIZE + 16] = {};
    if (r->fullName[0]) snprintf(own, sizeof own, "%s", r->fullName);
    else if (r->file) FLR_GetFullFilename(r->file, own);
    FLR_FileSpec referencing{};
    FLR_SplitPath(own, referencing.folder, referencing.name);
    char path[FLR_FULLNAME_SIZE + 16] = {};
    snprintf(path, sizeof path, "%s", name.c_str());
    if (CFG_LocateXRef(kReferenceKind, &referencing, path) != 0) return nullptr;
    FLR_FileSpec spec{};
    FLR_SplitPath(path, spec.folder, spec.name);
    OBJ_Object* h = nullptr;
    return FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h) == 0 ? h : nullptr;
}

}  // namespace

// Draws nothing: it gathers name and level and sets pending, which lets AttachmentComponent add
// clip, placement and flags. FinishRasterAttachment then uses them all.
void RasterAttachment(DGN8AReader* r, const HReaderElementRecord& rec) {
    AttachedRaster& a = r->attached;
    std::string text;
    for (auto* l = static_cast<const DGN8H_Linkage*>(rec.linkages); l; l = l->next) {
        uint32_t kind = 0;
        if (!LinkageText(l, &kind, &text)) continue;
        if ((kind == 3 && !a.named) || kind == 31) a.name = text, a.named = true;
    }
    a.level = RasterLevel(rec);
    // A clip still held resets the placement and both flags with it, so they must be supplied
    // again. The name stays until a linkage replaces it.
    if (!a.clip.empty()) {
        a.clip.clear();
        a.placed = false;
        a.rotationFlag = a.clipFlag = 1;
    }
    a.pending = true;
}

void AttachmentComponent(DGN8AReader* r, const HReaderElementRecord& rec) {
    AttachedRaster& a = r->attached;
    const auto* d = static_cast<const uint8_t*>(rec.data);
    if (!a.pending || !d || RMM_Size(d) < DGN8H_PTR_SUBRECORD_91 + sizeof(void*)) return;
    int16_t kind = 0;
    memcpy(&kind, d, 2);
    const uint8_t* p = nullptr;
    memcpy(&p, d + DGN8H_PTR_SUBRECORD_91, sizeof p);
    if (!p) return;
    const size_t size = RMM_Size(p);
    if (kind == 4 && size >= 8 + sizeof(void*)) {
        uint16_t n = 0;
        memcpy(&n, p + 2, 2);
        const double* pts = nullptr;
        memcpy(&pts, p + 8, sizeof pts);
        // A point takes 16 bytes, so a count of 10 over a block of 128 bytes gives 8 points. Fewer
        // than three enclose no area and leave the clip as it was.
        const size_t have = pts ? std::min<size_t>(n, RMM_Size(pts) / 16) : 0;
        if (have >= 3) a.clip.assign(pts, pts + 2 * have);
    } else if (kind == 7 && size >= 56) {
        // The numbers are checked for being finite and unpacked in FinishRasterAttachment.
        memcpy(a.placement, p, sizeof a.placement);
        a.placed = true;
    } else if (kind == 8 && size >= 3) {
        // 0x30 sets both flags, while 0x10 sets only rotation, and the clip is then discarded at
        // the end.
        a.rotationFlag = (p[2] & 0x10) ? 1 : 0;
        a.clipFlag = (p[2] & 0x20) ? 1 : 0;
    }
}

// Builds the paste element from what was gathered: 0 when the raster was drawn, with or without
// its clip, and -1 when nothing was added.
int32_t FinishRasterAttachment(DGN8AReader* r) {
    // Worked on as a copy, with the reader's own cleared at once, so that no return below leaves
    // old values for the next attachment.
    AttachedRaster a = r->attached;
    DropAttachment(r);
    if (!a.placed || a.name.empty()) return -1;
    for (double v : a.placement)
        if (!std::isfinite(v)) return -1;
    if (!a.clipFlag) a.clip.clear();
    double* P = a.placement;
    // Without rotation the skew is 0 too, so flipped cannot be true in the unrotated branch.
    if (!a.rotationFlag) P[5] = P[6] = 0;
    const double x0 = P[0], y0 = P[1], z0 = P[2], w = P[3], h = P[4], rot = P[5], skew = P[6];
    OBJ_Object* file = OpenNamed(r, a.name);
    if (!file) {
        EFL_LogError(kMsgNotFound, a.name.c_str());
        return -1;
    }
    struct Closer {
        OBJ_Object* f;
        ~Closer() { FLR_Close(f); }
    } closer{file};
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_PASTE);
    if (!e) return -1;
    EEL_PASTE& paste = e->u.paste;
    const double unit[3] = {1, 0, 0};
    double v[3];
    r->stack.Top().TransformVector(unit, v);
    const double angle = a.rotationFlag ? std::atan2(v[1], v[0]) + rot : 0;
    // Radians to tenths of a degree: a quarter turn gives 900. The factor lies slightly above
    // 1/pi, which keeps such an angle from being cut to 899.
    paste.rotation = RasterCut(std::trunc(angle * 0.3183098862030207532 * 1800));
    paste.colour = 0xFFFFFF;
    e->flags = (e->flags & ~7u) | 2u;
    e->attribute = a.level;
    const bool flipped = std::fabs(skew - 3.1415926534) < 0.001;
    double sx = 1, sy = 1;
    if (const EFL_ImportInfo* m = r->Mapping()) sx = m->xScale, sy = m->yScale;
    EEL_POINT corner;
    double X, Y;
    if (a.rotationFlag) {
        // An upright raster is placed from its lower corner, so its upper one lies h away along
        // the turned side: with rot 0 and h 5 that is (x0, y0 + 5). A flipped one starts at its
        // upper corner already.
        const double c[3] = {flipped ? x0 : x0 - std::sin(rot) * h, flipped ? y0 : y0 + std::cos(rot) * h, z0};
        if (!MapPoint(r, c, 3, &corner)) {
            EEL_DestroyObject(e);
            return -1;
        }
        X = corner.x, Y = corner.y;
    } else {
        const double c[3] = {x0, y0, z0};
        if (!MapPoint(r, c, 3, &corner)) {
            EEL_DestroyObject(e);
            return -1;
        }
        // Page y runs downwards, so going up by h subtracts: h 5 at scale 1 takes off 20480.
        X = corner.x, Y = corner.y + h * sy * -4096;
    }
    const int32_t fx = RasterCut(X + w * sx * 4096), fy = RasterCut(Y + h * sy * 4096);
    paste.rect.x1 = RasterCut(X);
    paste.rect.x2 = fx;
    paste.rect.y1 = flipped ? fy : RasterCut(Y);
    paste.rect.y2 = flipped ? RasterCut(Y) : fy;
    int32_t pw = 0, ph = 0;
    // More than four numbers means at least three points. The clip is in picture pixels, so the
    // picture's width and height are needed to scale it.
    if (a.clip.size() > 4) {
        if (OBJ_Object* header = HEL_AllocateHeader()) {
            if (HEL_ReadHeader(header, file) == 0)
                if (Header* hd = HEL_Data(header)) pw = hd->width, ph = hd->length;
            OBJ_DestroyObjectTrace(header, __FILE__, __LINE__);
        }
        int32_t high = 0;
        // Reading the header moved the file position; the raster read below has to begin at the
        // start again.
        FLR_Seek(file, 0, &high, FLR_SEEK_SET);
        // Without the picture's size the clip cannot be placed: the raster is drawn whole.
        if (pw <= 0 || ph <= 0) a.clip.clear();
    }
    if (PIL_PasteV3Read(file, &paste) != 0 || !paste.raster) {
        EEL_DestroyObject(e);
        EFL_LogError(kMsgNotRead, "");
        return -1;
    }
    if (a.clip.size() <= 4) {
        AppendTo(r->target, r->map, e, a.level);
        return 0;
    }
    const size_t n = a.clip.size() / 2;
    auto* pts = static_cast<EEL_POINT*>(AllocUnset(n, sizeof(EEL_POINT), "attach"));
    EEL_OBJECT* g = pts ? EEL_AllocObject(EEL_TYPE_GROUP) : nullptr;
    EEL_OBJECT* poly = g ? EEL_AllocObject(EEL_TYPE_POLYGON) : nullptr;
    // False when an allocation failed, so the loop does not run and the same fallback below clears
    // up.
    bool mapped = poly != nullptr;
    const double c = std::cos(-rot), s = std::sin(-rot);
    for (size_t i = 0; mapped && i < n; ++i) {
        // Pixels to design units: in a picture 200 wide and placed 50 wide, clip x 100 becomes 25.
        const double A = a.clip[2 * i] / pw * w, B = a.clip[2 * i + 1] / ph * h;
        const double t = B * c - A * s;
        // Turns the point by rot about the raster's origin and shifts it there. With rot 0 it is
        // simply (A + x0, B + y0), or y0 - B when flipped.
        const double q[3] = {B * s + A * c + x0, flipped ? y0 - t : y0 + t, z0};
        mapped = MapPoint(r, q, 3, &pts[i]);
    }
    if (!mapped) {
        if (poly) EEL_DestroyObject(poly);
        if (g) EEL_DestroyObject(g);
        Free(pts);
        // The clip could not be had: the raster alone.
        AppendTo(r->target, r->map, e, a.level);
        return 0;
    }
    EEL_SetGroupFlags(g, 78);
    // From here the polygon holds the points, so they are no longer freed separately. They must be
    // in place before the bounds are calculated.
    poly->u.polygon.points = pts;
    poly->u.polygon.pointCount = uint32_t(n);
    EEL_SetObjectFlags(poly, 17);
    EGF_CalcPolygonMer(poly, r->map);
    poly->attribute = a.level;
    EEL_AppendObject(g, poly);
    EEL_ExpandMer(&g->u.group.mer, &poly->u.polygon.mer);
    // The raster follows the polygon into the group, and the group then goes to the page in the
    // raster's stead.
    AppendTo(g, r->map, e, a.level);
    AppendTo(r->target, r->map, g, a.level);
    return 0;
}

}  // namespace dgn8a
