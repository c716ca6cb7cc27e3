// PostScript of pstoedit's examples and Ghostscript, also wrapped in a job-language header;
// CGM written by plotutils with the profile an oracle in python3 reads; shapefiles written
// by ogr2ogr; job headers, clear-text CGM, OS/2 structured fields and shapefile bounds
// placed by hand, with the texts the PostScript test compares cut by its window.
#include <cstring>
#include <limits>

#include "family.h"

using namespace recogtest;
using namespace std::string_literals;

namespace {

std::string F64(double d) {
    uint64_t bits;
    memcpy(&bits, &d, 8);
    return Le32(uint32_t(bits)) + Le32(uint32_t(bits >> 32));
}

const std::string kUel = "\x1B%-12345X";

class PageVectorTest : public FamilyTest {};

TEST_F(PageVectorTest, PostScriptOfThePeers) {
    std::vector<std::string> files;
    std::string examples = "/usr/share/doc/pstoedit/examples";
    if (std::filesystem::is_directory(examples))
        for (const auto& e : std::filesystem::directory_iterator(examples))
            if (e.path().extension() == ".ps") files.push_back(e.path().string());
    if (HaveTool("gs") && !files.empty()) {
        Make("gs -q -dNOPAUSE -dBATCH -sDEVICE=eps2write -sOutputFile=%D/gs.eps '" + files.front() + "'");
        files.push_back(Path("gs.eps"));
        // A print job: the universal exit, job-language lines, then the PostScript.
        WriteFile(Path("job.prn"), kUel + "@PJL JOB NAME=\"x\"\r\n@PJL SET COPIES=1\r\n@PJL ENTER LANGUAGE = POSTSCRIPT\r\n" +
                                       ReadFile(Path("gs.eps")) + kUel);
        files.push_back(Path("job.prn"));
    }
    if (files.empty()) GTEST_SKIP() << "no pstoedit examples";
    std::string plain;
    for (const auto& f : files) {
        std::string magic = Magic(f);
        uint32_t n = Number(f);
        bool named = magic.find("PostScript") != std::string::npos || f.find("job.prn") != std::string::npos;
        if (named) EXPECT_EQ(n, 241u) << f << ": " << magic;
        else plain += " " + std::filesystem::path(f).filename().string() + " (" + magic + ")";
        // Without a "%!" line the engine and libmagic both see text.
        if (!named) EXPECT_NE(n, 241u) << f;
        std::string bytes = ReadFile(f).substr(0, 1300);
        EXPECT_EQ(Number(bytes, "page.bin"), n) << f;
        Prefixes(bytes);
    }
    RecordProperty("ps_examples_without_header", plain);
}

TEST_F(PageVectorTest, PostScriptHeaders) {
    std::string body = "\n/Helvetica findfont 12 scalefont setfont\n72 72 moveto (page) show showpage\n";
    std::string pad(40, ' ');
    struct Case {
        const char* what;
        std::string bytes;
        bool postscript;
    } cases[] = {
        {"DSC header", "%!PS-Adobe-3.0" + body, true},
        {"Illustrator EPS", "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Adobe Illustrator(R) 8.0\n" + body, true},
        {"Illustrator EPS, lower case", "%!PS-Adobe-3.0 epsf-3.0\n%%Creator: Adobe Illustrator(R) 8.0\n" + body, true},
        {"Illustrator file", "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator(R) 8.0\n" + body, false},
        {"bare %!", "%!" + body, true},
        {"binary EPS", "\xC5\xD0\xD3\xC6"s + std::string(40, '\x01'), true},
        {"Ctrl-D first", "\x04%!PS-Adobe-2.0" + body, true},
        {"job, blank after '='", kUel + "@PJL ENTER LANGUAGE = POSTSCRIPT\r\n%!PS-Adobe-3.0" + body, true},
        {"job, name right after '='", kUel + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS-Adobe-3.0" + body, false},
        {"job, second exit", kUel + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n" + kUel + "%!PS-Adobe-3.0" + body, true},
        {"job after Ctrl-D", "\x04\x04" + kUel + "@PJL ENTER LANGUAGE = PostScript\n%!PS-Adobe-3.0" + body, true},
        {"job of PCL", kUel + "@PJL ENTER LANGUAGE = PCL\r\n\x1B" "E%!PS-Adobe-3.0" + body, false},
        {"job lines without the exit", "@PJL JOB\n@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS-Adobe-3.0" + body, true},
        {"text", "Dear reader,\nthis is not a page description at all.\n" + pad, false},
        {"short", "%!PS-Adobe", false},
    };
    for (const Case& c : cases) {
        uint32_t n = Number(c.bytes, "x.bin");
        if (c.postscript) EXPECT_EQ(n, 241u) << c.what;
        else EXPECT_NE(n, 241u) << c.what;
        Prefixes(c.bytes);
    }
    // Texts that begin in the last bytes of the 1,024-byte window and end after it: only
    // the window is compared, so none of them counts.
    std::string job = kUel + "@PJL ENTER LANGUAGE = POSTSCRIPT\r\n";
    auto late = [&](int back) { return job + std::string(1024 - job.size() - size_t(back), '\n') + "%!PS-Adobe-3.0" + body; };
    for (int back : {1, 5, 9}) EXPECT_NE(Number(late(back), "x.bin"), 241u) << back;
    EXPECT_EQ(Number(late(10), "x.bin"), 241u);
    EXPECT_EQ(Number(late(30), "x.bin"), 241u);
    for (int back : {1, 5, 9, 10, 12}) {
        std::string exitLate = std::string(1024 - size_t(back), '\x04') + kUel + "@PJL ENTER LANGUAGE = POSTSCRIPT\r\n";
        EXPECT_NE(Number(exitLate, "x.bin"), 241u) << back;
        std::string commandLate = kUel + std::string(1024 - kUel.size() - size_t(back) - 4, ' ') + "@PJL ENTER LANGUAGE = POSTSCRIPT\r\n";
        EXPECT_NE(Number(commandLate, "x.bin"), 241u) << back;
        for (const std::string& b : {late(back), exitLate, commandLate}) {
            // Exactly the window, in a block of its own size.
            std::vector<uint8_t> block(b.begin(), b.begin() + 1024);
            recog::RecognitionResult r;
            recog::IdentifyBuffer(block.data(), int32_t(block.size()), r);
        }
    }
}

// A binary CGM: BEGIN METAFILE with a name, then a metafile description holding text.
std::string BinaryCgm(const std::string& description) {
    std::string b = "\x00\x29"s + "\x08" "CGM plot" + "\x00\x10\x22\x00\x03\x11\x66\x00\x01\xFF\xFF\x00\x05\x10\x5F\x00"s;
    b += description;
    b.resize(300, '\0');
    return b;
}

TEST_F(PageVectorTest, Cgm) {
    if (HaveTool("graph")) {
        Make("echo 0 0 1 1 2 4 | graph -T cgm > %D/plot.cgm");
        // The oracle reads the profile as the module's table says.
        WriteFile(Path("oracle.py"),
                  "import re,sys\n"
                  "b=open(sys.argv[1],'rb').read(256)\n"
                  "m=re.search(rb'P(?i:rofileid)',b[20:108])\n"
                  "if not m or m.start()>79: print(220)\n"
                  "else:\n"
                  "    t=b[20+m.end():].split(b'\\0')[0]\n"
                  "    print(221 if b'ATA' in t else 222 if b'PIP' in t else 223)\n");
        uint32_t expected = uint32_t(std::stoul(Shell("/usr/bin/python3 " + Path("oracle.py") + " " + Path("plot.cgm"))));
        EXPECT_NE(Magic(Path("plot.cgm")).find("Computer Graphics Metafile"), std::string::npos);
        EXPECT_EQ(Number(Path("plot.cgm")), expected);
        Prefixes(ReadFile(Path("plot.cgm")).substr(0, 600));
    }
    std::string lines;
    for (int i = 0; i < 20; ++i) lines += "LINE " + std::to_string(i) + ",0 " + std::to_string(i) + ",100;\n";
    std::string text = "BEGMF 'drawing';\n" + lines + "ENDMF;\n";
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"binary without a profile", BinaryCgm("\"Source:hand\""), 220},
        {"binary ATA profile", BinaryCgm("\"ProfileId:ATA\" \"Extra\""), 221},
        {"binary PIP profile", BinaryCgm("\"PROFILEID:PIP\""), 222},
        {"binary other profile", BinaryCgm("\"ProfileId:WebCGM\""), 223},
        {"binary profile in lower case", BinaryCgm("\"profileId:ATA\""), 220},
        {"binary, ATA after a zero byte", BinaryCgm("\"ProfileId:\"\0\"ATA\""s), 223},
        {"clear text", text, 220},
        {"clear text, lower case, line ends after", "begmf 'drawing';\n" + lines + "endmf;\n\n\r\n", 220},
        {"comment first", "% made by hand %\n" + text, 220},
        {"eleven blanks first", std::string(11, ' ') + text, 0},
        {"ten blanks first", std::string(10, ' ') + text, 220},
        {"four comments first", "%a%%b%%c%%d%" + text, 0},
        {"ENDMF without ';'", "BEGMF 'drawing';\n" + lines + "ENDMF\n", 0},
        {"ends in a printer command", "BEGMF 'drawing';\n" + lines + "\x1B%-12345X\n", 0},
        {"comment at the end", "BEGMF 'drawing';\n" + lines + "% the end %\n", 220},
        {"other text first", "Xbegmf;\n" + lines + "ENDMF;\n", 0},
        {"clear text of exactly 256 bytes", "BEGMF 'd';\n" + std::string(256 - 18, ' ') + "ENDMF;\n", 220},
    };
    for (const Case& c : cases) {
        uint32_t n = Number(c.bytes, "x.bin");
        if (c.expected) EXPECT_EQ(n, c.expected) << c.what;
        else EXPECT_TRUE(n < 220 || n > 223) << c.what << " " << n;
        Prefixes(c.bytes);
    }
}

std::string Field(uint16_t length, uint8_t klass = 0xD3) {
    std::string f = Be16(length) + char(klass) + "\xA8\xA8"s;
    f.resize(length < 5 ? 5 : length, '\x01');
    return f;
}

// A shapefile header with the bounds given in the order of the file.
std::string ShapeHeader(std::initializer_list<double> bounds, uint32_t version = 1000) {
    std::string b = "\x00\x00\x27\x0A"s + std::string(20, '\0') + "\x00\x00\x00\x32"s + Le32(version) + Le32(3);
    for (double d : bounds) b += F64(d);
    return b;
}

TEST_F(PageVectorTest, Os2MetafilesAndShapefiles) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        uint32_t expected;
    } cases[] = {
        {"three fields", Field(16) + Field(20) + Field(8), "x.met", 263},
        {"three fields and more", Field(16) + Field(20) + Field(8) + Field(300), "x.met", 263},
        {"two fields", Field(16) + Field(20) + "\x00\x01", "x.met", 0},
        {"field past the end", Field(16) + Field(20) + Be16(0x0100) + "\xD3\xA8\xA8"s + std::string(20, '\x01'), "x.met", 0},
        {"field of 5 bytes", Field(16) + Field(5) + Field(8), "x.met", 0},
        {"other class", Field(16) + Field(20, 0xD4) + Field(8), "x.met", 0},
        {"shape", ShapeHeader({0, 0, 10, 20, 0, 0, 0, 0}), "x.shp", 268},
        {"shape, no-data M", ShapeHeader({-5, -5, 5, 5, 0, 1, -1e38, -1e38}), "x.shp", 268},
        {"shape, X reversed", ShapeHeader({10, 0, 0, 20, 0, 0, 0, 0}), "x.shp", 0},
        {"shape, NaN bound", ShapeHeader({0, 0, 10, 20, 0, 0, nan, nan}), "x.shp", 0},
        {"shape, version 1001", ShapeHeader({0, 0, 10, 20, 0, 0, 0, 0}, 1001), "x.shp", 0},
        {"shape, 99 bytes", ShapeHeader({0, 0, 10, 20, 0, 0, 0, 0}).substr(0, 99), "x.shp", 0},
    };
    for (const Case& c : cases) {
        uint32_t n = Number(c.bytes, c.name);
        if (c.expected) EXPECT_EQ(n, c.expected) << c.what;
        else EXPECT_TRUE(n != 263 && n != 268) << c.what << " " << n;
        Prefixes(c.bytes);
    }
    // A file of exactly three fields, whose last one ends at the end of the data.
    WriteFile(Path("three.met"), Field(16) + Field(20) + Field(8));
    EXPECT_EQ(Number(Path("three.met")), 263u);
    if (!HaveTool("ogr2ogr")) GTEST_SKIP() << "ogr2ogr missing";
    WriteFile(Path("line.geojson"), R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
                                    R"("geometry":{"type":"LineString","coordinates":[[0,0],[10,10],[20,5]]}}]})");
    Make("ogr2ogr -f 'ESRI Shapefile' %D/shape %D/line.geojson");
    std::string shp = Path("shape/line.shp");
    EXPECT_NE(Magic(shp).find("ESRI Shapefile"), std::string::npos) << Magic(shp);
    EXPECT_EQ(Number(shp), 268u);
    EXPECT_EQ(Number(ReadFile(shp), "shape.bin"), 268u);
    Prefixes(ReadFile(shp));
}

} // namespace
