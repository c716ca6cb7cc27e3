// Decoded-length decoders and encoders of the older raster formats: the codes' byte examples
// fed cut at every byte, encoder and decoder pairs over pages, and peers (ImageMagick, PIL,
// netpbm) for BMP RLE, TGA RLE and GEM IMG.
#include <functional>
#include <random>
#include <set>

#include "mark_testutil.h"
#include "stage_harness.h"
#include "vx/hel.h"
#include "vx/sel.h"

using namespace marktest;

namespace {

// Drives the run-length stages through real pipes and compares the bytes that reach the sink with
// hand-worked examples, with the original page, or with what other programs read. Feed is the path
// for nearly all of it: it wraps byte strings as source messages, lets an AddFn put the stage
// between source and sink, and returns the collected lines. EverySplit, PassedEverySplit and
// RandomCuts sit on top of it and vary where the input is cut, because a decoder has to give the
// same output wherever a message ends. Encoder tests use EncodeLines, whose joined output is cut
// again and sent to the matching decoder. Peer tests parse a BMP, TGA or GEM file down to its
// coded data first, then bring both results to the same row and colour order.
class RunLength : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each TEST_F, so the engine is set up before each body
    // and torn down after it.
    EngineWithMark engine;
};

using AddFn = std::function<int32_t(PipeLine*)>;

struct Decoded {
    std::vector<Bytes> lines;
    // What RunPipe returned; the examples expect 0 here as well as the right lines.
    int32_t result = 0;
};

// The pieces, one message each, through the stages; the first message of every data call
// that reaches the end.
Decoded Feed(const std::vector<Bytes>& pieces, const AddFn& add, int32_t form = TRL_MSB) {
    Source src;
    src.form = form;
    // Each piece becomes a group of its own, so a code cut between two pieces reaches the stage in
    // separate calls and the stage has to carry its state across them.
    for (const Bytes& b : pieces) src.groups.push_back({b});
    Sink sink;
    // One message per group, matching the single-message groups built above; the tile test sets 2
    // because its groups hold two tiles.
    sink.per = 1;
    Decoded run;
    run.result = RunPipe(src, sink, add);
    run.lines = Flat(sink);
    return run;
}

// The data cut into random pieces of 1 to `most` bytes.
std::vector<Bytes> RandomCuts(const Bytes& data, std::mt19937& rng, size_t most) {
    std::vector<Bytes> out;
    // Every pass takes at least one byte, so the loop ends, and empty data gives an empty list.
    // The pieces joined in order are the data again.
    for (size_t at = 0; at < data.size();) {
        // With most = 300 the first term is 1 to 300; the minimum keeps the last piece from
        // running past the end. most must not be 0, since it is the divisor.
        const size_t n = std::min<size_t>(1 + rng() % most, data.size() - at);
        out.push_back(data.substr(at, n));
        at += n;
    }
    return out;
}

// Whole, then split at every byte: the same lines and result each time.
Decoded EverySplit(const Bytes& data, const AddFn& add) {
    Decoded whole = Feed({data}, add);
    // Cuts run from 1 to size - 1, so neither half is empty. An 18-byte example is decoded 17
    // times here, besides the whole run and the run of single bytes.
    for (size_t cut = 1; cut < data.size(); ++cut) {
        Decoded part = Feed({data.substr(0, cut), data.substr(cut)}, add);
        EXPECT_EQ(part.lines, whole.lines) << "cut at " << cut;
        EXPECT_EQ(part.result, whole.result) << "cut at " << cut;
    }
    std::vector<Bytes> bytes;
    // Single bytes are the hardest cut: a count, its second byte and its value all arrive in
    // different messages. Only the lines are compared for this run, not the result.
    for (char ch : data) bytes.push_back(Bytes(1, ch));
    EXPECT_EQ(Feed(bytes, add).lines, whole.lines) << "one byte a message";
    return whole;
}

Bytes Le16(std::initializer_list<int> words) {
    Bytes s;
    // The shift binds tighter than the mask, so this is (w >> 8) & 255: 0x5900 becomes 00 59 here
    // and 59 00 in Be16.
    for (int w : words) s += B({w & 255, w >> 8 & 255});
    return s;
}
Bytes Be16(std::initializer_list<int> words) {
    Bytes s;
    for (int w : words) s += B({w >> 8 & 255, w & 255});
    return s;
}

Bytes Cat(const std::vector<Bytes>& v) {
    Bytes s;
    for (const Bytes& b : v) s += b;
    return s;
}

// Equal byte strings (lists of them), with the first difference instead of the whole dump.
::testing::AssertionResult Same(const std::vector<Bytes>& a, const std::vector<Bytes>& b) {
    if (a == b) return ::testing::AssertionSuccess();
    auto r = ::testing::AssertionFailure() << a.size() << " vs " << b.size() << " lines";
    // Only the lines both lists have are compared. If one list is the start of the other, no
    // differing line is found and the message gives just the two counts.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) {
            // k stops at the first unequal byte or at the end of the shorter line, so a line that
            // is merely cut short is reported at its own length.
            size_t k = 0;
            while (k < std::min(a[i].size(), b[i].size()) && a[i][k] == b[i][k]) ++k;
            return r << "; line " << i << " differs at byte " << k << " (sizes " << a[i].size() << ", " << b[i].size()
                     << ")";
        }
    return r;
}
::testing::AssertionResult Same(const Bytes& a, const Bytes& b) { return Same(std::vector<Bytes>{a}, std::vector<Bytes>{b}); }

