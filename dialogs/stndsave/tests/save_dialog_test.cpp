// The save dialogs through the core's stubs, answered headless or by a scripted presenter:
// the proposed name and folder of an object's target, the properties set on OK and kept on
// Cancel, "Document Dir" after the preferences changed it, the print plug-in's external
// record, and the extension rules of a type change.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dlg_testutil.h"
#include "os/controls.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/window.h"
#include "stndsave.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/obj.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;

// What the dialog was asked, as the presenter saw it.
struct Asked {
    // Copies of the request's strings; a null pointer in the request is kept as "", so a test
    // cannot tell the two apart.
    std::string name, folder, defExt, title;
    // Description and pattern of each type, in the order offered. Run appends here and does not
    // clear first.
    std::vector<std::pair<std::string, std::string>> filters;
    // Counts from 1, so filters[index - 1] is the preselected type; 0 means that none is.
    uint32_t index = 0;
    bool save = false;
};

// Fixture holding one document, doc_, on which the tests set target properties with Target and
// ISL_SetProperty. Run then shows the dialog for it, and TargetName and Id read back what the
// dialog left in the properties.
class SaveDialog : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        UseLanguage(LangFile::Language("ENU", "English", 0, 1033).Add(2209, "Save As").Add(517, "Browse").Add(2612, "%s exists. Replace it?"), "English");
        // Copied by value before saveMode is changed below, since TearDown puts the file settings
        // back from this copy.
        file_ = *static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        CFG_FileSettings f = file_;
        f.saveMode = 1;
        CFG_SetDefaults(CFG_FILE, &f, 0);
        // A missing PDF extension is taken as the sign that the format list is not built yet, so a
        // list that is already there is not built again.
        if (!FMT_GetFormatExtension(FMT_FormatId(kPdf))) FMT_BuildFormatList();
        DOC_InstallObjectHooks();
        doc_ = DOC_CreateNewDocument("Plan");
        ASSERT_NE(doc_, nullptr);
        // A page with a layer of the kind PDF documents hold: a document PDF can take.
        OBJ_Object* page = DOC_CreateNewPage();
        OBJ_Object* layer = DOC_CreateLayer("Drawing", nullptr, DOC_LOADED, 0, 12, 0);
        ASSERT_TRUE(page && layer);
        ASSERT_EQ(OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__), 0);
        ASSERT_EQ(OBJ_InsertObjectTrace(doc_, nullptr, page, __FILE__, __LINE__), 0);
    }
    void TearDown() override {
        // Goes first, so that no presenter outlives the test whose locals it may refer to.
        od::SetFilePresenter({});
        // TearDown also runs when an assertion in SetUp failed, and doc_ may still be null then.
        if (doc_) OBJ_DestroyObjectTrace(doc_, __FILE__, __LINE__);
        CFG_SetDefaults(CFG_FILE, &file_, 0);
        Library::TearDown();
    }
    // Gives `o` a new file storage as its target, replacing an earlier one. Nothing is created on
    // disk, and a folder or name longer than its field in the spec is cut by snprintf.
    void Target(OBJ_Object* o, const std::string& folder, const std::string& name) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        OBJ_Object* s = FLR_CreateFileStorage(&spec, 0, 0);
        // Leaves this helper alone on failure: the calling test goes on, with the target property
        // not set.
        ASSERT_NE(s, nullptr);
        ISL_SetProperty(o, DOC_PROP_TARGET, VXLPARAM(s));   // the object takes the reference
    }
    // The target's file name with its extension, or its folder when `folder` is true. "" when the
    // object has no target, because `text` starts empty and is then not written.
    static std::string TargetName(OBJ_Object* o, bool folder = false) {
        char text[FLR_FOLDER_SIZE] = "";
        if (auto* s = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_TARGET)))
            folder ? FLR_GetPath(s, text) : FLR_GetBaseFilename(s, text);
        return text;
    }
    // The property holds a pointer to text; a null one reads as "", which std::string could not be
    // built from.
    static std::string Id(OBJ_Object* o) {
        const auto* t = reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_SAVE_NAME));
        return t ? t : "";
    }
    // Runs the save dialog; the presenter notes the request and answers with `answer`
    // (no answer: cancel).
    DLG_SaveDialogRequest Run(Asked* asked, const od::FileAnswer* answer,
                              std::function<uint32_t(const Asked&)> pick = {}) {
        // Captures by reference the caller's `asked` and `answer`, so it must be removed again
        // before Run returns.
        od::SetFilePresenter([&](const od::OpenFileName& q, bool save, od::FileAnswer* out) {
            asked->save = save;
            asked->name = q.file ? q.file : "";
            asked->folder = q.initialDir ? q.initialDir : "";
            asked->defExt = q.defExt ? q.defExt : "";
            asked->title = q.title ? q.title : "";
            asked->index = q.filterIndex;
            // The filter is a run of zero-terminated strings in pairs, closed by an empty one:
            // "PDF (*.pdf)", "*.pdf", "". The + 1 steps over each terminator, and the empty string
            // in a description's place ends the loop.
            for (const char* p = q.filter; p && *p;) {
                std::string d = p;
                p += d.size() + 1;
                std::string pattern = p;
                p += pattern.size() + 1;
                asked->filters.emplace_back(d, pattern);
            }
            if (answer) {
                *out = *answer;
                // Called after the filters and the index are noted, so `pick` can decide from what
                // was offered. Its result overrides the filterIndex of `answer`.
                if (pick) out->filterIndex = pick(*asked);
            } else {
                out->ok = false;
            }
            // True for a cancel as well: the user's choice is told by out->ok, not by this return
            // value.
            return true;
        });
        DLG_SaveDialogRequest r{};
        COM_InitGUI(&r.gui);
        r.object = doc_;
        r.title = 2209;
        r.help = 1;
        r.one = 1;
        r.dialogId = 1194;
        // Neither of the values the tests expect, 0 for OK and 1 for cancel, so seeing one of them
        // proves that the dialog wrote the field.
        r.cancelled = 7;
        // 0 is expected after a cancel too; the outcome is in r.cancelled.
        EXPECT_EQ(DLG_SaveDialog(&r), 0);
        od::SetFilePresenter({});
        return r;
    }
    static constexpr uint32_t kPdf = 0x32060000;
    CFG_FileSettings file_{};
    // The object Run saves. One test swaps another document in for a single run and must swap it
    // back, since TearDown destroys whatever is here.
    OBJ_Object* doc_ = nullptr;
};

