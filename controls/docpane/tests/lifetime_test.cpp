// The control's identity and interfaces, and the document's lifetime: open, new, close, the
// refusals while a document is open, and what a failed open leaves behind.
#include "docpane_fixture.h"
#include "vx/tfl.h"

#include "os/dialog.h"
#include "vx/csl.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/obj.h"

namespace dptest {
namespace {

using Lifetime = DocpaneTest;

// Starts from the registered program id, which must lead to the same class the fixture creates.
// Each interface is then asked for from the default one.
TEST_F(Lifetime, AnswersItsInterfacesSafetyAndErrorInfoSupport) {
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_TRUE(doc);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID("QUORELDOCUMENT.Docpane.1", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_QuorelDoc);
    for (const IID* iid : {&IID_IDispatch, &IID_IDocContents, &IID_IDocProperties, &IID_IDocSave, &IID_IFileProperties,
                           &IID_IPenMapping, &os::activex::IID_IObjectSafety, &IID_ISupportErrorInfo}) {
        Ptr<IUnknown> p = doc.As<IUnknown>(*iid);
        EXPECT_TRUE(p) << iid->ToString();
    }
    // Every nested interface counts on the one control.
    Ptr<IDocSave> save = As<IDocSave>(doc);
    // Asking a nested interface for the default one must lead back to the very same pointer, not
    // to a second object.
    Ptr<IQuorelDoc> back = save.As<IQuorelDoc>(IID_IQuorelDoc);
    EXPECT_EQ(back.get(), doc.get());

    uint32_t infos = 0;
    EXPECT_EQ(doc->GetTypeInfoCount(&infos), S_OK);
    EXPECT_EQ(infos, 1u);
    Ptr<ITypeInfo> type;
    // There is one type info, so index 0 is the only valid one and index 1 is already out of
    // range.
    EXPECT_EQ(doc->GetTypeInfo(1, 0, type.put()), DISP_E_BADINDEX);
    ASSERT_EQ(doc->GetTypeInfo(0, 0, type.put()), S_OK);
    EXPECT_STREQ(type->Desc().name, "IQuorelDoc");

    Ptr<os::activex::IObjectSafety> safety = doc.As<os::activex::IObjectSafety>(os::activex::IID_IObjectSafety);
    uint32_t supported = 0, enabled = 0;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDocContents, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, 3u);
    Ptr<ISupportErrorInfo> info = doc.As<ISupportErrorInfo>(IID_ISupportErrorInfo);
    // Only the save and contents interfaces say they support error information. A client that
    // follows the COM rules reads GetErrorInfo after a failure only where this answer is S_OK.
    const struct {
        const IID* iid;
        HRESULT hr;
    } cases[] = {{&IID_IDocSave, S_OK}, {&IID_IDocContents, S_OK}, {&IID_IDocProperties, S_FALSE},
                 {&IID_IQuorelDoc, S_FALSE}, {&IID_IPenMapping, S_FALSE}};
    for (const auto& c : cases) EXPECT_EQ(info->InterfaceSupportsErrorInfo(*c.iid), c.hr) << c.iid->ToString();
}

// The control holds one document at a time, and opening does not implicitly close it. All four
// ways to bring one in are tried, and the root and page count afterwards show that the refusals
// changed nothing.
TEST_F(Lifetime, OpenTwiceRefusesAndKeepsTheFirstDocument) {
    const std::string tif = Tiff("two", 2);
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->OpenFile(B(tif).get()), S_OK);
    int32_t root = 0, first = 0;
    ASSERT_EQ(doc->get_RootID(&root), S_OK);
    ASSERT_NE(root, 0);
    EXPECT_EQ(doc->get_FirstPageID(&first), S_OK);
    EXPECT_NE(first, 0);
    EXPECT_EQ(doc->OpenFile(B(tif).get()), -350);
    EXPECT_EQ(As<IDocContents>(doc)->OpenFile(B(tif).get()), -350);
    EXPECT_EQ(doc->NewDocument(), -350);
    EXPECT_EQ(doc->InsertDocument(first), -350);
    int32_t again = 0;
    EXPECT_EQ(doc->get_RootID(&again), S_OK);
    EXPECT_EQ(again, root);
    int16_t pages = 0;
    EXPECT_EQ(doc->get_NumberOfPages(&pages), S_OK);
    EXPECT_EQ(pages, 2);
    int32_t second = 0;
    EXPECT_EQ(doc->get_pageID(2, &second), S_OK);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    // Page numbers start at 1, so for two pages 0 and 3 lie just outside. Both succeed with id 0,
    // so a caller must test the id and not the result; starting from -1 proves that the 0 was
    // written.
    for (int16_t n : {int16_t(0), int16_t(3)}) {
        int32_t none = -1;
        EXPECT_EQ(doc->get_pageID(n, &none), S_OK);
        EXPECT_EQ(none, 0) << n;
    }
    // The root names this control as its owner through a token, never its address.
    auto owner = uintptr_t(ISL_GetProperty(OBJ_GetObjectFromIDTrace(uint32_t(root), __FILE__, __LINE__), DOC_PROP_OWNER));
    EXPECT_NE(owner, 0u);
    EXPECT_NE(owner, uintptr_t(doc.get()));

