// The edit control object: its life with the engine, its interfaces, binding to a view and a
// document control, the report of new revisions and the default interface's checked members.
#include "edit_control.h"

#include <utility>

#include "docpane.h"
#include "edit_engine.h"
#include "os/dialog.h"
#include "os/window.h"
#include "view_link.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/isl.h"

namespace vx::edit {

using namespace os::com;

namespace {

// Implements the control that ties the engine to COM clients. Construction starts the engine and
// looks for the type library; binding stores a view control, from which the document window is
// found once, and a document control, whose first page and root are looked up anew at each use.
// The tools and batch parts reach that state through the control and send new pages to Report,
// which repaints the bound view and fires the event. The default interface forwards to the tools
// part after an availability check. Destruction releases the bindings and held pages before it
// stops the engine.
constexpr const char* kSource = "EDITCTL";
constexpr int32_t kNotAllowed = -12;
constexpr int32_t kCurrentPage = 107, kOwner = 148;
constexpr int32_t kTypeDocwin = 384;

OBJ_Object* ObjectAt(uint32_t id) { return id ? OBJ_GetObjectFromIDTrace(id, kSource, __LINE__) : nullptr; }
int32_t Type(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, kSource, __LINE__) : -1; }

// The first document window among the views of a page.
OBJ_Object* FirstDocwinOf(OBJ_Object* page, IUnknown* owner = nullptr) {
    // With an owner given, only a window whose owner property is that very pointer counts; without
    // one, the first document window is taken. The view list must be destroyed on the way out, so
    // the loop stops through its condition instead of returning.
    auto* views = page ? reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_VIEW_LIST, 0, 0)) : nullptr;
    if (!views) return nullptr;
    OBJ_Object* found = nullptr;
    const int32_t n = OBJ_ListGetCountTrace(views, kSource, __LINE__);
    for (int32_t i = 0; i < n && !found; ++i) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, kSource, __LINE__);
        if (Type(v) != kTypeDocwin) continue;
        if (owner && reinterpret_cast<IUnknown*>(ISL_GetProperty(v, kOwner)) != owner) continue;
        found = v;
    }
    OBJ_DestroyObjectTrace(views, kSource, __LINE__);
    return found;
}

// Asks the document control for its root id or its first page id. No control, no IDocContents or a
// failing property all give 0, which ObjectAt turns into null, so callers need just one test.
int32_t ContentsValue(IDispatch* doc, bool root) {
    if (!doc) return 0;
    Ptr<quoreldoc::IDocContents> contents;
    if (FAILED(doc->QueryInterface(quoreldoc::IID_IDocContents, contents.put_void())) || !contents) return 0;
    int32_t id = 0;
    if (FAILED(root ? contents->get_RootID(&id) : contents->get_FirstPageID(&id))) return 0;
    return id;
}

// Whether the workspace lists a page or its document (then it is the workspace's).
bool Listed(OBJ_Object* page) {
    OBJ_Object* root = OBJ_GetRootTrace(page, kSource, __LINE__);
    const int32_t n = CFG_GetNumInWorkspace();
    // The index is passed as 16 bits, so the loop stops at 65535; index 65536 would wrap to 0 and
    // read the first entry again.
    for (int32_t i = 0; i < n && i <= 0xFFFF; ++i) {
        OBJ_Object* entry = nullptr;
        if (CFG_GetDocument(uint16_t(i), &entry, nullptr) == 0 && (entry == page || entry == root)) return true;
    }
    return false;
}

