// Files opened through another file, with the test vector hub and the build's header
// library: a PDF opens as the document of the raster its conversion gives, named after the
// PDF, and the converted file goes with the document; a progressive JPEG (cjpeg's) opens as
// its decoded bitmap, read whole and standing for the JPEG; a DS2 document has the hub's
// page count and title; a job ticket becomes the documents of its segments.
#include "save_fixture.h"

#include "document/doc/doc_open_internal.h"
#include "vx/com.h"
#include "vx/tfl.h"

namespace {

using namespace savetest;
using vx::doc::typeOf;

// A missing attribute and an empty one both come back as an empty string. strnlen stops at the
// first NUL but never reads past the stored size, so a value reads the same with or without a
// terminator.
std::string UserText(OBJ_Object* o, const char* name) {
    int32_t size = 0;
    auto* p = static_cast<const char*>(ISL_GetUserAttribute(o, name, &size));
    return p && size > 0 ? std::string(p, strnlen(p, size_t(size))) : std::string();
}

// The property arrives as an integer and is cast back to an object. With no source the zeroed
// buffer stays as it is, so the result is an empty string and the comparison with a path fails
// without a crash.
std::string SourceName(OBJ_Object* o) {
    char full[FLR_FULLNAME_SIZE] = {};
    if (auto* s = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_SOURCE))) FLR_GetFullFilename(s, full);
    return full;
}

// Builds the name the tests expect for an object opened without a given name: COM_MakeID on the
// bare file name, not the full path, cut to 80 characters.
std::string Id(const std::string& file) {
    char id[512] = {};
    COM_MakeID(file.c_str(), id);
    id[80] = 0;
    return id;
}

class ConvertedOpenTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        // The link is made only when the decoder was built; the progressive JPEG test skips itself
        // on the same condition.
        if (std::filesystem::exists(VX_ENGINE_DIR "/decoder")) Link(VX_ENGINE_DIR "/decoder", "decoder");
        setenv("VX_HUB_READ_LOG", Out("hub.log").c_str(), 1);
    }
    // Environment variables belong to the process, so a value left set here would reach the next
    // test and change what its hub converts or logs.
    void TearDown() override {
        unsetenv("VX_HUB_CONVERTED");
        unsetenv("VX_HUB_READ_LOG");
        SaveTest::TearDown();
    }
    // The test's own storage reference is dropped as soon as the open returns, whether or not it
    // succeeded. The returned root is the caller's, who either destroys it or puts it in held_,
    // never both.
    OBJ_Object* Open(const std::string& name, const char* given = nullptr) {
        OBJ_Object* s = Storage(name);
        OBJ_Object* root = DOC_CreateDocumentObj(nullptr, given, s, 0);
        destroy(s);
        return root;
    }
    // Puts a header made by TFL_BuildFileId before the body, which the tests write as
    // "count;title", and ends with four bytes. Their length is given explicitly because the first
    // is NUL and would otherwise make the tail an empty string.
    static std::string Ds2(const std::string& body) {
        uint8_t header[TFL_HEADER_SIZE];
        EXPECT_EQ(TFL_BuildFileId(header, 35, 3), 0);
        return std::string(reinterpret_cast<const char*>(header), TFL_HEADER_SIZE) + body + std::string("\0\1\2\3", 4);
    }
};