TEST_F(SaveDialog, ProposesTheTargetsBaseNameAndSetsTheTargetOnOk) {
    const std::string site = dir_ + "/site";
    ASSERT_EQ(system(("mkdir -p '" + site + "'").c_str()), 0);
    // Two dots and an extension that disagrees with the PDF format set next. The proposed name is
    // cut at the first dot, giving "site", and the default extension comes from the format, giving
    // "pdf".
    Target(doc_, site, "site.plan.tif");
    ISL_SetProperty(doc_, DOC_PROP_SAVE_FORMAT, VXLPARAM(kPdf));
    od::FileAnswer chosen;
    chosen.folder = site;
    chosen.names = {"site.pdf"};
    Asked asked;
    // The formats the document can take, in the dialog's order: PDF's place among them.
    FMT_FormatEntry* peer = FMT_GetPossibleFormats(FMT_GetOutputProperties(FMT_GetDocumentProperties(doc_)));
    // Place of PDF counted from 1, like the dialog's filter index, which leaves 0 free to mean not
    // found.
    uint32_t pdfAt = 0;
    const int32_t count = LST_Count(peer);
    for (int32_t i = 0; i < count && !pdfAt; ++i)
        if (uint32_t(peer[i].id) == kPdf) pdfAt = uint32_t(i + 1);
    // The list is the caller's to release. `count` stays in use below as the number of types the
    // dialog should offer.
    if (peer) LST_DeleteItems(reinterpret_cast<void**>(&peer), sizeof(FMT_FormatEntry), 0, count);
    ASSERT_NE(pdfAt, 0u);
    // Picks the type that is already preselected, so this run involves no change of type.
    const DLG_SaveDialogRequest r = Run(&asked, &chosen, [&](const Asked&) { return pdfAt; });
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.name, "site");
    EXPECT_EQ(asked.folder, site);
    EXPECT_EQ(asked.defExt, "pdf");
    EXPECT_EQ(asked.title, "Save As");
    // Every format is offered, the Explorer form naming each type with its pattern; the
    // target format is preselected.
    EXPECT_EQ(asked.filters.size(), size_t(count));
    EXPECT_EQ(asked.index, pdfAt);
    ASSERT_LE(pdfAt, asked.filters.size());
    EXPECT_EQ(asked.filters[pdfAt - 1].second, "*.pdf");
    EXPECT_NE(asked.filters[pdfAt - 1].first.find(" (*.pdf)"), std::string::npos);

    EXPECT_EQ(r.cancelled, 0);
    EXPECT_EQ(uint32_t(ISL_GetProperty(doc_, DOC_PROP_SAVE_FORMAT)), kPdf);
    EXPECT_EQ(TargetName(doc_), "site.pdf");
    EXPECT_EQ(TargetName(doc_, true), site);
    // The expected id is made from the chosen file name with its extension, not from the proposed
    // "site".
    char id[96];
    COM_MakeID("site.pdf", id);
    EXPECT_EQ(Id(doc_), id);
}

