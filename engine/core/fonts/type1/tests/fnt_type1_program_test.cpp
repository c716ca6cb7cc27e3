// The Type 1 engine's tokenizer, eexec decryption and program parser, against fontTools'
// decryption and t1disasm's text of the URW base fonts, and programs t1asm assembles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/type1/fnt_type1_engine.h"
#include "fonts/type1/fnt_type1_tokenizer.h"
#include "testsupport/temp_folders.h"

using namespace vx::fnt;

namespace {

using Bytes = std::vector<uint8_t>;

// A file that can't be opened gives an empty vector, not an error, so callers check the size
// before they rely on the bytes.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Runs the command through the shell and collects its standard output. The exit status is dropped
// and a failed popen gives an empty string, so a caller has to test for empty output.
std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The shell's own lookup answers this: "command -v" exits with 0 when the tool is on the PATH, and
// its output is thrown away.
bool Have(const char* tool) { return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Memory slots that track every block: what is left after a close is a leak, a free of
// a block never given out is recorded.
struct Tracker {
    // Blocks given out and not yet freed. A test that has closed its face expects this to be
    // empty.
    std::set<void*> live;
    int32_t strayFrees = 0;
    // The tracker's own address is the user pointer that comes back as u, so a copied or moved
    // Tracker would still report to the old object. Allocate fills two of the slots.
    EngineMemoryOps ops{this, Allocate, Free, Allocate, nullptr};
    static void* Allocate(void* u, size_t n) {
        // malloc(0) may return null, which would look like a failed allocation, so a request for
        // nothing gets one byte.
        void* p = malloc(n ? n : 1);
        static_cast<Tracker*>(u)->live.insert(p);
        return p;
    }
    static void Free(void* u, void* p) {
        auto* t = static_cast<Tracker*>(u);
        // erase returns 0 for a foreign pointer, for null and for a block freed a second time.
        // These are counted and not passed on to free, which could bring the whole test run down.
        if (t->live.erase(p) == 0) {
            ++t->strayFrees;
            return;
        }
        free(p);
    }
    // Releases what a failed test left behind. The leak checks read live before this runs.
    ~Tracker() {
        for (void* p : live) free(p);
    }
};

struct Scanned {
    int32_t kind;
    std::string text;
    int32_t integer;
    float real;
};

// Runs the tokenizer over a private copy of the input and returns up to 64 tokens. The final token
// is stored too, so the result has at least one entry. freeAt marks how much of the work area
// counts as used, which leaves areaSize - freeAt bytes for a token.
std::vector<Scanned> Scan(const std::string& input, size_t areaSize = 4096, size_t freeAt = 0) {
    Bytes bytes(input.begin(), input.end());
    ProgramStream s;
    StreamOpen(&s, bytes.data(), bytes.size());
    Bytes area(areaSize);
    TokenState t{&s, area.data(), area.size(), freeAt, {}};
    std::vector<Scanned> out;
    for (int32_t i = 0; i < 64; ++i) {
        // Gives each token the same room. The next token may overwrite the text of the last one,
        // which is why the text is copied into out at once.
        t.free = freeAt;
        NextToken(&t);
        const Token& k = t.token;
        out.push_back({k.kind, k.text ? std::string(reinterpret_cast<char*>(k.text), size_t(k.length)) : "",
                       k.integer, k.real});
        // Tested after the push, so the caller sees which of the three kinds ended the scan.
        if (k.kind == kTokEnd || k.kind == kTokNoRoom || k.kind == kTokBadString) break;
    }
    return out;
}

// A malformed number is a name, not an error. Radix 1 and 37 lie outside 2 to 36, and
// 8#777777777777 needs 36 bits, so all three come back as names. A decimal integer too large for
// 32 bits turns into a real: 2147483647 stays an integer, 3000000000 does not. In <414> the
// missing last digit counts as 0, giving the bytes 41 and 40. In the string case a backslash
// before a line end removes both.
TEST(Type1Tokenizer, TokenTable) {
    const struct {
        const char* input;
        int32_t kind;
        const char* text;   // compared when given
        // A double holds both the full 32-bit integer range and the reals, so one column serves
        // both kinds.
        double value;       // compared for numbers
    } cases[] = {
        {"16#FF", kTokInteger, nullptr, 255},
        {"2#1010", kTokInteger, nullptr, 10},
        {"36#Zz", kTokInteger, nullptr, 35 * 36 + 35},
        {"1#1", kTokName, "1#1", 0},
        {"37#1", kTokName, "37#1", 0},
        {"8#777777777777", kTokName, "8#777777777777", 0},
        {"16#", kTokName, "16#", 0},
        {"1.5e3", kTokReal, nullptr, 1500},
        {"-.5", kTokReal, nullptr, -0.5},
        {"0.0001", kTokReal, nullptr, 0.0001},
        {"5.", kTokReal, nullptr, 5},
        {"1e", kTokName, "1e", 0},
        {"+", kTokName, "+", 0},
        {". ", kTokName, ".", 0},
        {"1.2.3", kTokName, "1.2.3", 0},
        {"12345678901", kTokReal, nullptr, 12345678900.0},
        {"3000000000", kTokReal, nullptr, 3e9},
        {"2147483647", kTokInteger, nullptr, 2147483647.0},
        {"-2147483648", kTokInteger, nullptr, -2147483648.0},
        {"(a(b)c)", kTokString, "a(b)c", 0},
        {"(x\\n\\101\\\ny)", kTokString, "x\nAy", 0},
        {"(a\\)", kTokBadString, nullptr, 0},
        {"<4142 43>", kTokHexString, "ABC", 0},
        {"<41G>", kTokBadString, nullptr, 0},
        {"<414>", kTokHexString, "A\x40", 0},
        {"/ ", kTokLiteral, "", 0},
        {"/abc", kTokLiteral, "abc", 0},
        {"//abc", kTokImmediate, "abc", 0},
        {"/", kTokName, "/", 0},
        {"{", kTokOpenBrace, nullptr, 0},
        {")", kTokCloseParen, nullptr, 0},
        {"% a comment\r\nname", kTokName, "name", 0},
    };
    // Just the first token of each input is checked here, so what follows it, such as the end
    // token, doesn't matter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::vector<Scanned> t = Scan(c.input);
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t[0].kind, c.kind);
        if (c.text) {
            EXPECT_EQ(t[0].text, c.text);
        }
        if (c.kind == kTokInteger) {
            EXPECT_EQ(t[0].integer, int32_t(c.value));
        }
        if (c.kind == kTokReal) {
            // The tolerance is relative because the token holds a float, which carries about seven
            // digits. For 12345678901 it allows about 12346 either way, so the rounded value in
            // the table passes.
            EXPECT_NEAR(t[0].real, c.value, std::fabs(c.value) * 1e-6);
        }
    }
    // Delimiters other than white space stay for the next token.
    std::vector<Scanned> t = Scan("/a[1]");
    // Four tokens and the end token are expected. The assertion stops the test before t[3] could
    // be read out of range.
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t[0].kind, kTokLiteral);
    EXPECT_EQ(t[1].kind, kTokOpenBracket);
    EXPECT_EQ(t[2].integer, 1);
    EXPECT_EQ(t[3].kind, kTokCloseBracket);
}

