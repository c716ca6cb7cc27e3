// The decoding and encoding filters: edge cases, round trips, and the data of real encoders
// and decoders (Ghostscript, python3, libtiff, libjpeg's tools).
#include <sys/stat.h>

#include <cctype>
#include <cmath>

#include "os/folders.h"
#include "psi_filter_util.h"
#include "psi_ops_util.h"

using namespace psi_filters;

namespace {
PsStream* hexDec(PsStream* s) { return PS_OpenASCIIHexFilter(s, 1); }
PsStream* hexEnc(PsStream* s) { return PS_OpenASCIIHexFilter(s, 2); }
PsStream* a85Dec(PsStream* s) { return PS_OpenASCII85Filter(s, 1); }
PsStream* a85Enc(PsStream* s) { return PS_OpenASCII85Filter(s, 2); }
PsStream* lzwDec(PsStream* s) { return PS_OpenLZWFilter(s, 1); }
PsStream* lzwEnc(PsStream* s) { return PS_OpenLZWFilter(s, 2); }
PsStream* rlDec(PsStream* s) { return PS_OpenRunLengthFilter(s, 0, 1); }
PsStream* rlEnc(PsStream* s) { return PS_OpenRunLengthFilter(s, 0, 2); }
PsStream* flateDec(PsStream* s) { return PS_OpenFlateFilter(s, 1, 0); }
PsStream* eexecDec(PsStream* s) { return PS_OpenEexecFilter(s); }

// eexec encryption as Type 1 fonts use it, for test data.
std::string eexecEncrypt(const std::string& plain) {
    uint16_t r = 55665;
    std::string out;
    for (unsigned char p : plain) {
        const auto c = static_cast<unsigned char>(p ^ (r >> 8));
        r = static_cast<uint16_t>((uint32_t(c) + r) * 52845u + 22719u);
        out.push_back(char(c));
    }
    return out;
}
std::string eexecDecrypt(const std::string& cipher) {
    uint16_t r = 55665;
    std::string out;
    for (unsigned char c : cipher) {
        out.push_back(char(c ^ (r >> 8)));
        r = static_cast<uint16_t>((uint32_t(c) + r) * 52845u + 22719u);
    }
    return out;
}
std::string toHex(const std::string& s) {
    static const char d[] = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
        h.push_back(d[c >> 4]);
        h.push_back(d[c & 15]);
    }
    return h;
}
}  // namespace

