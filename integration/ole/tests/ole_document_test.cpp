// The document object as a container and a drag see it: made by the document class
// factory, given a window through the frame, named by its host, saved into a storage and
// loaded into a second object, closed with a prompt, its data calls and notifications; and
// a document window dragged onto a registered target of the process.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "os/clipboard.h"
#include "os/dialog.h"
#include "os/menu.h"
#include "os/metafile.h"
#include "os/ole.h"
#include "os/storage.h"
#include "viw_fixture.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace {

using namespace viwtest;
using namespace os::com;
using namespace os::ole;
namespace cb = os::clipboard;

// The first group ends in 5100, the id the embedded storage carries as its class.
constexpr CLSID kDocument{0xB35B5100, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};

// A counted object of one interface, recording what it is told.
template <class I>
struct Recorder : I {
    // Starts at 1 for the test's own hold, so once every client has let go the count is 1 again,
    // not 0.
    uint32_t refs = 1;
    std::vector<std::string> calls;
    // Kept as a pointer, so the id passed to the constructor has to outlive the recorder.
    const IID* iid;
    explicit Recorder(const IID& i) : iid(&i) {}
    HRESULT QueryInterface(const IID& want, void** out) override {
        *out = nullptr;
        // Answers to IUnknown and its one interface only; any other request leaves the out pointer
        // null and the count unchanged.
        if (!(want == IID_IUnknown) && !(want == *iid)) return E_NOINTERFACE;
        *out = static_cast<I*>(this);
        ++refs;
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs; }
    // Reaching zero frees nothing, since the object lives on the stack. Whoever was given it must
    // therefore be detached before the test returns.
    uint32_t Release() override { return --refs; }   // on the test's stack
};

