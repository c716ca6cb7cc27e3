// Covered-pixel masks of pictures, for comparing the engine's drawings with peers' pictures.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace efltest {

struct PixelMask {
    int w = 0, h = 0;
    std::vector<uint8_t> on;
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[size_t(y) * w + x]; }
};

// A picture's grey levels through ImageMagick, covered where darker than light grey; empty
// when the picture cannot be read.
inline PixelMask MaskOfPicture(const std::string& png) {
    PixelMask m;
    const std::string pgm = png + ".pgm";
    const std::string cmd = "convert '" + png + "' -background white -alpha remove -colorspace gray -depth 8 'pgm:" + pgm + "'";
    if (std::system(cmd.c_str()) != 0) return m;
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int maxv = 0;
    in >> magic >> m.w >> m.h >> maxv;
    in.get();
    std::vector<uint8_t> grey(size_t(m.w) * m.h);
    in.read(reinterpret_cast<char*>(grey.data()), std::streamsize(grey.size()));
    m.on.resize(grey.size());
    for (size_t i = 0; i < grey.size(); ++i) m.on[i] = grey[i] < 224;
    return m;
}

// The share of a's covered pixels that b covers within r pixels.
inline double CoveredNear(const PixelMask& a, const PixelMask& b, int r) {
    size_t total = 0, hit = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            if (!a.at(x, y)) continue;
            ++total;
            bool near = false;
            for (int dy = -r; dy <= r && !near; ++dy)
                for (int dx = -r; dx <= r && !near; ++dx) near = b.at(x + dx, y + dy);
            hit += near;
        }
    return total ? double(hit) / double(total) : 0.0;
}

} // namespace efltest
