// Remote printing: pages rendered into TIFF files listed in a job file that an outside
// program (a recording script) is started with; job values that cannot add lines; a failed
// run that removes only its own files.
#include <chrono>
#include <filesystem>
#include <thread>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "prn_fixture.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"

namespace {

using namespace prntest;
namespace fs = std::filesystem;

// Puts a remote device in the place of the configured printer and a recording script in the place
// of its program. The script writes its arguments to argv.txt, copies its first argument to
// job.txt and creates done last, so a test that has seen done can read the other two.
class Remote : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        // Skipping returns before kept_ is set. TearDown still runs then, and recognises this case
        // by the null pointer.
        if (!HaveConvert()) GTEST_SKIP() << "convert missing";
        spool_ = Dir() + "/spool";
        fs::create_directories(spool_);
        script_ = Dir() + "/lpr.py";
        {
            // The inner block closes the script, so its whole text is on disk before a run starts
            // it.
            std::ofstream s(script_);
            s << "#!/usr/bin/python3\nimport sys, shutil\n"
              << "open('" << Dir() << "/argv.txt', 'w').write('\\n'.join(sys.argv[1:]))\n"
              << "shutil.copy(sys.argv[1], '" << Dir() << "/job.txt')\n"
              << "open('" << Dir() << "/done', 'w').write('1')\n";
        }
        // The script is started by its path, which needs the execute bit.
        chmod(script_.c_str(), 0755);
        device_ = CFG_PrinterEntry{};
        snprintf(device_.name, sizeof device_.name, "Plotter");
        snprintf(device_.driver, sizeof device_.driver, "PLOT1");
        // The kind decides how pages are handed over: 2 gives page files for an outside program,
        // and the FileNet test below switches to 3.
        device_.kind = 2;
        snprintf(device_.exec, sizeof device_.exec, "%s", script_.c_str());
        snprintf(device_.scale, sizeof device_.scale, "1:1");
        device_.format = 772;
        device_.timestamp = 1;
        device_.canRotate = 0;
        kept_ = print_->current;
        // The settings now point into this test object. TearDown has to put the kept pointer back,
        // or current would dangle once the object is destroyed.
        print_->current = &device_;
        snprintf(print_->serverDir, sizeof print_->serverDir, "%s", spool_.c_str());
        print_->oldPrintVer = 0;
    }
    void TearDown() override {
        if (kept_) print_->current = kept_;
        print_->serverDir[0] = 0;
        PrintTest::TearDown();
    }
    // The job file the program was given, once it has run.
    std::vector<std::string> Job() {
        // The program runs beside the test, so its mark is polled for up to 100 * 50 ms = 5
        // seconds. After that the reading goes on regardless, and a missing job.txt gives an empty
        // list. A test that prints twice removes done in between, otherwise the wait would end at
        // once on the first run's mark.
        for (int i = 0; i < 100 && !fs::exists(Dir() + "/done"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(Dir() + "/job.txt");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    // The extension is given with its dot, as path::extension returns it. The order of the result
    // is that of the directory and not fixed.
    std::vector<std::string> Spooled(const std::string& ext) {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(spool_))
            if (e.path().extension() == ext) out.push_back(e.path().string());
        return out;
    }
    // The pixels two P4 files of one size differ in; -1 when the sizes differ.
    static long Differing(const std::string& a, const std::string& b) {
        const rastertest::Pnm x = rastertest::ReadPnm(a), y = rastertest::ReadPnm(b);
        // A width of zero also gives -1, so that two empty images do not count as equal.
        if (x.width != y.width || x.height != y.height || x.raster.size() != y.raster.size() || x.width == 0) return -1;
        long n = 0;
        // Rows of a P4 file are filled up to whole bytes. The loop stops at the width, so the
        // filling bits are not compared.
        const int rb = (x.width + 7) / 8;
        for (int r = 0; r < x.height; ++r)
            for (int c = 0; c < x.width; ++c) {
                const size_t at = size_t(r) * size_t(rb) + size_t(c / 8);
                // The leftmost pixel is the highest bit of its byte: column 10 is in byte 1,
                // shifted right by 7 - 2 = 5.
                n += ((uint8_t(x.raster[at]) ^ uint8_t(y.raster[at])) >> (7 - c % 8)) & 1;
            }
        return n;
    }
    std::string spool_, script_;
    CFG_PrinterEntry device_{};
    CFG_PrinterEntry* kept_ = nullptr;
};

TEST_F(Remote, ATwoPageJobListsItsPagesAndStartsTheProgramWithTheJobPathOnly) {
    OBJ_Object* docwin = Show(ThreePages(Dir(), "three"));
    ASSERT_NE(docwin, nullptr);
    // a document name with a line break adds no line
    OBJ_Object* root = OBJ_GetRootTrace(PageOf(docwin), VX_HERE);
    ISL_SetProperty(root, DOC_PROP_NAME, VXLPARAM("three\nFILE /etc/passwd"));
    print_->mode = 2;
    // Pages 1 to 2 as a range; the 1 and the 2 near the end are the scale type and the mode.
    const int32_t printed = PRN_APIPrint(docwin, 0, 2, 1, 2, 1, 0, 0, 1, 2, 0);
    ASSERT_EQ(printed, 0);
    const auto lines = Job();
    // Nine lines describe the job and each page adds a DELETE and a FILE line: 9 + 2 * 2 = 13. A
    // line break let through from the name would make it 14.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "BANNER .");
    EXPECT_EQ(lines[1], "COPIES 1");
    EXPECT_EQ(lines[2].rfind("FORMAT TIFF", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "TIMESTAMP Y");
    EXPECT_EQ(lines[4], "SCALE 1:1");
    EXPECT_EQ(lines[5], "DEVICE PLOT1");
    // The break in the name has become a space, so the text after it stays part of the ID value.
    EXPECT_EQ(lines[6], "ID three FILE /etc/passwd");
    EXPECT_EQ(lines[7], "ORIENTATION 0") << "the device cannot rotate";
    EXPECT_EQ(lines[8], "FIT MODE 1");
    for (int k : {9, 11}) EXPECT_EQ(lines[size_t(k)], "DELETE Y");
    for (int k : {10, 12}) {
        ASSERT_EQ(lines[size_t(k)].rfind("FILE " + spool_ + "/", 0), 0u) << lines[size_t(k)];
        // Skips the five characters of the word FILE and its space, leaving the path.
        const std::string page = lines[size_t(k)].substr(5);
        const std::string info = Capture({"tiffinfo", page}, Dir() + "/tiffinfo.txt");
        EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
        // the page raster's header carried over: its resolution
        EXPECT_NE(info.find("Resolution: 200, 200"), std::string::npos) << info;
    }
    std::ifstream argv(Dir() + "/argv.txt");
    std::string args((std::istreambuf_iterator<char>(argv)), {});
    // The script joins its arguments with line breaks, so a text without one means a single
    // argument.
    EXPECT_EQ(args.find('\n'), std::string::npos) << "one argument: " << args;
    EXPECT_EQ(fs::path(args).extension(), ".job");
    EXPECT_EQ(fs::path(args).parent_path(), fs::path(spool_));
    EXPECT_TRUE(Spooled(".tmp").size() == 2u) << "the two page files stay for the program";
    bool spawned = false;
    // The journal's spawn entry names the program that was started, here the script.
    for (auto& e : os::journal::Of("spawn")) spawned |= e.text.find(script_) != std::string::npos;
    EXPECT_TRUE(spawned);
    // a device that can rotate gets the orientation
    fs::remove(Dir() + "/done");
    // With the same mode 2 the orientation line changes from 0 to 2, because the turning is now
    // left to the device.
    device_.canRotate = 1;
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, 1, 2, 0), 0);
    const auto rotated = Job();
    ASSERT_GE(rotated.size(), 8u);
    EXPECT_EQ(rotated[7], "ORIENTATION 2");
}

