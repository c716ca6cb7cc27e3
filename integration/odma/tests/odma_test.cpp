// The document-management library through the core's stubs on the stand-in connection
// manager: registration under "Use ODMA", opening a selected document through the frame,
// cancel, unknown ids, saving back and as, the save-as labels, layer export, import,
// closing and switching document management off and on.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "odma_module.h"
#include "os/gmem.h"
#include "os/odma.h"
#include "viw_fixture.h"
#include "vx/fmt.h"
#include "vx/stubs.h"

namespace {

using namespace viwtest;
namespace dm = os::odma;
namespace dlg = os::dialog;

class Odma;
Odma* g_test = nullptr;

// A window property's text, read from its block within its size.
std::string PropText(VXHANDLE window, const char* name) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    const auto block = os::gmem::HGLOBAL(win::GetProp(window, name));
    // "(none)" stands for a missing property as well as an unreadable block, so a comparison with
    // an id fails plainly and no null data is read.
    if (!block || !os::gmem::Read(block, &data, &size)) return "(none)";
    return std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
}

// The target property holds a storage object's pointer as a number, and the storage gives the full
// file name. An object without a target, or a name that can't be got, yields an empty string.
std::string TargetOf(OBJ_Object* object) {
    auto* storage = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(object, DOC_PROP_TARGET));
    char name[FLR_FULLNAME_SIZE] = {};
    return storage && FLR_GetFullFilename(storage, name) ? std::string(name) : std::string();
}

std::vector<std::string> Journal() {
    std::vector<std::string> out;
    for (const auto& e : os::journal::Of("odma")) out.push_back(e.text);
    return out;
}

// Matches a whole journal line, result code included. It tells that the line was written, not how
// often or in what order.
bool Heard(const std::string& line) {
    for (const std::string& s : Journal())
        if (s == line) return true;
    return false;
}

class Odma : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        // Set before the frame gets its new procedure, because Frame uses g_test without checking
        // it.
        g_test = this;
        win::SetWindowLongPtr(frame_, win::GWLP_WNDPROC, intptr_t(&Frame));
        // Tests below spell out ids such as ::ODMA\VXDMS\1, which hold only when the store starts
        // empty for each test.
        dm::Reset();
        ASSERT_EQ(FMT_BuildFormatList(), 0);   // the saves choose their formats from it
        system_->useOdma = 1;
        fax_ = FaxPage(dir_, "fax");
    }
    void TearDown() override {
        // googletest runs TearDown even when SetUp stopped early by a skip or a fatal failure, so
        // the pointer is checked first.
        if (system_) {
            ODMA_UnRegisterApp();
            system_->useOdma = 0;
        }
        FMT_DestroyFormatList();
        dm::Reset();
        dlg::ClearDialogAnswers();
        // Frame touches g_test for message 1037 alone; other messages that reach it while the base
        // class tears down still pass to FrameProc.
        g_test = nullptr;
        ViewWindowTest::TearDown();
    }
    // The host's answer to 1037: a document window over the named file.
    static intptr_t Frame(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
        // lp carries the file name as a pointer. Every request goes into opened_, but docwins_
        // takes only those that gave a window; the answer 0 tells the library that none was shown.
        if (m == 1037) {
            const std::string file = reinterpret_cast<const char*>(lp);
            g_test->opened_.push_back(file);
            OBJ_Object* docwin = g_test->Show(file);
            if (docwin) g_test->docwins_.push_back(docwin);
            return docwin ? intptr_t(WindowOf(docwin)) : 0;
        }
        return FrameProc(w, m, wp, lp);
    }
    // A document of the store opened through the select dialog; its window.
    VXHANDLE OpenFromStore(const std::string& name, const std::string& title = "", std::string file = "") {
        id_ = dm::AddDocument(file.empty() ? fax_ : file, name, title);
        EXPECT_FALSE(id_.empty());
        // The newest document is the last in the store's list, and its place there is used as the
        // row to pick in the select dialog's list, control 100.
        const size_t index = dm::Documents().size() - 1;
        dlg::QueueDialogAnswer(dlg::DialogAnswer("OdmaSelect").SelectIndex(100, intptr_t(index)).Click(dlg::IDOK));
        EXPECT_NE(ODMA_Present(), 0);
        EXPECT_EQ(ODMA_FileOpen(), 1);
        return docwins_.empty() ? 0 : WindowOf(docwins_.back());
    }
    std::string fax_, id_;
    std::vector<std::string> opened_;
    std::vector<OBJ_Object*> docwins_;
};

