// The printer list: set by the host or read once from "printers.ini" in the Windows folder
// (one section per printer: Driver, Port, Server, Share, Default; the device: Resolution,
// Margins "l,t,r,b" in tenths of a millimetre, Color (0 mono), Output "PDF", "TIFF" or
// "CUPS" with Destination (a CUPS destination or an IPP URI), Profile; papers "id,name,width,length;..." in tenths of a millimetre; bins "id,name;...";
// device-mode defaults Orientation, PaperSize, Copies, DefaultSource, ColorMode), then the
// queues of the CUPS server.
#include "os/printer.h"

#include "os/folders.h"
#include "os/never_destroyed.h"
#include "os/os.h"
#include "os/path.h"
#include "os/profile.h"

#include "print/print_cups.h"

#include <cstdlib>
#include <set>
#include <strings.h>

namespace os::printer {

namespace {

struct PrinterState {
    bool loaded = false;
    std::vector<Printer> printers;
    uint32_t failError = 0;
    int32_t failLevel = 0;
    int32_t failTimes = 0;
    std::set<std::string> asked;   // CUPS printers whose destination was asked once
};
os::BuiltAtLoad<PrinterState> g_printerStore{};
PrinterState& g_printer = g_printerStore.value();

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t k = s.find(sep, start);
        if (k == std::string::npos) k = s.size();
        out.push_back(s.substr(start, k - start));
        start = k + 1;
    }
    return out;
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// A number in range, else the default: the file is outside data.
int32_t Number(const std::string& s, int32_t lo, int32_t hi, int32_t def) {
    std::string t = Trim(s);
    if (t.empty()) return def;
    char* end = nullptr;
    long v = strtol(t.c_str(), &end, 10);
    if (*end || v < lo || v > hi) return def;
    return static_cast<int32_t>(v);
}

void ReadDevice(const std::string& file, const std::string& name, Printer& p) {
    auto str = [&](const char* key) { return os::profile::GetString(file, name, key, ""); };
    int32_t dpi = Number(str("Resolution"), 72, 2400, 300);
    p.dpiX = p.dpiY = dpi;
    std::vector<std::string> m = Split(str("Margins"), ',');
    if (m.size() == 4)
        for (int i = 0; i < 4; ++i) p.margins[i] = Number(m[i], 0, 1000, 0);
    p.colourDevice = Number(str("Color"), 0, 1, 1) != 0;
    const std::string output = Trim(str("Output"));
    p.output = strcasecmp(output.c_str(), "TIFF") == 0   ? Output::Tiff
               : strcasecmp(output.c_str(), "CUPS") == 0 ? Output::Cups
                                                         : Output::Pdf;
    p.destination = Trim(str("Destination"));
    if (p.output == Output::Cups && p.destination.empty()) p.output = Output::Pdf;
    p.profile = Trim(str("Profile"));
    for (const std::string& item : Split(str("Papers"), ';')) {
        std::vector<std::string> f = Split(item, ',');
        if (f.size() != 4) continue;
        PageSize ps;
        ps.id = static_cast<int16_t>(Number(f[0], 1, 32767, 0));
        ps.name = Trim(f[1]);
        ps.width = Number(f[2], 10, 100000, 0);
        ps.height = Number(f[3], 10, 100000, 0);
        if (ps.id && ps.width && ps.height) p.pageSizes.push_back(ps);
    }
    for (const std::string& item : Split(str("Bins"), ';')) {
        std::vector<std::string> f = Split(item, ',');
        if (f.size() != 2) continue;
        Bin b;
        b.id = static_cast<int16_t>(Number(f[0], 1, 32767, 0));
        b.name = Trim(f[1]);
        if (b.id) p.bins.push_back(b);
    }
    p.orientation = static_cast<int16_t>(Number(str("Orientation"), 1, 2, 1));
    p.paperSize = static_cast<int16_t>(Number(str("PaperSize"), 1, 32767, PapersOf(p)[0].id));
    p.copies = static_cast<int16_t>(Number(str("Copies"), 1, 999, 1));
    p.defaultSource = static_cast<int16_t>(Number(str("DefaultSource"), 1, 32767, BinsOf(p)[0].id));
    p.printQuality = static_cast<int16_t>(dpi);
    p.color = static_cast<int16_t>(Number(str("ColorMode"), 1, 2, p.colourDevice ? 2 : 1));
}

// The CUPS server's queues after the configured printers: a configured printer of the same
// name wins, and the server's default counts only when no configured printer is the default.
void AddServerQueues() {
    bool haveDefault = false;
    for (const Printer& p : g_printer.printers) haveDefault |= (p.attributes & ATTRIBUTE_DEFAULT) != 0;
    for (Printer q : os::print::cups::ServerQueues()) {
        bool known = false;
        for (const Printer& p : g_printer.printers) known |= strcasecmp(p.name.c_str(), q.name.c_str()) == 0;
        if (known) continue;
        if (haveDefault) q.attributes &= ~ATTRIBUTE_DEFAULT;
        g_printer.printers.push_back(q);
    }
}

void LoadIni() {
    std::string file = os::path::Join(os::folders::Windows(), "printers.ini");
    if (!os::path::Exists(file)) return;
    for (const std::string& name : os::profile::GetSectionNames(file)) {
        Printer p;
        p.name = name;
        p.driver = os::profile::GetString(file, name, "Driver", "");
        p.port = os::profile::GetString(file, name, "Port", "");
        p.server = os::profile::GetString(file, name, "Server", "");
        p.share = os::profile::GetString(file, name, "Share", "");
        if (os::profile::GetInt(file, name, "Default", 0)) p.attributes |= ATTRIBUTE_DEFAULT;
        p.comment = os::profile::GetString(file, name, "Comment", "");
        p.location = os::profile::GetString(file, name, "Location", "");
        p.status = uint32_t(os::profile::GetInt(file, name, "Status", 0));
        ReadDevice(file, name, p);
        g_printer.printers.push_back(p);
    }
}

void Load() {
    if (g_printer.loaded) return;
    g_printer.loaded = true;
    LoadIni();
    AddServerQueues();
}

} // namespace

