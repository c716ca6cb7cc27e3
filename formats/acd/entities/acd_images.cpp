// Raster images and OLE frames: the rasters a drawing carries inside itself, wrapped into
// TIFF files the raster readers take. The extended-record list lands with the image
// converter; until then there is none to free.
#include "../driver/acd_driver.h"
#include "acd_images.h"
#include "vx/flr.h"

#include <stdlib.h>
#include <string.h>

namespace {

void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24); }

struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

// The common part of the header area: byte order, IFD offset, resolutions, twelve entries.
void header(uint8_t* h, uint32_t resolution, const Entry (&entries)[12]) {
    memset(h, 0, ACD_TIFF_HEADER);
    h[0] = 'I', h[1] = 'I';
    put16(h + 2, 42);
    put32(h + 4, 24);
    put32(h + 8, resolution), put32(h + 12, 1);
    put32(h + 16, resolution), put32(h + 20, 1);
    put16(h + 24, 12);
    for (int i = 0; i < 12; ++i) {
        uint8_t* e = h + 26 + 12 * i;
        put16(e, entries[i].tag), put16(e + 2, entries[i].type);
        put32(e + 4, entries[i].count), put32(e + 8, entries[i].value);
    }
    put32(h + 170, 0);
}

int32_t readAll(OBJ_Object* handle, uint8_t* into, int32_t n) {
    int32_t got = 0;
    while (got < n) {
        const int32_t r = FLR_Read(handle, into + got, n - got);
        if (r <= 0) break;
        got += r;
    }
    return got;
}

} // namespace

extern "C" {

void acd_FreeXrecordData(void) {}

int32_t acd_IsInfoEntryName(const char* entry, const char* image) {
    if (!entry || !image) return 0;
    const size_t n = strlen(image);
    if (strncmp(entry, image, n) != 0 || entry[n] != '_' || !entry[n + 1]) return 0;
    for (const char* p = entry + n + 1; *p; ++p)
        if (*p < '0' || *p > '9') return 0;
    return 1;
}

int32_t acd_IsTiffStorage(OBJ_Object* storage) {
    OBJ_Object* h = nullptr;
    if (!storage || FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) != 0 || !h) return -1;
    uint8_t b[4] = {};
    const int32_t n = readAll(h, b, 4);
    FLR_Close(h);
    if (n == 4 && ((b[0] == 0x49 && b[1] == 0x49 && b[2] == 0x2A && b[3] == 0) ||
                   (b[0] == 0x4D && b[1] == 0x4D && b[2] == 0 && b[3] == 0x2A)))
        return 0;
    return -1;
}

int32_t acd_CopyTiffToStorage(const uint8_t* headerArea, OBJ_Object* raw, OBJ_Object** out) {
    *out = nullptr;
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* w = nullptr;
    if (!storage) return -1;
    if (FLR_Open(storage, FLR_WRITE | FLR_RANDOM, &w) != 0 || !w) {
        FLR_DestroyObject(storage);
        return -1;
    }
    bool ok = FLR_Write(w, headerArea, ACD_TIFF_HEADER) == ACD_TIFF_HEADER;
    uint8_t block[2048];
    int64_t copied = 0;
    while (ok) {
        const int32_t n = FLR_Read(raw, block, sizeof block);
        if (n <= 0) break;
        ok = FLR_Write(w, block, n) == n;
        copied += n;
    }
    FLR_Close(w);
    // A wrapper without image data holds nothing a reader could show.
    if (!ok || copied == 0) {
        FLR_DestroyObject(storage);
        return -1;
    }
    *out = storage;
    return 0;
}

int32_t acd_WriteBilevelTiff(OBJ_Object* raw, int32_t width, int32_t height, uint32_t resolution, OBJ_Object** out) {
    const Entry e[12] = {{254, 4, 1, 0},   {256, 4, 1, uint32_t(width)}, {257, 4, 1, uint32_t(height)},
                         {258, 3, 1, 1},   {259, 3, 1, 4},               {262, 3, 1, 0},
                         {273, 4, 1, 1710}, {277, 3, 1, 1},              {278, 4, 1, uint32_t(height)},
                         {282, 5, 1, 8},   {283, 5, 1, 16},              {293, 3, 1, 0}};
    uint8_t h[ACD_TIFF_HEADER];
    header(h, resolution, e);
    return acd_CopyTiffToStorage(h, raw, out);
}

