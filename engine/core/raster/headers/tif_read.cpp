// TIFF readers: the first directory into a raster header, further directories as pages
// and previews, and the page counter.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "tif_internal.h"
#include "vx/cfg.h"
#include "vx/stubs.h"

namespace vx::tif {

namespace {

// Builds raster headers from the directories of a TIFF file, and counts its pages without building
// any. ReadHeader loads the first directory with ReadDir, keeps its copy in the header and lets
// InterpretDirectory fill the fields; it then follows the next links, hanging further pages on a
// linked list and reduced images on the page before them as previews. Each page is interpreted
// with its predecessor at hand, which supplies some missing values. Byte order is a parameter, so
// the LSB and MSB entry points at the end share all this code, and they are handed to the format
// registry with their writers.
constexpr const char* kModule = "tifread";
// Caps the directories followed, not the pages found; skipped directories count towards it too.
constexpr uint32_t kMaxDirs = 4096;

// Lookup view over a directory copy. It holds a reference, so the Dir must outlive it.
struct Tags {
    const Dir& d;
    bool get(uint16_t tag, Entry* e) const {
        return FindTag(d.copy.data(), d.copy.size(), tag, e) != nullptr;
    }
    bool has(uint16_t tag) const { return get(tag, nullptr); }
    // def covers a missing tag as well as an index past the entry's count.
    uint32_t val(uint16_t tag, uint32_t def, uint32_t i = 0) const {
        Entry e;
        return get(tag, &e) ? Value(d.copy.data(), d.copy.size(), e, i, def) : def;
    }
};

// Rounds up: 1000 lines in strips of 300 give 4. A zero divisor gives 0 instead of a fault.
uint64_t Ceil(uint64_t a, uint64_t b) { return b ? (a + b - 1) / b : 0; }

// Shows the error and returns -1. Plain returns of -1 elsewhere fail without a message from here.
int32_t Refuse(int32_t id, VXLPARAM a = 0) {
    hel::ShowError(-1, id, a, 0, kModule);
    return -1;
}

// Allocates both tables before freeing the old ones, so on failure the header keeps its previous
// pair. The header owns the new tables.
bool SetTables(Header* h, const std::vector<uint32_t>& off, const std::vector<uint32_t>* cnt,
               uint32_t n) {
    uint32_t* o = hel::AllocTable(n);
    uint32_t* c = hel::AllocTable(n);
    if (!o || !c) {
        RMM_Free(o);
        RMM_Free(c);
        return false;
    }
    for (uint32_t i = 0; i < n && i < off.size(); ++i) o[i] = off[i];
    if (cnt)
        for (uint32_t i = 0; i < n && i < cnt->size(); ++i) c[i] = (*cnt)[i];
    RMM_Free(h->stripOffsets);
    RMM_Free(h->stripByteCounts);
    h->stripOffsets = o;
    h->stripByteCounts = c;
    h->stripCount = n;
    return true;
}

} // namespace

// Fields are stored as they are worked out, so after a failure h is partly changed and must not be
// used as a page. The caller sets the high byte of h->format beforehand; only the low byte is
// chosen here. The order matters: compression, colours and size must be known before the layout
// and the length checks at the end.
int32_t InterpretDirectory(Header* h, Dir& d, const Header* prev, int64_t fileSize,
                           OBJ_Object* file, int64_t base, OBJ_Object* hobj) {
    int64_t afterJpeg = -1;   // where the strip data begins behind an old-style JPEG header
    Tags t{d};
    // Working copy of the format area. It has to go back through SetArea before each successful
    // return.
    HEL_TiffArea a = Area(h);
    // Planar data is not read here: any configuration but chunky is refused.
    if (t.has(284) && t.val(284, 1) != 1) return Refuse(1500);
    Entry e;
    if (t.get(32932, &e)) {
        a.annotFlag = 1;
        // When the data did not fit in the entry, ReadDir has replaced this value by a place in
        // the directory copy, so it is not a file position.
        a.annotOffset = e.value;
        a.annotLength = e.count;
    }
    const bool lsb = t.val(266, 1) == 2;
    a.lsbBits = lsb;
    // A missing photometric tag reads as 0 below, so its presence is kept apart from its value.
    const bool hasPhoto = t.has(262);
    const uint32_t photo = t.val(262, 0);
    // Bits and colours. The loader reads samples of at most 8 bits, and an extra sample only
    // behind 8-bit red, green and blue, where it is skipped: anything else would show noise.
    int32_t bits = 1;
    uint64_t colours = 2;
    bool rgbExtra = false;
    const uint32_t samples = t.val(277, 1);
    // One width per sample: 8, 8, 8 adds up to 24 bits per pixel. Four widths of 8 make 32, but
    // the colour count stays capped at 2^24.
    if (t.get(258, &e) && e.count > 1) {
        uint32_t sum = 0, wide = 0, eights = 0;
        for (uint32_t i = 0; i < e.count && i < 8; ++i) {
            const uint32_t v = Value(d.copy.data(), d.copy.size(), e, i);
            sum += v;
            if (v > 8) ++wide;
            if (v == 8) ++eights;
        }
        if (sum == 0 || sum > 32 || wide || samples > e.count) return Refuse(1500);
        if (photo == 2 && e.count >= 4) {
            if (e.count > 4 || eights != 4) return Refuse(1500);
            rgbExtra = true;
        }
        // Grey and palette images are accepted with a single sample width only.
        if ((photo == 0 || photo == 1 || photo == 3) && hasPhoto) return Refuse(1500);
        if (photo == 5 && (e.count != 4 || eights != 4)) return Refuse(1500);
        bits = int32_t(sum);
        colours = std::min<uint64_t>(uint64_t(1) << sum, uint64_t(1) << 24);
    } else if (t.has(258)) {
        uint32_t b = t.val(258, 1);
        if (b == 0 || b > 32) return Refuse(1500);
        if (b > 8 && b != 24 && b != 32) return Refuse(1500);
        // One width given for several samples holds for each of them.
        if (samples > 1 && b > 1 && t.val(259, 1) != 6) {
            const bool cmykPixels = photo == 5 && samples == 4;
            if (b != 8 || !(cmykPixels || (photo == 2 && (samples == 3 || samples == 4)))) return Refuse(1500);
            rgbExtra = samples == 4;
            b *= samples;
        }
        if (b > 1) {
            bits = int32_t(b);
            colours = std::min<uint64_t>(uint64_t(1) << b, uint64_t(1) << 24);
        }
    }
    if (rgbExtra) {
        // Skipped per pixel by the raw and LZW reads only.
        const uint32_t c = t.val(259, 1);
        if (c != 1 && c != 5) return Refuse(1500);
    }
    a.cmyk = photo == 5;
    // Separated pixels are read only as four 8-bit inks, raw or LZW; other inks or codings
    // would come out as noise.
    if (a.cmyk && (bits != 32 || (t.val(259, 1) != 1 && t.val(259, 1) != 5))) return Refuse(1500);
    const bool hasComp = t.has(259);
    const uint32_t comp = t.val(259, 1);
    // Without a photometric tag a later page takes the polarity of the page before it. Compression
    // 2 is always stored as not negative.
    if (hasPhoto)
        h->negative = (photo == 1 || (photo == 2 && bits == 1)) && comp != 2 ? 1 : 0;
    else
        h->negative = prev ? prev->negative : 0;
    // Sub-format.
    const uint32_t nOff = uint32_t(d.offsets.size());
    const bool tiled = t.has(323) || t.has(322);
    // One strip or one tile gets the plain code; the strip and tile codes are for two or more.
    auto stripsMany = [&] { return !tiled && nOff > 1; };
    auto tilesMany = [&] { return tiled && nOff > 1; };
    int32_t sub;
    // A later page without a compression tag inherits the coding of the page before it; on the
    // first page the default is 1, uncompressed.
    if (!hasComp && prev) {
        sub = prev->format & 0xFF;
    } else {
        switch (comp) {
        case 1:
            if (photo == 5) sub = stripsMany() ? 69 : tilesMany() ? 70 : lsb ? 68 : 67;
            else sub = stripsMany() ? 28 : tilesMany() ? 27 : lsb ? 13 : 11;
            break;
        case 2: sub = lsb ? 51 : 16; break;
        case 3: {
            // Bit 0 of the T4 options selects two-dimensional coding.
            bool twoD = t.val(292, 0) & 1;
            sub = lsb ? (twoD ? 37 : 20) : (twoD ? 36 : 15);
            break;
        }
        case 4:
            sub = stripsMany() ? (lsb ? 21 : 22) : tilesMany() ? (lsb ? 23 : 24) : (lsb ? 3 : 4);
            break;
        case 5:
            // Four-ink LZW comes first, then tiles whose width differs from the image width, then
            // ordinary LZW.
            sub = photo == 5 ? 66 : (t.has(322) && t.val(322, 0) != t.val(256, 0)) ? 76 : 33;
            if (t.val(317, 1) == 2) a.predictor = 1;
            break;
        case 6:
            // Old-style JPEG needs its interchange format to be read at all.
            if (!t.has(513)) return Refuse(1500);
            {
                // A usable first strip offset means the directory itself locates the image data;
                // otherwise the JPEG stream is the starting point.
                const bool preRead = !d.offsets.empty() && d.offsets[0];
                a.jpegOffset = preRead ? d.offsets[0] : t.val(513, 0);
                const uint32_t at = t.val(513, 0);
                // The JPEG reader takes a 16-bit size, so the length is cut to 16 bits; 4096 is
                // used when the directory gives none. It is then limited to what the file still
                // holds.
                uint32_t len = t.has(514) ? (t.val(514, 0) & 0xFFFF) : 4096;
                if (int64_t(at) >= fileSize - base) return Refuse(1500);
                len = uint32_t(std::min<int64_t>(len, fileSize - base - at));
                if (len == 0 || !file || !SeekTo(file, base + at)) return Refuse(1500);
                if (hobj) {
                    std::vector<uint8_t> jpeg(len);
                    uint16_t size = uint16_t(len);
                    // The JPEG reader works on the same header through hobj. The format area is
                    // stored before the call and fetched again after it, so neither side
                    // overwrites the other's fields.
                    SetArea(h, a);
                    int32_t rc = hel_JFIFHeaderRead(hobj, file, jpeg.data(), &size);
                    if (rc != 0) return rc < 0 ? rc : -1;
                    a = Area(h);
                }
                // The early return below skips the common assignment further down, so the format
                // is set here as well.
                h->format = (h->format & 0xFF00) | 35;
                // The data starts where the JPEG reader stopped, but never before the JPEG header
                // itself. The result is made relative to base, like the strip offsets.
                int64_t pos = Tell(file);
                if (pos < base + at) pos = base + at;
                pos -= base;
                if (t.has(preRead ? 514 : 273)) {
                    afterJpeg = pos;
                } else {
                    // The JPEG header told everything: the data follows it.
                    if (h->width <= 0 || h->length <= 0) return Refuse(1500);
                    std::vector<uint32_t> one{uint32_t(pos)};
                    std::vector<uint32_t> cnt{uint32_t(std::min<int64_t>(fileSize - base - pos, 0xFFFFFFFFu))};
                    if (!SetTables(h, one, &cnt, 1)) return -1;
                    SetArea(h, a);
                    return 0;
                }
            }
            sub = 35;
            break;
        case 32773: sub = lsb ? 38 : 12; break;
        case 34671: sub = 52; break;
        default: return Refuse(1500);
        }
    }
    // Keeps the family and sets the coding: 768 with sub 15 gives 783.
    h->format = (h->format & 0xFF00) | sub;
    // Size.
    if (!t.get(257, &e)) return -1;
    uint32_t il = t.val(257, 0);
    if (il == 0 || il > 0x7FFFFFFFu) return Refuse(1487);
    if (!t.get(256, &e)) return -1;
    uint32_t iw = t.val(256, 0);
    if (iw == 0 || iw > 0x7FFFFFFFu) return Refuse(1488);
    h->imageLength = il;
    h->imageWidth = iw;
    // Resolution.
    double xr = 0, yr = 0;
    if (!t.get(282, &e) || !Rational(d.copy.data(), d.copy.size(), e, &xr)) xr = prev ? prev->xres : 0;
    if (!t.get(283, &e) || !Rational(d.copy.data(), d.copy.size(), e, &yr)) yr = prev ? prev->yres : 0;
    // Written as a negated range test so that NaN counts as bad too.
    auto bad = [](double v) { return !(v >= 10 && v <= 32768); };
    // One usable axis serves for both: a missing x with y = 300 gives 300 by 300. With neither
    // usable, 200 is assumed.
    if (bad(xr) && bad(yr)) xr = yr = 200;
    else if (bad(xr)) xr = yr;
    else if (bad(yr)) yr = xr;
    // Unit 3 is the centimetre: 118 per centimetre is 299.72 per inch and is stored as 299.
    if (t.val(296, 2) == 3) {
        xr = std::trunc(xr * 2.54);
        yr = std::trunc(yr * 2.54);
    }
    h->xres = xr;
    h->yres = yr;
    // Colour table.
    SEL_CLOR* map = nullptr;
    if (colours > 2) {
        if (photo == 3 && t.get(320, &e)) {
            // The tag holds all reds, then all greens, then all blues, with 16 bits each, of which
            // the high byte is kept. With 48 values, entry 1 takes values 1, 17 and 33. The
            // distance between the runs stays count / 3 even when n is capped at 256.
            uint32_t n = std::min<uint32_t>(e.count / 3, 256);
            map = SEL_CLOR_Alloc(256);
            if (!map) return -1;
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t r = Value(d.copy.data(), d.copy.size(), e, i);
                uint32_t g = Value(d.copy.data(), d.copy.size(), e, i + e.count / 3);
                uint32_t b = Value(d.copy.data(), d.copy.size(), e, i + 2 * (e.count / 3));
                map->entries[i] = SEL_CLOR_Entry{uint8_t(b >> 8), uint8_t(g >> 8), uint8_t(r >> 8), 0};
            }
            map->coloursUsed = int32_t(n);
            map->greyKind = 0;
        } else if (bits == 8) {
            map = SEL_CLOR_Alloc(256);
            if (!map) return -1;
            // The ramp fills as many entries as the map uses: set the count first.
            map->coloursUsed = 256;
            map->greyKind = 1;
            SEL_CLOR_SetDefault(map, SEL_CLOR_DEFAULT_GREY);
            // Photometric 0 means that zero is white, so the ramp runs downwards and sample 0
            // becomes 255.
            if (photo == 0) {
                for (int i = 0; i < 256; ++i) {
                    uint8_t v = uint8_t(255 - i);
                    map->entries[i] = SEL_CLOR_Entry{v, v, v, 0};
                }
                map->greyKind = 2;
            } else {
                map->greyKind = 1;
            }
            map->coloursUsed = 256;
        } else if (bits > 8) {
            map = SEL_CLOR_Alloc(int32_t(colours));
            if (!map) return -1;
            map->coloursUsed = int32_t(colours);
        } else {
            map = SEL_CLOR_Alloc(int32_t(colours));
            if (!map) return -1;
            // Two to seven bits get an even ramp over their own colour count, 16 steps for 4 bits,
            // starting at white for photometric 0 and at black otherwise.
            if (photo == 0) SEL_CLOR_SetContinuosColours(map, 0xFFFFFF, 0, 1);
            else SEL_CLOR_SetContinuosColours(map, 0, 0xFFFFFF, 1);
            map->coloursUsed = int32_t(colours);
        }
        // A palette of fewer than 8 bits keeps its file depth: the loader widens those
        // samples to bytes, and reading them as bytes would fold two lines into one.
        map->bits = rgbExtra || a.cmyk ? 32 : bits >= 24 ? 24 : bits;
    }
    // A bilevel palette keeps its two colours, and the lighter one is the white bit:
    // dropping it would show a palette of black on 1 as a negative.
    if (colours == 2 && photo == 3 && t.get(320, &e) && e.count >= 6) {
        const uint32_t third = e.count / 3;
        map = SEL_CLOR_Alloc(2);
        if (!map) return -1;
        int32_t light[2];
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t r = Value(d.copy.data(), d.copy.size(), e, i) >> 8;
            const uint32_t g = Value(d.copy.data(), d.copy.size(), e, i + third) >> 8;
            const uint32_t b = Value(d.copy.data(), d.copy.size(), e, i + 2 * third) >> 8;
            map->entries[i] = SEL_CLOR_Entry{uint8_t(b), uint8_t(g), uint8_t(r), 0};
            // The weights add up to 100, so white scores 25500 and black 0. Only the comparison
            // matters, and equal entries count as not negative.
            light[i] = int32_t(r * 30 + g * 59 + b * 11);
        }
        map->coloursUsed = 2;
        map->greyKind = 0;
        map->bits = 1;
        h->negative = light[1] > light[0] ? 1 : 0;
    }
    // The header takes over the new table. No return lies between a successful allocation and this
    // point, so the table cannot leak.
    if (map) {
        SEL_CLOR_Free(h->colours);
        h->colours = map;
    } else if (h->colours) {
        h->colours->bits = 1;
    }
    // Orientation.
    static const int32_t rot[9] = {0, 0, 0, 180, 180, 270, 270, 90, 90};
    static const int32_t mir[9] = {0, 0, 1, 0, 1, 1, 0, 1, 0};
    uint32_t o = t.val(274, 1);
    if (o > 8) o = 1;
    h->rotation = rot[o];
    h->mirror = mir[o];
    // Layout.
    uint64_t lines = il, ppl = iw;
    if (t.has(323)) {
        uint32_t tl = t.val(323, 0), tw = t.has(322) ? t.val(322, 0) : iw;
        if (tl == 0 || tw == 0) return -1;
        // Sizes are padded to whole tiles: 1000 lines by 1500 pixels in 512-pixel tiles become
        // 1024 by 1536 and need 2 * 3 = 6 offsets. Fewer offsets than that fail the directory.
        lines = Ceil(il, tl) * tl;
        ppl = Ceil(iw, tw) * tw;
        h->tileLength = tl;
        h->tileWidth = tw;
        if (!d.hasOffsets || d.offsets.empty()) return -1;
        uint32_t n = uint32_t(d.offsets.size());
        uint64_t need = Ceil(il, tl) * Ceil(iw, tw);
        if (need > n) return -1;
        std::vector<uint32_t> cnt = d.counts;
        // A lone tile may lack its byte count; it is recorded as 0.
        if (n == 1 && (!d.hasCounts || d.counts.empty())) cnt.assign(1, 0);
        if (!SetTables(h, d.offsets, &cnt, n)) return -1;
    } else {
        uint32_t rows = t.val(278, 0);
        // A missing, zero or oversized row count means that one strip holds the whole image.
        if (rows == 0 || rows == 0xFFFFFFFFu || rows > il) rows = il;
        lines = Ceil(il, rows) * rows;
        h->tileLength = rows;
        h->tileWidth = iw;
        if (!d.hasOffsets || d.offsets.empty()) return -1;
        // Surplus offsets are dropped. Unlike tiles, too few strips are accepted, and the table is
        // simply shorter.
        uint32_t n = uint32_t(std::min<uint64_t>(Ceil(lines, rows), d.offsets.size()));
        std::vector<uint32_t> cnt;
        if (d.hasCounts) {
            cnt = d.counts;
        } else if (n > 1) {
            cnt.resize(n);
            for (uint32_t i = 0; i + 1 < n; ++i) {
                if (d.offsets[i + 1] < d.offsets[i]) return -1;
                cnt[i] = d.offsets[i + 1] - d.offsets[i];
            }
            if (int64_t(d.offsets[n - 1]) >= fileSize) return -1;
            cnt[n - 1] = uint32_t(fileSize - d.offsets[n - 1]);
        }
        if (!SetTables(h, d.offsets, &cnt, n)) return -1;
    }
    // il and iw were checked before, but padding to whole strips or tiles can still push them past
    // the signed 32-bit range.
    if (lines > 0x7FFFFFFF || ppl > 0x7FFFFFFF) return Refuse(lines > 0x7FFFFFFF ? 1487 : 1488);
    h->length = int32_t(lines);
    h->width = int32_t(ppl);
    h->bytesPerLine = bits == 24 ? uint32_t(std::min<uint64_t>(ppl * 3, 0xFFFFFFFFu)) : 0;
    // Description, page number, subfile.
    RMM_Free(h->text);
    // Cleared at once so that a page without a description does not keep a freed pointer.
    h->text = nullptr;
    if (t.get(270, &e) && e.type == 2 && e.count) {
        std::string s;
        for (uint32_t i = 0; i < e.count; ++i) {
            uint32_t c = Value(d.copy.data(), d.copy.size(), e, i);
            // The text ends at the first zero byte, whatever the count says. If the allocation
            // below fails, the page is kept without text.
            if (!c) break;
            s.push_back(char(c));
        }
        h->text = static_cast<char*>(RMM_CallocName(1, s.size() + 1, kModule, __LINE__));
        if (h->text) memcpy(h->text, s.c_str(), s.size() + 1);
    }
    if (t.has(297)) h->pageNumber = int32_t(t.val(297, 0));
    // Bit 2 of the subfile type marks a transparency mask, which is not a page.
    if (t.val(254, 0) & 4) return -1;
    // Uncompressed strips shorter than their rows.
    if (sub == 11 || sub == 13 || sub == 27 || sub == 28) {
        uint64_t full = uint64_t(h->tileWidth) * uint64_t(bits) * h->tileLength / 8;
        // A single short strip is not refused: its count is raised to whole padded rows times
        // lines, and the change is logged. A count of 0 is left alone.
        if (h->stripCount == 1) {
            uint32_t c = h->stripByteCounts[0];
            if (c && c < full) {
                uint64_t want = (uint64_t(bits) * ppl + 7) / 8 * lines;
                hel::Log(34057, VXLPARAM(full), VXLPARAM(c), kModule);
                h->stripByteCounts[0] = uint32_t(std::min<uint64_t>(want, 0xFFFFFFFFu));
            }
        } else {
            // Number of tiles in one row, or 1 for strips. Only the bottom row may be short: of
            // six tiles, three across, tiles 0 to 2 must be full.
            uint64_t lastRow = Ceil(ppl, h->tileWidth);
            for (uint32_t i = 0; i + 1 < h->stripCount; ++i)
                if (h->stripByteCounts[i] < full && i + lastRow < h->stripCount) return -1;
        }
    }
    if (afterJpeg >= 0 && h->stripCount > 0) {
        // The first strip starts behind the JPEG header and keeps its end.
        const int64_t end = int64_t(h->stripOffsets[0]) + h->stripByteCounts[0];
        // An offset of 100 with 5000 bytes ends at 5100; if the JPEG header ends at 700, the strip
        // becomes 700 with 4400 bytes.
        if (afterJpeg > end) return Refuse(1500);
        h->stripOffsets[0] = uint32_t(afterJpeg);
        h->stripByteCounts[0] = uint32_t(end - afterJpeg);
    }
    SetArea(h, a);
    return 0;
}