TEST_F(ConvertedOpenTest, PdfOpensAsTheDocumentOfItsConvertedRaster) {
    WriteBytes(Out("sheet.ps"), "%!PS\nnewpath 72 72 moveto 300 400 lineto stroke\nshowpage\n");
    ASSERT_EQ(rastertest::Run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                               "-sOutputFile=" + Out("Site plan.pdf"), Out("sheet.ps")}),
              0);
    // This must come before VX_HUB_CONVERTED is set: with no file to hand over, the hub's
    // conversion has no result.
    ASSERT_EQ(Open("Site plan.pdf"), nullptr) << "the conversion fails: no document";
    const std::string tif = docopen::MultiPageTiff("converted");
    // From here the hub delivers this three-image TIFF as its conversion. The PDF has a single
    // page, so the three pages counted below can come only from the TIFF.
    setenv("VX_HUB_CONVERTED", tif.c_str(), 1);
    OBJ_Object* doc = Open("Site plan.pdf");
    ASSERT_NE(doc, nullptr);
    const std::string temp = Out("Site plan.pdf.converted.tmp");
    EXPECT_EQ(UserText(doc, "*** Original Filename ***"), Out("Site plan.pdf"));
    EXPECT_EQ(UserText(doc, "*** Temporary File ***"), temp);
    EXPECT_EQ(SourceName(doc), Out("Site plan.pdf")) << "the document stands for the PDF";
    EXPECT_EQ(get(doc, 132), 0x1080000);
    const std::string id = Id("Site plan.pdf");
    EXPECT_EQ(getp<char>(doc, 100), id);
    std::vector<OBJ_Object*> pages = children(doc);
    ASSERT_EQ(pages.size(), 3u);
    // Suffix numbers start at 1 while the vector starts at 0. The layer is expected to carry the
    // same name as its page.
    for (size_t i = 0; i < pages.size(); ++i) {
        std::string name = id + docopen::Suffix(int(i + 1));
        EXPECT_EQ(getp<char>(pages[i], 100), name);
        EXPECT_EQ(getp<char>(OBJ_GetFirstChildTrace(pages[i], VX_HERE), 100), name);
    }
    // The pages read from the converted file.
    OBJ_Object* layer = OBJ_GetFirstChildTrace(pages[1], VX_HERE);
    ASSERT_EQ(ELS_Func(layer, ELS_LOAD_FULL_RASTER, 0, 0), 0);
    // The three images differ in width (410, 520, 333), so 520 proves that the second page reads
    // the second image.
    EXPECT_EQ(HEL_Data(getp<OBJ_Object>(layer, 122))->width, docopen::kPages[1].w);
    EXPECT_TRUE(std::filesystem::exists(temp));
    // The document never went into held_, because its destruction is the step under test. The file
    // was seen to exist just before, so its absence afterwards is due to this call.
    destroy(doc);
    EXPECT_FALSE(std::filesystem::exists(temp)) << "the converted file goes with its document";
}

TEST_F(ConvertedOpenTest, TheConversionsFolderGoesWithItsFile) {
    WriteBytes(Out("a.ps"), "%!PS\nshowpage\n");
    ASSERT_EQ(rastertest::Run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                               "-sOutputFile=" + Out("a.pdf"), Out("a.ps")}),
              0);
    setenv("VX_HUB_CONVERTED_FOLDER", "1", 1);
    const std::string folder = Out("vxgs-probe");
    // A conversion whose output does not open leaves no folder.
    WriteBytes(Out("junk.bin"), "");
    // The hub does deliver a file here, but an empty one, so the failure comes at opening the
    // result and not at the conversion.
    setenv("VX_HUB_CONVERTED", Out("junk.bin").c_str(), 1);
    OBJ_Object* none = Open("a.pdf");
    EXPECT_EQ(none, nullptr);
    // EXPECT_EQ lets the test go on after a failure, so an unexpected document still has to be
    // released.
    if (none) destroy(none);
    EXPECT_FALSE(std::filesystem::exists(folder));
    // Nor does one whose document is closed.
    setenv("VX_HUB_CONVERTED", docopen::MultiPageTiff("converted").c_str(), 1);
    OBJ_Object* doc = Open("a.pdf");
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder + "/a.pdf.converted.tmp"));
    destroy(doc);
    EXPECT_FALSE(std::filesystem::exists(folder));
    // TearDown clears the other two hub variables but not this one.
    unsetenv("VX_HUB_CONVERTED_FOLDER");
}

