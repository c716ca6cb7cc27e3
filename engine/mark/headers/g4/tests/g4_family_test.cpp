// The Group 4 document and engineering families from files built to their layouts: tile
// tables, previews, orientations, resolutions and chains read as laid out, the writers'
// headers read back to the same record, and damaged values refused with contract codes.
#include <cmath>
#include <cstring>

#include "g4_headers.h"
#include "hdr_testutil.h"
#include "hel_bytes.h"
#include "os/clock.h"

using namespace hdrtest;
using namespace vx::mark::hdr;

namespace {

// A little- or big-endian field written into a byte string, growing it as needed.
void Put(Bytes& b, size_t at, uint64_t v, int bytes, bool big = false) {
    // Passing b.size() as the position appends. A gap before the field is filled with zeros, so
    // builders may write fields in any order.
    if (b.size() < at + size_t(bytes)) b.resize(at + size_t(bytes), '\0');
    // Big-endian order takes the highest byte first: for two bytes, i = 0 shifts by 8 and i = 1 by
    // 0. Bits above the field's width are dropped.
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = char(uint8_t(v >> (8 * (big ? bytes - 1 - i : i))));
}
void PutDouble(Bytes& b, size_t at, double d, bool big) {
    // The bit pattern goes through an integer so that Put can lay out its eight bytes in either
    // order, whatever the host's own.
    uint64_t v;
    memcpy(&v, &d, 8);
    Put(b, at, v, 8, big);
}

// A reader run over bytes, with the preview type the core would set first.
struct Reading {
    OBJ_Object* obj = nullptr;
    OBJ_Object* file = nullptr;
    OBJ_Object* storage = nullptr;
    int32_t result = 0;
    std::vector<uint8_t> raw;
    // Goes in as the room in raw and comes out as the number of header bytes the reader kept.
    uint16_t size = 0;
    // Runs the whole read in the constructor, so a test only looks at result and h(). The bytes go
    // through memory storage, written by one handle and read by another; `at` is where the reader
    // finds the file position.
    Reading(HEL_ReadProc reader, const Bytes& bytes, uint16_t room, int32_t previewType = 0, int64_t at = 0) : raw(room) {
        OpenLib();
        storage = FLR_CreateMemoryStorage();
        OBJ_Object* w = nullptr;
        if (FLR_Open(storage, FLR_WRITE, &w) == 0) {
            FLR_Write(w, bytes.data(), int32_t(bytes.size()));
            FLR_Close(w);
        }
        FLR_Open(storage, FLR_READ | FLR_RANDOM, &file);
        SeekTo(file, at);
        obj = HEL_AllocateHeader();
        // Has to be set before the reader runs, because the reader decides by it whether to look
        // for a preview.
        HEL_Data(obj)->previewType = previewType;
        size = room;
        result = reader(obj, file, raw.data(), &size);
        // What the core does after a read: the kept bytes become the raw header.
        if (result == 0) {
            // The writers patch rawHeader and check it against rawSize, so without this step a
            // record just read could not be written back. The allocation is at least one byte,
            // even when the reader kept none. After a failed read the record stays as the reader
            // left it.
            Header* x = h();
            RMM_Free(x->rawHeader);
            x->rawHeader = static_cast<uint8_t*>(RMM_Calloc(1, std::max<uint16_t>(size, 1)));
            memcpy(x->rawHeader, raw.data(), size);
            x->rawSize = size;
        }
    }
    ~Reading() {
        // The record goes first, then the reading handle, then the storage that handle was opened
        // on.
        OBJ_DestroyObjectTrace(obj, VX_HERE);
        if (file) FLR_Close(file);
        FLR_Close(storage);
    }
    Header* h() const { return HEL_Data(obj); }
    // Copies the table, so two readings can be compared as vectors. It needs a read that set up
    // the strip tables, so check result first.
    std::vector<uint32_t> offsets() const { return {h()->stripOffsets, h()->stripOffsets + h()->stripCount}; }
    std::vector<uint32_t> counts() const { return {h()->stripByteCounts, h()->stripByteCounts + h()->stripCount}; }
};

// What a writer puts into a file.
template <class F> Bytes Written(F&& write, int32_t* result) {
    OpenLib();
    // Made once and shared by every call, and each call writes the same out.bin. Compare the
    // returned bytes, not the file, when two outputs matter. The writer's own code comes back
    // through result.
    static const std::string dir = TempDir("g4fam");
    const std::string path = dir + "/out.bin";
    return WriteFileWith(path, [&](OBJ_Object* f) { *result = write(f); });
}

// ---- EDMICS C4 ----

struct C4Image {
    // widthBytes counts bytes of eight pixels, so 125 means 1000 pixels. A countField of 0 leaves
    // the reader to work out the tile count from the size.
    uint32_t length, widthBytes, countField;
    std::vector<std::pair<uint16_t, uint16_t>> entries; // index word, byte count
};

// A C4 file: header, main table and tiles, then the preview's; tile k's bytes are k + 1.
Bytes C4File(const C4Image& main, const C4Image* preview, uint32_t dpi) {
    Bytes b(128, '\0');
    Put(b, 0, 128, 4);
    Put(b, 4, main.length, 2);
    Put(b, 6, main.widthBytes, 2);
    Put(b, 12, main.countField, 2);
    // The resolution is big-endian, unlike the little-endian sizes and table words around it.
    Put(b, 38, dpi, 2, true);
    auto add = [&](const C4Image& im) {
        // One 32-bit word per tile: the index in the low half, the byte count in the high half.
        // {2, 30} becomes 0x001E0002.
        for (auto [i, n] : im.entries) Put(b, b.size(), uint32_t(i) | uint32_t(n) << 16, 4);
        for (size_t k = 0; k < im.entries.size(); ++k) b += Bytes(im.entries[k].second, char(k + 1));
    };
    add(main);
    if (preview) {
        // The preview's three fields repeat the main image's layout 14 bytes further on: 4, 6 and
        // 12 become 18, 20 and 26. Its table can only be appended after the main tiles, since its
        // place in the file follows from their total length.
        Put(b, 18, preview->length, 2);
        Put(b, 20, preview->widthBytes, 2);
        Put(b, 26, preview->countField, 2);
        add(*preview);
    }
    return b;
}

TEST(EdmicsC4, TileTablesGiveSlotsInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, uint16_t>> entries;
        std::vector<uint32_t> slotOfEntry;
    };
    // 1000 by 600 pixels (125 bytes by 600 lines): four tiles when the count field is 0.
    const Case cases[] = {
        {"indexed", {{0, 10}, {1, 20}, {2, 30}, {3, 40}}, {0, 1, 2, 3}},
        {"permuted", {{2, 10}, {0, 20}, {3, 30}, {1, 40}}, {2, 0, 3, 1}},
        {"all zero", {{0, 10}, {0, 20}, {0, 30}, {0, 40}}, {0, 1, 2, 3}},
    };
    // The permuted case has entry 0 name slot 2, so its tile, though first in the file, must land
    // in the third strip. The all-zero table gives no usable order, and the slots then follow the
    // table.
    for (const Case& c : cases) {
        Reading r(helc4_ReadHeader, C4File({600, 125, 0, c.entries}, nullptr, 0), 64000);
        ASSERT_EQ(r.result, 0) << c.name;
        EXPECT_EQ(r.h()->format, 13056 | 24);
        EXPECT_EQ(r.size, 128);
        // Sizes are rounded up to whole tiles of 512: both 600 lines and 1000 pixels become 1024,
        // while imageLength and imageWidth keep the real picture.
        EXPECT_EQ(r.h()->length, 1024);
        EXPECT_EQ(r.h()->width, 1024);
        EXPECT_EQ(r.h()->imageLength, 600u);
        EXPECT_EQ(r.h()->imageWidth, 1000u);
        ASSERT_EQ(r.h()->stripCount, 4u);
        uint32_t at = 128 + 16;
        // Tiles lie in the file in table order, starting behind the 128-byte header and four
        // 4-byte entries, at 144. So `at` advances by entry while the expectation is looked up by
        // slot.
        for (size_t k = 0; k < 4; ++k) {
            const uint32_t slot = c.slotOfEntry[k];
            EXPECT_EQ(r.h()->stripOffsets[slot], at) << c.name << " entry " << k;
            EXPECT_EQ(r.h()->stripByteCounts[slot], c.entries[k].second) << c.name;
            at += c.entries[k].second;
        }
    }
    // A long table (253 tiles or more) is taken in table order whatever its first words hold.
    std::vector<std::pair<uint16_t, uint16_t>> many;
    // 8192 lines and 1024 * 8 = 8192 pixels make 16 * 16 = 256 tiles. The index words have the top
    // bit set and run up to 1785 below it, so a reader using them as slots would fail or shuffle
    // the strips.
    for (int k = 0; k < 256; ++k) many.push_back({uint16_t(0x8000 | (k * 7)), 3});
    Reading r(helc4_ReadHeader, C4File({8192, 1024, 0, many}, nullptr, 0), 64000);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.h()->stripCount, 256u);
    // The table takes 256 * 4 = 1024 bytes behind the header, and each tile is 3 bytes long.
    for (uint32_t k = 0; k < 256; ++k) EXPECT_EQ(r.h()->stripOffsets[k], 128 + 1024 + 3 * k);
}