class PsiFilterTest : public PsiOpsTest {
protected:
    void SetUp() override {
        PsiOpsTest::SetUp();
        dir = tempDir();
        ASSERT_FALSE(dir.empty()) << "no folder for the test's files";
    }
    void TearDown() override {
        removeTempDir(dir);
        PsiOpsTest::TearDown();
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // Ghostscript runs the program over in.bin and writes its %stdout to out.bin.
    std::string gs(const std::string& data, const std::string& program) {
        writeFile(path("in.bin"), data);
        const std::string cmd = "gs -q -dSAFER -dNODISPLAY -dBATCH -dNOPAUSE --permit-file-read='" + path("in.bin") +
                                "' -c \"/in (" + path("in.bin") + ") (r) file def " + program + " quit\" > '" +
                                path("out.bin") + "' 2>/dev/null";
        if (sh(cmd) != 0) return "<gs failed>";
        return readFile(path("out.bin"));
    }
    std::string dir;
};

TEST_F(PsiFilterTest, EdgeCasesOfTheSimpleFilters) {
    struct Case {
        const char* what;
        std::string input;
        std::function<PsStream*(PsStream*)> open;
        std::string expected;
        bool encode;
    };
    const std::string key = eexecEncrypt(std::string("abcd") + "plain text");
    const std::vector<Case> cases = {
        {"hex pairs, odd digit completed", "4 1 6 >", hexDec, std::string("\x41\x60", 2), false},
        {"hex skips others", "4g1\n\t6x>41", hexDec, std::string("\x41\x60", 2), false},
        {"hex source end", "414", hexDec, std::string("\x41\x40", 2), false},
        {"a85 z", "z~>", a85Dec, std::string(4, '\0'), false},
        {"a85 partial group", "87cURD]i,\"Ebo80~>", a85Dec, "Hello World!", false},
        {"a85 z inside a group keeps going", "9jqo^z~>", a85Dec, std::string("Man ") + std::string(4, '\0'), false},
        {"run length", "\x02" "abc\xfe" "d\x80", rlDec, "abcddd", false},
        {"run length end inside a run", "\x04" "ab", rlDec, "ab\xff\xff\xff", false},
        {"run length encode repeat", "aaa", rlEnc, "\xfe" "a\x80", true},
        {"run length encode literal then repeat", "abccc", rlEnc, std::string("\x01" "ab\xfe" "c\x80"), true},
        {"run length 254 a 128", "\xfe" "a\x80", rlDec, "aaa", false},
        {"subfile %%EOF count 0", "data%%EOF rest", [](PsStream* s) {
             return PS_OpenSubFileFilter(s, 0, reinterpret_cast<const unsigned char*>("%%EOF"), 5, 1);
         }, "data", false},
        {"subfile %%EOF count 1", "a%%EOF\nb%%EOF\nc", [](PsStream* s) {
             return PS_OpenSubFileFilter(s, 1, reinterpret_cast<const unsigned char*>("%%EOF"), 5, 1);
         }, "a%%EOF", false},  // as Ghostscript: the line end after it is not the sub-file's
        {"subfile overlapping start", "x%%%EOFy", [](PsStream* s) {
             return PS_OpenSubFileFilter(s, 0, reinterpret_cast<const unsigned char*>("%%EOF"), 5, 1);
         }, "x%", false},
        {"subfile empty string count 5", "0123456789", [](PsStream* s) {
             return PS_OpenSubFileFilter(s, 5, nullptr, 0, 1);
         }, "01234", false},
        {"null encoder", "anything", [](PsStream* s) { return PS_OpenSubFileFilter(s, 0, nullptr, 0, 2); }, "", true},
        {"eexec hex, eight zeros end", "  " + toHex(key) + "\n00000000" + "0000 cleartomark", eexecDec,
         "plain text", false},
        {"eexec binary, seven zeros are data", key + "0000000\n", eexecDec,
         eexecDecrypt(key + "0000000\n").substr(4), false},
        {"eexec binary, zeros across sixteen bytes, eight end", key + "0000000x0000000y00000000 cleartomark",
         eexecDec, eexecDecrypt(key + "0000000x0000000y").substr(4), false},
        {"eexec binary, a long body", eexecEncrypt("abcd" + std::string(300, 'q')) + "00000000", eexecDec,
         std::string(300, 'q'), false},
        {"hex encode", "\x01\xab", hexEnc, "01AB>", true},
        {"a85 encode partial and zeros", std::string("\0\0\0\0Man", 7), a85Enc, "z9jqo~>", true},
    };
    for (const Case& c : cases) {
        const std::string got = c.encode ? encode(c.input, c.open) : decode(c.input, c.open);
        EXPECT_EQ(toHex(got), toHex(c.expected)) << c.what;
    }
}

TEST_F(PsiFilterTest, Ascii85LeavesItsSourceAfterTheEndMarker) {
    const std::string data = "87cURD]i,\"Ebo80~>after";
    PsStream* in = PS_OpenStringStream(data.data(), int32_t(data.size()));
    PsStream* f = a85Dec(in);
    unsigned char buf[12];
    ASSERT_EQ(f->read(f, buf, 12), 12);
    EXPECT_EQ(in->getc(in), 'a');
    PS_ReleaseStream(f);
    PS_ReleaseStream(in);
}

TEST_F(PsiFilterTest, BinaryEexecLeavesItsSourceAfterTheEightZeros) {
    const std::string data = eexecEncrypt("abcdplain") + "000000000000rest";
    PsStream* in = PS_OpenStringStream(data.data(), int32_t(data.size()));
    PsStream* f = eexecDec(in);
    ASSERT_NE(f, nullptr);
    unsigned char buf[16];
    EXPECT_EQ(f->read(f, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "plain");
    EXPECT_EQ(in->getc(in), '0');   // four of the twelve zeros are left
    PS_ReleaseStream(f);
    PS_ReleaseStream(in);
}

// Hexadecimal eexec takes a line of its source at a time at most, so the cleartext after the
// data (read once the program closes the file) is not read ahead into; its bytes, in reads
// of every size, are those of the whole program, ended by eight zeros or by a character that
// is no digit, which is left to the program. The same through a decoding filter (as a
// compressed EPS gives it), which cannot give a byte back.
TEST_F(PsiFilterTest, HexEexecReadsItsSourceNoFurtherThanTheLineItDelivers) {
    std::string program;
    for (int i = 0; i < 40; ++i) program += "/glyph" + std::to_string(i) + " 0 0 moveto ";
    const std::string hex = toHex(eexecEncrypt("abcd" + program));
    std::string lines;
    for (size_t at = 0; at < hex.size(); at += 64) lines += hex.substr(at, 64) + (at % 128 ? "\r\n" : " \n");
    const size_t firstLine = 66;
    for (const std::string& after : {std::string(64, '0') + "\ncleartomark\n", std::string("mark rest\n")}) {
        const std::string text = lines + after, packed = encode(text, a85Enc);
        for (bool filtered : {false, true})
            for (int32_t piece : {1, 5, 64, 1000}) {
                const std::string& bytes = filtered ? packed : text;
                PsStream* in = PS_OpenStringStream(bytes.data(), int32_t(bytes.size()));
                PsStream* source = filtered ? a85Dec(in) : in;
                PsStream* f = eexecDec(source);
                ASSERT_NE(f, nullptr);
                const std::string what = "piece " + std::to_string(piece) + (filtered ? " through ASCII85" : "");
                unsigned char first = 0;
                ASSERT_EQ(f->read(f, &first, 1), 1);
                EXPECT_EQ(char(first), program[0]);
                if (!filtered) EXPECT_LE(in->tell(in), int64_t(firstLine)) << what;
                std::string got(1, char(first));
                unsigned char buf[1000];
                for (int32_t n; (n = f->read(f, buf, piece)) > 0;) got.append(reinterpret_cast<char*>(buf), size_t(n));
                EXPECT_EQ(got, program) << what;
                if (after[0] == 'm') EXPECT_EQ(source->getc(source), 'm') << what;
                PS_ReleaseStream(f);
                if (filtered) PS_ReleaseStream(source);
                PS_ReleaseStream(in);
            }
    }
}

namespace {
// A string's own read behind another function: eexec then takes its bytes one at a time.
int32_t (*g_stringRead)(PsStream*, unsigned char*, int32_t) = nullptr;
int32_t wrappedRead(PsStream* s, unsigned char* b, int32_t n) { return g_stringRead(s, b, n); }
}  // namespace

// Binary eexec over a program in memory decrypts what it decrypts from a source read byte by
// byte, and leaves the source at the same place after every read: zero runs of every length
// up to nine, across the sixteen-byte fills and at the end, read in pieces of several sizes.
TEST_F(PsiFilterTest, BinaryEexecInMemoryTakesWhatAByteAtATimeSourceTakes) {
    std::vector<std::string> bodies;
    for (int run = 1; run <= 9; ++run)
        for (int at : {0, 9, 12, 15, 16, 17, 30}) {
            std::string b = eexecEncrypt("abcd" + std::string(size_t(at), 'p'));
            b += std::string(size_t(run), '0') + eexecEncrypt("tail text of the program");
            bodies.push_back(b);
            bodies.push_back(b + "00000000" + "rest");
            bodies.push_back(eexecEncrypt("abcd" + std::string(size_t(at), 'q')) + std::string(size_t(run), '0'));
        }
    for (const std::string& body : bodies)
        for (int32_t piece : {1, 7, 16, 100}) {
            PsStream* memory = PS_OpenStringStream(body.data(), int32_t(body.size()));
            PsStream* bytewise = PS_OpenStringStream(body.data(), int32_t(body.size()));
            g_stringRead = bytewise->read;
            bytewise->read = wrappedRead;
            PsStream* fast = eexecDec(memory);
            PsStream* slow = eexecDec(bytewise);
            ASSERT_TRUE(fast && slow);
            for (int round = 0; round < 20; ++round) {
                unsigned char a[100], b[100];
                const int32_t na = fast->read(fast, a, piece), nb = slow->read(slow, b, piece);
                ASSERT_EQ(na, nb) << toHex(body) << " piece " << piece;
                EXPECT_EQ(std::string(reinterpret_cast<char*>(a), size_t(na)), std::string(reinterpret_cast<char*>(b), size_t(nb)));
                EXPECT_EQ(memory->tell(memory), bytewise->tell(bytewise)) << toHex(body) << " piece " << piece;
                if (na == 0) break;
            }
            PS_ReleaseStream(fast);
            PS_ReleaseStream(slow);
            PS_ReleaseStream(memory);
            PS_ReleaseStream(bytewise);
        }
}

// What a look-ahead deciphered is handed to the reads that follow, and only while it is what
// they would decipher: the source's bytes changed after the look, or the same bytes read by
// another filter (another key), are deciphered afresh.
TEST_F(PsiFilterTest, BinaryEexecReadsAfterALookAheadDeliverTheirOwnBytes) {
    std::string program, longer;
    for (int i = 0; i < 60; ++i) program += "dup " + std::to_string(i) + " 12 RD 0123456789ab NP\n";
    // A program longer than the look-ahead keeps, looked at a piece at a time.
    while (longer.size() < 700000) longer += program;
    enum Change { kNone, kBytes, kOtherFilter, kLonger };
    for (const Change change : {kNone, kBytes, kOtherFilter, kLonger})
        for (int32_t piece : {1, 16, 333}) {
            if (change == kLonger && piece != 333) continue;
            const std::string& text = change == kLonger ? longer : program;
            std::string bytes = eexecEncrypt("abcd" + text) + "00000000 rest";
            PsStream* in = PS_OpenStringStream(bytes.data(), int32_t(bytes.size()));
            PsStream* f = eexecDec(in);
            ASSERT_NE(f, nullptr);
            PsEexecView view{};
            ASSERT_EQ(PS_EexecView(f, &view), 1);
            // The queue (what was read already), then the source deciphered.
            std::string seen(reinterpret_cast<const char*>(view.queue), size_t(view.queued));
            std::vector<unsigned char> ahead(5000);
            for (int64_t n; (n = PS_EexecViewDecrypt(&view, ahead.data(), int64_t(ahead.size()))) > 0;)
                seen.append(reinterpret_cast<const char*>(ahead.data()), size_t(n));
            EXPECT_EQ(seen, text);
            std::string want = text;
            PsStream* reader = f;
            PsStream* other = nullptr;
            if (change == kBytes) {
                for (size_t at = 40; at < program.size(); at += 97) bytes[at] = char(bytes[at] ^ 0x55);
                want = eexecDecrypt(bytes.substr(0, program.size() + 4)).substr(4);
            } else if (change == kOtherFilter) {
                // A filter over the bytes from a later one on (neither blank nor hexadecimal, so
                // that it starts there as binary data) takes them with keys of its own.
                size_t from = 5;
                while (std::isspace(static_cast<unsigned char>(bytes[from])) || std::isxdigit(static_cast<unsigned char>(bytes[from])))
                    ++from;
                other = PS_OpenStringStream(bytes.data() + from, int32_t(bytes.size() - from));
                reader = eexecDec(other);
                ASSERT_NE(reader, nullptr);
                want = eexecDecrypt(bytes.substr(from, program.size() + 4 - from)).substr(4);
            }
            std::string got;
            unsigned char buf[400];
            for (int32_t n; (n = reader->read(reader, buf, piece)) > 0;) got.append(reinterpret_cast<char*>(buf), size_t(n));
            EXPECT_EQ(got, want) << "change " << int(change) << " piece " << piece;
            if (reader != f) PS_ReleaseStream(reader);
            if (other) PS_ReleaseStream(other);
            PS_ReleaseStream(f);
            PS_ReleaseStream(in);
        }
}

namespace {
// A string's own getc behind another function: its bytes are then read one at a time.
int (*g_eexecSourceGetc)(PsStream*) = nullptr;
int eexecSourceGetc(PsStream* s) { return g_eexecSourceGetc(s); }
}  // namespace

// Hexadecimal eexec over page ranges read a block at a time decrypts what it decrypts from a
// source read byte by byte, and leaves the source at the same place after every read: lines
// of pairs ending in '0' or not, blanks between the digits of a pair, runs of zeros short of
// eight, both cases of digits, across the blocks and the ranges, ended by eight zeros.
TEST_F(PsiFilterTest, HexEexecOverPageRangesTakesWhatAByteAtATimeSourceTakes) {
    const std::string digits = "0123456789abcdefABCDEF0000";
    const std::string random = randomBytes(7000, 11, int(digits.size()));
    std::string text = "\n";
    for (size_t i = 0; i < random.size(); ++i) {
        text += digits[uint8_t(random[i])];
        if (i % 211 == 17) text += "1" + std::string(7, '0') + "2";
        if (i % 97 == 5) text += i % 2 ? " " : "\t";
        if (i % 64 == 63) text += i % 128 == 127 ? "\r\n" : "\n";
    }
    text += "\n" + std::string(64, '0') + "\ncleartomark\n";
    const int64_t size = int64_t(text.size()), offsets[3] = {0, 5000, 9001},
                  lengths[3] = {5000, 4001, size - 9001};
    for (int32_t piece : {1, 7, 100, 1000}) {
        PsStream* bytewise = PS_OpenStringStream(text.data(), int32_t(size));
        g_eexecSourceGetc = bytewise->getc;
        bytewise->getc = eexecSourceGetc;
        PsStream* whole = PS_OpenStringStream(text.data(), int32_t(size));
        PsStream* ranges = PS_OpenOwnSegmentedStream(whole, 3, offsets, lengths);
        ASSERT_TRUE(ranges);
        PsStream* slow = eexecDec(bytewise);
        PsStream* fast = eexecDec(ranges);
        ASSERT_TRUE(slow && fast);
        int64_t total = 0;
        for (int32_t na = 1; na > 0;) {
            unsigned char a[1000], b[1000];
            na = fast->read(fast, a, piece);
            const int32_t nb = slow->read(slow, b, piece);
            ASSERT_EQ(na, nb) << "piece " << piece << " at " << total;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(a), size_t(na)), std::string(reinterpret_cast<char*>(b), size_t(nb)));
            // The ranges follow each other, so the place in the text is the place in the source.
            ASSERT_EQ(ranges->tell(ranges), bytewise->tell(bytewise)) << "piece " << piece << " at " << total;
            total += na;
        }
        EXPECT_GT(total, 3000) << "piece " << piece;
        std::string left, want;
        for (int c; (c = ranges->getc(ranges)) >= 0;) left += char(c);
        for (int c; (c = bytewise->getc(bytewise)) >= 0;) want += char(c);
        EXPECT_EQ(left, want) << "piece " << piece;
        EXPECT_NE(left.find("cleartomark"), std::string::npos);
        PS_ReleaseStream(fast);
        PS_ReleaseStream(slow);
        PS_ReleaseStream(ranges);
        PS_ReleaseStream(whole);
        PS_ReleaseStream(bytewise);
    }
}