namespace {

// Gives the header its own copy of the directory. The new block is allocated before the old one is
// freed, so a failure changes nothing.
bool AttachDir(Header* h, const Dir& d) {
    uint8_t* c = static_cast<uint8_t*>(RMM_AllocName(1, d.copy.size(), kModule, __LINE__));
    if (!c) return false;
    memcpy(c, d.copy.data(), d.copy.size());
    RMM_Free(h->secondRaw);
    h->secondRaw = c;
    return true;
}

int32_t OptMode() {
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return s ? s->optMode : 0;
}

} // namespace

// Reads at the current position, which becomes the base for the offsets in the file, so a TIFF
// need not start at byte 0. Only a failure in the first directory fails the read; trouble in later
// ones costs pages or previews at most.
int32_t ReadHeader(OBJ_Object* hobj, OBJ_Object* file, uint8_t* raw, uint16_t* size, bool msb) {
    Header* h = HEL_Data(hobj);
    if (!h || !file || !raw) return -1;
    hel::ModeGuard guard;
    if (size) *size = 8;
    int64_t base = Tell(file);
    int64_t fileSize = FileSize(file);
    if (base < 0 || fileSize < base + 8) return -1;
    if (FLR_Read(file, raw, 8) != 8) return -1;
    uint32_t first = msb ? FLR_FromM32(raw + 4) : FLR_FromI32(raw + 4);
    int32_t family = h->format & 0xFF00;
    // Families 0 and 256 are replaced by the plain TIFF family for the byte order; another family
    // is kept and passed on to each page.
    if (family == 0 || family == 256) family = msb ? 5120 : 768;
    Dir d;
    if (ReadDir(file, msb, base, first, fileSize, &d) != 0) return -1;
    if (d.badType) {
        if (!msb) hel::ShowError(-1, 1493, VXLPARAM("TIFF - LSB"), 0, kModule);
    }
    h->format = family;
    if (!AttachDir(h, d) || InterpretDirectory(h, d, nullptr, fileSize, file, base, hobj) != 0) {
        RMM_Free(h->secondRaw);
        h->secondRaw = nullptr;
        return -1;
    }
    HEL_TiffArea a = Area(h);
    a.base = base;
    // Place of the link to the next directory, relative to base: a directory at 8 with 10 entries
    // has it at 8 + 2 + 120 = 130.
    a.prevNextPos = int64_t(first) + 2 + 12 * int64_t(d.entries);
    SetArea(h, a);
    // Further directories: pages and previews. Visited offsets end cycles.
    std::set<uint32_t> seen{first};
    Header* last = h;
    OBJ_Object* lastObj = hobj;
    bool failed = false;
    int32_t pages = 1;
    uint32_t next = d.next;
    const bool previews = (OptMode() & 0x10) != 0;
    // insert reports false for an offset already visited, including the first directory, and that
    // ends the loop.
    for (uint32_t k = 0; next && k < kMaxDirs && seen.insert(next).second; ++k) {
        Dir nd;
        if (ReadDir(file, msb, base, next, fileSize, &nd) != 0) break;
        // Advanced before the checks below, so each continue moves on to the following directory.
        next = nd.next;
        if (nd.badType) { failed = true; continue; }
        OBJ_Object* po = HEL_AllocateHeader();
        Header* p = HEL_Data(po);
        if (!p) break;
        p->format = family;
        p->dataOffset = h->dataOffset;
        if (!AttachDir(p, nd) || InterpretDirectory(p, nd, last, fileSize, file, base, po) != 0) {
            OBJ_DestroyObjectTrace(po, VX_HERE);
            failed = true;
            continue;
        }
        HEL_TiffArea pa = Area(p);
        pa.base = base;
        SetArea(p, pa);
        Tags t{nd};
        // The reduced flag alone is not enough. After a page 1728 wide, a flagged image wider than
        // 1152 at the same resolution is still taken as a page.
        bool reduced = t.has(254) && (t.val(254, 0) & 1) &&
                       !(double(p->width) > double(last->width) * 2 / 3 && p->xres == last->xres);
        if (!reduced) {
            // Numbers count from 0, so the second page gets 1 unless its own tag supplied a
            // number.
            if (p->pageNumber < 0) p->pageNumber = pages;
            last->next = po;
            last = p;
            lastObj = po;
            failed = false;
            ++pages;
        } else if (previews && !last->preview && !failed) {
            p->previewType = 2;
            last->preview = po;
        } else {
            OBJ_DestroyObjectTrace(po, VX_HERE);
        }
    }
    (void)lastObj;
    // A single page has no number, even if its tag gave one; the first of several defaults to 0.
    if (pages == 1) h->pageNumber = -1;
    else if (h->pageNumber < 0) h->pageNumber = 0;
    return 0;
}

