// The program on a display (Xvfb, xdotool, ImageMagick's import): the main window shows
// what the headless run writes for the same size; Ctrl+O with a path typed into the file
// dialog opens it, Ctrl+S saves and "E&xit" ends the program with status 0. A scan of
// Debian's golang-golang-x-image-dev, turned and specked, is deskewed and despeckled from
// the Enhance menu by its keys, given a line drawn by typed "li" and a drag and approved,
// printed by Ctrl+P and Enter on the page-file printer, saved, closed and opened again from
// the recent files.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "app_fixture.h"
#include "process_release.h"
#include "display_support.h"
#include "xvfb.h"

namespace rttest {
namespace {

TEST(Display, OpenSaveAndExitOnARealDisplay) {
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/compare"})
        if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    const std::string sample = Copy("scan.tif", "display/sample.tif");
    const std::string other = Copy("one.tif", "display/other.tif");
    const std::string d = AppEnvironment::dir + "/display";
    const std::string headless = d + "/headless.png";
    ASSERT_EQ(Sh("XDG_CONFIG_HOME='" + d + "/cfg1' DISPLAY= " RT_PROGRAM " --png '" + headless + "' --size 800x600 '" + sample +
                 "' 2>/dev/null"),
              0);
    const pid_t pid = SpawnOn(x.Display(), {RT_PROGRAM, "--size", "800x600", sample}, d + "/cfg2", d + "/err.txt");
    const std::string id = xvfb::FindWindow(x.Display(), "Raster Tovane - sample.tif", 20000);
    ASSERT_FALSE(id.empty());
    // The first frame may still be on its way: look until it matches or time is up.
    std::string ae;
    for (int i = 0; i < 50; ++i) {
        if (xvfb::Exec(x.Display(), {"import", "-window", id, d + "/shot.png"}) == 0) {
            ae = ShOut("compare -metric AE '" + d + "/shot.png' '" + headless + "' null: 2>&1");
            if (ae == "0") break;
        }
        usleep(100 * 1000);
    }
    EXPECT_EQ(ae, "0") << "the window differs from the headless picture";
    auto xdo = [&](std::vector<std::string> args) { return xvfb::Xdo(x.Display(), std::move(args)); };
    xdo({"windowfocus", "--sync", id});
    xdo({"key", "ctrl+o"});
    const std::string dialog = xvfb::FindWindow(x.Display(), "Open Document", 10000);
    ASSERT_FALSE(dialog.empty());
    xdo({"windowfocus", "--sync", dialog});
    xdo({"type", "--delay", "5", other});
    xdo({"key", "Return"});
    const std::string opened = xvfb::FindWindow(x.Display(), "Raster Tovane - other.tif", 10000);
    ASSERT_FALSE(opened.empty());
    const auto stamp = fs::last_write_time(other);
    xdo({"windowfocus", "--sync", opened});
    xdo({"key", "ctrl+s"});
    for (int i = 0; i < 100 && fs::last_write_time(other) == stamp; ++i) usleep(50 * 1000);
    EXPECT_NE(fs::last_write_time(other), stamp) << "Ctrl+S wrote nothing";
    EXPECT_EQ(Sh("tiffinfo -D '" + other + "' >/dev/null 2>&1"), 0);
    // "E&xit" from the File menu by its keys.
    xdo({"key", "alt+f"});
    usleep(200 * 1000);
    xdo({"key", "x"});
    EXPECT_EQ(WaitFor(pid, 10000), 0) << ShOut("cat '" + d + "/err.txt'");
}

// Red pixels of a picture's rectangle (the markup's default pen), by ImageMagick.
long RedPixels(const std::string& image, const std::string& crop = "") {
    const std::string c = crop.empty() ? "" : " -crop " + crop + " +repage";
    return atol(ShOut("convert '" + image + "'" + c + " -fx '(r>0.6&&g<0.4&&b<0.4)?1:0' -format '%[fx:mean*w*h]' info: 2>/dev/null").c_str());
}

// Typed "li" and a space start the line tool; the press and release that follow draw the
// line between them, not the zoom window's band.
TEST(Display, ATypedLineIsDrawnWhereTheMouseWas) {
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/convert"})
        if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    const std::string d = AppEnvironment::dir + "/line";
    fs::create_directories(d);
    const std::string file = d + "/blank.tif";
    ASSERT_EQ(Sh("convert -size 850x1100 xc:white -monochrome -units PixelsPerInch -density 100 -compress Group4 '" + file + "'"), 0);
    const pid_t pid = SpawnOn(x.Display(), {RT_PROGRAM, "--size", "800x600", file}, d + "/cfg", d + "/err.txt");
    const std::string id = xvfb::FindWindow(x.Display(), "Raster Tovane - blank.tif", 20000);
    ASSERT_FALSE(id.empty()) << ShOut("cat '" + d + "/err.txt'");
    auto xdo = [&](std::vector<std::string> args) { return xvfb::Xdo(x.Display(), std::move(args)); };
    const std::string shot = d + "/shot.png";
    // The first frame settles before anything is typed.
    std::string last;
    for (int i = 0; i < 50; ++i) {
        if (xvfb::Exec(x.Display(), {"import", "-window", id, shot}) == 0) {
            const std::string sum = ShOut("md5sum < '" + shot + "'");
            if (sum == last) break;
            last = sum;
        }
        usleep(100 * 1000);
    }
    EXPECT_EQ(RedPixels(shot), 0);
    xdo({"windowfocus", "--sync", id});
    xdo({"type", "--delay", "50", "li"});
    xdo({"key", "space"});
    usleep(300 * 1000);
    // A horizontal drag in the middle of the page, from (300, 300) to (500, 300).
    xdo({"mousemove", "--window", id, "300", "300", "mousedown", "1"});
    for (int i = 1; i <= 4; ++i) xdo({"mousemove", "--window", id, std::to_string(300 + 50 * i), "300"});
    xdo({"mouseup", "1"});
    long along = 0, elsewhere = 0;
    for (int i = 0; i < 50; ++i) {
        usleep(100 * 1000);
        if (xvfb::Exec(x.Display(), {"import", "-window", id, shot}) != 0) continue;
        along = RedPixels(shot, "220x9+290+296");
        elsewhere = RedPixels(shot) - along;
        if (along >= 150) break;
    }
    EXPECT_GE(along, 150) << "the line runs from the press to the release";
    EXPECT_EQ(elsewhere, 0) << "and nowhere else";
    WaitFor(pid, 0);
}

// The page-file printer of "printers.ini" in a settings folder, the default, writing PDF.
void PagePdfPrinter(const std::string& config) {
    std::ofstream(config + "/windows/printers.ini") << "[Page PDF]\nDriver=pdfdrv\nPort=FILE:\nDefault=1\nResolution=100\n"
                                                       "Margins=0,0,0,0\nColor=0\nOutput=PDF\nPapers=1,Letter,2159,2794\n"
                                                       "PaperSize=1\n";
}

// Ctrl+P's print sheet shows the whole of its button row: Close and Print left of Cancel,
// not covered by the scale box above them.
TEST(Display, ThePrintSheetShowsCloseAndPrintLeftOfCancel) {
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/convert"})
        if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
    const std::string d = AppEnvironment::dir + "/printsheet";
    fs::create_directories(d + "/cfg/windows");
    const std::string file = d + "/blank.tif";
    ASSERT_EQ(Sh("convert -size 850x1100 xc:white -monochrome -units PixelsPerInch -density 100 -compress Group4 '" + file + "'"), 0);
    PagePdfPrinter(d + "/cfg");
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    const pid_t pid = SpawnOn(x.Display(), {RT_PROGRAM, "--size", "1000x800", file}, d + "/cfg", d + "/err.txt");
    const std::string id = xvfb::FindWindow(x.Display(), "Raster Tovane - blank.tif", 20000);
    ASSERT_FALSE(id.empty()) << ShOut("cat '" + d + "/err.txt'");
    auto xdo = [&](std::vector<std::string> args) { return xvfb::Xdo(x.Display(), std::move(args)); };
    // Pixels of the picture's crop darker than 20% and lighter than 95%: a button's text and
    // edges give both, a plain face neither, an unpainted one only the dark.
    auto count = [&](const std::string& image, const std::string& crop, const char* test) {
        return atol(ShOut("convert '" + image + "' -crop " + crop + " +repage -colorspace gray -fx '" + test +
                          "?1:0' -format '%[fx:mean*w*h]' info: 2>/dev/null").c_str());
    };
    const std::string shot = d + "/sheet.png";
    long dark = 0, light = 0;
    std::string sheet;
    // The display may map the sheet before its first paint: it is opened again.
    for (int attempt = 0; attempt < 3 && (dark < 40 || light < 40); ++attempt) {
        if (!sheet.empty()) {
            xdo({"windowfocus", "--sync", sheet});
            xdo({"key", "Escape"});
            usleep(500 * 1000);
        }
        xdo({"windowfocus", "--sync", id});
        xdo({"key", "ctrl+p"});
        sheet = xvfb::FindWindow(x.Display(), "Print", 10000);
        if (sheet.empty()) continue;
        for (int t = 0; t < 20 && (dark < 40 || light < 40); ++t) {
            usleep(250 * 1000);
            if (xvfb::Exec(x.Display(), {"import", "-window", sheet, shot}) != 0) continue;
            const std::string size = ShOut("identify -format '%w %h' '" + shot + "'");
            const int w = atoi(size.c_str()), h = atoi(size.substr(size.find(' ') + 1).c_str());
            if (w < 200 || h < 100) continue;
            // The row's left part, up to where Cancel begins.
            const std::string row = std::to_string(w * 6 / 10) + "x36+0+" + std::to_string(h - 36);
            dark = count(shot, row, "u<0.2");
            light = count(shot, row, "u>0.95");
        }
    }
    EXPECT_GE(dark, 40) << "no button text left of Cancel";
    EXPECT_GE(light, 40) << "no button edges left of Cancel";
    WaitFor(pid, 0);
}

// Small ink specks of a one-bit page, by ImageMagick's connected components.
int Specks(const std::string& image, int below) {
    const std::string out = ShOut("convert '" + image + "' -threshold 50% -define connected-components:verbose=true "
                                  "-connected-components 8 null: 2>/dev/null");
    int n = 0;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("gray(0)") == std::string::npos) continue;
        std::istringstream f(line);
        std::string id, box, centre;
        long area = 0;
        if (f >> id >> box >> centre >> area && area < below) ++n;
    }
    return n;
}

