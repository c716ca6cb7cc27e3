/*
 * Keeps palettes, bitmaps, device contexts and drawing extensions in one table of handles, and
 * builds the GDI-style bitmap calls on it. A call turns its handle into an object with Find, which
 * also checks the kind; Add puts new objects in and Erase takes them out together with their
 * cached lookups. Bitmaps are made by NewBitmap, which may reuse the pixel buffer of a deleted
 * one. Contexts refer to their bitmap by handle, and selectedInto counts those references, so
 * selecting and deleting must keep the two in step. The state is global and is used without a lock
 * here, and the detail functions lend the drawing code pointers straight into it.
 */
#include "byte_order.h"
#include "os/bitmap.h"
#include "os/never_destroyed.h"
#include "os/window.h"
#include "gdi/gdi_internal.h"
#include "window_internal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace os::bitmap {
namespace {

// The values index lastHandle and lastObject, whose first dimension is 4, and the loop in Erase. A
// fifth kind needs all three enlarged.
enum class Kind { Palette, Bitmap, DC, Ext };

// One struct serves all kinds; kind tells which group of fields has meaning, and the others keep
// their defaults.
struct Object {
    explicit Object(Kind k) : kind(k) {}
    Kind kind;
    // palettes
    std::vector<PaletteEntry> entries;
    // bitmaps: rows kept top-down, each rowBytes long
    int32_t width = 0, height = 0;
    uint32_t bits = 0;
    bool device = false;   // device bitmap: rows padded to 2 bytes
    bool bottomUp = false; // a DIB section of a bottom-up header: rows in the caller's order
    // The distance between stored rows, padding included: a multiple of 2 for device bitmaps and
    // of 4 for the others.
    uint32_t rowBytes = 0;
    detail::PixelBytes pixels;
    std::vector<uint8_t> drawn;   // per row as stored: a drawing call may have written it
    std::vector<RGBQuad> colours;
    int selectedInto = 0;   // contexts holding it
    // contexts
    bool screen = false;
    HBITMAP selected = 0;
    // The 1x1 bitmap made along with a memory context. It belongs to the context and is erased by
    // DeleteDC, even when another bitmap is selected by then.
    HBITMAP initial = 0;
    Handle window = 0;
    uint64_t drawingsAtGet = 0;   // a window context: the drawing count when it was taken
    // drawing state of a context, or a pen, brush or region
    std::unique_ptr<detail::Ext> ext;
};

constexpr uint32_t kStockPaletteId = 0x7F000001u;   // never freed, never reused

struct BitmapState {
    // Objects are held by pointer, so their addresses stay put as the map grows; the lookup cache
    // relies on that.
    std::map<Handle, std::unique_ptr<Object>> objects;
    Handle next = 0x2000;
    uint32_t screenBits = 32;
    std::vector<PaletteEntry> screenPalette;
    Object stock{Kind::Palette};
    bool stockReady = false;
    detail::CapsHook capsHook = nullptr;
    detail::GoneHook goneHook = nullptr;
    // Pixel buffers of the last large bitmaps deleted: a paint that makes and drops a
    // bitmap of the same size each time then touches no fresh pages.
    std::vector<detail::PixelBytes> spare;
    // The objects last found of each kind, the latest first: every fill looks up its DC and
    // the DC's bitmap, a stroke's every dash again, and each element selects a pen, a brush
    // and a font (all three of one kind) and puts back what they replaced. An object's entries
    // go with it.
    static constexpr size_t kSeen = 4;
    // A zero handle marks an empty slot. Erase clears only the handle, so an entry in lastObject
    // may be read only when its handle matches.
    Handle lastHandle[4][kSeen] = {};
    Object* lastObject[4][kSeen] = {};
};
os::BuiltAtLoad<BitmapState> g_bmpStore{};
BitmapState& g_bmp = g_bmpStore.value();

// The cached handles are cleared before the object is freed; otherwise Find would return a
// dangling pointer for the old handle, or for a new object once the number is reused.
void Erase(std::map<Handle, std::unique_ptr<Object>>::iterator it) {
    for (size_t k = 0; k < 4; ++k)
        for (size_t i = 0; i < BitmapState::kSeen; ++i)
            if (g_bmp.lastHandle[k][i] == it->first) g_bmp.lastHandle[k][i] = 0;
    g_bmp.objects.erase(it);
}

void Erase(Handle h) {
    auto it = g_bmp.objects.find(h);
    if (it != g_bmp.objects.end()) Erase(it);
}

// Buffers below 256 KiB are neither kept nor looked for, and at most two are held, so the spare
// list stays short.
constexpr size_t kSpareFrom = 256 * 1024;
constexpr size_t kSpareKept = 2;

// Takes a kept buffer that is large enough but not above about twice the need: for 1 MiB one of 1
// to 2 MiB will do, one of 3 MiB will not. The bytes still hold the old picture, so the caller
// must overwrite them.
void TakeSpare(detail::PixelBytes& into, size_t size) {
    if (size < kSpareFrom) return;
    for (auto it = g_bmp.spare.begin(); it != g_bmp.spare.end(); ++it)
        if (it->capacity() >= size && it->capacity() / 2 <= size) {
            into.swap(*it);
            g_bmp.spare.erase(it);
            return;
        }
    // None fits (a window that grew): kept, they would double the memory of the new one.
    g_bmp.spare.clear();
}

void KeepSpare(detail::PixelBytes&& pixels) {
    if (pixels.capacity() < kSpareFrom) return;
    // The oldest buffer is at the front and makes room for the new one.
    if (g_bmp.spare.size() >= kSpareKept) g_bmp.spare.erase(g_bmp.spare.begin());
    g_bmp.spare.push_back(std::move(pixels));
}

// Returns null for an unknown handle and for one of another kind, so callers need no separate type
// check. The pointer is borrowed and ends with Erase.
Object* Find(Handle h, Kind kind) {
    if (h == kStockPaletteId && kind == Kind::Palette) {
        // The stock palette is filled on first use and lives outside the table, so it is neither
        // counted nor erased.
        if (!g_bmp.stockReady) {
            static const uint8_t kColours[20][3] = {
                {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
                {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
                {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
            };
            for (auto& c : kColours) g_bmp.stock.entries.push_back({c[0], c[1], c[2], 0});
            g_bmp.stockReady = true;
        }
        return &g_bmp.stock;
    }
    Handle* seen = g_bmp.lastHandle[size_t(kind)];
    Object** found = g_bmp.lastObject[size_t(kind)];
    // Handle 0 must skip the cache, since empty slots hold 0 and would match it. A hit leaves the
    // order as it is; only a lookup in the map moves entries.
    if (h)
        for (size_t i = 0; i < BitmapState::kSeen; ++i)
            if (seen[i] == h) return found[i];
    auto it = g_bmp.objects.find(h);
    if (it == g_bmp.objects.end() || it->second->kind != kind) return nullptr;
    // The entries move down one place, which drops the last, and the new one goes in front. Failed
    // lookups are not cached.
    for (size_t i = BitmapState::kSeen - 1; i > 0; --i) seen[i] = seen[i - 1], found[i] = found[i - 1];
    seen[0] = h;
    found[0] = it->second.get();
    return it->second.get();
}

Handle Add(std::unique_ptr<Object> o) {
    for (;;) {
        const Handle h = g_bmp.next++;
        // Numbering starts again at 0x2000 before it reaches the stock palette's id, so neither 0
        // nor that id is ever given out.
        if (g_bmp.next == 0 || g_bmp.next >= kStockPaletteId) g_bmp.next = 0x2000;
        // Handles mostly come in rising order: the place at the end is tried first.
        const size_t before = g_bmp.objects.size();
        auto it = g_bmp.objects.emplace_hint(g_bmp.objects.end(), h, nullptr);
        // After a wrap a number may belong to a living object. emplace_hint then inserts nothing,
        // the size is unchanged and the next number is tried; o has not been moved yet.
        if (g_bmp.objects.size() == before) continue;   // still in use
        it->second = std::move(o);
        return h;
    }
}

using os::le::Get16;
using os::le::Get32;
using os::le::Put16;
using os::le::Put32;

bool ValidDepth(uint32_t b) { return b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32; }

// The largest signed 32-bit value, so an accepted image size also fits an int32_t.
constexpr uint64_t kMaxImage = 0x7FFFFFFFull;

// Rounds a row up to whole units of padBits and returns bytes. Three pixels of 24 bits are 72
// bits: 12 bytes with 32-bit padding, 10 with 16-bit padding.
uint64_t RowBytes(int64_t width, uint64_t bits, unsigned padBits) {
    return (static_cast<uint64_t>(width) * bits + padBits - 1) / padBits * (padBits / 8);
}

// Pixels from `init` when given (whole rows of the bitmap's own layout), else every byte `fill`.
std::unique_ptr<Object> NewBitmap(int32_t width, int32_t height, uint32_t bits, bool device,
                                  const void* init = nullptr, uint8_t fill = 0) {
    if (width <= 0 || height <= 0 || !ValidDepth(bits)) return nullptr;
    uint64_t rb = RowBytes(width, bits, device ? 16 : 32);
    // The product cannot wrap: a row is below 2^33 bytes and the height below 2^31, so it fits 64
    // bits and the limit is tested on the true size.
    if (rb * static_cast<uint64_t>(height) > kMaxImage) return nullptr;
    auto o = std::make_unique<Object>(Kind::Bitmap);
    o->width = width;
    o->height = height;
    o->bits = bits;
    o->device = device;
    o->rowBytes = static_cast<uint32_t>(rb);
    const size_t size = rb * static_cast<uint64_t>(height);
    // Only the buffer's capacity is wanted. One of the three assignments below then sets every
    // byte, so nothing of an earlier bitmap shows through.
    TakeSpare(o->pixels, size);
    if (init) detail::AssignCopied(o->pixels, static_cast<const uint8_t*>(init), size);
    else if (fill == 0) detail::AssignZeros(o->pixels, size);
    else detail::AssignFilled(o->pixels, size, fill);
    o->drawn.assign(size_t(height), 0);
    // A monochrome device bitmap has a fixed meaning for its bits, 0 black and 1 white. Other
    // bitmaps get their colours from the caller, if at all.
    if (device && bits == 1) o->colours = {RGBQuad{0, 0, 0, 0}, RGBQuad{255, 255, 255, 0}};
    return o;
}

// The number of table entries that follow a header: none above 8 bits, otherwise clrUsed, with 0
// meaning a full table. At 8 bits, 0 gives 256 and 16 gives 16.
uint32_t ColourCount(const BitmapInfoHeader& h) {
    if (h.bitCount > 8) return 0;
    uint32_t full = 1u << h.bitCount;
    return h.clrUsed && h.clrUsed < full ? h.clrUsed : full;
}

// The screen's depth, or a memory context's selected bitmap's (one bit with none selected).
uint32_t DcBits(const Object& d) {
    if (d.screen) return g_bmp.screenBits;
    Object* sel = Find(d.selected, Kind::Bitmap);
    return sel ? sel->bits : 1;
}

} // namespace

// Returns 0 for arguments it cannot handle and for rows beyond kMaxImage, so 0 is no usable row
// size.
uint32_t DibRowBytes(int32_t width, uint32_t bitCount) {
    if (width < 0 || bitCount == 0 || bitCount > 32) return 0;
    uint64_t rb = RowBytes(width, bitCount, 32);
    return rb > kMaxImage ? 0 : static_cast<uint32_t>(rb);
}

// Fields are written one by one at their little-endian offsets, so the result depends neither on
// struct padding nor on the host's byte order.
void WriteInfoHeader(const BitmapInfoHeader& h, uint8_t out[kInfoHeaderSize]) {
    Put32(out + 0, h.size);
    Put32(out + 4, static_cast<uint32_t>(h.width));
    Put32(out + 8, static_cast<uint32_t>(h.height));
    Put16(out + 12, h.planes);
    Put16(out + 14, h.bitCount);
    Put32(out + 16, h.compression);
    Put32(out + 20, h.sizeImage);
    Put32(out + 24, static_cast<uint32_t>(h.xPelsPerMeter));
    Put32(out + 28, static_cast<uint32_t>(h.yPelsPerMeter));
    Put32(out + 32, h.clrUsed);
    Put32(out + 36, h.clrImportant);
}

// Reads and checks a header, and leaves out untouched unless every check passes. Callers rely on
// that: after success the width is positive, the depth valid, the height nonzero and the image
// within kMaxImage.
bool ReadInfoHeader(const uint8_t* data, size_t size, BitmapInfoHeader* out) {
    if (!data || !out || size < kInfoHeaderSize) return false;
    BitmapInfoHeader h;
    h.size = Get32(data);
    h.width = static_cast<int32_t>(Get32(data + 4));
    h.height = static_cast<int32_t>(Get32(data + 8));
    h.planes = Get16(data + 12);
    h.bitCount = Get16(data + 14);
    h.compression = Get32(data + 16);
    h.sizeImage = Get32(data + 20);
    h.xPelsPerMeter = static_cast<int32_t>(Get32(data + 24));
    h.yPelsPerMeter = static_cast<int32_t>(Get32(data + 28));
    h.clrUsed = Get32(data + 32);
    h.clrImportant = Get32(data + 36);
    // INT32_MIN is refused because callers negate a negative height, and its negation does not fit
    // an int32_t.
    if (h.size < kInfoHeaderSize || h.size > size || h.planes != 1 || h.compression != BI_RGB ||
        !ValidDepth(h.bitCount) || h.width <= 0 || h.height == 0 || h.height == INT32_MIN)
        return false;
    if (h.bitCount <= 8 && h.clrUsed > (1u << h.bitCount)) return false;
    uint64_t rows = static_cast<uint64_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
    if (RowBytes(h.width, h.bitCount, 32) * rows > kMaxImage) return false;
    *out = h;
    return true;
}

bool ParsePackedDib(const uint8_t* data, size_t size, Dib* out, size_t bitsOffset) {
    BitmapInfoHeader h;
    if (!out || !ReadInfoHeader(data, size, &h)) return false;
    size_t colours = ColourCount(h);
    size_t tableEnd = h.size + colours * 4;
    if (tableEnd > size) return false;
    // bitsOffset counts from the start of data; 0 means the pixels follow the table. A 40-byte
    // header at 8 bits with clrUsed 0 has a table of 1024 bytes, so they start at 1064. An offset
    // inside the table is refused.
    size_t start = bitsOffset ? bitsOffset : tableEnd;
    if (start < tableEnd || start > size) return false;
    uint64_t rows = static_cast<uint64_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
    uint64_t need = static_cast<uint64_t>(DibRowBytes(h.width, h.bitCount)) * rows;
    // Compared by subtraction, which cannot go below zero because start was checked against size
    // above.
    if (need > size - start) return false;
    out->header = h;
    out->colours.resize(colours);
    for (size_t i = 0; i < colours; ++i) {
        const uint8_t* p = data + h.size + 4 * i;
        out->colours[i] = RGBQuad{p[0], p[1], p[2], p[3]};
    }
    // Rows are copied in the order of the data, not flipped; the sign of header.height still tells
    // which comes first.
    out->bits.assign(data + start, data + start + need);
    return true;
}

HPALETTE CreatePalette(uint16_t version, const PaletteEntry* entries, uint32_t count) {
    if (version != 0x300 || !entries || count == 0 || count > 256) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto o = std::make_unique<Object>(Kind::Palette);
    o->entries.assign(entries, entries + count);
    return Add(std::move(o));
}

// Picks the entry with the least squared distance in red, green and blue, red being the low byte
// of the colour. The strict comparison keeps the first of equal entries, so duplicates give the
// lowest index.
uint32_t GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
    Object* p = Find(palette, Kind::Palette);
    if (!p || p->entries.empty()) return CLR_INVALID;
    int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    uint32_t best = 0;
    long bestD = -1;
    for (size_t i = 0; i < p->entries.size(); ++i) {
        const PaletteEntry& e = p->entries[i];
        long d = (e.red - r) * (e.red - r) + (e.green - g) * (e.green - g) + (e.blue - b) * (e.blue - b);
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = static_cast<uint32_t>(i);
        }
    }
    return best;
}

uint32_t GetPaletteEntries(HPALETTE palette, uint32_t start, uint32_t count, PaletteEntry* out) {
    Object* p = Find(palette, Kind::Palette);
    if (!p) return 0;
    // Without a buffer the call reports how many entries there are. With one it copies up to count
    // and returns the number copied, which is 0 when start is past the end.
    if (!out) return static_cast<uint32_t>(p->entries.size());
    uint32_t n = 0;
    for (; n < count && start + n < p->entries.size(); ++n) out[n] = p->entries[start + n];
    return n;
}

HPALETTE GetStockPalette() { return kStockPaletteId; }

HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel, const void* bits) {
    if (planes != 1 || detail::InjectedFailure(detail::kFailBitmap)) return 0;
    // The caller's bits must already use the device layout, rows padded to 2 bytes, since they are
    // copied in one piece.
    auto o = NewBitmap(width, height, bitsPerPixel, true, bits);
    if (!o) return 0;
    return Add(std::move(o));
}

