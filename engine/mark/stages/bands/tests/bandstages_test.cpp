// The band pipeline stages: memory-block sources and sinks, and the run-table doubler.
#include "bandstages.h"
#include "mark_testutil.h"
#include "stage_harness.h"

using namespace marktest;
using namespace vx::mark;

namespace {

// Three lines of 16 pixels take two bytes each, so the six-byte block fills the sink's three lines
// at a stride of 2.
TEST(BandStages, LinesFromABlockIntoABlock) {
    const Bytes block = B({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    for (bool white : {false, true}) {
        uint8_t got[6];
        // The 0xEE fill makes untouched bytes show: the white run expects zeros, which the sink
        // has to write itself.
        memset(got, 0xEE, sizeof got);
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(bndtomsb_OpenSource(p, white ? nullptr : reinterpret_cast<const uint8_t*>(block.data()), 3, 16), 0);
        ASSERT_EQ(band_OpenLines(p, got, 3, 2), 0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p);
        // A null block stands for white, so that run gives six zero bytes instead of the block's
        // own.
        EXPECT_EQ(Bytes(reinterpret_cast<char*>(got), 6), white ? Bytes(6, '\0') : block);
    }
}

TEST(BandStages, CodeCollectedUpToTheBlock) {
    std::vector<uint8_t> block(kBandBlock);
    // The sizes cover no data at all, a part of the block, the block filled exactly and one byte
    // too many.
    for (int32_t bytes : {0, 5000, kBandBlock, kBandBlock + 1}) {
        SCOPED_TRACE(bytes);
        // The spare byte keeps the vector from being empty, so the size 0 case still passes a
        // pointer to real storage.
        std::vector<uint8_t> data(size_t(bytes) + 1);
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13);
        int32_t length = -1;
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(data2pl_OpenSource(p, data.data(), bytes), 0);
        ASSERT_EQ(gr4tobnd_OpenSink(p, block.data(), &length), 0);
        const int32_t r = ICL_PoolCopy(p);
        // The sink stores its total in length only on the close message, so the pipe must be
        // closed before length is compared.
        ICL_ClosePipeLine(p);
        if (bytes > kBandBlock) {
            EXPECT_NE(r, 0);
            continue;
        }
        EXPECT_EQ(r, 0);
        EXPECT_EQ(length, bytes);
        EXPECT_TRUE(std::equal(block.begin(), block.begin() + bytes, data.begin()));
    }
}

// At width 10, position 3 becomes 2 * 3 - 1 = 5 and 6 becomes 11; 11 lies past the width, so
// copying stops there and four closing entries of 2 * 10 + 1 = 21 follow. In the second line
// position 1 stays 1.
TEST(BandStages, RunTablesDoubledBothWays) {
    Source src{{{Tbl({3, 6, 11, 11, 11})}, {Tbl({1, 11, 11, 11})}}, TRL_TBL};
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [](PipeLine* p) { return tblx2_OpenDouble(p, 10); }), 0);
    std::vector<std::vector<int32_t>> got;
    for (const Bytes& b : Flat(sink)) got.push_back(Entries(b));
    const std::vector<int32_t> a{5, 11, 21, 21, 21, 21}, b{1, 21, 21, 21, 21};
    // Each doubled line is sent twice in a row, so the order is a, a, b, b and not a, b, a, b.
    EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{a, a, b, b}));
}

TEST(BandStages, CodeSinkRefusesWhatPassesTheBlock) {
    std::vector<uint8_t> block(kBandBlock);
    // The first piece leaves one byte of the 64,000 free. The second needs two, so the sink
    // refuses it whole and copies neither byte.
    Source src{{{Bytes(63999, 'a')}, {Bytes(2, 'b')}}, TRL_MSB};
    int32_t length = -1;
    PipeLine* p = ICL_OpenPipeLine();
    ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB);
    ASSERT_EQ(gr4tobnd_Open(p, block.data(), &length), 0);
    // The length is set from the open: a failed run leaves no stale value.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(ICL_PoolCopy(p), -1);
    ICL_ClosePipeLine(p);
    // The close reports the total even after a failed run. The refused piece was never added, so
    // the total stays at the first piece's 63,999 bytes.
    EXPECT_EQ(length, 63999);
}

