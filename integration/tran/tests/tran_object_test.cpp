// The transfer library as its users load it: the class factory, the data calls by format,
// aspect and medium, the format enumerator, the module counts, and the object on the OLE
// clipboard.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/bitmap.h"
#include "os/clipboard.h"
#include "os/com.h"
#include "os/gmem.h"
#include "os/module.h"
#include "os/ole.h"
#include "os/window.h"

using namespace os::com;
using namespace os::ole;
namespace gm = os::gmem;
namespace bm = os::bitmap;
namespace cb = os::clipboard;

namespace {

constexpr CLSID kTransfer{0xB35B5101, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};

using GetClassObjectFn = HRESULT (*)(const CLSID*, const IID*, void**);
using CanUnloadFn = HRESULT (*)();

struct Library {
    os::Handle module = 0;
    GetClassObjectFn getClassObject = nullptr;
    CanUnloadFn canUnload = nullptr;
};

const Library& Lib() {
    static Library lib = [] {
        Library l;
        HRESULT hr = E_FAIL;
        l.module = LoadControlLibrary(VX_ENGINE_DIR "/VX2_tran.so", &hr);
        if (l.module) {
            l.getClassObject = reinterpret_cast<GetClassObjectFn>(os::module::GetProcAddress(l.module, "DllGetClassObject"));
            l.canUnload = reinterpret_cast<CanUnloadFn>(os::module::GetProcAddress(l.module, "DllCanUnloadNow"));
        }
        return l;
    }();
    return lib;
}

// The library's class stays registered for the whole run; revoked at its end.
class Registered : public ::testing::Environment {
public:
    void TearDown() override { RevokeClassObject(kTransfer); }
};
const auto* g_registered = ::testing::AddGlobalTestEnvironment(new Registered);

Ptr<IDataObject> NewTransfer() {
    Ptr<IDataObject> d;
    CoCreateInstance(kTransfer, nullptr, CLSCTX_INPROC_SERVER, IID_IDataObject, d.put_void());
    return d;
}

FORMATETC Fmt(uint16_t cf, uint32_t tymed, uint32_t aspect = DVASPECT_CONTENT) {
    FORMATETC f;
    f.cfFormat = cf;
    f.tymed = tymed;
    f.dwAspect = aspect;
    return f;
}

STGMEDIUM Medium(uint32_t tymed, os::Handle h) {
    STGMEDIUM m;
    m.tymed = tymed;
    m.handle = h;
    return m;
}

gm::HGLOBAL Text(const char* s) { return gm::FromBytes(gm::GMEM_MOVEABLE, s, strlen(s) + 1); }

gm::HGLOBAL Pict() {
    cb::MetafilePict p;
    p.xExt = 2540;
    p.yExt = 1270;
    const uint8_t records[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    p.hMF = gm::FromBytes(gm::GMEM_MOVEABLE, records, sizeof records);
    uint8_t bytes[cb::kMetafilePictSize];
    cb::WriteMetafilePict(p, bytes);
    return gm::FromBytes(gm::GMEM_MOVEABLE, bytes, sizeof bytes);
}

bm::HBITMAP Bitmap() {
    const uint8_t rows[2 * 4] = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0};
    return bm::CreateBitmap(4, 2, 1, 1, rows);
}

// Text in HGLOBAL, a bitmap in GDI, a metafile picture in MFPICT.
Ptr<IDataObject> Filled() {
    Ptr<IDataObject> d = NewTransfer();
    if (!d) return d;
    FORMATETC f1 = Fmt(cb::CF_TEXT, TYMED_HGLOBAL), f2 = Fmt(cb::CF_BITMAP, TYMED_GDI),
              f3 = Fmt(cb::CF_METAFILEPICT, TYMED_MFPICT);
    STGMEDIUM m1 = Medium(TYMED_HGLOBAL, Text("page one")), m2 = Medium(TYMED_GDI, Bitmap()),
              m3 = Medium(TYMED_MFPICT, Pict());
    d->SetData(&f1, &m1, true);
    d->SetData(&f2, &m2, true);
    d->SetData(&f3, &m3, true);
    return d;
}

struct Baseline {
    size_t blocks = gm::BlockCount(), objects = bm::ObjectCount(), windows = os::window::WindowCount();
    void Expect() const {
        EXPECT_EQ(gm::BlockCount(), blocks);
        EXPECT_EQ(bm::ObjectCount(), objects);
        EXPECT_EQ(os::window::WindowCount(), windows);
    }
};

class Transfer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Lib().module && Lib().getClassObject && Lib().canUnload); }
};

