// Metafiles and documents: EMF written by LibreOffice, pstoedit and Inkscape, WMF and RTF
// written by LibreOffice, against libmagic's word on them; WMF records, PICT headers, Corel
// Draw forms, RTF openings and VIZ projects placed by hand.
#include <algorithm>

#include "family.h"

using namespace recogtest;
using namespace std::string_literals;

namespace {


class MetafilesTest : public FamilyTest {
protected:
    // One LibreOffice conversion with a profile of its own, so parallel runs do not meet.
    bool Office(const std::string& input, const char* to) {
        if (!HaveTool("soffice")) return false;
        Make("cd %D && timeout 180 soffice --headless -env:UserInstallation=file://%D/profile --convert-to " +
             std::string(to) + " --outdir %D/out '" + input + "' >/dev/null");
        return true;
    }
};

const char kSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="120">)"
                    R"(<rect x="10" y="10" width="120" height="60" fill="red"/>)"
                    R"(<circle cx="120" cy="60" r="40" fill="blue"/><text x="20" y="100">metafile</text></svg>)";

TEST_F(MetafilesTest, PeerMetafilesAndDocuments) {
    WriteFile(Path("pic.svg"), kSvg);
    WriteFile(Path("doc.txt"), "A short document\nof two lines.\n");
    std::vector<std::pair<std::string, uint32_t>> files;
    if (Office(Path("pic.svg"), "emf") && Office(Path("pic.svg"), "wmf") && Office(Path("doc.txt"), "rtf")) {
        files.push_back({Path("out/pic.emf"), 261});
        files.push_back({Path("out/pic.wmf"), 244});
        files.push_back({Path("out/doc.rtf"), 351});
    }
    const char* ps = "/usr/share/doc/pstoedit/examples/colrtest.ps";
    if (HaveTool("pstoedit") && std::filesystem::exists(ps)) {
        Make(std::string("pstoedit -q -f emf ") + ps + " %D/ps.emf 2>/dev/null");
        files.push_back({Path("ps.emf"), 261});
    }
    if (HaveTool("inkscape")) {
        Make("inkscape %D/pic.svg --export-type=emf --export-filename=%D/ink.emf 2>/dev/null");
        files.push_back({Path("ink.emf"), 261});
    }
    if (files.empty()) GTEST_SKIP() << "no soffice, pstoedit or inkscape";
    for (const auto& [path, number] : files) {
        std::string magic = Magic(path);
        const char* word = number == 261 ? "Enhanced Metafile" : number == 244 ? "metafile" : "Rich Text Format";
        EXPECT_NE(magic.find(word), std::string::npos) << path << ": " << magic;
        EXPECT_EQ(Number(path), number) << path;
        std::string bytes = ReadFile(path);
        EXPECT_EQ(Number(bytes.substr(0, 4096), "memory.bin"), number) << path;
        Prefixes(bytes.substr(0, 2500));
        if (number == 351) {
            std::string shifted = "\n" + bytes;
            EXPECT_NE(Number(shifted, "doc.rtf"), 351u);
            EXPECT_EQ(Number("\r\n" + bytes, "doc.rtf"), 351u);
        }
    }
}

// A placeable or plain metafile header of `words` 16-bit words and the records after it.
std::string Wmf(bool placeable, uint16_t version, const std::vector<std::pair<uint16_t, uint32_t>>& records,
                uint16_t words = 9) {
    std::string b;
    if (placeable) b = Le32(0x9AC6CDD7u) + std::string(18, '\0');
    std::string header = Le16(1) + Le16(words) + Le16(version) + std::string(12, '\0');
    header.resize(size_t(words) * 2, '\0');
    b += header;
    for (const auto& [function, size] : records) {
        std::string r = Le32(size) + Le16(function);
        // Records claiming more than 64 bytes carry only 64.
        r.resize(std::max<size_t>(6, std::min<size_t>(size_t(size) * 2, 64)), '\x01');
        b += r;
    }
    return b;
}

