// TIFF writers: the tag list, the standard tags, the serializer and the two fixed-layout
// variants.
#include <algorithm>
#include <iterator>
#include <string>

#include "tif_internal.h"
#include "vx/cfg.h"

namespace vx::tif {

namespace {

// Builds TIFF directories from a Header and writes them to an object at its current position. The
// standard path goes through Prepare, which aligns and links the previous directory, then
// LoadTagList, which carries over foreign tags, then SetStandardTags, which overrides them, and
// last Serialize, which lays out the bytes. tif_WriteHeaderO starts from an empty list but shares
// Prepare and Serialize, while tif_WriteHeaderFixed fills a 512-byte template by itself. The
// writers share the HEL_TiffArea kept with the Header: Serialize records where the next-directory
// link sits, and the Prepare call of a later write fills it in.
constexpr const char* kModule = "tifwrite";

// A non-empty block makes Serialize store the values outside the entry and ignore value. Otherwise
// value holds up to 4 bytes exactly as they lie in native memory, so two SHORTs or a short string
// are copied in with memcpy rather than shifted.
struct Tag {
    uint16_t tag, type;
    uint32_t count, value;
    std::vector<uint8_t> block;   // native-order values that do not fit in 4 bytes
};
using TagList = std::vector<Tag>;   // kept in ascending tag order

// Tags regenerated or dropped by the writer, and tags whose values are offsets into the
// file they came from (they would point into the old file).
constexpr uint16_t kRegenerated[] = {263, 264, 265, 288, 289, 290, 291, 301, 317, 318, 319,
    320, 321, 332, 333, 334, 336, 338, 339, 340, 341, 342, 512, 513, 514, 515, 517, 518, 519,
    520, 521, 529, 530, 531, 532, 34011, 34012, 34013, 34014, 34015};
constexpr uint16_t kFileOffsets[] = {330, 34665, 34853, 40965};

} // namespace

// Inserts at the sorted position or replaces a tag already there, so a number occurs once in the
// list. The replacement is what lets the standard tags override those loaded from the old
// directory. The list must already be sorted, as the search is binary.
int32_t tif_SetTag(TagList& l, uint16_t tag, uint16_t type, uint32_t count, uint32_t value,
                   std::vector<uint8_t> block = {}) {
    auto it = std::lower_bound(l.begin(), l.end(), tag, [](const Tag& a, uint16_t t) { return a.tag < t; });
    Tag n{tag, type, count, value, std::move(block)};
    if (it != l.end() && it->tag == tag) *it = std::move(n);
    else l.insert(it, std::move(n));
    return 0;
}

// Returns -1 when the tag is absent. SetStandardTags ignores that result, since it deletes tags
// that may or may not have been carried over.
int32_t tif_DeleteTag(TagList& l, uint16_t tag) {
    auto it = std::lower_bound(l.begin(), l.end(), tag, [](const Tag& a, uint16_t t) { return a.tag < t; });
    if (it == l.end() || it->tag != tag) return -1;
    l.erase(it);
    return 0;
}

namespace {

// A null v gives n zeroed values, so the directory has the same layout and size as it would with
// real offsets and counts.
std::vector<uint8_t> Longs(const uint32_t* v, uint32_t n) {
    std::vector<uint8_t> b(size_t(n) * 4);
    if (v) memcpy(b.data(), v, b.size());
    return b;
}

// A single LONG fits in the entry itself. n of 0 is still written as one value, so v must be null
// or hold at least one element.
void SetLongs(TagList& l, uint16_t tag, const uint32_t* v, uint32_t n) {
    if (n <= 1) tif_SetTag(l, tag, 4, 1, v ? v[0] : 0);
    else tif_SetTag(l, tag, 4, n, 0, Longs(v, n));
}

void SetRational(TagList& l, uint16_t tag, uint32_t num, uint32_t den) {
    std::vector<uint8_t> b(8);
    memcpy(b.data(), &num, 4);
    memcpy(b.data() + 4, &den, 4);
    tif_SetTag(l, tag, 5, 1, 0, std::move(b));
}

// The count includes the terminating NUL. "abc" is 4 bytes and stays in the entry, "abcd" is 5 and
// goes to a block.
void SetAscii(TagList& l, uint16_t tag, const char* s) {
    size_t n = strlen(s) + 1;
    if (n <= 4) {
        uint32_t v = 0;
        memcpy(&v, s, n);
        tif_SetTag(l, tag, 2, uint32_t(n), v);
    } else {
        tif_SetTag(l, tag, 2, uint32_t(n), 0, std::vector<uint8_t>(s, s + n));
    }
}

uint32_t Short1(uint16_t v) { return v; }

// Starts the list from the directory copy: foreign tags survive a save.
int32_t LoadTagList(const Header* h, TagList& l) {
    l.clear();
    // Without a directory copy the list stays empty and the standard tags alone make up the
    // directory.
    if (!h->secondRaw) return 0;
    size_t size = RMM_Size(h->secondRaw);
    const uint8_t* c = h->secondRaw;
    if (size < 2) return -1;
    uint16_t n;
    memcpy(&n, c, 2);
    // The whole entry table must lie inside the copy before an entry is read. With n = 10 that
    // takes at least 122 bytes.
    if (n == 0 || n > 255 || size < 2 + size_t(n) * 12) return -1;
    for (uint32_t i = 0; i < n; ++i) {
        Entry e;
        const uint8_t* p = c + 2 + i * 12;
        memcpy(&e.tag, p, 2);
        memcpy(&e.type, p + 2, 2);
        memcpy(&e.count, p + 4, 4);
        memcpy(&e.value, p + 8, 4);
        if (std::find(std::begin(kRegenerated), std::end(kRegenerated), e.tag) != std::end(kRegenerated) ||
            std::find(std::begin(kFileOffsets), std::end(kFileOffsets), e.tag) != std::end(kFileOffsets))
            continue;
        uint32_t ts = TypeSize(e.type);
        if (!ts) continue;   // unknown type: its size is unknown
        // The product is taken in 64 bits because count comes from the copied data and could
        // overflow 32 bits.
        uint64_t bytes = uint64_t(e.count) * ts;
        bool outOfLine = e.type <= 10 ? OutOfLine(e.type, e.count) : bytes > 4;
        if (!outOfLine) {
            tif_SetTag(l, e.tag, e.type, e.count, e.value);
        } else {
            // Offsets here count from the start of the copy, not of the file. A tag whose values
            // run past the end is dropped and the load goes on.
            if (e.type > 10 || uint64_t(e.value) + bytes > size) continue;
            tif_SetTag(l, e.tag, e.type, e.count, 0,
                       std::vector<uint8_t>(c + e.value, c + e.value + size_t(bytes)));
        }
    }
    return 0;
}

bool TiledSub(int32_t s) { return s == 23 || s == 24 || s == 27 || s == 70 || s == 76; }

int32_t SetStandardTags(const Header* h, TagList& l) {
    const int32_t sub = h->format & 0xFF;
    const bool preview = h->previewType == 2;
    // Bit 0 marks a reduced-resolution image and bit 1 a page of a multi-page file, so a preview
    // with page number 0 gets 3. A negative page number means no page information, and tag 297 is
    // then not set either.
    uint32_t nst = (preview ? 1u : 0u) | (h->pageNumber >= 0 ? 2u : 0u);
    tif_SetTag(l, 254, 4, 1, nst);
    if (preview || h->pageNumber >= 1) tif_DeleteTag(l, 255);
    // The fax option tags go first, because a carried-over one would otherwise stay behind when
    // the new format uses another compression. The switch sets again the one that applies.
    tif_DeleteTag(l, 292);
    tif_DeleteTag(l, 293);
    uint32_t comp = 1;
    switch (sub) {
    case 11: case 13: case 27: case 28: case 67: case 68: case 69: case 70: comp = 1; break;
    case 16: case 51: comp = 2; break;
    case 15: case 20: comp = 3; tif_SetTag(l, 292, 4, 1, 4); break;
    // In the Group 3 options, bit 2 means fill bits before each EOL and bit 0 two-dimensional
    // coding, so 5 is both and the 4 used above is fill bits alone.
    case 36: case 37: comp = 3; tif_SetTag(l, 292, 4, 1, 5); break;
    case 3: case 4: case 21: case 22: case 23: case 24: comp = 4; tif_SetTag(l, 293, 4, 1, 0); break;
    case 33: case 66: case 76: comp = 5; break;
    case 35: comp = 6; break;
    case 46: comp = 8; break;
    case 12: case 26: case 38: comp = 32773; break;
    case 52: comp = 34671; break;
    default: comp = 1; break;
    }
    tif_SetTag(l, 259, 3, 1, Short1(uint16_t(comp)));
    tif_SetTag(l, 256, 4, 1, h->imageWidth);
    tif_SetTag(l, 257, 4, 1, h->imageLength);
    const uint32_t n = h->stripCount ? h->stripCount : 1;
    // Strip and tile tags exclude each other, so each branch deletes the other's set, which may
    // have come in with the old directory.
    if (TiledSub(sub)) {
        tif_DeleteTag(l, 278);
        tif_DeleteTag(l, 273);
        tif_DeleteTag(l, 279);
        if (!h->tileWidth || !h->tileLength) return -1;
        // Tiles across times tiles down, both rounded up. A 1000 by 600 image in 256 by 256 tiles
        // needs 4 * 3 = 12, and a different stripCount fails the write, as the offset table would
        // not match the image.
        uint64_t want = (uint64_t(std::max(h->width, 0)) + h->tileWidth - 1) / h->tileWidth *
                        ((uint64_t(std::max(h->length, 0)) + h->tileLength - 1) / h->tileLength);
        if (want != n) return -1;
        tif_SetTag(l, 323, 4, 1, h->tileLength);
        tif_SetTag(l, 322, 4, 1, h->tileWidth);
        SetLongs(l, 324, h->stripOffsets, n);
        SetLongs(l, 325, h->stripByteCounts, n);
    } else {
        tif_DeleteTag(l, 323);
        tif_DeleteTag(l, 322);
        tif_DeleteTag(l, 324);
        tif_DeleteTag(l, 325);
        const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        uint32_t rows = h->tileLength;
        // The largest signed 32-bit value stands for a single strip that holds the whole image,
        // however long. It is used only when the strip is longer than the image and the setting
        // asks for it.
        if (int64_t(rows) > h->length && f && f->tiffDefaultRowsPerStrip) rows = 2147483647u;
        tif_SetTag(l, 278, 4, 1, rows);
        SetLongs(l, 273, h->stripOffsets, n);
        SetLongs(l, 279, h->stripByteCounts, n);
    }
    const SEL_CLOR* c = h->colours;
    const int32_t bits = c ? c->bits : 1;
    uint32_t photo;
    // The colours pointer is non-null here, since without a colour table bits is 1.
    if (bits == 8) photo = c->greyKind == 2 ? 0 : 1;
    else if (bits == 24) photo = 2;
    else photo = h->negative ? 1 : 0;
    if (bits == 8 && c->greyKind == 0 && c->entries) {
        int32_t used = std::min(c->coloursUsed, 256);
        // An 8-bit table that is an even grey ramp is written as plain greyscale instead of a
        // palette. With 16 colours used, entry 1 must be 255 / 15 = 17 in all three channels for a
        // rising ramp, or 238 for a falling one. Fewer than two colours clear both flags, which
        // also keeps the division by used - 1 from being reached with zero.
        bool up = used >= 2, down = used >= 2;
        for (int32_t i = 0; i < used && (up || down); ++i) {
            uint8_t v = uint8_t(i * 255 / (used - 1));
            const SEL_CLOR_Entry& e = c->entries[i];
            if (!(e.red == v && e.green == v && e.blue == v)) up = false;
            uint8_t w = uint8_t(255 - v);
            if (!(e.red == w && e.green == w && e.blue == w)) down = false;
        }
        if (up) photo = 1;
        else if (down) photo = 0;
        else {
            photo = 3;
            const uint32_t m = 256;
            // TIFF stores a colour map as 256 reds, then 256 greens, then 256 blues, each 16 bits
            // wide. Multiplying by 257 spreads 0..255 over the full range, so 255 becomes 65535.
            std::vector<uint8_t> b(size_t(m) * 3 * 2);
            for (uint32_t i = 0; i < m; ++i) {
                uint16_t r = uint16_t(c->entries[i].red * 257), g = uint16_t(c->entries[i].green * 257),
                         bl = uint16_t(c->entries[i].blue * 257);
                memcpy(&b[i * 2], &r, 2);
                memcpy(&b[(m + i) * 2], &g, 2);
                memcpy(&b[(2 * m + i) * 2], &bl, 2);
            }
            tif_SetTag(l, 320, 3, m * 3, 0, std::move(b));
        }
    }
    tif_SetTag(l, 262, 3, 1, photo);
    if (bits == 24) {
        uint16_t v[3] = {8, 8, 8};
        // Three SHORTs take 6 bytes and do not fit in the entry, hence the block.
        tif_SetTag(l, 258, 3, 3, 0, std::vector<uint8_t>((uint8_t*)v, (uint8_t*)v + 6));
    } else {
        tif_SetTag(l, 258, 3, 1, uint32_t(bits));
    }
    tif_SetTag(l, 277, 3, 1, bits == 24 ? 3 : 1);
    static const uint16_t plain[4] = {1, 8, 3, 6}, mirrored[4] = {2, 7, 4, 5};
    // Brings negative and large angles into 0..359 before picking a quarter turn: -90 becomes 270,
    // so q is 3 and the orientation is 6, or 5 when mirrored.
    int32_t q = ((h->rotation % 360 + 360) % 360) / 90;
    tif_SetTag(l, 274, 3, 1, h->mirror ? mirrored[q] : plain[q]);
    // The fraction is cut off and a negative resolution becomes 0, so 203.9 is stored as 203/1.
    SetRational(l, 282, uint32_t(std::max(h->xres, 0.0)), 1);
    SetRational(l, 283, uint32_t(std::max(h->yres, 0.0)), 1);
    bool lsb = sub == 3 || sub == 13 || sub == 20 || sub == 21 || sub == 23 || sub == 51 ||
               sub == 37 || sub == 38 || sub == 68;
    tif_SetTag(l, 266, 3, 1, lsb ? 2 : 1);
    tif_SetTag(l, 296, 3, 1, 2);
    if (preview || h->pageNumber >= 1) {
        tif_DeleteTag(l, 305);
    } else {
        const char* name = CFG_GetWindowName(1);
        // A missing or empty name becomes a single blank, so the tag still holds a character.
        SetAscii(l, 305, name && *name ? name : " ");
    }
    if (h->text && *h->text) SetAscii(l, 270, h->text);
    else tif_DeleteTag(l, 270);
    if (h->pageNumber >= 0) {
        // The two SHORTs are packed through memory, which matches how Serialize splits an inline
        // value back into halves.
        uint16_t v[2] = {uint16_t(h->pageNumber), 0};
        uint32_t w;
        memcpy(&w, v, 4);
        tif_SetTag(l, 297, 3, 2, w);
    }
    return 0;
}

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v, bool msb) {
    if (msb) { b[at] = uint8_t(v >> 8); b[at + 1] = uint8_t(v); }
    else { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); }
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v, bool msb) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(msb ? v >> (24 - 8 * i) : v >> (8 * i));
}