TEST(EdmicsC4, ResolutionsOutOfRangeRead200AndWrite200AsZero) {
    // 0, 30 and 3000 all fall back to 200; only 300 is kept as stored.
    for (auto [file, read] : {std::pair{0u, 200.0}, {30u, 200.0}, {300u, 300.0}, {3000u, 200.0}}) {
        Reading r(helc4_ReadHeader, C4File({512, 64, 1, {{0, 5}}}, nullptr, file), 64000);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.h()->xres, read) << file;
        EXPECT_EQ(r.h()->yres, read) << file;
    }
    // 200 is written as 0, which reads back as 200, so the default survives a round trip although
    // the field differs.
    for (auto [dpi, field] : {std::pair{200.0, 0u}, {300.0, 300u}}) {
        Reading r(helc4_ReadHeader, C4File({512, 64, 1, {{0, 5}}}, nullptr, 0), 64000);
        r.h()->xres = dpi;
        int32_t rc = -1;
        const Bytes out = Written([&](OBJ_Object* f) { return helc4_WriteHeader(r.h(), f); }, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(Be16(reinterpret_cast<const uint8_t*>(out.data()) + 38), field) << dpi;
    }
}

TEST(EdmicsC4, PreviewIsChainedOnlyWhenAskedAndPresent) {
    const C4Image main{600, 125, 4, {{0, 10}, {1, 20}, {2, 30}, {3, 40}}};
    const C4Image preview{100, 13, 1, {{0, 7}}};
    const Bytes with = C4File(main, &preview, 300), without = C4File(main, nullptr, 300);
    {
        // The last argument, 1, asks for the preview. When one is found, both the main record and
        // the preview end up with type 2.
        Reading r(helc4_ReadHeader, with, 64000, 1);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.h()->previewType, 2);
        Header* p = HEL_QueryPreview(r.h());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->previewType, 2);
        EXPECT_EQ(p->imageLength, 100u);
        // 13 bytes hold 104 pixels; the builder has no finer width. The 100 lines fill a single
        // tile row, hence the length of 512.
        EXPECT_EQ(p->imageWidth, 104u);
        EXPECT_EQ(p->length, 512);
        ASSERT_EQ(p->stripCount, 1u);
        // The preview's table follows the main tiles; its tile follows its table.
        const uint32_t table = 128 + 16 + 100;
        // The table starts at 128 + 16 + 100 = 244, the 100 being the four main tiles together,
        // and its only entry takes 4 bytes, so the tile is at 248.
        EXPECT_EQ(p->stripOffsets[0], table + 4);
        EXPECT_EQ(p->stripByteCounts[0], 7u);
        EXPECT_EQ(with.substr(p->stripOffsets[0], 7), Bytes(7, '\x01'));
    }
    // A preview in the file but not asked for, one asked for but absent, and neither: each leaves
    // no preview record and the four main strips untouched.
    for (auto [bytes, type] : {std::pair{&with, 0}, {&without, 1}, {&without, 0}}) {
        Reading r(helc4_ReadHeader, *bytes, 64000, type);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(HEL_QueryPreview(r.h()), nullptr);
        EXPECT_EQ(r.h()->stripCount, 4u);
    }
}

