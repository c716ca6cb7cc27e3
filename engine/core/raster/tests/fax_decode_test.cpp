// The fax decoder against libtiff's and netpbm's coders: the decoded rows equal the rows
// the peers decode, bad data sets the mark and is logged once.
#include "fax_testutil.h"

#include <algorithm>

namespace {

using namespace rastertest;

struct Coded {
    std::string tif;
    TiffStrips t;
    std::vector<std::string> rows; // libtiff's own decoding, uncompressed
};

// The page coded by tiffcp with the given arguments, and its rows decoded by tiffcp.
Coded CodeWithTiffcp(const std::string& pbm, const std::vector<std::string>& args,
                     const std::string& name) {
    Coded c;
    std::string src = Path(name + "_src.tif");
    EXPECT_EQ(rastertest::Run({"pnmtotiff", "-none", pbm}, src), 0);
    c.tif = Path(name + ".tif");
    std::vector<std::string> argv = {"tiffcp"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(src);
    argv.push_back(c.tif);
    EXPECT_EQ(rastertest::Run(argv), 0) << name;
    c.t = ReadTiffFile(c.tif);
    std::string none = Path(name + "_none.tif");
    EXPECT_EQ(rastertest::Run({"tiffcp", "-c", "none", c.tif, none}), 0);
    c.rows = TiffRows(none);
    return c;
}

int32_t FormOf(const TiffStrips& t) {
    if (t.compression == 4) return TRL_G4;
    if (t.compression == 3) return (t.t4Options & 1) ? TRL_G32D : TRL_G3;
    return TRL_MH;
}

// Every strip decoded on its own and the lines joined.
Decoded DecodeStrips(const TiffStrips& t, size_t piece = 0) {
    Decoded all;
    int row = 0;
    for (std::string s : t.strips) {
        if (t.fillOrder == 2) icl_FlipBits(reinterpret_cast<uint8_t*>(s.data()), int32_t(s.size()));
        int rows = std::min(t.rowsPerStrip, t.length - row);
        Decoded d = DecodeFax(s, t.width, rows, FormOf(t), piece);
        all.lines.insert(all.lines.end(), d.lines.begin(), d.lines.end());
        all.dataError |= d.dataError;
        row += rows;
    }
    return all;
}

struct PeerCase {
    const char* name;
    std::vector<std::string> args;
    bool busy;
};

TEST(FaxDecode, EqualsLibtiffRowsForEveryCoding) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    REQUIRE_PEER("/usr/bin/pnmtotiff");
    const PeerCase cases[] = {
        {"g4_one_strip", {"-c", "g4", "-r", "100000"}, false},
        {"g4_strips64", {"-c", "g4", "-r", "64"}, false},
        {"g4_lsb", {"-c", "g4", "-f", "lsb2msb", "-r", "100000"}, false},
        {"g4_rows1", {"-c", "g4", "-r", "1"}, true},
        {"g3_1d", {"-c", "g3", "-r", "100000"}, false},
        {"g3_fill", {"-c", "g3:fill", "-r", "100000"}, true},
        {"g3_2d", {"-c", "g3:2d", "-r", "100000"}, false},
        {"g3_2d_fill", {"-c", "g3:2d:fill", "-r", "64"}, true},
        {"g4_busy", {"-c", "g4", "-r", "100000"}, true},
        {"g3_2d_busy", {"-c", "g3:2d", "-r", "100000"}, true},
    };
    std::string page = FaxPage();
    std::string busy = BusyPage(1001, 300, "busy");
    for (const PeerCase& pc : cases) {
        SCOPED_TRACE(pc.name);
        Coded c = CodeWithTiffcp(pc.busy ? busy : page, pc.args, pc.name);
        ASSERT_FALSE(c.rows.empty());
        Decoded d = DecodeStrips(c.t);
        EXPECT_EQ(d.dataError, 0);
        ASSERT_EQ(d.lines.size(), c.rows.size());
        EXPECT_TRUE(d.lines == c.rows);
        // The same data in pieces of 61 bytes refills the window mid-code.
        Decoded small = DecodeStrips(c.t, 61);
        EXPECT_TRUE(small.lines == c.rows);
    }
}

TEST(FaxDecode, RawG3FromPbmtog3DecodesToItsSource) {
    REQUIRE_PEER("/usr/bin/pbmtog3");
    std::string page = FaxPage();
    std::string g3 = Path("raw.g3");
    ASSERT_EQ(rastertest::Run({"pbmtog3", page}, g3), 0);
    Pnm src = ReadPnm(page);
    std::string coded = ReadBytes(g3);
    // Unbounded length: the RTC ends the data.
    Decoded d = DecodeFax(coded, src.width, 0, TRL_G3);
    EXPECT_EQ(d.dataError, 0);
    ASSERT_EQ(int(d.lines.size()), src.height);
    EXPECT_EQ(Join(d.lines), src.raster);
}

TEST(FaxDecode, BadDataIsMarkedLoggedOnceAndCut) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    std::string page = FaxPage();
    Coded g4 = CodeWithTiffcp(page, {"-c", "g4", "-r", "100000"}, "bad_g4");
    Coded g3 = CodeWithTiffcp(page, {"-c", "g3", "-r", "100000"}, "bad_g3");
    ASSERT_EQ(g4.t.strips.size(), 1u);
    const int w = g4.t.width, h = g4.t.length;
    const std::string white(size_t((w + 7) / 8), '\0');
    {
        // T.6 ending early: every line comes out, the missing ones white, one message.
        LogCapture log;
        std::string cut = g4.t.strips[0].substr(0, g4.t.strips[0].size() / 2);
        Decoded d = DecodeFax(cut, w, h, TRL_G4);
        EXPECT_EQ(d.dataError, 1);
        ASSERT_EQ(int(d.lines.size()), h);
        EXPECT_EQ(d.lines[0], g4.rows[0]);
        EXPECT_EQ(d.lines[size_t(h - 1)], white);
        std::string text = log.Text();
        size_t first = text.find("Bad G4 or G3 data found on line");
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(text.find("Bad G4 or G3 data found", first + 1), std::string::npos);
    }
    {
        // One corrupt G3 line: cut, the next EOL resynchronises, later lines are right.
        LogCapture log;
        std::string s = g3.t.strips[0];
        size_t at = s.size() / 3;
        for (size_t i = 0; i < 6; ++i) s[at + i] = char(0xFF);
        Decoded d = DecodeFax(s, w, h, TRL_G3);
        EXPECT_EQ(d.dataError, 1);
        ASSERT_EQ(int(d.lines.size()), h);
        int wrong = 0;
        for (int y = 0; y < h; ++y) wrong += d.lines[size_t(y)] != g3.rows[size_t(y)];
        EXPECT_GE(wrong, 1);
        EXPECT_LE(wrong, 12);
        EXPECT_EQ(d.lines[size_t(h - 1)], g3.rows[size_t(h - 1)]);
        std::string text = log.Text();
        size_t first = text.find("Bad G4 or G3 data found on line");
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(text.find("Bad G4 or G3 data found", first + 1), std::string::npos);
    }
}