    // Closing without a save resets the root to 0, and the same file can then be opened again.
    EXPECT_EQ(doc->CloseDocument(VARIANT_FALSE), S_OK);
    EXPECT_EQ(doc->get_RootID(&again), S_OK);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(doc->OpenFile(B(tif).get()), S_OK);
    EXPECT_EQ(doc->CloseDocument(VARIANT_FALSE), S_OK);
}

// Compares the engine's block count and the workspace's document count before and after each
// failed open, so a leak shows even where the result code is right.
TEST_F(Lifetime, AMissingFileLeavesNothingBehindAndAFileWithoutPagesIsNotKept) {
    Ptr<IQuorelDoc> doc = Make();
    // A first open and close settles what the engine makes once.
    const std::string tif = Tiff("one", 1);
    ASSERT_EQ(doc->OpenFile(B(tif).get()), S_OK);
    ASSERT_EQ(doc->CloseDocument(VARIANT_FALSE), S_OK);
    // The missing file is opened once before the counts are taken, so that whatever its first
    // failure sets up for good is already part of the baseline.
    ASSERT_EQ(doc->OpenFile(B(Path("missing.tif")).get()), -1);
    const int32_t blocks = InUse();
    const int32_t workspace = CFG_GetNumInWorkspace();

    EXPECT_EQ(doc->OpenFile(B(Path("missing.tif")).get()), -1);
    EXPECT_EQ(InUse(), blocks);
    EXPECT_EQ(CFG_GetNumInWorkspace(), workspace);
    int32_t root = -1;
    EXPECT_EQ(doc->get_RootID(&root), S_OK);
    EXPECT_EQ(root, 0);

    // A TIFF whose one image directory is empty: no page to show, and nothing kept.
    const std::string empty = Path("empty.tif");
    // The length is passed because the literal contains zero bytes; without it the string would
    // end after three characters.
    std::ofstream(empty, std::ios::binary) << std::string("II*\0\x08\0\0\0\0\0\0\0\0\0", 14);
    HRESULT hr = doc->OpenFile(B(empty).get());
    // Either code is accepted: what matters for this file is that it is refused and that both
    // counts return to the baseline.
    EXPECT_TRUE(hr == -111 || hr == -1) << hr;
    EXPECT_EQ(doc->get_RootID(&root), S_OK);
    EXPECT_EQ(root, 0);
    EXPECT_EQ(CFG_GetNumInWorkspace(), workspace);
    EXPECT_EQ(InUse(), blocks);

    // The engine's own document list, named but without its entries mark: a document of no
    // page and none to come.
    uint8_t bytes[256] = {};
    ASSERT_EQ(TFL_BuildFileId(bytes, 7, 1), 0);
    // The cursor starts behind the file header and room is what the buffer has left. Each tag
    // written moves both on, so the tags must be written in file order and cursor.next - bytes is
    // the finished size.
    TFL_MemCursor cursor{bytes + TFL_HEADER_SIZE};
    int32_t room = int32_t(sizeof bytes) - TFL_HEADER_SIZE;
    ASSERT_EQ(TFL_WriteMemTag(&cursor, &room, 1, TFL_TEXT, 5, "empty"), 0);
    ASSERT_EQ(TFL_WriteMemTag(&cursor, &room, 4, TFL_NONE, 0, nullptr), 0);
    const std::string list = Path("empty.das");
    std::ofstream(list, std::ios::binary).write(reinterpret_cast<const char*>(bytes), cursor.next - bytes);
    // Here only -111 will do, unlike for the empty TIFF above.
    EXPECT_EQ(doc->OpenFile(B(list).get()), -111);
    EXPECT_EQ(doc->get_RootID(&root), S_OK);
    EXPECT_EQ(root, 0);
    EXPECT_EQ(CFG_GetNumInWorkspace(), workspace);
    EXPECT_EQ(InUse(), blocks) << "the list and its document are gone again";
    // A half-open document would make this open answer -350.
    EXPECT_EQ(doc->OpenFile(B(tif).get()), S_OK) << "and nothing is left open";
    EXPECT_EQ(doc->CloseDocument(VARIANT_FALSE), S_OK);
}

