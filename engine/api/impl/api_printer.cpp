// The printer choice, the print settings every later print uses, and the current printer's
// trays and paper sizes as the print plug-in reports them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/impl.h"
#include "vx/isl_print.h"
#include "vx/stubs.h"

#include "impl/api_frame.h"
#include "impl/api_print_options.h"

namespace {

using namespace vx::api;

constexpr int32_t kFlagPrintToFile = 0x01, kFlagCollate = 0x02, kFlagTile = 0x04, kFlagCenter = 0x08,
                  kFlagRasterize = 0x10, kFlagSmallBuffer = 0x20, kFlagBanner = 0x40, kFlagDin19052 = 0x80;
constexpr size_t kTrayName = 24, kCouplet = 66, kCoupletName = 64;
constexpr int32_t kMostEntries = 1024;

struct Pair {
    int32_t api, stored;
};
constexpr Pair kAnnotations[] = {{1, 4}, {2, 2}, {3, 3}, {4, 1}};
constexpr Pair kHotspots[] = {{1, 4}, {2, 5}, {3, 1}};
template <size_t N> int32_t Stored(const Pair (&t)[N], int32_t v) {
    for (const Pair& p : t)
        if (p.api == v) return p.stored;
    return -1;
}
template <size_t N> int32_t Api(const Pair (&t)[N], int32_t v) {
    for (const Pair& p : t)
        if (p.stored == v) return p.api;
    return -1;
}

CFG_PrintSettings* Print() { return static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0)); }
int32_t Store(const CFG_PrintSettings* p, int32_t write) {
    return IMPL_ConvertResultToAPI(CFG_SetDefaults(CFG_PRINT, p, write ? 1 : 0));
}

// The name up to its first "." (all of it without one), then ".prn".
void PrintFileName(char* out, size_t size, const char* name) {
    // The first dot of the file's own name: a dot in a folder name leaves the folder whole.
    const char* base = strrchr(name, '/');
    const char* dot = strchr(base ? base + 1 : name, '.');
    const size_t keep = dot ? size_t(dot - name) : strlen(name);
    snprintf(out, size, "%.*s.prn", int(keep < size ? keep : size), name);
}

// The tray count from the plug-in; a failure is the result.
int32_t TrayCount(int32_t* count) {
    int32_t n = 0;
    if (PRN_GetTrayCount(&n) == -1 || n < 0 || n > kMostEntries) return VN_ERR_FAILURE;
    *count = n;
    return 0;
}

// Couplets (16-bit id, 64-byte name) as "%d,%s" then ", %d,%s", checked against the room the
// text itself takes, the terminator included.
int32_t CoupletList(const std::vector<uint8_t>& entries, int32_t count, char* buffer, int32_t size) {
    std::string text;
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* e = entries.data() + size_t(i) * kCouplet;
        int16_t id = 0;
        memcpy(&id, e, sizeof id);
        const std::string name(reinterpret_cast<const char*>(e + 2), strnlen(reinterpret_cast<const char*>(e + 2), kCoupletName));
        text += (i ? ", " : "") + std::to_string(id) + "," + name;
    }
    if (text.size() + 1 > size_t(size)) return VN_ERR_FAILURE;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

// Millimetres per engine unit, 0 for a unit that is no length.
double MillimetresPer(int32_t unit) {
    switch (unit) {
    case CFG_UNIT_INCH: return 25.4;
    case CFG_UNIT_CM: return 10.0;
    case CFG_UNIT_MM: return 1.0;
    case CFG_UNIT_M: return 1000.0;
    case CFG_UNIT_FEET: return 304.8;
    case CFG_UNIT_POINTS: return 25.4 / 72.0;
    case CFG_UNIT_TWIPS: return 25.4 / 1440.0;
    default: return 0.0;
    }
}

} // namespace

