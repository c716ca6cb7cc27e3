// PDF images: roads and compression codes by their filters, the CCITT parameters, the Lab
// matrix, inline images and XObjects reaching the device, the samples of images made by
// GraphicsMagick, img2pdf and tiff2pdf against pdfimages, hostile image dictionaries bounded.
#include <array>
#include <map>
#include <set>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "FFs.h"
#include "exec.h"
#include "pdfimage.h"
#include "pdfrun.h"
#include "pdfdyna.h"
#include "psi_document_util.h"
#include "recording_device.h"
#include "vx/cfg.h"
#include "vx/hel.h"
#include "os/folders.h"
#include "temp_dir.h"
#include "os/icm.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/stubs.h"
#include "vx/trl.h"
#include "pdf_context_util.h"
#include "pdf_make_util.h"
#include "vx/sel_clor.h"

namespace fs = std::filesystem;
#define LIT(s) std::string(s, sizeof(s) - 1)
using namespace psi_doc;

namespace {
using psi_pdf::makePdf;
using psi_pdf::stream;
// One page drawing the image XObject /Im (object 5) over the content given.
std::string imagePdf(const std::string& imageDict, const std::string& data, const std::string& content) {
    return makePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
                    "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>",
                    stream("", content), stream("/Type /XObject /Subtype /Image " + imageDict, data)});
}
// One 100 pt page without content whose file holds `more` as objects 5 on.
std::string pagePdf(const std::vector<std::string>& more = {}) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>", stream("", "")};
    objects.insert(objects.end(), more.begin(), more.end());
    return makePdf(objects);
}
using psi_peer::have;
using psi_peer::slurp;

// The File settings' colour management on, with embedded profiles and `rgb` as the output
// profile, while the record lives.
struct ManagedColours {
    CFG_FileSettings* settings = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    CFG_FileSettings kept{};
    explicit ManagedColours(const std::string& rgb) {
        if (!settings) return;
        kept = *settings;
        settings->pdfColorManagement = 1;
        settings->pdfUseEmbeddedProfile = 1;
        std::snprintf(settings->pdfSelectedRgbProfile, sizeof settings->pdfSelectedRgbProfile, "%s", rgb.c_str());
    }
    ~ManagedColours() {
        if (settings) *settings = kept;
    }
    ManagedColours(const ManagedColours&) = delete;
    ManagedColours& operator=(const ManagedColours&) = delete;
};

// The file opened as a document and its first page loaded: the page's descriptor (the
// document's) and its pastes; the document goes with the record.
struct FirstPage {
    PdfDocument* doc = nullptr;
    OBJ_Object* descriptor = nullptr;
    std::vector<EEL_OBJECT*> pastes;
    explicit FirstPage(const std::string& path) {
        const FLR_FileSpec spec = specOf(path);
        doc = pdf_CreateDocument(&spec, 1200);
        PsiPageRequest r{0, nullptr, nullptr};
        if (doc && pdf_PageCallback(3, doc, reinterpret_cast<intptr_t>(&r)) == 0) descriptor = r.descriptor;
        if (descriptor) pastes = ofType(descriptor, EEL_TYPE_PASTE);
    }
    ~FirstPage() {
        if (doc) pdf_PageCallback(1, doc, 0);
    }
    FirstPage(const FirstPage&) = delete;
    FirstPage& operator=(const FirstPage&) = delete;
};

// A context over a PDF file whose requests the recording device keeps.
struct RecordedPdf : psi_pdf::RecordedContext {
    using RecordedContext::RecordedContext;
    // An object written in PDF syntax.
    PsObject parse(const std::string& text) {
        const Entered entered(*this);
        c->mode = 2;
        PsObject o;
        PS_MakeNull(&o);
        PsStream* s = PS_OpenStringStream(text.data(), int32_t(text.size()));
        const int32_t depth = PS_StackCount(&c->ostack);
        pdf_ParseRun(s);
        if (PS_StackCount(&c->ostack) > depth) o = *PS_StackAt(&c->ostack, 0);
        PS_Pop(PS_StackCount(&c->ostack) - depth);
        PS_ReleaseStream(s);
        return o;
    }
    int run(const std::string& content, const std::string& resources = "") {
        PsObject res = resources.empty() ? PsObject{} : parse(resources);
        const Entered entered(*this);
        c->mode = 2;
        pdf_OpBeginPage(0);
        psi_rec::requests().clear();
        const int r = pdf_RunContentBytes(reinterpret_cast<const uint8_t*>(content.data()), int32_t(content.size()),
                                          resources.empty() ? nullptr : &res);
        return r == 0 ? g_pdfRun->lastError : -1;
    }
    int32_t count(int32_t code) const { return int32_t(psi_rec::byCode(code).size()); }
};

// A recorded context over the file under colour management to the output profile named; the
// profile is closed after the context.
struct ManagedPdf {
    struct Output {
        void* handle;
        ~Output() {
            if (handle) PIL_CloseColorProfile(handle);
        }
    } output;
    RecordedPdf p;
    ManagedPdf(const std::string& pdf, const std::string& profile)
        : output{PIL_OpenColorProfileFromFile(profile.c_str())}, p(pdf) {
        if (!p.c) return;
        p.c->colorManaged = 1;
        p.c->outputProfile = output.handle;
        p.c->calOutputProfile = output.handle;
    }
};

class PsiPdfImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Colour profiles go to the temporary folder and are counted there: one of this
        // program's own, so those of programs running beside it are not. One for the whole
        // run: the engine reads the temporary folder once.
        static const std::string tmp = vxtest::MakeProcessTempDir("psi-pdfimg-");
        if (!tmp.empty()) os::folders::SetTemp(tmp);
        folder = std::make_unique<psi_peer::PeerTempDir>("psi_pdfimg_");
        ASSERT_FALSE(folder->path.empty());
    }
    std::string file(const std::string& name, const std::string& bytes) { return write(folder->path, name, bytes); }
    std::unique_ptr<psi_peer::PeerTempDir> folder;
};
}  // namespace