TEST_F(Odma, OffMeansNoManagerCallAndEveryEntryGivesZero) {
    system_->useOdma = 0;
    const std::string id = dm::AddDocument(fax_, "Plan");
    EXPECT_EQ(ODMA_Present(), 0);
    EXPECT_EQ(ODMA_FileOpen(), 0);
    EXPECT_EQ(ODMA_OpenDoc(id.c_str()), 0);
    // Filled beforehand so the check after the import can show that the buffer was not written to.
    char request[512] = "kept";
    EXPECT_EQ(ODMA_FileImport(request), 0);
    EXPECT_STREQ(request, "kept");
    EXPECT_EQ(ODMA_IsDocODMA(frame_), 0);
    EXPECT_EQ(ODMA_CloseDoc(frame_), 0);
    // Adding a document to the store writes no journal line itself, so one call to the manager
    // would be enough to fail this.
    EXPECT_TRUE(Journal().empty());
    EXPECT_TRUE(opened_.empty());
}

TEST_F(Odma, SelectedDocumentOpensThroughTheFrameNamedByItsTitleElseItsName) {
    const VXHANDLE titled = OpenFromStore("plan-name", "Site plan");
    ASSERT_NE(titled, 0u);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], dm::FileOf(id_));
    EXPECT_EQ(PropText(titled, "imgODMADocId"), id_);
    EXPECT_EQ(PropText(titled, "imgODMAFileName"), dm::FileOf(id_));
    EXPECT_EQ(ODMA_IsDocODMA(titled), 1);
    EXPECT_NE(win::GetWindowText(titled).find("Site plan"), std::string::npos) << win::GetWindowText(titled);
    EXPECT_TRUE(Heard("register \"Vexilor.App\" 200 -> 0"));
    EXPECT_TRUE(Heard("open " + id_ + " mode 1 -> 0"));
    // Without a title the name is used.
    const VXHANDLE named = OpenFromStore("plan-two");
    ASSERT_NE(named, 0u);
    EXPECT_NE(win::GetWindowText(named).find("plan-two"), std::string::npos) << win::GetWindowText(named);
    EXPECT_EQ(ODMA_IsDocODMA(frame_), 0) << "a window without the property";
}

TEST_F(Odma, CancelOpensNothingAndFailuresLeaveNoBinding) {
    dm::AddDocument(fax_, "Plan");
    ASSERT_NE(ODMA_Present(), 0);
    dlg::QueueDialogAnswer(dlg::DialogAnswer("OdmaSelect").Click(dlg::IDCANCEL));
    // A cancelled dialog counts as done and gives 1, while the manager's failure two lines on
    // gives 0. Neither opens a window.
    EXPECT_EQ(ODMA_FileOpen(), 1);
    dm::SetNextResult(dm::kOrdSelectDoc, dm::kFail);
    EXPECT_EQ(ODMA_FileOpen(), 0);
    EXPECT_TRUE(opened_.empty());
    // The frame answering no window: the document is closed again.
    const std::string id = dm::AddDocument(fax_, "Gone");
    // Takes Frame off again, so nobody shows a window for 1037 and the open document has to be
    // given back to the manager.
    win::SetWindowLongPtr(frame_, win::GWLP_WNDPROC, intptr_t(&FrameProc));
    EXPECT_EQ(ODMA_OpenDoc(id.c_str()), 0);
    EXPECT_TRUE(Heard("close " + id + " -> 0"));
}

