// The kept device mode. Every block from a driver, a print context or the settings is
// outside data: its lengths are checked before anything is copied, and every copy stays
// within both blocks. After each driver call the floating-point exceptions are masked again,
// since drivers are known to unmask them.
#include "print_devmode.h"

#include <cfenv>
#include <cstring>
#include <string>

#include "cdl_supp.h"
#include "os/print.h"
#include "os/text.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace pr = os::print;

namespace {

// The copy and its size change together in Keep and Drop: no copy means size 0. The keep flag is
// separate; it lets the copy outlive one cdl_DevModeRelease.
struct DevModeState {
    uint8_t* copy = nullptr;   // the kept wide device mode (the memory manager's)
    size_t size = 0;
    int32_t keep = 0;
} g_dm;

constexpr size_t kMaxBlock = 65536;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before the shift, because a byte of 0x80 or more shifted by
// 24 would not fit an int.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Stops at the first zero or after the given units, so a name that fills its field without a
// terminator still ends within it.
std::u16string WideName(const uint8_t* block, size_t units) {
    std::u16string s;
    for (size_t i = 0; i < units; ++i) {
        const char16_t c = char16_t(Get16(block + 2 * i));
        if (!c) break;
        s.push_back(c);
    }
    return s;
}
// Clears the field first so no tail of a longer old name is left. The last unit stays zero: a
// field of 32 units takes at most 31 characters.
void PutWideName(uint8_t* block, size_t units, const std::u16string& s) {
    memset(block, 0, units * 2);
    for (size_t i = 0; i < s.size() && i + 1 < units; ++i) Put16(block + 2 * i, uint16_t(s[i]));
}
std::u16string FromAnsi(const std::string& s) { return os::text::Utf8ToUtf16(FromUiAnsi(s.c_str())); }
std::string ToAnsi(const std::u16string& s) { return ToUiAnsi(os::text::Utf16ToUtf8(s)); }

void Drop() {
    if (g_dm.copy) RMM_Free(g_dm.copy);
    g_dm.copy = nullptr;
    g_dm.size = 0;
}

// Takes ownership of the block and frees the one held before, so pointers got earlier from
// cdl_DevModeGet are dead. Handing in the block already held only updates the size.
void Keep(uint8_t* block, size_t size) {
    if (g_dm.copy && g_dm.copy != block) RMM_Free(g_dm.copy);
    g_dm.copy = block;
    g_dm.size = size;
}

uint8_t* Empty(size_t* size) {
    *size = kDevModeMinimum;
    return static_cast<uint8_t*>(RMM_Calloc(1, kDevModeMinimum));
}

// Both lengths are what the block says of itself. They can be read only once the block is known to
// reach past byte 71, and believed only after cdl_DevModeBlockOk.
size_t PublicSize(const uint8_t* b) { return Get16(b + dmw::kSize); }
size_t DriverSize(const uint8_t* b) { return Get16(b + dmw::kDriverExtra); }

// The short fields of the 8-bit context in the order of the wide block's (the context has
// no TrueType option).
constexpr int kContextShort[dmw::kShortCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, 11};

} // namespace

void cdl_MaskFloatingPointExceptions() {
    feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
}

// The size is tested first, since the lengths stand at bytes 68 to 71 and must not be read from a
// shorter block.
bool cdl_DevModeBlockOk(const uint8_t* block, size_t size) {
    if (!block || size < kDevModeMinimum || size > kMaxBlock) return false;
    const size_t pub = PublicSize(block), drv = DriverSize(block);
    // an all-zero block made here has no lengths yet and is its own public part
    if (pub == 0 && drv == 0) return true;
    // With a public part of 220 and 80 driver bytes, a block of 300 passes and one of 299 does
    // not. A public length of 0 beside driver bytes fails on the minimum.
    return pub >= kDevModeMinimum && pub + drv <= size;
}

uint8_t* cdl_DevModeGet() { return g_dm.copy; }
size_t cdl_DevModeSize() { return g_dm.size; }
bool cdl_DevModeKeepFlag() { return g_dm.keep != 0; }

std::string cdl_DevModeDeviceName() {
    return g_dm.copy ? ToAnsi(WideName(g_dm.copy, dmw::kNameChars)) : std::string();
}