TEST(EdmicsC4, WriterRoundTripKeepsSizesTilesAndPreview) {
    const C4Image main{600, 125, 4, {{0, 10}, {1, 20}, {2, 30}, {3, 40}}};
    const C4Image preview{100, 13, 1, {{0, 7}}};
    Reading r(helc4_ReadHeader, C4File(main, &preview, 300), 64000, 1);
    ASSERT_EQ(r.result, 0);
    // Main header and table, the main tiles, then the preview's fields and table; the save
    // marks the main record as one that wants a preview, the preview's as the pair's.
    r.h()->previewType = 1;
    int32_t rc = -1;
    const Bytes out = Written(
        [&](OBJ_Object* f) {
            // The calls follow the file's layout. The main tiles must be written before the
            // preview's header, because its table comes right behind them; a failing writer ends
            // the sequence with its own code.
            if (int32_t x = helc4_WriteHeader(r.h(), f)) return x;
            Bytes tiles;
            for (int k = 0; k < 4; ++k) tiles += Bytes(r.h()->stripByteCounts[k], char(k + 1));
            FLR_Write(f, tiles.data(), int32_t(tiles.size()));
            Header* p = HEL_QueryPreview(r.h());
            if (int32_t x = helc4_WriteHeader(p, f)) return x;
            return FLR_Write(f, "\x01\x01\x01\x01\x01\x01\x01", 7) == 7 ? 0 : -1;
        },
        &rc);
    ASSERT_EQ(rc, 0);
    Reading back(helc4_ReadHeader, out, 64000, 1);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(back.h()->imageLength, 600u);
    EXPECT_EQ(back.h()->imageWidth, 1000u);
    EXPECT_EQ(back.h()->xres, 300);
    // The tiles are written with their old lengths and in their old order, so the offsets must
    // match exactly and not just the counts.
    EXPECT_EQ(back.offsets(), r.offsets());
    EXPECT_EQ(back.counts(), r.counts());
    Header* p = HEL_QueryPreview(back.h());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->imageLength, 100u);
    EXPECT_EQ(p->stripByteCounts[0], 7u);
    EXPECT_EQ(out.substr(p->stripOffsets[0], 7), Bytes(7, '\x01'));
}

TEST(EdmicsC4, DamagedTablesAndOversizedCountsAreRefused) {
    struct Case {
        const char* name;
        Bytes file;
        int32_t result;
    };
    // The four entries need 16 bytes behind the header; only 10 are left.
    Bytes shortTable = C4File({600, 125, 4, {{0, 10}, {1, 20}, {2, 30}, {3, 40}}}, nullptr, 0);
    shortTable.resize(128 + 10);
    // One byte short of the single tile's five, so the table itself is whole and only the tile
    // runs past the end.
    Bytes farTile = C4File({512, 64, 1, {{0, 5}}}, nullptr, 0);
    farTile.resize(farTile.size() - 1);
    const Case cases[] = {
        {"short header", Bytes(100, '\0'), -2413},
        {"short table", shortTable, -2413},
        {"tile past the end", farTile, -2413},
        {"index past the table", C4File({600, 125, 4, {{9, 10}, {1, 20}, {2, 30}, {3, 40}}}, nullptr, 0), -2406},
        {"zero width", C4File({600, 0, 1, {{0, 10}}}, nullptr, 0), -2406},
        {"zero length", C4File({0, 125, 1, {{0, 10}}}, nullptr, 0), -2406},
        {"too many tiles", C4File({65535, 9000, 0, {}}, nullptr, 0), -2406},
    };
    // Missing bytes give -2413 and impossible values -2406. The oversized file has 128 rows by 141
    // columns, 18048 tiles, and no table at all, so its -2406 shows that the tile count is refused
    // before the table is read.
    for (const Case& c : cases) EXPECT_EQ(Reading(helc4_ReadHeader, c.file, 64000).result, c.result) << c.name;
    Reading r(helc4_ReadHeader, C4File({512, 64, 1, {{0, 5}}}, nullptr, 0), 64000);
    // The table stores byte counts in 16 bits, so 70000 cannot be written and the writer has to
    // refuse it. rc starts at 0 here so that the check cannot pass on its initial value.
    r.h()->stripByteCounts[0] = 70000;
    int32_t rc = 0;
    Written([&](OBJ_Object* f) { return helc4_WriteHeader(r.h(), f); }, &rc);
    EXPECT_EQ(rc, -2406);
}

// ---- FileNet ----

Bytes FileNetImage(uint32_t orientation, uint32_t dpi, uint32_t w, uint32_t l, uint32_t tw, uint32_t tl) {
    // A 40-byte image header, all big-endian. The first word is the mark the reader insists on;
    // the refusal test below changes just its last digit.
    Bytes b(40, '\0');
    Put(b, 0, 0x12345678, 4, true);
    Put(b, 12, orientation, 2, true);
    Put(b, 16, dpi, 4, true);
    Put(b, 24, w, 4, true);
    Put(b, 28, l, 4, true);
    Put(b, 32, tw, 4, true);
    Put(b, 36, tl, 4, true);
    return b;
}

// A directory of (type, image header) pairs, each image header followed by `data`.
Bytes FileNetFile(const std::vector<std::pair<uint32_t, Bytes>>& images, const Bytes& data) {
    Bytes b(8, '\0');
    Put(b, 4, images.size(), 4, true);
    // Offsets are worked out ahead of the images, in the same order in which the last loop appends
    // them. Both loops must stay in step: each image advances `at` by its header plus the shared
    // data.
    size_t at = 8 + 12 * images.size();
    for (auto& [type, image] : images) {
        Put(b, b.size(), type, 4, true);
        Put(b, b.size(), at, 4, true);
        Put(b, b.size(), 40, 4, true);
        at += image.size() + data.size();
    }
    for (auto& [type, image] : images) b += image + data;
    return b;
}

