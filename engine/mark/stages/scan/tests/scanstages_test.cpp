// The scan's stages: the scanner source's callbacks, the run-code decoders against a python
// encoder of PBM pages, doubling beside netpbm, the look-back queue's events and the line
// counter.
#include <random>

#include "os/sysinfo.h"
#include "scanstages.h"
#include "mark_testutil.h"
#include "stage_harness.h"

using namespace marktest;
using namespace vx::mark;

namespace {

inline uint32_t LoadLE32Of(const Bytes& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// The stream cut into messages of 1 to `most` bytes.
std::vector<Group> Cut(const Bytes& data, size_t most, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Group> out;
    for (size_t at = 0; at < data.size();) {
        const size_t n = std::min(data.size() - at, size_t(1 + rng() % most));
        out.push_back({data.substr(at, n)});
        at += n;
    }
    return out;
}

struct Scan : ::testing::Test {
    std::string d = TempDir("scan");
    void SetUp() override {
        for (const char* t : {"pamenlarge", "pamscale"})
            if (!Have(t)) GTEST_SKIP() << t << " missing";
    }
    void TearDown() override { std::filesystem::remove_all(d); }
    std::string Page(const std::string& name, int w, int h, int seed) {
        const std::string f = d + "/" + name + ".pbm";
        int status = -1;
        Shell(markkit::Python() + "text " + f + " " + std::to_string(w) + " " + std::to_string(h) + " 2 " +
                  std::to_string(seed),
              &status);
        EXPECT_EQ(status, 0);
        return f;
    }
    Bytes Encode(const std::string& kind, const std::string& page, const std::string& rest) {
        const std::string out = d + "/stream.bin";
        int status = -1;
        Shell("/usr/bin/python3 " + markkit::KitDir() + "/scan_encoder.py " + kind + " " + page + " " + out + " " + rest,
              &status);
        EXPECT_EQ(status, 0);
        return ReadFile(out);
    }
    // The decoded lines as a PBM file's bytes.
    Bytes Pbm(const std::vector<Bytes>& tables, int32_t width) {
        const std::string f = d + "/decoded.pbm";
        markkit::WritePbm(f, markkit::FromTables(tables, width));
        return ReadFile(f);
    }
};

TEST_F(Scan, RunCodesDecodeToThePage) {
    const std::string page = Page("ctx", 613, 90, 3);
    const markkit::Page p = markkit::ReadPbm(page);
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const Bytes stream = Encode("ctx", page, std::to_string(seed));
        for (size_t most : {size_t(1), size_t(7), size_t(5000)}) {
            Source src{Cut(stream, most, seed), TRL_MSB};
            Sink sink;
            ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* q) { return ctxtotbl_Open(q, p.width, 0x7FFFFFFF); }), 0);
            EXPECT_TRUE(Pbm(Flat(sink), p.width) == ReadFile(page)) << most << " " << sink.got.size();
        }
    }
}

TEST_F(Scan, RunCodesCountLinesUntilCountingStops) {
    const std::string page = Page("ctxcount", 200, 10, 4);
    const Bytes stream = Encode("ctx", page, "9");
    for (int counting : {1, 0}) {
        Source src{Cut(stream, 50, 1), TRL_MSB};
        Sink sink;
        ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* q) {
                      int32_t r = ctxtotbl_Open(q, 200, 4);
                      if (!counting) ctxtotbl_SetMode(ICL_GetCurTrans(q), 0);
                      return r;
                  }),
                  0);
        EXPECT_EQ(sink.got.size(), counting ? 4u : 10u);
    }
}

TEST_F(Scan, RunCodeEdges) {
    // 128 only turns the colour; an overshooting line ends at the next byte, whatever it is.
    Source src{{{B({3, 128, 2, 0})}, {B({9, 77, 0x85, 0})}}, TRL_MSB};
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [](PipeLine* q) { return ctxtotbl_Open(q, 8, 100); }), 0);
    const std::vector<Bytes> got = Flat(sink);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(Entries(got[0]), (std::vector<int32_t>{1, 4, 4, 9, 9, 9}));
    EXPECT_EQ(Entries(got[1]), (std::vector<int32_t>{1, 9, 9, 9}));
    EXPECT_EQ(Entries(got[2]), (std::vector<int32_t>{9, 9, 9}));
}

