// The print sheet end to end: the print library's interactive print opens it through the
// core's stub, an answer script makes the choices, and the page comes out of os/'s page-file
// printers (read by qpdf, pdfinfo, pdftoppm, tiffinfo and ImageMagick's compare); the
// choices in the settings file (read by configparser); the Print page's range, status and
// scale rules; the paper choice, the slider and the font dialog's units on the library's code.
#include <cstdio>
#include <fstream>

#include "dlg_picture.h"
#include "files.h"
#include "font_colour_dlg.h"
#include "objects/settings/cfg_internal.h"
#include "os/clock.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "os/dialog.h"
#include "os/propsheet.h"
#include "prn_fixture.h"
#include "print_pages.h"
#include "print_devmode.h"
#include "print_sheet.h"
#include "vx/cfg_rec.h"
#include "vx/rmm.h"

namespace {

using namespace prntest;
using namespace vx::cdl;
namespace od = os::dialog;
namespace pr = os::print;

// Names the sheet's dialog template; each answer script for the sheet is addressed by it, and the
// journal of kind "dialog" is searched for the same text.
constexpr const char* kSheet = "#1590";

std::string Shell(const std::string& command) { return vxtest::Shell(command); }

// Gives the tests two known printers, a settings file of their own and print settings with a fixed
// start. Printers, dialog answers and the chosen settings file live outside the fixture object, so
// SetUp sets them and TearDown clears the answers and the file choice for the next test.
class PrintSheet : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        // A second printer that differs from the PDF one in driver, output type, colour and
        // papers, so a test can tell from the journal and the produced file which of the two the
        // sheet picked.
        os::printer::Printer tiff;
        tiff.name = "Letter TIFF", tiff.driver = "tiffdrv", tiff.port = "FILE:";
        tiff.paperSize = 1, tiff.output = os::printer::Output::Tiff, tiff.colourDevice = false, tiff.color = 1;
        tiff.pageSizes = {{"Letter", 2159, 2794, 1}, {"Legal", 2159, 3556, 5}};
        // Sizes are in tenths of a millimetre, followed by the paper id: A4 is 2100 by 2970 with
        // id 9, Letter 2159 by 2794 with id 1. Tests select by these ids.
        printers_[0].pageSizes = {{"A4", 2100, 2970, 9}, {"Letter", 2159, 2794, 1}};
        printers_.push_back(tiff);
        os::printer::Set(printers_);
        // the settings' printer list is read from the platform's printers again
        CFG_GetDefaults(CFG_PRINT, 1);
        ASSERT_EQ(ISL_SetPrinterName("A4 PDF", "pdfdrv", "FILE:"), 0);
        ini_ = Dir() + "/settings.ini";
        std::filesystem::create_directories(Dir());
        // A section the print code does not own. It must survive a rewrite of the file, which the
        // persistence test checks by reading "stays" back.
        std::ofstream(ini_) << "; kept\n[Elsewhere]\nUnknown Key=stays\n";
        vx::cfg::ChooseSettingsFile(ini_);
        // These start values keep automatic paper choice, page range and tiling out of the way;
        // tests of those features switch them on themselves.
        print_->autoPaperSelection = 0;
        print_->pageRange = 0;
        print_->tilingOption = 0;
        od::ClearDialogAnswers();
    }
    // The presenter goes first: tests install lambdas that capture their locals by reference, and
    // those locals are gone by now. The settings file is let go before the base class tears down
    // its part.
    void TearDown() override {
        od::SetDialogPresenter({});
        od::ClearDialogAnswers();
        vx::cfg::ChooseSettingsFile("");
        PrintTest::TearDown();
    }
    // A G4 TIFF of `pages` A4 pages (at 300 dpi, or a quick 30 dpi), each with a bar at a
    // height of its own.
    std::string Document(int pages, const std::string& name, int dpi = 30) {
        const std::string tif = Dir() + "/" + name + ".tif";
        // The drawing is laid out for 30 dpi and multiplied by ten for 300. A4 is 248 x 351 pixels
        // at 30 dpi (248 / 30 * 25.4 = 210 mm) and 2480 x 3510 at 300.
        const int f = dpi == 300 ? 10 : 1;
        auto n = [&](int v) { return std::to_string(v * f); };
        std::vector<std::string> argv = {"convert"};
        // Each page is a parenthesised image of its own, so convert writes one TIFF page for it.
        // The bar moves down 20 units a page: page 1 has it at 30 to 50, page 2 at 50 to 70, which
        // makes a wrong page visible in the printed picture.
        for (int k = 0; k < pages; ++k)
            for (const std::string& a : {std::string("("), std::string("-size"), n(248) + "x" + n(351), std::string("xc:white"),
                                         std::string("-fill"), std::string("black"), std::string("-draw"),
                                         "rectangle " + n(20) + "," + n(30 + 20 * k) + " " + n(220) + "," + n(50 + 20 * k),
                                         std::string("-draw"), "circle " + n(124) + "," + n(175) + " " + n(124) + "," + n(240),
                                         std::string(")")})
                argv.push_back(a);
        // These come after the last closing parenthesis and so apply to the whole sequence of
        // pages. Group 4 codes bilevel images, hence the reduction to black and white before the
        // compression is named.
        for (const char* a : {"-monochrome", "-units", "PixelsPerInch", "-density"}) argv.push_back(a);
        argv.push_back(std::to_string(dpi));
        for (const char* a : {"-compress", "Group4"}) argv.push_back(a);
        argv.push_back(tif);
        // A failed convert gives an empty name; callers pass the name to Show and assert on the
        // window it returns.
        return rastertest::Run(argv) == 0 ? tif : std::string();
    }
    // The settings file's value, as configparser reads it ("-" when absent).
    std::string Setting(const std::string& section, const std::string& key) {
        // The parser is set to take the file literally: no % interpolation, repeated sections or
        // keys accepted, and key case kept. The arguments are wrapped in single quotes for the
        // shell, so a section or key must not contain one. An absent key gives "-", which keeps it
        // distinct from a key stored with an empty value.
        std::string v = Shell("/usr/bin/python3 -c \"import configparser,sys\n"
                            "c=configparser.ConfigParser(interpolation=None,strict=False); c.optionxform=str; c.read(sys.argv[1])\n"
                            "print(c.get(sys.argv[2], sys.argv[3], fallback='-'))\" '" + ini_ + "' '" + section + "' '" + key + "'");
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
        return v;
    }
    // What the settings library writes later, now.
    void Flush() {
        // Hands the current records back to the settings library with its last argument set, which
        // writes them out. Tests call this before Setting, since otherwise the file may still hold
        // the older values.
        CFG_SetDefaults(CFG_PRINT, CFG_GetDefaults(CFG_PRINT, 0), 1);
        CFG_SetDefaults(CFG_WATERMARK, CFG_GetDefaults(CFG_WATERMARK, 0), 1);
    }
    // Joins the entries of one kind into a single text, one per line, so a test can search for a
    // fragment without knowing which entry holds it.
    std::string Journal(const std::string& kind = "print") {
        std::string all;
        for (auto& e : os::journal::Of(kind)) all += e.text + "\n";
        return all;
    }
    std::string ini_;
};

