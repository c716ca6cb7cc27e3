// The document object and its OLE object: one heap object answering IUnknown,
// IPersistStorage, IDataObject and IOleObject, bound to its document window through the
// window property "CVexilorDoc::Data".
#include "ole_document.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "ole_module.h"
#include "os/clipboard.h"
#include "os/gmem.h"
#include "os/journal.h"
#include "os/storage.h"
#include "os/text.h"
#include "vx/viw.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/stubs.h"
#include "vx/types.h"

extern "C" {
int32_t iOLE_IsOleAvailable(void);
int32_t iOLE_AddObject(void);
int32_t iOLE_ObjectDestroyed(void);
int32_t iOLE_UpdateMenus(VXHANDLE window);
}

namespace vxole {

using namespace os::com;
using namespace os::ole;
namespace win = os::window;

namespace {

// Written into storages by InitNew and Save and returned by GetClassID and GetUserClassID, so that
// a stored object and a running one report the same class.
constexpr CLSID kClsidDocument{0xB35B5100, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};
// Both window properties hold a global memory handle, not a direct pointer. Whoever removes or
// replaces one must free the handle that RemoveProp returns.
constexpr const char* kDataProp = "CVexilorDoc::Data";
constexpr const char* kContainerProp = "CVexilorDoc::ContainerApp";
constexpr uint32_t kMakeWindow = 1035, kOpenEmbedded = 1037;
constexpr size_t kBlock = 65000;
// STGM_CREATE replaces a CONTENTS stream that already exists, so writing into a used storage
// starts from an empty stream.
constexpr uint32_t kContentsMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// The set of documents that exist. MakeDocument adds to it, DestroyDocument and the destructor of
// OleObject take out, and IsDocument asks it. As a function static it is built on first use.
std::set<const DocumentObject*>& Live() {
    static std::set<const DocumentObject*> live;
    return live;
}

win::HWND Frame() { return win::HWND(COM_GetFrameWnd()); }

// Null gives an empty string. The scan stops at the terminator or after 4096 units, so a longer
// name is cut there.
std::string Narrow(const OLECHAR* s) {
    if (!s) return {};
    size_t n = 0;
    while (n < 4096 && s[n]) ++n;
    return os::text::Utf16ToUtf8(std::u16string(s, n));
}

// A file for a container's document: created exclusively, owner only, in a folder of this
// process that nobody else can enter.
std::string PrivateTempFile() {
    static std::string folder;
    // RemoveTemp deletes the folder once it is empty, so the remembered path may no longer exist.
    // The check then leads to a new folder instead of failing on the old name.
    if (folder.empty() || access(folder.c_str(), W_OK) != 0) {
        std::string base = FLR_GetTempPath();
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        std::vector<char> t(base.begin(), base.end());
        const char tail[] = "/vxole-XXXXXX";
        // sizeof tail counts the terminating zero, which mkdtemp needs. It rewrites the X
        // characters in place, hence a writable vector. A base of "/tmp//" has by now become
        // "/tmp", giving "/tmp/vxole-" and six chosen characters.
        t.insert(t.end(), tail, tail + sizeof tail);
        if (!mkdtemp(t.data())) return {};
        folder = t.data();
    }
    for (int i = 0; i < 100; ++i) {
        char name[64];
        snprintf(name, sizeof name, "/OLE%04x.tmp", unsigned(rand()) & 0xFFFF);
        const std::string path = folder + name;
        // O_EXCL makes an existing name fail with EEXIST, and that error alone is worth another
        // random name. Any other error ends the loop, and the caller gets an empty path.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        if (errno != EEXIST) break;
    }
    return {};
}

// The loaded document goes with its object, and the private folder once it is empty.
void RemoveTemp(std::string& file) {
    // The name is cleared at the end, so a second call for the same document does nothing.
    if (file.empty()) return;
    unlink(file.c_str());
    const size_t slash = file.rfind('/');
    // rmdir refuses a folder that still has files in it, so the files of other documents keep the
    // folder alive.
    if (slash != std::string::npos) rmdir(file.substr(0, slash).c_str());
    file.clear();
}

// Base of the nested interface parts. They define no IUnknown methods of their own, and through
// owner_ they reach the state of the one OleObject they sit in.
template <class Owner, class I>
using Part = os::com::DelegatingUnknown<I, Owner>;

} // namespace

// The reference-counted half of a document; DocumentObject is the other half. Each points to the
// other, through doc_ and doc->ole, and whichever goes first must clear the link in its partner.
// Storage, site and advise holders live here, and the interface parts share them.
class OleObject final : public IUnknown {
public:
    explicit OleObject(DocumentObject* doc) : doc_(doc), persist_(this), data_(this), object_(this) {
        // The format numbers are copied here, so MakeDocument has to register them before it
        // constructs this object.
        const uint16_t cf[5] = {uint16_t(doc->cfPrivate), uint16_t(doc->cfEmbed), uint16_t(doc->cfDescriptor),
                                uint16_t(os::clipboard::CF_BITMAP), uint16_t(os::clipboard::CF_METAFILEPICT)};
        const uint32_t media[5] = {TYMED_HGLOBAL, TYMED_ISTORAGE, TYMED_HGLOBAL, TYMED_GDI, TYMED_MFPICT};
        for (int i = 0; i < 5; ++i) {
            // A transfer-only document offers just the last two entries, bitmap and metafile
            // picture, so count_ ends at 2 instead of 5.
            if (doc->transferOnly && i < 3) continue;
            FORMATETC& f = formats_[count_++];
            f.cfFormat = cf[i];
            f.tymed = media[i];
        }
    }

    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // A request for IUnknown gets this object itself and not one of its parts, because COM
        // clients compare that pointer to tell whether two interfaces belong to the same object.
        if (iid == IID_IUnknown) *out = static_cast<IUnknown*>(this);
        else if (iid == IID_IPersist || iid == IID_IPersistStorage) *out = static_cast<IPersistStorage*>(&persist_);
        else if (iid == IID_IDataObject) *out = static_cast<IDataObject*>(&data_);
        else if (iid == IID_IOleObject) *out = static_cast<IOleObject*>(&object_);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        // The count is kept in a local because the member is gone after delete.
        const uint32_t left = --refs_;
        if (!left) delete this;
        return left;
    }

