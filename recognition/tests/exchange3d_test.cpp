// 3D and vector exchange files: STL and VRML written by occt-draw and python3, SVG written
// by potrace and inkscape, against libmagic's word; MI, Auto-trol and the binary STL rules
// on headers built by hand.
#include "exchange.h"

using namespace recogtest;

namespace {


// A binary STL: an 80-byte header, a facet count and `body` bytes of facets.
std::string BinaryStl(int32_t count, size_t body, const std::string& header = "binary written for the tests") {
    // The header is padded or cut to exactly 80 bytes, so the count lies at offset 80 and the
    // facets start at 84. With `count` 1000 and `body` 50000 the file has 50,084 bytes, which is
    // 50 for each facet. A count of -1 is stored as four 0xFF bytes.
    std::string h = header;
    h.resize(80, '\0');
    return h + Le32(uint32_t(count)) + std::string(body, '\0');
}

// Identifies the bytes with no name at all, so the answer rests on the data alone. Number(bytes,
// name) differs: it also runs the extension pass on the name.
uint32_t ByBuffer(const std::string& bytes) {
    recog::RecognitionResult r;
    recog::IdentifyBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), r);
    return r.format;
}

class Exchange3dTest : public ExchangeTest {};

// The python3 file is checked on every machine. The kernel's four files join the list when Draw
// finds occt-draw, so a missing interpreter shortens the test instead of failing it.
TEST_F(Exchange3dTest, StlAndVrmlOfThePeers) {
    std::vector<std::pair<std::string, uint32_t>> files;
    WriteFile(Path("stl.py"),
              "import sys\nf=open(sys.argv[1],'w')\nf.write('solid cube\\n')\n"
              "for i in range(12):\n"
              "    f.write('  facet normal 0 0 1\\n    outer loop\\n')\n"
              "    for v in ((0,0,i),(1,0,i),(0,1,i)): f.write('      vertex %g %g %g\\n' % v)\n"
              "    f.write('    endloop\\n  endfacet\\n')\n"
              "f.write('endsolid cube\\n')\n");
    Make("/usr/bin/python3 %D/stl.py %D/py.stl");
    files.push_back({Path("py.stl"), 600});
    // The last argument picks the variant: `writestl` gives binary by default and text with 0,
    // `writevrml` gives VRML 2 by default and VRML 1 with 1. The expected numbers below follow
    // that order.
    if (Draw("box b 10 20 30\nincmesh b 0.5\nwritestl b " + Path("occ.stl") + "\nwritestl b " + Path("occ-text.stl") +
             " 0\npload VISUALIZATION\nwritevrml b " + Path("occ2.wrl") + "\nwritevrml b " + Path("occ1.wrl") + " 1")) {
        files.push_back({Path("occ.stl"), 601});
        files.push_back({Path("occ-text.stl"), 600});
        files.push_back({Path("occ2.wrl"), 214});
        files.push_back({Path("occ1.wrl"), 213});
    }
    for (const auto& [path, number] : files) {
        EXPECT_EQ(Number(path), number) << path << " (libmagic: " << Magic(path) << ")";
        std::string bytes = ReadFile(path);
        // The same bytes under a name whose extension points to neither STL nor VRML, so the data
        // pass has to find the number by itself.
        EXPECT_EQ(Number(bytes, "model.data"), number) << path << " by its data";
        Prefixes(bytes);
    }
}