TEST_F(Remote, ADeviceThatCannotRotateGetsLandscapePagesTurnedAndTheWindowKeepsItsView) {
    OBJ_Object* docwin = Show(ThreePages(Dir(), "three"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    const auto* shown = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS));
    ASSERT_NE(shown, nullptr);
    // shown points at the view's own parameters and not at a copy, so the values are saved here
    // and the pointer is read again after the prints.
    const double scale = shown->scale;
    const int32_t rotation = shown->rotation;
    // The page has 1200 x 900 pixels. It is turned in the page file just when the mode asks for
    // landscape and the device cannot rotate; with canRotate set it is sent as it is.
    struct Case {
        int32_t canRotate, mode;
        const char* size;
    } cases[] = {{0, 1, "Image Width: 1200 Image Length: 900"},
                 {0, 2, "Image Width: 900 Image Length: 1200"},
                 {1, 2, "Image Width: 1200 Image Length: 900"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.canRotate) + " " + std::to_string(c.mode));
        // Without this the wait in Job() would end on the previous case's mark and read the
        // previous job.
        fs::remove(Dir() + "/done");
        device_.canRotate = c.canRotate;
        ASSERT_EQ(PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, 1, c.mode, 0), 0);
        const auto lines = Job();
        // Nine lines for the job and two for its one page, so the FILE line is the last, at index
        // 10.
        ASSERT_EQ(lines.size(), 11u);
        const std::string info = Capture({"tiffinfo", lines[10].substr(5)}, Dir() + "/tiffinfo.txt");
        EXPECT_NE(info.find(c.size), std::string::npos) << info;
        // one page pixel per pixel at the page's own 200 dpi, whatever the window shows
        EXPECT_NE(info.find("Resolution: 200, 200"), std::string::npos) << info;
    }
    EXPECT_EQ(shown->scale, scale) << "the window's view is its own";
    EXPECT_EQ(shown->rotation, rotation);
}