    // Null once DestroyDocument has run while a container still holds references. Methods that
    // need the document or its window must test for that.
    DocumentObject* doc_;
    IOleClientSite* site_ = nullptr;
    IStorage* storage_ = nullptr;
    // The open CONTENTS stream of storage_. It can be null while storage_ is set, when
    // SaveCompleted could not open it; Save then creates the stream anew.
    IStream* contents_ = nullptr;
    IDataAdviseHolder* dataHolder_ = nullptr;
    IOleAdviseHolder* oleHolder_ = nullptr;
    FORMATETC formats_[5];
    int count_ = 0;

    win::HWND Window() const { return doc_ ? doc_->window : 0; }
    bool Changed() const { return doc_ && doc_->changed; }

    // The window for an object a container made: the frame makes it.
    bool EnsureWindow() {
        if (!doc_) return false;
        if (doc_->window) return true;
        // SendMessage waits for the frame to finish, so the new window handle is its return value,
        // and zero means that none was made.
        const win::HWND w = win::HWND(win::SendMessage(Frame(), kMakeWindow, 0, 0));
        if (!w) return false;
        // For an object that a container created, binding also takes the reference that keeps the
        // document alive as long as its window.
        BindWindow(doc_, w);
        doc_->changed = true;
        return true;
    }
    // Takes over the caller's reference to contents but adds its own to storage. The caller must
    // not release the stream afterwards.
    void Keep(IStorage* storage, IStream* contents) {
        Drop();
        storage_ = storage;
        if (storage_) storage_->AddRef();
        contents_ = contents;
    }
    void Drop() {
        if (contents_) contents_->Release();
        if (storage_) storage_->Release();
        contents_ = nullptr, storage_ = nullptr;
    }
    // The holder is created on first use, so Notify and SaveThroughSite test for null: without it
    // nobody has asked to be told.
    HRESULT OleHolder() {
        if (!oleHolder_ && FAILED(CreateOleAdviseHolder(&oleHolder_))) {
            Log("Couldn't create the advise holder");
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT DataHolder() {
        if (!dataHolder_ && FAILED(CreateDataAdviseHolder(&dataHolder_))) {
            Log("Couldn't create the advise holder");
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    // The media are bit flags, so one shared bit is enough. A request for CF_BITMAP with TYMED_GDI
    // | TYMED_HGLOBAL (16 | 1) matches the entry that has 16.
    bool Listed(const FORMATETC* f) const {
        if (!f || f->dwAspect != DVASPECT_CONTENT) return false;
        for (int i = 0; i < count_; ++i)
            if (formats_[i].cfFormat == f->cfFormat && (formats_[i].tymed & f->tymed)) return true;
        return false;
    }
    // SaveObject asks the container to save, and it does so by calling back into Persist::Save.
    // The window must therefore still be bound at this point.
    void SaveThroughSite() {
        if (site_) site_->SaveObject();
        if (oleHolder_) oleHolder_->SendOnSave();
    }

    struct Persist : Part<OleObject, IPersistStorage> {
        using DelegatingUnknown::DelegatingUnknown;
        HRESULT GetClassID(Guid* out) override {
            if (!out) return E_POINTER;
            *out = kClsidDocument;
            return S_OK;
        }
        HRESULT IsDirty() override { return owner_->Changed() ? S_OK : S_FALSE; }
        HRESULT InitNew(IStorage* st) override {
            // A storage that is already held means the object was initialised or loaded before.
            // COM allows that once, until HandsOffStorage has let the storage go.
            if (owner_->storage_) return E_UNEXPECTED;
            if (!st) return E_INVALIDARG;
            if (!owner_->EnsureWindow()) return E_OUTOFMEMORY;
            IStream* contents = nullptr;
            if (FAILED(st->CreateStream(u"CONTENTS", kContentsMode, 0, 0, &contents))) return STG_E_WRITEFAULT;
            st->SetClass(kClsidDocument);
            const std::u16string type = os::text::Utf8ToUtf16(UserType());
            WriteFmtUserTypeStg(st, owner_->doc_->cfPrivate, type.c_str());
            // From here the stream belongs to the object, which keeps it open so that a later Save
            // to the same storage can reuse it.
            owner_->Keep(st, contents);
            return S_OK;
        }
        // Copies the CONTENTS stream into a private temporary file and has the frame open that
        // file. The storage is kept only on success, so a failed call leaves storage_ null and may
        // be repeated.
        HRESULT Load(IStorage* st) override {
            if (owner_->storage_) return E_UNEXPECTED;
            if (!st || !owner_->doc_) return E_INVALIDARG;
            IStream* contents = nullptr;
            if (FAILED(st->OpenStream(u"CONTENTS", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &contents)))
                return STG_E_READFAULT;
            DocumentObject* doc = owner_->doc_;
            // A file left by an earlier attempt goes first, since tempFile remembers just one
            // name.
            RemoveTemp(doc->tempFile);
            doc->tempFile = PrivateTempFile();
            FILE* f = doc->tempFile.empty() ? nullptr : fopen(doc->tempFile.c_str(), "wb");
            if (!f) {
                contents->Release();
                return STG_E_READFAULT;
            }
            std::vector<uint8_t> block(kBlock);
            uint64_t total = 0;
            HRESULT hr = S_OK;
            for (;;) {
                uint32_t got = 0;
                if (FAILED(contents->Read(block.data(), uint32_t(block.size()), &got))) {
                    Log("Couldn't read from stream");
                    hr = STG_E_READFAULT;
                    break;
                }
                // A successful read of zero bytes marks the end. A stream of 150000 bytes arrives
                // as 65000, 65000 and 20000, followed by the empty read.
                if (!got) break;
                if (fwrite(block.data(), 1, got, f) != got) {
                    hr = STG_E_READFAULT;
                    break;
                }
                total += got;
            }
            // Buffered data may reach the disk only at fclose, so its result counts as a write
            // error too. An earlier error is not overwritten.
            if (fclose(f) != 0 && hr == S_OK) hr = STG_E_READFAULT;
            if (FAILED(hr)) {
                contents->Release();
                return hr;
            }
            // An empty stream has no document to open, so no window is requested, yet the load
            // succeeds and the storage is kept.
            if (total) {
                const win::HWND w = win::HWND(
                    win::SendMessage(Frame(), kOpenEmbedded, 0, intptr_t(doc->tempFile.c_str())));
                if (w) BindWindow(doc, w);
            }
            owner_->Keep(st, contents);
            return S_OK;
        }
        HRESULT Save(IStorage* st, bool sameAsLoad) override {
            if (!st) return E_INVALIDARG;
            IStream* stream = nullptr;
            // All three conditions are needed to reuse the open stream. After HandsOffStorage, or
            // for a copy into another storage, the stream is created afresh and the storage is
            // marked with class, format and type name again.
            const bool kept = sameAsLoad && st == owner_->storage_ && owner_->contents_;
            if (kept) {
                stream = owner_->contents_;
                // What was there before may be longer than what is written now.
                if (FAILED(stream->Seek(0, STREAM_SEEK_SET, nullptr)) || FAILED(stream->SetSize(0)))
                    return STG_E_WRITEFAULT;
            } else {
                if (FAILED(st->CreateStream(u"CONTENTS", kContentsMode, 0, 0, &stream))) return STG_E_WRITEFAULT;
                st->SetClass(kClsidDocument);
                const std::u16string type = os::text::Utf8ToUtf16(UserType());
                WriteFmtUserTypeStg(st, owner_->doc_ ? owner_->doc_->cfPrivate : 0, type.c_str());
            }
            // The content comes from the window, so a document without one gives -1 and the save
            // reports a write fault.
            const int32_t rc = owner_->Window() ? WriteNative(owner_->Window(), stream) : -1;
            // A stream created above belongs to this call; the kept one stays with the object for
            // the next save.
            if (!kept) stream->Release();
            return rc == 0 ? S_OK : STG_E_WRITEFAULT;
        }
        HRESULT SaveCompleted(IStorage* st) override {
            // By the COM contract a null storage means that the object goes on with the one it
            // has.
            if (!st) return S_OK;
            IStream* contents = nullptr;
            if (owner_->storage_ == st && owner_->contents_) return S_OK;
            owner_->Drop();
            // The references to the previous storage are already dropped here. If opening fails,
            // the new storage is kept without a stream, and the next Save takes the creating
            // branch.
            if (FAILED(st->OpenStream(u"CONTENTS", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &contents)))
                contents = nullptr;
            owner_->Keep(st, contents);
            return S_OK;
        }
        HRESULT HandsOffStorage() override {
            owner_->Drop();
            return S_OK;
        }
    } persist_;

    struct Data : Part<OleObject, IDataObject> {
        using DelegatingUnknown::DelegatingUnknown;
        HRESULT GetData(const FORMATETC* f, STGMEDIUM* m) override {
            // Once the arguments pass, the medium is cleared, so a caller that gets an error finds
            // TYMED_NULL and has nothing to release.
            if (!f || !m) return E_INVALIDARG;
            *m = STGMEDIUM{};
            if (QueryGetData(f) != S_OK || !owner_->doc_) return DV_E_FORMATETC;
            const DocumentObject* doc = owner_->doc_;
            const win::HWND w = doc->window;
            if (f->cfFormat == os::clipboard::CF_METAFILEPICT) {
                // A transfer-only document renders through the Full functions and an embedded one
                // through the Window functions; the bitmap branch below makes the same choice.
                m->handle = doc->transferOnly ? FullMetafilePict(w) : WindowMetafilePict(w);
                m->tymed = TYMED_MFPICT;
            } else if (f->cfFormat == os::clipboard::CF_BITMAP) {
                m->handle = doc->transferOnly ? FullBitmap(w) : WindowBitmap(w);
                m->tymed = TYMED_GDI;
            } else if (f->cfFormat == doc->cfEmbed) {
                m->pstg = EmbedSource(w, doc->cfPrivate);
                m->tymed = TYMED_ISTORAGE;
                if (!m->pstg) m->tymed = TYMED_NULL;
            } else if (f->cfFormat == doc->cfDescriptor) {
                m->handle = Descriptor(w);
                m->tymed = TYMED_HGLOBAL;
            }
            // A renderer that returned no handle turns into a format error here, so success always
            // comes with a medium that holds something.
            if (m->tymed == TYMED_NULL || (m->tymed != TYMED_ISTORAGE && !m->handle)) {
                *m = STGMEDIUM{};
                return DV_E_FORMATETC;
            }
            return S_OK;
        }
        HRESULT GetDataHere(const FORMATETC* f, STGMEDIUM* m) override {
            if (!f || !m || !owner_->doc_) return E_INVALIDARG;
            if (f->cfFormat == owner_->doc_->cfEmbed && f->tymed == TYMED_ISTORAGE && !owner_->doc_->transferOnly)
                return S_OK;
            return DV_E_FORMATETC;
        }
        HRESULT QueryGetData(const FORMATETC* f) override {
            return owner_->Listed(f) ? S_OK : DV_E_FORMATETC;
        }
        HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC* out) override {
            if (out) out->ptd = nullptr;
            return DATA_S_SAMEFORMATETC;
        }
        HRESULT SetData(const FORMATETC* f, STGMEDIUM* m, bool release) override {
            if (!f || !m || !owner_->doc_ || owner_->doc_->transferOnly) return E_INVALIDARG;
            if (f->cfFormat != owner_->doc_->cfPrivate || f->dwAspect != DVASPECT_CONTENT || m->tymed != TYMED_HGLOBAL)
                return DV_E_FORMATETC;
            if (release) ReleaseStgMedium(m);
            return S_OK;
        }
        HRESULT EnumFormatEtc(uint32_t, IEnumFORMATETC** out) override {
            if (out) *out = nullptr;
            // OLE_S_USEREG tells OLE to answer from the class's registry entries, so no enumerator
            // has to be built here.
            return OLE_S_USEREG;
        }
        HRESULT DAdvise(const FORMATETC* f, uint32_t advf, IAdviseSink* sink, uint32_t* connection) override {
            if (HRESULT hr = owner_->DataHolder(); FAILED(hr)) return hr;
            // The holder keeps the connections and is handed this part as the data source, the
            // same one that Notify passes to SendOnDataChange.
            const HRESULT hr = owner_->dataHolder_->Advise(this, f, advf, sink, connection);
            if (FAILED(hr)) Log("Advise() failed");
            return hr;
        }
        HRESULT DUnadvise(uint32_t connection) override {
            if (HRESULT hr = owner_->DataHolder(); FAILED(hr)) return hr;
            return owner_->dataHolder_->Unadvise(connection);
        }
        HRESULT EnumDAdvise(IEnumSTATDATA** out) override {
            if (HRESULT hr = owner_->DataHolder(); FAILED(hr)) return hr;
            return owner_->dataHolder_->EnumAdvise(out);
        }
    } data_;

    struct Object : Part<OleObject, IOleObject> {
        using DelegatingUnknown::DelegatingUnknown;
        HRESULT SetClientSite(IOleClientSite* site) override {
            // The new site is referenced before the old one is released. If both are the same
            // object, the other order could destroy it in between.
            if (site) site->AddRef();
            if (owner_->site_) owner_->site_->Release();
            owner_->site_ = site;
            return S_OK;
        }
        HRESULT GetClientSite(IOleClientSite** out) override {
            if (!out) return E_POINTER;
            *out = owner_->site_;
            if (*out) (*out)->AddRef();
            return S_OK;
        }
        HRESULT SetHostNames(const OLECHAR* app, const OLECHAR* object) override {
            const win::HWND w = owner_->Window();
            if (!w) return E_FAIL;
            const std::string appName = Narrow(app);
            // A container may set its names more than once. The earlier block is taken off and
            // freed first, as SetProp would otherwise drop the last handle to it.
            if (os::Handle old = os::Handle(win::RemoveProp(w, kContainerProp))) os::gmem::GlobalFree(old);
            if (os::Handle h = os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE, appName.c_str(), appName.size() + 1))
                win::SetProp(w, kContainerProp, intptr_t(h));
            if (OBJ_Object* docwin = DocwinOf(w))
                if (auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE))) {
                    const std::string name = UserType() + " in " + Narrow(object);
                    ISL_SetProperty(page, DOC_PROP_NAME, VXLPARAM(name.c_str()));
                }
            iOLE_UpdateMenus(VXHANDLE(w));
            return S_OK;
        }
        // Decides whether to save, then asks the window to close. An unchanged document is neither
        // saved nor asked about, and OLECLOSE_NOSAVE matches neither branch, so save stays false.
        HRESULT Close(uint32_t option) override {
            const bool changed = owner_->Changed();
            bool save = false;
            if (option == OLECLOSE_SAVEIFDIRTY) save = changed;
            else if (option == OLECLOSE_PROMPTSAVE && changed) {
                char title[256] = {}, text[512] = {};
                MSG_LoadStringEx(0, MSGID(1257), title, int32_t(sizeof title));
                MSG_LoadStringEx(0, MSGID(2344), text, int32_t(sizeof text));
                const int32_t answer = DLG_MessageBoxUI(VXHANDLE(owner_->Window()), text, title, 3 /* MB_YESNOCANCEL */);
                // Cancel leaves before anything was saved or posted, so the document stays open.
                // No falls through with save false and still closes the window.
                if (answer == 2 /* IDCANCEL */) return OLE_E_PROMPTSAVECANCELLED;
                save = answer == 6 /* IDYES */;
            }
            if (save) owner_->SaveThroughSite();
            // Posted rather than sent, so the close is handled after this call has returned to the
            // container.
            if (const win::HWND w = owner_->Window()) win::PostMessage(w, win::WM_CLOSE, 0, 0);
            return S_OK;
        }
        HRESULT SetMoniker(uint32_t, IMoniker*) override { return E_NOTIMPL; }
        HRESULT GetMoniker(uint32_t, uint32_t, IMoniker** out) override {
            if (out) *out = nullptr;
            return E_NOTIMPL;
        }
        HRESULT InitFromData(IDataObject*, bool, uint32_t) override { return E_NOTIMPL; }
        HRESULT GetClipboardData(uint32_t, IDataObject** out) override {
            if (!out) return E_POINTER;
            *out = owner_->doc_ && owner_->Window() ? TransferOf(owner_->doc_) : nullptr;
            return *out ? S_OK : E_FAIL;
        }
        HRESULT DoVerb(int32_t verb, const win::Message*, IOleClientSite*, int32_t, win::HWND,
                       const win::Rect*) override {
            // The accepted verbs run from OLEIVERB_HIDE (-3) to OLEIVERB_PRIMARY (0). Apart from
            // hide they share one path and show the window.
            if (verb < OLEIVERB_HIDE || verb > OLEIVERB_PRIMARY) return OLEOBJ_S_INVALIDVERB;
            const win::HWND w = owner_->Window();
            win::HWND top = w;
            while (top && win::GetParent(top)) top = win::GetParent(top);
            // If the outermost parent is the application frame, the whole application is shown or
            // hidden; otherwise just the document window.
            const bool frame = top && top == Frame();
            if (verb == OLEIVERB_HIDE) {
                if (frame) COM_UI_ShowVexilor(0);
                else if (w) win::ShowWindow(w, win::SW_HIDE);
                Notify(owner_->doc_, 6);
                return S_OK;
            }
            if (frame) COM_UI_ShowVexilor(1);
            else if (w) win::ShowWindow(w, win::SW_SHOWNORMAL);
            if (w) {
                win::SetForegroundWindow(w);
                win::SetFocus(w);
            }
            // The site is called after the window is up and has the focus. ShowObject asks the
            // container to scroll the object into view, and the notification then reports the
            // window as open.
            if (owner_->site_) owner_->site_->ShowObject();
            Notify(owner_->doc_, 5);
            return S_OK;
        }
        HRESULT EnumVerbs(IUnknown** out) override {
            if (out) *out = nullptr;
            return OLE_S_USEREG;
        }
        HRESULT Update() override { return S_OK; }
        HRESULT IsUpToDate() override { return S_OK; }
        HRESULT GetUserClassID(Guid* out) override {
            if (!out) return E_POINTER;
            *out = kClsidDocument;
            return S_OK;
        }
        HRESULT GetUserType(uint32_t, OLECHAR** out) override {
            if (out) *out = nullptr;
            return OLE_S_USEREG;
        }
        HRESULT SetExtent(uint32_t aspect, const SIZEL* size) override {
            const win::HWND w = owner_->Window();
            if (aspect != DVASPECT_CONTENT || !size || !w) return E_FAIL;
            const int32_t dpi = ScreenDpi();
            // OLE extents are in hundredths of a millimetre, 2540 to the inch. A cx of 5080 at 96
            // dpi gives 5080 * 96 / 2540 = 192 pixels. The product is taken in 64 bits because a
            // large extent would overflow 32.
            win::SetWindowPos(w, 0, 0, 0, int32_t(int64_t(size->cx) * dpi / 2540),
                              int32_t(int64_t(size->cy) * dpi / 2540), win::SWP_NOMOVE | win::SWP_NOZORDER);
            Notify(owner_->doc_, 4);
            win::InvalidateRect(w, nullptr, true);
            return S_OK;
        }
        HRESULT GetExtent(uint32_t aspect, SIZEL* size) override {
            const win::HWND w = owner_->Window();
            win::Rect r;
            // Measures the outer window rectangle, the same size that SetExtent sets through
            // SetWindowPos.
            if (aspect != DVASPECT_CONTENT || !size || !w || !win::GetWindowRect(w, &r)) return E_FAIL;
            const int32_t dpi = ScreenDpi();
            size->cx = Himetric(r.right - r.left, dpi);
            size->cy = Himetric(r.bottom - r.top, dpi);
            return S_OK;
        }
        HRESULT Advise(IAdviseSink* sink, uint32_t* connection) override {
            if (HRESULT hr = owner_->OleHolder(); FAILED(hr)) return hr;
            const HRESULT hr = owner_->oleHolder_->Advise(sink, connection);
            if (FAILED(hr)) Log("Advise() failed");
            return hr;
        }
        HRESULT Unadvise(uint32_t connection) override {
            if (HRESULT hr = owner_->OleHolder(); FAILED(hr)) return hr;
            return owner_->oleHolder_->Unadvise(connection);
        }
        HRESULT EnumAdvise(IEnumSTATDATA** out) override {
            if (HRESULT hr = owner_->OleHolder(); FAILED(hr)) return hr;
            return owner_->oleHolder_->EnumAdvise(out);
        }
        HRESULT GetMiscStatus(uint32_t, uint32_t* status) override {
            if (status) *status = 0;
            return OLE_S_USEREG;
        }
        HRESULT SetColorScheme(const void*) override { return E_NOTIMPL; }
    } object_;

private:
    // Private, so the object can end only through Release. It runs with doc_ still set when no
    // DestroyDocument came before, and then removes the document record as well.
    ~OleObject() {
        Drop();
        if (site_) site_->Release();
        if (dataHolder_) dataHolder_->Release();
        if (oleHolder_) oleHolder_->Release();
        // A container's object that never got a window goes with its last reference.
        if (DocumentObject* doc = doc_) {
            // Both links are cut before the record is deleted, so neither half can reach the other
            // during the teardown.
            doc_ = nullptr;
            doc->ole = nullptr;
            RemoveTemp(doc->tempFile);
            Live().erase(doc);
            delete doc;
        }
        // Balances the iOLE_AddObject in MakeDocument. It runs here and not in DestroyDocument
        // because a container may keep the object long after its document is gone.
        iOLE_ObjectDestroyed();
    }
    // Starts at one for the creator. MakeDocument records that reference as doc->holds.
    uint32_t refs_ = 1;
};

