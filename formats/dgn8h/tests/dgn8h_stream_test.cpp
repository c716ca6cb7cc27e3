// Deflated streams and element framing: parts missing, short and bounded; Python's levels and
// flushes beside zlib.decompress; a damaged part; headers, range blocks, linkages, the 2D/3D
// test and the active model id.
#include "dgn8h_test_util.h"

#include <zlib.h>

using namespace dgn8test;
using namespace dgn8h;

namespace {

// Builds the JSON for one part whose bytes the generator is to deflate. `options` is pasted in as
// ready JSON members without a leading comma: Plain("ab", "\"number\": 3") gives {"plain": "6162",
// "number": 3}.
std::string Plain(const std::string& bytes, const std::string& options = "") {
    return "{\"plain\": \"" + Hex(bytes) + "\"" + (options.empty() ? "" : ", " + options) + "}";
}

// Bytes run from 'a' to '{' (at most 22 + 4 above 'a'), so none is zero and expected data can't be
// mistaken for Read's zero-filled buffer. Seeds that differ modulo 23 differ at every position.
std::string Pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + seed) % 23 + (i / 97) % 5 + 'a');
    return s;
}

// The compound file open for reading, closed at the end.
struct Open {
    OBJ_Object* h = nullptr;
    // A failed open is only recorded, because a constructor can't return through an ASSERT; the
    // destructor therefore tests `h` before closing.
    explicit Open(const std::string& path) { EXPECT_EQ(FLR_OpenOleStorageFile(path.c_str(), FLR_READ, &h), 0) << path; }
    ~Open() {
        if (h) FLR_Close(h);
    }
};

// Declared after the Open it reads from, so that the stream is destroyed before the file is
// closed. Hold one per stream and don't copy it, since each instance destroys the pointer it
// holds.
struct Owned {
    Stream* s;
    ~Owned() { dgn8h_StreamDestroy(s); }
};

// The string that comes back has n bytes whatever the result, so its length says nothing about
// success; look at *rc before using the contents.
std::string Read(Stream* s, uint64_t n, int32_t* rc) {
    std::string out(n, '\0');
    *rc = dgn8h_StreamRead(s, out.data(), n);
    return out;
}

// A file whose "Dgn^Nm" stream is these parts; its path, or "" when it could not be made.
std::string FileOfParts(const Folder& dir, const char* name, const std::vector<std::string>& parts) {
    Design d;
    d.nm = Parts(parts);
    return Make(dir, name, d);
}

// The bytes deflated by zlib with the first block's type made the reserved one.
std::string Damaged(const std::string& bytes) {
    // compressBound gives the worst-case size, compress2 then sets n to the real one, and the
    // string is cut to it. An empty result means zlib failed, which the callers assert against.
    std::string z(compressBound(bytes.size()), '\0');
    uLongf n = z.size();
    if (compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 6) !=
        Z_OK)
        return {};
    z.resize(n);
    // Bytes 0 and 1 are the zlib header. In byte 2, bit 0 marks the last block and bits 1 and 2
    // hold its type; setting both gives type 3, which inflate rejects before it yields a single
    // byte.
    z[2] = char(z[2] | 0x06);
    return z;
}

} // namespace

