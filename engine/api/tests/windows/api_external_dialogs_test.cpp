// Dialogs a client borrows through parameter blocks: the dialog library's entries are
// stood in for by a module whose banner dialog is a real headless dialog answered by a
// script, the others setting their records as a user would.
#include <fstream>
#include <string>
#include <vector>

#include "viw_fixture.h"
#include "vx/dlg.h"
#include "vx/dlg_external.h"
#include "vx/impl.h"
#include "vx/rmm.h"

namespace {

namespace win = os::window;
namespace dlg = os::dialog;
using viwtest::ViewWindowTest;

// Ties three places together: the template's edit item, FontProc's text calls and the scripted
// Type answers must all use this id.
constexpr int32_t kFontEdit = 100;

// What the fakes saw, for the tests to inspect after the call returns. Only RunFontBox and
// FakeWatermark add to calls, and only the banner and file fakes set owner.
struct Seen {
    win::HWND owner = 0;
    int32_t thumbnailFormat = 0;
    DLG_ResizeRecord resize{};
    int calls = 0;
};
Seen g_seen;
// RunFontBox hands FontProc its data through these three globals, as the dialog is started with a
// zero parameter. They point into the caller's record and are meaningful only while the modal
// dialog runs.
char* g_font = nullptr;
size_t g_fontRoom = 0;
int32_t* g_result = nullptr;

intptr_t FontProc(win::HWND box, uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == dlg::WM_INITDIALOG) {
        // The edit starts from the record's font, which is why a plain OK gives back the font the
        // block named.
        dlg::SetDlgItemText(box, kFontEdit, g_font);
        return 1;
    }
    if (message != win::WM_COMMAND) return 0;
    // The low word of wParam is the control's id; the high word carries the notification code and
    // is dropped.
    const int id = int(wParam & 0xFFFF);
    if (id == dlg::IDOK) {
        // The text is copied back on OK alone, bounded by the size of the record's array. Cancel
        // leaves the font as it came in.
        dlg::GetDlgItemText(box, kFontEdit, g_font, int32_t(g_fontRoom));
        *g_result = 1;
    } else if (id == dlg::IDCANCEL) {
        *g_result = 2;
    } else {
        // Other commands, such as the edit's change notices, are left unhandled so that they do
        // not end the dialog.
        return 0;
    }
    dlg::EndDialog(box, id);
    return 1;
}

// Builds a small dialog in memory and runs it modally, so it returns only after FontProc has ended
// it. The name BannerInfo given at the end is the one the tests queue their answers under.
int32_t RunFontBox(win::HWND owner, char* font, size_t room, int32_t* result) {
    g_seen.owner = owner;
    g_seen.calls++;
    g_font = font, g_fontRoom = room, g_result = result;
    dlg::Template t;
    t.style = win::WS_POPUP | win::WS_CAPTION | dlg::DS_MODALFRAME;
    t.cx = 160, t.cy = 60;
    t.caption = "Banner";
    dlg::Item edit;
    edit.className = "EDIT", edit.id = kFontEdit, edit.style = win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP;
    edit.x = 4, edit.y = 4, edit.cx = 150, edit.cy = 12;
    dlg::Item ok;
    ok.className = "BUTTON", ok.id = dlg::IDOK, ok.text = "OK", ok.style = win::WS_CHILD | win::WS_VISIBLE | 1;
    ok.x = 4, ok.y = 30, ok.cx = 50, ok.cy = 14;
    // Copied from ok, so class, height, width and vertical position carry over; only the id, text,
    // style and left edge differ.
    dlg::Item cancel = ok;
    cancel.id = dlg::IDCANCEL, cancel.text = "Cancel", cancel.style = win::WS_CHILD | win::WS_VISIBLE, cancel.x = 60;
    t.items = {edit, ok, cancel};
    const std::vector<uint8_t> bytes = dlg::BuildTemplate(t);
    // EndDialog passes on the button's id. IDOK and IDCANCEL are both positive, so either button
    // returns 0 and the choice travels in the record's result; -1 means the dialog did not run.
    return dlg::DialogBoxIndirectParam(bytes.data(), bytes.size(), owner, FontProc, 0, "BannerInfo") > 0 ? 0 : -1;
}