std::vector<PageSize> PapersOf(const Printer& p) {
    if (!p.pageSizes.empty()) return p.pageSizes;
    return {PageSize{"A4", 2100, 2970, 9}, PageSize{"Letter", 2159, 2794, 1}};
}

std::vector<Bin> BinsOf(const Printer& p) {
    if (!p.bins.empty()) return p.bins;
    return {Bin{7, "Automatically Select"}};
}

bool Find(const std::string& name, Printer* out) {
    Load();
    const Printer* hit = nullptr;
    for (const Printer& p : g_printer.printers)
        if (p.name == name) { hit = &p; break; }
    if (!hit)
        for (const Printer& p : g_printer.printers)
            if (strcasecmp(p.name.c_str(), name.c_str()) == 0) { hit = &p; break; }
    if (hit && hit->output == Output::Cups && g_printer.asked.insert(hit->name).second)
        os::print::cups::Describe(const_cast<Printer*>(hit));
    if (hit && out) *out = *hit;
    return hit != nullptr;
}

void Set(const std::vector<Printer>& printers) {
    g_printer.loaded = true;
    g_printer.printers = printers;
    g_printer.asked.clear();
}

void Reset() {
    g_printer.loaded = false;
    g_printer.printers.clear();
    g_printer.asked.clear();
}

void FailNext(uint32_t error, int32_t level, int32_t times) {
    g_printer.failError = error;
    g_printer.failLevel = level;
    g_printer.failTimes = error ? times : 0;
}

bool Enumerate(int32_t level, std::vector<Printer>* out, uint32_t* count) {
    Load();
    if (count) *count = 0;
    if (g_printer.failTimes != 0 && (g_printer.failLevel == 0 || g_printer.failLevel == level)) {
        if (g_printer.failTimes > 0) --g_printer.failTimes;
        SetLastError(g_printer.failError);
        return false;
    }
    if (level != 2 && level != 4 && level != 5) {
        SetLastError(ERROR_INVALID_LEVEL);
        return false;
    }
    if (out) *out = g_printer.printers;
    if (count) *count = static_cast<uint32_t>(g_printer.printers.size());
    SetLastError(ERROR_SUCCESS);
    return true;
}

} // namespace os::printer
