// The scanner: its edge cases as a table, and its tokens beside Ghostscript's `token`.
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "filters.h"
#include "psi_scan_util.h"

using psitest::ourTokens;

namespace {
// Tests the scanner from single tokens up to the objects, streams and inline images built from
// them. Tables give expected listings, other tests require that reading in place, through a filter
// or byte by byte gives the same result, and the last group compares with Ghostscript where it is
// installed. scanKinds and scanAll call the scanner directly, while ourTokens goes through the
// shared listing. Many results depend on ctx fields such as mode, refSwitch and fontFlags, so a
// test sets these before it scans. Resolver hooks are global and are set back to null by the tests
// that install them.
struct Case {
    const char* input;
    std::vector<std::string> tokens;
};
}  // namespace

TEST_F(PsiTest, ScannerEdgeCases) {
    const std::string n127(127, 'a'), n128(128, 'a');
    // Some rows worked out: 37#1 is a name because bases end at 36, and 2#102 because 2 is no
    // binary digit. <414> gets a final 0 and gives bytes 41 40. In (\0053) the octal escape takes
    // three digits, leaving byte 05 and the character 3. Byte 0x86 starts a 16-bit integer, high
    // byte first, so 01 02 is 258.
    const Case cases[] = {
        {"1e12 1.5E-3 -.5", {"R 1e+12", "R 0.0015", "R -0.5"}},
        {". +", {"N .", "N +"}},
        {"16#FF 16#ff 37#1 1#1 2#102", {"I 255", "I 255", "N 37#1", "N 1#1", "N 2#102"}},
        {"1E 1e+ 1.e2", {"N 1e", "N 1e+", "R 100"}},
        {"4294967297 -2147483649", {"I 1", "I 2147483647"}},
        {"<414>", {"S 4140"}},
        {"<~z~>", {"S 00000000"}},
        {"<~87cURD]i,\"Ebo80~>", {"S 48656C6C6F20576F726C6421"}},
        {"(a\\\nb)", {"S 6162"}},
        {"(a\\\r\nb)", {"S 6162"}},
        {"(x(y)z)", {"S 78287929 7A"}},
        {"(\\101\\q\\n\\0053)", {"S 41710A0533"}},
        {"(unterminated", {"S 756E7465726D696E61746564"}},
        {"/a /", {"L a", "L "}},
        {"/a //b", {"L a", "ERR"}},
        {"<< >> [ ] { }", {"N <<", "N >>", "N [", "N ]", "{", "}"}},
        {">", {"ERR"}},
        {")", {"ERR"}},
        {"%comment\n1%x\r2", {"I 1", "I 2"}},
        {"\x88\x80 \x86\x01\x02 \x8d\x01", {"I -128", "I 258", "B true"}},
        {"\x8e\x03" "abc", {"S 616263"}},
        {"\x91\x01 \x92\x02", {"L add", "N aload"}},
        {"\x91\xe3", {"ERR"}},
        {"\x8d\x02", {"ERR"}},
        {"\x84\x01\x02", {"ERR"}},
    };
    for (const Case& c : cases) {
        // The input passes as a C string, so a row cannot contain a zero byte; inputs with zeros
        // need an explicit length.
        auto got = ourTokens(c.input);
        // "S" lines in the table may carry a blank for readability.
        std::vector<std::string> want;
        for (std::string t : c.tokens) {
            // Blanks are removed only after the two-character prefix, because the blank in "S " is
            // part of the line format.
            if (t.rfind("S ", 0) == 0) t.erase(std::remove(t.begin() + 2, t.end(), ' '), t.end());
            if (t == "L") t = "L ";
            want.push_back(t);
        }
        EXPECT_TRUE(psitest::sameTokens(got, want)) << "input: " << c.input;
    }
    // 127 characters is the longest name accepted. One more is a syntax error, and the 5 behind it
    // must not be listed.
    EXPECT_TRUE(psitest::sameTokens(ourTokens(n127), {"N " + n127}));
    EXPECT_TRUE(psitest::sameTokens(ourTokens(n128 + " 5"), {"ERR"}));
    // With binary tokens off, the byte 128 starts a regular token.
    PS_SetObjectFormat(0);
    // The literal is split because a hexadecimal escape takes every hex digit that follows:
    // "\x80a" would be read as a single escape.
    EXPECT_TRUE(psitest::sameTokens(ourTokens("\x80" "a"), {"N \x80" "a"}));
}

namespace {
// Appends to the vectors without clearing them, so a caller that reuses one must empty it first.
// Comments are read through and not listed. The return value is the last kind scanned, which is
// PST_COMMENT when a comment stopped the scan.
int scanKinds(const std::string& text, std::vector<int>* kinds, std::vector<std::string>* texts = nullptr) {
    PsStream* s = PS_OpenStringStream(text.data(), int32_t(text.size()));
    unsigned char buf[260];
    int k;
    while ((k = PS_ScanToken(s, buf, 1)) != PST_END && k != PST_SYNTAX) {
        if (k == PST_COMMENT) {
            // A result of -1 means the comment ended the document. It is recorded as kind -1 and
            // the scan stops, so in "1 2 %%EOF\n3" the 3 is not reached.
            if (PS_ReadComment(s, nullptr) == -1) {
                kinds->push_back(-1);
                break;
            }
            continue;
        }
        kinds->push_back(k);
        // For an integer the buffer holds the binary value, not digits, so it is turned back into
        // decimal text.
        if (texts) texts->push_back(k == PST_INT ? std::to_string(*reinterpret_cast<int32_t*>(buf))
                                                 : std::string(reinterpret_cast<char*>(buf)));
    }
    PS_ReleaseStream(s);
    return k;
}
}  // namespace

