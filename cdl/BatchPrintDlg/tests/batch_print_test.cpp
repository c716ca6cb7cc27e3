// The batch print dialog through the core's stub: files from two folders made by tiffcp,
// their rows checked against tiffinfo and stat, the list sorted, moved and pruned by its
// heading, context menu and Delete key, and the documents the print library's batch entry
// receives (a recording stand-in under the print library's row), in the rows' order.
#include <filesystem>
#include <functional>

#include "files.h"
#include "batch_print_dlg.h"
#include "os/dialog.h"
#include "os/menu.h"
#include "viw_fixture.h"
#include "vx/flr.h"
#include "vx/stubs.h"

// Declared here so that Run can enter the dialog directly, without the core's stub that the later
// command test goes through.
extern "C" int32_t iCDL_BatchPrint(void);

namespace {

using namespace viwtest;
using vx::cdl::CBatchPrintDlg;
using vx::cdl::SSortListCtrl;
namespace od = os::dialog;
namespace ow = os::window;

// Ids are kept, not pointers, because the documents are released by the time the tests look. SetUp
// replaces the whole record, so no call counts carry over between tests.
struct Batch {
    int calls = 0;
    std::vector<uint32_t> ids;   // the documents handed over, in order
} g_batch;

// Stands in for iPRN_APIBatchPrint and reads the ids during the call, while the list it was handed
// is still alive.
int32_t SeenBatch(OBJ_Object* list) {
    g_batch.calls++;
    for (int32_t k = 0, n = OBJ_ListGetCountTrace(list, VX_HERE); k < n; ++k)
        g_batch.ids.push_back(OBJ_GetObjectIDTrace(OBJ_ListGetObjectTrace(list, k, VX_HERE), VX_HERE));
    return 0;
}

std::string Output(const std::string& command) { return vxtest::Shell(command); }

class BatchPrint : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        // the dialog of the library's code linked here, so the steps see its state
        vx::cdl::SetInstanceForTests(0x0CD19200u);
        g_batch = Batch{};
        od::ClearFileAnswers();
        os::menu::ClearPopupAnswers();
    }
    // Undoes SetUp in reverse, with the base class last. The presenter is cleared here too, in
    // case a test ended before Run did so.
    void TearDown() override {
        od::SetFilePresenter({});
        od::ClearFileAnswers();
        os::menu::ClearPopupAnswers();
        vx::cdl::SetInstanceForTests(0);
        ViewWindowTest::TearDown();
    }
    // A G4 TIFF of `pages` pages joined by tiffcp.
    std::string Tiff(const std::string& folder, const std::string& name, int pages) {
        std::filesystem::create_directories(folder);
        // The single page gets a prefix so that it can't clash with the joined file, and it is
        // removed once joined. A failed tool yields an empty path, which the tests assert on
        // before opening a dialog.
        const std::string one = folder + "/one-" + name + ".tif", out = folder + "/" + name;
        if (rastertest::Run({"convert", "-size", "200x150", "xc:white", "-fill", "black", "-draw", "rectangle 20,20 120,60",
                             "-monochrome", "-density", "100", "-compress", "Group4", one}) != 0)
            return {};
        std::vector<std::string> argv = {"tiffcp", "-c", "g4"};
        // The same page is named `pages` times, and tiffcp writes one directory for each.
        for (int k = 0; k < pages; ++k) argv.push_back(one);
        argv.push_back(out);
        if (rastertest::Run(argv) != 0) return {};
        std::filesystem::remove(one);
        return out;
    }
    // Counts the directories tiffinfo reports, so the expected page count does not come from the
    // engine under test.
    static int TiffPages(const std::string& path) {
        return std::stoi(Output("tiffinfo '" + path + "' 2>/dev/null | grep -c 'TIFF Directory'"));
    }
    static std::string SizeText(const std::string& path) {
        // The size is cut down to whole kilobytes and then one is added: 1023 bytes give "1 KB"
        // and 1024 give "2 KB".
        return std::to_string(std::filesystem::file_size(path) / 1024 + 1) + " KB";
    }
    // Each confirmation of the file part runs one step while the dialog is up; a step that
    // gives no answer lets the dialog end (Print has closed it, or nobody confirms: Cancel).
    void Run(std::vector<std::function<bool(CBatchPrintDlg&, od::FileAnswer*)>> steps) {
        size_t at = 0;
        // The presenter holds references to `at` and `steps`, which live only as long as this
        // call, so it must be taken out again before Run returns.
        od::SetFilePresenter([&](const od::OpenFileName&, bool, od::FileAnswer* out) {
            CBatchPrintDlg* dlg = CBatchPrintDlg::Running();
            // Running out of steps gives no answer, which ends a dialog that would otherwise keep
            // asking.
            if (!dlg || at >= steps.size()) return false;
            return steps[at++](*dlg, out);
        });
        // The result is 1 after Print and after Cancel alike, so tests tell the two apart by
        // g_batch.calls.
        EXPECT_EQ(iCDL_BatchPrint(), 1);
        od::SetFilePresenter({});
        // Checks inside a step that never ran would pass unnoticed; this catches a dialog that
        // closed too early.
        EXPECT_EQ(at, steps.size()) << "every step ran";
    }
    static std::vector<std::string> Column(CBatchPrintDlg& d, int32_t c) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < d.List().Count(); ++i) out.push_back(d.List().Text(i, c));
        return out;
    }
    static std::string Label(CBatchPrintDlg& d, int32_t id) {
        char text[64] = {};
        od::GetDlgItemTextA(d.Template(), id, text, sizeof text);
        return text;
    }
    // The click is packed as y in the high word and x in the low one. It lands 4 pixels into the
    // row, counted from under the heading, so the list must not be scrolled.
    static void Select(CBatchPrintDlg& d, int32_t row) {
        ow::HWND list = d.List().Handle();
        ow::SendMessage(list, ow::WM_LBUTTONDOWN, 0,
                        (intptr_t(ow::kListHeaderHeight + row * ow::kListRowHeight + 4) << 16) | 10);
    }
    // Queue the menu's answer before calling this. Messages are pumped before it returns, so a
    // chosen command has taken effect when the caller reads the rows.
    static void RightClick(CBatchPrintDlg& d, int32_t row) {
        ow::SendMessage(d.List().Handle(), ow::WM_RBUTTONDOWN, 0,
                        (intptr_t(ow::kListHeaderHeight + row * ow::kListRowHeight + 4) << 16) | 10);
        ow::PumpMessages();
    }
    std::vector<uint32_t> DocumentIds(CBatchPrintDlg& d) {
        std::vector<uint32_t> ids;
        // No document list counts as an empty one, so this also works before the first file is
        // added.
        for (int32_t k = 0, n = d.Documents() ? OBJ_ListGetCountTrace(d.Documents(), VX_HERE) : 0; k < n; ++k)
            ids.push_back(OBJ_GetObjectIDTrace(OBJ_ListGetObjectTrace(d.Documents(), k, VX_HERE), VX_HERE));
        return ids;
    }
};

