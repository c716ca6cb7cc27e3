// CAD model files: SolidWorks header streams in compound files made by gsf, Pro/Engineer,
// VDAFS, CADDS, CADRA and DRW headers built to their layouts, with fields chosen to wrap
// the numbers the checks derive (the sanitizer build reports any overflow), and the engine's
// answer for the formats its modelling kernel would read.
#include <cstring>

#include "exchange.h"

using namespace recogtest;

namespace {


// Checks the numbers given to CAD model files, using small builders that lay out each format's
// header and tests that run tables of good and spoiled samples. A good sample must get its exact
// number. A spoiled one must only stay out of its family's range, since another format may still
// claim it. Many good samples also go to Prefixes, and two are passed to Engine to check the
// answer a caller gets. The SolidWorks test needs gsf to build its compound files.
class CadModelsTest : public ExchangeTest {};

// The caller's header has to include its own end line; the release line comes after it, behind
// another comment. The 200 spaces and END give the file a body.
std::string ProE(const std::vector<std::string>& header, const std::string& release) {
    std::string out;
    for (const auto& h : header) out += h + "\n";
    out += "#- some other comment\n#Pro/ENGINEER  TM  " + release + "  (c) 1988-98 by Wisdom Systems\n";
    return out + std::string(200, ' ') + "\nEND\n";
}

TEST_F(CadModelsTest, ProEngineerHeaders) {
    const std::vector<std::string> full = {"#UGC:2 PART 1190 930 1 1 1 15 1880 2000", "#- VERS 0 0", "#- HOST", "#-END_OF_UGC_HEADER"};
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"release 20", ProE(full, "Release 20.0"), 616},
        {"release 15", ProE(full, "Release 15.0"), 611},
        {"release 19", ProE(full, "Release 19.0"), 615},
        {"release 2001", ProE(full, "Release 2001"), 610},
        {"2000i2", ProE(full, "2000i2 (c) 2000"), 648},
        {"2000i", ProE(full, "2000i (c) 2000"), 647},
        {"no release line", "#UGC:2 PART\n#- VERS 0 0\n#- HOST\n#-END_OF_UGC_HEADER\n" + std::string(200, ' ') + "\n", 610},
        // The end line counts as one of the three header lines.
        {"two header lines and the end", ProE({"#UGC:2 PART", "#- HOST", "#-END_OF_UGC_HEADER"}, "Release 18.0"), 614},
    };
    // The same bytes go in under two names, showing that the number comes from the content and not
    // from the .prt extension.
    for (const Case& c : cases) {
        EXPECT_EQ(Number(c.bytes, "x.prt"), c.expected) << c.what;
        EXPECT_EQ(Number(c.bytes, "x.data"), c.expected) << c.what;
        Prefixes(c.bytes);
    }
    // Each header breaks one rule: only two lines counting the end line, no end line at all, or
    // lower-case keywords.
    for (const auto& header : {std::vector<std::string>{"#UGC:2 PART", "#-END_OF_UGC_HEADER"},
                               std::vector<std::string>{"#UGC:2 PART", "#- VERS 0 0", "#- HOST"},
                               std::vector<std::string>{"#ugc:2 PART", "#- vers 0 0", "#- HOST", "#-END_OF_UGC_HEADER"}}) {
        uint32_t n = Number(ProE(header, "Release 20.0"), "x.prt");
        // 610 to 616, 647 and 648 are the numbers the table above expects, so each of them would
        // mean the header was accepted.
        EXPECT_TRUE(n < 610 || (n > 616 && n != 647 && n != 648)) << header[0] << ": " << n;
    }
    // The kernel reads these; it is never among the system's files.
    WriteFile(Path("part.prt"), ProE(full, "Release 20.0"));
    Plugin::Answer a = Engine(Path("part.prt"));
    EXPECT_EQ(a.status, 0);
    // The engine answers with this one id instead of 616, the number the same bytes get from
    // Number.
    EXPECT_EQ(uint32_t(a.id), 0x40000000u);
}