int32_t acd_WritePaletteTiff(OBJ_Object* raw, int32_t width, int32_t height, uint32_t resolution, OBJ_Object** out) {
    uint8_t palette[768];
    if (readAll(raw, palette, 768) != 768) return -1;
    const Entry e[12] = {{254, 4, 1, 0},   {256, 4, 1, uint32_t(width)}, {257, 4, 1, uint32_t(height)},
                         {258, 3, 1, 8},   {259, 3, 1, 5},               {262, 3, 1, 3},
                         {273, 4, 1, 1710}, {277, 3, 1, 1},              {278, 4, 1, uint32_t(height)},
                         {282, 5, 1, 8},   {283, 5, 1, 16},              {320, 3, 768, 174}};
    uint8_t h[ACD_TIFF_HEADER];
    header(h, resolution, e);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) put16(h + 174 + 2 * (256 * c + i), uint32_t(palette[3 * i + c]) * 257u);
    return acd_CopyTiffToStorage(h, raw, out);
}

int32_t acd_WriteRgbTiff(OBJ_Object* raw, int32_t width, int32_t height, uint32_t resolution, OBJ_Object** out) {
    const Entry e[12] = {{254, 4, 1, 0},   {256, 4, 1, uint32_t(width)}, {257, 4, 1, uint32_t(height)},
                         {258, 3, 3, 1710}, {259, 3, 1, 5},              {262, 3, 1, 2},
                         {273, 4, 1, 1716}, {277, 3, 1, 3},              {278, 4, 1, uint32_t(height)},
                         {282, 5, 1, 8},   {283, 5, 1, 16},              {0, 0, 0, 0}};
    uint8_t h[ACD_TIFF_HEADER];
    header(h, resolution, e);
    return acd_CopyTiffToStorage(h, raw, out);
}

int32_t acd_WrapRawRaster(OBJ_Object* raw, OBJ_Object* info, OBJ_Object** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!raw || !info) return -1;
    OBJ_Object* ih = nullptr;
    uint8_t record[144];
    if (FLR_Open(info, FLR_READ | FLR_RANDOM, &ih) != 0 || !ih) return -1;
    const int32_t got = readAll(ih, record, 144);
    FLR_Close(ih);
    if (got != 144) return -1;
    const uint32_t resolution = uint32_t(record[12]) | uint32_t(record[13]) << 8 | uint32_t(record[14]) << 16 |
                                uint32_t(record[15]) << 24;
    OBJ_Object* rh = nullptr;
    if (FLR_Open(raw, FLR_READ | FLR_RANDOM, &rh) != 0 || !rh) return -1;
    uint8_t head[10];
    int32_t result = -1;
    if (readAll(rh, head, 10) == 10 && (head[0] == 1 || head[0] == 2)) {
        const int32_t width = int32_t(uint32_t(head[1]) | uint32_t(head[2]) << 8 | uint32_t(head[3]) << 16 |
                                      uint32_t(head[4]) << 24);
        const int32_t height = int32_t(uint32_t(head[5]) | uint32_t(head[6]) << 8 | uint32_t(head[7]) << 16 |
                                       uint32_t(head[8]) << 24);
        const int32_t depth = head[9];
        // A raster no reader could hold: its pixels would pass 2^34 bits.
        const bool sized = width > 0 && height > 0 && uint64_t(width) * uint64_t(height) * uint64_t(depth) <= (1ull << 34);
        if (sized) {
            if (depth == 1) result = acd_WriteBilevelTiff(rh, width, height, resolution, out);
            else if (depth == 8) result = acd_WritePaletteTiff(rh, width, height, resolution, out);
            else if (depth == 24) result = acd_WriteRgbTiff(rh, width, height, resolution, out);
        }
    }
    FLR_Close(rh);
    return result;
}

} // extern "C"