// The encoder's buffers: each a 32-bit little-endian length and its bytes.
std::vector<Group> Buffers(const Bytes& file) {
    std::vector<Group> out;
    for (size_t at = 0; at + 4 <= file.size();) {
        const uint32_t n = LoadLE32Of(file, at);
        out.push_back({file.substr(at + 4, n)});
        at += 4 + n;
    }
    return out;
}

TEST_F(Scan, MixedLinesDecodeToThePage) {
    const std::string page = d + "/vrle.pbm";
    int status = -1;
    Shell(markkit::Python() + "drawing " + page + " 1501 300 5", &status);
    ASSERT_EQ(status, 0);
    const markkit::Page p = markkit::ReadPbm(page);
    struct Case {
        int leading, runLines;
    } cases[] = {{0, 300}, {1, 300}, {0, 0}, {1, 0}, {0, 33}, {1, 147}};
    for (const Case& c : cases) {
        for (int most : {1, 9, 1000000}) {
            SCOPED_TRACE(std::to_string(c.leading) + " " + std::to_string(c.runLines) + " " + std::to_string(most));
            const Bytes stream =
                Encode("vrle", page, std::to_string(c.leading) + " " + std::to_string(c.runLines) + " " + std::to_string(most) + " 3");
            if (c.runLines) EXPECT_NE(stream.find(char(254)), std::string::npos);
            Source src{Buffers(stream), TRL_MSB};
            Sink sink;
            ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* q) { return vrle2tbl_Open(q, p.width, 0x7FFFFFFF, c.leading); }), 0);
            EXPECT_TRUE(Pbm(Flat(sink), p.width) == ReadFile(page)) << sink.got.size();
        }
    }
}

TEST_F(Scan, MixedLinesStopAtTheLimitGoingForward) {
    const std::string page = Page("vrlelimit", 100, 12, 6);
    const Bytes stream = Encode("vrle", page, "0 12 13 2");
    for (int forward : {1, 0}) {
        Source src{Buffers(stream), TRL_MSB};
        Sink sink;
        ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* q) {
                      int32_t r = vrle2tbl_Open(q, 100, 5, 0);
                      if (!forward) vrle2tbl_SetDirection(ICL_GetCurTrans(q), 0);
                      return r;
                  }),
                  0);
        EXPECT_EQ(sink.got.size(), forward ? 5u : 12u);
    }
}

TEST_F(Scan, MixedLineEdges) {
    auto decode = [](const std::vector<Group>& in, int32_t w, int32_t leading) {
        Source src{in, TRL_MSB};
        Sink sink;
        EXPECT_EQ(RunPipe(src, sink, [&](PipeLine* q) { return vrle2tbl_Open(q, w, 1000, leading); }), 0);
        std::vector<std::vector<int32_t>> out;
        for (const Bytes& b : Flat(sink)) out.push_back(Entries(b));
        return out;
    };
    using T = std::vector<std::vector<int32_t>>;
    // A first step of 0 gives an entry 1, kept under the option in place of the leading one.
    EXPECT_EQ(decode({{B({255, 0, 4, 255})}}, 10, 1), (T{{1, 5, 11, 11, 11, 11}}));
    EXPECT_EQ(decode({{B({255, 3, 4, 255})}}, 10, 1), (T{{1, 4, 8, 11, 11, 11, 11}}));
    EXPECT_EQ(decode({{B({1, 3, 4, 255})}}, 10, 0), (T{{4, 8, 11, 11, 11, 11}}));
    // A message that ends after the 255 leaves a mode byte to the next one: 17 means raw there.
    EXPECT_EQ(decode({{B({1, 2, 255})}, {B({17, 0x0F, 0, 0})}}, 8, 0), (T{{3, 9, 9, 9, 9}, {1, 5, 9, 9, 9, 9}}));
    // Within a message anything but 0 goes on run-coded.
    EXPECT_EQ(decode({{B({1, 2, 255, 17, 3, 255})}}, 8, 0), (T{{3, 9, 9, 9, 9}, {4, 9, 9, 9, 9}}));
    // A raw line that starts white loses both entries 1.
    EXPECT_EQ(decode({{B({0, 0xF0, 0, 0})}}, 8, 0), (T{{5, 9, 9, 9, 9}}));
    EXPECT_EQ(decode({{B({0, 0x0F, 0, 0})}}, 8, 0), (T{{1, 5, 9, 9, 9, 9}}));
    // Steps past the end stay at the end.
    EXPECT_EQ(decode({{B({1, 200, 200, 255})}}, 8, 0), (T{{9, 9, 9, 9, 9, 9}}));
}

