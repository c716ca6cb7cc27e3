// The default interface's printer members: the printer, the print options and tiling, paper
// sizes, trays and the banner settings.
#include <cstring>
#include <string>
#include <vector>

#include "cfgpane_control.h"
#include "cfgpane_engine.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/impl.h"
#include "vx/rmm.h"

namespace vx::cfgpane {

using namespace os::com;

namespace {

constexpr size_t kPrinterField = 200;   // the engine's printer name fields, with their NUL
constexpr size_t kPrintFileField = 256; // the print settings' file name, with its NUL
constexpr int16_t kTextBuffer = 32000;
constexpr int32_t kFullForm = 2;
constexpr int32_t kPaperBytes = 70, kTrayNameBytes = 24;
constexpr int32_t kFileNameError = -100;

// The array a VARIANT holds (through one reference), when it is one-dimensional of VARIANTs
// with room for `least` elements; a BSTR array's storage is never read as variants.
SafeArray* VariantArray(const Variant& v, size_t least) {
    const Variant* in = v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal ? v.pvarVal : &v;
    SafeArray* a = nullptr;
    if (in->vt == (VT_ARRAY | VT_VARIANT)) a = in->parray;
    else if (in->vt == (VT_BYREF | VT_ARRAY | VT_VARIANT) && in->pparray) a = *in->pparray;
    if (!a || a->vt != VT_VARIANT || SafeArrayGetDim(a) != 1 || a->Count() < least) return nullptr;
    return a;
}

// The value part of an element, in the element's own numeric type; an element of another
// type becomes a 32-bit integer (its old contents released).
void PutNumber(Variant& e, double v) {
    switch (e.vt) {
    case VT_I2: e.iVal = int16_t(v); break;
    case VT_I4: e.lVal = int32_t(v); break;
    case VT_R4: e.fltVal = float(v); break;
    case VT_R8: e.dblVal = v; break;
    case VT_UI1: e.bVal = uint8_t(v); break;
    default: e = Variant::I4(int32_t(v)); break;
    }
}

void PutText(Variant& e, const char* text) { e = Variant::OwnBstr(ctl::NewBstr(text)); }

struct Locked {
    explicit Locked(SafeArray* a) : array(a), ok(SUCCEEDED(SafeArrayLock(a))) {}
    ~Locked() {
        if (ok) SafeArrayUnlock(array);
    }
    Variant* Elements() const { return static_cast<Variant*>(array->data); }
    SafeArray* array;
    bool ok;
};

struct Pair {
    int32_t stored, api;
};
constexpr Pair kScale[] = {{1, 1}, {2, 2}, {4, 3}, {16, 4}, {8, 5}};
constexpr Pair kOrientation[] = {{1, 2}, {2, 3}, {4, 1}, {8, 4}};
constexpr Pair kAnnotations[] = {{1, 4}, {2, 2}, {3, 3}, {4, 1}};
constexpr Pair kHotspots[] = {{1, 3}, {4, 1}, {5, 2}};
template <size_t N>
bool Api(const Pair (&t)[N], int32_t stored, int32_t* out) {
    for (const Pair& p : t)
        if (p.stored == stored) return *out = p.api, true;
    return false;
}

// The tray list with the current tray first; false (S_FALSE) for an order number outside it.
struct Trays {
    int32_t result = 0, count = 0, current = 0;
    std::vector<int16_t> ids;
};

int32_t ReadTrays(Trays& t) {
    t.result = Engine().getPrinterTrayCount(&t.count);
    if (t.result != 0) return t.result;
    if (t.count < 0) t.count = 0;
    t.ids.assign(size_t(t.count) + 1, 0);
    t.result = Engine().getPrinterTrayIDs(t.ids.data());
    if (t.result != 0) return t.result;
    t.result = Engine().getPrinterTrayID(&t.current);
    return t.result;
}

// The list position of order number k: 0 is the current tray, k the tray at k unless that
// is the current one, which stands at 0.
int32_t Position(const Trays& t, int32_t order) {
    if (order == 0) {
        for (int32_t i = 0; i < t.count; ++i)
            if (t.ids[size_t(i)] == t.current) return i;
        return 0;
    }
    return t.ids[size_t(order)] == t.current ? 0 : order;
}

// The print file's name: the last component's extension, from its first ".", becomes ".prn"
// (one is added without a "."); the folders are kept whatever dots they hold.
std::string PrintFileName(const std::string& name) {
    size_t base = name.find_last_of("/\\");
    base = base == std::string::npos ? 0 : base + 1;
    size_t dot = name.find('.', base);
    return name.substr(0, dot) + ".prn";
}

} // namespace

HRESULT Configuration::SetPrinterName(BSTR printer, BSTR driver, BSTR device) {
    return ctl::MemberFrame([&] {
        char p[kPrinterField], d[kPrinterField], v[kPrinterField];
        // A name cut to its field would choose another printer.
        if (ctl::ToNarrowField(printer, p, sizeof p) != 0 || ctl::ToNarrowField(driver, d, sizeof d) != 0 ||
            ctl::ToNarrowField(device, v, sizeof v) != 0)
            return ctl::MapEngineResult(kFileNameError);
        return ctl::MapEngineResult(Engine().setPrinterName(p, d, v));
    });
}

namespace {

HRESULT PrinterText(int32_t (*entry)(int16_t, char*), BSTR* out) {
    return ctl::MemberFrame([&] {
        if (!out) return E_POINTER;
        std::vector<char> text(size_t(kTextBuffer), 0);
        int32_t r = entry(kTextBuffer, text.data());
        text.back() = 0;
        if (text[0]) *out = ctl::NewBstr(text.data());
        return ctl::MapEngineResult(r);
    });
}

} // namespace

HRESULT Configuration::GetPrinterName(BSTR* out) { return PrinterText(Engine().getPrinterName, out); }
HRESULT Configuration::GetPrinterNames(BSTR* out) { return PrinterText(Engine().getPrinterNames, out); }

HRESULT Configuration::SetPrintOptions(int32_t colour, int32_t threshold, int32_t brightness, int32_t scale,
                                       int32_t orient, int32_t annotations, int32_t hotspots, int32_t flags,
                                       BSTR file, VARIANT_BOOL write) {
    return ctl::MemberFrame([&]() -> HRESULT {
        char name[kPrintFileField];
        if (ctl::ToNarrowFileNameField(file, name, sizeof name) != 0) return kFileNameError;
        int32_t r = Engine().setPrintOptions(int16_t(colour), int16_t(threshold), int16_t(brightness),
                                             int16_t(scale), int16_t(orient), int16_t(annotations),
                                             int16_t(hotspots), flags, name, int16_t(write), kFullForm);
        // The engine replaces the extension from the name's first "." on, which can cut a
        // folder's name and write outside the folder: the stored name is put right.
        auto* p = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
        if (r == 0 && (flags & 1) && name[0] && p) {
            std::string prn = PrintFileName(name);
            if (prn.size() < sizeof p->printToFileName) memcpy(p->printToFileName, prn.c_str(), prn.size() + 1);
        }
        return r;
    });
}

HRESULT Configuration::GetPrintOptions(const Variant& options) {
    return ctl::MemberFrame([&] {
        SafeArray* a = VariantArray(options, 9);
        if (!a) return S_FALSE;
        const auto* p = static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
        if (!p) return S_FALSE;
        Locked lock(a);
        if (!lock.ok) return S_FALSE;
        Variant* e = lock.Elements();
        int32_t v = 0;
        if (p->bilevel < 0 || p->bilevel > 4) return S_FALSE;
        PutNumber(e[0], p->bilevel);
        PutNumber(e[1], p->thresholdValue);
        PutNumber(e[2], p->ditherValue);
        if (!Api(kScale, p->scaleType, &v)) return S_FALSE;
        PutNumber(e[3], v);
        if (!Api(kOrientation, p->mode, &v)) return S_FALSE;
        PutNumber(e[4], v);
        if (!Api(kAnnotations, p->annotations, &v)) return S_FALSE;
        PutNumber(e[5], v);
        if (!Api(kHotspots, p->hotspots, &v)) return S_FALSE;
        PutNumber(e[6], v);
        PutNumber(e[7], (p->merge ? 16 : 0) + (p->center ? 8 : 0) + (p->banner ? 64 : 0) + (p->printToFile ? 1 : 0));
        // The whole name: cut to a shorter field it would name another file.
        char name[kPrintFileField] = {};
        memcpy(name, p->printToFileName, sizeof name - 1);
        e[8] = Variant::OwnBstr(ctl::NewBstrFileName(name));
        return S_OK;
    });
}

HRESULT Configuration::get_StandardPaperSizes(BSTR* out) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!out) return E_POINTER;
        int32_t n = Engine().paperCount();
        if (n < 1) return S_OK;
        if (n > 0x7FFFFFFF / kPaperBytes) return -2;
        const int32_t size = n * kPaperBytes;
        char* text = static_cast<char*>(RMM_Alloc(size_t(size), 1));
        if (!text) return -2;
        text[0] = 0;
        int32_t r = Engine().getStandardPaperSizes(text, size);
        text[size - 1] = 0;
        *out = ctl::NewBstr(text);
        RMM_Free(text);
        return r;
    });
}