// Each byte is widened to uint32_t before the shift, because a byte of 0x80 or more shifted by 24
// as an int would reach the sign bit. The caller must have four bytes at b; no alignment is
// needed.
uint32_t Le32At(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

// --- the codes' byte examples -----------------------------------------------------------

struct Example {
    const char* name;
    AddFn add;
    Bytes input;
    // The expected output for the uncut input; EverySplit holds the cut runs to the same lines.
    std::vector<Bytes> lines;
};

TEST_F(RunLength, ByteExamplesCutAnywhere) {
    const Bytes ff1 = B({0xFF});
    // Some traces. RLE: 83 00 0F F0 is three literal bytes, inverted to FF F0 0F, and C3 is a run
    // of three 0x00, which fills lines of two bytes. RLES: 80 00 is a literal 0x80 and 80 02 41 is
    // three 0x41; 80 04 09 would be five 0x09, but the second line has room for three. RLE8: after
    // two pixels, 00 02 05 02 moves 5 right and 2 down to column 7 of the third line, so the run
    // of three 7s leaves one there and two on the next line.
    const std::vector<Example> examples{
        {"RLE 13-bit count of 0xFF runs", [](PipeLine* p) { return TRL_OpenRLEtoMSB(p, 1, 9); }, B({0x20, 0x05}),
         {ff1, ff1, ff1, ff1, ff1}},
        {"RLE literal inverted, runs cross lines", [](PipeLine* p) { return TRL_OpenRLEtoMSB(p, 16, 3); },
         B({0x83, 0x00, 0x0F, 0xF0, 0xC3, 0x40}), {B({0xFF, 0xF0}), B({0x0F, 0x00}), B({0x00, 0x00})}},
        {"RLE never more lines than the count", [](PipeLine* p) { return TRL_OpenRLEtoMSB(p, 8, 2); },
         B({0x03}), {B({0xFF}), B({0xFF})}},
        {"RLES escapes", [](PipeLine* p) { return TRL_OpenRLEStoMSB(p, 4, 2); },
         B({0x80, 0x00, 0x80, 0x02, 0x41, 0x07, 0x80, 0x04, 0x09}),
         {B({0x80, 0x41, 0x41, 0x41}), B({0x07, 0x09, 0x09, 0x09})}},
        {"RLE8 delta, end of line", [](PipeLine* p) { return TRL_OpenRLE8to8BIT(p, 8); },
         B({0x02, 0x09, 0x00, 0x02, 0x05, 0x02, 0x03, 0x07, 0x00, 0x00, 0x00, 0x04, 1, 2, 3, 4, 0x00, 0x01}),
         {B({9, 9, 0, 0, 0, 0, 0, 0}), Bytes(8, '\0'), B({0, 0, 0, 0, 0, 0, 0, 7}), B({7, 7, 0, 0, 0, 0, 0, 0}),
          B({1, 2, 3, 4, 0, 0, 0, 0})}},
        {"RLE8 absolute run padded, a run across the line end carried",
         [](PipeLine* p) { return TRL_OpenRLE8to8BIT(p, 4); },
         B({0x00, 0x03, 5, 6, 7, 0x00, 0x03, 0x08, 0x00, 0x00, 0x00, 0x01}),
         {B({5, 6, 7, 8}), B({8, 8, 0, 0})}},
        {"RLE4 runs and absolute nibbles", [](PipeLine* p) { return TRL_OpenRLE4to8BIT(p, 5); },
         B({0x05, 0x12, 0x00, 0x00, 0x00, 0x03, 0x12, 0x30, 0x00, 0x00, 0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00,
            0x01}),
         {B({1, 2, 1, 2, 1}), B({1, 2, 3, 0, 0}), B({1, 2, 3, 4, 5})}},
        {"TGA 24-bit run and raw packets", [](PipeLine* p) { return TRL_OpenTARGARLEtoRAW(p, 24, 2); },
         B({0x82, 1, 2, 3, 0x00, 4, 5, 6}), {B({1, 2, 3, 1, 2, 3}), B({1, 2, 3, 4, 5, 6})}},
        {"TGA 16-bit pixels are two bytes", [](PipeLine* p) { return TRL_OpenTARGARLEtoRAW(p, 16, 3); },
         B({0x81, 0xAB, 0xCD, 0x00, 0x11, 0x22}), {B({0xAB, 0xCD, 0xAB, 0xCD, 0x11, 0x22})}},
        {"WPG lines of 4 bytes, repeats", [](PipeLine* p) { return TRL_OpenWPGtoRAW(p, 1, 20, 5); },
         B({0x83, 0xAA, 0x01, 0x55, 0x00, 0x02, 0x80, 0x04}),
         {B({0xAA, 0xAA, 0xAA, 0x55}), B({0xAA, 0xAA, 0xAA, 0x55}), B({0xFF, 0xFF, 0xFF, 0xFF})}},
        {"GEM vertical repeat and end", [](PipeLine* p) { return TRL_OpenGEMtoMSB(p, 16, 1); },
         B({0x00, 0x00, 0xFF, 0x03, 0x81, 0x01, 0x80, 0x02, 0x12, 0x34, 0x00, 0x02, 0x5A, 0x00, 0x00, 0x00, 0x81,
            0x81}),
         {B({0xFF, 0x00}), B({0xFF, 0x00}), B({0xFF, 0x00}), B({0x12, 0x34}), B({0x5A, 0x5A})}},
        {"GEM literal past the line end dropped", [](PipeLine* p) { return TRL_OpenGEMtoMSB(p, 16, 1); },
         B({0x80, 0x03, 0x11, 0x22, 0x33, 0x82, 0x00, 0x00, 0x00}), {B({0x11, 0x22}), B({0xFF, 0xFF})}},
        {"GEM pattern of 2 bytes", [](PipeLine* p) { return TRL_OpenGEMtoMSB(p, 32, 2); },
         B({0x00, 0x02, 0x0F, 0xF0, 0x00, 0x00, 0x00}), {B({0x0F, 0xF0, 0x0F, 0xF0})}},
    };
    for (const Example& e : examples) {
        // Puts the example's name into failures raised inside EverySplit too, where only the cut
        // is printed.
        SCOPED_TRACE(e.name);
        Decoded r = EverySplit(e.input, e.add);
        EXPECT_EQ(r.lines, e.lines);
        EXPECT_EQ(r.result, 0);
    }
}

TEST_F(RunLength, FlagByteCodeEachMessageByItself) {
    // The flag byte 0x80 is read from its top bit: the 1 makes 0x83 a run of four 0xFF, and the
    // seven 0 bits make the next seven bytes literals. That gives the 11 bytes expected below.
    Bytes in = B({0x80, 0x83, 1, 2, 3, 4, 5, 6, 7});
    Decoded r = Feed({in}, [](PipeLine* p) { return TRL_OpenFtkToRaw(p); });
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], Bytes(4, '\xFF') + B({1, 2, 3, 4, 5, 6, 7}));
    // A message whose code passes its buffer is cut there and marked as bad data.
    Bytes big;
    // Each group is a flag byte of eight runs, and each 0xFF is a run of 128 bytes of 0xFF. 40
    // groups ask for 40 * 8 * 128 = 40960 bytes, more than the 32778 that come out.
    for (int g = 0; g < 40; ++g) big += B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Source src{{{big}}, TRL_MSB};
    Sink sink;
    // The pipe is built by hand instead of through Feed, since outputForm and dataError have to be
    // read from it before it is closed.
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB), 0);
    ASSERT_EQ(TRL_OpenFtkToRaw(p), 0);
    // Must come before the sink is added, while the decoder is still the stage added last.
    EXPECT_EQ(ICL_GetCurTrans(p)->outputForm, TRL_MSB);
    ASSERT_EQ(ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_MSB), 0);
    // Bad data does not fail the copy: it still returns 0, and the damage shows only in dataError.
    EXPECT_EQ(ICL_PoolCopy(p), 0);
    EXPECT_EQ(p->dataError, 1);
    ICL_ClosePipeLine(p);
    ASSERT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(sink.got[0][0], Bytes(32778, '\xFF'));
}

