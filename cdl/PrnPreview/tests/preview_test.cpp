// The print preview through the print library's interactive print with the preview's caller
// word: the sheets are drawn by the print routine into metafiles in a private folder, played
// here at 150 dpi and compared with the PDF printer's pages of the same settings rendered by
// pdftoppm (ImageMagick's compare); Next and Previous move by sheets, and closing deletes
// every picture and puts back the page, the selection record and the message mode.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <set>

#include "os/bitmap.h"
#include "os/dialog.h"
#include "os/folders.h"
#include "os/metafile.h"
#include "prn_fixture.h"
#include "preview_pages.h"
#include "vx/msg.h"
#include "vx/rmm.h"

namespace {

using namespace prntest;
namespace od = os::dialog;
namespace ow = os::window;
namespace fs = std::filesystem;

// These ids serve two ways: as the command word sent with WM_COMMAND and as the control id given
// to GetDlgItem, so one constant both presses a button and finds it to read its enabled state.
constexpr int32_t kNext = 58114, kPrev = 58115, kClose = 58112, kStatus = 59393, kNumPages = 58113;

// The preview's folders and pictures under the user's temporary folder.
std::vector<std::string> Pictures() {
    // Both walks are opened with an error_code, so a folder that can't be opened gives an empty
    // walk instead of an exception. An empty result therefore does not prove that the folder
    // itself is gone; AnyPreviewFolder answers that.
    std::vector<std::string> out;
    const std::string base = os::folders::UserTemp();
    std::error_code e;
    for (const auto& d : fs::directory_iterator(base, e)) {
        if (d.path().filename().string().rfind("PrnPreview-", 0) != 0) continue;
        for (const auto& f : fs::directory_iterator(d.path(), e)) out.push_back(f.path().string());
    }
    // Directory order is unspecified. The sheet comparison pairs files[k] with sheet k + 1, so it
    // relies on the pictures' names sorting in sheet order.
    std::sort(out.begin(), out.end());
    return out;
}

// Also finds a preview folder that holds no pictures, which Pictures() would report as an empty
// list.
bool AnyPreviewFolder() {
    std::error_code e;
    for (const auto& d : fs::directory_iterator(os::folders::UserTemp(), e))
        if (d.path().filename().string().rfind("PrnPreview-", 0) == 0) return true;
    return false;
}

std::string Status(ow::HWND d) {
    char text[256] = {};
    od::GetDlgItemTextA(d, kStatus, text, sizeof text);
    return text;
}

// The length is tested first because s.size() - tail.size() would wrap around for a short s. A
// leading blank in the tail matters: " 4" accepts a single page 4 but not the range "3-4".
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A metafile played at 150 dpi onto white, written as a grey PGM.
bool PlayToPgm(const std::string& emf, int w, int h, const std::string& pgm) {
    os::metafile::HENHMETAFILE mf = os::metafile::GetEnhMetaFileA(emf.c_str());
    if (!mf) return false;
    os::bitmap::HDC dc = os::bitmap::CreateCompatibleDC(0);
    os::bitmap::BitmapInfoHeader hd{};
    hd.width = w;
    // A negative height makes the bitmap top-down, so bits[0] is the top left pixel and the rows
    // already have the order a PGM needs.
    hd.height = -h;
    hd.bitCount = 32;
    void* p = nullptr;
    os::bitmap::HBITMAP bm = os::bitmap::CreateDIBSection(dc, &hd, nullptr, 0, &p);
    os::Handle old = os::bitmap::SelectObject(dc, bm);
    auto* bits = static_cast<uint32_t*>(p);
    // The metafile paints its own marks and not the paper, so the ground has to be white before it
    // is played.
    std::fill(bits, bits + size_t(w) * h, 0x00FFFFFFu);
    const os::gdi::Rect to{0, 0, w, h};
    const bool ok = os::metafile::PlayEnhMetaFile(dc, mf, &to);
    std::string out = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    // 32-bit rows have no padding, so one index runs over the whole picture. The low byte, blue,
    // stands for the grey value, which is exact where the three colours are equal, as in black and
    // white pages.
    for (size_t i = 0; i < size_t(w) * h; ++i) out.push_back(char(bits[i] & 0xFF));
    std::ofstream(pgm, std::ios::binary) << out;
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back in first.
    os::bitmap::SelectObject(dc, old);
    os::bitmap::DeleteObject(bm);
    os::bitmap::DeleteDC(dc);
    os::metafile::DeleteEnhMetaFile(mf);
    return ok;
}

// Runs a preview without a user: a dialog presenter takes the place of the waiting window loop and
// plays a list of steps. The settings give two pages to a sheet, so the five test pages make three
// sheets: 1-2, 3-4 and 5.
class Preview : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        // The pictures' folder is looked for in the user's temporary folder: one of this test's
        // own, so previews of tests running beside it are not counted.
        const std::string tmp = Dir() + "/tmp";
        fs::create_directories(tmp);
        fs::permissions(tmp, fs::perms::owner_all, fs::perm_options::replace);
        os::folders::SetTemp(tmp);
        Draft();
        print_->printMode = 2;
        print_->pageRange = 0;
        print_->autoPaperSelection = 0;
        print_->tilingOption = 0;
        od::ClearDialogAnswers();
    }
    void TearDown() override {
        os::folders::SetTemp("");
        od::SetDialogPresenter({});
        od::ClearDialogAnswers();
        PrintTest::TearDown();
    }
    // Five A4 pages at 30 dpi, each with a bar at a height of its own.
    std::string FivePages() { return previewtest::BarPages(Dir() + "/five.tif", 5, 30, 50); }
    // The preview runs; each time the window waits, the next step acts on it (false: the
    // step ended the preview).
    void Run(OBJ_Object* docwin, std::vector<std::function<void(ow::HWND)>> steps) {
        // The presenter holds references to this counter and to the steps, so it must be taken out
        // again before Run returns.
        size_t at = 0;
        od::SetDialogPresenter([&](ow::HWND d) {
            // With the steps used up, Close is sent, so a test whose steps don't close the window
            // still ends. With one step, the first wait runs it and the second closes the preview.
            if (at >= steps.size()) {
                ow::SendMessage(d, ow::WM_COMMAND, kClose, 0);
                return true;
            }
            steps[at++](d);
            // Messages the step posted are handled here, before the next step looks at the window.
            ow::PumpMessages();
            return true;
        });
        EXPECT_EQ(PRN_Print(docwin, 2), 0);
        od::SetDialogPresenter({});
        // Fewer steps than given means that an earlier one ended the preview, or that the window
        // never waited.
        EXPECT_EQ(at, steps.size()) << "every step ran";
    }
};

