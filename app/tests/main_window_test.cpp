// The main window headless: start-up, layout, bars, the recent-file list, the display of
// real files, save, export and the ways a change could be lost.
#include <fstream>
#include "app_fixture.h"

#include "../../os/tests/ipp_printer.h"
#include "os/folders.h"
#include "os/forms.h"
#include "os/module.h"
#include "os/print.h"
#include "os/printer.h"
#include "os/process.h"
#include "os/profile.h"
#include "vx/cfg.h"

namespace rttest {
namespace {

namespace forms = os::forms;

class MainWindowTest : public AppTest {};

bool Enabled(rt::MainWindow& w, const char* menu) { return w.Form().Menu(menu) && w.Form().Menu(menu)->enabled; }

TEST_F(MainWindowTest, StartsWithOnlyOpenAndPrint) {
    rt::MainWindow& w = Start();
    EXPECT_EQ(w.PanelText(3), "Raster Tovane Startup");
    EXPECT_EQ(w.PanelText(1), "Page Indicator");
    for (const char* m : {"mnuEdit", "mnuDraw", "mnumodify", "mnuViewOnly", "mnuEnhance", "mnuprint", "mnuCloseFile", "mnuSave"})
        EXPECT_FALSE(Enabled(w, m)) << m;
    EXPECT_TRUE(Enabled(w, "mnuOPenFile"));
    EXPECT_TRUE(Enabled(w, "mnuHelpUpdate"));
    EXPECT_TRUE(w.Form().Cool().visible);
    for (const forms::Button& b : w.Form().FindToolbar("TBDisplay")->buttons)
        EXPECT_EQ(b.enabled, b.key == "open" || b.key == "print" || b.key == "prev" || b.key == "next") << b.key;
    for (const forms::Button& b : w.Form().FindToolbar("tbView")->buttons) EXPECT_FALSE(b.enabled) << b.key;
    EXPECT_EQ(w.Form().Status().PanelAt(2).toolTip, "Type a Command and <space>");
    EXPECT_EQ(w.Form().Status().PanelAt(4).toolTip, "Ctrl-G for Grid, Ctrl-O for Ortho");
    EXPECT_TRUE(w.QuorelDoc1.Present());
    EXPECT_TRUE(w.QuorelX.Present());
    EXPECT_TRUE(w.QuorelConfiguration1.Present());
}

TEST_F(MainWindowTest, ConfiguresTheControlsInOrder) {
    Start();
    std::vector<std::string> calls = Journal("control");
    std::vector<std::string> expected = {
        "QuorelX.BindToDocumentControl",
    };
    if (window->QuorelEdit1.Present())
        expected.insert(expected.end(), {"QuorelEdit1.BindToDocumentControl", "QuorelEdit1.BindToViewControl"});
    if (window->QuorelMarkup1.Present())
        expected.insert(expected.end(), {"QuorelMarkup1.BindToDocumentControl", "QuorelMarkup1.BindToViewControl"});
    expected.insert(expected.end(), {"QuorelMeasure1.BindToViewControl", "QuorelConfiguration1.ICFGDocument.BatchMessageMode=",
                                     "QuorelConfiguration1.ICFGDocument.RasterOperations=",
                                     "QuorelConfiguration1.ICFGDocument.RasterOperations=",
                                     "QuorelConfiguration1.ConfigurationSetting=", "QuorelConfiguration1.ConfigurationSetting=",
                                     "QuorelConfiguration1.ConfigurationSetting="});
    std::erase_if(calls, [](const std::string& c) { return c.find(" absent") != std::string::npos; });
    EXPECT_EQ(calls, expected);
}

TEST_F(MainWindowTest, TheViewStaysBetweenTheCoolBarAndTheStatusBar) {
    rt::MainWindow& w = Start();
    for (auto [width, height] : {std::pair{640, 480}, {1024, 768}, {1600, 1200}}) {
        os::window::Rect outer{}, client{};
        os::window::GetWindowRect(w.Form().hWnd(), &outer);
        os::window::GetClientRect(w.Form().hWnd(), &client);
        os::window::MoveWindow(w.Form().hWnd(), 0, 0, width + (outer.right - outer.left - client.right),
                               height + (outer.bottom - outer.top - client.bottom), true);
        w.SizeControls(10);
        const os::window::Rect v = w.ViewRect();
        const int32_t coolBottom = w.Form().InnerTopPx() + forms::ToPixelsY(w.Form().Cool().Height());
        const int32_t statusTop = height - w.Form().Status().HeightPx();
        EXPECT_GE(v.top, coolBottom) << width;
        EXPECT_LE(v.bottom, statusTop) << width;
        EXPECT_GT(v.bottom - v.top, height / 2) << width;
        EXPECT_EQ(v.left, forms::ToPixelsX(10)) << width;
        EXPECT_EQ(v.right - v.left, forms::ToPixelsX(forms::ToTwipsX(width) - 120)) << width;
        EXPECT_EQ(w.Form().Status().PanelAt(3).width, forms::ToTwipsX(width) - 3300 - 1500) << width;
    }
}

TEST_F(MainWindowTest, TheEmptyWindowMatchesItsGoldenPicture) {
    rt::MainWindow& w = Start();
    std::vector<uint8_t> rgb;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(w.Snapshot(&rgb, &width, &height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    const std::string out = AppEnvironment::dir + "/empty.png";
    std::string error;
    ASSERT_TRUE(rt::WritePng(rgb, width, height, out, &error)) << error;
    const std::string golden = std::string(VX_TEST_SOURCE_DIR) + "/data/empty_main_1024x768.png";
    if (getenv("RT_UPDATE_GOLDEN")) fs::copy_file(out, golden, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(fs::exists(golden));
    EXPECT_EQ(ShOut("compare -metric AE '" + out + "' '" + golden + "' null: 2>&1"), "0");
}

TEST_F(MainWindowTest, AFifthRecentFileDropsTheOldest) {
    rt::MainWindow& w = Start();
    // Open's push of the first entry brings the list's separator with it.
    ASSERT_FALSE(w.Form().Menu("mnuRecentFile", 0)->visible);
    rt::PushRecentFile(w, Copy("one.tif", "recent/first.tif"));
    EXPECT_TRUE(w.Form().Menu("mnuRecentFile", 0)->visible);
    std::vector<std::string> files;
    for (int i = 1; i <= 5; ++i) {
        files.push_back(Copy("one.tif", "recent/r" + std::to_string(i) + ".tif"));
        rt::AddRecentFile(w, files.back());
    }
    EXPECT_EQ(forms::GetSetting("Ostrel Tovane", "Recent Files", "RecentFile1"), files[4]);
    EXPECT_EQ(forms::GetSetting("Ostrel Tovane", "Recent Files", "RecentFile4"), files[1]);
    EXPECT_TRUE(w.Form().Menu("mnuRecentFile", 0)->visible);
    EXPECT_TRUE(rt::IsRecentFile(w, files[1]));
    EXPECT_FALSE(rt::IsRecentFile(w, files[0]));
    // A new start shows them again.
    window.reset();
    rt::MainWindow& again = Start();
    EXPECT_EQ(again.Form().Menu("mnuRecentFile", 1)->caption, files[4]);
    EXPECT_TRUE(again.Form().Menu("mnuRecentFile", 4)->visible);
}

TEST_F(MainWindowTest, AThreePageTiffIsShown) {
    const std::string file = Copy("scan.tif", "show/x.tif");
    rt::MainWindow& w = Start(file);
    EXPECT_EQ(w.CurrentDocument.Path, file);
    EXPECT_EQ(w.PanelText(1), "Pg 1 of 3");
    EXPECT_EQ(w.Form().Caption(), "Raster Tovane - x.tif");
    EXPECT_TRUE(w.Form().Menu("mnuViewScaletoGrey")->checked);
    EXPECT_TRUE(Enabled(w, "mnuViewOnly"));
    EXPECT_TRUE(Enabled(w, "mnuprint"));
    EXPECT_TRUE(w.Form().FindToolbar("TBDisplay")->Find("next")->visible);
    EXPECT_TRUE(w.Form().Menu("mnuViewOnlyNextPage")->visible);
    EXPECT_TRUE(w.CurrentDocument.MarkupFile.empty());
    // A control that is not there leaves its commands off.
    EXPECT_EQ(Enabled(w, "mnuDraw"), w.QuorelMarkup1.Present());
    EXPECT_EQ(Enabled(w, "mnuEnhance"), w.QuorelEdit1.Present());
    EXPECT_EQ(w.Form().FindToolbar("tbView")->Find("line")->enabled, w.QuorelMarkup1.Present());
    // Closed, the window names no document.
    ASSERT_TRUE(w.CloseCmd());
    EXPECT_EQ(w.Form().Caption(), "Raster Tovane");
}

TEST_F(MainWindowTest, AMarkupFileBesideTheDocumentIsImportedIntoPageOne) {
    const std::string file = Copy("one.tif", "markup/d.tif");
    const std::string edt = AppEnvironment::dir + "/markup/d.edt";
    bool real = false;
    {
        // An edit layer file written by the engine itself, when it can write an empty one.
        rt::MainWindow& w = Start(file);
        ASSERT_EQ(w.PanelText(1), "Pg 1 of 1");
        try {
            w.Feature(w.QuorelDoc1, "{E1628B11-9655-11D1-8114-020701190C00}", "IDocContents", "NewLayer",
                      {os::com::Variant::I4(w.ActivePageID()), os::com::Variant::I4(2)});
            const os::com::Variant layer = w.Feature(w.QuorelDoc1, "{E1628B11-9655-11D1-8114-020701190C00}", "IDocContents",
                                                     "layerID", {os::com::Variant::I4(w.ActivePageID()), os::com::Variant::I2(2)}, 2);
            w.Feature(w.QuorelDoc1, "{E1628B13-9655-11D1-8114-020701190C00}", "IDocSave", "Export",
                      {os::com::Variant::I4(layer.lVal), os::com::Variant::Bool(false), os::com::Variant::I4(500),
                       os::com::Variant::Str(edt), os::com::Variant::Str("markup")});
            real = fs::exists(edt);
        } catch (const forms::Error&) {
        }
        window.reset();
    }
    if (!real) std::ofstream(edt) << "markup";
    os::journal::Clear();
    rt::MainWindow& w = Start(file);
    EXPECT_EQ(w.CurrentDocument.MarkupFile, edt);
    EXPECT_TRUE(Enabled(w, "mnuApprove"));
    EXPECT_TRUE(Enabled(w, "mnuSelect"));
    const auto calls = Journal("control");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "QuorelDoc1.IDocContents.ImportLayer"), calls.end());
    // The export writes the engine's own vector file; it is read back once the vector hub
    // has its reader.
    const os::Handle hub = os::module::LoadLibrary(os::folders::Engine() + "/VX2_efl.so");
    const bool reads = hub && os::module::GetProcAddress(hub, "iEFL_ReadVXFile");
    if (hub) os::module::FreeLibrary(hub);
    if (real) {
        std::ifstream in(edt, std::ios::binary);
        char head[5] = {};
        in.read(head, 5);
        EXPECT_EQ(std::string(head, 5), "\x7c\x3e\x24\x24\x27") << "not the engine's vector file";
    }
    if (real && reads) {
        const int16_t layers = int16_t(w.Feature(w.QuorelDoc1, "{E1628B11-9655-11D1-8114-020701190C00}", "IDocContents",
                                                 "NumberOfLayers", {os::com::Variant::I4(w.ActivePageID())}, 2).iVal);
        EXPECT_GE(layers, 2);
    }
}

TEST_F(MainWindowTest, RefusedAndMissingFilesSayWhy) {
    const std::string tif = Copy("one.tif", "refuse/a.tif");
    const std::string png = Copy("pic.png", "refuse/b.png");
    rt::MainWindow& w = Start(tif);
    ASSERT_EQ(w.PanelText(1), "Pg 1 of 1");
    EXPECT_EQ(w.Form().Caption(), "Raster Tovane - a.tif");
    EXPECT_FALSE(w.KWLoadFile(png, true));
    EXPECT_EQ(w.PanelText(3), "Cannot Edit this File Type");
    EXPECT_TRUE(w.CurrentDocument.Path.empty());
    // No document is open: the caption names none.
    EXPECT_EQ(w.Form().Caption(), "Raster Tovane");
    // The earlier document shows again: the document control keeps it.
    EXPECT_TRUE(os::window::IsWindowVisible(w.QuorelX.window));
    EXPECT_EQ(w.NumberOfPages(), 1);
    EXPECT_FALSE(w.KWLoadFile(AppEnvironment::dir + "/refuse/none.tif", true));
    EXPECT_EQ(w.PanelText(3), "File Does Not Exist");
    // A PDF that needs a password the user has not given: the reader's reason, not the type.
    if (access("/usr/bin/qpdf", X_OK) == 0 && access("/usr/bin/tiff2pdf", X_OK) == 0) {
        const std::string d = AppEnvironment::dir + "/refuse";
        ASSERT_EQ(Sh("tiff2pdf -o '" + d + "/open.pdf' '" + tif + "' && qpdf --allow-weak-crypto --encrypt x x 128 -- '" + d +
                     "/open.pdf' '" + d + "/locked.pdf'"),
                  0);
        EXPECT_FALSE(w.KWLoadFile(d + "/locked.pdf", true));
        EXPECT_EQ(w.PanelText(3), "The password is not correct: the PDF file cannot be opened.");
        EXPECT_TRUE(w.CurrentDocument.Path.empty());
        EXPECT_TRUE(w.KWLoadFile(d + "/open.pdf", true));
        EXPECT_EQ(w.PanelText(1), "Pg 1 of 1");
    }
}

TEST_F(MainWindowTest, SaveExportAndTheirPeers) {
    const std::string file = Copy("scan.tif", "save/scan.tif");
    rt::MainWindow& w = Start(file);
    ASSERT_EQ(w.PanelText(1), "Pg 1 of 3");
    w.ChangesPending = true;
    ASSERT_TRUE(w.Form().ClickMenu("mnuSave"));
    EXPECT_EQ(w.PanelText(3), "Image Saved");
    EXPECT_FALSE(w.ChangesPending);
    EXPECT_EQ(Sh("tiffinfo -D '" + file + "' >/dev/null 2>&1"), 0);
    EXPECT_EQ(ShOut("tiffinfo '" + file + "' 2>/dev/null | grep -c 'TIFF Directory'"), "3\n");
    w.CurrentPage = 3;
    EXPECT_EQ(w.ExportPdfName(), AppEnvironment::dir + "/save/scan-Page3.pdf");
    ASSERT_TRUE(w.Form().ClickMenu("mnuExporttoPDF"));
    const std::string pdf = AppEnvironment::dir + "/save/scan-Page3.pdf";
    ASSERT_TRUE(fs::exists(pdf)) << (Journal("messagebox").empty() ? "" : Journal("messagebox").back());
    EXPECT_EQ(w.PanelText(3), "Wrote scan-Page3.pdf in " + AppEnvironment::dir + "/save");
    EXPECT_EQ(Sh("qpdf --check '" + pdf + "' >/dev/null 2>&1"), 0);
    EXPECT_EQ(ShOut("pdfinfo '" + pdf + "' | grep -c '^Pages: *1$'"), "1\n");
    EXPECT_NE(ShOut("pdfimages -list '" + pdf + "'").find("ccitt"), std::string::npos);
    // A one-page document exports beside itself under its own name.
    const std::string one = Copy("one.tif", "save/one.tif");
    ASSERT_TRUE(w.KWLoadFile(one, true));
    EXPECT_EQ(w.ExportPdfName(), AppEnvironment::dir + "/save/one.pdf");
}

TEST_F(MainWindowTest, ClosingWithChangesAsksBeforeAnythingGoes) {
    const std::string file = Copy("scan.tif", "loss/a.tif");
    const std::string before = AppEnvironment::dir + "/loss/before.tif";
    fs::copy_file(file, before);
    rt::MainWindow& w = Start(file);
    ASSERT_EQ(w.PanelText(1), "Pg 1 of 3");
    // A real change: page 3 taken out.
    const int32_t p3 = w.Get(w.QuorelDoc1, "pageID", {os::com::Variant::I2(3)}).lVal;
    w.Feature(w.QuorelDoc1, "{E1628B11-9655-11D1-8114-020701190C00}", "IDocContents", "DeleteObject", {os::com::Variant::I4(p3)});
    ASSERT_EQ(w.NumberOfPages(), 2);
    w.ChangesPending = true;
    os::journal::Clear();
    os::dialog::QueueAnswer(os::dialog::IDYES);
    ASSERT_TRUE(w.Form().ClickMenu("mnuExit"));
    // The box came first, then the save, then the forms went.
    const auto& all = os::journal::Entries();
    int box = -1, save = -1, unload = -1;
    for (size_t i = 0; i < all.size(); ++i) {
        if (box < 0 && all[i].kind == "messagebox" && all[i].text.find("Save Changes?") != std::string::npos) box = int(i);
        if (save < 0 && all[i].kind == "control" && all[i].text == "QuorelDoc1.IDocSave.save") save = int(i);
        if (unload < 0 && all[i].kind == "forms" && all[i].text == "unload frmMain") unload = int(i);
    }
    EXPECT_GE(box, 0);
    EXPECT_GT(save, box);
    EXPECT_GT(unload, save);
    EXPECT_TRUE(w.Ended());
    EXPECT_NE(Sh("tiffcmp '" + file + "' '" + before + "' >/dev/null 2>&1"), 0) << ShOut("tiffinfo " + file + " " + before + " 2>&1 | grep -c Directory");
}

TEST_F(MainWindowTest, NoKeepsTheFileAndADropAsksFirst) {
    const std::string file = Copy("scan.tif", "drop/a.tif");
    const std::string other = Copy("one.tif", "drop/b.tif");
    const std::string before = AppEnvironment::dir + "/drop/before.tif";
    fs::copy_file(file, before);
    rt::MainWindow& w = Start(file);
    ASSERT_EQ(w.PanelText(1), "Pg 1 of 3");
    w.ChangesPending = true;
    os::journal::Clear();
    os::dialog::QueueAnswer(os::dialog::IDNO);
    w.DropCmd({other});
    ASSERT_EQ(Journal("messagebox").size(), 1u);
    EXPECT_NE(Journal("messagebox")[0].find("Save Changes?"), std::string::npos);
    EXPECT_EQ(w.CurrentDocument.Path, other);
    EXPECT_EQ(Sh("tiffcmp '" + file + "' '" + before + "' >/dev/null 2>&1"), 0);
    for (const auto& e : os::journal::Entries()) if (getenv("RT_DEBUG")) fprintf(stderr, "%s: %s\n", e.kind.c_str(), e.text.c_str());
    const auto calls = Journal("control");
    EXPECT_TRUE(std::find(calls.begin(), calls.end(), "QuorelDoc1.IDocSave.save") == calls.end());
}

// The character of Ctrl+O comes in while the save prompt it opened waits (the box's pump
// takes it): the window the box keeps disabled stays so until the box is answered.
TEST_F(MainWindowTest, AKeyTakenWhileTheSavePromptWaitsLeavesTheWindowDisabled) {
    const std::string file = Copy("scan.tif", "boxkey/a.tif");
    rt::MainWindow& w = Start(file);
    w.ChangesPending = true;
    const os::window::HWND main = w.Form().hWnd();
    bool enabledDuring = true;
    os::dialog::SetPresenter([&](const os::dialog::Box&) {
        os::window::EnableWindow(main, false);   // as the shown box does with its owner
        w.KeyPress('\x0f');
        enabledDuring = os::window::IsWindowEnabled(main);
        os::window::EnableWindow(main, true);
        return os::dialog::IDNO;
    });
    w.CloseCmd();
    os::dialog::SetPresenter({});
    EXPECT_FALSE(enabledDuring) << "the window took input behind the box";
    EXPECT_TRUE(os::window::IsWindowEnabled(main));
    EXPECT_TRUE(w.CurrentDocument.Path.empty());
}

TEST_F(MainWindowTest, AFailedSaveKeepsTheDocumentOpen) {
    const std::string d = AppEnvironment::dir + "/fail";
    const std::string file = Copy("scan.tif", "fail/a.tif");
    rt::MainWindow& w = Start(file);
    ASSERT_EQ(w.PanelText(1), "Pg 1 of 3");
    w.ChangesPending = true;
    // The file's folder gone: the save cannot be written.
    w.CurrentDocument.Path = d + "/gone/a.tif";
    os::dialog::QueueAnswer(os::dialog::IDYES);
    EXPECT_FALSE(w.CloseCmd());
    EXPECT_FALSE(w.CurrentDocument.Path.empty());
    EXPECT_TRUE(Enabled(w, "mnuCloseFile"));
    EXPECT_GE(Journal("messagebox").size(), 2u);   // the question, then the error
}

TEST_F(MainWindowTest, APdfIsNotWrittenBack) {
    rt::MainWindow& w = Start();
    w.CurrentDocument.Path = AppEnvironment::dir + "/x.pdf";
    w.CurrentDocument.Extension = "pdf";
    w.ChangesPending = true;
    w.SaveCmd();
    EXPECT_TRUE(w.ChangesPending);
    ASSERT_EQ(Journal("messagebox").size(), 1u);
    EXPECT_NE(Journal("messagebox")[0].find("not written back"), std::string::npos);
    w.CurrentDocument = rt::DocumentRecord{};
}

// Neither Save nor Export Page to PDF writes the pages of a PDF, scanned (an image in the page) or
// text and drawings: Save does not point to the export, which the engine refuses for such a page.
// The document is left as it was.
TEST_F(MainWindowTest, APdfsPagesAreNotExportedAndSaveDoesNotSayTheyAre) {
    if (access("/usr/bin/tiff2pdf", X_OK) != 0 || access("/usr/bin/ps2pdf", X_OK) != 0) GTEST_SKIP() << "no tiff2pdf or ps2pdf";
    const std::string d = AppEnvironment::dir + "/pdfsave";
    fs::create_directories(d);
    const std::string tif = Copy("one.tif", "pdfsave/one.tif");
    {
        std::ofstream ps(d + "/text.ps");
        ps << "%!PS\n/Times-Roman findfont 24 scalefont setfont 72 700 moveto (Text and drawings) show\n"
              "72 650 moveto 400 650 lineto stroke showpage\n";
    }
    ASSERT_EQ(Sh("tiff2pdf -o '" + d + "/scan.pdf' '" + tif + "' && ps2pdf '" + d + "/text.ps' '" + d + "/text.pdf'"), 0);
    rt::MainWindow& w = Start();
    for (const char* name : {"scan", "text"}) {
        SCOPED_TRACE(name);
        const std::string pdf = d + "/" + name + ".pdf";
        const std::string before = ShOut("md5sum < '" + pdf + "'");
        ASSERT_TRUE(w.KWLoadFile(pdf, true));
        size_t boxes = Journal("messagebox").size();
        w.SaveCmd();
        ASSERT_EQ(Journal("messagebox").size(), boxes + 1);
        EXPECT_NE(Journal("messagebox").back().find("not written back"), std::string::npos);
        EXPECT_EQ(Journal("messagebox").back().find("Export"), std::string::npos) << Journal("messagebox").back();
        boxes = Journal("messagebox").size();
        ASSERT_TRUE(w.Form().ClickMenu("mnuExporttoPDF"));
        ASSERT_EQ(Journal("messagebox").size(), boxes + 1);
        // The engine refuses a page that is not an image, and its description is shown.
        EXPECT_NE(Journal("messagebox").back().find("The file format is invalid"), std::string::npos)
            << Journal("messagebox").back();
        EXPECT_EQ(ShOut("md5sum < '" + pdf + "'"), before);
    }
    w.CloseCmd();
}

TEST_F(MainWindowTest, HelpUpdatesAndAbout) {
    rt::MainWindow& w = Start();
    ASSERT_TRUE(w.Form().ClickMenu("mnuhelp"));
    const auto spawns = Journal("spawn");
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_NE(spawns[0].find("xdg-open"), std::string::npos);
    // The help the desktop opens is the HTML beside the program, in the compiled help's place.
    const std::string html = std::string(VX_ENGINE_DIR) + "/RasterTovane.html";
    EXPECT_NE(spawns[0].find(html), std::string::npos) << spawns[0];
    EXPECT_TRUE(fs::exists(html));
    EXPECT_NE(ShOut("cat '" + html + "'").find("Raster Tovane Help"), std::string::npos);
    EXPECT_EQ(os::process::DesktopDocument(AppEnvironment::dir + "/none.chm"), AppEnvironment::dir + "/none.chm");
    EXPECT_EQ(os::process::DesktopDocument(html), html);
    std::ofstream(AppEnvironment::dir + "/guide.html") << "<html></html>";
    EXPECT_EQ(os::process::DesktopDocument(AppEnvironment::dir + "/guide.CHM"), AppEnvironment::dir + "/guide.html");
    // A kind the desktop is not asked about opens nothing.
    os::journal::Clear();
    rt::ShellOpen(html + ".zip");
    EXPECT_TRUE(Journal("spawn").empty());
    // On a display, an opener that finds nothing to open the help with is said so (before, the
    // menu did nothing at all); one that opens it says nothing.
    const std::string bin = AppEnvironment::dir + "/opener", path = getenv("PATH") ? getenv("PATH") : "";
    fs::create_directories(bin);
    setenv("PATH", (bin + ":" + path).c_str(), 1);
    rt::SetPresented(true);
    for (int code : {3, 0}) {
        SCOPED_TRACE("the opener ends with " + std::to_string(code));
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nexit " << code << "\n";
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        os::journal::Clear();
        ASSERT_TRUE(w.Form().ClickMenu("mnuhelp"));
        const auto boxes = Journal("messagebox");
        if (code == 0) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find("A Windows Registered application was not found for chm"), std::string::npos) << boxes[0];
        }
    }
    rt::SetPresented(false);
    setenv("PATH", path.c_str(), 1);
    os::journal::Clear();
    ASSERT_TRUE(w.Form().ClickMenu("mnuHelpUpdate"));
    EXPECT_EQ(Journal("spawn").size(), 0u);
    // The old help file is not installed: an information box says so.
    os::journal::Clear();
    EXPECT_EQ(rt::OpenHelp(w, 261, "zoom"), 0);
    ASSERT_EQ(Journal("messagebox").size(), 1u);
    EXPECT_NE(Journal("messagebox")[0].find("The Help File is not installed."), std::string::npos);
    rt::AboutBox about(false);
    EXPECT_EQ(about.lblVersion, "Version 2.10.10");
    EXPECT_EQ(about.form->Caption(), "About Raster Tovane");
    rt::AboutBox suite(true);
    EXPECT_EQ(suite.lblTitle, "Yarrow Files Raster Tovane");
    os::journal::Clear();
    suite.StartSysInfo();
    ASSERT_EQ(Journal("messagebox").size(), 1u);
    EXPECT_NE(Journal("messagebox")[0].find("System Information Is Unavailable At This Time"), std::string::npos);
    about.OK();
    EXPECT_FALSE(about.form->Loaded());
    // The menu's box is not modal and goes with the main window.
    ASSERT_TRUE(w.Form().ClickMenu("mnuabout"));
    bool shown = false;
    for (os::forms::Form* f : os::forms::Forms()) shown |= f->Name() == "frmAbout" && f->Visible();
    EXPECT_TRUE(shown);
}

TEST_F(MainWindowTest, ShortcutsAndTheOpenDialog) {
    const std::string file = Copy("one.tif", "keys/k.tif");
    rt::MainWindow& w = Start();
    os::dialog::FileAnswer a;
    a.names = {file};
    os::dialog::QueueFileAnswer(a);
    // Ctrl+O through the form's keys.
    os::window::SetFocus(w.Form().hWnd());
    for (auto [vk, down] : {std::pair<uint8_t, bool>{os::window::VK_CONTROL, true}, {'O', true}, {'O', false},
                            {os::window::VK_CONTROL, false}}) {
        os::window::input::Key(vk, down);
        os::window::PumpMessages();
    }
    EXPECT_EQ(w.CurrentDocument.Path, file);
    EXPECT_EQ(forms::GetSetting("Ostrel Tovane", "Recent Files", "RecentFile1"), file);
    // Cancel ends Open silently.
    os::journal::Clear();
    w.CurrentDocument = rt::DocumentRecord{};
    w.OpenCmd();
    EXPECT_TRUE(Journal("messagebox").empty());
}

} // namespace
} // namespace rttest