// The tables list 1-based positions where the colour changes, starting with the first black pixel,
// and are filled up with width + 1. For width 10, {3, 6, 11, ...} means pixels 3 to 5 are black,
// and a white line is all 11.
TEST_F(RunLength, RunTableExamplesCutAnywhere) {
    struct TblExample {
        const char* name;
        AddFn add;
        Bytes input;
        std::vector<std::vector<int32_t>> lines;
    };
    // Bytes per line for the DX example; the second line has none and comes out white.
    static const int16_t kDxCounts[] = {4, 0, 2};
    // RLE9 records end on a white run: 2 3 5 is one line, 2 8 0 the next with an empty last run,
    // and 10 alone is a white line. With headers, the fifth word, 0x5900 = 22784, is a white run,
    // so black starts at 22785. RLC holds a pair count and then 0-based positions: 2 3 and 3 5
    // join at 3 into 2 5, giving entries 3 and 6. DX: 255 + 0 + 10 is 265 white pixels, so black
    // starts at 266, and 5 more bring the next entry to 271.
    const std::vector<TblExample> examples{
        {"RLE9 without headers", [](PipeLine* p) { return TRL_OpenRLE9toTBL(p, 10, 3, 0); },
         Le16({2, 3, 5, 2, 8, 0, 10}), {{3, 6, 11, 11, 11, 11, 11}, {3, 11, 11, 11, 11, 11}, {11, 11, 11, 11, 11}}},
        {"RLE9 headers, 0x5900 inside a record is a run", [](PipeLine* p) { return TRL_OpenRLE9toTBL(p, 30000, 1, 1); },
         Le16({0x5900, 5, 1, 0, 0x5900, 30000 - 0x5900 + 1, 0}),
         {{0x5900 + 1, 30001, 30001, 30001, 30001, 30001}}},
        {"RLC: equal positions cancel", [](PipeLine* p) { return TRL_OpenRLCtoTBL(p, 10, 2); },
         Be16({2, 2, 3, 3, 5, 1, 2, 10}), {{3, 6, 11, 11, 11}, {3, 11, 11, 11, 11}}},
        {"DX: a 0 lengthens the run; a line of no bytes", [&](PipeLine* p) { return TRL_OpenDXtoTBL(p, 400, 3, kDxCounts); },
         B({255, 0, 10, 5, 5, 5}), {{266, 271, 401, 401, 401, 401}, {401, 401, 401, 401}, {6, 11, 401, 401, 401, 401}}},
        {"CMP: '!' ',' and '&' '&' and '@' 'S'", [](PipeLine* p) { return TRL_OpenCMPtoTBL(p, 500); },
         Bytes("?\n?!,&&,@S!,?\n?>"), {{1, 7, 501, 501, 501, 501}, {7, 433, 501, 501, 501, 501},
                                        {7, 397, 403, 433, 501, 501, 501, 501}}},
    };
    for (const TblExample& e : examples) {
        SCOPED_TRACE(e.name);
        Decoded r = EverySplit(e.input, e.add);
        std::vector<std::vector<int32_t>> got;
        // Turns each raw message back into its entries, so that a failure prints positions and not
        // bytes.
        for (const Bytes& l : r.lines) got.push_back(Entries(l));
        EXPECT_EQ(got, e.lines);
    }
    // CIM: terminators not counted in the length; the same code on the next line is white.
    Decoded cim = EverySplit(B({0x00, 0x40, 0x00, 0x40, 0x7F}), [](PipeLine* p) { return TRL_OpenCIMtoTBL(p); });
    // An assertion and not an expectation, because both lines are indexed next.
    ASSERT_EQ(cim.lines.size(), 2u);
    EXPECT_EQ(Entries(cim.lines[0]), (std::vector<int32_t>{1, 7}));
    EXPECT_EQ(Entries(cim.lines[1]), std::vector<int32_t>{});
}

TEST_F(RunLength, RtlPairsCarryACutCountAndStopAtTheDestination) {
    uint8_t dst[8];
    int32_t used = -1, made = -1, carry = 0;
    // A pair is a count less one and an inverted value: 02 00 writes three bytes of 0xFF.
    const uint8_t pair[] = {0x02, 0x00};
    EXPECT_EQ(TRL_RTL_RLE_to_MSB(pair, dst, 2, 8, &used, &made, &carry), 0);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(dst), size_t(made)), Bytes(3, '\xFF'));
    EXPECT_EQ(carry, 0);
    const uint8_t cut[] = {0x01, 0x0F, 0x04};
    TRL_RTL_RLE_to_MSB(cut, dst, 3, 8, &used, &made, &carry);
    // The first pair, 01 0F, is complete; the 04 has no value yet and is held as 0x100 + 4. A
    // carry of 0, as after the first call, means that no count is held.
    EXPECT_EQ(carry, 0x104);
    EXPECT_EQ(used, 3);
    const uint8_t value[] = {0x00};
    // The single byte is taken as the value of the held count, so 4 + 1 = 5 bytes of 0xFF are
    // written. The same carry variable has to go into each call in turn.
    TRL_RTL_RLE_to_MSB(value, dst, 1, 8, &used, &made, &carry);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(dst), size_t(made)), Bytes(5, '\xFF'));
    // A run longer than the room is cut at the destination's end.
    uint8_t guard[12];
    // The fill makes a write past the four bytes offered visible. The array is larger than that
    // room, so such a write would still land inside it.
    memset(guard, 0xEE, sizeof guard);
    const uint8_t run[] = {0xFF, 0x00};
    // FF 00 asks for 256 bytes, but only 4 fit. The call also needs the carry used up by the call
    // before; with a count still held, 0xFF would be read as a value.
    TRL_RTL_RLE_to_MSB(run, guard, 2, 4, &used, &made, &carry);
    EXPECT_EQ(made, 4);
    EXPECT_EQ(guard[4], 0xEE);
}

// --- encoders ---------------------------------------------------------------------------

std::vector<Bytes> EncodeLines(const std::vector<Bytes>& lines, const AddFn& add, int32_t form = TRL_MSB) {
    // The pipe's result is dropped, so an encoder that fails shows only through missing or wrong
    // lines. Callers pass TRL_TBL as form when the input is run tables.
    return Feed(lines, add, form).lines;
}

TEST_F(RunLength, EncoderByteExamples) {
    // The 320 pixels are 40 bytes a line, and only the negative flag differs between the two uses.
    auto rle = [](int16_t negative) {
        return [negative](PipeLine* p) { return TRL_OpenMSBtoRLE(p, 320, 1, 1, negative); };
    };
    // 40 is 0x28. The first byte holds 0x80, 0x40 for a run of 0x00 and 0x20 for a 13-bit count.
    // With negative set the zeros are coded as a run of 0xFF, which leaves just 0x20.
    EXPECT_EQ(EncodeLines({Bytes(40, '\0')}, rle(0)), std::vector<Bytes>{B({0xE0, 0x28})});
    EXPECT_EQ(EncodeLines({Bytes(40, '\0')}, rle(1)), std::vector<Bytes>{B({0x20, 0x28})});
    Bytes lit(600, '\x5A');
    std::vector<Bytes> coded = EncodeLines({lit}, [](PipeLine* p) { return TRL_OpenMSBtoRLE(p, 4800, 1, 1, 0); });
    ASSERT_EQ(coded.size(), 1u);
    // 0x80 for a code other than an 0xFF run, 0x20 for the long count, and 600 = 0x258 split into
    // 0x02 and 0x58. The literal bytes that follow are inverted, 0x5A to 0xA5.
    EXPECT_EQ(coded[0].substr(0, 2), B({0xA2, 0x58}));
    EXPECT_EQ(coded[0].substr(2), Bytes(600, '\xA5'));
    // GEM: three equal lines then another; 300 bytes of 0x00.
    const Bytes a = B({0xFF, 0x00}), b = B({0x12, 0x00});
    std::vector<Bytes> gem = EncodeLines({a, a, a, b}, [](PipeLine* p) { return TRL_OpenMSBtoGEM(p, 2); });
    // Four lines give three messages: the repeat count 3, the repeated line coded once, and the
    // line that differs. In the last one 80 01 12 is a literal of one byte and 01 a run of one
    // 0x00.
    EXPECT_EQ(gem, (std::vector<Bytes>{B({0, 0, 0xFF, 3}), B({0x81, 0x01}), B({0x80, 0x01, 0x12, 0x01})}));
    // A run code holds at most 127 bytes here: 127 + 127 + 46 = 300, and 46 is 0x2E.
    EXPECT_EQ(EncodeLines({Bytes(300, '\0')}, [](PipeLine* p) { return TRL_OpenMSBtoGEM(p, 300); }),
              std::vector<Bytes>{B({0x7F, 0x7F, 0x2E})});
    // RLC and RLE9 of width 10.
    const std::vector<Bytes> tables{Tbl({3, 6, 11, 11, 11}), Tbl({3, 11, 11, 11})};
    // Cat removes the message borders, so only the order of the code words counts. Each line is a
    // pair count and its 0-based positions: entries 3 and 6 become 2 and 5.
    EXPECT_EQ(Cat(EncodeLines(tables, [](PipeLine* p) { return TRL_OpenTBLtoRLC(p, 10, 2); }, TRL_TBL)),
              Be16({1, 2, 5, 1, 2, 10}));
    // The second line is black up to its end, so the encoder closes it with a white run of 0. The
    // decoder needs that word to find where the line stops.
    EXPECT_EQ(Cat(EncodeLines(tables, [](PipeLine* p) { return TRL_OpenTBLtoRLE9(p, 10, 2, 0); }, TRL_TBL)),
              Le16({2, 3, 5, 2, 8, 0}));
    // The third word of a header is the line number, counted from 1.
    EXPECT_EQ(Cat(EncodeLines(tables, [](PipeLine* p) { return TRL_OpenTBLtoRLE9(p, 10, 2, 1); }, TRL_TBL)),
              Le16({0x5900, 5, 1, 0, 2, 3, 5, 0x5900, 5, 2, 0, 2, 8, 0}));
    // CMP: a white line, pixels 1-6 black twice, 46 alike groups before a difference.
    const std::vector<Bytes> cmp{Tbl({13, 13, 13}), Tbl({1, 7, 13, 13, 13}), Tbl({1, 7, 13, 13, 13})};
    EXPECT_EQ(Cat(EncodeLines(cmp, [](PipeLine* p) { return TRL_OpenTBLtoCMP(p, 12); }, TRL_TBL)),
              Bytes("?\n?,!,,?\n?>"));
    // The first black pixel is 277, so 276 white ones come before it, which is 46 groups of six.
    const std::vector<Bytes> far{Tbl({277, 278, 301, 301, 301})};
    EXPECT_EQ(Cat(EncodeLines(far, [](PipeLine* p) { return TRL_OpenTBLtoCMP(p, 300); }, TRL_TBL)),
              Bytes("?\n?@>.A,?\n?>"));
    // Widths past 16 bits do not fit RLE9.
    PipeLine* p = ICL_OpenPipeLine();
    // 65536 is the first width that a 16-bit word cannot hold. An opener that refuses its
    // arguments answers -1 at once, before any data flows.
    EXPECT_EQ(TRL_OpenTBLtoRLE9(p, 65536, 1, 0), -1);
    EXPECT_EQ(TRL_OpenRLEStoMSB(p, 128001, 1), -1);
    EXPECT_EQ(TRL_OpenGEMtoMSB(p, 64, 9), -1);
    ICL_ClosePipeLine(p);
}

