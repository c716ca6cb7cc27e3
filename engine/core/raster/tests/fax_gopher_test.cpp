// The golang x/image fax test data: raw streams and TIFF files against their PNG.
#include "fax_testutil.h"

namespace {

using namespace rastertest;

const std::string kData = "/usr/share/gocode/src/golang.org/x/image/ccitt/testdata/";
const std::string kTiffData = "/usr/share/gocode/src/golang.org/x/image/testdata/";

// The PNG as packed rows, 1 = black.
std::string GopherRows(int& width, int& height) {
    std::string pbm = Path("gopher.pbm");
    // -threshold leaves just two levels, and PBM sets a bit for black, so these rows can be
    // compared byte for byte with decoded lines.
    EXPECT_EQ(rastertest::Run({"convert", kData + "bw-gopher.png", "-threshold", "50%", pbm}), 0);
    Pnm p = ReadPnm(pbm);
    width = p.width;
    height = p.height;
    return p.raster;
}

// GTEST_SKIP returns from the function it is expanded in, so this has to stand directly in the
// test body, as a macro and not a helper function.
#define REQUIRE_GOPHER() \
    if (access((kData + "bw-gopher.png").c_str(), R_OK) != 0) GTEST_SKIP() << "golang x/image data missing"

TEST(FaxGopher, RawStreamsDecodeToThePng) {
    REQUIRE_GOPHER();
    int w, h;
    std::string png = GopherRows(w, h);
    // 153 pixels take 20 bytes a row with 7 spare bits; the comparisons cover those bits too, so
    // both sides must leave them alike.
    ASSERT_EQ(w, 153);
    struct Case {
        const char* file;
        int32_t form;
    } cases[] = {
        {"bw-gopher.ccitt_group4", TRL_G4},
        {"bw-gopher.ccitt_group3", TRL_G3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Decoded d = DecodeFax(ReadBytes(kData + c.file), w, h, c.form);
        EXPECT_EQ(d.dataError, 0);
        EXPECT_EQ(Join(d.lines), png);
    }
}

// These streams lose only their end-of-data codes: every row is there and good.
TEST(FaxGopher, TruncatedStreamsGiveGoodRows) {
    REQUIRE_GOPHER();
    int w, h;
    std::string png = GopherRows(w, h);
    const size_t bytes = size_t((w + 7) / 8);
    for (const char* file : {"bw-gopher-truncated0.ccitt_group4", "bw-gopher-truncated1.ccitt_group4",
                             "bw-gopher-truncated0.ccitt_group3", "bw-gopher-truncated1.ccitt_group3"}) {
        SCOPED_TRACE(file);
        bool g4 = std::string(file).find("group4") != std::string::npos;
        Decoded d = DecodeFax(ReadBytes(kData + file), w, h, g4 ? TRL_G4 : TRL_G3);
        EXPECT_EQ(d.dataError, 0);
        // ASSERT, because the loop below indexes d.lines up to h and would run past the end of a
        // shorter result.
        ASSERT_EQ(int(d.lines.size()), h);
        // Counts the good rows from the top, so a failure prints the index of the first bad row
        // instead of two long binary strings.
        int good = 0;
        while (good < h && d.lines[size_t(good)] == png.substr(size_t(good) * bytes, bytes)) ++good;
        EXPECT_EQ(good, h);
    }
}

TEST(FaxGopher, TiffFilesDecodeToThePng) {
    REQUIRE_GOPHER();
    int w, h;
    std::string png = GopherRows(w, h);
    for (const char* file : {"bw-gopher_ccittGroup3.tiff", "bw-gopher_ccittGroup4.tiff"}) {
        SCOPED_TRACE(file);
        TiffStrips t = ReadTiffFile(kTiffData + file);
        // Just strips[0] is decoded, with the full image length, so the file must hold the page in
        // one strip.
        ASSERT_EQ(t.strips.size(), 1u);
        std::string s = t.strips[0];
        // Fill order 2 puts the first pixel in the lowest bit; the decoder is given bytes with it
        // in the top bit.
        if (t.fillOrder == 2) icl_FlipBits(reinterpret_cast<uint8_t*>(s.data()), int32_t(s.size()));
        // Compression 4 is T.6. For the others, bit 0 of T4Options tells two-dimensional coding
        // from one-dimensional.
        int32_t form = t.compression == 4 ? TRL_G4 : (t.t4Options & 1) ? TRL_G32D : TRL_G3;
        Decoded d = DecodeFax(s, t.width, t.length, form);
        EXPECT_EQ(d.dataError, 0);
        EXPECT_EQ(Join(d.lines), png);
    }
}

} // namespace
