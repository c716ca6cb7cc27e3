// The tile source: tiles in file order, blank tiles for empty ones (a blank G4 tile decodes
// to white in a real G4 decoder), and headers the file cannot stand behind.
#include "stage_testutil.h"

#include "vx/hel.h"

using rastertest::Collected;
using rastertest::Path;

namespace {

// The defaults of -1 show that a step was not reached: when the open is refused, result stays -1
// and rows stays empty.
struct Outcome {
    int32_t open = -1, result = -1, dataError = 0;
    std::vector<std::vector<std::string>> rows; // per data message, per tile
};

struct TileRows {
    std::vector<std::vector<std::string>>* rows;
};

// One data call brings a whole row of tiles as a list of messages. They are stored one string per
// tile, so the tests can tell the tiles apart and see which ones came together.
int32_t TileRowsProc(PipeLine* p, void* context, int32_t m) {
    if (m != ICL_MSG_DATA) return 0;
    auto* c = static_cast<TileRows*>(context);
    std::vector<std::string> row;
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) row.emplace_back(reinterpret_cast<char*>(in->data), in->length);
    c->rows->push_back(row);
    return 0;
}

// The raster header a reader would have filled for these tiles.
Header TileHeader(const TRL_TileLayout& l) {
    // Fields not set below are zero.
    Header h{};
    h.width = l.width;
    h.length = l.length;
    h.tileWidth = uint32_t(l.tileWidth);
    h.tileLength = uint32_t(l.tileLength);
    h.stripCount = uint32_t(l.tiles);
    // The header borrows the caller's offset and count arrays, so they must stay alive while the
    // pipeline uses the header. The casts are there for the type of the header's fields.
    h.stripOffsets = const_cast<uint32_t*>(l.offsets);
    h.stripByteCounts = const_cast<uint32_t*>(l.byteCounts);
    h.format = l.subFormat;
    return h;
}

Outcome Read(const std::string& path, TRL_TileLayout layout) {
    Outcome r;
    rastertest::File f(path, FLR_READ);
    Header hd = TileHeader(layout);
    PipeLine* p = ICL_OpenPipeLine();
    TileRows sink{&r.rows};
    r.open = TRL_OpenCals2Read(p, f.h, &hd);
    // A refused open leaves no source to run, but the pipeline is still closed below.
    if (r.open == 0) {
        EXPECT_EQ(ICL_AddTransToPipe(p, TileRowsProc, &sink, 0, ICL_KIND_SINK, TRL_MSB), 0);
        r.result = ICL_PoolCopy(p);
        r.dataError = p->dataError;
    }
    ICL_ClosePipeLine(p);
    return r;
}

