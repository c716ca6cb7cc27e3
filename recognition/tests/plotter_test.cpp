// Plotter files placed by hand: Gerber blocks with and without parameter blocks and the
// limits of the walk, CalComp vector headers by their decoded items, bare and inside a
// device control envelope, as the probe reports them.
#include "family.h"

using namespace recogtest;
using namespace std::string_literals;

namespace {

// Builds plotter files in memory as byte strings and checks the numbers recognition gives them.
// The Gerber rows go through Number under two names. The CalComp rows call
// recog::IdentifyNamedBuffer directly, because they also need the wrapper field of the result.
// Table rows are handed to Prefixes as well, after their own check. An expected 0 means only "not
// this plotter format", so another number may still come back.
class PlotterTest : public FamilyTest {};

// Five blocks, 57 bytes in all, each closed by a star. Rows put their special block in front of
// it, so that block and not a missing drawing decides the answer.
const char kSquare[] = "X0Y0D02*\nX1000Y0D01*\nX1000Y1000D01*\nX0Y1000D01*\nX0Y0D01*\n";

TEST_F(PlotterTest, Gerber) {
    // One pass adds 23 bytes: 13 passes give 299, so a 14th runs and the text ends at 322 bytes.
    // It holds neither a star nor a dollar sign.
    std::string coords;
    while (coords.size() < 300) coords += "X100Y-100D01\nI+20J0D03\n";
    // 27 bytes of text and 260 letters make 287 bytes with no end mark. One of the rows puts a
    // single star in front, and that alone turns the answer from 0 to 218.
    std::string comment = "G04 a comment that runs on " + std::string(260, 'c');
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"RS-274D", "G04 Test plot*\n" + std::string(kSquare) + "M02*\n", 218},
        {"RS-274D, G4 and $ ends", "G4 plot$D10$" + std::string("X5Y5D03$X6Y6D03$M00$"), 218},
        {"RS-274X", "%FSLAX24Y24*%\n%MOIN*%\nG04 Test plot*\n" + std::string(kSquare) + "M02*\n", 219},
        {"aperture definition and macro", "%FSLAX24Y24*MOIN*%\n%ADD10C,0.010*%\n%AMOC8*5,1,8,0,0,1.08*%\nD10*\n" + std::string(kSquare), 219},
        {"parameters of 80 bytes", "%IPPOS*LPD*SFA1.0B1.0*OFA0B0*IN" + std::string(70, 'N') + "*%\n" + std::string(kSquare), 219},
        {"FS of 19 bytes", "%FS" + std::string(18, '2') + "*%\n" + std::string(kSquare), 219},
        {"FS of 25 bytes", "%FS" + std::string(25, '2') + "*%\n" + std::string(kSquare), 0},
        {"AS with a late star", "%ASAXBY0*%\n" + std::string(kSquare), 0},
        {"unknown parameter", "%ZZ12*%\n" + std::string(kSquare), 0},
        {"coordinates without an end mark", coords, 0},
        {"blanks only", std::string(300, ' ') + "\n", 0},
        {"comment to the end of the window", comment, 0},
        {"comment to the end after a mark", "*" + comment, 218},
        {"lower case", "g04 plot*\n" + std::string(kSquare), 0},
        {"a letter past Y", "G04 plot*\nZ10*\n" + std::string(kSquare), 0},
        {"a code without digits", "G04 plot*\nD*\n" + std::string(kSquare), 0},
        {"a number of six digits", "G04 plot*\nD123456*\n" + std::string(kSquare), 0},
        {"a block cut by the window", "G04 x*\n%FSLAX24Y24*%\n%ADD10C," + std::string(250, '1'), 219},
        {"short", "G04 x*\nD01*", 0},
    };
    for (const Case& c : cases) {
        uint32_t n = Number(c.bytes, "x.bin");
        // Both Gerber numbers are ruled out for a rejected row, so a file taken for the other
        // variant fails too.
        if (c.expected) EXPECT_EQ(n, c.expected) << c.what;
        else EXPECT_TRUE(n != 218 && n != 219) << c.what << " " << n;
        // The extension must not change the outcome: an accepted row keeps its number under .gbr,
        // and a rejected one answers just as it did under .bin.
        EXPECT_EQ(Number(c.bytes, "x.gbr"), c.expected ? c.expected : Number(c.bytes, "x.bin")) << c.what;
        Prefixes(c.bytes);
    }
}

// A CalComp header: the start sequence, the items and the terminator, then records.
std::string Ccvf(const std::string& items, const std::string& records = "\x02\x20\x20" "ABCDEF\x03\n"s) {
    // The records are appended twice. The default record opens with the same three bytes as the
    // header, and its literal is split before ABCDEF because a hex escape would otherwise swallow
    // those letters as digits.
    return "\x02\x20\x20"s + items + "\x03"s + "\n" + records + records;
}