TEST_F(Scan, OverlongLinesFailTheBranch) {
    // 64,000 one-pixel steps: more entries than a run table holds.
    Bytes steps(1, char(1));
    steps.append(64000, char(1));
    Source src{{{steps}}, TRL_MSB};
    Sink sink;
    EXPECT_EQ(RunPipe(src, sink, [](PipeLine* q) { return vrle2tbl_Open(q, 100000, 10, 0); }), ICL_BRANCH_DONE);
    // Alternating runs of one pixel over 70,000 pixels.
    Bytes ctx;
    for (int i = 0; i < 35000; ++i) ctx += char(1), ctx += char(129);
    Source src2{{{ctx}}, TRL_MSB};
    EXPECT_EQ(RunPipe(src2, sink, [](PipeLine* q) { return ctxtotbl_Open(q, 70000, 10); }), ICL_BRANCH_DONE);
    // A raw line of more than 128,000 bytes cannot be held.
    Source none{{}, TRL_MSB};
    EXPECT_NE(RunPipe(none, sink, [](PipeLine* q) { return vrle2tbl_Open(q, 8 * 127998 + 1, 10, 0); }), 0);
    EXPECT_EQ(RunPipe(none, sink, [](PipeLine* q) { return vrle2tbl_Open(q, 8 * 127998, 10, 0); }), 0);
}

TEST_F(Scan, DoublingEqualsNetpbm) {
    const std::string page = Page("double", 333, 40, 7);
    const markkit::Page p = markkit::ReadPbm(page);
    struct Case {
        int x, y;
        std::string peer;
    } cases[] = {{1, 1, "pamenlarge 2"}, {1, 0, "pamscale -xscale 2 -yscale 1 -nomix"}, {0, 1, "pamscale -xscale 1 -yscale 2 -nomix"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer);
        Source src{{}, TRL_TBL};
        for (const Bytes& t : markkit::ToTables(p)) src.groups.push_back({t});
        Sink sink;
        ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* q) { return expandtt_OpenTable(q, c.x, c.y); }), 0);
        const std::string want = d + "/want.pbm";
        Shell(c.peer + " " + page + " > " + want);
        const markkit::Page w = markkit::ReadPbm(want);
        ASSERT_GT(w.width, 0);
        const markkit::Page got = markkit::FromTables(Flat(sink), w.width);
        EXPECT_EQ(got.lines, w.lines);
        EXPECT_TRUE(got.bits == w.bits);
    }
}

TEST_F(Scan, GreyDoubling) {
    Source src{{{B({10, 20})}, {B({200})}}, TRL_8BIT};
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [](PipeLine* q) { return expandtt_OpenGray(q, 1, 1); }), 0);
    EXPECT_EQ(Flat(sink), (std::vector<Bytes>{B({10, 10, 15, 20}), B({10, 10, 15, 20}), B({200, 200}), B({200, 200})}));
    // A line of more than 64,000 bytes does not fit doubled.
    Source big{{{Bytes(64001, 'a')}}, TRL_8BIT};
    Sink sink2;
    EXPECT_EQ(RunPipe(big, sink2, [](PipeLine* q) { return expandtt_OpenGray(q, 1, 0); }), ICL_BRANCH_DONE);
    Source fits{{{Bytes(64000, 'a')}}, TRL_8BIT};
    EXPECT_EQ(RunPipe(fits, sink2, [](PipeLine* q) { return expandtt_OpenGray(q, 1, 0); }), 0);
    Source tbl{{}, TRL_TBL};
    EXPECT_NE(RunPipe(tbl, sink2, [](PipeLine* q) { return expandtt_OpenGray(q, 1, 0); }), 0);
    Source grey{{}, TRL_8BIT};
    EXPECT_NE(RunPipe(grey, sink2, [](PipeLine* q) { return expandtt_OpenTable(q, 1, 0); }), 0);
}

// The scanner's side of the source: buffers, then an end or a failure.
struct Scanner {
    std::vector<Bytes> buffers;
    size_t next = 0;
    int32_t last = 1;
    int starts = 0, closes = 0;
} g_scanner;