extern "C" int32_t FakeBanner(COM_GUI* gui, DLG_BannerRecord* r) {
    // The font member is an array, so sizeof gives its full room and not the size of a pointer.
    return RunFontBox(gui->hwnd, r->font, sizeof r->font, &r->result);
}
// Confirms without touching any other field, so the output lines show what the engine parsed or
// filled in by default.
extern "C" int32_t FakeWatermark(COM_GUI*, DLG_WatermarkRecord* r) {
    g_seen.calls++;
    r->result = 1;
    return 0;
}
extern "C" int32_t FakeResize(COM_GUI*, DLG_ResizeRecord* r) {
    // Copied before result is set, so the tests see the record as the engine passed it, derived
    // sizes included.
    g_seen.resize = *r;
    r->result = 1;
    return 0;
}
extern "C" int32_t FakeThumbnail(COM_GUI*, DLG_ThumbnailRecord* r) {
    g_seen.thumbnailFormat = r->format;
    r->result = 1;
    return 0;
}
// The extra byte holds the terminator. The string comes from the engine's allocator because it
// leaves through FakeOpen's list and nothing here frees it.
char* Copy(const char* s) {
    char* c = static_cast<char*>(RMM_AllocName(strlen(s) + 1, 1, VX_HERE));
    strcpy(c, s);
    return c;
}
// Returns two names in an array of three pointers; the null third one ends the list, as no count
// is passed.
extern "C" int32_t FakeOpen(char*** files, DLG_ExternalOpenRecord* r) {
    g_seen.owner = r->gui.hwnd;
    *files = static_cast<char**>(RMM_AllocName(3 * sizeof(char*), 1, VX_HERE));
    (*files)[0] = Copy("a.tif"), (*files)[1] = Copy("b.tif"), (*files)[2] = nullptr;
    snprintf(r->folder, sizeof r->folder, "/data");
    r->filterIndex = 2;
    r->result = 1;
    return 0;
}
// Answers 1, confirmed, only when the flags are exactly 0x1F, and 2, cancelled, otherwise. A block
// with Flags=255 must therefore arrive masked to 31, while Flags=7 arrives as 7 and is cancelled.
extern "C" int32_t FakeSave(DLG_ExternalSaveRecord* r) {
    g_seen.owner = r->gui.hwnd;
    snprintf(r->file, sizeof r->file, "/data/%s", r->defaultName);
    r->result = r->flags == 0x1F ? 1 : 2;
    return 0;
}

// A block from its lines.
std::string Block(std::initializer_list<std::string> lines) {
    std::string b;
    // Each line keeps its own zero, and the one added after the loop ends the block: a single line
    // A=1 becomes A=1, zero, zero. The zeros survive because std::string tracks its length.
    for (const std::string& l : lines) b += l + '\0';
    return b + '\0';
}
// The lines of an output block.
std::vector<std::string> Lines(const std::vector<char>& out) {
    std::vector<std::string> lines;
    // Steps over each line and its zero until an empty line or the end of the buffer. For a=1 and
    // b=2 the positions are 0, 4 and 8, where the closing zero stops the loop. Each line must have
    // its zero inside the buffer.
    for (size_t at = 0; at < out.size() && out[at]; at += lines.back().size() + 1) lines.emplace_back(&out[at]);
    return lines;
}