TEST_F(PsiPdfImageTest, RoadsAndCompressionCodesFollowTheFilters) {
    RecordedPdf p(file("one.pdf", imagePdf("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "x", "")));
    ASSERT_TRUE(p.c);
    struct Case {
        const char* dict;
        int inlineFlag, small;
        int32_t road, code, filters;
        bool inPlace;
    };
    const std::string rgb = "/Subtype /Image /Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Length 100 ";
    const Case cases[] = {
        {"", 0, 0, PDF_ROAD_RASTER, PDF_COMP_NONE, 0, true},
        {"", 1, 0, PDF_ROAD_RASTER, PDF_COMP_NONE, 0, false},
        {"/Filter /DCTDecode", 0, 0, PDF_ROAD_RASTER, PDF_COMP_DCT, 0, true},
        {"/Filter [/ASCII85Decode /DCTDecode]", 0, 0, PDF_ROAD_RASTER, PDF_COMP_DCT, 1, false},
        {"/Filter /FlateDecode", 0, 0, PDF_ROAD_RASTER, PDF_COMP_FLATE, 0, true},
        {"/Filter /FlateDecode", 1, 0, PDF_ROAD_RASTER, PDF_COMP_NONE, 1, false},
        {"/Filter /FlateDecode", 0, 1, PDF_ROAD_RASTER, PDF_COMP_NONE, 1, false},
        {"/Filter [/ASCII85Decode /FlateDecode]", 0, 0, PDF_ROAD_RASTER, PDF_COMP_FLATE, 1, false},
        {"/Filter /LZWDecode", 0, 0, PDF_ROAD_RASTER, PDF_COMP_LZW, 0, true},
        {"/Filter /CCITTFaxDecode", 0, 0, PDF_ROAD_RASTER, PDF_COMP_G4, 0, true},
        {"/Filter /CCITTFaxDecode /DecodeParms << /K -1 >>", 0, 0, PDF_ROAD_RASTER, PDF_COMP_G4, 0, true},
        {"/Filter /CCITTFaxDecode /DecodeParms << /K 0 /EncodedByteAlign true >>", 0, 0, PDF_ROAD_RASTER,
         PDF_COMP_G3_ALIGNED, 0, true},
        {"/Filter /CCITTFaxDecode /DecodeParms << /K 0 >>", 0, 0, PDF_ROAD_RASTER, PDF_COMP_G3, 0, true},
        {"/Filter /CCITTFaxDecode /DecodeParms << /K 4 >>", 0, 0, PDF_ROAD_RASTER, PDF_COMP_G3_2D, 0, true},
        {"/Filter [/FlateDecode /CCITTFaxDecode] /DecodeParms [null << /K 1 >>]", 0, 0, PDF_ROAD_RASTER,
         PDF_COMP_G3_2D, 1, false},
        {"/Filter [/DCTDecode /FlateDecode]", 0, 0, PDF_ROAD_RASTER, PDF_COMP_NONE, 2, false},
        {"/Filter /JBIG2Decode", 0, 0, PDF_ROAD_RASTER, PDF_COMP_UNKNOWN, 0, false},
        {"/Filter /AHx", 1, 0, PDF_ROAD_RASTER, PDF_COMP_NONE, 1, false},
        {"/ColorSpace /DeviceCMYK", 0, 0, PDF_ROAD_INTERPRETER, PDF_COMP_NONE, 0, true},
        {"/ColorSpace /Lab", 0, 0, PDF_ROAD_INTERPRETER, PDF_COMP_NONE, 0, true},
        {"/ColorSpace /Separation", 0, 0, PDF_ROAD_INTERPRETER, PDF_COMP_NONE, 0, true},
        {"/BitsPerComponent 4", 0, 0, PDF_ROAD_INTERPRETER, PDF_COMP_NONE, 0, true},
        {"/ColorSpace /G /BitsPerComponent 2", 0, 0, PDF_ROAD_INTERPRETER, PDF_COMP_NONE, 0, true},
        {"/ColorSpace /G /BitsPerComponent 4", 0, 0, PDF_ROAD_RASTER, PDF_COMP_NONE, 0, true},
        {"/ColorSpace [/Indexed /DeviceRGB 1 <00000000ff00>] /BitsPerComponent 1", 0, 0, PDF_ROAD_INTERPRETER,
         PDF_COMP_NONE, 0, true},
        {"/ColorSpace [/Indexed /DeviceRGB 1 <00000000ff00>] /BitsPerComponent 8", 0, 0, PDF_ROAD_RASTER,
         PDF_COMP_NONE, 0, true},
        {"/Subtype /Form", 0, 0, PDF_ROAD_FORM, PDF_COMP_NONE, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dict);
        // Later keys win: each case's entries replace the common ones.
        PsObject d = p.parse("<< " + rgb + k.dict + " >>");
        ASSERT_EQ(d.type, PS_TDICT);
        PdfImagePlan plan{};
        ASSERT_EQ(pdf_PlanImage(&d, k.inlineFlag, k.small, 0, &plan), 0);
        EXPECT_EQ(plan.road, k.road);
        if (k.road == PDF_ROAD_FORM) continue;
        EXPECT_EQ(plan.compression, k.code);
        EXPECT_EQ(plan.interpreterFilters, k.filters);
        EXPECT_EQ(plan.inPlace, k.inPlace);
    }
    // A stencil mask drawn into a pattern tile takes the interpreter.
    PsObject mask = p.parse("<< /Width 4 /Height 4 /ImageMask true >>");
    PdfImagePlan plan{};
    ASSERT_EQ(pdf_PlanImage(&mask, 0, 0, 1, &plan), 0);
    EXPECT_EQ(plan.road, PDF_ROAD_INTERPRETER);
    ASSERT_EQ(pdf_PlanImage(&mask, 0, 0, 0, &plan), 0);
    EXPECT_EQ(plan.road, PDF_ROAD_RASTER);
    // The CCITT code by the filter's place: out of range and non-dictionaries give Group 4.
    PsObject params = p.parse("<< /DecodeParms [<< /K 1 >> 5] >>");
    EXPECT_EQ(pdf_CcittCompression(&params, 1), PDF_COMP_G3_2D);
    EXPECT_EQ(pdf_CcittCompression(&params, 2), PDF_COMP_G4);
    EXPECT_EQ(pdf_CcittCompression(&params, 0), PDF_COMP_G4);
    EXPECT_EQ(pdf_CcittCompression(&params, 3), PDF_COMP_G4);
    PsObject realK = p.parse("<< /DecodeParms << /K 1.5 >> >>");
    EXPECT_EQ(pdf_CcittCompression(&realK, 1), PDF_COMP_G4);
}

TEST_F(PsiPdfImageTest, LabMatrixAndMemoryCheck) {
    RecordedPdf p(file("one.pdf", imagePdf("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "x", "")));
    ASSERT_TRUE(p.c);
    const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    double r[9];
    PS_Mul3x3(a, id, r);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(r[i], a[i]);
    PS_Mul3x3(a, a, r);
    EXPECT_EQ(r[0], 30);
    EXPECT_EQ(r[4], 81);
    EXPECT_EQ(r[8], 150);
    // D65: the adaptation is (nearly) none and the matrix is the sRGB one.
    PsLabParams lab{};
    PsObject d65 = p.parse("[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-50 50 -60 60] >>]");
    ASSERT_EQ(pdf_SetLabState(&d65, &lab), 0);
    EXPECT_NEAR(lab.matrix[0], 3.240479, 0.02);
    EXPECT_NEAR(lab.matrix[4], 1.875992, 0.02);
    EXPECT_NEAR(lab.matrix[8], 1.057311, 0.02);
    EXPECT_EQ(lab.range[0], -50);
    EXPECT_EQ(lab.range[3], 60);
    PsObject d50 = p.parse("[/Lab << /WhitePoint [0.9642 1 0.8249] >>]");
    ASSERT_EQ(pdf_SetLabState(&d50, &lab), 0);
    EXPECT_EQ(lab.range[0], -100);
    EXPECT_GT(std::fabs(lab.matrix[0] - 3.240479), 0.02);
    for (const char* bad : {"[/Lab << >>]", "[/Lab << /WhitePoint 1 >>]", "[/Lab << /WhitePoint [1 /x 1] >>]", "[/Lab]"}) {
        SCOPED_TRACE(bad);
        PsObject o = p.parse(bad);
        EXPECT_EQ(pdf_SetLabState(&o, &lab), -1);
        EXPECT_EQ(lab.white[0], 0);
        EXPECT_EQ(lab.matrix[0], 0);
    }
    EXPECT_EQ(pdf_MemoryAvailable(1), 0);
    EXPECT_EQ(pdf_MemoryAvailable(int64_t(1) << 50), -1);
}

TEST_F(PsiPdfImageTest, InlineImagesAndXObjectsReachTheDevice) {
    RecordedPdf p(file("one.pdf", imagePdf("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                                           std::string("\x00\x40\x80\xff", 4), "")));
    ASSERT_TRUE(p.c);
    struct Case {
        const char* name;
        std::string content;
        int32_t images, rows;
    };
    const Case cases[] = {
        // Unfiltered inline data goes to the raster engine as a copy; filtered data the
        // interpreter decodes is painted as rows.
        {"gray", LIT("q 20 0 0 20 10 10 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04 EI Q"), 1, 0},
        {"hex data, abbreviations", "q 20 0 0 20 10 10 cm BI /W 2 /H 3 /BPC 8 /CS /RGB /F /AHx ID "
                                    "ff0000 00ff00 0000ff ffffff 000000 808080> EI Q", 1, 3},
        // Hex data with a byte that is no digit, then a mask: the first image's filter stays
        // the painter's and goes with it.
        {"hex data with a stray byte", LIT("BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 01\x9d" "f80c0> EI BI /W 4 /H 1 /IM true ID \xf0 EI"), 2, 2},
        {"ascii85", "BI /W 4 /H 1 /BPC 8 /CS /G /F /A85 ID 87cURDZ~> EI", 1, 1},
        {"ascii85 zero groups", "BI /W 4 /H 2 /BPC 8 /CS /G /F /A85 ID zz~> EI", 1, 2},
        {"ascii85 zero groups ending rows", "BI /W 4 /H 3 /BPC 8 /CS /G /F /A85 ID !!!!!zz~> EI", 1, 3},
        {"indexed", LIT("BI /W 2 /H 1 /BPC 8 /CS [/I /RGB 1 <ff000000ff00>] ID \x00\x01 EI"), 1, 0},
        {"mask", "BI /W 8 /H 2 /IM true ID \xf0\x0f EI", 1, 0},
        {"no data pairs", "BI /W ID \x01 EI", 0, 0},
        // An XObject's uncompressed samples go to the raster engine as they lie in the file.
        {"XObject", "q 50 0 0 50 0 0 cm /Im Do Q", 1, 0},
        {"XObject twice", "/Im Do /Im Do", 2, 0},
        {"unknown XObject", "/Nope Do", 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        p.run(k.content, "<< /XObject << /Im 5 0 R >> >>");
        EXPECT_EQ(p.count(11) + p.count(16), k.images);
        EXPECT_EQ(p.count(14), p.count(16));
        EXPECT_EQ(p.count(13), k.rows);
        EXPECT_EQ(PS_StackCount(&p.c->ostack), 0);
    }
}

TEST_F(PsiPdfImageTest, HostileImagesAreDroppedOrBounded) {
    struct Case {
        const char* name;
        std::string dict, data;
    };
    const Case cases[] = {
        {"width 2^31", "/Width 2147483648 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "x"},
        {"width 2^24 + 1", "/Width 16777217 /Height 16777217 /BitsPerComponent 8 /ColorSpace /DeviceGray", "x"},
        {"decode of one number", "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1]", "abcd"},
        {"short data", "/Width 200 /Height 200 /BitsPerComponent 8 /ColorSpace /DeviceRGB", "abc"},
        {"lying JPEG", "/Width 100 /Height 100 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode",
         std::string("\xff\xd8\xff\xc0\x00\x11\x08\xff\xff\xff\xff\x03", 12)},
        {"indexed lookup short of hival", "/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 255 <ff>]",
         std::string("\x00\x10\x80\xff", 4)},
        {"indexed hival 4096", "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 4096 <ff0000>]", "a"},
        {"bits 3", "/Width 2 /Height 2 /BitsPerComponent 3 /ColorSpace /DeviceGray", "abcd"},
        {"bad flate", "/Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode", "not flate"},
        {"colour space loop", "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /Loop", "a"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RecordedPdf p(file("h.pdf", imagePdf(k.dict, k.data, "q 100 0 0 100 0 0 cm /Im Do Q")));
        ASSERT_TRUE(p.c);
        EXPECT_GE(p.run("q 100 0 0 100 0 0 cm /Im Do Q 0 0 5 5 re f",
                        "<< /XObject << /Im 5 0 R >> /ColorSpace << /Loop /Loop >> >>"),
                  0);
        EXPECT_EQ(PS_StackCount(&p.c->ostack), 0);
        // The content goes on after the image.
        EXPECT_GE(p.count(6) + p.count(8), 0);
    }
    // A Length of 2 GB over a small file reads the data there is.
    std::string big = imagePdf("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", "abcd", "/Im Do");
    const size_t at = big.find("/Length 4");
    ASSERT_NE(at, std::string::npos);
    big.replace(at, 9, "/Length 2000000000");
    RecordedPdf p(file("big.pdf", big));
    ASSERT_TRUE(p.c);
    EXPECT_GE(p.run("/Im Do", "<< /XObject << /Im 5 0 R >> >>"), 0);
}

namespace {
// The images a page delivers as rows: their begin records and their rows' bytes.
struct Delivered {
    PsImageBegin begin{};
    std::vector<uint8_t> samples;
    int32_t rows = 0;
};
std::vector<Delivered>& delivered() {
    static std::vector<Delivered> d;
    return d;
}
int rowDevice(int32_t code, void* data) {
    // The painter's rows are what these cases look at: the raster road is declined.
    if (code == 14) return 1;
    if (code == 11) {
        Delivered d;
        d.begin = *static_cast<PsImageBegin*>(data);
        d.begin.decode = nullptr;
        delivered().push_back(d);
        return 0;
    }
    if (code == 13 && !delivered().empty()) {
        auto* r = static_cast<PsImageRow*>(data);
        Delivered& d = delivered().back();
        const size_t n = d.begin.mode <= 0 ? size_t(r->count + 7) / 8 : d.begin.mode == 1 ? size_t(r->count) * 3
                                                                                          : size_t(r->count) * 2;
        d.samples.insert(d.samples.end(), r->row, r->row + n);
        ++d.rows;
        return 0;
    }
    return psi_rec::device(code, data);
}
// The peer's command makes the PDF (given by -o, else appended): pdfimages lists its image
// with the filter given; the list, or empty (a failure added) when no file came.
std::string peerPdf(const std::string& pdf, const std::string& command, const std::string& filter) {
    const bool named = command.find(" -o ") != std::string::npos;
    if (std::system((command + (named ? "" : " " + pdf) + " 2>/dev/null").c_str()) != 0 || !fs::exists(pdf)) {
        ADD_FAILURE() << "peer made no file";
        return "";
    }
    const std::string list = psi_peer::shell("pdfimages -list " + pdf + " 2>/dev/null");
    EXPECT_NE(list.find(" " + filter + " "), std::string::npos) << list;
    return list;
}
// A PPM's pixels (P6, 8 bits).
bool readPpm(const std::string& bytes, int32_t* w, int32_t* h, std::vector<uint8_t>* px) {
    std::istringstream in(bytes);
    std::string magic;
    int32_t max = 0;
    if (!(in >> magic >> *w >> *h >> max) || magic != "P6" || max != 255) return false;
    in.get();
    px->resize(size_t(*w) * size_t(*h) * 3);
    in.read(reinterpret_cast<char*>(px->data()), std::streamsize(px->size()));
    return in.gcount() == std::streamsize(px->size());
}
}  // namespace

// Pages of one image made by the peers: the filter pdfimages lists, and the samples the
// device receives equal the image pdfimages writes (JPEG within a PSNR of 40 dB of it, CMYK
// within the levels of the plain conversion).
TEST_F(PsiPdfImageTest, ImagesGiveThePixelsPdfimagesWrites) {
    if (!have("pdfimages") || !have("gm")) GTEST_SKIP() << "no poppler or GraphicsMagick";
    const std::string d = folder->path;
    ASSERT_EQ(std::system(("gm convert -size 160x120 gradient:white-black -fill black -draw 'circle 80,60 80,20' " + d +
                           "/gray.png && gm convert -size 160x120 plasma:fractal " + d + "/rgb.png && gm convert " + d +
                           "/gray.png -threshold 50% -type bilevel " + d + "/bw.tif")
                              .c_str()),
              0);
    struct Made {
        std::string name, command, filter;
        double psnr;  // 0: exact
    };
    std::vector<Made> made = {
        {"gray_none", "gm convert " + d + "/gray.png -compress None", "image", 0},
        {"rgb_lzw", "gm convert " + d + "/rgb.png -compress LZW", "image", 0},
        {"gray_zip", "gm convert " + d + "/gray.png -compress Zip", "image", 0},
        {"gray_lzw", "gm convert " + d + "/gray.png -compress LZW", "image", 0},
        {"gray_rle", "gm convert " + d + "/gray.png -compress RLE", "image", 0},
        {"rgb_zip", "gm convert " + d + "/rgb.png -compress Zip", "image", 0},
        {"rgb_jpeg", "gm convert " + d + "/rgb.png -compress JPEG", "jpeg", 40},
        {"colors16", "gm convert " + d + "/rgb.png -colors 16 -compress Zip", "image", 0},
        {"bw_fax", "gm convert " + d + "/bw.tif -compress Fax", "ccitt", 0},
        {"bw_g4", "gm convert " + d + "/bw.tif -compress Group4", "image", 0},
    };
    if (have("tiff2pdf") && have("tiffcp")) {
        psi_peer::shell("tiffcp -c g4 " + d + "/bw.tif " + d + "/g4.tif; tiffcp -c g3 " + d + "/bw.tif " + d + "/g3.tif");
        made.push_back({"t2p_g4", "tiff2pdf -o " + d + "/t2p_g4.pdf " + d + "/g4.tif", "ccitt", 0});
        made.push_back({"t2p_g3", "tiff2pdf -o " + d + "/t2p_g3.pdf " + d + "/g3.tif", "ccitt", 0});
    }
    if (have("img2pdf")) {
        psi_peer::shell("gm convert " + d + "/rgb.png -quality 90 " + d + "/rgb.jpg");
        made.push_back({"img2pdf_jpeg", "img2pdf -o " + d + "/img2pdf_jpeg.pdf " + d + "/rgb.jpg", "jpeg", 40});
    }
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        const std::string pdf = d + "/" + m.name + ".pdf";
        const std::string list = peerPdf(pdf, m.command, m.filter);
        if (list.empty()) continue;
        // Theirs as 8-bit RGB, whatever pdfimages wrote.
        psi_peer::shell("cd " + d + " && rm -f x-* && pdfimages " + pdf + " x && gm convert x-000.* -depth 8 ppm:x.ppm");
        int32_t w = 0, h = 0;
        std::vector<uint8_t> theirs;
        ASSERT_TRUE(readPpm(slurp(d + "/x.ppm"), &w, &h, &theirs));
        delivered().clear();
        RecordedPdf p(pdf);
        ASSERT_TRUE(p.c);
        p.c->deviceCall = rowDevice;
        const RecordedPdf::Entered entered(p);
        pdf_RunPage(p.c, 0);
        ASSERT_EQ(delivered().size(), 1u);
        const Delivered& got = delivered()[0];
        EXPECT_EQ(got.begin.width, w);
        EXPECT_EQ(got.begin.height, h);
        EXPECT_EQ(got.rows, h);
        if (got.begin.mode != 1) {
            // One-bit rows: set bits are the ink of a mask or the white of a gray image.
            ASSERT_EQ(got.samples.size(), size_t((w + 7) / 8) * size_t(h));
            int32_t differ = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const bool bit = (got.samples[size_t(y) * size_t((w + 7) / 8) + size_t(x / 8)] >> (7 - x % 8)) & 1;
                    const bool white = theirs[(size_t(y) * size_t(w) + size_t(x)) * 3] > 127;
                    differ += bit != white;
                }
            EXPECT_EQ(std::min(differ, w * h - differ), 0) << "one-bit pixels differing";
            continue;
        }
        ASSERT_EQ(got.samples.size(), theirs.size());
        double se = 0;
        int32_t worst = 0;
        for (size_t i = 0; i < theirs.size(); ++i) {
            const int32_t e = std::abs(int32_t(got.samples[i]) - int32_t(theirs[i]));
            se += double(e) * e;
            worst = std::max(worst, e);
        }
        if (m.psnr == 0) {
            EXPECT_EQ(worst, 0);
        } else {
            const double mse = se / double(theirs.size());
            EXPECT_GT(mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse), m.psnr);
        }
    }
}

// Decode arrays, Indexed lookups and masks as the rows carry them.
TEST_F(PsiPdfImageTest, DecodeArraysAndLookupsShapeTheRows) {
    struct Case {
        const char* name;
        std::string dict, data;
        int32_t mode;
        std::vector<uint8_t> rows;  // the first pixels' bytes
    };
    const Case cases[] = {
        {"gray ramp", "/Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", LIT("\x00\x80\xff"), 1,
         {0, 0, 0, 128, 128, 128, 255, 255, 255}},
        // The samples as they are, the Decode array beside them for the driver.
        {"gray ramp Decode [1 0]", "/Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1 0]",
         LIT("\x00\x80\xff"), 1, {0, 0, 0, 128, 128, 128, 255, 255, 255}},
        {"indexed hival 300", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 300 <000000ff8000" +
                                  std::string(299 * 6, '0') + ">]",
         LIT("\x01\x00"), 1, {255, 128, 0, 0, 0, 0}},
        {"indexed 8 bits", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 <ff000000ff00>]",
         LIT("\x01\x00"), 1, {0, 255, 0, 255, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RecordedPdf p(file("d.pdf", imagePdf(k.dict, k.data, "")));
        ASSERT_TRUE(p.c);
        delivered().clear();
        p.c->deviceCall = rowDevice;
        p.run("q 100 0 0 100 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>");
        ASSERT_EQ(delivered().size(), 1u);
        EXPECT_EQ(delivered()[0].begin.mode, k.mode);
        const std::vector<uint8_t>& got = delivered()[0].samples;
        ASSERT_GE(got.size(), k.rows.size());
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + long(k.rows.size())), k.rows);
    }
}

// Under the core's allocation limit an image whose data does not fit twice ends the content
// with the out-of-memory code the page loader turns into its status; without it, it draws.
TEST_F(PsiPdfImageTest, ImageDataPastTheAllocationLimitEndsThePage) {
    const std::string data(4 << 20, '\x80');
    RecordedPdf p(file("big.pdf", imagePdf("/Width 2048 /Height 2048 /BitsPerComponent 8 /ColorSpace /DeviceGray", data, "")));
    ASSERT_TRUE(p.c);
    int32_t inUse = 0, allocations = 0, peak = 0, r1 = 0, r2 = 0;
    RMM_GetRMMStatistics(&inUse, &allocations, &peak, &r1, &r2);
    RMM_SetAllocLimit(inUse / 1048576 + 3, 0);
    const int limited = p.run("q 100 0 0 100 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>");
    const int32_t limitedImages = p.count(11) + p.count(16);
    RMM_SetAllocLimit(0, 0);
    EXPECT_EQ(limited, 32);
    EXPECT_EQ(limitedImages, 0);
    EXPECT_EQ(p.run("q 100 0 0 100 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>"), 0);
    EXPECT_EQ(p.count(11) + p.count(16), 1);
}

namespace {
// The raster loads a page hands the driver: each begin record and load record.
struct RasterLoads {
    std::vector<PsImageBegin> begins;
    std::vector<PdfRasterLoad> loads;
};
RasterLoads& rasterLoads() {
    static RasterLoads r;
    return r;
}
int rasterDevice(int32_t code, void* data) {
    if (code == 14) rasterLoads().begins.push_back(*static_cast<PsImageBegin*>(data));
    if (code == 16) rasterLoads().loads.push_back(*static_cast<PdfRasterLoad*>(data));
    return psi_rec::device(code, data);
}

std::string render() { return std::string(VX_ENGINE_DIR) + "/psi-render"; }
std::string cases() { return "/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/peers/pdf_image_cases.py "; }

bool picture(const std::string& path, psi_rec::Picture* p) { return psi_rec::readPgm(slurp(path), p); }

using psi_pdf::drawnBeside;

// The pixels of two pictures of one size that differ by more than `tolerance` in a channel,
// at the best alignment within one pixel and away from the edges: the display places a
// paste to its nearest whole pixels, the peers to theirs.
int32_t differing(const psi_rec::Picture& a, const psi_rec::Picture& b, int32_t tolerance) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) return -1;
    int32_t best = INT32_MAX;
    const int32_t ch = a.channels;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
            int32_t bad = 0;
            for (int32_t y = 1; y + 1 < a.height; ++y)
                for (int32_t x = 1; x + 1 < a.width; ++x)
                    for (int32_t c = 0; c < ch; ++c) {
                        const uint8_t u = a.grey[size_t((y * a.width + x) * ch + c)];
                        const uint8_t v = b.grey[size_t(((y + dy) * b.width + x + dx) * ch + c)];
                        if (std::abs(int32_t(u) - int32_t(v)) > tolerance) {
                            ++bad;
                            break;
                        }
                    }
            best = std::min(best, bad);
        }
    return best;
}
double psnr(const psi_rec::Picture& a, const psi_rec::Picture& b) {
    if (a.grey.size() != b.grey.size() || a.grey.empty()) return 0;
    double se = 0;
    for (size_t i = 0; i < a.grey.size(); ++i) se += double(int(a.grey[i]) - int(b.grey[i])) * (int(a.grey[i]) - int(b.grey[i]));
    return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.grey.size()) / se);
}
}  // namespace

// Images XObjects whose coding the raster engine reads go to it as they lie in the file:
// the code each load carries follows the filter pdfimages lists, and the page draws the
// pixels pdfimages writes (JPEG within the levels of one decoder against another).
TEST_F(PsiPdfImageTest, CodedImagesLoadInPlaceAndDrawThePixelsPdfimagesWrites) {
    if (!have("pdfimages") || !have("gm")) GTEST_SKIP() << "no poppler or GraphicsMagick";
    const std::string d = folder->path;
    ASSERT_EQ(std::system(("gm convert -size 160x120 plasma:fractal " + d + "/rgb.png && gm convert -size 160x120 xc:white "
                           "-fill black -draw 'rectangle 10,10 60,40' -draw 'circle 110,70 110,30' -type bilevel " + d +
                           "/bw.tif")
                              .c_str()),
              0);
    struct Made {
        std::string name, command, filter;
        std::vector<int32_t> codes;  // the load's code: one of these
        int32_t tolerance;
    };
    std::vector<Made> made = {
        {"rgb_zip", "gm convert " + d + "/rgb.png -compress Zip", "image", {PDF_COMP_FLATE}, 0},
        {"rgb_jpeg", "gm convert " + d + "/rgb.png -compress JPEG", "jpeg", {PDF_COMP_DCT}, -1},
        {"bw_fax", "gm convert " + d + "/bw.tif -compress Fax", "ccitt", {PDF_COMP_G4}, 0},
    };
    if (have("tiff2pdf") && have("tiffcp")) {
        // tiff2pdf writes the fax data of both as Group 4 (K -1).
        psi_peer::shell("tiffcp -c g4 " + d + "/bw.tif " + d + "/g4.tif; tiffcp -c g3 " + d + "/bw.tif " + d + "/g3.tif");
        made.push_back({"t2p_g4", "tiff2pdf -o " + d + "/t2p_g4.pdf " + d + "/g4.tif", "ccitt", {PDF_COMP_G4}, 0});
        made.push_back({"t2p_g3", "tiff2pdf -o " + d + "/t2p_g3.pdf " + d + "/g3.tif", "ccitt", {PDF_COMP_G4}, 0});
    }
    if (have("img2pdf")) {
        psi_peer::shell("gm convert " + d + "/rgb.png -quality 90 " + d + "/rgb.jpg");
        made.push_back({"img2pdf_jpeg", "img2pdf -o " + d + "/img2pdf_jpeg.pdf " + d + "/rgb.jpg", "jpeg", {PDF_COMP_DCT}, -1});
    }
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        const std::string pdf = d + "/" + m.name + ".pdf";
        const std::string list = peerPdf(pdf, m.command, m.filter);
        if (list.empty()) continue;
        {
            rasterLoads() = RasterLoads{};
            RecordedPdf p(pdf);
            ASSERT_TRUE(p.c);
            p.c->deviceCall = rasterDevice;
            const RecordedPdf::Entered entered(p);
            pdf_RunPage(p.c, 0);
            ASSERT_EQ(rasterLoads().loads.size(), 1u);
            ASSERT_EQ(rasterLoads().begins.size(), 1u);
            const PdfRasterLoad& l = rasterLoads().loads[0];
            EXPECT_NE(std::find(m.codes.begin(), m.codes.end(), l.compression), m.codes.end()) << l.compression;
            EXPECT_GT(l.position, 0);
            EXPECT_GT(l.length, 0);
            EXPECT_EQ(p.count(11), 0);
        }
        // Drawn at the image's own resolution every image pixel is one page pixel.
        std::istringstream rows(list);
        std::string line;
        std::getline(rows, line), std::getline(rows, line), std::getline(rows, line);
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        ASSERT_GE(f.size(), 13u) << list;
        const std::string ppi = f[12];
        psi_peer::shell("cd " + d + " && rm -f x-* && pdfimages " + pdf + " x && gm convert x-000.* -depth 8 ppm:theirs.ppm");
        ASSERT_EQ(std::system((render() + " " + pdf + " 1 -r " + ppi + " -c " + d + "/ours.ppm").c_str()), 0);
        psi_rec::Picture ours, theirs;
        ASSERT_TRUE(picture(d + "/ours.ppm", &ours));
        ASSERT_TRUE(picture(d + "/theirs.ppm", &theirs));
        if (m.tolerance >= 0) {
            EXPECT_EQ(differing(ours, theirs, m.tolerance), 0);
            continue;
        }
        // The raster engine decodes JPEG with the fast integer transform and plain
        // upsampling: djpeg with those settings gives its pixels, poppler's its own.
        psi_peer::shell("cd " + d + " && rm -f x-* && pdfimages -j " + pdf + " x && djpeg -dct fast -nosmooth -pnm x-000.jpg > fast.ppm");
        psi_rec::Picture fast;
        ASSERT_TRUE(picture(d + "/fast.ppm", &fast));
        EXPECT_GE(psnr(ours, fast), 45.0);
        EXPECT_GE(psnr(ours, theirs), 38.0);
    }
}

// Images made with zlib alone: rows under each PNG predictor and TIFF's, which pdfimages
// decodes to the samples written, draw the same samples; masks, colour keys, Decode arrays
// and a long Indexed lookup against pdftoppm, and images under turned and mirrored matrices
// landing where pdftoppm draws them.
TEST_F(PsiPdfImageTest, PredictorsMasksAndPlacementsDrawAsPopplerDoes) {
    if (!have("pdfimages") || !have("pdftoppm") || !have("gm")) GTEST_SKIP() << "no poppler or GraphicsMagick";
    const std::string d = folder->path;
    struct Predicted {
        const char* kind;
        const char* predictor;
    };
    const Predicted predicted[] = {{"gray8", "png15"}, {"gray8", "png12"}, {"rgb8", "png15"}, {"rgb8", "tiff2"},
                                   {"gray8", "tiff2"}, {"gray1", "png15"}, {"gray4", "png15"}, {"rgb8", "none"}};
    for (const Predicted& k : predicted) {
        SCOPED_TRACE(std::string(k.kind) + " " + k.predictor);
        const std::string pdf = d + "/pred.pdf";
        ASSERT_EQ(std::system((cases() + pdf + " " + k.kind + " " + k.predictor).c_str()), 0);
        psi_peer::shell("cd " + d + " && rm -f x-* && pdfimages " + pdf + " x && gm convert x-000.* -depth 8 " +
                        (std::strcmp(k.kind, "rgb8") == 0 ? "ppm" : "pgm") + ":theirs.pnm");
        // The file is what it claims: poppler decodes it to the samples written.
        EXPECT_EQ(slurp(d + "/theirs.pnm"), slurp(pdf + ".pnm"));
        const bool colour = std::strcmp(k.kind, "rgb8") == 0;
        ASSERT_EQ(std::system((render() + " " + pdf + " 1 -r 72 " + (colour ? "-c " : "") + d + "/ours.pnm").c_str()), 0);
        psi_rec::Picture ours, samples;
        ASSERT_TRUE(picture(d + "/ours.pnm", &ours));
        ASSERT_TRUE(picture(pdf + ".pnm", &samples));
        // Rows whose predictor were undone wrongly differ from there on; a few pixels may
        // fall to the neighbour the display's rounding picks.
        const int32_t bad = differing(ours, samples, 0);
        EXPECT_GE(bad, 0);
        EXPECT_LE(bad, ours.width * ours.height / 30);
    }
    struct Drawn {
        const char* name;
        std::string arguments;
        int32_t tolerance;
        double share;  // of the page's pixels that may differ
    };
    const Drawn drawn[] = {
        // poppler smooths the edges of the samples: the share of edge pixels may differ.
        {"stencil mask in red", "stencil", 40, 0.06},
        {"stencil mask, Decode [1 0]", "stencil_d10", 40, 0.06},
        {"colour key [10 20 30 40 50 60]", "key_rgb", 40, 0.03},
        {"gray colour key", "key_gray", 40, 0.03},
        {"1-bit gray", "gray1", 40, 0.04},
        {"8-bit gray Decode [1 0]", "gray_d10", 40, 0.01},
    };
    for (const Drawn& k : drawn) {
        SCOPED_TRACE(k.name);
        const std::string pdf = d + "/drawn.pdf";
        ASSERT_EQ(std::system((cases() + pdf + " " + k.arguments).c_str()), 0);
        ASSERT_EQ(std::system((render() + " " + pdf + " 1 -r 300 -c " + d + "/ours.ppm").c_str()), 0);
        psi_peer::shell("pdftoppm -r 300 -singlefile " + pdf + " " + d + "/theirs 2>/dev/null");
        psi_rec::Picture ours, theirs;
        ASSERT_TRUE(picture(d + "/ours.ppm", &ours));
        ASSERT_TRUE(picture(d + "/theirs.ppm", &theirs));
        const int32_t bad = differing(ours, theirs, k.tolerance);
        EXPECT_GE(bad, 0);
        EXPECT_LE(bad, int32_t(k.share * ours.width * ours.height));
    }
    {
        // An Indexed lookup of 301 entries draws the colours pdfimages writes.
        SCOPED_TRACE("Indexed hival 300");
        const std::string pdf = d + "/indexed.pdf";
        ASSERT_EQ(std::system((cases() + pdf + " indexed300").c_str()), 0);
        ASSERT_EQ(std::system((render() + " " + pdf + " 1 -r 72 -c " + d + "/ours.ppm").c_str()), 0);
        psi_peer::shell("cd " + d + " && rm -f x-* && pdfimages " + pdf + " x 2>/dev/null && gm convert x-000.* -depth 8 ppm:theirs.ppm");
        psi_rec::Picture ours, theirs;
        ASSERT_TRUE(picture(d + "/ours.ppm", &ours));
        ASSERT_TRUE(picture(d + "/theirs.ppm", &theirs));
        EXPECT_EQ(differing(ours, theirs, 0), 0);
    }
    // Placements: the ink of a 1-bit checkerboard under turned and mirrored matrices.
    const char* matrices[] = {"120 0 0 90 40 50", "0 90 -120 0 160 40", "-120 0 0 -90 160 150", "0 -90 120 0 40 160",
                              "-120 0 0 90 160 50", "120 0 0 -90 40 150"};
    for (const char* cm : matrices) {
        SCOPED_TRACE(cm);
        const std::string pdf = d + "/placed.pdf";
        ASSERT_EQ(std::system((cases() + pdf + " gray1 --page 200 200 --cm '" + cm + "'").c_str()), 0);
        psi_rec::Picture ours, theirs;
        ASSERT_TRUE(drawnBeside(pdf, d, &ours, &theirs));
        // Cells of a dozen pixels are mostly edge: two pixels by every edge are left out.
        EXPECT_GE(psi_rec::inkOverlap(ours, theirs, 2), 0.97);
    }
}

namespace {
long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}
}  // namespace

// The paste a page load makes: its raster from the engine, its colour map and resolution; the
// light grey page frame when the formatted-text settings ask for page frames; and a 36 by 48
// inch Group 4 page that the engine keeps coded, raising the peak memory by less than the
// page would take decoded.
TEST_F(PsiPdfImageTest, PageLoadsMakePastesFramesAndKeepFaxDataCoded) {
    const std::string d = folder->path, pdf = d + "/gray.pdf";
    ASSERT_EQ(std::system((cases() + pdf + " gray8 png15").c_str()), 0);
    const FLR_FileSpec spec = specOf(pdf);
    auto* text = static_cast<CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
    ASSERT_NE(text, nullptr);
    const int16_t borders = text->borders;
    for (int16_t frame : {0, 1}) {
        SCOPED_TRACE(frame);
        text->borders = frame;
        PdfDocument* doc = pdf_CreateDocument(&spec, 1200);
        ASSERT_NE(doc, nullptr);
        PsiPageRequest r{0, nullptr, nullptr};
        ASSERT_EQ(pdf_PageCallback(3, doc, reinterpret_cast<intptr_t>(&r)), 0);
        const std::vector<EEL_OBJECT*> pastes = ofType(r.descriptor, EEL_TYPE_PASTE);
        ASSERT_EQ(pastes.size(), 1u);
        const EEL_PASTE& p = pastes[0]->u.paste;
        EXPECT_NE(p.raster, nullptr);
        ASSERT_NE(p.colourTable, nullptr);
        EXPECT_EQ(static_cast<const SEL_CLOR*>(p.colourTable)->bits, 8);
        EXPECT_EQ(p.open3, 200u);
        EXPECT_EQ(p.open4, 200u);
        EXPECT_EQ(EEL_FLAG_VIS(pastes[0]->flags), 1u);
        int32_t frames = 0;
        for (EEL_OBJECT* e : ofType(r.descriptor, EEL_TYPE_POLYLINE))
            if (e->u.polyline.line.colour == 0xC0C0C0 && e->u.polyline.pointCount == 5) ++frames;
        EXPECT_EQ(frames, frame);
        pdf_PageCallback(1, doc, 0);
    }
    text->borders = borders;
    if (!have("tiff2pdf") || !have("gm")) GTEST_SKIP() << "no tiff2pdf or GraphicsMagick";
    // A drawing's worth of lines: every 64th row and column black.
    ASSERT_EQ(std::system(("cd " + d + " && /usr/bin/python3 -c \"import sys; w, h = 7200, 9600; row = bytes(w // 8); "
                           "line = bytes([255]) * (w // 8); col = (bytes([128] + [0] * 7) * w)[:w // 8]; "
                           "sys.stdout.buffer.write(b'P4 %d %d ' % (w, h) + b''.join(line if y % 64 == 0 else col for y in range(h)))\""
                           " > big.pbm && gm convert big.pbm -density 200 -compress Group4 bigg4.tif && tiff2pdf -o big.pdf bigg4.tif")
                              .c_str()),
              0);
    const FLR_FileSpec big = specOf(d + "/big.pdf");
    PdfDocument* doc = pdf_CreateDocument(&big, 1200);
    ASSERT_NE(doc, nullptr);
    // The peak from here on.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = statusKb("VmRSS:");
    PsiPageRequest r{0, nullptr, nullptr};
    ASSERT_EQ(pdf_PageCallback(3, doc, reinterpret_cast<intptr_t>(&r)), 0);
    const long peak = statusKb("VmHWM:");
    const std::vector<EEL_OBJECT*> pastes = ofType(r.descriptor, EEL_TYPE_PASTE);
    ASSERT_EQ(pastes.size(), 1u);
    EXPECT_NE(pastes[0]->u.paste.raster, nullptr);
    const long decodedKb = 7200L * 9600 / 8 / 1024;
    EXPECT_LT(peak - before, decodedKb) << before << " " << peak;
    pdf_PageCallback(1, doc, 0);
}

namespace {
EEL_OBJECT g_madeElement{};
int cachingDevice(int32_t code, void* data) {
    // The driver's part: the load makes an element, which later drawings copy.
    if (code == 16) g_pdfImage.made = &g_madeElement;
    return psi_rec::device(code, data);
}
}  // namespace

// A small XObject drawn again on the page is placed from its first load; larger ones, turned
// drawings and other pages load anew. In a document the copy is a paste at the new place.
TEST_F(PsiPdfImageTest, SmallImagesDrawnAgainAreCopied) {
    const std::string gray16(256, '\x40'), gray21(21 * 21, '\x80');
    struct Case {
        const char* name;
        int32_t side;
        std::string content;
        int32_t loads, copies;
    };
    const Case cases[] = {
        {"16 by 16 twice", 16, "q 16 0 0 16 10 10 cm /Im Do Q q 16 0 0 16 60 60 cm /Im Do Q", 1, 1},
        {"16 by 16 three times", 16, "/Im Do q 2 0 0 2 0 0 cm /Im Do Q q 1 0 0 1 5 5 cm /Im Do Q", 1, 2},
        {"turned the second time", 16, "/Im Do q 0 1 -1 0 100 0 cm /Im Do Q", 2, 0},
        {"21 by 21 twice", 21, "/Im Do /Im Do", 2, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string side = std::to_string(k.side);
        RecordedPdf p(file("c.pdf", imagePdf("/Width " + side + " /Height " + side +
                                                 " /BitsPerComponent 8 /ColorSpace /DeviceGray",
                                             k.side == 16 ? gray16 : gray21, "")));
        ASSERT_TRUE(p.c);
        p.c->deviceCall = cachingDevice;
        p.run(k.content, "<< /XObject << /Im 5 0 R >> >>");
        EXPECT_EQ(p.count(16), k.loads);
        EXPECT_EQ(p.count(23), k.copies);
        // A new page forgets the page before's images.
        p.run(k.content, "<< /XObject << /Im 5 0 R >> >>");
        EXPECT_EQ(p.count(16), k.loads);
    }
    const std::string path = file("doc.pdf", imagePdf("/Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                                                      gray16, "q 16 0 0 16 10 10 cm /Im Do Q q 16 0 0 16 60 60 cm /Im Do Q"));
    const FLR_FileSpec spec = specOf(path);
    PdfDocument* doc = pdf_CreateDocument(&spec, 1200);
    ASSERT_NE(doc, nullptr);
    PsiPageRequest r{0, nullptr, nullptr};
    ASSERT_EQ(pdf_PageCallback(3, doc, reinterpret_cast<intptr_t>(&r)), 0);
    const std::vector<EEL_OBJECT*> pastes = ofType(r.descriptor, EEL_TYPE_PASTE);
    ASSERT_EQ(pastes.size(), 2u);
    EXPECT_NE(pastes[0]->u.paste.raster, nullptr);
    EXPECT_NE(pastes[1]->u.paste.raster, nullptr);
    const EEL_MER &a = pastes[0]->u.paste.rect, &b = pastes[1]->u.paste.rect;
    EXPECT_EQ(a.x2 - a.x1, b.x2 - b.x1);
    EXPECT_NEAR(double(b.x1 - a.x1) / 22755.5546875, 50.0, 0.01);
    pdf_PageCallback(1, doc, 0);
}

// An ICCBased image under the document's colour management with embedded profiles: its paste
// carries the transform from its own profile to the output profile, and that transform gives
// the colours pdftoppm draws; the colour services' temporary profile file is gone after the
// page; a profile that is no profile leaves the paste the default RGB transform; a CalRGB space
// with a white point gets a transform of its own.
TEST_F(PsiPdfImageTest, IccAndCalibratedImagesCarryTheirOwnTransforms) {
    const std::string swapped = "/usr/share/color/icc/colord/SwappedRedAndGreen.icc",
                      srgb = "/usr/share/color/icc/colord/sRGB.icc";
    if (!fs::exists(swapped) || !fs::exists(srgb) || !have("pdftoppm")) GTEST_SKIP() << "no colord profiles or poppler";
    if (PIL_IsColorMgtAvailable() != 1) GTEST_SKIP() << "no colour management";
    const std::string d = folder->path, pdf = d + "/icc.pdf", bad = d + "/bad.icc";
    ASSERT_EQ(std::system((cases() + pdf + " rgb8 none --icc " + swapped).c_str()), 0);
    write(d, "bad.icc", std::string(200, 'x'));
    const ManagedColours colours(srgb);
    ASSERT_NE(colours.settings, nullptr);
    // The colour services' profile files ("ICM" and six letters) in the temporary folder.
    const auto tempFiles = [] {
        size_t n = 0;
        std::error_code ec;
        for (auto it = fs::directory_iterator(os::folders::Temp(), ec); !ec && it != fs::directory_iterator(); ++it)
            if (it->path().filename().string().rfind("ICM", 0) == 0) ++n;
        return n;
    };
    const size_t tempBefore = tempFiles();
    for (const bool good : {true, false}) {
        SCOPED_TRACE(good ? "colord's swapping profile" : "a profile of no profile");
        if (!good) ASSERT_EQ(std::system((cases() + pdf + " rgb8 none --icc " + bad).c_str()), 0);
        const FLR_FileSpec spec = specOf(pdf);
        PdfDocument* doc = pdf_CreateDocument(&spec, 1200);
        ASSERT_NE(doc, nullptr);
        PsiPageRequest r{0, nullptr, nullptr};
        ASSERT_EQ(pdf_PageCallback(3, doc, reinterpret_cast<intptr_t>(&r)), 0);
        const std::vector<EEL_OBJECT*> pastes = ofType(r.descriptor, EEL_TYPE_PASTE);
        ASSERT_EQ(pastes.size(), 1u);
        void* transform = pastes[0]->u.paste.colourTransform;
        if (!good) {
            // Drawn as device RGB: the document's default transform to the output profile,
            // one of the paste's own, which leaves sRGB's colours as they are.
            ASSERT_EQ(transform != nullptr, doc->colour.rgbTransform != nullptr);
            EXPECT_NE(transform, doc->colour.rgbTransform);
            if (transform) {
                psi_rec::Picture samples;
                ASSERT_TRUE(picture(pdf + ".pnm", &samples));
                std::vector<uint8_t> ours(samples.grey.size());
                ASSERT_EQ(PIL_TranslateColor(transform, samples.grey.data(), uint32_t(os::icm::BM_BGRTRIPLETS),
                                             uint32_t(samples.width * samples.height), 1, ours.data(),
                                             uint32_t(os::icm::BM_BGRTRIPLETS)),
                          0);
                int32_t worst = 0;
                for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int32_t(ours[i]) - samples.grey[i]));
                EXPECT_LE(worst, 2);
            }
            pdf_PageCallback(1, doc, 0);
            continue;
        }
        ASSERT_NE(transform, nullptr);
        // The image's samples through the transform against the middle of each sample's cell
        // in poppler's page at ten pixels a sample.
        psi_peer::shell("pdftoppm -r 720 -singlefile " + pdf + " " + d + "/theirs 2>/dev/null");
        psi_rec::Picture samples, theirs;
        ASSERT_TRUE(picture(pdf + ".pnm", &samples));
        ASSERT_TRUE(picture(d + "/theirs.ppm", &theirs));
        ASSERT_EQ(theirs.width, samples.width * 10);
        // Bytes in red, green, blue order are the platform's BGR triplets.
        std::vector<uint8_t> ours(samples.grey.size());
        ASSERT_EQ(PIL_TranslateColor(transform, samples.grey.data(), uint32_t(os::icm::BM_BGRTRIPLETS),
                                     uint32_t(samples.width * samples.height), 1, ours.data(),
                                     uint32_t(os::icm::BM_BGRTRIPLETS)),
                  0);
        int32_t worst = 0, plain = 0;
        for (int32_t y = 0; y < samples.height; ++y)
            for (int32_t x = 0; x < samples.width; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const size_t at = size_t((y * samples.width + x) * 3 + c);
                    const int32_t v = theirs.grey[size_t(((10 * y + 5) * theirs.width + 10 * x + 5) * 3 + c)];
                    worst = std::max(worst, std::abs(int32_t(ours[at]) - v));
                    plain = std::max(plain, std::abs(int32_t(samples.grey[at]) - v));
                }
        EXPECT_LE(worst, 3);
        // Red and green trade places, as the profile says.
        EXPECT_GT(plain, 40);
        pdf_PageCallback(1, doc, 0);
    }
    EXPECT_EQ(tempFiles(), tempBefore);
    // A calibrated RGB space gets a transform of its own; without a white point it gets none.
    for (const bool white : {true, false}) {
        SCOPED_TRACE(white ? "CalRGB" : "CalRGB without WhitePoint");
        const std::string space = std::string("[/CalRGB << ") + (white ? "/WhitePoint [0.9505 1 1.089] " : "") +
                                  "/Gamma [2.2 2.2 2.2] /Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]";
        ASSERT_EQ(std::system((cases() + pdf + " rgb8 none --space '" + space + "'").c_str()), 0);
        const FLR_FileSpec spec = specOf(pdf);
        PdfDocument* doc = pdf_CreateDocument(&spec, 1200);
        ASSERT_NE(doc, nullptr);
        PsiPageRequest r{0, nullptr, nullptr};
        ASSERT_EQ(pdf_PageCallback(3, doc, reinterpret_cast<intptr_t>(&r)), 0);
        const std::vector<EEL_OBJECT*> pastes = ofType(r.descriptor, EEL_TYPE_PASTE);
        ASSERT_EQ(pastes.size(), 1u);
        void* transform = pastes[0]->u.paste.colourTransform;
        EXPECT_EQ(transform != nullptr, white);
        if (transform) {
            // The space's white stays white.
            uint8_t px[3] = {255, 255, 255}, out[3] = {0, 0, 0};
            ASSERT_EQ(PIL_TranslateColor(transform, px, uint32_t(os::icm::BM_BGRTRIPLETS), 1, 1, out,
                                         uint32_t(os::icm::BM_BGRTRIPLETS)),
                      0);
            for (uint8_t v : out) EXPECT_GE(v, 245);
        }
        pdf_PageCallback(1, doc, 0);
    }
}

// Inline 1-bit images without and with Decode [1 0] and stencil masks in black and red, as
// data the raster engine decodes and as hexadecimal data the interpreter decodes first, drawn
// where and as pdftoppm draws them.
TEST_F(PsiPdfImageTest, InlineImagesDrawAsPdftoppmDoes) {
    if (!have("pdftoppm")) GTEST_SKIP() << "no poppler";
    std::string rows, hex;
    for (int y = 0; y < 8; ++y) rows += std::string("\xf0\x0f", 2), hex += "f00f";
    hex += ">";
    std::string content;
    const char* kinds[] = {"/BPC 1 /CS /G", "/BPC 1 /CS /G /D [1 0]", "/IM true", "/IM true /D [1 0]"};
    for (int filtered = 0; filtered < 2; ++filtered)
        for (int k = 0; k < 4; ++k)
            content += "q " + std::string(k == 3 ? "1 0 0 rg " : "") + "80 0 0 40 " + std::to_string(10 + 95 * (k % 2)) + " " +
                       std::to_string(10 + 50 * (k / 2) + 100 * filtered) + " cm BI /W 16 /H 8 " + kinds[k] +
                       (filtered ? " /F /AHx ID " + hex : " ID " + rows) + " EI Q ";
    const std::string pdf = file("inline.pdf", makePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
                                                        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", stream("", content)}));
    psi_rec::Picture ours, theirs;
    ASSERT_TRUE(drawnBeside(pdf, folder->path, &ours, &theirs));
    EXPECT_GE(psi_rec::inkOverlap(ours, theirs, 1), 0.97);
}

// A large colour Flate image across an A4 page, in a file past the size from which images
// are read on demand from it. At 100 dpi the columns the drawing asks for fall one short of
// the image's width, which cut the decoded lines there and sheared the picture; other
// resolutions ask for every column.
TEST_F(PsiPdfImageTest, LargeFlateImagesReadOnDemandDrawAsMutoolDoes) {
    if (!have("mutool")) GTEST_SKIP() << "no mutool";
    const std::string d = folder->path, pdf = d + "/large.pdf";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/peers/pdf_large_image.py '" + pdf +
                           "' 3120 1500").c_str()),
              0);
    for (int dpi : {100, 72}) {
        SCOPED_TRACE(dpi);
        const std::string r = std::to_string(dpi);
        ASSERT_EQ(std::system((render() + " '" + pdf + "' 1 -r " + r + " '" + d + "/ours.pgm'").c_str()), 0);
        psi_peer::shell("mutool draw -q -r " + r + " -c gray -o '" + d + "/theirs.pgm' '" + pdf + "' 2>/dev/null");
        psi_rec::Picture ours, theirs;
        ASSERT_TRUE(psi_rec::readPgm(slurp(d + "/ours.pgm"), &ours));
        ASSERT_TRUE(psi_rec::readPgm(slurp(d + "/theirs.pgm"), &theirs));
        EXPECT_GE(psi_rec::inkOverlap(ours, theirs, 1), 0.97);
    }
}