// Native values of a type in the file's order.
void PutValues(std::vector<uint8_t>& out, size_t at, uint16_t type, const uint8_t* v, size_t bytes,
               bool msb) {
    uint32_t ts = TypeSize(type);
    if (ts == 1 || !msb) { memcpy(&out[at], v, bytes); return; }
    // A rational is two separate 4-byte numbers, so its halves are swapped one by one. Reversing
    // all 8 bytes would exchange numerator and denominator.
    uint32_t unit = (type == 5 || type == 10) ? 4 : ts;
    for (size_t k = 0; k + unit <= bytes; k += unit)
        for (uint32_t j = 0; j < unit; ++j) out[at + k + j] = v[k + unit - 1 - j];
}

bool WriteAll(OBJ_Object* f, const std::vector<uint8_t>& b) {
    size_t done = 0;
    while (done < b.size()) {
        // Writes go out in pieces of at most 1 MiB, and those of 65536 bytes or more use the huge
        // call. A short count is an error and is not retried.
        int32_t chunk = int32_t(std::min<size_t>(b.size() - done, 1u << 20));
        int32_t put = chunk >= 65536 ? FLR_HugeWrite(f, b.data() + done, chunk)
                                     : FLR_Write(f, b.data() + done, chunk);
        if (put != chunk) return false;
        done += size_t(chunk);
    }
    return true;
}

