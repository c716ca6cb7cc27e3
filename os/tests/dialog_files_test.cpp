/*
 * Runs the file open and save dialogs and the folder browser without a user, and checks what they
 * write back into the caller's record and buffer. A test puts an answer in the queue or installs a
 * presenter, then makes the call, which uses up one queued answer; with none left the dialog
 * counts as cancelled. The fixture prepares a record whose buffer is followed by sentinel bytes
 * and checks them after each test. Hook notes what the dialogs tell it in a global that the
 * fixture resets, and can be told to refuse a name.
 */
#include "dialog_support.h"

#include <cstring>

using namespace os::dialog;
using namespace os::window;
using namespace os::controls;
using dlgtest::DialogFixture;

namespace {

// Pairs of label and pattern, each ended by a NUL. The literal's own NUL after the last written
// one closes the list. filterIndex counts the pairs from 1.
const char kFilter[] = "TIFF files\0*.tif;*.tiff\0All files\0*.*\0";

// Takes a length so that lists with NULs inside compare whole; a C string comparison would stop
// after the folder.
std::string Bytes(const char* p, size_t n) { return std::string(p, n); }

// Filled by Hook, except refuse, which a test sets to steer it.
struct HookSeen {
    bool init = false;
    OpenFileName* record = nullptr;
    bool hasExtra = false;
    std::vector<int32_t> notes;
    bool refuse = false;
    std::string folderAtOk;
} g_hook;

// The layout through which Hook reads a notification's lParam: the common header comes first, so
// the code can be read before anything else is known.
struct OfNotifyView {
    NmHdr hdr;
    OpenFileName* ofn;
    const char* file;
};

// child is the hook's own window inside the dialog; the dialog itself is its parent, so questions
// about the folder go there.
intptr_t Hook(HWND child, uint32_t m, uintptr_t, intptr_t lp) {
    if (m == WM_INITDIALOG) {
        g_hook.init = true;
        // For a wide dialog lp is really an OpenFileNameW. That works because the pointer is only
        // stored and compared, not read through.
        g_hook.record = reinterpret_cast<OpenFileName*>(lp);
        // Item 300 is the check box of the caller's template, so it exists only if that template
        // was loaded.
        g_hook.hasExtra = GetDlgItem(child, 300) != 0;
        return 1;
    }
    if (m == WM_NOTIFY) {
        const auto* n = reinterpret_cast<const OfNotifyView*>(lp);
        g_hook.notes.push_back(n->hdr.code);
        if (uint32_t(n->hdr.code) == CDN_FILEOK) {
            char folder[64] = {};
            SendMessage(GetParent(child), CDM_GETFOLDERPATH, sizeof folder, intptr_t(folder));
            g_hook.folderAtOk = folder;
            // The verdict travels in DWLP_MSGRESULT, where nonzero keeps the dialog open; the 1
            // returned below only says that the message was handled.
            SetWindowLongPtr(child, DWLP_MSGRESULT, g_hook.refuse ? 1 : 0);
        }
        return 1;
    }
    return 0;
}

struct FileDialogs : DialogFixture {
    HWND owner = 0;
    char buffer[128];
    OpenFileName ofn;
    void SetUp() override {
        DialogFixture::SetUp();
        g_hook = HookSeen{};
        RegisterClass("TestFrame", nullptr);
        owner = CreateWindowEx(0, "TestFrame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, 0, 0, 0, nullptr);
        // Every byte gets a known value, then the first becomes NUL so that the buffer holds no
        // initial name.
        std::memset(buffer, 0x55, sizeof buffer);
        buffer[0] = 0;
        ofn = OpenFileName{};
        ofn.owner = owner;
        ofn.filter = kFilter;
        ofn.filterIndex = 1;
        ofn.file = buffer;
        ofn.fileSize = 100;   // the bytes past it are the sentinel
    }
    void TearDown() override {
        // Bytes 100 to 127 lie past the size given in the record, so a change there is an overrun
        // in whichever test just ran.
        for (size_t i = 100; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0x55) << "written past the buffer at " << i;
        DestroyWindow(owner);
        os::resource::Unregister(dlgtest::kModule);
        // The presenter outlives a test, so it is removed here, even after one that failed
        // halfway.
        SetFilePresenter({});
        DialogFixture::TearDown();
    }
};

} // namespace

TEST_F(FileDialogs, OpenGivesMultipleSelectionsInBothForms) {
    FileAnswer three{true, "/data/scans", {"a.tif", "b.tif", "c.tif"}, 2};
    // The last number is the filter the user picked, which comes back in filterIndex.
    QueueFileAnswer(three);
    ofn.flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
    ASSERT_TRUE(GetOpenFileName(&ofn));
    const char explorer[] = "/data/scans\0a.tif\0b.tif\0c.tif\0";   // and the final NUL
    // 12 bytes for the folder and its NUL, 3 names of 6 bytes each and the final NUL: 31.
    EXPECT_EQ(Bytes(buffer, sizeof explorer), Bytes(explorer, sizeof explorer));
    // "/data/scans" is 11 characters, so the first name starts at 12.
    EXPECT_EQ(ofn.fileOffset, 12);
    EXPECT_EQ(ofn.filterIndex, 2u);
    // The owner is disabled while the dialog is up and must be usable again afterwards.
    EXPECT_TRUE(IsWindowEnabled(owner));

    QueueFileAnswer(three);
    ofn.flags = OFN_ALLOWMULTISELECT;
    ASSERT_TRUE(GetOpenFileName(&ofn));
    // Without OFN_EXPLORER spaces separate the names. A space takes the place of the NUL, so the
    // offset stays 12.
    EXPECT_STREQ(buffer, "/data/scans a.tif b.tif c.tif");
    EXPECT_EQ(ofn.fileOffset, 12);

    // One name is the whole path in either form, the offsets at its name and extension.
    QueueFileAnswer(FileAnswer{true, "/data/scans", {"page.tiff"}, 0});
    ofn.flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT;
    char title[6];
    ofn.fileTitle = title;
    ofn.fileTitleSize = sizeof title;
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_STREQ(buffer, "/data/scans/page.tiff");
    // The path is 21 characters with its NUL at 21; the second NUL closes the list even when it
    // holds one entry.
    EXPECT_EQ(buffer[22], 0);
    EXPECT_EQ(ofn.fileOffset, 12);
    // "page." takes 12 to 16, so the extension starts at 17, after the dot.
    EXPECT_EQ(ofn.extensionOffset, 17);
    EXPECT_STREQ(title, "page.");   // cut to its buffer, terminated

    auto j = os::journal::Of("filedialog");
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j[0].text, "open explorer multi template=\"\" hook=0 names=3 result=1 (queued)");
    EXPECT_EQ(j[1].text, "open old-style multi template=\"\" hook=0 names=3 result=1 (queued)");
}