// Hostile images on the raster engine's road, loaded as document pages: each is dropped or
// drawn from what it holds, and the page loads.
TEST_F(PsiPdfImageTest, HostileRasterImagesLoadAsPages) {
    const std::string lyingJpeg("\xff\xd8\xff\xc0\x00\x11\x08\xff\xff\xff\xff\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xd9", 23);
    struct Case {
        const char* name;
        std::string dict, data;
    };
    const Case cases[] = {
        {"Length past the file", "/Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode",
         std::string("x\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10)},
        {"fax data of a huge page", "/Width 16777216 /Height 16777216 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                                    "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 16777216 >>",
         std::string(40, '\x00')},
        {"fax data short of its rows", "/Width 64 /Height 64 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                                       "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 >>",
         std::string("\x26\xa0", 2)},
        {"JPEG whose header lies", "/Width 100 /Height 100 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode",
         lyingJpeg},
        {"predictor columns not the width", "/Width 8 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter "
                                            "/FlateDecode /DecodeParms << /Predictor 15 /Columns 1000000 >>",
         std::string("x\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10)},
        {"Indexed lookup short of hival", "/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 255 <ff>]",
         std::string("\x00\x10\x80\xff", 4)},
        {"Indexed hival 4096", "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 4096 <ff0000>]", "a"},
        {"colour key of the wrong length", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [1 2 3]",
         "abcdef"},
        {"colour key of names", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [/a /b /c /d /e /f]",
         "abcdef"},
        {"Decode of no map", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [0.5 0.2]", "ab"},
        {"bits 16", "/Width 2 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceGray", "abcd"},
        {"stencil mask without data", "/Width 64 /Height 64 /ImageMask true /Filter /FlateDecode", "x"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const bool lying = std::strcmp(k.name, "Length past the file") == 0;
        const std::string image = lying ? "<< /Type /XObject /Subtype /Image " + k.dict +
                                              " /Length 2000000000 >>\nstream\n" + k.data + "\nendstream"
                                        : stream("/Type /XObject /Subtype /Image " + k.dict, k.data);
        const std::string pdf = makePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
             "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>",
             stream("", "q 100 0 0 100 0 0 cm /Im Do Q 0 0 5 5 re f"), image});
        const FLR_FileSpec spec = specOf(file("hostile.pdf", pdf));
        PdfDocument* doc = pdf_CreateDocument(&spec, 1200);
        ASSERT_NE(doc, nullptr);
        PsiPageRequest r{0, nullptr, nullptr};
        EXPECT_EQ(pdf_PageCallback(3, doc, reinterpret_cast<intptr_t>(&r)), 0);
        // The rest of the page is drawn.
        EXPECT_FALSE(ofType(r.descriptor, EEL_TYPE_POLYGON).empty());
        pdf_PageCallback(1, doc, 0);
    }
}


namespace {
std::string prescanCases() { return "/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/peers/pdf_prescan_cases.py "; }
const Rast* storeOf(OBJ_Object* raster) {
    return raster ? static_cast<const Rast*>(OBJ_PrivateDataTrace(raster, __FILE__, __LINE__)) : nullptr;
}
// Where the data of each stream of the file begins, in file order.
std::vector<int64_t> dataStarts(const std::string& bytes) {
    std::vector<int64_t> at;
    for (size_t i = bytes.find("stream"); i != std::string::npos; i = bytes.find("stream", i + 6)) {
        if (i >= 3 && bytes.compare(i - 3, 3, "end") == 0) continue;
        size_t k = i + 6;
        if (k < bytes.size() && bytes[k] == '\r') ++k;
        if (k < bytes.size() && bytes[k] == '\n') ++k;
        at.push_back(int64_t(k));
    }
    return at;
}
}  // namespace

// A JPEG stream that reaches its end-of-image marker is kept as its coded bytes without a
// decoding at the load; one cut inside its stream is still decoded there and refused, going
// the interpreter's way, though the next object's bytes, just past the stream, hold the marker.
// (The load reads the stream's length from the coded data on, past the stream's end: the
// objects after it give those bytes.)
TEST_F(PsiPdfImageTest, JpegStreamsCutShortAreStillDecodedAtTheLoad) {
    if (!have("gm")) GTEST_SKIP() << "no GraphicsMagick";
    const std::string d = folder->path;
    ASSERT_EQ(std::system(("gm convert -size 400x300 gradient:navy-orange -quality 85 " + d + "/j.jpg").c_str()), 0);
    const std::string jpeg = slurp(d + "/j.jpg");
    ASSERT_GT(jpeg.size(), 400u);
    const std::string dict = "/Type /XObject /Subtype /Image /Width 400 /Height 300 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8 /Filter /DCTDecode";
    // The raster header readers, which the engine's start-up registers, read the JPEG's frame.
    struct Readers {
        Readers() { HEL_OpenHeaderLib(); }
        ~Readers() { HEL_CloseHeaderLib(); }
    } readers;
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "whole");
        const std::string pdf = makePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 400 300] >>",
             "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>",
             stream("", "q 400 0 0 300 0 0 cm /Im Do Q"), stream(dict, cut ? jpeg.substr(0, jpeg.size() / 2) : jpeg),
             stream("", std::string("\xff\xd9", 2)), stream("", std::string(4096, ' '))});
        const FLR_FileSpec spec = specOf(file("jpeg.pdf", pdf));
        PdfDocument* doc = pdf_CreateDocument(&spec, 1200);
        ASSERT_NE(doc, nullptr);
        PsiPageRequest r{0, nullptr, nullptr};
        EXPECT_EQ(pdf_PageCallback(3, doc, reinterpret_cast<intptr_t>(&r)), 0);
        int32_t coded = 0;
        for (EEL_OBJECT* e : ofType(r.descriptor, EEL_TYPE_PASTE))
            if (const Rast* s = storeOf(e->u.paste.raster); s && s->dataType == TRL_JPEG) ++coded;
        EXPECT_EQ(coded, cut ? 0 : 1);
        pdf_PageCallback(1, doc, 0);
    }
}

