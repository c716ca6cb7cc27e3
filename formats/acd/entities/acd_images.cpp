// Raster images and OLE frames: the rasters a drawing carries inside itself (found through
// its extended records and dictionaries), wrapped into TIFF files the raster readers take.
#include "../driver/acd_driver.h"
#include "../driver/acd_fonts.h"
#include "acd_images.h"
#include "acd_bodies.h"
#include "acd_polylines.h"
#include "acd_simple.h"
#include "driver/acd_acis.h"
#include "os/metafile.h"
#include "vx/cfg.h"
#include "vx/efl.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <math.h>
#include <stdio.h>
#include <strings.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>

namespace {

// Stores the low 16 bits byte by byte, low byte first, so the result does not depend on the host's
// byte order or on the alignment of p. Higher bits are dropped: 0x12345 is stored as 45 23.
void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24); }

// One TIFF directory entry. The value field holds either the value itself or, where it does not
// fit in four bytes, an offset from the start of the file. Written low byte first, a 16-bit value
// lands in the first two bytes, where a little-endian TIFF expects it.
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

// The common part of the header area: byte order, IFD offset, resolutions, twelve entries.
void header(uint8_t* h, uint32_t resolution, const Entry (&entries)[12]) {
    // The header goes to the file as a block, so bytes that no later step sets must be zero and
    // not stack leftovers.
    memset(h, 0, ACD_TIFF_HEADER);
    h[0] = 'I', h[1] = 'I';
    put16(h + 2, 42);
    // The directory starts at 24 because the two resolution fractions take bytes 8 to 15 and 16 to
    // 23.
    put32(h + 4, 24);
    // Resolutions are stored as fractions over 1. The entries for tags 282 and 283 refer to them
    // by offsets 8 and 16, so these positions and the callers' tables must change together.
    put32(h + 8, resolution), put32(h + 12, 1);
    put32(h + 16, resolution), put32(h + 20, 1);
    // The entry count precedes the entries: 2 bytes at 24, then 12 entries of 12 bytes from 26,
    // which end at 26 + 144 = 170.
    put16(h + 24, 12);
    for (int i = 0; i < 12; ++i) {
        uint8_t* e = h + 26 + 12 * i;
        put16(e, entries[i].tag), put16(e + 2, entries[i].type);
        put32(e + 4, entries[i].count), put32(e + 8, entries[i].value);
    }
    // A next-directory offset of zero ends the chain. These four bytes end at 174, which is where
    // the palette writer puts its colour map.
    put32(h + 170, 0);
}

// Repeats short reads until n bytes have arrived. End of data and a read error both stop the loop,
// so a caller that needs the full amount must compare the result with n.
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

// A node of the list of rasters and info records, found by handle. The node owns body.storage,
// which acd_FreeXrecordData destroys with it.
struct AcdXrecordData {
    AcdXrecordBody body;
    Handle handle;
    AcdXrecordData* next;
};

namespace {

// Head of the current list, newest record first. It is shared by the functions below, and
// acd_SwapXrecordData exchanges it as a whole.
AcdXrecordData* g_xrecords = nullptr;

bool sameHandle(const Handle& a, const Handle& b) { return a.high == b.high && a.low == b.low; }

// The first entry of any dictionary with this name, or with this handle.
const AcdDictionaryEntry* entryNamed(const char* name) {
    // Names are compared exactly, case included, and the first match in table order wins. The
    // result points into the driver state's own array, so it must not be freed or kept past the
    // dictionaries.
    const AcdDriverState& s = acd::State();
    for (int32_t i = 0; i < s.dictionaryCount && s.dictionaries; ++i)
        for (int32_t k = 0; k < s.dictionaries[i].entryCount && s.dictionaries[i].entries; ++k)
            if (strcmp(s.dictionaries[i].entries[k].name, name) == 0) return &s.dictionaries[i].entries[k];
    return nullptr;
}

// Searches by handle in the same order. acd_FindEmbeddedRaster uses it to turn an image
// definition's handle into the name under which its raster is filed.
const AcdDictionaryEntry* entryFor(const Handle& h) {
    const AcdDriverState& s = acd::State();
    for (int32_t i = 0; i < s.dictionaryCount && s.dictionaries; ++i)
        for (int32_t k = 0; k < s.dictionaries[i].entryCount && s.dictionaries[i].entries; ++k)
            if (sameHandle(s.dictionaries[i].entries[k].handle, h)) return &s.dictionaries[i].entries[k];
    return nullptr;
}

// A dictionary is itself listed by name as an entry of some dictionary, so the name yields a
// handle first and the handle then yields the dictionary. Null when either step finds nothing.
const AcdDictionary* dictionaryNamed(const char* name) {
    const AcdDictionaryEntry* e = entryNamed(name);
    return e ? acd_FindDictionary(e->handle, &acd::State()) : nullptr;
}

} // namespace