// Builds both halves and registers them. On failure nothing stays behind: the record is deleted,
// and neither the live set nor the object count has been touched.
DocumentObject* MakeDocument(win::HWND window, bool transferOnly) {
    auto* doc = new (std::nothrow) DocumentObject;
    if (!doc) {
        os::journal::Record("ole", "32821");
        return nullptr;
    }
    doc->transferOnly = transferOnly;
    if (!transferOnly) {
        doc->cfPrivate = os::clipboard::RegisterClipboardFormat(UserType());
        doc->cfEmbed = os::clipboard::RegisterClipboardFormat("Embed Source");
        doc->cfDescriptor = os::clipboard::RegisterClipboardFormat("Object Descriptor");
    }
    doc->ole = new (std::nothrow) OleObject(doc);
    if (!doc->ole) {
        os::journal::Record("ole", "32821");
        delete doc;
        return nullptr;
    }
    doc->holds = true;
    Live().insert(doc);
    iOLE_AddObject();
    if (window) BindWindow(doc, window);
    return doc;
}

// Looks up the address without reading through it, so a pointer to a deleted document can be
// tested too.
bool IsDocument(const DocumentObject* doc) { return doc && Live().count(doc); }

DocumentObject* DocumentOf(win::HWND window) {
    const auto block = os::Handle(win::GetProp(window, kDataProp));
    const uint8_t* p = nullptr;
    size_t n = 0;
    // The block must be large enough for a whole pointer before its bytes are copied out.
    if (!block || !os::gmem::Read(block, &p, &n) || n < sizeof(DocumentObject*)) return nullptr;
    DocumentObject* doc = nullptr;
    memcpy(&doc, p, sizeof doc);
    // The record must name this window as its own. A document since bound to another window is not
    // found through the property left on the old one.
    return IsDocument(doc) && doc->window == window ? doc : nullptr;
}