int32_t ScannerRead(uint8_t** data, int32_t* length) {
    Scanner& s = g_scanner;
    if (s.next >= s.buffers.size()) return s.last;
    Bytes& b = s.buffers[s.next++];
    *data = reinterpret_cast<uint8_t*>(b.data());
    *length = int32_t(b.size());
    return 0;
}
void ScannerStart() { ++g_scanner.starts; }
void ScannerClose() { ++g_scanner.closes; }

TEST_F(Scan, SourceDrainsTheScannerAndCountsLines) {
    for (int32_t last : {1, 7, -1, -2}) {
        SCOPED_TRACE(last);
        g_scanner = Scanner{{"ab", "", "cde", "f"}, 0, last};
        Sink sink;
        int32_t lines = -1;
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(isdscan_Open(p, ScannerRead, ScannerStart, ScannerClose), 0);
        ASSERT_EQ(linect_Open(p, &lines), 0);
        ASSERT_EQ(ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_MSB), 0);
        const int32_t r = ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
        EXPECT_EQ(r == 0, last != -2) << r;
        EXPECT_EQ(Flat(sink), (std::vector<Bytes>{"ab", "cde", "f"}));
        EXPECT_EQ(lines, 3);
        EXPECT_EQ(g_scanner.starts, 1);
        EXPECT_EQ(g_scanner.closes, 1);
    }
}

// The look-back queue driven by a table of events: "L" a line in (numbered from 1), "M0" /
// "M1" the mode, "P<n>" a position, "+" / "-" the pace, "E" the end. The lines sent during
// each event, "-" for none, joined by "|".
std::string RunQueue(int32_t minimum, int32_t maximum, const std::vector<std::string>& events,
                     std::vector<int32_t>* results = nullptr) {
    Sink sink;
    PipeLine* p = ICL_OpenPipeLine();
    Source none{{}, TRL_MSB};
    ICL_AddTransToPipe(p, SourceProc, &none, 0, ICL_KIND_SOURCE, TRL_MSB);
    EXPECT_EQ(trlbuff_Open(p, minimum, maximum, 1.0), 0);
    Trans* queue = ICL_GetCurTrans(p);
    ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_MSB);
    Trans* head = p->head;
    std::string out;
    int line = 0;
    Bytes data;
    for (const std::string& e : events) {
        const size_t before = sink.got.size();
        int32_t r = 0;
        if (e == "L" || e == "E") {
            if (e == "L") data = std::to_string(++line);
            ICL_SetCurTrans(p, head);
            ICL_StartOutList(p);
            Msg* m = ICL_GetNextOutMsg(p);
            m->owns = 0;
            m->data = reinterpret_cast<uint8_t*>(data.data());
            m->length = uint32_t(data.size());
            r = ICL_SendMsg(p, e == "L" ? ICL_MSG_DATA : ICL_MSG_END);
        } else if (e[0] == 'M') {
            r = trlbuff_Modify(queue, e[1] - '0', 0, 0, nullptr);
        } else if (e[0] == 'P') {
            int32_t at = -1;
            r = trlbuff_Modify(queue, 1, std::stoi(e.substr(1)), 0, &at);
            r = r * 1000 + at;
        } else {
            r = trlbuff_Modify(queue, 1, 0, e[0] == '+' ? int32_t(e.size()) : -int32_t(e.size()), nullptr);
        }
        if (results) results->push_back(r);
        std::string sent;
        for (size_t k = before; k < sink.got.size(); ++k) sent += (sent.empty() ? "" : ",") + sink.got[k][0];
        out += (out.empty() ? "" : "|") + (sent.empty() ? "-" : sent);
    }
    ICL_SetCurTrans(p, head);
    ICL_ClosePipeLine(p);
    return out;
}

