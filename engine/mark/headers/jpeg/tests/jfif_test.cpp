// JFIF headers of the JPEG peers' files: sizes, densities and quality, our header in front
// of their coded data, comments, and the progressive conversion.
#include "hdr_testutil.h"

#include <cmath>

#include "os/journal.h"

#include "vx/jpeg_tables.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

using namespace hdrtest;

namespace {

class JfifHeaders : public ::testing::Test {
protected:
    std::string d = TempDir("jfif");
    void SetUp() override {
        for (const char* t : {"convert", "pnmtojpeg", "jpegtopnm"})
            if (!Have(t)) GTEST_SKIP() << t << " missing";
        OpenLib();
        Shell("convert -size 200x150 plasma:fractal -seed 3 " + d + "/src.ppm");
    }
};

TEST_F(JfifHeaders, PeerFilesGiveSizeDensityAndQuality) {
    struct Case {
        std::string make;
        int32_t width, length;
        double dpi;
        int q;               // the encoder's quality, 0: not known
        int32_t compression;
    } cases[] = {
        {"convert " + d + "/src.ppm -quality 50 -density 300 -units PixelsPerInch", 200, 150, 300, 50, 35},
        {"convert " + d + "/src.ppm -quality 75 -density 150 -units PixelsPerInch", 200, 150, 150, 75, 35},
        {"convert " + d + "/src.ppm -quality 95 -density 72 -units PixelsPerInch", 200, 150, 72, 95, 35},
        {"pnmtojpeg --density=118x118dpcm --quality=80 " + d + "/src.ppm >", 200, 150, 300, 80, 35},
        {"convert " + d + "/src.ppm -colorspace Gray -quality 60", 200, 150, 200, 60, 35},
        {"convert " + d + "/src.ppm -interlace JPEG", 0, 0, 200, 0, 72},
    };
    for (const Case& c : cases) {
        const std::string jpg = d + "/peer.jpg";
        std::filesystem::remove(jpg);
        Shell(c.make + " " + jpg);
        Read r(jpg, 9216);
        ASSERT_EQ(r.result, 0) << c.make;
        const Header* h = r.h();
        EXPECT_EQ(h->format, 9216 | c.compression) << c.make;
        EXPECT_EQ(h->width, c.width) << c.make;
        EXPECT_EQ(h->length, c.length) << c.make;
        if (c.compression != 35) continue;
        EXPECT_EQ(h->xres, c.dpi) << c.make;
        ASSERT_EQ(h->extraSize, 7932u);
        const auto* t = static_cast<const JPEG_TABLES*>(h->extraData);
        EXPECT_EQ(t->width, 200);
        const vx::mark::hdr::JfifArea a = vx::mark::hdr::GetJfifArea(h);
        const double expected = 256.0 * (c.q < 50 ? 5000.0 / c.q : 200 - 2 * c.q) / 100;
        EXPECT_NEAR(a.quality, expected, 2) << c.make;
        // The strip is the coded data after the scan header, to the end of the file.
        const Bytes all = ReadFile(jpg);
        EXPECT_EQ(uint64_t(h->stripOffsets[0]) + h->stripByteCounts[0], all.size());
        EXPECT_EQ(all.compare(h->stripOffsets[0] - 10 - (t->scanComponents == 3 ? 4 : 0), 2, "\xFF\xDA"), 0) << c.make;
    }
    const std::string sample = "/usr/libexec/installed-tests/SDL2_image/sample.jpg";
    if (std::filesystem::exists(sample)) {
        Read r(sample, 9216);
        ASSERT_EQ(r.result, 0);
        const Bytes size = Shell("identify -format '%w %h %[interlace]' " + sample);
        if ((r.h()->format & 0xFF) == 72) {
            EXPECT_NE(size.find("JPEG"), Bytes::npos) << size;
            EXPECT_EQ(r.h()->width, 0);
        } else {
            EXPECT_EQ(std::to_string(r.h()->width) + " " + std::to_string(r.h()->length) + " None", size);
        }
    }
}

TEST_F(JfifHeaders, OurHeaderInFrontOfThePeersCodedData) {
    // The writer declares one block row per MCU (V = 1), as the encoder makes its data: the
    // peer's data is made so too.
    for (const char* options : {"--quality=75 --sample=2x1", "--quality=50 --grayscale", "--quality=90 --sample=1x1"}) {
        const std::string jpg = d + "/pnm.jpg";
        Shell(std::string("pnmtojpeg ") + options + " " + d + "/src.ppm > " + jpg);
        Read r(jpg, 9216);
        ASSERT_EQ(r.result, 0) << options;
        Header* h = r.h();
        const Bytes coded = Strip(jpg, h);
        const Bytes ours = WriteFileWith(d + "/ours.jpg", [&](OBJ_Object* f) {
            ASSERT_EQ(heljfif_WriteHeader(h, f), 0);
            Put(f, coded);
        });
        int status = -1;
        const Bytes a = Shell("jpegtopnm " + d + "/ours.jpg 2>/dev/null", &status);
        EXPECT_EQ(status, 0) << options;
        const Bytes b = Shell("jpegtopnm " + jpg + " 2>/dev/null");
        EXPECT_EQ(a.size(), b.size()) << options;
        // Tables scaled from the quality factor match the encoder's within one step.
        Read back(d + "/ours.jpg", 9216);
        ASSERT_EQ(back.result, 0);
        const auto* t0 = static_cast<const JPEG_TABLES*>(h->extraData);
        const auto* t1 = static_cast<const JPEG_TABLES*>(back.h()->extraData);
        for (int k = 0; k < 64; ++k) EXPECT_NEAR(t0->quant[0][k], t1->quant[0][k], 1) << options << " " << k;
    }
}

TEST_F(JfifHeaders, GreyPageWithNotesHasOneCommentAndNoChromaTables) {
    OBJ_Object* o = HEL_AllocateHeader();
    Header* h = HEL_Data(o);
    h->width = 64, h->length = 48, h->xres = h->yres = 300;
    SEL_CLOR_Free(h->colours);
    h->colours = SEL_CLOR_Alloc(256);
    SEL_CLOR_SetDefault(h->colours, SEL_CLOR_DEFAULT_GREY);
    h->colours->greyKind = 1;
    h->text = static_cast<char*>(RMM_CallocName(1, 16, VX_HERE));
    strcpy(h->text, "sheet 4 of 9");
    const Bytes b = WriteFileWith(d + "/grey.hdr", [&](OBJ_Object* f) { ASSERT_EQ(heljfif_WriteHeader(h, f), 0); });
    auto count = [&](const char* m) {
        int n = 0;
        for (size_t at = b.find(m, 0, 2); at != Bytes::npos; at = b.find(m, at + 1, 2)) ++n;
        return n;
    };
    EXPECT_EQ(count("\xFF\xFE"), 1);
    EXPECT_EQ(count("\xFF\xDB"), 1);
    EXPECT_EQ(count("\xFF\xC4"), 2);
    EXPECT_NE(b.find("sheet 4 of 9"), Bytes::npos);
    EXPECT_EQ(b.size(), 623u - 69 - 6 - 216 - 4 + 4 + 12);
    // A comment longer than a segment holds is cut to what it holds.
    RMM_Free(h->text);
    h->text = static_cast<char*>(RMM_CallocName(1, 70001, VX_HERE));
    memset(h->text, 'n', 70000);
    const Bytes big = WriteFileWith(d + "/big.hdr", [&](OBJ_Object* f) { ASSERT_EQ(heljfif_WriteHeader(h, f), 0); });
    const size_t com = big.find("\xFF\xFE", 0, 2);
    ASSERT_NE(com, Bytes::npos);
    EXPECT_EQ((uint8_t(big[com + 2]) << 8 | uint8_t(big[com + 3])), 65535);
    // A quality beyond the byte tables clamps to 255 rather than wrapping.
    RMM_Free(h->text);
    h->text = nullptr;
    vx::mark::hdr::JfifArea a{};
    a.quality = 10000;
    vx::mark::hdr::SetJfifArea(h, a);
    const Bytes coarse = WriteFileWith(d + "/coarse.hdr", [&](OBJ_Object* f) { ASSERT_EQ(heljfif_WriteHeader(h, f), 0); });
    const size_t dqt = coarse.find("\xFF\xDB", 0, 2);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(uint8_t(coarse[dqt + 5 + k]), 255) << k;
    OBJ_DestroyObjectTrace(o, VX_HERE);
}

TEST_F(JfifHeaders, RefusedFrames) {
    struct Case {
        const char* why;
        Bytes bytes;
        int32_t result;
    } cases[] = {
        {"empty", "", -2413},
        {"not a JPEG", "GIF89a....", -2404},
        {"12-bit frame", Bytes("\xFF\xD8\xFF\xC1\x00\x0B\x0C\x00\x10\x00\x10\x01\x01\x11\x00", 15), -2404},
        {"four components", Bytes("\xFF\xD8\xFF\xC0\x00\x14\x08\x00\x10\x00\x10\x04\x01\x11\x00\x02\x11\x00\x03\x11\x00\x04\x11\x00", 24), -2404},
        {"table id 5", Bytes("\xFF\xD8\xFF\xDB\x00\x43\x05", 7) + Bytes(64, '\1'), -2404},
        {"too many symbols", Bytes("\xFF\xD8\xFF\xC4\x00\x13\x00", 7) + Bytes(16, '\xFF'), -2404},
        {"cut", Bytes("\xFF\xD8\xFF\xE0\x00\x10JF", 8), -2413},
    };
    for (const Case& c : cases) EXPECT_EQ(Direct(heljfif_ReadHeader, c.bytes, 32000).result, c.result) << c.why;
    // Junk between segments: the walk slides to the next marker it knows.
    Shell("convert " + d + "/src.ppm -quality 80 " + d + "/j.jpg");
    Bytes j = ReadFile(d + "/j.jpg");
    const size_t dqt = j.find("\xFF\xDB", 0, 2);
    j.insert(dqt, "\x00\x12\x34\xFF\x00\x77", 6);
    Direct r(heljfif_ReadHeader, j, 32000);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.h()->width, 200);
}

