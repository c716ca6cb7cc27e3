// Streams over real files: DOS EPS sections, segmented font files, string and segmented
// streams' positions.
#include "pspag.h"
#include "psi_scan_util.h"
#include "vx/flr.h"

namespace {
std::string readAll(PsStream* s) {
    std::string out;
    unsigned char buf[4096];
    for (int32_t k; (k = s->read(s, buf, sizeof buf)) > 0;) out.append(reinterpret_cast<char*>(buf), size_t(k));
    return out;
}
uint32_t le32(const std::string& d, size_t at) {
    return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
           uint32_t(uint8_t(d[at + 3])) << 24;
}
}  // namespace

TEST_F(PsiTest, DosEpsYieldsExactlyItsPostScriptSection) {
    if (::access("/usr/bin/epstool", X_OK) != 0 || !psitest::haveGs()) GTEST_SKIP() << "no epstool";
    const std::string eps = psitest::tmpPath("in.eps"), dos = psitest::tmpPath("dos.eps");
    psitest::writeFile(eps, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 20\n0 0 moveto 20 20 lineto stroke\n%%EOF\n");
    ASSERT_EQ(psitest::run({"/usr/bin/epstool", "--add-tiff-preview", "--device", "tiffg3", eps, dos}, "",
                           psitest::tmpPath("epstool.log")),
              0);
    const std::string data = psitest::readFile(dos);
    ASSERT_GE(data.size(), 30u);
    ASSERT_EQ(uint8_t(data[0]), 0xC5);
    const std::string section = data.substr(le32(data, 4), le32(data, 8));
    PsStream* s = PS_OpenInputFile(dos.c_str(), 0, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(readAll(s), section);
    EXPECT_EQ(section, psitest::readFile(eps));
    PS_ReleaseStream(s);
    // Its page index counts the one page of the PostScript section.
    PsStream* f = PS_OpenFileStream(dos.c_str(), 1);
    ASSERT_NE(f, nullptr);
    PsPageIndex* x = PS_OpenPageIndex(f);
    EXPECT_EQ(PS_PageCount(x), 1);
    PS_FreePageIndex(x);
    PS_ReleaseStream(f);
    ::unlink(eps.c_str());
    ::unlink(dos.c_str());
}

TEST_F(PsiTest, SegmentedFontFileReadsAsItsSegmentBodies) {
    const std::string t1 = "/usr/share/fonts/type1/urw-base35/C059-Roman.t1";
    if (::access("/usr/bin/t1binary", X_OK) != 0 || ::access(t1.c_str(), R_OK) != 0) GTEST_SKIP() << "no t1utils";
    const std::string pfb = psitest::tmpPath("font.pfb");
    ASSERT_EQ(psitest::run({"/usr/bin/t1binary", t1, pfb}, "", psitest::tmpPath("t1b.log")), 0);
    const std::string data = psitest::readFile(pfb);
    std::string bodies;
    for (size_t at = 0; at + 6 <= data.size() && uint8_t(data[at]) == 0x80 && data[at + 1] != 3;) {
        const uint32_t len = le32(data, at + 2);
        bodies += data.substr(at + 6, len);
        at += 6 + len;
    }
    ASSERT_GT(bodies.size(), 1000u);
    PsStream* s = PS_OpenInputFile(pfb.c_str(), 0, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, PSK_SEGMENTED);
    EXPECT_EQ(readAll(s), bodies);
    // tell is a position in the file: the first body starts after its 6-byte header.
    ASSERT_EQ(s->seek(s, 0, 0), 1);
    EXPECT_EQ(s->tell(s), 6);
    EXPECT_EQ(s->seek(s, int64_t(bodies.size()) + 1, 0), 0);
    PS_ReleaseStream(s);
    ::unlink(pfb.c_str());
}

TEST_F(PsiTest, SegmentedStreamsWalkTheirRanges) {
    const std::string text = "0123456789abcdefghij";
    PsStream* base = PS_OpenStringStream(text.data(), int32_t(text.size()));
    const int64_t offs[] = {2, 10, 15}, lens[] = {3, 2, 4};
    PsStream* s = PS_OpenSegmentedStream(base, 3, offs, lens);
    PS_ReleaseStream(base);  // the segmented stream holds its own reference
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(readAll(s), "234abfghi");
    EXPECT_EQ(s->size(s), 9);
    ASSERT_EQ(s->seek(s, 4, 0), 1);
    EXPECT_EQ(s->tell(s), 11);
    EXPECT_EQ(s->getc(s), 'b');
    ASSERT_EQ(s->seek(s, -1, 2), 1);
    EXPECT_EQ(s->getc(s), 'i');
    EXPECT_EQ(s->getc(s), -1);
    PS_ReleaseStream(s);
}

// Ranges read a block at a time from a file of their own give what the same ranges read byte
// by byte give, whatever mix of reads, peeks, seeks and steps back a reader makes: across
// block and range ends, over ranges past the file's end and empty ones.
TEST_F(PsiTest, BlockReadRangesReadAsByteReadRanges) {
    const std::string path = psitest::tmpPath("ranges.ps");
    std::string data(20000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + (i * 7 + i / 13) % 26);
    psitest::writeFile(path, data);
    struct Case {
        const char* what;
        std::vector<int64_t> offsets, lengths;
    };
    const Case cases[] = {
        {"one range over blocks", {100}, {12000}},
        {"ranges in order", {0, 5000, 9000}, {4097, 1, 6000}},
        {"ranges out of order, one empty", {15000, 10, 300}, {4200, 0, 9000}},
        {"a range past the file's end", {19000, 3}, {5000, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t n = int32_t(c.offsets.size());
        PsStream* plain = PS_OpenSegmentedStream(PS_OpenFileStream(path.c_str(), 1), n, c.offsets.data(), c.lengths.data());
        PsStream* blocks = PS_OpenOwnSegmentedStream(PS_OpenFileStream(path.c_str(), 1), n, c.offsets.data(), c.lengths.data());
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(blocks, nullptr);
        ASSERT_NE(blocks->readAhead, nullptr);
        // The streams were opened on a reference each: the segmented ones keep their own.
        PS_ReleaseStream(static_cast<PsStream*>(plain->source));
        PS_ReleaseStream(static_cast<PsStream*>(blocks->source));
        uint32_t seed = 12345;
        auto next = [&](uint32_t m) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % m;
        };
        for (int step = 0; step < 4000; ++step) {
            const uint32_t op = next(8);
            SCOPED_TRACE(step);
            if (op <= 2) {
                ASSERT_EQ(plain->getc(plain), blocks->getc(blocks));
            } else if (op == 3) {
                ASSERT_EQ(plain->peek(plain), blocks->peek(blocks));
                plain->advance(plain);
                blocks->advance(blocks);
            } else if (op == 4) {
                unsigned char a[700], b[700];
                const int32_t want = int32_t(next(700));
                const int32_t ka = plain->read(plain, a, want), kb = blocks->read(blocks, b, want);
                ASSERT_EQ(ka, kb);
                ASSERT_EQ(std::memcmp(a, b, size_t(ka)), 0);
            } else if (op == 5) {
                const int64_t to = int64_t(next(uint32_t(plain->size(plain) + 2)));
                ASSERT_EQ(plain->seek(plain, to, 0), blocks->seek(blocks, to, 0));
            } else if (op == 6) {
                unsigned char a[40], b[40];
                const int32_t ka = plain->peekAhead(plain, a, 40, 0), kb = blocks->peekAhead(blocks, b, 40, 0);
                ASSERT_EQ(ka, kb);
                ASSERT_EQ(std::memcmp(a, b, size_t(ka)), 0);
            } else {
                plain->backUp(plain);
                blocks->backUp(blocks);
            }
            ASSERT_EQ(plain->tell(plain), blocks->tell(blocks));
        }
        EXPECT_EQ(readAll(plain), readAll(blocks));
        PS_ReleaseStream(plain);
        PS_ReleaseStream(blocks);
    }
    ::unlink(path.c_str());
}

TEST_F(PsiTest, FileStreamsReadLinesPeekAndQuoteInCommunicationMode1) {
    const std::string path = psitest::tmpPath("comm.ps");
    psitest::writeFile(path, std::string("ab\x01" "A\x03" "c\x01" "zd\x11" "e"));
    PsObject f;
    ASSERT_EQ(PS_OpenFileObject(&f, path.c_str(), "r"), 0);
    PsStream* s = PS_StreamOf(&f);
    s->setCommMode(s, 1);
    std::string got;
    for (int c; (c = s->getc(s)) >= 0;) got.push_back(char(c));
    // 1 'A' gives 'A' ^ 64; 3 and 17 are dropped; 1 'z' drops the 'z'.
    EXPECT_EQ(got, std::string("ab\x01" "cde"));
    PS_ReleaseStream(s);
    ctx->error = 0;
    EXPECT_EQ(PS_OpenFileObject(&f, "/nonexistent/psi/file", "r"), 1);
    EXPECT_EQ(ctx->error, PSE_UNDEFINEDFILENAME);
    ::unlink(path.c_str());
}

// The PDF file kind counts the bytes it delivers, and ends a line at LF or CR LF; a lone CR
// or another byte ends the skip with that byte still to read.
TEST_F(PsiTest, PdfFileStreamsCountWhatTheyDeliverAndSkipToTheLineEnd) {
    const std::string path = psitest::tmpPath("count.pdf");
    psitest::writeFile(path, "stream\r\nABCDEFGH");
    PsStream* s = pdf_OpenFileStream(path.c_str(), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, PSK_PDFFILE);
    unsigned char buf[16];
    EXPECT_EQ(s->read(s, buf, 6), 6);
    EXPECT_EQ(s->count(s), 6);
    EXPECT_EQ(s->skipToLineEnd(s), 1);  // CR LF: one line end, counted once, both consumed
    EXPECT_EQ(s->count(s), 8);
    EXPECT_EQ(s->peek(s), 'A');
    EXPECT_EQ(s->peekAhead(s, buf, 3, 1), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "BCD");
    EXPECT_EQ(s->count(s), 9);  // the peeked byte; the bytes looked at beyond it went back
    EXPECT_EQ(s->getc(s), 'A');
    EXPECT_EQ(s->getc(s), 'B');
    EXPECT_EQ(s->tell(s), 10);
    s->resetCount(s);
    EXPECT_EQ(s->read(s, buf, 16), 6);
    EXPECT_EQ(s->count(s), 6);
    EXPECT_EQ(s->getc(s), -1);
    PS_ReleaseStream(s);

    struct Case { const char* data; int32_t result; int next; } cases[] = {
        {" \t\nX", 3, 'X'}, {" \t\r\nX", 3, 'X'}, {"\f\rX", 2, 'X'}, {"  X", 2, 'X'}, {"X", 0, 'X'}, {"", 0, -1},
    };
    for (const Case& c : cases) {
        psitest::writeFile(path, c.data);
        PsStream* p = pdf_OpenFileStream(path.c_str(), 1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->skipToLineEnd(p), c.result) << c.data;
        EXPECT_EQ(p->getc(p), c.next) << c.data;
        PS_ReleaseStream(p);
    }
    ::unlink(path.c_str());
}

namespace {
struct Extent { int64_t start, length; };
int extentOf(const void* record, int64_t* start, int64_t* length) {
    *start = static_cast<const Extent*>(record)->start;
    *length = static_cast<const Extent*>(record)->length;
    return 0;
}
}  // namespace

// A sub-file reads its byte range of the file, told in file positions; over the document
// storage it is a PDF file stream at the range's start that leaves the storage open.
TEST_F(PsiTest, SubFileStreamsReadTheirRange) {
    const std::string path = psitest::tmpPath("sub.pdf");
    psitest::writeFile(path, "0123456789abcdefghij");
    struct Case { int64_t start, length; const char* bytes; } cases[] = {
        {4, 5, "45678"}, {10, 0, "abcdefghij"}, {15, 100, "fghij"}, {30, 4, ""},
    };
    for (const Case& c : cases) {
        PsStream* s = PS_OpenSubFileRange(path.c_str(), c.start, c.length);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kind, PSK_SEGMENTED);
        if (c.bytes[0]) EXPECT_EQ(s->tell(s), c.start);
        EXPECT_EQ(readAll(s), c.bytes) << c.start;
        PS_ReleaseStream(s);
    }
    EXPECT_EQ(PS_OpenSubFileRange("/nonexistent/psi/sub.pdf", 0, 4), nullptr);
    Extent e{12, 3};
    EXPECT_EQ(PS_OpenSubFileStream(path.c_str(), &e), nullptr);  // no file record layer
    PS_StreamExtentHook = extentOf;
    PsStream* s = PS_OpenSubFileStream(path.c_str(), &e);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(readAll(s), "cde");
    PS_ReleaseStream(s);

    FLR_FileSpec spec{};
    ASSERT_EQ(FLR_SplitPath(path.c_str(), spec.folder, spec.name), 0);
    OBJ_Object* doc = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &doc), 0);
    std::snprintf(ctx->documentPath, sizeof ctx->documentPath, "%s", path.c_str());
    ctx->documentStorage = doc;
    s = PS_OpenSubFileStream(path.c_str(), &e);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, PSK_PDFFILE);
    unsigned char three[3];
    EXPECT_EQ(s->read(s, three, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(three), 3), "cde");
    PS_ReleaseStream(s);
    unsigned char next = 0;
    EXPECT_EQ(FLR_Read(doc, &next, 1), 1);  // still open, where the stream left it
    EXPECT_EQ(next, 'f');
    ctx->documentStorage = nullptr;
    FLR_Close(doc);
    PS_StreamExtentHook = nullptr;
    ::unlink(path.c_str());
}