// --- pairs ------------------------------------------------------------------------------

struct Pages {
    std::vector<markkit::Page> pages;
    // Kept in step with pages: entry k names page k, so the two must be pushed together.
    std::vector<std::string> names;
};

markkit::Page Solid(int32_t width, int32_t lines, uint8_t v) {
    markkit::Page p;
    p.width = width;
    p.lines = lines;
    // The whole stride is filled, padding bits included. A black page 998 pixels wide therefore
    // has 1 bits past its width, which is why rows go through Masked before they are compared.
    p.bits.assign(p.Stride() * size_t(lines), v);
    return p;
}

Pages TestPages() {
    Pages out;
    // A fixed seed, so the same noise and literals are made in every run.
    std::mt19937 rng(7);
    markkit::Page noise = Solid(1203, 40, 0);
    for (auto& b : noise.bits) b = uint8_t(rng());
    out.pages.push_back(noise);
    out.names.push_back("noise");
    out.pages.push_back(Solid(998, 12, 0xFF));
    out.names.push_back("black");
    out.pages.push_back(Solid(998, 12, 0x00));
    out.names.push_back("white");
    // Lines of runs and literals longer than one code can hold.
    markkit::Page wide = Solid(8 * 20000, 3, 0);
    // The first line, 20000 bytes, becomes one run of 0xFF, the second gets mixed bytes and the
    // third stays 0. The index relies on a stride of exactly 20000 bytes, 160000 pixels / 8.
    for (size_t i = 0; i < 20000; ++i) wide.bits[i] = 0xFF;
    static const uint8_t kFew[] = {0x0F, 0xF0, 0x3F, 0xFC, 0x07, 0x1F, 0x80, 0x01};
    for (size_t i = 20000; i < 40000; ++i) wide.bits[i] = kFew[rng() % 8];
    out.pages.push_back(wide);
    out.names.push_back("long runs and literals");
    const std::string dir = TempDir("rlpages");
    const std::string text = dir + "/text.pbm";
    // The text page is added only if the script succeeds, and the pbmtext page only if that tool
    // is there. The four pages above need no tool, so the caller can count on at least four.
    if (system((markkit::Python() + "text " + text + " 1700 900 2 5").c_str()) == 0) {
        out.pages.push_back(markkit::ReadPbm(text));
        out.names.push_back("text page");
    }
    const std::string label = dir + "/label.pbm";
    if (Have("pbmtext") && system(("pbmtext -width 777 'Decoded lengths of every kind 0123456789' > " + label).c_str()) == 0) {
        out.pages.push_back(markkit::ReadPbm(label));
        out.names.push_back("pbmtext");
    }
    // Can go now, because ReadPbm has already returned the pages.
    std::filesystem::remove_all(dir);
    return out;
}

std::vector<Bytes> Rows(const markkit::Page& pg) {
    std::vector<Bytes> rows;
    // Each row is a copy of Stride() bytes, so the rows outlive the page.
    for (int32_t y = 0; y < pg.lines; ++y)
        rows.push_back(Bytes(reinterpret_cast<const char*>(pg.bits.data()) + size_t(y) * pg.Stride(), pg.Stride()));
    return rows;
}

// Trailing bits of a line past the width are not part of the image.
std::vector<Bytes> Masked(std::vector<Bytes> rows, int32_t width) {
    // For width 1203 the remainder is 3 and 0xFF << 5 keeps the top three bits, 0xE0. A width that
    // is a multiple of 8 must be left out: the shift would be 8, and the mask would clear a byte
    // full of pixels. The rows must not be empty, as the last byte is touched.
    if (width % 8)
        for (Bytes& r : rows) r.back() = char(uint8_t(r.back()) & uint8_t(0xFF << (8 - width % 8)));
    return rows;
}

