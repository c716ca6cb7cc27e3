// Deflate decoding against zlib's own streams (all levels and strategies, a wrong header,
// many partial flushes), whole and in one-byte pieces, through the stage and the pull
// reader; damaged streams; restart points in a store and reads resumed from them.
#include <random>

#include "mark_testutil.h"
#include "stage_harness.h"

using namespace marktest;

namespace {

class Deflate : public ::testing::Test {
protected:
    EngineWithMark engine;
};

struct Stream {
    std::string name;
    Bytes z, raw;
};

const std::vector<Stream>& Streams() {
    static std::vector<Stream> all = [] {
        std::vector<Stream> v;
        const std::string dir = TempDir("deflate");
        int status = -1;
        Shell("/usr/bin/python3 " + markkit::KitDir() + "/codec_fixtures.py deflate " + dir, &status);
        EXPECT_EQ(status, 0);
        std::istringstream list(ReadFile(dir + "/list"));
        for (std::string n; std::getline(list, n);)
            if (!n.empty()) v.push_back({n, ReadFile(dir + "/" + n + ".z"), ReadFile(dir + "/" + n + ".raw")});
        std::filesystem::remove_all(dir);
        return v;
    }();
    return all;
}

// The stage over `z` cut into pieces of `piece` bytes (0: whole); the output pieces.
int32_t Decode(const Bytes& z, size_t piece, std::vector<Bytes>* out, int32_t* mark = nullptr,
               RSL_Con* store = nullptr, int32_t pixels = 0, int32_t bits = 8) {
    Source src;
    for (size_t at = 0; at < z.size();) {
        const size_t n = piece ? std::min(piece, z.size() - at) : z.size();
        src.groups.push_back({z.substr(at, n)});
        at += n;
    }
    Sink sink;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB) |
                TRL_OpenLZ77toRAW(p, pixels, bits, store) |
                ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_MSB);
    if (r == 0) r = ICL_PoolCopy(p);
    if (mark) *mark = p->dataError;
    ICL_ClosePipeLine(p);
    *out = Flat(sink);
    return r;
}

Bytes Join(const std::vector<Bytes>& v) {
    Bytes s;
    for (const Bytes& b : v) s += b;
    return s;
}

Bytes Pull(const Bytes& z, int32_t size = 4096, int* calls = nullptr) {
    void* h = PIL_FlateOpen(z.data(), int32_t(z.size()));
    EXPECT_NE(h, nullptr);
    Bytes out;
    std::vector<char> buf(size_t(size) + 1, '\x55');
    for (int guard = 0; guard < 1000000; ++guard) {
        const int32_t n = PIL_FlateGetData(h, buf.data(), size);
        if (calls) ++*calls;
        EXPECT_EQ(buf[size_t(size)], '\x55') << "wrote past the size";
        if (n == -1) {
            out.append(buf.data(), size_t(std::min(size, 4096)));
            continue;
        }
        EXPECT_GE(n, 0);
        if (n > 0) out.append(buf.data(), size_t(n));
        break;
    }
    PIL_FlateClose(h);
    return out;
}

TEST_F(Deflate, ZlibStreamsWholeAndInBytes) {
    ASSERT_GT(Streams().size(), 40u);
    for (const Stream& s : Streams()) {
        std::vector<Bytes> whole, bytes;
        int32_t mark = -1;
        EXPECT_EQ(Decode(s.z, 0, &whole, &mark), 0) << s.name;
        EXPECT_EQ(mark, 0) << s.name;
        EXPECT_EQ(Join(whole), s.raw) << s.name;
        // Every piece but the last is 4,096 bytes.
        for (size_t i = 0; i + 1 < whole.size(); ++i) ASSERT_EQ(whole[i].size(), 4096u) << s.name;
        if (s.z.size() < 200000) {
            EXPECT_EQ(Decode(s.z, 1, &bytes), 0) << s.name;
            EXPECT_EQ(Join(bytes), s.raw) << s.name;
        }
        EXPECT_EQ(Pull(s.z), s.raw) << s.name;
    }
}

TEST_F(Deflate, RandomCutsDecodeAlike) {
    std::mt19937 rng(5);
    for (const Stream& s : Streams()) {
        if (s.name.find("_6_") == std::string::npos) continue;
        Source src;
        for (size_t at = 0; at < s.z.size();) {
            const size_t n = std::min<size_t>(1 + rng() % 300, s.z.size() - at);
            src.groups.push_back({s.z.substr(at, n)});
            at += n;
        }
        Sink sink;
        ASSERT_EQ(RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenLZ77toRAW(p, 0, 0, nullptr); }), 0);
        EXPECT_EQ(Join(Flat(sink)), s.raw) << s.name;
    }
}

