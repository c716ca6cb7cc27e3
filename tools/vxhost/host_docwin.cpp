// Showing one document in a stand-alone document window: the file opened through the
// document model and kept in the workspace, its first page read, and the page's raster
// drawn scaled to fit the window's client area by the raster engine, again at every size.
#include "host.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/window.h"
#include "raster/render/pil_paint.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/els.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rsl.h"

namespace vxhost {
namespace {

namespace win = os::window;

constexpr const char* kClass = "Vexilor:Document";
constexpr int32_t kRawLines = 779;

struct Document {
    OBJ_Object* root = nullptr;    // what the workspace holds
    OBJ_Object* store = nullptr;   // the first page's raster, full resolution
    int32_t width = 0, length = 0;
    // The page as shown: 32-bit rows top-down, centred in the client area.
    std::vector<uint32_t> picture;
    int32_t shownW = 0, shownH = 0, clientW = 0, clientH = 0;
};

struct DocwinState {
    std::map<win::HWND, Document> windows;
} g_docwin;

OBJ_Object* FirstPage(OBJ_Object* o) {
    for (int depth = 0; o && depth < 8; ++depth) {
        if (OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_PAGE) return o;
        o = OBJ_GetFirstChildTrace(o, VX_HERE);
    }
    return nullptr;
}

// The first raster layer's store once the page's data are read.
OBJ_Object* PageStore(OBJ_Object* page) {
    if (DOC_LoadAllData(page) != 0) return nullptr;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (OBJ_GetTypeTrace(l, VX_HERE) != OBJ_TYPE_LAYER) continue;
        auto* chain = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_RASTER_DATA));
        if (!chain) continue;
        OBJ_Object* base = RSL_GetBaseRast(chain);
        if (base && OBJ_GetTypeTrace(base, VX_HERE) == OBJ_TYPE_RASTSTORE) return base;
    }
    return nullptr;
}

// The page scaled to fit the client area: the raster engine's scaling (to grey for a
// bilevel page) into raw lines, widened to 32-bit pixels.
bool Render(Document& d, int32_t cw, int32_t ch) {
    d.clientW = cw;
    d.clientH = ch;
    d.picture.clear();
    d.shownW = d.shownH = 0;
    if (cw <= 0 || ch <= 0 || d.width <= 0 || d.length <= 0) return false;
    const double zoom = std::max(double(d.width) / cw, double(d.length) / ch);
    const int32_t w = std::clamp(int32_t(d.width / zoom), 1, cw), h = std::clamp(int32_t(d.length / zoom), 1, ch);
    std::vector<uint8_t> lines(size_t(w) * h * 3 + 64);
    int32_t got = 0;
    int32_t r = PIL_GetRasterTile(d.store, 0, 0, w, h, 1, zoom, kRawLines, int32_t(lines.size()), lines.data(), &got);
    if (r != 0) r = PIL_GetRasterTile(d.store, 0, 0, w, h, 0, zoom, kRawLines, int32_t(lines.size()), lines.data(), &got);
    if (r != 0 || got <= 0) return false;
    const size_t pixels = size_t(w) * h;
    d.picture.resize(pixels);
    if (size_t(got) == pixels * 3) {
        for (size_t i = 0; i < pixels; ++i)
            d.picture[i] = uint32_t(lines[i * 3]) << 16 | uint32_t(lines[i * 3 + 1]) << 8 | lines[i * 3 + 2];
    } else if (size_t(got) == pixels) {
        // Scaled to grey, a bilevel page's values count ink; a grey page's are light.
        const bool ink = RSL_GetBitsPerSample(static_cast<const Rast*>(OBJ_PrivateDataTrace(d.store, VX_HERE))) == 1;
        for (size_t i = 0; i < pixels; ++i) d.picture[i] = uint32_t(ink ? 255 - lines[i] : lines[i]) * 0x010101u;
    } else if (size_t(got) == size_t((w + 7) / 8) * h) {
        const size_t rb = size_t((w + 7) / 8);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                d.picture[size_t(y) * w + x] = (lines[y * rb + x / 8] >> (7 - x % 8) & 1) ? 0 : 0xFFFFFF;
    } else {
        d.picture.clear();
        return false;
    }
    d.shownW = w;
    d.shownH = h;
    return true;
}