TEST_F(MetafilesTest, HeadersByHand) {
    std::string emf = Place(120, {{0, std::string("\x01\0\0\0", 4)}, {40, " EMF"}});
    std::string pict2 = Place(40, {{0, "\x00\x28"s}, {10, "\x00\x11\x02\xFF\x0C\x00\xFF\xFE"s}});
    std::string pict1 = Place(40, {{10, "\x11\x01"}});
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        uint32_t expected;
    } cases[] = {
        {"EMF", emf, "x.emf", 261},
        {"EMF signature in 60 bytes", emf.substr(0, 60), "x.emf", 0},
        {"placeable WMF", Wmf(true, 0x0300, {{0x0201, 5}, {0x020C, 5}, {0x0000, 3}}), "x.wmf", 244},
        {"plain WMF, three records", Wmf(false, 0x0300, {{0x0103, 4}, {0x0104, 5}, {0x061D, 9}, {0x7777, 1}}), "x.wmf", 244},
        {"WMF ending after its header", Wmf(false, 0x0300, {}, 11), "x.wmf", 244},
        {"WMF with a longer header", Wmf(true, 0x0300, {{0x0000, 3}}, 12), "x.wmf", 244},
        {"SetTextAlign of 10 bytes", Wmf(false, 0x0300, {{0x0231, 5}, {0x0000, 3}}), "x.wmf", 0},
        {"version 0x0100", Wmf(false, 0x0100, {{0x0000, 3}}), "x.wmf", 0},
        {"header of 16 bytes", Wmf(false, 0x0300, {{0x0000, 3}}, 8), "x.wmf", 0},
        {"record of 2 bytes", Wmf(false, 0x0300, {{0x0201, 1}}), "x.wmf", 0},
        {"record past the data", Wmf(false, 0x0300, {{0x0201, 5}, {0x0F43, 0x7FFFFFFF}}), "x.wmf", 0},
        {"record cut in its size field", Wmf(false, 0x0300, {{0x0201, 5}}) + "\x03\x00", "x.wmf", 0},
        {"PICT 2 with preamble", std::string(512, '\0') + pict2, "x.pct", 251},
        {"PICT 2 without preamble", pict2, "x.pct", 251},
        {"PICT 2, version -1", Place(40, {{0, "\x00\x28"s}, {10, "\x00\x11\x02\xFF\x0C\x00\xFF\xFF"s}}), "x.pct", 251},
        {"PICT 2, header op 0x0C01", Place(40, {{0, "\x00\x28"s}, {10, "\x00\x11\x02\xFF\x0C\x01\xFF\xFE"s}}), "x.pct", 0},
        {"PICT 1 behind PICT", "PICT" + std::string(508, 'x') + pict1, "x.pct", 251},
        {"PICT 1 short", pict1.substr(0, 11), "x.pct", 0},
        {"Corel Draw 9", Place(40, {{0, "RIFF"}, {8, "CDR9vrsn"}}), "x.cdr", 229},
        {"Corel Draw 4", Place(40, {{0, "RIFF"}, {8, "CDR4vrsn"}}), "x.cdr", 224},
        {"Corel Draw 10", Place(40, {{0, "RIFF"}, {8, "CDRAvrsn"}}), "x.cdr", 230},
        {"Corel Draw B", Place(40, {{0, "RIFF"}, {8, "CDRBvrsn"}}), "x.cdr", 0},
        {"RTF", "{\\rtf1\\ansi plain text here}", "x.rtf", 351},
        {"RTF after CR LF", "\r\n{\\rtf1\\ansi plain text}", "x.rtf", 351},
        {"RTF after one LF", "\n{\\rtf1\\ansi plain text here}", "x.rtf", 0},
        {"RTF after seven line ends", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n{\\rtf1 more}", "x.rtf", 351},
        {"RTF after eight line ends", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n{\\rtf1 more text}", "x.rtf", 0},
        {"VIZ", "house RED YELLOW C:\\viz\\house.ref extra", "x.ref", 501},
        {"VIZ with blanks doubled", "house  GREEN   BLUE D:\\a", "x.ref", 501},
        {"VIZ BLACK", "house RED BLACK C:\\viz\\house.ref", "x.ref", 0},
        {"VIZ without a drive", "house RED YELLOW viz\\house.ref", "x.ref", 0},
    };
    for (const Case& c : cases) {
        uint32_t n = Number(c.bytes, c.name);
        if (c.expected) EXPECT_EQ(n, c.expected) << c.what;
        else EXPECT_TRUE(n != 244 && n != 261 && n != 251 && !(n >= 224 && n <= 230) && n != 351 && n != 501)
            << c.what << " " << n;
        Prefixes(c.bytes);
    }
    // Through a file, where a seek may pass the end: a record past the data is still refused.
    std::string path = Path("cut.wmf");
    WriteFile(path, Wmf(false, 0x0300, {{0x0201, 5}, {0x0F43, 400}}).substr(0, 100));
    EXPECT_NE(Number(path), 244u);
}

} // namespace
