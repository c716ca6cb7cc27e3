// Pages of G4 documents printed through the plug-in onto the A4 page-file printer: the
// PDF's pages, sizes and ink where the fitted, centred or actual-size page puts it, page
// ranges and their refusals, copies and collation, and a print entry refused during a run.
#include <csignal>
#include <cmath>

#include <sys/wait.h>
#include <unistd.h>

#include "prn_fixture.h"
#include "vx/cfg.h"
#include "vx/rmm.h"

namespace {

using namespace prntest;

// The first of ThreePages: a bar at 50..1100 x 60..90 on 1200 x 900 pixels at 200 dpi.
constexpr int kW = 1200, kH = 900;

class PrintRun : public PrintTest {
protected:
    // A null result tells the caller to skip. GTEST_SKIP contains a return without a value, so it
    // has to stand in the test body and cannot be used in this function.
    OBJ_Object* ShowThree() {
        if (!HaveConvert()) return nullptr;
        const std::string tif = ThreePages(Dir(), "three");
        return Show(tif);
    }
};

TEST_F(PrintRun, ThreePagesFittedAndCentredOnA4) {
    OBJ_Object* docwin = ShowThree();
    if (!docwin) GTEST_SKIP() << "convert missing";
    // The third argument selects the pages: in these tests 3 prints the whole document, 1 a single
    // page and 2 the range given by the next two arguments. The two -1 near the end pass no scale
    // and no mode, and the page is expected fitted as SetUp's settings ask.
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 3, 0, 0, 1, 0, 0, -1, -1, 0), 0);
    EXPECT_EQ(rastertest::Run({"qpdf", "--check", out_}), 0);
    const std::string info = PdfInfo();
    // The run of spaces is pdfinfo's own column padding and belongs to the match.
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    // A4 in points: 210 mm / 25.4 * 72 is 595.276, and 297 mm gives 841.89.
    EXPECT_NE(info.find("595.276 x 841.89"), std::string::npos) << info;
    // fitted: 2480 / 1200 printer pixels a pixel, centred on the sheet's height
    const double f = 2480.0 / kW;
    // With f = 2.067 the 900 lines become 1860, which leaves (3508 - 1860) / 2 = 824 rows above
    // the page. The bar's upper edge is then expected near 824 + 60 * 2.067 = 948.
    const int top = int((3508 - kH * f) / 2);
    const Box b = Rendered(1);
    // Six printer pixels are about three page pixels at this scale, room for the rounding of the
    // scaled edges and of pdftoppm's rendering.
    EXPECT_NEAR(b.x1, 50 * f, 6);
    EXPECT_NEAR(b.x2, 1100 * f, 6);
    EXPECT_NEAR(b.y1, top + 60 * f, 6);
    EXPECT_NEAR(b.y2, top + 90 * f, 6);
    const auto jobs = Jobs();
    // The three pages belong to one job, so the journal holds one job line for the run and not one
    // for each page.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(jobs[0].text.find("pages=3"), std::string::npos) << jobs[0].text;
}

TEST_F(PrintRun, AMergedPagePrintsThroughARasterizedCopyAndTheWindowKeepsItsPage) {
    OBJ_Object* docwin = ShowThree();
    if (!docwin) GTEST_SKIP() << "convert missing";
    OBJ_Object* shown = PageOf(docwin);
    print_->merge = 1;
    const int32_t printed = PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, -1, -1, 0);
    // Reset before the result is asserted, since a failing ASSERT leaves the test at once and
    // would step over this line.
    print_->merge = 0;
    ASSERT_EQ(printed, 0);
    bool copied = false;
    // The PDF is expected to look as it does without merging, so the journal line is what tells
    // that the page went through a copy.
    for (const auto& e : os::journal::Of("print")) copied |= e.text.rfind("rasterized copy made", 0) == 0;
    EXPECT_TRUE(copied);
    // The page objects themselves are compared: the window has to hold the same object as before
    // the run, not an equal page or the copy.
    EXPECT_EQ(PageOf(docwin), shown) << "the window shows its own page again";
    EXPECT_EQ(Pages(), 1);
    // the copy at the printer's resolution prints where the page itself does
    const double f = 2480.0 / kW;
    const int top = int((3508 - kH * f) / 2);
    const Box b = Rendered(1);
    // The tolerance is 8 instead of the 6 used for the directly printed page, as the copy puts one
    // more scaling step between the page and the sheet.
    EXPECT_NEAR(b.x1, 50 * f, 8);
    EXPECT_NEAR(b.x2, 1100 * f, 8);
    EXPECT_NEAR(b.y1, top + 60 * f, 8);
    EXPECT_NEAR(b.y2, top + 90 * f, 8);
}