TEST_F(PlotterTest, CalCompHeaders) {
    // Hi from 0x27 0x7E, a plotter mode 0x28 0x20, a size item 0x21 and three bytes.
    const std::string flags0_1_12 = "\x27\x7E\x28\x20\x21\x30\x30\x30"s;
    // Where the items give only two flags the records decide: the item 0x23 gets 250 with the
    // default records, but 0 when they start with 16 16 20 or hold a byte 0x01.
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"flags 0, 1, 4 and 12", Ccvf(flags0_1_12), 250},
        {"flags 0, 1, 4 and 12 behind blanks", "   " + Ccvf(flags0_1_12), 250},
        {"six flags", Ccvf("\x23\x24\x21\x29\x21\x28\x23\x20\x21\x30\x30\x30"s), 250},
        {"two flags, records hold", Ccvf("\x23"s), 250},
        {"two flags, a record with another prefix", Ccvf("\x23"s, "\x16\x16\x20" "ABC\x03\n"s), 0},
        {"two flags, a record below the low byte", Ccvf("\x23"s, "\x02\x20\x20" "AB\x01" "C\x03\n"s), 0},
        {"one flag", Ccvf(""), 0},
        {"no terminator", "\x02\x20\x20"s + flags0_1_12 + std::string(40, 'A'), 0},
        {"nothing after the terminator", "\x02\x20\x20"s + flags0_1_12 + "\x03"s, 0},
        {"a counted list that holds", Ccvf(flags0_1_12 + "\x28\x24\x22\x40\x41\x42\x43"s), 250},
        {"a counted list that fails", Ccvf(flags0_1_12 + "\x28\x24\x22\x40\x7F\x42\x43"s), 0},
        // A negative count would walk backwards: the walk ends without a terminator.
        {"a negative count", Ccvf(flags0_1_12 + "\x28\x24\x10"s), 0},
        {"another start", "\x16\x16\x20"s + flags0_1_12 + "\x03\n\x16\x16\x20" "AB\x03"s, 250},
        {"no start sequence", "\x05\x05\x05"s + flags0_1_12 + "\x03\nAB"s, 0},
        {"start at the end", "\x02\x20\x20\x21"s, 0},
    };
    for (const Case& c : cases) {
        recog::RecognitionResult r;
        recog::IdentifyNamedBuffer(reinterpret_cast<const uint8_t*>(c.bytes.data()), int32_t(c.bytes.size()), "x.907", r);
        if (c.expected) {
            EXPECT_EQ(r.format, c.expected) << c.what;
            // Bare data has no envelope around it, so the wrapper field must stay 0.
            EXPECT_EQ(r.wrapper, 0u) << c.what;
        } else {
            EXPECT_NE(r.format, 250u) << c.what;
        }
        Prefixes(c.bytes);
    }
}

TEST_F(PlotterTest, CalCompEnvelope) {
    std::string data = Ccvf("\x27\x7E\x28\x20\x21\x30\x30\x30"s);
    // This head is 34 bytes long, so in the row with 1500 filler bytes and a line feed the end
    // mark starts at offset 1535.
    std::string head = "&&&&CALCOMP 907 JOB\r\nPLOTTER=ONE\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool found;
    } cases[] = {
        {"end of file line", head + "^^^^END OF FILE here\r\n  \n" + data, true},
        {"four B3 bytes", head + "\xB3\xB3\xB3\xB3\n" + data, true},
        {"end mark in the second block", head + std::string(1500, 'x') + "\n^^^^END OF FILE\n" + data, true},
        {"no end mark", head + std::string(1500, 'x'), false},
        {"end mark in the last byte only", head + "\xB3\xB3\xB3", false},
    };
    for (const Case& c : cases) {
        recog::RecognitionResult r;
        recog::IdentifyNamedBuffer(reinterpret_cast<const uint8_t*>(c.bytes.data()), int32_t(c.bytes.size()), "x.907", r);
        if (c.found) {
            EXPECT_EQ(r.format, 250u) << c.what;
            // The envelope is reported beside the format and does not replace it: 250 is still the
            // plot inside, 267 what surrounds it.
            EXPECT_EQ(r.wrapper, 267u) << c.what;
        } else {
            EXPECT_NE(r.format, 250u) << c.what;
        }
        Prefixes(c.bytes);
    }
    // The probe reports the envelope as the wrapper's recognition number.
    std::string probe = std::string(VX_ENGINE_DIR) + "/recog-probe";
    // The skip leaves the test here, after the table above has already been checked in full.
    if (!std::filesystem::exists(probe)) GTEST_SKIP() << "recog-probe not built";
    WriteFile(Path("plot.907"), cases[0].bytes);
    WriteFile(Path("bare.907"), data);
    std::string out = Shell(probe + " " + Path("plot.907") + " " + Path("bare.907"));
    // The probe prints 550 for 250 and 567 for 267, both 300 higher than the numbers checked
    // above, while a missing wrapper stays 0.
    EXPECT_NE(out.find("plot.907: number=550 wrapper=567"), std::string::npos) << out;
    EXPECT_NE(out.find("bare.907: number=550 wrapper=0"), std::string::npos) << out;
}

} // namespace