TEST_F(PsiFilterTest, LineLengthsOfTheAsciiEncoders) {
    const std::string data = randomBytes(1000, 3);
    for (const auto& [open, limit] : std::vector<std::pair<PsStream* (*)(PsStream*), size_t>>{{hexEnc, 78}, {a85Enc, 74}}) {
        std::istringstream lines(encode(data, open));
        std::string line;
        while (std::getline(lines, line)) EXPECT_LE(line.size(), limit);
    }
}

TEST_F(PsiFilterTest, EncodersRoundTripThroughTheirDecoders) {
    struct Pair {
        const char* name;
        PsStream* (*enc)(PsStream*);
        PsStream* (*dec)(PsStream*);
    };
    const Pair pairs[] = {{"hex", hexEnc, hexDec}, {"a85", a85Enc, a85Dec}, {"rl", rlEnc, rlDec}, {"lzw", lzwEnc, lzwDec}};
    const std::vector<std::string> inputs = {"", "a", std::string(5000, 'q'), randomBytes(70000, 1),
                                             textLike(300000, 2), randomBytes(9000, 4, 3)};
    for (const Pair& p : pairs)
        for (const std::string& in : inputs)
            EXPECT_TRUE(decode(encode(in, p.enc), p.dec) == in) << p.name << " " << in.size();
    // Record sizes: no run crosses a record.
    const std::string rows = std::string(10, 'a') + std::string(10, 'a');
    const std::string enc = encode(rows, [](PsStream* s) { return PS_OpenRunLengthFilter(s, 10, 2); });
    EXPECT_EQ(toHex(enc), toHex(std::string("\xf7" "a\xf7" "a\x80")));
}

TEST_F(PsiFilterTest, LzwCodeWidthsAndTheTableEnd) {
    // Data without a clear code decodes; widths step up after codes 510, 1022 and 2046.
    const std::string data = randomBytes(20000, 7, 4);
    std::string coded = encode(data, lzwEnc);
    ASSERT_GE(coded.size(), 2u);
    // Dropping the leading clear code (9 bits) shifts everything: re-pack without it.
    std::string shifted;
    uint32_t acc = 0;
    int n = 0;
    size_t bit = 9;
    for (; bit < coded.size() * 8; ++bit) {
        acc = acc << 1 | ((uint8_t(coded[bit / 8]) >> (7 - bit % 8)) & 1);
        if (++n == 8) {
            shifted.push_back(char(acc));
            acc = 0;
            n = 0;
        }
    }
    if (n) shifted.push_back(char(acc << (8 - n)));
    EXPECT_TRUE(decode(shifted, lzwDec) == data);
    // A code past the next free one ends the data: 9-bit codes 'A' then 300.
    const std::string bad = {char(0x20), char(0xCB), char(0x00)};
    EXPECT_EQ(decode(bad, lzwDec), "A");
}

TEST_F(PsiFilterTest, LzwFilterEndsDamagedDataWhereTheCoderDoes) {
    // The filter hands its source to the coder in blocks; one byte at a time the coder must
    // give the same bytes and stop at the same code, however the codes are damaged.
    std::mt19937 g(9);
    auto append = [](void* d, const unsigned char* b, int32_t n) {
        static_cast<std::string*>(d)->append(reinterpret_cast<const char*>(b), size_t(n));
    };
    for (uint32_t t = 0; t < 24; ++t) {
        std::string coded = encode(randomBytes(3000 + 700 * t, t, 2 + int(t % 5) * 50), lzwEnc);
        for (uint32_t k = 0; k < t % 4; ++k) coded[g() % coded.size()] ^= char(1 << (g() % 8));
        std::string one;
        PsLzwCoder* c = PS_LzwNewDecoder(append, &one, malloc, free, 12, 256, 257);
        ASSERT_NE(c, nullptr);
        for (char b : coded)
            if (PS_LzwDecodeByte(c, uint8_t(b))) break;
        PS_LzwFree(c);
        EXPECT_TRUE(decode(coded, lzwDec) == one) << t;
    }
}

TEST_F(PsiFilterTest, LzwDecodesAStringInPlaceAsItReadsOtherSources) {
    // A string source is decoded where it lies; any other is read in blocks. Either way the
    // same bytes come out and the same source bytes are left after the end, in PostScript
    // and in PDF mode, for whole, damaged and cut data followed by more bytes.
    std::mt19937 g(21);
    for (int32_t mode : {0, 2}) {
        g_ps->mode = mode;
        for (uint32_t t = 0; t < 16; ++t) {
            std::string coded = encode(randomBytes(2000 + 900 * t, t, 2 + int(t % 4) * 60), lzwEnc);
            if (t % 3 == 1) coded[g() % coded.size()] ^= char(1 << (g() % 8));
            if (t % 3 == 2) coded.resize(coded.size() * 2 / 3);
            const std::string data = coded + std::string(40 + t, 'x');
            const int64_t offset = 0, length = int64_t(data.size());
            std::string out[2];
            int64_t left[2];
            for (int side = 0; side < 2; ++side) {
                PsStream* str = PS_OpenStringStream(data.data(), int32_t(data.size()));
                PsStream* in = side ? PS_OpenSegmentedStream(str, 1, &offset, &length) : str;
                PsStream* f = lzwDec(in);
                ASSERT_NE(f, nullptr);
                // Reads of odd sizes: each refill stops where the other side's does.
                unsigned char buf[777];
                for (int32_t n; (n = f->read(f, buf, int32_t(1 + g() % sizeof buf))) > 0;)
                    out[side].append(reinterpret_cast<char*>(buf), size_t(n));
                left[side] = int64_t(data.size()) - in->tell(in);
                PS_ReleaseStream(f);
                if (side) PS_ReleaseStream(in);
                PS_ReleaseStream(str);
            }
            EXPECT_TRUE(out[0] == out[1]) << mode << " " << t;
            EXPECT_EQ(left[0], left[1]) << mode << " " << t;
        }
    }
    g_ps->mode = 0;
}