TEST_F(RunLength, PairsRoundTripCutAtRandomBytes) {
    Pages set = TestPages();
    // Guards against a page set that came back short, with which the loop would pass while testing
    // little.
    ASSERT_GE(set.pages.size(), 4u);
    std::mt19937 rng(11);
    for (size_t k = 0; k < set.pages.size(); ++k) {
        const markkit::Page& pg = set.pages[k];
        SCOPED_TRACE(set.names[k]);
        const int32_t W = pg.width, H = pg.lines;
        // The reference for each decoder below, with its padding bits already cleared.
        const std::vector<Bytes> rows = Masked(Rows(pg), W);
        const std::vector<Bytes> tables = markkit::ToTables(pg);
        // Checks the line count, then draws the run tables as bits, so that table decoders are
        // held to the same rows as the others.
        auto backToRows = [&](const std::vector<Bytes>& t) {
            EXPECT_EQ(t.size(), size_t(H));
            return Masked(Rows(markkit::FromTables(t, W)), W);
        };
        // RLE
        Bytes rle = Cat(EncodeLines(rows, [&](PipeLine* p) { return TRL_OpenMSBtoRLE(p, W, H, 1, 0); }));
        // Codes are cut without regard to their borders, in pieces of up to 300 bytes, so both
        // long counts and literals are split.
        Decoded back = Feed(RandomCuts(rle, rng, 300), [&](PipeLine* p) { return TRL_OpenRLEtoMSB(p, W, H); });
        EXPECT_TRUE(Same(Masked(back.lines, W), rows)) << "RLE";
        // RLC, RLE9 with and without line headers, CMP
        const std::vector<std::pair<const char*, std::pair<AddFn, AddFn>>> pairs{
            {"RLC", {[&](PipeLine* p) { return TRL_OpenTBLtoRLC(p, W, H); },
                     [&](PipeLine* p) { return TRL_OpenRLCtoTBL(p, W, H); }}},
            {"RLE9", {[&](PipeLine* p) { return TRL_OpenTBLtoRLE9(p, W, H, 0); },
                      [&](PipeLine* p) { return TRL_OpenRLE9toTBL(p, W, H, 0); }}},
            {"RLE9 headers", {[&](PipeLine* p) { return TRL_OpenTBLtoRLE9(p, W, H, 1); },
                              [&](PipeLine* p) { return TRL_OpenRLE9toTBL(p, W, H, 1); }}},
            {"CMP", {[&](PipeLine* p) { return TRL_OpenTBLtoCMP(p, W); },
                     [&](PipeLine* p) { return TRL_OpenCMPtoTBL(p, W); }}},
        };
        for (const auto& [name, coders] : pairs) {
            // Only the page 160000 pixels wide is skipped, as RLC and RLE9 keep positions and runs
            // in 16-bit words. The name is made a std::string because comparing two char pointers
            // would compare addresses.
            if (W > 65535 && std::string(name) != "CMP") continue;
            Bytes code = Cat(EncodeLines(tables, coders.first, TRL_TBL));
            Decoded r = Feed(RandomCuts(code, rng, 200), coders.second);
            EXPECT_TRUE(Same(backToRows(r.lines), rows)) << name;
        }
        // GEM
        Bytes gem = Cat(EncodeLines(rows, [&](PipeLine* p) { return TRL_OpenMSBtoGEM(p, int32_t(pg.Stride())); }));
        // The encoder was given the line length in bytes, while the decoder takes the width in
        // pixels and a pattern length of 1.
        Decoded g = Feed(RandomCuts(gem, rng, 150), [&](PipeLine* p) { return TRL_OpenGEMtoMSB(p, W, 1); });
        EXPECT_TRUE(Same(Masked(g.lines, W), rows)) << "GEM";
    }
}

TEST_F(RunLength, TilesRoundTripThroughTheTileHeader) {
    // Two tiles of 64 x 16 across an image 100 wide: each tile coded with its 4-byte header.
    std::mt19937 rng(5);
    // 64 pixels are 8 bytes, so a tile is 8 * 16 = 128 bytes.
    const int32_t tw = 64, tl = 16;
    std::vector<Bytes> tiles(2);
    for (Bytes& t : tiles) {
        t.assign(size_t(tw / 8 * tl), '\0');
        // Repeats 0xFF, 0x00 and a random byte, so that neighbouring bytes seldom match and the
        // tile is not just one long run.
        for (size_t i = 0; i < t.size(); ++i) t[i] = char(i % 3 == 0 ? 0xFF : i % 3 == 1 ? 0 : rng());
    }
    std::vector<Bytes> coded = EncodeLines(tiles, [&](PipeLine* p) { return TRL_OpenTMSBtoRLE(p, tw, tl, tl); });
    ASSERT_EQ(coded.size(), 2u);
    for (const Bytes& c : coded) {
        ASSERT_GE(c.size(), 4u);
        // The first two header bytes are the length, low byte first, and that length counts the 4
        // header bytes too.
        EXPECT_EQ(uint8_t(c[0]) | uint8_t(c[1]) << 8, int(c.size()));
        EXPECT_EQ(c.substr(2, 2), B({5, 0}));
    }
    OBJ_Object* header = HEL_AllocateHeader();
    ASSERT_NE(header, nullptr);
    Header* h = HEL_Data(header);
    // With tiles 64 wide, an image 100 wide needs two tiles side by side. That is why one group
    // carries two messages and sink.per is 2.
    h->width = 100;
    h->tileWidth = uint32_t(tw);
    h->tileLength = uint32_t(tl);
    Source src;
    // The 4-byte headers are removed first, because this decoder takes only the coded data that
    // follows them.
    src.groups.push_back({coded[0].substr(4), coded[1].substr(4)});
    Sink sink;
    sink.per = 2;
    EXPECT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenRLEtoTILE(p, h); }), 0);
    // Both tiles have to arrive in one data call, as they were sent, before the two are compared.
    ASSERT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(sink.got[0], tiles);
    // A tile larger than its message is refused.
    h->tileLength = 17000 / 8 + 1;
    PipeLine* p = ICL_OpenPipeLine();
    // The tile is now 17000 / 8 + 1 = 2126 lines of 8 bytes, 17008 bytes in all, so opening the
    // stage has to fail.
    EXPECT_EQ(TRL_OpenRLEtoTILE(p, h), -1);
    ICL_ClosePipeLine(p);
    // Last, since the stages above read their sizes through h, which belongs to this object.
    OBJ_DestroyObjectTrace(header, VX_HERE);
}

// --- peers --------------------------------------------------------------------------------

struct BmpFile {
    int32_t width = 0, height = 0, compression = 0;
    Bytes data;
};

BmpFile ParseBmp(const Bytes& f) {
    BmpFile b;
    // A file shorter than the two headers, 14 + 40 bytes, gives an all-zero BmpFile, which the
    // caller's check of the compression then catches.
    if (f.size() < 54) return b;
    auto le32 = [&](size_t at) { return int32_t(Le32At(reinterpret_cast<const uint8_t*>(f.data()) + at)); };
    const int32_t offset = le32(10);
    b.width = le32(18);
    b.height = le32(22);
    b.compression = le32(30);
    // data runs from the pixel offset to the end of the file. An offset outside the file leaves it
    // empty.
    if (offset > 0 && size_t(offset) < f.size()) b.data = f.substr(size_t(offset));
    return b;
}

// The indices PIL reads (top row first).
Bytes PilIndices(const std::string& path) {
    return Shell("/usr/bin/python3 -c \"import sys;from PIL import Image;sys.stdout.buffer.write(Image.open('" + path +
                 "').tobytes())\"");
}

// The RGB that bmptopnm reads, turned back to indices through the file's colour table.
Bytes NetpbmIndices(const std::string& path, const Bytes& file, int32_t pixels) {
    // The plain text form lets the samples be read as numbers, with no need to handle binary ones.
    Bytes ppm = Shell("bmptopnm " + path + " 2>/dev/null | pnmtoplainpnm 2>/dev/null");
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // The colour table follows the 14-byte file header and the info header, whose own size is
    // stored at offset 14. With a 40-byte header the table starts at 54.
    const size_t table = 14 + size_t(Le32At(reinterpret_cast<const uint8_t*>(file.data()) + 14));
    Bytes out;
    for (int i = 0; i < pixels; ++i) {
        int r = 0, g = 0, b = 0;
        // P3 has three samples a pixel. Any other type is read as one grey sample, which then
        // stands for all three colours.
        if (magic == "P3") in >> r >> g >> b;
        else in >> r, g = b = r;
        int found = 0;
        // The first entry with the colour wins, so a comparison by index works only where the
        // colours used are not repeated in the table. A colour that is not found gives index 0.
        for (int k = 0; k < 256 && table + size_t(k) * 4 + 3 <= file.size(); ++k) {
            const uint8_t* e = reinterpret_cast<const uint8_t*>(file.data()) + table + size_t(k) * 4;
            // Table entries are stored blue, green, red, so red is the third byte.
            if (e[2] == r && e[1] == g && e[0] == b) {
                found = k;
                break;
            }
        }
        out.push_back(char(found));
    }
    return out;
}

