// Streams over real files: DOS EPS sections, segmented font files, string and segmented
// streams' positions.
#include "interp/pspag.h"
#include "psi_scan_util.h"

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
