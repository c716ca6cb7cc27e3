// Translating a file in one call: ImageMagick's G4 TIFF saved as BMP reads back in
// ImageMagick with the same size; a file of no known format gives -1, a source that is not
// there 0, and a target that cannot be written 0.
#include "save_fixture.h"

namespace {

using namespace savetest;

TEST_F(SaveTest, TranslationWritesTheTargetOnlyWhenItCan) {
    REQUIRE_PEER("/usr/bin/identify");
    const std::string tif = Out("scan.tif"), bmp = Out("scan.bmp");
    ASSERT_EQ(rastertest::Run({"convert", docopen::Pbm("xlat", 128, 45), "-compress", "Group4", tif}), 0);
    EXPECT_EQ(ISL_TranslateDoc(tif.c_str(), bmp.c_str(), 0x2109, 0, 0, 0, "Scan"), 1);
    int status = -1;
    EXPECT_EQ(Peer({"identify", "-format", "%m %w %h", bmp}, &status), "BMP3 128 45");
    EXPECT_EQ(status, 0);

    WriteBytes(Out("noise.bin"), std::string("\x01\x02\x03\x04\x05\x06\x07\x08\xFF\xFE", 10));
    EXPECT_EQ(ISL_TranslateDoc(Out("noise.bin").c_str(), Out("n.bmp").c_str(), 0x2109, 0, 0, 0, "N"), -1);
    EXPECT_EQ(ISL_TranslateDoc(Out("gone.tif").c_str(), Out("g.bmp").c_str(), 0x2109, 0, 0, 0, "G"), 0);
    const std::string blocked = Out("no/such/folder/x.bmp");
    EXPECT_EQ(ISL_TranslateDoc(tif.c_str(), blocked.c_str(), 0x2109, 90, 4, 0, "Scan"), 0);
    EXPECT_FALSE(std::filesystem::exists(blocked));
}

} // namespace
