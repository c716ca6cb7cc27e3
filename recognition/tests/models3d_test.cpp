// 3D model files: Inventor class ids written into gsf's compound files and read back by
// python3's olefile, memo3D archives from python3's zipfile, XGL text compressed by python3's
// zlib, and JT and CATIA headers built to their layouts.
#include "family.h"

using namespace recogtest;

namespace {

class Models3dTest : public FamilyTest {
protected:
    static uint32_t FileNumber(const std::string& path) {
        recog::RecognitionResult r;
        EXPECT_EQ(recog::IdentifyFile(path, r), 0);
        return r.format;
    }
};


TEST_F(Models3dTest, InventorClassIds) {
    ASSERT_TRUE(HaveTool("gsf"));
    const std::pair<const char*, uint32_t> ids[] = {
        {"E60F81E1-49B3-11D0-93C3-7E0706000000", 657}, {"4D29B490-49B2-11D0-93C3-7E0706000000", 658},
        {"BBF9FDF1-52DC-11D0-8C04-0800090BE8EC", 272}, {"28EC8354-9024-440F-A8A2-0E0E55D635B0", 659},
        {"62FBB030-24C7-11D3-B78D-0060B0F159EF", 660}, {"76283A80-50DD-11D3-A7E3-00C04F79D7BC", 662},
        {"81B95C5D-8E31-4F65-9790-CCF6ECABD141", 661}, {"81B95C5D-8E31-4F65-9790-CCF6ECABD142", 0},
    };
    WriteFile(Path("RSeStorage"), std::string(100, 's'));
    Make("cd %D && gsf createole base.ole RSeStorage");
    // The class id goes into the root entry in the stored layout; olefile reads it back.
    WriteFile(Path("setid.py"), "import sys,struct,uuid\nb=bytearray(open(sys.argv[1],'rb').read())\n"
                                "d=(struct.unpack_from('<I',b,48)[0]+1)*512\nb[d+80:d+96]=uuid.UUID(sys.argv[3]).bytes_le\n"
                                "open(sys.argv[2],'wb').write(b)\n");
    int k = 0;
    for (const auto& [id, number] : ids) {
        std::string f = Path("i" + std::to_string(k++) + ".bin");
        Make("/usr/bin/python3 %D/setid.py %D/base.ole " + f + " " + id);
        std::string read = Shell("/usr/bin/python3 -c \"import olefile,sys\nprint(olefile.OleFileIO(sys.argv[1]).root.clsid)\" " + f);
        EXPECT_EQ(read, std::string(id) + "\n");
        EXPECT_EQ(FileNumber(f), number) << id;
        // Only the storage test sees a class id: the same bytes in memory are not a document.
        EXPECT_NE(Number(ReadFile(f).substr(0, 4096), "x.bin"), number == 0 ? 1u : number);
    }
}

TEST_F(Models3dTest, Memo3dArchives) {
    std::string scenario = "<DocumentSMG Version=\"1.0\">" + std::string(100, ' ') + "</DocumentSMG>";
    WriteFile(Path("m.py"), "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                            "if sys.argv[3]=='1': z.writestr('image.bmp',b'BM'+bytes(60))\n"
                            "z.writestr('scenario.xml',open(sys.argv[2],'rb').read())\nz.close()\n");
    WriteFile(Path("long.xml"), scenario);
    WriteFile(Path("short.xml"), scenario.substr(0, 99));
    Make("/usr/bin/python3 %D/m.py %D/a.smg %D/long.xml 1 && /usr/bin/python3 %D/m.py %D/b.smg %D/long.xml 0 && "
         "/usr/bin/python3 %D/m.py %D/c.smg %D/short.xml 1");
    recog::RecognitionResult r;
    ASSERT_EQ(recog::IdentifyFile(Path("a.smg"), r), 0);
    EXPECT_EQ(r.format, 656u);
    EXPECT_EQ(r.wrapper, 750u);
    EXPECT_EQ(FileNumber(Path("b.smg")), 750u);
    EXPECT_EQ(FileNumber(Path("c.smg")), 750u);
}

TEST_F(Models3dTest, XglPlainAndCompressed) {
    std::string text = "<WORLD>\n<BACKGROUND><BACKCOLOR>1,1,1</BACKCOLOR></BACKGROUND>\n<LIGHTING><AMBIENT>0,0,0</AMBIENT></LIGHTING>\n"
                       "<MESH><P>0,0,0</P></MESH>\n" + std::string(200, ' ') + "</WORLD>\n";
    std::string few = "<WORLD>\n<MESH><P>0,0,0</P></MESH>\n<AMBX>1</AMBX>" + std::string(200, ' ') + "</WORLD>\n";
    WriteFile(Path("w.xgl"), text);
    WriteFile(Path("few.xgl"), few);
    WriteFile(Path("notxgl"), std::string(300, 'q'));
    Make("for f in w few notxgl; do /usr/bin/python3 -c \"import zlib,sys\nsys.stdout.buffer.write(zlib.compress(open(sys.argv[1],'rb').read()))\" "
         "%D/$f* > %D/$f.zgl; done");
    EXPECT_EQ(Number(text, "x.bin"), 650u);
    EXPECT_NE(Number(few, "x.bin"), 650u);
    std::string z = ReadFile(Path("w.zgl"));
    z += std::string(z.size() < 100 ? 100 - z.size() : 0, '\0');
    EXPECT_EQ(Number(z, "x.bin"), 651u);
    std::string zf = ReadFile(Path("few.zgl")) + std::string(100, '\0');
    EXPECT_NE(Number(zf, "x.bin"), 651u);
    std::string zn = ReadFile(Path("notxgl.zgl")) + std::string(100, '\0');
    EXPECT_NE(Number(zn, "x.bin"), 651u);
    Prefixes(z);
}

TEST_F(Models3dTest, JtAndCatia) {
    auto jt = [](const std::string& version, uint8_t order, uint32_t offset) {
        std::string b = "Version " + version;
        b += std::string(80 - b.size(), ' ');
        b += char(order);
        std::string a = order ? Be32(3) : std::string("\x03\x00\x00\x00", 4);
        std::string o = order ? Be32(offset) : std::string{char(offset), char(offset >> 8), char(offset >> 16), char(offset >> 24)};
        return b + a + o + std::string(400, '\0');
    };
    struct Case {
        std::string bytes;
        uint32_t number;
    } cases[] = {
        {jt("8.0 JT", 0, 100), 666}, {jt("8.1 JT", 0, 100), 663}, {jt("10.0 JT", 1, 100), 663}, {jt("6.4 JT", 1, 100), 664},
        {jt("7.0 JT", 0, 100), 665}, {jt("8.0 JT", 0, 9000), 0},  {jt("8.0 JT\x90", 0, 100), 0},
    };
    for (const Case& c : cases) {
        uint32_t got = Number(c.bytes, "x.bin");
        if (c.number) EXPECT_EQ(got, c.number);
        else EXPECT_TRUE(got < 663 || got > 666) << got;
    }
    // Version 5: a header pointing at the "CATIA_V5" record.
    std::string v5 = std::string("V5_CFV2\0", 8) + Be32(1000) + std::string(4, '\0');
    v5 += std::string(1000 - v5.size(), 'x') + "CATIA_V5" + std::string(1100, 'y');
    EXPECT_EQ(Number(v5, "x.bin"), 604u);
    std::string beyond = v5;
    beyond.replace(8, 4, Be32(uint32_t(beyond.size())));
    EXPECT_NE(Number(beyond, "x.bin"), 604u);
    EXPECT_NE(Number(v5.substr(0, 2047), "x.bin"), 604u);
    // Version 4 with "CATIA SOLUTIONS" across the border of the first two chunks.
    std::string v4 = std::string(79, ' ') + "@" + std::string(4096 - 7, 'z') + "CATIA SOLUTIONS" + std::string(3000, 'z');
    EXPECT_EQ(Number(v4, "x.bin"), 603u);
    // A version 3 chain: three sections whose lengths add up inside the data.
    std::string v3(3000, '\0');
    v3.replace(408, 4, Be32(100));            // L1 at H + d
    v3.replace(400 + 20 + 100 + 8, 4, Be32(200)); // L2
    v3.replace(400 + 20 + 100 + 20 + 200 + 8, 4, Be32(300));
    EXPECT_EQ(Number(v3, "x.bin"), 602u);
    std::string huge = v3;
    huge.replace(400 + 20 + 100 + 20 + 200 + 8, 4, Be32(0x7FFFFFFF));
    EXPECT_NE(Number(huge, "x.bin"), 602u);
    Prefixes(v3.substr(0, 2100));
}

} // namespace
