// The binding stubs. Each stub is a small assembly thunk: it asks the resolver for its
// entry (binding the stub's module on first use) and jumps to it with the caller's
// registers and stack untouched, so the entry sees exactly the caller's arguments whatever
// their number and types; without an entry it answers its default.
#include "imh_internal.h"
#include "platform/packed_texts.h"
#include "vx/later.h"
#include "os/profile.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "os/clock.h"
#include "os/folders.h"
#include "os/module.h"
#include "os/path.h"
#include "os/profile.h"
#include "vx/sel_os.h"

#if !defined(__x86_64__)
#error "the stub thunks are written for x86-64"
#endif

namespace {

enum BindKind : uint8_t {
    IMH_BIND_COMMON,
    IMH_BIND_FOUND,    // the library is optional and large: rebinds after a restart only
    IMH_BIND_BIDI,
    IMH_BIND_STL,
    IMH_BIND_ACIS,
    IMH_BIND_SAT,
    IMH_BIND_NVE,
    IMH_BIND_PDFEX,
};
enum : uint8_t { IMH_F_NOBIND = 1 };

enum ModuleIndex : uint16_t {
#define IMH_MODULE(mod, id1, id2, kind) IMH_MOD_##mod,
#include "vx/imhstubs.inc"
    IMH_MOD_COUNT
};

struct ModuleInfo {
    int16_t id1, id2;
    uint8_t kind;
};
const ModuleInfo kModules[IMH_MOD_COUNT] = {
#define IMH_MODULE(mod, id1, id2, kind) {id1, id2, kind},
#include "vx/imhstubs.inc"
};

struct SlotInfo {
    uint16_t module;
    uint8_t flags;
};
#define IMH_ROW(ix, mod, ret, name, params, entry, def, flags, args) {IMH_MOD_##mod, flags},
const SlotInfo kSlots[] = {
#define IMH_STUB IMH_ROW
#define IMH_STUB_HIDDEN IMH_ROW
#define IMH_CUSTOM IMH_ROW
#define IMH_CUSTOM_HIDDEN IMH_ROW
#define IMH_ENTRY(ix, mod, entry) {IMH_MOD_##mod, 0},
#include "vx/imhstubs.inc"
};
#undef IMH_ROW
static_assert(sizeof(kSlots) / sizeof(kSlots[0]) == IMH_SLOT_COUNT, "catalogue rows out of order");

// Each slot's entry name, in the slots' order.
#define IMH_ROW(ix, mod, ret, name, params, entry, def, flags, args) entry,
#define IMH_STUB IMH_ROW
#define IMH_STUB_HIDDEN IMH_ROW
#define IMH_CUSTOM IMH_ROW
#define IMH_CUSTOM_HIDDEN IMH_ROW
#define IMH_ENTRY(ix, mod, entry) entry,
constexpr const char* kSlotEntryTexts[] = {
#include "vx/imhstubs.inc"
};
#undef IMH_ROW
constexpr auto kSlotEntries = VX_PACK_TEXTS(kSlotEntryTexts);
static_assert(kSlotEntries.size() == IMH_SLOT_COUNT, "catalogue rows out of order");

enum CustomSlot {
#define IMH_CUSTOM(ix, mod, ret, name, params, entry, def, flags, args) SLOT_##name = ix,
#define IMH_CUSTOM_HIDDEN(ix, mod, ret, name, params, entry, def, flags, args) SLOT_##name = ix,
#include "vx/imhstubs.inc"
};

static struct StubState {
    int32_t bound[IMH_MOD_COUNT];
    // A bound module's libraries; each of its entries is looked up in them on first use, since
    // a process calls few of a module's entries and every lookup walks the loader's tables.
    VXHANDLE first[IMH_MOD_COUNT], second[IMH_MOD_COUNT];
    uint8_t looked[IMH_SLOT_COUNT];
    void* entry[IMH_SLOT_COUNT];
    int32_t bidiAvailable;
    int32_t oleState;
    int32_t solidState = -1;    // shared by the SAT binding and ACIS_PreProcess
    VXHANDLE gdiplus;           // kept from platform 6 on
} g_stubs;

int SlotOf(int module, const char* entry) {
    for (int i = 0; i < IMH_SLOT_COUNT; ++i)
        if (kSlots[i].module == module && !strcmp(kSlotEntries[i], entry)) return i;
    return -1;
}

// A slot's entry in its module's libraries as bound.
void* Entry(int slot) {
    if (!g_stubs.looked[slot]) {
        g_stubs.looked[slot] = 1;
        const int m = kSlots[slot].module;
        void* a = g_stubs.first[m] ? vx::imh::OwnEntry(g_stubs.first[m], kSlotEntries[slot]) : nullptr;
        if (!a && g_stubs.second[m]) a = vx::imh::OwnEntry(g_stubs.second[m], kSlotEntries[slot]);
        g_stubs.entry[slot] = a;
    }
    return g_stubs.entry[slot];
}

void* EntryOf(int module, const char* entry) {
    int s = SlotOf(module, entry);
    return s < 0 ? nullptr : Entry(s);
}

using Word = VXLPARAM;
using SatEntry = int32_t (*)(Word, Word, Word, Word);

void LookUpEntries(int m, VXHANDLE first, VXHANDLE second);

void Unbind(int m) {
    if (kModules[m].kind == IMH_BIND_SAT)
        if (auto sat = reinterpret_cast<SatEntry>(EntryOf(m, "iSAT_ReadFile")))
            sat(0, -2, g_stubs.solidState, 0);
    if (kModules[m].kind == IMH_BIND_BIDI) g_stubs.bidiAvailable = 0;
    g_stubs.bound[m] = 0;
    // The libraries may go with the unbinding: no entry is looked up in them later.
    LookUpEntries(m, 0, 0);
}

template <int M>
void UnbindModule() {
    Unbind(M);
}
const SEL_IMH_UnbindProc kUnbind[IMH_MOD_COUNT] = {
#define IMH_MODULE(mod, id1, id2, kind) &UnbindModule<IMH_MOD_##mod>,
#include "vx/imhstubs.inc"
};

// The solid-model library is large: a progress box stays alive while it loads.
void ProgressWhileLoading() {
    for (int i = 0; i < 15; ++i) {
        SEL_UPDATE_Hit(SEL_UPDATE_GetStartLevel());
        os::clock::Advance(100);
    }
}

void LookUpEntries(int m, VXHANDLE first, VXHANDLE second) {
    g_stubs.first[m] = first;
    g_stubs.second[m] = second;
    for (int i = 0; i < IMH_SLOT_COUNT; ++i)
        if (kSlots[i].module == m) {
            g_stubs.looked[i] = 0;
            g_stubs.entry[i] = nullptr;
        }
}

// The renderer needs GDI+ loaded before its own library.
void BindRenderer(int m) {
    int32_t platform = SEL_OS_GetPlatform();
    // A GDI+ kept from an earlier binding serves again while it is still loaded.
    if (g_stubs.gdiplus && os::module::GetModuleFileName(g_stubs.gdiplus).empty()) g_stubs.gdiplus = 0;
    bool allowed = os::profile::GetInt(SEL_GetINIFilename(), "System", "Enable Gdiplus Rendering", 1) != 0 && platform != 1;
    VXHANDLE gdiplus = allowed ? g_stubs.gdiplus : 0;
    if (allowed && !gdiplus) {
        std::string sxs = os::path::Join(os::folders::Windows(), "WinSxS");
        std::string path = platform < 6
                               ? std::string(SEL_GetSystemPath()) + "/gdiplus.dll"
                               : os::path::Join(sxs, "GdiPlus_1.0.2600.1360/gdiplus.dll");
        gdiplus = SEL_LoadLibrary(path.c_str());
        if (!gdiplus) gdiplus = SEL_LoadLibrary(os::path::Join(sxs, "GdiPlus_1.0.0.0/gdiplus.dll").c_str());
    }
    VXHANDLE lib = gdiplus ? SEL_IMH_GetLibraryInstance(kModules[m].id1, kUnbind[m]) : 0;
    LookUpEntries(m, lib, 0);
    if (gdiplus && gdiplus != g_stubs.gdiplus) {
        if (platform < 6)
            os::module::FreeLibrary(gdiplus);   // the renderer keeps its own reference
        else
            g_stubs.gdiplus = gdiplus;
    }
    g_stubs.bound[m] = 1;
}

void Bind(int m) {
    const ModuleInfo& mi = kModules[m];
    if (mi.kind == IMH_BIND_NVE) return BindRenderer(m);
    if (mi.kind == IMH_BIND_ACIS) ProgressWhileLoading();
    VXHANDLE first = SEL_IMH_GetLibraryInstance(mi.id1, kUnbind[m]);
    VXHANDLE second = mi.id2 >= 0 ? SEL_IMH_GetLibraryInstance(mi.id2, kUnbind[m]) : 0;
    LookUpEntries(m, first, second);
    // Bound even without the library: the table would not look for it again before the
    // next first open, which makes every module unbound again.
    g_stubs.bound[m] = 1;
    switch (mi.kind) {
    case IMH_BIND_ACIS:
        if (first) ProgressWhileLoading();
        break;
    case IMH_BIND_BIDI:
        g_stubs.bidiAvailable = first ? 1 : 0;
        break;
    case IMH_BIND_STL:
        if (auto init = reinterpret_cast<void (*)()>(EntryOf(m, "InitSTL"))) init();
        break;
    case IMH_BIND_SAT:
        if (auto sat = reinterpret_cast<SatEntry>(EntryOf(m, "iSAT_ReadFile"))) {
            sat(0, -1, g_stubs.solidState, 0);
            if (g_stubs.solidState == -1) g_stubs.solidState = -2;
        }
        break;
    case IMH_BIND_PDFEX: {
        auto init = reinterpret_cast<int32_t (*)()>(EntryOf(m, "iPdfExH_LibInitialize"));
        // Not initialised: asked again on the next call.
        g_stubs.bound[m] = init && init() == 0;
        break;
    }
    default:
        break;
    }
}

bool EnsureBound(int m) {
    if (!g_stubs.bound[m]) Bind(m);
    return g_stubs.bound[m] != 0;
}

} // namespace

