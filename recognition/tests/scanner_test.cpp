// Fax, scanner and imaging-system rasters from headers written by python struct writers.
#include "family.h"

using namespace recogtest;

namespace {

class ScannerTest : public FamilyTest {
protected:
    std::string Struct(const std::string& expr) {
        WriteFile(Path("s.py"), "import struct,sys\nsys.stdout.buffer.write(" + expr + ")\n");
        Make("/usr/bin/python3 %D/s.py > %D/s.bin");
        return ReadFile(Path("s.bin"));
    }
};

TEST_F(ScannerTest, Headers) {
    const std::string winfax = "struct.pack('<HBHH', 0x230B, 0, 7, 9)+bytes(94)+struct.pack('<H', %d)+bytes(25)";
    auto pages = [&](int n) {
        std::string e = winfax;
        e.replace(e.find("%d"), 2, std::to_string(n));
        return e;
    };
    // Image Systems: header X, Y; a trailer 296 bytes before the end points at the block.
    const std::string ig4 =
        "struct.pack('>hh', 100, 200)+bytes(292)+b'II\\x01\\x00'+struct.pack('<HH', 100, 200)+bytes(288)+struct.pack('<i', %d)+bytes(292)";
    auto ig4At = [&](int t) {
        std::string e = ig4;
        e.replace(e.find("%d"), 2, std::to_string(t));
        return e;
    };
    // Formtek: HM_ record whose offset 60 names the AR_ record, which names the RI_ record.
    auto formtek = [](int compression) {
        return "(b'xHM_'+bytes(5)+b'FD_'+bytes(48)+struct.pack('>i', 300)+bytes(236)).ljust(300, b'\\0')"
               "+(b'xAR_'+struct.pack('>i', 500)).ljust(200, b'\\0')+(b'xRI_'+struct.pack('>i', " +
               std::to_string(compression) + ")).ljust(100, b'\\0')";
    };
    // RLC: 2 lines of runs within the width 100.
    const std::string rlc = "struct.pack('>HH', 1, 100)+struct.pack('>H4H', 2, 0, 10, 20, 30)+struct.pack('>H2H', 1, 5, 99)";
    struct Case {
        const char* what;
        std::string expr;
        uint32_t expected;
        uint32_t never = 0;   // for a miss: the number it must not get
    } cases[] = {
        {"WinFax one page", pages(1), 48},
        {"WinFax two pages", pages(2), 502},
        {"Brooktrout", "b'\\xbb\\0\\0\\x01'+bytes(124)", 19},
        {"ACCESS", "b'HEADER\\0\\0'+bytes(248)", 20},
        {"Image Systems", ig4At(296), 106},
        {"Image Systems pointer past the trailer", ig4At(700), 0, 106},
        {"Image Systems negative pointer", ig4At(-4), 0, 106},
        {"SKANTEK", "struct.pack('>HHHHH', 0xFFFF, 0, 0, 0xFFFE, 0xFFFD)+bytes(38)+struct.pack('>I', 132)+bytes(548)+struct.pack('>I', 476)+bytes(136)", 105},
        {"FileNET tiled", "b'\\x03\\0\\0\\0'+struct.pack('>i', 80)", 58},
        {"FileNET tiled negative", "b'\\x03\\0\\0\\0'+struct.pack('>i', -1)", 58},
        {"FileNET banded", "b'\\x02\\0'+struct.pack('>HHH', 2, 5, 64)", 153},
        {"FileNET banded short", "b'\\x02\\0'+struct.pack('>HHH', 2, 5, 63)", 0, 153},
        {"FileNET banded 1025", "b'\\x02\\0'+struct.pack('>HHH', 1025, 5, 65600 % 65536)", 0, 153},
        {"Formtek group 4", formtek(4), 157},
        {"Formtek run length", formtek(1), 156},
        {"Formtek other", formtek(7), 57},
        {"HIRF", "b'CADC/KR RST'+bytes(2509)", 56},
        {"Vidar original", "bytes(32)+b'\\xaa'*96", 102},
        {"Vidar extended by its fill alone", "bytes(32)+b'\\xaa'*4+b'\\x01'+b'\\xaa'*91", 103},
        {"Vidar extended", "bytes(36)+b'\\x01'+bytes(5)+b'\\xaa'*86", 103},
        {"Vidar extended raw", "bytes(42)+b'\\xaa'*86", 104},
        {"Vidar 1 RLE", "bytes(36)+b'\\x01'+bytes(55)+b'\\xaa'*36", 100},
        {"RLC", rlc, 53},
        {"RLC end past the width", "struct.pack('>HH', 1, 100)+struct.pack('>H2H', 1, 5, 101)", 0, 53},
        {"RLC starts out of order", "struct.pack('>HH', 1, 100)+struct.pack('>H4H', 2, 10, 20, 15, 30)", 0, 53},
        {"RLCX", "b'Sane'+bytes(520)", 41},
        {"RLCX of 523 bytes", "b'Sane'+bytes(519)", 0, 41},
        {"Photomatrix", "struct.pack('<H', (6+3)*14)+bytes(26)+struct.pack('<H', 6)+bytes(6)+struct.pack('<HHHH', 2, 3, 0, 2)", 40},
        {"Intergraph raw", "struct.pack('<HHH', 0x0908, 0, 1)", 42},
        {"Intergraph RLE", "struct.pack('<HHH', 0x0908, 0, 9)", 43},
        {"Intergraph G4 tiled", "struct.pack('<HHH', 0x0908, 0, 65)", 46},
        {"Intergraph RGB", "struct.pack('<HHH', 0x0908, 0, 27)", 160},
        {"Intergraph type 10", "struct.pack('<HHH', 0x0908, 0, 10)", 0, 42},
        {"Auto-trol", "b'ARF0'+struct.pack('>I', 112)+bytes(4088)", 34},
    };
    for (const Case& c : cases) {
        std::string bytes = Struct(c.expr);
        uint32_t n = Number(bytes, "x.bin");
        if (c.expected) {
            EXPECT_EQ(n, c.expected) << c.what;
        } else {
            EXPECT_NE(n, c.never) << c.what;
        }
        Prefixes(bytes);
    }
}

} // namespace