TEST(Type1Tokenizer, WorkAreaBounds) {
    // 127 free bytes: no token, before any character is read.
    std::vector<Scanned> t = Scan("abc", 200, 73);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].kind, kTokNoRoom);
    // One byte more, 200 - 72 = 128, is enough for a token, which fixes the limit exactly.
    EXPECT_EQ(Scan("abc", 200, 72)[0].kind, kTokName);
    // A string longer than the area is cut at it, and marked.
    const std::string big = "(" + std::string(1000, 'x') + ")";
    Bytes bytes(big.begin(), big.end());
    ProgramStream s;
    StreamOpen(&s, bytes.data(), bytes.size());
    // The buffer has 300 bytes but the tokenizer is told of 200. The last 100 keep the value 0xEE
    // and show a write past the stated size.
    Bytes area(300, 0xEE);
    TokenState st{&s, area.data(), 200, 0, {}};
    NextToken(&st);
    EXPECT_EQ(st.token.kind, kTokString);
    EXPECT_TRUE(st.token.overflow);
    // Strictly less than the area size, so the cut text leaves at least one byte of the area over.
    EXPECT_LT(st.token.length, 200);
    for (size_t i = 200; i < area.size(); ++i) ASSERT_EQ(area[i], 0xEE) << i;
}

TEST(Type1Tokenizer, EexecForms) {
    // Encrypts clear text as eexec does (key 55665, four leading bytes).
    auto encrypt = [](const std::string& clear) {
        Bytes out;
        uint16_t r = 55665;
        std::string plain = std::string("\x01\x02\x03\x04", 4) + clear;
        for (char ch : plain) {
            // The clear byte is combined with the high byte of the key. At the start the key is
            // 0xD971, so the leading byte 0x01 becomes 0x01 ^ 0xD9 = 0xD8.
            const uint8_t c = uint8_t(uint8_t(ch) ^ (r >> 8));
            // The next key comes from the cipher byte, which a decoder has as well, so both sides
            // stay in step. The product needs uint32_t: it can reach about 3.5 billion, too much
            // for a signed int. The cast then keeps the low 16 bits; after the first byte 0xD8 the
            // key is 2004.
            r = uint16_t((uint32_t(c) + r) * 52845u + 22719u);
            out.push_back(c);
        }
        return out;
    };
    const std::string clear = "/Private 10 dict";
    Bytes cipher = encrypt(clear);
    // Decrypts a copy, so the same input can be run as segmented and as not segmented. Once
    // StartEexec has returned 0, the clear text starts at the cursor, with the four leading bytes
    // already gone.
    auto run = [&](const Bytes& input, bool segmented) {
        Bytes b = input;
        ProgramStream s;
        StreamOpen(&s, b.data(), b.size());
        EXPECT_EQ(StartEexec(&s, segmented), 0);
        // Cut to the length of the expected text, or less if the stream holds less, so extra bytes
        // at the end don't spoil the comparison.
        return std::string(reinterpret_cast<char*>(s.cursor), std::min(clear.size(), size_t(s.end - s.cursor)));
    };
    // Hex after CR LF.
    std::string hex = "\r\n";
    for (size_t i = 0; i < cipher.size(); ++i) {
        char h[3];
        snprintf(h, sizeof h, "%02X", cipher[i]);
        hex += h;
        // A line break after every seventh byte puts white space between the digit pairs, which
        // the hex decoder has to pass over.
        if (i % 7 == 6) hex += "\n";
    }
    EXPECT_EQ(run(Bytes(hex.begin(), hex.end()), false), clear);
    // A binary part whose first byte is a TAB: kept in a segmented program only.
    Bytes tabbed;
    // Make the TAB the first encrypted byte by choosing the leading random byte.
    for (int32_t lead = 0; lead < 256; ++lead) {
        uint16_t r = 55665;
        std::string plain = std::string(1, char(lead)) + std::string("\x02\x03\x04", 3) + clear;
        Bytes out;
        for (char ch : plain) {
            const uint8_t c = uint8_t(uint8_t(ch) ^ (r >> 8));
            r = uint16_t((uint32_t(c) + r) * 52845u + 22719u);
            out.push_back(c);
        }
        if (out[0] == '\t') {
            tabbed = out;
            break;
        }
    }
    ASSERT_FALSE(tabbed.empty());
    // The space stands for the separator after the eexec operator. The TAB behind it is data,
    // though it looks like more white space.
    Bytes withSpace = {' '};
    withSpace.insert(withSpace.end(), tabbed.begin(), tabbed.end());
    EXPECT_EQ(run(withSpace, true), clear);
    // Skipping the TAB as white space starts the decryption one byte late, so the text can't
    // match.
    EXPECT_NE(run(withSpace, false), clear);
    Bytes empty = {'\r', '\n'};
    ProgramStream s;
    StreamOpen(&s, empty.data(), empty.size());
    // White space with no encrypted byte after it is reported with code 2, not treated as an empty
    // part.
    EXPECT_EQ(StartEexec(&s, false), 2);
}

