// Where the program's popups and dialogs open on a display, with no window manager and under
// openbox: every menu of the main window drops right below its title (a click on the title
// opens the menu whose left edge is there, one menu bar's height below the client area's
// top, as a popup no window manager handles); dialogs of the File, View, Draw and Enhance
// menus open centred on the main window and none of their controls is a black block. Every
// item of the File, Edit, View, Draw, Modify and Enhance menus that opens a dialog or a tool
// window opens it centred and on the screen (a dialog's frame under openbox ending right
// under it, with no resize handle), and Escape closes it with the page's pixels and
// the document's state as they were (the exit asks nothing and the file is not written); the
// Modify menu's Edit Text likewise once a text drawn on the page is selected.
#include "display_session.h"

namespace rttest {
namespace {

// The X server, the window manager when asked for, and the program on them.
class DisplayPlaces : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/xwininfo", "/usr/bin/import", "/usr/bin/convert"})
            if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
        if (!x_.Start(1400, 1000)) GTEST_SKIP() << "no X server could be started";
        if (GetParam() && !wm_.Start(x_.Display())) GTEST_SKIP() << "openbox missing or not managing";
    }
    void TearDown() override {
        if (s_.pid > 0) {
            kill(s_.pid, SIGKILL);
            WaitFor(s_.pid, 2000);
        }
    }
    xvfb::Server x_;
    xvfb::WindowManager wm_;
    Session s_;
};

TEST_P(DisplayPlaces, MenusDropBelowTheirTitlesAndDialogsOpenCentred) {
    Session& s = s_;
    std::string err;
    ASSERT_TRUE(s.Start(x_.Display(), GetParam() ? "places-wm" : "places", &err)) << err;
    EXPECT_FALSE(s.at.x == 0 && s.at.y == 0) << "the main window lies at the screen's corner";

    const std::vector<int> lefts = s.MenuLefts();
    ASSERT_EQ(lefts.size(), size_t(7)) << "menu " << lefts.size() << " did not open";
    for (size_t k = 1; k < lefts.size(); ++k) EXPECT_GT(lefts[k], lefts[k - 1]) << "menu " << k;
    for (size_t k = 0; k < lefts.size(); ++k) {
        SCOPED_TRACE("menu " + std::to_string(k));
        const xvfb::Geometry g = s.OpenMenuAt(lefts[k] - s.at.x + 3);
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.x, lefts[k]) << "the menu is not below the title clicked";
        EXPECT_EQ(g.y, s.at.y + kMenuBar) << "the menu does not drop from the menu bar";
        s.Xdo({"key", "Escape"});
        usleep(300 * 1000);
    }
    // Where each menu's dialogs open is the walk's below.
}

// Every item of the six menus that opens a window: where it opens, and that Escape (given
// to the window, as a user would after clicking it) closes it and changes nothing. The
// Modify menu has no such item while nothing is selected (its walk follows), and the open
// dialog is the display's own file dialog, tried by the scenario tests.
TEST_P(DisplayPlaces, EveryDialogOfTheMenusOpensCentredAndEscapeChangesNothing) {
    Session& s = s_;
    std::string err;
    ASSERT_TRUE(s.Start(x_.Display(), GetParam() ? "walk-wm" : "walk", &err)) << err;
    const std::vector<int> lefts = s.MenuLefts();
    ASSERT_EQ(lefts.size(), size_t(7));
    enum { File, Edit, View, Draw, Modify, Enhance };
    // The batch manager, the display's save dialog and the measurement window may be resized.
    struct Item {
        const char* name;
        int menu, row;
        bool sizable;
    } const items[] = {
        {"Batch Manager", File, 4, true},  {"Save As", File, 7, true},        {"Printer Setup", File, 10, false},
        {"Print", File, 11, false},        {"Properties", File, 12, false},   {"Load Symbol", Edit, 6, false},
        {"Measure", Edit, 8, true},        {"Edit Options", Edit, 13, false}, {"Layers", View, 7, false},
        {"View Options", View, 9, false},  {"Tool Options", Draw, 12, false}, {"Despeckle", Enhance, 1, false},
        {"Crop to size", Enhance, 4, false},
    };
    // The page as it shows before.
    ASSERT_TRUE(s.ShootPage(s.dir + "/before.png"));
    const auto stamp = fs::last_write_time(s.sample);
    const std::string sum = ShOut("md5sum < '" + s.sample + "'");
    for (const Item& d : items) {
        SCOPED_TRACE(d.name);
        xvfb::Geometry g;
        const std::string id = s.OpenItem(lefts[size_t(d.menu)], d.row, &g);
        ASSERT_FALSE(id.empty()) << "no window opened";
        s.ExpectCentred(g);
        const std::string title = s.Title(id);
        EXPECT_FALSE(title.empty() || title == "[string not available]") << "titled \"" << title << "\"";
        // A dialog has no sizing frame: the window manager's frame ends with its border
        // right under it, with no resize handle.
        const int below = s.FrameBelow(id);
        if (!d.sizable) EXPECT_TRUE(below >= 0 && below <= 2) << "the frame reaches " << below << " pixels below the dialog";
        EXPECT_TRUE(s.EscapeCloses(id)) << "Escape left it open";
    }
    // The page's pixels as they were; the exit asks nothing and leaves the file as it was.
    EXPECT_EQ(s.Changed(s.dir + "/before.png"), "0") << "the page changed";
    s.Exit();
    EXPECT_EQ(WaitFor(s.pid, 10000), 0) << "the exit did not end the program (a Save Changes box?)";
    s.pid = -1;
    EXPECT_TRUE(xvfb::FindWindow(s.display, "Image Saver", 100).empty());
    EXPECT_EQ(fs::last_write_time(s.sample), stamp);
    EXPECT_EQ(ShOut("md5sum < '" + s.sample + "'"), sum);
}

