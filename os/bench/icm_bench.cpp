// Colour translation beside LittleCMS: an A4 page at 300 dpi of 24-bit pixels translated
// from sRGB into a profile with TranslateBitmapBits, and the same buffer through a direct
// cmsDoTransform of the same two profiles. Prints both times and the ratio (our time over
// LittleCMS's: below 1 is faster).
#include "os/icm.h"

#include <lcms2.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::string file = argc > 1 ? argv[1] : "/usr/share/color/icc/colord/AdobeRGB1998.icc";
    namespace icm = os::icm;
    icm::Profile p;
    p.data = file.c_str();
    p.size = static_cast<uint32_t>(file.size() + 1);
    icm::HPROFILE dest = icm::OpenColorProfileA(&p, icm::PROFILE_READ, icm::FILE_SHARE_READ, icm::OPEN_EXISTING);
    if (!dest) {
        fprintf(stderr, "cannot open %s\n", file.c_str());
        return 1;
    }
    const uint32_t w = 2480, h = 3508, stride = (w * 3 + 3) & ~3u;
    std::vector<uint8_t> src(static_cast<size_t>(stride) * h), out(src.size());
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    icm::LogColorSpaceA cs;
    icm::HTRANSFORM t = icm::CreateColorTransformA(&cs, dest, 0, 0x80010002u);

    cmsHPROFILE in = cmsCreate_sRGBProfile(), outP = cmsOpenProfileFromFile(file.c_str(), "r");
    cmsHTRANSFORM direct = cmsCreateTransform(in, TYPE_BGR_8, outP, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    double ours = 1e9, theirs = 1e9;
    for (int round = 0; round < 3; ++round) {
        auto a = std::chrono::steady_clock::now();
        icm::TranslateBitmapBits(t, src.data(), icm::BM_RGBTRIPLETS, w, h, 0, out.data(), icm::BM_RGBTRIPLETS, 0,
                                 nullptr, 0);
        auto b = std::chrono::steady_clock::now();
        for (uint32_t y = 0; y < h; ++y)
            cmsDoTransform(direct, src.data() + static_cast<size_t>(y) * stride, out.data() + static_cast<size_t>(y) * stride, w);
        auto c = std::chrono::steady_clock::now();
        ours = std::min(ours, std::chrono::duration<double>(b - a).count());
        theirs = std::min(theirs, std::chrono::duration<double>(c - b).count());
    }
    printf("A4 300 dpi 24-bit into %s: TranslateBitmapBits %.3f s, cmsDoTransform %.3f s, ratio %.2f\n",
           file.c_str(), ours, theirs, ours / theirs);
    cmsDeleteTransform(direct);
    cmsCloseProfile(in);
    cmsCloseProfile(outP);
    icm::DeleteColorTransform(t);
    icm::CloseColorProfile(dest);
    return 0;
}