// The first choices of every sheet: the PDF printer, page 2 alone, two copies.
od::DialogAnswer PdfPageTwo() {
    // Controls 1152 and 1153 take the first and last page, 1154 the copies. The answer is returned
    // by value, so a test appends steps for further pages of the sheet before queuing it.
    return od::DialogAnswer(kSheet).SelectText(1139, "A4 PDF").Click(1058).Type(1152, "2").Type(1153, "2").Type(1154, "2");
}

// Follows the choices from the sheet to the driver and the paper: printer, orientation and copies
// in the journal, size in the PDF, page range in the run record. It then prints the same page
// without the sheet and compares the two pictures.
TEST_F(PrintSheet, PageTwoOfTwoOnTheA4PdfPrinterLandscapeTwoCopiesCentred) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    const std::string tif = Document(2, "two", 300);
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    // Starts at 0 so that the 1 expected after printing can only come from checking 1061 on the
    // sheet's third page.
    print_->center = 0;
    // Queued before PRN_Print because the sheet runs inside that call. Page numbers count from 0,
    // so Page(1) is the second tab; 5061 turns the paper to landscape and data 9 is the A4 entry.
    od::QueueDialogAnswer(PdfPageTwo().Page(1).Click(5061).SelectData(1045, 9).Page(2).Check(1061));
    AnswerPrintFile();
    ASSERT_EQ(PRN_Print(docwin, 0), 0);
    EXPECT_NE(Journal("dialog").find("#1590"), std::string::npos) << Journal("dialog");
    const std::string journal = Journal();
    EXPECT_NE(journal.find("printer=\"A4 PDF\""), std::string::npos) << journal;
    EXPECT_NE(journal.find("orientation=2"), std::string::npos) << journal;
    EXPECT_NE(journal.find("copies=2"), std::string::npos) << journal;
    EXPECT_EQ(rastertest::Run({"qpdf", "--check", out_}), 0);
    const std::string info = PdfInfo();
    // A4 on its side in points: 297 / 25.4 * 72 = 841.89 wide and 210 / 25.4 * 72 = 595.276 high.
    EXPECT_NE(info.find("841.89 x 595.276"), std::string::npos) << info;
    // The run record is shared with the print library and still holds the values of the finished
    // run, so the range can be read here after the print.
    auto* run = static_cast<PRN_RunRecord*>(PRN_GetMiscGlobalVars());
    EXPECT_EQ(run->firstPage, 2);
    EXPECT_EQ(run->lastPage, 2);
    EXPECT_EQ(print_->center, 1);

    // the same page printed by the engine without the sheet, at that size, is the same picture
    const std::string sheetOut = out_;
    // Output changes out_, so the sheet's file name is saved first; otherwise the second print
    // would go to the file it is to be compared with.
    Output("engine.pdf");
    os::journal::Clear();
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 2, 2, 2, 1, 0, 0, -1, 2, 0), 0);
    // With -singlefile pdftoppm adds no page number, and -mono gives a bitmap, so the pictures are
    // named by the PDF plus "-p.pbm". Page 1 of each PDF is page 2 of the document, the one page
    // printed.
    for (const std::string* f : std::initializer_list<const std::string*>{&sheetOut, &out_})
        ASSERT_EQ(rastertest::Run({"pdftoppm", "-r", "300", "-mono", "-f", "1", "-l", "1", "-singlefile", *f, *f + "-p"}), 0);
    // The AE metric counts differing pixels and compare prints it on standard error, hence 2>&1;
    // atof then takes the number at the start of the text.
    const std::string diff = Shell("compare -metric AE '" + sheetOut + "-p.pbm' '" + out_ + "-p.pbm' null: 2>&1");
    const Box b = InkBox(sheetOut + "-p.pbm"), e = InkBox(out_ + "-p.pbm");
    // the same picture but for a few edge pixels of the scaled drawing (under 0.1 %)
    EXPECT_LE(atof(diff.c_str()), 0.001 * b.w * b.h) << diff << " sheet " << b.x1 << "," << b.y1 << " " << b.x2 << "," << b.y2 << " engine "
                                        << e.x1 << "," << e.y1 << " " << e.x2 << "," << e.y2 << " " << b.w << "x" << b.h;
    EXPECT_GT(b.w, b.h) << "landscape";
    EXPECT_GT(b.x2, 0) << "ink on the page";
}

