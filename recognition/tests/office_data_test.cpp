// Wave audio from python3's wave module and sox, dBase tables (GDAL's shapefile attribute
// table among them), SYLK, DIF and Pocket Word built to their layouts, against libmagic where it knows them.
#include "family.h"

using namespace recogtest;

namespace {

class OfficeDataTest : public FamilyTest {};


// A dBase III table of one character field and the given records.
std::string Dbf(uint8_t month, uint8_t day, uint32_t records, uint16_t recordLength, size_t dataRecords, char terminator = 0x0D) {
    std::string h = std::string(1, '\x03') + char(124) + char(month) + char(day) + Le32(records) + Le16(65) + Le16(recordLength) +
                    std::string(20, '\0');
    std::string field = "NAME" + std::string(7, '\0') + "C" + std::string(4, '\0') + char(recordLength - 1) + std::string(15, '\0');
    std::string out = h + field + terminator;
    for (size_t i = 0; i < dataRecords; ++i) out += " " + std::string(recordLength - 1, char('a' + i % 26));
    return out + "\x1A";
}

TEST_F(OfficeDataTest, WaveFiles) {
    ASSERT_TRUE(HaveTool("sox"));
    WriteFile(Path("w.py"), "import wave,sys\nw=wave.open(sys.argv[1],'wb')\nw.setnchannels(1)\nw.setsampwidth(2)\n"
                            "w.setframerate(8000)\nw.writeframes(bytes(800))\nw.close()\n");
    Make("/usr/bin/python3 %D/w.py %D/a.wav");
    Make("sox -n -r 8000 -c 1 %D/b.wav synth 0.1 sine 440");
    auto& p = ThePlugin();
    ASSERT_TRUE(p.Ok());
    for (const char* f : {"a.wav", "b.wav"}) {
        EXPECT_NE(Magic(Path(f)).find("WAVE audio"), std::string::npos) << Magic(Path(f));
        EXPECT_EQ(Number(Path(f)), 700u) << f;
        p.create();
        EXPECT_EQ(uint32_t(p.File(Path(f)).id), 0x10101u);
        p.destroy();
    }
    // A chunk size equal to the whole length is not a wave file; one well below it is.
    std::string bytes = ReadFile(Path("a.wav"));
    std::string whole = bytes;
    whole.replace(4, 4, Le32(uint32_t(bytes.size())));
    EXPECT_NE(Number(whole, "x.bin"), 700u);
    std::string small = bytes;
    small.replace(4, 4, Le32(50));
    EXPECT_EQ(Number(small, "x.bin"), 700u);
    Prefixes(bytes.substr(0, 200));
}

TEST_F(OfficeDataTest, DbaseTables) {
    std::string good = Dbf(5, 17, 3, 11, 3);
    WriteFile(Path("t.dbf"), good);
    std::string magic = Magic(Path("t.dbf"));
    EXPECT_NE(magic.find("DBF"), std::string::npos) << magic;
    struct Case {
        std::string bytes;
        bool match;
    } cases[] = {
        {good, true},
        {Dbf(2, 29, 3, 11, 3), true},
        {Dbf(2, 30, 3, 11, 3), false},
        {Dbf(4, 0, 3, 11, 3), true},
        {Dbf(13, 1, 3, 11, 3), false},
        // Cut inside its records, or no terminator before them.
        {Dbf(5, 17, 30, 11, 3), false},
        {Dbf(5, 17, 3, 11, 3, ' '), false},
        // A count whose product wraps in 32 bits.
        {Dbf(5, 17, 0x40000001u, 4, 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number(c.bytes, "x.bin") == 355u, c.match) << int(c.bytes[2]) << "/" << int(c.bytes[3]);
        Prefixes(c.bytes);
    }
}

// The attribute table GDAL writes beside a shapefile is a dBase III table.
TEST_F(OfficeDataTest, ShapefileTableFromOgr2ogr) {
    if (!HaveTool("ogr2ogr")) GTEST_SKIP() << "ogr2ogr (gdal-bin) missing";
    std::string features;
    for (int i = 0; i < 12; ++i)
        features += std::string(i ? "," : "") + "{\"type\":\"Feature\",\"properties\":{\"name\":\"site " + std::to_string(i) +
                    "\",\"count\":" + std::to_string(i) + ",\"value\":" + std::to_string(i) + ".5},\"geometry\":{\"type\":\"Point\","
                    "\"coordinates\":[" + std::to_string(i) + "," + std::to_string(2 * i) + "]}}";
    WriteFile(Path("sites.geojson"), "{\"type\":\"FeatureCollection\",\"features\":[" + features + "]}");
    Make("ogr2ogr -f 'ESRI Shapefile' %D/sites.shp %D/sites.geojson");
    std::string dbf = Path("sites.dbf");
    std::string magic = Magic(dbf);
    EXPECT_NE(magic.find("DBF"), std::string::npos) << magic;
    EXPECT_NE(magic.find("12 records"), std::string::npos) << magic;
    EXPECT_EQ(Number(dbf), 355u);
    EXPECT_EQ(Number(ReadFile(dbf), "x.bin"), 355u);
    // Cut to less than its records' bytes it no longer adds up.
    std::string bytes = ReadFile(dbf);
    EXPECT_NE(Number(bytes.substr(0, bytes.size() / 2), "x.bin"), 355u);
    Prefixes(bytes);
}

TEST_F(OfficeDataTest, TextInterchangeAndPocketWord) {
    std::string pwi = std::string("{\\pwi", 5) + std::string("\x15\x00\x00\x01\x01\x06\x00\x00\x00\x00\x00", 11) + std::string(9, 'x');
    struct Case {
        std::string bytes;
        uint32_t number;
        bool match;
    } cases[] = {
        {"ID;PWXL;N;E\r\nC;Y1;X1;K1\r\nE\r\n", 357, true},
        {" ID;PWXL;N;E\r\n", 357, false},
        {"TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,1\r\n\"\"\r\n", 356, true},
        {"TABLE\n0,1\n\"\"\nVECTORS\n0,1\n\"\"\n", 356, true},
        {"TABLE\n0,2\n\"\"\nVECTORS\n0,1\n\"\"\n", 356, false},
        {pwi + std::string(7, '\0') + std::string(400, 'p'), 370, true},
        {pwi + std::string("\x00\xC8\x00\x64\x00\x00\x00", 7) + std::string(400, 'p'), 378, true},
        {pwi + std::string(7, '\0') + std::string(300, 'p'), 370, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number(c.bytes, "x.bin") == c.number, c.match) << c.bytes.substr(0, 12);
        Prefixes(c.bytes);
    }
}

} // namespace