// Low byte first: 300 becomes 0x2C, 0x01. The value has to fit in 16 bits.
std::string Le16(int v) { return {char(v & 255), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(int(v & 0xFFFF)) + Le16(int(v >> 16)); }

// A one-strip G4 TIFF around coded data, for the peer to decode.
std::string G4Tiff(int width, int length, const std::string& data) {
    const int tags = 9;
    // The data follows the 8-byte file header, the 2-byte entry count, nine 12-byte entries and
    // the 4-byte link to the next directory: 8 + 2 + 108 + 4 = 122. An entry added below without
    // raising tags would make both the count and this offset wrong.
    const uint32_t dataAt = 8 + 2 + tags * 12 + 4;
    std::string t = std::string("II*\0", 4) + Le32(8) + Le16(tags);
    // Each entry holds one value. In little-endian order a 16-bit value written as 32 bits has its
    // two bytes first, where a reader expects them. TIFF wants the entries in rising tag order.
    auto tag = [&](int id, int type, uint32_t value) { t += Le16(id) + Le16(type) + Le32(1) + Le32(value); };
    tag(256, 4, uint32_t(width));
    tag(257, 4, uint32_t(length));
    tag(258, 3, 1);
    tag(259, 3, 4);
    tag(262, 3, 0);
    tag(273, 4, dataAt);
    tag(277, 3, 1);
    tag(278, 4, uint32_t(length));
    tag(279, 4, uint32_t(data.size()));
    // A zero link marks the last directory.
    t += Le32(0);
    return t + data;
}

TEST(TileSource, TilesInFileOrderAndBlankTiles) {
    // 2 x 2 tiles of 128 x 256 over a 200 x 300 image; tile 1 is empty, tile 3 small.
    std::string file;
    std::vector<std::string> tiles = {std::string(100, 'a'), "", std::string(60, 'c'), std::string(5, 'd')};
    std::vector<uint32_t> offsets, counts;
    for (auto& t : tiles) {
        // The offset is taken before the tile is appended, giving 0, 100, 100 and 160. The empty
        // tile shares its offset with the next one, so only its count of 0 tells it apart.
        offsets.push_back(uint32_t(file.size()));
        counts.push_back(uint32_t(t.size()));
        file += t;
    }
    std::string path = Path("tiles.cal");
    rastertest::WriteBytes(path, file);
    // 200 over 128 and 300 over 256 both round up to 2, hence 4 tiles, sent as two rows of two.
    TRL_TileLayout layout{200, 300, 128, 256, 4, offsets.data(), counts.data(), 4};
    Outcome r = Read(path, layout);
    ASSERT_EQ(r.open, 0);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.dataError, 0);
    ASSERT_EQ(r.rows.size(), 2u);
    ASSERT_EQ(r.rows[0].size(), 2u);
    EXPECT_EQ(r.rows[0][0], tiles[0]);
    EXPECT_EQ(r.rows[1][0], tiles[2]); // 60 bytes pass the last row's threshold of 8
    const std::string blank = r.rows[0][1];
    // G4 codes a white line under a white line in one bit, so 256 lines take 32 bytes; with the 20
    // bytes that follow, the tile is 52 bytes long.
    EXPECT_EQ(blank.size(), 256u / 8 + 20);
    EXPECT_EQ(r.rows[1][1], blank);    // 5 bytes do not: a white tile

    // A real G4 decoder reads the blank tile as a white tile.
    REQUIRE_PEER("/usr/bin/convert");
    std::string tif = Path("blank.tif"), pbm = Path("blank.pbm");
    rastertest::WriteBytes(tif, G4Tiff(128, 256, blank));
    ASSERT_EQ(rastertest::Run({"/usr/bin/convert", tif, "pbm:" + pbm}), 0);
    rastertest::Pnm white = rastertest::ReadPnm(pbm);
    EXPECT_EQ(white.width, 128);
    EXPECT_EQ(white.height, 256);
    // In PBM a 0 bit is white, and 128 pixels make 16 bytes a line.
    EXPECT_EQ(white.raster, std::string(16 * 256, '\0'));

    // The reversed bit order for the LSB sub-formats.
    layout.subFormat = 3;
    Outcome lsb = Read(path, layout);
    ASSERT_EQ(lsb.rows.size(), 2u);
    // The tile without data must come out as the same blank with the bits of each byte reversed.
    std::string flipped = blank;
    icl_FlipBits(reinterpret_cast<uint8_t*>(flipped.data()), int32_t(flipped.size()));
    EXPECT_EQ(lsb.rows[0][1], flipped);
}

TEST(TileSource, HeadersTheFileCannotHold) {
    std::string path = Path("small.cal");
    rastertest::WriteBytes(path, std::string(500, 'x'));
    struct Case {
        const char* name;
        std::vector<uint32_t> offsets, counts;
        int32_t subFormat;
        int32_t open, result, dataError;
        size_t rows;
    };
    // The file has 500 bytes. A count of 100000 can never fit and is refused at open. A tile at
    // 4000 with a count of 100 passes the open and fails when read: no row arrives, not even the
    // readable first tile, as both belong to one row. A missing blank form also ends the data, but
    // without the error flag.
    const std::vector<Case> cases = {
        {"a byte count beyond the file is refused", {0, 0}, {400, 100000}, 4, -1, -1, 0, 0},
        {"a tile past the end ends the data and marks it", {0, 4000}, {100, 100}, 4, 0, 0, 1, 0},
        {"an empty tile without a blank form ends the data", {0, 0}, {100, 0}, 0, 0, 0, 0, 0},
        {"PackBits blank tiles", {0, 0}, {0, 0}, 12, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 256 x 64 pixels in tiles of 128 x 64 make one row of two tiles.
        TRL_TileLayout layout{256, 64, 128, 64, 2, c.offsets.data(), c.counts.data(), c.subFormat};
        Outcome r = Read(path, layout);
        EXPECT_EQ(r.open, c.open);
        if (c.open != 0) continue;
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.dataError, c.dataError);
        EXPECT_EQ(r.rows.size(), c.rows);
        if (c.subFormat == 12 && !r.rows.empty()) {
            // A PackBits run is two bytes and covers at most 128, which is what the header byte
            // 129 means (257 - 129). The tile's 128 * 64 = 8192 bytes take 64 runs, or 128 bytes.
            EXPECT_EQ(r.rows[0][0].size(), size_t(128 * 64 / 128 * 2));
            EXPECT_EQ(uint8_t(r.rows[0][0][0]), 129);
        }
    }
    rastertest::File f(path, FLR_READ);
    PipeLine* p = ICL_OpenPipeLine();
    // A null header is refused with -1.
    EXPECT_EQ(TRL_OpenCals2Read(p, f.h, nullptr), -1);
    ICL_ClosePipeLine(p);
}

} // namespace