TEST_F(PsiFilterTest, GhostscriptEncodingsDecodeEqual) {
    if (!have("gs")) GTEST_SKIP() << "no gs";
    const std::string data = textLike(200000, 11);
    const std::string copy = "/out (%stdout) (w) file /F filter def { in 65536 string readstring exch out exch "
                             "writestring not {exit} if } loop out closefile";
    auto with = [&](const std::string& f) {
        std::string p = copy;
        return p.replace(p.find("/F filter"), 9, f + " filter");
    };
    EXPECT_TRUE(decode(gs(data, with("/ASCIIHexEncode")), hexDec) == data);
    EXPECT_TRUE(decode(gs(data, with("/ASCII85Encode")), a85Dec) == data);
    EXPECT_TRUE(decode(gs(data, with("/LZWEncode")), lzwDec) == data);
    EXPECT_TRUE(decode(gs(data, with("0 /RunLengthEncode")), rlDec) == data);
    os::folders::SetEngine(VX_ENGINE_DIR);
    if (access(VX_ENGINE_DIR "/VX2_mark.so", R_OK) == 0) EXPECT_TRUE(decode(gs(data, with("/FlateEncode")), flateDec) == data);
    // And the other way: ours decodes in Ghostscript's decoders.
    const std::string readBack =
        "/out (%stdout) (w) file def { in 65536 string readstring exch out exch writestring not {exit} if } loop "
        "out closefile";
    auto gsDecode = [&](const std::string& coded, const std::string& f) {
        writeFile(path("in.bin"), coded);
        const std::string cmd = "gs -q -dSAFER -dNODISPLAY -dBATCH -dNOPAUSE --permit-file-read='" + path("in.bin") +
                                "' -c \"/in (" + path("in.bin") + ") (r) file " + f + " filter def " + readBack +
                                " quit\" > '" + path("out.bin") + "' 2>/dev/null";
        sh(cmd);
        return readFile(path("out.bin"));
    };
    EXPECT_TRUE(gsDecode(encode(data, hexEnc), "/ASCIIHexDecode") == data);
    EXPECT_TRUE(gsDecode(encode(data, a85Enc), "/ASCII85Decode") == data);
    EXPECT_TRUE(gsDecode(encode(data, lzwEnc), "/LZWDecode") == data);
    EXPECT_TRUE(gsDecode(encode(data, rlEnc), "/RunLengthDecode") == data);
}

TEST_F(PsiFilterTest, PythonEncodingsDecodeEqual) {
    const std::string data = textLike(100000, 5);
    writeFile(path("in.bin"), data);
    ASSERT_EQ(sh("/usr/bin/python3 -c \"import zlib,base64,sys; d=open('" + path("in.bin") +
                 "','rb').read(); open('" + path("z.bin") + "','wb').write(zlib.compress(d,9)); open('" +
                 path("a.bin") + "','wb').write(base64.a85encode(d, adobe=True, wrapcol=75)[2:])\""),
              0);
    EXPECT_TRUE(decode(readFile(path("a.bin")), a85Dec) == data);
    os::folders::SetEngine(VX_ENGINE_DIR);
    if (access(VX_ENGINE_DIR "/VX2_mark.so", R_OK) != 0) GTEST_SKIP() << "the mark library is not built";
    EXPECT_TRUE(decode(readFile(path("z.bin")), flateDec) == data);
    // Our ASCII85 back through python3.
    writeFile(path("ours.a85"), "<~" + encode(data, a85Enc));
    ASSERT_EQ(sh("/usr/bin/python3 -c \"import base64; d=open('" + path("ours.a85") + "','rb').read(); open('" +
                 path("back.bin") + "','wb').write(base64.a85decode(d, adobe=True))\""),
              0);
    EXPECT_TRUE(readFile(path("back.bin")) == data);
}

TEST_F(PsiFilterTest, FlateBlocksRewindAndTheDecompressionBomb) {
    os::folders::SetEngine(VX_ENGINE_DIR);
    if (access(VX_ENGINE_DIR "/VX2_mark.so", R_OK) != 0) GTEST_SKIP() << "the mark library is not built";
    // 300 MB of zeros in a little over half a megabyte: readAll stops at its bound.
    ASSERT_EQ(sh("/usr/bin/python3 -c \"import zlib; c=zlib.compressobj(9); o=open('" + path("bomb.z") +
                 "','wb'); z=bytes(1<<20)\nfor i in range(300): o.write(c.compress(z))\no.write(c.flush())\""),
              0);
    const std::string bomb = readFile(path("bomb.z"));
    ASSERT_LT(bomb.size(), 1u << 20);
    PsStream* in = PS_OpenStringStream(bomb.data(), int32_t(bomb.size()));
    PsStream* f = flateDec(in);
    PS_ReleaseStream(in);
    unsigned char* all = nullptr;
    const int32_t n = f->readAll(f, &all, 1 << 20, 0);
    EXPECT_LE(int64_t(n), int64_t(PS_DECODED_READ_MAX));
    EXPECT_EQ(g_ps->error, PSE_VMERROR);
    g_ps->error = 0;
    PS_Free(all);
    // Rewind starts the data again from the kept input; the count follows what was read.
    f->rewind(f);
    unsigned char buf[5000];
    EXPECT_EQ(f->read(f, buf, 5000), 5000);
    EXPECT_EQ(f->count(f), 5000);
    PS_ReleaseStream(f);
    // Garbage ends the data without an error.
    EXPECT_EQ(decode("not deflate data at all", flateDec), "");
}

TEST_F(PsiFilterTest, FlateInPdfModeReadsNoMoreThanTheSourceHolds) {
    os::folders::SetEngine(VX_ENGINE_DIR);
    if (access(VX_ENGINE_DIR "/VX2_mark.so", R_OK) != 0) GTEST_SKIP() << "the mark library is not built";
    writeFile(path("in.bin"), "hello hello hello");
    ASSERT_EQ(sh("/usr/bin/python3 -c \"import zlib; open('" + path("z.bin") + "','wb').write(zlib.compress(open('" +
                 path("in.bin") + "','rb').read()))\""),
              0);
    const std::string z = readFile(path("z.bin"));
    PsStream* in = PS_OpenStringStream(z.data(), int32_t(z.size()));
    in->capacity = 0x7FFFFFF0;  // a hostile Length
    PsStream* f = PS_OpenFlateFilter(in, 1, 1);
    PS_ReleaseStream(in);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "hello hello hello");
    PS_ReleaseStream(f);
}

// ---- CCITT ----
namespace {
PsCcittParams fax(int32_t k, int32_t columns, int32_t eol = 0, int32_t align = 0, int32_t blackIs1 = 0,
                  int32_t eob = 1) {
    return PsCcittParams{0, k, eol, align, columns, 0, eob, blackIs1};
}
std::string ccittDecode(const std::string& data, const PsCcittParams& p) {
    return decode(data, [&](PsStream* s) { return PS_OpenCCITTFilter(s, &p, 1); });
}
std::string ccittEncode(const std::string& rows, const PsCcittParams& p) {
    return encode(rows, [&](PsStream* s) { return PS_OpenCCITTFilter(s, &p, 2); });
}
// Rows of a bilevel picture with lines, blocks and noise (1 = white).
std::string picture(int32_t columns, int32_t rows, uint32_t seed) {
    std::mt19937 r(seed);
    const int32_t rb = (columns + 7) / 8;
    std::string s(size_t(rb) * size_t(rows), '\xff');
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x) {
            const bool black = (x / 13 + y / 7) % 5 == 0 || (x > 40 && x < 60) || (r() % 97 == 0) ||
                               (y % 29 == 3 && x % 3 == 0);
            if (black) s[size_t(y) * size_t(rb) + size_t(x / 8)] &= char(~(0x80 >> (x % 8)));
        }
    if (columns & 7)
        for (int32_t y = 0; y < rows; ++y) s[size_t(y) * size_t(rb) + size_t(rb - 1)] |= char(0xFF >> (columns & 7));
    return s;
}
}  // namespace

TEST_F(PsiFilterTest, CcittEdgeCases) {
    // A row of 1728 white pixels: make-up 1728 (010011011) and terminating 0 white (00110101).
    const std::string white(216, '\xff');
    EXPECT_EQ(toHex(ccittEncode(white, fax(0, 1728, 0, 0, 0, 0))), toHex(std::string("\x4d\x9a\x80", 3)));
    EXPECT_TRUE(ccittDecode(std::string("\x4d\x9a\x80", 3), fax(0, 1728)) == white);
    // K -1 ending in two EOLs: the bytes after them are not read by the decoder.
    const std::string rows = picture(100, 20, 1);
    std::string g4 = ccittEncode(rows, fax(-1, 100));
    const std::string tail = "TAIL";
    const std::string data = g4 + tail;
    PsStream* in = PS_OpenStringStream(data.data(), int32_t(data.size()));
    const PsCcittParams p = fax(-1, 100);
    PsStream* f = PS_OpenCCITTFilter(in, &p, 1);
    EXPECT_TRUE(readAll(f) == rows);
    PS_ReleaseStream(f);
    unsigned char rest[4];
    EXPECT_EQ(in->read(in, rest, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), 4), tail);
    PS_ReleaseStream(in);
    // BlackIs1 inverts every byte both ways; bits past Columns come out white (before it).
    std::string inverted = rows;
    for (auto& c : inverted) c = char(~c);
    EXPECT_TRUE(ccittDecode(g4, fax(-1, 100, 0, 0, 1)) == inverted);
    EXPECT_TRUE(ccittEncode(inverted, fax(-1, 100, 0, 0, 1)) == g4);
    std::string dirty = rows;
    for (size_t y = 0; y < 20; ++y) dirty[y * 13 + 12] &= char(0xF0);  // bits 100-103 black
    EXPECT_TRUE(ccittDecode(ccittEncode(dirty, fax(-1, 100)), fax(-1, 100)) == rows);
    // With EncodedByteAlign every row's code starts on a byte boundary: one-row pieces join.
    const std::string one = ccittEncode(rows.substr(0, 13), fax(0, 100, 0, 1, 0, 0));
    const std::string two = ccittEncode(rows.substr(0, 26), fax(0, 100, 0, 1, 0, 0));
    EXPECT_EQ(two.substr(0, one.size()), one);
    EXPECT_TRUE(ccittDecode(one + ccittEncode(rows.substr(13, 13), fax(0, 100, 0, 1, 0, 0)), fax(0, 100, 0, 1)) ==
                rows.substr(0, 26));
}