TEST(FileNet, ImageHeaderOrientationTilesAndPreview) {
    const Bytes data = "tiles";
    struct Case {
        uint32_t code;
        int32_t rotation, mirror;
    };
    // The low two bits turn backwards in steps of 90 degrees, so 1 is 270 and 3 is 90; adding 4
    // mirrors, as 4 and 5 show.
    for (const Case c : {Case{0, 0, 0}, {1, 270, 0}, {2, 180, 0}, {3, 90, 0}, {5, 270, 1}, {4, 0, 1}}) {
        Reading r(helfnt_ReadHeader, FileNetFile({{1, FileNetImage(c.code, 300, 2000, 1500, 512, 512)}}, data), 40);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.h()->format, 2304 | 7);
        EXPECT_EQ(r.h()->rotation, c.rotation) << c.code;
        EXPECT_EQ(r.h()->mirror, c.mirror) << c.code;
        // 2000 pixels in tiles of 512 need 4 columns and 1500 lines need 3 rows.
        EXPECT_EQ(r.h()->stripCount, 12u);
        EXPECT_EQ(r.h()->stripOffsets[0], 8u + 12 + 40);
        EXPECT_EQ(r.h()->xres, 300);
        // The stage reads from right after the image header.
        EXPECT_EQ(Tell(r.file), 8 + 12 + 40);
        // The writer gives back the orientation word.
        int32_t rc = -1;
        // The writer yields just the 40-byte image header, with no directory. FileNetFile wraps it
        // again before it can be read back.
        const Bytes out = Written([&](OBJ_Object* f) { return helfnt_WriteHeader(r.h(), f); }, &rc);
        ASSERT_EQ(rc, 0);
        Reading back(helfnt_ReadHeader, FileNetFile({{1, out}}, data), 40);
        ASSERT_EQ(back.result, 0);
        EXPECT_EQ(back.h()->rotation, c.rotation);
        EXPECT_EQ(back.h()->mirror, c.mirror);
        EXPECT_EQ(back.h()->imageWidth, 2000u);
        EXPECT_EQ(back.h()->imageLength, 1500u);
        EXPECT_EQ(back.h()->tileWidth, 512u);
    }
    // One strip when a tile size is 0; a preview from the type 0 entry when asked.
    const Bytes two = FileNetFile({{1, FileNetImage(0, 200, 2000, 1500, 0, 0)}, {0, FileNetImage(0, 200, 200, 150, 0, 0)}}, data);
    Reading r(helfnt_ReadHeader, two, 40, 1);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.h()->stripCount, 1u);
    Header* p = HEL_QueryPreview(r.h());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->imageWidth, 200u);
    // The directory with two entries ends at 32, the main image takes 40 bytes plus 5 of data, and
    // the preview's own header another 40: its strip starts at 117.
    EXPECT_EQ(p->stripOffsets[0], 8u + 24 + 45 + 40);
    EXPECT_EQ(Reading(helfnt_ReadHeader, two, 40, 0).h()->preview, nullptr);
}

TEST(FileNet, BadMagicAndDirectoriesAreRefused) {
    Bytes bad = FileNetImage(0, 200, 100, 100, 0, 0);
    Put(bad, 0, 0x12345679, 4, true);
    Bytes huge(8, '\0');
    Put(huge, 4, 0xFFFFFFFFu, 4, true);
    Bytes past = FileNetFile({{1, FileNetImage(0, 200, 100, 100, 0, 0)}}, "");
    // Position 12 is the first entry's offset word, behind the 8-byte start and the 4-byte type;
    // 100000 lies far outside the file.
    Put(past, 12, 100000, 4, true);
    // In order: a wrong mark, a directory without a type 1 entry, a count of 0, a count far beyond
    // the file, an image past the end and a file too short for its first 8 bytes.
    for (const Bytes& f : {FileNetFile({{1, bad}}, "x"), FileNetFile({{2, FileNetImage(0, 200, 100, 100, 0, 0)}}, ""),
                           Bytes(8, '\0'), huge, past, Bytes(5, '\0')})
        EXPECT_EQ(Reading(helfnt_ReadHeader, f, 40).result, -2404);
}

// ---- Banded ----

TEST(Banded, BandListRoundTrip) {
    Bytes b(8, '\0');
    Put(b, 0, 3, 2, true);
    Put(b, 2, 1728, 2, true);
    Put(b, 4, 150, 2, true);
    // The value is 9: the low two bits are the turn in quarter steps, the bits above them the
    // resolution code.
    b[6] = char(1 | (2 << 2)); // 90 degrees, 300 dpi
    for (int i = 0; i < 3; ++i) {
        b += char(1);
        // The bands' lines, 64 + 64 + 22, add up to the 150 in the header. Their byte counts 10,
        // 11 and 12 differ so that a swapped band shows.
        b += char(i < 2 ? 64 : 22);
        Put(b, b.size(), 10 + i, 2, true);
    }
    b += Bytes(10, 'a') + Bytes(11, 'b') + Bytes(12, 'c');
    Reading r(helband_ReadHeader, b, 8);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.h()->format, 3328 | 10);
    EXPECT_EQ(r.h()->stripCount, 3u);
    EXPECT_EQ(r.h()->rotation, 90);
    EXPECT_EQ(r.h()->xres, 300);
    EXPECT_EQ(b.substr(r.h()->stripOffsets[2], r.h()->stripByteCounts[2]), Bytes(12, 'c'));
    // The bands are also kept as a linked list in extraData; it must hold the three records in
    // file order.
    const auto* band = static_cast<const BandRecord*>(r.h()->extraData);
    int n = 0;
    for (; band; band = band->next, ++n) EXPECT_EQ(band->byteCount, 10 + n);
    EXPECT_EQ(n, 3);
    int32_t rc = -1;
    EXPECT_EQ(Written([&](OBJ_Object* f) { return helband_WriteHeader(r.h(), f); }, &rc), b.substr(0, 8));
    EXPECT_EQ(rc, 0);
    // Dropping the last byte leaves the third band at 11 of its 12 bytes.
    Bytes cut = b.substr(0, b.size() - 1);
    EXPECT_EQ(Reading(helband_ReadHeader, cut, 8).result, -2413);
}

// ---- Intergraph ----

Bytes IgfHeader(uint32_t words, uint32_t type, int16_t res, uint8_t orientation, uint32_t next = 0) {
    // Mirrors the reader's length formula. Below 254 words it still builds 1024 bytes, so that a
    // refusal comes from the word and not from a file that is too short.
    const uint32_t length = words < 254 ? 1024 : 512 * (1 + ((words - 254) >> 8));
    Bytes b(length, '\0');
    Put(b, 0, 0x0908, 2);
    Put(b, 2, words, 2);
    Put(b, 4, type, 2);
    Put(b, 184, 1700, 4);
    Put(b, 188, 2200, 4);
    Put(b, 192, uint16_t(res), 2);
    b[194] = char(orientation);
    // A one-block header of 512 bytes ends before the word at 528 and so cannot link to another
    // image; writing it would lengthen the header.
    if (length >= 532) Put(b, 528, next, 4);
    return b;
}