// Covers the second printer and the texts of the banner and stamp pages. The banner is switched
// on, filled in and switched off again, and its text must still be stored.
TEST_F(PrintSheet, TheTiffPrinterWritesG4At300DpiAndTheBannerAndStampAreKept) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    const std::string tif = Document(2, "two");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    Output("printed.tif");
    od::QueueDialogAnswer(od::DialogAnswer(kSheet)
                              .SelectText(1139, "Letter TIFF")
                              .Page(3)
                              .Check(9100)
                              .Type(5034, "Page &[Page]")
                              .Uncheck(9100)
                              .Page(4)
                              .Check(9102)
                              .Type(1011, "DRAFT")
                              .Click(1009)
                              .Click(5173));
    AnswerPrintFile();
    ASSERT_EQ(PRN_Print(docwin, 0), 0);
    const std::string journal = Journal();
    EXPECT_NE(journal.find("printer=\"Letter TIFF\""), std::string::npos) << journal;
    // The document was made at 30 dpi, so the 300 read here is the printer's resolution and not
    // one carried over from the input.
    const std::string info = Shell("tiffinfo '" + out_ + "' 2>&1");
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 300, 300"), std::string::npos) << info;
    Flush();
    EXPECT_EQ(Setting("WATERMARK", "Banner Info 2"), "Page &[Page]");
    EXPECT_EQ(Setting("WATERMARK", "Watermark message 8"), "DRAFT");
    // An empty string, not "-", is expected: the unused message is written as a key with no value.
    EXPECT_EQ(Setting("WATERMARK", "Watermark message 7"), "");
    EXPECT_EQ(Setting("WATERMARK", "Print"), "1");
    EXPECT_EQ(Setting("WATERMARK", "Topmost"), "1");
}

// Runs the sheet through its ways of ending on one document: OK, save, Cancel, and OK with no
// printer. The steps build on each other, since each starts from the settings the one before left
// behind.
TEST_F(PrintSheet, ChoicesPersistSaveStoresCancelDoesNotAndAnEmptyListFails) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    const std::string tif = Document(2, "two");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    // OK: the Print and WATERMARK sections hold the choices
    od::QueueDialogAnswer(PdfPageTwo().Check(1041).Page(1).Type(5019, "1.5").Click(5053).Page(4).Check(9102).Type(5039, "TOP"));
    AnswerPrintFile();
    ASSERT_EQ(PRN_Print(docwin, 0), 0);
    Flush();
    EXPECT_EQ(Setting("Print", "Copies"), "2,1");
    EXPECT_EQ(Setting("Print", "Page Range"), "1");
    EXPECT_EQ(Setting("Print", "Print Mode"), "2");
    EXPECT_NE(Setting("Print", "Margins").find("1.5"), std::string::npos) << Setting("Print", "Margins");
    EXPECT_EQ(Setting("WATERMARK", "Watermark message 2"), "TOP");
    EXPECT_EQ(Setting("Elsewhere", "Unknown Key"), "stays");

    // save: nothing printed (0x8000 reaches the print library as not done) and the same stored
    print_->copies[0] = 1;
    Output("saved.pdf");
    // kExtraButton is the save button: it ends the sheet with the choices stored, though no job
    // follows.
    od::QueueDialogAnswer(od::DialogAnswer(kSheet).Type(1154, "3").Click(kExtraButton));
    // The journal still holds the job printed above. Clearing it, together with the new output
    // name, makes an empty job list and a missing file say something about this run alone.
    os::journal::Clear();
    AnswerPrintFile();
    ASSERT_EQ(PRN_Print(docwin, 0), 0);
    EXPECT_TRUE(Jobs().empty());
    EXPECT_FALSE(std::filesystem::exists(out_));
    EXPECT_EQ(print_->copies[0], 3);

    // Cancel stores nothing
    od::QueueDialogAnswer(od::DialogAnswer(kSheet).Type(1154, "7").Page(1).Type(5019, "9").Click(od::IDCANCEL));
    AnswerPrintFile();
    ASSERT_EQ(PRN_Print(docwin, 0), 0);
    EXPECT_EQ(print_->copies[0], 3);
    EXPECT_NE(print_->margins.top, 9.0);

    // a page never shown stores what it loaded
    print_->annotations = 2, print_->hotspots = 5;
    print_->minVectorWidthFlag = 1, print_->minVectorWidth = CFG_Measure{3, 0.25};
    od::QueueDialogAnswer(PdfPageTwo());
    Output("again.pdf");
    AnswerPrintFile();
    ASSERT_EQ(PRN_Print(docwin, 0), 0);
    EXPECT_EQ(print_->annotations, 2);
    EXPECT_EQ(print_->hotspots, 5);
    EXPECT_EQ(print_->minVectorWidthFlag, 1);
    EXPECT_DOUBLE_EQ(print_->minVectorWidth.value, 0.25);

    // OK on an empty printer list is an error, not a cancel
    os::printer::Set({});
    CFG_GetDefaults(CFG_PRINT, 1);
    auto* p = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    CFG_PrinterEntry *kept = p->printers, *keptCurrent = p->current;
    p->printers = p->current = nullptr;   // the store's own entries come back below
    PrintState state{};
    void* priv = nullptr;
    // The object owns the zeroed PrintState and priv points into it, so the state is valid until
    // the object is destroyed at the end of the test.
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_PRINTSTATE, 0, int32_t(sizeof(PrintState)), &priv, VX_HERE);
    ASSERT_NE(o, nullptr);
    auto* s = static_cast<PrintState*>(priv);
    *s = state;
    s->window = docwin;
    s->page = PageOf(docwin);
    s->deviceKind = 1;
    COM_GUI gui{};
    gui.hwnd = WindowOf(docwin);
    // -1 is the error result; a cancelled sheet gives 0x8000 instead, and callers need to tell the
    // two apart.
    EXPECT_EQ(CDL_Print(&gui, o), -1);
    // Restored before the fixture is torn down, because the settings record outlives this test and
    // its printer entries would otherwise be lost to it.
    p->printers = kept, p->current = keptCurrent;
    OBJ_DestroyObjectTrace(o, VX_HERE);
}

