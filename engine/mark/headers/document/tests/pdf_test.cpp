// PDF page images checked by the PDF peers: structure (qpdf), page size (pdfinfo), the
// image streams (pdfimages) and the rendered pages (pdftoppm, mutool) against the sources.
#include "hdr_testutil.h"

#include <algorithm>
#include <cmath>

#include "vx/sel_clor.h"
#include "vx/stubs.h"

using namespace hdrtest;

namespace {

// One page: its header fields and the coded bytes its image stream holds.
struct Page {
    // The defaults describe a one-bit, upright, 300 dpi page, so a test sets just the fields in
    // which its page differs.
    int32_t compression = 4;
    int32_t width = 0, length = 0;
    double dpi = 300;
    int32_t bits = 1;        // 1, 8 grey, 8 palette (colours > 0), 24
    int32_t colours = 0;     // palette entries
    int32_t negative = 0;
    int32_t rotation = 0;
    bool sourceJpeg = false; // the data is the source's own JPEG file
    Bytes data;
};

// Loads one page into a header that WritePdf reuses for all its pages, so whatever the last page
// left, its colour table and extra block included, has to be replaced here.
void Describe(Header* h, const Page& p) {
    h->format = 32768 | p.compression;
    h->width = h->length = 0;
    h->width = p.width, h->length = p.length;
    h->imageWidth = uint32_t(p.width), h->imageLength = uint32_t(p.length);
    h->xres = h->yres = p.dpi;
    h->rotation = p.rotation;
    h->negative = p.negative;
    SEL_CLOR* m = nullptr;
    if (p.bits == 24) {
        m = SEL_CLOR_Alloc(1 << 24);
        m->coloursUsed = 1 << 24;
    } else if (p.bits == 1) {
        m = SEL_CLOR_Alloc(2);
        m->coloursUsed = 2;
        m->greyKind = 1;
    } else {
        m = SEL_CLOR_Alloc(256);
        m->coloursUsed = p.colours ? p.colours : 256;
        if (!p.colours) SEL_CLOR_SetDefault(m, SEL_CLOR_DEFAULT_GREY);
        m->greyKind = p.colours ? 0 : 1;
        // An entry's bytes run blue, green, red: the palette test writes the same colours to its
        // PPM as 90i, 255 - 60i, 40i. Entry 3 has red 270, which wraps to 14 on both sides.
        for (int i = 0; i < p.colours; ++i) m->entries[i] = SEL_CLOR_Entry{uint8_t(40 * i), uint8_t(255 - 60 * i), uint8_t(90 * i), 0};
    }
    SEL_CLOR_Free(h->colours);
    h->colours = m;
    // The old block goes even when the new page needs none, or a page after a JPEG one would still
    // carry it.
    RMM_Free(h->extraData);
    h->extraData = nullptr;
    h->extraSize = 0;
    if (p.sourceJpeg) {
        h->extraData = RMM_CallocName(1, 7932, VX_HERE);
        h->extraSize = 7932;
    }
}

// Writes the pages as one PDF the way the raster save does: header, data, rewrite.
Bytes WritePdf(const std::string& path, const std::vector<Page>& pages) {
    OpenLib();
    OBJ_Object* obj = HEL_AllocateHeader();
    Header* h = HEL_Data(obj);
    const Bytes out = WriteFileWith(path, [&](OBJ_Object* f) {
        for (size_t i = 0; i < pages.size(); ++i) {
            Describe(h, pages[i]);
            // A lone page is numbered -1; pages of a longer document count from 0. The total
            // travels beside it in the first four bytes of the format area, and both are set
            // before the header is written.
            h->pageNumber = pages.size() == 1 ? -1 : int32_t(i);
            const int32_t total = int32_t(pages.size());
            memcpy(h->formatArea, &total, 4);
            int32_t high = 0;
            // The page's start is taken before its header goes out, because the rewrite after the
            // data is handed this position.
            const int32_t start = FLR_Seek(f, 0, &high, FLR_SEEK_CUR);
            // ASSERT returns from the lambda alone: no later page is written, but the header is
            // still destroyed and the bytes so far are returned.
            ASSERT_EQ(HEL_WriteHeader(h, f), 0) << i;
            ASSERT_EQ(Put(f, pages[i].data), 0);
            ASSERT_EQ(hel_ReWritePDF(h, f, start), 0) << i;
        }
    });
    OBJ_DestroyObjectTrace(obj, VX_HERE);
    return out;
}

// Samples of a P4/P5/P6 file, one byte per sample (P4 expanded to 0 black, 255 white).
struct Raster {
    int w = 0, h = 0, planes = 1;
    std::vector<uint8_t> s;
};
Raster ReadPnm(const Bytes& b) {
    Raster r;
    size_t at = 0;
    // Skips white space and # comments up to their line end, then collects bytes to the next white
    // space. At the end of the data it gives an empty string, which atoi turns into 0.
    auto token = [&] {
        while (at < b.size() && (isspace(uint8_t(b[at])) || b[at] == '#')) {
            if (b[at] == '#') while (at < b.size() && b[at] != '\n') ++at;
            else ++at;
        }
        std::string t;
        while (at < b.size() && !isspace(uint8_t(b[at]))) t += b[at++];
        return t;
    };
    const std::string magic = token();
    r.w = atoi(token().c_str());
    r.h = atoi(token().c_str());
    // P4 has no maximum-value field; reading one there would swallow pixel bytes.
    if (magic != "P4") token();
    // Just one white-space byte parts the header from the samples. Skipping more would eat samples
    // that happen to look like spaces.
    ++at;
    if (magic == "P4") {
        // P4 rows are padded to whole bytes, so a width of 333 takes 42 bytes a row.
        const size_t row = size_t(r.w + 7) / 8;
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                const size_t i = at + size_t(y) * row + size_t(x / 8);
                // The highest bit is the leftmost pixel: x = 10 tests 0x20 in the row's second
                // byte. Bits beyond the end of the data read as white.
                r.s.push_back(i < b.size() && (uint8_t(b[i]) & (0x80 >> (x & 7))) ? 0 : 255);
            }
    } else {
        r.planes = magic == "P6" ? 3 : 1;
        // The start is clamped because a truncated file can leave it past the end. The resize then
        // pads a short raster with zeros or cuts a long one, so its size always matches its
        // dimensions.
        r.s.assign(b.begin() + std::min(at, b.size()), b.end());
        r.s.resize(size_t(r.w) * r.h * r.planes);
    }
    return r;
}