// Walks the directories only when kind is null and mode is -1; otherwise it answers 1 at once. A
// file too short for a TIFF header also gives 1, but an unreadable first directory gives 0. The
// file position is put back after the walk.
int32_t CountPages(OBJ_Object* file, int32_t* kind, int32_t mode, bool msb) {
    if (kind) {
        *kind = 82;
        return 1;
    }
    if (mode != -1 || !file) return 1;
    int64_t base = Tell(file);
    int64_t size = FileSize(file);
    if (base < 0 || size < base + 8) return 1;
    auto u16 = [&](const uint8_t* p) { return msb ? FLR_FromM16(p) : FLR_FromI16(p); };
    auto u32 = [&](const uint8_t* p) { return msb ? FLR_FromM32(p) : FLR_FromI32(p); };
    uint8_t hdr[8];
    int32_t pages = 0;
    if (FLR_Read(file, hdr, 8) == 8) {
        uint32_t off = u32(hdr + 4);
        std::set<uint32_t> seen;
        uint32_t width = 0;
        bool first = true;
        std::vector<uint8_t> e;
        for (uint32_t k = 0; off && k < kMaxDirs && seen.insert(off).second; ++k) {
            int64_t at = base + int64_t(off);
            uint8_t c2[2];
            if (at + 2 > size || !SeekTo(file, at) || FLR_Read(file, c2, 2) != 2) break;
            uint32_t n = u16(c2);
            // Here the link after the entries must be present in full, whereas ReadDir accepts a
            // file that ends before it.
            if (n > kMaxEntries || at + 2 + int64_t(n) * 12 + 4 > size) break;
            e.resize(size_t(n) * 12 + 4);
            if (FLR_Read(file, e.data(), int32_t(e.size())) != int32_t(e.size())) break;
            uint32_t w = 0;
            bool hasSub = false;
            uint32_t sub = 0;
            bool seenFirst = false;
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* p = e.data() + i * 12;
                uint32_t tag = u16(p), type = u16(p + 2);
                if (tag < 254) continue;
                if (!seenFirst) {
                    seenFirst = true;
                    // The subfile type is honoured only as the first tag from 254 up. A SHORT sits
                    // in the first two bytes of the field, so reading four would give a wrong
                    // value in big-endian files.
                    if (tag == 254) { hasSub = true; sub = type == 3 ? u16(p + 8) : u32(p + 8); }
                }
                if (tag == 256) w = type == 3 ? u16(p + 8) : u32(p + 8);
            }
            // Bits 1 and 4 mark reduced images and masks. Such a directory counts only if it comes
            // first or is wider than two thirds of the reference width.
            bool counts = !hasSub || !(sub & 5) || first || double(w) > double(width) * 2 / 3;
            if (counts) ++pages;
            // The reference width follows each directory until a second page has been counted, and
            // then stays fixed.
            if (pages < 2 || (counts && pages <= 2 && first)) width = w;
            first = false;
            off = u32(e.data() + n * 12);
        }
    }
    SeekTo(file, base);
    return pages;
}

} // namespace vx::tif

