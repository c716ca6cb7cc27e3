// Icon files written by ImageMagick read to ImageMagick's own decoding and drawn over a
// surface as ImageMagick flattens them; malformed directories and images refused.
#include "gdi_support.h"
#include "test_support.h"

#include "os/icon.h"
#include "os/resource.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace gditest;
namespace ic = os::icon;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

struct Made {
    const char* name;
    const char* make;   // ImageMagick drawing of the PNG the icon is converted from
    uint16_t bits;      // what ImageMagick writes for it
    // Size of the finished icon, not of the drawing: "palette" is drawn 12 x 20 and turned by 90
    // degrees, so it is listed as 20 x 12.
    int w, h;
};

// Two entries carry alpha and two are palette icons at 8 and 4 bits, so both ways of marking
// transparency are met. MalformedFilesAreRefused takes entry 2 by index and needs its height of
// 12, so keep the order.
const Made kIcons[] = {
    {"hard", "-size 32x32 xc:none +antialias -fill red -draw 'circle 16,16 16,4' -fill blue -draw 'rectangle 2,2 9,9'",
     32, 32, 32},
    {"soft", "-size 24x24 xc:none -fill 'rgba(0,128,255,0.5)' -draw 'circle 12,12 12,2' -fill '#c04000' -draw "
             "'circle 8,8 8,4'",
     32, 24, 24},
    {"palette", "-size 12x20 gradient:red-blue -rotate 90 -depth 8 -colors 100", 8, 20, 12},
    {"sixteen", "-size 16x16 xc:yellow -fill navy -draw 'rectangle 4,4 11,11' -colors 6", 4, 16, 16},
};

class IconFiles : public GdiTest {
protected:
    vxtest::TempDir tmp;
    // Draws the PNG, converts it to an icon and returns the icon's path. Anything the commands
    // print fails the test. The check is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    std::string Make(const Made& m) {
        std::string png = tmp / (std::string(m.name) + ".png"), ico = tmp / (std::string(m.name) + ".ico");
        std::string said = vxtest::Shell("/usr/bin/convert " + std::string(m.make) + " " + png + " && /usr/bin/convert " +
                                 png + " " + ico);
        EXPECT_EQ(said, "");
        if (m.bits <= 8) SeeThroughCorner(ico);
        return ico;
    }
    // ImageMagick writes transparency only as 32-bit colours: its palette icons get a
    // see-through corner (5 x 4 pixels) in their mask here, which it reads back itself.
    static void SeeThroughCorner(const std::string& ico) {
        // Patches the file in place, finding the mask by arithmetic: the directory takes 6 bytes
        // and its one entry 16, with the image's offset at byte 18. The stored height counts
        // colour rows and mask rows together, hence the halving.
        std::string f = vxtest::ReadAll(ico);
        auto u32 = [&](size_t at) { return uint32_t(uint8_t(f[at])) | uint32_t(uint8_t(f[at + 1])) << 8 |
                                           uint32_t(uint8_t(f[at + 2])) << 16 | uint32_t(uint8_t(f[at + 3])) << 24; };
        size_t img = u32(18);
        uint32_t w = u32(img + 4), h = u32(img + 8) / 2, bits = uint8_t(f[img + 14]), used = u32(img + 32);
        // A count of zero means a full table, 256 colours at 8 bits or 16 at 4 bits.
        size_t colours = used ? used : 1u << bits;
        // Rows are padded to 4 bytes. At 20 x 12 and 8 bits a colour row takes 20 bytes and the
        // colours 240, while a mask row takes 4 bytes and the mask 48.
        size_t mask = img + 40 + colours * 4 + (w * bits + 31) / 32 * 4 * h, row = (w + 31) / 32 * 4;
        // The mask must end exactly where the file does, or the offsets are wrong. A failure
        // returns from this helper only, leaving the file unpatched while the caller goes on.
        ASSERT_EQ(mask + row * h, f.size());
        // Rows are stored bottom up, so the top four are the last four. 0xF8 sets the five
        // leftmost pixels and clears the next three.
        for (uint32_t y = 0; y < 4; ++y) f[mask + row * (h - 1 - y)] = char(0xF8);
        vxtest::WriteAll(ico, f);
    }
};

