// The device defaults file: value lines in order, comments, palette entries inside the
// palette-size line, the fixed entries after the file, and the shipped file read back.
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "gfx.h"
#include "psi_fixture.h"

namespace {
std::string tempPath(const char* tag) {
    const char* d = std::getenv("VX_TEST_TMP");
    return std::string(d ? d : "/tmp") + "/psi_devdefs_" + std::to_string(getpid()) + "_" + tag;
}
PsDevice parse(const std::string& text) {
    PsDevice d{};
    PsStream* s = PS_OpenStringStream(text.data(), int32_t(text.size()));
    PS_ParseDeviceDefaults(s, &d);
    PS_ReleaseStream(s);
    return d;
}
}  // namespace

TEST_F(PsiTest, DeviceDefaultsEdgeCases) {
    // Resolutions, no flip and RGB painting; a comment between value lines shifts nothing.
    PsDevice d = parse("400\n; a comment\n\n400\r\n  0\nRGB\nCMYK\n");
    EXPECT_EQ(d.xResolution, 400);
    EXPECT_EQ(d.yResolution, 400);
    EXPECT_EQ(d.flipHeight, 0);
    EXPECT_EQ(d.paintColorModel, 2);
    EXPECT_EQ(d.imageColorModel, 3);
    // A negative palette size counts entries without reading them: line 6 follows at once.
    d = parse("1\n1\n0\nGRAY\nnone\n-3\n17\n");
    EXPECT_EQ(d.imageColorModel, 2);
    EXPECT_EQ(d.paintColorModel, 4);
    EXPECT_EQ(d.paletteCount, 3);
    EXPECT_EQ(d.largestDash, 17);
    // Two entries (comments skipped among them, 16-bit values) come before line 6.
    d = parse("1\n1\n0\nRGB\nRGB\n2\n1 2 3 4 5\n;x\n65537 -1\n9\n8\n");
    EXPECT_EQ(d.paletteCount, 2);
    EXPECT_EQ(d.palette[0][0], 1);
    EXPECT_EQ(d.palette[0][3], 4);
    EXPECT_EQ(d.palette[1][0], 1);
    EXPECT_EQ(d.palette[1][1], 0xFFFF);
    EXPECT_EQ(d.largestDash, 9);
    EXPECT_EQ(d.widestPen, 8);
    // Line 10 is bit 0: Y sets it, n clears it; the fixed entries come after the file.
    std::string lines = "1\n1\n0\nRGB\nRGB\n0\n1\n1\n1\n0 0\n";
    PsDevice y = parse(lines + "Yes\n");
    PsDevice n = parse(lines + "n\n");
    EXPECT_EQ(y.flags & 1u, 1u);
    EXPECT_EQ(n.flags & 1u, 0u);
    EXPECT_EQ(n.flags, PS_DEV_FONTS | PS_DEV_TEXT);
    EXPECT_EQ(n.stdFontCount, 14);
    EXPECT_STREQ(n.stdFontNames[0], "Times-Roman");
    EXPECT_STREQ(n.stdFontNames[13], "ZapfDingbats");
    const float box[4] = {0, 0, 100, 100};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(n.pageBox[i], box[i]) << "box defaults " << i;
    // Palette sizes past the table are read through and clipped; unreadable numbers are 0,
    // a line longer than 256 bytes is cut, lines after the 29th are ignored.
    std::string big = "1\n1\n0\nRGB\nRGB\n300\n";
    for (int i = 0; i < 300; ++i) big += "7 7 7 7\n";
    big += "abc\n" + std::string(300, '5') + "\n";
    d = parse(big);
    EXPECT_EQ(d.paletteCount, 258);
    EXPECT_EQ(d.largestDash, 0);
    EXPECT_EQ(d.widestPen, INT32_MAX);
    d = parse("-2147483648\n1\n0\nRGB\nRGB\n-2147483648\n");
    EXPECT_EQ(d.xResolution, INT32_MIN);
    EXPECT_EQ(d.paletteCount, 258);
}

