// Builders of glyph outline records for the tests.
#pragma once

#include <cstdint>
#include <vector>

namespace outlinetest {

// Builds contour records byte by byte, low byte first. Begin writes a 16-byte header with a zero
// length, Curve appends points, and the next Begin or Done fills the length in.
struct Writer {
    std::vector<uint8_t> bytes;
    size_t contour = 0;

    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void U16(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void Begin(uint32_t kind, int32_t x, int32_t y) {
        End();
        // Stored as offset plus one, so that zero can mean no open contour even when the first
        // starts at byte 0.
        contour = bytes.size() + 1;
        U32(0);
        U32(kind);
        U32(uint32_t(x));
        U32(uint32_t(y));
    }
    void Curve(uint16_t kind, const std::vector<int32_t>& xy) {
        U16(kind);
        // The count is in points, two values each.
        U16(uint16_t(xy.size() / 2));
        for (int32_t v : xy) U32(uint32_t(v));
    }
    // Fills in the open contour's length.
    void End() {
        if (!contour) return;
        size_t at = contour - 1;
        uint32_t n = uint32_t(bytes.size() - at);
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(n >> (8 * i));
        contour = 0;
    }
    std::vector<uint8_t> Done() {
        End();
        return bytes;
    }
};

constexpr int32_t Px(double v) { return int32_t(v * 65536.0); }

} // namespace outlinetest
