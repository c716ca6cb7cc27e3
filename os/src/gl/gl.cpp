// Pixel formats and contexts: the formats offered, the format each device context took and
// the contexts made, in one record.
#include "os/gl.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <vector>

#include "../gdi/gdi_state.h"

namespace os::gl {

namespace {

struct Context {
    HDC dc;
    int format;
    void* mesa = nullptr;  // Mesa's context, for the off-screen format
};

struct GlState {
    std::vector<PixelFormatDescriptor> offered;
    std::map<uint64_t, int> formats;  // by FormatKey
    std::map<HGLRC, Context> contexts;
    HGLRC next = 1;
    HGLRC current = 0;
    int mesaFormat = 0;  // the off-screen format's number once offered
} g_state;

bool Offered(int format) { return format >= 1 && size_t(format) <= g_state.offered.size(); }

// A window's contexts share the window's format, as every GetDC of it gives a new one; a
// memory or screen context has its own.
uint64_t FormatKey(HDC dc) {
    os::bitmap::detail::DcRef ref;
    if (os::bitmap::detail::DcInfo(dc, &ref) && ref.screen && ref.window) return uint64_t(1) << 32 | ref.window;
    return dc;
}

// Mesa's off-screen library, loaded at run time: a system without it offers no such format.
// The constants are its header's (OSMESA_BGRA, OSMESA_ROW_LENGTH, OSMESA_Y_UP, GL's
// GL_UNSIGNED_BYTE).
struct Mesa {
    using Create = void* (*)(uint32_t format, int32_t depth, int32_t stencil, int32_t accum, void* share);
    using Destroy = void (*)(void* context);
    using Make = uint8_t (*)(void* context, void* buffer, uint32_t type, int32_t width, int32_t height);
    using Store = void (*)(int32_t name, int32_t value);
    using Proc = void* (*)(const char* name);
    bool tried = false;
    void* library = nullptr;
    Create create = nullptr;
    Destroy destroy = nullptr;
    Make make = nullptr;
    Store store = nullptr;
    Proc proc = nullptr;
} g_mesa;

constexpr uint32_t kBgra = 0x1, kUnsignedByte = 0x1401;
constexpr int32_t kRowLength = 0x10, kYUp = 0x11;

bool LoadMesa() {
    if (g_mesa.tried) return g_mesa.library != nullptr;
    g_mesa.tried = true;
    for (const char* name : {"libOSMesa.so.8", "libOSMesa.so.6", "libOSMesa.so"})
        if ((g_mesa.library = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    if (!g_mesa.library) return false;
    g_mesa.create = reinterpret_cast<Mesa::Create>(dlsym(g_mesa.library, "OSMesaCreateContextExt"));
    g_mesa.destroy = reinterpret_cast<Mesa::Destroy>(dlsym(g_mesa.library, "OSMesaDestroyContext"));
    g_mesa.make = reinterpret_cast<Mesa::Make>(dlsym(g_mesa.library, "OSMesaMakeCurrent"));
    g_mesa.store = reinterpret_cast<Mesa::Store>(dlsym(g_mesa.library, "OSMesaPixelStore"));
    g_mesa.proc = reinterpret_cast<Mesa::Proc>(dlsym(g_mesa.library, "OSMesaGetProcAddress"));
    if (!g_mesa.create || !g_mesa.destroy || !g_mesa.make || !g_mesa.store || !g_mesa.proc) {
        dlclose(g_mesa.library);
        g_mesa.library = nullptr;
    }
    return g_mesa.library != nullptr;
}

// The device context's pixels bound to a Mesa context: 32-bit top-down rows only.
bool BindMesa(void* context, HDC dc) {
    os::gdi::internal::Target t;
    if (!os::gdi::internal::GetTarget(dc, &t, true) || !t.s.pixels || t.s.bits != 32 || t.s.width <= 0 ||
        t.s.height <= 0 || t.s.rowBytes % 4)
        return false;
    if (!g_mesa.make(context, t.s.pixels, kUnsignedByte, t.s.width, t.s.height)) return false;
    t.s.Mark(0, t.s.height);   // drawn in place by GL, anywhere on it
    // The surface's rows are top-down: Y_UP off makes the buffer's first row GL's top one,
    // so GL's origin is the window's bottom-left corner, as on a window of the platform.
    g_mesa.store(kRowLength, int32_t(t.s.rowBytes / 4));
    g_mesa.store(kYUp, 0);
    return true;
}

// GL drew on the context's pixels while it was current, anywhere on them.
void MarkDrawn(HGLRC context) {
    auto it = g_state.contexts.find(context);
    os::gdi::internal::Target t;
    if (it != g_state.contexts.end() && it->second.mesa && os::gdi::internal::GetTarget(it->second.dc, &t, false))
        t.s.Mark(0, t.s.height);
}

void DropMesa(Context& c) {
    if (c.mesa) g_mesa.destroy(c.mesa);
    c.mesa = nullptr;
}

} // namespace

int ChoosePixelFormat(HDC dc, const PixelFormatDescriptor* request) {
    if (!dc || !request) return 0;
    const uint32_t needed = request->flags & (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL);
    int fallback = 0;
    for (size_t i = 0; i < g_state.offered.size(); ++i) {
        const PixelFormatDescriptor& f = g_state.offered[i];
        if ((f.flags & needed) != needed) continue;
        if (!fallback) fallback = int(i + 1);
        if (f.pixelType == request->pixelType && f.colorBits >= request->colorBits && f.depthBits >= request->depthBits)
            return int(i + 1);
    }
    return fallback;
}

int DescribePixelFormat(HDC, int format, uint32_t bytes, PixelFormatDescriptor* out) {
    if (!Offered(format)) return 0;
    if (out) std::memcpy(out, &g_state.offered[size_t(format - 1)], bytes < sizeof *out ? bytes : sizeof *out);
    return int(g_state.offered.size());
}

bool SetPixelFormat(HDC dc, int format, const PixelFormatDescriptor*) {
    if (!dc || !Offered(format)) return false;
    const uint64_t key = FormatKey(dc);
    auto it = g_state.formats.find(key);
    if (it != g_state.formats.end()) return it->second == format;
    g_state.formats[key] = format;
    return true;
}

int GetPixelFormat(HDC dc) {
    auto it = g_state.formats.find(FormatKey(dc));
    return it == g_state.formats.end() ? 0 : it->second;
}

HGLRC CreateContext(HDC dc) {
    const int format = GetPixelFormat(dc);
    if (!format) return 0;
    Context c{dc, format};
    if (format == g_state.mesaFormat) {
        c.mesa = g_mesa.create(kBgra, 16, 0, 0, nullptr);
        if (!c.mesa) return 0;
    }
    const HGLRC id = g_state.next++;
    g_state.contexts[id] = c;
    return id;
}

bool MakeCurrent(HDC dc, HGLRC context) {
    MarkDrawn(g_state.current);
    if (!context) {
        if (g_mesa.library) g_mesa.make(nullptr, nullptr, 0, 0, 0);
        g_state.current = 0;
        return true;
    }
    auto it = g_state.contexts.find(context);
    // A context draws into device contexts of its own format only.
    if (it == g_state.contexts.end() || GetPixelFormat(dc) != it->second.format) return false;
    // The pixels move with a size or depth change: bound again each time.
    if (it->second.mesa && !BindMesa(it->second.mesa, dc)) return false;
    it->second.dc = dc;
    g_state.current = context;
    return true;
}

HGLRC CurrentContext() { return g_state.current; }

bool DeleteContext(HGLRC context) {
    auto it = g_state.contexts.find(context);
    if (it == g_state.contexts.end()) return false;
    if (g_state.current == context) {
        MarkDrawn(context);
        if (it->second.mesa) g_mesa.make(nullptr, nullptr, 0, 0, 0);
        g_state.current = 0;
    }
    DropMesa(it->second);
    g_state.contexts.erase(it);
    return true;
}

bool OffscreenRenderingAvailable() { return LoadMesa(); }

bool UseOffscreenRendering(bool on) {
    if (on == (g_state.mesaFormat != 0)) return true;
    if (!on) {
        // The format stays numbered (device contexts keep it); it is no longer chosen.
        g_state.offered[size_t(g_state.mesaFormat - 1)].flags = 0;
        g_state.mesaFormat = 0;
        return true;
    }
    if (!LoadMesa()) return false;
    PixelFormatDescriptor f{};
    f.size = sizeof f, f.version = 1;
    f.flags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    f.pixelType = PFD_TYPE_RGBA, f.colorBits = 32;
    f.redBits = 8, f.redShift = 16, f.greenBits = 8, f.greenShift = 8, f.blueBits = 8, f.blueShift = 0;
    f.alphaBits = 8, f.alphaShift = 24, f.depthBits = 16, f.layerType = PFD_MAIN_PLANE;
    g_state.offered.push_back(f);
    g_state.mesaFormat = int(g_state.offered.size());
    return true;
}

void* GetProcAddress(const char* name) {
    auto it = g_state.contexts.find(g_state.current);
    if (!name || it == g_state.contexts.end() || !it->second.mesa) return nullptr;
    return g_mesa.proc(name);
}

void SetOfferedFormatsForTests(const PixelFormatDescriptor* formats, uint32_t count) {
    for (auto& [id, c] : g_state.contexts) DropMesa(c);
    if (g_mesa.library) g_mesa.make(nullptr, nullptr, 0, 0, 0);
    g_state = GlState{};
    if (formats) g_state.offered.assign(formats, formats + count);
}

} // namespace os::gl
