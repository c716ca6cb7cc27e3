// The open dialog through the core's stub, answered headless over a folder of G4 TIFFs:
// one and several names in both styles, a name typed with a final dot, the starting
// filter of the open mode, and the filter list's bytes; the parse and the extension rule;
// the external record of the engine API's open command.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dlg_testutil.h"
#include "objects/settings/cfg_internal.h"
#include "opendlg.h"
#include "os/font.h"
#include "os/gdi.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/cfg_rec.h"
#include "os/controls.h"
#include "vx/fmt.h"
#include "vx/lst.h"
#include "vx/rmm.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;

// Runs the open dialog with a queued answer or a presenter lambda in the user's place, then checks
// the names, the request's fields and the settings it leaves behind. The fixture makes real TIFFs
// and saves the file and UI settings, which outlive a single test, so that it can put them back.
// Take copies the returned names, a list ended by a null pointer, and frees each name and then the
// array, so the list is gone after it. A null list, as a cancelled dialog leaves it, gives an
// empty vector. Some tests skip the dialog and call the filter builder, the result parser, the
// extension rule or the format combo directly.
std::vector<std::string> Take(char** names) {
    std::vector<std::string> out;
    if (!names) return out;
    for (char** n = names; *n; ++n) {
        out.push_back(*n);
        RMM_Free(*n);
    }
    RMM_Free(names);
    return out;
}

class OpenDialog : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        UseLanguage(LangFile::Language("ENU", "English", 0, 1033)
                        .Add(2212, "Open")
                        .Add(382, "All Files")
                        .Add(383, "Documents")
                        .Add(384, "Raster Files")
                        .Add(385, "Sets")
                        .Add(386, "Symbols")
                        .Add(388, "Text Files")
                        .Add(389, "Overlays"),
                    "English");
        scans_ = dir_ + "/scans";
        // The image is made bilevel with one bit per sample because G4 compression takes nothing
        // else; tiffcp then writes it as a.tif, b.tif and c.tif.
        ASSERT_EQ(system(("mkdir -p '" + scans_ + "' && cd '" + scans_ +
                          "' && convert -size 64x32 xc:white -fill black -draw 'rectangle 4,4 20,20' "
                          "-type bilevel -depth 1 plain.tif && for n in a b c; do tiffcp -c g4 plain.tif $n.tif; done")
                             .c_str()),
                  0);
        // Both copies must be taken before UseStyle changes the settings: TearDown writes them
        // back, and UseStyle starts from them.
        file_ = *static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        ui_ = *static_cast<CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
        UseStyle(true);
        request_ = {};
        request_.one = 1;
        request_.title = 2212;
        request_.offerMultipage = 1;
        request_.help = 1;
        request_.multiple = 1;
        request_.dialogId = 1101;
    }
    void TearDown() override {
        // The tests' presenters capture local variables by reference, so one left in place would
        // use dead variables in the next dialog.
        od::SetFilePresenter({});
        CFG_SetDefaults(CFG_FILE, &file_, 0);
        CFG_SetDefaults(CFG_UI_PREFERENCES, &ui_, 0);
        Library::TearDown();
    }
    // Starts from the saved settings each time, so a later call does not build on an earlier one,
    // and a call without openMode puts it back to 1. Save mode 1 stands for the explorer style and
    // 0 for the old one.
    void UseStyle(bool explorer, int32_t openMode = 1) {
        CFG_FileSettings f = file_;
        f.saveMode = explorer ? 1 : 0;
        f.openMode = openMode;
        snprintf(f.setExts, sizeof f.setExts, "%s", "set");
        snprintf(f.docExts, sizeof f.docExts, "%s", "vxd");
        // Three spellings on purpose: upper case, bare, and with an asterisk and dot. The filter
        // test expects them all in one form, "*.tif;*.cg4;*.g4".
        snprintf(f.rasterExts, sizeof f.rasterExts, "%s", "TIF cg4 *.g4");
        snprintf(f.overlayExts, sizeof f.overlayExts, "%s", "");
        snprintf(f.textExts, sizeof f.textExts, "%s", "txt");
        CFG_SetDefaults(CFG_FILE, &f, 0);
        CFG_UIPreferences u = ui_;
        u.openSaveDialogStyle = 0;
        CFG_SetDefaults(CFG_UI_PREFERENCES, &u, 0);
    }
    // Answers one dialog with these names in the scans folder and returns what came out. With no
    // names it serves to make a dialog run, so that a presenter can look at what it was given.
    std::vector<std::string> Open(std::vector<std::string> names, int32_t* result = nullptr) {
        od::FileAnswer a;
        a.folder = scans_;
        a.names = std::move(names);
        od::QueueFileAnswer(a);
        char** out = nullptr;
        const int32_t r = DLG_OpenDialog(&out, &request_);
        if (result) *result = r;
        return Take(out);
    }
    std::string scans_;
    CFG_FileSettings file_{};
    CFG_UIPreferences ui_{};
    DLG_OpenRequest request_{};
};

