// Element data decoding: the layouts of the table, counts and lengths bounded by the element's
// own bytes, and release leaving no block behind.
#include "dgn8h_test_util.h"

#include <random>

using namespace dgn8test;
using namespace dgn8h;

namespace {

// Feeds hand-built element bytes to dgn8h_Decode and checks the decoded layout, the blocks it
// points to and their release. Each Decoded object decodes when it is made and releases when it
// goes out of scope, so the tests put their objects in inner scopes and compare Blocks() before
// and after. The first test covers the fixed leading bytes, the second the texts, points and
// records moved into separate blocks, and the third counts larger than the data, followed by
// random bytes for each type.
DGN8H_ElementHeader Header(int type, uint32_t subKind = 0) {
    DGN8H_ElementHeader h{};
    h.type = uint8_t(type);
    h.subKind = subKind;
    return h;
}

// Ties one decode to its release. The order of the members matters: h is initialised before data,
// whose initialiser passes &h to dgn8h_Decode.
struct Decoded {
    DGN8H_ElementHeader h;
    int32_t is3D;
    void* data;
    Decoded(int type, const std::string& bytes, int32_t d3 = 0, uint32_t subKind = 0)
        : h(Header(type, subKind)), is3D(d3),
          data(dgn8h_Decode(&h, bytes.size(), d3, reinterpret_cast<const uint8_t*>(bytes.data()))) {}
    // Release gets the same header and dimension flag as the decode, because the places of the
    // owned pointers depend on them: a type 17 text has separate 2D and 3D offsets.
    ~Decoded() { dgn8h_Release(&h, is3D, &data); }
    const uint8_t* bytes() const { return static_cast<const uint8_t*>(data); }
    template <typename T>
    T Get(size_t at) const {
        // Copied out rather than cast, so an offset need not be aligned for T.
        T v;
        memcpy(&v, bytes() + at, sizeof v);
        return v;
    }
    const uint8_t* Ptr(size_t at) const { return Get<const uint8_t*>(at); }
    // Copies n bytes without asking how long the block is, so n must not exceed it. A null pointer
    // gives "<null>", which fails the comparison instead of crashing the test.
    std::string Block(size_t at, size_t n) const {
        const uint8_t* p = Ptr(at);
        return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string("<null>");
    }
};

} // namespace

TEST(Dgn8Decode, FixedPartsKeepTheirBytesAtTheirOffsets) {
    const int32_t before = Blocks();
    struct Case {
        int type;
        int32_t is3D;
        // How many leading bytes must come through unchanged for this type and dimension.
        size_t fixed;
    };
    std::string bytes(400, '\0');
    // Steps of 13 repeat only after 256 bytes, so a field moved by a few bytes does not compare
    // equal. The 400 bytes exceed the largest fixed part, 336.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 13 + 1);
    for (const Case& k : {Case{2, 0, 88}, Case{2, 1, 152}, Case{3, 0, 32}, Case{3, 1, 48}, Case{7, 0, 64},
                          Case{7, 1, 96}, Case{12, 0, 8}, Case{14, 1, 8}, Case{15, 0, 40}, Case{15, 1, 72},
                          Case{16, 0, 56}, Case{16, 1, 88}, Case{18, 0, 16}, Case{19, 1, 16}, Case{23, 0, 104},
                          Case{24, 0, 40}, Case{27, 0, 16}, Case{87, 0, 64}, Case{90, 0, 88}, Case{98, 1, 272},
                          Case{100, 0, 336}, Case{101, 0, 20}, Case{105, 0, 8}}) {
        Decoded d(k.type, bytes, k.is3D);
        ASSERT_TRUE(d.data) << k.type;
        EXPECT_EQ(memcmp(d.data, bytes.data(), k.fixed), 0) << k.type;
    }
    {
        // Two doubles are 16 of the 32 bytes a 2D line has, so the double at 16 lies past the
        // input.
        Decoded shortLine(3, Dbl({1, 2}), 0);
        EXPECT_EQ(shortLine.Get<double>(0), 1);
        EXPECT_EQ(shortLine.Get<double>(16), 0) << "past the data: zeros, not the buffer's next bytes";
    }
    EXPECT_EQ(Blocks(), before);
}