TEST_F(BatchPrint, RowsFromTwoFoldersSortMoveDeleteAndPrintInRowOrder) {
    const std::string a = dir_ + "/first", b = dir_ + "/second";
    // The page counts are picked to tell the sorts apart: as texts they would run 10, 2, 9, as
    // numbers 2, 9, 10.
    const std::string nine = Tiff(a, "nine.tif", 9), ten = Tiff(a, "ten.tif", 10), two = Tiff(b, "two.tif", 2);
    ASSERT_FALSE(nine.empty() || ten.empty() || two.empty()) << "convert and tiffcp make the files";
    // Bound before Run, because Print calls the entry while the dialog is still up.
    RowBinder printer(4, "VX_prnbatch.dll", {{"iPRN_APIBatchPrint", reinterpret_cast<void*>(&SeenBatch)}});
    std::vector<uint32_t> opened, released;
    Run({
        [&](CBatchPrintDlg& d, od::FileAnswer* out) {
            EXPECT_EQ(d.List().Count(), 0);
            EXPECT_FALSE(ow::IsWindowEnabled(ow::GetDlgItem(d.Template(), 9203))) << "Print waits for a row";
            // Control 9209 shows the page total, 9207 the number of files, and 9203 is Print.
            EXPECT_EQ(Label(d, 9209), "0");
            out->folder = a;
            // Ten comes before nine on purpose: the rows must keep the order of the answer, not
            // that of the names.
            out->names = {"ten.tif", "nine.tif"};
            return true;
        },
        [&](CBatchPrintDlg& d, od::FileAnswer* out) {
            // the dialog stayed open; a second folder, with a file of the first again
            EXPECT_EQ(d.List().Count(), 2);
            out->folder = b;
            out->names = {"two.tif"};
            return true;
        },
        [&](CBatchPrintDlg&, od::FileAnswer* out) {
            out->folder = a;
            // This path is already in the list; the next step expects it to add neither a row, nor
            // pages, nor a document.
            out->names = {"nine.tif"};
            return true;
        },
        [&](CBatchPrintDlg& d, od::FileAnswer*) {
            EXPECT_EQ(Column(d, 0), (std::vector<std::string>{ten, nine, two})) << "the path twice is one row";
            EXPECT_EQ(Column(d, 1), (std::vector<std::string>{std::to_string(TiffPages(ten)), std::to_string(TiffPages(nine)),
                                                              std::to_string(TiffPages(two))}));
            EXPECT_EQ(Column(d, 2), (std::vector<std::string>{SizeText(ten), SizeText(nine), SizeText(two)}));
            // 10 + 9 + 2 pages, with nine.tif counted once.
            EXPECT_EQ(Label(d, 9209), "21");
            EXPECT_EQ(Label(d, 9207), "3");
            EXPECT_TRUE(ow::IsWindowEnabled(ow::GetDlgItem(d.Template(), 9203)));
            EXPECT_EQ(OBJ_ListGetCountTrace(d.Documents(), VX_HERE), 3);
            // Taken before any sorting, so the ids stand in opening order: ten, nine, two. The
            // check after printing turns positions back into names by this order.
            opened = DocumentIds(d);
            // the page column's heading: 2, 9, 10 as numbers, then the other way
            ow::HWND list = d.List().Handle();
            ow::Rect client{};
            ow::GetClientRect(list, &client);
            // Aims 4 pixels past seven tenths of the list's width and 5 down, inside the second
            // heading. A client width of 400 gives x = 284. If the column widths change, this must
            // follow.
            const intptr_t pagesHeading = (5 << 16) | (client.right * 7 / 10 + 4);
            ow::SendMessage(list, ow::WM_LBUTTONDOWN, 0, pagesHeading);
            EXPECT_EQ(Column(d, 1), (std::vector<std::string>{"2", "9", "10"}));
            ow::LvColumn c;
            c.mask = ow::LVCF_FMT | ow::LVCF_IMAGE;
            ow::SendMessage(list, ow::LVM_GETCOLUMN, 1, reinterpret_cast<intptr_t>(&c));
            EXPECT_TRUE(c.fmt & ow::LVCFMT_BITMAP_ON_RIGHT) << "the arrow on the sorted heading";
            EXPECT_EQ(c.image, d.List().upImage);
            // A second click on the same heading turns the direction round.
            ow::SendMessage(list, ow::WM_LBUTTONDOWN, 0, pagesHeading);
            EXPECT_EQ(Column(d, 1), (std::vector<std::string>{"10", "9", "2"}));
            // the last row (2 pages) cannot move down: the greyed item does nothing
            os::menu::QueuePopupAnswer(32772);
            RightClick(d, 2);
            EXPECT_EQ(Column(d, 1), (std::vector<std::string>{"10", "9", "2"}));
            os::menu::QueuePopupAnswer(9252);   // Move To Top
            RightClick(d, 2);
            // The row moved from the bottom to the top, and the other two kept their order.
            EXPECT_EQ(Column(d, 0), (std::vector<std::string>{two, ten, nine}));
            EXPECT_EQ(Column(d, 1), (std::vector<std::string>{"2", "10", "9"}));
            // the ten-page file goes by the Delete key
            Select(d, 1);
            ow::SendMessage(list, ow::WM_KEYDOWN, ow::VK_DELETE, 0);
            EXPECT_EQ(Column(d, 0), (std::vector<std::string>{two, nine}));
            // 21 less the 10 pages of the deleted file.
            EXPECT_EQ(Label(d, 9209), "11");
            EXPECT_EQ(Label(d, 9207), "2");
            EXPECT_EQ(OBJ_ListGetCountTrace(d.Documents(), VX_HERE), 2);
            // An id that no longer resolves means its document was released; just one of the three
            // may be gone at this point.
            for (uint32_t id : opened)
                if (!OBJ_GetObjectFromIDTrace(id, VX_HERE)) released.push_back(id);
            EXPECT_EQ(released.size(), 1u) << "the deleted row's document is released";
            // Print is pressed from inside the step, so the step then returns false to leave the
            // file part unanswered.
            ow::SendMessage(d.Template(), ow::WM_COMMAND, 9203, 0);
            return false;
        },
    });
    ASSERT_EQ(g_batch.calls, 1);
    // Fatal on purpose, as the loop and the order check below make sense only with two ids.
    ASSERT_EQ(g_batch.ids.size(), 2u);
    std::vector<std::string> printed;
    for (uint32_t id : g_batch.ids) {
        EXPECT_EQ(OBJ_GetObjectFromIDTrace(id, VX_HERE), nullptr) << "released when the dialog went";
        printed.push_back(std::find(opened.begin(), opened.end(), id) - opened.begin() == 0   ? "ten"
                          : std::find(opened.begin(), opened.end(), id) - opened.begin() == 1 ? "nine"
                                                                                                : "two");
    }
    // The documents were opened as ten, nine, two. Sorting, moving and deleting left the rows as
    // two, nine, and the print entry must receive that order.
    EXPECT_EQ(printed, (std::vector<std::string>{"two", "nine"})) << "the rows' order, not the opening order";
}