TEST_F(FileDialogs, ResultsLongerThanTheBufferAreRefused) {
    std::vector<std::string> many;
    // Names of 14 and 15 characters, ten of each.
    for (int i = 0; i < 20; ++i) many.push_back("document-" + std::to_string(i) + ".tif");
    QueueFileAnswer(FileAnswer{true, "/data/scans", many, 0});
    ofn.flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT;
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // The size it needs, in the first two bytes.
    size_t need = 12;
    // 12 + 10 * 15 + 10 * 16 + 1 = 323, well over the 100 bytes offered.
    for (const auto& n : many) need += n.size() + 1;
    need += 1;
    // Low byte first: 323 is 0x0143, stored as 0x43, 0x01.
    EXPECT_EQ(size_t(uint8_t(buffer[0]) | uint8_t(buffer[1]) << 8), need);
    // Without an answer the dialog is cancelled: no error.
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // A missing record or buffer is refused before anything shows.
    EXPECT_FALSE(GetOpenFileName(nullptr));
    OpenFileName none;
    EXPECT_FALSE(GetSaveFileName(&none));
    EXPECT_NE(CommDlgExtendedError(), 0u);
}

TEST_F(FileDialogs, SaveWithCallerTemplateAndHookReturnsOneNameInTheBuffer) {
    Template extra;
    extra.style = WS_CHILD | DS_CONTROL | DS_SETFONT;
    extra.cx = 200, extra.cy = 20;
    extra.items = {dlgtest::Control(kButton, 300, WS_TABSTOP | BS_AUTOCHECKBOX, 6, 4, 100, 10, "&Compress")};
    // Registered in capitals and asked for as "SaveExtra": template names are found whatever their
    // case.
    dlgtest::RegisterTemplate("SAVEEXTRA", extra);
    ofn.instance = dlgtest::kModule;
    ofn.flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_OVERWRITEPROMPT;
    ofn.hook = Hook;
    ofn.templateName = "SaveExtra";
    // Added because "scan" has no extension of its own.
    ofn.defExt = "tif";
    ofn.custData = 99;
    // A save returns one name, so the second is dropped, though the journal still counts both.
    QueueFileAnswer(FileAnswer{true, "/tmp/out", {"scan", "ignored"}, 0});
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_STREQ(buffer, "/tmp/out/scan.tif");
    EXPECT_EQ(ofn.fileOffset, 9);
    EXPECT_EQ(ofn.extensionOffset, 14);
    EXPECT_TRUE(g_hook.init);
    // The hook gets the caller's own record, not a copy.
    EXPECT_EQ(g_hook.record, &ofn);
    EXPECT_TRUE(g_hook.hasExtra);
    EXPECT_EQ(g_hook.folderAtOk, "/tmp/out");
    // The order matters too: the dialog reports that it is ready before it offers a name.
    EXPECT_EQ(g_hook.notes, (std::vector<int32_t>{int32_t(CDN_INITDONE), int32_t(CDN_FILEOK)}));
    auto j = os::journal::Of("filedialog");
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0].text, "save explorer template=\"SaveExtra\" hook=1 names=2 result=1 (queued)");

    // A hook that refuses the name keeps the dialog; headless, nobody answers again.
    g_hook.refuse = true;
    QueueFileAnswer(FileAnswer{true, "/tmp/out", {"again.tif"}, 0});
    EXPECT_FALSE(GetSaveFileName(&ofn));
    // A name longer than the buffer never comes back.
    g_hook.refuse = false;
    // 9 + 124 characters and a NUL make 134 bytes, against 100.
    QueueFileAnswer(FileAnswer{true, "/tmp/out", {std::string(120, 'n') + ".tif"}, 0});
    EXPECT_FALSE(GetSaveFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // A template the module lacks fails the dialog.
    ofn.templateName = "NOSUCH";
    QueueFileAnswer(FileAnswer{true, "/tmp/out", {"x.tif"}, 0});
    EXPECT_FALSE(GetSaveFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_DIALOGFAILURE);
    // The failed dialog may have left its answer in the queue, where a later test would pick it
    // up.
    ClearFileAnswers();
}