class ApiExternalDialogs : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        // The record is global, so values from an earlier test would otherwise still be there.
        g_seen = Seen{};
        const std::pair<const char*, void*> entries[] = {
            {"iDLG_BannerInfo", reinterpret_cast<void*>(&FakeBanner)},
            {"iDLG_WatermarkDialog", reinterpret_cast<void*>(&FakeWatermark)},
            {"iDLG_UtilityResizeDialog", reinterpret_cast<void*>(&FakeResize)},
            {"iDLG_ThumbnailDialog", reinterpret_cast<void*>(&FakeThumbnail)},
            {"iDLG_ExternalOpenDialog", reinterpret_cast<void*>(&FakeOpen)},
            {"iDLG_ExternalSaveDialog", reinterpret_cast<void*>(&FakeSave)},
        };
        // All six entries are registered before the module is loaded; the handle then goes into
        // row 18 of the module table.
        for (const auto& [name, fn] : entries) os::module::SetSystemEntry(kName, name, fn);
        os::module::SetSystemModule(kName, true);
        module_ = os::module::LoadLibrary(kName);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(18, module_);
    }
    void TearDown() override {
        // An answer left unused by a failed test would otherwise stay queued for the next dialog.
        dlg::ClearDialogAnswers();
        vx::imh::ClearTable();
        if (module_) os::module::FreeLibrary(module_);
        os::module::SetSystemModule(kName, false);
        ViewWindowTest::TearDown();
    }
    // The call's code, its *pResult and the output lines.
    struct Answer {
        int32_t code;
        int32_t result;
        std::vector<std::string> lines;
        std::vector<char> out;
    };
    // Runs one call and gathers everything it gave back. The result starts at -7 and the buffer is
    // filled with x, so a test can tell a value the engine wrote from one it left alone.
    static Answer Invoke(int32_t dialog, const std::string& block, size_t room = 4096, win::HWND parent = 0) {
        Answer a{0, -7, {}, std::vector<char>(room, 'x')};
        a.code = IMPL_InvokeExternalDialog(parent, dialog, block.data(), int32_t(room), a.out.data(), &a.result);
        a.lines = Lines(a.out);
        return a;
    }
    static constexpr const char* kName = "VX_dlgext.dll";
    os::Handle module_ = 0;
};

TEST_F(ApiExternalDialogs, BannerKeysIgnoreCaseAndBlanksAndTheScriptedDialogAnswers) {
    // Queued before the call, because the dialog is modal and Invoke does not return until it has
    // been answered.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("BannerInfo").Type(kFontEdit, "Courier New").Click(dlg::IDOK));
    Answer a = Invoke(101, Block({"font = Arial", "UNITS=3", "Value=  12.5", "top center=Draft", "Top Left="}));
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(g_seen.owner, frame_);   // no parent: the frame
    // Keys come back in one fixed spelling whatever the block used, and blanks before a value are
    // dropped. The empty Top Left gives no line.
    const std::vector<std::string> want = {"Font=Courier New", "Units=3", "Value=12.5", "Top Center=Draft"};
    EXPECT_EQ(a.lines, want);

    // The dialog starts from the block's font.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("BannerInfo").Click(dlg::IDOK));
    // An ordinary child window serves as the parent, to show that a given handle is passed on as
    // owner in place of the frame.
    win::HWND pane = win::CreateWindowEx(0, "STATIC", "", win::WS_CHILD, 0, 0, 10, 10, frame_, 0, 0, nullptr);
    a = Invoke(101, Block({"Font\t=Arial"}), 4096, pane);
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(g_seen.owner, pane);
    EXPECT_EQ(a.lines.at(0), "Font=Arial");
    // Without a font line the defaults go back.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("BannerInfo").Click(dlg::IDOK));
    // Neither Arial nor Courier New from the earlier calls may show here: each call starts from
    // fresh defaults.
    a = Invoke(101, Block({}));
    EXPECT_EQ(a.lines, (std::vector<std::string>{"Font=Times New Roman", "Units=6", "Value=10"}));
}