void Paint(win::HWND h, Document& d) {
    win::Rect c;
    win::GetClientRect(h, &c);
    if (c.right != d.clientW || c.bottom != d.clientH) Render(d, c.right, c.bottom);
    os::bitmap::HDC dc = os::bitmap::GetDC(h);
    if (!dc) return;
    os::gdi::Rect all{0, 0, c.right, c.bottom};
    os::gdi::FillRect(dc, &all, os::gdi::GetStockObject(os::gdi::GRAY_BRUSH));
    if (!d.picture.empty()) {
        os::bitmap::BitmapInfoHeader info{};
        info.width = d.shownW;
        info.height = -d.shownH;
        info.bitCount = 32;
        const int32_t x = (c.right - d.shownW) / 2, y = (c.bottom - d.shownH) / 2;
        os::gdi::SetDIBitsToDevice(dc, x, y, uint32_t(d.shownW), uint32_t(d.shownH), 0, 0, 0, uint32_t(d.shownH),
                                   d.picture.data(), d.picture.size() * 4, &info, sizeof info, 0);
    }
    os::bitmap::ReleaseDC(h, dc);
}

void Release(Document& d) {
    if (!d.root) return;
    CFG_RemoveDocumentFromWorkspace(d.root, 0);
    OBJ_DestroyObjectTrace(d.root, VX_HERE);
    d.root = nullptr;
    d.store = nullptr;
}

intptr_t DocumentProc(win::HWND h, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto it = g_docwin.windows.find(h);
    switch (message) {
    case win::WM_PAINT:
        if (it != g_docwin.windows.end()) Paint(h, it->second);
        return win::DefWindowProc(h, message, wParam, lParam);
    case win::WM_SIZE:
        win::InvalidateRect(h, nullptr, true);
        return 0;
    case win::WM_CLOSE:
        win::DestroyWindow(h);
        return 0;
    case win::WM_DESTROY:
        if (it != g_docwin.windows.end()) {
            Release(it->second);
            g_docwin.windows.erase(it);
        }
        return 0;
    default:
        return win::DefWindowProc(h, message, wParam, lParam);
    }
}

// The engine's text for a file it did not show: the last error it noted, else its own
// "cannot open" message with the name.
std::string EngineText(const std::string& path) {
    char text[512] = {};
    const int32_t id = MSG_GetLastError(sizeof text, text);
    // A message whose text no loaded language file holds says nothing of the file.
    if (id != 0 && text[0] && strcmp(text, "[string not available]") != 0) return text;
    char pattern[256] = {};
    MSG_LoadStringEx(0, 33944, pattern, sizeof pattern);
    std::string out = pattern;
    const size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, path);
    return out;
}

} // namespace

int DocumentWindowCount() { return int(g_docwin.windows.size()); }

os::Handle ShowDocument(os::Handle frame, const std::string& path, int32_t width, int32_t height,
                        std::string* error, bool* damaged) {
    // The engine's last error is the trace of what it reported while reading the file.
    MSG_SetLastError(0);
    *damaged = false;
    std::error_code ec;
    const std::filesystem::path p(path);
    // A name the engine cannot read as a file is refused before it is asked to open it.
    const bool plain = std::filesystem::is_regular_file(p, ec);
    FLR_FileSpec spec{};
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
    const std::string name = p.filename().string();
    OBJ_Object* storage = nullptr;
    if (plain && folder.size() < sizeof spec.folder && name.size() < sizeof spec.name) {
        memcpy(spec.folder, folder.c_str(), folder.size() + 1);
        memcpy(spec.name, name.c_str(), name.size() + 1);
        storage = FLR_CreateFileStorage(&spec, 0, 0);
    }
    OBJ_Object* root = storage ? DOC_CreateDocumentObj(nullptr, nullptr, storage, 0) : nullptr;
    if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
    Document d;
    d.root = root;
    OBJ_Object* page = root ? FirstPage(root) : nullptr;
    d.store = page ? PageStore(page) : nullptr;
    if (d.store) {
        const Rast* r = static_cast<const Rast*>(OBJ_PrivateDataTrace(d.store, VX_HERE));
        d.width = r ? (r->imageWidth > 0 ? r->imageWidth : r->width) : 0;
        d.length = r ? (r->imageLength > 0 ? r->imageLength : r->length) : 0;
    }
    if (!d.store || d.width <= 0 || d.length <= 0 || CFG_AddToWorkspace(root) != 0) {
        if (root) OBJ_DestroyObjectTrace(root, VX_HERE);
        *error = EngineText(path);
        return 0;
    }
    win::WndClass cls;
    if (!win::GetClassInfo(kClass, &cls)) {
        cls.name = kClass;
        cls.proc = DocumentProc;
        win::RegisterClassEx(cls);
    }
    const win::HWND h = win::CreateWindowEx(0, kClass, name, win::WS_POPUP, 0, 0, width, height, frame, 0, 0, nullptr);
    if (!h) {
        Release(d);
        *error = EngineText(path);
        return 0;
    }
    *damaged = MSG_GetLastError(0, nullptr) != 0;
    g_docwin.windows[h] = std::move(d);
    win::ShowWindow(h, win::SW_SHOW);
    win::InvalidateRect(h, nullptr, true);
    return h;
}

} // namespace vxhost
