// The scanner: byte classes, mnemonics, number readers, page ends and the abort rule.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hpgl_memory.h"

namespace {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

int Count(long id) {
    int n = 0;
    for (const auto& [i, text] : HpglLogLines()) n += i == id;
    return n;
}

std::string TextOf(long id) {
    for (const auto& [i, text] : HpglLogLines())
        if (i == id) return text;
    return "<none>";
}

TEST(HpglScan, MnemonicsAndCounts) {
    struct Row {
        const char* name;
        std::string data;
        int instructions, unknown, unidentified;
        int penDown;
    } rows[] = {
        {"lower case", "pd;", 1, 0, 0, 1},
        {"blank between letters", "P D;", 1, 0, 0, 1},
        {"CR LF between letters", "P\r\nD;", 1, 0, 0, 1},
        {"bang and NUL between letters", std::string("P!\0D;", 5), 1, 0, 0, 1},
        {"one-letter instructions and a junk digit", "ZZ5;", 2, 1, 0, 0},
        {"A then Z reads the Z again", "AZPU;", 2, 1, 1, 0},
        {"star is not handed back", "A*PD;", 1, 1, 1, 1},
        {"junk run with its numbers", "%12,3;(PD;", 1, 1, 0, 1},
        {"separators only", "\x01\x02 ,;:&+-.", 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const HpglParseOutcome o = HpglParseBytes(r.data, true);
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.instructions, r.instructions);
        EXPECT_EQ(o.unknown, r.unknown);
        EXPECT_EQ(Count(945), r.unidentified);
        EXPECT_EQ(o.state.Mode.PenDown, r.penDown);
        EXPECT_EQ(o.state.EndOfPage, 1);
    }
    HpglParseBytes("AZPU;", true);
    EXPECT_EQ(TextOf(945), "AZ");
}

TEST(HpglScan, AbortRule) {
    // 60 unidentified among 100 recognised abort at the 51st; among 700 they never do.
    const HpglParseOutcome a = HpglParseBytes(Repeat("PU;", 100) + Repeat("A*;", 60) + "PD;", true);
    EXPECT_EQ(a.result, kHpglTooManyUnknown);
    EXPECT_EQ(a.state.Aborted, 1);
    EXPECT_EQ(TextOf(33952), "51");
    EXPECT_EQ(a.state.Mode.PenDown, 0);  // the PD after them was never reached

    const HpglParseOutcome b = HpglParseBytes(Repeat("PU;", 700) + Repeat("A*;", 60) + "PD;", true);
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.unknown, 60);
    EXPECT_EQ(Count(33952), 0);
    EXPECT_EQ(b.state.Mode.PenDown, 1);

    // Junk bytes count but never abort; while scanning nothing is logged as unidentified.
    const HpglParseOutcome c = HpglParseBytes(Repeat("%", 200) + "PD;", false);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.unknown, 200);
    const HpglParseOutcome d = HpglParseBytes(Repeat("A*;", 60), false);
    EXPECT_EQ(d.result, kHpglTooManyUnknown);
    EXPECT_EQ(Count(945), 0);
}

