// A store whose memory runs out while a pipeline fills it: the run fails and the partial
// store is not kept.
#include <gtest/gtest.h>

#include "platform/rmm_internal.h"
#include "raster/tests/stage_testutil.h"

namespace {

using namespace rastertest;

TEST(TrlStoreMemory, ShortMemoryFailsTheRunAndDropsTheStore) {
    Chunks parts;
    for (int i = 0; i < 16; ++i) parts.parts.emplace_back(size_t(1) << 20, char('a' + i));
    const int64_t held = vx::rmm::BytesHeld();
    RMM_SetAllocLimit(int32_t(held / 1048576) + 6, 0);
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(p, ChunksProc, &parts, 0, ICL_KIND_SOURCE, TRL_G4) |
                  TRL_OpenRSLWrite(p, 100, 64, 100, 64, &store),
              0);
    EXPECT_NE(store, nullptr);
    EXPECT_LT(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    RMM_SetAllocLimit(0, 0);
    EXPECT_EQ(store, nullptr);
    EXPECT_LT(parts.next, parts.parts.size());
}

} // namespace
