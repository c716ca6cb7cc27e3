// The markup control with the real view and document control files of the engine folder: a
// view sited on a form shows a document, the markup control takes the view's window through
// its DocwinID, and a line dragged in that window reaches the form as the view's
// VectorObjectPlaced event with the layer's id and the new object's.
#include "mark_fixture.h"
#include "os/activex.h"
#include "os/module.h"

namespace marktest {
namespace {

// Drives real control binaries end to end: libraries are loaded and registered, a view and a
// document are created by ProgID, and the view is sited in a container on a form window. The test
// binds document to view and then markup to view, adds an edit layer, and injects mouse input. It
// checks the drawn object and the event's arguments against each other. The fixture's handles and
// pointers are shared between set-up, test and tear-down, and tear-down has to release them in
// dependency order.
constexpr DISPID kVectorObjectPlaced = 2;

// A member of a control called late bound by name, as a form's script calls it.
HRESULT Call(IDispatch* d, const char16_t* name, std::vector<Variant> args, Variant* result = nullptr) {
    // The name is looked up first, and a failed lookup is returned without calling anything.
    DISPID id = 0;
    const OLECHAR* names[] = {name};
    if (HRESULT hr = d->GetIDsOfNames(GUID_NULL, names, 1, 9, &id); FAILED(hr)) return hr;
    // Invoke takes its arguments last to first, so a list written (a, b) goes in as b, a. The
    // vector is a by-value copy, so the caller's order is not disturbed.
    std::reverse(args.begin(), args.end());
    DispParams p;
    p.rgvarg = args.data();
    p.cArgs = uint32_t(args.size());
    // Receives the answer when the caller wants none. With a result asked for, the flags allow a
    // property read as well as a method call, so DocwinID can be fetched through the same helper.
    Variant r;
    return d->Invoke(id, GUID_NULL, 9, result ? DISPATCH_PROPERTYGET | DISPATCH_METHOD : DISPATCH_METHOD, &p,
                     result ? result : &r, nullptr, nullptr);
}

// Loads a control library and runs its registration entry. The checks here are non-fatal, so a
// failure comes back as 0 and SetUp's assertions stop the test.
os::Handle Load(const std::string& path) {
    const std::string file = path;
    const os::Handle m = os::module::LoadLibrary(path);
    EXPECT_NE(m, 0u) << file;
    if (!m) return 0;
    using Register = HRESULT (*)();
    auto reg = reinterpret_cast<Register>(os::module::GetProcAddress(m, "VX_ComRegister"));
    EXPECT_NE(reg, nullptr) << file;
    const HRESULT hr = reg ? reg() : E_FAIL;
    EXPECT_EQ(hr, S_OK) << file;
    // A library that loaded but did not register is unloaded again, so a nonzero handle means both
    // steps succeeded.
    return hr == S_OK ? m : (os::module::FreeLibrary(m), os::Handle(0));
}

class ViewJoinTest : public ::testing::Test {
protected:
    // A skip or fatal failure here still leads to TearDown, which is why the fields start at zero
    // and are tested before they are released.
    void SetUp() override {
        ASSERT_TRUE(Environment::registered);
        if (!Environment::haveFax) GTEST_SKIP() << "ImageMagick's convert is not installed";
        const std::string engine = VX_ENGINE_DIR;
        if (!os::module::IsSystemModule("View")) {
            view_ = Load(engine + "/VIEW.so");
        } else {
            // Another test of this program stood in for the view file under its name, which
            // now answers as that stand-in: the real file is loaded from a copy, and the
            // stand-in's event entries are the copy's.
            const std::string copy = Environment::dir + "/QuorelViewFile.so";
            std::filesystem::copy_file(engine + "/VIEW.so", copy, std::filesystem::copy_options::overwrite_existing);
            view_ = Load(copy);
            // The event entries must lead into the copy that was just loaded; if that load failed
            // they are cleared instead.
            for (const char* e : {"iVIEWCTRL_FireEditVectorObject", "iVIEWCTRL_FireSelectVectorObject",
                                  "iVIEWCTRL_FireClickVectorObject", "iVIEWCTRL_FireChangePage"})
                os::module::SetSystemEntry("View", e, view_ ? os::module::GetProcAddress(view_, e) : nullptr);
            os::module::SetSystemModule("View", true);
            standIn_ = os::module::LoadLibrary("View");
            routed_ = true;
        }
        docpane_ = Load(engine + "/Docpane.so");
        // Asserted only after both loads, with the handles already in the fields, so TearDown can
        // free whichever one succeeded.
        ASSERT_NE(view_, 0u);
        ASSERT_NE(docpane_, 0u);
        win::SetScreenRect(win::Rect{0, 0, 1600, 1200});
        win::RegisterClass("VxMarkForm", nullptr);
        frame_ = win::CreateWindow("VxMarkForm", "form", 0, 0, win::Rect{0, 0, 800, 600}, true);
        COM_SetFrameWnd(frame_);
        container_ = new os::activex::Container(frame_);
    }
    // Undoes the set-up from the users down to what they use: markup, view, document, container,
    // form window, class objects, then the libraries. The libraries go last because the objects'
    // code lives in them.
    void TearDown() override {
        if (mark_) mark_->BindToViewControl(nullptr);
        mark_.reset();
        if (viewCtl_) {
            // A null dispatch pointer unbinds the document before either control is released.
            Variant none;
            none.vt = VT_DISPATCH;
            none.pdispVal = nullptr;
            Call(viewCtl_.get(), u"BindToDocumentControl", {std::move(none)});
        }
        viewCtl_.reset();
        doc_.reset();
        delete container_;
        if (frame_) win::DestroyWindow(frame_);
        // Handles messages left by the destroyed windows while the control libraries are still
        // loaded.
        win::PumpMessages();
        COM_SetFrameWnd(0);
        for (const char* progId : {"QUORELVIEW.QuorelViewCtrl.1", "QUORELDOCUMENT.Docpane.1"}) {
            CLSID c{};
            if (CLSIDFromProgID(progId, &c) == S_OK) RevokeClassObject(c);
        }
        if (standIn_) os::module::FreeLibrary(standIn_);
        // The entries are cleared before the view library is freed, so none is left pointing into
        // unloaded code.
        if (routed_) {
            for (const char* e : {"iVIEWCTRL_FireEditVectorObject", "iVIEWCTRL_FireSelectVectorObject",
                                  "iVIEWCTRL_FireClickVectorObject", "iVIEWCTRL_FireChangePage"})
                os::module::SetSystemEntry("View", e, nullptr);
            os::module::SetSystemModule("View", false);
        }
        if (docpane_) os::module::FreeLibrary(docpane_);
        if (view_) os::module::FreeLibrary(view_);
    }
    // Returns an empty pointer on failure, since the checks do not stop the test; the caller must
    // assert the result.
    Ptr<IDispatch> Make(const char* progId) {
        CLSID c{};
        Ptr<IDispatch> d;
        EXPECT_EQ(CLSIDFromProgID(progId, &c), S_OK) << progId;
        EXPECT_EQ(CoCreateInstance(c, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.put_void()), S_OK) << progId;
        return d;
    }