TEST_F(Transfer, ClassObjectAndFactoryAnswerOnlyTheirInterfaces) {
    Ptr<IClassFactory> factory;
    EXPECT_EQ(Lib().getClassObject(&kTransfer, &IID_IDispatch, factory.put_void()), E_NOINTERFACE);
    const CLSID other{0xB35B5100, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};
    EXPECT_EQ(Lib().getClassObject(&other, &IID_IClassFactory, factory.put_void()), E_OUTOFMEMORY);
    EXPECT_FALSE(factory);
    ASSERT_EQ(Lib().getClassObject(&kTransfer, &IID_IClassFactory, factory.put_void()), S_OK);

    // An outer object may ask only for the inner unknown.
    struct Outer final : IUnknown {
        HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }
    } outer;
    void* out = nullptr;
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IDataObject, &out), E_NOINTERFACE);
    Ptr<IUnknown> inner;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, inner.put_void()), S_OK);
    Ptr<IDataObject> data = inner.As<IDataObject>(IID_IDataObject);
    EXPECT_TRUE(data);

    // Live objects and locks keep the library; without them it may go.
    EXPECT_EQ(Lib().canUnload(), S_FALSE);
    data.reset();
    inner.reset();
    EXPECT_EQ(Lib().canUnload(), S_OK);
    factory->LockServer(true);
    EXPECT_EQ(Lib().canUnload(), S_FALSE);
    factory->LockServer(false);
    EXPECT_EQ(Lib().canUnload(), S_OK);
}

