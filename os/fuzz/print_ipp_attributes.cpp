// A CUPS printer's answer from outside: the bytes of a Get-Printer-Attributes response made
// into the printer's papers, bins, resolution, colour and copies, then used by a context.
#include <cstddef>
#include <cstdint>

#include "os/gdi.h"
#include "os/print.h"
#include "os/printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace pr = os::print;
    os::printer::Printer p;
    p.name = "Fuzz";
    if (!pr::DescribePrinterFromIpp(data, size, &p)) return 0;
    p.dpiX = p.dpiY = 30;   // small pages keep each run short
    os::printer::Set({p});
    uint8_t names[64 * 64];
    const int32_t n = pr::DeviceCapabilitiesA("Fuzz", "", pr::DC_PAPERS, nullptr, 0, nullptr, 0);
    if (n > 0 && n <= 64) pr::DeviceCapabilitiesA("Fuzz", "", pr::DC_PAPERNAMES, names, sizeof names, nullptr, 0);
    if (os::bitmap::HDC dc = pr::CreateDCA("", "Fuzz", "", nullptr, 0)) os::gdi::DeleteDC(dc);
    os::printer::Reset();
    return 0;
}