TEST(Queue, EventsGiveTheLineSequence) {
    struct Case {
        int32_t minimum, maximum;
        std::vector<std::string> events;
        std::string want;
    } cases[] = {
        // Each line leaves when the next one comes.
        {0, 1, {"L", "L", "L", "E"}, "-|1|2|3"},
        // Three held, then one out per line in.
        {2, 5, {"L", "L", "L", "L", "L", "E"}, "-|-|-|1|2|3,4,5"},
        // The queue full: the oldest leaves.
        {9, 2, {"L", "L", "L", "L", "E"}, "-|-|1|2|3,4"},
        // Mode 0: a change drops the newest line, then each line in drops one more.
        {2, 5, {"L", "L", "L", "M0", "L", "L", "L", "M1", "L", "E"}, "-|-|-|-|-|-|-|-|-|7"},
        // Back to position 2: lines 3 and 4 go.
        {2, 5, {"L", "L", "L", "L", "P2", "L", "E"}, "-|-|-|1|-|-|2,5"},
        // A faster pace lets a line out on every line in.
        {0, 100, {"+", "L", "L", "L", "L", "E"}, "-|-|1|2|3|4"},
        // A slower pace holds more: 120 against 100 a line.
        {0, 100, {"+", "-", "L", "L", "L", "L", "L", "L", "E"}, "-|-|-|-|1|2|3|4|5,6"},
    };
    for (const Case& c : cases) {
        std::string all;
        for (const std::string& e : c.events) all += e + " ";
        SCOPED_TRACE(all);
        EXPECT_EQ(RunQueue(c.minimum, c.maximum, c.events), c.want);
    }
}

TEST(Queue, PositionsOutsideTheQueueDropNothing) {
    std::vector<int32_t> results;
    // Sent 1, queued 2, 3, 4: positions 1 to 4 are inside.
    const std::string got = RunQueue(2, 5, {"L", "L", "L", "L", "P5", "P0", "L", "E"}, &results);
    EXPECT_EQ(got, "-|-|-|1|-|-|2|3,4,5");
    EXPECT_EQ(results[4], -1000 + 4);
    EXPECT_EQ(results[5], 4);
    results.clear();
    EXPECT_EQ(RunQueue(2, 5, {"L", "L", "L", "L", "P1", "E"}, &results), "-|-|-|1|-|-");
    EXPECT_EQ(results[4], 4);
    EXPECT_EQ(trlbuff_Modify(nullptr, 1, 0, 0, nullptr), -1);
}

TEST(Queue, PaceStaysWithinItsBounds) {
    // At the slowest pace (100 lines of credit) the first line leaves with line 102.
    std::vector<std::string> events(1, std::string(1000, '-'));
    for (int i = 0; i < 102; ++i) events.push_back("L");
    const std::string got = RunQueue(0, 1000, events);
    EXPECT_EQ(got.substr(got.size() - 2), "|1");
    EXPECT_EQ(got.find('1'), got.size() - 1);
    // At the fastest the queue empties on every line.
    events.assign(1, std::string(1000, '+'));
    for (int i = 0; i < 3; ++i) events.push_back("L");
    EXPECT_EQ(RunQueue(0, 1000, events), "-|-|1|2");
}

TEST(Queue, LongLinesStayWithinTheMemoryBound) {
    // 18,000 lines of 22,000 bytes with 8 MB of memory: held lines leave as the bound is met.
    trlbuff_SetMemoryForTest(8 << 20);
    Source src{{}, TRL_MSB};
    for (int i = 0; i < 18000; ++i) {
        Bytes line(22000, char(i));
        memcpy(line.data(), &i, sizeof i);
        src.groups.push_back({line});
    }
    struct Watch {
        int32_t got = 0, bad = 0;
    } watch;
    PipeLine* p = ICL_OpenPipeLine();
    ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB);
    ASSERT_EQ(trlbuff_Open(p, 18000, 18000, 1.0), 0);
    ICL_AddTransToPipe(
        p,
        [](PipeLine* q, void* c, int32_t m) -> int32_t {
            auto* w = static_cast<Watch*>(c);
            if (m != ICL_MSG_DATA) return 0;
            ICL_StartInList(q);
            Msg* in = ICL_GetNextInMsg(q);
            int32_t k = -1;
            if (in && in->length == 22000) memcpy(&k, in->data, sizeof k);
            if (k != w->got || uint8_t(in->data[21999]) != uint8_t(k)) ++w->bad;
            ++w->got;
            return 0;
        },
        &watch, 0, ICL_KIND_SINK, TRL_MSB);
    ASSERT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    trlbuff_SetMemoryForTest(-1);
    EXPECT_EQ(watch.got, 18000);
    EXPECT_EQ(watch.bad, 0);
}

} // namespace