TEST_F(PsiFilterTest, CcittRoundTripsInEveryCoding) {
    const std::string rows = picture(333, 40, 9);
    for (int32_t k : {-1, 0, 1, 2, 4})
        for (int32_t eol : {0, 1})
            for (int32_t align : {0, 1}) {
                const PsCcittParams p = fax(k, 333, eol, align);
                EXPECT_TRUE(ccittDecode(ccittEncode(rows, p), p) == rows) << k << " " << eol << " " << align;
            }
    // Uncompressed mode replaces rows whose two-dimensional code is long.
    const std::string noise = randomBytes(size_t(42) * 30, 4);
    PsCcittParams u = fax(-1, 333);
    u.uncompressed = 1;
    std::string clean = noise;
    for (size_t y = 0; y < 30; ++y) clean[y * 42 + 41] |= char(0xFF >> (333 & 7));
    EXPECT_TRUE(ccittDecode(ccittEncode(noise, u), u) == clean);
}

namespace {
// A TIFF of one strip around fax data, written by python3, decoded by libtiff (tiffcp) and
// read back by PIL as 1-bit rows (1 = white).
const char kTiffScript[] = R"PY(
import struct, sys
from PIL import Image
src, dst, w, h, comp, opts, raw = sys.argv[1:8]
w, h, comp, opts = int(w), int(h), int(comp), int(opts)
data = open(src, 'rb').read()
tags = [(256, 4, w), (257, 4, h), (258, 3, 1), (259, 3, comp), (262, 3, 0), (273, 4, 0),
        (277, 3, 1), (278, 4, h), (279, 4, len(data))]
if comp == 3: tags.append((292, 4, opts))
if comp == 4: tags.append((293, 4, 0))
tags.sort()
ifd = 8 + len(data) + (len(data) & 1)
out = bytearray(b'II*\x00' + struct.pack('<I', ifd) + data + b'\x00' * (len(data) & 1))
out += struct.pack('<H', len(tags))
for t, ty, v in tags:
    if t == 273: v = 8
    out += struct.pack('<HHI', t, ty, 1) + (struct.pack('<HH', v, 0) if ty == 3 else struct.pack('<I', v))
out += struct.pack('<I', 0)
open(dst, 'wb').write(out)
import subprocess
subprocess.check_call(['tiffcp', '-c', 'none', dst, raw])
im = Image.open(raw).convert('1')
sys.stdout.buffer.write(im.tobytes())
)PY";
}  // namespace

TEST_F(PsiFilterTest, CcittEncoderOutputDecodesInLibtiff) {
    if (!have("tiffcp")) GTEST_SKIP() << "no tiffcp";
    writeFile(path("t.py"), kTiffScript);
    const int32_t w = 203, h = 37;
    const std::string rows = picture(w, h, 21);
    struct Case {
        int32_t k, eol, align, comp, opts;
    };
    // T.6; T.4 one-dimensional with EOLs, and byte-aligned without them (modified Huffman);
    // T.4 two-dimensional with K 4.
    for (const Case& c : {Case{-1, 0, 0, 4, 0}, Case{0, 1, 0, 3, 0}, Case{0, 0, 1, 2, 0}, Case{4, 1, 0, 3, 1}}) {
        const PsCcittParams p = fax(c.k, w, c.eol, c.align, 0, c.comp == 2 ? 0 : 1);
        writeFile(path("fax.bin"), ccittEncode(rows, p));
        sh("/usr/bin/python3 " + path("t.py") + " " + path("fax.bin") + " " + path("fax.tif") + " " +
           std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(c.comp) + " " +
           std::to_string(c.opts) + " " + path("raw.tif") + " > " + path("rows.bin") + " 2>/dev/null");
        const std::string back = readFile(path("rows.bin"));
        // PIL pads rows with zero bits: compare the pixels inside Columns.
        std::string ours = rows, theirs = back;
        ASSERT_EQ(theirs.size(), ours.size()) << c.k << " " << c.comp;
        for (size_t y = 0; y < size_t(h); ++y) {
            ours[y * 26 + 25] &= char(0xFF << (8 - (w & 7)));
            theirs[y * 26 + 25] &= char(0xFF << (8 - (w & 7)));
        }
        EXPECT_TRUE(ours == theirs) << "K " << c.k << " compression " << c.comp;
    }
}

TEST_F(PsiFilterTest, CcittDecodesLibtiffStrips) {
    if (!have("tiffcp") || !have("convert")) GTEST_SKIP() << "no libtiff tools";
    const int32_t w = 300, h = 64;
    const std::string rows = picture(w, h, 5);
    // An uncompressed TIFF (white is zero) of the picture, recoded by tiffcp.
    std::string bits;
    for (char c : rows) bits.push_back(char(~c));
    writeFile(path("p.bin"), bits);
    writeFile(path("t.py"), kTiffScript);
    ASSERT_EQ(sh("/usr/bin/python3 " + path("t.py") + " " + path("p.bin") + " " + path("p.tif") + " 300 64 1 0 " +
                 path("raw.tif") + " > /dev/null"),
              0);
    const char* strip = R"PY(
import sys
from PIL import Image
im = Image.open(sys.argv[1]); off = im.tag_v2[273][0]; n = im.tag_v2[279][0]
f = open(sys.argv[1], 'rb'); f.seek(off); sys.stdout.buffer.write(f.read(n))
print(im.tag_v2.get(262), file=sys.stderr)
)PY";
    writeFile(path("s.py"), strip);
    struct Case {
        const char* option;
        PsCcittParams p;
    };
    for (const Case& c : {Case{"g4", fax(-1, w)}, Case{"g3:1d", fax(0, w, 0)}, Case{"g3:2d", fax(4, w, 1)},
                          Case{"g3:1d:fill", fax(0, w, 0)}}) {
        ASSERT_EQ(sh(std::string("tiffcp -r 1000 -c ") + c.option + " " + path("p.tif") + " " + path("f.tif")), 0);
        sh("/usr/bin/python3 " + path("s.py") + " " + path("f.tif") + " > " + path("strip.bin") + " 2>" +
           path("photo.txt"));
        EXPECT_EQ(readFile(path("photo.txt")), "0\n");  // white is zero: the codes' white is ours
        const std::string got = ccittDecode(readFile(path("strip.bin")), c.p);
        EXPECT_TRUE(got == rows) << c.option << " " << got.size();
    }
}