// Checks the fixed arrays of the sheet state at their limits: 256 papers and 15 sources fit, one
// more of either leaves the list empty instead of cut short.
TEST_F(PrintSheet, DriverListsBeyondTheArraysAreRefusedAndFullWidthNamesKept) {
    auto list = printers_;
    list[0].pageSizes.clear();
    list[0].bins.clear();
    // Ids run from 100 up with the index, so the last entry that fits, index 255, has id 355, as
    // checked below.
    for (int i = 0; i < 257; ++i) list[0].pageSizes.push_back({"P" + std::to_string(i), 2100, 2970, int16_t(100 + i)});
    for (int i = 0; i < 16; ++i) list[0].bins.push_back({int16_t(i + 1), "Tray " + std::to_string(i)});
    os::printer::Set(list);
    PrintSheetState& ps = PS();
    cdl_CopyToWide(ps.printerName, "A4 PDF");
    // Counts other than zero are put in first, so the zeros expected after the refresh prove that
    // a refused list also drops the former one.
    ps.paperCount = ps.sourceCount = 5;
    cdl_RefreshPaperList(nullptr);
    cdl_RefreshPaperSources();
    EXPECT_EQ(ps.paperCount, 0);
    EXPECT_EQ(ps.sourceCount, 0);
    // 256 papers and 15 sources fit; names of the full width are kept whole and terminated
    list[0].pageSizes.resize(256);
    list[0].pageSizes[0].name = std::string(64, 'W');
    list[0].pageSizes[1].name = std::string(70, 'L');
    list[0].bins.resize(15);
    list[0].bins[0].name = std::string(30, 'B');
    os::printer::Set(list);
    cdl_RefreshPaperList(nullptr);
    cdl_RefreshPaperSources();
    ASSERT_EQ(ps.paperCount, 256);
    // Building a string from the array reads up to the terminator, so equality proves both
    // contents and ending. A name of 64 is kept whole, one of 70 is cut to 64, and below a source
    // name of 30 is cut to 24.
    EXPECT_EQ(std::u16string(ps.paperNames[0]), std::u16string(64, u'W'));
    EXPECT_EQ(std::u16string(ps.paperNames[1]), std::u16string(64, u'L'));
    EXPECT_EQ(ps.paperIds[255], 355);
    ASSERT_EQ(ps.sourceCount, 15);
    EXPECT_EQ(std::u16string(ps.sourceNames[0]).size(), 24u);
    // Id 101 belongs to index 1, whose size in tenths of a millimetre is 2100 by 2970.
    cdl_SelectPaperById(101);
    EXPECT_DOUBLE_EQ(ps.paperWidth, 2100);
    EXPECT_DOUBLE_EQ(ps.paperHeight, 2970);
    // PS() refers to one state shared by the whole library, so it is emptied for the tests that
    // follow.
    ps = PrintSheetState{};
}

// A print state of the window for the sheet alone (the print library's print is not needed).
class SheetAlone : public PrintSheet {
protected:
    // Builds a fresh print state for the window. It also fills gui_.hwnd: in CDL_Print(&gui_,
    // State(docwin)) only the address of gui_ is passed, so the handle is in place before the call
    // starts, whichever argument is evaluated first.
    OBJ_Object* State(OBJ_Object* docwin) {
        void* priv = nullptr;
        OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_PRINTSTATE, 0, int32_t(sizeof(PrintState)), &priv, VX_HERE);
        auto* s = static_cast<PrintState*>(priv);
        *s = PrintState{};
        s->window = docwin;
        s->page = PageOf(docwin);
        EXPECT_EQ(PRN_GetPrintInfo(s, nullptr), 1);
        gui_.hwnd = WindowOf(docwin);
        // The state is kept for TearDown, so a test may ask for several states and return early
        // without releasing them itself.
        held_.push_back(o);
        return o;
    }
    // The banner information is reached through the object's private data, so it must be deleted
    // before the object is. The base class follows last, once the states are gone.
    void TearDown() override {
        for (OBJ_Object* o : held_) {
            PRN_DeleteBannerInfo(static_cast<PrintState*>(OBJ_PrivateDataTrace(o, VX_HERE)));
            OBJ_DestroyObjectTrace(o, VX_HERE);
        }
        PrintSheet::TearDown();
    }
    // The run record of the document as the print entry makes it.
    void Selection(OBJ_Object* docwin, int32_t pages) {
        // Without PRN_Print nobody fills this shared record, so tests call this before opening the
        // sheet. It sets the range to the whole document, 1 to pages, with pageRange already 1.
        auto* run = static_cast<PRN_RunRecord*>(PRN_GetMiscGlobalVars());
        run->document = OBJ_GetRootTrace(PageOf(docwin), VX_HERE);
        run->firstPage = 1, run->lastPage = int16_t(pages), run->pageRange = 1;
        run->selectionMask = COM_BuildSelMask(docwin, PageOf(docwin));
    }
    COM_GUI gui_{};
    std::vector<OBJ_Object*> held_;
};

// Two checks on the Print page: 7 to 3 becomes 3 to 3, and the status text follows a printer that
// changes while the sheet is open.
TEST_F(SheetAlone, ARangeTypedBackwardsBecomesOnePageAndAPausedPrinterShowsPaused) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    const std::string tif = Document(10, "ten");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    Selection(docwin, 10);
    od::QueueDialogAnswer(od::DialogAnswer(kSheet).Type(1152, "7").Type(1153, "3").Type(1154, "99999"));
    // Only an error is excluded here; the outcome is read from the shared run record and the
    // settings afterwards.
    EXPECT_NE(CDL_Print(&gui_, State(docwin)), -1);
    auto* run = static_cast<PRN_RunRecord*>(PRN_GetMiscGlobalVars());
    EXPECT_EQ(run->firstPage, 3);
    EXPECT_EQ(run->lastPage, 3);
    EXPECT_EQ(print_->copies[0], 9999) << "typed copies are held at 9999";

    // the status is read again on the page's 3,000 ms timer
    std::vector<std::string> seen;
    int step = 0;
    // The presenter is called again as long as it returns true. The first call records "Ready",
    // pauses the printer and moves the clock on 3,000 ms, so the timer falls due; the second
    // records "Paused", cancels the sheet and returns false.
    od::SetDialogPresenter([&](os::window::HWND sheet) {
        const os::window::HWND page = os::propsheet::PageWindow(sheet, 0);
        char text[64] = {};
        od::GetDlgItemText(page, 1099, text, int32_t(sizeof text));
        seen.push_back(text);
        (void)text;
        if (step == 0) {
            // The status is changed in a copy, which leaves the fixture's own list as it was.
            auto list = printers_;
            list[0].status = pr::PRINTER_STATUS_PAUSED;
            os::printer::Set(list);
            os::clock::Advance(3000);
        } else {
            od::EndDialog(sheet, od::IDCANCEL);
            return false;
        }
        ++step;
        return true;
    });
    EXPECT_EQ(CDL_Print(&gui_, State(docwin)), 0x8000);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "Ready");
    EXPECT_EQ(seen[1], "Paused");
}