double Skew(const std::string& image) {
    return atof(ShOut("convert '" + image + "' -threshold 50% -deskew 40% -format '%[deskew:angle]' info: 2>/dev/null").c_str());
}

// A start after a killed run opens its file. "Save Changes?" on a display waits for the
// user: after Despeckle (Enter on its dialog)
// File > Open shows the box and the file stays as it was until Yes; after another one Exit
// asks again and No leaves the file. Escape on Despeckle changes nothing, so Exit then asks
// nothing; the About box closes on Enter.
TEST(Display, TheSaveChangesBoxWaitsForTheUser) {
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/convert"})
        if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    const std::string d = AppEnvironment::dir + "/savebox";
    fs::create_directories(d);
    const std::string file = d + "/specks.tif";
    ASSERT_EQ(Sh("convert -size 850x1100 xc:white -fill black -draw 'rectangle 100,100 400,130' -draw 'rectangle 300,500 301,501' "
                 "-draw 'rectangle 600,700 601,701' -monochrome -units PixelsPerInch -density 100 -compress Group4 '" + file + "'"),
              0);
    auto sum = [&] { return ShOut("md5sum < '" + file + "'"); };
    const std::string original = sum();
    ASSERT_EQ(Specks(file, 30), 2);
    auto xdo = [&](std::vector<std::string> args) { return xvfb::Xdo(x.Display(), std::move(args)); };
    auto keys = [&](std::initializer_list<const char*> list) {
        for (const char* k : list) xdo({"key", k}), usleep(300 * 1000);
    };
    // The runs keep their runtime folder in a temporary folder of this test's.
    const char* oldXdg = getenv("XDG_RUNTIME_DIR");
    const std::string keptXdg = oldXdg ? oldXdg : "";
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", (d + "/tmp").c_str(), 1);
    fs::create_directories(d + "/tmp");
    struct Restore {
        std::string xdg;
        bool had;
        ~Restore() {
            unsetenv("TMPDIR");
            if (had) setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
        }
    } restore{keptXdg, oldXdg != nullptr};
    // A run ended by kill -9; what such a run leaves in the runtime folder (a socket's name
    // and a window's record of a process that is gone) goes at the next start, which opens
    // its file.
    pid_t pid = SpawnOn(x.Display(), {RT_PROGRAM, "--size", "800x600", file}, d + "/cfg", d + "/err.txt");
    ASSERT_FALSE(xvfb::FindWindow(x.Display(), "Raster Tovane - specks.tif", 20000).empty()) << ShOut("cat '" + d + "/err.txt'");
    WaitFor(pid, 0);
    const std::string runtime = d + "/tmp/rastertovane-" + std::to_string(geteuid());
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string left[] = {runtime + "/ipc-" + std::to_string(pid), runtime + "/win-50000001"};
    std::ofstream(left[0]).close();
    std::ofstream(left[1]) << pid << "\nVexilor:Frame\nVexilor\n";
    for (const std::string& f : left) fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write);
    pid = SpawnOn(x.Display(), {RT_PROGRAM, "--size", "800x600", file}, d + "/cfg", d + "/err.txt");
    std::string id = xvfb::FindWindow(x.Display(), "Raster Tovane - specks.tif", 20000);
    ASSERT_FALSE(id.empty()) << ShOut("cat '" + d + "/err.txt'");
    for (const std::string& f : left) EXPECT_FALSE(fs::exists(f)) << f << " was left";
    // Enhance > Despeckle, its dialog's Enter (or Escape).
    auto despeckle = [&](const char* answer) {
        xdo({"windowfocus", "--sync", id});
        keys({"alt+n", "s"});
        usleep(1200 * 1000);
        keys({answer});
        usleep(800 * 1000);
    };
    despeckle("Return");
    xdo({"windowfocus", "--sync", id});
    keys({"ctrl+o"});
    std::string box = xvfb::FindWindow(x.Display(), "Image Saver", 10000);
    ASSERT_FALSE(box.empty()) << "no Save Changes box";
    usleep(1000 * 1000);
    EXPECT_EQ(sum(), original) << "the file changed before the box was answered";
    xdo({"windowfocus", "--sync", box});
    keys({"Return"});   // Yes, the default
    for (int i = 0; i < 100 && sum() == original; ++i) usleep(50 * 1000);
    EXPECT_EQ(Specks(file, 30), 0) << "Yes saved the despeckled page";
    const std::string saved = sum();
    // The close is done; the open dialog follows: the page again.
    const std::string dialog = xvfb::FindWindow(x.Display(), "Open Document", 10000);
    ASSERT_FALSE(dialog.empty());
    xdo({"windowfocus", "--sync", dialog});
    xdo({"type", "--delay", "5", file});
    keys({"Return"});
    id = xvfb::FindWindow(x.Display(), "Raster Tovane - specks.tif", 10000);
    ASSERT_FALSE(id.empty());
    // Turned (F9), then Exit: asked again; Tab to No and Enter leave the file.
    xdo({"windowfocus", "--sync", id});
    keys({"F9"});
    usleep(500 * 1000);
    xdo({"windowfocus", "--sync", id});
    keys({"alt+f", "x"});
    box = xvfb::FindWindow(x.Display(), "Image Saver", 10000);
    ASSERT_FALSE(box.empty()) << "Exit did not ask";
    xdo({"windowfocus", "--sync", box});
    keys({"Tab", "Return"});
    EXPECT_EQ(WaitFor(pid, 10000), 0) << ShOut("cat '" + d + "/err.txt'");
    EXPECT_EQ(sum(), saved) << "No wrote the file";
    // Escape on Despeckle: nothing to save, Exit asks nothing.
    pid = SpawnOn(x.Display(), {RT_PROGRAM, "--size", "800x600", file}, d + "/cfg", d + "/err.txt");
    id = xvfb::FindWindow(x.Display(), "Raster Tovane - specks.tif", 20000);
    ASSERT_FALSE(id.empty());
    despeckle("Escape");
    // About, and Enter closes it.
    xdo({"windowfocus", "--sync", id});
    keys({"alt+h", "a"});
    const std::string about = xvfb::FindWindow(x.Display(), "About Raster Tovane", 10000);
    EXPECT_FALSE(about.empty());
    xdo({"windowfocus", "--sync", about});
    keys({"Return"});
    std::string still;
    xvfb::Exec(x.Display(), {"xdotool", "search", "--onlyvisible", "--name", "^About Raster Tovane$"}, &still);
    EXPECT_EQ(still, "") << "Enter left the About box";
    xdo({"windowfocus", "--sync", id});
    keys({"alt+f", "x"});
    EXPECT_EQ(xvfb::FindWindow(x.Display(), "Image Saver", 1500), "") << "Exit asked after an Escape";
    EXPECT_EQ(WaitFor(pid, 10000), 0) << ShOut("cat '" + d + "/err.txt'");
    EXPECT_EQ(sum(), saved);
}