// Writes only a field the block already marks as present; the field mask itself is never changed.
// The flag must be a single bit, as a combination equals no table entry and nothing is written.
void cdl_DevModeSetField(uint32_t flag, int32_t value) {
    uint8_t* b = g_dm.copy;
    if (!b || !(Get32(b + dmw::kFields) & flag)) return;
    // The position in the table is the position in the block: 0x100 is entry 5, so its value goes
    // to 76 + 2 * 5 = 86.
    static const uint32_t shorts[dmw::kShortCount] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x100, 0x200,
                                                     0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
    for (size_t i = 0; i < dmw::kShortCount; ++i)
        if (flag == shorts[i]) return Put16(b + dmw::kShorts + 2 * i, uint16_t(value));
    if (flag == 0x20000) return Put16(b + dmw::kLogPixels, uint16_t(value));
    static const uint32_t longs[] = {0x40000, 0x80000, 0x100000, 0x200000, 0x400000};
    for (size_t i = 0; i < 5; ++i)
        if (flag == longs[i]) return Put32(b + dmw::kLongs + 4 * i, uint32_t(value));
}

// The driver is called twice, first with no buffer to learn the length and then to fill a block of
// that length. The size is set only on success.
uint8_t* cdl_DevModeReadDefault(const char16_t* printer, size_t* size) {
    pr::HPRINTER h = 0;
    if (!printer || !pr::OpenPrinterW(printer, &h)) return nullptr;
    const int32_t need = pr::DocumentPropertiesW(0, h, printer, nullptr, 0, nullptr, 0, 0);
    cdl_MaskFloatingPointExceptions();
    uint8_t* block = nullptr;
    if (need >= 0 && size_t(need) <= kMaxBlock) {
        // A driver that asks for less still gets 212 bytes, so the fixed field offsets used
        // elsewhere lie inside the block.
        const size_t n = std::max(size_t(need), kDevModeMinimum);
        block = static_cast<uint8_t*>(RMM_Calloc(1, n));
        // A failed allocation becomes -1 here and so shares the failure path of a driver error.
        const int32_t r = block ? pr::DocumentPropertiesW(0, h, printer, block, n, nullptr, 0, pr::DM_OUT_BUFFER) : -1;
        cdl_MaskFloatingPointExceptions();
        // what the driver wrote is checked like any other block
        if (r < 0 || !cdl_DevModeBlockOk(block, n)) {
            if (block) RMM_Free(block);
            block = nullptr;
        } else {
            *size = n;
        }
    }
    // Reached on success and failure alike, so the handle is closed on each path that opened it.
    pr::ClosePrinter(h);
    return block;
}

// Starts from the printer's default block, which supplies the size and whatever the 8-bit context
// cannot, and lays the context's values over it. On false the copy kept before is untouched.
bool cdl_DevModeFromContext() {
    const auto* ctx = static_cast<const uint8_t*>(PRN_GetPrintContext());
    pr::DevMode c;
    // the plug-in keeps blocks of at least the layout's size; the reader checks the rest
    if (!ctx || !pr::ReadDevMode(ctx, pr::kDevModeSize, &c)) return false;
    size_t size = 0;
    const std::u16string device = FromAnsi(c.deviceName);
    uint8_t* b = cdl_DevModeReadDefault(device.c_str(), &size);
    if (!b) return false;
    PutWideName(b + dmw::kName, dmw::kNameChars, device);
    Put16(b + dmw::kSpecVersion, c.specVersion);
    Put16(b + dmw::kDriverVersion, c.driverVersion);
    Put32(b + dmw::kFields, c.fields);
    // The table gives the context's position for each wide one. Wide entry 12 reads context entry
    // 11, at 44 + 22 = 66; entry 11 is skipped and keeps the printer's default.
    for (size_t i = 0; i < dmw::kShortCount; ++i)
        if (kContextShort[i] >= 0) Put16(b + dmw::kShorts + 2 * i, Get16(ctx + 44 + 2 * size_t(kContextShort[i])));
    PutWideName(b + dmw::kFormName, dmw::kNameChars, FromAnsi(c.formName));
    // the context's driver bytes behind the copy's public part, within both blocks
    const size_t pub = PublicSize(b) ? PublicSize(b) : kDevModeMinimum;
    // If the block is 300 bytes with a public part of 220, there is room for 80. A context with
    // 100 driver bytes then gives only its first 80.
    const size_t room = size > pub ? size - pub : 0;
    memcpy(b + pub, ctx + pr::kDevModePublic, std::min(room, size_t(Get16(ctx + 38))));
    // Kept only when complete, so an early return above never leaves a half-filled copy behind.
    Keep(b, size);
    return true;
}

