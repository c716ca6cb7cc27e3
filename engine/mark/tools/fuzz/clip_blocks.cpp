// Clipboard blocks as any process could leave them: the first byte picks the reader (packed
// bitmap, raster block with its embedded TIFF and orientation patch, bare TIFF patch); a
// block starting "BM" is a bitmap file whose 14-byte file header is skipped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "edt_clipblock.h"

namespace clip = vx::edt::clip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
        // Exact-size copies, so that any read past the block is caught.
        std::vector<uint8_t> dib(data + 14, data + size);
        clip::DibImage img;
        if (clip::ReadDib(dib.data(), dib.size(), &img) == 0 &&
            img.pixels.size() != img.RowBytes() * uint64_t(img.height))
            __builtin_trap();
        return 0;
    }
    if (size < 1) return 0;
    std::vector<uint8_t> block(data + 1, data + size);
    switch (data[0] % 3) {
    case 0: {
        clip::DibImage img;
        if (clip::ReadDib(block.data(), block.size(), &img) == 0 &&
            img.pixels.size() != img.RowBytes() * uint64_t(img.height))
            __builtin_trap();
        break;
    }
    case 1: {
        clip::RasterBlock r;
        if (clip::ReadRasterBlock(block.data(), block.size(), &r) != 0) break;
        if (r.tiffOffset + r.tiffSize != block.size()) __builtin_trap();
        clip::Normalise(&r.shape, data[0] / 3, 1);
        EEL_OBJECT e{};
        std::vector<EEL_POINT> pts;
        clip::ShapeToElement(r.shape, &e, &pts);
        std::vector<uint8_t> tiff(block.begin() + long(r.tiffOffset), block.end());
        clip::PatchTiffOrientation(tiff.data(), tiff.size(), clip::TiffOrientation(data[0] / 3, data[0] & 0x80));
        break;
    }
    default:
        clip::PatchTiffOrientation(block.data(), block.size(), 6);
        break;
    }
    return 0;
}