// An area printed on a remote device: the page file holds the area alone, pixel for pixel
// the part of the page that pamcut takes (the whole page is merged, then cut).
TEST_F(Remote, AnAreaPrintSendsTheAreaAloneAndNotTheWholePageShifted) {
    if (!rastertest::Have("/usr/bin/pamcut")) GTEST_SKIP() << "pamcut missing";
    const std::string tif = ThreePages(Dir(), "three");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    device_.canRotate = 1;
    // page units are 1200 an inch, six a pixel: pixels 300 to 899 across and 30 to 329
    // down, the bar's left part and the white below it
    ASSERT_EQ(PRN_PrintArea(docwin, PageOf(docwin), 1800, 5399, 180, 1979, 0), 0);
    // The wait is written out instead of calling Job(), because the program's first argument is
    // taken here as the page file itself: job.txt is then a copy of a TIFF and not a list of
    // lines.
    for (int i = 0; i < 100 && !fs::exists(Dir() + "/done"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream argv(Dir() + "/argv.txt");
    std::string page;
    ASSERT_TRUE(std::getline(argv, page));
    const std::string info = Capture({"tiffinfo", page}, Dir() + "/tiffinfo.txt");
    // Both ends of the area count: (5399 - 1800 + 1) / 6 = 600 pixels across and (1979 - 180 + 1)
    // / 6 = 300 down.
    EXPECT_NE(info.find("Image Width: 600 Image Length: 300"), std::string::npos) << info;
    const std::string got = Dir() + "/area.pbm", src = Dir() + "/page1.pbm", want = Dir() + "/want.pbm";
    ASSERT_EQ(rastertest::Run({"convert", page, "pbm:" + got}), 0);
    // The [0] makes convert read the first page alone.
    ASSERT_EQ(rastertest::Run({"convert", tif + "[0]", "pbm:" + src}), 0);
    ASSERT_EQ(rastertest::Run({"pamcut", "-left", "300", "-top", "30", "-width", "600", "-height", "300", src}, want), 0);
    // Zero means the same size and equal pixels. A difference in size would give -1 and fail as
    // well.
    EXPECT_EQ(Differing(got, want), 0);
}

TEST_F(Remote, AFailedRunDeletesItsOwnFilesOnly) {
    OBJ_Object* docwin = Show(ThreePages(Dir(), "three"));
    ASSERT_NE(docwin, nullptr);
    // Lies in the spool folder beside the run's own files, so clearing the folder as a whole, and
    // not by the names the run made, would be noticed.
    const std::string planted = spool_ + "/planted.tif";
    std::ofstream(planted) << "keep";
    // a program named without a folder is never looked up: the run fails after its pages
    snprintf(device_.exec, sizeof device_.exec, "lpr.py");
    EXPECT_NE(PRN_APIPrint(docwin, 0, 2, 1, 2, 1, 0, 0, 1, 2, 0), 0);
    // Both pages were already written when the start failed, so the run has to take back two page
    // files as well as its job file.
    EXPECT_TRUE(Spooled(".tmp").empty());
    EXPECT_TRUE(Spooled(".job").empty());
    EXPECT_TRUE(fs::exists(planted));
}

TEST_F(Remote, AKilledRunNeverLeavesAPartialJob) {
    OBJ_Object* docwin = Show(ThreePages(Dir(), "three"));
    ASSERT_NE(docwin, nullptr);
    // A program that exists and starts, but leaves the spool folder as it is, so what is found
    // there is the run's own doing.
    snprintf(device_.exec, sizeof device_.exec, "/bin/true");
    // killed at any moment: a ".job" there is whole (its last page listed), else none
    for (int delay : {10, 60, 150, 300, 600}) {
        // The delays spread the kill from early in the run to a time when it may have finished.
        // Which step each one meets depends on the machine, so the checks below accept any of
        // them.
        SCOPED_TRACE(delay);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PRN_APIPrint(docwin, 0, 2, 1, 2, 1, 0, 0, 1, 2, 0);
            // Holds a child that has finished its print until the kill arrives, so that each pass
            // ends in the same way.
            pause();
            _exit(3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // An empty list passes, as a run killed early has no job to show. Page files left by the
        // killed child are not looked at.
        for (const std::string& job : Spooled(".job")) {
            std::ifstream in(job);
            std::vector<std::string> lines;
            for (std::string l; std::getline(in, l);) lines.push_back(l);
            // The same count as for a complete job of two pages: 9 + 2 * 2.
            ASSERT_EQ(lines.size(), 13u) << job;
            EXPECT_EQ(lines.back().rfind("FILE ", 0), 0u);
            // Removed so that the next delay is judged by its own job file.
            fs::remove(job);
        }
    }
}

TEST_F(Remote, AnOldDeviceProgramIsStartedPerPageWithItsFieldsAsArguments) {
    OBJ_Object* docwin = Show(ThreePages(Dir(), "three"));
    ASSERT_NE(docwin, nullptr);
    print_->oldPrintVer = 1;
    // 200 characters are offered, well above the 127 that may arrive at the program.
    snprintf(device_.banner, sizeof device_.banner, "%s", std::string(200, 'B').c_str());
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, 1, 2, 0), 0);
    // In this mode the first argument is the page file and not a job, so the test waits for the
    // mark itself and reads argv.txt.
    for (int i = 0; i < 100 && !fs::exists(Dir() + "/done"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(Dir() + "/argv.txt");
    std::vector<std::string> args;
    for (std::string l; std::getline(in, l);) args.push_back(l);
    // The page's path and seven fields, each an argument of its own; the script wrote one a line.
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(fs::path(args[0]).parent_path(), fs::path(spool_));
    EXPECT_EQ(args[1], "0");
    EXPECT_EQ(args[2], "Y");
    EXPECT_EQ(args[3], "PLOT1");
    EXPECT_EQ(args[4], "1");
    EXPECT_EQ(args[5], "1:1");
    EXPECT_LT(args[6].size(), 128u) << "the banner keeps the old budget";
    // Nothing but the letter B may be left, so the banner is cut at its end and not mixed with the
    // field that follows.
    EXPECT_EQ(args[6].find_first_not_of('B'), std::string::npos);
    EXPECT_EQ(args[7], "Y");
    // The fields travel as arguments, so this way of printing leaves no job file.
    EXPECT_TRUE(Spooled(".job").empty());
    print_->oldPrintVer = 0;
}

// Faxing through the API: Brooktrout G3 pages listed in a fax job for the fax program.
class Fax : public Remote {
protected:
    void SetUp() override {
        Remote::SetUp();
        // A skip in Remote::SetUp returns from that function alone. Without this check the fax
        // settings would be prepared with script_ still empty.
        if (IsSkipped()) return;
        fax_ = static_cast<CFG_FaxSettings*>(CFG_GetDefaults(CFG_FAX, 1));
        ASSERT_NE(fax_, nullptr);
        // fax_ points at the settings themselves, so they are copied whole here and written back
        // in TearDown.
        keptFax_ = *fax_;
        snprintf(fax_->serverDir, sizeof fax_->serverDir, "%s", spool_.c_str());
        snprintf(fax_->exec, sizeof fax_->exec, "%s", script_.c_str());
    }
    void TearDown() override {
        // fax_ is null when SetUp was skipped, and there is nothing to put back then.
        if (fax_) *fax_ = keptFax_;
        Remote::TearDown();
    }
    // The pages' sizes as the header library reads them back.
    static std::pair<int, int> FaxSize(const std::string& path) {
        OBJ_Object* file = nullptr;
        FLR_FileSpec spec{};
        // The file library takes folder and name apart, so the path is split.
        snprintf(spec.folder, sizeof spec.folder, "%s", fs::path(path).parent_path().c_str());
        snprintf(spec.name, sizeof spec.name, "%s", fs::path(path).filename().c_str());
        if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file) != 0) return {-1, -1};
        OBJ_Object* header = HEL_AllocateHeader();
        std::pair<int, int> size{-1, -1};
        // A header that cannot be read leaves the size at -1, -1. The header object and the file
        // are released in either case.
        if (HEL_ReadHeader(header, file) == 0) size = {int(HEL_Data(header)->width), int(HEL_Data(header)->length)};
        OBJ_DestroyObjectTrace(header, VX_HERE);
        FLR_Close(file);
        return size;
    }
    std::string Decoded(const std::string& path, const std::string& name) {
        return DecodeFax(path, Dir() + "/" + name);
    }
    // The FILE lines of the fax job.
    std::vector<std::string> Files() {
        // Relies on the wait in Job(), so done has to be removed before a second fax in the same
        // test.
        std::vector<std::string> files;
        for (const auto& l : Job())
            if (l.rfind("FILE ", 0) == 0) files.push_back(l.substr(5));
        return files;
    }
    // A G4 drawing of w x h pixels at 200 dpi with shapes spread over it.
    std::string Drawing(int w, int h, const std::string& name) {
        const std::string tif = Dir() + "/" + name + ".tif";
        // The last pixel's coordinates, as drawing starts at 0. The strip along the top runs from
        // 0 to W and the polygon reaches down to H, so the ink touches all four edges; the shape
        // test depends on that.
        const std::string W = std::to_string(w - 1), H = std::to_string(h - 1);
        // An EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(rastertest::Run({"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:white", "-fill",
                                   "black", "-draw", "circle 500,500 500,900", "-draw", "rectangle 1200,100 " + W + ",300",
                                   "-draw", "polygon 100," + H + " " + W + ",1500 " + W + "," + H, "-draw",
                                   "rectangle 1300,1850 1400,1950", "-draw", "rectangle 0,0 " + W + ",3", "-monochrome",
                                   "-units", "PixelsPerInch", "-density", "200", "-compress", "Group4", tif}),
                  0);
        return tif;
    }
    CFG_FaxSettings* fax_ = nullptr;
    CFG_FaxSettings keptFax_{};
};

