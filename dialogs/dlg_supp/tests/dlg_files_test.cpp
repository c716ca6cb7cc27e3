// The open and save wrappers: the result forms of the Explorer and the old dialogs, the
// save dialog's own template, and caller buffers that are too small.
#include <cstring>
#include <vector>

#include "dlg_testutil.h"
#include "vx/dlg.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;

// A Request is the caller's side of one dialog call: the buffer and the record r that points into
// it. The buffer is filled with 'X' so that a test can see which bytes the library wrote. As
// r.file points at the vector's storage, the vector must not be resized, and a copied Request
// would still have its record pointing at the first one's buffer.
struct Request {
    std::vector<char> file = std::vector<char>(300, 'X');
    DLG_OpenFileNameA r{};
    explicit Request(uint32_t flags, uint32_t size = 256) {
        file[0] = 0;
        r.structSize = sizeof r;
        r.filter = "Pictures\0*.tif;*.cg4\0All files\0*.*\0";
        r.filterIndex = 1;
        r.file = file.data();
        r.maxFile = size;
        r.flags = flags;
        r.title = "Open";
    }
    // Takes a length because the results hold zeros between and after the names; a plain C string
    // would end at the first of them.
    std::string Bytes(size_t n) const { return std::string(file.data(), n); }
};

// Queues what the user would pick, so it has to come before the DLG_Get... call that is to use it.
void Answer(std::vector<std::string> names, uint32_t filterIndex = 0) {
    od::FileAnswer a;
    a.folder = "/srv/scans";
    a.names = std::move(names);
    a.filterIndex = filterIndex;
    od::QueueFileAnswer(a);
}

using FileDialogs = Library;

TEST_F(FileDialogs, ResultForms) {
    ASSERT_NE(DLG_GetInstance(), 0u);
    // The offset is 11 in each form because "/srv/scans" has 10 characters and one separator
    // (zero, slash or space) follows. The explicit lengths keep the zeros inside the literals:
    // 10+1+5+1+5+2 = 24 for the first case.
    struct Case {
        const char* what;
        uint32_t flags;
        std::vector<std::string> names;
        std::string result;
        uint16_t offset;
    } cases[] = {
        {"explorer, several", od::OFN_EXPLORER | od::OFN_ALLOWMULTISELECT, {"a.tif", "b.cg4"},
         std::string("/srv/scans\0a.tif\0b.cg4\0\0", 24), 11},
        {"explorer, one", od::OFN_EXPLORER, {"a.tif"}, std::string("/srv/scans/a.tif\0\0", 18), 11},
        {"old style, several", od::OFN_ALLOWMULTISELECT, {"a.tif", "b.cg4"},
         std::string("/srv/scans a.tif b.cg4\0", 23), 11},
        {"old style, one", 0, {"a.tif"}, std::string("/srv/scans/a.tif\0", 17), 11},
    };
    for (const Case& c : cases) {
        Request q(c.flags);
        // Filter 2 differs from the 1 the Request starts with, so the check on filterIndex shows
        // that the answer was written back.
        Answer(c.names, 2);
        EXPECT_EQ(DLG_GetOpenFileNameUI(&q.r), 1) << c.what;
        EXPECT_EQ(q.Bytes(c.result.size()), c.result) << c.what;
        EXPECT_EQ(q.r.fileOffset, c.offset) << c.what;
        EXPECT_EQ(q.r.filterIndex, 2u) << c.what;
        EXPECT_EQ(q.file[c.result.size()], 'X') << c.what;   // nothing written beyond
    }
    // One name of an Explorer multiple selection after a run of several: the one name and
    // the list's end, no name of the run before.
    for (int round = 0; round < 2; ++round) {
        Request several(od::OFN_EXPLORER | od::OFN_ALLOWMULTISELECT);
        Answer({round ? "c.tif" : "a.tif", "b.cg4", "d.cg4"});
        EXPECT_EQ(DLG_GetOpenFileNameUI(&several.r), 1);
        Request one(od::OFN_EXPLORER | od::OFN_ALLOWMULTISELECT);
        Answer({"e.tif"});
        EXPECT_EQ(DLG_GetOpenFileNameUI(&one.r), 1);
        EXPECT_EQ(one.Bytes(18), std::string("/srv/scans/e.tif\0\0", 18));
        EXPECT_EQ(one.r.fileOffset, 11);
    }
    // Cancelled: 0, the buffer as it was.
    Request q(od::OFN_EXPLORER);
    // No answer is left in the queue for this call, and that is what makes it a cancelled one.
    EXPECT_EQ(DLG_GetOpenFileNameUI(&q.r), 0);
    EXPECT_EQ(q.file[0], 0);
}