TEST_F(SaveDialog, CancelLeavesTheTargetPropertiesAsTheyWere) {
    Target(doc_, dir_, "kept.tif");
    ISL_SetProperty(doc_, DOC_PROP_SAVE_FORMAT, VXLPARAM(kPdf));
    ISL_SetProperty(doc_, DOC_PROP_SAVE_NAME, VXLPARAM("kept"));
    Asked asked;
    // A null answer makes the presenter report a cancel.
    const DLG_SaveDialogRequest r = Run(&asked, nullptr);
    EXPECT_EQ(r.cancelled, 1);
    EXPECT_EQ(uint32_t(ISL_GetProperty(doc_, DOC_PROP_SAVE_FORMAT)), kPdf);
    EXPECT_EQ(TargetName(doc_), "kept.tif");
    EXPECT_EQ(Id(doc_), "kept");

    // A target format the object cannot take starts on no type at all.
    ISL_SetProperty(doc_, DOC_PROP_SAVE_FORMAT, VXLPARAM(0x7f7f0000));
    // A fresh record, because Run appends to the filters of the one it is given.
    Asked other;
    Run(&other, nullptr);
    EXPECT_EQ(other.index, 0u);
}

TEST_F(SaveDialog, AnUnnamedObjectOpensInDocumentDirOnceThePreferencesChangedIt) {
    // Changes documentDir alone in the current settings, so the saveMode chosen in SetUp stays.
    // The folders named below are not created; the dialog is expected to pass the names on as they
    // are.
    auto useDir = [&](const std::string& d) {
        CFG_FileSettings f = *static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        snprintf(f.documentDir, sizeof f.documentDir, "%s", d.c_str());
        CFG_SetDefaults(CFG_FILE, &f, 0);
    };
    // This run makes sure the dialog has seen one "Document Dir", so that the next value counts as
    // a change. Its folder is not checked, as it may depend on what was remembered before.
    useDir(dir_ + "/first");
    Asked a;
    Run(&a, nullptr);
    EXPECT_EQ(a.name, "");
    useDir(dir_ + "/second");
    Asked b;
    Run(&b, nullptr);
    EXPECT_EQ(b.folder, dir_ + "/second");

    // A named object's save moves the remembered folder; with "Document Dir" unchanged the
    // next unnamed object starts there, not in "Document Dir".
    OBJ_Object* named = DOC_CreateNewDocument("Named");
    Target(named, dir_ + "/site", "site.tif");
    // Run works on doc_, so the named document takes its place for one run. The second swap puts
    // the fixture's document back before the named one is destroyed.
    std::swap(named, doc_);
    Asked c;
    // This run is cancelled, and the folder is still remembered: merely opening the dialog for a
    // named object moves it.
    Run(&c, nullptr);
    std::swap(named, doc_);
    OBJ_DestroyObjectTrace(named, __FILE__, __LINE__);
    EXPECT_EQ(c.folder, dir_ + "/site");
    Asked d;
    Run(&d, nullptr);
    EXPECT_EQ(d.folder, dir_ + "/site");
    // A new change of "Document Dir" wins over the remembered folder: the sequence is second,
    // site, site, third.
    useDir(dir_ + "/third");
    Asked e;
    Run(&e, nullptr);
    EXPECT_EQ(e.folder, dir_ + "/third");
}

