// The kept device mode (the print context) and the configured printer's trays, papers,
// extents and printable size. A device mode handed in from outside is checked by the
// os/ layer's reader before it is kept or read.
#include <algorithm>
#include <cstring>
#include <vector>

#include "prn_module.h"

#include "os/gdi.h"
#include "os/print.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/types.h"

namespace pr = os::print;

namespace vx::prn {

namespace {

const CFG_PrintSettings* Print() { return static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0)); }

// The parse goes into a throwaway device mode; only whether the reader accepts the block matters
// here, and a null block counts as refused.
bool Valid(const uint8_t* block, size_t size) {
    pr::DevMode dm;
    return block && pr::ReadDevMode(block, size, &dm);
}

// The caller's device-mode block has no size with it: the layout's own size is what the
// reader checks, and the os/ layer never writes more.
constexpr size_t kBlock = pr::kDevModeSize;

// A fresh device mode of the printer: the driver's size + 4,096 bytes, zeroed, filled.
uint8_t* FreshDevMode(const std::string& device, size_t* size) {
    // With no output buffer and a zero mode this call fills nothing and returns the byte count the
    // driver needs; zero or less means there is no device mode to make.
    const int32_t need = pr::DocumentPropertiesA(0, 0, device, nullptr, 0, nullptr, 0, 0);
    if (need <= 0) return nullptr;
    const size_t n = size_t(need) + 4096;
    auto* block = static_cast<uint8_t*>(RMM_Calloc(1, n));
    if (!block) return nullptr;
    if (pr::DocumentPropertiesA(0, 0, device, block, n, nullptr, 0, pr::DM_OUT_BUFFER) < 0) {
        RMM_Free(block);
        return nullptr;
    }
    *size = n;
    return block;
}

int32_t Capability(int cap, void* out, size_t outSize) {
    return pr::DeviceCapabilitiesA(ConfiguredDevice(), ConfiguredPort(), cap, out, outSize, nullptr, 0);
}

// Couplets of 66 bytes: u16 id, then the name in 64 bytes (cut to `cut` characters).
int32_t Couplets(int idCap, int nameCap, size_t nameChars, size_t cut, uint8_t* out) {
    const int32_t n = Capability(idCap, nullptr, 0);
    // A null `out` gives 0 rather than the count, while an empty or failed query passes its own
    // result through.
    if (n <= 0 || !out) return n <= 0 ? n : 0;
    std::vector<uint16_t> ids(static_cast<size_t>(n));
    std::vector<char> names(size_t(n) * nameChars);
    // Ids and names are paired by index alone, so both lists must come back with the counted
    // length; otherwise -1 is returned before `out` is touched.
    if (Capability(idCap, ids.data(), ids.size() * 2) != n ||
        Capability(nameCap, names.data(), names.size()) != n)
        return -1;
    for (int32_t k = 0; k < n; ++k) {
        // Entry 2, for example, starts at byte 132: its id fills bytes 132 and 133, its name bytes
        // 134 to 197.
        uint8_t* c = out + size_t(k) * 66;
        memset(c, 0, 66);
        memcpy(c, &ids[size_t(k)], 2);
        const char* name = &names[size_t(k) * nameChars];
        // A name that fills its whole slot carries no terminator, hence the bounded length. Tray
        // names are cut at 24, so the zeroed rest of the 64 bytes still ends them.
        const size_t len = std::min(strnlen(name, nameChars), cut);
        memcpy(c + 2, name, std::min<size_t>(len, 64));   // a full 64 has no terminator
    }
    return n;
}

// Sets fields of the configured printer's device mode and keeps the block: 1, or 0 when
// the printer cannot be opened or has no device mode.
template <class F> int32_t Change(F&& set) {
    const std::string device = ConfiguredDevice();
    pr::HPRINTER h = 0;
    if (!pr::OpenPrinterA(device, &h)) return 0;
    size_t size = 0;
    bool fresh = false;
    uint8_t* block = CurrentDevMode(device, &size, &fresh);
    pr::DevMode dm;
    // Only a block made for this call is freed on failure; a kept one still belongs to the module
    // and stays as it was.
    if (!block || !pr::ReadDevMode(block, size, &dm)) {
        if (fresh) RMM_Free(block);
        pr::ClosePrinter(h);
        return 0;
    }
    set(dm);
    pr::WriteDevMode(dm, block, size);
    // The same block is input and output: the driver merges the fields flagged in `dm.fields` and
    // writes the complete mode back in place.
    pr::DocumentPropertiesA(0, h, device, block, size, block, size, pr::DM_IN_BUFFER | pr::DM_OUT_BUFFER);
    KeepDevMode(block, size);
    return pr::ClosePrinter(h) ? 1 : 0;
}

