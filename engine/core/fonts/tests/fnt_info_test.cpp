// The information table: metrics streams, size choice and scaling, the adjustment of a font request and
// font descriptions.
#include <gtest/gtest.h>

#include "fnt_pool_testutil.h"
#include "testsupport/temp_folders.h"

using namespace fnttest;

namespace {

// Every test gets a new pool of its own, made for a font file path inside a temporary folder.
// TearDown runs before the members are destroyed, so the pool is given up while folders_ still
// exists.
class Info : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folders_.Make("fntinfo"));
        FLR_FileSpec db = Spec(folders_.dir() + "/docs/fonts.fdb");
        pool_ = FNT_PoolCreate(&db);
        ASSERT_NE(pool_, nullptr);
    }
    void TearDown() override { FNT_PoolDestroy(pool_); }
    vxtest::TempFolders folders_;
    FontPool* pool_ = nullptr;
};

// A height of 15 lies 5 from both 10 and 20, and the earlier record wins. 25.9 also gives 20: with
// its fraction cut off it is 25, again a tie of 5 to 5. A height far beyond the table gives the
// first record, not the tallest, and an empty table gives null.
TEST(SizeForHeight, TheNearestAndTheEarlierOnATie) {
    SizeRecord s[3] = {};
    s[0].height = 10, s[1].height = 20, s[2].height = 30;
    EXPECT_EQ(SizeForHeight(s, 3, 15.0), &s[0]);
    EXPECT_EQ(SizeForHeight(s, 3, 25.9), &s[1]);
    EXPECT_EQ(SizeForHeight(s, 3, 1e30), &s[0]);
    EXPECT_EQ(SizeForHeight(s, 1, 99.0), &s[0]);
    EXPECT_EQ(SizeForHeight(s, 0, 10.0), nullptr);
}

TEST_F(Info, StreamsKeepFifteenSizesAndNeverOverwriteARow) {
    // Tags 10 and 11 open and close a font, 65 and 66 a size, and 67 carries the height. Sixteen
    // sizes of heights 10 to 160 go in; the row keeps the first fifteen, so the last one kept is
    // 150 and the 160 is dropped without failing the stream.
    std::vector<T> stream = {N(10), B(59, 2)};
    for (int i = 0; i < 16; ++i) {
        stream.push_back(N(65));
        stream.push_back(S(67, int16_t(10 * (i + 1))));
        stream.push_back(N(66));
    }
    stream.push_back(N(11));
    int32_t row = AddFont(pool_, "Many", stream);
    ASSERT_EQ(row, 0);
    const FontInfoRow& r = PoolInfo(pool_)->rows[row];
    EXPECT_EQ(r.data.sizeCount, 15);
    EXPECT_EQ(r.sizes[14].height, 150);
    // A stream aimed at a row with sizes is refused tag by tag.
    MetricsBuild* b = MetricsBegin(pool_, row, false);
    // Even the opening tag gets -1 here, and the end reports failure. The kind is still the 2 that
    // tag 59 set above, so the refused stream left the row as it was.
    EXPECT_EQ(MetricsHandler(b, 10, nullptr, 0), -1);
    EXPECT_FALSE(MetricsEnd(b));
    EXPECT_EQ(r.data.kind, 2);
    // Widths with no group, values with no size.
    b = MetricsBegin(pool_, 5, false);
    // Tag 80 needs a group opened by 76, and tag 67 a size opened by 65; neither is open. An
    // unknown tag such as 99 is passed over with 0, not treated as an error.
    uint8_t w[2] = {1, 0};
    EXPECT_EQ(MetricsHandler(b, 80, w, 2), -1);
    EXPECT_EQ(MetricsHandler(b, 67, w, 2), -1);
    EXPECT_EQ(MetricsHandler(b, 99, w, 2), 0);
    MetricsEnd(b);
}