TEST(Display, AScanDeskewedDespeckledAndPrintedOnARealDisplay) {
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/convert", "/usr/bin/qpdf", "/usr/bin/pdftoppm"})
        if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
    const std::string d = AppEnvironment::dir + "/gopher";
    fs::create_directories(d + "/cfg/windows");
    if (Sh("cd '" + d + "' && apt-get download golang-golang-x-image-dev >/dev/null 2>&1 && dpkg -x golang-golang-x-image-dev_*.deb x") != 0)
        GTEST_SKIP() << "golang-golang-x-image-dev could not be fetched";
    const std::string gopher = d + "/x/usr/share/gocode/src/golang.org/x/image/testdata/bw-gopher_ccittGroup4.tiff";
    ASSERT_TRUE(fs::exists(gopher));
    // Enlarged 8 times onto a letter page at 300 dpi, turned 3 degrees, 300 specks of 2 x 2
    // away from the drawing.
    std::string specks;
    uint32_t seed = 7;
    auto next = [&](uint32_t n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
    for (int k = 0; k < 300;) {
        const uint32_t x = 100 + next(2350), y = 100 + next(3100);
        if (x > 600 && x < 1950 && y > 1250 && y < 2050) continue;
        specks += " -draw 'rectangle " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(x + 1) + "," +
                  std::to_string(y + 1) + "'";
        ++k;
    }
    const std::string scan = d + "/scan.tif";
    ASSERT_EQ(Sh("convert '" + gopher + "' -scale 800% -background white -gravity center -extent 2550x3300 -rotate 3 "
                 "-gravity center -extent 2550x3300 +repage -fill black" + specks +
                 " -monochrome -units PixelsPerInch -density 300 '" + d + "/raw.tif' && tiffcp -c g4 '" + d + "/raw.tif' '" +
                 scan + "'"),
              0);
    PagePdfPrinter(d + "/cfg");
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    const pid_t pid = SpawnOn(x.Display(), {RT_PROGRAM, "--size", "1000x800", gopher}, d + "/cfg", d + "/err.txt");
    auto xdo = [&](std::vector<std::string> args) { return xvfb::Xdo(x.Display(), std::move(args)); };
    // The package's file opens as it is.
    const std::string first = xvfb::FindWindow(x.Display(), "Raster Tovane - bw-gopher_ccittGroup4.tiff", 20000);
    ASSERT_FALSE(first.empty());
    xdo({"windowfocus", "--sync", first});
    xdo({"key", "ctrl+o"});
    const std::string dialog = xvfb::FindWindow(x.Display(), "Open Document", 20000);
    ASSERT_FALSE(dialog.empty()) << "Ctrl+O showed no open dialog";
    xdo({"windowfocus", "--sync", dialog});
    xdo({"type", "--delay", "5", scan});
    xdo({"key", "Return"});
    const std::string id = xvfb::FindWindow(x.Display(), "Raster Tovane - scan.tif", 30000);
    ASSERT_FALSE(id.empty()) << "the open dialog did not open the typed name";
    // A loaded machine answers late: each step waits for what it shows, not for a time.
    auto gone = [&](const std::string& name, int ms) {
        for (int t = 0; t < ms; t += 200) {
            if (xvfb::FindWindow(x.Display(), name, 0).empty()) return true;
            usleep(200 * 1000);
        }
        return false;
    };
    EXPECT_TRUE(gone("Open Document", 10000)) << "the open dialog stayed";
    // Enhance > Auto Deskew, right after the open dialog: the window, once the scan shows
    // still, changes, and the menu has left the screen (it stays up, unpainted over, while
    // the command runs).
    const std::string skewed = d + "/skewed.png", now = d + "/now.png";
    bool still = false;
    for (int t = 0; t < 30000 && !still; t += 500) {
        ASSERT_EQ(xvfb::Exec(x.Display(), {"import", "-window", id, skewed}), 0);
        usleep(500 * 1000);
        still = xvfb::Exec(x.Display(), {"import", "-window", id, now}) == 0 &&
                ShOut("compare -metric AE '" + skewed + "' '" + now + "' null: 2>&1") == "0";
    }
    xdo({"windowfocus", "--sync", id});
    for (const char* key : {"alt+n", "d"}) xdo({"key", key}), usleep(300 * 1000);
    auto popupShown = [&] {
        for (const std::string& w : xvfb::MappedTopWindows(x.Display()))
            if (xvfb::WindowGeometry(x.Display(), w).overrideRedirect) return true;
        return false;
    };
    bool turned = false;
    for (int t = 0; t < 60000 && !turned; t += 200) {
        usleep(200 * 1000);
        turned = !popupShown() && xvfb::Exec(x.Display(), {"import", "-window", id, now}) == 0 &&
                 ShOut("compare -metric AE '" + skewed + "' '" + now + "' null: 2>&1") != "0";
    }
    EXPECT_TRUE(turned) << "Auto Deskew changed nothing in the window";
    usleep(500 * 1000);
    // Enhance > Despeckle and its dialog's OK.
    xdo({"windowfocus", "--sync", id});
    for (const char* key : {"alt+n", "s"}) xdo({"key", key}), usleep(300 * 1000);
    const std::string cleaner = xvfb::FindWindow(x.Display(), "Despeckle", 30000);
    EXPECT_FALSE(cleaner.empty()) << "no Despeckle dialog";
    usleep(500 * 1000);
    if (!cleaner.empty()) xdo({"windowfocus", "--sync", cleaner});
    xdo({"key", "Return"});
    EXPECT_TRUE(gone("Despeckle", 20000)) << "the Despeckle dialog stayed";
    usleep(1000 * 1000);
    // A line by typed "li", a space and a drag across the paper above the drawing; typed
    // "ap" and Enter approve it into the page.
    const std::string bare = d + "/bare.png";
    xdo({"windowfocus", "--sync", id});
    ASSERT_EQ(xvfb::Exec(x.Display(), {"import", "-window", id, bare}), 0);
    xdo({"type", "--delay", "50", "li"});
    xdo({"key", "space"});
    usleep(300 * 1000);
    xdo({"mousemove", "--window", id, "400", "160", "mousedown", "1"});
    for (int i = 1; i <= 4; ++i) xdo({"mousemove", "--window", id, std::to_string(400 + 50 * i), "160"});
    xdo({"mouseup", "1"});
    usleep(500 * 1000);
    xdo({"type", "--delay", "50", "ap"});
    xdo({"key", "Return"});
    usleep(1500 * 1000);
    // Ctrl+P: the print sheet on the printer of "printers.ini", and Enter.
    xdo({"windowfocus", "--sync", id});
    xdo({"key", "ctrl+p"});
    std::string sheet;
    for (int t = 0; t < 20000 && sheet.empty(); t += 200) {
        std::string shown;
        xvfb::Exec(x.Display(), {"xdotool", "search", "--onlyvisible", "--name", "."}, &shown);
        std::istringstream in(shown);
        for (std::string w; sheet.empty() && std::getline(in, w);)
            if (w != id) sheet = w;
        if (sheet.empty()) usleep(200 * 1000);
    }
    EXPECT_FALSE(sheet.empty()) << "Ctrl+P showed no print sheet";
    if (!sheet.empty()) xdo({"windowfocus", "--sync", sheet});
    xdo({"key", "Return"});
    const std::string pdf = d + "/cfg/spool/job1.pdf";
    for (int i = 0; i < 300 && !fs::exists(pdf); ++i) usleep(100 * 1000);
    usleep(500 * 1000);
    // Ctrl+S writes the cleaned page; the window then shows what the headless program shows
    // for the saved file (the view's area: the status texts tell the session's history).
    const auto stamp = fs::last_write_time(scan);
    xdo({"windowfocus", "--sync", id});
    xdo({"key", "ctrl+s"});
    for (int i = 0; i < 400 && fs::last_write_time(scan) == stamp; ++i) usleep(50 * 1000);
    EXPECT_NE(fs::last_write_time(scan), stamp) << "Ctrl+S wrote nothing";
    usleep(300 * 1000);
    const std::string headless = d + "/headless.png", shot = d + "/final.png";
    // The display may give the window less than was asked: the headless picture takes its size.
    ASSERT_EQ(xvfb::Exec(x.Display(), {"import", "-window", id, shot}), 0);
    const std::string size = ShOut("identify -format '%wx%h' '" + shot + "'");
    ASSERT_EQ(Sh("XDG_CONFIG_HOME='" + d + "/cfg2' DISPLAY= " RT_PROGRAM " --png '" + headless + "' --size " + size + " '" + scan +
                 "' 2>/dev/null"),
              0);
    // The view's area: below the bars, above the status bar.
    const int height = atoi(size.substr(size.find('x') + 1).c_str());
    const std::string view = size.substr(0, size.find('x')) + "x" + std::to_string(height - 52 - 40) + "+0+52";
    auto viewDiffers = [&] {
        if (xvfb::Exec(x.Display(), {"import", "-window", id, shot}) != 0) return std::string("no shot");
        return ShOut("convert '" + shot + "' -crop " + view + " +repage '" + d + "/a.png' && convert '" + headless + "' -crop " +
                     view + " +repage '" + d + "/b.png' && compare -metric AE '" + d + "/a.png' '" + d + "/b.png' null: 2>&1");
    };
    // "&Close" empties the view; the recent files' one entry (the file opened by the dialog;
    // the command line's is not listed), last but one in the menu (Up reaches Exit first, the
    // next Up passes the separator), opens the saved page again.
    xdo({"key", "alt+f"});
    usleep(300 * 1000);
    xdo({"key", "c"});
    std::string closed;
    for (int i = 0; i < 100 && (closed = viewDiffers()) == "0"; ++i) usleep(100 * 1000);
    EXPECT_NE(closed, "0") << "the document closed";
    xdo({"key", "alt+f"});
    usleep(300 * 1000);
    for (const char* key : {"Up", "Up", "Return"}) xdo({"key", key}), usleep(200 * 1000);
    std::string ae;
    for (int i = 0; i < 100 && (ae = viewDiffers()) != "0"; ++i) usleep(100 * 1000);
    EXPECT_EQ(ae, "0") << "the final window differs from the headless picture of the saved file";
    // The saved page, shown again, has the line where the mouse drew it, on paper that was bare.
    auto darkIn = [&](const std::string& image) {
        return atol(ShOut("convert '" + image + "' -crop 220x9+390+156 +repage -colorspace gray -threshold 75% -negate "
                          "-format '%[fx:mean*w*h]' info: 2>/dev/null").c_str());
    };
    EXPECT_EQ(darkIn(bare), 0);
    EXPECT_GE(darkIn(shot), 150) << "the approved line is in the saved page";
    // The program is ended here (its way out is the first test).
    WaitFor(pid, 0);
    EXPECT_EQ(Specks(scan, 30), 0) << "the saved page is clean";
    ASSERT_TRUE(fs::exists(pdf)) << ShOut("cat '" + d + "/err.txt'");
    EXPECT_EQ(Sh("qpdf --check '" + pdf + "' >/dev/null 2>&1"), 0);
    EXPECT_EQ(ShOut("pdfinfo '" + pdf + "' | grep -c '^Pages: *1$'"), "1\n");
    ASSERT_EQ(Sh("pdftoppm -r 300 -gray -singlefile '" + pdf + "' '" + d + "/printed'"), 0);
    const std::string printed = d + "/printed.pgm";
    // Straight, and no speck left; the drawing is all there. (The printer's 100 dpi read at
    // 300, where ImageMagick's measure of the skew is steady.)
    EXPECT_LE(std::abs(Skew(printed)), 0.1);
    EXPECT_EQ(Specks(printed, 30), 0);
    EXPECT_GE(atof(ShOut("convert '" + printed + "' -threshold 50% -negate -format '%[fx:mean*w*h]' info:").c_str()), 20000.0);
}

// Client programs find the program's frame in the runtime folder's directory: each test its
// own (its children inherit it), so programs of tests run side by side never answer another's
// client.
void PrivateRuntime(const std::string& dir) {
    const std::string run = dir + "/run";
    ASSERT_EQ(Sh("mkdir -p '" + run + "' && chmod 700 '" + run + "'"), 0);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
}

// A client program of the flat client library (python3's ctypes) finds the program's
// published frame on the display and is answered by its engine, by window message and COM.
TEST(Display, AClientProgramFindsTheProgramAndIsAnswered) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "python3 cannot load the sanitizers' libraries";
#endif
#endif
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    const std::string sample = Copy("one.tif", "client/sample.tif");
    const std::string d = AppEnvironment::dir + "/client";
    PrivateRuntime(d);
    const pid_t pid = SpawnOn(x.Display(), {RT_PROGRAM, "--size", "800x600", sample}, d + "/cfg", d + "/err.txt");
    ASSERT_FALSE(xvfb::FindWindow(x.Display(), "Raster Tovane - sample.tif", 20000).empty()) << ShOut("cat '" + d + "/err.txt'");
    const std::string engine = std::string(RT_PROGRAM).substr(0, std::string(RT_PROGRAM).rfind('/'));
    const std::string out = ShOut("XDG_CONFIG_HOME='" + d + "/cfg' /usr/bin/python3 -c \"import ctypes, sys\n"
                                  "osl = ctypes.CDLL(sys.argv[1] + '/VX_OS.so', mode=ctypes.RTLD_GLOBAL)\n"
                                  "osl.FindWindowA.restype = ctypes.c_uint32\n"
                                  "vn = ctypes.CDLL(sys.argv[1] + '/VNAPID32.so')\n"
                                  "frame = osl.FindWindowA(b'Vexilor:Frame', None)\n"
                                  "vn.VN_Startup(0); vn.VN_SetTransportMechanism(2); vn.VN_SetServerTransportWindow(frame)\n"
                                  "n = [ctypes.c_uint16() for i in range(3)]\n"
                                  "t = ctypes.create_string_buffer(16)\n"
                                  "r = vn.VN_GetVXVersion(*[ctypes.byref(v) for v in n], 16, t)\n"
                                  "print(frame != 0, r, n[0].value, n[1].value, n[2].value, t.value.decode())\n"
                                  "print(vn.VN_IsVexilorRunning())\n"
                                  "vn.VN_SetTransportMechanism(1)\n"
                                  "t.value = b''\n"
                                  "r = vn.VN_GetVXVersion(*[ctypes.byref(v) for v in n], 16, t)\n"
                                  "print('com', r, t.value.decode())\n"
                                  "r = vn.VN_StartVexilor(1)\n"
                                  "import os\n"
                                  "kids = open('/proc/self/task/%d/children' % os.getpid()).read().split()\n"
                                  "print('start', r, len(kids), vn.VN_LockVexilor(0))\n"
                                  "vn.VN_Shutdown()\" '" + engine + "' 2>&1");
    // Through COM too: the program's automation objects answer another process, and the
    // start finds the running program rather than starting an engine of its own.
    EXPECT_EQ(out, "True 0 7 60 158 7.60GC\n1\ncom 0 7.60GC\nstart 0 0 0\n");
    EXPECT_EQ(ShOut("f=$(grep -l '^class:{B35B5103' '" + d + "/run/rastertovane'/rot-*) && sed -n 1p $f"),
              std::to_string(pid) + "\n");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// The C client program finds the program's frame and is answered by its engine; its close
// query's answer decides whether a window it opened closes (0 keeps it, -5 lets it go).
TEST(Display, TheCClientProgramIsAnsweredAndItsCloseQueryDecides) {
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    const std::string sample = Copy("one.tif", "cclient/sample.tif");
    const std::string other = Copy("scan.tif", "cclient/other.tif");
    const std::string d = AppEnvironment::dir + "/cclient";
    PrivateRuntime(d);
    const pid_t pid = SpawnOn(x.Display(), {RT_PROGRAM, "--size", "800x600", sample}, d + "/cfg", d + "/err.txt");
    ASSERT_FALSE(xvfb::FindWindow(x.Display(), "Raster Tovane - sample.tif", 20000).empty()) << ShOut("cat '" + d + "/err.txt'");
    const std::string env = "XDG_CONFIG_HOME='" + d + "/cfg' timeout 30 ";
    const std::string handles = vxtest::Descriptors(pid);
    const std::string out = ShOut(env + RT_CLIENT_EXAMPLE " 2>&1");
    EXPECT_NE(out.find("version 7 60 158 7.60GC\n"), std::string::npos) << out;
    EXPECT_NE(out.find("versionex 10 0 8 1 \n"), std::string::npos) << out;
    const std::string closing = ShOut(env + RT_CLIENT_EXAMPLE " --closequery '" + other + "' 2>&1");
    EXPECT_NE(closing.find("closequery 1 0 1\n"), std::string::npos) << closing;
    // The program's own window is none of the client's: it stays.
    EXPECT_FALSE(xvfb::FindWindow(x.Display(), "Raster Tovane - sample.tif", 2000).empty());
    // Once it has been quiet a moment the program holds no section of the clients that ended,
    // among its mappings or its descriptors.
    std::string mapped, open;
    vxtest::WaitForRelease(pid, "VexilorClient", handles, &mapped, &open);
    const std::string proc = "/proc/" + std::to_string(pid);
    EXPECT_EQ(mapped, "0\n") << ShOut("grep VexilorClient " + proc + "/maps");
    EXPECT_EQ(open, handles) << ShOut("ls -l " + proc + "/fd");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// A client program's document window opens in the program's document area, over its own
// view, showing the page as the headless host shows it at that size; closed by the client,
// the program's own view shows again as it was.
TEST(Display, AClientProgramsDocumentOpensInTheDocumentArea) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "python3 cannot load the sanitizers' libraries";
#endif
#endif
    for (const char* tool : {"/usr/bin/import", "/usr/bin/compare"})
        if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    const std::string sample = Copy("one.tif", "clientdoc/sample.tif");
    const std::string pages = Copy("scan.tif", "clientdoc/pages.tif");
    const std::string d = AppEnvironment::dir + "/clientdoc";
    const std::string engine = std::string(RT_PROGRAM).substr(0, std::string(RT_PROGRAM).rfind('/'));
    // The document area's client part at 800 x 600: the view's place less its two bars.
    const std::string area = "776x513+0+46";
    // The client turns to the third page: the headless host shows it alone.
    const std::string third = Copy("p3.tif", "clientdoc/third.tif"), headless = d + "/headless.png";
    ASSERT_EQ(Sh("XDG_CONFIG_HOME='" + d + "/cfgh' DISPLAY= '" + engine + "/vxhost' --png '" + headless +
                 "' --size 776x513 '" + third + "' 2>/dev/null"),
              0);
    PrivateRuntime(d);
    const pid_t pid = SpawnOn(x.Display(), {RT_PROGRAM, "--size", "800x600", sample}, d + "/cfg", d + "/err.txt");
    const std::string id = xvfb::FindWindow(x.Display(), "Raster Tovane - sample.tif", 20000);
    ASSERT_FALSE(id.empty()) << ShOut("cat '" + d + "/err.txt'");
    auto shot = [&](const std::string& name) {
        const std::string full = d + "/" + name + "-full.png", out = d + "/" + name + ".png";
        if (xvfb::Exec(x.Display(), {"import", "-window", id, full}) != 0) return std::string();
        return Sh("convert '" + full + "' -crop " + area + " +repage '" + out + "'") == 0 ? out : std::string();
    };
    auto rmse = [&](const std::string& a, const std::string& b) {
        const std::string out = ShOut("compare -metric RMSE '" + a + "' '" + b + "' null: 2>&1");
        const size_t open = out.find('(');
        return open == std::string::npos ? 1.0 : atof(out.c_str() + open + 1);
    };
    // The program's own view, once it has settled.
    std::string before, ae;
    for (int i = 0; i < 50; ++i) {
        const std::string a = shot("before"), b = shot("settled");
        if (!a.empty() && !b.empty() && ShOut("compare -metric AE '" + a + "' '" + b + "' null: 2>&1") == "0") {
            before = a;
            break;
        }
        usleep(100 * 1000);
    }
    ASSERT_FALSE(before.empty());
    EXPECT_GT(rmse(before, headless), 0.3) << "the program's own view is not the client's page";
    // One client opens the document, waits while the test looks, then closes it: a client
    // sees only its own windows.
    const std::string go = d + "/go", said = d + "/client.txt";
    Sh("XDG_CONFIG_HOME='" + d + "/cfg' /usr/bin/python3 -c \"import ctypes, os, sys, time\n"
       "osl = ctypes.CDLL(sys.argv[1] + '/VX_OS.so', mode=ctypes.RTLD_GLOBAL)\n"
       "osl.FindWindowA.restype = ctypes.c_uint32\n"
       "vn = ctypes.CDLL(sys.argv[1] + '/VNAPID32.so')\n"
       "vn.VN_Startup(0); vn.VN_SetTransportMechanism(2)\n"
       "vn.VN_SetServerTransportWindow(osl.FindWindowA(b'Vexilor:Frame', None))\n"
       "ids = (ctypes.c_int32 * 4)(); n = ctypes.c_int16(); count = ctypes.c_int16(); k = ctypes.c_int16()\n"
       "r = vn.VN_OpenDocumentWindow(0, sys.argv[2].encode(), 4, ctypes.byref(count), ids)\n"
       "p = vn.VN_GetNumberPages(ids[0], ctypes.byref(n))\n"
       "g = vn.VN_GotoPage(ids[0], 3)\n"
       "w = vn.VN_GetDocumentWindows(4, ctypes.byref(k), ids)\n"
       "print(r, count.value, p, n.value, g, w, k.value, flush=True)\n"
       "t = time.time()\n"
       "while not os.path.exists(sys.argv[3]) and time.time() - t < 30: time.sleep(0.05)\n"
       "c = vn.VN_CloseDocumentWindow(ids[0], 0)\n"
       "w = vn.VN_GetDocumentWindows(4, ctypes.byref(k), ids)\n"
       "print(c, w, k.value, flush=True)\n"
       "vn.VN_Shutdown()\" '" + engine + "' '" + pages + "' '" + go + "' > '" + said + "' 2>&1 &");
    std::string text;
    for (int i = 0; i < 200 && (text = ShOut("cat '" + said + "'")).find('\n') == std::string::npos; ++i) usleep(50 * 1000);
    EXPECT_EQ(text, "0 1 0 3 0 0 1\n") << ShOut("cat '" + d + "/err.txt'");
    double shown = 1.0;
    for (int i = 0; i < 50 && (shown = rmse(shot("client"), headless)) >= 0.08; ++i) usleep(100 * 1000);
    // The fit's rounding moves an edge by a pixel here and there; any other picture is far off.
    EXPECT_LT(shown, 0.08) << "the document area does not show the client's page";
    Sh("touch '" + go + "'");
    for (int i = 0; i < 200; ++i, usleep(50 * 1000)) {
        text = ShOut("cat '" + said + "'");
        if (std::count(text.begin(), text.end(), '\n') >= 2) break;
    }
    EXPECT_EQ(text, "0 1 0 3 0 0 1\n0 0 0\n");
    for (int i = 0; i < 50 && (ae = ShOut("compare -metric AE '" + shot("after") + "' '" + before + "' null: 2>&1")) != "0"; ++i)
        usleep(100 * 1000);
    EXPECT_EQ(ae, "0") << "the program's own view is not shown again as it was";
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace
} // namespace rttest