TEST_F(ConvertedOpenTest, ProgressiveJpegOpensAsItsDecodedBitmap) {
    if (!std::filesystem::exists(VX_ENGINE_DIR "/decoder")) GTEST_SKIP() << "no decoder built";
    ASSERT_EQ(rastertest::Run({"convert", "-size", "120x90", "gradient:white-black", Out("grey.ppm")}), 0);
    ASSERT_EQ(rastertest::Run({"cjpeg", "-progressive", "-outfile", Out("photo.jpg"), Out("grey.ppm")}), 0);
    OBJ_Object* page = Open("photo.jpg");
    ASSERT_NE(page, nullptr);
    // Held while the assertions below may leave the test early; it is taken out again before the
    // explicit destroy so that it is not released twice.
    held_.push_back(page);
    EXPECT_EQ(get(page, 132), 0x2448);
    EXPECT_EQ(getp<char>(page, 100), Id("photo.jpg"));
    EXPECT_EQ(SourceName(page), Out("photo.jpg"));
    EXPECT_EQ(UserText(page, "*** Original Filename ***"), Out("photo.jpg"));
    const std::string temp = UserText(page, "*** Temporary File ***");
    ASSERT_FALSE(temp.empty());
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(layer, nullptr);
    // Field 121 is the layer's raster store. For the multi-page TIFFs it stays null until a load
    // is asked for; here it must be set already.
    EXPECT_NE(get(layer, 121), 0) << "read whole at the open";
    Header* h = HEL_Data(getp<OBJ_Object>(layer, 122));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::to_string(h->width) + "x" + std::to_string(h->length), "120x90");
    EXPECT_TRUE(std::filesystem::exists(temp));
    // The bitmap left the decoder's own folder for the temporary folder; it goes with the page.
    const std::filesystem::path tmp = std::filesystem::path(FLR_GetTempPath()).lexically_normal();
    // A normalised path keeps its trailing slash: "/tmp/" has no filename and its parent_path is
    // "/tmp", while "/tmp" is used as it stands. Either form then matches the parent folder of the
    // bitmap.
    EXPECT_EQ(std::filesystem::path(temp).parent_path().lexically_normal().string(),
              (tmp.has_filename() ? tmp : tmp.parent_path()).string());
    held_.pop_back();
    destroy(page);
    EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(ConvertedOpenTest, Ds2DocumentsTakeTheHubsCountAndTitle) {
    WriteBytes(Out("survey.ds2"), Ds2("3;North survey"));
    OBJ_Object* doc = Open("survey.ds2");
    ASSERT_NE(doc, nullptr);
    held_.push_back(doc);
    EXPECT_EQ(typeOf(doc), OBJ_TYPE_DOCUMENT);
    EXPECT_EQ(get(doc, 132), 0x8060000);
    EXPECT_EQ(get(doc, 146), 3);
    EXPECT_STREQ(getp<char>(doc, 100), "North survey");
    auto* styles = getp<DOC_StyleRecord>(doc, 164);
    ASSERT_NE(styles, nullptr);
    std::vector<OBJ_Object*> pages = children(doc);
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(getp<char>(pages[i], 100), "North surveyPage " + std::to_string(i + 1));
        // Field 146 counts from 0 while the name counts from 1: "North surveyPage 2" holds 1.
        EXPECT_EQ(get(pages[i], 146), VXLPARAM(i));
        DOC_StyleRecord* link = nullptr;
        // The link is the third pointer-sized slot of the block in field 200, at byte 16 with
        // 8-byte pointers. memcpy reads it without assuming that the block is aligned for a
        // pointer.
        memcpy(&link, getp<char>(pages[i], 200) + 2 * sizeof(void*), sizeof link);
        EXPECT_EQ(link, styles) << "each page reaches its document's tables";
    }
    EXPECT_NE(ReadBytes(Out("hub.log")).find("ds2tables 3 1"), std::string::npos);
    // A page's layers are vector layers on their parts of the file, linked to the tables;
    // a part the file does not hold reads from the page's file.
    ASSERT_EQ(DOC_LoadObject(pages[1]), 0);
    std::vector<OBJ_Object*> layers = children(pages[1]);
    ASSERT_EQ(layers.size(), 3u);
    // Offset and length of each layer's part: bytes 7 to 11, then 12 to 15. The pair of zeros is
    // the part the file does not hold.
    const std::pair<int32_t, int32_t> ranges[] = {{7, 5}, {12, 4}, {0, 0}};
    for (size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(get(layers[i], 106), 3);
        EXPECT_EQ(get(layers[i], 132), 0x8060000);
        EXPECT_STREQ(getp<char>(layers[i], 100), "survey.ds2");
        auto* s = getp<OBJ_Object>(layers[i], 135);
        EXPECT_EQ(std::pair(FLR_GetOffset(s), FLR_GetLength(s)), ranges[i]);
        DOC_StyleRecord* link = nullptr;
        memcpy(&link, getp<char>(layers[i], 200) + 2 * sizeof(void*), sizeof link);
        EXPECT_EQ(link, styles);
    }

    // A count of 1 gives a page and not a document. The title after the semicolon is empty, and
    // the name passed to the open is used.
    WriteBytes(Out("one.ds2"), Ds2("1;"));
    OBJ_Object* page = Open("one.ds2", "Given");
    ASSERT_NE(page, nullptr);
    held_.push_back(page);
    EXPECT_EQ(typeOf(page), OBJ_TYPE_PAGE);
    EXPECT_STREQ(getp<char>(page, 100), "Given");
    EXPECT_EQ(get(page, 132), 0x8060000);

    // A header the hub cannot read: error 939, no document.
    WriteBytes(Out("bad.ds2"), "not a tagged file at all");
    OBJ_Object* s = Storage("bad.ds2");
    // Cleared first, so that the 939 read below can come only from this call.
    MSG_SetLastError(0);
    EXPECT_EQ(vx::doc::openThroughAnother(nullptr, nullptr, "bad.ds2", s, 0x8060000, 0), nullptr);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 939);
    destroy(s);
}