TEST_F(IconFiles, ReadAsImageMagickDecodesThem) {
    for (const Made& m : kIcons) {
        SCOPED_TRACE(m.name);
        std::string ico = Make(m);
        std::vector<uint8_t> file = Bytes(vxtest::ReadAll(ico));
        std::vector<ic::Image> images;
        ASSERT_TRUE(ic::ReadIconFile(file.data(), file.size(), &images));
        ASSERT_EQ(images.size(), 1u);
        const ic::Image& im = images[0];
        EXPECT_EQ(im.bitCount, m.bits);
        ASSERT_EQ(im.width, m.w);
        ASSERT_EQ(im.height, m.h);
        std::string rgba = tmp / "peer.rgba";
        ASSERT_EQ(vxtest::Shell("/usr/bin/convert " + ico + " -depth 8 rgba:" + rgba), "");
        std::string peer = vxtest::ReadAll(rgba);
        ASSERT_EQ(peer.size(), size_t(m.w) * m.h * 4);
        // Mismatches are counted and checked once for each icon, so a bad decode gives one failure
        // rather than hundreds.
        size_t differ = 0;
        for (int i = 0; i < m.w * m.h; ++i) {
            auto at = [&](int k) { return uint32_t(uint8_t(peer[size_t(i) * 4 + k])); };
            // With 32 bits the alpha byte decides what is clear; a palette icon has only its mask.
            bool clear = m.bits == 32 ? (im.colour[i] >> 24) == 0 : im.mask[i] != 0;
            if (m.bits == 32) differ += (im.mask[i] != 0) != (at(3) == 0);   // the mask as written beside
            // Where the peer is fully transparent only the transparency is compared, because the
            // colour beneath may differ without being seen.
            if (at(3) == 0) {
                differ += !clear;
                continue;
            }
            // The peer's bytes come as R, G, B, A and are packed as 0xAARRGGBB: opaque red, 255 0
            // 0 255, becomes 0xFFFF0000. For palette icons the top byte is left out of the
            // comparison.
            uint32_t want = at(0) << 16 | at(1) << 8 | at(2);
            if (m.bits == 32) want |= at(3) << 24;
            differ += clear || (im.colour[i] & (m.bits == 32 ? 0xFFFFFFFF : 0xFFFFFF)) != want;
        }
        EXPECT_EQ(differ, 0u);
    }
}