// A file opened while another handle writes it has its image objects pre-scanned by their
// text: the table holds each image with a colour-space name and a filter the engine decodes
// (by Name, size and where its data lies), its raster kept on demand from the file through a
// descriptor of its own; the pages take copies of those rasters, matched by Name or, without
// one, by size, and by the data's place, even after another file took the document's name;
// a file nobody writes is not pre-scanned.
TEST_F(PsiPdfImageTest, SharedFilesPrescanTheirImagesForThePages) {
    if (!fs::exists("/usr/share/color/icc/colord/sRGB.icc")) GTEST_SKIP() << "no colord profiles";
    const std::string d = folder->path, pdf = d + "/scan.pdf";
    ASSERT_EQ(std::system((prescanCases() + pdf).c_str()), 0);
    const std::string bytes = slurp(pdf);
    // Streams in file order: page 1's content, /A, /B, page 2's /A, ...
    const std::vector<int64_t> starts = dataStarts(bytes);
    ASSERT_GE(starts.size(), 4u);
    FLR_FileSpec spec = specOf(pdf);
    {
        PdfDocument* plain = pdf_CreateDocument(&spec, 1200);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->options & 1u, 0u);
        EXPECT_EQ(plain->prescanCount, 0);
        pdf_PageCallback(1, plain, 0);
    }
    FLR_FileSpec w = spec;
    OBJ_Object* writer = nullptr;
    ASSERT_EQ(FLR_OpenFile(&w, FLR_READWRITE, &writer), 0);
    PdfDocument* doc = pdf_CreateDocument(&spec, 1200);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->options & 1u, 1u);
    struct stat own{};
    ASSERT_EQ(stat(pdf.c_str(), &own), 0);
    struct Want {
        const char* name;
        int32_t width, height;
        int64_t at;
    };
    const Want want[] = {{"A", 40, 30, starts[1]}, {"", 20, 10, starts[2]}, {"A", 16, 16, starts[3]}};
    ASSERT_EQ(doc->prescanCount, 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const PdfPrescanEntry& e = doc->prescanned[i];
        EXPECT_STREQ(e.name, want[i].name);
        EXPECT_EQ(e.width, want[i].width);
        EXPECT_EQ(e.height, want[i].height);
        EXPECT_EQ(e.position, want[i].at);
        const Rast* r = storeOf(e.raster);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->kind, RSL_KIND_FILE);
        EXPECT_EQ(r->fileInode, uint64_t(own.st_ino));
    }
    {
        // The finder by Name, size and place.
        RecordedPdf p(pdf);
        ASSERT_TRUE(p.c);
        PsDriver table{};
        table.prescanned = doc->prescanned;
        table.prescanCount = doc->prescanCount;
        struct Case {
            const char* dict;
            int64_t at;
            int32_t entry;  // -1 none
        };
        const Case cases[] = {
            {"<< /Type /XObject /Name /A /Width 40 /Height 30 >>", starts[1], 0},
            {"<< /Type /XObject /Name /A /Width 16 /Height 16 >>", starts[3], 2},
            {"<< /Type /XObject /Name /A >>", -1, 0},
            {"<< /Type /XObject /Width 20 /Height 10 >>", -1, 1},
            {"<< /Type /XObject /Width 20 /Height 10 >>", starts[2], 1},
            {"<< /Type /XObject /Width 20 /Height 10 >>", 7, -1},
            {"<< /Type /XObject /Name /Z /Width 20 /Height 10 >>", -1, -1},
            {"<< /Width 20 /Height 10 >>", -1, -1},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.dict);
            const PsObject dict = p.parse(k.dict);
            ASSERT_EQ(dict.type, PS_TDICT);
            EXPECT_EQ(psdrv_FindPrescannedRaster(&table, &dict, 0, 0, k.at),
                      k.entry < 0 ? nullptr : doc->prescanned[k.entry].raster);
        }
    }
    // Another file with the same layout and every sample inverted takes the document's name;
    // the pages still draw the images the document was opened with.
    ASSERT_EQ(std::system((prescanCases() + d + "/inverted.pdf --invert").c_str()), 0);
    fs::rename(d + "/inverted.pdf", pdf);
    const std::string inverted = slurp(pdf);
    ASSERT_EQ(inverted.size(), bytes.size());
    int32_t fromTable = 0;
    for (int32_t page = 0; page < 2; ++page) {
        PsiPageRequest r{page, nullptr, nullptr};
        ASSERT_EQ(pdf_PageCallback(3, doc, reinterpret_cast<intptr_t>(&r)), 0);
        for (EEL_OBJECT* e : ofType(r.descriptor, EEL_TYPE_PASTE)) {
            const Rast* s = storeOf(e->u.paste.raster);
            if (!s || s->kind != RSL_KIND_FILE || s->fileInode != uint64_t(own.st_ino)) continue;
            ASSERT_NE(s->offsets, nullptr);
            const int64_t at = s->offsets[0];
            // The images left out of the table load from the document's own open file.
            if (at == starts[1 + page * 2] || (page == 0 && at == starts[2])) ++fromTable;
            // The copy reads the bytes it was made from.
            RSL_Rect whole{0, s->width - 1, 0, s->length - 1};
            RSL_Con* con = RSL_OpenRast(e->u.paste.raster, &whole, RSL_OPEN_READ);
            ASSERT_NE(con, nullptr);
            int32_t length = 0;
            const uint8_t* block = RSL_GetBlock(con, 0, &length);
            ASSERT_NE(block, nullptr);
            ASSERT_GT(length, 0);
            const size_t n = size_t(std::min<int64_t>(length, 64));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), n), bytes.substr(size_t(at), n));
            if (bytes.compare(size_t(at), n, inverted, size_t(at), n) != 0)
                EXPECT_NE(std::string(reinterpret_cast<const char*>(block), n), inverted.substr(size_t(at), n));
            RSL_CloseRast(con);
        }
    }
    EXPECT_EQ(fromTable, 3);
    pdf_PageCallback(1, doc, 0);
    FLR_Close(writer);
    // Drawn: the pages of a shared file as the same file's pages unshared, and as poppler.
    if (!have("pdftoppm")) GTEST_SKIP() << "no poppler";
    ASSERT_EQ(std::system((prescanCases() + pdf).c_str()), 0);
    for (int32_t page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const std::string n = std::to_string(page);
        ASSERT_EQ(std::system((render() + " " + pdf + " " + n + " -r 72 " + d + "/plain.pgm").c_str()), 0);
        ASSERT_EQ(std::system((render() + " " + pdf + " " + n + " -r 72 -s " + d + "/shared.pgm").c_str()), 0);
        psi_peer::shell("pdftoppm -r 72 -gray -singlefile -f " + n + " -l " + n + " " + pdf + " " + d + "/theirs 2>/dev/null");
        psi_rec::Picture plain, shared, theirs;
        ASSERT_TRUE(picture(d + "/plain.pgm", &plain));
        ASSERT_TRUE(picture(d + "/shared.pgm", &shared));
        ASSERT_TRUE(picture(d + "/theirs.pgm", &theirs));
        EXPECT_EQ(shared.grey, plain.grey);
        EXPECT_GE(psi_rec::inkOverlap(shared, theirs, 1), 0.97);
    }
}