// The Modify menu's dialog, reached as a user would: Draw > Text and a click on the page put
// a text there through the text dialog (centred too), Modify > Select Changes and a click on
// the text select it, and Modify > Edit Text opens the dialog on it: centred, on the screen,
// titled, and Escape closes it with the page's pixels as they were. The exit then asks about
// the text drawn; No leaves the file's bytes and time stamp as they were.
TEST_P(DisplayPlaces, TheModifyMenusDialogOpensCentredOnASelectionAndEscapeChangesNothing) {
    Session& s = s_;
    std::string err;
    ASSERT_TRUE(s.Start(x_.Display(), GetParam() ? "modify-wm" : "modify", &err)) << err;
    const std::vector<int> lefts = s.MenuLefts();
    ASSERT_EQ(lefts.size(), size_t(7));
    constexpr int kEditText = 2;
    const auto stamp = fs::last_write_time(s.sample);
    const std::string sum = ShOut("md5sum < '" + s.sample + "'");
    xvfb::Geometry g;
    std::string id = s.OpenTextDialog(lefts, &g);
    {
        SCOPED_TRACE("the text dialog of Draw > Text");
        ASSERT_FALSE(id.empty()) << "a click of the text tool opened nothing";
        s.ExpectCentred(g);
        EXPECT_EQ(s.Title(id), "Text");
        ASSERT_TRUE(s.EnterText(id, g, "HELLO")) << "OK left the text dialog open";
    }
    ASSERT_TRUE(s.SelectText(lefts));
    ASSERT_TRUE(s.ShootPage(s.dir + "/selected.png"));
    id = s.OpenItem(lefts[Session::kModifyMenu], kEditText, &g);
    {
        SCOPED_TRACE("Modify > Edit Text");
        ASSERT_FALSE(id.empty()) << "Edit Text opened nothing: the text is not selected, or the item is off";
        s.ExpectCentred(g);
        EXPECT_EQ(s.Title(id), "Text");
        EXPECT_TRUE(s.EscapeCloses(id)) << "Escape left it open";
    }
    EXPECT_EQ(s.Changed(s.dir + "/selected.png"), "0") << "Escape changed the page";
    // The exit asks about the text drawn; No leaves the file as it was.
    EXPECT_EQ(s.ExitAnsweringNo(), 0) << "the exit did not ask (-2), or No did not end the program";
    EXPECT_EQ(fs::last_write_time(s.sample), stamp);
    EXPECT_EQ(ShOut("md5sum < '" + s.sample + "'"), sum);
}