// Gives the likeness in decibels. Rasters of different shape, or empty ones, score 0 and fail
// every bound used here; equal ones score 1000, so a bound of 1000 demands identical samples. An
// error of 1 in every sample gives about 48.
double Psnr(const Raster& a, const Raster& b) {
    if (a.w != b.w || a.h != b.h || a.planes != b.planes || a.s.empty()) return 0;
    double e = 0;
    for (size_t i = 0; i < a.s.size(); ++i) e += double(a.s[i] - b.s[i]) * (a.s[i] - b.s[i]);
    if (e == 0) return 1000;
    return 10 * std::log10(255.0 * 255.0 * double(a.s.size()) / e);
}

class PdfPages : public ::testing::Test {
protected:
    std::string d = TempDir("pdf");
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests can call these tools
        // without checking again.
        for (const char* t : {"convert", "qpdf", "pdfinfo", "pdfimages", "pdftoppm", "python3"})
            if (!Have(t)) GTEST_SKIP() << t << " missing";
        OpenLib();
        // The clock is pinned so that two writes of the same page can be compared byte for byte.
        os::clock::UseVirtualClock(0, 1700000000);
    }
    // A page made by ImageMagick as a one-strip TIFF, read by the header library.
    Page FromTiff(const std::string& name, const std::string& make, int32_t compression) {
        const std::string tif = d + "/" + name + ".tif";
        // The strip height is above that of any page made here, so the whole image is one strip
        // and its bytes can serve as the PDF's image stream unchanged.
        Shell("convert " + make + " -define tiff:rows-per-strip=100000 " + tif);
        Shell("convert " + tif + " " + d + "/" + name + ".pnm");
        Read r(tif, 768);
        Page p;
        EXPECT_EQ(r.result, 0) << name;
        // This function returns a value and so cannot use ASSERT. A failed read hands back a page
        // without data.
        if (r.result) return p;
        EXPECT_EQ(r.h()->stripCount, 1u) << name;
        EXPECT_EQ(r.h()->format & 0xFF, compression) << name;
        p.compression = compression;
        p.width = r.h()->width, p.length = r.h()->length;
        p.dpi = r.h()->xres;
        p.negative = r.h()->negative;
        // A missing colour table counts as one bit; any table deeper than one bit is taken as
        // 8-bit data.
        p.bits = r.h()->colours && r.h()->colours->bits > 1 ? 8 : 1;
        p.data = Strip(tif, r.h());
        return p;
    }
    // mutool draws the image as it is; pdftoppm softens the edges of a page-sized image and
    // decodes JPEG its own way, so it is held to a looser bound.
    void ExpectRendersAs(const std::string& pdf, const std::string& source, int dpi, double psnr = 1000) {
        Shell("pdftoppm -r " + std::to_string(dpi) + " " + pdf + " " + d + "/render");
        std::string rendered;
        // The page number's padding and the extension depend on the document and the tool, so the
        // file is looked up under each likely name.
        for (const char* n : {"/render-1.ppm", "/render-01.ppm", "/render-1.pgm", "/render-1.pbm"})
            if (std::filesystem::exists(d + n)) rendered = d + n;
        ASSERT_FALSE(rendered.empty()) << pdf;
        const std::string gray = d + "/render.pgm", src = d + "/source.pgm";
        // Both sides become 8-bit grey through the same converter. Otherwise a colour render and a
        // one-bit source would differ in planes and score 0.
        Shell("convert " + rendered + " -colorspace Gray -depth 8 pgm:" + gray + " && convert " + source +
              " -colorspace Gray -depth 8 pgm:" + src);
        EXPECT_GE(Psnr(ReadPnm(ReadFile(gray)), ReadPnm(ReadFile(src))), 20) << pdf;
        // Without this, a later call in the same test could find the old render and pass on it
        // after a failed pdftoppm.
        std::filesystem::remove(rendered);
        if (Have("mutool")) {
            Shell("mutool draw -q -r " + std::to_string(dpi) + " -o " + d + "/mu.ppm " + pdf + " 1 2>/dev/null && convert " +
                  d + "/mu.ppm -colorspace Gray -depth 8 pgm:" + d + "/mu.pgm");
            // With the default bound the mutool render must match the source sample for sample.
            EXPECT_GE(Psnr(ReadPnm(ReadFile(d + "/mu.pgm")), ReadPnm(ReadFile(src))), psnr) << pdf << " (mutool)";
        }
    }
    void ExpectSound(const std::string& pdf) {
        int status = -1;
        const Bytes out = Shell("qpdf --check " + pdf + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("No syntax or stream encoding errors"), Bytes::npos) << out;
    }
};