TEST_F(CadModelsTest, SolidWorksHeaderStreams) {
    ASSERT_TRUE(HaveTool("gsf"));
    // 48 bytes in all, as long as the spoiled stream of 0x02 bytes, so only the first eight tell
    // the two apart.
    const std::string good = std::string("\xFF\xFF\x01\x00\x0A\x00\x6D\x6F", 8) + std::string(40, '\x02');
    // With a good stream the file's extension picks the number, in either case of letters:
    // drawings give 654, assemblies 653 and parts 652. The unknown .bin also gives 652. Header and
    // Header2 are both accepted as stream names.
    struct Case {
        const char* stream;
        std::string bytes;
        const char* name;
        uint32_t expected;
    } cases[] = {
        {"Header", good, "part.SLDDRW", 654}, {"Header", good, "part.sldprt", 652}, {"Header", good, "part.drwdot", 654},
        {"Header", good, "part.bin", 652},     {"Header2", good, "part.sldasm", 653}, {"Header2", good, "sheet.DRW", 654},
        {"Header", std::string(48, '\x02'), "part.sldprt", 0},
    };
    int k = 0;
    for (const Case& c : cases) {
        // A folder for each case keeps repeated names such as part.sldprt and Header from
        // overwriting one another.
        std::string folder = Path("s" + std::to_string(k++));
        std::filesystem::create_directories(folder);
        WriteFile(folder + "/" + c.stream, c.bytes);
        WriteFile(folder + "/Contents", std::string(600, 'c'));
        std::string file = folder + "/" + c.name;
        // Running inside the folder lets gsf be given bare file names, so the streams are called
        // Header and Contents with no path in front.
        Make("cd " + folder + " && gsf createole " + c.name + " " + c.stream + " Contents");
        uint32_t n = Number(file);
        if (c.expected) EXPECT_EQ(n, c.expected) << c.stream << " " << c.name;
        else EXPECT_TRUE(n < 652 || n > 654) << c.name << ": " << n;
    }
    // A stream named Header with other bytes is not passed over for Header2.
    std::string folder = Path("both");
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/Header", std::string(48, '\x02'));
    // Good bytes in the second stream must not rescue the file once Header has failed.
    WriteFile(folder + "/Header2", good);
    Make("cd " + folder + " && gsf createole x.sldprt Header Header2");
    uint32_t n = Number(folder + "/x.sldprt");
    EXPECT_TRUE(n < 652 || n > 654) << n;
}

// An 80-column VDAFS record: 72 data columns and an 8-digit sequence number.
std::string VdaLine(std::string data, int sequence) {
    // Pads short text and cuts long text, so the sequence number starts at column 73 either way.
    data.resize(72, ' ');
    char seq[9];
    snprintf(seq, sizeof seq, "%08d", sequence);
    return data + seq;
}

// Builds twelve records numbered from 1. Both options take an index from 0, and -1 turns them off:
// shortLine drops the last digit, leaving 79 columns, and zeroAt writes 0 as the sequence number.
// With its line feed a whole record takes 81 bytes.
std::string Vdafs(const std::string& first, int shortLine = -1, int zeroAt = -1) {
    std::string out;
    for (int i = 0; i < 12; ++i) {
        std::string line = VdaLine(i == 0 ? first : "$$ comment line " + std::to_string(i), i == zeroAt ? 0 : i + 1);
        if (i == shortLine) line.pop_back();
        out += line + "\n";
    }
    return out;
}

// Only the whole part of the version counts, so 2.9 gives 622 like 2.0. A missing colon, version
// 3.0 or a number too large for an integer still leaves a VDAFS file, with the general number 620.
TEST_F(CadModelsTest, VdafsRecords) {
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"version 2.0", Vdafs("VDAFS VERSION  :  2.0"), 622},
        {"version 1.0", Vdafs("VDAFS-VERSION  :  1.0"), 621},
        {"version 2.9 truncates", Vdafs("VDAFS VERSION : 2.9"), 622},
        {"no colon", Vdafs("VDAFS VERSION    2.0"), 620},
        {"version 3.0", Vdafs("VDAFS VERSION : 3.0"), 620},
        {"a huge version", Vdafs("VDAFS VERSION : 99999999999999999999999999.0"), 620},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number(c.bytes, "x.vda"), c.expected) << c.what;
        Prefixes(c.bytes);
    }
    WriteFile(Path("surface.vda"), Vdafs("VDAFS VERSION  :  2.0"));
    Plugin::Answer a = Engine(Path("surface.vda"));
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(uint32_t(a.id), 0x40000000u);
    // The spoiled files have a short fifth record, a zero sequence number in the fourth, an
    // underscore in the keyword, and a cut at 199 bytes, 37 bytes into the third record.
    for (const std::string& bytes : {Vdafs("VDAFS VERSION : 2.0", 4), Vdafs("VDAFS VERSION : 2.0", -1, 3),
                                     Vdafs("VDAFS_VERSION : 2.0"), Vdafs("VDAFS VERSION : 2.0").substr(0, 199)}) {
        uint32_t n = Number(bytes, "x.vda");
        EXPECT_TRUE(n < 620 || n > 622) << n;
    }
}

