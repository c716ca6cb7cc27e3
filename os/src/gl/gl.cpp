// Pixel formats and contexts: the formats offered, the format each device context took and
// the contexts made, in one record.
#include "os/gl.h"

#include "os/never_destroyed.h"
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <vector>

#include "../gdi/gdi_state.h"

namespace os::gl {

namespace {

struct Context {
    HDC dc;
    int format;
    int kind = -1;          // the Mesa format (0 to kMesaFormats - 1), -1 for a tests' format
    void* mesa = nullptr;   // Mesa's context
    uint32_t pixelBytes = 4;   // the device's pixels; Mesa's are always four bytes
    bool doubleBuffered = false;
    // Rendered into a buffer of its own (BGRA rows bottom-up, packed), copied into the
    // device context's pixels to be seen (Mesa renders no three-byte pixels).
    bool buffered = false;
    std::vector<uint8_t> buffer;
    int32_t width = 0, height = 0;
};

struct GlState {
    std::vector<PixelFormatDescriptor> offered;
    std::vector<int> kinds;           // each offered format's Mesa format, -1 for none
    std::map<uint64_t, int> formats;  // by FormatKey
    std::map<HGLRC, Context> contexts;
    HGLRC next = 1;
    HGLRC current = 0;
    bool mesaOn = false;
    bool mesaAsked = false;   // UseOffscreenRenderingWhenAsked: switched on at the first format asked
};
os::BuiltAtLoad<GlState> g_stateStore{};
GlState& g_state = g_stateStore.value();

bool Offered(int format) { return format >= 1 && size_t(format) <= g_state.offered.size(); }
int KindOf(int format) { return Offered(format) ? g_state.kinds[size_t(format - 1)] : -1; }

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
    using Call = void (*)();
    bool tried = false;
    void* library = nullptr;
    void* glu = nullptr;   // GLU, bound to Mesa's entries
    Create create = nullptr;
    Destroy destroy = nullptr;
    Make make = nullptr;
    Store store = nullptr;
    Proc proc = nullptr;
    Call flush = nullptr, finish = nullptr;
} g_mesa;

constexpr uint32_t kBgra = 0x1, kUnsignedByte = 0x1401;
constexpr int32_t kRowLength = 0x10, kYUp = 0x11;

// The fixed list of Mesa's formats (gl.h numbers them).
struct MesaFormat {
    uint32_t flags;
    uint8_t colourBits, depthBits;
};
constexpr uint32_t kBitmap = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT;
constexpr MesaFormat kMesaList[kMesaFormats] = {
    {PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL, 32, 16},
    {PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, 32, 16},
    {PFD_DRAW_TO_WINDOW | PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT, 24, 32},
    {PFD_DRAW_TO_WINDOW | PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT, 32, 32},
    {kBitmap | PFD_NEED_PALETTE, 8, 32},
    {PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_GENERIC_FORMAT, 32, 32},
};

// The nearest level of a component of `levels` levels.
uint32_t Level(uint8_t v, uint32_t levels) { return (uint32_t(v) * (levels - 1) + 127) / 255; }

// GLU names GL's entries without saying whose: the loader binds them to the first library
// of the process that exports them. Where a program already holds the system's dispatching GL
// library (a display toolkit loads it at start), that one comes first, and with no context of
// its own current it drops every call GLU makes. So GLU's imported GL entries are bound once
// more to Mesa's: the PLT and GOT slots of its gl* symbols rewritten with Mesa's addresses
// (a GLU some other part of the program loaded first is the same one and binds to Mesa too).
// False when a slot names a GL entry Mesa lacks or cannot be written (GLU is then not used).
#if defined(__x86_64__)
constexpr uint32_t kJumpSlot = R_X86_64_JUMP_SLOT, kGlobDat = R_X86_64_GLOB_DAT, kAbs64 = R_X86_64_64;
#elif defined(__aarch64__)
constexpr uint32_t kJumpSlot = R_AARCH64_JUMP_SLOT, kGlobDat = R_AARCH64_GLOB_DAT, kAbs64 = R_AARCH64_ABS64;
#else
#error "GLU's slots are rebound for x86-64 and AArch64 only"
#endif

struct RelroRange {
    uintptr_t base = 0, start = 0, end = 0;
};

// The whole pages the loader makes read-only once it has bound them (an eagerly bound
// library's GOT): a last partial page stays writable.
RelroRange RelroOf(uintptr_t base) {
    RelroRange r{base};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* range = static_cast<RelroRange*>(data);
            if (info->dlpi_addr != range->base) return 0;
            const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_GNU_RELRO) {
                    const uintptr_t start = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                    range->start = start & ~(page - 1);
                    range->end = (start + info->dlpi_phdr[i].p_memsz) & ~(page - 1);
                }
            return 1;
        },
        &r);
    return r;
}