// A page at actual size larger than a fax page goes as tiles, row by row from the top-left,
// each the window of the page that pamcut takes, inside the larger margin of each pair.
TEST_F(Fax, ALargePageGoesAsTilesEachItsWindowOfThePageInsideTheMargins) {
    if (!rastertest::Have("/usr/bin/g3topbm") || !rastertest::Have("/usr/bin/pamcut") || !rastertest::Have("/usr/bin/pnmpad"))
        GTEST_SKIP() << "netpbm missing";
    const std::string tif = Drawing(3000, 2400, "large");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    // 200 pixels left and right, 150 lines above and below at 200 lines an inch
    fax_->left = 1200, fax_->right = 600, fax_->top = 300, fax_->bottom = 900;
    char job[260] = "";
    // The 2, 1, 2, 1 in the middle are the quality, tiling on, actual size and the mode. In each
    // pair of margins the larger counts for both sides: 1200 units are one inch or 200 pixels, and
    // 900 units are 150 lines. That leaves 1728 - 2 * 200 = 1328 across and 2200 - 2 * 150 = 1900
    // down.
    ASSERT_EQ(PRN_APIFax(nullptr, docwin, "555", 1, 0, 0, 0, 2, 1, 2, 1, 0, 0, job), 0);
    const auto files = Files();
    // a content area of 1328 x 1900: three columns and two rows
    ASSERT_EQ(files.size(), 6u);
    const std::string src = Dir() + "/large.pbm", padded = Dir() + "/padded.pbm";
    ASSERT_EQ(rastertest::Run({"convert", tif, "pbm:" + src}), 0);
    // Fills the page up to whole tiles, so that the windows at its right and lower edge can be cut
    // in full size: 3 * 1328 - 3000 = 984 and 2 * 1900 - 2400 = 1400.
    ASSERT_EQ(rastertest::Run({"pnmpad", "-white", "-right", "984", "-bottom", "1400", src}, padded), 0);
    for (size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(k);
        // Tiles run along a row first: k = 4 is row 1, column 1, whose window starts at 1328,
        // 1900.
        const int row = int(k / 3), col = int(k % 3);
        EXPECT_EQ(FaxSize(files[k]), std::make_pair(1728, 2200));
        const std::string got = Decoded(files[k], "tile" + std::to_string(k));
        ASSERT_FALSE(got.empty());
        const std::string cut = Dir() + "/cut.pbm", want = Dir() + "/want.pbm";
        ASSERT_EQ(rastertest::Run({"pamcut", "-left", std::to_string(col * 1328), "-top", std::to_string(row * 1900),
                                   "-width", "1328", "-height", "1900", padded},
                                  cut),
                  0);
        // Puts the margins back around the window: 1328 + 400 = 1728 and 1900 + 300 = 2200, the
        // size of a fax page.
        ASSERT_EQ(rastertest::Run({"pnmpad", "-white", "-left", "200", "-right", "200", "-top", "150", "-bottom", "150", cut},
                                  want),
                  0);
        EXPECT_EQ(Differing(got, want), 0);
    }
    bool laidOut = false;
    for (const auto& e : os::journal::Of("print")) laidOut |= e.text.rfind("fax tiles columns=3 rows=2 ", 0) == 0;
    EXPECT_TRUE(laidOut);
}

