// A document window's renderings and their way onto the clipboard and into a drag: the
// window's picture as a bitmap and a metafile picture, the native document as an embedded
// storage, and its object descriptor.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ole_document.h"
#include "ole_module.h"
#include "os/bitmap.h"
#include "os/clipboard.h"
#include "os/gmem.h"
#include "os/journal.h"
#include "os/metafile.h"
#include "os/ole.h"
#include "os/storage.h"
#include "os/text.h"
#include "os/window.h"
#include "vx/rndr.h"
#include "vx/viw.h"
#include "vx/com.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/sel_os.h"
#include "os/gdi.h"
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
constexpr size_t kBlock = 65000;
constexpr int32_t kDescriptorSize = 52;

IDataObject* g_onClipboard = nullptr;   // ours, held with a reference

void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

int32_t Caps(int index) {
    os::bitmap::HDC dc = os::bitmap::GetDC(0);
    const int32_t v = os::bitmap::GetDeviceCaps(dc, index);
    os::bitmap::ReleaseDC(0, dc);
    return v;
}

void Add(IDataObject* d, uint16_t format, STGMEDIUM& m) {
    FORMATETC f;
    f.cfFormat = format;
    f.tymed = m.tymed;
    if (FAILED(d->SetData(&f, &m, true))) ReleaseStgMedium(&m);
}

// A metafile picture block for an enhanced metafile: its records as a Windows metafile in
// MM_ANISOTROPIC, with the picture's suggested size.
os::Handle PictOf(os::metafile::HENHMETAFILE emf, int32_t xExt, int32_t yExt) {
    const uint32_t size = os::metafile::GetWinMetaFileBits(emf, 0, nullptr, os::clipboard::MM_ANISOTROPIC, 0);
    std::vector<uint8_t> bits(size);
    const bool ok = size && os::metafile::GetWinMetaFileBits(emf, size, bits.data(), os::clipboard::MM_ANISOTROPIC, 0) == size;
    os::metafile::DeleteEnhMetaFile(emf);
    if (!ok) return 0;
    // The bits must make a metafile before they are offered.
    const os::metafile::HMETAFILE check = os::metafile::SetMetaFileBitsEx(size, bits.data());
    if (!check) return 0;
    os::metafile::DeleteMetaFile(check);
    os::clipboard::MetafilePict pict;
    pict.xExt = xExt, pict.yExt = yExt;
    pict.hMF = os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE | os::gmem::GMEM_DDESHARE, bits.data(), bits.size());
    if (!pict.hMF) return 0;
    uint8_t block[os::clipboard::kMetafilePictSize];
    os::clipboard::WriteMetafilePict(pict, block);
    os::Handle h = os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE | os::gmem::GMEM_DDESHARE, block, sizeof block);
    if (!h) os::gmem::GlobalFree(pict.hMF);
    return h;
}

} // namespace

void Log(const std::string& text) { os::journal::Record("ole", "32893 " + text); }

std::string UserType() {
    char text[256] = {};
    MSG_LoadStringEx(0, MSGID(2335), text, int32_t(sizeof text));
    return text[0] ? text : "Vexilor Document";
}

int32_t Himetric(int32_t pixels, int32_t dpi) { return dpi > 0 ? int32_t(int64_t(pixels) * 2540 / dpi) : 0; }

int32_t ScreenDpi() {
    const int32_t dpi = Caps(88 /* LOGPIXELSX */);
    return dpi > 0 ? dpi : 96;
}

OBJ_Object* DocwinOf(os::window::HWND w) {
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = VXHANDLE(w);
    return COM_GetDocWinObject(&gui);
}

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