TEST_F(OpenDialog, ChosenNamesComeBackAsFullNames) {
    int32_t r = -1;
    EXPECT_EQ(Open({"a.tif"}, &r), std::vector<std::string>{scans_ + "/a.tif"});
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Open({"b.tif", "a.tif", "c.tif"}),
              (std::vector<std::string>{scans_ + "/b.tif", scans_ + "/a.tif", scans_ + "/c.tif"}));
    // SetUp makes no file called plan, so a name need not exist to come back. In the next case a
    // name that is already a full path is not put behind the dialog's folder.
    EXPECT_EQ(Open({"plan."}), std::vector<std::string>{scans_ + "/plan"});
    EXPECT_EQ(Open({"/elsewhere/x.tif"}), std::vector<std::string>{"/elsewhere/x.tif"});

    // The old style gives what the platform's did: all in upper case.
    UseStyle(false);
    std::string upper = scans_;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(Open({"a.tif", "c.tif"}), (std::vector<std::string>{upper + "/A.TIF", upper + "/C.TIF"}));
    EXPECT_EQ(Open({"b.tif"}), std::vector<std::string>{upper + "/B.TIF"});

    // Cancel: 0 and the caller's list untouched.
    char* mine[1] = {nullptr};
    // The list is a local array, so the pointer comparison below shows that the dialog neither
    // replaced it nor set it to null.
    char** out = mine;
    EXPECT_EQ(DLG_OpenDialog(&out, &request_), 0);
    EXPECT_EQ(out, mine);
    // The multi-page answer is the System setting after the dialog.
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // The last dialog was the cancelled one, so the request gets this value without any file being
    // chosen.
    EXPECT_EQ(request_.asMultipage, sys->openAsMultipage);
}

TEST_F(OpenDialog, OpenFilesInOrderSelectedGivesTheClicksOrder) {
    // The user clicks c, then a, then b; the dialog lists them a, b, c.
    auto open = [&](int32_t inOrder, std::vector<std::string> clicks) {
        // Read from the current settings and not from ui_, so that what UseStyle set stays and
        // only the order changes.
        CFG_UIPreferences u = *static_cast<CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
        u.openFilesInOrder = inOrder;
        CFG_SetDefaults(CFG_UI_PREFERENCES, &u, 0);
        od::FileAnswer a;
        a.folder = scans_;
        a.names = {"a.tif", "b.tif", "c.tif"};
        // Here names holds the order of the dialog's list and selected the order of the clicks;
        // the setting decides which of the two comes back.
        a.selected = std::move(clicks);
        od::QueueFileAnswer(a);
        char** out = nullptr;
        EXPECT_EQ(DLG_OpenDialog(&out, &request_), 0);
        return Take(out);
    };
    const std::string f = scans_ + "/";
    EXPECT_EQ(open(1, {"c.tif", "a.tif", "b.tif"}), (std::vector<std::string>{f + "c.tif", f + "a.tif", f + "b.tif"}));
    EXPECT_EQ(open(0, {"c.tif", "a.tif", "b.tif"}), (std::vector<std::string>{f + "a.tif", f + "b.tif", f + "c.tif"}));
    // With no clicks recorded there is no order to follow, and the list's order is used even
    // though the setting is on.
    EXPECT_EQ(open(1, {}), (std::vector<std::string>{f + "a.tif", f + "b.tif", f + "c.tif"}));
    EXPECT_EQ(open(1, {"b.tif", "c.tif", "a.tif"}), (std::vector<std::string>{f + "b.tif", f + "c.tif", f + "a.tif"}));
}