TEST_F(JfifHeaders, ProgressiveFileConvertsToABitmap) {
    if (!std::filesystem::exists(std::string(VX_ENGINE_DIR) + "/decoder") || !Have("identify"))
        GTEST_SKIP() << "no decoder built";
    const std::string jpg = d + "/prog.jpg";
    Shell("convert " + d + "/src.ppm -interlace JPEG " + jpg);
    FLR_FileSpec src = markkit::SpecOf(jpg), out{};
    ASSERT_EQ(hel_ConvertPJPEGFile(&src, &out), 0);
    const std::string bmp = std::string(out.folder) + "/" + out.name;
    EXPECT_NE(Shell("identify -format '%m %w %h' " + bmp).find("BMP3 200 150"), Bytes::npos);
    // The loader removes the file and its folder after the load.
    std::filesystem::remove(bmp);
    std::filesystem::remove(out.folder);
    EXPECT_FALSE(std::filesystem::exists(out.folder));
    // A file the decoder cannot read: a failure, and nothing left behind.
    WriteFile(d + "/bad.jpg", "not a jpeg");
    FLR_FileSpec bad = markkit::SpecOf(d + "/bad.jpg"), none{};
    const Mode quiet(MSG_MODE_LOG);
    EXPECT_NE(hel_ConvertPJPEGFile(&bad, &none), 0);
    EXPECT_EQ(none.name[0], 0);
}