extern "C" {

// Copies the body's fields but not the storage behind them: after a result of 0 the list owns
// body->storage and the caller must not destroy it. On -1 the storage has not been touched and
// remains the caller's.
int32_t acd_AddXrecordData(Handle handle, const AcdXrecordBody* body) {
    auto* item = static_cast<AcdXrecordData*>(acd_Calloc(1, sizeof(AcdXrecordData)));
    if (!item || !body) {
        acd_Free(item);
        return -1;
    }
    item->body = *body;
    item->handle = handle;
    // Adding at the front means that, of two records with the same handle, the later one is found.
    item->next = g_xrecords;
    g_xrecords = item;
    return 0;
}

// Returns the address of the node's storage field and not its value, so that
// acd_FindEmbeddedRaster can replace a raw raster in place. The field may hold null even when the
// handle is found, so callers test both.
OBJ_Object** acd_FindXrecordData(Handle handle) {
    for (AcdXrecordData* i = g_xrecords; i; i = i->next)
        if (sameHandle(i->handle, handle)) return &i->body.storage;
    return nullptr;
}

// Installs another list and hands the previous one to the caller without freeing either. A nested
// load can swap in null, do its work, free its own records and then swap the old list back.
AcdXrecordData* acd_SwapXrecordData(AcdXrecordData* list) {
    AcdXrecordData* old = g_xrecords;
    g_xrecords = list;
    return old;
}

// Destroys the storages along with the nodes, so pointers obtained from acd_FindXrecordData or
// acd_FindEmbeddedRaster are invalid afterwards.
void acd_FreeXrecordData(void) {
    for (AcdXrecordData* i = g_xrecords; i;) {
        // The link is read before the node is freed, since it lives inside that node.
        AcdXrecordData* next = i->next;
        if (i->body.storage) OBJ_DestroyObjectTrace(i->body.storage, VX_HERE);
        acd_Free(i);
        i = next;
    }
    g_xrecords = nullptr;
}

// Looks for the letters BM, in either case, within the next 1024 bytes of the stream. A match
// after a dot or before a p is skipped, so the ending of a name such as photo.bmp is not taken for
// the bitmap header. The search starts at 1, which leaves 0 free to mean not found. The stream is
// left where the reading stopped.
int32_t acd_FindOleBitmap(OBJ_Object* stream) {
    if (!stream) return 0;
    uint8_t b[1024];
    const int32_t n = readAll(stream, b, sizeof b);
    // The test looks one byte back and two ahead, so i stays from 1 to 1021 (1021 + 2 is the last
    // index of the buffer) and within the n bytes read.
    for (int32_t i = 1; i <= 1021 && i + 2 < n; ++i)
        if (b[i - 1] != '.' && (b[i] | 0x20) == 'b' && (b[i + 1] | 0x20) == 'm' && (b[i + 2] | 0x20) != 'p') return i;
    return 0;
}

// A cheap test of the 18-byte header, for use at arbitrary offsets. It compares individual bytes
// and so needs no alignment.
int32_t acd_IsMetafileHeader(const uint8_t* b, uint32_t size) {
    if (!b || size < 18) return 0;
    const uint32_t type = uint32_t(b[0]) | uint32_t(b[1]) << 8, words = uint32_t(b[2]) | uint32_t(b[3]) << 8;
    const uint32_t version = uint32_t(b[4]) | uint32_t(b[5]) << 8;
    // The size in words is doubled in 64 bits below. In 32 bits a claimed 0x80000009 words would
    // wrap round to 18 bytes and pass.
    const uint32_t total = uint32_t(b[6]) | uint32_t(b[7]) << 8 | uint32_t(b[8]) << 16 | uint32_t(b[9]) << 24;
    // A memory or disk metafile of version 1 or 3, its size in words within the bytes.
    return (type == 1 || type == 2) && words == 9 && (version == 0x100 || version == 0x300) && total >= 9 &&
           uint64_t(total) * 2 <= size;
}

// Returns the buffer with the whole stream, not a pointer to the metafile, which starts at
// *offset. The caller owns the buffer. *size counts the bytes from there to the end of the stream,
// which can be more than the metafile itself needs. Both outputs are zero when nothing is found.
uint8_t* acd_FindOleMetafile(OBJ_Object* stream, uint32_t* offset, uint32_t* size) {
    if (offset) *offset = 0;
    if (size) *size = 0;
    FLR_StatusRecord st{};
    // The upper limit keeps the size within the signed 32-bit count that readAll takes.
    if (!stream || FLR_Stat(stream, &st) != 0 || st.size > 0x7FFFFFF0u) return nullptr;
    const uint32_t n = uint32_t(st.size);
    auto* bytes = static_cast<uint8_t*>(acd_Alloc(n ? n : 1, 1));
    if (!bytes) return nullptr;
    int32_t high = 0;
    FLR_Seek(stream, 0, &high, FLR_SEEK_SET);
    const uint32_t got = uint32_t(readAll(stream, bytes, int32_t(n)));
    // Rewinds the stream because acd_ConvertOleFrame may pass it on to placeOleBitmap, whose
    // search begins at the current position.
    high = 0;
    FLR_Seek(stream, 0, &high, FLR_SEEK_SET);
    // Only offsets whose header fits go to the parser: it never sees most of the stream.
    for (uint32_t at = 0; at + 18 <= got; ++at) {
        if (!acd_IsMetafileHeader(bytes + at, got - at)) continue;
        // A plausible header can occur by chance inside other data, so the system's parser must
        // accept the bytes too. If it refuses, the search goes on at the next offset. The handle
        // serves as a test and is deleted at once.
        const os::metafile::HMETAFILE mf = os::metafile::SetMetaFileBitsEx(got - at, bytes + at);
        if (!mf) continue;
        os::metafile::DeleteMetaFile(mf);
        if (offset) *offset = at;
        if (size) *size = got - at;
        return bytes;
    }
    acd_Free(bytes);
    return nullptr;
}

// Goes from the definition's handle to its entry name, from there to an entry of the raster
// dictionary and then to the stored data. On success *out is borrowed: the storage still belongs
// to the record list, so the caller may open it but must not destroy it.
int32_t acd_FindEmbeddedRaster(Handle definition, OBJ_Object** out) {
    if (out) *out = nullptr;
    const AcdDictionary* rasters = dictionaryNamed("RASTERDWG");
    const AcdDictionaryEntry* image = entryFor(definition);
    if (!out || !rasters || !image) return -1;
    const AcdDictionaryEntry* entry = nullptr;
    // Entry order decides: a $RDWG$ entry that comes before one with the image's own name is the
    // one taken.
    for (int32_t k = 0; !entry && k < rasters->entryCount && rasters->entries; ++k)
        if (strcmp(rasters->entries[k].name, image->name) == 0 || strcmp(rasters->entries[k].name, "$RDWG$") == 0)
            entry = &rasters->entries[k];
    OBJ_Object** raster = entry ? acd_FindXrecordData(entry->handle) : nullptr;
    if (!raster || !*raster) return -1;
    // Zero means yes here. Storage that is already a TIFF, including one wrapped by an earlier
    // call, is handed out as it is.
    if (acd_IsTiffStorage(*raster) == 0) {
        *out = *raster;
        return 0;
    }
    // A raw raster does not carry its resolution, so the matching info record is needed before it
    // can be wrapped.
    const AcdDictionary* infos = dictionaryNamed("RASTERDWGINFO");
    const AcdDictionaryEntry* info = nullptr;
    for (int32_t k = 0; infos && !info && k < infos->entryCount && infos->entries; ++k)
        if (acd_IsInfoEntryName(infos->entries[k].name, image->name)) info = &infos->entries[k];
    OBJ_Object** infoData = info ? acd_FindXrecordData(info->handle) : nullptr;
    if (!infoData || !*infoData) return -1;
    OBJ_Object* tiff = nullptr;
    // The raw storage is destroyed whether or not wrapping worked. After a failure the record's
    // field is null, so a later lookup stops at the null check above and does not reach a
    // destroyed object.
    const int32_t wrapped = acd_WrapRawRaster(*raster, *infoData, &tiff);
    // A later image of the same raster finds the TIFF itself.
    OBJ_DestroyObjectTrace(*raster, VX_HERE);
    *raster = wrapped == 0 ? tiff : nullptr;
    if (wrapped != 0) return -1;
    *out = tiff;
    return 0;
}

// Accepts the image name followed by an underscore and at least one digit, with nothing after the
// digits. For the image plan, plan_12 matches, while plan_, plan_1a and plan12 do not.
int32_t acd_IsInfoEntryName(const char* entry, const char* image) {
    if (!entry || !image) return 0;
    const size_t n = strlen(image);
    // entry[n] can be read once the first n characters are known to be equal, because entry is
    // then at least n characters long.
    if (strncmp(entry, image, n) != 0 || entry[n] != '_' || !entry[n + 1]) return 0;
    for (const char* p = entry + n + 1; *p; ++p)
        if (*p < '0' || *p > '9') return 0;
    return 1;
}

// Returns 0 for a TIFF and -1 for anything else, the opposite sense of acd_IsInfoEntryName and
// acd_IsMetafileHeader. Both byte orders are recognised: II 2A 00 and MM 00 2A. An empty or
// shorter storage gives -1.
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

// Writes the header area and then whatever is left in raw from its current position, so the
// callers must already have consumed the fields in front of the image data. On success the new
// memory storage belongs to the caller. On failure it is destroyed and *out stays null.
int32_t acd_CopyTiffToStorage(const uint8_t* headerArea, OBJ_Object* raw, OBJ_Object** out) {
    *out = nullptr;
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* w = nullptr;
    if (!storage) return -1;
    if (FLR_Open(storage, FLR_WRITE | FLR_RANDOM, &w) != 0 || !w) {
        OBJ_DestroyObjectTrace(storage, VX_HERE);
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
    // The write handle is closed first, since the storage is then either destroyed or handed over
    // to be opened for reading.
    FLR_Close(w);
    // A wrapper without image data holds nothing a reader could show.
    if (!ok || copied == 0) {
        OBJ_DestroyObjectTrace(storage, VX_HERE);
        return -1;
    }
    *out = storage;
    return 0;
}

// Describes the data as one strip (rows per strip equals the height) with one bit per pixel, Group
// 4 fax compression (259 = 4) and zero meaning white (262 = 0). The compressed bytes are passed
// through without being decoded.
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
    // The palette lies between the ten-byte raster head and the pixels. Reading it here also moves
    // raw on to the image data that acd_CopyTiffToStorage copies.
    if (readAll(raw, palette, 768) != 768) return -1;
    // Eight bits per pixel, LZW compression (259 = 5) and palette colour (262 = 3). Tag 320 places
    // the 768 colour values at offset 174, straight after the directory.
    const Entry e[12] = {{254, 4, 1, 0},   {256, 4, 1, uint32_t(width)}, {257, 4, 1, uint32_t(height)},
                         {258, 3, 1, 8},   {259, 3, 1, 5},               {262, 3, 1, 3},
                         {273, 4, 1, 1710}, {277, 3, 1, 1},              {278, 4, 1, uint32_t(height)},
                         {282, 5, 1, 8},   {283, 5, 1, 16},              {320, 3, 768, 174}};
    uint8_t h[ACD_TIFF_HEADER];
    header(h, resolution, e);
    // The source holds red, green and blue together for each colour, while TIFF wants all reds,
    // then all greens, then all blues, in 16 bits. Green of colour 2 moves from palette[7] to
    // offset 174 + 2 * 258 = 690. The factor 257 spreads 0 to 255 over the full range: 255 becomes
    // 65535 and 128 becomes 32896.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) put16(h + 174 + 2 * (256 * c + i), uint32_t(palette[3 * i + c]) * 257u);
    return acd_CopyTiffToStorage(h, raw, out);
}

int32_t acd_WriteRgbTiff(OBJ_Object* raw, int32_t width, int32_t height, uint32_t resolution, OBJ_Object** out) {
    // Three samples per pixel (277 = 3) with photometric 2, RGB, so there is no colour map to read
    // or write. The data is again a single LZW strip.
    const Entry e[12] = {{254, 4, 1, 0},   {256, 4, 1, uint32_t(width)}, {257, 4, 1, uint32_t(height)},
                         {258, 3, 3, 1710}, {259, 3, 1, 5},              {262, 3, 1, 2},
                         {273, 4, 1, 1716}, {277, 3, 1, 3},              {278, 4, 1, uint32_t(height)},
                         {282, 5, 1, 8},   {283, 5, 1, 16},              {0, 0, 0, 0}};
    uint8_t h[ACD_TIFF_HEADER];
    header(h, resolution, e);
    return acd_CopyTiffToStorage(h, raw, out);
}

// Combines two records: the info record supplies the resolution, and the raw one a ten-byte head,
// an optional palette and the compressed pixels. Neither input is destroyed here. *out is null
// unless the result is 0, and then the new storage belongs to the caller.
int32_t acd_WrapRawRaster(OBJ_Object* raw, OBJ_Object* info, OBJ_Object** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!raw || !info) return -1;
    OBJ_Object* ih = nullptr;
    uint8_t record[144];
    if (FLR_Open(info, FLR_READ | FLR_RANDOM, &ih) != 0 || !ih) return -1;
    const int32_t got = readAll(ih, record, 144);
    FLR_Close(ih);
    // A shorter info record is refused as a whole, even if the four resolution bytes at 12 were
    // read.
    if (got != 144) return -1;
    const uint32_t resolution = uint32_t(record[12]) | uint32_t(record[13]) << 8 | uint32_t(record[14]) << 16 |
                                uint32_t(record[15]) << 24;
    OBJ_Object* rh = nullptr;
    if (FLR_Open(raw, FLR_READ | FLR_RANDOM, &rh) != 0 || !rh) return -1;
    uint8_t head[10];
    int32_t result = -1;
    // The head is a kind byte of 1 or 2, then width, height and depth. For example 01 80 02 00 00
    // E0 01 00 00 08 gives 640 by 480 at 8 bits, which goes to the palette writer. The position of
    // rh after these ten bytes is what the writers rely on.
    if (readAll(rh, head, 10) == 10 && (head[0] == 1 || head[0] == 2)) {
        // A stored value of 2^31 or more turns negative in this conversion and is then refused by
        // the test for positive sizes.
        const int32_t width = int32_t(uint32_t(head[1]) | uint32_t(head[2]) << 8 | uint32_t(head[3]) << 16 |
                                      uint32_t(head[4]) << 24);
        const int32_t height = int32_t(uint32_t(head[5]) | uint32_t(head[6]) << 8 | uint32_t(head[7]) << 16 |
                                       uint32_t(head[8]) << 24);
        const int32_t depth = head[9];
        // A raster no reader could hold: its pixels would pass 2^34 bits.
        const bool sized = width > 0 && height > 0 && uint64_t(width) * uint64_t(height) * uint64_t(depth) <= (1ull << 34);
        if (sized) {
            // Other depths match no branch and leave the result at -1.
            if (depth == 1) result = acd_WriteBilevelTiff(rh, width, height, resolution, out);
            else if (depth == 8) result = acd_WritePaletteTiff(rh, width, height, resolution, out);
            else if (depth == 24) result = acd_WriteRgbTiff(rh, width, height, resolution, out);
        }
    }
    FLR_Close(rh);
    return result;
}

} // extern "C"

