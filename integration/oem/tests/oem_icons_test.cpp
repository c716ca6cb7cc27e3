// The OEM library's icons: read back through os/icon, exported as an icon file for icoutils,
// and rebuilt from a changed text picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "os/icon.h"
#include "os/resource.h"

extern "C" uint32_t OEM_Instance(void);
extern "C" void OEM_GetAboutBoxString(void);

namespace {

std::vector<uint8_t> IconBytes(uint32_t id) {
    const os::Handle r = os::resource::Find(OEM_Instance(), os::resource::RT_ICON, id);
    if (!r) return {};
    size_t size = 0;
    const uint8_t* p = os::resource::Lock(r, &size);
    std::vector<uint8_t> b(p, p + size);
    os::resource::Free(r);
    return b;
}

std::string Output(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// The first icon of an .inc that iconforge made.
std::vector<uint8_t> FirstIconOf(const std::string& inc) {
    std::ifstream in(inc);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t open = text.find("{", text.find("{1,") + 1), close = text.find("}", open);
    std::vector<uint8_t> b;
    std::istringstream s(text.substr(open + 1, close - open - 1));
    std::string n;
    while (std::getline(s, n, ','))
        if (n.find_first_of("0123456789") != std::string::npos) b.push_back(uint8_t(std::stoi(n)));
    return b;
}

std::string Scratch(const std::string& leaf) {
    return ::testing::TempDir() + "oem_" + std::to_string(getpid()) + "_" + leaf;
}

TEST(OemIcons, FourSixteenColourIconsInOrder) {
    ASSERT_NE(OEM_Instance(), 0u);
    OEM_GetAboutBoxString();
    std::vector<std::vector<uint8_t>> icons;
    for (uint32_t id = 1; id <= 4; ++id) {
        icons.push_back(IconBytes(id));
        std::vector<os::icon::Image> images;
        ASSERT_TRUE(os::icon::ReadIconFile(icons.back().data(), icons.back().size(), &images)) << id;
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].width, 32);
        EXPECT_EQ(images[0].height, 32);
        EXPECT_EQ(images[0].bitCount, 4);
        const os::Handle picture = os::resource::LoadIcon(OEM_Instance(), id);
        EXPECT_NE(picture, 0u) << id;
        os::resource::DestroyPicture(picture);
    }
    EXPECT_TRUE(IconBytes(5).empty());

    // One icon file of the four images, as an exporter would write it.
    std::vector<uint8_t> file = {0, 0, 1, 0, 4, 0};
    uint32_t offset = 6 + 16 * 4;
    for (const auto& icon : icons) {
        file.insert(file.end(), icon.begin() + 6, icon.begin() + 18);   // the entry less its offset
        for (int i = 0; i < 4; ++i) file.push_back(uint8_t(offset >> (8 * i)));
        offset += uint32_t(icon.size() - 22);
    }
    for (const auto& icon : icons) file.insert(file.end(), icon.begin() + 22, icon.end());
    const std::string path = Scratch("all.ico");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const std::string listed = Output("icotool -l '" + path + "' 2>&1");
    unlink(path.c_str());
    if (listed.find("not found") != std::string::npos) GTEST_SKIP() << "icoutils is not installed";
    std::istringstream lines(listed);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        ++n;
        EXPECT_NE(line.find("--width=32 --height=32 --bit-depth=4 --palette-size=16"), std::string::npos) << line;
    }
    EXPECT_EQ(n, 4) << listed;
}

TEST(OemIcons, AChangedPictureChangesIconZero) {
    const std::string picture = Scratch("image.txt"), inc = Scratch("icons.inc");
    std::ifstream in(VX_OEM_ICONS "/image.txt");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    auto build = [&](const std::string& t) {
        std::ofstream(picture) << t;
        EXPECT_EQ(system(("'" VX_ICONFORGE "' '" + inc + "' '" + picture + "'").c_str()), 0);
        return FirstIconOf(inc);
    };
    EXPECT_EQ(build(text), IconBytes(1)) << "the library holds what the pictures make";
    // The top left pixel of the page's frame becomes a transparent one.
    const size_t row = text.find('\n', text.find("# ")) + 1 + 33;   // second picture row
    ASSERT_EQ(text[row + 4], '0');
    text[row + 4] = '.';
    const std::vector<uint8_t> changed = build(text);
    std::vector<os::icon::Image> before, after;
    const std::vector<uint8_t> original = IconBytes(1);
    ASSERT_TRUE(os::icon::ReadIconFile(original.data(), original.size(), &before));
    ASSERT_TRUE(os::icon::ReadIconFile(changed.data(), changed.size(), &after));
    EXPECT_EQ(before[0].mask[1 * 32 + 4], 0);
    EXPECT_EQ(after[0].mask[1 * 32 + 4], 1);
    unlink(picture.c_str());
    unlink(inc.c_str());
}

// A picture given as "<id>:<file>" gets that id; the others keep their places in the list;
// an id of 0 or past 65535 is refused.
TEST(OemIcons, APictureMayNameItsOwnId) {
    const std::string inc = Scratch("named.inc");
    const std::string image = VX_OEM_ICONS "/image.txt", scan = VX_OEM_ICONS "/scan.txt";
    ASSERT_EQ(system(("'" VX_ICONFORGE "' '" + inc + "' '5065:" + image + "' '" + scan + "'").c_str()), 0);
    std::ifstream in(inc);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("{1, {"), std::string::npos);
    const size_t named = text.find("{5065, {"), second = text.find("{2, {");
    EXPECT_NE(named, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_LT(named, second);
    for (const char* bad : {"0:", "65536:"})
        EXPECT_NE(system(("'" VX_ICONFORGE "' '" + inc + "' '" + bad + image + "' 2>/dev/null").c_str()), 0) << bad;
    unlink(inc.c_str());
}

} // namespace

// A picture of any size up to 256 by 256 makes an icon of that size, each row padded to 32
// bits (an odd width shows the padding), its pixels and transparent ones where they were;
// rows of unequal length and empty or oversized pictures are refused.
TEST(OemIcons, APictureMayHaveAnySize) {
    const std::string picture = Scratch("wide.txt"), inc = Scratch("wide.inc");
    auto build = [&](const std::string& text) {
        std::ofstream(picture) << text;
        return system(("'" VX_ICONFORGE "' '" + inc + "' '" + picture + "' 2>/dev/null").c_str());
    };
    ASSERT_EQ(build("# five by three\n9....\n.C...\n....F\n"), 0);
    const std::vector<uint8_t> icon = FirstIconOf(inc);
    std::vector<os::icon::Image> images;
    ASSERT_TRUE(os::icon::ReadIconFile(icon.data(), icon.size(), &images));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, 5);
    EXPECT_EQ(images[0].height, 3);
    EXPECT_EQ(images[0].colour[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(images[0].colour[5 + 1] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(images[0].colour[2 * 5 + 4] & 0xFFFFFF, 0xFFFFFFu);
    const std::vector<uint8_t> opaque = {0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0};
    EXPECT_EQ(images[0].mask, opaque);
    std::string wide(256, '0'), tooWide(257, '0');
    EXPECT_EQ(build(wide + "\n" + wide + "\n"), 0);
    for (const std::string& bad : {std::string("000\n00\n"), std::string("# nothing\n"), tooWide + "\n"})
        EXPECT_NE(build(bad), 0) << bad.substr(0, 12);
    unlink(picture.c_str());
    unlink(inc.c_str());
}