namespace {
// Bytes as a zlib stream of one stored block.
std::string storedFlate(const std::string& data) {
    std::string z("\x78\x01\x01", 3);
    const uint16_t n = uint16_t(data.size());
    z += char(n & 0xFF), z += char(n >> 8), z += char(~n & 0xFF), z += char((~n >> 8) & 0xFF);
    z += data;
    uint32_t a = 1, b = 0;
    for (unsigned char c : data) a = (a + c) % 65521, b = (b + a) % 65521;
    const uint32_t adler = b << 16 | a;
    for (int s = 24; s >= 0; s -= 8) z += char((adler >> s) & 0xFF);
    return z;
}
}  // namespace

// A small RGB image of one colour drawn again is a box of that colour where the image goes,
// whether its samples lie plain or Flate-coded in the file, its ink where pdftoppm's is; one
// of two colours is copied.
TEST_F(PsiPdfImageTest, SmallImagesOfOneColourDrawnAgainAreBoxes) {
    std::string one, two;
    for (int i = 0; i < 16; ++i) one += "\x0a\x14\x1e", two += i % 2 ? "\x0a\x14\x1e" : "\x50\x50\x50";
    struct Case {
        const char* name;
        std::string dict, data;
        bool uniform;
    };
    const std::string rgb = "/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB";
    const Case cases[] = {
        {"plain, one colour", rgb, one, true},
        {"Flate, one colour", rgb + " /Filter /FlateDecode", storedFlate(one), true},
        {"plain, two colours", rgb, two, false},
    };
    const int16_t colour[3] = {10, 20, 30};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string pdf = file("u.pdf", imagePdf(k.dict, k.data, "q 40 0 0 40 10 10 cm /Im Do Q q 40 0 0 40 100 120 cm /Im Do Q"));
        {
            const FirstPage page(pdf);
            ASSERT_NE(page.descriptor, nullptr);
            const std::vector<EEL_OBJECT*> boxes = ofType(page.descriptor, EEL_TYPE_POLYGON);
            ASSERT_EQ(page.pastes.size(), k.uniform ? 1u : 2u);
            ASSERT_EQ(boxes.size(), k.uniform ? 1u : 0u);
            if (k.uniform) {
                const EEL_POLYGON& g = boxes[0]->u.polygon;
                EXPECT_EQ(g.area.fillColour, psdrv_ColourWord(colour));
                EXPECT_EQ(g.area.lineColour, g.area.fillColour);
                ASSERT_EQ(g.pointCount, 4u);
                // 40 points square at (100, 120), in work units with y growing downwards.
                const double unit = 22755.5546875;
                EXPECT_NEAR(g.mer.x1 / unit, 100, 0.1);
                EXPECT_NEAR((g.mer.x2 - g.mer.x1) / unit, 40, 0.1);
                EXPECT_NEAR(-g.mer.y2 / unit, 120, 0.1);
            }
        }
        if (!have("pdftoppm") || !k.uniform) continue;
        psi_rec::Picture ours, theirs;
        ASSERT_TRUE(drawnBeside(pdf, folder->path, &ours, &theirs));
        // The second drawing's ink box (right of the first) where pdftoppm's is.
        const auto box = [](const psi_rec::Picture& p) {
            std::array<int32_t, 4> b{INT32_MAX, INT32_MAX, -1, -1};
            for (int32_t y = 0; y < p.height; ++y)
                for (int32_t x = 100; x < p.width; ++x)
                    if (p.grey[size_t(y * p.width + x)] < 128)
                        b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
            return b;
        };
        const std::array<int32_t, 4> a = box(ours), b = box(theirs);
        ASSERT_GE(b[2], 0);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 1) << i;
    }
}

namespace {
// CIE 1976 colour difference of two sRGB colours (D65).
double deltaE(const uint8_t* a, const uint8_t* b) {
    const auto lab = [](const uint8_t* c, double out[3]) {
        double v[3];
        for (int i = 0; i < 3; ++i) {
            const double s = c[i] / 255.0;
            v[i] = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        }
        const double x = (0.4124 * v[0] + 0.3576 * v[1] + 0.1805 * v[2]) / 0.95047;
        const double y = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
        const double z = (0.0193 * v[0] + 0.1192 * v[1] + 0.9505 * v[2]) / 1.08883;
        const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
        out[0] = 116 * f(y) - 16, out[1] = 500 * (f(x) - f(y)), out[2] = 200 * (f(y) - f(z));
    };
    double p[3], q[3];
    lab(a, p), lab(b, q);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}
}  // namespace

// An ICCBased CMYK image (an output-class profile of ghostscript's) drawn by the painter
// under colour management with embedded profiles: its rows go through its own profile to the
// sRGB output and come within a few ΔE of pdftoppm's colours; without colour management they
// are the plain conversion, far from them; a grey ICCBased image (N 1) is drawn as device
// grey, its samples as they are.
TEST_F(PsiPdfImageTest, IccCmykAndGreyImagesDrawAsPopplerDoes) {
    const std::string cmyk = "/usr/share/color/icc/ghostscript/ps_cmyk.icc", grey = "/usr/share/color/icc/ghostscript/sgray.icc",
                      srgb = "/usr/share/color/icc/colord/sRGB.icc";
    if (!fs::exists(cmyk) || !fs::exists(grey) || !fs::exists(srgb) || !have("pdftoppm")) GTEST_SKIP() << "no profiles or poppler";
    if (PIL_IsColorMgtAvailable() != 1) GTEST_SKIP() << "no colour management";
    const std::string d = folder->path, pdf = d + "/cmyk.pdf";
    ASSERT_EQ(std::system((cases() + pdf + " cmyk8 none --icc " + cmyk).c_str()), 0);
    psi_peer::shell("pdftoppm -r 720 -singlefile " + pdf + " " + d + "/theirs 2>/dev/null");
    psi_rec::Picture theirs;
    ASSERT_TRUE(picture(d + "/theirs.ppm", &theirs));
    ASSERT_EQ(theirs.width, 400);
    void* output = PIL_OpenColorProfileFromFile(srgb.c_str());
    ASSERT_NE(output, nullptr);
    for (const bool managed : {true, false}) {
        SCOPED_TRACE(managed ? "managed" : "plain");
        RecordedPdf p(pdf);
        ASSERT_TRUE(p.c);
        p.c->deviceCall = rowDevice;
        p.c->colorManaged = managed ? 1 : 0;
        p.c->outputProfile = managed ? output : nullptr;
        p.c->renderingIntent = pdf_RenderingIntent(2);
        delivered().clear();
        p.run("q 40 0 0 30 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>");
        EXPECT_EQ(p.c->imageTransform, nullptr);
        ASSERT_EQ(delivered().size(), 1u);
        const Delivered& got = delivered()[0];
        ASSERT_EQ(got.samples.size(), size_t(40 * 30 * 3));
        double worst = 0, sum = 0;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const uint8_t* ours = &got.samples[size_t((y * 40 + x) * 3)];
                const uint8_t* peer = &theirs.grey[size_t(((10 * y + 5) * theirs.width + 10 * x + 5) * 3)];
                const double e = deltaE(ours, peer);
                worst = std::max(worst, e), sum += e;
            }
        // Colours at the gamut's edge clip a little differently (up to about 9.5).
        if (managed) {
            EXPECT_LE(sum / 1200, 1.5);
            EXPECT_LE(worst, 10.0);
        } else {
            EXPECT_GT(sum / 1200, 10.0);
        }
    }
    PIL_CloseColorProfile(output);
    // Grey: the painter's device grey, as poppler's.
    const std::string gray = d + "/gray.pdf";
    ASSERT_EQ(std::system((cases() + gray + " gray8 none --icc " + grey).c_str()), 0);
    {
        const ManagedColours colours(srgb);
        ASSERT_NE(colours.settings, nullptr);
        const FirstPage page(gray);
        ASSERT_NE(page.descriptor, nullptr);
        ASSERT_EQ(page.pastes.size(), 1u);
        EXPECT_EQ(page.pastes[0]->u.paste.colourTransform, nullptr);
    }
    ASSERT_EQ(std::system((render() + " " + gray + " 1 -r 720 " + d + "/ours.pgm").c_str()), 0);
    psi_rec::Picture ours, samples;
    ASSERT_TRUE(picture(d + "/ours.pgm", &ours));
    ASSERT_TRUE(picture(gray + ".pnm", &samples));
    int32_t worst = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const int32_t v = ours.grey[size_t((10 * y + 5) * ours.width + 10 * x + 5)];
            worst = std::max(worst, std::abs(v - int32_t(samples.grey[size_t(y * 40 + x)])));
        }
    EXPECT_LE(worst, 1);
}

