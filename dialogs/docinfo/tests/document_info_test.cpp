// Document information over a binder of a 300-dpi G4 TIFF page (tiffcp) and a page whose
// raster is held as a PDF page image (format 0x8004: the engine reads no PDF itself): the shown size, resolution, strips and file size against
// tiffinfo and stat, the page of one layer shown as its layer, renames kept by OK and by
// the native save, Cancel keeping every name, and the rotation combo only where the target
// format stores a rotation.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "dlg_document_fixture.h"
#include "os/controls.h"
#include "vx/fmt.h"
#include "vx/sdf.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;

// Every test starts from one binder of two pages, each moved out of its own one-page TIFF:
// pages_[0] from scan.tif and pages_[1] from held.tif. The tests then run the dialog modally, so
// they hand Drive a callback first and check afterwards what that callback noted.
class DocumentInfo : public DocumentDialogs {
protected:
    void SetUp() override {
        DocumentDialogs::SetUp();
        ASSERT_EQ(FMT_BuildFormatList(), 0);
        const std::string drawn = G4Pages("drawn", 1, 300);
        tif_ = dir_ + "/scan.tif";
        // Strips of 16 rows give scan.tif many strips, so the strip count and rows per strip have
        // something to show. The second copy leaves the strip size to tiffcp.
        ASSERT_EQ(rastertest::Run({"tiffcp", "-c", "g4", "-r", "16", drawn, tif_}), 0);
        pdf_ = dir_ + "/held.tif";
        ASSERT_EQ(rastertest::Run({"tiffcp", "-c", "g4", drawn, pdf_}), 0);
        OBJ_Object* first = Open(tif_);
        OBJ_Object* second = Open(pdf_);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        binder_ = DOC_CreateNewDocument("Binder");
        held_.push_back(binder_);
        for (OBJ_Object* from : {first, second}) {
            OBJ_Object* page = PageAt(from, 1);
            ASSERT_NE(page, nullptr);
            // The page leaves its own document before it enters the binder, so it never hangs
            // under two parents. The pointer in pages_ stays in use for the whole test.
            OBJ_RemoveObjectTrace(page, VX_HERE);
            ASSERT_EQ(OBJ_InsertObjectTrace(binder_, binder_, page, VX_HERE), 0);
            pages_.push_back(page);
        }
        docwin_ = NewWindow(binder_);
        ASSERT_NE(docwin_, nullptr);
        COM_InitGUI(&gui_);
        // The owner window is filled in after COM_InitGUI, so that initialising the record cannot
        // wipe it.
        gui_.hwnd = frame_;
    }
    static std::string Field(win::HWND d, int32_t id) { return od::GetDlgItemText(d, id); }
    static bool Visible(win::HWND d, int32_t id) { return win::IsWindowVisible(win::GetDlgItem(d, id)); }
    // tiffinfo's value after a label.
    std::string Info(const std::string& pattern) {
        // Runs tiffinfo on scan.tif and returns the first capture group of the pattern. A failed
        // run or a missing label gives an empty string, which atoi and atof turn into 0; the check
        // that the width is above 0 catches that.
        std::string out;
        FILE* p = popen(("tiffinfo '" + tif_ + "' 2>/dev/null").c_str(), "r");
        char line[512];
        while (p && fgets(line, sizeof line, p)) out += line;
        if (p) pclose(p);
        std::smatch m;
        return std::regex_search(out, m, std::regex(pattern)) ? m[1].str() : std::string();
    }
    // The index counts from 0 as in pages_; the result is the page's first child.
    OBJ_Object* Layer(int i) { return OBJ_GetFirstChildTrace(pages_[size_t(i)], VX_HERE); }
    std::string tif_, pdf_;
    OBJ_Object* binder_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
    std::vector<OBJ_Object*> pages_;
    COM_GUI gui_{};
};

