// Resource bundles are data: every entry must lie inside the file; pictures come from
// the module or bundle that holds them.
#include <gtest/gtest.h>

#include "os/bitmap.h"
#include "os/resource.h"

namespace res = os::resource;

namespace {

// Builds small resource bundles in memory, damages them one byte or one cut at a time, and checks
// which still load. It then follows handles through their life: a resource found in a bundle or
// registered for a module can be locked until its source is freed or unregistered, after which
// Lock gives null. SmallDib supplies the bitmap entry for both bundle tests.
std::vector<uint8_t> SmallDib() {
    os::bitmap::BitmapInfoHeader h;
    h.width = 8;
    h.height = 2;
    h.bitCount = 1;
    // Eight bytes hold the two palette colours at four bytes each. The other eight are the rows: 8
    // pixels at one bit fill one byte, padded to four, times two rows.
    std::vector<uint8_t> d(os::bitmap::kInfoHeaderSize + 8 + 8, 0);
    os::bitmap::WriteInfoHeader(h, d.data());
    return d;
}

TEST(ResourceBundle, EntriesOutsideTheFileAreRefused) {
    std::vector<uint8_t> good = res::BuildBundle({{{res::RT_ICON, 7}, {1, 2, 3}}, {{res::RT_BITMAP, 9}, SmallDib()}});
    // Each case changes one byte, shortens the copy, or does neither. Positions follow the
    // bundle's layout: magic at 0, version at 4, count at 6, then entries from 8, with the first
    // entry's offset at 12 and size at 16. Setting byte 15 to 0x40 thus makes that offset huge.
    struct Case {
        const char* name;
        size_t at;       // byte to change (SIZE_MAX: none)
        uint8_t value;
        size_t cut;      // length kept
        bool loads;
    } cases[] = {
        {"good", SIZE_MAX, 0, good.size(), true},
        {"short header", SIZE_MAX, 0, 7, false},
        {"count past the end", 6, 200, good.size(), false},
        {"offset past the end", 8 + 4 + 3, 0x40, good.size(), false},
        {"size past the end", 8 + 8 + 2, 0x7F, good.size(), false},
        {"data cut off", SIZE_MAX, 0, good.size() - 1, false},
        {"other version", 4, 2, good.size(), false},
        {"other magic", 0, 'X', good.size(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b(good.begin(), good.begin() + long(c.cut));
        if (c.at != SIZE_MAX) b[c.at] = c.value;
        os::Handle h = res::LoadBundleFromMemory(b.data(), b.size());
        EXPECT_EQ(h != 0, c.loads);
        if (h) res::FreeBundle(h);
    }
}

TEST(ResourceBundle, PicturesComeFromTheirSource) {
    std::vector<uint8_t> good = res::BuildBundle({{{res::RT_ICON, 7}, {1, 2, 3}}, {{res::RT_BITMAP, 9}, SmallDib()}});
    os::Handle b = res::LoadBundleFromMemory(good.data(), good.size());
    ASSERT_NE(b, 0u);
    os::Handle icon = res::LoadIcon(b, 7, 16, 16);
    res::Info info;
    ASSERT_TRUE(res::Describe(icon, &info));
    EXPECT_EQ(info.source, b);
    // The entry is just three bytes, so the width reported is the one asked for.
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(res::LoadIcon(b, 8), 0u);
    // Number 7 exists as an icon; the kind is part of the lookup.
    EXPECT_EQ(res::LoadCursor(b, 7), 0u);
    os::Handle bmp = res::LoadBitmap(b, 9);
    os::bitmap::BitmapObject o;
    ASSERT_TRUE(os::bitmap::GetObject(bmp, &o));
    EXPECT_EQ(o.width, 8);
    os::bitmap::DeleteObject(bmp);
    os::Handle r = res::Find(b, res::RT_ICON, 7);
    size_t n = 0;
    const uint8_t* p = res::Lock(r, &n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 3u);
    EXPECT_TRUE(res::FreeBundle(b));
    EXPECT_EQ(res::Lock(r, &n), nullptr) << "a freed bundle's resources are gone";
    EXPECT_EQ(res::LoadBundle("relative/skin.vxr"), 0u);
    // The icon's handle outlives the bundle it came from and still has to be destroyed by itself.
    EXPECT_TRUE(res::DestroyPicture(icon));
}

TEST(Resources, NamedResourcesIgnoreCaseAndNumbersNameThemselves) {
    const os::Handle mod = 0x0D1A0077u;
    res::Register(mod, res::RT_DIALOG, "CropVerify", {1, 2, 3});
    res::Register(mod, res::RT_DIALOG, "#12", {4});
    os::Handle a = res::Find(mod, res::RT_DIALOG, "CROPVERIFY");
    size_t n = 0;
    const uint8_t* p = res::Lock(a, &n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(p[2], 3);
    // "#12" and the number 12 are one resource; a name of another kind is not found.
    EXPECT_NE(res::Find(mod, res::RT_DIALOG, 12), 0u);
    EXPECT_NE(res::Find(mod, res::RT_DIALOG, "#12"), 0u);
    EXPECT_EQ(res::Find(mod, res::RT_BITMAP, "cropverify"), 0u);
    // Neither a "#" without digits nor a number that was not registered finds anything.
    EXPECT_EQ(res::Find(mod, res::RT_DIALOG, "#"), 0u);
    EXPECT_EQ(res::Find(mod, res::RT_DIALOG, "#99999999"), 0u);
    res::Unregister(mod);
    EXPECT_EQ(res::Lock(a, &n), nullptr) << "unregistered resources are gone";
    EXPECT_EQ(res::Find(mod, res::RT_DIALOG, "CropVerify"), 0u);
    // The handle is still given back, though its data went with the module.
    res::Free(a);
}

} // namespace
