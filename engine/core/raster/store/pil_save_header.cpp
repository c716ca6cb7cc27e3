// The raster save's header steps: the private copy of the header, padding the image for
// the format, the first header write and the rewrite once the data is in the file.
#include <algorithm>

#include "pil_save_internal.h"
#include "platform/imh_internal.h"
#include "raster/headers/hel_internal.h"
#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/trl.h"

namespace vx::pilsave {

// Seeking by 0 from the current place only reports it. The low word may look negative once the
// file passes 2 GB, so failure is read from the high word alone, and the low word goes through
// uint32_t to keep its sign from spreading.
int64_t Tell(OBJ_Object* f) {
    int32_t high = 0;
    int32_t low = FLR_Seek(f, 0, &high, FLR_SEEK_CUR);
    if (high < 0) return -1;
    return int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low));
}

// Succeeds only when the reported position equals the one asked for. Position 5000000000 goes out
// as high 1 and low 705032704.
bool SeekTo(OBJ_Object* f, int64_t pos) {
    if (pos < 0) return false;
    int32_t high = int32_t(pos >> 32);
    int32_t low = FLR_Seek(f, int32_t(uint32_t(pos)), &high, FLR_SEEK_SET);
    return high >= 0 && (int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low))) == pos;
}

// Moves the file to its end as well as reporting it; pil_RewriteHeader relies on that move for
// what is appended next.
int64_t EndOf(OBJ_Object* f) {
    int32_t high = 0;
    int32_t low = FLR_Seek(f, 0, &high, FLR_SEEK_END);
    if (high < 0) return -1;
    return int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low));
}

