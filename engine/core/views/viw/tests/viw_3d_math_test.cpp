// The trackball against a numpy evaluation of the same rotation, and the byte layout of the
// 3D exchange records as Python's struct module reads them.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "vx/viw_3d.h"

namespace {

using namespace vx::views;

// Checks the 3D helpers against independent calculations: a rotation worked out by numpy, record
// bytes unpacked by Python's struct module, and fixed values for the spin rules. The scripts run
// as child processes and the tests compare what they print. Here the program is passed in single
// quotes and so must not contain one; a script that fails gives an empty string, which then fails
// the caller's comparison.
std::string Python(const std::string& program) {
    FILE* p = popen(("/usr/bin/python3 -c '" + program + "'").c_str(), "r");
    if (!p) return {};
    std::string text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    return pclose(p) == 0 ? text : std::string();
}

// The rotation of one trackball step, as numpy computes it from the same definitions.
constexpr const char* kNumpyTrackball = R"(
import sys, numpy as np
w, h, x0, y0, x1, y1 = map(float, sys.argv[1:])
r = 2.0
def lift(x, y):
    p = np.array([2*(w-x)/w - 1, 2*y/h - 1])
    d = np.linalg.norm(p)
    z = np.sqrt(r*r - d*d) if d < r*0.70710677 else (r*0.70710677)**2 / d
    return np.array([p[0], p[1], z])
a, b = lift(x0, y0), lift(x1, y1)
axis = np.cross(b, a)
t = np.clip(np.linalg.norm(a - b) / r, -1, 1)
phi = 2*np.arcsin(t)
x, y, z = axis / np.linalg.norm(axis) * np.sin(phi/2)
q = np.cos(phi/2)
m = np.array([[1-2*(y*y+z*z), 2*(x*y-z*q), 2*(z*x+y*q), 0],
              [2*(x*y+z*q), 1-2*(z*z+x*x), 2*(y*z-x*q), 0],
              [2*(z*x-y*q), 2*(y*z+x*q), 1-2*(y*y+x*x), 0],
              [0, 0, 0, 1]])
assert abs(np.linalg.det(m[:3,:3]) - 1) < 1e-9
print(" ".join(repr(v) for v in m.flatten()))
)";

TEST(Trackball, ADragGivesTheRotationNumpyGivesAndNoMovementNone) {
    struct Drag {
        int32_t w, h, x0, y0, x1, y1;
    };
    // In the first drag the start is the centre of the window and lifts to (0, 0, 2). The end
    // gives x = 2 x 140 / 400 - 1 = -0.3 and y = 0, so z = sqrt(4 - 0.09), about 1.977.
    const Drag drags[] = {{400, 300, 200, 150, 260, 150}, {400, 300, 10, 20, 390, 280}, {640, 480, 320, 100, 300, 400}};
    for (const Drag& d : drags) {
        Trackball t;
        TrackballInit(t, d.w, d.h);
        TrackballStart(t, d.x0, d.y0);
        double m[16];
        // A marker value: after a step without movement it shows that the matrix was left alone.
        for (double& v : m) v = 7;
        EXPECT_FALSE(TrackballStep(t, d.x0, d.y0, m)) << "no movement";
        EXPECT_EQ(m[0], 7);
        ASSERT_TRUE(TrackballStep(t, d.x1, d.y1, m));

        std::ostringstream cmd;
        // The script is given to the inner bash as its $0, and "$0" hands it on to python3
        // unchanged, double quotes and line breaks included. Only single quotes are ruled out in
        // it. The six numbers arrive as sys.argv[1:].
        cmd << "/usr/bin/python3 -c \"$0\" " << d.w << ' ' << d.h << ' ' << d.x0 << ' ' << d.y0 << ' ' << d.x1 << ' '
            << d.y1;
        std::string program = kNumpyTrackball;
        FILE* p = popen(("bash -c '" + cmd.str() + "' '" + program + "'").c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string text;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
        // A non-zero exit covers a missing numpy as well as the script's own check that the
        // determinant is 1.
        ASSERT_EQ(pclose(p), 0) << text;
        std::istringstream in(text);
        for (int i = 0; i < 16; i++) {
            double expected = 0;
            ASSERT_TRUE(in >> expected) << text;
            // numpy flattens row by row, so this also fixes the order of m: element 3 is the end
            // of the first row, not the start of the last.
            EXPECT_NEAR(m[i], expected, 1e-12) << "element " << i;
        }
        // The step moves the stored position to the end of the drag, so the next step turns from
        // there.
        EXPECT_EQ(t.lastX, d.x1);
        EXPECT_EQ(t.lastY, d.y1);
    }
}

TEST(Records3D, MarkupAndPickRecordsHaveTheirLayout) {
    uint8_t markup[kMarkupRecordSize];
    // Four different bytes, so a wrong byte order would show: read as little-endian they must give
    // 16909060.
    MarkupRecord(markup, 0x01020304, 4, 0, 12.5, -3.25);
    uint8_t pick[kPickRecordSize];
    PickRecord(pick, 77, 640, 480);
    std::string hexMarkup, hexPick;
    char b[3];
    for (uint8_t c : markup) snprintf(b, sizeof b, "%02x", c), hexMarkup += b;
    for (uint8_t c : pick) snprintf(b, sizeof b, "%02x", c), hexPick += b;
    // unpack demands the exact length, so the sizes are checked along with the fields: 4 x 4 + 2 x
    // 8 + 16 = 48 bytes for the markup and 12 + 16 + 8 + 20 = 56 for the pick. Bytes under x are
    // skipped and their content is not compared.
    const std::string out = Python("import struct\n"
                                   "m = bytes.fromhex(\"" + hexMarkup + "\")\n"
                                   "p = bytes.fromhex(\"" + hexPick + "\")\n"
                                   "print(struct.unpack(\"<IiiIdd16x\", m), struct.unpack(\"<IIi16xii20x\", p))");
    // The 6 and the -1 are not arguments of the call above; PickRecord writes them itself.
    EXPECT_EQ(out, "(16909060, 4, 0, 0, 12.5, -3.25) (6, 77, -1, 640, 480)\n");
}

TEST(AutoSpin, OnlyTheFirstTwoSpinningWindowsTurnWithAPeriodInMilliseconds) {
    const std::vector<bool> three = {true, true, true};
    EXPECT_TRUE(MaySpin(three, 0));
    EXPECT_TRUE(MaySpin(three, 1));
    EXPECT_FALSE(MaySpin(three, 2));
    // What counts is the number of spinning windows before the given one. Index 3 has one, at
    // index 1, and may turn; index 4 has two and may not.
    const std::vector<bool> mixed = {false, true, false, true, true};
    EXPECT_TRUE(MaySpin(mixed, 0)) << "a still window before them";
    EXPECT_TRUE(MaySpin(mixed, 3));
    EXPECT_FALSE(MaySpin(mixed, 4));
    EXPECT_TRUE(MaySpin({}, 0));

    // The first tick comes one period after the start, not at once.
    EXPECT_EQ(SpinPeriodMs(0.25f), 250u);
    EXPECT_EQ(SpinPeriodMs(2.0f), 2000u);
    // Out-of-range periods are clamped: a negative one becomes 0, and one too long for 32 bits of
    // milliseconds becomes the largest value instead of wrapping.
    EXPECT_EQ(SpinPeriodMs(-1.0f), 0u);
    EXPECT_EQ(SpinPeriodMs(1e30f), UINT32_MAX);
}

} // namespace