int32_t PrintableSize(VXHANDLE dc, int index) {
    // A given device context is measured directly, so the kept mode is neither used nor dropped.
    if (dc) return os::gdi::GetDeviceCaps(os::gdi::HDC(dc), index);
    const std::string device = ConfiguredDevice();
    size_t size = 0;
    bool fresh = false;
    uint8_t* block = CurrentDevMode(device, &size, &fresh);
    os::gdi::HDC made = pr::CreateDCA("", device, ConfiguredPort(), block, block ? size : 0);
    int32_t v = made ? os::gdi::GetDeviceCaps(made, index) : 0;
    if (made) os::gdi::DeleteDC(made);
    // the kept mode is given up too: the next query starts from the driver's
    if (fresh) RMM_Free(block);
    else iPRN_FreePrintContext();
    return v;
}

} // namespace

std::string ConfiguredDevice() {
    const CFG_PrintSettings* p = Print();
    return p && p->current ? p->current->name : "";
}
std::string ConfiguredPort() {
    const CFG_PrintSettings* p = Print();
    return p && p->current ? p->current->port : "";
}

// `fresh` carries the ownership: when true the caller must free the block or hand it to
// KeepDevMode, when false it is the module's kept block and must not be freed directly. `device`
// matters only while nothing is kept. On failure the result is null and `fresh` is false.
uint8_t* CurrentDevMode(const std::string& device, size_t* size, bool* fresh) {
    *fresh = false;
    if (M().context) {
        *size = M().contextSize;
        return M().context;
    }
    uint8_t* b = FreshDevMode(device, size);
    *fresh = b != nullptr;
    return b;
}

void KeepDevMode(uint8_t* block, size_t size) {
    // Change passes the kept block itself back in, so the pointers are compared first; freeing
    // without that test would leave the module holding released memory.
    if (M().context && M().context != block) RMM_Free(M().context);
    M().context = block;
    M().contextSize = size;
}

} // namespace vx::prn

using namespace vx::prn;

VX_BEGIN_DECLS

VX_EXPORT void* iPRN_CreatePrintContext(const char* printer) {
    // The block belongs to the caller and is not kept until it goes through iPRN_SetPrintContext.
    // The handle serves only to prove that the printer opens, since FreshDevMode works by name.
    if (!printer) return nullptr;
    pr::HPRINTER h = 0;
    if (!pr::OpenPrinterA(printer, &h)) return nullptr;
    size_t size = 0;
    uint8_t* b = FreshDevMode(printer, &size);
    pr::ClosePrinter(h);
    return b;
}

// Returns 1 when the block is taken over, 0 when it is already the kept one and -1 when refused.
// After a 1 the module frees it with RMM_Free, so the caller must not.
VX_EXPORT int32_t iPRN_SetPrintContext(uint8_t* block) {
    Guard g("iPRN_SetPrintContext");
    if (g.refused()) return -1;
    if (block == M().context) return 0;
    // outside data: a block the os/ reader refuses is neither kept nor read further
    if (!Valid(block, kBlock)) return -1;
    KeepDevMode(block, kBlock);
    return 1;
}

// The pointer is only lent: it dies when the mode is replaced or freed, which a width or length
// query without a device context also does.
VX_EXPORT void* iPRN_GetPrintContext(void) { return M().context; }

VX_EXPORT int32_t iPRN_FreePrintContext(void) {
    if (M().context) RMM_Free(M().context);
    // Clearing the pointer keeps a second call from freeing the same block again.
    M().context = nullptr;
    M().contextSize = 0;
    return 1;
}

VX_EXPORT int32_t iPRN_GetTrayCount(int32_t* count) {
    const int32_t n = Capability(pr::DC_BINS, nullptr, 0);
    if (count) *count = n;
    // `count` gets the full value, the result only its low 16 bits as a signed number; a failure's
    // -1 survives the narrowing.
    return int16_t(n);
}

VX_EXPORT int32_t iPRN_GetTrayIDS(uint16_t* out) {
    const int32_t n = Capability(pr::DC_BINS, nullptr, 0);
    // A null `out` returns the count, so a caller can size the buffer at two bytes a tray first.
    if (n <= 0 || !out) return int16_t(n);
    return int16_t(Capability(pr::DC_BINS, out, size_t(n) * 2));
}

VX_EXPORT int32_t iPRN_GetTrayNames(char* out) {
    const int32_t n = Capability(pr::DC_BINNAMES, nullptr, 0);
    if (n <= 0 || !out) return int16_t(n);
    return int16_t(Capability(pr::DC_BINNAMES, out, size_t(n) * pr::kBinNameChars));
}