namespace {

// The image definition's file through the engine's reference search, with the family of
// engineering raster names tried in turn; the open file, or NULL.
OBJ_Object* locateRaster(AcdImageDef& def) {
    AcdDriverState& s = acd::State();
    FLR_FileSpec parent{};
    // The drawing's own folder and name go to the search as the parent of the reference.
    FLR_SplitPath(s.fileName, parent.folder, parent.name);
    char path[516];
    snprintf(path, sizeof path, "%s", def.fileName);
    bool found = CFG_LocateXRef(ACD_FMT_R12, &parent, path) == 0;
    const size_t n = strlen(def.fileName);
    // More than four characters means that something precedes a dot and a three-letter extension.
    if (!found && n > 4) {
        static const char* const kFamily[5] = {".cal", ".gp4", ".mil", ".rst", ".cg4"};
        bool member = false;
        for (const char* e : kFamily) member = member || acd_ContainsNoCase(def.fileName, e);
        static const char* const kTried[5] = {"gp4", "rst", "cg4", "mil", "cal"};
        for (int i = 0; member && !found && i < 5; ++i) {
            // Dropping three characters keeps the dot: plan.cal becomes plan.gp4, then plan.rst
            // and so on. The path is built afresh from def.fileName for each try, so nothing from
            // a failed search carries over.
            snprintf(path, sizeof path, "%.*s%s", int(n - 3), def.fileName, kTried[i]);
            found = CFG_LocateXRef(ACD_FMT_R12, &parent, path) == 0;
        }
    }
    if (!found) return nullptr;
    FLR_FileSpec spec{};
    FLR_SplitPath(path, spec.folder, spec.name);
    OBJ_Object* file = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file) != 0 || !file) return nullptr;
    // The path that was found replaces the name in the definition, so a later image with the same
    // definition starts from it.
    snprintf(def.fileName, sizeof def.fileName, "%s", path);
    acd_AddFileDependency(file);
    return file;
}

