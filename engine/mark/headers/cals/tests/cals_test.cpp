// The CALS text headers against ImageMagick's CALS files, their fields written back, the
// S6 form, and the prompts of odd values.
#include "hdr_testutil.h"

using namespace hdrtest;

namespace {

// The pixel bytes of a P4 file.
Bytes PbmBits(const Bytes& pbm, int* w = nullptr, int* h = nullptr) {
    // The lambda steps over blanks and # comment lines, then collects characters up to the next
    // blank. It leaves that blank unread, which matters for the step onto the pixels below.
    size_t at = 0;
    int fields[3] = {};
    int got = 0;
    auto token = [&] {
        while (at < pbm.size() && (isspace(uint8_t(pbm[at])) || pbm[at] == '#')) {
            if (pbm[at] == '#') while (at < pbm.size() && pbm[at] != '\n') ++at;
            else ++at;
        }
        std::string t;
        while (at < pbm.size() && !isspace(uint8_t(pbm[at]))) t += pbm[at++];
        return t;
    };
    if (token() != "P4") return {};
    while (got < 2) fields[got++] = atoi(token().c_str());
    // Exactly one blank separates the height from the pixels in a P4 file. Skipping more could eat
    // pixel bytes that happen to have the value of a blank.
    ++at;
    if (w) *w = fields[0];
    if (h) *h = fields[1];
    // If the file ends right after the height, the step above leaves the position one past the
    // size, and substr would throw. The min turns that case into an empty result.
    return pbm.substr(std::min(at, pbm.size()));
}

// A start past the end of the file throws out of substr, while a record cut off by the end comes
// back short.
Bytes Record(const Bytes& file, size_t at, size_t n) { return file.substr(at, n); }

// Overwrites one 128-byte record in place. The text is padded with blanks, or cut if longer, so a
// whole record is replaced and the later ones keep their offsets: record 7 starts at 7 x 128 =
// 896, record 9 at 1152.
void SetRecord(Bytes& file, size_t at, const std::string& text) {
    Bytes r = text;
    r.resize(128, ' ');
    file.replace(at, 128, r);
}

// Fixture whose sample page is made once for the suite and then only read by the tests, which
// patch copies in memory. It relies on TempDir giving the same directory for the same name, since
// the static set-up and the member each ask for it.
class CalsHeaders : public ::testing::Test {
protected:
    std::string d = TempDir("cals");
    static void SetUpTestSuite() {
        if (!Have("convert")) return;
        const std::string dir = TempDir("cals");
        // A page with something on it: a bar and a disc.
        Shell("convert -size 300x200 xc:white -fill black -draw 'rectangle 30,40 250,90' -draw 'circle 150,150 170,170' "
              "-monochrome " + dir + "/page.pbm && convert " + dir + "/page.pbm cals:" + dir + "/im.cal");
    }
    void SetUp() override {
        // The skip ends SetUp and keeps the test body from running, so no test looks for an im.cal
        // that the suite set-up did not make.
        if (!Have("convert")) GTEST_SKIP() << "ImageMagick missing";
        OpenLib();
    }
};

// Goes both ways for each tool: its file is read here, then our header plus its untouched coded
// strip is decoded by the tool. Comparing pixels with page.pbm shows that the header alone
// describes the page correctly.
TEST_F(CalsHeaders, PeerFilesReadAndOursReadInThePeers) {
    struct Peer {
        const char* tool;
        std::string make, read;
    } peers[] = {
        {"convert", "cp " + d + "/im.cal " + d + "/peer.cal", "convert cals:" + d + "/ours.cal " + d + "/ours.pbm"},
        {"gm", "gm convert " + d + "/page.pbm CALS:" + d + "/peer.cal", "gm convert CALS:" + d + "/ours.cal " + d + "/ours.pbm"},
    };
    for (const Peer& p : peers) {
        if (!Have(p.tool)) continue;
        Shell(p.make);
        Read r(d + "/peer.cal", 1024);
        ASSERT_EQ(r.result, 0) << p.tool;
        const Header* h = r.h();
        EXPECT_EQ(h->format, 1024 | 4);
        EXPECT_EQ(h->width, 300);
        EXPECT_EQ(h->length, 200);
        EXPECT_EQ(h->stripCount, 1u);
        EXPECT_EQ(h->stripOffsets[0], 2048u);
        EXPECT_EQ(h->xres, 200);
        // Our header with the peer's coded page reads in the peer as the page it was made from.
        const Bytes strip = Strip(d + "/peer.cal", h);
        ASSERT_FALSE(strip.empty()) << p.tool;
        OBJ_Object* out = Converted(h, 1024);
        ASSERT_NE(out, nullptr);
        // A failed ASSERT inside the lambda returns from the lambda only; the test itself goes on.
        WriteFileWith(d + "/ours.cal", [&](OBJ_Object* f) {
            ASSERT_EQ(HEL_WriteHeader(HEL_Data(out), f), 0);
            Put(f, strip);
        });
        OBJ_DestroyObjectTrace(out, VX_HERE);
        // The output of the previous tool has the same name. Without the removal, a tool that
        // failed to decode would be compared against that older, good picture.
        std::filesystem::remove(d + "/ours.pbm");
        Shell(p.read);
        EXPECT_EQ(PbmBits(ReadFile(d + "/ours.pbm")), PbmBits(ReadFile(d + "/page.pbm"))) << p.tool;
        Read back(d + "/ours.cal", 1024);
        ASSERT_EQ(back.result, 0);
        EXPECT_EQ(markkit::FieldsOf(back.h()), markkit::FieldsOf(h)) << p.tool;
    }
}

// Patches single records of a good file and checks what the reader makes of them. Out-of-range
// densities still read: 5000 comes back as 4000 and 0005 as 200. A second angle of 090 sets the
// mirror flag, and the unsupported 045 reads as no rotation.
TEST_F(CalsHeaders, ValuesReadAndWrittenBack) {
    Bytes file = ReadFile(d + "/im.cal");
    ASSERT_GE(file.size(), 2048u);
    struct Case {
        const char* rorient;
        const char* rdensty;
        int32_t family;
        int32_t rotation, mirror;
        double dpi;
    } cases[] = {
        {"rorient: 000,090", "rdensty: 0300", 1024, 0, 1, 300},
        {"rorient: 090,270", "rdensty: 5000", 1024, 90, 0, 4000},
        {"rorient: 180,270", "rdensty: 0005", 1024, 180, 0, 200},
        {"rorient: 045,270", "rdensty: 0400", 1024, 0, 0, 400},
    };
    for (const Case& c : cases) {
        Bytes f = file;
        SetRecord(f, 896, c.rorient);
        SetRecord(f, 1152, c.rdensty);
        WriteFile(d + "/v.cal", f);
        Read r(d + "/v.cal", c.family);
        ASSERT_EQ(r.result, 0) << c.rorient;
        EXPECT_EQ(r.h()->rotation, c.rotation) << c.rorient;
        EXPECT_EQ(r.h()->mirror, c.mirror) << c.rorient;
        EXPECT_EQ(r.h()->xres, c.dpi) << c.rdensty;
        EXPECT_EQ(r.h()->yres, c.dpi) << c.rdensty;
        const Bytes again = WriteFileWith(d + "/w.cal", [&](OBJ_Object* o) { ASSERT_EQ(HEL_WriteHeader(r.h(), o), 0); });
        // No strip is put after the header here, so the size is that of the text block alone: 16
        // records of 128 bytes.
        ASSERT_EQ(again.size(), 2048u);
        if (c.mirror) EXPECT_EQ(Record(again, 896, 16), "rorient: 000,090");
        EXPECT_EQ(Record(again, 1024, 22), "rpelcnt: 000300,000200");
    }
    // MIL-STD-1840B keeps densities to 1200.
    Bytes b(reinterpret_cast<const char*>(vx::mark::hdr::kCalsBDefault.bytes), 2048);
    // In this family the records sit two places earlier than in 1024: density at 896 instead of
    // 1152, pel counts at 768 instead of 1024. The same 5000 that read as 4000 above is held to
    // 1200 here.
    SetRecord(b, 896, "rdensty: 5000");
    SetRecord(b, 768, "rpelcnt: 000300,000200");
    WriteFile(d + "/b.cal", b + file.substr(2048));
    Read rb(d + "/b.cal", 8960);
    ASSERT_EQ(rb.result, 0);
    EXPECT_EQ(rb.h()->xres, 1200);
    EXPECT_EQ(rb.h()->format, 8960 | 4);
}

// Follows two free texts through a read, a conversion to each of three families, a write and a
// second read. The notes travel in the text field without their "notes: " label, the source id in
// formatArea with its label.
TEST_F(CalsHeaders, NotesAndSourceIdSurviveASave) {
    Bytes f = ReadFile(d + "/im.cal");
    SetRecord(f, 0, "srcdocid: DRAWING-4711");
    SetRecord(f, 1280, "notes: revision B, sheet 2");
    WriteFile(d + "/n.cal", f);
    Read r(d + "/n.cal", 1024);
    ASSERT_EQ(r.result, 0);
    ASSERT_NE(r.h()->text, nullptr);
    EXPECT_EQ(std::string(r.h()->text).substr(0, 19), "revision B, sheet 2");
    for (int32_t family : {1024, 8960, 16128}) {
        OBJ_Object* out = Converted(r.h(), family);
        ASSERT_NE(out, nullptr);
        const Bytes w = WriteFileWith(d + "/n2.cal", [&](OBJ_Object* o) {
            ASSERT_EQ(HEL_WriteHeader(HEL_Data(out), o), 0);
            // The strip comes from the source file through the source's header, so the converted
            // file has page data behind its header when it is read back.
            Put(o, Strip(d + "/n.cal", r.h()));
        });
        OBJ_DestroyObjectTrace(out, VX_HERE);
        Read back(d + "/n2.cal", family);
        ASSERT_EQ(back.result, 0) << family;
        ASSERT_NE(back.h()->text, nullptr) << family;
        // Only the first 19 characters are compared, the length of the note itself, so padding
        // after it does not matter.
        EXPECT_EQ(std::string(back.h()->text).substr(0, 19), "revision B, sheet 2") << family;
        EXPECT_EQ(Bytes(reinterpret_cast<const char*>(back.h()->formatArea), 22), "srcdocid: DRAWING-4711") << family;
        EXPECT_EQ(back.h()->width, 300) << family;
    }
    // The conversions left the source's own colour map alone: it still copies.
    ASSERT_NE(r.h()->colours, nullptr);
    EXPECT_EQ(r.h()->colours->coloursUsed, 2);
    OBJ_Object* same = Converted(r.h(), 1024);
    ASSERT_NE(same, nullptr);
    OBJ_DestroyObjectTrace(same, VX_HERE);
    // A saved record that is not a srcdocid leaves the default header's in place.
    OBJ_Object* out = Converted(r.h(), 8960);
    ASSERT_NE(out, nullptr);
    // Copies 14 characters without a terminator, enough to destroy the label by which the record
    // is recognised.
    memcpy(HEL_Data(out)->formatArea, "something else", 14);
    const Bytes w = WriteFileWith(d + "/n3.cal", [&](OBJ_Object* o) { ASSERT_EQ(HEL_WriteHeader(HEL_Data(out), o), 0); });
    OBJ_DestroyObjectTrace(out, VX_HERE);
    // The source id is the second record in family 8960, at 128, where family 1024 has it at 0.
    EXPECT_EQ(Record(w, 128, 15), "srcdocid: NONE ");
}

TEST_F(CalsHeaders, OddOrientationAsksAndCancelRefuses) {
    Bytes f = ReadFile(d + "/im.cal");
    SetRecord(f, 896, "rorient: 0,270");
    WriteFile(d + "/o.cal", f);
    {
        Mode m(MSG_MODE_SHOW);
        os::dialog::QueueAnswer(os::dialog::IDCANCEL);
        Read r(d + "/o.cal", 1024);
        EXPECT_EQ(r.result, -2404);   // the core reports the reader's -2406 as a failed read
        // The read above used up the one queued answer, so this call meets the same question with
        // an empty queue.
        Direct direct(helcals1_ReadHeader, f, 2048);
        EXPECT_EQ(direct.result, 0);  // nothing queued: the default button goes on
    }
    {
        Mode m(MSG_MODE_SHOW);
        os::dialog::QueueAnswer(os::dialog::IDCANCEL);
        // Calling the reader directly shows its own code for a cancel, which the core's -2404
        // hides in the block above.
        Direct direct(helcals1_ReadHeader, f, 2048);
        EXPECT_EQ(direct.result, -2406);
    }
    // 000,270 reads; a pel count of one digit after the blank reads too.
    SetRecord(f, 896, "rorient: 000,270");
    SetRecord(f, 1024, "rpelcnt: 1,2200");
    Direct ok(helcals1_ReadHeader, f, 2048);
    ASSERT_EQ(ok.result, 0);
    EXPECT_EQ(ok.h()->width, 1);
    EXPECT_EQ(ok.h()->length, 2200);
}

TEST_F(CalsHeaders, WrongRasterTypeRefusesWithoutSilencingTheProcess) {
    Bytes f = ReadFile(d + "/im.cal");
    SetRecord(f, 768, "rtype: 2");
    Mode m(MSG_MODE_SHOW | MSG_MODE_LOG);
    Direct direct(helcals1_ReadHeader, f, 2048);
    EXPECT_EQ(direct.result, -2404);
    EXPECT_EQ(MSG_GetCurMode(), MSG_MODE_SHOW | MSG_MODE_LOG);
    // Short files and unreadable sizes.
    EXPECT_EQ(Direct(helcals1_ReadHeader, f.substr(0, 1000), 2048).result, -2404);
    // A fresh copy is needed: f still carries the wrong raster type and would be refused with
    // -2404 before its pel counts mattered.
    Bytes g = ReadFile(d + "/im.cal");
    SetRecord(g, 1024, "rpelcnt: none");
    EXPECT_EQ(Direct(helcals1_ReadHeader, g, 2048).result, -2406);
    // Sizes the six-digit fields cannot hold are refused, not cut.
    Read r(d + "/im.cal", 1024);
    ASSERT_EQ(r.result, 0);
    // 1000000 is the first value with seven digits; 999999 is the largest that fits.
    r.h()->width = 1000000;
    WriteFileWith(d + "/big.cal", [&](OBJ_Object* o) { EXPECT_NE(HEL_WriteHeader(r.h(), o), 0); });
}

TEST_F(CalsHeaders, S6StartsWithItsLeadInAndReadsBack) {
    Read r(d + "/im.cal", 1024);
    ASSERT_EQ(r.result, 0);
    // The sample page has 200, so a 300 after reading back can only have come through the S6 file.
    r.h()->xres = r.h()->yres = 300;
    OBJ_Object* out = Converted(r.h(), 7168);
    ASSERT_NE(out, nullptr);
    const Bytes w = WriteFileWith(d + "/s6.s6", [&](OBJ_Object* o) {
        ASSERT_EQ(HEL_WriteHeader(HEL_Data(out), o), 0);
        ASSERT_EQ(FLR_S6Close(o), int32_t(11));
    });
    OBJ_DestroyObjectTrace(out, VX_HERE);
    ASSERT_GE(w.size(), 10u);
    EXPECT_EQ(w.substr(0, 10), Bytes("\x7C\x3E\x24\x24\x27\x53\x3F\x0D\x0A\x3F"));
    Read back(d + "/s6.s6", 7168);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(back.h()->format, 7168 | 30);
    EXPECT_EQ(back.h()->width, 300);
    EXPECT_EQ(back.h()->length, 200);
    // 3000 bytes more than fill the 2048-byte block, so the refusal is not for a short file.
    EXPECT_EQ(back.h()->xres, 300);
    // No lead-in in the first block.
    EXPECT_EQ(Direct(hels6_ReadHeader, Bytes(3000, 'x'), 2048).result, -2404);
}

// ReadNumber returns the characters it used, leading blanks and sign included: "  12," gives 4. It
// stops at the first character that does not belong, so "12-3" gives 2 and 12. With no number it
// returns -1, and the value is then not checked.
TEST(CalsNumbers, NumbersAndPairs) {
    OpenLib();
    struct Case {
        const char* text;
        int32_t result, value;
    } numbers[] = {
        {"0200    ", 4, 200}, {"  12,", 4, 12}, {"-90,", 3, -90}, {"+7 ", 2, 7}, {"ONE", 3, 1},
        {"x12", -1, 0},     {"", -1, 0},      {"12-3", 2, 12}, {"5a", 1, 5},
    };
    for (const Case& c : numbers) {
        int32_t v = 0;
        EXPECT_EQ(helcals_ReadNumber(c.text, &v), c.result) << c.text;
        if (c.result >= 0) EXPECT_EQ(v, c.value) << c.text;
    }
    int32_t a = 0, b = 0;
    // The result is 6 although the pair ends after seven characters, so it is not the offset just
    // past the pair.
    EXPECT_EQ(helcals_ReadPair("000,270  ", &a, &b), 6);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 270);
    // A single digit is refused at the very start of the text but accepted after a blank, as the
    // next call shows.
    EXPECT_EQ(helcals_ReadPair("0,270", &a, &b), -1);
    EXPECT_EQ(helcals_ReadPair(" 1,2200", &a, &b), 6);
    const int32_t mode = MSG_GetCurMode();
    MSG_ChangeMode(MSG_MODE_LOG);
    struct Snap {
        // The result is 0 for a density already in the list and -1 for one that had to change.
        // 219, 349, 499 and 899 each lie one below the midpoint of their neighbours and go to the
        // lower one: 349 lies between 300 and 400 and becomes 300.
        int32_t in, result, out;
    } snaps[] = {{200, 0, 200}, {240, 0, 240}, {250, -1, 240}, {219, -1, 200}, {349, -1, 300},
                 {499, -1, 400}, {899, -1, 600}, {5000, -1, 1200}, {1200, 0, 1200}};
    for (const Snap& s : snaps) {
        int32_t out = 0;
        EXPECT_EQ(helcals_SnapDensity(s.in, &out), s.result) << s.in;
        EXPECT_EQ(out, s.out) << s.in;
    }
    MSG_ChangeMode(MSG_MODE_QUIET);
    int32_t out = 0;
    // In quiet mode the same 250 that gave -1 above reports 0, so callers cannot rely on the
    // result to learn of a change.
    EXPECT_EQ(helcals_SnapDensity(250, &out), 0);
    // The mode outlives this test, so it is put back. The checks since the change are EXPECTs,
    // which do not return early and skip this line.
    MSG_ChangeMode(mode);
}

} // namespace
