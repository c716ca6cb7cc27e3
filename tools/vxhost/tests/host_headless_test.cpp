// The host without a display: a drawing painted once and written as PNG matches
// ImageMagick's own rendering of the TIFF at that size; files the engine cannot show end
// with the engine's error in its message box and log and a non-zero exit; the stop frees
// every block and writes the settings back.
#include "host_test_support.h"

#include "host_program.h"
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
    // The page as found by its border (x and y 97 to 4303 and 3303 of 4400 x 3400): fitted,
    // it fills the window's width less the view's margin and is centred both ways.
    auto rgb = [&](int x, int y) {
        const size_t at = (size_t(y) * ours.width + x) * 3;
        return uint32_t(uint8_t(ours.rgb[at])) << 16 | uint32_t(uint8_t(ours.rgb[at + 1])) << 8 |
               uint8_t(ours.rgb[at + 2]);
    };
    auto dark = [&](int x, int y) { return (rgb(x, y) >> 8 & 0xFF) < 128; };
    int x0 = 0, x1 = ours.width - 1, y0 = 0, y1 = ours.height - 1;
    while (x0 < x1 && !dark(x0, ours.height / 2)) ++x0;
    while (x1 > x0 && !dark(x1, ours.height / 2)) --x1;
    while (y0 < y1 && !dark(ours.width / 2, y0)) ++y0;
    while (y1 > y0 && !dark(ours.width / 2, y1)) --y1;
    const double sx = (x1 - x0) / 4206.0, sy = (y1 - y0) / 3206.0;
    EXPECT_NEAR(sx, sy, 0.002) << "square pixels";
    const int w = int(4400 * sx + 0.5), h = int(3400 * sx + 0.5);
    const int left = int(x0 - 97 * sx + 0.5), top = int(y0 - 97 * sx + 0.5);
    EXPECT_GE(w, 1280 - 8);
    EXPECT_LE(std::abs(left - (1280 - left - w)), 2);
    EXPECT_LE(std::abs(top - (1024 - top - h)), 2);
    ASSERT_TRUE(left >= 0 && top >= 0 && left + w <= 1280 && top + h <= 1024);
    const std::string crop = f.Path("crop.png"), ref = f.Path("ref.png");
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string at = "+" + std::to_string(left) + "+" + std::to_string(top);
    // Both softened a little: the view scales to 16 grey levels through a filter of its own,
    // and a page shifted by a pixel still differs beyond the softening.
    ASSERT_EQ(Exec({"convert", png, "-crop", size + at, "+repage", "-colorspace", "Gray", "-blur", "0x0.7", crop}), 0);
    ASSERT_EQ(Exec({"convert", tif, "-resize", size + "!", "-colorspace", "Gray", "-blur", "0x0.7", ref}), 0);
    const std::string ae = f.Path("ae.txt");
    Exec({"compare", "-metric", "AE", "-fuzz", "40%", crop, ref, "null:"}, {}, "/dev/null", ae);
    EXPECT_LE(std::stol(ReadAll(ae)), long(w) * h / 1000) << "pixels that differ beyond the scaling";
    // The title block's middle rule (y 3100 of 3400) and right edge (x 4300 of 4400).
    auto grey = [&](int x, int y) { return uint8_t(rgb(x + left, y + top) >> 8); };
    auto darkest = [&](int x0, int x1, int y0, int y1) {
        int m = 255;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) m = std::min(m, int(grey(x, y)));
        return m;
    };
    const double s = 4400.0 / w;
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

// A picture file is read by the vector file library into a vector layer and painted: its
// red line, frame and painted oval show in the PNG, its white paper around them.
TEST(HostHeadless, APictureFileShowsItsDrawing) {
    Folder f;
    const std::string pict = f.Path("drawing.pict"), png = f.Path("drawing.png");
    ASSERT_EQ(Exec({"/usr/bin/python3", VX_SOURCE_ROOT "/formats/efl/tests/pictgen.py", "v1", pict}), 0);
    ASSERT_EQ(Exec({HostProgram(), "--png", png, "--size", "600x400", "--", pict}, f.Env()), 0);
    Picture ours = ReadPng(f, png);
    ASSERT_EQ(ours.width, 600);
    size_t red = 0, white = 0;
    for (size_t at = 0; at + 2 < ours.rgb.size(); at += 3) {
        const uint8_t r = uint8_t(ours.rgb[at]), g = uint8_t(ours.rgb[at + 1]), b = uint8_t(ours.rgb[at + 2]);
        if (r > 200 && g < 60 && b < 60) ++red;
        if (r > 240 && g > 240 && b > 240) ++white;
    }
    const size_t all = ours.rgb.size() / 3;
    EXPECT_GT(red, all / 50) << "the red shapes";
    EXPECT_GT(white, all / 2) << "the paper";
}