TEST_F(Transfer, DataCallsMatchFormatAspectAndMedium) {
    Baseline base;
    {
        Ptr<IDataObject> d = Filled();
        ASSERT_TRUE(d);
        EXPECT_EQ(Lib().canUnload(), S_FALSE);
        struct Case {
            uint16_t cf;
            uint32_t tymed, aspect;
            HRESULT get;
        } cases[] = {
            {cb::CF_TEXT, TYMED_HGLOBAL, DVASPECT_CONTENT, S_OK},
            {cb::CF_TEXT, TYMED_HGLOBAL | TYMED_ISTREAM, DVASPECT_CONTENT, S_OK},
            {cb::CF_TEXT, TYMED_HGLOBAL, DVASPECT_ICON, DV_E_FORMATETC},
            {cb::CF_BITMAP, TYMED_GDI, DVASPECT_CONTENT, S_OK},
            {cb::CF_BITMAP, TYMED_HGLOBAL, DVASPECT_CONTENT, DV_E_FORMATETC},
            {cb::CF_METAFILEPICT, TYMED_MFPICT, DVASPECT_CONTENT, S_OK},
            {cb::CF_METAFILEPICT, TYMED_GDI, DVASPECT_CONTENT, DV_E_FORMATETC},
            {cb::CF_DIB, TYMED_HGLOBAL, DVASPECT_CONTENT, DV_E_FORMATETC},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.cf << " tymed " << c.tymed << " aspect " << c.aspect);
            FORMATETC f = Fmt(c.cf, c.tymed, c.aspect);
            EXPECT_EQ(d->QueryGetData(&f), c.get == S_OK ? S_OK : S_FALSE);
            STGMEDIUM m;
            ASSERT_EQ(d->GetData(&f, &m), c.get);
            if (c.get != S_OK) continue;
            EXPECT_EQ(m.tymed & c.tymed, m.tymed);
            EXPECT_NE(m.handle, 0u);
            EXPECT_TRUE(m.pUnkForRelease) << "the object frees its own renderings";
            // Releasing the caller's medium leaves the rendering with the object.
            os::Handle h = m.handle;
            ReleaseStgMedium(&m);
            if (c.cf == cb::CF_BITMAP) {
                bm::BitmapObject info;
                EXPECT_TRUE(bm::GetObject(h, &info));
                EXPECT_EQ(info.width, 4);
            } else {
                EXPECT_NE(gm::GlobalSize(h), 0u);
            }
        }
        EXPECT_EQ(d->GetData(nullptr, nullptr), DV_E_FORMATETC);
        FORMATETC text = Fmt(cb::CF_TEXT, TYMED_HGLOBAL), out;
        EXPECT_EQ(d->GetCanonicalFormatEtc(&text, &out), DATA_S_SAMEFORMATETC);
        uint32_t connection = 0;
        EXPECT_EQ(d->DAdvise(&text, 0, nullptr, &connection), E_FAIL);
        EXPECT_EQ(d->DUnadvise(1), E_FAIL);
        EXPECT_EQ(d->EnumDAdvise(nullptr), E_FAIL);

        // A second record of the same format stays behind the first.
        STGMEDIUM second = Medium(TYMED_HGLOBAL, Text("page two"));
        ASSERT_EQ(d->SetData(&text, &second, true), S_OK);
        STGMEDIUM m;
        ASSERT_EQ(d->GetData(&text, &m), S_OK);
        const uint8_t* p = nullptr;
        size_t n = 0;
        ASSERT_TRUE(gm::Read(m.handle, &p, &n));
        EXPECT_STREQ(reinterpret_cast<const char*>(p), "page one");
        ReleaseStgMedium(&m);

        STGMEDIUM kept = Medium(TYMED_HGLOBAL, Text("not taken"));
        EXPECT_EQ(d->SetData(&text, &kept, false), E_FAIL);
        ReleaseStgMedium(&kept);

        // Releasing every rendering: nothing is offered any more.
        ASSERT_EQ(d->SetData(nullptr, nullptr, true), S_OK);
        EXPECT_EQ(d->QueryGetData(&text), S_FALSE);
        Ptr<IEnumFORMATETC> e;
        ASSERT_EQ(d->EnumFormatEtc(DATADIR_GET, e.put()), S_OK);
        FORMATETC f;
        uint32_t got = 7;
        EXPECT_EQ(e->Next(1, &f, &got), S_FALSE);
        EXPECT_EQ(got, 0u);
    }
    EXPECT_EQ(Lib().canUnload(), S_OK);
    base.Expect();
}

TEST_F(Transfer, EnumeratorWalksASnapshotInListOrder) {
    Baseline base;
    {
        Ptr<IDataObject> d = Filled();
        ASSERT_TRUE(d);
        Ptr<IEnumFORMATETC> e;
        EXPECT_EQ(d->EnumFormatEtc(DATADIR_SET, e.put()), E_FAIL);
        ASSERT_EQ(d->EnumFormatEtc(DATADIR_GET, e.put()), S_OK);
        // A later rendering is not in the snapshot.
        FORMATETC dib = Fmt(cb::CF_DIB, TYMED_HGLOBAL);
        STGMEDIUM m = Medium(TYMED_HGLOBAL, Text("x"));
        d->SetData(&dib, &m, true);

        FORMATETC f[4];
        uint32_t got = 0;
        EXPECT_EQ(e->Skip(3), S_FALSE);
        EXPECT_EQ(e->Skip(2), S_OK);
        ASSERT_EQ(e->Next(1, f, &got), S_OK);
        EXPECT_EQ(got, 1u);
        EXPECT_EQ(f[0].cfFormat, cb::CF_METAFILEPICT);
        EXPECT_EQ(f[0].tymed, TYMED_MFPICT);
        EXPECT_EQ(e->Next(1, f, &got), S_FALSE);

        EXPECT_EQ(e->Reset(), S_OK);
        EXPECT_EQ(e->Next(2, f, nullptr), E_POINTER) << "a count above 1 needs the fetched cell";
        ASSERT_EQ(e->Next(1, f, nullptr), S_OK);
        EXPECT_EQ(f[0].cfFormat, cb::CF_TEXT);
        Ptr<IEnumFORMATETC> c;
        ASSERT_EQ(e->Clone(c.put()), S_OK);
        ASSERT_EQ(c->Next(4, f, &got), S_OK);
        EXPECT_EQ(got, 2u) << "the clone starts where its original stood";
        EXPECT_EQ(f[0].cfFormat, cb::CF_BITMAP);
        EXPECT_EQ(f[1].cfFormat, cb::CF_METAFILEPICT);

        // The enumerator keeps the object alive.
        d.reset();
        EXPECT_EQ(Lib().canUnload(), S_FALSE);
        FailTaskAllocations(1);
        Ptr<IEnumFORMATETC> none;
        EXPECT_EQ(c->Clone(none.put()), E_OUTOFMEMORY);
    }
    EXPECT_EQ(Lib().canUnload(), S_OK);
    base.Expect();
}