TEST_F(Odma, OpenResultsAndIdsFromOutside) {
    const std::string id = dm::AddDocument(fax_, "Plan");
    ASSERT_NE(ODMA_Present(), 0);
    // The result does not say whether a window opened: failure, refused access and a document in
    // use give 1, while no document system, an unknown id and cancel give 0. In all six cases
    // opened_ stays empty.
    struct Case {
        int32_t manager;
        int32_t result;
    } cases[] = {{dm::kFail, 1}, {dm::kAccess, 1}, {dm::kInUse, 1}, {dm::kNoDms, 0}, {dm::kDocId, 0}, {dm::kCancel, 0}};
    for (const Case& c : cases) {
        dm::SetNextResult(dm::kOrdOpenDoc, c.manager);
        EXPECT_EQ(ODMA_OpenDoc(id.c_str()), c.result) << c.manager;
    }
    // Ids the store does not hold, whatever they spell, open nothing and name no path.
    const std::string tooLong = "::ODMA\\VXDMS\\" + std::string(300, '1');
    // Ids are compared as spelled, not as numbers: "01" does not find document 1. The long one has
    // 313 characters, 13 of prefix and 300 digits.
    for (const std::string& bad : {std::string("::ODMA\\VXDMS\\999"), std::string("::ODMA\\VXDMS\\..\\..\\etc\\passwd"),
                                   std::string("::ODMA\\VXDMS\\01"), std::string("../../etc/passwd"),
                                   std::string("::ODMA\\VXDMS\\1/../../x"), tooLong, std::string()})
        EXPECT_EQ(ODMA_OpenDoc(bad.c_str()), 0) << bad;
    EXPECT_EQ(ODMA_OpenDoc(nullptr), 0);
    EXPECT_TRUE(opened_.empty());
}

TEST_F(Odma, SaveBackReplacesIdAndFileOnEveryObject) {
    const VXHANDLE window = OpenFromStore("Plan", "", ThreePages(dir_, "three"));
    ASSERT_NE(window, 0u);
    OBJ_Object* docwin = docwins_.back();
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
    // Only a file of several pages has a root apart from its page, which is why this test opens
    // three pages; otherwise the root's target would not be checked on its own.
    ASSERT_NE(root, page) << "a document of pages";
    // The last argument picks the kind of save: 0 saves back to the bound document, 1 saves a
    // bound one under another name, and 2 is used for a window with no document yet.
    EXPECT_EQ(ODMA_FileSave(window, docwin, 0), 1);
    const std::string now = PropText(window, "imgODMADocId");
    EXPECT_NE(now, id_);
    EXPECT_EQ(PropText(window, "imgODMAFileName"), dm::FileOf(now));
    EXPECT_EQ(TargetOf(root), dm::FileOf(now));
    EXPECT_EQ(TargetOf(page), dm::FileOf(now));
    for (OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE); layer; layer = OBJ_GetNextSiblingTrace(layer, VX_HERE))
        EXPECT_EQ(TargetOf(layer), dm::FileOf(now));
    // Saving back adds a second version under a new id and keeps the name, so the window and its
    // objects must all move to the new id's file.
    const auto docs = dm::Documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[1].version, 2u);
    EXPECT_EQ(docs[1].name, "Plan");
    EXPECT_TRUE(Heard("close " + id_ + " -> 0"));
    // A failing save leaves the binding as it was.
    dm::SetNextResult(dm::kOrdSaveDoc, dm::kFail);
    EXPECT_EQ(ODMA_FileSave(window, docwin, 0), 0);
    EXPECT_EQ(PropText(window, "imgODMADocId"), now);
    // Closing the window's document removes both properties.
    EXPECT_EQ(ODMA_CloseDoc(window), 1);
    EXPECT_EQ(win::GetProp(window, "imgODMADocId"), 0);
    EXPECT_EQ(win::GetProp(window, "imgODMAFileName"), 0);
    // With the properties gone there is no document left to close, so a second call gives 0.
    EXPECT_EQ(ODMA_CloseDoc(window), 0);
}

