// PDF from ghostscript and qpdf; Illustrator PDF 1.4 and PostScript files built by hand.
#include "family.h"

using namespace recogtest;

namespace {

class PdfTest : public FamilyTest {};

// A PDF 1.4 file with its information dictionary as object 2, padded to size bytes.
std::string IllustratorPdf(const std::string& creator, size_t size, bool prev = false, size_t padding = 0) {
    if (!padding) {
        size_t bare = IllustratorPdf(creator, 0, prev, 1).size();
        if (size > bare) return IllustratorPdf(creator, size, prev, size - bare + 1);
    }
    std::string head = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::string pad = "% " + std::string(padding > 1 ? padding - 1 : 0, 'p') + "\n";
    std::string obj1 = "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    std::string obj2 = "2 0 obj\n<<\n/Producer (x)\n/Creator " + creator + "\n>>\nendobj\n";
    size_t at1 = head.size() + pad.size(), at2 = at1 + obj1.size();
    std::string body = head + pad + obj1 + obj2;
    char entry[64];
    std::string xref = "xref\n0 3\n0000000000 65535 f\r\n";
    snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", at1);
    xref += entry;
    snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", at2);
    xref += entry;
    size_t xrefAt = body.size();
    std::string trailer = "trailer\n<<\n/Size 3\n/Root 1 0 R\n" + std::string(prev ? "/Prev 9\n" : "") + "/Info 2 0 R\n>>\nstartxref\n" +
                          std::to_string(xrefAt) + "\n%%EOF\n";
    return body + xref + trailer;
}

TEST_F(PdfTest, ToolOutputsArePdf) {
    ASSERT_TRUE(HaveTool("ps2pdf") && HaveTool("qpdf"));
    WriteFile(Path("a.ps"), "%!PS\n/Helvetica findfont 20 scalefont setfont 72 720 moveto (page) show showpage\n");
    Make("ps2pdf %D/a.ps %D/a.pdf");
    Make("qpdf --linearize %D/a.pdf %D/b.pdf");
    Make("qpdf --object-streams=generate %D/a.pdf %D/c.pdf");
    std::vector<std::string> files = {"a.pdf", "b.pdf", "c.pdf"};
    for (const char* f : {"/usr/share/cups/data/default-testpage.pdf"})
        if (std::filesystem::exists(f)) files.push_back(f);
    auto& p = ThePlugin();
    ASSERT_TRUE(p.Ok());
    p.create();
    for (std::string f : files) {
        if (f[0] != '/') f = Path(f);
        EXPECT_EQ(Number(f), 504u) << f;
        EXPECT_EQ(uint32_t(p.File(f).id), 0x32060000u) << f;
        std::string copy = f + ".bin";
        std::filesystem::copy_file(f, copy, std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(Number(copy), 504u) << f;
        Prefixes(ReadFile(f).substr(0, 5000));
    }
    p.destroy();
    // Only starts up to byte 499 are looked at.
    std::string late = std::string(500, '\x01') + ReadFile(Path("a.pdf"));
    EXPECT_NE(Number(late, "x.pdf"), 504u);
    EXPECT_EQ(Number(std::string(499, ' ') + "%PDF-1.3\n" + std::string(100, ' '), "x.pdf"), 504u);
}

TEST_F(PdfTest, HeaderLine) {
    EXPECT_EQ(Number("%PDF-1.3\nx", "x.pdf"), 504u);
    EXPECT_NE(Number("%PDF-1.3\n", "x.pdf"), 504u);
    EXPECT_NE(Number("%PDF-1.x\nxxxxxxxx", "x.pdf"), 504u);
    EXPECT_NE(Number("%PDF-1.4\txxxxxxxx", "x.pdf"), 504u);
}

TEST_F(PdfTest, Illustrator) {
    std::string ai9 = IllustratorPdf("(Adobe Illustrator(R) 9.0)", 2048);
    ASSERT_GE(ai9.size(), 2048u);
    WriteFile(Path("x.ai"), ai9);
    WriteFile(Path("x.pdf"), ai9);
    EXPECT_EQ(Number(Path("x.ai")), 366u);
    EXPECT_EQ(Number(Path("x.pdf")), 504u);
    EXPECT_EQ(Number(IllustratorPdf("(Adobe Illustrator(R) 10.0)", 2048), "x.ai"), 361u);
    EXPECT_EQ(Number(IllustratorPdf("(Adobe Illustrator(R) 9.0)", 2048, true), "x.ai"), 504u);
    std::string pdf13 = ai9;
    pdf13[7] = '3';
    EXPECT_EQ(Number(pdf13, "x.ai"), 504u);
    EXPECT_EQ(Number(ai9.substr(0, 2047), "x.ai"), 504u);
    EXPECT_EQ(Number(IllustratorPdf("(Acrobat Distiller)", 2048), "x.ai"), 504u);
    if (HaveTool("qpdf")) {
        int status = -1;
        std::string out = Shell("qpdf --check " + Path("x.ai") + " 2>&1", &status);
        // Warnings only (exit 3): the catalogue has no pages, the structure is sound.
        EXPECT_TRUE(status == 0 || WEXITSTATUS(status) == 3) << out;
    }
    Prefixes(ai9);

    auto ps = [](const std::string& first, int creatorLine) {
        std::string t = first + "\n";
        for (int i = 2; i < creatorLine; ++i) t += "%%Title: line " + std::to_string(i) + "\n";
        t += "%%Creator: Adobe Illustrator(R) 8.0\n";
        while (t.size() < 2048) t += "% padding\n";
        return t;
    };
    EXPECT_EQ(Number(ps("%!PS-Adobe-3.0", 2), "x.ai"), 365u);
    EXPECT_EQ(Number(ps("%!PS-Adobe-3.0", 21), "x.ai"), 365u);
    EXPECT_NE(Number(ps("%!PS-Adobe-3.0", 22), "x.ai"), 365u);
    EXPECT_NE(Number(ps("%!PS-Adobe-3.0 EPSF-3.0", 2), "x.ai"), 365u);
}

} // namespace