TEST_F(DocumentInfo, RasterLayerShowsWhatTiffinfoAndStatSay) {
    std::map<int32_t, std::string> shown;
    bool rotation = false;
    // The fields are copied while the dialog is open, because its controls are gone once
    // DLG_DocumentInfo returns. Command 2 is Cancel, so looking changes nothing.
    Drive([&](win::HWND d, int) {
        for (int32_t id : {4303, 4309, 4318, 4319, 4321, 4324, 4327, 4331, 4333, 4335, 4346}) shown[id] = Field(d, id);
        rotation = Visible(d, 4313);
        Command(d, 2);
        return false;
    });
    // The page of one layer is shown as its layer.
    EXPECT_EQ(DLG_DocumentInfo(pages_[0], &gui_), 0);
    EXPECT_EQ(shown[4346], "M207");
    EXPECT_EQ(shown[4303], "scan.tif");
    struct stat st {};
    ASSERT_EQ(stat(tif_.c_str(), &st), 0);
    std::string size = shown[4309];
    // The field may hold separators or a unit beside the number, so only the digits are compared:
    // "12,345 bytes" becomes "12345".
    size.erase(std::remove_if(size.begin(), size.end(), [](char c) { return c < '0' || c > '9'; }), size.end());
    EXPECT_EQ(size, std::to_string(st.st_size));
    const int width = atoi(Info("Image Width: (\\d+)").c_str()), length = atoi(Info("Image Length: (\\d+)").c_str());
    ASSERT_GT(width, 0);
    const double xres = atof(Info("Resolution: ([0-9.]+),").c_str());
    const double yres = atof(Info("Resolution: [0-9.]+, ([0-9.]+)").c_str());
    EXPECT_EQ(xres, 300);
    EXPECT_DOUBLE_EQ(atof(shown[4324].c_str()), xres);
    EXPECT_DOUBLE_EQ(atof(shown[4327].c_str()), yres);
    // The size in the unit shown: back to pixels with the resolution.
    const double perInch = shown[4319].find("mm") != std::string::npos   ? 25.4
                           : shown[4319].find("cm") != std::string::npos ? 2.54
                                                                         : 1.0;
    EXPECT_NEAR(atof(shown[4318].c_str()) / perInch * xres, width, 1.0) << shown[4318] << " " << shown[4319];
    EXPECT_NEAR(atof(shown[4321].c_str()) / perInch * yres, length, 1.0) << shown[4321];
    const int rows = atoi(Info("Rows/Strip: (\\d+)").c_str());
    EXPECT_EQ(shown[4333], std::to_string(rows));
    // The last strip may be partly filled, so the division rounds up: 3508 rows in strips of 16
    // give (3508 + 15) / 16 = 220.
    EXPECT_EQ(shown[4331], std::to_string((length + rows - 1) / rows));
    EXPECT_EQ(shown[4335], std::to_string(width));
    // The expectation comes from the same attribute query the attribute dialog uses for rotation,
    // so it follows the format the layer really has.
    EXPECT_EQ(rotation, HEL_TestAttrib(int32_t(ISL_GetProperty(Layer(0), DOC_PROP_SAVE_FORMAT)), 2) != 0);
}

TEST_F(DocumentInfo, RotationAndCommentOnlyWhereTheTargetFormatStoresThem) {
    // Family 768 stores both, 0x2400 a comment only, 0x8000 neither.
    const struct {
        int32_t target;
        bool rotation, comment;
    } cases[] = {{0x0304, true, true}, {0x2404, false, true}, {0x8004, false, false}};
    ASSERT_EQ(DOC_LoadAllData(pages_[0]), 0);
    for (const auto& c : cases) {
        // One layer serves all three cases. Each pass sets both properties again before the dialog
        // reads them, and the dialog is left by Cancel.
        ISL_SetProperty(Layer(0), DOC_PROP_SAVE_FORMAT, c.target);
        ISL_SetProperty(Layer(0), DOC_PROP_TARGET_ORIENTATION, 180);
        bool rotation = false, comment = false;
        // -1 is no valid entry, so a callback that never ran cannot pass for a selected 180
        // degrees.
        intptr_t at = -1;
        Drive([&](win::HWND d, int) {
            rotation = Visible(d, 4313);
            comment = Visible(d, 4347);
            at = od::SendDlgItemMessage(d, 4313, os::controls::CB_GETCURSEL, 0, 0);
            Command(d, 2);
            return false;
        });
        EXPECT_EQ(DLG_DocumentInfo(Layer(0), &gui_), 0);
        EXPECT_EQ(rotation, c.rotation) << c.target;
        EXPECT_EQ(comment, c.comment) << c.target;
        // CB_GETCURSEL counts from 0, so the third entry has index 2. Where the combo is hidden
        // its selection does not matter and is not checked.
        if (c.rotation) EXPECT_EQ(at, 2) << "180 degrees is the third entry";
    }
}