TEST_F(PsiTest, ShippedDeviceDefaultsReadBack) {
    const std::string path = std::string(VX_TEST_SOURCE_DIR) + "/../data/dvrdef.dat";
    ASSERT_EQ(PS_ReadDeviceDefaults(path.c_str()), 0);
    const PsDevice& d = ctx->device;
    struct Field {
        const char* name;
        double value, expected;
    } fields[] = {
        {"x resolution", double(d.xResolution), 400}, {"y resolution", double(d.yResolution), 400},
        {"flip height", double(d.flipHeight), 0},      {"paint model", double(d.paintColorModel), 2},
        {"image model", double(d.imageColorModel), 2}, {"palette count", double(d.paletteCount), 0},
        {"largest dash", double(d.largestDash), 32},   {"widest pen", double(d.widestPen), 10000},
        {"clip mode", double(d.clipMode), 2},          {"box x", double(d.pageBox[0]), 0},
        {"box y", double(d.pageBox[1]), 0},            {"box width", double(d.pageBox[2]), 3400},
        {"box height", double(d.pageBox[3]), 4400},    {"flags", double(d.flags), 0x746FF},
        {"flatness", double(d.flatness), 1.0},          {"standard fonts", double(d.stdFontCount), 14},
    };
    for (const Field& f : fields) EXPECT_FLOAT_EQ(f.value, f.expected) << f.name;
}

TEST_F(PsiTest, MissingDeviceDefaultsLeaveTheDescription) {
    const std::string path = tempPath("absent.dat");
    std::remove(path.c_str());
    EXPECT_EQ(PS_ReadDeviceDefaults(path.c_str()), 1);
    EXPECT_EQ(ctx->device.flags & PS_DEV_TEXT, 0u);
    EXPECT_EQ(ctx->device.flags, 0u);
    EXPECT_EQ(ctx->device.stdFontCount, 0);
    // Loading without the file still introduces the device.
    static int calls;
    calls = 0;
    ctx->deviceCall = [](int32_t code, void*) {
        calls += code == 0;
        return 0;
    };
    EXPECT_EQ(PS_LoadDeviceDefaults(path.c_str()), 0);
    EXPECT_EQ(calls, 1);
    ctx->deviceCall = [](int32_t, void*) { return 1; };
    EXPECT_EQ(PS_LoadDeviceDefaults(path.c_str()), 1);
}

TEST_F(PsiTest, RegularPaletteIsBuiltAndHandedToTheDevice) {
    // RGB, 256 entries asked for without a table; 0x40 clear and 0x100 set ask for the cube.
    const std::string head = "400\n400\n0\n";
    const std::string flags = "yes\nyes\nyes\nyes\nyes\nyes\nno\nyes\nyes\n";
    const std::string path = tempPath("cube.dat");
    {
        std::ofstream f(path);
        f << head << "RGB\nRGB\n-256\n32\n10000\n2\n0 0 3400 4400\n" << flags;
    }
    static int32_t count, white[3], codes;
    count = -1;
    codes = 0;
    ctx->deviceCall = [](int32_t code, void* p) {
        codes = codes * 10 + code + 1;
        if (code == 3) {
            const auto* r = static_cast<PsPaletteRequest*>(p);
            count = r->count;
            for (int k = 0; k < 3; ++k) white[k] = r->table[r->count - 1][k];
        }
        return 0;
    };
    EXPECT_EQ(PS_LoadDeviceDefaults(path.c_str()), 0);
    EXPECT_EQ(codes, 14);  // code 0, then code 3
    EXPECT_EQ(count, 216);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(white[k], 255) << k;
    EXPECT_EQ(ctx->paletteLayout[0], 216);
    EXPECT_EQ(ctx->paletteLayout[1], 6);
    PsGState* g = PS_GS();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->cubeLevels, 6);
    EXPECT_EQ(g->cubeSize, 216);
    // A grey device asking for 3 levels is below the minimum: the load fails before code 3.
    {
        std::ofstream f(path);
        f << head << "GRAY\nGRAY\n-3\n32\n10000\n2\n0 0 3400 4400\n" << flags;
    }
    codes = 0;
    count = -1;
    EXPECT_EQ(PS_LoadDeviceDefaults(path.c_str()), 1);
    EXPECT_EQ(codes, 1);
    EXPECT_EQ(count, -1);
    std::remove(path.c_str());
}