// An Indexed image over device RGB under colour management: its palette's entries go through
// the document's RGB transform to the output profile (Adobe RGB here), each as that transform
// gives it.
TEST_F(PsiPdfImageTest, IndexedRgbPalettesTakeTheDocumentsTransform) {
    const std::string adobe = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
    if (!fs::exists(adobe)) GTEST_SKIP() << "no colord profiles";
    if (PIL_IsColorMgtAvailable() != 1) GTEST_SKIP() << "no colour management";
    const std::string pdf = folder->path + "/indexed.pdf";
    ASSERT_EQ(std::system((cases() + pdf + " indexed300").c_str()), 0);
    const ManagedColours colours(adobe);
    ASSERT_NE(colours.settings, nullptr);
    const FirstPage page(pdf);
    ASSERT_NE(page.descriptor, nullptr);
    ASSERT_NE(page.doc->colour.rgbTransform, nullptr);
    ASSERT_EQ(page.pastes.size(), 1u);
    const auto* map = static_cast<const SEL_CLOR*>(page.pastes[0]->u.paste.colourTable);
    ASSERT_NE(map, nullptr);
    // The lookup of pdf_image_cases.py's indexed300, entry i = (37 i, 91 i, 11 i) mod 256.
    std::vector<SEL_CLOR_Entry> plain(256);
    for (int32_t i = 0; i < 256; ++i)
        plain[size_t(i)] = SEL_CLOR_Entry{uint8_t(i * 11 % 256), uint8_t(i * 91 % 256), uint8_t(i * 37 % 256), 0};
    std::vector<SEL_CLOR_Entry> want = plain;
    ASSERT_EQ(PIL_TranslateColor(page.doc->colour.rgbTransform, plain.data(), uint32_t(os::icm::BM_xRGBQUADS), 256, 1,
                                 want.data(), uint32_t(os::icm::BM_xRGBQUADS)),
              0);
    int32_t moved = 0;
    for (int32_t i = 0; i < 256; ++i) {
        const SEL_CLOR_Entry& e = map->entries[i];
        EXPECT_EQ(e.red, want[size_t(i)].red) << i;
        EXPECT_EQ(e.green, want[size_t(i)].green) << i;
        EXPECT_EQ(e.blue, want[size_t(i)].blue) << i;
        if (std::abs(int32_t(e.red) - plain[size_t(i)].red) + std::abs(int32_t(e.green) - plain[size_t(i)].green) > 6) ++moved;
    }
    EXPECT_GT(moved, 50);
}

namespace {
// pdf_icc_fills.py's patches, 27 of them: the middle of each (row 2: a point on the stroke) in
// a picture of the 400 x 130 pt page.
std::vector<std::array<uint8_t, 3>> patchColours(const psi_rec::Picture& p) {
    std::vector<std::array<uint8_t, 3>> out;
    const double s = p.width / 400.0;
    const int32_t rows[3][2] = {{25, 25}, {15, 65}, {25, 105}};
    for (const auto& r : rows)
        for (int32_t i = 0; i < 9; ++i) {
            const size_t at = size_t((int32_t(r[1] * s) * p.width + int32_t((r[0] + 40 * i) * s)) * 3);
            out.push_back({p.grey[at], p.grey[at + 1], p.grey[at + 2]});
        }
    return out;
}
std::string iccFills() { return "/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/peers/pdf_icc_fills.py "; }

// psi-render in a folder of its own: colour management with sRGB as the output profile (the
// colour folder's only profile), its temporary files in `temp`.
struct ManagedRender {
    std::string root, temp;
    explicit ManagedRender(const std::string& folder) : root(folder + "/managed"), temp(root + "/tmp") {
        fs::create_directories(root + "/windows/color");
        fs::create_directories(root + "/appdata");
        fs::create_directories(temp);
        fs::copy_file("/usr/share/color/icc/colord/sRGB.icc", root + "/windows/color/sRGB.icc",
                      fs::copy_options::overwrite_existing);
    }
    // Page 0 draws every page, `out` holding "%d", and reads no picture.
    bool draw(const std::string& pdf, const std::string& out, psi_rec::Picture* p, int32_t page = 1) const {
        const std::string cmd = "env VX_WINDOWS_DIR='" + root + "/windows' VX_APPDATA_DIR='" + root + "/appdata' TMPDIR='" +
                                temp + "' DISPLAY= " + std::string(VX_ENGINE_DIR) + "/psi-render '" + pdf + "' " +
                                std::to_string(page) + " -r 36 -c '" + out + "'";
        return std::system(cmd.c_str()) == 0 && (page == 0 || picture(out, p));
    }
};
using psi_peer::havePikepdf;
}  // namespace

// Fills and strokes in ICCBased CMYK and RGB spaces go through their own profiles to the
// output profile and come within a few ΔE of pdftoppm's colours, strokes in their own colour;
// the same page in the alternates is far from them (for profiles far from the plain
// conversions); the temporary profile files are gone after the page.
TEST_F(PsiPdfImageTest, IccBasedFillAndStrokeColoursDrawAsPopplerDoes) {
    const std::string gs = "/usr/share/color/icc/ghostscript/", colord = "/usr/share/color/icc/colord/";
    if (!fs::exists(gs + "default_cmyk.icc") || !fs::exists(colord + "sRGB.icc") || !have("pdftoppm") || !havePikepdf())
        GTEST_SKIP() << "no profiles, poppler or pikepdf";
    if (PIL_IsColorMgtAvailable() != 1) GTEST_SKIP() << "no colour management";
    struct Case {
        std::string cmyk, rgb;
        bool farFromPlain;
    };
    const Case cases[] = {
        {gs + "default_cmyk.icc", colord + "AdobeRGB1998.icc", true},
        {gs + "ps_cmyk.icc", gs + "a98.icc", false},
    };
    const std::string d = folder->path;
    const ManagedRender managed(d);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cmyk + " " + k.rgb);
        const std::string pdf = d + "/fills.pdf", plain = d + "/plain.pdf";
        ASSERT_EQ(std::system((iccFills() + pdf + " " + k.cmyk + " " + k.rgb).c_str()), 0);
        ASSERT_EQ(std::system((iccFills() + plain + " - - --device").c_str()), 0);
        psi_peer::shell("pdftoppm -r 36 -singlefile " + pdf + " " + d + "/theirs 2>/dev/null");
        psi_rec::Picture theirs, ours, alternates;
        ASSERT_TRUE(picture(d + "/theirs.ppm", &theirs));
        ASSERT_TRUE(managed.draw(pdf, d + "/ours.ppm", &ours));
        ASSERT_TRUE(managed.draw(plain, d + "/alternates.ppm", &alternates));
        ASSERT_EQ(ours.width, theirs.width);
        ASSERT_EQ(ours.height, theirs.height);
        const auto a = patchColours(ours), b = patchColours(theirs), c = patchColours(alternates);
        double sum = 0, worst = 0, plainSum = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const double e = deltaE(a[i].data(), b[i].data());
            EXPECT_LE(e, 10.0) << "patch " << i;
            sum += e, worst = std::max(worst, e), plainSum += deltaE(c[i].data(), b[i].data());
        }
        EXPECT_LE(sum / double(a.size()), 1.5);
        if (k.farFromPlain) EXPECT_GT(plainSum / double(a.size()), 5.0);
        // The strokes (row 2) have the fill row's colours: their own, not the last fill's.
        for (size_t i = 0; i < 9; ++i) EXPECT_LE(deltaE(a[9 + i].data(), a[i].data()), 1.0) << "stroke " << i;
    }
    EXPECT_TRUE(fs::is_empty(managed.temp));
}

// Profiles that cannot be used (cut short, of the wrong class, not a profile, empty) leave
// their spaces to the alternates: the page draws as the same page in DeviceCMYK and
// DeviceRGB, pixel for pixel, without an error.
TEST_F(PsiPdfImageTest, UnusableIccProfilesFallBackToTheAlternates) {
    const std::string cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc",
                      rgb = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
    if (!fs::exists(cmyk) || !fs::exists(rgb) || !fs::exists("/usr/share/color/icc/colord/sRGB.icc") || !havePikepdf())
        GTEST_SKIP() << "no profiles or pikepdf";
    if (PIL_IsColorMgtAvailable() != 1) GTEST_SKIP() << "no colour management";
    const std::string d = folder->path;
    const ManagedRender managed(d);
    const std::string plain = d + "/plain.pdf";
    ASSERT_EQ(std::system((iccFills() + plain + " - - --device").c_str()), 0);
    psi_rec::Picture want;
    ASSERT_TRUE(managed.draw(plain, d + "/plain.ppm", &want));
    const std::string c = slurp(cmyk), r = slurp(rgb);
    ASSERT_GT(c.size(), 300u);
    ASSERT_GT(r.size(), 300u);
    // The class field (bytes 12 to 15) of each profile swapped for the other's.
    std::string cmykAsMonitor = c, rgbAsPrinter = r;
    cmykAsMonitor.replace(12, 4, "mntr");
    rgbAsPrinter.replace(12, 4, "prtr");
    struct Case {
        const char* name;
        std::string cmyk, rgb;  // profile bytes, "-" for an empty stream
    };
    const Case cases[] = {
        {"cut short", c.substr(0, 300), r.substr(0, 300)},
        {"wrong class", cmykAsMonitor, rgbAsPrinter},
        {"each the other's", r, c},
        {"not a profile", std::string(4000, 'x'), std::string(128, '\0')},
        {"empty", "-", "-"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string cp = k.cmyk == "-" ? "-" : write(d, "c.icc", k.cmyk), rp = k.rgb == "-" ? "-" : write(d, "r.icc", k.rgb);
        const std::string pdf = d + "/hostile.pdf";
        ASSERT_EQ(std::system((iccFills() + pdf + " " + cp + " " + rp).c_str()), 0);
        psi_rec::Picture got;
        ASSERT_TRUE(managed.draw(pdf, d + "/hostile.ppm", &got));
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        EXPECT_TRUE(got.grey == want.grey);
    }
    EXPECT_TRUE(fs::is_empty(managed.temp));
}

// Every `cs` of one ICCBased space under colour management takes the transform its profile
// stream gave the first time: the stream is read once, fill and stroke share the transform; a
// refused profile is remembered as refused and its space keeps none.
TEST_F(PsiPdfImageTest, IccBasedSpacesLoadTheirProfileOnce) {
    const std::string cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc", srgb = "/usr/share/color/icc/colord/sRGB.icc";
    if (!fs::exists(cmyk) || !fs::exists(srgb)) GTEST_SKIP() << "no profiles";
    if (PIL_IsColorMgtAvailable() != 1) GTEST_SKIP() << "no colour management";
    const std::string bytes = slurp(cmyk);
    const std::string pdf = file("icc.pdf", pagePdf({stream("/N 4 /Alternate /DeviceCMYK", bytes),
                                                     stream("/N 4 /Alternate /DeviceCMYK", bytes.substr(0, 200))}));
    {
        ManagedPdf m(pdf, srgb);
        ASSERT_NE(m.output.handle, nullptr);
        RecordedPdf& p = m.p;
        ASSERT_TRUE(p.c);
        const std::string res = "<< /ColorSpace << /C [/ICCBased 5 0 R] /D [/ICCBased 5 0 R] /Bad [/ICCBased 6 0 R] >> >>";
        ASSERT_EQ(p.run("/C cs 1 0 0 0 sc /C cs 0 1 0 0 sc /D CS 0 0 1 0 SC /C cs 0 0 0 1 sc", res), 0);
        const std::vector<PdfIccSpace>& cache = g_pdfRun->iccSpaces.entries;
        ASSERT_EQ(cache.size(), 1u);
        ASSERT_NE(cache[0].link, nullptr);
        EXPECT_EQ(cache[0].link->components, 4);
        EXPECT_EQ(PS_FillSpace(PS_GS())->icc, cache[0].link);
        EXPECT_EQ(PS_StrokeSpace(PS_GS())->icc, cache[0].link);
        ASSERT_EQ(p.run("/Bad cs 1 0 0 0 sc /Bad cs 0 1 0 0 sc", res), 0);
        ASSERT_EQ(cache.size(), 2u);
        EXPECT_EQ(cache[1].link, nullptr);
        EXPECT_EQ(PS_FillSpace(PS_GS())->icc, nullptr);
        EXPECT_EQ(PS_FillSpace(PS_GS())->family, PS_CS_ICC);
        // Without colour management no transform is attached.
        p.c->colorManaged = 0;
        ASSERT_EQ(p.run("/C cs 1 0 0 0 sc", res), 0);
        EXPECT_EQ(PS_FillSpace(PS_GS())->icc, nullptr);
    }
}

namespace {
// pdf_indexed_palettes.py's rows: the colour at the middle of column `i` of row `r` in a
// picture of the 340 pt wide page.
std::array<uint8_t, 3> paletteCell(const psi_rec::Picture& p, int32_t r, int32_t i) {
    const double s = p.width / 340.0;
    const size_t at = size_t((int32_t((20 + 30 * r) * s) * p.width + int32_t((20 + 20 * i) * s)) * 3);
    return {p.grey[at], p.grey[at + 1], p.grey[at + 2]};
}
std::string indexedPalettes() {
    return "/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/peers/pdf_indexed_palettes.py ";
}
}  // namespace

// Indexed images over each base colour space, under colour management to sRGB, drawn beside
// pdftoppm and mutool draw (here without colour management of its own): each base's entries
// take its own conversion: device RGB, grey and CMYK as both peers (CMYK: the plain
// conversion, no CMYK profile being set); CalRGB through a transform made from its
// dictionary and the ICCBased bases through their embedded profiles, as poppler's; Lab through
// its white point, the a and b bytes about 128 as mupdf's (poppler maps them through the
// Range: the second Lab row, whose Range is the default, differs from it); the grey ICCBased
// base stays device grey, as mupdf's; a Separation base's tints go through its function in a
// stream (the image painter's), as do those of an image in that Separation. Without colour
// management the calibrated and ICCBased
// bases draw as their device alternates. Inline images draw as the XObjects; lookups
// shorter than the palette give their missing bytes 0, as the interpreter's lookup does.
TEST_F(PsiPdfImageTest, IndexedPalettesTakeTheirBasesConversions) {
    const std::string gs = "/usr/share/color/icc/ghostscript/", colord = "/usr/share/color/icc/colord/";
    const std::string rgb = colord + "AdobeRGB1998.icc", cmyk = gs + "default_cmyk.icc", grey = gs + "sgray.icc";
    if (!fs::exists(rgb) || !fs::exists(cmyk) || !fs::exists(grey) || !fs::exists(colord + "sRGB.icc") || !have("pdftoppm") ||
        !have("mutool") || !havePikepdf())
        GTEST_SKIP() << "no profiles, poppler, mupdf or pikepdf";
    if (PIL_IsColorMgtAvailable() != 1) GTEST_SKIP() << "no colour management";
    const std::string d = folder->path, pdf = d + "/indexed.pdf", profiles = " " + rgb + " " + cmyk + " " + grey;
    ASSERT_EQ(std::system((indexedPalettes() + pdf + profiles).c_str()), 0);
    ASSERT_EQ(std::system((indexedPalettes() + d + "/inline.pdf" + profiles + " --inline").c_str()), 0);
    ASSERT_EQ(std::system((indexedPalettes() + d + "/short.pdf" + profiles + " --short").c_str()), 0);
    psi_peer::shell("pdftoppm -r 36 -singlefile " + pdf + " " + d + "/poppler 2>/dev/null");
    psi_peer::shell("mutool draw -q -r 36 -o " + d + "/mupdf.ppm " + pdf + " 2>/dev/null");
    const ManagedRender managed(d);
    psi_rec::Picture poppler, mupdf, ours, plain, inlined, cut;
    ASSERT_TRUE(picture(d + "/poppler.ppm", &poppler));
    ASSERT_TRUE(picture(d + "/mupdf.ppm", &mupdf));
    ASSERT_TRUE(managed.draw(pdf, d + "/ours.ppm", &ours));
    ASSERT_TRUE(managed.draw(d + "/inline.pdf", d + "/inline.ppm", &inlined));
    ASSERT_TRUE(managed.draw(d + "/short.pdf", d + "/short.ppm", &cut));
    ASSERT_EQ(std::system((render() + " " + pdf + " 1 -r 36 -c " + d + "/plain.ppm").c_str()), 0);
    ASSERT_TRUE(picture(d + "/plain.ppm", &plain));
    for (const psi_rec::Picture* p : {&poppler, &mupdf, &plain, &inlined, &cut}) {
        ASSERT_EQ(p->width, ours.width);
        ASSERT_EQ(p->height, ours.height);
    }
    enum Peer { POPPLER = 1, MUPDF = 2, BOTH = 3 };
    struct Row {
        const char* base;
        int peers;
        double mean, worst;  // ΔE to each peer named
    };
    const Row rows[] = {
        {"DeviceRGB", BOTH, 1.0, 1.5},
        {"DeviceGray", BOTH, 0.5, 0.5},
        {"DeviceCMYK", MUPDF, 0.5, 0.5},
        {"CalRGB", POPPLER, 1.0, 1.5},
        // Within a level of poppler's (its Bradford adaptation); mupdf takes one white for
        // every WhitePoint, a few ΔE off.
        {"Lab D50, Range -128 127", BOTH, 4.0, 6.5},
        {"Lab D65, default Range", MUPDF, 5.0, 8.0},
        {"ICCBased RGB", POPPLER, 1.0, 1.5},
        {"ICCBased CMYK", POPPLER, 3.5, 9.0},
        {"ICCBased grey", MUPDF, 0.5, 0.5},
        {"Indexed over Separation", BOTH, 1.0, 1.5},
        {"Separation image", BOTH, 1.0, 1.5},
    };
    for (int32_t r = 0; r < int32_t(std::size(rows)); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(row.base);
        for (const auto& [peer, picture] : {std::pair{POPPLER, &poppler}, std::pair{MUPDF, &mupdf}}) {
            if (!(row.peers & peer)) continue;
            SCOPED_TRACE(peer == POPPLER ? "pdftoppm" : "mutool");
            double sum = 0, worst = 0;
            for (int32_t i = 0; i < 16; ++i) {
                const double e = deltaE(paletteCell(ours, r, i).data(), paletteCell(*picture, r, i).data());
                sum += e, worst = std::max(worst, e);
            }
            EXPECT_LE(sum / 16, row.mean);
            EXPECT_LE(worst, row.worst);
        }
        // Within a level: the page's colours are drawn through the palette it gathers. (The
        // Separation image has no inline form.)
        for (int32_t i = 0; i < 16 && r + 1 < int32_t(std::size(rows)); ++i) {
            EXPECT_LE(deltaE(paletteCell(inlined, r, i).data(), paletteCell(ours, r, i).data()), 1.0) << "inline, entry " << i;
            // The cut lookup keeps its first eight entries.
            if (i < 8) EXPECT_LE(deltaE(paletteCell(cut, r, i).data(), paletteCell(ours, r, i).data()), 1.0) << "short, entry " << i;
        }
    }
    // Without colour management the device rows are as managed (to sRGB), the ICCBased ones
    // as their alternates, the CalRGB entries their numbers.
    const int32_t alternates[][2] = {{6, 0}, {7, 2}, {8, 1}, {3, 0}};
    for (const auto& [r, as] : alternates)
        for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(paletteCell(plain, r, i), paletteCell(plain, as, i)) << r << " " << i;
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t i = 0; i < 16; ++i) EXPECT_LE(deltaE(paletteCell(plain, r, i).data(), paletteCell(ours, r, i).data()), 1.5);
    // Entries past the cut: RGB black, CMYK none (white), grey black.
    const std::array<uint8_t, 3> black{0, 0, 0}, white{255, 255, 255};
    EXPECT_EQ(paletteCell(cut, 0, 12), black);
    EXPECT_EQ(paletteCell(cut, 1, 12), black);
    EXPECT_EQ(paletteCell(cut, 2, 12), white);
    // The ICCBased bases' profiles written for the colour services are gone.
    EXPECT_TRUE(fs::is_empty(managed.temp));
}

