// The host without a display: a drawing painted once and written as PNG matches
// ImageMagick's own rendering of the TIFF at that size; files the engine cannot show end
// with the engine's error in its message box and log and a non-zero exit; the stop frees
// every block and writes the settings back.
#include "host_test_support.h"

#include "host.h"
#include "os/folders.h"
#include "os/journal.h"

namespace {

using namespace hosttest;

// The drawing run.sh shows: its title block's rules must be where the drawing put them.
TEST(HostHeadless, SampleDrawingMatchesImageMagicksRendering) {
    if (!HaveConvert() || !Have("/usr/bin/tiffcp")) GTEST_SKIP() << "ImageMagick or tiffcp missing";
    Folder f;
    const std::string tif = f.Path("sample.tif"), png = f.Path("sample.png");
    ASSERT_EQ(Exec({VX_SOURCE_ROOT "/scripts/make_sample.sh", tif}), 0);
    ASSERT_EQ(Exec({HostProgram(), "--png", png, "--size", "1280x1024", "--", tif}, f.Env()), 0);
    Picture ours = ReadPng(f, png);
    ASSERT_EQ(ours.width, 1280);
    ASSERT_EQ(ours.height, 1024);
    // 4400 x 3400 fitted into 1280 x 1024: 1280 x 989, centred.
    const int w = 1280, h = 989, top = (1024 - h) / 2;
    const std::string crop = f.Path("crop.png"), ref = f.Path("ref.png");
    ASSERT_EQ(Exec({"convert", png, "-crop", "1280x989+0+" + std::to_string(top), "+repage", "-colorspace", "Gray", crop}), 0);
    ASSERT_EQ(Exec({"convert", tif, "-resize", "1280x989!", "-colorspace", "Gray", ref}), 0);
    const std::string ae = f.Path("ae.txt");
    Exec({"compare", "-metric", "AE", "-fuzz", "40%", crop, ref, "null:"}, {}, "/dev/null", ae);
    EXPECT_LE(std::stol(ReadAll(ae)), long(w) * h / 1000) << "pixels that differ beyond the scaling";
    // The title block's middle rule (y 3100 of 3400) and right edge (x 4300 of 4400).
    auto grey = [&](int x, int y) { return uint8_t(ours.rgb[(size_t(y + top) * w + x) * 3 + 1]); };
    auto darkest = [&](int x0, int x1, int y0, int y1) {
        int m = 255;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) m = std::min(m, int(grey(x, y)));
        return m;
    };
    const double s = 4400.0 / 1280;
    for (int x = int(3000 / s); x < int(4200 / s); x += 20)
        EXPECT_LT(darkest(x, x, int(3100 / s) - 1, int(3100 / s) + 1), 160) << "rule at x " << x;
    for (int y = int(2800 / s); y < int(3250 / s); y += 20)
        EXPECT_LT(darkest(int(4300 / s) - 1, int(4300 / s) + 1, y, y), 160) << "edge at y " << y;
    // Paper between the rules stays white.
    EXPECT_GT(darkest(int(3800 / s), int(3820 / s), int(3130 / s), int(3150 / s)), 200);
    // Shut down in order: nothing left allocated, the settings file written back.
    const std::string log = f.Log();
    EXPECT_NE(log.find("Number of non-freed allocations 0."), std::string::npos) << log;
    EXPECT_NE(ReadAll(f.user + "/image.ini").find("Output Raster Extensions"), std::string::npos);
}

// Files the engine does not show: the engine's message, in its box (journalled) and log.
TEST(HostHeadless, UnreadableFilesEndWithTheEngineErrorAndANonZeroExit) {
    if (!HaveConvert() || !Have("/usr/bin/tiffcp")) GTEST_SKIP() << "ImageMagick or tiffcp missing";
    Folder f;
    os::folders::SetAppData(f.appdata);
    os::folders::SetWindows(f.dir + "/windows");
    const std::string good = G4Drawing(f, "good", 2);
    // One page, its directory behind its data: the cut loses the directory.
    const std::string bytes = ReadAll(G4Drawing(f, "one", 1));
    const std::string cut = f.Path("cut.tif"), empty = f.Path("empty.tif"), folder = f.Path("folder.tif");
    WriteAll(cut, bytes.substr(0, bytes.size() / 2));
    WriteAll(empty, "");
    std::filesystem::create_directories(folder);
    for (const std::string& file : {cut, empty, folder, f.Path("missing.tif")}) {
        SCOPED_TRACE(file);
        os::journal::Clear();
        const std::string png = f.Path("never.png");
        EXPECT_NE(vxhost::Main({"--png", png, "--", file}), 0);
        bool shown = false;
        for (const auto& e : os::journal::Of("messagebox"))
            shown |= e.text.find("Unable to open file " + file + ".") != std::string::npos;
        EXPECT_TRUE(shown) << "no engine message box";
        EXPECT_FALSE(std::filesystem::exists(png));
        // Each run's log: the engine's error, and a stop that freed everything.
        const std::string log = f.Log();
        EXPECT_NE(log.find("Message is 'Unable to open file " + file + ".'"), std::string::npos) << log;
        EXPECT_NE(log.find("Number of non-freed allocations 0."), std::string::npos) << log;
    }
    // A good file among bad ones is still shown; the exit reports the bad one.
    os::journal::Clear();
    EXPECT_EQ(vxhost::Main({"--png", f.Path("good.png"), "--", good, empty}), 1);
    EXPECT_TRUE(std::filesystem::exists(f.Path("good.png")));
    os::folders::SetAppData("");
    os::folders::SetWindows("");
}

} // namespace