int32_t IMPL_SetPrinterName(const char* printerName, const char* driverName, const char* deviceName) {
    VN_IMPL_FRAME("SetPrinterName", "printerName=%s, driverName=%s, deviceName=%s", printerName ? printerName : "",
                  driverName ? driverName : "", deviceName ? deviceName : "");
    if (call.Check(printerName && driverName && deviceName, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    const int32_t r = ISL_SetPrinterName(printerName, driverName, deviceName);
    PRN_FreePrintContext();
    return call.Finish(IMPL_ConvertResultToAPI(r));
}

int32_t IMPL_GetPrinterName(int16_t bufferLength, char* pBuffer) {
    VN_IMPL_FRAME("GetPrinterName", "bufferLength=%d, pBuffer=%#lX", int(bufferLength), long(uintptr_t(pBuffer)));
    return call.Finish(IMPL_ConvertResultToAPI(ISL_GetPrinterName(bufferLength, pBuffer)));
}

int32_t IMPL_GetPrinterNames(int16_t bufferLength, char* pBuffer) {
    VN_IMPL_FRAME("GetPrinterNames", "bufferLength=%d, pBuffer=%#lX", int(bufferLength), long(uintptr_t(pBuffer)));
    return call.Finish(IMPL_ConvertResultToAPI(ISL_GetPrinterNames(bufferLength, pBuffer)));
}

int32_t IMPL_RefreshPrintOptions(void) {
    VN_IMPL_FRAME("RefreshPrintOptions", "%s", "");
    CFG_GetDefaults(CFG_PRINT, 1);
    CFG_RefreshIniValues(CFG_PRINT);
    return call.Finish(IMPL_ConvertResultToAPI(ISL_RefreshPrintOptions()));
}

int32_t IMPL_SetPrintOptions(int16_t colorType, int16_t threshold, int16_t brightness, int16_t scaleType,
                             int16_t orientation, int16_t annotations, int16_t hotspots, int32_t flags,
                             const char* fileName, int32_t writeToIni, int32_t version) {
    VN_IMPL_FRAME("SetPrintOptions",
                  "colorType=%d, threshold=%d, brightness=%d, scaleType=%d, orientation=%d, annotations=%d, "
                  "hotspots=%d, flags=%#X, fileName=%s, writeToIni=%d, version=%d",
                  int(colorType), int(threshold), int(brightness), int(scaleType), int(orientation),
                  int(annotations), int(hotspots), unsigned(flags), fileName ? fileName : "", int(writeToIni),
                  int(version));
    CFG_PrintSettings* p = Print();
    if (call.Check(p != nullptr, VN_ERR_FAILURE).Failed()) return call.Result();
    const int32_t scale = PrintScale(scaleType), orient = PrintOrientation(orientation);
    call.Check(colorType >= 0 && colorType <= 4 && scale != -1 && orient != -1, VN_ERR_INVALID_PARAMETERS);
    // Every argument is checked before the first store: a refused call changes nothing.
    const int32_t notes = Stored(kAnnotations, annotations), spots = Stored(kHotspots, hotspots);
    if (version == 2) {
        call.Check(threshold <= 255 && brightness >= -50 && brightness <= 150, VN_ERR_INVALID_PARAMETERS);
        call.Check(notes != -1 && spots != -1, VN_ERR_INVALID_PARAMETERS);
    }
    if (call.Failed()) return call.Result();
    p->mode = orient;
    p->scaleType = scale;
    p->bilevel = colorType;
    p->center = (flags & kFlagCenter) ? 1 : 0;
    p->merge = (flags & kFlagRasterize) ? 1 : 0;
    p->banner = (flags & kFlagBanner) ? 1 : 0;
    if (version == 2) {
        p->annotations = notes;
        p->hotspots = spots;
        p->thresholdValue = threshold;
        p->ditherValue = brightness;
        p->tile = (flags & kFlagTile) ? 1 : 0;
        p->useSmallBuffer = (flags & kFlagSmallBuffer) ? 1 : 0;
        p->copies[1] = (flags & kFlagCollate) ? 1 : 0;
        p->printToFile = (flags & kFlagPrintToFile) ? 1 : 0;
        if (p->printToFile && fileName && *fileName)
            PrintFileName(p->printToFileName, sizeof p->printToFileName, fileName);
    }
    return call.Finish(Store(p, writeToIni));
}

int32_t IMPL_GetPrintOptions(int16_t* colorType, int16_t* threshold, int16_t* brightness, int16_t* scaleType,
                             int16_t* orientation, int16_t* annotations, int16_t* hotspots, int16_t* fileFlags,
                             char* fileName) {
    VN_IMPL_FRAME("GetPrintOptions", "colorType=%#lX, fileName=%#lX", long(uintptr_t(colorType)),
                  long(uintptr_t(fileName)));
    const CFG_PrintSettings* p = Print();
    if (call.Check(p != nullptr, VN_ERR_FAILURE).Failed()) return call.Result();
    auto put = [](int16_t* where, int32_t v) {
        if (where) *where = int16_t(v);
    };
    if (p->bilevel < 0 || p->bilevel > 4) return call.Finish(VN_ERR_FAILURE);
    put(colorType, p->bilevel);
    const int32_t scale = PrintScaleToClient(p->scaleType);
    if (scale == -1) return call.Finish(VN_ERR_FAILURE);
    put(scaleType, scale);
    const int32_t orient = PrintOrientationToClient(p->mode);
    if (orient == -1) return call.Finish(VN_ERR_FAILURE);
    put(orientation, orient);
    const int32_t notes = Api(kAnnotations, p->annotations);
    if (notes == -1) return call.Finish(VN_ERR_FAILURE);
    put(annotations, notes);
    const int32_t spots = Api(kHotspots, p->hotspots);
    if (spots == -1) return call.Finish(VN_ERR_FAILURE);
    put(hotspots, spots);
    put(threshold, p->thresholdValue);
    put(brightness, p->ditherValue);
    put(fileFlags, (p->printToFile ? kFlagPrintToFile : 0) | (p->center ? kFlagCenter : 0) |
                       (p->merge ? kFlagRasterize : 0) | (p->banner ? kFlagBanner : 0));
    // The record's field is the most the caller's buffer is asked to hold.
    if (fileName) API_CopyText(fileName, int32_t(sizeof p->printToFileName), p->printToFileName);
    return call.Finish(0);
}

int32_t IMPL_SetPrintTileOptions(int32_t overlapX, int32_t overlapY, int32_t flags, const char* fileName,
                                 int32_t writeToIni) {
    VN_IMPL_FRAME("SetPrintTileOptions", "overlapX=%d, overlapY=%d, flags=%#X, fileName=%s, writeToIni=%d",
                  int(overlapX), int(overlapY), unsigned(flags), fileName ? fileName : "", int(writeToIni));
    CFG_PrintSettings* p = Print();
    if (call.Check(p != nullptr, VN_ERR_FAILURE).Failed()) return call.Result();
    p->overlapY = overlapY;
    p->tile = (flags & kFlagTile) ? 1 : 0;
    p->overlapX = overlapX;
    p->tilingOption = (flags & kFlagDin19052) ? 1 : 0;
    p->scaleType = 2;
    // The tile file name has no field of its own in the record: it is traced, not kept.
    // Not written here: the next store of the print settings writes them.
    return call.Finish(0);
}

int32_t IMPL_SetMorePrintOptions(int32_t printerMode, int32_t marginsFlag, double top, double bottom, double left,
                                 double right, int32_t marginUnits, int16_t printMode, int32_t minVectorWidthFlag,
                                 double value, int32_t units, int32_t writeToIni) {
    VN_IMPL_FRAME("SetMorePrintOptions",
                  "printerMode=%d, marginsFlag=%d, top=%f, bottom=%f, left=%f, right=%f, marginUnits=%d, "
                  "printMode=%d, minVectorWidthFlag=%d, value=%f, units=%d, writeToIni=%d",
                  int(printerMode), int(marginsFlag), top, bottom, left, right, int(marginUnits), int(printMode),
                  int(minVectorWidthFlag), value, int(units), int(writeToIni));
    CFG_PrintSettings* p = Print();
    if (call.Check(p != nullptr, VN_ERR_FAILURE).Failed()) return call.Result();
    static const int32_t kModes[] = {0, 32, 64, 128, 256, 512, 1024, 36};
    bool known = false;
    for (int32_t m : kModes) known = known || m == printerMode;
    call.Check(known, VN_ERR_INVALID_PARAMETERS);
    // The margin units are checked with the mode, before anything is stored.
    if (marginsFlag) call.Check(marginUnits == 1 || marginUnits == 2, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    if (printerMode != 0) p->printRange = printerMode;
    if (marginsFlag) {
        p->margins.unit = marginUnits;
        p->margins.top = top, p->margins.bottom = bottom, p->margins.left = left, p->margins.right = right;
    }
    if (printMode != 0) p->printMode = printMode;
    if (minVectorWidthFlag == 1) {
        p->minVectorWidthFlag = 1;
        p->minVectorWidth.value = value;
        p->minVectorWidth.unit = units;
    }
    return call.Finish(Store(p, writeToIni));
}

int32_t IMPL_GetPrinterMargins(double* top, double* bottom, double* left, double* right, int32_t* units) {
    VN_IMPL_FRAME("GetPrinterMargins", "top=%#lX", long(uintptr_t(top)));
    const CFG_PrintSettings* p = Print();
    if (call.Check(p != nullptr, VN_ERR_FAILURE).Failed()) return call.Result();
    if (top) *top = p->margins.top;
    if (bottom) *bottom = p->margins.bottom;
    if (left) *left = p->margins.left;
    if (right) *right = p->margins.right;
    if (units) *units = p->margins.unit;
    return call.Finish(0);
}

int32_t IMPL_GetPrinterMode(int32_t* mode) {
    VN_IMPL_FRAME("GetPrinterMode", "mode=%#lX", long(uintptr_t(mode)));
    const CFG_PrintSettings* p = Print();
    if (call.Check(p != nullptr, VN_ERR_FAILURE).Failed()) return call.Result();
    // The settings keep "as displayed" as 4, the clients know it as 36.
    call.Out(mode, p->printRange == 4 ? 36 : p->printRange, "*mode=%d");
    return call.Finish(0);
}

int32_t IMPL_GetPrintToFileName(char* pBuffer, int32_t bufferSize) {
    VN_IMPL_FRAME("GetPrintToFileName", "pBuffer=%#lX, bufferSize=%d", long(uintptr_t(pBuffer)), int(bufferSize));
    const CFG_PrintSettings* p = Print();
    if (!p || !p->printToFile) return call.Finish(0);
    if (call.Check(pBuffer && bufferSize >= 1, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    const int32_t r = API_CopyText(pBuffer, bufferSize, p->printToFileName);
    return call.Finish(r == VN_WARN_BUFFER_TOO_SMALL ? r : 0);
}

int32_t IMPL_GetPrinterTrayCount(int32_t* pCount) {
    VN_IMPL_FRAME("GetPrinterTrayCount", "pCount=%#lX", long(uintptr_t(pCount)));
    int32_t n = 0;
    if (call.Check(TrayCount(&n) == 0, VN_ERR_FAILURE).Failed()) return call.Result();
    call.Out(pCount, n, "*pCount=%d");
    return call.Finish(0);
}

int32_t IMPL_GetPrinterTrayIDs(int16_t* pTrayIDs) {
    VN_IMPL_FRAME("GetPrinterTrayIDs", "pTrayIDs=%#lX", long(uintptr_t(pTrayIDs)));
    if (call.Check(pTrayIDs != nullptr, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    const int32_t r = PRN_GetTrayIDS(pTrayIDs);
    return call.Finish(r < 0 ? IMPL_ConvertResultToAPI(r) : 0);
}

int32_t IMPL_GetPrinterTrayID(int32_t* pTrayID) {
    VN_IMPL_FRAME("GetPrinterTrayID", "pTrayID=%#lX", long(uintptr_t(pTrayID)));
    const int32_t tray = int16_t(PRN_GetTray());
    if (pTrayID) *pTrayID = tray;
    return call.Finish(tray == -1 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_GetPrinterTrayNames(char* pBuffer, int32_t bufferSize) {
    VN_IMPL_FRAME("GetPrinterTrayNames", "pBuffer=%#lX, bufferSize=%d", long(uintptr_t(pBuffer)), int(bufferSize));
    int32_t n = 0;
    if (call.Check(TrayCount(&n) == 0, VN_ERR_FAILURE).Failed()) return call.Result();
    if (call.Check(pBuffer && bufferSize >= int32_t(kTrayName) * n, VN_ERR_INVALID_LENGTH).Failed())
        return call.Result();
    std::vector<char> names(kTrayName * size_t(n ? n : 1), 0);
    if (n > 0 && PRN_GetTrayNames(names.data()) == -1) return call.Finish(VN_ERR_FAILURE);
    std::string text;
    for (int32_t i = 0; i < n; i++) {
        const std::string name(names.data() + size_t(i) * kTrayName, strnlen(names.data() + size_t(i) * kTrayName, kTrayName - 1));
        text += (i ? ", " : "") + name;
        call.Info("[%d]=%s", int(i), name.c_str());
    }
    // Full 23-character names and their separators can pass 24 characters a tray: a list
    // that does not fit is refused whole rather than cut.
    if (text.size() + 1 > size_t(bufferSize)) return call.Finish(VN_ERR_INVALID_LENGTH);
    memcpy(pBuffer, text.c_str(), text.size() + 1);
    return call.Finish(0);
}

int32_t IMPL_GetPrinterTrayIDNames(char* pBuffer, int32_t bufferSize) {
    VN_IMPL_FRAME("GetPrinterTrayIDNames", "pBuffer=%#lX, bufferSize=%d", long(uintptr_t(pBuffer)), int(bufferSize));
    if (call.Check(pBuffer && bufferSize >= 1, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    int32_t n = 0;
    if (call.Check(TrayCount(&n) == 0, VN_ERR_FAILURE).Failed()) return call.Result();
    pBuffer[0] = 0;
    if (n == 0) return call.Finish(0);
    std::vector<uint8_t> entries(kCouplet * size_t(n), 0);
    if (PRN_GetTrayCouplets(entries.data()) != n) return call.Finish(VN_ERR_FAILURE);
    return call.Finish(CoupletList(entries, n, pBuffer, bufferSize));
}

int32_t IMPL_SetPrinterTrayID(int32_t trayID) {
    VN_IMPL_FRAME("SetPrinterTrayID", "trayID=%d", int(trayID));
    int32_t n = 0;
    if (call.Check(TrayCount(&n) == 0, VN_ERR_FAILURE).Failed()) return call.Result();
    std::vector<int16_t> ids(size_t(n ? n : 1), 0);
    if (n > 0 && PRN_GetTrayIDS(ids.data()) < 0) return call.Finish(VN_ERR_FAILURE);
    bool found = false;
    for (int32_t i = 0; i < n; i++) found = found || ids[size_t(i)] == int16_t(trayID);
    if (call.Check(found, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    return call.Finish(PRN_SetTray(int16_t(trayID)) == 1 ? 0 : VN_ERR_FAILURE);
}

int32_t IMPL_SetPrinterPaperSize(double width, double length, int32_t unit) {
    VN_IMPL_FRAME("SetPrinterPaperSize", "width=%f, length=%f, unit=%d", width, length, int(unit));
    const double mm = MillimetresPer(unit);
    call.Check(mm > 0 && std::isfinite(width) && std::isfinite(length), VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    const double w = width * mm * 10.0, l = length * mm * 10.0;
    const uint32_t largest = uint32_t(PRN_GetPrinterExtent(1)), smallest = uint32_t(PRN_GetPrinterExtent(2));
    const double maxW = largest & 0xFFFF, maxL = largest >> 16, minW = smallest & 0xFFFF, minL = smallest >> 16;
    call.Check(w >= minW && w <= maxW && l >= minL && l <= maxL, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    PRN_SetPaperSize(int32_t(w), int32_t(l));
    return call.Finish(0);
}

int32_t IMPL_ResetPrinterPaperSize(void) {
    VN_IMPL_FRAME("ResetPrinterPaperSize", "%s", "");
    PRN_ResetPaperSize();
    return call.Finish(0);
}

namespace {

int32_t PaperCouplets(std::vector<uint8_t>* entries, int32_t* count) {
    int32_t n = 0;
    PRN_GetPaperCount(&n);
    if (n < 1 || n > kMostEntries) return VN_ERR_FAILURE;
    entries->assign(kCouplet * size_t(n), 0);
    if (PRN_GetPaperCouplets(entries->data()) != n) return VN_ERR_FAILURE;
    *count = n;
    return 0;
}

} // namespace

int32_t IMPL_GetStandardPaperSizes(char* pBuffer, int32_t bufferSize) {
    VN_IMPL_FRAME("GetStandardPaperSizes", "pBuffer=%#lX, bufferSize=%d", long(uintptr_t(pBuffer)), int(bufferSize));
    if (call.Check(pBuffer && bufferSize >= 1, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    std::vector<uint8_t> entries;
    int32_t n = 0;
    if (call.Check(PaperCouplets(&entries, &n) == 0, VN_ERR_FAILURE).Failed()) return call.Result();
    return call.Finish(CoupletList(entries, n, pBuffer, bufferSize));
}

int32_t IMPL_SetStandardPaperSize(int32_t paperID) {
    VN_IMPL_FRAME("SetStandardPaperSize", "paperID=%d", int(paperID));
    std::vector<uint8_t> entries;
    int32_t n = 0;
    if (call.Check(PaperCouplets(&entries, &n) == 0, VN_ERR_FAILURE).Failed()) return call.Result();
    bool found = false;
    for (int32_t i = 0; i < n && !found; i++) {
        int16_t id = 0;
        memcpy(&id, entries.data() + size_t(i) * kCouplet, sizeof id);
        found = id == int16_t(paperID);
    }
    if (call.Check(found, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    if (auto* device = static_cast<CFG_DeviceModeSettings*>(CFG_GetDefaults(CFG_DEVICE_MODE, 0))) {
        device->paperSize = int16_t(paperID);
        CFG_SetDefaults(CFG_DEVICE_MODE, device, 0);
    }
    PRN_SetPaper(int16_t(paperID));
    return call.Finish(0);
}