TEST_F(PrintRun, ActualSizePrintsAnInchAsAnInch) {
    OBJ_Object* docwin = ShowThree();
    if (!docwin) GTEST_SKIP() << "convert missing";
    print_->center = 0;
    // The ninth argument sets the scale type for this run, here 2, although the settings still
    // hold 1. With centring off the page starts at the sheet's corner, so its offsets need no
    // margin term: 50 * 1.5 = 75 across and 60 * 1.5 = 90 down.
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, 2, -1, 0), 0);
    const Box b = Rendered(1);
    // 200 dpi pixels at 300 dpi: the bar is 1051 x 1.5 printer pixels long, at the corner
    EXPECT_NEAR(b.x2 - b.x1 + 1, 1051 * 1.5, 4);
    EXPECT_NEAR(b.x1, 50 * 1.5, 3);
    EXPECT_NEAR(b.y1, 60 * 1.5, 3);
}

TEST_F(PrintRun, RangesAndTheirRefusals) {
    Draft();
    OBJ_Object* docwin = ShowThree();
    if (!docwin) GTEST_SKIP() << "convert missing";
    // One case for each way a range can be wrong on three pages: the end before the start, a start
    // before page 1, an end past the last page, and a range wholly past it.
    struct Case {
        int32_t first, last;
    } refused[] = {{3, 2}, {0, 2}, {1, 4}, {4, 4}};
    for (const Case& c : refused) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        EXPECT_EQ(PRN_APIPrint(docwin, 0, 2, c.first, c.last, 1, 0, 0, -1, -1, 0), -1);
        // The refused ranges have to come before the accepted one, because that one creates out_.
        // No file and no job line mean that the refusal came before anything was sent to the
        // printer.
        EXPECT_FALSE(std::filesystem::exists(out_));
        EXPECT_TRUE(Jobs().empty());
    }
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 2, 2, 3, 1, 0, 0, -1, -1, 0), 0);
    EXPECT_EQ(Pages(), 2);
    auto* run = static_cast<PRN_RunRecord*>(PRN_GetMiscGlobalVars());
    ASSERT_NE(run, nullptr);
    // SetUp clears the run record, so 2 and 3 come from the accepted run.
    EXPECT_EQ(run->firstPage, 2);
    EXPECT_EQ(run->lastPage, 3);
    // the window shows its page again afterwards
    EXPECT_EQ(DOC_Get(PageOf(docwin), DOC_GET_PAGE_NUMBER, 0, 0), 1);
}