TEST_F(PdfPages, GroupFourPageOfALetterSheet) {
    Page p = FromTiff("g4", "-size 2550x3300 xc:white -fill black -draw 'rectangle 300,400 2000,900' "
                            "-draw 'circle 1200,2000 1500,2300' -monochrome -density 300 -units PixelsPerInch -compress Group4", 4);
    const std::string pdf = d + "/g4.pdf";
    const Bytes file = WritePdf(pdf, {p});
    ExpectSound(pdf);
    // 2550 pixels at 300 dpi are 8.5 inches or 612 points, and 3300 are 11 inches or 792 points.
    EXPECT_NE(Shell("pdfinfo " + pdf).find("612 x 792 pts"), Bytes::npos);
    EXPECT_NE(file.find("/MediaBox [0 0 612.00 792.00]"), Bytes::npos);
    EXPECT_NE(file.find("/DecodeParms << /K -1 /Columns 2550 /Rows 3300 /BlackIs1 false >>"), Bytes::npos);
    EXPECT_NE(file.find("/Decode [0 1]"), Bytes::npos);
    EXPECT_EQ(file.substr(0, 9), "%PDF-1.4\n");
    const Bytes list = Shell("pdfimages -list " + pdf);
    EXPECT_NE(list.find("ccitt"), Bytes::npos) << list;
    Shell("pdfimages -ccitt " + pdf + " " + d + "/img");
    // The extracted stream equals the TIFF strip, which shows that the writer passes the coded
    // data through without coding it again.
    EXPECT_EQ(ReadFile(d + "/img-000.ccitt"), p.data);
    ExpectRendersAs(pdf, d + "/g4.pnm", 300);
    // Written again on the same clock, the file is the same.
    EXPECT_EQ(WritePdf(d + "/g4b.pdf", {p}), file);
}