// Ties a live document to a window. The window side owns one reference, marked by holds, so
// binding again does not add a second.
void BindWindow(DocumentObject* doc, win::HWND window) {
    if (!IsDocument(doc) || !win::IsWindow(window)) return;
    if (!doc->holds && doc->ole) {
        doc->ole->AddRef();
        doc->holds = true;
    }
    if (os::Handle old = os::Handle(win::RemoveProp(window, kDataProp))) os::gmem::GlobalFree(old);
    // The block holds the record's address at full pointer width.
    os::Handle block = os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE | os::gmem::GMEM_DDESHARE, &doc, sizeof doc);
    if (!block) return;
    win::SetProp(window, kDataProp, intptr_t(block));
    doc->window = window;
}

// Translates event codes into calls on the site or the advise holders. A null or unknown document,
// a missing receiver and a code without a case are all ignored, so callers need not check first.
void Notify(DocumentObject* doc, int32_t code) {
    if (!IsDocument(doc) || !doc->ole) return;
    OleObject* o = doc->ole;
    switch (code) {
    case 0: if (o->oleHolder_) o->oleHolder_->SendOnSave(); break;
    case 1: if (o->oleHolder_) o->oleHolder_->SendOnClose(); break;
    // The save is asked for only when the document has changed, unlike SaveThroughSite, which
    // leaves that decision to its caller.
    case 3: if (o->site_ && doc->changed) o->site_->SaveObject(); break;
    case 4: if (o->dataHolder_) o->dataHolder_->SendOnDataChange(&o->data_, 0, 0); break;
    case 5: if (o->site_) o->site_->OnShowWindow(true); break;
    case 6: if (o->site_) o->site_->OnShowWindow(false); break;
    case 7: if (o->site_) o->site_->ShowObject(); break;
    default: break;
    }
}