HBITMAP CreateBitmapIndirect(const BitmapDescription* d) {
    if (!d || d->type != 0 || d->planes != 1 || d->width <= 0 || d->height <= 0 || !ValidDepth(d->bitsPixel)) return 0;
    // The caller's rows must hold a row's pixels.
    if (uint64_t(d->widthBytes) * 8 < uint64_t(d->width) * d->bitsPixel) return 0;
    if (detail::InjectedFailure(detail::kFailBitmap)) return 0;
    auto o = NewBitmap(d->width, d->height, d->bitsPixel, true);
    if (!o) return 0;
    if (d->bits) {
        // The caller's stride may differ from the stored one, so only the shorter length is copied
        // per row. Three 24-bit pixels are stored in 10 bytes: of a 12-byte row 10 are copied, and
        // after a 9-byte row the tenth stays zero.
        const size_t n = std::min<size_t>(size_t(d->widthBytes), o->rowBytes);
        for (int32_t y = 0; y < d->height; ++y)
            memcpy(o->pixels.data() + size_t(y) * o->rowBytes, static_cast<const uint8_t*>(d->bits) + size_t(y) * size_t(d->widthBytes), n);
    }
    return Add(std::move(o));
}

HBITMAP CreateDIBitmap(HDC dc, const BitmapInfoHeader* header, uint32_t init, const void* bits,
                       const RGBQuad* colours, uint32_t usage) {
    if (!header || usage != DIB_RGB_COLORS || detail::InjectedFailure(detail::kFailBitmap)) return 0;
    if (dc && !Find(dc, Kind::DC)) return 0;
    uint8_t raw[kInfoHeaderSize];
    // The header goes through its byte form so that ReadInfoHeader's checks apply to it too. As
    // only 40 bytes are passed, a larger size field is refused.
    WriteInfoHeader(*header, raw);
    BitmapInfoHeader h;
    if (!ReadInfoHeader(raw, sizeof raw, &h)) return 0;
    bool topDown = h.height < 0;
    int32_t rows = topDown ? -h.height : h.height;
    auto o = NewBitmap(h.width, rows, h.bitCount, false);
    if (!o) return 0;
    uint32_t n = ColourCount(h);
    o->colours.assign(n, RGBQuad{});
    if (init & CBM_INIT) {
        // Leaving here frees the new bitmap, which has not been given a handle yet.
        if (!bits || (n && !colours)) return 0;
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* src = static_cast<const uint8_t*>(bits) + static_cast<size_t>(y) * o->rowBytes;
            // Bitmaps made here are stored top-down, so the rows of a bottom-up source are
            // reversed: with three rows, source row 0 goes to row 2.
            int32_t dst = topDown ? y : rows - 1 - y;
            memcpy(o->pixels.data() + static_cast<size_t>(dst) * o->rowBytes, src, o->rowBytes);
        }
        if (n) std::copy(colours, colours + n, o->colours.begin());
    }
    return Add(std::move(o));
}