int32_t ShortWrite() {
    hel::Log(34055, 0, 0, kModule);
    return -2403;
}

// Steps shared by the directory writers: pad, link the previous directory.
int32_t Prepare(Header* h, OBJ_Object* f, bool msb, HEL_TiffArea& a) {
    // The first directory sits right behind the 8-byte file header, so 8 is the lowest offset and
    // also how Serialize recognises the first one.
    if (a.dirOffset < 8) a.dirOffset = 8;
    a.dirOffset = (a.dirOffset + 1) & ~int64_t(1);
    int64_t pos = Tell(f);
    if (pos < 0) return -1;
    // TIFF directories start on an even offset, counted from base and not from the start of the
    // object. The pad byte keeps the position in step with dirOffset, which is rounded up above.
    if ((pos - a.base) & 1) {
        uint8_t z = 0;
        if (FLR_Write(f, &z, 1) != 1) return ShortWrite();
        ++pos;
    }
    // The link is patched only if its slot lies before the current position, meaning in data
    // already passed.
    if (a.prevNextPos > 3 && a.base + a.prevNextPos < pos) {
        if (a.dirOffset > 0xFFFFFFFFll) return -1;
        std::vector<uint8_t> w(4);
        Put32(w, 0, uint32_t(a.dirOffset), msb);
        if (!SeekTo(f, a.base + a.prevNextPos)) return -1;
        if (!WriteAll(f, w)) return ShortWrite();
        if (!SeekTo(f, pos)) return -1;
    }
    (void)h;
    return 0;
}