TEST_F(OpenDialog, TheOldStyleListShowsDocumentIdsAndTheEditKeepsTheNames) {
    // The old style's hook over a dialog of its file list and name edit.
    auto run = [&](bool old) {
        UseStyle(!old);
        os::dialog::Template t;
        t.style = os::window::WS_POPUP;
        t.cx = 200;
        t.cy = 100;
        // The hook finds its controls by these ids, 1120 for the list and 1152 for the edit, so
        // the template must use the same ones.
        AddItem(t, "LISTBOX", 1120, 0, 0, 150, 60, os::window::LBS_USETABSTOPS);
        AddItem(t, "EDIT", 1152, 0, 70, 150, 12, 0);
        const std::vector<uint8_t> bytes = os::dialog::BuildTemplate(t);
        os::window::HWND d = os::dialog::CreateDialogIndirectParam(
            bytes.data(), bytes.size(), 0,
            [](os::window::HWND h, uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
                // The lambda captures nothing and so converts to a plain function pointer; it only
                // changes the handle's type for the hook.
                return DLG_OpenDlgHook(VXHANDLE(h), m, w, l);
            },
            0);
        // The name goes in bare. In the old style it reads back as the document id, a tab and the
        // name, so the change happens on the way into the list.
        od::SendDlgItemMessage(d, 1120, os::window::LB_ADDSTRING, 0, intptr_t("a.tif"));
        char item[200] = {};
        od::SendDlgItemMessage(d, 1120, os::window::LB_GETTEXT, 0, intptr_t(item));
        char id[96];
        COM_MakeID("a.tif", id);
        // This is the text that picking two such list lines would put in the edit: id, tab, name,
        // with a space between the pairs. The old style must reduce it to "a.tif b.tif".
        od::SetDlgItemText(d, 1152, (std::string(id) + "\ta.tif " + id + "\tb.tif").c_str());
        const std::string edit = od::GetDlgItemText(d, 1152);
        os::window::DestroyWindow(d);
        return std::make_pair(std::string(item), edit);
    };
    char id[96];
    COM_MakeID("a.tif", id);
    const auto withIds = run(true);
    EXPECT_EQ(withIds.first, std::string(id) + "\ta.tif");
    EXPECT_EQ(withIds.second, "a.tif b.tif");
    // Save Mode 1: the names as they are.
    const auto plain = run(false);
    EXPECT_EQ(plain.first, "a.tif");
    EXPECT_EQ(plain.second, std::string(id) + "\ta.tif " + id + "\tb.tif");
}