// A small progressive file whose frame claims 64,250 x 64,250 pixels: the decoder refuses
// it from the header, before anything is allocated for the claim, and the conversion
// reports the failure.
TEST_F(JfifHeaders, ProgressiveClaimPastMemoryIsRefusedFromItsHeader) {
    const std::string decoder = std::string(VX_ENGINE_DIR) + "/decoder";
    if (!std::filesystem::exists(decoder)) GTEST_SKIP() << "no decoder built";
    const std::string jpg = d + "/claim.jpg", bmp = d + "/claim.bmp";
    Shell("convert -size 32x24 plasma:fractal -seed 4 -interlace JPEG -quality 70 " + jpg);
    Bytes b = ReadFile(jpg);
    const size_t sof = b.find("\xFF\xC2", 0, 2);
    ASSERT_NE(sof, Bytes::npos);
    ASSERT_LT(b.size(), 4000u);
    for (size_t i = 5; i < 9; ++i) b[sof + i] = char(0xFA); // height, width: 64,250 each
    WriteFile(jpg, b);
    // The program's peak memory, as the kernel counts it for a child of a small parent.
    const std::string run = "/usr/bin/python3 -c 'import resource, subprocess, sys\n"
                            "r = subprocess.run(sys.argv[1:]).returncode\n"
                            "print(r, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' ";
    const Bytes out = Shell(run + decoder + " " + jpg + " " + bmp);
    int status = -1;
    long peakKb = -1;
    ASSERT_EQ(sscanf(out.c_str(), "%d %ld", &status, &peakKb), 2) << out;
    EXPECT_EQ(status, 7);
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, 100 * 1024);
    EXPECT_FALSE(std::filesystem::exists(bmp));
    // Through the conversion: the decoder's failure shown, nothing named or left behind.
    const Mode shown(MSG_MODE_SHOW | MSG_MODE_LOG);
    os::journal::Clear();
    FLR_FileSpec src = markkit::SpecOf(jpg), none{};
    EXPECT_NE(hel_ConvertPJPEGFile(&src, &none), 0);
    EXPECT_EQ(none.name[0], 0);
    EXPECT_FALSE(os::journal::Of("messagebox").empty());
}

} // namespace