// Our decode of the BMP's RLE data, turned top row first.
Bytes OurBmp(const BmpFile& b, bool rle4) {
    // Seeded from the data size, so a file is cut at the same places in every run.
    std::mt19937 rng(uint32_t(b.data.size()));
    Decoded r = Feed(RandomCuts(b.data, rng, 64), [&](PipeLine* p) {
        return rle4 ? TRL_OpenRLE4to8BIT(p, b.width) : TRL_OpenRLE8to8BIT(p, b.width);
    });
    std::vector<Bytes> lines = r.lines;
    // Decoding can stop before the last row, for instance at an early end code; the rows left over
    // count as index 0. Extra lines would be dropped, so every result has height * width bytes
    // when the lines are full.
    lines.resize(size_t(b.height), Bytes(size_t(b.width), '\0'));
    Bytes out;
    // BMP stores the bottom row first, so the lines are joined from last to first. This takes a
    // positive height.
    for (int32_t y = b.height - 1; y >= 0; --y) out += lines[size_t(y)];
    return out;
}

TEST_F(RunLength, BmpRle8FromImageMagickEqualsPilAndNetpbm) {
    if (!Have("convert") || !Have("bmptopnm")) GTEST_SKIP() << "ImageMagick or netpbm missing";
    const std::string dir = TempDir("bmprle");
    const std::string pbm = dir + "/page.pbm", bmp = dir + "/page.bmp";
    ASSERT_EQ(system((markkit::Python() + "text " + pbm + " 600 400 1 3").c_str()), 0);
    ASSERT_EQ(system(("convert " + pbm + " -resize 50% -blur 0x1 -type Palette -colors 256 -compress RLE bmp3:" + bmp)
                         .c_str()),
              0);
    const Bytes file = ReadFile(bmp);
    BmpFile b = ParseBmp(file);
    // Makes sure that convert really wrote RLE8. With plain pixels, the decoder would be given
    // data that is not its code.
    ASSERT_EQ(b.compression, 1);
    const Bytes ours = OurBmp(b, false);
    EXPECT_TRUE(Same(ours, PilIndices(bmp)));
    EXPECT_TRUE(Same(ours, NetpbmIndices(bmp, file, b.width * b.height)));
    std::filesystem::remove_all(dir);
}

// A BMP file around hand-made RLE data: a grey colour table of 16 or 256 entries.
Bytes MakeBmp(int32_t width, int32_t height, bool rle4, const Bytes& data) {
    const int32_t colours = rle4 ? 16 : 256;
    Bytes table;
    for (int k = 0; k < colours; ++k) {
        // 16 greys spread evenly from 0 to 255, as 15 * 17 = 255. All entries differ, which
        // NetpbmIndices needs to get the index back from the colour.
        const int v = rle4 ? k * 17 : k;
        table += B({v, v, v, 0});
    }
    auto le32 = [](uint32_t v) { return B({int(v & 255), int(v >> 8 & 255), int(v >> 16 & 255), int(v >> 24)}); };
    auto le16 = [](uint32_t v) { return B({int(v & 255), int(v >> 8 & 255)}); };
    // The table has 4 bytes a colour: 54 + 1024 = 1078 for RLE8 and 54 + 64 = 118 for RLE4.
    const uint32_t offset = 54 + uint32_t(table.size());
    Bytes f = "BM" + le32(offset + uint32_t(data.size())) + le32(0) + le32(offset);
    // The info header of 40 bytes: one plane, 4 or 8 bits a pixel, and compression 2 for RLE4 or 1
    // for RLE8.
    f += le32(40) + le32(uint32_t(width)) + le32(uint32_t(height)) + le16(1) + le16(rle4 ? 4 : 8) +
         le32(rle4 ? 2 : 1) + le32(uint32_t(data.size())) + le32(2835) + le32(2835) + le32(uint32_t(colours)) + le32(0);
    return f + table + data;
}

TEST_F(RunLength, CraftedBmpRleEqualsPilAndNetpbm) {
    if (!Have("bmptopnm")) GTEST_SKIP() << "netpbm missing";
    // bmptopnm takes neither deltas nor short lines and PIL misreads deltas: those cases
    // are checked against their pixels.
    struct Crafted {
        const char* name;
        int32_t width, height;
        bool rle4;
        Bytes data;
        // Which peers are asked about this case; both unless the case turns one off.
        bool pil = true, netpbm = true;
        // Expected indices, top row first. Left empty, no direct comparison is made and the peers
        // alone decide.
        Bytes pixels = {};
    };
    // In the delta case 02 40 fills two pixels, 00 02 03 02 moves from column 2 to column 5 two
    // lines down, and 02 80 lands on columns 5 and 6. The run of eight 0x11 is the last line
    // coded, so it comes first in the expected pixels.
    const std::vector<Crafted> cases{
        {"RLE8 runs, absolute, end of line", 6, 3, false,
         B({0x03, 0x10, 0x00, 0x03, 0x20, 0x30, 0x40, 0x00, 0x00, 0x00, 0x06, 0x50, 0x00, 0x00, 0x02, 0x01, 0x00, 0x04,
            0x05, 0x06, 0x07, 0x08, 0x00, 0x00, 0x00, 0x01})},
        {"RLE8 delta within lines", 8, 4, false,
         B({0x02, 0x40, 0x00, 0x02, 0x03, 0x02, 0x02, 0x80, 0x00, 0x00, 0x08, 0x11, 0x00, 0x01}), false, false,
         Bytes(8, '\x11') + B({0, 0, 0, 0, 0, 0x80, 0x80, 0}) + Bytes(8, '\0') + B({0x40, 0x40, 0, 0, 0, 0, 0, 0})},
        {"RLE8 short lines padded", 7, 3, false,
         B({0x02, 0x99, 0x00, 0x00, 0x07, 0x33, 0x00, 0x00, 0x01, 0x44, 0x00, 0x00, 0x00, 0x01}), true, false},
    };
    const std::string dir = TempDir("bmpcraft");
    for (const Crafted& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/c.bmp";
        const Bytes file = MakeBmp(c.width, c.height, c.rle4, c.data);
        WriteFile(path, file);
        BmpFile b = ParseBmp(file);
        const Bytes ours = OurBmp(b, c.rle4);
        if (c.pil) {
            EXPECT_EQ(ours, PilIndices(path));
        }
        if (c.netpbm) {
            EXPECT_EQ(ours, NetpbmIndices(path, file, c.width * c.height));
        }
        if (!c.pixels.empty()) {
            EXPECT_EQ(ours, c.pixels);
        }
    }
    // RLE4: runs alternate the two nibbles; absolute runs of an even nibble count.
    const Bytes rle4 = B({0x05, 0x12, 0x03, 0x34, 0x00, 0x00, 0x00, 0x04, 0x56, 0x78, 0x04, 0x9A, 0x00, 0x00, 0x08,
                          0xF0, 0x00, 0x01});
    const std::string path = dir + "/rle4.bmp";
    const Bytes file = MakeBmp(8, 3, true, rle4);
    WriteFile(path, file);
    const Bytes ours = OurBmp(ParseBmp(file), true);
    // The lines are coded bottom first. 05 12 gives 1 2 1 2 1 and 03 34 gives 3 4 3, the last row
    // here. 00 04 56 78 gives 5 6 7 8, followed by 9 10 9 10, and 08 F0 gives 15 and 0 four times.
    EXPECT_EQ(ours, Bytes(B({15, 0, 15, 0, 15, 0, 15, 0}) + B({5, 6, 7, 8, 9, 10, 9, 10}) + B({1, 2, 1, 2, 1, 3, 4, 3})));
    const Bytes pil = PilIndices(path);
    // PIL gives RLE4 pixels as indices too.
    EXPECT_EQ(ours, pil);
    EXPECT_EQ(ours, NetpbmIndices(path, file, 24));
    std::filesystem::remove_all(dir);
}