TEST_F(FileDialogs, SmallCallerBufferIsRefusedNotOverrun) {
    ASSERT_NE(DLG_GetInstance(), 0u);
    // Twelve bytes hold just the folder's 10 characters and two zeros. The call gives 0, and the
    // 13th byte must still be 'X'. The real buffer has 300 bytes, so an overrun would show up as a
    // changed 'X'.
    Request q(od::OFN_EXPLORER | od::OFN_ALLOWMULTISELECT, 12);
    Answer({"a.tif", "b.cg4"});
    EXPECT_EQ(DLG_GetOpenFileNameUI(&q.r), 0);
    EXPECT_EQ(q.Bytes(13), std::string("/srv/scans\0\0X", 13));

    // With 6 bytes the path is cut to five characters, "/srv/", and its zero.
    Request s(od::OFN_EXPLORER, 6);
    Answer({"a.tif"});
    EXPECT_EQ(DLG_GetSaveFileNameUI(&s.r), 0);
    EXPECT_EQ(s.Bytes(7), std::string("/srv/\0X", 7));
}

TEST_F(FileDialogs, SaveWithATemplateAlwaysRunsTheLibrarys) {
    ASSERT_NE(DLG_GetInstance(), 0u);
    Request q(od::OFN_EXPLORER | od::OFN_ENABLETEMPLATE);
    q.r.instance = DLG_GetInstance();
    // No template of this name is registered, so the save call can give 1 only by not using it.
    q.r.templateName = "CALLERTEMPLATE";
    Answer({"page.tif"});
    EXPECT_EQ(DLG_GetSaveFileNameUI(&q.r), 1);
    EXPECT_EQ(q.Bytes(21), std::string("/srv/scans/page.tif\0X", 21));
    EXPECT_EQ(q.r.fileOffset, 11);
    std::string j = Journal("filedialog");
    EXPECT_NE(j.find("save explorer template=\"VDSCN_SAVEASBROWSE\""), std::string::npos) << j;
    EXPECT_NE(j.find("result=1"), std::string::npos) << j;
    // The open dialog shows the caller's template (here one the library lacks: no dialog).
    Request o(od::OFN_EXPLORER | od::OFN_ENABLETEMPLATE);
    o.r.instance = DLG_GetInstance();
    o.r.templateName = "CALLERTEMPLATE";
    Answer({"page.tif"});
    EXPECT_EQ(DLG_GetOpenFileNameUI(&o.r), 0);
    EXPECT_NE(Journal("filedialog").find("open explorer template=\"CALLERTEMPLATE\""), std::string::npos);
}

// The hook gets the wide record with the caller's own data.
VXLPARAM g_hookData = 0;
// The cast is made only for WM_INITDIALOG, as lp means something else in other messages.
VXLPARAM Hook(VXHANDLE, uint32_t m, VXWPARAM, VXLPARAM lp) {
    if (m == od::WM_INITDIALOG) g_hookData = reinterpret_cast<od::OpenFileNameW*>(lp)->custData;
    return 0;
}

TEST_F(FileDialogs, HookSeesTheCallersData) {
    ASSERT_NE(DLG_GetInstance(), 0u);
    g_hookData = 0;
    Request q(od::OFN_EXPLORER | od::OFN_ENABLEHOOK);
    q.r.hook = Hook;
    q.r.custData = 0x5150;
    Answer({"a.tif"});
    EXPECT_EQ(DLG_GetOpenFileNameUI(&q.r), 1);
    EXPECT_EQ(g_hookData, 0x5150);
}

} // namespace