// Works on the bitmap selected into a memory context; screen contexts and depths above 8 bits give
// 0. The count is cut at the end of the table: at 8 bits, start 250 and count 10 set 6 entries.
uint32_t SetDIBColorTable(HDC dc, uint32_t start, uint32_t count, const RGBQuad* colours) {
    Object* d = Find(dc, Kind::DC);
    Object* b = d && !d->screen ? Find(d->selected, Kind::Bitmap) : nullptr;
    if (!b || !colours || b->bits == 0 || b->bits > 8) return 0;
    const uint32_t n = 1u << b->bits;
    if (start >= n) return 0;
    if (count > n - start) count = n - start;
    if (b->colours.size() < n) b->colours.resize(n);
    std::copy(colours, colours + count, b->colours.begin() + start);
    return count;
}

HBITMAP CreateDIBSection(HDC dc, const BitmapInfoHeader* header, const RGBQuad* colours, uint32_t usage, void** bits) {
    return CreateFilledDIBSection(dc, header, colours, usage, bits, 0);
}

HBITMAP CreateFilledDIBSection(HDC dc, const BitmapInfoHeader* header, const RGBQuad* colours, uint32_t usage,
                               void** bits, uint8_t fill) {
    if (bits) *bits = nullptr;
    if (!header || usage != DIB_RGB_COLORS || detail::InjectedFailure(detail::kFailBitmap)) return 0;
    if (dc && !Find(dc, Kind::DC)) return 0;
    uint8_t raw[kInfoHeaderSize];
    WriteInfoHeader(*header, raw);
    BitmapInfoHeader h;
    if (!ReadInfoHeader(raw, sizeof raw, &h)) return 0;
    int32_t rows = h.height < 0 ? -h.height : h.height;
    auto o = NewBitmap(h.width, rows, h.bitCount, false, nullptr, fill);
    if (!o) return 0;
    // The rows stay where the caller writes them, in the header's order.
    o->bottomUp = h.height > 0;
    uint32_t n = ColourCount(h);
    o->colours.assign(n, RGBQuad{});
    if (n && colours) std::copy(colours, colours + n, o->colours.begin());
    // The caller gets the bitmap's own storage, not a copy. The pointer is good until
    // DeleteObject, which may pass the buffer on to a later bitmap.
    if (bits) *bits = o->pixels.data();
    return Add(std::move(o));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height) {
    Object* d = Find(dc, Kind::DC);
    if (!d || detail::InjectedFailure(detail::kFailBitmap)) return 0;
    // A memory context answers with the depth of its selected bitmap. A fresh one holds a 1-bit
    // bitmap, so it yields a monochrome result; pass a screen context to get the screen's depth.
    uint32_t bits = DcBits(*d);
    auto o = NewBitmap(width, height, bits, bits == 1);
    return o ? Add(std::move(o)) : 0;
}