TEST_F(SaveDialog, ATooLongChoiceIsRefusedNotCut) {
    Target(doc_, dir_, "kept.tif");
    od::FileAnswer chosen;
    chosen.folder = dir_;
    // 304 characters with the extension. The dialog reports this as a cancel and leaves the old
    // target, rather than saving under a shortened name.
    chosen.names = {std::string(300, 'n') + ".pdf"};   // longer than a file spec's name
    Asked asked;
    const DLG_SaveDialogRequest r = Run(&asked, &chosen);
    EXPECT_EQ(r.cancelled, 1);
    EXPECT_EQ(TargetName(doc_), "kept.tif");
}

// A bare name typed after another type was chosen gets the chosen type's extension, not the
// starting type's: the target is never the file the object came from.
TEST_F(SaveDialog, ABareNameTakesTheExtensionOfTheTypeChosen) {
    FMT_FormatEntry* list = FMT_GetPossibleFormats(FMT_GetOutputProperties(FMT_GetDocumentProperties(doc_)));
    const int32_t count = LST_Count(list);
    // Both places count from 1 with 0 for not found; `other` is that format's id, kept by value
    // because the list is released before the cases run.
    uint32_t pdfAt = 0, otherAt = 0, other = 0;
    for (int32_t i = 0; i < count; ++i) {
        // The other type must have an extension that differs from "pdf", or the resulting names
        // could not show which type supplied it. A second PDF entry would reach the else branch
        // and be turned down there by the comparison.
        const char* ext = FMT_GetFormatExtension(list[i].id);
        if (uint32_t(list[i].id) == kPdf && !pdfAt) pdfAt = uint32_t(i + 1);
        else if (ext && *ext && strcmp(ext, "pdf") != 0 && !otherAt) otherAt = uint32_t(i + 1), other = uint32_t(list[i].id);
    }
    if (list) LST_DeleteItems(reinterpret_cast<void**>(&list), sizeof(FMT_FormatEntry), 0, count);
    ASSERT_TRUE(pdfAt && otherAt);
    const std::string otherExt = FMT_GetFormatExtension(FMT_FormatId(other));
    // `start` and `chosen` are filter places. In the second case the type goes from other to PDF,
    // so ".x" is dropped from "single.x" and ".pdf" put on, giving "single.pdf". In the last one
    // the type stays, and the bare name gets its extension from the default.
    struct Case {
        uint32_t start, chosen;
        std::string name, target;
    } cases[] = {
        {otherAt, pdfAt, "single", "single.pdf"},
        {otherAt, pdfAt, "single.x", "single.pdf"},
        {pdfAt, otherAt, "single", "single." + otherExt},
        {otherAt, otherAt, "single", "single." + otherExt},   // no type change: the default extension
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " -> " + c.target);
        // Set again for each case, since an OK in the case before has replaced both the target and
        // the format.
        Target(doc_, dir_, "single." + std::string(c.start == pdfAt ? "pdf" : otherExt));
        ISL_SetProperty(doc_, DOC_PROP_SAVE_FORMAT, VXLPARAM(c.start == pdfAt ? kPdf : other));
        od::FileAnswer chosen;
        chosen.folder = dir_;
        chosen.names = {c.name};
        chosen.filterIndex = c.chosen;
        Asked asked;
        const DLG_SaveDialogRequest r = Run(&asked, &chosen);
        // Confirms that the dialog really opened on the starting type; without that, a case might
        // not change the type at all.
        EXPECT_EQ(asked.index, c.start);
        EXPECT_EQ(r.cancelled, 0);
        EXPECT_EQ(TargetName(doc_), c.target);
        EXPECT_EQ(uint32_t(ISL_GetProperty(doc_, DOC_PROP_SAVE_FORMAT)), c.chosen == pdfAt ? kPdf : other);
    }
}