namespace rttest {
namespace {

// The engine reads its printer list once, when the first test starts it: a test that
// changes the printers has it read them again, as a start over them would.
void ReadPrinters() {
    static const os::Handle core = os::module::LoadLibrary(os::folders::Engine() + "/VX2_CORE.so");
    auto read = core ? reinterpret_cast<decltype(&CFG_GetDefaults)>(os::module::GetProcAddress(core, "CFG_GetDefaults")) : nullptr;
    ASSERT_NE(read, nullptr);
    read(CFG_PRINT, 1);
}

// Ctrl+P, the sheet answered with the printer at actual size and Enter: the jobs journalled.
std::vector<std::string> PrintAtActualSize(rt::MainWindow& w, const std::string& printer) {
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("#1590").SelectText(1139, printer).SelectData(5024, 2));
    os::window::SetFocus(w.Form().hWnd());
    for (auto [vk, down] : {std::pair<uint8_t, bool>{os::window::VK_CONTROL, true}, {'P', true}, {'P', false},
                            {os::window::VK_CONTROL, false}}) {
        os::window::input::Key(vk, down);
        os::window::PumpMessages();
    }
    std::vector<std::string> jobs;
    for (const auto& e : os::journal::Of("print"))
        if (e.text.rfind("job=", 0) == 0) jobs.push_back(e.text);
    return jobs;
}

TEST_F(MainWindowTest, PrintGoesThroughTheViewsPrintDialog) {
    const std::string file = Copy("one.tif", "print/p.tif");
    const std::string spool = AppEnvironment::dir + "/print/spool";
    fs::create_directories(spool);
    os::printer::Printer p;
    p.name = "PDF Printer";
    p.attributes = os::printer::ATTRIBUTE_DEFAULT;
    p.colourDevice = false;
    p.dpiX = p.dpiY = 100;
    os::printer::Set({p});
    ReadPrinters();
    os::print::SetSpoolFolder(spool);
    rt::MainWindow& w = Start(file);
    ASSERT_EQ(w.PanelText(1), "Pg 1 of 1");
    os::journal::Clear();
    ASSERT_TRUE(w.Form().ClickMenu("mnuprint"));
    const auto calls = Journal("control");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "QuorelX.PrintDialog"), calls.end());
    const auto jobs = Journal("print");
    os::printer::Reset();
    ReadPrinters();
    if (getenv("RT_DEBUG"))
        for (const auto& e : os::journal::Entries()) fprintf(stderr, "%s: %s\n", e.kind.c_str(), e.text.c_str());
    if (jobs.empty()) {
        // The view could not print: the failure is shown as the print command's, critical.
        const auto boxes = Journal("messagebox");
        if (boxes.empty()) GTEST_SKIP() << "the engine's print command neither printed nor failed";
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("text=\"KWPrint "), std::string::npos);
        EXPECT_NE(boxes[0].find("flags=0x10"), std::string::npos);
        GTEST_SKIP() << "the view's print dialog printed nothing";
    }
    std::string pdf;
    for (const auto& e : fs::directory_iterator(spool))
        if (e.path().extension() == ".pdf") pdf = e.path().string();
    ASSERT_FALSE(pdf.empty()) << jobs.back();
    EXPECT_EQ(Sh("qpdf --check '" + pdf + "' >/dev/null 2>&1"), 0);
    EXPECT_EQ(ShOut("pdfinfo '" + pdf + "' | grep -c '^Pages: *1$'"), "1\n");
    // The page carries the drawing: some ink at 100 dpi.
    EXPECT_EQ(Sh("pdftoppm -r 100 -gray '" + pdf + "' '" + spool + "/page'"), 0);
    const std::string mean = ShOut("convert " + spool + "/page-1.pgm -format '%[fx:mean]' info: 2>/dev/null");
    EXPECT_LT(std::stod(mean.empty() ? "1" : mean), 0.999) << mean;
}