VX_EXPORT int32_t iPRN_GetTrayCouplets(uint8_t* out) {
    // The buffer needs 66 bytes a tray, so three trays take 198.
    return int16_t(Couplets(pr::DC_BINS, pr::DC_BINNAMES, pr::kBinNameChars, 24, out));
}

VX_EXPORT int32_t iPRN_GetPaperCount(int32_t* count) {
    const int32_t n = Capability(pr::DC_PAPERS, nullptr, 0);
    if (count) *count = n;
    return int16_t(n);
}

VX_EXPORT int32_t iPRN_GetPaperCouplets(uint8_t* out) {
    return int16_t(Couplets(pr::DC_PAPERS, pr::DC_PAPERNAMES, pr::kPaperNameChars, 64, out));
}

VX_EXPORT int32_t iPRN_GetPrinterExtent(int32_t which) {
    if (which != 1 && which != 2) return -1;
    int32_t pt[2] = {};
    if (Capability(which == 1 ? pr::DC_MAXEXTENT : pr::DC_MINEXTENT, pt, sizeof pt) < 0) return -1;
    // The first value goes in the low word, the second in the high word: 2159 and 3556 give 3556 *
    // 65536 + 2159 = 233048175.
    return int32_t(uint32_t(uint16_t(pt[0])) | uint32_t(uint16_t(pt[1])) << 16);
}

static int32_t ReadField(int16_t pr::DevMode::*field) {
    size_t size = 0;
    bool fresh = false;
    uint8_t* b = CurrentDevMode(ConfiguredDevice(), &size, &fresh);
    pr::DevMode dm;
    const bool ok = b && pr::ReadDevMode(b, size, &dm);
    // The block can go before the field is read because `dm` holds the parsed values.
    if (fresh) RMM_Free(b);
    return ok ? int32_t(uint16_t(dm.*field)) : 0xFFFF;
}

VX_EXPORT int32_t iPRN_GetTray(void) { return ReadField(&pr::DevMode::defaultSource); }
VX_EXPORT int32_t iPRN_GetPaper(void) { return ReadField(&pr::DevMode::paperSize); }

VX_EXPORT int32_t iPRN_SetTray(int32_t bin) {
    return Change([&](pr::DevMode& dm) {
        // Assigned, not added, so the driver is told of these two fields alone; the paper goes
        // along with its present value.
        dm.fields = pr::DM_PAPERSIZE | pr::DM_DEFAULTSOURCE;   // 514
        dm.defaultSource = int16_t(bin);
    });
}

VX_EXPORT int32_t iPRN_SetPaper(int32_t paper) {
    return Change([&](pr::DevMode& dm) {
        dm.fields = pr::DM_PAPERSIZE | pr::DM_DEFAULTSOURCE;
        dm.paperSize = int16_t(paper);
    });
}

VX_EXPORT int32_t iPRN_SetPaperSize(int32_t width, int32_t length) {
    return Change([&](pr::DevMode& dm) {
        // The sizes are in tenths of a millimetre, so A4 is 2100 by 2970.
        dm.fields = pr::DM_PAPERLENGTH | pr::DM_PAPERWIDTH | pr::DM_COPIES;   // 268
        dm.paperSize = pr::DMPAPER_USER;
        dm.paperWidth = int16_t(width);
        dm.paperLength = int16_t(length);
    });
}

VX_EXPORT int32_t iPRN_ResetPaperSize(void) {
    const std::string device = ConfiguredDevice();
    pr::HPRINTER h = 0;
    if (!pr::OpenPrinterA(device, &h)) return 0;
    size_t size = 0;
    uint8_t* b = FreshDevMode(device, &size);
    // The whole kept mode is replaced by the driver's own, so a tray chosen earlier is reset along
    // with the paper.
    if (b) KeepDevMode(b, size);
    return pr::ClosePrinter(h) ? 1 : 0;
}

VX_EXPORT int32_t iPRN_GetPrinterWidth(VXHANDLE dc) { return PrintableSize(dc, os::gdi::HORZRES); }
VX_EXPORT int32_t iPRN_GetPrinterLength(VXHANDLE dc) { return PrintableSize(dc, os::gdi::VERTRES); }

VX_EXPORT int32_t iPRN_WinPrtSetup(VXLPARAM, VXHANDLE owner, VXLPARAM, VXLPARAM) {
    return CDL_PrintSetupDialog(0, owner) ? 0 : -1;
}

VX_END_DECLS