// Ends the document while a container may still hold the OLE object. The container is told first,
// then the window is unbound, and last the two halves are separated.
void DestroyDocument(DocumentObject* doc) {
    if (!IsDocument(doc)) return;
    // Code 3 passes over unchanged documents, so this makes the final save go through. The window
    // is still bound here, because Persist::Save writes from it.
    doc->changed = true;
    if (!doc->transferOnly) {
        Notify(doc, 3);
        Notify(doc, 6);
        Notify(doc, 1);
    }
    if (const win::HWND w = doc->window) {
        if (os::Handle h = os::Handle(win::RemoveProp(w, kDataProp))) os::gmem::GlobalFree(h);
        if (os::Handle h = os::Handle(win::RemoveProp(w, kContainerProp))) os::gmem::GlobalFree(h);
    }
    doc->window = 0;
    OleObject* o = doc->ole;
    Live().erase(doc);
    RemoveTemp(doc->tempFile);
    if (o) {
        // Must come before the Release below. With doc_ still set, the destructor would delete the
        // record, and this function would then delete it a second time.
        o->doc_ = nullptr;
        // Cuts the connections of clients in other processes, so they cannot keep calling an
        // object whose document is gone.
        CoDisconnectObject(o, 0);
        // Gives back the window side's reference, if there is one. The object itself lives on when
        // others still hold it.
        if (doc->holds) o->Release();
    }
    delete doc;
}

