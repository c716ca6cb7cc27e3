// Tile rows to lines and the progress stages: lines cut from whole tiles, short tiles and
// wide lines; progress per call and per 1,024 bytes, nesting, empty texts and Cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sel_progress.h"
#include "raster/tests/stage_testutil.h"
#include "vx/hel.h"
#include "vx/sel_os.h"

namespace {

using namespace rastertest;

// A source that sends a group of messages per data call.
using Groups = GroupedSource;
constexpr auto GroupsProc = GroupedSourceProc;

std::vector<std::string> Tiles(Groups& g, const Header& h, int32_t* opened = nullptr) {
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, GroupsProc, &g, 0, ICL_KIND_SOURCE, TRL_MSB);
    int32_t o = TRL_OpenTiletoMSB(p, &h);
    if (opened) *opened = o;
    r |= o | AddCollect(p, &out);
    if (r == 0) {
        EXPECT_EQ(ICL_PoolCopy(p), 0);
    }
    ICL_ClosePipeLine(p);
    return out.messages;
}

TEST(TrlTiles, RowsOfTilesToLines) {
    Header h{};
    h.width = 20, h.length = 5, h.tileWidth = 16, h.tileLength = 3;
    // Two tiles across, the second cut at the width; the last row of tiles is two lines and
    // its short tile reads as zero bytes.
    Groups g{{{"ABCDEF", "abcdef"}, {"GHIJKL", "gh"}, {"never", "read"}}};
    std::vector<std::string> lines = Tiles(g, h);
    std::vector<std::string> want = {"ABa", "CDc", "EFe", "GHg", std::string("IJ\0", 3)};
    EXPECT_EQ(lines, want);
    // A line wider than the usual 36,000-byte buffer.
    Header w{};
    w.width = 300000, w.length = 1, w.tileWidth = 300000, w.tileLength = 1;
    std::string tile(37500, '\x5A');
    Groups one{{{tile}}};
    lines = Tiles(one, w);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0] == tile);
    // No tile size: refused.
    Header bad = h;
    bad.tileWidth = 0;
    int32_t opened = 0;
    Groups none;
    Tiles(none, bad, &opened);
    EXPECT_EQ(opened, -1);
}

// A sink that presses Cancel after a given number of lines.
struct Canceller {
    Collected collected;
    size_t cancelAfter = SIZE_MAX;
};

int32_t CancellerProc(PipeLine* p, void* context, int32_t m) {
    auto* c = static_cast<Canceller*>(context);
    int32_t r = CollectProc(p, &c->collected, m);
    if (m == ICL_MSG_DATA && c->collected.messages.size() == c->cancelAfter) vx::update::PressCancel();
    return r;
}

struct Outcome {
    int32_t opened = 0, pumped = 0, cancel = 0;
    size_t passed = 0;
    bool added = false;
};

Outcome Progress(Groups g, size_t cancelAfter, bool load, const char* text, void* parent = nullptr,
             const Header* header = nullptr) {
    Outcome run;
    Canceller sink;
    sink.cancelAfter = cancelAfter;
    PipeLine* p = ICL_OpenPipeLine();
    EXPECT_EQ(ICL_AddTransToPipe(p, GroupsProc, &g, 0, ICL_KIND_SOURCE, TRL_G4), 0);
    Trans* before = ICL_GetCurTrans(p);
    run.opened = load ? TRL_OpenUpdateBoxLoad(p, header, &run.cancel, text, parent)
                      : TRL_OpenUpdateBox(p, 304, int32_t(g.calls.size()), 1, &run.cancel, text, parent, 0);
    run.added = ICL_GetCurTrans(p) != before;
    if (run.added) {
        EXPECT_EQ(ICL_GetCurTrans(p)->outputForm, TRL_G4);
    }
    EXPECT_EQ(ICL_AddTransToPipe(p, CancellerProc, &sink, 0, ICL_KIND_SINK, TRL_MSB), 0);
    run.pumped = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    run.passed = sink.collected.messages.size();
    return run;
}

TEST(TrlProgress, PassesCountsAndCancels) {
    Groups five{{{"a"}, {"bb"}, {"ccc"}, {"dddd"}, {"e"}}};
    // An empty text adds nothing; NULL opens a box without text, which the close ends.
    Outcome r = Progress(five, SIZE_MAX, false, "");
    EXPECT_EQ(r.opened, 0);
    EXPECT_FALSE(r.added);
    EXPECT_EQ(r.passed, 5u);
    r = Progress(five, SIZE_MAX, false, nullptr);
    EXPECT_EQ(r.opened, 0);
    EXPECT_TRUE(r.added);
    EXPECT_EQ(r.passed, 5u);
    EXPECT_EQ(r.cancel, 0);
    EXPECT_EQ(SEL_UPDATE_GetStart(), nullptr);
    // Cancel after two lines: the third call ends the flow like the end of data.
    r = Progress(five, 2, false, "page");
    EXPECT_EQ(r.pumped, 0);
    EXPECT_EQ(r.cancel, 1);
    EXPECT_EQ(r.passed, 2u);
    EXPECT_EQ(SEL_UPDATE_GetStart(), nullptr);
    // With a box already open the stage nests in it and leaves it open.
    SEL_UPDATE_Box* outer = SEL_UPDATE_Start(300, "outer", 1, 0, 0);
    ASSERT_NE(outer, nullptr);
    r = Progress(five, SIZE_MAX, false, "inner");
    EXPECT_EQ(r.passed, 5u);
    EXPECT_EQ(SEL_UPDATE_GetStart(), outer);
    SEL_UPDATE_End(outer);
}

TEST(TrlProgress, LoadCountsKilobytes) {
    Header h{};
    uint32_t counts[] = {3000, 2000};
    h.stripCount = 2;
    h.stripByteCounts = counts;
    Groups chunks{{{std::string(500, 'x')}, {std::string(500, 'y')}, {std::string(500, 'z')}}};
    // Cancel pressed after the first 500 bytes: the second call reaches byte 1,000, below the
    // first boundary, and passes; the third crosses 1,024 and stops.
    Outcome r = Progress(chunks, 1, true, "file.tif", nullptr, &h);
    EXPECT_EQ(r.opened, 0);
    EXPECT_EQ(r.cancel, 1);
    EXPECT_EQ(r.passed, 2u);
    r = Progress(chunks, SIZE_MAX, true, "", nullptr, &h);
    EXPECT_FALSE(r.added);
    EXPECT_EQ(r.passed, 3u);
}

} // namespace