// A refusal must come before the dialog entry is called and must leave an empty block. One bad
// line is enough: Units=1 is valid, but the unknown Colour after it refuses the whole block.
TEST_F(ApiExternalDialogs, RefusedBlocksOpenNoDialog) {
    struct Case {
        int32_t dialog;
        std::string block;
        int32_t code;
    };
    const std::string path300(300, 'p');
    // The font limit depends on the dialog: 101 refuses 84 characters, while 104 takes 87 and
    // refuses 88. The ids 100 and 107 lie just outside the accepted range of 101 to 106.
    const Case cases[] = {
        {101, Block({"Fontx=Arial"}), VN_ERR_INVALID_DIALOG_TAG},
        {101, Block({"Units=1", "Colour=2"}), VN_ERR_INVALID_DIALOG_TAG},
        {101, Block({"Font Arial"}), VN_ERR_INVALID_DIALOG_TAG},
        {101, Block({"Font=" + std::string(84, 'f')}), VN_ERR_INVALID_PARAMETERS},
        {104, Block({"Font=" + std::string(87, 'f')}), 0},
        {104, Block({"Font=" + std::string(88, 'f')}), VN_ERR_INVALID_PARAMETERS},
        {101, Block({"Top Left=" + std::string(2048, 't')}), VN_ERR_INVALID_PARAMETERS},
        {105, Block({"File Path=" + path300}), VN_ERR_INVALID_PARAMETERS},
        {106, Block({"Filename=" + path300}), VN_ERR_INVALID_PARAMETERS},
        {100, Block({}), VN_ERR_INVALID_PARAMETERS},
        {107, Block({}), VN_ERR_INVALID_PARAMETERS},
    };
    for (const Case& c : cases) {
        // Reset for each case, since the accepted 87-character font does run the watermark fake
        // and raises the count.
        g_seen.calls = 0;
        const Answer a = Invoke(c.dialog, c.block);
        EXPECT_EQ(a.code, c.code) << c.dialog << " " << c.block.substr(0, 20);
        if (c.code != 0) {
            EXPECT_EQ(g_seen.calls, 0);
            EXPECT_TRUE(a.lines.empty());
        }
    }
    // Nothing happens with no room for output.
    char out[2] = {'x', 'x'};
    int32_t result = -7;
    // Dialog 107 was refused above, yet here the answer is 0: the missing room is noticed before
    // the dialog number is judged.
    EXPECT_EQ(IMPL_InvokeExternalDialog(0, 107, "\0", 0, out, &result), 0);
    EXPECT_EQ(result, -7);
    EXPECT_EQ(out[0], 'x');
}

TEST_F(ApiExternalDialogs, ACancelAnswersZeroWithResultOneAndAnEmptyBlock) {
    // Text is typed before the cancel, so an empty answer also shows that the edit's contents were
    // dropped.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("BannerInfo").Type(kFontEdit, "Courier").Click(dlg::IDCANCEL));
    const Answer a = Invoke(101, Block({"Font=Arial"}));
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.result, 1);
    // Both bytes held x before the call, so the two zeros were written as an empty block.
    EXPECT_EQ(a.out[0], 0);
    EXPECT_EQ(a.out[1], 0);
}