// A view that does not answer IMiscellaneous.DocwinID is asked through what it has: the
// document window that shows its active page and names it as its owner (property 148).
OBJ_Object* DocwinOfView(IDispatch* view) {
    // An id the view does answer is final: if it names something other than a document window, the
    // result is null and the fallback is not tried.
    if (const uint32_t id = ctl::ViewDocwinId(view)) {
        OBJ_Object* w = ObjectAt(id);
        return Type(w) == kTypeDocwin ? w : nullptr;
    }
    // Owners are compared as raw pointers, and COM promises a stable pointer per object only for
    // IUnknown. Another interface of the same view could have a different address and never match.
    Ptr<IUnknown> self;
    if (FAILED(view->QueryInterface(IID_IUnknown, self.put_void())) || !self) return nullptr;
    Ptr<IDispatch> page;
    if (FAILED(view->QueryInterface(ctl::IID_IActivePage, page.put_void())) || !page) return nullptr;
    Variant result;
    DispParams none{nullptr, nullptr, 0, 0};
    constexpr DISPID kActivePageID = 1;
    // The active page is read by dispatch id with locale 9. A value of another type than a 32-bit
    // integer is refused, since lVal would then not hold an id.
    if (FAILED(page->Invoke(kActivePageID, GUID_NULL, 9, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)) ||
        result.vt != VT_I4)
        return nullptr;
    return FirstDocwinOf(ObjectAt(uint32_t(result.lVal)), self.get());
}

// The library with the locale the default interface's own lookups ask for (9) beside its
// own (0x409).
TypeLibDesc NeutralLibrary() {
    TypeLibDesc d = QUORELEDITLib_Library();
    d.lcid = 9;
    return d;
}
const TypeLibDesc& Neutral() {
    // Built once and kept for the life of the process, so the address handed to RegisterTypeLib
    // stays valid.
    static const TypeLibDesc d = NeutralLibrary();
    return d;
}

} // namespace

// Number of control objects alive: raised first in the constructor and lowered last in the
// destructor, so it still counts a control that is shutting down.
int EditControl::live = 0;

IUnknown* ControllingOf(EditControl* control) { return static_cast<os::activex::Control*>(control)->Controlling(); }

EditControl::EditControl(IUnknown* outer) : Control(outer, IID_IQuorelEditEvents, false) {
    ++live;
    // The engine is started before the type library is looked for. A missing library shows a
    // message but does not stop construction; ResetState can try again.
    ctl::MemberFrame([&] {
        ctl::StartEngine(start_);
        LoadTypeInfo("Can't find Edit type library. Re-register it");
        return S_OK;
    });
}

EditControl::~EditControl() {
    ctl::MemberFrame([&] {
        // The member is cleared before the release, so code that runs during the release cannot
        // reach the old pointer through the control.
        if (view_) std::exchange(view_, nullptr)->Release();
        if (doc_) std::exchange(doc_, nullptr)->Release();
        docwin_ = nullptr;
        // Held pages can be destroyed only while the engine runs, so this stands before StopEngine
        // and is skipped if the start failed. A page that is listed again, itself or through its
        // root document, belongs to the workspace and is left alone.
        if (start_.started)
            for (OBJ_Object* page : revisions_)
                if (!Listed(page)) OBJ_DestroyObjectTrace(page, kSource, __LINE__);
        revisions_.clear();
        ctl::StopEngine(start_);
        return S_OK;
    });
    --live;
}

void EditControl::LoadTypeInfo(const char* missing) {
    Ptr<ITypeLib> lib;
    // The lookup is a probe: the library pointer is released on return and only the flag and
    // LoadInfo matter afterwards. It asks for version 8.0 with locale 9, the locale that
    // RegisterEdit adds in its second registration.
    if (FAILED(LoadRegTypeLib(LIBID_QUORELEDITLib, 8, 0, 9, lib.put()))) {
        os::dialog::MessageBox(0, missing, "", os::dialog::MB_OK);
        return;
    }
    typeLibLoaded_ = true;
    LoadInfo();
}

HRESULT EditControl::SaveProperties(os::activex::PropertyBag& bag) {
    // The major version sits in the high word and the minor in the low one: 8 << 16 is 524288,
    // meaning 8.0. LoadProperties does not read it back.
    return ctl::MemberFrame([&] { return bag.Write("_Version", Variant::I4(int32_t(8u << 16))); });
}

HRESULT EditControl::LoadProperties(const os::activex::PropertyBag&) { return ResetState(); }