// The scale list depends on the kind of the selected printer, and the OK button on the document's
// permissions; both are read from the live controls while the sheet is up.
TEST_F(SheetAlone, ARemotePrinterOffersOnlyFitAndAForbiddenDocumentKeepsOkDisabled) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    const std::string tif = Document(1, "one");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    Selection(docwin, 1);
    // Allocated zeroed by the library's own allocator because it is linked into the settings'
    // printer list and stays there; the zeroed next pointer also ends the list.
    auto* remote = static_cast<CFG_PrinterEntry*>(RMM_Calloc(1, sizeof(CFG_PrinterEntry)));
    ASSERT_NE(remote, nullptr);
    snprintf(remote->name, sizeof remote->name, "Plotter");
    // Marks the entry as a remote printer, which is what cuts the list of scales.
    remote->kind = 2;
    remote->timestamp = -1;
    // Walks the links themselves, not the entries, so appending works the same on an empty list,
    // where print_->printers is the link that gets filled.
    CFG_PrinterEntry** at = &print_->printers;
    while (*at) at = &(*at)->next;
    *at = remote;
    intptr_t scales = -1, localScales = -1;
    bool okEnabled = true;
    od::SetDialogPresenter([&](os::window::HWND sheet) {
        const os::window::HWND page = os::propsheet::PageWindow(sheet, 0);
        // Read before the printer is changed: the local printer offers 7 scales, and the same
        // combo box must be down to 1 after the switch.
        localScales = os::window::SendMessage(os::window::GetDlgItem(page, 5024), os::controls::CB_GETCOUNT, 0, 0);
        os::window::HWND combo = os::window::GetDlgItem(page, 1139);
        const intptr_t i = os::window::SendMessage(combo, os::controls::CB_FINDSTRINGEXACT, uintptr_t(-1), intptr_t("Plotter"));
        os::window::SendMessage(combo, os::controls::CB_SETCURSEL, uintptr_t(i), 0);
        // CB_SETCURSEL sends no notification to the parent, so the selection change is reported by
        // hand, with the control id in the low word and the code in the high word. Without it the
        // page would keep the scales of the former printer.
        os::window::SendMessage(page, os::window::WM_COMMAND, uintptr_t(1139 | (os::controls::CBN_SELCHANGE << 16)), intptr_t(combo));
        scales = os::window::SendMessage(os::window::GetDlgItem(page, 5024), os::controls::CB_GETCOUNT, 0, 0);
        okEnabled = os::window::IsWindowEnabled(os::window::GetDlgItem(sheet, od::IDOK));
        od::EndDialog(sheet, od::IDCANCEL);
        return false;
    });
    EXPECT_EQ(CDL_Print(&gui_, State(docwin)), 0x8000);
    EXPECT_EQ(localScales, 7);
    EXPECT_EQ(scales, 1);
    EXPECT_TRUE(okEnabled);

    // a document whose permissions forbid printing: OK stays disabled, the sheet ends as cancelled
    od::SetDialogPresenter({});
    // The property goes on the root of the page's object tree, the same document object that
    // Selection put into the run record.
    ASSERT_EQ(ISL_SetProperty(OBJ_GetRootTrace(PageOf(docwin), VX_HERE), DOC_PROP_PRINT_DISABLED, 1), 0);
    od::SetDialogPresenter([&](os::window::HWND sheet) {
        // okEnabled was true after the first sheet, so the false expected here has to come from
        // this second one.
        okEnabled = os::window::IsWindowEnabled(os::window::GetDlgItem(sheet, od::IDOK));
        od::EndDialog(sheet, od::IDCANCEL);
        return false;
    });
    EXPECT_EQ(CDL_Print(&gui_, State(docwin)), 0x8000);
    EXPECT_FALSE(okEnabled);
}

