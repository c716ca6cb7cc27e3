// The program itself: the headless picture of its main window, and its command line.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app_fixture.h"

namespace rttest {
namespace {

// Runs the built program as a child process with no display and judges it from outside, by its
// exit code, the PNG it writes and the settings files it leaves. Pictures are held as packed RGB
// bytes, so pixel (x, y) starts at (y * width + x) * 3. The page-area test also builds a main
// window in this process, only to learn where the view lies, then compares that part of the
// picture with one painted by the separate host program.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Returns false with out untouched when the header can't be read. When only the pixel read fails,
// out already has its size, so its contents count only after a true result.
bool ReadPng(const std::string& path, Picture* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Must be set before PNG_IMAGE_SIZE, which derives its bytes from the format: 800x600 in RGB
    // takes 1440000.
    image.format = PNG_FORMAT_RGB;
    out->width = int32_t(image.width), out->height = int32_t(image.height);
    out->rgb.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The trailing space lets the program's path follow directly. Tests using this prefix share one
// settings folder.
std::string Env() {
    return "XDG_CONFIG_HOME='" + AppEnvironment::dir + "/config' DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= ";
}

TEST(Program, WritesItsWindowAndRefusesBadOptions) {
    const std::string file = Copy("scan.tif", "prog/scan.tif");
    const std::string png = AppEnvironment::dir + "/prog/main.png";
    ASSERT_EQ(Sh(Env() + RT_PROGRAM " --png '" + png + "' --size 800x600 '" + file + "' 2>/dev/null"), 0);
    Picture p;
    ASSERT_TRUE(ReadPng(png, &p));
    EXPECT_EQ(p.width, 800);
    EXPECT_EQ(p.height, 600);
    EXPECT_NE(Sh(Env() + RT_PROGRAM " --png x.png --size 10x10 2>/dev/null"), 0);
    EXPECT_NE(Sh(Env() + RT_PROGRAM " --bogus 2>/dev/null"), 0);
    EXPECT_NE(Sh(Env() + RT_PROGRAM " a.tif b.tif 2>/dev/null"), 0);
}

TEST(Program, ThePageAreaIsTheEnginesOwnPaint) {
    const std::string file = Copy("one.tif", "area/one.tif");
    const std::string png = AppEnvironment::dir + "/area/main.png";
    ASSERT_EQ(Sh(Env() + RT_PROGRAM " --png '" + png + "' --size 1024x768 '" + file + "' 2>/dev/null"), 0);
    Picture main;
    ASSERT_TRUE(ReadPng(png, &main));
    // The view's page area: below the cool bar, above the status bar (the layout's rule),
    // beside the scroll bars the view shows once it holds a page; the same start here.
    rt::StartOptions o;
    o.commandLine = file;
    o.width = 1024, o.height = 768;
    os::window::Rect v{};
    {
        rt::MainWindow w(o);
        w.SizeControls(10);
        v = w.ViewRect();
    }
    // An empty rectangle would let the later comparisons pass with no pixels compared.
    ASSERT_GT(v.right - v.left, 100);
    Picture area;
    area.width = v.right - v.left, area.height = v.bottom - v.top;
    // The row stride is the 1024 given to --size, and v.right is exclusive, so each row adds
    // area.width * 3 bytes.
    for (int32_t y = v.top; y < v.bottom; ++y)
        area.rgb.insert(area.rgb.end(), main.rgb.begin() + (size_t(y) * 1024 + size_t(v.left)) * 3,
                        main.rgb.begin() + (size_t(y) * 1024 + size_t(v.right)) * 3);
    size_t black = 0;
    for (size_t i = 0; i + 2 < area.rgb.size(); i += 3) black += area.rgb[i] == 0 && area.rgb[i + 1] == 0 && area.rgb[i + 2] == 0;
    // At most nine tenths may be black: of 1000 pixels, 900 pass and 901 fail.
    ASSERT_LE(black * 10, area.rgb.size() / 3 * 9) << "the view left its surface unpainted";
    const std::string engine = AppEnvironment::dir + "/area/engine.png";
    ASSERT_EQ(Sh(Env() + VX_ENGINE_DIR "/vxhost --png '" + engine + "' --size " + std::to_string(area.width) + "x" +
                 std::to_string(area.height) + " -- '" + file + "' 2>/dev/null"),
              0);
    Picture ref;
    ASSERT_TRUE(ReadPng(engine, &ref));
    // Equal sizes make both buffers the same length, so one index names the same pixel in both.
    ASSERT_EQ(ref.width, area.width);
    ASSERT_EQ(ref.height, area.height);
    size_t differ = 0;
    for (size_t i = 0; i < ref.rgb.size() && i < area.rgb.size(); i += 3)
        differ += ref.rgb[i] != area.rgb[i] || ref.rgb[i + 1] != area.rgb[i + 1] || ref.rgb[i + 2] != area.rgb[i + 2];
    EXPECT_EQ(differ, 0u) << differ << " of " << ref.rgb.size() / 3 << " pixels differ from the host's paint";
}

// A start and exit that change nothing leave the user's settings as they were: no file of
// them rewritten (each rewrite costs the start a sync), none added.
TEST(Program, AStartAndExitWithNoChangesLeaveTheSettingsAlone) {
    const std::string file = Copy("scan.tif", "quiet/scan.tif");
    const std::string config = AppEnvironment::dir + "/quiet/config";
    std::filesystem::create_directories(config);
    const std::string run = "XDG_CONFIG_HOME='" + config + "' DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= " RT_PROGRAM
                            " --png '" + AppEnvironment::dir + "/quiet/main.png' --size 800x600 -- '" + file +
                            "' 2>/dev/null";
    ASSERT_EQ(Sh(run), 0);   // the first start makes them
    // The inode shows a file replaced by a new one even when the bytes are equal.
    struct Seen {
        std::string bytes;
        ino_t inode;
    };
    // Records every file, then backdates it, so this must run between the two starts.
    auto look = [&] {
        std::map<std::string, Seen> seen;
        for (const auto& e : std::filesystem::recursive_directory_iterator(config)) {
            if (!e.is_regular_file()) continue;
            struct stat st{};
            EXPECT_EQ(stat(e.path().c_str(), &st), 0);
            seen[e.path().string()] = {Bytes(e.path().string()), st.st_ino};
            // Access and modification times go far into the past, so a later write shows even if
            // it puts back the same bytes in place.
            const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
            utimensat(AT_FDCWD, e.path().c_str(), old, 0);
        }
        return seen;
    };
    const auto before = look();
    ASSERT_FALSE(before.empty()) << "the first start wrote no settings";
    ASSERT_EQ(Sh(run), 0);
    // Walks the folder afresh instead of calling look again, which would reset the times checked
    // below.
    for (const auto& e : std::filesystem::recursive_directory_iterator(config)) {
        if (!e.is_regular_file()) continue;
        const auto it = before.find(e.path().string());
        ASSERT_NE(it, before.end()) << e.path() << " is new";
        struct stat st{};
        ASSERT_EQ(stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(Bytes(e.path().string()), it->second.bytes) << e.path();
        EXPECT_EQ(st.st_ino, it->second.inode) << e.path() << " was replaced";
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << e.path() << " was written";
    }
}

} // namespace
} // namespace rttest
