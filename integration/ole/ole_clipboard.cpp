// A document window's renderings handed to the clipboard inside a transfer object: the
// native document as an embedded storage, its object descriptor and the window's picture.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ole_module.h"
#include "os/bitmap.h"
#include "os/clipboard.h"
#include "os/gmem.h"
#include "os/journal.h"
#include "os/ole.h"
#include "os/storage.h"
#include "os/text.h"
#include "os/window.h"
#include "raster/render/rndr.h"
#include "views/viw/viw.h"
#include "vx/com.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sdf.h"
#include "vx/types.h"

using namespace os::ole;
using os::com::FAILED;
using os::com::HRESULT;
using os::com::Ptr;
using os::com::S_OK;

namespace vxole {
namespace {

constexpr os::com::CLSID kClsidDocument{0xB35B5100, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};
constexpr os::com::CLSID kClsidTransfer{0xB35B5101, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};
constexpr size_t kBlock = 65000;
constexpr int32_t kDescriptorSize = 52;

IDataObject* g_onClipboard = nullptr;   // ours, held with a reference

void Log(const std::string& text) { os::journal::Record("ole", "32893 " + text); }

std::string UserType() {
    char text[256] = {};
    MSG_LoadStringEx(0, MSGID(2335), text, int32_t(sizeof text));
    return text[0] ? text : "Vexilor Document";
}

// The view object of a document window: the active one when it is that window's.
OBJ_Object* DocwinOf(os::window::HWND w) {
    OBJ_Object* active = COM_GetActiveDocwin();
    return active && os::window::HWND(VIW_GetProperty(active, 109)) == w ? active : nullptr;
}

// The native document, written by the core into a temporary file, copied into the stream
// in blocks; -1 on a short write.
int32_t WriteNative(os::window::HWND w, IStream* stream) {
    char name[4096] = {};
    if (SDF_OleWriteFile(VXHANDLE(w), name) != 0 || !name[0]) return -1;
    FILE* f = fopen(name, "rb");
    int32_t rc = f ? 0 : -1;
    std::vector<uint8_t> block(kBlock);
    while (rc == 0) {
        size_t n = fread(block.data(), 1, block.size(), f);
        if (!n) break;
        uint32_t put = 0;
        if (FAILED(stream->Write(block.data(), uint32_t(n), &put)) || put != n) {
            Log("Couldn't write to stream");
            rc = -1;
        }
    }
    if (f) fclose(f);
    unlink(name);
    return rc;
}

// "Embed Source": a compound file on a block with the class, the user type and "CONTENTS".
IStorage* EmbedSource(os::window::HWND w, uint32_t privateFormat) {
    Ptr<ILockBytes> bytes;
    if (FAILED(CreateILockBytesOnHGlobal(0, true, bytes.put()))) return nullptr;
    Ptr<IStorage> st;
    if (FAILED(StgCreateDocfileOnILockBytes(bytes.get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                            st.put())))
        return nullptr;
    st->SetClass(kClsidDocument);
    const std::u16string type = os::text::Utf8ToUtf16(UserType());
    WriteFmtUserTypeStg(st.get(), privateFormat, type.c_str());
    Ptr<IStream> contents;
    if (FAILED(st->CreateStream(u"CONTENTS", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, contents.put())))
        return nullptr;
    if (WriteNative(w, contents.get()) != 0) return nullptr;
    contents.reset();
    if (FAILED(st->Commit(0))) return nullptr;
    return st.Detach();
}

int32_t Himetric(int32_t pixels, int32_t dpi) { return dpi > 0 ? int32_t(int64_t(pixels) * 2540 / dpi) : 0; }

int32_t ScreenDpi() {
    os::bitmap::HDC dc = os::bitmap::GetDC(0);
    int32_t dpi = os::bitmap::GetDeviceCaps(dc, 88 /* LOGPIXELSX */);
    os::bitmap::ReleaseDC(0, dc);
    return dpi > 0 ? dpi : 96;
}

void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

// The object descriptor: 52 bytes, then the full user type and the source-of-copy name.
os::gmem::HGLOBAL Descriptor(os::window::HWND w) {
    os::window::Rect r;
    if (!os::window::GetWindowRect(w, &r)) return 0;
    const std::u16string name = os::text::Utf8ToUtf16(UserType());
    const uint32_t nameBytes = uint32_t((name.size() + 1) * 2);
    std::vector<uint8_t> b(kDescriptorSize + 2 * nameBytes, 0);
    Put32(&b[0], uint32_t(b.size()));
    uint8_t g[16];
    Put32(g, kClsidDocument.data1);
    g[4] = uint8_t(kClsidDocument.data2), g[5] = uint8_t(kClsidDocument.data2 >> 8);
    g[6] = uint8_t(kClsidDocument.data3), g[7] = uint8_t(kClsidDocument.data3 >> 8);
    memcpy(g + 8, kClsidDocument.data4, 8);
    memcpy(&b[4], g, 16);
    Put32(&b[20], DVASPECT_CONTENT);
    const int32_t dpi = ScreenDpi();
    Put32(&b[24], uint32_t(Himetric(r.right - r.left, dpi)));
    Put32(&b[28], uint32_t(Himetric(r.bottom - r.top, dpi)));
    Put32(&b[40], 1); // status
    Put32(&b[44], kDescriptorSize);
    Put32(&b[48], kDescriptorSize + nameBytes);
    for (size_t i = 0; i < name.size(); ++i) {
        b[kDescriptorSize + 2 * i] = uint8_t(name[i]), b[kDescriptorSize + 2 * i + 1] = uint8_t(name[i] >> 8);
        b[kDescriptorSize + nameBytes + 2 * i] = uint8_t(name[i]);
        b[kDescriptorSize + nameBytes + 2 * i + 1] = uint8_t(name[i] >> 8);
    }
    return os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE | os::gmem::GMEM_DDESHARE, b.data(), b.size());
}

// The window's client area drawn as the view draws it; 0 when drawing fails.
os::bitmap::HBITMAP WindowBitmap(os::window::HWND w, OBJ_Object* docwin) {
    os::window::Rect r;
    if (!os::window::GetClientRect(w, &r) || r.right <= 0 || r.bottom <= 0) return 0;
    os::bitmap::HDC screen = os::bitmap::GetDC(0);
    os::bitmap::HBITMAP bmp = os::bitmap::CreateCompatibleBitmap(screen, r.right, r.bottom);
    os::bitmap::HDC mem = os::bitmap::CreateCompatibleDC(screen);
    os::bitmap::ReleaseDC(0, screen);
    if (!bmp || !mem) {
        if (bmp) os::bitmap::DeleteObject(bmp);
        if (mem) os::bitmap::DeleteDC(mem);
        return 0;
    }
    os::Handle old = os::bitmap::SelectObject(mem, bmp);
    const int32_t drawn = RNDR_WinPageDocwinDisplay(VXHANDLE(w), VXHANDLE(mem), docwin, nullptr, 0);
    os::bitmap::SelectObject(mem, old);
    os::bitmap::DeleteDC(mem);
    if (drawn < 0) {
        os::bitmap::DeleteObject(bmp);
        return 0;
    }
    return bmp;
}

void Add(IDataObject* d, uint16_t format, STGMEDIUM& m) {
    FORMATETC f;
    f.cfFormat = format;
    f.tymed = m.tymed;
    if (FAILED(d->SetData(&f, &m, true))) ReleaseStgMedium(&m);
}

} // namespace