TEST_F(Exchange3dTest, StlRules) {
    // The first two lines take 11 + 20 = 31 bytes. The "capitals" case cuts them off with
    // substr(31) and puts its own upper-case lines there, which leaves a text of mixed case.
    const std::string text = "solid part\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex 0 1 0\n"
                             "  endloop\n endfacet\n";
    // A facet takes 50 bytes: 1,000 facets fill a body of 50,000, and 100 spare bytes are still
    // accepted, while 900 facets leave 5,000 over and are refused. The largest count times 50
    // would wrap to -50 in 32 bits, so it guards the size arithmetic. With count 0 the file must
    // end at byte 84: even 50 bytes more are refused.
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;   // 0: no STL number
    } cases[] = {
        {"text ending with endsolid and a name", text + "endsolid part\n", 600},
        {"capitals", "SOLID X\nFacet Normal 0 0 1\n" + text.substr(31) + " ENDSOLID X\n", 600},
        {"text ending with end solid", text + "end solid\n", 0},
        {"1,000 facets", BinaryStl(1000, 50000), 601},
        {"100 bytes more", BinaryStl(1000, 50100), 601},
        {"900 facets", BinaryStl(900, 50000), 0},
        {"the largest count", BinaryStl(0x7FFFFFFF, 50000), 0},
        {"a negative count", BinaryStl(-1, 50000), 0},
        {"a header byte 0x01", BinaryStl(1000, 50000, "bad \x01 header"), 0},
        {"a header byte 0x90", BinaryStl(1000, 50000, "odd \x90 header"), 601},
        {"a header of 'solid' without facets", BinaryStl(1000, 50000, "solid made by a writer\nno facets"), 601},
        // No facets fit only the header alone.
        {"all zeros, 84 bytes", std::string(84, '\0'), 601},
        {"count 0 with a body", BinaryStl(0, 50), 0},
    };
    for (const Case& c : cases) {
        uint32_t n = Number(c.bytes, "x.data");
        // An expected 0 means "not STL" and not "unknown": another module may claim the bytes, so
        // both STL numbers are excluded instead of comparing with one value.
        if (c.expected) EXPECT_EQ(n, c.expected) << c.what;
        else EXPECT_TRUE(n != 600 && n != 601) << c.what << ": " << n;
        WriteFile(Path("x.stl"), c.bytes);
        if (c.expected) {
            EXPECT_EQ(Number(Path("x.stl")), c.expected) << c.what;
        }
    }
    Prefixes(text + "endsolid part\n");
}

TEST_F(Exchange3dTest, SvgOfThePeers) {
    // Input for inkscape alone, which writes it out again in its own style. potrace traces a
    // bitmap page instead, so the two files have different origins.
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="120">)"
                            R"(<rect x="10" y="10" width="120" height="60" fill="red"/></svg>)";
    WriteFile(Path("in.svg"), svg);
    std::vector<std::string> files;
    if (HaveTool("potrace")) {
        WritePage(Path("page.pbm"), 200, 120);
        Make("potrace -b svg -o %D/potrace.svg %D/page.pbm");
        files.push_back(Path("potrace.svg"));
    }
    if (HaveTool("inkscape")) {
        Make("inkscape %D/in.svg --export-type=svg --export-filename=%D/ink.svg 2>/dev/null");
        files.push_back(Path("ink.svg"));
    }
    if (files.empty()) GTEST_SKIP() << "no potrace or inkscape";
    for (const auto& f : files) {
        EXPECT_EQ(Number(f), 212u) << f << " (libmagic: " << Magic(f) << ")";
        std::string bytes = ReadFile(f);
        // 4,096 bytes is what the core hands over when it determines a format from memory (see
        // fmt_e2e_test.cpp), so the root element must be found within them. A shorter file is
        // passed whole.
        EXPECT_EQ(ByBuffer(bytes.substr(0, 4096)), 212u) << f;
        Prefixes(bytes.substr(0, 3000));
    }
}

TEST_F(Exchange3dTest, SvgAndVrmlRules) {
    // Starts with a blank because it is appended straight after "<svg" or "<SVG", where it ends
    // the element name.
    const std::string body = R"( width="10" height="10"><rect width="5" height="5"/></svg>)";
    // The comment in the first case holds a '>', so a reader that ends a comment at the first '>'
    // would lose its place before the root. The second puts tab, CR and LF between the keyword and
    // the name.
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"declaration, comment, root", "<?xml version=\"1.0\"?>\n<!-- drawn > by hand -->\n<svg" + body, 212},
        {"document type", "<?xml version=\"1.0\"?>\n<!DOCTYPE \t\r\n svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\">\n<svg" + body, 212},
        {"VRML 2", "#VRML V2.0 utf8\nShape {}\n", 214},
        {"VRML 1", "#VRML V1.0 ascii\nSeparator {}\n", 213},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ByBuffer(c.bytes), c.expected) << c.what;
        Prefixes(c.bytes);
    }
    // Near misses: an upper-case root, an unlisted VRML version, and a root name cut off after
    // four bytes. The explicit std::string gives all elements of the list one type, which the loop
    // needs to deduce it.
    for (const std::string& bytes : {"<?xml version=\"1.0\"?>\n<SVG" + body, std::string("#VRML V3.0 utf8\nShape {}\n"),
                                     std::string("<svg")}) {
        uint32_t n = ByBuffer(bytes);
        EXPECT_TRUE(n != 212 && n != 213 && n != 214) << bytes << ": " << n;
    }
    // A page with a drawing inside: the drawing's module comes first by data, the page's by name.
    const std::string page = "<!DOCTYPE html>\n<html>\n<body>\n<p>A figure:</p>\n<svg" + body + "\n</body>\n</html>\n";
    EXPECT_EQ(ByBuffer(page), 212u);
    EXPECT_EQ(Number(page, "page.html"), 313u);
}