TEST_F(OpenDialog, FilterListAndItsStartingIndex) {
    std::string filter;
    uint32_t index = 0, flags = 0;
    std::string templateName;
    od::SetFilePresenter([&](const od::OpenFileName& q, bool, od::FileAnswer*) {
        // The filter is a run of label and pattern pairs, each string closed by a null, with an
        // empty label as the end. The loop steps over one pair at a time, for example 5 bytes for
        // "Sets" and 6 for "*.set", and stops on the closing null.
        const char* p = q.filter;
        while (*p) p += strlen(p) + 1, p += strlen(p) + 1;
        // The length is given because the bytes contain nulls; the added 1 keeps the closing null
        // in the comparison.
        filter.assign(q.filter, size_t(p - q.filter) + 1);
        index = q.filterIndex;
        flags = q.flags;
        templateName = q.templateName ? q.templateName : "";
        return false;
    });
    // Sets, Documents, Raster Files, Text Files and All Files are entries 1 to 5, and the starting
    // entry is the open mode plus one: mode 2 starts at 3, Raster Files.
    struct Case {
        bool explorer;
        int32_t openMode;
        uint32_t index;
    } cases[] = {{true, 2, 3}, {true, 1, 2}, {true, 4, 5}, {false, 3, 4}};
    // The explorer labels show their patterns in brackets and the old style's do not. The length
    // comes from sizeof because strlen would stop at the first null; the 1 taken off is the
    // terminator the compiler adds to the literal.
    const std::string explorerBytes = std::string("Sets (*.set)\0*.set\0Documents (*.vxd)\0*.vxd\0"
                                                  "Raster Files (*.tif;*.cg4;*.g4)\0*.tif;*.cg4;*.g4\0"
                                                  "Text Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0\0",
                                                  sizeof "Sets (*.set)\0*.set\0Documents (*.vxd)\0*.vxd\0"
                                                         "Raster Files (*.tif;*.cg4;*.g4)\0*.tif;*.cg4;*.g4\0"
                                                         "Text Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0\0" - 1);
    const std::string oldBytes = std::string("Sets\0*.set\0Documents\0*.vxd\0Raster Files\0*.tif;*.cg4;*.g4\0"
                                             "Text Files\0*.txt\0All Files\0*.*\0\0",
                                             sizeof "Sets\0*.set\0Documents\0*.vxd\0Raster Files\0*.tif;*.cg4;*.g4\0"
                                                    "Text Files\0*.txt\0All Files\0*.*\0\0" - 1);
    // The builder with no remembered index: the open mode picks the entry.
    for (const Case& c : cases) {
        UseStyle(c.explorer, c.openMode);
        DLG_FilterList built;
        uint32_t start = 0;
        dlg_BuildFilterList(&built, 1, 0, static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)), c.explorer,
                            &start);
        // The index in used is that of the closing null, so one more byte takes it into the
        // string.
        EXPECT_EQ(std::string(built.bytes, built.used + 1), c.explorer ? explorerBytes : oldBytes) << c.openMode;
        EXPECT_EQ(start, c.index) << "open mode " << c.openMode;
        // The dialog gets that list, in its style, with its template and flags.
        Open({});
        EXPECT_EQ(filter, c.explorer ? explorerBytes : oldBytes) << c.openMode;
        EXPECT_EQ(templateName, c.explorer ? "MULTIFILE_EXP" : "MULTIFILE_SELECT");
        EXPECT_TRUE(flags & od::OFN_ALLOWMULTISELECT);
        EXPECT_TRUE(flags & od::OFN_HIDEREADONLY);
        EXPECT_EQ(bool(flags & od::OFN_EXPLORER), c.explorer);
    }
    // The index of the last dialog is the next one's preset.
    UseStyle(true, 2);
    od::FileAnswer pick;
    pick.folder = scans_;
    pick.names = {"a.tif"};
    // Entry 4 differs from the 3 that open mode 2 would start with, so the check on the next
    // dialog can tell a remembered index from a computed one.
    pick.filterIndex = 4;
    od::QueueFileAnswer(pick);
    // The recording presenter has to go, or it would cancel this dialog and there would be no
    // choice to remember.
    od::SetFilePresenter({});
    char** out = nullptr;
    ASSERT_EQ(DLG_OpenDialog(&out, &request_), 0);
    Take(out);
    od::SetFilePresenter([&](const od::OpenFileName& q, bool, od::FileAnswer*) {
        index = q.filterIndex;
        EXPECT_STREQ(q.initialDir, scans_.c_str());
        return false;
    });
    Open({});
    EXPECT_EQ(index, 4u);

    // The builder alone: a preset index wins, a 101-character pattern ends early, a full
    // list leaves an entry out.
    DLG_FilterList list;
    uint32_t start = 0;
    CFG_FileSettings f = *static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    // The settings still hold open mode 2, which alone gives entry 3; getting 2 shows that the
    // preset comes first.
    dlg_BuildFilterList(&list, 1, 2, &f, true, &start);
    EXPECT_EQ(start, 2u);
    dlg_BuildFilterList(&list, 1, 9, &f, true, &start);
    EXPECT_EQ(start, 5u) << "no entry 9: the all-files entry";
    // With 3 in place of 1 and no preset, the list starts at its first entry, whatever the open
    // mode of 2 would have picked.
    dlg_BuildFilterList(&list, 3, 0, &f, true, &start);
    EXPECT_EQ(start, 1u);

    std::string many;
    // Forty extensions of three characters, ab0 to ab9 four times over. Repeats are not merged, so
    // each one takes up room in the pattern.
    for (int i = 0; i < 40; ++i) many += "ab" + std::to_string(i % 10) + " ";
    dlg_StartFilterList(&list);
    ASSERT_EQ(dlg_AddFilter(&list, "Many", 0, many.c_str(), false), 1);
    // The label is added without its pattern here, so "Many" and its null fill 5 bytes and the
    // pattern starts right behind them.
    const std::string pattern(list.bytes + 5);
    EXPECT_LT(pattern.size(), kFilterPatternLimit);
    // Each extension becomes "*.ab0" and a separator, 6 characters, less the separator after the
    // last. Sixteen make 95; a seventeenth would make 101, so the pattern ends at a whole
    // extension and is not cut inside one.
    EXPECT_EQ(pattern.size(), 6u * 16 - 1) << pattern;
    int added = 0;
    while (dlg_AddFilter(&list, "Many", 0, many.c_str(), true)) ++added;
    // An entry that does not fit is refused whole, so after the refusal the list still ends in its
    // closing null within the buffer.
    EXPECT_LT(list.used + 1, kFilterListSize);
    EXPECT_EQ(list.bytes[list.used], 0);
    // Guards the loop above: had the first entries been refused, the size checks would pass
    // without the list ever filling up.
    EXPECT_GT(added, 10);
}