// Converts to tenths of a degree. Angles beyond ten full turns (36000 tenths) count as no
// rotation, which also keeps the value within 32 bits.
int32_t tenthsOf(double radians) {
    const int64_t t = acd_RadiansToTenths(radians);
    return t > 36000 || t < -36000 ? 0 : int32_t(t);
}

} // namespace

// Gives the two opposite corners of the unrotated picture and returns its rotation in tenths of a
// degree. The corners are moved to allow for the rotation, so they and the returned angle must be
// used together.
extern "C" int32_t acd_ImagePlacement(const AcdImageBody* b, double* p0, double* p1) {
    // The pixel vectors give the scales and the rotation of the picture (as the columns of
    // the matrix, so that a counter-clockwise turn decomposes as a positive angle).
    AcdTransform m;
    acd_IdentityTransform(&m);
    for (int k = 0; k < 3; ++k) m.m[k][0] = b->uVector[k], m.m[k][1] = b->vVector[k];
    m.m[0][2] = m.m[1][2] = 0, m.m[2][2] = 1;
    double shear = 0, sx = 1, sy = 1, theta = 0;
    acd_DecomposeTransform(&m, &shear, &sx, &sy, &theta);
    p0[0] = b->insertion[0], p0[1] = b->insertion[1], p0[2] = b->insertion[2];
    // The vectors give the size of one pixel, so scale times pixel count is the full extent. With
    // sx = 0.5 and 200 pixels the picture is 100 units wide.
    p1[0] = p0[0] + sx * b->pixelWidth, p1[1] = p0[1] + sy * b->pixelHeight, p1[2] = p0[2];
    const double height = p1[1] - p0[1];
    // d is the chord swept by a point one picture height from the pivot. Its parts work out as dx
    // = height * |sin theta| and dy = height * (1 - cos theta). For a height of 10 and 30 degrees,
    // d is 5.18, dx is 5 and dy is 1.34.
    const double d = 2 * fabs(sin(theta / 2)) * height;
    const double dx = fabs(cos(theta / 2) * d), dy = fabs(sin(theta / 2) * d);
    const int32_t r = tenthsOf(theta);
    // The sign selects the side to which the corners move, and the result is brought into positive
    // range: -300 returns 300, and 300 returns 3300.
    if (r < 0) {
        p0[0] -= dx, p0[1] -= dy, p1[0] -= dx, p1[1] -= dy;
        return -r;
    }
    if (r > 0) {
        p0[0] += dx, p0[1] -= dy, p1[0] += dx, p1[1] -= dy;
        return 3600 - r;
    }
    return 0;
}

