// The fax encoders against libtiff and netpbm: our data in a minimal TIFF passes tiffinfo
// and tiffcmp and decodes with tiffcp to the source; raw G3 decodes with g3topbm.
#include "fax_testutil.h"

namespace {

using namespace rastertest;


// tiffinfo -D reads every strip cleanly and tiffcmp finds the source's pixels.
void CheckWithLibtiff(const std::string& tiff, const std::string& name, const std::string& pbm) {
    std::string ours = Path(name + ".tif");
    WriteBytes(ours, tiff);
    std::string err = Path(name + ".err");
    EXPECT_EQ(rastertest::Run({"sh", "-c", "tiffinfo -D \"$0\" 2>\"$1\" >/dev/null", ours, err}), 0);
    std::string errors = ReadBytes(err);
    EXPECT_TRUE(errors.empty()) << errors.substr(0, 300);
    std::string src = Path(name + "_src.tif");
    EXPECT_EQ(rastertest::Run({"pnmtotiff", "-none", pbm}, src), 0);
    EXPECT_EQ(rastertest::Run({"tiffcmp", src, ours}), 0) << name;
    std::string none = Path(name + "_none.tif");
    EXPECT_EQ(rastertest::Run({"tiffcp", "-s", "-r", "100000", "-c", "none", ours, none}), 0);
    std::string rows = Join(TiffRows(none)), want = ReadPnm(pbm).raster;
    size_t at = 0;
    while (at < rows.size() && at < want.size() && rows[at] == want[at]) ++at;
    EXPECT_TRUE(rows == want) << name << " differs at byte " << at << " of " << want.size();
}

TEST(FaxEncode, G4StripsTilesAndBitOrdersPassLibtiff) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    REQUIRE_PEER("/usr/bin/tiffcmp");
    std::string page = FaxPage(1536, 700);
    Pnm src = ReadPnm(page);
    const int w = src.width, h = src.height;
    // One strip, fill order 2 as the stage emits it.
    auto lsb = Encode(src, [&](PipeLine* p) { return TRL_OpenTBLtoGR4(p, h, w, h, w, 16); });
    CheckWithLibtiff(MinimalTiff(w, h, 4, 2, h, {Join(lsb)}), "g4_lsb", page);
    // One strip, first bit in the top bit.
    auto msb = Encode(src, [&](PipeLine* p) { return TRL_OpenTBLtoGR4MSB(p, h, w); });
    CheckWithLibtiff(MinimalTiff(w, h, 4, 1, h, {Join(msb)}), "g4_msb", page);
    // 512 x 512 tiles: 3 across; the last row completed with white.
    auto tiles = Encode(src, [&](PipeLine* p) { return TRL_OpenTBLtoGR4(p, h, w, 512, 512, 32); });
    ASSERT_EQ(tiles.size(), 6u);
    CheckWithLibtiff(MinimalTiff(w, h, 4, 2, 0, tiles, 512, 512), "g4_tiles", page);
    // Our own decoder reads our strip back.
    Decoded d = DecodeFax(Join(msb), w, h, TRL_G4);
    EXPECT_EQ(d.dataError, 0);
    EXPECT_TRUE(Join(d.lines) == src.raster);
}

TEST(FaxEncode, G4StripsOfManyLines) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    std::string page = BusyPage(1001, 300, "enc_busy");
    Pnm src = ReadPnm(page);
    // Strips of 64 lines: a tile the full width wide.
    auto strips = Encode(src, [&](PipeLine* p) { return TRL_OpenTBLtoGR4(p, 300, 1001, 64, 1001, 32); });
    ASSERT_EQ(strips.size(), 5u);
    CheckWithLibtiff(MinimalTiff(1001, 300, 4, 2, 64, strips), "g4_strips", page);
}

TEST(FaxEncode, G3WithEolsDecodesWithG3topbm) {
    REQUIRE_PEER("/usr/bin/g3topbm");
    std::string page = FaxPage();
    Pnm src = ReadPnm(page);
    auto g3 = Encode(src, [&](PipeLine* p) { return TRL_OpenTBLtoGR3(p, src.height, src.width, 1, 1, 1); });
    std::string raw = Join(g3);
    std::string g3file = Path("ours.g3"), back = Path("ours_back.pbm");
    WriteBytes(g3file, raw);
    ASSERT_EQ(rastertest::Run({"g3topbm", g3file}, back), 0);
    Pnm b = ReadPnm(back);
    EXPECT_EQ(b.width, src.width);
    ASSERT_EQ(b.height, src.height);
    EXPECT_TRUE(b.raster == src.raster);
    // EOLs end on byte boundaries: the data starts with 20 zero bits and an EOL.
    ASSERT_GE(raw.size(), 4u);
    EXPECT_EQ(raw.substr(0, 4), std::string("\0\0\0\x01", 4));
    Decoded d = DecodeFax(raw, src.width, 0, TRL_G3);
    EXPECT_EQ(d.dataError, 0);
    EXPECT_TRUE(Join(d.lines) == src.raster);
}

TEST(FaxEncode, ModifiedHuffmanAsCompression2) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    std::string page = FaxPage(1300, 700);
    Pnm src = ReadPnm(page);
    auto mh = Encode(src, [&](PipeLine* p) { return TRL_OpenTBLtoGR3(p, src.height, src.width, 0, 1, 0); });
    CheckWithLibtiff(MinimalTiff(src.width, src.height, 2, 1, src.height, {Join(mh)}), "mh", page);
}

TEST(FaxEncode, LongWhiteRunsUseTheExtendedCodes) {
    Pnm white;
    white.width = 6000;
    white.height = 1;
    white.raster.assign(750, '\0');
    auto mh = Encode(white, [&](PipeLine* p) { return TRL_OpenTBLtoGR3(p, 1, 6000, 0, 1, 0); });
    // 2560, 2560, make-up 832, terminating 48, then fill to the byte.
    std::string bits = std::string("000000011111") + "000000011111" + "011010010" + "00001011";
    while (bits.size() % 8) bits += '0';
    std::string expect;
    for (size_t i = 0; i < bits.size(); i += 8) expect += char(std::stoi(bits.substr(i, 8), nullptr, 2));
    EXPECT_EQ(Join(mh), expect);
}

} // namespace