// A slot lies in the library's data: writable, or read-only after relocation.
bool WriteSlot(uintptr_t slot, uintptr_t value, const RelroRange& relro) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = slot & ~(page - 1), last = (slot + sizeof value - 1) & ~(page - 1);
    const size_t bytes = last + page - first;
    if (mprotect(reinterpret_cast<void*>(first), bytes, PROT_READ | PROT_WRITE) != 0) return false;
    std::memcpy(reinterpret_cast<void*>(slot), &value, sizeof value);
    if (first >= relro.start && last < relro.end) mprotect(reinterpret_cast<void*>(first), bytes, PROT_READ);
    return true;
}

bool BindGluToMesa(void* glu) {
    link_map* map = nullptr;
    if (dlinfo(glu, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld) return false;
    const uintptr_t base = map->l_addr;
    // The loader has relocated the table addresses where the dynamic section is writable.
    auto at = [base](ElfW(Addr) v) { return v < base ? base + v : uintptr_t(v); };
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    size_t namesBytes = 0;
    struct Table {
        uintptr_t start = 0;
        size_t bytes = 0;
    } tables[2];
    bool rela = true;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr)); break;
        case DT_STRTAB: names = reinterpret_cast<const char*>(at(d->d_un.d_ptr)); break;
        case DT_STRSZ: namesBytes = d->d_un.d_val; break;
        case DT_JMPREL: tables[0].start = at(d->d_un.d_ptr); break;
        case DT_PLTRELSZ: tables[0].bytes = d->d_un.d_val; break;
        case DT_PLTREL: rela = d->d_un.d_val == DT_RELA; break;
        case DT_RELA: tables[1].start = at(d->d_un.d_ptr); break;
        case DT_RELASZ: tables[1].bytes = d->d_un.d_val; break;
        default: break;
        }
    }
    if (!symbols || !names || !rela) return false;
    const RelroRange relro = RelroOf(base);
    for (const Table& t : tables) {
        const auto* r = reinterpret_cast<const ElfW(Rela)*>(t.start);
        for (size_t i = 0; t.start && i < t.bytes / sizeof *r; ++i) {
            const uint32_t type = uint32_t(ELF64_R_TYPE(r[i].r_info));
            if (type != kJumpSlot && type != kGlobDat && type != kAbs64) continue;
            const ElfW(Sym)& sym = symbols[ELF64_R_SYM(r[i].r_info)];
            if (sym.st_shndx != SHN_UNDEF || sym.st_name >= namesBytes) continue;
            const char* name = names + sym.st_name;
            if (std::strncmp(name, "gl", 2) != 0 || !std::strncmp(name, "glu", 3)) continue;
            void* entry = dlsym(g_mesa.library, name);
            if (!entry) return false;
            uintptr_t value = reinterpret_cast<uintptr_t>(entry);
            if (type == kAbs64) value += uintptr_t(r[i].r_addend);
            if (!WriteSlot(base + r[i].r_offset, value, relro)) return false;
        }
    }
    return true;
}