TEST(HpglScan, NumberReaders) {
    struct Row {
        std::string text;
        int kind;  // 0 ReadInteger, 1 ReadPlotterValue, 2 read real
        double value;
        int64_t left;  // bytes not consumed
    } rows[] = {
        {"12.75;X", 0, 12, 1},
        {"-3", 0, -3, 0},
        {"+7,Q", 0, 7, 1},
        {"600000;", 1, 2147483645, 0},
        {"-600000;", 1, -2147483645, 0},
        {"1.5;", 1, 6144, 0},
        {"0.123456789;", 1, std::trunc(0.1234567 * 4096), 0},
        {"5-3", 1, 20480, 2},
        {"2.5;", 2, 2.5, 0},
        {std::string(100, '9') + ";", 0, double(int32_t(std::strtol(std::string(63, '9').c_str(), nullptr, 10))), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        HpglModule& m = HpglState();
        HpglMemoryFile f{r.text, 0};
        m.Input = &HpglMemoryOps();
        m.S = HpglPageState{};
        uint8_t buffer[kHpglInBufferSize];
        m.S.InBuffer = m.S.BufPtr = buffer;
        m.S.InFile = &f;
        double v = r.kind == 0 ? ReadInteger() : r.kind == 1 ? ReadPlotterValue() : HpglReadReal();
        EXPECT_EQ(v, r.value);
        EXPECT_EQ(m.S.BufLeft, r.left);
        m.S = HpglPageState{};
        m.Input = nullptr;
    }
}

TEST(HpglScan, PageEnds) {
    const std::string tail(40, ' ');
    // PG with nothing drawn does nothing; after drawing it ends the page where it stands.
    const HpglParseOutcome empty = HpglParseBytes("IN;PG;SP1;PD;" + tail);
    EXPECT_EQ(empty.filePos, int64_t(13 + tail.size()));
    EXPECT_EQ(empty.state.EndOfPage, 1);

    const std::string first = "IN;PD1,1;PG;";
    const HpglParseOutcome one = HpglParseBytes(first + "PD2,2;" + tail);
    EXPECT_EQ(one.result, 0);
    EXPECT_EQ(one.filePos, int64_t(first.size() - 1));  // before the ';' after PG
    EXPECT_EQ(one.state.EndOfPage, 0);
    EXPECT_EQ(one.state.PageHasContent, 1);
    // The next parse resumes right after the page end.
    HpglParseOutcome two = HpglParseBytes(first + "PD2,2;" + tail, false, const_cast<HpglPageState*>(&one.state));
    EXPECT_EQ(two.filePos, int64_t(first.size() + 6 + tail.size()));
    EXPECT_EQ(two.state.EndOfPage, 1);

    // Fewer than 30 bytes after the page end: no further page.
    const HpglParseOutcome close = HpglParseBytes(first + "SP0;");
    EXPECT_EQ(close.state.EndOfPage, 1);

    // A first letter at the end of the data: truncated there.
    HpglParseBytes("PD1,1;P", true);
    EXPECT_EQ(TextOf(33951), "6");
}

TEST(HpglScan, BlocksAndLines) {
    // BEGMF without ENDMF swallows the rest; with it the data after the block is read.
    const HpglParseOutcome open = HpglParseBytes("BEGMF;PD1,1;");
    EXPECT_EQ(open.state.PageHasContent, 0);
    const HpglParseOutcome closed = HpglParseBytes("BEGMF;xx ENDMF;PD1,1;");
    EXPECT_EQ(closed.state.PageHasContent, 1);

    // A job-language line naming the paper before the resolution.
    HpglParseBytes("@PJL SET PAPER=LETTER\r\n@PJL SET RESOLUTION=600\r\nIN;");
    EXPECT_EQ(HpglState().R.PjlResolution, 600.0);
    HpglParseBytes("@PJL SET PAPER=LETTER RESOLUTION=1200\r\nIN;");
    EXPECT_EQ(HpglState().R.PjlResolution, 300.0);

    // A label ends at its terminator, which DT sets.
    const HpglParseOutcome lb = HpglParseBytes("DT#;LBPD PA ZZ#PU;", true);
    EXPECT_EQ(Count(945), 0);
    EXPECT_EQ(lb.state.Mode.PenDown, 0);
    EXPECT_EQ(lb.state.LabelTerminator, '#');
    // Comments and messages skip their quoted text.
    const HpglParseOutcome co = HpglParseBytes("CO \"PD A*A*\";MG\"xx;PD\";PU;", true);
    EXPECT_EQ(co.unknown, 0);
    EXPECT_EQ(co.state.Mode.PenDown, 0);
}

TEST(HpglScan, Instructions) {
    struct Row {
        const char* data;
        int32_t HpglPageState::*field;
        int32_t value;
    } rows[] = {
        {"NP0;", &HpglPageState::NumberOfPens, 256},
        {"NP260;", &HpglPageState::NumberOfPens, 4},
        {"DT;", &HpglPageState::LabelTerminator, 3},
        {"DT*,0;", &HpglPageState::LabelTerminatorMode, 0},
        {"DT*;", &HpglPageState::LabelTerminatorMode, 0},
        {"DT*,1;", &HpglPageState::LabelTerminatorMode, 1},
        {"DT*", &HpglPageState::LabelTerminatorMode, 0},
        {"SP;", &HpglPageState::CurrentPen, 1},
        {"SP3;", &HpglPageState::CurrentPen, 3},
        {"FR10;FR20;", &HpglPageState::FrameAdvanceCount, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.data);
        const HpglParseOutcome o = HpglParseBytes(r.data, true);
        EXPECT_EQ(o.state.*(r.field), r.value);
    }
    // MC: the ROP kept, and the seven plain ones clear the mode.
    HpglParseBytes("MC1;", true);
    EXPECT_EQ(HpglState().R.MergeRop, 168);
    EXPECT_EQ(HpglState().S.Mode.MergeMode, 1);
    HpglParseBytes("MC1,204;", true);
    EXPECT_EQ(HpglState().S.Mode.MergeMode, 0);
    HpglParseBytes("MC1,100;", true);
    EXPECT_EQ(HpglState().S.Mode.MergeMode, 1);
    EXPECT_EQ(HpglState().R.MergeRop, 100);
    // DV turns the label direction by the parse-local angle.
    const HpglParseOutcome dv = HpglParseBytes("DV1;DV0;", true);
    EXPECT_EQ(dv.state.LabelDirection, -900 + 900);
    EXPECT_EQ(dv.state.CharacterRotation, 900 - 900);
    // PS: two-thirds width.
    HpglParseBytes("PS1000;", true);
    EXPECT_EQ(HpglState().R.PlotWidth, 1000 * 4096.0);
    EXPECT_EQ(HpglState().R.PlotHeight, std::trunc(1000 * 4096.0 * 2 / 3));
    // SC with an empty range logs 2718 and leaves scaling off.
    HpglParseBytes("SC5,5,0,10;", true);
    EXPECT_EQ(TextOf(2718), "SC");
    EXPECT_EQ(HpglState().S.Mode.ScalingActive, 0);
    // Type 2: point factors; over the default P1-P2 a factor of 100 passes 1,300,000,000 and
    // falls back to 1, a factor of 40 is kept.
    HpglParseBytes("SC0,100,0,100,2;", true);
    EXPECT_EQ(HpglState().S.Mode.ScalingActive, 1);
    EXPECT_EQ(HpglState().S.ScaleX, 1.0);
    HpglParseBytes("SC0,40,0,40,2;", true);
    EXPECT_EQ(HpglState().S.ScaleX, 40.0);
    EXPECT_EQ(HpglState().S.ScaleY, 40.0);
}

TEST(HpglScan, Mapping) {
    // The low 32 bits by defined arithmetic, NaN 0.
    EXPECT_EQ(HpglLow32(1.0), 1);
    EXPECT_EQ(HpglLow32(-1.5), -1);
    EXPECT_EQ(HpglLow32(4294967296.0 + 5), 5);
    EXPECT_EQ(HpglLow32(2147483648.0), INT32_MIN);
    EXPECT_EQ(HpglLow32(std::nan("")), 0);
    EXPECT_EQ(HpglLow32(HUGE_VAL), 0);
    EXPECT_EQ(HpglLow32(-HUGE_VAL), 0);
    EXPECT_EQ(HpglLow32(1e300), HpglLow32(1e300));  // defined, whatever the bits

    HpglModule& m = HpglState();
    m.R = HpglReadRecord{};
    m.R.PlotWidth = 100;
    m.R.PlotHeight = 50;
    struct Row {
        int16_t rotation;
        double x, y;
    } rows[] = {{0, 10, 20}, {90, 30, 10}, {180, 90, 30}, {270, 20, 90}};
    for (const Row& r : rows) {
        m.R.Rotation = r.rotation;
        double x = 10, y = 20;
        RotatePoint(&x, &y);
        EXPECT_EQ(x, r.x) << r.rotation;
        EXPECT_EQ(y, r.y) << r.rotation;
    }
    m.R.Rotation = 90;
    double vx = 1, vy = 2;
    HpglRotateVector(&vx, &vy);
    EXPECT_EQ(vx, -2);
    EXPECT_EQ(vy, 1);

    // A scan whose mapped values pass 32 bits raises the ratio; the next SC scales by it.
    const HpglParseOutcome scan = HpglParseBytes("IN;SC0,0.001,0,0.001;", false);
    ASSERT_EQ(scan.state.Mode.ScalingActive, 1);
    m.S = scan.state;
    m.S.OverflowRatio = 1.0;
    MapX(4096 * 100);
    EXPECT_GT(m.S.OverflowRatio, 1.0);
    HpglPageState next = m.S;
    next.FilePos = 0;
    const double ratio = next.OverflowRatio;
    HpglParseBytes("IN;SC0,10,0,10;", true, &next);
    EXPECT_EQ(HpglState().R.UserXMax, std::trunc(10 * 4096 * ratio));
    m.R.Rotation = 0;
    m.S = HpglPageState{};
}

}  // namespace
