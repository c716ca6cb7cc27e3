// The G3 to G4 transcoder: exact code words for hand-made lines, the joins of split lines,
// every failure with where it stopped, and whole pages coded by libtiff, transcoded, and
// decoded by libtiff again to the source.
#include "fax_testutil.h"

namespace {

using namespace rastertest;

// Lines given as runs (white first) coded as G3 with EOLs by the core's encoder.
std::string G3(const std::vector<std::vector<int32_t>>& lines, int32_t width) {
    Chunks src;
    for (auto& runs : lines) {
        std::vector<int32_t> t;
        int32_t at = 1;
        for (size_t i = 0; i < runs.size(); ++i) {
            at += runs[i];
            if (at <= width) t.push_back(at);
        }
        for (int k = 0; k < 4; ++k) t.push_back(width + 1);
        src.parts.emplace_back(reinterpret_cast<const char*>(t.data()), t.size() * 4);
    }
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, ChunksProc, &src, 0, ICL_KIND_SOURCE, TRL_TBL) |
                TRL_OpenTBLtoGR3(p, int32_t(lines.size()), width, 1, 0, 0) | AddCollect(p, &out);
    EXPECT_EQ(r, 0);
    if (r == 0) {
        EXPECT_EQ(ICL_PoolCopy(p), 0);
    }
    ICL_ClosePipeLine(p);
    return Join(out.messages);
}

// Bits written as strings of 0 and 1, packed first bit in the top bit.
struct Bits {
    std::string bytes;
    size_t count = 0;
    Bits& operator<<(const char* bits) {
        for (const char* b = bits; *b; ++b, ++count) {
            if (count % 8 == 0) bytes += '\0';
            if (*b == '1') bytes.back() = char(bytes.back() | 0x80 >> (count % 8));
        }
        return *this;
    }
};

std::string Hex(const std::string& s) {
    std::string h;
    char b[4];
    for (unsigned char c : s) {
        snprintf(b, sizeof b, "%02x", c);
        h += b;
    }
    return h;
}

// Packed lines of runs, as the decoder gives them.
std::string Pixels(const std::vector<std::vector<int32_t>>& lines, int32_t width) {
    std::string all;
    for (auto& runs : lines) {
        std::string row(size_t(width + 7) / 8, '\0');
        int32_t x = 0;
        for (size_t i = 0; i < runs.size(); ++i)
            for (int32_t k = 0; k < runs[i]; ++k, ++x)
                if (i & 1) row[size_t(x / 8)] = char(row[size_t(x / 8)] | 0x80 >> (x % 8));
        all += row;
    }
    return all;
}

struct Result {
    int32_t code;
    FNG3toG4Rec rec;
    std::string out;
};

Result Transcode(const std::string& in, int32_t width, int32_t lines, size_t cap, int16_t split = 0,
                 int16_t endCodes = 0) {
    Result r;
    // Exact-size copies: a read or write past either shows under the sanitizers.
    std::vector<uint8_t> input(in.begin(), in.end()), output(cap ? cap : 1, 0xAA);
    r.rec = FNG3toG4Rec{int32_t(input.size()), width, lines, int32_t(cap), input.data(), 0,
                        output.data(), 0, endCodes, split};
    r.code = FNG3toG4(&r.rec);
    r.out.assign(reinterpret_cast<char*>(output.data()), size_t(std::max(r.rec.outputBytes, 0)));
    // Positions relative to the buffers' starts, so the caller's copies can be dropped.
    r.rec.input = reinterpret_cast<const uint8_t*>(r.rec.input - input.data());
    r.rec.output = reinterpret_cast<uint8_t*>(r.rec.output - output.data());
    return r;
}

size_t InputAt(const Result& r) { return reinterpret_cast<size_t>(r.rec.input); }

TEST(G3toG4, LinesBecomeHorizontalPairs) {
    struct Case {
        const char* name;
        int32_t width;
        std::vector<std::vector<int32_t>> lines;
    } cases[] = {
        {"all white", 1728, {{1728}, {1728}}},
        {"starts black", 100, {{0, 30, 70}, {0, 100}}},
        {"ends black", 100, {{10, 20, 30, 40}, {99, 1}}},
        {"long runs", 6000, {{2600, 3000, 400}, {5200, 800}, {0, 6000}}},
        {"one pixel", 1, {{1}, {0, 1}}},
    };
    for (auto& c : cases) {
        const int32_t n = int32_t(c.lines.size());
        Result r = Transcode(G3(c.lines, c.width), c.width, n, 4096);
        EXPECT_EQ(r.code, 0) << c.name;
        EXPECT_EQ(r.rec.lines, n - 1) << c.name;
        EXPECT_EQ(size_t(r.rec.outputBytes), reinterpret_cast<size_t>(r.rec.output) + (r.rec.outputBit ? 1 : 0));
        Decoded d = DecodeFax(r.out, c.width, n, TRL_G4);
        EXPECT_EQ(d.dataError, 0) << c.name;
        EXPECT_EQ(Hex(Join(d.lines)), Hex(Pixels(c.lines, c.width))) << c.name;
    }
    // Bit for bit: 001, the white code words as they came, and black 0 for a line ending
    // white; then the three end codes.
    Result r = Transcode(G3({{1728}}, 1728), 1728, 1, 16, 0, 1);
    ASSERT_EQ(r.code, 0);
    Bits want;
    want << "001" << "010011011" << "00110101" << "0000110111" << "000000000001" << "000000000001"
         << "000000000001";
    EXPECT_EQ(r.out, want.bytes);
    EXPECT_EQ(r.rec.outputBit, int16_t(want.count % 8));
    r = Transcode(G3({{0, 30, 70}}, 100), 100, 1, 16);
    Bits black;
    black << "001" << "00110101" << "000001101000" << "001" << "11011" << "1110" << "0000110111";
    EXPECT_EQ(r.out, black.bytes);
}