TEST_F(ApiExternalDialogs, WatermarkColourNeedsAllThreeKeysAndStyleReadsColor) {
    Answer a = Invoke(104, Block({"Text Red=255", "Text Green=16", "Style=COLORED", "Font Size=7"}));
    ASSERT_EQ(a.code, 0);
    // With blue missing, the given 255 and 16 are discarded together and the default 0, 128, 128
    // comes back. Font Size, which stands alone, is kept. The style was accepted but has no output
    // line.
    const std::vector<std::string> keep = {"Font=Times New Roman", "Font Units=6", "Font Size=7",
                                           "Text Red=0", "Text Green=128", "Text Blue=128"};
    EXPECT_EQ(a.lines, keep);
    a = Invoke(104, Block({"Text Red=255", "Text Green=16", "Text Blue=1", "Text Green=17", "Bottom to Top=up"}));
    ASSERT_EQ(a.code, 0);
    ASSERT_EQ(a.lines.size(), 7u);
    EXPECT_EQ(a.lines[3], "Text Red=255");
    EXPECT_EQ(a.lines[4], "Text Green=17");   // the last repeat wins
    EXPECT_EQ(a.lines[5], "Text Blue=1");
    EXPECT_EQ(a.lines[6], "Bottom to Top=up");

    DLG_WatermarkRecord r{};
    // Naming std::pair in the first entry lets the list's type be deduced for the others. Values
    // that begin with color in any case give 1, so cOLORS does; Colo and colour do not match and
    // give 2.
    for (const auto& [value, style] : {std::pair{"Color", 1}, {"colour", 2}, {"cOLORS", 1}, {"Colo", 2}, {"Mono", 2}}) {
        const std::string block = Block({std::string("Style=") + value});
        // Reads the block straight into a record, without a dialog, because the style cannot be
        // seen in the output lines.
        ASSERT_EQ(API_ReadDialogBlock(104, block.data(), block.size(), &r, sizeof r), 0);
        EXPECT_EQ(r.style, style) << value;
    }
}

TEST_F(ApiExternalDialogs, AnOutputOneByteShortFails) {
    const std::string block = Block({"Top Left=abc", "Font=Arial"});
    const Answer full = Invoke(104, block);
    ASSERT_EQ(full.code, 0);
    // Counts one closing zero plus each line with its own zero. Lines of 3 and 5 characters need 1
    // + 4 + 6 = 11 bytes.
    size_t need = 1;
    for (const std::string& l : full.lines) need += l.size() + 1;
    Answer a = Invoke(104, block, need);
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.lines, full.lines);
    a = Invoke(104, block, need - 1);
    EXPECT_EQ(a.code, VN_ERR_FAILURE);
    // The lines that fitted stay, as an ended block inside the room given.
    EXPECT_EQ(a.lines.size(), full.lines.size() - 1);
    // This index is where the last line would have begun. With lines of 3 and 5 characters it is
    // 11 - 2 - 5 = 4, just past the first line's zero, and the closing zero must stand there.
    EXPECT_EQ(a.out[need - 2 - full.lines.back().size()], 0);
}

TEST_F(ApiExternalDialogs, ResizeDerivesTheOtherSizesAndThumbnailFormatsTravelAsEngineIds) {
    Answer a = Invoke(102, Block({"Current Size Units=2", "Current Horizontal Size=50", "Current Vertical Size=20",
                                  "Scale Factor=1.5"}));
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(g_seen.resize.second.units, 2);
    // The sizes are converted both ways by a factor of 100: the horizontal 50 becomes 0.5 in the
    // second set, and the vertical 20 becomes 2000 in the third.
    EXPECT_DOUBLE_EQ(g_seen.resize.second.horizontal, 0.5);
    EXPECT_DOUBLE_EQ(g_seen.resize.third.vertical, 2000);
    // The current sizes steer the dialog but are not written back; the new sizes shown are
    // defaults, and only the scale factor comes from the block.
    const std::vector<std::string> want = {
        "New Horizontal Size=11",      "New Vertical Size=8.5",     "New Size Units=1",
        "Pagesize=255",                "Preserve Aspect=0",         "Scale Factor=1.5",
        "New Horizontal Resolution=0", "New Vertical Resolution=0", "New Resolution Units=0",
        "Override Current Resolution=0"};
    EXPECT_EQ(a.lines, want);
    a = Invoke(102, Block({"Current Horizontal Size=50"}));
    EXPECT_EQ(g_seen.resize.second.units, 0);   // units not given: nothing derived

    a = Invoke(103, Block({"Resolution=300", "Format=32"}));
    ASSERT_EQ(a.code, 0);
    // The fake sees the converted format, while the output line below shows 32 again, so the
    // conversion is undone on the way back.
    EXPECT_EQ(g_seen.thumbnailFormat, API_FFConvertFromAPI(32));
    const std::vector<std::string> thumb = {"Horizontal Size=1", "Vertical Size=1", "Size Units=1",
                                            "Resolution=300",    "Resolution Units=1",  "Colour=1",
                                            "Format=32",             "Brightness=0"};
    EXPECT_EQ(a.lines, thumb);
}