bool LoadMesa() {
    if (g_mesa.tried) return g_mesa.library != nullptr;
    g_mesa.tried = true;
    // llvmpipe rasterises on the calling thread, and no cache thread writes compiled shaders
    // to disk: the layer starts no thread of its own.
    setenv("LP_NUM_THREADS", "0", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    // Global, so that GLU (which names GL's entries without a library of its own to find
    // them in first) binds to Mesa's.
    for (const char* name : {"libOSMesa.so.8", "libOSMesa.so.6", "libOSMesa.so"})
        if ((g_mesa.library = dlopen(name, RTLD_NOW | RTLD_GLOBAL))) break;
    if (!g_mesa.library) return false;
    g_mesa.create = reinterpret_cast<Mesa::Create>(dlsym(g_mesa.library, "OSMesaCreateContextExt"));
    g_mesa.destroy = reinterpret_cast<Mesa::Destroy>(dlsym(g_mesa.library, "OSMesaDestroyContext"));
    g_mesa.make = reinterpret_cast<Mesa::Make>(dlsym(g_mesa.library, "OSMesaMakeCurrent"));
    g_mesa.store = reinterpret_cast<Mesa::Store>(dlsym(g_mesa.library, "OSMesaPixelStore"));
    g_mesa.proc = reinterpret_cast<Mesa::Proc>(dlsym(g_mesa.library, "OSMesaGetProcAddress"));
    if (!g_mesa.create || !g_mesa.destroy || !g_mesa.make || !g_mesa.store || !g_mesa.proc) {
        dlclose(g_mesa.library);
        g_mesa.library = nullptr;
        return false;
    }
    g_mesa.flush = reinterpret_cast<Mesa::Call>(g_mesa.proc("glFlush"));
    g_mesa.finish = reinterpret_cast<Mesa::Call>(g_mesa.proc("glFinish"));
    g_mesa.glu = dlopen("libGLU.so.1", RTLD_NOW | RTLD_LOCAL);
    if (g_mesa.glu && !BindGluToMesa(g_mesa.glu)) {
        dlclose(g_mesa.glu);
        g_mesa.glu = nullptr;
    }
    return true;
}

// The context's pixels bound to Mesa: the device context's own where the rows are Mesa's
// layout (four-byte pixels, either row order), else the context's buffer.
bool BindMesa(Context& c, HDC dc) {
    os::gdi::internal::Target t;
    if (!os::gdi::internal::GetTarget(dc, &t, true) || !t.s.pixels || t.s.bits != c.pixelBytes * 8 ||
        t.s.width <= 0 || t.s.height <= 0)
        return false;
    c.buffered = c.doubleBuffered || c.pixelBytes != 4 || t.s.rowBytes % 4 != 0;
    c.width = t.s.width, c.height = t.s.height;
    if (c.buffered) {
        const size_t bytes = size_t(c.width) * size_t(c.height) * 4;
        if (c.buffer.size() != bytes) c.buffer.assign(bytes, 0);
        if (!g_mesa.make(c.mesa, c.buffer.data(), kUnsignedByte, c.width, c.height)) return false;
        g_mesa.store(kRowLength, c.width);
        g_mesa.store(kYUp, 1);
        return true;
    }
    if (!g_mesa.make(c.mesa, t.s.pixels, kUnsignedByte, t.s.width, t.s.height)) return false;
    t.s.Mark(0, t.s.height);   // drawn in place by GL, anywhere on it
    // Y_UP makes the buffer's first row GL's bottom one: a bottom-up bitmap's first row; a
    // top-down surface's first row is its top, so GL's origin is its bottom-left corner, as
    // on a window of the platform.
    g_mesa.store(kRowLength, int32_t(t.s.rowBytes / 4));
    g_mesa.store(kYUp, t.s.bottomUp ? 1 : 0);
    return true;
}

// A buffered context's pixels copied into its device context's, GL's bottom row last.
void CopyOut(Context& c) {
    os::gdi::internal::Target t;
    if (!c.buffered || !os::gdi::internal::GetTarget(c.dc, &t, true) || !t.s.pixels ||
        t.s.bits != c.pixelBytes * 8 || t.s.width != c.width || t.s.height != c.height)
        return;
    const size_t rowBytes = size_t(c.width) * 4;
    for (int32_t r = 0; r < c.height; ++r) {
        const uint8_t* from = &c.buffer[size_t(r) * rowBytes];
        uint8_t* to = t.s.Row(c.height - 1 - r);
        if (c.pixelBytes == 4) {
            std::memcpy(to, from, rowBytes);
        } else if (c.pixelBytes == 3) {
            for (int32_t x = 0; x < c.width; ++x, from += 4, to += 3) to[0] = from[0], to[1] = from[1], to[2] = from[2];
        } else {   // the 3-3-2 palette's index of each pixel
            for (int32_t x = 0; x < c.width; ++x, from += 4)
                to[x] = uint8_t(Level(from[2], 8) | Level(from[1], 8) << 3 | Level(from[0], 4) << 6);
        }
    }
}

Context* Current() {
    auto it = g_state.contexts.find(g_state.current);
    return it == g_state.contexts.end() ? nullptr : &it->second;
}

// GL drew on the context's pixels while it was current, anywhere on them; a single-buffered
// context's drawing is seen as it goes.
void Release(HGLRC context) {
    auto it = g_state.contexts.find(context);
    if (it == g_state.contexts.end() || !it->second.mesa) return;
    Context& c = it->second;
    if (c.buffered && !c.doubleBuffered) CopyOut(c);
    os::gdi::internal::Target t;
    if (!c.buffered && os::gdi::internal::GetTarget(c.dc, &t, false)) t.s.Mark(0, t.s.height);
}

void Flush() {
    g_mesa.flush();
    Context* c = Current();
    if (c && c->buffered && !c->doubleBuffered) CopyOut(*c);
}

void Finish() {
    g_mesa.finish();
    Context* c = Current();
    if (c && c->buffered && !c->doubleBuffered) CopyOut(*c);
}

void DropMesa(Context& c) {
    if (c.mesa) g_mesa.destroy(c.mesa);
    c.mesa = nullptr;
}

} // namespace