TEST_F(PsiTest, PdfModesReferencesStreamsAndEof) {
    ctx->mode = 4;
    ctx->refSwitch = 1;
    // A reference is one token only in its exact form: a second blank between the numbers, or a
    // letter after the R, gives two integers and a name.
    struct { const char* in; std::vector<int> kinds; } cases[] = {
        {"12 0 R", {PST_REF}},
        {"12 0 Rx", {PST_INT, PST_INT, PST_EXECNAME}},
        {"12  0 R", {PST_INT, PST_INT, PST_EXECNAME}},
        {"1 2 %%EOF\n3", {PST_INT, PST_INT, -1}},
        {"stream\r\nxyz", {PST_STREAM, PST_EXECNAME}},
        {"ID", {PST_ID}},
    };
    for (auto& c : cases) {
        std::vector<int> kinds;
        std::vector<std::string> texts;
        scanKinds(c.in, &kinds, &texts);
        EXPECT_EQ(kinds, c.kinds) << c.in;
        // The reference's token text keeps both numbers and the R, not just the object number.
        if (c.kinds == std::vector<int>{PST_REF}) {
            EXPECT_EQ(texts[0], "12 0 R");
        }
    }
    // PostScript mode skips %%EOF as a comment.
    ctx->mode = 0;
    std::vector<int> kinds;
    scanKinds("1 %%EOF\n2", &kinds);
    EXPECT_EQ(kinds, (std::vector<int>{PST_INT, PST_INT}));
    // A missing endobj is supplied in PDF mode.
    ctx->mode = 2;
    ctx->pdfObjState[0] = 1;
    ctx->pdfObjState[1] = 0;
    std::vector<std::string> texts;
    // scanKinds appends, so the kinds of the previous scan have to go first.
    kinds.clear();
    scanKinds("obj2", &kinds, &texts);
    // Must stop the test on failure, since the next line indexes the first element.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "endobj");
    ctx->mode = 0;
}

TEST_F(PsiTest, FontProgramFlagsTurnNamesIntoZeroUntilCleartomark) {
    // With these flags names before cleartomark scan as the number 0, while the 5 keeps its value.
    // cleartomark itself comes through as a name, changes the flags to 0x100, and the x after it
    // is an ordinary name again.
    ctx->fontFlags = 0x11;
    std::vector<int> kinds;
    std::vector<std::string> texts;
    scanKinds("abc 5 def cleartomark x", &kinds, &texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"0", "5", "0", "cleartomark", "x"}));
    EXPECT_EQ(ctx->fontFlags, 0x100);
}

TEST_F(PsiTest, ReadTokenModes) {
    // The rows show where each mode stops. Mode 1 ends at a blank, a parenthesis or a line end;
    // mode 2 keeps blanks, tabs and parentheses up to the line end; mode 3 keeps a blank but ends
    // at a form feed; mode 4 keeps a tab but ends at a blank; mode 5 keeps blanks but ends at a
    // line feed or a backslash. The last column is the line-end character that stopped the read,
    // 10 or 13, and -1 for other enders.
    struct { int mode; const char* in; const char* want; int term; } cases[] = {
        {1, "abc def", "abc", -1},      {1, "ab(c", "ab", -1},   {1, "ab\\c)", "ab\\c", -1},
        {1, "ab\nc", "ab", 10},         {2, "a b(c)\td\re", "a b(c)\td", 13},
        {3, "a b\fc", "a b", -1},       {4, "a\tb c", "a\tb", -1}, {5, "a b\nc(d", "a b\nc", 10},
        {5, "x\\y", "x", -1},
    };
    for (auto& c : cases) {
        PsStream* s = PS_OpenStringStream(c.in, int32_t(std::strlen(c.in)));
        unsigned char buf[64];
        int term = 0;
        s->readToken(s, buf, 64, nullptr, c.mode, &term);
        EXPECT_STREQ(reinterpret_cast<char*>(buf), c.want) << c.mode << " " << c.in;
        EXPECT_EQ(term, c.term) << c.mode << " " << c.in;
        PS_ReleaseStream(s);
    }
}

namespace {
// A decoding filter that passes its source on a few bytes per fill, so that tokens straddle
// the refills of its queue.
struct Trickle : PsFilter {
    // Bytes passed on per fill. It must lie between 1 and 8, the size of trickleFill's buffer.
    int32_t piece;
};
// Returns zero when the source has nothing more, which tells the filter that its data has ended.
// Otherwise the bytes are queued exactly as they were read.
int trickleFill(PsFilter* f) {
    unsigned char b[8];
    PsStream* src = PS_FilterSource(f);
    const int32_t n = src->read(src, b, static_cast<Trickle*>(f)->piece);
    return n > 0 && PS_FilterQueue(f, b, n);
}
// The filters' own peek behind another function: readers then take the bytes one at a time.
int (*g_queuePeek)(PsStream*) = nullptr;
// One global pointer serves every wrapped filter, so they must all share the same original peek.
int wrappedPeek(PsStream* s) { return g_queuePeek(s); }

PsStream* trickle(PsStream* source, int32_t piece, bool byteAtATime) {
    // The size of Trickle is passed so that the allocation has room for piece behind the base
    // filter. The fill function is replaced below, so no Ascii85 decoding takes place despite the
    // kind given.
    auto* f = static_cast<Trickle*>(PS_NewFilter(source, 1, PSK_A85, 16, sizeof(Trickle)));
    if (!f) return nullptr;
    f->piece = piece;
    f->fill = trickleFill;
    if (byteAtATime) {
        // The original must be saved before it is replaced; the other way round wrappedPeek would
        // call itself without end.
        g_queuePeek = f->peek;
        f->peek = wrappedPeek;
    }
    return f;
}
}  // namespace

