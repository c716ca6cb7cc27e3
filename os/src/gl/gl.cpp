// Pixel formats and contexts: the formats offered, the format each device context took and
// the contexts made, in one record.
#include "os/gl.h"

#include <cstring>
#include <map>
#include <vector>

namespace os::gl {

namespace {

struct Context {
    HDC dc;
    int format;
};

struct GlState {
    std::vector<PixelFormatDescriptor> offered;
    std::map<HDC, int> formats;
    std::map<HGLRC, Context> contexts;
    HGLRC next = 1;
    HGLRC current = 0;
} g_state;

bool Offered(int format) { return format >= 1 && size_t(format) <= g_state.offered.size(); }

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
    auto it = g_state.formats.find(dc);
    if (it != g_state.formats.end()) return it->second == format;
    g_state.formats[dc] = format;
    return true;
}

int GetPixelFormat(HDC dc) {
    auto it = g_state.formats.find(dc);
    return it == g_state.formats.end() ? 0 : it->second;
}

HGLRC CreateContext(HDC dc) {
    const int format = GetPixelFormat(dc);
    if (!format) return 0;
    const HGLRC id = g_state.next++;
    g_state.contexts[id] = {dc, format};
    return id;
}

bool MakeCurrent(HDC dc, HGLRC context) {
    if (!context) {
        g_state.current = 0;
        return true;
    }
    auto it = g_state.contexts.find(context);
    // A context draws into device contexts of its own format only.
    if (it == g_state.contexts.end() || GetPixelFormat(dc) != it->second.format) return false;
    it->second.dc = dc;
    g_state.current = context;
    return true;
}

HGLRC CurrentContext() { return g_state.current; }

bool DeleteContext(HGLRC context) {
    if (!g_state.contexts.erase(context)) return false;
    if (g_state.current == context) g_state.current = 0;
    return true;
}

void SetOfferedFormatsForTests(const PixelFormatDescriptor* formats, uint32_t count) {
    g_state = GlState{};
    if (formats) g_state.offered.assign(formats, formats + count);
}

} // namespace os::gl