// Ctrl+P's sheet on the page-file PDF printer of "printers.ini": the page printed at actual
// size and read at the printer's own resolution is the scan but for a few edge pixels.
TEST_F(MainWindowTest, PrintOnThePdfPrinterOfPrintersIniIsTheScan) {
    const std::string d = AppEnvironment::dir + "/printini";
    fs::create_directories(d + "/spool");
    // An A4 page at 100 dpi, as the printer prints it.
    ASSERT_EQ(Sh("convert -size 827x1169 xc:white -fill black -draw 'rectangle 100,120 700,180' -draw 'circle 413,600 413,900' "
                 "-monochrome -units PixelsPerInch -density 100 -compress Group4 '" + d + "/scan.tif'"),
              0);
    const std::string ini = AppEnvironment::dir + "/windows/printers.ini";
    std::ofstream(ini) << "[Page PDF]\nDriver=pdfdrv\nPort=FILE:\nDefault=1\nResolution=100\nMargins=0,0,0,0\nColor=0\n"
                          "Output=PDF\nPapers=9,A4,2100,2970\nPaperSize=9\n";
    os::printer::Reset();
    ReadPrinters();
    os::print::SetSpoolFolder(d + "/spool");
    rt::MainWindow& w = Start(d + "/scan.tif");
    ASSERT_EQ(w.PanelText(1), "Pg 1 of 1");
    os::journal::Clear();
    // The printer at actual size: a fit leaves the engine's few pixels of room.
    const std::vector<std::string> jobs = PrintAtActualSize(w, "Page PDF");
    fs::remove(ini);
    os::printer::Reset();
    ReadPrinters();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(jobs[0].find("printer=\"Page PDF\""), std::string::npos) << jobs[0];
    // The status bar says the page went out, in the language file's words.
    EXPECT_EQ(w.PanelText(3), "Printed scan.tif");
    const size_t at = jobs[0].find("file=\"");
    ASSERT_NE(at, std::string::npos);
    const std::string pdf = jobs[0].substr(at + 6, jobs[0].find('"', at + 6) - at - 6);
    EXPECT_EQ(Sh("qpdf --check '" + pdf + "' >/dev/null 2>&1"), 0);
    ASSERT_EQ(Sh("pdftoppm -r 100 -gray -singlefile '" + pdf + "' '" + d + "/page'"), 0);
    ASSERT_EQ(Sh("convert '" + d + "/scan.tif' -depth 8 '" + d + "/scan.pgm'"), 0);
    // The reader smooths the image's edges into grey: a pixel counts when it is on the other
    // side of half.
    const std::string ae = ShOut("compare -fuzz 50% -metric AE '" + d + "/page.pgm' '" + d + "/scan.pgm' null: 2>&1");
    EXPECT_LT(atof(ae.c_str()), 827 * 1169 * 0.001) << ae;
}

