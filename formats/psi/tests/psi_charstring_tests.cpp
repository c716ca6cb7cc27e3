// The Type 1 and Type 2 charstring interpreters: hand-made charstrings for each command and
// limit, and every glyph of the standard outlines against t1disasm and fontTools.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "exec.h"
#include "pstype1.h"
#include "psi_ops_util.h"
#include "temp_dir.h"

namespace {
using Bytes = std::vector<uint8_t>;

// A charstring from numbers and operators: ints are numbers, {op} and {12, op} commands.
struct CS {
    Bytes b;
    // Picks the shortest form that holds v: one byte (32 to 246) up to 107 either way, two bytes
    // up to 1131, five bytes beyond. For 600, 600 - 108 = 492, so the bytes are 492 / 256 + 247 =
    // 248 and 492 % 256 = 236. For -200 the rest is 92, giving 251 and 92.
    CS& n(int32_t v) {
        if (v >= -107 && v <= 107) {
            b.push_back(uint8_t(v + 139));
        } else if (v >= 108 && v <= 1131) {
            b.push_back(uint8_t((v - 108) / 256 + 247));
            b.push_back(uint8_t((v - 108) % 256));
        } else if (v <= -108 && v >= -1131) {
            b.push_back(uint8_t((-v - 108) / 256 + 251));
            b.push_back(uint8_t((-v - 108) % 256));
        } else {
            // The four bytes go out high byte first: -100000 becomes 255, FF, FE, 79, 60. Type 1
            // reads them as an integer but Type 2 reads them as 16.16 fixed point, so numbers past
            // 1131 built here suit run1 and would mean v / 65536 to run2.
            b.push_back(255);
            for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(uint32_t(v) >> s));
        }
        return *this;
    }
    // Appends the byte as it is, so the tests also use it for raw data such as hint masks, number
    // prefixes and hand-written number bytes.
    CS& op(int c) {
        b.push_back(uint8_t(c));
        return *this;
    }
    CS& esc(int c) {
        b.push_back(12);
        b.push_back(uint8_t(c));
        return *this;
    }
};

// Output buffers and results of one interpreter run. Points, kinds and stack start uninitialised,
// so entries from count on mean nothing. A width of -1 stands for "no width seen", which the Type
// 2 cases rely on; the tests therefore take a new Outline for each run.
struct Outline {
    int32_t count = 0;
    int32_t points[PS_GLYPH_POINTS][2];
    uint8_t kinds[PS_GLYPH_POINTS];
    int32_t operands = 0;
    int32_t stack[PS_T2_STACK];
    int32_t current[2] = {0, 0};
    int32_t width[2] = {-1, -1};
    int run1(const Bytes& b, int widthOnly = 0) {
        return PS_RunType1CharString(b.data(), int32_t(b.size()), &count, points, kinds, &operands, stack, current,
                                     width, widthOnly);
    }
    int run2(const Bytes& b, int widthOnly = 0) {
        return PS_RunType2CharString(b.data(), int32_t(b.size()), &count, points, kinds, &operands, stack, current,
                                     width, widthOnly);
    }
    // Writes one letter and coordinate pair per point, so a curve shows as three C entries: two
    // control points, then the end point. The kind is used directly as an index into "MLC" and
    // must be 0, 1 or 2.
    std::string text() const {
        std::string s;
        for (int32_t i = 0; i < count; ++i)
            s += (s.empty() ? "" : " ") + std::string(1, "MLC"[kinds[i]]) + " " + std::to_string(points[i][0]) + " " +
                 std::to_string(points[i][1]);
        return s;
    }
};

class PsiCharString : public PsiOpsTest {
protected:
    // The font record is global and outlives a test, so it is reset here after the base set-up and
    // again in TearDown before the base class takes its state down.
    void SetUp() override {
        PsiOpsTest::SetUp();
        clearStacks();
        PS_ResetCharFont();
    }
    void TearDown() override {
        PS_ResetCharFont();
        PsiOpsTest::TearDown();
    }
    // Subrs from plain charstrings (lenIV -1 then).
    void setSubrs(const std::vector<Bytes>& subrs) {
        // The strings are made from the bytes in this member and not from the argument, so callers
        // may pass a temporary list. A later call replaces these bytes.
        keep = subrs;
        PsCharFont& f = g_psCharStr.font;
        ASSERT_EQ(PS_MakeArray(&f.subrs, 0, int32_t(keep.size())), 0);
        for (size_t i = 0; i < keep.size(); ++i) {
            PsObject s;
            PS_MakeString(&s, keep[i].data(), int32_t(keep[i].size()));
            ASSERT_EQ(PS_ArrayPut(&f.subrs, int32_t(i), &s), 0);
        }
        // Marks the Subrs as unencrypted. A test whose Subrs are encrypted must set lenIV after
        // calling setSubrs, because this line overwrites it.
        f.lenIV = -1;
    }
    std::vector<Bytes> keep;
};