TEST_F(PsiFilterTest, CcittDecodesTheGoImageTestFiles) {
    const std::string d = "/usr/share/gocode/src/golang.org/x/image/ccitt/testdata/";
    if (access((d + "bw-gopher.png").c_str(), R_OK) != 0) GTEST_SKIP() << "no golang-golang-x-image-dev";
    // The reference: PNG rows as packed bits, 1 = white.
    ASSERT_EQ(sh("/usr/bin/python3 -c \"from PIL import Image; import sys; sys.stdout.buffer.write(Image.open('" + d +
                 "bw-gopher.png').convert('1').tobytes())\" > " + path("ref.bin")),
              0);
    const std::string ref = readFile(path("ref.bin"));
    const int32_t w = 153;
    struct Case {
        const char* file;
        PsCcittParams p;
        bool inverted, truncated;
    };
    const Case cases[] = {
        {"bw-gopher.ccitt_group3", fax(0, w), false, false},
        {"bw-gopher.ccitt_group4", fax(-1, w), false, false},
        {"bw-gopher-aligned.ccitt_group3", fax(0, w, 0, 1), false, false},
        {"bw-gopher-aligned.ccitt_group4", fax(-1, w, 0, 1), false, false},
        {"bw-gopher-inverted.ccitt_group3", fax(0, w, 0, 0, 1), true, false},
        {"bw-gopher-inverted.ccitt_group4", fax(-1, w, 0, 0, 1), true, false},
        {"bw-gopher-inverted-aligned.ccitt_group3", fax(0, w, 0, 1, 1), true, false},
        {"bw-gopher-inverted-aligned.ccitt_group4", fax(-1, w, 0, 1, 1), true, false},
        {"bw-gopher-truncated0.ccitt_group3", fax(0, w), false, true},
        {"bw-gopher-truncated0.ccitt_group4", fax(-1, w), false, true},
        {"bw-gopher-truncated1.ccitt_group3", fax(0, w), false, true},
        {"bw-gopher-truncated1.ccitt_group4", fax(-1, w), false, true},
    };
    for (const Case& c : cases) {
        std::string got = ccittDecode(readFile(d + c.file), c.p);
        for (size_t y = 0; y < got.size() / 20; ++y) got[y * 20 + 19] &= char(0x80);
        if (c.truncated && got.size() > ref.size()) got.resize(ref.size());  // a damaged last row
        std::string want = ref.substr(0, got.size());
        for (size_t y = 0; y < want.size() / 20; ++y) want[y * 20 + 19] &= char(0x80);
        if (c.truncated) {
            EXPECT_GT(got.size(), 0u) << c.file;
            EXPECT_LE(got.size(), ref.size()) << c.file;
        } else {
            EXPECT_EQ(got.size(), ref.size()) << c.file;
        }
        EXPECT_TRUE(got == want) << c.file;
    }
}

// ---- DCT ----
TEST_F(PsiFilterTest, DctDecodesAsDjpegAndEncodesForIt) {
    if (!have("cjpeg") || !have("djpeg")) GTEST_SKIP() << "no libjpeg-turbo-progs";
    // A colour picture with edges and gradients, as PPM.
    const int w = 97, h = 61;
    std::string ppm = "P6\n97 61\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ppm.push_back(char(x * 255 / w));
            ppm.push_back(char(y * 255 / h));
            ppm.push_back(char(((x / 8 + y / 8) & 1) ? 200 : 40));
        }
    writeFile(path("p.ppm"), ppm);
    for (const char* opts : {"-quality 90", "-grayscale -quality 75", "-progressive", "-restart 1 -optimize"}) {
        ASSERT_EQ(sh(std::string("cjpeg ") + opts + " " + path("p.ppm") + " > " + path("p.jpg")), 0);
        ASSERT_EQ(sh("djpeg " + path("p.jpg") + " > " + path("d.pnm")), 0);
        const std::string pnm = readFile(path("d.pnm"));
        // The samples follow the header's three lines.
        size_t at = 0;
        for (int lines = 0; lines < 3; ++lines) at = pnm.find('\n', at) + 1;
        const std::string ours =
            decode(readFile(path("p.jpg")), [](PsStream* s) { return PS_OpenDCTFilter(s, 0, 0, 0, 1, 0); });
        EXPECT_TRUE(ours == pnm.substr(at)) << opts << " " << ours.size();
    }
    // DCTEncode at the library's defaults: djpeg decodes a smooth picture within 40 dB of it.
    std::string rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            rgb.push_back(char(int(128 + 60 * std::sin(x / 15.0))));
            rgb.push_back(char(int(128 + 60 * std::cos(y / 11.0))));
            rgb.push_back(char((x + y) * 255 / (w + h)));
        }
    const std::string jpg = encode(rgb, [](PsStream* s) { return PS_OpenDCTFilter(s, 97, 61, 3, 2, 0); });
    writeFile(path("o.jpg"), jpg);
    ASSERT_EQ(sh("djpeg " + path("o.jpg") + " > " + path("o.pnm")), 0);
    const std::string back = readFile(path("o.pnm"));
    ASSERT_GE(back.size(), rgb.size());
    const std::string samples = back.substr(back.size() - rgb.size());
    double se = 0;
    for (size_t i = 0; i < rgb.size(); ++i) {
        const double d = double(uint8_t(rgb[i])) - double(uint8_t(samples[i]));
        se += d * d;
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (se / double(rgb.size()) + 1e-9));
    EXPECT_GT(psnr, 40.0);
    // Two filters at once: each codec keeps its own state.
    PsStream* in1 = PS_OpenStringStream(jpg.data(), int32_t(jpg.size()));
    PsStream* in2 = PS_OpenStringStream(jpg.data(), int32_t(jpg.size()));
    PsStream* a = PS_OpenDCTFilter(in1, 0, 0, 0, 1, 0);
    PsStream* b = PS_OpenDCTFilter(in2, 0, 0, 0, 1, 0);
    std::string sa, sb;
    for (int i = 0; i < w * h * 3; ++i) {
        sa.push_back(char(a->getc(a)));
        sb.push_back(char(b->getc(b)));
    }
    EXPECT_TRUE(sa == sb);
    EXPECT_TRUE(sa == samples);
    for (PsStream* s : {a, b, in1, in2}) PS_ReleaseStream(s);
}

TEST_F(PsiFilterTest, DctLeavesItsSourceRightAfterTheImage) {
    if (!have("cjpeg") || !have("djpeg")) GTEST_SKIP() << "no libjpeg-turbo-progs";
    writeFile(path("g.pgm"), "P5\n10 2\n255\n" + randomBytes(20, 4));
    ASSERT_EQ(sh("cjpeg -quality 100 " + path("g.pgm") + " > " + path("g.jpg")), 0);
    ASSERT_EQ(sh("djpeg " + path("g.jpg") + " > " + path("d.pgm")), 0);
    const std::string jpg = readFile(path("g.jpg")), pgm = readFile(path("d.pgm"));
    const std::string rows = pgm.substr(pgm.size() - 20);
    EXPECT_TRUE(decode(jpg, [](PsStream* s) { return PS_OpenDCTFilter(s, 0, 0, 0, 1, 0); }) == rows);
    // An image's data inside the program (the filter made inside a dictionary is created at
    // its first read): the program goes on right after the image's end, though the filter's
    // fills read further ahead.
    clearStacks();
    EXPECT_EQ(run("<< /S currentfile /DCTDecode filter >> /S get 20 string readstring " + jpg +
                  "\npop length (after) ==\n"),
              "(after)\n20\n");
    // From a file, and a string, the source stands after the image once its last row is read.
    writeFile(path("g.bin"), jpg + "tail");
    const std::string both = jpg + "tail";
    for (PsStream* in : {PS_OpenFileStream(path("g.bin").c_str(), 1),
                         PS_OpenStringStream(both.data(), int32_t(both.size()))}) {
        PsStream* f = PS_OpenDCTFilter(in, 0, 0, 0, 1, 0);
        ASSERT_NE(f, nullptr);
        unsigned char buf[20];
        EXPECT_EQ(f->read(f, buf, 20), 20);
        EXPECT_EQ(in->tell(in), int64_t(jpg.size())) << in->kind;
        EXPECT_EQ(f->read(f, buf, 20), 0);
        PS_ReleaseStream(f);
        EXPECT_EQ(readAll(in), "tail");
        PS_ReleaseStream(in);
    }
}

TEST_F(PsiFilterTest, HostileDataEndsWithBoundedMemory) {
    // LZW codes past the table: a long run fills the table without clears; the decoder keeps
    // decoding at 12 bits and never adds past 4,096 entries.
    std::string codes;
    uint64_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t code, int width) {
        acc = acc << width | code;
        bits += width;
        while (bits >= 8) {
            codes.push_back(char(acc >> (bits - 8)));
            bits -= 8;
        }
    };
    put(256, 9);
    int width = 9;
    int next = 258;
    put('a', 9);
    for (int i = 0; i < 5000; ++i) {
        // Code next - 1... the KwKwK case each time, so every code is the newest entry.
        const int code = next < 4096 ? next : 4095;
        put(uint32_t(code), width);
        if (next < 4096) ++next;
        if (next + 1 == (1 << width) && width < 12) ++width;
    }
    put(257, width);
    if (bits) codes.push_back(char(acc << (8 - bits)));
    const std::string out = decode(codes, lzwDec);
    EXPECT_GT(out.size(), 1000000u);
    EXPECT_LT(out.size(), 50000000u);
    // CCITT: random bits with a million columns end quickly; more is refused.
    const std::string noise = randomBytes(100000, 12);
    const std::string rows = ccittDecode(noise, fax(0, PS_CCITT_MAX_COLUMNS));
    EXPECT_EQ(rows.size() % 125000, 0u);
    EXPECT_EQ(ccittDecode(noise, fax(0, PS_CCITT_MAX_COLUMNS + 1)), "<none>");
    // JPEG: truncated and corrupt data end the image.
    if (have("cjpeg")) {
        std::string pgm = "P5\n64 64\n255\n" + randomBytes(4096, 1);
        writeFile(path("g.pgm"), pgm);
        ASSERT_EQ(sh("cjpeg " + path("g.pgm") + " > " + path("g.jpg")), 0);
        const std::string jpg = readFile(path("g.jpg"));
        auto dct = [](PsStream* s) { return PS_OpenDCTFilter(s, 0, 0, 0, 1, 0); };
        EXPECT_LE(decode(jpg.substr(0, jpg.size() / 2), dct).size(), 4096u);
        std::string corrupt = jpg;
        for (size_t i = 200; i < corrupt.size(); i += 7) corrupt[i] = char(0xFF);
        EXPECT_LE(decode(corrupt, dct).size(), 4096u);
        EXPECT_EQ(decode(jpg.substr(0, 100), dct), "<none>");  // no header: no filter
    }
}