// A drawing file is recognised by its version records and read into a vector layer: its red
// filled rectangle and blue rules show in the PNG, the paper around them white.
TEST(HostHeadless, ADrawingFileShowsItsDrawing) {
    Folder f;
    const std::string drw = f.Path("drawing.drw"), png = f.Path("drawing.png");
    ASSERT_EQ(Exec({"/usr/bin/python3", VX_SOURCE_ROOT "/formats/efl/tests/drwgen.py", "host", drw}), 0);
    ASSERT_EQ(Exec({HostProgram(), "--png", png, "--size", "600x400", "--", drw}, f.Env()), 0);
    Picture ours = ReadPng(f, png);
    ASSERT_EQ(ours.width, 600);
    size_t red = 0, blue = 0, white = 0;
    for (size_t at = 0; at + 2 < ours.rgb.size(); at += 3) {
        const uint8_t r = uint8_t(ours.rgb[at]), g = uint8_t(ours.rgb[at + 1]), b = uint8_t(ours.rgb[at + 2]);
        if (r > 200 && g < 60 && b < 60) ++red;
        if (b > 200 && r < 60 && g < 60) ++blue;
        if (r > 240 && g > 240 && b > 240) ++white;
    }
    const size_t all = ours.rgb.size() / 3;
    EXPECT_GT(red, all / 20) << "the red rectangle";
    EXPECT_GT(blue, all / 1000) << "the blue rules";
    EXPECT_GT(white, all / 4) << "the paper";
}

// A GIF whose colour table holds just two colours (as ImageMagick writes a bilevel picture),
// white first or black first: its black ellipse on white shows as it is. Read as bilevel, it
// once kept its table as the display's palette: the view failed (no grey levels to reduce
// into) and the page came out blank, its ink in the table's first colour.
TEST(HostHeadless, AGifOfTwoColoursShowsItsInk) {
    Folder f;
    for (const char* order : {"white-first", "black-first"}) {
        SCOPED_TRACE(order);
        const std::string gif = f.Path(std::string(order) + ".gif"), png = f.Path(std::string(order) + ".png");
        // The writer pads the table to four entries: the flags and the table are cut to two.
        const std::string make =
            "import sys\nfrom PIL import Image, ImageDraw\n"
            "white = sys.argv[2] == 'white-first'\n"
            "im = Image.new('P', (256, 171), 0 if white else 1)\n"
            "im.putpalette([255, 255, 255, 0, 0, 0] if white else [0, 0, 0, 255, 255, 255])\n"
            "ImageDraw.Draw(im).ellipse((20, 20, 200, 150), fill=1 if white else 0)\n"
            "im.save(sys.argv[1])\n"
            "d = bytearray(open(sys.argv[1], 'rb').read())\n"
            "assert d[10] & 7 == 1\n"
            "open(sys.argv[1], 'wb').write(bytes(d[:10]) + bytes([d[10] & ~7]) + bytes(d[11:19]) + bytes(d[25:]))\n";
        ASSERT_EQ(Exec({"/usr/bin/python3", "-c", make, gif, order}), 0);
        ASSERT_EQ(Exec({HostProgram(), "--png", png, "--size", "600x400", "--", gif}, f.Env()), 0);
        Picture ours = ReadPng(f, png);
        ASSERT_EQ(ours.width, 600);
        size_t dark = 0, white = 0;
        for (size_t at = 0; at + 2 < ours.rgb.size(); at += 3) {
            const uint8_t r = uint8_t(ours.rgb[at]), g = uint8_t(ours.rgb[at + 1]), b = uint8_t(ours.rgb[at + 2]);
            if (r < 64 && g < 64 && b < 64) ++dark;
            if (r > 240 && g > 240 && b > 240) ++white;
        }
        // The ellipse is 42 % of the picture.
        ASSERT_GT(dark + white, 0u);
        EXPECT_NEAR(double(dark) / double(dark + white), 0.42, 0.05);
    }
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
    // A file no reader knows: the engine's last error names it; its text, which comes without
    // its arguments, once reached the user with a bare "%s".
    {
        const std::string odd = f.Path("odd.dat");
        std::string bytes;
        for (int i = 0; i < 128; ++i) bytes += char(1 + i % 8);
        WriteAll(odd, bytes);
        testing::internal::CaptureStderr();
        EXPECT_NE(vxhost::Main({"--png", f.Path("never.png"), "--", odd}), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(odd), std::string::npos) << said;
        EXPECT_EQ(said.find("%s"), std::string::npos) << said;
    }
    // A good file among bad ones is still shown; the exit reports the bad one.
    os::journal::Clear();
    EXPECT_EQ(vxhost::Main({"--png", f.Path("good.png"), "--", good, empty}), 1);
    EXPECT_TRUE(std::filesystem::exists(f.Path("good.png")));
    os::folders::SetAppData("");
    os::folders::SetWindows("");
}

} // namespace