TEST(Dgn8Decode, VariablePartsMoveIntoBlocksOfTheirOwn) {
    const int32_t before = Blocks();
    {
        Decoded s(4, Le32(3) + Le32(0) + Dbl({1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(s.Block(DGN8H_PTR_POINTS, 48), Dbl({1, 2, 3, 4, 5, 6})) << "three 16-byte points from 8";
    }
    {
        // 1200 at 0 and length 10: six characters from 102.
        std::string t = At(At(Zeros(102), 0, Le16(1200)), 6, Le16(10)) + "abcdefghij";
        // A value of 1000 or more at offset 0 takes four off the length, 10 - 4 = 6, while the
        // block is still sized from the full 10.
        Decoded text(17, t, 1);
        EXPECT_STREQ(reinterpret_cast<const char*>(text.Ptr(DGN8H_PTR_TEXT_3D)), "abcdef");
        EXPECT_GE(RMM_Size(text.Ptr(DGN8H_PTR_TEXT_3D)), 11u) << "L + 1 bytes";
        Decoded plain(17, At(At(Zeros(66), 6, Le16(5)), 66, "Hello world"), 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(plain.Ptr(DGN8H_PTR_TEXT_2D)), "Hello");
        // The explicit size of 5 carries the zero byte into the input; a plain literal would end
        // at "ab". The declared length is 8, but the text stops at the zero.
        Decoded stopped(17, At(At(Zeros(66), 6, Le16(8)), 66, std::string("ab\0cd", 5)), 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(stopped.Ptr(DGN8H_PTR_TEXT_2D)), "ab");
        Decoded tooShort(17, At(At(Zeros(66), 0, Le16(1000)), 6, Le16(3)) + "abc", 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(tooShort.Ptr(DGN8H_PTR_TEXT_2D)), "") << ">= 1000 with L < 4";
        Decoded claims(17, At(Zeros(66), 6, Le16(30000)) + "xy", 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(claims.Ptr(DGN8H_PTR_TEXT_2D)), "xy") << "bounded by the data";
    }
    {
        Decoded six(26, Dbl({1, 2, 3, 4, 5}) + Dbl({6}));   // 40 data bytes and 8 of linkages
        // The count is computed, not read: 48 bytes / 8 = 6, whereas the input's four bytes at 8
        // are the low half of the double 2.0, which is zero.
        EXPECT_EQ(six.Get<uint32_t>(8), 6u);
        EXPECT_EQ(six.Block(DGN8H_PTR_DOUBLES, 48), Dbl({1, 2, 3, 4, 5, 6}));
    }
    // Nothing is decoded here, so the destructor also shows that release accepts null data.
    EXPECT_EQ(Decoded(95, Zeros(100), 0, 7).data, nullptr) << "subKind 7";
    {
        Decoded sub9(91, At(Zeros(40), 0, Le16(9)));
        ASSERT_TRUE(sub9.data);
        EXPECT_EQ(sub9.Get<int16_t>(0), 9);
        // A value without a subrecord still keeps its fixed bytes; only the pointer is null.
        EXPECT_EQ(sub9.Ptr(DGN8H_PTR_SUBRECORD_91), nullptr);
        // The record starts at 8 in the input, with its count of 2 at 10 and two 16-byte points
        // from 16. Decoded, rec + 8 holds a pointer to the points, a block inside a block that
        // release must free too.
        Decoded sub4(91, Le16(4) + Zeros(6) + Le16(0) + Le16(2) + Zeros(4) + Dbl({1, 2, 3, 4}));
        const uint8_t* rec = sub4.Ptr(DGN8H_PTR_SUBRECORD_91);
        ASSERT_TRUE(rec);
        uint16_t k;
        memcpy(&k, rec + 2, 2);
        EXPECT_EQ(k, 2u);
        const uint8_t* pts;
        memcpy(&pts, rec + 8, sizeof pts);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pts), 32), Dbl({1, 2, 3, 4}));
        // Nine doubles follow the first 8 bytes, 72 bytes in all.
        Decoded sub7(91, Le16(7) + Zeros(6) + Dbl({1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sub7.Ptr(DGN8H_PTR_SUBRECORD_91)), 72),
                  Dbl({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
    {
        const std::string any = "type 20 keeps every byte";
        Decoded copy(20, any);
        EXPECT_EQ(std::string(static_cast<const char*>(copy.data), any.size()), any);
    }
    {
        Decoded font(95, At(Zeros(14), 12, Le16(5)) + "Arial", 0, 2);
        // The length 5 is at 12 and the text starts at 14; two zero bytes are expected behind it.
        EXPECT_EQ(font.Block(DGN8H_PTR_95_FONT, 7), std::string("Arial\0\0", 7));
        std::string dim = At(Zeros(740), 736, Le32(4)) + "1.25";
        Decoded style(95, dim, 0, 5);
        EXPECT_EQ(style.Block(DGN8H_PTR_95_DIMSTYLE, 6), std::string("1.25\0\0", 6));
        // These 600 bytes end before the text length at 736, yet the fixed part must still be
        // decoded.
        Decoded shortStyle(95, At(Zeros(600), 100, "Z"), 0, 5);
        EXPECT_EQ(shortStyle.Get<uint8_t>(100), 'Z');
        EXPECT_EQ(shortStyle.Ptr(DGN8H_PTR_95_DIMSTYLE), nullptr) << "no text past 740";
        Decoded level(95, Zeros(70), 0, 1);
        EXPECT_EQ(level.Ptr(DGN8H_PTR_95_LEVEL), nullptr);
    }
    {
        // Type 39: two entries of three texts, then the trailer behind a NUL.
        const std::string entry1 = std::string("ab\0", 3) + "XY" + std::string("cd\0", 3) + "1234567" +
                                   std::string("ef\0", 3);
        const std::string entry2 = std::string("g\0", 2) + "XY" + std::string("h\0", 2) + "7654321" +
                                   std::string("i\0", 2);
        const std::string area = entry1 + entry2;
        const std::string trailer = Le32(11) + Le32(22) + Le32(33) + std::string("tail\0", 5);
        // The area's length, 18 + 15 = 33, is at 24 and the area starts at 28. Two bytes separate
        // an entry's first and second texts, and seven the second and third.
        Decoded list(39, At(Zeros(24), 24, Le32(uint32_t(area.size()))) + area + '\0' + trailer);
        const uint8_t* e = list.Ptr(DGN8H_PTR_ENTRIES_39);
        ASSERT_TRUE(e);
        EXPECT_GE(RMM_Size(e), 2u * DGN8H_ENTRY_39);
        EXPECT_STREQ(reinterpret_cast<const char*>(e), "ab");
        EXPECT_STREQ(reinterpret_cast<const char*>(e + 34), "cd");
        EXPECT_STREQ(reinterpret_cast<const char*>(e + 297), "ef");
        // Each entry fills a slot of DGN8H_ENTRY_39 bytes, so the second entry's third text is one
        // slot on from the first's.
        EXPECT_STREQ(reinterpret_cast<const char*>(e + DGN8H_ENTRY_39 + 297), "i");
        const uint8_t* t = list.Ptr(DGN8H_PTR_TRAILER_39);
        ASSERT_TRUE(t);
        // The words packed at 0, 4 and 8 in the input spread to 0, 8 and 16 in the 56-byte
        // trailer, and the number of entries is written at 52.
        EXPECT_EQ(U32At(t, 56, 0), 11u);
        EXPECT_EQ(U32At(t, 56, 8), 22u);
        EXPECT_EQ(U32At(t, 56, 16), 33u);
        EXPECT_STREQ(reinterpret_cast<const char*>(t + 20), "tail");
        EXPECT_EQ(U32At(t, 56, 52), 2u);
    }
    {
        // Type 35 is read through the type 34 name offset. Its length is at 160 and its text at
        // 164.
        Decoded named(35, At(Zeros(160), 160, Le32(4)) + "Door");
        EXPECT_EQ(named.Block(DGN8H_PTR_NAME_34, 5), std::string("Door\0", 5));
        Decoded m(36, At(At(Zeros(152), 20, Le16(1)), 23, std::string(1, '\x02')) + std::string(64, 'p') +
                          std::string(40, 'q'));
        EXPECT_EQ(m.Block(DGN8H_PTR_PROFILES_36, 64), std::string(64, 'p'));
        EXPECT_EQ(m.Block(DGN8H_PTR_POINTS_36, 40), std::string(40, 'q'));
        // The element is 240 bytes long: "abc" stands at 216 and "UV" at 228 and 229, found from
        // the end.
        Decoded tag(37, At(Zeros(208), 208, Le16(3)) + Zeros(6) + "abc" + Zeros(9) + "UV" + Zeros(10));
        EXPECT_EQ(tag.Block(DGN8H_PTR_BLOCK_37, 3), "abc");
        EXPECT_EQ(tag.Block(DGN8H_PTR_TAIL_37, 2), "UV") << "12 and 11 bytes before the end";
        Decoded raster(88, At(Zeros(10), 10, Le16(4)) + "rast");
        EXPECT_EQ(raster.Block(DGN8H_PTR_BLOCK_88, 4), "rast");
        Decoded items(103, At(Zeros(16), 4, Le32(2)) + Dbl({7, 8}));
        EXPECT_EQ(items.Block(DGN8H_PTR_ITEMS, 16), Dbl({7, 8}));
        // One 48-byte point is followed by 20 bytes and then the text at 268. The block leaves
        // those 20 out, so "prof" comes straight after the point.
        Decoded mline(33, At(Zeros(200), 31, std::string(1, '\x01')) + std::string(48, 'm') + Zeros(20) + "prof");
        EXPECT_EQ(mline.Block(DGN8H_PTR_POINTS_33, 48), std::string(48, 'm'));
        EXPECT_STREQ(reinterpret_cast<const char*>(mline.Ptr(DGN8H_PTR_POINTS_33) + 48), "prof");
    }
    EXPECT_EQ(Blocks(), before) << "release frees every owned block";
}

TEST(Dgn8Decode, CountsClaimingMoreThanTheElementHoldsAreCut) {
    const int32_t before = Blocks();
    struct Case {
        int type;
        std::string bytes;
        size_t countAt, countWidth;
        // The count expected in the decoded element, cut to what the input holds, so that a loop
        // over it stays inside the block.
        uint64_t kept;
    };
    // Type 4 has 48 / 16 = 3 points, type 102 has 8 / 4 = 2 items, type 35 has 2 characters, and
    // type 33 has 100 / 48 = 2 points with 4 bytes left over.
    const std::vector<Case> cases = {
        {4, Le32(1000000) + Le32(0) + Dbl({1, 2, 3, 4, 5, 6}), 0, 4, 3},
        {102, At(Zeros(16), 4, Le32(0xFFFFFFFF)) + Le32(1) + Le32(2), 4, 4, 2},
        {35, At(Zeros(160), 160, Le32(0x7FFFFFFF)) + "xy", 160, 4, 2},
        {33, At(Zeros(200), 31, std::string(1, '\xff')) + std::string(100, 'm'), 31, 1, 2},
    };
    for (const Case& k : cases) {
        Decoded d(k.type, k.bytes);
        ASSERT_TRUE(d.data) << k.type;
        // Starts at zero because only countWidth bytes, 1 or 4, are copied over it.
        uint64_t count = 0;
        memcpy(&count, d.bytes() + k.countAt, k.countWidth);
        EXPECT_EQ(count, k.kept) << k.type;
    }
    // A raster row's count is also its pixel count (a bilevel piece holds an eighth of that in
    // bytes): it stays, and the block is that long, zero-filled past the element.
    {
        Decoded row(88, At(Zeros(10), 10, Le16(60000)) + "ab");
        EXPECT_EQ(row.Get<uint16_t>(10), 60000);
        EXPECT_EQ(row.Block(DGN8H_PTR_BLOCK_88, 60000), "ab" + std::string(59998, '\0'));
    }
    // Every type in both modes over random bytes of random lengths: no read past them (the
    // sanitizers watch) and nothing left after release.
    std::mt19937 rng(5);
    for (int type = 0; type < 256; ++type) {
        for (int32_t d3 : {0, 1}) {
            for (int round = 0; round < 6; ++round) {
                // Lengths run from 0 to 899, so empty elements and ones shorter than their fixed
                // part are tried too. The fixed seed gives the same bytes on each run.
                std::string bytes(rng() % 900, '\0');
                for (char& c : bytes) c = char(rng());
                for (uint32_t sub : {1u, 2u, 5u, 7u}) {
                    Decoded d(type, bytes, d3, sub);
                    // The sub-kinds are varied for type 95 alone; other types run once a round,
                    // with 1.
                    if (type != 95) break;
                }
            }
        }
    }
    EXPECT_EQ(Blocks(), before);
}