// Tokens and bytes read from a filter's decoded queue, in place or a byte at a time, are those
// of the same text in a string, whatever the size of the pieces it arrives in.
TEST_F(PsiTest, FilteredTextReadsAsTheStringItself) {
    // The explicit length 5 keeps the zero byte and the text behind it, which a plain C string
    // would cut off.
    const std::string texts[] = {"abc def",      "ab(c",          "ab\\c) x",       "ab\nc",   "a b(c)\td\re f",
                                 "a b\fc",       "a\tb c",        "a b\nc(d",       "x\\y",    "long_name_past_pieces/next",
                                 "1.5e3 2 R",    "\x80" "abc\r\n", std::string("a\0b c", 5), ""};
    for (const std::string& text : texts)
        for (int mode = 1; mode <= 5; ++mode)
            for (int32_t piece : {1, 2, 3, 8}) {
                PsStream* plain = PS_OpenStringStream(text.data(), int32_t(text.size()));
                // Each filter needs a source of its own, because reading through one moves its
                // source on.
                PsStream* sources[2] = {PS_OpenStringStream(text.data(), int32_t(text.size())),
                                        PS_OpenStringStream(text.data(), int32_t(text.size()))};
                PsStream* filtered[2] = {trickle(sources[0], piece, false), trickle(sources[1], piece, true)};
                ASSERT_TRUE(filtered[0] && filtered[1]);
                // With room for only 5 bytes, long names are cut and continue in the next round,
                // and short texts run past their end. Four rounds therefore cover full buffers,
                // enders and repeated reads at the end of the data.
                for (int round = 0; round < 4; ++round) {
                    unsigned char want[64];
                    int wantTerm = 0;
                    const int32_t n = plain->readToken(plain, want, 5, nullptr, mode, &wantTerm);
                    // The byte after the token is compared too, which shows whether the ender was
                    // taken or left in the stream.
                    const int wantNext = plain->getc(plain);
                    for (PsStream* f : filtered) {
                        unsigned char got[64];
                        int term = 0;
                        const std::string where = text + " mode " + std::to_string(mode) + " piece " +
                                                  std::to_string(piece) + " round " + std::to_string(round) +
                                                  (f == filtered[1] ? " byte at a time" : "");
                        ASSERT_EQ(f->readToken(f, got, 5, nullptr, mode, &term), n) << where;
                        EXPECT_EQ(std::string(reinterpret_cast<char*>(got)), std::string(reinterpret_cast<char*>(want)))
                            << where;
                        EXPECT_EQ(term, wantTerm) << where;
                        EXPECT_EQ(f->getc(f), wantNext) << where;
                    }
                }
                for (PsStream* f : filtered) {
                    // The filter's own count must agree with the string's position however the
                    // bytes were taken.
                    EXPECT_EQ(static_cast<PsFilter*>(f)->delivered, int32_t(plain->tell(plain))) << text;
                    PS_ReleaseStream(f);
                }
                // The sources belong to the test and are released only after the filters that read
                // from them.
                for (PsStream* s : sources) PS_ReleaseStream(s);
                PS_ReleaseStream(plain);
            }
}

namespace {
// A string stream's own getc behind another function: the scanner then reads it byte by byte.
int (*g_stringGetc)(PsStream*) = nullptr;
int wrappedGetc(PsStream* s) { return g_stringGetc(s); }

// One step of a scan; the defaulted comparison takes in all three fields. The test below also
// stores its closing state in this form, as a record of context fields and one of kind -2 with the
// bytes left over.
struct Scanned {
    int kind;
    std::string text;
    int64_t consumed;
    bool operator==(const Scanned&) const = default;
};
// Every token of a stream with what the scanner left in its buffer and the bytes taken so far
// (strings, hexadecimal strings and comments read through as the object builder reads them).
std::vector<Scanned> scanAll(PsStream* s, int binary, const std::function<int64_t()>& consumed) {
    std::vector<Scanned> out;
    // The limit keeps a scanner that stops advancing from hanging the test. A syntax error does
    // not end the loop, so scanning on after an error is compared as well.
    for (int guard = 0; guard < 10000; ++guard) {
        // Cleared on each turn, so a token that writes nothing compares as empty text and not as
        // leftovers.
        unsigned char buf[260] = {};
        const int k = PS_ScanToken(s, buf, binary);
        std::string text;
        // Binary values may contain zero bytes, so four bytes are taken by count; the other kinds
        // hold a terminated string.
        if (k == PST_INT || k == PST_REAL || k == PST_BOOL || k == PST_BINSTRING) text.assign(reinterpret_cast<char*>(buf), 4);
        else text = reinterpret_cast<char*>(buf);
        unsigned char* raw = nullptr;
        // The body has to be read here or the next scan would start inside it. Its length joins
        // the text, so "(str)" adds "|3".
        if (k == PST_STRING) text += "|" + std::to_string(PS_ReadLiteralString(s, &raw));
        else if (k == PST_HEX) text += "|" + std::to_string(PS_ReadHexString(s, &raw));
        else if (k == PST_COMMENT) text += "|" + std::to_string(PS_ReadComment(s, nullptr));
        if (raw) PS_Free(raw);
        out.push_back({k, text, consumed()});
        // Sequences, number arrays and stream data are not tokens to scan through, so the loop
        // stops and the rest is compared as left-over bytes.
        if (k == PST_END || k == PST_BOS || k == PST_NUMARRAY || k == PST_STREAM) break;
    }
    return out;
}
}  // namespace