// The formats a program asked for at first use come in before any format is looked at.
static void TakeAskedFormats() {
    if (!g_state.mesaAsked) return;
    g_state.mesaAsked = false;
    UseOffscreenRendering(true);
}

int ChoosePixelFormat(HDC dc, const PixelFormatDescriptor* request) {
    if (!dc || !request) return 0;
    TakeAskedFormats();
    const uint32_t needed = request->flags & (PFD_DRAW_TO_WINDOW | PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL);
    int fallback = 0;
    for (size_t i = 0; i < g_state.offered.size(); ++i) {
        const PixelFormatDescriptor& f = g_state.offered[i];
        if (!f.flags || (f.flags & needed) != needed) continue;
        if (!fallback) fallback = int(i + 1);
        if (f.pixelType == request->pixelType && f.colorBits >= request->colorBits && f.depthBits >= request->depthBits)
            return int(i + 1);
    }
    return fallback;
}

int DescribePixelFormat(HDC, int format, uint32_t bytes, PixelFormatDescriptor* out) {
    TakeAskedFormats();
    if (!Offered(format)) return 0;
    if (out) std::memcpy(out, &g_state.offered[size_t(format - 1)], bytes < sizeof *out ? bytes : sizeof *out);
    return int(g_state.offered.size());
}

bool SetPixelFormat(HDC dc, int format, const PixelFormatDescriptor*) {
    TakeAskedFormats();
    if (!dc || !Offered(format)) return false;
    const int kind = KindOf(format);
    if (kind >= 0) {   // Mesa's formats: a memory context's bitmap must have their bits
        os::bitmap::detail::DcRef ref;
        if (os::bitmap::detail::DcInfo(dc, &ref) && !ref.screen) {
            os::bitmap::BitmapObject b;
            if (!ref.selected || !os::bitmap::GetObject(ref.selected, &b) ||
                b.bitsPixel * b.planes != kMesaList[kind].colourBits)
                return false;
        }
    }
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
    c.kind = KindOf(format);
    if (c.kind >= 0) {
        const MesaFormat& m = kMesaList[c.kind];
        c.pixelBytes = m.colourBits / 8;   // 1 for the palette format
        c.doubleBuffered = (m.flags & PFD_DOUBLEBUFFER) != 0;
        c.mesa = g_mesa.create(kBgra, m.depthBits, 0, 0, nullptr);
        if (!c.mesa) return 0;
    }
    const HGLRC id = g_state.next++;
    g_state.contexts[id] = std::move(c);
    return id;
}

bool MakeCurrent(HDC dc, HGLRC context) {
    Release(g_state.current);
    if (!context) {
        if (g_mesa.library) g_mesa.make(nullptr, nullptr, 0, 0, 0);
        g_state.current = 0;
        return true;
    }
    auto it = g_state.contexts.find(context);
    // A context draws into device contexts of its own format only.
    if (it == g_state.contexts.end() || GetPixelFormat(dc) != it->second.format) return false;
    // The pixels move with a size or depth change: bound again each time.
    if (it->second.mesa && !BindMesa(it->second, dc)) return false;
    it->second.dc = dc;
    g_state.current = context;
    return true;
}

HGLRC CurrentContext() { return g_state.current; }

HDC CurrentDC() {
    const Context* c = Current();
    return c ? c->dc : 0;
}

bool SwapBuffers(HDC dc) {
    Context* c = Current();
    if (!c || !c->mesa || FormatKey(c->dc) != FormatKey(dc)) return false;
    g_mesa.finish();
    CopyOut(*c);
    return true;
}

bool DeleteContext(HGLRC context) {
    auto it = g_state.contexts.find(context);
    if (it == g_state.contexts.end()) return false;
    if (g_state.current == context) {
        Release(context);
        if (it->second.mesa) g_mesa.make(nullptr, nullptr, 0, 0, 0);
        g_state.current = 0;
    }
    DropMesa(it->second);
    g_state.contexts.erase(it);
    return true;
}

size_t ContextCount() { return g_state.contexts.size(); }

bool OffscreenRenderingAvailable() { return LoadMesa(); }

void UseOffscreenRenderingWhenAsked() {
    if (!g_state.mesaOn) g_state.mesaAsked = true;
}