// Builds one paste, or a group of clip outline and paste, and puts it into each visible view with
// that view's coordinates. The frame follows from the outline, even when the raster file is
// missing. The element set opened at the start must be ended and freed, and the header's extended
// data put back, before returning.
extern "C" int32_t acd_ConvertImage(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    auto* b = static_cast<AcdImageBody*>(body);
    if (!b) return 0;
    AcdDriverState& s = acd::State();
    // The extended data is taken off the header while elements are made and goes to
    // acd_EndElementSet for the set as a whole. It must be put back on each way out, or the header
    // loses it.
    EedList* eed = h->eedList;
    h->eedList = nullptr;
    AcdElementSet* set = acd_BeginElementSet(&s);
    if (!set) {
        h->eedList = eed;
        return ACD_ERR_NO_MEMORY;
    }
    if (pair) pair[0] = h->colour;
    // Images and wipeouts share this converter, and the kind in the header tells them apart.
    const bool wipeout = h->kind == 0xFFF5;
    const AcdLayerSlot* layer = acd::LayerOf(h);
    const uint32_t colour = acd::ColourOf(pair, h, layer);
    OBJ_Object* file = nullptr;
    bool missing = false;
    // An index out of range leaves file null and missing false. That is the normal way for a
    // wipeout, which needs no file.
    if (b->imageDefIndex >= 0 && b->imageDefIndex < s.imageDefCount && s.imageDefs) {
        AcdImageDef& def = s.imageDefs[b->imageDefIndex];
        // The name is used as a string from here on, so it is terminated first.
        def.fileName[sizeof def.fileName - 1] = 0;
        // A raster the drawing carries comes first; a file of the name is searched otherwise.
        OBJ_Object* embedded = nullptr;
        if (acd_FindEmbeddedRaster(def.handle, &embedded) != 0 || !embedded ||
            FLR_Open(embedded, FLR_READ | FLR_RANDOM, &file) != 0)
            file = nullptr;
        if (!file) file = locateRaster(def);
        if (!file) {
            EFL_LogError(ACD_MSG_OVERLAY_MISSING, def.fileName);
            acd_AddUnresolvedDependency(def.fileName);
            missing = true;
        }
    }
    if (!missing) {
        EEL_OBJECT* group = nullptr;
        EEL_OBJECT* clip = nullptr;
        // An outline with fewer than three points encloses no area, so such a picture is placed
        // unclipped.
        const bool clipped = b->clipping == 1 && b->outline && b->outlineCount >= 3;
        if (clipped) {
            group = EEL_AllocObject(EEL_TYPE_GROUP);
            clip = EEL_AllocObject(92);
            if (group) EEL_SetGroupFlags(group, EEL_GSET_MSK);
        }
        EEL_OBJECT* paste = EEL_AllocObject(EEL_TYPE_PASTE);
        bool placed = paste && (!clipped || (group && clip));
        if (placed) {
            EEL_PASTE& p = paste->u.paste;
            p.colour = colour;
            p.rotation = 0;
            paste->flags = (paste->flags & ~6u) | 1u;
            if (file) {
                placed = PIL_PasteV3Read(file, &p) == 0 && p.raster;
            } else if (wipeout) {
                void* builder = PIL_BuildPaste_Open(1, 1, 5);
                p.raster = builder ? static_cast<OBJ_Object*>(PIL_BuildPaste_Close(builder)) : nullptr;
                // The colour table is optional here: without it the wipeout is still placed, as
                // long as the raster was built.
                if (auto* map = SEL_CLOR_Alloc(256)) {
                    map->coloursUsed = 3;
                    p.colourTable = map;
                }
                p.colour = 0;
                paste->flags &= ~7u;
                // With one pixel in each direction the two vectors themselves become the full
                // width and height. This must happen before acd_ImagePlacement reads the counts.
                b->pixelWidth = b->pixelHeight = 1;
                placed = p.raster != nullptr;
            } else {
                placed = false;   // an image without definition keeps its empty paste
            }
            if (!placed && (file || wipeout)) EFL_LogError(ACD_MSG_REFUSED, "");
        }
        if (placed) {
            double p0[3], p1[3];
            const int32_t rotation = acd_ImagePlacement(b, p0, p1);
            paste->u.paste.rotation = rotation;
            // Keeps the paste reachable for the loop after its ownership has moved to the group
            // and paste has been cleared.
            EEL_OBJECT* picture = paste;
            if (clipped) {
                EEL_POLYGON& g = clip->u.polygon;
                g.area.width.unit = 0;
                g.area.width.value = 0;
                g.area.areaFlags = (g.area.areaFlags & ~0xFFFu) | 1u;
                g.fillRule &= ~1u;
                g.curveFlags = (g.curveFlags & ~0xEu) | 1u;
                g.area.lineColour = g.area.fillColour = colour;
                g.penNumber = acd::ColourNumberOf(h, layer);
                g.dashScale = h->linetypeScale;
                g.points = static_cast<EEL_POINT*>(RMM_CallocName(size_t(b->outlineCount), sizeof(EEL_POINT), VX_HERE));
                if (g.points) g.pointCount = uint32_t(b->outlineCount);
                // The clip has to go in first: the loop below takes the group's first member as
                // the polygon.
                EEL_AppendObject(group, clip);
                EEL_AppendObject(group, paste);
                // Clearing both pointers stops the cleanup at the end from destroying them a
                // second time after the group.
                clip = nullptr;
                paste = nullptr;   // the group's now
            }
            AcdViewContext* contexts[64];
            const int32_t n = acd_EntityContexts(space, contexts, 64);
            for (int32_t i = 0; i < n; ++i) {
                AcdViewContext* c = contexts[i];
                if (acd::HiddenIn(c, layer)) continue;
                const MPL_Point a = acd_PointToWork(c, p0[0], p0[1], p0[2]);
                const MPL_Point z = acd_PointToWork(c, p1[0], p1[1], p1[2]);
                EEL_MER& mer = picture->u.paste.rect;
                // Projection can reverse the corners, so the rectangle is put in ascending order
                // before it is clipped.
                mer.x1 = a.x, mer.x2 = z.x, mer.y1 = z.y, mer.y2 = a.y;
                if (mer.x1 > mer.x2) std::swap(mer.x1, mer.x2);
                if (mer.y1 > mer.y2) std::swap(mer.y1, mer.y2);
                if (c->clipRect) EEL_ClipMer(picture, VXLPARAM(c->clipRect));
                if (clipped) {
                    // The same group serves all views, so its points are computed again from the
                    // body's outline for each one. The bounds must be recalculated after that and
                    // before clipping.
                    EEL_POLYGON& g = group->u.group.first->u.polygon;
                    for (uint32_t k = 0; g.points && k < g.pointCount; ++k)
                        g.points[k] = acd_PointToWork(c, b->outline[k].x, b->outline[k].y, b->outline[k].z);
                    g.area.lineStyle = acd::StyleFor(h->linetypeIndex, layer, c);
                    EGF_CalcPolygonMer(group->u.group.first, acd::TargetMap());
                    if (c->clipRect) EEL_ClipMer(group->u.group.first, VXLPARAM(c->clipRect));
                    // The group takes the bounds of the clipped outline, not those of the larger
                    // picture behind it.
                    group->u.group.mer = g.mer;
                    acd_PutElement(c->targetList, group, layer, s.currentInsert);
                } else {
                    acd_PutElement(c->targetList, picture, layer, s.currentInsert);
                }
            }
        }
        if (group) EEL_DestroyObject(group);   // with its clip and paste once they joined it
        if (paste) EEL_DestroyObject(paste);
        if (clip) EEL_DestroyObject(clip);
    }
    if (file) FLR_Close(file);
    // Wipeouts and images have separate frame settings. The frame is drawn when there is no such
    // record or its value is 1, and left out for other values.
    const AcdValueRecord* frame = wipeout ? s.wipeoutVariables : s.rasterVariables;
    if ((!frame || frame->value == 1) && b->outline && b->outlineCount >= 2)
        acd_EmitPolyline(b->outline, b->outlineCount, 0, h, pair, space, layer);
    const int32_t result = acd_EndElementSet(set, eed, &s);
    acd_FreeRecordBuffer(set);
    h->eedList = eed;
    return result;
}

