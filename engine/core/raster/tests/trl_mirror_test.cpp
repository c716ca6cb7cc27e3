// Mirrors and negations against ImageMagick's -flop and -negate of the same page.
#include "fax_testutil.h"

namespace {

using namespace rastertest;

// Pbm rows through run tables, the stages `open` adds, and back to packed lines.
template <typename Open>
std::string ThroughTables(const Pnm& src, Open open) {
    Cutter cut{(src.width + 7) / 8, {}};
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenReadBuff(p, int32_t(src.raster.size()), src.raster.data()) | AddCutter(p, &cut) |
                TRL_OpenMSBtoTBL(p, src.width) | open(p) | TRL_OpenTBLtoMSB(p, src.width) |
                AddCollect(p, &out);
    EXPECT_EQ(r, 0);
    if (r == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return Join(out.messages);
}

TEST(TrlMirror, RunTablesEqualImageMagick) {
    REQUIRE_PEER("/usr/local/bin/convert");
    // Black at both edges and an odd width: the cases the mirror's leading 1 is for.
    std::string page = BusyPage(333, 60, "mirror_src");
    Pnm src = ReadPnm(page);
    struct Case {
        const char* op;
        int which; // 0 mirror, 1 negate, 2 both
    } cases[] = {{"-flop", 0}, {"-negate", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        std::string want = Path(std::string("mirror_") + (c.op + 1) + ".pbm");
        ASSERT_EQ(rastertest::Run({"convert", page, c.op, want}), 0);
        std::string got = ThroughTables(src, [&](PipeLine* p) {
            return c.which == 0 ? TRL_OpenMirror(p, src.width) : TRL_OpenNegate(p);
        });
        EXPECT_TRUE(got == CleanRows(ReadPnm(want)));
    }
    // Twice gives the page back.
    EXPECT_TRUE(ThroughTables(src, [&](PipeLine* p) { return TRL_OpenMirror(p, src.width) | TRL_OpenMirror(p, src.width); }) ==
                CleanRows(src));
    EXPECT_TRUE(ThroughTables(src, [&](PipeLine* p) { return TRL_OpenNegate(p) | TRL_OpenNegate(p); }) == CleanRows(src));
}

TEST(TrlMirror, EdgeLinesAndRefusals) {
    Pnm white;
    white.width = 20;
    white.height = 1;
    white.raster.assign(3, '\0');
    // An empty line negated is black from pixel 1; a line black at pixel 1 mirrors to W + 1.
    EXPECT_EQ(ThroughTables(white, [](PipeLine* p) { return TRL_OpenNegate(p); }), std::string("\xFF\xFF\xF0", 3));
    Pnm left = white;
    left.raster = std::string("\x80\0\0", 3);
    EXPECT_EQ(ThroughTables(left, [](PipeLine* p) { return TRL_OpenMirror(p, 20); }), std::string("\0\0\x10", 3));
    PipeLine* p = ICL_OpenPipeLine();
    EXPECT_EQ(TRL_OpenMirror(p, 10), -1); // no run tables yet
    EXPECT_EQ(TRL_OpenNegate8Bit(p, 10, 256), -1);
    ICL_ClosePipeLine(p);
}

struct Bytes {
    std::string data;
    int32_t form;
};

int32_t BytesSource(PipeLine* p, void* context, int32_t m) {
    auto* b = static_cast<Bytes*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    out->owns = 0;
    out->data = reinterpret_cast<uint8_t*>(b->data.data());
    out->length = uint32_t(b->data.size());
    int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    return r ? r : ICL_END;
}

TEST(TrlMirror, EightBitLines) {
    Bytes in{std::string("\x00\x01\x02\x03\xFF", 5), TRL_8BIT};
    for (int negate = 0; negate < 2; ++negate) {
        Collected out;
        PipeLine* p = ICL_OpenPipeLine();
        int32_t r = ICL_AddTransToPipe(p, BytesSource, &in, 0, ICL_KIND_SOURCE, TRL_8BIT) |
                    (negate ? TRL_OpenNegate8Bit(p, 3, 4) : TRL_OpenMirrorc(p, 5)) | AddCollect(p, &out);
        ASSERT_EQ(r, 0);
        ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
        ASSERT_EQ(out.messages.size(), 1u);
        // The whole message, longer than the parameter, is handled; values past the palette
        // come out as its first entry.
        EXPECT_EQ(out.messages[0], negate ? std::string("\x03\x02\x01\x00\x00", 5)
                                          : std::string("\xFF\x03\x02\x01\x00", 5));
    }
}

} // namespace
