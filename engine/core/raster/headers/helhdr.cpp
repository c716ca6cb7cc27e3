// The raster header record: creation, destruction, queries, copies and the per-family
// rules that fix a header's compression and layout.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "hel_internal.h"
#include "vx/cfg.h"
#include "vx/isl.h"
#include "platform/imh_internal.h"

namespace vx::hel {

HelState g_hel;

void ShowError(int32_t code, int32_t id, VXLPARAM a1, VXLPARAM a2, const char* module) {
    MSG_DispError_Named(-1, code, id, a1, a2, module, 0);
    // The bit goes after the display call, so this message still uses the caller's mode and later
    // ones in the same operation are not shown.
    MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW);
}

void Log(int32_t id, VXLPARAM a1, VXLPARAM a2, const char* module) {
    MSG_LogMsg_Named(-1, id, a1, a2, module, 0);
}

// A count of 0 still gives one entry, so code that writes entry 0 of a header without strips stays
// inside the block.
uint32_t* AllocTable(uint32_t count) {
    return static_cast<uint32_t*>(RMM_CallocName(std::max<uint32_t>(count, 1), 4, "helhdr", __LINE__));
}

namespace {

VXSTATUS DestroyHook(OBJ_Object* o) {
    return HEL_DestroyPrivateRastHeaderObject(HEL_Data(o));
}

void FreeTables(Header* h) {
    RMM_Free(h->stripOffsets);
    RMM_Free(h->stripByteCounts);
    h->stripOffsets = h->stripByteCounts = nullptr;
}

// Nothing is carried over from the old tables: offsets and byte counts start again at zero and
// must be filled in by whoever reads or writes the strips.
bool NewTables(Header* h, uint32_t count) {
    FreeTables(h);
    h->stripOffsets = AllocTable(count);
    h->stripByteCounts = AllocTable(count);
    return h->stripOffsets && h->stripByteCounts;
}

// A strip count set before its tables grew copies only the entries the source holds; the
// rest stay zero.
void CopyTable(uint32_t* to, const uint32_t* from, uint32_t n) {
    if (from) memcpy(to, from, std::min<size_t>(RMM_Size(from), size_t(n) * 4));
}

// Rounds up in 64 bits so that a + b - 1 cannot wrap: 1000 lines at 64 a strip give 1063 / 64 =
// 16. A zero divisor gives 0 instead of a division fault.
uint32_t Ceil(uint64_t a, uint64_t b) { return b ? uint32_t((a + b - 1) / b) : 0; }

// A header without a colour table counts as one bit per pixel.
int32_t Bits(const Header* h) { return h->colours ? h->colours->bits : 1; }

} // namespace

// Resets plain values and leaves the pointer members alone, so blocks the header already owns are
// neither lost nor freed here.
void ResetHeader(Header* h) {
    // The high byte of format is the family and the low byte the compression, taken apart with
    // 0xFF00 and 0xFF: 257 is family 256 with compression 1.
    h->format = 256 + 1;
    h->length = h->width = 0;
    h->xres = h->yres = 0;
    h->rotation = 0;
    h->stripCount = 0;
    h->tileWidth = h->tileLength = 0;
    h->imageLength = h->imageWidth = 0;
    h->bytesPerLine = 0;
    h->negative = h->mirror = 0;
    h->pageNumber = -1;
    h->previewType = 0;
    memset(h->formatArea, 0, sizeof h->formatArea);
    memset(h->world, 0, sizeof h->world);
    memset(h->matrix, 0, sizeof h->matrix);
    h->matrixFlag = 0;
}

} // namespace vx::hel

using namespace vx::hel;