TEST(Dgn8Stream, PartsAreReadInNumberOrderAndNeverAcrossOne) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    const std::string a = Pattern(30, 1), c = Pattern(40, 3), four = Pattern(24, 5), tail = Pattern(20, 6);
    struct Case {
        const char* what;
        std::vector<std::string> parts;
        // reads in turn: length, expected bytes ("" = only the result), result
        std::vector<std::tuple<uint64_t, std::string, int32_t>> reads;
        bool rewindThenFirst;
    };
    // In the last case 24 - 20 = 4 bytes are left, so a read of 10 must fail instead of joining
    // them to 6 from the next part. The 16 zeros in the second case are a whole part header with
    // no deflated data behind it.
    const std::vector<Case> cases = {
        {"$1 and $3: part 2 is missing, the stream ends after part 1",
         {Plain(a, "\"number\": 1"), Plain(c, "\"number\": 3")},
         {{30, a, 0}, {1, "", -1}}, true},
        {"a $2 of its header alone is passed over",
         {Plain(a), RawPart(Zeros(16), 2), Plain(c, "\"number\": 3")},
         {{30, a, 0}, {40, c, 0}, {1, "", -1}}, true},
        {"10 bytes with 4 left fail though the next part holds data",
         {Plain(four), Plain(tail)},
         {{20, four.substr(0, 20), 0}, {10, "", -1}}, true},
    };
    for (const Case& k : cases) {
        const std::string file = FileOfParts(dir, "parts.dgn", k.parts);
        ASSERT_FALSE(file.empty());
        Open f(file);
        // The 16 is the length of the header before each part's deflated bytes, the same 16 that
        // raw parts spell out as a size word and 12 zeros.
        Owned s{dgn8h_StreamOpen(f.h, "Dgn^Nm", 16, true)};
        for (const auto& [n, want, result] : k.reads) {
            int32_t rc = 0;
            const std::string got = Read(s.s, n, &rc);
            EXPECT_EQ(rc, result) << k.what << ": a read of " << n;
            // The bytes of a failing read aren't specified, so those entries leave the expected
            // string empty and only the result is compared.
            if (!want.empty()) EXPECT_EQ(got, want) << k.what;
        }
        // Each list of reads ends in a failure, so this also shows that a rewind makes a failed
        // stream readable again.
        if (k.rewindThenFirst) {
            EXPECT_EQ(dgn8h_StreamRewind(s.s), 0);
            int32_t rc = 0;
            const std::string first = k.parts.size() ? Read(s.s, 5, &rc) : "";
            EXPECT_EQ(rc, 0) << k.what;
            // The expected data hangs on the description's first character: only the "10 bytes"
            // case starts with '1' and has `four` as its first part. Rewording a description can
            // change what is compared here.
            EXPECT_EQ(first, (k.what[0] == '1' ? four : a).substr(0, 5)) << k.what << ": rewind starts at part 1";
        }
    }
}

TEST(Dgn8Stream, TotalCountSumsTheSizeWordsOnlyBeforeReading) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    Design d;
    // Each part really holds 10 bytes. The size words are set to other values so that 350 can only
    // come from adding them up, not from inflating, which would give 20.
    d.nm = Parts({Plain(Pattern(10, 1), "\"size\": 100"), Plain(Pattern(10, 2), "\"size\": 250")});
    d.index = Index({Model{0, 0, 0, "Default"}});
    const std::string file = Make(dir, "total.dgn", d);
    ASSERT_FALSE(file.empty());
    Open f(file);
    Owned s{dgn8h_StreamOpen(f.h, "Dgn^Nm", 16, true)};
    EXPECT_EQ(dgn8h_StreamTotalCount(s.s), 350);
    EXPECT_EQ(dgn8h_StreamTotalCount(s.s), 350) << "it rewinds after counting";
    int32_t rc = 0;
    // Four bytes are enough to move the stream off its start, after which the count is refused.
    Read(s.s, 4, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(dgn8h_StreamTotalCount(s.s), -1) << "after reading";
    // Opening a name that isn't there shows up in the later calls, which return -1. The read is
    // given a null buffer for one byte, so it has to fail before it copies anything.
    Owned missing{dgn8h_StreamOpen(f.h, "Nothing", 16, true)};
    EXPECT_EQ(dgn8h_StreamTotalCount(missing.s), -1);
    EXPECT_EQ(dgn8h_StreamRead(missing.s, nullptr, 1), -1) << "a failed open fails every read";

    // A single stream has no parts to count, and ends with its data.
    OBJ_Object* index = nullptr;
    ASSERT_EQ(FLR_OpenOleStorageInStorageFile(f.h, "Dgn^Ix", FLR_READ, &index), 0);
    Owned single{dgn8h_StreamOpen(index, "Dgn~Mix", 0, false)};
    // The storage is closed before the first read, so the stream has to stay readable without the
    // caller's handle.
    FLR_Close(index);
    EXPECT_EQ(dgn8h_StreamTotalCount(single.s), -1);
    // Opened with a header length of 0, the stream hands out its leading 16 bytes as data too. The
    // 14 are the seven characters of "Default" in UTF-16LE; as the next read of one byte fails, 62
    // must be the exact length.
    const std::string whole = Read(single.s, 16 + 32 + 14, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(U32At(reinterpret_cast<const uint8_t*>(whole.data()), 16, 8), 1u) << "the model count";
    Read(single.s, 1, &rc);
    EXPECT_EQ(rc, -1) << "past the end of a single stream";
}

TEST(Dgn8Stream, PythonsLevelsAndFlushesInflateAsZlibDecompressDoes) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    // Level 0 makes zlib store the data uncompressed, 1 is its fastest and 9 its strongest
    // setting, so stored and compressed blocks are both met, each with and without flush points.
    for (int level : {0, 1, 9}) {
        for (const char* flush : {"none", "sync", "full"}) {
            const std::string opts = "\"level\": " + std::to_string(level) + ", \"flush\": \"" + flush + "\"";
            // Parts of more than one chunk either side, so fills meet every boundary.
            const std::vector<std::string> bodies = {Pattern(50000, level), Pattern(16384, 7), Pattern(70001, 9)};
            Design d;
            d.nm = Parts({Plain(bodies[0], opts), Plain(bodies[1], opts), Plain(bodies[2], opts)});
            const std::string file = Make(dir, "levels.dgn", d);
            ASSERT_FALSE(file.empty());
            // The reference comes from the fixture script's own decompression of the same file, so
            // a mistake in our inflating can't hide in both results.
            int prc = -1;
            const std::string want =
                Shell("/usr/bin/python3 '" + Fixture() + "' plain '" + file + "' 'Dgn^Nm'", &prc);
            ASSERT_EQ(prc, 0);
            Open f(file);
            Owned s{dgn8h_StreamOpen(f.h, "Dgn^Nm", 16, true)};
            std::string ours;
            // One read for each body, as a read can't cross from one part into the next. The three
            // together make 50,000 + 16,384 + 70,001 = 136,385 bytes.
            for (const std::string& b : bodies) {
                int32_t rc = 0;
                ours += Read(s.s, b.size(), &rc);
                EXPECT_EQ(rc, 0) << level << " " << flush;
            }
            EXPECT_EQ(ours.size(), want.size());
            // Comparing inside EXPECT_TRUE keeps 136,385 bytes out of the log when the two differ;
            // the size check above gives the first hint.
            EXPECT_TRUE(ours == want) << "level " << level << ", " << flush << " flush";
        }
    }
}