// For a local printer the context wins, and the name given is used only when the context yields no
// copy. For other kinds an existing copy is reused, which is how one held back by cdl_DevModeStore
// comes into use again.
void cdl_DevModeBegin(HWND window, const char16_t* printer, int32_t kind) {
    if (kind == kLocalPrinter) {
        if (!cdl_DevModeFromContext()) cdl_DevModeMakeCurrent(window, printer, kind);
        return;
    }
    if (!g_dm.copy) {
        size_t n = 0;
        if (uint8_t* b = Empty(&n)) Keep(b, n);
    }
}

void cdl_DevModeMakeCurrent(HWND, const char16_t* printer, int32_t kind) {
    if (kind == kLocalPrinter) {
        if (g_dm.copy && printer) {
            const std::u16string have = WideName(g_dm.copy, dmw::kNameChars), want(printer);
            // Only 31 characters are compared because the block's name field holds no more; a
            // longer printer name would otherwise never match its own copy. On a match the edits
            // made so far stay.
            if (have.substr(0, 31) == want.substr(0, 31)) return;
        }
        // The old copy goes before the new one is read. If the printer cannot be opened there is
        // no copy at all, so callers must test cdl_DevModeGet.
        Drop();
        size_t n = 0;
        if (uint8_t* b = cdl_DevModeReadDefault(printer, &n)) Keep(b, n);
        return;
    }
    Drop();
    size_t n = 0;
    if (uint8_t* b = Empty(&n)) Keep(b, n);
}

void cdl_DevModeValidate(HWND window, const char16_t* printer, int32_t kind) {
    if (kind != kLocalPrinter || !g_dm.copy || !printer) return;
    pr::HPRINTER h = 0;
    if (!pr::OpenPrinterW(printer, &h)) return;
    // The driver reads and writes the same block, so the copy stays at its address and pointers to
    // it remain valid.
    pr::DocumentPropertiesW(window, h, printer, g_dm.copy, g_dm.size, g_dm.copy, g_dm.size,
                            pr::DM_IN_BUFFER | pr::DM_OUT_BUFFER);
    cdl_MaskFloatingPointExceptions();
    pr::ClosePrinter(h);
}

void cdl_DevModeApplySaved(uint8_t* b) {
    auto* s = static_cast<CFG_DeviceModeSettings*>(CFG_GetDefaults(CFG_DEVICE_MODE, 0));
    // The saved values are applied only when the saved field mask equals the block's exactly; a
    // different mask would mean values for fields the block does not mark, or the reverse.
    if (!b || !s || uint32_t(s->fields) != Get32(b + dmw::kFields)) return;
    const int16_t v[] = {s->orientation, s->paperSize, s->paperLength, s->paperWidth, s->scale};
    for (size_t i = 0; i < 5; ++i) Put16(b + dmw::kShorts + 2 * i, uint16_t(v[i]));
    const int16_t w[] = {s->printQuality, s->color, s->duplex, s->yResolution, s->ttOption, s->collate};
    // Starts at entry 7: entries 5 and 6, the copies and the default source, have no place in the
    // settings and keep the block's values.
    for (size_t i = 0; i < 6; ++i) Put16(b + dmw::kShorts + 2 * (7 + i), uint16_t(w[i]));
    // One byte longer than the saved field, so a name that fills it is still terminated.
    char form[sizeof s->formName + 1] = {};
    memcpy(form, s->formName, sizeof s->formName);
    PutWideName(b + dmw::kFormName, dmw::kNameChars, FromAnsi(form));
    Put16(b + dmw::kLogPixels, uint16_t(s->logPixels));
    const int32_t l[] = {s->bitsPerPel, s->pelsWidth, s->pelsHeight, s->displayFlags, s->displayFrequency};
    for (size_t i = 0; i < 5; ++i) Put32(b + dmw::kLongs + 4 * i, uint32_t(l[i]));
}

// Updates the settings record in memory only; the caller writes it out. A value whose flag is not
// set keeps what was saved before.
void cdl_DevModeSaveSettings(const uint8_t* b) {
    auto* s = static_cast<CFG_DeviceModeSettings*>(CFG_GetDefaults(CFG_DEVICE_MODE, 0));
    if (!b || !s) return;
    const uint32_t f = Get32(b + dmw::kFields);
    s->fields = int32_t(f);
    auto sh = [&](size_t i) { return int16_t(Get16(b + dmw::kShorts + 2 * i)); };
    if (f & 0x1) s->orientation = sh(0);
    if (f & 0x2) s->paperSize = sh(1);
    if (f & 0x4) s->paperLength = sh(2);
    if (f & 0x8) s->paperWidth = sh(3);
    if (f & 0x10) s->scale = sh(4);
    if (f & 0x400) s->printQuality = sh(7);
    if (f & 0x800) s->color = sh(8);
    if (f & 0x1000) s->duplex = sh(9);
    if (f & 0x2000) s->yResolution = sh(10);
    if (f & 0x4000) s->ttOption = sh(11);
    if (f & 0x8000) s->collate = sh(12);
    if (f & 0x10000) {
        const std::string form = ToAnsi(WideName(b + dmw::kFormName, dmw::kNameChars));
        memset(s->formName, 0, sizeof s->formName);
        memcpy(s->formName, form.data(), std::min(form.size(), sizeof s->formName - 1));
    }
    if (f & 0x20000) s->logPixels = int16_t(Get16(b + dmw::kLogPixels));
    int32_t* l[] = {&s->bitsPerPel, &s->pelsWidth, &s->pelsHeight, &s->displayFlags, &s->displayFrequency};
    for (size_t i = 0; i < 5; ++i)
        if (f & (0x40000u << i)) *l[i] = int32_t(Get32(b + dmw::kLongs + 4 * i));
}