TEST_F(IconFiles, DrawnAsImageMagickFlattensThemOnWhite) {
    for (const Made& m : kIcons) {
        SCOPED_TRACE(m.name);
        std::string ico = Make(m);
        std::vector<uint8_t> file = Bytes(vxtest::ReadAll(ico));
        std::vector<ic::Image> images;
        ASSERT_TRUE(ic::ReadIconFile(file.data(), file.size(), &images));
        ic::HICON icon = ic::CreateIconFromImage(images[0]);
        ASSERT_NE(icon, 0u);
        std::string rgb = tmp / "flat.rgb";
        ASSERT_EQ(vxtest::Shell("/usr/bin/convert " + ico + " -background white -flatten -depth 8 rgb:" + rgb), "");
        std::string peer = vxtest::ReadAll(rgb);
        ASSERT_EQ(peer.size(), size_t(m.w) * m.h * 3);
        // Where a palette icon's mask lets the surface through its colours still XOR it:
        // ImageMagick calls those pixels transparent and keeps their colours, inverted here.
        std::string rgba = tmp / "peer.rgba";
        ASSERT_EQ(vxtest::Shell("/usr/bin/convert " + ico + " -depth 8 rgba:" + rgba), "");
        std::string seen = vxtest::ReadAll(rgba);
        ASSERT_EQ(seen.size(), size_t(m.w) * m.h * 4);
        // The surface is white, and XOR with 255 is the same as 255 minus the value, so a kept
        // colour of 200 is expected as 55.
        if (m.bits <= 8)
            for (int i = 0; i < m.w * m.h; ++i)
                if (seen[size_t(i) * 4 + 3] == 0)
                    for (int k = 0; k < 3; ++k) peer[size_t(i) * 3 + k] = char(255 - uint8_t(seen[size_t(i) * 4 + k]));
        for (int bits : {32, 24}) {
            // Drawn at 5,4, the icon leaves a margin on every side: 5 pixels left, 4 right, 4
            // above and 2 below. Painting outside its bounds therefore shows up.
            Canvas c(m.w + 9, m.h + 6, bits);
            PatBlt(c.dc, 0, 0, c.w, c.h, WHITENESS);
            // Zero width and height draw the icon at its own size, which the bounds below count
            // on.
            ASSERT_TRUE(ic::DrawIconEx(c.dc, 5, 4, icon, 0, 0, 0, 0, ic::DI_NORMAL));
            int worst = 0, outside = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    uint32_t v = GetPixel(c.dc, x, y);
                    // Meaningful only inside the icon; in the margin it may be negative, so it is
                    // not used before the check that follows.
                    int i = (y - 4) * m.w + (x - 5);
                    if (x < 5 || y < 4 || x >= 5 + m.w || y >= 4 + m.h) {
                        outside += v != 0xFFFFFF;
                        continue;
                    }
                    // GetPixel keeps red in the lowest byte, so shifting by 8 * k gives red, green
                    // and blue in the order of the peer's bytes.
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst, std::abs(int(v >> (8 * k) & 0xFF) - int(uint8_t(peer[size_t(i) * 3 + k]))));
                }
            EXPECT_EQ(outside, 0);
            EXPECT_LE(worst, 1);   // blends round
        }
        EXPECT_TRUE(ic::DestroyIcon(icon));
        // The handle is dead after the first call, so a second one has to report failure.
        EXPECT_FALSE(ic::DestroyIcon(icon));
    }
}