// A storage that records what is copied into it.
struct FakeStorage final : IStorage {
    int refs = 1;
    IStorage* copiedInto = nullptr;
    HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return uint32_t(++refs); }
    uint32_t Release() override { return uint32_t(--refs); }
    HRESULT CreateStream(const OLECHAR*, uint32_t, uint32_t, uint32_t, IStream**) override { return E_NOTIMPL; }
    HRESULT OpenStream(const OLECHAR*, void*, uint32_t, uint32_t, IStream**) override { return E_NOTIMPL; }
    HRESULT CreateStorage(const OLECHAR*, uint32_t, uint32_t, uint32_t, IStorage**) override { return E_NOTIMPL; }
    HRESULT OpenStorage(const OLECHAR*, IStorage*, uint32_t, OLECHAR**, uint32_t, IStorage**) override {
        return E_NOTIMPL;
    }
    HRESULT CopyTo(uint32_t, const IID*, OLECHAR**, IStorage* target) override {
        static_cast<FakeStorage*>(target)->copiedInto = this;
        return S_OK;
    }
    HRESULT MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, uint32_t) override { return E_NOTIMPL; }
    HRESULT Commit(uint32_t) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT EnumElements(uint32_t, void*, uint32_t, IEnumSTATSTG**) override { return E_NOTIMPL; }
    HRESULT DestroyElement(const OLECHAR*) override { return E_NOTIMPL; }
    HRESULT RenameElement(const OLECHAR*, const OLECHAR*) override { return E_NOTIMPL; }
    HRESULT SetElementTimes(const OLECHAR*, const void*, const void*, const void*) override { return E_NOTIMPL; }
    HRESULT SetClass(const Guid&) override { return S_OK; }
    HRESULT SetStateBits(uint32_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, uint32_t) override { return E_NOTIMPL; }
};

TEST_F(Transfer, StorageRenderingsAreReferencedAndCopiedHere) {
    FakeStorage held, callers;
    {
        Ptr<IDataObject> d = NewTransfer();
        ASSERT_TRUE(d);
        const uint16_t embed = uint16_t(cb::RegisterClipboardFormat("Embed Source"));
        FORMATETC f = Fmt(embed, TYMED_ISTORAGE);
        STGMEDIUM m;
        m.tymed = TYMED_ISTORAGE;
        m.pstg = &held;
        ASSERT_EQ(d->SetData(&f, &m, true), S_OK);
        EXPECT_EQ(held.refs, 1) << "the object takes over the caller's reference";

        STGMEDIUM out;
        ASSERT_EQ(d->GetData(&f, &out), S_OK);
        EXPECT_EQ(out.pstg, &held);
        EXPECT_EQ(held.refs, 2);
        ReleaseStgMedium(&out);
        EXPECT_EQ(held.refs, 1);

        STGMEDIUM here;
        here.tymed = TYMED_ISTORAGE;
        here.pstg = &callers;
        FORMATETC asHglobal = Fmt(embed, TYMED_HGLOBAL);
        EXPECT_EQ(d->GetDataHere(&asHglobal, &here), DV_E_FORMATETC);
        FORMATETC any = Fmt(embed, TYMED_HGLOBAL | TYMED_ISTORAGE);
        EXPECT_EQ(d->GetDataHere(&any, &here), S_OK);
        EXPECT_EQ(callers.copiedInto, &held);
        EXPECT_EQ(here.tymed, TYMED_ISTORAGE);
    }
    EXPECT_EQ(held.refs, 0) << "released with the object";
    EXPECT_EQ(callers.refs, 1);
}