TEST(G3toG4, SplitLinesJoinAtTheSeams) {
    // 3456 pixels as two G3 lines of 1728: the black run over 1700..1760 that they carry as
    // 28 and 33 is written as one of 61: 001 W1700 B61 001 W1695 B0.
    Result r = Transcode(G3({{1700, 28}, {0, 33, 1695}}, 1728), 3456, 1, 64, 1);
    ASSERT_EQ(r.code, 0);
    Bits want;
    want << "001" << "011000" << "00010101" << "000001011010" << "001" << "011000" << "00011010"
         << "0000110111";
    EXPECT_EQ(r.out, want.bytes);
    // Every kind of seam, and a line of 5000 as four lines of 1250.
    struct Case {
        int32_t width, part;
        std::vector<std::vector<int32_t>> parts, lines;
    } cases[] = {
        {3456, 1728, {{1728}, {100, 1628}}, {{1828, 1628}}},             // ended white
        {3456, 1728, {{1000, 728}, {5, 10, 1713}}, {{1000, 728, 5, 10, 1713}}},  // black, then white
        {3456, 1728, {{0, 1728}, {0, 1728}}, {{0, 3456}}},               // black across
        {5000, 1250, {{1250}, {0, 1250}, {0, 1250}, {1250}}, {{1250, 2500, 1250}}},
        {1761, 880, {{880}, {0, 881}}, {{880, 881}}},                    // the last takes the odd pixel
    };
    for (auto& c : cases) {
        std::string g3;
        // Each input line coded at its own width: the last part may be wider.
        for (size_t i = 0; i < c.parts.size(); ++i) {
            int32_t w = i + 1 == c.parts.size() ? c.width - c.part * int32_t(c.parts.size() - 1) : c.part;
            g3 += G3({c.parts[i]}, w);
        }
        Result t = Transcode(g3, c.width, 1, 4096, 1);
        EXPECT_EQ(t.code, 0) << c.width;
        Decoded d = DecodeFax(t.out, c.width, 1, TRL_G4);
        EXPECT_EQ(d.dataError, 0);
        EXPECT_TRUE(Join(d.lines) == Pixels(c.lines, c.width)) << c.width;
    }
}

TEST(G3toG4, FailuresSayWhereTheyStopped) {
    // A bad black code word after a white run of 10 in the second line: EOL, W100, EOL, W10
    // (00111), then 000000001 which no black code starts with.
    // W100 is 64 + 36: 11011 00010101.
    Bits line;
    line << "000000000001" << "11011" << "00010101" << "000000000001" << "00111";
    const size_t at = line.count;
    line << "000000001" << "1111111111111111";
    Result r = Transcode(line.bytes, 100, 3, 4096);
    EXPECT_EQ(r.code, -2);
    EXPECT_EQ(r.rec.lines, 0); // one line converted
    EXPECT_EQ(InputAt(r) * 8 + size_t(r.rec.inputBit), at);
    // A bad white code word.
    Bits white;
    white << "000000000001" << "000000001" << "1111111111111111";
    EXPECT_EQ(Transcode(white.bytes, 100, 1, 4096).code, -1);
    // A run that passes the line's end is no better than a bad code.
    EXPECT_EQ(Transcode(G3({{64, 50}}, 114), 100, 1, 4096).code, -2);
    EXPECT_EQ(Transcode(G3({{114}}, 114), 100, 1, 4096).code, -1);

    // The input ends inside the third line or before its EOL.
    std::string all = G3({{20, 30, 50}, {20, 30, 50}, {20, 30, 50}}, 100);
    for (size_t keep : {all.size() - 4, all.size() - 6, size_t(2), size_t(0)}) {
        Result t = Transcode(all.substr(0, keep), 100, 3, 4096);
        EXPECT_EQ(t.code, -3) << keep;
        EXPECT_LE(InputAt(t), keep);
    }
    EXPECT_EQ(Transcode(all, 100, 3, 4096).code, 0);
    // The output fills: -4, never a byte past the capacity, and no end codes.
    Result noEnd = Transcode(all, 100, 3, 4096);
    ASSERT_EQ(noEnd.code, 0);
    for (size_t cap : {size_t(0), size_t(1), size_t(5), noEnd.out.size() - 1}) {
        Result t = Transcode(all, 100, 3, cap, 0, 1);
        EXPECT_EQ(t.code, -4) << cap;
        EXPECT_LE(size_t(t.rec.outputBytes), cap);
    }
    Result fits = Transcode(all, 100, 3, noEnd.out.size(), 0, 1);
    EXPECT_EQ(fits.code, -4);
    EXPECT_EQ(fits.out, noEnd.out);
}