// A kept walk that read to its end is given again after the rewind, byte for byte and failing
// at the read where it failed; a walk that stopped early, or parts that gave more than their
// size words said, are inflated again, with the same bytes.
TEST(Dgn8Stream, AKeptWalkGivesTheSameBytesAfterTheRewind) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    // The lengths are multiples of 1,000 so that the walk's reads end exactly at each part's end;
    // otherwise a walk would fail inside the first part with data still unread.
    const std::string a = Pattern(40000, 1), b = Pattern(30000, 2), big = Pattern(1600000, 3), z = Damaged(b);
    ASSERT_FALSE(z.empty());
    constexpr uint64_t kAll = UINT64_MAX;
    struct Case {
        const char* what;
        std::vector<std::string> parts;
        uint64_t firstWalk;   // bytes the first walk reads at most
        // What `replaying` must be after the first rewind: true when the kept bytes are given
        // again, false when the parts are inflated anew.
        bool replayed;
    };
    // Size words a little low are tolerated: 200 promised against 70,000 bytes is still replayed,
    // while 200 against 1,640,000 is not. So the limit on what is kept lies somewhere between
    // these two, and moving it past either changes a case.
    const std::vector<Case> cases = {
        {"size words that are right", {Plain(a), Plain(b)}, kAll, true},
        {"size words far above the bytes", {Plain(a, "\"size\": 2000000"), Plain(b)}, kAll, true},
        {"size words a little below the bytes", {Plain(a, "\"size\": 100"), Plain(b, "\"size\": 100")}, kAll, true},
        {"size words far below the bytes", {Plain(a, "\"size\": 100"), Plain(big, "\"size\": 100")}, kAll, false},
        {"a damaged second part", {Plain(a), RawPart(Le32(30000) + Zeros(12) + z, 2)}, kAll, true},
        {"a walk that stopped early", {Plain(a), Plain(b)}, 5000, false},
    };
    // Reads of 1,000 bytes (no read crosses a part) until one fails or `most` are read.
    auto walk = [](Stream* s, uint64_t most, int* failedAt) {
        // failedAt is the index of the failing read, or -1 if the walk stopped at `most`. With
        // parts of 40,000 and 30,000 bytes, reads 0 to 69 succeed and read 70 fails. The failing
        // read's bytes are left out.
        std::string all;
        *failedAt = -1;
        for (int k = 0; all.size() < most; ++k) {
            int32_t rc = 0;
            const std::string piece = Read(s, 1000, &rc);
            if (rc != 0) {
                *failedAt = k;
                break;
            }
            all += piece;
        }
        return all;
    };
    for (const Case& k : cases) {
        const std::string file = FileOfParts(dir, "kept.dgn", k.parts);
        ASSERT_FALSE(file.empty());
        Open f(file);
        int wantFail = 0;
        std::string want;
        {   // one stream of a name open at a time
            Owned plain{dgn8h_StreamOpen(f.h, "Dgn^Nm", 16, true)};
            // The reference walk is done on a stream that was never told to keep anything.
            want = walk(plain.s, kAll, &wantFail);
        }
        // Without this, two walks that both failed at once would compare equal and the case would
        // pass having read nothing.
        ASSERT_GE(want.size(), a.size()) << k.what;
        Owned kept{dgn8h_StreamOpen(f.h, "Dgn^Nm", 16, true)};
        // The total has to be taken here, before the first read, because afterwards the count is
        // -1.
        dgn8h_StreamKeep(kept.s, dgn8h_StreamTotalCount(kept.s));
        int failed = 0;
        const std::string first = walk(kept.s, k.firstWalk, &failed);
        // Only a prefix is compared, as the first walk may have stopped early: 5,000 bytes of
        // 70,000 in the last case.
        EXPECT_EQ(first, want.substr(0, first.size())) << k.what;
        EXPECT_EQ(dgn8h_StreamRewind(kept.s), 0);
        EXPECT_EQ(kept.s->replaying, k.replayed) << k.what;
        const std::string again = walk(kept.s, kAll, &failed);
        EXPECT_TRUE(again == want) << k.what << ": " << again.size() << " bytes against " << want.size();
        EXPECT_EQ(failed, wantFail) << k.what << ": the walk after the rewind fails at the same read";
        // The kept bytes serve one replay only, so the third walk goes through the parts again and
        // must still give the same bytes.
        EXPECT_EQ(dgn8h_StreamRewind(kept.s), 0);
        EXPECT_FALSE(kept.s->replaying) << k.what << ": a second rewind inflates again";
        EXPECT_TRUE(walk(kept.s, kAll, &failed) == want) << k.what;
    }
}