// Laid out by its shape a wide page is turned; when the turned page needs more tiles than the
// upright one the upright one is faxed.
TEST_F(Fax, ByThePagesShapeTheTurnNeedingFewerTilesIsKept) {
    const std::string tif = Drawing(2600, 1800, "wide");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    // Without margins the whole 1728 x 2200 page is available to a tile.
    fax_->left = fax_->right = fax_->top = fax_->bottom = 0;
    char job[260] = "";
    // Upright, 2600 needs two widths of 1728 and 1800 fits one length of 2200: 2 tiles. Turned,
    // 1800 needs two widths and 2600 two lengths: 4. Mode 2 asks for the turn and keeps it with 4
    // tiles; mode 4 goes by the shape and falls back to the upright page.
    struct Case {
        int mode, rotation, tiles;
    };
    // upright 2600 x 1800 is two tiles of 1728 x 2200, turned 1800 x 2600 four
    for (const Case c : {Case{2, 3, 4}, Case{4, 0, 2}, Case{1, 0, 2}}) {
        SCOPED_TRACE(c.mode);
        fs::remove(Dir() + "/done");
        // Cleared so that a rotation line of the previous case cannot satisfy this one.
        os::journal::Clear();
        ASSERT_EQ(PRN_APIFax(nullptr, docwin, "555", 1, 0, 0, 0, 2, 1, 2, c.mode, 0, 0, job), 0);
        EXPECT_EQ(Files().size(), size_t(c.tiles));
        bool seen = false;
        for (const auto& e : os::journal::Of("print")) seen |= e.text == "fax page rotation=" + std::to_string(c.rotation) + " lines=200";
        EXPECT_TRUE(seen);
    }
    // without tiles the page is one fax page whatever its size
    fs::remove(Dir() + "/done");
    // The ninth argument switches the tiles off; the rest is as in the mode 4 case above.
    ASSERT_EQ(PRN_APIFax(nullptr, docwin, "555", 1, 0, 0, 0, 2, 0, 2, 4, 0, 0, job), 0);
    EXPECT_EQ(Files().size(), 1u);
}