// The URW base fonts as Debian installs them (clear text, binary encrypted part), and the
// PFB and hex PFA forms fontTools writes of them (t1binary misplaces the end of the
// encrypted part of two of them).
struct UrwForms {
    // Parallel lists: index i is the same font in all three. All are empty when the forms could
    // not be made.
    std::vector<std::string> raw, pfb, pfa;
};

// Writes the forms into folder, which must exist. If the fonts, fontTools or a successful script
// run is lacking, the lists stay empty and the callers skip their test.
UrwForms MakeForms(const std::string& folder) {
    UrwForms f;
    const std::string urw = "/usr/share/fonts/type1/urw-base35";
    if (!std::filesystem::exists(urw)) return f;
    if (system("/usr/bin/python3 -c 'import fontTools' 2>/dev/null") != 0) return f;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(urw))
        if (e.path().extension() == ".t1") names.push_back(e.path().string());
    // Directory order is unspecified. Sorting gives the same order on each run.
    std::sort(names.begin(), names.end());
    const std::string peer = std::string(VX_CORE_SOURCE_DIR) + "/fonts/type1/tests/peers/eexec_plain.py";
    std::string command = "/usr/bin/python3 '" + peer + "' '" + folder + "'";
    // All fonts go to one Python process, so the interpreter and fontTools load once.
    for (const std::string& n : names) command += " '" + n + "'";
    if (system(command.c_str()) != 0) return f;
    // The lists are filled after the script has succeeded, so a partial run is never taken for a
    // full set.
    for (const std::string& n : names) {
        const std::string base = folder + "/" + std::filesystem::path(n).stem().string();
        f.raw.push_back(n);
        f.pfb.push_back(base + ".pfb");
        f.pfa.push_back(base + ".pfa");
    }
    return f;
}

