// Stands in for the image library (library id 81) in the tests: its bitmap and memory entries
// over Debian's libfreeimage, found at run time, with the engine's bitmaps (os/bitmap) as the
// bitmap handles. Without libfreeimage every entry answers 0, as the core's stubs do.
#include "../../ds2format.h"

#include "os/bitmap.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Bridges the engine's 32-bit bitmap handles and FreeImage's own images by copying pixels and
// palettes both ways, and encodes or decodes images through memory streams. Each entry first asks
// L() for the function table, which is filled on first use and then shared, and gives 0 or null if
// it is not ok. Images from the two load entries belong to the caller until iFreeImage_Delete. A
// saved stream lives in the caller's FipMemory until iFreeImage_FreeHandle closes it.
#define FIP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace bm = os::bitmap;

// Laid over the library's palette memory through a cast pointer, so the order and the four-byte
// size must match its entries.
struct Quad {
    uint8_t blue, green, red, reserved;
};

// The library's entries used here.
struct Lib {
    void* (*openMemory)(uint8_t*, uint32_t) = nullptr;
    void (*closeMemory)(void*) = nullptr;
    void* (*loadFromMemory)(int, void*, int) = nullptr;
    int (*saveToMemory)(int, void*, void*, int) = nullptr;
    int (*acquireMemory)(void*, uint8_t**, uint32_t*) = nullptr;
    void* (*fromRawBits)(uint8_t*, int, int, int, unsigned, unsigned, unsigned, unsigned, int) = nullptr;
    unsigned (*width)(void*) = nullptr;
    unsigned (*height)(void*) = nullptr;
    unsigned (*bpp)(void*) = nullptr;
    unsigned (*pitch)(void*) = nullptr;
    uint8_t* (*bits)(void*) = nullptr;
    Quad* (*palette)(void*) = nullptr;
    void (*unload)(void*) = nullptr;
    // True only when every pointer above was found; call none of them before testing it.
    bool ok = false;
};

// F is deduced from the field being filled, so a field's declared signature must match the
// library's function: the cast checks nothing.
template <typename F>
bool bind(void* so, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(so, name));
    return f != nullptr;
}

// The static is built once, on the first call. The library is not closed again, so the pointers
// stay valid for the life of the process.
const Lib& L() {
    static const Lib lib = [] {
        Lib l;
        void* so = dlopen("libfreeimage.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!so) return l;
        void (*init)(int) = nullptr;
        // The chain stops at the first missing name, leaving later pointers null and ok false.
        l.ok = bind(so, "FreeImage_OpenMemory", l.openMemory) && bind(so, "FreeImage_CloseMemory", l.closeMemory) &&
               bind(so, "FreeImage_LoadFromMemory", l.loadFromMemory) && bind(so, "FreeImage_SaveToMemory", l.saveToMemory) &&
               bind(so, "FreeImage_AcquireMemory", l.acquireMemory) && bind(so, "FreeImage_ConvertFromRawBits", l.fromRawBits) &&
               bind(so, "FreeImage_GetWidth", l.width) && bind(so, "FreeImage_GetHeight", l.height) &&
               bind(so, "FreeImage_GetBPP", l.bpp) && bind(so, "FreeImage_GetPitch", l.pitch) &&
               bind(so, "FreeImage_GetBits", l.bits) && bind(so, "FreeImage_GetPalette", l.palette) &&
               bind(so, "FreeImage_Unload", l.unload);
        // Initialising is optional: a library without this entry still counts as usable.
        if (l.ok && bind(so, "FreeImage_Initialise", init)) init(0);
        return l;
    }();
    return lib;
}

} // namespace