// Choices on one page of the sheet must reach the controls of others: the DIN layout is chosen on
// page 2 and its effects are looked up on pages 3 and 1. The second half checks which tabs the UI
// configuration leaves.
TEST_F(SheetAlone, TheDinLayoutTurnsBannersOffAndTheUiConfigurationDropsPages) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    const std::string tif = Document(1, "one");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    Selection(docwin, 1);
    print_->tilingOption = 1;
    print_->scaleType = 2;
    print_->printMode = 4;
    namespace ow = os::window;
    namespace oc = os::controls;
    namespace ps = os::propsheet;
    // Each flag starts at the opposite of what is expected, so a presenter that does not run fails
    // every one of these checks.
    struct Seen {
        bool bannerSwitch = true, orientation = true, oneUp = false, docName = false;
        intptr_t tabs = 0;
    } seen;
    od::SetDialogPresenter([&](ow::HWND sheet) {
        seen.tabs = ow::SendMessage(ow::HWND(ow::SendMessage(sheet, ps::PSM_GETTABCONTROL, 0, 0)), oc::TCM_GETITEMCOUNT, 0, 0);
        // The page is selected before its window is asked for, since a property page's window is
        // created when the page is first shown.
        ow::SendMessage(sheet, ps::PSM_SETCURSEL, 2, 0);
        const ow::HWND options = ps::PageWindow(sheet, 2);
        // BM_CLICK acts like a user's click and makes the button notify its page, so the page's
        // own handlers run and the following pages see their result.
        for (int32_t id : {9186, 9183}) ow::SendMessage(ow::GetDlgItem(options, id), oc::BM_CLICK, 0, 0);
        seen.docName = ow::IsWindowEnabled(ow::GetDlgItem(options, 9185));
        ow::SendMessage(sheet, ps::PSM_SETCURSEL, 3, 0);
        seen.bannerSwitch = ow::IsWindowEnabled(ow::GetDlgItem(ps::PageWindow(sheet, 3), 9100));
        ow::SendMessage(sheet, ps::PSM_SETCURSEL, 1, 0);
        const ow::HWND page = ps::PageWindow(sheet, 1);
        seen.orientation = ow::IsWindowEnabled(ow::GetDlgItem(page, 5061));
        seen.oneUp = od::IsDlgButtonChecked(page, 5052) != 0;
        od::EndDialog(sheet, od::IDCANCEL);
        return false;
    });
    EXPECT_EQ(CDL_Print(&gui_, State(docwin)), 0x8000);
    EXPECT_EQ(seen.tabs, 5);
    EXPECT_TRUE(seen.docName) << "tiling by DIN 19052 Part 4 names the document";
    EXPECT_FALSE(seen.bannerSwitch) << "no banners in the DIN layout without centring";
    EXPECT_FALSE(seen.orientation) << "the DIN layout fits best";
    EXPECT_TRUE(seen.oneUp);

    // the UI configuration without the banner and stamp pages
    const uint32_t banner = uint32_t(CFG_GetUIOverride(1057)), stamp = uint32_t(CFG_GetUIOverride(1058));
    ASSERT_EQ(CFG_UIsetConfigure(1057, 0), 0);
    ASSERT_EQ(CFG_UIsetConfigure(1058, 0), 0);
    od::SetDialogPresenter([&](ow::HWND sheet) {
        seen.tabs = ow::SendMessage(ow::HWND(ow::SendMessage(sheet, ps::PSM_GETTABCONTROL, 0, 0)), oc::TCM_GETITEMCOUNT, 0, 0);
        od::EndDialog(sheet, od::IDCANCEL);
        return false;
    });
    EXPECT_EQ(CDL_Print(&gui_, State(docwin)), 0x8000);
    CFG_UIsetConfigure(1057, banner);
    CFG_UIsetConfigure(1058, stamp);
    // Five tabs less the banner and the stamp page.
    EXPECT_EQ(seen.tabs, 3);
}

// The click on 1025 opens the driver's dialog from within the sheet. Landscape chosen there and
// the 3 copies typed in the sheet must both end up in the one device mode of the print context.
TEST_F(SheetAlone, ThePrinterPropertiesGoThroughTheDriverIntoThePrintContext) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    const std::string tif = Document(1, "one");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    Selection(docwin, 1);
    // The driver's dialog opens while the sheet is still up, so its answer has to be waiting
    // before CDL_Print is called.
    od::QueueDialogAnswer(od::DialogAnswer("DOCUMENTPROPERTIES").Click(1057).Click(od::IDOK));
    od::QueueDialogAnswer(od::DialogAnswer(kSheet).SelectText(1139, "A4 PDF").Type(1154, "3").Click(1025));
    EXPECT_NE(CDL_Print(&gui_, State(docwin)), -1);
    EXPECT_NE(Journal("dialog").find("DOCUMENTPROPERTIES"), std::string::npos) << Journal("dialog");
    pr::DevMode d;
    // The print context begins with a device mode as raw bytes; ReadDevMode turns it into fields
    // and fails if the bytes do not form one.
    const auto* ctx = static_cast<const uint8_t*>(PRN_GetPrintContext());
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(pr::ReadDevMode(ctx, pr::kDevModeSize, &d));
    EXPECT_EQ(d.deviceName, "A4 PDF");
    EXPECT_EQ(d.orientation, pr::DMORIENT_LANDSCAPE);
    EXPECT_EQ(d.copies, 3);
}

// Control 1003 feeds the first stamp message. Of 3000 typed characters 2048 are stored, not
// counting the terminator that strlen stops at.
TEST_F(SheetAlone, AStampTextIsCutTo2048AndAVisitAloneChangesNothing) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    const std::string tif = Document(1, "one");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    Selection(docwin, 1);
    auto* w = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    ASSERT_NE(w, nullptr);
    od::QueueDialogAnswer(od::DialogAnswer(kSheet).Page(4).Check(9102).Type(1003, std::string(3000, 'x')));
    EXPECT_NE(CDL_Print(&gui_, State(docwin)), -1);
    ASSERT_NE(w->messages[0], nullptr);
    EXPECT_EQ(strlen(w->messages[0]), 2048u);
    EXPECT_EQ(w->print, 1);
    // the stamp page shown and left alone: the record keeps its very texts
    const char* before = w->messages[0];
    od::QueueDialogAnswer(od::DialogAnswer(kSheet).Page(4).Page(3));
    EXPECT_NE(CDL_Print(&gui_, State(docwin)), -1);
    // Compares the two addresses, not the texts: visiting the pages must not even replace the
    // string by an equal copy.
    EXPECT_EQ(w->messages[0], before);
}

// The printable area of the page picture (its navy outline) in a picture of the page: its
// width and height.
std::pair<int, int> SheetInPicture(os::window::HWND page, int32_t group) {
    namespace ow = os::window;
    namespace og = os::gdi;
    // The group's rectangle comes in screen coordinates and the canvas uses client ones, so the
    // page's client origin on the screen is subtracted below. With the origin at 100 and the
    // group's left edge at 130, the scan starts at x = 30.
    ow::Rect c{}, g{};
    ow::GetClientRect(page, &c);
    ow::GetWindowRect(ow::GetDlgItem(page, group), &g);
    ow::Point o{};
    ow::ClientToScreen(page, &o);
    dlgtest::Canvas k(c.right, c.bottom);
    const og::HDC dc = k.dc;
    // Draws the page into the canvas's memory, so the pixels can be read without a window on a
    // screen.
    od::PrintDialog(page, dc);
    // The limits start inverted so that the first matching pixel sets all four. Colours are stored
    // as blue, green, red from the high byte down, which makes 0x800000 a half-bright blue, the
    // navy outline.
    int x1 = INT32_MAX, x2 = -1, y1 = INT32_MAX, y2 = -1;
    for (int y = g.top - o.y; y < g.bottom - o.y; ++y)
        for (int x = g.left - o.x; x < g.right - o.x; ++x)
            if ((og::GetPixel(dc, x, y) & 0xFFFFFF) == 0x800000) {
                x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
            }
    // Both edges belong to the outline, hence the 1 added: columns 10 to 19 are 10 wide. With no
    // navy pixel x2 is still -1 and the size is 0 by 0.
    return x2 < 0 ? std::pair{0, 0} : std::pair{x2 - x1 + 1, y2 - y1 + 1};
}