TEST_F(PrintRun, CopiesByTheDriverOrByPassesWhenCollated) {
    Draft();
    OBJ_Object* docwin = ShowThree();
    if (!docwin) GTEST_SKIP() << "convert missing";
    // The sixth argument asks for three copies. They show as copies=3 in a single job line, the
    // request passed on to the driver.
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 3, 0, 0, 3, 0, 0, -1, -1, 0), 0);
    // The driver makes the copies: each page three times, not collated.
    ASSERT_EQ(Pages(), 9);
    // The list leaves out 1, 4 and 7, the first copy of each page. The others are compared with
    // the first of their group of three: for n = 5, (5 - 1) / 3 * 3 + 1 = 4.
    for (int n : {2, 3, 5, 6, 8, 9}) {
        const Box first = Rendered((n - 1) / 3 * 3 + 1), copy = Rendered(n);
        // The boxes are compared exactly, without the tolerance of the placement tests, because
        // copies of one page have to match to the pixel.
        EXPECT_TRUE(copy.x1 == first.x1 && copy.x2 == first.x2 && copy.y1 == first.y1 && copy.y2 == first.y2) << n;
    }
    const Box one = Rendered(1), two = Rendered(4);
    // Without this check the comparison above would also pass for a document printed as nine equal
    // pages.
    EXPECT_FALSE(one.x1 == two.x1 && one.x2 == two.x2 && one.y1 == two.y1 && one.y2 == two.y2) << "the pages differ";
    auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(jobs[0].text.find("copies=3"), std::string::npos) << jobs[0].text;
    // Cleared so that Jobs() below finds the second run alone.
    os::journal::Clear();
    print_->copies[0] = 3, print_->copies[1] = 1;
    Output("collated.pdf");
    // The copies argument is 0 here, and the count of 3 and the collating flag come from the
    // settings just changed. The run then repeats the whole range three times and asks the driver
    // for copies=1; passing on 3 as well would multiply the pages to 27.
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 3, 0, 0, 0, 0, 0, -1, -1, 0), 0);
    EXPECT_EQ(Pages(), 9) << "the range three times";
    jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(jobs[0].text.find("copies=1"), std::string::npos) << jobs[0].text;
}

TEST_F(PrintRun, FourPagesASheetPutTheFifthTopLeft) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    const std::string tif = Dir() + "/five.tif";
    // Each parenthesised group makes one image in convert's list, and the list is written as one
    // TIFF page per image. The options added after the loop apply to all five.
    std::vector<std::string> argv = {"convert"};
    for (int k = 0; k < 5; ++k)
        for (const char* a : {"(", "-size", "800x1000", "xc:white", "-fill", "black", "-draw", "rectangle 100,100 699,899", ")"})
            argv.push_back(a);
    for (const char* a : {"-monochrome", "-density", "200", "-compress", "Group4"}) argv.push_back(a);
    argv.push_back(tif);
    ASSERT_EQ(rastertest::Run(argv), 0);
    Draft();
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    print_->printMode = 4;
    // Mode 1 keeps the sheet upright, so that the half-sheet limits below can be taken from 2480 x
    // 3508.
    print_->mode = 1;
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 3, 0, 0, 1, 0, 0, -1, -1, 0), 0);
    // Four pages fill the first sheet and the fifth goes alone onto the second: 5 pages at 4 a
    // sheet make 2.
    EXPECT_EQ(Pages(), 2);
    const Box b = Rendered(2);
    // A sheet without ink has -1 in all its edges and would pass both limits below, so ink is
    // required first.
    ASSERT_GE(b.x1, 0);
    // The printer works at 75 dpi here, but Rendered draws the PDF at 300 dpi whatever the printer
    // used. The halves are therefore 1240 and 1754 pixels.
    EXPECT_LT(b.x2, 2480 / 2);
    EXPECT_LT(b.y2, 3508 / 2);
}

TEST_F(PrintRun, APrintEntryDuringARunIsRefused) {
    Draft();
    OBJ_Object* docwin = ShowThree();
    if (!docwin) GTEST_SKIP() << "convert missing";
    // a message that calls the library again; the abort procedure dispatches it mid-run
    static int32_t nested = 1;
    // Assigned again because a static is initialised once per process and a repeated test would
    // start with the last result. With 1 as the start value, -1 can come just from the nested
    // call, and a message that was not dispatched leaves the 1 in place.
    nested = 1;
    // The window procedure captures nothing and reaches nested because it is static.
    win::RegisterClass("PrnNested", [](win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        if (m == win::WM_USER + 5) {
            nested = PRN_SetPrintContext(nullptr);
            return 0;
        }
        return win::DefWindowProc(w, m, wp, lp);
    });
    win::HWND w = win::CreateWindow("PrnNested", "nested", 0, 0, win::Rect{0, 0, 10, 10}, false);
    ASSERT_NE(w, 0u);
    // Posted before the print starts, so the message is waiting in the queue when the abort
    // procedure first looks there during the run.
    win::PostMessage(w, win::WM_USER + 5, 0, 0);
    // The outer run still has to succeed: refusing the nested entry must not disturb the one in
    // progress.
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, -1, -1, 0), 0);
    EXPECT_EQ(nested, -1);
    bool journalled = false;
    for (auto& e : os::journal::Of("print")) journalled |= e.text.find("refused iPRN_SetPrintContext") != std::string::npos;
    EXPECT_TRUE(journalled);
    win::DestroyWindow(w);
}