// The mask's see-through pixels keep the surface where the colour is black and invert it
// where it is not; GetIconInfo's bitmaps make the same icon again; sizes stretch.
TEST_F(GdiTest, IconMasksInvertAndTheirBitmapsRoundTrip) {
    ic::Image im;
    im.width = 4;
    im.height = 2;
    im.bitCount = 24;
    // Two rows of four pixels, top row first. Black and coloured pixels occur both under a set
    // mask and under a clear one, which covers all four combinations.
    im.colour = {0x000000, 0xFF0000, 0x000000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x123456};
    im.mask = {1, 1, 0, 0, 0, 1, 1, 0};
    ic::HICON icon = ic::CreateIconFromImage(im);
    ASSERT_NE(icon, 0u);
    Canvas c(8, 4, 32);
    PatBlt(c.dc, 0, 0, 8, 4, WHITENESS);
    // A colour of its own under pixel 0 shows that the surface is kept there, not painted white.
    SetPixel(c.dc, 0, 0, RGB(10, 20, 30));
    SetTextColor(c.dc, RGB(200, 0, 0));   // the context's colours play no part
    SetBkColor(c.dc, RGB(0, 0, 200));
    ASSERT_TRUE(ic::DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, 0, ic::DI_NORMAL));
    // Pixel 1 is masked red over white, and 255,255,255 XOR 255,0,0 gives 0,255,255. Pixel 5 is
    // masked white and turns white to black, pixel 6 is masked black and leaves white, and pixel 7
    // is unmasked and simply painted.
    const COLORREF want[8] = {RGB(10, 20, 30), RGB(0, 255, 255), RGB(0, 0, 0), RGB(0, 255, 0),
                              RGB(0, 0, 255),  RGB(0, 0, 0),     RGB(255, 255, 255), RGB(0x12, 0x34, 0x56)};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(GetPixel(c.dc, i % 4, i / 4), want[i]) << i;
    EXPECT_EQ(GetTextColor(c.dc), RGB(200, 0, 0));

    ic::IconInfo info;
    ASSERT_TRUE(ic::GetIconInfo(icon, &info));
    // The hotspot is the middle of the icon: 4 x 2 gives 2,1.
    EXPECT_EQ(info.xHotspot, 2u);
    EXPECT_EQ(info.yHotspot, 1u);
    ic::HICON again = ic::CreateIconIndirect(&info);
    // The bitmaps from GetIconInfo belong to the caller. They go before the new icon is read or
    // drawn, so the checks below rely on it holding its own pixels.
    DeleteObject(info.colour);
    DeleteObject(info.mask);
    ic::Image back;
    ASSERT_TRUE(ic::GetIconImage(again, &back));
    EXPECT_EQ(back.mask, im.mask);
    EXPECT_EQ(back.colour, im.colour);
    // Twice the size: each pixel becomes a 2 x 2 block.
    Canvas big(8, 4, 32);
    PatBlt(big.dc, 0, 0, 8, 4, WHITENESS);
    ASSERT_TRUE(ic::DrawIconEx(big.dc, 0, 0, again, 8, 4, 0, 0, ic::DI_NORMAL));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // Halving leads back to the source pixel: 5,3 comes from column 2 of row 1, index 6.
            // Index 0 is expected white because this canvas has no specially coloured pixel.
            int i = (y / 2) * 4 + x / 2;
            EXPECT_EQ(GetPixel(big.dc, x, y), i == 0 ? RGB(255, 255, 255) : want[i]) << x << "," << y;
        }
    EXPECT_TRUE(ic::DestroyIcon(icon));
    EXPECT_TRUE(ic::DestroyIcon(again));
}

TEST_F(IconFiles, TheNearestSizeIsTakenAndResourcesDrawAtTheSystemSize) {
    std::string png = tmp / "many.png", ico = tmp / "many.ico";
    ASSERT_EQ(vxtest::Shell("/usr/bin/convert -size 48x48 xc:none +antialias -fill '#208040' -draw 'rectangle 8,8 39,39' " +
                    png + " && /usr/bin/convert " + png + " -define icon:auto-resize=48,32,16 " + ico),
              "");
    std::vector<uint8_t> file = Bytes(vxtest::ReadAll(ico));
    std::vector<ic::Image> images;
    ASSERT_TRUE(ic::ReadIconFile(file.data(), file.size(), &images));
    ASSERT_EQ(images.size(), 3u);
    // 30 is 2 away from 32 but 14 from 16, and 20 is 4 away from 16 but 12 from 32.
    EXPECT_EQ(ic::Nearest(images, 30, 30)->width, 32);
    EXPECT_EQ(ic::Nearest(images, 20, 20)->width, 16);
    os::Handle module = 0x7777;
    os::resource::Register(module, os::resource::RT_ICON, 42, file);
    ic::HICON icon = os::resource::LoadIcon(module, 42);
    ASSERT_NE(icon, 0u);
    ic::Image got;
    ASSERT_TRUE(ic::GetIconImage(icon, &got));
    EXPECT_EQ(got.width, 32);
    Canvas c(40, 40, 32);
    PatBlt(c.dc, 0, 0, 40, 40, WHITENESS);
    ASSERT_TRUE(ic::DrawIcon(c.dc, 4, 4, icon));
    // The square spans 8 to 39 of 48, about 5 to 26 once scaled to 32. So 16,16 falls inside it
    // and 2,2 in the clear border.
    EXPECT_EQ(GetPixel(c.dc, 4 + 16, 4 + 16), RGB(0x20, 0x80, 0x40));
    EXPECT_EQ(GetPixel(c.dc, 4 + 2, 4 + 2), RGB(255, 255, 255));
    EXPECT_TRUE(ic::DestroyIcon(icon));
    EXPECT_FALSE(ic::GetIconImage(icon, &got));
    // Data that is no icon still loads as a picture, with nothing to paint.
    os::resource::Register(module, os::resource::RT_ICON, 43, {1});
    ic::HICON mark = os::resource::LoadIcon(module, 43);
    ASSERT_NE(mark, 0u);
    EXPECT_FALSE(ic::DrawIcon(c.dc, 0, 0, mark));
    os::resource::DestroyPicture(mark);
    // Registrations are keyed by module, so both pictures are dropped here rather than left for
    // later tests.
    os::resource::Unregister(module);
}