// A PFB's segments joined behind the first header, as the parser reads them.
Bytes Joined(Bytes b) {
    // Input that doesn't start with the PFB marker 128, such as a PFA or the installed form, goes
    // back unchanged. That lets callers pass any of the forms.
    if (b.size() < 6 || b[0] != 128) return b;
    // The first header stays in place because Decrypted recognises a segmented program by it.
    Bytes out(b.begin(), b.begin() + 6);
    size_t at = 0;
    // Types 1 and 2 are text and binary data. The end marker, type 3, or anything else ends the
    // loop.
    while (at + 6 <= b.size() && b[at] == 128 && (b[at + 1] == 1 || b[at + 1] == 2)) {
        // The length is little-endian: the bytes 34 12 00 00 (hex) mean 0x1234 = 4660. It is
        // limited to what is left in the file, and the loop condition keeps that subtraction from
        // going below zero. The top byte is widened first, since shifting it as an int could reach
        // the sign bit.
        const size_t n = std::min<size_t>(b[at + 2] | b[at + 3] << 8 | b[at + 4] << 16 | size_t(b[at + 5]) << 24,
                                          b.size() - at - 6);
        out.insert(out.end(), b.begin() + long(at) + 6, b.begin() + long(at + 6 + n));
        at += 6 + n;
    }
    return out;
}

// Decrypts a program the way the parser does, up to the first literal after eexec; the clear text.
Bytes Decrypted(Bytes program) {
    // Works on its own copy of the program. An empty result means that no eexec was found or that
    // StartEexec failed.
    ProgramStream s;
    StreamOpen(&s, program.data(), program.size());
    const bool segmented = StreamNext(&s) == 128;
    if (segmented) {
        // The rest of a segment header: one type byte and four length bytes.
        uint8_t h[5];
        StreamRead(&s, h, 5);
    } else {
        StreamBack(&s);
    }
    Bytes area(65535);
    TokenState t{&s, area.data(), area.size(), 0, {}};
    for (;;) {
        // Earlier tokens are not needed again, so each one may use the whole area.
        t.free = 0;
        NextToken(&t);
        if (t.token.kind == kTokEnd || t.token.kind == kTokNoRoom || t.token.kind == kTokBadString) return {};
        // The kind is checked as well as the text, so a string or a literal /eexec doesn't end the
        // search.
        if (t.token.kind == kTokName && TokenIs(t.token, "eexec")) break;
    }
    if (segmented) {
        // A second segment header, if one is still there, is skipped. Any other byte is put back,
        // as it belongs to what StartEexec has to read.
        if (StreamNext(&s) == 128) {
            uint8_t h[5];
            StreamRead(&s, h, 5);
        } else {
            StreamBack(&s);
        }
    }
    if (StartEexec(&s, segmented) != 0) return {};
    // Runs to the end of the stream, so the bytes behind the encrypted part are in it too,
    // decrypted into noise.
    return Bytes(s.cursor, s.end);
}

class Type1Programs : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without its folder.
    void SetUp() override { ASSERT_TRUE(folders_.Make("type1")); }
    vxtest::TempFolders folders_;
};

TEST_F(Type1Programs, EexecEqualsFontTools) {
    UrwForms f = MakeForms(folders_.dir());
    if (f.raw.empty()) GTEST_SKIP() << "fonts-urw-base35 or fontTools are not installed";
    EXPECT_EQ(f.raw.size(), 35u);
    for (size_t i = 0; i < f.raw.size(); ++i) {
        SCOPED_TRACE(f.raw[i]);
        // The expected text is named after the full file name with its extension, unlike the .pfb
        // and .pfa files, which use the stem.
        const Bytes want = ReadAll(folders_.dir() + "/" + std::filesystem::path(f.raw[i]).filename().string() + ".plain");
        // An unreadable file would give an empty vector, and after the resize below anything would
        // equal that.
        ASSERT_GT(want.size(), 1000u);
        for (const std::string& form : {f.pfb[i], f.pfa[i], f.raw[i]}) {
            SCOPED_TRACE(form);
            Bytes got = Decrypted(Joined(ReadAll(form)));
            ASSERT_GE(got.size(), want.size());
            // Drops the decrypted trailer, so the comparison covers exactly the encrypted part.
            got.resize(want.size());
            EXPECT_TRUE(got == want);
        }
    }
}

// Joins an array's numbers with single spaces. A missing key or a value that is no array gives an
// empty string, so Summary still prints the key's line.
std::string Numbers(const ProgramValue* v) {
    std::string s;
    if (!v || v->kind != kValArray) return s;
    for (uint32_t i = 0; i < v->length; ++i) {
        char b[32];
        const ProgramValue& e = v->array[i];
        // %g prints six significant digits and no trailing zeros, so a float near 0.001 prints as
        // 0.001, and an integer 5 and a real 5.0 look the same.
        snprintf(b, sizeof b, "%g", e.kind == kValInteger ? double(e.integer) : double(e.real));
        s += (i ? " " : "") + std::string(b);
    }
    return s;
}

