// Auto deskew and auto crop of files: G4 TIFF input read by the header library, loaded and
// saved by the raster engine, and the output compared with ImageMagick's trim. No failure may
// leave an output file or a temporary behind.
#include <sys/stat.h>

#include "pageops_testutil.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/stubs.h"

using namespace marktest;
using namespace markkit;
using namespace pagetest;

namespace {

// Outputs are G4 TIFF files written by the raster save.
constexpr int32_t kG4 = 5120 | 4;
// TIFF with a coding the save cannot make: it fails after the header is written.
constexpr int32_t kUnwritable = 5120 | 13;

FLR_FileSpec Spec(const std::string& folder, const std::string& name) {
    FLR_FileSpec s{};
    snprintf(s.folder, sizeof s.folder, "%s", folder.c_str());
    snprintf(s.name, sizeof s.name, "%s", name.c_str());
    return s;
}

size_t FilesIn(const std::string& dir) {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
    return n;
}

class FileOps : public ::testing::Test {
protected:
    EngineWithMark engine;
    void SetUp() override {
        if (!Have("convert") || !Have("compare") || !Have("pnmrotate")) GTEST_SKIP() << "ImageMagick or netpbm missing";
        ASSERT_EQ(HEL_OpenHeaderLib(), 0);
        in = TempDir("pagefiles_in");
        out = TempDir("pagefiles_out");
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
    }
    void TearDown() override { HEL_CloseHeaderLib(); }
    // A G4 TIFF of the PBM.
    FLR_FileSpec Input(const std::string& pbm, const std::string& extra = "-compress Group4") {
        const std::string tif = pbm.substr(0, pbm.size() - 4) + ".tif";
        Shell("convert " + pbm + " " + extra + " " + tif);
        return Spec(in, std::filesystem::path(tif).filename().string());
    }
    // ImageMagick's reading of a saved TIFF, as a PBM beside the inputs.
    std::string AsPbm(const std::string& tif) {
        const std::string pbm = in + "/" + std::filesystem::path(tif).stem().string() + ".out.pbm";
        Shell("convert " + tif + " " + pbm);
        return pbm;
    }
    std::string in, out;
};

TEST_F(FileOps, CropAndDeskewWriteWholeFiles) {
    const std::string src = in + "/page.pbm";
    Shell("convert -size 640x480 xc:white -fill black -draw 'rectangle 120,90 400,300' -draw 'line 50,400 600,420' -monochrome " + src);
    FLR_FileSpec input = Input(src);
    FLR_FileSpec cropped = Spec(out, "cropped.tif");
    ASSERT_EQ(PIL_AutoCropFile(&input, &cropped, kG4), 0);
    ASSERT_TRUE(std::filesystem::exists(out + "/cropped.tif"));
    const std::string got = AsPbm(out + "/cropped.tif");
    Shell("convert " + src + " -trim +repage " + in + "/trim.pbm");
    int status = 0;
    const std::string ae = Shell("compare -metric AE " + got + " " + in + "/trim.pbm null: 2>&1", &status);
    EXPECT_EQ(ae.substr(0, 1), "0") << ae;
    EXPECT_EQ(ReadPbm(got).width, ReadPbm(in + "/trim.pbm").width);

    const std::string turned = in + "/turned.pbm";
    Shell("pnmrotate -noantialias 1.5 " + src + " > " + turned);
    FLR_FileSpec skewed = Input(turned);
    FLR_FileSpec deskewed = Spec(out, "deskewed.tif");
    ASSERT_EQ(PIL_AutoDeskewFile(&skewed, &deskewed, kG4), 0);
    const Page d = ReadPbm(AsPbm(out + "/deskewed.tif")), t = ReadPbm(turned);
    EXPECT_EQ(d.width, t.width);
    EXPECT_EQ(d.lines, t.lines);
    // An existing output is replaced whole; only the two outputs are left in the folder.
    ASSERT_EQ(PIL_AutoCropFile(&input, &deskewed, kG4), 0);
    EXPECT_EQ(ReadPbm(AsPbm(out + "/deskewed.tif")).width, ReadPbm(got).width);
    EXPECT_EQ(FilesIn(out), 2u);
}

TEST_F(FileOps, FailuresLeaveNoOutput) {
    const std::string src = in + "/mark.pbm";
    Shell("convert -size 200x100 xc:white -fill black -draw 'rectangle 20,20 60,50' -monochrome " + src);
    FLR_FileSpec input = Input(src);
    FLR_FileSpec target = Spec(out, "result.tif");
    // A save that fails after its header is written.
    EXPECT_EQ(PIL_AutoCropFile(&input, &target, kUnwritable), -1);
    EXPECT_EQ(PIL_AutoDeskewFile(&input, &target, kUnwritable), -1);
    EXPECT_EQ(FilesIn(out), 0u);
    // An output folder that takes no file.
    FLR_FileSpec nowhere = Spec(out + "/missing", "result.tif");
    EXPECT_EQ(PIL_AutoCropFile(&input, &nowhere, kG4), -1);
    if (geteuid() != 0) {
        chmod(out.c_str(), 0555);
        EXPECT_EQ(PIL_AutoDeskewFile(&input, &target, kG4), -1);
        chmod(out.c_str(), 0755);
    }
    // An all-white page has nothing to cut to.
    const std::string white = in + "/white.pbm";
    Shell("convert -size 120x80 xc:white -monochrome " + white);
    FLR_FileSpec blank = Input(white);
    EXPECT_EQ(PIL_AutoCropFile(&blank, &target, kG4), -1);
    // An 8-bit file is neither cut nor straightened.
    const std::string grey = in + "/grey.pbm";
    Shell("cp " + src + " " + grey);
    FLR_FileSpec eight = Input(grey, "-type Grayscale -depth 8 -compress None");
    EXPECT_EQ(PIL_AutoCropFile(&eight, &target, kG4), -1);
    EXPECT_EQ(PIL_AutoDeskewFile(&eight, &target, kG4), -1);
    EXPECT_EQ(FilesIn(out), 0u);
    // A format the header library does not know, nothing either.
    EXPECT_EQ(PIL_AutoCropFile(&input, &target, 0), -1);
    EXPECT_EQ(FilesIn(out), 0u);
}

} // namespace
