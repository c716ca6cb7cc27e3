// CAD drawings: DXF written by python3's ezdxf and pstoedit and shipped by librecad-data and
// z88-data, against libmagic's word on them; z88-data's DWG drawings; DGN design files of
// gdal-data and ogr2ogr and version 8 storages made by gsf; DWG, DWF and DSI headers placed
// by hand for the release and record rules.
#include <cstring>
#include <limits>
#include <set>

#include "family.h"

using namespace recogtest;

namespace {

// The IEEE bits go out unchanged, low byte first: 3.5f is 0x40600000 and becomes 00 00 60 40.
// memcpy reads them without breaking the aliasing rules, as a pointer cast would.
std::string F32(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return Le32(bits);
}

class CadTest : public FamilyTest {
protected:
    // libmagic's word on each file, one run for all.
    std::vector<std::string> MagicAll(const std::vector<std::string>& files) {
        // Names go in one per line and the answers come back in the same order, so words[i]
        // belongs to files[i]. A line break inside a name would shift the answers after it, which
        // is why the caller compares the sizes before indexing.
        std::string list = Path("files.txt");
        std::string text;
        for (const auto& f : files) text += f + "\n";
        WriteFile(list, text);
        std::istringstream out(Shell("file -b -f '" + list + "'"));
        std::vector<std::string> words;
        for (std::string line; std::getline(out, line);) words.push_back(line);
        return words;
    }
};

TEST_F(CadTest, DxfOfThePeers) {
    std::vector<std::string> files;
    bool ezdxf = Shell("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null && echo yes") == "yes\n";
    if (ezdxf) {
        // Three releases, each saved as text and as binary, give six files. The loop below expects
        // 240 by the "_bin.dxf" ending, so that must stay.
        WriteFile(Path("make.py"),
                  "import ezdxf,sys\n"
                  "for v in ['R12','R2000','R2018']:\n"
                  "    d=ezdxf.new(v); m=d.modelspace(); m.add_line((0,0),(10,10)); m.add_circle((5,5),3)\n"
                  "    d.saveas(sys.argv[1]+'/'+v+'.dxf'); d.saveas(sys.argv[1]+'/'+v+'_bin.dxf', fmt='bin')\n");
        Make("/usr/bin/python3 %D/make.py %D");
    }
    const char* ps = "/usr/share/doc/pstoedit/examples/colrtest.ps";
    if (HaveTool("pstoedit") && std::filesystem::exists(ps)) Make(std::string("pstoedit -q -f dxf_14 ") + ps + " %D/ps14.dxf");
    for (const char* root : {"/usr/share/librecad/library", "/usr/share/z88"})
        if (std::filesystem::is_directory(root))
            for (const auto& e : std::filesystem::recursive_directory_iterator(root))
                if (e.path().extension() == ".dxf") files.push_back(e.path().string());
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        if (e.path().extension() == ".dxf") files.push_back(e.path().string());
    if (files.empty()) GTEST_SKIP() << "no ezdxf, pstoedit, librecad-data or z88-data";
    auto magic = MagicAll(files);
    ASSERT_EQ(magic.size(), files.size());
    int binary = 0;
    std::string asText;
    for (size_t i = 0; i < files.size(); ++i) {
        uint32_t n = Number(files[i]);
        bool isBinary = files[i].find("_bin.dxf") != std::string::npos;
        binary += isBinary;
        EXPECT_EQ(n, isBinary ? 240u : 239u) << files[i] << ": " << magic[i];
        if (magic[i].find("Drawing Exchange Format") != std::string::npos) EXPECT_EQ(n, 239u) << files[i];
        // A file that libmagic takes for plain text is no failure; its name is kept as a property
        // in the test report.
        if (magic[i].find("ASCII text") != std::string::npos) asText += " " + files[i];
    }
    if (ezdxf) EXPECT_EQ(binary, 3);
    if (!asText.empty()) RecordProperty("dxf_libmagic_calls_text", asText);
    // A path that begins with dir_ was made by this test, so the installed libraries stay out of
    // Prefixes.
    for (const auto& f : files)
        if (f.find(dir_) == 0) Prefixes(ReadFile(f).substr(0, 5000));
}

// A group is a code line followed by a value line. Each text is tried as x.dxf and as x.bin, so a
// DXF number has to come from the data and not from the extension.
TEST_F(CadTest, DxfGroupLines) {
    std::string comments;
    for (int i = 0; i < 5; ++i) comments += "999\ncomment " + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::string text;
        uint32_t expected;
    } cases[] = {
        {"section", "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n", 239},
        {"CR LF lines, tabs around the code", "\t0 \r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n8\r\n0\r\n", 239},
        {"five comment groups", comments, 239},
        {"comments then a section", "999\nmade by hand\n0\nSECTION\n2\nHEADER\n9\n$X\n", 239},
        {"SECTION with a trailing blank", "0\nSECTION \n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n", 0},
        {"section in lower case", "0\nsection\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n", 0},
        {"three lines", "0\nSECTION\n2\n                         ", 0},
        {"a value where a code belongs", "0\nSECTION\n2\nHEADER\nX\n$ACADVER\n1\nAC1009\n", 0},
        {"group 1 first", "1\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n", 0},
        {"a code past 64 bits", "99999999999999999999999\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n", 0},
        {"an empty first line", "\n0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n", 0},
        {"binary sentinel", std::string("AutoCAD Binary DXF\r\n\x1A\0", 22) + std::string(40, '\x01'), 240},
    };
    for (const Case& c : cases) {
        for (const char* name : {"x.dxf", "x.bin"}) {
            uint32_t n = Number(c.text, name);
            // An expected 0 means "no DXF number". Another format may still claim the bytes, so
            // the check rules out 239 and 240 instead of asking for 0.
            if (c.expected) EXPECT_EQ(n, c.expected) << c.what << " " << name;
            else EXPECT_TRUE(n != 239 && n != 240) << c.what << " " << name;
        }
        Prefixes(c.text);
    }
    // A line longer than the reader's buffer is cut in two; its first half reads as code 0.
    std::string longLine = std::string(1100, '0') + "\nSECTION\n2\nHEADER\n9\n$X\n1\nY\n";
    // Read whole, 1100 zeros would be a good code 0 with SECTION as its value. Once cut, the rest
    // of the zeros stands where the value belongs and SECTION comes a line too late.
    EXPECT_NE(Number(longLine, "x.dxf"), 239u);
}