TEST_F(OpenDialog, ParseKeepsWithinTheBufferAndExtensionsFollowTheRule) {
    // A result with no terminator and an offset past the end still gives whole names.
    std::vector<char> bytes(16, 'x');
    DLG_OpenFileNameA r{};
    r.file = bytes.data();
    r.maxFile = uint32_t(bytes.size());
    // The offset points past the 16 bytes that maxFile allows, so the parser must check it against
    // the size before reading there.
    r.fileOffset = 40;
    char** out = nullptr;
    ASSERT_EQ(dlg_ParseOpenResult(&out, &r, true, nullptr), -1) << "nothing after the folder";
    // Names in the selection order replace the list's.
    std::string two = "/d\0b\0a\0\0";
    two.resize(16);
    memcpy(bytes.data(), two.data(), 16);
    // Offset 3 is the first byte after "/d" and its null, where the names of a several-file result
    // begin.
    r.fileOffset = 3;
    // The length of 7 keeps the nulls inside the string; without it the argument would end after
    // "a". The spaces behind "b" must not show up in the name.
    ASSERT_EQ(dlg_ParseOpenResult(&out, &r, true, std::string("a\0b  \0\0", 7).c_str()), 0);
    EXPECT_EQ(Take(out), (std::vector<std::string>{"/d/a", "/d/b"}));

    // The new extension replaces what follows the last dot of the file name, so "site.plan" gives
    // "site.pdf". A dot in a folder name does not count: "dir.x/site" has none to replace and gets
    // ".tif" added.
    struct Case {
        const char* name;
        const char* ext;
        const char* result;
    } cases[] = {{"site", "tif", "site.tif"}, {"site.plan", "pdf", "site.pdf"}, {"dir.x/site", "tif", "dir.x/site.tif"},
                 {"a.", "cg4", "a.cg4"}};
    for (const Case& c : cases) {
        char name[32];
        snprintf(name, sizeof name, "%s", c.name);
        EXPECT_TRUE(dlg_SetExtension(name, sizeof name, c.ext));
        EXPECT_STREQ(name, c.result);
    }
    // The result "abcdef.tif" needs 11 bytes with its null and the buffer has 8, so the call must
    // fail and leave the name as it was.
    char small[8] = "abcdef";
    EXPECT_FALSE(dlg_SetExtension(small, sizeof small, "tif"));
    EXPECT_STREQ(small, "abcdef") << "refused, not cut";
}

} // namespace

