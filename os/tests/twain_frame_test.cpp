// A scanned frame as a DIB: rows turned bottom up and padded, and frames whose numbers (the
// device's) do not hold their pixels refused rather than read past.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "os/gmem.h"
#include "os/twain.h"

namespace {

os::twain::Frame MakeFrame(bool colour, int32_t depth, int32_t width, int32_t height, int32_t bytesPerLine,
                           size_t dataBytes) {
    os::twain::Frame f{.colour = colour, .depth = depth, .width = width, .height = height,
                       .bytesPerLine = bytesPerLine, .data = std::vector<uint8_t>(dataBytes)};
    for (size_t i = 0; i < dataBytes; ++i) f.data[i] = uint8_t(i * 37 + 1);
    return f;
}

// The DIB's bytes, or empty for no block.
std::vector<uint8_t> DibBytes(const os::twain::Frame& f) {
    const auto h = os::twain::FrameToDib(f, 200);
    if (!h) return {};
    const auto* p = static_cast<const uint8_t*>(os::gmem::GlobalLock(h));
    std::vector<uint8_t> out(p, p + os::gmem::GlobalSize(h));
    os::gmem::GlobalUnlock(h);
    os::gmem::GlobalFree(h);
    return out;
}

TEST(TwainFrame, RowsComeBottomUpInTheirKind) {
    // Grey, 3 pixels in rows of 4: the last row first, padded to 4.
    auto grey = MakeFrame(false, 8, 3, 2, 4, 8);
    auto dib = DibBytes(grey);
    ASSERT_EQ(dib.size(), 40u + 1024u + 8u);
    const uint8_t* bits = dib.data() + 40 + 1024;
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(bits[x], grey.data[4 + x]);
        EXPECT_EQ(bits[4 + x], grey.data[x]);
    }
    // Colour: RGB turned to BGR.
    auto rgb = MakeFrame(true, 8, 2, 1, 6, 6);
    dib = DibBytes(rgb);
    ASSERT_EQ(dib.size(), 40u + 8u);
    EXPECT_EQ(dib[40], rgb.data[2]);
    EXPECT_EQ(dib[42], rgb.data[0]);
    EXPECT_EQ(dib[43], rgb.data[5]);
    // One bit: inverted, the bits past the width white.
    auto line = MakeFrame(false, 1, 10, 1, 2, 2);
    dib = DibBytes(line);
    ASSERT_EQ(dib.size(), 40u + 8u + 4u);
    EXPECT_EQ(dib[48], uint8_t(~line.data[0]));
    EXPECT_EQ(dib[49], uint8_t(~line.data[1] | 0x3F));
}

TEST(TwainFrame, FramesWhoseRowsDoNotHoldTheirPixelsAreRefused) {
    const struct {
        const char* what;
        os::twain::Frame frame;
    } cases[] = {
        {"colour row shorter than its pixels", MakeFrame(true, 8, 100, 2, 1, 2)},
        {"grey row shorter than its pixels", MakeFrame(false, 8, 64, 3, 16, 48)},
        {"one-bit row shorter than its pixels", MakeFrame(false, 1, 17, 4, 2, 8)},
        {"one-bit colour", MakeFrame(true, 1, 16, 2, 6, 12)},
        {"data shorter than its rows", MakeFrame(false, 8, 10, 3, 10, 10)},
        {"no pixels", MakeFrame(false, 8, 0, 3, 10, 30)},
    };
    for (const auto& c : cases) EXPECT_TRUE(DibBytes(c.frame).empty()) << c.what;
}

}  // namespace