namespace {

// The frame's upper-left and lower-right corners in a context, at their z plus the elevation.
void frameCorners(const AcdViewContext* c, const AcdEntityHeader* h, const AcdOleFrameBody* b, MPL_Point* a,
                  MPL_Point* z) {
    *a = acd_PointToWork(c, b->corners[0][0], b->corners[0][1], b->corners[0][2] + h->elevation);
    *z = acd_PointToWork(c, b->corners[2][0], b->corners[2][1], b->corners[2][2] + h->elevation);
}

// A stream's bitmap as a paste over the frame in every view.
void placeOleBitmap(OBJ_Object* stream, AcdEntityHeader* h, const AcdOleFrameBody* b, int32_t space) {
    // If no header was found, at is 0 and the whole stream goes to the reader, which then decides.
    // The seek is needed in both cases because the search has moved the position.
    const int32_t at = acd_FindOleBitmap(stream);
    int32_t high = 0;
    FLR_Seek(stream, at, &high, FLR_SEEK_SET);
    // The bitmap's own offsets count from its header: it is read from a copy that starts there.
    OBJ_Object* copy = FLR_CreateMemoryStorage();
    OBJ_Object* h2 = nullptr;
    if (copy && FLR_Open(copy, FLR_WRITE | FLR_RANDOM, &h2) == 0 && h2) {
        uint8_t block[4096];
        for (int32_t n; (n = FLR_Read(stream, block, sizeof block)) > 0;)
            if (FLR_Write(h2, block, n) != n) break;
        FLR_Close(h2);
    }
    h2 = nullptr;
    // The copy is opened anew for reading, so that the reader starts at the bitmap's first byte
    // and not at the end of what was written.
    if (copy && FLR_Open(copy, FLR_READ | FLR_RANDOM, &h2) != 0) h2 = nullptr;
    EEL_OBJECT* paste = h2 ? EEL_AllocObject(EEL_TYPE_PASTE) : nullptr;
    bool read = false;
    if (paste) {
        EEL_PASTE& p = paste->u.paste;
        p.colour = 0xFFFFFF;
        p.rotation = 0;
        paste->flags = (paste->flags & ~6u) | 1u;
        read = PIL_PasteV3Read(h2, &p) == 0 && p.raster;
    }
    // The copy is no longer needed once the paste holds its raster, so it is released here for
    // success and failure alike.
    if (h2) FLR_Close(h2);
    if (copy) OBJ_DestroyObjectTrace(copy, VX_HERE);
    if (!read) {
        EFL_LogError(ACD_MSG_REFUSED, "");
        if (paste) EEL_DestroyObject(paste);
        return;
    }
    EEL_PASTE& p = paste->u.paste;
    AcdDriverState& s = acd::State();
    const AcdLayerSlot* layer = acd::LayerOf(h);
    AcdViewContext* contexts[64];
    const int32_t n = acd_EntityContexts(space, contexts, 64);
    for (int32_t i = 0; i < n; ++i) {
        AcdViewContext* c = contexts[i];
        if (acd::HiddenIn(c, layer)) continue;
        MPL_Point a, z;
        frameCorners(c, h, b, &a, &z);
        // The rectangle is recomputed for each view, which also undoes the clipping done for the
        // previous one.
        p.rect.x1 = std::min(a.x, z.x), p.rect.x2 = std::max(a.x, z.x);
        p.rect.y1 = std::min(a.y, z.y), p.rect.y2 = std::max(a.y, z.y);
        if (c->clipRect) EEL_ClipMer(paste, VXLPARAM(c->clipRect));
        acd_PutElement(c->targetList, paste, layer, s.currentInsert);
    }
    EEL_DestroyObject(paste);   // with its raster and colour map
}

OBJ_Object* openStream(OBJ_Object* storage, const char* name) {
    OBJ_Object* stream = nullptr;
    return FLR_OpenOleStreamInStorage(storage, name, FLR_READ, &stream) == 0 ? stream : nullptr;
}

} // namespace