TEST(Dgn8Stream, ADamagedPartFailsTheReadThatMeetsIt) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    const std::string first = Pattern(3000, 1), second = Pattern(3000, 2), z = Damaged(second);
    ASSERT_FALSE(z.empty());
    Design d;
    d.nm = Parts({Plain(first), RawPart(Le32(3000) + Zeros(12) + z, 2)});
    // The intact form of the same data goes into a model's stream, to show that a failure in one
    // stream leaves the others of the file readable.
    d.models = {{0, {Parts({Plain(second)}), ""}}};
    const std::string file = Make(dir, "flip.dgn", d);
    ASSERT_FALSE(file.empty());
    Open f(file);
    Owned s{dgn8h_StreamOpen(f.h, "Dgn^Nm", 16, true)};
    int32_t rc = 0;
    EXPECT_EQ(Read(s.s, first.size(), &rc), first);
    EXPECT_EQ(rc, 0);
    // 100 bytes of a promised 3,000 are enough to fail, because the damage sits in the first
    // block's header, ahead of all data.
    Read(s.s, 100, &rc);
    EXPECT_EQ(rc, -1) << "the damaged part";
    OBJ_Object* model = ModelStorage(f.h, 0);
    ASSERT_TRUE(model);
    Owned g{dgn8h_StreamOpen(model, "Dgn^G", 16, true)};
    FLR_Close(model);
    EXPECT_EQ(Read(g.s, second.size(), &rc), second) << "another stream of the file is whole";
    EXPECT_EQ(rc, 0);
}

