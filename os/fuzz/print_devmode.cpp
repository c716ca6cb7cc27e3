// Device-mode blocks from outside: read, merged by the document properties, and used to
// make and reset a printer context and to ask capabilities.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/gdi.h"
#include "os/print.h"
#include "os/printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace pr = os::print;
    static bool ready = false;
    if (!ready) {
        os::printer::Printer p;
        p.name = "Fuzz";
        p.dpiX = p.dpiY = 30;   // small pages keep each run short
        p.margins[0] = 50;
        os::printer::Set({p});
        ready = true;
    }
    pr::DevMode d;
    pr::ReadDevMode(data, size, &d);
    std::vector<uint8_t> out(pr::kDevModeSize);
    pr::DocumentPropertiesA(0, 0, "Fuzz", out.data(), out.size(), data, size, pr::DM_IN_BUFFER | pr::DM_OUT_BUFFER);
    pr::DeviceCapabilitiesA("Fuzz", "", pr::DC_PAPERS, nullptr, 0, data, size);
    os::bitmap::HDC dc = pr::CreateDCA("", "Fuzz", "", data, size);
    if (!dc) dc = pr::CreateDCA("", "Fuzz", "", nullptr, 0);
    if (dc) {
        pr::ResetDCA(dc, data, size);
        pr::ResetDCA(dc, out.data(), out.size());
        os::gdi::GetDeviceCaps(dc, os::gdi::HORZRES);
        os::gdi::Rectangle(dc, 0, 0, 100, 100);
        pr::Escape(dc, pr::GETSETPRINTORIENT, size, size >= 4 ? data : nullptr, 0, nullptr);
        os::gdi::DeleteDC(dc);
    }
    return 0;
}
