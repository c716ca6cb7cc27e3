// The printer list read from "printers.ini" in the Windows folder: every section a printer,
// its numbers, margins, papers and bins taken or defaulted; each printer found again by name,
// exactly and in another case.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

#include "os/folders.h"
#include "os/printer.h"
#include "temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        std::string dir = vxtest::MakeProcessTempDir("fuzzprinters");
        os::folders::SetWindows(dir);
        return dir;
    }();
    FILE* f = fopen((folder + "/printers.ini").c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    namespace pr = os::printer;
    pr::Reset();
    std::vector<pr::Printer> all;
    uint32_t count = 0;
    if (!pr::Enumerate(2, &all, &count) || count != all.size()) abort();
    for (const pr::Printer& p : all) {
        if (pr::PapersOf(p).empty() || pr::BinsOf(p).empty()) abort();
        if (p.dpiX < 72 || p.dpiX > 2400 || p.copies < 1 || p.copies > 999) abort();
        for (int m : p.margins)
            if (m < 0 || m > 1000) abort();
        pr::Printer again;
        if (!pr::Find(p.name, &again)) abort();
        std::string upper = p.name;
        for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
        pr::Find(upper, nullptr);
    }
    pr::Enumerate(3, nullptr, &count);
    pr::Reset();
    return 0;
}