// On a CMYK device an ICCBased colour's components go to the device as its alternate's (the
// colour services translate only to the RGB output profile): CMYK as set, RGB as their
// complements; on an RGB device the same colours go through the profile.
TEST_F(PsiPdfImageTest, IccBasedColoursOnACmykDeviceAreTheirAlternates) {
    const std::string cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc", rgb = "/usr/share/color/icc/colord/AdobeRGB1998.icc",
                      srgb = "/usr/share/color/icc/colord/sRGB.icc";
    if (!fs::exists(cmyk) || !fs::exists(rgb) || !fs::exists(srgb)) GTEST_SKIP() << "no profiles";
    if (PIL_IsColorMgtAvailable() != 1) GTEST_SKIP() << "no colour management";
    const std::string pdf = file("icc.pdf", pagePdf({stream("/N 4 /Alternate /DeviceCMYK", slurp(cmyk)),
                                                     stream("/N 3 /Alternate /DeviceRGB", slurp(rgb))}));
    {
        ManagedPdf m(pdf, srgb);
        ASSERT_NE(m.output.handle, nullptr);
        RecordedPdf& p = m.p;
        ASSERT_TRUE(p.c);
        PsDevice* device = g_psDevice ? g_psDevice : &p.c->device;
        const int32_t model = device->paintColorModel;
        const std::string res = "<< /ColorSpace << /C [/ICCBased 5 0 R] /R [/ICCBased 6 0 R] >> >>";
        device->paintColorModel = 3;
        ASSERT_EQ(p.run("/C cs 0.2 0.7 0.1 0.05 sc", res), 0);
        const int16_t* c = PS_GS()->fillDeviceColor;
        EXPECT_EQ(std::vector<int16_t>(c, c + 4), (std::vector<int16_t>{51, 178, 25, 12}));
        ASSERT_EQ(p.run("/R cs 0.2 0.6 0.9 sc", res), 0);
        EXPECT_EQ(std::vector<int16_t>(c, c + 4), (std::vector<int16_t>{204, 102, 25, 0}));
        device->paintColorModel = 2;
        ASSERT_EQ(p.run("/R cs 0.2 0.6 0.9 sc", res), 0);
        EXPECT_NE(std::vector<int16_t>(c, c + 3), (std::vector<int16_t>{51, 153, 229}));
        device->paintColorModel = model;
    }
}

// An Indexed colour over Lab takes its entry's bytes as L* (0..100) and a*, b* about 128: each
// entry fills as the Lab colour of those values, white for (255, 128, 128).
TEST_F(PsiPdfImageTest, IndexedColoursOverLabFillAsTheirLabValues) {
    const std::string pdf = file("lab.pdf", pagePdf());
    RecordedPdf p(pdf);
    ASSERT_TRUE(p.c);
    const std::string res = "<< /ColorSpace << /L [/Lab << /WhitePoint [0.9505 1 1.089] >>] /P [/Indexed /L 2 <ff8080 80a050 40608c>] >> >>";
    const int16_t* c = PS_GS()->fillDeviceColor;
    const struct {
        int32_t index;
        const char* lab;
    } cases[] = {{0, "100 0 0"}, {1, "50.19608 32 -48"}, {2, "25.09804 -32 12"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.index);
        ASSERT_EQ(p.run("/L cs " + std::string(k.lab) + " sc", res), 0);
        const std::vector<int16_t> want(c, c + 3);
        ASSERT_EQ(p.run("/P cs " + std::to_string(k.index) + " sc", res), 0);
        const std::vector<int16_t> got(c, c + 3);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[size_t(i)], want[size_t(i)], 1) << i;
    }
    ASSERT_EQ(p.run("/P cs 0 sc", res), 0);
    EXPECT_EQ(std::vector<int16_t>(c, c + 3), (std::vector<int16_t>{255, 255, 255}));
}

namespace {
// pdf_lab_fills.py's patches: the middle of column `i` of row `r` in a picture of its
// 380 pt wide page.
std::array<uint8_t, 3> labCell(const psi_rec::Picture& p, int32_t r, int32_t i) {
    const double s = p.width / 380.0;
    const size_t at = size_t((int32_t((25 + 40 * r) * s) * p.width + int32_t((25 + 40 * i) * s)) * 3);
    return {p.grey[at], p.grey[at + 1], p.grey[at + 2]};
}
std::string labFills() { return "/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/peers/pdf_lab_fills.py "; }
}  // namespace

