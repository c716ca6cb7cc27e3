// PNG lines: PIL's and ImageMagick's PNGs (1 to 32 bits, 16-bit grey, Adam7) through the
// deflate decoder and the line filter equal PIL's pixels, pass by pass when interlaced; the
// plane joiner.
#include <random>

#include "mark_testutil.h"
#include "stage_harness.h"

using namespace marktest;

namespace {

class PngLines : public ::testing::Test {
protected:
    EngineWithMark engine;
};

std::string Diff(const Bytes& a, const Bytes& b) {
    if (a == b) return "";
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i);
}

TEST_F(PngLines, PeerPngsDecodeToTheirPixels) {
    const std::string dir = TempDir("png");
    int status = -1;
    Shell("/usr/bin/python3 " + markkit::KitDir() + "/codec_fixtures.py png " + dir, &status);
    ASSERT_EQ(status, 0);
    std::istringstream list(ReadFile(dir + "/list"));
    int cases = 0;
    std::mt19937 rng(6);
    for (std::string line; std::getline(list, line);) {
        std::istringstream f(line);
        std::string name;
        int32_t w, h, bits, interlace;
        if (!(f >> name >> w >> h >> bits >> interlace)) continue;
        const Bytes z = ReadFile(dir + "/" + name + ".idat"), raw = ReadFile(dir + "/" + name + ".raw");
        for (bool cut : {false, true}) {
            Source src;
            for (size_t at = 0; at < z.size();) {
                const size_t n = std::min<size_t>(cut ? 1 + rng() % 50 : z.size(), z.size() - at);
                src.groups.push_back({z.substr(at, n)});
                at += n;
            }
            Sink sink;
            sink.per = 1;
            ASSERT_EQ(RunPipe(src, sink,
                              [&](PipeLine* p) {
                                  return TRL_OpenLZ77toRAW(p, w, bits, nullptr) |
                                         TRL_OpenFilterLine(p, h, w, bits, interlace, 0);
                              }),
                      0)
                << name;
            Bytes got;
            for (const Bytes& b : Flat(sink)) got += b;
            EXPECT_EQ(Diff(got, raw), "") << name << (cut ? " in cuts" : "");
        }
        ++cases;
    }
    EXPECT_EQ(cases, 10);
    std::filesystem::remove_all(dir);
}

TEST_F(PngLines, FilterEdges) {
    // 10 pixels of 1 bit: 2-byte lines; Up on the first line sees zeros; type 7 passes raw.
    Source src;
    src.groups.push_back({B({2, 0x12, 0x34, 1, 0x01, 0x01, 7, 0xAA, 0xBB})});
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenFilterLine(p, 3, 10, 1, 0, 0); }), 0);
    EXPECT_EQ(Flat(sink), (std::vector<Bytes>{B({0x12, 0x34}), B({0x01, 0x02}), B({0xAA, 0xBB})}));
    // An interlaced 1 x 1 image: pass 1 holds its pixel, then the stage stands in pass 7.
    Source one;
    one.groups.push_back({B({0, 0x42})});
    Sink s1;
    ASSERT_EQ(RunPipe(one, s1, [](PipeLine* p) { return TRL_OpenFilterLine(p, 1, 1, 8, 1, 0); }), 0);
    EXPECT_EQ(Flat(s1), (std::vector<Bytes>{B({0x42})}));
    // Unfiltered modes only cut lines.
    Source plain;
    plain.groups.push_back({B({1, 2, 3})});
    plain.groups.push_back({B({4, 5, 6})});
    Sink s2;
    ASSERT_EQ(RunPipe(plain, s2, [](PipeLine* p) { return TRL_OpenFilterLine(p, 3, 16, 1, 0, 1); }), 0);
    EXPECT_EQ(Flat(s2), (std::vector<Bytes>{B({1, 2}), B({3, 4}), B({5, 6})}));
    // Refused depths and widths.
    PipeLine* p = ICL_OpenPipeLine();
    EXPECT_EQ(TRL_OpenFilterLine(p, 1, 10, 3, 0, 0), -1);
    EXPECT_EQ(TRL_OpenFilterLine(p, 1, 128001, 8, 0, 0), -1);
    ICL_ClosePipeLine(p);
}

TEST_F(PngLines, FailedSendsAreReported) {
    Source src;
    src.groups.push_back({B({0, 1, 2, 0, 3, 4})});
    Sink sink;
    sink.answer = -7;
    EXPECT_EQ(RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenFilterLine(p, 2, 2, 8, 0, 0); }), -7);
}

TEST_F(PngLines, DePlaneJoinsBits) {
    Source src;
    src.groups.push_back({B({0x80, 0x00, 0x80})});
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenDePlane(p, 3, 1, 1, 2); }), 0);
    EXPECT_EQ(Flat(sink), (std::vector<Bytes>{B({5, 0})}));
    PipeLine* p = ICL_OpenPipeLine();
    EXPECT_EQ(TRL_OpenDePlane(p, 8, 1, 1, 8), 0);
    EXPECT_EQ(ICL_GetCurTrans(p), nullptr);
    EXPECT_EQ(TRL_OpenDePlane(p, 5, 1, 1, 8), -1);
    ICL_ClosePipeLine(p);
}

} // namespace