TEST(Intergraph, HeaderLengthResolutionAndOrientation) {
    for (auto [words, length] : {std::pair{510u, 1024}, {766u, 1536}, {254u, 512}}) {
        Reading r(heligf_ReadHeader, IgfHeader(words, 24, -200, 4) + "data", 32000);
        ASSERT_EQ(r.result, 0) << words;
        EXPECT_EQ(r.size, length);
        EXPECT_EQ(r.h()->format, 4864 | 3);
        EXPECT_EQ(r.h()->stripOffsets[0], uint32_t(length));
        // With no next image the strip runs to the end of the file, here over the four letters of
        // "data".
        EXPECT_EQ(r.h()->stripByteCounts[0], 4u);
    }
    // 100 words is below the smallest header, and 77 is a data type that Compression does not
    // know; both come back as -2413.
    EXPECT_EQ(Reading(heligf_ReadHeader, IgfHeader(100, 24, -200, 4), 32000).result, -2413);
    EXPECT_EQ(Reading(heligf_ReadHeader, IgfHeader(510, 77, -200, 4), 32000).result, -2413);
    for (auto [res, dpi] : {std::pair{int16_t(-300), 300.0}, {int16_t(84), 300.0}, {int16_t(0), 126.0}, {int16_t(2), 200.0}}) {
        Reading r(heligf_ReadHeader, IgfHeader(510, 24, res, 4), 32000);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.h()->xres, dpi) << res;
    }
    // Code 8 lies just past the table. It reads as no turn and no mirror, which the writer stores
    // as code 4; codes 0 to 7 come back unchanged.
    for (uint8_t code = 0; code < 9; ++code) {
        Reading r(heligf_ReadHeader, IgfHeader(510, 24, -200, code), 32000);
        ASSERT_EQ(r.result, 0);
        int32_t rc = -1;
        const Bytes out = Written([&](OBJ_Object* f) { return heligf_WriteHeader(r.h(), f); }, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(uint8_t(out[194]), code < 8 ? code : 4);
        Reading back(heligf_ReadHeader, out, 32000);
        EXPECT_EQ(back.h()->rotation, r.h()->rotation);
        EXPECT_EQ(back.h()->mirror, r.h()->mirror);
    }
}

TEST(Intergraph, WriterLabelsOnlyTheDataTypesItKnows) {
    Reading r(heligf_ReadHeader, IgfHeader(510, 24, -200, 4), 32000);
    for (auto [comp, type] : {std::pair{34, 1}, {29, 9}, {40, 9}, {3, 24}, {20, 23}, {23, 65}, {4, -1}, {11, -1}}) {
        // The format is set by hand because no file type reads as 40, 4 or 11. 40 shares type 9
        // with 29, while 4 and 11 have no type and must be refused.
        r.h()->format = 4864 | comp;
        int32_t rc = -1;
        const Bytes out = Written([&](OBJ_Object* f) { return heligf_WriteHeader(r.h(), f); }, &rc);
        if (type < 0) {
            EXPECT_EQ(rc, -2406) << comp;
            continue;
        }
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(Le16(reinterpret_cast<const uint8_t*>(out.data()) + 4), uint32_t(type)) << comp;
    }
}

TEST(Intergraph, ChainsAreCountedPerFileAndEnd) {
    const Bytes one = IgfHeader(510, 24, -200, 4) + "aaaa";
    // The link 1028 is the first header's 1024 bytes plus its four data bytes, exactly where the
    // second header starts. Changing the data length means changing the link.
    Bytes two = IgfHeader(510, 24, -200, 4, 1028) + "aaaa" + IgfHeader(510, 1, -300, 4) + "bbbbbb";
    // Chains whose next header lies inside the one before, or is the header itself, end there.
    Bytes backwards = two, self = two;
    // Both changes go to the second header's link, so the first link still holds and both files
    // count as two images.
    Put(backwards, 1028 + 528, 4, 4);
    Put(self, 1028 + 528, 1028, 4);
    struct Case {
        const char* name;
        Bytes file;
        int images;
    };
    // The single image is run again after the double one to show that no count carries over from
    // the file before.
    const Case cases[] = {{"one", one, 1}, {"two", two, 2}, {"one again", one, 1}, {"backwards", backwards, 2}, {"self", self, 2}};
    for (const Case& c : cases) {
        Reading r(heligf_ReadHeader, c.file, 32000);
        ASSERT_EQ(r.result, 0) << c.name;
        int n = 0;
        for (OBJ_Object* o = r.obj; o; o = HEL_QueryNext(o)) ++n;
        EXPECT_EQ(n, c.images) << c.name;
        // The reader's chain and the page query walk the file separately and must agree. The query
        // starts from position 0 by itself, so it does not matter where the reader left the file.
        EXPECT_EQ(heligf_QueryPages(r.file, nullptr, -1), c.images) << c.name;
        int32_t kind = 0;
        EXPECT_EQ(heligf_QueryPages(r.file, &kind, 0), 1);
        EXPECT_EQ(kind, 82);
    }
    Reading r(heligf_ReadHeader, two, 32000);
    // The first strip stops at the second header, 1028 - 1024 = 4 bytes. The second has no link
    // and gets the 6 bytes up to the end of the file.
    EXPECT_EQ(r.h()->stripByteCounts[0], 4u);
    Header* second = HEL_Data(HEL_QueryNext(r.obj));
    EXPECT_EQ(second->format, 4864 | 34);
    EXPECT_EQ(second->stripOffsets[0], 1028u + 1024);
    EXPECT_EQ(second->stripByteCounts[0], 6u);
    EXPECT_EQ(second->xres, 300);
}

// ---- IG4 ----

Bytes Ig4File(const std::vector<uint32_t>& strips, uint32_t record, bool tagged) {
    // Filler up to the record stands for the strip data, so a strip offset below `record` points
    // into it. The 40-byte record, the directory and the index then follow in that order.
    Bytes b(record, 'x');
    Put(b, record + 4, 2200, 2);
    Put(b, record + 6, 1728, 2);
    PutDouble(b, record + 32, 300.0, false);
    const size_t dir = b.size();
    b.resize(dir + 296, '\0');
    Put(b, dir, strips.size(), 2);
    for (size_t i = 0; i < strips.size(); ++i) Put(b, dir + 8 + 4 * i, strips[i], 4);
    const size_t index = b.size();
    b.resize(index + 296, '\0');
    Put(b, index, record, 4);
    // The directory's offset goes into the third 16-byte slot, so the reader has to search for the
    // tag. The ten tag bytes after 0x08 0x04 are the zeros left by the resize.
    Put(b, index + 32, dir, 4);
    if (tagged) b[index + 36] = 0x08, b[index + 37] = 0x04;
    return b;
}