// The face in the peer's summary form.
std::string Summary(const FontProgram* f) {
    std::ostringstream o;
    o << "charstrings " << f->charStringCount << "\n";
    o << "subrs " << f->subrCount << "\n";
    for (const char* k : {"BlueValues", "OtherBlues", "StdHW", "StdVW", "StemSnapH", "StemSnapV"})
        o << k << " " << Numbers(DictValue(f->privateDict, k)) << "\n";
    o << "FontMatrix " << Numbers(DictValue(f->font, "FontMatrix")) << "\n";
    // Read from the hint parameters, not the dictionary, so a program that doesn't set lenIV shows
    // the default.
    o << "lenIV " << f->hints->lenIV << "\n";
    const ProgramValue* e = DictValue(f->font, "Encoding");
    // The shared table is recognised by its address. An encoding built by the program takes the
    // other branch, where the codes that aren't .notdef are listed.
    if (e && e->encoding == StandardEncodingTable()) {
        o << "encoding standard\n";
    } else if (e && e->encoding) {
        for (int32_t c = 0; c < 256; ++c)
            if (strcmp(reinterpret_cast<const char*>(e->encoding[c].bytes), ".notdef") != 0)
                o << "enc " << c << " " << e->encoding[c].bytes << "\n";
    }
    return o.str();
}

TEST_F(Type1Programs, ParsedFacesEqualT1disasm) {
    UrwForms f = MakeForms(folders_.dir());
    if (f.raw.empty() || !Have("t1disasm")) GTEST_SKIP() << "fonts-urw-base35 or t1utils are not installed";
    const std::string peer = std::string(VX_CORE_SOURCE_DIR) + "/fonts/type1/tests/peers/t1disasm_summary.py";
    int32_t programs = 0;
    for (size_t i = 0; i < f.raw.size(); ++i) {
        SCOPED_TRACE(f.raw[i]);
        // t1disasm reads the PFB: from the installed form it loses the end of two fonts.
        const std::string want = Output("/usr/bin/python3 '" + peer + "' '" + f.pfb[i] + "'");
        // Output hides a failed script behind an empty string, so this is where such a failure
        // shows.
        ASSERT_FALSE(want.empty());
        for (const std::string& form : {f.pfb[i], f.pfa[i]}) {
            SCOPED_TRACE(form);
            Tracker t;
            const Bytes program = ReadAll(form);
            FontProgram* face = nullptr;
            // Starts at a value the parser is not expected to store, so the check for 0 below
            // proves that it was written.
            int32_t mm = -1;
            ASSERT_EQ(OpenFontProgram(program.data(), program.size(), &t.ops, &face, &mm, 0), kT1Ok);
            ++programs;
            EXPECT_EQ(mm, 0);
            EXPECT_EQ(Summary(face), want);
            // The table is sorted for the binary search.
            for (int32_t g = 0; g < face->charStringCount; g += 7)
                EXPECT_EQ(FindCharString(face, reinterpret_cast<const char*>(face->charStrings[g].name)),
                          &face->charStrings[g]);
            EXPECT_NE(FindCharString(face, ".notdef"), nullptr);
            // A missing name gives null, not a neighbouring entry from the search.
            EXPECT_EQ(FindCharString(face, "no-such-glyph"), nullptr);
            char* name = nullptr;
            // 65 + 256 = 321 has the low byte 65, so the name of code 65 is expected.
            EXPECT_EQ(GetEncodingName(face, 65 + 256, &t.ops, &name), kT1Ok);   // the low byte
            EXPECT_STREQ(name, reinterpret_cast<const char*>(DictValue(face->font, "Encoding")->encoding[65].bytes));
            // The name is a block from the same memory slots and belongs to the caller. Without
            // this free, the check for live blocks below would fail.
            t.ops.free(t.ops.user, name);
            EXPECT_EQ(CloseFontProgram(&face, &t.ops), kT1Ok);
            EXPECT_EQ(face, nullptr);
            EXPECT_TRUE(t.live.empty()) << t.live.size() << " blocks left";
            EXPECT_EQ(t.strayFrees, 0);
        }
    }
    // 35 fonts in two forms each.
    EXPECT_EQ(programs, 70);
}

// A program t1asm assembles from its text form; the private lines and glyphs given.
std::string Assemble(const std::string& folder, const std::string& name, const std::string& priv,
                     const std::string& glyphs, int32_t declared, bool pfb) {
    // t1asm turns the braced charstring commands into bytes and encrypts what follows "currentfile
    // eexec". The encoding names one code, 65 as A, and the rest are .notdef. The declared
    // CharStrings size is independent of the glyphs passed in, so a test can let the two differ.
    const std::string text =
        "%!PS-AdobeFont-1.0: Test 001.000\n12 dict begin\n/FontName /Test def\n/FontType 1 def\n"
        "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/Encoding 256 array\n"
        "0 1 255 {1 index exch /.notdef put} for\ndup 65 /A put\nreadonly def\ncurrentdict end\n"
        "currentfile eexec\ndup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
        "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n" +
        priv + "\n/Subrs 1 array\ndup 0 {\n\treturn\n\t} NP\nND\n2 index /CharStrings " + std::to_string(declared) +
        " dict dup begin\n" + glyphs + "end\nend\nreadonly put\nnoaccess put\n"
        "dup /FontName get exch definefont pop\nmark currentfile closefile\ncleartomark\n";
    const std::string src = folder + "/" + name + ".txt", out = folder + "/" + name + (pfb ? ".pfb" : ".pfa");
    FILE* f = fopen(src.c_str(), "wb");
    if (!f) return "";
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    const std::string command = "t1asm " + std::string(pfb ? "-b" : "-a") + " '" + src + "' '" + out + "' 2>/dev/null";
    // An empty path stands for any failure, here or when the source file can't be opened.
    return system(command.c_str()) == 0 ? out : "";
}