extern "C" {

// The type check comes before the cast, so an object of another type gives null and not a misread
// record. The other calls here that take an object rely on this.
Header* HEL_Data(OBJ_Object* o) {
    if (!o || OBJ_GetTypeTrace(o, VX_HERE) != OBJ_TYPE_RASTHEADER) return nullptr;
    return static_cast<Header*>(OBJ_PrivateDataTrace(o, VX_HERE));
}

OBJ_Object* HEL_AllocateHeader(void) {
    // Set before the object is created, so that destroying a half-built header further down also
    // goes through DestroyHook.
    OBJ_SetDestroyHook(OBJ_TYPE_RASTHEADER, DestroyHook);
    void* p = nullptr;
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_RASTHEADER, 0, int32_t(sizeof(Header)), &p,
                                          VX_HERE);
    if (!o) {
        ShowError(-2405, 1273, 0, 0, "helhdr");
        return nullptr;
    }
    auto* h = static_cast<Header*>(p);
    // Makes the pointer members null before the first allocation; the cleanup on failure then
    // meets null and not leftover memory.
    memset(h, 0, sizeof *h);
    ResetHeader(h);
    h->colours = SEL_CLOR_Alloc(2);
    h->stripOffsets = AllocTable(1);
    h->stripByteCounts = AllocTable(1);
    if (!h->colours || !h->stripOffsets || !h->stripByteCounts) {
        OBJ_DestroyObjectTrace(o, VX_HERE);
        ShowError(-2405, 1273, 0, 0, "helhdr");
        return nullptr;
    }
    return o;
}

// Releases what the header owns but not the Header record, which is the object's private data.
// Pointers are cleared as their blocks go, so a second call finds nothing left to release.
int32_t HEL_DestroyPrivateRastHeaderObject(Header* h) {
    if (!h) return 0;
    int32_t family = h->format & 0xFF00;
    // pdfObjects can be held by several headers after a copy within family 32768, so it goes
    // through its own release call and not RMM_Free.
    if (family == 32768 && h->pdfObjects) hel_DestroyPDFObjects(&h->pdfObjects);
    // The band list of a banded header and every other extra block are single blocks here.
    RMM_Free(h->extraData);
    h->extraData = nullptr;
    FreeTables(h);
    SEL_CLOR_Free(h->colours);
    h->colours = nullptr;
    RMM_Free(h->text);
    h->text = nullptr;
    RMM_Free(h->rawHeader);
    RMM_Free(h->secondRaw);
    h->rawHeader = h->secondRaw = nullptr;
    HEL_FreePreview(h);
    OBJ_Object* n = h->next;
    h->next = nullptr;
    // Each follower is unlinked before it is destroyed. Its own destroy hook then finds no next
    // header, so a long chain of pages is freed by this loop and not by ever deeper recursion.
    while (n) {
        Header* nh = HEL_Data(n);
        OBJ_Object* after = nh ? nh->next : nullptr;
        if (nh) nh->next = nullptr;
        OBJ_DestroyObjectTrace(n, VX_HERE);
        n = after;
    }
    return 0;
}

// The link is cleared before the object is destroyed, so the header never points at a preview that
// is going away.
void HEL_FreePreview(Header* h) {
    if (!h || !h->preview) return;
    OBJ_Object* p = h->preview;
    h->preview = nullptr;
    OBJ_DestroyObjectTrace(p, VX_HERE);
}

Header* HEL_QueryHeaderData(Header* h) { return h; }

const int32_t* HEL_QueryUsefulInfo(OBJ_Object* o) {
    Header* h = HEL_Data(o);
    // This points into the header itself: it shows later changes and is good only while the object
    // lives.
    return h ? &h->format : nullptr;
}

OBJ_Object* HEL_QueryNext(OBJ_Object* o) {
    Header* h = HEL_Data(o);
    return h ? h->next : nullptr;
}

// The old follower is handed back and not destroyed, so the caller must take care of it. The new
// one now belongs to this header, whose destruction walks the chain.
OBJ_Object* HEL_SetNext(OBJ_Object* o, OBJ_Object* next) {
    Header* h = HEL_Data(o);
    if (!h) return nullptr;
    OBJ_Object* old = h->next;
    h->next = next;
    return old;
}