namespace {

// Cut short, progressive files made by both peers: the decoder still writes the bitmap but
// says the data ended early, and the conversion asks whether to keep it, as a cut file of
// the pipeline's formats does; a whole file asks nothing (its two boxes are the
// conversion's status).
TEST_F(JfifHeaders, CutProgressiveFileAsksBeforeItIsKept) {
    const std::string decoder = std::string(VX_ENGINE_DIR) + "/decoder";
    if (!std::filesystem::exists(decoder) || !Have("cjpeg") || !Have("truncate") || !Have("identify"))
        GTEST_SKIP() << "no decoder or peers";
    const std::string whole = d + "/whole_prog.jpg";
    Shell("cjpeg -progressive -quality 80 -outfile " + whole + " " + d + "/src.ppm");
    for (const std::string& make : {"cjpeg -progressive -quality 80 -outfile %o " + d + "/src.ppm",
                                   "convert " + d + "/src.ppm -interlace JPEG -quality 80 %o"}) {
        SCOPED_TRACE(make);
        const std::string jpg = d + "/cut_prog.jpg", bmp = d + "/cut_prog.bmp";
        std::filesystem::remove(jpg), std::filesystem::remove(bmp);
        std::string cmd = make;
        cmd.replace(cmd.find("%o"), 2, jpg);
        Shell(cmd);
        const size_t size = ReadFile(jpg).size();
        ASSERT_GT(size, 1000u);
        Shell("truncate -s " + std::to_string(size / 2) + " " + jpg);
        EXPECT_NE(Shell(decoder + " " + jpg + " " + bmp + "; echo status=$?").find("status=8"), Bytes::npos);
        EXPECT_NE(Shell("identify -format '%m %w %h' " + bmp).find("BMP3 200 150"), Bytes::npos);
        const Mode shown(MSG_MODE_SHOW | MSG_MODE_LOG);
        for (const int answer : {os::dialog::IDNO, os::dialog::IDYES}) {
            SCOPED_TRACE(answer == os::dialog::IDNO ? "declined" : "kept");
            MSG_ChangeMode(MSG_MODE_SHOW | MSG_MODE_LOG);
            os::journal::Clear();
            os::dialog::ClearAnswers();
            os::dialog::QueueAnswer(os::dialog::IDOK); // "converting"
            os::dialog::QueueAnswer(answer);
            FLR_FileSpec src = markkit::SpecOf(jpg), out{};
            const int32_t r = hel_ConvertPJPEGFile(&src, &out);
            EXPECT_EQ(os::journal::Of("messagebox").size(), answer == os::dialog::IDNO ? 2u : 3u);
            if (answer == os::dialog::IDNO) {
                EXPECT_NE(r, 0);
                EXPECT_EQ(out.name[0], 0);
                continue;
            }
            ASSERT_EQ(r, 0);
            const std::string kept = std::string(out.folder) + "/" + out.name;
            EXPECT_NE(Shell("identify -format '%m %w %h' " + kept).find("BMP3 200 150"), Bytes::npos);
            std::filesystem::remove(kept);
            std::filesystem::remove(out.folder);
        }
        os::dialog::ClearAnswers();
    }
    const Mode shown(MSG_MODE_SHOW | MSG_MODE_LOG);
    os::journal::Clear();
    FLR_FileSpec src = markkit::SpecOf(whole), out{};
    ASSERT_EQ(hel_ConvertPJPEGFile(&src, &out), 0);
    EXPECT_EQ(os::journal::Of("messagebox").size(), 2u);
    std::filesystem::remove(std::string(out.folder) + "/" + out.name);
    std::filesystem::remove(out.folder);
}

} // namespace