os::Handle Descriptor(os::window::HWND w) {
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

os::Handle WindowBitmap(os::window::HWND w) {
    OBJ_Object* docwin = DocwinOf(w);
    os::window::Rect r;
    if (!docwin || !os::window::GetClientRect(w, &r) || r.right <= 0 || r.bottom <= 0) return 0;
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

os::Handle WindowMetafilePict(os::window::HWND w) {
    OBJ_Object* docwin = DocwinOf(w);
    os::window::Rect r;
    if (!docwin || !os::window::GetClientRect(w, &r) || r.right <= 0 || r.bottom <= 0) return 0;
    // The frame in 0.01 mm from the screen's millimetres per pixel.
    const int32_t mmX = Caps(4 /* HORZSIZE */), mmY = Caps(6 /* VERTSIZE */);
    const int32_t resX = Caps(8 /* HORZRES */), resY = Caps(10 /* VERTRES */);
    if (mmX <= 0 || mmY <= 0 || resX <= 0 || resY <= 0) return 0;
    const os::gdi::Rect frame{0, 0, int32_t(int64_t(r.right) * mmX * 100 / resX),
                              int32_t(int64_t(r.bottom) * mmY * 100 / resY)};
    static const char kDescription[] = "VEXILOR\0ENHANCED METAFILE\0";
    os::bitmap::HDC dc = os::metafile::CreateEnhMetaFileA(0, nullptr, &frame, kDescription);
    if (!dc) return 0;
    const int32_t drawn = RNDR_WinPageMetafile(VXHANDLE(w), VXHANDLE(dc), docwin, nullptr);
    os::metafile::HENHMETAFILE emf = os::metafile::CloseEnhMetaFile(dc);
    if (!emf) return 0;
    if (drawn < 0) {
        os::metafile::DeleteEnhMetaFile(emf);
        return 0;
    }
    const int32_t dpi = ScreenDpi();
    return PictOf(emf, Himetric(r.right, dpi), Himetric(r.bottom, dpi));
}

void DropClipboardObject() {
    if (!g_onClipboard) return;
    if (OleIsCurrentClipboard(g_onClipboard) == S_OK) OleFlushClipboard();
    g_onClipboard->Release();
    g_onClipboard = nullptr;
}

// A new transfer object holding the document's renderings, in the clipboard's order.
IDataObject* TransferOf(DocumentObject* doc) {
    static constexpr os::com::CLSID kClsidTransfer{0xB35B5101, 0x2901, 0x101B,
                                                    {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};
    Ptr<IDataObject> data;
    if (FAILED(os::com::CoCreateInstance(kClsidTransfer, nullptr, os::com::CLSCTX_INPROC_SERVER, IID_IDataObject,
                                         data.put_void()))) {
        Log("Couldn't create transfer object");
        return nullptr;
    }
    const os::window::HWND w = doc->window;
    if (!doc->transferOnly) {
        // The private format has no rendering of its own: it is not offered.
        if (IStorage* st = EmbedSource(w, doc->cfPrivate)) {
            STGMEDIUM m;
            m.tymed = TYMED_ISTORAGE;
            m.pstg = st;
            Add(data.get(), uint16_t(doc->cfEmbed), m);
        }
        if (os::Handle desc = Descriptor(w)) {
            STGMEDIUM m;
            m.tymed = TYMED_HGLOBAL;
            m.handle = desc;
            Add(data.get(), uint16_t(doc->cfDescriptor), m);
        }
    }
    if (os::Handle bmp = doc->transferOnly ? FullBitmap(w) : WindowBitmap(w)) {
        STGMEDIUM m;
        m.tymed = TYMED_GDI;
        m.handle = bmp;
        Add(data.get(), os::clipboard::CF_BITMAP, m);
    }
    if (os::Handle pict = doc->transferOnly ? FullMetafilePict(w) : WindowMetafilePict(w)) {
        STGMEDIUM m;
        m.tymed = TYMED_MFPICT;
        m.handle = pict;
        Add(data.get(), os::clipboard::CF_METAFILEPICT, m);
    }
    return data.Detach();
}

namespace {

int32_t ToClipboard(os::window::HWND w, bool transferOnly) {
    DocumentObject* doc = transferOnly ? nullptr : DocumentOf(w);
    const bool temporary = !doc;
    if (temporary && !(doc = MakeDocument(w, transferOnly))) return -1;
    IDataObject* data = TransferOf(doc);
    if (temporary) DestroyDocument(doc);
    if (!data) return -1;
    DropClipboardObject();
    if (FAILED(OleSetClipboard(data))) {
        data->Release();
        return -1;
    }
    g_onClipboard = data;
    return 0;
}

// Drag source: Escape cancels, the left button's release drops.
class DropSource final : public os::com::SingleInterface<DropSource, IDropSource, IID_IDropSource> {
public:
    HRESULT QueryContinueDrag(bool escape, uint32_t keys) override {
        if (escape) return DRAGDROP_S_CANCEL;
        return (keys & os::window::MK_LBUTTON) ? S_OK : HRESULT(DRAGDROP_S_DROP);
    }
    HRESULT GiveFeedback(uint32_t) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    friend SingleInterface;  // its last Release deletes it
    ~DropSource() = default;
};

} // namespace
} // namespace vxole

using namespace vxole;

extern "C" {

int32_t iOLE_IsOleAvailable(void);

VX_EXPORT int32_t iOLE_DocumentToClipboard(VXHANDLE window, int32_t) {
    const auto w = os::window::HWND(window);
    if (!iOLE_IsOleAvailable() || !os::window::IsWindow(w)) return -1;
    return ToClipboard(w, false);
}

VX_EXPORT int32_t iOLE_VADDocumentToClipboard(VXHANDLE window, int32_t) {
    if (!iOLE_IsOleAvailable()) return -1;
    auto w = os::window::HWND(window);
    if (!os::window::IsWindow(w)) {
        OBJ_Object* active = COM_GetActiveDocwin();
        w = active ? os::window::HWND(VIW_GetProperty(active, 109)) : 0;
    }
    if (!os::window::IsWindow(w)) return -1;
    return ToClipboard(w, true);
}

VX_EXPORT int32_t iOLE_InitiateDrag(VXHANDLE window) {
    const auto w = os::window::HWND(window);
    if (!iOLE_IsOleAvailable() || !os::window::IsWindow(w)) return -1;
    DocumentObject* doc = DocumentOf(w);
    const bool temporary = !doc;
    if (temporary && !(doc = MakeDocument(w))) return -1;
    IDataObject* data = TransferOf(doc);
    if (temporary) DestroyDocument(doc);
    if (!data) return -1;
    auto* source = new DropSource;
    uint32_t effect = DROPEFFECT_NONE;
    const HRESULT hr = DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    char line[64];
    snprintf(line, sizeof line, "drag %08x effect %u", unsigned(hr), unsigned(effect));
    os::journal::Record("ole", line);
    source->Release();
    data->Release();
    return 0;
}

} // extern "C"

namespace vxole {
namespace {

// The active page drawn whole at its raster's resolution: the view's record and the
// layers' maps are fitted to the output size for the drawing and put back after it.
class FittedPage {
public:
    explicit FittedPage(os::window::HWND w) : window_(w) {
        docwin_ = DocwinOf(w);
        page_ = docwin_ ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin_, ISL_WINPROP_PAGE)) : nullptr;
        dsp_ = page_ ? reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_DISPLAY_PARAMS)) : nullptr;
        if (!dsp_) return;
        MPL_Rect ext{0, 0, 0, 0};
        DOC_Get(page_, DOC_GET_EXTENT, 0, VXLPARAM(&ext));
        const int32_t dpi = Resolution();
        const int64_t w64 = (int64_t(ext.x2) - ext.x1 + 1) * dpi / 1200, h64 = (int64_t(ext.y2) - ext.y1 + 1) * dpi / 1200;
        // A bitmap of more than 2^28 pixels is refused rather than attempted.
        if (w64 <= 0 || h64 <= 0 || w64 * h64 > (int64_t(1) << 28)) return;
        width_ = int32_t(w64), height_ = int32_t(h64);
        saved_ = *dsp_;
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page_, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
            if (auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin_, l, DOC_VIEW_MAP))) maps_.push_back({map, *map});
        MPL_Rect out{0, width_ - 1, 0, height_ - 1};
        double scale = 0;
        if (MPL_CalcScale(&ext, &out, dsp_->rotation | dsp_->mirror, dsp_->aspect, &scale) != 0 || scale <= 0) {
            width_ = height_ = 0;
            return;
        }
        dsp_->scale = scale;
        dsp_->displayWidth = width_, dsp_->displayHeight = height_;
        memcpy(dsp_->displayRect, &out, sizeof dsp_->displayRect);
        // The whole output is the update area (display words 4 to 7: left, top, right, bottom).
        dsp_->more[4] = 0, dsp_->more[5] = 0, dsp_->more[6] = width_ - 1, dsp_->more[7] = height_ - 1;
        // Centred on the output; the page's own corner then put on the output's, the same
        // move for every layer.
        int32_t dx = 0, dy = 0;
        bool first = true;
        for (auto& m : maps_) {
            MPL_SetMapExact(scale, dsp_->aspect, dsp_->rotation, dsp_->mirror, m.map, 4096);
            MPL_CenterImage(width_, height_, 5, m.map);
            if (first) {
                MPL_Rect at{};
                MPL_PAGEtoDISP(&ext, &at, m.map);
                dx = std::min(at.x1, at.x2), dy = std::min(at.y1, at.y2);
                first = false;
            }
            MPL_MoveDISPloc(dx, dy, m.map);
        }
        fitted_ = true;
    }
    ~FittedPage() {
        if (!fitted_) return;
        *dsp_ = saved_;
        for (auto& m : maps_) *m.map = m.saved;
        CSU_ViewRefresh(docwin_, page_);
    }
    bool ok() const { return fitted_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    OBJ_Object* docwin() const { return docwin_; }
    OBJ_Object* page() const { return page_; }
    int32_t dpi() const { return Resolution(); }

private:
    // The x resolution of the page's raster layer; 200 without one.
    int32_t Resolution() const {
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page_, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
            const auto kind = int32_t(ISL_GetProperty(l, DOC_PROP_LAYER_KIND));
            if (kind != 1 && kind != 10) continue;
            const Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_RASTER_HEADER)));
            if (!h) continue;
            return h->xres >= 1 && h->xres < 100000 ? int32_t(h->xres) : 200;
        }
        return 200;
    }
    struct SavedMap {
        MPL_Map* map;
        MPL_Map saved;
    };
    [[maybe_unused]] os::window::HWND window_;
    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    SEL_DSP* dsp_ = nullptr;
    SEL_DSP saved_{};
    std::vector<SavedMap> maps_;
    int32_t width_ = 0, height_ = 0;
    bool fitted_ = false;
};

} // namespace