// Directories and images that do not hold together are refused, whatever they claim.
TEST_F(IconFiles, MalformedFilesAreRefused) {
    std::string ico = Make(kIcons[2]);
    const std::vector<uint8_t> good = Bytes(vxtest::ReadAll(ico));
    std::vector<ic::Image> images;
    ASSERT_TRUE(ic::ReadIconFile(good.data(), good.size(), &images));
    auto put16 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) { v[at] = uint8_t(x), v[at + 1] = uint8_t(x >> 8); };
    auto put32 = [&](std::vector<uint8_t>& v, size_t at, uint32_t x) { put16(v, at, x & 0xFFFF), put16(v, at + 2, x >> 16); };
    const size_t img = 22;   // the one image's header
    // Each case spoils one property of a file that read well. In the directory, byte 4 holds the
    // count, 14 the image's length and 18 its offset. A length of 0xFFFFFFF0 added to offset 22
    // wraps to 6 in 32 bits, which would pass a careless bounds check. The cut mask has its length
    // corrected as well, so only the missing rows can give it away.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"not an icon directory", [&](auto& v) { put16(v, 2, 3); }},
        {"no entries", [&](auto& v) { put16(v, 4, 0); }},
        {"more entries than bytes", [&](auto& v) { put16(v, 4, 4000); }},
        {"image past the end", [&](auto& v) { put32(v, 18, uint32_t(v.size())); }},
        {"length past the end", [&](auto& v) { put32(v, 14, uint32_t(v.size())); }},
        {"length wraps", [&](auto& v) { put32(v, 14, 0xFFFFFFF0u); }},
        {"odd height", [&](auto& v) { put32(v, img + 8, 23); }},
        {"wider than an icon", [&](auto& v) { put32(v, img + 4, 4000); }},
        {"no such depth", [&](auto& v) { put16(v, img + 14, 3); }},
        {"colour table over 256", [&](auto& v) { put32(v, img + 32, 257); }},
        {"compressed", [&](auto& v) { put32(v, img + 16, 1); }},
        {"header longer than the image", [&](auto& v) { put32(v, img, 0x10000); }},
        {"mask cut off", [&](auto& v) { v.resize(v.size() - 20); put32(v, 14, uint32_t(v.size() - img)); }},
        {"cut in the directory", [&](auto& v) { v.resize(15); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh copy each time, so no case is refused because of an earlier one's damage.
        std::vector<uint8_t> bad = good;
        k.spoil(bad);
        EXPECT_FALSE(ic::ReadIconFile(bad.data(), bad.size(), &images));
    }
    // Every cut of the file reads or is refused, never past its end (the sanitizers watch).
    for (size_t n = 0; n < good.size(); n += 7) {
        // The cut gets a buffer of its own, so reading beyond it leaves the allocation instead of
        // landing in the rest of the good file.
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        ic::ReadIconFile(cut.data(), cut.size(), &images);
    }
    // A PNG image in the directory is passed over.
    std::vector<uint8_t> png = good;
    const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The signature replaces the first 8 bytes of the only image, so passing it over leaves
    // nothing to return and the read fails.
    std::copy(sig, sig + 8, png.begin() + long(img));
    EXPECT_FALSE(ic::ReadIconFile(png.data(), png.size(), &images));
}

} // namespace