// Tokens taken in place from a string or a filter's queue are those read a byte at a time:
// their kinds, texts and values, and where the stream stands after each (the white space
// after a number taken, a name's ender left), in every mode the scanner treats apart.
TEST_F(PsiTest, TokensScannedInPlaceEqualTokensReadByteByByte) {
    // Names on both sides of the 127-character limit, since the length check must hold on every
    // reading path.
    const std::string n127(127, 'n'), n128(128, 'n');
    const std::string texts[] = {
        "  1 2.5 -3 +4 .5 1e3 1E3 2#101 16#ff 36#zz 4294967296 - + -. abc /lit //imm // /",
        "[1 2]{dup exch}<<\n/A 1>> >> > (str (in) \\) x) <41 42> <~87cURD]i,\"Ebo80~> )",
        "1\r2\r\n3\n4\t5\f6\0" "7%c\n8 9%eol\r\n10" + std::string("\x1a" "11 \x04 12", 8),
        "/" + n127 + " " + n127 + " /" + n128 + " " + n128 + " x",
        "a\x80" "b \x80\x81 \x88\x05 \x84\x01\x02\x03\x04 z",
        "\x01M x \x1b%-12345X@PJL\r\n@PJL x\r\ny 1",
        "1 0 R 12 0 obj << /Length 3 >> stream\r\nabc\nendstream",
        "2 0 obj 5 6 endobj 3 0 obj /n stream \nxyz",
        "/F 1 Tf 1 0 0 1 72 720 Tm (Hi) Tj [(a) -120 (b)] TJ BI /W 1 ID x EI Q",
        "/CharStrings 2 dict dup begin /a 3 RD xyz ND cleartomark 0 0 end",
        "",
        "   \n\t  ",
        "x",
    };
    // Mode 0 runs plain, with binary tokens and with font flags; modes 2 and 9 run plain, and mode
    // 4 with references on.
    struct Setting {
        int mode, binary, refSwitch, fontFlags;
    } settings[] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0x11}, {2, 0, 0, 0}, {4, 0, 1, 0}, {9, 0, 0, 0}};
    for (const Setting& set : settings)
        for (const std::string& text : texts) {
            const std::string where = "mode " + std::to_string(set.mode) + " binary " + std::to_string(set.binary) +
                                      " flags " + std::to_string(set.fontFlags) + ": " + text.substr(0, 40);
            // Scanning changes these context fields, so each run sets them afresh. Without that,
            // the end state of one stream would alter the tokens of the next.
            auto run = [&](PsStream* s, const std::function<int64_t()>& consumed) {
                ctx->mode = set.mode;
                ctx->refSwitch = set.refSwitch;
                ctx->fontFlags = set.fontFlags;
                ctx->dictNesting = 0;
                ctx->pdfObjState[0] = ctx->pdfObjState[1] = 0;
                std::vector<Scanned> got = scanAll(s, set.binary, consumed);
                // The context after the scan belongs to the result: two paths with equal tokens
                // could still leave a different nesting or flags behind.
                got.push_back({ctx->dictNesting, std::to_string(ctx->fontFlags), ctx->pdfObjState[0]});
                std::string left;  // where the scan stopped: the bytes after it
                for (int c; (c = s->getc(s)) >= 0;) left += char(c);
                got.push_back({-2, left, 0});
                return got;
            };
            // Byte by byte: the string's getc hidden behind a wrapper.
            PsStream* slow = PS_OpenStringStream(text.data(), int32_t(text.size()));
            g_stringGetc = slow->getc;
            slow->getc = wrappedGetc;
            // This slow reading is the reference that every other way of reading the same text is
            // held against.
            const std::vector<Scanned> want = run(slow, [&] { return slow->tell(slow); });
            PS_ReleaseStream(slow);
            PsStream* fast = PS_OpenStringStream(text.data(), int32_t(text.size()));
            EXPECT_EQ(run(fast, [&] { return fast->tell(fast); }), want) << where;
            PS_ReleaseStream(fast);
            // Page ranges over the text, split in two, read a block at a time.
            PsStream* whole = PS_OpenStringStream(text.data(), int32_t(text.size()));
            // A text of 13 bytes splits into 6 and 7, usually in the middle of a token; the empty
            // text gives two empty ranges.
            const int64_t half = int64_t(text.size() / 2), offsets[2] = {0, half},
                          lengths[2] = {half, int64_t(text.size()) - half};
            PsStream* ranges = PS_OpenOwnSegmentedStream(whole, 2, offsets, lengths);
            ASSERT_TRUE(ranges);
            // The ranges follow each other, so the place in the text is the place in the source.
            EXPECT_EQ(run(ranges, [&] { return ranges->tell(ranges); }), want) << where << " ranges";
            PS_ReleaseStream(ranges);
            PS_ReleaseStream(whole);
            for (int32_t piece : {1, 3, 8})
                for (bool byteAtATime : {false, true}) {
                    PsStream* source = PS_OpenStringStream(text.data(), int32_t(text.size()));
                    PsStream* f = trickle(source, piece, byteAtATime);
                    ASSERT_TRUE(f);
                    // The delivered count includes bytes still pending in the filter, so these are
                    // subtracted to get the place the scanner has reached.
                    EXPECT_EQ(run(f, [&] { return int64_t(static_cast<PsFilter*>(f)->delivered) - f->pending; }), want)
                        << where << " piece " << piece << (byteAtATime ? " byte at a time" : "");
                    PS_ReleaseStream(f);
                    PS_ReleaseStream(source);
                }
        }
    ctx->mode = 0;
    ctx->refSwitch = 0;
    ctx->fontFlags = 0;
}