    os::Handle view_ = 0, docpane_ = 0;
    // True once the View entries were pointed at the copy, telling TearDown to undo that.
    bool routed_ = false;
    os::Handle standIn_ = 0;
    win::HWND frame_ = 0;
    // Owned by the fixture and deleted by hand, before the form window it was built on.
    os::activex::Container* container_ = nullptr;
    Ptr<IDispatch> viewCtl_, doc_;
    Ptr<IMarkup> mark_;
};

TEST_F(ViewJoinTest, ADragInTheViewFiresVectorObjectPlacedOnTheViewsSink) {
    doc_ = Make("QUORELDOCUMENT.Docpane.1");
    viewCtl_ = Make("QUORELVIEW.QuorelViewCtrl.1");
    ASSERT_TRUE(doc_ && viewCtl_);
    const std::string& fax = Environment::fax;
    ASSERT_EQ(Call(doc_.get(), u"OpenFile", {Variant::Str(fax)}), S_OK);
    const int site = container_->Add(viewCtl_.get(), win::Rect{0, 0, 600, 450});
    ASSERT_GE(site, 0);
    std::vector<std::vector<Variant>> placed;
    // The handler is in place before binding and drawing, so no placement is missed. The arguments
    // are copied because they are read after the event has returned.
    container_->Sink(site).On(kVectorObjectPlaced, [&](std::vector<Variant>& a) { placed.push_back(a); });
    Variant docArg;
    docArg.vt = VT_DISPATCH;
    docArg.pdispVal = doc_.get();
    // The Variant releases what it holds, so it needs a reference of its own beside the one in
    // doc_.
    doc_->AddRef();
    ASSERT_EQ(Call(viewCtl_.get(), u"BindToDocumentControl", {std::move(docArg)}), S_OK);
    win::PumpMessages();

    ASSERT_EQ(CoCreateInstance(CLSID_QuorelMarkup, nullptr, CLSCTX_INPROC_SERVER, IID_IMarkup, mark_.put_void()),
              S_OK);
    ASSERT_EQ(mark_->BindToViewControl(viewCtl_.get()), S_OK);
    OBJ_Object* docwin = static_cast<MarkCtrl*>(mark_.get())->Docwin();
    ASSERT_NE(docwin, nullptr) << "the window named by the view's DocwinID";
    Variant id;
    ASSERT_EQ(Call(viewCtl_.get(), u"DocwinID", {}, &id), S_OK);
    EXPECT_EQ(uint32_t(id.lVal), Id(docwin));

    // an edit layer over the page, active and shown, as a person would open one
    OBJ_Object* page = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, 107));
    ASSERT_NE(page, nullptr);
    // Fetched before the edit layer joins the page, so it cannot be the new layer. Its extent is
    // copied to that layer below.
    OBJ_Object* raster = OBJ_GetFirstChildTrace(page, __FILE__, __LINE__);
    OBJ_Object* edit = DOC_CreateNewLayer(3, 0);
    ASSERT_EQ(OBJ_InsertObjectTrace(page, nullptr, edit, __FILE__, __LINE__), 0);
    ISL_SetProperty(edit, DOC_PROP_PERMISSIONS, 0xFF);
    int32_t extent[4] = {};
    if (auto* ext = reinterpret_cast<const int32_t*>(ISL_GetProperty(raster, DOC_PROP_EXTENT))) {
        memcpy(extent, ext, sizeof extent);
        ISL_SetProperty(edit, DOC_PROP_EXTENT, VXLPARAM(extent));
    }
    ASSERT_EQ(mark_->put_ActiveLayer(int32_t(Id(edit))), S_OK);
    ISL_SetViewProperty(docwin, edit, DOC_VIEW_VISIBLE, 1);
    VIW_DisplayComponent(docwin);
    win::PumpMessages();
    ASSERT_EQ(mark_->put_ActiveTool(VN_TOOL_LINE), S_OK);