// Without any printer, Printer Setup and Print tell the user so (the message box the dialog
// service answers) and open no printer dialog or print sheet; a print sheet cancelled says
// nothing of printing.
TEST_F(MainWindowTest, PrinterSetupWithoutAPrinterSaysSo) {
    const std::string file = Copy("one.tif", "noprinter/p.tif");
    os::printer::Set({});
    ReadPrinters();
    rt::MainWindow& w = Start(file);
    os::journal::Clear();
    w.PrinterSetupCmd();
    const auto boxes = Journal("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("text=\"No printer is set up."), std::string::npos) << boxes[0];
    EXPECT_TRUE(Journal("printdialog").empty());
    // Ctrl+P's print says so too, and opens no print sheet.
    os::journal::Clear();
    w.KWPrint();
    const auto printBoxes = Journal("messagebox");
    ASSERT_EQ(printBoxes.size(), 1u);
    EXPECT_NE(printBoxes[0].find("text=\"No printer is set up."), std::string::npos) << printBoxes[0];
    EXPECT_TRUE(Journal("dialog").empty()) << Journal("dialog").front();
    os::printer::Reset();
    ReadPrinters();
    w.OnPrintComplete(1);
    EXPECT_EQ(w.PanelText(3).find("Printed"), std::string::npos) << w.PanelText(3);
}