namespace {

TEST(HostCommandLine, EngineOptionsOpenAMultiPageWindowAndQuit) {
    if (!HaveConvert() || !Have("/usr/bin/tiffcp")) GTEST_SKIP() << "ImageMagick or tiffcp missing";
    Folder f;
    const std::string a = G4Drawing(f, "a", 1, 400, 300), b = G4Drawing(f, "b", 1, 400, 300);
    // Runs in the folder, where the engine keeps its multi-page list.
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", f.dir, HostProgram()});
        return Exec(args, f.Env());
    };
    // The engine's option M lists both names into one document of two pages, in one window.
    const std::string png = f.Path("two.png");
    ASSERT_EQ(run({"-M", a, b, "--png", png}), 0);
    EXPECT_TRUE(std::filesystem::exists(png));
    EXPECT_EQ(run({"--png", f.Path("q.png"), a, "-q", "quit"}), 0);
    EXPECT_TRUE(std::filesystem::exists(f.Path("q.png")));
    // Compile only ends the host before any window.
    EXPECT_EQ(run({"--png", f.Path("c.png"), a, "-COMPILE_ONLY"}), 0);
    EXPECT_FALSE(std::filesystem::exists(f.Path("c.png")));
}

// --pdf prints every page of the document onto the configured page-file printer into the
// file named, leaving nothing else beside it and no picture of the window.
TEST(HostHeadless, PdfPrintsEveryPageOfTheDocument) {
    if (!HaveConvert() || !Have("/usr/bin/tiffcp") || !Have("/usr/bin/pdfinfo"))
        GTEST_SKIP() << "ImageMagick, tiffcp or poppler missing";
    Folder f;
    WriteAll(f.dir + "/windows/printers.ini", "[PDF]\nDriver=PDF Writer\nPort=FILE:\nDefault=1\nResolution=75\n");
    const std::string drawing = G4Drawing(f, "three", 3, 400, 300);
    const std::string pdf = f.Path("out/three.pdf");
    std::filesystem::create_directories(f.Path("out"));
    auto env = f.Env();
    const auto run = [&](std::vector<std::string> args, const std::string& err = "/dev/null") {
        args.insert(args.begin(), {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", f.dir, HostProgram()});
        return Exec(args, env, "/dev/null", err);
    };
    ASSERT_EQ(run({"--pdf", pdf, drawing}), 0);
    ASSERT_EQ(Exec({"pdfinfo", pdf}, {}, f.Path("info.txt")), 0);
    const std::string info = ReadAll(f.Path("info.txt"));
    EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
    // Only the page file is left: no work folder beside it, no picture of the window.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(f.Path("out"))) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"three.pdf"});
    EXPECT_FALSE(std::filesystem::exists(f.Path("three.png")));
    // A printer that is not there fails the run, and the message says why (no print server's
    // queues either).
    std::filesystem::remove(f.dir + "/windows/printers.ini");
    env["CUPS_SERVER"] = f.Path("no-print-server");
    EXPECT_NE(run({"--pdf", f.Path("out/none.pdf"), drawing}, f.Path("err.txt")), 0);
    EXPECT_FALSE(std::filesystem::exists(f.Path("out/none.pdf")));
    const std::string err = ReadAll(f.Path("err.txt"));
    EXPECT_NE(err.find("no printer is configured (printers.ini)"), std::string::npos) << err;
}

} // namespace
