// The band pipeline stages: memory-block sources and sinks, and the run-table doubler.
#include "bandstages.h"
#include "mark_testutil.h"

using namespace marktest;
using namespace vx::mark;

namespace {

TEST(BandStages, LinesFromABlockIntoABlock) {
    const Bytes block = B({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    // A null block pointer stands for white, so the source must give zero lines. Otherwise the
    // block holds 3 lines of 16 pixels, 2 bytes each, and the same 6 bytes must come out.
    for (bool white : {false, true}) {
        uint8_t got[6];
        // The 0xEE fill proves that the sink wrote the zeros expected in the white case.
        memset(got, 0xEE, sizeof got);
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(bndtomsb_OpenSource(p, white ? nullptr : reinterpret_cast<const uint8_t*>(block.data()), 3, 16), 0);
        ASSERT_EQ(band_OpenLines(p, got, 3, 2), 0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p);
        EXPECT_EQ(Bytes(reinterpret_cast<char*>(got), 6), white ? Bytes(6, '\0') : block);
    }
}

TEST(BandStages, CodeCollectedUpToTheBlock) {
    std::vector<uint8_t> block(kBandBlock);
    for (int32_t bytes : {0, 5000, kBandBlock, kBandBlock + 1}) {
        SCOPED_TRACE(bytes);
        // The spare byte keeps data() pointing at real storage when bytes is 0.
        std::vector<uint8_t> data(size_t(bytes) + 1);
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13);
        int32_t length = -1;
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(data2pl_OpenSource(p, data.data(), bytes), 0);
        ASSERT_EQ(gr4tobnd_OpenSink(p, block.data(), &length), 0);
        const int32_t r = ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
        // One byte more than the block holds must fail the run, and the length and contents are
        // then not compared.
        if (bytes > kBandBlock) {
            EXPECT_NE(r, 0);
            continue;
        }
        EXPECT_EQ(r, 0);
        EXPECT_EQ(length, bytes);
        EXPECT_TRUE(std::equal(block.begin(), block.begin() + bytes, data.begin()));
    }
}

TEST(BandStages, RunTablesDoubledBothWays) {
    Source src{{{Tbl({3, 6, 11, 11, 11})}, {Tbl({1, 11, 11, 11})}}, TRL_TBL};
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [](PipeLine* p) { return tblx2_OpenDouble(p, 10); }), 0);
    std::vector<std::vector<int32_t>> got;
    for (const Bytes& b : Flat(sink)) got.push_back(Entries(b));
    // At width 10 an entry e becomes 2e - 1: 3 gives 5, 6 gives 11, and the end value 11 (width +
    // 1) gives 21 (20 + 1). An entry of 1 stays 1. Both lines come out twice in a row.
    const std::vector<int32_t> a{5, 11, 21, 21, 21, 21}, b{1, 21, 21, 21, 21};
    EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{a, a, b, b}));
}

} // namespace