// Takes over buffer and frees it on success and on failure, so the caller must not use it
// afterwards. The metafile starts at offset within it. A result of 0 means that the metafile was
// converted, not that it is visible in some view.
extern "C" int32_t acd_DrawOlePresentation(uint8_t* buffer, uint32_t offset, uint32_t size, AcdEntityHeader* h,
                                           const AcdOleFrameBody* b, int32_t space) {
    const os::metafile::HMETAFILE probe = buffer ? os::metafile::SetMetaFileBitsEx(size, buffer + offset) : 0;
    if (!probe) {
        acd_Free(buffer);
        return -1;
    }
    os::metafile::DeleteMetaFile(probe);
    EEL_OBJECT* group = acd_MetafileGroup(buffer + offset, size, "wmf", EEL_GSET_UNB | EEL_GSET_MOV | EEL_GSET_SCL);
    acd_Free(buffer);
    if (!group) return -1;
    const AcdLayerSlot* layer = acd::LayerOf(h);
    AcdViewContext* contexts[64];
    const int32_t n = acd_EntityContexts(space, contexts, 64);
    const EEL_MER& m = group->u.group.mer;
    // The bounds are subtracted as doubles to avoid integer overflow. Both extents are divisors
    // below, so the loop does not run for a picture without width or height.
    const double w = double(m.x2) - m.x1, ht = double(m.y2) - m.y1;
    for (int32_t i = 0; i < n && w > 0 && ht > 0; ++i) {
        AcdViewContext* c = contexts[i];
        if (acd::HiddenIn(c, layer)) continue;
        MPL_Point a, z;
        frameCorners(c, h, b, &a, &z);
        // Views differ in position and scale, so each gets its own copy and the group stays
        // unchanged as the pattern.
        EEL_OBJECT* copy = EEL_CopyObject(group);
        if (!copy) continue;
        EEL_MoveObject(nullptr, copy, a.x, a.y);
        // Scaling about the corner just moved to keeps that corner in place. A picture 2000 wide
        // in a frame 500 wide gets a factor of 0.25.
        const EEL_POINT origin{a.x, a.y};
        EEL_ScaleObject(nullptr, copy, &origin, fabs(double(a.x) - z.x) / w, fabs(double(a.y) - z.y) / ht);
        if (c->clipRect) EEL_ClipMer(copy, VXLPARAM(c->clipRect));
        acd_SetElementAttribute(copy, layer, acd::State().currentInsert);
        // A successful append passes the copy to the view's list. After a failure it is still
        // owned here and must be destroyed.
        if (acd_AppendElement(c->targetList, copy, acd::TargetMap()) != 0) EEL_DestroyObject(copy);
    }
    EEL_DestroyObject(group);
    return 0;
}