TEST_F(ApiExternalDialogs, FileDialogsListTheChosenFiles) {
    Answer a = Invoke(105, Block({"Dialog Title=Pick", "File Path=/in", "Flags=3"}));
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(g_seen.owner, frame_);
    // Names are numbered from 1 in the order of the list, and the null entry ends them without a
    // line of its own.
    const std::vector<std::string> open = {"File Path=/data", "Current Filter=2", "Filename1=a.tif",
                                           "Filename2=b.tif"};
    EXPECT_EQ(a.lines, open);
    // Only the five flag bits reach the dialog (the stand-in confirms when it sees exactly them).
    a = Invoke(106, Block({"Filename=out.tif", "Flags=255", "Current Filter=3"}));
    ASSERT_EQ(a.code, 0);
    // The save fake's 1 comes back as 0, and its 2 in the next call comes back as 1.
    EXPECT_EQ(a.result, 0);
    const std::vector<std::string> save = {"Current Filter=3", "Save Filename=/data/out.tif"};
    EXPECT_EQ(a.lines, save);
    a = Invoke(106, Block({"Flags=7"}));
    EXPECT_EQ(a.result, 1);
}

} // namespace

namespace {

// The file open dialog of the dialog library itself, answered through os/dialog.
class ApiExternalFileDialogs : public ViewWindowTest {
protected:
    // No module is put into the table here, unlike in the fixture above, so the call reaches the
    // real library code. The two files exist but hold a single byte each.
    void SetUp() override {
        ViewWindowTest::SetUp();
        std::filesystem::create_directories(dir_);
        for (const char* n : {"a.tif", "b.tif"}) std::ofstream(dir_ + "/" + n) << "x";
    }
    void TearDown() override {
        // Removes file answers a failed test did not use, so they cannot answer a later dialog.
        dlg::ClearFileAnswers();
        ViewWindowTest::TearDown();
    }
};

TEST_F(ApiExternalFileDialogs, TheChosenFilesComeBackNumbered) {
    dlg::FileAnswer answer;
    answer.folder = dir_;
    answer.names = {"a.tif", "b.tif"};
    answer.filterIndex = 2;
    // The answer has to be waiting before the call, which opens the dialog and returns only when
    // it is done.
    dlg::QueueFileAnswer(answer);
    const std::string block = Block({"Dialog Title=Pick", "File Path=" + dir_, "Flags=4",
                                     "Filter Strings=TIFF|*.tif|All|*.*||"});
    std::vector<char> out(4096, 'x');
    int32_t result = -7;
    ASSERT_EQ(IMPL_InvokeExternalDialog(0, 105, block.data(), int32_t(out.size()), out.data(), &result), 0);
    EXPECT_EQ(result, 0);
    const std::vector<std::string> lines = Lines(out);
    // Guards the four indexed reads below.
    ASSERT_GE(lines.size(), 4u);
    // A search with rfind at position 0 is a starts-with test. The folder itself is not compared,
    // and the names are only searched for, so a path before them would pass.
    EXPECT_EQ(lines[0].rfind("File Path=", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "Current Filter=2");
    EXPECT_NE(lines[2].find("a.tif"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[2].rfind("Filename1=", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("Filename2=", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find("b.tif"), std::string::npos) << lines[3];

    // A cancelled dialog: *pResult 1 and an empty block.
    dlg::FileAnswer cancel;
    cancel.ok = false;
    dlg::QueueFileAnswer(cancel);
    // The block, buffer and result are reused. They still hold the first answer, so the 1 and the
    // two zeros below must come from this call.
    ASSERT_EQ(IMPL_InvokeExternalDialog(0, 105, block.data(), int32_t(out.size()), out.data(), &result), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
}

} // namespace