TEST_F(FileDialogs, PresenterAndFolderBrowserAnswer) {
    SetFilePresenter([](const OpenFileName& req, bool save, FileAnswer* out) {
        // Returning false declines the request. The null check must come first, because the folder
        // string is built from initialDir.
        if (save || !req.initialDir) return false;
        *out = FileAnswer{true, req.initialDir, {"picked.pdf"}, 0};
        return true;
    });
    ofn.initialDir = "/home/user";
    ofn.flags = OFN_EXPLORER;
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_STREQ(buffer, "/home/user/picked.pdf");
    SetFilePresenter({});
    // For the folder browser the folder is the answer and the name list stays empty.
    QueueFileAnswer(FileAnswer{true, "/srv/batch", {}, 0});
    EXPECT_EQ(BrowseForFolder(owner, "Choose", "/srv"), "/srv/batch");
    // The queue is used up, so this counts as cancelled and gives an empty string.
    EXPECT_EQ(BrowseForFolder(owner, "Choose", "/srv"), "");
    auto j = os::journal::Of("filedialog");
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j[1].text, "folder title=\"Choose\" result=\"/srv/batch\" (queued)");
}

TEST_F(FileDialogs, WideRecordsCountUnitsAndHandTheHookTheirOwnRecord) {
    char16_t wide[40];
    std::fill(std::begin(wide), std::end(wide), u'#');
    wide[0] = 0;
    OpenFileNameW w;
    w.owner = owner;
    w.filter = u"Bilder\0*.tif\0\0";
    w.file = wide;
    // Counted in 16-bit units, not bytes, which leaves the last 4 of the 40 as sentinels.
    w.fileSize = 36;
    w.flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT;
    // Answers are UTF-8. The folder is 8 bytes but 7 units long, so the first name must be found
    // at unit 8; counting bytes would give 9.
    QueueFileAnswer(FileAnswer{true, "/d/sc\xc3\xa4n", {"\xc3\xa9.tif", "b.tif"}, 1});
    ASSERT_TRUE(GetOpenFileNameW(&w));
    const char16_t want[] = u"/d/sc\u00e4n\0\u00e9.tif\0b.tif\0";
    // 8 units for the folder, 6 for each name and the final NUL: 21.
    EXPECT_EQ(std::u16string(wide, wide + 21), std::u16string(want, want + 21));   // and the final NUL
    EXPECT_EQ(wide[21], u'#');
    EXPECT_EQ(w.fileOffset, 8);
    EXPECT_EQ(w.filterIndex, 1u);
    // A name that needs more units than the buffer holds is refused, nothing written past it.
    QueueFileAnswer(FileAnswer{true, "/d", {std::string(40, 'x')}, 0});
    w.flags = OFN_EXPLORER;
    EXPECT_FALSE(GetSaveFileNameW(&w));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    for (size_t i = 36; i < 40; ++i) EXPECT_EQ(wide[i], u'#');
    // The hook's record is the wide one.
    w.flags = OFN_EXPLORER | OFN_ENABLEHOOK;
    w.hook = Hook;
    QueueFileAnswer(FileAnswer{true, "/d", {"one.tif"}, 0});
    ASSERT_TRUE(GetSaveFileNameW(&w));
    EXPECT_EQ(reinterpret_cast<void*>(g_hook.record), reinterpret_cast<void*>(&w));
    EXPECT_EQ(std::u16string(wide), u"/d/one.tif");
    EXPECT_EQ(w.fileOffset, 3);
    EXPECT_EQ(w.extensionOffset, 7);
}
