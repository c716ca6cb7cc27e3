// Files dropped on windows, and drop blocks read only within their size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/gmem.h"
#include "os/window.h"

namespace w = os::window;

namespace {

// Target only records the handle. The drop block stays with the test, which reads it and then
// frees it with DragFinish.
std::vector<os::Handle> g_drops;
intptr_t Target(w::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == w::WM_DROPFILES) g_drops.push_back(os::Handle(wp));
    return w::DefWindowProc(h, m, wp, lp);
}

TEST(DroppedFiles, NamesArriveWholeOrCutAndEnded) {
    w::ResetAll();
    os::gmem::ResetAll();
    g_drops.clear();
    ASSERT_TRUE(w::RegisterClass("Target", Target));
    w::HWND top = w::CreateWindowEx(0, "Target", "", w::WS_POPUP | w::WS_VISIBLE, 100, 100, 300, 200, 0, 0, 0, nullptr);
    w::HWND kid = w::CreateWindowEx(0, "Target", "", w::WS_CHILD | w::WS_VISIBLE, 10, 10, 50, 50, top, 1, 0, nullptr);
    EXPECT_FALSE(w::input::DropFiles(120, 120, {"/tmp/a"})) << "nobody accepts files yet";
    ASSERT_TRUE(w::DragAcceptFiles(top, true));

    const std::string longName = "/" + std::string(299, 'n');
    // The point lies in the child (110 to 160), which accepts nothing, so the drop climbs to top.
    // The point is kept relative to top's client area: 125 - 100 = 25 and 130 - 100 = 30.
    ASSERT_TRUE(w::input::DropFiles(125, 130, {"/tmp/one.tif", longName, "/tmp/three.pdf"}));
    w::PumpMessages();
    ASSERT_EQ(g_drops.size(), 1u) << "the child's accepting parent gets the drop";
    os::Handle drop = g_drops[0];
    EXPECT_EQ(w::DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0), 3u);
    char buf[300];
    EXPECT_EQ(w::DragQueryFile(drop, 0, buf, sizeof buf), 12u);
    EXPECT_STREQ(buf, "/tmp/one.tif");
    EXPECT_EQ(w::DragQueryFile(drop, 1, nullptr, 0), 300u);
    char small[270];
    // The fill shows where writing stops: with a size of 260, 259 characters and the zero go in,
    // and byte 260 must keep its X.
    std::memset(small, 'X', sizeof small);
    EXPECT_EQ(w::DragQueryFile(drop, 1, small, 260), 259u);
    EXPECT_EQ(small[259], 0) << "cut and ended";
    EXPECT_EQ(std::string(small), longName.substr(0, 259));
    EXPECT_EQ(small[260], 'X') << "nothing past the buffer";
    EXPECT_EQ(w::DragQueryFile(drop, 2, buf, sizeof buf), 14u);
    EXPECT_EQ(w::DragQueryFile(drop, 3, buf, sizeof buf), 0u);
    EXPECT_EQ(w::DragQueryFile(drop, 0, buf, 0), 0u);
    w::Point p;
    EXPECT_TRUE(w::DragQueryPoint(drop, &p));
    EXPECT_EQ(p.x, 25);
    EXPECT_EQ(p.y, 30);
    (void)kid;
    w::DragFinish(drop);
    EXPECT_EQ(os::gmem::BlockCount(), 0u);

    // Made-up blocks: names past the end, or without their zero, are not read.
    struct Case {
        const char* name;
        // A DROPFILES header of 20 bytes, then the names. The first four bytes are the offset of
        // the names, low byte first, and a 1 at byte 16 marks two-byte characters.
        std::vector<uint8_t> bytes;
        // Names that are whole: in the unended row a has its zero and counts, while b, c runs into
        // the end of the block and does not.
        uint32_t count;
    } cases[] = {
        {"too short", {20, 0, 0}, 0},
        {"offset past the end", {200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"offset inside the header", {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 0}, 0},
        {"unended name", {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 0, 'b', 'c'}, 1},
        {"wide names", {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 'c'}, 1},
    };
    for (const Case& c : cases) {
        os::Handle h = os::gmem::FromBytes(0, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(w::DragQueryFile(h, 0xFFFFFFFFu, nullptr, 0), c.count) << c.name;
        if (c.count) {
            // The first letter of the case name picks the expected length: the wide row holds ab,
            // so 2, and the unended row holds a, so 1.
            EXPECT_EQ(w::DragQueryFile(h, 0, buf, sizeof buf), c.name[0] == 'w' ? 2u : 1u) << c.name;
        }
        w::DragFinish(h);
    }
    w::ResetAll();
}

} // namespace
