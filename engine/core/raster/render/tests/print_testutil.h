// The print tests' printer: a monochrome page-file printer writing TIFF pages at 100 dpi.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/print.h"
#include "os/printer.h"

namespace rndrtest {

// The printer under `name`, made the only one, and a printing context on it.
inline os::print::HDC MonochromePageFileDC(const std::string& name) {
    namespace pr = os::print;
    os::printer::Printer device;
    device.name = name;
    device.driver = "vxpage";
    device.port = "FILE:";
    device.colourDevice = false;
    device.color = 1;
    device.output = os::printer::Output::Tiff;
    device.dpiX = device.dpiY = 100;
    os::printer::Set({device});
    pr::DevMode dm;
    dm.deviceName = name;
    dm.fields = pr::DM_COLOR;
    dm.color = pr::DMCOLOR_MONOCHROME;
    dm.output = 2;
    std::vector<uint8_t> block(pr::kDevModeSize);
    pr::WriteDevMode(dm, block.data(), block.size());
    return pr::CreateDCA("", name, "", block.data(), block.size());
}

} // namespace rndrtest