TEST_F(PrintRun, DocumentNamesAreCutToTheirField) {
    Draft();
    OBJ_Object* docwin = ShowThree();
    if (!docwin) GTEST_SKIP() << "convert missing";
    OBJ_Object* root = OBJ_GetRootTrace(PageOf(docwin), VX_HERE);
    const std::string longName(300, 'n');
    // The name is set on the root object above the page, where the print run takes the document's
    // name from.
    ISL_SetProperty(root, DOC_PROP_NAME, VXLPARAM(longName.c_str()));
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, -1, -1, 0), 0);
    const auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    const size_t at = jobs[0].text.find("doc=\"");
    ASSERT_NE(at, std::string::npos);
    // The 5 skips doc=" itself, so end - at - 5 is the length of the name between the quotes. If
    // the closing quote were cut off, end would be npos and the upper limit of 83 would fail.
    const size_t end = jobs[0].text.find('"', at + 5);
    EXPECT_GT(end - at - 5, 0u);
    EXPECT_LE(end - at - 5, 83u) << jobs[0].text;
}

} // namespace

namespace {

TEST_F(PrintRun, TheInteractivePrintKeepsTheRangeOfTheSameDocument) {
    Draft();
    OBJ_Object* docwin = ShowThree();
    if (!docwin) GTEST_SKIP() << "convert missing";
    // the print sheet left unanswered is accepted as it opens: the whole document
    AnswerPrintFile();
    ASSERT_EQ(PRN_Print(docwin, 0), 0);
    EXPECT_EQ(Pages(), 3);
    // The pointer leads to the library's own record, so the checks after the later prints read
    // what those runs left in it.
    auto* run = static_cast<PRN_RunRecord*>(PRN_GetMiscGlobalVars());
    EXPECT_EQ(run->firstPage, 1);
    EXPECT_EQ(run->lastPage, 3);
    EXPECT_EQ(run->pageRange, 1);
    // what the sheet leaves is kept while the same document prints again
    run->firstPage = 2;
    // Each print gets a file name of its own, and one dialog answer is queued before each, since
    // every interactive run to a file asks again. With first page 2 and last page 3 in the record,
    // the second print has two pages.
    Output("again.pdf");
    AnswerPrintFile();
    ASSERT_EQ(PRN_Print(docwin, 0), 0);
    EXPECT_EQ(Pages(), 2);
    // another document starts from all its pages
    const std::string other = Dir() + "/other.tif";
    ASSERT_EQ(rastertest::Run({"convert", "-size", "400x300", "xc:white", "-fill", "black", "-draw", "rectangle 10,10 200,100",
                               "-monochrome", "-density", "100", "-compress", "Group4", other}),
              0);
    OBJ_Object* second = Show(other);
    ASSERT_NE(second, nullptr);
    Output("other.pdf");
    AnswerPrintFile();
    ASSERT_EQ(PRN_Print(second, 0), 0);
    EXPECT_EQ(Pages(), 1);
    // The record held 2 to 3 before this print. Both ends have to be set anew, as a document of
    // one page has neither page 2 nor page 3.
    EXPECT_EQ(run->firstPage, 1);
    EXPECT_EQ(run->lastPage, 1);
}

// Two copies from the print sheet: collated, the range twice and the driver asked for one
// copy; not collated, each page twice from the driver.
TEST_F(PrintRun, TheInteractivePrintMakesEachCopyOnce) {
    Draft();
    OBJ_Object* docwin = ShowThree();
    if (!docwin) GTEST_SKIP() << "convert missing";
    auto same = [](const Box& a, const Box& b) { return a.x1 == b.x1 && a.x2 == b.x2 && a.y1 == b.y1 && a.y2 == b.y2; };
    for (int collate : {1, 0}) {
        print_->copies[0] = 2, print_->copies[1] = int16_t(collate);
        // Separate names keep the second pass from counting the pages of the first pass's PDF.
        Output(collate ? "collated.pdf" : "uncollated.pdf");
        AnswerPrintFile();
        ASSERT_EQ(PRN_Print(docwin, 0), 0);
        // Three pages twice make six for either setting. If the passes and the driver both made
        // the copies there would be twelve. It is an ASSERT because the loops below rely on six
        // pages being there.
        ASSERT_EQ(Pages(), 6) << "collate " << collate;
        std::vector<Box> pages;
        for (int n = 1; n <= 6; ++n) pages.push_back(Rendered(n));
        // collated 1 2 3 1 2 3, else 1 1 2 2 3 3
        const std::vector<int> order = collate ? std::vector<int>{0, 1, 2, 0, 1, 2} : std::vector<int>{0, 0, 1, 1, 2, 2};
        // The places where each page of the document first appears: 0, 1, 2 when the range is
        // repeated, and 0, 2, 4 when each page is followed by its copy.
        const std::vector<Box> firsts = collate ? std::vector<Box>{pages[0], pages[1], pages[2]}
                                                : std::vector<Box>{pages[0], pages[2], pages[4]};
        EXPECT_FALSE(same(firsts[0], firsts[1]) || same(firsts[1], firsts[2])) << "the pages differ";
        // order maps an output page to its document page. Collated, the fourth output page has n =
        // 3 and order[3] = 0, so it must equal the first page.
        for (int n = 0; n < 6; ++n) EXPECT_TRUE(same(pages[size_t(n)], firsts[size_t(order[size_t(n)])])) << collate << " " << n;
    }
}

TEST_F(PrintRun, PrintToFileAsksForTheFileAndCancellingThereCancelsTheRun) {
    Draft();
    OBJ_Object* docwin = ShowThree();
    if (!docwin) GTEST_SKIP() << "convert missing";
    struct Asked {
        std::string name, filter, folder;
        uint32_t index = 0;
    } asked;
    bool cancel = false;
    const std::string chosen = Dir() + "/chosen.prn";
    os::dialog::SetFilePresenter([&](const os::dialog::OpenFileName& r, bool save, os::dialog::FileAnswer* out) {
        // Returning false leaves open dialogs unanswered by this presenter; it takes care of the
        // save dialog alone.
        if (!save) return false;
        asked.name = r.file ? r.file : "";
        asked.folder = r.initialDir ? r.initialDir : "";
        asked.index = r.filterIndex;
        asked.filter.clear();
        // The filter is a row of zero-terminated strings closed by an empty one. The loop steps
        // over each string and its terminator and joins them with bars, which makes the list
        // comparable as one text.
        for (const char* f = r.filter; f && *f; f += strlen(f) + 1) asked.filter += std::string(f) + "|";
        out->ok = !cancel;
        out->folder = Dir();
        out->names = {"chosen.prn"};
        return true;
    });
    ASSERT_EQ(PRN_Print(docwin, 0), 0);
    EXPECT_EQ(asked.name, "three.prn") << "the document file's base name with the print file's extension";
    EXPECT_EQ(asked.filter.substr(0, 25), "PostScript (*.prn)|*.prn|") << asked.filter;
    EXPECT_NE(asked.filter.find("(*.*)|*.*|"), std::string::npos) << asked.filter;
    EXPECT_EQ(asked.index, 1u);
    EXPECT_EQ(asked.folder, Dir()) << "the last print file's folder";
    // The dialog's folder and name are joined and written back into the settings, replacing the
    // path that SetUp had put there.
    EXPECT_STREQ(print_->printToFileName, chosen.c_str());
    // Points the fixture's PDF helpers at the chosen file, because the run did not write to the
    // earlier out_.
    out_ = chosen;
    EXPECT_EQ(Pages(), 3);
    // leaving the dialog leaves the run: nothing printed, no error, no file
    cancel = true;
    // A name not used before, so that the missing file below speaks for the cancelled run.
    Output("never.pdf");
    os::journal::Clear();
    ASSERT_EQ(PRN_Print(docwin, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(out_));
    EXPECT_TRUE(Jobs().empty());
    // a preview spools nothing and asks nothing
    asked = Asked{};
    print_->printToFile = 1;
    // The second argument 2 makes this a preview. asked was emptied just before, so a name in it
    // would mean that the presenter had been called.
    EXPECT_EQ(PRN_Print(docwin, 2), 0);
    EXPECT_TRUE(asked.name.empty());
    // The presenter holds references to locals of this test and must be gone before they are.
    os::dialog::SetFilePresenter(nullptr);
}

TEST_F(PrintRun, LandscapeModePrintsOnALandscapeSheet) {
    Draft();
    OBJ_Object* docwin = ShowThree();
    if (!docwin) GTEST_SKIP() << "convert missing";
    // Mode 1 keeps the sheet upright and mode 2 turns it. Mode 4 turns it as well for this page,
    // which at 1200 x 900 is wider than it is high.
    struct Case {
        int32_t mode;
        const char* size;
    } cases[] = {{1, "595.276 x 841.89"}, {2, "841.89 x 595.276"}, {4, "841.89 x 595.276"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Frees the device mode kept from the previous case, so that one case's orientation is not
        // carried into the next.
        PRN_FreePrintContext();
        Output("mode" + std::to_string(c.mode) + ".pdf");
        ASSERT_EQ(PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, -1, c.mode, 0), 0);
        const std::string info = PdfInfo();
        EXPECT_NE(info.find(c.size), std::string::npos) << info;
    }
}

TEST_F(PrintRun, AnAreaPrintsOnlyTheArea) {
    OBJ_Object* docwin = ShowThree();
    if (!docwin) GTEST_SKIP() << "convert missing";
    print_->center = 0;
    // Scale type 2 is the actual size. Both ends of the area count, so units 0 to 3599 are 3600 /
    // 1200 = 3 inches, or 900 printer pixels; uncut, the bar would reach 1100 * 1.5 = 1650.
    print_->scaleType = 2;
    // page units are 1200 an inch: the left half and the top inch of the first page
    ASSERT_EQ(PRN_PrintArea(docwin, PageOf(docwin), 0, 3599, 0, 1199, 0), 0);
    const Box b = Rendered(1);
    // the bar from 50 to 1100 pixels at 200 dpi, cut where the area ends (3 inches)
    EXPECT_NEAR(b.x1, 50 * 1.5, 3);
    EXPECT_NEAR(b.x2, 900, 3);
    EXPECT_NEAR(b.y1, 60 * 1.5, 3);
    EXPECT_NEAR(b.y2, 90 * 1.5 + 1, 3);
}

TEST_F(PrintRun, APrintTypeOtherThanTheStandardOutputIsRefusedPerPage) {
    Draft();
    OBJ_Object* docwin = ShowThree();
    if (!docwin) GTEST_SKIP() << "convert missing";
    // The second argument is the print type. The refusal comes after the job has begun, so there
    // is one job line, marked as aborted, where a refused range leaves none.
    EXPECT_EQ(PRN_APIPrint(docwin, 1, 1, 0, 0, 1, 0, 0, -1, -1, 0), -1);
    const auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(jobs[0].text.find("aborted=1"), std::string::npos) << jobs[0].text;
}

TEST_F(PrintRun, APrintToFileKilledAfterItsFirstPageLeavesTheOldFile) {
    Draft();
    OBJ_Object* docwin = ShowThree();
    if (!docwin) GTEST_SKIP() << "convert missing";
    {
        // The inner block closes the stream, so the old text is in the file before the process
        // forks.
        std::ofstream old(out_);
        old << "the old file";
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // the abort procedure dispatches this at the end of the first page
        win::RegisterClass("PrnKill", [](win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
            // SIGKILL cannot be caught, so the child ends without destructors, exit handlers or
            // any tidying by the library.
            if (m == win::WM_USER + 6) raise(SIGKILL);
            return win::DefWindowProc(w, m, wp, lp);
        });
        win::HWND w = win::CreateWindow("PrnKill", "kill", 0, 0, win::Rect{0, 0, 10, 10}, false);
        win::PostMessage(w, win::WM_USER + 6, 0, 0);
        PRN_APIPrint(docwin, 0, 3, 0, 0, 1, 0, 0, -1, -1, 0);
        // Reached if the print returns without the kill. _exit keeps the child from running the
        // rest of the test program, and its normal exit makes the WIFSIGNALED check fail in the
        // parent.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    std::ifstream in(out_);
    // The old text has to be whole, which rules out that the unfinished run had already opened or
    // emptied the file under its final name.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old file");
}

} // namespace

TEST_F(PrintRun, ThePenMaskTableIsTheRunsDefaultOfTypeTwoAndIsUnloadedAfterIt) {
    Draft();
    OBJ_Object* docwin = ShowThree();
    if (!docwin) GTEST_SKIP() << "convert missing";
    const std::string masks = Dir() + "/pens.msk";
    // The paths are in single quotes because system hands the line to a shell.
    const std::string cmd = std::string("/usr/bin/python3 '") + VX_CORE_TESTSUPPORT_DIR +
                            "/../objects/ui/tests/ui_files.py' mask exact '" + masks + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    OBJ_Object** before = nullptr;
    int32_t available = 0;
    // Just the number of tables is needed for the comparison after the run, so the returned array
    // is freed at once.
    ASSERT_EQ(CFG_GetAvailableMaskTables(&before, &available), 0);
    RMM_Free(before);
    // No table is the default of type 2 before the run. The later query starts from the value 1,
    // so a null there must have been written by CFG_GetDefaultMaskTable.
    OBJ_Object* mine = reinterpret_cast<OBJ_Object*>(0);
    CFG_SetDefaultMaskTable(2, mine);
    snprintf(print_->penMaskTable, sizeof print_->penMaskTable, "%s", masks.c_str());
    AnswerPrintFile();
    ASSERT_EQ(PRN_Print(docwin, 0), 0);
    EXPECT_EQ(Pages(), 3);
    bool loaded = false;
    // After the run the table is unloaded, so the journal line with tables=1 is the trace left of
    // its having been loaded.
    for (const auto& e : os::journal::Of("print")) loaded |= e.text.find("pen masks") == 0 && e.text.find("tables=1") != std::string::npos;
    EXPECT_TRUE(loaded);
    OBJ_Object* now = reinterpret_cast<OBJ_Object*>(1);
    CFG_GetDefaultMaskTable(&now, 2);
    EXPECT_EQ(now, mine);
    OBJ_Object** after = nullptr;
    int32_t left = -1;
    ASSERT_EQ(CFG_GetAvailableMaskTables(&after, &left), 0);
    RMM_Free(after);
    EXPECT_EQ(left, available);
    // a file that is no mask table prints without one
    {
        // The temporary stream closes at the end of this statement, before the print reads the
        // file.
        std::ofstream(Dir() + "/bad.msk") << "not a mask table";
        snprintf(print_->penMaskTable, sizeof print_->penMaskTable, "%s", (Dir() + "/bad.msk").c_str());
        Output("bad.pdf");
        AnswerPrintFile();
        ASSERT_EQ(PRN_Print(docwin, 0), 0);
        EXPECT_EQ(Pages(), 3);
    }
    // PrintTest::SetUp does not touch this field, so it is emptied here for the tests that follow.
    print_->penMaskTable[0] = 0;
}
