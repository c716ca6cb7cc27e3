// A feed's pages counted by libtiff's directory walk.
#include "feed_pages.h"

#include <tiffio.h>

namespace feed_isd {
namespace {

int32_t CountPages(const std::string& file) {
    TIFF* t = TIFFOpen(file.c_str(), "r");
    if (!t) return 0;
    int32_t pages = 0;
    do {
        uint32_t w = 0, h = 0;
        if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h) || !w || !h) {
            pages = 0;
            break;
        }
        ++pages;
    } while (pages < 100000 && TIFFReadDirectory(t));
    TIFFClose(t);
    return pages;
}

} // namespace

int32_t PagesOf(const std::string& file) {
    // libtiff's handlers belong to the process: quiet only while the feed is read.
    const TIFFErrorHandler error = TIFFSetErrorHandler(nullptr), warning = TIFFSetWarningHandler(nullptr);
    const int32_t pages = CountPages(file);
    TIFFSetErrorHandler(error);
    TIFFSetWarningHandler(warning);
    return pages;
}

} // namespace feed_isd