TEST_F(DocumentInfo, RenamesCommitOnOkOnlyAndTheNativeSaveKeepsThem) {
    // Copies, because a rename may replace the text behind the pointers NameOf returns.
    const std::string before0 = NameOf(pages_[0]), before1 = NameOf(pages_[1]);
    // Prepares the same two edits for the next dialog run; the argument is the command that closes
    // it, 1 for OK and 2 for Cancel.
    auto rename = [&](int32_t last) {
        Drive([=](win::HWND d, int) {
            // The first page's layer is shown: its name; then the second page, the last line.
            od::SetDlgItemText(d, 4301, "first layer");
            Command(d, 4301, os::controls::EN_CHANGE);
            const intptr_t n = od::SendDlgItemMessage(d, 4338, win::LB_GETCOUNT, 0, 0);
            // LB_SETCURSEL sends no notification of its own, so LBN_SELCHANGE follows by hand;
            // without it the dialog would not learn that the second name belongs to another
            // object.
            od::SendDlgItemMessage(d, 4338, win::LB_SETCURSEL, uintptr_t(n - 1), 0);
            Command(d, 4338, win::LBN_SELCHANGE);
            od::SetDlgItemText(d, 4301, "second page");
            Command(d, 4301, os::controls::EN_CHANGE);
            Command(d, last);
            return false;
        });
    };
    rename(2);
    EXPECT_EQ(DLG_DocumentInfo(pages_[0], &gui_), 0);
    EXPECT_STREQ(NameOf(Layer(0)), NameOf(Layer(0)));
    EXPECT_STRNE(NameOf(Layer(0)), "first layer");
    EXPECT_STREQ(NameOf(pages_[1]), before1.c_str());
    EXPECT_STREQ(NameOf(pages_[0]), before0.c_str());
    rename(1);
    EXPECT_EQ(DLG_DocumentInfo(pages_[0], &gui_), 0);
    EXPECT_STREQ(NameOf(Layer(0)), "first layer");
    EXPECT_STREQ(NameOf(pages_[1]), "second page");
    // The page's own name stays, since the edit for a page of one layer went to that layer.
    EXPECT_STREQ(NameOf(pages_[0]), before0.c_str());
    // The native file keeps them.
    const std::string out = dir_ + "/binder.vxd";
    std::filesystem::path p(out);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    ISL_SetProperty(binder_, DOC_PROP_TARGET, VXLPARAM(FLR_CreateFileStorage(&spec, 0, 0)));
    ISL_SetProperty(binder_, DOC_PROP_SAVE_FORMAT, 0x1060000);
    ASSERT_EQ(DOC_SaveDocument(binder_, 2, 0), 0);
    // The file is opened as a new document, so the names below come from what was saved and not
    // from the objects in memory.
    OBJ_Object* again = Open(out);
    ASSERT_NE(again, nullptr);
    // Each page adds its layer's name and then its own, so two pages give layer, page, layer,
    // page: index 0 is the first layer and index 3 the second page.
    std::vector<std::string> names;
    for (OBJ_Object* pg = OBJ_GetFirstChildTrace(again, VX_HERE); pg; pg = OBJ_GetNextSiblingTrace(pg, VX_HERE))
        names.push_back(NameOf(OBJ_GetFirstChildTrace(pg, VX_HERE))), names.push_back(NameOf(pg));
    EXPECT_EQ(names[0], "first layer");
    EXPECT_EQ(names[3], "second page");
}

