// Our scanner driver over SANE: its state and the routines its files share.
#pragma once

#include <cstdint>
#include <string>

#include "os/os.h"

namespace sane_isd {

struct Settings {
    std::string mode = "Gray";
    int32_t resolution = 100;
    std::string source;
    std::string area;   // "left,top,right,bottom" in mm, empty for the whole area
};

struct DriverState {
    std::string scanner;        // the SANE device, as SANE names it
    Settings settings;
    os::Handle window = 0;      // the scan window
    os::Handle frame = 0;
    std::string folder;         // private folder of scanned pages
    int32_t pages = 0;
    bool saneHeld = false;
};
DriverState& State();

// One page of the current scanner written as a TIFF file in the private folder; its full name,
// or empty with the reason.
std::string ScanPage(std::string* error);

// The library's callback of that name, looked up in the loaded scanner library; null when
// the library is not loaded.
void* Callback(const char* name);

} // namespace sane_isd