// Numbers the scanner reads itself (digits, a sign, one point) have the kind and the bits that
// the general number parse gives the same text, and so have the texts around them it leaves to it.
TEST_F(PsiTest, PlainNumbersScanToTheGeneralParsesValue) {
    // The fixed texts sit at the edges: both sides of the 32-bit limits, signs or points without
    // digits, doubled signs and points, and exponent or radix forms the quick path does not
    // handle.
    std::vector<std::string> texts = {"0", "-0", "+0", "007", "2147483647", "2147483648", "-2147483648",
                                      "4294967295", "4294967296", "99999999999999999999", ".", "-.", "+.", "5.",
                                      ".5", "-.5", "0.1", "3.14159265358979323846", "1.e5", "1.5e-3", "1..2",
                                      "1.2.3", "-", "+", "--1", "+-1", "1-", "16#ff", "1e", "123456789.987654321"};
    // A fixed seed gives the same 400 numbers on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    // The comma first advances the seed and then returns its bits 16 to 30, a value from 0 to
    // 32767.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int i = 0; i < 400; ++i) {
        std::string t = next() % 4 == 0 ? "-" : next() % 5 == 0 ? "+" : "";
        // The point's place may lie past the last digit, and then the number has none: length 5
        // with place 17 gives five digits, with place 2 something like "12.45". There is never
        // more than one point.
        const int len = 1 + int(next() % 24), point = int(next() % 30);
        for (int k = 0; k < len; ++k) t += k == point ? '.' : char('0' + next() % 10);
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        unsigned char want[4] = {}, got[260] = {};
        const int wantKind = PS_ParseNumber(t.c_str(), want);
        // The blank gives the scanner an ender to stop at, so the number does not end together
        // with the data.
        const std::string text = t + " ";
        PsStream* s = PS_OpenStringStream(text.data(), int32_t(text.size()));
        const int kind = PS_ScanToken(s, got, 1);
        PS_ReleaseStream(s);
        // A zero from the number parse means the text is no number, and the scanner must then
        // return it as an executable name.
        EXPECT_EQ(kind, wantKind ? wantKind : PST_EXECNAME) << t;
        // Comparing bytes and not values also tells -0 from 0 in a real.
        if (wantKind) EXPECT_EQ(std::memcmp(got, want, 4), 0) << t;
    }
}

TEST_F(PsiTest, ObjectBuilderMakesCellsAndReportsErrors) {
    const std::string text = "42 (s) /n x <<";
    PsStream* s = PS_OpenStringStream(text.data(), int32_t(text.size()));
    PsObject f, o;
    PS_MakeFile(&f, s);
    f.attr = PS_AEXEC;
    // PS_ReadObject returns 0 with an object, -1 at the end of the data and 1 for an error, whose
    // code is then in ctx->error.
    ASSERT_EQ(PS_ReadObject(&f, &o, 0), 0);
    EXPECT_EQ(o.type, PS_TINT);
    ASSERT_EQ(PS_ReadObject(&f, &o, 0), 0);
    ASSERT_EQ(o.type, PS_TSTRING);
    // Length and type are asserted before the next line reads a byte through the pointer.
    ASSERT_EQ(o.length, 1);
    EXPECT_EQ(*static_cast<const char*>(PS_Ptr(&o)), 's');
    ASSERT_EQ(PS_ReadObject(&f, &o, 0), 0);
    EXPECT_EQ(o.type, PS_TNAME);
    // The slash is what separates the two names: /n comes without the executable bit, x with it.
    EXPECT_EQ(o.attr & PS_AEXEC, 0);
    ASSERT_EQ(PS_ReadObject(&f, &o, 0), 0);
    EXPECT_EQ(o.attr & PS_AEXEC, PS_AEXEC);
    ASSERT_EQ(PS_ReadObject(&f, &o, 0), 0);
    EXPECT_EQ(o.type, PS_TMARK);
    EXPECT_EQ(PS_ReadObject(&f, &o, 0), -1);
    PS_ReleaseStream(s);
    const std::string undefined = "//nosuchname";
    s = PS_OpenStringStream(undefined.data(), int32_t(undefined.size()));
    // The file object has to be made again, since the stream it referred to has been released.
    PS_MakeFile(&f, s);
    EXPECT_EQ(PS_ReadObject(&f, &o, 0), 1);
    EXPECT_EQ(ctx->error, PSE_UNDEFINED);
    PS_ReleaseStream(s);
}

TEST_F(PsiTest, BinarySequencesOutsideTheirBlockAreSyntaxErrors) {
    // Header 128, one object, total length 12; an array whose elements lie past the end.
    const unsigned char bad[] = {128, 1, 0, 12, 9, 0, 0, 5, 0, 0, 0, 0};
    // A string of 200 bytes at offset 8, while only the 8 bytes of the object itself follow the
    // 4-byte header.
    const unsigned char badString[] = {128, 1, 0, 12, 5, 0, 0, 200, 0, 0, 0, 8};
    // A zero second byte selects the long header, whose total length takes 32 bits. 0xFFFFFFF0
    // would be -16 as a signed number and must not pass as a small size.
    const unsigned char shortTotal[] = {128, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xF0, 1, 0, 0, 0};
    // An executable array of one element at offset 0, which is the array itself. Following it
    // would never end, so it reports a limit and not a syntax error.
    const unsigned char cyclic[] = {128, 1, 0, 12, 0x89, 0, 0, 1, 0, 0, 0, 0};
    for (const auto& [data, size, error] :
         {std::tuple{bad, sizeof bad, PSE_SYNTAXERROR}, std::tuple{badString, sizeof badString, PSE_SYNTAXERROR},
          std::tuple{shortTotal, sizeof shortTotal, PSE_SYNTAXERROR},
          std::tuple{cyclic, sizeof cyclic, PSE_LIMITCHECK}}) {
        PsStream* s = PS_OpenStringStream(data, int32_t(size));
        PsObject o;
        s->getc(s);
        // The header byte goes back, so the sequence is read from its first byte.
        s->pushBack(s, data[0]);
        EXPECT_EQ(PS_ReadBinarySequence(s, &o), error);
        PS_ReleaseStream(s);
    }
}