// A header claiming far more lines than a few coded bytes can hold: the white lines after
// the data's end stop at what the bytes could have coded, not at the claimed length.
TEST(FaxDecode, ClaimedLinesBeyondTheDataAreBoundedByIt) {
    // Two all-white T.6 lines (V0 each), then zeros: the data ends there. Read as T.4
    // the same bits are bad from the start.
    const std::string coded("\xC0\x00\x00\x00", 4);
    const int32_t claimed = 1000000;
    for (int32_t form : {TRL_G4, TRL_G3}) {
        Decoded d = DecodeFax(coded, 8, claimed, form);
        EXPECT_EQ(d.dataError, 1) << form;
        EXPECT_LE(d.lines.size(), 4u * 8 + 64) << form;
        if (form != TRL_G4) continue;
        ASSERT_GE(d.lines.size(), 2u);
        for (const std::string& line : d.lines) EXPECT_EQ(line, std::string(1, '\0'));
    }
}

TEST(FaxDecode, RefusesWhatItCannotDecode) {
    PipeLine* p = ICL_OpenPipeLine();
    EXPECT_EQ(TRL_OpenG4G3toTBL(p, 500001, 10, 0, 0, TRL_G4, nullptr), -1);
    EXPECT_EQ(TRL_OpenG4G3toTBL(p, 0, 10, 0, 0, TRL_G4, nullptr), -1);
    EXPECT_EQ(TRL_OpenG4G3toTBL(p, 100, 10, 0, 0, TRL_MSB, nullptr), -1);
    EXPECT_EQ(TRL_OpenG4G3toTBL(p, 100, 10, 0, 0, TRL_JPEG, nullptr), -1);
    ICL_ClosePipeLine(p);
}