struct TgaFile {
    int32_t width = 0, height = 0, bits = 0, type = 0, descriptor = 0;
    Bytes data;
};

TgaFile ParseTga(const Bytes& f) {
    TgaFile t;
    // Without the full 18-byte header every field stays 0, and type 0 makes the caller pass over
    // the file.
    if (f.size() < 18) return t;
    auto u8 = [&](size_t i) { return int32_t(uint8_t(f[i])); };
    const int32_t idLength = u8(0), mapType = u8(1);
    t.type = u8(2);
    const int32_t mapLength = u8(5) | u8(6) << 8, mapBits = u8(7);
    t.width = u8(12) | u8(13) << 8;
    t.height = u8(14) | u8(15) << 8;
    t.bits = u8(16);
    t.descriptor = u8(17);
    // The pixels follow the id field and the colour map, whose entries are rounded up to whole
    // bytes: 15 bits take 2. A map of 256 entries of 24 bits and no id puts them at 18 + 768 =
    // 786. Without a map its length fields are ignored.
    const size_t at = 18 + size_t(idLength) + (mapType ? size_t(mapLength) * size_t((mapBits + 7) / 8) : 0);
    if (at <= f.size()) t.data = f.substr(at);
    return t;
}

// Our decode, top row first and RGB order, as PIL gives it.
Bytes OurTga(const TgaFile& t) {
    std::mt19937 rng(uint32_t(t.data.size()));
    Decoded r = Feed(RandomCuts(t.data, rng, 50), [&](PipeLine* p) { return TRL_OpenTARGARLEtoRAW(p, t.bits, t.width); });
    const int32_t ps = (t.bits + 7) / 8;
    std::vector<Bytes> lines = r.lines;
    // The data runs to the end of the file, so bytes after the image may decode into more lines.
    // They have to be dropped before the order is reversed, or they would end up on top. Lines
    // that are missing become empty and make the comparison fail.
    lines.resize(size_t(t.height));
    // Bit 0x20 of the descriptor says that the first row stored is the top one; without it the
    // rows start at the bottom.
    if (!(t.descriptor & 0x20)) std::reverse(lines.begin(), lines.end());
    Bytes out;
    for (Bytes& l : lines) {
        // Pixels of three or four bytes are stored blue first, so the first and third bytes change
        // places. Pixels of one or two bytes are left alone.
        if (ps >= 3)
            for (size_t i = 0; i + 2 < l.size(); i += size_t(ps)) std::swap(l[i], l[i + 2]);
        out += l;
    }
    return out;
}

TEST_F(RunLength, TgaRleEqualsPil) {
    const std::string dir = TempDir("tga");
    std::vector<std::string> files;
    if (Have("convert")) {
        const std::string pbm = dir + "/page.pbm";
        ASSERT_EQ(system((markkit::Python() + "text " + pbm + " 500 300 1 4").c_str()), 0);
        const std::string grey = dir + "/grey.tga", colour = dir + "/colour.tga";
        ASSERT_EQ(system(("convert " + pbm + " -blur 0x1 -depth 8 -type Grayscale -compress RLE " + grey).c_str()), 0);
        ASSERT_EQ(system(("convert " + pbm + " -blur 0x2 -fill '#c04020' -tint 80 -type TrueColor -compress RLE " + colour)
                             .c_str()),
                  0);
        files = {grey, colour};
    }
    const std::string sample = "/usr/libexec/installed-tests/SDL2_image/sample.tga";
    // One more input where it is installed; the test does not depend on it.
    if (std::filesystem::exists(sample)) files.push_back(sample);
    if (files.empty()) GTEST_SKIP() << "no TGA source";
    std::set<int32_t> bits;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        TgaFile t = ParseTga(ReadFile(f));
        // 9, 10 and 11 are the run-length types: colour-mapped, true colour and grey. Other files
        // hold no code for this decoder.
        if (t.type != 9 && t.type != 10 && t.type != 11) continue;
        bits.insert(t.bits);
        EXPECT_TRUE(Same(OurTga(t), PilIndices(f)));
    }
    // Files of other types are passed over silently above, so this makes sure that the comparison
    // ran at both depths.
    EXPECT_TRUE(bits.count(8) && bits.count(24)) << "8 and 24 bits covered";
    std::filesystem::remove_all(dir);
}

// GEM IMG: the header's words (big-endian): version, header words, planes, pattern length,
// pixel sizes, width, lines.
TEST_F(RunLength, GemFromNetpbmAndOursInGemtopnm) {
    if (!Have("pbmtogem") || !Have("gemtopnm")) GTEST_SKIP() << "netpbm missing";
    const std::string dir = TempDir("gem");
    const std::string pbm = dir + "/page.pbm", img = dir + "/page.img";
    // pbmtogem writes white runs above 127 bytes wrongly: lines of at most 127 bytes.
    ASSERT_EQ(system((markkit::Python() + "text " + pbm + " 1003 700 2 9").c_str()), 0);
    ASSERT_EQ(system(("pbmtogem " + pbm + " > " + img + " 2>/dev/null").c_str()), 0);
    const markkit::Page page = markkit::ReadPbm(pbm);
    const Bytes f = ReadFile(img);
    ASSERT_GE(f.size(), 16u);
    // Reads word i of the file, high byte first. The size check above covers words 0 to 7.
    auto word = [&](size_t i) { return int32_t(uint8_t(f[2 * i]) << 8 | uint8_t(f[2 * i + 1])); };
    ASSERT_EQ(word(6), page.width);
    std::mt19937 rng(3);
    // Word 1 is the header length in words, so the coded lines start at twice that many bytes. The
    // width and the pattern length are taken from the header too.
    Decoded r = Feed(RandomCuts(f.substr(size_t(word(1)) * 2), rng, 90),
                 [&](PipeLine* p) { return TRL_OpenGEMtoMSB(p, word(6), word(3)); });
    EXPECT_TRUE(Same(Masked(r.lines, page.width), Masked(Rows(page), page.width)));
    // Ours behind a 16-byte header, read by gemtopnm; a page with repeated lines.
    markkit::Page rep = page;
    for (int32_t y = 100; y < 400; ++y)
        memcpy(rep.bits.data() + size_t(y) * rep.Stride(), rep.bits.data() + 99 * rep.Stride(), rep.Stride());
    Bytes ours = Cat(EncodeLines(Rows(rep), [&](PipeLine* p) { return TRL_OpenMSBtoGEM(p, int32_t(rep.Stride())); }));
    // Shows that the encoder used a vertical repeat; without this, lines coded one by one would
    // pass the comparison as well.
    EXPECT_NE(ours.find(B({0, 0, 0xFF})), Bytes::npos);
    // Eight words make the 16 bytes, and the second word gives that same count of 8.
    Bytes head = Be16({1, 8, 1, 1, 85, 85, rep.width, rep.lines});
    const std::string mine = dir + "/ours.img", back = dir + "/back.pbm";
    WriteFile(mine, head + ours);
    ASSERT_EQ(system(("gemtopnm " + mine + " > " + back + " 2>/dev/null").c_str()), 0);
    const markkit::Page read = markkit::ReadPbm(back);
    EXPECT_EQ(read.lines, rep.lines);
    EXPECT_TRUE(Same(Masked(Rows(read), rep.width), Masked(Rows(rep), rep.width)));
    std::filesystem::remove_all(dir);
}

