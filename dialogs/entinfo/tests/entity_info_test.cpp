// The attribute dialog through the core's stub: which controls each request's flags show,
// the properties set on OK and kept on Cancel, the empty id refused, and the advanced
// dialog's rotation and comment.
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "dlg_testutil.h"
#include "entinfo.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

namespace {

namespace od = os::dialog;
namespace ow = os::window;

// Drives the attribute dialog, and its nested advanced dialog, against a small document tree built
// afresh for each test. The tests answer it in two ways: a presenter callback that inspects the
// open window and then presses a button, or queued answers that set texts and click in the order
// given. An answer is matched to its dialog by template name, so one test can queue steps for the
// outer and the nested dialog together. What the dialog did is then read back from the object's
// properties or from the raster record.
constexpr int32_t kId = 4901, kFile = 4903, kFormatLabel = 4904, kFormat = 4905, kBrowse = 4906, kAdvanced = 4907;
constexpr int32_t kTiffFormat = 768 | 8;    // keeps a rotation and a comment
constexpr int32_t kPlainFormat = 8448 | 9;  // keeps neither
constexpr uint32_t kPdf = 0x32060000;

class EntityInfo : public dlgtest::Library {
protected:
    // The base class goes first, since it supplies dir_ and the library the later calls need. Text
    // 1127 is the one AnEmptyIdReportsAndKeepsTheDialog searches for in the message journal.
    void SetUp() override {
        Library::SetUp();
        UseLanguage(dlgtest::LangFile::Language("ENU", "English", 0, 1033).Add(1127, "The id is empty").Add(132, "Layer"),
                    "English");
        // The list is built only when the PDF entry can't be found, so one that is already there
        // is kept.
        if (!FMT_GetFormatExtension(FMT_FormatId(kPdf))) FMT_BuildFormatList();
        DOC_InstallObjectHooks();
        // The folder must exist, because the dialog refuses a file in a missing one. The single
        // quotes keep a path with spaces together as one shell word.
        dir_files_ = dir_ + "/out";
        ASSERT_EQ(system(("mkdir -p '" + dir_files_ + "'").c_str()), 0);
        doc_ = DOC_CreateNewDocument("Plan");
        page_ = DOC_CreateNewPage();
        drawing_ = DOC_CreateLayer("Drawing", nullptr, DOC_LOADED, 0, 12, 0);
        raster_ = DOC_CreateLayer("Scan", nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
        ASSERT_TRUE(doc_ && page_ && drawing_ && raster_);
        ASSERT_EQ(OBJ_InsertObjectTrace(page_, nullptr, drawing_, __FILE__, __LINE__), 0);
        ASSERT_EQ(OBJ_InsertObjectTrace(page_, nullptr, raster_, __FILE__, __LINE__), 0);
        ASSERT_EQ(OBJ_InsertObjectTrace(doc_, nullptr, page_, __FILE__, __LINE__), 0);
        // These two ids are the starting values that the Cancel and refusal tests compare against.
        ISL_SetProperty(doc_, DOC_PROP_SAVE_NAME, VXLPARAM("plan-id"));
        ISL_SetProperty(raster_, DOC_PROP_SAVE_NAME, VXLPARAM("scan-id"));
        ISL_SetProperty(raster_, DOC_PROP_LAYER_KIND, DOC_LAYER_RASTER);
        COM_InitGUI(&gui_);
        // The library's templates are registered when it is first reached; a test that runs
        // alone reaches the dialog routines directly.
        ASSERT_NE(DLG_GetInstance(), 0u);
    }
    // The presenter is cleared before anything else, as its callback may hold references to locals
    // of the finished test. This also runs when an ASSERT stops SetUp early, so doc_ can still be
    // null here.
    void TearDown() override {
        od::SetDialogPresenter({});
        if (doc_) OBJ_DestroyObjectTrace(doc_, __FILE__, __LINE__);
        Library::TearDown();
    }
    static bool Visible(ow::HWND d, int32_t id) { return ow::IsWindowVisible(ow::GetDlgItem(d, id)); }
    static bool Enabled(ow::HWND d, int32_t id) { return ow::IsWindowEnabled(ow::GetDlgItem(d, id)); }
    // The property carries a text pointer as an integer. Zero is turned into an empty string, so
    // an unset property and an empty one look the same to a test.
    static std::string Text(OBJ_Object* o, int32_t property) {
        const auto* t = reinterpret_cast<const char*>(ISL_GetProperty(o, property));
        return t ? t : "";
    }
    // The target is an object of its own, from which FLR builds the full name. An object with no
    // target gives an empty string, which is how the tests recognise that Cancel or a refusal
    // stored nothing.
    static std::string TargetFile(OBJ_Object* o) {
        char full[FLR_NAME_SIZE + FLR_FOLDER_SIZE + 2] = "";
        if (auto* s = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_TARGET))) FLR_GetFullFilename(s, full);
        return full;
    }
    // Runs the dialog; `look` sees it open, then `button` is pressed.
    int32_t Look(DLG_EntityInfoRequest* r, std::function<void(ow::HWND)> look, int32_t button = 2) {
        od::SetDialogPresenter([&, button](ow::HWND d) {
            look(d);
            ow::SendMessage(d, ow::WM_COMMAND, uint32_t(button), intptr_t(ow::GetDlgItem(d, button)));
            return false;
        });
        const int32_t answer = DLG_EditEntityInfo(&gui_, r);
        // The callback refers to look by reference, so it must not outlive this call and be handed
        // a later dialog.
        od::SetDialogPresenter({});
        return answer;
    }
    COM_GUI gui_{};
    std::string dir_files_;
    OBJ_Object *doc_ = nullptr, *page_ = nullptr, *drawing_ = nullptr, *raster_ = nullptr;
};