// Offsets are relative to a.base, but the bytes go out at the current position. That must be base
// + dirOffset, or base itself for the first directory, where the file header is written ahead of
// it.
int32_t Serialize(Header* h, OBJ_Object* f, const TagList& l, bool msb, HEL_TiffArea& a) {
    const uint32_t n = uint32_t(l.size());
    if (n == 0 || n > 0xFFFF) return -1;
    // Entry count, entries, next-directory link and 48 zero bytes, after which the out-of-line
    // values begin. With 15 tags that is 2 + 180 + 4 + 48 = 234.
    const uint64_t fixed = 2 + 12ull * n + 4 + 48;
    uint64_t valuesSize = 0;
    // Each block is rounded up to an even size so that the next one starts on an even offset; 7
    // bytes take 8. The step of at below must round the same way.
    for (const Tag& t : l) valuesSize += (t.block.size() + 1) & ~size_t(1);
    // Classic TIFF offsets are 32-bit: a directory past 4 GB cannot be written.
    if (uint64_t(a.dirOffset) + fixed + valuesSize > 0xFFFFFFFFull) return -1;
    std::vector<uint8_t> b(size_t(fixed + valuesSize), 0);
    Put16(b, 0, n, msb);
    uint64_t at = fixed;
    for (uint32_t i = 0; i < n; ++i) {
        const Tag& t = l[i];
        size_t e = 2 + size_t(i) * 12;
        Put16(b, e, t.tag, msb);
        Put16(b, e + 2, t.type, msb);
        Put32(b, e + 4, t.count, msb);
        if (!t.block.empty()) {
            Put32(b, e + 8, uint32_t(a.dirOffset + at), msb);
            PutValues(b, size_t(at), t.type, t.block.data(), t.block.size(), msb);
            at += (t.block.size() + 1) & ~size_t(1);
        } else {
            uint8_t w[4];
            memcpy(w, &t.value, 4);
            uint32_t ts = TypeSize(t.type);
            // Inline SHORTs are swapped as separate halves and stay left-justified. Writing the
            // word as one LONG would put a single big-endian SHORT in the wrong half.
            if (ts == 2) {
                uint16_t s[2];
                memcpy(s, w, 4);
                Put16(b, e + 8, s[0], msb);
                Put16(b, e + 10, t.count > 1 ? s[1] : 0, msb);
            } else if (ts == 1) {
                memcpy(&b[e + 8], w, 4);
            } else {
                Put32(b, e + 8, t.value, msb);
            }
        }
    }
    Put32(b, 2 + size_t(n) * 12, 0, msb);
    const bool first = a.dirOffset == 8;
    // Position of the link just written as 0, which ends the chain until a later Prepare
    // overwrites it. For 15 tags at offset 8 it is 190.
    a.prevNextPos = a.dirOffset + 2 + 12 * int64_t(n);
    // The 54 is the fixed part without the entries: 2 + 4 + 48. Image data can start right after
    // the values.
    a.dataBegin = a.dirOffset + 12 * int64_t(n) + 54 + int64_t(valuesSize);
    SetArea(h, a);
    if (first) {
        std::vector<uint8_t> fh(8);
        fh[0] = fh[1] = msb ? 'M' : 'I';
        Put16(fh, 2, 42, msb);
        Put32(fh, 4, 8, msb);
        if (!WriteAll(f, fh)) return ShortWrite();
    }
    if (!WriteAll(f, b)) return ShortWrite();
    return 0;
}