// These tests compare the stages with outside tools and are skipped where one is missing; the
// temporary directory is removed in either case.
struct BandChains : ::testing::Test {
    std::string d = TempDir("bandchain");
    void SetUp() override {
        for (const char* t : {"tiffcp", "tifftopnm", "pamenlarge"})
            if (!Have(t)) GTEST_SKIP() << t << " missing";
    }
    void TearDown() override { std::filesystem::remove_all(d); }
    // The band as the Group 4 stream the band conversion codes (bit-reversed bytes).
    Bytes Encode(const uint8_t* band, int32_t lines, int32_t width, bool half) {
        std::vector<uint8_t> block(kBandBlock);
        int32_t length = -1;
        PipeLine* p = ICL_OpenPipeLine();
        // With half set, lines and width still name the finished size: 96 by 400 reads a band of
        // 48 lines of 200 pixels, and the doubler brings both back up before the coder sees them.
        int32_t r = bndtomsb_Open(p, band, half ? lines / 2 : lines, half ? width / 2 : width);
        r |= TRL_OpenMSBtoTBL(p, half ? width / 2 : width);
        if (half) r |= tblx2_Open(p, width / 2);
        r |= TRL_OpenTBLtoGR4(p, lines, width, lines, width, 16);
        r |= gr4tobnd_Open(p, block.data(), &length);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p);
        EXPECT_GT(length, 0);
        // length is still -1 if the sink was never opened; the clamp keeps that from turning into
        // a huge unsigned size.
        return Bytes(reinterpret_cast<char*>(block.data()), size_t(std::max(length, 0)));
    }
    // The stream as tiffcp reads it, through the kit's raw-G4 oracle.
    markkit::Page Peer(Bytes g4, int32_t lines, int32_t width) {
        // The coded bytes are bit-reversed and the oracle takes them turned back. g4 is a copy, so
        // the caller can still decode its own stream afterwards.
        icl_FlipBits(reinterpret_cast<uint8_t*>(g4.data()), int32_t(g4.size()));
        WriteFile(d + "/band.g4", g4);
        int status = -1;
        Shell("/usr/bin/python3 " + markkit::KitDir() + "/g4_oracle.py " + d + "/band.g4 " + std::to_string(width) + " " +
                  std::to_string(lines) + " " + d + "/peer.pbm",
              &status);
        EXPECT_EQ(status, 0);
        return markkit::ReadPbm(d + "/peer.pbm");
    }
};

TEST_F(BandChains, BandsCodeAndDecodeThroughGroup4) {
    const std::string page = d + "/page.pbm";
    int status = -1;
    Shell(markkit::Python() + "text " + page + " 400 96 1 4", &status);
    ASSERT_EQ(status, 0);
    const markkit::Page band = markkit::ReadPbm(page);
    ASSERT_EQ(band.width, 400);
    const Bytes g4 = Encode(band.bits.data(), band.lines, band.width, false);
    EXPECT_TRUE(Peer(g4, band.lines, band.width).bits == band.bits);

    // Memory block, bits turned back, Group 4 decoding and the band sink give the band.
    std::vector<uint8_t> out(band.bits.size(), 0xEE);
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = data2pl_Open(p, reinterpret_cast<const uint8_t*>(g4.data()), int32_t(g4.size()));
    // The flip has to stand before the decoder, because Encode hands over bit-reversed bytes.
    r |= TRL_OpenFlipBits(p, 0);
    r |= TRL_OpenG4G3toTBL(p, band.width, band.lines, 0, 0, TRL_G4, nullptr);
    r |= TRL_OpenTBLtoMSB(p, band.width);
    r |= band_Open(p, out.data(), band.lines, int32_t(band.Stride()));
    ASSERT_EQ(r, 0);
    EXPECT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    EXPECT_TRUE(out == band.bits);

    // Without a band the page is white.
    const markkit::Page white = Peer(Encode(nullptr, 64, 400, false), 64, 400);
    EXPECT_EQ(white.lines, 64);
    EXPECT_TRUE(white.bits == std::vector<uint8_t>(white.bits.size(), 0));
}

TEST_F(BandChains, HalfBandDoubledEqualsPamenlarge) {
    const std::string page = d + "/half.pbm";
    int status = -1;
    Shell(markkit::Python() + "text " + page + " 200 48 1 6", &status);
    ASSERT_EQ(status, 0);
    const markkit::Page half = markkit::ReadPbm(page);
    Shell("pamenlarge 2 " + page + " > " + d + "/twice.pbm", &status);
    ASSERT_EQ(status, 0);
    const markkit::Page twice = markkit::ReadPbm(d + "/twice.pbm");
    // Both paths start from the same 200 by 48 page, so the doubler must match pamenlarge pixel
    // for pixel at 400 by 96.
    const markkit::Page got = Peer(Encode(half.bits.data(), 96, 400, true), 96, 400);
    EXPECT_EQ(got.lines, twice.lines);
    EXPECT_TRUE(got.bits == twice.bits);
}

} // namespace