TEST_F(Odma, SaveAsLabelsFollowThePropertyBits) {
    // Several layers always lead to the native label, and so do vectors together with several
    // pages. Vectors alone give the markup label; everything else is "Tiff", and the bilevel bit
    // changes nothing. For example, MULTI_PAGE with VECTOR gives native, but VECTOR without it
    // gives markup.
    const std::string markup = vx::odma::FormatLabel(vx::odma::kMarkupFormat);
    const std::string native = vx::odma::FormatLabel(vx::odma::kNativeMultiPage);
    // An empty label here would let an empty answer from SaveAsLabel pass the comparisons below.
    ASSERT_FALSE(markup.empty());
    ASSERT_FALSE(native.empty());
    const struct {
        uint32_t bits;
        std::string label;
    } cases[] = {
        {FMT_PROP_MULTI_PAGE, "Tiff"},
        {FMT_PROP_MULTI_PAGE | FMT_PROP_BILEVEL, "Tiff"},
        {FMT_PROP_MULTI_PAGE | FMT_PROP_VECTOR, native},
        {FMT_PROP_MULTI_PAGE | FMT_PROP_MULTI_LAYER, native},
        {0, "Tiff"},
        {FMT_PROP_BILEVEL, "Tiff"},
        {FMT_PROP_VECTOR, markup},
        {FMT_PROP_MULTI_LAYER, native},
        {FMT_PROP_MULTI_LAYER | FMT_PROP_VECTOR, native},
    };
    for (const auto& c : cases) EXPECT_EQ(vx::odma::SaveAsLabel(c.bits), c.label) << std::hex << c.bits;
}

TEST_F(Odma, WindowWithoutDocumentSavesAsANewOneReadableByTiffinfo) {
    if (!rastertest::Have("/usr/bin/tiffinfo")) GTEST_SKIP() << "libtiff-tools missing";
    OBJ_Object* docwin = Show(fax_);
    ASSERT_NE(docwin, nullptr);
    const VXHANDLE window = WindowOf(docwin);
    ASSERT_NE(ODMA_Present(), 0);
    // Cancelled: done, nothing bound.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("OdmaNewDoc").Click(dlg::IDCANCEL));
    EXPECT_EQ(ODMA_FileSave(window, docwin, 2), 1);
    // The 1 above only says the request was dealt with; the missing property shows that cancelling
    // bound nothing.
    EXPECT_EQ(ODMA_IsDocODMA(window), 0);
    dlg::QueueDialogAnswer(dlg::DialogAnswer("OdmaNewDoc").Type(101, "Scan 7").Click(dlg::IDOK));
    EXPECT_EQ(ODMA_FileSave(window, docwin, 2), 1);
    EXPECT_TRUE(Heard("new \"Tiff\" -> 0 ::ODMA\\VXDMS\\1"));
    const std::string id = PropText(window, "imgODMADocId");
    // Two steps make the document: the manager first hands out id 1, then saving into it yields id
    // 2, and the window is bound to the second.
    EXPECT_EQ(id, "::ODMA\\VXDMS\\2") << "the saved version";
    const auto docs = dm::Documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].name, "Scan 7");
    const std::string out = dir_ + "/tiffinfo.txt";
    ASSERT_EQ(rastertest::Run({"tiffinfo", dm::FileOf(id)}, out), 0);
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Image Width: 1728"), std::string::npos) << text;
    // Saved as again under another name: a new document, the old one closed.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("OdmaSaveAs").Type(101, "Scan 8").Click(dlg::IDOK));
    EXPECT_EQ(ODMA_FileSave(window, docwin, 1), 1);
    const std::string moved = PropText(window, "imgODMADocId");
    EXPECT_NE(moved, id);
    // This property may not outlast the save, once the old document has been closed.
    EXPECT_EQ(win::GetProp(window, "imgODMADocIdToClose"), 0);
    EXPECT_TRUE(Heard("close " + id + " -> 0"));
    EXPECT_EQ(dm::Documents().back().name, "Scan 8");
}