TEST_F(SaveDialog, TheOldStyleAsksBeforeReplacingAFileWhenTheUiSaysSo) {
    CFG_FileSettings f = *static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    // Selects the old-style dialog, which the journal check at the end of the loop confirms.
    // TearDown restores this setting.
    f.saveMode = 0;
    CFG_SetDefaults(CFG_FILE, &f, 0);
    // TearDown does not restore these two, so the test keeps them and puts them back itself.
    const int32_t kept = CFG_UIconfigured(118), mode = MSG_GetCurMode();
    // Clears the quiet bit and sets the show bit, leaving the other mode bits alone.
    MSG_ChangeMode((mode & ~MSG_MODE_QUIET) | MSG_MODE_SHOW);
    ASSERT_EQ(system(("touch '" + dir_ + "/old.tif'").c_str()), 0);
    // With `ui` 1 the question is asked, and its Cancel ends the dialog as cancelled while OK lets
    // the save go on. With `ui` 0 nothing is asked and the existing file is accepted.
    struct Case {
        int32_t ui;
        int button;   // the answer to the question; 0 when none is asked
        int32_t cancelled;
    } cases[] = {{1, od::IDCANCEL, 1}, {1, od::IDOK, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ui * 10 + c.button);
        CFG_UIsetConfigure(118, c.ui);
        // Otherwise the question of an earlier case would still be found in the last one, which
        // expects none.
        os::journal::Clear();
        // Queued just for the cases that ask, so that no unused answer is left behind.
        if (c.button) od::QueueAnswer(c.button);
        od::FileAnswer a;
        a.folder = dir_;
        a.names = {"old.tif"};
        // A queued answer serves here in place of Run, which would install a presenter.
        od::QueueFileAnswer(a);
        DLG_SaveDialogRequest r{};
        COM_InitGUI(&r.gui);
        r.object = doc_;
        r.title = 2209;
        r.one = 1;
        r.dialogId = 1194;
        EXPECT_EQ(DLG_SaveDialog(&r), 0);
        EXPECT_EQ(r.cancelled, c.cancelled);
        // Searches for part of the text, so a folder in front of the name would pass as well.
        EXPECT_EQ(Journal("messagebox").find("old.tif exists. Replace it?") != std::string::npos, c.button != 0);
        EXPECT_NE(Journal("filedialog").find("save old-style"), std::string::npos);
    }
    CFG_UIsetConfigure(118, kept);
    MSG_ChangeMode(mode);
}

class ExternalSave : public SaveDialog {
protected:
    DLG_ExternalSaveRecord Record() {
        // Zeroed, so a `result` of 1 or 2 afterwards comes from the dialog.
        DLG_ExternalSaveRecord x{};
        COM_InitGUI(&x.gui);
        snprintf(x.title, sizeof x.title, "%s", "Print to File");
        snprintf(x.folder, sizeof x.folder, "%s", dir_.c_str());
        snprintf(x.defaultName, sizeof x.defaultName, "%s", "report.prn");
        // Description and pattern pairs parted by "|" and closed by "||", unlike the
        // zero-terminated pairs the presenter gets. Type 1 is "*.prn" and type 2 is "*.*".
        snprintf(x.filter, sizeof x.filter, "%s", "Printer Files (*.prn)|*.prn|All Files (*.*)|*.*||");
        x.filterIndex = 1;
        x.flags = 3;
        x.helpId = 1256;
        return x;
    }
};