// For a local printer the copy is written into the print context and dropped, whether or not that
// works. For other kinds the copy stays and only the keep flag is set.
void cdl_DevModeStore(int32_t kind, const char* printer) {
    if (kind != kLocalPrinter) {
        g_dm.keep = 1;
        return;
    }
    if (!g_dm.copy) return;
    const std::string name = printer ? printer : "";
    auto* ctx = static_cast<uint8_t*>(PRN_GetPrintContext());
    pr::DevMode c;
    bool made = false;
    // The current context is reused only when it names the same printer; otherwise a new one is
    // made. The name is cut to 31 characters like the stored one.
    if (!ctx || !pr::ReadDevMode(ctx, pr::kDevModeSize, &c) || c.deviceName != name.substr(0, 31)) {
        ctx = static_cast<uint8_t*>(PRN_CreatePrintContext(name.c_str()));
        // Remembers that the context was made here, so it is freed if the plug-in refuses it. A
        // context got from the plug-in is not freed here.
        made = ctx != nullptr;
        if (!ctx || !pr::ReadDevMode(ctx, pr::kDevModeSize, &c)) {
            if (made) RMM_Free(ctx);
            Drop();
            return;
        }
    }
    const uint8_t* b = g_dm.copy;
    c.deviceName = ToAnsi(WideName(b + dmw::kName, dmw::kNameChars)).substr(0, 31);
    c.specVersion = Get16(b + dmw::kSpecVersion);
    c.driverVersion = Get16(b + dmw::kDriverVersion);
    c.fields = Get32(b + dmw::kFields);
    // In the order of the wide block's short fields; the null at entry 11 is the TrueType option,
    // which the context lacks.
    int16_t* f[] = {&c.orientation, &c.paperSize,    &c.paperLength, &c.paperWidth, &c.scale,       &c.copies,
                    &c.defaultSource, &c.printQuality, &c.color,      &c.duplex,     &c.yResolution, nullptr,
                    &c.collate};
    for (size_t i = 0; i < dmw::kShortCount; ++i)
        if (f[i]) *f[i] = int16_t(Get16(b + dmw::kShorts + 2 * i));
    c.formName = ToAnsi(WideName(b + dmw::kFormName, dmw::kNameChars)).substr(0, 27);
    // the copy's driver bytes, as far as both blocks hold them
    const size_t pub = PublicSize(b), drv = DriverSize(b);
    // The output kind is taken only if the driver part holds at least 8 bytes and opens with the
    // expected mark. Otherwise the value read from the context stands.
    if (pub && drv >= 8 && pub + drv <= g_dm.size && Get32(b + pub) == 0x52445856u) c.output = Get32(b + pub + 4);
    pr::WriteDevMode(c, ctx, pr::kDevModeSize);
    if (PRN_SetPrintContext(ctx) < 0 && made) RMM_Free(ctx);
    Drop();
}

// The keep flag is good for one call: after a store for another kind the first release clears the
// flag and the second drops the copy.
void cdl_DevModeRelease() {
    if (g_dm.keep) {
        g_dm.keep = 0;
        return;
    }
    Drop();
}

void cdl_DevModeFree() {
    Drop();
    g_dm.keep = 0;
}

bool cdl_DevModeReplace(const uint8_t* block, size_t size) {
    if (!cdl_DevModeBlockOk(block, size)) return false;
    auto* b = static_cast<uint8_t*>(RMM_Calloc(1, size));
    if (!b) return false;
    // Copied before Keep frees the old block, so even the kept copy itself may be passed in.
    memcpy(b, block, size);
    Keep(b, size);
    return true;
}

} // namespace vx::cdl