Header* HEL_QueryPreview(Header* h) { return h ? HEL_Data(h->preview) : nullptr; }
SEL_CLOR* HEL_QueryPalette(Header* h) { return h ? h->colours : nullptr; }
int32_t HEL_QueryPreviewType(Header* h) { return h ? h->previewType : 0; }
int32_t HEL_SetPreviewType(Header* h, int32_t type) {
    if (!h) return 0;
    int32_t old = h->previewType;
    h->previewType = type;
    return old;
}

int32_t HEL_isPreviewLoaded(OBJ_Object* layer) {
    if (!layer || ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) != 1) return 0;
    Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER)));
    Header* p = h ? HEL_Data(h->preview) : nullptr;
    // The type is read from the preview's own header, not from the header that holds the preview.
    return p && p->previewType == 2 ? 1 : 0;
}

// Fits compression, strip or tile layout and tables to the header's family. A refused compression
// gives -1 but is still stored in format, so callers must look at the result. Table entries made
// anew here are zero.
int32_t HEL_SetHeaderData(Header* h, int32_t compression) {
    if (!h) return -1;
    // The strip limit check at the end may show an error, which switches off the show bit; the
    // guard restores it on return.
    ModeGuard guard;
    const int32_t family = h->format & 0xFF00;
    const int32_t oldCompression = h->format & 0xFF;
    compression &= 0xFF;
    int32_t result = 0;
    auto set = [&](int32_t c) { h->format = family | c; };
    auto oneStrip = [&] {
        h->stripCount = 1;
        h->tileLength = uint32_t(std::max(h->length, 0));
        h->tileWidth = uint32_t(std::max(h->width, 0));
        NewTables(h, 1);
    };
    // Counts tiles across times tiles down, with partial ones rounded up: 1000 x 700 in 512 x 512
    // tiles gives 2 * 2 = 4. Negative sizes count as 0.
    auto tiles = [&](uint32_t tw, uint32_t tl) {
        h->tileWidth = tw;
        h->tileLength = tl;
        h->stripCount = Ceil(uint32_t(std::max(h->width, 0)), tw) *
                        Ceil(uint32_t(std::max(h->length, 0)), tl);
        NewTables(h, h->stripCount);
    };
    // The compression is stored before it is checked, and a refusal sets only the result, so the
    // rest of the case still lays the header out.
    auto accept = [&](std::initializer_list<int32_t> list) {
        set(compression);
        if (std::find(list.begin(), list.end(), compression) == list.end()) result = -1;
    };
    switch (family) {
    case 768: case 5120: case 12544:
        set(compression);
        if (compression == 23 || compression == 24 || compression == 27) {
            // A tile size already in the header survives only if the compression stays the same
            // and both sides are even, nonzero and at most 2048. With 256 x 256 tiles, 24 to 24
            // keeps them, while 24 to 23 goes back to 512.
            bool keep = compression == oldCompression && h->tileWidth && h->tileLength &&
                        h->tileWidth % 2 == 0 && h->tileLength % 2 == 0 &&
                        h->tileWidth <= 2048 && h->tileLength <= 2048;
            uint32_t t = compression == 27 && Bits(h) > 1 ? 128 : 512;
            // Even a kept tile size gets a fresh count and zeroed tables, because the image size
            // may have changed.
            if (keep) tiles(h->tileWidth, h->tileLength);
            else tiles(t, t);
        } else if (compression == 21 || compression == 22 || compression == 26 || compression == 28) {
            // With the same compression a strip height of 1 to 128 lines is kept; 0, anything
            // above 128 or a new compression picks the height again.
            if (compression != oldCompression || h->tileLength > 128 || h->tileLength == 0) {
                const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
                // A positive setting in the file defaults wins over the built-in 16, 8 or 64
                // lines. At 64, an image of 1000 lines gets 16 strips.
                int32_t rows = f && f->tiffRowsPerStrip > 0 ? f->tiffRowsPerStrip
                             : compression == 26 ? 16 : compression == 28 ? 8 : 64;
                h->tileLength = uint32_t(rows);
            }
            h->tileWidth = uint32_t(std::max(h->width, 0));
            h->stripCount = Ceil(h->imageLength, h->tileLength);
            NewTables(h, h->stripCount);
        } else {
            static const int32_t ok[] = {3, 4, 11, 12, 13, 15, 16, 17, 20, 33, 51, 52, 53};
            if (std::find(std::begin(ok), std::end(ok), compression) != std::end(ok)) oneStrip();
            else {
                // An unlisted compression still leaves with tables of at least one entry, next to
                // the -1.
                NewTables(h, std::max<uint32_t>(h->stripCount, 1));
                result = -1;
            }
        }
        break;
    case 1024: case 6400: case 8960: case 16128: accept({4}); break;
    case 1536: case 7680: case 9472: accept({3}); break;
    case 2048: accept({6}); break;
    case 2304: case 3328:
        set(7);
        // These families always take compression 7, whatever was asked. A header with previewType
        // 1 becomes a single tile of the image's size, at least 1 x 1.
        if (h->previewType == 1) tiles(uint32_t(std::max(h->width, 1)), uint32_t(std::max(h->length, 1)));
        else tiles(1024, 1024);
        h->extraData = nullptr;
        h->extraSize = 0;
        break;
    case 3072:
        set(8);
        // Lines are padded to 16 bits. One-bit data of width 100 takes 2 * 7 = 14 bytes; deeper
        // data takes a byte per pixel rounded up to even, so width 101 gives 102.
        h->bytesPerLine = Bits(h) == 1 ? 2 * Ceil(uint32_t(std::max(h->width, 0)), 16)
                                       : 2 * Ceil(uint32_t(std::max(h->width, 0)), 2);
        break;
    case 3584: accept({17}); break;
    case 3840: case 6656: case 8704: case 12032: case 13056:
        set(24);
        tiles(512, 512);
        break;
    case 4096: accept({14}); break;
    case 4608: accept({15}); break;
    case 4864:
        accept({3, 29, 34, 40});
        if (compression == 40) { int32_t one = 1; memcpy(h->formatArea, &one, 4); }
        break;
    case 5376: {
        accept({18});
        // The bytes of a one-bit line, width 100 giving 13, go into the first four bytes of
        // formatArea. memcpy is used because that area is raw bytes without a type.
        int32_t w = int32_t(Ceil(uint32_t(std::max(h->width, 0)), 8));
        memcpy(h->formatArea, &w, 4);
        break;
    }
    case 5632: case 5888: case 6144: {
        accept({11, 19, 28});
        uint32_t rows = family == 5632 ? 1 : 8;
        // Family 5632 has one line per strip and the others 8, except that 5888 with compression
        // 11 puts the whole image into one strip.
        if (family == 5888 && compression == 11) rows = std::max<uint32_t>(h->imageLength, 1);
        h->tileLength = rows;
        h->tileWidth = uint32_t(std::max(h->width, 0));
        h->stripCount = Ceil(h->imageLength, rows);
        // For family 5632 the tables hold one entry more than stripCount: 100 lines give 100
        // strips and 101 entries. Code that walks the strips must go by stripCount.
        NewTables(h, h->stripCount + (family == 5632 ? 1 : 0));
        break;
    }
    case 6912: accept({25}); break;
    case 7168: accept({30}); break;
    case 7424:
        accept({31});
        h->tileWidth = 400;
        h->tileLength = 320;
        // The tile size is fixed here, and the count comes from the image extents, not width and
        // length: 1000 x 700 gives 3 * 3 = 9.
        h->stripCount = Ceil(h->imageWidth, 400) * Ceil(h->imageLength, 320);
        NewTables(h, h->stripCount);
        break;
    case 7936:
        accept({14});
        if (h->stripByteCounts) h->stripByteCounts[0] = 0;
        break;
    case 8192: accept({32}); break;
    case 8448: case 11520: accept({9}); break;
    case 9216: {
        accept({35, 54});
        int32_t q[3] = {128, 2, 1};
        if (compression == 54) q[0] = 18;
        // The three values start at byte 32 of formatArea and are written only for an accepted
        // compression; the bytes before them stay as they are.
        if (result == 0) memcpy(h->formatArea + 32, q, sizeof q);
        break;
    }
    case 9728: accept({3, 4, 11, 13, 15, 20}); break;
    case 10496: accept({3}); oneStrip(); break;
    case 11264: accept({11, 41}); oneStrip(); break;
    case 12288: accept({45}); oneStrip(); break;
    case 13312: accept({46}); break;
    case 13824: accept({4, 8, 11, 12, 15, 20, 42}); break;
    case 14336: accept({4}); oneStrip(); break;
    case 15104: accept({12, 53}); break;
    case 15360:
        set(33);
        // No strips are counted and the tables are left alone. RSL_AllocFileRast refuses a header
        // in this state, so stripCount must be set before a file store is made from it.
        h->stripCount = 0;
        h->tileWidth = uint32_t(std::max(h->width, 0));
        h->tileLength = uint32_t(std::max(h->length, 0));
        break;
    // This family is turned into 8448 with compression 9, so later lookups by format find 8448.
    // The local family keeps the old value for the checks below.
    case 17152: h->format = 8448 | 9; break;
    case 17408:
        set(11);
        h->stripCount = 0;
        h->tileWidth = uint32_t(std::max(h->width, 0));
        h->tileLength = uint32_t(std::max(h->length, 0));
        h->negative = 1;
        break;
    case 32768:
        set(compression);
        // Any compression is accepted here, but only 4, 11 and 15 get the one-strip layout; the
        // others keep the strips they came with.
        if (compression == 4 || compression == 11 || compression == 15) oneStrip();
        else if (compression == 35) {
            int32_t q[3] = {128, 2, 1};
            memcpy(h->formatArea + 32, q, sizeof q);
        }
        break;
    default: set(compression); result = -1; break;
    }
    // Outside the listed families a nonzero image extent overrides length and width. This comes
    // after the layout, so oneStrip and tiles have worked with the values the caller left.
    switch (family) {
    case 768: case 2304: case 3328: case 3584: case 3840: case 5120: case 6656: case 7424: break;
    default:
        if (h->imageLength && uint32_t(h->length) != h->imageLength) h->length = int32_t(h->imageLength);
        if (h->imageWidth && uint32_t(h->width) != h->imageWidth) h->width = int32_t(h->imageWidth);
    }
    // The header has already been changed when this limit strikes. Family 5632 reaches it soonest,
    // as each line is a strip: 16001 lines fail.
    if (h->stripCount > 16000) {
        ShowError(-1, 1495, VXLPARAM(h->stripCount), 16000, "helhdr");
        result = -1;
    }
    return result;
}

} // extern "C"