// n counts .notdef, so 3 gives .notdef, g1 and g2.
std::string Glyphs(int32_t n) {
    std::string s = "/.notdef {\n\t0 500 hsbw\n\tendchar\n\t} ND\n";
    for (int32_t i = 1; i < n; ++i) s += "/g" + std::to_string(i) + " {\n\t0 500 hsbw\n\tendchar\n\t} ND\n";
    return s;
}

TEST_F(Type1Programs, AssembledProgramsAndTheirLimits) {
    if (!Have("t1asm")) GTEST_SKIP() << "t1utils is not installed";
    struct Case {
        const char* name;
        std::string priv;
        int32_t glyphs, declared;
        int32_t rc;
    };
    std::string sixteen = "/BlueValues [";
    // The values are 0, 10, 20 and so on up to 150.
    for (int32_t i = 0; i < 16; ++i) sixteen += std::to_string(i * 10) + " ";
    sixteen += "] def";
    const Case cases[] = {
        {"defaults", "", 3, 3, kT1Ok},
        {"sixteen", sixteen, 3, 3, kT1Ok},
        {"short", "", 250, 300, kT1Ok},
        {"named", "/BlueScale /oops def\n/BlueShift 9 def", 3, 3, kT1Ok},
    };
    for (bool pfb : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (pfb ? " pfb" : " pfa"));
            const std::string path = Assemble(folders_.dir(), c.name, c.priv, Glyphs(c.glyphs), c.declared, pfb);
            ASSERT_FALSE(path.empty());
            Bytes program = ReadAll(path);
            Tracker t;
            FontProgram* face = nullptr;
            int32_t mm = 0;
            ASSERT_EQ(OpenFontProgram(program.data(), program.size(), &t.ops, &face, &mm, 0), c.rc);
            // Points into the face, so it must not be used after CloseFontProgram.
            const HintParameters& h = *face->hints;
            const std::string n = c.name;
            if (n == "defaults") {
                // The default has float precision. Written as a plain double, 0.039625 differs in
                // the low bits and the exact comparison would fail.
                EXPECT_DOUBLE_EQ(h.blueScale, double(0.039625f));
                EXPECT_EQ(h.blueShift, 7);
                EXPECT_EQ(h.blueFuzz, 1);
                EXPECT_EQ(h.lenIV, 4);
                EXPECT_NEAR(h.expansionFactor, 0.06, 1e-7);
                char* name = nullptr;
                EXPECT_EQ(GetEncodingName(face, 65, &t.ops, &name), kT1Ok);
                // The program has no glyph called A. The name comes from the encoding, whether or
                // not a charstring exists.
                EXPECT_STREQ(name, "A");
                t.ops.free(t.ops.user, name);
                EXPECT_EQ(GetEncodingName(face, 66, &t.ops, &name), kT1Ok);
                EXPECT_STREQ(name, ".notdef");
                t.ops.free(t.ops.user, name);
            } else if (n == "sixteen") {
                // The hint parameters keep the first 14 of the 16 values, the last being 13 * 10 =
                // 130, while the dictionary keeps all 16.
                EXPECT_EQ(h.blueValueCount, 14);
                EXPECT_EQ(h.blueValues[13], 130);
                EXPECT_EQ(DictValue(face->privateDict, "BlueValues")->length, 16);
            } else if (n == "short") {
                // 300 entries were declared and 250 are present. The count is of those read.
                EXPECT_EQ(face->charStringCount, 250);
            } else if (n == "named") {
                // A name stands where a number is needed, so the default remains.
                EXPECT_DOUBLE_EQ(h.blueScale, double(0.039625f));
                EXPECT_EQ(h.blueShift, 9);   // parsing went on
            }
            CloseFontProgram(&face, &t.ops);
            EXPECT_TRUE(t.live.empty());
            EXPECT_EQ(t.strayFrees, 0);
        }
    }
}

// Programs written here in clear text (the encrypted part need not be encrypted to test
// what follows it, so these carry their Private dictionary before any eexec).
int32_t OpenText(const std::string& text, Tracker& t, FontProgram** face) {
    // This buffer is gone when the function returns, yet callers go on to read the face's
    // charstrings. The face must therefore not depend on the caller's bytes.
    Bytes b(text.begin(), text.end());
    int32_t mm = 0;
    return OpenFontProgram(b.data(), b.size(), &t.ops, face, &mm, 0);
}