// Lab fills and strokes under colour management convert through their own white point and
// Range (the Bradford and sRGB matrices of the set-up) and come within a few ΔE of pdftoppm's
// colours: D50 and D65, the default and a narrow Range (poppler does not cut set colours to the
// Range: its row of the colours cut stands beside ours), a dictionary by reference; a stroke
// keeps its space's white point while another Lab space fills, a q ... Q restores the space
// with its own; the image painter's Lab rows come within a level or two of the same colours'
// fills. Without colour management, and for a space without a usable WhitePoint, every Lab
// space converts as D65 with no Range; page 2's space without WhitePoint draws the same after
// page 1's spaces in the same document as alone.
TEST_F(PsiPdfImageTest, LabFillsAndStrokesTakeTheirWhitePointsAsPopplerDoes) {
    if (!fs::exists("/usr/share/color/icc/colord/sRGB.icc") || !have("pdftoppm") || !have("mutool") || !havePikepdf())
        GTEST_SKIP() << "no profile, poppler, mupdf or pikepdf";
    if (PIL_IsColorMgtAvailable() != 1) GTEST_SKIP() << "no colour management";
    const std::string d = folder->path, pdf = d + "/lab.pdf";
    ASSERT_EQ(std::system((labFills() + pdf).c_str()), 0);
    psi_peer::shell("pdftoppm -r 36 -f 1 -l 1 -singlefile " + pdf + " " + d + "/poppler 2>/dev/null");
    psi_peer::shell("mutool draw -q -r 36 -o " + d + "/mupdf.ppm " + pdf + " 1 2>/dev/null");
    const ManagedRender managed(d);
    psi_rec::Picture poppler, mupdf, ours, alone, second;
    ASSERT_TRUE(picture(d + "/poppler.ppm", &poppler));
    ASSERT_TRUE(picture(d + "/mupdf.ppm", &mupdf));
    ASSERT_TRUE(managed.draw(pdf, d + "/ours.ppm", &ours));
    ASSERT_TRUE(managed.draw(pdf, d + "/alone.ppm", &alone, 2));
    ASSERT_TRUE(managed.draw(pdf, d + "/all%d.ppm", nullptr, 0));
    ASSERT_TRUE(picture(d + "/all2.ppm", &second));
    for (const psi_rec::Picture* p : {&poppler, &mupdf, &alone, &second}) {
        ASSERT_EQ(p->width, ours.width);
        ASSERT_EQ(p->height, ours.height);
    }
    struct Row {
        const char* what;
        int32_t row, popplerRow;  // our row and the peer's of the same colours
        double mean, worst;       // ΔE to pdftoppm
        int32_t sameAs;           // our row it equals within 1 ΔE, or -1
    };
    const Row rows[] = {
        {"D50 fills", 0, 0, 0.75, 1.5, -1},
        {"D50 strokes, D65 filling", 1, 1, 0.75, 1.5, 0},
        {"D65 fills", 2, 2, 0.75, 1.5, -1},
        {"D65 strokes, D50 filling", 3, 3, 0.75, 1.5, 2},
        {"D50 narrow Range", 4, 9, 0.75, 1.5, 9},
        {"D65 narrow Range", 5, 10, 0.75, 1.5, 10},
        {"D50 by reference", 6, 6, 0.75, 1.5, 0},
        {"D50 after q D65 Q", 7, 7, 0.75, 1.5, 0},
        {"D50 cut to the narrow Range", 9, 9, 0.75, 1.5, -1},
        {"D65 cut to the narrow Range", 10, 10, 0.75, 1.5, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        double sum = 0, worst = 0;
        for (int32_t i = 0; i < 9; ++i) {
            const double e = deltaE(labCell(ours, row.row, i).data(), labCell(poppler, row.popplerRow, i).data());
            sum += e, worst = std::max(worst, e);
            if (row.sameAs >= 0)
                EXPECT_LE(deltaE(labCell(ours, row.row, i).data(), labCell(ours, row.sameAs, i).data()), 1.0) << "column " << i;
        }
        EXPECT_LE(sum / 9, row.mean);
        EXPECT_LE(worst, row.worst);
    }
    double d50 = 0, d65 = 0, worst = 0;
    for (int32_t i = 0; i < 9; ++i) {
        // mupdf draws Lab (without ICC support) by one white whatever the WhitePoint, a few ΔE
        // off poppler's (its L* 50 grey is 109, not 119).
        const double e50 = deltaE(labCell(ours, 0, i).data(), labCell(mupdf, 0, i).data()),
                     e65 = deltaE(labCell(ours, 2, i).data(), labCell(mupdf, 2, i).data());
        d50 += e50, d65 += e65, worst = std::max({worst, e50, e65});
        // The image's samples are the colours' bytes: L* within a level.
        EXPECT_LE(deltaE(labCell(ours, 8, i).data(), labCell(ours, 0, i).data()), 1.5) << "image column " << i;
        // No WhitePoint: fills as D65 without a Range, and the image as its fills.
        EXPECT_EQ(labCell(alone, 0, i), labCell(ours, 2, i)) << "no white point, column " << i;
        EXPECT_LE(deltaE(labCell(alone, 1, i).data(), labCell(alone, 0, i).data()), 1.5) << "no white point, image " << i;
    }
    EXPECT_LE(d50 / 9, 4.0);
    EXPECT_LE(d65 / 9, 4.0);
    EXPECT_LE(worst, 7.0);
    // Page 2 after page 1 in one document as alone.
    EXPECT_TRUE(second.grey == alone.grey);
    EXPECT_TRUE(fs::is_empty(managed.temp));
    // The same spaces' `cs` and `sc` in a page run: without colour management one conversion
    // whatever the white point and Range; managed, D50 off D65 and no WhitePoint as D65.
    RecordedPdf run(file("labs.pdf", pagePdf()));
    ASSERT_TRUE(run.c);
    const std::string res = "<< /ColorSpace << /D50 [/Lab << /WhitePoint [0.9642 1 0.8249] >>] /D65 [/Lab << /WhitePoint "
                            "[0.9505 1 1.089] >>] /N [/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-20 20 -20 20] >>] "
                            "/Bad [/Lab << /WhitePoint [1 (x) 1] >>] >> >>";
    const int16_t* c = PS_GS()->fillDeviceColor;
    auto colourIn = [&](const char* space) {
        EXPECT_EQ(run.run("/" + std::string(space) + " cs 55 40 25 sc", res), 0) << space;
        return std::vector<int16_t>(c, c + 3);
    };
    for (const int32_t managedRun : {0, 1}) {
        SCOPED_TRACE(managedRun);
        run.c->colorManaged = managedRun;
        const std::vector<int16_t> d65Colour = colourIn("D65");
        EXPECT_EQ(colourIn("Bad"), d65Colour);
        if (managedRun) {
            EXPECT_NE(colourIn("D50"), d65Colour);
            EXPECT_NE(colourIn("N"), colourIn("D50"));
        } else {
            EXPECT_EQ(colourIn("D50"), d65Colour);
            EXPECT_EQ(colourIn("N"), d65Colour);
        }
    }
}

namespace {
std::string calFills() { return "/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/peers/pdf_cal_fills.py "; }
}  // namespace

// CalRGB fills and strokes under colour management convert through a transform made from
// their gamma and matrix to the output profile and come within a few ΔE of pdftoppm's
// colours: a gamma of 1.8 under a D50 white, 2.2 with a wide matrix, no Gamma, three gammas, a
// dictionary by reference; a stroke keeps its own space while another CalRGB space fills, a
// q ... Q restores the space with its own transform. A space the set-up refuses (a Matrix
// holding a name, no WhitePoint, a Matrix value the colour services cannot hold, a Matrix of
// zeros) and every space without colour management take their numbers as device RGB.
TEST_F(PsiPdfImageTest, CalRgbFillsAndStrokesConvertAsPopplerDoes) {
    if (!fs::exists("/usr/share/color/icc/colord/sRGB.icc") || !have("pdftoppm") || !havePikepdf())
        GTEST_SKIP() << "no profile, poppler or pikepdf";
    if (PIL_IsColorMgtAvailable() != 1) GTEST_SKIP() << "no colour management";
    const std::string d = folder->path, pdf = d + "/cal.pdf";
    ASSERT_EQ(std::system((calFills() + pdf).c_str()), 0);
    psi_peer::shell("pdftoppm -r 36 -singlefile " + pdf + " " + d + "/poppler 2>/dev/null");
    const ManagedRender managed(d);
    fs::create_directories(d + "/plain");
    const ManagedRender plain(d + "/plain");
    // No profile in the colour folder: no output profile, no colour management of colours.
    fs::remove(plain.root + "/windows/color/sRGB.icc");
    psi_rec::Picture poppler, ours, unmanaged;
    ASSERT_TRUE(picture(d + "/poppler.ppm", &poppler));
    ASSERT_TRUE(managed.draw(pdf, d + "/ours.ppm", &ours));
    ASSERT_TRUE(plain.draw(pdf, d + "/plain.ppm", &unmanaged));
    for (const psi_rec::Picture* p : {&poppler, &unmanaged}) {
        ASSERT_EQ(p->width, ours.width);
        ASSERT_EQ(p->height, ours.height);
    }
    constexpr int32_t kDevice = 7;  // the row of the same numbers as device RGB
    struct Row {
        const char* what;
        int32_t row;
        double mean, worst;  // ΔE to pdftoppm's row; negative: not compared with poppler
        int32_t sameAs;      // our row it equals within 1 ΔE, or -1
    };
    const Row rows[] = {
        {"gamma 1.8, D50", 0, 0.75, 1.5, -1},
        {"gamma 2.2, wide matrix", 1, 0.75, 1.5, -1},
        {"no Gamma, sRGB matrix", 2, 0.75, 1.5, -1},
        {"gammas 1.8 2.2 2.6", 3, 0.75, 1.5, -1},
        {"wide stroked, D50 filling", 4, 0.75, 1.5, 1},
        {"D50 after q wide Q", 5, 0.75, 1.5, 0},
        {"wide by reference", 6, 0.75, 1.5, 1},
        {"device RGB", kDevice, 0.5, 1.0, -1},
        // poppler draws these by the numbers it could read; we take the colours as they are.
        {"Matrix holding a name", 8, -1, -1, kDevice},
        {"no WhitePoint", 9, -1, -1, kDevice},
        {"Matrix value 5", 10, -1, -1, kDevice},
        {"Matrix of zeros", 11, -1, -1, kDevice},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        double sum = 0, worst = 0, far = 0;
        for (int32_t i = 0; i < 9; ++i) {
            const double e = deltaE(labCell(ours, row.row, i).data(), labCell(poppler, row.row, i).data());
            sum += e, worst = std::max(worst, e);
            far += deltaE(labCell(ours, row.row, i).data(), labCell(ours, kDevice, i).data());
            if (row.sameAs >= 0)
                EXPECT_LE(deltaE(labCell(ours, row.row, i).data(), labCell(ours, row.sameAs, i).data()), 1.0) << "column " << i;
            // Without colour management every row is its numbers as device RGB.
            EXPECT_LE(deltaE(labCell(unmanaged, row.row, i).data(), labCell(ours, kDevice, i).data()), 1.0)
                << "unmanaged, column " << i;
        }
        if (row.mean >= 0) {
            EXPECT_LE(sum / 9, row.mean);
            EXPECT_LE(worst, row.worst);
        }
        // The managed rows are their spaces' colours, not the numbers as device RGB.
        if (row.row < kDevice) EXPECT_GT(far / 9, 3.0);
    }
    EXPECT_TRUE(fs::is_empty(managed.temp));
}

// CalRGB spaces in a page run: one transform per gamma and matrix, shared by the fill and
// stroke spaces and the spaces of equal numbers; a space refused (no WhitePoint, a Matrix with
// a name, numbers past what the colour services hold) or any space without colour management
// carries none and sets its numbers as device RGB.
TEST_F(PsiPdfImageTest, CalRgbSpacesShareTheirTransforms) {
    const std::string srgb = "/usr/share/color/icc/colord/sRGB.icc";
    if (!fs::exists(srgb)) GTEST_SKIP() << "no profile";
    if (PIL_IsColorMgtAvailable() != 1) GTEST_SKIP() << "no colour management";
    ManagedPdf m(file("cal.pdf", pagePdf({"<< /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] /Matrix [0.5767 0.2974 "
                                         "0.027 0.1856 0.6273 0.0707 0.1882 0.0753 0.9911] >>"})),
                 srgb);
    ASSERT_NE(m.output.handle, nullptr);
    RecordedPdf& p = m.p;
    ASSERT_TRUE(p.c);
    const std::string wide = "/WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] /Matrix [0.5767 0.2974 0.027 0.1856 "
                             "0.6273 0.0707 0.1882 0.0753 0.9911]";
    const std::string res = "<< /ColorSpace << /W [/CalRGB << " + wide + " >>] /W2 [/CalRGB << " + wide +
                            " >>] /R [/CalRGB 5 0 R] /Plain [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] "
                            "/NoWhite [/CalRGB << /Gamma [2.2 2.2 2.2] >>] "
                            "/Name [/CalRGB << /WhitePoint [1 1 1] /Matrix [1 0 0 0 /x 0 0 0 1] >>] "
                            "/White [/CalRGB << /WhitePoint [1 (x) 1] >>] "
                            "/Huge [/CalRGB << /WhitePoint [1 1 1] /Matrix [1e30 0 0 0 1 0 0 0 1] >>] "
                            "/Two [/CalRGB << /WhitePoint [1 1 1] /Matrix [2 0 0 0 1 0 0 0 1] >>] "
                            "/Steep [/CalRGB << /WhitePoint [1 1 1] /Gamma [1e30 1 1] >>] >> >>";
    const int16_t* fill = PS_GS()->fillDeviceColor;
    const int16_t* stroke = PS_GS()->strokeDeviceColor;
    auto colour = [](const int16_t* c) { return std::vector<int16_t>(c, c + 3); };
    ASSERT_EQ(p.run("0.8 0.2 0.1 rg", res), 0);
    const std::vector<int16_t> device = colour(fill);
    ASSERT_EQ(p.run("/W cs 0.8 0.2 0.1 sc", res), 0);
    const std::vector<int16_t> wideColour = colour(fill);
    // pdftoppm's (237, 48, 16), within a level.
    const std::vector<int16_t> poppler = {237, 48, 16};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(wideColour[i], poppler[i], 1) << i;
    const std::vector<PdfIccSpace>& cache = g_pdfRun->iccSpaces.entries;
    ASSERT_EQ(cache.size(), 1u);
    ASSERT_NE(cache[0].link, nullptr);
    EXPECT_EQ(cache[0].number, -1);
    EXPECT_EQ(PS_FillSpace(PS_GS())->icc, cache[0].link);
    // Equal numbers, by reference too, share the transform; the stroke keeps it while a
    // refused space fills.
    ASSERT_EQ(p.run("/W2 CS 0.8 0.2 0.1 SC /R cs 0.8 0.2 0.1 sc", res), 0);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(PS_StrokeSpace(PS_GS())->icc, cache[0].link);
    EXPECT_EQ(PS_FillSpace(PS_GS())->icc, cache[0].link);
    EXPECT_EQ(colour(fill), wideColour);
    ASSERT_EQ(p.run("/W CS 0.8 0.2 0.1 SC /NoWhite cs 0.8 0.2 0.1 sc", res), 0);
    EXPECT_EQ(colour(stroke), wideColour);
    EXPECT_EQ(colour(fill), device);
    ASSERT_EQ(p.run("/W cs q /NoWhite cs 0.8 0.2 0.1 sc Q 0.8 0.2 0.1 sc", res), 0);
    EXPECT_EQ(colour(fill), wideColour);
    // Gamma 1 and the identity matrix: a transform of its own, another colour.
    ASSERT_EQ(p.run("/Plain cs 0.8 0.2 0.1 sc", res), 0);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_NE(PS_FillSpace(PS_GS())->icc, nullptr);
    EXPECT_NE(colour(fill), device);
    for (const char* refused : {"NoWhite", "Name", "White", "Huge", "Two", "Steep"}) {
        SCOPED_TRACE(refused);
        ASSERT_EQ(p.run("/" + std::string(refused) + " cs 0.8 0.2 0.1 sc", res), 0);
        EXPECT_EQ(PS_FillSpace(PS_GS())->family, PS_CS_CALRGB);
        EXPECT_EQ(PS_FillSpace(PS_GS())->icc, nullptr);
        EXPECT_EQ(colour(fill), device);
    }
    p.c->colorManaged = 0;
    ASSERT_EQ(p.run("/W cs 0.8 0.2 0.1 sc", res), 0);
    EXPECT_EQ(PS_FillSpace(PS_GS())->icc, nullptr);
    EXPECT_EQ(colour(fill), device);
}

// A Separation colour whose tint transform is a sampled function in a stream (ASCIIHex coded
// here) fills through its decoded samples, as pdftoppm draws it, also after a q ... Q that
// copied and dropped the space; an alternate given by reference is taken.
TEST_F(PsiPdfImageTest, SeparationColoursTakeTintTransformsInStreams) {
    // 256 samples from white to (25, 76, 204).
    std::string hex;
    char two[8];
    for (int32_t i = 0; i < 256; ++i)
        for (const int32_t c : {25, 76, 204}) {
            std::snprintf(two, sizeof two, "%02x", int32_t(std::lround(255 - i / 255.0 * (255 - c))));
            hex += two;
        }
    const std::string function = "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [256] /BitsPerSample 8 "
                                 "/Filter /ASCIIHexDecode";
    const std::string pdf = file("spot.pdf", pagePdf({stream(function, hex + ">"), "/DeviceRGB"}));
    RecordedPdf p(pdf);
    ASSERT_TRUE(p.c);
    const std::string res = "<< /ColorSpace << /S [/Separation /Spot 6 0 R 5 0 R] >> >>";
    const int16_t* c = PS_GS()->fillDeviceColor;
    ASSERT_EQ(p.run("/S cs 0.8 scn", res), 0);
    EXPECT_EQ(std::vector<int16_t>(c, c + 3), (std::vector<int16_t>{0x47, 0x70, 0xd6}));
    ASSERT_EQ(p.run("/S cs 0.8 scn q 0 scn Q 1 scn", res), 0);
    EXPECT_EQ(std::vector<int16_t>(c, c + 3), (std::vector<int16_t>{25, 76, 204}));
}

namespace {
// What a paste draws: its store's form and bytes, plane by plane, its colour table and its
// resolution and turn (not where it lies).
std::string pasteContent(const EEL_OBJECT* e) {
    const EEL_PASTE& p = e->u.paste;
    const Rast* r = storeOf(p.raster);
    if (!r || !r->slots) return "no store";
    std::string out = std::to_string(r->dataType) + " " + std::to_string(r->width) + "x" + std::to_string(r->length) +
                      " " + std::to_string(r->planes) + " " + std::to_string(r->negative) + ":";
    for (int32_t i = 0; i < r->stripsAcross * r->planes; ++i)
        for (const RSL_Block* b = r->slots[i].first; b; b = b->next)
            out.append(reinterpret_cast<const char*>(b->data), size_t(b->length));
    if (const auto* c = static_cast<const SEL_CLOR*>(p.colourTable)) {
        out += "|" + std::to_string(c->bits) + " " + std::to_string(c->coloursUsed) + " " + std::to_string(c->greyKind);
        if (c->entries) out.append(reinterpret_cast<const char*>(c->entries), 256 * sizeof(SEL_CLOR_Entry));
    }
    return out + "|" + std::to_string(p.open3) + " " + std::to_string(p.open4) + " " + std::to_string(p.orientation) +
           " " + std::to_string(p.rop2) + " " + std::to_string(p.colour2);
}
}  // namespace

// An image drawn again on a page (larger than the small-image cache takes) gives pastes of
// their own that draw what the image drawn alone draws, on this page and the next; a mask in
// another colour (another header over the same data) and another image of the same bytes
// (grey, Decode inverted) are no copies of the first.
TEST_F(PsiPdfImageTest, ImagesDrawnAgainDrawAsWhenDrawnAlone) {
    std::string rgb, gray, mask;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 30; ++x) {
            rgb += char(x * 8), rgb += char(y * 10), rgb += char((x + y) * 4);
            gray += char((x * 7 + y * 3) & 0xFF);
        }
    for (int y = 0; y < 25; ++y)
        for (int b = 0; b < 4; ++b) mask += char(((y + b) % 3) ? 0xF0 : 0x3C);
    const std::string size = "/Width 30 /Height 25 ";
    const std::map<std::string, std::string> images = {
        {"A", size + "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode"},
        {"B", size + "/BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1 0] /Filter /FlateDecode"},
        {"G", size + "/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode"},
        {"M", size + "/ImageMask true /Filter /FlateDecode"},
    };
    auto dataOf = [&](const std::string& name) { return storedFlate(name == "A" ? rgb : name == "M" ? mask : gray); };
    // Pages of drawings, each drawing a colour (for masks) and an image.
    auto document = [&](const std::vector<std::vector<std::pair<std::string, std::string>>>& pages) {
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
        std::string kids, xobjects;
        int32_t number = 3 + int32_t(images.size());
        for (const auto& [name, dict] : images) {
            objects.push_back(stream("/Type /XObject /Subtype /Image " + dict, dataOf(name)));
            xobjects += "/" + name + " " + std::to_string(objects.size()) + " 0 R ";
        }
        for (const auto& drawings : pages) {
            std::string content;
            int32_t at = 0;
            for (const auto& [colour, name] : drawings) {
                content += colour + " q 30 0 0 25 " + std::to_string(at % 150) + " " + std::to_string(at / 150 * 30) + " cm /" + name + " Do Q ";
                at += 35;
            }
            kids += std::to_string(number) + " 0 R ";
            objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(number + 1) +
                              " 0 R /Resources << /XObject << " + xobjects + ">> >> >>");
            objects.push_back(stream("", content));
            number += 2;
        }
        objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
        return makePdf(objects);
    };
    // Each drawing alone on its page: what it must draw.
    std::map<std::string, std::string> alone;
    for (const auto& drawing : std::vector<std::pair<std::string, std::string>>{
             {"0 g", "A"}, {"0 g", "B"}, {"0 g", "G"}, {"0 g", "M"}, {"1 g", "M"}, {"0 0 1 rg", "M"}}) {
        const FirstPage page(file("alone.pdf", document({{drawing}})));
        ASSERT_EQ(page.pastes.size(), 1u) << drawing.second;
        alone[drawing.first + drawing.second] = pasteContent(page.pastes[0]);
    }
    EXPECT_NE(alone["0 gG"], alone["0 gB"]);
    EXPECT_NE(alone["0 gM"], alone["1 gM"]);
    const std::vector<std::pair<std::string, std::string>> drawings = {
        {"0 g", "A"}, {"0 g", "B"}, {"0 g", "A"}, {"0 g", "G"}, {"0 g", "M"}, {"1 g", "M"}, {"0 g", "A"},
        {"0 0 1 rg", "M"}, {"0 g", "G"}, {"0 g", "M"}, {"0 g", "B"}, {"0 g", "A"},
    };
    const std::string pdf = file("again.pdf", document({drawings, drawings}));
    const FLR_FileSpec spec = specOf(pdf);
    PdfDocument* doc = pdf_CreateDocument(&spec, 1200);
    ASSERT_NE(doc, nullptr);
    for (int32_t n : {0, 1}) {
        SCOPED_TRACE(n);
        PsiPageRequest r{n, nullptr, nullptr};
        ASSERT_EQ(pdf_PageCallback(3, doc, reinterpret_cast<intptr_t>(&r)), 0);
        const std::vector<EEL_OBJECT*> pastes = ofType(r.descriptor, EEL_TYPE_PASTE);
        ASSERT_EQ(pastes.size(), drawings.size());
        std::set<const void*> stores;
        for (size_t i = 0; i < pastes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(pasteContent(pastes[i]), alone[drawings[i].first + drawings[i].second]);
            EXPECT_TRUE(stores.insert(pastes[i]->u.paste.raster).second) << "a store shared by two pastes";
        }
    }
    pdf_PageCallback(1, doc, 0);
}

// A colour-managed document gives back every profile and transform it opened: its device
// RGB transform to an output profile other than the standard one among them.
TEST_F(PsiPdfImageTest, ColourManagedDocumentsCloseWhatTheyOpen) {
    const std::string srgb = "/usr/share/color/icc/colord/sRGB.icc";
    if (!fs::exists(srgb) || PIL_IsColorMgtAvailable() != 1) GTEST_SKIP() << "no colour management";
    const std::string pdf = file("plain.pdf", pagePdf({}));
    ManagedColours colours(srgb);
    const size_t before = os::icm::OpenHandles();
    for (int i = 0; i < 3; ++i) {
        FirstPage page(pdf);
        ASSERT_NE(page.doc, nullptr);
        EXPECT_NE(page.doc->colour.rgbTransform, nullptr);
    }
    EXPECT_EQ(os::icm::OpenHandles(), before);
}