TEST(Ig4, StripsEndWhereTheNextBeginsAndTheLastAtTheRecord) {
    // The room is 296 although only 40 bytes are reported, because the reader also uses raw to
    // load the directory.
    Reading r(helig4_ReadHeader, Ig4File({1000, 5000, 9000}, 12000, true), 296);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.h()->format, 14848 | 21);
    EXPECT_EQ(r.offsets(), (std::vector<uint32_t>{1000, 5000, 9000}));
    // Each count is the distance to the next offset: 5000 - 1000, 9000 - 5000, and for the last
    // 12000 - 9000, up to the image record.
    EXPECT_EQ(r.counts(), (std::vector<uint32_t>{4000, 4000, 3000}));
    EXPECT_EQ(r.h()->imageWidth, 1728u);
    EXPECT_EQ(r.h()->tileLength, 512u);
    EXPECT_EQ(r.h()->xres, 300);
    EXPECT_EQ(r.size, 40);
    // Refused in turn: an index without the tag, a strip at 13000 in a file of 12632 bytes, a
    // directory of no strips and a file smaller than the index.
    EXPECT_EQ(Reading(helig4_ReadHeader, Ig4File({1000}, 12000, false), 296).result, -1);
    EXPECT_EQ(Reading(helig4_ReadHeader, Ig4File({1000, 13000}, 12000, true), 296).result, -1);
    EXPECT_EQ(Reading(helig4_ReadHeader, Ig4File({}, 12000, true), 296).result, -1);
    EXPECT_EQ(Reading(helig4_ReadHeader, Bytes(100, '\0'), 296).result, -1);
}

// ---- NIF ----

struct Tag {
    uint16_t tag, type;
    uint32_t count;
    Bytes values; // out of line when longer than 4 bytes, else the value field
};

Bytes NifFile(const std::vector<Tag>& tags, const Bytes& data, size_t prefix = 0) {
    Bytes b = Bytes(prefix, 'p') + "IIN1";
    Put(b, prefix + 4, 8, 4);
    const size_t dir = b.size();
    Put(b, dir, tags.size(), 2);
    // Long values start behind the 2-byte count, the 12-byte entries and the 4-byte offset of the
    // next directory.
    size_t values = dir + 2 + 12 * tags.size() + 4;
    Bytes tail;
    for (size_t i = 0; i < tags.size(); ++i) {
        const size_t e = dir + 2 + 12 * i;
        Put(b, e, tags[i].tag, 2);
        Put(b, e + 2, tags[i].type, 2);
        Put(b, e + 4, tags[i].count, 4);
        if (tags[i].values.size() > 4) {
            // Offsets in the file count from the mark, so the prefix is taken off again.
            Put(b, e + 8, values + tail.size() - prefix, 4);
            tail += tags[i].values;
        } else {
            Bytes v = tags[i].values;
            v.resize(4, '\0');
            // The entry must exist in full before replace can fill its value field, as Put has
            // grown the string only up to the count.
            b.resize(e + 12, '\0');
            b.replace(e + 8, 4, v);
        }
    }
    Put(b, dir + 2 + 12 * tags.size(), 0, 4);
    return b + tail + data;
}

Bytes Le32s(std::initializer_list<uint32_t> v) {
    Bytes b;
    for (uint32_t x : v) Put(b, b.size(), x, 4);
    return b;
}

TEST(Nif, DirectoryValuesAndStripOrder) {
    const Bytes rational = Le32s({300, 1});
    auto tags = [&](uint32_t dataAt, bool with254, bool withOrder) {
        std::vector<Tag> t;
        if (with254) t.push_back({254, 4, 1, Le32s({0})});
        t.push_back({256, 4, 1, Le32s({1728})});
        t.push_back({257, 4, 1, Le32s({2200})});
        // Three runs of 10, 20 and 5 bytes, each of another letter, so the text of a strip tells
        // which run it came from.
        t.push_back({273, 4, 3, Le32s({dataAt, dataAt + 10, dataAt + 30})});
        t.push_back({279, 4, 3, Le32s({10, 20, 5})});
        t.push_back({282, 5, 1, rational});
        t.push_back({283, 5, 1, rational});
        t.push_back({33465, 3, 1, Bytes("\x02\0", 2)});
        // The order 2, 0, 1 makes the first strip take the third run, so the expected texts below
        // are c, a, b.
        if (withOrder) t.push_back({33467, 3, 3, Bytes("\x02\0\x00\0\x01\0", 6)});
        return t;
    };
    const Bytes data = Bytes(10, 'a') + Bytes(20, 'b') + Bytes(5, 'c');
    // The two places where the reader looks for the mark. With the second, the first eight bytes
    // are filler and the reader has to move on.
    for (size_t prefix : {size_t(0), size_t(1431)}) {
        // The data lie right behind the directory's values; offsets count from the mark.
        const size_t at = NifFile(tags(0, true, true), "", prefix).size() - prefix;
        // Built twice: the first pass with offset 0 only measures where the data will start, which
        // holds because the offset's value does not change the size.
        const Bytes file = NifFile(tags(uint32_t(at), true, true), data, prefix);
        Reading r(helnif_ReadHeader, file, 8192);
        ASSERT_EQ(r.result, 0) << prefix;
        EXPECT_EQ(r.h()->format, 2816 | 4);
        EXPECT_EQ(r.h()->imageWidth, 1728u);
        EXPECT_EQ(r.h()->imageLength, 2200u);
        EXPECT_EQ(r.h()->xres, 300);
        EXPECT_EQ(r.h()->rotation, 270);
        ASSERT_EQ(r.h()->stripCount, 3u);
        EXPECT_EQ(file.substr(r.h()->stripOffsets[0], r.h()->stripByteCounts[0]), Bytes(5, 'c'));
        EXPECT_EQ(file.substr(r.h()->stripOffsets[1], r.h()->stripByteCounts[1]), Bytes(10, 'a'));
        EXPECT_EQ(file.substr(r.h()->stripOffsets[2], r.h()->stripByteCounts[2]), Bytes(20, 'b'));
        // The kept header: the mark, the directory at 10, the relocated values found again.
        EXPECT_EQ(Bytes(reinterpret_cast<const char*>(r.raw.data()), 4), "IIN1");
        uint32_t v = 0;
        // Tag 282 is a rational held out of line, so this works only if its entry now points at
        // the copy inside the kept header and not at the old file offset.
        EXPECT_EQ(helnif_GetTagValue(r.h(), 282, &v), 0);
        EXPECT_EQ(v, 300u);
        EXPECT_NE(helnif_FindTag(r.h(), 279), nullptr);
        EXPECT_EQ(helnif_FindTag(r.h(), 999), nullptr);
    }
    const size_t at = NifFile(tags(0, false, false), "").size();
    const Bytes plain = NifFile(tags(uint32_t(at), false, false), data);
    Reading r(helnif_ReadHeader, plain, 8192);
    ASSERT_EQ(r.result, 0);
    // No subfile type gives 24; without an order the strips come in file order.
    EXPECT_EQ(r.h()->format, 2816 | 24);
    EXPECT_EQ(plain.substr(r.h()->stripOffsets[0], r.h()->stripByteCounts[0]), Bytes(10, 'a'));
    EXPECT_EQ(plain.substr(r.h()->stripOffsets[2], r.h()->stripByteCounts[2]), Bytes(5, 'c'));
    // Without a width, a length or byte counts the reader returns 63123. That code is positive, so
    // a test for negative results alone would miss it.
    for (uint16_t missing : {256, 257, 279}) {
        std::vector<Tag> t = tags(uint32_t(at), true, false);
        std::erase_if(t, [&](const Tag& x) { return x.tag == missing; });
        EXPECT_EQ(Reading(helnif_ReadHeader, NifFile(t, data), 8192).result, 63123) << missing;
    }
    EXPECT_EQ(Reading(helnif_ReadHeader, Bytes(2000, 'z'), 8192).result, -1);
    std::vector<Tag> badOrder = tags(uint32_t(at), true, true);
    // The order tag was added last, so back() is the one changed. Its first index, 9, has no
    // element among the three offsets, which gives the out-of-range code.
    badOrder.back().values = Bytes("\x09\0\x00\0\x01\0", 6);
    EXPECT_EQ(Reading(helnif_ReadHeader, NifFile(badOrder, data), 8192).result, -2406);
}

