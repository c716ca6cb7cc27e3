// Auto deskew and auto crop of files: G4 TIFF input read by the header library, the raster
// load and save taken from stand-ins of this test (the raster engine's own load and save
// fill the same record), and the output compared with ImageMagick's trim. No failure may
// leave an output file or a temporary behind.
#include <sys/stat.h>

#include "pageops_testutil.h"
#include "platform/imh_later_modules.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/stubs.h"

using namespace marktest;
using namespace markkit;
using namespace pagetest;

namespace {

// The page the loader hands out and how the saver answers.
struct IoScript {
    std::string pbm;
    bool failSave = false;
    int saves = 0;
} g_io;

// Writes the store as a PBM; a failing save writes half of it first.
int32_t SavePbm(OBJ_Object* store, OBJ_Object* file, OBJ_Object*, void*, int32_t, int32_t, void*, OBJ_Object**,
                OBJ_Object**, int32_t, int32_t) {
    ++g_io.saves;
    const Page pg = PageOf(store);
    Bytes out = "P4\n" + std::to_string(pg.width) + " " + std::to_string(pg.lines) + "\n";
    out.append(reinterpret_cast<const char*>(pg.bits.data()), pg.bits.size());
    if (g_io.failSave) {
        FLR_Write(file, out.data(), int32_t(out.size() / 2));
        return -1;
    }
    return FLR_Write(file, out.data(), int32_t(out.size())) == int32_t(out.size()) ? 0 : -1;
}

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
        vx::later::RasterSave io{};
        io.saveRast = SavePbm;
        vx::later::Set(io);
        g_io = IoScript{};
        in = TempDir("pagefiles_in");
        out = TempDir("pagefiles_out");
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
    }
    void TearDown() override {
        vx::later::Reset();
        HEL_CloseHeaderLib();
    }
    // A G4 TIFF of the PBM.
    FLR_FileSpec Input(const std::string& pbm, const std::string& extra = "-compress Group4") {
        const std::string tif = pbm.substr(0, pbm.size() - 4) + ".tif";
        Shell("convert " + pbm + " " + extra + " " + tif);
        g_io.pbm = pbm;
        return Spec(in, std::filesystem::path(tif).filename().string());
    }
    std::string in, out;
};

TEST_F(FileOps, CropAndDeskewWriteWholeFiles) {
    const std::string src = in + "/page.pbm";
    Shell("convert -size 640x480 xc:white -fill black -draw 'rectangle 120,90 400,300' -draw 'line 50,400 600,420' -monochrome " + src);
    FLR_FileSpec input = Input(src);
    FLR_FileSpec cropped = Spec(out, "cropped.pbm");
    ASSERT_EQ(PIL_AutoCropFile(&input, &cropped, 0), 0);
    const std::string got = out + "/cropped.pbm";
    ASSERT_TRUE(std::filesystem::exists(got));
    Shell("convert " + src + " -trim +repage " + out + "/trim.pbm");
    int status = 0;
    const std::string ae = Shell("compare -metric AE " + got + " " + out + "/trim.pbm null: 2>&1", &status);
    EXPECT_EQ(ae.substr(0, 1), "0") << ae;
    EXPECT_EQ(ReadPbm(got).width, ReadPbm(out + "/trim.pbm").width);
    std::filesystem::remove(out + "/trim.pbm");

    const std::string turned = in + "/turned.pbm";
    Shell("pnmrotate -noantialias 1.5 " + src + " > " + turned);
    FLR_FileSpec skewed = Input(turned);
    FLR_FileSpec deskewed = Spec(out, "deskewed.pbm");
    ASSERT_EQ(PIL_AutoDeskewFile(&skewed, &deskewed, 0), 0);
    const Page d = ReadPbm(out + "/deskewed.pbm"), t = ReadPbm(turned);
    EXPECT_EQ(d.width, t.width);
    EXPECT_EQ(d.lines, t.lines);
    // An existing output is replaced whole; only the two outputs are left in the folder.
    g_io.pbm = src;
    ASSERT_EQ(PIL_AutoCropFile(&input, &deskewed, 0), 0);
    EXPECT_EQ(ReadPbm(out + "/deskewed.pbm").width, ReadPbm(got).width);
    EXPECT_EQ(FilesIn(out), 2u);
}

TEST_F(FileOps, FailuresLeaveNoOutput) {
    const std::string src = in + "/mark.pbm";
    Shell("convert -size 200x100 xc:white -fill black -draw 'rectangle 20,20 60,50' -monochrome " + src);
    FLR_FileSpec input = Input(src);
    FLR_FileSpec target = Spec(out, "result.pbm");
    // A save that fails part way.
    g_io.failSave = true;
    EXPECT_EQ(PIL_AutoCropFile(&input, &target, 0), -1);
    EXPECT_EQ(PIL_AutoDeskewFile(&input, &target, 0), -1);
    EXPECT_EQ(g_io.saves, 2);
    EXPECT_EQ(FilesIn(out), 0u);
    g_io.failSave = false;
    // An output folder that takes no file.
    FLR_FileSpec nowhere = Spec(out + "/missing", "result.pbm");
    EXPECT_EQ(PIL_AutoCropFile(&input, &nowhere, 0), -1);
    if (geteuid() != 0) {
        chmod(out.c_str(), 0555);
        EXPECT_EQ(PIL_AutoDeskewFile(&input, &target, 0), -1);
        chmod(out.c_str(), 0755);
    }
    // An all-white page has nothing to cut to.
    const std::string white = in + "/white.pbm";
    Shell("convert -size 120x80 xc:white -monochrome " + white);
    FLR_FileSpec blank = Input(white);
    EXPECT_EQ(PIL_AutoCropFile(&blank, &target, 0), -1);
    // An 8-bit file is neither cut nor straightened.
    const std::string grey = in + "/grey.pbm";
    Shell("cp " + src + " " + grey);
    FLR_FileSpec eight = Input(grey, "-type Grayscale -depth 8 -compress None");
    EXPECT_EQ(PIL_AutoCropFile(&eight, &target, 0), -1);
    EXPECT_EQ(PIL_AutoDeskewFile(&eight, &target, 0), -1);
    EXPECT_EQ(FilesIn(out), 0u);
    // Without a saver, nothing either.
    vx::later::Reset();
    EXPECT_EQ(PIL_AutoCropFile(&input, &target, 0), -1);
    EXPECT_EQ(FilesIn(out), 0u);
}

} // namespace