TEST_F(Preview, ThreeSheetsOfTwoPagesMatchThePdfPrintersPagesAndCloseCleanly) {
    if (!HaveConvert() || !rastertest::Have("/usr/bin/pdftoppm") || !rastertest::Have("/usr/bin/compare"))
        GTEST_SKIP() << "convert, pdftoppm or compare missing";
    const std::string tif = FivePages();
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    // Page 2 is neither the first page nor the last one drawn, so finding it again afterwards
    // shows that the page was really put back.
    ASSERT_NE(CSL_PageGoto(docwin, 2), nullptr);
    auto* run = static_cast<PRN_RunRecord*>(PRN_GetMiscGlobalVars());
    ASSERT_NE(run, nullptr);
    const int32_t mode = MSG_GetCurMode();
    // Setting the mode it already has changes nothing, but the return value tells whether the mode
    // can be set here; the check inside the preview depends on that.
    const bool tracked = MSG_ChangeMode(mode) == 0;   // a session of the message library
    std::vector<std::string> kept;
    Run(docwin, {
        [&](ow::HWND d) {
            EXPECT_EQ(Pictures().size(), 1u) << "the first sheet is drawn before the window shows";
            EXPECT_TRUE(EndsWith(Status(d), "1-2")) << Status(d);
            EXPECT_FALSE(ow::IsWindowEnabled(ow::GetDlgItem(d, kPrev)));
            if (tracked) EXPECT_EQ(MSG_GetCurMode(), 0) << "messages are off during the preview";
            ow::SendMessage(d, ow::WM_COMMAND, kNext, 0);
            EXPECT_TRUE(EndsWith(Status(d), "3-4")) << Status(d);
            ow::SendMessage(d, ow::WM_COMMAND, kNext, 0);
            EXPECT_TRUE(EndsWith(Status(d), "5")) << Status(d);
            EXPECT_FALSE(ow::IsWindowEnabled(ow::GetDlgItem(d, kNext))) << "three sheets, no fourth";
            // A Next beyond the last sheet is sent directly, past the disabled button, and must
            // leave sheet 5 in place without drawing a fourth picture.
            ow::SendMessage(d, ow::WM_COMMAND, kNext, 0);
            EXPECT_TRUE(EndsWith(Status(d), "5"));
            const std::vector<std::string> files = Pictures();
            EXPECT_EQ(files.size(), 3u);
            for (size_t k = 0; k < files.size(); ++k) {
                EXPECT_EQ(fs::status(files[k]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
                // The pictures are deleted when the preview closes, so copies are kept for the
                // comparison that follows it.
                kept.push_back(Dir() + "/sheet" + std::to_string(k + 1) + ".emf");
                fs::copy_file(files[k], kept.back(), fs::copy_options::overwrite_existing);
            }
            ow::SendMessage(d, ow::WM_COMMAND, kPrev, 0);
            EXPECT_TRUE(EndsWith(Status(d), "3-4")) << Status(d);
            EXPECT_EQ(Pictures().size(), 3u) << "a sheet seen before is played again, not drawn";
            EXPECT_TRUE(ow::IsWindowEnabled(ow::GetDlgItem(d, kNumPages)));
        },
    });
    EXPECT_TRUE(Pictures().empty());
    EXPECT_FALSE(AnyPreviewFolder()) << "the private folder goes with its pictures";
    EXPECT_EQ(MSG_GetCurMode(), mode);
    EXPECT_EQ(DOC_Get(PageOf(docwin), DOC_GET_PAGE_NUMBER, 0, 0), 2) << "the window's page is back";
    EXPECT_EQ(print_->printToFile, 1) << "the user's print-to-file choice is back";
    ASSERT_EQ(kept.size(), 3u);

    // The PDF printer's pages with the same settings, at 150 dpi.
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 3, 0, 0, 1, 0, 0, -1, -1, 0), 0);
    ASSERT_EQ(Pages(), 3);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const std::string base = Dir() + "/p" + std::to_string(n), ours = Dir() + "/m" + std::to_string(n) + ".pgm";
        ASSERT_EQ(rastertest::Run({"pdftoppm", "-r", "150", "-gray", "-f", std::to_string(n), "-l", std::to_string(n),
                                   "-singlefile", out_, base}),
                  0);
        // A4 at 150 dpi is 8.27 by 11.69 inches times 150, about 1240 by 1754 pixels, the size
        // pdftoppm gives for the same page.
        ASSERT_TRUE(PlayToPgm(kept[size_t(n - 1)], 1240, 1754, ours));
        // compare writes its count to stderr, hence the redirection. The AE metric counts
        // differing pixels, and the fuzz lets edge pixels differ in grey by up to 40%.
        const std::string ae = Capture({"sh", "-c", "compare -metric AE -fuzz 40% " + base + ".pgm " + ours + " null: 2>&1"},
                                       Dir() + "/ae.txt");
        // One percent of 1240 * 1754 = 2174960 pixels, so fewer than about 21750 may differ.
        EXPECT_LT(atof(ae.c_str()), 1240.0 * 1754 * 0.01) << ae;
    }
}