HRESULT EditControl::ResetState() {
    return ctl::MemberFrame([&] {
        // Does nothing once the library has been found, so repeated loads and resets do not repeat
        // the lookup or its message.
        if (!typeLibLoaded_) LoadTypeInfo("Can't find type library. Re-register it");
        return S_OK;
    });
}

void* EditControl::LookupOwn(const IID& iid) {
    // The casts matter because the result is an untyped pointer: each must select the base or part
    // whose method table the caller will use. IDispatch is answered by the default interface, and
    // the parts are members of the control, so they live exactly as long as it does. No reference
    // is added here.
    if (iid == IID_IDispatch || iid == IID_IQuorelEdit) return static_cast<IQuorelEdit*>(this);
    if (iid == IID_IRasterTools) return static_cast<IRasterTools*>(&tools_);
    if (iid == IID_IRasterBatch) return static_cast<IRasterBatch*>(&batch_);
    if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
}

HRESULT EditControl::InterfaceSupportsErrorInfo(const IID& iid) {
    return iid == IID_IRasterBatch || iid == IID_IRasterTools || iid == IID_IQuorelEdit ? S_OK : S_FALSE;
}

OBJ_Object* EditControl::CurrentPage() const {
    return docwin_ ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin_, kCurrentPage)) : nullptr;
}

OBJ_Object* EditControl::DocumentWindow() const {
    // Looked up at each call and not cached, so it follows changes in the bound document. A
    // missing control, page or window gives null.
    return FirstDocwinOf(ObjectAt(uint32_t(ContentsValue(doc_, false))));
}

OBJ_Object* EditControl::DocumentRoot() const { return ObjectAt(uint32_t(ContentsValue(doc_, true))); }

void EditControl::Report(OBJ_Object* newPage, bool unlist) {
    if (!newPage) return;
    // A listed revision is the workspace's, as every open document (a document control's
    // close sweeps and releases it); one taken out of the list is held here, so the id the
    // host hears of names it for as long as the control lives.
    if (unlist) {
        // The page is recorded before it leaves the workspace list, so there is no moment at which
        // neither the list nor the control accounts for it. The destructor later destroys what is
        // recorded here.
        revisions_.push_back(newPage);
        Engine().unlist(newPage, 0);
    }
    // The view shows the change of its document at its next paint.
    if (docwin_) VIW_UpdateWindow(docwin_, 0);
    Events().Fire(IQuorelEditEvents_Id::NewestPageID, {Variant::I4(int32_t(OBJ_GetObjectIDTrace(newPage, kSource, __LINE__)))});
}

HRESULT EditControl::BindToViewControl(IDispatch* viewDispatch) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // The new reference is taken before the old one is dropped, so binding the same view again
        // cannot destroy it in between. Null unbinds.
        if (viewDispatch) viewDispatch->AddRef();
        if (view_) view_->Release();
        view_ = viewDispatch;
        // The window is found only here. Operations keep using this pointer until the next bind,
        // so a view that gets another document window must be bound again.
        docwin_ = view_ ? DocwinOfView(view_) : nullptr;
        return S_OK;
    });
}

HRESULT EditControl::BindToDocumentControl(IDispatch* docDispatch) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (docDispatch) docDispatch->AddRef();
        if (doc_) doc_->Release();
        // Only the interface is stored; nothing is looked up yet, so a control without a document
        // can be bound and given one later.
        doc_ = docDispatch;
        return S_OK;
    });
}

HRESULT EditControl::get_ErrorMessage(int16_t errorID, BSTR* r) {
    return ctl::MemberFrame([&] { return ctl::EngineErrorText(errorID, r); });
}

HRESULT EditControl::AboutBox() {
    return ctl::MemberFrame([&] { return ctl::AboutBox(); });
}

// Guards a command with its availability. The state starts at 0, so an availability call that
// fails without writing also refuses the command. The refusal is returned as the plain value -12,
// with no error information set here, and the member is then not called at all.
template <class A, class F>
HRESULT EditControl::Checked(A&& availability, F&& member) {
    int32_t state = 0;
    availability(&state);
    if (state != VN_UI_ENABLED) return kNotAllowed;
    return member();
}