TEST_F(ExternalSave, ThePrintRecordGivesTheChosenNameWithTheTypesExtension) {
    // An answer index of 0 leaves the record's type 1 in force: "report" then takes ".prn" from
    // "*.prn". "notes.txt" under the same type keeps the extension it was typed with.
    struct Case {
        std::string answer;
        uint32_t index;
        std::string file;
    } cases[] = {
        {"report.prn", 0, "report.prn"},
        {"report", 0, "report.prn"},     // the selected type's pattern supplies it
        {"other", 2, "other"},           // "*.*" adds nothing
        {"notes.txt", 1, "notes.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        DLG_ExternalSaveRecord x = Record();
        od::FileAnswer a;
        a.folder = dir_;
        a.names = {c.answer};
        a.filterIndex = c.index;
        od::QueueFileAnswer(a);
        EXPECT_EQ(DLG_ExternalSaveDialog(&x), 0);
        EXPECT_EQ(x.result, 1);
        // After an OK the field holds the full path; after a cancel it holds the bare default
        // name, as the next test shows.
        EXPECT_EQ(std::string(x.file), dir_ + "/" + c.file);
        EXPECT_EQ(std::string(x.folder), dir_);
        EXPECT_EQ(x.filterIndex, int32_t(c.index ? c.index : 1));
    }
}

TEST_F(ExternalSave, CancelAndAnOverlongNameKeepTheDefaultName) {
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel);
        DLG_ExternalSaveRecord x = Record();
        // Differs from the 1 in the answer, so a type wrongly taken over from a refused choice
        // would show.
        x.filterIndex = 2;
        od::FileAnswer a;
        a.ok = !cancel;
        a.folder = dir_;
        a.names = {std::string(600, 'r')};   // past the 514-byte name field
        a.filterIndex = 1;
        od::QueueFileAnswer(a);
        EXPECT_EQ(DLG_ExternalSaveDialog(&x), 0);
        // 2 stands for both a cancel and a name that does not fit; the caller cannot tell them
        // apart by it.
        EXPECT_EQ(x.result, 2);
        EXPECT_EQ(x.filterIndex, 2);
        EXPECT_EQ(std::string(x.file), "report.prn");
        EXPECT_EQ(std::string(x.folder), dir_);
    }
}

