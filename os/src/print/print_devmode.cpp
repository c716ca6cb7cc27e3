// Device-mode blocks, printer handles, document properties and device capabilities.
#include "print_internal.h"
#include "../byte_order.h"

#include "os/dialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace os::print {

namespace {

// Converts device modes between a fixed little-endian byte block and DevMode, and answers queries
// about a printer from its record. A caller's block is checked and decoded by ReadDevMode, laid
// over the printer's defaults by MergeDevMode and encoded again by WriteDevMode;
// DocumentPropertiesA runs that whole path, with an optional prompt before the write. GeometryOf
// turns a finished mode into pixel measures for a page. An open printer handle stands for a name,
// so the printer's record is looked up again at each use instead of being kept with the handle.
constexpr uint32_t kDriverMagic = 0x52445856;   // "VXDR"
// The fields a default mode claims. Paper length and width are left out because they count only
// for a custom size; MergeDevMode sets and clears those two bits.
constexpr uint32_t kAllFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE |
                                DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_COLLATE;
// Both the smallest side accepted for a custom size and the answer to DC_MINEXTENT; 100 is 10 mm.
constexpr int32_t kMinExtent = 100;   // tenths of a millimetre

using os::le::Get16;
using os::le::Get32;
using os::le::Put16;
using os::le::Put32;
// Stops at the first zero byte or after n bytes, so a field filled to its full width without a
// terminator is still read within its bounds.
std::string GetText(const uint8_t* p, size_t n) {
    size_t len = 0;
    while (len < n && p[len]) ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}
// Clears the whole field and copies at most n - 1 bytes, so the text always ends in a zero and
// nothing old remains behind it. With n = 32 a 40-byte name keeps its first 31 bytes. n must be at
// least 1, or n - 1 wraps.
void PutText(uint8_t* p, size_t n, const std::string& s) {
    memset(p, 0, n);
    memcpy(p, s.data(), std::min(s.size(), n - 1));
}

// A nonzero handle decides alone and the name argument is then ignored; the name counts only when
// the handle is 0.
bool PrinterOf(HPRINTER h, const std::string& name, os::printer::Printer* out) {
    if (h) {
        // Hides the parameter of the same name, so the lookup below uses the name stored with the
        // handle.
        std::string name;
        if (!internal::PrinterHandleName(h, &name)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        return os::printer::Find(name, out);
    }
    if (!os::printer::Find(name, out)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return false;
    }
    return true;
}

// Returns a pointer into the caller's vector, valid only while that vector lives unchanged.
// Callers therefore keep the PapersOf result in a local. With duplicate ids the first entry wins.
const os::printer::PageSize* PaperById(const std::vector<os::printer::PageSize>& papers, int16_t id) {
    for (const auto& ps : papers)
        if (ps.id == id) return &ps;
    return nullptr;
}

// Takes the maximum of each side separately, so the result need not be a real paper: 2100 x 2970
// and 2160 x 2790 give 2160 x 2970. An empty list leaves the minimum extent.
void MaxExtent(const os::printer::Printer& p, int32_t* w, int32_t* h) {
    *w = *h = kMinExtent;
    for (const auto& ps : os::printer::PapersOf(p)) {
        *w = std::max(*w, ps.width);
        *h = std::max(*h, ps.height);
    }
}

} // namespace

// The null and size tests come first, so the fixed offsets are read only inside the block. Nothing
// reaches out unless every check passes, and a null out makes this a pure validity check, as
// DeviceCapabilitiesA uses it.
bool ReadDevMode(const uint8_t* data, size_t size, DevMode* out) {
    if (!data || size < kDevModeSize || Get16(data + 36) != kDevModePublic || Get16(data + 38) != kDevModeDriver ||
        Get32(data + 96) != kDriverMagic) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    DevMode d;
    d.deviceName = GetText(data, 32);
    d.specVersion = Get16(data + 32);
    d.driverVersion = Get16(data + 34);
    d.fields = Get32(data + 40);
    // The order of this table is the byte layout: entry i lies at 44 + 2 * i, so orientation is at
    // 44, copies at 54 and collate at 66. WriteDevMode lists the same order, and the two must
    // change together.
    int16_t* f[] = {&d.orientation, &d.paperSize, &d.paperLength, &d.paperWidth, &d.scale,
                    &d.copies,      &d.defaultSource, &d.printQuality, &d.color, &d.duplex,
                    &d.yResolution, &d.collate};
    for (size_t i = 0; i < 12; ++i) *f[i] = static_cast<int16_t>(Get16(data + 44 + 2 * i));
    d.formName = GetText(data + 68, 28);
    d.output = Get32(data + 100);
    if (out) *out = d;
    return true;
}

// Writes the same size constants and magic that ReadDevMode demands, so the result reads back.
// Only the first kDevModeSize bytes are touched, however large the buffer is. A missing or short
// buffer gives false without setting the last error.
bool WriteDevMode(const DevMode& d, uint8_t* out, size_t size) {
    if (!out || size < kDevModeSize) return false;
    memset(out, 0, kDevModeSize);
    PutText(out, 32, d.deviceName);
    Put16(out + 32, d.specVersion);
    Put16(out + 34, d.driverVersion);
    Put16(out + 36, kDevModePublic);
    Put16(out + 38, kDevModeDriver);
    Put32(out + 40, d.fields);
    const int16_t f[] = {d.orientation, d.paperSize, d.paperLength, d.paperWidth, d.scale,       d.copies,
                         d.defaultSource, d.printQuality, d.color, d.duplex, d.yResolution, d.collate};
    for (size_t i = 0; i < 12; ++i) Put16(out + 44 + 2 * i, static_cast<uint16_t>(f[i]));
    PutText(out + 68, 28, d.formName);
    Put32(out + 96, kDriverMagic);
    Put32(out + 100, d.output);
    return true;
}

namespace internal {

// Builds a mode from the printer's own settings, replacing values that do not fit its lists.
// Members not assigned here, such as scale and duplex, keep DevMode's initial values.
DevMode DefaultDevMode(const os::printer::Printer& p) {
    DevMode d;
    // 31 characters leave room for the terminator in the block's 32-byte name; the form name is
    // cut to 27 for its 28 bytes likewise.
    d.deviceName = p.name.substr(0, 31);
    d.fields = kAllFields;
    d.orientation = p.orientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    auto papers = os::printer::PapersOf(p);
    const auto* paper = PaperById(papers, p.paperSize);
    // An unknown paper id falls back to the first paper, so PapersOf has to return at least one
    // entry. The bins below rely on the same.
    if (!paper) paper = &papers[0];
    d.paperSize = paper->id;
    d.paperWidth = static_cast<int16_t>(paper->width);
    d.paperLength = static_cast<int16_t>(paper->height);
    d.formName = paper->name.substr(0, 27);
    d.copies = std::max<int16_t>(1, p.copies);
    auto bins = os::printer::BinsOf(p);
    d.defaultSource = bins[0].id;
    for (const auto& b : bins)
        if (b.id == p.defaultSource) d.defaultSource = b.id;
    d.printQuality = static_cast<int16_t>(p.dpiX);
    d.yResolution = static_cast<int16_t>(p.dpiY);
    // Colour needs both a colour device and a setting other than monochrome.
    d.color = p.colourDevice && p.color != DMCOLOR_MONOCHROME ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    d.output = static_cast<uint32_t>(p.output);
    return d;
}

// A field is taken only when its bit is set in the input and its value passes the test; otherwise
// the value in d stays, with no error. So d must already hold a usable mode, such as
// DefaultDevMode's. The order matters for paper: a custom size overrides a paper id.
void MergeDevMode(const os::printer::Printer& p, const DevMode& in, DevMode* d) {
    auto papers = os::printer::PapersOf(p);
    uint32_t f = in.fields;
    if ((f & DM_ORIENTATION) && (in.orientation == DMORIENT_PORTRAIT || in.orientation == DMORIENT_LANDSCAPE))
        d->orientation = in.orientation;
    if (f & DM_PAPERSIZE) {
        if (const auto* paper = PaperById(papers, in.paperSize)) {
            d->paperSize = paper->id;
            d->paperWidth = static_cast<int16_t>(paper->width);
            d->paperLength = static_cast<int16_t>(paper->height);
            d->formName = paper->name.substr(0, 27);
            // A listed paper ends any custom size d held, so its length and width are no longer
            // claimed.
            d->fields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
        }
    }
    // A custom size: both lengths given and within the printer's extents.
    if ((f & DM_PAPERLENGTH) && (f & DM_PAPERWIDTH)) {
        int32_t maxW, maxH;
        MaxExtent(p, &maxW, &maxH);
        // Both sides must pass or the custom size is dropped as a whole. With a largest extent of
        // 2100 x 2970, a width of 1500 and length of 2000 is taken, while 2200 x 2000 changes
        // nothing.
        if (in.paperWidth >= kMinExtent && in.paperWidth <= maxW && in.paperLength >= kMinExtent &&
            in.paperLength <= maxH) {
            d->paperSize = DMPAPER_USER;
            d->paperWidth = in.paperWidth;
            d->paperLength = in.paperLength;
            d->formName.clear();
            d->fields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        }
    }
    if ((f & DM_SCALE) && in.scale >= 1 && in.scale <= 1000) d->scale = in.scale;
    if ((f & DM_COPIES) && in.copies >= 1 && in.copies <= 999) d->copies = in.copies;
    if (f & DM_DEFAULTSOURCE)
        for (const auto& b : os::printer::BinsOf(p))
            if (b.id == in.defaultSource) d->defaultSource = b.id;
    if (f & DM_COLOR) {
        if (in.color == DMCOLOR_MONOCHROME || (in.color == DMCOLOR_COLOR && p.colourDevice)) d->color = in.color;
    }
    if ((f & DM_DUPLEX) && in.duplex >= 1 && in.duplex <= 3) d->duplex = in.duplex;
    if ((f & DM_COLLATE) && (in.collate == 0 || in.collate == 1)) d->collate = in.collate;
    // Runs last, so a matching form name replaces a paper chosen by id; while d holds a custom
    // size the name is ignored.
    if ((f & DM_FORMNAME) && d->paperSize != DMPAPER_USER)
        for (const auto& ps : papers)
            if (ps.name == in.formName) {
                d->paperSize = ps.id;
                d->paperWidth = static_cast<int16_t>(ps.width);
                d->paperLength = static_cast<int16_t>(ps.height);
                d->formName = ps.name.substr(0, 27);
            }
    // The resolution is the device's: a quality or y resolution asked for is not honoured.
}

// Works out the sheet and its printable area in pixels, first in tenths of a millimetre and
// upright, then turned for landscape, then scaled. The rotation must come before scaling because
// the two axes may have different resolutions.
Geometry GeometryOf(const os::printer::Printer& p, const DevMode& dm) {
    Geometry g;
    g.dpiX = p.dpiX > 0 ? p.dpiX : 300;
    g.dpiY = p.dpiY > 0 ? p.dpiY : 300;
    int32_t w = dm.paperWidth, h = dm.paperLength;
    // Only a custom size with two positive sides is trusted from the mode itself; otherwise the
    // sizes come from the printer's paper list, falling back to its first entry.
    if (dm.paperSize != DMPAPER_USER || w <= 0 || h <= 0) {
        auto papers = os::printer::PapersOf(p);
        const auto* paper = PaperById(papers, dm.paperSize);
        if (!paper) paper = &papers[0];
        w = paper->width;
        h = paper->height;
    }
    int32_t m[4] = {p.margins[0], p.margins[1], p.margins[2], p.margins[3]};   // left, top, right, bottom
    if (dm.orientation == DMORIENT_LANDSCAPE) {
        std::swap(w, h);
        // The sheet turns a quarter: its left edge was the bottom.
        int32_t l = m[0], t = m[1], r = m[2], b = m[3];
        // Margins of 10, 20, 30, 40 (left, top, right, bottom) become 40, 10, 20, 30. The copies
        // above are needed because each slot is overwritten while its old value is still wanted.
        m[0] = b, m[1] = l, m[2] = t, m[3] = r;
    }
    g.paperW10 = w;
    g.paperH10 = h;
    // An inch is 254 tenths of a millimetre. A width of 2100 at 300 dpi is 2480.3, rounded to 2480
    // pixels.
    auto px = [](int32_t tenths, int32_t dpi) { return static_cast<int32_t>(std::lround(tenths * dpi / 254.0)); };
    g.physW = px(w, g.dpiX);
    g.physH = px(h, g.dpiY);
    g.offX = px(m[0], g.dpiX);
    g.offY = px(m[1], g.dpiY);
    // Margins that use up the sheet still leave one pixel, so neither side of the printable area
    // is zero or negative.
    g.horzRes = std::max(1, g.physW - g.offX - px(m[2], g.dpiX));
    g.vertRes = std::max(1, g.physH - g.offY - px(m[3], g.dpiY));
    g.mono = !p.colourDevice || dm.color == DMCOLOR_MONOCHROME;
    return g;
}

} // namespace internal

bool OpenPrinterA(const std::string& name, HPRINTER* out) {
    if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *out = 0;
    // Only existence is checked here, so no record is asked for. On failure the caller's handle
    // has already been set to 0.
    if (!os::printer::Find(name, nullptr)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return false;
    }
    *out = internal::AddPrinterHandle(name);
    return true;
}

bool ClosePrinter(HPRINTER printer) {
    if (!internal::DropPrinterHandle(printer)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

// Returns the block size for mode 0, -1 on failure, and otherwise the dialog's IDOK or IDCANCEL.
// The input is fully decoded before anything is written, so in and out may be the same buffer.
int32_t DocumentPropertiesA(Handle window, HPRINTER printer, const std::string& deviceName, uint8_t* out,
                            size_t outSize, const uint8_t* in, size_t inSize, int mode) {
    os::printer::Printer p;
    if (!PrinterOf(printer, deviceName, &p)) return -1;
    if (mode == 0) return static_cast<int32_t>(kDevModeSize);
    DevMode d = internal::DefaultDevMode(p);
    if (mode & DM_IN_BUFFER) {
        DevMode given;
        if (!ReadDevMode(in, in ? inSize : 0, &given)) return -1;
        internal::MergeDevMode(p, given, &d);
    }
    // Checked before the prompt, so the user is not asked to confirm a result that cannot be
    // delivered.
    if ((mode & DM_OUT_BUFFER) && (!out || outSize < kDevModeSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return -1;
    }
    if (mode & DM_IN_PROMPT) {
        int answer = os::dialog::MessageBox(window, "Document properties", p.name, os::dialog::MB_OKCANCEL);
        // Anything but OK leaves the output buffer as it was.
        if (answer != os::dialog::IDOK) return os::dialog::IDCANCEL;
    }
    if (mode & DM_OUT_BUFFER) WriteDevMode(d, out, outSize);
    return os::dialog::IDOK;
}

// The second name is ignored, and a device mode is only checked for validity: the answers depend
// on the printer alone.
int32_t DeviceCapabilitiesA(const std::string& deviceName, const std::string&, int capability, void* outV,
                            size_t outSize, const uint8_t* devMode, size_t devModeSize) {
    os::printer::Printer p;
    if (!os::printer::Find(deviceName, &p)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return -1;
    }
    if (devMode && !ReadDevMode(devMode, devModeSize, nullptr)) return -1;
    auto* out = static_cast<uint8_t*>(outV);
    auto papers = os::printer::PapersOf(p);
    auto bins = os::printer::BinsOf(p);
    // Fills count entries of `each` bytes when there is room for all of them.
    auto fill = [&](size_t count, size_t each, auto put) -> int32_t {
        // A null buffer asks for the count, so a caller can size its buffer first. Three papers
        // need 6 bytes for DC_PAPERS; with 4, the call fails and writes nothing.
        if (!out) return static_cast<int32_t>(count);
        if (outSize < count * each) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return -1;
        }
        // Clearing first pads names shorter than their slot with zeros.
        memset(out, 0, count * each);
        for (size_t i = 0; i < count; ++i) put(out + i * each, i);
        return static_cast<int32_t>(count);
    };
    auto name = [](uint8_t* at, const std::string& s, size_t width) {
        memcpy(at, s.data(), std::min(s.size(), width));   // a full-width name has no terminator
    };
    switch (capability) {
    case DC_FIELDS: return static_cast<int32_t>(kAllFields | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
    case DC_PAPERS:
        return fill(papers.size(), 2, [&](uint8_t* at, size_t i) { Put16(at, static_cast<uint16_t>(papers[i].id)); });
    case DC_PAPERSIZE:
        return fill(papers.size(), 8, [&](uint8_t* at, size_t i) {
            Put32(at, static_cast<uint32_t>(papers[i].width));
            Put32(at + 4, static_cast<uint32_t>(papers[i].height));
        });
    case DC_PAPERNAMES:
        return fill(papers.size(), kPaperNameChars,
                    [&](uint8_t* at, size_t i) { name(at, papers[i].name, kPaperNameChars); });
    case DC_BINS:
        return fill(bins.size(), 2, [&](uint8_t* at, size_t i) { Put16(at, static_cast<uint16_t>(bins[i].id)); });
    case DC_BINNAMES:
        return fill(bins.size(), kBinNameChars, [&](uint8_t* at, size_t i) { name(at, bins[i].name, kBinNameChars); });
    case DC_MINEXTENT:
    case DC_MAXEXTENT: {
        int32_t w = kMinExtent, h = kMinExtent;
        if (capability == DC_MAXEXTENT) MaxExtent(p, &w, &h);
        // A missing or small buffer is no error here, since the return value carries both sides
        // too.
        if (out && outSize >= 8) {
            Put32(out, static_cast<uint32_t>(w));
            Put32(out + 4, static_cast<uint32_t>(h));
        }
        // Height goes in the high word and width in the low one: 100 x 100 gives 6553700.
        return static_cast<int32_t>((static_cast<uint32_t>(h) << 16) | static_cast<uint32_t>(w & 0xFFFF));
    }
    case DC_ENUMRESOLUTIONS:
        return fill(1, 8, [&](uint8_t* at, size_t) {
            Put32(at, static_cast<uint32_t>(p.dpiX));
            Put32(at + 4, static_cast<uint32_t>(p.dpiY));
        });
    case DC_ORIENTATION: return 90;
    case DC_COPIES: return p.maxCopies;
    case DC_COLORDEVICE: return p.colourDevice ? 1 : 0;
    case DC_DUPLEX: return 0;
    case DC_SIZE: return static_cast<int32_t>(kDevModePublic);
    case DC_EXTRA: return static_cast<int32_t>(kDevModeDriver);
    case DC_VERSION: return kDevModeVersion;
    case DC_DRIVER: return 1;
    default: SetLastError(ERROR_INVALID_PARAMETER); return -1;
    }
}

} // namespace os::print