TEST_F(Exchange3dTest, ModelInterfaceAndAutotrol) {
    std::string compressed = std::string("\x1F\x9D\x90", 3) + std::string(120, '\x33');
    // "#~" and a digit mark MI text, and they win over the compress mark in front of them: 216,
    // not 217. A zero byte before the mark hides it. Strings with a zero byte inside get an
    // explicit length, since a plain literal would end there.
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;   // 0: neither family's number
    } cases[] = {
        {"MI text", "model interface text\n#~1 header\n" + std::string(100, 'm'), 216},
        {"MI text #~2", std::string(60, ' ') + "#~2" + std::string(60, ' '), 216},
        {"MI text after the compress mark", std::string("\x1F\x9D", 2) + "#~1" + std::string(100, 'm'), 216},
        {"MI compressed", compressed, 217},
        {"MI mark after a zero byte", std::string(10, 'a') + std::string(1, '\0') + "#~1" + std::string(100, 'm'), 0},
        {"Auto-trol", std::string("\x12\x34\x56\x78\x00", 5) + std::string(40, 'a'), 215},
        {"Auto-trol S500", "S500 drawing" + std::string(40, ' '), 215},
        {"Auto-trol S501", "S501 drawing" + std::string(40, ' '), 0},
        {"Auto-trol DC W0", "W0 drawing" + std::string(40, ' '), 500},
        {"Auto-trol DC R0", "R0 drawing" + std::string(40, ' '), 500},
    };
    for (const Case& c : cases) {
        uint32_t n = Number(c.bytes, "x.data");
        if (c.expected) EXPECT_EQ(n, c.expected) << c.what;
        else EXPECT_TRUE(n != 215 && n != 216 && n != 217 && n != 500) << c.what << ": " << n;
        Prefixes(c.bytes);
    }
}

TEST_F(Exchange3dTest, ExecutableCode) {
    // 0xFF 0xFF lands at offset 12, the maximum allocation field of the DOS header. The 29-byte
    // cut still holds that field, so its refusal comes from the length.
    std::string dos = "MZ" + std::string(10, '\x01') + "\xFF\xFF" + std::string(50, '\x02');
    // The machine word 0x014C, two sections and 16 zero bytes make the 20-byte COFF header. The
    // first section name follows at offset 20, and ".drectve" fills its eight bytes exactly.
    std::string coff = std::string("\x4C\x01\x02\x00", 4) + std::string(16, '\0') + ".drectve" + std::string(40, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;   // 0: not this module
    } cases[] = {
        {"program", dos, 900},
        {"DOS program with another allocation", "MZ" + std::string(10, '\x01') + "\xFF\x00" + std::string(50, '\x02'), 0},
        {"29 bytes", dos.substr(0, 29), 0},
        {"i386 object with directives", coff, 901},
        {"i386 object with .text first", std::string("\x4C\x01\x02\x00", 4) + std::string(16, '\0') + ".text\0\0\0" + std::string(40, '\0'), 0},
        {"x86-64 object", std::string("\x64\x86\x02\x00", 4) + std::string(16, '\0') + ".drectve" + std::string(40, '\0'), 0},
    };
    for (const Case& c : cases) {
        uint32_t n = Number(c.bytes, "x.data");
        if (c.expected) EXPECT_EQ(n, c.expected) << c.what;
        else EXPECT_TRUE(n != 900 && n != 901) << c.what << ": " << n;
    }
    // A program is recognised and then refused: the engine opens no programs.
    EXPECT_EQ(EngineId(900), 0x10101u);
    WriteFile(Path("prog.exe"), dos);
    Plugin::Answer a = Engine(Path("prog.exe"));
    // The refusal travels in the id, not in the status: the call succeeds and answers 0x10101, the
    // same id that fmt_e2e_test.cpp expects for a file of no known format.
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(uint32_t(a.id), 0x10101u);
    for (const char* elf : {"/usr/bin/ls", "/usr/bin/env"}) {
        if (!std::filesystem::exists(elf)) continue;
        uint32_t n = Number(elf);
        EXPECT_TRUE(n != 900 && n != 901) << elf << ": " << n;
    }
}

} // namespace