TEST_F(Deflate, PullReaderProtocol) {
    char buf[4097];
    EXPECT_EQ(PIL_FlateGetData(nullptr, buf, 4096), -4096);
    // Exactly 4,096 bytes: the first call is the last piece, then 0.
    const Bytes exact(4096, 'x');
    Bytes z = B({0x78, 0x9C, 0x01, 0x00, 0x10, 0xFF, 0xEF}) + exact; // one final stored block
    void* h = PIL_FlateOpen(z.data(), int32_t(z.size()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(PIL_FlateGetData(h, buf, 0), -4096);
    EXPECT_EQ(PIL_FlateGetData(h, buf, 4097), 4096);
    EXPECT_EQ(Bytes(buf, 4096), exact);
    EXPECT_EQ(buf[4096], 0);
    EXPECT_EQ(PIL_FlateGetData(h, buf, 4097), 0);
    PIL_FlateClose(h);
    PIL_FlateClose(nullptr);
    // A small buffer takes small pieces and is never written past its size.
    for (const Stream& s : Streams())
        if (s.name == "text_9_default") EXPECT_EQ(Pull(s.z, 1000), s.raw);
}

TEST_F(Deflate, StoredBlocksAndTheFinalFlag) {
    // A stored block, a fixed block, then a final stored block; bytes after it are ignored.
    const Bytes z = B({0x78, 0x01, 0x00, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'}) +
                    B({0x4A, 0x04, 0x04}) + // fixed block "a", then the final stored block's header
                    B({0x02, 0x00, 0xFD, 0xFF, 'y', 'z'}) + B({0xFF, 0xFF, 0xFF});
    std::vector<Bytes> out;
    int32_t mark = -1;
    EXPECT_EQ(Decode(z, 0, &out, &mark), 0);
    EXPECT_EQ(Join(out), "abcayz");
    EXPECT_EQ(mark, 0);
    EXPECT_EQ(Pull(z), "abcayz");
}

TEST_F(Deflate, DamagedStreamsHandOnWhatTheyDecodedAndSetTheMark) {
    const Stream* text = nullptr;
    for (const Stream& s : Streams())
        if (s.name == "text_6_default") text = &s;
    ASSERT_NE(text, nullptr);
    // Cut short: no final block; everything decoded goes on, the mark is set.
    const Bytes cut = text->z.substr(0, text->z.size() / 2);
    std::vector<Bytes> out;
    int32_t mark = 0;
    EXPECT_EQ(Decode(cut, 0, &out, &mark), 0);
    EXPECT_EQ(mark, 1);
    const Bytes got = Join(out);
    EXPECT_GT(got.size(), text->raw.size() / 3);
    EXPECT_EQ(got, text->raw.substr(0, got.size()));
    // The pull reader gives the same bytes and then the last piece.
    EXPECT_EQ(Pull(cut), got);
    // "aa" and a length symbol 286 in a fixed block: an error, the mark, "aa" handed on.
    const Bytes bad = B({0x78, 0x9C, 0x4B, 0x4C, 0x1C, 0x03, 0x00});
    mark = 0;
    EXPECT_EQ(Decode(bad, 0, &out, &mark), 0);
    EXPECT_EQ(mark, 1);
    EXPECT_EQ(Join(out), "aa");
    // Block type 3 ends the stream with the mark.
    mark = 0;
    EXPECT_EQ(Decode(B({0x78, 0x9C, 0x07}), 0, &out, &mark), 0);
    EXPECT_EQ(mark, 1);
    EXPECT_TRUE(Join(out).empty());
}

// Fixed-code blocks written bit by bit: literals, matches and the block end.
class FixedBlock {
public:
    FixedBlock() { Put(1, 1), Put(1, 2); } // final, fixed codes
    void Literal(int v) {
        if (v < 144) Code(0x30 + v, 8);
        else Code(0x190 + v - 144, 9);
    }
    // Lengths 3 to 10 and distances 1 to 4: no extra bits.
    void Match(int length, int distance) {
        Code(length - 3 + 1, 7); // symbols 257-264
        Code(distance - 1, 5);
    }
    Bytes End() {
        Code(0, 7);
        if (count) out.push_back(char(acc));
        return B({0x78, 0x01}) + out;
    }

private:
    void Put(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) Bit((v >> i) & 1);
    }
    void Code(uint32_t v, int n) { // Huffman codes go most significant bit first
        for (int i = n - 1; i >= 0; --i) Bit((v >> i) & 1);
    }
    void Bit(uint32_t b) {
        acc |= b << count;
        if (++count == 8) out.push_back(char(acc)), acc = 0, count = 0;
    }
    Bytes out;
    uint32_t acc = 0;
    int count = 0;
};

// A match reaching before the first byte reads zeros, whatever the decoder's memory held
// before (a decode of other bytes just ended), in the byte-wise path and in the fast one
// (which runs only while 16 input bytes remain: the padding after the stream).
TEST_F(Deflate, MatchesBeforeTheFirstByteReadZeros) {
    FixedBlock other;
    for (int i = 0; i < 300; ++i) other.Literal('x');
    for (int i = 0; i < 200; ++i) other.Match(10, 1);
    const Bytes xs = other.End();
    FixedBlock f;
    f.Literal('a'), f.Literal('b');
    f.Match(5, 4);
    f.Literal('c');
    f.Match(3, 1);
    const Bytes z = f.End();
    const Bytes want("ab\0\0ab\0cccc", 11);
    for (const Bytes& padding : {Bytes(), Bytes(40, '\xFF')}) {
        EXPECT_EQ(Pull(xs), Bytes(2300, 'x'));
        EXPECT_EQ(Pull(z + padding), want);
        std::vector<Bytes> out;
        EXPECT_EQ(Decode(xs, 0, &out), 0);
        EXPECT_EQ(Decode(z + padding, 0, &out), 0);
        EXPECT_EQ(Join(out), want);
        EXPECT_EQ(Decode(z + padding, 1, &out), 0);
        EXPECT_EQ(Join(out), want);
    }
}

// zlib's stream of `raw` at level 6, fed 4,000 bytes at a time with a full flush every
// 12,000: blocks end often, as restart points need; empty when python3 fails.
Bytes ZlibWithFullFlushes(const Bytes& raw) {
    const std::string dir = TempDir("deflate_flushed");
    WriteFile(dir + "/raw", raw);
    int status = -1;
    Shell("/usr/bin/python3 -c \"import zlib,sys; d=open(sys.argv[1],'rb').read(); c=zlib.compressobj(6);"
          "z=b''.join(c.compress(d[i:i+4000])+c.flush(zlib.Z_FULL_FLUSH if i % 12000 == 0 else zlib.Z_NO_FLUSH)"
          " for i in range(0,len(d),4000))+c.flush(); open(sys.argv[2],'wb').write(z)\" " +
              dir + "/raw " + dir + "/z",
          &status);
    const Bytes z = status == 0 ? ReadFile(dir + "/z") : Bytes();
    std::filesystem::remove_all(dir);
    return z;
}

// A store that takes restart points: they fall at lines 2,048 and 4,096 of narrow lines, and a
// read resumed at either equals the full decode from that line on.
TEST_F(Deflate, RestartPointsResumeTheDecode) {
    const int32_t pixels = 40, lines = 6000;
    std::mt19937 rng(3);
    Bytes raw;
    for (int32_t y = 0; y < lines; ++y)
        for (int32_t x = 0; x < pixels; ++x) raw.push_back(char((x * y) % 7 == 0 ? rng() & 0xFF : (x + y) & 0xF0));
    const Bytes z = ZlibWithFullFlushes(raw);
    ASSERT_FALSE(z.empty());

    OBJ_Object* store = RSL_AllocRast(pixels, lines, pixels, 1);
    ASSERT_NE(store, nullptr);
    RSL_Rect whole{0, pixels - 1, 0, lines - 1};
    // One block: a restart point names a position in the store's current block.
    RSL_Con* h = RSL_OpenRast(store, &whole, RSL_OPEN_WRITE | RSL_OPEN_WHOLE | RSL_OPEN_UNPACKED);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(RSL_AddBlock(h, 0, int32_t(z.size()), z.data()), 0);
    std::vector<Bytes> out;
    ASSERT_EQ(Decode(z, 777, &out, nullptr, h, pixels, 8), 0);
    EXPECT_EQ(Join(out), raw);
    std::vector<int32_t> at;
    for (RSL_SS* s = RSL_GetRSLCon(h)->slots[0].firstSS; s; s = s->next) at.push_back(s->firstLine);
    EXPECT_EQ(at, (std::vector<int32_t>{2048, 4096}));
    RSL_CloseRast(h);

    for (int32_t line : {2048, 4096}) {
        RSL_Rect from{0, pixels - 1, line, lines - 1};
        RSL_Con* rh = RSL_OpenRast(store, &from, RSL_OPEN_READ);
        ASSERT_NE(rh, nullptr);
        ASSERT_EQ(RSL_GetSSLineCon(rh, 0), line);
        const int32_t offset = RSL_GetSSByteOffset(rh, 0);
        ASSERT_GT(offset, 0);
        ASSERT_EQ(Decode(z.substr(size_t(offset)), 501, &out, nullptr, rh, pixels, 8), 0);
        EXPECT_EQ(Join(out), raw.substr(size_t(line) * pixels)) << line;
        for (size_t i = 0; i + 1 < out.size(); ++i) ASSERT_EQ(out[i].size(), 4096u);
        RSL_CloseRast(rh);
    }
    OBJ_DestroyObjectTrace(store, VX_HERE);
}

// A stream whose lines carry the predictor's filter byte, as a PDF image with a PNG
// predictor stores them: a line is its filter byte and then its bytes, and most filters
// undo against the line above, which a decode resumed part-way has not got. No read resumed
// from a restart point of such a stream may give other lines than the decode from its start.
TEST_F(Deflate, ARestartedPredictedStreamGivesTheImagesLines) {
    const int32_t pixels = 600, lines = 5000;
    std::mt19937 rng(11);
    Bytes image, filtered;
    for (int32_t y = 0; y < lines; ++y)
        for (int32_t x = 0; x < pixels; ++x)
            image.push_back(char(((x / 7 + y / 5) * 9 + (rng() & 7)) & 0xFF));
    // Each line filtered by a filter of its own: none, sub, up, average, Paeth in turn.
    for (int32_t y = 0; y < lines; ++y) {
        const int type = y % 5;
        filtered.push_back(char(type));
        auto at = [&](int32_t yy, int32_t x) -> int {
            return yy < 0 || x < 0 ? 0 : uint8_t(image[size_t(yy) * pixels + size_t(x)]);
        };
        for (int32_t x = 0; x < pixels; ++x) {
            const int a = at(y, x - 1), b = at(y - 1, x), c = at(y - 1, x - 1);
            const int pa = abs(b - c), pb = abs(a - c), pc = abs(a + b - 2 * c);
            const int predicted[] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            filtered.push_back(char(at(y, x) - predicted[type]));
        }
    }
    const Bytes z = ZlibWithFullFlushes(filtered);
    ASSERT_GT(z.size(), 100000u);

    OBJ_Object* store = RSL_AllocRast(pixels, lines, pixels, 1);
    ASSERT_NE(store, nullptr);
    auto decode = [&](const Bytes& in, RSL_Con* h, Bytes* out) {
        Source src;
        for (size_t at = 0; at < in.size(); at += 777) src.groups.push_back({in.substr(at, 777)});
        Sink sink;
        const int32_t r = RunPipe(src, sink, [&](PipeLine* p) {
            return TRL_OpenLZ77toRAW(p, pixels, 8, h) | TRL_OpenFilterLine(p, lines, pixels, 8, 0, 0);
        });
        *out = Join(Flat(sink));
        return r;
    };
    RSL_Rect whole{0, pixels - 1, 0, lines - 1};
    RSL_Con* h = RSL_OpenRast(store, &whole, RSL_OPEN_WRITE | RSL_OPEN_WHOLE | RSL_OPEN_UNPACKED);
    ASSERT_NE(h, nullptr);
    // The store of a predicted Flate image, as the header library describes one.
    RSL_GetRSLCon(h)->dataType = TRL_FLATE;
    RSL_GetRSLCon(h)->deflateMode = 0;
    ASSERT_EQ(RSL_AddBlock(h, 0, int32_t(z.size()), z.data()), 0);
    Bytes out;
    ASSERT_EQ(decode(z, h, &out), 0);
    ASSERT_EQ(out, image);
    RSL_CloseRast(h);

    // Reads from later lines, as a drawing of the lower part asks: the handle says where the
    // decode starts (a restart point's line, or the first line), and its lines are the image's.
    for (int32_t line : {2048, 3000, 4096}) {
        RSL_Rect from{0, pixels - 1, line, lines - 1};
        RSL_Con* rh = RSL_OpenRast(store, &from, RSL_OPEN_READ);
        ASSERT_NE(rh, nullptr);
        const int32_t first = from.firstLine;
        ASSERT_LE(first, line);
        const size_t offset = RSL_GetUsingSSCon(rh, 0) ? size_t(RSL_GetSSByteOffset(rh, 0)) : 0;
        ASSERT_EQ(decode(z.substr(offset), rh, &out), 0);
        const Bytes want = image.substr(size_t(first) * pixels);
        size_t wrong = 0;
        for (size_t y = 0; y * pixels < want.size(); ++y)
            wrong += out.compare(y * pixels, size_t(pixels), want, y * pixels, size_t(pixels)) != 0;
        EXPECT_EQ(wrong, 0u) << "lines wrong of those from line " << first << " (asked " << line << ")";
        EXPECT_EQ(out.size(), want.size()) << line;
        RSL_CloseRast(rh);
    }
    OBJ_DestroyObjectTrace(store, VX_HERE);
}

} // namespace