FIP_EXPORT void* iFreeImage_LoadFromHBITMAP(uint32_t bitmap) {
    const Lib& l = L();
    bm::BitmapObject o{};
    if (!l.ok || !bm::GetObject(bm::HBITMAP(bitmap), &o) || o.width <= 0 || o.height <= 0) return nullptr;
    bm::HDC dc = bm::CreateCompatibleDC(0);
    bm::BitmapInfoHeader h{};
    std::vector<bm::RGBQuad> table(256);
    // With no buffer this call only fills in the header, whose size and depth the second call
    // needs to fetch the rows.
    bool ok = bm::GetDIBits(dc, bm::HBITMAP(bitmap), 0, 0, nullptr, &h, table.data(), bm::DIB_RGB_COLORS) > 0;
    const uint32_t row = ok ? bm::DibRowBytes(h.width, h.bitCount) : 0;
    // A height of zero or less gives an empty buffer instead of wrapping to a huge size.
    std::vector<uint8_t> rows(size_t(row) * size_t(h.height > 0 ? h.height : 0));
    ok = ok && row && bm::GetDIBits(dc, bm::HBITMAP(bitmap), 0, uint32_t(h.height), rows.data(), &h, table.data(),
                                    bm::DIB_RGB_COLORS) > 0;
    bm::DeleteDC(dc);
    if (!ok) return nullptr;
    // The bitmap's rows are bottom-up, as the library keeps them.
    void* image = l.fromRawBits(rows.data(), h.width, h.height, int(row), h.bitCount, 0xFF0000, 0xFF00, 0xFF, 0);
    // Only depths up to 8 bits have a palette: 4 bits copies 1 << 4 = 16 of the table's 256
    // entries.
    if (image && h.bitCount <= 8)
        if (Quad* p = l.palette(image))
            for (uint32_t i = 0; i < (1u << h.bitCount); ++i) p[i] = Quad{table[i].blue, table[i].green, table[i].red, 0};
    return image;
}

// Makes a new bitmap and leaves the image with the caller. Depths outside the listed ones, such as
// 16 bits, answer 0.
FIP_EXPORT int32_t iFreeImage_CopyToHBITMAP(void* image) {
    const Lib& l = L();
    if (!l.ok || !image) return 0;
    bm::BitmapInfoHeader h{};
    h.width = int32_t(l.width(image)), h.height = int32_t(l.height(image));
    h.bitCount = uint16_t(l.bpp(image));
    if (h.width <= 0 || h.height <= 0 || (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24 && h.bitCount != 32))
        return 0;
    std::vector<bm::RGBQuad> table;
    if (h.bitCount <= 8) {
        const Quad* p = l.palette(image);
        for (uint32_t i = 0; p && i < (1u << h.bitCount); ++i) table.push_back(bm::RGBQuad{p[i].blue, p[i].green, p[i].red, 0});
        h.clrUsed = uint32_t(table.size());
    }
    void* bits = nullptr;
    bm::HBITMAP b = bm::CreateDIBSection(0, &h, table.empty() ? nullptr : table.data(), bm::DIB_RGB_COLORS, &bits);
    if (!b || !bits) return 0;
    const uint32_t row = bm::DibRowBytes(h.width, h.bitCount), pitch = l.pitch(image);
    const uint8_t* from = l.bits(image);
    // Source and target may pad their rows differently, so each advances by its own stride and the
    // shorter length is copied. The positive height makes the section bottom-up, like the image.
    for (int32_t y = 0; from && y < h.height; ++y)
        memcpy(static_cast<uint8_t*>(bits) + size_t(y) * row, from + size_t(y) * pitch, std::min(row, pitch));
    return int32_t(b);
}

FIP_EXPORT int32_t iFreeImage_SaveToMem(int format, void* image, ds2::FipMemory* m, int flags) {
    const Lib& l = L();
    if (!l.ok || !image || !m) return 0;
    void* stream = l.openMemory(nullptr, 0);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!stream || !l.saveToMemory(format, image, stream, flags) || !l.acquireMemory(stream, &data, &size)) {
        if (stream) l.closeMemory(stream);
        return 0;
    }
    // The data pointer refers to memory owned by the stream, so the stream must stay open while
    // the caller reads it.
    m->handle = stream, m->data = data, m->size = size;
    return 1;
}

FIP_EXPORT int32_t iFreeImage_FreeHandle(ds2::FipMemory* m) {
    if (m && m->handle && L().ok) L().closeMemory(m->handle);
    // Clearing the record drops the data pointer that died with the stream.
    if (m) *m = ds2::FipMemory{};
    return 0;
}

FIP_EXPORT void* iFreeImage_LoadFromMem(int format, ds2::FipMemory* m, int flags) {
    const Lib& l = L();
    // The stream takes a 32-bit length, so a larger size is refused rather than cut short by the
    // cast.
    if (!l.ok || !m || !m->data || !m->size || m->size > UINT32_MAX) return nullptr;
    void* stream = l.openMemory(m->data, uint32_t(m->size));
    if (!stream) return nullptr;
    void* image = l.loadFromMemory(format, stream, flags);
    // The decoded image holds its own pixels, so the stream can go whether or not loading
    // succeeded.
    l.closeMemory(stream);
    return image;
}

FIP_EXPORT int32_t iFreeImage_GetBitNumber(void* image) { return image && L().ok ? int32_t(L().bpp(image)) : 0; }

FIP_EXPORT int32_t iFreeImage_Delete(void* image) {
    if (image && L().ok) L().unload(image);
    return 0;
}