// ---- Formtek ----

// 1000 by 700 in 512 tiles: the header at 0, the descriptor at 256, the image record at
// 428 and four tile records behind it.
Bytes FormtekFile(uint32_t orientation, uint16_t tileTurn, const char* tag = "AR_", uint32_t coding = 4) {
    Bytes b(520, '\0');
    // The word at 60 leads to the descriptor and the descriptor's word at 260 to the image record
    // at 428; the image fields below are written at absolute positions that follow from those two.
    Put(b, 60, 256, 4, true);
    b.replace(257, 3, tag);
    Put(b, 260, 428, 4, true);
    Put(b, 432, coding, 4, true);
    PutDouble(b, 436, 400.0, true);
    PutDouble(b, 444, 400.0, true);
    Put(b, 492, 1000, 4, true);
    Put(b, 496, 700, 4, true);
    Put(b, 500, 512, 4, true);
    Put(b, 504, 512, 4, true);
    Put(b, 516, orientation, 4, true);
    for (uint32_t i = 0; i < 4; ++i) {
        // The data start behind four 12-byte tile records, at 520 + 48 = 568, with 10 bytes to a
        // tile.
        Put(b, b.size(), 568 + 10 * i, 4, true);
        Put(b, b.size(), 10, 4, true);
        Put(b, b.size(), coding, 2, true);
        Put(b, b.size(), tileTurn, 2, true);
    }
    for (int i = 0; i < 4; ++i) b += Bytes(10, char('1' + i));
    return b;
}

TEST(Formtek, TileGridTurnAndRefusals) {
    Reading plain(helftk_ReadHeader, FormtekFile(0, 0), 520);
    ASSERT_EQ(plain.result, 0);
    EXPECT_EQ(plain.h()->format, 8704 | 24);
    EXPECT_EQ(plain.h()->length, 1024);
    EXPECT_EQ(plain.h()->width, 1024);
    EXPECT_EQ(plain.h()->stripCount, 4u);
    EXPECT_EQ(plain.h()->xres, 400);
    Reading turned(helftk_ReadHeader, FormtekFile(0, 1), 520);
    ASSERT_EQ(turned.result, 0);
    // Strips 2, 4, 1, 3 (old positions 1, 3, 0, 2).
    EXPECT_EQ(turned.offsets(), (std::vector<uint32_t>{578, 598, 568, 588}));
    EXPECT_EQ(turned.h()->imageLength, 1000u);
    EXPECT_EQ(turned.h()->imageWidth, 700u);
    EXPECT_EQ(turned.h()->rotation, -90);
    int32_t word = 0;
    memcpy(&word, turned.h()->formatArea, 4);
    EXPECT_EQ(word, 24);
    // Boxes are switched on first, so that the check after the refused tag can tell whether the
    // reader put the mode back.
    Mode quiet(MSG_MODE_LOG | MSG_MODE_SHOW);
    EXPECT_EQ(Reading(helftk_ReadHeader, FormtekFile(0, 0, "AR-"), 520).result, -2413);
    // The refusal silences boxes for that read only.
    EXPECT_TRUE(MSG_GetCurMode() & MSG_MODE_SHOW);
    EXPECT_EQ(Reading(helftk_ReadHeader, FormtekFile(0, 0, "AR_", 2), 520).result, -2413);
    Bytes mixed = FormtekFile(0, 0);
    // The coding word of the second tile record: 1 there disagrees with the image's 4, so the
    // tiles are mixed and refused.
    Put(mixed, 520 + 12 + 8, 1, 2, true);
    EXPECT_EQ(Reading(helftk_ReadHeader, mixed, 520).result, -2413);
    // The tile records end at 568, so cutting at 560 leaves the last one incomplete.
    EXPECT_EQ(Reading(helftk_ReadHeader, FormtekFile(0, 0).substr(0, 560), 520).result, -2413);
}