TEST_F(Fax, ALongOrBrokenNumberIsRefusedAndPagesAreFaxWideAndElevenInchesLong) {
    const std::string tif = Dir() + "/tall.tif";
    ASSERT_EQ(rastertest::Run({"convert", "-size", "2000x2400", "xc:white", "-fill", "black", "-draw", "rectangle 100,100 1900,2300",
                               "-monochrome", "-units", "PixelsPerInch", "-density", "200", "-compress", "Group4", tif}),
              0);
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    char job[260] = "";
    // 59 digits are one too many; the same call with 58 is accepted below, so the two mark the
    // limit.
    EXPECT_EQ(PRN_APIFax(nullptr, docwin, std::string(59, '5').c_str(), 1, 0, 0, 0, 2, 0, 1, 1, 0, 0, job), -1);
    EXPECT_EQ(PRN_APIFax(nullptr, docwin, "555\nFILE /etc/passwd", 1, 0, 0, 0, 2, 0, 1, 1, 0, 0, job), -1);
    // Checked before the first accepted fax, which fills the folder. Both numbers have to be
    // refused before any page is rendered into it.
    EXPECT_TRUE(fs::is_empty(spool_)) << "nothing written";
    // Eleven inches at 200 lines an inch for quality 2 are 2200 lines, and at 100 for quality 1
    // they are 1100. The width stays 1728 for both.
    for (const auto& [quality, length] : {std::pair<int, int>{2, 2200}, std::pair<int, int>{1, 1100}}) {
        SCOPED_TRACE(quality);
        fs::remove(Dir() + "/done");
        os::journal::Clear();
        ASSERT_EQ(PRN_APIFax(nullptr, docwin, std::string(58, '5').c_str(), 1, 0, 0, 0, quality, 0, 1, 1, 0, 0, job), 0);
        const auto lines = Job();
        // One line each for the number, the format, the quality and the single page.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "PHONE " + std::string(58, '5'));
        EXPECT_EQ(lines[1], "FORMAT Brooktrout GroupIII");
        EXPECT_EQ(lines[2], quality == 2 ? "QUALITY FINE" : "QUALITY NORMAL");
        ASSERT_EQ(lines[3].rfind("FILE " + spool_ + "/", 0), 0u);
        EXPECT_EQ(FaxSize(lines[3].substr(5)), std::make_pair(1728, length));
        EXPECT_EQ(fs::path(job).extension(), ".job");
        const auto spawns = os::journal::Of("spawn");
        // The journal is cleared in each pass, so the one entry is this fax's start of the
        // program.
        ASSERT_EQ(spawns.size(), 1u);
        EXPECT_NE(spawns[0].text.find(job), std::string::npos) << spawns[0].text;
        std::ifstream argv(Dir() + "/argv.txt");
        // The caller gets back in job the very path the program was started with, and the program
        // had no other argument.
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(argv)), {}), job);
    }
}