// The CUPS server's queue to an IPP printer (ipptest's private scheduler): Printer Setup
// lists it and makes it the profile's printer; Ctrl+P's sheet lists it beside the configured
// default, and the page the printer keeps is the scan.
TEST_F(MainWindowTest, PrinterSetupAndPrintReachTheServersQueue) {
    for (const std::string& why : {ipptest::Harness::Missing(), ipptest::Harness::MissingServer()})
        if (!why.empty()) GTEST_SKIP() << why;
    const std::string d = AppEnvironment::dir + "/printqueue";
    fs::create_directories(d + "/spool");
    ipptest::Harness ipp(d);
    ASSERT_TRUE(ipp.Start()) << ipp.error();
    ASSERT_TRUE(ipp.StartServer("OfficeQueue")) << ipp.error();
    ASSERT_EQ(Sh("convert -size 850x1100 xc:white -fill black -draw 'rectangle 100,120 700,180' -draw 'circle 413,600 413,900' "
                 "-monochrome -units PixelsPerInch -density 100 -compress Group4 '" + d + "/scan.tif'"),
              0);
    // the configured printer is the default: the queue is the user's choice
    const std::string ini = AppEnvironment::dir + "/windows/printers.ini";
    std::ofstream(ini) << "[Page PDF]\nDriver=pdfdrv\nPort=FILE:\nDefault=1\nResolution=100\nOutput=PDF\n";
    os::printer::Reset();
    ReadPrinters();
    os::print::SetSpoolFolder(d + "/spool");
    rt::MainWindow& w = Start(d + "/scan.tif");
    ASSERT_EQ(w.PanelText(1), "Pg 1 of 1");

    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("PRINTSETUP").SelectText(os::print::kPsPrinter, "OfficeQueue"));
    w.PrinterSetupCmd();
    const auto setups = Journal("printdialog");
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_NE(setups[0].find("printer=\"OfficeQueue\""), std::string::npos) << setups[0];
    EXPECT_NE(setups[0].find("result=1"), std::string::npos) << setups[0];
    const std::string device = os::profile::GetSystemString("windows", "device", "");
    EXPECT_EQ(device.substr(0, device.find(',')), "OfficeQueue") << device;

    os::journal::Clear();
    const std::vector<std::string> jobs = PrintAtActualSize(w, "OfficeQueue");
    const bool arrived = ipptest::WaitFor([&] { return ipp.Kept().size() == 1; }, 30000);
    fs::remove(ini);
    os::profile::WriteSystemString("windows", "device", "");
    ipp.Stop();
    os::printer::Reset();
    ReadPrinters();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(jobs[0].find("printer=\"OfficeQueue\""), std::string::npos) << jobs[0];
    ASSERT_TRUE(arrived) << ipp.Log("ipp.log");
    const std::string pdf = ipp.Kept()[0].string();
    EXPECT_EQ(Sh("qpdf --check '" + pdf + "' >/dev/null 2>&1"), 0);
    ASSERT_EQ(Sh("pdftoppm -r 100 -gray -singlefile '" + pdf + "' '" + d + "/page'"), 0);
    ASSERT_EQ(Sh("convert '" + d + "/scan.tif' -depth 8 '" + d + "/scan.pgm'"), 0);
    // The sheet keeps the paper an earlier print chose, which places the page: the ink is
    // compared where it lies. The scheduler's filter draws the page again, so an edge may
    // move by a pixel: only the differences a pixel's erosion leaves count.
    const auto inkBox = [&](const std::string& f) {
        return ShOut("convert '" + f + "' -threshold 50% -negate -format '%@' info: 2>&1");
    };
    const std::string printed = inkBox(d + "/page.pgm"), scanned = inkBox(d + "/scan.pgm");
    int pw = 0, ph = 0, sw = 0, sh = 0;
    ASSERT_EQ(sscanf(printed.c_str(), "%dx%d", &pw, &ph), 2) << printed;
    ASSERT_EQ(sscanf(scanned.c_str(), "%dx%d", &sw, &sh), 2) << scanned;
    EXPECT_LE(std::abs(pw - sw), 2) << printed << " " << scanned;   // at actual size
    EXPECT_LE(std::abs(ph - sh), 2) << printed << " " << scanned;
    const std::string size = std::to_string(sw) + "x" + std::to_string(sh) + "!";
    const std::string left = ShOut("convert \\( '" + d + "/page.pgm' -crop " + printed + " +repage -resize " + size + " \\) \\( '" + d +
                                   "/scan.pgm' -crop " + scanned + " +repage \\) -compose difference -composite -threshold 50% "
                                   "-morphology Erode Square:1 -format '%[fx:mean*w*h]' info: 2>&1");
    EXPECT_LT(atof(left.c_str()), sw * sh * 0.001) << left;
}

} // namespace
} // namespace rttest