IUnknown* Unknown(DocumentObject* doc) { return IsDocument(doc) ? doc->ole : nullptr; }

// The factory's instance: a document object without window, handed to the container, which
// from then on holds it alone until a window is bound.
HRESULT CreateDocumentInstance(const IID& iid, void** out) {
    DocumentObject* doc = MakeDocument(0);
    if (!doc) return E_OUTOFMEMORY;
    OleObject* o = doc->ole;
    const HRESULT hr = o->QueryInterface(iid, out);
    // The count goes from 1 to 2 with QueryInterface and back to 1 here, leaving the container's
    // reference. With holds false, a later BindWindow adds one for the window. If the query
    // failed, this Release destroys object and record.
    doc->holds = false;
    o->Release();
    return hr;
}

} // namespace vxole

using namespace vxole;

extern "C" {

// Returns -1 when OLE is not available or the document is not live, otherwise 0. BindWindow
// reports no result, so 0 does not prove that the window was bound.
VX_EXPORT int32_t iOLE_LinkWindow(DocumentObject* doc, VXHANDLE window) {
    if (!iOLE_IsOleAvailable() || !IsDocument(doc)) return -1;
    BindWindow(doc, win::HWND(window));
    return 0;
}

VX_EXPORT int32_t iOLE_UnlinkWindow(VXHANDLE window) {
    if (!iOLE_IsOleAvailable()) return 0;
    const auto w = win::HWND(window);
    if (DocumentObject* doc = DocumentOf(w)) {
        DestroyDocument(doc);
    } else {
        // A window without a live document can still carry the properties, for instance after its
        // document was bound elsewhere. Their blocks are freed here; in the other branch
        // DestroyDocument does it.
        if (os::Handle h = os::Handle(win::RemoveProp(w, kDataProp))) os::gmem::GlobalFree(h);
        if (os::Handle h = os::Handle(win::RemoveProp(w, kContainerProp))) os::gmem::GlobalFree(h);
    }
    return 0;
}

VX_EXPORT int32_t iOLE_IsEmbeddedObject(VXHANDLE window) {
    return iOLE_IsOleAvailable() && DocumentOf(win::HWND(window)) ? 1 : 0;
}

VX_EXPORT int32_t iOLE_Advise(VXHANDLE window, int32_t code) {
    if (!iOLE_IsOleAvailable()) return 0;
    // DocumentOf gives null for a window without a document, and Notify ignores that.
    Notify(DocumentOf(win::HWND(window)), code);
    return 0;
}

} // extern "C"