TEST_F(BatchPrint, CancelReleasesEveryDocumentWithoutPrinting) {
    const std::string a = dir_ + "/only";
    const std::string three = Tiff(a, "three.tif", 3), four = Tiff(a, "four.tif", 4);
    ASSERT_FALSE(three.empty() || four.empty());
    // The recorder is bound although nothing should print, so that a stray call would be counted.
    RowBinder printer(4, "VX_prnbatch.dll", {{"iPRN_APIBatchPrint", reinterpret_cast<void*>(&SeenBatch)}});
    std::vector<uint32_t> opened;
    Run({
        [&](CBatchPrintDlg&, od::FileAnswer* out) {
            out->folder = a;
            out->names = {"three.tif", "four.tif"};
            return true;
        },
        [&](CBatchPrintDlg& d, od::FileAnswer* out) {
            EXPECT_EQ(Column(d, 1), (std::vector<std::string>{"3", "4"}));
            // The ids are noted while the dialog is up; after Cancel they are the only way to ask
            // whether the documents are gone.
            opened = DocumentIds(d);
            EXPECT_GE(opened.size(), 2u);
            out->ok = false;   // Cancel
            // Here true means an answer was given, and that answer is Cancel; returning false
            // would mean no answer at all.
            return true;
        },
    });
    EXPECT_EQ(g_batch.calls, 0);
    for (uint32_t id : opened) EXPECT_EQ(OBJ_GetObjectFromIDTrace(id, VX_HERE), nullptr);
    // Print with nothing added only closes the dialog
    Run({[&](CBatchPrintDlg& d, od::FileAnswer*) {
        // With no file added there is no document list, not an empty one, and Print must cope with
        // that without calling the print library.
        EXPECT_EQ(d.Documents(), nullptr);
        ow::SendMessage(d.Template(), ow::WM_COMMAND, 9203, 0);
        return false;
    }});
    EXPECT_EQ(g_batch.calls, 0);
}

