// EDMICS C4 and banded files made from a text page cut by pamdice and coded by
// ImageMagick: every tile or band the reader names is the source's coded data, libtiff
// decodes it to the source's pixels, and our writer's file reads back to the same tiles.
#include <filesystem>

#include "g4_headers.h"
#include "hdr_testutil.h"
#include "stage_harness.h"

using namespace hdrtest;
using namespace vx::mark::hdr;

namespace {

// Each test builds its files inside its own temporary directory and feeds them to the reader; the
// directory is removed afterwards, also when SetUp skips.
class G4Tiles : public ::testing::Test {
protected:
    std::string d = TempDir("g4tiles");
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so a missing tool skips the test body and OpenLib is not
        // reached.
        for (const char* t : {"convert", "pamdice", "pnmpad", "pnmcut", "tiffcp"})
            if (!Have(t)) GTEST_SKIP() << t << " missing";
        OpenLib();
    }
    void TearDown() override { std::filesystem::remove_all(d); }
    // Stores the low 16 bits of v, little-endian unless big is set. The buffer grows when the
    // field runs past its end, so passing b.size() as the offset appends: 300 goes in as 2C 01, or
    // 01 2C when big.
    void Put16(Bytes& b, size_t at, uint32_t v, bool big = false) {
        if (b.size() < at + 2) b.resize(at + 2, '\0');
        b[at] = char(big ? v >> 8 : v), b[at + 1] = char(big ? v : v >> 8);
    }
    // A coded piece decoded by libtiff, as the source PBM of that piece reads in ImageMagick.
    bool SameAsSource(const Bytes& coded, uint32_t w, uint32_t l, const std::string& pbm) {
        // The piece files have fixed names and are overwritten by each call. Both images go
        // through convert to PBM, so the comparison does not depend on how either PBM file was
        // written.
        WriteFile(d + "/piece.g4", coded);
        Shell("/usr/bin/python3 " + markkit::KitDir() + "/g4_oracle.py " + d + "/piece.g4 " + std::to_string(w) + " " +
              std::to_string(l) + " " + d + "/piece.pbm");
        return Shell("convert " + d + "/piece.pbm pbm:-") == Shell("convert " + pbm + " pbm:-");
    }
};

TEST_F(G4Tiles, EdmicsTilesOpenAsTheirSourcesAndSurviveASave) {
    Shell(markkit::Python() + "text " + d + "/page.pbm 1000 600");
    // 1000 + 24 and 600 + 424 both give 1024, so the page cuts into exactly two by two full tiles
    // of 512.
    Shell("pnmpad -white -right 24 -bottom 424 " + d + "/page.pbm > " + d + "/padded.pbm");
    Shell("cd " + d + " && pamdice -outstem=t -width=512 -height=512 padded.pbm");
    std::vector<Bytes> tiles;
    std::vector<std::string> sources;
    // Rows are the outer loop, so tile k is row k / 2, column k % 2; the table and the data below
    // keep this order.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            const std::string stem = d + "/t_" + std::to_string(r) + "_" + std::to_string(c);
            Shell("convert " + stem + ".pbm group4:" + stem + ".g4");
            tiles.push_back(ReadFile(stem + ".g4"));
            sources.push_back(stem + ".pbm");
            // The table written below holds each size in 16 bits, so a larger tile would be cut
            // short there.
            ASSERT_LT(tiles.back().size(), 65536u);
        }
    Bytes file(128, '\0');
    file[0] = char(128);
    Put16(file, 4, 600);
    // The width is stored in bytes: 125 * 8 gives the 1000 pixels expected below. Width and length
    // are those of the unpadded page.
    Put16(file, 6, 125);
    Put16(file, 12, 4);
    Put16(file, 38, 300, true);
    // Each entry is a zero-based index and a byte count, four bytes in all, so the first tile
    // starts at 128 + 4 * 4 = 144.
    for (size_t k = 0; k < 4; ++k) {
        Put16(file, file.size(), uint32_t(k));
        Put16(file, file.size(), uint32_t(tiles[k].size()));
    }
    for (const Bytes& t : tiles) file += t;
    WriteFile(d + "/page.c4", file);

    Read r(d + "/page.c4", 13056);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.h()->format, 13056 | 24);
    EXPECT_EQ(r.h()->imageWidth, 1000u);
    EXPECT_EQ(r.h()->imageLength, 600u);
    EXPECT_EQ(r.h()->xres, 300);
    ASSERT_EQ(r.h()->stripCount, 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_TRUE(Strip(d + "/page.c4", r.h(), k) == tiles[k]) << k;
        EXPECT_TRUE(SameAsSource(tiles[k], 512, 512, sources[k])) << k;
    }

    // Our header, table and the same tiles read back to the same layout.
    const Bytes saved = WriteFileWith(d + "/saved.c4", [&](OBJ_Object* f) {
        ASSERT_EQ(helc4_WriteHeader(r.h(), f), 0);
        for (const Bytes& t : tiles) Put(f, t);
    });
    Read back(d + "/saved.c4", 13056);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(back.h()->imageWidth, 1000u);
    EXPECT_EQ(back.h()->xres, 300);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_TRUE(Strip(d + "/saved.c4", back.h(), k) == tiles[k]) << k;
}