TEST_F(PsiTest, LookAheadPushesNeverPassTheBlock) {
    PsStream* s = PS_OpenStringStream("", 0);
    int accepted = 0;
    for (int i = 0; i < 100; ++i) accepted += PS_PushAhead(s, 'a');
    // Each accepted push adds 1 and each refused one 0, so out of 100 attempts exactly the block's
    // size must have succeeded.
    EXPECT_EQ(accepted, s->aheadSize);
    PsObject cell;
    PS_MakePdfStream(&cell, 1 << 20, 0, s);  // the length hint does not widen the block
    EXPECT_EQ(PS_PushAhead(s, 'b'), 0);
    PS_ReleaseStream(s);
}

// ---- beside Ghostscript ----
namespace {
std::vector<std::string> corpus() {
    std::vector<std::string> files;
    const std::string dir = "/usr/share/doc/pstoedit/examples";
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            // The length test keeps out a file named just ".ps".
            if (n.size() > 3 && n.substr(n.size() - 3) == ".ps") files.push_back(dir + "/" + n);
        }
        ::closedir(d);
    }
    // Directory order is not defined; sorting makes files[0], used for the ps2write run, the same
    // each time.
    std::sort(files.begin(), files.end());
    return files;
}
}  // namespace

TEST_F(PsiTest, TokensOfTrickyInputsMatchGhostscript) {
    if (!psitest::haveGs()) GTEST_SKIP() << "no /usr/bin/gs";
// sizeof counts zero bytes inside the literal, and the 1 taken off is its terminator. This works
// for literals only, since a pointer would give the pointer's size.
#define BYTES(s) std::string(s, sizeof(s) - 1)
    // (1E is left out: the name keeps a lower-case e here.)
    const std::string inputs[] = {
        "1e12 1.5E-3 -.5 . + 16#FF 16#ff 36#zz 37#1 1#1 1.e2 -0 +7 4294967297 2147483648 .5e-3 ABE",
        "<414> <~z~> <~87cURD]i,\"Ebo80~> <~9jqo^~> (a\\\nb) (x(y)z) (\\101\\q\\n\\0053\\\\) <> ()",
        "/a /b12 /[ name{ inner }{{nested}} [ 1 2 ] << /k 1 >> %c\n x",
        BYTES("\x88\x80 \x86\x01\x02 \x87\x01\x02 \x84\x01\x02\x03\x04 \x85\x01\x02\x03\x04 \x8d\x01 \x8d\x00"),
        BYTES("\x8a\x3f\xc0\x00\x00 \x8b\x00\x00\xc0\x3f \x89\x08\x00\x00\x01\x80 \x89\x28\x01\x80 \x8e\x03"
              "abc \x8f\x00\x02xy \x90\x02\x00yz \x91\x00 \x92\x01 \x91\xe1"),
        BYTES("\x95\x00\x00\x02\x00\x00\x00\x01\xff\xff\xff\xff \x95\x20\x00\x02\x00\x01\xff\xfe"
              " \x95\x30\x00\x01\x3f\x80\x00\x00 \x95\x80\x01\x00\x05\x00\x00\x00"),
    };
    // Every input gets its own Ghostscript run, because a syntax error ends a listing and would
    // hide whatever followed.
    for (const std::string& in : inputs) {
        EXPECT_TRUE(psitest::sameTokens(ourTokens(in), psitest::gsTokens(in))) << in;
    }
}

TEST_F(PsiTest, TokensOfPostScriptFilesMatchGhostscript) {
    if (!psitest::haveGs()) GTEST_SKIP() << "no /usr/bin/gs";
    std::vector<std::string> files = corpus();
    // Has to come before files[0] is used below.
    if (files.empty()) GTEST_SKIP() << "no pstoedit examples";
    // Pins the size of the corpus, so a folder that gains or loses files is noticed; the
    // comparison still goes on.
    EXPECT_EQ(files.size(), 18u);
    // ps2write's rendition of one of them, and groff's PostScript of a man page.
    const std::string ps2 = psitest::tmpPath("ps2write.ps");
    psitest::run({"/usr/bin/gs", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-q", "-sDEVICE=ps2write",
                  "-sOutputFile=" + ps2, files[0]}, "", psitest::tmpPath("ps2write.log"));
    // Added whatever the run returned: if nothing was written, the check for empty data below
    // reports it.
    files.push_back(ps2);
    const std::string man = psitest::tmpPath("man.1"), groffPs = psitest::tmpPath("groff.ps");
    // The man page joins only when both programs succeed, so a machine without groff still tests
    // the other files.
    if (psitest::run({"/usr/bin/zcat", "/usr/share/man/man1/gzip.1.gz"}, "", man) == 0 &&
        psitest::run({"/usr/bin/groff", "-Tps", "-man"}, man, groffPs) == 0)
        files.push_back(groffPs);
    for (const std::string& f : files) {
        const std::string data = psitest::readFile(f);
        // An unreadable file reads as empty, and two empty listings would agree without testing
        // anything.
        ASSERT_FALSE(data.empty()) << f;
        EXPECT_TRUE(psitest::sameTokens(ourTokens(data), psitest::gsTokens(data))) << f;
    }
    for (const std::string& f : {ps2, man, groffPs}) ::unlink(f.c_str());
}