HRESULT EditControl::ActiveLayerDialog() {
    return Checked([&](int32_t* r) { return tools_.get_ActiveLayerDialogAvailability(r); },
                   [&] { return tools_.ActiveLayerDialog(); });
}
// The banner for all pages is asked as the current page's.
HRESULT EditControl::Banner(VARIANT_BOOL allPages) {
    return Checked([&](int32_t* r) { return tools_.get_BannerAvailability(0, r); },
                   [&] { return tools_.Banner(allPages); });
}
HRESULT EditControl::CropAuto() {
    return Checked([&](int32_t* r) { return tools_.get_CropAutoAvailability(r); }, [&] { return tools_.CropAuto(); });
}
HRESULT EditControl::CropToMinimalSize() {
    return Checked([&](int32_t* r) { return tools_.get_CropToMinimalSizeAvailability(r); },
                   [&] { return tools_.CropToMinimalSize(); });
}
HRESULT EditControl::CropToUserDefinedSize() {
    return Checked([&](int32_t* r) { return tools_.get_CropToUserDefinedSizeAvailability(r); },
                   [&] { return tools_.CropToUserDefinedSize(); });
}
HRESULT EditControl::CropToStandardSizeDialog() {
    return Checked([&](int32_t* r) { return tools_.get_CropToStandardSizeDialogAvailability(r); },
                   [&] { return tools_.CropToStandardSizeDialog(); });
}
HRESULT EditControl::DataMirror() {
    return Checked([&](int32_t* r) { return tools_.get_DataMirrorAvailability(r); },
                   [&] { return tools_.DataMirror(); });
}
HRESULT EditControl::DataNegate() {
    return Checked([&](int32_t* r) { return tools_.get_DataNegateAvailability(r); },
                   [&] { return tools_.DataNegate(); });
}
HRESULT EditControl::DeskewAuto() {
    return Checked([&](int32_t* r) { return tools_.get_DeskewAutoAvailability(r); },
                   [&] { return tools_.DeskewAuto(); });
}
HRESULT EditControl::DeskewDialog() {
    return Checked([&](int32_t* r) { return tools_.get_DeskewDialogAvailability(r); },
                   [&] { return tools_.DeskewDialog(); });
}
HRESULT EditControl::DespeckleDialog() {
    return Checked([&](int32_t* r) { return tools_.get_DespeckleDialogAvailability(r); },
                   [&] { return tools_.DespeckleDialog(); });
}
HRESULT EditControl::Stamp(VARIANT_BOOL allPages) {
    // Both calls get the same flag, so stamping all pages is checked against command 1345 and
    // stamping one page against 1344.
    return Checked([&](int32_t* r) { return tools_.get_StampAvailability(allPages, r); },
                   [&] { return tools_.Stamp(allPages); });
}
HRESULT EditControl::Undo() {
    return Checked([&](int32_t* r) { return tools_.get_UndoAvailability(r); }, [&] { return tools_.Undo(); });
}

HRESULT RegisterEdit() {
    HRESULT hr = ctl::RegisterControl<EditControl>(
        {"About Quorel Edit", "Quorel Edit Control", 1, ctl::AboutOwner::MainWindow}, QUORELEDITLib_Library());
    if (FAILED(hr)) return hr;
    // The library is registered a second time under locale 9, which LoadTypeInfo asks for. This is
    // reached only after the class was registered; an earlier failure is returned as it is.
    return RegisterTypeLib(&Neutral());
}

void RevokeEdit() {
    // The class goes first, so no new control can be created while its type library is being
    // removed. The library is then removed under both locales, its own and 9.
    RevokeClassObject(CLSID_QuorelEdit);
    const TypeLibDesc& d = QUORELEDITLib_Library();
    UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
    UnRegisterTypeLib(d.libid, d.major, d.minor, Neutral().lcid);
}

} // namespace vx::edit