// The first strip of a G3 TIFF made by tiffcp from `pbm` with `mode` (g3, g3:fill).
std::string G3Strip(const std::string& pbm, const std::string& mode, const std::string& name,
                    TiffStrips& t) {
    std::string src = Path(name + "_src.tif"), g3 = Path(name + "_g3.tif");
    EXPECT_EQ(Run({"pnmtotiff", "-none", "-miniswhite", pbm}, src), 0);
    EXPECT_EQ(Run({"tiffcp", "-c", mode, "-r", "100000", src, g3}), 0);
    t = ReadTiffFile(g3);
    EXPECT_EQ(t.strips.size(), 1u);
    return t.strips.empty() ? std::string() : t.strips[0];
}

// Our G4 strip in a TIFF decodes with tiffcp to the source's rows, by tiffcmp and by bytes.
void CheckG4(const std::string& g4, const std::string& pbm, const std::string& name) {
    Pnm src = ReadPnm(pbm);
    std::string ours = Path(name + "_g4.tif"), none = Path(name + "_none.tif"), ref = Path(name + "_ref.tif");
    WriteBytes(ours, MinimalTiff(src.width, src.height, 4, 1, src.height, {g4}));
    std::string pnm = Path(name + "_pnm.tif");
    WriteBytes(pnm, MinimalTiff(src.width, src.height, 1, 1, src.height, {src.raster}));
    // tiffcmp compares pixels only when the tags agree: both sides written by tiffcp.
    EXPECT_EQ(Run({"tiffcp", "-c", "none", "-r", "100000", pnm, ref}), 0);
    EXPECT_EQ(Run({"tiffcp", "-c", "none", "-r", "100000", ours, none}), 0);
    std::string diff = Path(name + ".diff");
    EXPECT_EQ(Run({"tiffcmp", ref, none}, diff), 0) << name;
    EXPECT_EQ(ReadBytes(diff), "") << name;
    EXPECT_TRUE(Join(TiffRows(none)) == src.raster) << name;
}

TEST(G3toG4, LibtiffPagesRoundTrip) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    REQUIRE_PEER("/usr/bin/tiffcmp");
    REQUIRE_PEER("/usr/bin/pnmtotiff");
    struct Page { std::string pbm, name; } pages[] = {
        {FaxPage(1728, 600), "fax"},
        {BusyPage(5100, 300, "g3g4_drawing"), "drawing"},
        {BusyPage(1001, 120, "g3g4_odd"), "odd"},
    };
    for (auto& page : pages) {
        for (std::string mode : {"g3", "g3:fill"}) {
            TiffStrips t;
            std::string g3 = G3Strip(page.pbm, mode, page.name + "_" + mode.substr(0, 2), t);
            ASSERT_EQ(t.fillOrder, 1);
            Result r = Transcode(g3, t.width, t.length, g3.size() * 4 + 1024);
            ASSERT_EQ(r.code, 0) << page.name << " " << mode;
            EXPECT_EQ(r.rec.lines, t.length - 1);
            CheckG4(r.out, page.pbm, page.name + "_" + mode.substr(0, 2));
        }
    }
}

TEST(G3toG4, SplitPageFromLibtiff) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    REQUIRE_PEER("/usr/bin/tiffcmp");
    REQUIRE_PEER("/usr/bin/pnmtotiff");
    // A 3456-wide page, and the same page with each line cut into two lines of 1728.
    std::string wide = BusyPage(3456, 200, "g3g4_wide");
    Pnm src = ReadPnm(wide);
    std::string halves = "P4\n1728 400\n";
    for (int y = 0; y < src.height; ++y) halves += src.raster.substr(size_t(y) * 432, 432);
    std::string halvesPbm = Path("g3g4_halves.pbm");
    WriteBytes(halvesPbm, halves);
    TiffStrips t;
    std::string g3 = G3Strip(halvesPbm, "g3", "halves", t);
    Result r = Transcode(g3, 3456, 200, g3.size() * 4 + 1024, 1);
    ASSERT_EQ(r.code, 0);
    CheckG4(r.out, wide, "split");
}

} // namespace