TEST(SaveExtensions, TypeChangeRules) {
    // "TIFF (*.tif;*.tiff)" yields ".tif", ending at the ";", and ".tif" alone runs to the end of
    // the text. "All (*.*)" yields ".*", which is refused because the new name would hold "*";
    // "draw*" is refused for its own "*". "No pattern" yields nothing.
    struct Case {
        const char* description;
        const char* name;
        const char* result;   // NULL: not written back
    } cases[] = {
        {"TIFF (*.tif;*.tiff)", "drawing", "drawing.tif"},
        {"TIFF (*.tif;*.tiff)", "drawing.old", "drawing.tif"},
        {"PDF (*.pdf)", "site.plan.tif", "site.pdf"},
        {"Packed (*.pk)", "draw*", nullptr},
        {"All (*.*)", "drawing", nullptr},
        {"No pattern", "drawing", nullptr},
        {".tif", "a", "a.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.description) + " " + c.name);
        char extension[64];
        char name[64];
        snprintf(name, sizeof name, "%s", c.name);
        const size_t n = dlg_DescriptionExtension(c.description, extension, sizeof extension);
        // An empty extension stops here. Passed on, it would count as a replacement and cut the
        // name at its first dot.
        const bool written = n > 0 && dlg_ReplaceExtension(name, sizeof name, extension);
        EXPECT_EQ(written, c.result != nullptr);
        EXPECT_STREQ(name, c.result ? c.result : c.name);
    }
    // A result that does not fit is refused, the name untouched.
    char small[8] = "drawing";
    EXPECT_FALSE(dlg_ReplaceExtension(small, sizeof small, ".tif"));
    EXPECT_STREQ(small, "drawing");
}

// At CDN_INITDONE each label first ends 2 pixels before its control; then the name and type
// labels take the wider of their texts and their controls move right and narrow by as much.
TEST_F(SaveDialog, InitDoneEndsTheLabelsBeforeTheirControlsAndFitsTheirTexts) {
    namespace ow = os::window;
    struct Shape {
        ow::Rect nameLabel, typeLabel, edit, combo;
        // The wider of the two label texts, measured in pixels.
        int32_t textWidth = 0;
        bool shown = false;
    };
    // Opens the dialog with the given label texts, 128 for the name and 2986 for the type, and
    // measures its controls while it is up. That has to happen inside the presenter, as the window
    // is looked up there before the dialog is answered.
    auto run = [&](const std::string& nameText, const std::string& typeText) {
        UseLanguage(LangFile::Language("ENU", "English", 0, 1033).Add(2209, "Save As").Add(128, nameText)
                        .Add(2986, typeText),
                    "English");
        Shape s;
        od::SetFilePresenter([&](const od::OpenFileName&, bool, od::FileAnswer* out) {
            // Found by its title, so text 2209 in the language above must stay "Save As".
            const ow::HWND d = ow::FindWindow(od::kDialogClass, "Save As");
            s.shown = d != 0;
            auto rect = [&](int32_t id) {
                ow::Rect r{};
                // Window rectangles are in screen coordinates, so a label and its control can be
                // compared directly. Comparing two runs also needs both dialogs to open at the
                // same place and size.
                ow::GetWindowRect(ow::GetDlgItem(d, id), &r);
                return r;
            };
            s.nameLabel = rect(1090);
            s.typeLabel = rect(1089);
            s.edit = rect(1152);
            s.combo = rect(1136);
            for (int32_t id : {1090, 1089}) {
                const ow::HWND label = ow::GetDlgItem(d, id);
                const std::string text = ow::GetWindowText(label);
                const os::Handle dc = os::gdi::GetDC(0);
                // The label's own font has to be selected before measuring, or the width would be
                // that of the context's default font. The old font goes back before the context is
                // released.
                const os::Handle old =
                    os::gdi::SelectObject(dc, os::Handle(ow::SendMessage(label, os::controls::WM_GETFONT, 0, 0)));
                os::font::Size size{};
                os::font::GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
                os::gdi::SelectObject(dc, old);
                os::gdi::ReleaseDC(0, dc);
                s.textWidth = std::max(s.textWidth, size.cx);
            }
            // Cancelled, so the first run does not change the document's target for the second.
            out->ok = false;
            return true;
        });
        DLG_SaveDialogRequest r{};
        COM_InitGUI(&r.gui);
        r.object = doc_;
        r.title = 2209;
        r.one = 1;
        EXPECT_EQ(DLG_SaveDialog(&r), 0);
        od::SetFilePresenter({});
        return s;
    };
    auto width = [](const ow::Rect& r) { return r.right - r.left; };
    // Texts short enough to fit, so the labels keep their width and just the 2-pixel rule shows.
    // The check on the width below makes sure of that.
    const Shape fit = run("N:", "T:");
    ASSERT_TRUE(fit.shown);
    ASSERT_GT(width(fit.nameLabel), fit.textWidth);
    EXPECT_EQ(fit.nameLabel.right, fit.edit.left - 2);
    EXPECT_EQ(fit.typeLabel.right, fit.combo.left - 2);
    // Only the name text is too wide, yet the type label must grow with it, so "Type:" also gets
    // the long text's width.
    const Shape wide = run("File name to save the drawing under, please:", "Type:");
    ASSERT_GT(wide.textWidth, width(fit.nameLabel));
    // How far both controls must move. If the label were 60 wide and the text 200, the left edges
    // would move 140 to the right; the right edges stay, so the controls also become 140 narrower.
    const int32_t more = wide.textWidth - width(fit.nameLabel);
    EXPECT_EQ(width(wide.nameLabel), wide.textWidth);
    EXPECT_EQ(width(wide.typeLabel), wide.textWidth) << "one width for both";
    for (auto [after, before] : {std::pair{wide.edit, fit.edit}, std::pair{wide.combo, fit.combo}}) {
        EXPECT_EQ(after.left, before.left + more);
        EXPECT_EQ(after.right, before.right);
    }
}

} // namespace