// The carried-over tags must be loaded before the standard ones are set, so that the current image
// wins over the old directory.
int32_t WriteStandard(Header* h, OBJ_Object* f, bool msb) {
    if (!h || !f) return -1;
    HEL_TiffArea a = Area(h);
    if (int32_t r = Prepare(h, f, msb, a)) return r;
    TagList l;
    if (LoadTagList(h, l) != 0) return -1;
    if (SetStandardTags(h, l) != 0) return -1;
    return Serialize(h, f, l, msb, a);
}

} // namespace

} // namespace vx::tif

using namespace vx::tif;

extern "C" {

int32_t tif_WriteHeaderLSB(Header* h, OBJ_Object* f) { return WriteStandard(h, f, false); }
int32_t tif_WriteHeaderMSB(Header* h, OBJ_Object* f) { return WriteStandard(h, f, true); }

// Little-endian variant with a reduced tag set. The directory copy is not consulted, so foreign
// tags do not survive, and a preview gets fewer tags still.
int32_t tif_WriteHeaderO(Header* h, OBJ_Object* f) {
    if (!h || !f) return -1;
    HEL_TiffArea a = Area(h);
    if (int32_t r = Prepare(h, f, false, a)) return r;
    TagList l;
    const int32_t sub = h->format & 0xFF;
    const bool preview = h->previewType == 2;
    tif_SetTag(l, 254, 4, 1, preview ? 1 : 0);
    if (!preview) {
        uint32_t comp = (sub == 4 || sub == 22 || sub == 24) ? 4 : (sub == 11 || sub == 27 || sub == 28) ? 1 : 0;
        tif_SetTag(l, 259, 3, 1, comp);
    }
    tif_SetTag(l, 256, 4, 1, h->imageWidth);
    tif_SetTag(l, 257, 4, 1, h->imageLength);
    const uint32_t n = h->stripCount ? h->stripCount : 1;
    if (sub == 24 || sub == 27) {
        if (!h->tileWidth || !h->tileLength) return -1;
        uint64_t want = (uint64_t(std::max(h->width, 0)) + h->tileWidth - 1) / h->tileWidth *
                        ((uint64_t(std::max(h->length, 0)) + h->tileLength - 1) / h->tileLength);
        if (want != n) return -1;
        if (!preview) {
            tif_SetTag(l, 323, 4, 1, h->tileLength);
            tif_SetTag(l, 322, 4, 1, h->tileWidth);
        }
        SetLongs(l, 324, h->stripOffsets, n);
        SetLongs(l, 325, h->stripByteCounts, n);
    } else {
        tif_SetTag(l, 278, 4, 1, h->tileLength);
        SetLongs(l, 273, h->stripOffsets, n);
        SetLongs(l, 279, h->stripByteCounts, n);
    }
    if (!preview) tif_SetTag(l, 262, 3, 1, h->negative ? 1 : 0);
    uint32_t x = uint32_t(std::max(h->xres, 0.0));
    uint32_t div = 1;
    // Reduces x/16 by the largest common power of two: 300 is divisible by 4 but not by 8, giving
    // 75/4. The divisor 1 matches any x, so the loop finds one.
    for (uint32_t d : {16u, 8u, 4u, 2u, 1u})
        if (x % d == 0) { div = d; break; }
    SetRational(l, 282, x / div, 16 / div);
    SetRational(l, 283, x / div, 16 / div);
    if (!preview) {
        bool lsb = sub == 3 || sub == 13 || sub == 20 || sub == 21 || sub == 23;
        tif_SetTag(l, 266, 3, 1, lsb ? 2 : 1);
    }
    return Serialize(h, f, l, false, a);
}

// Big-endian, one strip, fixed offsets: entries from 10, text at 200, the two resolutions at 234
// and 242, image data at 512. It bypasses Prepare, so it neither pads nor links to an earlier
// directory.
int32_t tif_WriteHeaderFixed(Header* h, OBJ_Object* f) {
    if (!h || !f) return -1;
    // The template's width and length are SHORT: larger images cannot be described.
    if (h->width < 0 || h->width > 0xFFFF || h->length < 0 || h->length > 0xFFFF) return -1;
    std::vector<uint8_t> b(512, 0);
    b[0] = b[1] = 'M';
    Put16(b, 2, 42, true);
    Put32(b, 4, 8, true);
    Put16(b, 8, 15, true);
    // shortValue places the number in the first two bytes of the field, as big-endian TIFF
    // requires for a single SHORT. A width of 1728 is stored as 06 C0 00 00.
    struct E { uint16_t tag, type; uint32_t count, value; bool shortValue; };
    const E e[15] = {
        {254, 4, 1, 0, false}, {256, 3, 1, uint32_t(h->width), true}, {257, 3, 1, uint32_t(h->length), true},
        {258, 3, 1, 1, true}, {259, 3, 1, 4, true}, {262, 3, 1, 0, true}, {270, 2, 33, 200, false},
        {273, 4, 1, 512, false}, {274, 3, 1, 1, true}, {277, 3, 1, 1, true},
        {278, 4, 1, uint32_t(h->length), false},
        {279, 4, 1, h->stripByteCounts ? h->stripByteCounts[0] : 0, false},
        {282, 5, 1, 234, false}, {283, 5, 1, 242, false}, {296, 3, 1, 2, true},
    };
    for (int i = 0; i < 15; ++i) {
        size_t at = 10 + size_t(i) * 12;
        Put16(b, at, e[i].tag, true);
        Put16(b, at + 2, e[i].type, true);
        Put32(b, at + 4, e[i].count, true);
        if (e[i].shortValue) Put16(b, at + 8, e[i].value, true);
        else Put32(b, at + 8, e[i].value, true);
    }
    Put32(b, 10 + 15 * 12, 0, true);
    // The text area has a fixed size of 33 bytes; at most 11 bytes of text overlay the blanks, so
    // the offsets behind it never move.
    memset(&b[200], ' ', 33);
    if (h->text) {
        size_t n = std::min<size_t>(strlen(h->text), 11);
        memcpy(&b[200], h->text, n);
    }
    Put32(b, 234, 300, true);
    Put32(b, 238, 1, true);
    Put32(b, 242, 300, true);
    Put32(b, 246, 1, true);
    HEL_TiffArea a = Area(h);
    int64_t pos = Tell(f);
    if (!WriteAll(f, b)) return ShortWrite();
    // If the position before the write could not be read, the template is taken to start at base.
    a.dataBegin = (pos >= 0 ? pos - a.base : 0) + 512;
    SetArea(h, a);
    return 0;
}

} // extern "C"
