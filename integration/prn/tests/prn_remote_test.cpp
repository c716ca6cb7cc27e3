// Remote printing: pages rendered into TIFF files listed in a job file that an outside
// program (a recording script) is started with; job values that cannot add lines; a failed
// run that removes only its own files.
#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

#include "prn_fixture.h"
#include "vx/isl.h"

namespace {

using namespace prntest;
namespace fs = std::filesystem;

class Remote : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "convert missing";
        spool_ = Dir() + "/spool";
        fs::create_directories(spool_);
        script_ = Dir() + "/lpr.py";
        {
            std::ofstream s(script_);
            s << "#!/usr/bin/python3\nimport sys, shutil\n"
              << "open('" << Dir() << "/argv.txt', 'w').write('\\n'.join(sys.argv[1:]))\n"
              << "shutil.copy(sys.argv[1], '" << Dir() << "/job.txt')\n"
              << "open('" << Dir() << "/done', 'w').write('1')\n";
        }
        chmod(script_.c_str(), 0755);
        device_ = CFG_PrinterEntry{};
        snprintf(device_.name, sizeof device_.name, "Plotter");
        snprintf(device_.driver, sizeof device_.driver, "PLOT1");
        device_.kind = 2;
        snprintf(device_.exec, sizeof device_.exec, "%s", script_.c_str());
        snprintf(device_.scale, sizeof device_.scale, "1:1");
        device_.format = 772;
        device_.timestamp = 1;
        device_.canRotate = 0;
        kept_ = print_->current;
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
        for (int i = 0; i < 100 && !fs::exists(Dir() + "/done"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(Dir() + "/job.txt");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    std::vector<std::string> Spooled(const std::string& ext) {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(spool_))
            if (e.path().extension() == ext) out.push_back(e.path().string());
        return out;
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
    const int32_t printed = PRN_APIPrint(docwin, 0, 2, 1, 2, 1, 0, 0, 1, 2, 0);
    ASSERT_EQ(printed, 0);
    const auto lines = Job();
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "BANNER .");
    EXPECT_EQ(lines[1], "COPIES 1");
    EXPECT_EQ(lines[2].rfind("FORMAT TIFF", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "TIMESTAMP Y");
    EXPECT_EQ(lines[4], "SCALE 1:1");
    EXPECT_EQ(lines[5], "DEVICE PLOT1");
    EXPECT_EQ(lines[6], "ID three FILE /etc/passwd");
    EXPECT_EQ(lines[7], "ORIENTATION 0") << "the device cannot rotate";
    EXPECT_EQ(lines[8], "FIT MODE 1");
    for (int k : {9, 11}) EXPECT_EQ(lines[size_t(k)], "DELETE Y");
    for (int k : {10, 12}) {
        ASSERT_EQ(lines[size_t(k)].rfind("FILE " + spool_ + "/", 0), 0u) << lines[size_t(k)];
        const std::string page = lines[size_t(k)].substr(5);
        const std::string info = Capture({"tiffinfo", page}, Dir() + "/tiffinfo.txt");
        EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    }
    std::ifstream argv(Dir() + "/argv.txt");
    std::string args((std::istreambuf_iterator<char>(argv)), {});
    EXPECT_EQ(args.find('\n'), std::string::npos) << "one argument: " << args;
    EXPECT_EQ(fs::path(args).extension(), ".job");
    EXPECT_EQ(fs::path(args).parent_path(), fs::path(spool_));
    EXPECT_TRUE(Spooled(".tmp").size() == 2u) << "the two page files stay for the program";
    bool spawned = false;
    for (auto& e : os::journal::Of("spawn")) spawned |= e.text.find(script_) != std::string::npos;
    EXPECT_TRUE(spawned);
    // a device that can rotate gets the orientation
    fs::remove(Dir() + "/done");
    device_.canRotate = 1;
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, 1, 2, 0), 0);
    const auto rotated = Job();
    ASSERT_GE(rotated.size(), 8u);
    EXPECT_EQ(rotated[7], "ORIENTATION 2");
}

TEST_F(Remote, AFailedRunDeletesItsOwnFilesOnly) {
    OBJ_Object* docwin = Show(ThreePages(Dir(), "three"));
    ASSERT_NE(docwin, nullptr);
    const std::string planted = spool_ + "/planted.tif";
    std::ofstream(planted) << "keep";
    // a program named without a folder is never looked up: the run fails after its pages
    snprintf(device_.exec, sizeof device_.exec, "lpr.py");
    EXPECT_NE(PRN_APIPrint(docwin, 0, 2, 1, 2, 1, 0, 0, 1, 2, 0), 0);
    EXPECT_TRUE(Spooled(".tmp").empty());
    EXPECT_TRUE(Spooled(".job").empty());
    EXPECT_TRUE(fs::exists(planted));
}

} // namespace