// ---- the filter operator ----
TEST_F(PsiFilterTest, TheFilterOperator) {
    os::folders::SetEngine(VX_ENGINE_DIR);
    const bool flate = access(VX_ENGINE_DIR "/VX2_mark.so", R_OK) == 0;
    struct Case {
        const char* program;
        const char* expected;
    };
    const Case cases[] = {
        {"currentfile /AHx filter 10 string readstring 4142>\npop", "(AB)\n"},
        {"currentfile /ASCIIHexDecode filter 10 string readstring 4142>\n", "(AB)\nfalse\n"},
        {"currentfile /A85 filter 20 string readstring 87cURD]i,\"Ebo80~>\npop", "(Hello World!)\n"},
        {"(abc) /ASCIIHexDecode filter", "ERR /stopped\n"},
        {"{ (41>) /ASCIIHexDecode filter } stopped", "(41>)\n/ASCIIHexDecode\ntrue\n"},
        {"{ {(41>)} /ASCIIHexDecode filter } stopped", "{(41>)}\n/ASCIIHexDecode\ntrue\n"},
        {"[1 2] /ASCIIHexDecode filter", "ERR /typecheck\n"},
        {"currentfile /Nonsense filter", "ERR /undefined\n"},
        {"currentfile (FlateDecode) filter", "ERR /typecheck\n"},
        {"(%stdout) (w) file /FlateEncode filter", "ERR /ioerror\n"},
        {"(data%%EOF) 0 (%%EOF) /SubFileDecode filter 20 string readstring pop", "(data)\n"},
        {"(0123456789) 4 () /SubFileDecode filter 20 string readstring pop", "(0123)\n"},
        {"(%stdout) (w) file 0 /RunLengthEncode filter dup (aaa) writestring closefile", "\xfe" "a\x80"},
        {"(%stdout) (w) file /ASCIIHexEncode filter dup (AB) writestring closefile", "4142>"},
        {"(%stdout) (w) file /ASCII85Encode filter dup (Hello World!) writestring closefile", "87cURD]i,\"Ebo80~>"},
        {"(%stdout) (w) file /NullEncode filter dup (AB) writestring closefile", ""},
        {"(%stdout) (w) file (x) /RunLengthEncode filter", "ERR /typecheck\n"},
        {"(%stdout) (w) file << /Columns 8 /Rows 8 >> /DCTEncode filter", "ERR /typecheck\n"},
        {"currentfile << /Columns 0 >> /CCITTFaxDecode filter", "ERR /typecheck\n"},
        {"currentfile << /K 1.0 >> /CCF filter", "ERR /typecheck\n"},
        {"currentfile << /Columns 1000001 >> /CCF filter", "ERR /typecheck\n"},
        {"currentfile << /BlackIs1 1 >> /CCF filter", "ERR /typecheck\n"},
        {"5 /CCITTFaxDecode filter", "5\n/CCITTFaxDecode\n"},
        // Without a dictionary: 1728 columns and K 0 (make-up 1728, then white 0).
        {"{ currentfile /CCITTFaxDecode filter 216 string readstring pop length } exec M\x9a\x80", "216\n"},
    };
    for (const Case& c : cases) {
        clearStacks();
        std::string got = run(c.program);
        if (std::string(c.expected) == "ERR /stopped\n") {
            // Outside stopped the scheduled stop ends the job's run without an error.
            EXPECT_EQ(got.find("ERR"), std::string::npos) << c.program << ": " << got;
            continue;
        }
        EXPECT_EQ(got, c.expected) << c.program;
    }
    if (flate) {
        for (const char* name : {"/Fl", "/FlateDecode"}) {
            clearStacks();
            // Flate reads its whole input at creation: from a subfile of the hex text here.
            EXPECT_EQ(run(std::string("(789ccb48cdc9c957c800910019910449>) 33 () /SubFileDecode filter /AHx filter ") +
                          name + " filter 20 string readstring pop"),
                      "(hello hello)\n")
                << name;
        }
    }
}

// ---- searching decoded data for an inline image's end ----
namespace {
// readUntil once over the filter; what it stored, its terminator, and what reads next.
struct Until {
    std::string stored;
    int terminator;
    std::string rest;
};
Until readUntilOnce(PsStream* f, const std::string& pattern, int mode) {
    std::vector<unsigned char> buf(1 << 16);
    Until u{};
    const int32_t k = f->readUntil(f, buf.data(), int32_t(buf.size()),
                                   reinterpret_cast<const unsigned char*>(pattern.data()), int32_t(pattern.size()),
                                   &u.terminator, mode);
    u.stored.assign(reinterpret_cast<char*>(buf.data()), size_t(k));
    u.rest = readAll(f);
    return u;
}
}  // namespace

TEST_F(PsiFilterTest, LzwLeavesTheWholeInlineImageEndUnreadInPdfMode) {
    // Ghostscript's LZWEncode output where it is installed, else ours.
    const std::string lzw = have("gs") ? gs("", "(%stdout) (w) file /LZWEncode filter dup (abc EI xyz) writestring closefile")
                                       : encode("abc EI xyz", lzwEnc);
    ASSERT_EQ(decode(lzw, lzwDec), "abc EI xyz");
    struct Case {
        int32_t mode;
        const char* pattern;
        const char* stored;
        const char* rest;
    };
    const Case cases[] = {
        {2, "I ", "abc ", "EI xyz"},   // back over the E too
        {2, "EI", "abc ", "EI xyz"},
        {0, "I ", "abc E", "I xyz"},   // PostScript: the pattern alone
        {9, "I ", "abc ", "EI xyz"},
    };
    for (const Case& c : cases) {
        g_ps->mode = c.mode;
        PsStream* in = PS_OpenStringStream(lzw.data(), int32_t(lzw.size()));
        PsStream* f = lzwDec(in);
        PS_ReleaseStream(in);
        const Until u = readUntilOnce(f, c.pattern, 0);
        EXPECT_EQ(u.terminator, 0) << c.mode << c.pattern;
        EXPECT_EQ(u.stored, c.stored) << c.mode << c.pattern;
        EXPECT_EQ(u.rest, c.rest) << c.mode << c.pattern;
        PS_ReleaseStream(f);
    }
    g_ps->mode = 0;
}

TEST_F(PsiFilterTest, FlateSearchesAcrossBlocksAndForAWhiteAfterTheEnd) {
    os::folders::SetEngine(VX_ENGINE_DIR);
    if (access(VX_ENGINE_DIR "/VX2_mark.so", R_OK) != 0) GTEST_SKIP() << "the mark library is not built";
    // "EI" twice inside the data before the real end, the first time astride the first
    // 4096-byte block's end.
    const std::string data = std::string(4095, 'a') + "EIb EIc EI\nrest";
    writeFile(path("in.bin"), data);
    ASSERT_EQ(sh("/usr/bin/python3 -c \"import zlib; open('" + path("z.bin") + "','wb').write(zlib.compress(open('" +
                 path("in.bin") + "','rb').read()))\""),
              0);
    const std::string z = readFile(path("z.bin"));
    struct Case {
        int mode;
        size_t stored;  // bytes of data
        int terminator;
    };
    const Case cases[] = {
        {4, data.find("\nrest"), 0},  // the ends followed by b and c are data
        {1, 4097, 0},                 // any match, consumed
        {0, 4095, 0},                 // any match, left to be read
    };
    for (const Case& c : cases) {
        PsStream* in = PS_OpenStringStream(z.data(), int32_t(z.size()));
        PsStream* f = flateDec(in);
        PS_ReleaseStream(in);
        const Until u = readUntilOnce(f, "EI", c.mode);
        EXPECT_EQ(u.terminator, c.terminator) << c.mode;
        EXPECT_TRUE(u.stored == data.substr(0, c.stored)) << c.mode << " " << u.stored.size();
        EXPECT_TRUE(u.rest == data.substr(u.stored.size())) << c.mode << " " << u.rest.size();
        PS_ReleaseStream(f);
    }
    // The data's end right after the pattern ends the search as a white would; without any
    // match the search reports none.
    for (const auto& [tail, terminator] : {std::pair<std::string, int>{"x EI", 0}, {"x EIy", -1}}) {
        writeFile(path("in.bin"), tail);
        ASSERT_EQ(sh("/usr/bin/python3 -c \"import zlib; open('" + path("z.bin") +
                     "','wb').write(zlib.compress(open('" + path("in.bin") + "','rb').read()))\""),
                  0);
        const std::string t = readFile(path("z.bin"));
        PsStream* in = PS_OpenStringStream(t.data(), int32_t(t.size()));
        PsStream* f = flateDec(in);
        PS_ReleaseStream(in);
        const Until u = readUntilOnce(f, "EI", 4);
        EXPECT_EQ(u.terminator, terminator) << tail;
        EXPECT_EQ(u.stored, tail) << tail;
        PS_ReleaseStream(f);
    }
}