struct Site : Recorder<IOleClientSite> {
    Site() : Recorder(IID_IOleClientSite) {}
    HRESULT SaveObject() override { return calls.push_back("save"), S_OK; }
    // The out pointer is cleared even though the call is refused, as COM callers may look at it
    // after a failure.
    HRESULT GetMoniker(uint32_t, uint32_t, IMoniker** out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT GetContainer(IUnknown** out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT ShowObject() override { return calls.push_back("show object"), S_OK; }
    HRESULT OnShowWindow(bool show) override { return calls.push_back(show ? "shown" : "hidden"), S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
};

struct Sink : Recorder<IAdviseSink> {
    Sink() : Recorder(IID_IAdviseSink) {}
    void OnDataChange(const FORMATETC* f, const STGMEDIUM* m) override {
        // Writes down the format and the medium, so a notification without data can be told from
        // one that carries some.
        calls.push_back("data " + std::to_string(f->cfFormat) + " " + std::to_string(m->tymed));
    }
    void OnViewChange(uint32_t, int32_t) override {}
    void OnRename(IMoniker*) override {}
    void OnSave() override { calls.push_back("saved"); }
    void OnClose() override { calls.push_back("closed"); }
};

struct Target : Recorder<IDropTarget> {
    Target() : Recorder(IID_IDropTarget) {}
    std::vector<uint16_t> dropped;
    HRESULT DragEnter(IDataObject*, uint32_t, POINTL, uint32_t* e) override {
        calls.push_back("enter");
        *e = DROPEFFECT_COPY;
        return S_OK;
    }
    // Not recorded: how many moves a drag reports may vary, and the expected lists compare the
    // calls exactly.
    HRESULT DragOver(uint32_t, POINTL, uint32_t* e) override {
        *e = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragLeave() override { return calls.push_back("leave"), S_OK; }
    // Only the format ids are kept, in the order offered; the data object itself is not held
    // beyond the call.
    HRESULT Drop(IDataObject* data, uint32_t, POINTL, uint32_t* e) override {
        calls.push_back("drop");
        Ptr<IEnumFORMATETC> formats;
        if (SUCCEEDED(data->EnumFormatEtc(DATADIR_GET, formats.put()))) {
            FORMATETC f;
            uint32_t got = 0;
            while (formats->Next(1, &f, &got) == S_OK) dropped.push_back(f.cfFormat);
        }
        *e = DROPEFFECT_COPY;
        return S_OK;
    }
};

class OleDocument;
// Lets the static window procedure reach the running test. Set in SetUp and null again after
// TearDown.
OleDocument* g_test = nullptr;

class OleDocument : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        tif_ = ThreePages(dir_, "embed");
        g_test = this;
        // Comes after g_test is set, because the new procedure uses it as soon as the engine asks
        // for a window. A skipped test returns earlier and keeps the base fixture's procedure.
        win::SetWindowLongPtr(frame_, win::GWLP_WNDPROC, intptr_t(&Frame));
    }
    void TearDown() override {
        OLE_Uninitialize();
        os::ole::ResetAll();
        cb::ResetAll();
        win::ClearQueue();
        // Cleared only after the engine is down, as its shutdown may still send messages to the
        // frame.
        g_test = nullptr;
        ViewWindowTest::TearDown();
    }
    // The host's answers: 1035 a new window over the test's document, 1037 a window over
    // the file the object loaded.
    static intptr_t Frame(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
        if (m == 1035 || m == 1037) {
            const std::string file = m == 1035 ? g_test->tif_ : reinterpret_cast<const char*>(lp);
            // One entry per request, empty for a new window. The size thus counts the requests and
            // a filled entry names the loaded file.
            g_test->opened_.push_back(m == 1037 ? file : "");
            // The loaded temporary is the engine's native document; it opens as one.
            OBJ_Object* docwin = g_test->Show(file);
            return docwin ? intptr_t(WindowOf(docwin)) : 0;
        }
        return FrameProc(w, m, wp, lp);
    }
    // A compound file in memory: the byte array allocates its own block and frees it on its last
    // release. The storage holds its own reference to the array, so the local pointer may go. The
    // checks are EXPECTs because a function that returns a value cannot use ASSERT.
    static Ptr<IStorage> MemoryStorage() {
        Ptr<ILockBytes> bytes;
        Ptr<IStorage> st;
        EXPECT_EQ(CreateILockBytesOnHGlobal(0, true, bytes.put()), S_OK);
        EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes.get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                               st.put()),
                  S_OK);
        return st;
    }
    std::string tif_;
    std::vector<std::string> opened_;
};

// Looks through everything since the journal was last cleared, so clear it first when an earlier
// step could have left the same text.
bool Journalled(const std::string& text) {
    for (const auto& e : os::journal::Entries())
        if (e.text.find(text) != std::string::npos) return true;
    return false;
}

// A running total, so compare the values before and after a step.
size_t Boxes() {
    size_t n = 0;
    for (const auto& e : os::journal::Entries()) n += e.kind == "messagebox";
    return n;
}