HRESULT Configuration::put_StandardPaperSizes(int32_t id) {
    return ctl::MemberFrame([&]() -> HRESULT { return Engine().setStandardPaperSize(id); });
}

HRESULT Configuration::SetPrinterPaperSize(double width, double length, int32_t units) {
    return ctl::MemberFrame([&]() -> HRESULT {
        return Engine().setPrinterPaperSize(width, length, IMPL_ConvertUnitsFromAPI(units, 0x3fff));
    });
}

HRESULT Configuration::ResetPrinterPaperSize() {
    return ctl::MemberFrame([&]() -> HRESULT { return Engine().resetPrinterPaperSize(); });
}

HRESULT Configuration::get_PrinterTrayID(int32_t order, int32_t* tray) {
    return ctl::MemberFrame([&] {
        if (!tray) return E_POINTER;
        int32_t count = 0;
        int32_t r = Engine().getPrinterTrayCount(&count);
        if (r != 0) return ctl::MapEngineResult(r);
        if (order < 0 || order >= count) return S_FALSE;
        if (order == 0) {
            int32_t current = 0;
            r = Engine().getPrinterTrayID(&current);
            if (r == 0) *tray = current;
            return ctl::MapEngineResult(r);
        }
        Trays t;
        if (ReadTrays(t) != 0) return ctl::MapEngineResult(t.result);
        if (order >= t.count) return S_FALSE;
        *tray = t.ids[size_t(Position(t, order))];
        return ctl::MapEngineResult(t.result);
    });
}