bool GetObject(HBITMAP bitmap, BitmapObject* out) {
    Object* b = Find(bitmap, Kind::Bitmap);
    if (!b || !out) return false;
    out->width = b->width;
    out->height = b->height;
    out->widthBytes = static_cast<int32_t>(RowBytes(b->width, b->bits, 16));
    out->planes = 1;
    out->bitsPixel = static_cast<uint16_t>(b->bits);
    return true;
}

int GetDIBits(HDC dc, HBITMAP bitmap, uint32_t startScan, uint32_t scanLines, void* bits,
              BitmapInfoHeader* header, RGBQuad* colours, uint32_t usage) {
    Object* b = Find(bitmap, Kind::Bitmap);
    if (!b || !header || !Find(dc, Kind::DC) || usage != DIB_RGB_COLORS) return 0;
    // Without a buffer this only describes the bitmap: the header is filled in and the height
    // returned. A caller can size its buffer from sizeImage and call again.
    if (!bits) {
        header->size = 40;
        header->width = b->width;
        header->height = b->height;
        header->planes = 1;
        header->bitCount = static_cast<uint16_t>(b->bits);
        header->compression = BI_RGB;
        header->sizeImage = DibRowBytes(b->width, b->bits) * static_cast<uint32_t>(b->height);
        header->clrUsed = 0;
        header->clrImportant = 0;
        if (colours && b->bits <= 8) {
            for (size_t i = 0; i < (1u << b->bits); ++i) colours[i] = i < b->colours.size() ? b->colours[i] : RGBQuad{};
        }
        return b->height;
    }
    // No conversion is done: depth and width must match the bitmap's.
    if (header->bitCount != b->bits || header->width != b->width) return 0;
    bool topDown = header->height < 0;
    uint32_t rows = static_cast<uint32_t>(b->height);
    if (startScan >= rows) return 0;
    // Cut to the scan lines that exist: with 10 rows, start 8 and 5 lines wanted, 2 are copied and
    // returned.
    uint32_t n = std::min(scanLines, rows - startScan);
    uint32_t dibRow = DibRowBytes(b->width, b->bits);
    uint32_t copy = std::min(dibRow, b->rowBytes);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t fromBottom = startScan + i;          // scan lines count from the bottom
        uint32_t srcRow = rows - 1 - fromBottom;      // our rows are top-down
        // The rows asked for are the same in either order; only their place in the buffer changes.
        // With 4 rows, start 1 and 2 lines, rows 2 and 1 from the top are read; a top-down buffer
        // gets row 1 first.
        uint32_t dstIndex = topDown ? (n - 1 - i) : i;
        uint8_t* dst = static_cast<uint8_t*>(bits) + static_cast<size_t>(dstIndex) * dibRow;
        // srcRow counts from the top, so it is turned round again for a section whose storage
        // starts with the bottom row.
        uint32_t stored = b->bottomUp ? rows - 1 - srcRow : srcRow;
        memcpy(dst, b->pixels.data() + static_cast<size_t>(stored) * b->rowBytes, copy);
        // A device row can be shorter than a DIB row: 10 pixels of 1 bit take 2 bytes against 4.
        // The rest is zeroed so that the caller gets no stale bytes.
        if (copy < dibRow) memset(dst + copy, 0, dibRow - copy);
    }
    if (colours && b->bits <= 8)
        for (size_t i = 0; i < (1u << b->bits); ++i) colours[i] = i < b->colours.size() ? b->colours[i] : RGBQuad{};
    return static_cast<int>(n);
}