// Finds the entry with the smallest squared distance to white; ties keep the lowest index. Without
// a usable table of up to 8 bits the answer is 255.
int32_t WhiteIndex(const SEL_CLOR* c) {
    if (!c || c->bits > 8 || !c->entries) return 255;
    const int32_t n = std::clamp(c->coloursUsed, 1, 256);
    int32_t best = 0, bestDistance = 1 << 30;
    for (int32_t i = 0; i < n; ++i) {
        const SEL_CLOR_Entry& e = c->entries[i];
        const int32_t d = (255 - e.red) * (255 - e.red) + (255 - e.green) * (255 - e.green) +
                          (255 - e.blue) * (255 - e.blue);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

namespace {

[[maybe_unused]] constexpr const char* kModule = "pilshdr";

int32_t Bits(const Header* h) { return h->colours ? h->colours->bits : 1; }

// A multiple of 0 leaves the value alone, which avoids a division by zero when a header has no
// tile size. 1001 to a multiple of 32 gives 1024.
uint32_t RoundUp(uint32_t v, uint32_t m) { return m ? (v + m - 1) / m * m : v; }

// The preview decision of the TIFF-like families: bit 0x10 of Opt Mode and a preview size
// small enough beside the image.
bool WantPreview(const Header* h) {
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (!s || !(s->optMode & 0x10)) return false;
    // A configured size of 100 or less gives way to the screen's larger dimension.
    int32_t size = s->previewImageSize > 100 ? s->previewImageSize : SEL_SCRN_GetMaxDimen();
    const int32_t larger = std::max(h->width, h->length);
    if (larger <= 0) return false;
    // With size 1024 and a larger side of 8192 the ratio is 0.125, so a preview is wanted only if
    // previewBuild is above that.
    return double(size) / double(larger) < double(s->previewBuild);
}

int32_t Write(Header* h, OBJ_Object* f) {
    const int32_t family = h->format & 0xFF00;
    // The pyramid writer divides its resolutions by 16.
    const double xres = h->xres, yres = h->yres;
    if (family == 12544) {
        h->xres *= 16;
        h->yres *= 16;
    }
    const int32_t r = HEL_WriteHeader(h, f);
    // Put back even when the write fails. The header is written twice in a save, and 200 left at
    // 3200 would be scaled again the second time.
    h->xres = xres;
    h->yres = yres;
    return r == 0 ? 0 : -1;
}

} // namespace

} // namespace vx::pilsave

using namespace vx::pilsave;

// Returns a new header that the caller must destroy, or null with nothing left allocated.
OBJ_Object* pil_CreateHeader(OBJ_Object* header, int32_t family) {
    Header* s = HEL_Data(header);
    if (!s) return nullptr;
    OBJ_Object* o = HEL_AllocateHeader();
    Header* d = HEL_Data(o);
    if (!d || HEL_CopyHeader(s, d, family & 0xFF00) != 0) {
        if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
        return nullptr;
    }
    if (d->xres == 0) d->xres = 200;
    if (d->yres == 0) d->yres = 200;
    return o;
}

// Pads by opening a clip stage whose rectangle is larger than the image. It must run after the
// source is opened and before pil_SaveData, which sizes its stages from the updated lines and
// width. When nothing needs padding, no stage is added.
int32_t pil_ClipHeader(PipeLine* p, Header* h, int32_t* lines, int32_t* width, int32_t form) {
    if (!p || !h || !lines || !width) return -1;
    const int32_t family = h->format & 0xFF00, sub = h->format & 0xFF;
    uint32_t w = uint32_t(std::max(*width, 0)), l = uint32_t(std::max(*lines, 0));
    const int32_t bits = Bits(h);
    switch (family) {
    case 768: case 5120: case 3840: case 6656: case 7424: case 8704: case 12032: case 12544: case 13056:
        if (sub == 23 || sub == 24 || sub == 27 || sub == 31) {
            w = RoundUp(w, h->tileWidth);
            l = RoundUp(l, h->tileLength);
        }
        break;
    case 2304: case 3328: w = RoundUp(w, 32); l = RoundUp(l, 2); break;
    case 3584: w = RoundUp(w, 16); break;
    case 4864: if (sub == 34) w = RoundUp(w, 16); break;
    // Both roundings give lines of whole 4-byte groups: 32 one-bit pixels, or 4 pixels of a byte
    // each. Deeper images pass unchanged because pil_SaveData pads their three-byte pixels itself.
    case 8448: w = bits == 1 ? RoundUp(w, 32) : bits <= 8 ? RoundUp(w, 4) : w; break;
    case 9472: w = RoundUp(w, 8); break;
    case 11264: w = bits == 1 ? RoundUp(w, 16) : bits <= 8 ? RoundUp(w, 2) : w; break;
    default: break;
    }
    if (w == uint32_t(*width) && l == uint32_t(*lines)) return 0;
    if (w > 0x7FFFFFFFu || l > 0x7FFFFFFFu) return -1;
    // The bounds are inclusive, hence the minus one.
    RSL_Rect rect{0, int32_t(w) - 1, 0, int32_t(l) - 1};
    int32_t outLines = 0, outWidth = 0, r;
    if (form == TRL_TBL) r = TRL_OpenClip(p, &rect, *lines, *width, &outLines, &outWidth);
    else r = TRL_OpenClip8Bit(p, &rect, *lines, *width, &outLines, &outWidth, form == TRL_8BIT ? WhiteIndex(h->colours) : 255);
    if (r != 0) return r;
    *lines = int32_t(l);
    *width = int32_t(w);
    h->length = int32_t(l);
    h->width = int32_t(w);
    // The file keeps the page's own size beside its padded lines; only this layout has none.
    if (family == 4864 && sub == 34) {
        h->imageLength = l;
        h->imageWidth = w;
    }
    // The layout was computed for the unpadded size, so it is worked out again.
    return HEL_SetHeaderData(h, sub) == 0 ? 0 : -1;
}

int32_t pil_SaveHeader(Header* h, OBJ_Object* f, int64_t headerPosition) {
    if (!h || !f) return -1;
    if (SEL_CLOR* c = h->colours; c && c->entries && (c->greyKind == 1 || c->greyKind == 2)) {
        // At least 2 entries, so the ramp's divisor n - 1 is never zero. With 16 entries, index 5
        // becomes 85, or 170 when greyKind is 2.
        const int32_t n = std::clamp(c->coloursUsed, 2, 256);
        for (int32_t i = 0; i < n; ++i) {
            int32_t v = i * 255 / (n - 1);
            if (c->greyKind == 2) v = 255 - v;
            c->entries[i].red = c->entries[i].green = c->entries[i].blue = uint8_t(v);
        }
    }
    const int32_t family = h->format & 0xFF00;
    const bool vidar = family == 5632 || family == 5888 || family == 6144;
    // These families get the first 128 bytes of the source's raw header unchanged; without one,
    // nothing is written and the data starts at headerPosition.
    if (vidar && h->rawHeader && h->rawSize >= 128) {
        if (FLR_Write(f, h->rawHeader, 128) != 128) return -1;
    }
    if (!vidar && family != 2304 && family != 3328) {
        if (TiffFamily(family)) {
            HEL_TiffArea a;
            memcpy(&a, h->formatArea, sizeof a);
            // The directory is located relative to a.base, so a header written at its own base
            // gets 0.
            a.dirOffset = headerPosition - a.base;
            memcpy(h->formatArea, &a, sizeof a);
        }
        if (Write(h, f) != 0) return -1;
    }
    const int64_t after = Tell(f);
    if (after < headerPosition || after - headerPosition > 0xFFFFFFFFll) return -1;
    // Holds the header's length, not a file position; pil_iSaveRast reads it back as dataStart.
    if (h->stripOffsets) h->stripOffsets[0] = uint32_t(after - headerPosition);
    return 0;
}

// Call once the pipeline is closed, since strip lengths are measured from the file's end. It also
// settles previewType, which pil_iSaveRast tests next. The rewrite argument matters only to family
// 3072 and the default case.
int32_t pil_RewriteHeader(Header* h, OBJ_Object* f, int64_t headerPosition, int64_t dataStart, int32_t rewrite) {
    if (!h || !f) return -1;
    const int32_t family = h->format & 0xFF00;
    const int64_t end = EndOf(f);
    if (end < headerPosition) return -1;
    const uint32_t n = h->stripCount ? h->stripCount : 1;
    // Offsets of classic headers are 32-bit: data past 4 GB cannot be described.
    auto addStart = [&](int64_t start) {
        for (uint32_t i = 0; i < n; ++i) {
            const int64_t v = int64_t(h->stripOffsets[i]) + start;
            if (v < 0 || v > 0xFFFFFFFFll) return false;
            h->stripOffsets[i] = uint32_t(v);
        }
        return true;
    };
    // Returns to the end afterwards, so a preview written next follows the data instead of
    // overwriting it.
    auto again = [&] {
        if (!SeekTo(f, headerPosition)) return -1;
        const int32_t r = Write(h, f);
        EndOf(f);
        return r;
    };
    // Can only withdraw a preview: a 0 set by the caller stays 0.
    auto previewDecision = [&] {
        if (h->previewType == 1) {
            h->previewType = 0;
            if (WantPreview(h)) h->previewType = 1;
        }
    };
    switch (family) {
    case 768: case 5120: case 12544: case 14336: {
        HEL_TiffArea a;
        memcpy(&a, h->formatArea, sizeof a);
        // A lone strip runs from dataBegin to the file's end: base 0, dataBegin 8 and end 10000
        // give 9992 bytes. Several strips already have counts, and their offsets only need the
        // start added.
        if (n == 1) {
            const int64_t count = end - a.base - a.dataBegin;
            if (a.dataBegin < 0 || a.dataBegin > 0xFFFFFFFFll || count < 0 || count > 0xFFFFFFFFll) return -1;
            h->stripOffsets[0] = uint32_t(a.dataBegin);
            h->stripByteCounts[0] = uint32_t(count);
        } else if (!addStart(a.dataBegin)) {
            return -1;
        }
        if (family == 12544) {
            const bool was = h->previewType == 1;
            h->previewType = was && (h->format & 0xFF) == 24 && std::max(h->width, h->length) > 1025 ? 1 : 0;
        } else {
            previewDecision();
        }
        if (family == 14336) return again();
        a.dirOffset = headerPosition - a.base;
        memcpy(h->formatArea, &a, sizeof a);
        return again();
    }
    case 2304: {
        const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        // Area in square inches: 8000 by 8000 pixels at 200 per inch is 40 by 40, or 1600. A
        // resolution of zero leaves only the pixel count to decide.
        const double inches = h->xres > 0 && h->yres > 0 ? double(h->width) / h->xres * double(h->length) / h->yres : 0;
        const bool big = double(h->width) * double(h->length) > 40960000.0 || inches > 400;
        h->previewType = s && (s->optMode & 0x10) && big ? 1 : 0;
        return 0;
    }
    case 3072: {
        const SEL_CLOR* c = h->colours;
        if (c && c->bits == 8 && c->coloursUsed >= 3 && c->entries) {
            // One marker byte and 256 triples make 769 bytes; entries beyond coloursUsed stay
            // zero. This must be appended before any header rewrite, while the file stands at its
            // end.
            uint8_t pal[769] = {12};
            for (int32_t i = 0; i < std::min(c->coloursUsed, 256); ++i) {
                pal[1 + 3 * i] = c->entries[i].red;
                pal[2 + 3 * i] = c->entries[i].green;
                pal[3 + 3 * i] = c->entries[i].blue;
            }
            if (FLR_Write(f, pal, 769) != 769) return -1;
        }
        h->previewType = 0;
        return rewrite ? again() : 0;
    }
    case 3584: case 4864: case 6400: case 7936: case 8448: case 9472: case 9728: {
        // stripOffsets[0] still holds the header length from pil_SaveHeader, so what remains is
        // the data.
        const int64_t count = end - headerPosition - int64_t(h->stripOffsets[0]);
        if (count < 0 || count > 0xFFFFFFFFll) return -1;
        h->stripByteCounts[0] = uint32_t(count);
        h->previewType = 0;
        return again();
    }
    case 3840: case 6656: case 8704:
        h->previewType = 0;
        return again();
    case 12032: {
        previewDecision();
        // The preview's header goes after the main image: its size is the preview's place.
        int64_t size = 0;
        if (h->previewType == 1) {
            // Two strips of 1000 and 500 bytes give 128 + 8 + 1500 = 1636. The value must be in
            // formatArea before the header is rewritten.
            size = 128 + 4 * int64_t(n);
            for (uint32_t i = 0; i < n; ++i) size += h->stripByteCounts[i];
            if (size > 0x7FFFFFFF) return -1;
        }
        const int32_t word = int32_t(size);
        memcpy(h->formatArea, &word, 4);
        return again();
    }
    case 15104: {
        int64_t start = 0;
        memcpy(&start, h->formatArea, sizeof start);
        const int64_t count = end - headerPosition - start;
        if (start < 0 || start > 0xFFFFFFFFll || count < 0 || count > 0xFFFFFFFFll) return -1;
        h->stripOffsets[0] = uint32_t(start);
        h->stripByteCounts[0] = uint32_t(count);
        previewDecision();
        h->previewType = 0;
        return again();
    }
    case 13056:
        if (n > 1 && !addStart(dataStart)) return -1;
        // A preview is possible even for a rendered page, because pil_iSaveRast keeps a store of
        // the written image for this family.
        h->previewType = 1;
        return again();
    case 32768:
        return hel_ReWritePDF(h, f, headerPosition) == 0 ? 0 : -1;
    default:
        h->previewType = 0;
        return rewrite ? again() : 0;
    }
}