HRESULT Configuration::get_PrinterTrayName(int32_t order, BSTR* name) {
    return ctl::MemberFrame([&] {
        if (!name) return E_POINTER;
        Trays t;
        if (ReadTrays(t) != 0) return ctl::MapEngineResult(t.result);
        if (order < 0 || order >= t.count) return S_FALSE;
        const int32_t size = t.count * kTrayNameBytes + 1;
        std::vector<char> names(size_t(size), 0);
        int32_t r = Engine().getPrinterTrayNames(names.data(), size);
        names.back() = 0;
        // Names joined by ", ": the one at the position, from after the comma before it.
        std::string all(names.data());
        size_t from = 0;
        for (int32_t i = Position(t, order); i > 0 && from != std::string::npos; --i) {
            from = all.find(',', from);
            if (from != std::string::npos) ++from;
        }
        std::string one;
        if (from != std::string::npos) {
            size_t end = all.find(',', from);
            one = all.substr(from, end == std::string::npos ? std::string::npos : end - from);
        }
        *name = ctl::NewBstr(one.c_str());
        return ctl::MapEngineResult(r);
    });
}

HRESULT Configuration::GetPrinterTrayCount(int32_t* count) {
    return ctl::MemberFrame([&] {
        if (!count) return E_POINTER;
        int32_t n = -1;
        int32_t r = Engine().getPrinterTrayCount(&n);
        *count = r == 0 ? n : -1;
        return ctl::MapEngineResult(r);
    });
}

HRESULT Configuration::SetCurrentPrinterTrayID(int32_t tray) {
    return ctl::MemberFrame([&] { return ctl::MapEngineResult(Engine().setPrinterTrayID(tray)); });
}

HRESULT Configuration::SetPrintTileOptions(int32_t overlapX, int32_t overlapY, int32_t flags, BSTR file) {
    return ctl::MemberFrame([&] {
        char name[kPrintFileField];
        if (ctl::ToNarrowFileNameField(file, name, sizeof name) != 0) return ctl::MapEngineResult(kFileNameError);
        return ctl::MapEngineResult(Engine().setPrintTileOptions(overlapX, overlapY, flags, name, 0));
    });
}

HRESULT Configuration::GetBannerOptions(int32_t location, Variant* options) {
    return ctl::MemberFrame([&] {
        if (!options) return S_FALSE;
        SafeArray* a = VariantArray(*options, 5);
        if (!a) return S_FALSE;
        static constexpr int16_t kPlaces[9] = {-1, 0, 3, 0, 1, 2, 3, 4, 5};
        if (location < 1 || location > 8) return ctl::MapEngineResult(-4);
        double height = 0;
        int16_t unit = 0;
        char font[256] = {}, text[512] = {};
        int32_t flag = 0;
        int32_t r = IMPL_GetBannerOptions(kPlaces[location], &height, &unit, font, text, &flag);
        font[100] = 0;
        text[200] = 0;
        Locked lock(a);
        if (!lock.ok) return S_FALSE;
        Variant* e = lock.Elements();
        PutNumber(e[0], height);
        PutNumber(e[1], unit);
        PutText(e[2], font);
        PutText(e[3], text);
        PutNumber(e[4], 0);
        return ctl::MapEngineResult(r);
    });
}

} // namespace vx::cfgpane