TEST_F(PsiTest, BinaryObjectSequencesWrittenByGhostscriptScanAlike) {
    if (!psitest::haveGs()) GTEST_SKIP() << "no /usr/bin/gs";
    // The four object formats differ in byte order and in how reals are stored, so the same
    // objects arrive in four encodings.
    for (int format = 1; format <= 4; ++format) {
        const std::string out = psitest::tmpPath("bos" + std::to_string(format));
        const std::string prog = std::to_string(format) +
                                 " setobjectformat /o (%stdout) (w) file def "
                                 "o [1 -2 2.5 (ab\\000c) /lit true false null [3 [4]] 123456789] 0 writeobject "
                                 "o { 1 add dup } 0 writeobject "
                                 "o [/add /Helvetica -1.0e-10] 0 writeobject o flushfile";
        // Stdin is empty here; the sequences leave through %stdout, which run sends to the file.
        ASSERT_EQ(psitest::run({"/usr/bin/gs", "-dSAFER", "-dNODISPLAY", "-q", "-dNOPAUSE", "-dBATCH", "-c", prog},
                               "", out),
                  0);
        const std::string data = psitest::readFile(out);
        ASSERT_GT(data.size(), 16u) << format;
        auto ours = ourTokens(data);
        EXPECT_TRUE(psitest::sameTokens(ours, psitest::gsTokens(data))) << "format " << format;
        // Equal listings are not enough, since both sides could stop at the same error.
        EXPECT_EQ(std::count(ours.begin(), ours.end(), std::string("ERR")), 0) << format;
        ::unlink(out.c_str());
    }
}

namespace {
int g_resolved = 0;
// Object 7 resolves to length 5. Any other number sets -1 and returns non-zero, which reports
// failure.
int resolveLength(const PsObject* ref, int32_t* n) {
    ++g_resolved;
    *n = ref->v.ref[0] == 7 ? 5 : -1;
    return *n < 0;
}
}  // namespace

TEST_F(PsiTest, StreamDataTakesItsLengthFromTheDictionary) {
    ctx->mode = 2;
    struct { const char* dict; const char* text; int32_t length; } cases[] = {
        {"/Length 5", "stream\r\nhelloendstream", 5},
        {"/Length 4", "stream\nhelloendstream", 5},   // one short, "endstream" right after: grown
        {"/Length 0", "stream\nhello\nendstream", 6},  // measured to "endstream"
        {"/Length 7 0 R", "stream\nhello\nendstream", 5},
        {"/Length 99999", "stream\nhello\nendstream", 15},  // never past the data
    };
    g_resolved = 0;
    PS_LengthResolver = resolveLength;
    for (auto& c : cases) {
        // The stream takes its dictionary from the operand stack, so what earlier cases left there
        // is cleared first.
        PS_Pop(PS_StackCount(&ctx->ostack));
        PsObject d, key, value;
        PS_MakeDict(&d, 2);
        PS_MakeName(&key, "Length");
        if (std::strstr(c.dict, " R")) {
            // The 8 skips "/Length ", leaving "7 0 R" for a reference or the digits for atoi.
            PS_MakeIndirectRef(&value, c.dict + 8);
        } else {
            PS_MakeInteger(&value, std::atoi(c.dict + 8));
        }
        PS_DictPut(PS_DictOf(&d), &key, &value);
        PS_Push(&d);
        const std::string text = c.text;
        PsStream* s = PS_OpenStringStream(text.data(), int32_t(text.size()));
        PsObject f, o;
        PS_MakeFile(&f, s);
        ASSERT_EQ(PS_ReadObject(&f, &o, 0), 0) << c.dict;
        EXPECT_EQ(o.type, PS_TDATA) << c.dict;
        EXPECT_EQ(o.length, c.length) << c.dict;
        // The extra field holds the offset of the data. The h of "hello" is its first byte: 8
        // after "stream\r\n", 7 after "stream\n".
        EXPECT_EQ(o.extra, int32_t(text.find('h'))) << c.dict;
        PS_ReleaseStream(s);
    }
    // One case alone has an indirect length, so direct lengths must not have reached the resolver.
    EXPECT_EQ(g_resolved, 1);
    PS_LengthResolver = nullptr;
    // An image's guessed length is computed in 64 bits and capped by the bytes left.
    PS_Pop(PS_StackCount(&ctx->ostack));
    PsObject d, key, value;
    PS_MakeDict(&d, 4);
    for (const char* k : {"Width", "Height"}) {
        PS_MakeName(&key, k);
        // The product of the two sides is about 4.6e18, far beyond 32 bits but still within a
        // signed 64-bit number.
        PS_MakeInteger(&value, 0x7FFFFFF0);
        PS_DictPut(PS_DictOf(&d), &key, &value);
    }
    PS_Push(&d);
    // The dictionary has no Length, so the size must be guessed. Reading the stream is expected to
    // clear this bit, and the result is the 6 bytes of "abcdef".
    ctx->imageFlags = 4;
    const std::string text = "stream\nabcdef";
    PsStream* s = PS_OpenStringStream(text.data(), int32_t(text.size()));
    PsObject f, o;
    PS_MakeFile(&f, s);
    ASSERT_EQ(PS_ReadObject(&f, &o, 0), 0);
    EXPECT_EQ(o.length, 6);
    EXPECT_EQ(ctx->imageFlags & 4, 0);
    PS_ReleaseStream(s);
    ctx->mode = 0;
}