// A fax page's header is the page raster's own carried into the Brooktrout family: a
// Brooktrout page keeps its header's bytes, a page of another family gets the family's
// new header; both at the fax page's resolution.
TEST_F(Fax, AFaxPageHeaderIsCopiedFromThePagesRasterHeader) {
    if (!rastertest::Have("/usr/bin/pbmtog3")) GTEST_SKIP() << "pbmtog3 missing";
    const std::string pbm = Dir() + "/in.pbm", g3 = Dir() + "/in.g3", brk = Dir() + "/in.fax";
    ASSERT_EQ(rastertest::Run({"convert", "-size", "1728x1100", "xc:white", "-fill", "black", "-draw", "rectangle 100,100 1600,1000",
                               "-monochrome", "pbm:" + pbm}),
              0);
    ASSERT_EQ(rastertest::Run({"pbmtog3", pbm}, g3), 0);
    // A header of 128 zero bytes, so each place not listed in the table below stays zero.
    std::string head(128, '\0');
    // Pairs of offset and value. Numbers above 255 are split with the low byte first: 1728 = 6 *
    // 256 + 192 and 1100 = 4 * 256 + 76. The 100 at offset 6 is the page's lines an inch, which
    // the fax has to raise to 200.
    const uint8_t fields[][2] = {{0, 0xBB}, {1, 0x01}, {3, 0x01}, {4, 200}, {6, 100}, {8, 1}, {9, 1728 & 0xFF},
                                 {10, 1728 >> 8}, {11, 1}, {12, 1}, {45, 1100 & 0xFF}, {46, 1100 >> 8}};
    for (const auto& f : fields) head[f[0]] = char(f[1]);
    // A text that a newly made header would not contain, so finding it at offset 80 shows that the
    // page's own header was carried over.
    const std::string station = "STATION 4711";
    head.replace(80, station.size(), station);
    rastertest::WriteBytes(brk, head + rastertest::ReadBytes(g3));
    const std::string tif = Dir() + "/three.tif";
    ThreePages(Dir(), "three");
    char job[260] = "";
    for (const std::string& source : {brk, tif}) {
        SCOPED_TRACE(source);
        OBJ_Object* docwin = Show(source);
        ASSERT_NE(docwin, nullptr);
        fs::remove(Dir() + "/done");
        ASSERT_EQ(PRN_APIFax(nullptr, docwin, "555", 1, 0, 0, 0, 2, 0, 1, 1, 0, 0, job), 0);
        const auto files = Files();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(FaxSize(files[0]), std::make_pair(1728, 2200));
        const std::string out = rastertest::ReadBytes(files[0]);
        // The header has to be there in full before its bytes are read by index.
        ASSERT_GE(out.size(), 128u);
        // The two resolution fields are put together from low and high byte, whatever the byte
        // order of the machine.
        EXPECT_EQ(uint8_t(out[4]) | uint8_t(out[5]) << 8, 200);
        EXPECT_EQ(uint8_t(out[6]) | uint8_t(out[7]) << 8, 200) << "fine lines, whatever the page's were";
        // Both sides are truth values: the text has to be there for the Brooktrout source and
        // absent for the TIFF.
        EXPECT_EQ(out.substr(80, station.size()) == station, source == brk) << "the page's own header bytes";
    }
}

TEST_F(Fax, TheFaxSettingsTurnThePageInAViewOfItsOwn) {
    const std::string tif = Dir() + "/wide.tif";
    ASSERT_EQ(rastertest::Run({"convert", "-size", "2400x1000", "xc:white", "-fill", "black", "-draw", "rectangle 100,100 2300,900",
                               "-monochrome", "-units", "PixelsPerInch", "-density", "200", "-compress", "Group4", tif}),
              0);
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    const auto* shown = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin, PageOf(docwin), DOC_VIEW_DISPLAY_PARAMS));
    ASSERT_NE(shown, nullptr);
    const double scale = shown->scale;
    // Four pages a sheet would shrink a page to a quarter of the sheet. The fax has to do without
    // this setting while it runs and give it back, which is checked after the loop.
    print_->printMode = 4;
    char job[260] = "";
    // a wide page: mode 4 turns it, mode 8 does not
    for (const auto& [mode, rotation] : {std::pair<int, int>{1, 0}, {2, 3}, {4, 3}, {8, 0}}) {
        SCOPED_TRACE(mode);
        fs::remove(Dir() + "/done");
        os::journal::Clear();
        ASSERT_EQ(PRN_APIFax(nullptr, docwin, "555", 1, 0, 0, 0, 2, 0, 1, mode, 0, 0, job), 0);
        const auto lines = Job();
        ASSERT_EQ(lines.size(), 4u);
        // The fax page keeps its size in all four cases; it is the drawing that is turned within
        // it.
        EXPECT_EQ(FaxSize(lines[3].substr(5)), std::make_pair(1728, 2200));
        bool seen = false;
        for (const auto& e : os::journal::Of("print")) seen |= e.text == "fax page rotation=" + std::to_string(rotation) + " lines=200";
        EXPECT_TRUE(seen);
    }
    EXPECT_EQ(print_->printMode, 4) << "the user's pages per sheet are back";
    // The pointer reads the view's present parameters, so an exact match means that the four faxes
    // left them alone.
    EXPECT_EQ(shown->scale, scale) << "the window's view is its own";
    EXPECT_EQ(shown->rotation, 0);
}

