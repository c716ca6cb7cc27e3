// Metafile elements as pasted rasters: the document format has no record for a picture, so
// the picture is played into a device-independent bitmap whose depth, palette and
// over-sampling come from a scan of its records, packed as a BMP in memory and read back
// through the raster header and load path into a temporary paste of the element's rectangle.
#include "ds2write.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/metafile.h"

#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/pil_load.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace bm = os::bitmap;
namespace gdi = os::gdi;
namespace mf = os::metafile;

namespace {

enum : uint32_t { kText = 0x01, kVector = 0x02, kBitmap = 0x04, kManyColours = 0x08 };

// The picture's bytes read little-endian, 0 outside them.
struct Bytes {
    const uint8_t* p;
    size_t n;
    bool has(size_t at, size_t len) const { return at <= n && len <= n - at; }
    uint16_t u16(size_t at) const { return has(at, 2) ? uint16_t(p[at] | p[at + 1] << 8) : 0; }
    uint32_t u32(size_t at) const {
        return has(at, 4) ? uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24 : 0;
    }
};

struct Slot {
    uint16_t kind = 0;
    std::vector<uint8_t> parms;
    bool used = false;
};

// What the records bring: the colours their pens, brushes and text use, and what they draw.
struct Scan {
    bool emf = false;
    SEL_CLOR* colours = nullptr;
    uint32_t flags = 0;
    std::array<Slot, 40> slots;
    ~Scan() {
        if (colours) SEL_CLOR_Free(colours);
    }
    void addColour(uint32_t ref) {
        uint32_t c = ref & 0xFFFFFF;
        c = c == 0 ? 0xFFFFFF : c == 0xFFFFFF ? 0 : (c & 0x00FF00) | (c >> 16 & 0xFF) | (c & 0xFF) << 16;
        if (colours) SEL_CLOR_AddColour(colours, SEL_CLOR_EGFtoSEL(c));
    }
    void store(size_t index, uint16_t kind, const uint8_t* p, size_t n) {
        if (index >= slots.size()) return;
        slots[index].kind = kind, slots[index].used = true;
        slots[index].parms.assign(p, p + n);
    }
    // A pen or a brush brings its colour; other objects nothing.
    void select(size_t index) {
        if (index >= slots.size() || !slots[index].used) return;
        const Slot& s = slots[index];
        const Bytes b{s.parms.data(), s.parms.size()};
        if (emf) {
            // Pens: style, width (x, y), colour; extended pens: offsets, size, style, width,
            // brush style, colour; brushes: style, colour.
            if (s.kind == 38) addColour(b.u32(12));
            else if (s.kind == 95) addColour(b.u32(28));
            else if (s.kind == 39) addColour(b.u32(4));
        } else {
            // WMF pens: style, width point, colour; brushes: style, colour.
            if (s.kind == 0x02FA) addColour(b.u32(6));
            else if (s.kind == 0x02FC) addColour(b.u32(2));
        }
    }
    // A bitmap's colour table joins the map; more than 8 bits a pixel asks for a 24-bit play.
    void bitmap(const Bytes& b, size_t at) {
        bm::BitmapInfoHeader h{};
        if (!b.has(at, bm::kInfoHeaderSize) || !bm::ReadInfoHeader(b.p + at, b.n - at, &h)) return;
        flags |= kBitmap;
        if (h.bitCount > 8) {
            flags |= kManyColours;
            return;
        }
        const size_t count = h.clrUsed ? std::min<size_t>(h.clrUsed, 256) : size_t(1) << h.bitCount;
        SEL_CLOR* theirs = SEL_CLOR_Alloc(256);
        if (!theirs) return;
        for (size_t i = 0; i < count; ++i) {
            const size_t e = at + h.size + 4 * i;
            if (!b.has(e, 4)) break;
            SEL_CLOR_AddColour(theirs, SEL_CLOR_EGFtoSEL(uint32_t(b.p[e + 2]) << 16 | uint32_t(b.p[e + 1]) << 8 | b.p[e]));
        }
        if (SEL_CLOR* both = colours ? SEL_CLOR_Combine(colours, theirs, 256) : nullptr) {
            SEL_CLOR_Free(colours);
            colours = both;
        }
        SEL_CLOR_Free(theirs);
    }
};

bool drawsEmf(uint32_t t) {
    return (t >= 2 && t <= 8) || (t >= 41 && t <= 47) || (t >= 54 && t <= 56) || (t >= 85 && t <= 92);
}

void scanEmf(Scan& s, const Bytes& b) {
    for (size_t at = b.u32(4); b.has(at, 8);) {
        const uint32_t type = b.u32(at), size = b.u32(at + 4);
        if (size < 8 || type == 14 /* EMR_EOF */) break;
        const Bytes r{b.p + at, std::min<size_t>(size, b.n - at)};
        if (drawsEmf(type)) s.flags |= kVector;
        else if (type == 83 || type == 84 || type == 96 || type == 97) s.flags |= kText;
        else if (type == 24) s.addColour(r.u32(8));
        else if (type == 37) {
            const uint32_t h = r.u32(8);
            if (h != 0x80000000u) s.select(h & 0xFF);
        } else if (type == 38 || type == 39 || type == 49 || type == 82 || type == 93 || type == 94 || type == 95) {
            if (r.n > 12) s.store(r.u32(8), uint16_t(type), r.p + 12, r.n - 12);
        } else if (type == 40) {
            const uint32_t i = r.u32(8);
            if (i < s.slots.size()) s.slots[i] = Slot{};
        } else if (type == 76 || type == 77 || type == 78) {
            // The source bitmap's offset: BITBLT 84, STRETCHBLT 84, MASKBLT 84.
            const uint32_t off = r.u32(84);
            if (off > 96) s.bitmap(r, off);
        } else if (type == 81) {
            s.bitmap(r, r.u32(48));
        }
        at += size;
    }
}

void scanWmf(Scan& s, const Bytes& b) {
    size_t at = b.u32(0) == 0x9AC6CDD7u ? 22 + 2 * size_t(b.u16(24)) : 2 * size_t(b.u16(2));
    while (b.has(at, 6)) {
        const size_t words = b.u32(at);
        const uint16_t fn = b.u16(at + 4);
        if (words < 3 || fn == 0) break;
        const size_t size = std::min<size_t>(2 * words, b.n - at);
        const Bytes r{b.p + at, size};
        switch (fn) {
        case 0x0213: case 0x0324: case 0x0325: case 0x0418: case 0x041B: case 0x0538:
        case 0x061C: case 0x061D: case 0x0817: case 0x081A: case 0x0830: s.flags |= kVector; break;
        case 0x0521: case 0x062F: case 0x0A32: s.flags |= kText; break;
        case 0x0209: s.addColour(r.u32(6)); break;
        case 0x012D: s.select(r.u16(6)); break;
        case 0x00F7: case 0x0142: case 0x01F9: case 0x02FA: case 0x02FB: case 0x02FC: case 0x06FF:
            for (size_t i = 0; i < s.slots.size(); ++i)
                if (!s.slots[i].used) {
                    s.store(i, fn, r.p + 6, r.n > 6 ? r.n - 6 : 0);
                    break;
                }
            break;
        case 0x01F0: {
            const size_t i = r.u16(6);
            if (i < s.slots.size()) s.slots[i] = Slot{};
            break;
        }
        case 0x0940: case 0x0B41: case 0x0F43:
            if (r.n >= 44) s.bitmap(r, 6 + (fn == 0x0940 ? 16 : fn == 0x0B41 ? 20 : 22));
            break;
        default: break;
        }
        at += 2 * words;
    }
}

struct Made {
    gdi::HDC dc = 0;
    bm::HBITMAP dib = 0;
    gdi::HGDIOBJ old = 0;
    mf::HENHMETAFILE picture = 0;
    ~Made() {
        if (picture) mf::DeleteEnhMetaFile(picture);
        if (dc && old) gdi::SelectObject(dc, old);
        if (dib) gdi::DeleteObject(dib);
        if (dc) gdi::DeleteDC(dc);
    }
};

void le16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)); }
void le32(std::vector<uint8_t>& v, uint32_t x) { le16(v, uint16_t(x)), le16(v, uint16_t(x >> 16)); }