TEST_F(CadTest, DwgReleases) {
    // Byte 21 and the tail are placed as one string, so the tail covers bytes 22 to 24. A tail
    // with a zero in it must come as a std::string with its length, since a plain literal would
    // end at the zero.
    auto header = [](const char* release, uint8_t b11, uint8_t b21, std::string tail = std::string(3, '\0')) {
        std::string b = Place(128, {{0, release}, {21, std::string(1, char(b21)) + tail}});
        b[11] = char(b11);
        return b;
    };
    // Neighbouring cases differ in a few bytes to pin one rule. Byte 21 = 6 is refused for AC1012
    // but taken for AC1014. AC1014 fails when bytes 22, 23 and 24 are all set and passes when one
    // of them is zero. Byte 11 = 0x0D moves AC1015 from 237 to 260. For AC1018 a zero in byte 6 is
    // enough for 270, although bytes 7, 12 and 17 to 19 are set.
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"AC1009", header("AC1009", 0, 0), 238},
        {"AC1002", header("AC1002", 0, 0), 238},
        {"AC1012 byte 21 = 4", header("AC1012", 0, 4), 235},
        {"AC1012 byte 21 = 6", header("AC1012", 0, 6), 0},
        {"AC1014 byte 21 = 6", header("AC1014", 0, 6), 236},
        {"AC1014 bytes 22-24 set", header("AC1014", 0, 3, "\x01\x01\x01"), 0},
        {"AC1014 two of 22-24 set", header("AC1014", 0, 3, std::string("\x01\x01\0", 3)), 236},
        {"AC1015 byte 11 = 0", header("AC1015", 0, 3), 237},
        {"AC1015 byte 11 = 0x0D", header("AC1015", 0x0D, 3), 260},
        {"AC1500", header("AC1500", 0, 4), 237},
        {"AC1018 byte 6 = 0", Place(25, {{0, "AC1018"}, {7, "\x01"}, {12, "\x05"}, {17, "\x01\x01\x01"}}), 270},
        {"AC1018 every byte against it", Place(25, {{0, "AC1018"}, {6, "\x01\x01"}, {12, "\x05"}, {17, "\x01\x01\x01"}}), 0},
        {"AC1021", header("AC1021", 0, 3), 0},
    };
    for (const Case& c : cases) {
        uint32_t n = Number(c.bytes, "x.dwg");
        if (c.expected) EXPECT_EQ(n, c.expected) << c.what;
        else EXPECT_TRUE(n < 235 || n > 270) << c.what << " " << n;
        Prefixes(c.bytes);
    }
    // z88-data's drawings, by extension and by data; DSI, tried first, takes none of them.
    std::vector<std::pair<std::string, uint32_t>> shipped;
    for (const char* f : {"b16step1.dwg", "b16step2.dwg", "b16step3.dwg", "b16step4.dwg", "b16step5.dwg"})
        shipped.push_back({std::string("/usr/share/z88/") + f, 237});
    shipped.push_back({"/usr/share/z88/b16_n.dwg", 270});
    int seen = 0;
    for (const auto& [path, number] : shipped) {
        if (!std::filesystem::exists(path)) continue;
        ++seen;
        std::string bytes = ReadFile(path);
        EXPECT_EQ(Number(path), number) << path << ": " << Magic(path);
        EXPECT_EQ(Number(bytes.substr(0, 4096), "drawing.bin"), number) << path;
        if (number == 237) {
            // The table's rule for byte 11, on a real drawing: 237 becomes 260. This must come
            // after the check that expects 237 from the same bytes, and Prefixes below gets the
            // changed copy.
            bytes[11] = 0x0D;
            EXPECT_EQ(Number(bytes, "drawing.dwg"), 260u) << path;
        }
        Prefixes(bytes.substr(0, 600));
    }
    if (!seen) GTEST_SKIP() << "z88-data missing";
}