// ---- PDF streams ----
TEST_F(PsiFilterTest, PdfStreamsDecodeAsQpdfDecodesThem) {
    os::folders::SetEngine(VX_ENGINE_DIR);
    if (access(VX_ENGINE_DIR "/VX2_mark.so", R_OK) != 0) GTEST_SKIP() << "the mark library is not built";
    if (!have("qpdf")) GTEST_SKIP() << "no qpdf";
    // A one-page PDF whose objects 4 to 7 are streams under each kind of Filter entry; python3
    // writes it with zlib and base64, and notes each stream's offset and Length.
    const std::string data = textLike(20000, 9);
    writeFile(path("in.bin"), data);
    const std::string script =
        "import zlib,base64,binascii\n"
        "d=open('" + path("in.bin") + "','rb').read()\n"
        "z=zlib.compress(d)\n"
        "streams=[(b'/Filter /FlateDecode',z),(b'/Filter [/ASCIIHexDecode /FlateDecode]',binascii.hexlify(z)+b'>'),"
        "(b'/Filter /ASCII85Decode',base64.a85encode(d,adobe=True)[2:]),(b'',d)]\n"
        "out=b'%PDF-1.4\\n'; offs=[]; where=[]\n"
        "objs=[b'<< /Type /Catalog /Pages 2 0 R >>',b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',"
        "b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>']\n"
        "for i,o in enumerate(objs):\n"
        "  offs.append(len(out)); out+=b'%d 0 obj\\n'%(i+1)+o+b'\\nendobj\\n'\n"
        "for i,(f,s) in enumerate(streams):\n"
        "  offs.append(len(out)); out+=b'%d 0 obj\\n<< /Length %d '%(i+4,len(s))+f+b' >>\\nstream\\n'\n"
        "  where.append((len(out),len(s))); out+=s+b'\\nendstream\\nendobj\\n'\n"
        "x=len(out); out+=b'xref\\n0 %d\\n0000000000 65535 f \\n'%(len(offs)+1)\n"
        "for o in offs: out+=b'%010d 00000 n \\n'%o\n"
        "out+=b'trailer\\n<< /Size %d /Root 1 0 R >>\\nstartxref\\n%d\\n%%%%EOF\\n'%(len(offs)+1,x)\n"
        "open('" + path("t.pdf") + "','wb').write(out)\n"
        "open('" + path("where.txt") + "','w').write(' '.join('%d %d'%w for w in where))\n";
    writeFile(path("make.py"), script);
    ASSERT_EQ(sh("/usr/bin/python3 '" + path("make.py") + "'"), 0);
    std::istringstream where(readFile(path("where.txt")));
    const char* filters[] = {"/FlateDecode", "[/ASCIIHexDecode /FlateDecode]", "/ASCII85Decode", nullptr};
    g_ps->mode = 2;
    PsStream* file = PS_OpenFileStream(path("t.pdf").c_str(), 1);
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 4; ++i) {
        int64_t start = 0, length = 0;
        where >> start >> length;
        ASSERT_EQ(sh("qpdf --show-object=" + std::to_string(i + 4) + " --filtered-stream-data '" + path("t.pdf") +
                     "' > '" + path("q.bin") + "'"),
                  0);
        const std::string expected = readFile(path("q.bin"));
        ASSERT_TRUE(expected == data) << i;
        PsObject record, dict;
        PS_MakePdfStream(&record, int32_t(length), int32_t(start), file);
        ASSERT_EQ(PS_MakeDict(&dict, 4), 0);
        if (filters[i]) {
            clearStacks();
            g_ps->mode = 0;
            ASSERT_EQ(run(std::string("/d << /Filter ") + filters[i] + " >> def"), "");
            g_ps->mode = 2;
            PsObject found;
            ASSERT_EQ(PS_LoadStr("d", &found), 0);
            dict = found;
        }
        file->seek(file, 7, 0);
        PsObject* decoded = pdf_DecodeStream(&record, &dict);
        ASSERT_EQ(decoded, &record) << i;
        EXPECT_EQ(file->tell(file), 7) << "the document's position comes back " << i;
        PsStream* s = PS_StreamOf(decoded);
        if (!filters[i]) {
            EXPECT_EQ(s, file) << "no Filter: the record as it was";
            continue;
        }
        EXPECT_NE(s, file);
        // A reader positions the decoded stream at the record's start, which positions the
        // document under it.
        s->seek(s, decoded->extra, 0);
        EXPECT_TRUE(readAll(s) == expected) << i;
        EXPECT_EQ(g_ps->pdfStreamLength, int32_t(length));
    }
    // Filter entries that are no names give none; an error of the operator leaves the record
    // as it was, with the error flagged; the document's position comes back either way.
    struct Bad {
        const char* filter;
        bool none;
        int error;
    };
    const Bad bad[] = {{"5", true, 0}, {"[/AHx 5]", true, 0}, {"/FlateEncode", false, PSE_IOERROR},
                       {"/Nonsense", false, PSE_UNDEFINED}, {"[/AHx /FlateEncode]", false, PSE_IOERROR}};
    for (const Bad& b : bad) {
        clearStacks();
        g_ps->mode = 0;
        ASSERT_EQ(run(std::string("/d << /Filter ") + b.filter + " >> def"), "");
        g_ps->mode = 2;
        PsObject dict, record;
        ASSERT_EQ(PS_LoadStr("d", &dict), 0);
        PS_MakePdfStream(&record, 10, 20, file);
        file->seek(file, 3, 0);
        const int32_t depth = PS_StackCount(&g_ps->ostack);
        PsObject* r = pdf_DecodeStream(&record, &dict);
        EXPECT_EQ(r, b.none ? nullptr : &record) << b.filter;
        if (r) EXPECT_EQ(PS_StreamOf(r), file) << b.filter;
        EXPECT_EQ(g_ps->error, b.error) << b.filter;
        EXPECT_EQ(PS_StackCount(&g_ps->ostack), depth) << b.filter;
        EXPECT_EQ(file->tell(file), 3) << b.filter;
        g_ps->error = 0;
    }
    g_ps->mode = 0;
    PS_ReleaseStream(file);
}

// SubFileDecode's counts and end strings read what Ghostscript's do: the string's EODCount
// occurrences are data and the data end right after the last of them (the byte after it stays
// in the source), or at the next occurrence, the count's last byte or the source's end. (An
// empty string with a count of 0 ends at once, where Ghostscript reads everything.)
TEST_F(PsiFilterTest, SubFileDecodeReadsAsGhostscriptDoes) {
    const std::vector<std::string> programs = {
        "(abcXYdefXYghiXYjk) 0 (XY)", "(abcXYdefXYghiXYjk) 1 (XY)", "(abcXYdefXYghiXYjk) 2 (XY)",
        "(abcXYdefXYghiXYjk) 5 (XY)", "(aXXYb) 0 (XY)",             "(aXXYbXY) 1 (XY)",
        "(abc) 0 (XY)",               "(0123456789) 4 ()",
        "(01234) 9 ()",               "(XYabc) 0 (XY)",             "(abXYXYc) 1 (XY)",
        "(abXXYYc) 0 (XYY)",          "(aababc) 0 (abc)",           "(a%%EOF\\nb) 0 (%%EOF)",
    };
    std::vector<std::string> lines;
    const std::string read = " /SubFileDecode filter 100 string readstring pop ==";
    for (const std::string& p : programs) lines.push_back("(@@@\\n) print flush " + p + read);
    const auto theirs = psi_ops::ghostscriptRuns(lines, "-dSAFER", "2>/dev/null");
    if (theirs.size() != programs.size()) GTEST_SKIP() << "no Ghostscript";
    for (size_t i = 0; i < programs.size(); ++i) {
        clearStacks();
        EXPECT_EQ(run(programs[i] + read), theirs[i]) << programs[i];
    }
}
