// Media, the task allocator, the OLE init count and the OLE clipboard.
#include "os/ole.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os/bitmap.h"
#include "os/clipboard.h"
#include "os/storage.h"

namespace os::ole {
using com::FAILED;
using com::SUCCEEDED;

namespace {

// Puts a data object on the clipboard with delayed rendering, frees storage media, hands out task
// memory and counts initialisations, all over one shared state, g_ole. OleSetClipboard keeps a
// reference to the object and announces its formats without data; when one is wanted, the hidden
// window gets WM_RENDERFORMAT and Render fetches, copies and sets it. OleFlushClipboard renders
// what is still delayed and then lets the object go, as does the OleUninitialize that brings the
// count to zero. OleSetClipboard refuses to work until OleInitialize has been called.
constexpr const char* kClipboardClass = "OleClipboardWindow";

struct OleState {
    int initCount = 0;
    // How many of the coming CoTaskMemAlloc calls are still to return null.
    int failAllocs = 0;
    IDataObject* current = nullptr;   // one reference while it is on the clipboard
    std::vector<FORMATETC> offered;   // what was put on the clipboard for delayed rendering
    window::HWND window = 0;
} g_ole;

// Little-endian whatever the host: bytes 78 56 34 12 give 0x12345678. Widening each byte before
// the shift keeps a high top byte out of an int's sign bit.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A copy of a bitmap through its device-independent rows, so that the clipboard owns
// something the data object does not.
Handle CopyBitmap(Handle source) {
    bitmap::BitmapObject info;
    if (!bitmap::GetObject(source, &info) || info.width <= 0 || info.height <= 0) return 0;
    bitmap::BitmapInfoHeader header{};
    bitmap::RGBQuad colours[256] = {};
    bitmap::HDC dc = bitmap::GetDC(0);
    Handle made = 0;
    // The first call has no row buffer and only fills in the header, whose sizeImage then sizes
    // the buffer for the second.
    if (bitmap::GetDIBits(dc, source, 0, uint32_t(info.height), nullptr, &header, colours, 0) > 0 &&
        header.sizeImage > 0) {
        std::vector<uint8_t> rows(header.sizeImage);
        // A partial copy counts as failure: unless every row arrives, made stays 0, and the device
        // context is still released below.
        if (bitmap::GetDIBits(dc, source, 0, uint32_t(info.height), rows.data(), &header, colours, 0) ==
            info.height)
            made = bitmap::CreateDIBitmap(dc, &header, 4 /* CBM_INIT */, rows.data(), colours, 0);
    }
    bitmap::ReleaseDC(0, dc);
    return made;
}

Handle CopyBlock(Handle block) {
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (!gmem::Read(block, &p, &n)) return 0;
    return gmem::FromBytes(gmem::GMEM_MOVEABLE | gmem::GMEM_DDESHARE, p, n);
}

// The block holds a second handle at byte 12. Copying the bytes alone would leave two pictures
// sharing one inner block, to be freed twice, so the inner block is copied too and its new handle
// written in.
Handle CopyMetafilePict(Handle pict) {
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (!gmem::Read(pict, &p, &n) || n < clipboard::kMetafilePictSize) return 0;
    uint8_t bytes[clipboard::kMetafilePictSize];
    memcpy(bytes, p, sizeof bytes);
    Handle inner = CopyBlock(Get32(bytes + 12));
    if (!inner) return 0;
    Put32(bytes + 12, inner);
    Handle out = gmem::FromBytes(gmem::GMEM_MOVEABLE | gmem::GMEM_DDESHARE, bytes, sizeof bytes);
    // Until the outer block exists nothing else knows the inner copy, so it would leak here.
    if (!out) gmem::GlobalFree(inner);
    return out;
}

// The bytes of a stream from its start, as one block.
Handle StreamBlock(IStream* stream) {
    // The provider may have left the seek position at the end, where a read would yield nothing.
    if (!stream || FAILED(stream->Seek(0, STREAM_SEEK_SET, nullptr))) return 0;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    for (;;) {
        uint32_t got = 0;
        if (FAILED(stream->Read(buf, sizeof buf, &got))) return 0;
        // A successful read of zero bytes marks the end; a short read just goes round again.
        if (!got) break;
        bytes.insert(bytes.end(), buf, buf + got);
    }
    return gmem::FromBytes(gmem::GMEM_MOVEABLE | gmem::GMEM_DDESHARE, bytes.data(), bytes.size());
}

// A storage's whole compound file in one block: copied into a storage of our own on a
// block, which the clipboard then keeps.
Handle StorageBlock(IStorage* storage) {
    if (!storage) return 0;
    Handle block = gmem::GlobalAlloc(gmem::GMEM_MOVEABLE | gmem::GMEM_DDESHARE, 0);
    if (!block) return 0;
    bool ok = false;
    {
        // This scope ends before the block is freed or returned, so neither pointer still works on
        // it by then.
        com::Ptr<ILockBytes> bytes;
        com::Ptr<IStorage> copy;
        // Passing false keeps the block alive when the lock bytes are released; it stays this
        // function's to free or hand over.
        if (SUCCEEDED(CreateILockBytesOnHGlobal(block, false, bytes.put())) &&
            SUCCEEDED(StgCreateDocfileOnILockBytes(bytes.get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                                   copy.put())))
            ok = SUCCEEDED(storage->CopyTo(0, nullptr, nullptr, copy.get())) && SUCCEEDED(copy->Commit(0));
    }
    if (!ok) {
        gmem::GlobalFree(block);
        return 0;
    }
    return block;
}

// What the clipboard keeps for a medium: its own copy, since the medium is released after.
Handle ClipboardData(const STGMEDIUM& m) {
    switch (m.tymed) {
    case TYMED_HGLOBAL: return CopyBlock(m.handle);
    case TYMED_GDI: return CopyBitmap(m.handle);
    case TYMED_MFPICT: return CopyMetafilePict(m.handle);
    case TYMED_ISTREAM: return StreamBlock(m.pstm);
    case TYMED_ISTORAGE: return StorageBlock(m.pstg);
    default: return 0;
    }
}

// Asks the object for one offered format and sets it; the clipboard is open.
void Render(uint32_t format) {
    if (!g_ole.current) return;
    for (const FORMATETC& f : g_ole.offered) {
        if (f.cfFormat != format) continue;
        // GetData takes a pointer to a changeable format, so it gets a copy and the offered entry
        // stays as it was.
        FORMATETC want = f;
        STGMEDIUM m;
        // One format may be offered on several media, so a failure moves on to the next entry with
        // the same cfFormat, as does a medium that cannot be copied.
        if (FAILED(g_ole.current->GetData(&want, &m))) continue;
        Handle data = ClipboardData(m);
        ReleaseStgMedium(&m);
        if (data) {
            clipboard::SetClipboardData(format, data);
            return;
        }
    }
}

// The pointer is cleared before Release because the object's last release can run code that comes
// back here; it then finds nothing left to release.
void Forget() {
    g_ole.offered.clear();
    if (IDataObject* d = g_ole.current) {
        g_ole.current = nullptr;
        d->Release();
    }
}

intptr_t ClipboardProc(window::HWND w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    switch (msg) {
    case clipboard::WM_RENDERFORMAT: Render(uint32_t(wp)); return 0;
    case clipboard::WM_DESTROYCLIPBOARD: Forget(); return 0;
    default: return window::DefWindowProc(w, msg, wp, lp);
    }
}

// Makes the window on first use and again if it has been destroyed; the class is registered only
// when it is not yet known. Returns 0 if creation fails.
window::HWND EnsureWindow() {
    if (g_ole.window && window::IsWindow(g_ole.window)) return g_ole.window;
    window::WndClass cls;
    if (!window::GetClassInfo(kClipboardClass, &cls)) window::RegisterClass(kClipboardClass, ClipboardProc);
    g_ole.window = window::CreateWindowEx(0, kClipboardClass, "", window::WS_POPUP, 0, 0, 0, 0, 0, 0, 0, nullptr);
    return g_ole.window;
}

} // namespace

void ReleaseStgMedium(STGMEDIUM* m) {
    if (!m) return;
    IUnknown* owner = m->pUnkForRelease;
    switch (m->tymed) {
    // A stream or storage carries a reference of its own, released in every case.
    case TYMED_ISTREAM: if (m->pstm) m->pstm->Release(); break;
    case TYMED_ISTORAGE: if (m->pstg) m->pstg->Release(); break;
    default:
        // With pUnkForRelease set, handles and file names are left alone here; freeing them as
        // well would free them twice.
        if (owner) break;   // the owner frees the rest itself
        switch (m->tymed) {
        case TYMED_HGLOBAL: case TYMED_ENHMF: gmem::GlobalFree(m->handle); break;
        case TYMED_GDI: bitmap::DeleteObject(m->handle); break;
        case TYMED_MFPICT: {
            const uint8_t* p = nullptr;
            size_t n = 0;
            // The inner handle has to be read and freed before the block that stores it goes.
            if (gmem::Read(m->handle, &p, &n) && n >= clipboard::kMetafilePictSize)
                if (Handle inner = Get32(p + 12)) gmem::GlobalFree(inner);
            gmem::GlobalFree(m->handle);
            break;
        }
        case TYMED_FILE: CoTaskMemFree(m->lpszFileName); break;
        default: break;
        }
    }
    if (owner) owner->Release();
    *m = STGMEDIUM{};
}

void* CoTaskMemAlloc(size_t bytes) {
    // Each refusal uses up one count: after FailTaskAllocations(2) two calls return null and the
    // third allocates.
    if (g_ole.failAllocs > 0) {
        --g_ole.failAllocs;
        return nullptr;
    }
    // malloc(0) may return null, which callers would take for lack of memory.
    return malloc(bytes ? bytes : 1);
}

void CoTaskMemFree(void* block) { free(block); }

void FailTaskAllocations(int count) { g_ole.failAllocs = count; }

HRESULT StringFromCLSID(const Guid& g, OLECHAR** out) {
    if (!out) return com::E_INVALIDARG;
    *out = nullptr;
    char text[40];
    snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.data1),
             unsigned(g.data2), unsigned(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
             g.data4[5], g.data4[6], g.data4[7]);
    // Two braces, 32 hex digits and four dashes make 38 characters; the 39th is the terminating
    // zero, which the loop copies too. The caller frees the string with CoTaskMemFree.
    auto* w = static_cast<OLECHAR*>(CoTaskMemAlloc(sizeof(OLECHAR) * 39));
    if (!w) return com::E_OUTOFMEMORY;
    for (int i = 0; i < 39; ++i) w[i] = OLECHAR(text[i]);
    *out = w;
    return com::S_OK;
}