// The BMP's bytes read through the raster header and load path into a paste element.
EEL_OBJECT* pasteOf(const std::vector<uint8_t>& file, const EEL_MER& rect) {
    OBJ_Object* h = nullptr;
    if (FLR_OpenMemory(file.data(), FLR_READ | FLR_RANDOM, int32_t(file.size()), &h) != 0 || !h) return nullptr;
    OBJ_Object* header = HEL_AllocateHeader();
    Header* hd = header ? HEL_Data(header) : nullptr;
    OBJ_Object* store = nullptr;
    if (hd && HEL_ReadHeader(header, h) == 0) {
        HEL_QueryUsefulInfo(header);
        int32_t high = 0;
        if (hd->stripOffsets && hd->stripOffsets[0] != 0) FLR_Seek(h, 0, &high, FLR_SEEK_SET);
        store = hd->width > 0 && hd->length > 0 ? PIL_LoadRaster(h, header) : nullptr;
        // A store that would read the memory handle later is of no use once it closes.
        const Rast* r = store ? static_cast<const Rast*>(OBJ_PrivateDataTrace(store, VX_HERE)) : nullptr;
        if (store && (!r || r->kind == RSL_KIND_FILE)) OBJ_DestroyObjectTrace(store, VX_HERE), store = nullptr;
    }
    EEL_OBJECT* e = store ? EEL_AllocObject(EEL_TYPE_PASTE) : nullptr;
    if (e) {
        EEL_PASTE& p = e->u.paste;
        p.colour = 0xFFFFFF;
        p.rop &= ~7u;
        p.rotation = 0;
        p.orientation = 0;
        p.colourTable = hd->colours ? SEL_CLOR_Copy(hd->colours) : nullptr;
        p.open3 = uint32_t(std::max(0.0, hd->xres)), p.open4 = uint32_t(std::max(0.0, hd->yres));
        p.raster = store;
        p.rect = rect;
    } else if (store) {
        OBJ_DestroyObjectTrace(store, VX_HERE);
    }
    if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
    FLR_Close(h);
    return e;
}

} // namespace