TEST(Formtek, WriterKeepsOrientationAndCoding) {
    for (uint32_t code = 0; code < 8; ++code)
        for (uint32_t coding : {1u, 4u}) {
            Reading r(helftk_ReadHeader, FormtekFile(code, 0, "AR_", coding), 520);
            ASSERT_EQ(r.result, 0);
            // Offsets are set to count from the start of the tile data before writing; the written
            // table must then read back as 568 plus each of them.
            for (uint32_t i = 0; i < 4; ++i) r.h()->stripOffsets[i] = 10 * i;
            int32_t rc = -1;
            const Bytes out = Written([&](OBJ_Object* f) { return helftk_WriteHeader(r.h(), f); }, &rc);
            ASSERT_EQ(rc, 0);
            Reading back(helftk_ReadHeader, out + Bytes(40, 't'), 520);
            ASSERT_EQ(back.result, 0) << code;
            // The low two bits count quarter turns and codes from 4 up are mirrored: code 5 is 90
            // degrees with a mirror.
            EXPECT_EQ(back.h()->rotation, int32_t(code % 4) * 90) << code;
            EXPECT_EQ(back.h()->mirror, code >= 4 ? 1 : 0) << code;
            EXPECT_EQ(back.h()->format, 8704 | (coding == 1 ? 65 : 24));
            EXPECT_EQ(back.offsets(), (std::vector<uint32_t>{568, 578, 588, 598}));
        }
}

// ---- HIRF ----

Bytes HirfFile(uint32_t blockAt, uint16_t dx, double x1 = 0, double x2 = 100) {
    Bytes b(2520, '\0');
    Put(b, 280, blockAt, 4);
    PutDouble(b, 2116, x1, false);
    PutDouble(b, 2124, 0, false);
    PutDouble(b, 2132, x2, false);
    PutDouble(b, 2140, 50, false);
    // A block at 2368 ends exactly with the 2520-byte header; one at 3000 makes the file grow to
    // 3152 bytes.
    if (b.size() < blockAt + 152) b.resize(blockAt + 152, '\0');
    const size_t p = blockAt;
    Put(b, p + 74, 1, 2);
    Put(b, p + 76, 300, 4);
    Put(b, p + 80, 1000, 4);
    Put(b, p + 84, 300, 2);
    Put(b, p + 86, 300, 2);
    // Three tiles of 400 by 320 in one row cover the 1000 by 300 picture with room to spare, which
    // is what lets an offset of 40 fit.
    Put(b, p + 108, 3, 2);
    Put(b, p + 110, 1, 2);
    Put(b, p + 112, 400, 4);
    Put(b, p + 116, 320, 4);
    Put(b, p + 124, dx, 2);
    const size_t dir = b.size();
    Put(b, p + 120, dir, 4);
    b.resize(dir + 4 + 18, '\0');
    for (int i = 0; i < 3; ++i) {
        Put(b, dir + 4 + 6 * i, b.size(), 4);
        // The stored length covers the 4-byte prefix and 2 + i data bytes, so the tiles read as
        // aa, bbb and cccc. The directory entry is written first, while b.size() is still the
        // record's start.
        Put(b, b.size(), 4 + 2 + i, 2);
        b += Bytes(2, '\0') + Bytes(2 + i, char('a' + i));
    }
    return b;
}

TEST(Hirf, ParameterBlockExtentAndTiles) {
    for (uint32_t at : {2368u, 3000u}) {
        Reading r(helhirf_ReadHeader, HirfFile(at, 0), 2520);
        ASSERT_EQ(r.result, 0) << at;
        EXPECT_EQ(r.h()->format, 7424 | 31);
        EXPECT_EQ(r.h()->imageWidth, 1000u);
        EXPECT_EQ(r.h()->width, 1200);
        EXPECT_EQ(r.h()->length, 320);
        ASSERT_EQ(r.h()->stripCount, 3u);
        EXPECT_EQ(r.size, 2520);
        const Bytes file = HirfFile(at, 0);
        EXPECT_EQ(file.substr(r.h()->stripOffsets[2], r.h()->stripByteCounts[2]), "cccc");
    }
    // 1000 pixels over 100 units make 10 pixels a unit, so an offset of 40 moves the extent by 4
    // units to the left. 250 would carry the picture past the 1200-pixel grid and is ignored.
    for (auto [dx, x1] : {std::pair{uint16_t(40), -4.0}, {uint16_t(250), 0.0}}) {
        Reading r(helhirf_ReadHeader, HirfFile(2368, dx), 2520);
        ASSERT_EQ(r.result, 0);
        double e[4];
        HirfExtent(r.h(), e);
        EXPECT_DOUBLE_EQ(e[0], x1) << dx;
        EXPECT_DOUBLE_EQ(e[2], 100 + x1) << dx;
        // The same rectangle is the header's world rectangle, where the core places it; a
        // copy into another family keeps it.
        EXPECT_EQ(std::vector<double>(r.h()->world, r.h()->world + 4), std::vector<double>(e, e + 4)) << dx;
        OBJ_Object* copy = HEL_AllocateHeader();
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(HEL_CopyHeader(r.h(), HEL_Data(copy), 0x300), 0);
        EXPECT_EQ(std::vector<double>(HEL_Data(copy)->world, HEL_Data(copy)->world + 4), std::vector<double>(e, e + 4));
        OBJ_DestroyObjectTrace(copy, VX_HERE);
    }
    // The offset of 40 is needed here: the zero-wide extent is refused only when there is a shift
    // to scale by it.
    EXPECT_EQ(Reading(helhirf_ReadHeader, HirfFile(2368, 40, 5, 5), 2520).result, -2406);
    EXPECT_EQ(Reading(helhirf_ReadHeader, Bytes(2000, '\0'), 2520).result, -2404);
    Bytes cut = HirfFile(2368, 0);
    // Three of the last tile's four bytes are gone, so its directory entry is still good but its
    // record runs past the end.
    cut.resize(cut.size() - 3);
    EXPECT_EQ(Reading(helhirf_ReadHeader, cut, 2520).result, -2413);
}

TEST(Hirf, WriterDatesTheHeader) {
    // At noon UTC, local time falls on the same day in zones less than twelve hours away, so the
    // expected date does not hang on the machine's zone.
    os::clock::UseVirtualClock(0, 1742040000); // 15 March 2025, noon UTC
    Reading r(helhirf_ReadHeader, HirfFile(2368, 0), 2520);
    ASSERT_EQ(r.result, 0);
    int32_t rc = -1;
    const Bytes out = Written([&](OBJ_Object* f) { return helhirf_WriteHeader(r.h(), f); }, &rc);
    // The date was taken inside the writer, so the real clock can return before the results are
    // checked.
    os::clock::UseWallClock();
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(out.substr(20, 8), "03/15/25");
    // The writer gives only the 2520-byte header. The original directory and tiles are appended at
    // their old positions, so the offsets kept in the header still hold.
    Reading back(helhirf_ReadHeader, out + HirfFile(2368, 0).substr(2520), 2520);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(back.h()->width, 1200);
    EXPECT_EQ(back.h()->xres, 300);
}

} // namespace