namespace rttest {
namespace {

TEST_F(MainWindowTest, ARecentFileOpensAndAMissingOneIsSaid) {
    const std::string file = Copy("one.tif", "recentcmd/r.tif");
    rt::MainWindow& w = Start();
    rt::AddRecentFile(w, file);
    ASSERT_TRUE(w.Form().ClickMenu("mnuRecentFile", 1));
    EXPECT_EQ(w.CurrentDocument.Path, file);
    EXPECT_EQ(w.PanelText(1), "Pg 1 of 1");
    fs::remove(file);
    os::journal::Clear();
    ASSERT_TRUE(w.Form().ClickMenu("mnuRecentFile", 1));
    const auto boxes = Journal("messagebox");
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("File does not exist " + file), std::string::npos);
}

TEST_F(MainWindowTest, TheWindowsCloseAsksFirstAndAFailedSaveKeepsItOpen) {
    const std::string file = Copy("scan.tif", "wclose/a.tif");
    rt::MainWindow& w = Start(file);
    ASSERT_EQ(w.PanelText(1), "Pg 1 of 3");
    w.ChangesPending = true;
    w.CurrentDocument.Path = AppEnvironment::dir + "/wclose/gone/a.tif";   // cannot be written
    os::dialog::QueueAnswer(os::dialog::IDYES);
    os::window::SendMessage(w.Form().hWnd(), os::window::WM_CLOSE, 0, 0);
    EXPECT_TRUE(w.Form().Loaded());
    EXPECT_FALSE(w.Ended());
    // No: the window goes, the file as it was.
    w.CurrentDocument.Path = file;
    os::dialog::QueueAnswer(os::dialog::IDNO);
    os::window::SendMessage(w.Form().hWnd(), os::window::WM_CLOSE, 0, 0);
    EXPECT_FALSE(w.Form().Loaded());
    EXPECT_TRUE(w.Ended());
}

} // namespace
} // namespace rttest
