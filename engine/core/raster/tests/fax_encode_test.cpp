// The fax encoders against libtiff and netpbm: our data in a minimal TIFF passes tiffinfo
// and tiffcmp and decodes with tiffcp to the source; raw G3 decodes with g3topbm.
#include "fax_testutil.h"

namespace {

using namespace rastertest;

// Pbm rows through run tables into an encoder opened by `open`; every output byte.
template <typename Open>
std::vector<std::string> Encode(const Pnm& src, Open open) {
    Cutter cut{(src.width + 7) / 8, {}};
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenReadBuff(p, int32_t(src.raster.size()), src.raster.data()) | AddCutter(p, &cut) |
                TRL_OpenMSBtoTBL(p, src.width) | open(p) |
                ICL_AddTransToPipe(p, CollectEachProc, &out, 0, ICL_KIND_SINK, TRL_MSB);
    EXPECT_EQ(r, 0);
    if (r == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return out.messages;
}

void Le16(std::string& s, uint32_t v) { s += char(v & 255); s += char(v >> 8 & 255); }
void Le32(std::string& s, uint32_t v) { Le16(s, v & 0xFFFF); Le16(s, v >> 16); }

// A one-directory little-endian TIFF of coded strips (or tiles when tileWidth > 0).
std::string MinimalTiff(int width, int length, int compression, int fillOrder, int rowsPerStrip,
                        const std::vector<std::string>& pieces, int tileWidth = 0, int tileLength = 0,
                        uint32_t t4Options = 0) {
    std::string data;
    std::vector<uint32_t> offsets, counts;
    uint32_t at = 8;
    for (auto& s : pieces) {
        offsets.push_back(at);
        counts.push_back(uint32_t(s.size()));
        data += s;
        if (s.size() & 1) data += '\0';
        at = 8 + uint32_t(data.size());
    }
    struct Entry { uint16_t tag, type; uint32_t count; std::vector<uint32_t> values; };
    std::vector<Entry> e = {{256, 4, 1, {uint32_t(width)}}, {257, 4, 1, {uint32_t(length)}},
                            {258, 3, 1, {1}}, {259, 3, 1, {uint32_t(compression)}},
                            {262, 3, 1, {0}}, {266, 3, 1, {uint32_t(fillOrder)}}};
    if (tileWidth) {
        e.push_back({277, 3, 1, {1}});
        if (compression == 3) e.push_back({292, 4, 1, {t4Options}});
        e.push_back({322, 4, 1, {uint32_t(tileWidth)}});
        e.push_back({323, 4, 1, {uint32_t(tileLength)}});
        e.push_back({324, 4, uint32_t(offsets.size()), offsets});
        e.push_back({325, 4, uint32_t(counts.size()), counts});
    } else {
        e.push_back({273, 4, uint32_t(offsets.size()), offsets});
        e.push_back({277, 3, 1, {1}});
        e.push_back({278, 4, 1, {uint32_t(rowsPerStrip)}});
        e.push_back({279, 4, uint32_t(counts.size()), counts});
        if (compression == 3) e.push_back({292, 4, 1, {t4Options}});
    }
    uint32_t ifd = 8 + uint32_t(data.size());
    uint32_t extra = ifd + 2 + 12 * uint32_t(e.size()) + 4;
    std::string dir, tail;
    Le16(dir, uint16_t(e.size()));
    for (auto& x : e) {
        Le16(dir, x.tag);
        Le16(dir, x.type);
        Le32(dir, x.count);
        if (x.count == 1) {
            if (x.type == 3) { Le16(dir, x.values[0]); Le16(dir, 0); } else Le32(dir, x.values[0]);
        } else {
            Le32(dir, extra + uint32_t(tail.size()));
            for (uint32_t v : x.values) Le32(tail, v);
        }
    }
    Le32(dir, 0);
    std::string file = "II";
    Le16(file, 42);
    Le32(file, ifd);
    return file + data + dir + tail;
}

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