HRESULT OleInitialize(void*) {
    com::AssertThread();
    // The first call gives S_OK and nested ones S_FALSE, but both raise the count and need a
    // matching OleUninitialize.
    return g_ole.initCount++ == 0 ? com::S_OK : com::S_FALSE;
}

void OleUninitialize() {
    // Surplus calls are ignored, so the count cannot go below zero.
    if (g_ole.initCount <= 0) return;
    if (--g_ole.initCount == 0) OleFlushClipboard();
}

int OleInitCount() { return g_ole.initCount; }

// A null object just empties the clipboard and lets go of the object held before.
HRESULT OleSetClipboard(IDataObject* data) {
    if (g_ole.initCount <= 0) return CO_E_NOTINITIALIZED;
    window::HWND w = EnsureWindow();
    if (!w || !clipboard::OpenClipboard(w)) return CLIPBRD_E_CANT_OPEN;
    // Emptying tells the previous owner, which may be our window letting go of its object.
    if (!clipboard::EmptyClipboard()) {
        clipboard::CloseClipboard();
        return CLIPBRD_E_CANT_SET;
    }
    // Does nothing if emptying already reached our window; otherwise it drops an object left from
    // before, so that its formats do not mix with the new ones.
    Forget();
    HRESULT hr = com::S_OK;
    if (data) {
        com::Ptr<IEnumFORMATETC> formats;
        hr = data->EnumFormatEtc(DATADIR_GET, formats.put());
        if (SUCCEEDED(hr) && formats) {
            data->AddRef();
            g_ole.current = data;
            FORMATETC f;
            uint32_t got = 0;
            while (formats->Next(1, &f, &got) == com::S_OK && got == 1) {
                bool seen = false;
                for (const FORMATETC& o : g_ole.offered) seen = seen || o.cfFormat == f.cfFormat;
                // Every entry is remembered, repeats included, so that Render can try each medium,
                // but a format is announced once. The zero handle is what makes it delayed.
                g_ole.offered.push_back(f);
                if (!seen) clipboard::SetClipboardData(f.cfFormat, 0);
            }
            hr = com::S_OK;
        } else if (SUCCEEDED(hr)) {
            hr = com::E_FAIL;
        }
    }
    // An earlier error is kept; a failed close is reported only when all else went well.
    if (!clipboard::CloseClipboard() && SUCCEEDED(hr)) hr = CLIPBRD_E_CANT_CLOSE;
    return hr;
}