// Goes in through the core's CDL_BatchPrint, not the entry that Run uses. No presenter or answer
// is set, so the file dialog ends with no names.
TEST_F(BatchPrint, TheCoresCommandReachesTheLibrarysDialog) {
    // Emptied first, so that the text searched below comes from this run alone.
    os::journal::Clear();
    EXPECT_EQ(CDL_BatchPrint(), 1) << "nobody confirms: cancelled, still 1";
    std::string all;
    for (auto& e : os::journal::Of("filedialog")) all += e.text + "\n";
    EXPECT_NE(all.find("open explorer multi template=\"#9200\" hook=1 names=0 result=0"), std::string::npos) << all;
}

// Compare is static, so no window or fixture is needed. "+4" and "4.0" are equal because both read
// as 4, and "Zeta" precedes "alpha" because capitals have the lower codes.
TEST(SortListCompare, NumbersDatesAndTexts) {
    struct Case {
        const char* a;
        const char* b;
        int32_t want;
    } cases[] = {
        {"9", "10", -1},        {" 10 ", "9", 1},        {"-3", "2", -1},        {"+4", "4.0", 0},
        {"1.5", "1.25", 1},     {"Zeta", "alpha", -1},   {"alpha", "Zeta", 1},   {"", "9", -1},
        {"abc", "abc", 0},      {"2024-01-02", "2023-12-31", 1},                 {"/b/x", "/a/y", 1},
    };
    for (const Case& c : cases) {
        // Names the pair in a failure message, since the cases share one expectation line.
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(SSortListCtrl::Compare(c.a, c.b), c.want);
    }
}

} // namespace
