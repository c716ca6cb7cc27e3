// Run tables drawn as segments on a device context: each black run covers its pixels along
// the turned line; runs beyond the width are left out.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "os/gdi.h"
#include "raster/tests/stage_testutil.h"
#include "vx/com.h"

namespace {

using namespace rastertest;
using Pixels = std::set<std::pair<int, int>>;

Pixels Draw(const std::vector<std::vector<int32_t>>& lines, int32_t x, int32_t y, int32_t angle, int32_t code,
            int32_t width) {
    namespace g = os::gdi;
    g::HDC dc = g::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bmp = os::bitmap::CreateBitmap(40, 40, 1, 32, nullptr);
    g::SelectObject(dc, bmp);
    g::HPEN pen = g::CreatePen(0, 1, g::RGB(255, 255, 255));
    g::HGDIOBJ old = g::SelectObject(dc, pen);
    Chunks src;
    for (const auto& l : lines) src.parts.emplace_back(reinterpret_cast<const char*>(l.data()), l.size() * 4);
    COM_GUI gui{};
    gui.dc = dc;
    PipeLine* p = ICL_OpenPipeLine();
    EXPECT_EQ(ICL_AddTransToPipe(p, ChunksProc, &src, 0, ICL_KIND_SOURCE, TRL_TBL) |
                  TRL_OpenTblToRotDC(p, &gui, x, y, angle, code, 0, width),
              0);
    EXPECT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    Pixels set;
    for (int py = 0; py < 40; ++py)
        for (int px = 0; px < 40; ++px)
            if (g::GetPixel(dc, px, py) == g::RGB(255, 255, 255)) set.insert({px, py});
    g::SelectObject(dc, old);
    g::DeleteObject(pen);
    g::DeleteDC(dc);
    g::DeleteObject(bmp);
    return set;
}

TEST(TrlRotDC, SegmentsTurnedAndPlaced) {
    // Line 0: black 3-5 and 8; line 1: black 2; width 10, so a run at 11 is left out.
    const std::vector<std::vector<int32_t>> lines = {{3, 6, 8, 9, 11, 12, 11, 11, 11}, {2, 3, 11, 11, 11}};
    struct Case {
        const char* name;
        int32_t x, y, angle, code;
        Pixels want;
    } cases[] = {
        {"flat", 0, 0, 0, 0, {{3, 0}, {4, 0}, {5, 0}, {8, 0}, {2, 1}}},
        {"mirrored", 20, 0, 0, 4, {{17, 0}, {16, 0}, {15, 0}, {12, 0}, {18, 1}}},
        // A quarter turn: line pixels run upwards from the origin, lines to the right.
        {"quarter", 20, 20, 900, 0, {{20, 17}, {20, 16}, {20, 15}, {20, 12}, {21, 18}}},
        // Quadrant 2 turns the flat case half round about the origin.
        {"half", 20, 20, 0, 2, {{17, 20}, {16, 20}, {15, 20}, {12, 20}, {18, 19}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Draw(lines, c.x, c.y, c.angle, c.code, 10), c.want);
    }
    // A line whose first black run starts beyond the width draws nothing.
    EXPECT_TRUE(Draw({{11, 12, 11, 11, 11}}, 0, 0, 0, 0, 10).empty());
}

} // namespace