os::Handle FullBitmap(os::window::HWND w) {
    FittedPage fit(w);
    if (!fit.ok()) return 0;
    os::bitmap::HDC screen = os::bitmap::GetDC(0);
    os::bitmap::HBITMAP bmp = os::bitmap::CreateCompatibleBitmap(screen, fit.width(), fit.height());
    os::bitmap::HDC mem = os::bitmap::CreateCompatibleDC(screen);
    os::bitmap::ReleaseDC(0, screen);
    if (!bmp || !mem) {
        if (bmp) os::bitmap::DeleteObject(bmp);
        if (mem) os::bitmap::DeleteDC(mem);
        return 0;
    }
    os::Handle old = os::bitmap::SelectObject(mem, bmp);
    // Drawn straight into the bitmap: the window's display path goes through the window's
    // own back buffer, which is only as large as the window.
    const int32_t drawn = RNDR_WinPageMetafile(VXHANDLE(w), VXHANDLE(mem), fit.docwin(), fit.page());
    os::bitmap::SelectObject(mem, old);
    os::bitmap::DeleteDC(mem);
    if (drawn < 0) {
        os::bitmap::DeleteObject(bmp);
        return 0;
    }
    return bmp;
}

os::Handle FullMetafilePict(os::window::HWND w) {
    FittedPage fit(w);
    if (!fit.ok()) return 0;
    // The frame in 0.01 mm at the raster's resolution.
    const int32_t dpi = fit.dpi();
    const os::gdi::Rect frame{0, 0, int32_t(int64_t(fit.width()) * 2540 / dpi), int32_t(int64_t(fit.height()) * 2540 / dpi)};
    static const char kDescription[] = "VEXILOR\0ENHANCED METAFILE\0";
    os::bitmap::HDC dc = os::metafile::CreateEnhMetaFileA(0, nullptr, &frame, kDescription);
    if (!dc) return 0;
    os::gdi::SetMapMode(dc, os::clipboard::MM_ANISOTROPIC);
    os::gdi::SetWindowExtEx(dc, fit.width(), fit.height(), nullptr);
    const int32_t drawn = RNDR_WinPageMetafile(VXHANDLE(w), VXHANDLE(dc), fit.docwin(), fit.page());
    os::metafile::HENHMETAFILE emf = os::metafile::CloseEnhMetaFile(dc);
    if (!emf) return 0;
    if (drawn < 0) {
        os::metafile::DeleteEnhMetaFile(emf);
        return 0;
    }
    return PictOf(emf, frame.right, frame.bottom);
}

} // namespace vxole