HRESULT OleFlushClipboard() {
    if (!g_ole.current) return com::S_OK;
    window::HWND w = EnsureWindow();
    if (!clipboard::OpenClipboard(w)) return CLIPBRD_E_CANT_OPEN;
    std::vector<uint32_t> formats;
    for (const FORMATETC& f : g_ole.offered) {
        bool seen = false;
        for (uint32_t o : formats) seen = seen || o == f.cfFormat;
        if (!seen) formats.push_back(f.cfFormat);
    }
    // Formats already rendered on request are no longer delayed and are not fetched again.
    for (uint32_t f : formats)
        if (clipboard::IsDelayed(f)) Render(f);
    // What could not be rendered is withdrawn before the object goes, since nobody could supply it
    // afterwards.
    clipboard::DropDelayed();
    Forget();
    clipboard::CloseClipboard();
    return com::S_OK;
}

HRESULT OleIsCurrentClipboard(IDataObject* data) {
    return data && data == g_ole.current ? com::S_OK : com::S_FALSE;
}

HRESULT OleGetClipboard(IDataObject** out) {
    // On success the caller owns the reference added below; with no object held the result is null
    // and E_FAIL.
    if (!out) return com::E_POINTER;
    *out = g_ole.current;
    if (!*out) return com::E_FAIL;
    (*out)->AddRef();
    return com::S_OK;
}

window::HWND ClipboardWindow() { return g_ole.window; }

void ResetAll() {
    // The object is let go without rendering its delayed formats, unlike in OleFlushClipboard.
    Forget();
    ResetDragDrop();
    ResetRunningObjects();
    if (g_ole.window && window::IsWindow(g_ole.window)) window::DestroyWindow(g_ole.window);
    g_ole.window = 0;
    g_ole.initCount = 0;
    g_ole.failAllocs = 0;
}

} // namespace os::ole