void DropClipboardObject() {
    if (!g_onClipboard) return;
    if (OleIsCurrentClipboard(g_onClipboard) == S_OK) OleFlushClipboard();
    g_onClipboard->Release();
    g_onClipboard = nullptr;
}

} // namespace vxole

using namespace vxole;

extern "C" {

int32_t iOLE_IsOleAvailable(void);

VX_EXPORT int32_t iOLE_DocumentToClipboard(VXHANDLE window, int32_t) {
    const auto w = os::window::HWND(window);
    if (!iOLE_IsOleAvailable() || !os::window::IsWindow(w)) return -1;
    Ptr<IDataObject> data;
    if (FAILED(os::com::CoCreateInstance(kClsidTransfer, nullptr, os::com::CLSCTX_INPROC_SERVER, IID_IDataObject,
                                         data.put_void()))) {
        Log("Couldn't create transfer object");
        return -1;
    }
    const uint32_t privateFormat = os::clipboard::RegisterClipboardFormat(UserType());
    // The private format has no rendering of its own: it is not offered.
    if (IStorage* st = EmbedSource(w, privateFormat)) {
        STGMEDIUM m;
        m.tymed = TYMED_ISTORAGE;
        m.pstg = st;
        Add(data.get(), uint16_t(os::clipboard::RegisterClipboardFormat("Embed Source")), m);
    }
    if (os::gmem::HGLOBAL desc = Descriptor(w)) {
        STGMEDIUM m;
        m.tymed = TYMED_HGLOBAL;
        m.handle = desc;
        Add(data.get(), uint16_t(os::clipboard::RegisterClipboardFormat("Object Descriptor")), m);
    }
    OBJ_Object* docwin = DocwinOf(w);
    if (os::bitmap::HBITMAP bmp = docwin ? WindowBitmap(w, docwin) : 0) {
        STGMEDIUM m;
        m.tymed = TYMED_GDI;
        m.handle = bmp;
        Add(data.get(), os::clipboard::CF_BITMAP, m);
    }
    DropClipboardObject();
    if (FAILED(OleSetClipboard(data.get()))) return -1;
    g_onClipboard = data.Detach();
    return 0;
}

} // extern "C"
