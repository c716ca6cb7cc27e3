// CALS headers, the AIIM BER header, CCRF, C4, TG4 and VAD: ImageMagick's CALS writer and
// headers built by python struct writers from the field tables.
#include "family.h"

using namespace recogtest;

namespace {

class CalsTest : public FamilyTest {
protected:
    // A CALS header of sixteen 128-byte records and a body; the records are given as text.
    std::string Cals(std::initializer_list<std::pair<int, std::string>> records, int size = 2304) {
        std::string py = "import sys\nrec=[b' '*128 for _ in range(16)]\n";
        // Record i starts at byte 128 * i, is filled up with blanks and cut at 128 bytes; records
        // not named stay blank. The text lands between single quotes in a Python literal, so it
        // must hold no quote and no stray backslash.
        for (const auto& [i, text] : records) py += "rec[" + std::to_string(i) + "]=(b'" + text + "'+b' '*128)[:128]\n";
        // Sixteen records make 2048 bytes, and zeros fill the rest up to size. A smaller size
        // gives a negative count, which Python takes as no bytes, so the 2047-byte case has to cut
        // the result itself.
        py += "d=b''.join(rec)\nd+=b'\\0'*(" + std::to_string(size) + "-len(d))\nsys.stdout.buffer.write(d)\n";
        WriteFile(Path("w.py"), py);
        Make("/usr/bin/python3 %D/w.py > %D/h.cal");
        return ReadFile(Path("h.cal"));
    }
    // expr is Python source that must yield bytes. A doubled backslash in the C++ tables reaches
    // Python as a single one and is decoded there.
    std::string Struct(const std::string& expr) {
        WriteFile(Path("s.py"), "import struct,sys\nsys.stdout.buffer.write(" + expr + ")\n");
        Make("/usr/bin/python3 %D/s.py > %D/s.bin");
        return ReadFile(Path("s.bin"));
    }
};

TEST_F(CalsTest, ImageMagickCalsIsType1WhereLibmagicSeesData) {
    // Missing tools fail this test; they do not skip it.
    ASSERT_TRUE(HaveTool("convert") && HaveTool("file"));
    WritePage(Path("page.pbm"), 300, 200);
    Make("convert %D/page.pbm cals:%D/x.cal");
    EXPECT_EQ(Magic(Path("x.cal")), "data");
    EXPECT_EQ(Number(Path("x.cal")), 51u);
    EXPECT_EQ(EngineId(51), 0x404u);
    auto& p = ThePlugin();
    ASSERT_TRUE(p.Ok());
    p.create();
    EXPECT_EQ(uint32_t(p.File(Path("x.cal")).id), 0x404u);
    p.destroy();
    Prefixes(ReadFile(Path("x.cal")));
}

TEST_F(CalsTest, HeaderVariants) {
    // The place of srcdocid decides which record counts. In record 0, the rtype of record 6
    // chooses between 51 and 52; in record 1, dtype gives 49 from record 4 and 50 from record 3.
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int, std::string>> records;
        uint32_t expected;
    } cases[] = {
        {"type 2", {{0, "srcdocid: x"}, {6, "rtype: 2"}}, 52},
        {"type 1", {{0, "srcdocid: x"}, {6, "rtype: 1"}}, 51},
        {"NONE", {{0, "srcdocid: x"}, {6, "rtype:NONE"}}, 51},
        {"MIL-STD-1840B", {{0, "specversion: 1"}, {1, "srcdocid: x"}, {4, "dtype: 1"}}, 49},
        {"MIL-PRF-28002B", {{0, "specversion: 1"}, {1, "srcdocid: x"}, {3, "dtype: 1"}}, 50},
    };
    for (const Case& c : cases) {
        std::string bytes = Cals(c.records);
        EXPECT_EQ(Number(bytes, "h.cal"), c.expected) << c.what;
        EXPECT_EQ(Number(Path("h.cal")), c.expected) << c.what;
    }
    // Neither takes these; whatever the later families say, it is no CALS number.
    for (auto records : {std::initializer_list<std::pair<int, std::string>>{{0, "srcdocid: x"}, {6, "rtype: 3"}},
                         {{0, "specversion: 1"}, {1, "srcdocid: x"}, {4, "dtype: 2"}, {3, "dtype: 1"}}}) {
        // In the second header, "dtype: 1" in record 3 does not make up for "dtype: 2" in record
        // 4.
        uint32_t n = Number(Cals(records), "h.cal");
        EXPECT_TRUE(n != 49 && n != 50 && n != 51 && n != 52) << n;
    }
    // 2047 bytes are too few.
    std::string shortHeader = Cals({{0, "srcdocid: x"}, {6, "rtype: 2"}}, 2048).substr(0, 2047);
    EXPECT_NE(Number(shortHeader, "h.cal"), 52u);
}

TEST_F(CalsTest, FixedHeaders) {
    // The sizes sit on the limits. AIIM's short length 3 puts the next element at 2 + 3 = 5; in
    // the long form 82 announces two length bytes holding 4, so it is at 4 + 4 = 8. The CCRF text
    // with its 02 takes 51 bytes: 24 zeros make 75, which pass, and 23 make 74, which do not. The
    // VAD blocks are 30 bytes long: a field of 20 passes, 30 and -5 are refused.
    struct Case {
        const char* what;
        const char* expr;
        uint32_t expected;
    } cases[] = {
        {"AIIM indefinite", "b'\\xa0\\x80'+b'\\0'*1022", 47},
        {"AIIM short form", "b'\\xa0\\x03xyz\\xa2\\x20'+b'\\0'*1017", 47},
        {"AIIM long form", "b'\\xa0\\x82\\x00\\x04abcd\\xa7\\x0d'+b'\\0'*1014", 47},
        {"AIIM element past the block", "b'\\xa0\\x84\\xff\\xff\\xff\\xff'+b'\\0'*1018", 0},
        {"AIIM wrong element", "b'\\xa0\\x03xyz\\xa3\\x20'+b'\\0'*1017", 0},
        {"CCRF", "b'&&&&CALCOMP DEVICE CONTROL\\nCCRF()\\n^^^^END OF FILE\\n\\x02'+b'\\0'*24", 35},
        {"CCRF of 74 bytes", "b'&&&&CALCOMP DEVICE CONTROL\\nCCRF()\\n^^^^END OF FILE\\n\\x02'+b'\\0'*23", 0},
        {"EDMICS C4", "struct.pack('<IHH', 128, 100, 200)+b'\\0'*28+b'\\x06'+b'\\0'*4+b'\\x01'+b'\\0'*86+b'\\0'*400", 33},
        // Byte 12 zero with byte 36 four is no C4 header, and this one is TG4's.
        {"TG4", "struct.pack('<IHH', 128, 100, 200)+b'\\0'*28+b'\\x04\\0'+struct.pack('<H', 1)+b'\\0'*88+b'\\0'*400", 32},
        {"VAD", "b'VAD0 B'+struct.pack('>i', 20)+b'\\0'*20", 833},
        {"VAD field equal to the length", "b'VAD0 B'+struct.pack('>i', 30)+b'\\0'*20", 0},
        {"VAD negative field", "b'VAD1 B'+struct.pack('>i', -5)+b'\\0'*20", 0},
    };
    for (const Case& c : cases) {
        std::string bytes = Struct(c.expr);
        uint32_t n = Number(bytes, "x.bin");
        if (c.expected) EXPECT_EQ(n, c.expected) << c.what;
        else EXPECT_TRUE(n != 47 && n != 35 && n != 33 && n != 32 && n != 833) << c.what << " " << n;
        Prefixes(bytes);
    }
}

} // namespace