// For a new document the first page is the root itself, so both ids are equal.
TEST_F(Lifetime, NewDocumentHasOnePageWithOneLayer) {
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->NewDocument(), S_OK);
    int16_t pages = 0;
    EXPECT_EQ(doc->get_NumberOfPages(&pages), S_OK);
    EXPECT_EQ(pages, 1);
    int32_t first = 0, root = 0, layer = 0;
    EXPECT_EQ(doc->get_FirstPageID(&first), S_OK);
    EXPECT_EQ(doc->get_RootID(&root), S_OK);
    EXPECT_EQ(first, root);
    int16_t layers = 0;
    // Called with 0 in place of a page id, this still answers for the open document. The layer
    // number in the call below counts from 1.
    EXPECT_EQ(doc->get_NumberOfLayers(0, &layers), S_OK);
    EXPECT_EQ(layers, 1);
    EXPECT_EQ(doc->get_layerID(0, 1, &layer), S_OK);
    OBJ_Object* page = OBJ_GetObjectFromIDTrace(uint32_t(first), __FILE__, __LINE__);
    OBJ_Object* l = OBJ_GetObjectFromIDTrace(uint32_t(layer), __FILE__, __LINE__);
    // The new layer must carry the same save format as its page.
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_SAVE_FORMAT), ISL_GetProperty(l, DOC_PROP_SAVE_FORMAT));
    EXPECT_EQ(doc->CloseDocument(VARIANT_FALSE), S_OK);
    // With nothing open and the workspace empty, closing is a no-op.
    EXPECT_EQ(doc->CloseDocument(VARIANT_TRUE), S_OK);
}

TEST_F(Lifetime, AFileWithAJapaneseNameOpens) {
    const std::string tif = Tiff("page", 1);
    const std::string named = Path("図面.tif");
    // The file is made under a plain name and then renamed, so the image tools never handle the
    // Japanese one and only the control's path handling is tested.
    ASSERT_EQ(rename(tif.c_str(), named.c_str()), 0);
    Ptr<IQuorelDoc> doc = Make();
    EXPECT_EQ(doc->OpenFile(B(named).get()), S_OK);
    Bstr name;
    EXPECT_EQ(doc->get_SourceFilename(0, name.put()), S_OK);
    // Searched for as a part of the answer, so a folder in front of the name does no harm.
    EXPECT_NE(name.Utf8().find("図面.tif"), std::string::npos) << name.Utf8();
}

TEST_F(Lifetime, InsertDocumentOfNoObjectLeavesNoDocument) {
    Ptr<IQuorelDoc> doc = Make();
    // Success here does not mean that a document is open: for an id without an object the call
    // answers S_OK and the root stays 0.
    EXPECT_EQ(doc->InsertDocument(0x7FFFFF00), S_OK);
    int32_t root = -1;
    EXPECT_EQ(doc->get_RootID(&root), S_OK);
    EXPECT_EQ(root, 0);
}

// The control's destruction releases its own document, and the last control to go also clears the
// workspace. keeper is therefore made first and released last, so the two effects can be counted
// apart.
TEST_F(Lifetime, DestroyingTheLastControlSweepsTheWorkspace) {
    Ptr<IQuorelDoc> keeper = Make();
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->OpenFile(B(Tiff("sweep", 1)).get()), S_OK);
    // Page documents left in the workspace by others (the edit control's new revisions).
    // The first is a 3D page, which the sweep keeps: it must not hold up the others.
    uint32_t pages[3] = {};
    for (uint32_t& id : pages) {
        OBJ_Object* page = DOC_CreateNewPage();
        ASSERT_TRUE(page);
        ASSERT_EQ(CFG_AddToWorkspace(page), 0);
        id = OBJ_GetObjectIDTrace(page, __FILE__, __LINE__);
    }
    OBJ_Object* solid = OBJ_GetObjectFromIDTrace(pages[0], __FILE__, __LINE__);
    // Set before either control goes, because the sweep runs while the last one is being released.
    ISL_SetProperty(solid, DOC_PROP_FORMAT, 0x4800000);
    auto* s3d = static_cast<CFG_3DSettings*>(CFG_GetDefaults(CFG_3D, 0));
    ASSERT_TRUE(s3d);
    s3d->nativeAcisRender = 0;
    const int32_t before = CFG_GetNumInWorkspace();
    // The opened document and the three loose pages.
    ASSERT_EQ(before, 4);
    doc.reset();
    EXPECT_EQ(CFG_GetNumInWorkspace(), 3) << "a control that is not the last takes only its own document";
    keeper.reset();
    // From three, the sweep takes the two plain pages and leaves the first. Looking objects up by
    // id, as below, works for destroyed ones too, where using the old pointers would not.
    EXPECT_EQ(CFG_GetNumInWorkspace(), 1);
    EXPECT_EQ(OBJ_GetObjectFromIDTrace(pages[0], __FILE__, __LINE__), solid);
    for (uint32_t id : {pages[1], pages[2]}) EXPECT_EQ(OBJ_GetObjectFromIDTrace(id, __FILE__, __LINE__), nullptr);
    // The kept page belongs to no control, so the test takes it out of the workspace and then
    // destroys it. In the other order the workspace would list a dead object.
    CFG_RemoveDocumentFromWorkspace(solid, 0);
    OBJ_DestroyObjectTrace(solid, __FILE__, __LINE__);
}