HDC GetDC(Handle window) {
    // Window 0 is accepted and gives a context for no particular window; ReleaseDC then has
    // nothing to show.
    if (window != 0 && !os::window::IsWindow(window)) return 0;
    if (detail::InjectedFailure(detail::kFailContext)) return 0;
    auto o = std::make_unique<Object>(Kind::DC);
    o->screen = true;
    o->window = window;
    o->drawingsAtGet = detail::Drawings();
    return Add(std::move(o));
}

int ReleaseDC(Handle, HDC dc) {
    Object* d = Find(dc, Kind::DC);
    if (!d || !d->screen) return 0;
    // Read now because Erase frees the object d points to. The drawing count is compared with the
    // one from GetDC; it is not kept per window, so drawing elsewhere in between counts too.
    const Handle window = d->window;
    const bool drew = window && detail::Drawings() != d->drawingsAtGet;
    detail::ReleaseDc(dc);
    Erase(dc);
    // What was drawn outside a paint (a highlight, a band) shows at once.
    if (drew) os::window::detail::ShowDrawn(window);
    return 1;
}

HDC CreateCompatibleDC(HDC dc) {
    if (dc && !Find(dc, Kind::DC)) return 0;
    if (detail::InjectedFailure(detail::kFailContext)) return 0;
    auto stub = NewBitmap(1, 1, 1, true);
    HBITMAP initial = Add(std::move(stub));
    auto o = std::make_unique<Object>(Kind::DC);
    o->selected = o->initial = initial;
    // The initial bitmap counts as selected from the start, so DeleteObject refuses it and no
    // other context can take it while it is in use here.
    Find(initial, Kind::Bitmap)->selectedInto = 1;
    return Add(std::move(o));
}