// Measures the drawn sheet before and after the landscape button is pressed, and on the Print page
// as well, so the picture and not just the stored orientation is tested.
TEST_F(SheetAlone, ThePagePictureTurnsWithTheOrientation) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    const std::string tif = Document(1, "one");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    Selection(docwin, 1);
    print_->mode = 1;
    namespace ow = os::window;
    namespace ps = os::propsheet;
    std::pair<int, int> portrait, landscape, onPrint;
    od::SetDialogPresenter([&](ow::HWND sheet) {
        onPrint = SheetInPicture(ps::PageWindow(sheet, 0), 1048);
        ow::SendMessage(sheet, ps::PSM_SETCURSEL, 1, 0);
        const ow::HWND page = ps::PageWindow(sheet, 1);
        portrait = SheetInPicture(page, 1086);
        // The click notification is sent to the page directly; SheetInPicture then draws the page
        // anew, so no repaint has to be waited for.
        ow::SendMessage(page, ow::WM_COMMAND, uintptr_t(5061 | (os::controls::BN_CLICKED << 16)), intptr_t(ow::GetDlgItem(page, 5061)));
        landscape = SheetInPicture(page, 1086);
        od::EndDialog(sheet, od::IDCANCEL);
        return false;
    });
    EXPECT_EQ(CDL_Print(&gui_, State(docwin)), 0x8000);
    EXPECT_GT(onPrint.second, onPrint.first) << "A4 upright on the Print page";
    EXPECT_GT(portrait.second, portrait.first);
    // The tolerance of the ratio below is narrow enough to name the paper: A4 gives 1.414 and is
    // accepted from 1.334 to 1.494, while Letter, at 279.4 / 215.9 = 1.294, would fail.
    EXPECT_GT(landscape.first, landscape.second);
    // A4's sides: 297 / 210
    EXPECT_NEAR(double(landscape.first) / landscape.second, 297.0 / 210.0, 0.08);
}

// The whole way from a document's pixels and dpi to the paper id in the device mode, with
// automatic paper choice switched on again after SetUp turned it off.
TEST_F(SheetAlone, TheDocumentsPageSizePicksThePaper) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    print_->autoPaperSelection = 1;
    print_->defaultPaperSize = 2;   // Letter
    // Pixels become lengths at 30 dpi: 330 x 510 is 11 by 17 inches. In the second case Legal
    // stands first, so a result of 1 proves that the default was used and not simply the first
    // paper.
    struct Case {
        int w, h;   // pixels at 30 dpi
        std::vector<os::printer::PageSize> papers;
        int16_t want;
    } const cases[] = {
        {248, 351, {{"Letter", 2159, 2794, 1}, {"A4", 2100, 2970, 9}}, 9},                 // 210 x 297 mm
        {248, 351, {{"Legal", 2159, 3556, 5}, {"Letter", 2159, 2794, 1}}, 1},              // no A4: the default
        {330, 510, {{"Letter", 2159, 2794, 1}, {"Tabloid", 2794, 4318, 3}}, 3},            // 11 x 17 inches
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        const std::string tif = Dir() + "/size" + std::to_string(n++) + ".tif";
        ASSERT_EQ(rastertest::Run({"convert", "-size", std::to_string(c.w) + "x" + std::to_string(c.h), "xc:white", "-monochrome",
                                   "-units", "PixelsPerInch", "-density", "30", "-compress", "Group4", tif}),
                  0);
        OBJ_Object* docwin = Show(tif);
        ASSERT_NE(docwin, nullptr);
        auto list = printers_;
        list[0].pageSizes = c.papers;
        os::printer::Set(list);
        // The refresh works on the shared state, so the current print state and printer name must
        // be in it before the paper list is read.
        PS().current = State(docwin);
        cdl_CopyToWide(PS().printerName, "A4 PDF");
        // Drops the device mode left from an earlier round, so the one made next belongs to the
        // printer as it is now set up.
        cdl_DevModeFree();
        cdl_DevModeMakeCurrent(0, u"A4 PDF", kKindLocal);
        ASSERT_NE(cdl_DevModeGet(), nullptr);
        // Passing the settings lets the refresh choose a paper as well as list them; the choice is
        // then read out of the device mode.
        cdl_RefreshPaperList(print_);
        pr::DevMode d;
        ASSERT_TRUE(pr::ReadDevModeW(cdl_DevModeGet(), cdl_DevModeSize(), &d));
        EXPECT_EQ(d.paperSize, c.want);
        EXPECT_GT(PS().paperWidth, 0);
        cdl_DevModeFree();
    }
    PS() = PrintSheetState{};
}

// Two dialogs in turn: with flags 0 the palette is disabled and the colour is kept, with flags 2 a
// palette button sets it. The first also starts from a face that does not exist.
TEST_F(PrintSheet, TheFontDialogTakesAPaletteColourAndAnUnknownFaceBecomesTimesNewRoman) {
    SetInstanceForTests(0x0CD10002u);
    {
        SFontColourDlg dlg(0);
        cdl_CopyToWide(dlg.face, "No Such Face At All");
        dlg.colour = 0x123456, dlg.flags = 0;
        bool paletteOn = true;
        od::SetDialogPresenter([&](os::window::HWND d) {
            paletteOn = os::window::IsWindowEnabled(os::window::GetDlgItem(d, 7025));
            od::EndDialog(d, od::IDOK);
            return false;
        });
        EXPECT_EQ(dlg.DoModal(), od::IDOK);
        // The lambda refers to paletteOn, which ends with this block, so it must not stay
        // installed.
        od::SetDialogPresenter({});
        EXPECT_FALSE(paletteOn);
        EXPECT_EQ(std::u16string(dlg.face), u"Times New Roman");
        EXPECT_EQ(dlg.colour, 0x123456u) << "without the palette the colour stays";
    }
    SFontColourDlg dlg(0);
    cdl_CopyToWide(dlg.face, "Times New Roman");
    dlg.flags = 2;
    dlg.size = MeasureValue{3, 5.0};
    dlg.baseLength = 1000;
    dlg.unitsMask = 287;
    std::string sample;
    // Picks a palette colour, then changes the unit of the size to 12, the percentage of
    // baseLength.
    od::QueueDialogAnswer(od::DialogAnswer("#315").Click(7025).SelectData(5012, 12));
    od::SetDialogPresenter({});
    EXPECT_EQ(dlg.DoModal(), od::IDOK);
    EXPECT_EQ(dlg.colour, 0x888888u);
    EXPECT_EQ(dlg.size.unit, 12);
    EXPECT_DOUBLE_EQ(dlg.size.value, 5.0);
    // Undoes the instance handle set at the top, which is shared beyond this test.
    SetInstanceForTests(0);
}