TEST_F(G4Tiles, FileNetTilesFollowTheirImageHeader) {
    Shell(markkit::Python() + "text " + d + "/page.pbm 1024 512");
    Shell("cd " + d + " && pamdice -outstem=t -width=512 -height=512 page.pbm");
    // The tiles are joined with no sizes recorded between them.
    Bytes tiles;
    for (int c = 0; c < 2; ++c) {
        const std::string stem = d + "/t_0_" + std::to_string(c);
        Shell("convert " + stem + ".pbm group4:" + stem + ".g4");
        tiles += ReadFile(stem + ".g4");
    }
    auto be32 = [](uint32_t v) { return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // This block is 40 bytes long and starts after 20 bytes of leading fields, matching the 20 and
    // 40 written into those fields; tile data begins at 60.
    Bytes image = be32(0x12345678) + Bytes(8, '\0') + Bytes{0, 3} + Bytes(2, '\0') + be32(300) + Bytes(4, '\0') + be32(1024) +
                  be32(512) + be32(512) + be32(512);
    const Bytes file = Bytes(4, '\0') + be32(1) + be32(1) + be32(20) + be32(40) + image + tiles;
    WriteFile(d + "/page.fnt", file);
    Read r(d + "/page.fnt", 2304);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.h()->format, 2304 | 7);
    EXPECT_EQ(r.h()->rotation, 90);
    EXPECT_EQ(r.h()->stripCount, 2u);
    EXPECT_EQ(r.h()->xres, 300);
    // Strip 0 covers the data of both tiles, although the count is 2, so the pixel check below
    // takes the first tile from its own file.
    EXPECT_TRUE(Strip(d + "/page.fnt", r.h(), 0) == tiles);
    EXPECT_TRUE(SameAsSource(ReadFile(d + "/t_0_0.g4"), 512, 512, d + "/t_0_0.pbm"));
}

TEST_F(G4Tiles, BandsOpenAsTheirSources) {
    Shell(markkit::Python() + "text " + d + "/page.pbm 640 150");
    std::vector<Bytes> bands;
    std::vector<uint32_t> rows;
    // The tops are 0, 64 and 128, giving bands of 64, 64 and 22 lines; the last one is short.
    for (uint32_t top = 0; top < 150; top += 64) {
        const uint32_t n = std::min<uint32_t>(64, 150 - top);
        const std::string stem = d + "/b" + std::to_string(top);
        Shell("pnmcut -top " + std::to_string(top) + " -height " + std::to_string(n) + " " + d + "/page.pbm > " + stem + ".pbm");
        Shell("convert " + stem + ".pbm group4:" + stem + ".g4");
        bands.push_back(ReadFile(stem + ".g4"));
        rows.push_back(n);
    }
    Bytes file(8, '\0');
    Put16(file, 0, uint32_t(bands.size()), true);
    Put16(file, 2, 640, true);
    Put16(file, 4, 150, true);
    file[6] = char(1 << 2); // 200 dpi
    // Band records: type (6, G4), lines, byte count.
    for (size_t i = 0; i < bands.size(); ++i) {
        file += char(6);
        file += char(rows[i]);
        Put16(file, file.size(), uint32_t(bands[i].size()), true);
    }
    for (const Bytes& b : bands) file += b;
    WriteFile(d + "/page.band", file);
    Read r(d + "/page.band", 3328);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.h()->stripCount, bands.size());
    EXPECT_EQ(r.h()->xres, 200);
    const auto* band = static_cast<const BandRecord*>(r.h()->extraData);
    // The linked records are walked in step with the strips; the ASSERT_NE ends the test if the
    // list is shorter than the bands, before lines is read.
    for (uint32_t i = 0; i < bands.size(); ++i, band = band ? band->next : nullptr) {
        EXPECT_TRUE(Strip(d + "/page.band", r.h(), i) == bands[i]) << i;
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(band->lines, rows[i]);
        EXPECT_TRUE(SameAsSource(bands[i], 640, rows[i], d + "/b" + std::to_string(64 * i) + ".pbm")) << i;
    }
}

} // namespace