bool DeleteDC(HDC dc) {
    Object* d = Find(dc, Kind::DC);
    if (!d || d->screen) return false;
    detail::ReleaseDc(dc);
    // Looked up again instead of using the pointer from before ReleaseDc.
    d = Find(dc, Kind::DC);
    // Releases the bitmap still selected, so that it can be deleted or selected elsewhere later.
    // This must come before Erase, which frees the context holding the handle.
    if (Object* sel = Find(d->selected, Kind::Bitmap)) --sel->selectedInto;
    HBITMAP initial = d->initial;
    Erase(dc);
    Erase(initial);
    if (g_bmp.goneHook) g_bmp.goneHook(dc);
    return true;
}

Handle SelectObject(HDC dc, Handle object) {
    // Stock objects and extensions have their own slots in the drawing code, so they go to
    // SelectExt. What remains must be a bitmap and a memory context.
    if (detail::IsStockObject(object) || Find(object, Kind::Ext)) return detail::SelectExt(dc, object);
    Object* d = Find(dc, Kind::DC);
    Object* b = Find(object, Kind::Bitmap);
    if (!d || d->screen || !b) return 0;
    if (b->selectedInto && d->selected != object) return 0;   // one context at a time
    Object* old = Find(d->selected, Kind::Bitmap);
    // Selecting the bitmap that is already in place lowers and raises the same count, which leaves
    // it at 1, and returns the same handle.
    if (old) --old->selectedInto;
    ++b->selectedInto;
    Handle prev = d->selected;
    d->selected = object;
    return prev;
}