TEST_F(OleDocument, ContainerEmbedsSavesAndLoadsTheDocument) {
    char line[] = "x.tif -Embedding";
    ASSERT_EQ(OLE_Initialize(0, line, 0), 1);
    // The switch is cut out in place and the blank before it stays.
    EXPECT_STREQ(line, "x.tif ");
    EXPECT_EQ(OLE_IsEmbeddedInvocation(), 1);

    // The frame's menu with the three items the embedding renames.
    const os::menu::HMENU bar = os::menu::CreateMenu(), file = os::menu::CreatePopupMenu();
    // All three start with the same label, so any other text later proves that the engine renamed
    // them.
    for (uint32_t id : {1028u, 1029u, 1040u}) os::menu::AppendMenu(file, os::menu::MF_STRING, id, "item");
    os::menu::AppendMenu(bar, os::menu::MF_POPUP, file, "File");
    os::menu::SetFrameMenu(bar);

    Ptr<IOleObject> object;
    ASSERT_EQ(CoCreateInstance(kDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, object.put_void()), S_OK);
    Ptr<IUnknown> outer;
    {
        Ptr<IUnknown> aggregated;
        // A non-null outer object asks for aggregation, which the class factory has to refuse.
        EXPECT_EQ(CoCreateInstance(kDocument, object.get(), CLSCTX_INPROC_SERVER, IID_IUnknown, aggregated.put_void()),
                  CLASS_E_NOAGGREGATION);
    }
    Ptr<IPersistStorage> persist;
    ASSERT_EQ(object->QueryInterface(IID_IPersistStorage, persist.put_void()), S_OK);
    Ptr<IStorage> first = MemoryStorage();
    ASSERT_EQ(persist->InitNew(first.get()), S_OK);
    // A storage can be given once only; the second call must fail and open no further window, as
    // the count below confirms.
    EXPECT_EQ(persist->InitNew(first.get()), E_UNEXPECTED);
    ASSERT_EQ(opened_.size(), 1u);
    OBJ_Object* active = COM_GetActiveDocwin();
    ASSERT_NE(active, nullptr);
    const VXHANDLE hwnd = WindowOf(active);
    EXPECT_EQ(OLE_IsEmbeddedObject(hwnd), 1);
    // S_OK means changed and S_FALSE unchanged, so this result must not be tested as a plain
    // success.
    EXPECT_EQ(persist->IsDirty(), S_OK) << "a window made for the object marks it changed";

    Site site;
    Sink sink;
    ASSERT_EQ(object->SetClientSite(&site), S_OK);
    ASSERT_EQ(object->SetHostNames(u"Writer", u"Report"), S_OK);
    char user[256] = {};
    MSG_LoadStringEx(0, MSGID(2335), user, int32_t(sizeof user));
    // Falls back to a fixed name when the message table has no text. With that name the title
    // becomes "Vexilor Document in Report": the user type, then the host's document.
    const std::string userType = user[0] ? user : "Vexilor Document";
    EXPECT_EQ(reinterpret_cast<const char*>(ISL_GetProperty(PageOf(active), DOC_PROP_NAME)), userType + " in Report");
    for (uint32_t id : {1028u, 1029u, 1040u}) EXPECT_NE(os::menu::GetMenuString(bar, id, 0), "item") << id;
    EXPECT_NE(os::menu::GetMenuString(bar, 1040, 0).find("Writer"), std::string::npos)
        << os::menu::GetMenuString(bar, 1040, 0);

    // Data calls by format, aspect and medium.
    Ptr<IDataObject> data;
    ASSERT_EQ(object->QueryInterface(IID_IDataObject, data.put_void()), S_OK);
    const uint16_t embed = uint16_t(cb::RegisterClipboardFormat("Embed Source"));
    const uint16_t descriptor = uint16_t(cb::RegisterClipboardFormat("Object Descriptor"));
    // Registered under the same text the user sees as the type's name, so a changed message
    // changes the format as well.
    const uint16_t own = uint16_t(cb::RegisterClipboardFormat(userType));
    // Query and get are expected separately, because the object's own format passes QueryGetData
    // and is still refused by GetData.
    struct Case {
        uint16_t format;
        uint32_t aspect, tymed;
        HRESULT query, get;
    } cases[] = {
        {cb::CF_BITMAP, DVASPECT_CONTENT, TYMED_GDI, S_OK, S_OK},
        {cb::CF_BITMAP, DVASPECT_CONTENT, TYMED_HGLOBAL, DV_E_FORMATETC, DV_E_FORMATETC},
        {cb::CF_BITMAP, DVASPECT_THUMBNAIL, TYMED_GDI, DV_E_FORMATETC, DV_E_FORMATETC},
        {cb::CF_METAFILEPICT, DVASPECT_CONTENT, TYMED_MFPICT, S_OK, S_OK},
        {embed, DVASPECT_CONTENT, TYMED_ISTORAGE, S_OK, S_OK},
        {descriptor, DVASPECT_CONTENT, TYMED_HGLOBAL, S_OK, S_OK},
        {own, DVASPECT_CONTENT, TYMED_HGLOBAL, S_OK, DV_E_FORMATETC},
        {cb::CF_TEXT, DVASPECT_CONTENT, TYMED_HGLOBAL, DV_E_FORMATETC, DV_E_FORMATETC},
    };
    for (const Case& c : cases) {
        FORMATETC f;
        f.cfFormat = c.format, f.dwAspect = c.aspect, f.tymed = c.tymed;
        EXPECT_EQ(data->QueryGetData(&f), c.query) << c.format << " " << c.tymed;
        STGMEDIUM m;
        EXPECT_EQ(data->GetData(&f, &m), c.get) << c.format << " " << c.tymed;
        if (c.get == S_OK) EXPECT_EQ(m.tymed, c.tymed);
        ReleaseStgMedium(&m);
    }
    {
        FORMATETC f;
        f.cfFormat = own, f.tymed = TYMED_HGLOBAL;
        STGMEDIUM m;
        m.tymed = TYMED_HGLOBAL;
        m.handle = os::gmem::GlobalAlloc(os::gmem::GMEM_MOVEABLE, 4);
        const size_t blocks = os::gmem::BlockCount();
        // With true as last argument the object takes over the medium and frees it. The count was
        // taken after the allocation, so it must drop by one, and the test must not free the block
        // again.
        EXPECT_EQ(data->SetData(&f, &m, true), S_OK);
        EXPECT_EQ(os::gmem::BlockCount(), blocks - 1) << "released as asked";
        Ptr<IEnumFORMATETC> e;
        EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, e.put()), OLE_S_USEREG);
        FORMATETC out;
        EXPECT_EQ(data->GetCanonicalFormatEtc(&f, &out), DATA_S_SAMEFORMATETC);
        f.cfFormat = embed, f.tymed = TYMED_ISTORAGE;
        EXPECT_EQ(data->GetDataHere(&f, &m), S_OK);
    }

    // Notifications by code.
    uint32_t dataConnection = 0, oleConnection = 0;
    FORMATETC bitmapFormat;
    bitmapFormat.cfFormat = cb::CF_BITMAP, bitmapFormat.tymed = TYMED_GDI;
    // ADVF_NODATA asks for the notice alone, which is why the sink records "data 2 0": the bitmap
    // format with an empty medium.
    ASSERT_EQ(data->DAdvise(&bitmapFormat, ADVF_NODATA, &sink, &dataConnection), S_OK);
    ASSERT_EQ(object->Advise(&sink, &oleConnection), S_OK);
    // The four codes together give two calls at the sink and two at the site, and each list fixes
    // their order.
    for (int32_t code : {4, 0, 5, 7}) OLE_Advise(hwnd, code);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"data 2 0", "saved"}));
    EXPECT_EQ(site.calls, (std::vector<std::string>{"shown", "show object"}));
    // Emptied so that the check after the cancelled close sees only calls made since.
    site.calls.clear();

    // An unknown verb is answered with a success code of its own, so SUCCEEDED would not show the
    // difference.
    EXPECT_EQ(object->DoVerb(1, nullptr, &site, 0, 0, nullptr), OLEOBJ_S_INVALIDVERB);
    SIZEL extent;
    ASSERT_EQ(object->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    EXPECT_GT(extent.cx, 0);
    EXPECT_EQ(object->GetExtent(DVASPECT_ICON, &extent), E_FAIL);
    CLSID cls{};
    EXPECT_EQ(object->GetUserClassID(&cls), S_OK);
    EXPECT_TRUE(cls == kDocument);

    // Saved into another storage and loaded into a second object.
    Ptr<IStorage> second = MemoryStorage();
    // False says that this is not the storage the object was made with. SaveCompleted with null
    // then ends the save and leaves the object on its first storage.
    ASSERT_EQ(persist->Save(second.get(), false), S_OK);
    ASSERT_EQ(persist->SaveCompleted(nullptr), S_OK);
    Ptr<IPersistStorage> loaded;
    ASSERT_EQ(CoCreateInstance(kDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStorage, loaded.put_void()),
              S_OK);
    ASSERT_EQ(loaded->Load(second.get()), S_OK);
    ASSERT_EQ(opened_.size(), 2u);
    // The second request is the load: the object wrote its contents to a temporary file and asked
    // the frame to open it.
    const std::string temp = opened_[1];
    EXPECT_TRUE(std::filesystem::exists(temp));
    // The file is for its owner alone, 0600, and so is its folder, 0700, since the temporary holds
    // the user's document.
    EXPECT_EQ(std::filesystem::status(temp).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(std::filesystem::path(temp).parent_path()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    OBJ_Object* loadedWin = COM_GetActiveDocwin();
    ASSERT_NE(loadedWin, active);
    const VXHANDLE loadedHwnd = WindowOf(loadedWin);
    EXPECT_EQ(OLE_IsEmbeddedObject(loadedHwnd), 1);
    // The loaded document has the same pages.
    OBJ_Object* rootA = OBJ_GetRootTrace(PageOf(active), VX_HERE);
    OBJ_Object* rootB = OBJ_GetRootTrace(PageOf(loadedWin), VX_HERE);
    // Two separate trees with the same number of pages: the loaded object works on its own copy,
    // not on the first object's document.
    ASSERT_NE(rootA, rootB);
    EXPECT_EQ(OBJ_CountChildrenTrace(rootB, VX_HERE), OBJ_CountChildrenTrace(rootA, VX_HERE));
    EXPECT_EQ(OBJ_CountChildrenTrace(rootA, VX_HERE), 3);

    // Close with a prompt: Cancel keeps everything.
    os::dialog::QueueAnswer(os::dialog::IDCANCEL);
    const size_t before = Boxes();
    EXPECT_EQ(object->Close(OLECLOSE_PROMPTSAVE), OLE_E_PROMPTSAVECANCELLED);
    EXPECT_EQ(Boxes(), before + 1);
    EXPECT_TRUE(win::IsWindow(win::HWND(hwnd)));
    // A cancelled close must not have asked the host to save.
    EXPECT_TRUE(site.calls.empty());

    // A loaded object is unchanged: closing with a prompt asks nothing and closes its window.
    {
        Ptr<IOleObject> loadedObject;
        ASSERT_EQ(loaded->QueryInterface(IID_IOleObject, loadedObject.put_void()), S_OK);
        EXPECT_EQ(loaded->IsDirty(), S_FALSE);
        const size_t boxes = Boxes();
        EXPECT_EQ(loadedObject->Close(OLECLOSE_PROMPTSAVE), S_OK);
        EXPECT_EQ(Boxes(), boxes);
        win::Message m;
        // The close is only posted, so it is looked for without being removed and the window still
        // exists; the test destroys it itself below.
        EXPECT_TRUE(win::PeekMessage(&m, win::HWND(loadedHwnd), win::WM_CLOSE, win::WM_CLOSE, win::PM_NOREMOVE));
    }

    // Every reference and window gone: the last object of the embedded start closes the frame.
    data->DUnadvise(dataConnection);
    object->Unadvise(oleConnection);
    object->SetClientSite(nullptr);
    data.reset();
    persist.reset();
    object.reset();
    loaded.reset();
    os::journal::Clear();
    // With all references released, the window is what still keeps the loaded object and its
    // temporary file alive.
    win::DestroyWindow(win::HWND(loadedHwnd));
    EXPECT_FALSE(std::filesystem::exists(temp)) << "the loaded temporary goes with its object";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(temp).parent_path()));
    // One object is still there. The frame is told to close only after the last one has gone, two
    // lines further down.
    EXPECT_FALSE(Journalled("WM_CLOSE to the frame"));
    win::DestroyWindow(win::HWND(hwnd));
    EXPECT_TRUE(Journalled("WM_CLOSE to the frame"));
    EXPECT_EQ(win::GetProp(win::HWND(hwnd), "CVexilorDoc::Data"), 0);
    win::ClearQueue();
}