namespace {
int g_refsResolved = 0;
// Returns 0 with the name filled in for object 5 and 1 for any other, leaving the output
// untouched. Only successes are counted.
int resolveToDeviceGray(const PsObject* ref, PsObject* out) {
    if (ref->v.ref[0] != 5) return 1;
    ++g_refsResolved;
    PS_MakeName(out, "DeviceGray");
    return 0;
}
}  // namespace

// ID makes the pairs since BI's mark the image's dictionary (references resolved) and reads
// the data to EI; a broken dictionary is an error that still passes over the data.
TEST_F(PsiTest, InlineImageDataBuildsItsDictionary) {
    ctx->mode = 4;
    ctx->refSwitch = 1;
    PS_ReferenceResolver = resolveToDeviceGray;
    // mark says whether BI's mark is pushed first; when error is set, data and pairs are not
    // checked. The rows show that EI inside the data ends it only as a word of its own: "\nEIrest"
    // stays data, and without any EI the data runs to the end. /H without a value leaves an odd
    // count, which is a range error.
    struct Case {
        bool mark;
        const char* text;
        int error;
        const char* data;
        int32_t pairs;
    } cases[] = {
        {true, "/W 2 /H 1 /CS 5 0 R /D 7 0 R ID \x01\x45I\x02 EI rest", 0, "\x01\x45I\x02", 4},
        {true, "ID \nEIrest EI rest", 0, "\nEIrest", 0},
        {true, "/W 2 /H ID xy EI rest", PSE_RANGECHECK, nullptr, 0},
        {false, "/W 2 ID xy EI rest", PSE_UNMATCHEDMARK, nullptr, 0},
        {true, "/W 1 ID xyz", 0, "xyz", 1},
    };
    for (const Case& c : cases) {
        PS_Pop(PS_StackCount(&ctx->ostack));
        ctx->error = 0;
        g_refsResolved = 0;
        if (c.mark) {
            PsObject m;
            PS_MakeMark(&m, 0);
            PS_Push(&m);
        }
        const std::string text = c.text;
        PsStream* s = PS_OpenStringStream(text.data(), int32_t(text.size()));
        PsObject f, o;
        PS_MakeFile(&f, s);
        // Objects are pushed as an interpreter would push them, so that ID finds its pairs on the
        // stack. The loop ends at the data string or at the first non-zero result.
        int r;
        while ((r = PS_ReadObject(&f, &o, 0)) == 0 && o.type != PS_TSTRING) PS_Push(&o);
        if (c.error) {
            EXPECT_EQ(r, 1) << c.text;
            EXPECT_EQ(ctx->error, c.error) << c.text;
        } else {
            ASSERT_EQ(r, 0) << c.text;
            EXPECT_EQ(std::string(static_cast<char*>(PS_Ptr(&o)), size_t(o.length)), c.data) << c.text;
            // The mark and the pairs must be gone, with the one dictionary in their place.
            ASSERT_EQ(PS_StackCount(&ctx->ostack), 1) << c.text;
            const PsObject* d = PS_StackAt(&ctx->ostack, 0);
            ASSERT_EQ(d->type, PS_TDICT) << c.text;
            EXPECT_EQ(PS_DictLength(PS_DictOf(d)), c.pairs) << c.text;
        }
        // After a failure the stream must also stand behind EI, so the next object read is the
        // name "rest". The old error is cleared before that read.
        if (std::strstr(c.text, "rest")) {
            ctx->error = 0;
            ASSERT_EQ(PS_ReadObject(&f, &o, 0), 0) << c.text;
            EXPECT_EQ(o.type, PS_TNAME) << c.text;
            EXPECT_STREQ(o.v.text, "rest") << c.text;
        }
        PS_ReleaseStream(s);
    }
    // The first case's dictionary: the reference to 5 became DeviceGray, that to 7 stayed.
    PS_Pop(PS_StackCount(&ctx->ostack));
    // The stack was just emptied, and without a mark ID would report an unmatched mark.
    PsObject m;
    PS_MakeMark(&m, 0);
    PS_Push(&m);
    const std::string text = "/CS 5 0 R /D 7 0 R ID  EI";
    PsStream* s = PS_OpenStringStream(text.data(), int32_t(text.size()));
    PsObject f, o, v;
    PS_MakeFile(&f, s);
    while (PS_ReadObject(&f, &o, 0) == 0 && o.type != PS_TSTRING) PS_Push(&o);
    PsDict* d = PS_DictOf(PS_StackAt(&ctx->ostack, 0));
    ASSERT_EQ(PS_DictGetStr(d, "CS", &v), 0);
    EXPECT_EQ(v.type, PS_TNAME);
    EXPECT_STREQ(v.v.text, "DeviceGray");
    ASSERT_EQ(PS_DictGetStr(d, "D", &v), 0);
    EXPECT_EQ(v.type, PS_TREF);
    // The counter was last reset for the final table row, which has no references, so the 1 comes
    // from this dictionary alone.
    EXPECT_EQ(g_refsResolved, 1);
    PS_ReleaseStream(s);
    // The hook is global and would otherwise still resolve references in later tests.
    PS_ReferenceResolver = nullptr;
    ctx->mode = 0;
    ctx->refSwitch = 0;
}