// Fills 4,096 zero bytes with the few fields the check reads. For p = 7, (7 + 1) x 512 is 4,096,
// so the block would begin just where the data ends.
std::string Cadds3(uint32_t p, uint32_t q, uint16_t mark = 1000) {
    std::string b(4096, '\0');
    // Overwrites as many bytes as it inserts, so the later offsets and the total length stay put.
    auto put = [&](size_t at, const std::string& v) { b.replace(at, v.size(), v); };
    put(10, Be16(1));
    put(12, Be16(2));
    put(32, Be32(p));
    put(36, Be32(q));
    float one = 1.0f;
    uint32_t bits;
    // Copies the float's bits, 0x3F800000, without converting the value. They are stored
    // little-endian, while the other fields are big-endian.
    memcpy(&bits, &one, 4);
    put(44, Le32(bits));
    put(346, Be16(mark));
    return b;
}

// Fields are 32 bits wide to suit Cadds4x; Cadds4 narrows type and span to 16 bits when it writes
// them.
struct CaddsRecord {
    uint32_t type, start, size, span;
};

// The header takes 32 bytes, with the record count in the last two, and each record takes 16. The
// 2,000 zeros after them are the data that starts and sizes can point into.
std::string Cadds4(uint16_t word, uint16_t h, const std::vector<CaddsRecord>& records) {
    std::string b = Be16(word) + Be16(h) + Be16(1) + Be16(0) + Be16(0) + std::string(20, '\0') + Be16(uint16_t(records.size()));
    for (const auto& r : records)
        b += Be16(uint16_t(r.type)) + Be32(r.start) + Be32(r.size) + Be16(uint16_t(r.span)) + std::string(4, '\0');
    return b + std::string(2000, '\0');
}

// Serves two layouts with a 64-byte header and 32-byte records. A first word of 0x80000000 selects
// CADDS5, with the count at offset 44 and word40 at 40; otherwise the count is at 60 and word40 is
// ignored. A negative count means the true number of records, and any other value is written as it
// is, even if it is false.
std::string Cadds4x(uint32_t first, uint32_t h, const std::vector<CaddsRecord>& records, int32_t count = -1,
                    uint32_t word40 = 0) {
    bool five = first == 0x80000000u;
    std::string b = Be32(first) + Be32(h) + Be32(1) + Be32(0) + Be32(0) + std::string(44, '\0');
    uint32_t n = count < 0 ? uint32_t(records.size()) : uint32_t(count);
    b.replace(five ? 44 : 60, 4, Be32(n));
    if (five) b.replace(40, 4, Be32(word40));
    for (const auto& r : records)
        b += Be32(r.type) + Be32(r.start) + std::string(4, '\0') + Be32(r.size) + std::string(4, '\0') + Be32(r.span) +
             std::string(8, '\0');
    return b + std::string(2000, '\0');
}

// The refused cases change one field of a layout or pick values that overflow. A size of
// 0x7FFFFFFF doubles to 0xFFFFFFFE, negative as a signed 32-bit number, and a span of 0x7FFFFFFF
// times 4 needs more than 32 bits.
TEST_F(CadModelsTest, CaddsLayouts) {
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;   // 0: no CADDS number
    } cases[] = {
        {"CADDS3", Cadds3(1, 2), 605},
        {"CADDS3 mark 902", Cadds3(1, 2, 902), 605},
        {"CADDS3 other mark", Cadds3(1, 2, 901), 0},
        {"CADDS3 block past the data", Cadds3(7, 0), 0},
        // (p + 1) x 512 wraps to 2^31, negative as a 32-bit number.
        {"CADDS3 p wraps negative", Cadds3(0x003FFFFF, 0), 0},
        // p + 1 wraps to 0, and q + p + 1 then to 2^31 - 1, whose product is negative.
        {"CADDS3 p + 1 wraps to 0", Cadds3(0xFFFFFFFF, 0x7FFFFFFF), 0},
        {"CADDS3 p and q of the largest", Cadds3(0x7FFFFFFF, 0x7FFFFFFF), 0},
        {"CADDS4", Cadds4(0x4201, 0x0100, {{1, 0, 0, 1}, {3, 5, 56, 0}, {9, 0, 0, 0}}), 606},
        {"CADDS4 word 0x4205", Cadds4(0x4205, 0x0100, {{1, 0, 0, 1}}), 0},
        {"CADDS4 start with bit 22", Cadds4(0x4201, 0x0100, {{1, 1u << 22, 0, 1}}), 0},
        {"CADDS4 type 19", Cadds4(0x4201, 0x0100, {{19, 0, 0, 1}}), 0},
        {"CADDS4 huge span", Cadds4(0x4201, 0x0100, {{1, 0, 0, 0x7FFF}}), 0},
        {"CADDS4X", Cadds4x(0xFFFF0001, 0x0100, {{4, 0, 160, 1}, {2, 0, 0, 0}}), 607},
        {"CADDS4X other first word", Cadds4x(0xFFFE0001, 0x0100, {{4, 0, 160, 1}}), 607},
        {"CADDS4X type 19", Cadds4x(0xFFFF0001, 0x0100, {{19, 0, 0, 1}}), 0},
        {"CADDS4X size that doubles past 32 bits", Cadds4x(0xFFFF0001, 0x0100, {{3, 0, 0x7FFFFFFF, 1}}), 0},
        {"CADDS4X span times 4 past 32 bits", Cadds4x(0xFFFF0001, 0x0100, {{1, 0, 0, 0x7FFFFFFF}}), 0},
        {"CADDS4X count beyond the data", Cadds4x(0xFFFF0001, 0x0100, {{2, 0, 0, 0}}, 0x7FFFFFFF), 0},
        {"CADDS5", Cadds4x(0x80000000, 0x0500, {{1, 0, 0, 1}}, -1, 2), 608},
        {"CADDS5 word 40 above 2", Cadds4x(0x80000000, 0x0500, {{1, 0, 0, 1}}, -1, 3), 0},
        {"CADDS5 with kind 4's header", Cadds4x(0x80000000, 0x0100, {{1, 0, 0, 1}}, -1, 0), 0},
    };
    for (const Case& c : cases) {
        uint32_t n = Number(c.bytes, "x.data");
        if (c.expected) EXPECT_EQ(n, c.expected) << c.what;
        else EXPECT_TRUE(n < 605 || n > 608) << c.what << ": " << n;
        // The file is rewritten for every case, but only the accepted ones are read back through
        // it.
        WriteFile(Path("x._pd"), c.bytes);
        if (c.expected) {
            EXPECT_EQ(Number(Path("x._pd")), c.expected) << c.what;
        }
    }
    Prefixes(Cadds3(1, 2));
    Prefixes(Cadds4x(0xFFFF0001, 0x0100, {{4, 0, 160, 1}}));
}