TEST(Type1Parser, BoundsAndMalformedPrograms) {
    const std::string head = "%!FontType1\n/FontName /T def /Encoding StandardEncoding def\n";
    const std::string priv = "/Private 5 dict dup begin\n";
    const std::string chars = "/CharStrings 1 dict dup begin /A 3 RD abc ND end\n";
    // Blanks lengthen a program without adding a token.
    const std::string pad(400, ' ');
    {
        Tracker t;
        FontProgram* face = nullptr;
        ASSERT_EQ(OpenText(head + priv + chars + pad, t, &face), kT1Ok);
        EXPECT_EQ(DictValue(face->font, "Encoding")->encoding, StandardEncodingTable());
        ASSERT_EQ(face->charStringCount, 1);
        // The length is given because charstring bytes need not end in a zero. They come back as
        // they stood in the program, still undecoded.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(face->charStrings[0].bytes), 3), "abc");
        CloseFontProgram(&face, &t.ops);
        EXPECT_TRUE(t.live.empty());
        EXPECT_EQ(t.strayFrees, 0);   // the shared encoding was not given back
    }
    // An array larger than the work area ends parsing with 5, nothing written past it.
    std::string huge = "/BlueValues [";
    for (int32_t i = 0; i < 9000; ++i) huge += "1 ";
    huge += "] def\n";
    const struct {
        const char* what;
        std::string text;
        // kT1BadFont is for programs that break a rule: the 3000-byte charstring, for one, has
        // just 3 + 400 bytes behind it. kT1NoMemory is for work space that runs out, which is also
        // how the two-byte program ends.
        int32_t rc;
    } cases[] = {
        {"ends before the CharStrings", head + priv + pad, kT1BadFont},
        {"array past the work area", head + priv + huge + chars, kT1NoMemory},
        {"charstring past the end", head + priv + "/CharStrings 1 dict dup begin /A 3000 RD abc" + pad, kT1BadFont},
        {"negative Subrs", head + priv + "/Subrs -1 array\n" + chars + pad, kT1BadFont},
        {"Subrs index outside", head + priv + "/Subrs 1 array dup 5 1 RD x NP\n" + chars + pad, kT1BadFont},
        {"zero CharStrings", head + priv + "/CharStrings 0 dict\n" + pad, kT1BadFont},
        {"encoding code outside", "/Encoding 256 array dup 300 /A put def\n" + priv + chars + pad, kT1BadFont},
        {"bad string", head + "/Notice (abc" + pad, kT1BadFont},
        {"malformed Blend value", head + "/Blend 3 dict dup begin /FontBBox 5 def\n" + priv + chars + pad, kT1BadFont},
        {"tiny program", "/A", kT1NoMemory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tracker t;
        FontProgram* face = nullptr;
        EXPECT_EQ(OpenText(c.text, t, &face), c.rc);
        // A failed open hands out no face, so the parser itself has to release what it had
        // allocated, as the next two checks confirm.
        EXPECT_EQ(face, nullptr);
        EXPECT_TRUE(t.live.empty());
        EXPECT_EQ(t.strayFrees, 0);
    }
    // A WeightVector of more than 16 numbers is refused.
    std::string mm = "%!FontType1\n/WeightVector [";
    for (int32_t i = 0; i < 17; ++i) mm += "0.0588 ";
    mm += "] def /Blend 3 dict dup begin /FontBBox {{0 0} {0 0}} def /Private 5 dict def end\n"
          "currentfile eexec\n";
    // Inside the private Blend dictionary BlueScale has one value per master, two here.
    const std::string tail = "/Private 5 dict dup begin /Blend 3 dict dup begin /Private 5 dict dup begin "
                             "/BlueScale [0.04 0.04] def\n" + chars + pad;
    auto plain = [](const std::string& clear) {
        // The encrypted part as eexec makes it: four bytes, then the clear text.
        std::string out;
        uint16_t r = 55665;
        for (char ch : std::string("\x01\x02\x03\x04", 4) + clear) {
            const uint8_t c = uint8_t(uint8_t(ch) ^ (r >> 8));
            r = uint16_t((uint32_t(c) + r) * 52845u + 22719u);
            out.push_back(char(c));
        }
        return out;
    };
    for (int32_t weights : {2, 17}) {
        SCOPED_TRACE(weights);
        std::string w = "%!FontType1\n/WeightVector [";
        for (int32_t i = 0; i < weights; ++i) w += "0.5 ";
        // Puts a vector of the wanted length in front of the text that follows the first "] def";
        // 5 is the length of that mark. The vector built above is dropped.
        w += "] def" + mm.substr(mm.find("] def") + 5);
        Tracker t;
        FontProgram* face = nullptr;
        Bytes b(w.begin(), w.end());
        const std::string enc = plain(tail);
        // The cipher text follows the line end after eexec directly, in binary form.
        b.insert(b.end(), enc.begin(), enc.end());
        int32_t isMaster = 0;
        const int32_t rc = OpenFontProgram(b.data(), b.size(), &t.ops, &face, &isMaster, 0);
        if (weights == 2) {
            ASSERT_EQ(rc, kT1Ok);
            EXPECT_EQ(isMaster, 1);
            EXPECT_EQ(face->weights->count, 2);
            EXPECT_DOUBLE_EQ(face->weights->values[1], 0.5);
            CloseFontProgram(&face, &t.ops);
        } else {
            EXPECT_EQ(rc, kT1BadFont);
        }
        // Holds on both paths: after the close for 2 weights, and after the refusal for 17.
        EXPECT_TRUE(t.live.empty());
    }
}

TEST(Type1Engine, TransformChecksAndGlyphNames) {
    // The four numbers are the matrix. Too small, too large and singular ones are refused: 2, 2,
    // 2, 2 has the determinant 2 * 2 - 2 * 2 = 0. Swapped axes, with zeros on the diagonal, are
    // accepted.
    const struct {
        float a, b, c, d;
        int32_t rc;
    } cases[] = {
        {1000, 0, 0, -1000, kT1Ok}, {0.5f, 0, 0, 0.5f, kT1BadTransform}, {5000, 0, 0, 5000, kT1BadTransform},
        {0, 1000, 1000, 0, kT1Ok},  {1, 0, 0, 0.5f, kT1BadTransform},     {2, 2, 2, 2, kT1BadTransform},
    };
    for (const auto& c : cases) {
        TransformContext t{};
        EXPECT_EQ(SetupTransform(nullptr, c.a, c.b, c.c, c.d, &t), c.rc) << c.a << " " << c.d;
    }
    TransformContext t{};
    ASSERT_EQ(SetupTransform(nullptr, 1000, 0, 0, -1000, &t), kT1Ok);
    // With no face given, 1000 comes out as a scale of 1.0. forward holds the scale times 65536,
    // hence -65536 for -1, and inverse holds the reciprocal.
    EXPECT_DOUBLE_EQ(t.p[0][0], 1.0);
    EXPECT_DOUBLE_EQ(t.p[1][1], -1.0);
    EXPECT_DOUBLE_EQ(t.forward[1][1], -65536.0);
    EXPECT_DOUBLE_EQ(t.inverse[0][0], 1.0 / 65536.0);
    EXPECT_EQ(t.orientation, 2);
    ASSERT_EQ(SetupTransform(nullptr, 0, 1000, 1000, 0, &t), kT1Ok);
    // The orientation is 2 when the axes keep their places, 0 when they are swapped and 1 for
    // other matrices, such as the turn by 30 degrees below (cosine 0.866, sine 0.5).
    EXPECT_EQ(t.orientation, 0);
    ASSERT_EQ(SetupTransform(nullptr, 866, 500, -500, 866, &t), kT1Ok);
    EXPECT_EQ(t.orientation, 1);

    Tracker mem;
    FontProgram* face = nullptr;
    // B stands before A in the program, so a lookup that relied on file order could return the
    // wrong charstring. The bytes x and y tell the two apart.
    const std::string text = "%!FontType1\n/Private 5 dict dup begin\n/CharStrings 2 dict dup begin /B 1 RD x ND"
                             " /A 1 RD y ND end\n" + std::string(300, ' ');
    ASSERT_EQ(OpenText(text, mem, &face), kT1Ok);
    GlyphRequest r{face, 1000, 0, 0, -1000, 1, "", 0, 0};
    const CharStringEntry* g = nullptr;
    // An empty name is answered like an unknown one, with kT1NoGlyph.
    EXPECT_EQ(PrepareGlyph(&r, &t, &g), kT1NoGlyph);
    r.glyphName = "C";
    EXPECT_EQ(PrepareGlyph(&r, &t, &g), kT1NoGlyph);
    r.glyphName = "A";
    ASSERT_EQ(PrepareGlyph(&r, &t, &g), kT1Ok);
    EXPECT_EQ(g->bytes[0], 'y');
    // Both the scale and the name are now unusable, so the result shows which check comes first.
    r.a = 0.5f;
    r.glyphName = "";
    EXPECT_EQ(PrepareGlyph(&r, &t, &g), kT1BadTransform);   // the transform is checked first
    char* name = nullptr;
    // No name is freed after this call, so the last check also shows that a failed lookup leaves
    // no block behind.
    EXPECT_EQ(GetEncodingName(face, 65, &mem.ops, &name), kT1NoGlyph);   // no Encoding
    CloseFontProgram(&face, &mem.ops);
    EXPECT_TRUE(mem.live.empty());
}

} // namespace