TEST_F(CadTest, DgnDesignFiles) {
    std::vector<std::pair<std::string, uint32_t>> files;
    for (const char* f : {"seed_2d.dgn", "seed_3d.dgn"})
        if (std::filesystem::exists(std::string("/usr/share/gdal/") + f))
            files.push_back({std::string("/usr/share/gdal/") + f, strstr(f, "3d") ? 234u : 233u});
    if (HaveTool("ogr2ogr")) {
        WriteFile(Path("line.geojson"), R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
                                        R"("geometry":{"type":"LineString","coordinates":[[0,0],[10,10],[20,5]]}}]})");
        Make("ogr2ogr -f DGN %D/flat.dgn %D/line.geojson && ogr2ogr -f DGN -dsco 3D=YES %D/solid.dgn %D/line.geojson");
        files.push_back({Path("flat.dgn"), 233});
        files.push_back({Path("solid.dgn"), 234});
    }
    if (files.empty()) GTEST_SKIP() << "no gdal-data or ogr2ogr";
    for (const auto& [path, number] : files) {
        std::string magic = Magic(path);
        // libmagic has to name the same dimension as the expected number, so the expectation
        // itself is tested before the reader is.
        EXPECT_NE(magic.find(number == 234 ? "3D" : "2D"), std::string::npos) << path << ": " << magic;
        // "Intergraph Graphics" shares the extension and runs first in both passes.
        EXPECT_EQ(Number(path), number) << path;
        std::string bytes = ReadFile(path);
        EXPECT_EQ(Number(bytes, "design.bin"), number) << path;
        EXPECT_EQ(Number(bytes, "design.dgn"), number) << path;
        Prefixes(bytes.substr(0, 2100));
    }
    // The element types, placed by hand.
    auto design = [](uint16_t first) {
        std::string b(2048, '\0');
        b.replace(0, 2, Le16(first));
        b.replace(1536, 2, Le16(0x0800));
        b.replace(1892, 2, Le16(0x0A00));
        return b;
    };
    // The low byte C8 has bits 0x80 and 0x40 set and reads as 3D; 08 has neither, 48 has 0x40
    // alone, and both read as 2D. 0x8948 also sets the top bit of the type byte, 89 for 09, which
    // must not hide type 9.
    EXPECT_EQ(Number(design(0x09C8), "x.dgn"), 234u);
    EXPECT_EQ(Number(design(0x0908), "x.dgn"), 233u);
    EXPECT_EQ(Number(design(0x8948), "x.dgn"), 233u);
    std::string noTen = design(0x0908);
    noTen.replace(1892, 2, Le16(0x0B00));
    uint32_t n = Number(noTen, "x.dgn");
    EXPECT_TRUE(n != 233 && n != 234);
    // 1895 bytes still hold the word at 1892 in full, so it is the length that has to make the
    // reader refuse.
    EXPECT_NE(Number(design(0x0908).substr(0, 1895), "x.dgn"), 233u);
}

TEST_F(CadTest, DgnVersion8Storages) {
    if (!HaveTool("gsf")) GTEST_SKIP() << "gsf missing";
    // Each stream holds 64 letters "d", so the stream names decide and not the contents. gsf runs
    // inside the folder to be given bare names without a path; the storage is written outside it
    // by full path.
    auto ole = [&](const std::string& file, std::vector<std::string> streams) {
        std::string sub = Path(file + ".d");
        std::filesystem::create_directories(sub);
        std::string list;
        for (const auto& s : streams) {
            WriteFile(sub + "/" + s, std::string(64, 'd'));
            list += " '" + s + "'";
        }
        Make("cd '" + sub + "' && gsf createole '" + Path(file) + "'" + list);
        return Path(file);
    };
    // The three streams are enough in another order, beside a further stream and without the
    // extension. With Dgn~Mf or Dgn~H left out the answer is exactly 0.
    EXPECT_EQ(Number(ole("v8.dgn", {"Dgn~H", "Dgn~S", "Dgn~Mf"})), 265u);
    EXPECT_EQ(Number(ole("v8.bin", {"Dgn~Mf", "Dgn~S", "Dgn~H", "Other"})), 265u);
    EXPECT_EQ(Number(ole("noMf.dgn", {"Dgn~H", "Dgn~S"})), 0u);
    EXPECT_EQ(Number(ole("noH.dgn", {"Dgn~S", "Dgn~Mf"})), 0u);
}