EEL_OBJECT* ds2w_MetafileToPaste(const EEL_OBJECT* element, const MPL_Map* map) {
    if (!element || !element->u.metafile.bits || element->u.metafile.bitsSize < 8) return nullptr;
    const EEL_METAFILE& m = element->u.metafile;
    const Bytes bytes{m.bits, m.bitsSize};
    Made made;
    made.dc = gdi::CreateCompatibleDC(0);
    if (!made.dc) return nullptr;
    double rx = 1, ry = 1;
    if (MPL_GetResXFactor(1, 1, map, &rx) != 0 || !(rx > 0)) rx = 1;
    if (MPL_GetResYFactor(1, 1, map, &ry) != 0 || !(ry > 0)) ry = 1;
    const int dx = gdi::GetDeviceCaps(made.dc, gdi::LOGPIXELSX), dy = gdi::GetDeviceCaps(made.dc, gdi::LOGPIXELSY);
    const EEL_MER& r = m.placement;
    const double W = std::abs(double(r.x2) - r.x1) * dx / 4096.0 / rx + 0.5;
    const double H = std::abs(double(r.y2) - r.y1) * dy / 4096.0 / ry + 0.5;

    Scan s;
    s.colours = SEL_CLOR_Alloc(256);
    if (!s.colours) return nullptr;
    SEL_CLOR_AddColour(s.colours, SEL_CLOR_EGFtoSEL(0xFFFFFF));
    SEL_CLOR_AddColour(s.colours, SEL_CLOR_EGFtoSEL(0));
    s.emf = bytes.n >= 44 && bytes.u32(40) == 0x464D4520u;
    s.emf ? scanEmf(s, bytes) : scanWmf(s, bytes);

    // A Windows metafile played in the context's own mapping would ignore its window and fall
    // outside the bitmap: it goes through an enhanced picture whose frame its window fills.
    if (s.emf) {
        made.picture = mf::SetEnhMetaFileBits(uint32_t(bytes.n), bytes.p);
    } else {
        const size_t skip = bytes.u32(0) == 0x9AC6CDD7u ? 22 : 0;
        if (bytes.n < skip + 18) return nullptr;   // not even a header after the preamble
        mf::MetaFilePict pict{};
        pict.mm = gdi::MM_ANISOTROPIC;
        pict.xExt = int32_t(std::max(1.0, W * 2540.0 / std::max(dx, 1)));
        pict.yExt = int32_t(std::max(1.0, H * 2540.0 / std::max(dy, 1)));
        made.picture = mf::SetWinMetaFileBits(uint32_t(bytes.n - skip), bytes.p + skip, 0, &pict);
    }
    if (!made.picture) return nullptr;
    int factor = 1;
    std::vector<bm::RGBQuad> palette;
    uint16_t depth = 24;
    if (!(s.flags & kManyColours)) {
        factor = (s.flags & kText) ? 6 : (s.flags & kVector) ? 4 : 2;
        std::vector<bm::PaletteEntry> own(s.emf ? mf::GetEnhMetaFilePaletteEntries(made.picture, 0, nullptr) : 0u);
        if (!own.empty()) {
            own.resize(std::min<size_t>(own.size(), 256));
            mf::GetEnhMetaFilePaletteEntries(made.picture, uint32_t(own.size()), own.data());
            for (const auto& e : own) palette.push_back(bm::RGBQuad{e.blue, e.green, e.red, 0});
        } else {
            const int32_t n = std::clamp(s.colours->coloursUsed, 0, 256);
            for (int32_t i = 0; s.colours->entries && i < n; ++i) {
                const SEL_CLOR_Entry& e = s.colours->entries[i];
                palette.push_back(bm::RGBQuad{e.blue, e.green, e.red, 0});
            }
        }
        depth = palette.size() > 16 ? 8 : palette.size() > 2 ? 4 : 1;
    }
    // A picture too large for one bitmap (past 64 million pixels or 256 MB) is not converted.
    const double width = std::floor(factor * W), height = std::floor(factor * H);
    if (!(width >= 1 && height >= 1) || width * height > 6.4e7 || width * height * depth / 8 > 2.56e8) return nullptr;
    // Rows top-down: the paste record keeps no turn, so the raster must need none.
    bm::BitmapInfoHeader info{};
    info.width = int32_t(width), info.height = -int32_t(height);
    info.planes = 1, info.bitCount = depth;
    info.clrUsed = uint32_t(palette.size());
    // The bitmap's pixels per metre, so the loaded raster knows its resolution.
    info.xPelsPerMeter = int32_t(std::lround(dx * factor / 0.0254));
    info.yPelsPerMeter = int32_t(std::lround(dy * factor / 0.0254));
    const uint32_t row = bm::DibRowBytes(info.width, depth);
    if (!row) return nullptr;
    const int32_t rows = int32_t(height);
    info.sizeImage = row * uint32_t(rows);
    void* bits = nullptr;
    made.dib = bm::CreateDIBSection(made.dc, &info, palette.empty() ? nullptr : palette.data(), bm::DIB_RGB_COLORS, &bits);
    if (!made.dib || !bits) return nullptr;
    made.old = gdi::SelectObject(made.dc, made.dib);
    // What the picture leaves uncovered is paper: the palette's first colour is white, and
    // a 24-bit bitmap is filled white.
    if (depth == 24) memset(bits, 0xFF, info.sizeImage);
    const gdi::Rect frame{0, 0, info.width, rows};
    if (!mf::PlayEnhMetaFile(made.dc, made.picture, &frame) && !s.emf) return nullptr;

    const uint32_t head = 14 + 40 + 4 * uint32_t(palette.size());
    std::vector<uint8_t> file;
    file.reserve(head + info.sizeImage);
    file.push_back('B'), file.push_back('M');
    le32(file, head + info.sizeImage), le16(file, 0), le16(file, 0), le32(file, head);
    uint8_t ih[bm::kInfoHeaderSize];
    bm::WriteInfoHeader(info, ih);
    file.insert(file.end(), ih, ih + sizeof ih);
    for (const auto& q : palette) file.push_back(q.blue), file.push_back(q.green), file.push_back(q.red), file.push_back(0);
    const uint8_t* px = static_cast<const uint8_t*>(bits);
    file.insert(file.end(), px, px + info.sizeImage);
    return pasteOf(file, m.placement);
}
