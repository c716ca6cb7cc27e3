// Core pipelines that run through the stubs into the plug-in: a run-table store read back,
// clipped and ended in the dead end; PackBits tiles; the edges of a running clip.
#include "clip.h"
#include "mark_testutil.h"

using namespace marktest;

namespace {

class Binding : public ::testing::Test {
protected:
    EngineWithMark engine;
};

OBJ_Object* TblStore(const std::vector<std::vector<int32_t>>& lines, int32_t width, int32_t tileWidth) {
    Source src{{}, TRL_TBL};
    for (auto& l : lines) src.groups.push_back({Tbl(l)});
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_TBL) |
                TRL_OpenRSLWrite(p, int32_t(lines.size()), width, int32_t(lines.size()), tileWidth, &store);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(r, 0);
    return store;
}

TEST_F(Binding, StoreReadClipAndDeadEnd) {
    const std::vector<std::vector<int32_t>> lines{{3, 6, 11, 11, 11}, {11, 11, 11}, {1, 11, 11, 11}};
    OBJ_Object* store = TblStore(lines, 10, 10);
    ASSERT_NE(store, nullptr);
    Sink sink;
    PipeLine* p = ICL_OpenPipeLine();
    RSL_Rect whole{0, 9, 0, 2};
    int32_t form = -1, n = 0, w = 0, h = 0, cw = 0;
    RSL_Rect cut{2, 7, 1, 4};
    ASSERT_EQ(TRL_OpenRSLRead(p, &form, &whole, &n, &w, 0, store, nullptr), 0);
    ASSERT_EQ(form, TRL_TBL);
    ASSERT_EQ(TRL_OpenClip(p, &cut, 3, 10, &h, &cw), 0);
    ASSERT_EQ(ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_TBL), 0);
    ASSERT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    std::vector<std::vector<int32_t>> got;
    for (auto& b : Flat(sink)) got.push_back(Entries(b));
    const std::vector<int32_t> white{7, 7, 7, 7};
    EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{white, {1, 7, 7, 7, 7}, white, white}));
    EXPECT_EQ(h, 4);
    EXPECT_EQ(cw, 6);
    // The same read ending in the dead end.
    p = ICL_OpenPipeLine();
    RSL_Rect again{0, 9, 0, 2};
    ASSERT_EQ(TRL_OpenRSLRead(p, &form, &again, &n, &w, 0, store, nullptr), 0);
    ASSERT_EQ(TRL_OpenDeadEnd(p), 0);
    EXPECT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    OBJ_DestroyObjectTrace(store, VX_HERE);
}

// A store whose width is not a multiple of its tile width reads back cut to its width.
TEST_F(Binding, TiledStoreReadsBackAtItsWidth) {
    const std::vector<std::vector<int32_t>> lines{{3, 6, 17, 17, 17}, {9, 17, 17, 17}};
    OBJ_Object* store = TblStore(lines, 12, 16);
    ASSERT_NE(store, nullptr);
    Sink sink;
    PipeLine* p = ICL_OpenPipeLine();
    RSL_Rect whole{0, 11, 0, 1};
    int32_t form = -1, n = 0, w = 0;
    ASSERT_EQ(TRL_OpenRSLRead(p, &form, &whole, &n, &w, 0, store, nullptr), 0);
    ASSERT_EQ(ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_TBL), 0);
    ASSERT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    std::vector<std::vector<int32_t>> got;
    for (auto& b : Flat(sink)) got.push_back(Entries(b));
    EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{{3, 6, 13, 13, 13, 13}, {9, 13, 13, 13, 13}}));
    OBJ_DestroyObjectTrace(store, VX_HERE);
}

TEST_F(Binding, PackBitsTilesDecodeIntoRows) {
    // Two tiles of 8 x 2 pixels at 8 bits across an image 12 wide: each tile's rows coded.
    auto encode = [](const Bytes& row) {
        Bytes out(row.size() * 2 + 8, '\0');
        int32_t n = TRL_MSB_to_PBIT(reinterpret_cast<const uint8_t*>(row.data()), reinterpret_cast<uint8_t*>(out.data()),
                                    int32_t(row.size() * 8));
        return out.substr(0, size_t(n));
    };
    const Bytes r0 = "ABCDEFGHIJKLMNOP", r1 = "aaaaaaaabbbbbbbb";
    Group tiles{encode(r0.substr(0, 8)) + encode(r1.substr(0, 8)), encode(r0.substr(8)) + encode(r1.substr(8))};
    // The second tile arrives cut in the middle of a code: the carry takes it on.
    Source src{{tiles}, TRL_PBITTILE};
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenTilePBITtoMSB(p, 12, 8, 2, 8); }), 0);
    EXPECT_EQ(Flat(sink), (std::vector<Bytes>{r0, r1}));
    // The sends' failures come back.
    Source again{{tiles}, TRL_PBITTILE};
    Sink failing;
    failing.answer = -7;
    EXPECT_NE(RunPipe(again, failing, [](PipeLine* p) { return TRL_OpenTilePBITtoMSB(p, 12, 8, 2, 8); }), 0);
    EXPECT_EQ(failing.got.size(), 1u);
}

TEST_F(Binding, TheEdgesOfARunningClipMove) {
    Source src{{{Tbl({3, 6, 21, 21, 21})}, {Tbl({3, 6, 21, 21, 21})}}, TRL_TBL};
    Sink sink;
    struct Mover {
        Trans* clip = nullptr;
    } mover;
    auto moveProc = [](PipeLine* p, void* context, int32_t m) -> int32_t {
        auto* mv = static_cast<Mover*>(context);
        if (m == ICL_MSG_DATA) {
            ICL_StartInList(p);
            Msg* in = ICL_GetNextInMsg(p);
            ICL_StartOutList(p);
            Msg* out = ICL_GetNextOutMsg(p);
            out->owns = 0;
            out->data = in->data;
            out->length = in->length;
        }
        int32_t r = ICL_SendMsg(p, m);
        if (m == ICL_MSG_DATA) EXPECT_EQ(clip_MoveEdges(mv->clip, 4, 10), 0);
        return r;
    };
    ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) {
        int32_t r = ICL_AddTransToPipe(p, moveProc, &mover, 0, ICL_KIND_INPLACE, TRL_TBL);
        RSL_Rect rc{2, 8, 0, 1};
        r |= TRL_OpenClip(p, &rc, 2, 20, nullptr, nullptr);
        mover.clip = ICL_GetCurTrans(p);
        return r;
    }), 0);
    std::vector<std::vector<int32_t>> got;
    for (auto& b : Flat(sink)) got.push_back(Entries(b));
    // Opened at 2..8: black 3..5 -> 1..3; moved to 4..10 (width and terminators kept): black 5 -> 1..1.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (std::vector<int32_t>{1, 4, 8, 8, 8, 8}));
    EXPECT_EQ(got[1], (std::vector<int32_t>{1, 2, 8, 8, 8, 8}));
    EXPECT_EQ(clip_MoveEdges(nullptr, 0, 1), -1);
}

} // namespace