TEST_F(PdfPages, EveryCodingPassesThePeers) {
    struct Case {
        const char* name;
        Page page;
        std::string source;
        const char* expect;
    };
    std::vector<Case> cases;
    cases.push_back({"g3", FromTiff("g3", "-size 640x480 xc:white -fill black -draw 'rectangle 30,40 600,90' -monochrome "
                                          "-density 200 -units PixelsPerInch -compress Fax", 15),
                     d + "/g3.pnm", "/K 0 /Columns 640"});
    // Predictor 1 means no prediction, so undoing the LZW coding alone yields the grey samples.
    cases.push_back({"lzw", FromTiff("lzw", "-size 300x200 gradient:black-white -colorspace Gray -depth 8 -density 150 "
                                            "-units PixelsPerInch -compress LZW -define tiff:predictor=1", 33),
                     d + "/lzw.pnm", "/Filter [/LZWDecode]"});
    {
        // Raw bits, black 1, from a PBM; and the same page black 0.
        Shell("convert -size 333x120 xc:white -fill black -draw 'rectangle 10,10 200,60' -monochrome " + d + "/raw.pbm");
        const Bytes pbm = ReadFile(d + "/raw.pbm");
        Page p;
        p.compression = 1, p.width = 333, p.length = 120, p.dpi = 100, p.bits = 1;
        // The pixel rows are the last 42 * 120 = 5040 bytes, so the PBM header is dropped without
        // parsing it.
        p.data = pbm.substr(pbm.size() - size_t((333 + 7) / 8) * 120);
        cases.push_back({"raw", p, d + "/raw.pbm", "/Decode [1 0]"});
        Page n = p;
        n.negative = 1;
        // Flipped bits together with the negative flag describe the same picture, so the source
        // image stays the same while the expected Decode array turns round.
        for (char& c : n.data) c = char(~c);
        cases.push_back({"raw negative", n, d + "/raw.pbm", "/Decode [0 1]"});
    }
    {
        // Grey through deflate.
        Shell("convert -size 256x100 gradient:white-black -depth 8 " + d + "/grey.pgm");
        Shell("python3 -c \"import sys,zlib; b=open(sys.argv[1],'rb').read(); open(sys.argv[2],'wb').write(zlib.compress(b[-256*100:]))\" " +
              d + "/grey.pgm " + d + "/grey.z");
        Page p;
        p.compression = 46, p.width = 256, p.length = 100, p.dpi = 72, p.bits = 8;
        p.data = ReadFile(d + "/grey.z");
        cases.push_back({"flate", p, d + "/grey.pgm", "/Filter [/FlateDecode]"});
    }
    {
        // Four palette colours, one index byte a pixel.
        Page p;
        p.compression = 1, p.width = 40, p.length = 30, p.dpi = 72, p.bits = 8, p.colours = 4;
        Bytes ppm = "P6\n40 30\n255\n";
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                // Draws 10-pixel squares in diagonal steps; the pixel at x = 25, y = 10 gets index
                // (2 + 1) % 4 = 3.
                const int i = (x / 10 + y / 10) % 4;
                p.data += char(i);
                ppm += char(90 * i), ppm += char(255 - 60 * i), ppm += char(40 * i);
            }
        WriteFile(d + "/pal.ppm", ppm);
        // The number after the base colour space is the highest index, 3 for four colours.
        cases.push_back({"palette", p, d + "/pal.ppm", "/Indexed /DeviceRGB 3"});
    }
    for (Case& c : cases) {
        // Catches a page whose source could not be read before an empty PDF is judged.
        ASSERT_FALSE(c.page.data.empty()) << c.name;
        std::string name = c.name;
        // The name becomes part of unquoted shell commands, where a space would split the path.
        std::replace(name.begin(), name.end(), ' ', '_');
        const std::string pdf = d + "/" + name + ".pdf";
        const Bytes file = WritePdf(pdf, {c.page});
        ExpectSound(pdf);
        EXPECT_NE(file.find(c.expect), Bytes::npos) << c.name;
        // Rendering at the page's own resolution gives one output pixel per image pixel; any other
        // would change the raster's size and score 0.
        ExpectRendersAs(pdf, c.source, int(c.page.dpi));
    }
}

TEST_F(PdfPages, BaselineJpegKeepsTheSourceBytes) {
    if (!Have("djpeg")) GTEST_SKIP() << "djpeg missing";
    Shell("convert -size 320x240 plasma:fractal -seed 7 -quality 85 -density 96 -units PixelsPerInch " + d + "/src.jpg");
    Read r(d + "/src.jpg", 9216);
    ASSERT_EQ(r.result, 0);
    Page p;
    p.compression = 35, p.width = r.h()->width, p.length = r.h()->length, p.dpi = r.h()->xres, p.bits = 24;
    p.sourceJpeg = true;
    p.data = ReadFile(d + "/src.jpg");
    const std::string pdf = d + "/jpeg.pdf";
    const Bytes file = WritePdf(pdf, {p});
    ExpectSound(pdf);
    EXPECT_NE(file.find("/Filter [/DCTDecode]"), Bytes::npos);
    Shell("pdfimages -j " + pdf + " " + d + "/jimg");
    // The embedded JPEG comes back byte for byte, its markers included.
    EXPECT_EQ(ReadFile(d + "/jimg-000.jpg"), p.data);
    EXPECT_EQ(Shell("djpeg -pnm " + d + "/jimg-000.jpg | md5sum"), Shell("djpeg -pnm " + d + "/src.jpg | md5sum"));
    Shell("djpeg -pnm " + d + "/src.jpg > " + d + "/src.ppm");
    // JPEG decoders may round differently, so mutool is held to 50 decibels, a mean squared error
    // of about 0.65, instead of equality.
    ExpectRendersAs(pdf, d + "/src.ppm", 96, 50);
}