// Called by every thunk with its slot; the entry to jump to, or NULL for the default.
extern "C" void* imh_Resolve(uint32_t slot);
extern "C" __attribute__((visibility("hidden"), used)) void* imh_Resolve(uint32_t slot) {
    if (slot >= IMH_SLOT_COUNT) return nullptr;
    const SlotInfo& s = kSlots[slot];
    if (!g_stubs.bound[s.module]) {
        if (s.flags & IMH_F_NOBIND) return nullptr;
        // A library that did not initialise is never called.
        if (!EnsureBound(s.module)) return nullptr;
    }
    return Entry(int(slot));
}

#define IMH_THUNK(ix, name, def, visibility)                                                   \
    asm(".pushsection .text\n\t.globl " #name "\n\t" visibility "\n\t.type " #name ", @function\n\t"       \
        ".p2align 4\n" #name ":\n\t"                                                           \
        ".cfi_startproc\n\t"                                                                    \
        "endbr64\n\t"                                                                           \
        "pushq %rdi\n\t.cfi_adjust_cfa_offset 8\n\t"                                            \
        "pushq %rsi\n\t.cfi_adjust_cfa_offset 8\n\t"                                            \
        "pushq %rdx\n\t.cfi_adjust_cfa_offset 8\n\t"                                            \
        "pushq %rcx\n\t.cfi_adjust_cfa_offset 8\n\t"                                            \
        "pushq %r8\n\t.cfi_adjust_cfa_offset 8\n\t"                                             \
        "pushq %r9\n\t.cfi_adjust_cfa_offset 8\n\t"                                             \
        "pushq %rax\n\t.cfi_adjust_cfa_offset 8\n\t"                                            \
        "subq $128, %rsp\n\t.cfi_adjust_cfa_offset 128\n\t"                                     \
        "movdqu %xmm0, 0(%rsp)\n\tmovdqu %xmm1, 16(%rsp)\n\t"                                   \
        "movdqu %xmm2, 32(%rsp)\n\tmovdqu %xmm3, 48(%rsp)\n\t"                                  \
        "movdqu %xmm4, 64(%rsp)\n\tmovdqu %xmm5, 80(%rsp)\n\t"                                  \
        "movdqu %xmm6, 96(%rsp)\n\tmovdqu %xmm7, 112(%rsp)\n\t"                                 \
        "movl $" #ix ", %edi\n\t"                                                               \
        "call imh_Resolve\n\t"                                                                  \
        "movq %rax, %r11\n\t"                                                                   \
        "movdqu 0(%rsp), %xmm0\n\tmovdqu 16(%rsp), %xmm1\n\t"                                   \
        "movdqu 32(%rsp), %xmm2\n\tmovdqu 48(%rsp), %xmm3\n\t"                                  \
        "movdqu 64(%rsp), %xmm4\n\tmovdqu 80(%rsp), %xmm5\n\t"                                  \
        "movdqu 96(%rsp), %xmm6\n\tmovdqu 112(%rsp), %xmm7\n\t"                                 \
        "addq $128, %rsp\n\t.cfi_adjust_cfa_offset -128\n\t"                                    \
        "popq %rax\n\t.cfi_adjust_cfa_offset -8\n\t"                                            \
        "popq %r9\n\t.cfi_adjust_cfa_offset -8\n\t"                                             \
        "popq %r8\n\t.cfi_adjust_cfa_offset -8\n\t"                                             \
        "popq %rcx\n\t.cfi_adjust_cfa_offset -8\n\t"                                            \
        "popq %rdx\n\t.cfi_adjust_cfa_offset -8\n\t"                                            \
        "popq %rsi\n\t.cfi_adjust_cfa_offset -8\n\t"                                            \
        "popq %rdi\n\t.cfi_adjust_cfa_offset -8\n\t"                                            \
        "testq %r11, %r11\n\t"                                                                  \
        "jz 1f\n\t"                                                                             \
        "jmp *%r11\n"                                                                           \
        "1:\n\t"                                                                                \
        "movq $" #def ", %rax\n\t"                                                              \
        "pxor %xmm0, %xmm0\n\t"                                                                 \
        "ret\n\t"                                                                               \
        ".cfi_endproc\n\t"                                                                      \
        ".size " #name ", .-" #name "\n\t.popsection\n");

#define IMH_STUB(ix, mod, ret, name, params, entry, def, flags, args) IMH_THUNK(ix, name, def, "")
#define IMH_STUB_HIDDEN(ix, mod, ret, name, params, entry, def, flags, args) \
    IMH_THUNK(ix, name, def, ".hidden " #name)
#include "vx/imhstubs.inc"

namespace vx::imh {

void ResetStubModules() {
    for (int m = 0; m < IMH_MOD_COUNT; ++m) g_stubs.bound[m] = 0;
    g_stubs.bidiAvailable = 0;
}

int StubCalls(const char* entry) {
    if (!entry) return -1;
    for (uint32_t i = 0; i < IMH_SLOT_COUNT; ++i)
        if (kSlotEntries[i] && strcmp(kSlotEntries[i], entry) == 0) return imh_Resolve(i) ? 1 : 0;
    return -1;
}

} // namespace vx::imh

// Stubs with behaviour of their own.
extern "C" {

int32_t STL_ReadFile(void* layer, void* mapping, VXLPARAM handle) {
    (void)mapping;
    int m = kSlots[SLOT_STL_ReadFile].module;
    EnsureBound(m);
    auto load = reinterpret_cast<int32_t (*)(VXLPARAM, void*)>(EntryOf(m, "LoadSTL"));
    return load ? load(handle, layer) : -1;
}

int32_t WIN_InBidi(void) {
    EnsureBound(kSlots[SLOT_WIN_InBidi].module);
    return g_stubs.bidiAvailable;
}

int32_t WIN_GetTextExtentRtoL(VXHANDLE dc, const char* text, int32_t length) {
    EnsureBound(kSlots[SLOT_WIN_GetTextExtentRtoL].module);
    using Fn = int32_t (*)(VXHANDLE, const char*, int32_t);
    if (auto fn = reinterpret_cast<Fn>(Entry(SLOT_WIN_GetTextExtentRtoL))) return fn(dc, text, length);
    return vx::later::Get().views.measureText(dc, text, length);
}

int32_t OLE_Initialize(VXHANDLE instance, const char* commandLine, int32_t flags) {
    EnsureBound(kSlots[SLOT_OLE_Initialize].module);
    using Fn = int32_t (*)(VXHANDLE, const char*, int32_t);
    auto fn = reinterpret_cast<Fn>(Entry(SLOT_OLE_Initialize));
    if (!fn) return 0;
    g_stubs.oleState = fn(instance, commandLine, flags);
    return g_stubs.oleState;
}

int32_t OLE_UILock(int32_t lock) {
    using Fn = int32_t (*)(int32_t);
    const bool bound = g_stubs.bound[kSlots[SLOT_OLE_UILock].module] != 0;
    auto fn = bound ? reinterpret_cast<Fn>(Entry(SLOT_OLE_UILock)) : nullptr;
    if (fn && g_stubs.oleState) return fn(lock);
    if (lock == 0) vx::later::Get().views.destroyFrameWindow();
    return 0;
}

__attribute__((visibility("hidden"))) int32_t SaveJP2(VXLPARAM a, VXLPARAM b, VXLPARAM c) {
    EnsureBound(kSlots[SLOT_SaveJP2].module);
    using Fn = int32_t (*)(VXLPARAM, VXLPARAM, VXLPARAM);
    if (auto fn = reinterpret_cast<Fn>(Entry(SLOT_SaveJP2))) fn(a, b, c);
    return 0;
}

int32_t ACIS_PreProcess(int32_t operation, ...) {
    if (operation < 1 || operation > 34) return 0;
    int32_t block[13] = {};
    unsigned char bytes[32] = {};
    void* address = block;
    int count = 0;
    va_list ap;
    va_start(ap, operation);
    auto take = [&](int n) {
        for (int i = 0; i < n; ++i) block[count++] = va_arg(ap, int32_t);
    };
    int32_t result = 0;
    bool call = true, zeroResult = false;
    switch (operation) {
    case 1:
        take(4);
        block[count++] = g_stubs.solidState;
        break;
    case 2: case 10: take(operation == 2 ? 5 : 4); break;
    case 3: case 9: take(6); break;
    case 4: case 7: case 8: case 13: case 17: case 18: case 22: case 24: case 27: case 32: take(2); break;
    case 5:
        address = nullptr;
        call = g_stubs.bound[IMH_MOD_ACIS] != 0;
        break;
    case 6: take(4); zeroResult = true; break;
    case 11: {
        int32_t first = va_arg(ap, int32_t);
        memcpy(bytes, &first, 4);
        for (int i = 0; i < 3; ++i) {
            double d = va_arg(ap, double);
            memcpy(bytes + 8 + 8 * i, &d, 8);
        }
        address = bytes;
        break;
    }
    case 12: {
        int32_t first = va_arg(ap, int32_t);
        memcpy(bytes, &first, 4);
        for (int i = 0; i < 3; ++i) bytes[4 + i] = static_cast<unsigned char>(va_arg(ap, int32_t));
        address = bytes;
        break;
    }
    case 14:
        take(3);
        call = block[1] != 0;
        break;
    case 20: {
        const int32_t* a = va_arg(ap, const int32_t*);
        const int32_t* b = va_arg(ap, const int32_t*);
        for (int i = 0; i < 6; ++i) block[count++] = a ? a[i] : 0;
        for (int i = 0; i < 6; ++i) block[count++] = b ? b[i] : 0;
        take(1);
        break;
    }
    case 21: case 34: take(3); break;
    case 23: take(2); zeroResult = true; break;
    default: take(1); break;   // 15, 16, 19, 25, 26, 28 to 31, 33
    }
    va_end(ap);
    if (!call) return 0;
    result = ACIS_Process(operation, address);
    if (operation == 1) g_stubs.solidState = -3;
    return zeroResult ? 0 : result;
}

} // extern "C"