using namespace vx::tif;

namespace {
// Byte-order mark, the number 42 and the offset of the first directory, 8, directly behind this
// header.
constexpr uint8_t kLsbDefault[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
constexpr uint8_t kMsbDefault[8] = {'M', 'M', 0, 42, 0, 0, 0, 8};
constexpr HEL_DefaultHeader kLsb = {8, kLsbDefault};
constexpr HEL_DefaultHeader kMsb = {8, kMsbDefault};

// A failed registration is logged and returned as -2410, whatever code the registry gave.
int32_t Register(int32_t family, int32_t name, uint16_t ident, uint16_t size, HEL_ReadProc r,
                 HEL_WriteProc w, HEL_CountProc c, const HEL_DefaultHeader* def) {
    if (hel_AddFormat(family, name, ident, size, r, w, c, def) != 0) {
        vx::hel::Log(34052, VXLPARAM("tiff"), 0, "tiff");
        return -2410;
    }
    return 0;
}
} // namespace

extern "C" {

int32_t tif_ReadHeaderLSB(OBJ_Object* h, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    return ReadHeader(h, f, raw, size, false);
}
int32_t tif_ReadHeaderMSB(OBJ_Object* h, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    return ReadHeader(h, f, raw, size, true);
}
int32_t tif_CountPagesLSB(OBJ_Object* f, int32_t* kind, int32_t mode) {
    return CountPages(f, kind, mode, false);
}
int32_t tif_CountPagesMSB(OBJ_Object* f, int32_t* kind, int32_t mode) {
    return CountPages(f, kind, mode, true);
}

int32_t hel_AddTIFFLSBHeader(void) {
    return Register(768, 34561, 8, 8, tif_ReadHeaderLSB, tif_WriteHeaderLSB, tif_CountPagesLSB, &kLsb);
}
int32_t hel_AddTIFFMSBHeader(void) {
    return Register(5120, 34562, 8, 8, tif_ReadHeaderMSB, tif_WriteHeaderMSB, tif_CountPagesMSB, &kMsb);
}
// Reads and counts exactly like the LSB family; only the family number and the writer differ.
int32_t hel_AddTIFFOHeader(void) {
    return Register(12544, 34561, 8, 8, tif_ReadHeaderLSB, tif_WriteHeaderO, tif_CountPagesLSB, &kLsb);
}
// Shares the MSB reader and counter but registers a header size of 512 bytes and has its own
// writer; the default header is still the 8-byte one.
int32_t hel_AddTIFFFixedHeader(void) {
    return Register(14336, 34562, 0, 512, tif_ReadHeaderMSB, tif_WriteHeaderFixed, tif_CountPagesMSB, &kMsb);
}

} // extern "C"
