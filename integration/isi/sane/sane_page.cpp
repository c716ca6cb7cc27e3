// One page from SANE: the driver's settings applied as SANE options, the frame read and
// written as a TIFF file (one bit as G4, grey, colour) in a private folder of the process.
#include <fcntl.h>
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <strings.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "os/folders.h"
#include "os/twain.h"
#include "sane_driver.h"

namespace sane_isd {
namespace {

bool MakeFolder(DriverState& s) {
    // The folder made earlier serves while it is still ours alone; one removed since (a
    // temporary-file cleaner, a changed temporary folder) is made anew, never taken over.
    struct stat st {};
    if (!s.folder.empty() && lstat(s.folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 0077) == 0)
        return true;
    s.folder.clear();
    std::string base = os::folders::Temp();
    if (base.empty()) base = "/tmp";
    std::vector<char> name(base.begin(), base.end());
    const char* tail = "/vx-scan-XXXXXX";
    name.insert(name.end(), tail, tail + strlen(tail) + 1);
    // Only this user reads and writes the scans.
    if (!mkdtemp(name.data())) return false;
    s.folder = name.data();
    return true;
}

void Apply(SANE_Handle h, const Settings& set) {
    const std::vector<std::string> modes = os::twain::SaneWords(h, SANE_NAME_SCAN_MODE);
    auto has = [&](const char* m) {
        for (const std::string& w : modes)
            if (!strcasecmp(w.c_str(), m)) return true;
        return false;
    };
    const bool lineart = !strcasecmp(set.mode.c_str(), SANE_VALUE_SCAN_MODE_LINEART);
    if (lineart && has(SANE_VALUE_SCAN_MODE_LINEART)) {
        os::twain::SetSaneOption(h, SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_LINEART);
    } else if (lineart) {
        os::twain::SetSaneOption(h, SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY);
        os::twain::SetSaneOption(h, SANE_NAME_BIT_DEPTH, "1");
    } else {
        os::twain::SetSaneOption(h, SANE_NAME_SCAN_MODE, set.mode);
        os::twain::SetSaneOption(h, SANE_NAME_BIT_DEPTH, "8");
    }
    os::twain::SetSaneOption(h, SANE_NAME_SCAN_RESOLUTION, std::to_string(set.resolution));
    if (!set.source.empty()) os::twain::SetSaneOption(h, SANE_NAME_SCAN_SOURCE, set.source);
    if (!set.area.empty()) {
        std::vector<std::string> parts;
        std::stringstream in(set.area);
        for (std::string p; std::getline(in, p, ',');) parts.push_back(p);
        if (parts.size() == 4) {
            os::twain::SetSaneOption(h, SANE_NAME_SCAN_TL_X, parts[0]);
            os::twain::SetSaneOption(h, SANE_NAME_SCAN_TL_Y, parts[1]);
            os::twain::SetSaneOption(h, SANE_NAME_SCAN_BR_X, parts[2]);
            os::twain::SetSaneOption(h, SANE_NAME_SCAN_BR_Y, parts[3]);
        }
    }
}

bool WriteTiff(const std::string& path, const os::twain::Frame& f, int32_t dpi) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    const bool bilevel = !f.colour && f.depth == 1;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(f.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(f.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bilevel ? 1 : 8));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(f.colour ? 3 : 1));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // SANE's one bit is black: min-is-white keeps the bits as they are.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                 bilevel ? PHOTOMETRIC_MINISWHITE : f.colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, float(dpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, float(dpi));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(f.height));
    bool ok = true;
    std::vector<uint8_t> row(size_t(f.bytesPerLine));
    for (int32_t y = 0; y < f.height && ok; ++y) {
        memcpy(row.data(), f.data.data() + size_t(y) * size_t(f.bytesPerLine), row.size());
        ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(t);
    return ok;
}

} // namespace

std::string ScanPage(std::string* error) {
    DriverState& s = State();
    if (s.scanner.empty()) {
        *error = "no scanner";
        return {};
    }
    if (!MakeFolder(s)) {
        *error = "no folder for the scans";
        return {};
    }
    // The device is opened for the page only: a TWAIN source may use it in between.
    SANE_Handle h = nullptr;
    SANE_Status st = sane_open(s.scanner.c_str(), &h);
    if (st != SANE_STATUS_GOOD || !h) {
        *error = sane_strstatus(st);
        return {};
    }
    Apply(h, s.settings);
    os::twain::Frame frame;
    const bool read = os::twain::ReadSaneFrame(h, &frame, error);
    sane_close(h);
    if (!read) return {};
    const std::string stem = s.folder + "/page" + std::to_string(++s.pages);
    const std::string part = stem + ".tmp", path = stem + ".tif";
    if (!WriteTiff(part, frame, s.settings.resolution)) {
        unlink(part.c_str());
        *error = "the page could not be written";
        return {};
    }
    const int fd = open(part.c_str(), O_RDONLY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    if (rename(part.c_str(), path.c_str()) != 0) {
        unlink(part.c_str());
        *error = "the page could not be written";
        return {};
    }
    return path;
}

} // namespace sane_isd