// --- tagged strips --------------------------------------------------------------------------

// The data that pass, whole and split at every byte.
Bytes PassedEverySplit(const Bytes& data, const AddFn& add) {
    // The joined bytes are compared, not the messages. A field of three bytes cut in the middle
    // may come out as two messages, and only the data passed on matter here.
    const Bytes whole = Cat(Feed({data}, add).lines);
    for (size_t cut = 1; cut < data.size(); ++cut)
        EXPECT_TRUE(Same(Cat(Feed({data.substr(0, cut), data.substr(cut)}, add).lines), whole)) << "cut at " << cut;
    std::vector<Bytes> bytes;
    for (char ch : data) bytes.push_back(Bytes(1, ch));
    EXPECT_TRUE(Same(Cat(Feed(bytes, add).lines), whole)) << "one byte a message";
    return whole;
}

TEST_F(RunLength, TagRemoversPassExactlyTheData) {
    const AddFn ioca = [](PipeLine* p) { return TRL_OpenIOCATagRemove(p); };
    const AddFn vds = [](PipeLine* p) { return TRL_OpenVDSTagRemove(p); };
    Bytes hundred;
    for (int i = 0; i < 100; ++i) hundred.push_back(char(i * 7 + 1));
    struct Case {
        const char* name;
        // Points at one of the two functions above, which outlive the table.
        const AddFn* add;
        Bytes input, passed;
    };
    // The length decides, not the bytes: the IOCA field of length 2 holds FE 92, which is data and
    // starts no new field. After its 93 00 the image is over, so the later 55 is not passed. In
    // VDS, the record with FF FF ends the data and the 0x99 behind it is dropped. In the long
    // header the data length is 0x64 = 100.
    const std::vector<Case> cases{
        {"IOCA field then end of image", &ioca, B({0xFE, 0x92, 0x00, 0x03, 0x41, 0x42, 0x43, 0x93, 0x00, 0x71, 0x00}),
         B({0x41, 0x42, 0x43})},
        {"IOCA fields behind other bytes", &ioca,
         B({0x70, 0x00, 0x91, 0x01, 0xFF, 0x94, 0x00, 0x00}) + B({0xFE, 0x92, 0x00, 0x64}) + hundred +
             B({0xFE, 0x92, 0x00, 0x02, 0xFE, 0x92, 0x93, 0x00, 0xFE, 0x92, 0x00, 0x01, 0x55}),
         hundred + B({0xFE, 0x92})},
        {"VDS record and end", &vds,
         B({0x18, 0x02, 0x00, 0x04, 0x00, 0x03, 0x41, 0x42, 0x43, 0x18, 0x02, 0x00, 0x02, 0xFF, 0xFF, 0x18, 0x02, 0x00,
            0x04, 0x00, 0x01, 0x99}),
         B({0x41, 0x42, 0x43})},
        {"VDS long header", &vds,
         B({0x18, 0x02, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x64}) + hundred + B({0x18, 0x03, 0x00, 0x00, 0x18, 0x02}),
         hundred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Same(PassedEverySplit(c.input, *c.add), c.passed));
    }
}

TEST_F(RunLength, Cals2FramingAndTileTable) {
    OBJ_Object* header = HEL_AllocateHeader();
    ASSERT_NE(header, nullptr);
    Header* h = HEL_Data(header);
    // One less than the number of tiles sent, so the tile of 'd' must not appear in the output.
    h->stripCount = 3;
    const std::vector<Bytes> tiles{Bytes(200, 'a'), Bytes(300, 'b'), Bytes(70000, 'c'), Bytes(10, 'd')};
    Decoded out = Feed(tiles, [&](PipeLine* p) { return TRL_OpenWriteCals2(p, h); });
    EXPECT_EQ(out.result, 0);
    // Each tile follows a 0x04 and a length: 0x81, 0x82 or 0x83 says that one, two or three length
    // bytes come next. 200 is C8, 300 is 01 2C and 70000 is 01 11 70. Four zero bytes close the
    // data.
    const Bytes expect = B({0x04, 0x81, 0xC8}) + tiles[0] + B({0x04, 0x82, 0x01, 0x2C}) + tiles[1] +
                         B({0x04, 0x83, 0x01, 0x11, 0x70}) + tiles[2] + Bytes(4, '\0');
    EXPECT_TRUE(Same(Cat(out.lines), expect));
    ASSERT_NE(h->stripOffsets, nullptr);
    // The offsets point at the tile data, behind the framing: 3, then 3 + 200 + 4 = 207, then 207
    // + 300 + 5 = 512. The stage fills these arrays in the header while the pipe runs.
    EXPECT_EQ(std::vector<uint32_t>(h->stripOffsets, h->stripOffsets + 3), (std::vector<uint32_t>{3, 207, 512}));
    EXPECT_EQ(std::vector<uint32_t>(h->stripByteCounts, h->stripByteCounts + 3),
              (std::vector<uint32_t>{200, 300, 70000}));
    // Exactly the count of tiles: the closing bytes still end the data.
    h->stripCount = 1;
    out = Feed({tiles[0]}, [&](PipeLine* p) { return TRL_OpenWriteCals2(p, h); });
    EXPECT_EQ(Cat(out.lines), B({0x04, 0x81, 0xC8}) + tiles[0] + Bytes(4, '\0'));
    OBJ_DestroyObjectTrace(header, VX_HERE);
}

// Unbound, the tag removers and the flag-byte decoder refuse rather than pass tagged data on.
TEST(RunLengthBinding, WithoutThePluginTheFixedStubsAnswerMinusOne) {
    // This is a plain TEST, so no EngineWithMark is built for it, and the engine folder is set to
    // a new directory.
    const std::string dir = TempDir("nomark_rl");
    os::folders::SetEngine(dir);
    vx::imh::ResetFileNames();
    // Done after the folder is changed and before any stage is opened, because earlier tests in
    // the same process may have filled the table.
    vx::imh::ClearTable();
    PipeLine* p = ICL_OpenPipeLine();
    // The null data is never used, since this pipe is only built and never run.
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, nullptr, 0, ICL_KIND_SOURCE, TRL_MSB), 0);
    EXPECT_EQ(TRL_OpenFtkToRaw(p), -1);
    EXPECT_EQ(TRL_OpenIOCATagRemove(p), -1);
    EXPECT_EQ(TRL_OpenVDSTagRemove(p), -1);
    // A decoder that takes its sizes as arguments answers in the same way.
    EXPECT_EQ(TRL_OpenRLEtoMSB(p, 8, 1), -1);
    ICL_ClosePipeLine(p);
    SEL_IMH_Free();
    vx::imh::ClearTable();
    // The folder setting is shared by the whole process, so it is put back before the directory
    // goes and other tests run.
    os::folders::SetEngine("");
    std::filesystem::remove_all(dir);
}

} // namespace