namespace {

TEST_F(OpenDialog, FormatComboListsThePossibleFormatsAndSelectsTheAskedOne) {
    FMT_FormatEntry* peer = FMT_GetPossibleFormats((FMT_PROP_BILEVEL | FMT_PROP_LAYER));
    // The formats may not have been built yet when this test runs alone or first, so an empty
    // answer is met by building them and asking again.
    if (!peer || LST_Count(peer) == 0) {
        FMT_BuildFormatList();
        if (peer) LST_DeleteItems(reinterpret_cast<void**>(&peer), sizeof(FMT_FormatEntry), 0, LST_Count(peer));
        peer = FMT_GetPossibleFormats((FMT_PROP_BILEVEL | FMT_PROP_LAYER));
    }
    ASSERT_NE(peer, nullptr);
    // The second format is asked for below, since index 1 cannot be confused with the fallback to
    // the first entry.
    ASSERT_GE(LST_Count(peer), 2);
    os::dialog::Template t;
    t.style = os::window::WS_POPUP;
    t.cx = 200;
    t.cy = 100;
    os::dialog::Item i;
    i.className = "COMBOBOX";
    i.id = 90;
    i.cx = 150;
    i.cy = 80;
    i.style = os::window::WS_CHILD | os::window::WS_VISIBLE | os::controls::CBS_DROPDOWNLIST;
    t.items.push_back(i);
    const std::vector<uint8_t> bytes = os::dialog::BuildTemplate(t);
    os::window::HWND d = os::dialog::CreateDialogIndirectParam(bytes.data(), bytes.size(), 0, nullptr, 0);
    const VXHANDLE combo = VXHANDLE(os::window::GetDlgItem(d, 90));
    const uint32_t second = peer[1].id;
    // The combo's lines stand in the order of the returned list, which belongs to the caller and
    // is freed here after each fill.
    FMT_FormatEntry* list = dlg_FillFormatCombo(combo, (FMT_PROP_BILEVEL | FMT_PROP_LAYER), int32_t(second));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(LST_Count(list), LST_Count(peer));
    for (int32_t k = 0; k < LST_Count(peer); ++k) {
        char text[200] = {};
        os::window::SendMessage(combo, os::controls::CB_GETLBTEXT, uintptr_t(k), reinterpret_cast<intptr_t>(text));
        const std::string label(peer[k].label), ext(peer[k].extension);
        // Entry 0x1120000 shows its label alone; the others add the extension, so a label "X" with
        // extension "tif" would read "X (.tif)".
        EXPECT_EQ(text, peer[k].id == 0x1120000 ? label : label + " (." + ext + ")");
        // The format's id travels with the line as its item data, so a choice can be read back
        // without relying on its position.
        EXPECT_EQ(uint32_t(os::window::SendMessage(combo, os::controls::CB_GETITEMDATA, uintptr_t(k), 0)), peer[k].id);
    }
    EXPECT_EQ(os::window::SendMessage(combo, os::controls::CB_GETCURSEL, 0, 0), 1);
    LST_DeleteItems(reinterpret_cast<void**>(&list), sizeof(FMT_FormatEntry), 0, LST_Count(list));
    // A format not offered selects the first entry.
    os::window::SendMessage(combo, os::controls::CB_RESETCONTENT, 0, 0);
    list = dlg_FillFormatCombo(combo, (FMT_PROP_BILEVEL | FMT_PROP_LAYER), 0x7FFFFFF);
    EXPECT_EQ(os::window::SendMessage(combo, os::controls::CB_GETCURSEL, 0, 0), 0);
    LST_DeleteItems(reinterpret_cast<void**>(&list), sizeof(FMT_FormatEntry), 0, LST_Count(list));
    LST_DeleteItems(reinterpret_cast<void**>(&peer), sizeof(FMT_FormatEntry), 0, LST_Count(peer));
    os::window::DestroyWindow(d);
}

} // namespace

namespace {

TEST_F(OpenDialog, TheExternalRecordGivesNamesFolderIndexAndTheMultipageAnswer) {
    // Builds a fresh record for each call, because the dialog writes its result, folder, index and
    // flags back into the one it is given.
    auto record = [&] {
        DLG_ExternalOpenRecord x{};
        COM_InitGUI(&x.gui);
        snprintf(x.title, sizeof x.title, "%s", "Pick Scans");
        snprintf(x.folder, sizeof x.folder, "%s", "/nowhere");
        // Here the pairs are separated by bars and the list ends with two of them, unlike the
        // null-separated bytes the filter builder makes.
        snprintf(x.filter, sizeof x.filter, "%s", "Scans (*.tif)|*.tif|All (*.*)|*.*||");
        x.filterIndex = 1;
        x.flags = 4 | 16;
        x.helpId = 1101;
        return x;
    };
    DLG_ExternalOpenRecord x = record();
    od::FileAnswer a;
    a.folder = scans_;
    a.names = {"c.tif", "a.tif"};
    a.filterIndex = 2;
    od::QueueFileAnswer(a);
    char** out = nullptr;
    EXPECT_EQ(DLG_ExternalOpenDialog(&out, &x), 0);
    EXPECT_EQ(Take(out), (std::vector<std::string>{scans_ + "/c.tif", scans_ + "/a.tif"}));
    EXPECT_EQ(x.result, 1);
    EXPECT_EQ(x.filterIndex, 2);
    // The record's starting folder "/nowhere" has been overwritten by the one the files were
    // chosen in.
    EXPECT_EQ(std::string(x.folder), scans_);
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // Of the 20 passed in, the 4 is gone and the 16 now tells the multipage setting, so the caller
    // reads back 16 or 0.
    EXPECT_EQ(x.flags, sys->openAsMultipage ? 16 : 0);
    EXPECT_NE(Journal("filedialog").find("open explorer multi"), std::string::npos);

    // Cancelled: result 2, the caller's list and folder untouched, the flags kept without bit 4.
    DLG_ExternalOpenRecord y = record();
    // Without 16 going in, a cancelled dialog leaves the 4 in place, where the accepted one above
    // cleared it.
    y.flags = 4;
    char* mine[1] = {nullptr};
    out = mine;
    EXPECT_EQ(DLG_ExternalOpenDialog(&out, &y), 0);
    EXPECT_EQ(y.result, 2);
    EXPECT_EQ(out, mine);
    EXPECT_EQ(std::string(y.folder), "/nowhere");
    EXPECT_EQ(y.flags, 4);
    EXPECT_EQ(y.filterIndex, 1);
}

} // namespace