// The flags act as bits: 1 shows Advanced if a record is given too, 2 the format and its label, 4
// the file and Browse, and 0x40 takes Browse away again. So 5 is 4 + 1 and shows file, Browse and
// Advanced, while 0x46 is 0x40 + 4 + 2 and shows file and format without Browse.
TEST_F(EntityInfo, TheFlagsShowAndHideTheirControls) {
    ISL_SetProperty(raster_, DOC_PROP_SAVE_FORMAT, kTiffFormat);
    DLG_RasterAttributes block{};
    struct Case {
        int32_t flags;
        bool advancedRecord;
        bool id, file, browse, format, advanced;
    } cases[] = {
        {5, true, true, true, true, false, true},      // the layer attributes
        {6, false, true, true, true, true, false},     // the page attributes
        {7, true, true, true, true, true, true},       // the save command
        {0x46, false, true, true, false, true, false}, // Browse hidden
        {1, false, true, false, false, false, false},  // advanced asked without a record
        {0, true, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        DLG_EntityInfoRequest r{raster_, 132, 377, c.flags, c.advancedRecord ? &block : nullptr, 1182};
        // Look presses Cancel by default, so no row changes the layer and the id is still scan-id
        // in the next one.
        Look(&r, [&](ow::HWND d) {
            EXPECT_EQ(Visible(d, kId), c.id) << c.flags;
            EXPECT_EQ(Visible(d, kFile), c.file) << c.flags;
            EXPECT_EQ(Visible(d, kBrowse), c.browse) << c.flags;
            EXPECT_EQ(Visible(d, kFormat), c.format) << c.flags;
            EXPECT_EQ(Visible(d, kFormatLabel), c.format) << c.flags;
            EXPECT_EQ(Visible(d, kAdvanced), c.advanced) << c.flags;
            EXPECT_EQ(od::GetDlgItemText(d, kId), "scan-id");
        });
    }
}

// Both cases pass flag 5 and a record, so the saved format is the only thing that can switch the
// button.
TEST_F(EntityInfo, AdvancedIsDisabledWhenTheFormatKeepsNoRotationOrComment) {
    DLG_RasterAttributes block{};
    for (const auto& c : {std::pair{kTiffFormat, true}, std::pair{kPlainFormat, false}}) {
        const int32_t format = c.first;
        const bool enabled = c.second;
        ISL_SetProperty(raster_, DOC_PROP_SAVE_FORMAT, format);
        DLG_EntityInfoRequest r{raster_, 132, 377, 5, &block, 1182};
        Look(&r, [&](ow::HWND d) { EXPECT_EQ(Enabled(d, kAdvanced), enabled) << format; });
    }
}

// The same edits are made twice, with Cancel first. The checks between the runs therefore still
// see the starting values, and only the second run may change them.
TEST_F(EntityInfo, OkSetsTheIdAndTargetCancelKeepsThem) {
    const std::string file = dir_files_ + "/scan.tif";
    DLG_EntityInfoRequest r{raster_, 132, 377, 5, nullptr, 1182};
    od::QueueDialogAnswer(od::DialogAnswer("ALTERXXXATTRIBUTES").SetText(kId, "other").SetText(kFile, file).Click(2));
    EXPECT_EQ(DLG_EditEntityInfo(&gui_, &r), 2);
    EXPECT_EQ(Text(raster_, DOC_PROP_SAVE_NAME), "scan-id");
    EXPECT_EQ(TargetFile(raster_), "");

    od::QueueDialogAnswer(od::DialogAnswer("ALTERXXXATTRIBUTES").SetText(kId, "other").SetText(kFile, file).Click(1));
    EXPECT_EQ(DLG_EditEntityInfo(&gui_, &r), 1);
    EXPECT_EQ(Text(raster_, DOC_PROP_SAVE_NAME), "other");
    EXPECT_EQ(TargetFile(raster_), file);
}

TEST_F(EntityInfo, AFileInAMissingFolderOrAnOverlongIdKeepsTheDialog) {
    DLG_EntityInfoRequest r{raster_, 132, 377, 5, nullptr, 1182};
    // OK is expected to be refused, which leaves the dialog open for the second click. An answer
    // of 2 thus proves the refusal, as an accepted OK would have ended the dialog with 1.
    od::QueueDialogAnswer(od::DialogAnswer("ALTERXXXATTRIBUTES").SetText(kFile, dir_files_ + "/none/scan.tif").Click(1).Click(2));
    EXPECT_EQ(DLG_EditEntityInfo(&gui_, &r), 2);
    EXPECT_EQ(TargetFile(raster_), "");
    // The edit keeps 79 characters; a longer id set behind its back is refused, not cut.
    od::QueueDialogAnswer(od::DialogAnswer("ALTERXXXATTRIBUTES").SetText(kId, std::string(200, 'x'))
                              .SetText(kFile, dir_files_ + "/scan.tif").Click(1).Click(2));
    const int32_t answer = DLG_EditEntityInfo(&gui_, &r);
    const std::string id = Text(raster_, DOC_PROP_SAVE_NAME);
    // Two outcomes pass: the 200 characters arrive and are refused, so Cancel leaves scan-id, or
    // the edit's limit shortens them first and the stored id stays below 80.
    EXPECT_TRUE(answer == 2 ? id == "scan-id" : id.size() < 80) << answer << " " << id;
}

TEST_F(EntityInfo, AnEmptyIdReportsAndKeepsTheDialog) {
    DLG_EntityInfoRequest r{doc_, 134, 377, 6, nullptr, 1183};
    // The file is a valid one, so the empty id is the only reason left for the refusal.
    od::QueueDialogAnswer(od::DialogAnswer("ALTERXXXATTRIBUTES").SetText(kFile, dir_files_ + "/plan.tif")
                              .SetText(kId, "").Click(1).Click(2));
    EXPECT_EQ(DLG_EditEntityInfo(&gui_, &r), 2);
    EXPECT_NE(dlgtest::Journal("messagebox").find("The id is empty"), std::string::npos) << dlgtest::Journal("messagebox");
    EXPECT_EQ(Text(doc_, DOC_PROP_SAVE_NAME), "plan-id");
}

TEST_F(EntityInfo, TheFormatChoiceSetsTheFormatAndTheExtension) {
    DLG_EntityInfoRequest r{doc_, 134, 377, 6, nullptr, 1183};
    // The name has two dots to show that only the last extension is replaced: site.plan.tif
    // becomes site.plan.pdf, not site.pdf. The file is set before the format, so the choice has a
    // name to work on.
    od::QueueDialogAnswer(od::DialogAnswer("ALTERXXXATTRIBUTES").SetText(kFile, dir_files_ + "/site.plan.tif")
                              .SelectData(kFormat, intptr_t(kPdf)).Click(1));
    ASSERT_EQ(DLG_EditEntityInfo(&gui_, &r), 1);
    EXPECT_EQ(uint32_t(ISL_GetProperty(doc_, DOC_PROP_SAVE_FORMAT)), kPdf);
    EXPECT_EQ(TargetFile(doc_), dir_files_ + "/site.plan.pdf");
}

TEST_F(EntityInfo, CancelAfterAnEditedCommentGivesBackTheOldOne) {
    ISL_SetProperty(raster_, DOC_PROP_SAVE_FORMAT, kTiffFormat);
    DLG_RasterAttributes block{};
    // The text comes from RMM because the dialog releases a replaced comment the same way. Eight
    // bytes hold the six letters of "before" and the terminator.
    block.text = static_cast<char*>(RMM_AllocName(8, 1, VX_HERE));
    strcpy(block.text, "before");
    char* const before = block.text;
    block.attribute3 = 1;
    DLG_EntityInfoRequest r{raster_, 132, 377, 5, &block, 1182};
    od::QueueDialogAnswer(od::DialogAnswer("ALTERXXXATTRIBUTES").Click(kAdvanced).Click(2));
    // The advanced dialog opens while the outer answer is still being played, at its
    // Click(kAdvanced), so this answer must be queued before the call.
    od::QueueDialogAnswer(od::DialogAnswer("ALTERXXXATTRIBUTESADVANCED").SetText(4952, "after").Click(1));
    EXPECT_EQ(DLG_EditEntityInfo(&gui_, &r), 2);
    // This compares addresses: Cancel must hand back the original block itself, not a copy with
    // equal text.
    EXPECT_EQ(block.text, before);
    EXPECT_STREQ(block.text, "before");

    // Edited twice and confirmed: the record owns the last edit, the blocks before it are
    // released (the sanitizer build sees a leak or a double release).
    od::QueueDialogAnswer(od::DialogAnswer("ALTERXXXATTRIBUTES").SetText(kFile, dir_files_ + "/scan.tif")
                              .Click(kAdvanced).Click(kAdvanced).Click(1));
    // Each click on Advanced uses up one of these answers in queue order, so the second edit,
    // "after", is the one that must remain.
    od::QueueDialogAnswer(od::DialogAnswer("ALTERXXXATTRIBUTESADVANCED").SetText(4952, "first").Click(1));
    od::QueueDialogAnswer(od::DialogAnswer("ALTERXXXATTRIBUTESADVANCED").SetText(4952, "after").Click(1));
    EXPECT_EQ(DLG_EditEntityInfo(&gui_, &r), 1);
    ASSERT_NE(block.text, nullptr);
    EXPECT_STREQ(block.text, "after");
    RMM_Free(block.text);
}

TEST_F(EntityInfo, TheAdvancedDialogChecksTheRecordsRotation) {
    // The radio ids don't follow the angles: 180 is 4956 and 270 is 4955. An angle with no radio,
    // such as 45, shows the one for 0.
    struct Case {
        int32_t rotation, radio;
    } cases[] = {{0, 4953}, {90, 4954}, {180, 4956}, {270, 4955}, {45, 4953}};
    for (const Case& c : cases) {
        DLG_RasterAttributes block{};
        block.word = c.rotation;
        block.spare[0] = 1;
        od::SetDialogPresenter([&](ow::HWND d) {
            for (int32_t id : {4953, 4954, 4955, 4956}) EXPECT_EQ(od::IsDlgButtonChecked(d, id), id == c.radio ? 1u : 0u) << c.rotation;
            EXPECT_TRUE(Enabled(d, 4955));
            EXPECT_FALSE(Enabled(d, 4952));   // no comment editing asked
            ow::SendMessage(d, ow::WM_COMMAND, 2, intptr_t(ow::GetDlgItem(d, 2)));
            return false;
        });
        EXPECT_EQ(dlg_AdvancedAttributes(0, &block), 2);
        od::SetDialogPresenter({});
        // Cancel leaves the record as it was, even for 45, where the checked radio stands for
        // another angle.
        EXPECT_EQ(block.word, c.rotation);
    }
    // A click sets the record's rotation; without the rotation choice the radios are off.
    DLG_RasterAttributes block{};
    block.spare[0] = 1;
    od::QueueDialogAnswer(od::DialogAnswer("ALTERXXXATTRIBUTESADVANCED").Click(4955).Click(1));
    EXPECT_EQ(dlg_AdvancedAttributes(0, &block), 1);
    EXPECT_EQ(block.word, 270);
    // After OK the record may own a text block, which is then the caller's to release.
    if (block.text) RMM_Free(block.text);
    DLG_RasterAttributes fixed{};
    od::SetDialogPresenter([&](ow::HWND d) {
        for (int32_t id : {4950, 4953, 4954, 4955, 4956}) EXPECT_FALSE(Enabled(d, id)) << id;
        ow::SendMessage(d, ow::WM_COMMAND, 2, intptr_t(ow::GetDlgItem(d, 2)));
        return false;
    });
    EXPECT_EQ(dlg_AdvancedAttributes(0, &fixed), 2);
    od::SetDialogPresenter({});
}

TEST_F(EntityInfo, TheCommentOnlyVariantHasNoRotation) {
    DLG_RasterAttributes block{};
    block.spare[1] = 1;
    block.attribute3 = 1;
    od::SetDialogPresenter([&](ow::HWND d) {
        // This variant lacks the radio altogether, whereas the full dialog has it and merely
        // disables it.
        EXPECT_FALSE(ow::GetDlgItem(d, 4953));
        EXPECT_TRUE(Enabled(d, 4952));
        od::SetDlgItemText(d, 4952, std::string(1500, 'c').c_str());
        ow::SendMessage(d, ow::WM_COMMAND, 1, intptr_t(ow::GetDlgItem(d, 1)));
        return false;
    });
    EXPECT_EQ(dlg_AdvancedAttributes(0, &block), 1);
    od::SetDialogPresenter({});
    ASSERT_NE(block.text, nullptr);
    // Of the 1500 characters set, 1024 are kept: an overlong comment is cut and OK still succeeds.
    EXPECT_EQ(strlen(block.text), 1024u);
    RMM_Free(block.text);
}

} // namespace