TEST_F(Odma, BilevelLayerExportsAsGroup4Tiff) {
    if (!rastertest::Have("/usr/bin/tiffinfo")) GTEST_SKIP() << "libtiff-tools missing";
    OBJ_Object* docwin = Show(fax_);
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* layer = OBJ_GetFirstChildTrace(PageOf(docwin), VX_HERE);
    ASSERT_NE(layer, nullptr);
    ISL_SetProperty(layer, DOC_PROP_FORMAT, 257);
    ASSERT_NE(ODMA_Present(), 0);
    dlg::QueueDialogAnswer(dlg::DialogAnswer("OdmaNewDoc").Type(101, "Layer").Click(dlg::IDOK));
    EXPECT_EQ(ODMA_LayerExport(layer), 1);
    EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_SAVE_FORMAT), 768 | 4);
    EXPECT_TRUE(Heard("new \"Tiff\" -> 0 ::ODMA\\VXDMS\\1"));
    // The id first handed out is closed, while the exported picture lies under the id that the
    // save returned, 2, whose file is read next.
    EXPECT_TRUE(Heard("close ::ODMA\\VXDMS\\1 -> 0"));
    const std::string out = dir_ + "/layer.txt";
    ASSERT_EQ(rastertest::Run({"tiffinfo", dm::FileOf("::ODMA\\VXDMS\\2")}, out), 0);
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("CCITT Group 4"), std::string::npos) << text;
    // Cancelled: handled, nothing made.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("OdmaNewDoc").Click(dlg::IDCANCEL));
    EXPECT_EQ(ODMA_LayerExport(layer), 1);
    // Still the two from the first export, so the cancelled one added nothing.
    EXPECT_EQ(dm::Documents().size(), 2u);
}

TEST_F(Odma, ImportGivesTheFileAndClosesTheDocument) {
    const std::string id = dm::AddDocument(fax_, "Plan");
    ASSERT_NE(ODMA_Present(), 0);
    char request[512];
    // Leaves no terminator anywhere in the buffer, so the comparison below holds only if the
    // import writes its own.
    memset(request, 'x', sizeof request);
    // No row is chosen: OK alone takes the only document in the store.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("OdmaSelect").Click(dlg::IDOK));
    EXPECT_EQ(ODMA_FileImport(request), 1);
    EXPECT_EQ(std::string(request), dm::FileOf(id));
    EXPECT_TRUE(Heard("open " + id + " mode 2 -> 0"));
    EXPECT_TRUE(Heard("close " + id + " -> 0"));
    dlg::QueueDialogAnswer(dlg::DialogAnswer("OdmaSelect").Click(dlg::IDCANCEL));
    EXPECT_EQ(ODMA_FileImport(request), 1);
    // Cancel also returns 1, so a caller tells it from a real import by the empty text. With
    // document management off the result is 0 and the buffer stays as it was.
    EXPECT_STREQ(request, "");
    // The import hands over a file name only and never asks the frame for a window.
    EXPECT_TRUE(opened_.empty());
}

TEST_F(Odma, SwitchedOffEveryWindowIsPlainAndOnRestores) {
    const VXHANDLE window = OpenFromStore("Plan");
    ASSERT_NE(window, 0u);
    EXPECT_EQ(ODMA_IsDocODMA(window), 1);
    // A change of state gives a nonzero answer; repeating the same switch gives 0 and must not
    // lose what is needed to switch back on.
    EXPECT_NE(ODMA_Enable(0), 0);
    EXPECT_EQ(ODMA_Enable(0), 0) << "already off: the parked handle stays";
    EXPECT_EQ(ODMA_IsDocODMA(window), 0);
    EXPECT_EQ(ODMA_Present(), 0);
    EXPECT_EQ(ODMA_FileSave(window, docwins_.back(), 0), 0);
    EXPECT_NE(ODMA_Enable(1), 0);
    // The window kept its binding while switched off, so it counts as a managed document again
    // without being reopened.
    EXPECT_EQ(ODMA_IsDocODMA(window), 1);
    EXPECT_NE(ODMA_Present(), 0);
    // Destroying the window closes its document once.
    win::SendMessage(client_, win::WM_MDIDESTROY, window, 0);
    // No ODMA_CloseDoc is called here; destroying the window has to be enough to release the
    // document.
    EXPECT_TRUE(Heard("close " + id_ + " -> 0"));
}

} // namespace