// ---- the library's own code ----

TEST(PrintPages, ThePaperByTheDocumentsArea) {
    // Areas are in square millimetres. A4 has 62,370 and Letter about 60,322, so the match has to
    // keep two papers apart that differ by some 2,050; an area near none of the known ones gives
    // 0.
    EXPECT_EQ(cdl_PaperByArea(210.0 * 297.0), 9);
    EXPECT_EQ(cdl_PaperByArea(279.4 * 431.8), 17);
    EXPECT_EQ(cdl_PaperByArea(215.9 * 279.4), 1);
    EXPECT_EQ(cdl_PaperByArea(100.0 * 100.0), 0);
    PrintSheetState& ps = PS();
    // The shared state is copied and put back at the end. The checks in between do not stop the
    // test on failure, so the last line is reached.
    const PrintSheetState kept = ps;
    // A4 offered: picked; not offered: the settings' default (Letter); 11 by 17 on paper 3
    ps.paperCount = 2, ps.paperIds[0] = 1, ps.paperIds[1] = 9;
    EXPECT_EQ(cdl_ChoosePaper(9, 2), 9);
    // The list is now Letter (1) and Legal (5). The same request for A4 gives 1 or 5 according to
    // the default, 2 or 1, which shows that the second argument is an index of its own and not a
    // paper id.
    ps.paperIds[1] = 5;
    EXPECT_EQ(cdl_ChoosePaper(9, 2), 1);
    EXPECT_EQ(cdl_ChoosePaper(9, 1), 5);
    EXPECT_EQ(cdl_ChoosePaper(9, 14), 1) << "a default the printer lacks gives its first paper";
    // Paper 17 and paper 3 are both 11 by 17 inches, so a printer that offers only 3 still serves
    // a document matched to 17.
    ps.paperCount = 1, ps.paperIds[0] = 3;
    EXPECT_EQ(cdl_ChoosePaper(17, 0), 3);
    ps = kept;
}

// The threshold is the position held at 255. The lightness falls from 150 to -50 over 256 steps,
// rounded down: position 1 gives 149.2, so 149, and position 255 gives -49.2, so -50.
TEST(PrintPages, TheSliderTableAndTheStatusTexts) {
    struct Case {
        int32_t position, threshold, lightness;
    } const cases[] = {{256, 255, -50}, {0, 0, 150}, {128, 128, 50}, {255, 255, -50}, {1, 1, 149}};
    for (const Case& c : cases) {
        EXPECT_EQ(SOptionsPage::ThresholdFromSlider(c.position), c.threshold) << c.position;
        EXPECT_EQ(SOptionsPage::LightnessFromSlider(c.position), c.lightness) << c.position;
    }
    EXPECT_EQ(SOptionsPage::SliderFromLightness(150), 0);
    // Positions 255 and 256 both have lightness -50; the way back gives the end of the slider,
    // 256.
    EXPECT_EQ(SOptionsPage::SliderFromLightness(-50), 256);
    auto text = [](int32_t status) { return MessageText(SPrintPage::StatusMessage(status), 80); };
    EXPECT_EQ(text(-1), "Not Avaliable");
    EXPECT_EQ(text(0x1000), "Not Avaliable");
    EXPECT_EQ(text(0x1), "Paused");
    // Paused together with a second flag is not shown as "Paused": the combined value has no text
    // of its own and falls back to "Ready".
    EXPECT_EQ(text(0x1 | 0x80), "Ready");
    EXPECT_EQ(text(0x1000000), "Power Save");
    EXPECT_EQ(text(0x800000), "Server Unknown");
}

// Five percent of 1000 is 50, and 5.0 in unit 3 comes to the same, so one of unit 3 counts as ten
// of the base length.
TEST(PrintPages, TheFontDialogsPercentOfABaseLengthAndItsPalette) {
    const MeasureValue five = SFontColourDlg::ChangeUnit({3, 5.0}, 12, 1000.0);
    EXPECT_EQ(five.unit, 12);
    EXPECT_DOUBLE_EQ(five.value, 5.0);
    // By that rule 300.0 would be 300 percent; the result is held at 20.
    EXPECT_DOUBLE_EQ(SFontColourDlg::ChangeUnit({3, 300.0}, 12, 1000.0).value, 20.0);
    const MeasureValue back = SFontColourDlg::ChangeUnit({12, 5.0}, 3, 1000.0);
    EXPECT_EQ(back.unit, 3);
    EXPECT_NEAR(back.value, 5.0, 1e-9);
    uint32_t c = 0;
    ASSERT_TRUE(SFontColourDlg::PaletteColour(7025, &c));
    EXPECT_EQ(c, 0x888888u);
    EXPECT_STREQ(SFontColourDlg::IconOfColour(c), "IDD_GRAY_06");
    // A colour outside the palette has no icon of its own and gets the black one.
    EXPECT_STREQ(SFontColourDlg::IconOfColour(0x123456), "IDD_COLOR_BLACK");
    // An id that is no palette button is reported by the return value.
    EXPECT_FALSE(SFontColourDlg::PaletteColour(7002, &c));
}

} // namespace