TEST_F(Transfer, OnTheOleClipboardFormatsRenderWhenReadAndStayAfterFlush) {
    Baseline base;
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
    {
        Ptr<IDataObject> d = Filled();
        ASSERT_TRUE(d);
        ASSERT_EQ(OleSetClipboard(d.get()), S_OK);
        EXPECT_EQ(OleIsCurrentClipboard(d.get()), S_OK);
        os::window::HWND reader = ClipboardWindow();
        ASSERT_TRUE(cb::OpenClipboard(reader));
        std::vector<uint32_t> listed;
        for (uint32_t f = cb::EnumClipboardFormats(0); f; f = cb::EnumClipboardFormats(f)) listed.push_back(f);
        EXPECT_EQ(listed, (std::vector<uint32_t>{cb::CF_TEXT, cb::CF_BITMAP, cb::CF_METAFILEPICT}));
        EXPECT_TRUE(cb::IsDelayed(cb::CF_TEXT));
        const uint8_t* p = nullptr;
        size_t n = 0;
        ASSERT_TRUE(gm::Read(cb::GetClipboardData(cb::CF_TEXT), &p, &n));
        EXPECT_STREQ(reinterpret_cast<const char*>(p), "page one");
        EXPECT_FALSE(cb::IsDelayed(cb::CF_TEXT));
        cb::CloseClipboard();
        d.reset();
        EXPECT_EQ(Lib().canUnload(), S_FALSE) << "the clipboard holds the object";

        ASSERT_EQ(OleFlushClipboard(), S_OK);
        EXPECT_EQ(Lib().canUnload(), S_OK);
        ASSERT_TRUE(cb::OpenClipboard(reader));
        bm::BitmapObject info;
        ASSERT_TRUE(bm::GetObject(cb::GetClipboardData(cb::CF_BITMAP), &info));
        EXPECT_EQ(info.width, 4);
        EXPECT_EQ(info.height, 2);
        ASSERT_TRUE(gm::Read(cb::GetClipboardData(cb::CF_METAFILEPICT), &p, &n));
        ASSERT_EQ(n, cb::kMetafilePictSize);
        EXPECT_EQ(p[4] | p[5] << 8, 2540);
        const uint8_t* inner = nullptr;
        size_t innerSize = 0;
        uint32_t hmf = uint32_t(p[12] | p[13] << 8 | p[14] << 16 | uint32_t(p[15]) << 24);
        ASSERT_TRUE(gm::Read(hmf, &inner, &innerSize));
        EXPECT_EQ(innerSize, 8u);
        EXPECT_TRUE(cb::EmptyClipboard());
        cb::CloseClipboard();
    }
    OleUninitialize();
    ResetAll();
    cb::ResetAll();
    base.Expect();
}

TEST_F(Transfer, OleClipboardNeedsInitialisationAndAnOpenableClipboard) {
    Ptr<IDataObject> d = NewTransfer();
    ASSERT_TRUE(d);
    EXPECT_EQ(OleSetClipboard(d.get()), CO_E_NOTINITIALIZED);
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
    os::window::HWND other = os::window::CreateWindowEx(0, "listbox", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr);
    ASSERT_TRUE(cb::OpenClipboard(other));
    EXPECT_EQ(OleSetClipboard(d.get()), CLIPBRD_E_CANT_OPEN);
    cb::CloseClipboard();
    ASSERT_EQ(OleSetClipboard(d.get()), S_OK);
    // Another owner taking the clipboard lets our object go.
    ASSERT_TRUE(cb::OpenClipboard(other));
    cb::EmptyClipboard();
    cb::CloseClipboard();
    EXPECT_EQ(OleIsCurrentClipboard(d.get()), S_FALSE);
    os::window::DestroyWindow(other);
    OleUninitialize();
    OleUninitialize();
    EXPECT_EQ(OleInitCount(), 0);
    ResetAll();
    cb::ResetAll();
}

} // namespace