TEST_F(PdfPages, ElevenPagesShareOneTable) {
    Page p = FromTiff("small", "-size 200x100 xc:white -fill black -draw 'rectangle 20,20 150,60' -monochrome "
                               "-density 100 -units PixelsPerInch -compress Group4", 4);
    std::vector<Page> pages(11, p);
    // A PDF rotation must be a multiple of 90, and the writer is expected to turn -90 into 270.
    // The number ruled out below is 2^32 - 90, which is -90 printed as unsigned.
    pages[3].rotation = -90;
    const std::string pdf = d + "/eleven.pdf";
    const Bytes file = WritePdf(pdf, pages);
    ExpectSound(pdf);
    const Bytes info = Shell("pdfinfo " + pdf);
    const size_t pagesAt = info.find("Pages:");
    ASSERT_NE(pagesAt, Bytes::npos);
    EXPECT_EQ(atoi(info.c_str() + pagesAt + 6), 11);
    const size_t kids = file.find("/Kids [");
    ASSERT_NE(kids, Bytes::npos);
    const Bytes line = file.substr(kids, file.find('\n', kids) - kids);
    // Each reference ends in R, so counting that letter counts references. The line that opens the
    // list is expected to hold ten, one fewer than there are pages.
    EXPECT_EQ(std::count(line.begin(), line.end(), 'R'), 10) << line;
    EXPECT_NE(file.find("/Rotate 270"), Bytes::npos);
    EXPECT_EQ(file.find("4294967206"), Bytes::npos);
    // Every direct stream length is its bytes, without the line feed before its end.
    int streams = 0;
    for (size_t at = file.find("/Length "); at != Bytes::npos; at = file.find("/Length ", at + 1)) {
        const std::string rest = file.substr(at + 8, 20);
        // A length given as a reference to another object has no number to check here.
        if (rest.find(" 0 R") < rest.find('\n')) continue;
        const long n = atol(rest.c_str());
        // The data start right after the keyword and its line feed, seven characters in all.
        const size_t begin = file.find("stream\n", at) + 7;
        EXPECT_EQ(file.compare(begin + size_t(n), 10, "\nendstream"), 0) << n;
        ++streams;
    }
    EXPECT_EQ(streams, 11);
    // Pages render from the one table at the end.
    Shell("pdftoppm -r 100 -f 11 -l 11 " + pdf + " " + d + "/last");
    EXPECT_TRUE(std::filesystem::exists(d + "/last-11.ppm"));
}

TEST_F(PdfPages, RewriteWithoutATreeFailsAndZeroDpiReadsTwoHundred) {
    OBJ_Object* obj = HEL_AllocateHeader();
    Header* h = HEL_Data(obj);
    // A header that has written no PDF has nothing to finish, so the rewrite must report failure.
    WriteFileWith(d + "/none.pdf", [&](OBJ_Object* f) { EXPECT_EQ(hel_ReWritePDF(h, f, 0), -1); });
    Page p;
    p.compression = 1, p.width = 200, p.length = 100, p.dpi = 0;
    p.data = Bytes(25 * 100, '\0');
    const Bytes file = WritePdf(d + "/zero.pdf", {p});
    // At the fallback of 200 dpi, 200 by 100 pixels are 1 by 0.5 inch, or 72 by 36 points.
    EXPECT_NE(file.find("/MediaBox [0 0 72.00 36.00]"), Bytes::npos);
    ExpectSound(d + "/zero.pdf");
    // The product name goes in as a literal string.
    MSG_SetProductName("Tovane (test) \\ build");
    const Bytes named = WritePdf(d + "/named.pdf", {p});
    // Parentheses and the backslash delimit or escape text in a PDF literal string, so each is
    // expected with a backslash before it.
    EXPECT_NE(named.find("/Producer (Tovane \\(test\\) \\\\ build 1.0)"), Bytes::npos);
    ExpectSound(d + "/named.pdf");
    MSG_SetProductName("");
    OBJ_DestroyObjectTrace(obj, VX_HERE);
}

} // namespace