// Tries the stored presentation first and, only if that stream does not exist, the native data or
// the CONTENTS stream. The result is -1 when the temporary file cannot be made. Otherwise it is 0,
// whether or not something was drawn.
extern "C" int32_t acd_ConvertOleFrame(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    auto* b = static_cast<AcdOleFrameBody*>(body);
    if (pair && h) pair[0] = h->colour;
    if (!h || !b || !b->data || b->dataLength <= 0) return 0;
    FLR_FileSpec spec;
    // The OLE storage is opened by file name, so the embedded bytes have to be written to disk
    // first. The handle is closed before the file is opened again by name.
    OBJ_Object* file = acd_WriteTempFile(uint32_t(b->dataLength), b->data, &spec, "OLE");
    if (!file) return -1;   // no temporary file: nothing to draw
    FLR_Close(file);
    char full[FLR_FULLNAME_SIZE] = {};
    OBJ_Object* storage = nullptr;
    if (FLR_FullFileName(full, spec.folder, spec.name) == 0 && FLR_OpenOleStorageFile(full, FLR_READ, &storage) == 0) {
        if (OBJ_Object* pres = openStream(storage, "\002OlePres000")) {
            FLR_StatusRecord st{};
            // The first 40 bytes of the stream are skipped, so a size of 1040 leaves 1000 bytes of
            // metafile. Requiring more than 40 keeps the remainder above zero.
            if (FLR_Stat(pres, &st) == 0 && st.size > 40 && st.size < 0x7FFFFFFFu) {
                const uint32_t n = uint32_t(st.size - 40);
                auto* bits = static_cast<uint8_t*>(acd_Alloc(n, 1));
                int32_t high = 0;
                // The buffer is released once on either branch: acd_DrawOlePresentation frees what
                // it is given, and the other branch frees it here.
                if (bits && FLR_Seek(pres, 40, &high, FLR_SEEK_SET) == 40 && readAll(pres, bits, int32_t(n)) == int32_t(n))
                    acd_DrawOlePresentation(bits, 0, n, h, b, space);
                else
                    acd_Free(bits);
            }
            FLR_Close(pres);
        } else {
            OBJ_Object* native = openStream(storage, "\001Ole10Native");
            // CONTENTS is opened only when there is no native stream. It is searched for a
            // metafile but not for a bitmap, which is why native is tested again below.
            OBJ_Object* stream = native ? native : openStream(storage, "CONTENTS");
            if (stream) {
                uint32_t at = 0, size = 0;
                if (uint8_t* whole = acd_FindOleMetafile(stream, &at, &size))
                    acd_DrawOlePresentation(whole, at, size, h, b, space);
                else if (native)
                    placeOleBitmap(native, h, b, space);
                FLR_Close(stream);
            }
        }
        FLR_Close(storage);
    }
    // The storage is closed by now, so the temporary file can be deleted. This line is reached
    // whether or not the storage could be opened.
    FLR_DeleteFile(&spec);
    return 0;
}

namespace acd {
// Fills three slots of a table that the caller provides, which must be large enough for these
// indices. Other slots are left as they are.
void InstallImageConverters(AcdConverter* table) {
    table[ACD_CV_IMAGE] = acd_ConvertImage;
    table[ACD_CV_WIPEOUT] = acd_ConvertImage;
    table[ACD_CV_OLE] = acd_ConvertOleFrame;
}
} // namespace acd