TEST(Dgn8Frame, HeadersRangeBlocksAndDamagedLengths) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    Design d;
    // These two elements override a single length word each, one below the fixed header and one
    // below attrWords. They sit in separate streams because a rejected header ends the walk
    // through its stream.
    El damaged{7, Zeros(8)};
    damaged.extra = "\"attrWords\": 10";
    El wraps{7, Zeros(8), Zeros(4)};
    wraps.extra = "\"totalWords\": 3";
    // No range is given, so the first 72 data bytes (nine 8-byte values) serve as the range block
    // of a type 3: 72 bytes leave 0, 80 leave 8. Type 5 has no range block and keeps all 72.
    d.nm = Parts({Part({El{3, Zeros(72)}, El{5, Zeros(72), "", {}, 1}, El{3, Zeros(80), Zeros(6)}, damaged,
                         El{3, Zeros(8)}})});
    d.models = {{0, {Parts({Part({wraps, El{3, Zeros(8)}})}), ""}}};
    const std::string file = Make(dir, "frame.dgn", d);
    ASSERT_FALSE(file.empty());
    Open f(file);
    Owned s{dgn8h_StreamOpen(f.h, "Dgn^Nm", 16, true)};
    struct Want {
        int type;
        bool range;
        uint64_t data, links;
    };
    for (const Want& w : {Want{3, true, 0, 0}, Want{5, false, 72, 0}, Want{3, true, 8, 6}}) {
        Element e;
        ASSERT_EQ(dgn8h_ReadElementHeader(s.s, &e), 0);
        EXPECT_EQ(e.header.type, w.type);
        EXPECT_EQ(e.hasRange, w.range) << w.type;
        EXPECT_EQ(e.dataLength, w.data) << w.type;
        EXPECT_EQ(e.linkageLength, w.links) << w.type;
        // The skip must land exactly on the next header. A wrong Length() shows up in the next
        // pass as a bad type or a failed read.
        ASSERT_EQ(dgn8h_StreamSkip(s.s, e.Length()), 0);
    }
    Element e;
    EXPECT_EQ(dgn8h_ReadElementHeader(s.s, &e), -1) << "attrWords below the header's 16 words";
    OBJ_Object* model = ModelStorage(f.h, 0);
    ASSERT_TRUE(model);
    Owned g{dgn8h_StreamOpen(model, "Dgn^G", 16, true)};
    FLR_Close(model);
    EXPECT_EQ(dgn8h_ReadElementHeader(g.s, &e), -1) << "totalWords below attrWords";
    // All 256 values are tried, so a type added to or dropped from IsRangeType fails here; 5, 9,
    // 20, 25 and 26 are among those that carry no range block.
    for (int t = 0; t < 256; ++t) {
        const bool listed = (t >= 1 && t <= 4) || (t >= 6 && t <= 8) || (t >= 10 && t <= 19) || (t >= 21 && t <= 24) ||
                            t == 27 || (t >= 33 && t <= 37) || t == 87 || t == 88 || (t >= 101 && t <= 103) ||
                            t == 105;
        EXPECT_EQ(IsRangeType(uint32_t(t)), listed) << t;
    }
}

TEST(Dgn8Frame, LinkagesEndAtTheFirstShortOrTruncatedOne) {
    const int32_t before = Blocks();
    // Braces pick the character list, so {3, 0} is two bytes. The word count leaves out its own
    // two bytes: the id's 2 and the 4 of "abcd" make 6, or 3 words, in a linkage of 8 bytes.
    const std::string one = StringLink("level"), two = std::string{3, 0} + Le16(7) + "abcd";
    struct Case {
        std::string bytes;
        std::vector<uint16_t> ids;
    };
    // A count of 1 covers the id alone and ends the list, as a count of 0 does. In the third case
    // 3 words promise 8 bytes but only 5 are there, so the linkage before it is kept and this one
    // dropped.
    for (const Case& k : std::vector<Case>{{std::string{1, 0, 0, 0}, {}},
                                          {one + two, {DGN8H_STRING_LINKAGE, 7}},
                                          {one + two.substr(0, 5), {DGN8H_STRING_LINKAGE}},
                                          {one + std::string{1, 0, 9, 9, 9, 9}, {DGN8H_STRING_LINKAGE}},
                                          {Zeros(4), {}}}) {
        DGN8H_Linkage* l = dgn8h_ParseLinkages(reinterpret_cast<const uint8_t*>(k.bytes.data()), k.bytes.size());
        std::vector<uint16_t> ids;
        for (DGN8H_Linkage* n = l; n; n = n->next) ids.push_back(n->linkageId);
        EXPECT_EQ(ids, k.ids) << Hex(k.bytes);
        // Wherever the expected list isn't empty its first entry is the string linkage, whose text
        // must come back without the padding byte.
        if (l) {
            const uint8_t* text;
            uint32_t n = 0;
            ASSERT_TRUE(StringLinkage(l, &text, &n));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), n), "level");
        }
        dgn8h_ReleaseLinkages(&l);
        EXPECT_EQ(l, nullptr);
    }
    EXPECT_EQ(Blocks(), before);
}

