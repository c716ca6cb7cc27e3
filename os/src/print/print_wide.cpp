// The wide device-mode layout and the wide printer calls: the same printers and checks as
// the 8-bit ones, with UTF-16 names.
#include <algorithm>
#include <cstring>

#include "print_internal.h"
#include "../byte_order.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/text.h"

namespace os::print {

namespace {

constexpr uint32_t kDriverMagic = 0x52445856;   // "VXDR"
using os::le::Get16;
using os::le::Get32;
using os::le::Put16;
using os::le::Put32;

struct WideState {
    void (*driverHook)() = nullptr;
} g_wide;

std::string GetWide(const uint8_t* p, size_t units) {
    std::u16string s;
    for (size_t i = 0; i < units; ++i) {
        const char16_t c = char16_t(Get16(p + 2 * i));
        if (!c) break;
        s.push_back(c);
    }
    return os::text::Utf16ToUtf8(s);
}

void PutWide(uint8_t* p, size_t units, const std::string& utf8) {
    memset(p, 0, units * 2);
    const std::u16string s = os::text::Utf8ToUtf16(utf8);
    for (size_t i = 0; i < s.size() && i + 1 < units; ++i) Put16(p + 2 * i, uint16_t(s[i]));
}

std::string Narrow(const char16_t* s) { return s ? os::text::Utf16ToUtf8(s) : std::string(); }

void Driver() {
    if (g_wide.driverHook) g_wide.driverHook();
}

// The properties box: the orientation, as a person sets it.
struct PropsRun {
    DevMode* dm;
};
intptr_t PropsProc(os::window::HWND d, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    if (m == os::dialog::WM_INITDIALOG) {
        auto* run = reinterpret_cast<PropsRun*>(lp);
        SetWindowLongPtr(d, os::dialog::DWLP_USER, lp);
        os::dialog::CheckRadioButton(d, 1056, 1057, run->dm->orientation == DMORIENT_LANDSCAPE ? 1057 : 1056);
        return 1;
    }
    if (m != WM_COMMAND) return 0;
    auto* run = reinterpret_cast<PropsRun*>(GetWindowLongPtr(d, os::dialog::DWLP_USER));
    const int32_t id = int32_t(wp & 0xFFFF);
    if (id == os::dialog::IDOK) {
        run->dm->orientation = os::dialog::IsDlgButtonChecked(d, 1057) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        os::dialog::EndDialog(d, os::dialog::IDOK);
        return 1;
    }
    if (id == os::dialog::IDCANCEL) {
        os::dialog::EndDialog(d, os::dialog::IDCANCEL);
        return 1;
    }
    return 0;
}

int32_t Prompt(Handle window, const std::string& printer, DevMode* dm) {
    using namespace os::controls;
    os::dialog::Template t;
    t.style = os::window::WS_POPUP | os::window::WS_CAPTION | os::window::WS_SYSMENU | os::dialog::DS_MODALFRAME |
              os::dialog::DS_SETFONT;
    t.cx = 180, t.cy = 70;
    t.caption = printer + " Document Properties";
    auto item = [](const char* cls, uint32_t id, uint32_t style, int16_t x, int16_t y, int16_t cx, const char* text) {
        os::dialog::Item i;
        i.className = cls, i.id = id, i.style = style | os::window::WS_VISIBLE, i.x = x, i.y = y, i.cx = cx;
        i.cy = 14, i.text = text;
        return i;
    };
    t.items = {item(kButton, 1056, os::window::WS_TABSTOP | BS_AUTORADIOBUTTON | WS_GROUP, 7, 7, 80, "&Portrait"),
               item(kButton, 1057, BS_AUTORADIOBUTTON, 7, 23, 80, "&Landscape"),
               item(kButton, os::dialog::IDOK, os::window::WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 70, 50, 50, "OK"),
               item(kButton, os::dialog::IDCANCEL, os::window::WS_TABSTOP, 123, 50, 50, "Cancel")};
    const std::vector<uint8_t> bytes = os::dialog::BuildTemplate(t);
    PropsRun run{dm};
    const intptr_t r = os::dialog::DialogBoxIndirectParam(bytes.data(), bytes.size(), window, PropsProc,
                                                          intptr_t(&run), "DOCUMENTPROPERTIES");
    return r == os::dialog::IDOK ? os::dialog::IDOK : os::dialog::IDCANCEL;
}

} // namespace

bool ReadDevModeW(const uint8_t* data, size_t size, DevMode* out) {
    if (!data || size < kDevModeWSize || Get16(data + 68) != kDevModeWPublic || Get16(data + 70) != kDevModeDriver ||
        Get32(data + kDevModeWPublic) != kDriverMagic) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    DevMode d;
    d.deviceName = GetWide(data, 32);
    d.specVersion = Get16(data + 64);
    d.driverVersion = Get16(data + 66);
    d.fields = Get32(data + 72);
    int16_t* f[] = {&d.orientation, &d.paperSize,    &d.paperLength, &d.paperWidth, &d.scale,       &d.copies,
                    &d.defaultSource, &d.printQuality, &d.color,      &d.duplex,     &d.yResolution};
    for (size_t i = 0; i < 11; ++i) *f[i] = int16_t(Get16(data + 76 + 2 * i));
    d.collate = int16_t(Get16(data + 100));
    d.formName = GetWide(data + 102, 32);
    d.output = Get32(data + kDevModeWPublic + 4);
    if (out) *out = d;
    return true;
}

bool WriteDevModeW(const DevMode& d, uint8_t* out, size_t size) {
    if (!out || size < kDevModeWSize) return false;
    memset(out, 0, kDevModeWSize);
    PutWide(out, 32, d.deviceName);
    Put16(out + 64, d.specVersion);
    Put16(out + 66, d.driverVersion);
    Put16(out + 68, uint16_t(kDevModeWPublic));
    Put16(out + 70, uint16_t(kDevModeDriver));
    Put32(out + 72, d.fields);
    const int16_t f[] = {d.orientation, d.paperSize, d.paperLength, d.paperWidth, d.scale,      d.copies,
                         d.defaultSource, d.printQuality, d.color, d.duplex, d.yResolution};
    for (size_t i = 0; i < 11; ++i) Put16(out + 76 + 2 * i, uint16_t(f[i]));
    Put16(out + 100, uint16_t(d.collate));
    PutWide(out + 102, 32, d.formName);
    Put32(out + kDevModeWPublic, kDriverMagic);
    Put32(out + kDevModeWPublic + 4, d.output);
    return true;
}

bool OpenPrinterW(const char16_t* name, HPRINTER* out) { return OpenPrinterA(Narrow(name), out); }

int32_t DocumentPropertiesW(Handle window, HPRINTER printer, const char16_t* deviceName, uint8_t* out,
                            size_t outSize, const uint8_t* in, size_t inSize, int mode) {
    Driver();
    os::printer::Printer p;
    std::string name = Narrow(deviceName);
    if (printer && !internal::PrinterHandleName(printer, &name)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (!os::printer::Find(name, &p)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return -1;
    }
    if (mode == 0) return int32_t(kDevModeWSize);
    DevMode d = internal::DefaultDevMode(p);
    if (mode & DM_IN_BUFFER) {
        DevMode given;
        if (!ReadDevModeW(in, in ? inSize : 0, &given)) return -1;
        internal::MergeDevMode(p, given, &d);
    }
    if ((mode & DM_OUT_BUFFER) && (!out || outSize < kDevModeWSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return -1;
    }
    if ((mode & DM_IN_PROMPT) && Prompt(window, p.name, &d) != os::dialog::IDOK) return os::dialog::IDCANCEL;
    if (mode & DM_OUT_BUFFER) WriteDevModeW(d, out, outSize);
    return os::dialog::IDOK;
}

int32_t DeviceCapabilitiesW(const char16_t* deviceName, const char16_t* port, int capability, void* out,
                            size_t outSize, const uint8_t* devMode, size_t devModeSize) {
    const std::string name = Narrow(deviceName);
    DevMode dm;
    if (devMode && !ReadDevModeW(devMode, devModeSize, &dm)) return -1;
    const bool names = capability == DC_BINNAMES || capability == DC_PAPERNAMES;
    if (!names || !out) {
        if (capability == DC_SIZE) return os::printer::Find(name, nullptr) ? int32_t(kDevModeWPublic) : -1;
        return DeviceCapabilitiesA(name, Narrow(port), capability, out, outSize, nullptr, 0);
    }
    const size_t width = capability == DC_BINNAMES ? kBinNameChars : kPaperNameChars;
    const int32_t n = DeviceCapabilitiesA(name, Narrow(port), capability, nullptr, 0, nullptr, 0);
    if (n < 0) return -1;
    if (outSize < size_t(n) * width * 2) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return -1;
    }
    std::vector<char> narrow(size_t(n) * width);
    if (DeviceCapabilitiesA(name, Narrow(port), capability, narrow.data(), narrow.size(), nullptr, 0) != n) return -1;
    auto* o = static_cast<uint8_t*>(out);
    memset(o, 0, size_t(n) * width * 2);
    for (int32_t k = 0; k < n; ++k) {
        const char* at = &narrow[size_t(k) * width];
        const std::u16string w = os::text::Utf8ToUtf16(std::string(at, strnlen(at, width)));
        for (size_t i = 0; i < w.size() && i < width; ++i) Put16(o + (size_t(k) * width + i) * 2, uint16_t(w[i]));
    }
    return n;
}

bool GetPrinterW(HPRINTER printer, int32_t level, PrinterInfo2* out) {
    std::string name;
    if (!internal::PrinterHandleName(printer, &name)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (level != 2) {
        SetLastError(os::printer::ERROR_INVALID_LEVEL);
        return false;
    }
    os::printer::Printer p;
    if (!os::printer::Find(name, &p)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return false;
    }
    if (out) {
        auto w = [](const std::string& s) { return os::text::Utf8ToUtf16(s); };
        out->printerName = w(p.name), out->shareName = w(p.share), out->portName = w(p.port);
        out->driverName = w(p.driver), out->comment = w(p.comment), out->location = w(p.location);
        out->attributes = p.attributes, out->status = p.status, out->jobs = 0;
    }
    return true;
}

void SetDriverHookForTests(void (*hook)()) { g_wide.driverHook = hook; }

} // namespace os::print