// Fitted whole onto one fax page, upright or turned, a page keeps its shape at either
// quality: its ink box (the whole page) is as wide against its lines as the page is at the
// fax's 200 pixels and 100 or 200 lines an inch.
TEST_F(Fax, AFittedPageKeepsItsShapeTurnedOrNotAtEitherQuality) {
    if (!rastertest::Have("/usr/bin/g3topbm")) GTEST_SKIP() << "g3topbm missing";
    const std::string tif = Drawing(3000, 2400, "shape");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    char job[260] = "";
    for (int quality : {1, 2})
        for (int mode : {1, 2}) {
            SCOPED_TRACE(std::to_string(quality) + " " + std::to_string(mode));
            fs::remove(Dir() + "/done");
            ASSERT_EQ(PRN_APIFax(nullptr, docwin, "555", 1, 0, 0, 0, quality, 0, 1, mode, 0, 0, job), 0);
            const auto files = Files();
            ASSERT_EQ(files.size(), 1u);
            const std::string pbm = Decoded(files[0], "shape" + std::to_string(quality) + std::to_string(mode));
            ASSERT_FALSE(pbm.empty());
            const Box ink = InkBox(pbm);
            // A page without ink has -1 for both edges and fails here, before the division below.
            ASSERT_GT(ink.y2, ink.y1);
            // Turned, the page's 2400 pixels lie across the fax line and its 3000 along the lines.
            // Quality 1 has half as many lines an inch, which halves the length: 2400 / (3000 *
            // 0.5) = 1.6, so a width of 1728 takes about 1080 lines of the 1100.
            const double across = mode == 2 ? 2400 : 3000, along = (mode == 2 ? 3000 : 2400) * (quality == 2 ? 1.0 : 0.5);
            // The tolerance is two percent of the expected ratio, for 1.6 that is 0.032, which
            // leaves room for edges rounded to whole pixels.
            EXPECT_NEAR(double(ink.x2 - ink.x1 + 1) / (ink.y2 - ink.y1 + 1), across / along, 0.02 * across / along);
            // The ratio alone would also hold for a page shrunk too far, so the ink has to fill
            // nearly all of the 1728 pixels.
            EXPECT_GT(ink.x2 - ink.x1 + 1, 1600) << "fitted to the fax line";
        }
}

// A network-service page: a FileNet file left in the File folder, announced to a client
// only when one asked for remote print notices.
int32_t g_asked = 0, g_notices = 0, g_notifiedPage = 0;
std::string g_notified;
// Gives the test's answer for one key and zero for the others, so a question about another kind of
// notice is not taken for this one.
extern "C" int32_t RecordingNotifyRequired(int32_t key) { return key == 32807 ? g_asked : 0; }
// Joins folder and name, which the file description keeps apart, into one path for the checks
// after the run.
extern "C" int32_t RecordingNotifyRemotePrint(OBJ_Object*, const FLR_FileSpec* spec, int32_t page, int32_t) {
    ++g_notices;
    g_notifiedPage = page;
    g_notified = std::string(spec->folder) + "/" + spec->name;
    return 0;
}

TEST_F(Remote, AFileNetPageIsLeftInTheFileFolderAndAnnouncedWhenAsked) {
    OBJ_Object* docwin = Show(ThreePages(Dir(), "three"));
    ASSERT_NE(docwin, nullptr);
    auto* files = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 1));
    ASSERT_NE(files, nullptr);
    // A copy of the whole settings, written back after the two prints, so the folder chosen here
    // does not stay behind.
    const CFG_FileSettings keptFiles = *files;
    const std::string out = Dir() + "/filenet";
    fs::create_directories(out);
    snprintf(files->documentDir, sizeof files->documentDir, "%s", out.c_str());
    device_.kind = 3;
    // Puts the two recording functions into row 15. The object stays in scope to the end of the
    // test, so both prints reach them.
    RowBinder api(15, "VX_api_recording.dll",
                  {{"API_NotifyRequired", reinterpret_cast<void*>(&RecordingNotifyRequired)},
                   {"API_NotifyRemotePrint", reinterpret_cast<void*>(&RecordingNotifyRemotePrint)}});
    // The same page is printed twice, first with no client asking and then with one, so the notice
    // count has to equal asked: 0, then 1.
    for (int asked : {0, 1}) {
        SCOPED_TRACE(asked);
        // The count starts from zero for each print. g_notified is not cleared, and after the loop
        // it holds the path announced by the second.
        g_asked = asked, g_notices = 0;
        ASSERT_EQ(PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, 1, -1, 0), 0);
        EXPECT_EQ(g_notices, asked);
    }
    *files = keptFiles;
    EXPECT_EQ(fs::path(g_notified).parent_path(), fs::path(out));
    EXPECT_EQ(g_notifiedPage, 1);
    // The announced path must still exist after the run, because the client fetches the file
    // later.
    ASSERT_TRUE(fs::exists(g_notified));
    // the header library reads the file back as FileNet
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", out.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", fs::path(g_notified).filename().c_str());
    OBJ_Object* file = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file), 0);
    OBJ_Object* header = HEL_AllocateHeader();
    EXPECT_EQ(HEL_ReadHeader(header, file), 0);
    // The low byte is left out of the comparison: 2304 >> 8 is 9, so formats from 2304 to 2559
    // pass.
    EXPECT_EQ(HEL_Data(header)->format >> 8, 2304 >> 8);
    OBJ_DestroyObjectTrace(header, VX_HERE);
    FLR_Close(file);
    size_t left = 0;
    // Each of the two prints leaves one file, the unannounced one included, so 2 are expected.
    for (auto& e : fs::directory_iterator(out)) left += e.path().extension() == ".tmp";
    EXPECT_EQ(left, 2u) << "both pages stay for the client";
}

} // namespace