TEST_F(Preview, CurrentPageRangeShowsOneSheet) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    OBJ_Object* docwin = Show(FivePages());
    ASSERT_NE(docwin, nullptr);
    ASSERT_NE(CSL_PageGoto(docwin, 4), nullptr);
    print_->pageRange = 2;
    Run(docwin, {[&](ow::HWND d) {
        EXPECT_TRUE(EndsWith(Status(d), " 4")) << Status(d);
        EXPECT_FALSE(ow::IsWindowEnabled(ow::GetDlgItem(d, kNext)));
        EXPECT_FALSE(ow::IsWindowEnabled(ow::GetDlgItem(d, kNumPages))) << "one sheet: nothing to show two of";
        // The step closes the window itself, so Run's own Close is not needed and the step count
        // still matches.
        ow::SendMessage(d, ow::WM_CLOSE, 0, 0);
    }});
    EXPECT_EQ(DOC_Get(PageOf(docwin), DOC_GET_PAGE_NUMBER, 0, 0), 4);
    EXPECT_FALSE(AnyPreviewFolder());
}

TEST_F(Preview, AKillDuringThePreviewLeavesItsPicturesOnlyInsideThePrivateFolder) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    OBJ_Object* docwin = Show(FivePages());
    ASSERT_NE(docwin, nullptr);
    // The second folder searched below may be shared with other processes, so what is already in
    // the user's folder is noted and left out of the count.
    std::set<std::string> before;
    std::error_code e;
    for (const auto& d : fs::directory_iterator(os::folders::UserTemp(), e)) before.insert(d.path().string());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL can't be caught, so no destructor or exit handler of the child gets to tidy up:
        // what stays on disk is what the preview had written by then.
        od::SetDialogPresenter([](ow::HWND) {
            kill(getpid(), SIGKILL);
            return true;
        });
        PRN_Print(docwin, 2);
        // Reached only if the preview returned without being killed; the parent then sees a normal
        // exit and fails. _exit keeps the child from running the parent's test and exit code.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the preview was up when it was killed";
    std::vector<fs::path> left;
    // The set drops the second folder when both names are the same, so a folder left behind isn't
    // counted twice.
    for (const std::string& folder : std::set<std::string>{os::folders::UserTemp(), os::folders::Temp()})
        for (const auto& d : fs::directory_iterator(folder, e)) {
            const std::string name = d.path().filename().string();
            // The prefix is tested without its dash, so a picture written beside the private
            // folder is caught as well.
            if (name.rfind("PrnPreview", 0) != 0 || before.count(d.path().string())) continue;
            EXPECT_TRUE(d.is_directory()) << d.path() << ": a picture outside the private folder";
            EXPECT_EQ(fs::status(d.path()).permissions() & fs::perms::all, fs::perms::owner_all) << d.path();
            left.push_back(d.path());
        }
    EXPECT_EQ(left.size(), 1u) << "the killed preview's folder, with its first sheet";
    for (const fs::path& p : left) fs::remove_all(p, e);
}

} // namespace