TEST_F(OleDocument, DragDropsTheTransferObjectOnARegisteredWindowAndEscapeCancels) {
    ASSERT_EQ(OLE_Initialize(0, "", 0), 1);
    OBJ_Object* docwin = Show(tif_);
    ASSERT_NE(docwin, nullptr);
    const auto source = win::HWND(WindowOf(docwin));
    win::RegisterClass("VxOleDropTarget", win::DefWindowProc);
    const win::HWND pad = win::CreateWindow("VxOleDropTarget", "pad", 0, 0, win::Rect{1450, 100, 1590, 300}, true);
    Target target;
    ASSERT_EQ(RegisterDragDrop(pad, &target), S_OK);
    // The refused registration must not keep a reference; the count checked at the end would show
    // it.
    EXPECT_EQ(RegisterDragDrop(pad, &target), DRAGDROP_E_ALREADYREGISTERED);
    win::Rect r;
    win::GetWindowRect(source, &r);

    namespace in = win::input;
    // The press that starts a drag was taken before it: the drag sees what follows.
    in::MouseMove(r.left + 50, r.top + 50);
    in::MouseButton(in::Button::Left, true);
    // Throws away the queued messages of the press, while the button itself still counts as held
    // down.
    win::ClearQueue();
    // All input is queued in advance, because OLE_InitiateDrag returns only when the drag is over.
    // The point 1500,200 lies inside the pad, which spans 1450 to 1590 across and 100 to 300 down.
    in::MouseMove(r.left + 80, r.top + 80);
    in::MouseMove(1500, 200);
    in::MouseButton(in::Button::Left, false);
    ASSERT_EQ(OLE_InitiateDrag(VXHANDLE(source)), 0);
    // 00040100 is DRAGDROP_S_DROP and effect 1 is a copy, the effect the target sets.
    EXPECT_TRUE(Journalled("drag 00040100 effect 1"));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "drop"}));
    EXPECT_TRUE(Journalled(std::to_string(pad) + " 0x0202"));
    // The same four formats in the same order as the Copy command puts on the clipboard.
    const std::vector<uint16_t> want{uint16_t(cb::RegisterClipboardFormat("Embed Source")),
                                     uint16_t(cb::RegisterClipboardFormat("Object Descriptor")),
                                     uint16_t(cb::CF_BITMAP), uint16_t(cb::CF_METAFILEPICT)};
    EXPECT_EQ(target.dropped, want);
    EXPECT_EQ(win::GetProp(source, "CVexilorDoc::Data"), 0) << "the drag's temporary object is gone";

    target.calls.clear();
    target.dropped.clear();
    win::SetFocus(source);
    in::MouseMove(r.left + 60, r.top + 60);
    in::MouseButton(in::Button::Left, true);
    win::ClearQueue();
    in::MouseMove(r.left + 80, r.top + 80);
    in::MouseMove(1500, 200);
    // Escape stands before the release in the queue, so the drag must end there; handled the other
    // way round it would be a drop.
    in::Key(win::VK_ESCAPE, true);
    in::Key(win::VK_ESCAPE, false);
    in::MouseButton(in::Button::Left, false);
    // Removes the first drag's entries, so that only the second one can satisfy the check.
    os::journal::Clear();
    ASSERT_EQ(OLE_InitiateDrag(VXHANDLE(source)), 0);
    // 00040101 is DRAGDROP_S_CANCEL, with no effect. The target had already been entered, so it
    // has to be told to leave.
    EXPECT_TRUE(Journalled("drag 00040101 effect 0"));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "leave"}));
    EXPECT_TRUE(target.dropped.empty());
    win::ClearQueue();
    // Revoking gives back the registration's reference, and the count of 1 shows that the drags
    // kept none. It has to happen before target goes out of scope.
    EXPECT_EQ(RevokeDragDrop(pad), S_OK);
    EXPECT_EQ(target.refs, 1u);
    win::DestroyWindow(pad);
}

} // namespace