TEST_F(ConvertedOpenTest, JobTicketBecomesTheDocumentsOfItsSegments) {
    const std::string tif = docopen::MultiPageTiff("segment");
    std::string first = Out("first.tif"), second = Out("second.tif");
    // tiffcp counts images from 0: the first segment gets the 410-wide image, the second the 520
    // and 333 ones.
    ASSERT_EQ(rastertest::Run({"tiffcp", tif + ",0", first}), 0);
    ASSERT_EQ(rastertest::Run({"tiffcp", tif + ",1,2", second}), 0);
    // Each segment's raw bytes follow their own *ZELJOBDATA line, in the order given, so that
    // order fixes the numbers in the "Segment n.bin" names.
    auto ticket = [&](const std::vector<std::string>& segments) {
        std::string t = "*ZelJobBegin\nBeginTicket\nCopies=1\nEndTicket\n";
        for (const std::string& s : segments) t += "*ZELJOBDATA\n" + ReadBytes(s) + "\n";
        return t + "*ZELJOBEND\n";
    };
    WriteBytes(Out("print.hp2"), ticket({first, second}));
    OBJ_Object* job = Open("print.hp2");
    ASSERT_NE(job, nullptr);
    held_.push_back(job);
    EXPECT_EQ(get(job, 132), 0x28290000);
    EXPECT_EQ(getp<char>(job, 100), Id("print.hp2"));
    EXPECT_EQ(SourceName(job), Out("print.hp2"));
    std::vector<OBJ_Object*> docs = children(job);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(typeOf(docs[0]), OBJ_TYPE_PAGE) << "one image: a page";
    EXPECT_EQ(typeOf(docs[1]), OBJ_TYPE_DOCUMENT) << "two images: a document of two pages";
    EXPECT_EQ(children(docs[1]).size(), 2u);
    for (size_t i = 0; i < docs.size(); ++i)
        EXPECT_EQ(UserText(docs[i], "*** Temporary File ***"), Out("Segment " + std::to_string(i + 1) + ".bin"));
    // The second page of the second segment is the third image of the original TIFF, hence
    // kPages[2] and a width of 333.
    OBJ_Object* layer = OBJ_GetFirstChildTrace(children(docs[1])[1], VX_HERE);
    ASSERT_EQ(ELS_Func(layer, ELS_LOAD_FULL_RASTER, 0, 0), 0);
    EXPECT_EQ(HEL_Data(getp<OBJ_Object>(layer, 122))->width, docopen::kPages[2].w);

    // One segment: its own page is the result, still reading from its segment.
    WriteBytes(Out("single.hp2"), ticket({first}));
    OBJ_Object* one = Open("single.hp2");
    ASSERT_NE(one, nullptr);
    held_.push_back(one);
    EXPECT_EQ(typeOf(one), OBJ_TYPE_PAGE);
    // The page names the ticket as its source although its raster, loaded below, comes from the
    // extracted segment.
    EXPECT_EQ(SourceName(one), Out("single.hp2"));
    OBJ_Object* only = OBJ_GetFirstChildTrace(one, VX_HERE);
    ASSERT_NE(only, nullptr);
    ASSERT_EQ(ELS_Func(only, ELS_LOAD_FULL_RASTER, 0, 0), 0);
    EXPECT_EQ(HEL_Data(getp<OBJ_Object>(only, 122))->width, docopen::kPages[0].w);

    // A segment nothing reads is removed at once; an object to reuse becomes the parent.
    const std::string junk = Out("junk.bin");
    // The length is explicit because the data starts with NUL: 7 binary bytes and the 8 characters
    // of " unknown" make 15.
    WriteBytes(junk, std::string("\0\1\2\3\xFF\xFE\x80 unknown", 15));
    WriteBytes(Out("mixed.hp2"), ticket({first, junk, second}));
    OBJ_Object* s = Storage("mixed.hp2");
    OBJ_Object* placeholder = DOC_CreateUnknown("Placeholder", s, DOC_ON_FILE);
    ASSERT_NE(placeholder, nullptr);
    held_.push_back(placeholder);
    // The placeholder itself is returned, turned into the document, so the single entry in held_
    // covers it and the result must not be held again.
    EXPECT_EQ(DOC_CreateDocumentObj(placeholder, nullptr, s, 0), placeholder);
    destroy(s);
    EXPECT_EQ(typeOf(placeholder), OBJ_TYPE_DOCUMENT);
    EXPECT_EQ(get(placeholder, 132), 0x28290000);
    EXPECT_EQ(children(placeholder).size(), 2u);
    // Numbers follow the position in the ticket, not the count of segments that opened: the junk
    // one was number 2, and the one after it stays number 3.
    EXPECT_FALSE(std::filesystem::exists(Out("Segment 2.bin")));
    EXPECT_TRUE(std::filesystem::exists(Out("Segment 3.bin")));
}

} // namespace
