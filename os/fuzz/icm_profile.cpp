// Colour profiles from memory: header, tags, validity and a transform from sRGB, whatever
// the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/icm.h"

// Opens the input as a profile in memory and, if that works, queries its header, its validity and
// four tags, then uses it to transform a small fixed bitmap. The answers are ignored, since only
// the calls matter.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace icm = os::icm;
    icm::Profile p;
    p.type = icm::PROFILE_MEMBUFFER;
    p.data = data;
    p.size = static_cast<uint32_t>(size);
    icm::HPROFILE h = icm::OpenColorProfileA(&p, icm::PROFILE_READ, icm::FILE_SHARE_READ, icm::OPEN_EXISTING);
    if (!h) return 0;
    icm::ProfileHeader hd;
    icm::GetColorProfileHeader(h, &hd);
    bool flag = false;
    icm::IsColorProfileValid(h, &flag);
    for (uint32_t tag : {uint32_t{icm::kSigDesc}, 0x72585958u, 0x41324230u, 0x77747074u}) {
        icm::IsColorProfileTagPresent(h, tag, &flag);
        uint32_t n = 0;
        if (icm::GetColorProfileElement(h, tag, 0, &n, nullptr, &flag) && n) {
            std::vector<uint8_t> buf(n);
            // The first call gave the element's size; this one asks for that many bytes from its
            // middle. With n = 100 it starts at 50, where only 50 are left.
            icm::GetColorProfileElement(h, tag, n / 2, &n, buf.data(), &flag);
        }
    }
    icm::LogColorSpaceA cs;
    icm::HTRANSFORM t = icm::CreateColorTransformA(&cs, h, 0, 0);
    if (t) {
        // Two rows of four three-byte pixels; both output formats take four bytes a pixel, so 32
        // bytes serve either.
        uint8_t in[4 * 3 * 2] = {0, 0, 0, 255, 255, 255, 10, 200, 30, 90, 9, 250, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        uint8_t out[4 * 4 * 2] = {};
        icm::TranslateBitmapBits(t, in, icm::BM_RGBTRIPLETS, 4, 2, 12, out, icm::BM_xRGBQUADS, 16, nullptr, 0);
        icm::TranslateBitmapBits(t, in, icm::BM_RGBTRIPLETS, 4, 2, 12, out, icm::BM_CMYKQUADS, 16, nullptr, 0);
        icm::DeleteColorTransform(t);
    }
    icm::CloseColorProfile(h);
    return 0;
}