namespace {

// The box on the dialog's template, clicked as a person would, writes the setting to the
// settings file at once: a later Cancel of the dialog takes nothing back.
TEST_F(OpenDialog, ClickingOpenAsMultipageWritesTheSettingAtOnce) {
    const std::string ini = dir_ + "/settings.ini";
    // A section and key the program does not know must still be there after the write, which shows
    // that the file is updated and not replaced.
    std::ofstream(ini) << "[Elsewhere]\nUnknown Key=stays\n";
    CFG_CloseLib();
    vx::cfg::ChooseSettingsFile(ini);
    // Done in a destructor because a failed ASSERT leaves the test early. It runs before TearDown,
    // so the saved settings are not written back while this temporary file is still chosen.
    struct Restore {
        ~Restore() {
            CFG_CloseLib();
            CFG_ClearAllChanges();
            vx::cfg::ChooseSettingsFile("");
        }
    } restore;
    // Reads the file anew at each call, as each click is expected to have changed it.
    auto written = [&] {
        std::ifstream in(ini);
        std::stringstream b;
        b << in.rdbuf();
        return b.str();
    };
    // Each click turns the box over, so the setting flips in all three runs. The first is
    // cancelled and must keep its flip like the accepted ones.
    struct Case {
        bool explorer;
        const char* templateName;
        bool cancel;
    } cases[] = {{true, "MULTIFILE_EXP", true}, {false, "MULTIFILE_SELECT", false}, {true, "MULTIFILE_EXP", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateName);
        UseStyle(c.explorer);
        const int32_t before = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0))->openAsMultipage;
        // The journal check at the end of the loop must see this run's lines alone.
        os::journal::Clear();
        // Two answers are needed: this one clicks control 6000 on the template, and the file
        // answer below ends the dialog.
        od::QueueDialogAnswer(od::DialogAnswer(c.templateName).Click(6000));
        od::FileAnswer a;
        a.ok = !c.cancel;
        a.folder = scans_;
        a.names = {"a.tif"};
        od::QueueFileAnswer(a);
        char** out = nullptr;
        ASSERT_EQ(DLG_OpenDialog(&out, &request_), 0);
        Take(out);
        const int32_t after = before ? 0 : 1;
        EXPECT_EQ(request_.asMultipage, after);
        EXPECT_EQ(static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0))->openAsMultipage, after);
        const std::string file = written();
        EXPECT_NE(file.find("Open As Multipage=" + std::to_string(after)), std::string::npos) << file;
        EXPECT_NE(file.find("Unknown Key=stays"), std::string::npos);
        EXPECT_EQ(Journal("dialog").find("not done"), std::string::npos) << Journal("dialog");
    }
    // An answer for any dialog is not the template's: the box stays as it was.
    const int32_t now = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0))->openAsMultipage;
    od::QueueDialogAnswer(od::DialogAnswer("*").Click(6000));
    od::FileAnswer cancel;
    cancel.ok = false;
    od::QueueFileAnswer(cancel);
    char** out = nullptr;
    ASSERT_EQ(DLG_OpenDialog(&out, &request_), 0);
    EXPECT_EQ(static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0))->openAsMultipage, now);
    // The "*" answer was not used by this dialog, and left in the queue it could answer one in a
    // later test.
    od::ClearDialogAnswers();
}