TEST_F(DocumentInfo, TheCommentButtonEditsThePendingCommentThatOkCommits) {
    ASSERT_EQ(DOC_LoadAllData(pages_[0]), 0);
    ISL_SetProperty(Layer(0), DOC_PROP_SAVE_FORMAT, 0x0304);   // a format that stores a comment
    ISL_SetProperty(Layer(0), DOC_PROP_SOURCE_INFO, VXLPARAM("as scanned"));
    ISL_SetProperty(Layer(0), DOC_PROP_TARGET_INFO, VXLPARAM("as scanned"));
    // Runs the information dialog once, closing the comment dialog with inner and the information
    // dialog with outer, and returns the comment that was offered for editing.
    auto edit = [&](const char* text, int32_t inner, int32_t outer) {
        std::string shown;
        // The callback runs again for each dialog it meets, and shown carries its progress: empty
        // means the comment button has not been pressed yet. It is captured by reference and
        // outlives the modal run below.
        Drive([=, &shown](win::HWND d, int) {
            if (win::GetDlgItem(d, 4952)) {   // the comment-only attribute dialog
                shown = Field(d, 4952);
                od::SetDlgItemText(d, 4952, text);
                Command(d, inner);
                return true;
            }
            // The information dialog is disabled while the comment dialog is open above it, so
            // nothing may be pressed there yet.
            if (!win::IsWindowEnabled(d)) return true;
            if (shown.empty()) {
                Command(d, 4347);
                // Marks the button as pressed even when no comment text was seen; otherwise the
                // next call would press it again.
                if (shown.empty()) shown = "-";
                return true;
            }
            Command(d, outer);
            return false;
        });
        EXPECT_EQ(DLG_DocumentInfo(Layer(0), &gui_), 0);
        return shown;
    };
    auto comment = [&](int32_t id) {
        // A property that is not set reads as an empty string, since std::string must not be built
        // from a null pointer.
        const auto* t = reinterpret_cast<const char*>(ISL_GetProperty(Layer(0), id));
        return std::string(t ? t : "");
    };
    // Cancel in the comment dialog, then OK: nothing changed.
    EXPECT_EQ(edit("dropped", 2, 1), "as scanned");
    EXPECT_EQ(comment(DOC_PROP_SOURCE_INFO), "as scanned");
    // OK in both: the comment is committed.
    EXPECT_EQ(edit("revised", 1, 1), "as scanned");
    EXPECT_EQ(comment(DOC_PROP_SOURCE_INFO), "revised");
    EXPECT_EQ(comment(DOC_PROP_TARGET_INFO), "revised");
    // OK in the comment dialog, Cancel in the information dialog: the pending comment is reset.
    edit("again", 1, 2);
    EXPECT_EQ(comment(DOC_PROP_SOURCE_INFO), "revised");
    EXPECT_EQ(comment(DOC_PROP_TARGET_INFO), "revised");
}

TEST_F(DocumentInfo, PdfPageHeldAsRasterShowsThePdfView) {
    ASSERT_EQ(DOC_LoadAllData(pages_[1]), 0);
    // The pixels are still those of held.tif; just the format property changes, and that is what
    // has to select the PDF view.
    ISL_SetProperty(Layer(1), DOC_PROP_FORMAT, 0x8004);
    ASSERT_EQ(ISL_GetProperty(Layer(1), DOC_PROP_FORMAT), 0x8004);
    std::map<int32_t, std::string> shown;
    Drive([&](win::HWND d, int) {
        for (int32_t id : {4303, 4345, 4341, 4343, 4324}) shown[id] = Field(d, id);
        Command(d, 2);
        return false;
    });
    EXPECT_EQ(DLG_DocumentInfo(Layer(1), &gui_), 0);
    EXPECT_EQ(shown[4303], "held.tif");
    // The expected text is looked up in the format table, so a changed label does not break the
    // test.
    EXPECT_EQ(shown[4345], FMT_GetFormatLabel(0x32060000));
    EXPECT_EQ(shown[4341], "1");
    EXPECT_EQ(shown[4343], "0");
    EXPECT_DOUBLE_EQ(atof(shown[4324].c_str()), 300);
}

} // namespace