// Closing a control that holds nothing sweeps the workspace, but a document another control
// holds stays that control's: it is neither released nor taken out of the workspace.
TEST_F(Lifetime, AnEmptyControlsCloseLeavesAnotherControlsDocument) {
    Ptr<IQuorelDoc> owner = Make();
    Ptr<IQuorelDoc> empty = Make();
    ASSERT_EQ(owner->OpenFile(B(Tiff("held", 1)).get()), S_OK);
    int32_t root = 0;
    ASSERT_EQ(owner->get_RootID(&root), S_OK);
    OBJ_Object* page = OBJ_GetObjectFromIDTrace(uint32_t(root), __FILE__, __LINE__);
    ASSERT_TRUE(page);
    // A page in the workspace that no control holds, to set against the one owner holds. The sweep
    // has to tell them apart: of the two documents counted below, only this one may go.
    OBJ_Object* left = DOC_CreateNewPage();
    ASSERT_TRUE(left);
    ASSERT_EQ(CFG_AddToWorkspace(left), 0);
    const uint32_t leftId = OBJ_GetObjectIDTrace(left, __FILE__, __LINE__);
    ASSERT_EQ(CFG_GetNumInWorkspace(), 2);
    EXPECT_EQ(empty->CloseDocument(VARIANT_FALSE), S_OK);
    EXPECT_EQ(OBJ_GetObjectFromIDTrace(uint32_t(root), __FILE__, __LINE__), page);
    EXPECT_EQ(OBJ_GetObjectFromIDTrace(leftId, __FILE__, __LINE__), nullptr) << "an unheld page still goes";
    EXPECT_EQ(CFG_GetNumInWorkspace(), 1);
    // The owner must still be able to use and close its document, not merely find its object
    // alive.
    int16_t pages = 0;
    EXPECT_EQ(owner->get_NumberOfPages(&pages), S_OK);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(owner->CloseDocument(VARIANT_FALSE), S_OK);
    EXPECT_EQ(CFG_GetNumInWorkspace(), 0);
}

} // namespace
} // namespace dptest

namespace dptest {
namespace {

TEST_F(Lifetime, ClosingWithASaveThatDoesNotHappenKeepsTheDocument) {
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->NewDocument(), S_OK);
    int32_t root = 0;
    doc->get_RootID(&root);
    OBJ_Object* page = OBJ_GetObjectFromIDTrace(uint32_t(root), __FILE__, __LINE__);
    // Marks the document as changed, so that closing with a save has something to save.
    DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
    // Bit 0 of the answer says whether the command is enabled. This is a precondition: with the
    // command disabled, the -1 below would not prove that the cancelled dialog was the cause.
    ASSERT_TRUE(uint32_t(CSL_CheckCommandEnabling(nullptr, page, 1028, 33)) & 1) << "the save command is enabled";
    // The new document has no name: the save asks for one in the save-as dialog, and the
    // answer is Cancel. The control answers -1 and keeps the document.
    os::dialog::SetDialogPresenter([](os::window::HWND) { return false; });
    EXPECT_EQ(doc->CloseDocument(VARIANT_TRUE), -1);
    // The presenter is set for the whole process, so it is taken back at once, before another
    // close or a later test meets the cancelling one.
    os::dialog::SetDialogPresenter({});
    int32_t still = 0;
    EXPECT_EQ(doc->get_RootID(&still), S_OK);
    EXPECT_EQ(still, root);
    // Without the save request the changed document is dropped and no dialog is needed.
    EXPECT_EQ(doc->CloseDocument(VARIANT_FALSE), S_OK);
    EXPECT_EQ(doc->get_RootID(&still), S_OK);
    EXPECT_EQ(still, 0);
}

} // namespace
} // namespace dptest