// The name and type labels take the width of the wider of their two texts and their
// controls give up as much on the left, their right edges staying; texts that fit change
// nothing.
TEST_F(OpenDialog, InitDoneFitsTheLabelsToTheirTexts) {
    // Window rectangles in screen coordinates with the wider text's width; runs can be compared
    // because the dialog opens at the same place each time.
    struct Shape {
        os::window::Rect nameLabel, typeLabel, edit, combo;
        int32_t textWidth = 0;
    };
    // Opens the dialog with the given texts for the two labels and measures it from inside the
    // presenter, the moment when its windows exist and have been laid out.
    auto run = [&](const std::string& nameText, const std::string& typeText) {
        UseLanguage(LangFile::Language("ENU", "English", 0, 1033).Add(2212, "Open").Add(382, "All Files")
                        .Add(128, nameText).Add(387, typeText),
                    "English");
        Shape s;
        od::SetFilePresenter([&](const od::OpenFileName&, bool, od::FileAnswer*) {
            // Found by its title, which is text 2212, so the language built above must go on
            // calling it "Open".
            const os::window::HWND d = os::window::FindWindow(od::kDialogClass, "Open");
            EXPECT_NE(d, 0u);
            auto rect = [&](int32_t id) {
                os::window::Rect r{};
                os::window::GetWindowRect(os::window::GetDlgItem(d, id), &r);
                return r;
            };
            s.nameLabel = rect(1090);
            s.typeLabel = rect(1089);
            s.edit = rect(1152);
            s.combo = rect(1136);
            // The wider text, measured in the label's font.
            for (int32_t id : {1090, 1089}) {
                const os::window::HWND label = os::window::GetDlgItem(d, id);
                const std::string text = os::window::GetWindowText(label);
                const os::Handle dc = os::gdi::GetDC(0);
                // A fresh device context has a default font with other widths, so the label's own
                // font is selected for measuring and the old one is put back before the release.
                const os::Handle old = os::gdi::SelectObject(
                    dc, os::Handle(os::window::SendMessage(label, os::controls::WM_GETFONT, 0, 0)));
                os::font::Size size{};
                os::font::GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
                os::gdi::SelectObject(dc, old);
                os::gdi::ReleaseDC(0, dc);
                s.textWidth = std::max(s.textWidth, size.cx);
            }
            return false;
        });
        char** out = nullptr;
        EXPECT_EQ(DLG_OpenDialog(&out, &request_), 0);
        // The presenter writes to s by reference and must be gone before this function returns.
        od::SetFilePresenter({});
        return s;
    };
    auto width = [](const os::window::Rect& r) { return r.right - r.left; };
    const Shape fit = run("N:", "T:");
    // Makes sure the short texts really fit, so that this run gives the template's own layout as
    // the base for the others.
    ASSERT_GT(width(fit.nameLabel), fit.textWidth);
    const Shape wide = run("File name of the scan to open, please:", "Type:");
    ASSERT_GT(wide.textWidth, width(fit.nameLabel));
    // The growth of the labels is what the edit and the combo lose. If a label 60 wide had to hold
    // a text of 200, both would start 140 further right and keep their right edges.
    const int32_t more = wide.textWidth - width(fit.nameLabel);
    EXPECT_EQ(width(wide.nameLabel), wide.textWidth);
    EXPECT_EQ(width(wide.typeLabel), wide.textWidth) << "one width for both";
    EXPECT_EQ(wide.nameLabel.left, fit.nameLabel.left);
    for (auto [after, before] : {std::pair{wide.edit, fit.edit}, std::pair{wide.combo, fit.combo}}) {
        EXPECT_EQ(after.left, before.left + more);
        EXPECT_EQ(after.right, before.right);
        EXPECT_EQ(after.top, before.top);
    }
    // The type label's text decides when it is the wider one.
    const Shape type = run("Name:", "Files of the type to show in the list:");
    // The roles are swapped here: the long text is in the type label, and the name label must
    // widen along with it.
    EXPECT_EQ(width(type.nameLabel), type.textWidth);
    EXPECT_EQ(width(type.typeLabel), type.textWidth);
}

} // namespace