namespace {

// Where the image lies in drawing units goes with it into any family.
void CopyPlacement(const Header* s, Header* d) {
    memcpy(d->world, s->world, sizeof d->world);
    memcpy(d->matrix, s->matrix, sizeof d->matrix);
    d->matrixFlag = s->matrixFlag;
}

// sfam: the family the source had (HEL_NewHeader marks its header unknown first but keeps
// the TIFF directory between the two byte orders).
int32_t CopyHeader(Header* s, Header* d, int32_t family, int32_t sfam, int32_t origin) {
    ModeGuard guard;
    // Callers may pass a full format value; the compression bits are dropped before families are
    // compared.
    family &= 0xFF00;
    auto nomem = [&] {
        ShowError(-2405, 1273, 0, 0, "helhdr");
        return -2405;
    };
    // The members from format up to formatArea are copied as one block, pointers included. A new
    // member that owns memory in that range must be cleared and duplicated after each memcpy
    // below.
    const size_t common = offsetof(Header, formatArea) - offsetof(Header, format);
    const uint32_t n = std::max<uint32_t>(s->stripCount, 1);
    // Within one family the copy is complete, raw header and format area included. Copying a
    // header onto itself is then a plain success.
    if (family == sfam) {
        if (s != d) {
            size_t rs = std::max<size_t>(s->rawSize, 1);
            uint8_t* raw = static_cast<uint8_t*>(RMM_CallocName(1, rs, "helhdr", __LINE__));
            // The raw blocks are built before d is touched, so running out of memory here leaves d
            // whole.
            if (!raw) return nomem();
            if (s->rawHeader) memcpy(raw, s->rawHeader, std::min<size_t>(RMM_Size(s->rawHeader), rs));
            uint8_t* second = s->secondRaw ? Dup(s->secondRaw, RMM_Size(s->secondRaw)) : nullptr;
            if (s->secondRaw && !second) { RMM_Free(raw); return nomem(); }
            RMM_Free(d->rawHeader);
            RMM_Free(d->secondRaw);
            d->rawHeader = raw;
            d->secondRaw = second;
            d->rawSize = s->rawSize;
            d->dataOffset = s->dataOffset;
            FreeTables(d);
            SEL_CLOR_Free(d->colours);
            RMM_Free(d->text);
            RMM_Free(d->extraData);
            // This must come before the block copy, while d->format still tells which family d
            // had.
            if ((d->format & 0xFF00) == 32768 && d->pdfObjects) hel_DestroyPDFObjects(&d->pdfObjects);
            memcpy(&d->format, &s->format, common);
            memcpy(d->formatArea, s->formatArea, sizeof d->formatArea);
            CopyPlacement(s, d);
            // After the block copy these still point at s's memory. Clearing them first means that
            // a failed allocation below cannot leave d owning, and later freeing, the source's
            // blocks.
            d->stripOffsets = d->stripByteCounts = nullptr;
            d->colours = nullptr; d->text = nullptr; d->extraData = nullptr;
            d->stripOffsets = AllocTable(n);
            d->stripByteCounts = AllocTable(n);
            if (!d->stripOffsets || !d->stripByteCounts) return nomem();
            CopyTable(d->stripOffsets, s->stripOffsets, n);
            CopyTable(d->stripByteCounts, s->stripByteCounts, n);
            if (s->text && !(d->text = Dup(s->text, strlen(s->text) + 1))) return nomem();
            if (s->colours && !(d->colours = SEL_CLOR_Copy(s->colours))) return nomem();
            if (s->extraData && s->extraSize && !(d->extraData = Dup(static_cast<uint8_t*>(s->extraData), s->extraSize)))
                return nomem();
            // Unlike the other blocks this one is shared, not duplicated. hel_CopyPDFObjects is
            // called for the second holder, and each header later gives its pointer to
            // hel_DestroyPDFObjects.
            d->pdfObjects = s->pdfObjects;
            if (sfam == 32768 && d->pdfObjects) hel_CopyPDFObjects(d->pdfObjects);
        }
        return 0;
    }
    const HEL_FORMAT* f = hel_FindFormat(family);
    // An unregistered family gives 2402, a positive code, while the other failures are negative;
    // test the result against 0, not for its sign.
    if (!f) {
        ShowError(2402, 1492, 0, 0, "helhdr");
        return 2402;
    }
    // A new family starts from its registered default header. Without one, rawHeader is a single
    // zero byte and rawSize is 0.
    uint32_t rs = f->defaultHeader ? f->defaultHeader->size : 0;
    uint8_t* raw = static_cast<uint8_t*>(RMM_CallocName(1, std::max<uint32_t>(rs, 1), "helhdr", __LINE__));
    if (!raw) return nomem();
    if (rs) memcpy(raw, f->defaultHeader->bytes, rs);
    // This goes by origin and not sfam, because HEL_NewHeader passes 256 as sfam and the real
    // family would be lost.
    bool tiffPair = (origin == 768 && family == 5120) || (origin == 5120 && family == 768);
    uint8_t* second = nullptr;
    if (tiffPair && s->secondRaw) {
        // When s and d are the same header, the block freed further down is this source, so the
        // duplicate has to be made first.
        second = Dup(s->secondRaw, RMM_Size(s->secondRaw));
        if (!second) { RMM_Free(raw); return nomem(); }
    }
    // These families share one use of formatArea, so its contents carry over between them; for
    // other pairs it is zeroed. HEL_NewHeader passes 256 as the source family, so it always ends
    // with a zeroed area.
    auto cals = [](int32_t x) { return x == 1024 || x == 3840 || x == 8960 || x == 16128; };
    RMM_Free(d->rawHeader);
    RMM_Free(d->secondRaw);
    d->rawHeader = raw;
    d->secondRaw = second;
    d->rawSize = rs;
    // A header converted in place skips this and keeps its own tables, palette, text and
    // placement.
    if (s != d) {
        FreeTables(d);
        RMM_Free(d->text);
        d->text = nullptr;
        // The block copy takes the source's pointers: d keeps none of them, so nothing of the
        // source is freed or shared through d.
        SEL_CLOR* own = d->colours;
        RMM_Free(d->extraData);
        memcpy(&d->format, &s->format, common);
        CopyPlacement(s, d);
        d->colours = own;
        d->stripOffsets = d->stripByteCounts = nullptr;
        d->text = nullptr;
        d->extraData = nullptr;
        d->stripOffsets = AllocTable(n);
        d->stripByteCounts = AllocTable(n);
        if (!d->stripOffsets || !d->stripByteCounts) return nomem();
        CopyTable(d->stripOffsets, s->stripOffsets, n);
        CopyTable(d->stripByteCounts, s->stripByteCounts, n);
        if (s->text && !(d->text = Dup(s->text, strlen(s->text) + 1))) return nomem();
        SEL_CLOR* c = s->colours ? SEL_CLOR_Copy(s->colours) : nullptr;
        if (s->colours && !c) return nomem();
        // d's old palette goes only once the copy exists, so a failed copy leaves d with a palette
        // of its own.
        SEL_CLOR_Free(d->colours);
        d->colours = c;
        if (cals(sfam) && cals(family)) memcpy(d->formatArea, s->formatArea, sizeof d->formatArea);
    }
    if (!(cals(sfam) && cals(family))) memset(d->formatArea, 0, sizeof d->formatArea);
    RMM_Free(d->extraData);
    d->extraData = nullptr;
    d->extraSize = 0;
    // The source's compression comes along even if the new family does not take it: 768 | 4 copied
    // to 4864 gives 4868, and HEL_SetHeaderData would refuse 4 there. That call settles
    // compression and layout.
    d->format = family | (s->format & 0xFF);
    return 0;
}

} // namespace

extern "C" {

int32_t HEL_CopyHeader(Header* s, Header* d, int32_t family) {
    if (!s || !d) return -1;
    return CopyHeader(s, d, family, s->format & 0xFF00, s->format & 0xFF00);
}

int32_t HEL_NewHeader(Header* h, int32_t family) {
    if (!h) return -1;
    int32_t was = h->format & 0xFF00;
    // Marking the header as family 256 makes CopyHeader see a change of family even when the same
    // one is asked for, so the raw header is replaced by the default. Format 772 becomes 260
    // meanwhile, and stays so if the copy fails.
    h->format = 256 | (h->format & 0xFF);
    return CopyHeader(h, h, family, 256, was);
}

} // extern "C"