int GetDeviceCaps(HDC dc, int index) {
    Object* d = Find(dc, Kind::DC);
    if (!d) return 0;
    int own = 0;
    // The hook is asked first and its answer replaces the built-in one; only when it declines are
    // the values below used.
    if (g_bmp.capsHook && g_bmp.capsHook(dc, index, &own)) return own;
    uint32_t bits = DcBits(*d);
    // Palette capabilities apply only to a screen context while a screen palette is set; memory
    // contexts report none.
    bool palette = d->screen && !g_bmp.screenPalette.empty();
    switch (index) {
    case BITSPIXEL: return static_cast<int>(bits);
    case PLANES: return 1;
    case RASTERCAPS: return detail::DeviceCaps(dc, index, palette ? RC_PALETTE : 0);
    case SIZEPALETTE: return palette ? static_cast<int>(g_bmp.screenPalette.size()) : 0;
    default: return detail::DeviceCaps(dc, index, 0);
    }
}

uint32_t GetSystemPaletteEntries(HDC dc, uint32_t start, uint32_t count, PaletteEntry* out) {
    if (!Find(dc, Kind::DC) || g_bmp.screenPalette.empty()) return 0;
    if (!out) return static_cast<uint32_t>(g_bmp.screenPalette.size());
    uint32_t n = 0;
    for (; n < count && start + n < g_bmp.screenPalette.size(); ++n) out[n] = g_bmp.screenPalette[start + n];
    return n;
}