TEST_F(CadTest, DwfAndDsi) {
    // DSI version 1 and vector headers, then CIMAGE drawings by their record walk.
    auto dsi = [](uint16_t t, uint16_t u, uint16_t v, int32_t k) {
        std::string b(164, '\0');
        b.replace(0, 2, "DI");
        b.replace(38, 2, Le16(v));
        b.replace(100, 2, Le16(u));
        b.replace(128, 4, Le32(uint32_t(k)));
        b.replace(132, 2, Le16(t));
        return b;
    };
    // A 64-byte head that starts with the count, then 64-byte records with the type at byte 20;
    // -15 is stored as F1 FF. The result has at least 164 bytes: the cut case asks for 138 and
    // gets 164, still short of the 192 where a double record from byte 64 would end.
    auto cimage = [](float count, std::vector<int16_t> types, size_t size = 0) {
        std::string b = F32(count) + std::string(60, '\0');
        for (int16_t t : types) {
            std::string r(64, '\0');
            r.replace(20, 2, Le16(uint16_t(t)));
            b += r;
        }
        if (size) b.resize(size, '\0');
        if (b.size() < 164) b.resize(164, '\0');
        return b;
    };
    // The counts probe the limits of the walk. 4294967296 is 2^32 and passes; 4294967808, the next
    // float, 512 higher, is refused. A count of 3.5 is accepted, and so is 9 with two records in
    // the file, so running out of records is no error.
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        uint32_t expected;
    } cases[] = {
        {"DWF 06.00", Place(20, {{0, "(DWF V06.00)"}}), "x.dwf", 271},
        {"DWF 06.01", Place(20, {{0, "(DWF V06.01)"}}), "x.dwf", 245},
        {"DWF 00.55", Place(20, {{0, "(DWF V00.55)"}}), "x.dwf", 245},
        {"DWF 6.00", Place(20, {{0, "(DWF V6.00)"}}), "x.dwf", 0},
        {"DWF short", "(DWF V06.00", "x.dwf", 0},
        {"DSI vector", dsi(2, 0, 1, 0), "x.dsi", 252},
        {"DSI version 1", dsi(4, 0, 1, 7), "x.dsi", 31},
        {"DSI T = 1", dsi(1, 0, 1, 7), "x.dsi", 0},
        {"DSI U = 1", dsi(0, 1, 1, 0), "x.dsi", 0},
        {"CIMAGE three records", cimage(3.5f, {3, 21, 0, -15}), "x.dsi", 253},
        {"CIMAGE with a bad record", cimage(3.0f, {3, 7, 3}), "x.dsi", 0},
        {"CIMAGE double record cut", cimage(1.0f, {26}, 128 + 10), "x.dsi", 0},
        {"CIMAGE count past the records", cimage(9.0f, {-3, 16}), "x.dsi", 253},
        {"CIMAGE huge count, walk capped", cimage(4294967296.0f, {20, -20}), "x.dsi", 253},
        {"CIMAGE count past 2^32", cimage(4294967808.0f, {20}), "x.dsi", 0},
        {"CIMAGE infinite count", cimage(std::numeric_limits<float>::infinity(), {20}), "x.dsi", 0},
        {"CIMAGE NaN count", cimage(std::numeric_limits<float>::quiet_NaN(), {20}), "x.dsi", 0},
        {"CIMAGE negative count", cimage(-3.0f, {20}), "x.dsi", 0},
        {"CIMAGE count below one", cimage(0.5f, {20}), "x.dsi", 0},
        // An AutoCAD drawing read as DSI: "AC10" is a tiny float, no record is walked.
        {"DWG under DSI", Place(200, {{0, "AC1015"}, {21, "\x03"}}), "x.dwg", 237},
    };
    for (const Case& c : cases) {
        uint32_t n = Number(c.bytes, c.name);
        if (c.expected) EXPECT_EQ(n, c.expected) << c.what;
        else EXPECT_TRUE(n != 245 && n != 271 && n != 31 && n != 252 && n != 253) << c.what << " " << n;
        Prefixes(c.bytes);
    }
}

} // namespace
