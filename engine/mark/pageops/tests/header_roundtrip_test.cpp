// The kit's header round trip on files made by the peers: the fields survive a rewrite and
// libtiff reads the rewritten file as the original.
#include "header_roundtrip.h"
#include "pageops_testutil.h"

using namespace marktest;
using namespace markkit;

namespace {

class HeaderRoundTripKit : public ::testing::Test {
protected:
    EngineWithMark engine;
    void SetUp() override {
        if (!Have("convert") || !Have("tiffcmp") || !Have("tiffinfo")) GTEST_SKIP() << "ImageMagick or libtiff-tools missing";
        ASSERT_EQ(HEL_OpenHeaderLib(), 0);
    }
    void TearDown() override { HEL_CloseHeaderLib(); }
};

TEST_F(HeaderRoundTripKit, TiffPagesKeepTheirFields) {
    const std::string d = TempDir("header_roundtrip");
    struct Case {
        const char* name;
        std::string make;
    } cases[] = {
        {"g4", "-size 300x200 xc:white -fill black -draw 'rectangle 30,40 250,90' -monochrome -density 204x196 "
               "-units PixelsPerInch -compress Group4"},
        {"grey strips", "-size 120x90 gradient: -depth 8 -density 300 -units PixelsPerInch -compress None "
                        "-define tiff:rows-per-strip=16"},
    };
    for (const Case& c : cases) {
        const std::string src = d + "/src.tif", out = d + "/out.tif";
        Shell("convert " + c.make + " " + src);
        HeaderFields before, after;
        ASSERT_EQ(HeaderRoundTrip(src, out, &before, &after), 0) << c.name;
        EXPECT_EQ(before, after) << c.name;
        EXPECT_GT(before.width, 0) << c.name;
        int status = -1;
        const std::string info = Shell("tiffinfo -D " + out + " 2>&1", &status);
        EXPECT_EQ(status, 0) << c.name << info;
        // The image size is libtiff's.
        const std::string size = "Image Width: " + std::to_string(after.imageWidth) +
                                 " Image Length: " + std::to_string(after.imageLength);
        EXPECT_NE(info.find(size), std::string::npos) << c.name << " " << after << "\n" << info;
        const std::string diff = Shell("tiffcmp " + src + " " + out + " 2>&1", &status);
        EXPECT_EQ(status, 0) << c.name << diff;
    }
    // A file that is no raster: the reader's failure, and no output.
    WriteFile(d + "/junk.tif", "not a raster at all");
    HeaderFields a, b;
    EXPECT_NE(HeaderRoundTrip(d + "/junk.tif", d + "/junk_out.tif", &a, &b), 0);
    EXPECT_FALSE(std::filesystem::exists(d + "/junk_out.tif"));
}

} // namespace