TEST(FaxDecode, WhiteLineOfLongRunsAndAnAllBlackLine) {
    // MH: a white line of 6000 pixels as 2560 + 2560 + 832 + 48, byte aligned, then a black
    // line of 6000 as black 2560 + 2560 + 832 + 48 after a white run of 0.
    auto bits = [](std::string& acc, const char* b) { acc += b; };
    std::string w, k;
    bits(w, "000000011111"); bits(w, "000000011111"); bits(w, "011010010"); bits(w, "00001011");
    while (w.size() % 8) w += '0';
    bits(k, "00110101"); // white 0
    bits(k, "000000011111"); bits(k, "000000011111"); bits(k, "0000001001101"); bits(k, "000001100100");
    while (k.size() % 8) k += '0';
    std::string all = w + k, bytes;
    for (size_t i = 0; i < all.size(); i += 8)
        bytes += char(std::stoi(all.substr(i, 8), nullptr, 2));
    Decoded d = DecodeFax(bytes, 6000, 2, TRL_MH);
    EXPECT_EQ(d.dataError, 0);
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_EQ(d.lines[0], std::string(750, '\0'));
    EXPECT_EQ(d.lines[1], std::string(750, char(0xFF)));
}

TEST(FaxTest, AnswersWhetherBuffersDecode) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    Coded g4 = CodeWithTiffcp(FaxPage(), {"-c", "g4", "-r", "100000"}, "test_g4");
    const std::string& s = g4.t.strips[0];
    const int w = g4.t.width, h = g4.t.length;
    EXPECT_EQ(TRL_TestG4(s.data(), 9, 4, w, h), -1);
    EXPECT_EQ(TRL_TestG4(s.data(), int32_t(s.size()), 4, w, h), 0);
    EXPECT_EQ(TRL_TestG4(s.data(), int32_t(s.size() / 2), 4, w, h), 0); // cut mid-line
    EXPECT_EQ(TRL_TestG4(s.data(), int32_t(s.size()), 99, w, h), -1);
    std::string flipped = s;
    icl_FlipBits(reinterpret_cast<uint8_t*>(flipped.data()), int32_t(flipped.size()));
    EXPECT_EQ(TRL_TestG4(flipped.data(), int32_t(flipped.size()), 3, w, h), 0);
    EXPECT_EQ(TRL_TestG4(flipped.data(), int32_t(flipped.size()), 4, w, h), -1);
    std::string noise(200, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = char(i * 37 + 11);
    EXPECT_EQ(TRL_TestG4(noise.data(), int32_t(noise.size()), 4, w, h), -1);
    // The wrong width shows as runs past the line.
    EXPECT_EQ(TRL_TestG4(s.data(), int32_t(s.size()), 4, 100, h), -1);
    Coded g3 = CodeWithTiffcp(FaxPage(), {"-c", "g3", "-r", "100000"}, "test_g3");
    EXPECT_EQ(TRL_TestG4(g3.t.strips[0].data(), int32_t(g3.t.strips[0].size()), 15, w, h), 0);
}

} // namespace