bool UseOffscreenRendering(bool on) {
    g_state.mesaAsked = false;
    if (on == g_state.mesaOn) return true;
    if (!on) {
        // The formats stay numbered (device contexts keep them); they are no longer chosen.
        for (size_t i = 0; i < g_state.offered.size(); ++i)
            if (g_state.kinds[i] >= 0) g_state.offered[i].flags = 0;
        g_state.mesaOn = false;
        return true;
    }
    if (!LoadMesa()) return false;
    for (int k = 0; k < kMesaFormats; ++k) {
        PixelFormatDescriptor f{};
        f.size = sizeof f, f.version = 1;
        f.flags = kMesaList[k].flags;
        f.pixelType = PFD_TYPE_RGBA, f.colorBits = kMesaList[k].colourBits;
        f.redBits = 8, f.redShift = 16, f.greenBits = 8, f.greenShift = 8, f.blueBits = 8, f.blueShift = 0;
        if (f.colorBits == 32) f.alphaBits = 8, f.alphaShift = 24;
        if (f.colorBits == 8) f.redBits = 3, f.redShift = 0, f.greenBits = 3, f.greenShift = 3, f.blueBits = 2, f.blueShift = 6;
        f.depthBits = kMesaList[k].depthBits, f.layerType = PFD_MAIN_PLANE;
        g_state.offered.push_back(f);
        g_state.kinds.push_back(k);
    }
    g_state.mesaOn = true;
    return true;
}

void* GetProcAddress(const char* name) {
    Context* c = Current();
    if (!name || !c || !c->mesa) return nullptr;
    if (!std::strncmp(name, "glu", 3)) return g_mesa.glu ? dlsym(g_mesa.glu, name) : nullptr;
    if (!std::strcmp(name, "glFlush")) return reinterpret_cast<void*>(&Flush);
    if (!std::strcmp(name, "glFinish")) return reinterpret_cast<void*>(&Finish);
    return g_mesa.proc(name);
}

uint8_t PaletteComponent(uint32_t i, uint32_t bits, uint32_t shift) {
    static constexpr uint8_t k1[] = {0, 255};
    static constexpr uint8_t k2[] = {0, 85, 170, 255};
    static constexpr uint8_t k3[] = {0, 36, 73, 109, 146, 182, 219, 255};
    const uint32_t v = shift < 32 ? i >> shift : 0;
    switch (bits) {
    case 1: return k1[v & 1];
    case 2: return k2[v & 3];
    case 3: return k3[v & 7];
    default: return 0;
    }
}

uint32_t FormatPalette(const PixelFormatDescriptor& f, os::bitmap::PaletteEntry* out) {
    if (!out || !(f.flags & PFD_NEED_PALETTE) || f.colorBits == 0 || f.colorBits > 8) return 0;
    const uint32_t n = 1u << f.colorBits;
    for (uint32_t i = 0; i < n; ++i)
        out[i] = {PaletteComponent(i, f.redBits, f.redShift), PaletteComponent(i, f.greenBits, f.greenShift),
                  PaletteComponent(i, f.blueBits, f.blueShift), 0};
    // The generic 3-3-2 palette keeps the system's twelve fixed colours in their places.
    struct Fixed {
        uint8_t index, red, green, blue;
    };
    static constexpr Fixed kFixed[12] = {{3, 128, 0, 0},     {24, 0, 128, 0},     {27, 128, 128, 0},  {64, 0, 0, 128},
                                         {67, 128, 0, 128},  {88, 0, 128, 128},   {173, 192, 192, 192}, {181, 192, 220, 192},
                                         {236, 166, 202, 240}, {247, 255, 251, 240}, {164, 160, 160, 164}, {91, 128, 128, 128}};
    if (f.colorBits == 8 && f.redBits == 3 && f.redShift == 0 && f.greenBits == 3 && f.greenShift == 3 &&
        f.blueBits == 2 && f.blueShift == 6)
        for (const Fixed& c : kFixed) out[c.index] = {c.red, c.green, c.blue, 0};
    return n;
}

void SetOfferedFormatsForTests(const PixelFormatDescriptor* formats, uint32_t count) {
    for (auto& [id, c] : g_state.contexts) DropMesa(c);
    if (g_mesa.library) g_mesa.make(nullptr, nullptr, 0, 0, 0);
    g_state = GlState{};
    if (formats) {
        g_state.offered.assign(formats, formats + count);
        g_state.kinds.assign(count, -1);
    }
}

} // namespace os::gl