void SetScreenFormat(uint32_t bitsPixel, const PaletteEntry* palette, uint32_t count) {
    // A depth that is not supported becomes 32 bits. The old palette is dropped in any case, and a
    // new one is cut to 256 entries.
    g_bmp.screenBits = ValidDepth(bitsPixel) ? bitsPixel : 32;
    g_bmp.screenPalette.clear();
    if (palette && count) g_bmp.screenPalette.assign(palette, palette + std::min<uint32_t>(count, 256));
}

bool DeleteObject(Handle object) {
    if (object == kStockPaletteId || detail::IsStockObject(object)) return true;   // stock objects are never freed
    auto it = g_bmp.objects.find(object);
    // Contexts are refused here, because ReleaseDC and DeleteDC also have to undo selections and
    // drawing state.
    if (it == g_bmp.objects.end() || it->second->kind == Kind::DC) return false;
    if (it->second->kind == Kind::Ext) return detail::DeleteExt(object);
    // A selected bitmap stays until another is selected in its place, since the context refers to
    // it by handle.
    if (it->second->kind == Kind::Bitmap && it->second->selectedInto) return false;
    if (it->second->kind == Kind::Bitmap) {
        // The drawing code is told while the pixels are still in place; KeepSpare moves them out
        // on the next line, and Erase frees what is left.
        detail::BitmapGone(object, &it->second->pixels);
        KeepSpare(std::move(it->second->pixels));
    }
    Erase(it);
    return true;
}

// Counts contexts and extensions as well. A memory context adds two, itself and its 1x1 bitmap;
// the stock palette is not counted.
size_t ObjectCount() { return g_bmp.objects.size(); }

// One mark per row, in stored order, so for a bottom-up section mark 0 belongs to the bottom row.
// The pointer ends with the bitmap; an unknown handle gives null and sets rows to 0.
uint8_t* DrawnRows(HBITMAP bitmap, int32_t* rows) {
    Object* b = Find(bitmap, Kind::Bitmap);
    if (rows) *rows = b ? b->height : 0;
    return b ? b->drawn.data() : nullptr;
}

namespace detail {

void SetForeignDcHooks(CapsHook caps, GoneHook gone) {
    g_bmp.capsHook = caps;
    g_bmp.goneHook = gone;
}

// Lends pointers into the bitmap without copying. They must not be kept past its deletion, and the
// colours may move when SetDIBColorTable enlarges the table.
bool BitmapSurface(HBITMAP bitmap, SurfaceRef* out) {
    Object* b = Find(bitmap, Kind::Bitmap);
    if (!b || !out) return false;
    out->width = b->width;
    out->height = b->height;
    out->bits = b->bits;
    out->rowBytes = b->rowBytes;
    out->pixels = b->pixels.data();
    out->marks = b->drawn.data();
    out->colours = b->colours.data();
    out->colourCount = static_cast<uint32_t>(b->colours.size());
    out->device = b->device;
    out->bottomUp = b->bottomUp;
    return true;
}

bool DcInfo(HDC dc, DcRef* out) {
    Object* d = Find(dc, Kind::DC);
    if (!d || !out) return false;
    out->screen = d->screen;
    out->window = d->window;
    out->selected = d->selected;
    return true;
}

Ext* DcExt(HDC dc) {
    Object* d = Find(dc, Kind::DC);
    return d ? d->ext.get() : nullptr;
}

// Replaces and frees the context's earlier state, so pointers from DcExt end here. For an unknown
// context the state passed in is simply freed.
void SetDcExt(HDC dc, std::unique_ptr<Ext> ext) {
    if (Object* d = Find(dc, Kind::DC)) d->ext = std::move(ext);
}

// Gives a drawing extension its own handle in the same table as bitmaps and contexts, so a handle
// never stands for two living objects.
Handle AddExt(std::unique_ptr<Ext> ext) {
    auto o = std::make_unique<Object>(Kind::Ext);
    o->ext = std::move(ext);
    return Add(std::move(o));
}

Ext* FindExt(Handle h) {
    Object* o = Find(h, Kind::Ext);
    return o ? o->ext.get() : nullptr;
}

// The kind is checked first, so a bitmap or context handle passed by mistake is left alone.
void EraseExt(Handle h) {
    if (Find(h, Kind::Ext)) Erase(h);
}

bool IsBitmap(Handle h) { return Find(h, Kind::Bitmap) != nullptr; }
bool IsPalette(Handle h) { return Find(h, Kind::Palette) != nullptr; }

} // namespace detail

} // namespace os::bitmap