TEST(Dgn8Frame, TheTwoDThreeDTestDecidesByTheFirstTellingElement) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    // The point count goes into the first four bytes; the dimension has to be worked out from the
    // count and the length together.
    auto points = [](uint32_t count, size_t bytes) { return At(Zeros(bytes), 0, Le32(count)); };
    struct Case {
        const char* what;
        std::vector<El> elements;
        int32_t is3D;
    };
    // Three points take 8 + 3 * 16 = 56 bytes in 2D and 8 + 3 * 24 = 80 in 3D; a line is 32 or 48
    // bytes for four or six doubles. Unset() supplies the range block separately, so these sizes
    // are the data alone. Type 25 has no such block and gets none.
    const std::vector<Case> cases = {
        {"a line of 32 data bytes", {El{3, Zeros(32), "", Unset()}}, 0},
        {"a line of 48", {El{3, Zeros(48), "", Unset()}}, 1},
        {"texts and 2D cells only", {Text2D("a", 0, 0), El{2, Zeros(88), "", Unset()}}, 0},
        {"a text, then a 3D line", {Text2D("a", 0, 0), El{3, Zeros(48), "", Unset()}}, 1},
        {"3 points in 56 bytes", {El{4, points(3, 56), "", Unset()}}, 0},
        {"3 points in 80 bytes", {El{4, points(3, 80), "", Unset()}}, 1},
        {"an ellipse of 40", {El{15, Zeros(40), "", Unset()}}, 0},
        {"an ellipse of 72", {El{15, Zeros(72), "", Unset()}}, 1},
        {"an arc of 88", {El{16, Zeros(88), "", Unset()}}, 1},
        {"a cone", {El{23, Zeros(8), "", Unset()}}, 1},
        {"a type 25", {El{25, Zeros(8)}}, 1},
    };
    // All cases share one file, each as a model of its own with id i + 1, which leaves 99 free for
    // the lookup that must fail.
    Design d;
    for (size_t i = 0; i < cases.size(); ++i)
        d.models.push_back({uint32_t(i + 1), {Parts({Part(cases[i].elements)}), ""}});
    const std::string file = Make(dir, "dims.dgn", d);
    ASSERT_FALSE(file.empty());
    Open f(file);
    for (size_t i = 0; i < cases.size(); ++i) {
        // Starts at -1, which is neither answer, so the call must really write its result; on
        // failure it still writes 0.
        int32_t is3D = -1;
        EXPECT_EQ(dgn8h_Is3DModel(f.h, uint32_t(i + 1), &is3D), 0) << cases[i].what;
        EXPECT_EQ(is3D, cases[i].is3D) << cases[i].what;
    }
    int32_t is3D = -1;
    EXPECT_EQ(dgn8h_Is3DModel(f.h, 99, &is3D), -1) << "no model storage";
    EXPECT_EQ(is3D, 0);
}

TEST(Dgn8Frame, TheActiveModelIsTheDesignHeadersByte560) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    struct Case {
        const char* what;
        std::vector<El> elements;
        int32_t id;
    };
    // The limit counts data and linkages together: 63,996 + 6 = 64,002 is passed over, 63,994 + 6
    // = 64,000 is read. Byte 560 is 7 in both, so the result tells which happened.
    El big{9, At(Zeros(63996), 560, "\x07"), Zeros(6)};   // 64,002 bytes: past the buffer
    El exact{9, At(Zeros(63994), 560, "\x07"), Zeros(6)};   // 64,000: read
    for (const Case& k : {Case{"a design header", {El{3, Zeros(8)}, DesignHeader(5)}, 5},
                          Case{"one of 64,002 bytes is passed over", {big}, 0},
                          Case{"one of 64,000 is read", {exact}, 7},
                          Case{"none", {El{3, Zeros(8)}}, 0}}) {
        Design d;
        d.nm = Parts({Part(k.elements)});
        const std::string file = Make(dir, "active.dgn", d);
        ASSERT_FALSE(file.empty());
        Open f(file);
        // A new reader for each case, since the id is also stored in it and a value left from the
        // case before could hide a miss.
        Reader* r = CreateReader();
        ASSERT_TRUE(r);
        EXPECT_EQ(dgn8h_ActiveModelId(r, f.h), k.id) << k.what;
        EXPECT_EQ(r->activeModelId, k.id);
        DestroyReader(r);
    }
}