    const auto window = win::HWND(VIW_GetProperty(docwin, 109));
    ASSERT_NE(window, 0u);
    // Input is injected in screen coordinates, so the client point is converted first. Pumping
    // after each move lets the window handle every step of the drag separately.
    auto move = [&](int32_t x, int32_t y) {
        win::Point p{x, y};
        win::ClientToScreen(window, &p);
        win::input::MouseMove(p.x, p.y);
        win::PumpMessages();
    };
    move(60, 60);
    win::input::MouseButton(win::input::Button::Left, true);
    win::PumpMessages();
    // With the button held, the pointer goes from (60, 60) through (100, 85) to (220, 160), inside
    // the 600 by 450 site.
    for (int i = 1; i <= 4; ++i) move(60 + 40 * i, 60 + 25 * i);
    win::input::MouseButton(win::input::Button::Left, false);
    win::PumpMessages();

    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(edit, DOC_PROP_EDIT_DATA)));
    int drawn = 0;
    // Counts only members not flagged as deleted; a missing descriptor or root leaves the count at
    // 0.
    for (EEL_OBJECT* m = d && d->root ? d->root->u.group.first : nullptr; m; m = m->next) drawn += !EEL_FLAG_DEL(m->flags);
    EXPECT_EQ(drawn, 1) << "the line drawn";
    // Fatal, because the lines below index the first event and its two arguments.
    ASSERT_EQ(placed.size(), 1u);
    ASSERT_EQ(placed[0].size(), 2u);
    EXPECT_EQ(uint32_t(placed[0][0].lVal), Id(edit));
    EXPECT_NE(placed[0][1].lVal, 0);
    // the object the event names is the line just drawn
    int32_t type = 0;
    auto props = mark_.As<IVectorProperties>(IVectorProperties::kIid);
    EXPECT_EQ(props->get_VectorObjectType(128 /* the object named */, int32_t(Id(edit)), placed[0][1].lVal, &type), S_OK);
    EXPECT_EQ(type, VN_TOOL_LINE);
}

} // namespace
} // namespace marktest