// A selection saved as a symbol and the page exported, as a user does it: a text drawn on
// the page and selected (Select Changes and a click on it), Edit > Save Selection as Symbol
// opens the display's save dialog; Cancel there writes nothing, and a name typed and Enter
// write the symbol file there. File > Export Page to PDF writes the page beside the document
// as one PDF page that poppler reads back with the page's size and pixels. The exit then
// asks about the text drawn; No leaves the document as it was.
TEST_P(DisplayPlaces, ASelectionSavedAsASymbolAndThePageExportedToPdf) {
    Session& s = s_;
    std::string err;
    ASSERT_TRUE(s.Start(x_.Display(), GetParam() ? "symbol-wm" : "symbol", &err)) << err;
    for (const char* tool : {"/usr/bin/pdfinfo", "/usr/bin/pdftoppm", "/usr/bin/pdfimages"})
        if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
    const std::vector<int> lefts = s.MenuLefts();
    ASSERT_EQ(lefts.size(), size_t(7));
    enum { File = 0, Edit = 1 };
    enum { kExportPdf = 8, kSaveSymbol = 7 };   // rows, separators too
    const auto stamp = fs::last_write_time(s.sample);
    const std::string sum = ShOut("md5sum < '" + s.sample + "'");
    // HELLO right of the page's black box, then selected.
    xvfb::Geometry g;
    const std::string id = s.OpenTextDialog(lefts, &g);
    ASSERT_FALSE(id.empty()) << "a click of the text tool opened nothing";
    ASSERT_TRUE(s.EnterText(id, g, "HELLO")) << "OK left the text dialog open";
    ASSERT_TRUE(s.SelectText(lefts));

    // Every file of the test's folder, with its size (but the display's own file dialog's
    // memory of its folders, which is the toolkit's).
    auto files = [&] {
        std::string all;
        for (const auto& e : fs::recursive_directory_iterator(s.dir))
            if (e.is_regular_file() && e.path().filename() != "windows.txt" && e.path().filename() != "QtProject.conf")
                all += e.path().string() + " " + std::to_string(e.file_size()) + "\n";
        return all;
    };
    const std::string symbol = s.dir + "/mark.sbl";
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Cancel" : "a name and Enter");
        const std::string had = files();
        ASSERT_TRUE(s.ClickItem(lefts[Edit], kSaveSymbol));
        const std::string dialog = xvfb::FindWindow(s.display, "Save Ostrel Symbol", 10000);
        ASSERT_FALSE(dialog.empty()) << "Save Selection as Symbol showed no save dialog (is the text selected?)";
        s.Xdo({"windowfocus", "--sync", dialog});
        if (cancel) {
            s.Xdo({"key", "Escape"});
            ASSERT_TRUE(s.Gone(dialog)) << "Escape left the save dialog open";
            usleep(800 * 1000);
            EXPECT_EQ(files(), had) << "Cancel wrote a file";
            continue;
        }
        s.Xdo({"type", "--delay", "5", symbol});
        s.Xdo({"key", "Return"});
        ASSERT_TRUE(s.Gone(dialog)) << "Enter left the save dialog open";
        for (int t = 0; t < 50 && !fs::exists(symbol); ++t) usleep(100 * 1000);
        ASSERT_TRUE(fs::exists(symbol)) << "no symbol file written";
        std::ifstream in(symbol, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(bytes.find("Quorel Symbol"), std::string::npos) << "the symbol file lacks its label";
        EXPECT_NE(bytes.find("HELLO"), std::string::npos) << "the symbol file lacks the selected text";
    }

    // Export Page to PDF: sample.pdf beside the document, one page of the page's size
    // (640 x 480 pixels at 200 per inch) whose pixels are the page's.
    const std::string pdf = s.dir + "/sample.pdf";
    ASSERT_FALSE(fs::exists(pdf));
    ASSERT_TRUE(s.ClickItem(lefts[File], kExportPdf));
    for (int t = 0; t < 100 && !fs::exists(pdf); ++t) usleep(100 * 1000);
    ASSERT_TRUE(fs::exists(pdf)) << "Export Page to PDF wrote nothing";
    usleep(500 * 1000);
    const std::string info = ShOut("pdfinfo '" + pdf + "' 2>&1");
    EXPECT_EQ(ShOut("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p' | tr -d '\\n'"), "1") << info;
    EXPECT_NE(info.find("230.4 x 172.8 pts"), std::string::npos) << info;
    // The page's image is the document's, pixel for pixel; poppler's rendering of it at the
    // document's resolution differs at most along the box's edges, where its sampling falls.
    ASSERT_EQ(Sh("pdfimages -png '" + pdf + "' '" + s.dir + "/image'"), 0);
    EXPECT_EQ(ShOut("compare -metric AE '" + s.dir + "/image-000.png' '" + s.sample + "' null: 2>&1"), "0");
    ASSERT_EQ(Sh("pdftoppm -r 200 -gray -singlefile '" + pdf + "' '" + s.dir + "/exported'"), 0);
    EXPECT_EQ(ShOut("identify -format '%wx%h' '" + s.dir + "/exported.pgm'"), "640x480");
    EXPECT_LT(atol(ShOut("compare -metric AE -fuzz 50% '" + s.dir + "/exported.pgm' '" + s.sample + "' null: 2>&1").c_str()),
              2 * (300 + 260) + 4)
        << "the rendered page differs from the document beyond the box's edges";

    // The exit asks about the text drawn; No leaves the file as it was.
    EXPECT_EQ(s.ExitAnsweringNo(), 0) << "the exit did not ask (-2), or No did not end the program";
    EXPECT_EQ(fs::last_write_time(s.sample), stamp);
    EXPECT_EQ(ShOut("md5sum < '" + s.sample + "'"), sum);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DisplayPlaces, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Openbox" : "Bare"; });

} // namespace
} // namespace rttest