TEST_F(Info, ScaledSizesAndTheWidthFactor) {
    std::vector<T> stream = {N(10), N(65), S(67, 2048), S(68, 1600), S(69, 448), S(71, 0), S(73, 1024),
                             S(75, 900), N(66), N(65), S(67, 5000), S(71, 1000), S(68, 4000), N(66), N(11)};
    int32_t row = AddFont(pool_, "Scaled", stream);
    ASSERT_EQ(row, 0);
    int16_t v[7];
    // The divisor is tag 67 less tag 71. 1536 is nearest to the 2048 size, so the factor is 1536 /
    // (2048 - 0) = 0.75: 1600 becomes 1200 and the 1024 of tag 73 becomes 768 in the last slot.
    ASSERT_EQ(ScaledSizeRecord(PoolInfo(pool_), row, 1536, v), 0);
    EXPECT_EQ(v[0], 1536);
    EXPECT_EQ(v[1], 1200);
    EXPECT_EQ(v[6], 768);
    ASSERT_EQ(ScaledSizeRecord(PoolInfo(pool_), row, 4200, v), 0);  // 4200 / (5000 - 1000)
    EXPECT_EQ(v[0], 5250);
    EXPECT_EQ(v[1], 4200);
    ASSERT_EQ(ScaledSizeRecord(PoolInfo(pool_), row, 0, v), 0);  // the nearest size unscaled
    EXPECT_EQ(v[0], 2048);
    EXPECT_EQ(v[1], 1600);
    // Row 3 holds no font, so there is no size to scale.
    EXPECT_EQ(ScaledSizeRecord(PoolInfo(pool_), 3, 10, v), -1);
    ASSERT_EQ(ScaledSizeRecord(PoolInfo(pool_), row, 3.8e38, v), 0);  // saturates, never wraps
    EXPECT_EQ(v[0], 32767);
    EXPECT_EQ(v[1], 32767);

    // Tag 73 gives 1024 at height 2048, thus 120 at height 240, and the asked width of 480 is 4
    // times that. The width is then cleared, since the factor now carries it. The fourth argument
    // decides whether charset 77 is replaced by 1 or kept.
    FontSpec spec{};
    spec.height = 240;
    spec.width = 480;
    spec.charset = 77;
    ASSERT_EQ(AdjustSpec(PoolInfo(pool_), row, &spec, 0, nullptr), 0);
    EXPECT_FLOAT_EQ(spec.widthFactor, 4.0f);
    EXPECT_EQ(spec.width, 0.0f);
    EXPECT_EQ(spec.charset, 1);
    spec.charset = 77;
    ASSERT_EQ(AdjustSpec(PoolInfo(pool_), row, &spec, 1, nullptr), 0);
    EXPECT_EQ(spec.charset, 77);
}

TEST_F(Info, DescriptionsStoreAndGiveBackCodesToTwoFiftySix) {
    FontDescription d{};
    snprintf(d.faceName, sizeof d.faceName, "Doc Font (BOLD)");
    d.kind = 8;
    d.charset = 0;
    d.height = 1000;
    d.ascent = 800;
    d.first = 32;
    d.last = 255;
    for (int c = 0; c < FNT_DESC_WIDTHS; ++c) d.widths[c] = int16_t(c * 2);
    d.flags = 0x3FFFF;
    ASSERT_EQ(StoreDescription(pool_, &d), 0);
    int32_t row = FindName(PoolNames(pool_), "Doc Font (BOLD)");
    ASSERT_GE(row, 0);
    const WidthGroup* g = PoolInfo(pool_)->rows[row].sizes[0].groups;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->last - g->first + 1, 224);
    EXPECT_EQ(GroupWidth(g, 100), 200);
    EXPECT_EQ(PoolInfo(pool_)->rows[row].descFlags, 0x3FFFFu & ~0x40000u);

    // Codes end at 256, so a last of 257 is refused. The next case puts last back in range,
    // leaving the reversed order as its only reason for refusal.
    d.last = 257;
    EXPECT_EQ(StoreDescription(pool_, &d), -1);
    d.first = 40, d.last = 39;
    EXPECT_EQ(StoreDescription(pool_, &d), -1);

    // A row whose group passes 256 gives back codes up to 256 only.
    int32_t wide = -1;
    // The name must have its row before the stream can be built into it. The group runs from 250
    // to 400, which takes 400 - 250 + 1 = 151 widths.
    ASSERT_EQ(AddName(PoolNames(pool_), "Wide", &wide), 0);
    std::vector<T> s = {N(10), N(65), N(76), S(78, 250), S(79, 400)};
    std::vector<int16_t> widths(151, 7);
    s.push_back(W(80, widths));
    s.push_back(N(66));
    s.push_back(N(11));
    ASSERT_EQ(BuildInfoRow(pool_, &s, Enumerate, wide), 0);
    EXPECT_EQ(GroupWidth(PoolInfo(pool_)->rows[wide].sizes[0].groups, 400), 7);
    FontDescription out{};
    ASSERT_EQ(DescribeRow(pool_, "Wide", &out), 0);
    EXPECT_EQ(out.first, 250);
    EXPECT_EQ(out.last, 256);
    EXPECT_EQ(out.widths[256], 7);
    EXPECT_EQ(out.widths[249], 0);
    EXPECT_EQ(out.flags, 0u);
    EXPECT_EQ(out.encoding, nullptr);
    ASSERT_EQ(DescribeRow(pool_, "Doc Font (BOLD)", &out), 0);
    EXPECT_EQ(out.kind, 8);
    EXPECT_EQ(out.ascent, 800);
    EXPECT_EQ(out.widths[255], 510);
    // The stored description had 62 at index 31, but code 31 lies before its first code of 32, so
    // that width is not kept and reads back as 0.
    EXPECT_EQ(out.widths[31], 0);
    EXPECT_EQ(DescribeRow(pool_, "Nobody", &out), -1);
}

} // namespace