// Puts the version in the first 8 bytes, a, b and c at 8, 12 and 16, and d at 60, then pads to
// 1,024 bytes. The byte order applies to the four numbers only.
std::string Cadra(const std::string& version, bool little, int32_t a, int32_t b, int32_t c, int32_t d) {
    std::string out = version;
    out.resize(8, '\0');
    auto n = [&](int32_t v) { return little ? Le32(uint32_t(v)) : Be32(uint32_t(v)); };
    out += n(a) + n(b) + n(c) + std::string(40, '\0') + n(d);
    out.resize(1024, '\0');
    return out;
}

// The version text picks the number, from 202 for V1.000 to 274 for V14.00, and either byte order
// is accepted.
TEST_F(CadModelsTest, CadraAndDrwHeaders) {
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"V14.00", Cadra("V14.00", false, 1, 0, 0, 1), 274},
        {"V12.00 little-endian", Cadra("V12.00", true, 1200, 7205, 5, 2), 273},
        {"V1.000", Cadra("V1.000", false, 5, 5, 5, 2), 202},
        {"V8.0001", Cadra("V8.0001", false, 5, 5, 5, 1), 209},
        {"V10.00", Cadra("V10.00", false, 5, 5, 5, 1), 210},
        {"DRW 1", std::string("\x01\xFF\x01\x04\x03", 5) + std::string(20, 'd'), 200},
        {"DRW 2", std::string("\x01\xFF\x02\x04\x03", 5) + std::string(20, 'd'), 201},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number(c.bytes, "x.data"), c.expected) << c.what;
        Prefixes(c.bytes);
    }
    // Several cases sit one step past an accepted value: a of 1,201 against 1,200, d of 3 against
    // 2, and 1,023 bytes against 1,024. INT32_MIN is there because negating it overflows.
    struct Refused {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"V9.000", Cadra("V9.000", false, 1, 0, 0, 1)},
        {"V13.00", Cadra("V13.00", false, 1, 0, 0, 1)},
        {"a of 1,201", Cadra("V14.00", false, 1201, 0, 0, 1)},
        {"a of the lowest", Cadra("V14.00", false, INT32_MIN, 0, 0, 1)},
        {"c negative", Cadra("V14.00", true, 1, 0, -1, 1)},
        {"d of 3", Cadra("V14.00", false, 1, 0, 0, 3)},
        {"1,023 bytes", Cadra("V14.00", false, 1, 0, 0, 1).substr(0, 1023)},
        {"DRW 3", std::string("\x01\xFF\x03\x04\x03", 5) + std::string(20, 'd')},
    };
    for (const Refused& r : refused) {
        uint32_t n = Number(r.bytes, "x.data");
        // Rules out 200 to 211 as well as 273 and 274, so a refused header can't pass by getting a
        // neighbouring version's number.
        EXPECT_TRUE(n < 200 || (n > 211 && n != 273 && n != 274)) << r.what << ": " << n;
    }
}

} // namespace