TEST_F(PsiCharString, DecryptionDropsTheRandomBytes) {
    // Encrypt "abc" behind four random bytes, then decrypt it back.
    const Bytes plain = {7, 7, 7, 7, 'a', 'b', 'c'};
    Bytes cipher;
    // The key advances with each cipher byte, so decryption has to run through the four random
    // bytes before it can drop them. The first step gives 7 ^ (4330 >> 8) = 7 ^ 16 = 23. The cast
    // to 16 bits keeps the key modulo 65536.
    uint16_t r = 4330;
    for (uint8_t p : plain) {
        const uint8_t c = uint8_t(p ^ (r >> 8));
        cipher.push_back(c);
        r = uint16_t((c + r) * 52845u + 22719u);
    }
    uint8_t out[20] = {};
    ASSERT_EQ(PS_DecryptCharString(cipher.data(), out, 7, 4), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "abc");
    // Three bytes cannot hold the four that are to be dropped, so the call must report failure.
    EXPECT_EQ(PS_DecryptCharString(cipher.data(), out, 3, 4), 1);
}

TEST_F(PsiCharString, Type1Commands) {
    // hsbw puts the current point at the side bearing, which is why a move of 0 0 after "50 600
    // hsbw" gives M 50 0. closepath adds the line back to 10 10 but leaves the current point at
    // 110 110. div cuts towards zero: 7 / 2 is 3 and -7 / 2 is -3. The bytes after endchar must
    // have no effect.
    const struct {
        const char* what;
        CS cs;
        const char* outline;
        // Expected advance width, then the current point when the run ends, which can differ from
        // the last outline point.
        int32_t wx, cx, cy;
    } cases[] = {
        {"hsbw rmoveto rlineto", CS().n(50).n(600).op(13).n(0).n(0).op(21).n(100).n(0).op(5), "M 50 0 L 150 0", 600,
         150, 0},
        {"closepath back to the start",
         CS().n(0).n(500).op(13).n(10).n(10).op(21).n(100).op(6).n(100).op(7).op(9),
         "M 10 10 L 110 10 L 110 110 L 10 10", 500, 110, 110},
        {"closepath at the start appends nothing",
         CS().n(0).n(500).op(13).n(10).n(10).op(21).n(100).op(6).n(-100).op(6).op(9), "M 10 10 L 110 10 L 10 10",
         500, 10, 10},
        {"curves", CS().n(0).n(1).op(13).n(1).n(2).n(3).n(4).n(5).n(6).op(8).n(1).n(2).n(3).n(4).op(30).n(1).n(2).n(3).n(4).op(31),
         "C 1 2 C 4 6 C 9 12 C 9 13 C 11 16 C 15 16 C 16 16 C 18 19 C 18 23", 1, 18, 23},
        {"sbw", CS().n(5).n(6).n(700).n(10).esc(7).n(0).op(4), "M 5 6", 700, 5, 6},
        {"div", CS().n(0).n(0).op(13).n(7).n(2).esc(12).n(-7).n(2).esc(12).op(21), "M 3 -3", 0, 3, -3},
        {"setcurrentpoint", CS().n(0).n(0).op(13).n(300).n(400).esc(33).n(1).op(22), "M 301 400", 0, 301, 400},
        {"five-byte numbers", CS().n(0).n(0).op(13).n(100000).n(-100000).op(21), "M 100000 -100000", 0, 100000,
         -100000},
        {"unknown codes are skipped", CS().n(0).n(0).op(13).op(2).esc(40).n(1).n(1).op(21), "M 1 1", 0, 1, 1},
        {"endchar ends", CS().n(0).n(0).op(13).op(14).n(1).n(1).op(21), "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        Outline o;
        EXPECT_EQ(o.run1(c.cs.b), 0) << c.what;
        EXPECT_EQ(o.text(), c.outline) << c.what;
        EXPECT_EQ(o.width[0], c.wx) << c.what;
        EXPECT_EQ(o.current[0], c.cx) << c.what;
        EXPECT_EQ(o.current[1], c.cy) << c.what;
    }
    // The width-only run stops at hsbw.
    Outline o;
    // The move after hsbw would add a point if the run went on, so a count of 0 shows that it
    // stopped in time. The side bearing comes back as the current x.
    EXPECT_EQ(o.run1(CS().n(50).n(600).op(13).n(0).n(0).op(21).b, 1), 0);
    EXPECT_EQ(o.count, 0);
    EXPECT_EQ(o.width[0], 600);
    EXPECT_EQ(o.current[0], 50);
}

TEST_F(PsiCharString, SeacFillsTheCompositeSlots) {
    Outline o;
    // The operands are side bearing 20, offset 150 200, base 65 and accent 194. The slots hold a
    // flag of 1, then the accent before the base, then the offset; the 20 is not among them.
    EXPECT_EQ(o.run1(CS().n(0).n(600).op(13).n(20).n(150).n(200).n(65).n(194).esc(6).b), 0);
    const int32_t* c = g_psCharStr.font.composite;
    EXPECT_EQ((std::vector<int32_t>(c, c + 5)), (std::vector<int32_t>{1, 194, 65, 150, 200}));
    EXPECT_EQ(o.operands, 0);
    EXPECT_NE(RecordingStream::text().find("--- seac command encountered ---\n"), std::string::npos);
}

TEST_F(PsiCharString, FlexGivesTwoCurvesAndThePointSeven) {
    CS cs;
    // Starts the flex: no arguments, OtherSubrs entry 1. This test defines no OtherSubrs array, so
    // entries 0 to 2 must work without one.
    cs.n(0).n(1000).op(13).n(100).n(100).op(21).n(0).n(1).esc(16);
    // The first move reaches 110 100, the flex reference point, which must not appear in the
    // outline. The other six are relative to it and to each other, from 120 110 to 170 100, and
    // become the two curves.
    const int32_t moves[7][2] = {{10, 0}, {10, 10}, {10, 10}, {10, -10}, {10, -10}, {10, 0}, {10, 0}};
    for (const auto& m : moves) cs.n(m[0]).n(m[1]).op(21).n(0).n(2).esc(16);
    // Entry 0 ends the flex with three arguments: the flex height 50 and the end point 170 100.
    // The two pops fetch the end point for setcurrentpoint, and the line of 5 that follows shows
    // that drawing goes on from there, at 175 100.
    cs.n(50).n(170).n(100).n(3).n(0).esc(16).esc(17).esc(17).esc(33).n(5).op(6);
    Outline o;
    ASSERT_EQ(o.run1(cs.b), 0) << PS_ErrorName(ctx->error);
    EXPECT_EQ(o.text(), "M 100 100 C 120 110 C 130 120 C 140 110 C 150 100 C 160 100 C 170 100 L 175 100");
    EXPECT_EQ(o.current[0], 175);
    EXPECT_EQ(PS_StackCount(&ctx->ostack), 0);
}

TEST_F(PsiCharString, Type1SubroutinesAndLimits) {
    // Entry 0 draws and returns, entries 1 and 2 call themselves, and entry 3 draws and ends the
    // glyph. In the run below, the 1 1 rlineto after the call of entry 3 must therefore not be
    // drawn.
    setSubrs({CS().n(10).n(0).op(5).op(11).b, CS().n(1).op(10).b, CS().n(2).op(10).b, CS().n(20).n(0).op(5).op(14).b});
    Outline o;
    ASSERT_EQ(o.run1(CS().n(0).n(0).op(13).n(0).n(0).op(21).n(0).op(10).n(3).op(10).n(1).n(1).op(5).b), 0);
    EXPECT_EQ(o.text(), "M 0 0 L 10 0 L 30 0") << "endchar in a subroutine ends the glyph";

    // Faults that end the glyph with invalidfont; those that break a limit drop its points.
    CS deep;  // 12 nested calls through a subroutine calling itself
    // Where a case first moves to 0 0, one point is already stored, so a count of 0 shows that it
    // was dropped. The truncated case is the first byte of a two-byte number with nothing after
    // it.
    const struct {
        const char* what;
        Bytes cs;
        int32_t pointsLeft;
    } faults[] = {
        {"a subroutine calling itself", CS().n(0).n(0).op(13).n(0).n(0).op(21).n(2).op(10).b, 0},
        {"Subrs number past the end", CS().n(0).n(0).op(13).n(0).n(0).op(21).n(9).op(10).b, 0},
        {"negative Subrs number", CS().n(0).n(0).op(13).n(0).n(0).op(21).n(-1).op(10).b, 0},
        {"OtherSubrs number with no OtherSubrs", CS().n(0).n(0).op(13).n(0).n(0).op(21).n(0).n(7).esc(16).b, 0},
        {"div by zero", CS().n(0).n(0).op(13).n(0).n(0).op(21).n(1).n(0).esc(12).b, 0},
        {"eight flex points", [] {
             CS c;
             c.n(0).n(0).op(13).n(0).n(0).op(21).n(0).n(1).esc(16);
             // A flex takes seven points, so the eighth round is the one that must fail.
             for (int i = 0; i < 8; ++i) c.n(1).n(1).op(21).n(0).n(2).esc(16);
             return c.b;
         }(),
         0},
        {"25 numbers", [] {
             CS c;
             for (int i = 0; i < 25; ++i) c.n(i);
             return c.b;
         }(),
         0},
        {"too few operands", CS().n(1).op(5).b, 0},
        {"callothersubr count past the stack", CS().n(5).n(3).esc(16).b, 0},
        {"truncated number", Bytes{0xF8}, 0},
    };
    for (const auto& f : faults) {
        // Cleared for each case, or the error left by the one before would satisfy the check.
        ctx->error = 0;
        Outline p;
        EXPECT_EQ(p.run1(f.cs), 1) << f.what;
        EXPECT_EQ(ctx->error, PSE_INVALIDFONT) << f.what;
        EXPECT_EQ(p.count, f.pointsLeft) << f.what;
    }
    // 1,300 points at most: the 1,301st drops the glyph.
    CS many;
    many.n(0).n(0).op(13).n(0).n(0).op(21);
    // The move is point 1 and the 1,299 lines bring the total to exactly 1,300. The same
    // charstring is then made one line longer for the failing run.
    for (int i = 0; i < 1299; ++i) many.n(1).op(6);
    ctx->error = 0;
    Outline full;
    EXPECT_EQ(full.run1(many.b), 0);
    EXPECT_EQ(full.count, 1300);
    many.n(1).op(6);
    Outline over;
    EXPECT_EQ(over.run1(many.b), 1);
    EXPECT_EQ(ctx->error, PSE_INVALIDFONT);
    EXPECT_EQ(over.count, 0);
}

TEST_F(PsiCharString, OtherSubrsRunWithTheirResultsPopped) {
    // OtherSubrs 4: adds its two arguments, which the charstring pops back.
    PsCharFont& f = g_psCharStr.font;
    PsObject add, proc;
    ASSERT_EQ(PS_LoadStr("add", &add), 0);
    // Five slots make index 4 the last one. The procedure put there is an executable array holding
    // just the add operator.
    ASSERT_EQ(PS_MakeArray(&f.otherSubrs, 0, 5), 0);
    ASSERT_EQ(PS_MakeArray(&proc, PS_AEXEC, 1), 0);
    ASSERT_EQ(PS_ArrayPut(&proc, 0, &add), 0);
    ASSERT_EQ(PS_ArrayPut(&f.otherSubrs, 4, &proc), 0);
    const int32_t dicts = PS_StackCount(&ctx->dstack);
    Outline o;
    // Reads as arguments 30 and 12, argument count 2, entry 4. The pop brings 42 back as an
    // operand, and with the 0 after it rmoveto goes to 42 0.
    ASSERT_EQ(o.run1(CS().n(0).n(0).op(13).n(30).n(12).n(2).n(4).esc(16).esc(17).n(0).op(21).b), 0)
        << PS_ErrorName(ctx->error);
    EXPECT_EQ(o.text(), "M 42 0");
    // Running PostScript from inside a charstring must leave the dictionary stack as deep as it
    // was.
    EXPECT_EQ(PS_StackCount(&ctx->dstack), dicts);
}

TEST_F(PsiCharString, Type2Commands) {
    // A surplus operand before the first stem or move is the width. Two stems need one mask byte;
    // if 0xFF were not skipped, it would be read as the start of a five-byte number. In the
    // vhcurveto case the fifth operand, 9, goes into the end point's y: 2 + 4 = 6 and 4 + 9 = 13.
    // The bytes 0, 3, 0x80, 0 are 3.5, stored as 3. A skipped escape leaves its operands in place,
    // so 3 and 1 still reach rmoveto.
    const struct {
        const char* what;
        CS cs;
        const char* outline;
        int32_t wx;
    } cases[] = {
        {"width then hmoveto", CS().n(500).n(100).op(22), "M 100 0", 500},
        {"hmoveto without width", CS().n(100).op(22), "M 100 0", -1},
        {"stems with width, hintmask bytes skipped",
         CS().n(400).n(10).n(20).op(1).n(30).n(40).op(19).op(0xFF).n(5).n(5).op(21), "M 5 5", 400},
        {"alternating lines", CS().n(0).n(0).op(21).n(10).n(20).n(30).op(6).n(5).op(7),
         "M 0 0 L 10 0 L 10 20 L 40 20 L 40 25", -1},
        {"hhcurveto with a first dy", CS().n(0).n(0).op(21).n(7).n(1).n(2).n(3).n(4).op(27), "M 0 0 C 1 7 C 3 10 C 7 10",
         -1},
        {"vhcurveto with a last dx", CS().n(0).n(0).op(21).n(1).n(2).n(3).n(4).n(9).op(30), "M 0 0 C 0 1 C 2 4 C 6 13",
         -1},
        {"rcurveline", CS().n(0).n(0).op(21).n(1).n(1).n(1).n(1).n(1).n(1).n(5).n(0).op(24),
         "M 0 0 C 1 1 C 2 2 C 3 3 L 8 3", -1},
        {"rlinecurve", CS().n(0).n(0).op(21).n(5).n(0).n(1).n(1).n(1).n(1).n(1).n(1).op(25),
         "M 0 0 L 5 0 C 6 1 C 7 2 C 8 3", -1},
        {"16-bit and 16.16 numbers", CS().op(28).op(0x12).op(0x34).op(255).op(0).op(3).op(0x80).op(0).op(21),
         "M 4660 3", -1},
        {"escapes other than div are skipped", CS().n(7).n(2).esc(12).n(1).esc(35).op(21), "M 3 1", -1},
    };
    for (const auto& c : cases) {
        Outline o;
        EXPECT_EQ(o.run2(c.cs.b), 0) << c.what;
        EXPECT_EQ(o.text(), c.outline) << c.what;
        EXPECT_EQ(o.width[0], c.wx) << c.what;
    }
    Outline w;
    // The width is known at the first move, so the run ends there with no point stored.
    EXPECT_EQ(w.run2(CS().n(500).n(100).op(22).n(5).op(6).b, 1), 0);
    EXPECT_EQ(w.width[0], 500);
    EXPECT_EQ(w.count, 0);
    // endchar's accented composite
    Outline e;
    // With five operands the first is the width and the other four are offset, base and accent.
    // They fill the same slots as Type 1 seac.
    EXPECT_EQ(e.run2(CS().n(600).n(150).n(200).n(65).n(194).op(14).b), 0);
    const int32_t* c = g_psCharStr.font.composite;
    EXPECT_EQ((std::vector<int32_t>(c, c + 5)), (std::vector<int32_t>{1, 194, 65, 150, 200}));
    // 257 numbers
    CS big;
    for (int i = 0; i < 257; ++i) big.n(1);
    Outline over;
    EXPECT_EQ(over.run2(big.b), 1);
    EXPECT_EQ(ctx->error, PSE_INVALIDFONT);
}

TEST_F(PsiCharString, Type2SubroutinesRunWithTheirBias) {
    // Local subroutine 0 is number -107; global 1 is -106.
    const Bytes local = CS().n(10).n(0).op(5).op(11).b, global0 = CS().n(0).n(99).op(5).op(11).b,
                global1 = CS().n(0).n(20).op(5).n(-107).op(10).op(11).b;
    Bytes globals = global0;
    globals.insert(globals.end(), global1.begin(), global1.end());
    // One more offset than there are subroutines: entry i runs from offset i up to offset i + 1,
    // and the last offset is the size of the data.
    const uint32_t localOffsets[2] = {0, uint32_t(local.size())};
    const uint32_t globalOffsets[3] = {0, uint32_t(global0.size()), uint32_t(globals.size())};
    PsCharFont& f = g_psCharStr.font;
    f.localSubrs = {local.data(), localOffsets, 1, uint32_t(local.size())};
    f.globalSubrs = {globals.data(), globalOffsets, 2, uint32_t(globals.size())};
    Outline o;
    ASSERT_EQ(o.run2(CS().n(0).n(0).op(21).n(-107).op(10).n(-106).op(29).op(14).b), 0) << PS_ErrorName(ctx->error);
    // The local call draws to 10 0, global 1 draws to 10 20, and its own local call adds 10 more,
    // to 20 20.
    EXPECT_EQ(o.text(), "M 0 0 L 10 0 L 10 20 L 20 20");

    // With one local subroutine, -106 gives index 1, just past the end; -108 gives index -1.
    const struct {
        const char* what;
        Bytes cs;
    } faults[] = {
        {"local number past the end", CS().n(0).n(0).op(21).n(-106).op(10).b},
        {"global number below the start", CS().n(0).n(0).op(21).n(-108).op(29).b},
    };
    for (const auto& fault : faults) {
        ctx->error = 0;
        Outline p;
        EXPECT_EQ(p.run2(fault.cs), 1) << fault.what;
        EXPECT_EQ(ctx->error, PSE_INVALIDFONT) << fault.what;
        EXPECT_EQ(p.count, 0) << fault.what;
    }
    // A subroutine calling itself stops at the nesting limit.
    const Bytes self = CS().n(-107).op(10).b;
    const uint32_t selfOffsets[2] = {0, uint32_t(self.size())};
    f.localSubrs = {self.data(), selfOffsets, 1, uint32_t(self.size())};
    ctx->error = 0;
    Outline p;
    EXPECT_EQ(p.run2(CS().n(0).n(0).op(21).n(-107).op(10).b), 1);
    EXPECT_EQ(ctx->error, PSE_INVALIDFONT);
    // The font record points into vectors and arrays of this function, which are gone by the time
    // TearDown runs, so the pointers are cleared here.
    f.localSubrs = {};
    f.globalSubrs = {};
}

// ---- every glyph of the standard outlines against the peers ----
Bytes hexBytes(const std::string& h) {
    Bytes b;
    // Takes two digits at a time; an odd last digit is ignored, and std::stoi throws on a pair
    // that does not begin as a number.
    for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

// Our points in the peer's form: moves followed by moves dropped, contours closed back to
// their start, contours of a lone move dropped.
std::string normalised(const Outline& o) {
    std::string s;
    for (int32_t i = 0; i < o.count;) {
        // Begins one past i whatever kind point i has, so the outer loop moves on even if a
        // contour does not start with a move.
        int32_t end = i + 1;
        while (end < o.count && o.kinds[end] != PS_PT_MOVE) ++end;
        if (end - i >= 2) {
            for (int32_t k = i; k < end; ++k)
                s += (s.empty() ? "" : " ") + std::string(1, "MLC"[o.kinds[k]]) + " " + std::to_string(o.points[k][0]) +
                     " " + std::to_string(o.points[k][1]);
            // Adds the closing line only where the last point differs from the first, so a contour
            // that closepath already closed does not get a second one: "M 0 0 L 10 0" gains "L 0
            // 0", but "M 0 0 L 10 0 L 0 0" stays as it is.
            if (o.points[end - 1][0] != o.points[i][0] || o.points[end - 1][1] != o.points[i][1])
                s += " L " + std::to_string(o.points[i][0]) + " " + std::to_string(o.points[i][1]);
        }
        i = end;
    }
    return s;
}

class PsiCharStringPeers : public PsiCharString, public ::testing::WithParamInterface<const char*> {};

TEST_P(PsiCharStringPeers, GlyphsMatchT1disasmAndFontTools) {
    const std::string font = std::string("/usr/share/fonts/type1/urw-base35/") + GetParam() + ".t1";
    // The font is looked for first, so without it no shell command is started. A missing tool or
    // font skips the test and does not fail it.
    if (!std::ifstream(font) || system("command -v t1disasm >/dev/null && /usr/bin/python3 -c 'import fontTools'") != 0)
        GTEST_SKIP() << "fonts-urw-base35, t1utils or python3-fonttools missing";
    // Removes the directory however the test body is left, including by a failed ASSERT, which
    // returns early. The error_code form keeps the destructor from throwing.
    struct Dir {
        std::string path = vxtest::MakeTempDir("psi_charstrings");
        ~Dir() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    } dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string dump = dir.path + "/outlines.txt";
    const std::string cmd = "/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/peers/t1_outlines.py '" + font +
                            "' '" + dump + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::ifstream in(dump);
    std::vector<Bytes> subrs;
    std::string line;
    int glyphs = 0, composites = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "subr") {
            int i;
            std::string hex;
            words >> i >> hex;
            // The number i is read but not used: an entry's place comes from the order of the
            // lines, so the dump must list the Subrs from 0 upwards and before the first glyph.
            subrs.push_back(hexBytes(hex));
            continue;
        }
        if (tag != "glyph") continue;
        if (glyphs == 0) {
            setSubrs(subrs);
            // The Subrs in the dump are still encrypted behind four random bytes, so this replaces
            // the -1 that setSubrs has just stored. The glyph charstrings are decrypted by the
            // test itself further down.
            g_psCharStr.font.lenIV = 4;
        }
        std::string name, hex, sb, wx, composite, accent;
        int32_t adx = 0, ady = 0;
        words >> name >> hex >> sb >> wx >> composite >> accent >> adx >> ady;
        std::string expected;
        std::getline(in, expected);
        // The outline is on the line after the glyph, behind an eight-character prefix. A line
        // with nothing more gives an empty string, which is what normalised returns for a glyph
        // without contours.
        expected = expected.size() > 8 ? expected.substr(8) : "";
        const Bytes cipher = hexBytes(hex);
        Bytes plain(cipher.size() + 10);
        ASSERT_EQ(PS_DecryptCharString(cipher.data(), plain.data(), int32_t(cipher.size()), 4), 0);
        // The decryption check above has already failed for input shorter than four bytes, so this
        // subtraction cannot wrap round.
        plain.resize(cipher.size() - 4);

        Outline widthOnly;
        ASSERT_EQ(widthOnly.run1(plain, 1), 0) << name;
        EXPECT_EQ(std::to_string(widthOnly.current[0]), sb) << name;
        EXPECT_EQ(std::to_string(widthOnly.width[0]), wx) << name;

        // The slots are global and keep the last composite's values, so the flag is cleared to
        // make sure a 1 found below was set by this glyph.
        g_psCharStr.font.composite[0] = 0;
        Outline o;
        ASSERT_EQ(o.run1(plain), 0) << name << " " << PS_ErrorName(ctx->error);
        EXPECT_EQ(o.width[0], widthOnly.width[0]) << name;
        if (composite == "composite") {
            // The base glyph is the caller's to draw: the slots carry the accent's offset.
            ++composites;
            EXPECT_EQ(g_psCharStr.font.composite[0], 1) << name;
            EXPECT_EQ(g_psCharStr.font.composite[4], ady) << name;
        } else {
            EXPECT_EQ(normalised(o), expected) << name;
        }
        // The context is shared by the whole loop, so a value left behind by one glyph's
        // OtherSubrs calls would build up under the next.
        EXPECT_EQ(PS_StackCount(&ctx->ostack), 0) << name;
        ++glyphs;
    }
    // The checks sit inside the loop, so an empty or cut-off dump would otherwise pass.
    EXPECT_GT(glyphs, 150);
    RecordProperty("composites", composites);
}

INSTANTIATE_TEST_SUITE_P(Urw, PsiCharStringPeers,
                         ::testing::Values("NimbusRoman-Regular", "NimbusRoman-Italic", "NimbusRoman-Bold",
                                           "NimbusRoman-BoldItalic", "NimbusSans-Regular", "NimbusSans-Italic",
                                           "NimbusSans-Bold", "NimbusSans-BoldItalic", "NimbusMonoPS-Regular",
                                           "NimbusMonoPS-Italic", "NimbusMonoPS-Bold", "NimbusMonoPS-BoldItalic",
                                           "StandardSymbolsPS"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so NimbusRoman-Bold becomes NimbusRoman_Bold.
                             std::string s = info.param;
                             for (char& c : s)
                                 if (c == '-') c = '_';
                             return s;
                         });
}  // namespace
