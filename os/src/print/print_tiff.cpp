// TIFF page files through libtiff: one directory per page, the whole sheet at the device
// resolution with the printable area at its offset; 1-bit pages in CCITT G4, colour pages
// as RGB with deflate.
#include "print_internal.h"

#include <tiffio.h>

#include <cstring>
#include <unistd.h>
#include <vector>

#include "../lazy_library.h"

// libtiff (with the eight compression libraries it brings) is opened at the first TIFF page
// file (lazy_library.h), not at every start.
namespace os::print::lib {
OS_LAZY_ENTRY("libtiff.so.6", TIFFClose)
OS_LAZY_ENTRY("libtiff.so.6", TIFFFdOpen)
OS_LAZY_ENTRY("libtiff.so.6", TIFFSetField)
OS_LAZY_ENTRY("libtiff.so.6", TIFFWriteDirectory)
OS_LAZY_ENTRY("libtiff.so.6", TIFFWriteScanline)
} // namespace os::print::lib

namespace os::print::internal {

namespace {

class TiffWriter : public PageWriter {
public:
    explicit TiffWriter(TIFF* tif) : tif_(tif) {}
    ~TiffWriter() override {
        if (tif_) lib::TIFFClose(tif_);
    }

    bool AddPage(const Page& pg) override {
        const Geometry& g = pg.g;
        bool mono = pg.bits == 1;
        uint32_t w = static_cast<uint32_t>(g.physW), h = static_cast<uint32_t>(g.physH);
        lib::TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, w);
        lib::TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, h);
        lib::TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, mono ? 1 : 8);
        lib::TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, mono ? 1 : 3);
        lib::TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        lib::TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, mono ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        lib::TIFFSetField(tif_, TIFFTAG_COMPRESSION, mono ? COMPRESSION_CCITTFAX4 : COMPRESSION_ADOBE_DEFLATE);
        lib::TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, mono ? h : 16u);
        lib::TIFFSetField(tif_, TIFFTAG_XRESOLUTION, static_cast<float>(g.dpiX));
        lib::TIFFSetField(tif_, TIFFTAG_YRESOLUTION, static_cast<float>(g.dpiY));
        lib::TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        lib::TIFFSetField(tif_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        lib::TIFFSetField(tif_, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(pages_), static_cast<uint16_t>(0));
        size_t rowBytes = mono ? (w + 7) / 8 : static_cast<size_t>(w) * 3;
        std::vector<uint8_t> row(rowBytes);
        for (uint32_t y = 0; y < h; ++y) {
            // White around the printable area.
            memset(row.data(), 0xFF, rowBytes);
            int32_t sy = static_cast<int32_t>(y) - g.offY;
            if (sy >= 0 && sy < g.vertRes) {
                const uint8_t* src = pg.pixels + static_cast<size_t>(sy) * pg.rowBytes;
                for (int32_t sx = 0; sx < g.horzRes; ++sx) {
                    int32_t x = sx + g.offX;
                    if (x >= g.physW) break;
                    if (mono) {
                        if (!(src[sx >> 3] >> (7 - (sx & 7)) & 1)) row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
                    } else {
                        uint8_t* d = row.data() + static_cast<size_t>(x) * 3;
                        d[0] = src[4 * sx + 2];
                        d[1] = src[4 * sx + 1];
                        d[2] = src[4 * sx];
                    }
                }
            }
            if (lib::TIFFWriteScanline(tif_, row.data(), y, 0) < 0) return false;
        }
        if (!lib::TIFFWriteDirectory(tif_)) return false;
        ++pages_;
        return true;
    }

    bool Finish() override {
        if (!tif_) return false;
        lib::TIFFClose(tif_);   // closes our duplicate of the descriptor only
        tif_ = nullptr;
        return pages_ > 0;
    }

private:
    TIFF* tif_;
    int pages_ = 0;
};

} // namespace

std::unique_ptr<PageWriter> NewTiffWriter(int fd) {
    int own = dup(fd);
    if (own < 0) return nullptr;
    TIFF* tif = lib::TIFFFdOpen(own, "page file", "w");
    if (!tif) {
        close(own);
        return nullptr;
    }
    return std::make_unique<TiffWriter>(tif);
}

} // namespace os::print::internal
